#pragma once
// Switch device operations behind their front ends: one implementation per
// protocol, reached only through the exported zsw_sw calls.
#include "zsw_api.h"
#include "zsw_connection.h"

ZSW_RESULT_T zsw_smlSwitchGetAttributes(ZSW_CONNECTION_T* connection, ZSW_SWITCH_ATTRIBUTES_T* pAttributes);
ZSW_RESULT_T zsw_umSwitchGetAttributes(ZSW_CONNECTION_T* connection, ZSW_SWITCH_ATTRIBUTES_T* pAttributes);
ZSW_RESULT_T zsw_smlSwitchGetConfig(ZSW_CONNECTION_T* connection, ZSW_BOOLEAN_T defaults, ZSW_SWITCH_CONFIG_T* pConfig);
ZSW_RESULT_T zsw_umSwitchGetConfig(ZSW_CONNECTION_T* connection, ZSW_BOOLEAN_T defaults, ZSW_SWITCH_CONFIG_T* pConfig);
ZSW_RESULT_T zsw_smlSwitchSetConfig(ZSW_CONNECTION_T* connection, ZSW_SWITCH_CONFIG_T config);
ZSW_RESULT_T zsw_umSwitchSetConfig(ZSW_CONNECTION_T* connection, ZSW_SWITCH_CONFIG_T config);

// Account lists; the caller frees the array (also after a failure).
ZSW_RESULT_T zsw_smlUserGetList(ZSW_CONNECTION_T* connection, int* count, ZSW_USER_INFO_T** list);
ZSW_RESULT_T zsw_smlCurrUserList(ZSW_CONNECTION_T* connection, int* count, ZSW_USERNAME_T** list);
ZSW_RESULT_T zsw_umUserGetList(ZSW_CONNECTION_T* connection, int* count, ZSW_USER_INFO_T** list);

// The setup write sequence of a category ("System", "Services", "Snmp")
// around count value commands.
ZSW_RESULT_T zsw_swSetupWrite(ZSW_CONNECTION_T* connection, const char* category, const char* const* values, int count);

// Which implementation a front end hands its work to.
enum class ZswRoute { Sml, Um, Unsupported };
ZswRoute zsw_swRoute(ZSW_CONNECTION_T* connection);

// SNMP settings, services, clock and environment, operating mode: one
// implementation per protocol behind the exported front ends.
ZSW_RESULT_T zsw_smlSnmpGetConfig(ZSW_CONNECTION_T* connection, ZSW_BOOLEAN_T defaults, ZSW_SNMP_CONFIG_T* config);
ZSW_RESULT_T zsw_umSnmpGetConfig(ZSW_CONNECTION_T* connection, ZSW_BOOLEAN_T defaults, ZSW_SNMP_CONFIG_T* config);
ZSW_RESULT_T zsw_smlSnmpSetConfig(ZSW_CONNECTION_T* connection, const ZSW_SNMP_CONFIG_T& config);
ZSW_RESULT_T zsw_umSnmpSetConfig(ZSW_CONNECTION_T* connection, const ZSW_SNMP_CONFIG_T& config);
ZSW_RESULT_T zsw_smlGetSetupCapabilities(ZSW_CONNECTION_T* connection, ZSW_SWITCH_SETUP_CAPS_T* caps);
ZSW_RESULT_T zsw_umGetSetupCapabilities(ZSW_CONNECTION_T* connection, ZSW_SWITCH_SETUP_CAPS_T* caps);
ZSW_RESULT_T zsw_smlServicesGetConfig(ZSW_CONNECTION_T* connection, ZSW_BOOLEAN_T defaults, ZSW_SERVICES_CONFIG_T* config);
ZSW_RESULT_T zsw_smlServicesSetConfig(ZSW_CONNECTION_T* connection, const ZSW_SERVICES_CONFIG_T& config);
ZSW_RESULT_T zsw_smlNTPGetConfig(ZSW_CONNECTION_T* connection, ZSW_BOOLEAN_T defaults, ZSW_NTP_CONFIG_T* config);
ZSW_RESULT_T zsw_smlNTPSetConfig(ZSW_CONNECTION_T* connection, const ZSW_NTP_CONFIG_T& config);
ZSW_RESULT_T zsw_smlTempMonGetConfig(ZSW_CONNECTION_T* connection, ZSW_BOOLEAN_T defaults, ZSW_TEMP_MON_CONFIG_T* config);
ZSW_RESULT_T zsw_smlTempMonSetConfig(ZSW_CONNECTION_T* connection, const ZSW_TEMP_MON_CONFIG_T& config);
ZSW_RESULT_T zsw_smlGetSwitchDate(ZSW_CONNECTION_T* connection, long int* date);
ZSW_RESULT_T zsw_smlSetSwitchDate(ZSW_CONNECTION_T* connection, long int date);
ZSW_RESULT_T zsw_smlGetSwitchDateTime(ZSW_CONNECTION_T* connection, ZSW_DATETIME_T* dateTime);
ZSW_RESULT_T zsw_smlSetSwitchDateTime(ZSW_CONNECTION_T* connection, const ZSW_DATETIME_T& dateTime);
ZSW_RESULT_T zsw_smlGetSwitchTimeZoneID(ZSW_CONNECTION_T* connection, ZSW_STRING_T* id);
ZSW_RESULT_T zsw_smlSetSwitchTimeZoneID(ZSW_CONNECTION_T* connection, const char* id);
// The list is released with zsw_libFreeMemory; after a failure it is gone.
ZSW_RESULT_T zsw_smlGetTimeZoneIdentifiers(ZSW_CONNECTION_T* connection, int* count, ZSW_STRING_T** list);
ZSW_RESULT_T zsw_smlGetOperatingMode(ZSW_CONNECTION_T* connection, ZSW_OPERATING_MODE_T* mode);
ZSW_RESULT_T zsw_smlSetOperatingMode(ZSW_CONNECTION_T* connection, ZSW_OPERATING_MODE_T mode);
// RADIUS servers of an SML switch into a cleared record.
ZSW_RESULT_T zsw_smlRadiusGetConfig(ZSW_CONNECTION_T* connection, ZSW_RADIUS_CONFIG_T* config);

// A switch date text of exactly length characters: 24 ("Tue Mar 04 05:06:07
// 2025") or 28 (with a zone before the year on firmware above 0x04FFFFFF,
// and a weekday that must be known). 9 for a text of another length.
ZSW_RESULT_T zsw_swParseDateString(const char* text, int length, std::uint32_t revision, ZSW_DATETIME_T* out);
