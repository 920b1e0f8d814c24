// SendTargets and iSNS discovery: the Text Request and its IOCB, the target's
// key=value answer, the iSNS attribute answer and the driver's older
// records, and the address helpers they share. Everything read here comes
// from a target or an iSNS server: lengths are bounded by the buffer, never
// taken on trust.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "targets.h"
#include "zv/bytes.h"
#include "zv/export.h"
#include "zvutil.h"

namespace {

// Counts the whole key=value text, key included and the ending zero left out. A longer text fails
// the parse instead of being cut.
constexpr std::size_t kMaxText = 256;
constexpr std::size_t kMaxNameValue = 447;
// A longer name is cut here without an error: after "TargetName=" a text of 256 bytes can carry
// 245 bytes of name, of which the first 224 are stored.
constexpr std::size_t kNameKept = 224;

// A decimal number of the text's leading digits, saturating well above any
// port or tag; `used` counts the digits.
std::uint32_t leading_number(std::string_view t, std::size_t* used) {
  // Digits stop being added once v passes 0xFFFFFF, so v stays below 2^32 and can't wrap round to
  // a small number. The scan still counts the later digits, and "99999999" ends as 99999999, which
  // the callers' 0xFFFF and 255 limits then refuse.
  std::uint32_t v = 0;
  std::size_t i = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
    if (v <= 0xFFFFFF) v = v * 10 + static_cast<std::uint32_t>(t[i] - '0');
  if (used != nullptr) *used = i;
  return v;
}

// One zero-ended text of the answer; the last may end with the data.
struct Text {
  std::string_view s;
  std::size_t next;  // where the following text starts
};

// When no zero is found, end equals length and next becomes length + 1. A text whose zero is the
// last byte gives next == length, which is how ends_data tells the two apart.
Text text_at(const std::uint8_t* data, std::size_t length, std::size_t pos) {
  std::size_t end = pos;
  while (end < length && data[end] != 0) ++end;
  return {std::string_view(reinterpret_cast<const char*>(data) + pos, end - pos), end + 1};
}

bool ends_data(const Text& t, std::size_t length) { return t.next > length; }

// Builds one record per target address. name() starts a record, and each address() or
// default_address() fills in the address fields and stores a copy, so one name can give several
// records. name() must therefore come before the address calls that belong to it.
class SendTargets {
 public:
  SendTargets(SDMGT_HANDLE device, SENDTARGETENTRYISCSI* out, std::uint32_t capacity, std::uint16_t port,
              const ISCSIIPADDR& address)
      : dev_(static_cast<std::int32_t>(device)), out_(out), capacity_(capacity), port_(port), address_(address) {}

  // SDMGT_BUFFER_TOO_SMALL here doesn't stop the parse. stored never passes the capacity, while
  // found goes on counting, so a caller can learn the room needed.
  SDMGT_STATUS rc = SDMGT_NONE;
  std::uint32_t stored = 0;
  std::uint32_t found = 0;

  void name(std::string_view value) {
    // Clears what the previous target left in the record, including the tail of a longer name.
    std::memset(&rec_, 0, sizeof rec_);
    const std::size_t n = value.size() < kNameKept ? value.size() : kNameKept;
    std::memcpy(rec_.iscsiname, value.data(), n);
  }

  void default_address() {
    set_address(address_, port_, 0);
    ISDM_TRACE(dev_, 1024, "SDSetSendTarget: Using Default IP=%d.%d.%d.%d & Port #=%d, not specified in PDU response\n",
               address_.IPAddress[0], address_.IPAddress[1], address_.IPAddress[2], address_.IPAddress[3], port_);
    store();
  }

