// Versions read from an adapter's flash through the region map, the running
// converged versions from the driver, the active image set and the converged
// version list. None of the flash readers reports an error: each logs and
// leaves what it could not read as it was.
#include "flash/zv_api_flash_versions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "zv/bytes.h"
#include "channel/zv_api_call.h"
#include "flash/zv_api_flash.h"
#include "ports/zv_api_records.h"
#include "debug/zv_dbg.h"
#include "debug/zv_err.h"
#include "util/zv_util.h"

namespace {

// Boot-code chains are searched one 256-byte read at a time.
constexpr std::size_t kChainRead = 256;
constexpr std::size_t kMpiEdcRead = 0x10000;
constexpr std::size_t kImageStatusRead = sizeof(zv_image_status);
// The order matters: walk_boot_images never moves its address back, so an image lying before the
// one last found is not seen.
constexpr std::uint8_t kBootTypes[] = {SDM_PDS_CT_X86, SDM_PDS_CT_PCI_OPEN_FW, SDM_PDS_CT_EFI};
// Version bytes of the MPI and EDC firmware regions.
constexpr std::size_t kMpiEdcVersionAt = 17;

constexpr zv::fcdrv::WrapperTexts kCnaVersionTexts{"): CNA adapter versions alloc failed.",
                                                   "): CNA query port failed, status=", ZV_DEC_NUM,
                                                   "): exiting, status="};

using zv::fcdrv::FreeDeleter;
using zv::fcdrv::trace_port;

// The region's place, when the layout has it and it is not empty.
bool mapped(zv_priv_db* pdb, std::uint32_t region, std::uint64_t& start, std::uint64_t& size) {
  return zvfcapi_map_region(pdb, region, &start, &size) == ZVFCAPI_SUCCESS && size != 0;
}

// Walks BIOS, FCode and EFI from start, one read per step: a found image
// moves the address past it, a missing one leaves it, so the next type is
// looked for where this one was. found(type, major, minor) gets each image
// with a non-zero revision. False when a read failed (logged with
// read_failed and the type and status, or the status alone).
template <typename Found>
bool walk_boot_images(zv_priv_db* pdb, const char* func, std::uint64_t start, const char* read_failed, bool with_type,
                      Found&& found) {
  std::uint8_t buf[kChainRead];
  std::uint64_t addr = start;
  for (std::uint8_t type : kBootTypes) {
    // The buffer is refilled for each type, even when the address has not moved.
    const std::uint64_t status = zvfcapi_read_flash(pdb, buf, sizeof buf, addr);
    if (status != EXT_STATUS_OK) {
      if (!with_type) {
        trace_port(ZV_DEBUG_LEVEL_3, func, pdb, read_failed, status, ZV_DEC_NUM);
      } else if (zv_debug & ZV_DEBUG_LEVEL_3) {
        // Two numbers on one line: the type, then the status.
        zvfcapi_dbg_print(func, "(", pdb->apihandle, ZV_DEC_NUM, ZV_NNL);
        zvfcapi_dbg_print(nullptr, read_failed, type, ZV_DEC_NUM, ZV_NNL);
        zvfcapi_dbg_print(nullptr, " status=", status, ZV_DEC_NUM, ZV_NL);
      }
      return false;
    }
    // Starts at 0 so that a search which sets nothing leaves the address alone, and the next type
    // is looked for at the same place.
    std::uint64_t next = 0;
    const std::span<const std::uint8_t> bytes(buf, sizeof buf);
    std::optional<std::size_t> at = zv::fcdrv::find_image(bytes, type, &next);
    std::optional<zv_pci_data_struct> ds;
    if (at) ds = zv::fcdrv::image_data_struct(bytes, *at);
    // There are three outcomes: a data structure with a revision is reported, one with revision 0
    // is passed over silently, and a missing one is logged. None of them ends the walk.
    if (ds && ds->code_revision != 0) {
      // The high byte is the major number and the low byte the minor: 0x0219 gives 2 and 25.
      found(type, static_cast<std::uint8_t>(ds->code_revision >> 8), static_cast<std::uint8_t>(ds->code_revision));
    } else if (!ds) {
      trace_port(ZV_DEBUG_LEVEL_3, func, pdb, "): version not found. type=", type, ZV_DEC_NUM);
    }
    // This also runs for an image with revision 0, so an image without a usable version is still
    // stepped over when the next type is sought.
    addr += next;
  }
  return true;
}

void set_version(std::uint8_t* out, std::uint8_t major, std::uint8_t minor) {
  out[0] = major;
  out[1] = minor;
}

bool any_nonzero(const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != 0) return true;
  return false;
}

