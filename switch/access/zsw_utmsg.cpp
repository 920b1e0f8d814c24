// Utility-message frames: header fields are read and written only inside the
// size the caller vouches for, never past it.
#include "zsw_utmsg.h"

#include <cstdlib>
#include <cstring>

#include "zsw_trace.h"

namespace {

// Builds, checks and exchanges utility messages, and translates the platform's codes into the
// library's own. Header fields are big-endian and are reached through byte offsets, with
// checkField guarding the single-field getters and setters. The loaders in the second half go
// through one exchange template, which looks up the switch's address, writes the header, lets a
// callback fill the payload and sends the request through two replaceable function pointers. Their
// replies are read straight into the caller's record, whose size is the expected reply size. The
// converters hold no state and map unknown codes to a fixed fallback, in most cases 255.
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
// Each byte is widened before the shift, so a top byte of 0x80 or more does not run into a sign
// bit.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
void putBe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}
void putBe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// A header field may be touched only when the message is at least 12 bytes
// and the field's own end lies inside it.
ZSW_RESULT_T checkField(const char* function, const void* msg, const void* out, int msgsize, std::size_t fieldEnd) {
  // A null pointer and a size that is too small give different codes: ZSW_ERR_INVALID_PARAMETER
  // here, ZSW_ERR_INVALID_VALUE below.
  if (msg == nullptr || out == nullptr) {
    zsw__trace(ZSW_TRACE_ERRS, function, "Invalid Parameter");
    return ZSW_ERR_INVALID_PARAMETER;
  }
  // The test against 12 comes first and also catches negative sizes, which would turn into huge
  // values in the cast.
  if (msgsize < 12 || static_cast<std::size_t>(msgsize) < fieldEnd) {
    zsw__trace(ZSW_TRACE_ERRS, function, "Invalid Parameter");
    return ZSW_ERR_INVALID_VALUE;
  }
  return ZSW_SUCCESS;
}

// Each constant is the offset just past its field, that is the smallest message size that holds
// the field whole.
constexpr std::size_t kEndDest = offsetof(ZSW_UTILMSG_HDR_T, dest_addr) + 3;
constexpr std::size_t kEndCommand = offsetof(ZSW_UTILMSG_HDR_T, command) + 2;
constexpr std::size_t kEndLength = offsetof(ZSW_UTILMSG_HDR_T, length) + 2;
constexpr std::size_t kEndSequence = offsetof(ZSW_UTILMSG_HDR_T, sequence_num) + 4;

std::uint8_t* bytes(void* msg) { return static_cast<std::uint8_t*>(msg); }
const std::uint8_t* bytes(const void* msg) { return static_cast<const std::uint8_t*>(msg); }

}  // namespace

// Writes the header only; the payload stays as it is and the checksum is left to zsw_umSetChksum.
// The size given must be that of the whole frame.
ZSW_RESULT_T zsw_umInitMsgHdr(void* msg, int msgsize, const ZSW_FCADDR_T* target, std::uint32_t command) {
  if (msg == nullptr || target == nullptr) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_umInitMsgHdr", "Invalid Parameter");
    return ZSW_ERR_INVALID_PARAMETER;
  }
  // A frame holds at least its header and trailer, and its length field
  // counts at most 16 bits.
  if ((command & 0xFFFFu) == 0 || msgsize <= ZSW_UM_HEADER_SIZE || msgsize - ZSW_UM_HEADER_SIZE > 0xFFFF) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_umInitMsgHdr", "Invalid Parameter");
    return ZSW_ERR_INVALID_VALUE;
  }
  std::uint8_t* p = bytes(msg);
  // Fields not set below, such as flags and sequence number, go out as zero.
  std::memset(p, 0, ZSW_UM_HEADER_SIZE);
  putBe16(p, ZSW_UM_MAGIC);
  std::memcpy(p + offsetof(ZSW_UTILMSG_HDR_T, dest_addr), target, 3);
  // Only the low 16 bits are sent, and the check above looks at the same bits, so a command of
  // 0x10000 is refused as zero.
  putBe16(p + offsetof(ZSW_UTILMSG_HDR_T, command), static_cast<std::uint16_t>(command));
  // The length leaves out the header but includes the trailer.
  putBe16(p + offsetof(ZSW_UTILMSG_HDR_T, length), static_cast<std::uint16_t>(msgsize - ZSW_UM_HEADER_SIZE));
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_umSetSequenceNo(void* msg, int msgsize, std::uint32_t seqno) {
  // A setter has no output pointer; this one satisfies the null check in checkField.
  int dummy = 0;
  const ZSW_RESULT_T rc = checkField("zsw_umSetSequenceNo", msg, &dummy, msgsize, kEndSequence);
  if (rc == ZSW_SUCCESS) putBe32(bytes(msg) + offsetof(ZSW_UTILMSG_HDR_T, sequence_num), seqno);
  return rc;
}

