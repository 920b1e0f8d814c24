// SDGetHbaDeviceNodeProperty, SDGetHbaDevicePortProperty,
// SDGetHbaDeviceDriverProperty, SDGetHbaDeviceFirmwareProperty and
// SDGetHbaDeviceChipProperty: one open port described to the front ends.
#include <cstdint>

#include "sdmapi.h"
#include "zv/bytes.h"
#include "ports/zv_api_enum.h"
#include "flash/zv_api_flash_versions.h"
#include "ports/zv_api_props.h"
#include "ports/zv_api_records.h"
#include "debug/zv_dbg.h"
#include "debug/zv_err.h"
#include "sd/zv_sdmapi_call.h"

namespace {

using zv::fcdrv::EntryPoint;

// The driver's refusal after its failure line; never success.
SDMGT_STATUS driver_failed(const EntryPoint& e, const char* text, std::uint32_t status) {
  // The trace line carries the driver's raw status in decimal, while the caller gets it translated
  // by sdm_status, so the two numbers can differ.
  return e.fail(zv::fcdrv::sdm_status(status), text, status, ZV_DEC_NUM);
}

// Ends the successful paths that trace a return code; the note and the return use the same
// constant, so the trace and the result agree.
SDMGT_STATUS done(const EntryPoint& e) {
  e.note("): exiting. ret=", SDMGT_NONE, ZV_HEX_NUM);
  return SDMGT_NONE;
}

}  // namespace

// Fills the caller's record in two stages: the node query with any flash versions first, then the
// extended node data on chips that has_mpi_pep accepts. A failure in the second stage returns
// after the first has already written to the record, so the contents count only when the status is
// SDMGT_NONE.
SDMGT_STATUS SDGetHbaDeviceNodeProperty(int32_t Device, DEVICENODEPROPERTY* phba_node_user) {
  const EntryPoint e("SDGetHbaDeviceNodeProperty", Device);
  zv_priv_db* pdb = e.port();
  // A handle without a port is SDMGT_INVALID_HANDLE here and in the port property call; the
  // driver, firmware and chip calls answer SDMGT_DEV_NOT_FOUND for it.
  if (pdb == nullptr) return SDMGT_INVALID_HANDLE;
  if (phba_node_user == nullptr) return e.fail(SDMGT_INVALID_PARAMETER, "): no record.");
  // The serial number and the chip come from the hardware record.
  if (pdb->hw_info == nullptr) return e.fail(SDMGT_COMMAND_NOT_SUPPORTED, "): no hardware record.");
  const zv_hw_info& hw = *pdb->hw_info;

  zv_hba_node node{};
  std::uint32_t status = zvfcapi_query_hbanode(pdb, &node);
  if (status != EXT_STATUS_OK) return driver_failed(e, "): query hba node failed, status=", status);
  // The flash versions go into the same node record, so this step has to stay between the driver
  // query and fill_node_property, which takes its input from that record. A virtual port with no
  // parent record falls back to itself.
  if (zv::fcdrv::node_versions_from_flash(hw.device_id)) {
    // A virtual port's flash is its physical port's.
    zv_priv_db* flash_port =
        pdb->interface_type == EXT_DEF_VIRTUAL_FC_INTF_TYPE && pdb->parent != nullptr ? pdb->parent : pdb;
    zvfcapi_read_flash_versions(flash_port, &node);
  }
  zv::fcdrv::fill_node_property(*phba_node_user, *pdb, hw, node);

  if (zv::fcdrv::has_mpi_pep(hw.device_id)) {
    zv_hba_node_ex node_ex{};
    status = zvfcapi_query_hbanode_ex(pdb, &node_ex);
    if (status != EXT_STATUS_OK) return driver_failed(e, "): query hba node ex failed, status=", status);
    zv::fcdrv::fill_node_ex_property(*phba_node_user, node_ex);
    zvfcapi_get_flash_mpi_pep_versions(pdb, phba_node_user->BIMpiFwVersion, phba_node_user->BIPepFwVersion);
    // OR-ing keeps the valid bits already in the record and adds these two. An extended query that
    // fails has returned before this line.
    phba_node_user->BIValid |= SDMGT_BI_MPI_VALID | SDMGT_BI_PEP_VALID;
  }
  return done(e);
}