// The image-status record of one region, or nullopt when it was not read.
std::optional<zv::fcdrv::ImageStatusCheck> read_image_status(zv_priv_db* pdb, std::uint32_t region, const char* empty,
                                                             const char* failed) {
  // The helper logs under the name of the function it works for, so its lines read like that
  // caller's own.
  static const char kFunc[] = "zvfcapi_get_active_image_set";
  std::uint64_t start = 0, size = 0;
  if (!mapped(pdb, region, start, size)) {
    trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, empty);
    return std::nullopt;
  }
  std::uint8_t rec[kImageStatusRead] = {};
  const std::uint64_t status = zvfcapi_read_flash(pdb, rec, sizeof rec, start);
  if (status != EXT_STATUS_OK) {
    trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, failed, status, ZV_DEC_NUM);
    return std::nullopt;
  }
  // A record that was read but has a bad signature or checksum is still returned, with its flags
  // telling so; nullopt is kept for a region that is empty or could not be read. The caller treats
  // the two cases differently.
  return zv::fcdrv::check_image_status(rec);
}

}  // namespace

extern "C" {

ZV_EXPORT void zvfcapi_read_flash_versions(zv_priv_db* pdb, zv_hba_node* phba_node) {
  static const char kFunc[] = "zvfcapi_read_flash_versions";
  if (pdb == nullptr || phba_node == nullptr) return;
  std::uint64_t start = 0, size = 0;
  if (zvfcapi_map_region(pdb, SDM_OPT_ROM_REGION_PHBIOS_PHFCODE_PHEFI, &start, &size) != ZVFCAPI_SUCCESS) {
    trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): No such Region=", SDM_OPT_ROM_REGION_PHBIOS_PHFCODE_PHEFI, ZV_HEX_NUM);
    return;
  }
  zv_hba_node& node = *phba_node;
  // The lambda runs once per image found, so versions stored before a failed read stay in the
  // node.
  const bool read = walk_boot_images(
      pdb, kFunc, start, "): read flash bootcode failed for type=", true,
      [&](std::uint8_t type, std::uint8_t major, std::uint8_t minor) {
        if (type == SDM_PDS_CT_X86) {
          set_version(node.flash_bios_version, major, minor);
          // The minor number is padded to two digits: major 2 and minor 5 become "2.05".
          std::snprintf(node.running_bootcode_version, sizeof node.running_bootcode_version, "%d.%02d", major, minor);
        } else if (type == SDM_PDS_CT_PCI_OPEN_FW) {
          set_version(node.flash_fcode_version, major, minor);
          // The valid bits are added to whatever the node already has: FCode sets 0x4, EFI 0x2 and
          // the firmware below 0x1, so FCode and firmware without EFI add up to 0x5.
          node.flash_versions_valid |= 0x4;
        } else {
          set_version(node.flash_efi_version, major, minor);
          node.flash_versions_valid |= 0x2;
        }
      });
  // A failed boot-code read also skips the firmware header, so bit 0x1 is then not set here.
  if (!read) return;

  std::uint8_t header[sizeof(zv_firmware_header)];
  // The firmware header is read from a fixed flash address and not looked up in the region map.
  const std::uint64_t status = zvfcapi_read_flash(pdb, header, sizeof header, ZV_FW_HEADER_ADDR);
  if (status != EXT_STATUS_OK) {
    trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): read flash fw failed. status=", status, ZV_DEC_NUM);
    return;
  }
  // The version is parsed into a local first, so the node's bytes and its valid bit change
  // together, and only after the header was accepted.
  std::uint8_t version[3];
  if (!zv::fcdrv::firmware_header_version(header, version)) {
    trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): flash fw version failed.");
    return;
  }
  std::memcpy(node.flash_fw_version, version, sizeof version);
  node.flash_versions_valid |= 0x1;
}

