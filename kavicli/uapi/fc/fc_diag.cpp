// The Fibre Channel layer's diagnostics: each runs on every engine device
// carrying the host copy's node and port names, and answers the last run's
// result, or its own value when no device carries them.
#include "uapi/fc/fc_diag.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/logmessage.h"
#include "core/logmessage2.h"
#include "core/utils.h"
#include "diag/diagstate.h"
#include "diag/fabric/dport.h"
#include "diag/fabric/ping.h"
#include "diag/monitor/linkstatus.h"
#include "diag/params/diagparams.h"
#include "diag/params/exclusion.h"
#include "diag/services.h"
#include "diag/tests/loopback.h"
#include "diag/tests/rwbuffer.h"
#include "fcmodel/engine/devicelist.h"
#include "settings/dport.h"
#include "uapi/fc/fc_layer.h"
#include "uapi/fchelper.h"

// Runs the host's diagnostics through one shared walk. Each export gives diag_walk a lambda, which
// is called once for every engine device that matches the host's copy and leaves its result in a
// variable of the export. Around a test the lambda sets the global g_DiagState to running and
// afterwards to finished, and the echo loop also watches it for a stop. Parameter and result
// records cross between host and engine by cast or byte copy, so their layouts must stay the same.
#define FCDIAG_DEBUG(...) LogDebug("FCDiag", __LINE__, __VA_ARGS__)

namespace {

// Both names have to match. Ports of one adapter can share a node name, so that name alone could
// select the wrong port.
bool diag_same_names(const SDMDevice* d, const ZUAPI_SDMDevice* copy) {
  return std::memcmp(d->DeviceNodeProperty.WWN, copy->DeviceNodeProperty.WWN, 8) == 0 &&
         std::memcmp(d->DevicePortProperty.WWN, copy->DevicePortProperty.WWN, 8) == 0;
}

// Calls work for every device with the copy's names, after the two debug
// lines of its names; false when there is no device list.
template <typename Work>
bool diag_walk(const char* operation, ZUAPI_SDMDevice* copy, Work work) {
  // The two ways of running nothing differ: no device list gives false, while a null copy or no
  // match gives true and leaves the caller's starting result in place.
  const SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr) return false;
  if (copy == nullptr) return true;
  for (SDMDevice* d = list->firstDevice; d != nullptr; d = d->next) {
    if (!diag_same_names(d, copy)) continue;
    const std::uint8_t* n = copy->DeviceNodeProperty.WWN;
    const std::uint8_t* p = copy->DevicePortProperty.WWN;
    FCDIAG_DEBUG("%s(): Node WWN = %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", operation, n[0], n[1], n[2], n[3], n[4],
                 n[5], n[6], n[7]);
    FCDIAG_DEBUG("%s(): Port WWN = %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", operation, p[0], p[1], p[2], p[3], p[4],
                 p[5], p[6], p[7]);
    work(d);
  }
  return true;
}

// Every device with the copy's names; noList without a device list,
// noMatch when none carries them.
template <typename Call>
int diag_each(const char* operation, ZUAPI_SDMDevice* copy, int noList, int noMatch, Call call) {
  // Each matching device overwrites result, so with two matches the second one's value is
  // returned.
  ProfilerBracket profile(operation);
  int result = noMatch;
  if (!diag_walk(operation, copy, [&](SDMDevice* d) { result = call(d); })) return noList;
  return result;
}

// The host's custom pattern becomes the engine's before a test that may use
// it. A request without parameters leaves the engine's as it is (the engine
// refuses such a test itself).
void take_custom_pattern(const ZUAPI_DiagnosticsParameter* params) {
  if (params == nullptr) return;
  // The copy takes as many bytes as the engine's pattern holds, so the host's DataPattern must be
  // at least that long.
  std::memcpy(CustomizedDataPattern, params->DataPattern, sizeof CustomizedDataPattern);
  const std::uint8_t* b = CustomizedDataPattern;
  FCDIAG_DEBUG("ZUAPI Data Pattern (Custom)    : %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", b[0], b[1], b[2], b[3],
               b[4], b[5], b[6], b[7]);
}

