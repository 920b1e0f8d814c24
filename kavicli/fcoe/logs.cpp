// The engine's logs. The layout and ring answers are the engine's: every
// descriptor and entry is read only where the answer holds it.
#include "fcoe/logs.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/interactive.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/utils.h"
#include "diag/cna/cna_common.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcoe/answers.h"
#include "fcoe/engine.h"
#include "menus/buildmenu.h"
#include "xml/fcoereports.h"
#include "xml/xml.h"

namespace {

using zvfcoe::copy_answer;
using zvfcoe::kDashes54;
using zvfcoe::request_info;
using zvfcoe::status_line;

// Lists an FCoE engine's logs, prints the entries of one log and offers a menu of them. Two global
// lists carry the state: the layout list, built from the engine's answer, and the enabled list,
// built from the user's preferences. A log is shown only if the enabled list has it. Both builders
// append, so each use builds the lists, reads them and frees them again before returning. Printing
// one log needs the layout list in place, since it gives the entry count and size.
constexpr std::uint32_t OFFSET_LOG_ID = 0;
constexpr std::uint32_t OFFSET_NUM_ENTRIES = 2;
constexpr std::uint32_t OFFSET_ENTRY_SIZE = 4;
constexpr std::uint32_t OFFSET_LOG_NAME = 8;
constexpr std::uint32_t BYTES_LOG_NAME = 15;
// Descriptors follow each other every 28 bytes. The name takes bytes 8 to 22, and the bytes after
// it are not read.
constexpr std::uint32_t kDescriptor = 28;

struct KnownLog {
  int id;
  const char* name;
  const char* key;
};
// The id and name must agree with what the engine reports: the log listing compares both, and a
// changed name here would drop that log from it. The key is the preference that switches the log
// on.
constexpr KnownLog kLogs[] = {
    {0, "Debug", "node.alder.logs.debug.enable"},
    {1, "Learn", "node.alder.logs.learn.enable"},
    {2, "FC ACL Ingress", "node.alder.logs.fcingress.enable"},
    {3, "FC ACL Egress", "node.alder.logs.fcegress.enable"},
    {4, "Eth ACL Ingress", "node.alder.logs.ethernetingress.enable"},
    {5, "Eth ACL Egress", "node.alder.logs.ethernetegress.enable"},
    {6, "Mgmt Msgs Sent", "node.alder.logs.mgmtmsgsent.enable"},
    {7, "Mgmt Msgs Recd", "node.alder.logs.mgmtmsgrecd.enable"},
    {8, "Link Events", "node.alder.logs.linkevents.enable"},
    {9, "DCX", "node.alder.logs.dcx.enable"},
};

// Low byte first, whatever the host's own order: 0x10 0x01 gives 272.
std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// The format must hold exactly one %s, and the overload below takes one %d instead. The compiler
// can't check either, as the format arrives as a variable.
void log_line(const char* format, const char* value) {
  char line[512];
  std::snprintf(line, sizeof line, format, value);
  tcfxPrint(line);
}

void log_line(const char* format, int value) {
  char line[128];
  std::snprintf(line, sizeof line, format, value);
  tcfxPrint(line);
}

}  // namespace

