// A save on an older model whose driver checks the address of every
// settings block it writes: a block without a usable address is refused and
// the edits stay pending.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "port_table_fixture.h"
#include "zvsim/iscsi.h"

namespace {

namespace fx = zvsim::fixtures;

// One board of the model that has no IPv6 exemption from the address check.
fx::Adapter board_4022() {
  fx::Adapter a("ZVD0000001", "ZV4052");
  a.device(0x4022).subsystem(0x0501).pci("0000:0d:00").set("profile", "iscsi40xx").set("firmware_version", "3.0.1");
  for (int k = 0; k < 2; ++k) {
    char mac[32];
    std::snprintf(mac, sizeof mac, "02:5a:1e:d2:00:%02x", k);
    a.add(fx::Function::iscsi(mac)
              .set("iscsi_driver", "zva4xxx")
              .set("instance", k)
              .set("board_id", 21)
              .set("chip_version", 1)
              .set("serial_number", "ZVD0000001")
              .set("port_number", k)
              .set("fw_numbers", fx::Json::array({3, 0, 1, 49}))
              .set("boot_numbers", fx::Json::array({1, 3, 0, 7})));
  }
  return a;
}

class Save4022 : public porttabletest::PortTable {};

TEST_F(Save4022, BlockWithoutUsableAddressIsRefusedAsAnAddressError) {
  fx::HostDescription h;
  h.add(board_4022());
  use(h);
  ASSERT_EQ(load(), 0);
  hbaEntry_t* hba = HBA_getHBA(0);
  ASSERT_NE(hba, nullptr);
  ASSERT_EQ(hba->hbaModel, 0x4022);
  // The simulated port runs without an address: the iSNS server is not
  // checked against it.
  g_ISDApiFeatures.FeatureMask2 |= 0x200;
  // IPv6 on with an interface ID lets the port's own check pass; the IPv4
  // address is empty and DHCP off, which the driver refuses.
  INITFWISCSI& img = hba->IFW->IFW_image;
  img.DeviceInfo.IPv6Options |= 0x8000;
  img.IPv6InterfaceID[7] = 0x42;
  img.DeviceInfo.TCPOptions &= static_cast<std::uint16_t>(~0x200u);
  img.IPAddr.Type = 0;
  std::memset(img.IPAddr.IPAddress, 0, sizeof img.IPAddr.IPAddress);
  ASSERT_EQ(HBA_checkIfCanSavePort(hba, 0, 0), 0);
  hba->IFW->modified = 2;
  int reset = 0;
  int rc = -1;
  const auto o = tcixtest::capture([&] { rc = HBA_SavePort(hba, &reset, 0); });
  EXPECT_EQ(rc, 138) << o.out << o.err;
  // Nothing was taken: the edit stays pending.
  EXPECT_NE(hba->IFW->modified, 0);
}

}  // namespace
