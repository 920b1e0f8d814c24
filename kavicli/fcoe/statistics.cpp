// The engine's counter families: descriptor tables built once from their
// names, one get-info request per family, and the walk that prints a block
// by its table.
#include "fcoe/statistics.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "core/corestruc.h"
#include "core/print.h"
#include "diag/cna/cna_common.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/multiport.h"
#include "fcoe/engine.h"
#include "fcoe/field_printers.h"
#include "xml/xml.h"

namespace {

// Fetches the engine's counter blocks and prints them as text or XML. Builder functions fill
// descriptor tables during static initialisation, one row per section heading or counter, closed
// by a row whose Offset is kStatRowEnd. A GetAlderStatistics command describes its request, table
// and error in a Family; statistics then asks the engine, copies the answer and passes it to walk.
// walk reads the block at the offsets the rows give, so table and block layout must agree. The
// AlderPrint functions run the same tables over a block the caller already holds.
void stats_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The format attribute sits on the separate declaration because GCC does not take it in that
// position on a definition. Output beyond 511 characters is cut off by vsnprintf, so long data has
// to be printed in several calls.
void stats_print(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  tcfxDiagnosticsPrint(text);
}

// A table under construction; the texts live as long as the process.
class Table {
 public:
  // name is stored as a bare pointer, so it must outlive the table; the callers pass string
  // literals. The element is copied, and kept without angle brackets because walk adds them.
  Table& section(const char* name, const char* element) {
    StatTableEntry r{};
    r.Offset = kStatRowSection;
    r.Name = name;
    r.XmlOpen = keep(element);
    r.XmlClose = keep(std::string("/") + element);
    r.Type = kAlderSection;
    rows_.push_back(r);
    return *this;
  }
  // Adds an eight-byte counter. Both strings are copied, so callers may pass temporaries. Unlike a
  // section's element, these tags are stored with their brackets.
  Table& counter(int offset, const std::string& name, const std::string& element) {
    StatTableEntry r{};
    // Offsets are held in 16 bits; the largest one used here is 1520, the last ASIC counter.
    r.Offset = static_cast<std::int16_t>(offset);
    r.Name = keep(name);
    r.XmlOpen = keep("<" + element + ">");
    r.XmlClose = keep("</" + element + ">");
    r.Size = 8;
    r.Type = kAlderCounter8;
    rows_.push_back(r);
    return *this;
  }
  // Call it once, after the last row. The returned pointer goes straight into the vector's
  // storage, and a later push_back could move that storage.
  const StatTableEntry* end() {
    StatTableEntry r{};
    r.Offset = kStatRowEnd;
    r.Size = 99;
    rows_.push_back(r);
    return rows_.data();
  }

