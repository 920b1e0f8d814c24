// A driver request that fails once, while the ports load or while a command
// runs, through the outside program on the demo host: the command acts on
// the port it names or on none, never reports a change it did not make, and
// a failed read is no empty table, no unread setting taken as a value.
// Each fault is placed at a call found in a run of the same command without
// one, so it stays on its request whatever the requests around it.
#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tempdir.h"
#include "zv/paths.h"
#include "zvitcli_run.h"
#include "zvsim/host.h"
#include "zvsim/iscsi.h"
#include "zvsim/iscsi_blocks.h"
#include "zvsim/iscsi_sessions.h"
#include "zvsim/state.h"

namespace failed_requests {

using ::testing::HasSubstr;
using ::testing::Not;
using zvsim::IscsiDriver;
using zvsim::IscsiRequestSeen;

constexpr std::uint32_t kFailed = 1;  // the driver's "unknown error"
// A failure whose reason the program printed before its end.
constexpr int kSaidBefore = 99;
constexpr std::uint32_t kMailbox = 0x83000000;
constexpr std::uint32_t kNvramRead = 0x78, kNvramWrite = 0x79, kGetDdb = 0x64, kBoardId = 0x69;
// The demo's adapters by serial number, and the ports each carries.
const char* const kAdapters[] = {"ZV40E50005", "ZV82H80008", "ZV83K00010"};

// One request failing: from its call `call` (1 the first) on, or at that call
// alone.
struct Fault {
  Fault(std::uint32_t r, std::uint32_t s, std::uint64_t c, std::optional<std::uint32_t> a = std::nullopt, bool o = true,
        std::optional<std::uint32_t> m = std::nullopt)
      : request(r), sub(s), call(c), address(a), once(o), mailbox(m) {}
  std::uint32_t request, sub;
  std::uint64_t call;
  std::optional<std::uint32_t> address;  // only the flash requests naming it
  bool once;
  std::optional<std::uint32_t> mailbox;  // at the mailbox: only this command's
};

void set(const Fault& f) {
  IscsiDriver::reset_faults();
  zvsim::IscsiFault x;
  x.after = static_cast<std::uint32_t>(f.call - 1);
  x.status = kFailed;
  x.address = f.address;
  x.mailbox = f.mailbox;
  if (f.once) x.times = 1;
  IscsiDriver::set_fault(f.request, f.sub, x);
}

// Each run logs only its own requests: a log grown over many runs makes
// every later request slower to record.
int run(const std::vector<std::string>& words, std::string* out) {
  IscsiDriver::clear_requests();
  return zvitcli::run(words, out);
}

// A run without a fault, whose requests the driver keeps.
int baseline(const std::vector<std::string>& words, std::string* out) {
  IscsiDriver::reset_faults();
  return run(words, out);
}

// The call number, among the requests of one key and address word, of the
// request the last run made that `pick` chooses (the log's index and the
// request); 0 when none.
std::uint64_t call_of(const std::vector<IscsiRequestSeen>& seen, std::uint32_t request, std::uint32_t sub,
                      std::optional<std::uint32_t> address,
                      const std::function<bool(std::size_t, const IscsiRequestSeen&)>& pick) {
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const IscsiRequestSeen& r = seen[i];
    if (r.request != request || r.sub_code != sub || (address && r.address != *address)) continue;
    ++n;
    if (pick(i, r)) return n;
  }
  return 0;
}

// Where the load of the last run ended: the index of the last request made
// on the host's last port.
std::size_t load_end(const std::vector<IscsiRequestSeen>& seen) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < seen.size(); ++i)
    if (seen[i].function == "ZV83K00010/1" && seen[i].request == 0x03 && seen[i].sub_code == 9) end = i;
  return end;
}

// What the state directory holds of one adapter: each of its files whole.
std::map<std::string, std::string> adapter_state(const std::string& serial) {
  std::map<std::string, std::string> files;
  std::function<void(const std::string&)> walk = [&](const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return;
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = dir + "/" + name;
      struct stat st {};
      if (stat(path.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        walk(path);
      } else if (name.find(serial) != std::string::npos && name.find(".lock") == std::string::npos &&
                 name.find("_83.bin") == std::string::npos) {
        // (The mailbox registers hold the last command asked, whatever it was.)
        files[path] = zvtest::read_file(path);
      }
    }
    closedir(d);
  };
  walk(zvsim::state_dir());
  return files;
}

std::map<std::string, std::map<std::string, std::string>> host_state() {
  std::map<std::string, std::map<std::string, std::string>> all;
  for (const char* s : kAdapters) all[s] = adapter_state(s);
  return all;
}

// The adapters whose state differs between two reads.
std::vector<std::string> changed(const std::map<std::string, std::map<std::string, std::string>>& before,
                                 const std::map<std::string, std::map<std::string, std::string>>& after) {
  std::vector<std::string> out;
  for (const auto& [serial, files] : before)
    if (after.at(serial) != files) out.push_back(serial);
  return out;
}

