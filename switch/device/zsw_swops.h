#pragma once
// Switch-wide actions behind their front ends: fault lists, inter-CPU link
// status, switch-over, the support file, resets, shutdown, beacon, donor
// groups; and the wait for one switch notification the firmware load and the
// tests share.
#include <cstdint>

#include "zsw_api.h"
#include "zsw_connection.h"

// Waits for an event the predicate accepts until timeoutMs (unscaled) has
// passed, listening again after every other wake-up: unrelated notifications
// never end the wait. The event is freed by the caller.
ZSW_RESULT_T zsw_swWaitForEvent(ZSW_CONNECTION_T* connection, ZSW_LISTEN_CALLBACK_T predicate, void* data,
                                std::uint32_t timeoutMs, ZSW_EVENTOBJ_T** event);

// One fault value "timestamp|name|description" (a 28-character time stamp
// with its zone word) into a record; 38 for any other shape.
ZSW_RESULT_T zsw_smlParseFaultValue(const char* value, ZSW_FAULT_RECORD_T* record);

ZSW_RESULT_T zsw_smlSwitchGetFaultList(ZSW_CONNECTION_T* connection, int* pFaultCount, ZSW_FAULT_RECORD_T** pFaultList);
ZSW_RESULT_T zsw_smlBladeGetFaultList(ZSW_CONNECTION_T* connection, int slotNo, int* pFaultCount,
                                      ZSW_FAULT_RECORD_T** pFaultList);
ZSW_RESULT_T zsw_smlGetInterconnectStatus(ZSW_CONNECTION_T* connection, ZSW_INTERCONNECT_STATUS_T** pStatus, int* pCnt);
ZSW_RESULT_T zsw_smlSwitchOver(ZSW_CONNECTION_T* connection);
ZSW_RESULT_T zsw_smlGetSupportFile(ZSW_CONNECTION_T* connection, std::uint8_t** imageBuf, int* imageSize,
                                   ZSW_DUMPSUPPORT_CALLBACK_T callback);
int zsw_compareSupportComplete(const ZSW_EVENTOBJ_T* pEventObj, void* compareData);
ZSW_RESULT_T zsw_smlSwitchForceReset(ZSW_CONNECTION_T* connection);
ZSW_RESULT_T zsw_smlSwitchForcePostReset(ZSW_CONNECTION_T* connection);
ZSW_RESULT_T zsw_smlSwitchForceHotReset(ZSW_CONNECTION_T* connection);
ZSW_RESULT_T zsw_smlSwitchForceShutdown(ZSW_CONNECTION_T* connection);
ZSW_RESULT_T zsw_umSwitchForceReset(ZSW_CONNECTION_T* connection);
ZSW_RESULT_T zsw_smlSwitchGetBeacon(ZSW_CONNECTION_T* connection, ZSW_BEACON_STATUS_T* pStatus);
ZSW_RESULT_T zsw_umSwitchGetBeacon(ZSW_CONNECTION_T* connection, ZSW_BEACON_STATUS_T* pStatus);
ZSW_RESULT_T zsw_smlSwitchSetBeacon(ZSW_CONNECTION_T* connection, ZSW_BEACON_STATUS_T status);
ZSW_RESULT_T zsw_umSwitchSetBeacon(ZSW_CONNECTION_T* connection, ZSW_BEACON_STATUS_T status);
ZSW_RESULT_T zsw_smlSwitchGetDonorGroups(ZSW_CONNECTION_T* connection, int* pGroupCount, ZSW_DONOR_GROUP_T** pGroupList);
ZSW_RESULT_T zsw_umSwitchGetDonorGroups(ZSW_CONNECTION_T* connection, int* pGroupCount, ZSW_DONOR_GROUP_T** pGroupList);
