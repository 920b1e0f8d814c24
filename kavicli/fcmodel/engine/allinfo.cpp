// The all-information report as console text.
#include "fcmodel/engine/allinfo.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "cli/diagroutines.h"
#include "cli/interactive.h"
#include "cli/request.h"
#include "core/corestruc.h"
#include "core/print.h"
#include "core/utils_adapter.h"
#include "diag/cna/dcbx.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/discovery.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/hostinfo.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "fcoe/alder.h"
#include "fcoe/commands.h"
#include "fcoe/params.h"
#include "fcoe/statistics.h"
#include "menus/version.h"
#include "mfgcfg/mpi/dcb.h"
#include "mfgcfg/mpi/table.h"
#include "optrom/vpd.h"
#include "settings/bootdevice.h"
#include "settings/driverparameters.h"
#include "targets/bindlists.h"
#include "targets/binding.h"
#include "targets/dmi.h"
#include "targets/geninfo.h"
#include "targets/hbaparams.h"
#include "targets/luninfo.h"
#include "targets/report.h"
#include "targets/selectlun.h"
#include "targets/targetinfo.h"
#include "xml/allinfo.h"
#include "xml/targetreports.h"
#include "xml/xml.h"
#include "zv/clock.h"

namespace {

// The result of a port whose parameters could not be read, as -c answers it.
constexpr int kParamsUnread = 81;
// A port whose boot settings the system does not serve.
constexpr int kBootUnsupported = 7;

void framed(const char* heading) {
  zvtargets::dash_line(80);
  tcfxPrint(heading);
  zvtargets::dash_line(80);
}

std::int64_t start_line() {
  const std::int64_t now = zv::wall_seconds();
  const std::time_t t = static_cast<std::time_t>(now);
  char stamp[64] = "";
  if (const char* text = std::ctime(&t); text != nullptr) std::snprintf(stamp, sizeof stamp, "%s", text);
  zvtargets::print_line("Time and date:\t\t\t%s", stamp);
  return now;
}

void finish_line(std::int64_t start) {
  zvtargets::print_line("Finish in %d second(s)...", static_cast<int>(zv::wall_seconds() - start));
}

// Step 8b: the target's binding state from the port's persistent list.
void mark_binding(SDMTarget* t, bool byPortName) {
  const PersistentDeviceEntry* e =
      byPortName ? SearchPersistentDeviceInPersistentDeviceListByWWPN(t->DiscTargetProperty.PortWWN,
                                                                        t->DiscTargetProperty.NodeWWN)
                 : SearchPersistentDeviceInPersistentDeviceListByPortId(t->DiscTargetProperty.PortID);
  t->TargetBindFlags = e != nullptr ? 0 : 1;
}

// Refusals of a converged section, said in its place: an adapter not
// served, a port not converged, a virtual port. Nothing was there to read.
bool refused(int rc) { return rc == 7 || rc == 8 || rc == 286; }

// The converged sections; the first that could not be read, each having
// said so in its place, else 0.
int cna_section(SDMDevice* d) {
  int result = 0;
  const auto keep = [&result](int rc) {
    if (rc != 0 && !refused(rc) && result == 0) result = rc;
  };
  framed("\nCNA FCoE Information \n");
  keep(DisplayCNAGeneralInfo(d, 0, 0));
  if (CoreGetKXCType(d) == 15 && GetMpiCfgVersionFromAdapter(d) == 0) {
    const MpiCfgVersion* v = GetMpiCfgVersion();
    if (v != nullptr)
      zvtargets::print_line("MPI Config TableVersion        : v%02d.%02d", v->AdapterMajor, v->AdapterMinor);
    else
      tcfxPrint("MPI Config TableVersion        : N/A");
    FreeMpiCfgVersion();
  }
  keep(DisplayNicMpiParameters(d, GetPortIndex(d) - 1, 0, 0));
  keep(GetCnaDcbxParametersInfo(d, 0, 0, 0));
  return result;
}

SDMDevice* not_found(SDMDevice* d, const char* text) {
  if (d == nullptr) zvtargets::report(text);
  return d;
}

// The all-information report of one found port (8 when none was found):
// 81 when a section it must show could not be read.
int all_information_of(SDMDevice* d) {
  if (d == nullptr) return 8;
  if (bXmlOutPut) return XML_EmitAllInfo(d, 1);
  DisplayVersion();
  ShowHostInfo();
  DisplayZelvorDevices();
  return AllInfoForThisOneDevice(d);
}

}  // namespace