  // The value of one TargetAddress text; false for an address that does
  // not convert: four dotted parts exactly, a port and a group tag of 16 bits.
  bool address(std::string_view v, bool last_of_data) {
    ISCSIIPADDR a{};
    std::string_view rest;
    if (!v.empty() && v[0] == '[') {
      const std::size_t close = v.find(']');
      // 39 is the longest plain IPv6 text: eight groups of four digits and seven colons. close is
      // at least 1 here because v[0] is '[', so the subtraction can't wrap.
      if (close == std::string_view::npos || close - 1 > 39) return false;
      const std::string inside(v.substr(1, close - 1));
      if (zvutil_inet6_addr(inside.c_str(), a.IPAddress) != 0) return false;
      a.Type = 1;
      // The ':' after the bracket is skipped; the port follows.
      rest = close + 2 <= v.size() ? v.substr(close + 2) : std::string_view();
    } else {
      const std::size_t sep = v.find_first_of(":,");
      std::string dotted(v.substr(0, sep));
      // The parser stops after four pieces and would report 4 for "1.2.3.4.5" as well, so the dots
      // are counted too. "1.2.3." has three dots but yields only three pieces and is refused.
      if (std::count(dotted.begin(), dotted.end(), '.') != 3 ||
          zvutil_parseIPAddress(dotted.data(), a.IPAddress, 4) != 4)
        return false;
      if (sep == std::string_view::npos) {
        set_address(a, port_, 0);
        ISDM_TRACE(dev_, 1024,
                   "SDSetSendTarget: Using Default IP=%d.%d.%d.%d & Port #=%d, not specified in PDU response\n",
                   a.IPAddress[0], a.IPAddress[1], a.IPAddress[2], a.IPAddress[3], port_);
        store();
        return true;
      }
      if (v[sep] == ',') {
        std::uint16_t tpg = 0;
        if (!tag(v.substr(sep + 1), &tpg)) return false;
        set_address(a, port_, tpg);
        store();
        return true;
      }
      rest = v.substr(sep + 1);
    }
    std::size_t used = 0;
    const std::uint32_t number = leading_number(rest, &used);
    if (number > 0xFFFF) return false;
    std::uint16_t port = static_cast<std::uint16_t>(number);
    // Zero covers both a written 0 and a missing port, since a text without digits reads as 0.
    // "[::1]" leaves rest empty and ends up here.
    if (port == 0) {
      port = port_;
      ISDM_TRACE(dev_, 1024, "SDSetSendTarget: Using Default Port #=%d, not specified in PDU response\n", port_);
    }
    const std::size_t comma = rest.find(',');
    std::uint16_t tpg = 0;
    if (comma == std::string_view::npos) {
      if (last_of_data) ISDM_TRACE(dev_, 1024, "SDSetSendTarget: using default TPGID\n");
    } else if (!tag(rest.substr(comma + 1), &tpg)) {
      return false;
    }
    set_address(a, port, tpg);
    store();
    return true;
  }

 private:
  // The group tag after the ','; false for one past 16 bits.
  bool tag(std::string_view t, std::uint16_t* out) {
    // Without digits the tag reads as 0, which is accepted as the default. Characters after the
    // digits are ignored.
    const std::uint32_t v = leading_number(t, nullptr);
    if (v > 0xFFFF) return false;
    if (v == 0) ISDM_TRACE(dev_, 1024, "SDSetSendTarget: using default TPGID=0\n");
    *out = static_cast<std::uint16_t>(v);
    return true;
  }
  void set_address(const ISCSIIPADDR& a, std::uint16_t port, std::uint16_t tpg) {
    rec_.IPAddr = a;
    rec_.PortNumber = port;
    rec_.TPGID = tpg;
  }
  void store() {
    ISDM_TRACE(dev_, 1024, "zvutil_ParseTextCommandPDU: dump parsed Send Target\n");
    SDPrintRawData(dev_, 1024, reinterpret_cast<const std::uint8_t*>(&rec_), sizeof rec_);
    // Counted before the capacity test, so records that don't fit are included.
    ++found;
    if (stored < capacity_) {
      out_[stored++] = rec_;
      return;
    }
    ISDM_TRACE(dev_, 512, "SDSetSendTarget: buffer too small\n");
    rc = SDMGT_BUFFER_TOO_SMALL;
  }

