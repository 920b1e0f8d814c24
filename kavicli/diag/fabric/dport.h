#pragma once
// The D-Port test: the switch port an adapter port is cabled to and the
// adapter firmware run their link tests (electrical and optical loopback,
// link traffic); the driver hands back a 64-byte block, which goes into a
// time-stamped record, is printed as a table and mapped to result codes.
#include <cstddef>
#include <cstdint>

struct SDMDevice;

// The block as the firmware and switch deliver it: words big-endian,
// copied unchanged.
#pragma pack(push, 1)
typedef struct DPortRawResult {
  std::uint32_t ResponseSize;
  std::uint8_t SwitchPort;
  std::uint8_t SwitchTestResult;
  std::uint8_t Reserved1[2];
  std::uint32_t TestCapabilityBitMask;
  std::uint32_t RoundTripLinkLatency;
  std::uint32_t LinkDistance;
  std::uint8_t ElectricalLoopbackTestType;
  std::uint8_t ElectricalLoopbackTestResult;
  std::uint16_t ElectricalLoopbackMeasuredLatency;
  std::uint8_t OpticalLoopbackTestType;
  std::uint8_t OpticalLoopbackTestResult;
  std::uint16_t OpticalLoopbackTestMeasuredLatency;
  std::uint8_t LinkTrafficTestType;
  std::uint8_t LinkTrafficTestResult;
  std::uint16_t LinkTrafficTestMeasuredLatency;
  std::uint8_t EnTestResult;
  std::uint8_t EnTestResultBlockSize;
  std::uint8_t Reserved2[2];
  std::uint32_t ErrorStats;
  std::uint8_t Reserved3[5];
  std::uint8_t HbaPortStatus;
  std::uint8_t Reserved4[2];
  std::uint8_t ElectricalLoopbackValue;
  std::uint8_t ElectricalLoopbackStatus;
  std::uint8_t Reserved5[2];
  std::uint8_t OpticalLoopbackValue;
  std::uint8_t OpticalLoopbackStatus;
  std::uint8_t Reserved6[6];
  std::uint8_t LinkTrafficValue;
  std::uint8_t LinkTrafficStatus;
  std::uint8_t Reserved7[2];
} DPortRawResult;

// One port's test; the unified API's host reads the same layout.
typedef struct DPortTestResult {
  std::uint32_t ResponseSize;  // big-endian, as the switch sent it
  std::uint32_t TestCapabilityBitMask;
  std::uint32_t RoundTripLinkLatency;
  std::uint32_t LinkDistance;
  std::uint8_t SwitchPort;
  std::uint8_t SwitchTestResult;
  std::uint8_t ElectricalLoopbackType;
  std::uint8_t ElectricalLoopbackResult;
  std::uint16_t ElectricalLoopbackLatency;
  std::uint8_t OpticalLoopbackType;
  std::uint8_t OpticalLoopbackResult;
  std::uint16_t OpticalLoopbackLatency;
  std::uint8_t LinkTrafficType;
  std::uint8_t LinkTrafficResult;
  std::uint16_t LinkTrafficLatency;
  std::uint8_t EnTestResult;
  std::uint8_t EnTestResultBlockSize;
  std::uint32_t ErrorStats;
  std::uint8_t PortWWPN[8];
  std::uint8_t PortID[3];
  std::uint8_t Reserved1;
  std::uint32_t Instance;
  std::uint32_t PortIndex;
  std::uint8_t HbaPortStatus;  // 'N' the switch refused, 'G' any other failure
  std::uint8_t ElectricalLoopbackValue;
  std::uint8_t ElectricalLoopbackStatus;
  std::uint8_t OpticalLoopbackValue;
  std::uint8_t OpticalLoopbackStatus;
  std::uint8_t LinkTrafficValue;
  std::uint8_t LinkTrafficStatus;
  std::uint8_t Reserved2;
  char StartTime[64];
  char EndTime[64];
  std::uint8_t Reserved3[48];
} DPortTestResult;
#pragma pack(pop)

static_assert(sizeof(DPortRawResult) == 64);
static_assert(offsetof(DPortRawResult, ErrorStats) == 36 && offsetof(DPortRawResult, HbaPortStatus) == 45);
static_assert(offsetof(DPortRawResult, ElectricalLoopbackValue) == 48 &&
              offsetof(DPortRawResult, OpticalLoopbackValue) == 52);
static_assert(offsetof(DPortRawResult, LinkTrafficValue) == 60 && offsetof(DPortRawResult, LinkTrafficStatus) == 61);
static_assert(sizeof(DPortTestResult) == 240);
static_assert(offsetof(DPortTestResult, SwitchPort) == 16 && offsetof(DPortTestResult, ErrorStats) == 32);
static_assert(offsetof(DPortTestResult, PortWWPN) == 36 && offsetof(DPortTestResult, Instance) == 48);
static_assert(offsetof(DPortTestResult, HbaPortStatus) == 56 && offsetof(DPortTestResult, LinkTrafficStatus) == 62);
static_assert(offsetof(DPortTestResult, StartTime) == 64 && offsetof(DPortTestResult, EndTime) == 128);

extern "C" {

// 1 when the port's current NVRAM has D-Port enabled, else 0.
int CheckAdapterDPortOption(SDMDevice* device);
// The word of the code's low byte into text; sets g_iDiagResult. Null
// without a buffer.
char* GetDportTestResult(std::uint32_t code, char* text, std::size_t size);
// The driver's test, retried while the switch is busy; the driver status.
std::uint32_t AppRunDportDiagTest(SDMDevice* device, std::uint8_t* block, std::uint32_t* size);
DPortTestResult* DPortDiagnosticTest(SDMDevice* device, DPortTestResult* record);
// The record's HbaPortStatus; 0 and nothing printed without a record or in
// XML mode.
int DisplayAdapterDPortDiagnosticResult(SDMDevice* device, DPortTestResult* record);
int StartAdapterDPortDiagnosticsTest(SDMDevice* device);
int RunDPortDiagnosticTest(SDMDevice* device);

}  // extern "C"

namespace zvdiag {

// The record's block fields and HbaPortStatus from a driver block of size
// bytes (the rest read as zero) and the driver's status.
void fill_dport_record(const std::uint8_t* block, std::size_t size, std::uint32_t status, DPortTestResult* r);

}  // namespace zvdiag
