#pragma once
// The ELS echo test: ECHO frames from one port to a destination port (by
// default the switch the port is attached to), in iterations of as many
// 252-byte frames as the payload size holds in 256-byte units, each frame
// reported with what came back and how long it took.
#include <cstddef>
#include <cstdint>

#include "diag/params/diagparams.h"

struct SDMDevice;

// A destination the command line named, with the options given with it.
typedef struct ElsEchoPingDest {
  std::uint32_t PayloadLength;
  std::uint32_t WaitInterval;
  std::uint32_t EchoCount;
  std::uint8_t Reserved1[4];
  std::uint8_t DestWWPN[8];
  std::uint8_t DestPortID[3];
  std::uint8_t Reserved2[5];
  struct ElsEchoPingDest* next;
} ElsEchoPingDest;

// One frame's result.
typedef struct ElsEchoPingResult {
  std::uint32_t PayloadSize;
  std::uint32_t WaitInterval;
  std::uint32_t PingSequence;
  std::uint32_t FramesSent;
  std::uint32_t FramesReceived;
  std::uint8_t DestWWPN[8];
  std::uint8_t DestPortID[3];
  std::uint8_t Reserved;
  std::uint32_t EchoStatus;  // 40, 44, 0, 196, 197, 115
  char EchoStatusText[256];
  std::uint8_t Payload[8];
  std::uint32_t ResponseLength;
  float ResponseTime;  // milliseconds
  struct ElsEchoPingResult* next;
} ElsEchoPingResult;

extern "C" {

extern ElsEchoPingDest* gDiagElsEchoPingList;
extern ElsEchoPingResult* gDiagElsEchoPingResultList;

int ValidateDiagnosticsElsEchoPingParamName(const char* name);
void AddUserDiagnosticsElsEchoPingData(const char* name, const char* value);
int GetUserDiagnosticsElsEchoParamValue(const char* name);
int GetUserDiagnosticsElsEchoParamStr(const char* alias, char* output);

ElsEchoPingDest* GetDiagnosticsElsEchoPingList(void);
int AddDiagnosticsElsEchoPingDestList(const std::uint8_t* wwpn, const std::uint8_t* portId, std::uint32_t interval,
                                      std::uint32_t payloadLength, std::uint32_t count);
int AddDiagnosticsElsEchoPingTestList(ElsEchoPingDest* node);
ElsEchoPingDest* FindDestTargetInDiagnosticsList(const std::uint8_t* wwpn);
void UpdateEntryInDestinationTargetList(const ElsEchoPingDest* node);
void DeletEntryInDiagnosticsList(const std::uint8_t* wwpn);
void FreeDiagnosticsElsEchoPingList(void);
void FreeDiagnosticsElsEchoPingTestResultList(void);

int UpdateElsEchoTestParameters(SDMDevice* device, DiagTestParams* params);
ElsEchoPingResult* DiagnosticsElsEchoPingTest(SDMDevice* device, ElsEchoPingDest* destination, DiagTestParams* params);
void PrintDiagnosticsElsEchoPingTestResult(SDMDevice* device, ElsEchoPingResult* list);
int StartAdapterDiagnosticsEchoPingTest(SDMDevice* device);
int RunEchoPingTest(SDMDevice* device);
// Kind 0 principal fabric, 1 adjacent fabric, other the attached switch.
int GetSwitchWWN(SDMDevice* device, std::uint8_t* name, int kind);

}  // extern "C"

namespace zvdiag {

// The ELS echo option table into a request record: everything
// UpdateElsEchoTestParameters fills but the port's instance.
void copy_els_echo_options(DiagTestParams* params);

}  // namespace zvdiag
