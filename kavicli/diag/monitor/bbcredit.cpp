#include "diag/monitor/bbcredit.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "core/frontend.h"
#include "core/prefs.h"
#include "core/print.h"
#include "diag/monitor/hbastats.h"
#include "diag/monitor/monitorloop.h"
#include "diag/monitor/settings.h"
#include "diag/worker.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/maintenance.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/adapterstatus.h"
#include "sdmapi.h"
#include "settings/fecbbcr.h"
#include "zv/clock.h"

extern "C" {
int g_HBAFwPrivateStatsResult = -1;
}

namespace {

constexpr int kPrivStatsChip = 25;
constexpr int kUnsupported = 7;
// The result of a run none of whose reads the driver answered.
constexpr int kStatisticsUnreadable = 53;
constexpr std::uint32_t kBlockSize = 512;
constexpr const char* kDashes41 = "-----------------------------------------";

std::uint32_t now() { return static_cast<std::uint32_t>(zv::wall_seconds()); }

}  // namespace

extern "C" {

FwPrivStatsRecord* GetAdapterFwPrivateStatsData(SDMDevice* device, FwPrivStatsRecord* record) {
  if (device == nullptr || CoreGetKXCType(device) != kPrivStatsChip) return nullptr;
  if (record == nullptr) {
    TCLILogMessage(3, "GetAdapterFwPrivateStatsData: Unable to allocate memory!");
    return nullptr;
  }
  std::uint32_t t = now();
  // Two reads in one second would show the same counters twice.
  if (t == device->LastPollTime) {
    char rate[320];
    OSSSleep(zvmonitor::rate_setting(GetStatisticsUserConfig("SR", rate)));
    t = now();
  }
  auto* block = static_cast<std::uint8_t*>(CoreZMalloc(kBlockSize));
  if (block == nullptr) return nullptr;
  const SDMGT_STATUS rc = SDGetPrivStats(static_cast<std::int32_t>(device->DeviceHandle), 0, block, kBlockSize);
  // A refused read gives no record: its counters would be the last good
  // read's, or the caller's zeros, shown as if read now.
  FwPrivStatsRecord* read = nullptr;
  if (rc == 0) {
    read = record;
    auto* out = reinterpret_cast<std::uint8_t*>(record);
    for (const std::uint16_t offset : zvmonitor::kPrivStatsWords) std::memcpy(out + offset, block + offset, 4);
    device->LastPollTime = t;
    TCLILogMessage(100,
                   "GetAdapterFwPrivateStatsData: RcvdCorrectFECErrors=%u RcvdUncorrectFECErrors=%u "
                   "FpmRcvdBufCrLost=%u FpmXmtBufCrLost=%u",
                   record->RcvdCorrectFECErrors, record->RcvdUncorrectFECErrors, record->FpmRcvdBufCrLost,
                   record->FpmXmtBufCrLost);
  } else {
    TCLILogMessage(3, "GetAdapterFwPrivateStatsData: SDGetPrivStats failed (0x%x) (%s)", static_cast<unsigned>(rc),
                   SDGetErrorString(rc));
  }
  CoreFree(block);
  return read;
}

void PrintHBABBCRHeader(void) {
  tcfxPrint("HBA BBCR Stats");
  tcfxPrint(kDashes41);
  tcfxPrint("General keyboard shortcuts:\n        ENTER - Cancel the current task");
  tcfxPrint(kDashes41);
  tcfxPrint("HBA Port Transmitted  Received     Time");
  tcfxPrint("No  No   Credit Lost  Credit Lost");
  tcfxPrint("--- ---- ------------ ------------ -----------");
}

void PrintHBABBCreditStats(SDMDevice* device, int portNumber, FwPrivStatsRecord* record) {
  if (device == nullptr) return;
  // The counters shown are those of the last good read, and so is the time.
  char time[32];
  zvmonitor::time_text(device->LastPollTime, time, sizeof time);
  PrintHBAHeader(device);
  PrintHBABBCRHeader();
  if (record == nullptr) return;
  char row[120];
  // Unsigned: the firmware's counters are 32-bit and a long is too on x86.
  std::snprintf(row, sizeof row, "%3d %4d %12lu %12lu %11s\n", static_cast<int>(device->DeviceNumber), portNumber,
                static_cast<unsigned long>(record->FpmXmtBufCrLost),
                static_cast<unsigned long>(record->FpmRcvdBufCrLost), time);
  tcfxDiagnosticsPrint(row);
}

void PrintHBABBCreditFailedRead(SDMDevice* device, int portNumber) {
  if (device == nullptr) return;
  char time[32];
  zvmonitor::time_text(now(), time, sizeof time);
  PrintHBAHeader(device);
  PrintHBABBCRHeader();
  char row[120];
  std::snprintf(row, sizeof row, "%3d %4d %-25s %11s\n", static_cast<int>(device->DeviceNumber), portNumber,
                "Unable to read statistics", time);
  tcfxDiagnosticsPrint(row);
}

void PrintUserDataForBBCredit(void) {
  tcfxPrint("---------------------------------------");
  tcfxPrint("HBA BBCR Stats");
  tcfxPrint("---------------------------------------");
  for (int i = 0; i < 2; ++i) {
    char line[400];
    std::snprintf(line, sizeof line, "%s (%s): %s", UserHBAStatTable[i].name, UserHBAStatTable[i].alias,
                  UserHBAStatTable[i].value);
    tcfxPrint(line);
  }
}

int StartAdapterGetBBCRStats(SDMDevice* device) {
  int result = 0;
  zvmonitor::RunLog runLog;
  FwPrivStatsRecord* record = nullptr;
  char model[64];
  zvmonitor::model_text(device, model, sizeof model);
  char message[160];
  if (device == nullptr) {
    zvmonitor::report_missing_port(1, 1);
    result = 8;
  } else if (CoreGetKXCType(device) != kPrivStatsChip) {
    // Only this chip keeps the counters: a run elsewhere would show nothing.
    std::snprintf(message, sizeof message, "This feature is not supported on this HBA (Instance %d - %s)!",
                  static_cast<int>(device->DeviceNumber), model);
    if (bXmlOutPut != 0)
      zvcli::xml_emitters().status_message(1, message, 0, bAllInformation == 0, bAllInformation == 0);
    else
      tcfxPrint(message);
    result = kUnsupported;
  } else {
    const std::uint64_t start = zv::monotonic_ms();
    // In XML the run is one document: the port's element opened here holds a
    // statistics element per reading and is closed at the end, whichever
    // way the run ends (within the all-information report the caller owns
    // the document and the element).
    if (bXmlOutPut != 0) {
      if (bAllInformation == 0) zvcli::xml_emitters().main_header();
      zvcli::xml_emitters().hba_header_footer(device, bAllInformation == 0, 0);
    }
    const int portNumber = GetPortIndex(device);
    record = static_cast<FwPrivStatsRecord*>(CoreZMalloc(sizeof(FwPrivStatsRecord)));
    if (record == nullptr) {
      TCLILogMessage(3, "StartAdapterGetBBCRStats: Unable to allocate memory!");
      zvdiag::restore_line_mode();
      g_HBAFwPrivateStatsResult = 115;
      return 115;
    }
    const int abortKey = GetAsciiAbortConfigKey(nullptr);
    char value[320];
    zvmonitor::Loop loop;
    loop.count = zvmonitor::samples_setting(GetStatisticsUserConfig("AP", value));
    loop.rate = zvmonitor::rate_setting(GetStatisticsUserConfig("SR", value));
    if (!runLog.open(UserHBAStatTable[2].value)) result = g_HBAFwPrivateStatsResult = 1;
    std::FILE* log = runLog.file;
    loop.count = zvmonitor::samples_setting(GetStatisticsUserConfig("AP", value));
    loop.rate = zvmonitor::rate_setting(GetStatisticsUserConfig("SR", value));
    loop.abort_key = abortKey;
    loop.stop = &g_bStopGetStat;
    loop.log = log;
    // The log holds which port was watched; the rows go to the screen only.
    if (log != nullptr) DisplayAdapterHostInfo(device, log);
    // The recovery state the statistics elements name, read once per run.
    BBCRDATA live{};
    if (bXmlOutPut != 0 && GetAdapterBBCreditInfo(device, &live) != 0) live.State = 0;
    int failed = 0;
    loop.sample = [&](int) {
      if (GetAdapterFwPrivateStatsData(device, record) == nullptr) {
        // A refused read shows as such, at the time it was asked.
        ++failed;
        if (bXmlOutPut == 0) PrintHBABBCreditFailedRead(device, portNumber);
        return;
      }
      g_HBAFwPrivateStatsResult = 0;
      if (bXmlOutPut == 0)
        PrintHBABBCreditStats(device, portNumber, record);
      else
        XML_EmitDisplayAdapterBBCreditsStats(device, live.State, record->FpmRcvdBufCrLost, record->FpmXmtBufCrLost, 0,
                                             0);
    };
    const int count = loop.count > 256 ? 256 : loop.count;
    // The second read follows the first at once and waits out the same
    // second inside the reading; no wait follows the last one.
    loop.waits_after = [count](int n) { return count == 0 || (n != 1 && n != count); };
    const int taken = zvmonitor::run_samples(loop);
    std::snprintf(message, sizeof message, "Unable to read the BB credit statistics of HBA instance %d (%s)!",
                  static_cast<int>(device->DeviceNumber), model);
    if (zvmonitor::every_sample_failed(taken, failed, message) && result == 0)
      result = g_HBAFwPrivateStatsResult = kStatisticsUnreadable;
    zvmonitor::finish_document(result != 0, result == kStatisticsUnreadable ? message : nullptr);
    TCLILogMessage(100, "StartAdapterGetBBCRStats: Finished %d iterations in %.0f second(s)...", taken,
                   static_cast<double>(zv::monotonic_ms() - start) / 1000.0);
  }
  tcfxPrint("\n");
  if (!runLog.close()) result = 4;
  if (record != nullptr) CoreFree(record);
  zvdiag::restore_line_mode();
  g_bStopGetStat = 0;
  FreeHBAStatisticList();
  return result;
}

int CreateGetBBCreditStatsThread(SDMDevice* device) {
  // The run's own result: a later good reading sets the global back to 0
  // over a log file that could not be opened, and a missing or unsupported
  // port never sets it. Without a worker nothing ran (115).
  int result = 115;
  if (zvdiag::run_on_worker("CreateGetBBCreditStatsThread", StartAdapterGetBBCRStats, device, false, &result) != 0)
    result = g_HBAFwPrivateStatsResult = 115;
  return result;
}

}  // extern "C"
