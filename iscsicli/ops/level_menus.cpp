// The host, adapter and port level menus, the link settings of a
// first-generation port, the exit handlers that offer to save, and the
// prompts through which every settings dialog asks for parameter values.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "port_maint.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"
#include "ops/chap/chap_ops.h"
#include "ops/targets/target_save.h"

#define OUT(...) TCIX_LOG(TCIX_LVL_INFO, __VA_ARGS__)

namespace {

constexpr const char* kNoPorts = "No HBAs Detected in system\n\n";
constexpr int kValueText = 256;
constexpr int kLine = 256;
constexpr int kShortLine = 128;
// Returned by HBA_readParam when the line is empty or input has ended. It is neither success nor a
// refusal: callers keep the current setting and skip the convert step.
constexpr int kEmptyAnswer = 44;
// This and the next two are positions in HBAParam, used directly as subscripts, so they must move
// with the rows if that table is reordered.
constexpr int kRowAutoNeg = 110;
constexpr int kRowLinkSpeed = 111;
constexpr int kRowFlowControl = 112;
constexpr std::uint16_t kFiber = 2;
// Bit 16 of ReservedTCPConfig. HBA_DelayedACK changes this bit alone, while HBA_ReservedTCPConfig
// overwrites the word that holds it.
constexpr std::uint32_t kDelayedAckBit = 0x10000;
constexpr const char* k4010Refused = "Link settings are not supported on the 0x4010 adapter.\n";

bool gen2(std::uint32_t model) { return CORE_IsiSCSIGen2ChipSupported(model) != 0; }

// An entry with tableInst -1 counts as no port, so callers have a single null test for both cases.
hbaEntry_t* current_port() {
  hbaEntry_t* hba = HBA_getCurrentHBA();
  return hba != nullptr && hba->tableInst != -1 ? hba : nullptr;
}

bool named(const paramEntry_t& row, const char* const* names, std::size_t n) {
  if (row.name == nullptr) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::strcmp(row.name, names[i]) == 0) return true;
  return false;
}
// Takes the list length from the array type, so a name can be added to a list without updating a
// count.
template <std::size_t N>
bool named(const paramEntry_t& row, const char* const (&names)[N]) {
  return named(row, names, N);
}

// Rows that answer 100 from their read when IPv6 is off or the address is
// configured automatically.
constexpr const char* kIPv6AutoRows[] = {"LOC_LINK_AUTO",        "ROUTABLE_AUTO",        "LDROUTER_AUTO",
                                         "IPv6_Addr_Local_link", "IPv6_Addr_Routable0",  "IPv6_Routable_Addr_1",
                                         "IPv6_Addr_Routable1",  "IPv6_Routable_Addr_2", "Default_IPv6_Router"};
// HBA_readGrp leaves these rows out when suppress_4_Gen2Chip() answers nonzero, and the next list
// when checkIfZIOSupported() does.
constexpr const char* kThrottleRows[] = {"ExeThrottle", "ET", "TGT_ExeThrottle", "TGTET"};
constexpr const char* kZioRows[] = {"FW_ZIO_Enable_Mode", "ZIOE", "ZIO"};
constexpr const char* kRouterRows[] = {"IPv6_Hop_Limit", "IPv6_ND_Reachable_Timer", "IPv6_ND_Retransmit_Timer"};

bool is(const paramEntry_t& row, const char* name) { return row.name != nullptr && std::strcmp(row.name, name) == 0; }

// Whether the group prompt leaves the row out without asking.
bool skipped_before_value(const paramEntry_t& row) {
  // The name test comes first, so the read callback runs only for the listed IPv6 rows and no
  // other row is read just to decide whether to ask.
  if (named(row, kIPv6AutoRows) && row.read != nullptr && row.read() == TCIX_ERR_INVALID_PARAM) return true;
  if (is(row, "ENABLE_4022IPV4") && checkENABLE_4022IPV4() != 0) return true;
  if (is(row, "AFW_Serlz_Task_Mngmt") && checkAFWSTM() != 0) return true;
  if (is(row, "AFW_Delayed_Ack") && checkAFWDACK() != 0) return true;
  if (is(row, "ENABLE_IPV6") && getOSChar() == 'l') return true;
  if (is(row, "K7X_TCP_Max_Window_Size") && hba_isK7X(HBA_getCurrentInstance()) == 0) return true;
  return false;
}