// The output is written only on success, as in the other getters of this group.
ZSW_RESULT_T zsw_umGetSequenceNo(const void* msg, int msgsize, std::uint32_t* seqno) {
  const ZSW_RESULT_T rc = checkField("zsw_umGetSequenceNo", msg, seqno, msgsize, kEndSequence);
  if (rc == ZSW_SUCCESS) *seqno = be32(bytes(msg) + offsetof(ZSW_UTILMSG_HDR_T, sequence_num));
  return rc;
}

// Returns the length the frame states about itself; it is not compared with msgsize.
ZSW_RESULT_T zsw_umGetLength(const void* msg, int msgsize, std::uint16_t* length) {
  const ZSW_RESULT_T rc = checkField("zsw_umGetLength", msg, length, msgsize, kEndLength);
  if (rc == ZSW_SUCCESS) *length = be16(bytes(msg) + offsetof(ZSW_UTILMSG_HDR_T, length));
  return rc;
}

ZSW_RESULT_T zsw_umGetFCAddr(const void* msg, int msgsize, ZSW_FCADDR_T* fcAddr) {
  const ZSW_RESULT_T rc = checkField("zsw_umGetFCAddr", msg, fcAddr, msgsize, kEndDest);
  // The three address bytes are copied in frame order, without any swap.
  if (rc == ZSW_SUCCESS) std::memcpy(fcAddr, bytes(msg) + offsetof(ZSW_UTILMSG_HDR_T, dest_addr), 3);
  return rc;
}

ZSW_RESULT_T zsw_umSetFCAddr(void* msg, int msgsize, const ZSW_FCADDR_T* fcAddr) {
  const ZSW_RESULT_T rc = checkField("zsw_umSetFCAddr", msg, fcAddr, msgsize, kEndDest);
  if (rc == ZSW_SUCCESS) std::memcpy(bytes(msg) + offsetof(ZSW_UTILMSG_HDR_T, dest_addr), fcAddr, 3);
  return rc;
}

ZSW_RESULT_T zsw_umGetCommand(const void* msg, int msgsize, std::uint16_t* command) {
  const ZSW_RESULT_T rc = checkField("zsw_umGetCommand", msg, command, msgsize, kEndCommand);
  if (rc == ZSW_SUCCESS) *command = be16(bytes(msg) + offsetof(ZSW_UTILMSG_HDR_T, command));
  return rc;
}

// Adds up all bytes before the trailer as unsigned 32-bit numbers: bytes 1, 2 and 3 ahead of the
// trailer give 6. A null or too short message gives 0.
std::uint32_t zsw_umCalcChksum(const void* msg, int msgsize) {
  if (msg == nullptr || msgsize < ZSW_UM_TRAILER_SIZE) return 0;
  const std::uint8_t* p = bytes(msg);
  std::uint32_t sum = 0;
  for (int i = 0; i < msgsize - ZSW_UM_TRAILER_SIZE; ++i) sum += p[i];
  return sum;
}

// Call it after the last change to the frame, since a later write to header or payload makes the
// stored sum stale.
std::uint32_t zsw_umSetChksum(void* msg, int msgsize) {
  if (msg == nullptr || msgsize < ZSW_UM_TRAILER_SIZE) return 0;
  const std::uint32_t sum = zsw_umCalcChksum(msg, msgsize);
  putBe32(bytes(msg) + msgsize - ZSW_UM_TRAILER_SIZE, sum);
  return sum;
}

// A mismatch and a frame too short for a trailer both count as an invalid response, so a caller
// cannot tell them apart by the code.
ZSW_RESULT_T zsw_umVerifyChksum(const void* msg, int msgsize) {
  if (msg == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (msgsize < ZSW_UM_TRAILER_SIZE) return ZSW_ERR_INVALID_RESPONSE;
  const std::uint32_t stored = be32(bytes(msg) + msgsize - ZSW_UM_TRAILER_SIZE);
  return stored == zsw_umCalcChksum(msg, msgsize) ? ZSW_SUCCESS : ZSW_ERR_INVALID_RESPONSE;
}

// Returns the flags with the low byte cleared, so 0x0C05 is reported as 0x0C00.
ZSW_RESULT_T zsw_umGetErrorFlag(const void* msg, int msgsize, std::uint16_t* flag) {
  if (msg == nullptr || flag == nullptr) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_umGetErrorFlag", "Invalid Parameter");
    return ZSW_ERR_INVALID_PARAMETER;
  }
  // The message must hold at least 16 bytes; a shorter one is taken as a bad reply and not as a
  // caller's mistake.
  if (msgsize <= 15) return ZSW_ERR_INVALID_RESPONSE;
  *flag = static_cast<std::uint16_t>(be16(bytes(msg) + offsetof(ZSW_UTILMSG_HDR_T, flags)) & 0xFF00u);
  return ZSW_SUCCESS;
}