  std::int32_t dev_;
  SENDTARGETENTRYISCSI* out_;
  std::uint32_t capacity_;
  std::uint16_t port_;
  ISCSIIPADDR address_;
  SENDTARGETENTRYISCSI rec_{};
};

bool has(std::string_view t, std::string_view key) { return t.find(key) != std::string_view::npos; }

// ---- iSNS ----

struct PortalNode {
  std::uint16_t port = 0;
  std::uint8_t address[16] = {};
  std::uint16_t type = 0;
  // Compares all 16 address bytes even for IPv4. That works because the bytes after the first four
  // stay zero from the initialiser.
  bool same(const PortalNode& o) const {
    return port == o.port && type == o.type && std::memcmp(address, o.address, 16) == 0;
  }
};

// Each byte is widened before the shift; a plain int would overflow for a first byte of 0x80 or
// more.
std::uint32_t be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// The attributes of one PDU: tag, length and value, each checked against
// the PDU's end before it is looked at.
struct Attr {
  std::uint32_t tag, length;
  const std::uint8_t* value;
};

// Returns false both at the end of the data and for an attribute that runs past it, and moves pos
// only on success.
bool next_attr(const std::uint8_t* base, std::size_t end, std::size_t* pos, Attr* a) {
  // pos may start beyond end when the PDU is shorter than its status word, so that is tested
  // before the subtraction, which would otherwise wrap.
  if (*pos > end || end - *pos < 8) return false;
  const std::uint8_t* p = base + *pos;
  a->tag = be32(p);
  a->length = be32(p + 4);
  // The length is compared with what remains instead of being added to pos, so a huge value can't
  // overflow. With end 40 and pos 16, at most 16 value bytes are accepted.
  if (a->length > end - *pos - 8) return false;
  a->value = p + 8;
  *pos += 8 + static_cast<std::size_t>(a->length);
  return true;
}

// The source needs no ending zero within src_room. One byte of room is kept for the terminator, so
// a 32-byte field holds at most 31 characters, and the unused rest is zeroed.
void copy_text(char* dst, std::size_t room, const char* src, std::size_t src_room) {
  std::size_t n = 0;
  while (n < src_room && n + 1 < room && src[n] != 0) ++n;
  std::memcpy(dst, src, n);
  std::memset(dst + n, 0, room - n);
}

// ---- Address texts ----

bool dotted_quad(std::string_view t, std::uint8_t out[4]) {
  std::string copy(t);
  return zvutil_parseIPAddress(copy.data(), out, 4) == 4;
}

}  // namespace

// Returns the number of PDU bytes to send, or 0 for a null buffer. The buffer needs 64 bytes for a
// first request and 48 for a continuation. Bytes 2, 3 and 32 to 47 aren't written, so they keep
// what the caller had there.
ZV_API std::int32_t zvutil_BuildTextCmdPdu(std::uint8_t* pdu, std::uint32_t itt, std::uint32_t ttt) {
  if (pdu == nullptr) return 0;
  // All ones is the iSCSI value for "no target transfer tag" and marks a new exchange. With
  // another tag the request only asks for the rest of an answer and carries no text.
  const bool first = ttt == 0xFFFFFFFFu;
  // Text Request opcode 0x04 with the immediate bit 0x40; the 0x80 in the next byte is the final
  // bit.
  pdu[0] = 0x44;
  pdu[1] = 0x80;
  pdu[4] = 0;
  const std::uint32_t data_len = first ? 16 : 0;
  // The data segment length is a 24-bit big-endian field.
  pdu[5] = static_cast<std::uint8_t>(data_len >> 16);
  pdu[6] = static_cast<std::uint8_t>(data_len >> 8);
  pdu[7] = static_cast<std::uint8_t>(data_len);
  std::memset(pdu + 8, 0, 8);
  // Both tags are copied in memory order without a byte swap.
  std::memcpy(pdu + 16, &itt, 4);
  std::memcpy(pdu + 20, &ttt, 4);
  std::memset(pdu + 24, 0, 8);
  if (!first) return 48;
  // The 15 characters and their ending zero fill the array exactly. The zero is part of the data
  // segment, which is why data_len is 16.
  static const char kAll[16] = "SendTargets=All";
  std::memcpy(pdu + 48, kAll, sizeof kAll);
  return 64;
}

ZV_API std::uint8_t* zvutil_buildPTIOCB(std::uint8_t* iocb, std::uint16_t index, std::uint16_t control,
                                        std::uint32_t pdu_length, std::uint16_t timeout) {
  if (iocb == nullptr) return nullptr;
  std::span<std::uint8_t> b(iocb, 64);
  // Fields not set below must go out as zero, whatever the caller's buffer held; the caller
  // provides all 64 bytes.
  std::memset(iocb, 0, 64);
  b[0] = 0x52;
  b[3] = 1;
  zv::write_le<std::uint16_t>(b, 8, index);
  // The same index again with 0x300 set: index 5 gives 0x0005 at offset 8 and 0x0305 at offset 10.
  zv::write_le<std::uint16_t>(b, 10, static_cast<std::uint16_t>(index | 0x300));
  zv::write_le<std::uint16_t>(b, 12, control);
  zv::write_le<std::uint16_t>(b, 14, timeout);
  zv::write_le<std::uint32_t>(b, 24, pdu_length);
  zv::write_le<std::uint16_t>(b, 46, 0x000F);
  return iocb;
}

