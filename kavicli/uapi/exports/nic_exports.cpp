// The NIC exports: each brackets its layer call with the profiler's lines
// and keeps the layer's exceptions inside the library.
#include "uapi/exports/nic_exports.h"

#include "uapi/exports/export_support.h"
#include "uapi/exports/layer_call.h"
#include "uapi/nic/nic_flash.h"
#include "uapi/nic/nic_inventory.h"
#include "uapi/nic/npar_config.h"

using zuapi_export::layer_call;
using zuapi_export::Profile;

extern "C" {

// layer_call deduces the layer function's type from the name it is given, so functions in
// namespace nic and the global NIC_ ones go through the same path. An overloaded layer function
// would not be deduced without a cast.
int ZUAPI_RefreshLinkProps(ZUAPI_AdapterEntry* adapter) {
  const Profile profile(__func__);
  return layer_call(__func__, nic::RefreshLinkProps, adapter);
}

int ZUAPI_RefreshEthernetStats(ZUAPI_AdapterEntry* adapter) {
  const Profile profile(__func__);
  // A -1 can come from the layer itself or from a caught exception; only the second also leaves
  // the "ended with an exception" line in the log.
  return layer_call(__func__, nic::RefreshEthernetStats, adapter);
}

// statistics is a pointer to a pointer, so the layer can hand back a block of its own choosing
// along with the count. The export neither allocates nor releases that block.
int ZUAPI_GetNICStatistics(ZUAPI_AdapterEntry* adapter, const char* ifName, ZUAPI_NICStatistic** statistics,
                           std::uint32_t* count) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_GetNICStatistics, adapter, ifName, statistics, count);
}

int ZUAPI_GetFCoELinkage(const char* ifName, CNA_FCOE_LINKAGE** records, std::uint32_t* count) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_GetFCoELinkage, ifName, records, count);
}

int ZUAPI_GetIPProperties(const char* ifName, CNA_IF_IP_PROPERTIES** properties) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_GetIPProperties, ifName, properties);
}

// size comes before buffer here, the reverse of the more usual order, and both pointers are passed
// on without being read.
int ZUAPI_GetTransceiverDMIData(const char* ifName, std::uint32_t* size, std::uint8_t* buffer) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_GetTransceiverDMIData, ifName, size, buffer);
}

int ZUAPI_GetLinkProperties(const char* ifName, CNA_LINK_PROPERTIES* link) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_GetLinkProperties, ifName, link);
}

// dumpSize and reserved are neighbours of the same type, so exchanging them would compile without
// a complaint. Both go to the layer, including reserved, whatever its value.
int ZUAPI_NicGetFirmwareDump(ZUAPI_AdapterEntry* adapter, const char* ifName, const char* fileName,
                             std::uint32_t dumpSize, std::uint32_t reserved) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_GetFirmwareDump, adapter, ifName, fileName, dumpSize, reserved);
}

int ZUAPI_NicGetVpd(ZUAPI_AdapterEntry* adapter, const char* ifName, char** text, std::uint32_t* length) {
  const Profile profile(__func__);
  return layer_call(__func__, Nic_GetVpd, adapter, ifName, text, length);
}

// The output record comes first and the image bytes with their size last, while
// ZUAPI_GetAdapterVersions puts its output last. Keep each order as it is, since C callers bind by
// position.
int ZUAPI_GetFlashImageVersion(CNA_IMAGEVERSIONS* versions, const std::uint8_t* image, std::uint32_t size) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_GetFlashImageVersion, versions, image, size);
}

int ZUAPI_GetAdapterVersions(const char* ifName, CNA_IMAGEVERSIONS* versions) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_GetAdapterVersions, ifName, versions);
}

// Three separate outputs (adapters, count and chipIds) are filled by a single layer call, so an
// exception part way through can leave some set and others untouched.
int ZUAPI_GetFlashImageSupportedAdaptersV3(CNA_IMAGE_SUPPORTED_ADAPTER_ENTRY** adapters, std::uint32_t* count,
                                           char** chipIds, const std::uint8_t* image, std::uint32_t size) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_GetFlashImageSupportedAdaptersV3, adapters, count, chipIds, image, size);
}

int ZUAPI_GetPortTestCapabilities(const char* ifName, CNA_PORT_TEST_CAPABILITIES* caps) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_GetPortTestCapabilities, ifName, caps);
}

// config is this call's own copy, so the layer cannot alter the caller's struct through it. The
// handle comes back through test; the export keeps no record of it, so the caller has to hold on
// to it for the stop, destroy and status calls.
int ZUAPI_StartPortTest(const char* ifName, CNA_PORT_TEST_CFG config, CNA_HANDLE* test) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_StartPortTest, ifName, config, test);
}

