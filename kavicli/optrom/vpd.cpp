/*
 * Decodes a VPD buffer element by element and uses that walk to print, look up, rewrite and
 * checksum its fields. element_at is the one place that interprets headers; the loops built on it
 * follow its next offset until the end tag or the first element that does not fit. Functions that
 * take a device read the VPD afresh on each call through read_vpd, while the others work on the
 * caller's buffer. UpdateVpdField and parseVPD change that buffer in place, and nothing is sent
 * back to the adapter.
 */
#include "optrom/vpd.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/print.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "sdmapi.h"
#include "zv/bytes.h"
#include "zv/clock.h"
#include "zv/export.h"

namespace {

constexpr int kLog = 100;
constexpr std::uint8_t kTagId = 0x82;
constexpr std::uint8_t kTagRead = 0x90;
constexpr std::uint8_t kTagWrite = 0x91;
// The only tag that stands alone in one byte; the other elements have a header of three.
constexpr std::uint8_t kTagEnd = 0x78;
// What SDGetVpd returns: 512 bytes, 1024 from chip code 16 on. The raw
// listings, which get no length, walk no further than that.
constexpr int kVpdSmall = 512;
constexpr int kVpdLarge = 1024;
constexpr int kLabel = 31;

// Zero is a zero byte where an element should start; the walk steps over it as over a three-byte
// header.
enum class Kind { Id, AreaRead, AreaWrite, End, Zero, Keyword };

// One element of a VPD: where it starts, its header size and its contents.
struct Element {
  Kind kind;
  std::size_t at;
  std::size_t header;
  std::size_t data;  // offset of the contents
  std::size_t len;   // length of the contents
  // For the two areas this lies right after the header, not after the area, so the keywords inside
  // an area appear as elements of the same flat walk.
  std::size_t next;  // where the walk goes on
};

// The element at pos, or false when its header or contents run past the
// buffer: a walk never trusts a length it read.
bool element_at(std::span<const std::uint8_t> b, std::size_t pos, Element& e) {
  // Each success sets next at least one byte beyond pos, which is what guarantees that the loops
  // built on this function end.
  if (pos >= b.size()) return false;
  const std::uint8_t tag = b[pos];
  e.at = pos;
  switch (tag) {
    case kTagEnd:
      e = {Kind::End, pos, 1, pos + 1, 0, pos + 1};
      return true;
    case kTagRead:
    case kTagWrite:
      if (!zv::in_bounds(b.size(), pos, 3)) return false;
      // The contents length is given as 0 although the header carries one, because the walk enters
      // the area instead of skipping it.
      e = {tag == kTagRead ? Kind::AreaRead : Kind::AreaWrite, pos, 3, pos + 3, 0, pos + 3};
      return true;
    case kTagId: {
      std::uint16_t len = 0;
      // The identifier's length is two bytes, low byte first. With the tag at 0 and a length of
      // 16, the contents start at 3 and the next element at 19.
      if (!zv::read_le(b, pos + 1, len) || !zv::in_bounds(b.size(), pos + 3, len)) return false;
      e = {Kind::Id, pos, 3, pos + 3, len, pos + 3 + len};
      return true;
    }
    case 0:
      if (!zv::in_bounds(b.size(), pos, 3)) return false;
      e = {Kind::Zero, pos, 3, pos + 3, 0, pos + 3};
      return true;
    // Every other byte is taken as the first letter of a keyword: two letters, one length byte,
    // then the contents. A keyword at 22 with length 10 has its contents at 25 and its successor
    // at 35.
    default: {
      if (!zv::in_bounds(b.size(), pos, 3)) return false;
      const std::size_t len = b[pos + 2];
      if (!zv::in_bounds(b.size(), pos + 3, len)) return false;
      e = {Kind::Keyword, pos, 3, pos + 3, len, pos + 3 + len};
      return true;
    }
  }
}

// Reads exactly two characters of name, so callers must pass at least two. The second byte of the
// element is in range because element_at has checked the whole header.
bool is_keyword(std::span<const std::uint8_t> b, const Element& e, const char* name) {
  return e.kind == Kind::Keyword && b[e.at] == static_cast<std::uint8_t>(name[0]) &&
         b[e.at + 1] == static_cast<std::uint8_t>(name[1]);
}

std::span<const std::uint8_t> span_of(const std::uint8_t* vpd, int len) {
  // An empty span makes element_at fail at once, so the walks need no null or length check of
  // their own.
  if (vpd == nullptr || len <= 0) return {};
  return {vpd, static_cast<std::size_t>(len)};
}

// Compares two characters and needs no terminator, so keyword may point straight into a VPD.
bool same_key(const char* keyword, const char* name) {
  return keyword[0] == name[0] && keyword[1] == name[1];
}

bool one_of(const char* keyword, const char* const* names, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (same_key(keyword, names[i])) return true;
  return false;
}

// The field's text without the white space around it.
std::string trimmed(const std::uint8_t* data, int len) {
  // Moves both ends inward; a field of nothing but white space meets in the middle and gives an
  // empty string.
  int from = 0, to = len;
  while (from < to && std::isspace(data[from]) != 0) ++from;
  while (to > from && std::isspace(data[to - 1]) != 0) --to;
  return std::string(reinterpret_cast<const char*>(data) + from, static_cast<std::size_t>(to - from));
}

void print_line(const char* label, const char* value, int len) {
  char line[512];
  // The precision bounds the value because a VPD field has no terminator. A line longer than the
  // buffer is cut.
  std::snprintf(line, sizeof line, "%-*s: %.*s", kLabel, label, len, value);
  tcfxPrint(line);
}

struct Label {
  const char* keyword;
  const char* label;
  bool version;  // hidden from chip code 13 on
  // Set for fields printed without their surrounding white space; the others print exactly as
  // stored.
  bool trim;
};

// Searched by the two letters of the keyword. A keyword that is neither listed here nor handled
// earlier in printVpdFieldData prints nothing.
constexpr Label kLabels[] = {
    {"PN", "Part Number", false, false},
    {"EC", "Engineering Date Code", false, false},
    {"SN", "Serial Number", false, false},
    {"V0", "Misc. Information", false, false},
    {"MN", "Manufacturing Id", false, false},
    {"V2", "Manufacturing Date Code", true, false},
    {"V1", "EFI Driver Version", true, true},
    {"V3", "Firmware Version", true, true},
    {"V4", "BIOS Version", true, true},
    {"V5", "FCode Version", true, true},
    {"RM", "Flash Image Version", false, true},
    {"V9", "Flash Image Version", false, true},
    {"FC", "FC Code", false, false},
    {"FN", "Fru Number", false, false},
    {"CC", "Custom Card Identification", false, false},
    {"YA", "Asset Tag", false, false},
};

void print_element(std::span<const std::uint8_t> b, const Element& e, int hide) {
  // The pointer goes to the element's header, so the receiver can tell a tag from a keyword by its
  // first byte.
  const auto* kw = reinterpret_cast<const char*>(b.data() + e.at);
  printVpdFieldData(kw, b.data() + e.data, static_cast<int>(e.len), hide);
}

// A VPD buffer of the port read afresh: 0, 115 or the driver's status.
struct VpdRead {
  // Owned here and released with CoreFree, the partner of the CoreZMalloc in read_vpd; it is freed
  // when the VpdRead leaves scope.
  std::unique_ptr<std::uint8_t, void (*)(void*)> buffer{nullptr, CoreFree};
  int size = 0;
  SDMGT_STATUS status = SDMGT_NONE;
  // Must be tested before status, which stays SDMGT_NONE when the allocation failed and the driver
  // was never called.
  bool no_memory = false;
};

VpdRead read_vpd(SDMDevice* device) {
  VpdRead r;
  r.size = CoreGetKXCType(device) > 15 ? kVpdLarge : kVpdSmall;
  r.buffer.reset(static_cast<std::uint8_t*>(CoreZMalloc(r.size)));
  if (!r.buffer) {
    r.no_memory = true;
    return r;
  }
  std::uint32_t length = static_cast<std::uint32_t>(r.size);
  r.status = SDGetVpd(static_cast<int>(device->DeviceHandle), 0, r.buffer.get(), &length);
  return r;
}

// Declared separately to carry the attribute, which lets the compiler check the arguments against
// the format.
void print_format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void print_format(const char* fmt, ...) {
  char text[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  tcfxPrint(text);
}

// The adapter's model as the engine shows it: no trailing blanks, "-S" on
// Sun boards.
void model_of(const SDMDevice* device, char* out) {
  // One byte longer than the model field and zero-filled, so the copy is terminated even when the
  // model uses its whole array.
  char raw[sizeof device->DeviceNodeProperty.Model + 1] = "";
  std::memcpy(raw, device->DeviceNodeProperty.Model, sizeof device->DeviceNodeProperty.Model);
  StripEndWhiteSpace(raw, out);
  // The search first keeps the suffix from being added twice.
  if (isSUNHBA(device) && std::strstr(out, "-S") == nullptr) std::strcat(out, "-S");
}

// The walk's sum of every byte before the RV checksum byte; false when the
// end tag or the buffer's end comes first.
bool sum_to_rv(std::span<const std::uint8_t> b, std::uint8_t& sum, std::size_t& rv_at) {
  // The sum is kept in one byte and so runs modulo 256, as the checksum needs.
  sum = 0;
  Element e{};
  for (std::size_t pos = 0; element_at(b, pos, e); pos = e.next) {
    if (e.kind == Kind::End) return false;
    if (is_keyword(b, e, "RV")) {
      // An RV field without contents has no checksum byte to compare or to write.
      if (e.len == 0) return false;
      // The two letters and the length byte of RV still belong to the sum; its contents do not.
      for (std::size_t i = e.at; i < e.data; ++i) sum = static_cast<std::uint8_t>(sum + b[i]);
      rv_at = e.data;
      return true;
    }
    // Headers count as well as contents. Since next is where the following element starts, no byte
    // between the start and RV is left out.
    for (std::size_t i = e.at; i < e.next; ++i) sum = static_cast<std::uint8_t>(sum + b[i]);
  }
  return false;
}

// Up to two decimal digits of the field at from, as atoi reads them.
int two_digits(const std::uint8_t* data, std::size_t len, std::size_t from) {
  int v = 0;
  for (std::size_t i = from; i < from + 2 && i < len && std::isdigit(data[i]) != 0; ++i) v = v * 10 + (data[i] - '0');
  return v;
}

// Overwrites the start of a field without changing its length: a longer text is cut, a shorter one
// leaves the remaining bytes as they were, and no terminator is written. "02.16" in an 8-byte
// field changes the first five bytes.
void rewrite(std::uint8_t* data, std::size_t len, const char* text) {
  const std::size_t n = std::strlen(text);
  std::memcpy(data, text, n < len ? n : len);
}

void list_element(std::span<const std::uint8_t> b, const Element& e) {
  const std::uint8_t* p = b.data() + e.at;
  switch (e.kind) {
    case Kind::Id:
      std::printf(" 0x%02X  \"%.*s\"\n", p[0], static_cast<int>(e.len), reinterpret_cast<const char*>(p + 3));
      break;
    case Kind::AreaRead:
    case Kind::AreaWrite:
    case Kind::End:
      std::printf(" 0x%02X\n", p[0]);
      break;
    case Kind::Zero:
      break;
    case Kind::Keyword:
      // These two hold binary data, so the first byte is shown in hex; an empty field shows as 00.
      if (is_keyword(b, e, "RV") || is_keyword(b, e, "RW"))
        std::printf(" \"%2.2s\"  %02X\n", reinterpret_cast<const char*>(p), e.len > 0 ? p[3] : 0);
      else
        std::printf(" \"%2.2s\"  \"%.*s\"\n", reinterpret_cast<const char*>(p), static_cast<int>(e.len),
                    reinterpret_cast<const char*>(p + 3));
      break;
  }
}

}  // namespace

extern "C" {

void printVpdFieldData(const char* keyword, const std::uint8_t* data, int len, int hideVersions) {
  // Null data is accepted for an empty field, since nothing is read from it then.
  if (keyword == nullptr || (data == nullptr && len > 0) || len < 0) return;
  // The same pointer may lead to a tag byte or to the two letters of a keyword, so tags are sorted
  // out first.
  const auto tag = static_cast<std::uint8_t>(keyword[0]);
  const auto* text = reinterpret_cast<const char*>(data);
  switch (tag) {
    case kTagId:
      print_line("Product Identifier", text, len);
      return;
    case kTagRead:
      debugPrint(4, "%-*s: ", kLabel, "VPD-R Tag");
      return;
    case kTagWrite:
      debugPrint(4, "%-*s: ", kLabel, "VPD-W Tag");
      return;
    case kTagEnd:
      debugPrint(4, "%-*s: ", kLabel, "End Tag");
      return;
    default:
      break;
  }
  if (same_key(keyword, "VV")) {
    // Only the digits are shown: "v03.04.15" prints as 030415.
    const std::string digits = zv::optrom::digits_of(text, static_cast<std::size_t>(len));
    char line[512];
    std::snprintf(line, sizeof line, "%-*s: %s\n", kLabel, "Flash Image Version (Vura)", digits.c_str());
    tcfxPrint(line);
    return;
  }
  if (same_key(keyword, "RV") || same_key(keyword, "RW")) {
    debugPrint(4, "%-*s: %02X", kLabel, same_key(keyword, "RV") ? "Checksum & Reserved" : "Remaining RW Data",
               len > 0 ? data[0] : 0);
    return;
  }
  for (const Label& l : kLabels) {
    if (!same_key(keyword, l.keyword)) continue;
    // Returns without output, so a hidden version leaves no empty label behind.
    if (l.version && hideVersions != 0) return;
    if (same_key(keyword, "CC") || same_key(keyword, "YA")) {
      debugPrint(4, "%-*s: %.*s", kLabel, l.label, len, text);
      return;
    }
    if (l.trim) {
      const std::string t = trimmed(data, len);
      print_line(l.label, t.c_str(), static_cast<int>(t.size()));
    } else {
      print_line(l.label, text, len);
    }
    return;
  }
}

void DisplayVpdInfo(SDMDevice* device, std::uint8_t* vpd, int size) {
  TCLILogMessage(kLog, "DisplayVpdInfo: Enter...");
  // Without a device the chip is unknown and the version fields are hidden, as for the newer
  // chips.
  const int hide = device != nullptr && CoreGetKXCType(device) <= 12 ? 0 : 1;
  const auto b = span_of(vpd, size);
  Element e{};
  for (std::size_t pos = 0; element_at(b, pos, e); pos = e.next) {
    // Printed before the test for the end, so the end tag goes through the printer as well.
    print_element(b, e, hide);
    if (e.kind == Kind::End) break;
  }
  TCLILogMessage(kLog, "DisplayVpdInfo: Exit.");
}

// Copies one field into text by the rule for its keyword and returns text in every case. Invalid
// arguments, area and end tags and keywords without a rule leave text untouched, not even
// terminated, so a caller that reads it afterwards must have set it before.
char* getVpdTagField(const char* tag, const std::uint8_t* data, int len, char* text, int size) {
  if (tag == nullptr || text == nullptr || size <= 0 || len < 0 || (data == nullptr && len > 0)) return text;
  const auto first = static_cast<std::uint8_t>(tag[0]);
  if (first == kTagEnd || first == kTagRead || first == kTagWrite) return text;
  static const char* const kAsStored[] = {"PN", "EC", "SN", "V0", "MN"};
  static const char* const kTrimmed[] = {"V2", "V1", "V3", "V4", "V5", "V9", "YA", "FC", "FN", "VV", "RM", "VA"};
  // The field's bytes as they are stored, cut, or trimmed into a copy.
  const char* from = reinterpret_cast<const char*>(data);
  std::size_t count = 0;
  // Declared outside the branches because from may point into it until the copy below is done.
  std::string trimmed_copy;
  if (first == kTagId || one_of(tag, kAsStored, std::size(kAsStored))) {
    count = static_cast<std::size_t>(len);
  } else if (same_key(tag, "RV") || same_key(tag, "RW")) {
    // At most two bytes are taken from these binary fields, however long they are.
    count = static_cast<std::size_t>(len < 2 ? len : 2);
  } else if (one_of(tag, kTrimmed, std::size(kTrimmed))) {
    trimmed_copy = trimmed(data, len);
    from = trimmed_copy.data();
    count = trimmed_copy.size();
  } else {
    return text;
  }
  // One byte is kept for the terminator: with a size of 4, "ABCDEF" becomes "ABC".
  const std::size_t n = count < static_cast<std::size_t>(size - 1) ? count : size - 1u;
  if (n > 0) std::memcpy(text, from, n);
  text[n] = '\0';
  return text;
}

int verifyVpdStartTag(const std::uint8_t* vpd, int len) {
  const auto b = span_of(vpd, len);
  // Looks for the tag byte anywhere in the buffer, not just at its start. The test for empty comes
  // first because an empty span may hold a null pointer.
  return !b.empty() && std::memchr(b.data(), kTagId, b.size()) != nullptr ? 0 : 1;
}

int verifyVpdEndTag(const std::uint8_t* vpd, int len) {
  const auto b = span_of(vpd, len);
  // A presence test only: 0x78 is also the letter x, so a text can satisfy it and the walks still
  // need their own end check. The failure value is 2, which keeps it apart from a missing start
  // tag.
  return !b.empty() && std::memchr(b.data(), kTagEnd, b.size()) != nullptr ? 0 : 2;
}

int IsBlankVpd(const std::uint8_t* vpd, int len) {
  TCLILogMessage(kLog, "IsBlankVpd: Enter");
  const auto b = span_of(vpd, len);
  int blank = 0;
  // Blank means that all bytes are 0xFF or all are 0; a mixture of the two is not blank, and
  // neither is an empty or null buffer.
  if (!b.empty() && (b[0] == 0xFF || b[0] == 0)) {
    blank = 1;
    for (std::uint8_t v : b)
      if (v != b[0]) {
        blank = 0;
        break;
      }
  }
  TCLILogMessage(kLog, "IsBlankVpd: Exit, bVpdIsBlank=%d", blank);
  return blank;
}

// The bytes from the start through the checksum byte must add up to 0 modulo 256. If those before
// it sum to 0xF3, the checksum has to be 0x0D. A VPD in which no RV can be reached counts as bad.
int verifyVpdChecksum(const std::uint8_t* vpd, int len) {
  const auto b = span_of(vpd, len);
  std::uint8_t sum = 0;
  std::size_t at = 0;
  if (!sum_to_rv(b, sum, at)) return VPD_STATUS_BAD_CHECKSUM;
  TCLILogMessage(kLog, "verifyVpdChecksum: pchksum at offset 0x%x=0x%x.", static_cast<unsigned>(at), b[at]);
  sum = static_cast<std::uint8_t>(sum + b[at]);
  TCLILogMessage(kLog, "verifyVpdChecksum: chksum=0x%x", sum);
  return sum == 0 ? 0 : VPD_STATUS_BAD_CHECKSUM;
}

int UpdateVpdField(std::uint8_t* vpd, int len, const char* opcode, const std::uint8_t* data) {
  TCLILogMessage(kLog, "UpdateVpdField: Enter opcode=%.2s, Field data=%s", opcode != nullptr ? opcode : "",
                 data != nullptr ? "(given)" : "(none)");
  if (verifyVpdStartTag(vpd, len) != 0) {
    TCLILogMessage(kLog, "UpdateVpdField: No start tag found");
    return VPD_STATUS_BAD_BUFFER;
  }
  if (verifyVpdEndTag(vpd, len) != 0) {
    TCLILogMessage(kLog, "UpdateVpdField: No end tag found");
    return VPD_STATUS_BAD_BUFFER;
  }
  if (opcode == nullptr || data == nullptr) return VPD_STATUS_NOT_FOUND;
  // Two views of the same memory: w for writing and b for decoding, so a change made through one
  // is seen at once through the other.
  const std::span<std::uint8_t> w{vpd, static_cast<std::size_t>(len)};
  const std::span<const std::uint8_t> b{vpd, static_cast<std::size_t>(len)};
  int updated = 0;
  bool ended = false;
  Element e{};
  for (std::size_t pos = 0; element_at(b, pos, e); pos = e.next) {
    if (e.kind == Kind::End) {
      ended = true;
      break;
    }
    if (is_keyword(b, e, opcode)) {
      // The length comes from the VPD and not from the caller, so data must hold at least that
      // many bytes. Since the length byte is not touched, the layout stays the same and e.next
      // remains valid.
      std::memcpy(w.data() + e.data, data, e.len);
      // The walk goes on after a match, so repeated fields with the same keyword are all updated.
      ++updated;
      TCLILogMessage(kLog, "UpdateVpdField: VPD \"%c%c\" updated!", opcode[0], opcode[1]);
    }
  }
  // Nothing matched: reaching the end tag means the field is absent, while stopping earlier means
  // the buffer could not be decoded.
  if (updated == 0) return ended ? VPD_STATUS_NOT_FOUND : VPD_STATUS_BAD_BUFFER;
  TCLILogMessage(kLog, "UpdateVpdField: Calculating vpd checksum....");
  std::uint8_t sum = 0;
  std::size_t at = 0;
  // The complement to 256: a sum of 0xF3 gives 0x0D, and a sum of 0 gives 0x100, which the cast
  // turns into 0.
  if (sum_to_rv(b, sum, at)) w[at] = static_cast<std::uint8_t>(0x100 - sum);
  // Also catches a VPD without an RV field, where no checksum could be written. The new field
  // contents stay in the buffer when this fails.
  if (verifyVpdChecksum(vpd, len) != 0) {
    TCLILogMessage(kLog, "UpdateVpdField: Detected bad checksum!");
    return VPD_STATUS_BAD_CHECKSUM;
  }
  TCLILogMessage(kLog, "UpdateVpdField: New checksum has been verified successfully!");
  TCLILogMessage(kLog, "UpdateVpdField: Exit, status=%d", 0);
  return 0;
}

int retrieveSpecificVpdField(SDMDevice* device, const char* tag, char* text, int size) {
  if (text == nullptr || tag == nullptr) return VPD_STATUS_NOT_FOUND;
  TCLILogMessage(kLog, "retrieveSpecificVpdField: VPD Tag=%s\n", tag);
  // is_keyword reads two characters of the tag, so a shorter one is refused here.
  if (device == nullptr || std::strlen(tag) < 2) {
    TCLILogMessage(kLog, "RetrieveSpecificVPDField: exit %d", VPD_STATUS_NOT_FOUND);
    return VPD_STATUS_NOT_FOUND;
  }
  // The VPD is read from the adapter for each call; looking up several fields costs as many reads.
  VpdRead r = read_vpd(device);
  if (r.no_memory) return VPD_STATUS_NO_MEMORY;
  if (r.status != SDMGT_NONE) {
    TCLILogMessage(kLog, "Unable to read VPD of this HBA (Instance %lu). Error=(x%x) (%s)!",
                   static_cast<unsigned long>(device->DeviceNumber), static_cast<unsigned>(r.status),
                   SDGetErrorString(r.status));
    return VPD_STATUS_NOT_FOUND;
  }
  if (verifyVpdStartTag(r.buffer.get(), r.size) != 0) {
    TCLILogMessage(kLog, "RetrieveSpecificVPDField: No start tag found");
    return 1;
  }
  if (verifyVpdEndTag(r.buffer.get(), r.size) != 0) {
    TCLILogMessage(kLog, "RetrieveSpecificVPDField: No end tag found");
    return 2;
  }
  const auto b = span_of(r.buffer.get(), r.size);
  Element e{};
  // Stops at the end tag, so bytes behind it are never taken for fields, and the first match is
  // the one returned.
  for (std::size_t pos = 0; element_at(b, pos, e) && e.kind != Kind::End; pos = e.next) {
    if (!is_keyword(b, e, tag)) continue;
    getVpdTagField(tag, b.data() + e.data, static_cast<int>(e.len), text, size);
    TCLILogMessage(kLog, "RetrieveSpecificVPDField: %s = %s", tag, text);
    return 0;
  }
  return VPD_STATUS_NOT_FOUND;
}

int GetHBAVPDData(SDMDevice* device) {
  if (device == nullptr) {
    tcfxPrint("Unable to locate the specified HBA!");
    return VPD_STATUS_NO_HBA;
  }
  char model[64] = "";
  model_of(device, model);
  // Refused before any read; the model is fetched first because this message shows it.
  if (CoreGetKXCType(device) <= 7) {
    print_format("This feature is not supported on this HBA (Instance %d - %s)!",
                 static_cast<int>(device->DeviceNumber), model);
    return VPD_STATUS_NOT_SUPPORTED;
  }
  VpdRead r = read_vpd(device);
  if (r.no_memory) {
    tcfxPrint("Unable to allocate memory!");
    return VPD_STATUS_NO_MEMORY;
  }
  if (r.status != SDMGT_NONE) {
    print_format("Unable to read VPD of this HBA (Instance %lu). Error=(x%x) (%s)!",
                 static_cast<unsigned long>(device->DeviceNumber), static_cast<unsigned>(r.status),
                 SDGetErrorString(r.status));
    return VPD_STATUS_NOT_FOUND;
  }
  const int start = verifyVpdStartTag(r.buffer.get(), r.size);
  // The end tag is looked for only once a start tag is there, so the log names the first problem
  // found.
  const int end = start == 0 ? verifyVpdEndTag(r.buffer.get(), r.size) : 0;
  if (start != 0 || end != 0) {
    if (start != 0)
      TCLILogMessage(kLog, "RetrieveSpecificVPDField: No start tag found (error=%d)", start);
    else
      TCLILogMessage(kLog, "RetrieveSpecificVPDField: No end tag found (error=%d)", end);
    print_format("VPD data of this HBA appears to be corrupted (Instance %lu)!",
                 static_cast<unsigned long>(device->DeviceNumber));
    return VPD_STATUS_CORRUPTED;
  }
  // The header waits until the read and both tag checks have succeeded, so a failure prints its
  // message without one.
  PrintHBAHeader(device);
  DisplayVpdInfo(device, r.buffer.get(), r.size);
  return 0;
}

int GetAllHBAsVPDData(void) {
  SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr) {
    tcfxPrint("No compatible HBA(s) found in current system !");
    return VPD_STATUS_NO_HBA;
  }
  int result = 0;
  for (SDMDevice* d = list->firstDevice; d != nullptr; d = d->next) {
    // Skipped before the prompt and the pause, so such a device causes neither.
    if (isFCOeHBA(d)) continue;
    const int rc = GetHBAVPDData(d);
    // The last real failure is kept and a later success does not clear it. An adapter that does
    // not support the feature is not counted as a failure.
    if (rc != 0 && rc != VPD_STATUS_NOT_SUPPORTED) result = rc;
    if (bMenu != 0) {
      tcfxPrint("\n\t\tPress <Enter> to continue: ");
      TCFX_GetEnterKeystroke();
    }
    zv::sleep_seconds(1);
  }
  return result;
}

ZV_EXPORT int checkVpdCheckSum(SDMDevice* device) {
  if (device == nullptr) return VPD_STATUS_BAD_BUFFER;
  VpdRead r = read_vpd(device);
  int status;
  // Memory comes first because the driver status says nothing when no buffer was allocated.
  if (r.no_memory)
    status = VPD_STATUS_NO_MEMORY;
  else if (r.status != SDMGT_NONE)
    status = VPD_STATUS_NOT_FOUND;
  else
    status = verifyVpdChecksum(r.buffer.get(), r.size);
  TCLILogMessage(kLog, "checkVpdCheckSum: HBA inst=%d Status=%d", static_cast<int>(device->DeviceNumber), status);
  return status;
}

ZV_EXPORT int getSerialNoFromVPD(const std::uint8_t* vpd, int len, char* sn, int size) {
  if (sn == nullptr) return VPD_STATUS_NO_OUTPUT;
  if (vpd == nullptr) return VPD_STATUS_BAD_BUFFER;
  if (verifyVpdStartTag(vpd, len) != 0) {
    TCLILogMessage(kLog, "getSerialNoFromVPD: No start tag found");
    return VPD_STATUS_CORRUPTED;
  }
  if (verifyVpdEndTag(vpd, len) != 0) {
    TCLILogMessage(kLog, "getSerialNoFromVPD: No end tag found");
    return VPD_STATUS_CORRUPTED;
  }
  // A VPD without a serial number leaves no earlier text behind as its serial.
  if (size > 0) sn[0] = '\0';
  const auto b = span_of(vpd, len);
  Element e{};
  // The first SN before the end tag is used; one behind it is not found.
  for (std::size_t pos = 0; element_at(b, pos, e) && e.kind != Kind::End; pos = e.next) {
    if (!is_keyword(b, e, "SN")) continue;
    getVpdTagField("SN", b.data() + e.data, static_cast<int>(e.len), sn, size);
    TCLILogMessage(kLog, "getSerialNoFromVPD: SN = %s", sn);
    return 0;
  }
  TCLILogMessage(kLog, "getSerialNoFromVPD: no SN field");
  return VPD_STATUS_NOT_FOUND;
}

// Rewrites the version fields of the buffer in place as padded numbers and logs them. It returns 0
// at the end tag and also when the walk stops without one. An unexpected element ends it with
// VPD_STATUS_BAD_BUFFER, and the fields before that element stay rewritten.
ZV_EXPORT int parseVPD(std::uint8_t* vpd, int len) {
  const auto b = span_of(vpd, len);
  static const char* const kSkipped[] = {"EC", "MN", "YA", "RV", "CC", "PN", "SN", "V0", "V2"};
  Element e{};
  for (std::size_t pos = 0; element_at(b, pos, e); pos = e.next) {
    if (e.kind == Kind::End) return 0;
    if (e.kind == Kind::Id) {
      // The last argument of 0 means that nothing is hidden.
      printVpdFieldData(reinterpret_cast<const char*>(vpd + e.at), vpd + e.data, static_cast<int>(e.len), 0);
      continue;
    }
    if (e.kind == Kind::AreaRead || e.kind == Kind::Zero) continue;
    // Only the write area's tag can arrive here, so the walk accepts identifier, read area and
    // keywords.
    if (e.kind != Kind::Keyword) return VPD_STATUS_BAD_BUFFER;
    const char* kw = reinterpret_cast<const char*>(vpd + e.at);
    std::uint8_t* data = vpd + e.data;
    if (one_of(kw, kSkipped, std::size(kSkipped))) continue;
    // Fixed columns 0, 3 and 6: "03.10.07" gives 3, 10 and 7. A column beyond the field's length
    // gives 0.
    const int a = two_digits(data, e.len, 0), c = two_digits(data, e.len, 3), d = two_digits(data, e.len, 6);
    char text[32];
    const char* what = nullptr;
    if (same_key(kw, "V1"))
      what = "EFI Version";
    else if (same_key(kw, "V4"))
      what = "BIOS Version";
    else if (same_key(kw, "V5"))
      what = "Fcode Version";
    if (what != nullptr) {
      // These three keywords have only two numbers, so d is not used for them. A field that
      // already reads "02.16" comes out unchanged.
      std::snprintf(text, sizeof text, "%02d.%02d", a, c);
      rewrite(data, e.len, text);
      TCLILogMessage(kLog, "%s: %02d.%02d\n", what, a, c);
      continue;
    }
    if (same_key(kw, "V3"))
      what = "Firmware Version";
    else if (same_key(kw, "RM") || same_key(kw, "V9"))
      what = "Flash Image Version";
    else if (same_key(kw, "VA"))
      what = "Family Firmware Version";
    // Reached by a keyword that is neither skipped nor known as a version.
    if (what == nullptr) return VPD_STATUS_BAD_BUFFER;
    std::snprintf(text, sizeof text, "%02d.%02d.%02d", a, c, d);
    rewrite(data, e.len, text);
    TCLILogMessage(kLog, "%s: %02d.%02d.%02d\n", what, a, c, d);
  }
  return 0;
}

ZV_EXPORT void DumpVpd(const std::uint8_t* bytes, int count) {
  if (bytes == nullptr) return;
  for (int i = 0; i < count; ++i) {
    // A space goes before each byte except the first of a row, so rows have no trailing blank.
    if (i % 16 != 0) std::printf(" ");
    std::printf("%02X", bytes[i]);
    if (i % 16 == 15) std::printf("\n");
  }
  // Closes a row that is not full: 20 bytes print as 16 and 4 with a newline after each, while 16
  // bytes have already had theirs.
  if (count > 0 && count % 16 != 0) std::printf("\n");
}

ZV_EXPORT void printTags(const std::uint8_t* vpd) {
  // No length is passed in, so the buffer must be readable for 1024 bytes unless its end tag comes
  // sooner.
  const auto b = span_of(vpd, kVpdLarge);
  Element e{};
  for (std::size_t pos = 0; element_at(b, pos, e); pos = e.next) {
    if (e.kind == Kind::End) {
      std::printf(" 0x%02X\n", kTagEnd);
      return;
    }
    if (e.kind == Kind::Id || e.kind == Kind::AreaRead || e.kind == Kind::AreaWrite) {
      std::uint16_t length = 0;
      // Read from the header again because Element reports a length of 0 for the areas. The result
      // needs no test, since element_at has already checked all three header bytes.
      zv::read_le(b, e.at + 1, length);
      std::printf(" 0x%02X  %04X\n", b[e.at], length);
    }
  }
}

ZV_EXPORT void printVdp(const std::uint8_t* vpd) {
  const auto b = span_of(vpd, kVpdLarge);
  Element e{};
  for (std::size_t pos = 0; element_at(b, pos, e); pos = e.next) {
    // Nothing is hidden here, as no device is given whose chip could decide it.
    print_element(b, e, 0);
    if (e.kind == Kind::End) return;
  }
}

ZV_EXPORT void printVdp2(const std::uint8_t* vpd) {
  const auto b = span_of(vpd, kVpdLarge);
  Element e{};
  for (std::size_t pos = 0; element_at(b, pos, e); pos = e.next) {
    // Unlike print_element, this writes to standard output with the raw two letters, so keywords
    // missing from kLabels are listed too.
    list_element(b, e);
    if (e.kind == Kind::End) return;
  }
}

void printField(const std::uint8_t* element) {
  if (element == nullptr) return;
  // One element: its header tells how far it reaches, never past a VPD.
  const auto b = span_of(element, kVpdLarge);
  Element e{};
  // An element whose header or contents do not fit prints nothing.
  if (element_at(b, 0, e)) list_element(b, e);
}

}  // extern "C"

namespace zv::optrom {

// Takes a length and needs no terminator, so it can read a VPD field directly. Separators are
// dropped and the order is kept: "v03.04.15" becomes "030415", the form parse_package_version
// splits into pairs.
std::string digits_of(const char* text, std::size_t n) {
  std::string digits;
  for (std::size_t i = 0; i < n; ++i)
    if (std::isdigit(static_cast<unsigned char>(text[i])) != 0) digits += text[i];
  return digits;
}

}  // namespace zv::optrom
