// The SNIA handlers of port and FC-4 statistics, the RLS and RNID link
// services, CT pass-through and the port's event buffer.
#include "snia/zv_sniaapi_stats.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "zv/bytes.h"
#include "load/zv_api.h"
#include "events/zv_api_aen.h"
#include "fabric/zv_api_ct.h"
#include "ports/zv_api_enum.h"
#include "diag/zv_api_stats.h"
#include "snia/zv_sniaapi.h"
#include "snia/zv_sniaapi_call.h"
#include "util/zv_util.h"
#include "events/zv_csup_evq.h"

namespace {

using zv::fcdrv::answered;
using zv::fcdrv::capi_failure;
using zv::fcdrv::FreeDeleter;
using zv::fcdrv::same_wwn;
using zv::fcdrv::SniaCall;

// The only FC-4 type whose statistics the driver keeps: SCSI over FC.
constexpr HBA_UINT8 kFc4TypeFcp = 1;

// Memory comes from calloc so that counters the driver leaves alone read 0, and FreeDeleter gives
// it back with free. The pointer is empty when the allocation fails, so each caller tests it
// before the driver call.
std::unique_ptr<EXT_HBA_PORT_STAT, FreeDeleter> zeroed_stats() {
  return std::unique_ptr<EXT_HBA_PORT_STAT, FreeDeleter>(
      static_cast<EXT_HBA_PORT_STAT*>(std::calloc(1, sizeof(EXT_HBA_PORT_STAT))));
}

// An all-zero name means that no name was given: zvhba_SendRLS refuses it, while zvfcapi_send_rls
// then goes by the port address.
bool all_zero(const HBA_WWN& wwn) {
  return std::all_of(std::begin(wwn.wwn), std::end(wwn.wwn), [](HBA_UINT8 b) { return b == 0; });
}

// A statistics request that failed, with the driver's detail status.
HBA_STATUS stats_failed(const SniaCall& c, std::uint32_t status, std::uint32_t detail) {
  // A trace line carries one number, so status and detail take a line each. capi_failure gets both
  // to choose the HBA_STATUS.
  c.error("): get stats failed. stat=", status, ZV_DEC_NUM);
  c.error("): detail_stat=", detail, ZV_DEC_NUM);
  return c.done(capi_failure(status, detail));
}

// Turns one driver event into the SNIA record. Event is a union, so only the member that fits the
// code may be filled: the link cases break to the shared tail, and the RSCN case returns before
// it.
void fill_event(const EXT_ASYNC_EVENT& in, HBA_EVENTINFO& out) {
  HBA_UINT32* words = out.Event.Pty_EventInfo.PtyData;
  switch (in.AsyncEventCode) {
    case EXT_DEF_LIP_OCCURRED: out.EventCode = HBA_EVENT_LIP_OCCURRED; break;
    case EXT_DEF_LINK_UP: out.EventCode = HBA_EVENT_LINK_UP; break;
    case EXT_DEF_LINK_DOWN: out.EventCode = HBA_EVENT_LINK_DOWN; break;
    case EXT_DEF_LIP_RESET: out.EventCode = HBA_EVENT_LIP_RESET_OCCURRED; break;
    case EXT_DEF_RSCN: {
      out.EventCode = HBA_EVENT_RSCN;
      // The affected address after a zero byte, and after its address format.
      const std::uint8_t fcid[4] = {0, in.Payload.RSCN.RSCNInfo[0], in.Payload.RSCN.RSCNInfo[1],
                                    in.Payload.RSCN.RSCNInfo[2]};
      // With AddrFormat 2 and RSCNInfo 01 02 03, PortFcId gets the bytes 00 01 02 03 and NPortPage
      // gets 02 01 02 03.
      const std::uint8_t page[4] = {in.Payload.RSCN.AddrFormat, fcid[1], fcid[2], fcid[3]};
      // Copied as bytes, so the order in memory is the one built above on any host.
      std::memcpy(&out.Event.RSCN_EventInfo.PortFcId, fcid, 4);
      std::memcpy(&out.Event.RSCN_EventInfo.NPortPage, page, 4);
      // Going on to the tail would overwrite the PortFcId just stored, since words[0] shares its
      // place in the union.
      return;
    }
    default: out.EventCode = HBA_EVENT_PROPRIETARY; return;
  }
  // The link events name no port address.
  words[0] = 0;
}

}  // namespace

