// Manufacturing-mode firmware and soft-ROM region writes, and the
// commands that reach them for one port or for every port.
#include "cnaflash/multiboot/mfgregion.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/coreutil_flash.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/modelpred.h"
#include "mfgcfg/zmfg.h"
#include "optrom/components.h"
#include "optrom/flowsupport.h"
#include "optrom/regionio.h"
#include "sdmapi.h"
#include "settings/adapterlock.h"

namespace {

using namespace zv::optrom;

constexpr std::uint32_t kLargestFirmware = 0x80000;

struct RegionRule {
  std::uint32_t region;
  bool firmware;  // size and type checked
  bool ex2;       // written unchanged through the plain writer
  int failure;
};
// The Fibre Channel library's preserving writer takes the boot-code and FC
// firmware regions only; it refuses the FCoE firmware, which its plain
// writer takes (and whose versions it then reads again).
constexpr RegionRule kRules[] = {
    {0x01, true, false, 459}, {0x02, true, false, 459}, {0x03, false, true, 900}, {0xA4, true, true, 461}};

const RegionRule* rule_of(std::uint32_t region) {
  for (const RegionRule& r : kRules)
    if (r.region == region) return &r;
  return nullptr;
}

std::uint32_t type_word(SDMDevice* device, std::uint32_t region) {
  if (region == 0xA4) return 0x10;
  const int chip = CoreGetKXCType(device);
  return chip == 21 || chip == 24 ? 0x20 : 0x40;
}

const char* sd_text(SDMGT_STATUS s) {
  const char* t = SDGetErrorString(s);
  return t != nullptr ? t : "";
}

std::string wrong_firmware_file(const char* path, unsigned long instance, const std::string& model) {
  return format("%s is not an acceptable flash FW file for this HBA (Instance %lu - %s), wrong size and wrong file "
                "for this specific adapter!",
                path, instance, model.c_str());
}

int region_update(SDMDevice* device, const char* path, std::uint32_t region, std::string& message) {
  if (device == nullptr) {
    message = "Unable to locate the specified HBA!";
    return 8;
  }
  const unsigned long instance = device->DeviceNumber;
  const std::string model = model_of(device);
  const RegionRule* rule = rule_of(region);
  // A firmware file beyond the firmware limit is refused before it is read.
  std::vector<std::uint8_t> file;
  const ImageRead read = read_image_file(path, rule != nullptr && rule->firmware ? kLargestFirmware : kLargestFlashImage,
                                         file);
  if (read == ImageRead::too_large) {
    message = wrong_firmware_file(path, instance, model);
    return 27;
  }
  if (read != ImageRead::ok) {
    const char* name = path != nullptr ? path : "";
    TCLILogMessage(100, "ZMFGFlashRegionUpdate: %s not read", name);
    // The codes of the exit-code list that say the same.
    if (read == ImageRead::no_memory) {
      message = "Unable to allocate memory!";
      return 115;
    }
    if (read == ImageRead::corrupted) {
      message = format("Selected file (%s) appears to be corrupted!", name);
      return 13;
    }
    message = format("Unable to open file '%s' for reading!", name);
    return 1;
  }
  const LayoutRows layout = read_layout_rows(device, "ZMFGFlashRegionUpdate");
  if (layout.result != 0) {
    message = format("Unable to get flash update layout of this HBA (Instance %lu). Error=(x%x) (%s)!", instance,
                     static_cast<unsigned>(layout.status != SDMGT_NONE ? layout.status : layout.result),
                     sd_text(layout.status));
    return 37;
  }
  std::uint32_t size = 0;
  for (const LayoutRow& row : layout.rows)
    if (row.region == region && size == 0) size = row.size;
  if (size == 0) {
    message = format("Unable to retrieve specified flash region area of this HBA (Instance %lu - %s)!", instance,
                     model.c_str());
    return 36;
  }
  // The file's bytes replace the start of the region only: held from the
  // read of the rest to the write, so another process's change in between
  // is not written over.
  const zvsettings::AdapterLock lock(device);
  if (!lock.held()) return 36;
  std::vector<std::uint8_t> buffer;
  try {
    buffer.resize(size);
  } catch (const std::bad_alloc&) {
    message = "Unable to allocate memory!";
    return 115;
  }
  if (sd_flash_calls().get_region(static_cast<int>(device->DeviceHandle), 0, buffer.data(), size, region) !=
      SDMGT_NONE) {
    message = format("Unable to retrieve current option rom region of this HBA (Instance %lu - %s)!", instance,
                     model.c_str());
    return 36;
  }
  if (rule == nullptr) {
    message = format("Unable to complete flash update on HBA Instance %lu - %s (Region not found 0X%X)!", instance,
                     model.c_str(), region);
    return 37;
  }
  const auto length = static_cast<std::uint32_t>(file.size());
  // Beyond the region itself: the copy would run past the region.
  if (length > size) {
    message = wrong_firmware_file(path, instance, model);
    return 27;
  }
  if (rule->firmware) {
    MultibootVersions versions{};
    const int check = ValidateRiscFirmwareGeneric(file.data(), length, &versions, type_word(device, region));
    if (check != 28) {
      TCLILogMessage(100, "ZMFGFlashRegionUpdate: firmware check answered %d", check);
      message = wrong_firmware_file(path, instance, model);
      return 30;
    }
  }
  std::copy(file.begin(), file.end(), buffer.begin());
  const SDMGT_STATUS w = rule->ex2 ? AppUpdateOptionRomEx2(device, buffer.data(), region, size, 0)
                                   : AppUpdateOptionRomEx(device, buffer.data(), region, size, 0);
  if (w != SDMGT_NONE) {
    message = format("Flash update failed on this HBA (Instance %lu) with error (0x%x) (%s)!%s", instance,
                     static_cast<unsigned>(w), sd_text(w), kPartImage);
    return rule->failure;
  }
  return 0;
}

// One manufacturing command: its region, chip test and results.
struct Command {
  std::uint32_t region;
  bool soft_rom;
  int chip;  // the chip type the port must have; 0 for the soft ROM's test
  int all_failure;
};
constexpr Command kFc{0x01, false, 24, 459};
constexpr Command kFcoe{0xA4, false, 21, 461};
constexpr Command kSoftRom{0x03, true, 0, 900};

bool eligible(SDMDevice* device, int mode, const Command& c) {
  if (isVirtualPortHBA(device) || mode != 3) return false;
  return c.soft_rom ? isGarnockHBA(device) != 0 : CoreGetKXCType(device) == c.chip;
}

// The manufacturing forms' refusals: on the console and, in XML mode, as the
// document's error message.
void refusal(const std::string& text) { tcfxPrint(text.c_str()); }

int port_form(SDMDevice* device, const char* path, int mode, const Command& c) {
  if (device == nullptr) {
    refusal("Unable to locate the specified HBA!");
    return c.soft_rom ? 8 : 34;
  }
  const unsigned long instance = device->DeviceNumber;
  const std::string model = model_of(device);
  if (!eligible(device, mode, c)) {
    if (!c.soft_rom) {
      if (isVirtualPortHBA(device) || !zvzmfg::admits(mode, CoreGetKXCType(device)))
        return zvzmfg::refuse_port(device, mode, 34);
      refusal(format("This feature is not supported on this HBA (Instance %lu - %s)!", instance, model.c_str()));
      return 34;
    }
    refusal(format("This feature is not supported on this HBA (Instance %lu - %s)!", instance, model.c_str()));
    return 7;
  }
  std::string message;
  const int rc = region_update(device, path, c.region, message);
  TCLILogMessage(100, "ZMFGFlashRegionUpdate: exit with status %d.", rc);
  if (rc != 0 && !message.empty()) refusal(message);
  if (rc == 0) {
    if (c.soft_rom)
      print_text(format("Soft ROM update complete. Changes have been saved to HBA instance %lu (%s).\nYou must reboot "
                        "in order for the changes to become effective.",
                        instance, model.c_str()));
    else
      print_text(format("Firmware update completed successfully (Instance %lu - %s)", instance, model.c_str()));
  }
  return rc;
}

int all_form(const char* path, int mode, const Command& c) {
  SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->count == 0 || list->firstDevice == nullptr) {
    // Said in both forms: in XML it is the document's error.
    refusal("No compatible HBA(s) found in current system !");
    return 8;
  }
  ImageFileScope once;
  std::vector<SDMDevice*> ports;
  for (SDMDevice* d = list->firstDevice; d != nullptr; d = d->next) {
    if (!eligible(d, mode, c)) continue;
    const int state = CheckAdapterFlashUpdateStatus(d, 0);
    if (state != 1 && state != 3) continue;
    ports.push_back(d);
  }
  if (ports.empty()) {
    if (!c.soft_rom) return zvzmfg::nothing_done();
    refusal("Unable to find any matching adapter!");
    return 8;
  }
  // Every adapter is judged before the first is written: one that cannot
  // take the file writes none of them.
  const zvzmfg::Walk w =
      zvzmfg::planned_walk(ports, [&](SDMDevice* d) { return port_form(d, path, mode, c); }, nullptr);
  if (zvzmfg::whole(w)) return w.last;
  zvzmfg::shortfall_line(w);
  return c.all_failure;
}

}  // namespace