std::string shown(const std::vector<std::string>& words) {
  IscsiDriver::reset_faults();
  std::string out;
  run(words, &out);
  return out;
}

// The ports whose CHAP table lists an entry of this name, from one listing
// of every port's table.
std::vector<int> ports_listing(const std::string& name) {
  const std::string all = shown({"-dspchap"});
  std::vector<int> ports;
  for (int p = 0; p < 6; ++p) {
    const std::string header = "inst " + std::to_string(p) + " *** CHAP Table Entries ***";
    const std::size_t from = all.find(header);
    if (from == std::string::npos) continue;
    const std::size_t to = all.find("*** CHAP Table Entries ***", from + header.size());
    if (all.substr(from, to == std::string::npos ? std::string::npos : to - from).find("Name: " + name + "\n") !=
        std::string::npos)
      ports.push_back(p);
  }
  return ports;
}

// The number a listing gives the entry of this name; -1 when none.
int entry_number(const std::string& listing, const std::string& name) {
  const std::size_t at = listing.find("    Name: " + name + "\n");
  if (at == std::string::npos) return -1;
  const std::size_t entry = listing.rfind("Entry: ", at);
  return entry == std::string::npos ? -1 : std::stoi(listing.substr(entry + 7));
}

class FailedRequests : public testing::Test {
 protected:
  void TearDown() override { IscsiDriver::reset_faults(); }
};

