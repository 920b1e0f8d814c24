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
  static const std::regex kName("^       ([A-Z0-9_]+)$");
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
// own, or with a host that differs only as the reason says, and why.
const char kBootHeaderUnread[] =
    "the boot-code header read only lets a boot record equal to the one asked for go unwritten: without it the "
    "same record is written again, so the settings are as asked and only the driver's write log differs";
const char kIsnsReadBack[] =
    "an iSNS write the driver answers with an unknown status is read back and counts as done when the adapter "
    "holds the settings asked for, as it does here: the settings are as asked, only the record of the write "
    "differs";
const char kSendTargetSlot[] =
    "the row fails without a fault too (no portal answers at the address) with the same words; a refused logout "
    "or mailbox read leaves the temporary discovery entry, held in the adapter's memory only, until the port's "
    "next reset";
const std::vector<mx::Tolerated> kTolerated = {
    {{"-bootcodemode"}, "iscsi:0x10/1@0x0d000000", kBootHeaderUnread, true},
    {{"-csbootcode"}, "iscsi:0x10/1@0x0d000000", kBootHeaderUnread, true},
    {{"-sbootcodecid"}, "iscsi:0x10/1@0x0d000000", kBootHeaderUnread, true},
    {{"-isns"}, "0x04/5", kIsnsReadBack, true},
    {{"-stadd"}, "0x16/0", kSendTargetSlot, true},
    {{"-stadd"}, "iscsi:0x10/1@0x83000000", kSendTargetSlot, true},
    {{"-stadd"}, "iscsi:0x11/1@0x83000000", kSendTargetSlot, true},
};

// Changes a failed run may leave partly done, with the words that say so:
// each (row prefix, words said) holds for every request listed with it.
struct SaidDone {
  std::vector<std::string> words;
  std::vector<std::string> requests;
  std::string said;
};
const SaidDone kSaidDone[] = {
    // A save the adapter took whose port could not be read again afterwards.
    {{}, {"0x00/1", "0x00/2", "0x03/7", "0x03/15", "0x04/5", "0x10/1", "0x11/1"},
     "The settings were saved to the adapter, but the port could not be read back."},
    // A save the adapter took whose reset failed or whose port never came back.
    {{}, {"0x14/0"}, "The settings were saved to the adapter, but the reset that puts them to work failed."},
    {{}, {"0x10/1", "0x11/1"}, "The port was reset, but was not seen ready again."},
    // The two writes of the boot settings: each says whether it was taken.
    {{}, {"0x10/1", "0x11/1"}, "Error: The BIOS/UEFI boot settings (boot targets and mode) were not saved."},
    {{}, {"0x10/1", "0x11/1"},
     "Error: The BIOS/UEFI boot settings (boot targets and mode) were saved; the DHCP boot settings were not."},
    // A target entry the flash refused is running until the next reset.
    {{}, {"0x10/1", "0x11/1"}, "The change is in effect on the port until its next reset."},
    // A target saved whose old session could not be logged out.
    {{"-pa"}, {"0x16/0"}, "Done with saving modified target entries."},
};

std::vector<mx::Partial> partial_table() {
  std::vector<mx::Partial> all;
  for (const SaidDone& d : kSaidDone)
    for (const std::string& r : d.requests) all.push_back({d.words, r, d.said});
  return all;
}
const std::vector<mx::Partial> kPartial = partial_table();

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
    // 99 is the code of a failure whose own words come before it: any
    // command may end with it.
    if (code == 99) return "";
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