// Fetches the driver's counters into a private record and copies them over field by field. The
// caller's record is first written after the driver has answered, so every failure leaves it as it
// was.
HBA_STATUS zvhba_GetPortStatistics(HBA_HANDLE Device, HBA_UINT32 portindex, HBA_PORTSTATISTICS* portstatistics) {
  const SniaCall c("zvhba_GetPortStatistics", Device);
  const zv_priv_db* pdb = c.port();
  if (pdb == nullptr) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (portstatistics == nullptr) return c.fail(HBA_STATUS_ERROR_ARG, "): no record.");
  // Each adapter of this library is one port: another index names no port.
  if (portindex != 0) return c.fail(HBA_STATUS_ERROR_ILLEGAL_INDEX, "): no such port=", portindex, ZV_HEX_NUM);
  auto stats = zeroed_stats();
  if (!stats) return c.fail(HBA_STATUS_ERROR, "): mem alloc failed.");
  std::uint32_t detail = 0;
  const std::uint32_t status = zvfcapi_get_statistics(pdb, stats.get(), &detail);
  if (!answered(status)) return stats_failed(c, status, detail);

  const EXT_HBA_PORT_STAT& s = *stats;
  HBA_PORTSTATISTICS& out = *portstatistics;
  // Every counter the driver does not keep reads -1.
  std::memset(&out, 0xFF, sizeof out);
  // The frame and NOS counters are taken only for a port with a hardware record whose chip
  // zvfcapi_is_supported_device accepts. On other ports they keep the -1 from the fill above,
  // which tells "not kept" from a true count of 0. The fill therefore has to come first.
  if (pdb->hw_info != nullptr && zvfcapi_is_supported_device(pdb->hw_info->device_id)) {
    out.TxFrames = s.TxFrames;
    out.RxFrames = s.RxFrames;
    out.NOSCount = s.NosCount;
    out.DumpedFrames = s.DumpedFrames;
  }
  // From here on the counters are set for every chip. Fields assigned nowhere, such as TxWords and
  // RxWords, stay at -1.
  out.LIPCount = s.TotalLipResets;
  out.ErrorFrames = s.TotalLinkFailures;
  out.LinkFailureCount = s.TotalLinkFailures;
  out.LossOfSyncCount = s.TotalLossOfSync;
  out.LossOfSignalCount = s.TotalLossOfSignals;
  out.PrimitiveSeqProtocolErrCount = s.PrimitiveSeqProtocolErrorCount;
  out.InvalidTxWordCount = s.InvalidTransmissionWordCount;
  out.InvalidCRCCount = s.InvalidCRCCount;
  return c.done(HBA_STATUS_OK);
}

