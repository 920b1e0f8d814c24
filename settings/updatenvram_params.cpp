// The HBA parameter update: the parameter record turned into NVRAM settings
// and written, the user's parameter requests applied to one port or all, and
// the decode and encode of a given image.
#include <cstdio>
#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/modelpred.h"
#include "sdmapi.h"
#include "settings/bootdevice.h"
#include "settings/updatenvram.h"
#include "targets/hbaparams.h"

namespace {

constexpr int kNoDevice = 8;
constexpr int kUnsupported = 7;
// update_port fills its text for these two results only; a negative result comes without text.
constexpr int kReadFailed = 81;
constexpr int kWriteFailed = 82;
// The driver interface carries settings up to this number.
constexpr int kLastCarried = 132;

// One setting of the parameter table and whether the chip takes it.
struct Setting {
  int variable;
  // A pointer to member lets one table serve both directions: encode reads the field into the
  // image, GetAdapterNVRAMSettings fills it from the image.
  std::int32_t HBAParameters::*field;
  bool (*takes)(int chip);
};

bool always(int) { return true; }
bool above1(int t) { return t > 1; }
// upto7 and above7 split the chips where the image size changes: type 7 has a 256-byte image, type
// 8 a 512-byte one.
bool upto7(int t) { return t <= 7; }
bool above7(int t) { return t > 7; }
bool fabric(int t) { return t == 24 || t == 25; }
bool distance(int t) { return t == 25; }

// The table from the interface-bit setting on, in write order; the first
// entry (18) takes the constant 1 and has no field.
const Setting kSettings[] = {
    {NVRAMVarInitConfigMode, &HBAParameters::ConnectionOptions, always},
    {NVRAMVarDataRate, &HBAParameters::DataRate, above1},
    {NVRAMVarFramePayloadSize, &HBAParameters::FrameSize, always},
    {NVRAMVarAdapterHardLoopID, &HBAParameters::HardLoopId, always},
    {NVRAMVarResetDelay, &HBAParameters::LoopResetDelay, always},
    {NVRAMVarRiscEnableHardLoopID, &HBAParameters::EnableHardLoopId, always},
    {NVRAMVarEnableFCTape, &HBAParameters::EnableFibreChannelTapeSupport, always},
    {NVRAMVarEnableFCConfirm, &HBAParameters::EnableFibreChannelConfirm, upto7},
    {NVRAMVarTimerOperationMode, &HBAParameters::OperationMode, above1},
    {NVRAMVarInterruptDelayTimer, &HBAParameters::InterruptDelayTimer, above1},
    {NVRAMVarExecutionThrottle, &HBAParameters::ExecutionThrottle, always},
    {NVRAMVarEnableExtendedLogging, &HBAParameters::EnableExtendedLogging, upto7},
    {NVRAMVarRetryCount, &HBAParameters::LoginRetryCount, always},
    {NVRAMVarEnableLIPReset, &HBAParameters::EnableLipReset, upto7},
    {NVRAMVarPortDownRetryCount, &HBAParameters::PortDownRetryCount, always},
    {NVRAMVarEnableLIPFullLogin, &HBAParameters::EnableLipFullLogin, always},
    {NVRAMVarLinkDownTimeout, &HBAParameters::LinkDownTimeout, always},
    {NVRAMVarEnableTargetReset, &HBAParameters::EnableTargetReset, always},
    {NVRAMVarMaximumLUNsPerTarget, &HBAParameters::MaxLunsPerTarget, always},
    {NVRAMVarDisableBIOS, &HBAParameters::DisableBIOS, always},
    {NVRAMVarEnableSelectableBoot, &HBAParameters::EnableSelectableBoot, always},
    {NVRAMVarRecvOutOfOrderDataBit, &HBAParameters::RecvOutOfOrderDataBit, above7},
    {NVRAMVarDescendingSearchLoopID, &HBAParameters::DescendingLoopIDSearch, always},
};
// Kept apart from kSettings because SaveAdapterNVRAMSettings leaves these out of its encode, while
// the decode reads both tables.
const Setting kFabricAssign[] = {
    {NVRAMVarEnableFabricAssigWWPN, &HBAParameters::EnableFabricAssignWWN, fabric},
    {NVRAMVarEnableFabricAssgBootLun, &HBAParameters::EnableFabricAssignBootLun, fabric},
};
// Settings the driver interface does not carry; a refusal of them is no
// failure of the update.
const Setting kUncarried[] = {
    {134, &HBAParameters::EnableDistanceSupport, distance},
    {135, &HBAParameters::EnableMinSpeed, always},
};

// These types are all above 7, so their images have 512 bytes and byte 406, which encode edits
// directly, lies inside.
bool long_range_chip(int t) { return t == 12 || t == 15 || t == 21 || t > 23; }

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
    // extendedLoggingAlways lifts the chip limit for that one setting: chip 24 fails upto7, so its
    // logging value is skipped by UpdateHBAParameters but set by SaveAdapterNVRAMSettings.
    const bool takes = s.takes(chip) || (extendedLoggingAlways && s.variable == NVRAMVarEnableExtendedLogging);
    if (!takes) continue;
    // The first refusal ends the walk without undoing the settings already made, so image may be
    // half edited on a non-zero return. UpdateHBAParameters passes a scratch copy for this reason;
    // SaveAdapterNVRAMSettings passes its caller's own image.
    if (const int rc = set(d, image, s.variable, p->*s.field); rc != 0) {
      TCLILogMessage(100, "UpdateHBAParameters: NVRAM setting %d refused (0x%x)", s.variable,
                     static_cast<unsigned>(rc));
      return rc;
    }
  }
  if (!fabricAndBeyond) return 0;
  // This flag is edited in the image itself, not through set; only bit 0 of the byte changes, so
  // 0x57 becomes 0x56 when the field is zero.
  if (long_range_chip(chip)) {
    if (p->EnableLRBit != 0)
      image[406] |= 0x01;
    else
      image[406] &= static_cast<std::uint8_t>(~0x01);
  }
  // A refusal counts only for a setting numbered up to 132; one with a higher number is tried and
  // its refusal passed over.
  for (const Setting& s : kFabricAssign)
    if (s.takes(chip))
      if (const int rc = set(d, image, s.variable, p->*s.field); rc != 0 && s.variable <= kLastCarried) return rc;
  for (const Setting& s : kUncarried)
    if (s.takes(chip)) set(d, image, s.variable, p->*s.field);
  return 0;
}

