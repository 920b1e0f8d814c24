#pragma once
// The element tree of the host configuration file, described once: every
// section with its elements in file order, where each leaf's bytes lie in
// the section's record and whether the import takes it back. The writer and
// the reader walk the same descriptions.
#include <cstddef>
#include <cstdint>
#include <span>

namespace tcixhost {

enum class Kind : std::uint8_t {
  Number,     // b: `width` bytes, most significant first
  Array,      // a: `width` bytes in storage order
  Text,       // s: the text of a field of `field` bytes, up to its terminator
  Ip,         // a: the address bytes of an address record, 4 or 16 by its type
  Section,    // a nested section over a record inside (or reached from) this one
  ChapTable,  // the CHAP entries of the port, one ChapEntry section each
  TgtTable,   // the target entries of the port, one TargetEntry section each
  Index,      // b 2: the table index of the entry the section stands for
  Secret,     // a: the CHAP secret, as many bytes as its length field gives
};

inline constexpr std::size_t kDirect = static_cast<std::size_t>(-1);

struct Section;

struct Element {
  const char* name;
  Kind kind;
  char letter;            // the type letter in the file; 0 for sections
  std::size_t via;        // offset of a pointer to the element's record, or kDirect
  std::size_t offset;     // in the element's record
  std::size_t field;      // bytes the record holds for the element
  std::size_t width;      // bytes the file carries; beyond `field`, zeros
  bool read;              // the import takes it back
  const Section* section; // Kind::Section, ChapTable and TgtTable
};

struct Section {
  const char* name;
  std::span<const Element> elements;
};

// The root's one child, repeated per port; its record is the port entry.
extern const Section kHba;
// The port section inside it, which the port writer writes on its own.
extern const Section kPort;
// The entry sections of the two tables: their records are the CHAP slot
// (HBACHAPENTRY) and the target entry (HBATgtEntry_t).
extern const Section kChapEntry;
extern const Section kTargetEntry;

inline constexpr const char* kHostTag = "Host";
inline constexpr std::size_t kChapSecretMax = 100;

}  // namespace tcixhost
