// Port configuration on both protocols: what a port may be set to, what it
// is set to, and writing the fields that changed.
#include "zsw_portconfig.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zsw_lib.h"
#include "zsw_smlmsg.h"
#include "zsw_switch.h"
#include "zsw_trace.h"

namespace {

// Upper limit in milliseconds passed to the group exchanges, the utility message exchanges and the
// simple configuration commands in this code.
constexpr std::uint32_t kConfigExchangeMs = 5000;

// Owns one SML message group for the length of a function. The callers return early from many
// places, and the destructor frees the group on each of those paths.
struct Group {
  ZSW_SML_MSGGROUP_T* g;
  // Creation can fail and leave g null; callers test it and return ZSW_ERR_MEMORY_ALLOC_ERROR
  // before adding a command.
  explicit Group(ZSW_MSGGROUP_TYPE_T type) : g(zsw_smlMgCreate(type)) {}
  ~Group() {
    if (g != nullptr) zsw_smlMgFree(g);
  }
  // A copy would hold the same pointer and free the group a second time, so copying is ruled out.
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;
};

// Sends one of the switch's session commands as an attribute set with an empty value. The return
// code is the whole answer.
ZSW_RESULT_T setCommand(ZSW_CONNECTION_T* connection, const char* command) {
  ZSW_SML_STR value{};
  return zsw_smlSetAttribute(connection, command, value);
}

// A command too long for the switch fails when added instead of being cut
// into a different one.
template <typename... Args>
ZSW_RESULT_T addCommand(ZSW_SML_MSGGROUP_T* group, const char* format, Args... args) {
  char command[1024];
  const int n = std::snprintf(command, sizeof command, format, args...);
  // snprintf returns the length the full text would have had. With 1024 bytes the longest command
  // that fits is 1023 characters, as one byte goes to the terminator; a result of 1024 is already
  // a cut text.
  if (n < 0 || n >= static_cast<int>(sizeof command)) return ZSW_ERR_INVALID_SML_CMD_LEN;
  return zsw_smlMgAddCommand(group, command);
}

// The index is the position at which the command was added to the group, counted from 0. A failed
// answer gives false, which lets callers treat an item the switch lacks as absent instead of
// ending the whole read.
bool readable(ZSW_SML_MSGGROUP_T* group, int index, char** value) {
  return zsw_smlMgResponseVal(zsw_smlMgGetResponse(group, index), value) == ZSW_SUCCESS;
}

// A setting can be edited when the switch lists more than one value for it. "True,False" has a
// comma and counts as a choice; "True" alone, or an answer that cannot be read, does not.
bool offersChoice(ZSW_SML_MSGGROUP_T* group, int index) {
  char* v = nullptr;
  return readable(group, index, &v) && std::strchr(v, ',') != nullptr;
}

// Decimal with an optional sign and the leading digits; no digits read 0.
std::uint32_t leadingDecimal(const char* text) {
  // Parsing in 64 bits keeps the full unsigned 32-bit range, so "4294967295" survives. A negative
  // text wraps: "-1" also gives 4294967295. Text after the digits is ignored, so "16 credits"
  // reads as 16.
  return static_cast<std::uint32_t>(std::strtoll(text, nullptr, 10));
}

// Just the exact value ZSW_TRUE counts as true. Comparing two flags through this function treats
// any two other values as the same.
bool isTrue(ZSW_BOOLEAN_T b) { return b == ZSW_TRUE; }

}  // namespace

// Runs one configuration edit from start to end: take the admin role, open the edit, send the
// group, check the answers, save, activate, release the role. The caller has already filled the
// group with set commands. Once the role is taken, every path reaches the release, since a return
// in between would leave it held.
ZSW_RESULT_T zsw_smlWriteConfigGroup(ZSW_CONNECTION_T* connection, ZSW_SML_MSGGROUP_T* group) {
  // If the role is not granted there is nothing to release, so this is the one early return.
  ZSW_RESULT_T rc = setCommand(connection, "Cmd.Switch.ReqAdmin");
  if (rc != ZSW_SUCCESS) return rc;
  rc = setCommand(connection, "Cmd.Switch.EditConfig");
  if (rc == ZSW_SUCCESS) {
    rc = zsw_smlMgExchange(connection, group, kConfigExchangeMs);
    // A completed exchange says that answers came back, not that the switch took the commands; the
    // answer list is checked as well before anything is saved.
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgVerifyResponseList(group);
    if (rc != ZSW_SUCCESS) {
      // The result is left aside on purpose of the return code: rc keeps the error that caused the
      // cancel, which is what the caller needs to see.
      setCommand(connection, "Cmd.Switch.CancelConfig");
    } else {
      // Saving comes before activating, and a failed save skips the activation.
      rc = setCommand(connection, "Cmd.Switch.SaveConfig");
      if (rc == ZSW_SUCCESS) rc = setCommand(connection, "Cmd.Switch.ActConfig");
    }
  }
  const ZSW_RESULT_T released = setCommand(connection, "Cmd.Switch.RelAdmin");
  // An error from the edit takes precedence; a failed release is reported if the rest succeeded.
  return rc != ZSW_SUCCESS ? rc : released;
}

// Splits a comma-separated text, trims spaces around each item, converts it and stores the result,
// returning the number stored. With room for 8, "A, B" is converted as "A" and "B" and gives 2. A
// null text gives 0, but an empty text counts as one empty item and gives 1, so a caller that
// means "no list" must pass null.
int zsw_smlReadOptionList(const char* text, std::int32_t (*convert)(const char*), std::int32_t* out, int capacity) {
  if (text == nullptr) return 0;
  int count = 0;
  const char* p = text;
  // Items past the capacity are dropped without an error; the capacity must not exceed the size of
  // out.
  while (count < capacity) {
    const char* end = std::strchr(p, ',');
    // The last item has no comma behind it, so its length runs to the end of the text.
    const std::size_t n = end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
    char item[sizeof(ZSW_SML_STR)];
    std::size_t from = 0;
    while (from < n && p[from] == ' ') ++from;
    std::size_t to = n;
    while (to > from && p[to - 1] == ' ') --to;
    // An item that would overflow the local buffer is cut, leaving room for the terminator.
    const std::size_t len = to - from < sizeof item - 1 ? to - from : sizeof item - 1;
    std::memcpy(item, p + from, len);
    item[len] = '\0';
    out[count++] = convert(item);
    if (end == nullptr) break;
    // Continues behind the comma, so a text ending in a comma yields one more, empty item.
    p = end + 1;
  }
  return count;
}

// ---- Capabilities ----------------------------------------------------------------------

namespace {

// These small functions give the converters the one signature that zsw_smlReadOptionList takes,
// turning their enumeration results into 32-bit integers.
std::int32_t portState(const char* t) { return zsw_smlCnvToZSWPortState(t); }
std::int32_t portType(const char* t) { return zsw_smlCnvToZSWPortType(t); }
std::int32_t linkSpeed(const char* t) { return zsw_smlCnvToZSWLinkSpeed(t); }
std::int32_t boolean(const char* t) { return zsw_smlCnvToZSWBoolean(t); }
std::int32_t guardMode(const char* t) { return zsw_smlCnvRSCNToZSWIOStreamGuardMode(t); }

}  // namespace

