#include "json_state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "zv/fd.h"
#include "state_util.h"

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

ProcessCache<Parsed> g_parsed;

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
    std::lock_guard<std::mutex> g(g_parsed.mutex);
    if (auto* known = g_parsed.made()) known->erase(file);
    return;
  }
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) throw StateError(file + ": cannot read the simulator state");
  const Stamp stamp = stamp_of(st);
  read_stamp_ = stamp.mtime;
  {
    std::lock_guard<std::mutex> g(g_parsed.mutex);
    auto it = g_parsed.map().find(file);
    if (it != g_parsed.map().end() && it->second.stamp == stamp) {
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
  std::lock_guard<std::mutex> g(g_parsed.mutex);
  g_parsed.map()[file] = {stamp, base_};
}

std::shared_ptr<const json> JsonState::peek(const std::string& name) {
  static const std::shared_ptr<const json> kNothing = std::make_shared<const json>(json::object());
  const std::string file = state_dir() + "/" + name + ".json";
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0) {
    if (errno != ENOENT) throw StateError(file + ": cannot read the simulator state: " + std::strerror(errno));
    return kNothing;  // nothing recorded yet
  }
  {
    std::lock_guard<std::mutex> g(g_parsed.mutex);
    auto it = g_parsed.map().find(file);
    if (it != g_parsed.map().end() && it->second.stamp == stamp_of(st)) return it->second.data;
  }
  return JsonState(name).base_;
}

json& JsonState::data() {
  if (!own_) own_ = std::make_unique<json>(*base_);
  return *own_;
}

