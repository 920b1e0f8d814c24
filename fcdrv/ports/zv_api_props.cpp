// The wrappers of the extended node and port data, the driver and the
// firmware queries, and the property records made from the answers.
// Answers arrive as fixed record layouts; every text is copied with a bound.
#include "ports/zv_api_props.h"

#include <cstring>

#include "zv/bytes.h"
#include "channel/zv_api_call.h"
#include "debug/zv_dbg.h"

namespace {

using zv::fcdrv::AnswerOn;
using zv::fcdrv::DriverCall;
using zv::fcdrv::WrapperTexts;

// Brings adapter and port data from the driver into the management property records in two
// separate stages. The query wrappers each refuse a null buffer, run one callback and copy the
// payload of the answer to the caller. The fill functions make no driver call: they translate such
// answers, together with the stored port and hardware records, into property fields. Node and port
// properties are each built by a plain fill and an extended one that write different fields, and
// some fields keep the caller's value, so the record must be initialised beforehand.
const WrapperTexts kNodeExTexts = {"): node_ex_cb alloc failed.", "): query hba node ex failed. status=", ZV_HEX_NUM,
                                   "): exiting, status="};
// The extended port query says what the plain one says.
const WrapperTexts kPortExTexts = {"): port_ex_cb alloc failed.", "): query hba port failed. status=", ZV_HEX_NUM,
                                   "): exiting, status="};
const WrapperTexts kDriverTexts = {"): driver_cb alloc failed.", "): query driver failed, status=", ZV_DEC_NUM,
                                   "): exiting. status="};
const WrapperTexts kFwTexts = {"): fw_cb alloc failed.", "): query fw failed, status=", ZV_DEC_NUM,
                               "): exiting. status="};

// The model field holds a 15-character text and its end; the rest of the
// caller's field is left as it was.
constexpr std::size_t kModelText = 16;

// The array sizes are deduced, so a source shorter than the destination fails to compile, while a
// longer one is cut to the destination's size.
template <std::size_t N, std::size_t M>
void copy_bytes(std::uint8_t (&dst)[N], const std::uint8_t (&src)[M]) {
  static_assert(N <= M);
  std::memcpy(dst, src, N);
}

// Copies raw bytes and adds no terminator: the result ends within dst only if the source has a
// zero among its first N characters. Use zv::copy_field where an end must be ensured.
template <std::size_t N, std::size_t M>
void copy_bytes(char (&dst)[N], const char (&src)[M]) {
  static_assert(N <= M);
  std::memcpy(dst, src, N);
}

}  // namespace

// ---- Driver-call wrappers ----------------------------------------------------

std::uint32_t zvfcapi_query_hbanode_ex(const zv_priv_db* pdb, zv_hba_node_ex* phba_node_ex) {
  DriverCall call("zvfcapi_query_hbanode_ex", pdb);
  if (phba_node_ex == nullptr) return call.refuse(EXT_STATUS_INVALID_PARAM, "): no buffer.");
  // No AnswerOn is given, so an overrun or underrun leaves the caller's buffer unwritten, unlike
  // the extended port query below.
  return call.run<zv_hba_node_ex_cb>(kNodeExTexts, zv::fcdrv::no_request,
                                     [&](const zv_hba_node_ex_cb& r) { *phba_node_ex = r.node_ex; });
}

std::uint32_t zvfcapi_query_hbaport_ex(const zv_priv_db* pdb, zv_hba_port_ex* phba_port) {
  DriverCall call("zvfcapi_query_hbaport_ex", pdb);
  if (phba_port == nullptr) return call.refuse(EXT_STATUS_INVALID_PARAM, "): no buffer.");
  // The data is also copied for an overrun or underrun, but the status returned is then not zero.
  // A caller that tests for zero alone would throw away a filled record.
  return call.run<zv_hba_port_ex_cb>(
      kPortExTexts, zv::fcdrv::no_request, [&](const zv_hba_port_ex_cb& r) { *phba_port = r.port_ex; },
      AnswerOn::ok_or_residue);
}

