// The FCoE engine's panic record. The counts and sizes in it are the
// engine's: the ring and the counter snapshots behind it are read only when
// the whole layout fits the answer.
#include "fcoe/paniclog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/interactive.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "core/utils.h"
#include "diag/cna/cna_common.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcoe/answers.h"
#include "fcoe/engine.h"
#include "fcoe/statistics.h"
#include "xml/xml.h"

namespace {

using zvfcoe::copy_answer;
using zvfcoe::kDashes54;
using zvfcoe::line;
using zvfcoe::request_info;
using zvfcoe::status_line;

// The header is a run of 32-bit numbers up to byte 160. The ring's text starts 4 bytes after its
// end, at 168, and the counter snapshots follow directly behind the last entry.
constexpr std::uint32_t kEntryOffset = 164;
constexpr std::uint32_t OFFSET_PANIC_LOG_ENTRY = 4;
constexpr std::uint32_t kFirstEntry = kEntryOffset + OFFSET_PANIC_LOG_ENTRY;
constexpr std::uint32_t kAsicSnapshot = 1528;
constexpr std::uint32_t kLifSnapshot = 64;
constexpr std::uint32_t kLifArea = 32 * kLifSnapshot;
constexpr std::uint32_t kFcPortSnapshot = 192;
constexpr std::uint32_t kPortSnapshot = 408;
// The sum is 1528 + 2048 + 384 + 1632 = 5592 bytes. PrintPanicLogData adds it to the ring size to
// decide whether the answer is long enough, so a changed snapshot size must show up here; the
// assertion catches one that does not.
constexpr std::uint32_t kSnapshotArea = kAsicSnapshot + kLifArea + 2 * kFcPortSnapshot + 4 * kPortSnapshot;
static_assert(kSnapshotArea == 5592, "the counter snapshots behind the ring");

constexpr const char* kRegisterNames[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                            "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                            "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};
// Indexed by a five-bit code, so all 32 places must be filled, unused codes included.
constexpr const char* kExceptionNames[32] = {
    "Int", "Mod", "TLBL", "TLBS", "AdEL", "AdES", "IBE", "DBE", "Sys",   "Bp",     "RI",  "CpU", "Ov",  "Tr",  "Res",      "FPE",
    "IS1", "CEU", "C2E",  "Res",  "Res",  "Res",  "Res", "WATCH", "MCheck", "Res", "Res", "Res", "Res", "Res", "CacheErr", "Res"};

constexpr const char* kDashes39 = "---------------------------------------";

// A 32-bit little-endian number of the answer; 0 where it holds none.
std::uint32_t u32(const std::uint8_t* answer, std::uint32_t length, std::uint32_t at) {
  // Testing at > length first keeps the subtraction from wrapping. With 166 bytes, a read at 164
  // finds 2 left and gives 0. Callers cannot tell such a 0 from a stored one, so they check the
  // length separately where it matters.
  if (answer == nullptr || at > length || length - at < 4) return 0;
  const std::uint8_t* p = answer + at;
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Hands one snapshot to its printer in a buffer of exactly its size, so a
// printer reading to its table's end stops at the snapshot's.
template <typename Print>
bool with_copy(const std::uint8_t* at, std::uint32_t size, Print print) {
  // The copy is freed as soon as the printer returns, so a printer must not hold on to the
  // pointer. False means that the memory could not be had, not that printing failed.
  auto* copy = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(size)));
  if (copy == nullptr) return false;
  std::memcpy(copy, at, size);
  print(copy, size);
  CoreFree(copy);
  return true;
}

// For printers that need no port number. The others are wrapped in lambdas that carry the port and
// go to with_copy directly.
bool print_snapshot(const std::uint8_t* at, std::uint32_t size, void (*print)(const std::uint8_t*, std::uint32_t)) {
  return with_copy(at, size, print);
}

