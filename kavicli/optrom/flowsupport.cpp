// Helpers of the update flows: adapter identity, message lines and buffers.
#include "optrom/flowsupport.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <new>

#include "core/corestruc.h"
#include "core/print.h"
#include "fcmodel/engine/hostinfo.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/modelpred.h"
#include "optrom/request.h"
#include "sdmapi.h"
#include "zv/safefile.h"

namespace zv::optrom {

// A null device yields the default SubsystemIds. Otherwise both ids come from the device's current
// NVRAM, each value cut to its low 16 bits.
SubsystemIds nvram_ids(SDMDevice* device) {
  SubsystemIds ids;
  if (device == nullptr) return ids;
  const int handle = static_cast<int>(device->DeviceHandle);
  ids.ssdid = static_cast<std::uint16_t>(SDGetVariableValue(handle, device->DeviceCurrentNVRAM, NVRAMVarSubSystemDeviceID1));
  ids.ssvid = static_cast<std::uint16_t>(SDGetVariableValue(handle, device->DeviceCurrentNVRAM, NVRAMVarSubSystemVendorID1));
  return ids;
}

// The s suffix needs both ids to match. Device id 0x8001 gives KXC8001 and 8001, and with ssdid
// 0x0170 and ssvid 0x1028 it gives KXC8001s and 8001s.
TypeTexts type_texts(std::uint16_t device_id, std::uint16_t ssdid, std::uint16_t ssvid) {
  TypeTexts t;
  const bool s_board = ssdid == 0x0170 && ssvid == 0x1028;
  std::snprintf(t.long_type, sizeof t.long_type, s_board ? "KXC%04Xs" : "KXC%04X", device_id);
  std::snprintf(t.short_type, sizeof t.short_type, s_board ? "%04Xs" : "%04X", device_id);
  return t;
}

std::string model_of(const SDMDevice* device) {
  if (device == nullptr) return {};
  const char* m = device->DeviceNodeProperty.Model;
  // strnlen bounds the read, since a model that fills the whole field has no terminator.
  std::string model(m, strnlen(m, sizeof device->DeviceNodeProperty.Model));
  while (!model.empty() && (model.back() == ' ' || model.back() == '\t')) model.pop_back();
  // Runs after the trim so that the suffix joins the name and not its padding. A model that
  // already holds -S anywhere is left as it is.
  if (isSUNHBA(device) && model.find("-S") == std::string::npos) model += "-S";
  return model;
}

// Text beyond 511 characters is cut off. The call uses up args, and va_end stays with the caller.
std::string vformat(const char* fmt, std::va_list args) {
  char line[512];
  std::vsnprintf(line, sizeof line, fmt, args);
  return line;
}

std::string format(const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  std::string s = vformat(fmt, args);
  va_end(args);
  return s;
}

// fmt must take exactly eight integer conversions, one for each WWN byte in order. The device must
// not be null.
std::string virtual_port_text(const char* fmt, const SDMDevice* device) {
  const std::uint8_t* w = device->DevicePortProperty.WWN;
  return format(fmt, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

void print_text(const std::string& line) {
  if (!bXmlOutPut) tcfxPrint(line.c_str());
}

void CoreFreeDeleter::operator()(void* p) const {
  if (p != nullptr) CoreFree(p);
}

// The allocator takes an int, so a size above INT_MAX is refused before the cast could change it.
// Zero also gives null, so callers must test the result.
CoreBlock core_block(std::size_t size) {
  if (size == 0 || size > static_cast<std::size_t>(INT_MAX)) return nullptr;
  return CoreBlock(static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(size))));
}

// Whatever out held before is dropped first, and it stays empty on every result except ok.
ImageRead read_image_file(const char* path, std::size_t largest, std::vector<std::uint8_t>& out) {
  out.clear();
  if (path == nullptr) return ImageRead::cannot_open;
  try {
    std::string bytes;
    switch (zvcore::read_kept(path, largest, bytes)) {
      case zv::FileStatus::ok: break;
      case zv::FileStatus::too_large: return ImageRead::too_large;
      case zv::FileStatus::read_failed: return ImageRead::corrupted;
      default: return ImageRead::cannot_open;
    }
    // This copy can run out of memory as well as the read, so it sits inside the try.
    out.assign(bytes.begin(), bytes.end());
  } catch (const std::bad_alloc&) {
    out.clear();
    return ImageRead::no_memory;
  }
  return ImageRead::ok;
}

// Returns 0 with the image in out and message untouched, or a status with message set.
int read_flash_image(const char* path, const SDMDevice* device, std::vector<std::uint8_t>& out,
                     std::string& message) {
  const char* name = path != nullptr ? path : "";
  switch (read_image_file(path, kLargestFlashImage, out)) {
    case ImageRead::ok:
      // A file that reads well but holds no bytes falls through and is reported as corrupted,
      // status 33.
      if (!out.empty()) return 0;
      [[fallthrough]];
    case ImageRead::corrupted: message = format("Selected file (%s) appears to be corrupted!", name); return 33;
    case ImageRead::too_large:
      message = format("%s is not an acceptable flash data file for this HBA (Instance %lu - %s), wrong size and wrong "
                       "file for this specific adapter!!",
                       name, device != nullptr ? static_cast<unsigned long>(device->DeviceNumber) : 0ul,
                       model_of(device).c_str());
      return 32;
    case ImageRead::no_memory: message = "Unable to allocate memory for read buffer!"; return 115;
    default: message = format("Unable to open boot/multi-boot image file (%s)!", name); return 1;
  }
}

// Codes are checked in the given order and the first fault ends the check. Only entries that takes
// accepts are counted, so images for other adapters in the same file do not make a code doubled. A
// code without an entry passes unless required names it.
PlanCheck check_plan(const std::uint8_t* image, std::uint32_t size, const std::vector<std::uint32_t>& order,
                     const std::function<bool(const ILT_Region_t&, std::uint32_t)>& takes,
                     const std::function<bool(std::uint32_t)>& in_layout,
                     const std::function<bool(std::uint32_t)>& required) {
  const int entries = ILT_Header_GetNumOfRegionEntries(image, size);
  for (std::uint32_t code : order) {
    int found = 0;
    // The last entry is left out: with 5 entries, indexes 0 to 3 are examined. A count of 1 or
    // less examines none, so the first required code then gives no_entry.
    for (int i = 0; i + 1 < entries; ++i) {
      const ILT_Region_t* r = ILT_Region_GetRegionByIndex(image, size, i);
      if (r != nullptr && r->regionType == code && takes(*r, code)) ++found;
    }
    if (found > 1) return {PlanFault::doubled, code};
    if (found == 1 && !in_layout(code)) return {PlanFault::not_in_layout, code};
    if (found == 0 && required(code)) return {PlanFault::no_entry, code};
  }
  return {};
}

// Call it only for a plan with a fault, because anything other than doubled or not_in_layout gets
// the no-image wording.
std::string plan_refusal(const PlanCheck& plan, unsigned long instance) {
  const char* why = plan.fault == PlanFault::doubled         ? "has more than one image in the file for this adapter"
                    : plan.fault == PlanFault::not_in_layout ? "is not in the adapter's flash layout"
                                                             : "has no image in the file for this adapter";
  return format("Unable to complete flash update on HBA Instance %d. Region 0x%X %s!", static_cast<int>(instance),
                plan.region, why);
}

// With allPorts set, the failure is recorded against the port that carries the flash update, which
// flashed_through_failed later looks up. Without a carrier the port itself is recorded.
void FailedFlashPorts::add(SDMDevice* port, int allPorts) {
  SDMDevice* carrier = allPorts ? FindSDMDeviceToUpdateFlash(port) : port;
  failed_.push_back(carrier != nullptr ? carrier : port);
}

bool FailedFlashPorts::flashed_through_failed(SDMDevice* port) const {
  if (failed_.empty() || port == nullptr) return false;
  const int type = CheckAdapterFlashUpdateStatus(port, 0);
  if (type != 2 && type != 4) return false;
  const SDMDevice* carrier = FindSDMDeviceToUpdateFlash(port);
  // A port that is its own carrier is not counted here, even when its own update failed.
  if (carrier == nullptr || carrier == port) return false;
  // Ports are matched by pointer, so the lookup must return the same SDMDevice object that add
  // stored.
  return std::find(failed_.begin(), failed_.end(), carrier) != failed_.end();
}

// Only a result above zero counts as yes, so a negative return reads as no, here and in is_fcoe.
bool is_virtual(SDMDevice* device) { return device != nullptr && isVirtualPortHBA(device) > 0; }
bool is_fcoe(SDMDevice* device) { return device != nullptr && isFCOeHBA(device) > 0; }

int hardware_port(SDMDevice* device) { return GetAdapterPciPhysicalPortNumber(device); }

bool ia64_host() { return isHostSystemType("IA64") || isHostSystemType("ia64"); }

}  // namespace zv::optrom