 private:
  // The rows hold raw pointers to these strings. Appending to a deque leaves its existing elements
  // in place, whereas a growing vector would move the strings and leave the pointers of short ones
  // dangling.
  const char* keep(const std::string& s) { return texts_.emplace_back(s).c_str(); }
  std::vector<StatTableEntry> rows_;
  // Must live as long as the rows are used, since the rows point into it.
  std::deque<std::string> texts_;
};

// An element name from a display name: leading line feeds dropped, commas
// dropped, blanks turned into underscores.
std::string element_of(std::string name) {
  // "Number of Frames Received, Class 2" becomes "Number_of_Frames_Received_Class_2". Other
  // characters pass through unchanged, so a name with "<" or "=" needs an element written by hand.
  // A name of line feeds alone comes out empty.
  name.erase(0, name.find_first_not_of('\n'));
  std::string out;
  for (char c : name) {
    if (c == ',') continue;
    out += c == ' ' ? '_' : c;
  }
  return out;
}

// The order is that of the counters in the block: index i lies at byte 8 * i. The CPU table and
// both LIF tables share these names.
constexpr const char* kLifNames[] = {"Number of Packets (Egress)", "Number of Packets (Ingress)",
                                     "Number of Bytes (Egress)",   "Number of Bytes (Ingress)",
                                     "Number of Errors (Egress)",  "Number of Errors (Ingress)",
                                     "Number of Dropped Packets (Egress)", "Number of Dropped Packets (Ingress)"};
// Paired with kLifNames by index, so a change to one list needs the same change in the other.
constexpr const char* kLifElements[] = {"NumberOfPackets_Egress", "NumberOfPackets_Ingress", "NumberOfBytes_Egress",
                                        "NumberOfBytes_Ingress",  "NumberOfErrors_Egress",  "NumberOfErrors_Ingress",
                                        "NumberOfDroppedPackets_Egress", "NumberOfDroppedPackets_Ingress"};

// The table is static because its rows are handed out for the life of the process. The function
// must run just once: a second call would append rows behind the end row and could move those
// already in use.
const StatTableEntry* build_cpu() {
  static Table t;
  t.section("\nNumber of Packets", "NumberOfPackets");
  for (int i = 0; i < 4; ++i) t.counter(8 * i, kLifNames[i], kLifElements[i]);
  t.section("\nNumber of Errors", "NumberOfErrors");
  // Carries on at byte 32, directly after the four packet and byte counters, under a section of
  // its own.
  for (int i = 4; i < 8; ++i) t.counter(8 * i, kLifNames[i], kLifElements[i]);
  return t.end();
}

// The caller supplies the Table because this builder serves two families; a static one inside
// would put both into the same rows.
const StatTableEntry* build_lif(Table& t, const char* title, const char* element) {
  t.section(title, element);
  // Counters 0 and 4 get a leading line feed, which sets the error group apart in the text report.
  // The element names come from their own list and stay free of it.
  for (int i = 0; i < 8; ++i)
    t.counter(8 * i, (i == 0 || i == 4 ? "\n" : "") + std::string(kLifNames[i]), kLifElements[i]);
  return t.end();
}

// Describes six groups of four classes, 24 counters in 192 bytes. Like the other builders with a
// static Table, it may run only once.
const StatTableEntry* build_fc_port() {
  static Table t;
  t.section("\nFC Port Statistics", "FCPortStatistics");
  const char* groups[] = {"Frames Received", "Frames Transmitted", "Words Received", "Words Transmitted",
                          "Bad Frames Received", "Bad Frames Transmitted"};
  const char* classes[] = {"Class 2", "Class 3", "Class F", "Other"};
  // Runs on across both loops. Group 2, class index 1 is counter 2 * 4 + 1 = 9 at byte 72, "Number
  // of Words Received, Class 3".
  int offset = 0;
  for (int g = 0; g < 6; ++g) {
    for (int c = 0; c < 4; ++c, offset += 8) {
      // Built without the line feed so that the element name is made from the plain text; the feed
      // goes into the display name alone.
      const std::string base = std::string("Number of ") + groups[g] + ", " + classes[c];
      // The bad-frames-received group breaks before its second row as well.
      const bool feed = c == 0 || (g == 4 && c == 1);
      t.counter(offset, (feed ? "\n" : "") + base, element_of(base));
    }
  }
  return t.end();
}

// The element is spelled out by hand because display names contain characters such as "<" and "="
// that an XML element name cannot hold.
struct PortCounter {
  const char* name;
  const char* element;
};
// The position in this list sets the offset of the counter, so a row may not be moved or inserted
// unless the engine's block has the same order.
constexpr PortCounter kPortCounters[] = {
    {"Number of Transmitted Packets < 64 bytes", "NumberofTransmittedPacketsLessThan64bytes"},
    {"Number of Transmitted Packets = 64 bytes", "NumberofTransmittedPacketsEqual64bytes"},
    {"Number of Transmitted Packets <= 127 bytes", "NumberofTransmittedPacketsLessThanOrEqual127bytes"},
    {"Number of Transmitted Packets <= 255 bytes", "NumberofTransmittedPacketsLessThanOrEqual256bytes"},
    {"Number of Transmitted Packets <= 511 bytes", "NumberofTransmittedPacketsLessThanOrEqual512bytes"},
    {"Number of Transmitted Packets <= 1023 bytes", "NumberofTransmittedPacketsLessThanOrEqual1024bytes"},
    {"Number of Transmitted Packets <= 1518 bytes", "NumberofTransmittedPacketsLessThanOrEqual1518bytes"},
    {"Number of Transmitted Packets <= 2047 bytes", "NumberofTransmittedPacketsLessThanOrEqual2047bytes"},
    {"Number of Transmitted Packets <= 4095 bytes", "NumberofTransmittedPacketsLessThanOrEqual4095bytes"},
    {"Number of Transmitted Packets <= 8191 bytes", "NumberofTransmittedPacketsLessThanOrEqual8191bytes"},
    {"Number of Transmitted Packets <= 9215 bytes", "NumberofTransmittedPacketsLessThanOrEqual9215bytes"},
    {"Number of Transmitted Packets >= 9216 bytes", "NumberofTransmittedPacketsLessThanOrEqual9216bytes"},
    {"Total Number of Transmitted Packets (including those with error)",
     "TotalNumberofTransmittedPackets_IncludingThoseWithError"},
    {"Number of Transmitted Bytes for Good Packets", "NumberofTransmittedBytesforGoodPackets"},
    {"Number of Transmitted Good Packets", "NumberofTransmittedGoodPackets"},
    {"Number of Transmitted Unicast Packets", "NumberofTransmittedUnicastPackets"},
    {"Number of Transmitted Multicast Packets", "NumberofTransmittedMulticastPackets"},
    {"Number of Transmitted Broadcast Packets", "NumberofTransmittedBroadcastPackets"},
    {"Number of Transmitted Packets with VLAN tag", "NumberofTransmittedPacketswithVLANtag"},
    {"Number of Transmitted 802.3x Pause Control Packets", "NumberofTransmitted_802_3x_PauseControlPackets"},
    {"Number of Transmitted Per-Priority Pause Packets", "NumberofTransmittedPer-PriorityPausePackets"},
    {"Number of Transmitted Packets with Error", "NumberofTransmittedPacketswithError"},
    {"Number of Received Packets < 64 bytes", "NumberofReceivedPacketsLessThan64bytes"},
    {"Number of Received Packets = 64 bytes", "NumberofReceivedPacketsEqual64bytes"},
    {"Number of Received Packets <= 127 bytes", "NumberofReceivedPacketsLessThanOrEqual127bytes"},
    {"Number of Received Packets <= 255 bytes", "NumberofReceivedPacketsLessThanOrEqual255bytes"},
    {"Number of Received Packets <= 511 bytes", "NumberofReceivedPacketsLessThanOrEqual511bytes"},
    {"Number of Received Packets <= 1023 bytes", "NumberofReceivedPacketsLessThanOrEqual1023bytes"},
    {"Number of Received Packets <= 1518 bytes", "NumberofReceivedPacketsLessThanOrEqual1518bytes"},
    {"Number of Received Packets <= 2047 bytes", "NumberofReceivedPacketsLessThanOrEqual2047bytes"},
    {"Number of Received Packets <= 4095 bytes", "NumberofReceivedPacketsLessThanOrEqual4095bytes"},
    {"Number of Received Packets <= 8191 bytes", "NumberofReceivedPacketsLessThanOrEqual8191bytes"},
    {"Number of Received Packets <= 9215 bytes", "NumberofReceivedPacketsLessThanOrEqual9215bytes"},
    {"Number of Received Packets >= 9216 bytes", "NumberofReceivedPacketsLessThanOrEqual9216bytes"},
    {"Total Number of Received Packets (including those with error)",
     "TotalNumberofReceivedPackets_IncludingThoseWithError"},
    {"Number of Received Bytes for Good Packets", "NumberofReceivedBytesforGoodPackets"},
    {"Number of Received Good Packets", "NumberofReceivedGoodPackets"},
    {"Number of Received Unicast Packets", "NumberofReceivedUnicastPackets"},
    {"Number of Received Multicast Packets", "NumberofReceivedMulticastPackets"},
    {"Number of Received Broadcast Packets", "NumberofReceivedBroadcastPackets"},
    {"Number of Received Packets with VLAN tag", "NumberofReceivedPacketsWithVLANtag"},
    {"Number of Received Oversized Packets with Good CRC", "NumberofReceivedOversizedPacketsWithGoodCRC"},
    {"Number of Received Oversized Packets", "NumberofReceivedOversizedPackets"},
    {"Number of Received Packets Discarded by the MAC", "NumberofReceivedPacketsDiscardedbytheMAC"},
    {"Number of Received Undersized Packets with Good CRC", "NumberofReceivedUndersizedPacketsWithGoodCRC"},
    {"Number of Received Undersized Packets with Bad CRC", "NumberofReceivedUndersizedPacketsWithBadCRC"},
    {"Number of Received Packets with CRC Error", "NumberofReceivedPacketsWithCRCError"},
    {"Number of Received Packets with Length Error", "NumberofReceivedPacketsWithLengthError"},
    {"Number of Received Oversized Packets with Bad CRC", "NumberofReceivedOversizedPacketsWithBadCRC"},
    {"Number of Received 802.3x Pause Control Packets", "NumberofReceived_802_3x_PauseControlPackets"},
    {"Number of Received Per-Priority Pause Packets", "NumberofReceivedPer-PriorityPausePackets"},
};
// Ties the list to the bound of 51 written into build_port. Without it a shorter list would be
// read past its end and a longer one cut off silently.
static_assert(sizeof kPortCounters / sizeof kPortCounters[0] == 51);

// Serves the Ethernet and the NSL port tables, which share the layout of 51 counters in 408 bytes
// and differ in heading and element.
const StatTableEntry* build_port(Table& t, const char* title, const char* element) {
  t.section(title, element);
  for (int i = 0; i < 51; ++i) t.counter(8 * i, kPortCounters[i].name, kPortCounters[i].element);
  return t.end();
}

struct Block {
  int offset;
  std::vector<const char*> prefixes;  // one block per prefix, in turn
  std::vector<int> offsets;           // the first counter of each
  std::vector<const char*> names;
};

// The ASIC counters' element names: "Eth 0A" and friends lose their blank,
// the egress packet buffer is written as one word.
std::string asic_element(const std::string& name) {
  std::string n = name;
  // rfind with position 0 tests for a prefix. "Eth 0A, Drop ACL" loses the blank at index 3 and
  // ends up as "Eth0A_Drop_ACL"; "Ingress Queue Eth 0A" does not start with it and keeps its
  // blank.
  for (const char* eth : {"Eth 0", "Eth 1"})
    if (n.rfind(eth, 0) == 0) n.erase(3, 1);
  const std::string buffer = "Egress Queue Packet Buffer";
  if (n.rfind(buffer, 0) == 0) n.replace(0, buffer.size(), "EgressQueuePacketBuffer");
  return element_of(n);
}

// Lays out 1528 bytes of counters as consecutive blocks. Each offset equals the previous offset
// plus eight times the previous number of names, so adding or removing a name shifts everything
// after it.
const StatTableEntry* build_asic() {
  static Table t;
  t.section("\nASIC Port Statistics", "ASICPortStatistics");
  // The eight names shared by the CPU TX, FC, and ingress N0 and N1 blocks.
  const std::vector<const char*> cpuTx = {"Correctable Error", "Drop ACL", "Drop Overrun", "Drop Runt",
                                          "Pop Error", "Push Error", "Truncate Overrun", "Uncorrectable Error"};
  const std::vector<const char*> ingress = {"Correctable Errors", "N0 Drop Overrun", "N0 Truncate Overrun",
                                            "N1 Drop Overrun", "N1 Truncate Overrun", "Pop Error", "Push Error",
                                            "Uncorrectable Error"};
  // Turns a prefix and a list of names into rows at offset, offset + 8 and so on.
  auto block = [&](const char* prefix, int offset, const std::vector<const char*>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      // The index still advances over a hole, so the names behind it keep their places. In the
      // Ingress Queue Eth 0A block index 5, byte 720, gets no row and Push Error stays at byte
      // 728.
      if (names[i] == nullptr) continue;  // a hole in the block
      const std::string name = std::string(prefix) + names[i];
      t.counter(offset + 8 * static_cast<int>(i), name, asic_element(name));
    }
  };
  block("CPU TX 0, ", 0, cpuTx);
  block("CPU TX 1, ", 64, cpuTx);
  // Three counters of the port as a whole, 24 bytes, which is why the 0A block starts at 152. The
  // Eth 1 blocks repeat the pattern 104 bytes further on.
  block("Eth 0, ", 128, {"Drop Overrun", "Drop Runt", "Truncate Overrun"});
  block("Eth 0A, ", 152, {"Correctable Error", "Drop ACL", "Pop Error", "Push Error", "Uncorrectable Error"});
  block("Eth 0B, ", 192, {"Correctable Error", "Drop ACL", "Pop Error", "Push Error", "Uncorrectable Error"});
  block("Eth 1, ", 232, {"Drop Overrun", "Drop Runt", "Truncate Overrun"});
  block("Eth 1A, ", 256, {"Correctable Error", "Drop ACL", "Pop Error", "Push Error", "Uncorrectable Error"});
  block("Eth 1B, ", 296, {"Correctable Error", "Drop ACL", "Pop Error", "Push Error", "Uncorrectable Error"});
  block("FC 0, ", 336, cpuTx);
  block("FC 1, ", 400, cpuTx);
  // The prefix is empty because these names already carry their full text, which asic_element
  // needs in order to find the packet buffer names at the start.
  block("", 464, {"F1, Correctable Errors", "F1, Uncorrectable Errors", "Egress Queue Packet Buffer, Correctable Errors",
                  "Egress Queue Packet Buffer, Uncorrectable Errors"});
  // A copy, so that the different last label applies to the two CPU RX blocks and leaves ingress
  // as it is for the later ones.
  std::vector<const char*> rx = ingress;
  rx[7] = "Uncorrectable Error Count";
  block("Ingress Queue CPU RX0, ", 496, rx);
  block("Ingress Queue CPU RX1, ", 560, rx);
  // Seven names, not eight: 56 bytes, which puts the next block at 680.
  block("Ingress Queue CPU TX, ", 624, {"Correctable Errors", "Drop Overrun", "Drop Runt", "Pop Error", "Push Error",
                                        "Truncate Overrun", "Uncorrectable Error"});
  block("Ingress Queue Eth 0A, ", 680, {"Correctable Errors", "N0 Drop Overrun", "N0 Truncate Overrun",
                                        "N1 Drop Overrun", "N1 Truncate Overrun", nullptr, "Push Error",
                                        "Uncorrectable Error"});
  block("Ingress Queue Eth 0B, ", 744, ingress);
  block("Ingress Queue Eth 1A, ", 808, ingress);
  block("Ingress Queue Eth 1B, ", 872, ingress);
  block("Ingress Queue FC 0, ", 936, ingress);
  block("Ingress Queue FC 1, ", 1000, ingress);
  block("Ingress Queue F1, ", 1064, {"Correctable Error", "Uncorrectable Error"});
  block("Ingress Queue N0, ", 1080, cpuTx);
  block("Ingress Queue N1, ", 1144, cpuTx);
  block("", 1208, {"Ingress Queue Packet Buffer, Correctable Error", "Ingress Queue Packet Buffer, Uncorrectable Error",
                   "Ingress Queue RC, Correctable Error", "Ingress Queue RC, Uncorrectable Error",
                   "Misc MMem, Correctable Error", "Misc MMem, Uncorrectable Error"});
  const std::vector<const char*> egress = {"Learn req Drop", "Pkt Drop Cmd", "Pkt Drop LIF CFG Invalid",
                                           "Pkt Drop LIF Map No hit", "Pkt Drop Src Bind"};
  block("Net Egress 0, ", 1256, egress);
  block("Net Egress 1, ", 1296, egress);
  // The Net Egress counters come in two runs, five names per port from 1256 and four per port from
  // 1336, so each prefix appears twice.
  const std::vector<const char*> lookup = {"Fwd Lookup No Hit", "Pkt Drop FC Multicast", "Pkt Drop Invalid FC LIF",
                                           "Pkt Drop Null PIF"};
  block("Net Egress 0, ", 1336, lookup);
  block("Net Egress 1, ", 1368, lookup);
  const std::vector<const char*> pause = {"RX Per-Priority Pause", "RX 802.3x Pause", "TX Per-Priority Pause",
                                          "TX 802.3x Pause"};
  block("Host 10 GBE Port 0, ", 1400, pause);
  block("Host 10 GBE Port 1, ", 1432, pause);
  block("DCE Port 0, ", 1464, pause);
  block("DCE Port 1, ", 1496, pause);
  return t.end();
}

