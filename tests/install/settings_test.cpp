// The settings table: every key of every settings file the installation lays
// (itcli.cfg, tfcli.properties, menu.properties, the agent settings, the
// flash versions, the exit-code list and the supported-adapter list) and
// every setting the help texts document, set in the installed file of the
// test's root and shown at work through the command line that reads it, run
// on the demo host as the installed launchers run it. Each row runs its
// command with a value that shows the setting's effect and with one that
// does not; a value the reader does not take (a word, a number beyond its
// field, one that would wrap to another) acts as the setting's default and,
// in itcli.cfg, draws a warning that is itself shown. A setting that has no
// effect, or whose effect this host cannot show, stands in the table at the
// end with the reason.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine_run.h"
#include "install_root.h"
#include "program.h"
#include "sysv_sets.h"
#include "zvsim/host.h"
#include "zvsim/iscsi.h"
#include "zvsim/iscsi_blocks.h"
#include "zvsim/iscsi_sessions.h"
#include "tempdir.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

namespace fs = std::filesystem;
using installtest::host_path;
using installtest::kInstallDir;

// ---------------------------------------------------------------- files

enum class File { itcli, tfcli, menu, agent, local_agent, flashcfg, exit_codes, adapters };

std::string path_of(File f) {
  switch (f) {
    case File::itcli: return host_path(kInstallDir + "/itcli.cfg");
    case File::tfcli: return host_path(kInstallDir + "/tfcli.properties");
    case File::menu: return host_path(kInstallDir + "/menu.properties");
    case File::agent: return host_path("/etc/agent.properties");
    case File::local_agent: return host_path(kInstallDir + "/agent.properties");
    case File::flashcfg: return host_path(kInstallDir + "/flashcfg.properties");
    case File::exit_codes: return host_path(kInstallDir + "/fctcli-exitcodes.txt");
    case File::adapters: return host_path(kInstallDir + "/adapters_adapter_provider.properties");
  }
  return {};
}

const char* name_of(File f) {
  switch (f) {
    case File::itcli: return "itcli.cfg";
    case File::tfcli: return "tfcli.properties";
    case File::menu: return "menu.properties";
    case File::agent: return "/etc/agent.properties";
    case File::local_agent: return "agent.properties";
    case File::flashcfg: return "flashcfg.properties";
    case File::exit_codes: return "fctcli-exitcodes.txt";
    case File::adapters: return "adapters_adapter_provider.properties";
  }
  return "";
}

struct Key {
  File file;
  std::string key;
  std::string value;
};

// The lists of models (flash versions, supported adapters) are rows of
// comma-separated fields: the key is the fields that name the model, with
// their last comma.
bool listed(File f) { return f == File::flashcfg || f == File::adapters; }

// The line that sets the key, as each file writes it.
std::string line_of(const Key& k) {
  if (listed(k.file)) return k.key + k.value;
  return k.file == File::itcli ? k.key + " = " + k.value : k.key + "=" + k.value;
}

// Whether the line sets the key (a commented one of itcli.cfg counts: the
// shipped file names the keys it leaves at their defaults that way).
bool sets(const std::string& line, const Key& k) {
  std::string l = line;
  if (k.file == File::itcli && l.rfind("# ", 0) == 0) l = l.substr(2);
  if (l.rfind(k.key, 0) != 0) return false;
  if (listed(k.file)) return true;
  const std::string rest = l.substr(k.key.size());
  return rest.empty() || rest[0] == '=' || rest[0] == ' ';
}

// The installed files with the keys set for the scope: a line that sets a
// key takes its new value, a key the file lacks is added at its end; every
// file is put back as it was.
class Settings {
 public:
  explicit Settings(const std::vector<Key>& keys) {
    for (const Key& k : keys) {
      const std::string path = path_of(k.file);
      if (kept_.count(path) == 0) kept_[path] = zvtest::read_file(path);
      std::string text = zvtest::read_file(path);
      std::string out;
      bool done = false;
      std::size_t at = 0;
      while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!done && sets(line, k)) {
          out += line_of(k) + "\n";
          done = true;
        } else {
          out += line + "\n";
        }
        at = end == std::string::npos ? text.size() : end + 1;
      }
      if (!done) out += line_of(k) + "\n";
      write(path, out);
    }
  }
  ~Settings() {
    for (const auto& [path, text] : kept_) write(path, text);
  }
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

 private:
  // In place, so the file keeps its owner and mode (the readers ask for them).
  static void write(const std::string& path, const std::string& text) {
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size())) << path;
    close(fd);
  }
  std::map<std::string, std::string> kept_;
};

// ---------------------------------------------------------------- runs

enum class Program { fc, fc_shell, it };

struct Command {
  Program program;
  std::vector<std::string> words;
  std::string typed;  // the console's input, as a user types it
};

std::string shown(const Command& c) {
  std::string s = c.program == Program::it ? "zvitcli" : c.program == Program::fc ? "zvfccli" : "zvfccli --shell";
  for (const std::string& w : c.words) s += " " + w;
  return s;
}

// What one run left: its exit status, its standard output and error, and the
// trace files it wrote (by name: the iSCSI command line's beside itcli.cfg,
// the device library's in the working directory), removed after the run.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  std::map<std::string, std::string> files;
  std::string all() const { return out + err; }
};

// The trace files a run may write, looked for in the installation directory
// and the run's working directory.
bool trace_file(const std::string& name) {
  return name.find("trace") != std::string::npos || name.find(".old") != std::string::npos ||
         name.find(".archive") != std::string::npos || name.find(".log") != std::string::npos;
}

std::string work_dir() { return host_path("/var/tmp/settings-work"); }

// The installed main library, loaded once; each run forks from it, so every
// command starts a fresh process that reads the settings anew, as the
// launcher does, without the cost of starting a program.
void* installed_library() {
  static void* handle =
      dlopen(host_path(installtest::kLibraryDir + "/libkavicli_adapter_provider.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  return handle;
}

// The child: the launcher's part, on the words (the program's name first).
int launch(Program program, std::vector<std::string> words) {
  void* library = installed_library();
  if (library == nullptr) return 1;
  if (program == Program::it) {
    zvitcli::Engine e{};
    if (!zvitcli::resolve_all(library, &e)) return 1;
    words.insert(words.begin(), "zvitcli");
    return zvitcli::run(e, [&] { return words; });
  }
  words.insert(words.begin(), "zvfccli");
  std::vector<char*> vector;
  for (std::string& w : words) vector.push_back(w.data());
  vector.push_back(nullptr);
  if (program == Program::fc_shell) {
    auto start = reinterpret_cast<void (*)(int, char**)>(dlsym(library, "initialize"));
    auto shell = reinterpret_cast<int (*)()>(dlsym(library, "TCFX_Interactive"));
    if (start == nullptr || shell == nullptr) return 1;
    start(static_cast<int>(vector.size()) - 1, vector.data());
    return shell();
  }
  auto run = reinterpret_cast<int (*)(int, char**)>(dlsym(library, "RunFCCommandLine"));
  return run != nullptr ? run(static_cast<int>(vector.size()) - 1, vector.data()) : 1;
}

void take_trace_files(const std::string& dir, Outcome* o) {
  if (!fs::is_directory(dir)) return;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || !trace_file(name)) continue;
    o->files[name] = zvtest::read_file(e.path().string());
    fs::remove(e.path());
  }
}