// Calls only the layer's stop function; destroying the test is left to a separate call of
// ZUAPI_DestroyPortTest.
int ZUAPI_StopPortTest(CNA_HANDLE test) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_StopPortTest, test);
}

int ZUAPI_DestroyPortTest(CNA_HANDLE test) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_DestroyPortTest, test);
}

// The handle is passed by value, so asking for the status cannot change the caller's copy of it.
int ZUAPI_GetPortTestStatus(CNA_HANDLE test, CNA_PORT_TEST_STATUS* status) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_GetPortTestStatus, test, status);
}

// Despite its name, unused is still forwarded, because the layer function takes it as its first
// argument; dropping it here would no longer match that signature.
int ZUAPI_GetSRIOVStatus(void* unused, const char* ifName, std::uint32_t* status) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_GetSRIOVStatus, unused, ifName, status);
}

int ZUAPI_GetNICDCBXParams(void* unused, const char* ifName, std::uint8_t** buffer, std::uint32_t* pBufferSize) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_GetNICDCBXParams, unused, ifName, buffer, pBufferSize);
}

int ZUAPI_GetDCBXConfig(const char* ifName, CNA_DCBX_PORT_CONFIG* dcbxConfig) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_GetDCBXConfig, ifName, dcbxConfig);
}

// The record is const here, whereas ZUAPI_GetDCBXConfig takes a writable one: this call cannot be
// relied on to bring adjusted settings back to the caller.
int ZUAPI_SetDCBXConfig(const char* ifName, const CNA_DCBX_PORT_CONFIG* dcbxConfig) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_SetDCBXConfig, ifName, dcbxConfig);
}

int ZUAPI_GetSRIOVCapabilities(const char* ifName, std::uint32_t* caps1, std::uint32_t* caps2) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_GetSRIOVCapabilities, ifName, caps1, caps2);
}

// Four pointers of the same type follow ifName, so the compiler cannot catch a mix-up. The order
// is status, vf1, vf2, reserved, and ZUAPI_SetSRIOVStatus uses the same one.
int ZUAPI_GetSRIOVStatus_v2(const char* ifName, std::uint32_t* cna_sriov_status, std::uint32_t* cna_vf1,
                            std::uint32_t* cna_vf2, std::uint32_t* cna_reserved) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_GetSRIOVStatus_v2, ifName, cna_sriov_status, cna_vf1, cna_vf2, cna_reserved);
}

// The set call also takes its values by pointer to non-const, so the layer may overwrite what the
// caller passed in.
int ZUAPI_SetSRIOVStatus(const char* ifName, std::uint32_t* cna_sriov_status, std::uint32_t* cna_vf1,
                         std::uint32_t* cna_vf2, std::uint32_t* cna_reserved) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_SetSRIOVStatus, ifName, cna_sriov_status, cna_vf1, cna_vf2, cna_reserved);
}

int ZUAPI_SRIOVGetPfInfo(const char* ifName, CNA_SRIOV_PF_INFO* cna_pfinfo, std::uint32_t* cna_reserved) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_SRIOVGetPfInfo, ifName, cna_pfinfo, cna_reserved);
}

// vf_num is not compared with any count of virtual functions here; a number out of range is for
// the layer to answer.
int ZUAPI_SRIOVGetVfInfo(const char* ifName, std::uint32_t vf_num, CNA_SRIOV_VF_INFO* cna_vfinfo,
                         std::uint32_t* cna_reserved) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_SRIOVGetVfInfo, ifName, vf_num, cna_vfinfo, cna_reserved);
}

int ZUAPI_SRIOVCreateVfs(const char* ifName, std::uint32_t vf_count, std::uint32_t* cna_reserved) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_SRIOVCreateVfs, ifName, vf_count, cna_reserved);
}

// mac is a struct passed by value, so it needs no lifetime beyond the call.
int ZUAPI_SRIOVSetVfMacAddress(const char* ifName, std::uint32_t vf_num, CNA_MACADDR mac, std::uint32_t* cna_reserved) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_SRIOVSetVfMacAddress, ifName, vf_num, mac, cna_reserved);
}

// vf_num and vlanId have the same type, and swapping them would compile and address a different
// virtual function.
int ZUAPI_SRIOVSetVfPortVlanId(const char* ifName, std::uint32_t vf_num, std::uint32_t vlanId,
                               std::uint32_t* cna_reserved) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_SRIOVSetVfPortVlanId, ifName, vf_num, vlanId, cna_reserved);
}

int ZUAPI_SRIOVSetVfAntiMacSpoofChk(const char* ifName, std::uint32_t vf_num, std::uint32_t mac_spoof_status,
                                    std::uint32_t* cna_reserved) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_SRIOVSetVfAntiMacSpoofChk, ifName, vf_num, mac_spoof_status, cna_reserved);
}