// Takes no size, so the caller must make sure the message reaches past the flags field. It answers
// for 0x0C00 alone, although zsw_umCheckHeader1 also reports 0x1000 as unroutable.
int zsw_umIsRoutingError(const void* msg) {
  if (msg == nullptr) return 0;
  return (be16(bytes(msg) + offsetof(ZSW_UTILMSG_HDR_T, flags)) & 0xFF00u) == 0x0C00u ? 1 : 0;
}

// Turns the error byte in the reply's flags into a result code. Like zsw_umIsRoutingError it takes
// no size, so the header must be complete.
ZSW_RESULT_T zsw_umCheckHeader1(const void* msg, ZSW_BOOLEAN_T isLogin) {
  if (msg == nullptr) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_umCheckHeader1", "Invalid Parameter");
    return ZSW_ERR_INVALID_PARAMETER;
  }
  // The low byte is dropped, so the cases below compare multiples of 0x100.
  const std::uint16_t flag = static_cast<std::uint16_t>(be16(bytes(msg) + offsetof(ZSW_UTILMSG_HDR_T, flags)) & 0xFF00u);
  if (flag == 0) return ZSW_SUCCESS;
  zsw__trace(ZSW_TRACE_WARNINGS, "zsw_umCheckHeader1", zsw_sprintf("Header Flag Error: %4.4x", flag));
  switch (flag) {
    case 0x0100: return ZSW_ERR_MSGHDR_UNKNOWN_MSG;
    case 0x0200: return ZSW_ERR_MSGHDR_BAD_DATA;
    case 0x0500: return ZSW_ERR_MSGHDR_SESSION_LIMIT;
    case 0x0600:
    case 0x0700: return ZSW_ERR_MSGHDR_INVALID_STATE;
    case 0x0800: return ZSW_ERR_PORT_TEST_IN_PROGRESS;
    // The meaning depends on the request: during a login this is the session limit, otherwise a
    // general switch error.
    case 0x0900: return isLogin ? ZSW_ERR_MSGHDR_SESSION_LIMIT : ZSW_ERR_MSGHDR_SWITCH_ERROR;
    case 0x0C00:
    case 0x1000: return ZSW_ERR_MSGHDR_UNROUTABLE;
    // During a login this means the login was refused, later that there is no login.
    case 0x0E00: return isLogin ? ZSW_ERR_INVALID_LOGIN : ZSW_ERR_MSGHDR_NOT_LOGGED_IN;
    case 0x0F00: return ZSW_ERR_MSGHDR_NOT_LOGGED_IN;
    case 0x1100: return ZSW_ERR_MSGHDR_UNABLE_TO_OPEN;
    // Any other non-zero flag is still an error, so a new code does not pass as success.
    default: return ZSW_ERR_MSGHDR_SWITCH_ERROR;
  }
}

// Builds the smallest frame, a header and a trailer without payload. The caller owns the buffer,
// which comes from calloc and is released with free.
ZSW_RESULT_T zsw_umCreateNoOpMessage(void** msg, int* length, const ZSW_FCADDR_T* fcAddr) {
  if (msg == nullptr || length == nullptr || fcAddr == nullptr) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_umCreateNoOpMessage", "Invalid Parameter");
    return ZSW_ERR_INVALID_PARAMETER;
  }
  constexpr int kSize = ZSW_UM_HEADER_SIZE + ZSW_UM_TRAILER_SIZE;
  // Zeroed memory matters because the header setup does not touch the trailer.
  void* p = std::calloc(1, kSize);
  if (p == nullptr) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_umCreateNoOpMessage", "calloc failed");
    return ZSW_ERR_MEMORY_ALLOC_ERROR;
  }
  const ZSW_RESULT_T rc = zsw_umInitMsgHdr(p, kSize, fcAddr, ZSW_UM_CMD_NOOP);
  if (rc != ZSW_SUCCESS) {
    // Freed here because the outputs are set only on success, so the caller would have no pointer
    // to it.
    std::free(p);
    return rc;
  }
  *msg = p;
  *length = kSize;
  return ZSW_SUCCESS;
}

