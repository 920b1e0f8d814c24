/*
 * Applies and lists the QoS settings of virtual ports and virtual fabrics, working from lists the
 * command line has already parsed. A port request first passes ValidateQoSvPortUpdateOptions,
 * which rewrites it in place (a speed becomes a percentage), and then SetvPortQoS, which takes the
 * rewritten fields, so the two must run in that order. When validation flags an adjustment,
 * UpdateQoSForVPortsPerHBA follows for the physical port. Both update functions release their
 * parsed list before returning, so a request cannot be read after them. The listings put off
 * opening the XML report until they know that no error document is needed.
 */
#include "fabric/qos_command.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "cli/request.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "core/utils_adapter.h"
#include "fabric/qos_bandwidth.h"
#include "fabric/qos_model.h"
#include "fabric/vfabric.h"
#include "fabric/vport_options.h"
#include "fcmodel/engine/entrybuild.h"
#include "fcmodel/list/adapterlist.h"
#include "fcmodel/list/modelpred.h"
#include "xml/fcoereports.h"
#include "xml/xml.h"

namespace {

// Marks an item the command line left out. 0 cannot serve for this, since it already means unlock,
// disable and priority.
constexpr std::int16_t kCmdNotGiven = -1;

// SetvPortQoS asks this about a stored level before a port is enabled again; 0, 2 and 4 are
// refused, as is a leftover percentage such as 40.
bool cmd_is_priority(int v) { return v == 1 || v == 3 || v == 5; }

// A missing device gives speed 0, which makes the limit below 0 as well.
std::uint32_t cmd_speed_gbps(const SDMDevice* device) {
  return device != nullptr ? ConvertPortSpeedToDecimal(device->DevicePortProperty.PortSpeed) : 0;
}

// The fastest rate the port can be asked for, per link speed.
float cmd_speed_limit(std::uint32_t gbps) {
  // The product is formed in long double and narrowed once at the end. For 16 it is 16 * 0.876875
  // * 1024 = 14366.72, for 8 it is 8 * 1.0625 * 1024 = 8704.
  const long double speed = gbps;
  long double factor = 1.0625L;
  if (gbps == 10 || gbps == 20)
    factor = 1.052L;
  else if (gbps == 16)
    factor = 0.876875L;
  return static_cast<float>(speed * factor * 1024.0L);
}

// One request's outcome: a line on the console, or an HBA block with a
// status element in the report.
void cmd_report(int status, const char* message) {
  if (bXmlOutPut) {
    XML_EmitHBAHeaderFooter(nullptr, 1, 0);
    // The text goes into the report for a failure only; a success is the bare status 0, while the
    // console prints its line in both cases.
    XML_EmitStatusMessage(status, status != 0 ? message : nullptr, 0, 0, 0);
    XML_EmitHBAHeaderFooter(nullptr, 0, 1);
  } else {
    tcfxPrint(message);
  }
}

// Format and arguments belong together: eight conversions, eight bytes. The argument macro
// evaluates its operand eight times, so pass a plain pointer without side effects.
#define ZV_WWN_FMT "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X"
#define ZV_WWN_ARGS(w) (w)[0], (w)[1], (w)[2], (w)[3], (w)[4], (w)[5], (w)[6], (w)[7]

// The message of a failed request; false when the command stops after it.
// A status outside the table becomes the generic failure.
bool cmd_failure_message(int* status, const UservPortQoSParameters* r, char* text, std::size_t size) {
  const std::uint8_t* w = r->vPortWWPN;
  switch (*status) {
    case QOS_STATUS_ENABLE_WRITE:
      std::snprintf(text, size, "Failed to update QoS enable state of vPort " ZV_WWN_FMT "!", ZV_WWN_ARGS(w));
      return true;
    case QOS_STATUS_LOCK_WRITE:
      std::snprintf(text, size, "Failed to update QoS locked state of vPort " ZV_WWN_FMT "!", ZV_WWN_ARGS(w));
      return true;
    case QOS_STATUS_LOCKED:
      std::snprintf(text, size, "Unable to update vPort " ZV_WWN_FMT ".  The selected vPort is currently locked!",
                    ZV_WWN_ARGS(w));
      return true;
    case QOS_STATUS_DISABLED:
      std::snprintf(text, size, "QoS is unsupported with vPort " ZV_WWN_FMT "!", ZV_WWN_ARGS(w));
      return true;
    case QOS_STATUS_NO_DEVICE:
      std::snprintf(text, size, "Unable to find maching vPort " ZV_WWN_FMT "!", ZV_WWN_ARGS(w));
      return false;
    case QOS_STATUS_NOT_VPORT:
      std::snprintf(text, size, "Specified WWPN=" ZV_WWN_FMT " is not a virtual port!", ZV_WWN_ARGS(w));
      return false;
    case QOS_STATUS_NOT_OWNED:
      std::snprintf(text, size,
                    "Unable to update vPort " ZV_WWN_FMT ".  The selected vPort does not belong to the physical port!",
                    ZV_WWN_ARGS(w));
      return false;
    // Value is still the speed as it was typed here, because cmd_speed_percentage overwrites it
    // only when it succeeds.
    case QOS_STATUS_BAD_SPEED:
      std::snprintf(text, size,
                    "Unable to update vPort " ZV_WWN_FMT ".  The new QoS bandwidth speed (%.02f %s) is out of range!",
                    ZV_WWN_ARGS(w), static_cast<double>(r->Value),
                    r->SpeedUnit == QOS_BW_SPEED_MBPS ? "Mbps" : "Gbps");
      return false;
    case QOS_STATUS_OVERFLOW:
      std::snprintf(text, size,
                    "Unable to update vPort " ZV_WWN_FMT ".  The new QoS value exceeds the maximum QoS limit!",
                    ZV_WWN_ARGS(w));
      return false;
    // The status is replaced before the text is built, so the printed error number and the result
    // the caller keeps are both the generic code. The command goes on with the next request.
    default:
      *status = QOS_STATUS_UPDATE_FAILED;
      std::snprintf(text, size,
                    "Unable to set HBA QoS of vPort WWPN: " ZV_WWN_FMT
                    " (Error=%lu).\nPossible causes are:\n"
                    "    1. Incorrect/old Firmware Preload Table is loaded for the specific adapter type.\n"
                    "    2. The current O/S does not support MSI-X!\n"
                    "    3. Insufficient system resources to support QoS!",
                    ZV_WWN_ARGS(w), static_cast<unsigned long>(*status));
      return true;
  }
}

// Steps of a speed request: the speed becomes a percentage of the port's
// line rate; 0 or 377.
int cmd_speed_percentage(const SDMDevice* physical, const SDMDevice* vport, const AdapterEntry* entry,
                                UservPortQoSParameters* r) {
  // NaN and the infinities are no speed: out of range, before any conversion.
  if (!std::isfinite(r->Value)) {
    TCLILogMessage(100, "ValidateQoSvPortUpdateOptions: Detected bandwidth speed that is no number, QoSVal=%f",
                   static_cast<double>(r->Value));
    return QOS_STATUS_BAD_SPEED;
  }
  if (r->Value < 0.0f) {
    TCLILogMessage(100, "ValidateQoSvPortUpdateOptions: Detected negative value for bandwidth speed,  QoSVal=%f",
                   static_cast<double>(r->Value));
    return QOS_STATUS_BAD_SPEED;
  }
  float speed = 0.0f;
  if (r->SpeedUnit == QOS_BW_SPEED_GBPS) {
    speed = r->Value;
  } else if (r->SpeedUnit == QOS_BW_SPEED_MBPS) {
    // From here on the speed is in Gbps: 2048 Mbps becomes 2.0.
    speed = r->Value / 1024.0f;
  } else {
    TCLILogMessage(100,
                   "ValidateQoSvPortUpdateOptions: Detected invalid bandwidth speed value type, QoSValType=%d",
                   r->SpeedUnit);
    return QOS_STATUS_BAD_SPEED;
  }
  const std::uint32_t portSpeed = cmd_speed_gbps(vport);
  const float limit = cmd_speed_limit(portSpeed);
  if (speed > limit) {
    TCLILogMessage(100,
                   "ValidateQoSvPortUpdateOptions: The calculated input value exceeds max calculated port speed, "
                   "QoSVal=%.2f, PortSpeed=%.2f",
                   static_cast<double>(speed), static_cast<double>(limit));
    return QOS_STATUS_BAD_SPEED;
  }
  float existing = 0.0f;
  if (entry->QoSType == QOS_BY_BANDWIDTH) {
    existing = PercentageToSpeed(static_cast<std::uint16_t>(entry->QoSVal), cmd_speed_gbps(physical));
    if (r->SpeedUnit == QOS_BW_SPEED_MBPS) existing /= 1024.0f;
  }
  // A speed equal to the one the stored percentage stands for keeps that percentage, so asking for
  // the present speed cannot shift it by a rounding step.
  const std::int16_t percent = speed == existing ? entry->QoSVal : SpeedToPercentage(speed, portSpeed);
  if (percent < 0 || percent > 100) {
    TCLILogMessage(100,
                   "ValidateQoSvPortUpdateOptions: Detected bandwidth speed exceed maximum limit: Speed QoSVal=%f, "
                   "convertedPercentage=%d",
                   static_cast<double>(r->Value), percent);
    return QOS_STATUS_BAD_SPEED;
  }
  // The request now holds a percentage; the caller changes BandwidthType to match, so that value
  // and type agree again.
  r->Value = percent;
  return 0;
}

// Whether the physical port's slot table names the virtual port.
bool cmd_owns(const SDMDevice* physical, const std::uint8_t* wwpn) {
  // Without a physical port or its adapter entry there is no table to search, and ownership is
  // denied rather than assumed.
  const AdapterEntry* owner = physical != nullptr ? FindAdapterInAdapterListBySDMDevice(physical) : nullptr;
  if (owner == nullptr) return false;
  for (const std::uint8_t* slot : owner->WindowsVPortArray)
    if (slot != nullptr && std::memcmp(slot, wwpn, 8) == 0) return true;
  return false;
}

// Lock and enable are both stored as the words "true" and "false"; passing the setter in keeps
// that conversion in one place.
int cmd_write_state(int (*set)(const AdapterEntry*, const char*, int), const AdapterEntry* entry, bool on) {
  return set(entry, on ? "true" : "false", 1);
}

}  // namespace