Outcome run(const Command& c) {
  if (installed_library() == nullptr) {
    ADD_FAILURE() << "the installed main library did not load: " << dlerror();
    return {};
  }
  zvtest::make_dirs(work_dir());
  const std::string io = host_path("/var/tmp/settings-io");
  zvtest::make_dirs(io);
  zvtest::write_file(io + "/in", c.typed);
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child == 0) {
    const int in = open((io + "/in").c_str(), O_RDONLY);
    const int out = open((io + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open((io + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(work_dir().c_str()) != 0)
      _exit(127);
    // A command that never ends fails its row instead of holding the test.
    alarm(300);
    const int rc = launch(c.program, c.words);
    std::fflush(stdout);
    std::fflush(stderr);
    // At once: the leak pass of the sanitizer lane would cost more than the
    // command, and the launchers' own runs hold it elsewhere.
    _exit(rc & 0xFF);
  }
  Outcome o;
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return o;
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  o.out = zvtest::read_file(io + "/out");
  o.err = zvtest::read_file(io + "/err");
  take_trace_files(host_path(kInstallDir), &o);
  take_trace_files(work_dir(), &o);
  return o;
}

// ---------------------------------------------------------------- effects

// Whether a run shows the setting's effect, and what it looks for.
struct Effect {
  std::string what;
  std::function<bool(const Outcome&)> test;
};

Effect text(const std::string& t) {
  return {"prints \"" + t + "\"", [t](const Outcome& o) { return o.all().find(t) != std::string::npos; }};
}
Effect on_stdout(const std::string& t) {
  return {"prints \"" + t + "\" on standard output",
          [t](const Outcome& o) { return o.out.find(t) != std::string::npos; }};
}
Effect matches(const std::string& pattern) {
  return {"prints a line matching " + pattern, [pattern](const Outcome& o) {
            return std::regex_search(o.all(), std::regex(pattern, std::regex::multiline));
          }};
}
Effect status(int code) {
  return {"exits " + std::to_string(code), [code](const Outcome& o) { return o.status == code; }};
}
Effect file_with(const std::string& name, const std::string& t) {
  return {"writes " + name + " holding \"" + t + "\"", [name, t](const Outcome& o) {
            const auto it = o.files.find(name);
            return it != o.files.end() && it->second.find(t) != std::string::npos;
          }};
}
Effect file_matching(const std::string& name, const std::string& pattern) {
  return {"writes " + name + " with a line matching " + pattern, [name, pattern](const Outcome& o) {
            const auto it = o.files.find(name);
            return it != o.files.end() && std::regex_search(it->second, std::regex(pattern, std::regex::multiline));
          }};
}
Effect file_ending(const std::string& suffix) {
  return {"writes a file whose name ends in " + suffix, [suffix](const Outcome& o) {
            for (const auto& [name, content] : o.files)
              if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                return true;
            return false;
          }};
}
// A structure dump under its caller's title: a field line of the record
// within the two lines after it.
Effect dump_after(const std::string& title, const std::string& word) {
  return {"dumps \"" + word + "\" under \"" + title + "\"", [title, word](const Outcome& o) {
            const std::string all = o.all();
            for (std::size_t at = all.find(title + "\n"); at != std::string::npos; at = all.find(title + "\n", at + 1)) {
              std::size_t end = at + title.size() + 1;
              for (int i = 0; i < 2 && end < all.size(); ++i) end = std::min(all.find('\n', end) + 1, all.size());
              if (all.substr(at, end - at).find(word) != std::string::npos) return true;
            }
            return false;
          }};
}
Effect no(Effect e) {
  return {"does not " + e.what, [t = e.test](const Outcome& o) { return !t(o); }};
}

// ---------------------------------------------------------------- the table

// How a value the reader does not take acts: as the value with the effect,
// or as the one without (the setting's default either way).
enum class Acts { on, off };

struct Row {
  File file;
  std::string key;
  std::string on;   // a value that shows the effect
  std::string off;  // one that does not
  Command command;
  Effect effect;
  std::string bad;         // a value the reader does not take (outside itcli.cfg "" tries none)
  Acts bad_acts = Acts::off;
  std::vector<Key> also = {};  // settings the effect needs besides the key
  bool warns = true;           // whether the bad value's warning can reach the console
  // What the command needs on the simulated host besides the demo host's
  // own, laid before each run and taken away after it.
  std::function<void()> scene = {};
};

Command fc(std::vector<std::string> words) { return {Program::fc, std::move(words), ""}; }
Command shell(std::string typed) { return {Program::fc_shell, {}, std::move(typed)}; }
Command it(std::vector<std::string> words, std::string typed = "") {
  return {Program::it, std::move(words), std::move(typed)};
}

// The FC command line's main menu, left at once.
const Command kMainMenu = shell("0\n");
// The iSCSI command line's menus, left at once.
const Command kItMenus = it({}, "9\n");
// A command of the iSCSI command line that fails with its errors.
const Command kItError = it({"-l", "9"});
constexpr const char* kItErrorLine = "Error: No TGT to operate on was specified.";
// A command of the iSCSI command line with its results and a full port load.
const Command kItList = it({"-i"});

Key itcli(const std::string& k, const std::string& v) { return {File::itcli, k, v}; }

std::string missing_file() { return host_path("/var/tmp/settings-missing.bin"); }
std::string edc_file() { return host_path("/var/tmp/settings-edc.hex"); }
std::string some_file() { return host_path(kInstallDir + "/flashcfg.properties"); }

// The demo host with its K7X adapter made one of the Vura Tovrin boards and
// its Birch iSCSI adapter a Cedar one (ports 2 and 3, 4 and 5), as the host
// the simulator takes for the runs that follow.
void other_host() {
  std::string text(zvsim::demo_host_text());
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"\"subsystem\": \"0x0801\"", "\"subsystem\": \"0x0228\""},
                                 {"\"device\": \"0x8032\"", "\"device\": \"0x8042\""}}) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }
  const std::string path = host_path("/var/tmp/settings-host.json");
  zvtest::write_file(path, text);
  setenv("ZV_SIM_HOST", path.c_str(), 1);
}

