#include "launcher_smoke.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "built.h"
#include "tempdir.h"
#include "xml_check.h"
#include "zv/paths.h"

namespace zvtest {
namespace {

// The command line's code for an operation nobody serves.
constexpr int kNotServed = 136;

struct Row {
  int line = 0;
  std::string program;
  bool xml = false;
  // "routine": must be served; "stand-in": still answered by a stand-in, so
  // 136 is expected until its routine lands; "closed": an option the
  // command line keeps closed, which answers 136 by design.
  std::string expect;
  // The exit code a "routine=<code>" row must end with; -1: any but 136.
  int code = -1;
  std::vector<std::string> words;
};

// "routine=<code>": a routine whose exit code is known; false for a code
// that is not one an exit status holds.
bool take_code(Row& row) {
  constexpr std::string_view kRoutine = "routine=";
  if (!row.expect.starts_with(kRoutine)) return true;
  const std::string digits = row.expect.substr(kRoutine.size());
  if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  row.code = std::stoi(digits);
  row.expect = "routine";
  return row.code <= 255;
}

using Outcome = LauncherRun;

std::vector<Row> read_rows(const std::string& path, const std::string& scratch) {
  std::vector<Row> rows;
  std::ifstream in(path);
  if (!in) {
    ADD_FAILURE() << "cannot read the list of command lines " << path;
    return rows;
  }
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    std::istringstream words(text);
    Row row;
    row.line = number;
    std::string mode;
    if (!(words >> row.program) || row.program[0] == '#') continue;
    if (!(words >> mode >> row.expect) || (mode != "text" && mode != "xml") || !take_code(row) ||
        (row.expect != "routine" && row.expect != "stand-in" && row.expect != "closed")) {
      ADD_FAILURE() << path << ":" << number
                    << ": expected <program> text|xml routine[=<code>]|stand-in|closed <words>";
      continue;
    }
    row.xml = mode == "xml";
    for (std::string w; words >> w;) {
      for (std::size_t at; (at = w.find("@ROOT@")) != std::string::npos;) w.replace(at, 6, scratch);
      row.words.push_back(w);
    }
    // A line that asks for XML has its output parsed: listed as text it
    // would pass unread.
    if (!row.xml && std::any_of(row.words.begin(), row.words.end(), [](const std::string& w) {
          return w == "-x" || w == "-x2";
        })) {
      ADD_FAILURE() << path << ":" << number << ": a line in XML mode is listed as text";
      continue;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The run's standard input: what is typed (a file, as a script is), or
// nothing; closed when closed_input.
Outcome run(const char* launcher, const std::vector<std::string>& words, const std::string* typed = nullptr,
            bool closed_input = false) {
  std::string input = "/dev/null";
  if (typed != nullptr) {
    input = zv::sys_path("/var/tmp/smoke-typed");
    write_file(input, *typed);
  }
  std::vector<std::string> argv;
  const char* emulator = std::getenv("ZV_TEST_EMULATOR");
  if (emulator != nullptr && *emulator != '\0') argv.emplace_back(emulator);
  argv.emplace_back(launcher);
  argv.insert(argv.end(), words.begin(), words.end());
  Outcome o;
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    o.status = -1;
    return o;
  }
  const pid_t child = fork();
  if (child == 0) {
    if (closed_input) {
      close(STDIN_FILENO);
    } else {
      const int in = open(input.c_str(), O_RDONLY);
      dup2(in, STDIN_FILENO);
    }
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    std::vector<char*> v;
    for (std::string& a : argv) v.push_back(a.data());
    v.push_back(nullptr);
    execv(v[0], v.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&o.out, &o.err};
  for (int open_ends = 2; open_ends > 0;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char chunk[4096];
      const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        sinks[i]->append(chunk, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_ends;
      }
    }
  }
  if (child < 0 || waitpid(child, &o.status, 0) != child) o.status = -1;
  return o;
}

std::string joined(const Row& row) {
  std::string s = row.program;
  for (const std::string& w : row.words) s += " " + w;
  return s;
}

// What is wrong with one run, or nothing.
std::string fault_of(const Row& row, const Outcome& o) {
  if (o.status == -1) return "could not be run";
  if (WIFSIGNALED(o.status)) return "killed by signal " + std::to_string(WTERMSIG(o.status));
  for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error:"}) {
    if (o.err.find(report) != std::string::npos || o.out.find(report) != std::string::npos) {
      return std::string("a sanitizer report (") + report + ")";
    }
  }
  const int code = WEXITSTATUS(o.status);
  if (code == kNotServed && row.expect == "routine") return "answered 136, not served";
  if (row.code >= 0 && code != row.code) return "exit code " + std::to_string(code) + ", not " + std::to_string(row.code);
  if (row.xml) {
    const std::string error = xml_error(o.out);
    if (!error.empty()) return "XML output that is not one well-formed document: " + error;
  }
  return "";
}

// The words of a row without its XML format word: the command its three
// forms share.
std::vector<std::string> command_of(const Row& row) {
  std::vector<std::string> words = row.words;
  std::erase_if(words, [](const std::string& w) { return w == "-x" || w == "-x2"; });
  return words;
}

// The rows of a program as runs of consecutive rows of one command (its
// text, -x and -x2 forms listed one after the other), in the list's order.
std::vector<std::vector<Row>> groups_of(const std::vector<Row>& rows) {
  std::vector<std::vector<Row>> groups;
  for (const Row& row : rows) {
    if (groups.empty() || command_of(groups.back().front()) != command_of(row)) groups.emplace_back();
    groups.back().push_back(row);
  }
  return groups;
}

// The ports of the host (by instance number) that an output names: by
// their port names, or as "instance N" (text) and Instance="N" (XML). A
// port named only as passed over ("Ignored virtual HBA ...") is no port the
// command reports on.
std::set<std::string> ports_named(const std::string& out, const std::map<std::string, std::string>& ports) {
  std::set<std::string> named;
  static const std::regex kInstance("[Ii]nstance\\s*[:=]?\\s*\"?([0-9]+)");
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("Ignored") != std::string::npos) continue;
    for (const auto& [wwpn, instance] : ports)
      if (line.find(wwpn) != std::string::npos) named.insert(instance);
    for (auto m = std::sregex_iterator(line.begin(), line.end(), kInstance); m != std::sregex_iterator(); ++m)
      named.insert((*m)[1].str());
  }
  return named;
}

