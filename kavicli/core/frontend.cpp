// The XML emitter table of the engine's reports and the C names that reach
// the diagnostics, converged and virtual-port reports through it.
#include "core/frontend.h"

#include "cli/diagoptions.h"
#include "fcmodel/devicedb.h"
#include "xml/bindingreports.h"
#include "xml/diagreports.h"
#include "xml/fcoereports.h"

extern "C" {

// Gives C callers a fixed set of report functions whose bodies can be swapped at run time. Each C
// function here fetches the live table through xml_emitters(), calls one row with its arguments
// unchanged and hands back that row's result. The table starts as a copy of the built-in one, and
// set_xml_emitters replaces it as a whole, so a swap takes effect from the next call. Rows are
// called without a null check, so an installed table must fill each row that will be used.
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


// Arguments match the row by position, not by name: addressingMode arrives as the row's
// fabricParam and withHba as its footer.
int XML_EmitPrintFCoEGenInfo(SDMDevice* device, std::uint16_t vlanId, std::uint16_t addressingMode,
                             const std::uint8_t* mac, const std::uint16_t* mpi, const std::uint16_t* edc, int header,
                             int withHba) {
  return zvcli::xml_emitters().fcoe_gen_info(device, vlanId, addressingMode, mac, mpi, edc, header, withHba);
}
int XML_EmitNicMpiParams(SDMDevice* device, MpiConfigTableParams* record, int port, int header, int withHba) {
  return zvcli::xml_emitters().nic_mpi_params(device, record, port, header, withHba);
}
int XML_EmitVirtualPortInfo(const AdapterEntry* entry, int header, int withHba) {
  return zvcli::xml_emitters().virtual_port_info(entry, header, withHba);
}

UserEdcOptions* GetUserEdcInputs(void) { return zvcli::xml_emitters().edc_inputs(); }

}  // extern "C"

namespace zvcli {

namespace {


// Rows must stay in the order XmlEmitters declares them, and one left out would be a null pointer.
// A row whose C function above forwards through the table must name the zvxml or zvcli body:
// naming the C function would make it call itself without end.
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
    .nic_mpi_params = zvxml::nic_mpi_params,
    .edc_inputs = zvcli::user_edc_inputs,
    .fcoe_gen_info = zvxml::fcoe_gen_info,
    .target_persist_binding = XML_EmitTargetPersistBinding,
    // Each a whole document of its own, as the binding commands ask.
    .selective_luns =
        [](SDMDevice* d, SDMTarget* t) {
          // The row takes only the device and target, so the three flags are fixed here and the
          // result is a constant 0.
          XML_EmitSelectiveLuns(d, t, 1, 1, 1);
          return 0;
        },
    .selective_single_lun =
        [](SDMDevice* d, SDMTarget* t, FOEXTERNALLUNDATAENTRY* e, SDMLun* l) {
          // The LUN is dereferenced for its LunID, so it must not be null.
          XML_EmitSelectiveSingleLunInfo(d, t, e, l->LunID, 1, 1, 1, 1);
          return 0;
        },
    .unselective_single_lun =
        [](SDMDevice* d, SDMTarget* t, FOEXTERNALLUNDATAENTRY* e, SDMLun* l) {
          // The two middle flags are 0 here, where the selective row passes 1.
          XML_EmitUnSelectiveSingleLunInfo(d, t, e, l->LunID, 1, 0, 0, 1);
          return 0;
        },
    .virtual_port_info = zvxml::virtual_port_info,
};

XmlEmitters g_emitters = kBuiltIn;

}  // namespace

const XmlEmitters& xml_emitters() { return g_emitters; }

// The old table is copied out before the overwrite, so a caller can restore it later by passing
// the address of the returned value. The new one is copied in too and need not outlive the call.
XmlEmitters set_xml_emitters(const XmlEmitters* emitters) {
  const XmlEmitters previous = g_emitters;
  g_emitters = emitters != nullptr ? *emitters : kBuiltIn;
  return previous;
}

}  // namespace zvcli

