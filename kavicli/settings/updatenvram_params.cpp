// The HBA parameter update: the parameter record turned into NVRAM settings
// and written, the user's parameter requests applied to one port or all, and
// the decode and encode of a given image.
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "cli/interruption.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "optrom/regionio.h"
#include "core/frontend.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/modelpred.h"
#include "sdmapi.h"
#include "settings/adapterlock.h"
#include "settings/bootdevice.h"
#include "settings/updatenvram.h"
#include "targets/hbaparams.h"

namespace {

constexpr int kNoDevice = 8;
constexpr int kUnsupported = 7;
constexpr int kReadFailed = 81;
constexpr int kWriteFailed = 82;
// The driver interface carries settings up to this number.
constexpr int kLastCarried = 132;

// The driver interface lays every setting out in a 512-byte image.
constexpr int kWholeImage = 512;
// The part of it the chip's NVRAM holds: 256 bytes below chip 8.
int nvram_bytes(int chip) { return chip < 8 ? 256 : kWholeImage; }

// One setting of the parameter table, whether the chip takes it, and its
// name in messages.
struct Setting {
  int variable;
  std::int32_t HBAParameters::*field;
  bool (*takes)(int chip);
  const char* name;
};

bool always(int) { return true; }
bool above1(int t) { return t > 1; }
bool upto7(int t) { return t <= 7; }
bool above7(int t) { return t > 7; }
bool fabric(int t) { return t == 24 || t == 25; }
bool distance(int t) { return t == 25; }

// The table from the interface-bit setting on, in write order; the first
// entry (18) takes the constant 1 and has no field.
const Setting kSettings[] = {
    {NVRAMVarInitConfigMode, &HBAParameters::ConnectionOptions, always, "Connection Options"},
    {NVRAMVarDataRate, &HBAParameters::DataRate, above1, "Data Rate"},
    {NVRAMVarFramePayloadSize, &HBAParameters::FrameSize, always, "Frame Size"},
    {NVRAMVarAdapterHardLoopID, &HBAParameters::HardLoopId, always, "Hard Loop ID"},
    {NVRAMVarResetDelay, &HBAParameters::LoopResetDelay, always, "Loop Reset Delay"},
    {NVRAMVarRiscEnableHardLoopID, &HBAParameters::EnableHardLoopId, always, "Enable Hard Loop ID"},
    {NVRAMVarEnableFCTape, &HBAParameters::EnableFibreChannelTapeSupport, always, "Enable FC Tape Support"},
    {NVRAMVarEnableFCConfirm, &HBAParameters::EnableFibreChannelConfirm, upto7, "Enable FC Confirm"},
    {NVRAMVarTimerOperationMode, &HBAParameters::OperationMode, above1, "Operation Mode"},
    {NVRAMVarInterruptDelayTimer, &HBAParameters::InterruptDelayTimer, above1, "Interrupt Delay Timer"},
    {NVRAMVarExecutionThrottle, &HBAParameters::ExecutionThrottle, always, "Execution Throttle"},
    {NVRAMVarEnableExtendedLogging, &HBAParameters::EnableExtendedLogging, upto7, "Enable Extended Error Logging"},
    {NVRAMVarRetryCount, &HBAParameters::LoginRetryCount, always, "Login Retry Count"},
    {NVRAMVarEnableLIPReset, &HBAParameters::EnableLipReset, upto7, "Enable LIP Reset"},
    {NVRAMVarPortDownRetryCount, &HBAParameters::PortDownRetryCount, always, "Port Down Retry Count"},
    {NVRAMVarEnableLIPFullLogin, &HBAParameters::EnableLipFullLogin, always, "Enable LIP Full Login"},
    {NVRAMVarLinkDownTimeout, &HBAParameters::LinkDownTimeout, always, "Link Down Timeout"},
    {NVRAMVarEnableTargetReset, &HBAParameters::EnableTargetReset, always, "Enable Target Reset"},
    {NVRAMVarMaximumLUNsPerTarget, &HBAParameters::MaxLunsPerTarget, always, "LUNs Per Target"},
    {NVRAMVarDisableBIOS, &HBAParameters::DisableBIOS, always, "Enable Host HBA BIOS"},
    {NVRAMVarEnableSelectableBoot, &HBAParameters::EnableSelectableBoot, always, "Enable Selectable Boot"},
    {NVRAMVarRecvOutOfOrderDataBit, &HBAParameters::RecvOutOfOrderDataBit, above7, "Out Of Order Frame Assembly"},
    {NVRAMVarDescendingSearchLoopID, &HBAParameters::DescendingLoopIDSearch, always, "Descending Loop ID Search"},
};
const Setting kFabricAssign[] = {
    {NVRAMVarEnableFabricAssigWWPN, &HBAParameters::EnableFabricAssignWWN, fabric, "Enable Fabric Assigned WWN"},
    {NVRAMVarEnableFabricAssgBootLun, &HBAParameters::EnableFabricAssignBootLun, fabric, "Enable Fabric Assigned Boot LUN"},
};
// Settings the driver interface does not carry; a refusal of them is no
// failure of the update.
const Setting kUncarried[] = {
    {134, &HBAParameters::EnableDistanceSupport, distance, "Enable Distance Support"},
    {135, &HBAParameters::EnableMinSpeed, always, "Enable Min Speed"},
};

bool long_range_chip(int t) { return t == 12 || t == 15 || t == 21 || t > 23; }

// Whether a decode reads the setting: extended logging and LIP reset are
// written on the older chips only but read on every chip, since a save
// writes extended logging whatever the chip and must write what was read.
bool decoded(const Setting& s, int chip) {
  return s.takes(chip) || s.variable == NVRAMVarEnableExtendedLogging || s.variable == NVRAMVarEnableLIPReset;
}

int set(SDMDevice* d, std::uint8_t* image, int variable, std::int32_t value) {
  return static_cast<int>(SDSetVariableValue(static_cast<int>(d->DeviceHandle), image,
                                             static_cast<EnumNVRAMVar>(variable), static_cast<std::uint32_t>(value)));
}
std::int32_t get(SDMDevice* d, std::uint8_t* image, int variable) {
  return static_cast<std::int32_t>(
      SDGetVariableValue(static_cast<int>(d->DeviceHandle), image, static_cast<EnumNVRAMVar>(variable)));
}

// Sets the table into image: 0 or the first refusal of a carried setting.
int encode(SDMDevice* d, const HBAParameters* p, std::uint8_t* image, int chip, bool extendedLoggingAlways,
           bool fabricAndBeyond) {
  if (const int rc = set(d, image, NVRAMVarExtIFWCBEnableBit, 1); rc != 0) return rc;
  for (const Setting& s : kSettings) {
    const bool takes = s.takes(chip) || (extendedLoggingAlways && s.variable == NVRAMVarEnableExtendedLogging);
    if (!takes) continue;
    if (const int rc = set(d, image, s.variable, p->*s.field); rc != 0) {
      TCLILogMessage(100, "UpdateHBAParameters: NVRAM setting %d refused (0x%x)", s.variable,
                     static_cast<unsigned>(rc));
      return rc;
    }
  }
  if (!fabricAndBeyond) return 0;
  if (long_range_chip(chip)) {
    if (p->EnableLRBit != 0)
      image[406] |= 0x01;
    else
      image[406] &= static_cast<std::uint8_t>(~0x01);
  }
  for (const Setting& s : kFabricAssign)
    if (s.takes(chip))
      if (const int rc = set(d, image, s.variable, p->*s.field); rc != 0 && s.variable <= kLastCarried) return rc;
  for (const Setting& s : kUncarried)
    if (s.takes(chip)) set(d, image, s.variable, p->*s.field);
  return 0;
}

// The names of the settings the encode changed where an image of size bytes
// has no room: a chip with a 256-byte NVRAM keeps nothing from offset 0x100
// on, so such a change would be dropped. before is what the image held.
std::string past_image(SDMDevice* d, std::uint8_t* encoded, const std::uint8_t* before, int size, int chip) {
  if (size >= kWholeImage) return {};
  std::uint8_t kept[kWholeImage];
  std::memcpy(kept, encoded, static_cast<std::size_t>(size));
  std::memcpy(kept + size, before + size, static_cast<std::size_t>(kWholeImage - size));
  std::string names;
  for (const auto& table : {std::span<const Setting>(kSettings), std::span<const Setting>(kFabricAssign)})
    for (const Setting& s : table)
      if (s.takes(chip) && get(d, kept, s.variable) != get(d, encoded, s.variable))
        names += (names.empty() ? "" : ", ") + std::string(s.name);
  return names;
}

// The parameter update; lost names the settings refused for want of room,
// when it returns kWriteFailed without writing.
int update_parameters(SDMDevice* d, HBAParameters* p, std::string* lost) {
  if (d == nullptr || p == nullptr) return kNoDevice;
  const zvsettings::AdapterLock lock(d);
  if (!lock.held()) return kWriteFailed;
  // The record's settings go onto the NVRAM as the port holds it now: the
  // working image may be as old as the device list (the unified API's is
  // read at start-up), and writing it back would undo what changed since.
  if (const int rc = PostVerifyHBAParameter(d); rc != 0) return rc;
  const int chip = CoreGetKXCType(d);
  const int size = nvram_bytes(chip);
  // The working image takes the edits only once they are written.
  std::uint8_t image[kWholeImage];
  std::memcpy(image, d->DeviceCurrentNVRAM, sizeof image);
  if (const int rc = encode(d, p, image, chip, false, true); rc != 0) return rc;
  if (std::string names = past_image(d, image, d->DeviceCurrentNVRAM, size, chip); !names.empty()) {
    TCLILogMessage(100, "UpdateHBAParameters: not held by a %d-byte NVRAM: %s", size, names.c_str());
    if (lost != nullptr) *lost = std::move(names);
    return kWriteFailed;
  }
  const bool boots = IsConfigureToBootFromSAN(d) == 1;
  if (zv::optrom::change_refused("NVRAM")) return kWriteFailed;
  SetRebootRequired(boots ? 0 : 1);
  zvcli::begin_change();
  const int handle = static_cast<int>(d->DeviceHandle);
  const std::uint16_t disableReset = boots ? 1 : 0;
  const SDMGT_STATUS st = SDUpdateNVRam(handle, disableReset, 3, image, static_cast<std::uint32_t>(size));
  if (st != SDMGT_NONE) {
    TCLILogMessage(100, "UpdateHBAParameters: SDUpdateNVRam failed (0x%x)!", static_cast<unsigned>(st));
    // The driver may fail the reset after the write itself was made: what
    // the port holds then tells whether the change was saved.
    std::uint8_t now[kWholeImage] = {};
    const auto held = static_cast<std::size_t>(size);
    if (std::memcmp(d->DeviceCurrentNVRAM, image, held) != 0 &&
        SDGetNVRam(handle, disableReset, 1, now, static_cast<std::uint32_t>(size)) == SDMGT_NONE &&
        std::memcmp(now, image, held) == 0) {
      std::memcpy(d->DeviceCurrentNVRAM, now, held);
      return kNvramSavedNotReset;
    }
    return static_cast<int>(st);
  }
  std::memcpy(d->DeviceCurrentNVRAM, image, sizeof image);
  return 0;
}

void message(const char* text) {
  if (bXmlOutPut)
    XML_EmitStatusMessage(1, text, 0, 1, 1);
  else
    tcfxPrint(text);
}

void success_line(const SDMDevice* d) {
  char text[160];
  std::snprintf(text, sizeof text,
                IsNoRebootRequired() == 1
                    ? "HBA Parameters update complete. Changes have been saved to HBA instance %lu."
                    : "HBA Parameters update complete. Changes have been saved to HBA instance %lu and a reboot is "
                      "required.",
                static_cast<unsigned long>(d->DeviceNumber));
  tcfxPrint(text);
}

// Steps from the read to the read-back for one port: 0, the user table's
// result (-1 - result, its own messages printed), or 81/82 with the message
// in text.
int update_port(SDMDevice* d, int selector, char* text, std::size_t n) {
  HBAParameters p{};
  HBAParamsStructErrorFlags flags{};
  const int instance = static_cast<int>(d->DeviceNumber);
  // From the read the user's settings are applied to until the write: a
  // change another process makes in between would be written over.
  const zvsettings::AdapterLock lock(d);
  if (!lock.held()) {
    std::snprintf(text, n, "Unable to update HBA Parameters of this HBA (Instance %d)!", instance);
    return kWriteFailed;
  }
  if (GetHBAParamsInfo(d, &p, &flags, selector) != 0) {
    std::snprintf(text, n, "Unable to retrieve HBA parameters of HBA instance %d!", instance);
    return kReadFailed;
  }
  if (const int rc = UpdateUserNVRAMConfig(d, &p, ZV_USER_NVRAM_ENTRIES); rc != 0) return -rc;
  std::string lost;
  if (const int rc = update_parameters(d, &p, &lost); rc != 0) {
    if (NvramSavedMessage(rc, instance, text, static_cast<int>(n)) != 0) return kWriteFailed;
    if (lost.empty())
      std::snprintf(text, n, "Unable to update HBA Parameters of this HBA (Instance %d)!", instance);
    else
      std::snprintf(text, n, "Unable to update HBA Parameters of this HBA (Instance %d)! Its NVRAM cannot hold: %s.",
                    instance, lost.c_str());
    return kWriteFailed;
  }
  // The write was made: a read-back that fails must not say otherwise.
  if (PostVerifyHBAParameter(d) != 0) {
    std::snprintf(text, n, "Changes have been saved to HBA instance %d, but reading them back failed!", instance);
    return kReadFailed;
  }
  return 0;
}

}  // namespace