// Asks for 16 items in one exchange and builds the capabilities from the answers. Port states and
// types are required; for the rest an unreadable answer leads to a fallback or to "not editable".
// Expects caps to be zeroed, because the type, MFS and guard mode lists grow from the counts
// already in it.
ZSW_RESULT_T zsw_smlPortGetConfigCaps(ZSW_CONNECTION_T* connection, int portNo, ZSW_PORT_CONFIG_CAPS_T* caps) {
  // The order is a contract: the code below fetches answers by these positions, 0 for AdminState
  // up to 15 for FANEnable. An item inserted in the middle shifts the later indexes.
  // MFSHardEnable, at 5, has no placeholders; printf ignores the surplus arguments.
  static const char* const kItems[] = {
      "Options.UserPort.%d.%d.AdminState", "Options.UserPort.%d.%d.Type",       "Oper.UserPort.%d.%d.SpeedsSupported",
      "Options.UserPort.%d.%d.LCFEnable",  "Options.UserPort.%d.%d.VIEnable",   "Config.Switch.MFSHardEnable",
      "Options.UserPort.%d.%d.MFSEnable",  "Options.UserPort.%d.%d.AutoPerfTuning",
      "Options.UserPort.%d.%d.RSCNEnable", "Options.UserPort.%d.%d.MSEnable",   "Options.UserPort.%d.%d.ScanEnable",
      "Options.UserPort.%d.%d.ALFairness", "Options.UserPort.%d.%d.ARB_FF",     "Options.UserPort.%d.%d.NoClose",
      "Options.UserPort.%d.%d.PDiscEnable", "Options.UserPort.%d.%d.FANEnable"};
  Group group(ZSW_MGT_SMLGET);
  if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  for (const char* item : kItems) {
    if ((rc = addCommand(group.g, item, 0, portNo)) != ZSW_SUCCESS) return rc;
  }
  if ((rc = zsw_smlMgExchange(connection, group.g, kConfigExchangeMs)) != ZSW_SUCCESS) return rc;
  caps->MaxSymbolicNameLen = 32;
  char* v = nullptr;
  if ((rc = zsw_smlMgResponseVal(zsw_smlMgGetResponse(group.g, 0), &v)) != ZSW_SUCCESS) return rc;
  caps->SupportedStatesCount =
      zsw_smlReadOptionList(v, portState, reinterpret_cast<std::int32_t*>(caps->SupportedStates), 8);
  if ((rc = zsw_smlMgResponseVal(zsw_smlMgGetResponse(group.g, 1), &v)) != ZSW_SUCCESS) return rc;
  // Types go to a local array first because unknown and other ones are left out of the result. It
  // has as many places as the record's list, so the filtered copy cannot overflow it.
  std::int32_t types[16];
  const int typeCount = zsw_smlReadOptionList(v, portType, types, 16);
  for (int i = 0; i < typeCount; ++i) {
    if (types[i] == ZSW_PORTTYPE_UNKNOWN || types[i] == ZSW_PORTTYPE_OTHER) continue;
    caps->SupportedTypes[caps->SupportedTypesCount++] = static_cast<ZSW_PORTTYPE_T>(types[i]);
  }
  // Leave a place for the automatic speed after a full list.
  if (readable(group.g, 2, &v)) {
    caps->SupportedSpeedsCount =
        zsw_smlReadOptionList(v, linkSpeed, reinterpret_cast<std::int32_t*>(caps->SupportedSpeeds), 15);
  } else {
    // Without a readable speed list, 1 and 2 gigabit are assumed. The next step then adds the
    // automatic speed, giving three entries.
    caps->SupportedSpeeds[0] = ZSW_LINKSPEED_1GIG;
    caps->SupportedSpeeds[1] = ZSW_LINKSPEED_2GIG;
    caps->SupportedSpeedsCount = 2;
  }
  // The automatic speed makes sense with at least two speeds to pick from. The full case is 15
  // speeds read plus this one, exactly 16.
  if (caps->SupportedSpeedsCount > 1) caps->SupportedSpeeds[caps->SupportedSpeedsCount++] = ZSW_LINKSPEED_AUTO;

  const ZSW_OPERATING_MODE_T mode = zsw_connGetOperatingMode(connection);
  // In transparent mode the port maps are the one setting flagged as editable beyond states, types
  // and speeds. The other flags and lists keep the zeros they came with, matching the refusals in
  // zsw_smlPortSetConfig.
  if (mode == ZSW_OM_TRANSPARENT) {
    caps->EditTFPortMap = ZSW_TRUE;
    return ZSW_SUCCESS;
  }
  caps->EditExtendedCredit = zsw_connCheckFeature(connection, ZSW_SF_EXTENDED_CREDITS) == ZSW_SUCCESS ? ZSW_TRUE : ZSW_FALSE;
  // Such a port takes two fixed types whatever the switch listed, and loses the extended credit
  // flag set just above. The test looks at the first speed, so it has to run after the speed list
  // is filled.
  if (zsw_connGetPlatform(connection) == ZSW_PFM_PARVIS && caps->SupportedSpeedsCount > 0 &&
      (caps->SupportedSpeeds[0] == ZSW_LINKSPEED_10GIG || caps->SupportedSpeeds[0] == ZSW_LINKSPEED_20GIG)) {
    caps->SupportedTypes[0] = ZSW_PORTTYPE_G;
    caps->SupportedTypes[1] = ZSW_PORTTYPE_F;
    caps->SupportedTypesCount = 2;
    caps->EditExtendedCredit = ZSW_FALSE;
  }
  caps->EditLCFEnable = offersChoice(group.g, 3) ? ZSW_TRUE : ZSW_FALSE;
  caps->EditVIEnable = offersChoice(group.g, 4) ? ZSW_TRUE : ZSW_FALSE;
  // The hard lock is assumed unless the platform and firmware revision have the switch-wide item
  // and its answer can be read. zsw_smlPortGetConfig uses the same revision and platform test.
  bool hardLock = true;
  if (readable(group.g, 5, &v) && zsw_connGetRevision(connection) >= 0x0104002Au &&
      zsw_connGetPlatform(connection) == ZSW_PFM_WENDAL)
    hardLock = zsw_smlCnvToZSWBoolean(v) == ZSW_TRUE;
  if (readable(group.g, 6, &v)) {
    // Eight places, the size of SupportedMFSModes. The switch offers true or false for the port,
    // and true becomes one of the lock modes: "True,False" with the hard lock gives full lock,
    // then normal.
    std::int32_t flags[8];
    const int n = zsw_smlReadOptionList(v, boolean, flags, 8);
    for (int i = 0; i < n; ++i)
      caps->SupportedMFSModes[caps->SupportedMFSModesCount++] =
          flags[i] != ZSW_TRUE ? ZSW_MFS_NORMAL : (hardLock ? ZSW_MFS_FULL_LOCK : ZSW_MFS_PARTIAL_LOCK);
  }
  caps->EditAutoPerfTuning = offersChoice(group.g, 7) ? ZSW_TRUE : ZSW_FALSE;
  if (readable(group.g, 8, &v)) {
    std::int32_t modes[16];
    const int n = zsw_smlReadOptionList(v, guardMode, modes, 16);
    const bool autoGuard = zsw_connCheckFeature(connection, ZSW_SF_AUTO_IO_SG) == ZSW_SUCCESS;
    // The bound is on the modes kept, not on those read, so a skipped mode does not use up one of
    // the four places.
    for (int i = 0; i < n && caps->SupportedIOStreamGuardModesCount < 4; ++i) {
      if (modes[i] == ZSW_IOSG_AUTO && !autoGuard) continue;
      // zsw_smlPortSetConfig refuses this mode under the same operating mode, so it is not
      // offered.
      if (modes[i] == ZSW_IOSG_ENABLE && mode == ZSW_OM_MCDATA) continue;
      caps->SupportedIOStreamGuardModes[caps->SupportedIOStreamGuardModesCount++] =
          static_cast<ZSW_IOSG_MODE_T>(modes[i]);
    }
  } else {
    // If the switch gives no readable list, enable and disable are assumed; the automatic mode is
    // not.
    caps->SupportedIOStreamGuardModes[0] = ZSW_IOSG_ENABLE;
    caps->SupportedIOStreamGuardModes[1] = ZSW_IOSG_DISABLE;
    caps->SupportedIOStreamGuardModesCount = 2;
  }
  // Listed in the order of the queries: edits[0] belongs to answer 9, MSEnable, and edits[6] to
  // answer 15, FANEnable. A change in one list needs the same change in the other.
  ZSW_BOOLEAN_T* edits[] = {&caps->EditMSEnable, &caps->EditScanEnable, &caps->EditALFairness, &caps->EditARB_FF,
                            &caps->EditNoClose,  &caps->EditPDiscEnable, &caps->EditFANEnable};
  for (int i = 0; i < 7; ++i) *edits[i] = offersChoice(group.g, 9 + i) ? ZSW_TRUE : ZSW_FALSE;
  caps->EditTFPortMap = ZSW_FALSE;
  return ZSW_SUCCESS;
}