const std::vector<Row>& rows() {
  static const std::vector<Row> table = [] {
    std::vector<Row> r;
    const auto tf = [&](const char* key, const char* on, const char* off, Command c, Effect e, Acts bad_acts) {
      r.push_back({File::tfcli, key, on, off, std::move(c), std::move(e), "4294967297", bad_acts});
    };
    // ---- tfcli.properties: a value that is no whole number of an int (a
    // word, or one that would wrap to 1) reads as the absent key, 0.
    tf("node.app.core.messages.disable", "0", "1", fc({"-g"}), text("Info: Found Zelvor HBA - instance (0)"), Acts::on);
    tf("node.hba.subsystem.display.enable", "1", "0", fc({"-i", "0"}), text("KXC Chip Revision"), Acts::off);
    tf("node.app.messages.trace.enable", "1", "0", kMainMenu, text("Debug: InitMenus: Enter"), Acts::off);
    tf("node.hba.virtual.qos.enable", "1", "0", fc({"-qos", "-h"}), text("Set the QoS of virtual ports:"), Acts::off);
    tf("node.hba.virtual.vf.enable", "1", "0", fc({"-qos", "-h"}), text("Virtual Fabric Quality of Service (QoS)"),
       Acts::off);
    tf("node.agent.fabric.scanning.enable", "1", "0", fc({"-tp"}), no(text("Topology support is currently disabled!")),
       Acts::off);
    tf("node.hba.utility.bootupdate.enable", "1", "0", fc({"-b", "0", "-rg", "boot", missing_file()}),
       no(text("Unrecognized command line option 'boot'!")), Acts::off);
    tf("node.hba.utility.fwupdate.enable", "1", "0", fc({"-b", "0", "-rg", "fw", missing_file()}),
       no(text("Unrecognized command line option 'fw'!")), Acts::off);
    tf("node.hba.utility.fwtable.enable", "1", "0", fc({"-u", "0", missing_file()}), no(status(136)), Acts::off);
    tf("node.hba.utility.edc.enable", "1", "0", fc({"-sfp", "8", "--load", edc_file()}),
       text("Selected option is unsupported with current libzvsdm version!"), Acts::off);
    tf("node.host.monitor.temperature.enable", "1", "0", fc({"-tm"}), status(0), Acts::off);
    tf("node.hba.diagnostics.fcping.enable", "1", "0", fc({"-fcp", "0", "21-00-02-5A-1E-B2-00-00"}),
       no(status(136)), Acts::off);
    tf("node.hba.diagnostics.extended.enable", "1", "0", fc({"-kl", "0", "LT", "5"}),
       no(text("Invalid diagnostics option")), Acts::off);
    tf("node.fcoe.k7x.loopback.enable", "1", "0", fc({"-kl", "5"}), status(0), Acts::off);
    tf("node.hba.nvram.program.enable", "1", "0", fc({"-pn", "0"}), text("Option requires additional input(s)!"),
       Acts::off);
    tf("node.cna.diag.intloopback.enable", "1", "0", fc({"-kl", "5", "LT", "1"}), status(0), Acts::off);
    // The OEM template of type 0 (EMC) on the second port of the 25xx board.
    tf("node.config.oem69.template.enable", "1", "0", fc({"-n", "1", "EMC"}), status(0), Acts::off);
    tf("node.hba.stats.temperature.enable", "1", "0", shell("9\n0\n"), text(":\tTemperature Monitoring\n"),
       Acts::off);
    // The loopback types of the 25xx port's diagnostics.
    tf("node.hba.diagnostics.maxio.enable", "1", "0", shell("8\n1\n1\n3\n7\n0\n"), text(":\tMax BiDi Loopback\n"),
       Acts::off);
    // The FCoE engine's help shows the command of each switch that is on.
    const std::pair<const char*, const char*> engine[] = {
        {"node.alder.params.retrycount.enable", "FCoE Retry Count Parameter:"},
        {"node.alder.params.updatefwtimeout.enable", "FCoE Firmware Update TimeOut Parameter:"},
        {"node.alder.params.timeout.enable", "FCoE TimeOut:"},
        {"node.alder.params.fcmap.enable", "FCoE FC Map:"},
        {"node.alder.mon.asic.enable", "FCoE ASIC Statistics:"},
        {"node.alder.mon.cpu.enable", "FCoE CPU Statistics:"},
        {"node.alder.mon.fc.enable", "FCoE FC Statistics:"},
        {"node.alder.mon.ethernet.enable", "FCoE Ethernet Statistics"},
        {"node.alder.reset.fcoe.enable", "FCoE Reset:"},
        {"node.alder.diag.memory.enable", "FCoE Memory Access:"},
        {"node.alder.logs.panic.enable", "FCoE Panic Log:"},
    };
    for (const auto& [key, block] : engine) tf(key, "1", "0", fc({"-fcoe", "-h"}), text(block), Acts::off);
    // The FCoE engine's statistics menu of the shell.
    tf("node.alder.mon.nsl.enable", "1", "0", shell("13\n5\n2\n0\n"), text("Network Interface Stats"), Acts::off);

    // ---- menu.properties: 1 offers a command (its help) and its main menu
    // row, 0 takes them away; a value that is no whole number names no gate.
    // The command line's reader takes a gate it cannot read as one the file
    // does not name (its help leaves the block out); the main menu's takes
    // it as the row the driver's rules allow.
    const auto gate = [&](const char* key, Command c, Effect e, Acts bad_acts) {
      r.push_back({File::menu, key, "1", "0", std::move(c), std::move(e), "4294967297", bad_acts});
    };
    const std::pair<const char*, const char*> helps[] = {
        {"ENABLE_GENERAL_INFO", "\n   -g "},
        {"ENABLE_HBA_INFORMATION", "\n   -i "},
        {"ENABLE_HBA_PARAMETERS", "Table 1: HBA Parameters Settings (NVRAM)"},
        {"ENABLE_TARGET_LIST", "\n   -t "},
        {"ENABLE_TARGET_LINK_SPEED", "iiDMA legend:"},
        {"ENABLE_TARGET_PERSISTENT_BINDING", "\n   -p "},
        {"ENABLE_SELECTIVE_LUNS", "\n   -m "},
        {"ENABLE_BOOT_DEVICE_SELECTION", "\n   -e "},
        {"ENABLE_DRIVER_SETTINGS", "Table 3: Driver Settings"},
        {"ENABLE_UTILITIES", "\n   -b "},
        {"ENABLE_BEACON", "\n   -tb "},
        {"ENABLE_DIAGNOSTICS", "Table 2: HBA Diagnostics Configuration Settings"},
        {"ENABLE_STATISTICS", "Table 4: HBA Statistics Options"},
        {"ENABLE_SWITCH", "\n   -sw "},
        {"ENABLE_VIRTUAL", "\n   -vp "},
    };
    for (const auto& [key, block] : helps) gate(key, fc({"-h"}), text(block), Acts::off);
    const std::pair<const char*, const char*> menu_rows[] = {
        {"ENABLE_GENERAL_INFO", ":\tGeneral Information\n"}, {"ENABLE_HBA_INFORMATION", ":\tHBA Information \n"},
        {"ENABLE_HBA_PARAMETERS", ":\tHBA Parameters\n"},    {"ENABLE_TARGET_LIST", ":\tTarget/LUN List\n"},
        {"ENABLE_TARGET_LINK_SPEED", ":\tiiDMA Settings\n"}, {"ENABLE_UTILITIES", ":\tUtilities\n"},
        {"ENABLE_BEACON", ":\tBeacon\n"},                    {"ENABLE_DIAGNOSTICS", ":\tDiagnostics\n"},
        {"ENABLE_STATISTICS", ":\tStatistics\n"},            {"ENABLE_SWITCH", ":\tSwitch\n"},
        {"ENABLE_VIRTUAL", ":\tVirtual\n"},                  {"ENABLE_QOS", ":\tQoS\n"},
        {"ENABLE_FCOE", ":\tFCoE\n"},                        {"ENABLE_USAGE", ":\tHelp\n"},
    };
    for (const auto& [key, row] : menu_rows) gate(key, kMainMenu, text(row), Acts::on);

    // ---- The lists: an edited row is what the command line shows and
    // acts on.
    r.push_back({File::exit_codes, "3", "=FILE_WRITE_FAILED,A description of this host",
                 "=FILE_WRITE_FAILED,Unable to write the file (nothing or not all of it was written)", fc({"-ei"}),
                 text("A description of this host"), ""});
    r.push_back({File::adapters, "0x0101,0x1E5A,KXC2532,", "A board of this host,TRUE", "ZV2562 dual-port 8Gb FC HBA,TRUE",
                 fc({"-i", "0"}), text("HBA Description                : A board of this host\n"), ""});
    // The flash versions the update wizard keeps each model at: a model it
    // lists is updated from the image named, one it does not is left alone.
    r.push_back({File::flashcfg, "0x0101,", "0x1E5A,ZV2562,3.00,2.00,1.00,8.05.00,settings-zv2562.bin,1.00.00",
                 "0x1590,ZV2562,3.00,2.00,1.00,8.05.00,settings-zv2562.bin,1.00.00", fc({"-b", "0", "-op", "0"}),
                 text("Unable to open boot/multi-boot image file (settings-zv2562.bin)!"), ""});

    // ---- itcli.cfg: the help's words (on, off) and the older ones (true,
    // false); a value the key does not take keeps its default, with the
    // warning.
    const auto ic = [&](const char* key, const char* on, const char* off, Command c, Effect e, const std::string& bad,
                        Acts bad_acts, std::vector<Key> also = {}, bool warns = true) {
      r.push_back({File::itcli, key, on, off, std::move(c), std::move(e), bad, bad_acts, std::move(also), warns});
    };
    ic("iscsi.cli.clear.screen", "on", "off", kItMenus, text("\033[H\033[2J"), "maybe", Acts::on);
    ic("iscsi.cli.trace.level", "400", "100", kItList, text("Debug: Entering: "), "abc", Acts::off);
    ic("iscsi.cli.trace.level", "100", "0", kItError, text(kItErrorLine), "-5", Acts::on);
    ic("iscsi.cli.trace.output.setlevelonly", "off", "on", kItError, text(kItErrorLine), "maybe", Acts::on);
    ic("iscsi.cli.trace.output.buffered", "on", "off", kItError, on_stdout(kItErrorLine), "maybe", Acts::off);
    ic("iscsi.cli.trace.output.console", "on", "off", kItError, text(kItErrorLine), "no", Acts::on);
    ic("iscsi.cli.result.output.console", "on", "off", kItList, text("HBA Model: ZVA4032"), "maybe", Acts::on);
    // Menus reach the console without the results only through this key.
    ic("iscsi.cli.menu.output.console", "on", "off", kItMenus, text("Select HBA Port"), "maybe", Acts::on,
       {itcli("iscsi.cli.result.output.console", "off")}, false);
    ic("iscsi.cli.trace.output.console.datetimeprefix", "on", "off", kItError,
       matches("^[0-9]{2}/[0-9]{2}/[0-9]{4}-[0-9]{2}:[0-9]{2}:[0-9]{2}> Error: "), "maybe", Acts::off);
    ic("iscsi.cli.trace.output.src.line.and.file", "on", "off", kItError,
       matches(std::string(kItErrorLine) + " \\([0-9]+ [a-z_]+\\.cpp\\)"), "maybe", Acts::off);
    ic("iscsi.cli.trace.output.file", "on", "off", kItList, file_with("itcli.trace", "Info: Loading iSCSI Data"),
       "itcli.trace", Acts::off);
    ic("iscsi.cli.trace.output.file.datetimeprefix", "on", "off", kItList,
       file_matching("itcli.trace", "^[0-9]{2}/[0-9]{2}/[0-9]{4}-[0-9:]{8}> Info: Loading"), "maybe", Acts::on,
       {itcli("iscsi.cli.trace.output.file", "on")});
    ic("iscsi.cli.trace.output.file.filename", "other.trace", "itcli.trace", kItList,
       file_with("other.trace", "Info: Loading iSCSI Data"), "", Acts::off, {itcli("iscsi.cli.trace.output.file", "on")});
    ic("iscsi.cli.trace.output.file.maxsize", "100", "0", kItList, file_ending("itcli.trace.archive"), "-1", Acts::off,
       {itcli("iscsi.cli.trace.output.file", "on")});
    ic("iscsi.cli.trace.output.file.archive.filename.extension", "old", "archive", kItList,
       file_ending("itcli.trace.old"), "", Acts::off,
       {itcli("iscsi.cli.trace.output.file", "on"), itcli("iscsi.cli.trace.output.file.maxsize", "100")});
    // The device library's trace.
    ic("iscsi.sdm.trace.output.console", "on", "off", kItList, matches("^\\[.*\\] .*\\.cpp\\([0-9]{4}\\): "), "maybe",
       Acts::off);
    ic("iscsi.sdm.trace.output.file", "on", "off", kItList, file_ending("sdm.0.trace"), "maybe", Acts::off);
    ic("iscsi.sdm.trace.output.to.one.file", "on", "off", kItList, file_ending("sdm.allports.trace"), "maybe",
       Acts::off, {itcli("iscsi.sdm.trace.output.file", "on")});
    ic("iscsi.sdm.trace.output.file.filename", "dev", "sdm", kItList, file_ending("dev.0.trace"), "", Acts::off,
       {itcli("iscsi.sdm.trace.output.file", "on")});
    ic("iscsi.sdm.trace.output.file.filename.extension", "log", "trace", kItList, file_ending("sdm.0.log"), "",
       Acts::off, {itcli("iscsi.sdm.trace.output.file", "on")});
    ic("iscsi.sdm.trace.level", "1000", "50", kItList, text("Enter: OSD_SDSend"), "7", Acts::off,
       {itcli("iscsi.sdm.trace.output.console", "on")});
    // The records the port load dumps at the memory-dump level.
    ic("iscsi.cli.trace.output.dump.mem.portal", "on", "off", kItList, text(" Value Portal "), "maybe", Acts::on,
       {itcli("iscsi.cli.trace.level", "600")});
    ic("iscsi.cli.trace.output.dump.mem.fw", "on", "off", kItList, text(" Value FW "), "maybe", Acts::on,
       {itcli("iscsi.cli.trace.level", "600")});
    // The records each port's load dumps after it reads them, the whole
    // entry, and the device database entries its target load reads.
    const std::tuple<const char*, const char*, const char*> dumps[] = {
        {"node", "Dump after call SDGetHbaDeviceNodePropertyiSCSI", " Value Node "},
        {"chip", "Dump after call SDGetHbaDeviceChipPropertyiSCSI", " Value Chip "},
        {"params", "Dump after call SDGetHBALevelParams", " Value HBAParams "},
        {"isns", "Dump after call SDGet_iSNSDiscoveryConfig", " Value ISNS "},
        {"bootcode", "Dump after call SDGetBootcodeInfo", " Value BOOTCODE "},
        {"hbaentry", "Dump of hbaEntry_t after all SDM calls", " Value HBAEntry "},
        {"ddb", "After call SDGetDDBEntry", " Value ddb "},
    };
    for (const auto& [key, title, word] : dumps)
      ic((std::string("iscsi.cli.trace.output.dump.mem.") + key).c_str(), "on", "off", kItList,
         dump_after(title, word), "maybe", Acts::on, {itcli("iscsi.cli.trace.level", "600")});
    // The port named keeps its InitFW image as its save writes it; the next
    // load of every port compares what it reads with it and shows each field
    // that changed meanwhile. Here the first port's keep-alive time is saved
    // through the menus and its firmware defaults restored, which loads the
    // ports again.
    ic("iscsi.cli.trace.output.dump.mem.fw.cmp.inst", "0", "1",
       it({}, "4\n3\n3\n2\nKeepAliveTO\n77\n\n14\nYES\n\n8\n4\nN\nN\n\nN\nN\nN\nN\nN\n10\n9\n"),
       text("*** MODIFIED Value DeviceInfo.keepAliveTimeout; Previous value follows:\n"), "abc", Acts::on,
       {itcli("iscsi.cli.trace.level", "600")});
    // The codes: bits of 0 to 4, and 5 to 29 naming this system with "l".
    ic("iscsi.cli.trace.config.0.code", "1", "0", it({"-lb", "2"}), status(100), "-1", Acts::off);
    ic("iscsi.cli.trace.config.1.code", "0", "1", kItList, text("HBA Model: ZVA4032"), "4294967297", Acts::on);
    ic("iscsi.cli.trace.config.1.code", "0", "8", kItList, text("HBA Model: DUV8342"), "12ab", Acts::on);
    ic("iscsi.cli.trace.config.2.code", "0", "1", it({"-c", "2"}), text("IPv6"), "x", Acts::on);
    ic("iscsi.cli.trace.config.3.code", "1", "0", it({"-dumpnvram", "0", host_path("/var/tmp/settings-nvram.bin")}),
       text("Retrieval of FW Flash and NVSRAM record is disabled in this release."), "-1", Acts::off);
    ic("iscsi.cli.trace.config.6.code", "l", "w", it({"-beacon", "0", "on"}),
       text("iSCSI Beaconing Functionality not supported in this release."), "", Acts::off);
    ic("iscsi.cli.trace.config.7.code", "L", "w", it({"-arp", "2"}),
       text("Display ARP Table feature not supported for this release."), "", Acts::off);
    ic("iscsi.cli.trace.config.9.code", "l", "w", it({"-lb", "4"}), status(100), "", Acts::off);
    ic("iscsi.cli.trace.config.12.code", "l", "w", it({"-sbootcodevid", "2", "1077"}), status(131), "", Acts::off);
    ic("iscsi.cli.trace.config.18.code", "l", "w", it({"-f", "2", some_file()}), status(100), "", Acts::off);
    ic("iscsi.cli.trace.config.19.code", "l", "w", it({"-f", "4", some_file()}), status(100), "", Acts::off);
    ic("iscsi.cli.trace.config.26.code", "l", "w", it({"-set_dcbxparam", "2"}), status(131), "", Acts::off);
    ic("iscsi.cli.trace.config.27.code", "0", "1", it({"-c", "0"}), text("*** Displaying Basic Settings inst=0 ***"), "",
       Acts::on);
    ic("iscsi.cli.trace.config.0.code", "2", "0", it({"-lb", "2", "-EXTLB"}),
       text("External loopback test not available for this adapter DUV8242"), "abc", Acts::off);
    ic("iscsi.cli.trace.config.10.code", "l", "w", it({"-lb", "4", "-EXTLB"}),
       text("External loopback test not available for this adapter DUV8342"), "", Acts::off);
    ic("iscsi.cli.trace.config.13.code", "l", "w", it({"-sbootcodevid", "4", "1077"}), status(131), "", Acts::off);
    // Beaconing through the diagnostic menu of the first port of the K7X
    // adapter, set on and off again.
    ic("iscsi.cli.trace.config.25.code", "l", "w", it({}, "7\n3\n4\n5\n4\n1\n2\n3\n16\n10\n9\n"),
       text("Beaconing Test not available for this adapter - DUV8242.\n"), "", Acts::off);
    // The first port's node read fails as the ports load: the port is kept
    // with what it read, or left out.
    r.push_back({File::itcli, "iscsi.cli.trace.config.11.code", "l", "w", kItList,
                 text("HBA Port Instance: 0 HBA Model: ZVA4032"), "", Acts::off, {}, true, [] {
                   zvsim::IscsiFault failed;
                   failed.status = 1;
                   failed.times = 1;
                   zvsim::IscsiDriver::set_fault(0x00, 1, failed);
                 }});
    // The loopback tests and the flash update of the Cedar and Vura Tovrin
    // ports; the device API opens a Cedar port only when the loader's
    // second feature mask lets it.
    const std::vector<Key> cedar = {itcli("itcli.cli.raradad.init", "1"),
                                    itcli("iscsi.cli.raradad.bit.mask.1", "0x00000000"),
                                    itcli("iscsi.cli.raradad.bit.mask.2", "0x00000001")};
    const auto other = [&](const char* key, Command c, Effect e, std::vector<Key> also) {
      r.push_back({File::itcli, key, "l", "w", std::move(c), std::move(e), "", Acts::off, std::move(also), true,
                   other_host});
    };
    other("iscsi.cli.trace.config.16.code", it({"-lb", "4"}),
          text("Internal loopback test not available for this adapter DUV8442\n"), cedar);
    other("iscsi.cli.trace.config.17.code", it({"-lb", "4", "-EXTLB"}),
          text("External loopback test not available for this adapter DUV8442\n"), cedar);
    other("iscsi.cli.trace.config.20.code", it({"-f", "4", some_file()}),
          text("Flash Update not supported for this adapter.\n"), cedar);
    other("iscsi.cli.trace.config.21.code", it({"-lb", "2"}),
          text("Internal loopback test not available for this adapter DUV8242\n"), {});
    other("iscsi.cli.trace.config.22.code", it({"-lb", "2", "-EXTLB"}),
          text("External loopback test not available for this adapter DUV8242\n"), {});
    // A target on the first port, in session, shown with its state's code,
    // link and session ID.
    r.push_back({File::itcli, "iscsi.cli.trace.config.23.code", "l", "w", it({"-t", "0"}), text(") DDBLink: 0x"), "",
                 Acts::off, {}, true, [] {
                   zvsim::IscsiSessions::set_entry(
                       "ZV40E50005/0", 0,
                       zvsim::fixtures::DdbEntry().name("iqn.2000-04.com.zelvor:settings").address("192.168.40.2").port(3260)
                           .link(0xFFFE).bytes(),
                       4);
                 }});
    ic("iscsi.cli.trace.config.14.code", "l", "w", it({"-stadd", "0", "192.168.40.2"}), status(161), "", Acts::off);
    // The device library's feature masks, handed over when the loader's
    // flag asks for them (the loader traces the call).
    const std::vector<Key> masks = {itcli("iscsi.cli.raradad.bit.mask.1", "0x0000000F"),
                                    itcli("iscsi.cli.raradad.bit.mask.2", "0x00000003"),
                                    itcli("iscsi.cli.trace.level", "400")};
    ic("itcli.cli.raradad.init", "1", "0", kItList, text("Call SDISetAPIFeatures(0xf, 0x3)"), "", Acts::off, masks);
    ic("iscsi.cli.raradad.bit.mask.1", "0x0000000F", "0xF", kItList, text("Call SDISetAPIFeatures(0xf,"), "",
       Acts::off, {itcli("itcli.cli.raradad.init", "1"), itcli("iscsi.cli.trace.level", "400")});
    ic("iscsi.cli.raradad.bit.mask.2", "0x00000003", "3", kItList, text("Call SDISetAPIFeatures(0x0, 0x3)"), "",
       Acts::off, {itcli("itcli.cli.raradad.init", "1"), itcli("iscsi.cli.trace.level", "400")});
    // A file name longer than its field keeps the default name, never a
    // part of the one given.
    ic("iscsi.cli.trace.output.file.filename", "itcli.trace", "other.trace", kItList,
       file_with("itcli.trace", "Info: Loading iSCSI Data"), "other.trace" + std::string(250, 'x'), Acts::on,
       {itcli("iscsi.cli.trace.output.file", "on")});
    const std::vector<Key> sdm_console = {itcli("iscsi.sdm.trace.output.console", "on"),
                                          itcli("iscsi.sdm.trace.level", "1000")};
    ic("iscsi.sdm.trace.output.setlevelonly", "off", "on", kItList, text("Enter: OSD_SDSend"), "maybe", Acts::on,
       sdm_console);
    ic("iscsi.sdm.trace.output.file.maxsize", "1000", "0", kItList, file_ending(".trace.archive"), "-1", Acts::off,
       {itcli("iscsi.sdm.trace.output.file", "on"), itcli("iscsi.sdm.trace.level", "1000")});
    ic("iscsi.sdm.trace.output.file.archive.filename.extension", "old", "archive", kItList, file_ending(".trace.old"),
       "", Acts::off,
       {itcli("iscsi.sdm.trace.output.file", "on"), itcli("iscsi.sdm.trace.level", "1000"),
        itcli("iscsi.sdm.trace.output.file.maxsize", "1000")});
    return r;
  }();
  return table;
}

