/*
 * Tests the targets of one adapter port by sending them requests and comparing link error counters
 * around those requests. FC ping sends a SCSI INQUIRY to LUN 0; CT ping and CT trace route go
 * through the HBA API. ping_loop drives an engine run by run, applies the error policy and abort
 * key, reports and frees the records. The shared result list holds baselines across runs for FC
 * ping, but the result records themselves for the CT tests. Setting g_DiagState to kDiagStop ends
 * the loops. DiagnosticsFCPing and DiagnosticsCTCommand bypass ping_loop and answer for one named
 * target in the caller's buffer.
 */
#include "diag/fabric/ping.h"

#include <ctime>  // hbaapi.h uses struct tm without including it
#include <hbaapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/corestruc.h"
#include "core/fabrictopo.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/utils.h"
#include "diag/diagstate.h"
#include "diag/params/diagparams.h"
#include "diag/params/exclusion.h"
#include "diag/services.h"
#include "diag/worker.h"
#include "fabric/ctrequests.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/discovery.h"
#include "targets/report.h"
#include "sdmapi.h"
#include "zv/clock.h"

namespace {

constexpr int kMaxData = 128;
constexpr int kContinuousCycles = 100;
// Goes into the CDB as the allocation length and is also the length given for the data buffer, so
// it must fit in one byte and stay within the 128 bytes inquiry reserves.
constexpr std::uint32_t kInquiryLength = 74;
constexpr std::uint32_t kSenseLength = 80;
// Nonzero, so a single-target command that sent nothing, because of a count of 0 or a stop already
// set, ends as failed and not as a success with 0 replies.
constexpr std::uint32_t kNoVerdict = SDMGT_UNKNOWN;  // before the first request

void text(char* field, std::size_t size, const char* value) { std::snprintf(field, size, "%s", value); }

// Both flags have to be set; a target with just one of them is reported as absent or offline and
// gets no request.
bool present(const SDMTarget& t) { return (t.TargetAgentFlags & 0x0002) != 0 && (t.TargetFlags & 0x00000001) != 0; }

void say(const char* message) {
  if (bXmlOutPut != 0)
    zvcli::xml_emitters().status_message(1, message, 0, 1, 1);
  else
    tcfxPrint(message);
}

// Sends one INQUIRY for the standard data (opcode 0x12, no page asked for). The data is dropped,
// since the returned status is the whole answer. The sense buffer must hold kSenseLength bytes and
// is cleared first, so sense left by an earlier request cannot be taken for this one's.
SDMGT_STATUS inquiry(SDMDevice* device, const std::uint8_t* wwpn, std::uint8_t* sense) {
  std::uint8_t cdb[10] = {0x12, 0, 0, 0, static_cast<std::uint8_t>(kInquiryLength), 0, 0, 0, 0, 0};
  std::uint8_t data[128] = {};
  std::memset(sense, 0, kSenseLength);
  DESTINATIONADDRESS d{};
  d.AddressType = SDMGT_ADDRESSTYPE_PORT;
  std::memcpy(d.AddressUsing.PortWWN, wwpn, 8);
  d.LunNumber = 0;
  return SDSendScsiPassThruFC(static_cast<std::int32_t>(device->DeviceHandle), &d, cdb, sizeof cdb, nullptr, 0, data,
                              kInquiryLength, sense, kSenseLength);
}

void log_counts(const char* what, const DiagRWBufferTestResult* r) {
  const std::uint8_t* w = r->PortWWN;
  const std::uint8_t* id = r->PortID;
  TCLILogMessage(100,
                 "DiagnosticsFCPingTest: %s %02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x (%02x-%02x-%02x):\nLinkFailure=%ld "
                 "SyncLoss=%d SignalLoss=%d InvalidCRC=%ld",
                 what, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], id[0], id[1], id[2],
                 static_cast<long>(r->LinkFailureCount), r->LossOfSyncCount, r->LossOfSignalCount,
                 static_cast<long>(r->InvalidCRCCount));
}

void set_counts(DiagRWBufferTestResult* r, const zvdiag::LinkCounts& c) {
  r->LinkFailureCount = static_cast<std::int32_t>(c.failure);
  r->LossOfSyncCount = static_cast<std::int32_t>(c.sync);
  r->LossOfSignalCount = static_cast<std::int32_t>(c.signal);
  r->InvalidCRCCount = static_cast<std::int32_t>(c.crc);
}

// A record of the target as the read/write buffer test fills it.
void fill(DiagRWBufferTestResult* r, const SDMTarget& t) {
  const std::uint8_t* id = t.DiscTargetProperty.PortID;
  // Code 42 and the text "Failed" are the starting state: a test that ends well has to replace
  // both. Result starts at 0, so the request loops need to write it only when something goes
  // wrong.
  r->DiagnosticsCode = 42;
  // Loop ID 0xFFFF means there is none, and the 24-bit port ID is used instead: bytes 01, 02, 00
  // give 0x010200, which is 66048.
  r->PortOrLoopID = t.TargetLoopID != 0xFFFF ? t.TargetLoopID
                                             : static_cast<std::uint32_t>(id[0] << 16 | id[1] << 8 | id[2]);
  std::memcpy(r->PortID, id, 3);
  r->Result = 0;
  std::memcpy(r->NodeWWN, t.DiscTargetProperty.NodeWWN, 8);
  std::memcpy(r->PortWWN, t.DiscTargetProperty.PortWWN, 8);
  text(r->StatusText, sizeof r->StatusText, "Failed");
}

void query_failed(DiagRWBufferTestResult* r, DiagTestParams* params, const std::uint8_t* w, SDMGT_STATUS rc, bool pre) {
  TCLILogMessage(100,
                 "DiagnosticsFCPingTest: Unable to query target (%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x) for pre link "
                 "test status (0x%x) (%s)",
                 w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], rc, SDGetErrorString(rc));
  r->StatusText[0] = '\0';
  // Under policy 2 an error ends the random patterns: with kind 4, the next call of prepare copies
  // CustomizedDataPattern instead of drawing a new one.
  if (params->OnErrorPolicy == 2 && params->PatternKind == 0) params->PatternKind = 4;
  zvdiag::failed_query(r, rc, pre);
}