std::string listed(const std::set<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : " ") + n;
  return s.empty() ? "none" : s;
}

// What the forms of one command disagree on: their exit codes, and the
// ports of the host their outputs name.
std::string forms_fault(const std::vector<Row>& group, const std::vector<Outcome>& outcomes,
                        const std::map<std::string, std::string>& ports) {
  std::string fault;
  const Outcome& a = outcomes.front();
  const std::set<std::string> named_a = ports_named(a.out, ports);
  for (std::size_t i = 1; i < group.size(); ++i) {
    const Outcome& b = outcomes[i];
    if (!WIFEXITED(a.status) || !WIFEXITED(b.status)) continue;
    const std::string first = joined(group.front()), other = joined(group[i]);
    if (WEXITSTATUS(a.status) != WEXITSTATUS(b.status))
      fault += "\n  " + first + " ends with " + std::to_string(WEXITSTATUS(a.status)) + ", " + other + " with " +
               std::to_string(WEXITSTATUS(b.status));
    const std::set<std::string> named_b = ports_named(b.out, ports);
    // Where both name ports, the document names each port the text names
    // (its port elements may name the port a report is about where the text
    // has no heading); a form that names none, such as a document that is
    // only a status, says nothing to compare.
    if (!named_a.empty() && !named_b.empty() &&
        !std::includes(named_b.begin(), named_b.end(), named_a.begin(), named_a.end()))
      fault += "\n  " + first + " names the ports " + listed(named_a) + ", " + other + " the ports " + listed(named_b);
  }
  return fault;
}

// The rows of one program that slice "k/n" of $ZV_SMOKE_SLICE holds: the
// k-th of n runs of consecutive rows, all rows without the variable; as the
// runs of one command each.
std::vector<std::vector<Row>> slice_of(std::vector<Row> rows, const std::string& program) {
  std::erase_if(rows, [&](const Row& r) { return r.program != program; });
  std::vector<std::vector<Row>> groups = groups_of(rows);
  const char* slice = std::getenv("ZV_SMOKE_SLICE");
  if (slice == nullptr || *slice == '\0') return groups;
  unsigned k = 0, n = 0;
  char end = 0;
  if (std::sscanf(slice, "%u/%u%c", &k, &n, &end) != 2 || n == 0 || k == 0 || k > n) {
    ADD_FAILURE() << "ZV_SMOKE_SLICE is k/n with 1 <= k <= n, not " << slice;
    return {};
  }
  // A command's forms stay in one slice, where they are compared.
  std::vector<std::vector<Row>> mine;
  const std::size_t count = groups.size();
  for (std::size_t j = 0; j < count; ++j)
    if (j * n / count == k - 1) mine.push_back(std::move(groups[j]));
  return mine;
}

}  // namespace

LauncherRun run_launcher(const char* launcher, const std::vector<std::string>& words) { return run(launcher, words); }