// The set callback with the text, then the check when the set took it.
int set_and_check(paramEntry_t& row, char* text) {
  // The check callback takes no argument and can judge only what set left behind, so it must not
  // run after a refused set. A row without a set callback refuses every answer.
  int rc = row.set != nullptr ? row.set(text) : TCIX_ERR_INVALID_PARAM;
  if (rc == TCIX_OK && row.check != nullptr) rc = row.check();
  return rc;
}

// The row must be an element of this same table, since the index is a pointer difference: the
// third row gives 2.
int row_index(const paramEntry_t* table, const paramEntry_t& row) { return static_cast<int>(&row - table); }

// Menus that need a current port.
int enter_with_port(menu_t* menu) {
  if (current_port() == nullptr) {
    OUT("%s", kNoPorts);
    pause_step();
    return TCIX_ERR_BAD_INSTANCE;
  }
  return ui_enterMenu(menu);
}

// Shared by the exit handlers. Only a result of exactly 1 from HBA_checkForChanges leads to the
// save question, and the menu is closed whatever comes of it. A negative instance means no current
// port, so there is nothing to ask about.
int leave(menu_t* menu) {
  const int instance = HBA_getCurrentInstance();
  if (instance >= 0 && HBA_checkForChanges(instance) == 1) HBA_askToSaveChanges(instance);
  menu->active = 0;
  return TCIX_OK;
}

// Passes a null port through, so a non-null result also proves that the port itself is non-null.
HBA_PARAMS* adapter_params(hbaEntry_t* hba) { return hba != nullptr ? hba->hbaParms : nullptr; }

bool read_line(char* line, int size) { return ui_readUserInput(line, size) == TCIX_OK; }

// A refused CHAP secret is not repeated: the line reaches the trace file too.
const char* shown_answer(const paramEntry_t& row, const char* answer) {
  // The row is recognised by its set callback, not its name, so any row that stores through
  // hbaChap_setSecret is masked.
  return row.set == hbaChap_setSecret ? "(not shown)" : answer;
}

// A whole decimal answer within [lo, hi].
bool number_in(const char* text, long lo, long hi, long* out) {
  // At most nine characters are taken, so the largest value, 999999999, fits even a 32-bit long
  // and strtol cannot overflow. Leading zeros count too: "0000000005" is refused. On any failure
  // *out is left untouched.
  if (text == nullptr || *text == '\0' || CORE_verifyNumStr(text) != 0 || std::strlen(text) > 9) return false;
  const long v = std::strtol(text, nullptr, 10);
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

int out_of_range() {
  TCIX_LOG(TCIX_LVL_ERROR, "%s", "Value out of range.\n");
  pause_step();
  return TCIX_ERR_INVALID_PARAM;
}

bool tcp_tuning_model(std::uint32_t model) { return model == 0x4032 || gen2(model); }

}  // namespace

// False for a null port, and for the same models that HBA_configPortInfoByHba turns away before
// asking anything.
bool tcix::link_settings_supported(const hbaEntry_t* hba) {
  return hba != nullptr && hba->hbaModel != 0x4010 && !gen2(hba->hbaModel);
}