std::string row_name(const ::testing::TestParamInfo<std::size_t>& info) {
  const Row& row = rows()[info.param];
  std::string name = std::to_string(info.param) + "_" + row.key;
  for (char& c : name)
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
  return name;
}

class InstalledSetting : public ::testing::TestWithParam<std::size_t> {
 protected:
  static void SetUpTestSuite() {
    installtest::install_once();
    zvtest::write_file(edc_file(), ":20400000" + std::string(64, '0') + "A0\n:00000001FF\n");
  }
  void SetUp() override {
    if (HasFatalFailure()) GTEST_SKIP();
  }
  void TearDown() override {
    zvtest::remove_semaphores({0x33D, 0x3D4, 0x333, 0x3DA, static_cast<key_t>(0x84461697u)});
  }

  static Outcome with(const Row& row, const std::string& value) {
    std::vector<Key> keys = row.also;
    keys.push_back({row.file, row.key, value});
    const Settings set(keys);
    if (!row.scene) return run(row.command);
    row.scene();
    const Outcome o = run(row.command);
    unsetenv("ZV_SIM_HOST");
    zvsim::IscsiSessions::reset();
    zvsim::IscsiDriver::reset_faults();
    return o;
  }
};

TEST_P(InstalledSetting, ShowsItsEffect) {
  const Row& row = rows()[GetParam()];
  SCOPED_TRACE(std::string(name_of(row.file)) + ": " + row.key + " with " + shown(row.command) + ", which " +
               row.effect.what);
  const Outcome on = with(row, row.on);
  EXPECT_TRUE(row.effect.test(on)) << "with " << row.on << ": exit " << on.status << "\n" << on.all().substr(0, 3000);
  const Outcome off = with(row, row.off);
  EXPECT_FALSE(row.effect.test(off)) << "with " << row.off << ": exit " << off.status << "\n"
                                     << off.all().substr(0, 3000);
  if (row.bad.empty() && row.file != File::itcli) return;
  // A value the reader does not take acts as the default; in itcli.cfg an
  // empty one is among them.
  const Outcome bad = with(row, row.bad);
  EXPECT_EQ(row.effect.test(bad), row.bad_acts == Acts::on)
      << "with '" << row.bad << "': exit " << bad.status << "\n" << bad.all().substr(0, 3000);
  if (row.file == File::itcli && row.warns)
    EXPECT_THAT(bad.all(), HasSubstr("Warning: Suspected value for tag: \"" + row.key + "\"\n"));
}

