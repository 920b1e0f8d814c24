// A termination signal at any moment of a command line, through the library's
// entry as the outside program calls it, on a simulated host of the test's own
// with one board. The simulated driver sends the signal to the command line's
// process at a chosen request, so every moment is reached without timing
// anything: the earliest request (the start-up has built nothing yet) and a
// spread of the requests of the command itself. Whatever the moment, the
// command line ends by the signal, or, once it has changed an adapter, with
// its own result: never by a crash, never with a success it claimed and then
// the signal's end. The flash is wholly old or wholly new, no temporary file
// of a save stays behind, and the next command line runs as before.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "built.h"
#include "library_child.h"
#include "sysv_sets.h"
#include "tempdir.h"
#include "text_words.h"
#include "zv/ipc.h"
#include "zv/paths.h"
#include "zvsim/composer.h"
#include "zvsim/faults.h"
#include "zvsim/fc_signal.h"
#include "zvsim/fixtures.h"
#include "zvsim/host.h"
#include "zvsim/memories.h"
#include "zvsim/state.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

namespace fx = zvsim::fixtures;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using zvtest::joined;

constexpr const char* kInstallation = "/opt/Zelvor_Corporation/MeridaneCLI";
constexpr std::uint64_t kHostNo = 2;
constexpr const char* kTarget1 = "21:00:02:5a:1e:51:00:00";
constexpr const char* kTarget2 = "21:00:02:5a:1e:52:00:00";

// How one command line ended.
struct Ending {
  bool signalled = false;  // ended by a signal, its number in code
  int code = 0;            // the signal, or the exit status
  std::string out;
  std::string text() const { return (signalled ? "signal " : "exit ") + std::to_string(code); }
};

// What the driver keeps, less its records of the last diagnostic request it
// was sent (a loopback's, an ELS echo's): what a test asked changes nothing.
std::string lasting(const std::string& kept) {
  fx::Json store = fx::Json::parse(kept, nullptr, false);
  if (store.is_discarded() || !store.is_object()) return kept;
  for (auto port = store.begin(); port != store.end();) {
    if (port->is_object())
      for (auto record = port->begin(); record != port->end();)
        record = record.key() == "loopback_request" || record.key().starts_with("echo_") ? port->erase(record)
                                                                                          : std::next(record);
    port = port->is_object() && port->empty() ? store.erase(port) : std::next(port);
  }
  return store.empty() ? "" : store.dump();
}

// What a command line may change: the board's flash, the port's NVRAM
// memory, the alias file, what the driver keeps (a beacon, a target's link
// speed) and the installation's own settings file.
struct State {
  Bytes flash, nvram;
  std::string aliases, kept, settings;
  bool operator==(const State& o) const {
    return flash == o.flash && nvram == o.nvram && aliases == o.aliases && lasting(kept) == lasting(o.kept) &&
           settings == o.settings;
  }
};

// One command line to interrupt. claim: the text of its success, for one
// that changes something (null for a test or a report); saves: the files it
// writes into the saves' folder; result: its exit status undisturbed; own:
// about how many driver requests it makes after the start-up.
struct Command {
  std::vector<std::string> words;
  int result;
  std::uint64_t own;
  const char* claim = nullptr;
  std::vector<std::string> saves = {};
};

class InterruptedCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    zvtest::remove_fc_semaphores_at_exit();
    // The installation as the package lays it: every gate and feature
    // switch on, the engine's messages off the console, its templates.
    const std::string install = zv::sys_path(kInstallation);
    zvtest::make_dirs(install);
    for (const char* name : {"adapters_adapter_provider.properties", "agent.properties", "fctcli-exitcodes.txt",
                             "flashcfg.properties", "menu.properties", "tfcli.properties"})
      zvtest::write_file(install + "/" + name, zvtest::read_file(std::string(ZV_INSTALL_SOURCE) + "/" + name));
    for (const std::string& tree : {std::string(ZV_INSTALL_SOURCE) + "/nvramdefs", std::string(ZV_BUILT_NVRAMDEFS)}) {
      std::error_code ec;
      fs::copy(tree, install + "/nvramdefs", fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
      ASSERT_FALSE(ec) << tree << ": " << ec.message();
    }
    zvtest::make_dirs(zv::sys_path("/etc"));
  }
  void TearDown() override { zvsim::FcSignal::clear(); }

  // A 25xx board whose port is up on a fabric with two disk arrays.
  void use_25xx() {
    fx::Adapter board("ZVS25A0001", "ZV2562");
    board.device(0x2532).subsystem(0x0101).pci("0000:41:00").set("profile", "25xx");
    // The link error counters of the two arrays, which the ping tests read
    // before and after their commands.
    board.add(fx::Function::fc("p", "20:00:02:5a:1e:41:00:00", "21:00:02:5a:1e:41:00:00")
                  .set("stats", {{"remote", {{{"wwpn", kTarget1}}, {{"wwpn", kTarget2}}}}})
                  .port("port_id", 0x010400)
                  .port("fabric_name", "10:00:02:5a:1e:f0:00:41")
                  .port("speed", 0x08)
                  .port("supported_speed", 0x08));
    fx::HostDescription host;
    host.add(board).fc_port("p", kHostNo);
    std::uint32_t id = 0x010500;
    for (const char* target : {kTarget1, kTarget2}) {
      std::string node = target;
      node[1] = '0';
      host.remote_port(0, fx::RemotePort(node, target).port_id(id++).add(
                              fx::Lun(0).names("ORVEX", "VAULT 4000", "2.10").blocks(2097152)));
    }
    host.add(fx::Fabric("10:00:02:5a:1e:f0:00:41")
                 .add(fx::Switch("10:00:02:5a:1e:f0:00:41", 1)
                          .add(fx::SwitchPort("20:04:02:5a:1e:f0:00:41", 4).attach("21:00:02:5a:1e:41:00:00"))
                          .add(fx::SwitchPort("20:05:02:5a:1e:f0:00:41", 5).attach(kTarget1))
                          .add(fx::SwitchPort("20:06:02:5a:1e:f0:00:41", 6).attach(kTarget2))));
    host_.emplace(host, dir_.file("host.json"));
  }
  // A 27xx board, whose serdes settings the command line saves and loads.
  void use_27xx() {
    fx::Adapter board("ZVS27B0002", "ZV2772");
    board.device(0x2261).subsystem(0x0201).pci("0000:43:00").set("profile", "27xx");
    board.add(fx::Function::fc("p", "20:00:02:5a:1e:43:00:00", "21:00:02:5a:1e:43:00:00")
                  .port("port_id", 0x020600)
                  .port("speed", 0x32)
                  .port("supported_speed", 0x32)
                  .chip("flash_block_size", 0x1000));
    fx::HostDescription host;
    host.add(board).fc_port("p", kHostNo);
    host_.emplace(host, dir_.file("host.json"));
  }

  // A converged network board, whose statistics the command line monitors.
  void use_converged() {
    fx::Adapter board("ZVS82C0003", "ZV8262");
    board.device(0x8021).subsystem(0x0301).pci("0000:45:00").set("profile", "k7x");
    board.add(fx::Function::fc("p", "20:00:02:5a:1e:45:00:00", "21:00:02:5a:1e:45:00:00").port("port_id", 0x030700));
    fx::HostDescription host;
    host.add(board).fc_port("p", kHostNo);
    host_.emplace(host, dir_.file("host.json"));
  }

  // The command line with the signal sent at driver request at (0: none).
  static Ending run(const std::vector<std::string>& words, std::uint64_t at = 0, int signal = 0) {
    zvsim::FcSignal::set(at, signal);
    Ending e;
    int result = -1;
    const int status = zvtest::run_library_entry(ZVKAVICLI, ZVFCCLI, words, &e.out, &result);
    // An exit hands back what the entry returned; a signal's end nothing.
    e.signalled = result == -1 && status > 128;
    e.code = e.signalled ? status - 128 : status;
    return e;
  }

  static const zvsim::Adapter& board() { return zvsim::current_host()->adapters.at(0); }
  std::string kept_path() const { return dir_.file("state") + "/store.json"; }
  static std::string settings_path() { return zv::sys_path(kInstallation) + "/agent.properties"; }
  static std::string text_of(const std::string& path) { return fs::exists(path) ? zvtest::read_file(path) : ""; }
  State state() const {
    return {zvsim::flash_image(board()), zvsim::read_memory(kHostNo, zvsim::Memory::nvram),
            text_of(zv::sys_path("/etc/agent.properties")), text_of(kept_path()), text_of(settings_path())};
  }
  void put_back(const State& s) const {
    zvsim::write_flash(board(), 0, s.flash);
    zvsim::write_memory(kHostNo, zvsim::Memory::nvram, 0, s.nvram);
    zvtest::write_file(zv::sys_path("/etc/agent.properties"), s.aliases);
    for (const auto& [path, text] : {std::pair{kept_path(), s.kept}, std::pair{settings_path(), s.settings}}) {
      // A file that was not there is not left empty: the driver reads an
      // empty store as a broken one.
      if (text.empty())
        fs::remove(path);
      else
        zvtest::write_file(path, text);
    }
  }
  // The files in the saves' folder, emptied.
  std::set<std::string> take_saves() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(saves_.path())) {
      names.insert(e.path().filename().string());
      fs::remove(e.path());
    }
    return names;
  }
  std::string save(const std::string& name) const { return saves_.file(name); }

  // The moments at which c is interrupted, of total requests: its first own
  // request (the test or walk has not begun), its last, and one between;
  // with early, also the first request of all (the start-up has built
  // nothing yet) and one in the middle of the start-up.
  // With every_own, each of its own requests instead.
  static std::vector<std::uint64_t> moments(const Command& c, std::uint64_t total, bool early, bool every_own) {
    const std::uint64_t own = std::min(c.own, total - 1);
    std::set<std::uint64_t> at = {total - own + 1, total - own / 2, total};
    if (every_own)
      for (std::uint64_t n = total - own + 1; n <= total; ++n) at.insert(n);
    if (early) at.insert({1, (total - own) / 2});
    at.erase(0);
    return {at.begin(), at.end()};
  }

  // c interrupted at each moment, by SIGINT and SIGTERM in turn. Returns how
  // many runs ended with the command line's result. The start-up is the same
  // for every command line: early asks for its moments too.
  int sweep(const Command& c, bool early = false, bool every_own = false) {
    const std::string words = joined(c.words);
    const State before = state();
    zvsim::FcSignal::clear();
    const Ending reference = run(c.words);
    const std::uint64_t total = zvsim::FcSignal::requests();
    // Undisturbed, after the runs of the command before it: what an
    // interrupted run left would show here.
    EXPECT_EQ(reference.code, c.result) << words << "\n" << reference.out;
    if (c.claim != nullptr) EXPECT_THAT(reference.out, HasSubstr(c.claim)) << words;
    const State after = state();
    EXPECT_EQ(take_saves(), std::set<std::string>(c.saves.begin(), c.saves.end())) << words;
    EXPECT_EQ(c.claim != nullptr, after != before || !c.saves.empty()) << words << ": what it changed";
    if (after != before) put_back(before);
    int results = 0;
    int signal = SIGTERM;
    for (std::uint64_t at : moments(c, total, early, every_own)) {
      signal = signal == SIGINT ? SIGTERM : SIGINT;
      const Ending e = run(c.words, at, signal);
      const std::string name =
          words + " at request " + std::to_string(at) + " of " + std::to_string(total) + ": " + e.text();
      const State now = c.claim != nullptr ? state() : before;
      const std::set<std::string> saved = take_saves();
      if (e.signalled) {
        EXPECT_EQ(e.code, signal) << name << "\n" << e.out;
        if (c.claim != nullptr) EXPECT_THAT(e.out, Not(HasSubstr(c.claim))) << name << "\n" << e.out;
        EXPECT_TRUE(now == before || now == after) << name << ": torn";
        // A save that did not finish wrote nothing, not even its
        // temporary file.
        EXPECT_EQ(saved, std::set<std::string>{}) << name;
      } else {
        // Only a command line that got as far as a change keeps its
        // result, and then it is the whole change and the result undisturbed.
        ++results;
        EXPECT_NE(c.claim, nullptr) << name << "\n" << e.out;
        EXPECT_EQ(e.code, c.result) << name << "\n" << e.out;
        if (c.claim != nullptr) EXPECT_THAT(e.out, HasSubstr(c.claim)) << name;
        EXPECT_TRUE(now == after) << name << ": not the whole change";
        EXPECT_EQ(saved, std::set<std::string>(c.saves.begin(), c.saves.end())) << name;
      }
      if (now != before) put_back(before);
    }
    return results;
  }
  // After the last sweep: the next command line runs as undisturbed.
  void runs_as_before(const Command& c) {
    const Ending e = run(c.words);
    EXPECT_EQ(e.code, c.result) << joined(c.words) << "\n" << e.out;
    take_saves();
  }

  zvtest::TempDir dir_{"interrupted"};
  zvtest::TempDir saves_{"saves"};
  fx::ScopedEnv state_{"ZV_SIM_STATE", dir_.file("state")};
  std::optional<fx::ScopedHost> host_;
};

