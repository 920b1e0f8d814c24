/*
 * Polls a port's block of 64-bit traffic counters and shows them as totals, as the change since
 * the previous sample or as the change since a baseline, on the console or as XML.
 * StartGetCnaStatisticsData takes the stored options, allocates the buffers and loops; a pass
 * either handles one key or waits and reads a new block. PrintCnaStatisticsInfo then loads the
 * counters into a display table, sorts it and prints it, in that order. Buffers, display mode and
 * sort order are globals, so two runs must not overlap. PrintCNAStats works apart from the
 * monitor, on a block and a table it is given.
 */
#include "diag/cna/dcestats.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "core/frontend.h"
#include "core/print.h"
#include "core/utils.h"
#include "diag/cna/cna_common.h"
#include "diag/services.h"
#include "diag/worker.h"
#include "fcmodel/devicedb.h"
#include "zv/bytes.h"
#include "zv/clock.h"
#include "zv/interrupt.h"

namespace {

// ---- the counter table

// Display names and their XML elements (the name without blanks).
#define ZV_DCE(name, tag) {name, "<" tag ">", "</" tag ">"}
// The tags are kept with their angle brackets, unlike the section row of build_dce, which holds
// bare element names.
struct Counter {
  const char* name;
  const char* open;
  const char* close;
};
// Position decides which counter a name labels: build_dce pairs the rows with block offsets in
// this order. Moving or inserting a row shifts the labels of those after it, and the number of
// rows must equal the sum of the run lengths there.
constexpr Counter kCounters[80] = {
    ZV_DCE("Transmit Packets", "TransmitPackets"),
    ZV_DCE("Transmit Octets", "TransmitOctets"),
    ZV_DCE("Transmit Multicast Packets", "TransmitMulticastPackets"),
    ZV_DCE("Transmit Broadcast Packets", "TransmitBroadcastPackets"),
    ZV_DCE("Transmit Unicast Packets", "TransmitUnicastPackets"),
    ZV_DCE("Transmit Control Packets", "TransmitControlPackets"),
    ZV_DCE("Transmit Pause Packets", "TransmitPausePackets"),
    ZV_DCE("Transmit Packets 64 Octets", "TransmitPackets64Octets"),
    ZV_DCE("Transmit Packets 65to127 Octets", "TransmitPackets65to127Octets"),
    ZV_DCE("Transmit Packets 128to255 Octets", "TransmitPackets128to255Octets"),
    ZV_DCE("Transmit Packets 256to511 Octets", "TransmitPackets256to511Octets"),
    ZV_DCE("Transmit Packets 512to1023 Octets", "TransmitPackets512to1023Octets"),
    ZV_DCE("Transmit Packets 1024to1518 Octets", "TransmitPackets1024to1518Octets"),
    ZV_DCE("Transmit Packets 1519toMax Octets", "TransmitPackets1519toMaxOctets"),
    ZV_DCE("Transmit Undersize Packets", "TransmitUndersizePackets"),
    ZV_DCE("Transmit Oversize Packets", "TransmitOversizePackets"),
    ZV_DCE("Receive Octets", "ReceiveOctets"),
    ZV_DCE("Receive Octets Ok", "ReceiveOctetsOk"),
    ZV_DCE("Receive Packets", "ReceivePackets"),
    ZV_DCE("Receive Packets Ok", "ReceivePacketsOk"),
    ZV_DCE("Receive Broadcast Packets", "ReceiveBroadcastPackets"),
    ZV_DCE("Receive Multicast Packets", "ReceiveMulticastPackets"),
    ZV_DCE("Receive Unicast Packets", "ReceiveUnicastPackets"),
    ZV_DCE("Receive Undersize Packets", "ReceiveUndersizePackets"),
    ZV_DCE("Receive Oversize Packets", "ReceiveOversizePackets"),
    ZV_DCE("Receive Jabber Packets", "ReceiveJabberPackets"),
    ZV_DCE("Receive Undersize FCS Error Packets", "ReceiveUndersizeFCSErrorPackets"),
    ZV_DCE("Receive Control Packets", "ReceiveControlPackets"),
    ZV_DCE("Receive Pause Packets", "ReceivePausePackets"),
    ZV_DCE("Receive Packets 64Octets", "ReceivePackets64Octets"),
    ZV_DCE("Receive Packets 65to127Octets", "ReceivePackets65to127Octets"),
    ZV_DCE("Receive Packets 128to255Octets", "ReceivePackets128to255Octets"),
    ZV_DCE("Receive Packets 256to511Octets", "ReceivePackets256to511Octets"),
    ZV_DCE("Receive Packets 512to1023Octets", "ReceivePackets512to1023Octets"),
    ZV_DCE("Receive Packets 1024to1518Octets", "ReceivePackets1024to1518Octets"),
    ZV_DCE("Receive Packets 1519toMaxOctets", "ReceivePackets1519toMaxOctets"),
    ZV_DCE("Transmit CBFC Pause Frames 0", "TransmitCBFCPauseFrames0"),
    ZV_DCE("Transmit CBFC Pause Frames 1", "TransmitCBFCPauseFrames1"),
    ZV_DCE("Transmit CBFC Pause Frames 2", "TransmitCBFCPauseFrames2"),
    ZV_DCE("Transmit CBFC Pause Frames 3", "TransmitCBFCPauseFrames3"),
    ZV_DCE("Transmit CBFC Pause Frames 4", "TransmitCBFCPauseFrames4"),
    ZV_DCE("Transmit CBFC Pause Frames 5", "TransmitCBFCPauseFrames5"),
    ZV_DCE("Transmit CBFC Pause Frames 6", "TransmitCBFCPauseFrames6"),
    ZV_DCE("Transmit CBFC Pause Frames 7", "TransmitCBFCPauseFrames7"),
    ZV_DCE("Transmit FCoE Packets", "TransmitFCoEPackets"),
    ZV_DCE("Transmit Mgmt Packets", "TransmitMgmtPackets"),
    ZV_DCE("Receive CBFC Pause Frames 0", "ReceiveCBFCPauseFrames0"),
    ZV_DCE("Receive CBFC Pause Frames 1", "ReceiveCBFCPauseFrames1"),
    ZV_DCE("Receive CBFC Pause Frames 2", "ReceiveCBFCPauseFrames2"),
    ZV_DCE("Receive CBFC Pause Frames 3", "ReceiveCBFCPauseFrames3"),
    ZV_DCE("Receive CBFC Pause Frames 4", "ReceiveCBFCPauseFrames4"),
    ZV_DCE("Receive CBFC Pause Frames 5", "ReceiveCBFCPauseFrames5"),
    ZV_DCE("Receive CBFC Pause Frames 6", "ReceiveCBFCPauseFrames6"),
    ZV_DCE("Receive CBFC Pause Frames 7", "ReceiveCBFCPauseFrames7"),
    ZV_DCE("Receive FCoE Packets", "ReceiveFCoEPackets"),
    ZV_DCE("Receive Mgmt Packets", "ReceiveMgmtPackets"),
    ZV_DCE("Receive Packets Priority 0", "ReceivePacketsPriority0"),
    ZV_DCE("Receive Packets Priority 1", "ReceivePacketsPriority1"),
    ZV_DCE("Receive Packets Priority 2", "ReceivePacketsPriority2"),
    ZV_DCE("Receive Packets Priority 3", "ReceivePacketsPriority3"),
    ZV_DCE("Receive Packets Priority 4", "ReceivePacketsPriority4"),
    ZV_DCE("Receive Packets Priority 5", "ReceivePacketsPriority5"),
    ZV_DCE("Receive Packets Priority 6", "ReceivePacketsPriority6"),
    ZV_DCE("Receive Packets Priority 7", "ReceivePacketsPriority7"),
    ZV_DCE("Transmit Packets Priority 0", "TransmitPacketsPriority0"),
    ZV_DCE("Transmit Packets Priority 1", "TransmitPacketsPriority1"),
    ZV_DCE("Transmit Packets Priority 2", "TransmitPacketsPriority2"),
    ZV_DCE("Transmit Packets Priority 3", "TransmitPacketsPriority3"),
    ZV_DCE("Transmit Packets Priority 4", "TransmitPacketsPriority4"),
    ZV_DCE("Transmit Packets Priority 5", "TransmitPacketsPriority5"),
    ZV_DCE("Transmit Packets Priority 6", "TransmitPacketsPriority6"),
    ZV_DCE("Transmit Packets Priority 7", "TransmitPacketsPriority7"),
    ZV_DCE("Receive Packets Discarded Priority 0", "ReceivePacketsDiscardedPriority0"),
    ZV_DCE("Receive Packets Discarded Priority 1", "ReceivePacketsDiscardedPriority1"),
    ZV_DCE("Receive Packets Discarded Priority 2", "ReceivePacketsDiscardedPriority2"),
    ZV_DCE("Receive Packets Discarded Priority 3", "ReceivePacketsDiscardedPriority3"),
    ZV_DCE("Receive Packets Discarded Priority 4", "ReceivePacketsDiscardedPriority4"),
    ZV_DCE("Receive Packets Discarded Priority 5", "ReceivePacketsDiscardedPriority5"),
    ZV_DCE("Receive Packets Discarded Priority 6", "ReceivePacketsDiscardedPriority6"),
    ZV_DCE("Receive Packets Discarded Priority 7", "ReceivePacketsDiscardedPriority7"),
};
#undef ZV_DCE

// Lays out one section row, 80 counter rows at indexes 1 to 80 and the end row at 81. The run
// lengths 27, 9, 20 and 24 add up to those 80.
constexpr std::array<StatTableEntry, 82> build_dce() {
  std::array<StatTableEntry, 82> t{};
  t[0] = StatTableEntry{kStatRowSection, 0, "\nDCE Statistics", "DCEStatistics", "/DCEStatistics", nullptr, 0,
                        kStatTypeSection, 0, 0, nullptr, nullptr, nullptr};
  // The counters lie in four runs of consecutive 8-byte values.
  constexpr struct {
    // A start is a byte offset in the block and a count is a number of counters. The first run
    // ends at byte 216 and the second starts at 256; the bytes between them get no row.
    int start, count;
  } runs[] = {{0, 27}, {256, 9}, {336, 20}, {520, 24}};
  // Counts on across the runs and is not set back between them. At the start of the second run n
  // is 27, so t[28] gets offset 256 and the name "Receive Control Packets". The last counter lies
  // at 520 + 8 * 23 = 704, so a block needs 712 bytes to show them all.
  std::size_t n = 0;
  for (const auto& r : runs)
    for (int i = 0; i < r.count; ++i, ++n)
      t[n + 1] = StatTableEntry{static_cast<std::int16_t>(r.start + 8 * i), 0, kCounters[n].name, kCounters[n].open,
                                kCounters[n].close, nullptr, 8, kStatTypeCounter64, 0, 0, nullptr, nullptr, nullptr};
  // Has to stay last: the walks over the table know no length and stop only at this offset.
  t[81] = StatTableEntry{kStatRowEnd, 0, nullptr, nullptr, nullptr, nullptr, 0, kStatTypeEnd,
                         0, 0, nullptr, nullptr, nullptr};
  return t;
}

// ---- options

constexpr UserStatParamEntry kDefaults[4] = {
    {"AutoPoll", "AP", "10"}, {"SetRate", "SR", "5"}, {"LogToFile", "LF", "N/A"}, {"Details", "DT", "0"}};
// Indexes into kDefaults and UserDceStatConfig, and also the results of
// ValidateCNAStatisticsParamName, so the order must match the rows.
enum { kAutoPoll, kSetRate, kLogToFile, kDetails };

// Text without leading digits, such as "N/A", counts as 0. The range is not checked here.
unsigned long option_number(int row) { return std::strtoul(UserDceStatConfig[row].value, nullptr, 10); }

// ---- monitor state of one run

std::int64_t g_startTime = 0;  // start of the current rate interval
std::int64_t g_baseTime = 0;   // when the baseline was taken
std::int64_t g_endTime = 0;    // last sample
// Stays 0 until the first baseline of a run, so that a return to the baseline display keeps the
// one already taken.
int g_AlreadyPreservedBaseLine = 0;
// Rows filled by the last load. Sorting and printing go by this count, not by the capacity of the
// table.
int g_loaded = 0;

constexpr const char* kDashes61 = "-------------------------------------------------------------";
constexpr const char* kDashes41 = "-----------------------------------------";
constexpr const char* kDashes39 = "---------------------------------------";

std::int64_t now() { return zv::wall_seconds(); }

void dprint(const char* format, ...) ZV_PRINTF(1, 2);
// Text beyond 511 characters is cut. The callers put in their own line ends, which they leave out
// for tcfxPrint.
void dprint(const char* format, ...) {
  char text[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  tcfxDiagnosticsPrint(text);
}

// The text of ctime_r ends in a newline and keeps it, so the lines that print it add none. A time
// that cannot be converted gives an empty text.
void time_text(std::int64_t seconds, char* out, std::size_t size) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  char text[64] = {};
  if (ctime_r(&t, text) == nullptr) text[0] = '\0';
  std::snprintf(out, size, "%s", text);
}

// Makes the sample now held the reference, so the baseline display shows zeros until the next
// read. The buffers of a run must exist.
void take_baseline() {
  g_baseTime = now();
  std::memcpy(g_pBaseLineStatBuffer, g_pCurrentStatBuffer, kCnaStatBlockSize);
  g_AlreadyPreservedBaseLine = 1;
}

// Has to run before the next read overwrites the current block, or the two samples to be compared
// would be the same.
void new_rate_interval() {
  g_startTime = now();
  std::memcpy(g_pPreviousRateStatBuffer, g_pCurrentStatBuffer, kCnaStatBlockSize);
}

// Frees what this run allocated.
void free_run() {
  // With the pointers null and the count 0, later calls to load, sort or print find no table and
  // return without touching freed memory.
  CoreFree(g_pSorted64BitStatTable);
  CoreFree(g_pCurrentStatBuffer);
  CoreFree(g_pPreviousRateStatBuffer);
  CoreFree(g_pBaseLineStatBuffer);
  g_pSorted64BitStatTable = nullptr;
  g_pCurrentStatBuffer = g_pPreviousRateStatBuffer = g_pBaseLineStatBuffer = nullptr;
  g_loaded = 0;
}

// Handles one key between samples; false when it ends the monitor.
bool handle_key(int key) {
  // Only Enter returns false. A key without a meaning changes nothing but still uses up its pass
  // of the monitor.
  switch (key) {
    case '\n':
      g_bStopMonitoring = 1;
      return false;
    case 'a':
    case 'A':
      g_iStatisticsType = 0;
      break;
    case 'b':
    case 'B':
      // B pressed again in baseline mode does nothing. After B, A, B the counts still run from the
      // first B, because the baseline is taken once; C is the key that moves it.
      if (g_iStatisticsType != 2) {
        g_iStatisticsType = 2;
        if (g_AlreadyPreservedBaseLine == 0) take_baseline();
      }
      break;
    case 'c':
    case 'C':
      // Ignored in the other modes, so a baseline kept from earlier is not lost by a stray key.
      if (g_iStatisticsType == 2) take_baseline();
      break;
    case 'r':
    case 'R':
      g_iStatisticsType = 1;
      // Starts from the sample in hand, so the first difference shown does not reach back to an
      // older interval.
      new_rate_interval();
      break;
    case '[':
      // The numbers 1 to 4 are the ones SortCnaStatTable tells apart; 0 leaves the rows in table
      // order.
      g_iSortType = 1;
      break;
    case ']':
      g_iSortType = 2;
      break;
    case '{':
      g_iSortType = 3;
      break;
    case '}':
      g_iSortType = 4;
      break;
    case '|':
      g_iSortType = 0;
      break;
    default:
      break;
  }
  return true;
}

// A sample the driver would not give: on the console, or as the document of
// the sample with its reason.
void unreadable(SDMDevice* device) {
  char model[64];
  zvcna::display_model(device, model, sizeof model);
  char text[160];
  std::snprintf(text, sizeof text, "Unable to read the DCE statistics of CNA instance %d - %s!",
                device != nullptr ? static_cast<int>(device->DeviceNumber) : 0, model);
  if (bXmlOutPut != 0)
    zvcli::xml_emitters().status_message(1, text, 0, 1, 1);
  else
    tcfxPrint(text);
}

}  // namespace