extern "C" {

// The checks run from identity to value: the port must exist, be virtual, belong to the physical
// port and have an id that takes QoS before its type and value are looked at. A return of 0 means
// the request may go to SetvPortQoS; other codes feed cmd_failure_message. The adjusted pointer
// may be null as far as this function's own writes go.
int ValidateQoSvPortUpdateOptions(SDMDevice* physical, UservPortQoSParameters* r, int* adjusted) {
  if (r == nullptr) return QOS_STATUS_NO_DEVICE;
  SDMDevice* vport = FindDeviceInDeviceListByDeviceWWPN(r->vPortWWPN);
  if (vport == nullptr) return QOS_STATUS_NO_DEVICE;
  if (!isVirtualPortHBA(vport)) return QOS_STATUS_NOT_VPORT;
  const AdapterEntry* entry = FindAdapterInAdapterListBySDMDevice(vport);
  if (entry == nullptr) return QOS_STATUS_NO_DEVICE;
  // A virtual port of another physical port would be changed while this
  // port's QoS is adjusted for it.
  if (!cmd_owns(physical, r->vPortWWPN)) {
    TCLILogMessage(100, "ValidateQoSvPortUpdateOptions: virtual port id %d is not a port of the physical port",
                   entry->vPortId);
    return QOS_STATUS_NOT_OWNED;
  }
  if (entry->vPortId > GetMaxVportsSupportQOS(entry->Number)) {
    TCLILogMessage(100, "ValidateQoSvPortUpdateOptions: QoS settings is not supported with virtual port id %d",
                   entry->vPortId);
    return QOS_STATUS_DISABLED;
  }
  // A request without a type ends here, ahead of the lock test further down. That lets a locked
  // port be unlocked, since such a request changes no value.
  if (r->QoSType == kCmdNotGiven) {
    if (r->Lock == kCmdNotGiven && r->Enable == kCmdNotGiven)
      TCLILogMessage(100, "ValidateQoSvPortUpdateOptions: Not setting anything!");
    else
      TCLILogMessage(100, "ValidateQoSvPortUpdateOptions: Only set lock and/or enable state: Lock=%d, Enable=%d",
                     r->Lock, r->Enable);
    return 0;
  }
  // A switch between priority and bandwidth concerns the whole physical port, so the flag makes
  // UpdateVirtualPorts follow up with UpdateQoSForVPortsPerHBA.
  if (r->QoSType != entry->QoSType && adjusted != nullptr) *adjusted = 1;
  // A speed of 0 needs no conversion, being 0 percent at any line rate.
  if (r->QoSType == QOS_BY_BANDWIDTH && r->BandwidthType == QOS_BW_SPEED && r->Value != 0.0f) {
    const int rc = cmd_speed_percentage(physical, vport, entry, r);
    if (rc != 0) return rc;
  }
  // Both bandwidth forms are percentages by now. Marking the request so keeps a second validation
  // from converting the value again.
  if (r->QoSType == QOS_BY_BANDWIDTH) r->BandwidthType = QOS_BW_PERCENTAGE;
  // An unlock in the same request (Lock 0) lets the new value through. Lock 1 and a lock that was
  // not given (-1) both leave the port locked and the value refused. The speed was converted
  // first, so a bad speed on a locked port is reported as a bad speed.
  if (GetQoSLockState(entry, nullptr, 1) == 1 && r->Lock != 0) {
    // The refused request is blanked to "not given", so nothing of its type or value is left to
    // apply.
    r->QoSType = kCmdNotGiven;
    r->BandwidthType = kCmdNotGiven;
    r->Value = 0.0f;
    return QOS_STATUS_LOCKED;
  }
  // The check gets a copy, so it cannot alter the WWPN that the request's message prints later.
  std::uint8_t wwpn[8];
  std::memcpy(wwpn, r->vPortWWPN, 8);
  // The cast drops a fraction: a Value of 12.9 is checked as 12, and UpdateVirtualPorts applies it
  // with the same cast.
  return ValidateQoSTypeAndValue(wwpn, r->QoSType, static_cast<std::int16_t>(r->Value), adjusted);
}

// Works in a fixed order: lock state, enable state, then type and value. Each write that fails
// ends the call at once, so the later steps do not run on a state that was not stored. A missing
// device or adapter entry gives -1.
int SetvPortQoS(SDMDevice* device, std::int16_t type, std::int16_t lock, std::int16_t enable, std::int16_t value) {
  int result = -1;
  if (device == nullptr) return result;
  AdapterEntry* entry = FindAdapterInAdapterListBySDMDevice(device);
  if (entry == nullptr) return result;
  const int enabled = GetQoSEnableState(entry, nullptr, 1);
  // A disabled port takes nothing but the request that enables it.
  if (enabled == 0 && (enable == kCmdNotGiven || enable == 0)) {
    TCLILogMessage(100, "SetvPortQoS: QoS settings is currently disabled with selected virtual port %d",
                   entry->vPortId);
    return QOS_STATUS_DISABLED;
  }
  bool lockedNow = false;
  if (lock != kCmdNotGiven) {
    const int current = GetQoSLockState(entry, nullptr, 1);
    // The lock is already as asked, which counts as success without another write.
    if (lock == current) {
      result = 0;
    } else {
      result = cmd_write_state(SetQoSLockState, entry, current == 0 ? true : lock != 0);
      // A state that did not reach the alias file is a failure of its own.
      if (result != 0) return result;
      // Lock and value may come in one request. Noting that the lock is new lets the value of the
      // same request pass the lock test below, which would otherwise refuse it.
      if (current == 0)
        lockedNow = true;
      else
        entry->QoSSettingLock = lock;
    }
  }
  bool reset = false;
  if (enable != kCmdNotGiven && enable != enabled) {
    // Enabling without a new type brings the stored value back into use, so it is tested again
    // first; a value that no longer fits is marked for reset.
    if (enable != 0 && type == kCmdNotGiven) {
      if (entry->QoSType == QOS_BY_BANDWIDTH) {
        TCLILogMessage(100, "SetvPortQoS: QOS_BY_BANDWIDTH enabling vPort...");
        if (QoSListInitialized == 0) InitializeQoSList();
        if (masterList.portCount == 0) {
          // With an empty list there are no totals to test against, and the stored value is kept.
          TCLILogMessage(100, "SetvPortQoS: Could not validate bandwidth value, QoS List is empty");
        } else if (QoSvPortList* list = GetVirtualPortList(entry->WWPN)) {
          // Exactly 100 percent still fits; from 101 on the stored share is given up.
          if (GetTotalPercentageBW(list, entry->QoSVal) > 100) reset = true;
        }
      } else if (entry->QoSType == QOS_BY_PRIORITY) {
        if (!cmd_is_priority(entry->QoSVal)) reset = true;
      } else {
        TCLILogMessage(100, "SetvPortQoS: Unknown QoS type %d", entry->QoSType);
      }
    }
    // The state is written first and the entry follows only on success, so the entry does not
    // claim a state that the write refused.
    result = cmd_write_state(SetQoSEnableState, entry, enable != 0);
    if (result != 0) return result;
    entry->QoSSettingEnable = enable;
  }
  if (type == kCmdNotGiven && !reset) return result;
  // The entry's flag was cleared above if this request unlocked the port. A reset passes even on a
  // locked port, because the stored value cannot stay.
  if (entry->QoSSettingLock != 0 && !lockedNow && !reset) return QOS_STATUS_LOCKED;
  std::int16_t sendType = type, sendValue = value;
  // The fallback is the lowest setting of the stored type: priority 1, or 0 percent. A stored
  // priority of 4, for example, goes out as 1.
  if (reset) {
    if (entry->QoSType == QOS_BY_PRIORITY) {
      entry->QoSVal = 1;
      sendType = QOS_BY_PRIORITY;
      sendValue = 1;
    } else {
      entry->QoSVal = 0;
      sendType = QOS_BY_BANDWIDTH;
      sendValue = 0;
    }
  } else {
    entry->QoSType = type;
    entry->QoSVal = value;
  }
  if (lockedNow) entry->QoSSettingLock = lock;
  result = UpdatevPortQoSTypeAndValue(device, sendType, sendValue);
  if (result != 0) TCLILogMessage(100, "SetvPortQoS: Failed to update vPort QoS type and value, status=%d", result);
  return result;
}

int UpdateVirtualPorts(SDMDevice* physical) {
  if (bXmlOutPut) XML_EmitMainHeader();
  // The command's result is its first failure: a later request that
  // succeeds does not make an earlier refusal a success.
  int first = 0;
  for (UservPortQoSParameters* r = GetUserQoSvPortList(); r != nullptr; r = r->next) {
    int adjusted = 0;
    int status = ValidateQoSvPortUpdateOptions(physical, r, &adjusted);
    if (status == 0) {
      // Type and value are read from the request after validation, which may have changed both.
      // The device is looked up again because validation does not hand it back.
      status = SetvPortQoS(FindDeviceInDeviceListByDeviceWWPN(r->vPortWWPN), r->QoSType, r->Lock, r->Enable,
                           static_cast<std::int16_t>(r->Value));
      // Runs only once the port itself has taken its settings; a failure here becomes the result
      // of this request.
      if (status == 0 && adjusted != 0) status = UpdateQoSForVPortsPerHBA(physical, r->QoSType);
    }
    char text[512];
    if (status == 0) {
      std::snprintf(text, sizeof text, "Successfully updated QoS Settings for vPort WWPN: " ZV_WWN_FMT,
                    ZV_WWN_ARGS(r->vPortWWPN));
      cmd_report(0, text);
      continue;
    }
    // This must come before the status is kept, because the call may replace it with the generic
    // code.
    const bool next = cmd_failure_message(&status, r, text, sizeof text);
    // The report carries a plain 1 for a failure; the exact code leaves through the return value.
    cmd_report(1, text);
    if (first == 0) first = status;
    // Stopping still runs through the footer and the release below, so the report stays well
    // formed and the list is freed.
    if (!next) break;
  }
  if (bXmlOutPut) XML_EmitMainFooter();
  FreeParsingvPortList();
  return first;
}

int UpdateVirtualFabrics(SDMDevice* physical) {
  if (bXmlOutPut) {
    XML_EmitMainHeader();
    XML_EmitHBAHeaderFooter(physical, 1, 0);
  }
  int status = 0;
  char text[128];
  for (const UserVSANOption* vf = g_ParsingVSANList; vf != nullptr; vf = vf->next) {
    if (!DoesVSANExist(vf->vSANId)) {
      status = QOS_STATUS_NO_VFABRIC;
      std::snprintf(text, sizeof text, "Virtual Fabric %d does not exist!", vf->vSANId);
      if (bXmlOutPut) {
        XML_EmitVirtualFabricHeaderFooter(vf->vSANId, 1, 1);
        XML_EmitStatusMessage(1, text, 0, 0, 0);
      } else {
        tcfxPrint(text);
      }
      // An unknown fabric ends the command: later requests are not tried, while the priorities set
      // before it stay in place.
      break;
    }
    status = AddUserVSANParameters(vf->vSANId, vf->QoSPriority, nullptr, ZV_VF_CMD_PRIORITY);
    if (status != 0) continue;
    std::snprintf(text, sizeof text, "VF QoS Priority Settings completed with good status for VF %d", vf->vSANId);
    if (bXmlOutPut) {
      XML_EmitVirtualFabricHeaderFooter(vf->vSANId, 1, 1);
      XML_EmitStatusMessage(0, nullptr, 0, 0, 0);
    } else {
      tcfxPrint(text);
    }
  }
  FreeParsingvSANList();
  if (bXmlOutPut) {
    XML_EmitHBAHeaderFooter(nullptr, 0, 1);
    XML_EmitMainFooter();
  }
  return status;
}

}  // extern "C"

