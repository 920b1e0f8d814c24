// Stand-ins for the XML reports not built yet; their owner replaces them.
// Each answers failure, never success.
#include "core/pending_cli.h"

extern "C" {

int XML_EmitHBALoopbackTestResult(SDMDevice* device, DiagTestResult* result, int header, int wrapper) {
  return zvcli::xml_emitters().loopback_result(device, result, header, wrapper);
}
int XML_EmitHBAReadWriteBufferTestResult(SDMDevice* device, DiagRWBufferTestResult* list, int kind, int header,
                                         int wrapper) {
  return zvcli::xml_emitters().rw_buffer_result(device, list, kind, header, wrapper);
}
int XML_EmitHBAThermalTempInfo(SDMDevice* device, ThermalTempEntry* entry, int header, int wrapper) {
  return zvcli::xml_emitters().hba_thermal_temp_info(device, entry, header, wrapper);
}
int XML_EmitHBAStatisticsResult(SDMDevice* device, HBAStatEntry* sample, int header, int wrapper) {
  return zvcli::xml_emitters().hba_statistics_result(device, sample, header, wrapper);
}
int XML_EmitLinkStatusResult(SDMDevice* device, LinkStatusEntry* list, int header, int wrapper) {
  return zvcli::xml_emitters().link_status_result(device, list, header, wrapper);
}
int XML_EmitFCoELinkStatusResult(SDMDevice* device, LinkStatusEntry* list, int header, int wrapper) {
  return zvcli::xml_emitters().fcoe_link_status_result(device, list, header, wrapper);
}

int XML_EmitNicMpiParams(SDMDevice* device, MpiConfigTableParams* record, int port, int documentFlag,
                         int adapterFlag) {
  return zvcli::xml_emitters().nic_mpi_params(device, record, port, documentFlag, adapterFlag);
}

// TODO(pending): the command line's DCB options; its parser fills the values
// and owns the table.
UserParamEntry User_MpiParam_Entry[ZV_USER_MPI_ENTRIES] = {
    {"PN", "PortAccessNo", -1},     {"DE", "DCBXEnable", -1},       {"SC", "SANPriorityCoS", -1},
    {"FC", "FCPriorityCoS", -1},    {"PT", "PortPauseType", -1},    {"PM", "PriorityTxtMode", -1},
    {"SP", "SANBandwidthPerc", -1}, {"SU", "SANUnusedBwToLAN", -1}, {"LU", "LANUnusedBwToSAN", -1},
    {"WI", "Willing", -1},
};

// TODO(pending): the XML report output.
int XML_EmitAliasInfo(SDMDevice*, int, int) { return -1; }
// TODO(pending): the XML forms of the parameter, information, target and LUN
// reports.
int XML_EmitHbaParametersSettingInfo(SDMDevice*, HBAParameters*, int, int, int) { return -1; }
int XML_EmitDeviceTargetInfo(SDMDevice*, int, int, int, int, int, int) { return -1; }
// TODO(pending): the XML report output's driver feature list.
int XML_EmitHBAFeatureList(SDMDevice*, GetFeatureResult*, int, int) { return -1; }
// TODO(pending): the XML report output's persistent LUN name elements.
int XML_EmitOnlyThisLunUdevInfo(SDMDevice*, SDMTarget*, SDMLun*) { return -1; }
int XML_EmitUdevLunInfo(SDMDevice*, SDMTarget*, SDMLun*, int, int, int) { return -1; }
int XML_EmitSingleTargetInfo(SDMDevice*, SDMTarget*, int, int, int, int) { return -1; }
int XML_EmitLunInfo(SDMDevice*, SDMTarget*, SDMLun*, int, int, int) { return -1; }
int XML_EmitSpecificLunInfo(SDMDevice*, SDMTarget*, SDMLun*, int, int, int) { return -1; }
// TODO(pending): the XML boot device elements.
int XML_PrintBootDeviceInfo(SDMDevice*, HBAParameters*, int, int, int) { return -1; }
int XML_PrintBootDeviceUnsupport(SDMDevice*, int, int, const char*, int) { return -1; }

}  // extern "C"

namespace zvcli {

namespace {

// TODO(pending): the XML report output's bodies of the result rows.
int no_loopback_result(SDMDevice*, DiagTestResult*, int, int) { return -1; }
int no_rw_buffer_result(SDMDevice*, DiagRWBufferTestResult*, int, int, int) { return -1; }
// TODO(pending): the XML report output's statistics and link status reports.
// TODO(pending): the XML report output's port temperature element.
int no_thermal_temp_info(SDMDevice*, ThermalTempEntry*, int, int) { return -1; }
int no_hba_statistics_result(SDMDevice*, HBAStatEntry*, int, int) { return -1; }
int no_link_status_result(SDMDevice*, LinkStatusEntry*, int, int) { return -1; }
// TODO(pending): the XML report output's DCB parameters element.
int no_nic_mpi_params(SDMDevice*, MpiConfigTableParams*, int, int, int) { return -1; }

constexpr XmlEmitters kBuiltIn = {
    .status_message = XML_EmitStatusMessage,
    .loopback_result = no_loopback_result,
    .rw_buffer_result = no_rw_buffer_result,
    .main_header = XML_EmitMainHeader,
    .hba_header_footer = XML_EmitHBAHeaderFooter,
    .hba_statistics_result = no_hba_statistics_result,
    .link_status_result = no_link_status_result,
    .fcoe_link_status_result = no_link_status_result,
    .main_footer = XML_EmitMainFooter,
    .hba_thermal_temp_info = no_thermal_temp_info,
    .status_message_no_reboot = XML_EmitStatusMessageNoRebootOption,
    .nic_mpi_params = no_nic_mpi_params,
};

XmlEmitters g_emitters = kBuiltIn;

}  // namespace

const XmlEmitters& xml_emitters() { return g_emitters; }

XmlEmitters set_xml_emitters(const XmlEmitters* emitters) {
  const XmlEmitters previous = g_emitters;
  g_emitters = emitters != nullptr ? *emitters : kBuiltIn;
  return previous;
}

}  // namespace zvcli

extern "C" {

// disableOptionROMCmdOnHBA is the option-ROM request unit's.
// TODO(pending): the flash-region table reads; 121 is their "not supported".
int GetFwPreloadVersionFromAdapter(SDMDevice*) { return 121; }
int GetSerdesVersionFromAdapter(SDMDevice*) { return 121; }
// GetMpiCfgVersionFromAdapter is the MPI configuration table's.

}  // extern "C"