void JsonState::save() {
  if (!own_) return;  // nothing was asked for change
  if (*own_ == *base_) return;  // nothing changed: the file stays as it is
  const std::string file = path();
  const Stamp stamp = write_state(file, own_->dump(1), read_stamp_);
  read_stamp_ = stamp.mtime;
  // A copy: the caller may still hold references into its own tree.
  base_ = std::make_shared<const json>(*own_);
  std::lock_guard<std::mutex> g(g_parsed.mutex);
  g_parsed.map()[file] = {stamp, base_};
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

namespace {

constexpr std::size_t kSlot = 64;
constexpr std::size_t kKeyRoom = 54;
constexpr std::size_t kCountAt = 56;
// Mappings grow by this much, so a few new keys do not remap each time.
constexpr std::size_t kMapStep = 256 * kSlot;
static_assert(__atomic_always_lock_free(sizeof(std::uint64_t), 0), "counts are added across processes");
// A slot's count: 8-byte aligned in the mapping (64-byte slots, the count at
// 56, a page-aligned mapping), which the type says for 32-bit builds too.
typedef std::uint64_t Count __attribute__((aligned(8)));
static_assert(kSlot % 8 == 0 && kCountAt % 8 == 0, "counts stay aligned");

// The key as a slot holds it: a long one by its start and a hash of it.
std::string slot_key(const std::string& key) {
  if (key.size() <= kKeyRoom) return key;
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (char c : key) h = (h ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ull;
  char tail[24];
  std::snprintf(tail, sizeof tail, "#%016llx", static_cast<unsigned long long>(h));
  return key.substr(0, kKeyRoom - 17) + tail;
}

// One counters file as this process maps it.
struct Mapped {
  dev_t dev = 0;
  ino_t ino = 0;
  int fd = -1;
  std::uint8_t* base = nullptr;
  std::size_t length = 0;  // mapped bytes
  std::size_t seen = 0;    // bytes of slots read into `slots`
  std::map<std::string, std::size_t> slots;  // key to its slot's offset
};

void unmap(Mapped& m) {
  if (m.base != nullptr) ::munmap(m.base, m.length);
  if (m.fd >= 0) ::close(m.fd);
  m = Mapped{};
}

ProcessCache<Mapped> g_counts(unmap);

// The file's mapping, made again when the file was replaced or removed
// since (the state directory emptied by a test, say). The caller holds
// g_counts.mutex.
Mapped& attach(const std::string& path) {
  Mapped& m = g_counts.map()[path];
  struct stat st{};
  if (m.fd >= 0 && ::stat(path.c_str(), &st) == 0 && st.st_dev == m.dev && st.st_ino == m.ino) return m;
  unmap(m);
  m.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (m.fd < 0) throw StateError(path + ": cannot open the call counters: " + std::strerror(errno));
  if (::fstat(m.fd, &st) != 0) throw StateError(path + ": cannot read the call counters");
  m.dev = st.st_dev;
  m.ino = st.st_ino;
  return m;
}

// Maps at least `size` bytes of the file.
void cover(const std::string& path, Mapped& m, std::size_t size) {
  if (size <= m.length) return;
  const std::size_t length = (size / kMapStep + 1) * kMapStep;
  void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, m.fd, 0);
  if (p == MAP_FAILED) throw StateError(path + ": cannot map the call counters: " + std::strerror(errno));
  if (m.base != nullptr) ::munmap(m.base, m.length);
  m.base = static_cast<std::uint8_t*>(p);
  m.length = length;
}

// The file's lock for changes of its slots, held while the object lives.
class SlotLock {
 public:
  SlotLock(const std::string& path, int fd, bool exclusive) : fd_(fd) {
    int rc;
    do {
      rc = ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) throw StateError(path + ": cannot lock the call counters");
  }
  ~SlotLock() { ::flock(fd_, LOCK_UN); }
  SlotLock(const SlotLock&) = delete;
  SlotLock& operator=(const SlotLock&) = delete;

 private:
  int fd_;
};

// Reads the slots other processes added since; the caller holds the lock.
void read_new_slots(const std::string& path, Mapped& m, std::size_t size) {
  cover(path, m, size);
  for (; m.seen + kSlot <= size; m.seen += kSlot) {
    const std::uint8_t* s = m.base + m.seen;
    const std::size_t n = std::min<std::size_t>(s[0] | std::size_t{s[1]} << 8, kKeyRoom);
    m.slots[std::string(reinterpret_cast<const char*>(s + 2), n)] = m.seen;
  }
}

std::size_t file_size(const std::string& path, const Mapped& m) {
  struct stat st{};
  if (::fstat(m.fd, &st) != 0) throw StateError(path + ": cannot read the call counters");
  return static_cast<std::size_t>(st.st_size) / kSlot * kSlot;
}

// The count of key's slot; null when it has none and `make` is false.
Count* count_of(const std::string& path, Mapped& m, const std::string& key, bool make) {
  auto it = m.slots.find(key);
  if (it == m.slots.end()) {
    SlotLock lock(path, m.fd, make);
    std::size_t size = file_size(path, m);
    read_new_slots(path, m, size);
    it = m.slots.find(key);
    if (it == m.slots.end()) {
      if (!make) return nullptr;
      std::uint8_t slot[kSlot] = {};
      slot[0] = static_cast<std::uint8_t>(key.size());
      slot[1] = static_cast<std::uint8_t>(key.size() >> 8);
      std::memcpy(slot + 2, key.data(), key.size());
      if (::pwrite(m.fd, slot, sizeof slot, static_cast<off_t>(size)) != static_cast<ssize_t>(sizeof slot))
        throw StateError(path + ": cannot write the call counters");
      read_new_slots(path, m, size + kSlot);
      it = m.slots.find(key);
    }
  }
  cover(path, m, it->second + kSlot);
  return reinterpret_cast<Count*>(m.base + it->second + kCountAt);
}

}  // namespace

CallCounts::CallCounts(const std::string& file) : path_(state_dir() + "/" + file) {}

std::uint64_t CallCounts::get(const std::string& key) const {
  std::lock_guard<std::mutex> g(g_counts.mutex);
  Mapped& m = attach(path_);
  const Count* count = count_of(path_, m, slot_key(key), false);
  return count == nullptr ? 0 : __atomic_load_n(count, __ATOMIC_SEQ_CST);
}

std::uint64_t CallCounts::bump(const std::string& key) {
  std::lock_guard<std::mutex> g(g_counts.mutex);
  Mapped& m = attach(path_);
  return __atomic_add_fetch(count_of(path_, m, slot_key(key), true), 1, __ATOMIC_SEQ_CST);
}

std::map<std::string, std::uint64_t> CallCounts::counted() const {
  std::lock_guard<std::mutex> g(g_counts.mutex);
  Mapped& m = attach(path_);
  {
    SlotLock lock(path_, m.fd, false);
    read_new_slots(path_, m, file_size(path_, m));
  }
  std::map<std::string, std::uint64_t> out;
  for (const auto& [key, at] : m.slots)
    if (const std::uint64_t n = __atomic_load_n(reinterpret_cast<const Count*>(m.base + at + kCountAt), __ATOMIC_SEQ_CST))
      out[key] = n;
  return out;
}

void CallCounts::clear() {
  std::lock_guard<std::mutex> g(g_counts.mutex);
  Mapped& m = attach(path_);
  SlotLock lock(path_, m.fd, true);
  const std::size_t size = file_size(path_, m);
  read_new_slots(path_, m, size);
  for (std::size_t at = 0; at + kSlot <= size; at += kSlot)
    __atomic_store_n(reinterpret_cast<Count*>(m.base + at + kCountAt), 0, __ATOMIC_SEQ_CST);
}

namespace {

// A log and its lock as this process keeps them open for appending, opened
// again when either file on disk is another one (a removed state directory).
struct OpenLog {
  int lock = -1;
  int out = -1;
  dev_t lock_dev = 0, out_dev = 0;
  ino_t lock_ino = 0, out_ino = 0;
};

void close_log(OpenLog& l) {
  if (l.out >= 0) ::close(l.out);
  if (l.lock >= 0) ::close(l.lock);
  l = OpenLog{};
}

ProcessCache<OpenLog> g_logs(close_log);

bool same_file(const std::string& path, dev_t dev, ino_t ino) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

// The caller holds g_logs.mutex.
OpenLog& log_of(const std::string& path) {
  OpenLog& l = g_logs.map()[path];
  const std::string lock_path = path + ".lock";
  if (l.out >= 0 && same_file(path, l.out_dev, l.out_ino) && same_file(lock_path, l.lock_dev, l.lock_ino)) return l;
  close_log(l);
  l.lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  l.out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  struct stat a{}, b{};
  if (l.lock < 0 || l.out < 0 || ::fstat(l.lock, &a) != 0 || ::fstat(l.out, &b) != 0) {
    const int saved = errno;
    close_log(l);
    throw StateError(path + ": cannot append to the log: " + std::strerror(saved));
  }
  l.lock_dev = a.st_dev;
  l.lock_ino = a.st_ino;
  l.out_dev = b.st_dev;
  l.out_ino = b.st_ino;
  return l;
}

}  // namespace

namespace {

constexpr std::uint64_t kLogLimit = 16u << 20;
std::atomic<std::uint64_t> g_log_limit{kLogLimit};

// Keeps the newer half of a log that grew past the limit, from the start of
// its first whole line, as a host rotates its own logs. The caller holds the
// log's lock: every writer appends under it, so none writes in between, and
// their appending descriptors go on at the new end.
void keep_newer_half(const std::string& path, std::uint64_t size, std::uint64_t limit) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } close_fd{fd};
  const std::uint64_t from = size - limit / 2;
  std::string tail(static_cast<std::size_t>(size - from), '\0');
  std::size_t got = 0;
  while (got < tail.size()) {
    const ssize_t r = ::pread(fd, tail.data() + got, tail.size() - got, static_cast<off_t>(from + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    got += static_cast<std::size_t>(r);
  }
  const std::size_t start = tail.find('\n');
  const std::string_view kept =
      start == std::string::npos ? std::string_view() : std::string_view(tail).substr(start + 1);
  std::size_t put = 0;
  while (put < kept.size()) {
    const ssize_t w = ::pwrite(fd, kept.data() + put, kept.size() - put, static_cast<off_t>(put));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    put += static_cast<std::size_t>(w);
  }
  if (::ftruncate(fd, static_cast<off_t>(kept.size())) != 0) throw StateError(path + ": cannot shorten the log");
}

}  // namespace

void append_line(const std::string& path, const std::string& text) {
  std::lock_guard<std::mutex> g(g_logs.mutex);
  const OpenLog& l = log_of(path);
  int rc;
  do {
    rc = ::flock(l.lock, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) throw StateError(path + ": cannot lock the log");
  struct Unlock {
    int fd;
    ~Unlock() { ::flock(fd, LOCK_UN); }
  } unlock{l.lock};
  // One write of the whole line to a descriptor opened for appending: a
  // stream's set-up costs more than the line on every driver call.
  const std::string line = text + '\n';
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t w = ::write(l.out, p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) throw StateError(path + ": cannot append to the log");
    p += w;
    left -= static_cast<std::size_t>(w);
  }
  struct stat st{};
  const std::uint64_t limit = g_log_limit;
  if (::fstat(l.out, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > limit)
    keep_newer_half(path, static_cast<std::uint64_t>(st.st_size), limit);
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

namespace zvsim {

void set_log_limit(std::uint64_t bytes) { detail::g_log_limit = bytes != 0 ? bytes : detail::kLogLimit; }

}  // namespace zvsim