extern "C" {

int UpdateHBAParameters(SDMDevice* d, HBAParameters* p) { return update_parameters(d, p, nullptr); }

int SetAdapterNVRAM(SDMDevice* d, int selector) {
  char text[160];
  if (d == nullptr) {
    message("Please specify the HBA instance or WWPN number!");
    return kNoDevice;
  }
  if (isAdapterSupported(d, nullptr) <= 0) {
    std::snprintf(text, sizeof text, "Parameters update not supported with selected HBA (Instance %d)!",
                  static_cast<int>(d->DeviceNumber));
    message(text);
    return kUnsupported;
  }
  const int rc = update_port(d, selector, text, sizeof text);
  if (rc < 0) return -rc;
  if (rc != 0) {
    message(text);
    return rc;
  }
  if (bXmlOutPut)
    XML_EmitStatusMessage(0, nullptr, IsNoRebootRequired() == 1 ? 0 : 1, 1, 1);
  else
    success_line(d);
  return 0;
}

int SetAllAdapterNVRAM(int selector) {
  SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr) {
    message("No compatible HBA(s) found in current system !");
    return kNoDevice;
  }
  int result = 0;
  int supported = 0;
  int updated = 0;
  char text[160];
  // Every port the change reaches takes it before the first is written: a
  // setting one port's table refuses leaves them all as they were.
  for (SDMDevice* d = list->firstDevice; d != nullptr; d = d->next) {
    if (isFCOeHBA(d) > 0 || isVirtualPortHBA(d) > 0 || isAdapterSupported(d, nullptr) <= 0) continue;
    ++supported;
    HBAParameters p{};
    HBAParamsStructErrorFlags flags{};
    if (GetHBAParamsInfo(d, &p, &flags, selector) != 0) continue;  // the update below reports it
    if (const int rc = UpdateUserNVRAMConfig(d, &p, ZV_USER_NVRAM_ENTRIES); rc != 0) {
      if (bXmlOutPut) {
        std::snprintf(text, sizeof text, "Unable to update all adapter ports (0 out of %d)!", supported);
        XML_EmitStatusMessage(1, text, 0, 1, 1);
      }
      return rc;
    }
  }
  supported = 0;
  for (SDMDevice* d = list->firstDevice; d != nullptr; d = d->next) {
    zvcli::honour_interrupt();
    // The FCoE engine's entry stands for a port updated already; a virtual
    // port has no NVRAM of its own (the one-port form refuses it).
    if (isFCOeHBA(d) > 0 || isVirtualPortHBA(d) > 0) continue;
    if (isAdapterSupported(d, nullptr) <= 0) {
      std::snprintf(text, sizeof text, "Parameters update not supported with selected HBA (Instance %d)!",
                    static_cast<int>(d->DeviceNumber));
      tcfxPrint(text);
      result = kUnsupported;
      continue;
    }
    ++supported;
    const int rc = update_port(d, selector, text, sizeof text);
    // A port whose table refuses the setting is not updated: a failure,
    // whose message the table has given.
    if (rc < 0) {
      result = -rc;
      continue;
    }
    if (rc != 0) {
      tcfxPrint(text);
      result = rc;
      continue;
    }
    ++updated;
    if (!bXmlOutPut) success_line(d);
  }
  if (bXmlOutPut) {
    if (result != 0) {
      std::snprintf(text, sizeof text, "Unable to update all adapter ports (%d out of %d)!", updated, supported);
      XML_EmitStatusMessage(1, text, 0, 1, 1);
    } else {
      XML_EmitStatusMessage(0, nullptr, 1, 1, 1);
    }
  }
  return result;
}

