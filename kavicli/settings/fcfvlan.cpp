/*
 * Reads, prints and changes the primary FCF VLAN id and its selection flag inside a port's NVRAM
 * image. Each access loads the image through read_nvram, whose caller owns the buffer afterwards.
 * The writers take the adapter lock before that read, patch the image in memory and pass the whole
 * of it to updateNVRam, so bytes they do not touch are handed over as read.
 * SetFCFPrimaryVLanIdSettings gets its values from the replaceable builder in g_fill, while the
 * two single-field setters pass theirs through change_one.
 */
#include "settings/fcfvlan.h"

#include <cstdio>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/print.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "sdmapi.h"
#include "settings/adapterlock.h"
#include "settings/bootdevice.h"
#include "settings/portsettings_util.h"
#include "settings/updatenvram.h"
#include "xml/vpd.h"
#include "xml/xml.h"

namespace {

// Only bit 0 of this byte belongs to the selection flag; the other bits must survive a change.
constexpr int kFlagsAt = 0x82;
// Low byte first, high byte at the next offset. Both fields lie within the smaller, 256-byte
// image.
constexpr int kVlanAt = 0x86;

// Never null: set_fcf_request_fill puts the built-in builder back when given null, so the setter
// calls it unchecked.
zvportset::FcfRequestFill g_fill = PopulateUserPrimFCFVLANIdConfig;

// A port outside these families is refused with a code that depends on the entry point: 61 from
// the getter, 7 from the command line setter, 8 from change_one.
bool fcf_family(const SDMDevice* d) { return isBirchCNA(d) != 0 || isCedarHBA(d) != 0 || isK7XHBA(d) != 0; }

// The same size must serve the read and the write back, so both ask here.
int nvram_size(const SDMDevice* d) { return CoreGetKXCType(d) < 8 ? 256 : 512; }

// The VLAN id the request table asks for, -1 when it asks for none.
int requested_vlan() {
  // The first entry matching by alias or by name wins. The value is used only in the refusal
  // message, where a missing entry shows as -1.
  for (const UserFCFParam& e : UserFCFParamEntry)
    if (striscmp(e.Alias, "VI") == 0 || striscmp(e.Name, "VlanId") == 0) return e.Value;
  return -1;
}

// The port's NVRAM into a new image (the caller frees it); 0, 115 without
// memory, 1 when the read failed.
int read_nvram(SDMDevice* d, std::uint8_t** image) {
  const int size = nvram_size(d);
  *image = static_cast<std::uint8_t*>(CoreZMalloc(size));
  if (*image == nullptr) return 115;
  // A failed read leaves the buffer allocated, so the caller has to free it after result 1 as well
  // as after 0.
  const SDMGT_STATUS rc = SDGetNVRam(static_cast<int>(d->DeviceHandle), 0, 1, *image, static_cast<std::uint32_t>(size));
  if (rc != 0) {
    TCLILogMessage(100, "FCF VLAN: SDGetNVRam() Error=0x%x (%s)", static_cast<unsigned>(rc), SDGetErrorString(rc));
    return 1;
  }
  return 0;
}

// Touches bit 0 alone: 0x83 with enable 0 becomes 0x82, and 0x82 with enable 1 becomes 0x83. Any
// other value leaves the image as it was, so callers check the range first.
void set_selection(std::uint8_t* image, std::int64_t enable) {
  if (enable == 0) image[kFlagsAt] = static_cast<std::uint8_t>(image[kFlagsAt] & ~1u);
  if (enable == 1) image[kFlagsAt] = static_cast<std::uint8_t>(image[kFlagsAt] | 1u);
}

// Id 1002 (0x3EA) is stored as 0xEA, then 0x03, and the getter rebuilds it as 234 + 256 * 3. Bits
// above the low 16 are dropped, hence the range check in setFCoEVLANID.
void set_vlan(std::uint8_t* image, std::uint32_t vlan) {
  image[kVlanAt] = static_cast<std::uint8_t>(vlan);
  image[kVlanAt + 1] = static_cast<std::uint8_t>(vlan >> 8);
}

// One field changed and written back without a reset.
template <typename Change>
int change_one(SDMDevice* d, Change change) {
  if (d == nullptr || !fcf_family(d)) return 8;
  // Held from the read to the write: another process's change in between
  // would be written over.
  const zvsettings::AdapterLock lock(d);
  if (!lock.held()) return 82;
  std::uint8_t* image = nullptr;
  int rc = read_nvram(d, &image);
  if (rc == 0) {
    // Runs only on an image that was read in full; after a failed read nothing is written.
    change(image);
    rc = updateNVRam(d, image, nvram_size(d), 1, 1) != 0 ? 82 : 0;
  } else if (rc == 1) {
    rc = 81;
  }
  CoreFree(image);
  return rc;
}

}  // namespace

