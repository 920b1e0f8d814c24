// The statistics wrappers and what the device-management records take of
// their answers.
#include "diag/zv_api_stats.h"

#include <algorithm>
#include <cstring>

#include "channel/zv_api_call.h"
#include "debug/zv_dbg.h"

namespace {

using zv::fcdrv::AnswerOn;
using zv::fcdrv::DriverCall;
using zv::fcdrv::WrapperTexts;

// The fifth text goes with the detail status, which of the records here only zv_get_stats_cb
// carries; the two tables below stop at the plain exit text.
constexpr WrapperTexts kStatsTexts{"): stats_cb alloc failed.", "): vmkMgmt callback failed. status=", ZV_DEC_NUM,
                                   "): exiting, status=", " detail_status="};
constexpr WrapperTexts kPlainTexts{"): stats_cb alloc failed.", "): vmkMgmt callback failed. status=", ZV_DEC_NUM,
                                   "): exiting, status="};
constexpr WrapperTexts kBbcrTexts{"): caps_cb alloc failed.", "): vmkMgmt callback failed. status=", ZV_DEC_NUM,
                                  "): exiting, status="};

// Both statistics requests: one sub-code, a remote port name or zeros.
std::uint32_t get_stats(const char* name, const zv_priv_db* pdb, std::uint32_t sub_code, const std::uint8_t* wwpn,
                        EXT_HBA_PORT_STAT* pstats, std::uint32_t* pext_dstat) {
  DriverCall call(name, pdb);
  // Both outputs are required and checked before the call, so the lambdas below can write through
  // them without testing again.
  if (pstats == nullptr || pext_dstat == nullptr) return call.refuse(EXT_STATUS_INVALID_PARAM, "): no buffer.");
  return call.run<zv_get_stats_cb>(
      kStatsTexts,
      [&](zv_get_stats_cb& r) {
        r.sub_code = sub_code;
        // Copies eight bytes, the size of the record's field, so wwpn must point at a whole port
        // name. With no name the field is left alone, and zeros there mean the port's own
        // statistics.
        if (wwpn != nullptr) std::memcpy(r.get_stats.WWPN, wwpn, sizeof r.get_stats.WWPN);
      },
      [&](const zv_get_stats_cb& r) {
        *pstats = r.get_stats.port_stats;
        *pext_dstat = r.detailstatus;
      },
      [&](const zv_get_stats_cb& r) {
        *pext_dstat = r.detailstatus;
        // The detail status is stored on this path too, so the caller gets it even when the
        // counters are not copied; returning it also hands it to the call.
        return r.detailstatus;
      },
      AnswerOn::ok_or_residue);
}

// Shared by both private statistics blocks: Record chooses the callback and the record layout, and
// request fills whatever that record needs before the driver is called.
template <typename Record, typename Request>
std::uint32_t get_priv_stats(const char* name, const zv_priv_db* pdb, std::uint8_t* pbuffer, std::uint32_t size,
                             Request&& request) {
  DriverCall call(name, pdb);
  if (pbuffer == nullptr || size == 0) return call.refuse(EXT_STATUS_INVALID_PARAM, "): invalid parameter.");
  // Keeps the copy below inside the record's block. With its 512 bytes, a size of 512 passes and
  // 513 is refused with EXT_STATUS_ERR, while 0 was already refused above as an invalid parameter.
  if (size > sizeof(Record::stats)) return call.refuse(EXT_STATUS_ERR, "): invalid parameter.");
  // Only the first size bytes are handed over, so a smaller buffer gets the start of the block.
  return call.run<Record>(kPlainTexts, request, [&](const Record& r) { std::memcpy(pbuffer, r.stats, size); });
}

}  // namespace

std::uint32_t zvfcapi_get_statistics(const zv_priv_db* pdb, EXT_HBA_PORT_STAT* pstats, std::uint32_t* pext_dstat) {
  return get_stats("zvfcapi_get_statistics", pdb, EXT_SC_GET_STATISTICS, nullptr, pstats, pext_dstat);
}

std::uint32_t zvfcapi_get_port_statistics(const zv_priv_db* pdb, const EXT_DEST_ADDR* pextdestaddr,
                                          EXT_HBA_PORT_STAT* pstats, std::uint32_t* pext_dstat) {
  // Has to come before get_stats: DestAddr cannot be reached through a null pointer, and get_stats
  // takes a null name as a request without a remote port.
  if (pextdestaddr == nullptr) {
    return DriverCall("zvfcapi_get_port_statistics", pdb).refuse(EXT_STATUS_INVALID_PARAM, "): no address.");
  }
  // Only DestAddr goes into the request. DestType and Lun are not read, so the caller must have
  // put a port name there.
  return get_stats("zvfcapi_get_port_statistics", pdb, EXT_SC_GET_FC_STATISTICS, pextdestaddr->DestAddr, pstats,
                   pext_dstat);
}

// The request has no fields to fill and the answer nothing to copy; the returned status is the
// whole result.
std::uint32_t zvfcapi_reset_stats(const zv_priv_db* pdb) {
  return DriverCall("zvfcapi_reset_stats", pdb)
      .run<zv_reset_stats_cb>(kPlainTexts, zv::fcdrv::no_request, zv::fcdrv::no_answer);
}