// Defined before the exported tables because objects in one file are initialised in order of
// definition, and build_lif and build_port fill these during that initialisation. There is one
// object per table so that the rows of different families do not mix.
Table g_ethLif, g_fcLif, g_ethPort, g_nslPort;

// The walk shared by every family; with_time serves the date-and-time row.
void walk(const std::uint8_t* data, std::uint32_t length, const StatTableEntry* table, bool with_time) {
  // Missing data or a missing table prints nothing and is not reported.
  if (data == nullptr || table == nullptr) return;
  const bool xml = bXmlOutPut != 0;
  // The bare element name of the section now open in XML, null before the first one.
  const char* open = nullptr;
  // The end row is the sole stop mark; a table without one would be read past its end.
  for (const StatTableEntry* row = table; row->Offset != kStatRowEnd; ++row) {
    if (row->Offset >= 0 && static_cast<std::uint32_t>(row->Offset) >= length) return;
    // A field reaching past the copy is not read.
    if (row->Offset >= 0 && static_cast<std::uint32_t>(row->Offset) + row->Size > length) continue;
    // Tables built in this file contain section and eight-byte counter rows. The other cases serve
    // tables that callers bring along.
    switch (row->Type) {
      case kAlderBitCodeList: {
        // Scratch space for Alder_PrintBitTableDataCode, cleared for each row.
        char work[256] = "";
        if (xml) {
          stats_print("%22s", row->XmlOpen != nullptr ? row->XmlOpen : "");
          Alder_PrintBitTableDataCode(row, data, work);
          stats_print("%22s", row->XmlClose != nullptr ? row->XmlClose : "");
        } else {
          stats_print("%21s: ", row->Name != nullptr ? row->Name : "");
          Alder_PrintBitTableDataCode(row, data, work);
          stats_print("\n");
        }
        break;
      }
      case kAlderSection:
        if (xml) {
          // Sections do not nest: a new heading first closes the one before it.
          if (open != nullptr) stats_print("</%s>", open);
          stats_print("<%s>", row->XmlOpen != nullptr ? row->XmlOpen : "");
          open = row->XmlOpen;
        } else {
          stats_print("%s\n", row->Name != nullptr ? row->Name : "");
        }
        break;
      case kAlderNothing:
        break;
      case kAlderBitTable:
        if (xml) {
          stats_print("%22s", row->XmlOpen != nullptr ? row->XmlOpen : "");
          Alder_PrintBitTableData(row, data);
          stats_print("%22s", row->XmlClose != nullptr ? row->XmlClose : "");
        } else {
          stats_print("%22s", row->Name != nullptr ? row->Name : "");
          Alder_PrintBitTableData(row, data);
        }
        break;
      case kAlderByteTable:
        // For this row type and the counter, raw and text types below, the helper handles both
        // name and value; walk adds nothing around them.
        Alder_PrintByteTableData(row, data);
        break;
      case kAlderCounter8:
        // The last argument is the width of the counter in bytes.
        Alder_PrintByteData(row, data, 8);
        break;
      case kAlderCounter4:
        Alder_PrintByteData(row, data, 4);
        break;
      case kAlderCounter2:
        Alder_PrintByteData(row, data, 2);
        break;
      case kAlderRaw:
        Alder_PrintRawData(row, data);
        break;
      case kAlderText:
        Alder_PrintAsciiData(row, data);
        break;
      case kStatTypeDateTime:
        // The time printed is the moment of the report, not a value from the block.
        if (with_time) {
          char now[64] = "";
          zvcna::ctime_text(now, sizeof now);
          if (xml)
            stats_print("\n<DateTime>\n%s</DateTime>\n", now);
          else
            stats_print("\n%s\n", now);
          break;
        }
        // Without with_time the date-and-time type is treated like an unknown one, so a table with
        // such a row must be walked with the flag set.
        [[fallthrough]];
      default:
        // An unknown type leaves a note in the output and the walk goes on with the next row.
        stats_print(xml ? "<Incorrect Data Type>" : "Incorrect Data Type\n");
        break;
    }
  }
  // The last section has no following heading to close it.
  if (xml && open != nullptr) stats_print("</%s>", open);
}

