// Firmware, boot-code and option-ROM updates of a port from an image file,
// behind the gates a Gen2 port's feature word and running firmware set, and
// the progress texts shown while an update runs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "fu_glue.h"
#include "fwupdate.h"
#include "sdprops.h"
#include "sdupdate.h"
#include "zv/export.h"
#include "zv/fd.h"
#include "zvfu_lib.h"
#include "zvutil.h"

namespace {

constexpr std::uint32_t kAllow8242 = 0x002;
constexpr std::uint32_t kAllow8342 = 0x004;
constexpr std::uint32_t kAllow8442 = 0x008;
constexpr std::uint32_t kSkipVersionCheck = 0x400;
// 4.16.50: the last running firmware of a 0x8242 that may not be updated from.
constexpr std::int64_t kLastRefusedVersion = 416050;

constexpr const char* kSteps[] = {
    "",
    "Validating Flash Image File...",
    "Updating Adapter FCoE Boot Code...",
    "Updating Adapter iSCSI Boot Code...",
    "Updating Adapter NIC Boot Code...",
    "Updating Adapter CRBInit...",
    "Updating Adapter BootLoader...",
    "Updating Adapter PEGTune...",
    "Updating Adapter CNA FW...",
    "Updating Adapter VPD...",
    "Adapter Update Complete",
    "Updating Adapter FC Boot Code...",
    "Updating Adapter FCoE FW...",
    "Updating Adapter FC FW...",
    "Updating Adapter FC VPD 0...",
    "Updating Adapter FC VPD 1...",
    "Updating Adapter Minidump Template...",
    "Updating Adapter Reset Sequence...",
};

// The feature word's permission for the port's model; true for models it
// does not govern.
bool update_allowed(std::int32_t model, std::uint32_t mask) {
  switch (model) {
    case isdm::kModel8242: return (mask & kAllow8242) != 0;
    case isdm::kModel8342: return (mask & kAllow8342) != 0;
    case isdm::kModel8442: return (mask & kAllow8442) != 0;
    default: return true;
  }
}

std::int64_t running_version(SDMGT_HANDLE device) {
  const std::int32_t* v = globalDevice[device].fwVersionNum;
  return static_cast<std::int64_t>(v[0]) * 100000 + static_cast<std::int64_t>(v[1]) * 1000 + v[2];
}

SDMGT_STATUS update(SDMGT_HANDLE device, const char* path, std::uint16_t option, ZVFU_UPDATE_STATUS_HANDLER progress) {
  const auto dev = static_cast<std::int32_t>(device);
  if (option == isdm::kImageOptionRom) return zvutil_UpdateiSCSIROM(device, path);
  struct stat st{};
  {
    zv::UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0) {
      ISDM_TRACE(dev, 0x50, "Exit: SDUpdateiSCSIFW: Could not open image %s !\n", path);
      return SDMGT_PERSISTENT_STORAGE_ERROR;
    }
  }
  return zvutil_flashZelvorFW(device, path, option, static_cast<std::uint32_t>(st.st_size), progress);
}

// A flash file is never larger than the largest flash; a larger one is not read.
constexpr std::uint64_t kFlashFileMax = 64u << 20;

SDMGT_STATUS read_whole(const char* path, std::unique_ptr<std::uint8_t[]>* data, std::uint32_t* length) {
  zv::UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
  struct stat st{};
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return SDMGT_PERSISTENT_STORAGE_ERROR;
  if (st.st_size <= 0 || static_cast<std::uint64_t>(st.st_size) > kFlashFileMax) return SDMGT_PERSISTENT_STORAGE_ERROR;
  const auto n = static_cast<std::uint32_t>(st.st_size);
  data->reset(new (std::nothrow) std::uint8_t[n]);
  if (!*data) return SDMGT_OUT_OF_MEMORY;
  std::uint32_t done = 0;
  while (done < n) {
    const ssize_t r = read(fd.get(), data->get() + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return SDMGT_PERSISTENT_STORAGE_ERROR;
    done += static_cast<std::uint32_t>(r);
  }
  *length = n;
  return SDMGT_NONE;
}

}  // namespace

