// The iSCSI command line's failure matrix on the demo host: every listed
// text row that reads or changes something, and a table of changes that
// reach their writes here on one port of each chip kind and both ports of a
// two-port adapter (and, on a host of its own with a first-chip adapter, the
// change only that chip takes), each run with every driver request it makes
// failing in turn, at each of its calls, all from one started engine. A run
// ends with 0 only when it did all the run without a fault did; a failed one
// says why, with a code the command's row of the code list (-ei) names,
// leaves no change behind that it reports failed, and changes no adapter but
// the one it names.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <algorithm>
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
#include "sim_hosts.h"
#include "tempdir.h"
#include "zv/paths.h"
#include "zvsim/fixtures.h"
#include "zvsim/host.h"
#include "zvsim/iscsi_blocks.h"
#include "zvsim/iscsi_sessions.h"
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
const char kIsnsSetReadBack[] =
    "an iSNS write that ends with an unknown status, its own or that of the reads of the running block its "
    "address check makes first, is read back and counts as done when the adapter holds the settings asked for, "
    "as it does here (the network settings imported are the port's own): the settings are as asked, only the "
    "record of the write differs";
const char kIsnsCheckReadBack[] =
    "the address check an iSNS write makes first reads the running block; when that read fails the write ends "
    "with an unknown status, is read back and counts as done when the adapter holds the settings asked for, as it "
    "does here (the row asks for no other settings than the port's): the settings are as asked, only the record of "
    "the write differs";
const char kIsnsPutBack[] =
    "after the firmware block is written the port's iSNS record read before it is put back when it cannot be "
    "read again to show it unchanged: the adapter holds the record it held, only the driver's write log differs";
const char kSendTargetSlot[] =
    "the row fails without a fault too (no portal answers at the address) with the same words; a refused logout "
    "or mailbox read leaves the temporary discovery entry, held in the adapter's memory only, until the port's "
    "next reset";
const char kBoardTypeUnread[] =
    "the board type a port's report reads from NVRAM: shown as N/A when the read fails, and nothing the command "
    "does rests on it";
const char kBootLunUnread[] =
    "the boot target's LUN list only tells whether the LUN asked for is one the target reported: when it cannot be "
    "read the LUN is taken as asked, as for a target without a session, and the run says so (\"Lun information is "
    "not available for selection, proceeding anyway.\"); the boot settings stored are the same";
const std::vector<mx::Tolerated> kTolerated = {
    {{"-pinfo"}, "iscsi:0x10/1@0x83000000#0x78", kBoardTypeUnread},
    {{"-pinfo"}, "iscsi:0x11/1@0x83000000#0x78", kBoardTypeUnread},
    {{"-bootcodemode"}, "iscsi:0x10/1@0x0d000000", kBootHeaderUnread, true},
    {{"-csbootcode"}, "iscsi:0x10/1@0x0d000000", kBootHeaderUnread, true},
    {{"-sbootcodecid"}, "iscsi:0x10/1@0x0d000000", kBootHeaderUnread, true},
    {{"-isns"}, "0x04/5", kIsnsReadBack, true},
    {{"-isns"}, "iscsi:0x10/1@0x14000000", kIsnsCheckReadBack, true},
    {{"-isns"}, "iscsi:0x10/1@0x04000000", kIsnsCheckReadBack, true},
    {{"-import", "0", "0", "N"}, "0x04/5", kIsnsSetReadBack, true},
    {{"-import", "0", "0", "N"}, "iscsi:0x10/1@0x14000000", kIsnsSetReadBack, true},
    {{"-import", "0", "0", "N"}, "iscsi:0x10/1@0x04000000", kIsnsSetReadBack, true},
    {{"-import"}, "0x03/7", kIsnsPutBack, true},
    {{"-ipdhcp"}, "0x03/7", kIsnsPutBack, true},
    {{"-n"}, "0x03/7", kIsnsPutBack, true},
    {{"-netconf"}, "0x03/7", kIsnsPutBack, true},
    {{"-rdf"}, "0x03/7", kIsnsPutBack, true},
    {{"-sbootcode"}, "0x00/3", kBootLunUnread},
    {{"-sbootcode"}, "0x05/0", kBootLunUnread},
    {{"-sbootcode"}, "iscsi:0x10/1@0x83000000#0x64", kBootLunUnread},
    {{"-sbootcode"}, "iscsi:0x11/1@0x83000000#0x64", kBootLunUnread},
    {{"-pbootcode"}, "0x00/3", kBootLunUnread},
    {{"-pbootcode"}, "0x05/0", kBootLunUnread},
    {{"-pbootcode"}, "iscsi:0x10/1@0x83000000#0x64", kBootLunUnread},
    {{"-pbootcode"}, "iscsi:0x11/1@0x83000000#0x64", kBootLunUnread},
    {{"-stadd"}, "0x16/0", kSendTargetSlot, true},
    {{"-stadd"}, "iscsi:0x10/1@0x83000000", kSendTargetSlot, true},
    {{"-stadd"}, "iscsi:0x11/1@0x83000000", kSendTargetSlot, true},
};