ZV_EXPORT void zvfcapi_get_flash_mpi_pep_versions(zv_priv_db* pdb, std::uint8_t* pmpi, std::uint8_t* ppep) {
  static const char kFunc[] = "zvfcapi_get_flash_mpi_pep_versions";
  if (pdb == nullptr || pmpi == nullptr || ppep == nullptr) return;
  // Each row names a region, its output and the four buffer positions that go to out[0] to out[3].
  // The MPI bytes lie four apart, while the PEP bytes are taken backwards, so ppep[0] comes from
  // byte 79 and ppep[3] from byte 76. Both outputs need room for four bytes.
  const struct {
    std::uint32_t region;
    std::uint8_t* out;
    std::size_t at[4];
    const char* unmapped;
    const char* failed;
  } parts[] = {
      {SDM_OPT_ROM_REGION_MPI_FW, pmpi, {19, 23, 27, 31}, "): map mpi region failed.",
       "): read flash failed for MPI, status="},
      {SDM_OPT_ROM_REGION_PEP_FW, ppep, {79, 78, 77, 76}, "): map pep region failed.",
       "): read flash failed for PEP, status="},
  };
  for (const auto& p : parts) {
    std::uint64_t start = 0, size = 0;
    if (!mapped(pdb, p.region, start, size)) {
      trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, p.unmapped);
      // This leaves the function and not just the row: when the MPI region is missing, PEP is not
      // tried either. A failure on PEP leaves the MPI bytes already stored.
      return;
    }
    std::uint8_t buf[kChainRead];
    const std::uint64_t status = zvfcapi_read_flash(pdb, buf, sizeof buf, start);
    if (status != EXT_STATUS_OK) {
      trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, p.failed, status, ZV_DEC_NUM);
      return;
    }
    // The highest position in the table is 79, well inside the 256 bytes just read.
    for (std::size_t i = 0; i < 4; ++i) p.out[i] = buf[p.at[i]];
  }
}

ZV_EXPORT void zvfcapi_get_flash_mpi_edc_versions(zv_priv_db* pdb) {
  static const char kFunc[] = "zvfcapi_get_flash_mpi_edc_versions";
  if (pdb == nullptr || pdb->hw_info == nullptr) return;
  zv_hw_info& hw = *pdb->hw_info;
  // One heap buffer serves both regions in turn, and FreeDeleter releases it on every return path,
  // to match malloc.
  std::unique_ptr<std::uint8_t, FreeDeleter> buf(static_cast<std::uint8_t*>(std::malloc(kMpiEdcRead)));
  if (!buf) {
    trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "):  pbuffer alloc failed.");
    return;
  }
  for (std::uint32_t region : {SDM_OPT_ROM_REGION_MPI_RISC_FW, SDM_OPT_ROM_REGION_EDC_PHY_FW}) {
    std::uint64_t start = 0, size = 0;
    if (zvfcapi_map_region(pdb, region, &start, &size) != ZVFCAPI_SUCCESS) {
      trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): map region failed.");
      // The two regions are independent here, so a failure on the first moves on to the second,
      // unlike the MPI and PEP reader, which stops.
      continue;
    }
    const std::uint64_t status = zvfcapi_read_flash(pdb, buf.get(), kMpiEdcRead, start);
    if (status != EXT_STATUS_OK) {
      trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): read flash failed. status=", status, ZV_DEC_NUM);
      continue;
    }
    const std::uint8_t* version = buf.get() + kMpiEdcVersionAt;
    if (region == SDM_OPT_ROM_REGION_MPI_RISC_FW) {
      // Three zero bytes count as no version: the cached version and its bit in fcoe_valid keep
      // their earlier state, so the bit is not raised for an empty value.
      if (any_nonzero(version, 3)) {
        std::memcpy(hw.mpi_flash_ver, version, 3);
        hw.fcoe_valid |= ZV_FCOE_MPI_FLASH;
      }
      continue;
    }
    // The EDC region has to start with a known little-endian cookie before its version bytes are
    // believed. The buffer is far longer than four bytes, so the read itself is in range; the MPI
    // region has no such check.
    std::uint32_t cookie = 0;
    zv::read_u32_le(std::span<const std::uint8_t>(buf.get(), kMpiEdcRead), 0, cookie);
    if (cookie != ZV_EDC_FW_COOKIE) {
      trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): PHY FW cookie mismatch.");
    } else if (any_nonzero(version, 3)) {
      std::memcpy(hw.edc_flash_ver, version, 3);
      hw.fcoe_valid |= ZV_FCOE_EDC_FLASH;
    }
  }
  trace_port(ZV_DEBUG_LEVEL_2, kFunc, pdb, "); exiting.");
}

