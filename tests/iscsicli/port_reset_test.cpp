// Resetting a port and waiting for it: the boot protection, the refusal and
// the polls of the firmware waits under a clock that counts its pauses.
#include <gtest/gtest.h>

#include <string>

#include "pause_clock.h"
#include "port_table_fixture.h"

namespace {

namespace fx = zvsim::fixtures;

// One adapter of four ports' states: ready; never ready; configuring its
// address without a link; DHCP enabled without a lease.
fx::Adapter states_board() {
  fx::Adapter a("ZVR0000001", "ZV4062");
  a.device(0x4032).subsystem(0x0501).pci("0000:0d:00").set("profile", "iscsi40xx").set("firmware_version", "3.0.1");
  struct State {
    int fw, dhcp;
  };
  const State states[] = {{0, 0}, {1, 0}, {8, 0}, {0, 2}};
  for (int k = 0; k < 4; ++k) {
    char mac[32];
    std::snprintf(mac, sizeof mac, "02:5a:1e:d0:00:%02x", k);
    a.add(fx::Function::iscsi(mac)
              .set("iscsi_driver", "zva4xxx")
              .set("instance", k)
              .set("board_id", 21)
              .set("chip_version", 1)
              .set("serial_number", "ZVR0000001")
              .set("port_number", k)
              .set("fw_state", states[k].fw)
              .set("dhcp_state", states[k].dhcp)
              .set("link_word", 0)
              .set("fw_numbers", fx::Json::array({3, 0, 1, 49}))
              .set("boot_numbers", fx::Json::array({1, 3, 0, 7})));
  }
  return a;
}

class PortReset : public porttabletest::PortTable {
 protected:
  void SetUp() override {
    PortTable::SetUp();
    zv::set_clock(&clock_);
  }
  void TearDown() override {
    zv::set_clock(nullptr);
    PortTable::TearDown();
  }
  zvtest::PauseClock clock_;
};

TEST_F(PortReset, NoPortAnswersWithoutWaiting) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  clock_.pauses = 0;  // the load's own
  EXPECT_EQ(HBA_Reset_impl(9, 1), 113);
  EXPECT_EQ(HBA_Reset(31), 113);
  EXPECT_EQ(HBA_canReset(9), 0);
  EXPECT_EQ(HBA_wait_for_set_acb_to_finish(9), 113);
  EXPECT_EQ(HBA_wait_for_port_to_come_back(-1), 113);
  EXPECT_EQ(HBA_setBootcodeEnabledAtRefresh(nullptr), 103);
  EXPECT_EQ(HBA_changedFromEnabledToDisabled(nullptr), 0);
  EXPECT_EQ(clock_.pauses, 0);
}

TEST_F(PortReset, AProtectedPortIsNotResetAndItsEditsCountAsConsumed) {
  use_standard_host();
  ASSERT_EQ(load(), 0);
  clock_.pauses = 0;
  hbaEntry_t* hba = HBA_getHBA(0);
  // Boot code loaded and enabled on both ports of the adapter.
  for (int i : {0, 2}) {
    BOOTCODEINFOISCSI& b = HBA_getHBA(i)->BootcodeInfo.BootcodeData;
    b.BootcodeValid = 1;
    b.Flags = static_cast<std::uint16_t>((b.Flags & ~0x02) | 0x0108);
  }
  EXPECT_EQ(HBA_setBootcodeEnabledAtRefresh(hba), 0);
  EXPECT_EQ(hba->bootcodeEnabledAtRefresh, 1);
  EXPECT_EQ(HBA_changedFromEnabledToDisabled(hba), 0);
  hba->IFW->modified = 2;
  std::string out = tcixtest::capture([] { EXPECT_EQ(HBA_Reset_impl(0, 1), 0); }).out;
  EXPECT_NE(out.find("The action you have performed requires an HBA reset.\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Resetting HBA."), std::string::npos) << out;
  EXPECT_EQ(hba->IFW->modified, 0);
  EXPECT_EQ(clock_.pauses, 0);
  // A port without its adapter record is never reset either.
  hbaParent_t* parent = hba->parent;
  hba->parent = nullptr;
  EXPECT_EQ(HBA_canReset_impl(hba), 0);
  hba->parent = parent;
}

TEST_F(PortReset, FirmwareWaitsPollUntilReadyOrOutOfTries) {
  fx::HostDescription h;
  h.add(states_board());
  use(h);
  ASSERT_EQ(load(), 0);
  ASSERT_NE(HBA_getHBA(3), nullptr);
  struct Case {
    const char* what;
    int slot;
    bool dhcp, ipv4;
    int (*wait)(int);
    int pauses;
  };
  const Case cases[] = {
      {"ready", 0, false, true, HBA_wait_for_port_to_come_back, 0},
      {"never ready", 1, false, true, HBA_wait_for_port_to_come_back, 32},
      {"never ready, address block", 1, false, true, HBA_wait_for_set_acb_to_finish, 70},
      {"address configuration without a link", 2, true, true, HBA_wait_for_port_to_come_back, 0},
      {"address flag without DHCP", 2, false, true, HBA_wait_for_port_to_come_back, 0},
      {"DHCP enabled, no lease", 3, true, true, HBA_wait_for_port_to_come_back, 32},
      {"DHCP without a lease, address block", 3, true, true, HBA_wait_for_set_acb_to_finish, 70},
      {"address block with IPv4 off", 3, true, false, HBA_wait_for_set_acb_to_finish, 0},
  };
  for (const Case& c : cases) {
    hbaEntry_t* hba = HBA_getHBA(c.slot);
    DEVICEINFOISCSI& info = hba->IFW->IFW_image.DeviceInfo;
    info.TCPOptions = static_cast<std::uint16_t>(c.dhcp ? info.TCPOptions | 0x200 : info.TCPOptions & ~0x200);
    info.IPOptions = static_cast<std::uint16_t>(c.ipv4 ? info.IPOptions | 0x8000 : info.IPOptions & ~0x8000);
    clock_.pauses = 0;
    int rc = -1;
    std::string out = tcixtest::capture([&] { rc = c.wait(c.slot); }).out;
    EXPECT_EQ(rc, 0) << c.what;
    EXPECT_EQ(clock_.pauses, c.pauses) << c.what;
    EXPECT_NE(out.find("Waiting for port to be ready\n"), std::string::npos) << c.what;
  }
}

}  // namespace