extern "C" {

// Head of the enabled list. Building it twice without freeing it in between would enter each log
// twice.
EnabledLogTypeEntry* g_pEnabledLogTypeList = nullptr;

int BuildLogTableEntryList(const std::uint8_t* answer, std::uint32_t length) {
  if (answer == nullptr || length < 2) return 0;
  // No more descriptors than the answer holds.
  const std::uint32_t held = length >= 4 ? (length - 4) / kDescriptor : 0;
  // The engine's count is capped by what fits after the four-byte header. An answer of 60 bytes
  // holds (60 - 4) / 28 = 2 descriptors, so a count of 5 is cut to 2.
  const std::uint32_t n = std::min<std::uint32_t>(u16(answer), held);
  AlderLogTableEntry** tail = &g_AlderLogTableList;
  while (*tail != nullptr) tail = &(*tail)->next;
  for (std::uint32_t j = 0; j < n; ++j) {
    auto* e = static_cast<AlderLogTableEntry*>(CoreZMalloc(static_cast<int>(sizeof(AlderLogTableEntry))));
    // Entries linked so far stay in the list, so the caller must free it after a failure too, as
    // both callers of GetAlderLogEntryLayout do.
    if (e == nullptr) return 115;
    const std::uint8_t* d = answer + 4 + kDescriptor * j;
    // Keeps where the descriptor starts within the answer: 4, 32, 60 and so on.
    e->LogIdOffset = static_cast<std::int32_t>(4 + kDescriptor * j);
    e->NumberOfEntries = u16(d + OFFSET_NUM_ENTRIES);
    e->LogId = u16(d + OFFSET_LOG_ID);
    e->EntrySize = u16(d + OFFSET_ENTRY_SIZE);
    // The name may fill all 15 bytes without a terminator, so one is added before Trim treats it
    // as a string.
    std::memcpy(e->LogName, d + OFFSET_LOG_NAME, BYTES_LOG_NAME);
    e->LogName[BYTES_LOG_NAME] = '\0';
    Trim(e->LogName);
    *tail = e;
    tail = &e->next;
  }
  return 0;
}

void FreeAlderLogTableList(void) { zvfcoe::free_chain(g_AlderLogTableList); }

int GetTotalEntriesInAlderLogTableList(void) { return zvfcoe::chain_length(g_AlderLogTableList); }

AlderLogTableEntry* GetAlderLogTableList(void) { return g_AlderLogTableList; }

// Asks the engine for its log descriptors and fills the layout list. Returns 8 for no device, 115
// for no memory, 1112 for no result and 1120 when the engine reports an error.
int GetAlderLogEntryLayout(SDMDevice* device) {
  if (device == nullptr) {
    status_line("Unable to find the specified FCoE engine!");
    return 8;
  }
  char model[64] = "";
  zvcna::display_model(device, model, sizeof model);
  bool allocated = false;
  const AlderMgtRecord* result = request_info(device, INFO_DATA_TYPE_CONFIG_LOG_DATA, 0, &allocated);
  // This must be tested first: a null result alone doesn't tell a failed allocation from a request
  // that brought no answer.
  if (!allocated) {
    status_line("Unable to allocate memory for temporary buffer!");
    return 115;
  }
  char text[256];
  std::snprintf(text, sizeof text, "Error getting log entry layout of selected FCoE engine (Instance %lu - %s)!",
                static_cast<unsigned long>(device->DeviceNumber), model);
  if (result == nullptr || result->AlderManageInfo.Status != 0) {
    status_line(text);
    return result == nullptr ? 1112 : 1120;
  }
  std::uint32_t length = 0;
  std::uint8_t* copy = copy_answer(result, &length);
  if (copy == nullptr) return 115;
  const int rc = BuildLogTableEntryList(copy, length);
  // The list entries hold their own values and names, so the copied answer can go as soon as they
  // are built.
  CoreFree(copy);
  return rc;
}

// Links the caller's entry itself, not a copy, so it must stay allocated until the list is freed.
// Clearing next keeps a reused entry from dragging an old chain along.
int AddEnabledLogList(EnabledLogTypeEntry* entry) {
  if (entry == nullptr) return 0;
  entry->next = nullptr;
  EnabledLogTypeEntry** tail = &g_pEnabledLogTypeList;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = entry;
  return 0;
}

int FreeEnabledLogList(void) {
  zvfcoe::free_chain(g_pEnabledLogTypeList);
  return 0;
}

EnabledLogTypeEntry* GetAlderEnabledLogList(void) { return g_pEnabledLogTypeList; }

int BuildEnableLogsList(void) {
  int added = 0;
  for (const KnownLog& log : kLogs) {
    if (TCLIPreferenceGetKeyValue(log.key, 0) == 0) continue;
    auto* e = static_cast<EnabledLogTypeEntry*>(CoreZMalloc(static_cast<int>(sizeof(EnabledLogTypeEntry))));
    // A log that can't be allocated is left out and not counted, so the result is the number of
    // entries really added.
    if (e == nullptr) continue;
    std::snprintf(e->LogName, sizeof e->LogName, "%s", log.name);
    e->LogId = log.id;
    AddEnabledLogList(e);
    ++added;
  }
  return added;
}

// Returns 1 if the id is in the enabled list and, when a name is given, the name matches too,
// ignoring case. A null name compares the id alone.
int FindEntryInEnabledLogList(const char* name, int logId) {
  for (const EnabledLogTypeEntry* e = g_pEnabledLogTypeList; e != nullptr; e = e->next) {
    if (e->LogId != logId) continue;
    if (name == nullptr || strcasecmp(name, e->LogName) == 0) return 1;
  }
  return 0;
}

// Needs both lists built beforehand. A null device skips just the heading; the logs are still
// listed.
void PrintAlderLogTableList(SDMDevice* device) {
  if (device != nullptr) {
    char model[64] = "";
    zvcna::display_model(device, model, sizeof model);
    char description[129] = "";
    GetAdapterDescription(device, description, 128);
    tcfxPrint(kDashes54);
    log_line("HBA Model                      : %s", model);
    log_line("HBA Description                : %s", description);
  }
  for (AlderLogTableEntry* e = g_AlderLogTableList; e != nullptr; e = e->next) {
    Trim(e->LogName);
    if (!FindEntryInEnabledLogList(e->LogName, e->LogId)) continue;
    tcfxPrint(kDashes54);
    log_line("Log ID                           : %d", e->LogId);
    log_line("Log Name                         : %s", e->LogName);
    log_line("Number of Entries                : %d", e->NumberOfEntries);
  }
}

int ListAlderLogEntryLayOut(SDMDevice* device) {
  if (device == nullptr) {
    status_line("Unable to find the specified FCoE engine!");
    return 1120;
  }
  const int rc = GetAlderLogEntryLayout(device);
  if (rc != 0) {
    // Removes the entries a build may have linked before it failed, so the next call doesn't
    // append to them.
    FreeAlderLogTableList();
    return rc;
  }
  BuildEnableLogsList();
  PrintAlderLogTableList(device);
  FreeEnabledLogList();
  FreeAlderLogTableList();
  return 0;
}

// Prints a log from a copied answer: a two-byte head index, then entries from offset 4. Returns
// 1116 if the answer is too short and 1117 if the layout list lacks the id, leaving those messages
// to the caller.
int PrintSpecificLogData(const std::uint8_t* answer, std::uint32_t length, int logId) {
  if (answer == nullptr || length < 2) return 1116;
  const AlderLogTableEntry* log = FindLogEntryInAlderLogTableList(logId);
  if (log == nullptr) return 1117;
  // Negative values become 0 before the cast; -1 would otherwise turn into 4294967295 steps.
  const std::uint32_t count = static_cast<std::uint32_t>(std::max(log->NumberOfEntries, 0));
  const std::uint32_t size = static_cast<std::uint32_t>(std::max(log->EntrySize, 0));
  const std::uint32_t head = u16(answer);
  tcfxPrint("---------------------------------------");
  char line[300];
  std::snprintf(line, sizeof line, "LogID=%d LogName=%.15s", logId, log->LogName);
  tcfxPrint(line);
  tcfxPrint("---------------------------------------");
  bool printed = false;
  std::vector<char> entry;
  // With count 4 and head 2 the entries are read as 2, 3, 0, 1. A head outside the ring is ignored
  // and reading starts at entry 0.
  for (std::uint32_t step = 0; step < count; ++step) {
    // Ring order: from the head to the last entry, then from the first.
    const std::uint32_t k = head < count ? (head + step) % count : step;
    // The product is taken in 64 bits so it can't wrap and slip past the length check. Entry 3 of
    // size 64 starts at 4 + 192 = 196.
    const std::uint64_t at = 4 + static_cast<std::uint64_t>(k) * size;
    // Only entries wholly inside the answer are read.
    if (size == 0 || at + size > length) continue;
    // Each entry is shown whole, however long the engine made it.
    entry.assign(answer + at, answer + at + size);
    // Engine text may lack a terminator, and Trim and the comparison below work on a C string.
    entry.push_back('\0');
    Trim(entry.data());
    if (entry[0] == '\0') continue;
    tcfxPrint(entry.data());
    printed = true;
  }
  // Also reached when every entry was blank or lay outside the answer; that still counts as
  // success.
  if (!printed) tcfxPrint("No data");
  return 0;
}

// Fetches and prints one log in text or XML. The layout list must already be built and is left for
// the caller to free.
int PrintAlderLogDataPerLogID(SDMDevice* device, int logId) {
  if (device == nullptr) {
    status_line("Unable to find the specified FCoE engine!");
    return 8;
  }
  char model[64] = "";
  zvcna::display_model(device, model, sizeof model);
  const unsigned long instance = device->DeviceNumber;
  bool allocated = false;
  const AlderMgtRecord* result =
      request_info(device, INFO_DATA_TYPE_LOG_DATA, static_cast<std::uint32_t>(logId), &allocated);
  if (!allocated) {
    status_line("Unable to allocate memory for temporary buffer!");
    return 115;
  }
  char text[256];
  if (result == nullptr || result->AlderManageInfo.Status != 0) {
    std::snprintf(text, sizeof text, "Error getting log data (Log ID %d) of selected FCoE engine (Instance %lu - %s)!",
                  logId, instance, model);
    status_line(text);
    return result == nullptr ? 1112 : 1121;
  }
  std::uint32_t length = 0;
  std::uint8_t* copy = copy_answer(result, &length);
  if (copy == nullptr) {
    status_line("Unable to allocate memory for temporary buffer!");
    return 115;
  }
  // In XML the log is a document of its own, named by the engine's HBA
  // element; the emitter's refusals are whole status documents already, and
  // only a failure before it wrote anything is left to say here.
  const int rc = bXmlOutPut ? XML_EmitPrintSpecificLogData(device, copy, static_cast<int>(length), logId, 1, 1)
                            : PrintSpecificLogData(copy, length, logId);
  // PrintSpecificLogData returns these two codes without a message, so the text is given here.
  // Code 115 is reported in both modes.
  if (bXmlOutPut == 0 && rc == 1116) {
    status_line("No Data");
  } else if (bXmlOutPut == 0 && rc == 1117) {
    std::snprintf(text, sizeof text,
                  "Unable to find matching Log ID (Log id=%d) in database of selected FCoE engine (Instance %lu - %s)!",
                  logId, instance, model);
    status_line(text);
  } else if (rc == 115) {
    status_line("Unable to allocate memory for temporary buffer!");
  }
  CoreFree(copy);
  return rc;
}

// Works in a fixed order: layout, enabled list, check of the id, then the fetch. A log that is not
// enabled is refused with 1117 before its data is requested.
int DisplayAlderLogDataPerLogID(SDMDevice* device, int logId) {
  if (device == nullptr) {
    status_line("Unable to find the specified FCoE engine!");
    return 8;
  }
  char model[64] = "";
  zvcna::display_model(device, model, sizeof model);
  int rc = GetAlderLogEntryLayout(device);
  if (rc == 0) {
    BuildEnableLogsList();
    if (FindEntryInEnabledLogList(nullptr, logId)) {
      rc = PrintAlderLogDataPerLogID(device, logId);
    } else {
      char text[256];
      std::snprintf(text, sizeof text,
                    "Unable to find matching Log ID (Log id=%d) in database of selected FCoE engine (Instance %lu - %s)!",
                    logId, static_cast<unsigned long>(device->DeviceNumber), model);
      status_line(text);
      rc = 1117;
    }
    FreeEnabledLogList();
  }
  // Runs after a failed layout request as well, which clears a partly built list.
  FreeAlderLogTableList();
  return rc;
}

// Shows the enabled logs as a menu and returns the chosen log's id. Negative results are the other
// outcomes: -1 for no memory for the items, -3 for the main menu and -10 for the previous menu.
int BuildAlderLogsMenu(SDMDevice* device) {
  const int n = BuildEnableLogsList();
  // Two extra items frame the logs. With three logs, item 0 is the main menu, 1 to 3 are the logs
  // and 4 is the previous menu.
  const int count = n + 2;
  auto* items = static_cast<MenuItem*>(CoreZMalloc(static_cast<int>(sizeof(MenuItem)) * count));
  if (items == nullptr) {
    TCLILogMessage(3, "%s:  %d:  ERROR:  malloc failed!\n", "common/src/alderlogsmenu", 130);
    FreeEnabledLogList();
    return -1;
  }
  items[0].label = "Return to Main Menu";
  items[0].handler = MENU_HandleBackToMainMenu;
  int i = 1;
  bool complete = true;
  // The bound on i keeps the walk inside the items array even if the list held entries before this
  // build.
  for (const EnabledLogTypeEntry* e = g_pEnabledLogTypeList; e != nullptr && i <= n; e = e->next, ++i) {
    auto* label = static_cast<char*>(CoreZMalloc(128));
    if (label == nullptr) {
      complete = false;
      break;
    }
    std::snprintf(label, 128, "%s", e->LogName);
    items[i].label = label;
    items[i].value = e->LogId;
  }
  // If a label can't be allocated, the menu is never shown and this value sends the user to the
  // main menu.
  int result = -3;
  if (complete) {
    items[n + 1].label = "Return to Previous Menu";
    MenuInfo menu{};
    MENU_Init(&menu, count, "Logs Menu", items);
    for (;;) {
      MENU_DisplayMenuWithHBA(device, &menu);
      std::int32_t choice = 0;
      // Failed input and numbers outside 0 to n + 1 ask again, so the index used below stays
      // within the array.
      if (TCFX_GetMenuUserInput(&choice) != 0 || choice < 0 || choice > n + 1) {
        tcfxPrint("Error: Invalid selection!");
        continue;
      }
      result = choice == n + 1 ? -10 : choice == 0 ? -3 : static_cast<int>(items[choice].value);
      break;
    }
  }
  // Only items 1 to n own their labels; the first and last point to string literals, which must
  // not be freed.
  for (int k = 1; k <= n; ++k) CoreFree(const_cast<char*>(items[k].label));
  CoreFree(items);
  FreeEnabledLogList();
  return result;
}

}  // extern "C"
