#pragma once
// A flash held in memory behind the device-management library's region calls,
// for the fuzz targets that run whole update flows, and the image file those
// flows open by name.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

#include "sdmapi.h"

namespace zvfuzz {

struct MemFlash {
  std::map<std::uint32_t, std::vector<std::uint8_t>> regions;
  std::vector<std::uint32_t> writes;  // the regions written, in order
};

// Regions of the given sizes, erased.
inline MemFlash mem_flash_board(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> rows) {
  MemFlash f;
  for (auto [code, size] : rows) f.regions[code] = std::vector<std::uint8_t>(size, 0xFF);
  return f;
}

// The flash the calls below serve; the target sets it around each flow.
inline MemFlash*& mem_flash() {
  static MemFlash* current = nullptr;
  return current;
}

// The layout answer; `row_bytes` is what the answer's Size counts per region.
template <std::uint32_t row_bytes>
SDMGT_STATUS mem_flash_layout(int, std::uint16_t, SDM_OPT_ROM_LAYOUT* out) {
  MemFlash* f = mem_flash();
  const auto count = static_cast<std::uint32_t>(f->regions.size());
  if (out->NoOfRegions < count) {
    out->NoOfRegions = count;
    return SDMGT_BUFFER_TOO_SMALL;
  }
  out->Size = count * row_bytes;
  out->NoOfRegions = count;
  auto* rows = reinterpret_cast<std::uint8_t*>(out) + 8;
  for (const auto& [code, bytes] : f->regions) {
    const SDM_OPT_ROM_REGION r{code, static_cast<std::uint32_t>(bytes.size())};
    std::memcpy(rows, &r, sizeof r);
    rows += sizeof r;
  }
  return SDMGT_NONE;
}

inline SDMGT_STATUS mem_flash_read(int, std::uint16_t, std::uint8_t* buffer, std::uint32_t size, std::uint32_t region) {
  auto it = mem_flash()->regions.find(region);
  if (it == mem_flash()->regions.end() || size > it->second.size()) return SDMGT_INVALID_PARAMETER;
  std::memcpy(buffer, it->second.data(), size);
  return SDMGT_NONE;
}

inline SDMGT_STATUS mem_flash_write(int, std::uint16_t, std::uint8_t* buffer, std::uint32_t size,
                                    std::uint32_t region) {
  auto it = mem_flash()->regions.find(region);
  if (it == mem_flash()->regions.end() || size > it->second.size()) return SDMGT_INVALID_PARAMETER;
  std::memcpy(it->second.data(), buffer, size);
  mem_flash()->writes.push_back(region);
  return SDMGT_NONE;
}

// Bytes as a file the flows open by path, without touching the disk.
class MemFile {
 public:
  MemFile(const std::uint8_t* data, std::size_t size) : fd_(memfd_create("image", 0)) {
    if (fd_ >= 0 && size != 0 && ::write(fd_, data, size) != static_cast<ssize_t>(size)) {
      ::close(fd_);
      fd_ = -1;
    }
    if (fd_ >= 0) std::snprintf(path_, sizeof path_, "/proc/self/fd/%d", fd_);
  }
  ~MemFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;
  bool ok() const { return fd_ >= 0; }
  const char* path() const { return path_; }

 private:
  int fd_;
  char path_[64] = {};
};

}  // namespace zvfuzz
