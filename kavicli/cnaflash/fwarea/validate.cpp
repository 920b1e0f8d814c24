// Firmware-area data-file validation over the shared data-file walk.
#include "cnaflash/fwarea/validate.h"

#include <cstring>

#include "cnaflash/fwarea/signatures.h"
#include "cnaflash/fwarea/template.h"
#include "cnaflash/fwarea/walk.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/modelpred.h"

namespace {

// Checks firmware-area text files against an adapter, and carries adapter-specific bytes from an
// old preload table into a new one. Both validators hand the shared walk a lambda that judges one
// classified field at a time and records what it finds in captured locals; the signature verdict
// comes after the walk, because a file may hold several signature fields. The data-file validator
// also compares IDs and handles the checksum, while the template validator merely logs IDs. The
// populate function runs the data-file validator on a scratch image and hands the result to the
// file-image buffer that the version queries read.
constexpr int kBirchSerdesAt = 0x800;
constexpr int kDorritSerdesAt = 0x1200;
constexpr int kDorritSerdesTail = 0xFFFC;

bool birch_family(int chip) { return chip == kFwAreaChipBirch || chip == kFwAreaChipBirchFc; }

// The chip-revision rule of the Ebbard preload tables: revision 1 takes
// major versions up to 3, revision 2 refuses major version 3.
bool wrong_revision(int chip, int revision, std::uint32_t major) {
  // Chips other than kFwAreaChipEbbard, and revisions other than 1 and 2, are not restricted here.
  // For example, major version 4 is refused on revision 1 but accepted on revision 2.
  return chip == kFwAreaChipEbbard && ((revision == 1 && major > 3) || (revision == 2 && major == 3));
}

}  // namespace

