#pragma once
// The diagnostics and monitor menus' test hosts: simulated ports built
// into the engine's device list (the list the menus offer), and a scripted
// console run of one menu with its result and screen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "diag_hosts.h"
#include "fcmodel/engine/devicelist.h"
#include "scripted_console.h"
#include "text_words.h"

namespace diagtest {

class MenuHost : public DiagHost {
 protected:
  void TearDown() override {
    FreeMyDeviceList(0);
    DiagHost::TearDown();
  }
  // One simulated port, listed; the engine list's record of it.
  // One host a test: the core keeps the ports of the first.
  SDMDevice* listed(const PortSpec& spec) {
    if (build(spec) == nullptr) return nullptr;
    list();
    return GetMyDeviceList()->firstDevice;
  }
  // One adapter of n loop ports of chip 0x2532, listed in order.
  std::vector<SDMDevice*> listed_ports(int n) {
    using zvsim::fixtures::Adapter;
    using zvsim::fixtures::Function;
    HostDescription host;
    Adapter a("SN-MENU", "ZV2562");
    a.device(0x2532).subsystem(0x0141).pci("0000:61:00");
    for (int i = 0; i < n; ++i) {
      char wwpn[32], wwnn[32];
      std::snprintf(wwpn, sizeof wwpn, "21:00:02:5a:1e:72:00:%02x", i);
      std::snprintf(wwnn, sizeof wwnn, "20:00:02:5a:1e:72:00:%02x", i);
      const std::string id = "m" + std::to_string(i);
      Function f = Function::fc(id, wwnn, wwpn);
      f.set("nvram_image",
            nvram_file("mn" + std::to_string(i) + ".bin", fcmodeltest::wwn(wwpn), fcmodeltest::wwn(wwnn), 0x0141));
      f.port("topology", 1).set("board", {{"int_temp", 41 + i}});
      a.add(f);
      host.fc_port(id, static_cast<std::uint64_t>(50 + i));
    }
    host.add(a);
    use(host);
    fcmodeltest::Capture quiet;
    CoreInitializeDevices();
    quiet.take();
    list();
    zvsim::Faults::reset();
    std::vector<SDMDevice*> out;
    for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next) out.push_back(d);
    return out;
  }

 public:
  // Runs menu on what is typed; its result, and the screen in shown.
  template <typename F>
  static int run(const std::string& typed, F&& menu, std::string* shown = nullptr) {
    zvtest::ScriptedConsole console(typed);
    const int rc = menu();
    if (shown != nullptr) *shown = console.output();
    return rc;
  }

 private:
  static void list() {
    fcmodeltest::Capture quiet;
    BuildTCLIDevices();
    quiet.take();
  }
};

}  // namespace diagtest
