#pragma once
// iSCSI ports behind their front ends, and the two membership tests the
// rest of the library asks before it touches an iSCSI port or gateway blade.
#include "zsw_connection.h"
#include "zsw_portapi.h"

// 0 when portNo is an iSCSI port of an installed gateway blade, else the
// feature test's code, a read failure or 8.
ZSW_RESULT_T zsw_smlIsIPort(ZSW_CONNECTION_T* connection, int portNo);
// 0 when the slot holds an IO blade with iSCSI ports; 8 past the slots, 131
// for another blade.
ZSW_RESULT_T zsw_smlIsIPBlade(ZSW_CONNECTION_T* connection, int slotNo);
ZSW_RESULT_T zsw_smlIPortGetConfig(ZSW_CONNECTION_T* connection, int portNo, ZSW_BOOLEAN_T defaults,
                                   ZSW_IPORT_CONFIG_T* pConfig);
ZSW_RESULT_T zsw_smlIPortSetConfig(ZSW_CONNECTION_T* connection, int portNo, ZSW_IPORT_CONFIG_T config);
ZSW_RESULT_T zsw_smlIPortGetAttributes(ZSW_CONNECTION_T* connection, int portNo, ZSW_IPORT_ATTRIBUTES_T* pAttributes);
ZSW_RESULT_T zsw_smlIPortGetCounters(ZSW_CONNECTION_T* connection, int portNo, ZSW_IPORT_COUNTERS_T* pCounters);
