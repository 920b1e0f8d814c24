// Diagnostics of a port: internal and external loopback, the locate light,
// the diagnostic ping, the general statistics and their resets, the port
// reset and the IPv6 router solicitation.
#include <cstring>
#include <span>

#include "ildapi.h"
#include "sddiag.h"
#include "zv/bytes.h"
#include "zv/clock.h"
#include "zv/export.h"
#include "zvutil.h"

namespace {

// Each exported call passes a lambda to isdm::api_call, and the lambda runs one helper from the
// unnamed namespace. The helpers read the device's mode, library handle and model from
// globalDevice by direct indexing, so the handle must be a valid index by the time one runs.
// Loopback on newer chips, the beacon, the ping and the port reset go to an IFILD library function
// in library mode and to OSD_ioctl otherwise. Statistics and router solicitation use OSD_ioctl in
// both modes, and loopback on older chips goes through the mailbox pass-through.
constexpr std::uint32_t kMailbox = 0x83000000;
constexpr std::uint32_t kLoopbackCommand = 0x75;
constexpr std::uint32_t kBeaconCommand = 0x125;
constexpr std::uint32_t kInternal = 7;
constexpr std::uint32_t kExternal = 8;
constexpr std::uint32_t kOldExternalWide = 0x10008;
constexpr std::uint32_t kCompleted = 0x4000;
constexpr std::uint32_t kBeaconOn = 14;
constexpr std::uint32_t kBeaconOff = 13;
constexpr std::uint16_t kGeneralStats = 1;
constexpr std::uint16_t kResetGeneral = 1;
constexpr std::uint16_t kResetIscsi = 2;
constexpr std::uint32_t kGeneralBlock = 64;
constexpr std::uint32_t kIscsiResetBlock = 288;
constexpr std::uint32_t kGeneralCounters = 7;
constexpr std::int32_t kLastWithoutSolicit = 0x4031;

// The detail word of a failed loopback answer is the index here, so the order of the texts carries
// meaning: detail 2 is traced as "Data Compare Error".
constexpr const char* kLoopbackDetail[] = {"No Error", "No Data Received", "Data Compare Error", "DMA Error",
                                           "System Resource Error"};
constexpr std::size_t kLoopbackDetails = sizeof kLoopbackDetail / sizeof kLoopbackDetail[0];

// Beacon failure details and the status each gives; any other detail means
// the driver lacks the request.
struct BeaconAnswer {
  std::uint32_t detail;
  SDMGT_STATUS status;
};
constexpr BeaconAnswer kBeaconAnswers[] = {
    {0x4003, SDMGT_FAILED},
    {0x4005, SDMGT_FAILED},
    {0x4006, SDMGT_INVALID_PARAMETER},
};

bool library(SDMGT_HANDLE device) { return globalDevice[device].isDRVAPIMode != 0; }
ILD_HANDLE ild_handle(SDMGT_HANDLE device) { return static_cast<ILD_HANDLE>(globalDevice[device].ILDHandle); }
std::int32_t model_of(SDMGT_HANDLE device) { return globalDevice[device].hbaModel; }

// The ioctl route uses one structure for input and output, so the answer words overwrite the
// request in place. The returned status covers the sending; callers must also read Word[8] for the
// completion and Word[9] for the detail.
SDMGT_STATUS send_diag(SDMGT_HANDLE device, DIAGTESTISCSI* request) {
  if (library(device)) return IFILDDiagTest(ild_handle(device), request);
  std::uint32_t got = 0;
  return OSD_ioctl(device, isdm::kDiagTest, 0, request, sizeof *request, request, sizeof *request, &got, 0, 0,
                   isdm::kDirBoth, nullptr);
}

const char* test_name(std::uint32_t test) { return test == kExternal ? "External Loopback" : "Internal Loopback"; }

SDMGT_STATUS loopback_gen2(SDMGT_HANDLE device, std::uint32_t asked) {
  const auto dev = static_cast<std::int32_t>(device);
  // Whatever is not 8 runs as the internal test, so 0 or 0x10008 is sent as 7. Callers get no
  // error for an unknown test number.
  const std::uint32_t test = asked == kExternal ? kExternal : kInternal;
  DIAGTESTISCSI request{};
  request.Word[0] = kLoopbackCommand;
  request.Word[1] = test;
  const SDMGT_STATUS sent = send_diag(device, &request);
  const std::uint32_t completion = request.Word[8];
  const std::uint32_t detail = request.Word[9];
  SDMGT_STATUS rc = SDMGT_NONE;
  if (sent == SDMGT_NONE && completion == kCompleted) {
    ISDM_TRACE(dev, 0x400, "SDPerformLoopBackTest Success: testtype = %s, statusRet: %x\n", test_name(test), sent);
  } else if (detail < kLoopbackDetails) {
    // The send status goes to the trace, not to the caller. Details 0 to 4 end here as
    // SDMGT_FAILED, while a detail of 5 or more is taken to mean that the driver lacks the test.
    rc = SDMGT_FAILED;
    ISDM_TRACE(dev, 0x50, "SDPerformLoopBackTest Failure: testtype = %s, FailureType=%s, ReturnStatus: %x\n",
               test_name(test), kLoopbackDetail[detail], sent);
  } else {
    rc = SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION;
    ISDM_TRACE(dev, 0x50,
               "SDPerformLoopBackTest Failure - Current Driver Version Does Not Support LoopBack: statusRet: 0x%x, "
               "ErrorStr=%s\n",
               rc, SDGetErrorStringiSCSI(rc));
  }
  // The port takes this long to come back from an internal loop; the mutex
  // stays held so no other call reaches it meanwhile.
  if (test == kInternal && rc != SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION) zv::sleep_ms(isdm::kLoopbackWaitMs);
  return rc;
}

// The set starts the test and the get that follows fetches its result through the same mailbox
// address. A refused set returns its own status; trouble while reading or checking the result
// becomes SDMGT_FAILED.
SDMGT_STATUS loopback_mailbox(SDMGT_HANDLE device, std::uint32_t test) {
  MBOXREGSISCSI regs{};
  regs.mbCmd[0] = kLoopbackCommand;
  regs.mbCmd[1] = test;
  // The test number itself goes out unchanged, unlike in loopback_gen2; 0x10008 additionally needs
  // register 7 set.
  if (test == kOldExternalWide) regs.mbCmd[7] = 1;
  SDMGT_STATUS rc = SDSetDataPassthru(device, kMailbox, sizeof regs, 0, 0, &regs);
  if (rc != SDMGT_NONE) return rc;
  // Clears the command words, so that the status check sees what the read brought back and not the
  // request.
  regs = MBOXREGSISCSI{};
  rc = SDGetDataPassthru(device, kMailbox, sizeof regs, 0, 0, &regs);
  if (rc != SDMGT_NONE || zvutil_checkPassthruStatus(&regs) != SDMGT_NONE) return SDMGT_FAILED;
  return SDMGT_NONE;
}

SDMGT_STATUS beacon(SDMGT_HANDLE device, std::uint32_t on) {
  // This model test also applies in library mode, where loopback skips it.
  if (!zvutil_IsiSCSIGen2ChipSupported(model_of(device))) return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  DIAGTESTISCSI request{};
  request.Word[0] = kBeaconCommand;
  // A nonzero value of whatever size means on: 5 sends 14, and 0 sends 13.
  request.Word[4] = on != 0 ? kBeaconOn : kBeaconOff;
  const SDMGT_STATUS sent = send_diag(device, &request);
  if (sent == SDMGT_NONE && request.Word[8] == kCompleted) return SDMGT_NONE;
  // The detail decides even when the send itself failed. 0x4006 gives SDMGT_INVALID_PARAMETER,
  // while a detail of 0 matches no row and falls through to the driver version status.
  for (const BeaconAnswer& a : kBeaconAnswers)
    if (a.detail == request.Word[9]) return a.status;
  return SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION;
}

SDMGT_STATUS ping(SDMGT_HANDLE device, const PINGTARGETISCSI* target, std::uint16_t ipv6_option) {
  if (target == nullptr) return SDMGT_INVALID_PARAMETER;
  DIAGPINGISCSI request{};
  const bool ipv6 = target->IPAddr.Type == 1;
  // An address of type 1 fills 16 bytes. Other types copy 4, and the rest of the field stays zero
  // from the initialisation.
  std::memcpy(request.IPAddress, target->IPAddr.IPAddress, ipv6 ? 16 : 4);
  request.Type = target->IPAddr.Type;
  request.PacketSize = target->PacketSize;
  // Bit 0 is set for an IPv6 target and the caller's option is added to it: option 4 sends 5. For
  // other types the option is ignored.
  if (ipv6) request.IPv6Options = static_cast<std::uint16_t>(1 | ipv6_option);
  if (library(device)) return IFILDDiagPing(ild_handle(device), &request);
  std::uint32_t got = 0;
  return OSD_ioctl(device, isdm::kDiagPing, 0, &request, sizeof request, &request, sizeof request, &got, 0, 0,
                   isdm::kDirBoth, nullptr);
}

SDMGT_STATUS general_stats(SDMGT_HANDLE device, STATISTICSISCSI* out) {
  if (out == nullptr) return SDMGT_INVALID_PARAMETER;
  std::uint8_t block[kGeneralBlock] = {};
  std::uint32_t got = 0;
  const SDMGT_STATUS rc = OSD_ioctl(device, isdm::kGetData, kGeneralStats, block, sizeof block, block, sizeof block,
                                    &got, 0, 0, isdm::kDirResponse, nullptr);
  if (rc != SDMGT_NONE) return rc;
  std::uint64_t counters[kGeneralCounters];
  // The counters are little-endian 64-bit values at offsets 0, 8 and so on up to 48, which uses 56
  // of the 64 bytes.
  for (std::uint32_t i = 0; i < kGeneralCounters; ++i)
    zv::read_u64_le(std::span<const std::uint8_t>(block), 8 * i, counters[i]);
  // Writes 56 bytes at the start of the caller's structure, which must therefore begin with these
  // seven counters in the same order. After a failed ioctl the structure is left untouched.
  std::memcpy(out, counters, sizeof counters);
  return SDMGT_NONE;
}

// Sends a block of zeros under the sub-code that selects the statistics. The size must not exceed
// kIscsiResetBlock, the length of the local array; the two callers pass 64 and 288.
SDMGT_STATUS reset_block(SDMGT_HANDLE device, std::uint16_t sub_code, std::uint32_t size) {
  std::uint8_t block[kIscsiResetBlock] = {};
  std::uint32_t got = 0;
  return OSD_ioctl(device, isdm::kSetData, sub_code, block, size, nullptr, 0, &got, 0, 0, isdm::kDirRequest, nullptr);
}

SDMGT_STATUS reset_hba(SDMGT_HANDLE device, const std::uint32_t* option) {
  HBARESETISCSI request{};
  // A null option is allowed and leaves the request's initial value in place.
  if (option != nullptr) request.Option = *option;
  if (library(device)) return IFILDHBAReset(ild_handle(device), &request);
  std::uint32_t got = 0;
  return OSD_ioctl(device, isdm::kHbaReset, 0, &request, sizeof request, nullptr, 0, &got, 0, 0, isdm::kDirRequest,
                   nullptr);
}

SDMGT_STATUS router_solicit(SDMGT_HANDLE device, ROUTERSOLICISCSI request) {
  // Models are compared by number, so 0x4031 and those below it are refused before a request goes
  // out, and 0x4032 is the first to pass.
  if (model_of(device) <= kLastWithoutSolicit) {
    ISDM_TRACE(static_cast<std::int32_t>(device), 0x200, "SDSendIPv6RouterSolic: 4010 model not allowed.\n");
    return SDMGT_UNSUPPORTED_VERSION;
  }
  std::uint32_t got = 0;
  return OSD_ioctl(device, isdm::kRouterSolicit, 0, &request, sizeof request, nullptr, 0, &got, 0, 0xFFFFFFFF,
                   isdm::kDirRequest, nullptr);
}

}  // namespace

