/*
 * Runs loopback diagnostics on one adapter: a pattern buffer is built, handed to the driver with a
 * receive buffer, and the driver's verdict becomes a console row or an XML record.
 * DiagnosticsLoopbackTest screens the adapter and its driver, StartAdapterDiagnosticsLoopbackTest
 * settles the parameters and loops, and DiagnosticsLoopBackTest performs one run with its retries.
 * CreateLoopbackThreadTest hands the middle step to a worker, without the screening. The steps
 * share g_DiagState, which stops the loop, g_iDiagResult, which carries the last code, and one
 * result record reused from run to run. User settings must be adjusted before they are copied into
 * the parameter block, because the runs read only that block.
 */
#include "diag/tests/loopback.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "core/frontend.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/utils.h"
#include "core/utils_adapter.h"
#include "diag/diagstate.h"
#include "diag/params/exclusion.h"
#include "diag/services.h"
#include "diag/worker.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/modelpred.h"
#include "fcmodel/list/services.h"
#include "sdmapi.h"
#include "zv/clock.h"

extern "C" {
// Allocated by DiagnosticsLoopBackTest when null and handed out as its return value. Runs write
// into the same record, so a caller must take what it needs before the next run starts.
DiagTestResult* gDiagLoopbackTestResult = nullptr;
}

