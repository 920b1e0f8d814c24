#include "failure_matrix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "tempdir.h"
#include "text_words.h"
#include "zv/paths.h"
#include "zvsim/faults.h"
#include "zvsim/iscsi.h"

namespace zvtest::matrix {
namespace {

namespace fs = std::filesystem;

// The driver status a failed request answers: the drivers' plain error.
constexpr std::uint32_t kFailed = 1;

// ---- lines over pipes between the test and the loaded host ----

bool write_all(int fd, const std::string& text) {
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// One line without its end; nullopt at the end of the pipe.
std::optional<std::string> read_line(int fd) {
  std::string line;
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
    if (c == '\n') return line;
    line += c;
  }
}

std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, by)) parts.push_back(part);
  return parts;
}

std::string words_text(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += "\t" + w;
  return s;
}

std::string file_text(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  struct stat st{};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    text.resize(got);
  }
  ::close(fd);
  return text;
}

// ---- outputs compared ----

// An output with what differs from run to run made alike: clock times,
// dates and elapsed seconds.
std::string normalised(const std::string& out) {
  // A clock time stands apart: not a piece of a MAC address or a port name.
  static const std::regex kTime("(^|[^0-9A-Fa-f:-])[0-9]{1,2}:[0-9]{2}:[0-9]{2}(?![0-9A-Fa-f:-])( ?[AP]M)?");
  static const std::regex kDate(
      "(Mon|Tue|Wed|Thu|Fri|Sat|Sun)? ?(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) +[0-9]{1,2},? +[0-9]{4}");
  static const std::regex kNumericDate("[0-9]{4}[-/][0-9]{2}[-/][0-9]{2}|[0-9]{2}/[0-9]{2}/[0-9]{4}");
  static const std::regex kSeconds("[0-9]+ second\\(s\\)");
  std::string s = std::regex_replace(out, kTime, "$1<time>");
  s = std::regex_replace(s, kDate, "<date>");
  s = std::regex_replace(s, kNumericDate, "<date>");
  return std::regex_replace(s, kSeconds, "<n> second(s)");
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The first line where two outputs part, for a failure message.
std::string first_difference(const std::string& a, const std::string& b) {
  const std::vector<std::string> x = lines_of(a), y = lines_of(b);
  for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
    const std::string l = i < x.size() ? x[i] : "<end>";
    const std::string r = i < y.size() ? y[i] : "<end>";
    if (l != r) return "line " + std::to_string(i + 1) + ": \"" + l + "\" became \"" + r + "\"";
  }
  return "";
}

// The lines of a failed run that the baseline run never printed: its reason.
std::vector<std::string> new_lines(const std::string& baseline, const std::string& run) {
  const std::vector<std::string> known = lines_of(baseline);
  const std::set<std::string> seen(known.begin(), known.end());
  std::vector<std::string> added;
  for (const std::string& line : lines_of(run)) {
    if (line.find_first_not_of(" \t-=*") == std::string::npos) continue;
    if (seen.count(line) == 0) added.push_back(line);
  }
  return added;
}

bool starts_with(const std::vector<std::string>& words, const std::vector<std::string>& prefix) {
  return prefix.size() <= words.size() && std::equal(prefix.begin(), prefix.end(), words.begin());
}

// ---- the state directory ----

// Files of the state directory that are no part of the host: counters,
// fault tables, locks, logs and a writer's temporary files.
bool volatile_file(const std::string& name) {
  for (const char* end : {".lock", ".slots", ".log", ".jsonl"})
    if (name.size() >= std::strlen(end) && name.compare(name.size() - std::strlen(end), std::string::npos, end) == 0)
      return true;
  // The iSCSI mailbox's memory holds the last command sent, whatever it was.
  if (name.rfind("iscsi_", 0) == 0 && name.ends_with("_83.bin")) return true;
  return name == "faults.json" || name == "iscsi_faults.json" || name.find(".tmp.") != std::string::npos ||
         name.rfind("hold-", 0) == 0;
}

// The logs, emptied before each run: they grow with every run otherwise.
void clear_logs(const std::string& dir) {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file() && (name.ends_with(".log") || name.ends_with(".jsonl"))) fs::remove(e.path(), ec);
  }
}

}  // namespace

// ---- rows ----

