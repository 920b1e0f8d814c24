// The feature gates: chip families of table ports, the suppression codes of
// itcli.cfg, the driver library's feature mask and the port capabilities.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "peers.h"
#include "port_ops.h"
#include "zv/maker.h"

namespace {

class Gates : public testing::Test {
 protected:
  // The gates read global state: the port table, the driver library's mask and the trace
  // configuration. It is reset before and after each test, so codes set here reach no other suite.
  void SetUp() override {
    tcixtest::reset_trace();
    std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
    tcix::g_DriverMaskActive = 0;
    tcix::g_DRVAPIFeatures = {};
  }
  void TearDown() override {
    std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
    tcix::g_DriverMaskActive = 0;
    tcix::g_DRVAPIFeatures = {};
    tcixtest::reset_trace();
  }
  // A port in slot 0, made current.
  hbaEntry_t& port(std::uint32_t model, std::uint16_t device, std::uint16_t subsystem = 0,
                   std::uint16_t subvendor = zv::kMakerPciVendorId) {
    // Both members are overwritten in place, so a fixture has one port at a time: a second call
    // wipes the flags a test had set on the first and changes what earlier references show. The
    // suppression codes are not touched and carry over to the new port.
    entry_ = hbaEntry_t{};
    ifw_ = hbaIFW_t{};
    entry_.IFW = &ifw_;
    entry_.hbaModel = model;
    entry_.ChipInfo.DeviceID = device;
    entry_.ChipInfo.SubSystemID = subsystem;
    entry_.ChipInfo.SubVendorID = subvendor;
    HBA_hbaTable[0] = &entry_;
    HBA_setCurrentInstance(0);
    return entry_;
  }
  static tcix_trace_cfg_t& cfg() { return *cfg_get_trace_cfg_values(); }
  // Text codes begin at 5, so code 11 is element 6 and code 27 element 22. Codes 0 to 2 are
  // numbers and live in config_num. The is_set mark is needed because a text counts only when its
  // key is present.
  static void text_code(int code, const char* text) {
    tcix_cfg_text_t& t = cfg().config_text[code - 5];
    std::snprintf(t.value, sizeof t.value, "%s", text);
    t.is_set = 1;
  }
  hbaEntry_t entry_{};
  hbaIFW_t ifw_{};
};

TEST_F(Gates, ChipFamiliesOfThePort) {
  // The first flag covers the whole second generation, the second only its 0x82xx members. Cedar
  // goes by device ID: 0x8045 has Cedar's model number but is not one. Tovrin is a matter of
  // subsystem and vendor, so it can go with a first-generation chip or with Birch, and the same
  // kind of subsystem ID under vendor 0x1234 does not count.
  struct Case {
    const char* name;
    std::uint32_t model;
    std::uint16_t device, subsystem, subvendor;
    int k7x, k7xAdapter, birch, cedar, tovrin;
  } cases[] = {
      {"K7X function", 0x8242, 0x8021, 0, zv::kMakerPciVendorId, 1, 1, 0, 0, 0},
      {"Birch", 0x8342, 0x8030, 0, zv::kMakerPciVendorId, 1, 0, 1, 0, 0},
      {"Cedar", 0x8442, 0x8044, 0, zv::kMakerPciVendorId, 1, 0, 0, 1, 0},
      {"past Cedar", 0x8442, 0x8045, 0, zv::kMakerPciVendorId, 1, 0, 0, 0, 0},
      {"Tovrin by subsystem alone", 0x4022, 0x4022, 0x230, zv::kMakerPciVendorId, 0, 0, 0, 0, 1},
      {"Birch with Tovrin IDs", 0x8342, 0x8033, 0x231, zv::kMakerPciVendorId, 1, 0, 1, 0, 1},
      {"Tovrin IDs of another vendor", 0x8242, 0x8020, 0x228, 0x1234, 1, 1, 0, 0, 0},
      {"first generation", 0x4032, 0x4032, 0, zv::kMakerPciVendorId, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    port(c.model, c.device, c.subsystem, c.subvendor);
    // -1 stands for the current port, which port() has set to slot 0, so both must answer alike.
    for (int inst : {0, -1}) {
      EXPECT_EQ(hba_isK7X(inst), c.k7x) << c.name;
      EXPECT_EQ(hba_isK7Xdapter(inst), c.k7xAdapter) << c.name;
      EXPECT_EQ(hba_isBirchAdapter(inst), c.birch) << c.name;
      EXPECT_EQ(hba_isCedarAdapter(inst), c.cedar) << c.name;
      EXPECT_EQ(hba_isVuraTovrinAdapter(inst), c.tovrin) << c.name;
    }
  }
  port(0x4010, 0x4010);
  EXPECT_EQ(is4010Model(0), 1);
  EXPECT_EQ(is4010Model(-1), 0);  // no current-port form
  // No port stands behind these numbers: slot 1 is empty, and -2, unlike -1, has no special
  // meaning. The answer is 0, not an error code.
  for (int inst : {1, 32, -2}) {
    EXPECT_EQ(hba_isK7X(inst), 0);
    EXPECT_EQ(hba_isBirchAdapter(inst), 0);
    EXPECT_EQ(is4010Model(inst), 0);
  }
}

TEST_F(Gates, OsTypeListsMatchThisPlatformsLetterOnly) {
  // The text is a list of letters in either case, so "wsl" matches through its last one. With
  // present at 0 even a matching "L" gives 0.
  struct Case {
    const char* text;
    int present;
    int expect;
  } cases[] = {{"L", 1, 1}, {"l", 1, 1}, {"w", 1, 0}, {"s", 1, 0}, {"", 1, 0}, {"wsl", 1, 1}, {"L", 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(getiSCSIFuntionalitySuppressionCode(c.text, c.present), c.expect) << c.text;
    EXPECT_EQ(getiSCSIFuntionalityDisplayCode(c.text, c.present), c.expect) << c.text;
  }
  EXPECT_EQ(getiSCSIFuntionalitySuppressionCode(nullptr, 1), 0);
  EXPECT_EQ(getOSChar(), 'l');

  // Each text gate reads its own code; an absent key never suppresses.
  EXPECT_EQ(HBA_ignore_sdm_non_zero_ret_codes(), 0);
  text_code(11, "L");
  EXPECT_EQ(HBA_ignore_sdm_non_zero_ret_codes(), 1);
  // Code 11 is still set here, yet this gate stays at 0: one code does not leak into another's
  // gate.
  EXPECT_EQ(hba_suppress_InteractiveSendTargets_For_drvapi(), 0);
  text_code(5, "l");
  EXPECT_EQ(hba_suppress_RetrieveFWCoreDumpRecord(), 1);
  text_code(23, "L");
  EXPECT_EQ(hba_extra_display_for_targets(), 1);
  EXPECT_EQ(hba_use_new_FW_arrangement(), 0);
  // Code 27 is a text that holds a number, not a list of letters: "2" comes back as 2, and without
  // the key the answer is 0.
  text_code(27, "2");
  EXPECT_EQ(hba_use_new_FW_arrangement(), 2);
}

TEST_F(Gates, NumberCodesAreBitSets) {
  // In code 0, bit 0x1 stands for the internal test and 0x2 for the external one, and the combined
  // gate needs both. In code 1 the bits are 0x1 for 4xxx, 0x2 for 8xxx, 0x4 for 82xx and 0x8 for
  // 83xx. They are independent: 0x4 alone suppresses 82xx but leaves the 8xxx gate at 0.
  struct Case {
    int code0, code1;
    int internal, external, both;
    int h4, h8, h82, h83;
  } cases[] = {
      {3, 0x6, 1, 1, 1, 0, 1, 1, 0},
      {1, 0x4, 1, 0, 0, 0, 0, 1, 0},
      {2, 0x9, 0, 1, 0, 1, 0, 0, 1},
      {0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    cfg().config_num[0].value = c.code0;
    cfg().config_num[1].value = c.code1;
    EXPECT_EQ(hba_suppressInternalLoopbackTest_for_K7X(), c.internal) << c.code0;
    EXPECT_EQ(hba_suppressExternalLoopbackTest_for_K7X(), c.external) << c.code0;
    EXPECT_EQ(hba_suppressInternalExternalLoopbackTest_for_K7X(), c.both) << c.code0;
    EXPECT_EQ(hba_suppress_hbas_4xxx(), c.h4) << c.code1;
    EXPECT_EQ(hba_suppress_hbas_8xxx(), c.h8) << c.code1;
    EXPECT_EQ(hba_suppress_hbas_82xx(), c.h82) << c.code1;
    EXPECT_EQ(hba_suppress_hbas_83xx(), c.h83) << c.code1;
  }
}

TEST_F(Gates, CombinedGatesNeedBothTheCodeAndTheFamily) {
  // The codes add up through this test, as port() does not clear them. The zeros for the 0x4022
  // port therefore come from its family, with codes 7 and 8 still set.
  port(0x8342, 0x8031);  // Birch
  text_code(8, "L");
  EXPECT_EQ(hba_suppress_ResetWhileFlashingForBirch(0), 1);
  text_code(26, "L");
  EXPECT_EQ(hba_suppress_iSCSIDCBxSetFunctionality_K7XOrBirchforInstance(0), 1);
  text_code(25, "L");
  EXPECT_EQ(hba_suppress_iSCSIBeaconingTestForK7X_forInstance(0), 0);  // not a K7X function
  text_code(7, "L");
  EXPECT_EQ(hba_suppress_DisplayARPTable_forInstance(0), 1);  // any second-generation chip
  port(0x4022, 0x4022);
  EXPECT_EQ(hba_suppress_DisplayARPTable_forInstance(0), 0);
  EXPECT_EQ(hba_suppress_ResetWhileFlashingForBirch(0), 0);

  // The boot vendor ID: K7X without code 12, Birch without code 13.
  port(0x8242, 0x8020);
  // 1 means the change is refused. A K7X port may change the ID until code 12 is set; that code
  // does not hold back the Birch port that follows, and a first-generation port is refused.
  EXPECT_EQ(tcix::vendor_id_change_refused(0), 0);
  text_code(12, "l");
  EXPECT_EQ(tcix::vendor_id_change_refused(0), 1);
  port(0x8342, 0x8030);
  EXPECT_EQ(tcix::vendor_id_change_refused(0), 0);
  port(0x4032, 0x4032);
  EXPECT_EQ(tcix::vendor_id_change_refused(0), 1);
}

TEST_F(Gates, DriverLibraryMask) {
  // Pairs each gate with the one bit of DriverSupported1 it has to read.
  struct Gate {
    int (*fn)(void);
    std::uint32_t bit;
  } gates[] = {
      {hba_isAdapterDiscoveryFeatureSupportedAtDRVAPILevel, 0x1}, {hba_isFlashMgmtFeatureSupportedAtDRVAPILevel, 0x2},
      {hba_isGetNetworkFeatureSupportedAtDRVAPILevel, 0x4},       {hba_isSetNetworkFeatureSupportedAtDRVAPILevel, 0x8},
      {hba_isGetTargetFeatureSupportedAtDRVAPILevel, 0x10},       {hba_isSetTargetFeatureSupportedAtDRVAPILevel, 0x20},
      {hba_isConnectionErrorLogFeatureSupportedAtDRVAPILevel, 0x40},
      {hba_isGetDetailedInfoFeatureSupportedAtDRVAPILevel, 0x80}, {hba_isPingFeatureSupportedAtDRVAPILevel, 0x100},
      {hba_isStatisticsFeatureSupportedAtDRVAPILevel, 0x200},     {hba_isIPv6LogsFeatureSupportedAtDRVAPILevel, 0x400},
      {hba_isDiagnosticsFeatureSupportedAtDRVAPILevel, 0x1000},   {hba_isISNSFeatureSupportedAtDRVAPILevel, 0x2000},
      {hba_isGetDCBXFeatureSupportedAtDRVAPILevel, 0x4000},
      {hba_isGetCoreDumpFeatureSupportedAtDRVAPILevel, 0x20000},
  };
  // No mask reported: every gate answers supported although nothing is set.
  for (const Gate& g : gates) EXPECT_EQ(g.fn(), 0) << std::hex << g.bit;
  // From here the mask counts, and each gate is tried twice: with only its own bit set, then with
  // every bit but its own. For 0x10 the second mask is 0xFFFFFFEF. A gate that read a wrong bit
  // would fail both times.
  tcix::g_DriverMaskActive = 1;
  for (const Gate& g : gates) {
    tcix::g_DRVAPIFeatures.DriverSupported1 = g.bit;
    EXPECT_EQ(g.fn(), 0) << std::hex << g.bit;
    tcix::g_DRVAPIFeatures.DriverSupported1 = ~g.bit;
    EXPECT_EQ(g.fn(), static_cast<int>(SDMGT_COMMAND_NOT_SUPPORTED)) << std::hex << g.bit;
  }
}

TEST_F(Gates, PortCapabilities) {
  hbaEntry_t& h = port(0x8242, 0x8020);
  // The entry says what the port can do and the image what is switched on; IPv6 counts as enabled
  // only while it is also supported. -1 asks about the current port.
  h.IPv6Supported = 1;
  ifw_.IFW_image.DeviceInfo.IPv6Options = 0x8000;
  ifw_.IFW_image.DeviceInfo.IPOptions = 0x8000;
  EXPECT_EQ(HBA_isIPv6Supported(0), 1);
  EXPECT_EQ(HBA_isIPv6Enabled(0), 1);
  EXPECT_EQ(HBA_isIPv4Enabled(-1), 1);
  // Code 2 bit 0x1 hides IPv6 of second-generation ports whatever the image says.
  cfg().config_num[2].value = 1;
  EXPECT_EQ(HBA_isIPv6Supported(0), 0);
  EXPECT_EQ(HBA_isIPv6Enabled(0), 0);
  EXPECT_EQ(hba_suppress_IPv6(&h), 1);
  // A null entry counts as suppressed, so a caller without a port does not offer IPv6.
  EXPECT_EQ(hba_suppress_IPv6(nullptr), 1);
  // The new port wiped the entry, so support is set again. Code 2 still holds 1, but a
  // first-generation port is not affected by it.
  port(0x4032, 0x4032).IPv6Supported = 1;
  EXPECT_EQ(HBA_isIPv6Supported(0), 1);
  EXPECT_EQ(HBA_isIPv4Enabled(1), 0);

  // port() zeroed the image, and a zero Flags2 means iSNS is there: the bit reports its absence.
  EXPECT_EQ(HBA_iSNSSupported(&entry_), 1);
  ifw_.iSNSInfo.Flags2 = 1;  // the port reports no iSNS
  EXPECT_EQ(HBA_iSNSSupported(&entry_), 0);
  EXPECT_EQ(HBA_iSNSSupported(nullptr), 0);
  entry_.BootcodeInfo.BootcodeData.Flags = 0x0180;
  EXPECT_EQ(isIBMCard(&entry_), 1);
  entry_.BootcodeInfo.BootcodeData.Flags = 0x8000;
  EXPECT_EQ(isIBMCard(&entry_), 0);
  EXPECT_EQ(isIBMCard(nullptr), 0);
}

}  // namespace
