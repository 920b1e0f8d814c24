#include "fcmodel/devicedbinit.h"

#include <utility>
#include <cstdio>
#include <cstring>

#include "cli/interruption.h"
#include "core/corelog.h"
#include "core/coreutil.h"
#include "core/fabrictopo.h"
#include "core/ossimpl.h"
#include "core/pending_fcmodel.h"
#include "fcmodel/fabricwwn.h"
#include "fcmodel/discovery.h"
#include "zv/clock.h"

namespace {

constexpr int kInfo = 1;
constexpr int kWarning = 2;
constexpr int kError = 3;
constexpr int kDebug = 100;

constexpr std::uint32_t kLastInstance = 4095;
// An instance whose driver speaks another command version is asked again
// this many times, this far apart, before it counts as unsupported.
constexpr int kVersionRetries = 6;
constexpr int kVersionRetrySeconds = 5;

constexpr std::uint32_t kNoFailover = 0x30000002;
constexpr std::uint32_t kTargetLevelFailover = 0x30000003;
constexpr std::uint32_t kLunLevelFailover = 0x30000004;

constexpr std::uint32_t kNvramCurrent = 1;
constexpr std::uint32_t kNvramInitial = 2;
constexpr std::uint32_t kNvramSize = 512;

zvfcmodel::OpenDevice g_openDevice = nullptr;
zvfcmodel::FailoverCalls g_failover{};
// What a flash shared by several ports must know before it is written: a
// port of its adapter may be among these.
std::vector<zvfcmodel::LeftOutPort> g_leftOut;

// A port left out of the list: device, where given, holds its chip
// properties, and its node properties too where node says so.
void left_out(std::uint32_t instance, const SDMDevice* device = nullptr, bool node = false) {
  zvfcmodel::LeftOutPort port;
  port.instance = instance;
  if (device != nullptr) {
    port.pci_known = true;
    port.pci_domain = device->DeviceChipProperty.DomainNr;
    port.pci_bus = device->DeviceChipProperty.PciBusNumber;
    port.pci_device = pci_device_of(device->DeviceChipProperty);
  }
  if (device != nullptr && node) {
    const char* serial = reinterpret_cast<const char*>(device->DeviceNodeProperty.SerialNumber);
    port.serial.assign(serial, strnlen(serial, sizeof device->DeviceNodeProperty.SerialNumber));
    while (!port.serial.empty() && port.serial.back() == ' ') port.serial.pop_back();
  }
  g_leftOut.push_back(std::move(port));
}

SDMGT_STATUS open_device(std::uint32_t instance, std::int32_t* handle) {
  return g_openDevice != nullptr ? g_openDevice(instance, handle) : SDOpenDevice(instance, handle);
}

std::uint32_t failover_capability(std::uint32_t handle, std::uint32_t* capability) {
  return g_failover.capability != nullptr ? g_failover.capability(handle, capability)
                                          : ISDFoGetFoCapability(handle, capability);
}

int path_info(SDMDevice* device) {
  return g_failover.path_info != nullptr ? g_failover.path_info(device) : RetrievePathInfoForTargets(device);
}

// A stop of the polling loop asked while the walk runs, or a termination
// signal before the command changed anything. The engine's rebuild stops
// the loop before it builds the list again and nothing starts it until the
// list is built, so a walk that begins stopped runs to its end: otherwise
// that rebuild would find no port.
class StopWatch {
 public:
  StopWatch() : running_(g_bContinuePolling != 0) {}
  bool asked() const { return (running_ && g_bContinuePolling == 0) || zvcli::stop_requested(); }