ZV_EXPORT void zvfcapi_get_nic_bootcode_version(zv_priv_db* pdb) {
  static const char kFunc[] = "zvfcapi_get_nic_bootcode_version";
  if (pdb == nullptr || pdb->hw_info == nullptr) return;
  zv_hw_info& hw = *pdb->hw_info;
  std::uint64_t start = 0, size = 0;
  if (zvfcapi_map_region(pdb, SDM_OPT_ROM_REGION_NIC_BOOT_CODE, &start, &size) != ZVFCAPI_SUCCESS) {
    trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): map region failed.");
    return;
  }
  // The result is not needed, as nothing follows the walk. Images found before a failed read keep
  // their versions and their bits, since the lambda stores each one as it is found.
  walk_boot_images(pdb, kFunc, start, "): read flash failed. status=", false,
                   [&](std::uint8_t type, std::uint8_t major, std::uint8_t minor) {
                     if (type == SDM_PDS_CT_X86) {
                       set_version(hw.nic_bios_ver, major, minor);
                       // Each version has its own bit, set right after the bytes are stored, and
                       // zvfcapi_copy_fcoe_versions later lists only versions whose bit is set.
                       hw.fcoe_valid |= ZV_FCOE_NIC_BIOS;
                     } else if (type == SDM_PDS_CT_PCI_OPEN_FW) {
                       set_version(hw.nic_fcode_ver, major, minor);
                       hw.fcoe_valid |= ZV_FCOE_NIC_FCODE;
                     } else {
                       set_version(hw.nic_efi_ver, major, minor);
                       hw.fcoe_valid |= ZV_FCOE_NIC_EFI;
                     }
                   });
}

ZV_EXPORT std::uint32_t zvfcapi_query_adapter_versions(zv_priv_db* pdb) {
  if (pdb == nullptr || pdb->hw_info == nullptr) return EXT_STATUS_INVALID_PARAM;
  zv_hw_info& hw = *pdb->hw_info;
  // No request fields are filled in; the last lambda takes the running versions out of the
  // driver's reply.
  return zv::fcdrv::DriverCall("zvfcapi_query_adapter_versions", pdb)
      .run<zv_cna_adapter_versions_cb>(
          kCnaVersionTexts, zv::fcdrv::no_request, [&](const zv_cna_adapter_versions_cb& r) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&r.cna_versions);
            // The returned bits are added to fcoe_valid, so the flash and NIC bits set by the
            // other readers survive this query.
            hw.fcoe_valid |= zv::fcdrv::take_running_versions(std::span(bytes, sizeof r.cna_versions),
                                                              hw.mpi_running_ver, hw.edc_running_ver);
          });
}