extern "C" {

ZV_API void xferZvfuVerToIsdmVer(const ZVFU_FW_IMAGE_VERSIONS* from, ISDM_FW_IMAGE_VERSIONS* to) {
  if (from == nullptr || to == nullptr) return;
  std::memset(to, 0, sizeof *to);
  constexpr std::size_t kTexts = sizeof(ISDM_FW_IMAGE_VERSIONS) / 32;
  static_assert(sizeof(ZVFU_FW_IMAGE_VERSIONS) == kTexts * ZVFU_VERSION_TEXT);
  const char* src = reinterpret_cast<const char*>(from);
  char* dst = reinterpret_cast<char*>(to);
  for (std::size_t i = 0; i < kTexts; ++i)
    std::memcpy(dst + 32 * i, src + ZVFU_VERSION_TEXT * i, strnlen(src + ZVFU_VERSION_TEXT * i, ZVFU_VERSION_TEXT - 1));
  SDfprintfND(__FILE__, __LINE__, 0x400, "\nrARADAD Output Subcomponent Versions:\n");
  SDfprintfND(__FILE__, __LINE__, 0x400, "    MultiBootVersion=    %s\n", to->MultiBootVersion);
  SDfprintfND(__FILE__, __LINE__, 0x400, "    PegTune=             %s\n", to->PegTune);
  SDfprintfND(__FILE__, __LINE__, 0x400, "    BootLoader=          %s\n", to->BootLoader);
}

ZV_API SDMGT_STATUS SDGetBufferFlashVersions(std::uint32_t length, std::uint8_t* buffer, ISDM_FW_IMAGE_VERSIONS* out) {
  if (buffer == nullptr || out == nullptr || length == 0) return SDMGT_INVALID_PARAMETER;
  ZVFU_FW_IMAGE_VERSIONS v{};
  zvfuISCSIInit();
  const ZVFU_STATUS rc = zv::fu::zvfuGetFirmwareImageVersion(&v, length, buffer);
  xferZvfuVerToIsdmVer(&v, out);
  return static_cast<SDMGT_STATUS>(rc);
}

ZV_API SDMGT_STATUS SDGetFileFlashVersions(ISDM_FW_IMAGE_VERSIONS* out, const char* path) {
  if (out == nullptr || path == nullptr) return SDMGT_INVALID_PARAMETER;
  std::unique_ptr<std::uint8_t[]> data;
  std::uint32_t length = 0;
  const SDMGT_STATUS rc = read_whole(path, &data, &length);
  if (rc != SDMGT_NONE) return rc;
  return SDGetBufferFlashVersions(length, data.get(), out);
}

ZV_API std::int32_t GetPCIHeaderAndData(const std::uint8_t* image, std::uint32_t left, const std::uint8_t** header,
                                        const std::uint8_t** data) {
  if (image == nullptr || left < 32 || image[0] != 0x55 || image[1] != 0xAA) return 0;
  const std::uint32_t at = static_cast<std::uint32_t>(image[0x18] | image[0x19] << 8);
  if (at >= left - 32 || std::memcmp(image + at, "PCIR", 4) != 0) return 0;
  if (header != nullptr) *header = image;
  if (data != nullptr) *data = image + at;
  return 1;
}

ZV_API SDMGT_STATUS SDUpdateiSCSIFWv2(SDMGT_HANDLE device, const char* path, std::uint32_t option,
                                      ZVFU_UPDATE_STATUS_HANDLER progress) {
  return isdm::api_call("SDUpdateiSCSIFW", device, [&]() -> SDMGT_STATUS {
    const auto dev = static_cast<std::int32_t>(device);
    if (path == nullptr || *path == '\0') return SDMGT_INVALID_PARAMETER;
    const std::int32_t model = globalDevice[device].hbaModel;
    const std::uint32_t mask = g_ISDApiFeatures.FeatureMask2;
    if (!update_allowed(model, mask)) {
      ISDM_TRACE(dev, 0x50, "Exit: SDUpdateiSCSIFW - disabled for 0x%x, featureMask=0x%x\n",
                 static_cast<unsigned>(model), mask);
      return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
    }
    if (model == isdm::kModel8242 && (mask & kSkipVersionCheck) == 0) {
      if (running_version(device) == 0) {
        HBAISCSIPORTAL portal{};
        SDGetHbaDevicePortalPropertyiSCSI(device, 0, &portal);
      }
      if (running_version(device) <= kLastRefusedVersion) {
        ISDM_TRACE(dev, 0x50, "Exit: SDUpdateiSCSIFW - Cancelled update, running FW Version on card < v4.16.51\n");
        return SDMGT_NOT_SUPPORTED_FOR_FW_VERSION;
      }
    }
    return update(device, path, static_cast<std::uint16_t>(option), progress);
  });
}

ZV_API SDMGT_STATUS SDUpdateiSCSIFW(SDMGT_HANDLE device, const char* path, std::uint32_t option) {
  return SDUpdateiSCSIFWv2(device, path, option & 0xFFFF, nullptr);
}

ZV_API SDMGT_STATUS SDGetFlashUpdateMessage(std::uint32_t step, std::uint32_t length, char* buffer) {
  if (buffer == nullptr || length == 0) return SDMGT_NONE;
  const char* text = step < sizeof kSteps / sizeof kSteps[0] ? kSteps[step] : "";
  const std::size_t n = std::strlen(text) < length ? std::strlen(text) : length;
  std::memset(buffer, 0, length);
  std::memcpy(buffer, text, n);
  return SDMGT_NONE;
}

}  // extern "C"
