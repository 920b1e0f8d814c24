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