// Serves only the port behind the handle. The name is checked before the FC-4 type, so a call with
// both wrong gets HBA_STATUS_ERROR_ILLEGAL_WWN, and the record is written only once the driver has
// answered.
HBA_STATUS zvhba_GetFC4Statistics(HBA_HANDLE Device, HBA_WWN portWWN, HBA_UINT8 FC4type,
                                  HBA_FC4STATISTICS* pstatistics) {
  const SniaCall c("zvhba_GetFC4Statistics", Device);
  const zv_priv_db* pdb = c.port();
  if (pdb == nullptr) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (!same_wwn(portWWN, pdb->wwpn)) {
    // Both names are dumped, so a log shows which port the handle stands for as well as what the
    // caller asked for.
    c.dump(ZV_DEBUG_LEVEL_3, "): WWN not found. Received portWWN=", portWWN.wwn, sizeof portWWN.wwn);
    c.dump(ZV_DEBUG_LEVEL_3, " Expecting PortWWN=", pdb->wwpn, sizeof pdb->wwpn);
    return c.done(HBA_STATUS_ERROR_ILLEGAL_WWN);
  }
  if (FC4type != kFc4TypeFcp)
    return c.fail(HBA_STATUS_ERROR_UNSUPPORTED_FC4, "): received unsupported FC4 type=", FC4type, ZV_HEX_NUM);
  if (pstatistics == nullptr) return c.fail(HBA_STATUS_ERROR_ARG, "): no record.");
  auto stats = zeroed_stats();
  if (!stats) return c.fail(HBA_STATUS_ERROR, "): mem alloc failed.");
  std::uint32_t detail = 0;
  const std::uint32_t status = zvfcapi_get_statistics(pdb, stats.get(), &detail);
  if (!answered(status)) return stats_failed(c, status, detail);
  // The driver's 64-bit counters, whole.
  pstatistics->InputRequests = static_cast<HBA_INT64>(stats->InputRequestCount);
  pstatistics->OutputRequests = static_cast<HBA_INT64>(stats->OutputRequestCount);
  pstatistics->ControlRequests = static_cast<HBA_INT64>(stats->ControlRequestCount);
  pstatistics->InputMegabytes = static_cast<HBA_INT64>(stats->InputMBytes);
  pstatistics->OutputMegabytes = static_cast<HBA_INT64>(stats->OutputMBytes);
  return c.done(HBA_STATUS_OK);
}

// A plain RLS by port name: the caller's own port also stands in as the agent, and the domain and
// object port number are 0.
HBA_STATUS zvhba_SendRLS(HBA_HANDLE Device, HBA_WWN hbaPortWWN, HBA_WWN destWWN, void* pRspBuffer,
                         HBA_UINT32* pRspBufferSize) {
  // Refused here because zvfcapi_send_rls takes an all-zero name as a request by address, and
  // would then compare the fixed port number 0 with our own address.
  if (all_zero(destWWN)) return HBA_STATUS_ERROR_ARG;
  return zvfcapi_send_rls(Device, hbaPortWWN, hbaPortWWN, 0, destWWN, 0, pRspBuffer, pRspBufferSize);
}

