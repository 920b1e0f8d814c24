#pragma once
// Builders of the iSCSI firmware's records from named fields, so a test says
// what a block holds instead of at which byte: the 768-byte control block
// (init-firmware block and ACB), the driver's 576-byte firmware defaults, a
// 512-byte device-database entry or flash slot and a stored CHAP entry.
#include <array>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace zvsim::fixtures {

class IscsiRecord {
 public:
  explicit IscsiRecord(std::size_t size) : b_(size, 0) {}
  const std::vector<std::uint8_t>& bytes() const { return b_; }

 protected:
  void u8(std::size_t at, std::uint8_t v) { b_.at(at) = v; }
  void u16(std::size_t at, std::uint16_t v) {
    b_.at(at) = static_cast<std::uint8_t>(v);
    b_.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
  }
  void u16be(std::size_t at, std::uint16_t v) {
    b_.at(at) = static_cast<std::uint8_t>(v >> 8);
    b_.at(at + 1) = static_cast<std::uint8_t>(v);
  }
  void text(std::size_t at, std::size_t room, const std::string& t) {
    for (std::size_t i = 0; i < t.size() && i < room; ++i) b_.at(at + i) = static_cast<std::uint8_t>(t[i]);
  }
  // "10.0.0.5" into four bytes.
  void ipv4(std::size_t at, const std::string& dotted) {
    unsigned a[4] = {};
    if (std::sscanf(dotted.c_str(), "%u.%u.%u.%u", &a[0], &a[1], &a[2], &a[3]) != 4) throw std::invalid_argument(dotted);
    for (int i = 0; i < 4; ++i) b_.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(a[i]);
  }

 private:
  std::vector<std::uint8_t> b_;
};

// The usual session settings of the simulated firmware: the port's control
// block and the default target entry new targets start from hold the same.
struct SessionLimits {
  std::uint16_t exe_throttle = 128;
  // Initial R2T, immediate data, data sequences and PDUs in order.
  std::uint16_t iscsi_options = 0x0800 | 0x0400 | 0x0200 | 0x0100;
  std::uint16_t max_rx_segment = 128;
  std::uint16_t first_burst = 256;
  std::uint16_t max_burst = 512;
  std::uint16_t time2wait = 2;
  std::uint16_t time2retain = 20;
  std::uint16_t max_r2t = 1;
  std::uint16_t keepalive = 30;
  std::uint16_t task_timeout = 10;
  std::uint16_t port = 3260;
};

// The firmware control block.
class ControlBlock : public IscsiRecord {
 public:
  ControlBlock() : IscsiRecord(768) {}
  ControlBlock& version(std::uint8_t v) { return u8(0, v), *this; }
  ControlBlock& fw_options(std::uint16_t v) { return u16(2, v), *this; }
  ControlBlock& exe_throttle(std::uint16_t v) { return u16(4, v), *this; }
  ControlBlock& zio(std::uint8_t v) { return u8(6, v), *this; }
  ControlBlock& mtu(std::uint16_t v) { return u16(8, v), *this; }
  ControlBlock& add_fw_options(std::uint16_t v) { return u16(10, v), *this; }
  ControlBlock& iscsi_options(std::uint16_t v) { return u16(48, v), *this; }
  ControlBlock& tcp_options(std::uint16_t v) { return u16(50, v), *this; }
  ControlBlock& ip_options(std::uint16_t v) { return u16(52, v), *this; }
  // The session limits: receive segment, first burst, time to wait and to
  // retain, outstanding R2Ts, keep-alive, maximum burst, and the task
  // management time-out.
  ControlBlock& max_rx_segment(std::uint16_t v) { return u16(54, v), *this; }
  ControlBlock& ttl(std::uint8_t v) { return u8(57, v), *this; }
  ControlBlock& task_timeout(std::uint16_t v) { return u16(60, v), *this; }
  ControlBlock& first_burst(std::uint16_t v) { return u16(62, v), *this; }
  ControlBlock& time2wait(std::uint16_t v) { return u16(64, v), *this; }
  ControlBlock& time2retain(std::uint16_t v) { return u16(66, v), *this; }
  ControlBlock& max_r2t(std::uint16_t v) { return u16(68, v), *this; }
  ControlBlock& keepalive(std::uint16_t v) { return u16(70, v), *this; }
  ControlBlock& max_burst(std::uint16_t v) { return u16(74, v), *this; }
  ControlBlock& acb_version(std::uint8_t v) { return u8(58, v), *this; }
  ControlBlock& port(std::uint16_t v) { return u16(72, v), *this; }
  ControlBlock& address(const std::string& dotted) { return ipv4(80, dotted), *this; }
  ControlBlock& vlan(std::uint16_t tci) { return u16be(84, tci), *this; }
  ControlBlock& subnet_mask(const std::string& dotted) { return ipv4(96, dotted), *this; }
  ControlBlock& gateway(const std::string& dotted) { return ipv4(112, dotted), *this; }
  ControlBlock& alias(const std::string& t) { return text(144, 32, t), *this; }
  ControlBlock& boot_vendor_id(std::uint8_t length, const std::string& t) { return u8(212, length), text(213, 11, t), *this; }
  ControlBlock& isns_server(const std::string& dotted) { return ipv4(224, dotted), *this; }
  ControlBlock& name(const std::string& t) { return text(256, 224, t), *this; }
  // The valid-block signature the firmware and the driver's writes keep.
  ControlBlock& signed_block() { return u16(512, 0xAD5A), u16(514, 0x11BE), *this; }
  ControlBlock& ipv6_port(std::uint16_t v) { return u16(516, v), *this; }
  ControlBlock& ipv6_vlan(std::uint16_t tci) { return u16be(544, tci), *this; }
  ControlBlock& limits(const SessionLimits& l) {
    return exe_throttle(l.exe_throttle)
        .iscsi_options(l.iscsi_options)
        .max_rx_segment(l.max_rx_segment)
        .task_timeout(l.task_timeout)
        .first_burst(l.first_burst)
        .time2wait(l.time2wait)
        .time2retain(l.time2retain)
        .max_r2t(l.max_r2t)
        .keepalive(l.keepalive)
        .port(l.port)
        .max_burst(l.max_burst);
  }
};