namespace {

// Tries within a single run, not the number of runs; the user's test count is handled by runs_of.
constexpr int kAttempts = 30;
// Four header bytes and a 248-byte body. Each pattern case in build_transmit must fill exactly
// those 248 bytes.
constexpr std::uint32_t kElsEchoLength = 252;
// Starts the echo payload, and in point-to-point mode also replaces the first four bytes of an
// ordinary pattern.
constexpr std::uint8_t kEchoHeader[4] = {0x10, 0x00, 0x00, 0x00};
constexpr std::uint8_t kCrpat[12] = {0xBE, 0xD7, 0x23, 0x47, 0x6B, 0x8F, 0xB3, 0x14, 0x5E, 0xFB, 0x35, 0x59};
constexpr std::uint8_t kCjtpatWord = 0x7E;
constexpr std::uint8_t kCspatWord = 0x7F;

// Writes 6 + 51 + 7 = 64 bytes without checking for room, so the caller must have kCjtpatTail
// bytes left at out.
void cjtpat_tail(std::uint8_t* out) {
  static constexpr std::uint8_t kHead[6] = {0x7E, 0x7E, 0x7E, 0x74, 0x7E, 0xAB};
  static constexpr std::uint8_t kEnd[7] = {0x5E, 0x4A, 0x7E, 0x7E, 0x7E, 0x7E, 0xFE};
  std::memcpy(out, kHead, sizeof kHead);
  std::memset(out + sizeof kHead, 0xB5, 51);
  std::memcpy(out + sizeof kHead + 51, kEnd, sizeof kEnd);
}
// Must stay equal to what cjtpat_tail writes, since build_transmit sizes its buffer from it.
constexpr std::size_t kCjtpatTail = 64;

// The 8-byte pattern repeated from offset over length bytes, the last
// repetition cut at the end.
void repeat(std::uint8_t* out, std::size_t length, const std::uint8_t* pattern) {
  // The pattern must hold 8 bytes. With a length of 12, bytes 8 to 11 are pattern bytes 0 to 3
  // again.
  for (std::size_t i = 0; i < length; ++i) out[i] = pattern[i % 8];
}

// Cuts a value that is too long and still ends the field with a null, so size must be the full
// size of the field.
void text(char* field, std::size_t size, const char* value) { std::snprintf(field, size, "%s", value); }

void set_texts(DiagTestResult* r, const char* status, const char* detail) {
  text(r->StatusText, sizeof r->StatusText, status);
  text(r->DetailText, 256, detail);
}

// What a failed transmit buffer reports, by pattern kind.
void tx_memory_error(DiagTestResult* r, std::int32_t kind, bool els) {
  // The code goes into both the record and g_iDiagResult; run_failed then counts the run as failed
  // through either field of the record.
  r->Status = 115;
  r->ResultCode = 115;
  g_iDiagResult = 115;
  if (els) return set_texts(r, "Memory error", "Echo ELS pattern error.");
  switch (kind) {
    case 0: return set_texts(r, "Memory Error", "Random pattern error.");
    case 1: return set_texts(r, "Memory error", "CRPAT pattern error.");
    case 2: return set_texts(r, "Memory error", "CJTPAT pattern error.");
    case 3: return set_texts(r, "Memory error", "CSPAT error.");
    case 4: return set_texts(r, "Memory error", "Customized pattern error.");
    case 5: return set_texts(r, "Memory error", "Pre-defined pattern error.");
    default: return set_texts(r, "Memory error!", "Default pattern error!");
  }
}

// The transmit data for the request's pattern kind; the request's data size
// becomes the length where the pattern fixes it. Null when out of memory.
std::uint8_t* build_transmit(DiagTestParams* p, bool els) {
  // The buffer returned belongs to the caller, which releases it with CoreFree. DataSize is
  // written back in the parameter block, so the length chosen here also holds for the receive
  // buffer, the driver call and later runs.
  const std::int32_t kind = p->PatternKind;
  if (els) {
    auto* tx = static_cast<std::uint8_t*>(CoreZMalloc(kElsEchoLength));
    if (tx == nullptr) return nullptr;
    std::memcpy(tx, kEchoHeader, sizeof kEchoHeader);
    std::uint8_t* body = tx + sizeof kEchoHeader;
    switch (kind) {
      case 1:
        // Twenty whole copies make 240 bytes, and the first 8 bytes of another bring the body to
        // 248.
        for (int i = 0; i < 20; ++i) std::memcpy(body + 12 * i, kCrpat, sizeof kCrpat);
        std::memcpy(body + 240, kCrpat, 8);
        break;
      case 2:
        // 46 words of 4 bytes are 184, and the 64-byte tail completes the 248.
        std::memset(body, kCjtpatWord, 46 * 4);
        cjtpat_tail(body + 46 * 4);
        break;
      case 3:
        std::memset(body, kCspatWord, 62 * 4);
        break;
      default:
        // Kinds 0, 4 and from 5 up all arrive here with their 8 bytes already in DataPattern, so
        // that field must be filled before this function is called.
        repeat(body, 31 * 8, p->DataPattern);
        break;
    }
    p->DataSize = kElsEchoLength;
    return tx;
  }
  // The user's size survives only for the kinds that repeat DataPattern; the three named patterns
  // replace it below.
  std::size_t length = static_cast<std::size_t>(p->DataSize);
  if (kind == 1) length = 192;
  // 164 + 64 + 4 = 232 bytes. The last four lie past the tail and are not written by the pattern
  // code.
  if (kind == 2) length = 41 * 4 + kCjtpatTail + 4;
  if (kind == 3) length = 2048;
  auto* tx = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(length)));
  if (tx == nullptr) return nullptr;
  switch (kind) {
    case 1:
      // 16 copies of 12 bytes fill the 192 exactly; changing either number means changing the
      // length above.
      for (int i = 0; i < 16; ++i) std::memcpy(tx + 12 * i, kCrpat, sizeof kCrpat);
      break;
    case 2:
      std::memset(tx, kCjtpatWord, 41 * 4);
      cjtpat_tail(tx + 41 * 4);
      break;
    case 3:
      std::memset(tx, kCspatWord, length);
      break;
    default:
      repeat(tx, length, p->DataPattern);
      break;
  }
  p->DataSize = static_cast<std::int32_t>(length);
  // Done after the pattern is laid down, so the header wins over its first four bytes. The
  // caller's minimum size of 8 leaves room for it.
  if (p->PointToPoint == 1) std::memcpy(tx, kEchoHeader, sizeof kEchoHeader);
  return tx;
}

void say(const char* message) {
  if (bXmlOutPut != 0)
    zvcli::xml_emitters().status_message(1, message, 0, 1, 1);
  else
    tcfxPrint(message);
}

// The model as the refusals name it: blanks stripped, "-S" on the Sun
// adapters unless it is there already.
void model_name(SDMDevice* device, char* out, std::size_t size) {
  // The extra byte ends the string even when the model fills its whole field.
  char model[sizeof device->DeviceNodeProperty.Model + 1] = "";
  std::memcpy(model, device->DeviceNodeProperty.Model, sizeof device->DeviceNodeProperty.Model);
  char stripped[128] = "";
  StripEndWhiteSpace(model, stripped);
  std::snprintf(out, size, "%s", stripped);
  // Formats from stripped rather than from out, because snprintf must not read the buffer it is
  // writing.
  if (isSUNHBA(device) != 0 && std::strstr(out, "-S") == nullptr) std::snprintf(out, size, "%s-S", stripped);
}

