// The simulated driver's board state: temperature, beacon, SerDes
// parameters and registers, the event trace and the firmware dump in pieces.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <stdexcept>
#include <string_view>

#include "diag_records.h"
#include "store.h"
#include "fc_diag.h"
#include "zvsim/board.h"

namespace zvsim {
namespace {

// A beacon record that sets the LED must carry one of these two values as its state; answer_beacon
// refuses any other and keeps nothing.
constexpr std::uint32_t kBeaconOn = 0x01ED0017;
constexpr std::uint32_t kBeaconOff = 0x01ED00FF;
// answer_register refuses a cmd that is neither of these before it opens the store.
constexpr std::uint16_t kReadReg = 1;
constexpr std::uint16_t kWriteReg = 2;

// Bytes that follow from a label and nothing else.
std::vector<std::uint8_t> pattern(std::string_view label, std::size_t n) {
  std::uint64_t x = 0xcbf29ce484222325ull;  // FNV-1a of the label seeds xorshift
  // The cast keeps a char of 0x80 or more from being sign-extended, so a label gives the same
  // bytes whether char is signed or not.
  for (char c : label) x = (x ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ull;
  std::vector<std::uint8_t> out(n);
  // Each byte depends only on the label and its position, never on n: a longer block begins with
  // the same bytes as a shorter one of the same label.
  for (std::uint8_t& b : out) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return out;
}

// The beacon last set wins over the described one. Until something is kept, the entry may not be
// an object, and value() would throw on it, hence the test first.
std::uint32_t beacon_state(const nlohmann::json& kept, const BoardData& b) {
  return kept.is_object() ? kept.value("beacon", b.beacon) : b.beacon;
}

// A register as written through either width, or as described.
std::uint32_t register_value(const nlohmann::json& kept, const BoardData& b, std::uint32_t addr) {
  if (kept.is_object()) {
    // The address is a decimal string here because JSON object keys are strings: register 0x10 is
    // kept under "16". A kept value that is not an unsigned number is passed over and the
    // description answers.
    auto regs = kept.find("serdes_regs");
    if (regs != kept.end() && regs->is_object()) {
      auto v = regs->find(std::to_string(addr));
      if (v != regs->end() && v->is_number_unsigned()) return v->get<std::uint32_t>();
    }
  }
  // The first entry with the address wins.
  for (const auto& [a, v] : b.serdes_regs)
    if (a == addr) return v;
  // A register neither written nor described reads as 0; that is no error to the caller.
  return 0;
}

// Either register form: cmd, then an address and value of Width bytes each.
template <typename Record, typename Width>
void answer_register(const Host& host, std::span<std::uint8_t> record) {
  // port_or_error has already put the error status in the record when it returns nullptr, so the
  // handlers only have to leave.
  const FcPort* p = fc::port_or_error<Record>(host, record);
  if (p == nullptr) return;
  std::uint16_t cmd = 0;
  Width addr = 0, val = 0;
  zv::read_le(record, offsetof(Record, cmd), cmd);
  zv::read_le(record, offsetof(Record, addr), addr);
  zv::read_le(record, offsetof(Record, val), val);
  if (cmd != kReadReg && cmd != kWriteReg) return fc::put_status<Record>(record, kStatusInvalidParam);
  const PciFunction& f = host.function_of(*p);
  detail::Store memory;
  // Kept by function and not by port, so every port of one function sees the same registers. A
  // change made through this reference lasts only once save() has run.
  nlohmann::json& kept = memory.of(f.id);
  if (cmd == kReadReg) {
    // The narrow form reports the low 16 bits of a wider value: after 0x12345 was written through
    // the 32-bit form, it reads 0x2345.
    zv::write_le(record, offsetof(Record, val), static_cast<Width>(register_value(kept, f.fc->board, addr)));
  } else {
    // Both widths write under the same key, so either form reads what the other wrote. A write
    // replaces the whole value: a 16-bit write of 0x2345 over 0x12345 leaves 0x2345, with nothing
    // of the upper half.
    kept["serdes_regs"][std::to_string(addr)] = val;
    memory.save();
  }
  fc::put_status<Record>(record, kStatusOk);
}

}  // namespace

// The whole dump is made afresh from the function's id each time, so the pieces answer_fw_dump
// hands out in separate calls fit together without any state between them.
std::vector<std::uint8_t> fw_dump_bytes(const PciFunction& f) { return pattern(f.id + "/fw_dump", f.fc->board.fw_dump_length); }

std::vector<std::uint8_t> trace_bytes(const PciFunction& f) {
  // Cut to the record's buffer, because answer_fce_trace copies the result there whole while still
  // reporting the described length.
  return pattern(f.id + "/trace", std::min<std::size_t>(f.fc->board.trace_length, sizeof rec::FcetDump::buffer));
}

// The firmware reports its SerDes tuning as text, one line a lane; the
// values follow from the function's id, the rest of the block is zero.
std::vector<std::uint8_t> serdes_param_bytes(const PciFunction& f) {
  // Six bytes a lane, of which the line below uses the first four.
  const std::vector<std::uint8_t> v = pattern(f.id + "/serdes", 12);
  std::string text = "SerDes parameters\n";
  for (int lane = 0; lane < 2; ++lane) {
    const std::uint8_t* x = v.data() + 6 * lane;
    char line[96];
    // The masks keep each value within two hex digits, and the amplitude between 0x08 and 0x0F: a
    // byte of 0xAB gives 0x08 + 0x03 = 0x0B. A line is then 84 characters long with its newline,
    // which fits the 96 bytes.
    std::snprintf(line, sizeof line, "Lane %d: TX amplitude 0x%02X, pre-emphasis 0x%02X, post-emphasis 0x%02X, "
                  "RX equalizer 0x%02X\n",
                  lane, 0x08 + (x[0] & 0x07), x[1] & 0x0F, x[2] & 0x1F, x[3] & 0x3F);
    text += line;
  }
  std::vector<std::uint8_t> out(sizeof rec::SerdesParams::buffer, 0);
  std::copy(text.begin(), text.end(), out.begin());
  return out;
}

// The DCBX block: a priority-group TLV at 0 with its local, remote and
// current copies at 2, 18 and 34; a PFC TLV at 50 (copies at 52, 56, 60);
// an application TLV at 64 (copies at 66, 84, 102). Each TLV starts with
// its type (7 bits) above its length (9 bits), each copy with a word of
// its kind (bits 0-1: 0 local, 1 remote, 2 current) and valid bit (3).
std::vector<std::uint8_t> dcbx_bytes(const PciFunction& f) {
  std::vector<std::uint8_t> b(4096, 0);
  const DcbxData& d = f.fc->cna.dcbx;
  const auto word = [&b](std::size_t at, std::uint16_t v) { zv::write_le(b, at, v); };
  const auto info = [&](std::size_t at, unsigned copy) {
    // Only the remote copy can be invalid; the local and current ones carry the valid bit in every
    // case.
    const bool valid = copy != 1 || d.remote_valid;
    // The local copy gives 0x08, the current one 0x0A, and the remote one 0x09 when valid or 0x01
    // when not.
    word(at, static_cast<std::uint16_t>(copy | (valid ? 0x08 : 0)));
  };
  // Type 2 and length 48, which is three copies of 16 bytes, make 0x0430. The length leaves out
  // the TLV's own two bytes, so the next TLV starts at 2 + 48 = 50.
  word(0, static_cast<std::uint16_t>(2 << 9 | 48));
  // All three copies get the same settings from the description; only their info words differ,
  // even where the remote copy is marked invalid.
  for (unsigned copy = 0; copy < 3; ++copy) {
    const std::size_t at = 2 + 16 * copy;
    info(at, copy);
    // Eight priority-group ids go into four bytes, the even-numbered one in the upper half: ids 1
    // and 2 at the front give 0x12. An id must stay below 16 to fit its half.
    for (std::size_t i = 0; i < 4; ++i)
      b[at + 2 + i] = static_cast<std::uint8_t>(d.pg_ids[2 * i + 1] | d.pg_ids[2 * i] << 4);
    // The percentages start at byte 6 of the copy and have the eight bytes up to the traffic
    // classes at byte 14.
    std::copy(d.pg_percent.begin(), d.pg_percent.end(), b.begin() + static_cast<std::ptrdiff_t>(at + 6));
    b[at + 14] = d.traffic_classes;
  }
  // Type 3 and length 12, three copies of 4 bytes, make 0x060C; the next TLV starts at 52 + 12 =
  // 64.
  word(50, static_cast<std::uint16_t>(3 << 9 | 12));
  for (unsigned copy = 0; copy < 3; ++copy) {
    const std::size_t at = 52 + 4 * copy;
    info(at, copy);
    b[at + 2] = d.pfc;
    b[at + 3] = d.pfc_traffic_classes;
  }
  // Type 4 and length 54, three copies of 18 bytes, make 0x0836; the last copy ends at 120 and the
  // rest of the block stays zero.
  word(64, static_cast<std::uint16_t>(4 << 9 | 54));
  for (unsigned copy = 0; copy < 3; ++copy) {
    const std::size_t at = 66 + 18 * copy;
    info(at, copy);
    // A copy has room for its info word and four entries of 4 bytes, 18 in all. Applications past
    // the fourth are left out, missing ones stay zero, and so does the last byte of each entry.
    for (std::size_t i = 0; i < d.applications.size() && i < 4; ++i) {
      word(at + 2 + 4 * i, d.applications[i].first);
      b[at + 2 + 4 * i + 2] = d.applications[i].second;
    }
  }
  return b;
}

// The table is built on the first call and shared from then on. The order of the names is part of
// the layout, since a counter's offset follows from its place in the list.
const std::vector<XgmacCounter>& xgmac_counters() {
  static const std::vector<XgmacCounter> table = [] {
    std::vector<std::string> names = {
        "TransmitPackets", "TransmitOctets", "TransmitMulticastPackets", "TransmitBroadcastPackets",
        "TransmitUnicastPackets", "TransmitControlPackets", "TransmitPausePackets", "TransmitPackets64Octets",
        "TransmitPackets65to127Octets", "TransmitPackets128to255Octets", "TransmitPackets256to511Octets",
        "TransmitPackets512to1023Octets", "TransmitPackets1024to1518Octets", "TransmitPackets1519toMaxOctets",
        "TransmitUndersizePackets", "TransmitOversizePackets", "ReceiveOctets", "ReceiveOctetsOk", "ReceivePackets",
        "ReceivePacketsOk", "ReceiveBroadcastPackets", "ReceiveMulticastPackets", "ReceiveUnicastPackets",
        "ReceiveUndersizePackets", "ReceiveOversizePackets", "ReceiveJabberPackets",
        "ReceiveUndersizeFCSErrorPackets", "ReceiveControlPackets", "ReceivePausePackets", "ReceivePackets64Octets",
        "ReceivePackets65to127Octets", "ReceivePackets128to255Octets", "ReceivePackets256to511Octets",
        "ReceivePackets512to1023Octets", "ReceivePackets1024to1518Octets", "ReceivePackets1519toMaxOctets"};
    // Adds one name for each priority, the stem followed by 0 to 7.
    const auto eight = [&](const std::string& stem) {
      for (int i = 0; i < 8; ++i) names.push_back(stem + std::to_string(i));
    };
    eight("TransmitCBFCPauseFrames");
    names.insert(names.end(), {"TransmitFCoEPackets", "TransmitMgmtPackets"});
    eight("ReceiveCBFCPauseFrames");
    names.insert(names.end(), {"ReceiveFCoEPackets", "ReceiveMgmtPackets"});
    eight("ReceivePacketsPriority");
    eight("TransmitPacketsPriority");
    eight("ReceivePacketsDiscardedPriority");
    // A port that carried FCoE on priority 3 and a little other traffic on
    // priority 0, every total agreeing with its parts.
    const std::pair<const char*, std::uint64_t> defaults[] = {
        {"TransmitPackets", 1200000},        {"TransmitOctets", 1228800000},
        {"TransmitMulticastPackets", 1500},   {"TransmitBroadcastPackets", 500},
        {"TransmitUnicastPackets", 1198000},  {"TransmitPackets64Octets", 10000},
        {"TransmitPackets1024to1518Octets", 1190000},
        {"ReceiveOctets", 1536000000},        {"ReceiveOctetsOk", 1536000000},
        {"ReceivePackets", 1500000},          {"ReceivePacketsOk", 1500000},
        {"ReceiveBroadcastPackets", 800},     {"ReceiveMulticastPackets", 2200},
        {"ReceiveUnicastPackets", 1497000},   {"ReceivePackets64Octets", 10000},
        {"ReceivePackets1024to1518Octets", 1490000},
        {"TransmitFCoEPackets", 1190000},     {"ReceiveFCoEPackets", 1490000},
        {"ReceivePacketsPriority0", 10000},   {"ReceivePacketsPriority3", 1490000},
        {"TransmitPacketsPriority0", 10000},  {"TransmitPacketsPriority3", 1190000},
    };
    // The counters lie in four runs of consecutive 8-byte values.
    const std::pair<std::size_t, std::size_t> runs[] = {{0, 27}, {256, 9}, {336, 20}, {520, 24}};
    std::vector<XgmacCounter> out;
    // n counts on across the runs and picks the name. The runs hold 27 + 9 + 20 + 24 = 80 values,
    // exactly the 36 names listed first and the 44 added after them, so a name added or removed
    // needs its run changed too. Name 27, ReceiveControlPackets, opens the second run at offset
    // 256.
    std::size_t n = 0;
    for (auto [start, count] : runs)
      for (std::size_t i = 0; i < count; ++i, ++n) {
        // Counters without an entry in the defaults start at zero.
        std::uint64_t v = 0;
        for (const auto& [name, value] : defaults)
          if (names[n] == name) v = value;
        out.push_back({names[n], start + 8 * i, v});
      }
    return out;
  }();
  return table;
}

// The gaps between the runs stay zero. A described counter replaces the default of the same name,
// the last one if it is given twice, and a name the table lacks has no effect.
std::vector<std::uint8_t> xgmac_bytes(const PciFunction& f) {
  std::vector<std::uint8_t> b(4096, 0);
  for (const XgmacCounter& c : xgmac_counters()) {
    std::uint64_t v = c.default_value;
    for (const auto& [name, value] : f.fc->cna.counters)
      if (name == c.name) v = value;
    for (std::size_t i = 0; i < 8; ++i) b[c.offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  return b;
}

// Returns a copy because host may be the last owner of the adapters, and a reference into them
// could dangle after the return.
PciFunction fc_function(const std::string& id) {
  const std::shared_ptr<const Host> host = current_host();
  for (const Adapter& a : host->adapters)
    for (const PciFunction& f : a.functions)
      if (f.id == id && f.driver == Driver::fc) return f;
  throw std::out_of_range("no Fibre Channel function " + id);
}

namespace fc {

void answer_board_temp(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::BoardTemp;
  const FcPort* p = port_or_error<R>(host, record);
  if (p == nullptr) return;
  const BoardData& b = host.fc_of(*p).board;
  // The number of bytes written follows from the BoardData members' types, so these must be as
  // wide as the record's fields.
  zv::write_le(record, offsetof(R, int_temp), b.int_temp);
  zv::write_le(record, offsetof(R, frac_temp), b.frac_temp);
  put_status<R>(record, kStatusOk);
}

void answer_beacon(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::Beacon;
  const FcPort* p = port_or_error<R>(host, record);
  if (p == nullptr) return;
  std::uint32_t is_get = 0, state = 0;
  zv::read_u32_le(record, offsetof(R, is_get_beacon), is_get);
  zv::read_u32_le(record, offsetof(R, state), state);
  const PciFunction& f = host.function_of(*p);
  detail::Store memory;
  nlohmann::json& kept = memory.of(f.id);
  // Only 1 asks for the state; any other value is a request to set it.
  if (is_get == 1) {
    zv::write_le(record, offsetof(R, state), beacon_state(kept, f.fc->board));
    return put_status<R>(record, kStatusOk);
  }
  // The LED is either on or off.
  if (state != kBeaconOn && state != kBeaconOff) return put_status<R>(record, kStatusInvalidParam);
  kept["beacon"] = state;
  memory.save();
  put_status<R>(record, kStatusOk);
}

void answer_serdes_params(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::SerdesParams;
  const FcPort* p = port_or_error<R>(host, record);
  if (p == nullptr) return;
  const std::vector<std::uint8_t> bytes = serdes_param_bytes(host.function_of(*p));
  // The block is as long as the record's buffer, so nothing the caller had there remains.
  std::memcpy(record.data() + offsetof(R, buffer), bytes.data(), bytes.size());
  put_status<R>(record, kStatusOk);
}

void answer_serdes_reg(const Host& host, std::span<std::uint8_t> record) {
  answer_register<rec::SerdesReg, std::uint16_t>(host, record);
}

void answer_serdes_reg_ex(const Host& host, std::span<std::uint8_t> record) {
  answer_register<rec::SerdesRegEx, std::uint32_t>(host, record);
}

void answer_fce_trace(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::FcetDump;
  const FcPort* p = port_or_error<R>(host, record);
  if (p == nullptr) return;
  const PciFunction& f = host.function_of(*p);
  const std::vector<std::uint8_t> bytes = trace_bytes(f);
  // The length as described, even where it claims more than fits.
  zv::write_le(record, offsetof(R, response_length), f.fc->board.trace_length);
  // Only the trace's own bytes are copied; behind a short trace the buffer keeps what the caller
  // sent.
  std::memcpy(record.data() + offsetof(R, buffer), bytes.data(), bytes.size());
  put_status<R>(record, kStatusOk);
}

void answer_fw_dump(const Host& host, std::span<std::uint8_t> record) {
  using R = rec::FwDump;
  const FcPort* p = port_or_error<R>(host, record);
  if (p == nullptr) return;
  std::uint32_t wanted = 0, length = 0, offset = 0;
  zv::read_u32_le(record, offsetof(R, complete_length), wanted);
  zv::read_u32_le(record, offsetof(R, length), length);
  zv::read_u32_le(record, offsetof(R, offset), offset);
  const PciFunction& f = host.function_of(*p);
  const std::uint32_t dump_length = f.fc->board.fw_dump_length;
  // Written before the checks, so even a refused request learns the dump's size.
  zv::write_le(record, offsetof(R, complete_length), dump_length);
  // A caller can ask with a complete_length of 0 first, learn the size from this answer and come
  // back with enough room.
  if (wanted < dump_length) {
    zv::write_le<std::uint32_t>(record, offsetof(R, length), 0);
    return put_status<R>(record, kStatusTooSmall);
  }
  if (offset > dump_length) return put_status<R>(record, kStatusInvalidParam);
  // The check above keeps the subtraction from wrapping. With a dump of 1000 bytes, pieces of 400
  // and a caller asking for 512, the offsets 0, 400 and 800 bring 400, 400 and 200 bytes; offset
  // 1000 is still valid and brings none.
  const std::uint32_t piece = std::min({length, dump_length - offset, f.fc->board.fw_dump_piece});
  const std::vector<std::uint8_t> bytes = fw_dump_bytes(f);
  std::memcpy(record.data() + offsetof(R, buffer), bytes.data() + offset, piece);
  zv::write_le(record, offsetof(R, length), piece);
  put_status<R>(record, kStatusOk);
}

}  // namespace fc
}  // namespace zvsim