const std::array<StatTableEntry, 82> DCE_64BitStatTable = build_dce();

extern "C" {

// The working copy of the options. It outlives a run, and values stored here hold until they are
// overwritten or reset_statistics_settings is called.
UserStatParamEntry UserDceStatConfig[4] = {kDefaults[0], kDefaults[1], kDefaults[2], kDefaults[3]};
const char* g_strDisplayTypeAbsolute = "Absolute";
const char* g_strDisplayTypeRate = "Rate";
const char* g_strDisplayTypeBaseline = "Baseline";
// 0 shows totals, 1 the change since the previous sample, 2 the change since the baseline. A run
// sets it from the Details option at its start, and the keys change it from then on.
int g_iStatisticsType = 0;
// 0 is table order, 1 and 2 are names up and down, 3 and 4 values up and down. The start of a run
// does not touch it, so the order chosen in one run carries over to the next.
int g_iSortType = 0;
// Set by Enter and by a failed read, and cleared at the start and the end of a run.
int g_bStopMonitoring = 0;
int bPrintCnaStatistics = 0;
StatDisplayEntry* g_pSorted64BitStatTable = nullptr;
// Capacity of the display table in rows, set before the table is allocated.
int g_MaxStatEntryNum = 0;
std::uint8_t* g_pCurrentStatBuffer = nullptr;
std::uint8_t* g_pPreviousRateStatBuffer = nullptr;
std::uint8_t* g_pBaseLineStatBuffer = nullptr;

// ---- options

int ValidateCNAStatisticsParamName(const char* name) {
  // The index found is the one ValidateCNAStatisticsParamValue expects. A null or unknown name
  // gives -1, which that function refuses in turn.
  if (name == nullptr) return -1;
  for (int i = 0; i < 4; ++i)
    if (striscmp(name, UserDceStatConfig[i].name) == 0 || striscmp(name, UserDceStatConfig[i].alias) == 0)
      return i;
  return -1;
}

int ValidateCNAStatisticsParamValue(int index, std::uint32_t value, char* message) {
  // The result 52 stands for a null message, an unknown index and a value out of range, but only
  // the last adds text. The limits themselves are allowed: 256 passes for the poll count and 257
  // does not.
  if (message == nullptr) return 52;
  const char* reason = nullptr;
  switch (index) {
    case kAutoPoll:
      if (value > 256) reason = "Auto Poll value must be 0-256 (0=Auto)!";
      break;
    case kSetRate:
      if (value < 5 || value > 30) reason = "Polling Rate interval must be 5-30 (Seconds)!";
      break;
    case kLogToFile:
      break;
    case kDetails:
      if (value > 2) reason = "Incorrect statistics detail type!";
      break;
    default:
      return 52;
  }
  if (reason == nullptr) return 0;
  // The message joins whatever the caller's 256-byte buffer holds already.
  const std::size_t used = strnlen(message, 256);
  // A buffer without a terminator in its 256 bytes gives 256 and gets nothing added. With 240
  // bytes used, 15 characters and the terminator still fit and the rest of the reason is cut.
  if (used < 256) std::snprintf(message + used, 256 - used, "%s", reason);
  return 52;
}

int AddUserDataForCNAStatistics(const char* name, const char* value) {
  // Returns the number of rows changed, so 0 means a null, an unknown name or a value too long.
  // Ranges are not checked here; the caller has to ask ValidateCNAStatisticsParamValue first.
  if (name == nullptr || value == nullptr) return 0;
  // A value that does not fit is refused rather than cut.
  if (std::strlen(value) >= sizeof UserDceStatConfig[0].value) return 0;
  int stored = 0;
  for (UserStatParamEntry& row : UserDceStatConfig)
    if (striscmp(name, row.name) == 0 || striscmp(name, row.alias) == 0) {
      std::snprintf(row.value, sizeof row.value, "%s", value);
      ++stored;
    }
  return stored;
}

int GetCNAStatisticsUserConfig(const char* name, char* buffer) {
  // The buffer must be as large as the value field of a row. The result is the length of the text,
  // so 0 is an empty value and -1 a null argument or an unknown name.
  if (name == nullptr || buffer == nullptr) return -1;
  const int row = ValidateCNAStatisticsParamName(name);
  if (row < 0) return -1;
  std::snprintf(buffer, sizeof UserDceStatConfig[row].value, "%s", UserDceStatConfig[row].value);
  return static_cast<int>(std::strlen(buffer));
}

const char* TranslateStatsDisplayTypeToString(const char* value) {
  // Only texts that read as 1 or 2 leave the absolute display. A null, other numbers and text
  // without digits all come out as "Absolute".
  if (value == nullptr) return g_strDisplayTypeAbsolute;
  switch (std::atoi(value)) {
    case 1:
      return g_strDisplayTypeRate;
    case 2:
      return g_strDisplayTypeBaseline;
    default:
      return g_strDisplayTypeAbsolute;
  }
}

void PrintUserDataForCNAStatistics(void) {
  tcfxPrint(kDashes39);
  tcfxPrint("DCE Statistics Settings");
  tcfxPrint(kDashes39);
  for (int i = 0; i < 4; ++i) {
    const UserStatParamEntry& row = UserDceStatConfig[i];
    char text[400];
    std::snprintf(text, sizeof text, "%s (%s): %s", row.name, row.alias,
                  i == kDetails ? TranslateStatsDisplayTypeToString(row.value) : row.value);
    tcfxPrint(text);
  }
}

// ---- the display table

int GetCnaStatMaxFieldNum(const StatTableEntry* table) {
  // Counts the rows with an offset of 0 or more, which are the ones the loader may turn into
  // display rows. The monitor sizes its display table by this number.
  int n = 0;
  if (table != nullptr)
    for (const StatTableEntry* row = table; row->Offset != kStatRowEnd; ++row)
      if (row->Offset >= 0) ++n;
  TCLILogMessage(100, "GetCnaStatMaxFieldNum: iMaxFieldNum=%d", n);
  return n;
}

int LoadCnaStatTableStructure(const std::uint8_t* block, std::uint32_t size, const StatTableEntry* table) {
  // Cleared first, so that a load that returns early leaves no rows of the previous sample to be
  // printed.
  g_loaded = 0;
  if (block == nullptr || table == nullptr || g_pSorted64BitStatTable == nullptr) return 0;
  const std::span<const std::uint8_t> current(block, size);
  // Absolute mode has no reference and shows the counters as read. The same happens in the other
  // modes while their buffer is not allocated.
  const std::uint8_t* reference = g_iStatisticsType == 1   ? g_pPreviousRateStatBuffer
                                  : g_iStatisticsType == 2 ? g_pBaseLineStatBuffer
                                                           : nullptr;
  for (const StatTableEntry* row = table; row->Offset != kStatRowEnd; ++row) {
    if (row->Offset < 0) continue;
    // A counter must lie wholly inside the block.
    if (static_cast<std::uint32_t>(row->Offset) + 8 > size) {
      // Ends the load and does not just skip the row; the rows loaded so far stay. The counter at
      // offset 704 needs a block of 712 bytes, and with 711 the walk stops here.
      TCLILogMessage(3, "LoadCnaStatTableStructure: Failed: StatTable->Offset >= iBufferSize");
      break;
    }
    if (row->Type != kStatTypeCounter64) {
      TCLILogMessage(3, "LoadCnaStatTableStructure: Incorrect Data Type=%d", row->Type);
      continue;
    }
    // The table may hold fewer rows than this one has counters, so the capacity is checked before
    // the next slot is taken.
    if (g_loaded >= g_MaxStatEntryNum) break;
    StatDisplayEntry& out = g_pSorted64BitStatTable[g_loaded++];
    std::snprintf(out.name, sizeof out.name, "%s", row->Name != nullptr ? row->Name : "");
    std::uint64_t value = 0;
    zv::read_u64_le(current, static_cast<std::size_t>(row->Offset), value);
    if (reference != nullptr) {
      // With 100 in the reference and 150 now the row shows 50. With 100 before and 30 now it
      // shows 30, where a plain unsigned subtraction would wrap to a huge number.
      std::uint64_t before = 0;
      zv::read_u64_le(std::span<const std::uint8_t>(reference, kCnaStatBlockSize),
                      static_cast<std::size_t>(row->Offset), before);
      // A counter below its reference was cleared: what it holds now is
      // what it counted since.
      value = value >= before ? value - before : value;
    }
    out.value = value;
  }
  return g_loaded;
}

// Compares by character and not by number: "Receive Packets 128to255Octets" comes before "Receive
// Packets 65to127Octets" because 1 sorts before 6.
int CompareStatNameAscending(const void* a, const void* b) {
  return std::strcmp(static_cast<const StatDisplayEntry*>(a)->name, static_cast<const StatDisplayEntry*>(b)->name);
}
int CompareStatNameDescending(const void* a, const void* b) { return CompareStatNameAscending(b, a); }
// Compares instead of subtracting, since the difference of two 64-bit counters does not fit the
// int that qsort expects.
int CompareStatValueAscending(const void* a, const void* b) {
  const std::uint64_t x = static_cast<const StatDisplayEntry*>(a)->value;
  const std::uint64_t y = static_cast<const StatDisplayEntry*>(b)->value;
  return x < y ? -1 : x > y ? 1 : 0;
}
int CompareStatValueDescending(const void* a, const void* b) { return CompareStatValueAscending(b, a); }

// Table order needs no work, because each load fills the rows in that order again. qsort promises
// no order among equals, so counters of the same value may stand in a different order than in the
// table.
void SortCnaStatTable(void) {
  if (g_pSorted64BitStatTable == nullptr || g_loaded <= 1 || g_iSortType == 0) return;
  int (*compare)(const void*, const void*) = CompareStatNameAscending;
  if (g_iSortType == 2) compare = CompareStatNameDescending;
  if (g_iSortType == 3) compare = CompareStatValueAscending;
  if (g_iSortType == 4) compare = CompareStatValueDescending;
  std::qsort(g_pSorted64BitStatTable, static_cast<std::size_t>(g_loaded), sizeof(StatDisplayEntry), compare);
}

void PrintCnaSortedStatTable(void) {
  if (g_pSorted64BitStatTable == nullptr) return;
  for (int i = 0; i < g_loaded; ++i) {
    const StatDisplayEntry& row = g_pSorted64BitStatTable[i];
    if (bXmlOutPut != 0) {
      // The element is the name without blanks, as the table's own rows
      // name it: a padded name is no element name at all.
      char tag[sizeof row.name] = {};
      // "Transmit Packets 64 Octets" becomes "TransmitPackets64Octets". The bound leaves the last
      // byte of the tag zero, so it stays terminated.
      std::size_t n = 0;
      for (const char* c = row.name; *c != '\0' && n + 1 < sizeof tag; ++c)
        if (*c != ' ') tag[n++] = *c;
      dprint("\t<%s>%llu</%s>\n", tag, static_cast<unsigned long long>(row.value), tag);
    } else {
      // The width lines up the colons: the longest names in the counter table have 36 characters.
      // A longer name would not be cut but would push its line to the right.
      dprint("%38s: %llu\n", row.name, static_cast<unsigned long long>(row.value));
    }
  }
}

void PrintCnaStatisticsTiming(void) {
  // Absolute totals have no interval, so nothing is printed for them. The end time must have been
  // set before this call; the monitor does that in each pass before it prints.
  if (g_iStatisticsType != 1 && g_iStatisticsType != 2) return;
  const bool rate = g_iStatisticsType == 1;
  const std::int64_t start = rate ? g_startTime : g_baseTime;
  char from[64], to[64];
  time_text(start, from, sizeof from);
  time_text(g_endTime, to, sizeof to);
  tcfxPrint(kDashes41);
  tcfxPrint(rate ? "Timing - Rate (per second)" : "Timing - Baseline");
  tcfxPrint(kDashes41);
  dprint("Start Time: %s ", from);
  dprint("End Time  : %s", to);
  char total[64];
  // The times are whole seconds, so a start at 100 and an end at 105 give "Total Time: 5
  // second(s)".
  std::snprintf(total, sizeof total, "Total Time: %.0f second(s)", std::difftime(static_cast<std::time_t>(g_endTime),
                                                                                  static_cast<std::time_t>(start)));
  tcfxPrint(total);
  dprint("%s\n", kDashes41);
}

void PrintCnaStatisticsInfo(SDMDevice* device, std::uint8_t* block, std::uint32_t size) {
  // Raised for the whole report and lowered at its end; IsPrintingCnaStatistics hands it to other
  // code.
  bPrintCnaStatistics = 1;
  if (bXmlOutPut != 0) {
    zvcli::xml_emitters().main_header();
    zvcli::xml_emitters().hba_header_footer(device, 1, 0);
    // Loading comes first because it sets the row count that the sort and the print go by. In XML
    // mode each sample is a document of its own, from main header to status.
    LoadCnaStatTableStructure(block, size, DCE_64BitStatTable.data());
    SortCnaStatTable();
    PrintCnaSortedStatTable();
    // The port's element stands at the top of the report, once.
    zvcli::xml_emitters().hba_header_footer(nullptr, 0, 1);
    zvcli::xml_emitters().status_message(0, nullptr, 0, 0, 1);
  } else {
    char model[64];
    zvcna::display_model(device, model, sizeof model);
    char title[160];
    std::snprintf(title, sizeof title, "DCE Statistics Details for CNA Instance %d - %s",
                  device != nullptr ? static_cast<int>(device->DeviceNumber) : 0, model);
    tcfxPrint(kDashes61);
    tcfxPrint(title);
    tcfxPrint(kDashes61);
    // Can stand before the load because it uses only the recorded times and the mode, not the
    // rows.
    PrintCnaStatisticsTiming();
    LoadCnaStatTableStructure(block, size, DCE_64BitStatTable.data());
    SortCnaStatTable();
    PrintCnaSortedStatTable();
    tcfxPrint(kDashes61);
    tcfxPrint(
        "General keyboard shortcuts:\n      A     - Change details display to Absolute\n      R     - Change "
        "details display to Rate Per Second\n      B     - Change details display to Baseline\n      C     - Clear "
        "Baseline");
    tcfxPrint(
        "      [     - Ascending sort by Names\n      ]     - Descending sort by Names\n      {     - Ascending sort "
        "by Values\n      }     - Descending sort by Values\n      ENTER     - Cancel the current task");
    tcfxPrint(kDashes61);
  }
  tcfxPrint("");
  bPrintCnaStatistics = 0;
}

int IsPrintingCnaStatistics(void) { return bPrintCnaStatistics; }

// ---- the monitor

int GetCnaStatisticsInfo(SDMDevice* device, std::uint8_t* block, std::uint32_t size) {
  if (device == nullptr) return 8;
  if (block == nullptr) return 8;
  // Cleared before the read, so counters of the previous sample cannot pass for new ones if the
  // driver fills only part of the block.
  std::memset(block, 0, size);
  const int rc = GetLinuxXGMACStats(device, block, size);
  // Ends a counted run after this pass. In an unending run the flag alone does not end the loop.
  if (rc != 0) g_bStopMonitoring = 1;
  return rc;
}

// Returns the status of the last read, 115 when memory is short, or 0 for a null device, which
// runs no monitor. The worker in CreateThreadForCnaStatistics runs this same function.
int StartGetCnaStatisticsData(SDMDevice* device) {
  g_AlreadyPreservedBaseLine = 0;
  g_bStopMonitoring = 0;
  int result = 0;
  if (device != nullptr) {
    g_iStatisticsType = static_cast<int>(option_number(kDetails));
    // The options are stored as text without a range check, so an unknown display type falls back
    // to the absolute one here.
    if (g_iStatisticsType < 0 || g_iStatisticsType > 2) g_iStatisticsType = 0;
    unsigned long count = option_number(kAutoPoll);
    // A count of 0 means no limit and leads to the unending loop below.
    if (count > 256) count = 256;
    const unsigned long rate = option_number(kSetRate);

    // Must come before the allocation of the display table, which is sized by it.
    g_MaxStatEntryNum = GetCnaStatMaxFieldNum(DCE_64BitStatTable.data());
    g_pCurrentStatBuffer = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(kCnaStatBlockSize)));
    g_pPreviousRateStatBuffer = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(kCnaStatBlockSize)));
    g_pBaseLineStatBuffer = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(kCnaStatBlockSize)));
    g_pSorted64BitStatTable =
        static_cast<StatDisplayEntry*>(CoreZMalloc(static_cast<int>(sizeof(StatDisplayEntry)) * g_MaxStatEntryNum));
    // A partial success is given up whole: free_run releases the buffers that were allocated and
    // leaves all the pointers null.
    if (g_pCurrentStatBuffer == nullptr || g_pPreviousRateStatBuffer == nullptr || g_pBaseLineStatBuffer == nullptr ||
        g_pSorted64BitStatTable == nullptr) {
      free_run();
      zvdiag::restore_line_mode();
      return 115;
    }

    g_baseTime = g_startTime = now();
    // This first sample is not printed by itself. It proves that the counters can be read and
    // becomes the first reference of the rate and baseline displays.
    result = GetCnaStatisticsInfo(device, g_pCurrentStatBuffer, kCnaStatBlockSize);
    if (result != 0) {
      zvdiag::restore_line_mode();
      TCLILogMessage(3, "StartGetCnaStatisticsData*: GetCnaStatisticsInfo return %d", result);
      g_endTime = now();
      // Counters never read are no counts of zero: the reason instead.
      unreadable(device);
      free_run();
      // The failed read has set the flag; cleared here because this return does not pass the
      // common end of the function.
      g_bStopMonitoring = 0;
      return result;
    }

    // One refresh; false when Enter ended the monitor.
    bool failing = false;
    const auto refresh = [&]() {
      // The reference is moved before the read, so the rate display compares each new sample with
      // the one just before it.
      if (g_iStatisticsType == 1) new_rate_interval();
      if (g_iStatisticsType == 2 && g_AlreadyPreservedBaseLine == 0) take_baseline();
      // A pass does one of two things. With a key waiting it changes the mode and shows the sample
      // in hand again at once; without one it waits for the interval and then reads.
      const int key = zvdiag::next_key();
      if (key >= 0) {
        if (!handle_key(key)) return false;
      } else {
        zvdiag::pause_between_passes(static_cast<int>(rate));
        result = GetCnaStatisticsInfo(device, g_pCurrentStatBuffer, kCnaStatBlockSize);
      }
      g_endTime = now();
      // A pass that only handled a key keeps the result of the last read, so a failing run does
      // not print old counters as if they were good.
      if (result != 0) {
        g_bStopMonitoring = 1;
        // Said once for a run of failed reads; an unending run goes on.
        if (!failing) unreadable(device);
        failing = true;
      } else {
        failing = false;
        PrintCnaStatisticsInfo(device, g_pCurrentStatBuffer, kCnaStatBlockSize);
      }
      return true;
    };

    // A termination signal ends the monitor after its sample, as Enter does.
    // Enter keeps the last read's status: a monitor ended while its reads
    // fail has failed.
    if (count > 0) {
      // Passes that handled a key count as well: of 10 passes with 3 keys pressed, 7 read a new
      // sample.
      for (unsigned long i = 1; i <= count; ++i) {
        if (!refresh()) break;
        if (g_bStopMonitoring != 0 || zv::interrupt_pending() != 0) break;
      }
    } else {
      for (;;) {
        if (!refresh()) break;
        // A failed read sets the flag, but the loop goes on trying until a key is waiting too.
        if (g_bStopMonitoring != 0 && zvdiag::key_source().hit() > 0) break;
        if (zv::interrupt_pending() != 0) break;
      }
    }
  }
  tcfxPrint("");
  g_bStopMonitoring = 0;
  // The common end for a finished monitor and for a null device. The result is held in a local, so
  // it survives the release of the buffers.
  free_run();
  return result;
}