// One target of an FC ping run, its record and baseline already filled.
void ping_target(SDMDevice* device, const SDMTarget& t, DiagTestParams* params, int cycles, DiagRWBufferTestResult* r,
                 DiagRWBufferTestResult* baseline) {
  // Reads the counters, sends up to cycles INQUIRYs, reads the counters again and leaves the
  // growth in r. The baseline may be null when its allocation failed, so each use of it is
  // guarded.
  const std::uint8_t* w = t.DiscTargetProperty.PortWWN;
  zvdiag::LinkCounts before;
  SDMGT_STATUS rc = zvdiag::link_counts(device, t, before);
  if (rc != 0) {
    query_failed(r, params, w, rc, true);
    g_bDiagErr = 1;
    return;
  }
  r->DataMiscompareCount = 0;
  set_counts(r, before);
  log_counts("", r);
  // Only a baseline made in this run takes the counters. One from an earlier run keeps its first
  // values, so later runs report growth since the first ping of the whole loop.
  if (baseline != nullptr && baseline->NewBaseline == 1) {
    set_counts(baseline, before);
    baseline->DataMiscompareCount = 0;
  }
  const std::uint64_t start = zv::monotonic_ms();
  for (int cycle = 0; cycle < cycles && g_DiagState != kDiagStop; ++cycle) {
    std::uint8_t sense[kSenseLength];
    rc = inquiry(device, w, sense);
    if (rc != 0) {
      TCLILogMessage(100,
                     "DiagnosticsFCPingTest: Unable to send Pass-Thru Inquiry on target "
                     "(%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x) (0x%x) (%s)",
                     w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], rc, SDGetErrorString(rc));
      // An interim value that marks the failure for the check after the loop, which turns it into
      // -11 and rewrites the texts. The baseline's record keeps -10.
      r->Result = -10;
      if (baseline != nullptr) baseline->Result = -10;
      text(r->StatusText, sizeof r->StatusText, "Failed!");
      std::snprintf(r->DetailText, 256, "Unable to send Pass-Thru Inquiry on target (0x%x) (%s)", rc,
                    SDGetErrorString(rc));
      if (rc == SDMGT_SCSISTAT_CHECK_CONDITION)
        TCLILogMessage(100, "DiagnosticsFCPingTest: Sense Key:  0x%x, asc:  0x%x, ascq:  0x%x.", sense[2] & 0x0F,
                       sense[12], sense[13]);
      // One failed INQUIRY ends this target's pings; the remaining cycles are not sent and the
      // counters are not read again.
      break;
    }
    r->Result = 0;
    if (baseline != nullptr) baseline->Result = 0;
  }
  const auto elapsed = static_cast<int>(zv::monotonic_ms() - start);
  if (r->Result != 0) {
    r->Result = -11;
    TCLILogMessage(100,
                   "DiagnosticsFCPingTest: FCping failed on target (%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x) Error=0x%x "
                   "(%s)\n",
                   w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], rc, SDGetErrorString(rc));
    std::snprintf(r->DetailText, 256,
                  "FCping failed on target (%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x) Error=0x%x (%s)", w[0], w[1], w[2],
                  w[3], w[4], w[5], w[6], w[7], rc, SDGetErrorString(rc));
    text(r->StatusText, sizeof r->StatusText, "Failed");
    return;
  }
  zvdiag::LinkCounts after;
  rc = zvdiag::link_counts(device, t, after);
  if (rc != 0) {
    query_failed(r, params, w, rc, false);
    return;
  }
  set_counts(r, after);
  log_counts("pNewTestEntry (Before)", r);
  // Counted from the target's first ping in this loop.
  const DiagRWBufferTestResult* from = FindEntryRWBufferTestResultList(r);
  // On a target's first run the lookup misses, because DiagnosticsFCPingTest adds a new baseline
  // only after this function returns; the baseline passed in then serves.
  if (from != nullptr)
    log_counts("pBaseLineTestEntry ", from);
  else if (baseline != nullptr)
    from = baseline;
  if (from != nullptr) {
    // With 3 link failures in the baseline and 5 now, the record shows 2. If the next run still
    // reads 5 it shows 2 again, not 0, because the baseline does not move.
    r->LinkFailureCount -= from->LinkFailureCount;
    r->LossOfSyncCount -= from->LossOfSyncCount;
    r->LossOfSignalCount -= from->LossOfSignalCount;
    r->InvalidCRCCount -= from->InvalidCRCCount;
  } else {
    set_counts(r, before);
  }
  log_counts("pNewTestEntry (after) ", r);
  r->StatusText[0] = '\0';
  // Reaching this point without a stop means that no INQUIRY failed, so cycles is the number of
  // replies. When a stop cut the loop short, the caller frees the record and this text is not
  // shown.
  std::snprintf(r->StatusText, sizeof r->StatusText, "%d replies in %d ms", cycles, elapsed);
  r->DiagnosticsCode = 0;
}

// Rounds up, so a remainder gets a run of its own: a count of 10 with an increment of 3 gives 3 +
// 1 = 4 runs. A count of 0 or below gives no run.
int runs_of(const DiagTestParams& p) {
  // An increment of 0 would divide by zero; it counts as 1.
  const int increment = p.TestIncrement > 0 ? p.TestIncrement : 1;
  const int count = p.TestCount > 0 ? p.TestCount : 0;
  return count / increment + (count % increment != 0 ? 1 : 0);
}

// The pattern of the run as the read/write buffer test draws it.
void prepare(const char* name, DiagTestParams* params) {
  if (params->DataSize > kMaxData) {
    params->DataSize = kMaxData;
    TCLILogMessage(100, "%s: Modified data size to %d (Max)\n", name, params->DataSize);
  }
  // Kinds other than 0 and 4 leave DataPattern as it stands. ping_loop relies on this when it sets
  // kind 6 to hold on to the bytes of the run that failed.
  if (params->PatternKind == 0) {
    std::uint32_t drawn[8];
    GenerateRandomPattern(drawn);
    // One byte is taken from each of the eight drawn words, the lowest; the upper 24 bits are not
    // used.
    for (int i = 0; i < 8; ++i) params->DataPattern[i] = static_cast<std::uint8_t>(drawn[i] & 0xFF);
  } else if (params->PatternKind == 4) {
    std::memcpy(params->DataPattern, CustomizedDataPattern, sizeof params->DataPattern);
  }
}

