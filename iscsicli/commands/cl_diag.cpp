// The command-line diagnostics of a port (ping, loopback, read/write buffer
// test, beacon), its iSNS client settings, and the boot-code, VPD, port,
// firmware and crash-record displays.
#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands/cl_info.h"
#include "commands/cmd_common.h"
#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "commands/usage.h"
#include "diag/porttest/porttest.h"
#include "diag/porttest/rwtest.h"
#include "ops/port_maint.h"
#include "port_ops.h"
#include "sdmgt_status.h"
#include "support/tcix_log.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"
#include "diag/addrtext/addrtext.h"
#include "zv/export.h"

// The read/write pattern row's check: 1 to 4.
extern "C" int checkrwPat(void);

namespace {

// Rows of paramTable. The parsers store a command's words in them and the handlers read them back
// later, so both halves of a command must use the same index. The count row serves three commands:
// attempts for ping, runs for the loopback and buffer tests.
constexpr int kOptCount = 9;
constexpr int kOptCrashFile = 16;
constexpr int kOptExtLoopback = 17;
constexpr int kOptStop = 18;
constexpr int kOptPattern = 19;
constexpr int kOptSourceFlag = 41;
// The size cl_Ping passes for a port without ACB, where cl_Ping_params refuses a size from the
// operator.
constexpr std::uint16_t kLegacyPacketSize = 1;
// The defaults are text, not numbers, because they go through the same set and check as a typed
// word.
constexpr const char* kDefaultPacketSize = "32";
constexpr const char* kNoSourceFlag = "0";

// The iSNS rows, by their place in the iSNS parameter table.
enum IsnsRow { kIsnsSwitch = 0, kIsnsAddr = 1, kIsnsAddr4 = 2, kIsnsAddr6 = 3, kIsnsV6Switch = 4, kIsnsPort = 5 };

// A null value is how a row says its option was not given. number() and text() do not test for it,
// so a caller has to ask here first or supply its own default.
bool given(int row) { return paramTable[row].value != nullptr; }
// Dereferences the row's value as a 32-bit integer: the row must hold a number and must have been
// given.
std::int32_t number(int row) { return *static_cast<const std::int32_t*>(paramTable[row].value); }
const char* text(int row) { return static_cast<const char*>(paramTable[row].value); }

// The slot of -I, or -1 when it was not given.
int port_slot() { return given(kOptInstance) ? number(kOptInstance) : -1; }

// A row set and checked through its own operations; a refusal of either is
// the result. The row gets the whole text: one too long for it is refused
// with a word, never cut to a prefix that would then be used.
int step(paramEntry_t& row, const char* value) {
  if (row.set == nullptr) return TCIX_ERR_INVALID_PARAM;
  if (cmd_text_too_long(row.prompt != nullptr ? row.prompt : row.name, value)) return TCIX_ERR_INVALID_PARAM;
  // The setter takes a writable char*, while callers may pass literals such as "on", so it works
  // on a copy. A null value becomes an empty text here, because std::string cannot be built from
  // null.
  std::string copy(value != nullptr ? value : "");
  int rc = row.set(copy.data());
  // The check takes no argument and judges what the row now holds, so it runs only after set
  // accepted the text. A refusal here does not undo the set.
  if (rc == TCIX_OK && row.check != nullptr) rc = row.check();
  return rc;
}
int option(int row, const char* value) { return step(paramTable[row], value); }
int isns(int row, const char* value) { return step(ISNSParam[row], value); }

// Null and empty text are not numbers, and neither is a signed one: "12" passes, "-1" and "1a" do
// not.
bool all_digits(const char* t) {
  if (t == nullptr || *t == '\0') return false;
  for (; *t != '\0'; ++t)
    if (*t < '0' || *t > '9') return false;
  return true;
}

// Accepts a null port and a port without firmware data, and answers false for both, so callers may
// pass the result of HBA_getHBA directly.
bool acb_port(const hbaEntry_t* hba) { return hba != nullptr && hba->IFW != nullptr && hba->IFW->acbSupported != 0; }

// Only the verdict matters; the parsed bytes are dropped. The parser must both answer 1 and leave
// the error at 0.
bool ipv6_text(const char* t) {
  std::uint8_t a[16] = {};
  int error = 0;
  return t != nullptr && ipv6addr_IsIPv6Address(t, &error, a) == 1 && error == 0;
}

// The iSNS server port: -ISNSPORT when valid, else the port's default.
int isns_server_port() {
  // A negative answer selects the default port number; 0 and above is staged as text.
  const int port = app_getISNSPORT();
  if (port >= 0) {
    char t[16];
    // The mask limits the number to 65535, so the text is at most five digits and the NUL.
    std::snprintf(t, sizeof t, "%u", static_cast<unsigned>(port) & 0xFFFFu);
    return isns(kIsnsPort, t) == TCIX_OK ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
  }
  // The default is set on the current port, not on the one port_slot() names, so the two must
  // agree when this runs.
  hbaEntry_t* hba = HBA_getHBA(HBA_getCurrentInstance());
  if (hba == nullptr) return TCIX_ERR_INVALID_PARAM;
  setiSNSPortDefault(hba);
  return TCIX_OK;
}

}  // namespace

