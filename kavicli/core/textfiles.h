#pragma once
// Outside files the engine reads whole: data files a user names, the
// templates and settings files of the installation, and images. Each is
// sized before a byte of it is read and refused when it is larger than the
// largest file of its kind; a walk over every adapter reads each file once.
#include <cstddef>
#include <cstdio>
#include <string>

#include "zv/safefile.h"

namespace zvcore {

// The largest data file or template of a flash region or an NVRAM image: a
// text line per field, and no region such a file describes holds more than
// 256 KiB (the preload tables of the largest boards), a field being at least
// a byte on a line of at most 32 characters.
inline constexpr std::size_t kLargestDataFile = 8u << 20;
// The largest NVRAM template or data file: a line per field of a 512-byte
// image, with the comments an installation's templates carry.
inline constexpr std::size_t kLargestNvramFile = 1u << 20;
// The largest settings file of the installation (preferences, menu control,
// the adapter list, the exit codes, aliases) and command file: a few hundred
// lines each.
inline constexpr std::size_t kLargestSettingsFile = 1u << 20;

// The largest EDC firmware file: an image of less than 64 KiB in 68-byte
// blocks of two 32-byte records, each record a line of at most 77
// characters, comes to less than 150 KiB.
inline constexpr std::size_t kLargestHexFile = 256u << 10;

// While one lives, every file read through read_kept (and so open_text and
// the image reads of the flash updates) is read from the disk once on this
// thread and handed out again from memory: each adapter of a walk sees the
// same bytes, however many ports the walk serves. Scopes nest; the
// outermost one keeps the files.
class FileReadScope {
 public:
  FileReadScope();
  ~FileReadScope();
  FileReadScope(const FileReadScope&) = delete;
  FileReadScope& operator=(const FileReadScope&) = delete;

 private:
  bool outermost_;
};

// The regular file at path (as given) whole, when it is at most largest
// bytes: ok, too_large (refused by its size, unread), read_failed, or the
// open's refusal (a FIFO or device is never opened). Within a
// FileReadScope, from memory after the first read.
zv::FileStatus read_kept(const char* path, std::size_t largest, std::string& out);

// A stream over the whole text of the file at path, mapped under the system
// root as open_file maps it, read by read_kept: the file is never read
// again while the stream is read. Null, with why, when read_kept refuses;
// fclose frees it.
std::FILE* open_text(const char* path, std::size_t largest, zv::FileStatus* why = nullptr);

// open_file for a settings file of the installation (a preference, alias,
// agent or menu-control file, the adapter list): a file larger than any
// settings file is refused by its size, so no lookup reads it, whatever the
// mode. Null when refused or not opened.
std::FILE* open_settings(const char* path, const char* mode);

// getFileSize with the bound of the file's kind: 0 with its size, 1 when it
// cannot be opened, 13 when it cannot be sized or is larger than largest.
int bounded_file_size(const char* path, std::size_t largest, int* size);

}  // namespace zvcore