extern "C" {

// Fills image through the walk, then judges it in a fixed order: checksum field present and in
// range, signature found, and for the preload region the checksum value. A file with several
// faults therefore reports the first in that order. The caller provides size writable bytes, and
// image may already be changed when a status other than 0 comes back.
int ValidateFirmwareDataFile(SDMDevice* device, int region, const char* dataFilePath, std::uint8_t* image,
                             int size) {
  constexpr const char* kName = "ValidateFirmwareDataFile";
  if (device == nullptr) return 8;
  const int chip = CoreGetKXCType(device);
  const int revision = GetAdapterChipRevision(device);
  const zvfwarea::Ids ids = zvfwarea::adapter_ids(device);
  bool signatureFound = false;
  int checksumAt = -1;
  std::uint32_t checksumValue = 0;
  // Serdes files must name the adapter exactly. Preload and board-configuration files may also
  // carry 0 or 0xFFFF as a wildcard, so 0xFFFF passes for preload but gives 11 for serdes on an
  // adapter with another ID. Other regions accept any ID.
  auto id_fits = [&](std::uint32_t v, std::uint16_t own) {
    if (region == kFwAreaRegionSerdes) return v == own;
    if (region == kFwAreaRegionPreload || region == kFwAreaRegionFcBoardCfg)
      return v == own || v == 0 || v == 0xFFFF;
    return true;
  };
  // The tests form one chain, so a field is handled by the first type bit that matches. Fields
  // with none of these bits, such as the serial number, return 0 and have no influence on the
  // result.
  auto action = [&](zvfwarea::Field& f) -> int {
    if ((f.type & FA_TYPE_VENDOR_ID) != 0) {
      const std::uint32_t v = zvfwarea::field_le(f, 2);
      TCLILogMessage(100, "%s: subsystem vendor ID 0x%04X, adapter 0x%04X", kName, v, ids.vendor);
      if (!id_fits(v, ids.vendor)) return 11;
    } else if ((f.type & FA_TYPE_DEVICE_ID) != 0) {
      const std::uint32_t v = zvfwarea::field_le(f, 2);
      TCLILogMessage(100, "%s: subsystem device ID 0x%04X, adapter 0x%04X", kName, v, ids.device);
      if (!id_fits(v, ids.device)) return 11;
    } else if ((f.type & FA_TYPE_SIGNATURE_ID) != 0) {
      const std::uint32_t g = zvfwarea::field_le(f, 4);
      if (region == kFwAreaRegionPreload) {
        // A preload signature that does not match is not refused at once; a later one may still
        // set the flag, and the check after the walk decides.
        if (zvfwarea::preload_signature_matches(chip, g)) signatureFound = true;
      } else if (region == kFwAreaRegionSerdes) {
        if (isSerdesImage(g) == 0) return 35;
        signatureFound = true;
      } else if (region == kFwAreaRegionFcBoardCfg) {
        if (g == 0) return 35;
        // A board-configuration file holds more than one signature. Any zero signature is refused,
        // but the serdes signature counts at its fixed offset alone: 0x800 for the Birch chips,
        // 0x1200 or 0xFFFC for Dorrit. A nonzero signature elsewhere neither fails the file nor
        // satisfies the check.
        if (birch_family(chip) && f.offset == kBirchSerdesAt) {
          if (isSerdesImage(g) == 0) return 35;
          signatureFound = true;
        } else if (chip == kFwAreaChipDorrit && (f.offset == kDorritSerdesAt || f.offset == kDorritSerdesTail)) {
          if (isDorritSerdesImage(g) == 0) return 35;
          signatureFound = true;
        }
      }
    } else if ((f.type & FA_TYPE_VERSION_MAJOR_ID) != 0) {
      if (wrong_revision(chip, revision, zvfwarea::field_le(f, 2))) return 354;
    } else if ((f.type & FA_TYPE_CHECKSUM) != 0) {
      // The position is kept for use after the walk, since the sum needs the finished image. With
      // several checksum fields the last one wins.
      checksumAt = f.offset;
      checksumValue = zvfwarea::field_le(f, 4);
    }
    return 0;
  };
  zvfwarea::WalkOptions options;
  options.seek_size = true;
  int length = 0;
  const int rc = zvfwarea::walk_file(kName, dataFilePath, image, size, options, action, &length);
  if (rc != 0) return rc;
  std::uint32_t computed = 0;
  if (checksumAt >= 0) {
    // The field takes four bytes, so size - 4 is the last offset that fits: 0x7FFC for a region of
    // 0x8000 bytes. Without this test the store below could run past the image.
    if (checksumAt > size - 4) return 15;
    // The field is zeroed before summing so that the file's own checksum does not enter the sum.
    // The value read during the walk is not put back here, so a caller must not expect to find it
    // in image.
    zvfwarea::put32le(image + checksumAt, 0);
    computed = zvfwarea::region_checksum(image, 0, length, size);
  } else if (zvfwarea::region_has_checksum(region)) {
    // Sealing at offset 0 would overwrite the signature.
    TCLILogMessage(100, "%s: Input file has no checksum field!", kName);
    return 15;
  }
  if (!signatureFound) {
    TCLILogMessage(100, "%s: Incorrect file signature!", kName);
    return 35;
  }
  // Preload alone has its checksum value compared; other regions with a checksum field need it to
  // be present and in range. Zero is reported separately as 14, ahead of the mismatch status 12.
  if (region == kFwAreaRegionPreload) {
    if (checksumValue == 0) {
      TCLILogMessage(100, "%s: Input file has check sum value 0!", kName);
      return 14;
    }
    if (checksumValue != computed) {
      TCLILogMessage(100, "%s: Checksum is mismatched!", kName);
      return 12;
    }
  }
  return 0;
}

// Runs the same walk over a template, with numeric copying switched off so that the template's
// numbers do not replace those in the region buffer. Vendor and device IDs are logged without
// being judged, and no checksum is examined. What can fail is the walk itself or the signature,
// which gives 35.
int ValidateFwAreaBufferForSaveToFileOperation(SDMDevice* device, const char* templatePath, std::uint8_t* buffer,
                                               int size, int region) {
  constexpr const char* kName = "ValidateFwAreaBufferForSaveToFileOperation";
  if (device == nullptr) return 8;
  const int chip = CoreGetKXCType(device);
  const zvfwarea::Ids ids = zvfwarea::adapter_ids(device);
  bool signatureFound = false;
  auto action = [&](zvfwarea::Field& f) -> int {
    if ((f.type & (FA_TYPE_VENDOR_ID | FA_TYPE_DEVICE_ID)) != 0) {
      const bool vendor = (f.type & FA_TYPE_VENDOR_ID) != 0;
      TCLILogMessage(100, "%s: subsystem %s ID 0x%04X, adapter 0x%04X", kName, vendor ? "vendor" : "device",
                     zvfwarea::field_le(f, 2), vendor ? ids.vendor : ids.device);
    } else if ((f.type & FA_TYPE_SIGNATURE_ID) != 0) {
      const std::uint32_t g = zvfwarea::field_le(f, 4);
      if (region == kFwAreaRegionPreload) {
        if (zvfwarea::preload_signature_matches(chip, g)) signatureFound = true;
      } else if (region == kFwAreaRegionSerdes) {
        // Unlike the data-file check, a wrong serdes signature does not end with 35 right here; it
        // just leaves the flag unset.
        if (isSerdesImage(g) != 0) signatureFound = true;
      } else if (region == kFwAreaRegionFcBoardCfg) {
        if (birch_family(chip) && f.offset == kBirchSerdesAt) {
          if (isSerdesImage(g) == 0) return 35;
          signatureFound = true;
        } else if (chip == kFwAreaChipDorrit && (f.offset == kDorritSerdesAt || f.offset == kDorritSerdesTail)) {
          if (isDorritSerdesImage(g) == 0) return 35;
          signatureFound = true;
        }
      }
    }
    return 0;
  };
  zvfwarea::WalkOptions options;
  options.copy_numeric = false;
  const int rc = zvfwarea::walk_file(kName, templatePath, buffer, size, options, action, nullptr);
  if (rc != 0) return rc;
  if (!signatureFound) {
    TCLILogMessage(100, "%s: Incorrect file signature!", kName);
    return 35;
  }
  return 0;
}

int PopulateFwPreloadTableBufferReadFromFile(SDMDevice* device, int region, std::uint32_t length,
                                             const char* dataFilePath) {
  if (length == 0) return -1;
  // The walk takes the size as an int, so a larger length would turn negative in the casts below.
  if (length > 0x7FFFFFFFu) return 115;
  auto* image = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(length)));
  if (image == nullptr) return 115;
  // Validation works on a scratch image, so a file that fails leaves the file-image buffer as it
  // was. The buffer receives a copy, which is why the scratch image is freed on success and
  // failure alike.
  int rc = ValidateFirmwareDataFile(device, region, dataFilePath, image, static_cast<int>(length));
  if (rc == 0 && !zvfwarea::store_file_buffer(image, length)) rc = 115;
  CoreFree(image);
  return rc;
}

// There is no length parameter: both images must hold at least 164 bytes, since 16 bytes are
// copied from offset 148.
int PreserveFirmwarePreloadData(std::uint8_t* newImage, const std::uint8_t* currentImage) {
  if (newImage == nullptr || currentImage == nullptr) return -1;
  std::memcpy(newImage + 148, currentImage + 148, 16);
  return 0;
}

// The caller must size both images for the chip: at least 160 bytes for kFwAreaChipBirch and
// 0x1560 bytes for the other two. A chip type outside these three still returns 0, so success does
// not prove that anything was copied.
int PreserveBirchFirmwarePreloadData(int chipType, std::uint8_t* newImage, const std::uint8_t* currentImage) {
  if (newImage == nullptr || currentImage == nullptr) return -1;
  if (chipType == kFwAreaChipBirch)
    std::memcpy(newImage + 128, currentImage + 128, 32);
  else if (chipType == kFwAreaChipBirchFc || chipType == kFwAreaChipDorrit)
    std::memcpy(newImage + 0x1540, currentImage + 0x1540, 32);
  return 0;
}

}  // extern "C"