// Changes a failed run may leave partly done, with the words that say so:
// each entry holds for the rows that begin with one of its commands (none
// listed: every row, for the port's save that every change ends with) and
// for every request listed with it.
using Commands = std::vector<std::vector<std::string>>;
struct SaidDone {
  Commands rows;
  std::vector<std::string> requests;
  std::string said;
};
// The rows that save boot settings: the boot commands, and those that save
// the DHCP boot settings with the port's network settings or restore them.
const Commands kBootRows = {{"-bootcode"},     {"-bootcodemode"}, {"-cpbootcode"},   {"-csbootcode"}, {"-pbootcode"},
                            {"-sbootcode"},    {"-sbootcodecid"}, {"-sbootcodevid"}, {"-ipdhcp"},     {"-n"},
                            {"-netconf"},      {"-import"},       {"-rdh"},          {"-rdf"}};
// The rows that write target entries, persistent or discovered, or the
// boot targets and CHAP links kept in them.
const Commands kTargetRows = {{"-pa"},     {"-tc"},     {"-pb"},         {"-pdt"},        {"-pet"},       {"-pu"},
                              {"-dtli"},   {"-dtlia"},  {"-dtrem"},      {"-dtrema"},     {"-dtdupd"},    {"-dtdupp"},
                              {"-stadd"},  {"-strem"},  {"-strema"},     {"-linkchap"},   {"-delchap"},   {"-edchap"},
                              {"-import"}, {"-rdh"},    {"-pbootcode"},  {"-sbootcode"},  {"-cpbootcode"}, {"-csbootcode"}};
