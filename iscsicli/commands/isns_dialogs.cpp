// The iSNS settings dialogs of a port: whether to use iSNS, the server's
// IPv4 or IPv6 address and its port; what was entered goes into the port's
// iSNS settings in memory for the next save.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "port_maint.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"
#include "tcix/tcix_osdep.h"
#include "zv/export.h"

// Runs the iSNS questions for a port, staging answers in ISNSParam and converting them into the
// port's iSNS record only after the last question. The server-port preset and the address choice
// touch the record earlier, so a guard object holds a copy and puts it back unless the dialog ends
// well. Each dialog clears the shared table before its first question and again on the way out.
// The entry point without an argument picks the plain IPv4 dialog or the one offering both address
// families, by what the port supports.
#define OUT(...) TCIX_LOG(TCIX_LVL_INFO, __VA_ARGS__)

namespace {

constexpr int kRowSwitch = 0;
constexpr int kRowAddress = 1;
constexpr int kRowAddressIPv4 = 2;
constexpr int kRowAddressIPv6 = 3;
constexpr int kRowPort = 5;
// What the single-row reader answers when nothing was typed.
constexpr int kNothingTyped = 44;

enum class Ask { Kept, Entered, Refused, EndOfInput };

// Sorts the reader's result into four outcomes. End of input is tested before the nothing-typed
// code, so a closed stream is not taken for an empty answer; a last line that was accepted still
// counts as Entered, even with the end-of-file flag set.
Ask ask(hbaEntry_t* hba, int row, const char* format) {
  const int rc = HBA_readParam(&hba->IFW->iSNSInfo, ISNSParam, row, format);
  if (std::feof(stdin) != 0 && rc != TCIX_OK) return Ask::EndOfInput;
  if (rc == TCIX_OK) return Ask::Entered;
  if (rc == kNothingTyped) return Ask::Kept;
  return Ask::Refused;
}

// An answer staged in this dialog wins over the port's record, so the follow-up questions obey
// what was just typed.
bool chosen_on(hbaEntry_t* hba, int row) {
  const paramEntry_t& r = ISNSParam[row];
  if (r.value != nullptr) return *static_cast<const std::int32_t*>(r.value) == kParamOn;
  return r.get != nullptr && r.get(&hba->IFW->iSNSInfo, nullptr) != 0;
}

// Converts the given rows into the record, skipping those with no staged value, a failing check or
// no converter. Results are or-ed, so zero means that no converter failed, while a nonzero result
// may mix several codes.
int apply(hbaEntry_t* hba, std::initializer_list<int> rows) {
  int failed = 0;
  for (int row : rows) {
    paramEntry_t& r = ISNSParam[row];
    if (r.value == nullptr || (r.check != nullptr && r.check() != TCIX_OK) || r.convert == nullptr) continue;
    failed |= r.convert(&hba->IFW->iSNSInfo, 0);
  }
  // Marked even if a converter failed; the caller's guard then puts the old mark back.
  hba->IFW->isnsModified = 1;
  return failed;
}

// End of input, like a refused value, leaves with nothing applied.
int stop(Ask why) {
  FW_clearParamTbl(ISNSParam);
  if (why == Ask::Refused) {
    TCIX_LOG(TCIX_LVL_ERROR, "Invalid input.\n");
    pause_step();
  }
  return TCIX_ERR_INVALID_PARAM;
}

bool stops(Ask a) { return a == Ask::Refused || a == Ask::EndOfInput; }

std::string driver_text(const hbaEntry_t* hba) {
  // The length is bounded by the field size, so a version text that fills the field without a
  // terminator is not read past its end.
  return std::string(hba->PortalInfo.DriverVersion,
                     strnlen(hba->PortalInfo.DriverVersion, sizeof hba->PortalInfo.DriverVersion));
}

// A choice the dialog cannot take: the message, one key, -1.
int refuse_choice(const char* warning) {
  if (warning != nullptr) TCIX_LOG(TCIX_LVL_WARNING, "%s", warning);
  TCIX_LOG(TCIX_LVL_ERROR, "Invalid input.\n");
  OUT("Press a key to continue.\n");
  // Takes one character from stdin, so the message stays up until there is input.
  std::getchar();
  FW_clearParamTbl(ISNSParam);
  return -1;
}

// A dialog that is left early, or whose values the settings refuse, puts
// back what the server-port preset, the address choice or the applied rows
// changed in the port's iSNS settings.
struct RestoreUnlessKept {
  explicit RestoreUnlessKept(hbaEntry_t* h) : hba(h), saved(h->IFW->iSNSInfo), modified(h->IFW->isnsModified) {}
  ~RestoreUnlessKept() {
    if (keep) return;
    hba->IFW->iSNSInfo = saved;
    hba->IFW->isnsModified = modified;
  }
  // Not copyable, since a second copy would write the saved record back when it is destroyed too.
  RestoreUnlessKept(const RestoreUnlessKept&) = delete;
  RestoreUnlessKept& operator=(const RestoreUnlessKept&) = delete;
  hbaEntry_t* hba;
  SDM_ISNS_CONFIG saved;
  int modified;
  // False from the start, so each early return restores without further code; only a path that
  // ends well sets it.
  bool keep = false;
};

}  // namespace