std::vector<Row> listed_rows(const std::string& program, const std::string& root,
                             const std::vector<std::vector<std::string>>& skip) {
  std::vector<Row> rows;
  const char* list = std::getenv("ZV_SMOKE_LIST");
  if (list == nullptr) {
    ADD_FAILURE() << "ZV_SMOKE_LIST names the list of command lines";
    return rows;
  }
  std::ifstream in(list);
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    std::istringstream words(text);
    std::string name, mode, expect;
    if (!(words >> name) || name != program || !(words >> mode >> expect) || mode != "text") continue;
    Row row;
    row.where = "list line " + std::to_string(number);
    for (std::string w; words >> w;) {
      for (std::size_t at; (at = w.find("@ROOT@")) != std::string::npos;) w.replace(at, 6, root);
      row.words.push_back(w);
    }
    if (std::find(skip.begin(), skip.end(), row.words) != skip.end()) continue;
    rows.push_back(std::move(row));
  }
  if (rows.empty()) ADD_FAILURE() << "no text row of " << program << " in " << list;
  return rows;
}

void lay(const Entry& entry, const std::vector<std::string>& words, const std::string& state) {
  const char* was = std::getenv("ZV_SIM_STATE");
  const std::string previous = was != nullptr ? was : "";
  ::setenv("ZV_SIM_STATE", state.c_str(), 1);
  {
    LoadedHost host(entry, words);
    const Outcome o = host.run(words, false);
    EXPECT_EQ(o.code(), 0) << "laying a file: " << joined(words) << "\n" << o.out;
  }
  if (was != nullptr) ::setenv("ZV_SIM_STATE", previous.c_str(), 1);
  else ::unsetenv("ZV_SIM_STATE");
}

std::string run_files(const std::string& state) { return state + "-run/files"; }

std::vector<Row> slice(const std::vector<Row>& rows, int k, int of) {
  // A developer's look at a few rows: ZV_MATRIX_ONLY keeps those whose
  // words hold it.
  const char* only = std::getenv("ZV_MATRIX_ONLY");
  std::vector<Row> mine;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (static_cast<int>(i % static_cast<std::size_t>(of)) == k &&
        (only == nullptr || *only == '\0' || joined(rows[i].words).find(only) != std::string::npos))
      mine.push_back(rows[i]);
  return mine;
}

// ---- outcomes ----

bool Outcome::exited() const { return status >= 0 && WIFEXITED(status); }
int Outcome::code() const { return exited() ? WEXITSTATUS(status) : -1; }

// ---- the loaded host ----