const SaidDone kSaidDone[] = {
    // A save the adapter took whose port could not be read again afterwards.
    {{}, {"0x00/1", "0x00/2", "0x00/10", "0x03/7", "0x03/15", "0x04/5", "0x10/1", "0x11/1"},
     "The settings were saved to the adapter, but the port could not be read back."},
    // A save whose later step failed after earlier ones reached the adapter.
    {{}, {"0x10/1", "0x11/1"}, "Saved to the adapter before the failure: "},
    // A save the adapter took whose reset failed or whose port never came back.
    {{}, {"0x14/0"}, "The settings were saved to the adapter, but the reset that puts them to work failed."},
    {{}, {"0x10/1", "0x11/1"}, "The port was reset, but was not seen ready again."},
    // The two writes of the boot settings: each says whether it was taken.
    {kBootRows, {"0x10/1", "0x11/1"}, "Error: The BIOS/UEFI boot settings (boot targets and mode) were not saved."},
    {kBootRows, {"0x10/1", "0x11/1"},
     "Error: The BIOS/UEFI boot settings (boot targets and mode) were saved; the DHCP boot settings were not."},
    // A target entry the flash refused is running until the next reset; one
    // the port's memory refused is stored in flash for the next reset.
    {kTargetRows, {"0x10/1", "0x11/1"}, "The change is in effect on the port until its next reset."},
    {kTargetRows, {"0x10/1", "0x11/1"},
     "The change is stored in the adapter's flash and takes effect at the port's next reset."},
    // Defaults written whose reset failed.
    {{{"-rdh"}}, {"0x14/0"}, "The defaults are written, but the port could not be reset"},
    // The boot settings' defaults, which the engine writes before it asks
    // the driver for the rest, stay when the driver's restore is refused.
    {{{"-rdh"}}, {"0x19/0"},
     "The BIOS/UEFI boot settings were restored to their defaults; the port's other defaults were not"},
    // A target saved whose old session could not be logged out, and the
    // old targets an import takes away.
    {kTargetRows, {"0x16/0"}, "Done with saving modified target entries."},
    {kTargetRows, {"0x16/0"}, "The entry is stored; only its old session could not be logged out."},
    // A target disabled whose session could not be logged out.
    {{{"-pdt"}}, {"0x16/0"}, "The target entry is stored disabled, but its session could not be logged out"},
    // A target entry saved before the CHAP entry it links to could not be
    // written again, or before the boot settings (which name it) could not
    // be read or written: the boot code's chain header among them, without
    // which the boot settings are not read again.
    {{{"-linkchap"}}, {"0x11/1"}, "Done with saving modified target entries."},
    {{{"-pu"}},
     {"iscsi:0x10/1@0x04000000", "iscsi:0x11/1@0x04000000", "iscsi:0x10/1@0x83000000#0x78",
      "iscsi:0x11/1@0x83000000#0x78", "iscsi:0x10/1@0x83000000#0x79", "iscsi:0x11/1@0x83000000#0x79",
      "iscsi:0x10/1@0x0d000000"},
     "Done with saving modified target entries."},
    // Mini dump settings saved whose read back failed.
    {{{"-minidump_mask"}}, {"0x10/3"}, "The Mini Dump Capture Mask values were saved, but could not be read back."},
    // An import of targets that failed once it had taken the old ones away.
    {{{"-import"}},
     {"iscsi:0x10/1@0x83000000#0x63", "iscsi:0x11/1@0x83000000#0x63", "iscsi:0x11/1@0x8a000400",
      "iscsi:0x10/1@0x04000000", "iscsi:0x11/1@0x04000000", "iscsi:0x10/1@0x83000000#0x78",
      "iscsi:0x11/1@0x83000000#0x78", "iscsi:0x10/1@0x0d000000"},
     "The import removed the old targets of hba inst "},
};

std::vector<mx::Partial> partial_table() {
  std::vector<mx::Partial> all;
  for (const SaidDone& d : kSaidDone)
    for (const std::string& r : d.requests) {
      if (d.rows.empty()) all.push_back({{}, r, d.said});
      for (const std::vector<std::string>& row : d.rows) all.push_back({row, r, d.said});
    }
  return all;
}
const std::vector<mx::Partial> kPartial = partial_table();


// The rows of the list that only print what the program knows itself.
const std::vector<std::vector<std::string>> kNoHostRows = {{"-h"}, {"-ei"}, {"-ver"}};

// One port of each chip kind of the demo host, and the second port of the
// two-port 40xx adapter: 4062 ports 0 and 1, 8242 and 8342.
const std::vector<std::string> kBoards = {"0", "1", "2", "4"};

// What the change rows rest on, made once on the composed host of every
// port of kBoards: a send target at the demo portal, whose second target
// stays discovered (number 1); its first target persistent with a session
// (ID 2); a target at an address no portal answers, so with no connection
// (ID 3); a CHAP entry (1); and the saved configuration the imports read
// ("@ROOT@" the run's files).
const std::vector<std::vector<std::string>> kLaid = {
    {"-stadd", "@I@", "192.168.40.20"},
    {"-INAME", "iqn.2024-01.com.orvex:vault4000.tgt0", "-pa", "@I@", "192.168.40.20"},
    {"-INAME", "iqn.2024-01.com.orvex:vault4000.idle", "-pa", "@I@", "192.168.40.21"},
    {"-addchap", "@I@", "matrixchap", "matrixsecret0123"},
};
const std::vector<std::string> kSaved = {"-save", "@ROOT@/matrix-saved.cfg"};

// The hosts the change rows run on: the demo host with what kLaid lays, or
// one whose first port is a first-chip (4010) adapter's, for the changes
// only that chip takes.
enum class On { laid, first_chip };

