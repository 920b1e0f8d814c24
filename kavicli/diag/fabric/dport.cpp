/*
 * Runs the D-Port link diagnostic on one HBA port and reports it as a console table or as an XML
 * status. RunDPortDiagnosticTest screens the adapter, then StartAdapterDPortDiagnosticsTest checks
 * the port's state, allocates a record and has it filled from the driver's raw block, retrying
 * while the driver is busy. The record feeds the log, the table and, through its HBA port status
 * byte, the command's exit code. The running state and the last result are shared globals, so one
 * test runs at a time, and the paths that mark the test running end in finish().
 */
#include "diag/fabric/dport.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "cli/request.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/print.h"
#include "core/utils.h"
#include "diag/diagstate.h"
#include "diag/worker.h"
#include "fabric/capabilities.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "sdmapi.h"
#include "settings/bootdevice.h"
#include "zv/clock.h"

namespace {

// Used up only by busy answers: ten tries with a five second wait after each make about 50 seconds
// of waiting at most.
constexpr int kAttempts = 10;
constexpr double kBusyWaitSeconds = 5;
constexpr std::uint8_t kRefused = 0x4E;  // 'N'
constexpr std::uint8_t kFailed = 0x47;   // 'G'
// This and the next value are compared with the whole DeviceStatus, not as bit masks. 0x201
// includes the link down bit 0x1, so a mask test for link down would also refuse a port in static
// D-Port mode.
constexpr std::uint32_t kLinkDown = 1;
constexpr std::uint32_t kStaticDport = 0x201;  // link down with the D-Port bit
// Index into kWords of the entry that run_result falls back on for a status outside the table.
constexpr int kPending = 0;

// A status word for the table and the command result that goes with it.
struct Word {
  const char* text;
  int result;
};
// Indexed by the status code itself, so the order of the entries matters: code 1 is "Passed" with
// result 0, code 3 is "Failed" with result 71.
constexpr Word kWords[] = {{"Pending", 73}, {"Passed", 0},     {"Skipped", 75},
                           {"Failed", 71},  {"Running", 74},   {"RemoteHost", 76},
                           {"Stopped", 77}};

// The command result of a completed run's HBA port status: 0 only for a
// pass; the failed and refused runs keep their letters' codes (71, 78), any
// other status its word's result.
int run_result(std::uint32_t status) {
  // The letters must be tested before the table, which ends at code 6: 0x47 is 71 and 0x4E is 78,
  // while without this test both would come out as 73. Status 1 gives 0, status 2 gives 75, and an
  // unlisted status such as 9 gives 73.
  if (status == kFailed || status == kRefused) return static_cast<int>(status);
  return status < std::size(kWords) ? kWords[status].result : kWords[kPending].result;
}

// The record keeps multi-byte fields in the byte order of the driver's block, and they are swapped
// only when logged. Bytes 00 00 00 40 read on a little-endian host as 0x40000000 and are logged as
// 0x40.
std::uint32_t swap32(std::uint32_t v) { return __builtin_bswap32(v); }
std::uint16_t swap16(std::uint16_t v) { return __builtin_bswap16(v); }

// A failure's reason: on the console, or as the status of a whole document.
void say(const char* message) {
  // In XML each call writes a complete document, so a path through the command may call this once
  // at most and must not write another status after it.
  if (bXmlOutPut != 0)
    zvcli::xml_emitters().status_message(1, message, 0, 1, 1);
  else
    tcfxPrint(message);
}

void model_of(const SDMDevice* device, char* out) {
  // The extra zeroed byte ends the string even when the model fills its whole field. The caller's
  // buffer must have room for the stripped text; the callers here pass 64 bytes.
  char model[sizeof device->DeviceNodeProperty.Model + 1] = "";
  std::memcpy(model, device->DeviceNodeProperty.Model, sizeof device->DeviceNodeProperty.Model);
  StripEndWhiteSpace(model, out);
}

int instance_of(const SDMDevice* device) { return static_cast<int>(device->DeviceNumber); }

// Writes local time with a trailing newline into a field that must hold 64 bytes. If the time
// cannot be converted, the field becomes an empty string.
void stamp(char* field) {
  const std::time_t now = static_cast<std::time_t>(zv::wall_seconds());
  char text[64] = "";
  std::tm local{};
  if (localtime_r(&now, &local) != nullptr) std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y\n", &local);
  std::snprintf(field, 64, "%s", text);
}

// Logs the switch's part of the record in both output forms. Single-byte fields are logged as they
// are, wider ones after a swap.
void log_block(const DPortTestResult* r) {
  TCLILogMessage(100, "DisplayAdapterDPortDiagnosticResult: Sw ResponseSize=0x%X", swap32(r->ResponseSize));
  TCLILogMessage(100, "DisplayAdapterDPortDiagnosticResult: Sw SwitchPort=0x%X", r->SwitchPort);
  TCLILogMessage(100, "DisplayAdapterDPortDiagnosticResult: Sw SwitchTestResult=0x%X", r->SwitchTestResult);
  TCLILogMessage(100, "DisplayAdapterDPortDiagnosticResult: Sw TestCapabilityBitMask=0x%X",
                 swap32(r->TestCapabilityBitMask));
  TCLILogMessage(100, "DisplayAdapterDPortDiagnosticResult: Sw RoundTripLinkLatency=0x%X",
                 swap32(r->RoundTripLinkLatency));
  TCLILogMessage(100, "DisplayAdapterDPortDiagnosticResult: Sw LinkDistance=0x%X", swap32(r->LinkDistance));
  TCLILogMessage(100, "DisplayAdapterDPortDiagnosticResult: Sw ElectricalLoopbackTestType=0x%X",
                 r->ElectricalLoopbackType);
  TCLILogMessage(100, "DisplayAdapterDPortDiagnosticResult: Sw ElectricalLoopbackTestResult=0x%X",
                 r->ElectricalLoopbackResult);
  TCLILogMessage(100, "DisplayAdapterDPortDiagnosticResult: Sw ElectricalLoopbackMeasuredLatency=0x%X",
                 swap16(r->ElectricalLoopbackLatency));
  TCLILogMessage(100, "DisplayAdapterDPortDiagnosticResult: Sw OpticalLoopbackTestType=0x%X", r->OpticalLoopbackType);
  TCLILogMessage(100, "DisplayAdapterDPortDiagnosticResult: Sw OpticalLoopbackTestResult=0x%X",
                 r->OpticalLoopbackResult);
  TCLILogMessage(100, "DisplayAdapterDPortDiagnosticResult: Sw OpticalLoopbackTestMeasuredLatency=0x%X",
                 swap16(r->OpticalLoopbackLatency));
  TCLILogMessage(100, "DisplayAdapterDPortDiagnosticResult: Sw LinkTrafficTestType=0x%X", r->LinkTrafficType);
  TCLILogMessage(100, "DisplayAdapterDPortDiagnosticResult: Sw LinkTrafficTestResult=0x%X", r->LinkTrafficResult);
  TCLILogMessage(100, "DisplayAdapterDPortDiagnosticResult: Sw LinkTrafficTestMeasuredLatency=0x%X",
                 swap16(r->LinkTrafficLatency));
  TCLILogMessage(100, "DisplayAdapterDPortDiagnosticResult: Sw EnTestResult=0x%X", r->EnTestResult);
  TCLILogMessage(100, "DisplayAdapterDPortDiagnosticResult: Sw EnTestResultBlockSize=0x%X", r->EnTestResultBlockSize);
  TCLILogMessage(100, "DisplayAdapterDPortDiagnosticResult: Sw ErrorStats=0x%X", swap32(r->ErrorStats));
}

// Puts the terminal back and marks the test over.
int finish(int result) {
  g_DiagState = kDiagStop;
  zvdiag::restore_line_mode();
  return result;
}

}  // namespace

