#include "json_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <span>
#include <vector>

#include "zv/fd.h"

namespace zvsim::detail {

using json = nlohmann::json;

namespace {

// What tells one version of a state file from another without reading it:
// every write replaces the file (a new inode) and gives it a modification
// time past the one it replaced.
struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  std::int64_t mtime = 0;  // nanoseconds
  bool operator==(const Stamp&) const = default;
};

Stamp stamp_of(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size,
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// The parse of each state file this process last read or wrote, shared by
// every reader until the file changes.
struct Parsed {
  Stamp stamp;
  std::shared_ptr<const json> data;
};

std::mutex g_parsed_mutex;
// Made on first use and never freed, so it outlives every static user; a
// process that never reads a state file allocates nothing here.
std::map<std::string, Parsed>* g_parsed = nullptr;
std::map<std::string, Parsed>& parsed() {
  if (g_parsed == nullptr) g_parsed = new std::map<std::string, Parsed>;
  return *g_parsed;
}

// Writes the file whole under a temporary name of this call's own and renames
// it over the old one. Its modification time comes from the fine clock and
// is later than the one it replaces (`after`), so two versions never share a
// stamp even where the file system's clock is coarse and inode numbers are
// used again. The caller holds the file's lock.
Stamp write_state(const std::string& file, const std::string& text, std::int64_t after) {
  static std::atomic<unsigned> serial{0};
  const std::string tmp = file + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(serial++);
  zv::UniqueFd out(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (out.get() < 0) throw StateError(tmp + ": cannot create: " + std::strerror(errno));
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t w = ::write(out.get(), p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      const int saved = errno;
      ::unlink(tmp.c_str());
      throw StateError(tmp + ": cannot write: " + std::strerror(saved));
    }
    p += w;
    left -= static_cast<std::size_t>(w);
  }
  struct timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::int64_t mtime = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  if (mtime <= after) mtime = after + 1;
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(mtime / 1000000000), static_cast<long>(mtime % 1000000000)}};
  struct stat st{};
  if (::futimens(out.get(), times) != 0 || ::fstat(out.get(), &st) != 0 || ::rename(tmp.c_str(), file.c_str()) != 0) {
    const int saved = errno;
    ::unlink(tmp.c_str());
    throw StateError(file + ": cannot replace: " + std::strerror(saved));
  }
  return stamp_of(st);
}

}  // namespace

