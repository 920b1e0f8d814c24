#pragma once
// The target link speed tests' simulated host: a 16 Gb port (family 24) and
// an 8 Gb port (family 12), each with the same two targets, the preference
// files of both kinds in the test's folders.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "../fcmodel/engine_hosts.h"
#include "cli/request.h"
#include "core/prefs.h"
#include "core/print.h"
#include "settings/iidma.h"
#include "targets/beacon.h"
#include "zv/paths.h"

namespace iidmatest {

using namespace enginetest;

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline std::string read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline const char* const kPort16 = "21:00:02:5a:1e:81:00:00";
inline const char* const kPort8 = "21:00:02:5a:1e:82:00:00";
inline const char* const kTargetA = "50:00:02:5a:1e:90:00:01";
inline const char* const kTargetB = "50:00:02:5a:1e:90:00:02";

// A 16 Gb port (family 24) and an 8 Gb port (family 12), each with the same
// two targets, whose speeds start at the port's own.
class Iidma : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    const char* const node16 = "20:00:02:5a:1e:81:00:00";
    const char* const node8 = "20:00:02:5a:1e:82:00:00";
    Adapter a("SN-IDMA-A", "ZV2662");
    a.device(0x2532).subsystem(0x0151).pci("0000:51:00").add(Function::fc("a0", node16, kPort16).set(
        "nvram_image", nvram_file("a.bin", wwn(kPort16), wwn(node16), 0x0151)));
    Adapter b("SN-IDMA-B", "ZV2562");
    b.device(0x2532).subsystem(0x0152).pci("0000:52:00").add(Function::fc("b0", node8, kPort8).set(
        "nvram_image", nvram_file("b.bin", wwn(kPort8), wwn(node8), 0x0152)));
    HostDescription host;
    host.add(a).add(b).fc_port("a0", 20).fc_port("b0", 21);
    for (int p = 0; p < 2; ++p) {
      host.remote_port(p, RemotePort("20:00:02:5a:1e:90:00:01", kTargetA).port_id(0x010900).add(Lun(0)));
      host.remote_port(p, RemotePort("20:00:02:5a:1e:90:00:02", kTargetB).port_id(0x010a00).add(Lun(0)));
    }
    use(host);
    std::string rows;
    for (std::uint16_t sub : {0x0151, 0x0152}) {
      rows += board_row(sub, kMaker);
    }
    properties(rows);
    rebuild();
    p16_ = listed(kPort16);
    p8_ = listed(kPort8);
    ASSERT_NE(p16_, nullptr);
    ASSERT_NE(p8_, nullptr);
    // The simulated library opens 8 Gb chips; the record makes the first a
    // 16 Gb one for the family rules, which read the chip from it.
    p16_->DeviceChipProperty.DeviceID = 0x2031;
    zvtest::make_dirs(zv_sysroot_etc());
    SetAppPath(dir_.file("install").c_str());  // names both preference files
  }
  void TearDown() override {
    FreeBeaconTargetList();
    bXmlOutPut = 0;
    bAllHBA = 0;
    EngineHosts::TearDown();
  }
  static std::string zv_sysroot_etc() { return zv::sys_path("/etc"); }
  SDMTarget* target(SDMDevice* d, const char* wwpn) {
    for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr; t = t->next)
      if (text(t->DiscTargetProperty.PortWWN) == wwpn) return t;
    ADD_FAILURE() << wwpn;
    return nullptr;
  }
  static void ask(const char* wwpn, const char* speed) {
    const Wwn w = wwn(wwpn);
    ASSERT_EQ(AddTargetToBeaconTargetList(nullptr, w.data(), speed, 0, 0), 0);
  }
  std::uint32_t speed_of(SDMDevice* d, const char* wwpn) {
    std::uint32_t code = 0xEE;
    EXPECT_EQ(GetFCTargetLinkSpeed(d, target(d, wwpn), &code), 0);
    return code;
  }
  SDMDevice* p16_ = nullptr;
  SDMDevice* p8_ = nullptr;
};

}  // namespace iidmatest