namespace zvdiag {

// Turns a raw block into the record without changing byte order. The HBA port status comes from
// the block only when the driver call succeeded; otherwise it is made from the call's status, so a
// failed call can never show as a pass left in the block.
void fill_dport_record(const std::uint8_t* block, std::size_t size, std::uint32_t status, DPortTestResult* r) {
  DPortRawResult b{};
  // Copies no more than the smaller of the two sizes: a short block leaves the remaining fields
  // zero, and a longer one is cut off.
  std::memcpy(&b, block, size < sizeof b ? size : sizeof b);
  r->ResponseSize = b.ResponseSize;
  r->TestCapabilityBitMask = b.TestCapabilityBitMask;
  r->RoundTripLinkLatency = b.RoundTripLinkLatency;
  r->LinkDistance = b.LinkDistance;
  r->SwitchPort = b.SwitchPort;
  r->SwitchTestResult = b.SwitchTestResult;
  r->ElectricalLoopbackType = b.ElectricalLoopbackTestType;
  r->ElectricalLoopbackResult = b.ElectricalLoopbackTestResult;
  r->ElectricalLoopbackLatency = b.ElectricalLoopbackMeasuredLatency;
  r->OpticalLoopbackType = b.OpticalLoopbackTestType;
  r->OpticalLoopbackResult = b.OpticalLoopbackTestResult;
  r->OpticalLoopbackLatency = b.OpticalLoopbackTestMeasuredLatency;
  r->LinkTrafficType = b.LinkTrafficTestType;
  r->LinkTrafficResult = b.LinkTrafficTestResult;
  r->LinkTrafficLatency = b.LinkTrafficTestMeasuredLatency;
  r->EnTestResult = b.EnTestResult;
  r->EnTestResultBlockSize = b.EnTestResultBlockSize;
  r->ErrorStats = b.ErrorStats;
  r->ElectricalLoopbackValue = b.ElectricalLoopbackValue;
  r->ElectricalLoopbackStatus = b.ElectricalLoopbackStatus;
  r->OpticalLoopbackValue = b.OpticalLoopbackValue;
  r->OpticalLoopbackStatus = b.OpticalLoopbackStatus;
  r->LinkTrafficValue = b.LinkTrafficValue;
  r->LinkTrafficStatus = b.LinkTrafficStatus;
  // An invalid request counts as refused, 0x4E; any other error, including a driver still busy
  // after the last try, counts as failed, 0x47.
  r->HbaPortStatus = status == SDMGT_NONE ? b.HbaPortStatus : status == SDMGT_INVALID_REQUEST ? kRefused : kFailed;
}

}  // namespace zvdiag

