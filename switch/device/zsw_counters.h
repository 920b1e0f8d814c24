#pragma once
// Counters behind their front ends: one implementation per protocol, and the
// reader of the SML counter text.
#include "zsw_connection.h"
#include "zsw_portapi.h"

ZSW_RESULT_T zsw_smlSwitchGetCounters(ZSW_CONNECTION_T* connection, ZSW_SWITCH_COUNTERS* pCounters);
ZSW_RESULT_T zsw_umSwitchGetCounters(ZSW_CONNECTION_T* connection, ZSW_SWITCH_COUNTERS* pCounters);
ZSW_RESULT_T zsw_smlPortGetCounters(ZSW_CONNECTION_T* connection, int portNo, ZSW_PORT_COUNTERS_T* pCounters);
ZSW_RESULT_T zsw_umPortGetCounters(ZSW_CONNECTION_T* connection, int portNo, ZSW_PORT_COUNTERS_T* pCounters);
ZSW_RESULT_T zsw_smlPortClearCounters(ZSW_CONNECTION_T* connection, int portNo);
ZSW_RESULT_T zsw_umSetRateInterval(ZSW_CONNECTION_T* connection, std::uint32_t interval);
ZSW_RESULT_T zsw_umGetRateInterval(ZSW_CONNECTION_T* connection, std::uint32_t* pInterval);

// The port's 64-bit counter text ("Oper.UserPort.<c>.<p>.C64.Counters"):
// fields of 16 hexadecimal digits and a separator. The fields it carries go
// into their counters (the byte totals times 4); a field the text is too
// short to hold gets the not-available marker. Reads no byte past the
// text's terminator.
void zsw_smlReadCounterText(const char* text, ZSW_PORT_COUNTERS_T* pCounters);
