/*
 * Gives a C host its entry points for network ports: reading and changing settings, running port
 * and ping tests, and writing flash. Calls name their target by interface name, by adapter entry,
 * by adapter index or by a test handle, and the choice is fixed per function. Nearly all answer
 * with an int code and pass data through pointer arguments; the ping test returns its list
 * directly. What links one call to the next is held by the caller: the adapter entry, the handle
 * from ZUAPI_StartPortTest, or the ping list until it is given back.
 */
#pragma once
// The unified API's exports that the NIC layer answers. Each takes the
// layer function's arguments and returns its result unchanged; only
// ZUAPI_UpdateFlash adds work of its own (see there). An exception from a
// layer becomes its failure answer (-1, or a null list).
#include <cstdint>

#include "cna/cnaapi.h"
#include "uapi/nic/nic_ops.h"
#include "uapi/nic/nic_params.h"
#include "uapi/nic/nic_stats.h"
#include "uapi/ping/nic_ping.h"
#include "uapi/zuapi_records.h"
#include "zv/export.h"

extern "C" {

// Link, statistics, transceiver, versions and VPD.
ZV_EXPORT int ZUAPI_RefreshLinkProps(ZUAPI_AdapterEntry* adapter);
// The return value is only a code, so refreshed figures can reach the caller only through the
// writable entry.
ZV_EXPORT int ZUAPI_RefreshEthernetStats(ZUAPI_AdapterEntry* adapter);
// Needs both the adapter entry and the interface name, unlike the neighbouring calls that take
// just one of them.
ZV_EXPORT int ZUAPI_GetNICStatistics(ZUAPI_AdapterEntry* adapter, const char* ifName, ZUAPI_NICStatistic** statistics,
                                     std::uint32_t* count);
// records receives a pointer, not a copy into caller storage, so pass the address of a pointer
// variable; count goes with it.
ZV_EXPORT int ZUAPI_GetFCoELinkage(const char* ifName, CNA_FCOE_LINKAGE** records, std::uint32_t* count);
ZV_EXPORT int ZUAPI_GetIPProperties(const char* ifName, CNA_IF_IP_PROPERTIES** properties);
// size is a pointer placed ahead of the buffer it belongs to.
ZV_EXPORT int ZUAPI_GetTransceiverDMIData(const char* ifName, std::uint32_t* size, std::uint8_t* buffer);
ZV_EXPORT int ZUAPI_GetLinkProperties(const char* ifName, CNA_LINK_PROPERTIES* link);
// fileName is a path given by the caller, and the dump data itself does not come back through the
// arguments.
ZV_EXPORT int ZUAPI_NicGetFirmwareDump(ZUAPI_AdapterEntry* adapter, const char* ifName, const char* fileName,
                                       std::uint32_t dumpSize, std::uint32_t reserved);
ZV_EXPORT int ZUAPI_NicGetVpd(ZUAPI_AdapterEntry* adapter, const char* ifName, char** text, std::uint32_t* length);
// Works on image bytes already in memory and names no adapter, so it takes a size where
// ZUAPI_UpdateFlash takes a path.
ZV_EXPORT int ZUAPI_GetFlashImageVersion(CNA_IMAGEVERSIONS* versions, const std::uint8_t* image, std::uint32_t size);
ZV_EXPORT int ZUAPI_GetAdapterVersions(const char* ifName, CNA_IMAGEVERSIONS* versions);
// The first three arguments are outputs and the last two describe the input image.
ZV_EXPORT int ZUAPI_GetFlashImageSupportedAdaptersV3(CNA_IMAGE_SUPPORTED_ADAPTER_ENTRY** adapters, std::uint32_t* count,
                                                     char** chipIds, const std::uint8_t* image, std::uint32_t size);

// Port tests.
ZV_EXPORT int ZUAPI_GetPortTestCapabilities(const char* ifName, CNA_PORT_TEST_CAPABILITIES* caps);
// test receives the handle that the three calls below take by value. A caller that loses it has no
// other way in this interface to name the test.
ZV_EXPORT int ZUAPI_StartPortTest(const char* ifName, CNA_PORT_TEST_CFG config, CNA_HANDLE* test);
ZV_EXPORT int ZUAPI_StopPortTest(CNA_HANDLE test);
// A separate step from ZUAPI_StopPortTest: neither export calls the other.
ZV_EXPORT int ZUAPI_DestroyPortTest(CNA_HANDLE test);
ZV_EXPORT int ZUAPI_GetPortTestStatus(CNA_HANDLE test, CNA_PORT_TEST_STATUS* status);

// DCBX and SR-IOV.
ZV_EXPORT int ZUAPI_GetSRIOVStatus(void* unused, const char* ifName, std::uint32_t* status);
// buffer is the address of a byte pointer, so the layer supplies the storage address and
// pBufferSize its size.
ZV_EXPORT int ZUAPI_GetNICDCBXParams(void* unused, const char* ifName, std::uint8_t** buffer,
                                     std::uint32_t* pBufferSize);
ZV_EXPORT int ZUAPI_GetDCBXConfig(const char* ifName, CNA_DCBX_PORT_CONFIG* dcbxConfig);
// Input only, as the const shows; read the settings back with ZUAPI_GetDCBXConfig to see what is
// in force.
ZV_EXPORT int ZUAPI_SetDCBXConfig(const char* ifName, const CNA_DCBX_PORT_CONFIG* dcbxConfig);
ZV_EXPORT int ZUAPI_GetSRIOVCapabilities(const char* ifName, std::uint32_t* caps1, std::uint32_t* caps2);
ZV_EXPORT int ZUAPI_GetSRIOVStatus_v2(const char* ifName, std::uint32_t* cna_sriov_status, std::uint32_t* cna_vf1,
                                      std::uint32_t* cna_vf2, std::uint32_t* cna_reserved);
// The values to set are passed by address, so literals cannot be used and the variables may be
// changed by the call.
ZV_EXPORT int ZUAPI_SetSRIOVStatus(const char* ifName, std::uint32_t* cna_sriov_status, std::uint32_t* cna_vf1,
                                   std::uint32_t* cna_vf2, std::uint32_t* cna_reserved);
ZV_EXPORT int ZUAPI_SRIOVGetPfInfo(const char* ifName, CNA_SRIOV_PF_INFO* cna_pfinfo, std::uint32_t* cna_reserved);
ZV_EXPORT int ZUAPI_SRIOVGetVfInfo(const char* ifName, std::uint32_t vf_num, CNA_SRIOV_VF_INFO* cna_vfinfo,
                                   std::uint32_t* cna_reserved);
// vf_count is a number of functions, while vf_num in the calls below picks one of them.
ZV_EXPORT int ZUAPI_SRIOVCreateVfs(const char* ifName, std::uint32_t vf_count, std::uint32_t* cna_reserved);
ZV_EXPORT int ZUAPI_SRIOVSetVfMacAddress(const char* ifName, std::uint32_t vf_num, CNA_MACADDR mac,
                                         std::uint32_t* cna_reserved);
ZV_EXPORT int ZUAPI_SRIOVSetVfPortVlanId(const char* ifName, std::uint32_t vf_num, std::uint32_t vlanId,
                                         std::uint32_t* cna_reserved);
ZV_EXPORT int ZUAPI_SRIOVSetVfAntiMacSpoofChk(const char* ifName, std::uint32_t vf_num, std::uint32_t mac_spoof_status,
                                              std::uint32_t* cna_reserved);
// Minimum first, then maximum, in whatever unit the layer expects; neither is converted on the way
// down.
ZV_EXPORT int ZUAPI_SRIOVSetVfBandwidth(const char* ifName, std::uint32_t vf_num, std::uint32_t min_bw,
                                        std::uint32_t max_bw, std::uint32_t* cna_reserved);
ZV_EXPORT int ZUAPI_SRIOVGetVPortInfo(const char* ifName, CNA_SRIOV_VPORT_INFO* cna_vport, std::uint32_t* cna_reserved);

// Wake-on-LAN, PXE, VLAN and firmware mini-dumps.
ZV_EXPORT int ZUAPI_GetWOLConfigV2(const char* ifName, CNA_WAKEONLAN_CFG* pConfig, std::uint8_t forceNonCache);
ZV_EXPORT int ZUAPI_SetWOLConfig(const char* ifName, CNA_WAKEONLAN_CFG config);
ZV_EXPORT int ZUAPI_GetPXEEnabled(const char* ifName, std::uint8_t* enabled, std::uint8_t forceNonCache);
ZV_EXPORT int ZUAPI_SetPXEEnabled(const char* ifName, std::uint8_t enabled);
ZV_EXPORT int ZUAPI_GetPortVLANIDV2(const char* ifName, std::uint16_t* pPortPhysicalVLANID, std::uint8_t forceNonCache);
// needReset is a single byte, so an int of 256 passed from C arrives as 0. Pass 0 or 1 rather than
// a wider flag value.
ZV_EXPORT int ZUAPI_SetPortVLANID_V2(const char* ifName, std::uint16_t portVLAN_ID, std::uint8_t needReset);
ZV_EXPORT int ZUAPI_cnaGetFwMiniDumpState(const char* ifName, std::uint32_t* cna_state);
// Takes the state by value, where the get call above needs an address to write to.
ZV_EXPORT int ZUAPI_cnaSetFwMiniDumpState(const char* ifName, std::uint32_t cna_state);
ZV_EXPORT int ZUAPI_cnaGetFwMiniDumpCaptureMask(const char* ifName, std::uint32_t* cna_mask);
ZV_EXPORT int ZUAPI_cnaSetFwMiniDumpCaptureMask(const char* ifName, std::uint32_t cna_mask);

// NPAR block of an adapter entry and the NPAR and embedded-switch writes.
ZV_EXPORT int ZUAPI_RefreshNPARInfo(ZUAPI_AdapterEntry* adapter);
ZV_EXPORT int ZUAPI_RefreshNPARStats(ZUAPI_AdapterEntry* adapter);
ZV_EXPORT int ZUAPI_NparSetNparConfig(ZUAPI_AdapterEntry* adapter, const CNA_NPAR_CFG_T* config);
// size_buff describes data and has to be set by the caller, since the first form without it cannot
// tell the layer how much was passed.
ZV_EXPORT int ZUAPI_NparSetNparConfig_V2(ZUAPI_AdapterEntry* adapter, std::uint32_t max_pci_func,
                                         std::uint32_t size_buff, const CNA_NPAR_CFG_V2* data);
ZV_EXPORT int ZUAPI_NparSetESwitchConfig(ZUAPI_AdapterEntry* adapter, const CNA_NPAR_ESW_CFG_T* config);
ZV_EXPORT int ZUAPI_NparSetESwitchConfig_V2(ZUAPI_AdapterEntry* adapter, std::uint32_t max_pci_func,
                                            std::uint32_t size_buff, const CNA_NPAR_ESW_CFG_T_V2* data);
ZV_EXPORT int ZUAPI_NparSetPortMirrorConfig(ZUAPI_AdapterEntry* adapter, const CNA_NPAR_PM_T* config);
ZV_EXPORT int ZUAPI_NparK7XReadActiveNparRegion(ZUAPI_AdapterEntry* adapter, std::uint8_t* region);
ZV_EXPORT int ZUAPI_NparK7XReadActiveNparRegion_V2(ZUAPI_AdapterEntry* adapter, ZUAPI_NPARBuffer* region);
ZV_EXPORT int ZUAPI_NparK7XWriteActiveNparRegion(ZUAPI_AdapterEntry* adapter, const std::uint8_t* region);
// Takes the same buffer type that ZUAPI_NparK7XReadActiveNparRegion_V2 fills, so a region can be
// read, edited and written back without converting it. A buffer from the first form's read is a
// different type and does not fit here.
ZV_EXPORT int ZUAPI_NparK7XWriteActiveNparRegion_V2(ZUAPI_AdapterEntry* adapter, const ZUAPI_NPARBuffer* region);

// The flash of the converged-adapter library's adapter adapterIndex (the
// AdapterIndex of a NIC protocol entry): 0 written; 6 a missing image file
// (the layer is not called) or any failure, whose code goes to the error log.
// Counts as a flash update in progress while it runs.
ZV_EXPORT int ZUAPI_UpdateFlash(std::uint32_t adapterIndex, const char* imagePath, std::uint32_t options);

// Driver parameters.
ZV_EXPORT int ZUAPI_GetNicParams(const char* ifName, ZUAPI_NicParams* params);
// The whole struct is passed by value, so start from ZUAPI_GetNicParams when only some fields
// should change.
ZV_EXPORT int ZUAPI_SetNicParams(const char* ifName, ZUAPI_NicParams params);

// The ping test; the list goes back through ZUAPI_FreeNicPingTestResultList.
ZV_EXPORT ZUAPI_NicPingResult* ZUAPI_NicPingTest(ZUAPI_NicPingTestParams params);
// Returns nothing, so a failure while releasing shows up only in the log. The caller's pointer is
// passed by value and keeps its old value; it must not be used again.
ZV_EXPORT void ZUAPI_FreeNicPingTestResultList(ZUAPI_NicPingResult* list);

}  // extern "C"
