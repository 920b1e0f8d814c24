// The read/write buffer test: a short pattern written to a target's buffer
// with WRITE BUFFER, read back with READ BUFFER and compared, a chosen
// number of times, with the port's general counters before and after.
#include "diag/porttest/rwtest.h"

#include <cstdlib>
#include <cstring>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "ops/targets/tgt_ops.h"
#include "port_ops.h"
#include "sddiag.h"
#include "sdprops.h"
#include "support/tcix_log.h"
#include "tcix/tcix_core.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"

namespace {

// Writes a pattern to a target's buffer, reads it back and compares it, then reports the tallies
// and how far the port's counters moved. The dialog gathers count, pattern and stop choice and
// calls doRWTest(), which picks the target and hands it to doRWTest_tgt() for the passes. Each
// pass chains WriteBuffer(), ReadBuffer() and compareRW(), which share one command block and
// record their outcome in the target's result entry. doRWTest() turns the status in that entry
// into the closing message and decides whether statistics are printed.
constexpr int kTargets = 512;
constexpr int kSessionActive = 4;
constexpr std::uint32_t kSenseSize = 80;
constexpr std::size_t kCdbSize = 10;
// Size of the write and read areas. It must be no less than the longest length in kPatterns, since
// WriteBuffer() fills that many bytes without a check.
constexpr std::size_t kMaxPattern = 16;
constexpr SDMGT_STATUS kCheckCondition = 0x20000040;
constexpr std::uint8_t kIllegalRequest = 5;

struct Pattern {
  std::uint8_t length, value;
};
// Indexed by the user's pattern number less one, so the order must match the dialog's list.
constexpr Pattern kPatterns[] = {{8, 0x55}, {8, 0x5A}, {16, 0xAA}, {16, 0xFF}};

bool valid_pattern(int pattern) { return pattern >= 1 && pattern <= 4; }
// Pattern 3 gives entry 2, sixteen bytes of 0xAA. A number outside 1 to 4 falls back to the first
// entry, so the table is never indexed out of range.
const Pattern& pattern_of(int pattern) { return kPatterns[valid_pattern(pattern) ? pattern - 1 : 0]; }

bool ask(const char* prompt, char* answer, int size) {
  TCIX_LOG(TCIX_LVL_INFO, "%s", prompt);
  return ui_readUserInput(answer, size) == TCIX_OK;
}

bool number(const char* text, int* out) {
  // The nine-digit limit keeps the value within an int; *out is left alone on refusal.
  if (CORE_verifyNumStr(text) != 0 || std::strlen(text) > 9) return false;
  *out = static_cast<int>(std::strtol(text, nullptr, 10));
  return true;
}

// Fills the counters from the leading bytes of the statistics structure, so their meaning follows
// the order of its first fields. On failure *out is not touched.
SDMGT_STATUS read_counters(int inst, SDMGT_HANDLE device, rwStatsDiff_t* out) {
  STATISTICSISCSI all{};
  const SDMGT_STATUS rc = SDGetStatisticsGen(device, &all);
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDGetStatisticsGen sdmResult=0x%x rc=0x%x\n", inst, rc, 0u);
  if (rc != SDMGT_NONE) {
    TCIX_LOG(TCIX_LVL_ERROR, "inst %d SDGetStatisticsGen return code = 0x%x\n", inst, rc);
    return rc;
  }
  // Guards the copy below: the source must be at least as large as what is copied out of it.
  static_assert(sizeof(rwStatsDiff_t) <= sizeof(STATISTICSISCSI));
  std::memcpy(out->counter, &all, sizeof out->counter);
  return SDMGT_NONE;
}

// A failed buffer command: refused by the target, or lost.
bool refused(SDMGT_STATUS rc, const std::uint8_t* sense) {
  // The low four bits of sense byte 2 hold the sense key; the upper bits are flags and are masked
  // off, so 0x25 still reads as 5. The callers zero the sense area first, so an unfilled one gives
  // key 0 and is not taken for a refusal.
  return rc == kCheckCondition && (sense[2] & 0x0F) == kIllegalRequest;
}

// The iSCSI name of a target record, which need not be terminated.
int name_width(const DEVICEENTRYISCSI& d) {
  return static_cast<int>(strnlen(reinterpret_cast<const char*>(d.EntryInfo.iSCSIName), sizeof d.EntryInfo.iSCSIName));
}
const char* name_of(const DEVICEENTRYISCSI& d) { return reinterpret_cast<const char*>(d.EntryInfo.iSCSIName); }

// A table that was never allocated counts as having no targets, the same as one whose entries are
// all null.
bool no_targets(const hbaEntry_t& hba) {
  if (hba.TgtTbl == nullptr) return true;
  for (int i = 0; i < kTargets; ++i)
    if (hba.TgtTbl[i].dev != nullptr) return false;
  return true;
}

}  // namespace