// On entry count is the room in out, on return the records stored; found also counts those that
// didn't fit. A null out with a count of 0 is allowed and serves to ask for the size. After an
// invalid text the records stored before it remain and are still counted.
ZV_API SDMGT_STATUS zvutil_ParseTextCommandPDU(SDMGT_HANDLE device, SENDTARGETENTRYISCSI* out,
                                               const std::uint8_t* data, std::uint32_t length, std::uint32_t* count,
                                               std::uint16_t default_port, ISCSIIPADDR default_address,
                                               std::uint32_t* found) {
  if (count == nullptr || (data == nullptr && length != 0) || (out == nullptr && *count != 0))
    return SDMGT_INVALID_PARAMETER;
  const auto dev = static_cast<std::int32_t>(device);
  SendTargets st(device, out, *count, default_port, default_address);
  std::size_t pos = 0;
  auto invalid = [&] {
    ISDM_TRACE(dev, 80, "SDSetSendTarget: invalid PDU response\n");
    st.rc = SDMGT_UNKNOWN;
  };
  // Running out of room doesn't end the loop, because the remaining targets must still be counted.
  // An invalid text does, through the SDMGT_UNKNOWN that invalid() sets.
  while (pos < length && (st.rc == SDMGT_NONE || st.rc == SDMGT_BUFFER_TOO_SMALL)) {
    const Text t = text_at(data, length, pos);
    const std::size_t eq = t.s.find('=');
    // The npos test must stay before the value-length test, which subtracts eq.
    if (t.s.size() > kMaxText || !has(t.s, "TargetName") || eq == std::string_view::npos ||
        t.s.size() - eq - 1 > kMaxNameValue) {
      invalid();
      break;
    }
    st.name(t.s.substr(eq + 1));
    pos = t.next;
    // Only looks ahead: pos isn't moved, so the address loop below reads this text again, or the
    // outer loop takes it as the next target name.
    const Text first = pos < length ? text_at(data, length, pos) : Text{{}, pos};
    if (pos >= length || first.s.empty() || !has(first.s, "TargetAddress")) {
      st.default_address();
      continue;
    }
    while (pos < length) {
      const Text a = text_at(data, length, pos);
      // The first text of another kind ends this target and is left at pos for the outer loop.
      if (!has(a.s, "TargetAddress")) break;
      const std::size_t aeq = a.s.find('=');
      if (a.s.size() > kMaxText || aeq == std::string_view::npos || !st.address(a.s.substr(aeq + 1), ends_data(a, length))) {
        invalid();
        break;
      }
      pos = a.next;
    }
  }
  *count = st.stored;
  if (found != nullptr) *found = st.found;
  return st.rc;
}

