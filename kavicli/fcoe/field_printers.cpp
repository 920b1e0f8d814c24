// The engine's field printers and extractors. The printers trust the row
// against the block (the table walks check the length); the extractors
// bound what they write by the buffer they are given.
#include "fcoe/field_printers.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/corestruc.h"
#include "core/print.h"

namespace {

// Prints one field of a counter block, or extracts it into a caller's buffer, using a descriptor
// row that gives its offset, size, name and tags. The printers build a line from label, value and
// closing tag, and the global bXmlOutPut picks XML tags or the plain name. Coded bytes are looked
// up in tables that end at Value -1. Callers without a row find one by offset or by name; those
// walks stop at the block's length, and the value is then read through the same extractors.
void dprint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void dprint(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  tcfxDiagnosticsPrint(text);
}

// Descriptor rows and code entries may leave strings null, and a null given to %s is undefined, so
// it becomes an empty string here.
const char* safe(const char* s) { return s != nullptr ? s : ""; }

// Starts a line with the opening tag or the name, right-aligned to 21 columns. The raw form puts a
// space after the XML tag because a run of separate byte values follows it.
void label(const StatTableEntry* row, bool raw = false) {
  if (bXmlOutPut)
    dprint(raw ? "%21s " : "%21s", safe(row->XmlOpen));
  else
    dprint("%21s: ", safe(row->Name));
}

void close_tag(const StatTableEntry* row) {
  if (bXmlOutPut) dprint("%21s", safe(row->XmlClose));
}

const AlderCodeEntry* codes(const StatTableEntry* row) { return static_cast<const AlderCodeEntry*>(row->CodeTable); }

// Appends text to buffer, cut to size.
void append(char* buffer, std::size_t size, const char* text) {
  // The buffer must already hold a terminated string. With size 8 and "abcde" in it, three bytes
  // remain, so appending "xyz" leaves "abcdexy" and the terminator.
  const std::size_t used = std::strlen(buffer);
  if (used + 1 >= size) return;
  std::snprintf(buffer + used, size - used, "%s", text);
}

// The first byte is the most significant: 0x12 0x34 gives 0x1234. Callers keep n at eight or less,
// since further bytes would push the first ones out of the result.
std::uint64_t big_endian(const std::uint8_t* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

}  // namespace

extern "C" {

// The counter width comes from the caller, not from row->Size. A width other than 2, 4 or 8 reads
// no bytes and prints 0.
void Alder_PrintByteData(const StatTableEntry* row, const std::uint8_t* data, int size) {
  if (row == nullptr || data == nullptr) return;
  label(row);
  std::uint64_t v = 0;
  const int n = size == 8 || size == 4 || size == 2 ? size : 0;
  // Going from the last byte down makes the field little-endian: 0x34 0x12 becomes 0x1234 and
  // prints as 4660. Alder_GetRawData takes the opposite byte order.
  for (int i = n - 1; i >= 0; --i) v = v << 8 | data[row->Offset + i];
  dprint("%llu", static_cast<unsigned long long>(v));
  close_tag(row);
  dprint("\n");
}

void Alder_PrintRawData(const StatTableEntry* row, const std::uint8_t* data) {
  if (row == nullptr || data == nullptr) return;
  label(row, true);
  const std::uint8_t* field = data + row->Offset;
  // Bytes are shown from the highest offset to the lowest, so a little-endian field reads with its
  // most significant byte first.
  for (int p = row->Size - 1; p >= 0; --p) {
    dprint("0x%02x ", field[p]);
    if ((p + 1) % 8 == 0 && p != row->Size - 1) dprint("\n%23s", "");
  }
  dprint("\n");
  close_tag(row);
}

void Alder_PrintByteTableData(const StatTableEntry* row, const std::uint8_t* data) {
  if (row == nullptr || data == nullptr) return;
  label(row);
  if (const AlderCodeEntry* e = codes(row)) {
    // A byte is 0 to 255 and can't equal -1, so an unlisted value stops on the end entry and that
    // entry's own text is printed. With duplicate values the first entry wins.
    const std::uint8_t b = data[row->Offset];
    while (e->Value != -1 && e->Value != b) ++e;
    dprint("%s\n", safe(bXmlOutPut ? e->XmlOpen : e->Text));
  }
  close_tag(row);
}

void Alder_PrintBitTableData(const StatTableEntry* row, const std::uint8_t* data) {
  if (row == nullptr || data == nullptr || codes(row) == nullptr) return;
  const std::uint8_t b = data[row->Offset];
  bool first = true;
  // Every entry gets its own line, whether its bit is set or not. For byte 0x05, mask 0x04 shows
  // 0x1 and mask 0x02 shows 0x0. The tags come from the entry, so label and close_tag aren't used.
  for (const AlderCodeEntry* e = codes(row); e->Value != -1; ++e) {
    if (!first) dprint("\n%22s", "");
    first = false;
    const int bit = (b & e->Value) != 0 ? 1 : 0;
    if (bXmlOutPut)
      dprint("%s 0x%x %s", safe(e->XmlOpen), bit, safe(e->XmlClose));
    else
      dprint("-%s: 0x%x", safe(e->Text), bit);
  }
  dprint("\n");
}

// Gathers the texts of the set bits in work, each followed by a space, and prints them in one go.
// With no listed bit set, nothing is printed and work is left empty.
void Alder_PrintBitTableDataCode(const StatTableEntry* row, const std::uint8_t* data, char* work) {
  if (row == nullptr || data == nullptr || work == nullptr || codes(row) == nullptr) return;
  work[0] = '\0';
  const std::uint8_t b = data[row->Offset];
  for (const AlderCodeEntry* e = codes(row); e->Value != -1; ++e) {
    if ((b & e->Value) == 0) continue;
    append(work, 256, safe(e->Text));
    append(work, 256, " ");
  }
  if (work[0] != '\0') dprint("%s", work);
}

void Alder_PrintAsciiData(const StatTableEntry* row, const std::uint8_t* data) {
  if (row == nullptr || data == nullptr) return;
  label(row);
  char text[32] = "";
  // At most 31 characters are taken, leaving room for the terminator, as the field itself need not
  // have one.
  const std::size_t n = row->Size < sizeof text - 1 ? row->Size : sizeof text - 1;
  std::memcpy(text, data + row->Offset, n);
  text[n] = '\0';
  char line[40];
  std::snprintf(line, sizeof line, "%s ", text);
  tcfxPrint(line);
  close_tag(row);
}

char* Alder_GetByteData(const StatTableEntry* row, const std::uint8_t* data, int, int index, char* buffer,
                        std::size_t size) {
  if (row == nullptr || data == nullptr || buffer == nullptr || size == 0) return buffer;
  // The byte is written in hex without padding, so 0x0a gives "a". Nothing here checks index
  // against the row or the block.
  std::snprintf(buffer, size, "%x", data[row->Offset + index]);
  return buffer;
}

char* Alder_GetAsciiData(const StatTableEntry* row, const std::uint8_t* data, char* buffer, std::size_t size) {
  // Bad arguments give null here, whereas the other extractors hand the buffer back.
  if (row == nullptr || data == nullptr || buffer == nullptr || size == 0) return nullptr;
  const std::size_t n = row->Size < size - 1 ? row->Size : size - 1;
  std::memcpy(buffer, data + row->Offset, n);
  buffer[n] = '\0';
  return buffer;
}

char* Alder_GetBitDataCodeTable(const StatTableEntry* row, const std::uint8_t* data, const AlderCodeEntry* table,
                                char* buffer, std::size_t size, int join) {
  if (row == nullptr || data == nullptr || table == nullptr || buffer == nullptr || size == 0) return buffer;
  buffer[0] = '\0';
  const std::uint8_t b = data[row->Offset];
  // With join set, the texts of all set bits are collected; without it each match overwrites the
  // one before, so the last one stays. For byte 0x03 and masks 1 "A" and 2 "B", the results are "A
  // B " and "B".
  for (const AlderCodeEntry* e = table; e->Value != -1; ++e) {
    if ((b & e->Value) == 0) continue;
    if (join) {
      append(buffer, size, safe(e->Text));
      append(buffer, size, " ");
    } else {
      std::snprintf(buffer, size, "%s", safe(e->Text));
    }
  }
  return buffer;
}

char* Alder_GetByteTableDataCode(const StatTableEntry* row, const std::uint8_t* data, const AlderCodeEntry* table,
                                 char* buffer, std::size_t size) {
  if (row == nullptr || data == nullptr || table == nullptr || buffer == nullptr || size == 0) return buffer;
  const std::uint8_t b = data[row->Offset];
  const AlderCodeEntry* e = table;
  while (e->Value != -1 && e->Value != b) ++e;
  std::snprintf(buffer, size, "%s", safe(e->Text));
  return buffer;
}

// Writes at most the closing tag itself; the text, cut to 31 characters, goes back in the block
// for the caller to print and release.
char* Alder_PrintByteTableDataCode(const StatTableEntry* row, const std::uint8_t* data, const AlderCodeEntry* table) {
  auto* block = static_cast<char*>(CoreZMalloc(32));
  if (block == nullptr) return nullptr;
  Alder_GetByteTableDataCode(row, data, table, block, 32);
  if (bXmlOutPut && row != nullptr) close_tag(row);
  return block;
}

// The row of offset, walking while rows lie below length; null past the end.
static const StatTableEntry* row_at(const StatTableEntry* table, std::uint32_t length, int offset) {
  if (table == nullptr) return nullptr;
  for (const StatTableEntry* r = table; r->Offset != kStatRowEnd; ++r) {
    // The first row at or beyond length ends the search, so rows must be in rising offset order to
    // be found. Rows with a negative offset, other than the end marker, are stepped over.
    if (r->Offset >= 0 && static_cast<std::uint32_t>(r->Offset) >= length) return nullptr;
    if (r->Offset == offset) return r;
  }
  return nullptr;
}

char* Alder_GetFieldData(const std::uint8_t* data, std::uint32_t length, const AlderCodeEntry* codeTable, int type,
                         int offset, char* buffer, std::size_t size, const StatTableEntry* table) {
  // Refusals return the buffer untouched, so a caller that must tell them from a result has to set
  // its content beforehand.
  if (data == nullptr || buffer == nullptr || size == 0 || offset < 0) return buffer;
  const StatTableEntry* row = row_at(table, length, offset);
  if (row == nullptr) return buffer;
  std::size_t width = 0;
  switch (type) {
    case kAlderBitCodeList:
      // No further length check is needed: row_at accepted the offset as inside the block, and a
      // single byte is read.
      return Alder_GetBitDataCodeTable(row, data, codeTable, buffer, size, 1);
    case kAlderCounter8:
      width = 8;
      break;
    case kAlderCounter4:
      width = 4;
      break;
    case kAlderCounter2:
      width = 2;
      break;
    case kAlderText:
      // The field's bytes are only those inside the block.
      if (static_cast<std::uint32_t>(offset) + row->Size > length) return buffer;
      return Alder_GetAsciiData(row, data, buffer, size);
    case kAlderSection:
    case kAlderNothing:
    case kAlderBitTable:
    case kAlderByteTable:
    case kAlderRaw:
      return buffer;
    default:
      tcfxDiagnosticsPrint("Incorrect Data Type\n");
      return buffer;
  }
  // The whole counter must fit: offset 20 with width 8 is refused when length is 24.
  if (static_cast<std::uint32_t>(offset) + width > length) return buffer;
  buffer[0] = '\0';
  for (std::size_t i = 0; i < width; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%x", data[offset + static_cast<int>(i)]);
    append(buffer, size, hex);
  }
  return buffer;
}

const StatTableEntry* Alder_GetFieldEntry(const std::uint8_t*, std::uint32_t length, const char* name,
                                          const StatTableEntry* table) {
  if (table == nullptr || name == nullptr) return nullptr;
  for (const StatTableEntry* r = table; r->Offset != kStatRowEnd; ++r) {
    // Ends at the block's length as row_at does, so a field this block is too short to hold counts
    // as unknown. A row with a negative offset can still match by name.
    if (r->Offset >= 0 && static_cast<std::uint32_t>(r->Offset) >= length) return nullptr;
    if (r->Name != nullptr && strcasecmp(r->Name, name) == 0) return r;
  }
  return nullptr;
}

// Zero is returned both for a field that can't be read and for a real value of zero; callers can't
// tell them apart.
std::uint64_t Alder_getDataValue(const std::uint8_t* data, std::uint32_t length, const char* name,
                                 const StatTableEntry* table) {
  const StatTableEntry* row = Alder_GetFieldEntry(data, length, name, table);
  if (row == nullptr || data == nullptr || row->Offset < 0) return 0;
  // A value is read only from bytes inside the block, at most eight of them.
  if (static_cast<std::uint32_t>(row->Offset) + row->Size > length || row->Size > 8) return 0;
  return Alder_GetRawData(row, data, 0);
}

// With print zero, returns up to eight bytes as a big-endian number. Otherwise it prints every
// byte in block order and returns 0. The caller must have checked the field against the block.
std::uint64_t Alder_GetRawData(const StatTableEntry* row, const std::uint8_t* data, int print) {
  if (row == nullptr || data == nullptr) return 0;
  const std::uint8_t* field = data + row->Offset;
  if (!print) return big_endian(field, row->Size <= 8 ? row->Size : 8);
  for (int p = 0; p < row->Size; ++p) {
    dprint("0x%02x ", field[p]);
    // Breaks after each eighth byte except at the end: 16 bytes give one break, after the eighth.
    if ((p + 1) % 8 == 0 && p != 0 && p + 1 < row->Size) dprint("\n%23s", "");
  }
  return 0;
}

}  // extern "C"