constexpr const char* kStatDashes = "------------------------------------------------------";

void titled(const char* title, const std::uint8_t* data, std::uint32_t length, const StatTableEntry* table,
            bool with_time) {
  tcfxPrint(kStatDashes);
  tcfxPrint(title);
  tcfxPrint(kStatDashes);
  // Caps the length here as well, because the AlderPrint functions pass on a caller's figure that
  // has not gone through statistics.
  walk(data, std::min<std::uint32_t>(length, ALDER_MAX_TRANSFER), table, with_time);
}

// In XML mode a failure is emitted as a status message with code 1, so a consumer of the XML gets
// the text in that form rather than as a loose line.
void stats_status(const char* text) {
  if (bXmlOutPut)
    XML_EmitStatusMessage(1, text, 0, 1, 1);
  else
    tcfxPrint(text);
}

struct Family {
  // Goes into InfoDataType and selects LIF, port or ASIC counters.
  std::uint32_t kind;
  // Goes into InfoContext, whose meaning depends on kind. For LIF counters 0 and 1 are Ethernet, 2
  // and 3 FC, 6 the CPU; for port counters 0 and 1 are Ethernet, 2 and 3 NSL, 4 and 5 FC.
  std::uint32_t context;
  const StatTableEntry* table;
  // Returned when the engine gives no result or a nonzero status. Allocation failures and a
  // missing device have codes of their own.
  int code;
  // Used as a printf format with the instance and the model as arguments, so it must contain %lu
  // and %s in that order.
  const char* error;  // shown whenever the engine gives no counters
  // Has two effects: the request is sent through the chosen port's device instead of the given
  // one, and the walk accepts the date-and-time row.
  bool nsl;
};