// Walks the snapshots by fixed offsets, so the caller must have made sure that kSnapshotArea bytes
// follow area. Relative to it, the LIF slots begin at 1528, the FC port blocks at 3576 and the
// last four port blocks at 3960, ending at 5592.
bool print_snapshots(const std::uint8_t* area) {
  const std::uint8_t* lif = area + kAsicSnapshot;
  const std::uint8_t* fcPorts = lif + kLifArea;
  const std::uint8_t* ports = fcPorts + 2 * kFcPortSnapshot;
  if (!print_snapshot(area, kAsicSnapshot, AlderPrintASICStats)) return false;
  tcfxPrint("Ethernet LIF Port 0:\n");
  // Once a copy cannot be allocated, ok stays false and the remaining loops are skipped. What was
  // printed up to then remains, and the caller reports the shortage.
  bool ok = true;
  for (int port = 0; port < 2 && ok; ++port)
    ok = with_copy(lif + port * kLifSnapshot, kLifSnapshot,
                   [port](const std::uint8_t* d, std::uint32_t n) { AlderPrintEthernetStats(d, n, port, 1); });
  for (int port = 0; port < 2 && ok; ++port)
    ok = with_copy(lif + (2 + port) * kLifSnapshot, kLifSnapshot,
                   [port](const std::uint8_t* d, std::uint32_t n) { AlderPrintFCStats(d, n, port, 1); });
  // Of the 32 LIF slots, 0 and 1 go to the Ethernet printer, 2 and 3 to the FC printer and 6 to
  // this one. The rest are passed over, but their space still counts in the offsets.
  if (ok) ok = print_snapshot(lif + 6 * kLifSnapshot, kLifSnapshot, AlderPrintCPULIFStats);
  for (int port = 0; port < 2 && ok; ++port)
    ok = with_copy(fcPorts + port * kFcPortSnapshot, kFcPortSnapshot,
                   [port](const std::uint8_t* d, std::uint32_t n) { AlderPrintFCStats(d, n, port, 0); });
  for (int port = 0; port < 2 && ok; ++port)
    ok = with_copy(ports + port * kPortSnapshot, kPortSnapshot,
                   [port](const std::uint8_t* d, std::uint32_t n) { AlderPrintEthernetStats(d, n, port, 0); });
  for (int port = 0; port < 2 && ok; ++port)
    ok = with_copy(ports + (2 + port) * kPortSnapshot, kPortSnapshot,
                   [port](const std::uint8_t* d, std::uint32_t n) { AlderPrintNSLLIFStats(d, n, port); });
  return ok;
}

// The panic log's answer copied for the printers (the caller frees it): 0,
// or the status already reported; noAnswer when the engine gave none. who,
// when given, logs the engine's error text under that name.
int fetch_panic_log(SDMDevice* device, int noAnswer, const char* who, std::uint8_t** copy, std::uint32_t* length) {
  // The outputs are written once the engine has answered with Status 0; on an earlier return they
  // keep what the caller put there, so callers start with a null pointer and a zero length.
  if (device == nullptr) {
    status_line("Unable to find the specified FCoE engine!");
    return 8;
  }
  char model[64] = "";
  zvcna::display_model(device, model, sizeof model);
  bool allocated = false;
  const AlderMgtRecord* result = request_info(device, INFO_DATA_TYPE_PANIC_LOG, 0, &allocated);
  if (!allocated) {
    status_line("Unable to allocate memory for temporary buffer!");
    return 115;
  }
  if (result == nullptr || result->AlderManageInfo.Status != 0) {
    char text[256];
    std::snprintf(text, sizeof text, "Error getting panic log of selected FCoE engine (Instance %lu - %s)!",
                  static_cast<unsigned long>(device->DeviceNumber), model);
    status_line(text);
    if (who != nullptr && result != nullptr) TCLILogMessage(100, "%s: %s", who, result->AlderManageInfo.ErrorText);
    // An engine that answered with an error gives 1127 for every caller; noAnswer covers the case
    // of no result, which the two callers number differently.
    return result == nullptr ? noAnswer : 1127;
  }
  *copy = copy_answer(result, length);
  return *copy == nullptr ? 115 : 0;
}

}  // namespace

