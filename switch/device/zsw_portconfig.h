#pragma once
// Port configuration behind its front ends: one implementation per protocol.
#include <cstdint>

#include "zsw_connection.h"
#include "zsw_portapi.h"
#include "zsw_smlmsg.h"
#include "zsw_utmsg.h"

ZSW_RESULT_T zsw_smlPortGetConfigCaps(ZSW_CONNECTION_T* connection, int portNo, ZSW_PORT_CONFIG_CAPS_T* pCaps);
ZSW_RESULT_T zsw_umPortGetConfigCaps(ZSW_CONNECTION_T* connection, int portNo, ZSW_PORT_CONFIG_CAPS_T* pCaps);
ZSW_RESULT_T zsw_smlPortGetConfig(ZSW_CONNECTION_T* connection, int portNo, ZSW_BOOLEAN_T defaults,
                                  ZSW_PORT_CONFIG_T* pConfig);
ZSW_RESULT_T zsw_umPortGetConfig(ZSW_CONNECTION_T* connection, int portNo, ZSW_BOOLEAN_T defaults,
                                 ZSW_PORT_CONFIG_T* pConfig);
ZSW_RESULT_T zsw_smlPortSetConfig(ZSW_CONNECTION_T* connection, int portNo, ZSW_PORT_CONFIG_T config);
ZSW_RESULT_T zsw_umPortSetConfig(ZSW_CONNECTION_T* connection, int portNo, ZSW_PORT_CONFIG_T config);
// Administrative type of one port of the older platform (G and GL as 1,
// Donor as 6; any other type 9 and nothing sent).
ZSW_RESULT_T zsw_umSetAdminPortType(ZSW_CONNECTION_T* connection, int portNo, ZSW_PORTTYPE_T portType);

// The configuration edit around a group of set commands: admin rights, edit,
// the group, save and activate (or cancel), release; the first failure wins.
ZSW_RESULT_T zsw_smlWriteConfigGroup(ZSW_CONNECTION_T* connection, ZSW_SML_MSGGROUP_T* group);
// Items of a "," separated option list (blanks around an item dropped),
// each converted, at most capacity of them; a null text has none.
int zsw_smlReadOptionList(const char* text, std::int32_t (*convert)(const char*), std::int32_t* out, int capacity);