// The tests and the reports change nothing: every moment ends them by the
// signal, also one in a test's run, between runs or as it prints its end.
TEST_F(InterruptedCommands, TestsAndReportsEndByTheSignal) {
  use_25xx();
  const Command commands[] = {
      {{"-kl", "0", "TC", "3"}, 0, 5},
      {{"-kr", "0", "TC", "2"}, 0, 24},
      {{"-fcp", "0", "TC", "2"}, 0, 16},
      {{"-ctp", "0", "TC", "2"}, 42, 4},
      {{"-ftr", "0", "TC", "1"}, 42, 2},
      {{"-fcep", "0", "-wwn", "21-00-02-5a-1e-51-00-00", "-C", "3"}, 0, 5},
      {{"-c", "all"}, 0, 3},
  };
  for (const Command& c : commands) EXPECT_EQ(sweep(c, &c == commands), 0) << joined(c.words);
  runs_as_before(commands[0]);
}

// The process's standard input open with nothing typed, as a terminal
// nobody types at, while it lives; the command lines forked meanwhile
// inherit it. At the end of its input an unending test ends by itself.
class InputLeftOpen {
 public:
  InputLeftOpen() : saved_(dup(STDIN_FILENO)) {
    if (pipe(fds_) == 0) dup2(fds_[0], STDIN_FILENO);
  }
  ~InputLeftOpen() {
    if (saved_ >= 0) {
      dup2(saved_, STDIN_FILENO);
      close(saved_);
    } else {
      close(STDIN_FILENO);
    }
    close(fds_[0]);
    close(fds_[1]);
  }
  InputLeftOpen(const InputLeftOpen&) = delete;
  InputLeftOpen& operator=(const InputLeftOpen&) = delete;