void message(const char* text) {
  if (bXmlOutPut)
    XML_EmitStatusMessage(1, text, 0, 1, 1);
  else
    tcfxPrint(text);
}

// Plain text only, so callers test bXmlOutPut first. The wording depends on the reboot state,
// which UpdateHBAParameters sets, so this must run after the update.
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
  // The record starts from the port's present values, so the user's requests change only what they
  // name and the rest is written back as it was read.
  if (GetHBAParamsInfo(d, &p, &flags, selector) != 0) {
    std::snprintf(text, n, "Unable to retrieve HBA parameters of HBA instance %d!", instance);
    return kReadFailed;
  }
  // The sign tells the callers that this is the user table's code: a 5 leaves as -5, and
  // SetAdapterNVRAM turns it back to 5. The write below is not reached.
  if (const int rc = UpdateUserNVRAMConfig(d, &p, ZV_USER_NVRAM_ENTRIES); rc != 0) return -rc;
  if (UpdateHBAParameters(d, &p) != 0) {
    std::snprintf(text, n, "Unable to update HBA Parameters of this HBA (Instance %d)!", instance);
    return kWriteFailed;
  }
  // The write has already gone through here, so 81 from this step does not mean that the port kept
  // its old settings, unlike the same code from the first read.
  if (PostVerifyHBAParameter(d) != 0) {
    std::snprintf(text, n, "Unable to retrieve HBA parameters of HBA instance %d!", instance);
    return kReadFailed;
  }
  return 0;
}

}  // namespace