// One row per kind of change that reaches its writes here; "@I@" runs on
// each port of its host's boards in turn; one row of each kind fails the
// loading's requests too.
struct Change {
  std::vector<std::string> words;
  bool load = false;
  On on = On::laid;
};
const std::vector<Change> kChanges = {
    // Port settings.
    {{"-nh", "@I@", "HBA_TCP_Max_Window_Size", "25000"}, true},
    {{"-nh", "@I@", "HBA_Alias", "matrix"}},
    // The persistent target, and the discovered ones.
    {{"-tc", "@I@", "2", "TGT_Port", "3261"}, true},
    // Binding takes a target the port's own discovery made, which only a
    // second-generation port lets any ID stand for: the first-generation
    // ports here hold none (their firmware makes no dynamic entries).
    {{"-pb", "2", "3"}},
    {{"-pb", "4", "3"}},
    {{"-pdt", "@I@", "2"}},
    {{"-pet", "@I@", "3"}},
    {{"-pu", "@I@", "2"}},
    {{"-dtli", "@I@", "1"}},
    {{"-dtrem", "@I@", "1"}},
    // The CHAP entry.
    {{"-edchap", "@I@", "1", "CNAME", "matrixchap2"}, true},
    {{"-delchap", "@I@", "1"}},
    {{"-linkchap", "@I@", "1", "2"}},
    // Imports of the saved configuration, a set at a time.
    {{"-import", "0", "0", "H", "@ROOT@/matrix-saved.cfg"}, true},
    {{"-import", "0", "0", "N", "@ROOT@/matrix-saved.cfg"}},
    {{"-import", "0", "0", "I", "@ROOT@/matrix-saved.cfg"}},
    {{"-import", "0", "0", "F", "@ROOT@/matrix-saved.cfg"}},
    {{"-import", "0", "0", "C", "@ROOT@/matrix-saved.cfg"}},
    {{"-import", "0", "0", "T", "@ROOT@/matrix-saved.cfg"}},
    // The boot settings come only with the targets they name.
    {{"-import", "0", "0", "TB", "@ROOT@/matrix-saved.cfg"}},
    // Defaults restored.
    {{"-rdh", "@I@", "A"}, true},
    // The firmware defaults, which only a 4010 restores.
    {{"-rdf", "@I@"}, true, On::first_chip},
    // Boot targets.
    {{"-sbootcode", "@I@", "2", "0"}, true},
    {{"-pbootcode", "@I@", "2", "0"}},
    // DCBX settings of the converged port: asked one by one, DCBX turned
    // off and every other answer kept as it is.
    {{"-set_dcbxparam", "4"}, true},
    // The mini dump mask, which only second-generation ports keep.
    {{"-minidump_mask", "set", "2", "on"}, true},
    {{"-minidump_mask", "set", "4", "off", "3"}},
    // The send target.
    {{"-strem", "@I@", "1"}, true},
};

std::vector<std::string> on_board(std::vector<std::string> words, const std::string& board, const std::string& root) {
  for (std::string& w : words) {
    for (std::size_t at; (at = w.find("@I@")) != std::string::npos;) w.replace(at, 3, board);
    for (std::size_t at; (at = w.find("@ROOT@")) != std::string::npos;) w.replace(at, 6, root);
  }
  return words;
}


// What the rows that ask type, by command.
const std::map<std::string, std::string> kTyped = {
    {"-set_dcbxparam", "false\ntrue\n" + std::string(24, '\n')},
};

// Where the rows of each host come from, and the ports "@I@" stands for.
constexpr char kLaidTable[] = "change table";
constexpr char kFirstChipTable[] = "change table, first-chip host";
bool in_change_table(const mx::Row& row) { return row.where == kLaidTable || row.where == kFirstChipTable; }

// The first-chip host: the 4010 adapter's one port first, then a two-port
// 40xx adapter beside it, which a change of the first port leaves as it was.
const std::vector<std::string> kFirstChipBoards = {"0"};

