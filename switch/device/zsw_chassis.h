#pragma once
// Chassis attributes behind their front end: one implementation per protocol.
#include "zsw_connection.h"
#include "zsw_portapi.h"
#include "zsw_utmsg.h"

ZSW_RESULT_T zsw_smlChassisGetAttributes(ZSW_CONNECTION_T* connection, int chassisNo,
                                         ZSW_CHASSIS_ATTRIBUTES_T* pAttributes);
ZSW_RESULT_T zsw_umChassisGetAttributes(ZSW_CONNECTION_T* connection, int chassisNo,
                                        ZSW_CHASSIS_ATTRIBUTES_T* pAttributes);
// The power supplies and fans of the older platform's sensor table; the
// table holds 12 entries whatever count it claims.
void zsw_umReadChassisSensors(const ZSW_GET_CHASSIS_SENSORS_RET_T& table, std::uint32_t revision,
                              ZSW_CHASSIS_ATTRIBUTES_T* pAttributes);
