#pragma once
// The structured inputs of the switch and QoS commands: the switch login
// and address settings (g_sci), the per-virtual-port QoS groups and the
// virtual-fabric priorities, each parsed into the record or list the switch
// and QoS code reads.
#include <cstdint>

extern "C" {

// One "--vp" group of the command line.
typedef struct UservPortQoSParameters {
  std::uint16_t Reserved;
  std::uint8_t vPortWWPN[8];
  // -1 until the group sets them; lock and enable take 0 or 1.
  std::int16_t Lock;
  std::int16_t Enable;
  // 0 priority, 1 bandwidth.
  std::int16_t QoSType;
  // 1 percentage, 2 speed.
  std::int16_t BandwidthType;
  // The priority level (1.0 low, 3.0 medium, 5.0 high), percentage or speed.
  float Value;
  // 0 Gbps, 1 Mbps.
  std::int16_t SpeedUnit;
  struct UservPortQoSParameters* next;
} UservPortQoSParameters;

// 0 when stored, else the refusal's code (the text in message).
int ParseSwitchCommonInputs(const char* option, const char* value, char* message);

// One "--vp" group starting at argument index start: 0 with the entry
// appended, else the refusal's code (status text written).
int ParsevPortQoSParameters(int start);
// 1 when another QoS type was used on this command line, else records type.
int isAnotherQoSTypeAlreadyUsed(int type);
UservPortQoSParameters* CreateNewUservPortQoSParameters(void);
UservPortQoSParameters* BuildUservPortQoSParameters(UservPortQoSParameters* entry);
UservPortQoSParameters* GetUserQoSvPortList(void);
void FreeParsingvPortList(void);
// "--vf" fabric "--pri" priority: 0 with the entry appended to
// g_ParsingVSANList, else the refusal's code.
int ParseVSANQoSParameters(const char* first, const char* fabric, const char* third, const char* priority);

}  // extern "C"

namespace zvcli {

// Wipes and frees the switch record (it holds passwords).
void free_switch_command_info();

}  // namespace zvcli