std::vector<std::vector<std::string>> listed_xml_lines(const std::string& program) {
  std::vector<std::vector<std::string>> lines;
  const char* list = std::getenv("ZV_SMOKE_LIST");
  if (list == nullptr) {
    ADD_FAILURE() << "ZV_SMOKE_LIST names the list of command lines";
    return lines;
  }
  for (Row& row : read_rows(list, ""))
    if (row.program == program && row.xml) lines.push_back(std::move(row.words));
  return lines;
}

LauncherRun run_launcher(const char* launcher, const std::vector<std::string>& words, const std::string& typed) {
  return run(launcher, words, &typed);
}

LauncherRun run_launcher_input_closed(const char* launcher, const std::vector<std::string>& words) {
  return run(launcher, words, nullptr, true);
}

namespace {

std::string installation_dir() {
  const std::string install = zv::sys_path("/opt/Zelvor_Corporation/MeridaneCLI");
  make_dirs(install);
  return install;
}

// Copies each file of a ":"-separated list of paths into the installation
// directory under its own name.
void install_files(const std::string& paths) {
  const std::string install = installation_dir();
  for (std::size_t start = 0; start <= paths.size();) {
    std::size_t end = paths.find(':', start);
    if (end == std::string::npos) end = paths.size();
    const std::string path = paths.substr(start, end - start);
    start = end + 1;
    if (path.empty()) continue;
    write_file(install + path.substr(path.rfind('/')), read_file(path));
  }
}

}  // namespace

void install_preferences(const std::string& text) { write_file(installation_dir() + "/tfcli.properties", text); }

void install_installation_files() {
  const char* installation = std::getenv("ZV_SMOKE_INSTALLATION");
  ASSERT_NE(installation, nullptr) << "ZV_SMOKE_INSTALLATION names the installation directory's files";
  install_files(installation);
  // The template tree as the installation lays it: the NVRAM, MPI and board
  // configuration templates the commands that read or save settings look up.
  namespace fs = std::filesystem;
  const fs::path nvramdefs = installation_dir() + "/nvramdefs";
  for (const char* tree : {ZV_NVRAMDEFS, ZV_BUILT_NVRAMDEFS}) {
    std::error_code ec;
    fs::copy(tree, nvramdefs, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << "laying " << tree << ": " << ec.message();
  }
}

void run_command_lines(const std::string& program, const char* launcher) {
  const char* list = std::getenv("ZV_SMOKE_LIST");
  ASSERT_NE(list, nullptr) << "ZV_SMOKE_LIST names the list of command lines";
  // Files the commands write or read go to a folder of the test's own.
  const std::string scratch = zv::sys_path("/var/tmp/smoke");
  make_dirs(scratch);
  // The firmware file the EDC download rows read: one 32-byte data record
  // and the end record, as the command line's file check takes it.
  write_file(scratch + "/edc.hex", ":20400000" + std::string(64, '0') + "A0\n:00000001FF\n");
  // The installation directory's files, as an installed host has them:
  // every gate and feature switch on, the engine's messages off the
  // console, so XML output stands alone.
  install_installation_files();
  if (::testing::Test::HasFatalFailure()) return;
  // The host's ports, port name to instance number, as its adapter list in
  // XML names them.
  std::map<std::string, std::string> ports;
  if (program == "zvfccli")
    for (const XmlElement& e : xml_elements(run(launcher, {"-x", "-g"}).out))
      if (!xml_port_instance(e).empty() && e.attributes.count("WWPN") != 0)
        ports[e.attributes.at("WWPN")] = xml_port_instance(e);
  int ran = 0;
  for (const std::vector<Row>& group : slice_of(read_rows(list, scratch), program)) {
    std::vector<Outcome> outcomes;
    for (const Row& row : group) {
      ++ran;
      const Outcome o = run(launcher, row.words);
      std::string fault = fault_of(row, o);
      if (fault.empty() && row.xml && program == "zvfccli") fault = xml_document_fault(o.out, WEXITSTATUS(o.status));
      EXPECT_EQ(fault, "") << "line " << row.line << ": " << joined(row) << "\n--- output\n"
                           << o.out.substr(0, 4000) << "\n--- errors\n"
                           << o.err.substr(0, 4000);
      if (fault.empty() && row.expect == "stand-in" && WIFEXITED(o.status) && WEXITSTATUS(o.status) != kNotServed) {
        std::printf("line %d: %s is served now; its row can say \"routine\"\n", row.line, joined(row).c_str());
      }
      outcomes.push_back(o);
    }
    EXPECT_EQ(forms_fault(group, outcomes, ports), "")
        << "line " << group.front().line << ": the forms of " << joined(group.front()) << " disagree";
  }
  EXPECT_GT(ran, 0) << "no command line of " << program << " in " << list << " for this slice";
}

}  // namespace zvtest
