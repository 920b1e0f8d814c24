// The SNIA status translation and the SNIA attribute records made from the
// driver's answers. Driver texts are read within their fields only: the
// driver need not terminate them.
#include "snia/zv_csup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "sdmapi.h"
#include "zv/bytes.h"
#include "ports/zv_api_chips.h"
#include "nvram/zv_api_vpd.h"
#include "debug/zv_dbg.h"
#include "debug/zv_err.h"
#include "util/zv_util.h"

namespace {

using zv::fcdrv::trace_port;

// copy_vpd_fields traces under the name of its exported caller, so its messages read as coming
// from that entry point.
constexpr char kNodeFunc[] = "zvfccapi_copy_hbanode_attributes";
// A VPD field is copied into at most this many bytes of its attribute.
constexpr std::size_t kVpdFieldMax = 255;

// "format" filled with a driver text that may fill its field unterminated.
template <std::size_t N, std::size_t M>
void print_text(char (&dst)[N], const char* format, const char (&field)[M]) {
  // The precision from strnlen stops snprintf at the end of the field: with no terminator in M
  // bytes it is M, so nothing behind the field is read. N comes from the array type, so longer
  // text is cut and still terminated.
  std::snprintf(dst, N, format, static_cast<int>(strnlen(field, M)), field);
}

// The whole map is cleared first, so nothing the caller's record held before survives. For
// example, driver_bits 0x01 leaves bits[1] at 0x01 and the other bytes at zero.
void fc4_types(std::uint8_t driver_bits, HBA_FC4TYPES& out) {
  std::memset(out.bits, 0, sizeof out.bits);
  if (driver_bits & EXT_DEF_FC4_TYPE_SCSI) out.bits[1] = 0x01;
  if (driver_bits & EXT_DEF_FC4_TYPE_IP) out.bits[0] = 0x02;
}

// The adapter's VPD fields: the hardware version, and the model description
// on the chips that take it from the VPD. A VPD that cannot be read leaves
// both as they are.
void copy_vpd_fields(zv_priv_db* pdb, HBA_ADAPTERATTRIBUTES& out) {
  // A port without a hardware record gets the id 0. The hw_info dereference below is reached only
  // when vpd_in_flash accepts the id, so that function has to keep refusing 0.
  const std::uint16_t id = pdb->hw_info != nullptr ? pdb->hw_info->device_id : 0;
  const bool in_flash = zv::fcdrv::vpd_in_flash(id);
  std::optional<std::uint32_t> region;
  if (in_flash) region = zv::fcdrv::vpd_region(id, pdb->hw_info->pci_func_num);
  const std::uint32_t size = zv::fcdrv::vpd_size(id);
  // Memory from calloc must go back through free, hence the deleter in place of the default
  // delete. It also covers the early returns below.
  std::unique_ptr<std::uint8_t, zv::fcdrv::FreeDeleter> vpd(static_cast<std::uint8_t*>(std::calloc(size, 1)));
  if (!vpd) {
    trace_port(ZV_DEBUG_LEVEL_3, kNodeFunc, pdb,
               in_flash ? "): mem alloc failed before read flash." : "): mem alloc failed before get vpd.");
    return;
  }
  const zv::fcdrv::VpdRead read = zv::fcdrv::read_port_vpd(pdb, region, {vpd.get(), size});
  if (!read.region_found) trace_port(ZV_DEBUG_LEVEL_3, kNodeFunc, pdb, "): No such Region=", *region, ZV_HEX_NUM);
  // Either failure ends here, before anything in out is touched. HardwareVersion then stays the
  // empty text the caller made, and ModelDescription the text built from the model.
  if (!read.region_found || read.status != EXT_STATUS_OK) {
    trace_port(ZV_DEBUG_LEVEL_3, kNodeFunc, pdb, "): vmkMgmt failed. stat=", read.status, ZV_DEC_NUM);
    return;
  }
  // Only the read.len bytes that were read are searched, not the whole buffer of size bytes.
  const std::span<const std::uint8_t> image(vpd.get(), read.len);
  // Flash VPD carries the engineering change level; the driver's the
  // manufacturer's own field.
  const std::uint8_t keyword[2] = {static_cast<std::uint8_t>(in_flash ? 'E' : 'M'),
                                   static_cast<std::uint8_t>(in_flash ? 'C' : 'N')};
  // The caller has zeroed the 256 bytes of HardwareVersion. Writing at most 255 of them keeps the
  // last byte as the terminator, however long the VPD field is.
  zv::fcdrv::field_from_vpd(image, keyword,
                            {reinterpret_cast<std::uint8_t*>(out.HardwareVersion), kVpdFieldMax});
  if (zv::fcdrv::model_description_from_vpd(id)) {
    // A VPD without an identifier string keeps the description made from the
    // model text rather than leaving it empty.
    const std::uint8_t id_tag[1] = {ZV_VPD_TAG_ID};
    // The identifier goes to a local buffer first, so a failed lookup cannot damage the
    // description already in out.
    std::uint8_t board[kVpdFieldMax] = {};
    if (zv::fcdrv::field_from_vpd(image, id_tag, board) == 0) {
      // All 255 bytes are copied, not just the text: the zeros behind a short identifier wipe what
      // is left of a longer earlier description.
      std::memcpy(out.ModelDescription, board, sizeof board);
    }
  }
}

}  // namespace

