// Stand-ins for the XML reports not built yet; their owner replaces them.
// Each answers failure, never success.
#include "core/pending_cli.h"

#include "cli/diagoptions.h"
#include "fcmodel/devicedb.h"
#include "xml/bindingreports.h"
#include "xml/diagreports.h"

extern "C" {

// Like the other forwarders here, looks the emitter up in the current table at call time, so a
// set_xml_emitters swap takes effect on the next call. The table must hold the implementation and
// not this function, or the call would recurse without end.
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
// Answers -1 with the built-in table, whose entry is no_fcoe_gen_info; only a replaced table can
// produce output here.
int XML_EmitPrintFCoEGenInfo(SDMDevice* device, std::uint16_t vlanId, std::uint16_t fabricParam,
                             const std::uint8_t* mac, const std::uint16_t* mpi, const std::uint16_t* edc, int header,
                             int footer) {
  return zvcli::xml_emitters().fcoe_gen_info(device, vlanId, fabricParam, mac, mpi, edc, header, footer);
}
int XML_EmitHBAStatisticsResult(SDMDevice* device, HBAStatEntry* sample, int header, int wrapper) {
  return zvcli::xml_emitters().hba_statistics_result(device, sample, header, wrapper);
}
int XML_EmitLinkStatusResult(SDMDevice* device, LinkStatusEntry* list, int header, int wrapper) {
  return zvcli::xml_emitters().link_status_result(device, list, header, wrapper);
}
// Takes the same LinkStatusEntry list as XML_EmitLinkStatusResult but goes through its own table
// entry, so replacing one leaves the other as it was.
int XML_EmitFCoELinkStatusResult(SDMDevice* device, LinkStatusEntry* list, int header, int wrapper) {
  return zvcli::xml_emitters().fcoe_link_status_result(device, list, header, wrapper);
}

// The built-in entry is no_nic_mpi_params, so this too returns -1 until another table is set.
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

// TODO(pending): the command line's FCF VLAN options; its parser fills the
// values, owns the table and builds a request from it.
UserParamEntry UserFCFParamEntry[ZV_USER_FCF_ENTRIES] = {
    {"SE", "SelectionEnable", -1},
    {"VI", "VlanId", -1},
    {"", "", -1},
};
// Touches neither argument: the caller's FCFVLANOption is left exactly as it was, and -1 is the
// only answer.
int PopulateUserPrimFCFVLANIdConfig(const std::uint8_t*, FCFVLANOption*) { return -1; }
// Puts each Value back to -1, the value the table starts with, so settings from an earlier command
// do not carry over. The names stay, and the row with empty names is reset along with the rest.
void InitUserFcFParamConfig(void) {
  for (UserParamEntry& e : UserFCFParamEntry) e.Value = -1;
}

// The pointer comes from whichever provider the table holds, user_edc_inputs by default, so
// swapping the table can also change which options callers see.
UserEdcOptions* GetUserEdcInputs(void) { return zvcli::xml_emitters().edc_inputs(); }
int XML_EmitVirtualPortInfo(const AdapterEntry* entry, int document, int hbaWrapper) {
  return zvcli::xml_emitters().virtual_port_info(entry, document, hbaWrapper);
}
// TODO(pending): the XML report output's persistent LUN name elements.
int XML_EmitOnlyThisLunUdevInfo(SDMDevice*, SDMTarget*, SDMLun*) { return -1; }
int XML_EmitUdevLunInfo(SDMDevice*, SDMTarget*, SDMLun*, int, int, int) { return -1; }

}  // extern "C"

namespace zvcli {

namespace {

// TODO(pending): the XML report output's FCoE general information element.
int no_fcoe_gen_info(SDMDevice*, std::uint16_t, std::uint16_t, const std::uint8_t*, const std::uint16_t*,
                     const std::uint16_t*, int, int) {
  return -1;
}
// TODO(pending): the XML report output's virtual port element.
int no_virtual_port_info(const AdapterEntry*, int, int) { return -1; }
// TODO(pending): the XML report output's DCB parameters element.
int no_nic_mpi_params(SDMDevice*, MpiConfigTableParams*, int, int, int) { return -1; }

// The starting table and the one a null argument to set_xml_emitters restores. Designated
// initialisers must follow the member order of XmlEmitters, so a new entry goes where its member
// is declared.
constexpr XmlEmitters kBuiltIn = {
    .status_message = XML_EmitStatusMessage,
    .loopback_result = zvxml::loopback_result,
    .rw_buffer_result = zvxml::rw_buffer_result,
    .main_header = XML_EmitMainHeader,
    .hba_header_footer = XML_EmitHBAHeaderFooter,
    .hba_statistics_result = zvxml::statistics_result,
    .link_status_result = zvxml::link_status_result,
    .fcoe_link_status_result = zvxml::fcoe_link_status_result,
    .main_footer = XML_EmitMainFooter,
    .hba_thermal_temp_info = zvxml::thermal_temp_info,
    .hba_header = XML_EmitHBAHeader,
    .hba_footer = XML_EmitHBAFooter,
    .status_message_no_reboot = XML_EmitStatusMessageNoRebootOption,
    .nic_mpi_params = no_nic_mpi_params,
    .edc_inputs = zvcli::user_edc_inputs,
    .fcoe_gen_info = no_fcoe_gen_info,
    .target_persist_binding = XML_EmitTargetPersistBinding,
    // Each a whole document of its own, as the binding commands ask.
    .selective_luns =
        [](SDMDevice* d, SDMTarget* t) {
          // The emitter's own result is not passed on: callers of this entry get 0 whatever
          // happens. The same holds for the two single-LUN entries below.
          XML_EmitSelectiveLuns(d, t, 1, 1, 1);
          return 0;
        },
    .selective_single_lun =
        [](SDMDevice* d, SDMTarget* t, FOEXTERNALLUNDATAENTRY* e, SDMLun* l) {
          // l is dereferenced for its LunID, so this entry and the next need a non-null LUN, even
          // though the emitter receives only the number.
          XML_EmitSelectiveSingleLunInfo(d, t, e, l->LunID, 1, 1, 1, 1);
          return 0;
        },
    .unselective_single_lun =
        [](SDMDevice* d, SDMTarget* t, FOEXTERNALLUNDATAENTRY* e, SDMLun* l) {
          XML_EmitUnSelectiveSingleLunInfo(d, t, e, l->LunID, 1, 0, 0, 1);
          return 0;
        },
    .virtual_port_info = no_virtual_port_info,
};

// A changeable copy, so kBuiltIn stays intact for restoring. It has no lock: a swap must not
// overlap with emitter calls on other threads.
XmlEmitters g_emitters = kBuiltIn;

}  // namespace

// Returns a reference to the live table, not a snapshot: a reference kept across set_xml_emitters
// shows the new entries.
const XmlEmitters& xml_emitters() { return g_emitters; }

// Replaces the whole table, not single entries. The forwarders call entries without a null check,
// so to change one, copy xml_emitters(), edit the copy and pass that.
XmlEmitters set_xml_emitters(const XmlEmitters* emitters) {
  // Copied before the assignment, so the caller gets the old entries by value and can restore them
  // later by passing the address of that copy. The argument is copied as well and need not outlive
  // the call.
  const XmlEmitters previous = g_emitters;
  g_emitters = emitters != nullptr ? *emitters : kBuiltIn;
  return previous;
}

}  // namespace zvcli

