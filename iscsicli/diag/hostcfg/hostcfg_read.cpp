// Reading the host configuration file: the XML parser is fed a line at a
// time and its callbacks steer each leaf into its field by the same section
// descriptions the writer walks. Every value is gathered up to its end tag
// and clamped to its field there; nothing is written through a base the
// file did not set in this read.
#include <expat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "commands/options.h"
#include "diag/hostcfg/hostcfg_import.h"
#include "diag/stats/stats.h"
#include "support/tcix_log.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"
#include "zv/safefile.h"

namespace {

using tcixhost::Element;
using tcixhost::Kind;
using tcixhost::Section;

constexpr int kMaxEntries = 512;
constexpr int kLineBuffer = 1024;
constexpr int kLinePiece = 1022;
constexpr int kNameAnswer = 257;

enum SectionNo {
  kHost, kHbaRow, kPortRow, kInitFW, kDeviceInfo, kiSNSConfig, kPortalInfo, kNodeInfo, kNodeInfoISCSI,
  kChapTable, kChapEntry, kBootcodeInfo, kBootcodeData, kBootcodeDhcpData, kTgtTbl, kTargetEntry,
  kDeviceEntryiSCSI, kEndRow
};

const char kCorrupt[] = "The XML specified does not follow proper XML formatting and may be corrupt.\n";
const char kParseError[] =
    "There was a parsing error (%s) at line %d.\nText of line was \"%s\".\nThis file may be corrupt. \n";

hbaImportSection_t* row_named(const char* name) {
  // Leaves begin with their type letter; no section name begins with one.
  if (name[0] == 'a' || name[0] == 'b' || name[0] == 's') return nullptr;
  for (int i = 0; i < kImportSectionCount; ++i)
    if (std::strcmp(SectionNames[i].name, name) == 0) return &SectionNames[i];
  return nullptr;
}

// The record an element reaches from its section's base: directly, or
// through the pointer it names.
std::uint8_t* reach(void* base, const Element& e) {
  auto* b = static_cast<std::uint8_t*>(base);
  if (e.via != tcixhost::kDirect) {
    std::memcpy(&b, static_cast<std::uint8_t*>(base) + e.via, sizeof b);
    if (b == nullptr) return nullptr;
  }
  return b;
}

// The allocator warns about a null block: only what is there is freed.
void release(void* block) {
  if (block != nullptr) tcix_CoreFree(block);
}

void free_record(hbaEntry_t* r) {
  if (r == nullptr) return;
  if (r->TgtTbl != nullptr)
    for (int i = 0; i < kMaxEntries; ++i) release(r->TgtTbl[i].dev);
  for (HBACHAPENTRY*& e : r->ChapTbl.ct) {
    release(e);
    e = nullptr;
  }
  release(r->IFW);
  release(r->TgtTbl);
  release(r->hbaParms);
  release(r);
}

hbaEntry_t* new_record() {
  auto* r = static_cast<hbaEntry_t*>(tcix_CoreZMalloc(sizeof(hbaEntry_t)));
  if (r == nullptr) return nullptr;
  r->IFW = static_cast<hbaIFW_t*>(tcix_CoreZMalloc(sizeof(hbaIFW_t)));
  r->TgtTbl = static_cast<HBATgtEntry_t*>(tcix_CoreZMalloc(kMaxEntries * sizeof(HBATgtEntry_t)));
  r->hbaParms = static_cast<HBA_PARAMS*>(tcix_CoreZMalloc(sizeof(HBA_PARAMS)));
  if (r->IFW == nullptr || r->TgtTbl == nullptr || r->hbaParms == nullptr) {
    free_record(r);
    return nullptr;
  }
  return r;
}

// No section keeps a base into a record that was freed or finished: a
// section returned to through its enclosing link then skips its leaves.
void forget_bases() {
  for (int i = 0; i < kImportSectionCount; ++i) {
    SectionNames[i].base = nullptr;
    SectionNames[i].slots = nullptr;
  }
}

// A section starts: it becomes current and takes its base from the section
// it sits in, when that one describes it; anywhere else its leaves are
// skipped.
void start_section(hbaImportSection_t& row, hbaImportCursor_t* c) {
  hbaImport_LinkToPreviousSection(row.number, c);
  row.base = nullptr;
  row.desc = nullptr;
  row.slots = nullptr;
  const hbaImportSection_t* outer = row.enclosing;
  if (outer == nullptr || outer->base == nullptr || outer->desc == nullptr) return;
  for (const Element& e : outer->desc->elements) {
    if (e.section == nullptr || std::strcmp(e.section->name, row.name) != 0) continue;
    std::uint8_t* at = reach(outer->base, e);
    if (at == nullptr) return;
    row.desc = e.section;
    if (e.kind == Kind::Section) row.base = at + e.offset;
    else row.slots = at + e.offset;  // entry sections: the index leaf picks the base
    return;
  }
}

// The first refusal of the read: the leaf, why, and the line its end tag
// stands on. Later leaves are not taken.
void refuse(hbaImportCursor_t* c, const char* leaf, const char* format, std::size_t bound = 0) {
  if (c->refused[0] != '\0') return;
  char why[128];
  std::snprintf(why, sizeof why, format, bound);
  std::snprintf(c->refused, sizeof c->refused, "<%s> %s", leaf, why);
  c->refusedLine =
      c->parser != nullptr ? static_cast<int>(XML_GetCurrentLineNumber(static_cast<XML_Parser>(c->parser))) : 0;
}

// The index leaf of a CHAP or target entry: the entry is created zero-filled
// (an entry the file names twice is emptied again) and becomes the base. An
// index the tables cannot hold is refused, never wrapped or passed over: the
// set that applies the table would delete the entry the file meant.
void take_index(hbaImportCursor_t* c, const char* leaf, const std::uint8_t* bytes, int n) {
  hbaImportSection_t* row = c->section;
  if (row == nullptr || row->slots == nullptr) return;
  if (n == 0) {
    refuse(c, leaf, "gives no entry index");
    return;
  }
  if (n > 2) {
    refuse(c, leaf, "has more bytes than its field of %zu", 2);
    return;
  }
  const int index = bytes[0] | (n > 1 ? bytes[1] << 8 : 0);
  if (index >= kMaxEntries) {
    refuse(c, leaf, "is past the table's %zu entries", kMaxEntries);
    return;
  }
  if (row->number == kChapEntry) {
    auto** slots = static_cast<HBACHAPENTRY**>(row->slots);
    if (slots[index] == nullptr) slots[index] = static_cast<HBACHAPENTRY*>(tcix_CoreZMalloc(sizeof(HBACHAPENTRY)));
    else std::memset(slots[index], 0, sizeof(HBACHAPENTRY));
    row->base = slots[index];
  } else if (row->number == kTargetEntry) {
    HBATgtEntry_t* table = nullptr;
    std::memcpy(&table, row->slots, sizeof table);
    if (table == nullptr) return;
    HBATgtEntry_t& entry = table[index];
    if (entry.dev == nullptr) entry.dev = static_cast<DEVICEENTRYISCSI*>(tcix_CoreZMalloc(sizeof(DEVICEENTRYISCSI)));
    else std::memset(entry.dev, 0, sizeof(DEVICEENTRYISCSI));
    row->base = entry.dev != nullptr ? &entry : nullptr;
  }
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "12,34" → the bytes in order, each part read as a hexadecimal number
// (leading blanks and "0x" allowed, up to its first other character);
// empty parts are skipped. A part above ff sets `wide`: no byte holds it.
int split_bytes(const char* value, int length, std::uint8_t* out, int max, bool* wide) {
  int n = 0;
  int i = 0;
  *wide = false;
  while (i < length && n < max) {
    while (i < length && value[i] == ',') ++i;
    if (i >= length) break;
    while (i < length && (value[i] == ' ' || value[i] == '\t' || value[i] == '\r' || value[i] == '\n')) ++i;
    if (i + 1 < length && value[i] == '0' && (value[i + 1] == 'x' || value[i + 1] == 'X')) i += 2;
    unsigned v = 0;
    for (int d; i < length && (d = hex_digit(value[i])) >= 0; ++i) {
      v = (v << 4) | static_cast<unsigned>(d);
      if (v > 0xff) {
        *wide = true;
        v &= 0xff;
      }
    }
    while (i < length && value[i] != ',') ++i;
    out[n++] = static_cast<std::uint8_t>(v);
  }
  return n;
}

// A text as the parser hands it (UTF-8) back into the bytes the writer
// wrote: it writes each byte above 0x7E as a character of that value
// (U+0080 to U+00FF), so each such character is one byte again; any other
// character stays as it is. In place; the new length.
int text_bytes(char* text, int length) {
  int out = 0;
  for (int i = 0; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < length ? static_cast<unsigned char>(text[i + 1]) : 0;
    if ((b == 0xC2 || b == 0xC3) && (next & 0xC0) == 0x80) {
      text[out++] = static_cast<char>(((b & 0x03) << 6) | (next & 0x3F));
      ++i;
    } else {
      text[out++] = static_cast<char>(b);
    }
  }
  text[out] = '\0';
  return out;
}

// Texts whose field a setting of the port fills to its own length: the
// file takes what the setting takes. Every other text keeps its terminator
// inside its field.
struct TextChars {
  const char* section;
  const char* leaf;
  std::size_t chars;
};
constexpr TextChars kTextChars[] = {
    {"InitFW", "iSCSIName", 223},  // the name field of the adapter's control block
    {"InitFW", "Alias", 32},
    {"NodeInfoISCSI", "Alias", 32},
};

std::size_t text_chars(const hbaImportCursor_t* c, const Element& e) {
  const char* section = c->section != nullptr ? c->section->name : "";
  for (const TextChars& t : kTextChars)
    if (std::strcmp(t.section, section) == 0 && std::strcmp(t.leaf, e.name) == 0)
      return t.chars < e.field ? t.chars : e.field;
  return e.field - 1;
}

// Lengths that count bytes of a field beside them: a length past that field
// would have the secret or identifier read beyond it.
struct LengthBound {
  const char* leaf;
  std::size_t bound;
};
constexpr LengthBound kLengthBounds[] = {
    {"ChapSecretLength", tcixhost::kChapSecretMax},
    {"VendorIDLength", sizeof(BOOTCODEDHCPISCSI::VendorID)},
    {"AltClientIDLength", sizeof(BOOTCODEDHCPISCSI::AltClientID)},
};

// The leaf's gathered value into its field, whole or not at all: a value its
// field cannot hold (a longer text, more bytes, a byte above ff, a length
// past what it measures) refuses the file.
void decode_leaf(hbaImportCursor_t* c, const char* leaf) {
  const int kind = c->leafKind;
  c->leafKind = -1;
  c->inSecret = false;
  if (kind == -1 || c->refused[0] != '\0') return;
  if (c->valueOverflow) {
    refuse(c, leaf, "is longer than any value of the file (%zu characters)", kImportValueMax - 1);
    return;
  }
  c->value[c->valueLen] = '\0';
  std::uint8_t bytes[kImportValueMax / 2 + 1];
  bool wide = false;
  if (kind == 3) {
    const int n = split_bytes(c->value, c->valueLen, bytes, static_cast<int>(sizeof bytes), &wide);
    if (wide) {
      refuse(c, leaf, "has a byte above ff");
      return;
    }
    hbaDiag_chg_endian(bytes, static_cast<unsigned>(n));
    take_index(c, leaf, bytes, n);
    return;
  }
  const Element* e = c->leaf;
  auto* dest = static_cast<std::uint8_t*>(c->leafDest);
  if (e == nullptr || dest == nullptr) return;
  if (kind == 1) {
    const int length = text_bytes(c->value, c->valueLen);
    const auto first = static_cast<unsigned char>(c->value[0]);
    const std::size_t len = first <= 32 ? 0 : static_cast<std::size_t>(length);
    const std::size_t chars = text_chars(c, *e);
    if (len > chars) {
      refuse(c, leaf, "is longer than its field of %zu characters", chars);
      return;
    }
    std::memcpy(dest, c->value, len);
    if (len < e->field) dest[len] = 0;
    return;
  }
  const int n = split_bytes(c->value, c->valueLen, bytes, static_cast<int>(sizeof bytes), &wide);
  if (wide) {
    refuse(c, leaf, "has a byte above ff");
    return;
  }
  if (kind == 0) hbaDiag_chg_endian(bytes, static_cast<unsigned>(n));
  // An address is its 4 IPv4 or 16 IPv6 bytes: any other count fills part
  // of the record, and the type the count gives is lost.
  if (e->kind == Kind::Ip && n != 4 && n != 16) {
    refuse(c, leaf, "is no address of 4 or 16 bytes");
    return;
  }
  std::size_t room = e->field;
  if (e->kind == Kind::Ip) room = sizeof(ISCSIIPADDR::IPAddress);
  // The file may carry a field wider than the record keeps (as zeros).
  const std::size_t carried = e->width > room ? e->width : room;
  if (static_cast<std::size_t>(n) > carried) {
    refuse(c, leaf, "has more bytes than its field of %zu", carried);
    return;
  }
  for (std::size_t i = room; i < static_cast<std::size_t>(n); ++i)
    if (bytes[i] != 0) {
      refuse(c, leaf, "does not fit its field of %zu bytes", room);
      return;
    }
  if (e->kind == Kind::Number)
    for (const LengthBound& b : kLengthBounds)
      if (std::strcmp(b.leaf, e->name) == 0 && n > 0 && (bytes[0] > b.bound || (n > 1 && bytes[1] != 0))) {
        refuse(c, leaf, "is past the %zu bytes it counts", b.bound);
        return;
      }
  const std::size_t taken = static_cast<std::size_t>(n) < room ? static_cast<std::size_t>(n) : room;
  std::memcpy(dest, bytes, taken);
  // The writer's own rule: 16 address bytes are an IPv6 address.
  if (e->kind == Kind::Ip) {
    ISCSIIPADDR* address = reinterpret_cast<ISCSIIPADDR*>(dest);
    address->Type = n == 16 ? 1 : 0;
  }
}

bool is_leaf_kind(Kind k) {
  return k == Kind::Number || k == Kind::Array || k == Kind::Text || k == Kind::Ip || k == Kind::Secret;
}

// A leaf starts inside the current section: find its field by the name
// after its type letter among the leaves the import takes back.
void start_leaf(const char* name, hbaImportCursor_t* c) {
  hbaImportSection_t* row = c->section;
  c->leafKind = -1;
  c->leaf = nullptr;
  c->leafDest = nullptr;
  c->valueLen = 0;
  c->valueOverflow = false;
  c->inSecret = false;
  if (row == nullptr || row->desc == nullptr || name[0] == '\0') return;
  const char* bare = name + 1;
  for (const Element& e : row->desc->elements) {
    if (e.name[0] != bare[0] || std::strcmp(e.name, bare) != 0) continue;
    if (e.kind == Kind::Index) {
      if (row->slots != nullptr) c->leafKind = 3;
      return;
    }
    if (!e.read || !is_leaf_kind(e.kind) || row->base == nullptr) return;
    // A letter other than the field's own would put bytes in a text field
    // without its terminator, or a text in a number.
    if (name[0] != e.letter) return;
    std::uint8_t* at = reach(row->base, e);
    if (at == nullptr) return;
    c->leaf = &e;
    c->leafDest = at + e.offset;
    c->leafKind = hbaImport_getDataType(name);
    c->inSecret = e.kind == Kind::Secret;
    return;
  }
}

int section_handler(int number, hbaImportCursor_t* c, const char* name, int event) {
  hbaImportSection_t& row = SectionNames[number];
  if (event == 1) {
    // Host and the two tables hold only sections.
    if (number == kHost || number == kChapTable || number == kBootcodeInfo || number == kTgtTbl) return 0;
    start_leaf(name, c);
    return 0;
  }
  c->leafKind = -1;
  switch (number) {
    case kHost:
      c->state = 0;
      return 0;
    case kHbaRow:
      hbaImport_LinkToPreviousSection(number, c);
      // Its leaves reach the record of its own port section only.
      row.desc = &tcixhost::kHba;
      row.base = nullptr;
      return 0;
    case kPortRow: {
      hbaImport_LinkToPreviousSection(number, c);
      row.base = nullptr;
      row.desc = nullptr;
      if (row.enclosing == nullptr || row.enclosing->number != kHbaRow) return 0;
      hbaEntry_t* r = new_record();
      if (r == nullptr) return 0;
      // A record not stored yet (a second port in one hba, or an hba that
      // never ended) is replaced: only one is pending at a time.
      if (c->current != nullptr) free_record(c->current);
      forget_bases();
      c->current = r;
      c->state = 0;
      row.base = r;
      row.desc = &tcixhost::kPort;
      SectionNames[kHbaRow].base = r;
      return 0;
    }
    default:
      start_section(row, c);
      return 0;
  }
}

// The hba element ended: its record goes to the next free position; one
// beyond the list's 32 is dropped with one warning.
void store_record(hbaImportCursor_t* c) {
  hbaImportSection_t& hba = SectionNames[kHbaRow];
  hbaEntry_t* r = static_cast<hbaEntry_t*>(hba.base);
  hba.base = nullptr;
  if (r == nullptr || r != c->current) return;
  c->current = nullptr;
  if (c->list == nullptr || c->portCount >= kImportMaxHbas) {
    if (!c->warnedFull) {
      TCIX_LOG(TCIX_LVL_WARNING, "The XML file holds more than %d hbas; the rest are skipped.\n", kImportMaxHbas);
      c->warnedFull = true;
    }
    free_record(r);
    forget_bases();
    return;
  }
  r->tableInst = c->portCount;
  c->list[c->portCount++] = r;
}

// The line as the parse-error message shows it: a CHAP secret's value is
// never shown.
void masked_line(const char* line, bool secret, char* out, std::size_t size) {
  std::snprintf(out, size, "%s", line);
  if (secret) {
    for (char* p = out; *p != '\0'; ++p)
      if (*p != '\n' && *p != '\r') *p = '*';
    return;
  }
  for (char* at = std::strstr(out, "ChapSecret"); at != nullptr; at = std::strstr(at + 1, "ChapSecret")) {
    if (at > out && at[-1] == '/') continue;
    char* p = std::strchr(at, '>');
    if (p == nullptr) break;
    for (++p; *p != '\0' && *p != '<' && *p != '\n'; ++p) *p = '*';
  }
}

void report_parse_error(XML_Parser parser, int line_no, const char* line, bool secret) {
  char shown[kLineBuffer];
  masked_line(line, secret, shown, sizeof shown);
  TCIX_LOG(TCIX_LVL_ERROR, kParseError, XML_ErrorString(XML_GetErrorCode(parser)), line_no, shown);
}

void pair_ports(hbaEntry_t** list, int count) {
  int adapter = 0;
  for (int i = 0; i < count; ++i) {
    hbaEntry_t* r = list[i];
    if (r->hbaPort == 1) continue;
    r->hbaNumber = adapter;
    const char* serial = reinterpret_cast<const char*>(r->PortalInfo.SerialNumber);
    const std::size_t len = strnlen(serial, sizeof r->PortalInfo.SerialNumber);
    for (int j = i + 1; j < count; ++j) {
      const char* other = reinterpret_cast<const char*>(list[j]->PortalInfo.SerialNumber);
      if (strnlen(other, sizeof list[j]->PortalInfo.SerialNumber) == len && std::memcmp(serial, other, len) == 0) {
        list[j]->hbaNumber = adapter;
        list[j]->hbaPort = 1;
        break;
      }
    }
    ++adapter;
  }
}

}  // namespace

// Declared with C linkage in the header; defined here with its rows.
ZV_EXPORT hbaImportSection_t SectionNames[kImportSectionCount + 1] = {
    {kHost, "Host", nullptr, hbaImport_HostHandler, nullptr, nullptr, nullptr},
    {kHbaRow, "hba", nullptr, hbaImport_hbaHandler, nullptr, nullptr, nullptr},
    {kPortRow, "port", nullptr, hbaImport_portHandler, nullptr, nullptr, nullptr},
    {kInitFW, "InitFW", nullptr, hbaImport_InitFWHandler, nullptr, nullptr, nullptr},
    {kDeviceInfo, "DeviceInfo", nullptr, hbaImport_DeviceInfoHandler, nullptr, nullptr, nullptr},
    {kiSNSConfig, "iSNSConfig", nullptr, hbaImport_iSNSConfigHandler, nullptr, nullptr, nullptr},
    {kPortalInfo, "PortalInfo", nullptr, hbaImport_PortalInfoHandler, nullptr, nullptr, nullptr},
    {kNodeInfo, "NodeInfo", nullptr, hbaImport_NodeInfoHandler, nullptr, nullptr, nullptr},
    {kNodeInfoISCSI, "NodeInfoISCSI", nullptr, hbaImport_NodeInfoISCSIHandler, nullptr, nullptr, nullptr},
    {kChapTable, "ChapTable", nullptr, hbaImport_ChapTableHandler, nullptr, nullptr, nullptr},
    {kChapEntry, "ChapEntry", nullptr, hbaImport_ChapEntryHandler, nullptr, nullptr, nullptr},
    {kBootcodeInfo, "BootcodeInfo", nullptr, hbaImport_BootcodeInfoHandler, nullptr, nullptr, nullptr},
    {kBootcodeData, "BootcodeData", nullptr, hbaImport_BootcodeDataHandler, nullptr, nullptr, nullptr},
    {kBootcodeDhcpData, "BootcodeDhcpData", nullptr, hbaImport_BootcodeDhcpDataHandler, nullptr, nullptr, nullptr},
    {kTgtTbl, "TgtTbl", nullptr, hbaImport_TgtTblHandler, nullptr, nullptr, nullptr},
    {kTargetEntry, "TargetEntry", nullptr, hbaImport_TargetEntryHandler, nullptr, nullptr, nullptr},
    {kDeviceEntryiSCSI, "DeviceEntryiSCSI", nullptr, hbaImport_DeviceEntryiSCSIHandler, nullptr, nullptr, nullptr},
    {kEndRow, "End", nullptr, nullptr, nullptr, nullptr, nullptr},
};

extern "C" {

#define SECTION_HANDLER(fn, row) \
  ZV_API int fn(const char* name, hbaImportCursor_t* cursor, int event) { return section_handler(row, cursor, name, event); }
SECTION_HANDLER(hbaImport_HostHandler, kHost)
SECTION_HANDLER(hbaImport_hbaHandler, kHbaRow)
SECTION_HANDLER(hbaImport_portHandler, kPortRow)
SECTION_HANDLER(hbaImport_InitFWHandler, kInitFW)
SECTION_HANDLER(hbaImport_DeviceInfoHandler, kDeviceInfo)
SECTION_HANDLER(hbaImport_iSNSConfigHandler, kiSNSConfig)
SECTION_HANDLER(hbaImport_PortalInfoHandler, kPortalInfo)
SECTION_HANDLER(hbaImport_NodeInfoHandler, kNodeInfo)
SECTION_HANDLER(hbaImport_NodeInfoISCSIHandler, kNodeInfoISCSI)
SECTION_HANDLER(hbaImport_ChapTableHandler, kChapTable)
SECTION_HANDLER(hbaImport_ChapEntryHandler, kChapEntry)
SECTION_HANDLER(hbaImport_BootcodeInfoHandler, kBootcodeInfo)
SECTION_HANDLER(hbaImport_BootcodeDataHandler, kBootcodeData)
SECTION_HANDLER(hbaImport_BootcodeDhcpDataHandler, kBootcodeDhcpData)
SECTION_HANDLER(hbaImport_TgtTblHandler, kTgtTbl)
SECTION_HANDLER(hbaImport_TargetEntryHandler, kTargetEntry)
SECTION_HANDLER(hbaImport_DeviceEntryiSCSIHandler, kDeviceEntryiSCSI)
#undef SECTION_HANDLER

ZV_API int hbaImport_LinkToPreviousSection(int section, hbaImportCursor_t* cursor) {
  if (cursor == nullptr || section < 0 || section >= kImportSectionCount) return TCIX_ERR_INVALID_PARAM;
  hbaImportSection_t& row = SectionNames[section];
  // A section nested in itself keeps its own outer link: never a loop.
  if (cursor->section != &row) row.enclosing = cursor->section;
  cursor->section = &row;
  return TCIX_OK;
}

ZV_API int hbaImport_getDataType(const char* name) {
  if (name == nullptr) return -1;
  switch (name[0]) {
    case 'a': return 2;
    case 'b': return 0;
    case 's': return 1;
    default: return -1;
  }
}

ZV_API void hbaImport_startElement(void* cursor, const char* name, const char** /*attributes*/) {
  auto* c = static_cast<hbaImportCursor_t*>(cursor);
  ++c->depth;
  if (hbaImportSection_t* row = row_named(name)) {
    row->handler(name, c, 0);
    return;
  }
  if (c->section != nullptr) c->section->handler(name, c, 1);
  else c->leafKind = -1;
}

ZV_API void hbaImport_endElement(void* cursor, const char* name) {
  auto* c = static_cast<hbaImportCursor_t*>(cursor);
  --c->depth;
  hbaImportSection_t* row = row_named(name);
  if (row == nullptr) {
    decode_leaf(c, name);
    return;
  }
  c->leafKind = -1;
  if (row->number == kHbaRow) {
    store_record(c);
    c->state = 1;
  } else if (row->number == kHost) {
    c->state = 2;
  } else {
    c->section = row->enclosing;
  }
}

ZV_API void hbaImport_charHandler(void* cursor, const char* text, int length) {
  auto* c = static_cast<hbaImportCursor_t*>(cursor);
  if (c->leafKind == -1 || length <= 0) return;
  // Longer than any value the file may hold: the leaf is skipped.
  if (c->valueLen + length > kImportValueMax - 1) {
    c->valueOverflow = true;
    return;
  }
  std::memcpy(c->value + c->valueLen, text, static_cast<std::size_t>(length));
  c->valueLen += length;
}

ZV_API int hbaImport_ImportHbaFromFile(hbaEntry_t** list, int* count, const char* path) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (parser == nullptr) return TCIX_ERR_INVALID_PARAM;
  char answer[kNameAnswer] = "";
  if (path == nullptr) {
    TCIX_LOG(TCIX_LVL_INFO, "What is the filename you would like to get the HBA configuration from? ");
    if (ui_readUserInput(answer, sizeof answer) != TCIX_OK) answer[0] = '\0';
    path = answer;
  }
  // Only a regular file: a device never ends, and a FIFO would hold the
  // open itself until someone writes to it.
  std::FILE* file = path[0] != '\0' && cl_checkInputFile(path) == TCIX_OK ? zv::fopen_regular_read(path) : nullptr;
  if (file == nullptr) {
    TCIX_LOG(TCIX_LVL_ERROR, "That filename is invalid.\n");
    if (path[0] != '\0' && checkPause() == TCIX_OK) ui_pause(nullptr);
    XML_ParserFree(parser);
    if (count != nullptr) *count = 0;
    return TCIX_ERR_BAD_FILE;
  }

  hbaImportCursor_t cursor{};
  cursor.state = 3;
  cursor.leafKind = -1;
  cursor.list = list;
  cursor.parser = parser;
  for (int i = 0; i < kImportSectionCount; ++i) {
    SectionNames[i].enclosing = nullptr;
    SectionNames[i].base = nullptr;
    SectionNames[i].desc = nullptr;
    SectionNames[i].slots = nullptr;
  }
  XML_SetUserData(parser, &cursor);
  XML_SetElementHandler(parser, hbaImport_startElement, hbaImport_endElement);
  XML_SetCharacterDataHandler(parser, hbaImport_charHandler);

  int result = TCIX_OK;
  int line_no = 0;
  char line[kLineBuffer];
  for (;;) {
    line[0] = '\0';
    if (std::fgets(line, kLinePiece + 1, file) == nullptr) {
      TCIX_LOG(TCIX_LVL_ERROR, kCorrupt);
      cursor.state = 2;
      result = TCIX_ERR_BAD_FILE;
      break;
    }
    ++line_no;
    const bool secret_before = cursor.inSecret;
    // fgets stops at a NUL byte's line end only; the parser gets what was read.
    const int len = static_cast<int>(strnlen(line, kLinePiece));
    if (XML_Parse(parser, line, len, 0) == XML_STATUS_ERROR) {
      // The parser takes nothing after its first error: the rest of the
      // file would only repeat it, a line each.
      report_parse_error(parser, line_no, line, secret_before || cursor.inSecret);
      result = TCIX_ERR_BAD_FILE;
      break;
    }
    if (cursor.refused[0] != '\0') {
      TCIX_LOG(TCIX_LVL_ERROR, "Line %d of %s: %s; nothing is imported.\n",
               cursor.refusedLine > 0 ? cursor.refusedLine : line_no, path, cursor.refused);
      result = TCIX_ERR_BAD_FILE;
      break;
    }
    if (cursor.state == 1) cursor.state = 0;
    if (cursor.state == 2 || result != TCIX_OK) break;
  }
  if (XML_Parse(parser, "", 0, 1) == XML_STATUS_ERROR) {
    if (result == TCIX_OK)
      report_parse_error(parser, static_cast<int>(XML_GetCurrentLineNumber(parser)), "", false);
    result = TCIX_ERR_BAD_FILE;
  }
  XML_ParserFree(parser);
  std::fclose(file);
  // A record whose hba never ended is not kept.
  if (cursor.current != nullptr) {
    free_record(cursor.current);
    cursor.current = nullptr;
  }
  forget_bases();
  if (count != nullptr) *count = cursor.portCount;
  if (list != nullptr) pair_ports(list, cursor.portCount);
  return result;
}

ZV_API int hbaImport_ImportAndUserInput_GetCount(int* count, const char* path) {
  if (count == nullptr || path == nullptr) return TCIX_OK;
  hbaEntry_t* list[kImportMaxHbas] = {};
  const int rc = hbaImport_ImportHbaFromFile(list, count, path);
  hbaImport_freeHbas(list);
  return rc;
}

ZV_API hbaEntry_t** hbaImport_freeHbas(hbaEntry_t** list) {
  if (list == nullptr) return list;
  for (int i = 0; i < kImportMaxHbas && list[i] != nullptr; ++i) {
    free_record(list[i]);
    list[i] = nullptr;
  }
  return list;
}

}  // extern "C"
