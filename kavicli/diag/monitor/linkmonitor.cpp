// The link status monitor: its settings, the samples shown and logged at
// the sampling rate and the keys that switch between the counters as read
// and the counts since the run's reference copies.
#include <cstring>
#include <string>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/utils.h"
#include "diag/monitor/linkstatus.h"
#include "diag/monitor/monitorloop.h"
#include "diag/params/exclusion.h"
#include "diag/services.h"
#include "diag/worker.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/maintenance.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "zv/clock.h"

namespace {

// The row order matters: StartGetLinkStatus takes the log file name from index 2, while the sample
// count and the rate are looked up by name.
constexpr UserStatParamEntry kStart[3] = {
    {"AutoPoll", "AP", "10"},
    {"SetRate", "SR", "5"},
    {"LogToFile", "LF", "N/A"},
};

constexpr const char* kDashes43 = "-------------------------------------------";
// The result of a run none of whose reads of the port's counters was
// answered.
constexpr int kLinkStatusUnreadable = 53;
// The dash groups are 23, 8, 8, 8, 8, 9 and 10 wide, the field widths of the row format in
// PrintLinkStatusResult; the two must change together.
constexpr const char* kFcColumns = "----------------------- -------- -------- -------- -------- --------- ----------";

// Either form selects a row, so "SR" and "SetRate" reach the same setting.
bool names(const UserStatParamEntry& row, const char* name) {
  return striscmp(row.alias, name) == 0 || striscmp(row.name, name) == 0;
}

void banner() {
  tcfxPrint("Link Status");
  tcfxPrint(kDashes43);
  tcfxPrint(
      "General keyboard shortcuts:\n      R     - Reset current\n      C     - Refresh current\n      T     - Refresh "
      "total\n      ENTER - Cancel the current task");
  tcfxPrint(kDashes43);
}

void fc_columns() {
  tcfxPrint("Port Name               Link     Sync     Signal   Invalid  Seq Proto Invalid");
  tcfxPrint("                        Failure  Loss     Loss     CRC      Error     Trans Word");
}

// The caller's format must take eight address bytes and then six unsigned counters in this order;
// only the widths may differ between callers.
void fc_row(const LinkStatusEntry& e, const char* format) {
  char row[200];
  const std::uint8_t* w = e.acPortWWN;
  std::snprintf(row, sizeof row, format, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], e.LinkFailureCount,
                e.LossOfSyncCount, e.LossOfSignalCount, e.InvalidCRCCount, e.PrimitiveSeqProtocolErrorCount,
                e.InvalidTransmissionWordCount);
  tcfxDiagnosticsPrint(row);
}

// A handled key leaves exactly one of the three mode flags set, and sets them before
// ResetLinkStatus runs. Other keys change nothing. The flags are cleared together when the run
// ends.
void handle_key(SDMDevice* device, int key) {
  switch (key) {
    case 'r':
    case 'X':
      g_bResetStat = 1;
      g_bRefreshCurrent = g_bRefreshTotal = 0;
      ResetLinkStatus(device);
      break;
    case 'c':
    case 'C':
      g_bRefreshCurrent = 1;
      g_bResetStat = g_bRefreshTotal = 0;
      ResetLinkStatus(device);
      break;
    case 't':
    case 'T':
      g_bRefreshTotal = 1;
      g_bResetStat = g_bRefreshCurrent = 0;
      ResetLinkStatus(device);
      // Only the switch to totals also empties the device list, as the end of a run does.
      DeleteAllDevicesInLinkStatusList();
      break;
    default:
      break;
  }
}

}  // namespace

namespace zvmonitor {
// Copies the three default rows over the table as raw bytes, so both must keep the same row type.
// Settings made through AddUserDataForLinkStatus are lost.
void reset_link_stat_table() { std::memcpy(UserLinkStatTable, kStart, sizeof kStart); }
}  // namespace zvmonitor

