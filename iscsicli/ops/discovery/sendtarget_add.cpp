// Adding a send target: a persistent one is a target entry without a name
// that the adapter keeps and queries itself; a non-persistent one lives in
// the send-target list and is queried at the next discovery run.
#include <cstdio>
#include <cstring>

#include "chap/chap_ops.h"
#include "commands/options.h"
#include "commands/tgtparam.h"
#include "diag/addrtext/addrtext.h"
#include "disco_ops.h"
#include "ops/port_maint.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "targets/tgt_ops.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"

namespace {

constexpr std::uint32_t kNotSupported = 0x20000066;
constexpr int kNotTyped = 44;
constexpr int kAnswerChars = 128;
constexpr std::uint32_t kGroupIPv4 = 0x40;
constexpr std::uint32_t kGroupIPv6 = 0x80;
constexpr std::uint16_t kOptionChap = 0x80;
constexpr std::uint16_t kOptionBidi = 0x10;
// The on/off rows hold 1 for on and 2 for off, not 1 and 0, so their values have to be compared
// with these and not tested as true or false.
constexpr std::int32_t kOn = 1;
constexpr std::int32_t kOff = 2;

// The firmware's SendTargets support, asked once per port and remembered;
// a failed probe is not. 0, 102 or 109.
int firmware_check(hbaEntry_t* hba) {
  if (hba->sendTgtDiscoState == kSendTgtUntried) {
    // Without a result area the device library only asks whether the
    // exchange is there, on either driver road; an area too small for one
    // record would be overrun by an actual answer.
    ISCSIIPADDR none{};
    std::uint32_t count = 1;
    const SDMGT_STATUS st = SDSetSendTarget(hba->device, none, 0, 0, nullptr, &count);
    if (st == kNotSupported) {
      hba->sendTgtDiscoState = kSendTgtUnsupported;
    } else if (st == SDMGT_NONE) {
      hba->sendTgtDiscoState = kSendTgtSupported;
    } else {
      TCIX_LOG(TCIX_LVL_ERROR, "Firmware Check for Send Targets Discovery Failed\n");
      tcix::tgt_pause(true);
      return TCIX_ERR_SDM_CALL;
    }
  }
  // Stands outside the probe so that a remembered refusal is reported at each call, without asking
  // the adapter again.
  if (hba->sendTgtDiscoState == kSendTgtUnsupported) {
    TCIX_LOG(TCIX_LVL_INFO,
             "The Firmware on this HBA does not support Send Targets Discovery.\nPlease upgrade the firmware to use the "
             "function.\n");
    tcix::tgt_pause(true);
    return TCIX_ERR_FW_UPDATE;
  }
  return TCIX_OK;
}

// An answer read at a question; false at end of input.
bool ask(const char* question, char* answer) {
  TCIX_LOG(TCIX_LVL_INFO, "%s", question);
  return ui_readUserInput(answer, kAnswerChars) == TCIX_OK;
}

// Pressing Enter counts as yes. End of input does not, because callers give up when ask returns
// false and never get here.
bool yes_or_empty(char* answer) { return answer[0] == 0 || utils_theAnswerIsYES(answer) != 0; }

// Null as long as the row has no value, so callers test the pointer before they read through it.
const std::int32_t* onoff(int row) { return static_cast<const std::int32_t*>(TgtParam[row].value); }

// The text goes through the row's own setter, so a value the setter refuses comes back as false,
// as does a row without a setter.
bool set_row(int row, const char* text) {
  paramEntry_t& r = TgtParam[row];
  return r.set != nullptr && r.set(const_cast<char*>(text)) == TCIX_OK;
}

// The CHAP questions: 0 with "-CE" and the bidirectional row set (or "-CE"
// cleared when no CHAP is wanted), 100 when the choice fails.
int ask_chap(hbaEntry_t* hba, char* bidi) {
  // The bidirectional answer is also left in the caller's buffer: the parameter rows are cleared
  // before a persistent entry reads its CHAP settings, and the caller sets the row again from
  // there.
  char answer[kAnswerChars + 1] = {};
  if (!ask("Does the send target require CHAP?", answer)) return TCIX_ERR_INVALID_PARAM;
  if (!yes_or_empty(answer)) {
    // A number left from an earlier command is not this target's choice.
    FW_clearParam(paramTable, kOptChapEntry);
    return TCIX_OK;
  }
  int slot = -1;
  // With 1 a slot was chosen and the questions go on; 3 ends the command because there is no CHAP
  // entry to link; 4 carries on without CHAP; anything else ends the command.
  switch (hbaChap_promptUserForLocalChap(hba->tableInst, &slot)) {
    case 1:
      break;
    case 3:
      TCIX_LOG(TCIX_LVL_INFO, "A chap entry needs to be added before ");
      TCIX_LOG(TCIX_LVL_INFO, "attempting to link to a target.\n");
      tcix::tgt_pause(true);
      return TCIX_ERR_INVALID_PARAM;
    case 4:
      FW_clearParam(paramTable, kOptChapEntry);
      return TCIX_OK;
    default:
      return TCIX_ERR_INVALID_PARAM;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%d", slot);
  // The slot is handed over as text through the option's setter, so the code that follows reads it
  // from the same place as a number typed with "-CE".
  paramEntry_t& ce = paramTable[kOptChapEntry];
  if (ce.set == nullptr || ce.set(text) != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
  if (promptUserFor_BIDI(bidi) != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
  // This is only a warning: the choice "on" is kept and the send target is still added.
  if (std::strcmp(bidi, "on") == 0 && hbaChap_countBIDIChaps(hba->tableInst) == 0) {
    TCIX_LOG(TCIX_LVL_INFO, "Warning: A BIDI chap entry needs to be added before ");
    TCIX_LOG(TCIX_LVL_INFO, "attempting to link to a target.\n");
  }
  set_row(TGTP_Bidi_CHAP, bidi);
  return TCIX_OK;
}

// 0 when the option has no value, which the persistent road reads as no CHAP.
int chap_entry() {
  const paramEntry_t& ce = paramTable[kOptChapEntry];
  return ce.value != nullptr ? *static_cast<const std::int32_t*>(ce.value) : 0;
}

// The address typed for the new send target: 0, or 100 when none was.
int entered_address(int ipv6, ISCSIIPADDR* out) {
  // The IPv6 row is used only when IPv6 was asked for and the row has a value; otherwise the IPv4
  // row is read.
  const void* v6 = TgtParam[TGTP_IPv6_Address].value;
  const void* v4 = TgtParam[TGTP_TargetIPAddress].value;
  const void* from = ipv6 != 0 && v6 != nullptr ? v6 : v4;
  if (from == nullptr) return TCIX_ERR_INVALID_PARAM;
  *out = ISCSIIPADDR{};
  // The full address field is copied for both kinds. The structure is zeroed before, because the
  // duplicate check compares it byte by byte and leftover bytes would hide a match.
  std::memcpy(out->IPAddress, from, sizeof out->IPAddress);
  out->Type = static_cast<std::uint16_t>(ipv6 != 0 ? 1 : 0);
  return TCIX_OK;
}

}  // namespace

extern "C" {

// Looks in both places a send target can live: the target table for persistent ones and the port's
// list for the others. The result is 0 when the address is new. The table has to be read first, or
// a persistent send target could be overlooked.
ZV_API int checkDupSendTgt(hbaEntry_t* hba, ISCSIIPADDR address) {
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (const int rc = tcix::tgt_table_read(hba, "; no send target was added."); rc != TCIX_OK) return rc;
  bool dup = false;
  for (int id = 0; id < kTgtSlots && !dup; ++id) {
    const DEVICEENTRYISCSI* d = hba->TgtTbl[id].dev;
    // A persistent send target is an entry in use without a name; a named target at the same
    // address is no duplicate. The compare covers the whole structure, so the address kind has to
    // match too.
    dup = d != nullptr && d->DeviceState != 0 && d->EntryInfo.iSCSIName[0] == 0 &&
          std::memcmp(&d->EntryInfo.IPAddr, &address, sizeof address) == 0;
  }
  for (const sendTarget_t* s = hba->sendTgtList; s != nullptr && !dup; s = s->next)
    dup = std::memcmp(&s->IPAddr, &address, sizeof address) == 0;
  if (!dup) return TCIX_OK;
  TCIX_LOG(TCIX_LVL_INFO,
           "The target IP Address entered is a duplicate with\nanother send target. Please enter a new IP Address.\n");
  return TCIX_ERR_BAD_TGT;
}

// Appends the send target to the port's list, which owns it from then on, and fills in its CHAP
// settings. The CHAP entry comes from the command options in any case, while the bidirectional row
// comes from params, or from TgtParam when params is null.
ZV_API void ParamsToSendTarget(paramEntry_t* params, hbaEntry_t* hba, sendTarget_t* sendTarget) {
  if (hba == nullptr || sendTarget == nullptr) return;
  tcix::send_target_append(hba, sendTarget);
  if (paramTable[kOptChapEntry].value != nullptr) sendTarget->chapIndex = static_cast<std::uint16_t>(chap_entry());
  const paramEntry_t& bidi = (params != nullptr ? params : TgtParam)[TGTP_Bidi_CHAP];
  if (bidi.value != nullptr) {
    const std::int32_t v = *static_cast<const std::int32_t*>(bidi.value);
    // A row that holds neither on nor off leaves the setting as it is.
    if (v == kOn) sendTarget->bidiChap = 1;
    else if (v == kOff) sendTarget->bidiChap = 0;
  }
}

ZV_API int hbaTgtDisco_AddSendTgt(void) { return hbaTgtDisco_AddSendTgt_impl(1); }

// Gathers the address and CHAP choice first, from questions or from the command line, and then
// adds a persistent entry or a list element. Only the questions can ask for a persistent one; the
// command line adds a non-persistent send target.
ZV_API int hbaTgtDisco_AddSendTgt_impl(int interactive) {
  hbaEntry_t* hba = HBA_getCurrentHBA();
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (hba_suppress_InteractiveSendTargets_For_drvapi() == 1) {
    TCIX_LOG(TCIX_LVL_INFO, "Feature not supported for this release.\n");
    return TCIX_ERR_OPERATION_NOT_SUPPORTED;
  }
  const SDMGT_HANDLE device = HBA_GetDevice(hba->tableInst);
  auto* ddb = static_cast<DEVICEENTRYISCSI*>(tcix_CoreZMalloc(sizeof(DEVICEENTRYISCSI)));
  if (ddb == nullptr) {
    TCIX_LOG(TCIX_LVL_ERROR, "Unable to allocate memory for size ret=0x%x\n",
             static_cast<unsigned>(sizeof(DEVICEENTRYISCSI)));
    return TCIX_ERR_NO_MEMORY;
  }
  int id = -1;
  // Frees the entry and returns the code. It is meant for the time this function still owns ddb,
  // which ends at the table placement or at the free in the non-persistent branch.
  auto fail = [&](int rc) {
    tcix_CoreFree(ddb);
    if (interactive != 0) tcix::tgt_pause(true);
    return rc;
  };
  bool persistent = false;
  int ipv6 = 0;
  char bidi[8] = {};
  if (interactive != 0) {
    char answer[kAnswerChars + 1] = {};
    if (!ask("Do you want this new send target to be auto-login and persistent?", answer))
      return fail(TCIX_ERR_INVALID_PARAM);
    persistent = yes_or_empty(answer);
    if (!persistent) {
      // Asked before the other questions, so nobody types an address for a discovery the firmware
      // cannot run. A persistent send target is queried by the adapter itself and skips this.
      const int rc = firmware_check(hba);
      if (rc != TCIX_OK) return fail(rc);
    }
    if (hba->IPv6Supported == 1) {
      const int rc = HBA_readParam(ddb, TgtParam, TGTP_DDB_IPv6, "IPv6 Target? [%s]: ");
      // No typed answer counts as "off", so the new send target is an IPv4 one unless IPv6 is
      // chosen.
      if (rc == kNotTyped) set_row(TGTP_DDB_IPv6, "off");
      else if (rc != TCIX_OK) return fail(TCIX_ERR_INVALID_PARAM);
      ipv6 = onoff(TGTP_DDB_IPv6) != nullptr && *onoff(TGTP_DDB_IPv6) == kOn ? 1 : 0;
    }
    HBA_readGrp(ipv6 != 0 ? kGroupIPv6 : kGroupIPv4, TgtParam, ddb);
    // An empty answer keeps the blank address the prompt showed: no portal.
    const void* typed = TgtParam[ipv6 != 0 ? TGTP_IPv6_Address : TGTP_TargetIPAddress].value;
    static constexpr std::uint8_t kBlank[16] = {};
    if (typed == nullptr || std::memcmp(typed, kBlank, sizeof kBlank) == 0) {
      TCIX_LOG(TCIX_LVL_INFO, "You must enter an IP Address\n");
      return fail(TCIX_ERR_INVALID_PARAM);
    }
    const int chap = ask_chap(hba, bidi);
    if (chap != TCIX_OK) return fail(chap);
  } else {
    // The address text decides the kind here: 1 is IPv6, which the port must support, and -1 also
    // covers a missing address option and ends the command.
    const paramEntry_t& ip = paramTable[kOptIP];
    const int kind = ip.value != nullptr ? determine_DDB_v6ddbFlag(static_cast<const char*>(ip.value)) : -1;
    if (kind == 1 && hba->IPv6Supported != 1) return fail(TCIX_ERR_INVALID_PARAM);
    if (!set_row(TGTP_DDB_IPv6, kind == 1 ? "on" : "off") || kind == -1) return fail(TCIX_ERR_INVALID_PARAM);
    ipv6 = kind;
  }
  ISCSIIPADDR address{};
  if (entered_address(ipv6, &address) != TCIX_OK) return fail(TCIX_ERR_INVALID_PARAM);

  int rc = TCIX_OK;
  if (persistent) {
    // A free ID taken from a table read in part may be a target's the table
    // missed: the new entry would take its place.
    rc = tcix::tgt_table_read(hba, "; no send target was added.");
    if (rc != TCIX_OK) return fail(rc);
    id = tcix::tgt_free_id(hba->TgtTbl, kTgtPersistent, hba);
    // Fills the whole entry with defaults, so it has to run before the ID, the state and the typed
    // rows are written into it.
    const SDMGT_STATUS st = SDGetDefaultDDBEntry(device, ddb, static_cast<std::uint32_t>(ipv6));
    if (st != SDMGT_NONE) {
      TCIX_LOG(TCIX_LVL_ERROR, "SDGetDefaultDDBEntry return code = 0x%x\n", static_cast<unsigned>(st));
      CORE_setExtErrStrCopy(SDGetErrorStringiSCSI(st));
      return fail(TCIX_ERR_EXTENDED);
    }
    if (id < 0) return fail(TCIX_ERR_TABLE_FULL);
    rc = checkDupSendTgt(hba, address);
    if (rc != TCIX_OK) return fail(rc);
    ddb->TargetID = static_cast<std::uint32_t>(id);
    ddb->DeviceState = kStateNoSession;
    ddb->DDBLink = kLinkPersistent;
    // A value the new entry refuses leaves the table as it was.
    rc = tcix::tgt_convert_rows(TgtParam, ddb, nullptr);
    // The rows are cleared on failure too, so the next command does not start with this one's
    // values.
    FW_clearParamTbl(TgtParam);
    if (rc != TCIX_OK) return fail(rc);
    // The table holds the entry from here on. The CHAP fields below are still written through ddb,
    // and fail can no longer be used.
    tcix::tgt_place(hba->TgtTbl[id], ddb);
    // The clearing above also dropped the bidirectional answer, so it is put back from the buffer.
    // An empty buffer means the question was not answered.
    if (bidi[0] != 0) set_row(TGTP_Bidi_CHAP, bidi);
    if (chap_entry() > 0) {
      ddb->CHAPTableIndex = static_cast<std::uint16_t>(chap_entry());
      ddb->DeviceInfo.iSCSIOptions = static_cast<std::uint16_t>(ddb->DeviceInfo.iSCSIOptions | kOptionChap);
      if (onoff(TGTP_Bidi_CHAP) != nullptr && *onoff(TGTP_Bidi_CHAP) == kOn)
        ddb->DeviceInfo.iSCSIOptions = static_cast<std::uint16_t>(ddb->DeviceInfo.iSCSIOptions | kOptionBidi);
    }
    hba->TgtTbl[id].modified = 1;
  } else {
    // Allocated while ddb is still owned, so that fail can handle short memory; after that ddb is
    // freed and the branch does its own cleanup.
    auto* s = static_cast<sendTarget_t*>(tcix_CoreZMalloc(sizeof(sendTarget_t)));
    if (s == nullptr) return fail(TCIX_ERR_NO_MEMORY);
    tcix_CoreFree(ddb);
    ddb = nullptr;
    // In the menu this normally finds the answer remembered from before the questions; on the
    // command line it is the first time the firmware is checked.
    rc = firmware_check(hba);
    if (rc == TCIX_OK) {
      s->IPAddr = address;
      rc = checkDupSendTgt(hba, s->IPAddr);
    }
    if (rc != TCIX_OK) {
      tcix_CoreFree(s);
      if (interactive != 0) tcix::tgt_pause(true);
      return rc;
    }
    // The list owns s after this call, so it must not be freed any more. The rows are cleared only
    // afterwards, because the call still reads the bidirectional one.
    ParamsToSendTarget(TgtParam, hba, s);
    FW_clearParamTbl(TgtParam);
    s->modified = 1;
  }
  if (interactive != 0) tcix::tgt_pause(true);
  return rc;
}

}  // extern "C"
