#include "failure_matrix.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

#include "tempdir.h"
#include "text_words.h"
#include "zv/paths.h"
#include "zvsim/faults.h"
#include "zvsim/host.h"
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
          // The run's typed input, when it has any, in place of none.
          if (const int typed = ::open((path + ".in").c_str(), O_RDONLY); typed >= 0) {
            ::dup2(typed, STDIN_FILENO);
            ::close(typed);
            std::clearerr(stdin);
          }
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

Outcome LoadedHost::run(const std::vector<std::string>& words, bool leak_check, const std::string& input) {
  Outcome o;
  if (!loaded_) return unloaded_;
  const std::string path = scratch_ + "/run-" + std::to_string(runs_++);
  if (!input.empty()) write_file(path + ".in", input);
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
  fs::remove(path + ".in", ec);
  return o;
}

// ---- requests ----

std::string Request::name() const {
  if (!iscsi) return key;
  if (!address) return "iscsi:" + key;
  char text[80];
  if (mailbox)
    std::snprintf(text, sizeof text, "iscsi:%s@0x%08x#0x%02x", key.c_str(), *address, *mailbox);
  else
    std::snprintf(text, sizeof text, "iscsi:%s@0x%08x", key.c_str(), *address);
  return text;
}

std::vector<Request> requests_made() {
  std::vector<Request> made;
  for (const auto& [key, calls] : zvsim::Faults::counted()) {
    // A target's SCSI commands are counted by kind only; the pass-through
    // request that carries them is the one that fails.
    if (key.rfind("fc-scsi:", 0) == 0) continue;
    made.push_back({false, key, std::nullopt, std::nullopt, calls});
  }
  // The flash requests of the iSCSI driver by the address each names: every
  // area is a request of its own, and at the mailbox's every command (an
  // NVRAM write apart from the NVRAM reads before it).
  using At = std::tuple<std::string, std::uint32_t, std::optional<std::uint32_t>>;
  std::map<At, std::uint64_t> by_address;
  for (const zvsim::IscsiRequestSeen& r : zvsim::IscsiDriver::requests())
    if ((r.request == 0x10 || r.request == 0x11) && r.sub_code == 1) {
      std::optional<std::uint32_t> command;
      if (r.address >> 24 == 0x83) command = r.mailbox;
      ++by_address[{zvsim::IscsiDriver::key(r.request, 1), r.address, command}];
    }
  for (const auto& [key, calls] : zvsim::IscsiDriver::counted()) {
    if (key == zvsim::IscsiDriver::key(0x10, 1) || key == zvsim::IscsiDriver::key(0x11, 1)) continue;
    made.push_back({true, key, std::nullopt, std::nullopt, calls});
  }
  for (const auto& [at, calls] : by_address)
    made.push_back({true, std::get<0>(at), std::get<1>(at), std::get<2>(at), calls});
  return made;
}

