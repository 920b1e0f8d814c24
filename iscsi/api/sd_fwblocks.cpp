// The firmware's default settings and the address control block of a port,
// and why a port cannot take ACB calls.
#include <cstring>

#include "fwblocks.h"
#include "ildapi.h"
#include "zv/export.h"
#include "zvutil.h"

namespace {

// The read of the ACB by the port's road; a failure leaves the block cleared.
SDMGT_STATUS read_acb(SDMGT_HANDLE device, std::uint8_t* block) {
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  std::memset(block, 0, isdm::kFwBlockSize);
  if (e.isDRVAPIMode != 0) return IFILDGetACB(static_cast<ILD_HANDLE>(e.ILDHandle), 0, block);
  std::uint32_t got = 0;
  return OSD_ioctl(device, isdm::kGetData, isdm::kGetDataAcb, block, isdm::kFwBlockSize, block, isdm::kFwBlockSize,
                   &got, 0, 0, isdm::kDirBoth, nullptr);
}

// The boot code's DHCP bits (6 to 11 of IPOptions) live in the flash copy.
std::uint16_t with_boot_dhcp_bits(std::uint16_t options, const std::uint8_t* block) {
  const std::uint16_t flash = static_cast<std::uint16_t>(block[52] | block[53] << 8);
  return static_cast<std::uint16_t>((options & 0xF03F) | (flash & 0x0FC0));
}

}  // namespace

ZV_API SDMGT_STATUS SDGetFWDefaults(SDMGT_HANDLE device, INITFWISCSI* fw) {
  return isdm::api_call("SDGetFWDefaults", device, [&]() -> SDMGT_STATUS {
    const auto dev = static_cast<std::int32_t>(device);
    if (fw == nullptr) return SDMGT_INVALID_PARAMETER;
    if (globalDevice[device].isDRVAPIMode != 0) {
      // The library has no defaults call: say so rather than hand back a
      // record nobody filled as if it held the defaults.
      ISDM_TRACE(dev, 1024, "Exit: DRVAPI IFGetFWDefaults() **TBD** rc=0x%x\n",
                 SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION);
      return SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION;
    }
    std::uint8_t defaults[isdm::kFwDefaultsSize] = {};
    std::uint32_t got = 0;
    const SDMGT_STATUS rc = OSD_ioctl(device, isdm::kGetData, isdm::kGetDataFwDefaults, defaults, sizeof defaults,
                                      defaults, sizeof defaults, &got, 0, 0, isdm::kDirBoth, nullptr);
    if (rc != SDMGT_NONE) return rc;
    zvutil_InitFwExtToSdm(defaults, fw);
    return SDMGT_NONE;
  });
}

ZV_API SDMGT_STATUS SDGetACB(SDMGT_HANDLE device, ACBISCSI* acb) {
  return isdm::api_call("SDGetACB", device, [&]() -> SDMGT_STATUS {
    const auto dev = static_cast<std::int32_t>(device);
    if (globalDevice[device].hbaModel <= 0x4021) {
      ISDM_TRACE(dev, 80, "SDGetACB: 4010 hba model.\n");
      return SDMGT_UNSUPPORTED_VERSION;
    }
    if (acb == nullptr) return SDMGT_INVALID_PARAMETER;
    std::uint8_t block[isdm::kFwBlockSize];
    SDMGT_STATUS rc = read_acb(device, block);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 80, "SDGetACB: ioctl or DRVAPI function failed, ret = %x\n", rc);
      return rc;
    }
    translatePassthruACB(device, 1, acb, block);
    std::memset(block, 0, sizeof block);
    rc = SDGetDataPassthru(device, isdm::kInitFwFlash, isdm::kFwBlockSize, 0, 0, block);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 80, "Error: SDGetInitFW, get data passthru failed\n");
      return rc;
    }
    acb->IPOptions = with_boot_dhcp_bits(acb->IPOptions, block);
    return SDMGT_NONE;
  });
}

ZV_API SDMGT_STATUS SDGetACBNotSupported(SDMGT_HANDLE device, std::int32_t* reason) {
  return isdm::api_call("SDGetACBNotSupported", device, [&]() -> SDMGT_STATUS {
    const auto dev = static_cast<std::int32_t>(device);
    std::int32_t why = 0;
    if (globalDevice[device].hbaModel <= 0x4021) {
      ISDM_TRACE(dev, 512, "SDGetACBNotSupported: wrong model.\n");
      why = static_cast<std::int32_t>(SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
    } else {
      ACBISCSI acb{};
      if (SDGetACB(device, &acb) != SDMGT_NONE) {
        ISDM_TRACE(dev, 512, "SDGetACBNotSupported: wrong driver version.\n");
        why = static_cast<std::int32_t>(SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION);
      }
    }
    if (reason != nullptr) *reason = why;
    return SDMGT_NONE;
  });
}
