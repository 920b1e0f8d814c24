// Versions of a flash file and of a NIC adapter's flash, and the adapters a
// file is for, through the library's copy of the flash-update library.
#include <cstdlib>
#include <cstring>

#include "../backends/backend.h"
#include "flash_road.h"
#include "zv/export.h"
#include "zvfu_lib.h"

namespace cna {
namespace {

bool empty(const char* t) { return t[0] == '\0'; }

void copy_version(char (&dst)[32], const char (&src)[ZVFU_VERSION_TEXT]) {
  // The length is bounded by the source array, so a version that fills it without a terminator is
  // not read past its end.
  copy_text(dst, std::string_view(src, strnlen(src, sizeof src)));
}

// The flash side of the record from the flash-update library's texts.
void fill_flash(CNA_IMAGEVERSIONS* out, const ZVFU_FW_IMAGE_VERSIONS& v) {
  copy_version(out->FlashVersion, v.MultiBootVersion);
  // The record has one field for flash firmware, so the first text present is taken, in the order
  // NIC, FCoE, FC. With no NIC version and an FCoE version of "4.1", "4.1" is shown; with all
  // three empty the field comes out empty. The reference keeps the array type that copy_version
  // needs.
  const auto& fw = !empty(v.NICFirmwareVersion) ? v.NICFirmwareVersion
                   : !empty(v.FCoEFirmwareVersion) ? v.FCoEFirmwareVersion
                                                   : v.FCFirmwareVersion;
  copy_version(out->FlashFirmwareVersion, fw);
  copy_version(out->FlashPXEVersion, v.NicBiosBoot);
  copy_version(out->FlashFCodeVersion, v.NicFCodeBoot);
  copy_version(out->FlashEFIVersion, v.NicEFIBoot);
}

// The callers of this mapping work on an image in memory, so a status not named here is put down
// to the image. The adapter query below reads a real flash and maps its failures itself.
CNA_STATUS status_of(ZVFU_STATUS s) {
  if (s == ZVFU_STATUS_SUCCESS) return CNA_STATUS_OK;
  if (s == ZVFU_STATUS_INVALID_PARAMETER) return CNA_STATUS_INVALID_PARAMETER;
  if (s == ZVFU_STATUS_MALLOC_ERROR) return CNA_STATUS_BUFFER_TOO_SMALL;
  return CNA_STATUS_INVALID_FLASH_IMAGE;
}

// The flash-update library's list as the library's 16-byte entries, in a
// buffer freed with cnaFreeMem.
CNA_STATUS convert_list(ZVFU_IMAGE_SUPPORTED_ADAPTER_ENTRY* list, std::uint32_t count,
                        CNA_IMAGE_SUPPORTED_ADAPTER_ENTRY** out) {
  *out = nullptr;
  // With no entries the result stays null and the call still succeeds, so callers must go by the
  // count.
  if (count != 0) {
    *out = static_cast<CNA_IMAGE_SUPPORTED_ADAPTER_ENTRY*>(std::calloc(count, sizeof(CNA_IMAGE_SUPPORTED_ADAPTER_ENTRY)));
    if (*out == nullptr) {
      // This function takes over list and frees it on both ways out, so its caller must not touch
      // it afterwards.
      std::free(list);
      return CNA_STATUS_BUFFER_TOO_SMALL;
    }
  }
  // The identifiers are narrowed to 16 bits each, which makes up the entry's 8 bytes of PCI
  // identity.
  for (std::uint32_t i = 0; i < count; ++i) {
    (*out)[i].VendorID = static_cast<std::uint16_t>(list[i].vendorID);
    (*out)[i].DeviceID = static_cast<std::uint16_t>(list[i].deviceID);
    (*out)[i].SubVendorID = static_cast<std::uint16_t>(list[i].subsystemVendorID);
    (*out)[i].SubSystemID = static_cast<std::uint16_t>(list[i].subsystemDeviceID);
  }
  std::free(list);
  return CNA_STATUS_OK;
}

template <typename F>
CNA_STATUS supported(CNA_IMAGE_SUPPORTED_ADAPTER_ENTRY** adapters, std::uint32_t* count, char** chip_ids,
                     const std::uint8_t* image, F&& query) {
  // The public calls below differ just in the query they pass. Argument checks, clearing of the
  // outputs, conversion of the list and release of the library's own buffers happen here once for
  // all of them.
  return guarded_call([&]() -> CNA_STATUS {
    if (adapters == nullptr || count == nullptr || image == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    *adapters = nullptr;
    *count = 0;
    // The outputs are cleared before the query, so a failure after this point does not leave the
    // caller with old pointers to free.
    if (chip_ids != nullptr) *chip_ids = nullptr;
    ZVFU_IMAGE_SUPPORTED_ADAPTER_ENTRY* list = nullptr;
    std::uint32_t n = 0;
    const ZVFU_STATUS s = query(&list, &n);
    if (s != ZVFU_STATUS_SUCCESS) {
      // A failing query may have allocated its list already; if it did not, the pointer is still
      // null and free does nothing.
      std::free(list);
      if (chip_ids != nullptr) {
        // The same holds for the chip list, which the query writes straight into the caller's
        // pointer. It is reset to null after the free so that the caller cannot free it again.
        std::free(*chip_ids);
        *chip_ids = nullptr;
      }
      return status_of(s);
    }
    const CNA_STATUS c = convert_list(list, n, adapters);
    // The count is set after the conversion has succeeded, so a failed allocation leaves a null
    // list with a count of 0.
    if (c == CNA_STATUS_OK) *count = n;
    return c;
  });
}

}  // namespace
}  // namespace cna

ZV_API CNA_STATUS cnaGetFlashImageVersion(CNA_IMAGEVERSIONS* versions, const std::uint8_t* image, std::uint32_t size) {
  return cna::guarded_call([&]() -> CNA_STATUS {
    if (versions == nullptr || image == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    // Just the flash fields are filled from an image; the running fields stay blank because of
    // this clearing.
    std::memset(versions, 0, sizeof *versions);
    ZVFU_FW_IMAGE_VERSIONS v{};
    const ZVFU_STATUS s = zv::fu::zvfuGetFirmwareImageVersion(&v, size, image);
    if (s != ZVFU_STATUS_SUCCESS) return cna::status_of(s);
    cna::fill_flash(versions, v);
    return CNA_STATUS_OK;
  });
}

ZV_API CNA_STATUS cnaGetFlashImageSupportedAdaptersV3(CNA_IMAGE_SUPPORTED_ADAPTER_ENTRY** adapters,
                                                      std::uint32_t* count, char** chip_ids,
                                                      const std::uint8_t* image, std::uint32_t size) {
  // The chip list is required here, while the shared helper accepts null for it, so the check has
  // to come before the helper is called.
  if (chip_ids == nullptr) return CNA_STATUS_INVALID_PARAMETER;
  return cna::supported(adapters, count, chip_ids, image, [&](auto** list, std::uint32_t* n) {
    return zv::fu::zvfuGetFirmwareImageSupportedAdaptersV3(list, n, chip_ids, image, size);
  });
}

ZV_API CNA_STATUS cnaGetFlashImageSupportedAdaptersV2(CNA_IMAGE_SUPPORTED_ADAPTER_ENTRY** adapters,
                                                      std::uint32_t* count, char** chip_ids,
                                                      const std::uint8_t* image, std::uint32_t size) {
  // As in the V3 call, a missing chip list is refused first; the query is the one difference
  // between the two.
  if (chip_ids == nullptr) return CNA_STATUS_INVALID_PARAMETER;
  return cna::supported(adapters, count, chip_ids, image, [&](auto** list, std::uint32_t* n) {
    return zv::fu::zvfuGetFirmwareImageSupportedAdaptersV2(list, n, chip_ids, image, size);
  });
}

ZV_API CNA_STATUS cnaGetFlashImageSupportedAdapters(CNA_IMAGE_SUPPORTED_ADAPTER_ENTRY** adapters,
                                                    std::uint32_t* count, const std::uint8_t* image,
                                                    std::uint32_t size) {
  // This form has no chip list, and the null tells the helper to leave that output alone.
  return cna::supported(adapters, count, nullptr, image, [&](auto** list, std::uint32_t* n) {
    return zv::fu::zvfuGetFirmwareImageSupportedAdapters(list, n, image, size);
  });
}

ZV_API CNA_STATUS cnaGetAdapterVersions(CNA_HANDLE adapter, CNA_IMAGEVERSIONS* versions) {
  return cna::guarded_call([&]() -> CNA_STATUS {
    if (versions == nullptr) return CNA_STATUS_INVALID_PARAMETER;
    std::memset(versions, 0, sizeof *versions);
    if (!cna::loaded()) return CNA_STATUS_NOT_LOADED;
    // The entry is held by value for the whole call; the properties and the port pointer used
    // below point into it.
    std::optional<cna::HandleEntry> a = cna::find_handle(adapter, cna::HandleKind::adapter);
    if (!a) return CNA_STATUS_INVALID_HANDLE;
    const CNA_ADAPTER_PROPERTIES& p = a->adapter.props;
    // What runs, as the driver reports it.
    cna::copy_text(versions->RunningMPIVersion, std::string_view(p.MPIFirmwareVersion, strnlen(p.MPIFirmwareVersion, 32)));
    // The same MPI text fills both running firmware fields.
    cna::copy_text(versions->RunningFirmwareVersion,
                   std::string_view(p.MPIFirmwareVersion, strnlen(p.MPIFirmwareVersion, 32)));
    cna::copy_text(versions->RunningPXEVersion, std::string_view(p.PXEVersion, strnlen(p.PXEVersion, 32)));
    cna::copy_text(versions->RunningFCodeVersion, std::string_view(p.FCodeVersion, strnlen(p.FCodeVersion, 32)));
    cna::copy_text(versions->RunningEFIVersion, std::string_view(p.EFIVersion, strnlen(p.EFIVersion, 32)));
    // The option ROM version comes from the adapter's properties for both kinds of adapter, as
    // fill_flash does not set it.
    cna::copy_text(versions->FlashOptionRomVersion,
                   std::string_view(p.OptionRomVersion, strnlen(p.OptionRomVersion, 32)));
    // For an adapter not on the NIC backend the properties also supply the flash firmware version,
    // and the call ends there. Its flash PXE, FCode and EFI fields stay blank.
    if (a->adapter.backend != cna::Backend::nic) {
      cna::copy_text(versions->FlashFirmwareVersion, std::string_view(p.FlashFWVersion, strnlen(p.FlashFWVersion, 32)));
      return CNA_STATUS_OK;
    }
    const cna::Port* nic = nullptr;
    for (const cna::Port& pt : a->adapter.ports) {
      if (pt.backend == cna::Backend::nic) {
        nic = &pt;
        break;
      }
    }
    if (nic == nullptr) return CNA_STATUS_NOT_SUPPORTED;
    // What the flash holds, read through the adapter's flash layout.
    cnaZVFUInit();
    // This is the portID that the registered callbacks cast back, so it has to live until the
    // query returns.
    cna::FlashPort port{nic->ifname};
    ZVFU_FW_IMAGE_VERSIONS v{};
    // The chip version is read as hexadecimal, the same way the flash load does it, so both give
    // the library the same revision.
    const std::uint32_t chip =
        static_cast<std::uint32_t>(std::strtoul(std::string(p.ChipVersion, strnlen(p.ChipVersion, 16)).c_str(), nullptr, 16));
    const ZVFU_STATUS s = zv::fu::zvfuGetFlashVersions(&port, p.DeviceID, chip, &v);
    if (s != ZVFU_STATUS_SUCCESS) {
      CNA_ERROR("the flash versions of adapter %s cannot be read: %d", a->adapter.serial.c_str(), s);
      // A device the library does not know is told as unsupported, other failures as a failed
      // flash access. The running versions copied above stay in the record in both cases.
      return s == ZVFU_STATUS_UNKNOWN_DEVICE ? CNA_STATUS_NOT_SUPPORTED : CNA_STATUS_FLASH_UPDATE_FAILED;
    }
    // This sets the flash fields alone, so the running versions already in the record are kept.
    cna::fill_flash(versions, v);
    return CNA_STATUS_OK;
  });
}
