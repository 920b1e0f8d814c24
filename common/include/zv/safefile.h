#pragma once
// Files on a path a user names, or on a well-known path, are written and read
// only through these helpers. The system runs as root: a planted symbolic
// link, a FIFO or a device at such a path must never receive our bytes or
// hang us, and a failed write must never cost the user the file that was
// there before.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace zv {

enum class FileStatus : int {
  ok = 0,
  bad_path,       // empty, too long, or a folder that does not exist
  link,           // a symbolic link stands at the path
  not_regular,    // a folder, FIFO, device or socket stands at the path
  open_failed,    // the temporary file or the file itself could not be opened
  write_failed,   // a write failed (disk full, file size limit, I/O error)
  sync_failed,    // fsync or close failed
  rename_failed,  // the finished file could not take the target's place
  too_large,      // a read found more than the caller allows
  read_failed,    // a read failed part-way: never taken for a short file
};

// A short text for messages and traces ("is a symbolic link", ...).
const char* file_status_text(FileStatus status);

// ok when nothing stands at path or a regular file does; link or not_regular
// otherwise. Never follows a link at the last component.
FileStatus check_write_target(const char* path);

// Replaces a file as a whole: the content goes to a new file beside the
// target (O_EXCL, never through a link), is synced and renamed over the
// target on commit. A target that is a link or not a regular file is
// refused before anything is written; whatever fails, the old file stays as
// it was. The new file takes the mode given here, never the old file's mode
// or owner: the content may hold a secret the old file's owner must not read.
class SafeWriter {
 public:
  explicit SafeWriter(mode_t mode = 0644) : mode_(mode) {}
  ~SafeWriter() { discard(); }
  SafeWriter(const SafeWriter&) = delete;
  SafeWriter& operator=(const SafeWriter&) = delete;

  FileStatus open(const char* target);
  // For code that writes with stdio; its errors are collected at commit.
  std::FILE* file() const { return file_; }
  bool write(const void* data, std::size_t size);
  bool write(std::string_view text) { return write(text.data(), text.size()); }
  bool printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Flushes, syncs, closes and renames; anything short of that is an error
  // and leaves the target untouched.
  FileStatus commit();
  // Drops the temporary file; the target is not touched.
  void discard();
  FileStatus status() const { return status_; }

 private:
  mode_t mode_;
  std::FILE* file_ = nullptr;
  FileStatus status_ = FileStatus::ok;
  std::string target_;
  std::string temp_;
  int temp_slot_ = -1;
};

// A working copy of the process's own (a file it converts and reads back,
// never one a user names): made exclusively from a pattern ending in
// XXXXXX, readable only by us, in the writer's record of temporary files so
// an end by a signal removes it too, and removed when this goes.
class ScratchFile {
 public:
  ScratchFile() = default;
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // False when it cannot be made.
  bool create(std::string pattern);
  // Hands the descriptor over to a stream; the file stays until this goes.
  std::FILE* stream(const char* mode);
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  int slot_ = -1;
  std::string path_;
};

// Removes every temporary file of an open SafeWriter or ScratchFile of this
// library's copy of the writer, without touching the targets. Safe in a signal handler: a
// command line calls it before it ends by a signal, since no destructor runs
// then.
void remove_temp_files() noexcept;

// One-call forms of SafeWriter.
FileStatus write_bytes(const char* path, const void* data, std::size_t size, mode_t mode = 0644);
inline FileStatus write_file(const char* path, std::string_view text, mode_t mode = 0644) {
  return write_bytes(path, text.data(), text.size(), mode);
}

// Opens a log for appending (monitor CSV files, traces, dumps that grow):
// created with mode when absent, never through a link, refused when not a
// regular file (a FIFO cannot block the open). Returns -1 and sets why on
// refusal.
int open_append(const char* path, mode_t mode = 0644, FileStatus* why = nullptr);
std::FILE* fopen_append(const char* path, mode_t mode = 0644, FileStatus* why = nullptr);

// Opens a file for reading when it is a regular file (a FIFO or device at a
// user's path is refused without blocking). Links are followed: reading
// through one harms nothing. Returns -1 and sets why on refusal.
int open_regular_read(const char* path, FileStatus* why = nullptr);
std::FILE* fopen_regular_read(const char* path, FileStatus* why = nullptr);

// Opens a regular file with a stdio mode ("r", "r+", "w", "w+", "a", "a+",
// with or without 'b'), for callers that keep the FILE and edit the file
// through it. Reads follow links as above; any mode that writes never goes
// through one, and "w" empties the file only once it is known to be a
// regular file. A FIFO, folder or device is refused without blocking.
// Whole-file replacements use SafeWriter instead.
std::FILE* fopen_regular(const char* path, const char* mode, mode_t create_mode = 0644, FileStatus* why = nullptr);

// Reads a whole regular file of at most max_size bytes. A read error is
// read_failed, never a short file; a longer file is too_large.
FileStatus read_file(const char* path, std::size_t max_size, std::vector<std::uint8_t>& out);
FileStatus read_file(const char* path, std::size_t max_size, std::string& out);

}  // namespace zv
