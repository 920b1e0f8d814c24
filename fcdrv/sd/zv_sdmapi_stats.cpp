// The device-management entry points of the port's counters.
#include <cstring>

#include "sdmapi.h"
#include "diag/zv_api_stats.h"
#include "debug/zv_dbg.h"
#include "debug/zv_err.h"
#include "sd/zv_sdmapi_call.h"

namespace {

using zv::fcdrv::EntryPoint;
using zv::fcdrv::sdm_status;

// The 32 Gb chips, the only ones that recover buffer-to-buffer credits.
constexpr std::uint16_t kBbcrChips[] = {0x2071, 0x2261, 0x2271};

// The counters of the port itself (no address) or of one remote port.
SDMGT_STATUS read_counters(const EntryPoint& t, const zv_priv_db* pdb, const EXT_DEST_ADDR* remote,
                           STATISTICS& out) {
  // Both locals start zeroed, so sdm_status is handed a detail of 0, not an indeterminate value,
  // if the driver call fails without setting one.
  EXT_HBA_PORT_STAT stats{};
  std::uint32_t detail = 0;
  // The null test picks the driver call: SDGetStatistics passes null for the port's own counters,
  // SDGetStatisticsFC passes the address it built.
  const std::uint32_t status = remote == nullptr ? zvfcapi_get_statistics(pdb, &stats, &detail)
                                                 : zvfcapi_get_port_statistics(pdb, remote, &stats, &detail);
  // Leaving here, before copy_counters, keeps the caller's record as it was when the driver call
  // fails.
  if (status != EXT_STATUS_OK) return t.exit(sdm_status(status, detail));
  zv::fcdrv::copy_counters(stats, out);
  return t.exit(SDMGT_NONE);
}

// Shared body of SDGetPrivStats and SDGetPrivStatsEx, which differ only in the driver call. fetch
// takes the port and a block of SDMGT_PRIV_STATS_BUFSIZE bytes and returns a driver status, which
// is translated here. It runs at most once, before this function returns.
template <typename Fetch>
SDMGT_STATUS read_priv_stats(const EntryPoint& t, std::uint8_t* pBuffer, std::uint32_t BufferSize, Fetch&& fetch) {
  // The buffer is checked before the handle, so a bad buffer with a bad handle gives
  // SDMGT_INVALID_PARAMETER. A size of 511 is refused; with 4096 only the first 512 bytes are
  // written.
  if (pBuffer == nullptr || BufferSize < SDMGT_PRIV_STATS_BUFSIZE)
    return t.fail(SDMGT_INVALID_PARAMETER, "): invalid parameter.");
  const zv_priv_db* pdb = t.port();
  if (pdb == nullptr) return t.exit(SDMGT_DEV_NOT_FOUND);
  // The driver fills this local block rather than pBuffer, so a failed fetch leaves the caller's
  // bytes untouched.
  std::uint8_t block[SDMGT_PRIV_STATS_BUFSIZE] = {};
  const std::uint32_t status = fetch(pdb, block);
  if (status != EXT_STATUS_OK) return t.exit(sdm_status(status, 0));
  // The driver's words are in host order already.
  if (zv_debug & ZV_DEBUG_LEVEL_2) zvfcapi_dbg_dump(": Stats dump before endianness Conversion:", block, 8, sizeof block);
  // block is an array here, so sizeof gives its full 512 bytes; the check at the top ensured that
  // pBuffer is large enough.
  std::memcpy(pBuffer, block, sizeof block);
  if (zv_debug & ZV_DEBUG_LEVEL_2) zvfcapi_dbg_dump(": Stats dump after endianness Conversion:", pBuffer, 8, sizeof block);
  return t.exit(SDMGT_NONE);
}

}  // namespace

