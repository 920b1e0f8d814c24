/*
 * Builds the simulated host and finds its ports again for the tests. A test calls build() first,
 * because edc(), bad_signature() and gen7() look their port up by WWPN in the list that rebuild()
 * produces. port() makes each function with its own NVRAM image, and build() groups the functions
 * into adapters before handing the host over. TearDown() resets process-wide state that would
 * otherwise reach the next test.
 */
#pragma once
// The host of the port-settings tests: two EDC boards on the 8 Gb chip (one
// whose global NVRAM region lacks the signature), and a two-port 32 Gb
// adapter whose firmware serves D-Port.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../fcmodel/engine_hosts.h"
#include "core/print.h"
#include "fcdrv/load/zv_api.h"

namespace portsettingstest {

using namespace enginetest;
using namespace fcmodeltest;
using ::testing::HasSubstr;

inline constexpr std::uint16_t kEdcBoard = 0x0176;
inline constexpr std::uint16_t kGen7Board = 0x0201;
inline constexpr const char* kEdcWwpn = "21:00:02:5a:1e:90:00:00";
inline constexpr const char* kBadSigWwpn = "21:00:02:5a:1e:90:01:00";
inline constexpr const char* kGen7Wwpn[2] = {"21:00:02:5a:1e:90:02:00", "21:00:02:5a:1e:90:02:01"};

class PortSettingsHost : public EngineHosts {
 protected:
  void TearDown() override {
    bXmlOutPut = 0;
    EngineHosts::TearDown();
    // The semaphores went with the test: the next flash access makes them anew.
    for (int* id : {&api_flash_sem_id, &api_dbupdate_sem_id, &api_dbg_sem_id}) *id = -1;
  }
  // The node name is the port name with its second character set to '0', so "21:00:..." becomes
  // "20:00:...". The WWPN must therefore be in this text form.
  Function port(const std::string& id, const std::string& wwpn, std::uint16_t subsystem, const char* fw) {
    std::string wwnn = wwpn;
    wwnn[1] = '0';
    Function f = Function::fc(id, wwnn, wwpn);
    f.set("nvram_image", nvram_file(id + ".bin", wwn(wwpn), wwn(wwnn), subsystem));
    f.node("firmware_version", fw);
    return f;
  }
  // edcStatus reaches only the first board; the second differs by its overridden signature.
  void build(std::uint8_t edcStatus = 0x10) {
    Adapter edc("SN-EDC-1", "ZV2562E");
    edc.device(0x2532).subsystem(kEdcBoard).pci("0000:61:00").set("profile", "25xx").set("edc_status", edcStatus);
    edc.add(port("e0", kEdcWwpn, kEdcBoard, "8.5.0"));
    Adapter bad("SN-EDC-2", "ZV2562E");
    bad.device(0x2532).subsystem(kEdcBoard).pci("0000:62:00").set("profile", "25xx");
    bad.set("global_nvram_signature", "kxc ");
    bad.add(port("s0", kBadSigWwpn, kEdcBoard, "8.5.0"));
    Adapter g7("SN-G7-1", "ZV2772");
    g7.device(0x2261).subsystem(kGen7Board).pci("0000:63:00").set("profile", "27xx");
    g7.add(port("g0", kGen7Wwpn[0], kGen7Board, "8.5.0")).add(port("g1", kGen7Wwpn[1], kGen7Board, "8.5.0"));
    HostDescription d;
    // These ids must match the ones given to port() above.
    d.add(edc).add(bad).add(g7).fc_port("e0", 40).fc_port("s0", 41).fc_port("g0", 42).fc_port("g1", 43);
    use(d);
    char rows[256];
    // Two rows serve three adapters, since both EDC boards share one subsystem id.
    std::snprintf(rows, sizeof rows, "0x%04X,0x%04X,KXC,Board,TRUE\n0x%04X,0x%04X,KXC,Board,TRUE\n", kEdcBoard, kMaker,
                  kGen7Board, kMaker);
    properties(rows);
    rebuild();
  }
  SDMDevice* edc() { return listed(kEdcWwpn); }
  SDMDevice* bad_signature() { return listed(kBadSigWwpn); }
  SDMDevice* gen7(int n) { return listed(kGen7Wwpn[n]); }
};

}  // namespace portsettingstest