int GetAdapterNVRAMSettings(SDMDevice* d, std::uint8_t* image, HBAParameters* p) {
  if (d == nullptr || image == nullptr || p == nullptr) return kNoDevice;
  const int chip = CoreGetKXCType(d);
  // The caller's image is 256 bytes on the older chips: the settings are
  // read from a whole copy, whose missing part reads as 0.
  std::uint8_t whole[kWholeImage] = {};
  std::memcpy(whole, image, static_cast<std::size_t>(nvram_bytes(chip)));
  for (const Setting& s : kSettings)
    if (decoded(s, chip)) p->*s.field = get(d, whole, s.variable);
  for (const Setting& s : kFabricAssign)
    if (s.takes(chip)) p->*s.field = get(d, whole, s.variable);
  if (p->LinkDownTimeout >= 256) p->LinkDownTimeout = 0;
  p->Enable64BitsAddressing = get(d, whole, NVRAMVarEnable64BitsAddressing);
  p->EnableFastCommandPosting = get(d, whole, NVRAMVarEnableFastPosting);
  for (int i = 0; i < 8; ++i) {
    p->BootNodeName[i] = get(d, whole, NVRAMVarBootNodeName0 + i);
    p->Alt1BootPortName[i] = get(d, whole, 98 + i);
    p->Alt2BootPortName[i] = get(d, whole, 107 + i);
    p->Alt3BootPortName[i] = get(d, whole, 116 + i);
  }
  p->BootLunNumber = get(d, whole, NVRAMVarBootLUNNumber);
  p->Alt1BootLunNumber = get(d, whole, 106);
  p->Alt2BootLunNumber = get(d, whole, 115);
  p->Alt3BootLunNumber = get(d, whole, 124);
  return 0;
}

int SaveAdapterNVRAMSettings(SDMDevice* d, std::uint8_t* image, HBAParameters* p, int preserveOption) {
  if (d == nullptr || image == nullptr || p == nullptr) return kNoDevice;
  const int chip = CoreGetKXCType(d);
  const int size = nvram_bytes(chip);
  std::uint8_t before[kWholeImage] = {};
  std::memcpy(before, image, static_cast<std::size_t>(size));
  std::uint8_t whole[kWholeImage];
  std::memcpy(whole, before, sizeof whole);
  if (const int rc = encode(d, p, whole, chip, true, false); rc != 0) return rc;
  if (const std::string lost = past_image(d, whole, before, size, chip); !lost.empty()) {
    TCLILogMessage(100, "SaveAdapterNVRAMSettings: not held by a %d-byte NVRAM: %s", size, lost.c_str());
    return kWriteFailed;
  }
  std::memcpy(image, whole, static_cast<std::size_t>(size));
  const bool boots = IsConfigureToBootFromSAN(d) == 1;
  if (!boots) SetRebootRequired(1);
  return updateNVRam(d, image, size, preserveOption, boots ? 1 : 0);
}

}  // extern "C"
