// The iSCSI command line's failure matrix on the demo host: every listed
// text row that reads or changes something, each run with every driver
// request it makes failing in turn, all from one started engine. A run ends
// with 0 only when it did all the run without a fault did; a failed one
// says why, with a code the command's row of the code list (-ei) names, and
// leaves no change behind that it reports failed.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "built.h"
#include "engine_run.h"
#include "failure_matrix.h"
#include "launcher_smoke.h"
#include "tempdir.h"
#include "zv/paths.h"
#include "zvsim/host.h"
#include "zvsim/memories.h"
#include "zvsim/state.h"

namespace {

namespace mx = zvtest::matrix;

// The engine as the outside program starts it, the runs forked once the
// ports are loaded.
int itcli_entry(const std::vector<std::string>&, const mx::Loaded& loaded) {
  static void* library = dlopen(std::string(ZVKAVICLI).c_str(), RTLD_NOW | RTLD_LOCAL);
  zvitcli::Engine e{};
  if (library == nullptr || !zvitcli::resolve_all(library, &e)) {
    std::fprintf(stderr, "the main library did not load: %s\n", dlerror());
    return 1;
  }
  return zvitcli::run(e, [&] {
    std::vector<std::string> words = loaded();
    words.insert(words.begin(), "zvitcli");
    return words;
  });
}

// The code list: each command's codes by name, and each code's name.
struct CodeList {
  std::map<std::string, std::set<std::string>> by_command;
  std::map<int, std::string> names;
};

CodeList read_code_list(const std::string& out) {
  CodeList list;
  static const std::regex kHeader("^    (-[A-Za-z0-9_]+):$");
  static const std::regex kName("^       ([A-Z_]+)$");
  static const std::regex kCode("^ *([0-9]+) +([A-Z][A-Z0-9_]+) ");
  std::istringstream in(out);
  std::string command;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, kHeader)) {
      command = m[1];
    } else if (!command.empty() && std::regex_match(line, m, kName)) {
      list.by_command[command].insert(m[1]);
    } else if (std::regex_search(line, m, kCode)) {
      command.clear();
      list.names[std::stoi(m[1])] = m[2];
    } else if (line.empty()) {
      command.clear();
    }
  }
  return list;
}

// The requests whose failure a row may survive with exit 0 and words of its
// own, and why.
const std::vector<mx::Tolerated> kTolerated = {
};

// Changes a failed run may leave partly done, with the words that say so.
const std::vector<mx::Partial> kPartial = {
};

