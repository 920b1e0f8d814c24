/*
 * Turns a driver status pair into an HBA_STATUS through driver_status_meaning.
 */
#include "zv_csup.h"

#include "zv_err.h"

HBA_STATUS zvfcapi_translate_to_capi_status(std::uint32_t ext_stat, std::uint32_t ext_dstat) {
  return zv::fcdrv::driver_status_meaning(ext_stat, ext_dstat).capi;
}
