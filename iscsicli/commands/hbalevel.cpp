// The adapter-level settings (alias, TCP window, reassembly timeout,
// reserved TCP word, delayed ACK): their table over the option table's value
// cells, the walks that apply them to a port's adapter record, the display
// and the dialog of the "HBA Level Parameters" menu.
#include <cstdio>
#include <cstring>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"

namespace {

// The option-table rows whose value cells these settings share.
constexpr int kOptAlias = 37;
constexpr int kOptWindow = 38;
constexpr int kOptReass = 46;
constexpr int kOptReserved = 49;
constexpr int kOptDelayedAck = 59;

// Delayed ACK has no field of its own but is bit 16 of ReservedTCPConfig. The row that replaces
// the whole word must therefore be walked before the row that sets or clears this bit, or the
// delayed ACK choice would be overwritten.
constexpr std::uint32_t kDelayedAckBit = 0x10000;
// The adapter record's alias holds 64 characters and its terminator.
constexpr std::size_t kAliasChars = sizeof(HBALEVELPARAMSISCSI::Alias) - 1;

// Set by every call of the alias setter; in this code only setHBAAliasModified can put it back to
// 0.
int g_aliasModified = 0;

paramEntry_t& opt(int n) { return paramTable[n]; }
bool given(int n) { return paramTable[n].value != nullptr; }
// Reads through the cell's pointer without a null test, as text does, so callers must ask given
// first.
std::int32_t number(int n) { return *static_cast<const std::int32_t*>(paramTable[n].value); }
const char* text(int n) { return static_cast<const char*>(paramTable[n].value); }

// A refused value leaves the cell empty, so a later walk cannot apply it.
int store(int n, const char* t, int type) {
  const int rc = FW_SetParam(t, type, &opt(n).value);
  if (rc != TCIX_OK) FW_clearParam(paramTable, n);
  return rc;
}

// The table's callbacks take an untyped record; walk passes them the port entry, and this cast
// relies on that.
hbaEntry_t* port_of(void* record) { return static_cast<hbaEntry_t*>(record); }
// Null means either no port or a port without an adapter record. Converters return on null before
// they reach mark, which dereferences hbaParms unchecked.
HBALEVELPARAMSISCSI* parms_of(hbaEntry_t* h) { return h != nullptr && h->hbaParms != nullptr ? &h->hbaParms->params : nullptr; }
void mark(hbaEntry_t* h) { h->hbaParms->modified = 1; }
// Gate for the reassembly timeout, the reserved word and delayed ACK: model 0x4032 or a
// second-generation chip. A null port counts as unsupported.
bool level_chip(const hbaEntry_t* h) {
  return h != nullptr && (h->hbaModel == 0x4032 || CORE_IsiSCSIGen2ChipSupported(h->hbaModel) != 0);
}

// ---- Alias -------------------------------------------------------------------

// An entered alias counts as an edit even when refused: the save then writes
// what the adapter record holds.
int SHBA_setHbaAlias(char* t) {
  g_aliasModified = 1;
  // An alias of 64 characters passes, one of 65 is refused. The cell is emptied on refusal so that
  // an alias accepted earlier is not applied in its place.
  if (t != nullptr && std::strlen(t) > kAliasChars) {
    FW_clearParam(paramTable, kOptAlias);
    return TCIX_ERR_INVALID_PARAM;
  }
  return store(kOptAlias, t, kParamText);
}
int SHBA_checkHbaAlias() {
  return given(kOptAlias) && std::strlen(text(kOptAlias)) <= kAliasChars ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
}
int SHBA_HbaAliasToHba(void* record, int) {
  hbaEntry_t* h = port_of(record);
  HBALEVELPARAMSISCSI* p = parms_of(h);
  if (p == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (SHBA_checkHbaAlias() != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
  // The field is zeroed first, so a short alias leaves no tail of a longer old one, and the last
  // byte stays zero as terminator because the check limits the copy to kAliasChars.
  std::memset(p->Alias, 0, sizeof p->Alias);
  std::memcpy(p->Alias, text(kOptAlias), std::strlen(text(kOptAlias)));
  mark(h);
  return TCIX_OK;
}
int SHBA_getHbaAlias(void* record, char* out) {
  HBALEVELPARAMSISCSI* p = parms_of(port_of(record));
  if (p == nullptr) return TCIX_ERR_BAD_INSTANCE;
  // The precision stops the read at 64 characters even if the record holds no terminator. The
  // caller's buffer must have room for 256 bytes, as the one in SHBA_DisplayHBAGroupSetting does.
  if (out != nullptr) std::snprintf(out, 256, "%.*s", static_cast<int>(kAliasChars), p->Alias);
  return TCIX_OK;
}

// ---- TCP maximum window size -------------------------------------------------

int SHBA_setTCPMaxWindowSize(char* t) { return store(kOptWindow, t, kParamNumber); }
// The upper limit is also the largest value the 16-bit record field can hold, so a value that
// passes here survives the cast in SHBA_MaxWinSizeToHba unchanged.
int SHBA_checkTCPMaxWindowSize() {
  return given(kOptWindow) && number(kOptWindow) >= 4096 && number(kOptWindow) <= 65535 ? TCIX_OK
                                                                                            : TCIX_ERR_INVALID_PARAM;
}
// Tests only that a value is present; the range is left to SHBA_checkTCPMaxWindowSize, which walk
// calls first. Another caller must do the same, or 65537 would be stored as 1.
int SHBA_MaxWinSizeToHba(void* record, int) {
  if (!given(kOptWindow)) return TCIX_ERR_INVALID_PARAM;
  hbaEntry_t* h = port_of(record);
  HBALEVELPARAMSISCSI* p = parms_of(h);
  if (p == nullptr) return TCIX_ERR_BAD_INSTANCE;
  p->TCPMaxWindowSize = static_cast<std::uint16_t>(number(kOptWindow));
  mark(h);
  return TCIX_OK;
}
// Numeric getters hand the value back as the return value and leave the text buffer alone, unlike
// the alias and reserved word getters, which fill the buffer and return a status.
int SHBA_getTCPMaxWindowSize(void* record, char*) {
  HBALEVELPARAMSISCSI* p = parms_of(port_of(record));
  return p == nullptr ? static_cast<int>(TCIX_ERR_BAD_INSTANCE) : static_cast<int>(p->TCPMaxWindowSize);
}

// ---- Fragment reassembly timeout ---------------------------------------------

int SHBA_setFragReassTimeout(char* t) { return store(kOptReass, t, kParamNumber); }
// A check has no port argument, so the model test uses the current port. The converter tests the
// model again on the port it is given, which may be a different one.
int SHBA_checkFragReassTimeout() {
  const hbaEntry_t* h = HBA_getCurrentHBA();
  if (h == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (!given(kOptReass) || !level_chip(h)) return TCIX_ERR_INVALID_PARAM;
  // The value as typed: a number past 16 bits must not pass as its low
  // bits (65576 is no 40).
  const std::int32_t v = number(kOptReass);
  return v >= 40 && v <= 600 ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
}
int SHBA_FragReassTimeoutToHba(void* record, int) {
  hbaEntry_t* h = port_of(record);
  HBALEVELPARAMSISCSI* p = parms_of(h);
  if (p == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (!level_chip(h)) return TCIX_ERR_MODEL_NOT_SUPPORTED;
  if (!given(kOptReass)) return TCIX_ERR_INVALID_PARAM;
  // The cast loses nothing once the check has held the value to 40 - 600.
  p->FragReassTimeout = static_cast<std::uint16_t>(number(kOptReass));
  mark(h);
  return TCIX_OK;
}
int SHBA_getFragReassTimeout(void* record, char*) {
  hbaEntry_t* h = port_of(record);
  HBALEVELPARAMSISCSI* p = parms_of(h);
  if (p == nullptr) return TCIX_ERR_BAD_INSTANCE;
  return level_chip(h) ? static_cast<int>(p->FragReassTimeout) : static_cast<int>(TCIX_ERR_INVALID_PARAM);
}

// ---- Reserved TCP configuration ----------------------------------------------

int SHBA_setReservedTCPConfig(char* t) {
  const hbaEntry_t* h = HBA_getCurrentHBA();
  if (h == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (t == nullptr || t[0] == '\0') return TCIX_ERR_INVALID_PARAM;
  if (!level_chip(h)) return TCIX_ERR_MODEL_NOT_SUPPORTED;
  std::uint32_t v = 0;
  if (CORE_verifyRestrictedHexStr(t, &v) != TCIX_OK) {
    FW_clearParam(paramTable, kOptReserved);
    return TCIX_ERR_INVALID_PARAM;
  }
  return store(kOptReserved, t, kParamText);
}
int SHBA_checkReservedTCPConfig() {
  const hbaEntry_t* h = HBA_getCurrentHBA();
  if (h == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (!given(kOptReserved)) return TCIX_ERR_INVALID_PARAM;
  if (!level_chip(h)) return TCIX_ERR_MODEL_NOT_SUPPORTED;
  std::uint32_t v = 0;
  return CORE_verifyRestrictedHexStr(text(kOptReserved), &v) == TCIX_OK ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
}
int SHBA_ReservedTCPConfigToHba(void* record, int) {
  hbaEntry_t* h = port_of(record);
  HBALEVELPARAMSISCSI* p = parms_of(h);
  if (p == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (!level_chip(h)) return TCIX_ERR_MODEL_NOT_SUPPORTED;
  std::uint32_t v = 0;
  if (!given(kOptReserved) || CORE_verifyRestrictedHexStr(text(kOptReserved), &v) != TCIX_OK)
    return TCIX_ERR_INVALID_PARAM;
  // Replaces all 32 bits, including the delayed ACK bit.
  p->ReservedTCPConfig = v;
  mark(h);
  return TCIX_OK;
}
int SHBA_getReservedTCPConfig(void* record, char* out) {
  hbaEntry_t* h = port_of(record);
  HBALEVELPARAMSISCSI* p = parms_of(h);
  if (p == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (!level_chip(h)) return TCIX_ERR_MODEL_NOT_SUPPORTED;
  // Padded to eight digits: a word with only the delayed ACK bit set shows as 0x00010000.
  if (out != nullptr) std::snprintf(out, 256, "0x%08x", static_cast<unsigned>(p->ReservedTCPConfig));
  return TCIX_OK;
}

// ---- Delayed ACK -------------------------------------------------------------

int SHBA_setHBA_Delayed_ACK(char* t) { return store(kOptDelayedAck, t, kParamOnOff); }
int SHBA_checkHBA_Delayed_ACK() {
  return given(kOptDelayedAck) && (number(kOptDelayedAck) == kParamOn || number(kOptDelayedAck) == kParamOff)
             ? TCIX_OK
             : TCIX_ERR_INVALID_PARAM;
}
// Changes one bit and keeps the rest of the reserved word. Switching off turns 0x00010005 into
// 0x00000005; switching on turns it back.
int SHBA_HBA_Delayed_ACKToHba(void* record, int) {
  hbaEntry_t* h = port_of(record);
  HBALEVELPARAMSISCSI* p = parms_of(h);
  if (p == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (!level_chip(h)) return TCIX_ERR_MODEL_NOT_SUPPORTED;
  const std::int32_t v = given(kOptDelayedAck) ? number(kOptDelayedAck) : 0;
  if (v == kParamOn) {
    p->ReservedTCPConfig |= kDelayedAckBit;
  } else if (v == kParamOff) {
    p->ReservedTCPConfig &= ~kDelayedAckBit;
  } else {
    return TCIX_ERR_INVALID_PARAM;
  }
  mark(h);
  return TCIX_OK;
}
int SHBA_getHBA_Delayed_ACK(void* record, char*) {
  hbaEntry_t* h = port_of(record);
  HBALEVELPARAMSISCSI* p = parms_of(h);
  if (p == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (!level_chip(h)) return TCIX_ERR_MODEL_NOT_SUPPORTED;
  return (p->ReservedTCPConfig & kDelayedAckBit) != 0 ? 1 : 0;
}

int noopRead() { return 0; }

// Values applied to one adapter are not carried to the next: the option
// cells are emptied once a walk or the dialog has applied them.
void clear_level_cells() {
  for (int n : {kOptAlias, kOptWindow, kOptReass, kOptReserved, kOptDelayedAck}) FW_clearParam(paramTable, n);
}

// Applies a table row by row to the port's record in memory. It stops at the first converter that
// fails and undoes nothing, so rows applied before it stay changed and marked for saving.
int walk(paramEntry_t* table, int instance, bool skip_hidden, const char* failure) {
  hbaEntry_t* h = HBA_getHBA(instance);
  if (h == nullptr || h->hbaParms == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (table == nullptr) return TCIX_OK;
  int rc = TCIX_OK;
  // Only a row with id -1 ends the loop, so any table passed in must have one.
  for (int i = 0; table[i].id != -1; ++i) {
    paramEntry_t& r = table[i];
    if (skip_hidden && r.mask == kParamHidden) continue;
    // A failed check is no error: it covers a setting that was not entered as well as one out of
    // range, and the record keeps its old value in both cases.
    if (r.check == nullptr || r.convert == nullptr || r.check() != TCIX_OK) continue;
    rc = r.convert(h, 0);
    if (rc != TCIX_OK) {
      TCIX_LOG(TCIX_LVL_LOW, "%s", failure);
      return rc;
    }
    // The converters of suphbaTable mark the record themselves; this line covers tables whose
    // converters do not.
    h->hbaParms->modified = 1;
  }
  return rc;
}

}  // namespace

// Fills the entry by position, so the argument order must follow the declaration of paramEntry_t.
#define SHBA_ROW(id, name, alias, prompt, type, set, check, conv, get, mask) \
  {id, name, alias, prompt, nullptr, type, 0, noopRead, set, check, conv, get, 0, mask, 0, 0}

extern "C" {

// Five settings, then end rows with id -1; the first of these stops the walks before the unfilled
// slots. The masks form the display and dialog groups: 0x40000 the alias, 0x80000 the three
// settings that need level_chip, 0x100000 the window. Row 3 must stay ahead of row 4, because both
// write ReservedTCPConfig.
ZV_EXPORT paramEntry_t suphbaTable[10] = {
    SHBA_ROW(0, "HBA_Alias", "HBAALIAS", "HBA Alias (HBA Level Parm)", kParamText, SHBA_setHbaAlias,
             SHBA_checkHbaAlias, SHBA_HbaAliasToHba, SHBA_getHbaAlias, 0x40000),
    SHBA_ROW(1, "HBA_TCP_Max_Window_Size", "HBATCPMWS", "TCPMaxWindowSize (HBA Level Parm)", kParamNumber,
             SHBA_setTCPMaxWindowSize, SHBA_checkTCPMaxWindowSize, SHBA_MaxWinSizeToHba, SHBA_getTCPMaxWindowSize,
             0x100000),
    SHBA_ROW(2, "HBA_Default_Fragment_Reass_Timeout", "HBADFRT", "Fragmentation Reassembly Timeout (HBA Level Parm)",
             kParamNumber, SHBA_setFragReassTimeout, SHBA_checkFragReassTimeout, SHBA_FragReassTimeoutToHba,
             SHBA_getFragReassTimeout, 0x80000),
    SHBA_ROW(3, "HBA_Reserved_TCP_Config", "HBARTCPC", "Reserved TCP Config (HBA Level Parm)", kParamText,
             SHBA_setReservedTCPConfig, SHBA_checkReservedTCPConfig, SHBA_ReservedTCPConfigToHba,
             SHBA_getReservedTCPConfig, 0x80000),
    SHBA_ROW(4, "HBA_Delayed_ACK", "HBADELACK", "Delayed ACK (HBA Level Parm)", kParamOnOff, SHBA_setHBA_Delayed_ACK,
             SHBA_checkHBA_Delayed_ACK, SHBA_HBA_Delayed_ACKToHba, SHBA_getHBA_Delayed_ACK, 0x80000),
    SHBA_ROW(-1, "-y", nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, kParamHidden),
    SHBA_ROW(-1, "-z", nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, kParamHidden),
};

ZV_API int getHBAAliasModified(void) { return g_aliasModified; }
ZV_API int setHBAAliasModified(int value) {
  g_aliasModified = value;
  return TCIX_OK;
}

// Leaves out hidden rows, which ParamsToHbaParms does not. The cells are emptied even when the
// walk fails, so a value left over from one port cannot reach the next.
ZV_API int SHBAParamsToHbaParams(paramEntry_t* table, int instance) {
  const int rc = walk(table, instance, true, "DBG:error putting value hba Params\n");
  if (table == suphbaTable) clear_level_cells();
  return rc;
}

ZV_API int ParamsToHbaParms(paramEntry_t* table, int instance) {
  const int rc = walk(table, instance, false, "DBG:error putting value in Params\n");
  // Only the adapter-level table uses these five cells, so a walk over another table leaves them
  // alone.
  if (table == suphbaTable) clear_level_cells();
  return rc;
}

ZV_API int SHBA_DisplayHBAGroupSetting(paramEntry_t* table, hbaEntry_t* hba, std::uint32_t group) {
  if (hba == nullptr) return TCIX_ERR_INVALID_PARAM;
  if (table == nullptr) return TCIX_OK;
  for (int i = 0; table[i].id != -1; ++i) {
    paramEntry_t& r = table[i];
    // A row must carry every bit of the group: 0x80000 selects rows 2, 3 and 4, while a group of 0
    // would select each row that is not hidden.
    if (r.mask == kParamHidden || (r.mask & group) != group) continue;
    char value[256] = {};
    // A value that cannot be read drops its line from the display without failing the group.
    if (HBA_getCharVal(&r, hba, value) != TCIX_OK) continue;
    const char* ro = (r.type & kParamReadOnly) != 0 ? "(*)" : "";
    // With field output on, only the values are printed, each followed by a bar, as in "4096|".
    // The string-only switch must go back to 0 afterwards, or later messages would be printed in
    // that mode too.
    if (checkFieldOutput() == TCIX_OK) {
      trace_set_display_str_only(1);
      TCIX_LOG(TCIX_LVL_INFO, "%s|", value);
      trace_set_display_str_only(0);
    } else {
      TCIX_LOG(TCIX_LVL_INFO, "%-35s :  %s%s\n", r.name, value, ro);
    }
  }
  return TCIX_OK;
}

ZV_API int SHBA_display_hbaparams(int instance) {
  hbaEntry_t* h = HBA_getHBA(instance);
  if (h == nullptr) return TCIX_ERR_BAD_INSTANCE;
  // The K7X test asks the current port, while the settings come from instance; the caller is
  // expected to have selected that port.
  const bool k7x = hba_isK7X(HBA_getCurrentInstance()) != 0;
  int rc = SHBA_DisplayHBAGroupSetting(suphbaTable, h, 0x40000);
  if (rc == TCIX_OK && level_chip(h) && !k7x) rc = SHBA_DisplayHBAGroupSetting(suphbaTable, h, 0x80000);
  if (rc == TCIX_OK && !k7x) rc = SHBA_DisplayHBAGroupSetting(suphbaTable, h, 0x100000);
  return rc;
}

ZV_API int SHBA_Display_hbaparms_hbaparams(int instance) {
  const hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  // Parameters the adapter did not give would show as zeros.
  if (!tcix::read_or_said(hba, tcix::Piece::adapter, "adapter-level parameters")) return TCIX_ERR_SDM_CALL;
  SHBA_display_hbaparams(instance);
  if (checkPause() == TCIX_OK) ui_pause(nullptr);
  return TCIX_OK;
}

ZV_API int SHBA_DisplayInstHBASet(int instance) {
  if (HBA_getHBA(instance) == nullptr) return TCIX_ERR_BAD_INSTANCE;
  TCIX_LOG(TCIX_LVL_INFO, "*** hba instance: %d\n", instance);
  return SHBA_Display_hbaparms_hbaparams(instance);
}

// Every port is shown; the first that could not be is the result.
ZV_API int SHBA_DisplayAllHBASet(void) {
  bool any = false;
  int result = TCIX_OK;
  for (int i = 0; i < kHbaTableSlots; ++i) {
    if (HBA_getHBA(i) == nullptr) continue;
    any = true;
    // Selected before the display because the K7X test looks at the current port. The selection
    // stays on the last port shown.
    HBA_setCurrentInstance(i);
    const int rc = SHBA_DisplayInstHBASet(i);
    if (result == TCIX_OK) result = rc;
  }
  if (!any) {
    TCIX_LOG(TCIX_LVL_INFO, "No HBAs Detected in system\n\n");
    return TCIX_ERR_NO_HBAS_DETECTED;
  }
  return result;
}

// One round of the dialog: HBA_readGrp asks for the group's rows, the walk moves the accepted
// values into the current port's record, and the table is cleared for the next group. With no
// current port it does nothing and answers OK.
ZV_API int HBALevelParam_readGrp(std::uint32_t group) {
  hbaEntry_t* h = HBA_getCurrentHBA();
  if (h == nullptr) return TCIX_OK;
  HBA_readGrp(group, suphbaTable, h);
  const int rc = SHBAParamsToHbaParams(suphbaTable, HBA_getCurrentInstance());
  FW_clearParamTbl(suphbaTable);
  return rc;
}

int SHBA_DisplayParams(void) {
  if (HBA_getCurrentHBA() == nullptr) return TCIX_ERR_BAD_INSTANCE;
  return SHBA_Display_hbaparms_hbaparams(HBA_getCurrentInstance());
}

// Asks group by group and stops at the first that fails; groups already applied stay in the
// record. A K7X port is asked for the alias only, other level_chip ports for all three groups, and
// the remaining models for the alias and the window.
int SHBA_ConfigureParams(void) {
  hbaEntry_t* h = HBA_getCurrentHBA();
  if (h == nullptr) return TCIX_ERR_BAD_INSTANCE;
  const bool k7x = hba_isK7X(HBA_getCurrentInstance()) != 0;
  int rc = HBALevelParam_readGrp(0x40000);
  if (rc == TCIX_OK && level_chip(h) && !k7x) rc = HBALevelParam_readGrp(0x80000);
  if (rc == TCIX_OK && !k7x) rc = HBALevelParam_readGrp(0x100000);
  return rc;
}

}  // extern "C"
