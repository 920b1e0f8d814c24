// The port table's load on the simulated host, through the device library
// over the simulated iSCSI driver: slots, adapter grouping, model texts, the
// load lines, accessors, memory exhaustion and the clean.
#include "port_table_fixture.h"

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
  EXPECT_EQ(HBA_GetDevice(20), 0u);  // an empty slot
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
