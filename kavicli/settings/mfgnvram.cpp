/*
 * Computes NVRAM checksums, builds a new image from a template file and carries a port's own
 * identity from its current image into the new one. ZMFGUpdateNvramBuffer lets the shared template
 * walk fill the image while a hook checks the IDs and notes where the checksum field lies.
 * ZMFGPreserveNvramData then copies names, MACs and firmware bytes over the template's values,
 * choosing the parts by chip type. Sealing with ComputeNVRAMDataChecksum has to come last, because
 * a byte changed afterwards no longer matches the sum. The images are the caller's buffers,
 * changed in place.
 */
#include "settings/mfgnvram.h"

#include <cstring>

#include "core/frontend.h"
#include "core/corestruc.h"
#include "fcmodel/devicedb.h"
#include "sdmapi.h"
#include "settings/updatenvram.h"

extern "C" {

std::uint32_t ComputeNVRAMDataChecksum(std::uint8_t* image, int size) {
  if (image == nullptr) return 0;
  // The last byte makes all 256 bytes add up to 0 modulo 256: a sum of 0x34 over bytes 0-254
  // stores 0xCC.
  if (size == 256) {
    std::uint8_t sum = 0;
    for (int i = 0; i < 255; ++i) sum = static_cast<std::uint8_t>(sum + image[i]);
    image[255] = static_cast<std::uint8_t>(0u - sum);
    return image[255];
  }
  // Sizes below 512 other than 256 have no checksum place here, so the image stays as it is.
  if (size < 512) return 0x20000072;
  // Only the first 512 bytes count, however large the image: 127 little-endian words are summed
  // and the negated sum goes into bytes 508-511. A sum of 0x12 gives 0xFFFFFFEE, stored as EE FF
  // FF FF.
  std::uint32_t sum = 0;
  for (int i = 0; i < 127; ++i)
    sum += image[4 * i] | image[4 * i + 1] << 8 | image[4 * i + 2] << 16 |
           static_cast<std::uint32_t>(image[4 * i + 3]) << 24;
  const std::uint32_t value = 0u - sum;
  for (int k = 0; k < 4; ++k) image[508 + k] = static_cast<std::uint8_t>(value >> (8 * k));
  return value;
}

// Compare the result with 1 rather than testing for nonzero, since a null image answers 27.
int isValidGlobalNVRAMSignature(const std::uint8_t* image) {
  if (image == nullptr) return 27;
  return std::memcmp(image, "KXC ", 4) == 0 ? 1 : 0;
}

}  // extern "C"