int runs_of(const DiagTestParams& p) {
  // An increment of 0 would divide by zero; it counts as 1.
  const int increment = p.TestIncrement > 0 ? p.TestIncrement : 1;
  // A count of zero or less gives no runs, so a counted test then ends without calling the driver.
  const int count = p.TestCount > 0 ? p.TestCount : 0;
  // Rounds up: a count of 10 with an increment of 3 gives 3 + 1 = 4 runs. Each run asks the driver
  // for the full increment.
  return count / increment + (count % increment != 0 ? 1 : 0);
}

// A run that did not pass: an error, loop down or parameter answer, a
// driver failure, or any verdict but success.
bool run_failed(const DiagTestResult& r) { return r.ResultCode != 0 || r.Status != 1; }

// Uses the monotonic clock, so a change of the system time during a test does not distort the
// duration.
double seconds_since(std::uint64_t startMs) { return static_cast<double>(zv::monotonic_ms() - startMs) / 1000.0; }

// One finished run's report: a row on the console, or into the XML record.
void report(DiagTestParams* params, const DiagTestResult* r, DiagTestResult& xml) {
  if (bXmlOutPut == 0) {
    PrintDiagnosticsLoopBackResult(params, const_cast<DiagTestResult*>(r));
    return;
  }
  // Each run overwrites the record, so in XML mode only the last one is left when the document is
  // written after the loop.
  xml.ResultCode = r->ResultCode;
  xml.CRCErrorCount = r->CRCErrorCount;
  xml.DisparityErrorCount = r->DisparityErrorCount;
  xml.FrameLengthErrorCount = r->FrameLengthErrorCount;
  std::memcpy(xml.StatusText, r->StatusText, sizeof xml.StatusText);
}

}  // namespace