std::uint32_t zvfcapi_get_priv_stats(const zv_priv_db* pdb, std::uint8_t* pbuffer, std::uint32_t size) {
  return get_priv_stats<zv_priv_stats_cb>("zvfcapi_get_priv_stats", pdb, pbuffer, size, zv::fcdrv::no_request);
}

std::uint32_t zvfcapi_get_priv_stats_ex(const zv_priv_db* pdb, std::uint8_t* pbuffer, std::uint32_t size,
                                        std::uint16_t option) {
  return get_priv_stats<zv_priv_stats_ex_cb>("zvfcapi_get_priv_stats_ex", pdb, pbuffer, size,
                                             [option](zv_priv_stats_ex_cb& r) { r.option = option; });
}

std::uint32_t zvfcapi_get_bbcr_data(const zv_priv_db* pdb, zv_bbcr_data* pbbcr) {
  DriverCall call("zvfcapi_get_bbcr_data", pdb);
  if (pbbcr == nullptr) return call.refuse(EXT_STATUS_INVALID_PARAM, "): invalid parameter.");
  // Hands over the 16-byte block unchanged; map_bbcr later turns it into the API's record.
  return call.run<zv_bbcr_data_cb>(kBbcrTexts, zv::fcdrv::no_request,
                                   [&](const zv_bbcr_data_cb& r) { *pbbcr = r.bbcr; });
}

namespace zv::fcdrv {

// Takes the driver's first twelve fields except Reserved2. The copy goes field by field because
// the names differ, as with TotalIoCount and IOCount; other fields of the target keep their
// values.
void copy_counters(const EXT_HBA_PORT_STAT& from, STATISTICS& to) {
  to.ControllerErrorCount = from.ControllerErrorCount;
  to.DeviceErrorCount = from.DeviceErrorCount;
  to.IOCount = from.TotalIoCount;
  to.MegabyteCount = from.TotalMBytes;
  to.LipResetCount = from.TotalLipResets;
  to.LinkFailureCount = from.TotalLinkFailures;
  to.LossOfSyncCount = from.TotalLossOfSync;
  to.LossOfSignalCount = from.TotalLossOfSignals;
  to.PrimitiveSeqProtocolErrorCount = from.PrimitiveSeqProtocolErrorCount;
  to.InvalidTransmissionWordCount = from.InvalidTransmissionWordCount;
  to.InvalidCRCCount = from.InvalidCRCCount;
}

namespace {

// What the firmware's mailbox 1 says of a recovery whose state is unknown.
std::uint8_t reason_of_mbx1(std::uint16_t mbx1) {
  // For example, 0x1b gives SDMGT_BBCR_REASON_NO_ID, while an unlisted value such as 0x02 gives
  // SDMGT_BBCR_REASON_UNKNOWN.
  switch (mbx1) {
    case 0x01:
      return SDMGT_BBCR_REASON_LINK_DOWN;
    case 0x05:
      return SDMGT_BBCR_REASON_NO_FABRIC;
    case 0x07:
      return SDMGT_BBCR_REASON_FW_NOT_READY;
    case 0x1b:
      return SDMGT_BBCR_REASON_NO_ID;
    default:
      return SDMGT_BBCR_REASON_UNKNOWN;
  }
}

}  // namespace

// Fields a branch does not write keep what the caller had in them, so the caller must set the
// record up beforehand.
void map_bbcr(const zv_bbcr_data& from, BBCRDATA& to) {
  switch (from.status) {
    case SDMGT_BBCR_STATUS_ENABLED:
      to.Status = SDMGT_BBCR_STATUS_ENABLED;
      to.ConfiguredBBSCN = from.configured_bbscn;
      if (from.state == SDMGT_BBCR_STATE_ONLINE) {
        to.State = SDMGT_BBCR_STATE_ONLINE;
        to.NegotiatedBBSCN = from.negotiated_bbscn;
      } else {
        // Every state other than online is reported as offline, and NegotiatedBBSCN is then not
        // written. A reason outside the range below leaves OfflineReasonCode as it was.
        to.State = SDMGT_BBCR_STATE_OFFLINE;
        // Only the reasons the API names for an enabled recovery.
        if (from.offline_reason_code >= SDMGT_BBCR_REASON_PORT_SPEED &&
            from.offline_reason_code <= SDMGT_BBCR_REASON_LOGIN_REJECT)
          to.OfflineReasonCode = from.offline_reason_code;
      }
      return;
    case SDMGT_BBCR_STATUS_UNKNOWN:
      to.Status = SDMGT_BBCR_STATUS_UNKNOWN;
      to.State = SDMGT_BBCR_STATE_OFFLINE;
      // Here the reason comes from mbx1; the driver's offline_reason_code is used only for an
      // enabled recovery.
      to.OfflineReasonCode = reason_of_mbx1(from.mbx1);
      return;
    // Any status that is neither enabled nor unknown ends up as disabled, with only Status
    // written.
    default:
      to.Status = SDMGT_BBCR_STATUS_DISABLED;
      return;
  }
}

}  // namespace zv::fcdrv
