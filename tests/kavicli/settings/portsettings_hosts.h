#pragma once
// The host of the port-settings tests: two EDC boards on the 8 Gb chip (one
// whose global NVRAM region lacks the signature), a four-port 32 Gb adapter
// whose firmware serves D-Port, a 16 Gb mezzanine port with older firmware
// and a converged Birch FCoE port.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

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
inline constexpr std::uint16_t kMezzBoard = 0x0234;
inline constexpr std::uint16_t kBirchBoard = 0x0253;
inline constexpr const char* kGen7Wwpn[4] = {"21:00:02:5a:1e:90:02:00", "21:00:02:5a:1e:90:02:01",
                                             "21:00:02:5a:1e:90:02:02", "21:00:02:5a:1e:90:02:03"};
inline constexpr const char* kPairWwpn[2] = {"21:00:02:5a:1e:90:05:00", "21:00:02:5a:1e:90:05:01"};
inline constexpr const char* kMezzWwpn = "21:00:02:5a:1e:90:03:00";
inline constexpr const char* kBirchWwpn = "21:00:02:5a:1e:90:04:00";

class PortSettingsHost : public EngineHosts {
 protected:
  void TearDown() override {
    bXmlOutPut = 0;
    EngineHosts::TearDown();
    // The semaphores went with the test: the next flash access makes them anew.
    for (int* id : {&api_flash_sem_id, &api_dbupdate_sem_id, &api_dbg_sem_id}) *id = -1;
  }
  Function port(const std::string& id, const std::string& wwpn, std::uint16_t subsystem, const char* fw) {
    std::string wwnn = wwpn;
    wwnn[1] = '0';
    Function f = Function::fc(id, wwnn, wwpn);
    f.set("nvram_image", nvram_file(id + ".bin", wwn(wwpn), wwn(wwnn), subsystem));
    f.node("firmware_version", fw);
    return f;
  }
  void build(std::uint8_t edcStatus = 0x10) {
    Adapter edc("SN-EDC-1", "ZV2562E");
    edc.device(0x2532).subsystem(kEdcBoard).pci("0000:61:00").set("profile", "25xx").set("edc_status", edcStatus);
    edc.add(port("e0", kEdcWwpn, kEdcBoard, "8.5.0"));
    Adapter bad("SN-EDC-2", "ZV2562E");
    bad.device(0x2532).subsystem(kEdcBoard).pci("0000:62:00").set("profile", "25xx");
    bad.set("global_nvram_signature", "kxc ");
    bad.add(port("s0", kBadSigWwpn, kEdcBoard, "8.5.0"));
    Adapter g7("SN-G7-1", "ZV2774");
    g7.device(0x2261).subsystem(kGen7Board).pci("0000:63:00").set("profile", "27xx");
    // Board settings per port: host FEC, BB-credit recovery, BB_SC_N; the
    // live state of the first port: online.
    const nlohmann::json boards[4] = {{{"fec", true}, {"bbcr_enable", true}, {"bb_scn", 3}},
                                      {{"bbcr_enable", true}, {"bb_scn", 1}},
                                      {{"fec", true}},
                                      {{"bb_scn", 9}}};
    const nlohmann::json live[2] = {
        {{"status", 1}, {"state", 1}, {"configured_bbscn", 2}, {"negotiated_bbscn", 2}, {"offline_reason_code", 0}},
        {{"status", 1}, {"state", 0}, {"configured_bbscn", 2}, {"negotiated_bbscn", 0}, {"offline_reason_code", 4}}};
    for (int i = 0; i < 4; ++i) {
      Function f = port("g" + std::to_string(i), kGen7Wwpn[i], kGen7Board, "8.5.0").function(static_cast<unsigned>(i));
      f.set("board", boards[i]);
      if (i == 0) f.set("stats", {{"bbcr", live[0]}});
      if (i == 1 && !second_port_private_.empty()) f.set("stats", {{"private", second_port_private_}});
      g7.add(f);
    }
    // A two-port adapter, its ports online and offline.
    Adapter pair("SN-G2-1", "ZV2772");
    pair.device(0x2261).subsystem(kGen7Board).pci("0000:66:00").set("profile", "27xx");
    for (int i = 0; i < 2; ++i)
      pair.add(port("p" + std::to_string(i), kPairWwpn[i], kGen7Board, "8.5.0")
                   .function(static_cast<unsigned>(i))
                   .set("board", {{"bbcr_enable", true}, {"bb_scn", 2}})
                   .set("stats", {{"bbcr", live[i]}}));
    Adapter mz("SN-MZ-1", "ZV2692M");
    mz.device(0x2031).subsystem(kMezzBoard).pci("0000:64:00").set("profile", "27xx");
    mz.add(port("m0", kMezzWwpn, kMezzBoard, "8.2.0"));
    Adapter birch("SN-BI-1", "ZV8362");
    birch.device(0x8031).subsystem(kBirchBoard).pci("0000:65:00").set("profile", "birch");
    birch.add(port("c0", kBirchWwpn, kBirchBoard, "5.4.51"));
    HostDescription d;
    d.add(edc).add(bad).add(g7).add(mz).add(birch).add(pair).fc_port("e0", 40).fc_port("s0", 41);
    for (int i = 0; i < 4; ++i) d.fc_port("g" + std::to_string(i), static_cast<std::uint64_t>(42 + i));
    d.fc_port("m0", 46).fc_port("c0", 47).fc_port("p0", 48).fc_port("p1", 49);
    // Two virtual ports on the two-port adapter's first port.
    for (const char* name : {"21:00:02:5a:1e:90:05:10", "21:00:02:5a:1e:90:05:11"}) {
      std::string node = name;
      node[1] = '0';
      d.virtual_port(VirtualPort("p0", node, name));
    }
    use(d);
    std::string rows;
    for (std::uint16_t board : {kEdcBoard, kGen7Board, kMezzBoard, kBirchBoard}) {
      rows += board_row(board, kMaker);
    }
    properties(rows);
    g_birch = 1;
    rebuild();
  }
  // The firmware's private statistics words of the four-port adapter's
  // second port, set before build(); none leaves them all zero.
  std::vector<std::uint32_t> second_port_private_;

  SDMDevice* edc() { return listed(kEdcWwpn); }
  SDMDevice* bad_signature() { return listed(kBadSigWwpn); }
  SDMDevice* gen7(int n) { return listed(kGen7Wwpn[n]); }
  SDMDevice* mezz() { return listed(kMezzWwpn); }
  SDMDevice* birch() { return listed(kBirchWwpn); }
  SDMDevice* pair(int n) { return listed(kPairWwpn[n]); }
};

}  // namespace portsettingstest