// Appends one record per distinct portal of the target described by the answer. out is a cursor
// moved past each record written, and count is added to, not reset, so the caller must initialise
// it and can gather several answers into one array. Returns 0, -1 for an answer that can't be
// used, or an SDMGT status.
ZV_API std::int32_t zvutil_parseiSNSBuffer(SDMGT_HANDLE device, ISNSTARGETISCSI** out, const std::uint8_t* buffer,
                                           std::uint32_t* count, std::uint32_t capacity, std::uint32_t usable) {
  if (out == nullptr || *out == nullptr || buffer == nullptr || count == nullptr) return -1;
  const auto dev = static_cast<std::int32_t>(device);
  const std::size_t limit = usable < isdm::kIsnsBufferSize ? usable : isdm::kIsnsBufferSize;
  const std::uint8_t* pdu = buffer + isdm::kIsnsPduAt;
  const std::size_t room = limit > isdm::kIsnsPduAt ? limit - isdm::kIsnsPduAt : 0;
  // The payload length is big-endian at bytes 4 and 5 and excludes the 12-byte iSNS header. The
  // minimum of 16 tested next makes the status word at bytes 12 to 15 readable.
  const std::size_t pdu_length = room >= 6 ? static_cast<std::size_t>(pdu[4] << 8 | pdu[5]) : 0;
  if (room < 16 || 12 + pdu_length > room) {
    ISDM_TRACE(dev, 80, "zvutil_parseiSNSBuffer: invalid buffer size in pdu\n");
    return -1;
  }
  const std::uint16_t function = static_cast<std::uint16_t>(pdu[2] << 8 | pdu[3]);
  // 0x8002 is the iSNS response to a device attribute query: request 0x0002 with the response bit
  // set.
  if (function != 0x8002) {
    ISDM_TRACE(dev, 80, "Invalid Function ID %04x in iSNS response\n", function);
    return -1;
  }
  const std::uint32_t status = be32(pdu + 12);
  if (status != 0) {
    ISDM_TRACE(dev, 80, "iSNS Query failed.  error_code %x.\n", status);
    return -1;
  }
  const std::size_t end = 12 + pdu_length;
  std::size_t pos = 16;
  Attr a{};
  bool delimiter = false;
  // Skips the message key attributes, which echo the query, up to the delimiter with tag 0. The
  // attributes that describe the target follow it, so an answer without a delimiter is refused.
  while (next_attr(pdu, end, &pos, &a)) {
    if (a.tag == 0) {
      delimiter = true;
      break;
    }
  }
  if (!delimiter) return -1;

  std::int32_t rc = 0;
  try {
    std::vector<PortalNode> portals;
    ISNSTARGETISCSI rec{};
    std::uint32_t tag = 0;
    bool named = false;
    while (next_attr(pdu, end, &pos, &a)) {
      switch (a.tag) {
        case 2:
          if (a.length >= 4 && be32(a.value) != 2) ISDM_TRACE(dev, 512, "Entity does not support iSCSI protocol\n");
          break;
        // Both the portal address (16) and the portal group's address (49) open a new portal, so
        // the same portal can be listed twice; the duplicates are dropped after the loop.
        case 16:
        case 49:
          if (a.length >= 16) {
            PortalNode p;
            static const std::uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
            // iSNS carries IPv4 as ::ffff:a.b.c.d. Only the last four bytes are kept then, and
            // type stays 0.
            if (std::memcmp(a.value, kMapped, 12) == 0) {
              std::memcpy(p.address, a.value + 12, 4);
            } else {
              std::memcpy(p.address, a.value, 16);
              p.type = 1;
            }
            portals.push_back(p);
          }
          break;
        case 17:
        case 50:
          // The port belongs to the portal added last, so one that precedes every address is
          // ignored. The port number is in the low two bytes of the four-byte value.
          if (a.length >= 4 && !portals.empty())
            portals.back().port = static_cast<std::uint16_t>(a.value[2] << 8 | a.value[3]);
          break;
        case 32:
          // An overlong name ends the reading, but what was gathered so far is still used if an
          // earlier name was found.
          if (a.length > 256) goto done;
          copy_text(rec.iSCSIName, 256, reinterpret_cast<const char*>(a.value), a.length);
          named = rec.iSCSIName[0] != 0;
          break;
        case 33:
          // A node that isn't a target is no error: the function returns 0 with count and out
          // unchanged.
          if (a.length >= 4 && be32(a.value) != 1) {
            ISDM_TRACE(dev, 512, "Node type is not Target\n");
            return rc;
          }
          break;
        case 34:
          if (a.length <= 32) copy_text(rec.Alias, 32, reinterpret_cast<const char*>(a.value), a.length);
          break;
        case 51:
          // One tag is kept for the whole answer: the last one read goes into every portal's
          // record.
          if (a.length >= 4) tag = be32(a.value) & 0xFFFF;
          break;
        case 2065:
          if (a.length >= 4) rec.DiscoveryDomainID = be32(a.value);
          break;
        default:
          break;
      }
    }
  done:
    if (!named) return -1;
    // Past the caller's room the portals are still counted, so the caller
    // learns how much room all of them need; the cursor never passes the end.
    for (std::size_t i = 0; i < portals.size(); ++i) {
      // Of equal portals the last is kept, so A, B, A gives B, A. The ports are part of the
      // comparison, so this has to wait until all attributes are read.
      bool later = false;
      for (std::size_t j = i + 1; j < portals.size() && !later; ++j) later = portals[i].same(portals[j]);
      if (later) continue;
      // count includes the records of earlier calls, so capacity is the size of the whole array
      // and not the room left.
      if (*count >= capacity) {
        ++*count;
        rc = static_cast<std::int32_t>(SDMGT_BUFFER_TOO_SMALL);
        continue;
      }
      ++*count;
      ISNSTARGETISCSI& o = **out;
      o = rec;
      o.PortalCount = 1;
      std::memcpy(o.Portal[0].IPAddr.IPAddress, portals[i].address, 16);
      o.Portal[0].IPAddr.Type = portals[i].type;
      o.Portal[0].PortNumber = portals[i].port;
      // The tag was masked to 16 bits, so bit 16 is free to be set: tag 1 becomes 0x10001, and an
      // answer without a tag gives 0x10000.
      o.Portal[0].PGTag = tag | 0x10000;
      ++*out;
    }
  } catch (const std::bad_alloc&) {
    return static_cast<std::int32_t>(SDMGT_OUT_OF_MEMORY);
  }
  return rc;
}

