/*
 * Samples a port's statistics, turns the driver's running counters into rates, and prints, logs or
 * emits each sample as XML. Rates are measured against baselines kept in the device record, so a
 * successful poll sets the start of the next interval and a reset clears them. The sampling calls
 * fill one entry shared by the whole process, allocated on first use and freed when a monitor run
 * ends. StartQueryHBAStatistics ties sampling, key handling and output together as callbacks of a
 * loop that run_samples drives, then settles one result for the run.
 */
#include "diag/monitor/hbastats.h"

#include <cstring>

#include "cli/interruption.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "core/frontend.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/utils.h"
#include "diag/monitor/monitorloop.h"
#include "diag/monitor/settings.h"
#include "diag/worker.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/maintenance.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "sdmapi.h"
#include "zv/clock.h"

extern "C" {
// Overwritten by the next sampling call, so a sample must be used before another one is taken.
HBAStatEntry* gGetStatDataStatNewEntry = nullptr;
// Stays -1 until the first read or reset; ResetHBAStatisticsCounter does not touch it.
int g_HBAStatisticsResult = -1;
// Cleared when a run ends, so that a stop meant for that run does not end the next one.
int g_bStopGetStat = 0;
}

namespace zvmonitor {

// Multiplies in 64 bits and clamps the quotient: 100 MB in 5 s gives 104857600 / 5 = 20971520,
// while 4096 MB in 1 s is exactly 2^32 and comes back as 4294967295. An interval of zero seconds
// gives 0 instead of a division by zero.
std::uint32_t bytes_per_second(std::uint32_t megabytes, std::uint32_t seconds) {
  if (seconds == 0) return 0;
  // In 32 bits the product wraps from 4096 MB on.
  const std::uint64_t bps = static_cast<std::uint64_t>(megabytes) * 1048576u / seconds;
  return bps > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bps);
}

// The model field is copied into a zeroed buffer one byte longer, so text that fills the whole
// field still ends in a null. A null device leaves out as an empty string; a size of 0 writes
// nothing.
void model_text(const SDMDevice* device, char* out, std::size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  if (device == nullptr) return;
  char model[sizeof device->DeviceNodeProperty.Model + 1] = {};
  std::memcpy(model, device->DeviceNodeProperty.Model, sizeof device->DeviceNodeProperty.Model);
  char stripped[sizeof model + 3] = {};
  StripEndWhiteSpace(model, stripped);
  std::snprintf(out, size, "%s%s", stripped, isSUNHBA(device) != 0 ? "-S" : "");
}

}  // namespace zvmonitor

namespace {

// Allocates on the first call and hands out the same entry afterwards. After a failed allocation
// the pointer is still null, so the next call tries again.
HBAStatEntry* shared_entry() {
  if (gGetStatDataStatNewEntry == nullptr)
    gGetStatDataStatNewEntry = static_cast<HBAStatEntry*>(CoreZMalloc(sizeof(HBAStatEntry)));
  return gGetStatDataStatNewEntry;
}

// Cached counters and baselines go together: a driver count restarted at 10 and measured against
// an old baseline of 1000 would give a meaningless rate. A LastPollTime of 0 matches no current
// second, so the next sample skips the same-second wait.
void clear_baselines(SDMDevice* device) {
  std::memset(&device->DeviceStatistics, 0, sizeof device->DeviceStatistics);
  device->LastIOCount = device->LastMegabyteCount = device->LastPollTime = 0;
}

// Wall-clock seconds cut to 32 bits, the unit in which LastPollTime is kept and intervals are
// subtracted.
std::uint32_t now() { return static_cast<std::uint32_t>(zv::wall_seconds()); }

// What the console row and the CSV row of a failed sample hold instead of
// counters.
constexpr const char* kFailedSample = "Unable to read statistics";
// The result of a run none of whose samples could be read.
constexpr int kStatisticsUnreadable = 53;
// The result of a run in which the driver refused a reset asked for.
constexpr int kResetRefused = 54;

}  // namespace