extern "C" {

// Asks for the switch, then for address and port if iSNS is on. A port or driver without iSNS
// support is reported and answered with TCIX_OK, unlike in the two-family dialog, which returns an
// error.
ZV_API int HBAFW_IPv4iSNSSetByInst(int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr || hba->IFW == nullptr) return TCIX_ERR_BAD_HBA;
  const std::string driver = driver_text(hba);
  if (HBA_iSNSSupported(hba) == 0 || OSD_iSNSSupported(driver.c_str()) != 0) {
    OUT("ISNS not supported by driver version %s\n", driver.c_str());
    pause_step();
    return TCIX_OK;
  }
  FW_clearParamTbl(ISNSParam);
  // Must come before the first question, so the copy is taken before the port preset can change
  // the record.
  RestoreUnlessKept restore(hba);
  Ask a = ask(hba, kRowSwitch, "Use iSNS[%s]: ");
  if (stops(a)) return stop(a);
  bool changed = a == Ask::Entered;
  bool port_entered = false;
  if (chosen_on(hba, kRowSwitch)) {
    // The preset writes 3205 straight into the record when no port is known, which counts as a
    // change even if the user types nothing afterwards.
    if (setiSNSPortDefault(hba) == 1) changed = true;
    a = ask(hba, kRowAddress, "iSNS IP Address[%s]: ");
    if (stops(a)) return stop(a);
    changed |= a == Ask::Entered;
    a = ask(hba, kRowPort, "iSNS Port Number [%s]: ");
    if (stops(a)) return stop(a);
    port_entered = a == Ask::Entered;
    changed |= port_entered;
  }
  if (!changed) {
    restore.keep = true;
    FW_clearParamTbl(ISNSParam);
    return TCIX_OK;
  }
  // The port row is applied only if typed; a preset port is already in the record.
  const int rc = port_entered ? apply(hba, {kRowSwitch, kRowAddress, kRowPort}) : apply(hba, {kRowSwitch, kRowAddress});
  FW_clearParamTbl(ISNSParam);
  restore.keep = rc == TCIX_OK;
  return rc;
}

