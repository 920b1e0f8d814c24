// The versions of a port's two firmware images, read from their download
// headers in flash.
#include <cstring>
#include <memory>
#include <new>

#include "fwupdate.h"
#include "sdprops.h"
#include "zv/export.h"
#include "zvutil.h"

namespace {

// The version text starts 97 bytes into the data read from flash. At most 31 bytes of it are
// taken, so a text without a terminator still ends there.
constexpr std::size_t kDownloadVersionAt = 97, kDownloadVersionMax = 31;
constexpr std::uint32_t kFirstImage = 0x07000000, kSecondImage = 0x01000000;

// One firmware image's version: the header's text, or "Unknown" when the
// header fails its check.
SDMGT_STATUS image_version(SDMGT_HANDLE device, FLASHIMAGEISCSI& request, std::uint32_t area, std::uint32_t type,
                           char* version) {
  // Both images are read through the same request, so clearing it keeps the first image's area,
  // offset and data out of the second read.
  std::memset(&request, 0, sizeof request);
  request.AreaType = area;
  request.TypeOffset = type;
  const SDMGT_STATUS rc = zvutil_GetFLASH(device, &request);
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(static_cast<std::int32_t>(device), 0x50,
               "Exit: SDGetHbaDeviceFirmwarePropertyiSCSI, GetFlash failed, rc = %d\n", rc);
    return rc;
  }
  // Cleared only once the read has succeeded, so a failed read leaves the caller's text as it was.
  // The zeros also terminate the text, because neither copy below brings a terminator with it.
  std::memset(version, 0, 128);
  if (zvutil_ValidateDownloadHeader(device, request.data, 0, nullptr, nullptr) == SDMGT_NONE) {
    const char* text = reinterpret_cast<const char*>(request.data + kDownloadVersionAt);
    std::memcpy(version, text, strnlen(text, kDownloadVersionMax));
  } else {
    std::memcpy(version, "Unknown", 7);
  }
  return SDMGT_NONE;
}

SDMGT_STATUS firmware_property(SDMGT_HANDLE device, FWPROPERTYISCSI* fw) {
  std::unique_ptr<FLASHIMAGEISCSI> request(new (std::nothrow) FLASHIMAGEISCSI);
  if (!request) return SDMGT_OUT_OF_MEMORY;
  SDMGT_STATUS rc = image_version(device, *request, 1, kFirstImage, fw->FWVersion);
  // A failure here skips the second image. A failure of the second read returns its status with
  // the first version already filled in.
  if (rc != SDMGT_NONE) return rc;
  fw->FWAttr = 0;
  rc = image_version(device, *request, 5, kSecondImage, fw->FWVersion2);
  if (rc != SDMGT_NONE) return rc;
  fw->FWAttr2 = 0;
  return SDMGT_NONE;
}

}  // namespace

ZV_API SDMGT_STATUS SDGetHbaDeviceFirmwarePropertyiSCSI(SDMGT_HANDLE device, FWPROPERTYISCSI* fw) {
  if (fw == nullptr) return SDMGT_INVALID_PARAMETER;
  return isdm::api_call("SDGetHbaDeviceFirmwarePropertyiSCSI", device, [&] { return firmware_property(device, fw); });
}