// Rows that fail here and are mended on another branch; their runs are
// tried and printed.
const std::vector<mx::Known> kKnown = {
    {{"-BIDI", "-addchap", "0", "smokechap", "smokesecret0123"}, "0x00/1"},
    {{"-BIDI", "-addchap", "0", "smokechap", "smokesecret0123"}, "0x00/2"},
    {{"-BIDI", "-addchap", "0", "smokechap", "smokesecret0123"}, "0x03/7"},
    {{"-BIDI", "-addchap", "0", "smokechap", "smokesecret0123"}, "0x10/1"},
    {{"-BIDI", "-addchap", "0", "smokechap", "smokesecret0123"}, "0x11/1"},
    {{"-arp", "0"}, "0x10/1"},
    {{"-b", "0"}, "0x10/1"},
    {{"-b", "0"}, "0x11/1"},
    {{"-b", "0"}, "0x14/0"},
    {{"-bootcodemode", "0", "1"}, "0x00/1"},
    {{"-bootcodemode", "0", "1"}, "0x00/2"},
    {{"-bootcodemode", "0", "1"}, "0x03/7"},
    {{"-bootcodemode", "0", "1"}, "0x10/1"},
    {{"-bootcodemode", "0", "1"}, "0x11/1"},
    {{"-c", "0"}, "0x00/8"},
    {{"-c", "0"}, "0x10/1"},
    {{"-c", "0"}, "0x11/1"},
    {{"-cpbootcode", "0"}, "0x00/1"},
    {{"-cpbootcode", "0"}, "0x00/2"},
    {{"-cpbootcode", "0"}, "0x03/7"},
    {{"-cpbootcode", "0"}, "0x10/1"},
    {{"-cpbootcode", "0"}, "0x11/1"},
    {{"-csbootcode", "0"}, "0x00/1"},
    {{"-csbootcode", "0"}, "0x00/2"},
    {{"-csbootcode", "0"}, "0x03/7"},
    {{"-csbootcode", "0"}, "0x10/1"},
    {{"-csbootcode", "0"}, "0x11/1"},
    {{"-dc", "0"}, "0x03/11"},
    {{"-dce", "0"}, "0x10/1"},
    {{"-defbidi", "0", "smokesecret0123"}, "0x00/1"},
    {{"-defbidi", "0", "smokesecret0123"}, "0x00/2"},
    {{"-defbidi", "0", "smokesecret0123"}, "0x03/7"},
    {{"-defbidi", "0", "smokesecret0123"}, "0x10/1"},
    {{"-defbidi", "0", "smokesecret0123"}, "0x11/1"},
    {{"-dr", "0"}, "0x03/12"},
    {{"-i"}, "0x00/8"},
    {{"-i"}, "0x10/1"},
    {{"-i"}, "0x11/1"},
    {{"-i", "0"}, "0x00/8"},
    {{"-i", "0"}, "0x10/1"},
    {{"-i", "0"}, "0x11/1"},
    {{"-ipdhcp", "0"}, "0x00/1"},
    {{"-ipdhcp", "0"}, "0x00/2"},
    {{"-ipdhcp", "0"}, "0x03/7"},
    {{"-ipdhcp", "0"}, "0x10/1"},
    {{"-ipdhcp", "0"}, "0x11/1"},
    {{"-ipdhcp", "0"}, "0x14/0"},
    {{"-isns", "0"}, "0x00/1"},
    {{"-isns", "0"}, "0x00/2"},
    {{"-isns", "0"}, "0x03/7"},
    {{"-isns", "0"}, "0x04/5"},
    {{"-isns", "0"}, "0x10/1"},
    {{"-isns", "0"}, "0x11/1"},
    {{"-isns", "0"}, "0x14/0"},
    {{"-lb", "0"}, "0x10/1"},
    {{"-lc", "0"}, "0x00/1"},
    {{"-lc", "0"}, "0x00/2"},
    {{"-lc", "0"}, "0x03/7"},
    {{"-lc", "0"}, "0x10/1"},
    {{"-lp", "0"}, "0x03/13"},
    {{"-n", "0", "IP_Address", "192.168.10.5"}, "0x00/1"},
    {{"-n", "0", "IP_Address", "192.168.10.5"}, "0x00/2"},
    {{"-n", "0", "IP_Address", "192.168.10.5"}, "0x03/7"},
    {{"-n", "0", "IP_Address", "192.168.10.5"}, "0x10/1"},
    {{"-n", "0", "IP_Address", "192.168.10.5"}, "0x11/1"},
    {{"-n", "0", "IP_Address", "192.168.10.5"}, "0x14/0"},
    {{"-nc", "0"}, "0x03/10"},
    {{"-netconf", "0"}, "0x00/1"},
    {{"-netconf", "0"}, "0x00/2"},
    {{"-netconf", "0"}, "0x03/7"},
    {{"-netconf", "0"}, "0x10/1"},
    {{"-netconf", "0"}, "0x11/1"},
    {{"-netconf", "0"}, "0x14/0"},
    {{"-pa", "0", "192.168.10.20"}, "0x00/2"},
    {{"-pa", "0", "192.168.10.20"}, "0x10/1"},
    {{"-pa", "0", "192.168.10.20"}, "0x11/1"},
    {{"-pa", "0", "192.168.10.20"}, "0x16/0"},
    {{"-pinfo", "0"}, "0x00/8"},
    {{"-pinfo", "0"}, "0x10/1"},
    {{"-pinfo", "0"}, "0x11/1"},
    {{"-ping", "0", "127.0.0.1", "1"}, "0x12/0"},
    {{"-sbootcodecid", "0", "1"}, "0x00/1"},
    {{"-sbootcodecid", "0", "1"}, "0x00/2"},
    {{"-sbootcodecid", "0", "1"}, "0x03/7"},
    {{"-sbootcodecid", "0", "1"}, "0x10/1"},
    {{"-sbootcodecid", "0", "1"}, "0x11/1"},
    {{"-sreset", "0"}, "0x03/14"},
    {{"-sreset", "2"}, "0x03/14"},
    {{"-sreset", "4"}, "0x03/14"},
    {{"-stadd", "0", "192.168.10.30"}, "0x10/1"},
    {{"-stadd", "0", "192.168.10.30"}, "0x11/1"},
    {{"-stadd", "0", "192.168.10.30"}, "0x16/0"},
    {{"-statport", "0"}, "0x03/14"},
    {{"-statport", "2"}, "0x03/14"},
    {{"-statport", "4"}, "0x03/14"},
    {{"-vpd", "0"}, "0x10/1"},
};

// The rows of the list that only print what the program knows itself.
const std::vector<std::vector<std::string>> kNoHostRows = {{"-h"}, {"-ei"}, {"-ver"}};

constexpr int kSlices = 12;

class IscsiFailureMatrix : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    zvtest::install_installation_files();
    host_ = zv::sys_path("/var/tmp/matrix-host");
    zvtest::make_dirs(host_ + "/files");
    setenv("ZV_SIM_STATE", host_.c_str(), 1);
    for (const zvsim::Adapter& a : zvsim::current_host()->adapters) zvsim::read_flash(a, 0, 1);
  }
  void TearDown() override { unsetenv("ZV_SIM_STATE"); }

  std::string host_;
};

TEST_P(IscsiFailureMatrix, EveryRunTellsTheTruth) {
  mx::Program p;
  p.name = "zvitcli";
  p.entry = itcli_entry;
  p.tolerated = kTolerated;
  p.partial = kPartial;
  p.known = kKnown;
  // A failure's code: one the command's row of the code list names.
  std::optional<CodeList> codes;
  p.failure_form = [&](const mx::Row& row, const mx::Outcome& text,
                       const std::function<mx::Outcome(const std::vector<std::string>&)>& rerun) -> std::string {
    if (!codes) codes = read_code_list(rerun({"-ei"}).out);
    std::string command;
    for (const std::string& w : row.words)
      if (codes->by_command.count(w) != 0) {
        command = w;
        break;
      }
    if (command.empty()) return "its command has no row in the code list (-ei)";
    const int code = text.result >= 0 ? text.result : text.code();
    auto name = codes->names.find(code);
    if (name == codes->names.end()) return "its code " + std::to_string(code) + " is not in the code list (-ei)";
    if (codes->by_command[command].count(name->second) == 0)
      return "its code " + std::to_string(code) + " (" + name->second + ") is not in the code list's row of " + command;
    return "";
  };
  const std::vector<mx::Row> rows = mx::slice(mx::listed_rows("zvitcli", mx::run_files(host_), kNoHostRows),
                                              GetParam(), kSlices);
  mx::run_matrix(p, rows, host_);
}

INSTANTIATE_TEST_SUITE_P(Slices, IscsiFailureMatrix, ::testing::Range(0, kSlices));

}  // namespace