// The host's records are the engine's twins (CheckFCStructureSizes).
DiagTestParams* engine_params(ZUAPI_DiagnosticsParameter* params) { return reinterpret_cast<DiagTestParams*>(params); }

// Used only for logging. A value stored as 0x01000000 is printed as 0x1.
std::uint32_t swap32(std::uint32_t v) { return __builtin_bswap32(v); }
std::uint16_t swap16(std::uint16_t v) { return __builtin_bswap16(v); }

// Writes a port's result to the log. The swaps work on values passed by copy, so neither the
// engine's record nor the host's copy of it changes, and the host sees these fields in the byte
// order the engine left them.
void log_dport_result(const DPortTestResult* r) {
  constexpr const char* kWho = "DisplayAdapterDPortDiagnosticResult:";
  TCLILogMessage(100, "%s Sw ResponseSize=0x%X", kWho, swap32(r->ResponseSize));
  TCLILogMessage(100, "%s Sw SwitchPort=0x%X", kWho, r->SwitchPort);
  TCLILogMessage(100, "%s Sw SwitchTestResult=0x%X", kWho, r->SwitchTestResult);
  TCLILogMessage(100, "%s Sw TestCapabilityBitMask=0x%X", kWho, swap32(r->TestCapabilityBitMask));
  TCLILogMessage(100, "%s Sw RoundTripLinkLatency=0x%X", kWho, swap32(r->RoundTripLinkLatency));
  TCLILogMessage(100, "%s Sw LinkDistance=0x%X", kWho, swap32(r->LinkDistance));
  TCLILogMessage(100, "%s Sw ElectricalLoopbackTestType=0x%X", kWho, r->ElectricalLoopbackType);
  TCLILogMessage(100, "%s Sw ElectricalLoopbackTestResult=0x%X", kWho, r->ElectricalLoopbackResult);
  TCLILogMessage(100, "%s Sw ElectricalLoopbackMeasuredLatency=0x%X", kWho, swap16(r->ElectricalLoopbackLatency));
  TCLILogMessage(100, "%s Sw OpticalLoopbackTestType=0x%X", kWho, r->OpticalLoopbackType);
  TCLILogMessage(100, "%s Sw OpticalLoopbackTestResult=0x%X", kWho, r->OpticalLoopbackResult);
  TCLILogMessage(100, "%s Sw OpticalLoopbackTestMeasuredLatency=0x%X", kWho, swap16(r->OpticalLoopbackLatency));
  TCLILogMessage(100, "%s Sw LinkTrafficTestType=0x%X", kWho, r->LinkTrafficType);
  TCLILogMessage(100, "%s Sw LinkTrafficTestResult=0x%X", kWho, r->LinkTrafficResult);
  TCLILogMessage(100, "%s Sw LinkTrafficTestMeasuredLatency=0x%X", kWho, swap16(r->LinkTrafficLatency));
  TCLILogMessage(100, "%s Sw EnTestResult=0x%X", kWho, r->EnTestResult);
  TCLILogMessage(100, "%s Sw EnTestResultBlockSize=0x%X", kWho, r->EnTestResultBlockSize);
  TCLILogMessage(100, "%s Sw ErrorStats=0x%X", kWho, swap32(r->ErrorStats));
  TCLILogMessage(100, "%s %17s%20s%20s%20s", kWho, "HBA Port", "Electrical Loopback", "Optical Loopback",
                 "Link Traffic");
  // The two rows line up because "Value " with 8 blanks and "Status " with 7 both take 14
  // characters before the first number. Each later column is 18 blanks and two digits, matching
  // the header's width of 20.
  TCLILogMessage(100, "%s %6s%8s%02X%18s%02X%18s%02X%18s%02X", kWho, "Value ", " ", r->PortIndex, " ",
                 r->ElectricalLoopbackValue, " ", r->OpticalLoopbackValue, " ", r->LinkTrafficValue);
  TCLILogMessage(100, "%s %6s%7s%02X%18s%02X%18s%02X%18s%02X", kWho, "Status ", " ", r->HbaPortStatus, " ",
                 r->ElectricalLoopbackStatus, " ", r->OpticalLoopbackStatus, " ", r->LinkTrafficStatus);
}

// ---- ELS echo

