#pragma once
// The change form of the QoS command: the per-virtual-port requests (lock,
// enable, priority, bandwidth by percentage or speed) and the per-fabric
// priorities parsed from the command line, validated and applied to the
// QoS list, the adapter-port list and the alias preference file, with one
// message per request on the console or in the XML report.
#include <cstdint>

#include "fcmodel/devicedb.h"

extern "C" {

#define QOS_BW_SPEED_GBPS 0
#define QOS_BW_SPEED_MBPS 1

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

// The "--vp" groups the command line parsed, in order, and their release.
UservPortQoSParameters* GetUserQoSvPortList(void);
void FreeParsingvPortList(void);

// Every virtual-port request in order; the status of the last one handled.
int UpdateVirtualPorts(SDMDevice* physical);
// Validates one request and applies its type and value.
int ValidateQoSvPortUpdateOptions(SDMDevice* physical, UservPortQoSParameters* request, int* adjusted);
// Lock, enable, type and value of one virtual port; -1 for type, lock or
// enable leaves that item as it is.
int SetvPortQoS(SDMDevice* device, std::int16_t type, std::int16_t lock, std::int16_t enable, std::int16_t value);
// Every virtual-fabric priority request; the status of the last one.
int UpdateVirtualFabrics(SDMDevice* physical);

// The QoS settings of the physical port's virtual ports that take QoS (all,
// or the one the parsed options name), as percentages or, with view type 2,
// speeds; text or one XML document. 0; 283 when the port has none; 284 when
// the named one is not among them.
int ListQoSVirtualPorts(SDMDevice* physical);
// The QoS priorities of the virtual fabrics (all, or the one parsed); 0, or
// 410 when the named fabric does not exist.
int ListQoSVirtualFabrics(SDMDevice* physical);

}  // extern "C"
