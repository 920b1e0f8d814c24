#pragma once
// The fabric configuration service behind its front ends, and the in-band
// reach of other switches that the fabric services share.
#include "zsw_connection.h"
#include "zsw_fabricapi.h"

// The fabric's switches through one connection; extended fills the names
// and management addresses the list lacks. The caller frees the array.
ZSW_RESULT_T zsw_smlGetSwitchList(ZSW_CONNECTION_T* connection, ZSW_BOOLEAN_T extended, int* count,
                                  ZSW_FCS_SWITCH_T** list);
ZSW_RESULT_T zsw_umGetSwitchList(ZSW_CONNECTION_T* connection, ZSW_BOOLEAN_T extended, int* count,
                                 ZSW_FCS_SWITCH_T** list);
ZSW_RESULT_T zsw_smlGetFabricName(ZSW_CONNECTION_T* connection, std::uint8_t* name);
ZSW_RESULT_T zsw_umGetFabricName(ZSW_CONNECTION_T* connection, std::uint8_t* name);
// The record's LogicalName and MgmtAddress, read from the switch it names.
ZSW_RESULT_T zsw_swGetExtSwitchInfo(ZSW_CONNECTION_T* connection, ZSW_FCS_SWITCH_T* record);

// The Fibre Channel address of the fabric's switch with this WWN (35 when
// the fabric has none).
ZSW_RESULT_T zsw_cnGetFCAddrFromWWN(ZSW_CONNECTION_T* connection, const std::uint8_t* wwn, ZSW_FCADDR_T* fcAddr);
// An in-band connection for one read, with the library's own account
// (settings zsw.inband.user and zsw.inband.password); null on failure.
ZSW_RESULT_T zsw_cnInternalConnect(ZSW_CONNECTION_T* connection, const std::uint8_t* wwn, ZSW_CONNECTION_T** out);
