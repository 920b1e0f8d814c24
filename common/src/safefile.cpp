#include "zv/safefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace zv {

const char* file_status_text(FileStatus status) {
  switch (status) {
    case FileStatus::ok: return "done";
    case FileStatus::bad_path: return "is not a usable file name";
    case FileStatus::link: return "is a symbolic link";
    case FileStatus::not_regular: return "is not a regular file";
    case FileStatus::open_failed: return "could not be opened";
    case FileStatus::write_failed: return "could not be written";
    case FileStatus::sync_failed: return "could not be saved to disk";
    case FileStatus::rename_failed: return "could not be replaced";
    case FileStatus::too_large: return "is too large";
    case FileStatus::read_failed: return "could not be read";
  }
  return "failed";
}

namespace {

// The temporary files open now, for remove_temp_files. A slot goes free ->
// filling -> held; the remover takes a held slot back to filling while it
// unlinks, so a path is never read while it is written. Plain atomics and
// unlink only: the remover may run in a signal handler.
constexpr int kTempSlots = 32;
enum : int { kSlotFree = 0, kSlotBusy = 1, kSlotHeld = 2 };
struct TempSlot {
  std::atomic<int> state{kSlotFree};
  char path[PATH_MAX];
};
TempSlot g_temp_slots[kTempSlots];
static_assert(std::atomic<int>::is_always_lock_free);

// -1 when every slot is taken: the file is still cleaned up by its writer,
// only a signal's end may leave it.
int remember_temp(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kTempSlots; ++i) {
    int expected = kSlotFree;
    if (!g_temp_slots[i].state.compare_exchange_strong(expected, kSlotBusy)) continue;
    std::memcpy(g_temp_slots[i].path, path.c_str(), path.size() + 1);
    g_temp_slots[i].state.store(kSlotHeld, std::memory_order_release);
    return i;
  }
  return -1;
}

void forget_temp(int slot) {
  if (slot < 0) return;
  std::atomic<int>& state = g_temp_slots[slot].state;
  // A remover holding the slot hands it back free when it is done.
  for (;;) {
    int expected = kSlotHeld;
    if (state.compare_exchange_weak(expected, kSlotFree) || expected == kSlotFree) return;
  }
}

bool usable(const char* path) { return path != nullptr && path[0] != '\0' && std::strlen(path) < PATH_MAX; }

FileStatus classify(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return FileStatus::link;
  if (!S_ISREG(st.st_mode)) return FileStatus::not_regular;
  return FileStatus::ok;
}

// The open of a regular file that may be a FIFO: non-blocking so a FIFO with
// no writer cannot hang us, then checked and set back to blocking.
int open_checked(const char* path, int flags, mode_t mode, FileStatus* why) {
  auto fail = [why](FileStatus s) {
    if (why != nullptr) *why = s;
    return -1;
  };
  if (!usable(path)) return fail(FileStatus::bad_path);
  int fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) {
    if (errno == ELOOP && (flags & O_NOFOLLOW) != 0) return fail(FileStatus::link);
    // A FIFO with no reader (ENXIO) or a folder: never a file we may use.
    if (errno == EISDIR || errno == ENXIO) return fail(FileStatus::not_regular);
    return fail(FileStatus::open_failed);
  }
  struct stat st{};
  if (fstat(fd, &st) != 0) {
    ::close(fd);
    return fail(FileStatus::open_failed);
  }
  if (FileStatus s = classify(st); s != FileStatus::ok) {
    ::close(fd);
    return fail(s);
  }
  int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  if (why != nullptr) *why = FileStatus::ok;
  return fd;
}

template <typename Out>
FileStatus read_all(const char* path, std::size_t max_size, Out& out) {
  out.clear();
  FileStatus why = FileStatus::ok;
  int fd = open_checked(path, O_RDONLY, 0, &why);
  if (fd < 0) return why;
  struct stat st{};
  if (fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > max_size) {
    ::close(fd);
    return FileStatus::too_large;
  }
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      out.clear();
      return FileStatus::read_failed;
    }
    if (n == 0) break;
    // The size seen by fstat may grow while we read: the bound holds anyway.
    if (static_cast<std::size_t>(n) > max_size - out.size()) {
      ::close(fd);
      out.clear();
      return FileStatus::too_large;
    }
    out.insert(out.end(), chunk, chunk + n);
  }
  ::close(fd);
  return FileStatus::ok;
}

}  // namespace

FileStatus check_write_target(const char* path) {
  if (!usable(path)) return FileStatus::bad_path;
  struct stat st{};
  if (lstat(path, &st) != 0) return errno == ENOENT ? FileStatus::ok : FileStatus::bad_path;
  return classify(st);
}

FileStatus SafeWriter::open(const char* target) {
  discard();
  status_ = check_write_target(target);
  if (status_ != FileStatus::ok) return status_;
  target_ = target;
  // A name beside the target keeps the rename within one file system.
  std::string pattern = target_ + ".XXXXXX";
  int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    status_ = errno == ENOENT || errno == ENOTDIR ? FileStatus::bad_path : FileStatus::open_failed;
    return status_;
  }
  temp_ = pattern;
  temp_slot_ = remember_temp(temp_);
  if (fchmod(fd, mode_) != 0 || (file_ = fdopen(fd, "w")) == nullptr) {
    ::close(fd);
    discard();
    status_ = FileStatus::open_failed;
    return status_;
  }
  return status_;
}