extern "C" {

// The handle is resolved before the pointer is checked, so a bad handle with a null pStatistics
// gives SDMGT_DEV_NOT_FOUND; SDGetBBCRData checks in the opposite order.
ZV_EXPORT SDMGT_STATUS SDGetStatistics(int32_t Device, uint16_t HbaDevPortNum, STATISTICS* pStatistics) {
  (void)HbaDevPortNum;
  EntryPoint t("SDGetStatistics", Device);
  const zv_priv_db* pdb = t.port();
  if (pdb == nullptr) return t.exit(SDMGT_DEV_NOT_FOUND);
  if (pStatistics == nullptr) return t.fail(SDMGT_INVALID_PARAMETER, "): invalid parameter.");
  return read_counters(t, pdb, nullptr, *pStatistics);
}

ZV_EXPORT SDMGT_STATUS SDGetStatisticsFC(int32_t Device, uint16_t HbaDevPortNum, DESTINATIONADDRESS* pTargetAddr,
                                         STATISTICS* pStatistics) {
  (void)HbaDevPortNum;
  EntryPoint t("SDGetStatisticsFC", Device);
  const zv_priv_db* pdb = t.port();
  if (pdb == nullptr) return t.exit(SDMGT_DEV_NOT_FOUND);
  if (pTargetAddr == nullptr || pStatistics == nullptr) return t.fail(SDMGT_INVALID_PARAMETER, "): invalid parameter.");
  // AddressUsing is a union, so this check must come before PortWWN is read: a node name or a bus
  // and target pair would otherwise be sent as a port name.
  if (pTargetAddr->AddressType != SDMGT_ADDRESSTYPE_PORT)
    return t.fail(SDMGT_INVALID_PARAMETER, "): Unsupported WW Address Type=", pTargetAddr->AddressType, ZV_DEC_NUM);
  EXT_DEST_ADDR remote{};
  remote.DestType = EXT_DEF_DESTTYPE_WWPN;
  std::memcpy(remote.DestAddr, pTargetAddr->AddressUsing.PortWWN, sizeof remote.DestAddr);
  return read_counters(t, pdb, &remote, *pStatistics);
}

ZV_EXPORT SDMGT_STATUS SDGetPortStatisticsFC(int32_t Device, uint16_t HbaDevPortNum, DESTINATIONADDRESS* pTargetAddr,
                                             STATISTICS* pStatistics) {
  // The EntryPoint is built inside the forwarded call, so it carries the name SDGetStatisticsFC
  // for this entry point too.
  return SDGetStatisticsFC(Device, HbaDevPortNum, pTargetAddr, pStatistics);
}

ZV_EXPORT SDMGT_STATUS SDResetStatistics(int32_t Device, uint16_t HbaDevPortNum) {
  (void)HbaDevPortNum;
  EntryPoint t("SDResetStatistics", Device);
  const zv_priv_db* pdb = t.port();
  if (pdb == nullptr) return t.exit(SDMGT_DEV_NOT_FOUND);
  // This driver call hands back no detail status, so 0 stands in for it.
  return t.exit(sdm_status(zvfcapi_reset_stats(pdb), 0));
}

ZV_EXPORT SDMGT_STATUS SDGetPrivStats(int32_t Device, uint16_t HbaDevPortNum, uint8_t* pBuffer, uint32_t BufferSize) {
  (void)HbaDevPortNum;
  EntryPoint t("SDGetPrivStats", Device);
  return read_priv_stats(t, pBuffer, BufferSize, [](const zv_priv_db* pdb, std::uint8_t* block) {
    return zvfcapi_get_priv_stats(pdb, block, SDMGT_PRIV_STATS_BUFSIZE);
  });
}

ZV_EXPORT SDMGT_STATUS SDGetPrivStatsEx(int32_t Device, uint16_t HbaDevPortNum, uint8_t* pBuffer,
                                        uint32_t BufferSize, uint16_t Option) {
  (void)HbaDevPortNum;
  EntryPoint t("SDGetPrivStatsEx", Device);
  // Option is captured by value to reach the driver call, since read_priv_stats has no parameter
  // for it.
  return read_priv_stats(t, pBuffer, BufferSize, [Option](const zv_priv_db* pdb, std::uint8_t* block) {
    return zvfcapi_get_priv_stats_ex(pdb, block, SDMGT_PRIV_STATS_BUFSIZE, Option);
  });
}

ZV_EXPORT SDMGT_STATUS SDGetBBCRData(int32_t Device, uint16_t HbaDevPortNum, BBCRDATA* pBbcr) {
  (void)HbaDevPortNum;
  EntryPoint t("SDGetBBCRData", Device);
  if (pBbcr == nullptr) return t.fail(SDMGT_INVALID_PARAMETER, "): invalid parameter.");
  const zv_priv_db* pdb = t.port();
  if (pdb == nullptr) return t.exit(SDMGT_DEV_NOT_FOUND);
  // The chip is tested before the interface type, so a virtual port on another chip is reported as
  // an unsupported card. Both refusals return the same status and differ only in their text.
  if (!zv::fcdrv::chip_is_one_of(pdb, kBbcrChips)) return t.fail(SDMGT_COMMAND_NOT_SUPPORTED, "): Card not supported.");
  if (pdb->interface_type != EXT_DEF_FC_INTF_TYPE)
    return t.fail(SDMGT_COMMAND_NOT_SUPPORTED, "): Not supported for vport.");
  zv_bbcr_data bbcr{};
  const std::uint32_t status = zvfcapi_get_bbcr_data(pdb, &bbcr);
  if (status != EXT_STATUS_OK) return t.exit(sdm_status(status, 0));
  // pBbcr is written only here, after the driver call has succeeded.
  zv::fcdrv::map_bbcr(bbcr, *pBbcr);
  return t.exit(SDMGT_NONE);
}

}  // extern "C"