extern "C" {

// ---- Values and prompts ---------------------------------------------------------

ZV_API int HBA_getCharVal(paramEntry_t* row, void* record, char* out) {
  // The out buffer must hold at least kValueText bytes. It is emptied before the row is examined
  // further, so a later failure leaves an empty string, not old text.
  if (row == nullptr || out == nullptr) return TCIX_ERR_INVALID_PARAM;
  out[0] = '\0';
  if (row->get == nullptr) return TCIX_ERR_INVALID_PARAM;
  // Only the low four bits choose the format; higher bits are flags, such as the 0x10 that
  // HBA_readGrp tests. A type of 0x13 is therefore handled as 3 and printed as on or off.
  switch (row->type & 0xF) {
    case 0:
    case 6:
      std::snprintf(out, kValueText, "%d", row->get(record, nullptr));
      return TCIX_OK;
    // The getter returns a signed int, so the cast matters for large values: -1 is shown as
    // 4294967295.
    case 14:
      std::snprintf(out, kValueText, "%u", static_cast<unsigned>(row->get(record, nullptr)));
      return TCIX_OK;
    case 3:
    case 7:
      std::snprintf(out, kValueText, "%s", row->get(record, nullptr) != 0 ? "on" : "off");
      return TCIX_OK;
    case 1:
    case 8:
    case 11:
    case 13: {
      // For text kinds the getter writes into the buffer and its return value is ignored. The last
      // byte is forced to zero afterwards so that the copy stops inside the buffer even when the
      // getter filled it.
      char text[kValueText + 1] = {};
      row->get(record, text);
      text[kValueText] = '\0';
      std::snprintf(out, kValueText, "%s", text);
      return TCIX_OK;
    }
    default:
      return TCIX_ERR_INVALID_PARAM;
  }
}

// Asks for each row of a group in table order, showing the current value as the default. Answers
// go to the row's set callback, not into the record, which is only read here to build the
// defaults. Refused answers are asked again and do not change the result, which is TCIX_OK.
ZV_API int HBA_readGrp(std::uint32_t group, paramEntry_t* table, void* record) {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "HBA_readGrp");
  if (table == nullptr || record == nullptr) {
    TCIX_LOG(TCIX_LVL_WARNING, "%s", "The above condition dataStruct != NULL && pt != NULL fails.\n");
    return TCIX_OK;
  }
  // The table has no length: a row with id -1 or with mask 0 ends the walk, so a mask of 0 cannot
  // be used to hide a row in the middle.
  for (paramEntry_t* row = table; row->id != -1 && row->mask != 0; ++row) {
    // A row must carry all bits of the group, not just one. With group 0x6, a mask of 0x2 is
    // passed over and 0xE is asked.
    if ((row->mask & group) != group || (row->type & 0x10) != 0) continue;
    char value[kValueText + 1] = {};
    const int got = HBA_getCharVal(row, record, value);
    if (skipped_before_value(*row) || got != TCIX_OK) continue;
    if (suppress_4_Gen2Chip() != 0 && named(*row, kThrottleRows)) continue;
    if (checkIfZIOSupported() != 0 && named(*row, kZioRows)) continue;
    for (;;) {
      if (named(*row, kRouterRows))
        OUT("%s [%s] %s:", row->name, value, "(router may override) ");
      else
        OUT("%s [%s] :", row->name, value);
      char answer[kLine + 1] = {};
      // End of input leaves only this row, with nothing set. The walk goes on, and the following
      // prompts end the same way if input stays closed.
      if (!read_line(answer, sizeof answer)) break;
      if (answer[0] == '\0') {
        // Enter passes the displayed value through set and check as if it had been typed. The
        // result is not examined, so a current value the row would refuse cannot trap the user in
        // the loop.
        set_and_check(*row, value);
        break;
      }
      const int rc = set_and_check(*row, answer);
      // Enter has already left the loop above, so the flag marks only a typed answer.
      if (is(*row, "TGT_TaskManagementTimeout")) {
        if (hbaEntry_t* hba = HBA_getCurrentHBA(); hba != nullptr) {
          hba->portConfigParams.taskMgmtTimeOutModified = 1;
          TCIX_LOG(TCIX_LVL_TRACE, "Value in hba->portConfigParams.taskMgmtTimeOutModified = %d\n",
                   hba->portConfigParams.taskMgmtTimeOutModified);
        }
      }
      if (rc == TCIX_OK) break;
      OUT("HBA parameter value %s invalid for %s.\n", shown_answer(*row, answer), row->name);
      FW_clearParam(table, row_index(table, *row));
    }
  }
  return TCIX_OK;
}