// Cycles per target within one run, which is separate from the number of runs: with a count of 10
// and an increment of 5, runs_of gives 2 runs and each of them goes through 10 cycles per target.
int cycles_of(const DiagTestParams& p) { return p.ContinuousMode != 0 ? kContinuousCycles : p.TestCount; }

}  // namespace

namespace zvdiag {

// The test loop of the read/write buffer test, for the ping tests. FC ping
// runs return lists of their own; the CT runs append to the shared list.
int ping_loop(SDMDevice* device, const PingLoop& kind) {
  g_TotalRun = 0;
  g_bDiagErr = 0;
  int abortKey = '\n';
  int result = 0;
  bool failed = false;
  DiagTestParams* params = nullptr;
  DiagRWBufferTestResult* last = nullptr;
  std::uint64_t start = zv::monotonic_ms();
  // A null device goes on to the common ending, which sets the stop state and restores line mode.
  // The early returns in the other branch skip that ending, so they have to restore line mode
  // themselves.
  if (device == nullptr) {
    say("Unable to locate the specified HBA!");
    g_iDiagResult = 8;
    result = 8;
  } else {
    // A target list the load could not read whole would test fewer
    // targets than the port has, or none.
    if (zvfcmodel::targets_unread(device)) {
      char message[128];
      zvtargets::targets_unread_text(device, message);
      say(message);
      g_DiagState = kDiagStop;
      zvdiag::restore_line_mode();
      return zvtargets::kTargetsUnread;
    }
    if (GetDiscTargetCount(device) == 0) {
      char message[128];
      std::snprintf(message, sizeof message, "No fabric attached devices on selected HBA (Instance %lu)!",
                    static_cast<unsigned long>(device->DeviceNumber));
      say(message);
      g_DiagState = kDiagStop;
      zvdiag::restore_line_mode();
      return 119;
    }
    params = static_cast<DiagTestParams*>(CoreZMalloc(sizeof(DiagTestParams)));
    if (params == nullptr) {
      say("Unable to allocate memory!");
      g_iDiagResult = 115;
      zvdiag::restore_line_mode();
      return 115;
    }
    PrintUserDiagnosticsData();
    CopyUserDiagnosticsDataToDiagTable(device, params, kind.code);
    PrintUserDiagnosticsData();
    diag_mark_running();
    abortKey = GetAsciiAbortConfigKey(nullptr);
    TCLILogMessage(100, "%s: Ascii Abort Key=%d", kind.name, abortKey);
    start = zv::monotonic_ms();

    bool lastRun = false;
    // One pass over the targets. It returns false when the abort key, or ended input in an
    // unending run, asks for a stop. A stop forced by the error policy still returns true and is
    // passed on through g_DiagState and lastRun.
    const auto run = [&]() {
      // Only the last run's list stays, for the report.
      if (kind.own_list) FreeRWBufferTestResultList(last);
      last = kind.engine(device, params);
      if (last != nullptr) {
        // Never cleared again, so one failed target in an early run makes the whole loop return
        // kDiagTestFailed even if later runs pass.
        if (zvdiag::any_target_failed(last)) failed = true;
        if (bXmlOutPut == 0) PrintDiagnosticsReadWriteBufferResult(device, last, params, static_cast<int>(kind.code));
        // Policy 1 stops after the first run with an error. The results have been printed by then,
        // so the failing run is still seen.
        if (params->OnErrorPolicy == 1 && g_bDiagErr != 0) {
          g_DiagState = kDiagStop;
          lastRun = true;
        } else if (params->OnErrorPolicy == 2 && g_bDiagErr != 0 && params->PatternKind == 0) {
          // prepare neither draws nor copies a pattern for kind 6, so the following runs repeat
          // the bytes drawn for the run that met the error.
          params->PatternKind = 6;
        }
      }
      const int key = zvdiag::next_key();
      // Input that has ended can bring no abort key: an unending run stops.
      const bool ended = key == zvdiag::kInputEnded && params->ContinuousMode == 1;
      // A negative key means no key was there, and a key other than the abort key is read and
      // ignored.
      if (!ended && (key < 0 || key != abortKey)) return true;
      g_DiagState = kDiagStop;
      return false;
    };
    // The CT engines append to the shared list, so it has to be emptied or the next run would
    // report this run's records again. For FC ping the list must survive, since it holds the
    // baselines.
    const auto between = [&] {
      if (!kind.own_list) {
        DeleteReadWriteBufferTestResultList();
        last = nullptr;
      }
    };
    if (params->ContinuousMode == 1) {
      while (g_DiagState != kDiagStop) {
        const bool goOn = run();
        ++g_TotalRun;
        if (!goOn) break;
        between();
      }
    } else {
      const int runs = runs_of(*params);
      for (int n = 1; n <= runs; ++n) {
        if (g_DiagState == kDiagStop) break;
        const bool goOn = run();
        if (!goOn) break;
        g_TotalRun = n;
        // The last run leaves before between() is called. For the CT tests that call would free
        // the records that last points to, and the XML document below still needs them.
        if (n == runs || lastRun) break;
        between();
      }
    }
  }
  TCLILogMessage(100, "\n%s: Finished %d iterations in %.0f second(s)...", kind.name, g_TotalRun,
                 static_cast<double>(zv::monotonic_ms() - start) / 1000.0);
  CoreFree(params);
  // Nothing may stand before an XML document's declaration.
  if (bXmlOutPut == 0) tcfxDiagnosticsPrint("\n");
  // An earlier error such as 8 keeps its own code; a failed target is told only when nothing else
  // went wrong.
  if (failed && result == 0) result = kDiagTestFailed;
  // Has to come before both releases below: last points into the loop's own list for FC ping and
  // into the shared list for the CT tests.
  if (bXmlOutPut != 0 && last != nullptr) emit_target_document(device, last, static_cast<int>(kind.code), failed);
  g_DiagState = kDiagStop;
  if (kind.own_list) FreeRWBufferTestResultList(last);
  // The FC ping baselines live for one loop; the CT records for the report.
  DeleteReadWriteBufferTestResultList();
  zvdiag::restore_line_mode();
  return result;
}

}  // namespace zvdiag