constexpr std::uint32_t kEchoSize = 252;
// Stands in for a negative count only; a count of 0 sends nothing.
constexpr int kEchoDefaultCount = 100;
// 197 means that a reply came back with the wrong length, 196 that the request itself failed.
constexpr std::int32_t kEchoWrongSize = 197;
constexpr std::int32_t kEchoFailed = 196;
// The layer's answer for a required argument that is null.
constexpr int kNullArgument = 2;

// Echo requests go out through this pointer so that set_els_echo_send can replace the sender. It
// is a plain global, so it should not be changed while an echo test runs.
fc_diag::ElsEchoSend g_send = SDSendElsEcho;

// Builds a request from the 4 command bytes and one random 8-byte pattern repeated to the end. 4 +
// 31 * 8 is exactly 252, so no tail is left unfilled; another kEchoSize could leave a few zero
// bytes from calloc.
void fill_echo_payload(std::uint8_t* request) {
  static constexpr std::uint8_t kEchoCommand[4] = {0x10, 0x00, 0x00, 0x00};
  std::memcpy(request, kEchoCommand, sizeof kEchoCommand);
  std::uint32_t drawn[8];
  GenerateRandomPattern(drawn);
  std::uint8_t pattern[8];
  // Only the low byte of each drawn word is used, so 0x12345678 contributes 0x78.
  for (int i = 0; i < 8; ++i) pattern[i] = static_cast<std::uint8_t>(drawn[i] & 0xFF);
  for (std::uint32_t at = sizeof kEchoCommand; at + sizeof pattern <= kEchoSize; at += sizeof pattern)
    std::memcpy(request + at, pattern, sizeof pattern);
}

// The echo's destination; false, with nothing to send, for an address type
// other than node or port or a name that does not convert: the request would
// go to no port, or to whichever port the bytes read so far name.
bool echo_destination(const char* target, std::int16_t addressType, DESTINATIONADDRESS& d) {
  // Cleared first, so that no bytes of an earlier address remain when the function returns early.
  d = DESTINATIONADDRESS{};
  if (addressType != 1 && addressType != 2) {
    FCDIAG_DEBUG("FC_DiagnosticsEchoElsTest(): address type %d is not valid", addressType);
    return false;
  }
  d.AddressType = static_cast<std::uint16_t>(addressType);
  // The name is converted into the PortWWN bytes for both address types; AddressType alone tells
  // them apart.
  if (target == nullptr || WWNatoi(target, d.AddressUsing.PortWWN) != 0) {
    FCDIAG_DEBUG("FC_DiagnosticsEchoElsTest(): converting pTargetWWPN to destinationWWPN via WWNatoi is failed");
    return false;
  }
  return true;
}

// One request: its counts go into the record; the SD status.
std::uint32_t send_one_echo(SDMDevice* device, const DESTINATIONADDRESS& destination, ZUAPI_ElsEchoTestResult* r,
                            bool* sent) {
  *sent = false;
  // Each request gets fresh zeroed buffers, so a short reply cannot be mixed with bytes from the
  // previous one.
  auto* request = static_cast<std::uint8_t*>(std::calloc(1, kEchoSize));
  auto* response = static_cast<std::uint8_t*>(std::calloc(1, kEchoSize));
  // Stays 0 when an allocation fails, which looks like success. The caller therefore has to check
  // sent before it uses the status.
  std::uint32_t status = 0;
  if (request != nullptr && response != nullptr) {
    fill_echo_payload(request);
    const std::clock_t start = std::clock();
    // The sender takes a non-const pointer, so it gets a copy and the caller's destination stays
    // the same for the next request.
    DESTINATIONADDRESS d = destination;
    // Goes in as the room in the response buffer and is then counted as the length of the reply.
    std::uint32_t size = kEchoSize;
    status = g_send(static_cast<std::int32_t>(device->DeviceHandle), 0, &d, request, kEchoSize, response, &size);
    *sent = true;
    fc_diag::count_echo(r, status, size);
    const std::clock_t now = std::clock();
    // Converts clock ticks to milliseconds. With CLOCKS_PER_SEC at 1000000 the divisor is 1000, so
    // 5000 ticks give 5. The field holds the latest request's time, not a sum.
    r->ElapsedTime = static_cast<std::uint32_t>((now - start) / (CLOCKS_PER_SEC / 1000));
    r->ReturnCode = status;
    FCDIAG_DEBUG("FC_DiagnosticsEchoElsTest(): FrameSent = %u, FrameReceived = %u, ResponseLength = %u", r->FrameSent,
                 r->FrameReceived, r->ResponseLength);
    FCDIAG_DEBUG("FC_DiagnosticsEchoElsTest(): ElsEchoTestStatus = %d, ElsEchoTestMessage = %s",
                 r->ElsEchoTestStatus, r->ElsEchoTestMessage);
    FCDIAG_DEBUG("FC_DiagnosticsEchoElsTest(): ElapsedTime = %u, ReturnCode = %u", r->ElapsedTime, r->ReturnCode);
  } else {
    FCDIAG_DEBUG("FC_DiagnosticsEchoElsTest(): unable to allocate the request or response buffer");
  }
  std::free(request);
  std::free(response);
  return status;
}

}  // namespace

