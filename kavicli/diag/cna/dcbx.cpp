/*
 * Reads a converged port's DCBX block from the driver and prints it as text or XML, either decoded
 * or as hex. The decoded form is driven by a table built here: each row gives an offset into the
 * block, its labels and tags, and how its bits split. GetCnaDcbxParametersInfo checks the adapter,
 * fetches the block and passes it on; the table walker then checks each row against the block
 * length before the value printer reads it. The global bXmlOutPut picks the format throughout, so
 * it must not change during a report.
 */
#include "diag/cna/dcbx.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/print.h"
#include "core/utils.h"
#include "diag/cna/cna_common.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/adapterlist.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "fcmodel/list/services.h"
#include "sdmapi.h"

namespace {

// ---- the descriptor table

constexpr std::uint32_t kTypeLengthWidths[] = {9, 7};
// Names run from the lowest bits up, in step with the widths. The word 0x0411 gives length 17 from
// its low nine bits and type 2 from the upper seven.
constexpr const char* kTypeLengthNames[] = {"DCBX Parameter Length", "DCBX Parameter Type"};
constexpr const char* kTypeLengthXml[] = {"DCBXParameterLength", "DCBXParameterType"};

// The widths add up to the 16 bits of the word. For example, 0x0009 reads as Remote, no pad byte,
// valid, and zero in the reserved bits.
constexpr std::uint32_t kInfoWidths[] = {2, 1, 1, 12};
constexpr const char* kInfoNames[] = {"Parameter Type", "Pad Byte Present", "DCBX Parameter Valid", "Reserved"};
constexpr const char* kInfoXml[] = {"ParameterType", "PadBytePresent", "DCBXParameterValid", "Reserved"};

constexpr std::uint32_t kNibbles[] = {4, 4};
// The odd priority comes first in each pair because it sits in the low nibble. A first byte of
// 0x21 puts priority 1 in group 1 and priority 0 in group 2.
constexpr const char* kPgIdNames[4][2] = {
    {"Priority Group ID of Priority 1", "Priority Group ID of Priority 0"},
    {"Priority Group ID of Priority 3", "Priority Group ID of Priority 2"},
    {"Priority Group ID of Priority 5", "Priority Group ID of Priority 4"},
    {"Priority Group ID of Priority 7", "Priority Group ID of Priority 6"}};
constexpr const char* kPgIdXml[4][2] = {{"PriorityGroupIDofPriority1", "PriorityGroupIDofPriority0"},
                                        {"PriorityGroupIDofPriority3", "PriorityGroupIDofPriority2"},
                                        {"PriorityGroupIDofPriority5", "PriorityGroupIDofPriority4"},
                                        {"PriorityGroupIDofPriority7", "PriorityGroupIDofPriority6"}};
// The tab is part of the label because the printer indents only subfields, not plain rows.
constexpr const char* kPgPercent[8] = {
    "\tPriority Group 0 Percentage", "\tPriority Group 1 Percentage", "\tPriority Group 2 Percentage",
    "\tPriority Group 3 Percentage", "\tPriority Group 4 Percentage", "\tPriority Group 5 Percentage",
    "\tPriority Group 6 Percentage", "\tPriority Group 7 Percentage"};
// Row tags carry their own brackets since they are printed as they stand, while the subfield tag
// names above have none and get them from the printer.
constexpr const char* kPgPercentOpen[8] = {
    "<PriorityGroup0Percentage>", "<PriorityGroup1Percentage>", "<PriorityGroup2Percentage>",
    "<PriorityGroup3Percentage>", "<PriorityGroup4Percentage>", "<PriorityGroup5Percentage>",
    "<PriorityGroup6Percentage>", "<PriorityGroup7Percentage>"};
constexpr const char* kPgPercentClose[8] = {
    "</PriorityGroup0Percentage>", "</PriorityGroup1Percentage>", "</PriorityGroup2Percentage>",
    "</PriorityGroup3Percentage>", "</PriorityGroup4Percentage>", "</PriorityGroup5Percentage>",
    "</PriorityGroup6Percentage>", "</PriorityGroup7Percentage>"};

// Index and bit number agree, so bit n belongs to priority n: a PFC byte of 0x08 prints Yes for
// priority 3 alone.
constexpr std::uint32_t kBits[] = {1, 1, 1, 1, 1, 1, 1, 1};
constexpr const char* kPfcNames[] = {"PFC Enabled on Priority 0", "PFC Enabled on Priority 1",
                                     "PFC Enabled on Priority 2", "PFC Enabled on Priority 3",
                                     "PFC Enabled on Priority 4", "PFC Enabled on Priority 5",
                                     "PFC Enabled on Priority 6", "PFC Enabled on Priority 7"};
constexpr const char* kPfcXml[] = {"PFCEnabledonPriority0", "PFCEnabledonPriority1", "PFCEnabledonPriority2",
                                   "PFCEnabledonPriority3", "PFCEnabledonPriority4", "PFCEnabledonPriority5",
                                   "PFCEnabledonPriority6", "PFCEnabledonPriority7"};
// These names match none of the tests in value_word, so their bits print as 0 or 1 and not as No
// or Yes.
constexpr const char* kAppNames[] = {
    "Bit 0 Protocol Traffic Enabled on Priority 0", "Bit 1 Protocol Traffic Enabled on Priority 1",
    "Bit 2 Protocol Traffic Enabled on Priority 2", "Bit 3 Protocol Traffic Enabled on Priority 3",
    "Bit 4 Protocol Traffic Enabled on Priority 4", "Bit 5 Protocol Traffic Enabled on Priority 5",
    "Bit 6 Protocol Traffic Enabled on Priority 6", "Bit 7 Protocol Traffic Enabled on Priority 7"};
constexpr const char* kAppXml[] = {
    "Bit0ProtocolTrafficEnabledonPriority0", "Bit1ProtocolTrafficEnabledonPriority1",
    "Bit2ProtocolTrafficEnabledonPriority2", "Bit3ProtocolTrafficEnabledonPriority3",
    "Bit4ProtocolTrafficEnabledonPriority4", "Bit5ProtocolTrafficEnabledonPriority5",
    "Bit6ProtocolTrafficEnabledonPriority6", "Bit7ProtocolTrafficEnabledonPriority7"};

// A row without subfields: its value prints as one decimal number, or, for the marker types, it
// only steers the walk.
constexpr StatTableEntry row(std::int16_t offset, const char* name, const char* open, const char* close,
                             std::uint16_t size, std::uint16_t type) {
  return StatTableEntry{offset, 0, name, open, close, nullptr, size, type, 0, 0, nullptr, nullptr, nullptr};
}

// N is deduced from all three arrays, so widths, names and tags of different lengths do not
// compile. A size of 1 gives a byte row and any other size a word row, so pass only 1 or 2.
template <std::size_t N>
constexpr StatTableEntry packed(std::int16_t offset, const char* name, const char* open, const char* close,
                                std::uint16_t size, const std::uint32_t (&widths)[N], const char* const (&names)[N],
                                const char* const (&xml)[N]) {
  return StatTableEntry{offset, 0, name, open, close, nullptr, size,
                        size == 1 ? kStatTypeByte : kStatTypeWord, 1, N, widths, names, xml};
}

// Appends rows in print order. The array size is fixed, so it must be changed together with the
// rows that build_dcbx adds.
struct Builder {
  std::array<StatTableEntry, 115> rows{};
  std::size_t n = 0;
  constexpr void add(const StatTableEntry& e) { rows[n++] = e; }
  constexpr void type_length(std::int16_t at, const char* label) {
    add(packed(at, label, "<DCBXParameterTypeandLength>", "</DCBXParameterTypeandLength>", 2, kTypeLengthWidths,
               kTypeLengthNames, kTypeLengthXml));
  }
  constexpr void information(std::int16_t at, const char* label) {
    add(packed(at, label, "<DCBXParameterInformation>", "</DCBXParameterInformation>", 2, kInfoWidths, kInfoNames,
               kInfoXml));
  }
  // Each open needs a matching close, since the walker keeps a stack of open tags in XML. The text
  // report shows nothing for either row.
  constexpr void open() {
    add(row(kStatRowGroupOpen, nullptr, "<DCBXParameterData>", nullptr, 0, kStatTypeGroupOpen));
  }
  constexpr void close() {
    add(row(kStatRowGroupClose, nullptr, nullptr, "</DCBXParameterData>", 0, kStatTypeGroupClose));
  }
};

// Lays the rows out in ascending block offset, which matters because the walker stops at the first
// row that does not fit and would drop any lower offset listed after it.
constexpr std::array<StatTableEntry, 115> build_dcbx() {
  Builder b;
  b.add(row(kStatRowDateTime, nullptr, nullptr, nullptr, 0, kStatTypeDateTime));
  b.add(row(kStatRowSection, "\nDCBX TLV (Type-Length-Value) Data", "DCBXTLVData", "/DCBXTLVData", 0,
            kStatTypeSection));
  // The underline has no XML tag, so it appears in the text report only.
  b.add(row(kStatRowSection, "=================================", nullptr, nullptr, 0, kStatTypeSection));

  // Priority groups: type and length, then the local, remote and current copies.
  b.type_length(0, "DCBX Parameter Type and Length");
  // Each copy takes 16 bytes: information at 0, four bytes of group numbers at 2, eight
  // percentages at 6 and the traffic class count at 14. The byte at 15 has no row.
  const std::int16_t groups[] = {2, 18, 34};
  for (std::size_t c = 0; c < 3; ++c) {
    const std::int16_t at = groups[c];
    b.information(at, c == 0 ? "DCBX Parameter Information" : "\nDCBX Parameter Information");
    b.open();
    // Only the first of the four bytes carries the heading. The others pass null, so their
    // subfields continue the same list.
    for (std::int16_t i = 0; i < 4; ++i)
      b.add(packed(static_cast<std::int16_t>(at + 2 + i), i == 0 ? "DCBX Parameter Data" : nullptr, nullptr,
                   nullptr, 1, kNibbles, kPgIdNames[i], kPgIdXml[i]));
    for (std::int16_t i = 0; i < 8; ++i)
      b.add(row(static_cast<std::int16_t>(at + 6 + i), kPgPercent[i], kPgPercentOpen[i], kPgPercentClose[i], 1,
                kStatTypeByte));
    b.add(row(static_cast<std::int16_t>(at + 14), "\n\tNumber of Traffic Classes Supported",
              "<NumberofTrafficClassesSupported>", "</NumberofTrafficClassesSupported>", 1, kStatTypeByte));
    b.close();
  }

  // Priority flow control.
  b.type_length(50, "\n\nDCBX Parameter Type and Length");
  // Each copy is four bytes: the information word, the priority bits and the class count. The
  // third therefore ends at 63, just before the next type and length word at 64.
  const std::int16_t pfc[] = {52, 56, 60};
  for (std::size_t c = 0; c < 3; ++c) {
    const std::int16_t at = pfc[c];
    b.information(at, c == 0 ? "DCBX Parameter Information" : "\nDCBX Parameter Information");
    b.open();
    b.add(packed(static_cast<std::int16_t>(at + 2), "DCBX Parameter Data", nullptr, nullptr, 1, kBits, kPfcNames,
                 kPfcXml));
    b.add(row(static_cast<std::int16_t>(at + 3), "\tNumber of Traffic Classes Supported",
              "<NumberofTrafficClassesSupported>", "</NumberofTrafficClassesSupported>", 1, kStatTypeByte));
    b.close();
  }

  // Applications and the priorities their traffic may use.
  b.type_length(64, "DCBX Parameter Type and Length");
  // Each copy is the information word plus four entries of four bytes, 18 in all, hence the step
  // from 66 to 84 to 102.
  const std::int16_t apps[] = {66, 84, 102};
  for (std::size_t c = 0; c < 3; ++c) {
    const std::int16_t at = apps[c];
    b.information(at, "DCBX Parameter Information");
    b.open();
    // All four entries are printed, even when they hold zeros. In the first copy they start at 68,
    // 72, 76 and 80.
    for (std::int16_t e = 0; e < 4; ++e) {
      const auto entry = static_cast<std::int16_t>(at + 2 + 4 * e);
      b.add(row(entry, "\tApplication Protocol ID", "<ApplicationProtocolID>", "</ApplicationProtocolID>", 2,
                kStatTypeWord));
      b.add(packed(static_cast<std::int16_t>(entry + 2), "DCBX Parameter Data", nullptr, nullptr, 1, kBits,
                   kAppNames, kAppXml));
      b.add(row(static_cast<std::int16_t>(entry + 3), "\tReserved", "<Reserved>", "</Reserved>", 1, kStatTypeByte));
    }
    b.close();
  }
  b.add(row(kStatRowEnd, nullptr, nullptr, nullptr, 0, kStatTypeEnd));
  // The count is 3 heading rows, 49 for priority groups, 16 for flow control, 46 for applications
  // and the end row. With fewer rows the array would keep blank entries after the end row, so the
  // mismatch is raised instead.
  if (b.n != 115) throw "the DCBX table holds 115 rows";
  return b.rows;
}

// ---- printing

void dprint(const char* format, ...) ZV_PRINTF(1, 2);
// Formats into a fixed buffer before handing the text on, so anything beyond 511 characters is
// cut. The longest rows here stay far below that.
void dprint(const char* format, ...) {
  char text[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  tcfxDiagnosticsPrint(text);
}

bool is_set(const char* text) { return text != nullptr && text[0] != '\0'; }

// The word a subfield's value prints as, or null for a plain number.
const char* value_word(const char* name, std::uint32_t value) {
  if (name == nullptr) return nullptr;
  // The first 23 characters cover all eight PFC labels with one test. The choice rests on the
  // label text, so renaming a label in the tables above also changes how its value prints.
  if (std::strncmp(name, "PFC Enabled on Priority", 23) == 0 || striscmp(name, "Pad Byte Present") == 0 ||
      striscmp(name, "DCBX Parameter Valid") == 0)
    return value == 0 ? "No" : value == 1 ? "Yes" : "Unknown!";
  if (std::strcmp(name, "Parameter Type") == 0) {
    static constexpr const char* kKinds[] = {"Local", "Remote", "Current"};
    // The field is two bits wide, so 3 can occur and has no name.
    return value < 3 ? kKinds[value] : "Unknown!";
  }
  return nullptr;
}

// Subfield 0 starts at bit 0 and each later one starts after the widths before it. For the
// information word, index 3 skips 2+1+1 bits and takes 12, so 0x1239 gives 0x123. A bad row or
// index also gives 0, which a caller cannot tell from a real zero.
std::uint32_t subfield(std::uint32_t word, const StatTableEntry* row, int index) {
  if (row == nullptr || row->SubfieldWidths == nullptr || index < 0 ||
      static_cast<std::uint32_t>(index) >= row->SubfieldCount)
    return 0;
  std::uint32_t shift = 0;
  for (int i = 0; i < index; ++i) shift += row->SubfieldWidths[i];
  const std::uint32_t width = row->SubfieldWidths[index];
  // Shifting a 32-bit value by 32 or more is undefined in C++, so this test and the special case
  // for a full-width mask must both stay.
  if (shift >= 32) return 0;
  const std::uint32_t mask = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
  return (word >> shift) & mask;
}

constexpr const char* kDashes54 = "------------------------------------------------------";

// Subtracting one turns index 1 into port 0. An adapter that is not in the list also gives port 0.
std::uint32_t port_number(SDMDevice* device) {
  if (FindAdapterInAdapterListByWWN(device->DevicePortProperty.WWN) == nullptr) return 0;
  return static_cast<std::uint32_t>(GetPortIndex(device) - 1);
}

// The header and footer flags matter only in XML, where they say whether this message also opens
// or closes the document.
void message(const char* text, int header, int footer) {
  if (bXmlOutPut != 0)
    zvcli::xml_emitters().status_message(1, text, 0, header, footer);
  else
    tcfxPrint(text);
}

}  // namespace

// The array is handed on as a bare pointer without its size, so the end row is what stops the
// walk.
const std::array<StatTableEntry, 115> DCBXParametersTable = build_dcbx();

extern "C" {

// The block's length is not known here, so the caller must have checked that the row's offset lies
// inside it. The unnamed argument is ignored.
std::uint32_t CNA_GetByteFieldData(const StatTableEntry* row, const std::uint8_t* block, int, int index) {
  if (row == nullptr || block == nullptr || row->Offset < 0) return 0;
  return subfield(block[row->Offset], row, index);
}

// The low byte comes first: 0x11 followed by 0x04 makes 0x0411. Two bytes are read, so the one
// after the offset must lie inside the block too.
std::uint32_t CNA_GetTwoByteFieldData(const StatTableEntry* row, const std::uint8_t* block, int, int index) {
  if (row == nullptr || block == nullptr || row->Offset < 0) return 0;
  const std::uint32_t word = block[row->Offset] | static_cast<std::uint32_t>(block[row->Offset + 1]) << 8;
  return subfield(word, row, index);
}

// Prints one table row: a heading or opening tag, the value or its subfields, then the closing
// tag. It reads size bytes at the row's offset without a bounds check, which PrintDcbxParams does
// beforehand.
void CNA_PrintByteData(const StatTableEntry* row, const std::uint8_t* block, int size) {
  if (row == nullptr || block == nullptr || row->Offset < 0) return;
  const bool xml = bXmlOutPut != 0;
  // Subfields go on lines of their own, so a packed row ends its heading with a line feed while a
  // plain value stays beside its label.
  const bool packed = row->HasSubfields != 0;
  if (xml && is_set(row->XmlOpen))
    dprint(packed ? "%s\n" : "\t%s", row->XmlOpen);
  else if (!xml && is_set(row->Name))
    dprint(packed ? "%s\n" : "%s: ", row->Name);
  if (packed) {
    for (std::uint32_t i = 0; i < row->SubfieldCount; ++i) {
      const char* name = row->SubfieldNames != nullptr ? row->SubfieldNames[i] : nullptr;
      const char* tag = row->SubfieldXmlNames != nullptr ? row->SubfieldXmlNames[i] : nullptr;
      if (xml)
        dprint("\t<%s>", tag != nullptr ? tag : "");
      else
        dprint("\t%s: ", name != nullptr ? name : "");
      if (size == 1 || size == 2) {
        const std::uint32_t v = size == 1 ? CNA_GetByteFieldData(row, block, 0, static_cast<int>(i))
                                          : CNA_GetTwoByteFieldData(row, block, 0, static_cast<int>(i));
        if (const char* word = value_word(name, v); word != nullptr)
          dprint("%s", word);
        else
          dprint("%u", v);
      } else {
        dprint("Unknown!");
      }
      if (xml) dprint("</%s>", tag != nullptr ? tag : "");
      dprint("\n");
    }
  } else {
    std::uint32_t v = 0;
    // Goes from the highest byte down because the lowest is stored first: 0x34 followed by 0x12
    // prints 4660. With a size over four the loop never runs and 0 is printed.
    for (int i = size - 1; i >= 0 && i < 4; --i) v = v << 8 | block[row->Offset + i];
    dprint("%u", v);
  }
  if (xml && is_set(row->XmlClose)) dprint("%s", row->XmlClose);
  dprint("\n");
}

namespace {

// Closes the groups still open, innermost first: the opening tag with "/".
void close_groups(std::vector<std::string>& groups) {
  // The stored tag keeps its own closing bracket, so only the first character is replaced and the
  // format adds none.
  for (auto g = groups.rbegin(); g != groups.rend(); ++g)
    if (g->size() > 1 && (*g)[0] == '<') dprint("</%s\n", g->c_str() + 1);
  groups.clear();
}

}  // namespace

// Walks the table until its end row or the first value that does not fit in length bytes. Running
// out of data is not an error: the text report simply ends there, while XML still gets its closing
// tags.
void PrintDcbxParams(const std::uint8_t* block, std::uint32_t length, const StatTableEntry* table) {
  if (block == nullptr || table == nullptr) return;
  const bool xml = bXmlOutPut != 0;
  const char* section = nullptr;
  // The groups open in XML: a walk that stops early closes them, innermost
  // first, before the section.
  std::vector<std::string> groups;
  for (const StatTableEntry* row = table; row->Offset != kStatRowEnd; ++row) {
    // A start inside the block is not enough for a word. With length 51, the word at offset 50
    // passes this test and is stopped by the next one, as it needs 52 bytes.
    if (row->Offset >= 0 && static_cast<std::uint32_t>(row->Offset) >= length) break;
    // Values that would run past the block end the walk as well.
    if (row->Offset >= 0 && static_cast<std::uint32_t>(row->Offset) + (row->Type == kStatTypeWord ? 2 : 1) > length)
      break;
    switch (row->Type) {
      case kStatTypeDateTime: {
        // The text already ends with a line feed, so the formats add none after it.
        char when[64];
        zvcna::ctime_text(when, sizeof when);
        if (xml)
          dprint("\n<DateTime>\n%s</DateTime>\n", when);
        else
          dprint("\n%s", when);
        break;
      }
      case kStatTypeSection:
        if (!xml) {
          dprint("%s\n", row->Name != nullptr ? row->Name : "");
        } else if (is_set(row->XmlOpen)) {
          // A new section closes whatever is still open before it, so elements never overlap.
          close_groups(groups);
          if (section != nullptr) dprint("</%s>\n", section);
          dprint("<%s>\n", row->XmlOpen);
          // Kept without brackets, as the same text serves for the opening and the closing tag.
          section = row->XmlOpen;
        }
        break;
      case kStatTypeGroupOpen:
        if (xml && is_set(row->XmlOpen)) {
          dprint("%s\n", row->XmlOpen);
          groups.push_back(row->XmlOpen);
        }
        break;
      case kStatTypeGroupClose:
        if (xml && is_set(row->XmlClose)) {
          dprint("%s\n", row->XmlClose);
          // The stack may be empty if a table closes a group it never opened, and popping an empty
          // vector is undefined.
          if (!groups.empty()) groups.pop_back();
        }
        break;
      case kStatTypeByte:
        CNA_PrintByteData(row, block, 1);
        break;
      case kStatTypeWord:
        CNA_PrintByteData(row, block, 2);
        break;
      default:
        dprint(xml ? "<Incorrect Data Type>" : "Incorrect Data Type\n");
        break;
    }
  }
  // After a complete walk of this table the groups are already closed and this prints nothing. The
  // section has no closing row of its own, so it is closed below in either case.
  close_groups(groups);
  if (xml && section != nullptr) dprint("</%s>\n", section);
}

// Writes eight bytes to a line, the last line being shorter: 20 bytes give lines of 8, 8 and 4. A
// full line needs 24 characters plus a tab and a line feed, well within the buffer.
void PrintRawHexData(const std::uint8_t* block, std::uint32_t length) {
  if (block == nullptr) return;
  const bool xml = bXmlOutPut != 0;
  for (std::uint32_t at = 0; at < length; at += 8) {
    char line[64] = {};
    std::size_t used = 0;
    if (xml) used += static_cast<std::size_t>(std::snprintf(line, sizeof line, "\t"));
    for (std::uint32_t i = at; i < at + 8 && i < length; ++i)
      used += static_cast<std::size_t>(std::snprintf(line + used, sizeof line - used, "%02X ", block[i]));
    std::snprintf(line + used, sizeof line - used, "\n");
    tcfxDiagnosticsPrint(line);
  }
}

// Header and footer take effect only in XML; the text report prints its title block each time. The
// block must hold at least length bytes.
void PrintCnaDcbxParametersInfo(SDMDevice* device, const std::uint8_t* block, std::uint32_t length, int raw,
                                int header, int footer) {
  if (device == nullptr || block == nullptr) return;
  char when[64];
  zvcna::ctime_text(when, sizeof when);
  if (bXmlOutPut != 0) {
    if (header != 0) {
      zvcli::xml_emitters().main_header();
      zvcli::xml_emitters().hba_header_footer(device, 1, 0);
    }
    if (raw != 0) {
      dprint("\t<DateTime>\n");
      dprint("\t%s", when);
      dprint("\t</DateTime>\n");
      dprint("\t<DCBXParametersRawData>\n");
      PrintRawHexData(block, length);
      dprint("\t</DCBXParametersRawData>\n");
    } else {
      // The table's first row prints the date, so the time taken above is used only by the raw
      // form.
      PrintDcbxParams(block, length, DCBXParametersTable.data());
    }
    if (footer != 0) {
      // The port's element stands at the top of the report, once.
      zvcli::xml_emitters().hba_header_footer(nullptr, 0, 1);
      zvcli::xml_emitters().status_message(0, nullptr, 0, 0, 1);
    }
    return;
  }
  char model[64];
  zvcna::display_model(device, model, sizeof model);
  char title[160];
  // Both formats take the instance number and then the model, so one argument list serves either.
  std::snprintf(title, sizeof title, raw != 0 ? "DCBX Parameters Raw Data for CNA Instance %d - %s"
                                              : "DCBX Parameters Details for CNA Instance %d - %s",
                static_cast<int>(device->DeviceNumber), model);
  tcfxPrint(kDashes54);
  tcfxPrint(title);
  tcfxPrint(kDashes54);
  if (raw != 0) {
    dprint("\n%s", when);
    dprint("\nDCBX TLV (Type-Length-Value) Data\n");
    dprint("=================================\n");
    PrintRawHexData(block, length);
  } else {
    PrintDcbxParams(block, length, DCBXParametersTable.data());
  }
}

// Returns 0 after printing, 8 for a null device or an adapter of another kind, 286 for a virtual
// port and 490 when the driver call fails. Each failure also prints its message, so a caller need
// not report it again.
int GetCnaDcbxParametersInfo(SDMDevice* device, int raw, int header, int footer) {
  char text[256];
  if (device == nullptr) {
    message("Unable to locate the specified HBA!", header, footer);
    return 8;
  }
  // Tested before the adapter kind, so a virtual port gets its own message and code whatever
  // hardware lies beneath it.
  if (isVirtualPortHBA(device) != 0) {
    const std::uint8_t* w = device->DevicePortProperty.WWN;
    std::snprintf(text, sizeof text,
                  "Option is not available with virtual port HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!", w[0],
                  w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
    message(text, header, footer);
    return 286;
  }
  char model[64];
  zvcna::display_model(device, model, sizeof model);
  if (isFCoECNA(device) == 0) {
    std::snprintf(text, sizeof text, "Selected adapter is not a Converged Network adapter (Instance %d - %s)!",
                  static_cast<int>(device->DeviceNumber), model);
    message(text, header, footer);
    return 8;
  }
  // Zeroed because the report prints a fixed kDcbxBlockLength bytes and not the size handed back,
  // so bytes the driver leaves unwritten show as zeros. That constant must not exceed the 128
  // bytes here.
  std::uint8_t block[128] = {};
  std::uint32_t size = sizeof block;
  const SDMGT_STATUS rc = SDGetCnaPortData(static_cast<int>(device->DeviceHandle),
                                           static_cast<std::uint16_t>(port_number(device)), READ_CNA_DCBX_PARAM,
                                           block, &size);
  if (rc != 0) {
    // The status code goes only to the log; the user sees the instance and model.
    TCLILogMessage(3, "GetCnaDcbxParametersInfo: SDGetCnaPortData failed (0x%x)", static_cast<unsigned>(rc));
    std::snprintf(text, sizeof text, "Error getting DCBX parameters for CNA instance %lu - %s!",
                  static_cast<unsigned long>(device->DeviceNumber), model);
    message(text, header, footer);
    return 490;
  }
  TCLILogMessage(100, "GetCnaDcbxParametersInfo: DCBX data size=%u", size);
  PrintCnaDcbxParametersInfo(device, block, kDcbxBlockLength, raw, header, footer);
  return 0;
}

}  // extern "C"