namespace {

// A listing's closing message: a status document (the report's header
// already out when opened is set), or a console line.
void list_message(int status, const char* text, bool opened) {
  if (bXmlOutPut)
    XML_EmitStatusMessage(status, text, 0, opened ? 0 : 1, 1);
  else
    tcfxPrint(text);
}

// The QoS value as the menus word it: a priority level, or the bandwidth as
// a percentage or (view 2) as a speed.
void qos_value_text(const AdapterEntry* v, char* out, std::size_t size) {
  // Whatever is not bandwidth is worded as a priority, and a level other than 1, 3 or 5 reads
  // "Unspecified".
  if (v->QoSType != QOS_BY_BANDWIDTH) {
    const char* level = v->QoSVal == 5 ? "High" : v->QoSVal == 3 ? "Medium" : v->QoSVal == 1 ? "Low" : "Unspecified";
    std::snprintf(out, size, "%s", level);
  } else if (g_QoSViewType == 2) {
    std::snprintf(out, size, "%.2f Gbps",
                  static_cast<double>(::PercentageToSpeed(static_cast<std::uint16_t>(v->QoSVal),
                                                                   v->PortSpeed)));
  } else {
    std::snprintf(out, size, "%d%%", v->QoSVal);
  }
}

void list_one_vport(AdapterEntry* v) {
  char value[32];
  qos_value_text(v, value, sizeof value);
  const char* type = v->QoSType == QOS_BY_BANDWIDTH ? "Bandwidth" : "Priority";
  // The getters' answers are reduced to 0 or 1, so that the XML attributes hold no other number.
  const int enabled = GetQoSEnableState(v, nullptr, 1) != 0 ? 1 : 0;
  const int locked = GetQoSLockState(v, nullptr, 1) != 0 ? 1 : 0;
  if (bXmlOutPut) {
    zvxml::Line()
        .markupf("\t<vPort Id=\"%d\" WWPN=\"" ZV_WWN_FMT "\" QoSType=\"%s\" QoSValue=\"", v->vPortId,
                 ZV_WWN_ARGS(v->WWPN), type)
        .value(value)
        .markupf("\" Enabled=\"%d\" Locked=\"%d\"/>", enabled, locked)
        .emit();
    return;
  }
  char line[200];
  std::snprintf(line, sizeof line, "vPort %2d (" ZV_WWN_FMT "): QoS %s %s, %s, %s", v->vPortId, ZV_WWN_ARGS(v->WWPN),
                type, value, enabled != 0 ? "Enabled" : "Disabled", locked != 0 ? "Locked" : "Unlocked");
  tcfxPrint(line);
}

}  // namespace