INSTANTIATE_TEST_SUITE_P(Table, InstalledSetting, ::testing::Range<std::size_t>(0, rows().size()), row_name);

// The settings this host shows nothing of, each with the reason: the ones
// nothing in the system reads or acts on, and the ones whose effect needs
// what the demo host does not have.
struct Unshown {
  File file;
  const char* key;
  const char* why;
};

const Unshown kUnshown[] = {
    {File::tfcli, "node.app.installation.local.directory",
     "read only by GetAppInstallationDirectory, which nothing in the system calls"},
    {File::tfcli, "node.app.messages.trace.file", "names the engine's trace file, which nothing in the system opens"},
    {File::tfcli, "node.app.diag.ascii.abortkey",
     "the key that stops a diagnostic loop while it runs; which key stopped it shows only in the time it ran"},
    {File::tfcli, "node.app.core.aen.enable",
     "starts the shell's event poll, which prints only the events adapters queue; the demo host queues none"},
    {File::tfcli, "node.cna.config.capmask.enable",
     "read only by Get_Capability_Mask_Config_Option, which nothing in the system calls"},
    {File::tfcli, "node.cna.dcb.switch.enable",
     "forces DCBX on, willing and the priority text mode off in a converged port's DCB display; the demo host's "
     "boards hold those values already"},
    {File::tfcli, "node.hba.zva22xx.support.disable", "leaves the 22xx adapters out; the demo host has none"},
    {File::tfcli, "node.hba.nvram.setdefault.enable",
     "gates the defaults restore of chips before the 24xx and of one OEM board; the demo host has neither"},
    {File::tfcli, "node.hba.utility.flash.enable", "gates the flash update of Cedar adapters; the demo host has none"},
    {File::tfcli, "node.hba.utility.bbcredit.enable",
     "shows the BB-credit recovery state of ports that run it; no port of the demo host does"},
    {File::tfcli, "node.hba.virtual.vport.enable",
     "offers the vPorts row to ports whose driver takes virtual ports; the hypervisor's driver does not"},
    {File::tfcli, "node.alder.params.fcoeconfig.enable",
     "a row of the FCoE engine's parameter menu, which this platform's driver interface cannot fill"},
    {File::tfcli, "node.alder.logs.debug.enable", "an FCoE engine log; this platform's driver interface serves none"},
    {File::tfcli, "node.alder.logs.learn.enable", "an FCoE engine log; this platform's driver interface serves none"},
    {File::tfcli, "node.alder.logs.fcingress.enable", "an FCoE engine log; this platform's driver interface serves none"},
    {File::tfcli, "node.alder.logs.fcegress.enable", "an FCoE engine log; this platform's driver interface serves none"},
    {File::tfcli, "node.alder.logs.ethernetingress.enable",
     "an FCoE engine log; this platform's driver interface serves none"},
    {File::tfcli, "node.alder.logs.ethernetegress.enable",
     "an FCoE engine log; this platform's driver interface serves none"},
    {File::tfcli, "node.alder.logs.mgmtmsgsent.enable",
     "an FCoE engine log; this platform's driver interface serves none"},
    {File::tfcli, "node.alder.logs.mgmtmsgrecd.enable",
     "an FCoE engine log; this platform's driver interface serves none"},
    {File::tfcli, "node.alder.logs.linkevents.enable", "an FCoE engine log; this platform's driver interface serves none"},
    {File::tfcli, "node.alder.logs.dcx.enable", "an FCoE engine log; this platform's driver interface serves none"},
    {File::menu, "MENU_FILE", "the file's first setting is its header, which the command line skips"},
    {File::agent, "node.agent.polling.interval",
     "seconds between passes of the shell's event poll; a pass shows only queued events, and its timing is no "
     "outcome of a run"},
    {File::agent, "node.agent.secured.flash.update.zvremote.enable",
     "loaded at the core's start into a switch nothing in the system reads"},
    {File::agent, "node.agent.fabric.scanning.enable",
     "loaded by CoreLoadFabricScanning, which nothing calls; the engine's gate is tfcli.properties' key of that name"},
    {File::agent, "node.agent.quiet.mode.enable",
     "loaded by CoreLoadQuietMode, which nothing calls; the engine's quiet mode is node.app.core.messages.disable"},
    {File::agent, "node.agent.security.password",
     "checked by CoreValidateConfigurationPassword, which nothing in the system calls"},
    {File::agent, "node.agent.target.beacon.<instance>.<wwpn>",
     "read into a target's beacon flags when its targets are discovered; no command shows those flags"},
    {File::agent, "node.agent.iidma.<adapter wwpn>.<target wwpn>",
     "written by -q when a speed is set; nothing reads it back"},
    {File::local_agent, "node.agent.polling.interval", "the installation directory's copy; the core reads /etc's"},
    {File::local_agent, "node.agent.secured.flash.update.zvremote.enable",
     "the installation directory's copy; the core reads /etc's"},
    {File::local_agent, "node.agent.fabric.scanning.enable", "the installation directory's copy; the core reads /etc's"},
    {File::local_agent, "node.agent.quiet.mode.enable", "the installation directory's copy; the core reads /etc's"},
    {File::itcli, "iscsi.cli.trace.config.4.code", "its gate (no low-level refresh) has no caller in the system"},
    {File::itcli, "iscsi.cli.trace.config.5.code", "its gate (no core-dump retrieval) has no caller in the system"},
    {File::itcli, "iscsi.cli.trace.config.15.code", "its gate (no iSCSI DCBX) has no caller in the system"},
    {File::itcli, "iscsi.cli.trace.config.24.code", "its gate (no IEEE DCBX) has no caller in the system"},
    {File::itcli, "iscsi.cli.trace.config.28.code", "read into the record; no gate uses it"},
    {File::itcli, "iscsi.cli.trace.config.29.code", "read into the record; no gate uses it"},
    {File::itcli, "itcli.cli.last.system.boot.time", "stored; not read"},
    {File::itcli, "itcli.cli.last.inbox.driver.revision", "stored; not read"},
    {File::itcli, "iscsi.cli.trace.config.8.code",
     "keeps a Birch port from being reset after a flash update; needs an image the port takes"},
    {File::itcli, "iscsi.sdm.trace.output.buffered",
     "no flush after each line; what the device library wrote reads the same once the run ends"},
    {File::itcli, "iscsi.cli.trace.output.dump.mem.targets",
     "the target table is dumped only within the port entry's dump, which the load writes before it reads the "
     "port's targets: the table is absent there, and the dump stops at \"tgt  == NULL\" before it reads the key"},
};