// Drops a last hex digit that is a letter and keeps the low five digits of the rest: 0x4011A
// becomes 0x4011, while 0x40118 stays as it is.
std::uint32_t zsw_umCleanRevision(std::uint32_t revision) {
  if ((revision & 0xFu) > 9) revision >>= 4;
  return revision & 0xFFFFFu;
}

// ---- Code converters ---------------------------------------------------------

std::uint32_t zsw_umCnvToZSWPortState(std::uint32_t code) {
  // Only the low byte counts. Codes 1 to 4 are the same on both sides, anything else becomes 255.
  code &= 0xFF;
  return code >= 1 && code <= 4 ? code : 255;
}

std::uint32_t zsw_umCnvFromZSWPortState(std::uint32_t state) {
  state &= 0xFF;
  return state >= 1 && state <= 4 ? state : 255;
}

std::uint32_t zsw_umCnvToZSWSwitchState(std::uint32_t code) {
  code &= 0xFF;
  return code >= 1 && code <= 4 ? code : 255;
}

// Unlike the port state converter, an unknown state becomes 0 here and not 255.
std::uint32_t zsw_umCnvFromZSWSwitchState(std::uint32_t state) {
  state &= 0xFF;
  return state >= 1 && state <= 4 ? state : 0;
}

// The answer depends on whether the port is logged in. Type 3 gives 4 when logged in; when not, it
// gives 2, or 3 if aldisabled is set.
std::uint32_t zsw_umCnvToZSWPortType(std::uint32_t porttype, std::uint32_t loggedin, std::uint32_t aldisabled) {
  porttype &= 0xFF;
  if ((loggedin & 0xFF) != 0) {
    switch (porttype) {
      case 1: return 5;
      case 2: return 6;
      case 3:
      case 7: return 4;
      case 6: return 7;
      default: return 255;
    }
  }
  switch (porttype) {
    case 1:
    case 3:
    case 7:
    // Only these four types look at aldisabled; types 2 and 9 give 2 whatever it says.
    case 8: return (aldisabled & 0xFF) != 0 ? 3 : 2;
    case 2:
    case 9: return 2;
    case 6: return 7;
    default: return 255;
  }
}

std::uint32_t zsw_umCnvToZSWIsoReason(std::uint32_t code) {
  // The code is the index, so the order of the table matters: 0 gives 254, 6 gives 1, 8 gives 6,
  // and 9 is already past the end and gives 255.
  static constexpr std::uint32_t kMap[] = {254, 7, 8, 2, 3, 4, 1, 9, 6};
  code &= 0xFF;
  return code < sizeof kMap / sizeof kMap[0] ? kMap[code] : 255;
}

// Several codes may share one result: 3 and 5 both give 4. Code 7 gives 0, which is a valid answer
// and not a failure.
std::uint32_t zsw_umCnvToZSWMediaType(std::uint32_t code) {
  switch (code & 0xFF) {
    case 1: return 1;
    case 2: return 3;
    case 3:
    case 5: return 4;
    case 7: return 0;
    default: return 255;
  }
}

// The name server numbers port types differently from zsw_umCnvToZSWPortType: here 0x03 and 0x81
// both give 5. zsw_unsReadUmEntry uses this table.
std::uint32_t zsw_umCnvNSToZSWPortType(std::uint32_t code) {
  switch (code & 0xFF) {
    case 0x01: return 8;
    case 0x02: return 9;
    case 0x03:
    case 0x81: return 5;
    case 0x82: return 6;
    case 0x84: return 4;
    default: return 255;
  }
}

// No buffer size is passed, so out must hold the longest name with its terminator, 10 characters.
// A null out is handed back unchanged.
char* zsw_umCnvFromUMChassisModel(char* out, std::uint32_t model) {
  if (out == nullptr) return out;
  const char* name = "Other";
  switch (model & 0xFF) {
    case 0: name = "Torvik M1"; break;
    case 1: name = "Torvik M2"; break;
    case 2: name = "Torvik M3"; break;
    case 3: name = "Torvik M4"; break;
    case 4: name = "Torvik M5"; break;
    case 64: name = "Torvik M6"; break;
    default: break;
  }
  std::strcpy(out, name);
  return out;
}

std::uint32_t zsw_umCnvToZSWHardwareStatus(std::uint32_t revision, std::uint32_t status) {
  status &= 0xFF;
  // Up to this revision the status codes are numbered differently: status 2 gives 1 here but 255
  // in the newer table, where the codes after it move up by one.
  if (revision <= 0x40118) {
    switch (status) {
      case 1: return 3;
      case 2:
      case 3: return 1;
      case 4: return 2;
      default: return 0;
    }
  }
  switch (status) {
    case 1: return 3;
    case 2: return 255;
    case 3:
    case 4: return 1;
    case 5: return 2;
    default: return 0;
  }
}