extern "C" {

// Returns 1 only when the NVRAM variable is exactly 1; any other value, or a null device, counts
// as disabled.
int CheckAdapterDPortOption(SDMDevice* device) {
  if (device == nullptr) return 0;
  const std::uint32_t value = SDGetVariableValue(static_cast<int>(device->DeviceHandle), device->DeviceCurrentNVRAM,
                                                 NVRAMVarEnableDPort);
  return value == 1 ? 1 : 0;
}

// Looks up the word for the low byte of a code, so 0x102 reads as 2, "Skipped", and a byte beyond
// the table reads as "Pending". It also stores the word's result in g_iDiagResult, even when size
// is 0 and no text is written; a null text returns before that.
char* GetDportTestResult(std::uint32_t code, char* text, std::size_t size) {
  if (text == nullptr) return nullptr;
  const std::uint8_t low = static_cast<std::uint8_t>(code & 0xFF);
  const Word& w = low < std::size(kWords) ? kWords[low] : kWords[0];
  if (size > 0) std::snprintf(text, size, "%s", w.text);
  g_iDiagResult = w.result;
  return text;
}

// Calls the driver until it answers something other than busy, and returns the last status. The
// caller's size is written only on success. The block must have room for SDMGT_DPORT_DIAG_BUFSIZE
// bytes, the length offered to the driver.
std::uint32_t AppRunDportDiagTest(SDMDevice* device, std::uint8_t* block, std::uint32_t* size) {
  SDMGT_STATUS status = SDMGT_UNKNOWN;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    TCLILogMessage(100, "AppRunDportDiagTest: Calling SDRunDportDiag()...\n");
    // Set again for each try, because the driver call takes its address and may have changed it on
    // the try before.
    std::uint32_t length = SDMGT_DPORT_DIAG_BUFSIZE;
    status = SDRunDportDiag(static_cast<int32_t>(device->DeviceHandle), 0, block, &length);
    TCLILogMessage(100, "AppRunDportDiagTest: SDRunDportDiag() returns 0x%x (%s) with buffer size=0x%x", status,
                   SDGetErrorString(status), length);
    if (status == SDMGT_NONE) {
      if (size != nullptr) *size = length;
      break;
    }
    if (status == SDMGT_DEVICE_BUSY) {
      TCLILogMessage(100, "AppRunDportDiagTest: Waiting for switch to be ready (0x%x - %s)\n", status,
                     SDGetErrorString(status));
      // Blocks the calling thread, after the tenth busy answer as well; the loop then ends and
      // busy is returned.
      zv::sleep_seconds(kBusyWaitSeconds);
      continue;
    }
    if (status == SDMGT_INVALID_REQUEST)
      TCLILogMessage(100, "AppRunDportDiagTest: Cisco switch D-Port not supported (0x%x - %s)\n", status,
                     SDGetErrorString(status));
    else
      TCLILogMessage(100, "AppRunDportDiagTest: SDRunDportDiag returns (0x%x - %s).\n", status,
                     SDGetErrorString(status));
    break;
  }
  return status;
}

