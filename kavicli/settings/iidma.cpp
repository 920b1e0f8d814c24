/*
 * Reads and sets the link speed of targets behind adapter ports, for one target, chosen targets,
 * one port or all ports. The speeds asked for wait in the beacon target list; set_targets walks a
 * port's targets, a callback picks each code, and SetFCTargetIIDMA hands it to the driver before
 * writing it to two preference files. Outcomes travel back as numbers, with 237 for a speed that
 * is set but not recorded. finish turns them into console text or an XML status, as bXmlOutPut
 * asks. bAllHBA tells the per-port function to leave the document's header and footer, and the
 * freeing of the list, to its caller.
 */
#include "settings/iidma.h"

#include <cstdio>
#include <cstring>

#include "cli/interruption.h"
#include "cli/request.h"
#include "core/coreutil.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/discovery.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/modelpred.h"
#include "sdmapi.h"
#include "targets/beacon.h"
#include "targets/report.h"
#include "targets/targetinfo.h"
#include "cli/interactive.h"
#include "core/frontend.h"
#include "xml/xml.h"

namespace zvsettings {

// The hex digits of a code read as the decimal speed: 0x16 is 16 Gbps, not 22. An unknown code
// yields 0, which messages then show as 0 Gbps.
int iidma_gbps(std::uint32_t code) {
  switch (code) {
    case 0x1: return 1;
    case 0x2: return 2;
    case 0x3: return 3;
    case 0x4: return 4;
    case 0x8: return 8;
    case 0x10: return 10;
    case 0x16: return 16;
    case 0x32: return 32;
    default: return 0;
  }
}

// Each listed family has a top code, and the families reaching 0x16 or 0x32 leave out 0x10. Family
// 21 thus takes 0x8 and 0x16 but refuses 0x10. An unlisted family from 10 up, such as 27, takes
// any code, and one below 10 takes none.
bool iidma_code_allowed(int family, std::uint32_t code) {
  switch (family) {
    case 10: case 11: case 13: return code <= 0x4;
    case 12: return code <= 0x8;
    case 15: case 17: case 26: return code <= 0x10;
    case 21: case 24: return code <= 0x16 && code != 0x10;
    case 25: return code <= 0x32 && code != 0x10;
    default: return family >= 10;
  }
}

}  // namespace zvsettings