// Two driver queries feed one record, each filled in as soon as its own query passes. If the
// second fails, the fields from the first stay in the caller's record beside the error status.
SDMGT_STATUS SDGetHbaDevicePortProperty(int32_t Device, uint16_t hba_port_num, DEVICEPORTPROPERTY* phba_port_user) {
  (void)hba_port_num;  // the handle names the port
  const EntryPoint e("SDGetHbaDevicePortProperty", Device);
  zv_priv_db* pdb = e.port();
  if (pdb == nullptr) return SDMGT_INVALID_HANDLE;
  if (phba_port_user == nullptr) return e.fail(SDMGT_INVALID_PARAMETER, "): no record.");

  zv_hba_port port{};
  std::uint32_t status = zvfcapi_query_hbaport(pdb, &port);
  // Both queries here are judged by answered(), where the other calls in this group compare with
  // EXT_STATUS_OK.
  if (!zv::fcdrv::answered(status)) return driver_failed(e, "): query hba port failed, status=", status);
  zv::fcdrv::fill_port_property(*phba_port_user, port);

  zv_hba_port_ex port_ex{};
  status = zvfcapi_query_hbaport_ex(pdb, &port_ex);
  if (!zv::fcdrv::answered(status)) return driver_failed(e, "): query hba port ex failed, status=", status);
  zv::fcdrv::fill_port_ex_property(*phba_port_user, port_ex);
  return done(e);
}

SDMGT_STATUS SDGetHbaDeviceDriverProperty(int32_t Device, DRIVERPROPERTY* pDriverProperty) {
  const EntryPoint e("SDGetHbaDeviceDriverProperty", Device);
  zv_priv_db* pdb = e.port();
  if (pdb == nullptr) return SDMGT_DEV_NOT_FOUND;
  if (pDriverProperty == nullptr) return e.fail(SDMGT_INVALID_PARAMETER, "): no record.");

  zv_query_driver_data drvr{};
  const std::uint32_t status = zvfcapi_query_driver(pdb, &drvr);
  if (status != EXT_STATUS_OK) return driver_failed(e, "): vmkMgmt callback failed. status=", status);
  zv::fcdrv::fill_driver_property(*pDriverProperty, drvr);
  if (zv_debug & ZV_DEBUG_LEVEL_2) {
    // One byte longer than the driver's field, which leaves room for a terminator even when the
    // version text fills the field to its last byte.
    char version[sizeof drvr.Version + 1];
    zv::copy_field(version, sizeof version, reinterpret_cast<const char*>(drvr.Version), sizeof drvr.Version);
    // ZV_NNL holds the line open so that the next call, with no function name, puts the version
    // text on the same line.
    zvfcapi_dbg_print("SDGetHbaDeviceDriverProperty", ": driverprop version=", 0, 0, ZV_NNL);
    zvfcapi_dbg_print(nullptr, version, 0, 0, ZV_NL);
  }
  return done(e);
}

// Joins two sources: the driver's firmware query and the port's hardware record. The record is
// checked before the query, so a port without one is refused without asking the driver.
SDMGT_STATUS SDGetHbaDeviceFirmwareProperty(int32_t Device, FIRMWAREPROPERTY* pFWProperty) {
  const EntryPoint e("SDGetHbaDeviceFirmwareProperty", Device);
  zv_priv_db* pdb = e.port();
  if (pdb == nullptr) return SDMGT_DEV_NOT_FOUND;
  if (pFWProperty == nullptr) return e.fail(SDMGT_INVALID_PARAMETER, "): no record.");
  // The attributes come from the hardware record.
  if (pdb->hw_info == nullptr) return e.fail(SDMGT_COMMAND_NOT_SUPPORTED, "): no hardware record.");

  zv_query_fw_data fw{};
  const std::uint32_t status = zvfcapi_query_fw(pdb, &fw);
  if (status != EXT_STATUS_OK) return driver_failed(e, "): vmkMgmt callback failed. status=", status);
  zv::fcdrv::fill_firmware_property(*pFWProperty, fw, *pdb->hw_info);
  return done(e);
}

// Makes no driver query of its own: the answer comes from the hardware record alone, so past the
// three checks there is no status left to test.
SDMGT_STATUS SDGetHbaDeviceChipProperty(int32_t Device, CHIPPROPERTY* pChipProperty) {
  const EntryPoint e("SDGetHbaDeviceChipProperty", Device);
  zv_priv_db* pdb = e.port();
  if (pdb == nullptr) return SDMGT_DEV_NOT_FOUND;
  if (pChipProperty == nullptr) return e.fail(SDMGT_INVALID_PARAMETER, "): no record.");
  if (pdb->hw_info == nullptr) return e.fail(SDMGT_COMMAND_NOT_SUPPORTED, "): no hardware record.");
  zv::fcdrv::fill_chip_property(*pChipProperty, *pdb->hw_info);
  e.note("): exiting.");
  return SDMGT_NONE;
}
