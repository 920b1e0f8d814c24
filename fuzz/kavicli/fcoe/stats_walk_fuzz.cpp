// Any engine answer walked by each counter family's table and by a table of
// every field kind, as text and as XML; the first byte picks the table and
// the form. The answer sits in a buffer of exactly its size. What a family's
// own table prints as XML, in a document as the commands write it, is one
// well-formed document (the table of every field kind has code tables of
// its own making, no XML of the product's).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "../../support/xml_document.h"
#include "../printed.h"
#include "core/print.h"
#include "fcoe/field_printers.h"
#include "fcoe/statistics.h"
#include "xml/xml.h"

namespace {

constexpr AlderCodeEntry kCodes[] = {{1, "A", "<A>", "</A>"}, {2, "B", "<B>", "</B>"}, {-1, "?", "<U>", "</U>"}};

StatTableEntry row(std::int16_t offset, std::uint16_t size, std::uint16_t type) {
  StatTableEntry r{};
  r.Offset = offset;
  r.Size = size;
  r.Type = type;
  r.Name = "F";
  r.XmlOpen = "<F>";
  r.XmlClose = "</F>";
  r.CodeTable = kCodes;
  return r;
}

const StatTableEntry kKinds[] = {row(-2, 0, 92), row(0, 1, 91),  row(1, 1, 94),   row(2, 1, 95), row(3, 8, 96),
                                 row(11, 4, 97), row(15, 2, 98), row(17, 16, 99), row(33, 40, 100), row(73, 4, 1),
                                 row(77, 1, 93), row(78, 1, 7),  row(-1, 99, 0)};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bSilent = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  bXmlOutPut = data[0] & 1;
  const std::vector<std::uint8_t> block(data + 1, data + size);
  const auto length = static_cast<std::uint32_t>(block.size());
  const StatTableEntry* tables[] = {ASICPortStatTable,     CPU_LIF_StatTable, EthernetLIFStatTable, FCLIFStatTable,
                                    FCPortStatTable,       EthernetPortStatTable, NSL_PORT_StatTable, kKinds};
  const StatTableEntry* table = tables[(data[0] >> 1) % 8];
  const bool checked = bXmlOutPut != 0 && table != kKinds;
  std::optional<zvfuzz::Printed> printed;
  if (checked) {
    printed.emplace();
    XML_EmitMainHeader();
  }
  if ((data[0] & 0x80) != 0)
    PrintNSLLIFStats(block.data(), length, table);
  else
    PrintASICLIFStats(block.data(), length, table);
  if (checked) {
    XML_EmitMainFooter();
    zvfuzz::expect_one_document(printed->text());
  }
  char text[16];
  Alder_GetFieldData(block.data(), length, kCodes, 91 + (data[0] >> 4) % 11, (data[0] >> 1) & 0x1F, text, sizeof text,
                     kKinds);
  bXmlOutPut = 0;
  return 0;
}