extern "C" {

// Rates are the growth since the last successful poll divided by the seconds between: a
// LastIOCount of 1000 at second 100 and a read of 6000 at second 105 give 1000 IOPS. The result is
// the shared entry, released through FreeHBAStatisticList. It is null only when that entry could
// not be allocated; other failures show in Status.
HBAStatEntry* GetHBAStatistics(SDMDevice* device) {
  HBAStatEntry* e = shared_entry();
  if (e == nullptr) {
    TCLILogMessage(3, "GetHBAStatistics: Unable to allocate memory for return result!");
    g_HBAStatisticsResult = 115;
    return nullptr;
  }
  if (device == nullptr) {
    e->Status = g_HBAStatisticsResult = 8;
    return e;
  }
  e->Status = -1;
  // Two polls in one second would measure over no time at all.
  if (now() == device->LastPollTime) {
    char rate[320];
    OSSSleep(zvmonitor::rate_setting(GetStatisticsUserConfig("SR", rate)));
  }
  // Read into a copy: a failed read leaves the record as it was.
  STATISTICS fresh = device->DeviceStatistics;
  const SDMGT_STATUS rc = SDGetStatistics(static_cast<std::int32_t>(device->DeviceHandle), 0, &fresh);
  // Taken after the driver has answered and after any wait, so the interval ends where the
  // counters were read. The same value stamps the sample and becomes LastPollTime.
  const std::uint32_t t = now();
  zvmonitor::time_text(t, e->TimeStamp, sizeof e->TimeStamp);
  if (rc != 0) {
    // The counters the record holds are stale: they neither make a sample
    // nor move the baselines of the next one.
    TCLILogMessage(3, "GetHBAStatistics: SDGetStatistics failed (0x%x) (%s)", static_cast<unsigned>(rc),
                   SDGetErrorString(rc));
    // The entry still holds the previous sample's numbers, which must not pass for this one's.
    e->PortErrors = e->DeviceErrors = e->Resets = e->IOCount = 0;
    e->Interrupts = e->IOPS = e->BPS = 0;
    e->Status = g_HBAStatisticsResult = 1;
    return e;
  }
  device->DeviceStatistics = fresh;
  const STATISTICS& s = device->DeviceStatistics;
  std::uint32_t iops = 0, bps = 0;
  // Should the second still be the same after the wait, the rates stay 0 and the baselines stay
  // put; the traffic then counts towards the next interval.
  if (t != device->LastPollTime) {
    const std::uint32_t d = t - device->LastPollTime;
    iops = (s.IOCount - device->LastIOCount) / d;
    device->LastIOCount = s.IOCount;
    bps = zvmonitor::bytes_per_second(s.MegabyteCount - device->LastMegabyteCount, d);
    device->LastMegabyteCount = s.MegabyteCount;
    // Moves together with the two count baselines; otherwise a count would be spread over the
    // wrong number of seconds.
    device->LastPollTime = t;
  }
  e->Status = 0;
  e->PortErrors = static_cast<std::int32_t>(s.ControllerErrorCount);
  e->DeviceErrors = static_cast<std::int32_t>(s.DeviceErrorCount);
  e->IOCount = static_cast<std::int32_t>(s.IOCount);
  e->Resets = static_cast<std::int32_t>(s.LipResetCount);
  e->Interrupts = s.InterruptCount;
  e->IOPS = iops;
  e->BPS = bps;
  g_HBAStatisticsResult = 0;
  return e;
}

// Clears the record's counters and baselines, then asks the driver to zero its own. The outcome is
// both returned and stored: 0, 8 without a device, 54 when the driver refuses. The shared entry is
// not filled here, so the monitor calls ResetHBAStatisticsCounter after a success.
int ResetHBAStatistics(SDMDevice* device) {
  int result = 8;
  if (device != nullptr) {
    clear_baselines(device);
    zvcli::begin_change();
    const SDMGT_STATUS rc = SDResetStatistics(static_cast<std::int32_t>(device->DeviceHandle), 0);
    result = 0;
    if (rc != 0) {
      TCLILogMessage(3, "ResetHBAStatistics: SDResetStatistics failed (0x%x) (%s)", static_cast<unsigned>(rc),
                     SDGetErrorString(rc));
      result = 54;
    }
  }
  g_HBAStatisticsResult = result;
  return result;
}

// Builds the all-zero sample shown right after a reset without asking the driver for anything.
// Status 0 matters here: with any other value the row and the CSV line would show the failure text
// instead of zeros.
HBAStatEntry* ResetHBAStatisticsCounter(SDMDevice* device) {
  HBAStatEntry* e = shared_entry();
  if (e == nullptr) {
    TCLILogMessage(3, "ResetHBAStatisticsCounter: Unable to allocate memory for return result!");
    return nullptr;
  }
  if (device == nullptr) {
    e->Status = 8;
    return e;
  }
  zvmonitor::time_text(now(), e->TimeStamp, sizeof e->TimeStamp);
  clear_baselines(device);
  e->Status = e->PortErrors = e->DeviceErrors = e->IOCount = e->Resets = 0;
  e->Interrupts = e->IOPS = e->BPS = 0;
  return e;
}

// The reset as a command of its own: performs it, then reports either as an XML status, whose text
// is given only on failure, or as a printed line. model_text accepts a null device, so it can run
// before the device is checked.
int StartResetHBAStatistics(SDMDevice* device) {
  char message[160];
  const int result = ResetHBAStatistics(device);
  char model[64];
  zvmonitor::model_text(device, model, sizeof model);
  if (device == nullptr)
    std::snprintf(message, sizeof message, "Unable to locate the specified HBA!");
  else if (result != 0)
    std::snprintf(message, sizeof message, "Unable to reset statistics of HBA %d (%s)",
                  static_cast<int>(device->DeviceNumber), model);
  else
    std::snprintf(message, sizeof message, "Reset statistics complete on HBA %d (%s)",
                  static_cast<int>(device->DeviceNumber), model);
  if (bXmlOutPut != 0)
    zvcli::xml_emitters().status_message(result == 0 ? 0 : 1, result == 0 ? nullptr : message, 0, 1, 1);
  else
    tcfxPrint(message);
  return result;
}

// Ends the life of the entry pointers handed out earlier. Setting the global to null makes a
// repeated call do nothing and lets shared_entry allocate again.
void FreeHBAStatisticList(void) {
  if (gGetStatDataStatNewEntry == nullptr) return;
  CoreFree(gGetStatDataStatNewEntry);
  gGetStatDataStatNewEntry = nullptr;
}

void PrintHBAStatisticsHeader(void) {
  tcfxPrint("Monitoring");
  tcfxPrint("-----------------------------------------");
  tcfxPrint("General keyboard shortcuts:\n      R     - Reset all counters\n      ENTER - Cancel the current task");
  tcfxPrint("-----------------------------------------");
  tcfxPrint("HBA Port Errors Device Errors Reset I/O Count  IOPS  BPS        Time");
  tcfxPrint("--- ----------- ------------- ----- ---------- ----- ---------- -----------");
}

// Repeats the adapter and column headers for each sample. A null sample prints the headers without
// a row; a null device prints nothing.
void PrintHBAStatisticsResult(SDMDevice* device, HBAStatEntry* sample) {
  if (device == nullptr) return;
  PrintHBAHeader(device);
  PrintHBAStatisticsHeader();
  if (sample == nullptr) return;
  char row[160];
  // A sample whose read failed has no counters: its row says so in their
  // columns, the time where it always is.
  if (sample->Status != 0) {
    std::snprintf(row, sizeof row, "%3d %-60s %11s\n", static_cast<int>(device->DeviceNumber), kFailedSample,
                  sample->TimeStamp);
    tcfxDiagnosticsPrint(row);
    return;
  }
  std::snprintf(row, sizeof row, "%3d %11ld %13ld %5ld %10ld %5ld %10ld %11s\n", static_cast<int>(device->DeviceNumber),
                static_cast<long>(sample->PortErrors), static_cast<long>(sample->DeviceErrors),
                static_cast<long>(sample->Resets), static_cast<long>(sample->IOCount),
                static_cast<long>(sample->IOPS), static_cast<long>(sample->BPS), sample->TimeStamp);
  tcfxDiagnosticsPrint(row);
}

// Writes the heading before each sample, so a log of ten samples holds ten headings. A failed
// sample puts its text in the first counter column and leaves the other five empty, which keeps
// seven fields in both kinds of row.
void SaveHBAStatisticsToLogFile(HBAStatEntry* sample, std::FILE* file) {
  if (sample == nullptr || file == nullptr) return;
  std::fputs("Date Time,fc-HBA Port Errors,fc-Device Errors,fc-Reset,fc-I/O Count,fc-IOPS,fc-BPS,\n", file);
  if (sample->Status != 0) {
    std::fprintf(file, "%s,%s,,,,,\n", sample->TimeStamp, kFailedSample);
    return;
  }
  std::fprintf(file, "%s,%ld,%ld,%ld,%ld,%ld,%ld\n", sample->TimeStamp, static_cast<long>(sample->PortErrors),
               static_cast<long>(sample->DeviceErrors), static_cast<long>(sample->Resets),
               static_cast<long>(sample->IOCount), static_cast<long>(sample->IOPS), static_cast<long>(sample->BPS));
}

// Runs a whole monitor session. The result is 0, 1 when the log could not be opened, 4 when it
// could not be closed, 8 without a port, or one of the two codes for unreadable statistics and a
// refused reset.
int StartQueryHBAStatistics(SDMDevice* device) {
  int result = 0;
  zvmonitor::RunLog runLog;
  if (device == nullptr) {
    zvmonitor::report_missing_port(bAllInformation == 0, bAllInformation == 0);
    result = 8;
  } else {
    const std::uint64_t start = zv::monotonic_ms();
    if (bXmlOutPut != 0) {
      if (bAllInformation == 0) zvcli::xml_emitters().main_header();
      zvcli::xml_emitters().hba_header_footer(device, bAllInformation == 0, 0);
    }
    const int abortKey = GetAsciiAbortConfigKey(nullptr);
    // A failed open does not end the run. Its 1 outranks the two later codes, which are set only
    // while the result is still 0.
    if (!runLog.open(UserHBAStatTable[2].value)) result = 1;
    std::FILE* log = runLog.file;
    char value[320];
    zvmonitor::Loop loop;
    loop.count = zvmonitor::samples_setting(GetStatisticsUserConfig("AP", value));
    loop.rate = zvmonitor::rate_setting(GetStatisticsUserConfig("SR", value));
    loop.abort_key = abortKey;
    loop.stop = &g_bStopGetStat;
    loop.log = log;
    if (log != nullptr) DisplayAdapterHostInfo(device, log);
    // Set by the key callback and used up by the next sample, so the driver is reset as part of
    // sampling and not while a key is handled.
    bool resetPending = false;
    // Never set back during the run: one refusal counts against the result even if a later reset
    // succeeds.
    bool resetFailed = false;
    char model[64];
    zvmonitor::model_text(device, model, sizeof model);
    char resetMessage[160];
    std::snprintf(resetMessage, sizeof resetMessage, "Unable to reset statistics of HBA %d (%s)",
                  static_cast<int>(device->DeviceNumber), model);
    int failed = 0;
    loop.sample = [&](int) {
      HBAStatEntry* sample = nullptr;
      const bool reset = resetPending;
      // Cleared before the attempt, so a refused reset is reported once and not tried again with
      // each following sample.
      resetPending = false;
      if (reset && ResetHBAStatistics(device) == 0) {
        sample = ResetHBAStatisticsCounter(device);
      } else {
        // A refused reset leaves the driver's counters as they were: the
        // sample shows them, not zeros that were never set.
        if (reset) {
          resetFailed = true;
          if (bXmlOutPut == 0) tcfxPrint(resetMessage);
        }
        sample = GetHBAStatistics(device);
      }
      // A missing entry counts as failed just like an unreadable one; the total is held against
      // the number of samples taken after the loop.
      if (sample == nullptr || sample->Status != 0) ++failed;
      if (log != nullptr) SaveHBAStatisticsToLogFile(sample, log);
      if (bXmlOutPut != 0)
        XML_EmitHBAStatisticsResult(device, sample, 0, 0);
      else
        PrintHBAStatisticsResult(device, sample);
    };
    loop.key = [&](int key) {
      if (key == 'r' || key == 'X') resetPending = true;
    };
    // With a count of 3 the wait rule below pauses only after sample 2; a request for 300 is
    // treated as 256, making that the last sample. A count of 0 has no last sample, so the rule
    // waits after each one, the first included.
    const int count = loop.count > 256 ? 256 : loop.count;
    // The second sample follows the first at once (its sampling waits out
    // the same second); no wait follows the last one.
    loop.waits_after = [count](int n) { return count == 0 || (n != 1 && n != count); };
    const int taken = zvmonitor::run_samples(loop);
    char message[160];
    std::snprintf(message, sizeof message, "Unable to read the statistics of HBA instance %d (%s)!",
                  static_cast<int>(device->DeviceNumber), model);
    // A run that showed no counters at all did not do its work.
    if (zvmonitor::every_sample_failed(taken, failed, message) && result == 0) result = kStatisticsUnreadable;
    // Nor did one whose asked-for reset was refused.
    if (resetFailed && result == 0) result = kResetRefused;
    // Only the unreadable and refused-reset results carry a text; a log that could not be opened
    // marks the document as failed without one.
    zvmonitor::finish_document(result != 0, result == kStatisticsUnreadable ? message
                                            : result == kResetRefused  ? resetMessage
                                                                       : nullptr);
    TCLILogMessage(100, "StartQueryHBAStatistics: Finished %d iterations in %.0f second(s)...", taken,
                   static_cast<double>(zv::monotonic_ms() - start) / 1000.0);
  }
  tcfxPrint("\n");
  // The XML document is already finished here, so a failed close shows only in the return value,
  // where it replaces an earlier code. This and the steps below run for a missing port too.
  if (!runLog.close()) result = 4;
  zvdiag::restore_line_mode();
  g_bStopGetStat = 0;
  FreeHBAStatisticList();
  return result;
}

int CreateThreadForHBAStatistics(SDMDevice* device) {
  // The run's own result: the last sample's would hide a log that could not
  // be opened or closed, a refused reset or a missing port. Without a worker
  // nothing ran (115).
  int result = 115;
  // The monitor's own return value arrives through the last argument. The global result keeps what
  // the last read or reset stored, unless no worker ran.
  if (zvdiag::run_on_worker("CreateThreadForHBAStatistics", StartQueryHBAStatistics, device, false, &result) != 0)
    result = g_HBAStatisticsResult = 115;
  return result;
}

}  // extern "C"
