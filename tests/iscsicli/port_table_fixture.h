#pragma once
// The simulated host of the port table's tests: two older two-port boards
// interleaved on the common driver and a second-generation board, and a
// fixture that loads the table from it through the device library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sim_hosts.h"
#include "core_internal.h"
#include "osd.h"
#include "peers.h"
#include "port_ops.h"
#include "sysv_sets.h"
#include "tempdir.h"
#include "zvsim/fixtures.h"
#include "zvsim/host.h"
#include "zvsim/iscsi.h"
#include "zvsim/iscsi_sessions.h"
#include "zvsim/state.h"

namespace porttabletest {

namespace fx = zvsim::fixtures;
using fx::Json;

// What a test adds to port k (0 or 1) of a board below.
using PortEdit = zvtest::IscsiPortEdit;
using zvtest::first_chip_adapter;
using zvtest::older_iscsi_adapter;

// A second-generation board of two ports (K7X function IDs).
inline fx::Adapter gen2(const std::string& serial, int inst0, int inst1, std::uint16_t subsystem = 0x0801,
                        const PortEdit& edit = {}) {
  fx::Adapter a(serial, "ZV8242I");
  a.device(0x8022).subsystem(subsystem).pci("0000:13:00").set("profile", "iscsi_gen2");
  a.set("firmware_version", "4.12.01");
  for (int k = 0; k < 2; ++k) {
    char mac[32];
    std::snprintf(mac, sizeof mac, "02:5a:1e:e8:00:%02x", k);
    fx::Function f = fx::Function::iscsi(mac)
                         .set("iscsi_driver", "zva4xxx")
                         .set("instance", k == 0 ? inst0 : inst1)
                         .set("board_id", "0x25")
                         .set("chip_revision", "0x4001")
                         .set("port_number", k)
                         .set("fw_numbers", Json::array({4, 12, 1, 0}));
    if (edit) edit(k, f);
    a.add(f);
  }
  return a;
}

class PortTable : public testing::Test {
 protected:
  void SetUp() override {
    tcixtest::reset_trace();
    zvsim::IscsiSessions::reset();
    zvtest::remove_semaphores({static_cast<key_t>(0x84461697u)});
    g_AccessMutexHandle = -1;
    // A process that never opened a port: discovery runs afresh.
    g_bGlobalDeviceInit2 = 0;
    bGlobalDeviceInit = 0;
    updatedLast = 0;
    g_ISDApiFeatures = {0, 0};
    zvsim::IscsiDriver::reset_faults();
  }
  void TearDown() override {
    HBA_cleanHBATable();
    tcix::fail_allocations_after(-1);
    for (auto& e : globalDevice) e = SDMGT_DEVICE_ENTRY{};
    zvsim::IscsiDriver::reset_faults();
    zvtest::remove_semaphores({static_cast<key_t>(0x84461697u)});
    g_AccessMutexHandle = -1;
    tcixtest::reset_trace();
  }

  // Two older boards interleaved (A0, B0, A1, B1) and a second-generation
  // board after them.
  void use_standard_host(const std::function<void(fx::Adapter& a, fx::Adapter& b, fx::Adapter& g)>& edit = {}) {
    fx::Adapter a = older_iscsi_adapter("ZVA0000001", "0000:0d:00", 0xA0, 0, 2);
    fx::Adapter b = older_iscsi_adapter("ZVB0000002", "0000:0e:00", 0xB0, 1, 3);
    fx::Adapter g = gen2("ZVG0000003", 4, 5);
    if (edit) edit(a, b, g);
    fx::HostDescription h;
    h.add(a).add(b).add(g);
    use(h);
  }
  void use(fx::HostDescription h) {
    h.set("identity", {{"release", "6.0.0"}, {"machine", "x86_64"}});
    setenv("ZV_SIM_HOST", h.write(dir_.file("host" + std::to_string(++hosts_) + ".json")).c_str(), 1);
    zvsim::current_host();
  }

  // The load with its level-0 lines.
  int load(std::string* lines = nullptr) {
    int rc = -1;
    auto o = tcixtest::capture([&] { rc = HBA_initHBATable(); });
    if (lines != nullptr) *lines = o.out;
    return rc;
  }

  static int open_handles() {
    int n = 0;
    for (const auto& e : globalDevice)
      if (e.handle > 0) ++n;
    return n;
  }
  static std::string serial(int slot) { return HBA_getHBA(slot)->PortalInfo.SerialNumber; }

  zvtest::TempDir dir_{"hosts"};
  int hosts_ = 0;
};

}  // namespace porttabletest