// The utility protocol is not asked for options: apart from the port check, the answer consists of
// fixed values that agree with what zsw_umPortSetConfig accepts. Fields not set here keep the
// zeros from the front end.
ZSW_RESULT_T zsw_umPortGetConfigCaps(ZSW_CONNECTION_T* connection, int portNo, ZSW_PORT_CONFIG_CAPS_T* caps) {
  // What a port may be set to is no answer for a port the switch lacks.
  const ZSW_RESULT_T rc = zsw_umCheckPortNo(connection, portNo);
  if (rc != ZSW_SUCCESS) return rc;
  // The switch's name entries are 30 bytes wide; 29 characters leave one zero byte. The set
  // function refuses longer names.
  caps->MaxSymbolicNameLen = 29;
  caps->SupportedStates[0] = ZSW_PS_ONLINE;
  caps->SupportedStates[1] = ZSW_PS_OFFLINE;
  caps->SupportedStatesCount = 2;
  caps->SupportedTypes[0] = ZSW_PORTTYPE_G;
  caps->SupportedTypes[1] = ZSW_PORTTYPE_GL;
  caps->SupportedTypesCount = 2;
  // Ports 0, 4, 8 and 12 cannot be donors, while ports such as 1 or 7 can. zsw_umPortSetConfig
  // applies the same test.
  if (portNo % 4 != 0) caps->SupportedTypes[caps->SupportedTypesCount++] = ZSW_PORTTYPE_Donor;
  // With a single speed there is nothing to choose automatically, so no automatic entry follows.
  caps->SupportedSpeeds[0] = ZSW_LINKSPEED_1GIG;
  caps->SupportedSpeedsCount = 1;
  caps->SupportedMFSModes[0] = ZSW_MFS_NORMAL;
  caps->SupportedMFSModes[1] = ZSW_MFS_FULL_LOCK;
  caps->SupportedMFSModes[2] = ZSW_MFS_PARTIAL_LOCK;
  caps->SupportedMFSModesCount = 3;
  caps->SupportedIOStreamGuardModes[0] = ZSW_IOSG_ENABLE;
  caps->SupportedIOStreamGuardModes[1] = ZSW_IOSG_DISABLE;
  caps->SupportedIOStreamGuardModesCount = 2;
  caps->EditALFairness = ZSW_TRUE;
  return ZSW_SUCCESS;
}

// ---- Configuration, SML ----------------------------------------------------------------

