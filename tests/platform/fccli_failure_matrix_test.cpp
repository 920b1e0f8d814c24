// The Fibre Channel command line's failure matrix on the demo host: every
// listed text row that reads or changes something, and one row per kind of
// change on one board of each family, each run with every driver request it
// makes failing in turn, at each of its calls. A run ends with 0 only when it
// did all the run without a fault did; a failed one says why, in its text
// and in its XML document's ErrorMsg, leaves no change behind that it
// reports failed, and changes no adapter but the one it names.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "cli/clparser.h"
#include "failure_matrix.h"
#include "launcher_smoke.h"
#include "tempdir.h"
#include "xml_check.h"
#include "zv/paths.h"
#include "zvsim/host.h"
#include "zvsim/memories.h"
#include "zvsim/state.h"

namespace {

namespace mx = zvtest::matrix;

// The library's entry as the program runs it, the runs forked once the host
// is loaded.
int fccli_entry(const std::vector<std::string>& words, const mx::Loaded& loaded) {
  std::vector<std::string> copies{"zvfccli"};
  copies.insert(copies.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& w : copies) argv.push_back(w.data());
  argv.push_back(nullptr);
  return zvcli::run_command_line(
      static_cast<int>(copies.size()), argv.data(), [](void* c) { (*static_cast<const mx::Loaded*>(c))(); },
      const_cast<mx::Loaded*>(&loaded));
}

// The text of the last ErrorMsg of a document, "" when it has none.
std::string last_error_message(const std::string& xml) {
  std::string text;
  for (const zvtest::XmlElement& e : zvtest::xml_elements(xml))
    if (e.name == "ErrorMsg") text = e.text;
  return text;
}

// A failed run's XML form: the same exit code, one well-formed document
// whose last status says failure, with the reason in its ErrorMsg.
std::string xml_form_fault(const mx::Row& row, const mx::Outcome& text,
                           const std::function<mx::Outcome(const std::vector<std::string>&)>& rerun) {
  std::vector<std::string> words{"-x"};
  words.insert(words.end(), row.words.begin(), row.words.end());
  const mx::Outcome xml = rerun(words);
  if (xml.code() != text.code())
    return "its XML form ends with " + std::to_string(xml.code()) + ", the text with " + std::to_string(text.code()) +
           "\n--- XML\n" + xml.out.substr(0, 3000);
  if (const std::string e = zvtest::xml_error(xml.out); !e.empty())
    return "its XML form is no well-formed document: " + e + "\n--- XML\n" + xml.out.substr(0, 3000);
  if (const std::string f = zvtest::xml_document_fault(xml.out, xml.code()); !f.empty())
    return "its XML document: " + f + "\n--- XML\n" + xml.out.substr(0, 3000);
  if (last_error_message(xml.out).empty())
    return "its XML document gives no ErrorMsg\n--- XML\n" + xml.out.substr(0, 3000);
  return "";
}

// The requests whose failure a row may survive with exit 0 and words of its
// own, and why.
const std::vector<mx::Tolerated> kTolerated = {
    {{}, "fc:19",
     "a port's link state in a heading or a list: shown as Unknown when the driver will not give it, and no command's "
     "own work rests on it"},
    {{}, "fc:55", "the same link state, read with the port's extended properties"},
    {{"-i"}, "fc:39", "the board temperature in a port's report: shown as Unknown when the driver will not give it"},
    {{"-bbcr", "3", "--stats"}, "fc:60",
     "a monitor's sample the driver refused is shown as such in its row and the run goes on; a run that read no "
     "sample fails"},
};

// Changes a failed run may leave partly done, with the words that say so.
const char* const kSaved = "Changes have been saved to HBA instance ";
const char* const kPartImage = "The flash of this HBA may hold part of the new image.";
const std::vector<mx::Partial> kPartial = {
    // A settings write that went through, then its read-back (or the reset
    // that applies it) failed; where the NVRAM is in flash (27xx, 2742,
    // Birch), the read-back is a flash read.
    {{"-e"}, "fc:23", kSaved},
    {{"-e"}, "fc:21", kSaved},
    {{"-e"}, "fc:27", kSaved},
    {{"-n", "0"}, "fc:23", kSaved},
    {{"-n"}, "fc:21", kSaved},
    {{"-n"}, "fc:27", kSaved},
    {{"-cna", "5", "--fcf"}, "fc:21", kSaved},
    {{"-dport", "3", "--enable"}, "fc:21", kSaved},
    {{"-dport", "3", "--enable"}, "fc:27", kSaved},
    // A walk over ports says of each port whether its change was saved.
    {{"-n", "all", "default"}, "fc:21", kSaved},
    {{"-n", "all", "default"}, "fc:22", kSaved},
    {{"-n", "all", "default"}, "fc:23", kSaved},
    {{"-n", "all", "default"}, "fc:24", kSaved},
    {{"-n", "all", "default"}, "fc:27", kSaved},
    {{"-n", "all", "default"}, "fc-flash:write/0x17", kSaved},
    // A flash write the driver failed after writing part of it.
    {{"-b", "0"}, "fc:21", kPartImage},
    {{"-b", "0"}, "fc:22", kPartImage},
    {{"-b", "0"}, "fc:25", kPartImage},
    {{"-b", "0"}, "fc:26", kPartImage},
};


// The rows of the list that only print what the program knows itself.
const std::vector<std::vector<std::string>> kNoHostRows = {{"-h"}, {"-h", "-dm"}, {"-v"}, {"-ei"}};

// One row per kind of change the demo host takes ("@ROOT@" is the folder
// of the run's files), with the command that lays the file it reads, if
// any, run once on the composed host. A row with "@I@" runs on one board of
// each family in turn; one row of each kind fails the loading's requests too.
struct Change {
  std::vector<std::string> words;
  std::vector<std::string> lays;
  bool load = false;
};

// One instance of each board family of the demo host: 25xx, 27xx 32 Gb,
// 2742, K7X, Birch and the FCoE engine.
const std::vector<std::string> kBoards = {"0", "3", "8", "5", "10", "7"};

const char* const kTargetNode = "20-00-02-5A-1E-10-00-00";
const char* const kTargetPort = "21-00-02-5A-1E-10-00-00";

const std::vector<Change> kChanges = {
    // Settings in NVRAM, one and all, and the converged port's FCF setting.
    {{"-n", "@I@", "DR", "4"}, {}, true},
    {{"-n", "@I@", "default"}, {}},
    {{"-cna", "5", "--fcf", "--set", "SE", "1"}, {}, true},
    // Boot settings and boot devices.
    {{"-e", "@I@", "enable"}, {}, true},
    {{"-e", "@I@", "disable"}, {}},
    {{"-e", "0", kTargetNode, kTargetPort, "0", "prim"}, {}},
    {{"-e", "0", "0", "0", "0"}, {}},
    {{"-e", "0", "disable", "all"}, {}},
    // Aliases, beacons.
    {{"-ha", "@I@", "matrix-alias"}, {}, true},
    {{"-pa", "@I@", "matrix-port"}, {}, true},
    {{"-a", "@I@"}, {}},
    {{"-tb", "0", kTargetPort, "preset"}, {}, true},
    // Port features of the 32 Gb board.
    {{"-fec", "3", "--enable"}, {}, true},
    {{"-fec", "3", "--clear"}, {}},
    {{"-bbcr", "3", "--enable", "3"}, {}},
    {{"-dport", "3", "--enable"}, {}},
    // Counter resets.
    {{"-gs", "@I@", "--reset"}, {}, true},
    {{"-ls", "@I@", "--reset"}, {}},
    // Saves, and the updates that read what a save wrote.
    {{"-r", "@I@", "save", "@ROOT@/saved-nvram.dat"}, {}},
    {{"-r", "@I@", "@ROOT@/nvram-@I@.dat"}, {"-r", "@I@", "save", "@ROOT@/nvram-@I@.dat"}, true},
    {{"-b", "0", "save", "@ROOT@/saved-flash.bin"}, {}},
    {{"-b", "0", "@ROOT@/flash.bin"}, {"-b", "0", "save", "@ROOT@/flash.bin"}, true},
    {{"-fwdump", "3", "@ROOT@/dump.bin"}, {}},
    // Region writers of manufacturing.
    {{"-zmfgoem", "0", "--rfd", "0x17", "@ROOT@/saved-region.bin"}, {}},
    {{"-zmfgoem", "0", "--rfl", "0x17", "@ROOT@/region.bin"}, {"-zmfgoem", "0", "--rfd", "0x17", "@ROOT@/region.bin"},
     true},
    {{"-zmfgoem", "10", "--cfs", "@ROOT@/saved-board.bin", "-bch"}, {}},
    {{"-zmfgoem", "10", "--cfl", "@ROOT@/board.bin", "-bch"}, {"-zmfgoem", "10", "--cfs", "@ROOT@/board.bin", "-bch"}},
};

// A change row on each board it names ("@I@" each board's instance).
struct Expanded {
  std::vector<std::string> words, lays;
  bool load = false;
  bool first = true;  // on the first board: made every time; else in rotation
};
std::vector<std::string> on_board(std::vector<std::string> words, const std::string& board) {
  for (std::string& w : words)
    for (std::size_t at; (at = w.find("@I@")) != std::string::npos;) w.replace(at, 3, board);
  return words;
}
std::vector<Expanded> expanded_changes() {
  std::vector<Expanded> all;
  for (const Change& c : kChanges) {
    const bool each = std::any_of(c.words.begin(), c.words.end(),
                                  [](const std::string& w) { return w.find("@I@") != std::string::npos; });
    for (const std::string& board : each ? kBoards : std::vector<std::string>{"0"})
      // The loading's requests fail on the first board's row alone: they
      // are the same whichever board the row names.
      all.push_back({on_board(c.words, board), on_board(c.lays, board), c.load && board == kBoards.front(),
                     board == kBoards.front()});
  }
  return all;
}

std::vector<std::string> rooted(std::vector<std::string> words, const std::string& root) {
  for (std::string& w : words)
    for (std::size_t at; (at = w.find("@ROOT@")) != std::string::npos;) w.replace(at, 6, root);
  return words;
}

std::vector<mx::Row> all_rows(const std::string& root) {
  std::vector<mx::Row> rows = mx::listed_rows("zvfccli", root, kNoHostRows);
  for (const Expanded& c : expanded_changes())
    rows.push_back({"change table", rooted(c.words, root), true, c.load,
                    c.first ? mx::Row::Share::usual : mx::Row::Share::rotating});
  return rows;
}

// The driver requests that write: flash, NVRAM, VPD, the reset that applies
// them, the beacon, port parameters and counter resets.
bool fc_writes(const mx::Request& r) {
  static const std::set<std::string> kWrites = {"fc:22", "fc:24", "fc:26", "fc:27", "fc:42",
                                                "fc:49", "fc:51", "fc:61"};
  return kWrites.count(r.key) != 0 || r.key.rfind("fc-flash:", 0) == 0;
}

constexpr int kSlices = 12;
// The rest of the cross comes round once in this many commits: it is
// mostly the load runs, each from a host loaded anew.
constexpr int kRotation = 64;

class FcFailureMatrix : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    zvtest::install_installation_files();
    // The demo host composed once, with the files the rows read.
    host_ = zv::sys_path("/var/tmp/matrix-host");
    zvtest::make_dirs(host_ + "/files");
    zvtest::write_file(host_ + "/files/edc.hex", ":20400000" + std::string(64, '0') + "A0\n:00000001FF\n");
    setenv("ZV_SIM_STATE", host_.c_str(), 1);
    // The memories too, which the simulator makes on first use: a run that
    // reads one first would otherwise seem to change the host.
    const std::shared_ptr<const zvsim::Host> host = zvsim::current_host();
    for (const zvsim::Adapter& a : host->adapters) zvsim::read_flash(a, 0, 1);
    for (const zvsim::FcPort& p : host->fc_ports)
      for (zvsim::Memory m : {zvsim::Memory::nvram, zvsim::Memory::vpd, zvsim::Memory::sfp_a0, zvsim::Memory::sfp_a2,
                              zvsim::Memory::fru, zvsim::Memory::fru_status}) {
        try {
          zvsim::read_memory(p.host_no, m);
        } catch (const std::exception&) {
          // A port without that memory.
        }
      }
  }
  void TearDown() override { unsetenv("ZV_SIM_STATE"); }

  std::string host_;
};

TEST_P(FcFailureMatrix, EveryRunTellsTheTruth) {
  mx::Program p;
  p.name = "zvfccli";
  p.entry = fccli_entry;
  p.parses_first = true;
  p.failure_form = xml_form_fault;
  p.tolerated = kTolerated;
  p.partial = kPartial;
  p.writes = fc_writes;
  const std::string root = mx::run_files(host_);
  const std::vector<mx::Row> rows = mx::slice(all_rows(root), GetParam(), kSlices);
  // The files the update rows read, laid once on the composed host.
  for (const Expanded& c : expanded_changes())
    if (!c.lays.empty() && std::any_of(rows.begin(), rows.end(), [&](const mx::Row& r) {
          return r.words == rooted(c.words, root);
        }))
      mx::lay(p.entry, rooted(c.lays, host_ + "/files"), host_);
  mx::run_matrix(p, rows, host_, mx::rotation(kRotation));
}

INSTANTIATE_TEST_SUITE_P(Slices, FcFailureMatrix, ::testing::Range(0, kSlices));

}  // namespace