// Returns the number of portals copied, which is also 0 for a null argument. Portals of the target
// beyond that number, and the PGTag fields, aren't touched.
ZV_API std::uint32_t zvutil_copyiSNSTarget(ISNSTARGETISCSI* target, const DRVR_ISNS_TARGET_ISCSI* record) {
  if (target == nullptr || record == nullptr) return 0;
  // The record has room for four portals, whatever the count claims.
  const std::uint32_t n = record->PortalCount < 4 ? record->PortalCount : 4;
  target->PortalCount = n;
  target->DiscoveryDomainID = record->DiscoveryDomainID;
  copy_text(target->iSCSIName, sizeof target->iSCSIName, record->iSCSIName, sizeof record->iSCSIName);
  copy_text(target->Alias, sizeof target->Alias, record->Alias, sizeof record->Alias);
  for (std::uint32_t i = 0; i < n; ++i) {
    target->Portal[i].IPAddr = record->Portal[i].IPAddr;
    target->Portal[i].PortNumber = record->Portal[i].PortNumber;
  }
  return n;
}

ZV_API void zvutil_iSNSTargetOnePortal(ISNSTARGETISCSI* target, const DRVR_ISNS_TARGET_ISCSI* record,
                                       std::uint32_t portal) {
  // The index is checked against the array's four places and not against PortalCount, so the
  // caller must stay below that count to get a filled portal. A refused call leaves the target
  // unchanged.
  if (target == nullptr || record == nullptr || portal >= 4) return;
  target->PortalCount = 1;
  target->DiscoveryDomainID = record->DiscoveryDomainID;
  copy_text(target->iSCSIName, sizeof target->iSCSIName, record->iSCSIName, sizeof record->iSCSIName);
  copy_text(target->Alias, sizeof target->Alias, record->Alias, sizeof record->Alias);
  target->Portal[0].IPAddr = record->Portal[portal].IPAddr;
  target->Portal[0].PortNumber = record->Portal[portal].PortNumber;
}

ZV_API std::int32_t zvutil_parseIPAddress(char* text, std::uint8_t* dest, std::int32_t max) {
  if (text == nullptr || dest == nullptr || max <= 0) return 0;
  std::string_view t(text);
  std::int32_t n = 0;
  while (n < max) {
    const std::size_t dot = t.find('.');
    const std::string_view piece = t.substr(0, dot);
    std::size_t used = 0;
    const std::uint32_t v = leading_number(piece, &used);
    // A piece that is no number from 0 to 255 ends the address.
    if (piece.empty() || used != piece.size() || v > 255) break;
    dest[n++] = static_cast<std::uint8_t>(v);
    if (dot == std::string_view::npos) break;
    t.remove_prefix(dot + 1);
  }
  return n;
}