// The keys an installed settings file names, commented ones of itcli.cfg
// among them (the shipped file names there the keys it leaves at their
// defaults).
std::set<std::string> installed_keys(File f) {
  std::set<std::string> keys;
  const std::string text = zvtest::read_file(path_of(f));
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    // A commented key: "# " and a name without blanks before " =".
    if (f == File::itcli && line.rfind("# ", 0) == 0 && line.find(" =") != std::string::npos &&
        line.find(' ', 2) == line.find(" ="))
      line = line.substr(2);
    if (line.empty() || line[0] == '#') continue;
    const std::size_t eq = line.find(f == File::itcli ? " =" : "=");
    if (eq != std::string::npos) keys.insert(line.substr(0, eq));
  }
  return keys;
}

class InstalledSettings : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { installtest::install_once(); }
  void SetUp() override {
    if (HasFatalFailure()) GTEST_SKIP();
  }
  void TearDown() override {
    zvtest::remove_semaphores({0x33D, 0x3D4, 0x333, 0x3DA, static_cast<key_t>(0x84461697u)});
  }
};

// Every key of every installed settings file, and every setting the iSCSI
// help documents, is a row of the table or stands among the settings shown
// nothing of, with its reason; the lists (exit codes, supported adapters,
// flash versions) have a row each.
TEST_F(InstalledSettings, EveryKeyIsARowOrHasItsReason) {
  std::map<File, std::set<std::string>> covered;
  for (const Row& r : rows()) covered[r.file].insert(r.key);
  for (const Unshown& u : kUnshown) {
    EXPECT_EQ(covered[u.file].count(u.key), 0u) << u.key << " is a row and stands among the unshown";
    covered[u.file].insert(u.key);
  }
  for (File f : {File::itcli, File::tfcli, File::menu, File::agent, File::local_agent})
    for (const std::string& key : installed_keys(f))
      EXPECT_EQ(covered[f].count(key), 1u) << name_of(f) << ": " << key << " has no row and no reason";
  for (File f : {File::flashcfg, File::exit_codes, File::adapters}) EXPECT_FALSE(covered[f].empty()) << name_of(f);
  // The iSCSI help's note names its settings; a numbered family stands for
  // each of its members.
  const Outcome help = run(it({"-h"}));
  std::size_t at = help.out.find("The following variables can be set:");
  ASSERT_NE(at, std::string::npos);
  const std::regex named("^      ([a-z.<>0-9]+) = ", std::regex::multiline);
  int documented = 0;
  for (std::sregex_iterator i(help.out.begin() + static_cast<std::ptrdiff_t>(at), help.out.end(), named), end;
       i != end; ++i) {
    const std::string key = (*i)[1];
    ++documented;
    if (key.find("<n>") != std::string::npos) continue;  // the codes and masks, each a key of the file
    EXPECT_EQ(covered[File::itcli].count(key), 1u) << key << ", documented in the help, has no row";
  }
  EXPECT_GE(documented, 20);
}