// Fills the caller's record with the port's identity, the times and the test's outcome. Null comes
// back only for a null record: a failed driver call still returns the record, with the failure in
// HbaPortStatus. The device must not be null.
DPortTestResult* DPortDiagnosticTest(SDMDevice* device, DPortTestResult* r) {
  if (r == nullptr) {
    TCLILogMessage(100, "DPortDiagnosticTest: Unable to allocate memory!");
    return nullptr;
  }
  r->Instance = device->DeviceNumber;
  const int index = GetPortIndex(device);
  // An index of zero or less is recorded as port 1.
  r->PortIndex = index > 0 ? static_cast<std::uint32_t>(index) : 1;
  std::memcpy(r->PortWWPN, device->DevicePortProperty.WWN, sizeof r->PortWWPN);
  std::memcpy(r->PortID, device->DevicePortProperty.PortID, sizeof r->PortID);
  stamp(r->StartTime);

  std::uint8_t block[sizeof(DPortRawResult)] = {};
  std::uint32_t length = 0;
  const std::uint32_t status = AppRunDportDiagTest(device, block, &length);
  // Copied also after a failure: then the zeros the driver left.
  zvdiag::fill_dport_record(block, sizeof block, status, r);
  g_iDiagResult = r->HbaPortStatus;
  stamp(r->EndTime);
  return r;
}