std::string write_first_chip_host(const std::string& path) {
  namespace fx = zvsim::fixtures;
  const fx::Adapter first = zvtest::first_chip_adapter(
      "ZVO0000009", "0000:0c:00", [](int, fx::Function& f) { f.set("ip_address", "192.168.42.10"); });
  const fx::Adapter beside =
      zvtest::older_iscsi_adapter("ZVA0000001", "0000:0d:00", 0xA0, 1, 2, [](int k, fx::Function& f) {
        f.set("ip_address", "192.168.4" + std::to_string(3 + k) + ".10");
      });
  fx::HostDescription h;
  h.add(first).add(beside);
  // The hypervisor and the iSCSI driver's files as on the demo host.
  h.set("identity", {{"sysname", "VMkernel"}, {"nodename", "zvhost-2"}, {"release", "7.0.3"}, {"version", "#1 SMP"}});
  h.set("files", {{"driver_modules", fx::Json::array({{{"module", "zva4xxx"}, {"strings", {"zva4xxx", "5.03.07-d2"}}}})},
                  {"char_devices", fx::Json::array({{{"driver", "zva4xxx"}, {"major", 245}, {"minor", 0}}})}});
  return h.write(path);
}

std::vector<mx::Row> change_rows(const std::string& laid_root, const std::string& first_chip_root) {
  std::vector<mx::Row> rows;
  for (const Change& c : kChanges) {
    const bool each = std::any_of(c.words.begin(), c.words.end(),
                                  [](const std::string& w) { return w.find("@I@") != std::string::npos; });
    const bool laid = c.on == On::laid;
    const std::vector<std::string>& boards = laid ? kBoards : kFirstChipBoards;
    for (const std::string& board : each ? boards : std::vector<std::string>{boards.front()})
      // The loading's requests fail on the first port's row alone: they are
      // the same whichever port the row names.
      rows.push_back({laid ? kLaidTable : kFirstChipTable,
                      on_board(c.words, board, mx::run_files(laid ? laid_root : first_chip_root)), true,
                      c.load && board == boards.front(),
                      board == boards.front() ? mx::Row::Share::writes : mx::Row::Share::rotating});
  }
  return rows;
}

// The driver requests that write: every Set Data (the internal one but the
// mailbox commands that only read), the status reads of the mailbox commands
// that write (an NVRAM write, an entry set or freed, a session logged out),
// the port reset, a session's logout, the restore of defaults and the copy
// of the firmware image, and the mini dump settings' write.
bool iscsi_writes(const mx::Request& r) {
  constexpr std::uint32_t kMailbox = 0x83000000u;
  const bool writing_command =
      r.mailbox == 0x79u || r.mailbox == 0x63u || r.mailbox == 0x56u || r.mailbox == 0x31u;
  if (r.key == "0x14/0" || r.key == "0x16/0" || r.key == "0x19/0" || r.key == "0x15/0") return true;
  // The mini dump settings' write.
  if (r.key == "0x2b/0") return true;
  if (r.key.rfind("0x04/", 0) == 0) return true;
  if (r.key.rfind("0x11/", 0) == 0) return r.address != kMailbox || writing_command;
  return r.key == "0x10/1" && r.address == kMailbox && writing_command;
}

// The send targets and the targets found through them, which the command
// line keeps in its installation folder.
std::vector<std::string> target_lists() {
  const std::string folder = zv::sys_path("/opt/Zelvor_Corporation/MeridaneCLI");
  return {folder + "/sendTargets.cfg", folder + "/discoTargets.cfg"};
}

constexpr int kSlices = 30;
// The rest of the cross comes round once in this many commits.
constexpr int kRotation = 128;

class IscsiFailureMatrix : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    zvtest::install_installation_files();
    host_ = zv::sys_path("/var/tmp/matrix-host");
    laid_ = zv::sys_path("/var/tmp/matrix-laid-host");
    first_chip_ = zv::sys_path("/var/tmp/matrix-first-chip-host");
    zvtest::make_dirs(host_ + "/files");
    setenv("ZV_SIM_STATE", host_.c_str(), 1);
    for (const zvsim::Adapter& a : zvsim::current_host()->adapters) zvsim::read_flash(a, 0, 1);
  }
  void TearDown() override { unsetenv("ZV_SIM_STATE"); }

  std::string host_, laid_, first_chip_;
};