 private:
  bool running_;
};

// The retry pause in short steps, so a stop asked meanwhile is heard at
// once instead of after the whole pause (the signal may have reached
// another thread, so this one's sleep is not cut short by it).
constexpr std::uint64_t kPauseStepMs = 10;

void pause_unless_stopped(const StopWatch& stop, int seconds) {
  const std::uint64_t steps = static_cast<std::uint64_t>(seconds) * 1000 / kPauseStepMs;
  for (std::uint64_t i = 0; i < steps && !stop.asked(); ++i) zv::sleep_ms(kPauseStepMs);
}

void log_failure(const char* call, SDMGT_STATUS status) {
  CoreLogMessage(kInfo, "%s failed (0x%x) (%s)", call, status, SDGetErrorString(status));
}

// Runs one property query into a scratch copy and keeps the answer only on
// success, so a failing query leaves the field as it was.
template <typename T, typename Query>
void fill(T& field, const char* call, Query query) {
  T answer = field;
  const SDMGT_STATUS status = query(&answer);
  if (status == SDMGT_NONE)
    field = answer;
  else
    log_failure(call, status);
}

// Runs one of the queries a port is known by; false when it failed, which
// leaves the port out: its names or chip unread would list a port of zeros
// that aliases, lookups and changes then take for a real one.
template <typename T, typename Query>
bool identify(T& field, const char* call, Query query, SDMDevice& device, const char* what) {
  const SDMGT_STATUS status = query(&field);
  if (status == SDMGT_NONE) return true;
  log_failure(call, status);
  CoreLogMessage(kError, "HBA instance (%d) left out: its %s cannot be read", static_cast<int>(device.DeviceNumber),
                 what);
  // Said whatever the log settings: commands that name this instance find
  // no port, and the user is told why.
  std::fprintf(stderr, "Fibre Channel HBA instance %d could not be loaded: its %s cannot be read\n",
               static_cast<int>(device.DeviceNumber), what);
  return false;
}

void set_failover_capability(SDMDevice& device) {
  device.DeviceControlFlags &= ~(kSdmControlTargetFailover | kSdmControlLunFailover);
  std::uint32_t capability = 0;
  const std::uint32_t status = failover_capability(device.DeviceHandle, &capability);
  const char* text = "**Unknown**";
  if (status != SDMGT_NONE) {
    CoreLogMessage(kInfo, "ISDFoGetFoCapability failed (0x%x) (%s)", status, SDGetErrorString(status));
  } else if (capability == kNoFailover) {
    text = "**No**";
  } else if (capability == kTargetLevelFailover) {
    device.DeviceControlFlags |= kSdmControlTargetFailover;
    text = "Target-Level";
  } else if (capability == kLunLevelFailover) {
    device.DeviceControlFlags |= kSdmControlLunFailover;
    text = "Lun-Level";
  }
  CoreLogMessage(kInfo, "HBA has %s failover capabilities...", text);
}

bool model_contains(const SDMDevice& device, const char* part) {
  char model[sizeof device.DeviceNodeProperty.Model + 1] = {0};
  std::memcpy(model, device.DeviceNodeProperty.Model, sizeof device.DeviceNodeProperty.Model);
  return std::strstr(model, part) != nullptr;
}

void read_nvram(SDMDevice& device, std::uint32_t mode, std::uint8_t (&image)[kNvramSize]) {
  const auto handle = static_cast<int>(device.DeviceHandle);
  const SDMGT_STATUS status = SDGetNVRam(handle, 0, mode, image, kNvramSize);
  if (status != SDMGT_NONE) log_failure("SDGetNVRam", status);
}

// Each step logs its own trouble; a target list the driver could not give
// whole is noted, so the commands that list or pick the port's targets say
// so instead of showing fewer or none.
void discover(SDMDevice* device) {
  const bool summary = RetrieveTargetSummaryForDevice(device) == 0;
  const bool ports = RetrievePortSummaryForDevice(device) == 0;
  zvfcmodel::note_targets_unread(device, !summary || !ports);
  if (!summary || !ports)
    CoreLogMessage(kError, "HBA instance (%d): its targets could not all be read",
                   static_cast<int>(device->DeviceNumber));
  int byPortName = 0;
  if (isBindByPortName(device, &byPortName) != SDMGT_NONE) byPortName = 1;
  if (!byPortName) RetrieveTargetPersistForDevice(device);
  RetrieveLunDataForTargets(device);
  RetrieveTargetDataForTargets(device);
  if (device->DeviceControlFlags & kSdmControlLunFailover) path_info(device);
}

}  // namespace

namespace zvfcmodel {

const std::vector<LeftOutPort>& ports_left_out() { return g_leftOut; }

OpenDevice set_open_device(OpenDevice open) { return std::exchange(g_openDevice, open); }

FailoverCalls set_failover_calls(FailoverCalls calls) { return std::exchange(g_failover, calls); }

}  // namespace zvfcmodel

