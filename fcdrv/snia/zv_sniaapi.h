#pragma once
// The library as a vendor library of the SNIA Common HBA API: the two
// registration entry points that hand the loader our handler tables, and
// the library, adapter, attribute and fixed-answer handlers (statistics and
// link services: zv_sniaapi_stats.h; SCSI and target mapping:
// zv_sniaapi_scsi.h). Handles are the device handles of the port list (instance
// + 1, never 0); adapter names are "zelvor-<model>-<instance>". The
// handlers keep no state of their own.
#include <cstddef>
#include <cstdint>

#include "snia/zv_csup.h"

#include <vendorhbaapi.h>

#include "zv/export.h"
#include "ports/zv_api_records.h"
#include "snia/zv_sniaapi_scsi.h"
#include "snia/zv_sniaapi_stats.h"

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

}  // extern "C"
