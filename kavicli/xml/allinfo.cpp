// The all-information report as XML.
#include "xml/allinfo.h"

#include <unistd.h>

#include <cstdio>

#include "cli/diagroutines.h"
#include "core/corestruc.h"
#include "core/print.h"
#include "diag/cna/dcbx.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/discovery.h"
#include "fcmodel/engine/allinfo.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/drivertests.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/modelpred.h"
#include "mfgcfg/mpi/dcb.h"
#include "mfgcfg/mpi/table.h"
#include "settings/bootdevice.h"
#include "settings/driverparameters.h"
#include "targets/dmi.h"
#include "targets/hbaparams.h"
#include "targets/report.h"
#include "xml/bindingreports.h"
#include "xml/bootreport.h"
#include "xml/paramreport.h"
#include "xml/portsettings.h"
#include "xml/reports.h"
#include "xml/targetreports.h"
#include "xml/vpd.h"
#include "xml/xml.h"
#include "zv/runner.h"

namespace {

using zvxml::line;

constexpr const char* kBootDisabled = "Boot device feature is disabled on this OS (Instance %d)!";

// The first port section that could not be read: its code and message
// close the document.
struct Unread {
  int code = 0;
  char message[160] = "";
};
Unread g_unread;

// A section that could not be read, in its place in the document, and kept
// when it is the report's first.
void unread(int code, const char* message) {
  XML_EmitStatusMessage(1, message, 0, 0, 0);
  if (g_unread.code != 0) return;
  g_unread.code = code;
  std::snprintf(g_unread.message, sizeof g_unread.message, "%s", message);
}

// A section that said in its place that it could not be read: kept when it
// is the report's first.
void keep_unread(int code, const char* message) {
  if (code == 0 || g_unread.code != 0) return;
  g_unread.code = code;
  std::snprintf(g_unread.message, sizeof g_unread.message, "%s", message);
}

// A port whose load could not read its targets: said in its place (the
// first form) or at the document's end, and kept when it is the report's
// first failure.
bool unread_targets(const SDMDevice* d, bool second) {
  if (!zvfcmodel::targets_unread(d)) return false;
  char text[128];
  zvtargets::targets_unread_text(d, text);
  if (second)
    keep_unread(zvtargets::kTargetsUnread, text);
  else
    unread(zvtargets::kTargetsUnread, text);
  return true;
}

constexpr int kParamsUnread = 81;
// Refusals of a converged section, said in its place: an adapter not
// served, a port not converged, a virtual port. Nothing was there to read.
bool refused(int rc) { return rc == 7 || rc == 8 || rc == 286; }
constexpr int kFeaturesUnreadable = 101;

int document(SDMDevice* device, int complete, bool second) {
  g_unread = Unread{};
  if (complete != 0) {
    if (second) {
      XML_2_EmitMainHeader();
      XML_2_EmitSysGenInfo(0);
    } else {
      XML_EmitMainHeader();
      XML_EmitSysGenInfo(0);
    }
  }
  auto section = [second](SDMDevice* d) {
    if (isFCOeHBA(d) != 0) return;
    if (second)
      XML_2_EmitAllInfoForThisOneDevice(d);
    else
      XML_EmitAllInfoForThisOneDevice(d);
  };
  if (device != nullptr) {
    section(device);
  } else {
    const SDMDeviceList* list = GetMyDeviceList();
    std::uint32_t seen = 0;
    for (SDMDevice* d = list != nullptr ? list->firstDevice : nullptr; d != nullptr && seen < list->count;
         d = d->next, ++seen)
      section(d);
  }
  const int result = g_unread.code;
  if (complete != 0) {
    const char* message = result != 0 ? g_unread.message : nullptr;
    if (second) {
      XML_2_EmitStatusMessage(result != 0 ? 1 : 0, message, 0, 0, 0);
      XML_2_EmitMainFooter();
    } else {
      XML_EmitStatusMessage(result != 0 ? 1 : 0, message, 0, 0, 0);
      XML_EmitMainFooter();
    }
  }
  return result;
}

// The port's parameters into params; false (with a status block in place of
// the Param element) when they cannot be read, so no other port's values are
// written as this one's.
bool read_params(SDMDevice* d, HBAParameters* params) {
  HBAParamsStructErrorFlags flags{};
  if (GetHBAParamsInfo(d, params, &flags, 1) == 0) return true;
  char text[96];
  std::snprintf(text, sizeof text, "Unable to retrieve HBA parameters of HBA instance %d!",
                static_cast<int>(d->DeviceNumber));
  unread(kParamsUnread, text);
  return false;
}

void boot_section(SDMDevice* d, HBAParameters* params, bool second) {
  if (isAdapterSupported(d, nullptr) > 0) {
    // Boot settings it could not read are none to show.
    if (GetBootDeviceInfo(d, params, 1) != 0) {
      const std::uint8_t* w = d->DevicePortProperty.WWN;
      char text[128];
      std::snprintf(text, sizeof text,
                    "Unable to retrieve HBA parameters of HBA WWPN %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X!", w[0], w[1],
                    w[2], w[3], w[4], w[5], w[6], w[7]);
      unread(kParamsUnread, text);
      return;
    }
    if (second)
      XML_2_PrintBootDeviceInfo(d, params, 1, 0, 0);
    else
      XML_PrintBootDeviceInfo(d, params, 1, 0, 0);
    return;
  }
  char text[96];
  std::snprintf(text, sizeof text, kBootDisabled, static_cast<int>(d->DeviceNumber));
  // Without its status block: the report's one status closes the document.
  if (second) {
    line("<BootDeviceInfo>");
    XML_2_PrintBootDeviceUnsupport(d, 0, 0, text, 0);
    line("</BootDeviceInfo>");
  } else {
    XML_PrintBootDeviceUnsupport(d, 0, 0, text, 0);
  }
}

void driver_settings(SDMDevice* d, bool second) {
  const std::uint32_t instance = d->DeviceNumber;
  GetFeatureResult* list = GetFeatures(&instance);
  if (list == nullptr || list->iStatus != 0) {
    char text[128];
    std::snprintf(text, sizeof text, "Unable to retrieve current driver feature settings of this HBA (Instance %lu)!",
                  static_cast<unsigned long>(instance));
    unread(kFeaturesUnreadable, text);
  } else if (second) {
    XML_2_EmitHBAFeatureList(d, list, 0, 0);
  } else {
    XML_EmitHBAFeatureList(d, list, 0, 0);
  }
  FreeGetFeatureResultList();
}

// The transceiver's data; a port without any says so and fails nothing,
// one whose data could not be read fails the report.
void dmi(SDMDevice* d) {
  line("<DMI>");
  const int general = zvcli::diag_routines().dmi_general(d, 0, 0);
  const int details = zvcli::diag_routines().dmi_details(d, 0, 0);
  line("</DMI>");
  if (!zvtargets::dmi_supported(d) || (general == 0 && details == 0) || g_unread.code != 0) return;
  g_unread.code = general != 0 ? general : details;
  std::snprintf(g_unread.message, sizeof g_unread.message, "Unable to retrieve SFP data of HBA instance %d!",
                static_cast<int>(d->DeviceNumber));
}

// The port's VPD; a read that failed fails the report.
void vpd(SDMDevice* d, bool second) {
  const int rc = second ? XML_2_EmitHbaVPDInfo(d, 0, 0) : XML_EmitHbaVPDInfo(d, 0, 0);
  if (rc == 0 || g_unread.code != 0) return;
  g_unread.code = rc;
  std::snprintf(g_unread.message, sizeof g_unread.message, "Unable to read VPD of this HBA (Instance %d)!",
                static_cast<int>(d->DeviceNumber));
}

template <typename Visit>
void each_target(SDMDevice* d, Visit visit) {
  std::uint32_t i = 0;
  for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr && i < d->TargetList.count; t = t->next, ++i)
    visit(t);
}

