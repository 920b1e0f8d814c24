#pragma once
// Every form of the two command lines that takes "all" or walks every port,
// as a user types it. The files a form names are placeholders the runner
// fills in: @IMAGE a file of a whole flash's size that no family takes,
// @DATA a manufacturing data file, @GLOBAL a global NVRAM file of its size,
// @VERSIONS a flash version file of the installation's kind,
// @SAVE a path no file stands at yet, @HOSTS a host file written by -save.
// The usage test holds the Fibre Channel list against the usage texts, the
// surface test holds the iSCSI list against the help.
#include <string>
#include <vector>

namespace allforms {

struct Form {
  std::vector<std::string> words;
  // The all-information report shows a port in each of its sections.
  bool sections = false;
};

inline std::vector<Form> fc_forms() {
  std::vector<Form> f;
  auto add = [&f](std::vector<std::string> words) { f.push_back({std::move(words), false}); };
  add({"-g"});
  for (const char* w : {"", "all"}) {
    std::vector<std::string> port = *w != '\0' ? std::vector<std::string>{w} : std::vector<std::string>{};
    for (const char* c : {"-i", "-c", "-t"}) {
      std::vector<std::string> words{c};
      words.insert(words.end(), port.begin(), port.end());
      add(words);
    }
    std::vector<std::string> report{"-z"};
    report.insert(report.end(), port.begin(), port.end());
    f.push_back({report, true});
  }
  for (const char* w : {"vpd", "--vpd", "--pci"}) add({"-i", "all", w});
  add({"-tp"});
  add({"-tm", "AP", "1"});
  add({"-q", "all"});
  add({"-q", "all", "-t"});
  add({"-q", "all", "-targets"});
  add({"-q", "all", "-t", "4"});
  for (const char* w : {"gen", "general", "det", "details"}) add({"-dm", "all", w});
  for (const char* w : {"default", "EMC", "HP", "IBM", "ZLVR", "SUN"}) add({"-n", "all", w});
  add({"-gnvl", "all", "@GLOBAL"});
  for (const char* w : {"view", "info"}) add({"-p", "all", w});
  add({"-p", "all", "bind", "all"});
  add({"-p", "all", "remove", "all"});
  add({"-p", "all", "unbind", "all"});
  for (const char* w : {"view", "info"}) add({"-e", "all", w});
  add({"-b", "all", "@IMAGE"});
  add({"-b", "all", "-rg", "all", "@IMAGE"});
  add({"-b", "all", "@IMAGE", "--25xx"});
  add({"-b", "all", "@IMAGE", "--ports"});
  for (const char* m : {"0", "1", "2"}) add({"-b", "all", "-op", m});
  add({"-b", "all", "-op", "0", "-src", "@VERSIONS", "--ports"});
  add({"-u", "all", "@IMAGE"});
  add({"-sp", "all", "@IMAGE"});
  add({"-pcl", "all", "@IMAGE"});
  add({"-sd", "all"});
  add({"-cna", "all", "--updatecfg", "@IMAGE"});
  add({"-pc", "all", "--info"});
  add({"-pc", "all", "--type", "fc"});
  add({"-pc", "all", "--type", "cna"});
  for (const char* w : {"--info", "--enable", "--disable", "--stats", "--clear"}) {
    add({"-fec", "all", w});
    add({"-fec", "all", w, "--ports"});
  }
  add({"-bbcr", "all", "--info"});
  add({"-bbcr", "all", "--info", "--ports"});
  for (const char* w : {"--enable", "--disable"}) {
    add({"-bbcr", "all", w, "5"});
    add({"-bbcr", "all", w, "5", "--ports"});
  }
  for (const char* w : {"--info", "--enable", "--disable"}) add({"-ss", "all", w});
  for (const char* w : {"version", "status", "config"}) add({"-sfp", "all", "--info", w});
  // Manufacturing, with the family of the Birch board.
  for (const char* w : {"--dre", "--ifc", "--brc"}) add({"-bch", "-zmfgoem", "all", w});
  for (const char* w : {"--nvl", "--fnl", "--cfl", "--fal", "--fjl", "--fcl", "--fbl", "--rsl", "--mtl",
                        "--sil", "--uil", "--ecl", "--ldc", "--lac", "--fll", "--idl", "--ipl", "--dxl",
                        "--lsa", "--fcfwl", "--fefwl", "--srl", "--pcl", "--pol", "--pcld"})
    add({"-bch", "-zmfgoem", "all", w, "@DATA"});
  for (const char* w : {"--nvs", "--fns", "--cfs", "--fbs", "--nvfs", "--fcs", "--efd"})
    add({"-bch", "-zmfgoem", "all", w, "@SAVE"});
  for (const char* w : {"--nvc", "--fnc", "--fcc", "--fbc", "--flc", "--ecc", "--cdc", "--cac", "--sic", "--rsc",
                        "--uic", "--mtc", "--fac"})
    add({"-bch", "-zmfgoem", "all", w, "@DATA"});
  add({"-bch", "-zmfgoem", "all", "--rfd", "0x13", "@SAVE"});
  add({"-bch", "-zmfgoem", "all", "--rfl", "0x13", "@IMAGE"});
  return f;
}

// The command word of a form, past the adapter family's switch.
inline const std::string& command_of(const Form& f) {
  return f.words[0][0] == '-' && f.words.size() > 1 && f.words[1] == "-zmfgoem" ? f.words[1] : f.words[0];
}

inline std::vector<Form> iscsi_forms() {
  return {
      {{"-i"}},
      {{"-g"}},
      {{"-fa", "@IMAGE"}},
      {{"-minidump_mask", "info"}},
      {{"-minidump_mask", "info", "all"}},
      {{"-minidump_mask", "set", "all", "on"}},
      {{"-minidump_mask", "set", "all", "off"}},
      {{"-minidump_mask", "set", "all", "on", "2"}},
      {{"-save", "@SAVE"}},
      {{"-import", "ALL", "0", "A", "@HOSTS"}},
  };
}

}  // namespace allforms
