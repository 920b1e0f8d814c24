/*
 * Reads outside files whole into memory under a size limit the caller picks, and hands them out as
 * strings or as stdio streams. open_text maps the path and goes through read_kept, which answers
 * from a per-thread map while a FileReadScope lives and from the disk otherwise; the stream then
 * reads its own copy of the bytes. Settings files take another way: their size is checked on a
 * separate descriptor before they are opened normally.
 */
#include "core/textfiles.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <new>
#include <utility>

#include "core/logmessage.h"
#include "core/ossimpl.h"

namespace zvcore {

namespace {

// The files read while a walk's scope lives, by path: the walk's own
// thread's.
struct KeptFiles {
  bool active = false;
  std::map<std::string, std::string> files;
};
KeptFiles& kept_files() {
  static thread_local KeptFiles kept;
  return kept;
}

// The text a stream reads, and where it stands.
struct Text {
  std::string bytes;
  // Never passes bytes.size(): reading and seeking both keep to that, so the subtraction in
  // text_read cannot wrap.
  std::size_t at = 0;
};

ssize_t text_read(void* cookie, char* buffer, std::size_t size) {
  Text& t = *static_cast<Text*>(cookie);
  // At the end of the text n is 0, which stdio takes as end of file.
  const std::size_t n = std::min(size, t.bytes.size() - t.at);
  std::memcpy(buffer, t.bytes.data() + t.at, n);
  t.at += n;
  return static_cast<ssize_t>(n);
}

int text_seek(void* cookie, off64_t* offset, int whence) {
  Text& t = *static_cast<Text*>(cookie);
  long long base = 0;
  if (whence == SEEK_CUR)
    base = static_cast<long long>(t.at);
  else if (whence == SEEK_END)
    base = static_cast<long long>(t.bytes.size());
  else if (whence != SEEK_SET)
    return -1;
  const long long to = base + static_cast<long long>(*offset);
  // Standing right at the end is allowed: in a text of 10 bytes, SEEK_END with offset 0 gives 10,
  // while offset 1 fails and leaves the position alone.
  if (to < 0 || to > static_cast<long long>(t.bytes.size())) return -1;
  t.at = static_cast<std::size_t>(to);
  *offset = static_cast<off64_t>(to);
  return 0;
}

int text_close(void* cookie) {
  delete static_cast<Text*>(cookie);
  return 0;
}

}  // namespace

FileReadScope::FileReadScope() : outermost_(!kept_files().active) { kept_files().active = true; }

FileReadScope::~FileReadScope() {
  // An inner scope that ends leaves the map in use for the scope around it.
  if (!outermost_) return;
  kept_files().active = false;
  kept_files().files.clear();
}

zv::FileStatus read_kept(const char* path, std::size_t largest, std::string& out) {
  out.clear();
  if (path == nullptr) return zv::FileStatus::bad_path;
  KeptFiles& kept = kept_files();
  if (kept.active) {
    if (auto it = kept.files.find(path); it != kept.files.end()) {
      // Another reader of the walk may take less than the one that read it.
      if (it->second.size() > largest) return zv::FileStatus::too_large;
      out = it->second;
      return zv::FileStatus::ok;
    }
  }
  const zv::FileStatus status = zv::read_file(path, largest, out);
  // A refusal is not kept, so the next call for that path tries the disk again.
  if (status == zv::FileStatus::ok && kept.active) kept.files.emplace(path, out);
  return status;
}

std::FILE* open_text(const char* path, std::size_t largest, zv::FileStatus* why) {
  zv::FileStatus status = zv::FileStatus::bad_path;
  std::FILE* stream = nullptr;
  char mapped[kPathMax];
  try {
    if (path != nullptr && map_path(path, mapped, sizeof mapped) != nullptr) {
      auto* text = new Text;
      status = read_kept(mapped, largest, text->bytes);
      if (status == zv::FileStatus::ok) {
        // Once this succeeds the stream owns text and text_close deletes it at fclose; when it
        // fails, the delete below does.
        stream = fopencookie(text, "r", cookie_io_functions_t{text_read, nullptr, text_seek, text_close});
        if (stream == nullptr) status = zv::FileStatus::open_failed;
      }
      if (stream == nullptr) delete text;
    }
  } catch (const std::bad_alloc&) {
    status = zv::FileStatus::too_large;
  }
  if (stream == nullptr)
    TCLILogMessage(100, "open_text: %s %s", path != nullptr ? path : "", zv::file_status_text(status));
  if (why != nullptr) *why = status;
  return stream;
}

std::FILE* open_settings(const char* path, const char* mode) {
  // A file that cannot be opened yet may be made by a mode that writes.
  if (bounded_file_size(path, kLargestSettingsFile, nullptr) == 13) {
    errno = EFBIG;
    return nullptr;
  }
  return open_file(path, mode);
}

int bounded_file_size(const char* path, std::size_t largest, int* size) {
  char mapped[kPathMax];
  if (path == nullptr || map_path(path, mapped, sizeof mapped) == nullptr) return 1;
  const int fd = zv::open_regular_read(mapped);
  if (fd < 0) return 1;
  struct stat st {};
  const bool sized = fstat(fd, &st) == 0 && st.st_size >= 0;
  ::close(fd);
  // The INT_MAX test keeps the cast to int below exact, however large a limit the caller gives.
  if (!sized || static_cast<unsigned long long>(st.st_size) > largest ||
      static_cast<unsigned long long>(st.st_size) > static_cast<unsigned long long>(INT_MAX)) {
    TCLILogMessage(100, "bounded_file_size: %s is larger than any file of its kind", path);
    return 13;
  }
  if (size != nullptr) *size = static_cast<int>(st.st_size);
  return 0;
}

}  // namespace zvcore
