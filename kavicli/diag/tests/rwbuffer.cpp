/*
 * Checks the path to discovered targets by sending each a data pattern with a SCSI write-buffer
 * command, reading it back and comparing, with the port's link error counters read before and
 * after. Control runs from the Run or Create entry point to the starter, which sets up parameters
 * and repeats runs; each run walks the device's targets and appends one record per tested or
 * rejected target to a process-wide list. The list has to be emptied between runs, or old records
 * would be reported again. Runs also share a stop state, a sticky error flag and the parameter
 * block, whose pattern kind an error may change for the next run.
 */
#include "diag/tests/rwbuffer.h"

#include <cstdio>
#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/utils.h"
#include "diag/diagstate.h"
#include "diag/params/exclusion.h"
#include "diag/services.h"
#include "diag/worker.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/discovery.h"
#include "targets/report.h"
#include "sdmapi.h"
#include "zv/clock.h"

extern "C" {
// Head of the list that test runs append to and the starter empties. A pointer returned by
// DiagnosticsReadWriteBufferTest is this same list, so it goes stale once
// DeleteReadWriteBufferTestResultList runs.
DiagRWBufferTestResult* gDiagRWBufferTestResultList = nullptr;
}

namespace {

// Two limits hang on this value. It must stay a multiple of 8, because the pattern fill and
// log_groups work in whole groups of 8 bytes, and it must not exceed 255, because buffer_command
// puts the length into a single CDB byte.
constexpr int kMaxData = 128;
constexpr std::uint8_t kWriteBuffer = 0x3B;
constexpr std::uint8_t kReadBuffer = 0x3C;
constexpr std::uint8_t kDataMode = 0x02;
constexpr std::uint32_t kSenseLength = 80;
constexpr std::uint8_t kIllegalRequest = 5;
// Bit of TargetAbilityFlags. test_target clears it when a target answers illegal request, so later
// runs record the target as unsupported without sending it a command.
constexpr std::uint32_t kAcceptsBufferCommands = 0x80000000u;

void text(char* field, std::size_t size, const char* value) { std::snprintf(field, size, "%s", value); }

// Both bits are needed: one in the agent flags and one in the target flags. Either alone leaves
// the target recorded as not present.
bool present(const SDMTarget& t) { return (t.TargetAgentFlags & 0x0002) != 0 && (t.TargetFlags & 0x00000001) != 0; }

// Whether a target's record tells of anything but a pass: a target not
// present, not tested or whose test failed.
bool target_failed(const DiagRWBufferTestResult& r) { return r.DiagnosticsCode != 0 || r.Result != 0; }

}  // namespace