ZSW_RESULT_T zsw_smlPortGetConfig(ZSW_CONNECTION_T* connection, int portNo, ZSW_BOOLEAN_T defaults,
                                  ZSW_PORT_CONFIG_T* c) {
  // Answers are read strictly in the order the items were added, these 18 first. The reads below
  // have no item names to check against, so a moved entry would put one setting's value into
  // another field without an error.
  static const char* const kItems[] = {"SymPortName", "AdminState", "Type",      "LinkSpeed", "ExtCredit",
                                       "BBCredit",    "ISLSecurity", "ALFairness", "ARB_FF",   "LCFEnable",
                                       "MFSEnable",   "MFS_TOV",    "NoClose",   "VIEnable",  "CheckAlps",
                                       "RSCNEnable",  "MSEnable",   "FANEnable"};
  // The default and the present settings have the same item names and differ in the first part of
  // the path.
  const char* category = defaults == ZSW_TRUE ? "Default" : "Config";
  const std::uint32_t revision = zsw_connGetRevision(connection);
  // These revision limits decide both which items are asked for and which are read, and
  // zsw_smlPortSetConfig repeats the same numbers. Change them together.
  const bool scan = revision >= 0x01050100u;
  const bool pdisc = revision >= 0x03000000u;
  const bool autoTuning = revision >= 0x04010000u;
  const bool transparent = zsw_connGetOperatingMode(connection) == ZSW_OM_TRANSPARENT;
  Group group(ZSW_MGT_SMLGET);
  if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  // After a failed add the later ones do nothing, so rc keeps the first error and can be checked
  // once at the end.
  auto add = [&](const char* item) {
    if (rc == ZSW_SUCCESS) rc = addCommand(group.g, "%s.UserPort.%d.%d.%s", category, 0, portNo, item);
  };
  for (const char* item : kItems) add(item);
  if (scan) add("ScanEnable");
  if (pdisc) add("PDiscEnable");
  if (autoTuning) add("AutoPerfTuning");
  if (transparent) {
    add("PrimaryTFPortMap");
    add("BackupTFPortMap");
  }
  // Asked for on every switch but read just on those that have it. It stands last so that leaving
  // the answer unread does not disturb the positions of the others.
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(group.g, "Config.Switch.MFSHardEnable");
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group.g, kConfigExchangeMs);
  if (rc != ZSW_SUCCESS) return rc;

  int index = 0;
  char* v = nullptr;
  // Fetches the next answer into v and leaves its result in rc. The index moves on even after a
  // failure, so a tolerated failure does not put the following reads out of step.
  auto next = [&]() { return rc = zsw_smlMgResponseVal(zsw_smlMgGetResponse(group.g, index++), &v); };
  auto flag = [&](ZSW_BOOLEAN_T* field) {
    if (next() != ZSW_SUCCESS) return false;
    *field = zsw_smlCnvToZSWBoolean(v);
    return true;
  };
  if (next() != ZSW_SUCCESS) return rc;
  // The length is limited to 255 so that a longer answer still leaves room for the terminator in
  // the 256-byte field.
  zsw_charcpy(c->SymbolicName, sizeof c->SymbolicName, v, static_cast<int>(strnlen(v, sizeof c->SymbolicName - 1)));
  if (next() != ZSW_SUCCESS) return rc;
  c->State = zsw_smlCnvToZSWPortState(v);
  if (next() != ZSW_SUCCESS) return rc;
  c->Type = zsw_smlCnvToZSWPortType(v);
  if (next() != ZSW_SUCCESS) return rc;
  c->LinkSpeed = zsw_smlCnvToZSWLinkSpeed(v);
  // The one answer here whose failure is tolerated: a switch without extended credits reads as 0.
  // The error left in rc is overwritten by the next read.
  c->ExtendedCredit = next() == ZSW_SUCCESS ? leadingDecimal(v) : 0;
  if (next() != ZSW_SUCCESS) return rc;
  c->BBCredit = leadingDecimal(v);
  if (next() != ZSW_SUCCESS) return rc;
  c->ISLSecurity = static_cast<ZSW_ISLSECURITY_T>(zsw_smlCnvToZSWISLSecurity(v));
  if (!flag(&c->ALFairness) || !flag(&c->ARB_FF) || !flag(&c->LCFEnable)) return rc;
  if (next() != ZSW_SUCCESS) return rc;
  // A first reading, in which an enabled port counts as fully locked. The last step of the
  // function changes this to a partial lock where the switch reports one.
  c->MFSMode = zsw_smlCnvToZSWBoolean(v) == ZSW_TRUE ? ZSW_MFS_FULL_LOCK : ZSW_MFS_NORMAL;
  if (next() != ZSW_SUCCESS) return rc;
  c->MFS_TOV = leadingDecimal(v);
  if (!flag(&c->NoClose) || !flag(&c->VIEnable) || !flag(&c->CheckAlps)) return rc;
  if (next() != ZSW_SUCCESS) return rc;
  // One answer fills two fields, once as a flag and once as a guard mode; no second answer is
  // fetched for the mode.
  c->RSCNEnable = zsw_smlCnvToZSWBoolean(v);
  c->IOStreamGuardMode = static_cast<ZSW_IOSG_MODE_T>(zsw_smlCnvRSCNToZSWIOStreamGuardMode(v));
  if (!flag(&c->MSEnable) || !flag(&c->FANEnable)) return rc;
  // The value reported when the firmware has no such item. The set function holds the same fixed
  // values: false for ScanEnable, true for PDiscEnable and false for AutoPerfTuning.
  c->ScanEnable = ZSW_FALSE;
  // The check on scan must come first: evaluating flag takes an answer off the sequence, and
  // without the item that would be the answer of another one.
  if (scan && !flag(&c->ScanEnable)) return rc;
  c->PDiscEnable = ZSW_TRUE;
  if (pdisc && !flag(&c->PDiscEnable)) return rc;
  c->AutoPerfTuning = ZSW_FALSE;
  if (autoTuning && !flag(&c->AutoPerfTuning)) return rc;
  c->PrimaryTFPortMap = c->BackupTFPortMap = -1;
  // The two maps were asked for in this mode alone; otherwise they stay at -1.
  if (transparent) {
    if (next() != ZSW_SUCCESS) return rc;
    c->PrimaryTFPortMap = zsw_libStrToInt32(v, -1);
    if (next() != ZSW_SUCCESS) return rc;
    c->BackupTFPortMap = zsw_libStrToInt32(v, -1);
  }
  if (revision >= 0x0104002Au && zsw_connGetPlatform(connection) == ZSW_PFM_WENDAL) {
    if (next() != ZSW_SUCCESS) return rc;
    // The switch-wide lock kind matters for a port that has MFS on; a normal port stays normal
    // whichever way the lock is set.
    if (c->MFSMode != ZSW_MFS_NORMAL)
      c->MFSMode = zsw_smlCnvToZSWBoolean(v) == ZSW_TRUE ? ZSW_MFS_FULL_LOCK : ZSW_MFS_PARTIAL_LOCK;
  }
  return ZSW_SUCCESS;
}