extern "C" {

// Performs one run and returns the shared record, or null only when that record cannot be
// allocated. Other failures, a null device included, are told through the record's fields. The
// parameter block is changed on the way: size and pattern may both be rewritten.
DiagTestResult* DiagnosticsLoopBackTest(SDMDevice* device, DiagTestParams* params) {
  if (gDiagLoopbackTestResult == nullptr) {
    gDiagLoopbackTestResult = static_cast<DiagTestResult*>(CoreZMalloc(sizeof(DiagTestResult)));
    if (gDiagLoopbackTestResult == nullptr) {
      TCLILogMessage(100, "DiagnosticsLoopBackTest: Unable to allocate memory!");
      g_iDiagResult = 115;
      return nullptr;
    }
  }
  DiagTestResult* r = gDiagLoopbackTestResult;
  // Remembered so that the section is left at the end only if it was entered here.
  const bool locked = OSSEnterCriticalSection() == 0;
  if (device == nullptr || params == nullptr) {
    TCLILogMessage(100, "DiagLoopbackTest: Unable to locate specified adapter");
    r->ResultCode = 8;
    text(r->DetailText, 256, "DiagLoopbackTest: Unable to locate specified adapter");
  } else {
    const std::uint32_t type = params->LoopbackType;
    const bool els = type == 3;
    const bool maxIo = type == 5;
    // Stays 0 for the max I/O test, whose driver call takes no options.
    std::uint16_t options = 0;
    if (maxIo) {
      if (params->DataSize > 65536) params->DataSize = 65536;
    } else {
      // Types 0 and 1 keep their number, type 4 shares mode 1, and the rest use mode 2. Type 2 in
      // point-to-point gives 2 | 0x00F0 | 0x8000 = 0x80F2; type 1 without it gives 0x00F1.
      const std::uint16_t mode = type == 0 ? 0 : (type == 1 || type == 4) ? 1 : 2;
      options = static_cast<std::uint16_t>(mode | 0x00F0 | (params->PointToPoint == 1 ? 0x8000 : 0));
    }
    // Ensures one whole 8-byte pattern and lifts a zero or negative size before it is turned into
    // an unsigned length.
    if (params->DataSize < 8) params->DataSize = 8;
    r->DataPatternKind = static_cast<std::uint32_t>(params->PatternKind);

    if (params->PatternKind == 0) {
      // When the flag is off, the bytes of the previous run stay in place. The "on error" policy 2
      // relies on this to repeat a failing random pattern.
      if (g_bGenerateRandom != 0) {
        std::uint32_t drawn[8];
        GenerateRandomPattern(drawn);
        // Eight words are drawn and only the low byte of each is kept, so 0x12345678 contributes
        // 0x78.
        for (int i = 0; i < 8; ++i) params->DataPattern[i] = static_cast<std::uint8_t>(drawn[i] & 0xFF);
        std::memcpy(r->DataPattern, params->DataPattern, sizeof r->DataPattern);
      }
    } else if (params->PatternKind == 4) {
      std::memcpy(params->DataPattern, CustomizedDataPattern, sizeof params->DataPattern);
      std::memcpy(r->DataPattern, params->DataPattern, sizeof r->DataPattern);
    } else if (params->PatternKind >= 5 && !els) {
      // These bytes are already in the parameter block and only need copying for the report.
      std::memcpy(r->DataPattern, params->DataPattern, sizeof r->DataPattern);
    }

    // Has to come before the receive buffer and the length are set up, because it may change
    // DataSize. With the CRPAT kind, a requested 4096 becomes 192.
    std::uint8_t* tx = build_transmit(params, els);
    std::uint8_t* rx = nullptr;
    if (tx == nullptr) {
      tx_memory_error(r, params->PatternKind, els);
    } else if ((rx = static_cast<std::uint8_t*>(CoreZMalloc(params->DataSize))) == nullptr) {
      r->Status = 115;
      r->ResultCode = 115;
      g_iDiagResult = 115;
      set_texts(r, "Memory error!", "Rx pattern error!");
    } else {
      const auto length = static_cast<std::uint32_t>(params->DataSize);
      // An increment of 0 would ask the driver for no iteration at all.
      const auto iterations = static_cast<std::uint32_t>(params->TestIncrement > 0 ? params->TestIncrement : 1);
      // Cleared once, not per attempt. A failed call that leaves it alone therefore shows the
      // verdict of the attempt before.
      LOOPBACKSTATUS status{};
      // Two outcomes lead to another attempt: a verdict of 4, and a driver answer of busy or
      // device not found. Every other outcome leaves the loop at once.
      for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (attempt > 1) {
          // A stopped test does not wait out a busy adapter.
          if (g_DiagState == kDiagStop) break;
          TCLILogMessage(100, "DiagLoopbackTest: Retrying request:  %d.", attempt);
          OSSSleep(1);
        }
        SDMGT_STATUS rc;
        if (maxIo) {
          TCLILogMessage(100, "DiagLoopbackTest: Running Max I/O LB test.");
          rc = SDDiagIO(static_cast<std::int32_t>(device->DeviceHandle), tx, length, rx, length, 10, iterations,
                        params->DataIntegrityCheck);
          // This call gives back only a return code, so a verdict is made up from it to let the
          // code below treat both kinds of test alike. A busy answer becomes 4, for example.
          status.TestResult = rc == 0 ? 1 : rc == SDMGT_INVALID_PARAMETER ? 40 : rc == SDMGT_UNKNOWN ? 3 : 4;
        } else {
          rc = SDRunDiagLoopbackEx(static_cast<std::int32_t>(device->DeviceHandle), 0, options, tx, length, rx,
                                   length, iterations, &status);
        }
        const bool last = attempt == kAttempts;
        // A zero code only says that the driver carried out the request; whether the data came
        // back intact is in TestResult.
        if (rc == 0) {
          r->Status = status.TestResult;
          if (status.TestResult == 4) {
            text(r->StatusText, sizeof r->StatusText, "Error");
            r->ResultCode = 42;
            // Counts add up over the attempts: three attempts with 2 CRC errors each leave 6.
            // DetailText instead shows the figures of a single attempt.
            r->CRCErrorCount += status.CRCErrorCount;
            r->DisparityErrorCount += status.DisparityErrorCount;
            r->FrameLengthErrorCount += status.FrameLengthErrorCount;
            if (status.CRCErrorCount != 0 || status.DisparityErrorCount != 0 || status.FrameLengthErrorCount != 0)
              std::snprintf(r->DetailText, 256, "CRCError=0x%04x DisparityError==0x%04x FrameLengthError=0x%04x\n",
                            status.CRCErrorCount, status.DisparityErrorCount, status.FrameLengthErrorCount);
            // Tries again after data errors. If this was the last attempt, the loop ends with the
            // error code and the summed counts still in the record.
            continue;
          }
          // Loop down and parameter errors are final answers and are not retried.
          if (status.TestResult == 3) {
            text(r->StatusText, sizeof r->StatusText, "Loop Down");
            r->ResultCode = 41;
          } else if (status.TestResult == 2) {
            text(r->StatusText, sizeof r->StatusText, "Param Error");
            r->ResultCode = 40;
          } else if (status.TestResult == 1) {
            text(r->StatusText, sizeof r->StatusText, "Success");
            // A success on a later attempt wipes the counts and the code left by earlier ones, so
            // the run is reported as passed.
            r->CRCErrorCount = r->DisparityErrorCount = r->FrameLengthErrorCount = 0;
            r->ResultCode = 0;
          } else {
            text(r->StatusText, sizeof r->StatusText, "Failure");
          }
          break;
        }
        TCLILogMessage(100, "\nDiagLoopbackTest: SDRunDiagLoopback failed (0x%x) (%s)", rc, SDGetErrorString(rc));
        if (rc == SDMGT_DEVICE_BUSY || rc == SDMGT_DEV_NOT_FOUND) {
          if (rc == SDMGT_DEV_NOT_FOUND)
            TCLILogMessage(100, "\nDiagLoopbackTest: SDRunDiagLoopback (loopBackStatus.TestResult)=0x%x",
                           status.TestResult);
          text(r->StatusText, sizeof r->StatusText, rc == SDMGT_DEVICE_BUSY ? "Failure" : "DevNotFound");
          // Retried; when the last attempt still fails the run has failed,
          // not passed.
          r->Status = last ? 4 : status.TestResult;
          r->ResultCode = last ? 42 : 0;
          continue;
        }
        TCLILogMessage(100, "\nDiagLoopbackTest: SDRunDiagLoopback (loopBackStatus.TestResult)=0x%x",
                       status.TestResult);
        // Any other driver error is not retried; its code and text take the place of a verdict.
        std::snprintf(r->StatusText, sizeof r->StatusText, "Error=0x%x (%s)", rc, SDGetErrorString(rc));
        // A driver failure ends the run as a failed one.
        r->Status = 4;
        r->ResultCode = 42;
        break;
      }
    }
    CoreFree(rx);
    CoreFree(tx);
  }
  // Publishes the final code whichever path was taken, including 8 for a null device.
  // CreateLoopbackThreadTest reads it from here.
  g_iDiagResult = r->ResultCode;
  if (locked) OSSLeaveCriticalSection();
  return r;
}