namespace fc_diag {
// Adds one request to the running record. FrameSent, FrameReceived and ResponseLength accumulate,
// while status and message describe the latest request only. A reply of 100 bytes with status 0
// still counts as received, but sets 197 and "Error".
void count_echo(ZUAPI_ElsEchoTestResult* r, std::uint32_t status, std::uint32_t size) {
  ++r->FrameSent;
  // The 4 is added for failed requests too. Two full replies of 252 bytes give 512.
  r->ResponseLength += size + 4;
  const char* message = "Failed";
  if (status == 0) {
    ++r->FrameReceived;
    r->ElsEchoTestStatus = size == kEchoSize ? 0 : kEchoWrongSize;
    message = size == kEchoSize ? "Success" : "Error";
  } else {
    r->ElsEchoTestStatus = kEchoFailed;
  }
  std::snprintf(r->ElsEchoTestMessage, sizeof r->ElsEchoTestMessage, "%s", message);
}

// Returns the sender that was in use, so a caller can restore it later; passing null brings back
// SDSendElsEcho.
ElsEchoSend set_els_echo_send(ElsEchoSend send) {
  const ElsEchoSend previous = g_send;
  g_send = send != nullptr ? send : SDSendElsEcho;
  return previous;
}
}  // namespace fc_diag