// Logs the record, then prints the table in text form. The return value is the raw port status, or
// 0 for a null record or XML output, so 0 does not mean a pass; the caller takes its result from
// run_result instead.
int DisplayAdapterDPortDiagnosticResult(SDMDevice* device, DPortTestResult* r) {
  if (r == nullptr) return 0;
  log_block(r);
  if (bXmlOutPut != 0) return 0;
  char line[256];
  std::snprintf(line, sizeof line, "Start Time: %s", r->StartTime);
  tcfxPrint(line);
  std::snprintf(line, sizeof line, "End Time  : %s", r->EndTime);
  tcfxPrint(line);
  if (device != nullptr) PrintHBAHeader(device);
  std::snprintf(line, sizeof line, "%17s%20s%20s%20s", "HBA Port", "Electrical Loopback", "Optical Loopback",
                "Link Traffic");
  tcfxPrint(line);
  std::snprintf(line, sizeof line, "%16s%20s%20s%20s", "--------", "-------------------", "----------------",
                "------------");
  tcfxPrint(line);
  // The HBA port column shows the port index as its value. The paddings differ because "Value "
  // has 6 characters and "Status " has 7: 6+8+2 and 7+7+2 both end at column 16, under the dashes.
  // Each later column is 18+2, 20 wide.
  std::snprintf(line, sizeof line, "%6s%8s%02X%18s%02X%18s%02X%18s%02X", "Value ", " ", r->PortIndex, " ",
                r->ElectricalLoopbackValue, " ", r->OpticalLoopbackValue, " ", r->LinkTrafficValue);
  tcfxPrint(line);
  std::snprintf(line, sizeof line, "%6s%7s%02X%18s%02X%18s%02X%18s%02X", "Status ", " ", r->HbaPortStatus, " ",
                r->ElectricalLoopbackStatus, " ", r->OpticalLoopbackStatus, " ", r->LinkTrafficStatus);
  tcfxPrint(line);
  char port[20], electrical[20], optical[20], traffic[20];
  GetDportTestResult(r->HbaPortStatus, port, sizeof port);
  GetDportTestResult(r->ElectricalLoopbackStatus, electrical, sizeof electrical);
  GetDportTestResult(r->OpticalLoopbackStatus, optical, sizeof optical);
  GetDportTestResult(r->LinkTrafficStatus, traffic, sizeof traffic);
  std::snprintf(line, sizeof line, "%6s%10s%20s%20s%20s", "Result", port, electrical, optical, traffic);
  tcfxPrint(line);
  return r->HbaPortStatus;
}

// Checks the device, the D-Port option and the link before allocating anything, then runs the test
// and reports it once. It returns 0 only for a pass.
int StartAdapterDPortDiagnosticsTest(SDMDevice* device) {
  TCLILogMessage(100, "StartAdapterDPortDiagnosticsTest: Enter...");
  char message[256];
  if (device == nullptr) {
    say("Unable to locate the specified HBA!");
    g_iDiagResult = 8;
    return finish(8);
  }
  char model[64] = "";
  model_of(device, model);
  if (CheckAdapterDPortOption(device) == 0) {
    std::snprintf(message, sizeof message, "D-Port diagnostic mode of HBA %d (%s) is currently disable!",
                  instance_of(device), model);
    say(message);
    return finish(70);
  }
  // Static mode is let through although its link reads as down. Any status other than these two
  // also goes on to the test.
  if (device->DeviceStatus == kStaticDport) {
    TCLILogMessage(100, "StartAdapterDPortDiagnosticsTest: Running D-Port diag in static mode...");
  } else if (device->DeviceStatus == kLinkDown) {
    TCLILogMessage(100, "StartAdapterDPortDiagnosticsTest: Link down!");
    say("Unable to execute command (Link down)!");
    return finish(41);
  }
  auto* record = static_cast<DPortTestResult*>(CoreZMalloc(sizeof(DPortTestResult)));
  if (record == nullptr) {
    say("Unable to allocate memory!");
    g_iDiagResult = 115;
    zvdiag::restore_line_mode();
    return 115;
  }
  // Marked before the driver call, so that a termination signal that came first is kept as a stop
  // request; finish() ends the running state.
  diag_mark_running();
  // Elapsed time uses the monotonic clock, so a change of the system time during the test does not
  // distort it; the record's start and end times use the wall clock.
  const std::uint64_t start = zv::monotonic_ms();
  int result = 0;
  if (DPortDiagnosticTest(device, record) == nullptr) {
    std::snprintf(message, sizeof message, "Unable to start D-Port diagnostic test on HBA %d (%s)!",
                  instance_of(device), model);
    say(message);
    result = 71;
  } else {
    DisplayAdapterDPortDiagnosticResult(device, record);
    // Only a pass is 0, in either form: the port status byte itself (1 for
    // a pass) would read as another failure's code.
    result = run_result(record->HbaPortStatus);
    // The table is text only: in XML the outcome is the document's status.
    if (bXmlOutPut != 0) {
      if (result == 0) {
        zvcli::xml_emitters().status_message(0, nullptr, 0, 1, 1);
      } else {
        std::snprintf(message, sizeof message,
                      "D-Port diagnostic test on HBA %d (%s) did not pass (HBA port status 0x%02X)!",
                      instance_of(device), model, static_cast<unsigned>(record->HbaPortStatus));
        say(message);
      }
    }
  }
  TCLILogMessage(100, "StartAdapterDPortDiagnosticsTest: Freeing allocated resource...");
  // The record must live until here, since the XML failure message still reads its port status.
  CoreFree(record);
  TCLILogMessage(100, "\nStartAdapterDPortDiagnosticsTest: D-Port Diag completes in %.0f second(s)...",
                 static_cast<double>(zv::monotonic_ms() - start) / 1000.0);
  return finish(result);
}