ZV_API int HBAFW_IPv6iSNSSetByInst(int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr || hba->IFW == nullptr) return TCIX_ERR_BAD_HBA;
  if (HBA_iSNSSupported(hba) == 0) {
    OUT("ISNS not supported %s\n", "");
    return TCIX_ERR_ISNS_NOT_SUPPORTED;
  }
  const std::string driver = driver_text(hba);
  if (OSD_iSNSSupported(driver.c_str()) != 0) {
    OUT("ISNS not supported by driver version %s\n", driver.c_str());
    pause_step();
    return TCIX_ERR_ISNS_NOT_SUPPORTED;
  }
  FW_clearParamTbl(ISNSParam);
  RestoreUnlessKept restore(hba);
  Ask a = ask(hba, kRowSwitch, "Use iSNS[%s]: ");
  if (stops(a)) return stop(a);
  bool changed = a == Ask::Entered;
  const bool use = chosen_on(hba, kRowSwitch);
  int choice = 0;
  bool port_entered = false;
  SDM_ISNS_CONFIG& isns = hba->IFW->iSNSInfo;
  if (use) {
    if (setiSNSPortDefault(hba) == 1) changed = true;
    OUT("Set IPv4 or IPv6 address: \n");
    char v4[64] = "0.0.0.0";
    if (isns.ipAddr.Type == 0) IPaddToStr(isns.ipAddr.IPAddress, v4, 4);
    OUT("1. IPv4 Address: %s\n", v4);
    char v6[128] = "";
    IPaddToStr(hba->IFW->IFW_image.IPv6iSNSServerIPAddr.IPAddress, v6, 6);
    OUT("2. IPv6 Address: %s\n", v6);
    OUT("Select 1 or 2 : ");
    char answer[129];
    if (ui_readUserInput(answer, sizeof answer) != TCIX_OK) return stop(Ask::EndOfInput);
    const bool digits = answer[0] != '\0' && std::strspn(answer, "0123456789") == std::strlen(answer);
    // Only a single digit counts: "2" gives '2' - '0' = 2, while "12", "x" and an empty line give
    // 0 and are refused below.
    choice = digits && std::strlen(answer) == 1 ? answer[0] - '0' : 0;
    if (choice != 1 && choice != 2) return refuse_choice(nullptr);
    if (choice == 1) {
      if (HBA_isIPv4Enabled(HBA_getCurrentInstance()) == 0) return refuse_choice("Warning: NOT IPv4 Enabled HBA\n");
      // An IPv6 server is offered as 0.0.0.0, not as its first four bytes;
      // it stays the server unless an IPv4 address is entered.
      const auto server = isns.ipAddr;
      if (server.Type == 1) {
        std::memset(isns.ipAddr.IPAddress, 0, sizeof isns.ipAddr.IPAddress);
        isns.ipAddr.Type = 0;
      }
      a = ask(hba, kRowAddressIPv4, "iSNS IPv4 Address [%s]: ");
      // Put back before the answer is looked at, so it holds on each path; a typed address waits
      // in the table until it is applied below.
      isns.ipAddr = server;
      if (stops(a)) return stop(a);
      changed |= a == Ask::Entered;
    } else {
      if (HBA_isIPv6Enabled(HBA_getCurrentInstance()) == 0) return refuse_choice("Warning: NOT IPv6 Enabled HBA\n");
      a = ask(hba, kRowAddressIPv6, "iSNS IPv6 Address [%s]: ");
      if (stops(a)) return stop(a);
      changed |= a == Ask::Entered;
    }
    a = ask(hba, kRowPort, "iSNS Port Number [%s]: ");
    if (stops(a)) return stop(a);
    port_entered = a == Ask::Entered;
    changed |= port_entered;
  }
  if (!changed) {
    // Nothing was entered or preset, so the record is as it was and needs no restoring.
    restore.keep = true;
    FW_clearParamTbl(ISNSParam);
    return TCIX_OK;
  }
  // The address rows set the family with the address they put; a choice
  // answered with nothing keeps the server and its family as they were.
  int rc = apply(hba, {kRowSwitch});
  if (choice == 1) rc |= apply(hba, {kRowAddressIPv4});
  if (choice == 2) rc |= apply(hba, {kRowAddressIPv6});
  if (port_entered) rc |= apply(hba, {kRowPort});
  FW_clearParamTbl(ISNSParam);
  // A failure in one of the rows undoes them all, so the record is never left half updated.
  restore.keep = rc == TCIX_OK;
  return rc;
}

ZV_API int HBAFW_iSNSSet(void) {
  const int instance = HBA_getCurrentInstance();
  hbaEntry_t* hba = HBA_getHBA(instance);
  // An unknown instance goes this way too, and the IPv4 dialog answers it with TCIX_ERR_BAD_HBA.
  if (hba == nullptr || hba->IPv6Supported == 0) return HBAFW_IPv4iSNSSetByInst(instance);
  const bool no_v6 = HBA_isIPv6Enabled(instance) == 0;
  const bool no_v4 = HBA_isIPv4Enabled(instance) == 0;
  if (no_v6) TCIX_LOG(TCIX_LVL_WARNING, "Warning: NOT IPv6 Enabled HBA\n");
  if (no_v4) TCIX_LOG(TCIX_LVL_WARNING, "Warning: NOT IPv4 Enabled HBA\n");
  // One disabled family only brings a warning, as the other can still be chosen; with both
  // disabled no address could be accepted, so the dialog is not started.
  if (no_v6 && no_v4) {
    OUT("Press a key to continue.\n");
    std::getchar();
    return TCIX_ERR_INVALID_PARAM;
  }
  return HBAFW_IPv6iSNSSetByInst(instance);
}

}  // extern "C"
