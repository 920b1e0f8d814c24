#pragma once
// The fields of a port's optical transceiver memory: the serial-ID page and
// the diagnostics page, 512 bytes as the driver hands them over, described
// by one table of rows (label, XML element, decoding and code table). The
// field dump, the single-field getters the diagnostics read, and the media
// summary (vendor, type code, part number, speed, revision, serial number).
// Every reader takes the image as a bounded span: a field that does not lie
// wholly inside it is neither read nor shown.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// One row of a code table: a code or bit mask (-1 ends the table, its row is
// the default of a code lookup), the display text, the XML value (code
// tables) or opening tag (bit-flag tables), the XML closing tag.
typedef struct SfpCodeEntry {
  std::int16_t code;
  const char* text;
  const char* xml;
  const char* xml_close;
} SfpCodeEntry;

// Decoding of a field.
enum : std::uint16_t {
  SFP_FIELD_BIT_LIST = 92,
  SFP_FIELD_SECTION = 93,
  SFP_FIELD_RESERVED = 94,
  SFP_FIELD_BIT_FLAGS = 95,
  SFP_FIELD_CODE = 96,
  SFP_FIELD_HEX4 = 97,
  SFP_FIELD_HEX2 = 98,
  SFP_FIELD_RAW = 99,
  SFP_FIELD_ASCII = 100,
};

// One row of the field table: -2 marks a section header, -1 the end row.
typedef struct SfpFieldEntry {
  std::int16_t offset;
  const char* label;
  const char* xml_open;  // a section header's bare element name
  const char* xml_close;
  const SfpCodeEntry* table;
  std::uint16_t length;
  std::uint16_t type;
} SfpFieldEntry;

// The 101 field rows and the end row.
extern const std::array<SfpFieldEntry, 102> FieldIndxTable;

// Code tables the media summary names.
extern const SfpCodeEntry FCLinkLengthCodeTbl[];
extern const SfpCodeEntry FCTransTechCodeTbl[];
extern const SfpCodeEntry FCTransMediaCodeTbl[];
extern const SfpCodeEntry FCSpeedCodeTbl[];
extern const SfpCodeEntry FCSpeedTbl[];
extern const SfpCodeEntry EthernetSpeedTbl[];
extern const SfpCodeEntry EthernetTypeTbl[];

// The maker's name as its transceivers carry it at bytes 96-101.
extern const char (&ZelvorString)[6];

using SfpImage = std::span<const std::uint8_t>;

// The field dump: every row whose offset is below length.
void PrintSFP(SfpImage image, std::uint16_t length);

// The printers of one row, by type.
void PrintRawData(const SfpFieldEntry* row, SfpImage image);
void PrintByteTableData(const SfpFieldEntry* row, SfpImage image);
void PrintBitTableData(const SfpFieldEntry* row, SfpImage image);
void PrintAsciiData(const SfpFieldEntry* row, SfpImage image);
void PrintByteData(const SfpFieldEntry* row, SfpImage image, int count);
void PrintBitTableDataCode(const SfpFieldEntry* row, SfpImage image, char* work);

// The getters. Destinations hold at least 256 bytes unless said otherwise.
// With print set, prints the row's bytes like the raw printer and returns
// 0; else the value of the row's last byte.
int GetRawData(const SfpFieldEntry* row, SfpImage image, int print);
// The row's bytes as text (destination of length + 1 bytes); "0" when no
// letter or digit comes before the first zero byte.
char* GetAsciiData(const SfpFieldEntry* row, SfpImage image, char* destination);
char* GetByteData(const SfpFieldEntry* row, SfpImage image, int unused, int index, char* destination,
                  std::size_t size);
// The texts of the set bits of the row's first byte, each followed by one
// blank; join clear keeps only the last.
char* GetBitDataCodeTable(const SfpFieldEntry* row, SfpImage image, const SfpCodeEntry* table, char* destination,
                          int join);
const SfpFieldEntry* GetFieldEntry(SfpImage image, std::uint16_t length, const char* label);
char* GetByteTableDataCode(const SfpFieldEntry* row, SfpImage image, const SfpCodeEntry* table, char* destination);
// A new 32-byte block with the code's text; the caller frees it with CoreFree.
char* PrintByteTableDataCode(const SfpFieldEntry* row, SfpImage image, const SfpCodeEntry* table);
char* GetFieldData(SfpImage image, std::uint16_t length, const SfpCodeEntry* table, int type, int offset,
                   char* destination);
int getDataValue(SfpImage image, std::uint16_t length, const char* label);
int GetSFPTableBitValue(SfpImage image, std::uint16_t length, const char* label, int mask);

// The media summary, as text lines or as the MediaInformation element.
void PrintMediaInformation(SfpImage image, std::uint16_t length, int makerLine);
void XML_PrintMediaInformation(SfpImage image, std::uint16_t length, int makerLine);