template <typename Visit>
void each_lun(SDMTarget* t, Visit visit) {
  std::uint32_t i = 0;
  for (SDMLun* l = t->LunList.firstLun; l != nullptr && i < t->LunList.count; l = l->next, ++i) visit(l);
}

// Echo back on as the line-mode step of the diagnostics worker does: the
// program by its absolute path with an argument vector, never a shell. Only
// a terminal has an echo to restore; elsewhere the program would only write
// its complaint into the document's output.
int restore_echo() {
  if (isatty(0) == 0) return 0;
  return zv::run_command({"/bin/stty", "echo"});
}

}  // namespace

extern "C" {

int XML_EmitAllInfo(SDMDevice* device, int complete) {
  if (bXmlOutPut2) return XML_2_EmitAllInfo(device, complete);
  return document(device, complete, false);
}

int XML_2_EmitAllInfo(SDMDevice* device, int complete) { return document(device, complete, true); }

int XML_EmitAllInfoForThisOneDevice(SDMDevice* d) {
  if (d == nullptr) return 8;
  // A driver that serves no driver settings, binding or selective LUNs
  // leaves their elements out.
  const bool driverSections = !zvfcmodel::all_driver_kinds(d) && !zvfcmodel::driver_refuses_features(d);
  XML_EmitHBAHeader(d);
  XML_EmitHBAGenInfo(d, 0, 0);
  vpd(d, false);
  HBAParameters params{};
  if (read_params(d, &params)) XML_EmitHbaParametersSettingInfo(d, &params, 1, 0, 0);
  // A target list the load could not read whole is said in its place, not
  // shown as the port's.
  const bool targetsRead = !unread_targets(d, false);
  if (targetsRead) each_target(d, [&](SDMTarget* t) {
    XML_EmitTargetHeader(t);
    XML_EmitSingleTargetInfo(d, t, 0, 0, 0, 1);
    each_lun(t, [&](SDMLun* l) { XML_EmitSpecificLunInfo(d, t, l, 0, 0, 0); });
    if (driverSections) XML_EmitSelectiveLunsThisOneTarget(d, t);
    XML_EmitTargetFooter();
  });
  if (driverSections) XML_EmitTargetPersistBinding(d, 0, 0);
  boot_section(d, &params, false);
  if (driverSections) driver_settings(d, false);
  dmi(d);
  if (isFCoECNA(d) != 0) {
    line("<CNAInfo>");
    char text[128];
    // The general section writes no status of its own inside the report.
    if (const int rc = DisplayCNAGeneralInfo(d, 0, 0); rc != 0) {
      std::snprintf(text, sizeof text, "Unable to read the FCoE information of this HBA (Instance %d)!",
                    static_cast<int>(d->DeviceNumber));
      unread(rc, text);
    }
    if (CoreGetKXCType(d) == 15) {
      line("<MPI>");
      if (GetMpiCfgVersionFromAdapter(d) == 0) {
        const MpiCfgVersion* v = GetMpiCfgVersion();
        char text[80];
        if (v != nullptr)
          std::snprintf(text, sizeof text, "\t\t<MPIConfigTable Version=\"v%d.%d\" />", v->AdapterMajor,
                        v->AdapterMinor);
        else
          std::snprintf(text, sizeof text, "\t\t<MPIConfigTable Version=\"N/A\" />");
        line(text);
      }
      FreeMpiCfgVersion();
      line("</MPI>");
    }
    // These two say in their place what they could not read.
    std::snprintf(text, sizeof text, "Unable to read the converged settings of this HBA (Instance %d)!",
                  static_cast<int>(d->DeviceNumber));
    for (const int rc : {DisplayNicMpiParameters(d, GetPortIndex(d) - 1, 0, 0), GetCnaDcbxParametersInfo(d, 0, 0, 0)})
      if (!refused(rc)) keep_unread(rc, text);
    line("</CNAInfo>");
  }
  XML_EmitHBAFooter(d);
  return restore_echo();
}

int XML_2_EmitAllInfoForThisOneDevice(SDMDevice* d) {
  if (d == nullptr) return 8;
  const bool driverSections = !zvfcmodel::all_driver_kinds(d) && !zvfcmodel::driver_refuses_features(d);
  XML_2_EmitHBAHeader(d);
  line("<Information>");
  XML_2_EmitHBAGenInfo(d, 0, 0);
  line("</Information>");
  vpd(d, true);
  HBAParameters params{};
  if (read_params(d, &params)) {
    line("<Parameters>");
    XML_2_EmitHbaParametersSettingInfo(d, &params, 1, 0, 0);
    line("</Parameters>");
  }
  line("<TargetList>");
  const bool targetsRead = !unread_targets(d, true);
  if (targetsRead) each_target(d, [&](SDMTarget* t) {
    XML_2_EmitTargetHeader(t);
    XML_2_EmitSingleTargetInfo(d, t, 0, 0, 0, 1);
    line("<LUNList>");
    each_lun(t, [&](SDMLun* l) { XML_2_EmitSpecificLunInfo(d, t, l, 0, 0, 0); });
    line("</LUNList>");
    XML_2_EmitTargetFooter();
  });
  line("</TargetList>");
  if (driverSections) {
    XML_2_EmitJustOneHBATargetPersistBinding(d, 0);
    line("<SelectiveLUN>");
    if (targetsRead) each_target(d, [&](SDMTarget* t) { XML_2_EmitSelectiveLunsThisOneTarget(d, t, 0); });
    line("</SelectiveLUN>");
  }
  boot_section(d, &params, true);
  if (driverSections) driver_settings(d, true);
  dmi(d);
  XML_2_EmitHBAFooter(d);
  return 0;
}

}  // extern "C"