extern "C" {

// Clears the four tallies but leaves the status alone. Null is accepted and handed straight back.
ZV_API rwTestResult_t* zeroOutStats(rwTestResult_t* result) {
  if (result == nullptr) return result;
  result->writeFailures = 0;
  result->readFailures = 0;
  result->compareFailures = 0;
  result->successes = 0;
  return result;
}

// The caller sets the transfer length in cdb[8] and must make it equal to the pattern's length, as
// doRWTest_tgt() does. A refusal as unsupported is not counted as a write failure; any other error
// is.
ZV_API int WriteBuffer(SDMGT_HANDLE device, int pattern, const SCSIADDRISCSI* address, std::uint8_t* cdb,
                       int cdbLength, rwTestResult_t* result, int, std::uint8_t* writeArea) {
  const Pattern& p = pattern_of(pattern);
  std::memset(writeArea, p.value, p.length);
  // Opcode of WRITE BUFFER. Only this byte is changed, so the mode and length set by the caller
  // serve both commands.
  cdb[0] = 0x3B;
  std::uint8_t sense[kSenseSize] = {};
  const SDMGT_STATUS rc = SDSendScsiPassThruiSCSI(device, address, cdb, static_cast<std::uint32_t>(cdbLength),
                                                  writeArea, cdb[8], nullptr, 0, sense, kSenseSize);
  if (rc == SDMGT_NONE) return TCIX_OK;
  result->status = kRwFailure;
  if (refused(rc, sense)) {
    result->status = kRwNotSupported;
    return kRwNotSupported;
  }
  ++result->writeFailures;
  return TCIX_ERR_WRITE;
}

ZV_API int ReadBuffer(SDMGT_HANDLE device, int, const SCSIADDRISCSI* address, std::uint8_t* cdb, int cdbLength,
                      rwTestResult_t* result, int, std::uint8_t* readArea) {
  cdb[0] = 0x3C;
  std::uint8_t sense[kSenseSize] = {};
  // Wipes what the previous pass read. No pattern contains zero bytes, so a read that reports
  // success but delivers nothing shows up as a miscompare.
  std::memset(readArea, 0, cdb[8]);
  const SDMGT_STATUS rc = SDSendScsiPassThruiSCSI(device, address, cdb, static_cast<std::uint32_t>(cdbLength),
                                                  nullptr, 0, readArea, cdb[8], sense, kSenseSize);
  if (rc == SDMGT_NONE) return TCIX_OK;
  // Set as the general case first, then replaced if the sense data shows that the target does not
  // support the command.
  result->status = kRwFailure;
  if (refused(rc, sense)) {
    result->status = kRwNotSupported;
    return kRwNotSupported;
  }
  ++result->readFailures;
  return kRwFailure;
}

// Both areas must hold at least length bytes. Exactly one tally goes up per call: a success or a
// compare failure.
ZV_API int compareRW(const std::uint8_t* readArea, const std::uint8_t* writeArea, int length, rwTestResult_t* result) {
  if (std::memcmp(readArea, writeArea, static_cast<std::size_t>(length)) == 0) {
    ++result->successes;
    return TCIX_OK;
  }
  ++result->compareFailures;
  result->status = kRwMiscompare;
  return kRwMiscompare;
}

ZV_API void printStats(const rwTestResult_t* r, const rwStatsDiff_t* d) {
  TCIX_LOG(TCIX_LVL_INFO, "Test Success         : %d\n", r->successes);
  TCIX_LOG(TCIX_LVL_INFO, "Test read failures   : %d\n", r->readFailures);
  TCIX_LOG(TCIX_LVL_INFO, "Test write failures  : %d\n", r->writeFailures);
  TCIX_LOG(TCIX_LVL_INFO, "Test compare failures: %d\n", r->compareFailures);
  // The counters are 64 bits wide but printed with %d, so only the low 32 bits are shown: a
  // difference of 0x100000005 prints as 5.
  auto low = [&](int i) { return static_cast<int>(static_cast<std::uint32_t>(d->counter[i])); };
  TCIX_LOG(TCIX_LVL_INFO, "HBA Port Errors during test       : %d\n", low(0));
  TCIX_LOG(TCIX_LVL_INFO, "HBA Device Port Errors during test: %d\n", low(1));
  TCIX_LOG(TCIX_LVL_INFO, "HBA IO Count during test          : %d\n", low(2));
  TCIX_LOG(TCIX_LVL_INFO, "HBA MB IO during test             : %d\n", low(3));
  TCIX_LOG(TCIX_LVL_INFO, "HBA Interupt count during test    : %d\n", low(4));
  TCIX_LOG(TCIX_LVL_INFO, "HBA Link Failures during test     : %d\n", low(5));
  TCIX_LOG(TCIX_LVL_INFO, "HBA Invalid CRCs during test      : %d\n", low(6));
}

// diff serves twice: it first holds the counters from before the passes and is then overwritten
// with the differences. Failed passes do not change the return value, which reports trouble
// finding the target or reading counters; their outcome is in *result.
ZV_API int doRWTest_tgt(int inst, int pattern, int count, int stopOnError, int index, rwTestResult_t* result,
                        rwStatsDiff_t* diff) {
  hbaEntry_t* hba = HBA_getHBA(inst);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  const Pattern& p = pattern_of(pattern);
  std::uint8_t cdb[kCdbSize] = {};
  // Mode 2 of the buffer commands transfers plain data. Buffer ID and offset stay zero, so every
  // pass uses the start of buffer 0.
  cdb[1] = 2;
  // Low byte of the command's three-byte length field; the pattern lengths of 8 and 16 fit in it.
  cdb[8] = p.length;

  DISCNODEISCSI node{};
  const SDMGT_STATUS node_rc =
      SDGetDiscNodePropertyiSCSI(hba->device, 0, static_cast<std::uint32_t>(index), 0, &node);
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDGetDiscNodePropertyiSCSI sdmResult=0x%x rc=0x%x\n", inst, node_rc, 0u);
  if (node_rc != SDMGT_NONE) {
    TCIX_LOG(TCIX_LVL_ERROR, "inst %d SDGetDiscNodePropertyiSCSI return code = 0x%x\n", inst, node_rc);
    result->status = kRwFailure;
    return TCIX_ERR_GET_TARGET;
  }
  const SCSIADDRISCSI address = node.Addr;
  if (read_counters(inst, hba->device, diff) != SDMGT_NONE) {
    result->status = kRwFailure;
    return TCIX_ERR_GET_STATISTICS;
  }

  std::uint8_t written[kMaxPattern] = {}, read[kMaxPattern] = {};
  bool stopped = false;
  for (int i = 0; i < count && !stopped; ++i) {
    // A termination signal ends a long count between two passes.
    tcix::honour_interrupt();
    // Each step runs only if the one before succeeded, so a pass raises at most one tally. If the
    // second of three passes miscompares and the others match, stopOnError 1 ends with 1 success
    // and 1 compare failure, while 0 ends with 2 and 1.
    int pass = WriteBuffer(hba->device, pattern, &address, cdb, static_cast<int>(kCdbSize), result, index, written);
    if (pass == TCIX_OK)
      pass = ReadBuffer(hba->device, pattern, &address, cdb, static_cast<int>(kCdbSize), result, index, read);
    if (pass == TCIX_OK) pass = compareRW(read, written, p.length, result);
    // A target that refuses the commands will refuse every pass.
    if ((pass != TCIX_OK && stopOnError == 1) || pass == kRwNotSupported) stopped = true;
  }
  // Returns before the second counter reading, so diff still holds the starting values and not
  // differences. doRWTest() prints no statistics for these two states.
  if (result->status == kRwNotSupported || result->status == kRwNoSession) return TCIX_OK;

  rwStatsDiff_t final_counters{};
  if (read_counters(inst, hba->device, &final_counters) != SDMGT_NONE) {
    result->status = kRwFailure;
    return TCIX_ERR_GET_STATISTICS;
  }
  // Subtracted as unsigned, where wrapping is well defined: 100 before and 150 after gives 50, and
  // a counter that went from -1 to 4 gives 5.
  for (int i = 0; i < 7; ++i)
    diff->counter[i] = static_cast<std::int64_t>(static_cast<std::uint64_t>(final_counters.counter[i]) -
                                                 static_cast<std::uint64_t>(diff->counter[i]));
  return TCIX_OK;
}

// Return value and test outcome are separate: a target without a session returns TCIX_OK with a
// message, and so does a completed run with failed passes.
ZV_API int doRWTest(int inst, int count, int stopOnError, int pattern) {
  hbaEntry_t* hba = HBA_getHBA(inst);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  rwStatsDiff_t diff{};
  // Static, so the table is shared by all calls; it is cleared each time to keep an earlier run's
  // tallies out of this one.
  static rwTestResult_t results[kTargets];
  std::memset(results, 0, sizeof results);

  // A target the table could not read is no invalid one.
  if (const int rc = tcix::tgt_table_read(hba); rc != TCIX_OK) return rc;

  // Outside interactive mode, target 0 is used when the option is not given.
  int index = 0;
  if (in_interactive_mode() != 0) {
    // Starts out of range, so that if no index is filled in, the check below refuses it.
    index = -1;
    const int rc = HBATGT_readUserTGT(&index, 3, hba, 1, 0);
    // A boot target is let through here and still has to pass the checks below.
    if (rc != TCIX_OK && rc != TCIX_ERR_BOOT_TARGET) return rc;
  } else if (paramTable[kOptTarget].value != nullptr) {
    // The option takes 0-512 while the table ends at 511.
    if (checkTGT() != TCIX_OK) {
      TCIX_LOG(TCIX_LVL_INFO, "Invalid Target.\n");
      return TCIX_ERR_INVALID_PARAM;
    }
    index = *static_cast<const std::int32_t*>(paramTable[kOptTarget].value);
  }

  // The range is tested before the table is indexed, and the table before its entry, so the order
  // of these conditions matters.
  if (index < 0 || index >= kTargets || hba->TgtTbl == nullptr || hba->TgtTbl[index].dev == nullptr) {
    // The range is tested again because this branch is also reached with a good index but no table
    // or no entry.
    if (index >= 0 && index < kTargets) results[index].status = kRwInvalidTarget;
    TCIX_LOG(TCIX_LVL_INFO, "Invalid Target.\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  const DEVICEENTRYISCSI& dev = *hba->TgtTbl[index].dev;
  rwTestResult_t& r = results[index];
  if (dev.DeviceState != kSessionActive) {
    r.status = kRwNoSession;
    TCIX_LOG(TCIX_LVL_INFO, "\nTest results for target: ID = %d, iscsiName = %.*s\n", static_cast<int>(dev.TargetID),
             name_width(dev), name_of(dev));
    TCIX_LOG(TCIX_LVL_INFO, "Test not performed - No session.\n");
    return TCIX_OK;
  }
  // Set before the run because the steps write a status only on trouble; a run without any keeps
  // this value.
  r.status = kRwSuccess;
  const int rc = doRWTest_tgt(inst, pattern, count, stopOnError, index, &r, &diff);
  TCIX_LOG(TCIX_LVL_INFO, "\nTest results for target: %.*s\n", name_width(dev), name_of(dev));
  switch (r.status) {
    case kRwNotSupported: TCIX_LOG(TCIX_LVL_INFO, "Test Not supported by this target.\n"); break;
    case kRwMiscompare: TCIX_LOG(TCIX_LVL_INFO, "Last test state was a data miscompare.\n"); break;
    case kRwSuccess: TCIX_LOG(TCIX_LVL_INFO, "Last test state was a R/W success.\n"); break;
    case kRwFailure: TCIX_LOG(TCIX_LVL_INFO, "Last test state was a R/W failure.\n"); break;
    default: break;
  }
  // The other states mean that the passes did not run to an end, so their tallies and counters are
  // left out.
  if (r.status == kRwMiscompare || r.status == kRwSuccess || r.status == kRwFailure) printStats(&r, &diff);
  return rc;
}

ZV_API int HBADIAG_RWbufferTest(void) { return HBADIAG_RWbufferTestByInst(HBA_getCurrentInstance()); }

ZV_API int HBADIAG_RWbufferTestByInst(int inst) {
  if (HBA_getHBA(inst) == nullptr) return TCIX_ERR_BAD_INSTANCE;
  char answer[256];
  if (!ask("The Read/Write Buffer Diagnostics require that the adapter have\nno outstanding I/O operations.  Please "
           "make sure there is no active I/O\nbefore starting the diagnostic\nDo you wish to proceed? ",
           answer, sizeof answer))
    return TCIX_ERR_INVALID_PARAM;
  if (utils_theAnswerIsYES(answer) == 0) return TCIX_OK;

  int status = TCIX_OK;
  int count = 0, pattern = 0, stopOnError = 0;
  if (!ask("Number of Read/Write tests to perform: ", answer, sizeof answer)) return TCIX_ERR_INVALID_PARAM;
  // A bad answer is remembered, not reported at once: it skips the remaining questions and ends in
  // a single message and the pause. End of input returns directly.
  if (!number(answer, &count)) status = TCIX_ERR_INVALID_PARAM;
  if (status == TCIX_OK) {
    TCIX_LOG(TCIX_LVL_INFO, "(1) 8 byte pattern of 0x55 (0101 0101)\n");
    TCIX_LOG(TCIX_LVL_INFO, "(2) 8 byte pattern of 0x5A (0101 1010)\n");
    TCIX_LOG(TCIX_LVL_INFO, "(3) 16 byte pattern of 0xAA (1010 1010)\n");
    TCIX_LOG(TCIX_LVL_INFO, "(4) 16 byte pattern of 0xFF (1111 1111)\n");
    if (!ask("Data Pattern to use: ", answer, sizeof answer)) return TCIX_ERR_INVALID_PARAM;
    // Out-of-range numbers are refused here, so the fallback in pattern_of() does not come into
    // play for the dialog.
    if (!number(answer, &pattern) || !valid_pattern(pattern)) status = TCIX_ERR_INVALID_PARAM;
  }
  if (status == TCIX_OK) {
    if (!ask("Stop on error[Y]?", answer, sizeof answer)) return TCIX_ERR_INVALID_PARAM;
    ui_strToUpper(answer);
    // Just pressing Enter means yes, as the prompt's default shows.
    stopOnError = answer[0] == '\0' || utils_theAnswerIsYES(answer) != 0 ? 1 : 0;
  }
  if (status != TCIX_OK) {
    TCIX_LOG(TCIX_LVL_ERROR, "Invalid input.\n");
  } else {
    status = doRWTest(inst, count, stopOnError, pattern);
    // doRWTest() has already printed that the target is invalid; this adds the reason when the
    // table holds none at all. The lookup was checked for null on entry.
    if (status == TCIX_ERR_INVALID_PARAM && no_targets(*HBA_getHBA(inst)))
      TCIX_LOG(TCIX_LVL_INFO, "\nThere are no targets to test for this HBA.\n");
  }
  pause_step();
  return status;
}

}  // extern "C"