// Compares the wanted settings with the present ones and collects a command for each difference;
// the group is sent at the very end. A refusal on the way therefore returns before anything on the
// switch has changed. The order of the checks decides which error is returned when several
// settings are wrong.
ZSW_RESULT_T zsw_smlPortSetConfig(ZSW_CONNECTION_T* connection, int portNo, ZSW_PORT_CONFIG_T n) {
  char path[80];
  ZSW_SML_STR speeds{};
  std::snprintf(path, sizeof path, "Oper.UserPort.%d.%d.SpeedsSupported", 0, portNo);
  // An unreadable speed list does not end the call. It leaves no speed on offer, so a change of
  // speed is refused while other changes still go through.
  if (zsw_smlGetAttribute(connection, path, speeds) != ZSW_SUCCESS) speeds[0] = '\0';
  ZSW_PORT_CONFIG_T o;
  // Read through the front end, which clears the record first, and not taken from the caller, so
  // the differences are against the switch's state at this moment.
  ZSW_RESULT_T rc = zsw_swPortGetConfig(connection, portNo, ZSW_FALSE, &o);
  if (rc != ZSW_SUCCESS) return rc;
  // The name came from the caller and may fill its array without a terminator, which strcmp and
  // the command text need.
  n.SymbolicName[sizeof n.SymbolicName - 1] = '\0';
  const bool transparent = zsw_connGetOperatingMode(connection) == ZSW_OM_TRANSPARENT;
  const bool mcdata = zsw_connGetOperatingMode(connection) == ZSW_OM_MCDATA;
  const std::uint32_t revision = zsw_connGetRevision(connection);
  Group group(ZSW_MGT_SMLSET);
  if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  char text[32];
// Adds one port setting and leaves the function on failure. The format is joined to the path at
// compile time, so it must be a string literal. Since the macro returns, it cannot be used in the
// lambdas below, which call addCommand themselves.
#define ZSW_ADD(fmt, ...)                                                                           \
  do {                                                                                              \
    if ((rc = addCommand(group.g, "Config.UserPort.%d.%d." fmt, 0, portNo, __VA_ARGS__)) != ZSW_SUCCESS) \
      return rc;                                                                                    \
  } while (false)
  // The converters share the one text buffer, so a converted text has to be used in its command
  // before the next conversion.
  auto flagText = [&](ZSW_BOOLEAN_T b) { return zsw_smlCnvFromZSWBoolean(text, b); };
  const auto differs = [](ZSW_BOOLEAN_T a, ZSW_BOOLEAN_T b) { return isTrue(a) != isTrue(b); };

  if (std::strcmp(n.SymbolicName, o.SymbolicName) != 0) {
    // The name travels inside a command: no separators or markers in it.
    if (zsw_smlCheckValue(n.SymbolicName, -1) != ZSW_SUCCESS) return ZSW_ERR_INVALID_VALUE;
    ZSW_ADD("SymPortName.%s", n.SymbolicName);
  }
  // State, type, speed and name may be changed in transparent mode; the settings from the extended
  // credit to AutoPerfTuning are refused there if they differ.
  if (n.State != o.State) ZSW_ADD("AdminState.%s", zsw_smlCnvFromZSWPortState(text, n.State));
  if (n.Type != o.Type) ZSW_ADD("Type.%s", zsw_smlCnvFromZSWPortType(text, n.Type));
  if (n.LinkSpeed != o.LinkSpeed) {
    bool offered = false;
    // The automatic speed is not in the switch's list. It is accepted when the list has at least
    // two speeds, the condition under which the capabilities offer it.
    if (n.LinkSpeed == ZSW_LINKSPEED_AUTO) {
      offered = std::strchr(speeds, ',') != nullptr;
    } else {
      std::int32_t list[64];
      // Null stands for the missing list here: an empty text would be read as one item.
      const int count = zsw_smlReadOptionList(speeds[0] != '\0' ? speeds : nullptr, linkSpeed, list, 64);
      for (int i = 0; i < count && !offered; ++i) offered = list[i] == n.LinkSpeed;
    }
    if (!offered) return ZSW_ERR_INVALID_VALUE;
    ZSW_ADD("LinkSpeed.%s", zsw_smlCnvFromZSWLinkSpeed(text, n.LinkSpeed));
  }
  if (n.ExtendedCredit != o.ExtendedCredit) {
    if (transparent) return ZSW_ERR_NOT_SUPPORTED_BY_MODE;
    // A switch without extended credits cannot take the change: refused, as
    // any setting the switch lacks, rather than dropped with success.
    if (zsw_connCheckFeature(connection, ZSW_SF_EXTENDED_CREDITS) != ZSW_SUCCESS) return ZSW_ERR_INVALID_VALUE;
    ZSW_ADD("ExtCredit.%u", n.ExtendedCredit);
  }
  if (n.BBCredit != o.BBCredit) {
    if (transparent) return ZSW_ERR_NOT_SUPPORTED_BY_MODE;
    ZSW_ADD("BBCredit.%u", n.BBCredit);
  }
  if (n.ISLSecurity != o.ISLSecurity) {
    if (transparent) return ZSW_ERR_NOT_SUPPORTED_BY_MODE;
    ZSW_ADD("ISLSecurity.%s", zsw_smlCnvFromZSWISLSecurity(text, n.ISLSecurity));
  }
  // The comparison comes before the mode check so that an unchanged flag passes in transparent
  // mode, where just an actual change is an error.
  auto option = [&](const char* item, ZSW_BOOLEAN_T now, ZSW_BOOLEAN_T want) -> ZSW_RESULT_T {
    if (!differs(now, want)) return ZSW_SUCCESS;
    if (transparent) return ZSW_ERR_NOT_SUPPORTED_BY_MODE;
    return addCommand(group.g, "Config.UserPort.%d.%d.%s.%s", 0, portNo, item, flagText(want));
  };
  if ((rc = option("ALFairness", o.ALFairness, n.ALFairness)) != ZSW_SUCCESS) return rc;
  if ((rc = option("ARB_FF", o.ARB_FF, n.ARB_FF)) != ZSW_SUCCESS) return rc;
  if ((rc = option("LCFEnable", o.LCFEnable, n.LCFEnable)) != ZSW_SUCCESS) return rc;
  if (n.MFSMode != o.MFSMode) {
    if (transparent) return ZSW_ERR_NOT_SUPPORTED_BY_MODE;
    if (n.MFSMode != ZSW_MFS_NORMAL && n.MFSMode != ZSW_MFS_FULL_LOCK && n.MFSMode != ZSW_MFS_PARTIAL_LOCK)
      return ZSW_ERR_INVALID_VALUE;
    // The port's item is merely on or off, so going from normal to either lock mode writes True.
    ZSW_ADD("MFSEnable.%s", n.MFSMode == ZSW_MFS_NORMAL ? "False" : "True");
  }
  if (n.MFS_TOV != o.MFS_TOV) {
    if (transparent) return ZSW_ERR_NOT_SUPPORTED_BY_MODE;
    ZSW_ADD("MFS_TOV.%u", n.MFS_TOV);
  }
  if ((rc = option("NoClose", o.NoClose, n.NoClose)) != ZSW_SUCCESS) return rc;
  if ((rc = option("VIEnable", o.VIEnable, n.VIEnable)) != ZSW_SUCCESS) return rc;
  if ((rc = option("CheckAlps", o.CheckAlps, n.CheckAlps)) != ZSW_SUCCESS) return rc;
  // Guard mode and RSCNEnable write the same switch item, so at most one command is added. A
  // changed guard mode wins; the flag is looked at when the mode is unchanged.
  if (n.IOStreamGuardMode != o.IOStreamGuardMode) {
    if (transparent) return ZSW_ERR_NOT_SUPPORTED_BY_MODE;
    if (n.IOStreamGuardMode == ZSW_IOSG_ENABLE && mcdata) return ZSW_ERR_INVALID_VALUE;
    ZSW_ADD("RSCNEnable.%s", zsw_smlCnvRSCNFromZSWIOStreamGuardMode(text, n.IOStreamGuardMode));
  } else if ((rc = option("RSCNEnable", o.RSCNEnable, n.RSCNEnable)) != ZSW_SUCCESS) {
    return rc;
  }
  if ((rc = option("MSEnable", o.MSEnable, n.MSEnable)) != ZSW_SUCCESS) return rc;
  if ((rc = option("FANEnable", o.FANEnable, n.FANEnable)) != ZSW_SUCCESS) return rc;
  // Options the firmware lacks: their fixed value is accepted, any other refused.
  auto versioned = [&](const char* item, ZSW_BOOLEAN_T now, ZSW_BOOLEAN_T want, std::uint32_t since,
                       bool fixed) -> ZSW_RESULT_T {
    // Below the given revision the read reported the fixed value, so a difference means that the
    // caller wants something else. With firmware older than 0x03000000, PDiscEnable reads as true
    // and a request for false gives ZSW_ERR_INVALID_VALUE.
    if (!differs(now, want)) return ZSW_SUCCESS;
    if (transparent) return ZSW_ERR_NOT_SUPPORTED_BY_MODE;
    if (revision < since) return isTrue(want) == fixed ? ZSW_SUCCESS : ZSW_ERR_INVALID_VALUE;
    return addCommand(group.g, "Config.UserPort.%d.%d.%s.%s", 0, portNo, item, flagText(want));
  };
  if ((rc = versioned("ScanEnable", o.ScanEnable, n.ScanEnable, 0x01050100u, false)) != ZSW_SUCCESS) return rc;
  if ((rc = versioned("PDiscEnable", o.PDiscEnable, n.PDiscEnable, 0x03000000u, true)) != ZSW_SUCCESS) return rc;
  if ((rc = versioned("AutoPerfTuning", o.AutoPerfTuning, n.AutoPerfTuning, 0x04010000u, false)) != ZSW_SUCCESS)
    return rc;
  // Each row holds the present value, then the wanted one. For the maps the mode rule is the
  // reverse of the one above: they can be changed in transparent mode and nowhere else.
  const std::int32_t maps[2][2] = {{o.PrimaryTFPortMap, n.PrimaryTFPortMap}, {o.BackupTFPortMap, n.BackupTFPortMap}};
  const char* mapItems[2] = {"PrimaryTFPortMap", "BackupTFPortMap"};
  for (int i = 0; i < 2; ++i) {
    if (maps[i][0] == maps[i][1]) continue;
    if (!transparent) return ZSW_ERR_NOT_SUPPORTED_BY_MODE;
    // The number -1 is the record's mark for no map; the switch takes the word None instead.
    if (maps[i][1] == -1) {
      ZSW_ADD("%s.None", mapItems[i]);
    } else {
      ZSW_ADD("%s.%d", mapItems[i], maps[i][1]);
    }
  }
#undef ZSW_ADD
  // Without a difference no admin session is opened and the switch is left alone.
  if (group.g->cmdcount == 0) return ZSW_SUCCESS;
  return zsw_smlWriteConfigGroup(connection, group.g);
}