// Named, not anonymous: the settings units are compiled in batches.
namespace zvmfgnvram {

constexpr int kNoDevice = 8;
constexpr int kIdMismatch = 5;
constexpr int kWrongLength = 13;
constexpr int kENodeMac = 64;
constexpr int kSecondMac = 352;
constexpr int kMacBytes = 6;
constexpr int kAltNames = 384;
constexpr int kAltNameBytes = 16;

std::uint32_t word_at(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Both ends are included, so 128 to 255 copies 128 bytes, to the same offsets in the new image.
void copy_range(std::uint8_t* to, const std::uint8_t* from, int first, int last) {
  std::memcpy(to + first, from + first, static_cast<std::size_t>(last - first + 1));
}

void copy_variable(int handle, std::uint8_t* to, std::uint8_t* from, int var) {
  const auto v = static_cast<EnumNVRAMVar>(var);
  SDSetVariableValue(handle, to, v, SDGetVariableValue(handle, from, v));
}

}  // namespace zvmfgnvram

extern "C" {

int ZMFGUpdateNvramBuffer(SDMDevice* device, const char* path, std::uint8_t* newImage, std::uint8_t* currentImage,
                          int size, int skipIdCheck) {
  if (device == nullptr) return zvmfgnvram::kNoDevice;
  const int handle = static_cast<int>(device->DeviceHandle);
  std::uint32_t vendor = 0, product = 0;
  // Without a current image both IDs stay 0, so a nonzero ID in the template is a mismatch unless
  // skipIdCheck is set.
  if (currentImage != nullptr) {
    vendor = SDGetVariableValue(handle, currentImage, NVRAMVarSubSystemVendorID1);
    product = SDGetVariableValue(handle, currentImage, NVRAMVarSubSystemDeviceID1);
  }
  int checksumIndex = -1;
  // The hook only notes the checksum's offset, and a later checksum field replaces an earlier one.
  // ID bytes are read low byte first: 0x34, 0x12 is 0x1234. A vendor ID of 0 passes while
  // bUpdateGlobalNVRAM is set.
  const zvsettings::DatItemHook checks = [&](zvsettings::DatItem& item) {
    if (item.role == TYPE_CHECKSUM) {
      checksumIndex = item.offset;
      return 0;
    }
    if (!item.numeric || (item.role != TYPE_VENDOR_ID && item.role != TYPE_DEVICE_ID)) return 0;
    std::uint32_t v = item.bytes[0];
    if (item.count > 1) v |= static_cast<std::uint32_t>(item.bytes[1]) << 8;
    const bool mismatch = item.role == TYPE_VENDOR_ID ? v != vendor && !(v == 0 && bUpdateGlobalNVRAM != 0)
                                                      : v != product;
    return mismatch && skipIdCheck == 0 ? zvmfgnvram::kIdMismatch : 0;
  };
  zvsettings::DatWalk walk;
  // A field whose size the template does not give is skipped.
  if (const int rc = zvsettings::walk_template(path, newImage, size, 100, checks, walk, true); rc != 0) return rc;

  // As many leading bytes of the serial area as it is longer than the last
  // field read are cleared, never outside the image.
  if (walk.serial && walk.last_item_bytes >= 0) {
    // A 16-byte serial area whose last field gave 10 bytes has its first 6 bytes cleared; a field
    // as long as the area or longer clears none.
    const int clear = walk.serial_size / BITS_IN_BYTE - walk.last_item_bytes;
    for (int i = 0; i < clear; ++i) {
      const int at = walk.serial_start + i;
      if (at >= 0 && at < size) newImage[at] = 0;
    }
  }

  // A checksum field starting below offset 2 leaves no place for the word;
  // the port update seals the image afterwards anyway.
  const int at = checksumIndex - 2;
  // The word starts two bytes before the noted offset: 510 puts it at 508-511, while 511 would end
  // past the image and is skipped.
  if (size == 512 && checksumIndex >= 2 && at + 4 <= size) {
    // Clearing from the word's place onward keeps old checksum bytes and whatever follows them out
    // of the sum.
    if (at < walk.length) std::memset(newImage + at, 0, static_cast<std::size_t>(walk.length - at));
    std::uint32_t sum = 0;
    for (int i = 0; i + 4 <= walk.length; i += 4) sum += zvmfgnvram::word_at(newImage + i);
    const std::uint32_t value = 0u - sum;
    for (int k = 0; k < 4; ++k) newImage[at + k] = static_cast<std::uint8_t>(value >> (8 * k));
  }
  // The length is judged last, when newImage is already filled, so a caller must drop the image on
  // any nonzero result.
  return walk.length != size ? zvmfgnvram::kWrongLength : 0;
}

// Both kinds keep bytes 128-255 and 488-502; kind 2 also keeps 476-479.
int ZMFGPreserveFirmwareNVRAMData(int kind4Gb, std::uint8_t* newImage, const std::uint8_t* currentImage) {
  zvmfgnvram::copy_range(newImage, currentImage, 128, 255);
  if (kind4Gb == 2)
    zvmfgnvram::copy_range(newImage, currentImage, 476, 479);
  else if (kind4Gb == 1)
    zvmfgnvram::copy_range(newImage, currentImage, 500, 502);
  if (kind4Gb == 2)
    zvmfgnvram::copy_range(newImage, currentImage, 488, 502);
  else if (kind4Gb == 1)
    zvmfgnvram::copy_range(newImage, currentImage, 488, 499);
  return 0;
}

int ZMFGPreserveAltWWNNVRAMData(std::uint8_t* newImage, const std::uint8_t* currentImage) {
  std::memcpy(newImage + zvmfgnvram::kAltNames, currentImage + zvmfgnvram::kAltNames, zvmfgnvram::kAltNameBytes);
  // The top three bits come from the current image and the low five stay as the template set them.
  newImage[257] = static_cast<std::uint8_t>((newImage[257] & 0x1F) | (currentImage[257] & 0xE0));
  newImage[259] = static_cast<std::uint8_t>((newImage[259] & 0xFC) | (currentImage[259] & 0x02));
  return 0;
}

int ZMFGPreserveMACAddressNVRAMData(std::uint8_t* newImage, const std::uint8_t* currentImage) {
  std::memcpy(newImage + zvmfgnvram::kENodeMac, currentImage + zvmfgnvram::kENodeMac, zvmfgnvram::kMacBytes);
  std::memcpy(newImage + zvmfgnvram::kSecondMac, currentImage + zvmfgnvram::kSecondMac, zvmfgnvram::kMacBytes);
  return 0;
}

int ZMFGPreserveNvramData(SDMDevice* device, std::uint8_t* newImage, std::uint8_t* currentImage) {
  // Null arguments also answer 0, so the result does not prove that anything was copied.
  if (device == nullptr || newImage == nullptr || currentImage == nullptr) return 0;
  const int handle = static_cast<int>(device->DeviceHandle);
  for (int var = NVRAMVarPortName0; var <= NVRAMVarPortName7; ++var) zvmfgnvram::copy_variable(handle, newImage, currentImage, var);
  zvmfgnvram::copy_variable(handle, newImage, currentImage, NVRAMVarNodeNameOption);
  // With the option at 0 in the current image, the template's node name bytes are left in place.
  if (SDGetVariableValue(handle, currentImage, NVRAMVarNodeNameOption) != 0)
    for (int var = NVRAMVarNodeName0; var <= NVRAMVarNodeName7; ++var)
      zvmfgnvram::copy_variable(handle, newImage, currentImage, var);
  const int kind4Gb = CoreGetKXC4GbType(device);
  if (kind4Gb != 0) ZMFGPreserveFirmwareNVRAMData(kind4Gb, newImage, currentImage);
  const bool is16 = CoreGetKXC16GbType(device) != 0 || CoreGetKXC80xxType(device) != 0;
  if (kind4Gb != 0 || CoreGetKXC8GbType(device) != 0 || is16) ZMFGPreserveAltWWNNVRAMData(newImage, currentImage);
  if (is16) ZMFGPreserveMACAddressNVRAMData(newImage, currentImage);
  return 0;
}

int ZMFGIsNvramENodeMACAddressZero(const std::uint8_t* image) {
  for (int i = 0; i < zvmfgnvram::kMacBytes; ++i)
    if (image[zvmfgnvram::kENodeMac + i] != 0) return 0;
  return 1;
}

// converged_update applies this to the current image, from which ZMFGPreserveNvramData later takes
// the MAC for the new one.
int ZMFGUpdateNvramENodeMACAddressFromBoardCfgMACAdress(std::uint8_t* image, const std::uint8_t* mac) {
  std::memcpy(image + zvmfgnvram::kENodeMac, mac, zvmfgnvram::kMacBytes);
  return 0;
}

}  // extern "C"
