#pragma once
// Bandwidth arithmetic of the QoS list: the share figures of one physical
// port's virtual ports, the entry and list setters, the share taking when a
// virtual port asks for more than is free, the validation and commit of a
// new type and value, the adjustment at device scan and the conversions
// between a speed and a percentage of the line rate.
#include <cstdint>

#include "fabric/qos_model.h"

extern "C" {

#define QOS_BW_PERCENTAGE 1
#define QOS_BW_SPEED 2

// One candidate of the share trim: larger values first, then higher IDs.
typedef struct QoSBwCandidate {
  std::uint16_t vPortId;
  std::int16_t value;
} QoSBwCandidate;

// ---- list limits and figures

int SetMaxPercentageBW(QoSvPortList* list, std::int16_t maximum);
int CalculateRemainingPercentageBW(QoSvPortList* list);
std::int16_t GetTotalPercentageBW(const QoSvPortList* list, std::int16_t included);
std::int16_t GetUnlockedPercentBw(const QoSvPortList* list);
std::int16_t GetLockedPercentBw(const QoSvPortList* list);
std::uint8_t GetNumOfUnlockedPorts(const QoSvPortList* list);
std::uint8_t GetNumOfLockedPorts(const QoSvPortList* list);
std::int16_t GetUnlockedReservedPercentBw(const QoSvPortEntry* entry, const QoSvPortList* list);
int CompareBw(const void* a, const void* b);

// ---- entry and list setters

int SetPriority(QoSvPortEntry* entry, std::int16_t value);
int SetQosType(QoSvPortEntry* entry, std::int16_t type);
int SetBwType(QoSvPortEntry* entry, std::int16_t type);
int SetQoSValType(QoSvPortEntry* entry, QoSvPortList* list, std::int16_t value);
int SetListQoSType(QoSvPortList* list, std::int16_t type);
int SetListBwType(QoSvPortList* list, std::int16_t type);
int SetAdapterListQoSType(const std::uint8_t* physicalWwpn, std::int16_t type);
int SetAdapterListQoSBwType(const std::uint8_t* physicalWwpn, std::int16_t type);
int LockVirtualPort(QoSvPortEntry* entry, QoSvPortList* list);
int UnlockVirtualPort(QoSvPortEntry* entry, QoSvPortList* list);
int LockAndEnableVirtualPort(QoSvPortEntry* entry, QoSvPortList* list);
int UnlockAndEnableVirtualPort(QoSvPortEntry* entry, QoSvPortList* list);
int EnableVirtualPort(QoSvPortEntry* entry, QoSvPortList* list);
int DisableVirtualPort(QoSvPortEntry* entry, QoSvPortList* list);
int IsVirtualPortLocked(const QoSvPortEntry* entry);
int IsVirtualPortEnabled(const QoSvPortEntry* entry);

// ---- bandwidth requests

int SetPercentBwFor(QoSvPortEntry* entry, QoSvPortList* list, std::int16_t percent, int* adjusted);
int StealPercentBwFor(QoSvPortEntry* entry, QoSvPortList* list, std::int16_t value);
int StealPercentFromOthers(QoSvPortEntry* entry, QoSvPortList* list, std::int16_t value, float fraction);
std::int16_t GetMaxQoSBandWidthValue(const std::uint8_t* wwpn, std::int16_t type);
int ValidateQoSTypeAndValue(const std::uint8_t* wwpn, std::int16_t type, std::int16_t value, int* adjusted);
int AutoAdjustAndUpdateQoS(const AdapterEntry* entry, std::int16_t type, std::int16_t value, int* adjusted);
int ValidateAndAdjustQoSList(const AdapterEntry* entry, std::int16_t type, std::int16_t value);
int AddjustVirtualPortsQoS(SDMDevice* device);
int GetRemainingPercentageBW(const SDMDevice* device);

// ---- conversions

float GetQoSMaxLineRate(std::uint32_t speedGbps);
std::int16_t SpeedToPercentage(float speedGbps, std::uint32_t portSpeedGbps);
float PercentageToSpeed(std::uint16_t percent, std::uint32_t portSpeedGbps);

}  // extern "C"
