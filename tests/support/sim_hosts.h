#pragma once
// Simulated hosts of maker boards with Fibre Channel ports, as the flash and
// manufacturing tests lay them out: the boards, their ports on the Fibre
// Channel driver, and the properties rows that make each board known.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "zv/maker.h"
#include "zvsim/fixtures.h"

namespace zvtest {

// Port k of an older iSCSI board: the common driver's, at the instance
// given, with the firmware and boot code versions the iSCSI tests expect.
inline zvsim::fixtures::Function older_iscsi_port(const std::string& mac, int instance, const std::string& serial,
                                                  int k) {
  using zvsim::fixtures::Json;
  return zvsim::fixtures::Function::iscsi(mac)
      .set("iscsi_driver", "zva4xxx")
      .set("instance", instance)
      .set("board_id", 21)
      .set("chip_version", 1)
      .set("serial_number", serial)
      .set("port_number", k)
      .set("fw_numbers", Json::array({3, 0, 1, 49}))
      .set("boot_numbers", Json::array({1, 3, 0, 7}));
}

// What a test adds to port k (0 or 1) of an iSCSI board below.
using IscsiPortEdit = std::function<void(int k, zvsim::fixtures::Function& port)>;

// An older two-port board whose board string and VPD are in NVRAM; its
// ports are served by the common driver at the instances given.
inline zvsim::fixtures::Adapter older_iscsi_adapter(const std::string& serial, const std::string& pci, int mac_base,
                                                    int inst0, int inst1, const IscsiPortEdit& edit = {}) {
  zvsim::fixtures::Adapter a(serial, "ZV4062");
  a.device(0x4032).subsystem(0x0501).pci(pci).set("profile", "iscsi40xx").set("firmware_version", "3.0.1");
  for (int k = 0; k < 2; ++k) {
    char mac[32];
    std::snprintf(mac, sizeof mac, "02:5a:1e:%02x:00:%02x", mac_base, k);
    zvsim::fixtures::Function f = older_iscsi_port(mac, k == 0 ? inst0 : inst1, serial, k);
    if (edit) edit(k, f);
    a.add(f);
  }
  return a;
}

// A first-chip (0x4010) adapter of one port.
inline zvsim::fixtures::Adapter first_chip_adapter(const std::string& serial = "ZVO0000009",
                                                   const std::string& pci = "0000:0d:00",
                                                   const IscsiPortEdit& edit = {}) {
  zvsim::fixtures::Adapter a(serial, "ZV4010");
  a.device(0x4010).subsystem(0x0501).pci(pci).set("profile", "iscsi40xx").set("firmware_version", "3.0.1");
  zvsim::fixtures::Function f = zvsim::fixtures::Function::iscsi("02:5a:1e:40:10:00")
                                    .set("iscsi_driver", "zva4xxx")
                                    .set("instance", 0)
                                    .set("board_id", 21)
                                    .set("serial_number", serial)
                                    .set("port_number", 0)
                                    .set("fw_numbers", zvsim::fixtures::Json::array({3, 0, 1, 49}));
  if (edit) edit(0, f);
  a.add(f);
  return a;
}

// One board and the WWPNs of its Fibre Channel ports.
struct SimBoard {
  const char* serial;
  const char* model;
  std::uint16_t device;
  std::uint16_t subsystem;
  const char* profile;
  const char* pci;
  std::vector<const char*> ports;
};

// Adds the boards to d: their ports are the functions "f0", "f1"... in
// order (the node name is the WWPN with its second character '0'), on the
// driver's host numbers from first_host. Returns the properties rows of
// the boards.
inline std::string add_boards(zvsim::fixtures::HostDescription& d, const std::vector<SimBoard>& boards,
                              std::uint64_t first_host) {
  std::string rows;
  std::uint64_t n = 0;
  for (const SimBoard& b : boards) {
    zvsim::fixtures::Adapter a(b.serial, b.model);
    a.device(b.device).subsystem(b.subsystem).pci(b.pci).set("profile", b.profile);
    for (const char* wwpn : b.ports) {
      std::string node = wwpn;
      node[1] = '0';
      const std::string id = "f" + std::to_string(n);
      a.add(zvsim::fixtures::Function::fc(id, node, wwpn));
      d.fc_port(id, first_host + n++);
    }
    d.add(a);
    char row[96];
    std::snprintf(row, sizeof row, "0x%04X,0x%04X,KXC,Board,TRUE\n", b.subsystem, zv::kMakerPciVendorId);
    rows += row;
  }
  return rows;
}

}  // namespace zvtest