extern "C" {

ZV_API SDMGT_STATUS SDPerformLoopBackTest(SDMGT_HANDLE device, std::uint32_t test) {
  return isdm::api_call("SDPerformLoopBackTest", device, [&] {
    // Library mode takes the first route whatever the model, because send_diag can hand the
    // request to the library. The mailbox is left for older chips reached without it.
    if (library(device) || zvutil_IsiSCSIGen2ChipSupported(model_of(device))) return loopback_gen2(device, test);
    return loopback_mailbox(device, test);
  });
}

ZV_API SDMGT_STATUS SDSetBeaconing(SDMGT_HANDLE device, std::uint32_t on) {
  return isdm::api_call("SDSetBeaconing", device, [&] { return beacon(device, on); });
}

ZV_API SDMGT_STATUS SDDiagPing(SDMGT_HANDLE device, const PINGTARGETISCSI* target, std::uint16_t ipv6_option) {
  return isdm::api_call("SDDiagPing", device, [&] { return ping(device, target, ipv6_option); });
}

ZV_API SDMGT_STATUS SDGetStatisticsGen(SDMGT_HANDLE device, STATISTICSISCSI* out) {
  return isdm::api_call("SDGetStatisticsGen", device, [&] { return general_stats(device, out); });
}

// The second parameter is unnamed and has no effect; it stays for the exported signature.
ZV_API SDMGT_STATUS SDResetStatisticsGen(SDMGT_HANDLE device, std::uint32_t) {
  return isdm::api_call("SDResetStatisticsGen", device,
                        [&] { return reset_block(device, kResetGeneral, kGeneralBlock); });
}

ZV_API SDMGT_STATUS SDResetStatisticsiSCSI(SDMGT_HANDLE device, std::uint32_t) {
  return isdm::api_call("SDResetStatisticsiSCSI", device,
                        [&] { return reset_block(device, kResetIscsi, kIscsiResetBlock); });
}

ZV_API SDMGT_STATUS SDResetHBA(SDMGT_HANDLE device, const std::uint32_t* option) {
  return isdm::api_call("SDResetHBA", device, [&] { return reset_hba(device, option); });
}

ZV_API SDMGT_STATUS SDSendIPv6RouterSolic(SDMGT_HANDLE device, ROUTERSOLICISCSI request) {
  return isdm::api_call("SDSendIPv6RouterSolic", device, [&] { return router_solicit(device, request); });
}

}  // extern "C"
