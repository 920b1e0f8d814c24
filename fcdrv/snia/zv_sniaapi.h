#pragma once
// The library as a vendor library of the SNIA Common HBA API: the two
// registration entry points that hand the loader our handler tables, and
// every handler. Handles are the device handles of the port list (instance
// + 1, never 0); adapter names are "zelvor-<model>-<instance>". The
// handlers keep no state of their own.
#include <cstddef>
#include <cstdint>

#include "snia/zv_csup.h"

#include <vendorhbaapi.h>

#include "zv/export.h"
#include "channel/zv_api_addr.h"
#include "ports/zv_api_records.h"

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

// ---- Registration (the loader's entry into the library) ---------------------

ZV_EXPORT HBA_STATUS HBA_RegisterLibrary(HBA_ENTRYPOINTS* entrypoints);
// Fills every slot but RemoveCallbackHandler and
// RegisterForAdapterPortEventsHandler, which keep what the caller put there.
ZV_EXPORT HBA_STATUS HBA_RegisterLibraryV2(HBA_ENTRYPOINTSV2* entrypoints);

// ---- Library, adapters and attributes ----------------------------------------

ZV_EXPORT HBA_UINT32 zvhba_GetVersion();
ZV_EXPORT HBA_STATUS zvhba_LoadLibrary();
ZV_EXPORT HBA_STATUS zvhba_FreeLibrary();
ZV_EXPORT HBA_UINT32 zvhba_GetNumberOfAdapters();
ZV_EXPORT HBA_STATUS zvhba_GetAdapterName(HBA_UINT32 adapterindex, char* adaptername);
ZV_EXPORT HBA_HANDLE zvhba_OpenAdapter(char* adaptername);
ZV_EXPORT void zvhba_CloseAdapter(HBA_HANDLE Device);
ZV_EXPORT HBA_STATUS zvhba_GetAdapterAttributes(HBA_HANDLE Device, HBA_ADAPTERATTRIBUTES* hbaattributes);
// portindex is not used: a handle names one port.
ZV_EXPORT HBA_STATUS zvhba_GetAdapterPortAttributes(HBA_HANDLE Device, HBA_UINT32 portindex,
                                                    HBA_PORTATTRIBUTES* portattributes);
// discoveredportindex is taken as a 16-bit index.
ZV_EXPORT HBA_STATUS zvhba_GetDiscoveredPortAttributes(HBA_HANDLE Device, HBA_UINT32 portindex,
                                                       HBA_UINT32 discoveredportindex,
                                                       HBA_PORTATTRIBUTES* portattributes);
ZV_EXPORT HBA_STATUS zvhba_GetPortAttributesByWWN(HBA_HANDLE Device, HBA_WWN PortWWN,
                                                  HBA_PORTATTRIBUTES* portattributes);
// The discovered port of pdb with this port name.
ZV_EXPORT HBA_STATUS zvhba_GetDiscPortAttrByWWN(zv_priv_db* pdb, HBA_WWN PortWWN, HBA_PORTATTRIBUTES* portattributes);

// ---- Handlers with a fixed answer ----------------------------------------------
// No persistent binding, no event callbacks, no RPL, RPS, SRL or LIRR.

ZV_EXPORT void zvhba_RefreshInformation(HBA_HANDLE Device);
ZV_EXPORT void zvhba_ResetStatistics(HBA_HANDLE Device, HBA_UINT32 portindex);
ZV_EXPORT void zvhba_RefreshAdapterConfiguration();
ZV_EXPORT HBA_UINT32 zvhba_GetVendorLibraryAttributes(HBA_LIBRARYATTRIBUTES* attributes);
ZV_EXPORT HBA_STATUS zvhba_GetFcpPersistentBinding(HBA_HANDLE Device, HBA_FCPBINDING* binding);
ZV_EXPORT HBA_STATUS zvhba_OpenAdapterByWWN(HBA_HANDLE* pHandle, HBA_WWN wwn);
ZV_EXPORT HBA_STATUS zvhba_GetBindingCapability(HBA_HANDLE Device, HBA_WWN hbaPortWWN, HBA_BIND_CAPABILITY* pFlags);
ZV_EXPORT HBA_STATUS zvhba_GetBindingSupport(HBA_HANDLE Device, HBA_WWN hbaPortWWN, HBA_BIND_CAPABILITY* pFlags);
ZV_EXPORT HBA_STATUS zvhba_SetBindingSupport(HBA_HANDLE Device, HBA_WWN hbaPortWWN, HBA_BIND_CAPABILITY flags);
ZV_EXPORT HBA_STATUS zvhba_SetPersistentBindingV2(HBA_HANDLE Device, HBA_WWN hbaPortWWN,
                                                  const HBA_FCPBINDING2* binding);