extern "C" {

// Stores the text unparsed; it is turned into a number when a run reads it. A text exactly as long
// as the field is refused too, since its terminating null would not fit. Null arguments, unknown
// names and refused texts leave the table unchanged without telling the caller.
void AddUserDataForLinkStatus(const char* name, const char* value) {
  if (name == nullptr || value == nullptr) return;
  // A longer text would run past the field; it is refused whole.
  if (std::strlen(value) >= sizeof UserLinkStatTable[0].value) return;
  for (UserStatParamEntry& row : UserLinkStatTable)
    if (names(row, name)) std::strcpy(row.value, value);
}

// Copies the stored text to value, if given, and returns the number the text starts with. The
// buffer must hold a whole table field; the caller in StartGetLinkStatus passes 320 bytes. An
// unknown name returns -1 and leaves value unwritten.
int GetLinkStatusUserConfig(const char* name, char* value) {
  if (name == nullptr) return -1;
  int result = -1;
  for (const UserStatParamEntry& row : UserLinkStatTable) {
    if (!names(row, name)) continue;
    if (value != nullptr) std::strcpy(value, row.value);
    result = zvmonitor::leading_number(row.value);
  }
  return result;
}

void PrintUserDataForLinkStatus(void) {
  tcfxPrint("---------------------------------------");
  tcfxPrint("Link Status Settings");
  tcfxPrint("---------------------------------------");
  char line[400];
  for (const UserStatParamEntry& row : UserLinkStatTable) {
    // The precisions bound each field, and the longest possible line, 19 + 2 + 2 + 3 + 319 = 345
    // characters, fits the buffer.
    std::snprintf(line, sizeof line, "%.19s (%.2s): %.319s", row.name, row.alias, row.value);
    tcfxPrint(line);
  }
}

void PrintLinkStatHeader(void) {
  banner();
  fc_columns();
  tcfxPrint(kFcColumns);
}

// Heads the port's own row, which has four counters. The six-counter heading for other entries is
// printed later by PrintFCoELinkStatusResult.
void PrintFCoELinkStatHeader(void) {
  banner();
  tcfxPrint("Port Name               Link     VirtLink  Symbol   Frame");
  tcfxPrint("                        Failure  Failure   Error    Check");
  tcfxPrint("----------------------- -------- --------- -------- --------");
}

// Prints the whole list under one heading; a null list prints nothing, not even the adapter
// header.
void PrintLinkStatusResult(SDMDevice* device, LinkStatusEntry* list) {
  if (list == nullptr) return;
  PrintHBAHeader(device);
  PrintLinkStatHeader();
  for (const LinkStatusEntry* e = list; e != nullptr; e = e->pNext)
    fc_row(*e, "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X %8u %8u %8u %8u %9u %10u\n");
}

// Entries come in two layouts: those of type "Port" show four counters under the FCoE heading, the
// others six under the Fibre Channel heading.
void PrintFCoELinkStatusResult(SDMDevice* device, LinkStatusEntry* list) {
  if (list == nullptr) return;
  PrintHBAHeader(device);
  PrintFCoELinkStatHeader();
  bool targetColumns = false;
  for (const LinkStatusEntry* e = list; e != nullptr; e = e->pNext) {
    if (striscmp(e->acDevType, "Port") == 0) {
      char row[160];
      const std::uint8_t* w = e->acPortWWN;
      // The port's FCoE counters travel in Fibre Channel fields: VirtLink Failure is printed from
      // LossOfSyncCount, Symbol Error from PrimitiveSeqProtocolErrorCount and Frame Check from
      // InvalidCRCCount. The arguments follow the columns, not the order used in fc_row.
      std::snprintf(row, sizeof row, "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X %8u %8u %9u %9u\n", w[0], w[1], w[2],
                    w[3], w[4], w[5], w[6], w[7], e->LinkFailureCount, e->LossOfSyncCount,
                    e->PrimitiveSeqProtocolErrorCount, e->InvalidCRCCount);
      tcfxDiagnosticsPrint(row);
      continue;
    }
    // Printed once, before the first entry that is not the port. The layout relies on the port
    // coming first, because its heading is not repeated after this one.
    if (!targetColumns) {
      tcfxPrint(kFcColumns);
      fc_columns();
      tcfxPrint(kFcColumns);
      targetColumns = true;
    }
    fc_row(*e, "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X %8u %8u %9u %8u %10u %10u\n");
  }
}

// Each call writes the heading and then one line per entry with that entry's own time. The signed
// conversion turns a count of 4294967295 into -1 here, while the console row shows it unsigned.
void SaveLinkStatusToLogFile(LinkStatusEntry* list, std::FILE* file) {
  if (list == nullptr || file == nullptr) return;
  std::fputs(
      "Date Time,fc-WWPN,fc-Link Failure Counts,fc-Loss of Sync,fc-Loss of Signal,fc-Invalid CRC,fc-PrimSeqProtocol "
      "Error,fc-Invalid Trans Word,\n",
      file);
  for (const LinkStatusEntry* e = list; e != nullptr; e = e->pNext) {
    const std::uint8_t* w = e->acPortWWN;
    // Signed, as the log has always shown them.
    std::fprintf(file, "%s,%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X,%ld,%ld,%ld,%ld,%ld,%ld\n", e->acDateTime, w[0], w[1],
                 w[2], w[3], w[4], w[5], w[6], w[7], static_cast<long>(static_cast<std::int32_t>(e->LinkFailureCount)),
                 static_cast<long>(static_cast<std::int32_t>(e->LossOfSyncCount)),
                 static_cast<long>(static_cast<std::int32_t>(e->LossOfSignalCount)),
                 static_cast<long>(static_cast<std::int32_t>(e->InvalidCRCCount)),
                 static_cast<long>(static_cast<std::int32_t>(e->PrimitiveSeqProtocolErrorCount)),
                 static_cast<long>(static_cast<std::int32_t>(e->InvalidTransmissionWordCount)));
  }
}

// Converged ports share the Fibre Channel headings in the log, so a virtual link failure count
// stands under Loss of Sync.
void SaveFCoELinkStatusToLogFile(LinkStatusEntry* list, std::FILE* file) { SaveLinkStatusToLogFile(list, file); }

// Runs a whole link status session: picks the counters to read, runs the loop, settles the result
// and cleans up. A missing port gives 8 and still goes through the cleanup.
int StartGetLinkStatus(SDMDevice* device) {
  // Starts at 1 and is raised after a finished sample, which is why the closing log message
  // subtracts 1.
  g_iRunCount = 1;
  int result = 0;
  zvmonitor::RunLog runLog;
  if (device == nullptr) {
    zvmonitor::report_missing_port(bAllInformation == 0, bAllInformation == 0);
    result = 8;
  } else {
    // The adapter type decides first. For chips 13 and 15 the firmware version has the last word:
    // without FCoE link statistics support, the plain Fibre Channel counters are read instead.
    bool converged = isFCoECNA(device) != 0;
    bool noFirmwareText = false;
    if (converged) {
      const int chip = CoreGetKXCType(device);
      if (chip == 13 || chip == 15) {
        // One byte longer than the field and zeroed, so a version that fills the field is still
        // terminated.
        char raw[sizeof device->DeviceNodeProperty.FirmwareVersion + 1] = {};
        std::memcpy(raw, device->DeviceNodeProperty.FirmwareVersion, sizeof device->DeviceNodeProperty.FirmwareVersion);
        char firmware[sizeof raw] = {};
        CleanStr(raw, firmware);
        // Only remembered here: samples are taken all the same, and the result becomes 18 at the
        // end unless the log could not be opened.
        noFirmwareText = firmware[0] == '\0';
        converged = isFCoELinkStatsSupport(firmware) != 0;
      }
    }
    const std::uint64_t start = zv::monotonic_ms();
    if (bXmlOutPut != 0) {
      if (bAllInformation == 0) zvcli::xml_emitters().main_header();
      zvcli::xml_emitters().hba_header_footer(device, bAllInformation == 0, 0);
    } else {
      PrintUserDataForLinkStatus();
    }
    char value[320];
    zvmonitor::Loop loop;
    loop.count = zvmonitor::samples_setting(GetLinkStatusUserConfig("AP", value));
    loop.rate = zvmonitor::rate_setting(GetLinkStatusUserConfig("SR", value));
    loop.abort_key = GetAsciiAbortConfigKey(nullptr);
    loop.stop = &g_bStopLinkStatus;
    TCLILogMessage(100, "StartGetLinkStatus: Ascii Abort Key=%d", loop.abort_key);
    // A failed open does not stop the sampling; it is turned into result 1 after the loop.
    const bool logFailed = !runLog.open(UserLinkStatTable[2].value);
    std::FILE* log = runLog.file;
    loop.log = log;
    if (log != nullptr) DisplayAdapterHostInfo(device, log);
    // Lives outside the callbacks because the sample callback fills it and the done callback frees
    // it.
    LinkStatusEntry* list = nullptr;
    int taken = 0, failed = 0;
    loop.sample = [&](int) {
      list = converged ? GetFCoELinkStatus(device) : GetLinkStatus(device);
      // Counted before the null check below, so a sample without a list is both taken and failed,
      // though nothing is shown for it.
      ++taken;
      // The port's own counters head the list: unread, the sample failed.
      if (list == nullptr || list->iLinkStatus == -1) ++failed;
      if (log != nullptr) {
        if (converged)
          SaveFCoELinkStatusToLogFile(list, log);
        else
          SaveLinkStatusToLogFile(list, log);
      }
      if (list == nullptr) return;
      if (bXmlOutPut != 0) {
        if (converged)
          XML_EmitFCoELinkStatusResult(device, list, 0, 0);
        else
          XML_EmitLinkStatusResult(device, list, 0, 0);
      } else if (converged) {
        PrintFCoELinkStatusResult(device, list);
      } else {
        PrintLinkStatusResult(device, list);
      }
    };
    const int abortKey = loop.abort_key;
    loop.key = [&](int key) {
      TCLILogMessage(100, "ASCII Key No: %d\n", key);
      // An abort key configured as one of the letters in handle_key must not switch the counters
      // as well.
      if (key != abortKey) handle_key(device, key);
    };
    const int count = loop.count > 256 ? 256 : loop.count;
    // Only a run of exactly one sample goes without a wait; with 5, or with 0, the rule asks for
    // one after each sample.
    loop.waits_after = [count](int) { return count != 1; };
    loop.done = [&](int, bool aborted) {
      FreeLinkStatusResultList(list);
      list = nullptr;
      // With a count of 0, a sample ended by an abort is left out of the total; with a fixed count
      // it is included.
      if (!(count == 0 && aborted)) ++g_iRunCount;
    };
    zvmonitor::run_samples(loop);
    TCLILogMessage(100, "\n\nStartGetLinkStatus: Finished %d iterations in %.0f second(s)...", g_iRunCount - 1,
                   static_cast<double>(zv::monotonic_ms() - start) / 1000.0);
    // The document's status and the result tell the same: a log that could
    // not be opened, or a converged port whose firmware gave no version to
    // choose its counters by.
    char message[160];
    char model[sizeof device->DeviceNodeProperty.Model + 1] = {};
    std::memcpy(model, device->DeviceNodeProperty.Model, sizeof device->DeviceNodeProperty.Model);
    std::snprintf(message, sizeof message, "Unable to read the link status of HBA instance %d (%s)!",
                  static_cast<int>(device->DeviceNumber), model);
    // The chain below sets the precedence: a log that could not be opened gives 1 even if no
    // counters were read either.
    const bool unread = zvmonitor::every_sample_failed(taken, failed, message);
    if (logFailed)
      result = 1;
    else if (noFirmwareText)
      result = 18;
    else if (unread)
      result = kLinkStatusUnreadable;
    zvmonitor::finish_document(result != 0, result == kLinkStatusUnreadable ? message : nullptr);
  }
  tcfxPrint("");
  PrintDisableDiagDeviceList();
  // A failed close replaces an earlier result, after the document's status has already gone out.
  if (!runLog.close()) result = 4;
  DeleteAllDevicesInLinkStatusList();
  zvdiag::restore_line_mode();
  // Cleared so that neither a stop nor a counter mode chosen by key carries over into the next
  // run.
  g_bStopLinkStatus = g_bResetStat = g_bRefreshTotal = g_bRefreshCurrent = 0;
  return result;
}

// The run's result is not passed back; a caller that needs it has to call StartGetLinkStatus
// directly.
void CreateThreadForLinkStatus(SDMDevice* device) {
  zvdiag::run_on_worker("CreateThreadForLinkStatus", StartGetLinkStatus, device, false);
}

}  // extern "C"
