/*
 * Fills a newly built image with the data that must survive from the old one, working in memory
 * throughout. PreserveNvramData drives the NVRAM part: it first carries named variables through
 * Carrier, names from the initial NVRAM and settings from the current one, and then hands the
 * current image to the raw-range helpers that the adapter type calls for. The helpers copy fixed
 * byte offsets, so old and new image must share one layout. The option-ROM helper stands apart
 * from that path.
 */
#include "fcmodel/nvrampreserve.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "core/corestruc.h"

namespace {

// Both ends included.
struct Range {
  std::size_t first;
  std::size_t last;
};

// Each range lands at the same offset it came from. With both ends included the length needs the +
// 1: {64, 69} copies 6 bytes. The two images must not overlap, as memcpy requires.
void copy_ranges(std::uint8_t* to, const std::uint8_t* from, std::initializer_list<Range> ranges) {
  for (const Range& r : ranges) std::memcpy(to + r.first, from + r.first, r.last - r.first + 1);
}

// Copies named variables from one image into the new one; the variable
// calls know each variable's place and width.
class Carrier {
 public:
  Carrier(const SDMDevice& device, std::uint8_t* newImage)
      : handle_(static_cast<int>(device.DeviceHandle)), new_(newImage) {}

  void copy(const std::uint8_t* from, EnumNVRAMVar var) const {
    const std::uint32_t value = SDGetVariableValue(handle_, const_cast<std::uint8_t*>(from), var);
    SDSetVariableValue(handle_, new_, var, value);
  }
  void copy(const std::uint8_t* from, std::initializer_list<EnumNVRAMVar> vars) const {
    for (EnumNVRAMVar v : vars) copy(from, v);
  }
  // Walks the enumerators by number, so whatever lies between first and last is carried too.
  // Inserting a variable into the enumeration can widen a run.
  void copy_run(const std::uint8_t* from, EnumNVRAMVar first, EnumNVRAMVar last) const {
    for (int v = first; v <= last; ++v) copy(from, static_cast<EnumNVRAMVar>(v));
  }
  std::uint32_t value(const std::uint8_t* from, EnumNVRAMVar var) const {
    return SDGetVariableValue(handle_, const_cast<std::uint8_t*>(from), var);
  }

 private:
  int handle_;
  std::uint8_t* new_;
};

}  // namespace

extern "C" {

int PreserveNvramData(SDMDevice* device, std::uint8_t* newImage, int option) {
  if (device == nullptr || newImage == nullptr) return -1;
  const Carrier carry(*device, newImage);
  const std::uint8_t* initial = device->DeviceInitialNVRAM;
  const std::uint8_t* current = device->DeviceCurrentNVRAM;

  // The port's own names as the adapter came.
  carry.copy_run(initial, NVRAMVarPortName0, NVRAMVarPortName7);
  carry.copy(initial, NVRAMVarNodeNameOption);
  // The low byte of the option decides. At 0 the node name already in the new image stays.
  if ((carry.value(initial, NVRAMVarNodeNameOption) & 0xFF) != 0)
    carry.copy_run(initial, NVRAMVarNodeName0, NVRAMVarNodeName7);

  if (option == 0) {
    carry.copy(current, {NVRAMVarDisableBIOS, NVRAMVarDisableLUNs, NVRAMVarEnableSelectableBoot});
    if (CoreIsHostSystemEFISupportedType()) {
      carry.copy(current, {NVRAMVarSelectiveLogin, NVRAMVarEnableSelectiveLUN, NVRAMVarEnableAltBootDevice,
                           NVRAMVarEnableBootOrderList, NVRAMVarForceWorldLogin});
      carry.copy_run(current, NVRAMVarFcodeBootPortName0, NVRAMVarFcodeBootPortName7);
    }
    carry.copy_run(current, NVRAMVarBootNodeName0, NVRAMVarBootNodeName7);
    carry.copy(current, NVRAMVarBootLUNNumber);
    carry.copy_run(current, NVRAMVarAlt1BootPortName0, NVRAMVarAlt3BootLUNNumber);
    if (CoreGetKXC16GbType(device) || CoreGetKXC32GbType(device))
      carry.copy(current, {NVRAMVarEnableFabricAssigWWPN, NVRAMVarEnableFabricAssgBootLun});
    carry.copy(current, {NVRAMVarPCIParityDisable, NVRAMVarEnableExtendedLogging});
  }

  // The raw copies follow the variables, so a byte that both cover ends up with the raw one from
  // the current NVRAM.
  const int generation = CoreGetKXC4GbType(device);
  if (generation > 0) PreserveFirmwareNVRAMData(generation, newImage, current);
  const bool converged = CoreGetKXC80xxType(device) != 0;
  if (generation > 0 || CoreGetKXC8GbType(device) || CoreGetKXC16GbType(device) || CoreGetKXC32GbType(device) ||
      converged)
    PreserveAltWWNNVRAMData(newImage, current);
  if (converged) PreserveMACAddressNVRAMData(newImage, current);
  return 0;
}

int PreserveFirmwareNVRAMData(int generation, std::uint8_t* newImage, const std::uint8_t* oldImage) {
  if (newImage == nullptr || oldImage == nullptr) return -1;
  // Bytes 500 to 502 and 488 to 499 together are 488 to 502 again, so the branches differ in 476
  // to 479 alone.
  if (generation == 2)
    copy_ranges(newImage, oldImage, {{128, 255}, {476, 479}, {488, 502}});
  else
    copy_ranges(newImage, oldImage, {{128, 255}, {500, 502}, {488, 499}});
  return 0;
}

int PreserveAltWWNNVRAMData(std::uint8_t* newImage, const std::uint8_t* oldImage) {
  if (newImage == nullptr || oldImage == nullptr) return -1;
  copy_ranges(newImage, oldImage, {{384, 399}});
  // Merges bits, so the new image must already hold its own values: new 0x1F with old 0xA5 gives
  // 0x1F | 0xA0 = 0xBF.
  newImage[257] = static_cast<std::uint8_t>((newImage[257] & 0x1F) | (oldImage[257] & 0xE0));
  // Bit 0 of the byte is cleared along with the carried bit 1.
  newImage[259] = static_cast<std::uint8_t>((newImage[259] & 0xFC) | (oldImage[259] & 0x02));
  return 0;
}

int PreserveMACAddressNVRAMData(std::uint8_t* newImage, const std::uint8_t* oldImage) {
  if (newImage == nullptr || oldImage == nullptr) return -1;
  copy_ranges(newImage, oldImage, {{64, 69}, {352, 357}});
  return 0;
}

int PreserveOptionROMUnusedData(std::uint8_t* newImage, const std::uint8_t* oldImage) {
  if (newImage == nullptr || oldImage == nullptr) return -1;
  // These are the second and fourth 256 KB quarters of the image; the first and third keep the new
  // contents.
  copy_ranges(newImage, oldImage, {{0x40000, 0x7FFFF}, {0xC0000, 0xFFFFF}});
  return 0;
}

}  // extern "C"