bool SafeWriter::write(const void* data, std::size_t size) {
  if (file_ == nullptr) return false;
  if (status_ == FileStatus::ok && size != 0 && std::fwrite(data, 1, size, file_) != size)
    status_ = FileStatus::write_failed;
  return status_ == FileStatus::ok;
}

bool SafeWriter::printf(const char* format, ...) {
  if (file_ == nullptr) return false;
  va_list args;
  va_start(args, format);
  int n = std::vfprintf(file_, format, args);
  va_end(args);
  if (n < 0 && status_ == FileStatus::ok) status_ = FileStatus::write_failed;
  return status_ == FileStatus::ok;
}

FileStatus SafeWriter::commit() {
  if (file_ == nullptr) return status_ == FileStatus::ok ? FileStatus::open_failed : status_;
  if (status_ == FileStatus::ok && (std::fflush(file_) != 0 || std::ferror(file_) != 0))
    status_ = FileStatus::write_failed;
  if (status_ == FileStatus::ok && fsync(fileno(file_)) != 0) status_ = FileStatus::sync_failed;
  if (std::fclose(file_) != 0 && status_ == FileStatus::ok) status_ = FileStatus::sync_failed;
  file_ = nullptr;
  if (status_ == FileStatus::ok) {
    // The target may have been swapped for a link since open: rename replaces
    // the link itself, never what it points at, so a last check only has to
    // refuse what is not a file.
    FileStatus now = check_write_target(target_.c_str());
    if (now == FileStatus::not_regular) status_ = now;
  }
  if (status_ == FileStatus::ok && std::rename(temp_.c_str(), target_.c_str()) != 0)
    status_ = FileStatus::rename_failed;
  if (status_ == FileStatus::ok) {
    forget_temp(temp_slot_);
    temp_slot_ = -1;
    temp_.clear();
    return status_;
  }
  FileStatus failed = status_;
  discard();
  status_ = failed;
  return failed;
}

void SafeWriter::discard() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  forget_temp(temp_slot_);
  temp_slot_ = -1;
  temp_.clear();
}

ScratchFile::~ScratchFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty()) ::unlink(path_.c_str());
  forget_temp(slot_);
}

bool ScratchFile::create(std::string pattern) {
  if (fd_ >= 0 || !path_.empty()) return false;
  fd_ = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) return false;
  path_ = std::move(pattern);
  slot_ = remember_temp(path_);
  return true;
}

std::FILE* ScratchFile::stream(const char* mode) {
  std::FILE* f = fd_ >= 0 ? fdopen(fd_, mode) : nullptr;
  if (f != nullptr) fd_ = -1;
  return f;
}

void remove_temp_files() noexcept {
  for (TempSlot& slot : g_temp_slots) {
    int expected = kSlotHeld;
    if (!slot.state.compare_exchange_strong(expected, kSlotBusy)) continue;
    ::unlink(slot.path);
    slot.state.store(kSlotFree, std::memory_order_release);
  }
}

FileStatus write_bytes(const char* path, const void* data, std::size_t size, mode_t mode) {
  SafeWriter writer(mode);
  if (FileStatus s = writer.open(path); s != FileStatus::ok) return s;
  writer.write(data, size);
  return writer.commit();
}

int open_append(const char* path, mode_t mode, FileStatus* why) {
  return open_checked(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, mode, why);
}

std::FILE* fopen_append(const char* path, mode_t mode, FileStatus* why) { return fopen_regular(path, "a", mode, why); }

int open_regular_read(const char* path, FileStatus* why) { return open_checked(path, O_RDONLY, 0, why); }

std::FILE* fopen_regular_read(const char* path, FileStatus* why) { return fopen_regular(path, "r", 0, why); }

std::FILE* fopen_regular(const char* path, const char* mode, mode_t create_mode, FileStatus* why) {
  auto fail = [why](FileStatus s) -> std::FILE* {
    if (why != nullptr) *why = s;
    return nullptr;
  };
  if (mode == nullptr) return fail(FileStatus::bad_path);
  const bool update = std::strchr(mode, '+') != nullptr;
  int flags = 0;
  switch (mode[0]) {
    case 'r': flags = update ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_NOFOLLOW; break;
    case 'a': flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND | O_NOFOLLOW; break;
    default: return fail(FileStatus::bad_path);
  }
  if (update) flags |= O_NOFOLLOW;
  int fd = open_checked(path, flags, create_mode, why);
  if (fd < 0) return nullptr;
  if (mode[0] == 'w' && ftruncate(fd, 0) != 0) {
    ::close(fd);
    return fail(FileStatus::write_failed);
  }
  std::FILE* f = fdopen(fd, mode);
  if (f == nullptr) {
    ::close(fd);
    return fail(FileStatus::open_failed);
  }
  return f;
}

FileStatus read_file(const char* path, std::size_t max_size, std::vector<std::uint8_t>& out) {
  return read_all(path, max_size, out);
}

FileStatus read_file(const char* path, std::size_t max_size, std::string& out) {
  return read_all(path, max_size, out);
}

}  // namespace zv
