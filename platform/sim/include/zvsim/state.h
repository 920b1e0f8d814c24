#pragma once
// The state directory: what the system writes through the simulated host
// lands here and outlives the process, so a second process sees the first
// one's writes. $ZV_SIM_STATE names it; by default /var/tmp/zvsim under the
// system root. Processes take turns through file locks.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "zvsim/host.h"

namespace zvsim {

class StateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The directory, created when missing.
std::string state_dir();

// An flock on a file of its own, held for the object's lifetime.
class FileLock {
 public:
  FileLock(const std::string& path, bool exclusive);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // The locked file, open for reading and writing.
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Writes a file whole: readers see the old or the new content, never a part.
void replace_file(const std::string& path, std::span<const std::uint8_t> bytes);

// The adapter's flash image, one per adapter whatever function reaches it.
// It is made on first use from the description: flash_size bytes of 0xFF, or
// the named image file padded with 0xFF.
std::string flash_path(const Adapter& a);
std::uint64_t flash_size(const Adapter& a);
std::vector<std::uint8_t> read_flash(const Adapter& a, std::uint64_t offset, std::uint64_t length);
void write_flash(const Adapter& a, std::uint64_t offset, std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> flash_image(const Adapter& a);

// The simulated host's logs (driver request records, library call logs, the
// driver log) each keep at most this many bytes: past it, the older half is
// dropped at a line's end, as a host rotates its own logs. 0: the default,
// 16 MiB. For the whole process.
void set_log_limit(std::uint64_t bytes);

}  // namespace zvsim