// Entry point of the command: refuses unsuitable adapters, each with its own code, before anything
// is started. These refusals leave g_DiagState and the terminal mode alone. A null device returns
// 8 with only a log entry, no message to the user.
int RunDPortDiagnosticTest(SDMDevice* device) {
  TCLILogMessage(100, "RunDPortDiagnosticTest: Enter...");
  if (device == nullptr) {
    TCLILogMessage(100, "RunDPortDiagnosticTest: Return %d", 8);
    return 8;
  }
  char model[64] = "";
  model_of(device, model);
  const int instance = instance_of(device);
  char message[256];
  if (isMezzHBA(device) != 0) {
    std::snprintf(message, sizeof message, "DPort diagnostics is unsupported with current adapter %d (%s)", instance,
                  model);
    say(message);
    return 49;
  }
  int result = 0;
  const std::uint8_t* wwpn = device->DevicePortProperty.WWN;
  if (isVirtualPortHBA(device) != 0) {
    std::snprintf(message, sizeof message,
                  "Option is not available with virtual port HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!", wwpn[0],
                  wwpn[1], wwpn[2], wwpn[3], wwpn[4], wwpn[5], wwpn[6], wwpn[7]);
    say(message);
    result = 286;
  } else {
    const int chip = CoreGetKXCType(device);
    // One byte longer than the field, so that a version filling it is still terminated before it
    // is cleaned and checked.
    char raw[sizeof device->DeviceNodeProperty.FirmwareVersion + 1] = {};
    std::memcpy(raw, device->DeviceNodeProperty.FirmwareVersion, sizeof device->DeviceNodeProperty.FirmwareVersion);
    char firmware[sizeof raw] = {};
    CleanStr(raw, firmware);
    if (isFirmwareWithDPortSupport(firmware) == 0) {
      std::snprintf(message, sizeof message, "Unsupported firmware on HBA %d (%s)", instance, model);
      say(message);
      result = 18;
    } else if (chip != 24 && chip != 25) {
      std::snprintf(message, sizeof message, "This feature is not supported on this HBA (Instance %d - %s)!",
                    instance, model);
      say(message);
      result = 7;
    } else if (IsConfigureToBootFromSAN(device) == 1 && GetForceUpdateOption() != 1) {
      std::snprintf(message, sizeof message,
                    "D-Port test has been suspended, current HBA %d (%s) has BFS configuration!", instance, model);
      say(message);
      result = 72;
    } else {
      // Progress text is left out in XML, where it would land outside the document.
      if (bXmlOutPut == 0) {
        std::snprintf(message, sizeof message, "Starting D-Port test on HBA %d (%s), please wait...", instance, model);
        tcfxPrint(message);
      }
      result = StartAdapterDPortDiagnosticsTest(device);
    }
  }
  TCLILogMessage(100, "RunDPortDiagnosticTest: Return %d", result);
  return result;
}

}  // extern "C"