namespace zvdiag {

// Copies the excluded port IDs into out and returns how many there are. The table counts only when
// its mark is 0x44, and it ends at the first ID of three zero bytes, so entries after such a gap
// are ignored. The out array needs room for kMaxExcludedPorts rows.
int excluded_ports(const DiagTestParams& p, std::uint8_t (*out)[3]) {
  if (p.ExcludedPortsMark != 0x44) return 0;
  int n = 0;
  for (; n < kMaxExcludedPorts; ++n) {
    const std::uint8_t* id = p.ExcludedPortIDs + 3 * n;
    if (id[0] == 0 && id[1] == 0 && id[2] == 0) break;
    std::memcpy(out[n], id, 3);
  }
  return n;
}

// Looks for the target on the global disable list, where both the port name and the node name must
// match. The walk also writes to the list: an entry whose port name is known on this device first
// gets the node name that discovery found, so an entry with an outdated node name still matches.
bool on_exclusion_list(SDMDevice* device, const SDMTarget& t) {
  for (DisableDiagDevice* e = g_SDMDisableDiagDeviceList; e != nullptr; e = e->next) {
    if (const SDMTarget* found = FindTargetInTargetListByWWPN(device, e->PortName); found != nullptr)
      std::memcpy(e->NodeName, found->DiscTargetProperty.NodeWWN, sizeof e->NodeName);
    if (std::memcmp(t.DiscTargetProperty.PortWWN, e->PortName, 8) == 0 &&
        std::memcmp(t.DiscTargetProperty.NodeWWN, e->NodeName, 8) == 0)
      return true;
  }
  return false;
}

// Addresses the target by its port WWN, not by its port ID, and always at LUN 0.
DESTINATIONADDRESS destination_of(const SDMTarget& t) {
  DESTINATIONADDRESS d{};
  d.AddressType = SDMGT_ADDRESSTYPE_PORT;
  std::memcpy(d.AddressUsing.PortWWN, t.DiscTargetProperty.PortWWN, 8);
  d.LunNumber = 0;
  return d;
}

// Reads the four link counters that the test compares. On failure out is left untouched, so
// callers must check the status before they use it.
SDMGT_STATUS link_counts(SDMDevice* device, const SDMTarget& t, LinkCounts& out) {
  DESTINATIONADDRESS d = destination_of(t);
  STATISTICS s{};
  const SDMGT_STATUS rc = SDGetPortStatisticsFC(static_cast<std::int32_t>(device->DeviceHandle), 0, &d, &s);
  if (rc == 0) out = {s.LinkFailureCount, s.LossOfSyncCount, s.LossOfSignalCount, s.InvalidCRCCount};
  return rc;
}

// The two one-byte-length buffer commands of the test, data mode, buffer 0.
SDMGT_STATUS buffer_command(SDMDevice* device, const SDMTarget& t, std::uint8_t opcode, std::uint8_t* data, int size,
                            std::uint8_t* sense) {
  // Bytes 6 to 8 of this CDB hold the transfer length, high byte first; only the last is filled. A
  // size of 128 gives 0x80 there, while 256 would wrap to 0.
  std::uint8_t cdb[10] = {opcode, kDataMode, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(size), 0};
  DESTINATIONADDRESS d = destination_of(t);
  const auto n = static_cast<std::uint32_t>(size);
  const auto handle = static_cast<std::int32_t>(device->DeviceHandle);
  // Both opcodes share the CDB layout and differ in which buffer pair carries the data: the first
  // pair for a write, the second for a read.
  if (opcode == kWriteBuffer) return SDSendScsiPassThruFC(handle, &d, cdb, sizeof cdb, data, n, nullptr, 0, sense, kSenseLength);
  return SDSendScsiPassThruFC(handle, &d, cdb, sizeof cdb, nullptr, 0, data, n, sense, kSenseLength);
}

// Logs the buffer in rows of 8 bytes and rounds up. A size of 20 gives rows 0, 1 and 2, the last
// reading bytes 16 to 23, so the buffer must be readable to the end of its last group.
void log_groups(const char* what, const std::uint8_t* b, int size) {
  for (int g = 0; g * 8 < size; ++g) {
    const std::uint8_t* p = b + 8 * g;
    TCLILogMessage(100, "*** %s Test Pattern %d *** (%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x)", what, g, p[0], p[1],
                   p[2], p[3], p[4], p[5], p[6], p[7]);
  }
}

// True when the target is to be left out, either by port ID from this test's parameters or by the
// global disable list. Such a target gets no record at all.
bool skipped_target(SDMDevice* device, const SDMTarget& t, const std::uint8_t (*excluded)[3], int count) {
  for (int i = 0; i < count; ++i)
    if (std::memcmp(t.DiscTargetProperty.PortID, excluded[i], 3) == 0) return true;
  return on_exclusion_list(device, t);
}

// Fills in the record when the link counters could not be read. The mailbox status is reported as
// a removed device whichever query failed; for other errors pre picks the wording.
void failed_query(DiagRWBufferTestResult* r, SDMGT_STATUS rc, bool pre) {
  r->Result = -11;
  if (rc == SDMGT_FW_MAILBOX) {
    std::snprintf(r->DetailText, 256, "Device has been removed (0x%x) (%s)", rc, SDGetErrorString(rc));
    text(r->StatusText, sizeof r->StatusText, "Device has been removed");
  } else {
    std::snprintf(r->DetailText, 256, "Unable to query target for %s-test link status (0x%x) (%s)",
                  pre ? "pre" : "post", rc, SDGetErrorString(rc));
    text(r->StatusText, sizeof r->StatusText, pre ? "Get link stats failed" : "Failed");
  }
}

// Looks at DiagnosticsCode as well as Result, since a target that is not present keeps Result 0
// and shows its trouble only in the code 44.
bool any_target_failed(const DiagRWBufferTestResult* list) {
  for (const DiagRWBufferTestResult* r = list; r != nullptr; r = r->next)
    if (target_failed(*r)) return true;
  return false;
}

// The order makes up the document: header, then the records, then the closing status. The records
// are read here, so the list must still be alive.
void emit_target_document(SDMDevice* device, DiagRWBufferTestResult* list, int kind, bool failed) {
  const zvcli::XmlEmitters& xml = zvcli::xml_emitters();
  xml.main_header();
  XML_EmitHBAReadWriteBufferTestResult(device, list, kind, 0, 1);
  xml.status_message(failed ? 1 : 0, nullptr, 0, 0, 1);
}

}  // namespace zvdiag

