#pragma once
// For fuzz targets whose own driver answers in place of the platform's
// invocation: the program defines standin_answer, this header the
// invocation that hands it each record. Include it in one unit only.
#include <cstdarg>
#include <cstdint>
#include <cstdlib>

#include "vmkmgmt.h"
#include "ports/zv_api_records.h"

// Fills the answer to callback id into record; false when it serves none.
bool standin_answer(std::uint64_t id, void* record);

extern "C" int vmk_MgmtUserCallbackInvokeInt(vmk_MgmtUserHandle, uint64_t, uint64_t callbackId, uint32_t argCount,
                                             ...) {
  if (argCount != 1) return VMK_MGMT_ERR_BAD_PARAM;
  va_list ap;
  va_start(ap, argCount);
  void* record = va_arg(ap, void*);
  va_end(ap);
  return standin_answer(callbackId, record) ? VMK_MGMT_OK : VMK_MGMT_ERR_NOT_FOUND;
}

// The handle of one open physical port of the chip, listed on first use.
inline int standin_port(std::uint16_t device_id) {
  static const int handle = [device_id] {
    zv_priv_db* pdb = zvfcapi_alloc_pdb();
    zv_hw_info* hw = zvfcapi_alloc_hw_info();
    if (pdb == nullptr || hw == nullptr) std::abort();
    hw->device_id = device_id;
    pdb->interface_type = EXT_DEF_FC_INTF_TYPE;
    pdb->hw_info = hw;
    std::uint32_t h = 0;
    if (zvfcapi_open_adapter(pdb, 0, &h) != 0) std::abort();
    return static_cast<int>(h);
  }();
  return handle;
}