 private:
  int saved_;
  int fds_[2] = {-1, -1};
};

// A test or monitor that runs until it is stopped (a count of 0) ends by the
// signal at its next step, whether it comes in its first run or in a later
// one: the moments follow from its finite form, which makes the same
// requests up to its end.
TEST_F(InterruptedCommands, UnendingRunsEndByTheSignal) {
  const InputLeftOpen input;
  const struct {
    bool converged;  // on the converged board, else the 25xx board
    std::vector<std::string> finite, unending;
  } cases[] = {
      {false, {"-kr", "0", "TC", "1"}, {"-kr", "0", "TC", "0"}},
      {false, {"-kl", "0", "TC", "1"}, {"-kl", "0", "TC", "0"}},
      {false, {"-fcp", "0", "TC", "1"}, {"-fcp", "0", "TC", "0"}},
      {false,
       {"-fcep", "0", "-wwn", "21-00-02-5a-1e-51-00-00", "-C", "2"},
       {"-fcep", "0", "-wwn", "21-00-02-5a-1e-51-00-00", "-C", "0"}},
      {false, {"-ls", "0", "AP", "2", "SR", "5"}, {"-ls", "0", "AP", "0", "SR", "5"}},
      // The beacon's preset runs twelve passes, its "on" until stopped.
      {false, {"-tb", "0", "21-00-02-5a-1e-51-00-00", "1"}, {"-tb", "0", "21-00-02-5a-1e-51-00-00", "on"}},
      {true, {"-cna", "0", "--mon", "--dce", "AP", "2", "SR", "5"}, {"-cna", "0", "--mon", "--dce", "AP", "0", "SR", "5"}},
  };
  for (const auto& c : cases) {
    if (c.converged)
      use_converged();
    else
      use_25xx();
    zvsim::FcSignal::clear();
    EXPECT_EQ(run(c.finite).code, 0) << joined(c.finite);
    const std::uint64_t total = zvsim::FcSignal::requests();
    int signal = SIGINT;
    for (std::uint64_t at : {total - 1, total + 10}) {
      const Ending e = run(c.unending, at, signal);
      EXPECT_TRUE(e.signalled && e.code == signal)
          << joined(c.unending) << " at request " << at << ": " << e.text() << "\n" << e.out;
      signal = SIGTERM;
    }
  }
}

