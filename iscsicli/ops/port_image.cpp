// A port's editable firmware settings image: its (re-)reading from the
// adapter, the pass that copies staged parameter values into it with their
// change class, and the address check every save passes first.
#include <cstring>

#include "ildapi.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "tcix/tcix_frame.h"
#include "tcix/tcix_osdep.h"
#include "zv/export.h"

namespace {

bool all_zero(const std::uint8_t* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

// The port's link rows act on its link word, not on the image.
bool link_row(const paramEntry_t& row) {
  static const char* const kLinkRows[] = {"Auto-neg_Link_Speed", "Link_Speed", "Duplex_Full"};
  if (row.name == nullptr) return false;
  for (const char* name : kLinkRows)
    if (std::strcmp(row.name, name) == 0) return true;
  return false;
}

}  // namespace

// The image is read anew even over pending edits; the change classes stay
// as they were.
ZV_API int HBA_getHbaIFW(int instance) {
  TCIX_LOG(TCIX_LVL_LOW, "DBG:In HBA_getHbaIFW\n");
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (hba->IFW == nullptr) {
    TCIX_LOG(TCIX_LVL_LOW, "DBG:Getting memory for IFW\n");
    hba->IFW = static_cast<hbaIFW_t*>(tcix_CoreZMalloc(sizeof(hbaIFW_t)));
    if (hba->IFW == nullptr) {
      TCIX_LOG(TCIX_LVL_LOW, "DBG:No Memory for IFW\n");
      return TCIX_ERR_NO_MEMORY;
    }
  }
  SDMGT_STATUS status = SDGetInitFW(hba->device, &hba->IFW->IFW_image);
  tcix::remember_read(hba, tcix::Piece::firmware);
  hba->IFW->IFW_image.Instance = static_cast<std::uint8_t>(instance);
  TCIX_LOG(TCIX_LVL_TRACE, "ints %d Call SDGetInitFW rc=0x%x\n", instance, status);
  if (status != SDMGT_NONE) TCIX_LOG(TCIX_LVL_TRACE, "ERROR inst %d SDGetInitFW return code = 0x%x\n", instance, status);
  if (HBA_iSNSSupported(hba) != 0 && OSD_iSNSSupported(hba->PortalInfo.DriverVersion) == 0) {
    hba->IFW->iSNSInfo.RequestFlags = 3;
    const SDMGT_STATUS isns = SDGet_iSNSDiscoveryConfig(hba->device, &hba->IFW->iSNSInfo);
    tcix::note_read(hba, tcix::Piece::isns, isns);
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDGet_iSNSDiscoveryConfig rc=0x%x\n", instance, isns);
    if (isns != SDMGT_NONE)
      TCIX_LOG(TCIX_LVL_ERROR, "inst %d SDGet_iSNSDiscoveryConfig return code = 0x%x\n", instance, isns);
    status |= isns;
  }
  if (status != SDMGT_NONE) {
    TCIX_LOG(TCIX_LVL_LOW, "inst %d DBG:Could not get IFW image\n", instance);
    return TCIX_ERR_SDM_CALL;
  }
  if (hba->hbaParms == nullptr) {
    hba->hbaParms = static_cast<HBA_PARAMS*>(tcix_CoreZMalloc(sizeof(HBA_PARAMS)));
    if (hba->hbaParms == nullptr) return TCIX_ERR_NO_MEMORY;
    const SDMGT_STATUS rc = SDGetHBALevelParams_Implementation(hba->device, &hba->hbaParms->params);
    tcix::note_read(hba, tcix::Piece::adapter, rc);
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDGetHBALevelParams rc=0x%x\n", instance, rc);
    if (rc != SDMGT_NONE) return TCIX_ERR_SDM_CALL;
  }
  return TCIX_OK;
}

// Rows holding an acceptable value are converted into the image; the
// change class only rises (1: address-block rows only, 2: an InitFW-only row).
ZV_API int ParamsToIFW(paramEntry_t* table, int instance) {
  hbaEntry_t* hba = HBA_getHBA(instance);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (hba->IFW == nullptr) {
    const int rc = HBA_getHbaIFW(instance);
    if (rc != TCIX_OK) return rc;
  }
  if (table == nullptr || hba->IFW == nullptr) return TCIX_OK;
  for (int i = 0; table[i].id != -1; ++i) {
    paramEntry_t& row = table[i];
    if (link_row(row) || row.check == nullptr || row.convert == nullptr) continue;
    if (row.check() != TCIX_OK) continue;
    const int rc = row.convert(&hba->IFW->IFW_image, 0);
    if (rc != TCIX_OK) {
      TCIX_LOG(TCIX_LVL_LOW, "DBG:error putting value in IFW\n");
      return rc;
    }
    if (row.acb == 0) {
      hba->IFW->modified = 2;
    } else if (hba->IFW->modified != 2) {
      hba->IFW->modified = 1;
    }
  }
  return TCIX_OK;
}

// The enable tests judge the port in the slot, the addresses the entry's image.
ZV_API int HBA_checkIfCanSavePort(hbaEntry_t* hba, int instance, int) {
  if (hba == nullptr) return TCIX_ERR_INVALID_PARAM;
  if (hba->IFW == nullptr) return TCIX_ERR_SAVE_INITFW;
  const INITFWISCSI& image = hba->IFW->IFW_image;
  if (HBA_isIPv4Enabled(instance) != 0 &&
      ((image.DeviceInfo.TCPOptions & 0x200) != 0 || !all_zero(image.IPAddr.IPAddress, 4)))
    return TCIX_OK;
  if (HBA_isIPv6Enabled(instance) != 0 &&
      ((image.IPv6AddOptions & 0x1) != 0 || !all_zero(image.IPv6InterfaceID, 8) || (image.IPv6AddOptions & 0x2) != 0 ||
       !all_zero(image.IPv6Address0.IPAddress, 16) || !all_zero(image.IPv6Address1.IPAddress, 16)))
    return TCIX_OK;
  return TCIX_ERR_SAVE_INITFW;
}

ZV_API int HBA_validateIPbeforeSaveMsg(int flag) {
  if (flag != 0) {
    TCIX_LOG(TCIX_LVL_INFO, "%s\n",
             "There must always be a valid IP address configured before any save operation to the card.");
    TCIX_LOG(TCIX_LVL_INFO, "%s\n", "Save operation abandoned.");
  }
  return TCIX_OK;
}