// A port that cannot be opened or read while the ports load keeps its
// number: the entry lands on the port named, the load names the one left
// out, and a command naming that one is refused with no adapter changed.
TEST_F(FailedRequests, PortLeftOutAtLoadKeepsTheOthersNumbers) {
  struct Case {
    const char* what;
    Fault fault;
    int port;
    const char* said;
  } cases[] = {
      // The chip query: three a port, the second port's open its fifth.
      {"second port's open", {0x00, 8, 5}, 2, "iSCSI port 1 could not be opened (0x"},
      // The node query, once a port at its read.
      {"second port's read", {0x00, 1, 2}, 3, "iSCSI port 1 (ZVA4032, 02-5A-1E-E5-00-01) could not be read (0x"},
      // The portal query the scan makes for each port's MAC address first.
      {"second port's MAC at the scan", {0x00, 2, 2}, 4, "iSCSI port 1 could not be opened (0x"},
      // The ACB query of the load, a port's second.
      {"third port's ACB query", {0x03, 9, 6}, 5, "iSCSI port 2 (DUV8242, 02-5A-1E-E8-00-00) could not be read (0x"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "kept-number-" + std::to_string(++n);
    set(c.fault);
    std::string out;
    EXPECT_EQ(run({"-addchap", std::to_string(c.port), name, "kept-number-secret-" + std::to_string(n)}, &out), 0)
        << out;
    EXPECT_THAT(out, HasSubstr(c.said));
    EXPECT_EQ(ports_listing(name), std::vector<int>{c.port});
  }
  // The port left out, named: refused, and no adapter changed.
  const auto before = host_state();
  set({0x00, 8, 5});
  std::string out;
  EXPECT_EQ(run({"-addchap", "1", "left-out", "left-out-secret-1"}, &out), kSaidBefore) << out;
  EXPECT_THAT(out, HasSubstr("Port index 1 names a port that could not be read "
                             "when the ports were loaded"));
  EXPECT_EQ(changed(before, host_state()), std::vector<std::string>{});
  // A port setting on the port after it lands on that port's adapter or on
  // none.
  set({0x00, 1, 2});
  run({"-n", "3", "IP_Address", "192.168.81.77"}, &out);
  const std::vector<std::string> moved = changed(before, host_state());
  EXPECT_THAT(moved, Not(::testing::Contains(std::string("ZV83K00010")))) << out;
  EXPECT_THAT(moved, Not(::testing::Contains(std::string("ZV40E50005")))) << out;
}

// The board string of an older port names its chip family: one not read
// while the port opens leaves the port out, said, the ports after it keeping
// their numbers; never a port passed over as of a model the library refuses.
TEST_F(FailedRequests, UnreadBoardStringLeavesThePortOutSaid) {
  std::string out;
  ASSERT_EQ(baseline({"-dspchap", "1"}, &out), 0) << out;
  // The first port's chip query at its open (the scan's comes first), then
  // the NVRAM read by mailbox that reads its board string.
  const std::vector<IscsiRequestSeen> seen = IscsiDriver::requests();
  std::size_t chip = seen.size();
  for (std::size_t i = 0, queries = 0; i < seen.size() && chip == seen.size(); ++i)
    if (seen[i].function == "ZV40E50005/0" && seen[i].request == 0x00 && seen[i].sub_code == 8 && ++queries == 2)
      chip = i;
  // The fault counts the NVRAM reads alone.
  std::uint64_t call = 0;
  for (std::size_t i = 0, reads = 0; i < seen.size() && call == 0; ++i)
    if (seen[i].request == 0x10 && seen[i].sub_code == 1 && seen[i].address == kMailbox &&
        seen[i].mailbox == kNvramRead && (++reads, i > chip && seen[i].function == "ZV40E50005/0"))
      call = reads;
  ASSERT_NE(call, 0u);
  set({0x10, 1, call, kMailbox, true, kNvramRead});
  EXPECT_EQ(run({"-addchap", "1", "board-string", "board-string-secret"}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("iSCSI port 0 could not be opened (0x"));
  EXPECT_THAT(out, HasSubstr("Loading iSCSI Instance: 2 HBA: 1 Physical Port: 2 (ZVA4032, 02-5A-1E-E5-00-01)"));
  // The two ports of the older adapter share its CHAP table.
  EXPECT_EQ(ports_listing("board-string"), (std::vector<int>{0, 1}));
}

// The board record of a converged port tells its number on the board: one
// not read leaves the port out, never its tables taken for the other port's.
TEST_F(FailedRequests, UnreadBoardRecordLeavesThePortOut) {
  std::string out;
  ASSERT_EQ(baseline({"-dspchap", "5"}, &out), 0) << out;
  // The load's own chip read of the last port: the board record read
  // (an NVRAM read by mailbox) that follows its last chip query.
  std::size_t last_chip = 0;
  const std::vector<IscsiRequestSeen> seen = IscsiDriver::requests();
  const std::size_t end = load_end(seen);
  for (std::size_t i = 0; i < seen.size() && i <= end; ++i)
    if (seen[i].function == "ZV83K00010/1" && seen[i].request == 0x00 && seen[i].sub_code == 8) last_chip = i;
  const std::uint64_t call = call_of(seen, 0x11, 1, kMailbox, [&](std::size_t i, const IscsiRequestSeen& r) {
    return i > last_chip && r.function == "ZV83K00010/1" && r.mailbox == kNvramRead;
  });
  ASSERT_NE(call, 0u);
  const auto before = host_state();
  set({0x11, 1, call, kMailbox});
  EXPECT_NE(run({"-addchap", "5", "board-record", "board-record-secret"}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("iSCSI port 5 "));
  EXPECT_EQ(changed(before, host_state()), std::vector<std::string>{});
  EXPECT_THAT(shown({"-dspchap", "4"}), Not(HasSubstr("board-record")));
}

// The board record read with a converged port's node record gives the port
// its number on the board: one not read leaves the port out, said, never
// listed as the board's first port.
TEST_F(FailedRequests, UnreadBoardRecordOfTheNodeLeavesThePortOut) {
  std::string out;
  ASSERT_EQ(baseline({"-dspchap", "5"}, &out), 0) << out;
  // The load's node query of the last port, then its board record read (an
  // NVRAM read by mailbox).
  std::size_t node = 0;
  const std::vector<IscsiRequestSeen> seen = IscsiDriver::requests();
  const std::size_t end = load_end(seen);
  for (std::size_t i = 0; i < seen.size() && i <= end; ++i)
    if (seen[i].function == "ZV83K00010/1" && seen[i].request == 0x00 && seen[i].sub_code == 1) node = i;
  const std::uint64_t call = call_of(seen, 0x11, 1, kMailbox, [&](std::size_t i, const IscsiRequestSeen& r) {
    return i > node && r.function == "ZV83K00010/1" && r.mailbox == kNvramRead;
  });
  ASSERT_NE(call, 0u);
  const auto before = host_state();
  set({0x11, 1, call, kMailbox});
  out.clear();
  EXPECT_NE(run({"-addchap", "5", "node-record", "node-record-secret"}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("iSCSI port 5 "));
  EXPECT_THAT(out, Not(HasSubstr("Physical Port: 1 (DUV8342, 02-5A-1E-EA-00-01)")));
  EXPECT_EQ(changed(before, host_state()), std::vector<std::string>{});
  EXPECT_THAT(shown({"-dspchap", "4"}), Not(HasSubstr("node-record")));
}

// A CHAP table that cannot be read is not shown as empty, and no entry is
// added over one it holds.
TEST_F(FailedRequests, UnreadChapTableIsNoEmptyTable) {
  std::string out;
  ASSERT_EQ(run({"-addchap", "0", "chap-first", "chap-first-secret"}, &out), 0) << out;
  // The first chunk of the older port's table, read by pass-through.
  const Fault unread{0x10, 1, 1, 0x06000000u, false};
  set(unread);
  EXPECT_NE(run({"-dspchap", "0"}, &out), 0) << out;
  EXPECT_THAT(out, Not(HasSubstr("CHAP table is empty.")));
  EXPECT_THAT(out, HasSubstr("The CHAP table could not be read"));
  set(unread);
  EXPECT_EQ(run({"-addchap", "0", "chap-second", "chap-second-secret"}, &out), kSaidBefore) << out;
  EXPECT_THAT(out, HasSubstr("no CHAP entry was added"));
  const std::string now = shown({"-dspchap", "0"});
  EXPECT_THAT(now, HasSubstr("Name: chap-first\n"));
  EXPECT_THAT(now, Not(HasSubstr("chap-second")));
}

// Entries behind two empty groups of 32 are read, listed and kept: a
// delete of an entry before them leaves them listed and stored.
TEST_F(FailedRequests, ChapEntriesPastEmptyGroupsAreRead) {
  std::string out;
  ASSERT_EQ(run({"-dspchap", "1"}, &out), 0) << out;  // the flash composed
  const std::shared_ptr<const zvsim::Host> host = zvsim::current_host();
  const zvsim::Adapter* older = nullptr;
  for (const zvsim::Adapter& a : host->adapters)
    if (a.serial == "ZV40E50005") older = &a;
  ASSERT_NE(older, nullptr);
  constexpr std::uint32_t kTable = 0x60000, kEntry = 364;
  for (std::uint32_t index : {65u, 127u}) {
    const auto bytes = zvsim::fixtures::ChapEntry()
                           .name("far-" + std::to_string(index))
                           .secret("far-secret-" + std::to_string(index))
                           .in_use()
                           .bytes();
    zvsim::write_flash(*older, kTable + index * kEntry, bytes);
  }
  out = shown({"-dspchap", "1"});
  EXPECT_THAT(out, HasSubstr("Name: far-65\n"));
  EXPECT_THAT(out, HasSubstr("Name: far-127\n"));
  ASSERT_EQ(run({"-addchap", "1", "near", "near-secret-1"}, &out), 0) << out;
  const int near = entry_number(shown({"-dspchap", "1"}), "near");
  ASSERT_GT(near, 0);
  ASSERT_LT(near, entry_number(shown({"-dspchap", "1"}), "far-65"));
  ASSERT_EQ(run({"-delchap", "1", std::to_string(near)}, &out), 0) << out;
  out = shown({"-dspchap", "1"});
  EXPECT_THAT(out, Not(HasSubstr("Name: near\n")));
  EXPECT_THAT(out, HasSubstr("Name: far-65\n"));
  EXPECT_THAT(out, HasSubstr("Name: far-127\n"));
  EXPECT_EQ(zvsim::read_flash(*older, kTable + 65 * kEntry + 104, 6),
            (std::vector<std::uint8_t>{'f', 'a', 'r', '-', '6', '5'}));
}

// A target table whose count or first entry could not be read again is no
// table without targets: the new target takes no ID of one the adapter holds.
TEST_F(FailedRequests, UnreadTargetTableTakesNoTargetsPlace) {
  // The mailbox requests a run makes, in number: a display of the port
  // makes only the load's.
  const auto mailbox_requests = [] {
    std::uint64_t n = 0;
    for (const IscsiRequestSeen& r : IscsiDriver::requests())
      if (r.request == 0x11 && r.sub_code == 1 && r.address == kMailbox) ++n;
    return n;
  };
  std::string out;
  ASSERT_EQ(baseline({"-ts", "4"}, &out), 0) << out;
  const std::uint64_t empty_load = mailbox_requests();
  ASSERT_EQ(baseline({"-pa", "4", "192.168.90.71"}, &out), 0) << out;
  // The re-read the command makes under its lock asks the port's portal
  // first (which reads the board id, mailbox 0x69), then the count of
  // targets and each entry: the count query, then the first entry read.
  const std::vector<IscsiRequestSeen> seen = IscsiDriver::requests();
  const std::size_t end = load_end(seen);
  std::vector<std::uint64_t> into_command;
  bool portal_read = false;
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < seen.size() && into_command.size() < 2; ++i) {
    const IscsiRequestSeen& r = seen[i];
    if (r.request != 0x11 || r.sub_code != 1 || r.address != kMailbox) continue;
    ++n;
    if (i <= end || r.function != "ZV83K00010/0") continue;
    if (r.mailbox == kBoardId) portal_read = true;
    if (portal_read && r.mailbox == kGetDdb) into_command.push_back(n - empty_load);
  }
  ASSERT_EQ(into_command.size(), 2u);
  // The load of a port holding a target makes more requests.
  std::string before;
  ASSERT_EQ(baseline({"-ts", "4"}, &before), 0) << before;
  ASSERT_THAT(before, HasSubstr("IP: 192.168.90.71 "));
  const std::uint64_t load = mailbox_requests();
  for (std::uint64_t at : into_command) {
    SCOPED_TRACE(at);
    const auto state = host_state();
    set({0x11, 1, load + at, kMailbox});
    EXPECT_EQ(run({"-pa", "4", "192.168.90.72"}, &out), kSaidBefore) << out;
    EXPECT_THAT(out, HasSubstr("inst 4 The targets could not be read"));
    EXPECT_THAT(out, HasSubstr("no target was added"));
    EXPECT_EQ(changed(state, host_state()), std::vector<std::string>{});
    EXPECT_EQ(shown({"-ts", "4"}), before);
  }
}

// Boot settings the load could not read are no base for a boot setter; a
// save that stored the vendor ID says so though a later step failed.
TEST_F(FailedRequests, BootSettersNeedTheBootSettingsRead) {
  // Where the DUV8342's first port keeps its boot settings: its read at the
  // load (the other converged board reads the same place of its own flash).
  constexpr std::uint32_t kBootSettings = 0x8e1403b0;
  std::string out;
  ASSERT_EQ(baseline({"-c", "4"}, &out), 0) << out;
  const Fault unread{0x10, 1,
                     call_of(IscsiDriver::requests(), 0x10, 1, kBootSettings,
                             [](std::size_t, const IscsiRequestSeen& r) { return r.function == "ZV83K00010/0"; }),
                     kBootSettings};
  ASSERT_NE(unread.call, 0u);
  struct Case {
    std::vector<std::string> words;
  } cases[] = {{{"-sbootcodevid", "4", "1"}}, {{"-bootcodemode", "4", "1"}}, {{"-sbootcodecid", "4", "cid0001"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0]);
    const auto before = host_state();
    set(unread);
    EXPECT_EQ(run(c.words, &out), kSaidBefore) << out;
    EXPECT_THAT(out, HasSubstr("inst 4 The BIOS/UEFI boot settings could not be read"));
    EXPECT_THAT(out, Not(HasSubstr("Successfully")));
    EXPECT_THAT(out, Not(HasSubstr("4010")));
    EXPECT_EQ(changed(before, host_state()), std::vector<std::string>{});
  }
  // The port's firmware settings cannot be read back after the save.
  set({0x10, 1, 1, 0x8e140000u, false});
  EXPECT_NE(run({"-sbootcodevid", "4", "1"}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("The settings were saved to the adapter, but the "
                             "port could not be read back."));
  EXPECT_THAT(out, HasSubstr("The Vendor ID was saved to the adapter."));
  EXPECT_THAT(out, Not(HasSubstr("Fails to update Vendor ID.")));
}

// The boot menu's dialogs refuse the same unread settings: none is changed,
// said cleared or shown unsupported, and nothing is left to save.
TEST_F(FailedRequests, BootMenuEditsNeedTheBootSettingsRead) {
  constexpr std::uint32_t kBootSettings = 0x8e1403b0;
  std::string out;
  ASSERT_EQ(baseline({"-c", "4"}, &out), 0) << out;
  const Fault unread{0x10, 1,
                     call_of(IscsiDriver::requests(), 0x10, 1, kBootSettings,
                             [](std::size_t, const IscsiRequestSeen& r) { return r.function == "ZV83K00010/0"; }),
                     kBootSettings};
  ASSERT_NE(unread.call, 0u);
  // One run: port index 5 (instance 4), its port menu, the boot menu; then
  // each dialog (mode, primary and secondary target, their clearing, vendor
  // and client ID), a save and the way out.
  std::string typed = "7\n5\n4\n6\n";
  const char* const items[] = {"2", "3", "4", "5", "6", "7", "8"};
  for (const char* item : items) typed += std::string(item) + "\n";
  typed += "S\n\nE\nE\n9\n";
  const auto before = host_state();
  set(unread);
  IscsiDriver::clear_requests();
  EXPECT_EQ(zvitcli::run_typed({}, typed, &out), 0) << out;
  const std::string refusal = "inst 4 The BIOS/UEFI boot settings could not be read (Driver returns an unknown "
                              "error); nothing was changed.";
  std::size_t refusals = 0;
  for (std::size_t at = out.find(refusal); at != std::string::npos; at = out.find(refusal, at + 1)) ++refusals;
  EXPECT_EQ(refusals, std::size(items)) << out;
  EXPECT_THAT(out, Not(HasSubstr("Successfully")));
  EXPECT_THAT(out, Not(HasSubstr("does not support")));
  EXPECT_THAT(out, Not(HasSubstr("Invalid input")));
  EXPECT_EQ(changed(before, host_state()), std::vector<std::string>{});
}

// The alias and the adapter-level parameters: a write that fails leaves the
// value as it was, where the command says it was not saved.
TEST_F(FailedRequests, FailedLevelWritesLeaveTheOldValues) {
  struct Case {
    const char* what;
    const char* row;
    const char* first;
    const char* second;
    bool last_write;  // else the first NVRAM write of the save
    const char* said;
  } cases[] = {
      {"alias write", "HBA_Alias", "alias-one", "alias-two", false, "Error saving the HBA alias"},
      {"last level-parameter write", "HBA_TCP_Max_Window_Size", "16384", "32768", true,
       "Error saving the HBA level parameters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    ASSERT_EQ(baseline({"-nh", "0", c.row, c.first}, &out), 0) << out;
    // The save's NVRAM writes by mailbox, counted among the mailbox requests.
    std::uint64_t first = 0, last = 0;
    std::uint64_t n = 0;
    for (const IscsiRequestSeen& r : IscsiDriver::requests()) {
      if (r.request != 0x11 || r.sub_code != 1 || r.address != kMailbox) continue;
      ++n;
      if (r.mailbox != kNvramWrite) continue;
      if (first == 0) first = n;
      last = n;
    }
    ASSERT_NE(first, 0u);
    set({0x11, 1, c.last_write ? last : first, kMailbox});
    EXPECT_EQ(run({"-nh", "0", c.row, c.second}, &out), 125) << out;
    EXPECT_THAT(out, HasSubstr(c.said));
    const std::string now = shown({"-c", "0"});
    EXPECT_THAT(
        now, HasSubstr(std::string(c.row) + std::string(36 - std::string(c.row).size(), ' ') + ":  " + c.first + "\n"));
  }
}

// An NVRAM write whose status could not be read may have been taken: the
// field goes back as it was, where the command says it was not saved. A
// save whose later step failed says what reached the adapter before it.
TEST_F(FailedRequests, LostWriteStatusPutsTheFieldBack) {
  struct Case {
    const char* row;
    const char* first;
    const char* second;
    int status_read;  // which status read of the save's NVRAM writes fails
    const char* said;
    const char* stands;  // the value the port shows afterwards
  } cases[] = {
      // The alias's own write, the first of the save.
      {"HBA_Alias", "lost-one", "lost-two", 1, "Error saving the HBA alias", "lost-one"},
      // The window size, the first field of the level parameters.
      {"HBA_TCP_Max_Window_Size", "16384", "32768", 1, "Error saving the HBA level parameters", "16384"},
      // The alias saved, then the level parameters that carry it failed.
      {"HBA_Alias", "kept-one", "kept-two", 2, "Saved to the adapter before the failure: the HBA alias.", "kept-two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + c.second);
    std::string out;
    ASSERT_EQ(baseline({"-nh", "0", c.row, c.first}, &out), 0) << out;
    set({0x10, 1, static_cast<std::uint64_t>(c.status_read), kMailbox, true, kNvramWrite});
    EXPECT_EQ(run({"-nh", "0", c.row, c.second}, &out), 125) << out;
    EXPECT_THAT(out, HasSubstr(c.said));
    EXPECT_THAT(shown({"-c", "0"}), HasSubstr(std::string(c.row) + std::string(36 - std::string(c.row).size(), ' ') +
                                              ":  " + c.stands + "\n"));
  }
}

// A save whose firmware settings were refused writes nothing after them and
// does not reset the port; one whose firmware settings were written and whose
// boot settings then failed says the firmware settings were saved.
TEST_F(FailedRequests, FailedSaveStepsSayWhatWasSaved) {
  const zvtest::TempDir dir("failed-save");
  const std::string saved = dir.file("saved.cfg");
  std::string out;
  ASSERT_EQ(baseline({"-save", saved}, &out), 0) << out;
  // The InitFW block of the older adapter's first port, written by Set Data.
  constexpr std::uint32_t kInitFw = 0x04000000;
  set({0x11, 1, 1, kInitFw, false});
  const std::size_t resets = zvsim::IscsiSessions::diag_requests("ZV40E50005/0", "reset").size();
  EXPECT_EQ(run({"-import", "0", "0", "N", saved}, &out), 105) << out;
  EXPECT_THAT(out, Not(HasSubstr("Could not open HBA")));
  EXPECT_THAT(out, Not(HasSubstr("Resetting HBA")));
  EXPECT_EQ(zvsim::IscsiSessions::diag_requests("ZV40E50005/0", "reset").size(), resets);
  // Every NVRAM read after the load's failing: the boot settings cannot be
  // read again after the firmware settings were written.
  ASSERT_EQ(baseline({"-c", "0"}, &out), 0) << out;
  const std::vector<IscsiRequestSeen> seen = IscsiDriver::requests();
  std::uint64_t reads = 0;
  for (std::size_t i = 0; i <= load_end(seen) && i < seen.size(); ++i)
    if (seen[i].request == 0x10 && seen[i].sub_code == 1 && seen[i].address == kMailbox &&
        seen[i].mailbox == kNvramRead)
      ++reads;
  set({0x10, 1, reads + 1, kMailbox, false, kNvramRead});
  EXPECT_NE(run({"-ipdhcp", "0"}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("inst 0 Saved to the adapter before the failure: the firmware settings."));
}

// A save that writes the firmware block rests on the adapter's iSNS record
// read before it: the block write would lose it, or a record nobody asked
// for would be written. Unread, nothing is saved and the words say why.
TEST_F(FailedRequests, UnreadIsnsRecordSavesNothing) {
  const zvtest::TempDir dir("unread-isns");
  const std::string saved = dir.file("saved.cfg");
  std::string out;
  ASSERT_EQ(baseline({"-save", saved}, &out), 0) << out;
  for (const char* letters : {"N", "I"}) {
    SCOPED_TRACE(letters);
    const std::vector<std::string> words = {"-import", "0", "0", letters, saved};
    ASSERT_EQ(baseline(words, &out), 0) << out;
    // The save reads the record twice before it writes: again, for the
    // edits to go over, then to decide. The second read fails.
    const std::vector<IscsiRequestSeen> seen = IscsiDriver::requests();
    const std::size_t end = load_end(seen);
    int reads = 0;
    const std::uint64_t call = call_of(seen, 0x03, 7, std::nullopt, [&](std::size_t i, const IscsiRequestSeen&) {
      return i > end && ++reads == 2;
    });
    ASSERT_NE(call, 0u);
    const auto before = host_state();
    const std::size_t isns = zvsim::IscsiSessions::diag_requests("ZV40E50005/0", "isns_set").size();
    const std::size_t resets = zvsim::IscsiSessions::diag_requests("ZV40E50005/0", "reset").size();
    set({0x03, 7, call});
    out.clear();
    EXPECT_EQ(run(words, &out), kSaidBefore) << out;
    EXPECT_THAT(out, HasSubstr("inst 0 The port's iSNS settings could not be read, so nothing was saved."));
    EXPECT_THAT(out, Not(HasSubstr("Resetting HBA")));
    EXPECT_EQ(zvsim::IscsiSessions::diag_requests("ZV40E50005/0", "isns_set").size(), isns);
    EXPECT_EQ(zvsim::IscsiSessions::diag_requests("ZV40E50005/0", "reset").size(), resets);
    EXPECT_TRUE(changed(before, host_state()).empty());
  }
}

// A command the adapter or the configuration does not let happen ends with
// "not supported", a code -ei lists and whose text the program shows: never
// with a device status no catalog text names, never with success. Nothing
// was switched or written.
TEST_F(FailedRequests, ACommandNotLetHappenIsNoSuccess) {
  const std::string cfg = zv::sys_path("/opt/Zelvor_Corporation/MeridaneCLI/itcli.cfg");
  const std::string dump = zv::sys_path("/var/tmp/refused-dump.bin");
  struct Case {
    const char* what;
    const char* setting;  // the one line of itcli.cfg, or none
    std::vector<std::string> words;
    int code;
    const char* said;
    const char* port;  // whose beacon the line switches, or none
    int beacon;        // as it is afterwards: 1 on, -1 never set
  } cases[] = {
      {"a first-generation port has no beacon", nullptr, {"-beacon", "0", "on"}, 131, "Function not supported.",
       "ZV40E50005/0", -1},
      {"its beacon off", nullptr, {"-beacon", "0", "off"}, 131, "Function not supported.", "ZV40E50005/0", -1},
      {"the beacon turned off by code 6", "iscsi.cli.trace.config.6.code = l", {"-beacon", "2", "on"}, 131,
       "iSCSI Beaconing Functionality not supported in this release.", "ZV82H80008/0", -1},
      {"the K7X beacon turned off by code 25", "iscsi.cli.trace.config.25.code = l", {"-beacon", "2", "on"}, 131,
       "Beaconing Test not available for this adapter - DUV8242.", "ZV82H80008/0", -1},
      {"the ARP table turned off by code 7", "iscsi.cli.trace.config.7.code = l", {"-arp", "2"}, 131,
       "Display ARP Table feature not supported for this release.", nullptr, 0},
      {"the flash dump turned off by code 3", "iscsi.cli.trace.config.3.code = 1", {"-dumpnvram", "0", dump}, 131,
       "Retrieval of FW Flash and NVSRAM record is disabled in this release.", nullptr, 0},
      {"a port that takes the beacon", nullptr, {"-beacon", "2", "on"}, 0, "Successfully set Beacon to: Enabled",
       "ZV82H80008/0", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zvsim::IscsiSessions::reset();
    if (c.setting != nullptr) zvtest::write_file(cfg, std::string(c.setting) + "\n");
    std::string out;
    const int code = run(c.words, &out);
    if (c.setting != nullptr) ::unlink(cfg.c_str());
    EXPECT_EQ(code, c.code) << out;
    EXPECT_THAT(out, HasSubstr(c.said));
    EXPECT_THAT(out, Not(HasSubstr("does not have a message in the catalog")));
    if (c.port != nullptr) EXPECT_EQ(zvsim::IscsiSessions::beacon(c.port), c.beacon);
  }
  struct stat st {};
  EXPECT_NE(::stat(dump.c_str(), &st), 0) << "no dump was written";
}

// The address of a port the host boots from is written to the adapter and
// waits for the next start, which is no reset this command may make: it
// ends 0 saying so, and the port runs with the address once its adapter
// starts again.
TEST_F(FailedRequests, AnAddressOfABootingPortIsStoredForTheNextStart) {
  const std::string function = "ZV82H80008/0";
  const char* const before = "IPv4 Address             : 192.168.80.10\n";
  ASSERT_THAT(shown({"-c", "2"}), HasSubstr(before));
  std::string out;
  EXPECT_EQ(run({"-n", "2", "IP_Address", "192.168.80.77"}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("HBA reboot is not automatic"));
  EXPECT_THAT(shown({"-c", "2"}), HasSubstr(before));
  zvsim::IscsiSessions::restart_adapter(function);
  EXPECT_THAT(shown({"-c", "2"}), HasSubstr("IPv4 Address             : 192.168.80.77\n"));
  ASSERT_EQ(run({"-n", "2", "IP_Address", "192.168.80.10"}, &out), 0) << out;
  zvsim::IscsiSessions::restart_adapter(function);
  EXPECT_THAT(shown({"-c", "2"}), HasSubstr(before));
}

// A target table the ports' load could not read (its count query failed)
// is no table without targets, for any command that lists the port's
// targets, numbers them, or picks or writes one: each says the targets could
// not be read and ends with a failure already said, and nothing changes,
// neither on the adapters nor in the send-target files.
TEST_F(FailedRequests, TargetsTheLoadCouldNotReadAreNoEmptyTable) {
  // Where the program keeps the send-target files.
  const std::string folder = zv::sys_path("/opt/Zelvor_Corporation/MeridaneCLI");
  zvtest::make_dirs(folder);
  std::string out;
  // Port 0 with a persistent send target (listed first) and a
  // non-persistent one whose discovery found targets.
  ASSERT_EQ(run({"-pa", "0", "192.168.40.81"}, &out), 0) << out;
  ASSERT_EQ(run({"-stadd", "0", "192.168.40.20"}, &out), 0) << out;
  const zvtest::TempDir dir("unread-targets");
  const std::string saved = dir.file("host.xml");
  ASSERT_EQ(run({"-save", saved}, &out), 0) << out;
  const std::string listed = shown({"-stdsp", "0"});
  ASSERT_THAT(listed, HasSubstr("1. hba_no: 0   IP: 192.168.40.81"));
  ASSERT_THAT(listed, HasSubstr("2. hba_no: 0   IP: 192.168.40.20"));
  const std::string targets = shown({"-ts", "0"});
  const std::size_t at = targets.rfind("Target ID: ", targets.find("IP: 192.168.40.81 "));
  ASSERT_NE(at, std::string::npos) << targets;
  const std::string id = std::to_string(std::stoi(targets.substr(at + 11)));
  // The port's count query at the load: its first entry query after its
  // portal was read for the last time (the board id, mailbox 0x69).
  ASSERT_EQ(baseline({"-ts", "0"}, &out), 0) << out;
  const std::vector<IscsiRequestSeen> seen = IscsiDriver::requests();
  const std::size_t end = load_end(seen);
  std::size_t portal = 0;
  for (std::size_t i = 0; i < seen.size() && i <= end; ++i)
    if (seen[i].function == "ZV40E50005/0" && seen[i].request == 0x11 && seen[i].mailbox == kBoardId) portal = i;
  const std::uint64_t count_query = call_of(seen, 0x11, 1, kMailbox, [&](std::size_t i, const IscsiRequestSeen& r) {
    return i > portal && i <= end && r.function == "ZV40E50005/0" && r.mailbox == kGetDdb;
  });
  ASSERT_NE(count_query, 0u);
  const auto files = [&] {
    return zvtest::read_file(folder + "/sendTargets.cfg") + "|" + zvtest::read_file(folder + "/discoTargets.cfg");
  };
  const std::vector<std::vector<std::string>> cases = {
      {"-strem", "0", "1"},
      {"-stdsp", "0"},
      {"-t", "0"},
      {"-pdt", "0", id},
      {"-dtdspa", "0"},
      {"-dtdupp", "0", id},
      {"-import", "0", "0", "T", saved},
      {"-ps", "0"},
      {"-ps"},
      {"-ps", "0", id},
      {"-rwt", "0", "-TGT", id},
      {"-l", "0", id},
  };
  for (const std::vector<std::string>& words : cases) {
    SCOPED_TRACE(words[0]);
    const auto state = host_state();
    const std::string kept = files();
    set({0x11, 1, count_query, kMailbox});
    EXPECT_EQ(run(words, &out), kSaidBefore) << out;
    EXPECT_THAT(out, HasSubstr("inst 0 The targets could not be read"));
    EXPECT_THAT(out, Not(HasSubstr("No targets to display")));
    EXPECT_EQ(changed(state, host_state()), std::vector<std::string>{});
    EXPECT_EQ(files(), kept);
  }
  EXPECT_EQ(shown({"-stdsp", "0"}), listed);
}

}  // namespace failed_requests