// ---- Configuration, utility messages ---------------------------------------------------

namespace {

#pragma pack(push, 1)
// Request that sets one port's type. The header takes 16 bytes and sub_cmd four, which puts the
// port number at 20 and the type at 21; the two reserved bytes bring sum to offset 24.
struct UmSetAdminPortTypeReq {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  std::uint8_t port_num;
  std::uint8_t admin_port_type;
  std::uint8_t reserved[2];
  ZSW_BE32 sum;
};
#pragma pack(pop)
static_assert(sizeof(UmSetAdminPortTypeReq) == 28 && offsetof(UmSetAdminPortTypeReq, admin_port_type) == 21);
// The other requests carry the layout of the reply they change.
static_assert(sizeof(ZSW_GET_SWITCH_CONFIG_RET_T) == 92 && sizeof(ZSW_GET_SNMP_PORTNAMES_RET_T) == 504);
// The writes send back a reply record that was read and altered, so these sizes are the sizes of
// requests as well.
static_assert(sizeof(ZSW_GET_LOOP_PRIORITY_RET_T) == 36 && sizeof(ZSW_GET_RSCN_ENABLE_RET_T) == 36);

// Name under which failed sends are traced, including those made for zsw_umSetAdminPortType.
constexpr char kSetFn[] = "zsw_umPortSetConfig";
// These two tables are written with commands of their own, while the other writes go out as
// ZSW_UM_CMD_CONFIG and are told apart by sub_cmd.
constexpr std::uint16_t kCmdSetRscnEnable = 40;
constexpr std::uint16_t kCmdSetLoopPriority = 41;

// Writes the number high byte first, whatever the host's byte order: 529, which is 0x211, becomes
// 00 00 02 11.
void putBe32(ZSW_BE32& field, std::uint32_t v) {
  field.b[0] = static_cast<std::uint8_t>(v >> 24);
  field.b[1] = static_cast<std::uint8_t>(v >> 16);
  field.b[2] = static_cast<std::uint8_t>(v >> 8);
  field.b[3] = static_cast<std::uint8_t>(v);
}

// Fills in the message header and exchanges the request, so callers prepare just the body. The
// reply is received but not looked into; success rests on the exchange's return code. A failure of
// any step is traced with the caller's text.
ZSW_RESULT_T umSend(ZSW_CONNECTION_T* connection, void* request, int size, std::uint16_t command,
                    const char* failure) {
  ZSW_FCADDR_T fcAddr{};
  ZSW_RESULT_T rc = zsw_connGetFCAddr(connection, &fcAddr);
  if (rc == ZSW_SUCCESS) rc = zsw_umInitMsgHdr(request, size, &fcAddr, command);
  if (rc == ZSW_SUCCESS) {
    std::uint8_t reply[1472];
    // Two attempts: the first sending and one resend.
    rc = zsw_connExchangeMsgs(connection, request, size, reply, sizeof reply, kConfigExchangeMs, 1);
  }
  if (rc != ZSW_SUCCESS) zsw__trace(ZSW_TRACE_WARNINGS, kSetFn, failure);
  return rc;
}

// The byte of port p in table t (0 state, 1 AL disabled, 2 MFS mode) of
// the switch configuration, whose tables hold n entries each; null for a
// port the body does not hold (its count may differ from the switch's port
// count: a port past it would be another port's byte) or a byte outside it.
std::uint8_t* configByte(ZSW_GET_SWITCH_CONFIG_RET_T& config, int table, int portNo) {
  // The tables follow each other without gaps and their length is the count in the message. With 8
  // ports, port 3 has its state at 3, its AL byte at 8 + 3 = 11 and its MFS mode at 19.
  const int n = config.num_of_ports;
  const int offset = table * n + portNo;
  // Space for the tables, from the first state byte up to sum. The bound keeps a large count in
  // the message from leading to an address in or behind sum.
  constexpr int kTableBytes = static_cast<int>(offsetof(ZSW_GET_SWITCH_CONFIG_RET_T, sum) -
                                               offsetof(ZSW_GET_SWITCH_CONFIG_RET_T, prt_admin_state));
  if (portNo < 0 || portNo >= n || offset < 0 || offset >= kTableBytes) return nullptr;
  // The three tables are one run of bytes: address it from the record.
  return reinterpret_cast<std::uint8_t*>(&config) + offsetof(ZSW_GET_SWITCH_CONFIG_RET_T, prt_admin_state) + offset;
}

// Ports of the older platform: below the switch's count and the 16 its
// tables hold.
ZSW_RESULT_T umPortInRange(const ZSW_GET_ALL_PORTS_STATE_RET_T& ports, int portNo) {
  // A switch reporting 8 ports accepts 0 to 7; one reporting 20 would still accept no more than 0
  // to 15. This check is what permits the direct indexing by port number in the functions below.
  const int limit = ports.num_of_ports < 16 ? ports.num_of_ports : 16;
  return portNo >= 0 && portNo < limit ? ZSW_SUCCESS : ZSW_ERR_INVALID_VALUE;
}

}  // namespace

ZSW_RESULT_T zsw_umPortGetConfig(ZSW_CONNECTION_T* connection, int portNo, ZSW_BOOLEAN_T defaults,
                                 ZSW_PORT_CONFIG_T* c) {
  // Gathers a port's settings from several whole-switch tables, using the entry of the port from
  // each. It does not clear the record, so fields this protocol has no value for keep what the
  // caller put there; callers zero it beforehand.
  ZSW_GET_ALL_PORTS_STATE_RET_T ports{};
  ZSW_RESULT_T rc = zsw_umLoadAllPortsState(connection, &ports);
  if (rc != ZSW_SUCCESS) return rc;
  if ((rc = umPortInRange(ports, portNo)) != ZSW_SUCCESS) return rc;
  // The same for every port on this platform, in the default and in the present settings. The set
  // function refuses a change to them.
  c->LinkSpeed = ZSW_LINKSPEED_1GIG;
  c->ISLSecurity = ZSW_IS_NONE;
  c->MSEnable = c->FANEnable = ZSW_TRUE;
  // The defaults are known here and need no further message.
  if (defaults == ZSW_TRUE) {
    c->State = ZSW_PS_ONLINE;
    c->Type = ZSW_PORTTYPE_GL;
    c->MFSMode = ZSW_MFS_NORMAL;
    c->IOStreamGuardMode = ZSW_IOSG_ENABLE;
    c->PDiscEnable = ZSW_TRUE;
    return ZSW_SUCCESS;
  }
  ZSW_GET_SWITCH_CONFIG_RET_T config{};
  ZSW_GET_ADMIN_PORT_TYPES_RET_T types{};
  ZSW_GET_LOOP_PRIORITY_RET_T loop{};
  ZSW_GET_RSCN_ENABLE_RET_T rscn{};
  ZSW_GET_SNMP_PORTNAMES_RET_T names{};
  // Five separate messages are needed, and a failure of any one ends the read, since a partly
  // filled record would look like real settings.
  if ((rc = zsw_umLoadSwitchConfig(connection, &config)) != ZSW_SUCCESS) return rc;
  if ((rc = zsw_umLoadAdminPortTypes(connection, &types)) != ZSW_SUCCESS) return rc;
  if ((rc = zsw_umLoadLoopPriority(connection, &loop)) != ZSW_SUCCESS) return rc;
  if ((rc = zsw_umLoadRSCNEnable(connection, &rscn)) != ZSW_SUCCESS) return rc;
  if ((rc = zsw_umLoadSnmpPortNames(connection, &names)) != ZSW_SUCCESS) return rc;
  // The AL table is not needed from this record, because the port state message already supplied
  // al_disabled.
  const std::uint8_t* state = configByte(config, 0, portNo);
  const std::uint8_t* mfs = configByte(config, 2, portNo);
  if (state == nullptr || mfs == nullptr) return ZSW_ERR_INVALID_VALUE;
  // A name filling its 30 bytes has no terminator.
  const char* name = names.snmpPortName[portNo];
  zsw_charcpy(c->SymbolicName, sizeof c->SymbolicName, name,
              static_cast<int>(strnlen(name, sizeof names.snmpPortName[portNo])));
  c->State = static_cast<ZSW_PORTSTATE_T>(zsw_umCnvToZSWPortState(*state));
  // The type depends on two values, the administrative type and whether AL is disabled. That is
  // why the set function writes both when the type changes.
  c->Type = static_cast<ZSW_PORTTYPE_T>(zsw_umCnvToZSWPortType(types.admin_port_type[portNo], 0, ports.al_disabled[portNo]));
  c->MFSMode = static_cast<ZSW_MFS_MODE_T>(zsw_umCnvToZSWMFSMode(*mfs));
  // The two bytes are joined high byte first: 0x01 and 0xF4 give 500.
  c->MFS_TOV = static_cast<std::uint32_t>(config.mfstov.b[0]) << 8 | config.mfstov.b[1];
  // One byte serves both fields with opposite sense: nonzero means guard mode enabled and
  // RSCNEnable false, zero means guard mode disabled and RSCNEnable true.
  c->IOStreamGuardMode = rscn.sendRSCN[portNo] != 0 ? ZSW_IOSG_ENABLE : ZSW_IOSG_DISABLE;
  c->RSCNEnable = rscn.sendRSCN[portNo] == 0 ? ZSW_TRUE : ZSW_FALSE;
  c->ALFairness = loop.loopPriority[portNo] == 1 ? ZSW_TRUE : ZSW_FALSE;
  return ZSW_SUCCESS;
}