// Sets up and drives the whole test. Returns 0 when every run passed, 8 for a null device, 115
// when memory runs out, the refusal code when the settings do not suit the adapter, or
// kDiagTestFailed when some run failed.
int StartAdapterDiagnosticsLoopbackTest(SDMDevice* device) {
  g_TotalRun = 0;
  // Gives the closing line a start time on the null-device path too; a real test takes it again
  // just before its first run.
  std::uint64_t start = zv::monotonic_ms();
  DiagTestResult xml{};
  DiagTestParams* params = nullptr;
  int result = 0;
  int iterations = 0;
  bool failed = false;
  if (device == nullptr) {
    say("Unable to locate the specified HBA!");
    result = 8;
  } else {
    params = static_cast<DiagTestParams*>(CoreZMalloc(sizeof(DiagTestParams)));
    if (params == nullptr) {
      say("Unable to allocate memory!");
      g_iDiagResult = 115;
      zvdiag::restore_line_mode();
      return 115;
    }
    const int chip = CoreGetKXCType(device);
    diag_mark_running();
    const int abortKey = GetAsciiAbortConfigKey(nullptr);
    TCLILogMessage(100, "StartAdapterDiagnosticsLoopbackTest: Ascii Abort Key=%d", abortKey);

    // Only mode 1 sets PointToPoint. Loop and unknown connections are merely logged and go on as
    // not point-to-point.
    const std::uint8_t connection = device->DevicePortProperty.ConnectionMode;
    if (connection == 1) {
      TCLILogMessage(100, "StartAdapterDiagnosticsLoopbackTest: P2P Connection.");
      params->PointToPoint = 1;
    } else if (connection == 2) {
      TCLILogMessage(100, "StartAdapterDiagnosticsLoopbackTest: Loop Connection.");
    } else {
      TCLILogMessage(100, "StartAdapterDiagnosticsLoopbackTest: Unknown Connection!");
    }

    // The way out for refusals once the parameter block exists. It frees that block and does the
    // closing work itself, so the caller must return its result at once and not fall through to
    // the end of the function.
    const auto refuse = [&](int code, const char* message) {
      say(message);
      zvdiag::restore_line_mode();
      g_DiagState = kDiagFinished;
      g_iDiagResult = code;
      CoreFree(params);
      return code;
    };
    if (params->PointToPoint == 1) {
      const std::uint16_t id = device->DeviceChipProperty.DeviceID;
      const bool echoCapable = chip == 15 || chip == 17 || chip == 21 || chip == 26 || id == 0x8001 ||
                               id == 0x8021 || id == 0x8031 || id == 0x8831 || id == 0x8041 || id == 0x8044;
      // Only a requested type 2 is reconsidered. On a capable adapter it becomes the echo test,
      // type 3, if the device status is 0 and the port state is 1; otherwise it stays 2.
      if (echoCapable && std::strcmp(UserDiagnosticsParam[kRowLoopbackType].value, "2") == 0) {
        const int state = zvfcmodel::GetHBADevicePortStatus(device);
        AddUserDiagnosticsData("LT", device->DeviceStatus == 0 && state == 1 ? "3" : "2");
      }
      const auto frame = static_cast<int>(SDGetVariableValue(static_cast<int>(device->DeviceHandle),
                                                             device->DeviceCurrentNVRAM, NVRAMVarFramePayloadSize));
      TCLILogMessage(100, "StartAdapterDiagnosticsLoopbackTest: HBA Frame Size=%d\n", frame);
      const int size = static_cast<int>(std::strtol(UserDiagnosticsParam[kRowSize].value, nullptr, 10));
      // Equal sizes pass. A frame size of 1024 with a requested 2048 is refused with 47 before
      // anything is sent.
      if (frame < size) {
        char message[256];
        std::snprintf(message, sizeof message,
                      "The HBA NVRAM Max Frame size (HBA %d - %d bytes) is smaller than the diagnostics data size "
                      "(%d bytes). Diagnostics test aborted!",
                      static_cast<int>(device->DeviceNumber), frame, size);
        return refuse(47, message);
      }
    } else if (std::strcmp(UserDiagnosticsParam[kRowLoopbackType].value, "3") == 0) {
      // The echo test is kept for point-to-point connections, so elsewhere a requested 3 falls
      // back to 2.
      AddUserDiagnosticsData("LT", "2");
    }

    PrintUserDiagnosticsData();
    // Must follow the "LT" changes above, which alter the user's table and not the parameter
    // block. The check of LoopbackType below depends on this copy in turn.
    CopyUserDiagnosticsDataToDiagTable(device, params, kDiagLoopback);
    // Chip type 0 cannot run types 0 and 1, the internal loopbacks.
    if ((params->LoopbackType == 0 || params->LoopbackType == 1) && chip == 0) {
      char model[128];
      model_name(device, model, sizeof model);
      char message[256];
      std::snprintf(message, sizeof message, "Internal loopback is not supported with selected HBA (Instance %lu - %s)",
                    static_cast<unsigned long>(device->DeviceNumber), model);
      return refuse(48, message);
    }
    if (bXmlOutPut == 0) {
      PrintDiagnosticsDataParams(device, params, kDiagLoopback);
      PrintDiagnosticsLoopbackHeader();
    }
    // Restarted so that setup and header printing are not counted in the reported seconds.
    start = zv::monotonic_ms();

    // One pass: false when the loop is to end. Input that has ended can
    // bring no abort key: an unending run stops there, after one pass.
    bool passed_once = false;
    // The counted flag tells a run with a fixed number of passes from an unending one. It decides
    // what ended input and a missing result record mean.
    const auto pass = [&](bool counted) {
      const int key = zvdiag::next_key();
      if (key == abortKey || (key == zvdiag::kInputEnded && !counted && passed_once)) {
        if (key == zvdiag::kInputEnded) TCLILogMessage(100, "StartAdapterDiagnosticsLoopbackTest: input has ended.");
        g_DiagState = kDiagStop;
        return false;
      }
      // Catches a stop set between passes, such as the one left by a counted pass that got no
      // record.
      if (g_DiagState == kDiagStop) return false;
      passed_once = true;
      DiagTestResult* r = DiagnosticsLoopBackTest(device, params);
      if (r == nullptr) {
        failed = true;
        // An unending test tries again after an allocation failure. A counted one sets the stop
        // state, finishes this pass and ends at the next check.
        if (!counted) return true;
        g_DiagState = kDiagStop;
      } else {
        if (run_failed(*r)) failed = true;
        report(params, r, xml);
        // Policy 1 ends the test at the first verdict above 1, after the failing row has been
        // reported.
        if (params->OnErrorPolicy == 1 && r->Status > 1) {
          g_DiagState = kDiagStop;
          return false;
        }
        // Policy 2 holds the random pattern after a failure and allows a new one after a pass, so
        // the bytes that failed are sent again.
        if (params->OnErrorPolicy == 2) g_bGenerateRandom = r->Status <= 1 ? 1 : 0;
      }
      ++iterations;
      FreeDiagLoopBackList();
      return true;
    };
    if (params->ContinuousMode == 1) {
      // The body is empty because pass does all the work; only its false answer ends this loop.
      while (pass(false)) {
      }
    } else {
      // Read after the user's settings were copied in, since count and increment come from the
      // parameter block.
      const int runs = runs_of(*params);
      for (int run = 1; run <= runs && pass(true); ++run) {
      }
    }
  }

  CoreFree(params);
  tcfxDiagnosticsPrint("\n");
  // The report shows the last run; the result and the document's status
  // say whether any run failed.
  if (failed && result == 0) result = kDiagTestFailed;
  // With three runs of which only the second failed, the record holds the third run's 0 and is
  // changed here. A last run that failed with 42 keeps its 42.
  if (failed && xml.ResultCode == 0) xml.ResultCode = kDiagTestFailed;
  if (bXmlOutPut != 0) {
    if (device == nullptr)
      zvcli::xml_emitters().status_message(1, xml.StatusText, 0, 1, 1);
    else
      XML_EmitHBALoopbackTestResult(device, &xml, 1, 1);
  } else {
    char line[128];
    // Seconds are rounded to a whole number, so 2.6 prints as 3.
    std::snprintf(line, sizeof line, "Finished %d iterations in %.0f second(s)...", iterations, seconds_since(start));
    tcfxPrint(line);
  }
  zvdiag::restore_line_mode();
  // Set after the closing report and the line mode, so whoever watches the state sees the end only
  // when the output is done.
  g_DiagState = kDiagFinished;
  return result;
}