// With vf_num 2, min_bw 10 and max_bw 40, the layer receives exactly 2, 10, 40. Nothing here
// checks that the minimum is not above the maximum, and all three share one type, so their order
// is the only thing that tells them apart.
int ZUAPI_SRIOVSetVfBandwidth(const char* ifName, std::uint32_t vf_num, std::uint32_t min_bw, std::uint32_t max_bw,
                              std::uint32_t* cna_reserved) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_SRIOVSetVfBandwidth, ifName, vf_num, min_bw, max_bw, cna_reserved);
}

int ZUAPI_SRIOVGetVPortInfo(const char* ifName, CNA_SRIOV_VPORT_INFO* cna_vport, std::uint32_t* cna_reserved) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_SRIOVGetVPortInfo, ifName, cna_vport, cna_reserved);
}

int ZUAPI_GetWOLConfigV2(const char* ifName, CNA_WAKEONLAN_CFG* pConfig, std::uint8_t forceNonCache) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_GetWOLConfigV2, ifName, pConfig, forceNonCache);
}

// Takes the whole config by value, so a caller that wants to change one field has to fill in the
// others too, for example from ZUAPI_GetWOLConfigV2.
int ZUAPI_SetWOLConfig(const char* ifName, CNA_WAKEONLAN_CFG config) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_SetWOLConfig, ifName, config);
}

int ZUAPI_GetPXEEnabled(const char* ifName, std::uint8_t* enabled, std::uint8_t forceNonCache) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_GetPXEEnabled, ifName, enabled, forceNonCache);
}

int ZUAPI_SetPXEEnabled(const char* ifName, std::uint8_t enabled) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_SetPXEEnabled, ifName, enabled);
}

int ZUAPI_GetPortVLANIDV2(const char* ifName, std::uint16_t* pPortPhysicalVLANID, std::uint8_t forceNonCache) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_GetPortVLANIDV2, ifName, pPortPhysicalVLANID, forceNonCache);
}

// needReset is handed down like any other argument; the export performs no reset itself.
int ZUAPI_SetPortVLANID_V2(const char* ifName, std::uint16_t portVLAN_ID, std::uint8_t needReset) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_SetPortVLANID_V2, ifName, portVLAN_ID, needReset);
}

int ZUAPI_cnaGetFwMiniDumpState(const char* ifName, std::uint32_t* cna_state) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_cnaGetFwMiniDumpState, ifName, cna_state);
}

int ZUAPI_cnaSetFwMiniDumpState(const char* ifName, std::uint32_t cna_state) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_cnaSetFwMiniDumpState, ifName, cna_state);
}

// Reads into *cna_mask, while the set call below takes the mask by value; the mini-dump state pair
// is split in the same way.
int ZUAPI_cnaGetFwMiniDumpCaptureMask(const char* ifName, std::uint32_t* cna_mask) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_cnaGetFwMiniDumpCaptureMask, ifName, cna_mask);
}

int ZUAPI_cnaSetFwMiniDumpCaptureMask(const char* ifName, std::uint32_t cna_mask) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_cnaSetFwMiniDumpCaptureMask, ifName, cna_mask);
}

// adapter is writable and the return value is only a code, so the NPAR block can reach the caller
// only through the entry.
int ZUAPI_RefreshNPARInfo(ZUAPI_AdapterEntry* adapter) {
  const Profile profile(__func__);
  return layer_call(__func__, nic::RefreshNPARInfo, adapter);
}

int ZUAPI_RefreshNPARStats(ZUAPI_AdapterEntry* adapter) {
  const Profile profile(__func__);
  return layer_call(__func__, nic::RefreshNPARStats, adapter);
}

int ZUAPI_NparSetNparConfig(ZUAPI_AdapterEntry* adapter, const CNA_NPAR_CFG_T* config) {
  const Profile profile(__func__);
  return layer_call(__func__, nic::NparSetNparConfig, adapter, config);
}

// Unlike the first form, this one carries max_pci_func and size_buff beside the data. The export
// does not compare size_buff with the size of CNA_NPAR_CFG_V2, and the two numbers share a type,
// so their order matters.
int ZUAPI_NparSetNparConfig_V2(ZUAPI_AdapterEntry* adapter, std::uint32_t max_pci_func, std::uint32_t size_buff,
                               const CNA_NPAR_CFG_V2* data) {
  const Profile profile(__func__);
  return layer_call(__func__, nic::NparSetNparConfig_V2, adapter, max_pci_func, size_buff, data);
}

int ZUAPI_NparSetESwitchConfig(ZUAPI_AdapterEntry* adapter, const CNA_NPAR_ESW_CFG_T* config) {
  const Profile profile(__func__);
  return layer_call(__func__, nic::NparSetESwitchConfig, adapter, config);
}