extern "C" {

// The result comes back by value and is all zeros when no device matched or the engine gave no
// record.
ZUAPI_LoopbackTestResult FC_DiagnosticsLoopBackTest(ZUAPI_SDMDevice* device, ZUAPI_DiagnosticsParameter* params) {
  ProfilerBracket profile("FC_DiagnosticsLoopBackTest");
  ZUAPI_LoopbackTestResult result{};
  diag_walk("FC_DiagnosticsLoopBackTest", device, [&](SDMDevice* d) {
    // Must come before the test starts, because the engine reads the pattern from its own global.
    take_custom_pattern(params);
    g_DiagState = kDiagRunning;
    const DiagTestResult* r = DiagnosticsLoopBackTest(d, engine_params(params));
    // Ended, whatever it found: a state left running keeps the next test out.
    g_DiagState = kDiagFinished;
    // A null answer keeps what an earlier matching device reported.
    if (r != nullptr) std::memcpy(&result, r, sizeof result);
  });
  return result;
}

ZUAPI_DiagnosticsDPortTest FC_DiagnosticsDPortTest(ZUAPI_SDMDevice* device, ZUAPI_DiagnosticsDPortTest* request) {
  ProfilerBracket profile("FC_DiagnosticsDPortTest");
  ZUAPI_DiagnosticsDPortTest result{};
  diag_walk("FC_DiagnosticsDPortTest", device, [&](SDMDevice* d) {
    g_DiagState = kDiagRunning;
    const DPortTestResult* r = DPortDiagnosticTest(d, reinterpret_cast<DPortTestResult*>(request));
    // Ended, whatever it found: a state left running keeps the next test out.
    g_DiagState = kDiagFinished;
    if (r == nullptr) {
      FCDIAG_DEBUG("ERROR:: DPortDiagnosticTest returns results == NULL");
      return;
    }
    // Copied before the lambda ends, so the host's answer does not depend on how long the engine
    // keeps its record.
    std::memcpy(&result, r, sizeof result);
    log_dport_result(r);
  });
  return result;
}

// Sends the echoes one at a time and returns the status of the last one sent. The record is not
// cleared here, so a host that reuses one keeps adding to its old counts; two devices with the
// same names add to the same record as well.
int FC_DiagnosticsEchoElsTest(ZUAPI_SDMDevice* device, const char* target, int count, int stopOnFailure,
                              std::int16_t addressType, ZUAPI_ElsEchoTestResult* result) {
  ProfilerBracket profile("FC_DiagnosticsEchoElsTest");
  // A port no engine device carries runs nothing: the answer is the one
  // without a device list.
  int status = -1;
  const bool listed = diag_walk("FC_DiagnosticsEchoElsTest", device, [&](SDMDevice* d) {
    // Without a record there is nowhere to count: nothing is sent.
    if (result == nullptr) {
      FCDIAG_DEBUG("FC_DiagnosticsEchoElsTest(): no result record");
      status = kNullArgument;
      return;
    }
    // Converted once per device before the state changes, so a bad address never marks a test as
    // running.
    DESTINATIONADDRESS destination;
    if (!echo_destination(target, addressType, destination)) {
      status = static_cast<int>(SDMGT_INVALID_PARAMETER);
      return;
    }
    // A count of 0 therefore answers 0, as does a run in which no request could be allocated.
    status = 0;
    g_DiagState = kDiagRunning;
    const int requests = count < 0 ? kEchoDefaultCount : count;
    // The state is checked before each request, so a stop set during one echo takes effect before
    // the next.
    for (int i = 0; i < requests && g_DiagState != kDiagStop; ++i) {
      bool sent = false;
      const std::uint32_t rc = send_one_echo(d, destination, result, &sent);
      // A request that was never sent has no status to report. It uses up one of the count and
      // leaves the earlier status alone.
      if (!sent) continue;
      status = static_cast<int>(rc);
      // Without stopOnFailure the loop goes on and a later success replaces the failure: statuses
      // 0, 196, 0 answer 0. The gap between FrameSent and FrameReceived still shows the loss.
      if (rc != 0 && stopOnFailure != 0) break;
    }
    g_DiagState = kDiagFinished;
  });
  return listed ? status : -1;
}

// Returns the engine's list itself, not a copy, and null when no device matched.
ZUAPI_ReadWriteBufferTestResult* FC_DiagnosticsReadWriteBufferTest(ZUAPI_SDMDevice* device,
                                                                   ZUAPI_DiagnosticsParameter* params) {
  ProfilerBracket profile("FC_DiagnosticsReadWriteBufferTest");
  DiagRWBufferTestResult* list = nullptr;
  diag_walk("FC_DiagnosticsReadWriteBufferTest", device, [&](SDMDevice* d) {
    take_custom_pattern(params);
    // Results of the previous run are dropped before the new test builds its own, so a host should
    // finish with an earlier list before it starts another run.
    FreeDiagRWBufferList();
    DeleteReadWriteBufferTestResultList();
    g_DiagState = kDiagRunning;
    list = DiagnosticsReadWriteBufferTest(d, engine_params(params));
    // Ended, stopped by the host or not.
    g_DiagState = kDiagFinished;
  });
  return reinterpret_cast<ZUAPI_ReadWriteBufferTestResult*>(list);
}

// Returns the default parameters for one test code, or a zeroed record when no device matched.
ZUAPI_DiagnosticsParameter FC_ResetToDefaultSettings(ZUAPI_SDMDevice* device, int testCode) {
  ProfilerBracket profile("FC_ResetToDefaultSettings");
  ZUAPI_DiagnosticsParameter result{};
  diag_walk("FC_ResetToDefaultSettings", device, [&](SDMDevice* d) {
    const int chip = GetKXCType(d);
    // The chip type selects the default set: up to 14 takes 2, 15 takes 0 and anything above takes
    // 3. The table has to be initialised first, since the next call copies out of it.
    InitializeUserDiagnosticsTable(chip <= 14 ? 2u : chip == 15 ? 0u : 3u);
    CopyUserDiagnosticsDataToDiagTable(d, engine_params(&result), static_cast<unsigned>(testCode));
  });
  return result;
}

// Returns the engine's list for the last matching device. That list is not freed here and passes
// to the caller.
ZUAPI_LinkStat* FC_GetLinkStatus(ZUAPI_SDMDevice* device) {
  ProfilerBracket profile("FC_GetLinkStatus");
  LinkStatusEntry* list = nullptr;
  diag_walk("FC_GetLinkStatus", device, [&](SDMDevice* d) {
    const int chip = GetKXCType(d);
    // Chips above 12 use the FCoE reader, except that on 13 and 15 the firmware version decides.
    // Chip 14 is thus always FCoE and chip 12 never is.
    bool fcoe = chip > 12;
    if (chip == 13 || chip == 15) {
      // One byte longer than the firmware field, so the text ends in a null even when the field is
      // completely full.
      char version[sizeof d->DeviceNodeProperty.FirmwareVersion + 1] = {};
      std::memcpy(version, d->DeviceNodeProperty.FirmwareVersion, sizeof d->DeviceNodeProperty.FirmwareVersion);
      Trim(version);
      fcoe = isFCoELinkStatsSupport(version) != 0;
    }
    // A second port with the same names replaces the first one's list,
    // which would otherwise be lost.
    FreeLinkStatusResultList(list);
    list = fcoe ? GetFCoELinkStatus(d) : GetLinkStatus(d);
    // Leaves only this device's turn; the walk goes on to the next match. The debug lines below
    // need an entry to read and show just the first one.
    if (list == nullptr) return;
    const std::uint8_t* n = list->acNodeWWN;
    const std::uint8_t* p = list->acPortWWN;
    FCDIAG_DEBUG("FC_GetLinkStatus(): status = %d, message = %s, loop ID = %d, device type = %.17s", list->iLinkStatus,
                 list->acLinkStatusMessage, list->iLoopID, list->acDevType);
    FCDIAG_DEBUG("FC_GetLinkStatus(): node WWN = %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X, port WWN = "
                 "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X",
                 n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
  });
  return reinterpret_cast<ZUAPI_LinkStat*>(list);
}

// -1 stands both for a missing device list and for no matching device, so the two look the same to
// the host.
int FC_CheckAdapterDPortOption(ZUAPI_SDMDevice* device) {
  return diag_each("FC_CheckAdapterDPortOption", device, -1, -1, [](SDMDevice* d) { return CheckAdapterDPortOption(d); });
}

int FC_ConfigureAdapterDPortSettings(ZUAPI_SDMDevice* device, std::uint8_t value, std::uint8_t portSelection) {
  return diag_each("FC_ConfigureAdapterDPortSettings", device, -1, -1,
                   [&](SDMDevice* d) { return ConfigureAdapterDPortSettings(d, value, portSelection); });
}

// The same output pointers are passed to the run of each matching device. The engine applies count
// and stopOnFailure itself; this layer only sets the state before and after.
int FC_DiagnosticsFCPingTest(ZUAPI_SDMDevice* device, const char* target, int count, int stopOnFailure,
                             int* milliseconds, char* text, int size) {
  return diag_each("FC_DiagnosticsFCPingTest", device, -1, -1, [&](SDMDevice* d) {
    g_DiagState = kDiagRunning;
    const int rc = DiagnosticsFCPing(d, target, count, stopOnFailure, milliseconds, text, size);
    g_DiagState = kDiagFinished;
    return rc;
  });
}

// Follows the same path as the ping test, with type passed on to the engine unchanged.
int FC_DiagnosticsCTCommand(ZUAPI_SDMDevice* device, const char* target, int count, int stopOnFailure,
                            int* milliseconds, char* text, int size, int type) {
  return diag_each("FC_DiagnosticsCTCommand", device, -1, -1, [&](SDMDevice* d) {
    g_DiagState = kDiagRunning;
    const int rc = DiagnosticsCTCommand(d, target, count, stopOnFailure, milliseconds, text, size, type);
    g_DiagState = kDiagFinished;
    return rc;
  });
}

}  // extern "C"
