#pragma once
// What the NVRAM, VPD and option-ROM entry points share: the port of a
// device handle and the device-management form of a driver status.
#include <cstdint>

#include "sdmapi.h"
#include "zv_api_records.h"
#include "zv_err.h"

namespace zv::fcdrv {

inline zv_priv_db* port_of_handle(int device) {
  return zvfcapi_get_pdb_from_user_handle(static_cast<std::uint32_t>(device));
}

// 0 stays 0; any other driver status is translated with detail 0.
inline SDMGT_STATUS sdm_status(std::uint64_t driver_status) {
  return driver_status == EXT_STATUS_OK ? SDMGT_NONE : SDXlateSDMErr(static_cast<std::uint32_t>(driver_status), 0);
}

}  // namespace zv::fcdrv