// The library counts from 1 where the switch counts from 0: 0, 1 and 2 become 1, 2 and 3.
std::uint32_t zsw_umCnvToZSWMFSMode(std::uint32_t code) {
  code &= 0xFF;
  return code <= 2 ? code + 1 : 255;
}

// An invalid mode comes back as an error code in the same return value, so the caller must compare
// with ZSW_ERR_INVALID_VALUE before using the result.
std::uint32_t zsw_umCnvFromZSWMFSMode(std::uint32_t mode) {
  mode &= 0xFF;
  return mode >= 1 && mode <= 3 ? mode - 1 : static_cast<std::uint32_t>(ZSW_ERR_INVALID_VALUE);
}

// The whole value is tested, not just its low byte: 0x100 gives 255 here, while
// zsw_umCnvToZSWMFSMode turns it into 1.
std::uint32_t zsw_umCnvToZSWIPAddrMode(std::uint32_t code) { return code <= 2 ? code + 1 : 255; }

// The result code and the value are kept apart, and code is left untouched when the mode is out of
// range.
ZSW_RESULT_T zsw_umCnvFromZSWIPAddrMode(std::uint32_t* code, std::uint32_t mode) {
  if (code == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (mode < 1 || mode > 3) return ZSW_ERR_INVALID_VALUE;
  *code = mode - 1;
  return ZSW_SUCCESS;
}

// Maps a zoning status to a result and traces it at the level of its row.
ZSW_RESULT_T zsw_umCnvZoneStatusToZSW(std::uint8_t status) {
  struct Row {
    const char* name;
    ZSW_RESULT_T result;
    int level;
  };
  // The status is the row number, so rows may not be reordered. Rows 6 and 9 count as success
  // although their names say warning: an empty answer is no failure.
  static constexpr Row kRows[] = {
      {"GOOD_STATUS", ZSW_SUCCESS, ZSW_TRACE_NONE},
      {"WARNING_TOO_MANY_MEMBERS", ZSW_ERR_OBJECT_LIMIT_EXCEEDED, ZSW_TRACE_WARNINGS},
      {"WARNING_TOO_MANY_SETS", ZSW_ERR_OBJECT_LIMIT_EXCEEDED, ZSW_TRACE_WARNINGS},
      {"WARNING_NO_ZONES_FOUND", ZSW_ERR_ZONE_NOT_FOUND, ZSW_TRACE_WARNINGS},
      {"WARNING_NO_ACTIVE_ZONESET", ZSW_ERR_NO_ACTIVE_ZONESET, ZSW_TRACE_WARNINGS},
      {"WARNING_TOO_MANY_ZONES", ZSW_ERR_OBJECT_LIMIT_EXCEEDED, ZSW_TRACE_WARNINGS},
      {"WARNING_NO_ZONE_SETS_FOUND", ZSW_SUCCESS, ZSW_TRACE_INFO},
      {"WARNING_ZONESET_NOT_FOUND", ZSW_ERR_ZONESET_NOT_FOUND, ZSW_TRACE_WARNINGS},
      {"WARNING_ZONE_NOT_FOUND", ZSW_ERR_ZONE_NOT_FOUND, ZSW_TRACE_WARNINGS},
      {"WARNING_NO_MEMBERS", ZSW_SUCCESS, ZSW_TRACE_INFO},
  };
  // Statuses 0 to 9 have a row, 10 to 19 pass as success without a trace, and 20 and above are
  // failures.
  if (status < sizeof kRows / sizeof kRows[0]) {
    const Row& row = kRows[status];
    if (row.level != ZSW_TRACE_NONE)
      zsw__trace(row.level, "zsw_umCnvZoneStatusToZSW", zsw_sprintf("Status = %s", row.name));
    return row.result;
  }
  if (status < 20) return ZSW_SUCCESS;
  zsw__trace(ZSW_TRACE_WARNINGS, "zsw_umCnvZoneStatusToZSW", "Status = Failed");
  return ZSW_ERR_ZONE_FAILED;
}

// ---- Request loaders and senders ------------------------------------------------

namespace {

// All requests in the second half go through these two pointers. They are plain globals without a
// lock, so they should be swapped only while no request is running.
ZSW_UM_EXCHANGE_T gExchange = zsw_connExchangeMsgs;
ZSW_RESULT_T (*gGetFCAddr)(ZSW_CONNECTION_T*, ZSW_FCADDR_T*) = zsw_connGetFCAddr;

constexpr std::uint32_t kDefaultTimeoutMs = 5000;
constexpr int kDefaultRetries = 2;

// Builds a request of size bytes (header, payload, trailer) to the
// connection's switch and exchanges it for a reply of replySize bytes.
// payload receives the bytes after the header.
template <typename Fill>
ZSW_RESULT_T exchange(const char* function, ZSW_CONNECTION_T* connection, int size, std::uint16_t command, Fill fill,
                      void* reply, int replySize, std::uint32_t timeoutMs = kDefaultTimeoutMs,
                      int retries = kDefaultRetries) {
  // Both pointers are checked before anything is sent, so the loaders can pass their arguments on
  // unchecked.
  if (connection == nullptr || reply == nullptr) {
    zsw__trace(ZSW_TRACE_ERRS, function, "Invalid Parameter");
    return ZSW_ERR_INVALID_PARAMETER;
  }
  // Sized for the largest request, that of zsw_umLoadUserList. A new request must fit into it, and
  // bytes the callback leaves alone are sent as zero.
  std::uint8_t request[sizeof(ZSW_GET_USER_LIST_T)] = {};
  ZSW_FCADDR_T fcAddr{};
  ZSW_RESULT_T rc = gGetFCAddr(connection, &fcAddr);
  // Refuses a zero command or a size no larger than the header, in which case nothing is sent.
  if (rc == ZSW_SUCCESS) rc = zsw_umInitMsgHdr(request, size, &fcAddr, command);
  if (rc != ZSW_SUCCESS) return rc;
  // The callback sees the payload only, so its offsets start after the header; it must stay clear
  // of the trailer.
  fill(request + ZSW_UM_HEADER_SIZE);
  // Clears the caller's record before sending, so old contents are gone even when the exchange
  // fails.
  std::memset(reply, 0, static_cast<std::size_t>(replySize));
  rc = gExchange(connection, request, size, reply, replySize, timeoutMs, retries);
  if (rc != ZSW_SUCCESS) zsw__trace(ZSW_TRACE_WARNINGS, function, "coExchange failed");
  return rc;
}

// For requests that consist of header and trailer alone.
auto none() {
  return [](std::uint8_t*) {};
}
// Writes the sub-command as the first four payload bytes; the value is copied into the callback.
auto subCommand(std::uint32_t sub) {
  return [sub](std::uint8_t* p) { putBe32(p, sub); };
}

// A 20-byte request without payload. The reply size is that of the record type, so the record must
// be laid out exactly like the reply frame.
template <typename Record>
ZSW_RESULT_T plain(const char* function, ZSW_CONNECTION_T* connection, Record* out, std::uint16_t command) {
  return exchange(function, connection, 20, command, none(), out, static_cast<int>(sizeof(Record)));
}

// As plain, but with a sub-command that selects the data, which takes four more bytes: 24 in all.
template <typename Record>
ZSW_RESULT_T config(const char* function, ZSW_CONNECTION_T* connection, Record* out, std::uint32_t sub) {
  return exchange(function, connection, 24, ZSW_UM_CMD_CONFIG, subCommand(sub), out, static_cast<int>(sizeof(Record)));
}

}  // namespace

// Null restores the default for that pointer alone, so both can be replaced or reset
// independently.
void zsw_umSetExchange(ZSW_UM_EXCHANGE_T exchangeFn, ZSW_RESULT_T (*getFCAddr)(ZSW_CONNECTION_T*, ZSW_FCADDR_T*)) {
  gExchange = exchangeFn != nullptr ? exchangeFn : zsw_connExchangeMsgs;
  gGetFCAddr = getFCAddr != nullptr ? getFCAddr : zsw_connGetFCAddr;
}

// A ping waits 800 ms with a retry count of 3 in place of 5000 ms and 2, so a silent switch is
// noticed sooner.
ZSW_RESULT_T zsw_umLoadVersion(ZSW_CONNECTION_T* connection, ZSW_GET_VER_RET_T* out, ZSW_BOOLEAN_T bPing) {
  return exchange("zsw_umLoadVersion", connection, 20, ZSW_UM_CMD_NOOP, none(), out, static_cast<int>(sizeof *out),
                  bPing ? 800 : kDefaultTimeoutMs, bPing ? 3 : kDefaultRetries);
}

ZSW_RESULT_T zsw_umLoadLinkPortType(ZSW_CONNECTION_T* connection, ZSW_GET_LINK_PORT_TYPE_RET_T* out) {
  return config("zsw_umLoadLinkPortType", connection, out, 70);
}

ZSW_RESULT_T zsw_umLoadFabricTopology(ZSW_CONNECTION_T* connection, ZSW_EPORT_FABRIC_TOPOLOGY_RET_T* out,
                                      std::uint32_t startDomain, int startLink) {
  // Needs its own payload: the sub-command, the start domain at offset 4 and the start link as 16
  // bits at offset 8.
  return exchange(
      "zsw_umLoadFabricTopology", connection, 32, ZSW_UM_CMD_CONFIG,
      [&](std::uint8_t* p) {
        putBe32(p, 17);
        putBe32(p + 4, startDomain);
        putBe16(p + 8, static_cast<std::uint16_t>(startLink));
      },
      out, static_cast<int>(sizeof *out));
}

ZSW_RESULT_T zsw_umLoadSnmpConfig(ZSW_CONNECTION_T* connection, ZSW_GET_SNMP_CONFIG_RET_T* out) {
  return plain("zsw_umLoadSnmpConfig", connection, out, ZSW_UM_CMD_GET_SNMP_CONFIG);
}

ZSW_RESULT_T zsw_umLoadSnmpCommunity(ZSW_CONNECTION_T* connection, ZSW_GET_SNMP_COMMUNITY_RET_T* out) {
  return plain("zsw_umLoadSnmpCommunity", connection, out, ZSW_UM_CMD_GET_SNMP_COMMUNITY);
}

ZSW_RESULT_T zsw_umLoadIPConfig(ZSW_CONNECTION_T* connection, ZSW_GET_IP_CONFIG_RET_T* out) {
  return plain("zsw_umLoadIPConfig", connection, out, ZSW_UM_CMD_GET_IP_CONFIG);
}

ZSW_RESULT_T zsw_umLoadUtilSecurity(ZSW_CONNECTION_T* connection, ZSW_GET_SECURITY_RET_T* out) {
  return config("zsw_umLoadUtilSecurity", connection, out, 1280);
}

ZSW_RESULT_T zsw_umLoadAllPortsState(ZSW_CONNECTION_T* connection, ZSW_GET_ALL_PORTS_STATE_RET_T* out) {
  return config("zsw_umLoadAllPortsState", connection, out, 515);
}

// Asks the switch for its port count, so each call with a number from 0 to 15 costs an exchange;
// other numbers are refused without one.
ZSW_RESULT_T zsw_umCheckPortNo(ZSW_CONNECTION_T* connection, int portNo) {
  if (portNo < 0 || portNo >= 16) return ZSW_ERR_INVALID_VALUE;
  ZSW_GET_ALL_PORTS_STATE_RET_T state{};
  const ZSW_RESULT_T rc = zsw_umLoadAllPortsState(connection, &state);
  if (rc != ZSW_SUCCESS) return rc;
  // The reported count is held to 16. With 8 ports, number 7 passes and 8 does not.
  const int ports = state.num_of_ports < 16 ? state.num_of_ports : 16;
  return portNo >= 0 && portNo < ports ? ZSW_SUCCESS : ZSW_ERR_INVALID_VALUE;
}

// The port number goes out as given, in four bytes; zsw_umCheckPortNo can be called first to test
// it.
ZSW_RESULT_T zsw_umLoadPortControlBlock(ZSW_CONNECTION_T* connection, ZSW_GET_PCB_RET_T* out, std::uint32_t portNo) {
  return exchange("zsw_umLoadPortControlBlock", connection, 24, ZSW_UM_CMD_GET_PCB,
                  [portNo](std::uint8_t* p) { putBe32(p, portNo); }, out, static_cast<int>(sizeof *out));
}

ZSW_RESULT_T zsw_umLoadPortSteering(ZSW_CONNECTION_T* connection, ZSW_GET_PORT_STEERING_RET_T* out,
                                    std::uint32_t portNo) {
  return exchange(
      "zsw_umLoadPortSteering", connection, 28, ZSW_UM_CMD_CONFIG,
      [portNo](std::uint8_t* p) {
        putBe32(p, 125);
        // The port takes a single byte after the sub-command, so only its low 8 bits are sent.
        p[4] = static_cast<std::uint8_t>(portNo);
      },
      out, static_cast<int>(sizeof *out));
}

ZSW_RESULT_T zsw_umLoadEPortLinkStates(ZSW_CONNECTION_T* connection, ZSW_GET_EPORT_LINK_STATE_RET_T* out) {
  return config("zsw_umLoadEPortLinkStates", connection, out, 127);
}

ZSW_RESULT_T zsw_umLoadChassisInfo(ZSW_CONNECTION_T* connection, ZSW_GET_CHASSIS_INFO_RET_T* out) {
  return plain("zsw_umLoadChassisInfo", connection, out, ZSW_UM_CMD_GET_CHASSIS_INFO);
}

ZSW_RESULT_T zsw_umLoadChassisState(ZSW_CONNECTION_T* connection, ZSW_GET_CHASSIS_STATE_RET_T* out) {
  return config("zsw_umLoadChassisState", connection, out, 32);
}

ZSW_RESULT_T zsw_umLoadChassisModel(ZSW_CONNECTION_T* connection, ZSW_GET_CHASSIS_MODEL_RET_T* out) {
  return config("zsw_umLoadChassisModel", connection, out, 514);
}

ZSW_RESULT_T zsw_umLoadChassisSensors(ZSW_CONNECTION_T* connection, ZSW_GET_CHASSIS_SENSORS_RET_T* out) {
  return config("zsw_umLoadChassisSensors", connection, out, 512);
}

ZSW_RESULT_T zsw_umLoadSwitchCounters(ZSW_CONNECTION_T* connection, ZSW_SWITCH_COUNTERS_RET_T* out) {
  return config("zsw_umLoadSwitchCounters", connection, out, 96);
}

ZSW_RESULT_T zsw_umLoadSwitchConfig(ZSW_CONNECTION_T* connection, ZSW_GET_SWITCH_CONFIG_RET_T* out) {
  return config("zsw_umLoadSwitchConfig", connection, out, 1);
}

ZSW_RESULT_T zsw_umLoadBeaconStatus(ZSW_CONNECTION_T* connection, ZSW_GET_BEACON_RET_T* out) {
  return plain("zsw_umLoadBeaconStatus", connection, out, ZSW_UM_CMD_GET_BEACON);
}

ZSW_RESULT_T zsw_umLoadRSCNEnable(ZSW_CONNECTION_T* connection, ZSW_GET_RSCN_ENABLE_RET_T* out) {
  return plain("zsw_umLoadRSCNEnable", connection, out, ZSW_UM_CMD_GET_RSCN_ENABLE);
}

ZSW_RESULT_T zsw_umLoadLoopPriority(ZSW_CONNECTION_T* connection, ZSW_GET_LOOP_PRIORITY_RET_T* out) {
  return plain("zsw_umLoadLoopPriority", connection, out, ZSW_UM_CMD_GET_LOOP_PRIORITY);
}

ZSW_RESULT_T zsw_umLoadSnmpPortNames(ZSW_CONNECTION_T* connection, ZSW_GET_SNMP_PORTNAMES_RET_T* out) {
  return config("zsw_umLoadSnmpPortNames", connection, out, 528);
}

ZSW_RESULT_T zsw_umLoadAdminPortTypes(ZSW_CONNECTION_T* connection, ZSW_GET_ADMIN_PORT_TYPES_RET_T* out) {
  return config("zsw_umLoadAdminPortTypes", connection, out, 100);
}

// The request is as large as the reply record, unlike the short requests of the other loaders, and
// loginsRetrieved is sent as one byte, so values above 255 lose their upper bits.
ZSW_RESULT_T zsw_umLoadUserList(ZSW_CONNECTION_T* connection, ZSW_GET_USER_LIST_T* out, int loginsRetrieved) {
  return exchange(
      "zsw_umLoadUserList", connection, static_cast<int>(sizeof(ZSW_GET_USER_LIST_T)), ZSW_UM_CMD_CONFIG,
      [loginsRetrieved](std::uint8_t* p) {
        putBe32(p, 1285);
        p[4] = static_cast<std::uint8_t>(loginsRetrieved);
      },
      out, static_cast<int>(sizeof *out));
}

ZSW_RESULT_T zsw_umSimpleConfigCommand(ZSW_CONNECTION_T* connection, std::uint32_t subCommand, std::uint32_t timeoutMs) {
  // The reply has to go somewhere but is not passed on; the caller learns only the result of the
  // exchange.
  std::uint8_t scratch[24];
  return exchange("zsw_umSimpleConfigCommand", connection, 24, ZSW_UM_CMD_CONFIG,
                  [subCommand](std::uint8_t* p) { putBe32(p, subCommand); }, scratch, 24, timeoutMs);
}

// For commands without payload, with the caller's own timeout and the default retry count. As
// above, the reply is dropped.
ZSW_RESULT_T zsw_umSimpleCommand(ZSW_CONNECTION_T* connection, std::uint16_t command, std::uint32_t timeoutMs) {
  std::uint8_t scratch[20];
  return exchange("zsw_umSimpleCommand", connection, 20, command, none(), scratch, 20, timeoutMs);
}