JsonState::JsonState(const std::string& name)
    : dir_(state_dir()), name_(name), lock_(dir_ + "/" + name + ".lock", true) {
  const std::string file = path();
  zv::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno != ENOENT) throw StateError(file + ": cannot open the simulator state: " + std::strerror(errno));
    base_ = std::make_shared<const json>(json::object());  // nothing recorded yet
    std::lock_guard<std::mutex> g(g_parsed_mutex);
    if (g_parsed != nullptr) g_parsed->erase(file);
    return;
  }
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) throw StateError(file + ": cannot read the simulator state");
  const Stamp stamp = stamp_of(st);
  read_stamp_ = stamp.mtime;
  {
    std::lock_guard<std::mutex> g(g_parsed_mutex);
    auto it = parsed().find(file);
    if (it != parsed().end() && it->second.stamp == stamp) {
      base_ = it->second.data;
      return;
    }
  }
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  if (!text.empty() && ::pread(fd.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
    throw StateError(file + ": cannot read the simulator state");
  json data;
  try {
    data = json::parse(text);
  } catch (const json::exception& e) {
    throw StateError(file + ": unreadable simulator state: " + e.what());
  }
  if (!data.is_object()) throw StateError(file + ": unreadable simulator state: not an object");
  base_ = std::make_shared<const json>(std::move(data));
  std::lock_guard<std::mutex> g(g_parsed_mutex);
  parsed()[file] = {stamp, base_};
}

json& JsonState::data() {
  if (!own_) own_ = std::make_unique<json>(*base_);
  return *own_;
}

void JsonState::save() {
  if (!own_) return;  // nothing was changed
  const std::string file = path();
  const Stamp stamp = write_state(file, own_->dump(1), read_stamp_);
  read_stamp_ = stamp.mtime;
  // A copy: the caller may still hold references into its own tree.
  base_ = std::make_shared<const json>(*own_);
  std::lock_guard<std::mutex> g(g_parsed_mutex);
  parsed()[file] = {stamp, base_};
}

const json* JsonState::at(const char* section, const std::string& key) const {
  const json& d = view();
  auto s = d.find(section);
  if (s == d.end() || !s->is_object()) return nullptr;
  auto it = s->find(key);
  return it == s->end() ? nullptr : &*it;
}

namespace {
std::string lines_path(const std::string& name) { return state_dir() + "/" + name + ".jsonl"; }

}  // namespace

CallCounts::CallCounts(const std::string& file) : path_(state_dir() + "/" + file), lock_(path_, true) {
  struct stat st{};
  if (::fstat(lock_.fd(), &st) != 0) throw StateError(path_ + ": cannot read the call counters");
  bytes_.resize(static_cast<std::size_t>(st.st_size));
  if (!bytes_.empty() &&
      ::pread(lock_.fd(), bytes_.data(), bytes_.size(), 0) != static_cast<ssize_t>(bytes_.size()))
    throw StateError(path_ + ": cannot read the call counters");
}

std::uint64_t CallCounts::get(const std::string& key) const {
  const std::size_t at = find(key);
  return at == std::string::npos ? 0 : load(at);
}

std::uint64_t CallCounts::bump(const std::string& key) {
  std::size_t at = find(key);
  std::size_t from = at;
  std::uint64_t n = 1;
  if (at != std::string::npos) {
    n = load(at) + 1;
  } else {
    if (key.size() > 0xFFFF) throw StateError(path_ + ": a request key too long to count");
    from = bytes_.size();
    bytes_.push_back(static_cast<std::uint8_t>(key.size()));
    bytes_.push_back(static_cast<std::uint8_t>(key.size() >> 8));
    bytes_.insert(bytes_.end(), key.begin(), key.end());
    at = bytes_.size();
    bytes_.resize(at + 8);
  }
  for (std::size_t i = 0; i < 8; ++i) bytes_[at + i] = static_cast<std::uint8_t>(n >> (8 * i));
  const std::size_t length = at + 8 - from;
  if (::pwrite(lock_.fd(), bytes_.data() + from, length, static_cast<off_t>(from)) != static_cast<ssize_t>(length))
    throw StateError(path_ + ": cannot write the call counters");
  return n;
}

void CallCounts::clear() {
  bytes_.clear();
  if (::ftruncate(lock_.fd(), 0) != 0) throw StateError(path_ + ": cannot empty the call counters");
}

std::size_t CallCounts::find(const std::string& key) const {
  std::size_t i = 0;
  while (i + 2 <= bytes_.size()) {
    const std::size_t len = bytes_[i] | (std::size_t{bytes_[i + 1]} << 8);
    if (i + 2 + len + 8 > bytes_.size()) break;
    if (len == key.size() && std::memcmp(bytes_.data() + i + 2, key.data(), len) == 0) return i + 2 + len;
    i += 2 + len + 8;
  }
  return std::string::npos;
}

std::uint64_t CallCounts::load(std::size_t at) const {
  std::uint64_t n = 0;
  for (std::size_t i = 8; i-- > 0;) n = (n << 8) | bytes_[at + i];
  return n;
}

void append_line(const std::string& path, const std::string& text) {
  FileLock lock(path + ".lock", true);
  // One write of the whole line to a descriptor opened for appending: a
  // stream's set-up costs more than the line on every driver call.
  zv::UniqueFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (out.get() < 0) throw StateError(path + ": cannot append to the log: " + std::strerror(errno));
  const std::string line = text + '\n';
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t w = ::write(out.get(), p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) throw StateError(path + ": cannot append to the log");
    p += w;
    left -= static_cast<std::size_t>(w);
  }
}

void JsonLines::append(const std::string& name, const json& record) { append_line(lines_path(name), record.dump()); }

std::string JsonLines::path(const std::string& name) { return lines_path(name); }

std::vector<json> JsonLines::read(const std::string& name) {
  const std::string path = lines_path(name);
  FileLock lock(path + ".lock", false);
  std::ifstream in(path);
  std::vector<json> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    try {
      out.push_back(json::parse(line));
    } catch (const json::exception& e) {
      throw StateError(path + ": unreadable simulator log: " + e.what());
    }
  }
  return out;
}

void JsonLines::clear(const std::string& name) {
  const std::string path = lines_path(name);
  FileLock lock(path + ".lock", true);
  std::ofstream out(path, std::ios::trunc);
  if (!out) throw StateError(path + ": cannot empty the log");
}

}  // namespace zvsim::detail