// Returns 0 on success and -1 otherwise. dest is written only at the very end, so a failed call
// leaves it alone.
ZV_API std::int32_t zvutil_inet6_addr(const char* text, std::uint8_t* dest) {
  if (text == nullptr || dest == nullptr) return -1;
  // Reads at most 48 bytes, so a text without an ending zero isn't followed further; 47 characters
  // is the longest accepted.
  std::string t(text, strnlen(text, 48));
  if (t.size() >= 48) return -1;
  if (t.find('.') != std::string::npos) {
    const std::size_t colon = t.rfind(':');
    if (colon == std::string::npos) return -1;
    std::uint8_t q[4];
    if (!dotted_quad(std::string_view(t).substr(colon + 1), q)) return -1;
    char groups[16];
    std::snprintf(groups, sizeof groups, ":%02x%02x:%02x%02x", q[0], q[1], q[2], q[3]);
    t = t.substr(0, colon) + groups;
    if (t.size() >= 48) return -1;
  }
  // The groups on either side of "::"; what they leave is zeros.
  std::vector<std::string> head, tail;
  // An empty side of "::" yields no groups, but a stray single colon yields an empty group, which
  // the digit loop below refuses.
  auto split = [](const std::string& s, std::vector<std::string>* out) {
    if (s.empty()) return;
    std::size_t start = 0;
    for (;;) {
      const std::size_t c = s.find(':', start);
      out->push_back(s.substr(start, c == std::string::npos ? std::string::npos : c - start));
      if (c == std::string::npos) break;
      start = c + 1;
    }
  };
  const std::size_t gap = t.find("::");
  if (gap == std::string::npos) {
    split(t, &head);
  } else {
    // Searching from gap + 1 also catches ":::", where the two pairs overlap.
    if (t.find("::", gap + 1) != std::string::npos) return -1;
    split(t.substr(0, gap), &head);
    split(t.substr(gap + 2), &tail);
    // "::" must stand for at least one group, so eight written groups beside it are refused.
    if (head.size() + tail.size() >= 8) return -1;
    // For "fe80::1" head grows from one group to seven with "0", and the single tail group makes
    // eight.
    head.resize(8 - tail.size(), "0");
    head.insert(head.end(), tail.begin(), tail.end());
  }
  if (head.size() != 8) return -1;
  std::uint8_t bytes[16];
  for (std::size_t i = 0; i < 8; ++i) {
    const std::string& g = head[i];
    // At most four digits keep v within 16 bits, so the two bytes stored below hold all of it.
    if (g.empty() || g.size() > 4) return -1;
    unsigned v = 0;
    for (char c : g) {
      const int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
      if (d < 0) return -1;
      v = v << 4 | static_cast<unsigned>(d);
    }
    bytes[2 * i] = static_cast<std::uint8_t>(v >> 8);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(v);
  }
  std::memcpy(dest, bytes, 16);
  return 0;
}

ZV_API std::uint32_t zvutil_getPackedLongIPAddress(ISCSIIPADDR address) { return be32(address.IPAddress); }

ZV_API SDMGT_STATUS zvutil_IsIPv4AddressValid(ISCSIIPADDR port_address, ISCSIIPADDR mask, ISCSIIPADDR address,
                                              std::int32_t subnet) {
  const std::uint32_t a = zvutil_getPackedLongIPAddress(address);
  if (a == 0) return SDMGT_INVALID_PARAMETER;
  for (int i = 0; i < 4; ++i)
    if (address.IPAddress[i] == 255) return SDMGT_INVALID_PARAMETER;
  if (subnet != 1) return SDMGT_NONE;
  const std::uint32_t host_mask = ~zvutil_getPackedLongIPAddress(mask);
  const std::uint32_t host = a & host_mask;
  if ((zvutil_getPackedLongIPAddress(port_address) ^ a) > host_mask || host == 0 || host == host_mask)
    return SDMGT_INVALID_PARAMETER;
  return SDMGT_NONE;
}

ZV_API SDMGT_STATUS zvutil_PortIPAddrString(std::uint32_t state, std::uint32_t length, char* dest) {
  static const char* const kStates[] = {"Unconfigured Address", "Invalid Address",    "Acquiring Address",
                                        "Tentative Address",    "Deprecated Address", "Valid Address",
                                        "Disabling Address"};
  // A length of 0 has to be refused here, since length - 1 below would wrap. A short buffer cuts
  // the text without an error: state 5 with length 5 gives "Vali".
  if (state > 6 || length == 0 || dest == nullptr) return SDMGT_INVALID_PARAMETER;
  // The text and its terminator inside the length, and nothing past them.
  const std::size_t n = std::min<std::size_t>(std::strlen(kStates[state]), length - 1);
  std::memcpy(dest, kStates[state], n);
  dest[n] = '\0';
  return SDMGT_NONE;
}