// Sends the type of one port and then a closing command whose result is returned. The port number
// is narrowed to a byte, so the caller must have checked it.
ZSW_RESULT_T zsw_umSetAdminPortType(ZSW_CONNECTION_T* connection, int portNo, ZSW_PORTTYPE_T portType) {
  UmSetAdminPortTypeReq request{};
  putBe32(request.sub_cmd, 99);
  request.port_num = static_cast<std::uint8_t>(portNo);
  // GL and G send the same value. The difference between them is the AL byte in the switch
  // configuration, which zsw_umPortSetConfig writes; this call alone does not tell them apart.
  if (portType == ZSW_PORTTYPE_GL || portType == ZSW_PORTTYPE_G) {
    request.admin_port_type = 1;
  } else if (portType == ZSW_PORTTYPE_Donor) {
    request.admin_port_type = 6;
  } else {
    // An unsupported type is refused before any message goes out.
    return ZSW_ERR_INVALID_VALUE;
  }
  const ZSW_RESULT_T rc =
      umSend(connection, &request, sizeof request, ZSW_UM_CMD_CONFIG, "coExchange failed on Port Type");
  if (rc != ZSW_SUCCESS) return rc;
  return zsw_umSimpleConfigCommand(connection, 102, kConfigExchangeMs);
}