std::uint32_t zvfcapi_query_driver(const zv_priv_db* pdb, zv_query_driver_data* pdrvr) {
  DriverCall call("zvfcapi_query_driver", pdb);
  if (pdrvr == nullptr) return call.refuse(EXT_STATUS_INVALID_PARAM, "): no buffer.");
  return call.run<zv_query_driver_cb>(kDriverTexts, zv::fcdrv::no_request,
                                      [&](const zv_query_driver_cb& r) { *pdrvr = r.query_driver; });
}

std::uint32_t zvfcapi_query_fw(const zv_priv_db* pdb, zv_query_fw_data* pfw) {
  DriverCall call("zvfcapi_query_fw", pdb);
  if (pfw == nullptr) return call.refuse(EXT_STATUS_INVALID_PARAM, "): no buffer.");
  return call.run<zv_query_fw_cb>(kFwTexts, zv::fcdrv::no_request,
                                  [&](const zv_query_fw_cb& r) { *pfw = r.query_fw; });
}

// ---- Property records ----------------------------------------------------------

namespace zv::fcdrv {

// Draws on three sources: the WWN from the port record, the serial number from the hardware record
// and the rest from the node answer.
void fill_node_property(DEVICENODEPROPERTY& out, const zv_priv_db& pdb, const zv_hw_info& hw,
                        const zv_hba_node& node) {
  copy_bytes(out.WWN, pdb.wwnn);
  copy_bytes(out.Manufacturer, node.manufacturer);
  // The driver need not end its text within the field.
  zv::copy_field(out.Model, kModelText, node.model, sizeof node.model);
  // A plain memcpy has no compile-time length check, so hw.serial_num must be at least as long as
  // the output field. The hardware record's text was already ended within its own field by
  // fill_hw_info.
  std::memcpy(out.SerialNumber, hw.serial_num, sizeof out.SerialNumber);
  copy_bytes(out.DriverVersion, node.driver_version);
  copy_bytes(out.FirmwareVersion, node.running_fw_version);
  copy_bytes(out.OptionRomVersion, node.running_bootcode_version);
  // A physical FC port reports one port whatever the driver counted: a count of 2 gives 1 here,
  // while another interface type passes the 2 on.
  out.NumberOfPorts = node.interface_type == EXT_DEF_FC_INTF_TYPE ? 1 : node.port_count;
  out.InterfaceType = node.interface_type;
  out.DriverAttributes = 0;
  out.FirmwareAttributes = 0;
  // The bits are added to those already set, so BIValid needs a defined value before this call.
  out.BIValid |= SDMGT_BI_FW_VALID | SDMGT_BI_EFI_VALID | SDMGT_BI_FCODE_VALID;
  copy_bytes(out.BIFwVersion, node.flash_fw_version);
  copy_bytes(out.BIEfiVersion, node.flash_efi_version);
  copy_bytes(out.BIFCodeVersion, node.flash_fcode_version);
}

// Writes only these two versions, which fill_node_property does not touch, so the two fills can
// run in either order.
void fill_node_ex_property(DEVICENODEPROPERTY& out, const zv_hba_node_ex& node_ex) {
  copy_bytes(out.MpiFwVersion, node_ex.mpi_version);
  copy_bytes(out.PepFwVersion, node_ex.pep_version);
}

void fill_port_property(DEVICEPORTPROPERTY& out, const zv_hba_port& port) {
  copy_bytes(out.WWN, port.wwpn);
  // Byte 0 is reserved; domain, area and AL_PA follow.
  std::memcpy(out.PortID, port.port_id + 1, sizeof out.PortID);
  // Types other than 1 and 2 leave PortType as the caller had it.
  if (port.port_type == 1) {
    out.PortType = SDMGT_PORTTYPE_INITIATOR;
  } else if (port.port_type == 2) {
    out.PortType = SDMGT_PORTTYPE_TARGET;
  }
  // Unlike the type, the state is set for each input: 0 is OK, 2 is loop down, and 1, 3 or an
  // unknown code becomes suspended.
  switch (port.port_state) {
    case 0:
      out.PortState = SDMGT_PORTSTATE_OK;
      break;
    case 2:
      out.PortState = SDMGT_PORTSTATE_LOOP_DOWN;
      break;
    default:
      out.PortState = SDMGT_PORTSTATE_SUSPENDED;
      break;
  }
  // The codes are compared as whole values, not as bits: 3 matches neither branch and leaves
  // ConnectionMode unchanged.
  if (port.topology == 1 || port.topology == 4) {
    out.ConnectionMode = SDMGT_CONNECTIONMODE_LOOP;
  } else if (port.topology == 2 || port.topology == 8) {
    out.ConnectionMode = SDMGT_CONNECTIONMODE_P2P;
  }
  out.DiscPortCount = port.disc_port_cnt;
  out.DiscTargetCount = port.disc_tgt_cnt;
  out.PortSpeed = port.port_speed;
  out.LinkState2 = port.link_state2;
  out.LinkState3 = port.link_state3;
}

// Adds link states 1 and 6 to the 2 and 3 that fill_port_property writes; neither fill overwrites
// the other.
void fill_port_ex_property(DEVICEPORTPROPERTY& out, const zv_hba_port_ex& port_ex) {
  out.LinkState1 = port_ex.link_state1;
  out.LinkState6 = port_ex.link_state6;
}

void fill_driver_property(DRIVERPROPERTY& out, const zv_query_driver_data& drvr) {
  copy_bytes(out.Version, drvr.Version);
  out.NumberOfBus = drvr.NumOfBus;
  out.TargetsPerBus = drvr.TargetsPerBus;
  out.LunsPerTarget = drvr.LunsPerTarget;
  out.MaximumTransferLen = drvr.MaxTransferLen;
  out.MaximumDataSegments = drvr.MaxDataSegments;
  out.DmaBitAddresses = drvr.DmaBitAddresses;
  out.IoMapType = drvr.IoMapType;
  out.Attributes = drvr.Attrib;
  std::memcpy(out.InternalFlags, drvr.InternalFlags, sizeof out.InternalFlags);
}

void fill_firmware_property(FIRMWAREPROPERTY& out, const zv_query_fw_data& fw, const zv_hw_info& hw) {
  std::memcpy(out.Version, fw.Version, 3);
  // The attributes come from the hardware record, not from the firmware answer, and are split into
  // two 32-bit halves: 0x0000000500000003 gives Attributes 3 and AttributesExtended 5.
  out.Attributes = static_cast<std::uint32_t>(hw.running_fw_attributes);
  out.AttributesExtended = static_cast<std::uint32_t>(hw.running_fw_attributes >> 32);
}

// Needs no driver answer, only the stored hardware record. Given the record a virtual port shares,
// it describes the chip of the parent.
void fill_chip_property(CHIPPROPERTY& out, const zv_hw_info& hw) {
  out.VendorID = hw.vendor_id;
  out.DeviceID = hw.device_id;
  out.SubVendorID = hw.sub_vendor_id;
  out.SubSystemID = hw.sub_system_id;
  out.PciBusNumber = hw.pci_bus_num;
  // Packs device and function back into the one value that fill_hw_info split: device 3, function
  // 2 gives 3 * 8 + 2 = 26, or 0x1A.
  out.PciSlotNumber = static_cast<std::uint16_t>(hw.pci_dev_num << 3 | hw.pci_func_num);
  // The hardware record is not consulted for addresses, interrupt level or mailboxes, so these
  // fields are zeroed rather than left with what the caller's record held.
  out.IoAddress = 0;
  out.IoAddressLength = 0;
  out.MemoryAddress = 0;
  out.MemoryAddressLength = 0;
  out.ChipType = hw.chip_revision;
  out.InterruptLevel = 0;
  std::memset(out.OutMbx, 0, sizeof out.OutMbx);
  out.DomainNr = hw.pci_domain_num;
  out.PcieLinkCap = hw.pcie_link_cap;
  out.PcieLinkStat = hw.pcie_link_stat;
  out.PortNumber = hw.port_num;
}

}  // namespace zv::fcdrv
