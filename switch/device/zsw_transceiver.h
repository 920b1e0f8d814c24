#pragma once
// Transceivers behind their front ends: one implementation per protocol, and
// the readers of the switch's texts about them.
#include "zsw_connection.h"
#include "zsw_portapi.h"
#include "zsw_smlmsg.h"

ZSW_RESULT_T zsw_smlTransceiverGetAttributes(ZSW_CONNECTION_T* connection, int portNo,
                                             ZSW_TRANSCEIVER_ATTRIBUTES_T* pAttributes);
ZSW_RESULT_T zsw_umTransceiverGetAttributes(ZSW_CONNECTION_T* connection, int portNo,
                                            ZSW_TRANSCEIVER_ATTRIBUTES_T* pAttributes);

// A speed list ("1Gb/s, 2Gb/s,4Gb/s"): items split at commas, one blank
// after a comma dropped; at most capacity items are kept, an unknown one as
// ZSW_LINKSPEED_UNKNOWN. Answers the number kept.
int zsw_smlReadMediaSpeeds(const char* text, ZSW_LINKSPEED_T* speeds, int capacity);

// The answers of the diagnostics group (calibration, power measurement, then
// seven per sensor) into the record. A sensor whose valid flag is unreadable
// or not True stays invalid and zero; a required answer that is unreadable
// ends the reading with its error.
ZSW_RESULT_T zsw_smlReadDiagnostics(ZSW_SML_MSGGROUP_T* group, ZSW_TRANSCEIVER_DIAGNOSTICS_T* pDiagnostics);
