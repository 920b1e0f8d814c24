#pragma once
// The driver statuses the simulated drivers answer, and how they read a
// request record and write their answer into it: every access is bounded by
// the record, whose size the request's row fixes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "zv/bytes.h"
#include "zvsim/host.h"

namespace zvsim {

// Driver statuses the simulated drivers answer.
inline constexpr std::uint32_t kStatusOk = 0;
inline constexpr std::uint32_t kStatusError = 1;
inline constexpr std::uint32_t kStatusBusy = 2;
inline constexpr std::uint32_t kStatusInvalidParam = 6;
inline constexpr std::uint32_t kStatusDataOverrun = 7;
inline constexpr std::uint32_t kStatusDataUnderrun = 8;
inline constexpr std::uint32_t kStatusDevNotFound = 9;
inline constexpr std::uint32_t kStatusUnsupportedSubcode = 12;
inline constexpr std::uint32_t kStatusMsNoResponse = 14;
inline constexpr std::uint32_t kStatusScsiStatus = 15;  // the SCSI status byte in the detail status
inline constexpr std::uint32_t kStatusBufferTooSmall = 16;

inline constexpr std::uint32_t kStatusNotFound = kStatusDevNotFound;
inline constexpr std::uint32_t kStatusTooSmall = kStatusBufferTooSmall;

class Answer {
 public:
  explicit Answer(std::span<std::uint8_t> r) : r_(r) {}
  template <typename T>
  void put(std::size_t off, T v) {
    zv::write_le(r_, off, v);
  }
  template <typename T>
  void put_be(std::size_t off, T v) {
    zv::write_be(r_, off, v);
  }
  void bytes(std::size_t off, std::span<const std::uint8_t> b) {
    // An empty answer may have no storage at all.
    if (!b.empty() && zv::in_bounds(r_.size(), off, b.size())) std::memcpy(r_.data() + off, b.data(), b.size());
  }
  // Zero-terminated within its field (the loader keeps texts short enough).
  void text(std::size_t off, std::size_t width, const std::string& s) {
    if (!zv::in_bounds(r_.size(), off, width) || width == 0) return;
    std::size_t n = s.size() < width - 1 ? s.size() : width - 1;
    std::memset(r_.data() + off, 0, width);
    std::memcpy(r_.data() + off, s.data(), n);
  }
  // A 24-bit port address after a reserved byte, as the driver reports one.
  void port_id4(std::size_t off, std::uint32_t id) {
    const std::uint8_t b[4] = {0, static_cast<std::uint8_t>(id >> 16), static_cast<std::uint8_t>(id >> 8),
                               static_cast<std::uint8_t>(id)};
    bytes(off, b);
  }

 private:
  std::span<std::uint8_t> r_;
};

// Sets the record's status word.
inline void set_status(std::span<std::uint8_t> record, std::size_t off, std::uint32_t status) {
  zv::write_le(record, off, status);
}

template <typename T>
T read_at(std::span<const std::uint8_t> record, std::size_t off) {
  T v = 0;
  zv::read_le(record, off, v);
  return v;
}

// The port whose host number the record starts with.
inline const FcPort* port_asked(const Host& host, std::span<const std::uint8_t> record) {
  std::uint64_t host_no = 0;
  if (!zv::read_u64_le(record, 0, host_no)) return nullptr;
  return host.fc_port_by_host_no(host_no);
}

// The same; for a host number no port has, the record answers error and
// nothing else is written.
inline const FcPort* port_or_error(const Host& host, std::span<std::uint8_t> record, std::size_t status_offset) {
  const FcPort* p = port_asked(host, record);
  if (p == nullptr) Answer(record).put<std::uint32_t>(status_offset, kStatusError);
  return p;
}

}  // namespace zvsim