// The statistics command of one family; title already formatted.
int statistics(SDMDevice* device, int port, const Family& f, const char* title) {
  if (device == nullptr) {
    stats_status("Unable to find the specified FCoE engine!");
    return 8;
  }
  char model[64] = "";
  zvcna::display_model(device, model, sizeof model);
  auto* request = static_cast<AlderMgtRecord*>(CoreZMalloc(static_cast<int>(sizeof(AlderMgtRecord))));
  if (request == nullptr) {
    stats_status("Unable to allocate memory for temporary buffer!");
    return 115;
  }
  SDMDevice* chosen = device;
  // 0 and -1 both stay on the given device; other values take the other port of its adapter.
  if (port != 0 && port != -1) {
    chosen = FindAdapterPortMultiPortHBA(device);
    if (chosen == nullptr) {
      // The asked port is not there: say so, as for a missing engine.
      stats_status("Unable to find the specified FCoE engine!");
      CoreFree(request);
      return 8;
    }
  }
  request->iAdapter = chosen->DeviceNumber;
  request->iParam = INT_SC_ALDER_MANAGE_INFO;
  request->AlderManageInfo.Operation = ALDER_OP_GET_INFO;
  request->AlderManageInfo.info_param.InfoDataType = f.kind;
  request->AlderManageInfo.info_param.InfoContext = f.context;
  // The return value is not used; the answer is fetched with GetAlderMgtStatus, so that call has
  // to follow this one. iAdapter names the chosen port even where the given device carries the
  // request.
  AlderManage(f.nsl ? chosen : device, request);
  const AlderMgtRecord* result = GetAlderMgtStatus();
  char text[256];
  // Names the given device, also when the counters were asked of the adapter's other port.
  std::snprintf(text, sizeof text, f.error, static_cast<unsigned long>(device->DeviceNumber), model);
  if (result == nullptr || result->AlderManageInfo.Status != 0) {
    stats_status(text);
    CoreFree(request);
    return f.code;
  }
  // The engine's own byte count is capped before it sizes the buffer and the copy. The same length
  // then bounds the walk, so no row is read beyond the copy.
  const std::uint32_t length = std::min<std::uint32_t>(result->AlderManageInfo.TotalByteCount, ALDER_MAX_TRANSFER);
  // A zero length still allocates one byte, which keeps null as the sign of a failed allocation.
  auto* data = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(length == 0 ? 1 : length)));
  if (data == nullptr) {
    CoreFree(request);
    return 115;
  }
  std::memcpy(data, result->AlderManageInfo.Data, length);
  if (bXmlOutPut) {
    // The order matters: the main header and the adapter's opening come before the counters, the
    // adapter's footer and the closing status after them.
    XML_EmitMainHeader();
    XML_EmitHBAHeaderFooter(device, 1, 0);
    walk(data, length, f.table, f.nsl);
    XML_EmitHBAFooter(device);
    // Every family ends its document, so it is well formed.
    XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
  } else {
    titled(title, data, length, f.table, f.nsl);
  }
  CoreFree(data);
  CoreFree(request);
  return 0;
}

}  // namespace