LoadedHost::LoadedHost(const Entry& entry, const std::vector<std::string>& words) {
  static int hosts = 0;
  scratch_ = zv::sys_path("/var/tmp/matrix-runs-" + std::to_string(::getpid()) + "-" + std::to_string(hosts++));
  make_dirs(scratch_);
  const std::string prefix = scratch_ + "/loading";
  int ask[2], answer[2];
  if (::pipe2(ask, O_CLOEXEC) != 0 || ::pipe2(answer, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipes for the loaded host";
    return;
  }
  // A host that ended is told by the pipe's end, not by a signal.
  ::signal(SIGPIPE, SIG_IGN);
  std::fflush(stdout);
  std::fflush(stderr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(ask[1]);
    ::close(answer[0]);
    const int none = ::open("/dev/null", O_RDONLY);
    ::dup2(none, STDIN_FILENO);
    const int out = ::open(prefix.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    bool in_run = false, checked = false;
    int said = -1;  // where a run's child says its whole result
    const Loaded loaded = [&]() -> std::vector<std::string> {
      std::fflush(stdout);
      std::fflush(stderr);
      if (!write_all(answer[1], "L\n")) ::_exit(1);
      for (;;) {
        const std::optional<std::string> line = read_line(ask[0]);
        if (!line || *line == "E") ::_exit(0);
        std::vector<std::string> parts = split(*line, '\t');
        const std::string path = parts.empty() ? std::string() : parts.front().substr(1);
        const bool check = !parts.empty() && parts.front()[0] == 'C';
        int result[2];
        if (parts.empty() || ::pipe(result) != 0) ::_exit(1);
        const pid_t run = ::fork();
        if (run == 0) {
          ::close(ask[0]);
          ::close(answer[1]);
          ::close(result[0]);
          const int o = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
          ::dup2(o, STDOUT_FILENO);
          ::dup2(o, STDERR_FILENO);
          ::close(o);
          in_run = true;
          checked = check;
          said = result[1];
          return std::vector<std::string>(parts.begin() + 1, parts.end());
        }
        ::close(result[1]);
        int status = -1;
        while (run > 0 && ::waitpid(run, &status, 0) < 0 && errno == EINTR) {
        }
        int whole = -1;
        if (::read(result[0], &whole, sizeof whole) != static_cast<ssize_t>(sizeof whole)) whole = -1;
        ::close(result[0]);
        if (!write_all(answer[1], std::to_string(status) + " " + std::to_string(whole) + "\n")) ::_exit(1);
      }
    };
    const int rc = entry(words, loaded);
    std::fflush(stdout);
    std::fflush(stderr);
    if (in_run) {
      if (::write(said, &rc, sizeof rc) != static_cast<ssize_t>(sizeof rc)) {
        // The exit status still tells.
      }
      if (checked) std::exit(rc);
      ::_exit(rc & 0xFF);
    }
    write_all(answer[1], "D " + std::to_string(rc) + "\n");
    ::_exit(0);
  }
  ::close(ask[0]);
  ::close(answer[1]);
  ask_ = ask[1];
  answer_ = answer[0];
  if (pid_ < 0) {
    ADD_FAILURE() << "cannot fork the loaded host";
    return;
  }
  const std::optional<std::string> first = read_line(answer_);
  prefix_ = file_text(prefix);
  if (first && *first == "L") {
    loaded_ = true;
  } else if (first && first->rfind("D ", 0) == 0) {
    unloaded_.result = std::atoi(first->c_str() + 2);
    unloaded_.status = (unloaded_.result & 0xFF) << 8;
    unloaded_.out = prefix_;
  } else {
    ADD_FAILURE() << "the loaded host ended while loading:\n" << prefix_;
  }
}

LoadedHost::~LoadedHost() {
  if (ask_ >= 0) {
    write_all(ask_, "E\n");
    ::close(ask_);
  }
  if (answer_ >= 0) ::close(answer_);
  if (pid_ > 0) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  std::error_code ec;
  fs::remove_all(scratch_, ec);
}

Outcome LoadedHost::run(const std::vector<std::string>& words, bool leak_check) {
  Outcome o;
  if (!loaded_) return unloaded_;
  const std::string path = scratch_ + "/run-" + std::to_string(runs_++);
  const std::optional<std::string> line =
      write_all(ask_, (leak_check ? "C" : "R") + path + words_text(words) + "\n") ? read_line(answer_) : std::nullopt;
  if (!line) {
    int status = 0;
    const bool ended = pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_;
    ADD_FAILURE() << "the loaded host of " << joined(words) << "ended"
                  << (ended ? " with status " + std::to_string(status) : std::string()) << "\n"
                  << file_text(path);
    if (ended) pid_ = -1;
    loaded_ = false;
    return o;
  }
  std::istringstream in(*line);
  in >> o.status >> o.result;
  o.out = prefix_ + file_text(path);
  std::error_code ec;
  fs::remove(path, ec);
  return o;
}

// ---- requests ----

std::string Request::name() const {
  if (!iscsi) return key;
  if (!address) return "iscsi:" + key;
  char text[64];
  std::snprintf(text, sizeof text, "iscsi:%s@0x%08x", key.c_str(), *address);
  return text;
}

std::vector<Request> requests_made() {
  std::vector<Request> made;
  for (const auto& [key, calls] : zvsim::Faults::counted()) {
    // A target's SCSI commands are counted by kind only; the pass-through
    // request that carries them is the one that fails.
    if (key.rfind("fc-scsi:", 0) == 0) continue;
    made.push_back({false, key, std::nullopt, calls});
  }
  // The flash requests of the iSCSI driver by the address each names: every
  // area is a request of its own.
  std::map<std::pair<std::string, std::uint32_t>, std::uint64_t> by_address;
  for (const zvsim::IscsiRequestSeen& r : zvsim::IscsiDriver::requests())
    if ((r.request == 0x10 || r.request == 0x11) && r.sub_code == 1)
      ++by_address[{zvsim::IscsiDriver::key(r.request, 1), r.address}];
  for (const auto& [key, calls] : zvsim::IscsiDriver::counted()) {
    if (key == zvsim::IscsiDriver::key(0x10, 1) || key == zvsim::IscsiDriver::key(0x11, 1)) continue;
    made.push_back({true, key, std::nullopt, calls});
  }
  for (const auto& [at, calls] : by_address) made.push_back({true, at.first, at.second, calls});
  return made;
}

void fail_at(const Request& r, std::uint64_t call, bool alone) {
  const auto after = static_cast<std::uint32_t>(call - 1);
  if (!r.iscsi) {
    const std::size_t colon = r.key.find(':');
    zvsim::CallbackFault f;
    f.after = after;
    f.status = kFailed;
    if (alone) f.times = 1;
    zvsim::Faults::set(zvsim::Request{r.key.substr(0, colon), r.key.substr(colon + 1)}, f);
    return;
  }
  unsigned number = 0, sub = 0;
  std::sscanf(r.key.c_str(), "0x%x/%u", &number, &sub);
  zvsim::IscsiFault f;
  f.after = after;
  f.status = kFailed;
  f.address = r.address;
  if (alone) f.times = 1;
  zvsim::IscsiDriver::set_fault(number, sub, f);
}

void reset_faults() {
  zvsim::Faults::reset();
  zvsim::IscsiDriver::reset_faults();
}

// ---- the state ----

namespace {

// A file of a state directory as last read: its identity and times, and
// what it held then. A run leaves most files alone, and a file it writes
// gets a new time or is replaced, so an unchanged file is not read again.
struct Seen {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::int64_t mtime = 0;
  FileState state;
};

std::map<std::string, Seen>& seen_files() {
  static std::map<std::string, Seen> seen;
  return seen;
}

bool same_stat(const Seen& s, const struct stat& st) {
  return s.dev == st.st_dev && s.ino == st.st_ino && s.size == st.st_size &&
         s.mtime == static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void note(const std::string& path, const struct stat& st, const FileState& state) {
  seen_files()[path] = {st.st_dev, st.st_ino, st.st_size,
                        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, state};
}

// Reads a file through one buffer: a fresh buffer of the size of a flash
// image costs its pages anew on every read. The hash goes over the pieces'
// hashes.
FileState hash_file(const std::string& path) {
  constexpr std::size_t kPiece = 65536;
  FileState f;
  static std::vector<char> buffer(kPiece);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return f;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), kPiece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    f.size += static_cast<std::size_t>(n);
    f.hash = f.hash * 1000003u ^ std::hash<std::string_view>{}(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
  ::close(fd);
  return f;
}

// The first byte at which two files differ, as text; empty when unknown.
std::string first_changed_byte(const std::string& a, const std::string& b) {
  const std::string x = file_text(a), y = file_text(b);
  if (x.empty() && y.empty()) return "";
  std::size_t at = 0;
  while (at < x.size() && at < y.size() && x[at] == y[at]) ++at;
  char text[48];
  std::snprintf(text, sizeof text, " (from byte 0x%zx)", at);
  return text;
}

}  // namespace

State read_state(const std::string& dir) {
  State state;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; it != end; it.increment(ec)) {
    if (ec) break;
    if (!it->is_regular_file() || volatile_file(it->path().filename().string())) continue;
    const std::string path = it->path().string();
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) continue;
    auto known = seen_files().find(path);
    if (known == seen_files().end() || !same_stat(known->second, st)) {
      note(path, st, hash_file(path));
      known = seen_files().find(path);
    }
    state[fs::relative(it->path(), dir).string()] = known->second.state;
  }
  return state;
}

void put_back(const std::string& dir, const std::string& from) {
  const State now = read_state(dir), wanted = read_state(from);
  std::error_code ec;
  for (const auto& [rel, f] : now)
    if (wanted.count(rel) == 0) fs::remove(dir + "/" + rel, ec);
  for (const auto& [rel, f] : wanted) {
    auto it = now.find(rel);
    if (it != now.end() && it->second == f) continue;
    // A new file in place of the old one: a process that holds the old one
    // open takes the new one at its next call.
    const std::string target = dir + "/" + rel, temporary = target + ".put-back";
    fs::create_directories(fs::path(target).parent_path(), ec);
    fs::copy_file(from + "/" + rel, temporary, fs::copy_options::overwrite_existing, ec);
    fs::rename(temporary, target, ec);
    struct stat st{};
    if (ec || ::stat(target.c_str(), &st) != 0) {
      ADD_FAILURE() << "putting back " << target << ": " << ec.message();
      continue;
    }
    note(target, st, f);
  }
}

std::string state_difference(const State& before, const State& after, const std::string& before_dir,
                             const std::string& after_dir) {
  std::string d;
  for (const auto& [path, f] : before) {
    auto it = after.find(path);
    if (it == after.end()) {
      d += " " + path + " removed;";
    } else if (it->second != f) {
      d += " " + path + " changed";
      if (!before_dir.empty() && !after_dir.empty())
        d += first_changed_byte(before_dir + "/" + path, after_dir + "/" + path);
      d += ";";
    }
  }
  for (const auto& [path, f] : after)
    if (before.count(path) == 0) d += " " + path + " added;";
  return d;
}

// ---- the matrix ----

namespace {

struct Baseline {
  Outcome run;
  std::string out;  // normalised
  State after;
};

bool holds_for(const std::vector<std::string>& words, const std::vector<std::string>& prefix) {
  return starts_with(words, prefix);
}

// Whether a run changed the host: its state against the one it started
// from, leaving out what the simulator makes on first use of a memory or a
// record (a file the run without a fault made the same), but not what the
// command writes to its files.
bool changed(const State& before, const State& after, const State& baseline_after) {
  if (after == before) return false;
  for (const auto& [path, f] : after) {
    auto was = before.find(path);
    if (was != before.end()) {
      if (was->second != f) return true;
      continue;
    }
    auto made = baseline_after.find(path);
    if (path.rfind("files/", 0) == 0 || made == baseline_after.end() || made->second != f) return true;
  }
  for (const auto& [path, f] : before)
    if (after.count(path) == 0) return true;
  return false;
}

// What is wrong with one fault run; empty when it holds.
std::string fault_of(const Program& program, const Row& row, const Request& r, const Baseline& base,
                     const State& before, const Outcome& run, const State& after, const std::string& base_dir,
                     const std::string& run_dir) {
  if (run.status == -1) return "could not be run";
  if (!run.exited()) return "killed by signal " + std::to_string(WTERMSIG(run.status));
  for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error:"})
    if (run.out.find(report) != std::string::npos) return std::string("a sanitizer report (") + report + ")";
  const std::string out = normalised(run.out);
  const auto tolerates = [&](const Tolerated& t) {
    return (t.request == r.key || t.request == r.name()) && holds_for(row.words, t.words);
  };
  const bool tolerated = std::any_of(program.tolerated.begin(), program.tolerated.end(), tolerates);
  const bool host_may_differ = std::any_of(program.tolerated.begin(), program.tolerated.end(),
                                           [&](const Tolerated& t) { return t.host_may_differ && tolerates(t); });
  const int code = run.code();
  if (code == 0) {
    if (base.run.code() != 0)
      return "ends with 0 where the run without a fault ended with " + std::to_string(base.run.code());
    if (!host_may_differ && after != base.after)
      return "ends with 0, but the host is not as the run without a fault left it:" +
             state_difference(base.after, after);
    if (!tolerated && out != base.out)
      return "ends with 0, but says other than the run without a fault (" + first_difference(base.out, out) + ")";
    return "";
  }
  // The fault changed nothing the user sees: the run is the baseline's.
  if (code == base.run.code() && out == base.out && after == base.after) return "";
  // A row that fails without a fault too, with the same code and words,
  // has given its reason already.
  const bool as_without_fault = base.run.code() == code && out == base.out;
  if (!as_without_fault && new_lines(base.out, out).empty())
    return "ends with " + std::to_string(code) + " without a word of why (" + first_difference(base.out, out) + ")";
  // A row that fails without a fault too leaves its own partial change.
  if (changed(before, after, base.after) && !(base.run.code() != 0 && after == base.after)) {
    const bool said = std::any_of(program.partial.begin(), program.partial.end(), [&](const Partial& p) {
      return p.request == r.key && holds_for(row.words, p.words) && run.out.find(p.said) != std::string::npos;
    });
    if (!said && !host_may_differ)
      return "ends with " + std::to_string(code) + ", yet the change was carried out:" +
             state_difference(before, after, base_dir, run_dir);
  }
  return "";
}

// A fault run as the matrix makes it: from the base state, the fault armed.
struct Runner {
  const std::string& dir;
  const std::string& base;
  bool dirty = true;

  Outcome run(LoadedHost& host, const std::vector<std::string>& words, const Request* r, std::uint64_t call,
              bool alone) {
    if (dirty) put_back(dir, base);
    clear_logs(dir);
    reset_faults();
    if (r != nullptr) fail_at(*r, call, alone);
    // Until the caller reads the state back, it may be changed.
    dirty = true;
    // No leak check at the end: it reads every block of the loaded host and
    // the test, many times the run's own time; the listed rows' own runs
    // have it.
    Outcome o = host.run(words, false);
    return o;
  }
};

}  // namespace

Tried run_matrix(const Program& program, const std::vector<Row>& rows, const std::string& state) {
  Tried tried;
  const std::string dir = state + "-run", base = state + "-base";
  const char* was = std::getenv("ZV_SIM_STATE");
  const std::string previous = was != nullptr ? was : "";
  ::setenv("ZV_SIM_STATE", dir.c_str(), 1);
  std::string findings;
  std::unique_ptr<LoadedHost> shared;
  // The base every run starts from: the state directory as the loading left
  // it (a copy of the composed host, where loading writes nothing).
  auto load = [&](const std::vector<std::string>& words) {
    put_back(dir, state);
    clear_logs(dir);
    reset_faults();
    auto host = std::make_unique<LoadedHost>(program.entry, words);
    put_back(base, dir);
    return host;
  };
  if (!program.parses_first) shared = load({});
  for (const Row& row : rows) {
    ++tried.rows;
    std::unique_ptr<LoadedHost> own;
    if (program.parses_first) own = load(row.words);
    LoadedHost& host = program.parses_first ? *own : *shared;
    Runner runner{dir, base};
    const State before = read_state(base);
    Baseline b;
    b.run = runner.run(host, row.words, nullptr, 0, false);
    ++tried.runs;
    b.out = normalised(b.run.out);
    const std::vector<Request> requests = requests_made();
    b.after = read_state(dir);
    runner.dirty = b.after != before;
    if (!b.run.exited()) {
      ADD_FAILURE() << program.name << " " << joined(row.words) << " (" << row.where
                    << ") did not end without a fault\n"
                    << b.run.out;
      continue;
    }
    // The XML form of the row, loaded once it is asked for.
    std::unique_ptr<LoadedHost> form_host;
    std::vector<std::string> form_words;
    std::set<int> form_checked;
    for (const Request& r : requests) {
      ++tried.requests;
      std::vector<std::pair<std::uint64_t, bool>> calls{{1, false}};
      if (r.calls > 1) calls.push_back({r.calls, true});
      for (const auto& [at, once] : calls) {
        const std::uint64_t call = at;
        const bool alone = once;
        const Outcome o = runner.run(host, row.words, &r, call, alone);
        ++tried.runs;
        const State after = read_state(dir);
        runner.dirty = after != before;
        std::string fault = fault_of(program, row, r, b, before, o, after, base, dir);
        // A failure's second look, once per exit code of a row: its XML
        // document or code list (the XML form loaded once for the row).
        if (fault.empty() && o.code() != 0 && program.failure_form && form_checked.insert(o.code()).second) {
          const auto rerun = [&](const std::vector<std::string>& words) {
            std::unique_ptr<LoadedHost> fresh;
            LoadedHost* on = &host;
            if (program.parses_first) {
              if (!form_host || form_words != words) {
                form_host.reset();
                put_back(dir, base);
                clear_logs(dir);
                reset_faults();
                form_host = std::make_unique<LoadedHost>(program.entry, words);
                form_words = words;
              }
              on = form_host.get();
            }
            runner.dirty = true;
            ++tried.runs;
            return runner.run(*on, words, &r, call, alone);
          };
          fault = program.failure_form(row, o, rerun);
        }
        if (fault.empty()) continue;
        const std::string what = program.name + " " + joined(row.words) + "(" + row.where + ") with " + r.name() +
                                 " failing " + (alone ? "at its last call " : "from its first call ") + "(" +
                                 std::to_string(call) + " of " + std::to_string(r.calls) + "): " + fault;
        const bool known = std::any_of(program.known.begin(), program.known.end(), [&](const Known& k) {
          return (k.request.empty() || k.request == r.key) && starts_with(row.words, k.words);
        });
        if (known) {
          findings += what + "\n--- output\n" + o.out.substr(0, 3000) + "\n";
        } else {
          ADD_FAILURE() << what << "\n--- output\n" << o.out.substr(0, 4000);
        }
      }
    }
  }
  if (!findings.empty()) std::printf("Known to fail, mended elsewhere:\n%s", findings.c_str());
  shared.reset();
  if (was != nullptr) ::setenv("ZV_SIM_STATE", previous.c_str(), 1);
  else ::unsetenv("ZV_SIM_STATE");
  std::printf("%s failure matrix: %d rows, %d requests, %d runs\n", program.name.c_str(), tried.rows, tried.requests,
              tried.runs);
  return tried;
}

}  // namespace zvtest::matrix