namespace zvfcmodel {

bool all_driver_kinds(const SDMDevice* d) {
  const bool ioctl = isCurrDriverType(d, "ioctl") != 0;
  const bool sysfs = isCurrDriverType(d, "-k") != 0 || isCurrDriverType(d, ".k") != 0;
  const bool vmware = isCurrDriverType(d, "-vm") != 0 || isCurrDriverType(d, "vmw") != 0;
  return ioctl && sysfs && vmware;
}

bool driver_refuses_features(const SDMDevice* d) {
  return isCurrDriverType(d, "ioctl") != 0 || isCurrDriverType(d, "-k") != 0 || isCurrDriverType(d, ".k") != 0 ||
         isCurrDriverType(d, "-vm") != 0 || isCurrDriverType(d, "vmw") != 0;
}

}  // namespace zvfcmodel

extern "C" {

int DisplayAllInformation(void) {
  const SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->count == 0 || list->firstDevice == nullptr) {
    zvtargets::report("No compatible HBA(s) found in current system !");
    return 8;
  }
  if (bXmlOutPut) return XML_EmitAllInfo(nullptr, 1);
  return AllInfo(nullptr);
}

int DisplayAllInformationByDevWWPN(const std::uint8_t* wwpn) {
  char text[96];
  std::snprintf(text, sizeof text, "Unable to locate the specified HBA (WWPN=%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!",
                wwpn[0], wwpn[1], wwpn[2], wwpn[3], wwpn[4], wwpn[5], wwpn[6], wwpn[7]);
  SDMDevice* d = not_found(FindDeviceInDeviceListByDeviceWWPN(wwpn), text);
  return all_information_of(d);
}

int DisplayAllInformationByDevNum(int instance) {
  char text[96];
  std::snprintf(text, sizeof text, "Unable to locate the specified HBA (Instance %d)!", instance);
  SDMDevice* d = not_found(FindDeviceInDeviceListByDeviceNumber(instance), text);
  return all_information_of(d);
}

int AllInfo(SDMDevice* device) {
  ShowHostInfo();
  DisplayZelvorDevices();
  if (device != nullptr) return isFCOeHBA(device) != 0 ? 1 : AllInfoForThisOneDevice(device);
  const SDMDeviceList* list = GetMyDeviceList();
  std::uint32_t seen = 0;
  // A port whose report lacks a section fails the whole, whatever follows.
  int result = 0;
  for (SDMDevice* d = list != nullptr ? list->firstDevice : nullptr; d != nullptr && seen < list->count;
       d = d->next, ++seen) {
    if (isFCOeHBA(d) != 0) continue;
    if (const int rc = AllInfoForThisOneDevice(d); rc != 0) result = rc;
    if (bMenu) {
      tcfxDiagnosticsPrint("\n\t\tPress <Enter> to continue: ");
      TCFX_GetEnterKeystroke();
    }
  }
  return result;
}

