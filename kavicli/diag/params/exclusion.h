#pragma once
// What a port and its setup allow before a diagnostic test starts: the list
// of target devices named for the target-based tests, the check that it
// still leaves one to test, the loopback types each chip family allows, the
// OEM family the loopback test treats apart, and the release of the
// loopback and read/write buffer results.
#include <cstddef>
#include <cstdint>

struct SDMDevice;

// One device of the list.
typedef struct DisableDiagDevice {
  // Zero when added; a test copies the matching target's node name here.
  std::uint8_t NodeName[8];
  // The key of every lookup.
  std::uint8_t PortName[8];
  std::uint8_t Reserved[8];
  std::uint32_t EntryNumber;
  struct DisableDiagDevice* next;
} DisableDiagDevice;

#if defined(__i386__)
static_assert(sizeof(DisableDiagDevice) == 32, "DisableDiagDevice");
#endif

extern "C" {

extern DisableDiagDevice* g_SDMDisableDiagDeviceList;

int AddDeviceToDisableList(const std::uint8_t* portName, std::uint32_t entryNumber, int unused);
DisableDiagDevice* FindDeviceInDisableDiagList(const std::uint8_t* portName);
void DeleteDeviceFromDisableDiagList(const std::uint8_t* portName);
void DeleteAllDeviceFromDisableDiagList(void);
int CountDisableDiagDeviceList(void);
void PrintDisableDiagDeviceList(void);

int CheckExDevicesToRunDiagnostics(SDMDevice* device);
int RunDiagnosticsRwBufferTest(SDMDevice* device);
int CheckSupportedLoopbackType(SDMDevice* device);
int isVuraTovrinCard(SDMDevice* device);
void FreeDiagLoopBackList(void);
void FreeDiagRWBufferList(void);

}  // extern "C"

namespace zvdiag {
// The number of different port names on the list, which is what a test
// leaves out: the list keeps a name given twice as two nodes.
std::uint32_t distinct_disabled_devices();
}  // namespace zvdiag