extern "C" {

// One FC ping run over the port's targets. The returned list belongs to the caller, which frees it
// with FreeRWBufferTestResultList; it is null when no target was tested or an argument is null.
DiagRWBufferTestResult* DiagnosticsFCPingTest(SDMDevice* device, DiagTestParams* params) {
  if (device == nullptr || params == nullptr) return nullptr;
  prepare("DiagnosticsFCPingTest", params);
  const int cycles = cycles_of(*params);
  std::uint8_t excluded[zvdiag::kMaxExcludedPorts][3];
  const int excludedCount = zvdiag::excluded_ports(*params, excluded);

  DiagRWBufferTestResult* list = nullptr;
  // The tail points at the link to fill next, at first the list head, so the first record needs no
  // special case and the records keep the order of the targets.
  DiagRWBufferTestResult** tail = &list;
  for (SDMTarget* t = device->TargetList.firstTarget; t != nullptr; t = t->next) {
    if (zvdiag::skipped_target(device, *t, excluded, excludedCount)) continue;
    auto* r = static_cast<DiagRWBufferTestResult*>(CoreZMalloc(sizeof(DiagRWBufferTestResult)));
    if (r == nullptr) {
      TCLILogMessage(100, "DiagnosticsFCPingTest: Unable to allocate memory for result statistical information");
      g_bDiagErr = 1;
      // The records finished so far are still returned, so running out of memory shortens the
      // report but does not lose it.
      return list;
    }
    if (params->OnErrorPolicy == 2 && g_bDiagErr != 0 && params->PatternKind == 0) params->PatternKind = 4;
    fill(r, *t);
    // The lookup takes r as its key, so r must be filled before it. A hit means an earlier run of
    // this loop has already recorded the target's starting counters.
    DiagRWBufferTestResult* baseline = FindEntryRWBufferTestResultList(r);
    if (baseline != nullptr) {
      // Tells ping_target to leave the stored counters alone; with the flag still at 1 it would
      // overwrite the starting point with this run's values.
      baseline->NewBaseline = 0;
    } else {
      baseline = static_cast<DiagRWBufferTestResult*>(CoreZMalloc(sizeof(DiagRWBufferTestResult)));
      if (baseline != nullptr) baseline->NewBaseline = 1;
    }
    if (baseline != nullptr) {
      // The link and the flag belong to the list and to this run, not to the target, so they are
      // kept across the refill. Losing the link would cut off the entries behind this baseline.
      DiagRWBufferTestResult* keep = baseline->next;
      const std::uint32_t fresh = baseline->NewBaseline;
      fill(baseline, *t);
      baseline->next = keep;
      baseline->NewBaseline = fresh;
    }
    // An absent target gets a record with Result -16 and code 44 but no request. It also sets
    // g_bDiagErr, so under policy 1 a missing target ends the test just as another error does.
    if (!present(*t)) {
      const std::uint8_t* w = t->DiscTargetProperty.PortWWN;
      r->Result = -16;
      std::snprintf(r->DetailText, 256, "Target (%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x) not present. Skipping...",
                    w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
      r->DiagnosticsCode = 44;
      text(r->StatusText, sizeof r->StatusText, "Unknown/Device not present");
      g_bDiagErr = 1;
    } else {
      ping_target(device, *t, params, cycles, r, baseline);
    }
    // A stop asked during the target's pings drops its record.
    if (g_DiagState != kDiagStop) {
      *tail = r;
      tail = &r->next;
    } else {
      CoreFree(r);
    }
    // A baseline the lookup found is in the list already, and adding it again would enter it
    // twice. This runs even when the target's own record was dropped by a stop.
    if (baseline != nullptr && baseline->NewBaseline == 1) AddEntryToRWBufferTestResultList(baseline);
  }
  return list;
}

// The true says that the engine returns a list of its own, so ping_loop frees that list before
// each run and leaves the shared one, with the baselines, until the end.
int StartAdapterDiagnosticsFCPingTest(SDMDevice* device) {
  return zvdiag::ping_loop(device, {"StartAdapterDiagnosticsFCPingTest", DiagnosticsFCPingTest, kDiagFCPing, true});
}

int RunFCPingTest(SDMDevice* device) {
  if (device == nullptr) return 8;
  const std::uint32_t targets = device->TargetList.count;
  // Tested before the comparison below: with no targets, 0 < 0 is false and the message would
  // wrongly say that all devices are disabled.
  if (targets == 0) {
    tcfxPrint("Unable to find any target device. Diagnostics test aborted!");
    return 46;
  }
  if (zvdiag::distinct_disabled_devices() < targets)
    return StartAdapterDiagnosticsFCPingTest(device);
  tcfxPrint("All devices are currently disabled!");
  return 45;
}

// Returns g_DiagState, not the result of the test. A nonzero answer from run_on_worker is stored
// there as 115, so the caller sees both through one value.
int CreateFCPingThreadTest(SDMDevice* device) {
  if (zvdiag::run_on_worker("CreateFCPingThreadTest", StartAdapterDiagnosticsFCPingTest, device, true) != 0)
    g_DiagState = 115;
  return g_DiagState;
}

// Checks a count and increment pair by option name, with the values read from the option table. It
// returns 0 when the pair is usable or the count is 0, 1 for a wrong count name or an increment of
// 0, -1 for a wrong increment name, and 2 when the count is below the increment, as with 5 and 10.
int CompareUserFCPingParamValue(const char* countName, const char* incrementName) {
  // A null name becomes -1, which matches no row, so ValidateDiagnosticsParamName is not called
  // with null.
  const auto row = [](const char* name) { return name != nullptr ? ValidateDiagnosticsParamName(name) : -1; };
  if (row(countName) != kRowCount) return 1;
  const int count = GetUserDiagParamValue(UserDiagnosticsParam[kRowCount].alias);
  if (count == 0) return 0;
  if (row(incrementName) != kRowIncrement) return -1;
  const int increment = GetUserDiagParamValue(UserDiagnosticsParam[kRowIncrement].alias);
  if (increment == 0) return 1;
  return count < increment ? 2 : 0;
}

// Pings one target named by its WWPN. The return code tells the outcome even when out is null; out
// gets the matching text, and milliseconds is written only on success and only when there is an
// out buffer. g_DiagState must not be kDiagStop on entry, or no INQUIRY is sent and the call ends
// with 192.
int DiagnosticsFCPing(SDMDevice* device, const char* target, int count, int stopOnFailure, int* milliseconds,
                      char* out, int size) {
  TCLILogMessage(100, "DiagnosticsFCPing: Enter...");
  const bool answer = out != nullptr && size > 0;
  const auto say_back = [&](const char* message) {
    if (!answer) return;
    // Clears the whole buffer, so nothing from an earlier answer stays behind a shorter text; a
    // text that is too long is cut and still terminated.
    std::memset(out, 0, static_cast<std::size_t>(size));
    std::snprintf(out, static_cast<std::size_t>(size), "%s", message);
  };
  int result = 0;
  std::uint8_t wwpn[8] = {};
  SDMTarget* found = nullptr;
  if (device == nullptr) {
    say_back("Unable to find matching adapter port.");
    result = 8;
  } else if (zvfcmodel::targets_unread(device)) {
    char message[128];
    zvtargets::targets_unread_text(device, message);
    say_back(message);
    result = zvtargets::kTargetsUnread;
  } else if (device->TargetList.count == 0) {
    say_back("Unable to find any target device.");
    result = 46;
  } else if (target == nullptr || target[0] == '\0') {
    say_back("Invalid target WWPN!");
    result = 132;
  } else if (WWNatoi(target, wwpn) != 0) {
    say_back("Invalid World Wide Port Name!");
    result = 132;
  } else {
    for (SDMTarget* t = device->TargetList.firstTarget; t != nullptr; t = t->next) {
      if (std::memcmp(t->DiscTargetProperty.PortWWN, wwpn, 8) != 0) continue;
      // LUN 0 has to be listed because inquiry addresses that LUN. The walk does not stop at a
      // match, so with two matching entries the later one is used.
      for (SDMLun* l = t->LunList.firstLun; l != nullptr; l = l->next)
        if (l->LunID == 0) found = t;
    }
    if (found == nullptr) {
      say_back("Unable to send Pass-Thru Inquiry on selected target device (LUN 0 not available).");
      result = 118;
    } else if (!present(*found)) {
      char message[96];
      std::snprintf(message, sizeof message, "Target %02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x is offline.", wwpn[0],
                    wwpn[1], wwpn[2], wwpn[3], wwpn[4], wwpn[5], wwpn[6], wwpn[7]);
      say_back(message);
      // Nothing was sent: not a success.
      result = 46;
    } else {
      // A negative count stands for the default of 100, while 0 is taken as it is and sends
      // nothing.
      if (count < 0) count = 100;
      // Any INQUIRY that failed fails the ping, whatever the later ones
      // answered; the first failure and its sense are the ones told.
      SDMGT_STATUS rc = kNoVerdict;
      bool failed = false;
      int replies = 0;
      std::uint8_t sense[kSenseLength] = {};
      std::uint8_t failedSense[kSenseLength] = {};
      const std::uint64_t start = zv::monotonic_ms();
      for (int i = 0; i < count && g_DiagState != kDiagStop; ++i) {
        const SDMGT_STATUS one = inquiry(device, wwpn, sense);
        if (one == 0) {
          ++replies;
          // A good answer clears the verdict only while nothing has failed. With the answers good,
          // error, good, replies reaches 2 but rc keeps the error and the ping is reported as
          // failed.
          if (!failed) rc = 0;
          continue;
        }
        if (!failed) {
          failed = true;
          rc = one;
          // Saved at once, because the next inquiry clears the working buffer before it sends.
          std::memcpy(failedSense, sense, sizeof failedSense);
        }
        // Without stopOnFailure the remaining requests are still sent, though they can no longer
        // change the outcome.
        if (stopOnFailure != 0) break;
      }
      // Puts the sense of the first failure back, so the log line below matches rc and not the
      // last request sent.
      std::memcpy(sense, failedSense, sizeof sense);
      const auto elapsed = static_cast<int>(zv::monotonic_ms() - start);
      if (rc != 0) {
        if (rc == SDMGT_SCSISTAT_CHECK_CONDITION)
          TCLILogMessage(100, "DiagnosticsFCPing: Sense Key:  0x%x, asc:  0x%x, ascq:  0x%x.", sense[2] & 0x0F,
                         sense[12], sense[13]);
        TCLILogMessage(100,
                       "DiagnosticsFCPing: Unable to send Pass-Thru Inquiry on target "
                       "(%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x) (0x%x) (%s)",
                       wwpn[0], wwpn[1], wwpn[2], wwpn[3], wwpn[4], wwpn[5], wwpn[6], wwpn[7], rc,
                       SDGetErrorString(rc));
        say_back("Failed");
        result = 192;
      } else {
        if (answer && milliseconds != nullptr) *milliseconds = elapsed;
        char message[64];
        // A stop asked part way gets fewer replies than asked for.
        std::snprintf(message, sizeof message, "%d replies in %d ms", replies, elapsed);
        say_back(message);
      }
    }
  }
  TCLILogMessage(100, "DiagnosticsFCPing: return %d", result);
  return result;
}

}  // extern "C"

namespace {

// The size of each name buffer given to open_port, which clears and terminates exactly this many
// bytes; a smaller buffer would be overrun.
constexpr std::size_t kAdapterName = 64;

// These wrappers give the HBA API calls the plain signatures of HbaCalls, so the CT tests reach
// the library through a table that can be exchanged.
std::uint32_t library_name(std::uint32_t index, char* name) { return HBA_GetAdapterName(index, name); }
std::uint32_t library_open(char* name) { return HBA_OpenAdapter(name); }
void library_close(std::uint32_t handle) { HBA_CloseAdapter(handle); }
// One request; the answer is released at once.
int library_request(bool traceRoute, std::uint32_t handle, const std::uint8_t* wwpn) {
  // The two requests allocate different kinds of answer, so each has its own release. Both
  // pointers start as null and are released whatever the request returned; only the status goes
  // back to the caller.
  if (traceRoute) {
    CTTraceRoutePath* path = nullptr;
    const int rc = CTGetTraceRoutePath(handle, wwpn, &path);
    CTFreeTraceRoutePath(path);
    return rc;
  }
  std::uint8_t* response = nullptr;
  const int rc = CTDoFCPing(handle, wwpn, &response);
  std::free(response);
  return rc;
}
constexpr zvdiag::HbaCalls kLibrary = {library_name, library_open, library_close, library_request};
// The table that the CT code calls through. No lock guards it here and the CT tests can run on a
// worker, so exchange it only while none is running.
zvdiag::HbaCalls g_hba = kLibrary;

void model_of(const SDMDevice* device, char* out) {
  // One byte longer than the field and zeroed, so the copy is terminated even when the model name
  // fills the whole field.
  char model[sizeof device->DeviceNodeProperty.Model + 1] = "";
  std::memcpy(model, device->DeviceNodeProperty.Model, sizeof device->DeviceNodeProperty.Model);
  StripEndWhiteSpace(model, out);
}

// The texts of one CT test.
struct CtKind {
  const char* name;       // of the run
  const char* log;        // of its request log lines
  const char* test;       // "CTPing" or "CTFTR"
  const char* failure;    // "Unable to send CT Ping on" ...
  const char* detail;     // "Unable to send CT Ping to target (0x%x)!"
};
constexpr CtKind kCtPing = {"DiagnosticsCTPingTest", "DiagnosticsCTPing", "CTPing",
                            "Unable to send CT Ping on target", "Unable to send CT Ping to target (0x%x)!"};
constexpr CtKind kCtFtr = {"DiagnosticsCTFabricTraceRouteTest", "DiagnosticsCTFabricTraceRouteTest", "CTFTR",
                           "Unable to send CT FTR to target", "Unable to send CT FTR to target (0x%x)!"};


// The adapter of the port by its HBA API index: its name into name, the
// handle or 0.
std::uint32_t open_port(SDMDevice* device, const char* log, char* name) {
  std::uint32_t index = 0;
  SDGetHBAAPIIndexUsingSDMIndex(static_cast<int>(device->DeviceNumber), &index, device->DevicePortProperty.WWN);
  char model[64] = "";
  model_of(device, model);
  TCLILogMessage(100, "%s: HBA (%s) index= %d ", log, model, static_cast<int>(index));
  // Cleared beforehand, so the log lines and the open call get a terminated string even when the
  // library gives no name.
  std::memset(name, 0, kAdapterName);
  const std::uint32_t named = g_hba.adapter_name(index, name);
  // The library may fill all 64 bytes.
  name[kAdapterName - 1] = '\0';
  if (named != HBA_STATUS_OK)
    TCLILogMessage(100, "%s: Unable to get the adapter name from the specified adapter number  %d.", log,
                   static_cast<int>(index));
  else
    TCLILogMessage(100, "%s: pDevice adapterName  %s", log, name);
  // Tried even when the name lookup failed; the handle of 0 is what tells callers of a failure,
  // and name stays filled for their messages.
  return g_hba.open_adapter(name);
}

// Runs the CT cycles for one target and judges it by the requests and by the counters read before
// and after. Result ends as -8 when an open failed, -9 when a request failed and -12 when a
// counter grew; a failed request overrides an earlier failed open.
void ct_target(SDMDevice* device, const SDMTarget& t, DiagTestParams* params, int cycles, DiagRWBufferTestResult* r,
               const CtKind& kind) {
  const std::uint8_t* w = t.DiscTargetProperty.PortWWN;
  zvdiag::LinkCounts before;
  SDMGT_STATUS rc = zvdiag::link_counts(device, t, before);
  const auto query_log = [&](SDMGT_STATUS status) {
    TCLILogMessage(100,
                   "%s: Unable to query target (%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x) for pre link test status "
                   "(0x%x) (%s)",
                   kind.name, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], status, SDGetErrorString(status));
    if (params->OnErrorPolicy == 2 && params->PatternKind == 0) params->PatternKind = 4;
  };
  if (rc != 0) {
    query_log(rc);
    g_bDiagErr = 1;
    zvdiag::failed_query(r, rc, true);
    return;
  }
  set_counts(r, before);
  char model[64] = "";
  model_of(device, model);
  // Compares addresses, not contents: kind must be a reference to kCtFtr itself. A copy of it
  // would carry the trace route texts but send CT pings.
  const bool traceRoute = &kind == &kCtFtr;
  for (int cycle = 0; cycle < cycles && g_DiagState != kDiagStop; ++cycle) {
    TCLILogMessage(100, "%s: Running %s Test for HBA %d (%s)", kind.log, kind.test,
                   static_cast<int>(device->DeviceNumber), model);
    char name[kAdapterName];
    const std::uint32_t handle = open_port(device, kind.log, name);
    if (handle == 0) {
      TCLILogMessage(100, "%s: Unable to open the specified adapter:  %s", kind.log, name);
      // Retried in the next cycle; a later open does not undo the failure.
      r->Result = -8;
      text(r->StatusText, sizeof r->StatusText, "Failed!");
      std::snprintf(r->DetailText, 256, "Unable to open the specified adapter:  %s", name);
      continue;
    }
    const int sent = g_hba.ct_request(traceRoute, handle, w);
    // Closed before the status is looked at, so the break on a failed request leaves no adapter
    // open. Each cycle opens its own handle.
    g_hba.close_adapter(handle);
    if (sent != 0) {
      TCLILogMessage(100, "%s: %s (%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x) (0x%x)!", kind.log, kind.failure, w[0],
                     w[1], w[2], w[3], w[4], w[5], w[6], w[7], static_cast<unsigned>(sent));
      r->Result = -9;
      text(r->StatusText, sizeof r->StatusText, "Failed!");
      std::snprintf(r->DetailText, 256, kind.detail, static_cast<unsigned>(sent));
      break;
    }
  }
  // A failure from the loop keeps its own texts; the counters are not read again and could not
  // turn it into a success.
  if (r->Result != 0) return;
  zvdiag::LinkCounts after;
  rc = zvdiag::link_counts(device, t, after);
  if (rc != 0) {
    query_log(rc);
    zvdiag::failed_query(r, rc, false);
    return;
  }
  // The growth within this one run, unlike FC ping, which counts from the first run. With 7 CRC
  // errors before and 9 after, the record shows 2.
  r->LinkFailureCount = static_cast<std::int32_t>(after.failure - before.failure);
  r->LossOfSyncCount = static_cast<std::int32_t>(after.sync - before.sync);
  r->LossOfSignalCount = static_cast<std::int32_t>(after.signal - before.signal);
  r->InvalidCRCCount = static_cast<std::int32_t>(after.crc - before.crc);
  r->StatusText[0] = '\0';
  // All four differences must be 0. Here counter growth alone fails the target even though each
  // request was answered, whereas ping_target reports growth and leaves Result at 0.
  if (r->LinkFailureCount == 0 && r->LossOfSyncCount == 0 && r->LossOfSignalCount == 0 && r->InvalidCRCCount == 0) {
    text(r->StatusText, sizeof r->StatusText, "Success");
    r->DiagnosticsCode = 0;
  } else {
    r->Result = -12;
    text(r->StatusText, sizeof r->StatusText, "Error ");
    std::snprintf(r->DetailText, 256, "\tLnkFailure: %d SyncLoss: %d SignalLoss: %d InvalidCRC: %d\n",
                  r->LinkFailureCount, r->LossOfSyncCount, r->LossOfSignalCount, r->InvalidCRCCount);
  }
}

// One CT run over the port's targets, for either kind. It returns the head of the shared list, so
// records already there come back too; ping_loop empties the list between runs for that reason.
// The caller must not free the result as a list of its own.
DiagRWBufferTestResult* ct_run(SDMDevice* device, DiagTestParams* params, const CtKind& kind) {
  if (device == nullptr || params == nullptr) return nullptr;
  prepare(kind.name, params);
  const int cycles = cycles_of(*params);
  std::uint8_t excluded[zvdiag::kMaxExcludedPorts][3];
  const int excludedCount = zvdiag::excluded_ports(*params, excluded);
  // Starts at the head's own address and walks to the first null link, so an empty list and a
  // filled one are appended to in the same way.
  DiagRWBufferTestResult** tail = &gDiagRWBufferTestResultList;
  while (*tail != nullptr) tail = &(*tail)->next;
  for (SDMTarget* t = device->TargetList.firstTarget; t != nullptr; t = t->next) {
    if (zvdiag::skipped_target(device, *t, excluded, excludedCount)) continue;
    auto* r = static_cast<DiagRWBufferTestResult*>(CoreZMalloc(sizeof(DiagRWBufferTestResult)));
    if (r == nullptr) {
      TCLILogMessage(100, "%s: Unable to allocate memory for result statistical information", kind.name);
      g_bDiagErr = 1;
      return gDiagRWBufferTestResultList;
    }
    if (params->OnErrorPolicy == 2 && g_bDiagErr != 0 && params->PatternKind == 0) params->PatternKind = 4;
    fill(r, *t);
    if (!present(*t)) {
      const std::uint8_t* w = t->DiscTargetProperty.PortWWN;
      std::snprintf(r->DetailText, 256, "Target (%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x) not present. Skipping...",
                    w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
      r->DiagnosticsCode = 44;
      text(r->StatusText, sizeof r->StatusText, "Unknown/Device not present");
      g_bDiagErr = 1;
    } else {
      ct_target(device, *t, params, cycles, r, kind);
    }
    *tail = r;
    tail = &r->next;
  }
  return gDiagRWBufferTestResultList;
}

// The checks of the command-line entries.
int checked(SDMDevice* device, int (*create)(SDMDevice*)) {
  // The value of create is returned as it is, so its meaning depends on the caller: the loop's
  // result when create runs the test directly, g_DiagState when it goes through a worker.
  if (device == nullptr) return 8;
  const std::uint32_t targets = device->TargetList.count;
  if (targets == 0) {
    tcfxPrint("Unable to find any target device. Diagnostics test aborted!");
    return 46;
  }
  if (zvdiag::distinct_disabled_devices() < targets) return create(device);
  tcfxPrint("All devices are currently disabled!");
  return 45;
}

// The target of the single-target entries: by name, with LUN 0; the last
// one listed wins.
SDMTarget* target_with_lun0(SDMDevice* device, const std::uint8_t* wwpn) {
  SDMTarget* found = nullptr;
  for (SDMTarget* t = device->TargetList.firstTarget; t != nullptr; t = t->next) {
    if (std::memcmp(t->DiscTargetProperty.PortWWN, wwpn, 8) != 0) continue;
    for (SDMLun* l = t->LunList.firstLun; l != nullptr; l = l->next)
      if (l->LunID == 0) found = t;
  }
  return found;
}

}  // namespace

namespace zvdiag {

const HbaCalls& hba_calls() { return g_hba; }

// Exchanges the call table and returns the previous one, so a caller can put it back later. Null
// restores the library's table. A missing ct_request is filled in with the library's; the other
// three entries are taken as given and are called without a null check.
HbaCalls set_hba_calls(const HbaCalls* calls) {
  HbaCalls next = calls != nullptr ? *calls : kLibrary;
  if (next.ct_request == nullptr) next.ct_request = library_request;
  return std::exchange(g_hba, next);
}

}  // namespace zvdiag

extern "C" {

DiagRWBufferTestResult* DiagnosticsCTPingTest(SDMDevice* device, DiagTestParams* params) {
  return ct_run(device, params, kCtPing);
}

DiagRWBufferTestResult* DiagnosticsCTFabricTraceRouteTest(SDMDevice* device, DiagTestParams* params) {
  return ct_run(device, params, kCtFtr);
}

// The false says that the records go to the shared list, so ping_loop empties that list between
// runs and does not free last separately.
int StartAdapterDiagnosticsCTPingTest(SDMDevice* device) {
  return zvdiag::ping_loop(device, {"StartAdapterDiagnosticsCTPingTest", DiagnosticsCTPingTest, kDiagCTPing, false});
}

int StartAdapterDiagnosticsCTFabricTraceRouteTest(SDMDevice* device) {
  return zvdiag::ping_loop(
      device, {"StartAdapterDiagnosticsCTFabricTraceRouteTest", DiagnosticsCTFabricTraceRouteTest, kDiagCTFTR, false});
}

int RunCTPingTest(SDMDevice* device) { return checked(device, StartAdapterDiagnosticsCTPingTest); }

// Goes through the worker entry, so on success of the checks the value is g_DiagState, while
// RunCTPingTest returns the result of the loop.
int RunCTFabricTraceRouteTest(SDMDevice* device) { return checked(device, CreateCTFabricTraceRouteThreadTest); }

int CreateCTPingThreadTest(SDMDevice* device) {
  if (zvdiag::run_on_worker("CreateCTPingThreadTest", StartAdapterDiagnosticsCTPingTest, device, true) != 0)
    g_DiagState = 115;
  return g_DiagState;
}

int CreateCTFabricTraceRouteThreadTest(SDMDevice* device) {
  if (zvdiag::run_on_worker("CreateCTFabricTraceRouteThreadTest", StartAdapterDiagnosticsCTFabricTraceRouteTest,
                            device, true) != 0)
    g_DiagState = 115;
  return g_DiagState;
}

// Sends CT requests to one named target: type 1 a CT ping, type 2 a trace route. Another type
// sends nothing and ends with 210. The text goes to out if there is one, and milliseconds is set
// only on success and with an out buffer. As in DiagnosticsFCPing, a g_DiagState already at
// kDiagStop means that nothing is sent and the command fails.
int DiagnosticsCTCommand(SDMDevice* device, const char* target, int count, int stopOnFailure, int* milliseconds,
                         char* out, int size, int type) {
  TCLILogMessage(100, "DiagnosticsCTCommand: Enter...");
  const bool answer = out != nullptr && size > 0;
  const auto say_back = [&](const char* message) {
    if (!answer) return;
    std::memset(out, 0, static_cast<std::size_t>(size));
    std::snprintf(out, static_cast<std::size_t>(size), "%s", message);
  };
  int result = 0;
  std::uint8_t wwpn[8] = {};
  SDMTarget* found = nullptr;
  if (device == nullptr) {
    say_back("Unable to find matching adapter port.");
    result = 8;
  } else if (zvfcmodel::targets_unread(device)) {
    char message[128];
    zvtargets::targets_unread_text(device, message);
    say_back(message);
    result = zvtargets::kTargetsUnread;
  } else if (device->TargetList.count == 0) {
    say_back("Unable to find any target device.");
    result = 206;
  } else if (target == nullptr || target[0] == '\0') {
    say_back("Invalid target WWPN!");
    result = 207;
  } else if (WWNatoi(target, wwpn) != 0) {
    say_back("Invalid World Wide Port Name!");
    // The assignment inside the condition matters: the branches after this one are reached only
    // with found set, so they can use it without a check.
    result = 207;
  } else if ((found = target_with_lun0(device, wwpn)) == nullptr) {
    say_back("Unable to send CT command on selected target device (LUN 0 not available).");
    result = 208;
  } else if (!present(*found)) {
    char message[96];
    std::snprintf(message, sizeof message, "Target %02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x is offline", wwpn[0],
                  wwpn[1], wwpn[2], wwpn[3], wwpn[4], wwpn[5], wwpn[6], wwpn[7]);
    say_back(message);
    result = 206;
  } else {
    char model[64] = "";
    model_of(device, model);
    TCLILogMessage(100, "DiagnosticsCTCommand: Running CTPing Test for HBA %d (%s)",
                   static_cast<int>(device->DeviceNumber), model);
    char name[kAdapterName];
    // One handle serves all the requests of this command, unlike ct_target, which opens the
    // adapter anew in each cycle.
    const std::uint32_t handle = open_port(device, "DiagnosticsCTCommand", name);
    if (handle == 0) {
      TCLILogMessage(100, "DiagnosticsCTCommand: Unable to open the specified adapter:  %s", name);
      char message[128];
      std::snprintf(message, sizeof message, "Unable to open the specified adapter:  %s", name);
      say_back(message);
      result = 209;
    } else {
      if (count < 0) count = 100;
      // Any request that failed fails the command; the first failure is told.
      int rc = static_cast<int>(kNoVerdict);
      bool failed = false;
      const std::uint64_t start = zv::monotonic_ms();
      if (type == 1 || type == 2) {
        for (int i = 0; i < count && g_DiagState != kDiagStop; ++i) {
          const int one = g_hba.ct_request(type == 2, handle, wwpn);
          if (one == 0) {
            // Same rule as in DiagnosticsFCPing: once a request has failed, a later success does
            // not clear rc, and the first error is the one logged.
            if (!failed) rc = 0;
            continue;
          }
          if (!failed) {
            failed = true;
            rc = one;
          }
          if (stopOnFailure != 0) break;
        }
      }
      const auto elapsed = static_cast<int>(zv::monotonic_ms() - start);
      if (rc != 0) {
        TCLILogMessage(100,
                       "DiagnosticsCTCommand: Unable to send CT command on target "
                       "(%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x) (0x%x)",
                       wwpn[0], wwpn[1], wwpn[2], wwpn[3], wwpn[4], wwpn[5], wwpn[6], wwpn[7],
                       static_cast<unsigned>(rc));
        say_back("Failed");
        // 209 is also the code for an adapter that could not be opened; the text in out tells the
        // two apart.
        result = type == 1 ? 209 : 210;
      } else {
        if (answer && milliseconds != nullptr) *milliseconds = elapsed;
        say_back("Success");
      }
      // Success and failure both come through here, so a handle that was opened is closed once on
      // either path.
      g_hba.close_adapter(handle);
    }
  }
  TCLILogMessage(100, "DiagnosticsCTCommand: return %d", result);
  return result;
}

}  // extern "C"