extern "C" {

// ---- Ping --------------------------------------------------------------------

ZV_API int cl_Ping_params(int count, char** args) {
  // The words are port, address, count, then optionally packet size and IPv6 source flag.
  if (count < 3 || count > 5) {
    TCIX_LOG(TCIX_LVL_ERROR, "Number of parameters (%d) out of range.\n", count);
    return cl_usage(TCIX_SYN_PING, TCIX_ERR_INVALID_PARAM);
  }
  // The port has to be staged before the rest: the lookup through port_slot() below decides which
  // of the optional words are allowed.
  if (const int rc = cl_ReqHba(count, args); rc != TCIX_OK) return rc;
  if (option(kOptIP, args[1]) != TCIX_OK) {
    TCIX_LOG(TCIX_LVL_ERROR, "Invalid IP address\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  if (HBADIAG_validate_pingCountNumber(args[2]) != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
  if (option(kOptCount, args[2]) != TCIX_OK) {
    TCIX_LOG(TCIX_LVL_ERROR, "Invalid ping count number\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  const hbaEntry_t* hba = HBA_getHBA(port_slot());
  if (acb_port(hba)) {
    // An ACB port gets its size row filled either way, because cl_Ping refuses such a port without
    // one: three words stage "32", four or more stage the fourth.
    const char* size = kDefaultPacketSize;
    if (count >= 4) {
      if (HBADIAG_valideat_pingPacketSize(args[3]) != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
      size = args[3];
    }
    if (option(kOptPacketSize, size) != TCIX_OK) {
      TCIX_LOG(TCIX_LVL_ERROR, "Invalid pocket size\n");
      return TCIX_ERR_INVALID_PARAM;
    }
  } else if (count >= 4) {
    TCIX_LOG(TCIX_LVL_ERROR,
             "Too many parameters. ACB is not supported for this card,\nso packet size is not allowed.\n"
             "Current firmware and drivers are needed for ACB support.\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  if (hba != nullptr && hba->IPv6Supported != 0) {
    // Fewer than five words stage flag "0", so a port with IPv6 support does not depend on what
    // the row held before.
    if (option(kOptSourceFlag, count == 5 ? args[4] : kNoSourceFlag) != TCIX_OK) {
      TCIX_LOG(TCIX_LVL_ERROR, "Invalid IPv6 source address\n");
      return TCIX_ERR_INVALID_PARAM;
    }
  }
  return TCIX_OK;
}

// An address that does not parse or does not fit the port is 136, and a
// ping where no attempt succeeded 102: the operator's script must see both.
ZV_API int cl_Ping(void) {
  if (cmd_feature_suppressed(hba_isPingFeatureSupportedAtDRVAPILevel(),
                             "DRVAPI RELATED: Ping feature suppressed at DRVAPI level.\n"))
    return TCIX_OK;
  const int inst = port_slot();
  hbaEntry_t* hba = HBA_getHBA(inst);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  // The count is checked again as a number, since this handler relies on the rows and not on the
  // parser having run.
  if (!given(kOptCount) || HBADIAG_validate_pingCountNumber_Numeric(number(kOptCount)) != TCIX_OK)
    return TCIX_ERR_INVALID_PARAM;
  const int count = number(kOptCount);
  std::uint16_t size = kLegacyPacketSize;
  if (acb_port(hba)) {
    if (!given(kOptPacketSize)) return TCIX_ERR_INVALID_PARAM;
    size = static_cast<std::uint16_t>(number(kOptPacketSize));
    if (HBADIAG_valideat_pingPacketSize_Numeric(size) != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
  }
  const char* address_text = given(kOptIP) ? text(kOptIP) : "";
  const bool ipv6 = ipv6_text(address_text);
  std::uint32_t source = 0;
  if (hba->IPv6Supported != 0) {
    const std::int32_t flag = given(kOptSourceFlag) ? number(kOptSourceFlag) : 0;
    // The flag indexes V6_ADDRESS_FLAG, so anything outside 0 to 3 must be refused before the
    // lookup. A row not given counts as 0.
    if (flag < 0 || flag > 3) return TCIX_ERR_INVALID_PARAM;
    source = V6_ADDRESS_FLAG[flag];
  } else if (ipv6) {
    TCIX_LOG(TCIX_LVL_ERROR, "Unexpected IPv6 address for selected adapter instance\n");
    // Address failures pause as the finished ping does; the parameter refusals above return at
    // once.
    pause_step();
    return TCIX_ERR_ADDRESS_FORMAT;
  }
  // Sixteen bytes hold an address of either family; the ipv6 flag passed to HBA_Ping tells which
  // one it is.
  std::uint8_t address[16] = {};
  if (IPaddStrToUint(address_text, address, 0) != TCIX_OK) {
    TCIX_LOG(TCIX_LVL_ERROR, "Invalid IP address\n");
    pause_step();
    return TCIX_ERR_ADDRESS_FORMAT;
  }
  const int rc = HBA_Ping(inst, address_text, address, ipv6 ? 1 : 0, count, size, static_cast<std::uint16_t>(source));
  pause_step();
  return rc;
}

// ---- Loopback and read/write buffer tests ----------------------------------------

ZV_API int cl_lb(void) {
  if (cmd_feature_suppressed(hba_isDiagnosticsFeatureSupportedAtDRVAPILevel(),
                             "DRVAPI RELATED: Diagnostics feature suppressed at DRVAPI level.\n"))
    return TCIX_OK;
  // The presence of the option alone selects the external loopback; its value is not read. The
  // stop option works the same way.
  const int type = given(kOptExtLoopback) ? kLoopbackExternal : kLoopbackInternal;
  const int stop = given(kOptStop) ? 1 : 0;
  const int runs = given(kOptCount) ? number(kOptCount) : 1;
  const int rc = hbaDiag_loopbackTestWithAll(port_slot(), type, stop, runs);
  pause_step();
  return rc;
}

ZV_API int cl_rwt(void) {
  const int runs = given(kOptCount) ? number(kOptCount) : 1;
  const int stop = given(kOptStop) ? 1 : 0;
  // A pattern the check refuses does not stop the test: it runs with pattern 1 instead.
  const int pattern = checkrwPat() == TCIX_OK ? number(kOptPattern) : 1;
  const int rc = doRWTest(port_slot(), runs, stop, pattern);
  pause_step();
  return rc;
}

// ---- Beacon --------------------------------------------------------------------

ZV_API int cl_beaconing_params(int count, char** args) {
  if (count < 1 || count > 2) return TCIX_ERR_INVALID_PARAM;
  paramEntry_t& beacon = HBAParam[HBAP_iSCSI_Beaconing_Test];
  int rc = TCIX_OK;
  // A first word of digits is a port, anything else the beacon value. "2 on" stages port 2 and
  // then "on"; "on" alone stages no port, and with -I not given cl_beaconing then goes through the
  // whole table.
  if (!all_digits(args[0])) {
    rc = step(beacon, args[0]);
  } else if (cl_ReqHba(1, args) != TCIX_OK) {
    // A bad port keeps its own result; the other refusals all end as an invalid parameter below.
    return TCIX_ERR_BAD_INSTANCE;
  }
  if (count == 2 && rc == TCIX_OK) rc = step(beacon, args[1]);
  return rc != TCIX_OK ? TCIX_ERR_INVALID_PARAM : TCIX_OK;
}

// The beacon action on one port as the command's result: the action answers
// a device status, and 0 also where the configuration leaves the port's
// beacon out, which did not switch it. A status is no exit code: one the
// adapter or driver cannot do is "not supported", any other failure a
// failed call.
static int beacon_port(int slot, bool on) {
  // The start and stop calls take no slot and act on the current port, so it is switched first. It
  // stays switched afterwards.
  HBA_setCurrentInstance(slot);
  const int status = on ? HBA_StartBeaconingTest() : HBA_StopBeaconingTest();
  if (hba_suppress_iSCSIBeaconingTestForK7X_forInstance(slot) == 1) return TCIX_ERR_NOT_SUPPORTED;
  // The device codes are compared as unsigned 32-bit values, so the signed status is converted
  // once before the comparison.
  const auto device = static_cast<std::uint32_t>(status);
  if (device == SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL || device == SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION)
    return TCIX_ERR_NOT_SUPPORTED;
  // Values from TCIX_ERR_INVALID_PARAM to 179 are already command results and pass unchanged. A
  // status of 180 that is neither of the two codes above becomes TCIX_ERR_SDM_CALL.
  if (status == TCIX_OK || (status >= TCIX_ERR_INVALID_PARAM && status <= 179)) return status;
  return TCIX_ERR_SDM_CALL;
}

ZV_API int cl_beaconing(void) {
  const char* value = static_cast<const char*>(HBAParam[HBAP_iSCSI_Beaconing_Test].value);
  if (cmd_feature_suppressed(hba_isDiagnosticsFeatureSupportedAtDRVAPILevel(),
                             "DRVAPI RELATED: Diagnostics feature suppressed at DRVAPI level.\n"))
    return TCIX_OK;
  // Tested after the feature switch, so a suppressed command succeeds even when no value was
  // staged.
  if (value == nullptr) return TCIX_ERR_INVALID_PARAM;
  // The configuration turns the command off: nothing is switched.
  if (hba_suppress_iSCSIBeaconingTest() == 1) {
    TCIX_LOG(TCIX_LVL_INFO, "\niSCSI Beaconing Functionality not supported in this release.\n");
    return TCIX_ERR_NOT_SUPPORTED;
  }
  bool on = false;
  // Case does not matter: "ON" and "on" are the same, while "1" is refused.
  if (strcasecmp(value, "on") == 0) {
    on = true;
  } else if (strcasecmp(value, "off") != 0) {
    return TCIX_ERR_INVALID_PARAM;
  }
  const int slot = port_slot();
  // A named port returns its own result; without one the sweep below reduces failures to a single
  // invalid-parameter result.
  if (slot >= 0) return beacon_port(slot, on);
  // Failures are counted rather than their statuses added: two device
  // statuses can add up to 0 and pass for success.
  int failed = 0;
  for (int i = 0; i < kHbaTableSlots; ++i) {
    // Empty slots are no failure, and a failed port does not stop the sweep. A table with no ports
    // therefore gives success.
    if (HBA_getHBA(i) == nullptr) continue;
    if (beacon_port(i, on) != TCIX_OK) ++failed;
  }
  return failed != 0 ? TCIX_ERR_INVALID_PARAM : TCIX_OK;
}

// ---- iSNS ------------------------------------------------------------------------

ZV_API int cl_isns_params(int count, char** args) {
  if (count < 1 || count > 2) {
    TCIX_LOG(TCIX_LVL_ERROR, "Suspected umber of parameters (%d)\n", count);
    return TCIX_ERR_INVALID_PARAM;
  }
  // Only the first word is the port; the second, if present, is the server address.
  if (cl_ReqHba(1, args) != TCIX_OK) return TCIX_ERR_BAD_INSTANCE;
  // Ports with IPv6 support are turned away here, and cl_isns6_params turns away the others, so a
  // port is served by just one of the two commands.
  if (HBA_isIPv6Supported(port_slot()) != 0) {
    TCIX_LOG(TCIX_LVL_INFO, "Function to be used for IPv4 legacy cards that do not support IPv6\n");
    return TCIX_ERR_NOT_SUPPORTED;
  }
  // The address doubles as the switch: with one iSNS is staged on, without one off.
  if (count == 2) {
    if (isns(kIsnsSwitch, "on") != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
    if (isns(kIsnsAddr, args[1]) != TCIX_OK) {
      TCIX_LOG(TCIX_LVL_ERROR, "Suspected IP address\n");
      return TCIX_ERR_INVALID_PARAM;
    }
  } else if (const int rc = isns(kIsnsSwitch, "off"); rc != TCIX_OK) {
    return rc;
  }
  // The server port is staged for "off" as well, unlike in cl_isns6_params, which returns before
  // that step.
  return isns_server_port();
}

ZV_API int cl_isns(void) {
  if (cmd_feature_suppressed(hba_isISNSFeatureSupportedAtDRVAPILevel(),
                             "DRVAPI RELATED: iSNS feature suppressed at DRVAPI level.\n"))
    return TCIX_OK;
  return HBAFW_iSNSSeti_CL(port_slot());
}

ZV_API int cl_isns6_params(int count, char** args) {
  // Reset before anything can be refused, so an earlier "on" does not survive a bad word count, an
  // IPv4 address or a switch-off. Only the IPv6 branch turns it on again.
  isns(kIsnsV6Switch, "off");
  if (count < 1 || count > 2) {
    TCIX_LOG(TCIX_LVL_ERROR, "Suspected number (%d) of online parameters\n", count);
    return TCIX_ERR_INVALID_PARAM;
  }
  if (cl_ReqHba(1, args) != TCIX_OK) {
    TCIX_LOG(TCIX_LVL_ERROR, "Invalid instance number\n");
    return TCIX_ERR_BAD_INSTANCE;
  }
  const int inst = port_slot();
  if (HBA_isIPv6Supported(inst) == 0) return TCIX_ERR_NOT_SUPPORTED;
  if (count == 1) return isns(kIsnsSwitch, "off");
  int rc = isns(kIsnsSwitch, "on");
  std::uint8_t address[16] = {};
  // Starts as neither family, and the parser's return value is not used: an address that leaves
  // this at -1 falls into the refusal below.
  int family = -1;
  IPaddStrToUintWithProtType(args[1], address, 0, &family);
  if (family == 6) {
    // Only a warning: the address is still staged for a port that has the protocol turned off.
    if (HBA_isIPv6Enabled(inst) == 0) TCIX_LOG(TCIX_LVL_WARNING, "Warning: NOT IPv6 Enabled HBA\n");
    if (rc == TCIX_OK) rc = isns(kIsnsAddr6, args[1]);
    // The IPv6 switch is staged even after an earlier failure, but its result counts only when
    // there was none.
    if (const int on = isns(kIsnsV6Switch, "on"); rc == TCIX_OK) rc = on;
  } else if (family == 4) {
    if (HBA_isIPv4Enabled(inst) == 0) TCIX_LOG(TCIX_LVL_WARNING, "Warning: NOT IPv4 Enabled HBA\n");
    if (rc == TCIX_OK) rc = isns(kIsnsAddr4, args[1]);
  } else {
    TCIX_LOG(TCIX_LVL_ERROR, "Invalid IP address\n");
    rc = TCIX_ERR_INVALID_PARAM;
  }
  // Staged even when the address was refused; the earlier failure still takes precedence in the
  // result.
  const int port = isns_server_port();
  return rc != TCIX_OK ? rc : port;
}

ZV_API int cl_isns6(void) {
  if (cmd_feature_suppressed(hba_isISNSFeatureSupportedAtDRVAPILevel(),
                             "DRVAPI RELATED: iSNS feature suppressed at DRVAPI level.\n"))
    return TCIX_OK;
  return HBAFW_iSNSSeti_CL_IPv6(port_slot());
}

// ---- Displays ------------------------------------------------------------------

ZV_API int cl_BootcodeDisp(void) {
  int rc = hbaBootcode_DisplayBootcodeByInstance(port_slot());
  // An unknown slot is reported as a bad HBA, the result cl_displayVPD also uses; other failures
  // pass unchanged.
  if (rc == TCIX_ERR_BAD_INSTANCE) rc = TCIX_ERR_BAD_HBA;
  pause_step();
  return rc;
}

ZV_API int cl_displayVPD(void) {
  // Whatever the reason of a failure, the command answers with the one bad-HBA result.
  const int rc = HBAFW_ShowVPDByInst(port_slot()) != TCIX_OK ? TCIX_ERR_BAD_HBA : TCIX_OK;
  pause_step();
  return rc;
}

// All three parts are shown; the first that failed gives the result, so a
// later part shown well does not hide it.
ZV_API int pinfo_implementation(int instance) {
  int rc = HBA_dispHBAInfoByInst(instance);
  // The call sits in the if's initializer, so the display runs before rc is tested and is not
  // skipped after a failure.
  if (const int port = HBA_dispPortInfoByInst(instance); rc == TCIX_OK) rc = port;
  if (const int net = HBA_DisplayHBANetSet(instance, 0); rc == TCIX_OK) rc = net;
  return rc;
}

ZV_API int cl_pinfo_params(int count, char** args) {
  // Keeps an empty command line from reaching the port check, with the same result as a bad port.
  if (count < 1) return TCIX_ERR_BAD_INSTANCE;
  return cl_ReqHba(count, args);
}

ZV_API int cl_pinfo(void) { return pinfo_implementation(port_slot()); }

ZV_API int cl_gcr_params(int count, char** args) {
  // Exactly two words: the port and the crash-record file.
  if (count != 2) return cl_usage(TCIX_SYN_GCR, TCIX_ERR_INVALID_PARAM);
  if (const int rc = cl_ReqHba(count, args); rc != TCIX_OK) return rc;
  return option(kOptCrashFile, args[1]);
}

ZV_API int cl_gcr(void) { return HBAFW_GetCrashRecByInst(port_slot()); }

ZV_API int cl_DispFWProp(void) {
  // Nothing is taken back from the display, so the command reports success whatever it showed.
  HBA_DisplayFirmwareProperties(port_slot());
  pause_step();
  return TCIX_OK;
}

}  // extern "C"
