#pragma once
// NPAR and embedded-switch settings of an adapter, written through the
// interface its NPAR block names (the management function's when one was
// found). 0 done; 2 a missing adapter entry or record; 22 the interface does
// not answer; 5 the library refused (its status is logged). The block is not
// re-read: the host refreshes it.
#include <cstdint>

#include "cna/cnaapi.h"
#include "uapi/zuapi_records.h"

namespace nic {

int NparSetNparConfig(ZUAPI_AdapterEntry* adapter, const CNA_NPAR_CFG_T* config);
int NparSetNparConfig_V2(ZUAPI_AdapterEntry* adapter, std::uint32_t max_pci_func, std::uint32_t size_buff,
                         const CNA_NPAR_CFG_V2* data);
int NparSetESwitchConfig(ZUAPI_AdapterEntry* adapter, const CNA_NPAR_ESW_CFG_T* config);
int NparSetESwitchConfig_V2(ZUAPI_AdapterEntry* adapter, std::uint32_t max_pci_func, std::uint32_t size_buff,
                            const CNA_NPAR_ESW_CFG_T_V2* data);
int NparSetPortMirrorConfig(ZUAPI_AdapterEntry* adapter, const CNA_NPAR_PM_T* config);
// The 2048-byte region into the caller's buffer; keeps the block's bit 0x20
// in step with the outcome.
int NparK7XReadActiveNparRegion(ZUAPI_AdapterEntry* adapter, std::uint8_t* region);
// Releases what the record held before; the new data is the caller's.
int NparK7XReadActiveNparRegion_V2(ZUAPI_AdapterEntry* adapter, ZUAPI_NPARBuffer* region);
int NparK7XWriteActiveNparRegion(ZUAPI_AdapterEntry* adapter, const std::uint8_t* region);
int NparK7XWriteActiveNparRegion_V2(ZUAPI_AdapterEntry* adapter, const ZUAPI_NPARBuffer* region);

}  // namespace nic