ZV_EXPORT HBA_STATUS zvhba_GetPersistentBindingV2(HBA_HANDLE Device, HBA_WWN hbaPortWWN, HBA_FCPBINDING2* binding);
ZV_EXPORT HBA_STATUS zvhba_RemovePersistentBinding(HBA_HANDLE Device, HBA_WWN hbaPortWWN,
                                                   const HBA_FCPBINDING2* binding);
ZV_EXPORT HBA_STATUS zvhba_RemoveAllPersistentBindings(HBA_HANDLE Device, HBA_WWN hbaPortWWN);
ZV_EXPORT HBA_STATUS zvhba_SendRNIDV2(HBA_HANDLE Device, HBA_WWN hbaPortWWN, HBA_WWN destWWN, HBA_UINT32 destFCID,
                                      HBA_UINT32 NodeIdDataFormat, void* pRspBuffer, HBA_UINT32* pRspBufferSize);
ZV_EXPORT HBA_STATUS zvhba_RegisterForAdapterAddEvents(void (*callback)(void*, HBA_WWN, HBA_UINT32), void* userData,
                                                       HBA_CALLBACKHANDLE* callbackHandle);
ZV_EXPORT HBA_STATUS zvhba_RegisterForAdapterEvents(void (*callback)(void*, HBA_WWN, HBA_UINT32), void* userData,
                                                    HBA_HANDLE Device, HBA_CALLBACKHANDLE* callbackHandle);
ZV_EXPORT HBA_STATUS zvhba_RegisterForAdapterPortStatEvents(void (*callback)(void*, HBA_WWN, HBA_UINT32),
                                                            void* userData, HBA_HANDLE Device, HBA_WWN PortWWN,
                                                            HBA_PORTSTATISTICS stats, HBA_UINT32 statType,
                                                            HBA_CALLBACKHANDLE* callbackHandle);
ZV_EXPORT HBA_STATUS zvhba_RegisterForTargetEvents(void (*callback)(void*, HBA_WWN, HBA_WWN, HBA_UINT32),
                                                   void* userData, HBA_HANDLE Device, HBA_WWN hbaPortWWN,
                                                   HBA_WWN discoveredPortWWN, HBA_CALLBACKHANDLE* callbackHandle,
                                                   HBA_UINT32 allTargets);
ZV_EXPORT HBA_STATUS zvhba_RegisterForLinkEvents(void (*callback)(void*, HBA_WWN, HBA_UINT32, void*, HBA_UINT32),
                                                 void* userData, void* pRLIRBuffer, HBA_UINT32 RLIRBufferSize,
                                                 HBA_HANDLE Device, HBA_CALLBACKHANDLE* callbackHandle);
ZV_EXPORT HBA_STATUS zvhba_SendRPL(HBA_HANDLE Device, HBA_WWN hbaPortWWN, HBA_WWN agent_wwn, HBA_UINT32 agent_domain,
                                   HBA_UINT32 portIndex, void* pRspBuffer, HBA_UINT32* pRspBufferSize);
ZV_EXPORT HBA_STATUS zvhba_SendRPS(HBA_HANDLE Device, HBA_WWN hbaPortWWN, HBA_WWN agent_wwn, HBA_UINT32 agent_domain,
                                   HBA_WWN object_wwn, HBA_UINT32 object_port_number, void* pRspBuffer,
                                   HBA_UINT32* pRspBufferSize);
ZV_EXPORT HBA_STATUS zvhba_SendSRL(HBA_HANDLE Device, HBA_WWN hbaPortWWN, HBA_WWN wwn, HBA_UINT32 domain,
                                   void* pRspBuffer, HBA_UINT32* pRspBufferSize);
ZV_EXPORT HBA_STATUS zvhba_SendLIRR(HBA_HANDLE Device, HBA_WWN sourceWWN, HBA_WWN destWWN, HBA_UINT8 function,
                                    HBA_UINT8 type, void* pRspBuffer, HBA_UINT32* pRspBufferSize);
ZV_EXPORT HBA_STATUS zvhba_GetFCPStatistics(HBA_HANDLE Device, const HBA_SCSIID* lunit,
                                            HBA_FC4STATISTICS* pstatistics);

// ---- Statistics, link services, CT and events ---------------------------------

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

// ---- SCSI commands and FCP target mapping ---------------------------------------

ZV_EXPORT HBA_STATUS zvhba_SendScsiInquiry(HBA_HANDLE Device, HBA_WWN PortWWN, HBA_UINT64 fcLUN, HBA_UINT8 EVPD,
                                           HBA_UINT32 PageCode, void* pRspBuffer, HBA_UINT32 RspBufferSize,
                                           void* pSenseBuffer, HBA_UINT32 SenseBufferSize);
