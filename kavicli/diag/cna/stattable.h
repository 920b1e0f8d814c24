#pragma once
// One row of a statistic descriptor table: where a value lies in a driver's
// counter block, how it is named on the console and in XML, its size and
// kind, and for packed values the bit fields it splits into. The converged
// DCBX decoder, the converged statistics monitor and the FCoE engine's
// statistics tables all describe their blocks with these rows.
#include <cstdint>

// Offsets of the rows that carry no value.
enum : std::int16_t {
  kStatRowEnd = -1,
  kStatRowSection = -2,
  kStatRowDateTime = -3,
  kStatRowGroupOpen = -4,
  kStatRowGroupClose = -5,
};

// Kinds of rows.
enum : std::uint16_t {
  kStatTypeDateTime = 1,
  kStatTypeGroupClose = 89,
  kStatTypeGroupOpen = 90,
  kStatTypeSection = 92,
  kStatTypeByte = 95,
  kStatTypeCounter64 = 96,
  kStatTypeCounter32 = 97,
  kStatTypeWord = 98,
  kStatTypeEnd = 99,
  // The FCoE engine's tables use 99 for raw bytes; their end row has type 0.
  kStatTypeRaw = 99,
};

// Not a byte layout: the rows live only in this library's tables, so the
// text and array fields are pointers of the build's own width.
typedef struct StatTableEntry {
  std::int16_t Offset;
  std::uint16_t Reserved;
  const char* Name;
  const char* XmlOpen;   // a section header's bare section name
  const char* XmlClose;  // a section header's name with a leading "/"
  const void* CodeTable; // none in the tables of this library
  std::uint16_t Size;
  std::uint16_t Type;
  std::uint32_t HasSubfields;
  std::uint32_t SubfieldCount;
  const std::uint32_t* SubfieldWidths;     // lowest bits first
  const char* const* SubfieldNames;
  const char* const* SubfieldXmlNames;
} StatTableEntry;
