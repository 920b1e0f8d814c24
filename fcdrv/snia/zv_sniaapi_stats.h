#pragma once
// The SNIA handlers of port and FC-4 statistics, the RLS and RNID link
// services, CT pass-through and the port's event buffer.
#include <cstddef>
#include <cstdint>

#include "snia/zv_csup.h"

#include <vendorhbaapi.h>

#include "zv/export.h"

// The accept payload of an RLS request: the reply code, then the link error
// status block.
inline constexpr std::uint32_t ELS_RLS_ACC_LENGTH = 28;
inline constexpr std::uint8_t ELS_STAT_LS_ACC = 0x02;

#pragma pack(push, 1)
struct zv_lesb {
  std::uint32_t link_failure_count;
  std::uint32_t loss_of_sync_count;
  std::uint32_t loss_of_signal_count;
  std::uint32_t prim_seq_proto_err;
  std::uint32_t invalid_xmission_word;
  std::uint32_t invalid_crc_count;
};

struct zv_els_send_rls_resp {
  std::uint8_t reply_code;
  std::uint8_t reserved1[3];
  zv_lesb lesb;
};
#pragma pack(pop)
static_assert(sizeof(zv_lesb) == 24);
static_assert(sizeof(zv_els_send_rls_resp) == ELS_RLS_ACC_LENGTH);
static_assert(offsetof(zv_els_send_rls_resp, lesb) == 4);
static_assert(offsetof(zv_lesb, invalid_crc_count) == 20);

extern "C" {

// portindex is not used.
ZV_EXPORT HBA_STATUS zvhba_GetPortStatistics(HBA_HANDLE Device, HBA_UINT32 portindex,
                                             HBA_PORTSTATISTICS* portstatistics);
// Only the port's own WWN and FC-4 type 1 (SCSI over FC).
ZV_EXPORT HBA_STATUS zvhba_GetFC4Statistics(HBA_HANDLE Device, HBA_WWN portWWN, HBA_UINT8 FC4type,
                                            HBA_FC4STATISTICS* pstatistics);
// The 28-byte RLS accept of the port named destWWN: our own counters, or
// those the driver asks the remote port for.
ZV_EXPORT HBA_STATUS zvhba_SendRLS(HBA_HANDLE Device, HBA_WWN hbaPortWWN, HBA_WWN destWWN, void* pRspBuffer,
                                   HBA_UINT32* pRspBufferSize);
// hbaPortWWN, agent_wwn and agent_domain are not used; an all-zero
// object_wwn names the object by its port address.
ZV_EXPORT HBA_STATUS zvfcapi_send_rls(HBA_HANDLE Device, HBA_WWN hbaPortWWN, HBA_WWN agent_wwn,
                                      HBA_UINT32 agent_domain, HBA_WWN object_wwn, HBA_UINT32 object_port_number,
                                      void* pRspBuffer, HBA_UINT32* pRspBufferSize);
// The response length is not reported back by this form.
ZV_EXPORT HBA_STATUS zvhba_SendCTPassThru(HBA_HANDLE Device, void* pReqBuffer, HBA_UINT32 ReqBufferSize,
                                          void* pRspBuffer, HBA_UINT32 RspBufferSize);
ZV_EXPORT HBA_STATUS zvhba_SendCTPassThruV2(HBA_HANDLE Device, HBA_WWN hbaPortWWN, void* pReqBuffer,
                                            HBA_UINT32 ReqBufferSize, void* pRspBuffer, HBA_UINT32* pRspBufferSize);
ZV_EXPORT HBA_STATUS zvhba_SendRNID(HBA_HANDLE Device, HBA_WWN wwn, HBA_WWNTYPE wwntype, void* pRspBuffer,
                                    HBA_UINT32* RspBufferSize);
ZV_EXPORT HBA_STATUS zvhba_SetRNIDMgmtInfo(HBA_HANDLE Device, HBA_MGMTINFO* pinfo);
ZV_EXPORT HBA_STATUS zvhba_GetRNIDMgmtInfo(HBA_HANDLE Device, HBA_MGMTINFO* pinfo);
// Takes as many of the port's queued events as *EventCount holds (at most
// 64), oldest first; the rest stay queued.
ZV_EXPORT HBA_STATUS zvhba_GetEventBuffer(HBA_HANDLE Device, HBA_EVENTINFO* EventBuffer, HBA_UINT32* EventCount);

}  // extern "C"