extern "C" {

AlderPanicLogEntry* g_pAlderPanicLogTableList = nullptr;

// Decodes the header into a new node at the end of the list. Fields beyond a short or null answer
// become 0 and do not fail the call, so PrintPanicLogData has to check the length itself.
int BuildPanicLogEntryList(std::uint32_t instance, const std::uint8_t* answer, std::uint32_t length) {
  auto* node = static_cast<AlderPanicLogEntry*>(CoreZMalloc(static_cast<int>(sizeof(AlderPanicLogEntry))));
  if (node == nullptr) return 115;
  node->HbaInstance = instance;
  node->EntryOffset = kEntryOffset;
  node->PanicFlag = u32(answer, length, 0);
  node->PanicType = u32(answer, length, 4);
  node->Epc = u32(answer, length, 8);
  node->Cause = u32(answer, length, 12);
  node->Status = u32(answer, length, 16);
  for (std::uint32_t r = 0; r < 32; ++r) node->Registers[r] = u32(answer, length, 20 + 4 * r);
  node->Preset = u32(answer, length, 148);
  node->NumberOfEntries = u32(answer, length, 152);
  node->EntrySize = u32(answer, length, 156);
  node->Head = u32(answer, length, 160);
  AlderPanicLogEntry** tail = &g_pAlderPanicLogTableList;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = node;
  return 0;
}

// The first match wins, and new nodes go to the end, so a node left from an earlier read would
// hide a newer one of the same instance. The commands below free the list after each print for
// that reason.
AlderPanicLogEntry* FindPanicLogEntryInAlderPanicLogList(std::uint32_t instance) {
  for (AlderPanicLogEntry* e = g_pAlderPanicLogTableList; e != nullptr; e = e->next)
    if (e->HbaInstance == instance) return e;
  return nullptr;
}

void FreeAlderPanicLogList(void) { zvfcoe::free_chain(g_pAlderPanicLogTableList); }

int GetTotalEntriesInAlderPanicLogList(void) { return zvfcoe::chain_length(g_pAlderPanicLogTableList); }

AlderPanicLogEntry* GetAlderPanicLogTableList(void) { return g_pAlderPanicLogTableList; }

void PrintAlderPanicLogList(SDMDevice* device) {
  if (device == nullptr) return;
  char model[64] = "";
  zvcna::display_model(device, model, sizeof model);
  char description[129] = "";
  GetAdapterDescription(device, description, 128);
  tcfxPrint(kDashes54);
  line("HBA Model                      : %s", model);
  line("HBA Description                : %s", description);
  for (const AlderPanicLogEntry* e = g_pAlderPanicLogTableList; e != nullptr; e = e->next) {
    tcfxPrint(kDashes54);
    line("HBA Instance                     : %d", static_cast<int>(e->HbaInstance));
    line("Panic Log Type                   : %d", static_cast<int>(e->PanicType));
    line("Number of Entries                : %d", static_cast<int>(e->NumberOfEntries));
  }
}

// Needs the node that BuildPanicLogEntryList made from this same answer, as the counts come from
// the node and the bytes from answer. It gives 1116 without an answer, 1128 for no node, no
// entries or a layout that does not fit, and 115 if a snapshot cannot be copied.
int PrintPanicLogData(std::uint32_t instance, const std::uint8_t* answer, std::uint32_t length) {
  tcfxPrint(kDashes39);
  tcfxPrint("Panic Log");
  PrintTimeStamp();
  tcfxPrint(kDashes39);
  if (answer == nullptr) return 1116;
  const AlderPanicLogEntry* e = FindPanicLogEntryInAlderPanicLogList(instance);
  if (e == nullptr) return 1128;
  // An answer shorter than the header holds no record, not an empty one.
  if (length < kFirstEntry) {
    line("Panic log header of %u bytes does not fit the %u bytes read!", static_cast<unsigned>(kFirstEntry), length);
    return 1128;
  }
  if (e->NumberOfEntries == 0) {
    tcfxPrint("No panic log data found!");
    return 1128;
  }
  // The ring and the snapshots behind it must lie inside the answer; the
  // sum is taken in 64 bits so a huge count cannot wrap into range.
  const std::uint64_t ring = static_cast<std::uint64_t>(e->NumberOfEntries) * e->EntrySize;
  // For 100 entries of 80 bytes the end is 168 + 8000 + 5592 = 13760. Even the largest 32-bit
  // count times the largest size leaves room in 64 bits for the two constants.
  const std::uint64_t end = kFirstEntry + ring + kSnapshotArea;
  if (end > length) {
    TCLILogMessage(100, "PrintPanicLogData: layout of %u entries of %u bytes exceeds the %u-byte answer",
                   e->NumberOfEntries, e->EntrySize, length);
    line("Panic log record of %u entries of %u bytes does not fit the %u bytes read!", e->NumberOfEntries,
         e->EntrySize, length);
    return 1128;
  }
  char type[256];
  // Bit 0 is tested first, so a type of 3 is shown as solicited. For a CPU exception the code sits
  // in bits 2 to 6 of Cause: 0x10 gives (0x10 & 0x7C) >> 2 = 4, which is "AdEL". The mask keeps
  // the index within 0 to 31.
  if ((e->PanicType & 1) != 0)
    std::snprintf(type, sizeof type, "Solicited Panic(0x%x)", e->PanicType);
  else if ((e->PanicType & 2) != 0)
    std::snprintf(type, sizeof type, "CPU Exception(%s)", kExceptionNames[(e->Cause & 0x7C) >> 2]);
  else
    std::snprintf(type, sizeof type, "Unknown Exception");
  line("Type is %s", type);
  tcfxPrint("Registers:");
  line("EPC   :  0x%x", e->Epc);
  line("Cause :  0x%x", e->Cause);
  line("Status:  0x%x", e->Status);
  for (int r = 0; r < 32; ++r) line("%s = 0x%x", kRegisterNames[r], e->Registers[r]);
  tcfxPrint("Panic Log Details:");
  const std::uint32_t n = e->NumberOfEntries;
  const std::uint32_t size = e->EntrySize;
  // A head outside the ring falls back to entry 0, so the entries still all appear, though perhaps
  // not in order of age.
  const std::uint32_t head = e->Head < n ? e->Head : 0;
  // Entries of no bytes print nothing, however many the record counts.
  // Each entry is shown whole, however long the engine made it.
  std::vector<char> entry(size + 1u);
  for (std::uint32_t step = 0; size != 0 && step < n; ++step) {
    // Starts at the head and wraps round once: with 4 entries and head 2 the order is 2, 3, 0, 1.
    const std::uint32_t k = (head + step) % n;
    std::memcpy(entry.data(), answer + kFirstEntry + static_cast<std::size_t>(k) * size, size);
    // The engine's text may fill its entry without a terminator, hence the extra byte in the
    // buffer. It is set anew each time because Trim works on the same buffer.
    entry[size] = '\0';
    Trim(entry.data());
    if (entry[0] != '\0') tcfxPrint(entry.data());
  }
  if (!print_snapshots(answer + kFirstEntry + ring)) {
    tcfxPrint("Unable to allocate memory for temporary buffer!");
    return 115;
  }
  return 0;
}

int GetAlderPanicLog(SDMDevice* device) {
  std::uint32_t length = 0;
  std::uint8_t* copy = nullptr;
  // On failure there is nothing to free yet, so the code is returned directly.
  if (const int fetched = fetch_panic_log(device, 1127, "GetAlderPanicLog", &copy, &length); fetched != 0)
    return fetched;
  int rc = BuildPanicLogEntryList(device->DeviceNumber, copy, length);
  if (rc == 0) {
    // A record without entries is said and is no failure; a record that
    // does not fit what was read, or that could not be printed, is.
    const AlderPanicLogEntry* e = FindPanicLogEntryInAlderPanicLogList(device->DeviceNumber);
    // The length test is needed because a cut-off answer also decodes to zero entries. Without it,
    // a short answer would pass as an empty record and the command would report success. It is
    // taken before the list is freed, since e points into it.
    const bool empty = e != nullptr && e->NumberOfEntries == 0 && length >= kFirstEntry;
    const int printed = PrintPanicLogData(device->DeviceNumber, copy, length);
    if (!empty) rc = printed;
    FreeAlderPanicLogList();
  }
  CoreFree(copy);
  return rc;
}

// Unlike GetAlderPanicLog, this passes on every result of the print, so a record without entries
// returns 1128 here.
int DisplayAlderPanicLogData(SDMDevice* device) {
  std::uint32_t length = 0;
  std::uint8_t* copy = nullptr;
  if (const int fetched = fetch_panic_log(device, 1112, nullptr, &copy, &length); fetched != 0) return fetched;
  int rc = 0;
  // In XML mode the document holds the headers and footers around the adapter; the record is
  // neither decoded nor printed, and the result stays 0.
  if (bXmlOutPut) {
    XML_EmitMainHeader();
    XML_EmitHBAHeaderFooter(device, 1, 0);
    XML_EmitHBAFooter(device);
    XML_EmitMainFooter();
  } else {
    rc = BuildPanicLogEntryList(device->DeviceNumber, copy, length);
    if (rc != 0) {
      status_line("Unable to allocate memory for temporary buffer!");
    } else {
      rc = PrintPanicLogData(device->DeviceNumber, copy, length);
      FreeAlderPanicLogList();
    }
  }
  CoreFree(copy);
  return rc;
}

// Waits for Enter whether or not the log could be read, so that a failure message stays on screen
// before the menu is drawn again. Without a device it returns 0 at once, with no prompt.
int AlderPanicLogMenu(SDMDevice* device) {
  if (device == nullptr) return 0;
  const int rc = GetAlderPanicLog(device);
  std::printf("\n\tPress <Enter> to continue: ");
  std::fflush(stdout);
  TCFX_GetEnterKeystroke();
  return rc;
}

}  // extern "C"
