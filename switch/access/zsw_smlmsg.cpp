// SML message groups and texts. Reply texts come from the switch: they are
// read only inside the frame's own length and the caller's buffer.
#include "zsw_smlmsg.h"

#include <arpa/inet.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "zsw_ipconn.h"
#include "zsw_lib.h"
#include "zsw_threads.h"
#include "zsw_trace.h"
#include "zv/secret.h"

namespace {

// The two bytes are the UTF-8 section sign. A pair of them encloses a quoted value, inside which
// ';' and '#' are plain data and not separators.
constexpr char kMarker[] = "\xC2\xA7";
// The default way to the switch: exchange, address lookup and revision lookup of a real
// connection. zsw_smlMgExchange reaches the connection only through gPeer, so replacing that one
// table redirects its traffic.
constexpr ZSW_SML_PEER_T kConnection{zsw_connExchangeMsgs, zsw_connGetFCAddr, zsw_connGetRevision};
ZSW_SML_PEER_T gPeer = kConnection;

// Tests for the whole marker at i. A first byte at the very end of the text does not count, and
// the bound check comes first so that nothing past the view is read.
bool markerAt(std::string_view text, std::size_t i) {
  return i + 1 < text.size() && text[i] == kMarker[0] && text[i + 1] == kMarker[1];
}

// The hexadecimal number after "#"; a number too large for an int reads as
// INT_MAX, which maps like any other unknown error.
int hexCode(std::string_view digits) {
  // The limit is tested after each digit, so the 64-bit value never grows past INT_MAX * 16 + 15
  // and cannot wrap. Reading stops at the first character that is not a hex digit, and no digits
  // at all give 0. "15" gives 21, which zsw_smlCnvToZSWError reports as the administrative lock.
  unsigned long long value = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    value = value * 16 + static_cast<unsigned>(d);
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

// The reply's text: from the header to the trailer as the length field
// says, never past the bytes received, cut at its first zero byte.
std::string_view replyText(const void* frame, int size) {
  // A frame too short for header and trailer yields an empty view, as do the other failures here.
  // Callers thus see "no text" and need no separate error path. The view points into the frame and
  // lives no longer than it.
  if (frame == nullptr || size < ZSW_UM_HEADER_SIZE + ZSW_UM_TRAILER_SIZE) return {};
  std::uint16_t length = 0;
  if (zsw_umGetLength(frame, size, &length) != ZSW_SUCCESS) return {};
  // The length field counts what follows the header, trailer included, which is why the trailer is
  // taken off again below.
  int end = ZSW_UM_HEADER_SIZE + length;
  // A length field that claims more than the buffer holds is cut to the buffer before any text is
  // looked at.
  if (end > size) end = size;
  end -= ZSW_UM_TRAILER_SIZE;
  if (end <= ZSW_UM_HEADER_SIZE) return {};
  const char* start = static_cast<const char*>(frame) + ZSW_UM_HEADER_SIZE;
  const std::size_t span = static_cast<std::size_t>(end - ZSW_UM_HEADER_SIZE);
  // Texts are padded with zero bytes, so the first zero ends the text. Without this cut the
  // padding would become part of the last response.
  const void* nul = std::memchr(start, 0, span);
  return {start, nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - start) : span};
}

// Arrays grow by doubling: a full frame adds over a hundred entries. The
// capacity follows from the count, so the group needs no field of its own.
std::size_t capacityFor(int count) {
  // Must give the size that reserveOneMore really allocated: 0 for an empty array, 4 for 1 to 4
  // entries, 8 for 5 to 8. When a count drops after a rolled-back reply, the result can be smaller
  // than the real array but never larger, so wiping by it stays inside the block.
  if (count <= 0) return 0;
  std::size_t capacity = 4;
  while (capacity < static_cast<std::size_t>(count)) capacity *= 2;
  return capacity;
}

// Commands and responses may hold secrets: an array left behind by growth is
// wiped before it goes back, as realloc would not.
template <typename T>
bool reserveOneMore(T*& array, int count) {
  // Ensures space for the entry at index count, and the caller raises the count itself. With 3
  // entries the capacity is 4 and nothing happens; with 4 entries it is full and a block of 8
  // replaces it. On failure the old array and its contents stay as they were. Entries are moved
  // bytewise, so T must be a type that allows this.
  const std::size_t now = capacityFor(count);
  if (static_cast<std::size_t>(count) < now) return true;  // room left
  const std::size_t capacity = now == 0 ? 4 : now * 2;
  auto* grown = static_cast<T*>(std::malloc(capacity * sizeof(T)));
  if (grown == nullptr) return false;
  // The first allocation has no old array, and memcpy must not be given a null source even for
  // zero bytes.
  if (count > 0) std::memcpy(grown, array, static_cast<std::size_t>(count) * sizeof(T));
  // The wiped size is that of the old block, not of the new one; it must be computed before the
  // count changes.
  zv::wipe_free(array, now * sizeof(T));
  array = grown;
  return true;
}

// A null entry marks a value without a text of its own. It reads "Other", just like an index past
// the end, so tables can keep gaps and still be indexed by value.
const char* lookupText(const char* const* table, std::size_t count, std::size_t index) {
  return index < count && table[index] != nullptr ? table[index] : "Other";
}

// Writes the text whose table index equals the value. No buffer size is passed, so the caller's
// buffer must hold the longest text of the table and "Other". Negative values are sorted out
// before the cast, which would turn them into huge indexes.
template <std::size_t N>
char* copyFrom(char* out, const char* const (&table)[N], std::int32_t value) {
  if (out == nullptr) return out;
  std::strcpy(out, value < 0 ? "Other" : lookupText(table, N, static_cast<std::size_t>(value)));
  return out;
}

// One pairing of a switch text with its number. Several rows may carry the same number where the
// switch has more than one word for a state.
struct TextRow {
  const char* text;
  std::int32_t value;
};

// Compares whole texts, case included, and the first matching row wins. A missing text (null) and
// an unlisted one are kept apart: by default the former gives 0 and the latter 255. Converters
// that need another number for either pass it themselves.
template <std::size_t N>
std::int32_t mapText(const char* text, const TextRow (&rows)[N], std::int32_t unknown = 0, std::int32_t other = 255) {
  if (text == nullptr) return unknown;
  for (const TextRow& row : rows)
    if (std::strcmp(text, row.text) == 0) return row.value;
  return other;
}

}  // namespace

// The table is copied, so the caller's structure need not outlive the call. Null puts the real
// connection functions back. The setting holds for the exchanges of all connections, not for one.
void zsw_smlSetPeer(const ZSW_SML_PEER_T* peer) { gPeer = peer != nullptr ? *peer : kConnection; }

// The zeroed block is the valid empty group: both counts 0 and both arrays null, as reserveOneMore
// expects. The type given here later decides whether zsw_smlMgExchange sends a get or a set. The
// caller ends the group with zsw_smlMgFree.
ZSW_SML_MSGGROUP_T* zsw_smlMgCreate(ZSW_MSGGROUP_TYPE_T type) {
  auto* group = static_cast<ZSW_SML_MSGGROUP_T*>(std::calloc(1, sizeof(ZSW_SML_MSGGROUP_T)));
  if (group == nullptr) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_smlMgCreate", "calloc failed");
    return nullptr;
  }
  group->cmdtype = type;
  return group;
}