namespace {

using zvsettings::iidma_gbps;

// Spreads one WWN over the eight arguments that eight %02X fields need. The argument is evaluated
// eight times, so pass a plain pointer without side effects.
#define ZV_WWN(w) (w)[0], (w)[1], (w)[2], (w)[3], (w)[4], (w)[5], (w)[6], (w)[7]

const char* const kNoHba = "No compatible HBA(s) found in current system !";

// The driver is given the target by its port WWN at LUN 0. The type has to agree with the
// AddressUsing member that is filled.
DESTINATIONADDRESS address_of(const SDMTarget* target) {
  DESTINATIONADDRESS a{};
  a.AddressType = 2;
  std::memcpy(a.AddressUsing.PortWWN, target->DiscTargetProperty.PortWWN, 8);
  a.LunNumber = 0;
  return a;
}

// The port's model text, with "-S" for the boards sold under that suffix.
void model_name(const SDMDevice* d, char* out, std::size_t size) {
  // The model field may fill its whole array without a terminator, so it is copied into a zeroed
  // buffer one byte longer before any string function reads it.
  char model[sizeof d->DeviceNodeProperty.Model + 1] = {};
  std::memcpy(model, d->DeviceNodeProperty.Model, sizeof d->DeviceNodeProperty.Model);
  char stripped[sizeof model] = {};
  StripEndWhiteSpace(model, stripped);
  const std::size_t n = std::strlen(stripped);
  // The length test keeps the pointer from landing before the start of a short text. A name
  // already ending in "-S" is left alone, so the suffix never appears twice.
  const bool suffixed = n >= 2 && std::strcmp(stripped + n - 2, "-S") == 0;
  std::snprintf(out, size, "%s%s", stripped, isSUNHBA(d) && !suffixed ? "-S" : "");
}

// Ends an operation: the message on the console, or a status document.
void finish(int status, const char* message, int header, int footer) {
  // The XML status knows only 0 and 1, and a success drops its message. On the console a message
  // is printed even with status 0, and null prints nothing.
  if (bXmlOutPut)
    XML_EmitStatusMessage(status == 0 ? 0 : 1, status == 0 ? nullptr : message, 0, header, footer);
  else if (message != nullptr)
    tcfxPrint(message);
}

// The refusals common to the set operations; 0 when the port may be set.
// closePort: the caller opened the port's XML element, which the refusal
// closes before its status.
int refuse_port(SDMDevice* d, int header, int footer, bool closePort = false) {
  // Reports and hands back the same code, so each check below can refuse in one return statement.
  const auto refuse = [&](int code, const char* message) {
    if (closePort && bXmlOutPut) XML_EmitHBAHeaderFooter(nullptr, 0, 1);
    finish(code, message, header, footer);
    return code;
  };
  char message[256];
  char model[40];
  if (isVirtualPortHBA(d)) {
    std::snprintf(message, sizeof message, "Ignored virtual HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!",
                  ZV_WWN(d->DevicePortProperty.WWN));
    return refuse(286, message);
  }
  model_name(d, model, sizeof model);
  // These boards are turned away by model before the chip type is looked at, so they get 121 and
  // not 232.
  if (isK7XHBA(d) || isCedarHBA(d)) {
    std::snprintf(message, sizeof message, "This feature is not supported on this HBA (Instance %d - %s)!",
                  static_cast<int>(d->DeviceNumber), model);
    return refuse(121, message);
  }
  if (CoreGetKXCType(d) < 10) {
    std::snprintf(message, sizeof message,
                  "Target link speed (iiDMA) option is unsupported with current HBA (Instance %d - %s)!",
                  static_cast<int>(d->DeviceNumber), model);
    return refuse(232, message);
  }
  // A list that lacks targets the port has: a speed for "all targets" would
  // miss them, and a target named may be one of them.
  if (zvfcmodel::targets_unread(d)) {
    zvtargets::targets_unread_text(d, message);
    return refuse(zvtargets::kTargetsUnread, message);
  }
  return 0;
}

// Lets callers tell three endings apart: nothing was asked for (any is false), at least one target
// was not set (failed), or all asked for were set, perhaps with a lost record (237 without
// failed).
struct Walk {
  int result = 0;          // the last failure met, else 237 when a speed went unrecorded, else 0
  bool failed = false;
  bool any = false;        // a target had a speed to set
  std::uint32_t code = 0;  // the last speed asked for
  char unrecorded[320] = "";  // the last target's message of a speed set but not recorded
};

// Sets each target of the port that has a speed; 233 stops the walk.
template <typename CodeOf>
Walk set_targets(SDMDevice* d, CodeOf code_of) {
  Walk w;
  const int family = CoreGetKXCType(d);
  char line[320];
  const unsigned long instance = d->DeviceNumber;
  for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr; t = t->next) {
    std::uint32_t code = 0;
    // A target the callback declines is left at its present speed and does not count towards any.
    if (!code_of(t, &code)) continue;
    w.any = true;
    w.code = code;
    const int gbps = iidma_gbps(code);
    const std::uint8_t* p = t->DiscTargetProperty.PortWWN;
    // Checked before the driver is called for this target. Targets already set earlier in the walk
    // keep their new speed, and those after it are not touched.
    if (!zvsettings::iidma_code_allowed(family, code)) {
      std::snprintf(line, sizeof line, "Unsupported iiDMA setting (%d Gbps) for all target(s) on this HBA (Instance %lu)!",
                    gbps, instance);
      if (!bXmlOutPut) tcfxPrint(line);
      w.result = 233;
      w.failed = true;
      break;
    }
    const int rc = SetFCTargetIIDMA(d, t, code);
    switch (rc) {
      case 0:
        std::snprintf(line, sizeof line,
                      "New iiDMA setting (%d Gbps) has been applied to target %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X (HBA instance %lu)",
                      gbps, ZV_WWN(p), instance);
        break;
      case 237:
        std::snprintf(line, sizeof line,
                      "New iiDMA setting (%d Gbps) has been applied to target %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X (HBA instance %d). Warning: Configuration will be lost upon reboot since data was not succesfully written to config file!",
                      gbps, ZV_WWN(p), static_cast<int>(instance));
        // In XML mode the line itself is not printed, so the text is kept for the caller's status.
        // A later 237 overwrites it.
        std::snprintf(w.unrecorded, sizeof w.unrecorded, "%s", line);
        // A target not set at all outweighs one whose record was lost.
        if (!w.failed) w.result = 237;
        break;
      case 233:
        std::snprintf(line, sizeof line,
                      "Unsupported iiDMA setting (%d Gbps) for target %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X (HBA instance %d)!",
                      gbps, ZV_WWN(p), static_cast<int>(instance));
        w.result = 233;
        w.failed = true;
        break;
      default:
        std::snprintf(line, sizeof line,
                      "Failed to apply new iiDMA setting (%d Gbps) to target %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X (HBA instance %d)!",
                      gbps, ZV_WWN(p), static_cast<int>(instance));
        // Replaces a 237 left by an earlier target. Whether the walk meets 237 then 231, or 231
        // then 237, it ends with 231.
        w.result = rc;
        w.failed = true;
        break;
    }
    // Text between XML elements would spoil the document, so there the caller sums up the walk in
    // one status instead.
    if (!bXmlOutPut) tcfxPrint(line);
  }
  return w;
}

