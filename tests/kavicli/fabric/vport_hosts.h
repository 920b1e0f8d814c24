#pragma once
// The simulated hosts of the virtual port tests: physical ports that carry
// virtual ports (IDs 14 and 15 on a 25xx port, one on a converged 0x8001
// port, one on a port of chip type 8, which takes none), under a driver of
// either kind. The engine runs with its own virtual port services, not the
// device list tests' stand-ins, on a virtual clock.
#include <string>

#include "engine_hosts.h"
#include "fcmodel/engine/enginecalls.h"
#include "zv/clock.h"

namespace vporthost {

using namespace enginetest;
namespace fx = zvsim::fixtures;

inline constexpr const char* k25 = "21:00:02:5a:1e:90:00:00";
inline constexpr const char* k25v14 = "21:0e:02:5a:1e:90:00:00";
inline constexpr const char* k25v15 = "21:0f:02:5a:1e:90:00:00";
inline constexpr const char* k80 = "21:00:02:5a:1e:91:00:00";
inline constexpr const char* k80v1 = "21:05:02:5a:1e:91:00:00";
inline constexpr const char* k54 = "21:00:02:5a:1e:92:00:00";
inline constexpr const char* k54v1 = "21:05:02:5a:1e:92:00:00";

inline std::string node_of(const char* wwpn) { return "20" + std::string(wwpn).substr(2); }

class VPortHost : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    zv::set_clock(&clock_);
  }
  void TearDown() override {
    zv::set_clock(nullptr);
    EngineHosts::TearDown();
  }
  // driver: the driver version text of every port ("...vmw" or "8.07.00.48-k").
  void build(const std::string& driver) {
    using fx::Adapter;
    using fx::Function;
    auto fc = [&](const char* id, const char* wwpn, std::uint32_t portId) {
      return Function::fc(id, node_of(wwpn), wwpn)
          .node("driver_version", driver)
          .node("firmware_version", "8.07.00")
          .port("port_id", portId)
          // The driver numbers an adapter's ports from 1; its virtual ports
          // carry their physical port's number.
          .chip("port_num", 1);
    };
    Adapter a25("ZVV90A0001", "ZV2562");
    a25.device(0x2532).subsystem(0x0100).pci("0000:90:00").set("profile", "25xx").add(fc("p25", k25, 0x0A0100));
    Adapter a80("ZVV91A0001", "ZV8001");
    a80.device(0x8001).subsystem(0x0100).pci("0000:91:00").set("profile", "converged").add(fc("p80", k80, 0x0B0100));
    Adapter a54("ZVV92A0001", "ZV5402");
    a54.device(0x5422).subsystem(0x0100).pci("0000:92:00").add(fc("p54", k54, 0x0C0100));
    fx::HostDescription d;
    d.add(a25).add(a80).add(a54);
    d.fc_port("p25", 61).fc_port("p80", 62).fc_port("p54", 63);
    auto v = [&](const char* physical, const char* wwpn, unsigned id, std::uint32_t portId) {
      return fx::VirtualPort(physical, node_of(wwpn), wwpn)
          .node("port_count", id)
          .node("driver_version", driver)
          .port("port_id", portId);
    };
    d.virtual_port(v("p25", k25v14, 14, 0x0A0102).host_no(71));
    d.virtual_port(v("p25", k25v15, 15, 0x0A0103).host_no(72));
    d.virtual_port(v("p80", k80v1, 1, 0x0B0102).host_no(73));
    d.virtual_port(v("p54", k54v1, 1, 0x0C0102).host_no(74));
    use(d);
    properties("0x0100,0x" + hex(kMaker) + ",KXC,Board,TRUE\n");
    // The engine's own virtual port services, in place of the list tests'.
    zvengine::set_engine_calls(nullptr);
    zvfcmodel::set_wwpn_check(nullptr);
    zvfcmodel::set_vport_lookup(nullptr);
    rebuild();
    OSSInitCriticalSection();
  }
  static std::string hex(std::uint16_t v) {
    char s[8];
    std::snprintf(s, sizeof s, "%04X", v);
    return s;
  }
  zv::VirtualClock clock_;
};

}  // namespace vporthost