// Screens the adapter before anything is started. The order matters for the message shown: adapter
// type first, then driver, then loopback settings.
int DiagnosticsLoopbackTest(SDMDevice* device) {
  if (device == nullptr) {
    say("Unable to locate the specified HBA!");
    return 8;
  }
  char model[128];
  model_name(device, model, sizeof model);
  char message[256];
  if (isVuraTovrinCard(device) != 0) {
    std::snprintf(message, sizeof message, "Loopback is not supported for this adapter type (HBA instance %lu - %s)!",
                  static_cast<unsigned long>(device->DeviceNumber), model);
    say(message);
    return 8;
  }
  const char* version = device->DeviceNodeProperty.DriverVersion;
  // Driver types other than the two tested below are accepted without a version check. An ioctl
  // driver needs both a fitting version and a chip type of at most 12.
  bool accepted = true;
  if (isCurrDriverType(device, "ioctl") != 0)
    accepted = isLinuxIOCTLModuleOnlyDriverVersion(version) != 0 && CoreGetKXCType(device) <= 12;
  else if (isCurrDriverType(device, "-k") != 0 || isCurrDriverType(device, ".k") != 0)
    accepted = isImprovedInboxPhase2DriverVersion(version) != 0;
  if (!accepted) {
    say("Diagnostic loopback test is currently disabled (Driver unsupported).\n");
    return 120;
  }
  // A nonzero code is passed on unchanged, so callers can tell this refusal from the 8 and 120
  // above.
  if (const int rc = CheckSupportedLoopbackType(device); rc != 0) {
    std::snprintf(message, sizeof message, "Unsupported loopback settings for selected adapter (HBA instance %lu - %s)!",
                  static_cast<unsigned long>(device->DeviceNumber), model);
    say(message);
    return rc;
  }
  return StartAdapterDiagnosticsLoopbackTest(device);
}