HBA_STATUS zvfcapi_translate_to_capi_status(std::uint32_t ext_stat, std::uint32_t ext_dstat) {
  return zv::fcdrv::driver_status_meaning(ext_stat, ext_dstat).capi;
}

// The order matters: ModelDescription is first built from the model text and HardwareVersion
// cleared, and only then may copy_vpd_fields replace them. The node record must already hold the
// driver's answer. A null argument returns silently with the caller's record untouched.
void zvfccapi_copy_hbanode_attributes(zv_priv_db* pdb, const zv_hba_node* phba_node,
                                      HBA_ADAPTERATTRIBUTES* hbaattributes) {
  if (pdb == nullptr || phba_node == nullptr || hbaattributes == nullptr) return;
  const zv_hba_node& node = *phba_node;
  HBA_ADAPTERATTRIBUTES& out = *hbaattributes;
  // The length is that of the destination, so the driver's field must be no shorter than the
  // attribute.
  std::memcpy(out.Manufacturer, node.manufacturer, sizeof out.Manufacturer);
  // The whole field takes the serial number, as many characters as it holds.
  const char* serial = pdb->hw_info != nullptr ? pdb->hw_info->serial_num : "";
  // sizeof does not evaluate its operand, so a null hw_info is not dereferenced here. copy_field
  // then gets an empty string with the full field length and has to stop at its terminator.
  zv::copy_field(out.SerialNumber, sizeof out.SerialNumber, serial, sizeof pdb->hw_info->serial_num);
  static_assert(sizeof out.Model >= sizeof node.model);
  // Here the length is the source's, which the assertion above keeps within out.Model; any bytes
  // behind it are not written.
  std::memcpy(out.Model, node.model, sizeof node.model);
  print_text(out.ModelDescription, "Zelvor %.*s", node.model);
  std::memcpy(out.NodeWWN.wwn, pdb->wwnn, sizeof out.NodeWWN.wwn);
  print_text(out.NodeSymbolicName, "%.*s HBA Driver", node.model);
  std::memset(out.HardwareVersion, 0, sizeof out.HardwareVersion);
  copy_vpd_fields(pdb, out);
  print_text(out.DriverVersion, "v.%.*s", node.driver_version);
  print_text(out.OptionROMVersion, "v.%.*s", node.running_bootcode_version);
  print_text(out.FirmwareVersion, "v.%.*s", node.running_fw_version);
  out.VendorSpecificID = 0;
  out.NumberOfPorts = 1;
  std::snprintf(out.DriverName, 16, "%s", ZV_SNIA_DRIVER_NAME);
}

// The node name comes from the port's cached record, the port name from the driver's answer.
void zvfccapi_copy_hbaport_attributes(const zv_priv_db* pdb, const zv_hba_port* phba_port,
                                      HBA_PORTATTRIBUTES* portattributes) {
  if (pdb == nullptr || phba_port == nullptr || portattributes == nullptr) return;
  const zv_hba_port& port = *phba_port;
  HBA_PORTATTRIBUTES& out = *portattributes;
  std::memcpy(out.NodeWWN.wwn, pdb->wwnn, sizeof out.NodeWWN.wwn);
  std::memcpy(out.PortWWN.wwn, port.wwpn, sizeof out.PortWWN.wwn);
  // The address keeps the wire's byte order: reserved, domain, area, AL_PA.
  std::memcpy(&out.PortFcId, port.port_id, sizeof out.PortFcId);
  // Only the value 1 gives an N_Port; any other value is reported as an NL_Port.
  out.PortType = port.port_type == 1 ? HBA_PORTTYPE_NPORT : HBA_PORTTYPE_NLPORT;
  switch (port.port_state) {
    case 0: out.PortState = HBA_PORTSTATE_ONLINE; break;
    case 1: out.PortState = HBA_PORTSTATE_OFFLINE; break;
    case 2: out.PortState = HBA_PORTSTATE_LINKDOWN; break;
    default: out.PortState = HBA_PORTSTATE_UNKNOWN; break;
  }
  out.PortSupportedClassofService = 0;
  fc4_types(port.port_supported_fc4_types, out.PortSupportedFc4Types);
  fc4_types(port.port_active_fc4_types, out.PortActiveFc4Types);
  out.PortSymbolicName[0] = '\0';
  std::snprintf(out.OSDeviceName, sizeof out.OSDeviceName, "vmhba%d", static_cast<int>(port.os_device_name));
  // One table serves both speed fields, each taking its own half: code 0x16 gives 4, 8 and 16 Gbit
  // as supported, but 16 Gbit alone as running.
  out.PortSupportedSpeed = zv::fcdrv::snia_speed(port.port_supported_speed).supported;
  out.PortSpeed = zv::fcdrv::snia_speed(port.port_speed).running;
  out.PortMaxFrameSize = ZV_SNIA_MAX_FRAME_SIZE;
  std::memset(out.FabricName.wwn, 0, sizeof out.FabricName.wwn);
  out.NumberofDiscoveredPorts = port.disc_port_cnt;
}

