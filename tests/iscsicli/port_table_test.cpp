// The port table's load on the simulated host, through the device library
// over the simulated iSCSI driver: slots, adapter grouping, model texts, the
// load lines, accessors, memory exhaustion and the clean.
#include "sim_hosts.h"
#include "port_table_fixture.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"

namespace {

using namespace porttabletest;

TEST_F(PortTable, LoadFillsSlotsGroupsAdaptersAndNamesModels) {
  use_standard_host();
  // The driver answers address control blocks for A0 and G0 only.
  zvsim::IscsiSessions::set_acb("ZVA0000001/0", std::vector<std::uint8_t>(768, 0));
  zvsim::IscsiSessions::set_acb("ZVG0000003/0", std::vector<std::uint8_t>(768, 0));
  std::string lines;
  ASSERT_EQ(load(&lines), 0) << lines;

  struct Expect {
    const char* serial;
    int hbaNumber, hbaPort;
    bool gen2;
    int acb;  // without one, IPv6 is off even on these IPv6-capable models
  } expect[] = {
      {"ZVA0000001", 0, 0, false, 1}, {"ZVB0000002", 1, 0, false, 0}, {"ZVA0000001", 0, 1, false, 0},
      {"ZVB0000002", 1, 1, false, 0}, {"ZVG0000003", 2, 0, true, 1},  {"ZVG0000003", 2, 1, true, 0},
  };
  for (int slot = 0; slot < 6; ++slot) {
    SCOPED_TRACE(slot);
    const hbaEntry_t* h = HBA_getHBA(slot);
    ASSERT_NE(h, nullptr);
    const Expect& e = expect[slot];
    EXPECT_EQ(h->tableInst, slot);
    EXPECT_EQ(h->driverInst, slot);
    EXPECT_EQ(serial(slot), e.serial);
    EXPECT_EQ(h->hbaNumber, e.hbaNumber);
    EXPECT_EQ(h->hbaPort, e.hbaPort);
    ASSERT_NE(h->parent, nullptr);
    EXPECT_EQ(e.hbaPort == 0 ? h->parent->port0 : h->parent->port1, h);
    EXPECT_EQ(h->hbaModel, e.gen2 ? 0x8242u : 0x4032u);
    EXPECT_STREQ(h->modelName, e.gen2 ? h->ChipInfo.BoardName : h->ChipInfo.BoardType);
    EXPECT_NE(h->modelName[0], '\0');
    ASSERT_NE(h->IFW, nullptr);
    EXPECT_EQ(h->IFW->acbSupported, e.acb);
    EXPECT_EQ(h->IPv6Supported, e.acb);
    EXPECT_EQ(h->portConfigParams.linkWord, kNoLinkWord);
    ASSERT_NE(h->IFW, nullptr);
    ASSERT_NE(h->hbaParms, nullptr);
    EXPECT_EQ(h->device, static_cast<SDMGT_HANDLE>(slot));
  }
  EXPECT_EQ(HBA_getHBA(6), nullptr);
  EXPECT_EQ(HBA_getCurrentInstance(), 0);
  EXPECT_EQ(HBA_getCurrentHBA(), HBA_getHBA(0));

  EXPECT_EQ(lines.find("Loading iSCSI Data ...\n"), 0u) << lines;
  std::size_t at = 0;
  for (int n = 1; n <= 6; ++n) {
    const std::string want = "Loading iSCSI Instance: " + std::to_string(n) + " HBA: " +
                             std::to_string(expect[n - 1].hbaNumber + 1) + " Physical Port: ";
    at = lines.find(want, at);
    ASSERT_NE(at, std::string::npos) << want << "\n" << lines;
  }
  EXPECT_EQ(lines.find("Loading iSCSI Instance: 7"), std::string::npos);

  // The access set was made on the way, under the test's key.
  EXPECT_GE(semget(zv::ipc_key(static_cast<key_t>(0x84461697u)), 0, 0), 0);

  HBA_cleanup();
  EXPECT_EQ(HBA_getHBA(0)->device, static_cast<SDMGT_HANDLE>(-1));
  EXPECT_EQ(HBA_GetDevice(0), static_cast<SDMGT_HANDLE>(-1));
  HBA_cleanHBATable();
  EXPECT_EQ(open_handles(), 0);
  EXPECT_EQ(HBA_getHBA(0), nullptr);
}

TEST_F(PortTable, AccessorsRefuseInstancesOutsideTheTable) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  EXPECT_EQ(HBA_getHBA(32), nullptr);
  EXPECT_EQ(HBA_getHBA(-1), nullptr);
  EXPECT_EQ(HBA_GetDevice(32), static_cast<SDMGT_HANDLE>(-1));
  EXPECT_EQ(HBA_GetDevice(-1), static_cast<SDMGT_HANDLE>(-1));
  // An empty slot names no device, not the device library's first port.
  EXPECT_EQ(HBA_GetDevice(20), static_cast<SDMGT_HANDLE>(-1));
  HBA_setCurrentInstance(3);
  HBA_setCurrentInstance(99);
  HBA_setCurrentInstance(-1);
  EXPECT_EQ(HBA_getCurrentInstance(), 3);
  // A refresh makes the first port current again.
  HBA_cleanHBATable();
  ASSERT_EQ(load(), 0);
  EXPECT_EQ(HBA_getCurrentInstance(), 0);
}