extern "C" {

int ListQoSVirtualPorts(SDMDevice* physical) {
  const AdapterEntry* owner = FindAdapterInAdapterListBySDMDevice(physical);
  const UserVPortOption* option = g_UserVPortOption;
  // Null means that no single port was named and that the whole slot table is listed.
  const std::uint8_t* named = option != nullptr && option->iGenType == 1 ? option->WWPN : nullptr;
  // The virtual ports the QoS menu offers: those whose id takes QoS.
  const int limit = GetDeviceMaxVportsSupportQOS(physical);
  bool opened = false;
  for (int slot = 0; owner != nullptr && slot < kAdapterVPortSlots; ++slot) {
    const std::uint8_t* name = owner->WindowsVPortArray[slot];
    if (name == nullptr || !IsWwpnValid(name)) continue;
    if (named != nullptr && std::memcmp(name, named, 8) != 0) continue;
    AdapterEntry* v = FindAdapterInAdapterListByWWN(name);
    // The limit is exclusive: with a limit of 8, ids up to 7 are shown.
    if (v == nullptr || v->vPortId >= limit) continue;
    // The report is opened at the first match. If none turns up, list_message can still write a
    // document of its own with the failure status.
    if (!opened && bXmlOutPut) {
      XML_EmitMainHeader();
      XML_EmitHBAHeaderFooter(physical, 1, 0);
    }
    // Set on the console too, where it simply records that something was listed.
    opened = true;
    list_one_vport(v);
  }
  if (opened) {
    if (bXmlOutPut) {
      XML_EmitHBAHeaderFooter(nullptr, 0, 1);
      XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
    }
    return 0;
  }
  char text[160];
  const unsigned long instance = physical != nullptr ? physical->DeviceNumber : 0;
  // A named port gets this answer also when it exists but sits on another physical port or has an
  // id beyond the limit.
  if (named != nullptr) {
    std::snprintf(text, sizeof text, "Specified vPort " ZV_WWN_FMT " does not exist (HBA instance %lu)!",
                  ZV_WWN_ARGS(named), instance);
    list_message(1, text, false);
    return 284;
  }
  std::snprintf(text, sizeof text, "HBA instance %lu does not have any virtual port!", instance);
  list_message(1, text, false);
  return 283;
}

int ListQoSVirtualFabrics(SDMDevice* physical) {
  // Tested before the report is opened, so that the refusal stands as a document of its own. A
  // request for all fabrics skips the test and may list none, still with result 0.
  if (!bAllVF && !DoesVSANExist(g_vSANNumber)) {
    char text[64];
    std::snprintf(text, sizeof text, "Virtual Fabric %d does not exist!", g_vSANNumber);
    list_message(1, text, false);
    return QOS_STATUS_NO_VFABRIC;
  }
  if (bXmlOutPut) {
    XML_EmitMainHeader();
    XML_EmitHBAHeaderFooter(physical, 1, 0);
    zvxml::line("\t<VirtualFabric>");
  }
  for (const UserVSANOption* vf = GetUserVSANList(); vf != nullptr; vf = vf->next) {
    if (!bAllVF && vf->vSANId != g_vSANNumber) continue;
    if (bXmlOutPut)
      zvxml::Line().markupf("\t\t<VF Id=\"%d\" QoSPriority=\"%d\"/>", vf->vSANId, vf->QoSPriority).emit();
    else
      PrintVSANInfo(vf);
  }
  if (bXmlOutPut) {
    zvxml::line("\t</VirtualFabric>");
    XML_EmitHBAHeaderFooter(nullptr, 0, 1);
    XML_EmitStatusMessage(0, nullptr, 0, 0, 1);
  }
  return 0;
}

}  // extern "C"
