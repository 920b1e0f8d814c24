#pragma once
// The structured inputs of the switch and QoS commands: the switch login
// and address settings (g_sci), the per-virtual-port QoS groups and the
// virtual-fabric priorities, each parsed into the record or list the switch
// and QoS code reads.
#include <cstdint>

#include "fabric/qos_command.h"

extern "C" {

// 0 when stored, else the refusal's code (the text in message).
int ParseSwitchCommonInputs(const char* option, const char* value, char* message);

// One "--vp" group starting at argument index start: 0 with the entry
// appended, else the refusal's code (status text written).
int ParsevPortQoSParameters(int start);
// 1 when another QoS type was used on this command line, else records type.
int isAnotherQoSTypeAlreadyUsed(int type);
UservPortQoSParameters* CreateNewUservPortQoSParameters(void);
UservPortQoSParameters* BuildUservPortQoSParameters(UservPortQoSParameters* entry);
// "--vf" fabric "--pri" priority: 0 with the entry appended to
// g_ParsingVSANList, else the refusal's code.
int ParseVSANQoSParameters(const char* first, const char* fabric, const char* third, const char* priority);

}  // extern "C"

namespace zvcli {

// Wipes and frees the switch record (it holds passwords).
void free_switch_command_info();

}  // namespace zvcli