TEST_F(PortTable, NoDeviceAnswers103AndNoCurrentPort) {
  fx::HostDescription h;
  use(h);
  EXPECT_EQ(load(), TCIX_ERR_BAD_INSTANCE);
  EXPECT_EQ(HBA_getHBA(0), nullptr);
  EXPECT_EQ(HBA_getCurrentInstance(), -1);
}

TEST_F(PortTable, OutOfMemoryStopsTheLoadWithEarlierPortsKept) {
  use_standard_host();
  // Six ports take at least three blocks each: every count below fails the
  // load somewhere inside it.
  for (int allowed : {0, 12}) {
    SCOPED_TRACE(allowed);
    HBA_cleanHBATable();
    updatedLast = 0;
    tcix::fail_allocations_after(allowed);
    EXPECT_EQ(load(), TCIX_ERR_NO_MEMORY);
    tcix::fail_allocations_after(-1);
    int kept = 0;
    while (kept < kHbaTableSlots && HBA_getHBA(kept) != nullptr) {
      const hbaEntry_t* h = HBA_getHBA(kept);
      EXPECT_NE(h->IFW, nullptr);
      EXPECT_NE(h->hbaParms, nullptr);
      EXPECT_EQ(h->tableInst, kept);
      ++kept;
    }
    for (int slot = kept; slot < kHbaTableSlots; ++slot) EXPECT_EQ(HBA_getHBA(slot), nullptr);
    EXPECT_EQ(open_handles(), kept);
    if (allowed == 12) EXPECT_GE(kept, 1);
  }
}

TEST_F(PortTable, DriverFeatureMaskIsReadOncePerLoad) {
  use_standard_host();
  tcix::g_DriverMaskActive = 1;
  tcix::g_DRVAPIFeatures.DriverSupported1 = 0x1234;
  ASSERT_EQ(load(), 0);
  // No low-level library reports a mask on this host: every gate is open.
  EXPECT_EQ(tcix::g_DriverMaskActive, 0);
  EXPECT_EQ(hba_isPingFeatureSupportedAtDRVAPILevel(), 0);
}

}  // namespace

