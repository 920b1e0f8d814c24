#pragma once
// One field of an engine counter block, printed or extracted by its
// descriptor row, in text or XML form.
#include <cstddef>
#include <cstdint>

#include "diag/cna/stattable.h"

// Type codes of the engine's rows.
enum : std::uint16_t {
  kAlderBitCodeList = 91,
  kAlderSection = 92,
  kAlderNothing = 93,
  kAlderBitTable = 94,
  kAlderByteTable = 95,
  kAlderCounter8 = 96,
  kAlderCounter4 = 97,
  kAlderCounter2 = 98,
  kAlderRaw = 99,
  kAlderText = 100,
};

extern "C" {

// One entry of a code table; the table ends with Value -1.
typedef struct AlderCodeEntry {
  std::int32_t Value;  // the byte's value, or a bit mask
  const char* Text;
  const char* XmlOpen;
  const char* XmlClose;
} AlderCodeEntry;

void Alder_PrintByteData(const StatTableEntry* row, const std::uint8_t* data, int size);
void Alder_PrintRawData(const StatTableEntry* row, const std::uint8_t* data);
void Alder_PrintByteTableData(const StatTableEntry* row, const std::uint8_t* data);
void Alder_PrintBitTableData(const StatTableEntry* row, const std::uint8_t* data);
// work: 256 characters.
void Alder_PrintBitTableDataCode(const StatTableEntry* row, const std::uint8_t* data, char* work);
void Alder_PrintAsciiData(const StatTableEntry* row, const std::uint8_t* data);

// The extractors write at most size characters, terminator included.
char* Alder_GetByteData(const StatTableEntry* row, const std::uint8_t* data, int dataSize, int index, char* buffer,
                        std::size_t size);
char* Alder_GetAsciiData(const StatTableEntry* row, const std::uint8_t* data, char* buffer, std::size_t size);
char* Alder_GetBitDataCodeTable(const StatTableEntry* row, const std::uint8_t* data, const AlderCodeEntry* table,
                                char* buffer, std::size_t size, int join);
char* Alder_GetByteTableDataCode(const StatTableEntry* row, const std::uint8_t* data, const AlderCodeEntry* table,
                                 char* buffer, std::size_t size);
// A new 32-byte block (CoreFree) with the coded byte's text.
char* Alder_PrintByteTableDataCode(const StatTableEntry* row, const std::uint8_t* data, const AlderCodeEntry* table);
char* Alder_GetFieldData(const std::uint8_t* data, std::uint32_t length, const AlderCodeEntry* codes, int type,
                         int offset, char* buffer, std::size_t size, const StatTableEntry* table);
const StatTableEntry* Alder_GetFieldEntry(const std::uint8_t* data, std::uint32_t length, const char* name,
                                          const StatTableEntry* table);
std::uint64_t Alder_getDataValue(const std::uint8_t* data, std::uint32_t length, const char* name,
                                 const StatTableEntry* table);
std::uint64_t Alder_GetRawData(const StatTableEntry* row, const std::uint8_t* data, int print);

}  // extern "C"