namespace zvportset {

FcfRequestFill set_fcf_request_fill(FcfRequestFill fill) {
  const FcfRequestFill previous = g_fill;
  g_fill = fill != nullptr ? fill : PopulateUserPrimFCFVLANIdConfig;
  return previous;
}

}  // namespace zvportset

extern "C" {

// The outputs are set only on success. An unreadable NVRAM comes back as 8 here, the same code as
// a null argument, whereas the setters report it as 81.
int getFCFPrimVLANConfig(SDMDevice* device, std::uint32_t* vlanId, std::uint8_t* selectionEnable) {
  if (device == nullptr || vlanId == nullptr || selectionEnable == nullptr) return 8;
  if (!fcf_family(device)) return 61;
  std::uint8_t* image = nullptr;
  int rc = read_nvram(device, &image);
  if (rc == 0) {
    *vlanId = image[kVlanAt] + 256u * image[kVlanAt + 1];
    *selectionEnable = image[kFlagsAt] & 1u;
  } else if (rc == 1) {
    rc = 8;
  }
  CoreFree(image);
  return rc;
}

int DisplayFCFPrimaryVLanIdSettings(SDMDevice* device, int header, int footer) {
  if (device == nullptr) {
    zvportset::say("Unable to locate the specified HBA!");
    return 8;
  }
  if (isVirtualPortHBA(device) != 0) {
    zvportset::say_virtual(device);
    return 286;
  }
  char model[64];
  zvportset::model_of(device, model, sizeof model);
  const int instance = zvportset::instance_of(device);
  // This test differs from the family test in the getter: a converged adapter outside that family
  // passes here and ends in the 2011 branch below.
  if (isFCoECNA(device) == 0) {
    zvportset::say("Selected adapter is not a Converged Network adapter (Instance %d - %s)!", instance, model);
    return 7;
  }
  std::uint32_t vlan = 0;
  std::uint8_t enable = 0;
  if (getFCFPrimVLANConfig(device, &vlan, &enable) != 0) {
    zvportset::say("Failed to retrieve FCF VLAN ID settings of HBA instance %d (%s)!", instance, model);
    return 2011;
  }
  if (bXmlOutPut != 0) {
    XML_DisplayFCFPrimaryVLanIdSettings(device, static_cast<std::int32_t>(vlan), enable, header, footer);
    return 0;
  }
  PrintHBAHeader(device);
  char line[256];
  std::snprintf(line, sizeof line, "Primary FCF VLAN ID                 : %u", vlan);
  tcfxPrint(line);
  std::snprintf(line, sizeof line, "Primary FCF VLAN ID Selection Enable: %d", enable);
  tcfxPrint(line);
  tcfxPrint("--------------------------------------------------------------------------------");
  return 0;
}

// Works in the order lock, read, build, check, patch, write. A refusal at any step before the
// write leaves the NVRAM as it was.
int SetFCFPrimaryVLanIdSettings(SDMDevice* device) {
  if (device == nullptr) return 8;
  char model[64];
  zvportset::model_of(device, model, sizeof model);
  const int instance = zvportset::instance_of(device);
  if (!fcf_family(device)) {
    zvportset::say("Unsupport HBA instance %d (%s)", instance, model);
    return 7;
  }
  // Held from the read to the write: another process's change in between
  // would be written over.
  const zvsettings::AdapterLock lock(device);
  if (!lock.held()) {
    zvportset::say("Unable to apply new settings to selected HBA Instance %d (%s)!", instance, model);
    InitUserFcFParamConfig();
    return 2012;
  }
  auto* option = static_cast<FCFVLANOption*>(CoreZMalloc(static_cast<int>(sizeof(FCFVLANOption))));
  std::uint8_t* image = nullptr;
  int rc = 0;
  if (option == nullptr) {
    zvportset::say("Unable to allocate memory!");
    return 115;
  }
  rc = read_nvram(device, &image);
  if (rc == 115) zvportset::say("Unable to allocate memory!");
  if (rc == 1) {
    zvportset::say("Unable to read current NVRAM of HBA instance %d (%s)!", instance, model);
    rc = 81;
  }
  // Null only when the allocation failed. After a failed read the image exists but rc is 81, so
  // the steps below are skipped and just the clean-up runs.
  if (image != nullptr) {
    if (rc == 0 && g_fill(image, option) != 0) {
      // The builder takes no value that is no VLAN id: the value is refused
      // and nothing is written.
      zvportset::say("Unable to modify NVRAM settings of %d (%s). Invalid VLAN id (Val=%d)", instance, model,
                     requested_vlan());
      rc = 60;
    }
    // set_selection would silently ignore such a value, and the write would then be reported as a
    // success.
    if (rc == 0 && option->SelectionEnable != 0 && option->SelectionEnable != 1) {
      zvportset::say("Unable to modify NVRAM settings of %d (%s). Invalid setting (Val=%d)", instance, model,
                     option->SelectionEnable);
      rc = 60;
    }
    if (rc == 0) {
      set_vlan(image, static_cast<std::uint32_t>(option->PrimaryFCFVLANID));
      set_selection(image, option->SelectionEnable);
      // A port configured to boot from SAN is the case that needs a reboot: boot becomes 1 and
      // bNoRebootReq 0, which selects the longer message or the XML reboot flag below.
      const int boot = IsConfigureToBootFromSAN(device) != 0 ? 1 : 0;
      bNoRebootReq = boot ? 0 : 1;
      if (const int written = updateNVRam(device, image, nvram_size(device), 1, static_cast<std::uint16_t>(boot));
          written != 0) {
        // A change written but not confirmed is said as such.
        if (char saved[160]; NvramSavedMessage(written, instance, saved, sizeof saved) != 0)
          zvportset::say("%s", saved);
        else
          zvportset::say("Unable to apply new settings to selected HBA Instance %d (%s)!", instance, model);
        rc = 2012;
      } else if (bXmlOutPut != 0) {
        XML_EmitStatusMessage(0, nullptr, bNoRebootReq != 1 ? 1 : 0, 1, 1);
      } else {
        char line[256];
        std::snprintf(line, sizeof line,
                      bNoRebootReq == 1
                          ? "HBA Parameters update complete. Changes have been saved to HBA instance %lu."
                          : "HBA Parameters update complete. Changes have been saved to HBA instance %lu and a "
                            "reboot is required.",
                      static_cast<unsigned long>(instance));
        tcfxPrint(line);
      }
    }
    CoreFree(image);
    InitUserFcFParamConfig();
  }
  CoreFree(option);
  return rc;
}

// Answers 0 for any failure too, so a 0 does not prove that the flag is clear.
int isVLANIDSelectableEnabled(SDMDevice* device) {
  if (device == nullptr || isBirchCNA(device) == 0) return 0;
  std::uint8_t* image = nullptr;
  const int rc = read_nvram(device, &image);
  const int enabled = rc == 0 ? (image[kFlagsAt] & 1) : 0;
  CoreFree(image);
  return enabled;
}

// A null or unsupported port skips the range check and gets 8 from change_one, whatever the value.
int setVLANIDSelectableEnable(SDMDevice* device, std::uint8_t enable) {
  // Only 0 and 1 say what the bit should be: any other value is refused
  // before the NVRAM is read, not written back unchanged as done.
  if (device != nullptr && fcf_family(device) && enable != 0 && enable != 1) return 60;
  return change_one(device, [enable](std::uint8_t* image) { set_selection(image, enable); });
}

// Leaves the selection flag alone. 4095 is accepted and 4096 refused; without the check 65546
// (0x1000A) would be stored as VLAN 10.
int setFCoEVLANID(SDMDevice* device, std::uint32_t vlanId) {
  // A VLAN id is 12 bits: a larger number is refused as the builder refuses
  // it, not stored as its low 16 bits, which name another VLAN.
  if (device != nullptr && fcf_family(device) && vlanId > 4095) return 60;
  return change_one(device, [vlanId](std::uint8_t* image) { set_vlan(image, vlanId); });
}

}  // extern "C"
