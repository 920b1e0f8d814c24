// The XML writer of the host configuration export (one element a line,
// indented by depth) and the copy of a port's initialization block into its
// address control block.
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "fwblocks.h"
#include "support/tcix_log.h"
#include "zv/bytes.h"
#include "zv/export.h"

namespace {

// Process-wide: one document at a time.
int g_depth = 0;
constexpr int kMaxDepth = 240;

char type_letter(int type) {
  switch (type) {
    case 0: return 'b';
    case 1: return 's';
    case 2: return 'a';
    default: return '?';
  }
}

// A value's text in the file: markup characters escaped, printable ASCII
// as it is, and every other byte the file can carry as a character
// reference of its value (&#xE9; for the byte 0xE9), which the import turns
// back into that byte. XML has no room for the other control characters:
// false for a value that holds one.
bool xml_text(const char* value, std::string* out) {
  out->clear();
  for (const char* p = value; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    switch (c) {
      case '&': *out += "&amp;"; continue;
      case '<': *out += "&lt;"; continue;
      case '>': *out += "&gt;"; continue;
      case '"': *out += "&quot;"; continue;
      case '\'': *out += "&apos;"; continue;
      default: break;
    }
    if (c >= 0x20 && c <= 0x7E) {
      *out += static_cast<char>(c);
    } else if (c >= 0x7F || c == '\t' || c == '\n' || c == '\r') {
      char ref[8];
      std::snprintf(ref, sizeof ref, "&#x%X;", c);
      *out += ref;
    } else {
      return false;
    }
  }
  return true;
}

// A host save writes a million of these: no formatting call per byte.
std::string byte_list(const uint8_t* bytes, int count, bool reversed) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  if (bytes == nullptr || count <= 0) return out;
  out.reserve(static_cast<std::size_t>(count) * 3);
  for (int i = 0; i < count; ++i) {
    const uint8_t b = bytes[reversed ? count - 1 - i : i];
    if (i != 0) out += ',';
    out += kHex[b >> 4];
    out += kHex[b & 0xf];
  }
  return out;
}

}  // namespace

ZV_API int CoreWriteXmlTag(FILE* file, const char* value, int kind, int type, const char* tag) {
  if (file == nullptr) return -1;
  if (g_depth > kMaxDepth) {
    TCIX_LOG(TCIX_LVL_ERROR, "Program Error: XML depth too large (> 0xf0)\n");
    return -1;
  }
  if (tag == nullptr) tag = "";
  int indent = kind == TCIX_XML_CLOSE ? g_depth - 1 : g_depth;
  std::string line(indent > 0 ? static_cast<std::size_t>(indent) * 2 : 0, ' ');
  if (kind == TCIX_XML_CLOSE) {
    line += std::string("</") + tag + ">\n";
    --g_depth;
  } else if (kind == TCIX_XML_OPEN) {
    line += std::string("<") + tag + ">\n";
    ++g_depth;
  } else {
    std::string text;
    if (value != nullptr && !xml_text(value, &text)) {
      // Written empty, the value would be lost on the next import.
      TCIX_LOG(TCIX_LVL_INFO, "The value of %s holds a control character the file cannot keep.\n", tag);
      return -1;
    }
    char letter = type_letter(type);
    line += std::string("<") + letter + tag + ">" + text + "</" + letter + tag + ">\n";
  }
  std::fputs(line.c_str(), file);
  return 0;
}

ZV_API int CoreWriteXmlComment(FILE* file, const char* text) {
  if (file == nullptr) return -1;
  std::fprintf(file, "<!-- %.249s -->\n", text != nullptr ? text : "");
  return 0;
}

ZV_API int CoreWriteArrayXML(FILE* file, const uint8_t* bytes, int count, const char* tag) {
  return CoreWriteXmlTag(file, byte_list(bytes, count, false).c_str(), TCIX_XML_LEAF, 2, tag);
}

ZV_API int CoreWriteIPAddressXML(FILE* file, ISCSIIPADDR address, const char* tag) {
  return CoreWriteArrayXML(file, address.IPAddress, address.Type == 0 ? 4 : 16, tag);
}