// The driver's firmware defaults (Get Data sub-code 5).
class FwDefaults : public IscsiRecord {
 public:
  FwDefaults() : IscsiRecord(576) {}
  FwDefaults& version(std::uint8_t v) { return u8(1, v), *this; }
  FwDefaults& address(const std::string& dotted) { return ipv4(8, dotted), u16(24, 0), *this; }
  FwDefaults& alias(const std::string& t) { return text(220, 32, t), *this; }
  FwDefaults& name(const std::string& t) { return text(252, 224, t), *this; }
  FwDefaults& port(std::uint16_t v) { return u16(508 + 26, v), *this; }
  FwDefaults& tcp_options(std::uint16_t v) { return u16(508 + 10, v), *this; }
  FwDefaults& ip_options(std::uint16_t v) { return u16(508 + 12, v), *this; }
  FwDefaults& keepalive(std::uint16_t v) { return u16(508 + 24, v), *this; }
};

// A device-database entry as the firmware keeps it.
class DdbEntry : public IscsiRecord {
 public:
  DdbEntry() : IscsiRecord(512) {}
  DdbEntry& options(std::uint16_t v) { return u16(0, v), *this; }
  DdbEntry& port(std::uint16_t v) { return u16(40, v), *this; }
  DdbEntry& address(const std::string& dotted) { return ipv4(48, dotted), *this; }
  DdbEntry& name(const std::string& t) { return text(192, 224, t), *this; }
  DdbEntry& link(std::uint16_t v) { return u16(448, v), *this; }
  DdbEntry& chap_index(std::uint16_t v) { return u16(450, v), *this; }
  DdbEntry& target_session(std::uint16_t v) { return u16(38, v), *this; }
  // The ISID as the API shows it; the entry keeps its bytes reversed.
  DdbEntry& isid(const std::array<std::uint8_t, 6>& v) {
    for (std::size_t i = 0; i < 6; ++i) u8(37 - i, v[i]);
    return *this;
  }
  // The session settings; the TCP port at 40 serves the entry's family.
  DdbEntry& limits(const SessionLimits& l) {
    u16(2, l.exe_throttle);
    u16(8, l.iscsi_options);
    u16(14, l.max_rx_segment);
    u16(22, l.first_burst);
    u16(24, l.time2wait);
    u16(26, l.time2retain);
    u16(28, l.max_r2t);
    u16(30, l.keepalive);
    u16(42, l.max_burst);
    u16(44, l.task_timeout);
    return port(l.port);
  }
  // As a flash slot keeps it: the valid cookie at 508, the length at 510.
  DdbEntry& slot() { return u16(508, 0x9034), u16(510, 512), *this; }
};

// A CHAP entry as the table stores it (364 bytes): the secret's length at 3,
// the secret at 4, the name at 104, the state cookie at 362 (0x4092 in use,
// 0xFFEE written empty).
class ChapEntry : public IscsiRecord {
 public:
  ChapEntry() : IscsiRecord(364) {}
  ChapEntry& secret(const std::string& t) {
    return u8(3, static_cast<std::uint8_t>(t.size())), text(4, 100, t), *this;
  }
  ChapEntry& name(const std::string& t) { return text(104, 256, t), *this; }
  ChapEntry& cookie(std::uint16_t v) { return u16(362, v), *this; }
  ChapEntry& in_use() { return cookie(0x4092); }
};

}  // namespace zvsim::fixtures