namespace {

using zvdiag::buffer_command;
using zvdiag::destination_of;
using zvdiag::log_groups;
using zvdiag::excluded_ports;
using zvdiag::failed_query;
using zvdiag::link_counts;
using zvdiag::LinkCounts;
using zvdiag::on_exclusion_list;

// Tests one present target that takes the buffer commands.
void test_target(SDMDevice* device, SDMTarget& t, DiagTestParams* params, const std::uint8_t* data, int size,
                 int cycles, DiagRWBufferTestResult* r) {
  const std::uint8_t* w = t.DiscTargetProperty.PortWWN;
  const bool loopPolicy = params->OnErrorPolicy == 2;
  LinkCounts before;
  SDMGT_STATUS rc = link_counts(device, t, before);
  if (rc != 0) {
    TCLILogMessage(100,
                   "Debug: Unable to query target (%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x) for pre link test status "
                   "(0x%x) (%s)",
                   w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], rc, SDGetErrorString(rc));
    if (loopPolicy && params->PatternKind == 0) params->PatternKind = 4;
    g_bDiagErr = 1;
    failed_query(r, rc, true);
    return;
  }
  r->DataMiscompareCount = 0;
  for (int cycle = 0; cycle < cycles && g_DiagState != kDiagStop; ++cycle) {
    std::uint8_t sense[kSenseLength] = {};
    std::uint8_t out[kMaxData];
    // The pass-through call takes a writable pointer, so each cycle sends a copy and the reference
    // data stays intact for the compare.
    std::memcpy(out, data, kMaxData);
    rc = buffer_command(device, t, kWriteBuffer, out, size, sense);
    std::memcpy(r->SentData, data, static_cast<std::size_t>(size));
    if (rc != 0) {
      r->Result = -14;
      text(r->StatusText, sizeof r->StatusText, "Write buffer failed");
      std::snprintf(r->DetailText, 256, "Unable to send Pass-Thru WRITE_DATA_BUFF on target (0x%x) (%s)", rc,
                    SDGetErrorString(rc));
      // The sense key is the low four bits of byte 2; the upper bits are flags. A byte of 0x25
      // therefore still gives 5, illegal request, which is taken to mean that the target does not
      // know the command.
      if (rc == SDMGT_SCSISTAT_CHECK_CONDITION && (sense[2] & 0x0F) == kIllegalRequest) {
        r->Result = -1;
        text(r->StatusText, sizeof r->StatusText, "R/W Buffer not supported");
        text(r->DetailText, 256, "SCSI Cmd WRITE_DATA_BUFF is not supported on target");
        t.TargetAbilityFlags &= ~kAcceptsBufferCommands;
      }
      break;
    }
    // Starts zeroed so that bytes the target does not deliver compare as zeros and not as leftover
    // stack contents.
    std::uint8_t in[kMaxData] = {};
    rc = buffer_command(device, t, kReadBuffer, in, size, sense);
    if (rc != 0) {
      r->Result = -13;
      text(r->StatusText, sizeof r->StatusText, "Read buffer failed ");
      std::snprintf(r->DetailText, 256,
                    "Unable to send Pass-Thru READ_DATA_BUFF on target (%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x) "
                    "(0x%x) (%s)",
                    w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], rc, SDGetErrorString(rc));
      if (rc == SDMGT_SCSISTAT_CHECK_CONDITION) {
        TCLILogMessage(2, "DiagRWBufferTest: Sense Key:  0x%x, asc:  0x%x, ascq:  0x%x.", sense[2] & 0x0F, sense[12],
                       sense[13]);
        if ((sense[2] & 0x0F) == kIllegalRequest) {
          r->Result = -1;
          text(r->StatusText, sizeof r->StatusText, "R/W Buffer not supported");
          text(r->DetailText, 256, "DiagRWBufferTest: SCSI Cmd READ_DATA_BUFF is not supported on target");
          t.TargetAbilityFlags &= ~kAcceptsBufferCommands;
        }
      }
      break;
    }
    // A miscompare does not end the cycles. Each one is counted, and the record keeps the data
    // received in the latest bad cycle. Result stays as it is here; the caller turns a count above
    // 0 into -7.
    if (std::memcmp(data, in, static_cast<std::size_t>(size)) != 0) {
      log_groups("Send", data, size);
      log_groups("Recv", in, size);
      ++r->DataMiscompareCount;
      g_bDiagErr = 1;
      r->ComparedLength = static_cast<std::uint32_t>(size);
      std::memcpy(r->ReceivedData, in, static_cast<std::size_t>(size));
    }
  }
  // After a failed command the record already names the cause; the second counter query would
  // overwrite it.
  if (r->Result != 0) return;
  LinkCounts after;
  rc = link_counts(device, t, after);
  if (rc != 0) {
    if (loopPolicy && params->PatternKind == 0) params->PatternKind = 4;
    TCLILogMessage(100,
                   "Unable to query target (%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x) for pre link test status (0x%x) "
                   "(%s)",
                   w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], rc, SDGetErrorString(rc));
    failed_query(r, rc, false);
    return;
  }
  // The counts the record shows are what changed while the test ran.
  r->LinkFailureCount = static_cast<std::int32_t>(after.failure - before.failure);
  r->LossOfSyncCount = static_cast<std::int32_t>(after.sync - before.sync);
  r->LossOfSignalCount = static_cast<std::int32_t>(after.signal - before.signal);
  r->InvalidCRCCount = static_cast<std::int32_t>(after.crc - before.crc);
  r->StatusText[0] = '\0';
  // One changed counter is enough to fail the target with -12, even when all data came back right.
  // With failure counts of 12 before and 15 after, the record shows 3.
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