namespace {

using namespace porttabletest;

// Selecting a port in interactive mode loads the basic settings group as
// pending values: each is the port's own setting, so the converter pass
// that later writes the group back leaves the image as it was; read-only
// rows hold none, and the last row's gate tells the result.
TEST_F(PortTable, SelectingAPortLoadsItsBasicSettingsAsPendingValues) {
  auto addressed = [](const char* base) {
    return [base](int k, fx::Function& f) {
      f.set("ip_address", std::string(base) + std::to_string(10 + k)).set("alias", "rack-" + std::to_string(k));
    };
  };
  fx::Adapter d("ZVD0000001", "ZV4052");
  d.device(0x4022).subsystem(0x0501).pci("0000:0f:00").set("profile", "iscsi40xx").set("firmware_version", "3.0.1");
  for (int k = 0; k < 2; ++k) {
    char mac[32];
    std::snprintf(mac, sizeof mac, "02:5a:1e:d2:00:%02x", k);
    fx::Function f = zvtest::older_iscsi_port(mac, 4 + k, "ZVD0000001", k);
    addressed("10.2.0.")(k, f);
    d.add(f);
  }
  fx::HostDescription h;
  h.add(older_iscsi_adapter("ZVA0000001", "0000:0d:00", 0xA0, 0, 1, addressed("10.1.0."))).add(d);
  h.add(gen2("ZVG0000003", 2, 3, 0x0801, addressed("10.3.0.")));
  use(h);
  zvsim::IscsiSessions::set_acb("ZVG0000003/0", std::vector<std::uint8_t>(768, 0));
  ASSERT_EQ(load(), 0);

  static int marker = 1;
  paramTable[3].value = &marker;  // interactive mode
  const int rows_expected_everywhere[] = {HBAP_TCP_DHCP, HBAP_iSCSI_Alias};
  int seen_4022 = 0;
  for (int slot = 0; HBA_getHBA(slot) != nullptr; ++slot) {
    hbaEntry_t* hba = HBA_getHBA(slot);
    SCOPED_TRACE(testing::Message() << "slot " << slot << " model 0x" << std::hex << hba->hbaModel);
    FW_clearParamTbl(HBAParam);
    HBA_setCurrentInstance(slot);
    for (int row = 0; row < kHbaParamRows; ++row) {
      const paramEntry_t& r = HBAParam[row];
      if ((r.mask & kGrpBasic) != kGrpBasic) {
        EXPECT_EQ(r.value, nullptr) << r.name;
      } else if ((r.type & kParamReadOnly) != 0) {
        EXPECT_EQ(r.value, nullptr) << r.name;
      }
    }
    for (int row : rows_expected_everywhere) EXPECT_NE(HBAParam[row].value, nullptr) << HBAParam[row].name;
    EXPECT_EQ(HBAParam[HBAP_Secondary_DNS].value, nullptr);
    EXPECT_EQ(HBAParam[HBAP_Secondary_IP_Address].value, nullptr);
    EXPECT_EQ(HBAParam[HBAP_ENABLE_4022IPV4].value != nullptr, hba->hbaModel == 0x4022) << "ENABLE_4022IPV4";

    // Written back, the pending values change nothing.
    const INITFWISCSI before = hba->IFW->IFW_image;
    EXPECT_EQ(ParamsToIFW(HBAParam, slot), 0);
    const auto* now = reinterpret_cast<const std::uint8_t*>(&hba->IFW->IFW_image);
    const auto* was = reinterpret_cast<const std::uint8_t*>(&before);
    const auto diff = std::mismatch(was, was + sizeof before, now);
    EXPECT_EQ(diff.first, was + sizeof before) << "first changed image byte " << (diff.first - was);

    // The result is that of the last row's set: only the 0x4022 takes it.
    FW_clearParamTbl(HBAParam);
    EXPECT_EQ(update_HBAParam_By_Grp(kGrpBasic), hba->hbaModel == 0x4022 ? 0 : -1);
    seen_4022 += hba->hbaModel == 0x4022 ? 1 : 0;
  }
  EXPECT_EQ(seen_4022, 2);
  FW_clearParamTbl(HBAParam);
  paramTable[3].value = nullptr;
}

}  // namespace
