#pragma once
// The NIC layer's operations of the unified API: each opens the named
// interface (or adapter) through the converged-adapter library for the one
// call and closes it again. Results: 0, 2 a required argument missing, 22 the
// interface does not open as a port, -1 no matching NIC function or no
// memory for a copy, otherwise the library's status unchanged. Memory handed
// to the host comes from CoreZMalloc.
#include <cstdint>

#include "cna/cnaapi.h"
#include "uapi/nic/nic_stats.h"
#include "uapi/zuapi_records.h"

extern "C" {

int NIC_GetLinkProperties(const char* ifName, CNA_LINK_PROPERTIES* link);
int NIC_GetTransceiverDMIData(const char* ifName, std::uint32_t* size, std::uint8_t* buffer);
int NIC_GetAdapterVersions(const char* ifName, CNA_IMAGEVERSIONS* versions);
int NIC_GetPortTestCapabilities(const char* ifName, CNA_PORT_TEST_CAPABILITIES* caps);
int NIC_StartPortTest(const char* ifName, CNA_PORT_TEST_CFG config, CNA_HANDLE* test);
int NIC_GetDCBXConfig(const char* ifName, CNA_DCBX_PORT_CONFIG* dcbxConfig);
int NIC_SetDCBXConfig(const char* ifName, const CNA_DCBX_PORT_CONFIG* dcbxConfig);
int NIC_GetSRIOVCapabilities(const char* ifName, std::uint32_t* caps1, std::uint32_t* caps2);
int NIC_GetSRIOVStatus_v2(const char* ifName, std::uint32_t* cna_sriov_status, std::uint32_t* cna_vf1,
                          std::uint32_t* cna_vf2, std::uint32_t* cna_reserved);
int NIC_SetSRIOVStatus(const char* ifName, std::uint32_t* cna_sriov_status, std::uint32_t* cna_vf1,
                       std::uint32_t* cna_vf2, std::uint32_t* cna_reserved);
int NIC_SRIOVGetPfInfo(const char* ifName, CNA_SRIOV_PF_INFO* cna_pfinfo, std::uint32_t* cna_reserved);
int NIC_SRIOVGetVfInfo(const char* ifName, std::uint32_t vf_num, CNA_SRIOV_VF_INFO* cna_vfinfo,
                       std::uint32_t* cna_reserved);
int NIC_SRIOVCreateVfs(const char* ifName, std::uint32_t vf_count, std::uint32_t* cna_reserved);
int NIC_SRIOVSetVfMacAddress(const char* ifName, std::uint32_t vf_num, CNA_MACADDR mac, std::uint32_t* cna_reserved);
int NIC_SRIOVSetVfPortVlanId(const char* ifName, std::uint32_t vf_num, std::uint32_t vlanId,
                             std::uint32_t* cna_reserved);
int NIC_SRIOVSetVfAntiMacSpoofChk(const char* ifName, std::uint32_t vf_num, std::uint32_t mac_spoof_status,
                                  std::uint32_t* cna_reserved);
int NIC_SRIOVSetVfBandwidth(const char* ifName, std::uint32_t vf_num, std::uint32_t min_bw, std::uint32_t max_bw,
                            std::uint32_t* cna_reserved);
int NIC_SRIOVGetVPortInfo(const char* ifName, CNA_SRIOV_VPORT_INFO* cna_vport, std::uint32_t* cna_reserved);
int NIC_GetWOLConfigV2(const char* ifName, CNA_WAKEONLAN_CFG* pConfig, std::uint8_t forceNonCache);
int NIC_SetWOLConfig(const char* ifName, CNA_WAKEONLAN_CFG config);
int NIC_GetPXEEnabled(const char* ifName, std::uint8_t* enabled, std::uint8_t forceNonCache);
int NIC_SetPXEEnabled(const char* ifName, std::uint8_t enabled);
int NIC_GetPortVLANIDV2(const char* ifName, std::uint16_t* pPortPhysicalVLANID, std::uint8_t forceNonCache);
int NIC_SetPortVLANID_V2(const char* ifName, std::uint16_t portVLAN_ID, std::uint8_t needReset);
int NIC_cnaGetFwMiniDumpState(const char* ifName, std::uint32_t* cna_state);
int NIC_cnaSetFwMiniDumpState(const char* ifName, std::uint32_t cna_state);
int NIC_cnaGetFwMiniDumpCaptureMask(const char* ifName, std::uint32_t* cna_mask);
int NIC_cnaSetFwMiniDumpCaptureMask(const char* ifName, std::uint32_t cna_mask);

int NIC_StopPortTest(CNA_HANDLE test);
int NIC_DestroyPortTest(CNA_HANDLE test);
int NIC_GetPortTestStatus(CNA_HANDLE test, CNA_PORT_TEST_STATUS* status);
int NIC_GetSRIOVStatus(void* unused, const char* ifName, std::uint32_t* status);
int NIC_GetFlashImageVersion(CNA_IMAGEVERSIONS* versions, const std::uint8_t* image, std::uint32_t size);
// The driver's counters of the interface (GetNICStatisticsInfo's results).
int NIC_GetNICStatistics(ZUAPI_AdapterEntry* adapter, const char* ifName, ZUAPI_NICStatistic** statistics,
                         std::uint32_t* count);

// The copies below are the host's, released with CoreFree (ZUAPI_FreeMem).
int NIC_GetFCoELinkage(const char* ifName, CNA_FCOE_LINKAGE** records, std::uint32_t* count);
// The record and each of its address lists are separate blocks.
int NIC_GetIPProperties(const char* ifName, CNA_IF_IP_PROPERTIES** properties);
int NIC_GetFlashImageSupportedAdaptersV3(CNA_IMAGE_SUPPORTED_ADAPTER_ENTRY** adapters, std::uint32_t* count,
                                         char** chipIds, const std::uint8_t* image, std::uint32_t size);
int NIC_GetNICDCBXParams(void* unused, const char* ifName, std::uint8_t** buffer, std::uint32_t* pBufferSize);
int Nic_GetVpd(ZUAPI_AdapterEntry* adapter, const char* ifName, char** text, std::uint32_t* length);
int NIC_GetFirmwareDump(ZUAPI_AdapterEntry* adapter, const char* ifName, const char* fileName,
                        std::uint32_t dumpSize, std::uint32_t reserved);

}  // extern "C"

namespace nic {

// Re-read the link record (the two statistics records) of every NIC
// protocol entry of an adapter entry in place.
int RefreshLinkProps(ZUAPI_AdapterEntry* adapter);
int RefreshEthernetStats(ZUAPI_AdapterEntry* adapter);

// The VPD text of Nic_GetVpd from a VPD record: standard entries first, then
// the others under their tag; "RV" and "RVV" left out. A new block from
// CoreZMalloc, or null when there is nothing to list.
char* FormatVpdText(const CNA_VPD_INFO& vpd);

}  // namespace nic
