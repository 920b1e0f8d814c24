#pragma once
// Ports brought up the way the library load does it (channels, enumeration,
// open), against the demo host or a described one, with a private simulator
// state.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "sdmapi.h"
#include "tempdir.h"
#include "channel/zv_api_call.h"
#include "channel/zv_api_channel.h"
#include "ports/zv_api_enum.h"
#include "ports/zv_api_records.h"
#include "debug/zv_dbg.h"
#include "zvsim/faults.h"
#include "zvsim/fixtures.h"

namespace zvtest {

using Wwn = std::array<std::uint8_t, 8>;

// The demo host's first port: up on a fabric with two disk arrays (the second
// refuses REPORT LUNS) and another host's port behind it.
inline constexpr std::int32_t kDemoFabricPort = 1;
// Its sibling, which is down.
inline constexpr std::int32_t kDemoDownPort = 2;
inline constexpr Wwn kDemoArray = {0x21, 0, 0x02, 0x5a, 0x1e, 0x10, 0, 0};
inline constexpr Wwn kDemoOldArray = {0x21, 0, 0x02, 0x5a, 0x1e, 0x20, 0, 0};
inline constexpr Wwn kDemoInitiator = {0x21, 0, 0x02, 0x5a, 0x1e, 0x30, 0, 0};

class OpenPorts : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(zvfcapi_open_channels(), 0); }
  void TearDown() override {
    zvfcapi_free_all_hw_info();
    zvfcapi_free_all_pdb();
    zvfcapi_close_channels();
    zv::fcdrv::set_record_alloc_hook(nullptr);
    zv_debug = 0;
  }

  // The host to simulate from here on, in a new file each time: the
  // simulator reads a rewritten file again only when it can tell it changed.
  void use(const zvsim::fixtures::HostDescription& d) {
    host_.emplace(d, dir_.file("host" + std::to_string(++hosts_) + ".json"));
  }

  // Lists the host's ports and opens each: instance n gets handle n + 1.
  void bring_up(const std::optional<zvsim::fixtures::HostDescription>& d = std::nullopt) {
    if (d) use(*d);
    ASSERT_EQ(zvfcapi_enumerate_ports(nullptr), 0u);
    for (std::uint32_t i = 0; zv_priv_db* p = zvfcapi_get_pdb_from_user_instance(i); ++i) {
      std::uint32_t handle = 0;
      ASSERT_EQ(zvfcapi_open_adapter(p, i, &handle), 0u);
    }
  }

  zv_priv_db* port(std::int32_t handle) { return zvfcapi_get_pdb_from_user_handle(static_cast<std::uint32_t>(handle)); }

  static std::uint64_t calls(std::uint64_t callback) { return zvsim::Faults::calls(zvsim::Channel::fc, callback); }

  TempDir dir_{"ports"};
  zvsim::fixtures::ScopedEnv state_{"ZV_SIM_STATE", dir_.file("state")};
  zvsim::fixtures::ScopedEnv demo_{"ZV_SIM_HOST", std::nullopt};
  std::optional<zvsim::fixtures::ScopedHost> host_;
  int hosts_ = 0;
};

// A port on its own adapter, for described hosts: its remote ports and
// fabric are added by the test.
inline zvsim::fixtures::HostDescription one_port(std::uint16_t topology = 8) {
  using namespace zvsim::fixtures;
  Adapter a("SN-REMOTE", "ZV2562");
  a.device(0x2532).pci("0000:41:00").add(Function::fc("p0", "20:00:02:5a:1e:00:00:00", "21:00:02:5a:1e:00:00:00")
                                              .port("topology", topology)
                                              .port("port_id", 0x0A0100)
                                              .port("fabric_name", "10:00:02:5a:1e:ff:00:01"));
  HostDescription d;
  d.add(a).fc_port("p0", 30);
  return d;
}

inline DESTINATIONADDRESS by_port_name(const Wwn& wwpn, std::uint16_t lun = 0) {
  DESTINATIONADDRESS d{};
  d.AddressType = SDMGT_ADDRESSTYPE_PORT;
  std::copy(wwpn.begin(), wwpn.end(), d.AddressUsing.PortWWN);
  d.LunNumber = lun;
  return d;
}

}  // namespace zvtest
