#pragma once
// Simulated hosts of iSCSI ports for the benchmarks: n ports on older
// two-port boards served by the common driver.
#include <cstdio>

#include "zvsim/fixtures.h"

namespace zvbench {

// `serial_prefix` names the boards (serial numbers "<prefix>000", ...);
// `mac_byte` sets the fifth byte of the ports' MAC addresses so the hosts of
// two benchmarks never look alike.
inline zvsim::fixtures::HostDescription older_iscsi_host(int ports, const char* serial_prefix = "ZVBENCH",
                                                         int mac_byte = 0) {
  using namespace zvsim::fixtures;
  HostDescription d;
  for (int a = 0; 2 * a < ports; ++a) {
    char serial[32], pci[32];
    std::snprintf(serial, sizeof serial, "%s%03d", serial_prefix, a);
    std::snprintf(pci, sizeof pci, "0000:%02x:00", 0x10 + a);
    Adapter adapter(serial, "ZV4062");
    adapter.device(0x4032).subsystem(0x0501).pci(pci).set("profile", "iscsi40xx").set("firmware_version", "3.0.1");
    for (int k = 0; k < 2 && 2 * a + k < ports; ++k) {
      char mac[32];
      std::snprintf(mac, sizeof mac, "02:5a:1e:%02x:%02x:%02x", a, mac_byte, k);
      adapter.add(Function::iscsi(mac)
                      .set("iscsi_driver", "zva4xxx")
                      .set("instance", 2 * a + k)
                      .set("board_id", 21)
                      .set("serial_number", serial)
                      .set("port_number", k)
                      .set("fw_numbers", Json::array({3, 0, 1, 49})));
    }
    d.add(adapter);
  }
  d.set("identity", {{"release", "6.0.0"}, {"machine", "x86_64"}});
  return d;
}

}  // namespace zvbench