int ZUAPI_NparSetESwitchConfig_V2(ZUAPI_AdapterEntry* adapter, std::uint32_t max_pci_func, std::uint32_t size_buff,
                                  const CNA_NPAR_ESW_CFG_T_V2* data) {
  const Profile profile(__func__);
  return layer_call(__func__, nic::NparSetESwitchConfig_V2, adapter, max_pci_func, size_buff, data);
}

int ZUAPI_NparSetPortMirrorConfig(ZUAPI_AdapterEntry* adapter, const CNA_NPAR_PM_T* config) {
  const Profile profile(__func__);
  return layer_call(__func__, nic::NparSetPortMirrorConfig, adapter, config);
}

// region is a bare byte pointer with no length, so the caller must provide as many bytes as the
// layer's region format needs. The V2 form takes a ZUAPI_NPARBuffer instead, which the compiler
// can at least check by type.
int ZUAPI_NparK7XReadActiveNparRegion(ZUAPI_AdapterEntry* adapter, std::uint8_t* region) {
  const Profile profile(__func__);
  return layer_call(__func__, nic::NparK7XReadActiveNparRegion, adapter, region);
}

int ZUAPI_NparK7XReadActiveNparRegion_V2(ZUAPI_AdapterEntry* adapter, ZUAPI_NPARBuffer* region) {
  const Profile profile(__func__);
  return layer_call(__func__, nic::NparK7XReadActiveNparRegion_V2, adapter, region);
}

// The const pointer marks region as input only, the mirror of the read call.
int ZUAPI_NparK7XWriteActiveNparRegion(ZUAPI_AdapterEntry* adapter, const std::uint8_t* region) {
  const Profile profile(__func__);
  return layer_call(__func__, nic::NparK7XWriteActiveNparRegion, adapter, region);
}

int ZUAPI_NparK7XWriteActiveNparRegion_V2(ZUAPI_AdapterEntry* adapter, const ZUAPI_NPARBuffer* region) {
  const Profile profile(__func__);
  return layer_call(__func__, nic::NparK7XWriteActiveNparRegion_V2, adapter, region);
}

int ZUAPI_GetNicParams(const char* ifName, ZUAPI_NicParams* params) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_GetParams, ifName, params);
}

// params travels by value into the export, and the layer call is made on that copy, so changes
// made there do not show in the caller's struct.
int ZUAPI_SetNicParams(const char* ifName, ZUAPI_NicParams params) {
  const Profile profile(__func__);
  return layer_call(__func__, NIC_SetParams, ifName, params);
}

// The result type is a pointer, so layer_call picks its null branch for an exception; a -1 would
// not convert. A null list can therefore mean that the layer threw.
ZUAPI_NicPingResult* ZUAPI_NicPingTest(ZUAPI_NicPingTestParams params) {
  const Profile profile(__func__);
  return layer_call(__func__, nic::Nic_PingTest, params);
}

// The layer function returns nothing, so layer_call compiles in neither of its failure returns:
// after an exception it logs and simply ends, and the caller gets no sign of it.
void ZUAPI_FreeNicPingTestResultList(ZUAPI_NicPingResult* list) {
  const Profile profile(__func__);
  layer_call(__func__, nic::Nic_FreeNicPingTestResultList, list);
}

int ZUAPI_UpdateFlash(std::uint32_t adapterIndex, const char* imagePath, std::uint32_t options) {
  const Profile profile(__func__);
  // Counted before the file check, so the change poller stays quiet from
  // the first step of the update to its last.
  const zuapi_export::FlashUpdate updating;
  // The failure line names the export, not the layer function.
  if (!zuapi_export::file_exists(imagePath)) return zuapi_export::map_failure(__func__, zuapi_export::kFileMissing);
  // Reached only when the file test passed, so a missing image leaves neither this line nor the
  // one after the call. The layer function's name is a literal in both lines and has to follow a
  // rename by hand.
  LogDebug("ZUAPI", __LINE__, "%s(): Before calling %s()", __func__, "doUpdateFlash");
  // The result is kept rather than returned at once, because the line after the call and the
  // mapping of the code still have to follow.
  const int rc = layer_call(__func__, nic::doUpdateFlash, adapterIndex, imagePath, options);
  // Written even when the layer throws, since layer_call has already turned the exception into -1
  // by then.
  LogDebug("ZUAPI", __LINE__, "%s(): After calling %s()", __func__, "doUpdateFlash");
  // Covers the -1 of a caught exception as well as the layer's own codes, so the caller sees the
  // mapped result and not rc. The mapping runs before updating and profile are destroyed, so it
  // still falls within the counted update.
  return zuapi_export::map_failure(__func__, rc);
}

}  // extern "C"
