// The converged channel's wrappers.
#include "ports/zv_api_cna.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "channel/zv_api_call.h"
#include "debug/zv_dbg.h"

namespace {

using zv::fcdrv::AnswerOn;
using zv::fcdrv::DriverCall;
using zv::fcdrv::WrapperTexts;

// Each query here wraps one driver callback: a DriverCall is built for the port, a null buffer is
// refused before the driver is asked, and a lambda passed to run copies the answer out. The two
// block queries share get_block, which learns from a member pointer which array of the record to
// copy. These queries ask for AnswerOn::ok_or_residue, so data also reaches the caller with an
// overrun or underrun status; the bit counter at the end makes no driver call.
constexpr char kFailed[] = "): CNA query port failed, status=";
constexpr char kExiting[] = "): exiting, status=";
constexpr WrapperTexts kPortTexts{"): CNA port_cb alloc failed.", kFailed, ZV_DEC_NUM, kExiting};
constexpr WrapperTexts kDcbxTexts{"): CNA dcbx_cb alloc failed.", kFailed, ZV_DEC_NUM, kExiting};
constexpr WrapperTexts kXgmacTexts{"): CNA xgmac_cb alloc failed.", kFailed, ZV_DEC_NUM, kExiting};

// One of the two 4096-byte blocks, as much of it as the caller takes.
template <typename Record>
std::uint32_t get_block(const char* name, const WrapperTexts& texts, const std::uint8_t (Record::*block)[ZV_CNA_BLOCK_SIZE],
                        const zv_priv_db* pdb, std::uint8_t* out, std::uint32_t size) {
  DriverCall call(name, pdb);
  if (out == nullptr) return call.refuse(EXT_STATUS_INVALID_PARAM, "): no buffer.");
  // A larger size is cut to the block and a smaller one gets the leading bytes: 100 copies 100,
  // 8192 copies 4096. The caller is not told the count.
  const std::size_t n = std::min<std::size_t>(size, ZV_CNA_BLOCK_SIZE);
  return call.run<Record>(
      texts, zv::fcdrv::no_request, [&](const Record& r) { std::memcpy(out, r.*block, n); }, AnswerOn::ok_or_residue);
}

}  // namespace

std::uint32_t zvfcapi_query_cnaport(const zv_priv_db* pdb, zv_cna_port* pcna_port) {
  DriverCall call("zvfcapi_query_cnaport", pdb);
  if (pcna_port == nullptr) return call.refuse(EXT_STATUS_INVALID_PARAM, "): no buffer.");
  return call.run<zv_cna_port_cb>(
      kPortTexts, zv::fcdrv::no_request, [&](const zv_cna_port_cb& r) { *pcna_port = r.cna_port; },
      AnswerOn::ok_or_residue);
}

std::uint32_t zvfcapi_get_dcbx_param(const zv_priv_db* pdb, std::uint8_t* pdcbx_params,
                                     const std::uint32_t* pdcbx_param_size) {
  // The size is dereferenced below, so its null check has to come before get_block, whose own
  // check covers only the data buffer.
  if (pdcbx_param_size == nullptr)
    return DriverCall("zvfcapi_get_dcbx_param", pdb).refuse(EXT_STATUS_INVALID_PARAM, "): no buffer.");
  return get_block<zv_cna_dcbx_param_cb>("zvfcapi_get_dcbx_param", kDcbxTexts, &zv_cna_dcbx_param_cb::dcbx_param, pdb,
                                         pdcbx_params, *pdcbx_param_size);
}

std::uint32_t zvfcapi_get_xgmac_stats(const zv_priv_db* pdb, std::uint8_t* pxgmac, std::uint32_t xgmac_size) {
  return get_block<zv_cna_xgmac_stats_cb>("zvfcapi_get_xgmac_stats", kXgmacTexts, &zv_cna_xgmac_stats_cb::xgmac_stats,
                                          pdb, pxgmac, xgmac_size);
}

std::uint8_t zvfcapi_get_number_of_bits_set(std::uint32_t value) { return static_cast<std::uint8_t>(std::popcount(value)); }