ZV_EXPORT void zvfcapi_get_active_image_set(zv_priv_db* pdb) {
  if (pdb == nullptr || pdb->hw_info == nullptr) return;
  static const char kFunc[] = "zvfcapi_get_active_image_set";
  zv_hw_info& hw = *pdb->hw_info;
  // An unread primary counts as all zero: neither valid nor active.
  const zv::fcdrv::ImageStatusCheck primary =
      read_image_status(pdb, SDM_OPT_ROM_REGION_IMAGE_STATUS_0, "): Zero sized primary image status region.",
                        "): read flash failed for primary, status=")
          .value_or(zv::fcdrv::ImageStatusCheck{});
  std::optional<zv::fcdrv::ImageStatusCheck> secondary =
      read_image_status(pdb, SDM_OPT_ROM_REGION_IMAGE_STATUS_1, "): Zero sized secondary image status region.",
                        "): read flash failed for secondary, status=");
  // Without the secondary record no choice is made and active_image keeps its value. An unread
  // primary does not stop the choice, as it was replaced by an empty check above.
  if (!secondary) return;
  // At most one line is logged for the primary: the checksum is mentioned only when the signature
  // was good. A bad secondary signature is not logged at all.
  if (!primary.signature_ok) trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): primary signature failed.");
  else if (!primary.checksum_ok) trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): primary checksum failed.");
  if (secondary->signature_ok && !secondary->checksum_ok)
    trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): secondary checksum failed.");
  // The previous value goes in as well, so the chooser knows the current set when it decides; its
  // answer then replaces that value.
  hw.active_image = zv::fcdrv::choose_active_image(primary, *secondary, hw.active_image);
}

ZV_EXPORT void zvfcapi_copy_fcoe_versions(zv_hw_info* hw_info, ADAPTERREGIONVERSION* pversions) {
  if (hw_info == nullptr || pversions == nullptr) return;
  // One row per cached version, in the order the entries are appended. Location is 1 for a running
  // version and 0 for one read from flash. The three NIC rows share a region and are told apart by
  // the sub-region, which holds the image's code type.
  const struct {
    std::uint32_t bit;
    std::uint16_t region, sub_region, location, length;
    const std::uint8_t* version;
  } rows[] = {
      {ZV_FCOE_MPI_RUNNING, SDM_OPT_ROM_REGION_MPI_RISC_FW, 0, 1, 3, hw_info->mpi_running_ver},
      {ZV_FCOE_EDC_RUNNING, SDM_OPT_ROM_REGION_EDC_PHY_FW, 0, 1, 3, hw_info->edc_running_ver},
      {ZV_FCOE_MPI_FLASH, SDM_OPT_ROM_REGION_MPI_RISC_FW, 0, 0, 3, hw_info->mpi_flash_ver},
      {ZV_FCOE_EDC_FLASH, SDM_OPT_ROM_REGION_EDC_PHY_FW, 0, 0, 3, hw_info->edc_flash_ver},
      {ZV_FCOE_NIC_BIOS, SDM_OPT_ROM_REGION_NIC_BOOT_CODE, SDM_PDS_CT_X86, 0, 2, hw_info->nic_bios_ver},
      {ZV_FCOE_NIC_FCODE, SDM_OPT_ROM_REGION_NIC_BOOT_CODE, SDM_PDS_CT_PCI_OPEN_FW, 0, 2, hw_info->nic_fcode_ver},
      {ZV_FCOE_NIC_EFI, SDM_OPT_ROM_REGION_NIC_BOOT_CODE, SDM_PDS_CT_EFI, 0, 2, hw_info->nic_efi_ver},
  };
  // The caller sized the list; entries go after the declared one by address.
  auto* list = reinterpret_cast<std::uint8_t*>(pversions) + offsetof(ADAPTERREGIONVERSION, RegionVersion);
  for (const auto& r : rows) {
    if ((hw_info->fcoe_valid & r.bit) == 0) continue;
    REGIONVERSION v;
    // The entry is loaded, changed and stored back through a local, so the list needs no alignment
    // and fields not set here keep the caller's bytes.
    std::memcpy(&v, list + std::size_t{pversions->Length} * sizeof v, sizeof v);
    v.Region = r.region;
    v.SubRegion = r.sub_region;
    v.Location = r.location;
    v.VersionLength = r.length;
    std::memcpy(v.Version, r.version, sizeof v.Version);
    std::memcpy(list + std::size_t{pversions->Length} * sizeof v, &v, sizeof v);
    // Length is both the index of the next free entry and the count: with Length 2 the entry is
    // written at index 2 and Length becomes 3. It is not reset here, so entries already in the
    // list are kept, and the caller needs room for up to seven more.
    ++pversions->Length;
  }
}

}  // extern "C"