int AllInfoForThisOneDevice(SDMDevice* d) {
  if (d == nullptr) return tcfxPrint("Unable to locate the specified HBA!");
  const std::int64_t start = start_line();
  const bool driverSections = !zvfcmodel::all_driver_kinds(d);
  // The driver sections of a driver that serves none of them say so, as the
  // commands of those sections do.
  const bool driverRefuses = zvfcmodel::driver_refuses_features(d);
  // The report follows its worst section: the first that could not be read.
  int result = 0;
  const auto keep = [&result](int rc) {
    if (rc != 0 && result == 0) result = rc;
  };

  int byPortName = 0;
  // An unreadable persistent store counts where its bindings stand in the
  // report (after the parameters), so the text and XML forms agree.
  int storeUnread = 0;
  if (driverSections && !driverRefuses) {
    // A query that fails counts as binding by port name.
    if (isBindByPortName(d, &byPortName) != 0) byPortName = 1;
    const int rc = GetPersistentDeviceListSpecificHBA(d, byPortName);
    if (rc == zvtargets::kStoreUnreadable) storeUnread = rc;
    PrintPersistentDeviceList();
  }

  framed("\nHBA General Information \n");
  PrintHBAGenInfos(d);
  framed("\nHBA VPD Information\n");
  if (const int rc = GetHBAVPDData(d); rc != VPD_STATUS_NOT_SUPPORTED) keep(rc);

  if (isKXC2431(d) == 0) {
    framed("\nHBA Parameters Settings  \n");
    // Each port's own settings or none: a failed read must not show an
    // earlier port's values as this one's.
    HBAParameters params{};
    HBAParamsStructErrorFlags flags{};
    if (GetHBAParamsInfo(d, &params, &flags, 1) == 0) {
      PrintHBAParamsInfo(d, &params, 1);
    } else {
      zvtargets::print_line("Unable to retrieve HBA parameters of HBA instance %d!", static_cast<int>(d->DeviceNumber));
      keep(kParamsUnread);
    }
  }

  keep(storeUnread);

  framed("\nDriver Settings Information \n");
  if (driverSections) {
    if (driverRefuses)
      tcfxPrint(zvfcmodel::kDriverRefuses);
    else
      keep(GetHBAFeatureList(d));
  }

  framed("\nDevices/LUNs Information \n");
  // A target list the load could not read whole is said, not shown as the
  // port's; its selective LUNs below are left out with it.
  const bool targetsUnread = zvfcmodel::targets_unread(d);
  const std::uint32_t count = targetsUnread ? 0 : d->TargetList.count;
  if (targetsUnread) {
    char text[128];
    zvtargets::targets_unread_text(d, text);
    tcfxPrint(text);
    keep(zvtargets::kTargetsUnread);
  } else if (count == 0 || d->TargetList.firstTarget == nullptr) {
    zvtargets::print_line("No fabric attached devices on selected HBA (Instance %lu)!",
                          static_cast<unsigned long>(d->DeviceNumber));
  } else {
    std::uint32_t i = 0;
    for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr && i < count; t = t->next, ++i) {
      PrintHBAHeader(d);
      if (driverSections && !driverRefuses) mark_binding(t, byPortName != 0);
      // Each target once, from the driver's entry for that target.
      zvxml::refresh_target(d, t, i, count);
      PrintSingleTargetInformation(d, t, 1);
      std::uint32_t n = 0;
      for (SDMLun* lun = t->LunList.firstLun; lun != nullptr && n < t->LunList.count; lun = lun->next, ++n) {
        zvtargets::dash_line(39);
        zvtargets::print_line("LUN %d", lun->LunID);
        zvtargets::dash_line(39);
        DisplayLunList(d, t, lun);
      }
    }
  }

  if (driverSections) {
    zvtargets::dash_line(80);
    tcfxPrint("\nTarget Persistent Binding Information \n");
    if (driverRefuses)
      tcfxPrint(zvfcmodel::kDriverRefuses);
    else
      DisplayTargetPersistBinding(d);
    zvtargets::dash_line(80);
    tcfxPrint("\nSelective LUNs Information \n");
    if (driverRefuses) {
      tcfxPrint(zvfcmodel::kDriverRefuses);
    } else {
      std::uint32_t i = 0;
      for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr && i < count; t = t->next, ++i)
        DisplaySelectiveLunsThisOneTarget(d, t);
    }
  }

  // A port whose boot settings the system does not serve says so (7).
  if (const int rc = ViewSingleAdapterBootDevices(d); rc != kBootUnsupported) keep(rc);
  // A port without transceiver data says so; one whose data could not be
  // read fails the report, as the transceiver views do.
  const int general = zvcli::diag_routines().dmi_general(d, 0, 0);
  const int details = zvcli::diag_routines().dmi_details(d, 0, 0);
  if (zvtargets::dmi_supported(d)) {
    keep(general);
    keep(details);
  }

  if (isFCoECNA(d) != 0) keep(cna_section(d));

  FreePersistentDeviceList();
  finish_line(start);
  return result;
}

void AllInfoForThisFCoEDevice(SDMDevice* d) {
  const std::int64_t start = start_line();
  framed("\nFCoE General Information\n");
  DisplayAlderGeneralInfo(d);
  framed("\nFCoE Parameters Settings\n");
  DisplayAlderParameters(d, 0);
  DisplayAlderParameters(d, 1);
  framed("\nFCoE Network Interface Stats\n");
  GetAlderStatisticsNSL(d, 0);
  GetAlderStatisticsNSL(d, 1);
  framed("\nFCoE Log\n");
  DisplayAlderLogDataPerLogID(d, 8);
  DisplayAlderLogDataPerLogID(d, 9);
  finish_line(start);
}

}  // extern "C"