// Decides whether the object is this port or a remote one, gets the counters by the matching
// driver call, and lays them out as an RLS accept. The object's address is compared with port_id
// byte for byte, not as a number, so it must have the same byte order as port_id.
HBA_STATUS zvfcapi_send_rls(HBA_HANDLE Device, HBA_WWN hbaPortWWN, HBA_WWN agent_wwn, HBA_UINT32 agent_domain,
                            HBA_WWN object_wwn, HBA_UINT32 object_port_number, void* pRspBuffer,
                            HBA_UINT32* pRspBufferSize) {
  (void)hbaPortWWN;
  (void)agent_wwn;
  (void)agent_domain;
  const SniaCall c("zvfcapi_send_rls", Device);
  const zv_priv_db* pdb = c.port();
  if (pdb == nullptr) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (pRspBuffer == nullptr || pRspBufferSize == nullptr) return c.fail(HBA_STATUS_ERROR_ARG, "): no buffer.");
  // Without a port name the object is named by its address.
  const bool local = all_zero(object_wwn)
                         ? std::memcmp(&object_port_number, pdb->port_id, sizeof pdb->port_id) == 0
                         : same_wwn(object_wwn, pdb->wwpn);
  auto stats = zeroed_stats();
  if (!stats) return c.fail(HBA_STATUS_ERROR, "): stats mem alloc failed.");
  std::uint32_t detail = 0;
  std::uint32_t status;
  if (local) {
    // Our own counters come from the adapter's statistics, with no request to another port.
    status = zvfcapi_get_statistics(pdb, stats.get(), &detail);
  } else {
    c.note("): preparing for ELS passthru callback.");
    EXT_DEST_ADDR dest{};
    std::memcpy(dest.DestAddr, object_wwn.wwn, sizeof dest.DestAddr);
    // DestType tells the driver to read DestAddr as a port name.
    dest.DestType = EXT_DEF_DESTTYPE_WWPN;
    status = zvfcapi_get_port_statistics(pdb, &dest, stats.get(), &detail);
  }
  // On failure the size is set to 0, so the caller finds no valid bytes in the buffer.
  if (!answered(status)) {
    *pRspBufferSize = 0;
    return stats_failed(c, status, detail);
  }
  c.note("): got local hba data. Copying.");
  // Both paths meet here. A size of 27 gets HBA_STATUS_ERROR_MORE_DATA with the buffer untouched,
  // while 28 is enough. This check must stay ahead of the span below, which takes the full length
  // for granted.
  if (*pRspBufferSize < ELS_RLS_ACC_LENGTH) return c.done(HBA_STATUS_ERROR_MORE_DATA);

  const EXT_HBA_PORT_STAT& s = *stats;
  // The order must be that of the fields in zv_lesb, because the loop below places each counter by
  // its index alone.
  const std::uint32_t counters[6] = {s.TotalLinkFailures,
                                     s.TotalLossOfSync,
                                     s.TotalLossOfSignals,
                                     s.PrimitiveSeqProtocolErrorCount,
                                     s.InvalidTransmissionWordCount,
                                     s.InvalidCRCCount};
  const std::span<std::uint8_t> acc(static_cast<std::uint8_t*>(pRspBuffer), ELS_RLS_ACC_LENGTH);
  acc[offsetof(zv_els_send_rls_resp, reply_code)] = ELS_STAT_LS_ACC;
  for (std::size_t i = 0; i < std::size(counters); ++i) {
    // The block starts at byte 4, so the counters go to 4, 8, 12, 16, 20 and 24, and the last one
    // ends exactly at the 28 bytes of the accept.
    const std::size_t at = offsetof(zv_els_send_rls_resp, lesb) + i * sizeof(std::uint32_t);
    // Our own counters go out as the wire has them; a remote port's come
    // as the driver gives them.
    if (local) {
      // A count of 1 is written as 00 00 00 01 whatever the host's byte order.
      zv::write_be<std::uint32_t>(acc, at, counters[i]);
    } else {
      // No swap here: the bytes are kept as they stand in the driver's record.
      std::memcpy(acc.data() + at, &counters[i], sizeof counters[i]);
    }
  }
  return c.done(HBA_STATUS_OK);
}

// Takes no port name, so the handle alone picks the port, unlike zvhba_SendCTPassThruV2.
HBA_STATUS zvhba_SendCTPassThru(HBA_HANDLE Device, void* pReqBuffer, HBA_UINT32 ReqBufferSize, void* pRspBuffer,
                                HBA_UINT32 RspBufferSize) {
  const SniaCall c("zvhba_SendCTPassThru", Device);
  const zv_priv_db* pdb = c.port();
  if (pdb == nullptr) return HBA_STATUS_ERROR_INVALID_HANDLE;
  // This form does not report the response length.
  std::uint32_t size = RspBufferSize;
  // The call wants a pointer to the size, so it gets the local copy, and a changed length ends
  // there.
  const std::uint32_t status = zvfcapi_send_ct_passthru(pdb, pReqBuffer, ReqBufferSize, pRspBuffer, &size);
  if (!answered(status)) return c.driver_failed("): ct passthru failed. stat=", status);
  return c.done(HBA_STATUS_OK);
}

