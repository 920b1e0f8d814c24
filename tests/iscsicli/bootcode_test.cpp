// A port's boot settings: the mode rule and its flags, the enabled tests,
// the DHCP identifiers, the boot-target clearing and the boot-from-SAN marks.
// Ports are hand-made entries; nothing here reaches an adapter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "commands/cmd_handlers.h"
#include "peers.h"
#include "port_ops.h"
#include "tcix/hbaparam.h"

namespace {

// Besides the port table, the boot-from-SAN marks are global state, so both are reset before and
// after each test to keep the order of tests from mattering.
class Bootcode : public testing::Test {
 protected:
  void SetUp() override {
    tcixtest::reset_trace();
    std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
    bootcode_init_bfsstate();
  }
  void TearDown() override {
    std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
    bootcode_init_bfsstate();
    tcixtest::reset_trace();
  }
  hbaEntry_t& port(std::uint32_t model, std::uint8_t major = 1, std::uint8_t minor = 4) {
    // Each call starts the one entry afresh and puts it in slot 0 as the current instance. IFW
    // stays null here, so these tests work without an image behind the port.
    entry_ = hbaEntry_t{};
    entry_.hbaModel = model;
    entry_.BootcodeInfo.BootcodeData.BootcodeValid = 1;
    entry_.BootcodeInfo.BootcodeData.MajorVer = major;
    entry_.BootcodeInfo.BootcodeData.MinorVer = minor;
    HBA_hbaTable[0] = &entry_;
    HBA_setCurrentInstance(0);
    return entry_;
  }
  hbaEntry_t entry_{};
};

// The largest mode by card and DHCP, and no DHCP modes without DHCP.
TEST_F(Bootcode, ModeRuleByCardAndDhcp) {
  // The position in the string is the mode. DHCP alone allows 1 to 5, ibm alone allows 1, 2, 6 and
  // 7, both together allow 1 to 7, and neither leaves 1 and 2. Modes 0 and 8 are refused in all
  // four.
  struct Case {
    int dhcp, ibm;
    const char* allowed;  // modes 0 to 8, '1' allowed
  } cases[] = {
      {1, 1, "011111110"},
      {1, 0, "011111000"},
      {0, 1, "011000110"},
      {0, 0, "011000000"},
  };
  for (const Case& c : cases)
    for (int mode = 0; mode <= 8; ++mode)
      EXPECT_EQ(validateBotcodeUserInput(c.dhcp, c.ibm, mode), c.allowed[mode] == '1' ? 0 : 100)
          << "dhcp " << c.dhcp << " ibm " << c.ibm << " mode " << mode;
  // The DHCP switch arrives as the image's bit, not as 1.
  EXPECT_EQ(validateBotcodeUserInput(0x200, 0, 5), 0);
}

TEST_F(Bootcode, ModeSetsTheHighByteAndTheDhcpBits) {
  hbaEntry_t& h = port(0x4022);
  // The low byte 0x8A must survive every change of mode, since just the high byte carries the
  // mode: mode 4 turns 0x018A into 0x028A. Its DHCP bits are 0x600 for the vendor part; the root
  // path part is 0x00C0.
  h.BootcodeInfo.BootcodeData.Flags = 0x018A;
  ASSERT_EQ(setBootcodeFlags(&h, 4), 0);
  EXPECT_EQ(h.BootcodeInfo.BootcodeData.Flags, 0x028A);
  EXPECT_EQ(h.BootcodeInfo.BootcodeDhcpData.UseRequireRootPath, 0x600);
  EXPECT_EQ(vendorOn(&h), 1);
  EXPECT_EQ(rootPathOn(&h), 0);
  EXPECT_EQ(h.BootcodeInfo.modified, 1);
  // Mode 1 clears the mode byte and the DHCP bits together, so nothing of mode 4 is left.
  ASSERT_EQ(setBootcodeFlags(&h, 1), 0);
  EXPECT_EQ(h.BootcodeInfo.BootcodeData.Flags, 0x008A);
  EXPECT_EQ(h.BootcodeInfo.BootcodeDhcpData.UseRequireRootPath, 0);
  // The cases run one after another on the same port, so each also shows that the bits of the one
  // before are gone. Mode 5 combines both DHCP parts, 0x600 and 0x00C0, to 0x06C0; mode 7 after
  // mode 6 must bring that back to 0.
  struct Case {
    int mode;
    std::uint16_t high, dhcp;
  } cases[] = {{2, 0x0100, 0}, {3, 0x0200, 0x00C0}, {5, 0x0200, 0x06C0}, {6, 0x0400, 0x06C0}, {7, 0x0300, 0}};
  for (const Case& c : cases) {
    ASSERT_EQ(setBootcodeFlags(&h, c.mode), 0);
    EXPECT_EQ(h.BootcodeInfo.BootcodeData.Flags & 0xFF00, c.high) << c.mode;
    EXPECT_EQ(h.BootcodeInfo.BootcodeDhcpData.UseRequireRootPath, c.dhcp) << c.mode;
  }
  // A mode out of range clears the mode without marking the settings.
  h.BootcodeInfo.modified = 0;
  // The flags were 0x038A from mode 7, so the mode is already cleared when the call reports 100. A
  // caller that needs the old mode has to keep it beforehand.
  EXPECT_EQ(setBootcodeFlags(&h, 8), 100);
  EXPECT_EQ(h.BootcodeInfo.BootcodeData.Flags, 0x008A);
  EXPECT_EQ(h.BootcodeInfo.modified, 0);
  EXPECT_EQ(setBootcodeFlags(nullptr, 1), 103);
}

TEST_F(Bootcode, EnabledBySwitchModeOrBootPorts) {
  // Which field decides depends on the board. On 0x8242 either a mode in the high byte or a boot
  // port is enough. On 0x4022 with version 1.03 and on 0x4010 the switch 0x0008 decides, and
  // 0x0002 overrides it, so 0x000A counts as disabled. Without loaded boot code the answer is 0
  // whatever the flags say.
  struct Case {
    std::uint32_t model;
    std::uint8_t minor, valid;
    std::uint16_t flags;
    std::uint8_t bootPorts;
    int enabled;
  } cases[] = {
      {0x8242, 4, 1, 0x0002, 1, 1},  // disabled by its flags, booting by its ports
      {0x8242, 4, 1, 0x0002, 0, 0},
      {0x8242, 4, 1, 0x0100, 0, 1},  // manual mode
      {0x4022, 3, 1, 0x0008, 0, 1},  // boot code without DHCP settings: the switch
      {0x4022, 3, 1, 0x000A, 0, 0},
      {0x4010, 9, 3, 0x0008, 0, 1},
      {0x4032, 4, 7, 0x0100, 0, 0},  // no boot code loaded
  };
  for (const Case& c : cases) {
    hbaEntry_t& h = port(c.model, 1, c.minor);
    h.BootcodeInfo.BootcodeData.BootcodeValid = c.valid;
    h.BootcodeInfo.BootcodeData.Flags = c.flags;
    h.BootcodeInfo.BootcodeData.FCBootPorts = c.bootPorts;
    EXPECT_EQ(hbaBootcode_IsEnabled(&h), c.enabled) << std::hex << c.model << " " << c.flags;
  }
  EXPECT_EQ(hbaBootcode_IsEnabled(nullptr), 0);
  BOOTCODEINFOISCSI b{};
  // These three states mean no support and give 131. State 0, boot code not loaded, passes this
  // check.
  for (std::uint8_t v : {13, 14, 15}) {
    b.BootcodeValid = v;
    EXPECT_EQ(checkBootcodeSupport(&b), 131);
  }
  b.BootcodeValid = 0;
  EXPECT_EQ(checkBootcodeSupport(&b), 0);
}

TEST_F(Bootcode, DhcpIdentifiersTakeAtMostTheirField) {
  hbaEntry_t& h = port(0x4032);
  BOOTCODEDHCPISCSI& d = h.BootcodeInfo.BootcodeDhcpData;
  ASSERT_EQ(hbaBootcode_SetVendorID_cl(&h, "vendor01"), 0);
  EXPECT_EQ(d.VendorIDLength, 8);
  // Compared with an explicit length, because eight characters fill the identifier and a
  // terminator cannot be relied on.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(d.VendorID), 8), "vendor01");
  std::memset(d.Reserved, 0x5A, sizeof d.Reserved);
  // The text has 24 characters and is cut to 12. The marker in Reserved and the zero in Reserved1
  // show that the copy stays inside its own field.
  ASSERT_EQ(hbaBootcode_SetAltClientID_cl(&h, "a-client-id-that-runs-on"), 0);
  EXPECT_EQ(d.AltClientIDLength, 12);
  EXPECT_EQ(d.Reserved[0], 0x5A);  // the field before is untouched
  EXPECT_EQ(d.Reserved1[0], 0);
  h.BootcodeInfo.BootcodeData.BootcodeValid = 13;
  EXPECT_EQ(hbaBootcode_SetVendorID_cl(&h, "x"), 131);
  h.tableInst = -1;
  // The boot code state is still 13, so 103 in place of 131 shows that the port's instance is
  // checked first.
  EXPECT_EQ(hbaBootcode_SetVendorID_cl(&h, "x"), 103);
}

// The boot target of the command line: only an existing target that fits
// the 7-bit ID is stored.
TEST_F(Bootcode, CommandLineBootTarget) {
  hbaEntry_t& h = port(0x8242);
  BOOTCODEINFOISCSI& b = h.BootcodeInfo.BootcodeData;
  std::vector<HBATgtEntry_t> table(512);
  DEVICEENTRYISCSI dev{};
  HBATgtLunEntry_t luns[1] = {};
  luns[0].LunNum = 3;
  // A row with a device counts as an existing target. 128 and 200 exist but do not fit into seven
  // bits: masked, 200 would become 72 and name a different target, so they must be refused like
  // the missing 6.
  for (int t : {5, 128, 200}) table[t].dev = &dev;
  table[5].LunTbl = luns;
  table[5].NumberOfLuns = 1;
  h.TgtTbl = table.data();
  struct Case {
    int target, lun, rc;
  } refused[] = {{6, 0, 117}, {128, 0, 117}, {200, 0, 117}, {-1, 0, 117}};
  for (const Case& c : refused) {
    // The ID, LUN and modified mark are passed as pointers, so one routine serves both the primary
    // and the secondary target. A refusal must leave them as they were.
    EXPECT_EQ(hbaBootcode_SetXXTgtLun_cl(&h, c.target, c.lun, &h.BootcodeInfo.modified, &b.PriID, b.PriLUN), c.rc)
        << c.target;
    EXPECT_EQ(b.PriID, 0);
    EXPECT_EQ(h.BootcodeInfo.modified, 0);
  }
  std::string out = tcixtest::capture([&] {
    EXPECT_EQ(hbaBootcode_SetXXTgtLun_cl(&h, 5, 3, &h.BootcodeInfo.modified, &b.SecID, b.SecLUN), 0);
  }).out;
  EXPECT_EQ(out, "");
  // Target 5 with the set bit 0x80.
  EXPECT_EQ(b.SecID, 0x85);
  EXPECT_EQ(b.SecLUN[0], 3u);
  EXPECT_EQ(h.BootcodeInfo.modified, 1);
  out = tcixtest::capture([&] {
    // A LUN of -1 is let through with a warning. It fills both LUN words with ones, and the call
    // still succeeds.
    EXPECT_EQ(hbaBootcode_SetXXTgtLun_cl(&h, 5, -1, &h.BootcodeInfo.modified, &b.PriID, b.PriLUN), 0);
  }).out;
  EXPECT_EQ(out, "Lun information is not available for selection, proceeding anyway.\n");
  EXPECT_EQ(b.PriLUN[0], 0xFFFFFFFFu);
  EXPECT_EQ(b.PriLUN[1], 0xFFFFFFFFu);
  // With the target table gone as well, 131 shows that boot code support is tested before the
  // target is looked up.
  h.TgtTbl = nullptr;
  b.BootcodeValid = 14;
  EXPECT_EQ(hbaBootcode_SetXXTgtLun_cl(&h, 5, 0, &h.BootcodeInfo.modified, &b.PriID, b.PriLUN), 131);
  EXPECT_EQ(hbaBootcode_SetXXTgtLun_cl(nullptr, 5, 0, nullptr, &b.PriID, b.PriLUN), 103);
}

TEST_F(Bootcode, ClearingBootTargets) {
  // No port is in the table yet, which this call reports as 113.
  EXPECT_EQ(hbaBootcode_UnSetPri(), 113);
  hbaEntry_t& h = port(0x4032);
  BOOTCODEINFOISCSI& b = h.BootcodeInfo.BootcodeData;
  b.PriID = 0x85;
  b.PriLUN[0] = 3;
  b.SecID = 0x86;
  std::string out = tcixtest::capture([] { EXPECT_EQ(hbaBootcode_UnSetPri(), 0); }).out;
  EXPECT_EQ(out, "Successfully cleared the primary boot target.\n");
  EXPECT_EQ(b.PriID, 0);
  EXPECT_EQ(b.PriLUN[0], 0u);
  // Clearing the primary target must not touch the secondary one, which has its own ID and LUN
  // fields.
  EXPECT_EQ(b.SecID, 0x86);
  EXPECT_EQ(h.BootcodeInfo.modified, 1);
  // The command-line form takes the instance as an argument and does not rely on the current one.
  EXPECT_EQ(hbaBootcode_UnSetSec_cl(0), 0);
  EXPECT_EQ(b.SecID, 0);
  b.BootcodeValid = 13;
  out = tcixtest::capture([] { EXPECT_EQ(hbaBootcode_UnSetSec(), 131); }).out;
  EXPECT_EQ(out, "This HW platform does not support a BIOS/UEFI.\n");
}

TEST_F(Bootcode, BootFromSanMarksAndFirstGenerationRestore) {
  // There are marks for instances 0 to 31. Setting one outside returns 1 and stores nothing,
  // setting a valid one returns 0, and asking about an instance outside answers 0 without an
  // error.
  EXPECT_EQ(bootcode_set_bfsstate(32, 1), 1);
  EXPECT_EQ(bootcode_was_bfsstate(32), 0);
  EXPECT_EQ(bootcode_was_bfsstate(-1), 0);
  EXPECT_EQ(bootcode_set_bfsstate(31, 1), 0);
  EXPECT_EQ(bootcode_was_bfsstate(31), 1);

  // Only second-generation boot settings are restored; nothing else changes.
  hbaEntry_t& h = port(0x4022, 2, 0);
  h.BootcodeInfo.BootcodeData.Flags = 0x0208;
  h.BootcodeInfo.BootcodeData.PriID = 0x81;
  // Success is returned although nothing was restored, so the return code alone does not show that
  // a restore took place.
  EXPECT_EQ(bootcode_restore_factory_defaults(0), 0);
  EXPECT_EQ(h.BootcodeInfo.BootcodeData.Flags, 0x0208);
  EXPECT_EQ(h.BootcodeInfo.BootcodeData.PriID, 0x81);
  EXPECT_EQ(h.BootcodeInfo.modified, 0);
  EXPECT_EQ(bootcode_is_restore_factory_defaults_mode(), 0);
  // Slot 5 holds no port.
  EXPECT_EQ(bootcode_restore_factory_defaults(5), 103);
}

}  // namespace