extern "C" {

// These pointers are set during static initialisation. Initialisers in other source files must not
// use them, since the order between files is not fixed.
const StatTableEntry* const ASICPortStatTable = build_asic();
const StatTableEntry* const CPU_LIF_StatTable = build_cpu();
const StatTableEntry* const EthernetLIFStatTable =
    build_lif(g_ethLif, "\nEthernet LIF Port Statistics", "EthernetLIFPortStatistics");
const StatTableEntry* const FCLIFStatTable = build_lif(g_fcLif, "\nFC LIF Statistics", "FCLIFStatistics");
const StatTableEntry* const FCPortStatTable = build_fc_port();
const StatTableEntry* const EthernetPortStatTable =
    build_port(g_ethPort, "\nEthernet Port Statistics", "EthernePortStatistics");
const StatTableEntry* const NSL_PORT_StatTable = build_port(g_nslPort, "\nNSL Port Statistics", "NSLPortStatistics");

// Returns nothing and reports no error; the block must hold length readable bytes laid out as the
// table says. The four functions below work in the same way with a table of the caller's choice.
void PrintASICLIFStats(const std::uint8_t* data, std::uint32_t length, const StatTableEntry* table) {
  walk(data, length, table, false);
}
void PrintLIFStatisticsCPU(const std::uint8_t* data, std::uint32_t length, const StatTableEntry* table) {
  walk(data, length, table, false);
}
void PrintEthernetLIFStats(const std::uint8_t* data, std::uint32_t length, const StatTableEntry* table) {
  walk(data, length, table, false);
}
void PrintFCStatistics(const std::uint8_t* data, std::uint32_t length, const StatTableEntry* table) {
  walk(data, length, table, false);
}
// The one entry point of the five that turns on the date-and-time row.
void PrintNSLLIFStats(const std::uint8_t* data, std::uint32_t length, const StatTableEntry* table) {
  walk(data, length, table, true);
}

// Takes no port: the request stays on the given device with context 0.
int GetAlderStatisticsASIC(SDMDevice* device) {
  const Family f{INFO_DATA_TYPE_ASIC_STATISTICS, 0, ASICPortStatTable, 1112,
                 "Error getting ASIC statistics of selected FCoE engine (Instance %lu - %s)!", false};
  return statistics(device, 0, f, "ASIC Port Statistics Monitoring Details");
}

int GetAlderStatisticsCPU(SDMDevice* device) {
  // The CPU's counters are one of the LIF blocks, number 6, and have the same eight counters as
  // the Ethernet and FC ones.
  const Family f{INFO_DATA_TYPE_LIF_STATISTICS, 6, CPU_LIF_StatTable, 1112,
                 "Error getting CPU statistics of selected FCoE engine (Instance %lu - %s)!", false};
  return statistics(device, 0, f, "CPU Monitoring Details");
}

int GetAlderStatisticsEthernet(SDMDevice* device, int lif, int port) {
  // Any nonzero port becomes 1, so the context stays within the pair belonging to this family. The
  // title still shows the number as given.
  const std::uint32_t second = port != 0 ? 1 : 0;
  const Family f{lif ? INFO_DATA_TYPE_LIF_STATISTICS : INFO_DATA_TYPE_PORT_STATISTICS, second,
                 lif ? EthernetLIFStatTable : EthernetPortStatTable, 1113,
                 "Error getting Ethernet statistics of selected FCoE engine (Instance %lu - %s)!", false};
  // The longest title needs 50 characters with an eleven-character number, so 64 bytes hold it for
  // every int.
  char title[64];
  std::snprintf(title, sizeof title,
                lif ? "Ethenet LIF Statistics Details (Port %d)" : "Ethenet Port Statistics Details (Port %d)", port);
  return statistics(device, port, f, title);
}

int GetAlderStatisticsFC(SDMDevice* device, int lif, int port) {
  const std::uint32_t second = port != 0 ? 1 : 0;
  // The base depends on the kind: FC on port 1 is context 2 + 1 = 3 among the LIF blocks and 4 + 1
  // = 5 among the port blocks.
  const Family f{lif ? INFO_DATA_TYPE_LIF_STATISTICS : INFO_DATA_TYPE_PORT_STATISTICS, (lif ? 2u : 4u) + second,
                 lif ? FCLIFStatTable : FCPortStatTable, 1114,
                 "Error getting FC statistics of selected FCoE engine (Instance %lu - %s)!", false};
  char title[64];
  std::snprintf(title, sizeof title, lif ? "FCt LIF Statistics Details (Port %d)" : "FC Port Statistics Details (Port %d)",
                port);
  return statistics(device, port, f, title);
}

int GetAlderStatisticsNSL(SDMDevice* device, int port) {
  const std::uint32_t second = port != 0 ? 1 : 0;
  // The NSL pair sits between Ethernet and FC in the port statistics, so port 0 is context 2 and
  // port 1 is context 3. The closing true selects the chosen port's device and the date-and-time
  // row.
  const Family f{INFO_DATA_TYPE_PORT_STATISTICS, 2 + second, NSL_PORT_StatTable, 1115,
                 "Error getting Network Interface statistics (NSL) of selected FCoE engine (Instance %lu - %s)!",
                 true};
  char title[64];
  std::snprintf(title, sizeof title, "NSL Port Statistics Details (Port %d)", port);
  return statistics(device, port, f, title);
}

// Prints a block the caller already has, with no request to the engine, as do the four functions
// after it.
void AlderPrintASICStats(const std::uint8_t* data, std::uint32_t length) {
  titled("ASIC Statistics Details", data, length, ASICPortStatTable, false);
}
void AlderPrintCPULIFStats(const std::uint8_t* data, std::uint32_t length) {
  titled("CPU LIF Statistics Details", data, length, CPU_LIF_StatTable, false);
}
// port comes before lif here, the reverse of GetAlderStatisticsEthernet. Both are plain ints, so
// the compiler does not notice a swapped call; AlderPrintFCStats has the same order.
void AlderPrintEthernetStats(const std::uint8_t* data, std::uint32_t length, int port, int lif) {
  char title[64];
  std::snprintf(title, sizeof title,
                lif ? "Ethenet LIF Statistics Details (Port %d)" : "Ethenet Port Statistics Details (Port %d)", port);
  titled(title, data, length, lif ? EthernetLIFStatTable : EthernetPortStatTable, false);
}
void AlderPrintFCStats(const std::uint8_t* data, std::uint32_t length, int port, int lif) {
  char title[64];
  std::snprintf(title, sizeof title, lif ? "FC LIF Statistics Details (Port %d)" : "FC Port Statistics Details (Port %d)",
                port);
  titled(title, data, length, lif ? FCLIFStatTable : FCPortStatTable, false);
}
// Passes true for the time flag, in line with the NSL family in GetAlderStatisticsNSL.
void AlderPrintNSLLIFStats(const std::uint8_t* data, std::uint32_t length, int port) {
  char title[64];
  std::snprintf(title, sizeof title, "NSL LIF Statistics Details (Port %d)", port);
  titled(title, data, length, NSL_PORT_StatTable, true);
}

}  // extern "C"