// Only the names and the address come from the discovery answer; the rest are fixed values. pdb is
// checked for null but not otherwise used.
void zvfccapi_copy_discport_attributes(const zv_priv_db* pdb, const zv_disc_port_op_data* pdisc_port,
                                       HBA_PORTATTRIBUTES* portattributes) {
  if (pdb == nullptr || pdisc_port == nullptr || portattributes == nullptr) return;
  const zv_disc_port_op_data& disc = *pdisc_port;
  HBA_PORTATTRIBUTES& out = *portattributes;
  std::memcpy(out.NodeWWN.wwn, disc.wwnn, sizeof out.NodeWWN.wwn);
  std::memcpy(out.PortWWN.wwn, disc.wwpn, sizeof out.PortWWN.wwn);
  std::memcpy(&out.PortFcId, disc.id, sizeof out.PortFcId);
  out.PortType = HBA_PORTTYPE_UNKNOWN;
  out.PortState = HBA_PORTSTATE_UNKNOWN;
  out.PortSupportedClassofService = 0;
  std::memset(out.PortSupportedFc4Types.bits, 0, sizeof out.PortSupportedFc4Types.bits);
  std::memset(out.PortActiveFc4Types.bits, 0, sizeof out.PortActiveFc4Types.bits);
  out.PortSymbolicName[0] = '\0';
  out.PortSupportedSpeed = HBA_PORTSPEED_UNKNOWN;
  // The remote port's speed is not known here.
  out.PortSpeed = HBA_PORTSPEED_1GBIT;
  out.PortMaxFrameSize = ZV_SNIA_MAX_FRAME_SIZE;
  std::memset(out.FabricName.wwn, 0, sizeof out.FabricName.wwn);
  out.NumberofDiscoveredPorts = 0;
}

namespace zv::fcdrv {

// Codes are compared whole, not as a bit mask: 0x16 is 16 Gbit, although it contains the bits of
// the 2, 4 and 10 Gbit codes.
SniaSpeed snia_speed(std::uint32_t driver_code) {
  switch (driver_code) {
    case EXT_DEF_PORTSPEED_1GBIT: return {HBA_PORTSPEED_1GBIT, HBA_PORTSPEED_1GBIT};
    case EXT_DEF_PORTSPEED_2GBIT: return {HBA_PORTSPEED_1GBIT | HBA_PORTSPEED_2GBIT, HBA_PORTSPEED_2GBIT};
    case EXT_DEF_PORTSPEED_4GBIT:
      return {HBA_PORTSPEED_1GBIT | HBA_PORTSPEED_2GBIT | HBA_PORTSPEED_4GBIT, HBA_PORTSPEED_4GBIT};
    case EXT_DEF_PORTSPEED_8GBIT:
      return {HBA_PORTSPEED_1GBIT | HBA_PORTSPEED_2GBIT | HBA_PORTSPEED_4GBIT | HBA_PORTSPEED_8GBIT,
              HBA_PORTSPEED_8GBIT};
    // 10 Gbit stands alone: no lower speed is listed with it.
    case EXT_DEF_PORTSPEED_10GBIT: return {HBA_PORTSPEED_10GBIT, HBA_PORTSPEED_10GBIT};
    case EXT_DEF_PORTSPEED_16GBIT:
      // From here on the lowest speeds drop out: a 16 Gbit port lists 4, 8 and 16, a 32 Gbit port
      // 8, 16 and 32.
      return {HBA_PORTSPEED_4GBIT | HBA_PORTSPEED_8GBIT | HBA_PORTSPEED_16GBIT, HBA_PORTSPEED_16GBIT};
    case EXT_DEF_PORTSPEED_32GBIT:
      return {HBA_PORTSPEED_8GBIT | HBA_PORTSPEED_16GBIT | HBA_PORTSPEED_32GBIT, HBA_PORTSPEED_32GBIT};
    default: return {HBA_PORTSPEED_UNKNOWN, HBA_PORTSPEED_UNKNOWN};
  }
}

}  // namespace zv::fcdrv