// Checks the wanted settings against the present ones, then writes up to four tables: switch
// configuration, names, loop priority and RSCN. They are separate messages, so a failure stops the
// remaining ones but does not take back those already written.
ZSW_RESULT_T zsw_umPortSetConfig(ZSW_CONNECTION_T* connection, int portNo, ZSW_PORT_CONFIG_T n) {
  ZSW_PORT_CONFIG_T o;
  // The read is called directly, not through the front end that would clear the record, and it
  // leaves some fields alone. Uncleared, those would hold arbitrary values and the comparison
  // below would refuse valid requests.
  std::memset(&o, 0, sizeof o);
  // Also checks the port number, so the table accesses further down can index by it.
  ZSW_RESULT_T rc = zsw_umPortGetConfig(connection, portNo, ZSW_FALSE, &o);
  if (rc != ZSW_SUCCESS) return rc;
  n.SymbolicName[sizeof n.SymbolicName - 1] = '\0';
  // This protocol has no way to change these settings, so a difference is an error instead of
  // being passed over. The flags are compared as raw values, which is another reason to start from
  // a record that was read.
  if (n.LinkSpeed != o.LinkSpeed || n.ExtendedCredit != o.ExtendedCredit || n.BBCredit != o.BBCredit ||
      n.ISLSecurity != o.ISLSecurity || n.LCFEnable != o.LCFEnable || n.NoClose != o.NoClose ||
      n.VIEnable != o.VIEnable || n.CheckAlps != o.CheckAlps || n.FANEnable != o.FANEnable ||
      n.MSEnable != o.MSEnable || n.AutoPerfTuning != o.AutoPerfTuning || n.ScanEnable != o.ScanEnable ||
      n.PDiscEnable != o.PDiscEnable)
    return ZSW_ERR_INVALID_VALUE;
  const bool stateChanged = n.State != o.State;
  const bool nameChanged = std::strcmp(n.SymbolicName, o.SymbolicName) != 0;
  const bool typeChanged = n.Type != o.Type;
  // The state, name, type and guard mode checks stand together ahead of the first write, so a
  // value refused here leaves the switch unchanged.
  if (stateChanged && n.State != ZSW_PS_ONLINE && n.State != ZSW_PS_OFFLINE) return ZSW_ERR_INVALID_VALUE;
  if (nameChanged && std::strlen(n.SymbolicName) > 29) return ZSW_ERR_STRING_TOO_LARGE;
  if (typeChanged && n.Type != ZSW_PORTTYPE_GL && n.Type != ZSW_PORTTYPE_G &&
      !(n.Type == ZSW_PORTTYPE_Donor && portNo % 4 != 0))
    return ZSW_ERR_INVALID_VALUE;
  if (n.IOStreamGuardMode == ZSW_IOSG_AUTO) return ZSW_ERR_INVALID_VALUE;
  // A changed guard mode is translated into RSCNEnable, overriding the caller's flag, because both
  // are stored in the same byte. The write at the end then has just the flag to consider.
  if (n.IOStreamGuardMode != o.IOStreamGuardMode) {
    if (n.IOStreamGuardMode == ZSW_IOSG_ENABLE) {
      n.RSCNEnable = ZSW_FALSE;
    } else if (n.IOStreamGuardMode == ZSW_IOSG_DISABLE) {
      n.RSCNEnable = ZSW_TRUE;
    } else {
      return ZSW_ERR_INVALID_VALUE;
    }
  }

  // The configuration can be written just as a whole, for all ports at once. It is read again here
  // and altered in place, so the other ports' entries go back as they came.
  if (n.MFS_TOV != o.MFS_TOV || n.MFSMode != o.MFSMode || stateChanged || typeChanged) {
    ZSW_GET_SWITCH_CONFIG_RET_T config{};
    if ((rc = zsw_umLoadSwitchConfig(connection, &config)) != ZSW_SUCCESS) return rc;
    std::uint8_t* state = configByte(config, 0, portNo);
    std::uint8_t* al = configByte(config, 1, portNo);
    std::uint8_t* mfs = configByte(config, 2, portNo);
    // All three addresses are checked before the first byte is altered or sent.
    if (state == nullptr || al == nullptr || mfs == nullptr) return ZSW_ERR_INVALID_VALUE;
    if (n.MFS_TOV != o.MFS_TOV) {
      // Stored high byte first, the reverse of the read: 500 becomes 0x01 and 0xF4. The field
      // belongs to the switch record and has no port index, so it is not a setting of this port
      // alone.
      config.mfstov.b[0] = static_cast<std::uint8_t>(n.MFS_TOV >> 8);
      config.mfstov.b[1] = static_cast<std::uint8_t>(n.MFS_TOV);
    }
    if (n.MFSMode != o.MFSMode) *mfs = static_cast<std::uint8_t>(zsw_umCnvFromZSWMFSMode(n.MFSMode));
    if (stateChanged) *state = static_cast<std::uint8_t>(zsw_umCnvFromZSWPortState(n.State));
    *al = n.Type == ZSW_PORTTYPE_GL ? 0 : 1;
    // The type is sent before the first configuration write and again before the second. It is not
    // part of the configuration record, whose AL byte carries the other half of the type.
    if (typeChanged && (rc = zsw_umSetAdminPortType(connection, portNo, n.Type)) != ZSW_SUCCESS) {
      zsw__trace(ZSW_TRACE_WARNINGS, kSetFn, "zsw_umSetAdminPortType failed on Port Type");
      return rc;
    }
    // The record came in as a reply; overwriting sub_cmd turns it into the request. The same
    // record goes out a second time below with another sub_cmd.
    putBe32(config.sub_cmd, 5);
    if ((rc = umSend(connection, &config, sizeof config, ZSW_UM_CMD_CONFIG, "coExchange failed on Switch Config")) !=
        ZSW_SUCCESS)
      return rc;
    zsw_umSimpleConfigCommand(connection, 7, kConfigExchangeMs);
    if (typeChanged && (rc = zsw_umSetAdminPortType(connection, portNo, n.Type)) != ZSW_SUCCESS) {
      zsw__trace(ZSW_TRACE_WARNINGS, kSetFn, "zsw_umSetAdminPortType failed on Port Type");
      return rc;
    }
    putBe32(config.sub_cmd, 4);
    if ((rc = umSend(connection, &config, sizeof config, ZSW_UM_CMD_CONFIG, "coExchange failed on Switch Config")) !=
        ZSW_SUCCESS)
      return rc;
    // The command that puts the written configuration in force: its failure
    // is the result, not hidden by the name or table writes after it.
    if ((rc = zsw_umSimpleConfigCommand(connection, 6, kConfigExchangeMs)) != ZSW_SUCCESS) return rc;
  }
  if (nameChanged) {
    ZSW_GET_SNMP_PORTNAMES_RET_T names{};
    if ((rc = zsw_umLoadSnmpPortNames(connection, &names)) != ZSW_SUCCESS) return rc;
    // Clears the whole entry first. Otherwise a shorter name would keep the tail of the old one:
    // "ab" written over "disk" would read as "absk".
    std::memset(names.snmpPortName[portNo], 0, sizeof names.snmpPortName[portNo]);
    // No terminator is copied. The length check above allows at most 29 of the 30 bytes, so a
    // cleared byte ends the name.
    std::memcpy(names.snmpPortName[portNo], n.SymbolicName, std::strlen(n.SymbolicName));
    putBe32(names.sub_cmd, 529);
    if ((rc = umSend(connection, &names, sizeof names, ZSW_UM_CMD_CONFIG, "coExchange failed on SNMP Names")) !=
        ZSW_SUCCESS)
      return rc;
  }
  if (isTrue(n.ALFairness) != isTrue(o.ALFairness)) {
    ZSW_GET_LOOP_PRIORITY_RET_T loop{};
    if ((rc = zsw_umLoadLoopPriority(connection, &loop)) != ZSW_SUCCESS) return rc;
    // The value 1 is what the read takes for fair; the other ports' entries are sent back as
    // loaded.
    loop.loopPriority[portNo] = isTrue(n.ALFairness) ? 1 : 0;
    if ((rc = umSend(connection, &loop, sizeof loop, kCmdSetLoopPriority, "coExchange failed on AL Fairness")) !=
        ZSW_SUCCESS)
      return rc;
  }
  if (isTrue(n.RSCNEnable) != isTrue(o.RSCNEnable)) {
    ZSW_GET_RSCN_ENABLE_RET_T rscn{};
    if ((rc = zsw_umLoadRSCNEnable(connection, &rscn)) != ZSW_SUCCESS) return rc;
    // Inverted like the read: RSCNEnable true is stored as 0, false as 1.
    rscn.sendRSCN[portNo] = isTrue(n.RSCNEnable) ? 0 : 1;
    if ((rc = umSend(connection, &rscn, sizeof rscn, kCmdSetRscnEnable, "coExchange failed on RSCN Enables")) !=
        ZSW_SUCCESS)
      return rc;
  }
  return rc;
}

// ---- Front ends ------------------------------------------------------------------------

extern "C" {

// Checks the pointers, clears the result and hands over to the function for the protocol the
// switch speaks. The handle itself serves as the connection.
ZSW_RESULT_T zsw_swPortGetConfigCaps(ZSW_SWITCH_HANDLE_T hSwitch, int portNo, ZSW_PORT_CONFIG_CAPS_T* pCaps) {
  if (hSwitch == nullptr || pCaps == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // More than tidiness: the protocol functions raise counts and leave out fields that do not
  // apply, and both rely on starting from zero.
  std::memset(pCaps, 0, sizeof *pCaps);
  switch (zsw_swRoute(hSwitch)) {
    case ZswRoute::Sml: return zsw_smlPortGetConfigCaps(hSwitch, portNo, pCaps);
    case ZswRoute::Um: return zsw_umPortGetConfigCaps(hSwitch, portNo, pCaps);
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

// Works like the capabilities call, and is also used by zsw_smlPortSetConfig to learn the present
// settings.
ZSW_RESULT_T zsw_swPortGetConfig(ZSW_SWITCH_HANDLE_T hSwitch, int portNo, ZSW_BOOLEAN_T defaults,
                                 ZSW_PORT_CONFIG_T* pConfig) {
  if (hSwitch == nullptr || pConfig == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  std::memset(pConfig, 0, sizeof *pConfig);
  switch (zsw_swRoute(hSwitch)) {
    case ZswRoute::Sml: return zsw_smlPortGetConfig(hSwitch, portNo, defaults, pConfig);
    case ZswRoute::Um: return zsw_umPortGetConfig(hSwitch, portNo, defaults, pConfig);
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

// The configuration is a copy, so the protocol functions may adjust it, as they do with the name's
// terminator and RSCNEnable, without the caller seeing it.
ZSW_RESULT_T zsw_swPortSetConfig(ZSW_SWITCH_HANDLE_T hSwitch, int portNo, ZSW_PORT_CONFIG_T config) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  switch (zsw_swRoute(hSwitch)) {
    case ZswRoute::Sml: return zsw_smlPortSetConfig(hSwitch, portNo, config);
    case ZswRoute::Um: return zsw_umPortSetConfig(hSwitch, portNo, config);
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

}  // extern "C"