namespace zvfcoe {

// Returns 0, 8 without a device, 115 without memory, or 480 when the engine gives no counters.
// Nothing is printed, so reporting is up to the caller.
int read_xgmac_stats(SDMDevice* device, void* block, std::uint32_t size) {
  if (device == nullptr) return 8;
  auto* request = static_cast<AlderMgtRecord*>(CoreZMalloc(static_cast<int>(sizeof(AlderMgtRecord))));
  if (request == nullptr) return 115;
  request->iAdapter = device->DeviceNumber;
  request->iParam = INT_SC_ALDER_MANAGE_INFO;
  request->AlderManageInfo.Operation = ALDER_OP_GET_INFO;
  request->AlderManageInfo.info_param.InfoDataType = INFO_DATA_TYPE_PORT_STATISTICS;
  AlderManage(device, request);
  // The request is not needed once the call is back; the answer is obtained separately through
  // GetAlderMgtStatus.
  CoreFree(request);
  const AlderMgtRecord* result = GetAlderMgtStatus();
  if (result == nullptr || result->AlderManageInfo.Status != 0) return 480;
  // Copies the smaller of the caller's size and the engine's count. With a size of 408 and an
  // answer of 400 the last 8 bytes of block keep their old contents, so the caller should clear it
  // first. A null block turns the call into a test of whether the counters can be read.
  if (block != nullptr)
    std::memcpy(block, result->AlderManageInfo.Data, std::min(size, result->AlderManageInfo.TotalByteCount));
  return 0;
}

int table_rows(const StatTableEntry* table) {
  // Section headings count as rows and the end row does not: the Ethernet port table gives 1 + 51
  // = 52, the CPU table 2 + 8 = 10. The table must not be null and must have its end row.
  int n = 0;
  while (table[n].Offset != kStatRowEnd) ++n;
  return n;
}

}  // namespace zvfcoe