// Asks once for one row and leaves repetition to the caller. An accepted answer is held by the row
// only: the record is unchanged until the caller runs the row's convert, as
// HBA_configPortInfoByHba does.
ZV_API int HBA_readParam(void* record, paramEntry_t* table, int index, const char* format) {
  if (table == nullptr || index < 0) return TCIX_ERR_INVALID_PARAM;
  paramEntry_t& row = table[index];
  char value[kValueText + 1] = {};
  const int got = HBA_getCharVal(&row, record, value);
  if (got != TCIX_OK) return got;
  // The format is the caller's own text with one %s for the value.
  char prompt[kLine * 2] = {};
  std::snprintf(prompt, sizeof prompt, format != nullptr ? format : "%s", value);
  // The finished prompt is printed through "%s" so that a percent sign in the value is not taken
  // as a format.
  OUT("%s", prompt);
  char answer[kLine + 1] = {};
  if (!read_line(answer, sizeof answer) || answer[0] == '\0') return kEmptyAnswer;
  if (set_and_check(row, answer) != TCIX_OK) {
    TCIX_LOG(TCIX_LVL_ERROR, "HBA parameter value %s invalid for %s.\n", shown_answer(row, answer), row.name);
    FW_clearParam(table, index);
    return TCIX_ERR_INVALID_PARAM;
  }
  return TCIX_OK;
}

// Returns 1 for a match. Null and empty strings match nothing, not even each other, so an empty
// answer cannot pass for a keyword.
ZV_API int HBA_equal_case_insensitive(const char* a, const char* b) {
  if (a == nullptr || b == nullptr || *a == '\0' || *b == '\0') return 0;
  return std::strlen(a) == std::strlen(b) && strcasecmp(a, b) == 0 ? 1 : 0;
}

// ---- Pending changes and exit handlers -------------------------------------------

ZV_API int hbaParams_checkChanges(int instance) {
  const hbaEntry_t* hba = HBA_getHBA(instance);
  return hba != nullptr && hba->hbaParms != nullptr && hba->hbaParms->modified != 0 ? 1 : 0;
}

// Runs the checks in order and returns the first nonzero result unchanged, so later checks may not
// run and the caller does not learn which kind of change is pending.
ZV_API int HBA_checkForChanges(int instance) {
  // The link word the auto-negotiation, link speed and flow-control
  // settings change is a pending change like any other.
  const auto link = [](int inst) {
    const hbaEntry_t* hba = HBA_getHBA(inst);
    return hba != nullptr && hba->portConfigParams.modified != 0 ? 1 : 0;
  };
  // The last entry is a lambda, which converts to a plain function pointer only while it captures
  // nothing; this is why it takes the instance as a parameter.
  int (*const checks[])(int) = {HBAFW_checkHBAIFWChanges, hbaChap_checkChanges, hbaTgt_checkChanges,
                                hbaBootcode_checkChanges, hbaParams_checkChanges, link};
  for (auto check : checks)
    if (const int rc = check(instance); rc != 0) return rc;
  return 0;
}

// Exit handlers take no arguments, so each menu needs its own function to tell leave() which table
// to close.
ZV_API int HBA_linkConfigExitMenu(void) { return leave(&portLinkConfigTbl); }
ZV_API int HBA_HbaLevelParamsExitMenu(void) { return leave(&hbaLevelParamsTbl); }
ZV_API int HBA_HOSTLevelInfoAndOperationsExitMenu(void) { return leave(&hostLevelInfoAndOperationsTbl); }
ZV_API int HBA_HBALevelInfoAndOperationsExitMenu(void) { return leave(&hbaLevelInfoAndOperationsTbl); }
ZV_API int HBA_PORTLevelInfoAndOperationsExitMenu(void) { return leave(&portLevelInfoAndOperationsTbl); }

// ---- Menu entry points ------------------------------------------------------------

ZV_API int HBA_HOSTLevelInfoAndOperationsMenu(void) { return ui_enterMenu(&hostLevelInfoAndOperationsTbl); }
ZV_API int HBA_HbaLevelParametersMenu(void) { return ui_enterMenu(&hbaLevelParamsTbl); }
ZV_API int HBA_HBALevelInfoAndOperationsMenu(void) { return enter_with_port(&hbaLevelInfoAndOperationsTbl); }
ZV_API int HBA_PORTLevelInfoAndOperationsMenu(void) { return enter_with_port(&portLevelInfoAndOperationsTbl); }