// In the beacon target list an all-zero port WWN stands for every target, not for a real one.
bool all_zero(const std::uint8_t* w) {
  static const std::uint8_t zero[8] = {};
  return std::memcmp(w, zero, 8) == 0;
}

}  // namespace

extern "C" {

// The driver's status is returned as it is, so callers should test for 0 and not for particular
// failures.
int GetFCTargetIIDMA(SDMDevice* d, SDMTarget* t, std::uint32_t* code) {
  if (d == nullptr || t == nullptr) return 8;
  DESTINATIONADDRESS a = address_of(t);
  const SDMGT_STATUS s = SDGetTargetIDMALinkSpeed(static_cast<int>(d->DeviceHandle), 0, &a, code);
  TCLILogMessage(100, "GetFCTargetIIDMA: SDGetTargetIDMALinkSpeed returns 0x%x (%s)", static_cast<unsigned>(s),
                 SDGetErrorString(s));
  return static_cast<int>(s);
}

int GetFCTargetLinkSpeed(SDMDevice* d, SDMTarget* t, std::uint32_t* code) {
  if (d == nullptr) return 230;
  std::uint32_t value = 0;
  int rc = 0;
  // The chip type is tested before the target, so an unsupported port answers 235 even when no
  // target is given.
  if (CoreGetKXCType(d) < 10) {
    char model[40];
    model_name(d, model, sizeof model);
    TCLILogMessage(100, "GetFCTargetLinkSpeed: iiDMA not supported with HBA instance %d - %s",
                   static_cast<int>(d->DeviceNumber), model);
    rc = 235;
  } else if (t == nullptr) {
    rc = 234;
  } else if (GetFCTargetIIDMA(d, t, &value) != 0) {
    // Discards whatever the driver may have stored before failing, so a failed read hands out 0.
    value = 0;
    rc = 230;
  }
  if (code != nullptr) *code = value;
  return rc;
}

int SetFCTargetIIDMA(SDMDevice* d, SDMTarget* t, std::uint32_t code) {
  TCLILogMessage(100, "SetFCTargetIIDMA: speed 0x%x", code);
  // Held over the driver call and both file writes, so that the driver's speed and its records
  // change together. Every path must reach the single leave at the end; a return from inside would
  // keep the section locked.
  OSSEnterCriticalSection();
  int rc = 0;
  if (d == nullptr || t == nullptr) {
    rc = 8;
  } else if (!zvsettings::iidma_code_allowed(CoreGetKXCType(d), code)) {
    rc = 233;
  } else {
    DESTINATIONADDRESS a = address_of(t);
    // Reached only once the arguments and the code have passed, so a refused request does not
    // begin a change.
    zvcli::begin_change();
    const SDMGT_STATUS s = SDSetTargetIDMALinkSpeed(static_cast<int>(d->DeviceHandle), 0, 1, &a, code);
    // A speed the driver turned down is not recorded, which keeps the preference files from
    // holding a setting that never took effect.
    if (s != SDMGT_NONE) {
      TCLILogMessage(100, "SetFCTargetIIDMA: SDSetTargetIDMALinkSpeed failed 0x%x (%s)", static_cast<unsigned>(s),
                     SDGetErrorString(s));
      rc = 231;
    } else {
      char key[256] = "";
      // The key joins the port's WWN and the target's WWN, so the same target seen through two
      // ports has two records.
      if (CoreBuildiiDMAKey(key, d->DevicePortProperty.WWN, t->DiscTargetProperty.PortWWN) != 0 || key[0] == '\0') {
        TCLILogMessage(100, "SetFCTargetIIDMA: Unable to build iiDMA key!");
        rc = 231;
      } else {
        char value[16];
        // The code is stored as a decimal number: 16 Gbps, code 0x16, is written as "22". A reader
        // of the record has to parse it as decimal to get the code back.
        std::snprintf(value, sizeof value, "%u", code);
        // The speed is lost on reboot unless both records hold it.
        const bool global = TCLIPrefSetProperty(TCLIGetGlobalAliasFileName(), key, value, 1) == 0;
        // Kept as a separate statement, not joined to the first by &&, so a failed global write
        // does not skip the local one.
        const bool local = TCLIPrefSetProperty(TCLIGetAliasFileName(), key, value, 1) == 0;
        if (!global || !local) {
          TCLILogMessage(1, "SetFCTargetIIDMA: Unable to save iiDMA value to config file!");
          rc = 237;
        }
      }
    }
  }
  OSSLeaveCriticalSection();
  return rc;
}

// Only targets that are both on this port and in the beacon target list are set. In text mode the
// walk's own code is returned, while XML mode folds any failed target into 231.
int SetFCTargetLinkSpeedSelectedTargets(SDMDevice* d) {
  if (d == nullptr) {
    finish(8, kNoHba, 1, 1);
    return 8;
  }
  if (int rc = refuse_port(d, 1, 1); rc != 0) {
    // The speeds asked for go with the refusal: none is left for a later
    // walk to set.
    FreeBeaconTargetList();
    return rc;
  }
  const Walk w = set_targets(d, [&](SDMTarget* t, std::uint32_t* code) {
    const BeaconTargetEntry* e = FindTargetInBeaconList(d, t->DiscTargetProperty.PortWWN);
    if (e == nullptr) return false;
    *code = e->LinkSpeed;
    return true;
  });
  // The walk holds its own copies of the last code and message, so the list can go before the
  // result is reported.
  FreeBeaconTargetList();
  char message[256];
  // No target of the port matched an entry, so nothing was sent to the driver.
  if (!w.any) {
    std::snprintf(message, sizeof message,
                  "Configuration aborted. Unable to find specified target(s) on this HBA (Instance %lu)!",
                  static_cast<unsigned long>(d->DeviceNumber));
    finish(234, message, 1, 1);
    return 234;
  }
  // Text mode has already printed a line per target, so only the XML document still needs a
  // summary.
  if (bXmlOutPut) {
    if (!w.failed) {
      // Set, but lost on reboot: the document says what the text says.
      finish(w.result, w.unrecorded, 1, 1);
      return w.result;
    }
    std::snprintf(message, sizeof message, "Unable to apply new iiDMA setting (%d Gbps) to all targets on this HBA (Instance %lu)!",
                  iidma_gbps(w.code), static_cast<unsigned long>(d->DeviceNumber));
    finish(231, message, 1, 1);
    return 231;
  }
  return w.result;
}

// The XML output has a fixed order: main header, the port's element opened, the same element
// closed, then the status. With bAllHBA set, the header and footer are the caller's, because
// several ports share one document.
int SetFCTargetLinkSpeedAllTargets(SDMDevice* d) {
  const int footer = bAllHBA ? 0 : 1;
  if (bXmlOutPut) {
    if (!bAllHBA) XML_EmitMainHeader();
    if (d != nullptr) XML_EmitHBAHeaderFooter(d, 1, 0);
  }
  char message[256];
  int result = 0;
  if (d == nullptr) {
    finish(8, "Unable to locate the specified HBA!", 0, footer);
    // The branch is empty because refuse_port has already closed the element and reported, and
    // result holds its code.
    result = 8;
  } else if ((result = refuse_port(d, 0, footer, true)) != 0) {
  } else if (d->TargetList.count == 0) {
    std::snprintf(message, sizeof message, "No fabric attached devices on selected HBA (Instance %lu)!",
                  static_cast<unsigned long>(d->DeviceNumber));
    if (bXmlOutPut) XML_EmitHBAHeaderFooter(nullptr, 0, 1);
    finish(8, message, 0, footer);
    result = 8;
  } else {
    // Finds the first entry that speaks for every target, if there is one.
    const BeaconTargetEntry* every = nullptr;
    for (const BeaconTargetEntry* e = g_BeaconTargetList; e != nullptr && every == nullptr; e = e->next)
      if (all_zero(e->TargetPortWWN)) every = e;
    // A target's own entry wins over the all-targets entry, and 0x4 applies when there is neither.
    // With target A at 0x8 and the all-zero entry at 0x2, A gets 8 Gbps and the others 2 Gbps.
    const Walk w = set_targets(d, [&](SDMTarget* t, std::uint32_t* code) {
      const BeaconTargetEntry* e = FindTargetInBeaconList(d, t->DiscTargetProperty.PortWWN);
      *code = e != nullptr ? e->LinkSpeed : every != nullptr ? every->LinkSpeed : 0x4;
      return true;
    });
    if (bXmlOutPut) {
      XML_EmitHBAHeaderFooter(nullptr, 0, 1);
      if (w.failed) {
        std::snprintf(message, sizeof message,
                      "Unable to apply new iiDMA setting (%d Gbps) to all targets on this HBA (Instance %lu)!",
                      iidma_gbps(w.code), static_cast<unsigned long>(d->DeviceNumber));
        finish(231, message, 0, footer);
        result = 231;
      } else {
        // Set, but lost on reboot: the document says what the text says.
        finish(w.result, w.unrecorded, 0, footer);
        result = w.result;
      }
    } else {
      result = w.result;
    }
  }
  // While all ports are being served the list must survive for the next one; the caller frees it
  // after the loop.
  if (!bAllHBA) FreeBeaconTargetList();
  return result;
}

int SetFCTargetLinkSpeedAllTargetsAllHBAs(void) {
  SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->count == 0 || list->firstDevice == nullptr) {
    finish(8, kNoHba, 1, 1);
    return 8;
  }
  if (bXmlOutPut) XML_EmitMainHeader();
  int result = 0;
  int lastFailure = 0;
  int completed = 0;
  int served = 0;
  bool failed = false;
  // Saved so that the caller's flag comes back unchanged. Setting it makes each per-port call
  // leave out the header and footer and keep the beacon list.
  const int saved = bAllHBA;
  bAllHBA = 1;
  for (SDMDevice* d = list->firstDevice; d != nullptr; d = d->next) {
    if (isVirtualPortHBA(d) || isK7XHBA(d) || isCedarHBA(d)) {
      char model[40];
      char message[256];
      model_name(d, model, sizeof model);
      std::snprintf(message, sizeof message, "This feature is not supported on this HBA (Instance %d - %s)!",
                    static_cast<int>(d->DeviceNumber), model);
      if (bXmlOutPut)
        XML_EmitStatusMessage(1, message, 0, 0, 0);
      else
        tcfxPrint(message);
      // A port skipped here counts neither as served nor as failed, so it does not spoil the
      // result of the others.
      continue;
    }
    ++served;
    // A chip type below 10 is not skipped but refused in this call, and so counts as a failure.
    // With one virtual port, one good port and one of type 8, served is 2, completed is 1 and
    // lastFailure is 232; XML mode then returns 231.
    result = SetFCTargetLinkSpeedAllTargets(d);
    if (result != 0) {
      failed = true;
      lastFailure = result;
    } else {
      ++completed;
    }
  }
  bAllHBA = saved;
  FreeBeaconTargetList();
  // Every port refused: no speed was set, which is no success.
  if (served == 0) {
    failed = true;
    result = lastFailure = 121;
  }
  if (bXmlOutPut) {
    if (failed) {
      char message[256];
      std::snprintf(message, sizeof message,
                    "Failed to apply new iiDMA setting to all available targets (%d of %d HBA completed)!", completed,
                    static_cast<int>(list->count));
      XML_EmitStatusMessage(1, message, completed > 0 ? 1 : 0, 0, 1);
      // Partial success has its own code in XML mode. When no port completed, result still holds
      // the last port's failure, or 121 if none was served.
      if (completed > 0) result = 231;
    } else {
      XML_EmitStatusMessage(0, nullptr, 1, 0, 1);
    }
    return result;
  }
  // Text mode: a failure on an earlier port is not hidden by a later success.
  return failed ? lastFailure : result;
}

int DisplayAllFCTargetLinkSpeedsAllHBAs(void) {
  SDMDeviceList* list = GetMyDeviceList();
  // Stays 8 when there is no port at all, so an empty list is reported as a failure. Otherwise the
  // last port's outcome is returned.
  int result = 8;
  if (bXmlOutPut) XML_EmitMainHeader();
  for (SDMDevice* d = list != nullptr ? list->firstDevice : nullptr; d != nullptr; d = d->next) {
    if (bXmlOutPut) {
      result = XML_EmitDeviceTargetInfo(d, 0, 0, 1, 1, 0, 0);
    } else {
      result = PrintTargetInformation(d, 0);
      // Pauses after each port so that a menu user can read it before the next one scrolls in.
      if (bMenu) {
        tcfxDiagnosticsPrint("\n\t\tPress <Enter> to continue: ");
        TCFX_GetEnterKeystroke();
      }
    }
  }
  if (bXmlOutPut) XML_EmitStatusMessage(result == 0 ? 0 : 1, result == 0 ? nullptr : kNoHba, 0, 0, 1);
  return result;
}

}  // extern "C"