// Goes straight to StartAdapterDiagnosticsLoopbackTest, so a caller that needs the checks of
// DiagnosticsLoopbackTest must make them first. The answer is taken from g_iDiagResult, not from
// the test's own return value.
int CreateLoopbackThreadTest(SDMDevice* device) {
  if (zvdiag::run_on_worker("CreateLoopbackThreadTest", StartAdapterDiagnosticsLoopbackTest, device, true) != 0)
    g_iDiagResult = 115;
  TCLILogMessage(100, "CreateLoopbackThreadTest: exit %d", g_iDiagResult);
  return g_iDiagResult;
}

// Printed once ahead of the first run, and only for console output; the rows below it come from
// PrintDiagnosticsLoopBackResult.
void PrintDiagnosticsLoopbackHeader(void) {
  tcfxPrint("----------------------------------");
  tcfxPrint("Diagnostics - Loopback Test Result");
  tcfxPrint("----------------------------------");
  tcfxPrint("Press <Enter> to abort");
  tcfxPrint("---------------------------------------------");
  tcfxPrint("HBA Test Data Pattern          Status    CRC       Disparity FrameLength");
  tcfxPrint("--- -----------------------  ----------- --------- --------- -----------");
}

void PrintDiagnosticsLoopBackResult(DiagTestParams* params, DiagTestResult* result) {
  if (params == nullptr || result == nullptr) return;
  // Indexed by pattern kind. Slot 0 is a filler, because kind 0 prints its eight bytes instead of
  // a name.
  static const char* const kNames[] = {nullptr, "CRPAT", "CJTPAT", "CSPAT"};
  // Also guards the table: without the range check, kinds 4 and up would read past its end.
  const bool named = params->PatternKind >= 1 && params->PatternKind <= 3;
  // A passing row ends in a carriage return, so the next one overwrites it;
  // a failing one starts a line of its own and stays.
  const bool passed = result->ResultCode == 0;
  const char* lead = passed ? "" : "\n";
  const char* end = passed ? "\r" : "";
  const auto instance = static_cast<int>(params->Instance);
  const auto crc = static_cast<int>(result->CRCErrorCount);
  const auto disparity = static_cast<int>(result->DisparityErrorCount);
  const auto frame = static_cast<int>(result->FrameLengthErrorCount);
  char row[256];
  if (named) {
    std::snprintf(row, sizeof row, "%s%2d %15s %19s %5d %9d %11d%s", lead, instance, kNames[params->PatternKind],
                  result->StatusText, crc, disparity, frame, end);
  } else {
    const std::uint8_t* b = params->DataPattern;
    std::snprintf(row, sizeof row, "%s%2d  %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X %10s %9d %9d %11d%s", lead, instance,
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], result->StatusText, crc, disparity, frame, end);
  }
  tcfxDiagnosticsPrint(row);
  // Together with the leading line break this keeps a failing row on a line of its own, out of
  // reach of the next passing row.
  if (!passed) tcfxDiagnosticsPrint("\n");
}

// Differs from PrintDiagnosticsLoopbackHeader in a narrower CRC column and an added Active column;
// a change to the shared banner lines belongs in both.
void PrintWindowsDiagnosticsLoopbackHeader(void) {
  tcfxPrint("----------------------------------");
  tcfxPrint("Diagnostics - Loopback Test Result");
  tcfxPrint("----------------------------------");
  tcfxPrint("Press <Enter> to abort");
  tcfxPrint("---------------------------------------------");
  tcfxPrint("HBA Test Data Pattern          Status    CRC  Disparity FrameLength  Active");
  tcfxPrint("--- -----------------------  ----------- ---- --------- -----------  ------");
}

}  // extern "C"