ZV_API char* CoreBytesToAscii(const uint8_t* bytes, int count, char* out) {
  if (out == nullptr) return nullptr;
  std::string text = byte_list(bytes, count, true);
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

ZV_API char* CoreBytesToAsciiNoEndian(const uint8_t* bytes, int count, char* out) {
  if (out == nullptr) return nullptr;
  std::string text = byte_list(bytes, count, false);
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

namespace {

struct Copy {
  std::size_t from;  // offset in the initialization block
  std::size_t width;
  std::size_t to;  // offset in the address control block
};

// The settings an address control block takes from the initialization
// block; values keep their byte order.
constexpr Copy kCopies[] = {
    {0x0e, 2, 0x02},    {0x10, 20, 0x04},   {0x24, 20, 0x18},   {0x38, 20, 0x2c},  {0x190, 32, 0x40},
    {0x1b0, 224, 0x60}, {0x2bc, 2, 0x160},  {0x2be, 2, 0x162},  {0x2c0, 2, 0x164}, {0x2c2, 2, 0x166},
    {0x2c4, 2, 0x168},  {0x2c6, 2, 0x16a},  {0x2c8, 2, 0x16c},  {0x2ce, 2, 0x16e}, {0x2d2, 2, 0x170},
    {0x2d4, 2, 0x172},  {0x2d6, 2, 0x174},  {0x2d8, 2, 0x176},  {0x2fa, 1, 0x178}, {0x2fb, 1, 0x179},
    {0x2fc, 1, 0x17a},  {0x2ff, 3, 0x17c},  {0x306, 2, 0x180},  {0x308, 2, 0x182}, {0x30b, 1, 0x184},
    {0x30c, 1, 0x185},  {0x30f, 1, 0x187},  {0x31c, 1, 0x188},  {0x332, 16, 0x19e}, {0x346, 16, 0x1b2},
    {0x35a, 16, 0x1c6}, {0x36e, 1, 0x1da},  {0x36f, 1, 0x1db},  {0x370, 1, 0x1dc}, {0x371, 1, 0x1dd},
    {0x372, 1, 0x1de},  {0x373, 8, 0x1df},  {0x37c, 4, 0x1e8},  {0x380, 4, 0x1ec}, {0x384, 4, 0x1f0},
    {0x388, 1, 0x1f4},  {0x389, 1, 0x1f5},  {0x3a0, 4, 0x20c},
};

// The type word after each of the three IPv6 addresses.
constexpr std::size_t kIPv6Types[] = {0x1ae, 0x1c2, 0x1d6};

constexpr bool copies_in_bounds() {
  for (const Copy& c : kCopies)
    if (c.from + c.width > sizeof(INITFWISCSI) || c.to + c.width > sizeof(ACBISCSI)) return false;
  for (std::size_t t : kIPv6Types)
    if (t + 2 > sizeof(ACBISCSI)) return false;
  return true;
}
static_assert(copies_in_bounds());
static_assert(offsetof(ACBISCSI, IPv6Address0) + offsetof(ISCSIIPADDR, Type) == 0x1ae);
static_assert(offsetof(ACBISCSI, IPv6DefaultRouterIPAddr) + offsetof(ISCSIIPADDR, Type) == 0x1d6);
static_assert(offsetof(INITFWISCSI, IPv6Address0) == 0x332);

}  // namespace

ZV_API int initFWToACB(INITFWISCSI initfw, ACBISCSI* acb) {
  if (acb == nullptr) return -1;
  auto* from = reinterpret_cast<const uint8_t*>(&initfw);
  auto* to = reinterpret_cast<uint8_t*>(acb);
  for (const Copy& c : kCopies) std::memcpy(to + c.to, from + c.from, c.width);
  std::span<uint8_t> out(to, sizeof(ACBISCSI));
  for (std::size_t t : kIPv6Types) zv::write_le<uint16_t>(out, t, 1);
  return 0;
}