extern "C" {

int UpdateHBAParameters(SDMDevice* d, HBAParameters* p) {
  if (d == nullptr || p == nullptr) return kNoDevice;
  const int chip = CoreGetKXCType(d);
  // Chip 7 gives 256 and chip 8 gives 512; only this many bytes are passed on for writing, though
  // the copies here always move 512.
  const int size = chip < 8 ? 256 : 512;
  // The working image takes the edits only once they are written.
  std::uint8_t image[512];
  // DeviceCurrentNVRAM must hold 512 bytes for every chip, even one whose own image is 256.
  std::memcpy(image, d->DeviceCurrentNVRAM, sizeof image);
  if (const int rc = encode(d, p, image, chip, false, true); rc != 0) return rc;
  const bool boots = IsConfigureToBootFromSAN(d) == 1;
  // One answer drives both calls: when the port is configured to boot from SAN, the reboot mark
  // gets 0 and the write's second argument is 1; otherwise they are 1 and 0.
  SetRebootRequired(boots ? 0 : 1);
  const SDMGT_STATUS st = SDUpdateNVRam(static_cast<int>(d->DeviceHandle), boots ? 1 : 0, 3, image,
                                        static_cast<std::uint32_t>(size));
  if (st != SDMGT_NONE) {
    TCLILogMessage(100, "UpdateHBAParameters: SDUpdateNVRam failed (0x%x)!", static_cast<unsigned>(st));
    return static_cast<int>(st);
  }
  // Refreshed only after a successful write, so a refused setting or a failed write leaves the
  // device's copy as it was, and the next update starts from it.
  std::memcpy(d->DeviceCurrentNVRAM, image, sizeof image);
  return 0;
}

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
  // The user table has printed its own messages and text was never filled, so this must return
  // before message(text).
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
  bool writeFailed = false;
  char text[160];
  // One port's failure does not stop the walk. result keeps the latest failure code, so a 7 from
  // one port may be replaced by an 81 from a later one.
  for (SDMDevice* d = list->firstDevice; d != nullptr; d = d->next) {
    if (isAdapterSupported(d, nullptr) <= 0) {
      std::snprintf(text, sizeof text, "Parameters update not supported with selected HBA (Instance %d)!",
                    static_cast<int>(d->DeviceNumber));
      tcfxPrint(text);
      result = kUnsupported;
      continue;
    }
    // Unsupported ports are not counted: with three ports, one unsupported, one failing its write
    // and one updated, the XML message says 1 out of 2.
    ++supported;
    const int rc = update_port(d, selector, text, sizeof text);
    if (rc < 0) continue;
    if (rc != 0) {
      tcfxPrint(text);
      result = rc;
      writeFailed = writeFailed || rc == kWriteFailed;
      continue;
    }
    ++updated;
    if (!bXmlOutPut) success_line(d);
  }
  // A failed write anywhere must show in the result, whatever came after.
  if (writeFailed) result = kWriteFailed;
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
  // A field whose setting the chip does not take is left untouched, so the caller should
  // initialise the record before the call.
  for (const Setting& s : kSettings)
    if (s.takes(chip)) p->*s.field = get(d, image, s.variable);
  for (const Setting& s : kFabricAssign)
    if (s.takes(chip)) p->*s.field = get(d, image, s.variable);
  // Values up to 255 are kept; 256 and above are read as 0.
  if (p->LinkDownTimeout >= 256) p->LinkDownTimeout = 0;
  // From here on the fields are decoded only: encode has no entry for them, so changing them in
  // the record does not alter an image saved through SaveAdapterNVRAMSettings.
  p->Enable64BitsAddressing = get(d, image, NVRAMVarEnable64BitsAddressing);
  p->EnableFastCommandPosting = get(d, image, NVRAMVarEnableFastPosting);
  // Each name byte is a setting of its own. An alternate takes nine numbers in a row, eight for
  // the name and one for the LUN: 98 to 105 with 106, 107 to 114 with 115, 116 to 123 with 124.
  for (int i = 0; i < 8; ++i) {
    p->BootNodeName[i] = get(d, image, NVRAMVarBootNodeName0 + i);
    p->Alt1BootPortName[i] = get(d, image, 98 + i);
    p->Alt2BootPortName[i] = get(d, image, 107 + i);
    p->Alt3BootPortName[i] = get(d, image, 116 + i);
  }
  p->BootLunNumber = get(d, image, NVRAMVarBootLUNNumber);
  p->Alt1BootLunNumber = get(d, image, 106);
  p->Alt2BootLunNumber = get(d, image, 115);
  p->Alt3BootLunNumber = get(d, image, 124);
  return 0;
}

int SaveAdapterNVRAMSettings(SDMDevice* d, std::uint8_t* image, HBAParameters* p, int preserveOption) {
  if (d == nullptr || image == nullptr || p == nullptr) return kNoDevice;
  const int chip = CoreGetKXCType(d);
  // The flags are the reverse of those in UpdateHBAParameters: extended logging is set on every
  // chip, while the fabric settings, byte 406 and settings 134 and 135 stay as the image has them.
  if (const int rc = encode(d, p, image, chip, true, false); rc != 0) return rc;
  const bool boots = IsConfigureToBootFromSAN(d) == 1;
  // The mark is only raised here, never cleared, so a reboot already asked for by an earlier
  // change stays in force.
  if (!boots) SetRebootRequired(1);
  return updateNVRam(d, image, chip < 8 ? 256 : 512, preserveOption, boots ? 1 : 0);
}

}  // extern "C"