extern "C" {

int ZMFGFlashRegionUpdate(SDMDevice* device, const char* path, std::uint32_t region) {
  std::string message;
  const int rc = region_update(device, path, region, message);
  if (rc != 0 && !message.empty()) print_text(message);
  TCLILogMessage(100, "ZMFGFlashRegionUpdate: exit with status %d.", rc);
  return rc;
}

int ZMFGUpdateFCFirmwareFromFileToHBAPort(SDMDevice* device, const char* path, int mode) {
  return port_form(device, path, mode, kFc);
}
int ZMFGUpdateFCoEFirmwareFromFileToHBAPort(SDMDevice* device, const char* path, int mode) {
  return port_form(device, path, mode, kFcoe);
}
int ZMFGUpdateSoftROMFirmwareFromFileToHBAPort(SDMDevice* device, const char* path, int mode) {
  return port_form(device, path, mode, kSoftRom);
}
int ZMFGUpdateFCFirmwareFromFileToAllHBAs(const char* path, int mode) { return all_form(path, mode, kFc); }
int ZMFGUpdateFCoEFirmwareFromFileToAllHBAs(const char* path, int mode) { return all_form(path, mode, kFcoe); }
int ZMFGUpdateSoftROMFirmwareFromFileToAllHBAs(const char* path, int mode) {
  return all_form(path, mode, kSoftRom);
}

int UpdateGenericImageRegion(std::uint8_t* updateBuffer, const std::uint8_t* buffer, std::uint32_t size,
                             const ILT_Region_t* region) {
  std::uint32_t offset = 0, length = 0;
  if (updateBuffer == nullptr || buffer == nullptr || region == nullptr ||
      !zv::optrom::ilt_component(size, *region, offset, length))
    return 0;
  std::memcpy(updateBuffer + offset, buffer + offset, length);
  TCLILogMessage(100, "UpdateGenericImageRegion: offset=0x%x", offset);
  TCLILogMessage(100, "UpdateGenericImageRegion: Finished!");
  return 1;
}

}  // extern "C"