TEST_P(IscsiFailureMatrix, EveryRunTellsTheTruth) {
  mx::Program p;
  p.name = "zvitcli";
  p.entry = itcli_entry;
  p.tolerated = kTolerated;
  p.partial = kPartial;
  p.writes = iscsi_writes;
  p.outside = target_lists();
  p.typed = [](const mx::Row& row) {
    auto it = in_change_table(row) ? kTyped.find(row.words.front()) : kTyped.end();
    return it != kTyped.end() ? it->second : std::string();
  };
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
    const int code = text.result >= 0 ? text.result : text.code();
    // 99 is the code of a failure whose own words come before it: any
    // command may end with it.
    if (code == 99) return "";
    auto name = codes->names.find(code);
    if (name == codes->names.end()) return "its code " + std::to_string(code) + " is not in the code list (-ei)";
    // A command the list gives no row of its own (-nh, -tc) ends with a code
    // of the table.
    if (command.empty()) return "";
    if (codes->by_command[command].count(name->second) == 0)
      return "its code " + std::to_string(code) + " (" + name->second + ") is not in the code list's row of " + command;
    return "";
  };
  const mx::Rotation turn = mx::rotation(kRotation);
  // The listed rows on the demo host as it comes.
  mx::run_matrix(p, mx::slice(mx::listed_rows("zvitcli", mx::run_files(host_), kNoHostRows), GetParam(), kSlices),
                 host_, turn);
  // The change table on hosts of its own: the demo host where what its rows
  // rest on is laid once, and the first-chip host as it comes.
  const std::vector<mx::Row> rows = mx::slice(change_rows(laid_, first_chip_), GetParam(), kSlices);
  std::vector<mx::Row> laid_rows, first_chip_rows;
  for (const mx::Row& row : rows) (row.where == kFirstChipTable ? first_chip_rows : laid_rows).push_back(row);
  if (!laid_rows.empty()) {
    static bool laid = false;
    if (!laid) {
      zvtest::make_dirs(laid_ + "/files");
      setenv("ZV_SIM_STATE", laid_.c_str(), 1);
      for (const zvsim::Adapter& a : zvsim::current_host()->adapters) zvsim::read_flash(a, 0, 1);
      // Laid from no target lists, which then belong to the laid host alone.
      mx::place_outside(p.outside, laid_);
      for (const std::string& board : kBoards)
        for (const std::vector<std::string>& words : kLaid) mx::lay(p.entry, on_board(words, board, ""), laid_);
      mx::lay(p.entry, on_board(kSaved, "", laid_ + "/files"), laid_);
      mx::gather_outside(p.outside, laid_);
      mx::place_outside(p.outside, host_);
      setenv("ZV_SIM_STATE", host_.c_str(), 1);
      laid = true;
    }
    mx::run_matrix(p, laid_rows, laid_, turn);
  }
  if (!first_chip_rows.empty()) {
    // Its own description, read while its rows run; no target lists.
    setenv("ZV_SIM_HOST", write_first_chip_host(first_chip_ + ".json").c_str(), 1);
    zvtest::make_dirs(first_chip_ + "/files");
    setenv("ZV_SIM_STATE", first_chip_.c_str(), 1);
    const std::shared_ptr<const zvsim::Host> host = zvsim::current_host();
    for (const zvsim::Adapter& a : host->adapters) zvsim::read_flash(a, 0, 1);
    // The first chip's firmware defaults: IPv4 with its address from DHCP
    // and a keep-alive time of its own, so a restore changes the port.
    zvsim::IscsiSessions::set_fw_defaults(
        host->adapters.front().functions.front().id,
        zvsim::fixtures::FwDefaults().version(2).ip_options(0x8000).tcp_options(0x200).keepalive(60).port(3260).bytes());
    setenv("ZV_SIM_STATE", host_.c_str(), 1);
    mx::run_matrix(p, first_chip_rows, first_chip_, turn);
    unsetenv("ZV_SIM_HOST");
  }
}

INSTANTIATE_TEST_SUITE_P(Slices, IscsiFailureMatrix, ::testing::Range(0, kSlices));


}  // namespace