ZV_API int HBA_PORTLevelLinkMenu(void) {
  const hbaEntry_t* hba = HBA_getCurrentHBA();
  // Tested before the port check, so such an adapter gets its own message and TCIX_OK. With no
  // current port the call falls through to enter_with_port, which reports that.
  if (hba != nullptr && gen2(hba->hbaModel)) {
    OUT("Port Link Settings Menu is not available for this adapter (%x)\n", hba->hbaModel);
    pause_step();
    return TCIX_OK;
  }
  return enter_with_port(&portLinkConfigTbl);
}

// ---- Link settings ------------------------------------------------------------------

ZV_API int HBA_dispConfigPortInfoByHba(hbaEntry_t* hba) {
  if (hba == nullptr) return TCIX_ERR_INVALID_PARAM;
  const std::uint32_t model = hba->hbaModel;
  // The refusal is shown as an error but returns TCIX_OK, so a caller cannot tell it from a
  // completed display by the result.
  if (model == 0x4010) {
    TCIX_LOG(TCIX_LVL_ERROR, "%s", k4010Refused);
    pause_step();
    return TCIX_OK;
  }
  if (model == 0x4022 || model == 0x4032 || gen2(model)) {
    const bool flow = HBAParam[kRowFlowControl].get(hba, nullptr) != 0;
    const bool autoneg = HBAParam[kRowAutoNeg].get(hba, nullptr) != 0;
    OUT("Portal Flow Control      : %s\n", flow ? "on" : "off");
    OUT("Auto-negotiate link speed: %s\n", autoneg ? "on" : "off");
    if (!autoneg) {
      // Indexed by the speed code, which is not in order of speed: code 1 is 100, code 2 is 10 and
      // code 3 is 1000. Codes outside 1 to 4 print as unknown.
      static constexpr const char* kSpeeds[] = {"unknown", "100", "10", "1000", "10000"};
      const int code = HBAParam[kRowLinkSpeed].get(hba, nullptr);
      OUT("Link Speed               : %s Mbs\n", code >= 1 && code <= 4 ? kSpeeds[code] : kSpeeds[0]);
    }
  }
  if (in_interactive_mode() == 0) return TCIX_OK;
  pause_step();
  return TCIX_OK;
}

ZV_API int HBA_dispConfigPortInfo(void) {
  hbaEntry_t* hba = current_port();
  return hba == nullptr ? TCIX_ERR_BAD_INSTANCE : HBA_dispConfigPortInfoByHba(hba);
}