ZV_EXPORT HBA_STATUS zvhba_SendReadCapacity(HBA_HANDLE Device, HBA_WWN PortWWN, HBA_UINT64 fcLUN, void* pRspBuffer,
                                            HBA_UINT32 RspBufferSize, void* pSenseBuffer,
                                            HBA_UINT32 SenseBufferSize);
ZV_EXPORT HBA_STATUS zvhba_SendReportLUNs(HBA_HANDLE Device, HBA_WWN PortWWN, void* pRspBuffer,
                                          HBA_UINT32 RspBufferSize, void* pSenseBuffer, HBA_UINT32 SenseBufferSize);
ZV_EXPORT HBA_STATUS zvhba_ScsiInquiryV2(HBA_HANDLE Device, HBA_WWN hbaPortWWN, HBA_WWN discoveredPortWWN,
                                         HBA_UINT64 fcLUN, HBA_UINT8 CDB_Byte1, HBA_UINT8 CDB_Byte2,
                                         void* pRspBuffer, HBA_UINT32* pRspBufferSize, HBA_UINT8* pScsiStatus,
                                         void* pSenseBuffer, HBA_UINT32* pSenseBufferSize);
ZV_EXPORT HBA_STATUS zvhba_ScsiReadCapacityV2(HBA_HANDLE Device, HBA_WWN hbaPortWWN, HBA_WWN discoveredPortWWN,
                                              HBA_UINT64 fcLUN, void* pRspBuffer, HBA_UINT32* pRspBufferSize,
                                              HBA_UINT8* pScsiStatus, void* pSenseBuffer,
                                              HBA_UINT32* pSenseBufferSize);
ZV_EXPORT HBA_STATUS zvhba_ScsiReportLUNsV2(HBA_HANDLE Device, HBA_WWN hbaPortWWN, HBA_WWN discoveredPortWWN,
                                            void* pRspBuffer, HBA_UINT32* pRspBufferSize, HBA_UINT8* pScsiStatus,
                                            void* pSenseBuffer, HBA_UINT32* pSenseBufferSize);
// NumberOfEntries: the capacity on entry, the total of enabled LUNs on return.
ZV_EXPORT HBA_STATUS zvhba_GetFcpTargetMapping(HBA_HANDLE Device, HBA_FCPTARGETMAPPING* mapping);
ZV_EXPORT HBA_STATUS zvhba_FcpTargetMappingV2(HBA_HANDLE Device, HBA_WWN hbaPortWWN,
                                              HBA_FCPTARGETMAPPINGV2* pmapping);
ZV_EXPORT HBA_STATUS zvfcapi_fcp_target_mapping(HBA_HANDLE Device, zv_priv_db* pdb, HBA_WWN hbaPortWWN,
                                                HBA_FCPTARGETMAPPING* pmapping);
// One sweep of REPORT LUNS over the driver's targets: counts the enabled
// LUNs (get_count_only) or writes at most *entry_cnt entries; *entry_cnt
// becomes the LUNs found or written. tgt_cnt is not used.
ZV_EXPORT HBA_STATUS zvfcapi_check_all_entries(HBA_HANDLE Device, zv_priv_db* pdb, HBA_UINT32* entry_cnt,
                                               HBA_UINT32 tgt_cnt, HBA_UINT8 get_count_only,
                                               HBA_FCPTARGETMAPPING* pmapping);

}  // extern "C"

namespace zv::fcdrv {

// One SCSI command to the LUN at scsi_addr: data goes one way, the sense
// buffer is cleared first, *RespBufSize is not changed. HBA_STATUS_OK for
// driver statuses 0, 7 and 8, else the translation with the SCSI status.
HBA_STATUS zvhba_SendScsiPassThru(HBA_HANDLE Device, EXT_SCSI_ADDR scsi_addr, const std::uint8_t* pCdbBuf,
                                  std::uint32_t ValidCdbLen, const void* pReqBuf, std::uint32_t ReqBufSize,
                                  void* pRespBuf, const std::uint32_t* RespBufSize, void* pSenseBuf,
                                  std::uint32_t SenseBufSize);

// The driver's 16-bit LUN of an FCP LUN (8 bytes in SCSI order): the flat
// space number with its method bits, else the peripheral LUN without its bus.
std::uint16_t driver_lun(HBA_UINT64 fcLUN);

// What one REPORT LUNS entry adds to a target mapping.
struct LunPlace {
  std::uint16_t lun;       // the first level, method bits included
  std::uint16_t position;  // its byte in the target's LUN data, 0 to 4095
};
LunPlace lun_place(const std::uint8_t entry[8]);

}  // namespace zv::fcdrv