// Flash and NVRAM writes finish or are not started: a signal before the
// first write ends the command line with nothing changed, one that comes
// when the write is under way lets it finish, and its success stands. The
// alias goes to its file after the last request, so every signal comes
// before it; so does every save's file, and no temporary file stays.
TEST_F(InterruptedCommands, ChangesAndSavesAreWholeOrNotStarted) {
  use_25xx();
  // The board with newer boot code and firmware, as the composer lays them;
  // the image part of its flash is what a flash file holds.
  zvsim::Adapter newer = board();
  ASSERT_TRUE(newer.profile.has_value());
  newer.profile->versions.bios = {3, 70, 0, 0};
  newer.profile->versions.firmware = {8, 9, 1, 0};
  newer.profile->versions.multiboot = {8, 9, 1, 0};
  const Bytes composed = zvsim::compose_flash(newer);
  const std::string image = dir_.file("newer.bin");
  zvtest::write_file(image, std::string(composed.begin(), composed.begin() + 0x100000));
  const struct {
    Command command;
    bool finishes;  // a signal at one of its writes lets it finish
  } cases[] = {
      {{{"-b", "0", image}, 0, 12, "Flash update complete."}, true},
      {{{"-n", "0", "DR", "4"}, 0, 4, "HBA Parameters update complete."}, true},
      {{{"-ha", "0", "interrupted"}, 0, 1, "Update completed. Changes have been saved"}, false},
      {{{"-b", "0", "save", save("flash.bin")}, 0, 1, "Flash File saved successfully", {"flash.bin"}}, false},
      {{{"-r", "0", "save", save("nvram.dat")}, 0, 1, "HBA Parameters saved successfully", {"nvram.dat"}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(sweep(c.command) > 0, c.finishes) << joined(c.command.words);
  runs_as_before(cases[0].command);
}

// A change made by one driver request (a beacon, a target's link speed, a
// setting the board configuration or the NVRAM holds) keeps its result once
// it is made: a signal at any of the command's own requests ends it by the
// signal with nothing changed, or lets it finish, print its outcome and exit
// with its own code; never a change made and then the signal's end.
TEST_F(InterruptedCommands, OneRequestChangesKeepTheirResult) {
  const struct {
    bool k27xx;  // on the 27xx board, else the 25xx board
    Command command;
  } cases[] = {
      {false, {{"-a", "0"}, 0, 4, "Beacon ON (HBA instance 0"}},
      {false, {{"-q", "0", "21-00-02-5a-1e-51-00-00", "4"}, 0, 4, "New iiDMA setting (4 Gbps) has been applied"}},
      {false,
       {{"-e", "0", "20-00-02-5a-1e-51-00-00", "21-00-02-5a-1e-51-00-00", "0", "prim"},
        0,
        10,
        "HBA Parameters update complete."}},
      {true, {{"-fec", "0", "--enable"}, 0, 4, "Successful, please reboot"}},
      {true, {{"-bbcr", "0", "--enable", "5"}, 0, 4, "Successful, please reboot"}},
      {true, {{"-dport", "0", "--enable"}, 0, 8, "HBA Parameters update complete."}},
  };
  for (const auto& c : cases) {
    if (c.k27xx)
      use_27xx();
    else
      use_25xx();
    EXPECT_GT(sweep(c.command, false, true), 0) << joined(c.command.words);
  }
}

// The serdes settings of a 27xx board: their load writes flash, their save
// a file.
TEST_F(InterruptedCommands, SerdesSettingsWholeOrNotStarted) {
  use_27xx();
  const std::string serdes = dir_.file("serdes.dat");
  ASSERT_EQ(run({"-sp", "0", "save", serdes}).code, 0);
  std::string text = zvtest::read_file(serdes);
  const std::string line = "Reserved 0x0010 [0-FFFFFFFFh] = 0";
  ASSERT_NE(text.find(line), std::string::npos) << text.substr(0, 400);
  text.replace(text.find(line), line.size(), "Reserved 0x0010 [0-FFFFFFFFh] = 1234");
  zvtest::write_file(serdes, text);
  const Command load{{"-sp", "0", serdes}, 0, 3, "New serdes settings has been saved to HBA instance 0"};
  EXPECT_GT(sweep(load), 0);
  EXPECT_EQ(sweep({{"-sp", "0", "save", save("serdes.dat")}, 0, 3, "has been saved to file", {"serdes.dat"}}), 0);
  runs_as_before(load);
}

// The host-wide locks another process holds for long (a flash update, a
// writer of the same adapter), as the libraries make them: the flash lock
// of the driver library, and the adapters' write locks.
class HeldLocks {
 public:
  HeldLocks() {
    const unsigned short free_flash[1] = {1};
    unsigned short free_adapters[kAdapterSlots];
    for (unsigned short& v : free_adapters) v = 1;
    flash_ = zv::sem_open_initialised(zv::ipc_key(0x3D4), 1, 0644, free_flash);
    adapters_ = zv::sem_open_initialised(zv::ipc_key(0x3DA), kAdapterSlots, 0600, free_adapters);
    EXPECT_GE(flash_, 0);
    EXPECT_GE(adapters_, 0);
  }
  ~HeldLocks() {
    if (flash_held_) change_flash(1);
    if (adapters_held_) change_adapters(1);
  }
  HeldLocks(const HeldLocks&) = delete;
  HeldLocks& operator=(const HeldLocks&) = delete;

  void hold_flash() { flash_held_ = change_flash(-1); }
  void free_flash() { flash_held_ = !change_flash(1); }
  // Every adapter's: whichever slot the board falls on is held.
  void hold_adapters() { adapters_held_ = change_adapters(-1); }
  void free_adapters() { adapters_held_ = !change_adapters(1); }
  int flash_waiters() const { return semctl(flash_, 0, GETNCNT); }
  int adapter_waiters() const {
    int n = 0;
    for (int slot = 0; slot < kAdapterSlots; ++slot) n += std::max(0, semctl(adapters_, slot, GETNCNT));
    return n;
  }

 private:
  static constexpr int kAdapterSlots = 64;
  bool change_flash(short delta) {
    sembuf op{0, delta, SEM_UNDO};
    return semop(flash_, &op, 1) == 0;
  }
  bool change_adapters(short delta) {
    std::vector<sembuf> ops;
    for (int slot = 0; slot < kAdapterSlots; ++slot)
      ops.push_back({static_cast<unsigned short>(slot), delta, SEM_UNDO});
    return semop(adapters_, ops.data(), ops.size()) == 0;
  }
  int flash_ = -1, adapters_ = -1;
  bool flash_held_ = false, adapters_held_ = false;
};

// Whether the child has ended (it is not reaped here).
bool ended(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// A command line that waits for a lock another process holds ends at a
// termination signal, as it would anywhere else before its first change:
// by the signal, with nothing changed and no failure of what it only
// waited for reported. Its wait is seen by the lock's count of waiters: in
// its start-up (the driver library reads each port's flash layout as it
// loads), at the adapter's write lock, or at a flash read after it has
// the adapter's lock.
TEST_F(InterruptedCommands, AWaitForAnotherProcessEndsAtTheSignal) {
  use_27xx();
  enum class Wait { start_up, adapter_lock, flash_read };
  const struct {
    std::vector<std::string> words;
    Wait wait;
    int signal;
  } cases[] = {
      {{"-g"}, Wait::start_up, SIGINT},
      {{"-bbcr", "0", "--enable", "7"}, Wait::start_up, SIGTERM},
      {{"-bbcr", "0", "--enable", "7"}, Wait::adapter_lock, SIGINT},
      {{"-fec", "0", "--enable"}, Wait::adapter_lock, SIGTERM},
      {{"-n", "0", "LR", "9"}, Wait::adapter_lock, SIGINT},
      {{"-fec", "0", "--enable"}, Wait::flash_read, SIGINT},
  };
  for (const auto& c : cases) {
    const std::string words = joined(c.words);
    SCOPED_TRACE(words);
    const State before = state();
    HeldLocks locks;
    if (c.wait == Wait::start_up)
      locks.hold_flash();
    else
      locks.hold_adapters();
    Ending e;
    int result = -1;
    const int status = zvtest::run_library_entry(ZVKAVICLI, ZVFCCLI, c.words, &e.out, &result, [&](pid_t pid) {
      const auto waiting = [&] {
        return c.wait == Wait::adapter_lock ? locks.adapter_waiters() > 0 : locks.flash_waiters() > 0;
      };
      if (c.wait == Wait::flash_read) {
        // It has the adapter's lock once it stops waiting for it.
        while (locks.adapter_waiters() == 0 && !ended(pid)) sched_yield();
        locks.hold_flash();
        locks.free_adapters();
      }
      while (!waiting() && !ended(pid)) sched_yield();
      EXPECT_FALSE(ended(pid)) << "it never waited";
      kill(pid, c.signal);
    });
    e.signalled = result == -1 && status > 128;
    e.code = e.signalled ? status - 128 : status;
    EXPECT_TRUE(e.signalled && e.code == c.signal) << e.text() << "\n" << e.out;
    for (const char* failure : {"Unable", "No compatible HBA", "could not be loaded", "failed"})
      EXPECT_THAT(e.out, Not(HasSubstr(failure)));
    EXPECT_TRUE(state() == before) << "changed";
  }
  // With nothing held, the next one runs whole.
  EXPECT_EQ(run({"-bbcr", "0", "--enable", "7"}).code, 0);
}

// A process killed between making one of the driver library's locks and
// setting it free (the first command after a boot, cut short) left the set
// at 0, never operated on: the next command lines make it again and run as
// ever, each at once.
TEST_F(InterruptedCommands, ALockLeftHalfMadeDoesNotStallTheNextCommand) {
  use_27xx();
  const struct {
    const char* lock;
    key_t key;
  } cases[] = {{"flash", 0x3D4}, {"device database", 0x33D}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lock);
    zvtest::remove_semaphores({c.key});
    ASSERT_GE(semget(zv::ipc_key(c.key), 1, 0644 | IPC_CREAT | IPC_EXCL), 0);
    for (const std::vector<std::string>& words : {std::vector<std::string>{"-g"}, {"-fec", "0", "--info"}}) {
      const Ending e = run(words);
      EXPECT_EQ(e.code, 0) << joined(words) << "\n" << e.out;
      EXPECT_THAT(e.out, HasSubstr("ZV2772")) << joined(words);
    }
    const int id = semget(zv::ipc_key(c.key), 0, 0);
    ASSERT_GE(id, 0);
    EXPECT_EQ(semctl(id, 0, GETVAL), 1) << "left free";
  }
}

// A driver library that fails to load (its port count never answered) is
// loaded again for every instance the start-up walks over, thousands of
// them: a signal during that walk ends the command line by the signal, a
// few requests later, without a failure named.
TEST_F(InterruptedCommands, AStartUpWhoseLibraryNeverLoadsEndsAtTheSignal) {
  use_27xx();
  // The library's first request of a load: the number of ports.
  constexpr std::uint64_t kPortCount = 16;
  zvsim::Faults::set(zvsim::Channel::fc, kPortCount, {0, 6, {}});
  const struct {
    std::uint64_t at;
    int signal;
  } cases[] = {{1, SIGINT}, {1, SIGTERM}, {5, SIGTERM}};
  for (const auto& c : cases) {
    SCOPED_TRACE("signal " + std::to_string(c.signal) + " at request " + std::to_string(c.at));
    const Ending e = run({"-g"}, c.at, c.signal);
    EXPECT_TRUE(e.signalled && e.code == c.signal) << e.text() << "\n" << e.out;
    EXPECT_LE(zvsim::FcSignal::requests(), c.at + 2) << "the walk went on after the signal";
    for (const char* failure : {"Unable", "No compatible HBA", "could not be loaded", "failed"})
      EXPECT_THAT(e.out, Not(HasSubstr(failure)));
  }
  zvsim::Faults::reset();
  EXPECT_EQ(run({"-g"}).code, 0);
}

// The interactive shell through the outside program, its input open and
// nothing more typed: a signal while it waits at a prompt (the main menu's,
// or a feature menu's) ends it by that signal at once; one while it runs the
// target beacon, which only Enter stops, ends the beacon and then the shell.
TEST_F(InterruptedCommands, PromptsReturnOnTheSignal) {
  use_25xx();
  constexpr const char* kPrompt = "Enter Selection: ";
  const struct {
    const char* typed;  // before the moment of the signal
    const char* cue;    // what the shell shows by then,
    int cues;           // how many times
    int signal;
  } cases[] = {
      {"", kPrompt, 1, SIGINT},
      {"", kPrompt, 1, SIGTERM},
      {"5\n", kPrompt, 2, SIGINT},
      // Beacon, its targets, the port, its first target, then the beacon.
      {"11\n2\n1\n1\n3\n", "Press <Enter> to abort", 1, SIGTERM},
  };
  for (const auto& c : cases) {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    std::vector<std::string> words;
    if (const char* emulator = std::getenv("ZV_TEST_EMULATOR"); emulator != nullptr && *emulator != '\0')
      words.emplace_back(emulator);
    words.insert(words.end(), {ZVFCCLI, "--shell"});
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      dup2(out[1], STDERR_FILENO);
      for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    ASSERT_EQ(write(in[1], c.typed, std::strlen(c.typed)), static_cast<ssize_t>(std::strlen(c.typed)));
    std::string seen;
    bool sent = false;
    char chunk[4096];
    for (;;) {
      const ssize_t n = read(out[0], chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      seen.append(chunk, static_cast<std::size_t>(n));
      if (!sent && zvtest::count(seen, c.cue) >= c.cues) {
        kill(pid, c.signal);
        sent = true;
        // Should the signal not end it, the end of its input does.
        close(in[1]);
      }
    }
    if (!sent) close(in[1]);
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(sent) << c.typed << "\n" << seen;
    ASSERT_TRUE(WIFSIGNALED(status)) << c.typed << ": " << status << "\n" << seen;
    EXPECT_EQ(WTERMSIG(status), c.signal) << c.typed;
  }
}

}  // namespace
