#pragma once
// The SNIA SCSI handlers (INQUIRY, READ CAPACITY(10) and REPORT LUNS to a
// target named by its port name, in both argument forms) and the FCP target
// mapping built from REPORT LUNS over every target the driver lists.
#include <cstddef>
#include <cstdint>

#include "snia/zv_csup.h"

#include <vendorhbaapi.h>

#include "zv/export.h"
#include "channel/zv_api_addr.h"
#include "ports/zv_api_records.h"

extern "C" {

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