extern "C" {

int CoreInitializeDevices(void) {
  std::uint32_t instance = 0;
  int retries = 0;
  g_leftOut.clear();
  // A stop asked during start-up ends the walk at the next instance or
  // second of a retry pause; the ports found so far stay listed.
  const StopWatch stop;
  while (instance <= kLastInstance && !stop.asked()) {
    std::int32_t handle = 0;
    const SDMGT_STATUS status = open_device(instance, &handle);
    const int number = static_cast<int>(instance);
    if (status == SDMGT_NONE) {
      CoreLogMessage(kInfo, "Found Zelvor HBA - instance (%d)", number);
      CreateNewSDMDevice(handle, instance);
      ++instance;
      retries = 0;
    } else if (status == SDMGT_UNSUPPORTED_VERSION && retries < kVersionRetries) {
      CoreLogMessage(kDebug, "SDOpenDevice(%d, xx) failed (0x%x) (%s), Retrying after a sleep...", number, status,
                     SDGetErrorString(status));
      ++retries;
      pause_unless_stopped(stop, kVersionRetrySeconds);
    } else if (status == SDMGT_UNSUPPORTED_VERSION) {
      // The retry count stays spent: a later instance with the same answer
      // is reported at once.
      CoreLogMessage(kInfo,
                     "Found *UNSUPPORTED* Zelvor HBA - instance (%d) -- Please check the README file for supported "
                     "adapters and driver versions.",
                     number);
      ++instance;
    } else if (status == SDMGT_DEV_NOT_FOUND) {
      break;
    } else {
      CoreLogMessage(kError, "SDOpenDevice(%d, xx) failed (0x%x) (%s) skipping", number, status,
                     SDGetErrorString(status));
      left_out(instance);
      ++instance;
    }
  }
  CoreUpdateFabricWWN();
  return 0;
}

void CreateNewSDMDevice(std::int32_t handle, std::uint32_t instance) {
  SDMDevice* device = CreateNewDevice();
  if (device == nullptr) return;
  device->DeviceHandle = static_cast<std::uint32_t>(handle);
  device->DeviceNumber = instance;
  set_failover_capability(*device);

  if (!identify(device->DeviceChipProperty, "SDGetHbaDeviceChipProperty",
                [&](CHIPPROPERTY* p) { return SDGetHbaDeviceChipProperty(handle, p); }, *device, "chip properties")) {
    left_out(instance);
    DeleteDevice(device);
    return;
  }
  fill(device->DeviceDriverProperty, "SDGetHbaDeviceDriverProperty",
       [&](DRIVERPROPERTY* p) { return SDGetHbaDeviceDriverProperty(handle, p); });
  const bool node = identify(device->DeviceNodeProperty, "SDGetHbaDeviceNodeProperty",
                             [&](DEVICENODEPROPERTY* p) { return SDGetHbaDeviceNodeProperty(handle, p); }, *device,
                             "node properties");
  if (!node || !identify(device->DevicePortProperty, "SDGetHbaDevicePortProperty",
                         [&](DEVICEPORTPROPERTY* p) { return SDGetHbaDevicePortProperty(handle, 0, p); }, *device,
                         "port properties")) {
    left_out(instance, device, node);
    DeleteDevice(device);
    return;
  }

  std::uint32_t beacon = device->BeaconControlFlags;
  const SDMGT_STATUS beaconStatus = SDGetBeaconControl(handle, &beacon);
  if (beaconStatus == SDMGT_NONE)
    device->BeaconControlFlags = beacon;
  else if (model_contains(*device, "23"))
    log_failure("SDGetBeaconControl", beaconStatus);

  fill(device->DeviceStatistics, "SDGetStatistics", [&](STATISTICS* p) { return SDGetStatistics(handle, 0, p); });
  device->DeviceFlashSequenceNumber = 0;
  device->DeviceNVRAMSequenceNumber = 0;
  read_nvram(*device, kNvramInitial, device->DeviceInitialNVRAM);
  read_nvram(*device, kNvramCurrent, device->DeviceCurrentNVRAM);

  discover(device);

  if (AddDeviceToDeviceList(device) != 0) {
    CoreLogMessage(kWarning, "Duplicate device found: Instance = (%d)", static_cast<int>(instance));
    DeleteDevice(device);
    return;
  }
  const SDMGT_STATUS aen = SDEnableAen(handle);
  if (aen == SDMGT_NONE) {
    device->DeviceControlFlags |= kSdmControlAenEnabled;
  } else {
    device->DeviceControlFlags &= ~kSdmControlAenEnabled;
    log_failure("SDEnableAen", aen);
  }
}

int CoreReinitializeDevices(int reason) {
  SDMDevice* before = CloneCopySDMDeviceList(GetDeviceList());
  RemoveAllDevicesFromDeviceList();
  CoreInitializeDevices();
  OSSUpdateCoreDevices();
  for (SDMDevice* old = before; old != nullptr; old = old->next) {
    SDMDevice* now = FindDeviceInDeviceList(old);
    if (now != nullptr)
      now->DeviceStatus = old->DeviceStatus & kSdmStatusKeptOnRebuild;
    else
      CoreLogMessage(kDebug, "DeviceStatePersist: Cannot find HBA - instance (%d) to maintain",
                     static_cast<int>(old->DeviceNumber));
  }
  CloneFreeSDMDeviceList(before);
  const SDMDevice* first = GetDeviceList()->firstDevice;
  if (first != nullptr) CoreGenerateHostNotificationAlarm(static_cast<int>(first->DeviceNumber), reason, 0, nullptr);
  return 0;
}

}  // extern "C"
