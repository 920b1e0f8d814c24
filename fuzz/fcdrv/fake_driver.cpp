#include "fake_driver.h"

#include <cstdarg>

#include "vmkmgmt.h"
#include "channel/zv_api_channel.h"

namespace fake {

std::function<void(std::uint64_t, std::span<std::uint8_t>)> answer;

zv_priv_db* open_port() {
  static zv_priv_db* pdb = [] {
    zv_priv_db* p = zvfcapi_alloc_pdb();
    check(p != nullptr);
    p->host_no = 7;
    p->topology = 8;
    std::uint32_t handle = 0;
    zvfcapi_open_adapter(p, 0, &handle);
    check(handle == 1);
    return p;
  }();
  return pdb;
}

}  // namespace fake

extern "C" int vmk_MgmtUserCallbackInvokeInt(vmk_MgmtUserHandle, uint64_t, uint64_t callbackId, uint32_t argCount,
                                             ...) {
  if (argCount != 1) return VMK_MGMT_ERR_BAD_PARAM;
  va_list ap;
  va_start(ap, argCount);
  void* record = va_arg(ap, void*);
  va_end(ap);
  const std::uint32_t size = zv_callback_size({zv_channel::fc, callbackId});
  if (fake::answer) fake::answer(callbackId, std::span(static_cast<std::uint8_t*>(record), size));
  return 0;
}