// The position a command takes here is also the index of its response, so the order of adding
// matters to whoever reads the results.
ZSW_RESULT_T zsw_smlMgAddCommand(ZSW_SML_MSGGROUP_T* group, const char* command) {
  if (group == nullptr || command == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // The bounded scan never looks beyond one ZSW_SML_STR. Reaching the full size means there is no
  // room for the terminator, so such a command is refused instead of cut; an empty one is refused
  // as well.
  const std::size_t length = strnlen(command, sizeof(ZSW_SML_STR));
  if (length == 0 || length >= sizeof(ZSW_SML_STR)) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_smlMgAddCommand", "Invalid command length");
    return ZSW_ERR_INVALID_SML_CMD_LEN;
  }
  if (!reserveOneMore(group->commands, group->cmdcount)) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_smlMgAddCommand", "realloc failed");
    return ZSW_ERR_MEMORY_ALLOC_ERROR;
  }
  // The extra byte copies the terminator, which the later scans and prefix comparisons of stored
  // commands rely on.
  std::memcpy(group->commands[group->cmdcount], command, length + 1);
  ++group->cmdcount;
  return ZSW_SUCCESS;
}

// Splits one element into value and error code and stores a terminated copy. "Online#0" becomes
// "Online" with code 0. An element with no '#' after its value is kept whole with code 0. If
// anything fails, the count is unchanged and the group stays usable.
ZSW_RESULT_T zsw_smlMgAddResponse(ZSW_SML_MSGGROUP_T* group, const char* element, int length) {
  if (group == nullptr || element == nullptr || length < 0) return ZSW_ERR_INVALID_PARAMETER;
  const std::string_view text(element, static_cast<std::size_t>(length));
  if (text.empty()) {
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_smlMgAddResponse", "Empty response");
    return ZSW_ERR_INVALID_SML_CMD_LEN;
  }
  std::string_view value = text;
  int errorCode = 0;
  std::size_t searchFrom = 0;
  bool quoted = markerAt(text, 0);
  std::size_t close = 0;
  if (quoted) {
    close = text.find(kMarker, 2);
    // With the closing marker missing, there is no telling where the value ends, so the element is
    // refused and zsw_smlMgUnpackResponses then gives up the whole reply.
    if (close == std::string_view::npos) {
      zsw__trace(ZSW_TRACE_WARNINGS, "zsw_smlMgAddResponse", "Unterminated quoted response");
      return ZSW_ERR_INVALID_RESPONSE;
    }
    // The search for '#' starts behind the closing marker, so that a '#' inside the quoted value
    // is not taken for the start of the error code.
    searchFrom = close + 2;
  }
  const std::size_t hash = text.find('#', searchFrom);
  if (hash != std::string_view::npos) {
    // The markers are two bytes each and are left out. For a quoted a#b the closing marker is at
    // 5, so 3 bytes from offset 2 are taken.
    value = quoted ? text.substr(2, close - 2) : text.substr(0, hash);
    errorCode = hexCode(text.substr(hash + 1));
  }
  char* copy = static_cast<char*>(std::malloc(value.size() + 1));
  if (copy == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  std::memcpy(copy, value.data(), value.size());
  copy[value.size()] = '\0';
  // The copy is not yet owned by the group at this point, so it has to be wiped and freed here
  // when the array cannot grow.
  if (!reserveOneMore(group->responses, group->rspcount)) {
    zv::wipe_free_text(copy);
    return ZSW_ERR_MEMORY_ALLOC_ERROR;
  }
  group->responses[group->rspcount].value = copy;
  group->responses[group->rspcount].errorCode = errorCode;
  ++group->rspcount;
  return ZSW_SUCCESS;
}

// The pointer leads into the group's array. Adding another response may move that array, and
// zsw_smlMgFree ends it, so it should not be kept across either.
ZSW_SML_RESPONSE_T* zsw_smlMgGetResponse(ZSW_SML_MSGGROUP_T* group, int index) {
  if (group == nullptr || index < 0 || index >= group->rspcount) return nullptr;
  return &group->responses[index];
}

// Finds the response by the beginning of its command: a prefix is enough, and the first command
// that starts with the text wins, so a short prefix can pick an earlier command than intended. The
// result is null both when no command matches and when the matching one has no response yet.
ZSW_SML_RESPONSE_T* zsw_smlMgFindResponse(ZSW_SML_MSGGROUP_T* group, const char* text) {
  if (group == nullptr || text == nullptr) return nullptr;
  const std::size_t length = std::strlen(text);
  for (int i = 0; i < group->cmdcount; ++i)
    if (std::strncmp(group->commands[i], text, length) == 0) return zsw_smlMgGetResponse(group, i);
  return nullptr;
}

// The first nonzero code decides the result and later ones are not looked at. A group without
// responses passes, so this does not show that each command was answered.
ZSW_RESULT_T zsw_smlMgVerifyResponseList(ZSW_SML_MSGGROUP_T* group) {
  if (group == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  for (int i = 0; i < group->rspcount; ++i)
    if (group->responses[i].errorCode != 0) return zsw_smlCnvToZSWError(group->responses[i].errorCode);
  return ZSW_SUCCESS;
}

// On success the caller gets a pointer to the group's own text, valid until zsw_smlMgFree; it must
// not be freed separately. Passing null for value checks the error code alone. A null response is
// accepted and reported as missing, so the result of a lookup can be passed straight in.
ZSW_RESULT_T zsw_smlMgResponseVal(const ZSW_SML_RESPONSE_T* response, char** value) {
  if (response == nullptr) return ZSW_ERR_MISSING_SML_RESPONSE;
  if (response->errorCode != 0) {
    zsw__trace(ZSW_TRACE_INFO, "zsw_MgResponseVal", zsw_sprintf("SML Response = %d", response->errorCode));
    return zsw_smlCnvToZSWError(response->errorCode);
  }
  if (value != nullptr) *value = response->value;
  return ZSW_SUCCESS;
}

// Joins as many whole commands as fit, starting at first, and returns their number; a command is
// never split over two frames. The result is 0 when even the first one does not fit or none is
// left.
int zsw_smlMgPackCommands(ZSW_SML_MSGGROUP_T* group, int first, ZSW_SML_REQ_T* request, int* datalen) {
  if (group == nullptr || request == nullptr || datalen == nullptr || first < 0) return 0;
  char* text = reinterpret_cast<char*>(request->data);
  // The zeros stay behind the text as padding: the data length is rounded up to a multiple of
  // four, so 5 characters of text are sent as 8 bytes.
  std::memset(text, 0, ZSW_SML_MAX_PACKED);
  int length = 0;
  int packed = 0;
  for (int i = first; i < group->cmdcount; ++i) {
    const int command = static_cast<int>(strnlen(group->commands[i], sizeof(ZSW_SML_STR) - 1));
    // The additional byte pays for the separator written before each command but the first.
    // Counting it for the first one too keeps the test the same for both cases.
    if (length + command + 1 > ZSW_SML_MAX_PACKED) break;
    if (packed > 0) text[length++] = ';';
    std::memcpy(text + length, group->commands[i], static_cast<std::size_t>(command));
    length += command;
    ++packed;
  }
  *datalen = (length + 3) & ~3;
  return packed;
}

// Returns the number of responses added, 0 for a reply without text, or -1 for an unreadable one.
// In the last case the group is put back to its former count. At most maxResponses elements are
// taken.
int zsw_smlMgUnpackResponses(ZSW_SML_MSGGROUP_T* group, const void* reply, int replySize, int maxResponses) {
  if (group == nullptr) return 0;
  zsw__trace(ZSW_TRACE_INFO, "zsw_smlMgUnpackResponses", "Unpacking..");
  const std::string_view text = replyText(reply, replySize);
  // Responses answer commands by position: an element that cannot be read
  // fails the whole reply, since skipping it would hand every later one to
  // the command before it.
  const int before = group->rspcount;
  int added = 0;
  std::size_t start = 0;
  bool inQuote = false;
  // The loop runs one step past the last character, so that the end of the text closes the final
  // element just as a ';' would. Given room for three, "a#0;b#0;" yields elements at 0 to 2 and 4
  // to 6; at index 8 start equals i, and the trailing separator adds nothing.
  for (std::size_t i = 0; i <= text.size() && added < maxResponses; ++i) {
    // Each marker switches quoting on or off, and the additional step skips its second byte. A ';'
    // met while inQuote is set belongs to the value.
    if (i < text.size() && markerAt(text, i)) {
      inQuote = !inQuote;
      ++i;
      continue;
    }
    if (i < text.size() && (text[i] != ';' || inQuote)) continue;
    // Nothing after the last separator, or no text at all: no element.
    if (i == text.size() && start == i) break;
    // An empty element between two separators fails here too, since zsw_smlMgAddResponse refuses
    // empty text.
    if (zsw_smlMgAddResponse(group, text.data() + start, static_cast<int>(i - start)) != ZSW_SUCCESS) {
      zsw__trace(ZSW_TRACE_WARNINGS, "zsw_smlMgUnpackResponses",
                 zsw_sprintf("response %d of the reply unreadable", added + 1));
      // Only the responses of this reply are taken back. Those from earlier frames of the same
      // group stay, and the wiped pointers are cleared so that no entry refers to freed text.
      while (group->rspcount > before) {
        --group->rspcount;
        zv::wipe_free_text(group->responses[group->rspcount].value);
        group->responses[group->rspcount].value = nullptr;
      }
      return -1;
    }
    ++added;
    start = i + 1;
    inQuote = false;
  }
  if (added > 0) zsw__trace(ZSW_TRACE_INFO, "zsw_smlMgUnpackResponses", "Unpacking Success");
  return added;
}

// Sends the group in as many frames as needed and collects the responses in command order. An
// empty group succeeds without any traffic. SML errors of single commands do not fail the
// exchange: they stay in the responses, and the caller has to check them. After a failure the
// responses of earlier frames are still in the group.
ZSW_RESULT_T zsw_smlMgExchange(ZSW_CONNECTION_T* connection, ZSW_SML_MSGGROUP_T* group, std::uint32_t timeoutMs) {
  if (connection == nullptr || group == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (group->cmdcount == 0) return ZSW_SUCCESS;
  ZSW_FCADDR_T fcAddr{};
  ZSW_RESULT_T rc = gPeer.getFCAddr(connection, &fcAddr);
  if (rc != ZSW_SUCCESS) return rc;
  const bool set = group->cmdtype == ZSW_MGT_SMLSET;
  // Gets are passed 2 as the retry count, and so are sets when the peer's revision is above the
  // constant; a set to an older peer gets 1.
  const int retries = !set || gPeer.getRevision(connection) > 0x0103000Fu ? 2 : 1;
  // One block serves both directions: the request in the first half, the reply in the second. This
  // requires that the reply type is no larger than the request type. From here on errors leave the
  // loop by break, not return, so that the block is wiped and freed at one place.
  auto* request = static_cast<ZSW_SML_REQ_T*>(std::calloc(2, sizeof(ZSW_SML_REQ_T)));
  if (request == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  ZSW_SML_RET_T* reply = request + 1;
  int next = 0;
  while (next < group->cmdcount) {
    int datalen = 0;
    const int packed = zsw_smlMgPackCommands(group, next, request, &datalen);
    // Commands are still waiting here, so 0 can only mean that the next one alone is too long for
    // a frame. Going on would repeat the same step forever.
    if (packed == 0) {
      rc = ZSW_ERR_INVALID_SML_CMD_LEN;
      break;
    }
    const int size = datalen + ZSW_UM_HEADER_SIZE + ZSW_UM_TRAILER_SIZE;
    rc = zsw_umInitMsgHdr(request, size, &fcAddr, set ? ZSW_UM_CMD_SML_SET : ZSW_UM_CMD_SML_GET);
    if (rc != ZSW_SUCCESS) break;
    // The reply is unpacked over its full size, not over a received length, so text left from the
    // previous round must not remain behind a shorter answer.
    std::memset(reply, 0, sizeof *reply);
    rc = gPeer.exchange(connection, request, size, reply, static_cast<int>(sizeof *reply), timeoutMs, retries);
    if (rc != ZSW_SUCCESS) break;
    // A surplus response would shift every later one off its command.
    const int unpacked = zsw_smlMgUnpackResponses(group, reply, static_cast<int>(sizeof *reply), packed);
    if (unpacked < 0) {
      rc = ZSW_ERR_INVALID_RESPONSE;
      break;
    }
    // Without an answer next would not move, and the same commands would be sent again without
    // end.
    if (unpacked == 0) {
      rc = ZSW_ERR_FAILED;
      break;
    }
    // Moves on by the commands that were answered. If 6 were packed from index 0 and 4 responses
    // came back, next becomes 4, and the following frame begins with the two unanswered commands.
    // That keeps responses and commands at equal indexes.
    next += unpacked < packed ? unpacked : packed;
  }
  zv::wipe_free(request, 2 * sizeof(ZSW_SML_REQ_T));
  return rc;
}

// Commands may carry password hashes and secrets, responses the secrets a
// switch reports: all of it is wiped on the way out.
ZSW_RESULT_T zsw_smlMgFree(ZSW_SML_MSGGROUP_T* group) {
  // Accepts null and half-built groups, so callers can use it after any error. The texts go first,
  // because the pointers to them are in the responses array. Both array sizes are derived again
  // from the counts, as no capacity is stored.
  if (group == nullptr) return ZSW_SUCCESS;
  for (int i = 0; i < group->rspcount; ++i) zv::wipe_free_text(group->responses[i].value);
  zv::wipe_free(group->responses, capacityFor(group->rspcount) * sizeof(ZSW_SML_RESPONSE_T));
  zv::wipe_free(group->commands, capacityFor(group->cmdcount) * sizeof(ZSW_SML_STR));
  std::free(group);
  return ZSW_SUCCESS;
}

// Builds a complete frame for one command without sending it. The caller receives the block and
// releases it with free. The two outputs are written only on success.
ZSW_RESULT_T zsw_smlCreateMessage(void** frame, int* size, const char* command, ZSW_MSGGROUP_TYPE_T type,
                                  const ZSW_FCADDR_T* fcAddr) {
  if (frame == nullptr || size == nullptr || command == nullptr || fcAddr == nullptr) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_smlCreateMessage", "Invalid Parameter");
    return ZSW_ERR_INVALID_PARAMETER;
  }
  // Scanning one character beyond the limit tells a command of exactly the maximum length from a
  // longer one without reading further.
  const std::size_t length = strnlen(command, ZSW_SML_MAX_DATA + 1);
  if (length > static_cast<std::size_t>(ZSW_SML_MAX_DATA)) return ZSW_ERR_INVALID_VALUE;
  // The division rounds down, so the size goes up in steps of four: 3 to 6 characters give 28
  // bytes, 7 give 32. The zeroed allocation supplies the padding behind the text.
  const int total = 24 + 4 * static_cast<int>((length + 1) / 4);
  auto* p = static_cast<std::uint8_t*>(std::calloc(1, static_cast<std::size_t>(total)));
  if (p == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  const ZSW_RESULT_T rc =
      zsw_umInitMsgHdr(p, total, fcAddr, type == ZSW_MGT_SMLSET ? ZSW_UM_CMD_SML_SET : ZSW_UM_CMD_SML_GET);
  if (rc != ZSW_SUCCESS) {
    std::free(p);
    return rc;
  }
  std::memcpy(p + ZSW_UM_HEADER_SIZE, command, length);
  *frame = p;
  *size = total;
  return ZSW_SUCCESS;
}

namespace {

// Runs a group holding a single command from creation to release. The value is copied out before
// the group is freed, since the response text belongs to it. On failure value is not touched,
// which is why the callers empty it beforehand.
ZSW_RESULT_T oneAttribute(ZSW_CONNECTION_T* connection, const char* command, char* value, ZSW_MSGGROUP_TYPE_T type,
                          std::uint32_t timeoutMs) {
  ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(type);
  if (group == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  ZSW_RESULT_T rc = zsw_smlMgAddCommand(group, command);
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group, timeoutMs);
  if (rc == ZSW_SUCCESS) {
    const ZSW_SML_RESPONSE_T* response = zsw_smlMgGetResponse(group, 0);
    if (response == nullptr) {
      rc = ZSW_ERR_FAILED;
    } else if (response->errorCode != 0) {
      rc = zsw_smlCnvToZSWError(response->errorCode);
    } else {
      // Values may run to a whole frame; the caller's field holds 255.
      zsw_charcpy(value, static_cast<int>(sizeof(ZSW_STRING_T)), response->value,
                  static_cast<int>(std::strlen(response->value)));
    }
  }
  zsw_smlMgFree(group);
  return rc;
}

}  // namespace

// The caller's buffer must have the size of a ZSW_STRING_T. It is emptied before anything is sent,
// so after a failure it holds an empty string and no old value.
ZSW_RESULT_T zsw_smlGetAttribute(ZSW_CONNECTION_T* connection, const char* command, char* value) {
  if (command == nullptr || value == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  value[0] = '\0';
  return oneAttribute(connection, command, value, ZSW_MGT_SMLGET, 5000);
}

// The buffer rules are those of zsw_smlGetAttribute. Only the administrative lock leads to another
// attempt; success or any other error ends the call at once.
ZSW_RESULT_T zsw_smlSetAttribute(ZSW_CONNECTION_T* connection, const char* command, char* value) {
  if (command == nullptr || value == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  value[0] = '\0';
  ZSW_RESULT_T rc = oneAttribute(connection, command, value, ZSW_MGT_SMLSET, 9000);
  // Another session holds the administrative lock: it is usually released
  // within a few seconds.
  for (int retry = 0; rc == ZSW_ERR_ADMIN_LOCKED && retry < 20; ++retry) {
    // With 20 further attempts the pauses add up to 4 seconds at most, plus the time of the
    // exchanges themselves. The calling thread is blocked meanwhile. Each attempt builds a new
    // group, so no response of a refused attempt is left over.
    zsw_msleep(200);
    rc = oneAttribute(connection, command, value, ZSW_MGT_SMLSET, 9000);
  }
  return rc;
}

namespace {

// One raw command; the response's SML error goes to smlError as it came.
ZSW_RESULT_T rawCommand(ZSW_SWITCH_HANDLE_T hSwitch, const char* command, ZSW_MSGGROUP_TYPE_T type, char** value,
                        int* smlError) {
  // The -1 stands until a response has been read, so the caller can tell an error reported by the
  // switch from one that happened before any answer.
  if (smlError != nullptr) *smlError = -1;
  // Platforms without this bit are refused before anything is allocated or sent.
  if ((zsw_connGetPlatform(hSwitch) & 0x20u) == 0) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(type);
  if (group == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  ZSW_RESULT_T rc = zsw_smlMgAddCommand(group, command);
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(hSwitch, group, 5000);
  if (rc == ZSW_SUCCESS) {
    const ZSW_SML_RESPONSE_T* response = zsw_smlMgGetResponse(group, 0);
    if (response == nullptr) {
      rc = ZSW_ERR_FAILED;
    } else {
      if (smlError != nullptr) *smlError = response->errorCode;
      if (response->errorCode != 0) {
        rc = zsw_smlCnvToZSWError(response->errorCode);
      } else if (value != nullptr) {
        const std::size_t length = std::strlen(response->value);
        void* copy = nullptr;
        // The text in the group is wiped with it below, so the caller gets a copy of its own from
        // the library's allocator.
        rc = zsw_libAllocMem(&copy, length + 1);
        if (rc == ZSW_SUCCESS) {
          std::memcpy(copy, response->value, length + 1);
          *value = static_cast<char*>(copy);
        }
      }
    }
  }
  zsw_smlMgFree(group);
  return rc;
}

}  // namespace

// An overlong command is refused here as an invalid value; an empty one gets through and is turned
// down by zsw_smlMgAddCommand with the command length error. Once the arguments have passed,
// *value is null unless a text was really delivered.
ZSW_RESULT_T zsw_smlGet(ZSW_SWITCH_HANDLE_T hSwitch, const char* command, char** value, int* smlError) {
  if (hSwitch == nullptr || value == nullptr || command == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (strnlen(command, sizeof(ZSW_SML_STR)) >= sizeof(ZSW_SML_STR)) return ZSW_ERR_INVALID_VALUE;
  *value = nullptr;
  return rawCommand(hSwitch, command, ZSW_MGT_SMLGET, value, smlError);
}

// No value is requested, so the text of the response is dropped and only its error code reaches
// the caller.
ZSW_RESULT_T zsw_smlSet(ZSW_SWITCH_HANDLE_T hSwitch, const char* command, int* smlError) {
  if (hSwitch == nullptr || command == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (strnlen(command, sizeof(ZSW_SML_STR)) >= sizeof(ZSW_SML_STR)) return ZSW_ERR_INVALID_VALUE;
  return rawCommand(hSwitch, command, ZSW_MGT_SMLSET, nullptr, smlError);
}

// Expects "tag;sequence;chassis;blade;port" and optionally ";text". From "T;7;0;3;15;hello" come
// tag "T", chassis 0, blade 3, port 15 and text "hello". Any output may be null, and none is
// written when the frame is refused. The buffers for tag and text must have the full sizes used in
// the copies below.
ZSW_RESULT_T zsw_smlParseNotification(const void* frame, int size, char* tag, int* chassis, int* blade, int* port,
                                      char* text) {
  if (frame == nullptr || size <= 15) return ZSW_ERR_INVALID_RESPONSE;
  std::uint16_t length = 0;
  // replyText would quietly cut a truncated frame to what is there. A notification that is
  // incomplete by its own length field is refused instead.
  if (zsw_umGetLength(frame, size, &length) != ZSW_SUCCESS || size < length + 16) return ZSW_ERR_INVALID_RESPONSE;
  const std::string_view body = replyText(frame, size);
  const char* failure = nullptr;
  std::size_t pos = 0;
  // Takes the text up to the next ';' and moves pos behind it. A missing separator sets failure,
  // and the calls below are skipped from then on, so the trace names the first field that was
  // missing.
  auto field = [&](const char* failText) -> std::string_view {
    const std::size_t semi = body.find(';', pos);
    if (semi == std::string_view::npos) {
      failure = failText;
      return {};
    }
    std::string_view f = body.substr(pos, semi - pos);
    pos = semi + 1;
    return f;
  };
  // Reads a decimal number the lenient way: blanks and a sign may come first, the first other
  // character ends it, and no digits give 0. The view has no terminator of its own, so the usual C
  // functions would read into the next field.
  auto decimal = [](std::string_view f) {
    long long v = 0;
    bool negative = false;
    std::size_t i = 0;
    while (i < f.size() && (f[i] == ' ' || f[i] == '\t')) ++i;
    if (i < f.size() && (f[i] == '-' || f[i] == '+')) negative = f[i++] == '-';
    for (; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i) {
      v = v * 10 + (f[i] - '0');
      // Clamping after each digit keeps the value small enough that a long row of digits cannot
      // overflow it.
      if (v > INT_MAX) v = INT_MAX;
    }
    return static_cast<int>(negative ? -v : v);
  };
  const std::string_view tagText = field("get tag failed");
  // The sequence number is only stepped over; it still has to be there for the later fields to
  // line up.
  if (failure == nullptr) field("skip sequence no failed");
  std::string_view chassisText, bladeText;
  if (failure == nullptr) chassisText = field("get chassis failed");
  if (failure == nullptr) bladeText = field("get blade failed");
  if (failure != nullptr) {
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_smlParseNotification", failure);
    return ZSW_ERR_INVALID_RESPONSE;
  }
  const std::string_view rest = body.substr(pos);
  // The port is the last required field and needs no separator. If there is none, semi is npos,
  // the port takes the whole rest and the text stays empty.
  const std::size_t semi = rest.find(';');
  if (tag != nullptr) zsw_charcpy(tag, static_cast<int>(sizeof(ZSW_SML_STR)), tagText.data(), static_cast<int>(tagText.size()));
  if (chassis != nullptr) *chassis = decimal(chassisText);
  if (blade != nullptr) *blade = decimal(bladeText);
  if (port != nullptr) *port = decimal(rest.substr(0, semi));
  if (text != nullptr) {
    text[0] = '\0';
    if (semi != std::string_view::npos) {
      // Only the first ';' after the port separates, so further ones remain part of the text.
      const std::string_view free = rest.substr(semi + 1);
      zsw_charcpy(text, ZSW_SML_MAX_NOTIFY_TEXT + 1, free.data(), static_cast<int>(free.size()));
    }
  }
  return ZSW_SUCCESS;
}

// Takes the number as already read from the hex digits of a response. Anything outside 0 to 346,
// including the INT_MAX of an overlong code, becomes the general system manager error.
ZSW_RESULT_T zsw_smlCnvToZSWError(int smlError) {
  if (smlError < 0 || smlError > 346) return ZSW_ERR_SYSTEM_MGR_ERROR;
  // These eleven codes map one to one onto consecutive library errors: 198 gives
  // ZSW_ERR_HOTRESET_BS_ERROR + 3. The library's constants from that one on must therefore keep
  // their order without gaps.
  if (smlError >= 195 && smlError <= 205) return ZSW_ERR_HOTRESET_BS_ERROR + (smlError - 195);
  switch (smlError) {
    // Code 96 counts as success although it is not zero, so a nonzero code alone does not yet mean
    // failure.
    case 0:
    case 96: return ZSW_SUCCESS;
    case 1: return ZSW_ERR_ADMIN_RIGHTS_REQUIRED;
    case 2:
    case 3:
    case 4: return ZSW_ERR_BAD_SML_CMD;
    case 5:
    case 13:
    case 77:
    case 83: return ZSW_ERR_INVALID_VALUE;
    case 6: return ZSW_ERR_INVALID_INSTANCE;
    case 8:
    case 9:
    case 10:
    case 11:
    case 12: return ZSW_ERR_ILLEGAL_SML_CMD;
    case 21: return ZSW_ERR_ADMIN_LOCKED;
    case 24: return ZSW_ERR_SML_END_OF_LIST;
    case 51:
    case 118: return ZSW_ERR_MSGHDR_INVALID_STATE;
    case 52: return ZSW_ERR_ZONESET_ALREADY_EXISTS;
    case 53: return ZSW_ERR_ZONESET_NOT_FOUND;
    case 54:
    case 55:
    case 56:
    case 60:
    case 61:
    case 62:
    case 63:
    case 64: return ZSW_ERR_ZONE_FAILED;
    case 57: return ZSW_ERR_ZONE_ALREADY_EXISTS;
    case 58:
    case 59: return ZSW_ERR_ZONE_NOT_FOUND;
    case 65: return ZSW_ERR_MEMBER_NOT_FOUND;
    case 69: return ZSW_ERR_MEMBER_ALREADY_EXISTS;
    case 84: return ZSW_ERR_USER_NOT_FOUND;
    case 85: return ZSW_ERR_USER_ALREADY_EXISTS;
    case 90: return ZSW_ERR_NOT_ADMINISTRATOR;
    case 98: return ZSW_ERR_PORT_TEST_IN_PROGRESS;
    case 100: return ZSW_ERR_NO_ACTIVE_ZONESET;
    case 113: return ZSW_ERR_INVALID_PORT_STATE;
    case 125: return ZSW_ERR_NO_TEST_TO_CANCEL;
    case 130:
    case 144: return ZSW_ERR_SUBSTATE_OVERRIDEN;
    case 131:
    case 132:
    case 133:
    case 134:
    case 135:
    case 136: return ZSW_ERR_INVALID_DATE;
    case 139:
    case 140: return ZSW_ERR_INVALID_FRAME_SIZE;
    case 143: return ZSW_ERR_COMMAND_NOT_SUPPORTED;
    case 146: return ZSW_ERR_DEVICE_NOT_FOUND;
    case 149:
    case 216: return ZSW_ERR_INVALID_CREDIT_VALUE;
    case 166:
    case 171:
    case 181: return ZSW_ERR_DUPLICATE_OBJECT;
    case 167: return ZSW_ERR_SEC_SET_NOT_FOUND;
    case 172: return ZSW_ERR_SEC_GROUP_NOT_FOUND;
    case 178: return ZSW_ERR_SEC_MEMBER_NOT_FOUND;
    case 182: return ZSW_ERR_NO_ACTIVE_SECURITYSET;
    case 184:
    case 185:
    case 186:
    case 187: return ZSW_ERR_OBJECT_LIMIT_EXCEEDED;
    case 193: return ZSW_ERR_SEC_DUP_GROUP_TYPES;
    case 213: return ZSW_ERR_NOT_SUPERUSER;
    // Codes without a library error of their own keep their number as an offset, so code 7 comes
    // out as ZSW_SMLERR_START + 7 and can be traced back.
    default: return ZSW_SMLERR_START + smlError;
  }
}

// Refuses characters that have a meaning in message texts, so that a value put into a command
// cannot end it or start another. A negative length means zero-terminated text. With an explicit
// length, a zero byte inside is refused like other control characters.
ZSW_RESULT_T zsw_smlCheckValue(const char* text, int length) {
  if (text == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  const std::size_t n = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
  for (std::size_t i = 0; i < n; ++i) {
    // Where char is signed, bytes from 0x80 up would be negative and fall under the test for
    // control characters; the cast lets UTF-8 text through.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Both bytes must match, since 0xC2 also begins other UTF-8 characters, which are allowed.
    const bool section = c == 0xC2 && i + 1 < n && static_cast<unsigned char>(text[i + 1]) == 0xA7;
    if (c == ';' || c == '#' || c < 0x20 || c == 0x7F || section) {
      zsw__trace(ZSW_TRACE_ERRS, "zsw_smlCheckValue", "Character not allowed in a switch value");
      return ZSW_ERR_INVALID_VALUE;
    }
  }
  return ZSW_SUCCESS;
}

// ---- Text converters ---------------------------------------------------------

ZSW_BOOLEAN_T zsw_smlCnvToZSWBoolean(const char* text) {
  return text != nullptr && std::strcmp(text, "True") == 0 ? ZSW_TRUE : ZSW_FALSE;
}

// The caller's buffer needs 6 bytes for "False" and its terminator.
char* zsw_smlCnvFromZSWBoolean(char* out, ZSW_BOOLEAN_T flag) {
  if (out != nullptr) std::strcpy(out, flag != 0 ? "True" : "False");
  return out;
}

// The text is one hexadecimal number with a byte for each part: "610413" gives domain 0x61, area
// 0x04 and port 0x13. Text that is not a number gives three zeros, while a null text leaves the
// output as it was.
void zsw_smlCnvToZSWFCAddr(ZSW_FCADDR_T* out, const char* text) {
  if (out == nullptr || text == nullptr) return;
  const std::uint32_t v = static_cast<std::uint32_t>(std::strtoul(text, nullptr, 16));
  out->domain = static_cast<std::uint8_t>(v >> 16);
  out->area = static_cast<std::uint8_t>(v >> 8);
  out->port = static_cast<std::uint8_t>(v);
}

// Turns up to eight hex digits into dotted decimal, highest byte first, so a leading 0A becomes a
// leading 10. The 16 bytes hold the longest possible form with its terminator. A null text gives
// an empty string.
char* zsw_smlCnvToIPString(char* out, const char* text) {
  if (out == nullptr) return out;
  out[0] = '\0';
  if (text == nullptr) return out;
  const std::uint32_t v = static_cast<std::uint32_t>(std::strtoul(text, nullptr, 16));
  std::snprintf(out, 16, "%u.%u.%u.%u", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
  return out;
}

ZSW_SWITCHSTATE_T zsw_smlCnvToZSWSwitchState(const char* text) {
  static constexpr TextRow kRows[] = {{"Online", 1}, {"Offline", 2}, {"Diagnostics", 3}, {"Downed", 4}};
  return static_cast<ZSW_SWITCHSTATE_T>(mapText(text, kRows));
}

// As in the other tables of this kind, the index is the number that the opposite converter
// returns. The null at 0 keeps the rest in place and makes 0 read "Other".
char* zsw_smlCnvFromZSWSwitchState(char* out, ZSW_SWITCHSTATE_T state) {
  static constexpr const char* kTexts[] = {nullptr, "Online", "Offline", "Diagnostics", "Downed"};
  return copyFrom(out, kTexts, state);
}

ZSW_PORTSTATE_T zsw_smlCnvToZSWPortState(const char* text) {
  // "Down" and "Downed" share a number, and zsw_smlCnvFromZSWPortState writes it as "Down". Switch
  // and blade states use "Downed" for the same number, so the tables are not interchangeable.
  static constexpr TextRow kRows[] = {{"Online", 1}, {"Offline", 2}, {"Diagnostics", 3}, {"Down", 4},
                                      {"Downed", 4}, {"Isolated", 5}, {"NotInstalled", 0}};
  return static_cast<ZSW_PORTSTATE_T>(mapText(text, kRows));
}

char* zsw_smlCnvFromZSWPortState(char* out, ZSW_PORTSTATE_T state) {
  static constexpr const char* kTexts[] = {nullptr, "Online", "Offline", "Diagnostics", "Down", "Isolated"};
  return copyFrom(out, kTexts, state);
}

ZSW_PORTTYPE_T zsw_smlCnvToZSWPortType(const char* text) {
  static constexpr TextRow kRows[] = {{"Unknown", 0}, {"GL", 2}, {"G", 3},  {"E", 4},   {"F", 5},   {"FL", 6},
                                      {"Donor", 7},   {"N", 8},  {"NL", 9}, {"TH", 10}, {"TF", 11}};
  return static_cast<ZSW_PORTTYPE_T>(mapText(text, kRows));
}

char* zsw_smlCnvFromZSWPortType(char* out, ZSW_PORTTYPE_T type) {
  // Types 0 and 1 have no text to write back: "Unknown" is read as 0, but 0 is written as "Other".
  static constexpr const char* kTexts[] = {nullptr, nullptr, "GL", "G",  "E",  "F",
                                           "FL",    "Donor", "N",  "NL", "TH", "TF"};
  return copyFrom(out, kTexts, type);
}

// The numbers are identifiers and do not rise with the speed: 10Gb/s is 4 while 8Gb/s is 5. They
// must not be compared to find the faster link. An empty text counts as unknown.
ZSW_LINKSPEED_T zsw_smlCnvToZSWLinkSpeed(const char* text) {
  static constexpr TextRow kRows[] = {{"1Gb/s", 1},   {"2Gb/s", 2},   {"4Gb/s", 3},  {"10Gb/s", 4},
                                      {"8Gb/s", 5},   {"10Mb/s", 6},  {"100Mb/s", 7}, {"20Gb/s", 8},
                                      {"Auto", 254},  {"Unknown", 0}, {"NotApplicable", 0}, {"", 0}};
  return static_cast<ZSW_LINKSPEED_T>(mapText(text, kRows));
}

char* zsw_smlCnvFromZSWLinkSpeed(char* out, ZSW_LINKSPEED_T speed) {
  static constexpr const char* kTexts[] = {"Unknown", "1Gb/s",  "2Gb/s",   "4Gb/s", "10Gb/s",
                                           "8Gb/s",   "10Mb/s", "100Mb/s", "20Gb/s"};
  // The automatic setting is dealt with ahead of the table, which covers only 0 to 8.
  if (speed == ZSW_LINKSPEED_AUTO) {
    if (out != nullptr) std::strcpy(out, "Auto");
    return out;
  }
  return copyFrom(out, kTexts, speed);
}

std::int32_t zsw_smlCnvToZSWMediaType(const char* text) {
  if (text == nullptr || std::strcmp(text, "Unknown") == 0 || std::strcmp(text, "NotInstalled") == 0 ||
      std::strcmp(text, "NotApplicable") == 0)
    return 0;
  // These codes are looked for anywhere inside the text, so their order decides: a text containing
  // both "LC" and "SN" gives 2. The words for absent media are handled before, since they contain
  // none of the codes and would end as 255.
  static constexpr TextRow kContained[] = {{"LL", 1}, {"LC", 2}, {"SN", 3}, {"SL", 3}, {"EL", 4}, {"SA", 5}, {"LA", 6}};
  for (const TextRow& row : kContained)
    if (std::strstr(text, row.text) != nullptr) return row.value;
  return 255;
}

std::int32_t zsw_smlCnvToZSWPerfTuningMode(const char* text) {
  static constexpr TextRow kRows[] = {{"Normal", 1}, {"MFS", 2}, {"LCF", 3}, {"VI", 4}, {"LCF-VI", 5}};
  // The last argument makes unlisted texts give 0, where most converters here give 255.
  return mapText(text, kRows, 0, 0);
}

// The second text matters only for the two merge modes of the middle branch, where "True" selects
// 11 and anything else, null included, selects 10.
std::int32_t zsw_smlCnvToZSWOperatingMode(const char* mergeMode, const char* legacyAddress) {
  if (mergeMode == nullptr) return 255;
  if (std::strcmp(mergeMode, "SW2") == 0) return 1;
  if (std::strcmp(mergeMode, "NonSW2") == 0 || std::strcmp(mergeMode, "Brocade") == 0)
    return legacyAddress != nullptr && std::strcmp(legacyAddress, "True") == 0 ? 11 : 10;
  if (std::strcmp(mergeMode, "Interop_2") == 0) return 20;
  return 255;
}

// Accepts exactly the fixed layout "Www Mmm dd hh:mm:ss yyyy", 24 characters with no line end; the
// offsets below depend on it. The output is written only after both names were recognised.
ZSW_RESULT_T zsw_smlCnvTimestampToZSWTime(ZSW_DATETIME_T* out, const char* text) {
  if (out == nullptr || text == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (strnlen(text, 25) != 24) return ZSW_ERR_INVALID_VALUE;
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int wday = -1, mon = -1;
  for (int i = 0; i < 7; ++i)
    if (std::strncmp(text, kDays[i], 3) == 0) wday = i;
  for (int i = 0; i < 12; ++i)
    if (std::strncmp(text + 4, kMonths[i], 3) == 0) mon = i;
  if (wday < 0 || mon < 0) return ZSW_ERR_INVALID_VALUE;
  auto number = [text](int at, int width) {
    int v = 0;
    for (int i = 0; i < width; ++i) {
      const char c = text[at + i];
      if (c < '0' || c > '9') break;
      v = v * 10 + (c - '0');
    }
    return v;
  };
  out->tm_wday = wday;
  out->tm_mon = mon;
  out->tm_mday = number(8, 2);
  out->tm_hour = number(11, 2);
  out->tm_min = number(14, 2);
  out->tm_sec = number(17, 2);
  // The fields follow the conventions of struct tm: years count from 1900, so 1999 is stored as
  // 99, and months count from 0.
  out->tm_year = number(20, 4) - 1900;
  return ZSW_SUCCESS;
}

char* zsw_smlCnvFromIPString(char* out, const char* text) {
  if (out == nullptr) return out;
  out[0] = '\0';
  std::uint32_t address = 0;
  if (text == nullptr || zsw_ipConvIPAddrStrToUInt(&address, text) != ZSW_SUCCESS) return out;
  // The converted address is in network byte order; ntohl puts the first part of the dotted form
  // into the highest digits, as zsw_smlCnvToIPString expects them. The 9 bytes are eight digits
  // and the terminator. Unreadable text leaves the string empty.
  std::snprintf(out, 9, "%8.8x", ntohl(address));
  return out;
}

std::int32_t zsw_smlCnvToZSWBladeState(const char* text) {
  static constexpr TextRow kRows[] = {{"Online", 1}, {"Offline", 2}, {"Diagnostics", 3}, {"Downed", 4},
                                      {"PoweredOff", 5}, {"Pending", 6}, {"NotInstalled", 0}, {"Unknown", 0}};
  return mapText(text, kRows);
}

char* zsw_smlCnvFromZSWBladeState(char* out, std::int32_t state) {
  static constexpr const char* kTexts[] = {nullptr, "Online", "Offline", "Diagnostics", "Downed"};
  return copyFrom(out, kTexts, state);
}

std::int32_t zsw_smlCnvToZSWAuthenticationServer(const char* text) {
  static constexpr TextRow kRows[] = {{"Local", 1}, {"Radius", 2}, {"RadiusLocal", 3}};
  return mapText(text, kRows);
}

char* zsw_smlCnvFromZSWAuthenticationServer(char* out, std::int32_t server) {
  static constexpr const char* kTexts[] = {nullptr, "Local", "Radius", "RadiusLocal"};
  return copyFrom(out, kTexts, server);
}

namespace {
// The index is the severity itself, and both converters below use this table, so the order must
// stay. They also contain its length, 10, as a number.
constexpr const char* kTrapSeverities[] = {"unknown", "emergency", "alert",  "critical", "error",
                                           "warning", "notify",    "info",   "debug",    "mark"};
}  // namespace

std::int32_t zsw_smlCnvToZSW_SNMP_TrapSevLevel(const char* text) {
  // A missing text gives 255 here and not 0, because 0 is the severity that has the text
  // "unknown".
  if (text == nullptr) return 255;
  for (std::int32_t i = 0; i < 10; ++i)
    if (std::strcmp(text, kTrapSeverities[i]) == 0) return i;
  return 255;
}

char* zsw_smlCnvFromZSW_SNMP_TrapSevLevel(char* out, std::int32_t severity) {
  if (out == nullptr) return out;
  std::strcpy(out, severity >= 0 && severity < 10 ? kTrapSeverities[severity] : "Other");
  return out;
}

std::int32_t zsw_smlCnvToZSWISLSecurity(const char* text) {
  static constexpr TextRow kRows[] = {{"None", 1}, {"Any", 3}, {"Ours", 4}};
  return mapText(text, kRows);
}

char* zsw_smlCnvFromZSWISLSecurity(char* out, std::int32_t security) {
  // The null at 2 is a gap in the numbering, which keeps "Any" at 3 and "Ours" at 4.
  static constexpr const char* kTexts[] = {nullptr, "None", nullptr, "Any", "Ours"};
  return copyFrom(out, kTexts, security);
}

std::int32_t zsw_smlCnvToZSWHardwareStatus(const char* text) {
  static constexpr TextRow kRows[] = {{"Good", 1}, {"Bad", 2}, {"NotInstalled", 3}};
  return mapText(text, kRows);
}

// Diagnostic results share the numbers of zsw_smlCnvToZSWHardwareStatus for good, bad and not
// installed, and add 4 for "Compromised" and 0 for "NotApplicable".
std::int32_t zsw_smlCnvDiagToZSWHardwareStatus(const char* text) {
  static constexpr TextRow kRows[] = {
      {"Passed", 1}, {"Failed", 2}, {"NotInstalled", 3}, {"Compromised", 4}, {"NotApplicable", 0}};
  return mapText(text, kRows);
}

std::int32_t zsw_smlCnvMediaModuleTypeToZSWTransType(const char* text) {
  // The serial ID and the size variants make no difference to the result: each module family has
  // one number.
  static constexpr TextRow kRows[] = {
      {"GBICWithSerialID", 1}, {"GBICWithoutSerialID", 1}, {"GLM", 3},      {"SFPWithSerialID", 4},
      {"SFPWithoutSerialID", 4}, {"XFP", 5},               {"X2Short", 6},  {"X2Medium", 6},
      {"X2Tall", 6},           {"XPAKShort", 7},           {"XPAKMedium", 7}, {"XPAKTall", 7},
      {"XENPAK", 8},           {"Failed", 0},              {"Unknown", 0}};
  return mapText(text, kRows);
}

std::int32_t zsw_smlCnvResetReasonToZSWLastReset(const char* text) {
  static constexpr TextRow kRows[] = {
      {"PowerUp", 1}, {"NormalReset", 2}, {"HardReset", 3}, {"NDCLA", 4}, {"FailedNDCLA", 5}};
  return mapText(text, kRows);
}

// Slots 8 and 9 give 1 and 2; any other slot gives 0.
std::int32_t zsw_smlCnvSlotNoToZSWPrimaryCPU(int slot) { return slot == 8 ? 1 : slot == 9 ? 2 : 0; }

std::int32_t zsw_smlCnvSecCPUStatusToZSWSecCPUStatus(const char* text) {
  static constexpr TextRow kRows[] = {{"ColdStandby", 1}, {"HotStandby", 2}, {"Inactive", 3}, {"Faulted", 4}};
  return mapText(text, kRows);
}

std::int32_t zsw_smlCnvSOReasonToZSWSOReason(const char* text) {
  static constexpr TextRow kRows[] = {{"None", 1}, {"Administrative", 2}, {"Faulted", 3}, {"CPURemoval", 4}};
  return mapText(text, kRows);
}

std::int32_t zsw_smlCnvICCStateToZSWICCState(const char* text) {
  // "NotInstalled" is 4 here, while port and blade states give 0 and hardware status 3 for the
  // same word.
  static constexpr TextRow kRows[] = {{"Unknown", 0},      {"Online", 1},   {"Offline", 2},    {"Compromised", 3},
                                      {"NotInstalled", 4}, {"Isolated", 5}, {"Diagnostics", 6}};
  return mapText(text, kRows);
}

std::int32_t zsw_smlCnvICCIsoReasonToZSWICCIsoReason(const char* text) {
  // This numbering differs from that of zsw_smlCnvToZSWIsoReason: "AdminOffline" is 4 here and 5
  // there. A number from one must not be read by the other's meaning. Unlisted reasons give 22
  // instead of the usual 255.
  static constexpr TextRow kRows[] = {
      {"ElpIncompatability", 1}, {"EscIncompatability", 2}, {"EfpDomainOverlap", 3},  {"AdminOffline", 4},
      {"DomainLocked", 5},       {"RdiReject", 6},          {"RdiBadDomain", 7},      {"ZoneMergeFailure", 8},
      {"NotApplicable", 9},      {"DomainOverlap", 10},     {"RemoteIsolated", 11},   {"IslSecurity", 12},
      {"NoPrincipalSwitch", 13}, {"ElpTovMismatch", 14},    {"InvalidAttach", 15},    {"EportRestricted", 16},
      {"IntervalMismatch", 17},  {"MediaMismatch", 18},     {"PortBindingFailure", 20}, {"VfMismatch", 21}};
  return mapText(text, kRows, 0, 22);
}

std::int32_t zsw_smlCnvToZSWFanDirection(const char* text) {
  static constexpr TextRow kRows[] = {{"NotInstalled", 0}, {"FrontToBack", 1}, {"BackToFront", 2}};
  return mapText(text, kRows);
}

std::int32_t zsw_smlCnvToZSWTempStatus(const char* text) {
  static constexpr TextRow kRows[] = {{"Normal", 1}, {"Warm", 2}, {"Warn", 2}, {"Overheating", 3}};
  return mapText(text, kRows);
}

std::int32_t zsw_smlCnvToZSWVoltageStatus(const char* text) {
  static constexpr TextRow kRows[] = {{"Good", 1}, {"Bad", 2}};
  return mapText(text, kRows);
}

std::int32_t zsw_smlCnvToZSWBladeType(const char* text) {
  static constexpr TextRow kRows[] = {{"IO", 1}, {"CC", 2}, {"CPU", 3}, {"PS", 4}, {"FAN", 5}, {"MP", 6}};
  return mapText(text, kRows);
}

std::int32_t zsw_smlCnvGBICTypeToTransType(const char* text) {
  if (text == nullptr || std::strcmp(text, "Unknown") == 0) return 0;
  if (std::strcmp(text, "NotInstalled") == 0) return 254;
  // Any remaining text counts as type 4, even an unfamiliar one, so this converter never answers
  // 255.
  return std::strstr(text, "NotApplicable") != nullptr ? 2 : 4;
}

std::int32_t zsw_smlCnvToZSWLinkState(const char* text) {
  static constexpr TextRow kRows[] = {{"Active", 1}, {"Up", 1}, {"Inactive", 2}, {"Down", 2}};
  return mapText(text, kRows);
}

std::int32_t zsw_smlCnvToZSWConnState(const char* text) {
  static constexpr TextRow kRows[] = {{"Isolated", 1}, {"Connected", 2}, {"Connecting", 3}, {"None", 4}};
  return mapText(text, kRows);
}

std::int32_t zsw_smlCnvToZSWIsoReason(const char* text) {
  static constexpr TextRow kRows[] = {
      {"ElpIncompatability", 1}, {"EscIncompatability", 2}, {"EfpDomainOverlap", 3}, {"AdminOffline", 5},
      {"DomainLocked", 6},       {"RdiReject", 7},          {"RdiBadDomain", 8},     {"ZoneMergeFailure", 9},
      {"DomainOverlap", 10},     {"RemoteIsolated", 11},    {"IslSecurity", 12},     {"NoPrincipalSwitch", 13},
      {"ElpTovMismatch", 14},    {"InvalidAttach", 15},     {"MediaMismatch", 17},   {"BadConfiguration", 18},
      {"NotApplicable", 254},    {"Unknown", 0}};
  return mapText(text, kRows);
}

std::int32_t zsw_smlCnvToZSWPortTestStatus(const char* text) {
  // Both spellings of the cancelled state are accepted, and "Passed" and "Complete" end as the
  // same number; "Canceling" is a state of its own.
  static constexpr TextRow kRows[] = {{"Running", 1},  {"Cancelled", 2},      {"Canceled", 2}, {"Complete", 3},
                                      {"Passed", 3},   {"Failed", 4},         {"StoppedOnError", 4},
                                      {"NeverRun", 5}, {"Pending", 6},        {"Canceling", 7}};
  return mapText(text, kRows);
}

std::int32_t zsw_smlCnvToZSWTestStatus(const char* text) { return zsw_smlCnvToZSWPortTestStatus(text); }

// Scans single characters and ignores the rest, so separators do not matter. Class n sets bit n
// and F sets bit 0: "2,3" gives 0x04 | 0x08 = 0x0C. Null or empty text gives 0.
std::int32_t zsw_smlCnvToZSWClassOfService(const char* text) {
  std::int32_t mask = 0;
  for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
    switch (*p) {
      case 'F':
      case 'f': mask |= 0x01; break;
      case '1': mask |= 0x02; break;
      case '2': mask |= 0x04; break;
      case '3': mask |= 0x08; break;
      case '4': mask |= 0x10; break;
      case '6': mask |= 0x40; break;
      default: break;
    }
  }
  return mask;
}

std::int32_t zsw_smlCnvRSCNToZSWIOStreamGuardMode(const char* text) {
  // Here 1 is off and 2 is on, the reverse of zsw_smlCnvToZSWIOStreamGuardMode below, where
  // "Enable" gives 1 and "Disable" 2.
  static constexpr TextRow kRows[] = {{"False", 1}, {"True", 2}, {"Auto", 3}};
  return mapText(text, kRows);
}

char* zsw_smlCnvRSCNFromZSWIOStreamGuardMode(char* out, std::int32_t mode) {
  static constexpr const char* kTexts[] = {nullptr, "False", "True", "Auto"};
  return copyFrom(out, kTexts, mode);
}

std::int32_t zsw_smlCnvToZSWIOStreamGuardMode(const char* text) {
  static constexpr TextRow kRows[] = {{"Enable", 1}, {"Enabled", 1}, {"Disable", 2}, {"Disabled", 2}};
  return mapText(text, kRows);
}

std::int32_t zsw_smlCnvToZSWCalibration(const char* text) {
  static constexpr TextRow kRows[] = {{"Internal", 1}, {"External", 2}};
  return mapText(text, kRows);
}

std::int32_t zsw_smlCnvToZSWPowerMeasurementType(const char* text) {
  static constexpr TextRow kRows[] = {{"OMA", 1}, {"Average", 2}};
  return mapText(text, kRows);
}

std::int32_t zsw_smlCnvToZSWDDMSensorStatus(const char* text) {
  static constexpr TextRow kRows[] = {
      {"HighAlarm", 1}, {"HighWarning", 2}, {"Normal", 3}, {"LowWarning", 4}, {"LowAlarm", 5}};
  return mapText(text, kRows);
}

std::int32_t zsw_smlCnvFRUTypeToZSWFRUType(const char* text, std::int32_t bladeType) {
  // Blade type 1 is what zsw_smlCnvToZSWBladeType returns for "IO". Such a blade gives 0 whatever
  // its text says.
  if (text == nullptr || bladeType == 1) return 0;
  static constexpr TextRow kRows[] = {{"FC4G16", 1}, {"FC10G4", 2}, {"GW4G8i1G2", 3}};
  return mapText(text, kRows);
}

std::int32_t zsw_smlCnvToZSWInitiatorType(const char* text) {
  static constexpr TextRow kRows[] = {{"iSCSI", 1}};
  return mapText(text, kRows);
}

std::int32_t zsw_smlCnvToZSWInitiatorStatus(const char* text) {
  static constexpr TextRow kRows[] = {{"NotAvailable", 1}, {"LoggedIn", 2}, {"LoggedOut", 3}, {"Recovery", 4}};
  return mapText(text, kRows);
}

std::int32_t zsw_smlCnvToZSWInitiatorOSType(const char* text) {
  static constexpr TextRow kRows[] = {{"MS_Windows", 1}};
  return mapText(text, kRows);
}

char* zsw_smlCnvFromZSWInitiatorOSType(char* out, std::int32_t type) {
  // Unlike in the state tables, 0 has a text here and is written as "Unknown" instead of "Other".
  static constexpr const char* kTexts[] = {"Unknown", "MS_Windows"};
  return copyFrom(out, kTexts, type);
}

std::int32_t zsw_smlCnvToZSWTargetType(const char* text) {
  static constexpr TextRow kRows[] = {{"iSCSI", 1}, {"FC", 2}};
  return mapText(text, kRows);
}

std::int32_t zsw_smlCnvToZSWTargetState(const char* text) {
  static constexpr TextRow kRows[] = {{"Online", 1}, {"Offline", 2}};
  return mapText(text, kRows);
}

// LUN states use the same words and numbers as target states, so a change to that table affects
// both.
std::int32_t zsw_smlCnvToZSWLunState(const char* text) { return zsw_smlCnvToZSWTargetState(text); }
