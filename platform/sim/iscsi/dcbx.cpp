// The simulated iSCSI driver's DCBX mailbox request: the control status
// (command 305) and TLV data by selector (command 306), as described.
#include <algorithm>
#include <cstring>

#include "iscsi_stats_internal.h"
#include "zv/bytes.h"
#include "zvsim/answer.h"
#include "zvsim/host.h"

namespace zvsim::iscsi_dcbx_driver {

namespace {

// Answers a DCBX mailbox in the caller's own buffer: the command and selector are read from the
// registers at its start, and the status, the lengths and the TLV bytes are written back over and
// behind them. mailbox() chooses the reply by command and takes the data of command 306 from
// tlv_bytes().
constexpr std::uint32_t kRegisters = 64;

// Selector 0x400001 names copy 1 (low 16 bits) and its pfc bytes (bits 16 to 23). An unknown copy
// or kind gives no bytes, and the call still returns 0.
std::vector<std::uint8_t> tlv_bytes(const IscsiDcbx& d, std::uint32_t selector) {
  const std::uint32_t copy = selector & 0xFFFF;
  if (copy >= d.copies.size()) return {};
  const IscsiDcbx::Copy& c = d.copies[copy];
  switch (selector & 0xFF0000) {
    case 0x800000: return c.app;
    case 0x400000: return c.pfc;
    case 0x200000: return c.pg;
    case 0xE00000: {
      if (!c.all.empty()) return c.all;
      std::vector<std::uint8_t> all(c.app);
      all.insert(all.end(), c.pfc.begin(), c.pfc.end());
      all.insert(all.end(), c.pg.begin(), c.pg.end());
      return all;
    }
    default: return {};
  }
}

}  // namespace

std::uint32_t mailbox(const PciFunction& f, std::uint8_t* buffer, std::uint32_t length) {
  if (buffer == nullptr || length < kRegisters) return kStatusBufferTooSmall;
  std::span<std::uint8_t> b(buffer, length);
  const IscsiDcbx& d = f.iscsi->dcbx;
  std::uint32_t command = 0, selector = 0;
  zv::read_u32_le(b, 0, command);
  zv::read_u32_le(b, 4, selector);
  zv::write_le<std::uint32_t>(b, 32, command == 305 ? d.control_status.value_or(d.mailbox_status) : d.mailbox_status);
  if (command == 305) {
    zv::write_le<std::uint32_t>(b, 36, d.control1);
    zv::write_le<std::uint32_t>(b, 40, d.control2);
  } else if (command == 306) {
    std::vector<std::uint8_t> bytes = tlv_bytes(d, selector);
    if (d.reply_length) bytes.resize(*d.reply_length, 0x5A);
    // A tail of one to three bytes keeps its order.
    if (d.swapped)
      for (std::size_t w = 0; w + 4 <= bytes.size(); w += 4) std::reverse(bytes.begin() + w, bytes.begin() + w + 4);
    zv::write_le<std::uint32_t>(b, 36, 0x00A5A500u | (selector >> 16));
    zv::write_le<std::uint32_t>(b, 40, selector & 3u);
    zv::write_le<std::uint32_t>(b, 48, static_cast<std::uint32_t>(bytes.size()));
    // The length register holds the full size while the copy stops at the buffer's end: 100 bytes
    // of buffer take at most 36.
    std::memcpy(buffer + kRegisters, bytes.data(), std::min<std::size_t>(bytes.size(), length - kRegisters));
  }
  return 0;
}

}  // namespace zvsim::iscsi_dcbx_driver