// Asks in a fixed order: auto-negotiation, then a speed if that is off, then flow control. Each
// accepted answer is first held by its row and reaches the port record through convert, so a set
// without a convert changes nothing in the record.
ZV_API int HBA_configPortInfoByHba(hbaEntry_t* hba) {
  if (hba == nullptr) return TCIX_ERR_INVALID_PARAM;
  const std::uint32_t model = hba->hbaModel;
  if (model == 0x4010) {
    TCIX_LOG(TCIX_LVL_ERROR, "%s", k4010Refused);
    pause_step();
    return TCIX_OK;
  }
  if (gen2(model)) {
    TCIX_LOG(TCIX_LVL_TRACE, "This operation is not available for this adapter: %s (%x).\n", hba->modelName, model);
    OUT("This operation is not available for this adapter: %s.\n", hba->modelName);
    pause_step();
    return TCIX_OK;
  }
  paramEntry_t& autoRow = HBAParam[kRowAutoNeg];
  paramEntry_t& speedRow = HBAParam[kRowLinkSpeed];
  int rc = HBA_readParam(hba, HBAParam, kRowAutoNeg, "Auto-negotiate link speed [%s]: ");
  bool autoneg = false;
  bool speed_refused = false;
  if (rc == TCIX_OK) {
    // The new answer is read from the row's own storage because the record still holds the old
    // setting until convert runs on the next line.
    autoneg = autoRow.value != nullptr && *static_cast<const std::int32_t*>(autoRow.value) == 1;
    rc = autoRow.convert(hba, 0);
  } else if (rc == kEmptyAnswer) {
    // Enter keeps the current setting, so it is taken from the record and no convert is needed.
    autoneg = autoRow.get(hba, nullptr) != 0;
  }
  if (autoneg) {
    // Turning auto-negotiation on also stores speed code 5, replacing any fixed speed. The text
    // sits in a local array because set takes a writable char pointer.
    char all[] = "5";
    if (speedRow.set(all) == TCIX_OK) speedRow.convert(hba, 0);
  } else if (hba->PortalInfo.Type == kFiber) {
    // A fiber port runs at 1000 Mbps only; nothing to ask or apply.
    char gigabit[] = "3";
    speedRow.set(gigabit);
  } else {
    OUT("%s", "Which link speed should be set:\n\t1. 100 Mbs\n\t2. 10 Mbs\n");
    char answer[kLine + 1] = {};
    long speed = 0;
    // The menu numbers are the speed codes themselves, so the answer goes to set unchanged. The
    // range test must come first: 3 is a known code in the display table but is not offered here
    // and is refused.
    if (read_line(answer, sizeof answer) && number_in(answer, 1, 2, &speed) && speedRow.set(answer) == TCIX_OK) {
      speedRow.convert(hba, 0);
    } else {
      TCIX_LOG(TCIX_LVL_ERROR, "%s", "Invalid entry\n");
      // Kept apart from rc, which the flow control prompt below overwrites.
      speed_refused = true;
    }
  }
  rc = HBA_readParam(hba, HBAParam, kRowFlowControl, "Flow Control [%s]: ");
  if (rc == TCIX_OK) rc = HBAParam[kRowFlowControl].convert(hba, 0);
  // Enter at the flow control prompt also brings the restart notice, since an earlier answer in
  // this dialog may have changed the link settings.
  if (rc == TCIX_OK || rc == kEmptyAnswer)
    OUT("%s", "Port Configuration parameters require a system restart to take affect.\n");
  pause_step();
  // A refused speed stays the dialog's answer: an accepted flow control
  // after it must not read as success.
  return speed_refused ? TCIX_ERR_INVALID_PARAM : rc;
}

ZV_API int HBA_configPortInfo(void) {
  hbaEntry_t* hba = current_port();
  return hba == nullptr ? TCIX_ERR_BAD_INSTANCE : HBA_configPortInfoByHba(hba);
}

// ---- Adapter-level prompts ----------------------------------------------------------

ZV_API int SHBA_HbaLevelAlias(void) {
  HBA_PARAMS* p = adapter_params(current_port());
  // Covers both a missing port and a port without adapter parameters.
  if (p == nullptr) return TCIX_ERR_BAD_INSTANCE;
  OUT("%s", "Enter the desired HBA Level Alias: ");
  char answer[kShortLine + 1] = {};
  read_line(answer, sizeof answer);
  // The whole field is cleared first so that no tail of a longer old alias remains behind a short
  // one. Up to 64 characters are kept plus the terminator, so the field must hold 65 bytes. An
  // empty line stores an empty alias.
  std::memset(p->params.Alias, 0, sizeof p->params.Alias);
  std::snprintf(p->params.Alias, 65, "%.64s", answer);
  // Nothing is written to the adapter here. The mark makes hbaParams_checkChanges report a pending
  // change, and the menu's exit handler then offers to save.
  p->modified = 1;
  return TCIX_OK;
}

ZV_API int HBA_TCPMaxWindowSize(void) {
  HBA_PARAMS* p = adapter_params(current_port());
  if (p == nullptr) return TCIX_ERR_BAD_INSTANCE;
  OUT("%s", "Enter the desired TCPMaxWindowSize (range = 4096 - 65535): ");
  char answer[kShortLine + 1] = {};
  long v = 0;
  // An empty answer is out of range here, unlike in HBA_DelayedACK where it keeps the setting. The
  // upper limit of 65535 is also what makes the narrowing to 16 bits below lossless.
  if (!read_line(answer, sizeof answer) || !number_in(answer, 4096, 65535, &v)) return out_of_range();
  p->params.TCPMaxWindowSize = static_cast<std::uint16_t>(v);
  p->modified = 1;
  return TCIX_OK;
}

