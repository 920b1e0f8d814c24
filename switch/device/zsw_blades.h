#pragma once
// Blade operations behind their front ends: one implementation per protocol.
#include <cstdint>

#include "zsw_connection.h"
#include "zsw_portapi.h"
#include "zsw_utmsg.h"

ZSW_RESULT_T zsw_smlBladeGetConfig(ZSW_CONNECTION_T* connection, ZSW_BOOLEAN_T defaults, int slotNo,
                                   ZSW_BLADE_CONFIG_T* pConfig);
ZSW_RESULT_T zsw_smlBladeSetConfig(ZSW_CONNECTION_T* connection, int slotNo, ZSW_BLADE_CONFIG_T config);
ZSW_RESULT_T zsw_smlBladeForceReset(ZSW_CONNECTION_T* connection, int slotNo);
ZSW_RESULT_T zsw_smlBladeResetIPorts(ZSW_CONNECTION_T* connection, int slotNo);
ZSW_RESULT_T zsw_smlBladeGetBeacon(ZSW_CONNECTION_T* connection, int slotNo, ZSW_BEACON_STATUS_T* pStatus);
ZSW_RESULT_T zsw_smlBladeSetBeacon(ZSW_CONNECTION_T* connection, int slotNo, ZSW_BEACON_STATUS_T status);
ZSW_RESULT_T zsw_smlBladeGetAttributes(ZSW_CONNECTION_T* connection, int slotNo, ZSW_BLADE_ATTRIBUTES_T* pAttributes);
ZSW_RESULT_T zsw_umBladeGetAttributes(ZSW_CONNECTION_T* connection, int slotNo, ZSW_BLADE_ATTRIBUTES_T* pAttributes);

// A sensor count as the switch writes it (decimal, 0x hexadecimal or 0
// octal), cut to the record's nine sensors; negative reads as none.
std::int32_t zsw_smlSensorCount(const char* text);
// The older platform's temperature word (degrees Fahrenheit, signed) in
// whole degrees Celsius.
std::int32_t zsw_umFahrenheitToCelsius(std::uint32_t word);
// The blade of an older-platform switch from its three replies, into a
// cleared record.
void zsw_umReadBladeAttributes(const ZSW_GET_CHASSIS_INFO_RET_T& info, const ZSW_GET_VER_RET_T& version,
                               const ZSW_GET_CHASSIS_SENSORS_RET_T& sensors, ZSW_BLADE_ATTRIBUTES_T* pAttributes);