// The name has to be that of the port behind the handle. The caller's own size pointer is passed
// on, so a length written there reaches the caller.
HBA_STATUS zvhba_SendCTPassThruV2(HBA_HANDLE Device, HBA_WWN hbaPortWWN, void* pReqBuffer, HBA_UINT32 ReqBufferSize,
                                  void* pRspBuffer, HBA_UINT32* pRspBufferSize) {
  const SniaCall c("zvhba_SendCTPassThruV2", Device);
  const zv_priv_db* pdb = c.port();
  if (pdb == nullptr) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (!same_wwn(hbaPortWWN, pdb->wwpn)) {
    c.dump(ZV_DEBUG_LEVEL_3, "): got invalid WWN=", hbaPortWWN.wwn, sizeof hbaPortWWN.wwn);
    return c.done(HBA_STATUS_ERROR_ILLEGAL_WWN);
  }
  if (pRspBufferSize == nullptr) return c.fail(HBA_STATUS_ERROR_ARG, "): no size.");
  const std::uint32_t status = zvfcapi_send_ct_passthru(pdb, pReqBuffer, ReqBufferSize, pRspBuffer, pRspBufferSize);
  if (!answered(status)) return c.driver_failed("): ct passthru failed. stat=", status);
  return c.done(HBA_STATUS_OK);
}

// Translates the SNIA name type into the driver's, then asks for the RNID data of the port or node
// so named. A type other than NODE_WWN or PORT_WWN fails before anything is sent.
HBA_STATUS zvhba_SendRNID(HBA_HANDLE Device, HBA_WWN wwn, HBA_WWNTYPE wwntype, void* pRspBuffer,
                          HBA_UINT32* RspBufferSize) {
  const SniaCall c("zvhba_SendRNID", Device);
  const zv_priv_db* pdb = c.port();
  if (pdb == nullptr) return HBA_STATUS_ERROR_INVALID_HANDLE;
  EXT_RNID_REQ req{};
  // Callers of the C interface may pass any number here: read its bits, since
  // a value outside the enumeration may not be loaded as one.
  std::uint32_t type = 0;
  // Keeps the copy below exact: with an enumeration of another size it would read past wwntype or
  // lose part of it.
  static_assert(sizeof type == sizeof wwntype);
  std::memcpy(&type, &wwntype, sizeof type);
  if (type == static_cast<std::uint32_t>(NODE_WWN))
    req.Addr.Type = EXT_DEF_TYPE_WWNN;
  else if (type == static_cast<std::uint32_t>(PORT_WWN))
    req.Addr.Type = EXT_DEF_TYPE_WWPN;
  else
    return c.fail(HBA_STATUS_ERROR_ARG, "): invalid wwn type=", type, ZV_DEC_NUM);
  // The name goes through the WWPN member for node names too; Addr.Type says which kind it is.
  std::memcpy(req.Addr.FcAddr.WWPN, wwn.wwn, sizeof wwn.wwn);
  req.DataFormat = EXT_DEF_RNID_DFORMAT_TOPO_DISC;
  const std::uint32_t status = zvfcapi_send_rnid(pdb, &req, pRspBuffer, RspBufferSize);
  if (!answered(status)) return c.driver_failed("): send rnid failed. stat=", status);
  return c.done(HBA_STATUS_OK);
}

// Passes on only the IP version, UDP port and IP address. Other fields of the caller's record are
// ignored, and the rest of the request stays zero.
HBA_STATUS zvhba_SetRNIDMgmtInfo(HBA_HANDLE Device, HBA_MGMTINFO* pinfo) {
  const SniaCall c("zvhba_SetRNIDMgmtInfo", Device);
  const zv_priv_db* pdb = c.port();
  if (pdb == nullptr) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (pinfo == nullptr) return c.fail(HBA_STATUS_ERROR_ARG, "): no record.");
  EXT_SET_RNID_REQ req{};
  // Low byte first, as the driver takes them.
  zv::write_le<std::uint16_t>(req.IPVersion, 0, pinfo->IPVersion);
  // Port 0x1234 is stored as the bytes 34 12.
  zv::write_le<std::uint16_t>(req.UDPPortNumber, 0, pinfo->UDPPort);
  // The address is copied as it stands, with no byte swap.
  std::memcpy(req.IPAddress, pinfo->IPAddress, sizeof req.IPAddress);
  const std::uint32_t status = zvfcapi_set_rnid_info(pdb, &req, sizeof req);
  if (!answered(status)) return c.driver_failed("): setr rnid info failed. stat=", status);
  return c.done(HBA_STATUS_OK);
}

