// Library services of the switch library: version, memory handed to callers,
// world-wide name arithmetic, hexadecimal text, bounded copies, strict number
// parsers, text-slot lists, the TLS layer's start and stop, and its settings.
#include "zsw_lib.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "zsw_tls.h"
#include "zsw_trace.h"
#include "zv/maker.h"
#include "zv/paths.h"
#include "zv/secret.h"

// The copy is bounded by the size of the type, not of what was passed, so the caller must hand in
// a full ZSW_STRING_T.
ZSW_RESULT_T zsw_libGetVersion(ZSW_STRING_T version) {
  if (version == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  std::snprintf(version, sizeof(ZSW_STRING_T), "%s", "02.05.10");
  return ZSW_SUCCESS;
}

// Takes blocks from the malloc family, such as those of zsw_libAllocMem, zsw_libAddStringToList
// and zsw_libNameBlock. Null is accepted, because free ignores it.
ZSW_RESULT_T zsw_libFreeMemory(void* buffer) {
  std::free(buffer);
  return ZSW_SUCCESS;
}

// Works as a resize: *buffer must be null or a live heap block, whose contents are kept up to the
// smaller size. Added bytes are not zeroed. On failure *buffer is unchanged and still owned by the
// caller.
ZSW_RESULT_T zsw_libAllocMem(void** buffer, std::size_t size) {
  if (buffer == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // A size of 0 is asked for as one byte, since realloc with 0 may free the block and return null,
  // which would look like a failure with *buffer dangling.
  void* grown = std::realloc(*buffer, size != 0 ? size : 1);
  if (grown == nullptr) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_libAllocMem", "realloc failed");
    return ZSW_ERR_MEMORY_ALLOC_ERROR;
  }
  *buffer = grown;
  return ZSW_SUCCESS;
}

// The high half of the first byte selects the name format, and with it where the port number sits.
// The node name is the port name with the port bits cleared and the leading byte changed.
ZSW_RESULT_T zsw_libCalcNodeNameFromPortName(const std::uint8_t* portName, std::uint8_t* nodeName, int* portNumber) {
  if (portName == nullptr || nodeName == nullptr || portNumber == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Built in a local copy, so portName and nodeName may be the same array.
  std::uint8_t node[8];
  std::memcpy(node, portName, 8);
  switch (portName[0] >> 4) {
    case 2:
      *portNumber = portName[1];
      // A name starting 20 05 gives port 5 and a node name starting 10 00.
      node[0] = 0x10;
      node[1] = 0;
      break;
    case 3:
      *portNumber = portName[2] * 16 + (portName[3] >> 4);
      // The port spans byte 2 and the high half of byte 3. With bytes 01 2A the port is 1 * 16 + 2
      // = 18, and the node name keeps 0A in byte 3.
      node[0] = 0x50;
      node[1] = 0;
      node[2] = 0;
      node[3] = portName[3] & 0x0F;
      break;
    default:
      zsw__trace(ZSW_TRACE_WARNINGS, "zsw_smlCnvNodeNameToPortName", "Unknown Node WWN format");
      // Both outputs are cleared, so a caller that ignores the result does not go on with an old
      // name.
      std::memset(nodeName, 0, 8);
      *portNumber = 0;
      return ZSW_ERR_FAILED;
  }
  std::memcpy(nodeName, node, 8);
  return ZSW_SUCCESS;
}

// Inverse of zsw_libCalcNodeNameFromPortName, with the same bit layout. A node name of neither
// format clears portName, while a port number out of range leaves it untouched.
ZSW_RESULT_T zsw_libCalcPortNameFromNodeName(const std::uint8_t* nodeName, int portNumber, std::uint8_t* portName) {
  if (nodeName == nullptr || portName == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Both name formats hold the port in one byte: a larger number would name
  // another port.
  if (portNumber < 0 || portNumber > 0xFF) return ZSW_ERR_INVALID_VALUE;
  std::uint8_t port[8];
  std::memcpy(port, nodeName, 8);
  const auto number = static_cast<std::uint8_t>(portNumber);
  switch (nodeName[0] >> 4) {
    case 1:
      port[0] = 0x20;
      port[1] = number;
      break;
    case 5:
      port[0] = 0x30;
      port[1] = 0;
      // Port 18 (0x12) on a node name with 0A in byte 3 writes 01 to byte 2 and 2A to byte 3. Node
      // bytes 1 and 2 and the high half of byte 3 are overwritten, so the way back restores the
      // node name only if they were zero.
      port[2] = number >> 4;
      port[3] = static_cast<std::uint8_t>(((number & 0x0F) << 4) | (nodeName[3] & 0x0F));
      break;
    default:
      std::memset(portName, 0, 8);
      return ZSW_ERR_INVALID_WWN;
  }
  std::memcpy(portName, port, 8);
  return ZSW_SUCCESS;
}

// The 24-bit company number starts at byte 2 in names beginning 0x10 to 0x2F, and at the low half
// of byte 0 in those beginning 0x50 to 0x5F: 50 01 23 45 gives 0x001234. Others yield 0, including
// the names starting 0x30 that zsw_libCalcPortNameFromNodeName makes.
int zsw_CalcCompanyID(const std::uint8_t* wwn) {
  if (wwn == nullptr) return 0;
  if (wwn[0] >= 0x10 && wwn[0] <= 0x2F) return (wwn[2] << 16) | (wwn[3] << 8) | wwn[4];
  if (wwn[0] >= 0x50 && wwn[0] <= 0x5F) return ((wwn[0] & 0x0F) << 20) | (wwn[1] << 12) | (wwn[2] << 4) | (wwn[3] >> 4);
  return 0;
}

ZSW_BOOLEAN_T zsw_IsZelvorSwitch(const std::uint8_t* wwn) {
  const auto id = static_cast<std::uint32_t>(zsw_CalcCompanyID(wwn));
  for (std::uint32_t maker : zv::kMakerCompanyIds) {
    if (id == maker) return ZSW_TRUE;
  }
  return ZSW_FALSE;
}

ZSW_RESULT_T zsw_libInitializeSSL(ZSW_LIB_INITSSL_T* options) { return zsw_sslInitialize(options); }

ZSW_RESULT_T zsw_libFinalizeSSL(void) { return zsw_sslFinalize(); }

namespace {
// A list of slots is kept within an int's bytes, like every size the library
// hands out: a slot size and count whose product outgrows it would wrap to a
// smaller block in 32 bits, and no list the add makes is that large.
bool listFits(int slotSize, long long slots) { return slots * slotSize <= INT_MAX; }
}  // namespace

// Grows the block by one slot per call; *list is null or a heap block of *count slots. Text longer
// than slotSize - 1 is cut, and duplicates are not looked for. The block may move, so earlier
// pointers into it go stale.
ZSW_RESULT_T zsw_libAddStringToList(const char* text, int slotSize, char** list, int* count) {
  // Adding 1LL widens the count before the sum, so a count of INT_MAX cannot overflow. With
  // 64-byte slots, 33554432 slots would need 2147483648 bytes, one past INT_MAX, and are refused.
  if (text == nullptr || list == nullptr || count == nullptr || slotSize <= 0 || *count < 0 ||
      !listFits(slotSize, *count + 1LL)) {
    return ZSW_ERR_INVALID_PARAMETER;
  }
  const std::size_t slot = static_cast<std::size_t>(slotSize);
  // Held in a separate pointer so that a failed realloc leaves the caller's list and count as they
  // were.
  auto* grown = static_cast<char*>(std::realloc(*list, slot * (static_cast<std::size_t>(*count) + 1)));
  if (grown == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  char* fresh = grown + slot * static_cast<std::size_t>(*count);
  std::memset(fresh, 0, slot);
  zsw_charcpy(fresh, slotSize, text, static_cast<int>(std::strlen(text)));
  *list = grown;
  ++*count;
  return ZSW_SUCCESS;
}

// Returns the first match. The compare covers the whole slot width, so text that the add had to
// cut is not found by its full form: with 8-byte slots "switch-12" is stored as "switch-".
int zsw_libFindStringInList(const char* text, int slotSize, const char* list, int count) {
  if (text == nullptr || list == nullptr || slotSize <= 0 || !listFits(slotSize, count)) return -1;
  for (int i = 0; i < count; ++i) {
    if (std::strncmp(list + static_cast<std::size_t>(i) * static_cast<std::size_t>(slotSize), text,
                     static_cast<std::size_t>(slotSize)) == 0) {
      return i;
    }
  }
  return -1;
}

ZSW_RESULT_T zsw_libDelStringFromList(int index, int slotSize, char** list, int* count) {
  if (list == nullptr || *list == nullptr || count == nullptr || slotSize <= 0 || !listFits(slotSize, *count))
    return ZSW_ERR_INVALID_PARAMETER;
  // An index outside the list would move memory that is not the list's.
  if (index < 0 || index >= *count) return ZSW_ERR_INVALID_PARAMETER;
  const std::size_t slot = static_cast<std::size_t>(slotSize);
  // The ranges overlap, hence memmove. Deleting index 1 of 5 moves the three slots behind it down
  // by one and keeps their order; for the last index the length is 0.
  std::memmove(*list + slot * static_cast<std::size_t>(index), *list + slot * (static_cast<std::size_t>(index) + 1),
               slot * static_cast<std::size_t>(*count - index - 1));
  --*count;
  // An empty list goes back to a null pointer, from which zsw_libAddStringToList can start again,
  // and realloc is not called with size 0.
  if (*count == 0) {
    std::free(*list);
    *list = nullptr;
    return ZSW_SUCCESS;
  }
  // The entry is already gone and the count lowered here, so a failed shrink reports an error on a
  // list that is valid without it.
  auto* shrunk = static_cast<char*>(std::realloc(*list, slot * static_cast<std::size_t>(*count)));
  if (shrunk == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;  // the old block still holds the list
  *list = shrunk;
  return ZSW_SUCCESS;
}

// The caller provides 2 * count + 1 characters; no size is passed to check against.
void zsw_ByteToStr(char* out, const std::uint8_t* bytes, int count) {
  if (out == nullptr) return;
  out[0] = '\0';
  if (bytes == nullptr) return;
  static const char kHex[] = "0123456789ABCDEF";
  for (int i = 0; i < count; ++i) {
    out[i * 2] = kHex[bytes[i] >> 4];
    out[i * 2 + 1] = kHex[bytes[i] & 0x0F];
  }
  out[count > 0 ? count * 2 : 0] = '\0';
}

namespace {
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// Converts whole digit pairs and stops at the first one that is not hexadecimal. The result is the
// number of bytes written, and the rest of out is untouched: "1A2" with length 3 writes 0x1A and
// returns 1.
int zsw_StrToByte(std::uint8_t* out, const char* text, int textLength, int outSize) {
  if (out == nullptr || text == nullptr) return 0;
  int written = 0;
  for (int i = 0; i + 1 < textLength && written < outSize; i += 2) {
    if (text[i] == '\0' || text[i + 1] == '\0') break;
    const int high = hex_digit(text[i]);
    const int low = hex_digit(text[i + 1]);
    if (high < 0 || low < 0) break;
    out[written++] = static_cast<std::uint8_t>((high << 4) | low);
  }
  return written;
}

char* zsw_charcpy(char* destination, int destinationSize, const char* source, int sourceLength) {
  if (destination == nullptr || destinationSize <= 0) return destination;
  int n = 0;
  if (source != nullptr) {
    // The length is tested before the character is read, so the source needs no terminator within
    // sourceLength. One byte of the destination is kept for the terminator.
    while (n < sourceLength && n < destinationSize - 1 && source[n] != '\0') {
      destination[n] = source[n];
      ++n;
    }
  }
  destination[n] = '\0';
  return destination;
}

std::uint32_t zsw_libFlipInt(std::uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

// Base 0 lets the prefix choose the base: "0x10" is 16 and "010" is 8. Anything after the number,
// even a space, gives the fallback.
std::int32_t zsw_libStrToInt32(const char* text, std::int32_t fallback) {
  if (text == nullptr || *text == '\0') return fallback;
  // strtoll sets errno only on error, so a leftover ERANGE would reject a good number.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 0);
  if (end == text || *end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return fallback;
  return static_cast<std::int32_t>(value);
}

std::uint32_t zsw_libStrToUInt32(const char* text, std::uint32_t fallback) {
  if (text == nullptr || *text == '\0') return fallback;
  // strtoull takes "-1" as a huge value: a sign has no place in an unsigned text.
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '-') return fallback;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 0);
  if (end == text || *end != '\0' || errno == ERANGE || value > UINT32_MAX) return fallback;
  return static_cast<std::uint32_t>(value);
}

// Separates text that is no number, which counts as 0 with success, from a number outside 0 to
// limit, which is an error: "12abc" gives 0, "-1" gives ZSW_ERR_INVALID_RESPONSE.
ZSW_RESULT_T zsw_libReadCount(const char* text, std::int32_t limit, int* count) {
  *count = 0;
  if (text == nullptr || *text == '\0') return ZSW_SUCCESS;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 0);
  if (end == text || *end != '\0') return ZSW_SUCCESS;
  if (errno == ERANGE || value < 0 || value > limit) return ZSW_ERR_INVALID_RESPONSE;
  *count = static_cast<int>(value);
  return ZSW_SUCCESS;
}

// Packs the names into one zeroed block of fixed slots, the layout zsw_libFindStringInList reads.
// The caller frees it. slotSize must be positive, and longer names are cut to fit.
ZSW_RESULT_T zsw_libNameBlock(const std::vector<std::string>& names, int slotSize, char** list, int* count) {
  *list = nullptr;
  *count = 0;
  if (names.empty()) return ZSW_SUCCESS;
  const std::size_t slot = static_cast<std::size_t>(slotSize);
  auto* block = static_cast<char*>(std::calloc(names.size(), slot));
  if (block == nullptr) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_libNameBlock", "calloc failed");
    return ZSW_ERR_MEMORY_ALLOC_ERROR;
  }
  for (std::size_t i = 0; i < names.size(); ++i)
    zsw_charcpy(block + i * slot, slotSize, names[i].c_str(), static_cast<int>(names[i].size()));
  *list = block;
  *count = static_cast<int>(names.size());
  return ZSW_SUCCESS;
}

double zsw_libStrToFloat(const char* text, double fallback) {
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0') return fallback;
  return value;
}

void zsw_libGetSetting(const char* key, const char* fallback, char* out, std::size_t outSize) {
  if (out == nullptr || outSize == 0) return;
  // The fallback is written first, so each early return below leaves it in place.
  std::snprintf(out, outSize, "%s", fallback != nullptr ? fallback : "");
  if (key == nullptr) return;
  const std::string path = zv::sys_path("/etc/zsw/zsw.properties");
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st{};
  // The file holds account secrets: only root may have written it, and
  // nobody else may read it.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 || (st.st_mode & 077) != 0) {
    close(fd);
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_libGetSetting", "settings file ignored: not a private file of root");
    return;
  }
  // The text holds the secrets of the file: read into room enough that it
  // never moves, looked at in place, and wiped before it goes.
  constexpr std::size_t kMaxText = 65536;
  std::string text;
  // The last append starts at 65535 at most and adds up to 1024 bytes, which fits in 66560. A
  // reallocation would leave an unwiped copy behind.
  text.reserve(kMaxText + 1024);
  char chunk[1024];
  ssize_t n;
  while (text.size() < kMaxText && (n = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(n));
  zv::wipe(chunk, sizeof chunk);
  close(fd);
  const std::string_view all = text;
  const std::string_view wanted = key;
  const auto trim = [](std::string_view v) {
    const std::size_t first = v.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::string_view{};
    return v.substr(first, v.find_last_not_of(" \t") - first + 1);
  };
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t stop = all.find('\n', start);
    if (stop == std::string_view::npos) stop = all.size();
    std::string_view line = all.substr(start, stop - start);
    start = stop + 1;
    // Goes before the trim, which strips only spaces and tabs and would stop at the carriage
    // return.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    // Splits at the first equals sign, so a value may contain others.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || trim(line.substr(0, eq)) != wanted) continue;
    const std::string_view value = trim(line.substr(eq + 1));
    // The view has no terminator, so its length is passed as the precision. The loop goes on after
    // a match: the last line with the key wins, and an empty value replaces the fallback.
    std::snprintf(out, outSize, "%.*s", static_cast<int>(value.size()), value.data());
  }
  zv::wipe(text);
}
