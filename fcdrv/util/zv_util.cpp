// The debug-line shorthands.
#include "util/zv_util.h"

#include "debug/zv_dbg.h"
#include "ports/zv_api_records.h"

namespace zv::fcdrv {

// One shared bit between mask and zv_debug is enough to print.
void trace(std::uint32_t mask, const char* func, const char* text, std::uint64_t number, std::uint8_t radix) {
  if (zv_debug & mask) zvfcapi_dbg_print(func, text, number, radix, ZV_NL);
}

void trace_handle(std::uint32_t mask, const char* func, std::uint32_t handle, const char* text, std::uint64_t number,
                  std::uint8_t radix) {
  // Tested once for both prints, so a line never comes out half done.
  if ((zv_debug & mask) == 0) return;
  // This part ends without a newline; the next print finishes the line.
  zvfcapi_dbg_print(func, "(", handle, ZV_DEC_NUM, ZV_NNL);
  zvfcapi_dbg_print(nullptr, text, number, radix, ZV_NL);
}

void trace_port(std::uint32_t mask, const char* func, const zv_priv_db* pdb, const char* text, std::uint64_t number,
                std::uint8_t radix) {
  // The handle is read before the mask is tested, hence the null check here.
  trace_handle(mask, func, pdb != nullptr ? pdb->apihandle : 0, text, number, radix);
}

}  // namespace zv::fcdrv