HBA_STATUS zvhba_GetRNIDMgmtInfo(HBA_HANDLE Device, HBA_MGMTINFO* pinfo) {
  const SniaCall c("zvhba_GetRNIDMgmtInfo", Device);
  const zv_priv_db* pdb = c.port();
  if (pdb == nullptr) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (pinfo == nullptr) return c.fail(HBA_STATUS_ERROR_ARG, "): no record.");
  // The zeroing is needed because data is copied out before the status is tested.
  EXT_RNID_DATA data{};
  const std::uint32_t status = zvfcapi_get_rnid_info(pdb, &data, sizeof data);
  // The record is written either way: zeros when the driver failed.
  static_assert(offsetof(HBA_MGMTINFO, unittype) == sizeof pinfo->wwn);
  // Everything from unittype to the end is copied as one block, so both tails must have the same
  // size. The check does not cover the order of the fields within them, which has to be kept equal
  // by hand.
  static_assert(sizeof(HBA_MGMTINFO) - offsetof(HBA_MGMTINFO, unittype) ==
                sizeof(EXT_RNID_DATA) - offsetof(EXT_RNID_DATA, UnitType));
  std::memcpy(pinfo->wwn.wwn, data.WWN, sizeof pinfo->wwn.wwn);
  std::memcpy(&pinfo->unittype, &data.UnitType, sizeof(EXT_RNID_DATA) - offsetof(EXT_RNID_DATA, UnitType));
  if (!answered(status)) return c.driver_failed("): get rnid info failed. stat=", status);
  return c.done(HBA_STATUS_OK);
}

// Drains queued events into a private buffer under the database lock, then converts them after the
// lock is released. *EventCount is changed only on success, when it becomes the number of records
// written.
HBA_STATUS zvhba_GetEventBuffer(HBA_HANDLE Device, HBA_EVENTINFO* EventBuffer, HBA_UINT32* EventCount) {
  const SniaCall c("zvhba_GetEventBuffer", Device);
  const zv_priv_db* pdb = c.port();
  if (pdb == nullptr) return HBA_STATUS_ERROR_INVALID_HANDLE;
  // A null buffer is accepted with a count of 0; that call succeeds and reports 0 events.
  if (EventCount == nullptr || (EventBuffer == nullptr && *EventCount != 0))
    return c.fail(HBA_STATUS_ERROR_ARG, "): no buffer.");
  std::unique_ptr<EXT_ASYNC_EVENT, FreeDeleter> events(static_cast<EXT_ASYNC_EVENT*>(std::calloc(1, ZV_AEN_BUF_SIZE)));
  if (!events) return c.fail(HBA_STATUS_ERROR, "): Mem alloc error. Exiting.");
  // Events the caller has no room for stay queued for the next call.
  const std::uint32_t room = std::min<std::uint32_t>(*EventCount, EXT_DEF_MAX_AEN_PER_PORT);
  std::uint32_t drained = 0;
  // Before the shared database is set up there is neither a queue to read nor a lock to take, so
  // the call succeeds with 0 events.
  if (room != 0 && ZV_SHDB_SETUP_DONE()) {
    // The event thread writes the same queue.
    if (APIDB_LOCK() != 0) return c.fail(HBA_STATUS_ERROR, "): database lock failed.");
    // The only step under the lock. No return may be put between it and the unlock, or the lock
    // would stay held.
    zvfcapi_empty_sh_portevq(api_library_instance, pdb, events.get(), room, &drained);
    APIDB_UNLOCK();
  }
  // Bounds the loop below by the caller's array, whatever count came back.
  drained = std::min(drained, room);
  c.note("): copying data.");
  for (std::uint32_t k = 0; k < drained; ++k) fill_event(events.get()[k], EventBuffer[k]);
  *EventCount = drained;
  c.note("): exiting. event count=", drained, ZV_DEC_NUM);
  return c.done(HBA_STATUS_OK);
}