std::string Request::address_name() const {
  Request bare = *this;
  bare.mailbox.reset();
  return bare.name();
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
  f.mailbox = r.mailbox;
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
  // A record kept as text shows what changed there, for the reader of a
  // finding.
  if (a.ends_with(".json")) {
    const std::size_t from = at > 40 ? at - 40 : 0;
    return text + std::string(": \"") + x.substr(from, 240) + "\" became \"" + y.substr(from, 240) + "\"";
  }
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

void place_outside(const std::vector<std::string>& outside, const std::string& dir) {
  std::error_code ec;
  for (const std::string& path : outside) {
    const std::string kept = dir + "/outside/" + fs::path(path).filename().string();
    if (!fs::exists(kept, ec)) {
      fs::remove(path, ec);
      continue;
    }
    const std::string temporary = path + ".put-back";
    fs::create_directories(fs::path(path).parent_path(), ec);
    fs::copy_file(kept, temporary, fs::copy_options::overwrite_existing, ec);
    fs::rename(temporary, path, ec);
    if (ec) ADD_FAILURE() << "putting " << path << " in place: " << ec.message();
  }
}

void gather_outside(const std::vector<std::string>& outside, const std::string& dir) {
  std::error_code ec;
  for (const std::string& path : outside) {
    const std::string kept = dir + "/outside/" + fs::path(path).filename().string();
    if (!fs::exists(path, ec)) {
      fs::remove(kept, ec);
      continue;
    }
    // Copied only when it differs, so the state's own record of the copy
    // stays as it was.
    if (fs::exists(kept, ec) && file_text(kept) == file_text(path)) continue;
    fs::create_directories(fs::path(kept).parent_path(), ec);
    fs::copy_file(path, kept + ".new", fs::copy_options::overwrite_existing, ec);
    fs::rename(kept + ".new", kept, ec);
    if (ec) ADD_FAILURE() << "reading back " << path << ": " << ec.message();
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

// The adapters whose files (each names its adapter by serial number) differ
// between two states.
std::set<std::string> adapters_changed(const State& a, const State& b) {
  static const std::vector<std::string> serials = [] {
    std::vector<std::string> all;
    for (const zvsim::Adapter& adapter : zvsim::current_host()->adapters) all.push_back(adapter.serial);
    return all;
  }();
  std::set<std::string> paths;
  for (const auto& [path, f] : a) {
    auto it = b.find(path);
    if (it == b.end() || it->second != f) paths.insert(path);
  }
  for (const auto& [path, f] : b)
    if (a.count(path) == 0) paths.insert(path);
  std::set<std::string> adapters;
  for (const std::string& path : paths)
    for (const std::string& serial : serials)
      if (path.find(serial) != std::string::npos) adapters.insert(serial);
  return adapters;
}

// A loading that left something out says so in a line of its own.
bool says_a_failure(const std::vector<std::string>& lines) {
  static const std::regex kFailure("could not|cannot|can't|unable|fail|error|not loaded|not be loaded",
                                   std::regex::icase);
  return std::any_of(lines.begin(), lines.end(),
                     [](const std::string& line) { return std::regex_search(line, kFailure); });
}

// One fault run as the matrix makes it.
struct Case {
  const Request* request = nullptr;
  std::uint64_t call = 1;
  bool alone = false;
  bool load = false;  // the request is one of the loading's
  // A write failing from its first call: the requests it lets the row make
  // are the reads the row's writes rest on.
  bool probe = false;
  bool always = false;  // made every time, not in rotation
  std::string what() const {
    const std::string of = " of " + std::to_string(request->calls) + ")";
    if (load) return " failing while loading, at its call " + std::to_string(call) + " alone (" + std::to_string(call) + of;
    if (!alone) return " failing from its first call (" + std::to_string(call) + of;
    return " failing at its call " + std::to_string(call) + " alone (" + std::to_string(call) + of;
  }
};

// What is wrong with one fault run; empty when it holds.
std::string fault_of(const Program& program, const Row& row, const Case& c, const Baseline& base, const State& before,
                     const Outcome& run, const State& after, const std::string& base_dir, const std::string& run_dir) {
  const Request& r = *c.request;
  if (run.status == -1) return "could not be run";
  if (!run.exited()) return "killed by signal " + std::to_string(WTERMSIG(run.status));
  for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error:"})
    if (run.out.find(report) != std::string::npos) return std::string("a sanitizer report (") + report + ")";
  // A change lands on the adapter the row names or nowhere, whatever failed:
  // the adapters the run without a fault changed (a row that changed none,
  // as one that writes what was there, names none it can be held to, but
  // for a failed load, after which no adapter may change that it left alone).
  const std::set<std::string> named = adapters_changed(before, base.after);
  std::string elsewhere;
  if (c.load || !named.empty())
    for (const std::string& serial : adapters_changed(before, after))
      if (named.count(serial) == 0) elsewhere += " " + serial;
  if (!elsewhere.empty())
    return "changed an adapter the run without a fault left alone (" + elsewhere.substr(1) +
           "):" + state_difference(base.after, after, base_dir, run_dir);
  const std::string out = normalised(run.out);
  const auto tolerates = [&](const Tolerated& t) {
    return r.named(t.request) && holds_for(row.words, t.words);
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
             state_difference(base.after, after, base_dir, run_dir);
    // A loading that left a port out may go on with the others, saying so.
    if (c.load && out != base.out && says_a_failure(new_lines(base.out, out))) return "";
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
    const auto says = [&](const Partial& p) {
      return r.named(p.request) && holds_for(row.words, p.words) &&
             run.out.find(p.said) != std::string::npos;
    };
    const auto entry = std::find_if(program.partial.begin(), program.partial.end(), says);
    const bool said = entry != program.partial.end();
    // Which rows an entry of the table covers, for a developer who ties it.
    if (const char* show = std::getenv("ZV_MATRIX_SHOW"); said && show != nullptr && *show != '\0')
      std::printf("partial change said: %s | %s | %s\n", joined(row.words).c_str(), r.name().c_str(),
                  entry->said.c_str());
    if (!said && !host_may_differ)
      return "ends with " + std::to_string(code) + ", yet the change was carried out:" +
             state_difference(before, after, base_dir, run_dir);
  }
  return "";
}

// A fault run as the matrix makes it: from the base state, the fault armed.
// Where a matrix's time goes, in seconds: readying a run (the state put
// back, the fault armed), the runs themselves (fork to exit) and reading the
// state back.
struct Spent {
  double ready = 0, run = 0, read = 0;
};
Spent& spent() {
  static Spent s;
  return s;
}
double since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

struct Runner {
  const std::string& dir;
  const std::string& base;
  const std::vector<std::string>& outside;
  // What the row's runs type.
  std::string input;
  bool dirty = true;

  void ready(const Request* r, std::uint64_t call, bool alone) {
    const auto t = std::chrono::steady_clock::now();
    if (dirty) {
      put_back(dir, base);
      place_outside(outside, dir);
    }
    clear_logs(dir);
    reset_faults();
    if (r != nullptr) fail_at(*r, call, alone);
    // Until the caller reads the state back, it may be changed.
    dirty = true;
    spent().ready += since(t);
  }

  Outcome run(LoadedHost& host, const std::vector<std::string>& words, const Request* r, std::uint64_t call,
              bool alone) {
    ready(r, call, alone);
    // No leak check at the end: it reads every block of the loaded host and
    // the test, many times the run's own time; the listed rows' own runs
    // have it.
    const auto t = std::chrono::steady_clock::now();
    Outcome o = host.run(words, false, input);
    spent().run += since(t);
    return o;
  }

  State read() const {
    const auto t = std::chrono::steady_clock::now();
    gather_outside(outside, dir);
    State s = read_state(dir);
    spent().read += since(t);
    return s;
  }
};

// The same number on every machine and every run, so a slice is the same
// runs wherever it is made again.
std::uint64_t stable_hash(const std::string& text) {
  std::uint64_t h = 1469598103934665603ull;
  for (const unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

// The calls of a request that fail alone: every one of a change row's; the
// first, the last and three spread between of a row that only reads.
std::vector<std::uint64_t> calls_tried(std::uint64_t n, bool every) {
  std::vector<std::uint64_t> calls;
  if (every || n <= 5) {
    for (std::uint64_t k = 1; k <= n; ++k) calls.push_back(k);
    return calls;
  }
  calls = {1, n};
  for (std::uint64_t q = 1; q <= 3; ++q) calls.push_back(1 + (n - 1) * q / 4);
  std::sort(calls.begin(), calls.end());
  calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
  return calls;
}

}  // namespace

Rotation rotation(int n) {
  Rotation turn;
  const char* cross = std::getenv("ZV_MATRIX_CROSS");
  const std::string asked = cross != nullptr ? cross : "";
  int k = 0, of = 0;
  if (asked == "all") {
    turn.why = "the whole cross (ZV_MATRIX_CROSS=all)";
    return turn;
  }
  if (!asked.empty() && std::sscanf(asked.c_str(), "%d/%d", &k, &of) == 2 && of > 0 && k >= 0 && k < of) {
    turn = {k, of, "slice " + std::to_string(k) + "/" + std::to_string(of) + " (ZV_MATRIX_CROSS)"};
    return turn;
  }
  if (!asked.empty()) ADD_FAILURE() << "ZV_MATRIX_CROSS takes \"all\" or \"k/n\" with 0 <= k < n, not " << asked;
  const char* commit = std::getenv("ZV_MATRIX_COMMIT");
  const std::string id = commit != nullptr ? commit : "";
  // The commit's first hexadecimal digits choose the slice.
  const std::uint64_t number = std::strtoull(id.substr(0, 12).c_str(), nullptr, 16);
  turn = {static_cast<int>(number % static_cast<std::uint64_t>(n)), n, ""};
  turn.why = "slice " + std::to_string(turn.k) + "/" + std::to_string(n) + " (commit " +
             (id.empty() ? std::string("unknown") : id.substr(0, 12)) + "; ZV_MATRIX_CROSS=" + std::to_string(turn.k) +
             "/" + std::to_string(n) + " makes it again, ZV_MATRIX_CROSS=all the whole cross)";
  return turn;
}

Tried run_matrix(const Program& program, const std::vector<Row>& rows, const std::string& state,
                 const Rotation& turn) {
  Tried tried;
  const auto began = std::chrono::steady_clock::now();
  const Spent was_spent = spent();
  const std::string dir = state + "-run", base = state + "-base";
  const char* was = std::getenv("ZV_SIM_STATE");
  const std::string previous = was != nullptr ? was : "";
  ::setenv("ZV_SIM_STATE", dir.c_str(), 1);
  std::string findings;
  std::unique_ptr<LoadedHost> shared;
  std::vector<Request> shared_load;
  // The base every run starts from: the state directory as the loading left
  // it (a copy of the composed host, where loading writes nothing); and the
  // requests the loading made.
  auto load = [&](const std::vector<std::string>& words, std::vector<Request>* made) {
    put_back(dir, state);
    place_outside(program.outside, dir);
    clear_logs(dir);
    reset_faults();
    auto host = std::make_unique<LoadedHost>(program.entry, words);
    *made = requests_made();
    gather_outside(program.outside, dir);
    put_back(base, dir);
    return host;
  };
  if (!program.parses_first) shared = load({}, &shared_load);
  const auto in_slice = [&](const std::string& id) {
    return turn.of <= 1 ||
           stable_hash(id) % static_cast<std::uint64_t>(turn.of) == static_cast<std::uint64_t>(turn.k);
  };
  for (const Row& row : rows) {
    // A row wholly in rotation is made in its slice only.
    if (row.share == Row::Share::rotating && !in_slice(joined(row.words))) {
      ++tried.left;
      continue;
    }
    ++tried.rows;
    const auto started = std::chrono::steady_clock::now();
    const int runs_before = tried.runs;
    std::unique_ptr<LoadedHost> own;
    std::vector<Request> own_load;
    if (program.parses_first) own = load(row.words, &own_load);
    LoadedHost& host = program.parses_first ? *own : *shared;
    const std::vector<Request>& load_requests = program.parses_first ? own_load : shared_load;
    Runner runner{dir, base, program.outside, program.typed ? program.typed(row) : std::string()};
    const State before = read_state(base);
    Baseline b;
    b.run = runner.run(host, row.words, nullptr, 0, false);
    ++tried.runs;
    ++(row.share == Row::Share::rotating ? tried.rotating : tried.always);
    b.out = normalised(b.run.out);
    const std::vector<Request> requests = requests_made();
    b.after = runner.read();
    runner.dirty = b.after != before;
    if (!b.run.exited()) {
      ADD_FAILURE() << program.name << " " << joined(row.words) << " (" << row.where
                    << ") did not end without a fault\n"
                    << b.run.out;
      continue;
    }
    const bool change = row.change || b.after != before;
    // A developer's look at what a row does without a fault.
    if (const char* show = std::getenv("ZV_MATRIX_SHOW"); show != nullptr && *show != '\0')
      std::printf("%s %s (%s) ends with %d%s:\n%s\n", program.name.c_str(), joined(row.words).c_str(),
                  row.where.c_str(), b.run.code(), b.after != before ? ", the host changed" : "", b.run.out.c_str());
    // The runs of the row: each request failing from its first call on and
    // at each call tried alone; then, on a row that asks for it, each call of
    // the loading's requests. Made every time: a change row's writes at each
    // of their calls and the reads its writes rest on at each of theirs (a
    // usual row's other requests from their first call and at their last);
    // the rest in rotation. The reads a change row's writes rest on are the
    // requests other than writes that a run with one of its writes failing
    // from its first call makes: the board and settings reads before that
    // write, the record it would write read first, and the re-reads between
    // and after the earlier writes and of the failure's own path; each fails
    // from its first call, and alone at every call the run without a fault
    // made of it (or at its first, its last and three spread between, as
    // the program asks).
    std::vector<Case> cases;
    auto keep = [&](Case c, bool always) {
      const std::string id = joined(row.words) + "|" + c.request->name() + "|" + std::to_string(c.call) +
                             (c.load ? "|load" : c.alone ? "|alone" : "|on");
      // A row wholly in rotation has no runs of its own made every time.
      c.always = always && row.share != Row::Share::rotating;
      if (always || row.share == Row::Share::rotating || in_slice(id))
        cases.push_back(c);
      else
        ++tried.left;
    };
    const auto writes = [&](const Request& r) { return change && program.writes && program.writes(r); };
    std::set<std::string> rested;
    tried.requests += static_cast<int>(requests.size() + (row.load ? load_requests.size() : 0));
    // The XML form of the row, loaded once it is asked for.
    std::unique_ptr<LoadedHost> form_host;
    std::vector<std::string> form_words;
    std::set<int> form_checked;
    const auto try_case = [&](const Case& c) {
      const Request& r = *c.request;
      Outcome o;
      std::unique_ptr<LoadedHost> faulted;
      if (c.load) {
        // A host loaded with the fault, the row run on it as it came up.
        runner.ready(&r, c.call, true);
        faulted = std::make_unique<LoadedHost>(program.entry, program.parses_first ? row.words
                                                                                   : std::vector<std::string>{});
        reset_faults();
        o = faulted->run(row.words, false, runner.input);
        ++tried.load_runs;
      } else {
        o = runner.run(host, row.words, &r, c.call, c.alone);
      }
      ++tried.runs;
      ++(c.always ? tried.always : tried.rotating);
      // What a write failing from its first call let the row read first.
      if (c.probe)
        for (const Request& seen : requests_made())
          if (!program.writes || !program.writes(seen)) rested.insert(seen.name());
      const State after = runner.read();
      runner.dirty = after != before;
      std::string fault = fault_of(program, row, c, b, before, o, after, base, dir);
      // A failure's second look, once per exit code of a row: its XML
      // document or code list (the XML form loaded once for the row).
      if (fault.empty() && !c.load && o.code() != 0 && program.failure_form && form_checked.insert(o.code()).second) {
        const auto rerun = [&](const std::vector<std::string>& words) {
          LoadedHost* on = &host;
          if (program.parses_first) {
            if (!form_host || form_words != words) {
              form_host.reset();
              put_back(dir, base);
              place_outside(program.outside, dir);
              clear_logs(dir);
              reset_faults();
              form_host = std::make_unique<LoadedHost>(program.entry, words);
              form_words = words;
            }
            on = form_host.get();
          }
          runner.dirty = true;
          ++tried.runs;
          ++(c.always ? tried.always : tried.rotating);
          return runner.run(*on, words, &r, c.call, c.alone);
        };
        fault = program.failure_form(row, o, rerun);
      }
      faulted.reset();
      if (fault.empty()) return;
      const std::string what =
          program.name + " " + joined(row.words) + "(" + row.where + ") with " + r.name() + c.what() + ": " + fault;
      const bool known = std::any_of(program.known.begin(), program.known.end(), [&](const Known& k) {
        return (k.request.empty() || r.named(k.request)) && (!k.load || c.load) &&
               starts_with(row.words, k.words);
      });
      if (known) {
        findings += what + "\n--- output\n" + o.out.substr(0, 3000) + "\n";
      } else {
        ADD_FAILURE() << what << "\n--- output\n" << o.out.substr(0, 4000);
      }
    };
    // First each write failing from its first call: these runs name the
    // reads the row's writes rest on.
    for (const Request& r : requests)
      if (writes(r)) keep({&r, 1, false, false, true}, true);
    for (const Case& c : cases) try_case(c);
    cases.clear();
    for (const Request& r : requests) {
      const bool w = writes(r);
      const bool rests = !w && rested.count(r.name()) != 0;
      const bool usual = row.share == Row::Share::usual;
      if (rests) ++tried.rested;
      // A read rested on fails alone at each of its calls every time.
      if (!w) keep({&r, 1, false, false}, usual || rests);
      for (const std::uint64_t call : calls_tried(r.calls, change))
        if (r.calls > 1) keep({&r, call, true, false}, w || rests || (usual && call == r.calls));
    }
    if (row.load)
      for (const Request& r : load_requests)
        for (std::uint64_t call = 1; call <= r.calls; ++call) keep({&r, call, true, true}, false);
    for (const Case& c : cases) try_case(c);
    if (const char* show = std::getenv("ZV_MATRIX_SHOW"); show != nullptr && *show != '\0')
      std::printf("row done: %s: %d runs in %.1f s\n", joined(row.words).c_str(), tried.runs - runs_before,
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
  if (!findings.empty()) std::printf("Known to fail, mended elsewhere:\n%s", findings.c_str());
  shared.reset();
  // The outside files as the host the rows ran on holds them, for what runs
  // after.
  place_outside(program.outside, state);
  if (was != nullptr) ::setenv("ZV_SIM_STATE", previous.c_str(), 1);
  else ::unsetenv("ZV_SIM_STATE");
  std::printf("%s failure matrix: %d rows, %d requests (%d of them reads a change rests on), %d runs (%d of them "
              "failing a load request): %d made every time, %d of the rotating cross; %s: %d runs of the cross left "
              "to other slices\n",
              program.name.c_str(), tried.rows, tried.requests, tried.rested, tried.runs, tried.load_runs,
              tried.always, tried.rotating, turn.why.empty() ? "the whole cross" : turn.why.c_str(), tried.left);
  std::printf("%s failure matrix took %.1f s: %.1f s readying runs, %.1f s in runs, %.1f s reading the state back\n",
              program.name.c_str(), since(began), spent().ready - was_spent.ready, spent().run - was_spent.run,
              spent().read - was_spent.read);
  return tried;
}

}  // namespace zvtest::matrix