int CreateThreadForCnaStatistics(SDMDevice* device) {
  return zvdiag::run_on_worker("CreateThreadForCnaStatistics", StartGetCnaStatisticsData, device, false);
}

// ---- FCoE engine counter blocks

void PrintCNAStats(const std::uint8_t* block, std::uint32_t limit, const StatTableEntry* table) {
  // Prints a section or counter row by its type and hands raw rows to their own printer. It uses
  // none of the monitor's globals, so it can be called without a run.
  if (block == nullptr || table == nullptr) return;
  const bool xml = bXmlOutPut != 0;
  // The XML element now open. A new section closes the one before it, since the table has no
  // closing rows of its own.
  const char* section = nullptr;
  for (const StatTableEntry* row = table; row->Offset != kStatRowEnd; ++row) {
    // Section rows carry no real offset and are let through. The first row at or beyond the limit
    // ends the walk, which relies on the rows being in ascending order of offset.
    if (row->Offset >= 0 && static_cast<std::uint32_t>(row->Offset) >= limit) break;
    switch (row->Type) {
      case kStatTypeSection:
        if (xml) {
          if (section != nullptr) dprint("</%s>\n", section);
          if (row->XmlOpen != nullptr) dprint("<%s>\n", row->XmlOpen);
          section = row->XmlOpen;
        } else {
          dprint("%s\n", row->Name != nullptr ? row->Name : "");
        }
        break;
      case kStatTypeCounter64:
      case kStatTypeCounter32: {
        const int size = row->Type == kStatTypeCounter64 ? 8 : 4;
        // The printer reads the counter's bytes; one cut short is not shown.
        if (static_cast<std::uint32_t>(row->Offset) + static_cast<std::uint32_t>(size) > limit) return;
        Alder_PrintByteData(row, block, size);
        break;
      }
      case kStatTypeRaw:
        if (static_cast<std::uint32_t>(row->Offset) + row->Size > limit) return;
        Alder_PrintRawData(row, block);
        break;
      default:
        // A type not known here leaves a mark in the output, and the walk goes on with the next
        // row.
        dprint(xml ? "<Incorrect Data Type>" : "Incorrect Data Type\n");
        break;
    }
  }
  // The last section has no successor to close it. This also holds when a row beyond the limit
  // broke off the loop.
  if (xml && section != nullptr) dprint("</%s>\n", section);
}

}  // extern "C"

namespace zvcna {

// Restores the options and the modes but leaves the buffers and the baseline state alone. The sort
// order goes back to table order by this call or the | key only.
void reset_statistics_settings() {
  for (int i = 0; i < 4; ++i) UserDceStatConfig[i] = kDefaults[i];
  g_iStatisticsType = 0;
  g_iSortType = 0;
  g_bStopMonitoring = 0;
}

int loaded_rows() { return g_loaded; }

}  // namespace zvcna