// Number of runs, rounded up: a count of 10 with an increment of 3 gives 3 full steps and a
// remainder, so 4 runs, while 9 gives 3. A count of 0 or less gives none.
int runs_of(const DiagTestParams& p) {
  // An increment of 0 would divide by zero; it counts as 1.
  const int increment = p.TestIncrement > 0 ? p.TestIncrement : 1;
  const int count = p.TestCount > 0 ? p.TestCount : 0;
  return count / increment + (count % increment != 0 ? 1 : 0);
}

void say(const char* message) {
  if (bXmlOutPut != 0)
    zvcli::xml_emitters().status_message(1, message, 0, 1, 1);
  else
    tcfxPrint(message);
}

}  // namespace

extern "C" {

// Does one run over the device's targets and returns the head of the global list, not just the
// records it added. The result is null for a null argument, or when the list was empty and every
// target was skipped. Size and pattern are settled in params itself, so the caller sees the values
// that were used.
DiagRWBufferTestResult* DiagnosticsReadWriteBufferTest(SDMDevice* device, DiagTestParams* params) {
  if (device == nullptr || params == nullptr) return nullptr;
  if (params->DataSize > kMaxData) {
    params->DataSize = kMaxData;
    TCLILogMessage(100, "DiagnosticsReadWriteBufferTest: Modified data size to %d (Max)\n", params->DataSize);
  }
  if (params->DataSize < 0) params->DataSize = 0;
  const int size = params->DataSize;

  // Kind 0 draws eight words and keeps the low byte of each; kind 4 takes the custom pattern.
  // Other kinds leave DataPattern as it stands, which is how kind 6 repeats the bytes of the run
  // before.
  if (params->PatternKind == 0) {
    std::uint32_t drawn[8];
    GenerateRandomPattern(drawn);
    for (int i = 0; i < 8; ++i) params->DataPattern[i] = static_cast<std::uint8_t>(drawn[i] & 0xFF);
  } else if (params->PatternKind == 4) {
    std::memcpy(params->DataPattern, CustomizedDataPattern, sizeof params->DataPattern);
  }
  std::uint8_t data[kMaxData] = {};
  // Repeats the 8-byte pattern over the buffer. A size of 20 copies at 0, 8 and 16 and so fills 24
  // bytes; at the maximum of 128 the last copy starts at 120 and ends exactly at the buffer's end.
  for (int at = 0; at < size; at += 8) std::memcpy(data + at, params->DataPattern, 8);

  const int cycles = params->ContinuousMode != 0 ? 100 : (params->TestCount > 0 ? params->TestCount : 0);
  std::uint8_t excluded[zvdiag::kMaxExcludedPorts][3];
  const int excludedCount = excluded_ports(*params, excluded);

  // New records go at the tail; it is found once per call.
  DiagRWBufferTestResult** tail = &gDiagRWBufferTestResultList;
  while (*tail != nullptr) tail = &(*tail)->next;

  for (SDMTarget* t = device->TargetList.firstTarget; t != nullptr; t = t->next) {
    if (zvdiag::skipped_target(device, *t, excluded, excludedCount)) continue;

    // Nothing below sets next, so the block has to come zeroed: the new record becomes the tail,
    // and list walks stop at its null link.
    auto* r = static_cast<DiagRWBufferTestResult*>(CoreZMalloc(sizeof(DiagRWBufferTestResult)));
    // Running out of memory ends the run early, but records already linked stay on the list and
    // are returned.
    if (r == nullptr) {
      TCLILogMessage(100, "DiagRWBufferTest: Unable to allocate memory for result statistical information");
      g_bDiagErr = 1;
      return gDiagRWBufferTestResultList;
    }
    // The data buffer was filled before this loop, so the remaining targets still get the same
    // bytes. The new kind first affects the data on the next call.
    if (params->OnErrorPolicy == 2 && g_bDiagErr != 0 && params->PatternKind == 0) params->PatternKind = 4;

    const std::uint8_t* id = t->DiscTargetProperty.PortID;
    const std::uint8_t* w = t->DiscTargetProperty.PortWWN;
    // Failure is the starting assumption. Paths that say nothing about the code, such as an
    // unsupported target, keep 42 and so count as failed.
    r->DiagnosticsCode = 42;
    // A loop ID of 0xFFFF means there is none, and the three port ID bytes are joined instead: 01,
    // 0A, 00 become 0x010A00, or 68096.
    r->PortOrLoopID = t->TargetLoopID != 0xFFFF ? t->TargetLoopID
                                                : static_cast<std::uint32_t>(id[0] << 16 | id[1] << 8 | id[2]);
    std::memcpy(r->PortID, id, 3);
    r->Result = 0;
    std::memcpy(r->NodeWWN, t->DiscTargetProperty.NodeWWN, 8);
    std::memcpy(r->PortWWN, w, 8);
    text(r->StatusText, sizeof r->StatusText, "Failed");

    if (!present(*t)) {
      std::snprintf(r->DetailText, 256, "Target (%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x) not present. Skipping...",
                    w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
      r->DiagnosticsCode = 44;
      text(r->StatusText, sizeof r->StatusText, "Unknown/Device not present");
      g_bDiagErr = 1;
    } else if ((t->TargetAbilityFlags & kAcceptsBufferCommands) == 0) {
      TCLILogMessage(100,
                     "Debug: Skipping Target (%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x) R/W buffer test not supported.",
                     w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
      r->Result = -1;
      text(r->StatusText, sizeof r->StatusText, "R/W Buffer not supported");
      text(r->DetailText, 256, "Cmd READ/WRITE DATA_BUFF is unsupported on target");
    } else {
      test_target(device, *t, params, data, size, cycles, r);
      // A miscompare outranks whatever test_target left in Result, including a changed link
      // counter or a later command error.
      if (r->DataMiscompareCount > 0) {
        r->Result = -7;
        text(r->DetailText, 256, "Data mis-compare occurred");
        text(r->StatusText, sizeof r->StatusText, "Data mis-compare");
        r->DiagnosticsCode = 43;
      }
    }
    *tail = r;
    // Moving the tail along keeps the records in target order and spares a walk of the list for
    // each append.
    tail = &r->next;
  }
  return gDiagRWBufferTestResultList;
}

// Runs the whole test: checks the device and its targets, fills the parameters, repeats runs until
// the count, an error policy or a key ends them, then reports and cleans up. It returns 0,
// kDiagTestFailed, or the code of the check that stopped it. The early exits restore the line mode
// themselves, since they bypass the common end.
int StartAdapterDiagnosticsReadWriteBufferTest(SDMDevice* device) {
  g_TotalRun = 0;
  g_bDiagErr = 0;
  int abortKey = '\n';
  int result = 0;
  bool failed = false;
  DiagTestParams* params = nullptr;
  std::uint64_t start = zv::monotonic_ms();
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
    CopyUserDiagnosticsDataToDiagTable(device, params, kDiagRWBuffer);
    PrintUserDiagnosticsData();
    // The end of this function leaves the state at kDiagStop, and the run loops and the cycles in
    // test_target all quit on that value. The state must therefore be moved off it before the
    // first run.
    diag_mark_running();
    abortKey = GetAsciiAbortConfigKey(nullptr);
    TCLILogMessage(100, "StartAdapterDiagnosticsReadWriteBufferTest: Ascii Abort Key=%d", abortKey);
    // Taken again so that the logged time leaves out the setup; the first value serves the path
    // without a device.
    start = zv::monotonic_ms();

    bool lastRun = false;
    // One run: false when the abort key ends the loop.
    const auto run = [&]() {
      if (DiagRWBufferTestResult* list = DiagnosticsReadWriteBufferTest(device, params); list != nullptr) {
        if (zvdiag::any_target_failed(list)) failed = true;
        if (bXmlOutPut == 0) PrintDiagnosticsReadWriteBufferResult(device, list, params, 1);
        // The error flag is cleared only at the start of the test, so it covers all runs so far.
        // Policy 1 stops after the run in which it is first seen set.
        if (params->OnErrorPolicy == 1 && g_bDiagErr != 0) {
          g_DiagState = kDiagStop;
          lastRun = true;
        } else if (params->OnErrorPolicy == 2 && g_bDiagErr != 0 && params->PatternKind == 0) {
          // Kind 6 sends the last random pattern again.
          params->PatternKind = 6;
        }
      }
      // The key is looked at once per run, after the targets are done, so a press takes effect
      // between runs and does not cut one short.
      const int key = zvdiag::next_key();
      // Input that has ended can bring no abort key: an unending run stops.
      if (key == zvdiag::kInputEnded && params->ContinuousMode == 1) {
        TCLILogMessage(100, "DiagReadWriteBufferTest: input has ended.");
        g_DiagState = kDiagStop;
        return false;
      }
      if (key < 0) return true;
      TCLILogMessage(100, "DiagReadWriteBufferTest: Key press=0x%x (%d)", key, key);
      if (key != abortKey) return true;
      g_DiagState = kDiagStop;
      return false;
    };
    if (params->ContinuousMode == 1) {
      while (g_DiagState != kDiagStop) {
        const bool goOn = run();
        ++g_TotalRun;
        if (!goOn) break;
        DeleteReadWriteBufferTestResultList();
      }
    } else {
      // Here the list is emptied only when another run follows. The last run, or one ended by the
      // abort key, keeps its records for the XML document below.
      const int runs = runs_of(*params);
      for (int n = 1; n <= runs; ++n) {
        if (g_DiagState == kDiagStop) break;
        const bool goOn = run();
        if (!goOn) break;
        g_TotalRun = n;
        if (n == runs || lastRun) break;
        DeleteReadWriteBufferTestResultList();
      }
    }
  }

  TCLILogMessage(100, "\n\nDiagReadWriteBufferTest: Finished %d iterations in %.0f second(s)...", g_TotalRun - 1,
                 static_cast<double>(zv::monotonic_ms() - start) / 1000.0);
  CoreFree(params);
  tcfxDiagnosticsPrint("\n");
  // Any failed target in any run makes the test fail, even if later runs passed; a code set
  // earlier is kept.
  if (failed && result == 0) result = kDiagTestFailed;
  // Must come before the list is deleted. The document shows the records of the last run, while
  // its status covers all runs.
  if (bXmlOutPut != 0 && gDiagRWBufferTestResultList != nullptr)
    zvdiag::emit_target_document(device, gDiagRWBufferTestResultList, 1, failed);
  g_DiagState = kDiagStop;
  DeleteReadWriteBufferTestResultList();
  zvdiag::restore_line_mode();
  return result;
}

// Guards the starter: 8 without a device, 46 without targets, 45 when the disabled devices are at
// least as many as the targets. With 3 targets and 2 distinct disabled devices the test still
// starts.
int RunDiagnosticsReadWriteBufferTest(SDMDevice* device) {
  if (device == nullptr) return 8;
  const std::uint32_t targets = device->TargetList.count;
  if (targets == 0) {
    tcfxPrint("Unable to find any target device. Diagnostics test aborted!");
    return 46;
  }
  if (zvdiag::distinct_disabled_devices() < targets)
    return StartAdapterDiagnosticsReadWriteBufferTest(device);
  tcfxPrint("All devices are currently disabled!");
  return 45;
}

int CreateReadWriteBufferThreadTest(SDMDevice* device) {
  // Without a worker nothing ran: the starter's answer says so.
  if (zvdiag::run_on_worker("CreateReadWriteBufferThreadTest", StartAdapterDiagnosticsReadWriteBufferTest, device,
                            true) != 0)
    g_DiagState = 115;
  return g_DiagState;
}

// Prints one row per record and also keeps the error tally behind g_iDiagResult, so leaving out
// the call changes the result code as well as the output. It edits the records too, ending and
// trimming their texts in place.
void PrintDiagnosticsReadWriteBufferResult(SDMDevice* device, DiagRWBufferTestResult* list, DiagTestParams* params,
                                           int kind) {
  if (list == nullptr || params == nullptr) return;
  PrintCurrDiagnosticsParams(device, params, static_cast<unsigned>(kind));
  static const char* const kRule = "--------- ---------- ---------- ---------- ---------- ---------- ---------------------";
  tcfxPrint(kRule);
  tcfxPrint("    ID    Data       Link       Sync       Signal     Invalid    Diagnostics ");
  tcfxPrint("Port/Loop Miscompare Failure    Loss       Loss       CRC        Status");
  tcfxPrint(kRule);
  for (DiagRWBufferTestResult* r = list; r != nullptr; r = r->next) {
    const std::uint8_t* id = r->PortID;
    // A record without a port ID is neither printed nor counted as an error.
    if (id[0] == 0 && id[1] == 0 && id[2] == 0) continue;
    r->StatusText[sizeof r->StatusText - 1] = '\0';
    Trim(r->StatusText);
    char row[512];
    std::snprintf(row, sizeof row, "%02X-%02X-%02X %11d %10d %10d %10d %10d %s\n", id[0], id[1], id[2],
                  r->DataMiscompareCount, r->LinkFailureCount, r->LossOfSyncCount, r->LossOfSignalCount,
                  r->InvalidCRCCount, r->StatusText);
    tcfxDiagnosticsPrint(row);
    r->DetailText[sizeof r->DetailText - 1] = '\0';
    switch (r->Result) {
      // Only the first 8 bytes of each buffer are printed. A difference further in shows only in
      // the groups that test_target logged.
      case -7: {
        const std::uint8_t* s = r->SentData;
        const std::uint8_t* v = r->ReceivedData;
        std::snprintf(row, sizeof row,
                      "          Expected Data: %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\n"
                      "          Received Data: %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X\n",
                      s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
        tcfxDiagnosticsPrint(row);
        TCLILogMessage(100, "%s", r->DetailText);
        ++g_iDiagTotalErrors;
        break;
      }
      case -16:
      case -14:
      case -13:
      case -12:
      case -11:
      case -1:
        TCLILogMessage(100, "%s", r->DetailText);
        ++g_iDiagTotalErrors;
        break;
      default:
        TCLILogMessage(100, "%s", r->DetailText);
        break;
    }
  }
  // The total is not reset here, so one error in an earlier run keeps the result at 42 through
  // later good runs.
  g_iDiagResult = g_iDiagTotalErrors > 0 ? 42 : 0;
}

// Frees a chain without touching the global head. For the global list use
// DeleteReadWriteBufferTestResultList, which leaves the head null.
void FreeRWBufferTestResultList(DiagRWBufferTestResult* list) {
  while (list != nullptr) {
    DiagRWBufferTestResult* next = list->next;
    CoreFree(list);
    list = next;
  }
}

// Port name, node name and port ID must all match, so a target that came back under a new port ID
// counts as a different entry.
DiagRWBufferTestResult* FindEntryRWBufferTestResultList(const DiagRWBufferTestResult* record) {
  if (record == nullptr) return nullptr;
  for (DiagRWBufferTestResult* r = gDiagRWBufferTestResultList; r != nullptr; r = r->next)
    if (std::memcmp(r->PortWWN, record->PortWWN, 8) == 0 && std::memcmp(r->NodeWWN, record->NodeWWN, 8) == 0 &&
        std::memcmp(r->PortID, record->PortID, 3) == 0)
      return r;
  return nullptr;
}

// Merges a record into the global list. If its target is already there, only the counts and Result
// are copied and the caller still owns the record; otherwise the record itself is linked in and
// the list will free it. Both cases return 0, so the return value does not tell who owns it.
int AddEntryToRWBufferTestResultList(DiagRWBufferTestResult* record) {
  if (record == nullptr) return 0;
  const std::uint8_t* w = record->PortWWN;
  if (DiagRWBufferTestResult* found = FindEntryRWBufferTestResultList(record); found != nullptr) {
    const std::uint8_t* id = record->PortID;
    TCLILogMessage(100,
                   "AddEntryToRWBufferTestResultList: Updating %02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x "
                   "(%02x-%02x-%02x):\nLinkFailure=%ld SyncLoss=%d SignalLoss=%d InvalidCRC=%ld",
                   w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], id[0], id[1], id[2],
                   static_cast<long>(record->LinkFailureCount), record->LossOfSyncCount, record->LossOfSignalCount,
                   static_cast<long>(record->InvalidCRCCount));
    found->DataMiscompareCount = record->DataMiscompareCount;
    found->LinkFailureCount = record->LinkFailureCount;
    found->LossOfSyncCount = record->LossOfSyncCount;
    found->LossOfSignalCount = record->LossOfSignalCount;
    found->InvalidCRCCount = record->InvalidCRCCount;
    found->Result = record->Result;
    return 0;
  }
  // The record becomes the tail, so a link left from earlier use would drag foreign records into
  // the list.
  record->next = nullptr;
  if (gDiagRWBufferTestResultList == nullptr) {
    gDiagRWBufferTestResultList = record;
    TCLILogMessage(100, "AddEntryToRWBufferTestResultList: Added (first) %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X ",
                   w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
    return 0;
  }
  DiagRWBufferTestResult* last = gDiagRWBufferTestResultList;
  while (last->next != nullptr) last = last->next;
  last->next = record;
  TCLILogMessage(100, "AddEntryToRWBufferTestResultList: Added (Next node) %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X ",
                 w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
  return 0;
}

// The head moves on before each record is freed, so it never points at freed memory and ends as
// null, ready for the next run.
void DeleteReadWriteBufferTestResultList(void) {
  while (gDiagRWBufferTestResultList != nullptr) {
    DiagRWBufferTestResult* gone = gDiagRWBufferTestResultList;
    gDiagRWBufferTestResultList = gone->next;
    TCLILogMessage(100, "DeleteReadWriteBufferTestResultList: Deallocating R/W Buffer Test entry %02X-%02x-%02X...",
                   gone->PortID[0], gone->PortID[1], gone->PortID[2]);
    CoreFree(gone);
  }
}

void PrintDiagnosticsReadWriteBufferHeader(void) {
  tcfxPrint("*****************************");
  tcfxPrint("* Press <Enter> key to Stop *");
  tcfxPrint("*****************************");
}

}  // extern "C"