ZV_API int HBA_FragReassTimeout(void) {
  hbaEntry_t* hba = current_port();
  HBA_PARAMS* p = adapter_params(hba);
  // Must come before the model test: a non-null p guarantees that hba can be dereferenced.
  if (p == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (!tcp_tuning_model(hba->hbaModel)) return TCIX_ERR_MODEL_NOT_SUPPORTED;
  OUT("%s", "Enter the desired Fragmentation Reassembly Timeout (range = 4 - 60): ");
  char answer[kShortLine + 1] = {};
  long v = 0;
  if (!read_line(answer, sizeof answer) || !number_in(answer, 4, 60, &v)) return out_of_range();
  p->params.FragReassTimeout = static_cast<std::uint16_t>(v);
  p->modified = 1;
  return TCIX_OK;
}

ZV_API int HBA_DelayedACK(void) {
  hbaEntry_t* hba = current_port();
  HBA_PARAMS* p = adapter_params(hba);
  if (p == nullptr) {
    OUT("%s", kNoPorts);
    pause_step();
    return TCIX_ERR_BAD_INSTANCE;
  }
  if (!tcp_tuning_model(hba->hbaModel)) {
    OUT("%s", "Not supported for this HBA\n");
    pause_step();
    return TCIX_ERR_MODEL_NOT_SUPPORTED;
  }
  OUT("%s", "Enter the desired Delayed ACK Value [on|off] : ");
  char answer[kShortLine + 1] = {};
  // Returns before the modified mark, so Enter leaves no pending change behind.
  if (!read_line(answer, sizeof answer) || answer[0] == '\0') return TCIX_OK;
  if (HBA_equal_case_insensitive(answer, "on") != 0) {
    // Only one bit moves and the rest of the word is kept: 0x5 becomes 0x10005 with "on" and
    // returns to 0x5 with "off".
    p->params.ReservedTCPConfig |= kDelayedAckBit;
  } else if (HBA_equal_case_insensitive(answer, "off") != 0) {
    p->params.ReservedTCPConfig &= ~kDelayedAckBit;
  } else {
    OUT("%s", "Invalid Delayed ACK Value.\n");
    pause_step();
    return TCIX_ERR_INVALID_PARAM;
  }
  // Set for either keyword, even when the bit already had that value, so retyping the current
  // setting still counts as a pending change.
  p->modified = 1;
  return TCIX_OK;
}

ZV_API int HBA_ReservedTCPConfig(void) {
  hbaEntry_t* hba = current_port();
  HBA_PARAMS* p = adapter_params(hba);
  if (p == nullptr) {
    OUT("%s", kNoPorts);
    pause_step();
    return TCIX_ERR_BAD_INSTANCE;
  }
  if (!tcp_tuning_model(hba->hbaModel)) {
    OUT("%s", "Not supported for this HBA\n");
    return TCIX_ERR_MODEL_NOT_SUPPORTED;
  }
  OUT("%s", "Enter the desired Reserved TCP Config value : ");
  char answer[kShortLine + 1] = {};
  std::uint32_t v = 0;
  // The answer is read as hexadecimal, so "10000" means 0x10000. Nothing is stored unless the text
  // passes.
  if (!read_line(answer, sizeof answer) || CORE_verifyRestrictedHexStr(answer, &v) != 0) {
    OUT("%s", "Invalid TCP Config Value.\n");
    pause_step();
    return TCIX_ERR_INVALID_PARAM;
  }
  // Replaces the whole word, including the delayed ACK bit: entering 0 also undoes an earlier "on"
  // from HBA_DelayedACK.
  p->params.ReservedTCPConfig = v;
  p->modified = 1;
  return TCIX_OK;
}

}  // extern "C"