// The iSCSI command line's trace file, through the installed launcher: with
// file output on, zvitcli writes the trace to itcli.trace beside itcli.cfg,
// each line dated, as the console shows it.
TEST_F(InstalledSettings, TheIscsiLauncherWritesItsTraceFile) {
  const Settings set({itcli("iscsi.cli.trace.output.file", "on"), itcli("iscsi.cli.trace.level", "1000")});
  const std::string trace = host_path(kInstallDir + "/itcli.trace");
  fs::remove(trace);
  std::string out;
  EXPECT_EQ(zvtest::run_program(host_path(installtest::kIscsiInstallDir + "/zvitcli"), {"-i"}, &out), 0) << out;
  ASSERT_TRUE(fs::exists(trace));
  const std::string written = zvtest::read_file(trace);
  EXPECT_THAT(written, HasSubstr("> Info: Loading iSCSI Data ...\n"));
  EXPECT_THAT(written, HasSubstr("> Debug: Entering: "));
  EXPECT_THAT(out, HasSubstr("HBA Model: ZVA4032"));
  struct stat st{};
  ASSERT_EQ(stat(trace.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  fs::remove(trace);
}

// Fabric scanning off closes -tp as a gate closes a command: the installed
// launcher answers the disabled option's code with the reason alone, in
// text and in XML, never a parse error with the usage.
TEST_F(InstalledSettings, TopologyWithScanningOffIsADisabledOption) {
  const Settings set({{File::tfcli, "node.agent.fabric.scanning.enable", "0"}});
  const std::string fccli = host_path(kInstallDir + "/zvfccli");
  std::string out;
  EXPECT_EQ(zvtest::run_program(fccli, {"-tp"}, &out), 136);
  EXPECT_EQ(out, "Topology support is currently disabled!\n");
  EXPECT_EQ(zvtest::run_program(fccli, {"-x", "-tp"}, &out), 136);
  EXPECT_THAT(out, HasSubstr("<Status> 1 </Status>"));
  EXPECT_THAT(out, HasSubstr("<ErrorMsg> Topology support is currently disabled! </ErrorMsg>"));
  EXPECT_THAT(out, Not(HasSubstr("Usage:")));
}

// A 1 in menu.properties offers a main menu row only where the driver's
// rules allow it: the shipped file opens every gate, and the rows the
// hypervisor's driver does without stay away.
TEST_F(InstalledSettings, AOneDoesNotOpenARowTheDriverClosed) {
  for (const char* gate : {"ENABLE_TARGET_PERSISTENT_BINDING", "ENABLE_SELECTIVE_LUNS", "ENABLE_BOOT_DEVICE_SELECTION",
                           "ENABLE_DRIVER_SETTINGS"})
    EXPECT_EQ(installed_keys(File::menu).count(gate), 1u) << gate;
  const Settings set({{File::menu, "ENABLE_SELECTIVE_LUNS", "1"}, {File::menu, "ENABLE_DRIVER_SETTINGS", "1"}});
  const Outcome o = run(kMainMenu);
  EXPECT_THAT(o.out, HasSubstr(":\tiiDMA Settings\n"));
  for (const char* row : {"Target Persistent Bindings", "Selective LUNs", "Boot Device", "Driver Settings"})
    EXPECT_THAT(o.out, Not(HasSubstr(std::string(":\t") + row + "\n"))) << row;
}

}  // namespace
