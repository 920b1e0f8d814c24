#pragma once
// Versions of the images kept in flash, read through the region map: boot
// code, RISC firmware, the MPI, EDC, PEP and NIC boot versions, the active
// image set, and the converged version list (the image formats themselves:
// zv_api_flash_images.h).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "sdmapi.h"
#include "flash/zv_api_flash_images.h"
#include "zv/export.h"
#include "channel/zv_api_channel.h"
#include "ports/zv_api_records.h"

// Bits of fcoe_valid: which cached version holds a value.
inline constexpr std::uint32_t ZV_FCOE_MPI_RUNNING = 0x01;
inline constexpr std::uint32_t ZV_FCOE_EDC_RUNNING = 0x02;
inline constexpr std::uint32_t ZV_FCOE_MPI_FLASH = 0x04;
inline constexpr std::uint32_t ZV_FCOE_EDC_FLASH = 0x08;
inline constexpr std::uint32_t ZV_FCOE_NIC_BIOS = 0x10;
inline constexpr std::uint32_t ZV_FCOE_NIC_FCODE = 0x20;
inline constexpr std::uint32_t ZV_FCOE_NIC_EFI = 0x40;

extern "C" {

// The readers of flash: none reports an error, each logs and leaves what it
// could not read as it was.
ZV_EXPORT void zvfcapi_read_flash_versions(zv_priv_db* pdb, zv_hba_node* phba_node);
ZV_EXPORT void zvfcapi_get_flash_mpi_pep_versions(zv_priv_db* pdb, std::uint8_t* pmpi, std::uint8_t* ppep);
ZV_EXPORT void zvfcapi_get_flash_mpi_edc_versions(zv_priv_db* pdb);
ZV_EXPORT void zvfcapi_get_nic_bootcode_version(zv_priv_db* pdb);
// The running MPI and EDC versions from the driver; the driver status.
ZV_EXPORT std::uint32_t zvfcapi_query_adapter_versions(zv_priv_db* pdb);
ZV_EXPORT void zvfcapi_get_active_image_set(zv_priv_db* pdb);
// Appends one entry per cached version to the caller's list.
ZV_EXPORT void zvfcapi_copy_fcoe_versions(zv_hw_info* hw_info, ADAPTERREGIONVERSION* pversions);

}  // extern "C"
