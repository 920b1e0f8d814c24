// Zoning settings of the fabric through one connected switch: the front ends
// check their arguments and the switch's mode, then hand the work to the SML
// attributes or the utility messages of the switch's platform. SML settings
// change inside a switch configuration edit.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zsw_connection.h"
#include "zsw_fzs.h"
#include "zsw_fzssml.h"
#include "zsw_fzsum.h"
#include "zsw_smlmsg.h"
#include "zsw_trace.h"
#include "zsw_utmsg.h"

namespace {

// Reads and changes a switch's zoning. A front end checks its arguments, asks route how the switch
// is reached and then branches: Sml leads to the zsw_sml functions, Um to the zsw_um functions or
// to a fixed answer, and Other mostly to ZSW_ERR_COMMAND_NOT_SUPPORTED. The attribute code for
// limits, default zone mode and merge mode is here as well; its writes go through smlConfigEdit,
// which must request admin rights, edit, save, activate and release in that order. Error codes
// from the layers below are passed on unchanged.
constexpr std::uint32_t kExchangeMs = 5000;

// Other is a valid answer, not an error: route returns ZSW_SUCCESS with it, so each caller has to
// deal with that case itself.
enum class Route { Sml, Um, Other };

// What every zoning operation checks before it reaches a switch: 14 in
// transparent mode, then the platform.
ZSW_RESULT_T route(ZSW_CONNECTION_T* connection, Route* out) {
  // The mode is tested before the platform, so a transparent switch gets this error whatever its
  // platform. The output is not written in that case, which is why callers start with an
  // initialised Route.
  if (zsw_connGetOperatingMode(connection) == ZSW_OM_TRANSPARENT) return ZSW_ERR_NOT_SUPPORTED_BY_MODE;
  // The SML mask is tested first and any bit of it is enough, while the utility route needs
  // exactly ZSW_PFM_TORVIK. Every other platform becomes Other.
  const std::uint32_t platform = zsw_connGetPlatform(connection);
  *out = (platform & ZSW_PFM_SMAPI_MASK) != 0 ? Route::Sml : platform == ZSW_PFM_TORVIK ? Route::Um : Route::Other;
  return ZSW_SUCCESS;
}

// A zone or zoneset name given as text: null 3, longer than 64 characters
// 9, and 9 outside the zoning alphabet (a name goes into commands).
ZSW_RESULT_T checkName(const char* name) {
  if (name == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Looks at no more than 65 characters: a name of 64 goes on to the alphabet test, one of 65
  // stops here.
  if (strnlen(name, 65) > 64) return ZSW_ERR_INVALID_VALUE;
  // An empty name fails zsw_ZoneTestName and so ends as ZSW_ERR_INVALID_VALUE too. The alphabet
  // has no dot or blank, so a name stays one part of a dotted command such as
  // Cmd.Zoning.Zone.z1.Delete.
  return zsw_ZoneTestName(name) == ZSW_SUCCESS ? ZSW_SUCCESS : ZSW_ERR_INVALID_VALUE;
}

// A domain-and-port member names its port in the field of the route's
// request: two hexadecimal digits in a text command, 16 bits in a utility
// message. A wider number would be sent as more digits, which from 4096 on
// read as a port address, or be cut to another port: it is refused before
// anything is sent.
bool portFits(Route r, ZSW_FZS_ZONEMEMBER_TYPE_T type, const ZSW_FZS_ZONEMEMBER_IDENTIFIER_T& id) {
  if (type != ZSW_ZMT_DOMAIN_PORT) return true;
  // The limit is 255 for SML and 65535 for every other route. Port 256 is therefore refused on an
  // SML switch and accepted for a utility message; negative numbers are refused on both.
  const int highest = r == Route::Sml ? 0xFF : 0xFFFF;
  return id.DomainPortID.PortNo >= 0 && id.DomainPortID.PortNo <= highest;
}

bool zonePortsFit(Route r, ZSW_FZS_ZONE_T zone) {
  // An invalid zone handle counts as 0 members and passes, so this is no test of the handle;
  // callers leave that to the function that uses the zone.
  const int count = zsw_ZoneGetMemberCount(zone);
  for (int i = 0; i < count; ++i) {
    ZSW_FZS_ZONEMEMBER_TYPE_T type{};
    ZSW_FZS_ZONEMEMBER_IDENTIFIER_T id{};
    if (zsw_MemberGetAttr(zsw_ZoneListMembers(zone, i), &type, &id) == ZSW_SUCCESS && !portFits(r, type, id))
      return false;
  }
  return true;
}

// types and ids are parallel arrays of count entries. A count of zero or less passes without
// touching them, so they may then be null.
ZSW_RESULT_T membersFit(const char* fn, Route r, int count, const ZSW_FZS_ZONEMEMBER_TYPE_T* types,
                        const ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* ids) {
  for (int i = 0; i < count; ++i)
    if (!portFits(r, types[i], ids[i])) {
      zsw__trace(ZSW_TRACE_ERRS, fn, "Port number out of range");
      return ZSW_ERR_INVALID_VALUE;
    }
  return ZSW_SUCCESS;
}

// Checks and route of a change; Other when the platform has no zoning.
ZSW_RESULT_T changeRoute(ZSW_CONNECTION_T* connection, Route* r) { return route(connection, r); }

// Tests a family mask, whereas route compares with one platform, so the two need not agree.
// Setters that use this can accept a platform for which route says Other.
bool utilityFamily(ZSW_CONNECTION_T* connection) { return (zsw_connGetPlatform(connection) & ZSW_PFM_UTIL_MASK) != 0; }

// The setting and its new value travel together in command, as in Config.Zoning.AutoSave.True;
// value is only a scratch buffer that no caller sees.
ZSW_RESULT_T smlSet(ZSW_CONNECTION_T* connection, const char* command) {
  ZSW_STRING_T value{};
  return zsw_smlSetAttribute(connection, command, value);
}

// One zoning setting written in a switch configuration edit.
ZSW_RESULT_T smlConfigEdit(ZSW_CONNECTION_T* connection, const char* valueCommand) {
  // Without admin rights nothing has been opened, so this failure returns at once with nothing to
  // cancel or release.
  ZSW_RESULT_T rc = smlSet(connection, "Cmd.Switch.ReqAdmin");
  if (rc != ZSW_SUCCESS) return rc;
  rc = smlSet(connection, "Cmd.Switch.EditConfig");
  if (rc == ZSW_SUCCESS) {
    rc = smlSet(connection, valueCommand);
    if (rc != ZSW_SUCCESS) {
      // The status of the cancel is dropped on purpose of the result: rc keeps the error of the
      // refused setting, which is what the caller needs to see.
      smlSet(connection, "Cmd.Switch.CancelConfig");
    } else {
      // Saving comes before activating, and activation is tried only when the save succeeded.
      rc = smlSet(connection, "Cmd.Switch.SaveConfig");
      if (rc == ZSW_SUCCESS) rc = smlSet(connection, "Cmd.Switch.ActConfig");
    }
  }
  // Reached on every path once admin rights were granted, whether the edit worked or not;
  // otherwise the session would stay held after an error.
  const ZSW_RESULT_T released = smlSet(connection, "Cmd.Switch.RelAdmin");
  // The first error wins. A failed release is reported only when everything before it succeeded,
  // although the setting is already active then.
  return rc == ZSW_SUCCESS ? released : rc;
}

ZSW_RESULT_T smlGetBoolean(ZSW_CONNECTION_T* connection, const char* path, ZSW_BOOLEAN_T* out) {
  ZSW_STRING_T value{};
  const ZSW_RESULT_T rc = zsw_smlGetAttribute(connection, path, value);
  // Only the exact text True counts as true; any other answer reads as false. After a failed read
  // the caller's variable keeps its old value.
  if (rc == ZSW_SUCCESS) *out = std::strcmp(value, "True") == 0 ? ZSW_TRUE : ZSW_FALSE;
  return rc;
}

ZSW_RESULT_T smlSetBoolean(ZSW_CONNECTION_T* connection, const char* path, ZSW_BOOLEAN_T flag) {
  char command[96];
  // The value becomes the last part of the path: with flag 1, Config.Zoning.AutoSave turns into
  // Config.Zoning.AutoSave.True. Any non-zero flag is sent as True. The longest command built from
  // the paths used here has 35 characters, well within the buffer.
  std::snprintf(command, sizeof command, "%s.%s", path, flag != 0 ? "True" : "False");
  return smlConfigEdit(connection, command);
}

bool defaultZoneAvailable(ZSW_CONNECTION_T* connection) {
  // Starts at revision 0x05000000. The revision is compared first, so an older switch is not
  // checked for the feature; a feature check result of 0 means it is present.
  return zsw_connGetRevision(connection) > 0x04FFFFFFu && zsw_connCheckFeature(connection, ZSW_SF_DEFAULT_ZONE) == 0;
}

}  // namespace

// ---- SML implementations -------------------------------------------------------------

ZSW_RESULT_T zsw_smlGetZoningLimitations(ZSW_CONNECTION_T* connection, ZSW_FZS_LIMITATIONS_T* limits) {
  // Revisions up to and including 0x0103FFFF get fixed figures without any exchange; 0x01040000 is
  // the first one that is asked.
  if (zsw_connGetRevision(connection) <= 0x0103FFFFu) {
    *limits = ZSW_FZS_LIMITATIONS_T{256, 256, 2000, 256, 2000};
    return ZSW_SUCCESS;
  }
  ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
  if (group == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  // The four reads share one group and so one exchange. Their order must match targets below,
  // because responses are picked by position.
  for (const char* path : {"Oper.Zoning.MaxZoneSets", "Oper.Zoning.MaxZones", "Oper.Zoning.MaxMemPerZone",
                           "Oper.Zoning.MaxTotalMem"})
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(group, path);
  // kExchangeMs limits the wait for the answer to five seconds.
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group, kExchangeMs);
  std::int32_t* const targets[] = {&limits->MaxZonesets, &limits->MaxZones, &limits->MaxMembersPerZone,
                                   &limits->MaxMembers};
  // Stops at the first response without a usable value. Limits read before that stay filled in, so
  // the structure is complete only when the result is ZSW_SUCCESS.
  for (int i = 0; rc == ZSW_SUCCESS && i < 4; ++i) {
    char* v = nullptr;
    rc = zsw_smlMgResponseVal(zsw_smlMgGetResponse(group, i), &v);
    if (rc != ZSW_SUCCESS) break;
    *targets[i] = zsw_libStrToInt32(v, 0);
    // Index 1 is MaxZones. No separate figure per zoneset is asked for, so the total number of
    // zones is used for it as well.
    if (i == 1) limits->MaxZonesPerZoneset = limits->MaxZones;
  }
  // Every path after the group was created passes here, including a failed command or exchange, so
  // the group is freed exactly once.
  zsw_smlMgFree(group);
  return rc;
}

ZSW_RESULT_T zsw_smlGetDefaultZoneMode(ZSW_CONNECTION_T* connection, ZSW_DEF_ZONE_MODE_T* mode) {
  ZSW_STRING_T value{};
  const ZSW_RESULT_T rc = zsw_smlGetAttribute(connection, "Config.Zoning.Default", value);
  // The two known texts must match exactly; any other one becomes ZSW_DZM_OTHER. On a failed read
  // the mode is left as the caller set it.
  if (rc == ZSW_SUCCESS)
    *mode = std::strcmp(value, "All") == 0 ? ZSW_DZM_ALL : std::strcmp(value, "None") == 0 ? ZSW_DZM_NONE : ZSW_DZM_OTHER;
  return rc;
}

ZSW_RESULT_T zsw_smlSetDefaultZoneMode(ZSW_CONNECTION_T* connection, ZSW_DEF_ZONE_MODE_T mode) {
  // Each choice is a complete command whose last part is the value. Modes besides ZSW_DZM_ALL and
  // ZSW_DZM_NONE are sent as Other.
  return smlConfigEdit(connection, mode == ZSW_DZM_ALL    ? "Config.Zoning.Default.All"
                                   : mode == ZSW_DZM_NONE ? "Config.Zoning.Default.None"
                                                          : "Config.Zoning.Default.Other");
}

ZSW_RESULT_T zsw_smlGetZoneMergeMode(ZSW_CONNECTION_T* connection, ZSW_ZONE_MERGE_MODE_T* mode) {
  ZSW_STRING_T value{};
  const ZSW_RESULT_T rc = zsw_smlGetAttribute(connection, "Config.Zoning.MergeMode", value);
  if (rc != ZSW_SUCCESS) return rc;
  // Two texts stand for ZSW_MM_ALL because the word depends on the switch's revision;
  // zsw_smlSetZoneMergeMode picks between the same two when writing.
  if (std::strcmp(value, "Brocade") == 0 || std::strcmp(value, "NonSW2") == 0)
    *mode = ZSW_MM_ALL;
  else if (std::strcmp(value, "SW2") == 0)
    *mode = ZSW_MM_ACTIVE;
  else
    *mode = ZSW_MM_OTHER;
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_smlSetZoneMergeMode(ZSW_CONNECTION_T* connection, ZSW_ZONE_MERGE_MODE_T mode) {
  const char* text = "SW2";
  // These two can come out of a read but name no setting, so they are refused before the switch is
  // contacted.
  if (mode == ZSW_MM_UNKNOWN || mode == ZSW_MM_OTHER) return ZSW_ERR_INVALID_VALUE;
  if (mode == ZSW_MM_ALL) {
    // The upper half of the revision selects the word: 0x01030200 gives 0x0103. Revisions 0x0102,
    // 0x0104 and 0x0105 cannot be set to ZSW_MM_ALL, and all others take the default text.
    // ZSW_MM_ACTIVE skips this and is sent as SW2 for every revision.
    switch (zsw_connGetRevision(connection) >> 16) {
      case 0x0103: text = "Brocade"; break;
      case 0x0102:
      case 0x0104:
      case 0x0105: return ZSW_ERR_INVALID_VALUE;
      default: text = "NonSW2"; break;
    }
  }
  char command[64];
  std::snprintf(command, sizeof command, "Config.Zoning.MergeMode.%s", text);
  return smlConfigEdit(connection, command);
}

// ---- Front ends ------------------------------------------------------------------------

extern "C" {

ZSW_RESULT_T zsw_fzsGetZoningLimitations(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_FZS_LIMITATIONS_T* pLimitations) {
  if (hSwitch == nullptr || pLimitations == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Cleared before the route is known, so a refused or failed call does not leave old figures in
  // the caller's structure.
  std::memset(pLimitations, 0, sizeof *pLimitations);
  Route r{};
  const ZSW_RESULT_T rc = route(hSwitch, &r);
  if (rc != ZSW_SUCCESS) return rc;
  switch (r) {
    case Route::Sml: return zsw_smlGetZoningLimitations(hSwitch, pLimitations);
    // Fixed figures for this platform; no message is sent.
    case Route::Um: *pLimitations = ZSW_FZS_LIMITATIONS_T{4, 256, 2000, 256, 2000}; return ZSW_SUCCESS;
    case Route::Other: break;
  }
  // Only Route::Other gets here, as the other cases return. The front ends below end in the same
  // way.
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_fzsGetDefaultZoneMode(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_DEF_ZONE_MODE_T* pDefaultMode) {
  if (hSwitch == nullptr || pDefaultMode == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *pDefaultMode = ZSW_DZM_UNKNOWN;
  // The output already holds ZSW_DZM_UNKNOWN at this point, so a caller that overlooks the error
  // does not read a stale mode.
  Route r{};
  const ZSW_RESULT_T rc = route(hSwitch, &r);
  if (rc != ZSW_SUCCESS) return rc;
  switch (r) {
    case Route::Sml: return zsw_smlGetDefaultZoneMode(hSwitch, pDefaultMode);
    case Route::Um: return zsw_umGetDefaultZoneMode(hSwitch, pDefaultMode);
    case Route::Other: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_fzsSetDefaultZoneMode(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_DEF_ZONE_MODE_T DefaultMode) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Route r{};
  const ZSW_RESULT_T rc = route(hSwitch, &r);
  if (rc != ZSW_SUCCESS) return rc;
  switch (r) {
    // The mode is not checked at this level; what happens to an unusual value is up to the
    // function of the route.
    case Route::Sml: return zsw_smlSetDefaultZoneMode(hSwitch, DefaultMode);
    case Route::Um: return zsw_umSetDefaultZoneMode(hSwitch, DefaultMode);
    case Route::Other: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_fzsGetZoneMergeMode(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_ZONE_MERGE_MODE_T* pMode) {
  if (hSwitch == nullptr || pMode == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *pMode = ZSW_MM_UNKNOWN;
  Route r{};
  const ZSW_RESULT_T rc = route(hSwitch, &r);
  if (rc != ZSW_SUCCESS) return rc;
  switch (r) {
    case Route::Sml: return zsw_smlGetZoneMergeMode(hSwitch, pMode);
    // The older switch merges only the active zoneset.
    case Route::Um: *pMode = ZSW_MM_ACTIVE; return ZSW_SUCCESS;
    case Route::Other: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_fzsSetZoneMergeMode(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_ZONE_MERGE_MODE_T mode) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Route r{};
  const ZSW_RESULT_T rc = route(hSwitch, &r);
  if (rc != ZSW_SUCCESS) return rc;
  // The utility platform can be asked for its merge mode but not told one: even ZSW_MM_ACTIVE,
  // which the getter reports for it, is refused here.
  return r == Route::Sml ? zsw_smlSetZoneMergeMode(hSwitch, mode) : ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_fzsGetZoneDBMergeMode(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_ZONEDB_MERGE_MODE_T* pMode) {
  if (pMode == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  ZSW_ZONE_MERGE_MODE_T mode = ZSW_MM_UNKNOWN;
  // hSwitch is not tested here because the called function does so. pMode is written only on
  // success, unlike in zsw_fzsGetZoneMergeMode, which presets its output.
  const ZSW_RESULT_T rc = zsw_fzsGetZoneMergeMode(hSwitch, &mode);
  if (rc != ZSW_SUCCESS) return rc;
  *pMode = mode == ZSW_MM_UNKNOWN  ? ZSW_ZMM_UNKNOWN
           : mode == ZSW_MM_ACTIVE ? ZSW_ZMM_NOMERGE
           : mode == ZSW_MM_ALL    ? ZSW_ZMM_MERGE
                                   : ZSW_ZMM_OTHER;
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_fzsSetZoneDBMergeMode(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_ZONEDB_MERGE_MODE_T mode) {
  // The cast keeps the number, so the three values named here have to equal those of
  // ZSW_MM_UNKNOWN, ZSW_MM_ACTIVE and ZSW_MM_ALL; renumbering one enum alone would set the wrong
  // mode. Anything else becomes ZSW_MM_OTHER, which the SML setter refuses.
  const auto passed = mode == ZSW_ZMM_UNKNOWN || mode == ZSW_ZMM_NOMERGE || mode == ZSW_ZMM_MERGE
                          ? static_cast<ZSW_ZONE_MERGE_MODE_T>(mode)
                          : ZSW_MM_OTHER;
  return zsw_fzsSetZoneMergeMode(hSwitch, passed);
}

ZSW_RESULT_T zsw_fzsGetAutoSaveMode(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_BOOLEAN_T* pAutoSaveEnabled) {
  if (hSwitch == nullptr || pAutoSaveEnabled == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Route r{};
  const ZSW_RESULT_T rc = route(hSwitch, &r);
  if (rc != ZSW_SUCCESS) return rc;
  switch (r) {
    case Route::Sml: return smlGetBoolean(hSwitch, "Config.Zoning.AutoSave", pAutoSaveEnabled);
    // A constant answer, in line with the setter below, which accepts nothing but ZSW_TRUE on this
    // platform.
    case Route::Um: *pAutoSaveEnabled = ZSW_TRUE; return ZSW_SUCCESS;
    case Route::Other: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_fzsSetAutoSaveMode(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_BOOLEAN_T autoSaveEnabled) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Route r{};
  const ZSW_RESULT_T rc = route(hSwitch, &r);
  if (rc != ZSW_SUCCESS) return rc;
  switch (r) {
    // Here any non-zero value switches the setting on, while the utility case below wants exactly
    // ZSW_TRUE.
    case Route::Sml: return smlSetBoolean(hSwitch, "Config.Zoning.AutoSave", autoSaveEnabled);
    // The older switch always saves its zoning.
    case Route::Um: return autoSaveEnabled == ZSW_TRUE ? ZSW_SUCCESS : ZSW_ERR_INVALID_VALUE;
    case Route::Other: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_fzsGetDiscardInactiveZoning(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_BOOLEAN_T* pEnabled) {
  if (hSwitch == nullptr || pEnabled == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // The output has no preset in this getter, so after an error it still holds what the caller put
  // there.
  Route r{};
  const ZSW_RESULT_T rc = route(hSwitch, &r);
  if (rc != ZSW_SUCCESS) return rc;
  switch (r) {
    case Route::Sml: return smlGetBoolean(hSwitch, "Config.Zoning.DiscardInactive", pEnabled);
    case Route::Um: *pEnabled = ZSW_TRUE; return ZSW_SUCCESS;
    case Route::Other: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_fzsSetDiscardInactiveZoning(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_BOOLEAN_T enabled) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Route r{};
  const ZSW_RESULT_T rc = route(hSwitch, &r);
  if (rc != ZSW_SUCCESS) return rc;
  if (r == Route::Sml) return smlSetBoolean(hSwitch, "Config.Zoning.DiscardInactive", enabled);
  // The setting is fixed to on for this family, so asking for on succeeds without a message and
  // asking for off is an invalid value. The family mask is used instead of Route::Um, unlike in
  // zsw_fzsSetAutoSaveMode.
  if (utilityFamily(hSwitch)) return enabled == ZSW_TRUE ? ZSW_SUCCESS : ZSW_ERR_INVALID_VALUE;
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_fzsGetDefaultZoneEnable(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_BOOLEAN_T* pDefaultZoneEnabled) {
  if (hSwitch == nullptr || pDefaultZoneEnabled == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Route r{};
  const ZSW_RESULT_T rc = route(hSwitch, &r);
  if (rc != ZSW_SUCCESS) return rc;
  *pDefaultZoneEnabled = ZSW_FALSE;
  // A switch without the feature, or on another route, reports success with ZSW_FALSE instead of
  // an unsupported command. A caller cannot tell a switched-off default zone from a missing one by
  // this call.
  if (r == Route::Sml && defaultZoneAvailable(hSwitch))
    return smlGetBoolean(hSwitch, "Config.Zoning.DefaultZone", pDefaultZoneEnabled);
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_fzsSetDefaultZoneEnable(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_BOOLEAN_T defaultZoneEnabled) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Route r{};
  const ZSW_RESULT_T rc = route(hSwitch, &r);
  if (rc != ZSW_SUCCESS) return rc;
  if (r == Route::Sml) {
    // Any non-zero value is sent as True, so each one needs the feature.
    if (defaultZoneEnabled != ZSW_FALSE && !defaultZoneAvailable(hSwitch)) return ZSW_ERR_INVALID_VALUE;
    // Switching off is sent to the switch even when the feature is missing; only switching on
    // depends on it.
    return smlSetBoolean(hSwitch, "Config.Zoning.DefaultZone", defaultZoneEnabled);
  }
  // The mirror image of the getter, which reports ZSW_FALSE here: off is already true and succeeds
  // without a message, on cannot be reached.
  if (utilityFamily(hSwitch)) return defaultZoneEnabled == ZSW_FALSE ? ZSW_SUCCESS : ZSW_ERR_INVALID_VALUE;
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_fzsGetZonesetList(ZSW_SWITCH_HANDLE_T hSwitch, int* pNameCount,
                                   ZSW_FZS_ZONESET_NAME_T** ppZonesetNames) {
  if (hSwitch == nullptr || pNameCount == nullptr || ppZonesetNames == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *pNameCount = 0;
  *ppZonesetNames = nullptr;
  // Count and list are already cleared here, so any error from route leaves an empty result. A
  // list that is returned belongs to the caller and is released with zsw_libFreeMemory, as
  // zsw_fzsGetOrphanZoneList does.
  Route r{};
  const ZSW_RESULT_T rc = route(hSwitch, &r);
  if (rc != ZSW_SUCCESS) return rc;
  switch (r) {
    case Route::Sml: return zsw_smlGetZonesetList(hSwitch, pNameCount, ppZonesetNames);
    case Route::Um: return zsw_umGetZonesetList(hSwitch, pNameCount, ppZonesetNames);
    case Route::Other: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_fzsGetZonesetZoneList(ZSW_SWITCH_HANDLE_T hSwitch, const char* zonesetName, int* pNameCount,
                                       ZSW_FZS_ZONE_NAME_T** ppZoneNames) {
  if (hSwitch == nullptr || pNameCount == nullptr || ppZoneNames == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // The name is tested before the outputs are cleared, so a bad name leaves both of them
  // untouched, while later errors find them empty.
  ZSW_RESULT_T rc = checkName(zonesetName);
  if (rc != ZSW_SUCCESS) return rc;
  *pNameCount = 0;
  *ppZoneNames = nullptr;
  Route r{};
  if ((rc = route(hSwitch, &r)) != ZSW_SUCCESS) return rc;
  switch (r) {
    case Route::Sml: return zsw_smlGetZonesetZoneList(hSwitch, zonesetName, pNameCount, ppZoneNames);
    case Route::Um: return zsw_umGetZonesetZoneList(hSwitch, zonesetName, pNameCount, ppZoneNames);
    case Route::Other: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_fzsGetZoneList(ZSW_SWITCH_HANDLE_T hSwitch, int* pNameCount, ZSW_FZS_ZONE_NAME_T** ppZoneNames) {
  if (hSwitch == nullptr || pNameCount == nullptr || ppZoneNames == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *pNameCount = 0;
  *ppZoneNames = nullptr;
  // The list covers the zones of the switch as a whole; zsw_fzsGetOrphanZoneList starts from it
  // and strikes out the zones held by zonesets.
  Route r{};
  const ZSW_RESULT_T rc = route(hSwitch, &r);
  if (rc != ZSW_SUCCESS) return rc;
  switch (r) {
    case Route::Sml: return zsw_smlGetZoneList(hSwitch, pNameCount, ppZoneNames);
    case Route::Um: return zsw_umGetZoneList(hSwitch, pNameCount, ppZoneNames);
    case Route::Other: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_fzsGetZoneMemberList(ZSW_SWITCH_HANDLE_T hSwitch, const char* zoneName, int* pMemberCount,
                                      ZSW_FZS_ZONEMEMBER_TYPE_T** ppMemberTypes,
                                      ZSW_FZS_ZONEMEMBER_IDENTIFIER_T** ppMemberIDs) {
  if (hSwitch == nullptr || pMemberCount == nullptr || ppMemberTypes == nullptr || ppMemberIDs == nullptr)
    return ZSW_ERR_INVALID_PARAMETER;
  // As with the zone list of a zoneset, a bad name returns before the three outputs are cleared.
  // Types and identifiers come back as two parallel arrays with one shared count.
  ZSW_RESULT_T rc = checkName(zoneName);
  if (rc != ZSW_SUCCESS) return rc;
  *pMemberCount = 0;
  *ppMemberTypes = nullptr;
  *ppMemberIDs = nullptr;
  Route r{};
  if ((rc = route(hSwitch, &r)) != ZSW_SUCCESS) return rc;
  switch (r) {
    case Route::Sml:
      // SML switches up to revision 0x0101FFFF cannot answer this; 0x01020000 is the first that is
      // asked.
      if (zsw_connGetRevision(hSwitch) <= 0x0101FFFFu) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
      return zsw_smlGetZoneMemberList(hSwitch, zoneName, false, pMemberCount, ppMemberTypes, ppMemberIDs);
    case Route::Um: return zsw_umGetZoneMemberList(hSwitch, zoneName, pMemberCount, ppMemberTypes, ppMemberIDs);
    case Route::Other: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_fzsGetActiveZonesetName(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_FZS_ZONESET_NAME_T pZonesetName) {
  if (hSwitch == nullptr || pZonesetName == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // The parameter is really a pointer, so the size has to come from the type; sizeof pZonesetName
  // would clear only a pointer's worth of bytes. The caller's buffer must be a full
  // ZSW_FZS_ZONESET_NAME_T.
  std::memset(pZonesetName, 0, sizeof(ZSW_FZS_ZONESET_NAME_T));
  Route r{};
  const ZSW_RESULT_T rc = route(hSwitch, &r);
  if (rc != ZSW_SUCCESS) return rc;
  switch (r) {
    case Route::Sml: return zsw_smlGetActiveZonesetName(hSwitch, pZonesetName);
    case Route::Um: return zsw_umGetActiveZonesetName(hSwitch, pZonesetName);
    case Route::Other: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_fzsGetZoneType(ZSW_SWITCH_HANDLE_T hSwitch, const char* zoneName, ZSW_FZS_ZONE_TYPE_T* pZoneType) {
  if (hSwitch == nullptr || pZoneType == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // The type output is not preset, so it means something only after ZSW_SUCCESS.
  ZSW_RESULT_T rc = checkName(zoneName);
  if (rc != ZSW_SUCCESS) return rc;
  Route r{};
  if ((rc = route(hSwitch, &r)) != ZSW_SUCCESS) return rc;
  switch (r) {
    case Route::Sml: return zsw_smlGetZoneType(hSwitch, zoneName, pZoneType);
    case Route::Um: return zsw_umGetZoneType(hSwitch, zoneName, pZoneType);
    case Route::Other: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_fzsActivateZoneset(ZSW_SWITCH_HANDLE_T hSwitch, const char* zonesetName) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  ZSW_RESULT_T rc = checkName(zonesetName);
  Route r{};
  // A bad name skips this step and its error is returned below, so the connection is not even
  // asked for its mode.
  if (rc == ZSW_SUCCESS) rc = changeRoute(hSwitch, &r);
  if (rc != ZSW_SUCCESS) return rc;
  switch (r) {
    case Route::Sml: return zsw_smlActivateZoneset(hSwitch, zonesetName);
    case Route::Um: return zsw_umActivateZoneset(hSwitch, zonesetName);
    case Route::Other: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_fzsDeactivateZoneset(ZSW_SWITCH_HANDLE_T hSwitch) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Route r{};
  // Takes no name: the request is about whichever zoneset is active.
  const ZSW_RESULT_T rc = changeRoute(hSwitch, &r);
  if (rc != ZSW_SUCCESS) return rc;
  switch (r) {
    case Route::Sml: return zsw_smlDeactivateZoneset(hSwitch);
    case Route::Um: return zsw_umDeactivateZoneset(hSwitch);
    case Route::Other: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_fzsAddZoneMembers(ZSW_SWITCH_HANDLE_T hSwitch, const char* zoneName, int memberCount,
                                   ZSW_FZS_ZONEMEMBER_TYPE_T* pMemberTypes, ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* pMemberIDs) {
  // The arrays may be null only when there is nothing to read from them, that is for a count of
  // zero or less.
  if (hSwitch == nullptr || (memberCount > 0 && (pMemberTypes == nullptr || pMemberIDs == nullptr)))
    return ZSW_ERR_INVALID_PARAMETER;
  ZSW_RESULT_T rc = checkName(zoneName);
  if (rc != ZSW_SUCCESS) return rc;
  // Members are judged before the route, so a bad type or domain is reported even for a
  // transparent switch. The domain test reads the first byte of the identifier, which holds the
  // domain for both types it covers.
  for (int i = 0; i < memberCount; ++i) {
    const ZSW_FZS_ZONEMEMBER_TYPE_T t = pMemberTypes[i];
    if (t == ZSW_ZMT_UNKNOWN || t == ZSW_ZMT_NODENAME) return ZSW_ERR_INVALID_VALUE;
    // Domain 0 names no switch.
    if ((t == ZSW_ZMT_DOMAIN_PORT || t == ZSW_ZMT_NODEPORTID) &&
        reinterpret_cast<const std::uint8_t*>(&pMemberIDs[i])[0] == 0)
      return ZSW_ERR_INVALID_VALUE;
  }
  Route r{};
  if ((rc = changeRoute(hSwitch, &r)) != ZSW_SUCCESS) return rc;
  // The port test has to follow the route because its limit depends on it: port 300 is refused for
  // SML and accepted for a utility message. One bad member refuses the whole call, so no part of
  // the list is sent.
  if ((rc = membersFit("zsw_fzsAddZoneMembers", r, memberCount, pMemberTypes, pMemberIDs)) != ZSW_SUCCESS) return rc;
  switch (r) {
    case Route::Sml: return zsw_smlAddZoneMembers(hSwitch, zoneName, memberCount, pMemberTypes, pMemberIDs);
    case Route::Um: return zsw_umAddZoneMembers(hSwitch, zoneName, memberCount, pMemberTypes, pMemberIDs);
    case Route::Other: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_fzsRemoveZoneMembers(ZSW_SWITCH_HANDLE_T hSwitch, const char* zoneName, int memberCount,
                                      ZSW_FZS_ZONEMEMBER_TYPE_T* pMemberTypes,
                                      ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* pMemberIDs) {
  if (hSwitch == nullptr || (memberCount > 0 && (pMemberTypes == nullptr || pMemberIDs == nullptr)))
    return ZSW_ERR_INVALID_PARAMETER;
  ZSW_RESULT_T rc = checkName(zoneName);
  Route r{};
  // Unlike zsw_fzsAddZoneMembers, this does not test member types or domain 0; apart from the port
  // range, members go to the route's function as given.
  if (rc == ZSW_SUCCESS) rc = changeRoute(hSwitch, &r);
  // A port the request cannot name is on no zone of the switch.
  if (rc == ZSW_SUCCESS) rc = membersFit("zsw_fzsRemoveZoneMembers", r, memberCount, pMemberTypes, pMemberIDs);
  if (rc != ZSW_SUCCESS) return rc;
  switch (r) {
    case Route::Sml: return zsw_smlRemoveZoneMembers(hSwitch, zoneName, memberCount, pMemberTypes, pMemberIDs);
    case Route::Um: return zsw_umRemoveZoneMembers(hSwitch, zoneName, memberCount, pMemberTypes, pMemberIDs);
    case Route::Other: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_fzsAddZone(ZSW_SWITCH_HANDLE_T hSwitch, const char* zoneName, const char* zonesetName) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  ZSW_RESULT_T rc = checkName(zoneName);
  // The zone name is tested first, so its error wins when both names are bad. Both must be given;
  // a null zoneset name is a parameter error.
  if (rc == ZSW_SUCCESS) rc = checkName(zonesetName);
  Route r{};
  if (rc == ZSW_SUCCESS) rc = changeRoute(hSwitch, &r);
  if (rc != ZSW_SUCCESS) return rc;
  switch (r) {
    case Route::Sml: return zsw_smlAddZone(hSwitch, zoneName, zonesetName);
    case Route::Um: return zsw_umAddZone(hSwitch, zoneName, zonesetName);
    case Route::Other: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_fzsRemoveZone(ZSW_SWITCH_HANDLE_T hSwitch, const char* zoneName, const char* zonesetName) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  ZSW_RESULT_T rc = checkName(zoneName);
  // Both names are required here too, as the zone is taken out of one named zoneset;
  // zsw_fzsDeleteZone is the call that needs only the zone.
  if (rc == ZSW_SUCCESS) rc = checkName(zonesetName);
  Route r{};
  if (rc == ZSW_SUCCESS) rc = changeRoute(hSwitch, &r);
  if (rc != ZSW_SUCCESS) return rc;
  switch (r) {
    case Route::Sml: return zsw_smlRemoveZone(hSwitch, zoneName, zonesetName);
    case Route::Um: return zsw_umRemoveZone(hSwitch, zoneName, zonesetName);
    case Route::Other: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_fzsCreateZone(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_FZS_ZONE_T zone) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Route r{};
  const ZSW_RESULT_T rc = changeRoute(hSwitch, &r);
  if (rc != ZSW_SUCCESS) return rc;
  // The platform is settled before the members are examined, so a non-SML switch gets
  // ZSW_ERR_COMMAND_NOT_SUPPORTED even for a zone with a bad port.
  if (r != Route::Sml) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  if (!zonePortsFit(r, zone)) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_fzsCreateZone", "Port number out of range");
    return ZSW_ERR_INVALID_VALUE;
  }
  // The handle has not been validated up to here: for an invalid one zonePortsFit sees no members
  // and lets it through.
  return zsw_smlCreateZone(hSwitch, zone);
}

ZSW_RESULT_T zsw_fzsDeleteZone(ZSW_SWITCH_HANDLE_T hSwitch, const char* zoneName) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  ZSW_RESULT_T rc = checkName(zoneName);
  Route r{};
  if (rc == ZSW_SUCCESS) rc = changeRoute(hSwitch, &r);
  if (rc != ZSW_SUCCESS) return rc;
  // Deleting a zone by name exists only on the SML route; utility platforms are refused after the
  // name and mode checks.
  return r == Route::Sml ? zsw_smlDeleteZone(hSwitch, zoneName) : ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_fzsSetZoneType(ZSW_SWITCH_HANDLE_T hSwitch, const char* zoneName, ZSW_FZS_ZONE_TYPE_T zoneType) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  ZSW_RESULT_T rc = checkName(zoneName);
  Route r{};
  if (rc == ZSW_SUCCESS) rc = changeRoute(hSwitch, &r);
  if (rc != ZSW_SUCCESS) return rc;
  // SML only as well. The type is passed on unchecked, and the zone's members are not compared
  // with it here.
  return r == Route::Sml ? zsw_smlSetZoneType(hSwitch, zoneName, zoneType) : ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_fzsClearZoneDB(ZSW_SWITCH_HANDLE_T hSwitch) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Route r{};
  const ZSW_RESULT_T rc = changeRoute(hSwitch, &r);
  if (rc != ZSW_SUCCESS) return rc;
  // Nothing is confirmed or read back first: once the mode check has passed, the request goes
  // straight to the switch.
  switch (r) {
    case Route::Sml: return zsw_smlClearZoneDB(hSwitch);
    case Route::Um: return zsw_umClearZoneDB(hSwitch);
    case Route::Other: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_fzsGetZoneset(ZSW_SWITCH_HANDLE_T hSwitch, const char* zonesetName, ZSW_FZS_ZONESET_T* pZoneset) {
  if (hSwitch == nullptr || pZoneset == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  ZSW_RESULT_T rc = checkName(zonesetName);
  if (rc != ZSW_SUCCESS) return rc;
  *pZoneset = nullptr;
  Route r{};
  // pZoneset has been set to null by now, so an error from the route or from the mode leaves no
  // stale handle behind.
  if ((rc = route(hSwitch, &r)) != ZSW_SUCCESS) return rc;
  switch (r) {
    case Route::Sml: return zsw_smlGetZoneset(hSwitch, zonesetName, pZoneset);
    case Route::Um: return zsw_umGetZoneset(hSwitch, zonesetName, pZoneset);
    case Route::Other: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_fzsGetActiveZoneset(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_FZS_ZONESET_T* pActiveZoneset) {
  if (hSwitch == nullptr || pActiveZoneset == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *pActiveZoneset = nullptr;
  Route r{};
  const ZSW_RESULT_T rc = route(hSwitch, &r);
  if (rc != ZSW_SUCCESS) return rc;
  switch (r) {
    // A null name asks the same function for the active zoneset; zsw_fzsGetZoneset cannot trigger
    // this by accident because checkName refuses null.
    case Route::Sml: return zsw_smlGetZoneset(hSwitch, nullptr, pActiveZoneset);
    case Route::Um: return zsw_umGetZoneset(hSwitch, nullptr, pActiveZoneset);
    case Route::Other: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_fzsAddZoneset(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_FZS_ZONESET_T zoneset) {
  ZSW_FZS_ZONESET_NAME_T name;
  // Reading the name doubles as the handle test: a null handle or one of another kind fails here.
  // The name itself is not used afterwards.
  if (hSwitch == nullptr || zsw_ZonesetGetName(zoneset, name) != ZSW_SUCCESS) return ZSW_ERR_INVALID_PARAMETER;
  Route r{};
  const ZSW_RESULT_T rc = route(hSwitch, &r);
  if (rc != ZSW_SUCCESS) return rc;
  // Every zone is checked before the first one is written.
  const int zones = zsw_ZonesetGetZoneCount(zoneset);
  // A single bad port in any zone refuses the whole zoneset, so the switch is not left with only
  // its first zones.
  for (int i = 0; i < zones; ++i)
    if (!zonePortsFit(r, zsw_ZonesetListZones(zoneset, i))) {
      zsw__trace(ZSW_TRACE_ERRS, "zsw_fzsAddZoneset", "Port number out of range");
      return ZSW_ERR_INVALID_VALUE;
    }
  switch (r) {
    case Route::Sml: return zsw_smlAddZoneset(hSwitch, zoneset);
    case Route::Um: return zsw_umAddZoneset(hSwitch, zoneset);
    case Route::Other: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_fzsRemoveZoneset(ZSW_SWITCH_HANDLE_T hSwitch, const char* zonesetName) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  ZSW_RESULT_T rc = checkName(zonesetName);
  Route r{};
  // The name check decides first; route runs only for a usable name, and either error returns
  // before anything is sent.
  if (rc == ZSW_SUCCESS) rc = route(hSwitch, &r);
  if (rc != ZSW_SUCCESS) return rc;
  switch (r) {
    case Route::Sml: return zsw_smlRemoveZoneset(hSwitch, zonesetName);
    case Route::Um: return zsw_umRemoveZoneset(hSwitch, zonesetName);
    case Route::Other: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_fzsGetOrphanZoneList(ZSW_SWITCH_HANDLE_T hSwitch, int* pNameCount, ZSW_FZS_ZONE_NAME_T** ppZoneNames) {
  if (hSwitch == nullptr || pNameCount == nullptr || ppZoneNames == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *pNameCount = 0;
  *ppZoneNames = nullptr;
  if (zsw_connGetOperatingMode(hSwitch) == ZSW_OM_TRANSPARENT) return ZSW_ERR_NOT_SUPPORTED_BY_MODE;
  // This platform is answered with success and an empty list, without a request.
  if (zsw_connGetPlatform(hSwitch) == ZSW_PFM_TORVIK) return ZSW_SUCCESS;
  int zoneCount = 0;
  ZSW_FZS_ZONE_NAME_T* zones = nullptr;
  ZSW_RESULT_T rc = zsw_fzsGetZoneList(hSwitch, &zoneCount, &zones);
  // With no zones at all there is nothing to strike out, so the zonesets are not asked for.
  if (rc != ZSW_SUCCESS || zoneCount == 0) return rc;
  int setCount = 0;
  ZSW_FZS_ZONESET_NAME_T* sets = nullptr;
  rc = zsw_fzsGetZonesetList(hSwitch, &setCount, &sets);
  // Starts from all zones and removes those that each zoneset holds. With zones A, B, C and
  // zonesets {A} and {A, C}, the first round leaves B, C and the second leaves B; A is not found
  // again and is skipped. The first failing request ends the loop.
  for (int i = 0; rc == ZSW_SUCCESS && i < setCount; ++i) {
    int heldCount = 0;
    ZSW_FZS_ZONE_NAME_T* held = nullptr;
    rc = zsw_fzsGetZonesetZoneList(hSwitch, sets[i], &heldCount, &held);
    // Zones held by a zoneset leave the list; the rest keep their order.
    for (int j = 0; rc == ZSW_SUCCESS && j < heldCount; ++j) {
      char* list = reinterpret_cast<char*>(zones);
      const int at = zsw_libFindStringInList(held[j], sizeof(ZSW_FZS_ZONE_NAME_T), list, zoneCount);
      // The call gets the addresses of list and count and may change both, so zones is reloaded
      // from list afterwards and zoneCount is already the new length in the next search.
      if (at >= 0) zsw_libDelStringFromList(at, sizeof(ZSW_FZS_ZONE_NAME_T), &list, &zoneCount);
      zones = reinterpret_cast<ZSW_FZS_ZONE_NAME_T*>(list);
    }
    // Runs in every round, also after a failed one, so no zoneset's list outlives its turn.
    zsw_libFreeMemory(held);
  }
  zsw_libFreeMemory(sets);
  // A list cut short by an error would still name zones that some zoneset holds, so it is dropped
  // rather than returned. When no orphan is left the outputs stay 0 and null with a successful
  // result.
  if (rc != ZSW_SUCCESS || zoneCount == 0) {
    zsw_libFreeMemory(zones);
    return rc;
  }
  *pNameCount = zoneCount;
  *ppZoneNames = zones;
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_fzsDeleteOrphanZones(ZSW_SWITCH_HANDLE_T hSwitch) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // A transparent switch has no zoning: nothing is asked of it, not even the admin session.
  if (zsw_connGetOperatingMode(hSwitch) == ZSW_OM_TRANSPARENT) return ZSW_ERR_NOT_SUPPORTED_BY_MODE;
  // Matches zsw_fzsGetOrphanZoneList, which reports no orphans for this platform: there is nothing
  // to delete, so it counts as done.
  if (zsw_connGetPlatform(hSwitch) == ZSW_PFM_TORVIK) return ZSW_SUCCESS;
  ZSW_RESULT_T rc = smlSet(hSwitch, "Cmd.Switch.ReqAdmin");
  if (rc != ZSW_SUCCESS) return rc;
  // A switch with the feature does the work in one command. The others need a zoning edit in which
  // the orphans are listed and deleted one by one.
  if (zsw_connCheckFeature(hSwitch, ZSW_SF_DEL_ORPHAN_ZONES) == ZSW_SUCCESS) {
    rc = smlSet(hSwitch, "Cmd.Zoning.DeleteOrphans");
  } else {
    rc = smlSet(hSwitch, "Cmd.Zoning.EditConfig");
    // The edit did not open, so there is nothing to cancel; only the admin rights have to be given
    // back.
    if (rc != ZSW_SUCCESS) {
      smlSet(hSwitch, "Cmd.Switch.RelAdmin");
      return rc;
    }
    int count = 0;
    ZSW_FZS_ZONE_NAME_T* orphans = nullptr;
    // Read after admin rights and edit were obtained, so the list is as fresh as possible when the
    // deletes go out.
    rc = zsw_fzsGetOrphanZoneList(hSwitch, &count, &orphans);
    if (rc == ZSW_SUCCESS && count > 0) {
      // All deletes go into one group and one exchange, however many orphans there are. If adding
      // a command fails, the exchange is skipped and none of them is sent.
      ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLSET);
      if (group == nullptr) rc = ZSW_ERR_MEMORY_ALLOC_ERROR;
      for (int i = 0; rc == ZSW_SUCCESS && i < count; ++i) {
        char command[sizeof(ZSW_SML_STR)];
        std::snprintf(command, sizeof command, "Cmd.Zoning.Zone.%s.Delete", orphans[i]);
        rc = zsw_smlMgAddCommand(group, command);
      }
      // The per-command statuses are not examined: a zone gone meanwhile is fine.
      if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(hSwitch, group, kExchangeMs);
      if (group != nullptr) zsw_smlMgFree(group);
    }
    zsw_libFreeMemory(orphans);
    // Any failure so far cancels the edit, and rc keeps that failure because the status of the
    // cancel is dropped. With no orphans found, the edit is still closed by a save.
    if (rc != ZSW_SUCCESS)
      smlSet(hSwitch, "Cmd.Zoning.CancelConfig");
    else
      rc = zsw_smlSaveZoneConfig(hSwitch);
  }
  // Both branches meet here, so the admin rights are released after success and failure alike. As
  // in smlConfigEdit, the release status counts only when nothing failed before.
  const ZSW_RESULT_T released = smlSet(hSwitch, "Cmd.Switch.RelAdmin");
  return rc == ZSW_SUCCESS ? released : rc;
}

}  // extern "C"
