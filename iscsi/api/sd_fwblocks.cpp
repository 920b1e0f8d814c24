// The port's initiator firmware block (operational and flash copies), the
// firmware's default settings, the address control block and why a port
// cannot take ACB calls, and the firmware's restore-defaults request.
#include <cstddef>
#include <cstring>

#include "fwblocks.h"
#include "ildapi.h"
#include "zv/export.h"
#include "zvutil.h"

namespace {

// The read of the ACB by the port's road; a failure leaves the block cleared.
SDMGT_STATUS read_acb(SDMGT_HANDLE device, std::uint8_t* block) {
  // The index is used as it comes, so callers have to pass a device that is inside the port table.
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  // On the ioctl road the same block is both request and reply, so clearing it first keeps stale
  // stack bytes out of what is sent.
  std::memset(block, 0, isdm::kFwBlockSize);
  if (e.isDRVAPIMode != 0) return IFILDGetACB(static_cast<ILD_HANDLE>(e.ILDHandle), 0, block);
  std::uint32_t got = 0;
  return OSD_ioctl(device, isdm::kGetData, isdm::kGetDataAcb, block, isdm::kFwBlockSize, block, isdm::kFwBlockSize,
                   &got, 0, 0, isdm::kDirBoth, nullptr);
}

// The boot code's DHCP bits (6 to 11 of IPOptions) live in the flash copy.
std::uint16_t with_boot_dhcp_bits(std::uint16_t options, const std::uint8_t* block) {
  // Bytes 52 and 53 hold IPOptions low byte first, and the two masks are exact complements, so
  // each bit comes from one source. With options 0xFFFF and flash bytes 0x40, 0x0A, the flash word
  // is 0x0A40 and the result is 0xF03F | 0x0A40 = 0xFA7F. The block has to be the flash copy, not
  // the one options came from.
  const std::uint16_t flash = static_cast<std::uint16_t>(block[52] | block[53] << 8);
  return static_cast<std::uint16_t>((options & 0xF03F) | (flash & 0x0FC0));
}

constexpr std::uint32_t kSetData = 0xc06a7a04;
constexpr std::uint32_t kDisableAcb = 0xc06a7a07;
constexpr std::uint32_t kRestoreDefaults = 0xc06a7a19;
constexpr std::uint32_t kGetOperationalInitFw = 0xc06a7a21;
constexpr std::uint16_t kSetDataAcb = 6;
// What the flash step answers when the copy it compares against cannot be
// read; callers have long matched this value.
constexpr SDMGT_STATUS kFlashReadBeforeWriteFailed = 1;
constexpr std::uint32_t kWriteBlock = 2;

// The answers of a driver that serves no address control blocks.
bool acb_not_served(SDMGT_STATUS rc) {
  // These codes are a definite answer about the driver, and SDGetACBNotSupported turns them into a
  // reason. A code missing from this list counts as a failed request and goes back to the caller
  // as an error, so adding one here changes how a port is classed.
  return rc == SDMGT_UNSUPPORTED_SUBCODE || rc == SDMGT_UNSUPPORTED_VERSION || rc == SDMGT_COMMAND_NOT_SUPPORTED ||
         rc == SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION || rc == SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
}

// A table entry whose model is still 0 also falls in this range and is refused ACB calls.
bool pre_acb_model(SDMGT_HANDLE device) { return globalDevice[device].hbaModel <= 0x4021; }
bool gen2(SDMGT_HANDLE device) { return zvutil_IsiSCSIGen2ChipSupported(globalDevice[device].hbaModel) != 0; }

// Ports 0x4032 and Gen2 with IPv6 on may leave the IPv4 address empty.
bool address_checked(SDMGT_HANDLE device, std::uint16_t ipv6_options) {
  // On model 0x4032 or a Gen2 port, IPv6Options 0x8001 has bit 15 set and skips the address check,
  // while 0x0001 does not. Other models are checked whatever the IPv6 bits say.
  const std::int32_t model = globalDevice[device].hbaModel;
  if (model != isdm::kModel4032 && !gen2(device)) return true;
  return (ipv6_options & 0x8000) == 0;
}

SDMGT_STATUS read_flash_block(SDMGT_HANDLE device, std::uint32_t options, std::uint8_t* block) {
  std::memset(block, 0, isdm::kFwBlockSize);
  return SDGetDataPassthru(device, isdm::kInitFwFlash, isdm::kFwBlockSize, options, 0, block);
}

// The whole block is replaced, so build it on a copy just read from flash; a block started from
// zeros would wipe the settings the caller's record does not carry.
SDMGT_STATUS write_flash_block(SDMGT_HANDLE device, const std::uint8_t* block) {
  return SDSetDataPassthru(device, isdm::kInitFwFlash, isdm::kFwBlockSize, kWriteBlock, 0, block);
}

// The firmware's 32-byte restore-defaults request.
#pragma pack(push, 1)
struct RestoreDefaultsRequest {
  std::uint32_t blockMask;
  std::uint32_t IFCBMask1;
  std::uint32_t IFCBMask2;  // the second mask; 0 for the first form
  std::uint8_t Reserved[20];
};
#pragma pack(pop)
// The request crosses to the driver as raw bytes: three 4-byte masks and 20 reserved bytes make
// 32. These checks stop the build if a field is added without shrinking Reserved to match.
static_assert(sizeof(RestoreDefaultsRequest) == 32);
static_assert(offsetof(RestoreDefaultsRequest, IFCBMask2) == 8);
static_assert(offsetof(RestoreDefaultsRequest, Reserved) == 12);

// Sends the request by the port's road, library or ioctl, with no reply buffer. Callers
// value-initialise the request so that the reserved bytes go out as zeros.
SDMGT_STATUS send_restore(SDMGT_HANDLE device, RestoreDefaultsRequest& req) {
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  if (e.isDRVAPIMode != 0) return IFILDRestoreFactorDefaults(static_cast<ILD_HANDLE>(e.ILDHandle), &req);
  std::uint32_t got = 0;
  return OSD_ioctl(device, kRestoreDefaults, 0, &req, sizeof req, nullptr, 0, &got, 0, 0, isdm::kDirRequest, nullptr);
}

}  // namespace

// Reads the flash copy by the port's road and translates it into fw. The record is left untouched
// when the read fails, because the translation runs after the status check.
ZV_API SDMGT_STATUS SDGetInitFWFlash(SDMGT_HANDLE device, INITFWISCSI* fw) {
  return isdm::api_call("SDGetInitFWFlash", device, [&]() -> SDMGT_STATUS {
    const auto dev = static_cast<std::int32_t>(device);
    if (fw == nullptr) return SDMGT_INVALID_PARAMETER;
    std::uint8_t block[isdm::kFwBlockSize] = {};
    SDMGT_STATUS rc;
    if (globalDevice[device].isDRVAPIMode != 0) {
      rc = zvutil_GetInitFWFlashForDRVAPI(device, block);
      if (rc != SDMGT_NONE)
        ISDM_TRACE(dev, 80, "Error Reading SDGetInitFWFlash() Flash initFW via DRVAPI raw flash failed status=0x%x\n", rc);
    } else {
      rc = read_flash_block(device, 0, block);
      if (rc != SDMGT_NONE) ISDM_TRACE(dev, 80, "SDGetInitFWFlash: get passthru failed.\n");
    }
    if (rc != SDMGT_NONE) return rc;
    // The second argument gives the direction: 1 fills the record from the raw block, 0 lays the
    // record over the block, as the setters do.
    translatePassthruInitFW(device, 1, fw, block);
    return SDMGT_NONE;
  });
}

// Reads the operational copy, then replaces its boot DHCP bits with those of the flash copy, so a
// success takes two reads. By the time the second read can fail fw is already filled, so callers
// must go by the status and not by the record's contents.
ZV_API SDMGT_STATUS SDGetInitFW(SDMGT_HANDLE device, INITFWISCSI* fw) {
  return isdm::api_call("SDGetInitFW", device, [&]() -> SDMGT_STATUS {
    const auto dev = static_cast<std::int32_t>(device);
    if (fw == nullptr) return SDMGT_INVALID_PARAMETER;
    const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
    std::uint8_t block[isdm::kFwBlockSize] = {};
    SDMGT_STATUS rc;
    // Hybrid mode is tested before DRVAPI mode, so a port with both flags set takes the ioctl and
    // not the library call.
    if (e.isHybridMode != 0) {
      std::uint32_t got = 0;
      rc = OSD_ioctl(device, kGetOperationalInitFw, 0, block, sizeof block, block, sizeof block, &got, 0, 0,
                     isdm::kDirBoth, nullptr);
      if (rc != SDMGT_NONE) ISDM_TRACE(dev, 80, "INT_CC_GET_OPERATIONAL_INITFW: ioctl failed, rc = %#x\n", rc);
    } else if (e.isDRVAPIMode != 0) {
      rc = IFILDGetRamInitFW(static_cast<ILD_HANDLE>(e.ILDHandle), block);
      if (rc != SDMGT_NONE) ISDM_TRACE(dev, 80, "Error: ILDGetRamInitFW, get data passthru failed\n");
    } else {
      rc = SDGetDataPassthru(device, isdm::kInitFwRam, isdm::kFwBlockSize, 0, 0, block);
      if (rc != SDMGT_NONE) ISDM_TRACE(dev, 80, "Error: SDGetInitFW, get data passthru failed\n");
    }
    if (rc != SDMGT_NONE) return rc;
    translatePassthruInitFW(device, 1, fw, block);
    // Both branches merge the same six bits. Gen2 ports take them from the translated flash
    // record, through SDGetInitFWFlash and its choice of road; other ports take them from the raw
    // bytes of a passthru read.
    if (gen2(device)) {
      INITFWISCSI flash{};
      rc = SDGetInitFWFlash(device, &flash);
      ISDM_TRACE(dev, 1024, "Info: SDGetInitFWFlash rc= 0x%x\n", rc);
      // Without the flash copy the boot DHCP bits are unknown: a caller that
      // saved this record back would clear them.
      if (rc != SDMGT_NONE) return rc;
      fw->DeviceInfo.IPOptions = static_cast<std::uint16_t>((fw->DeviceInfo.IPOptions & 0xF03F) |
                                                            (flash.DeviceInfo.IPOptions & 0x0FC0));
      return SDMGT_NONE;
    }
    rc = read_flash_block(device, 0, block);
    if (rc != SDMGT_NONE) return rc;
    fw->DeviceInfo.IPOptions = with_boot_dhcp_bits(fw->DeviceInfo.IPOptions, block);
    return SDMGT_NONE;
  });
}

// Saves the record to the flash copy by read, overlay, compare and write; the operational copy is
// not written here. The address check comes first, so a refused record costs no flash access.
ZV_API SDMGT_STATUS SDSetInitFW(SDMGT_HANDLE device, INITFWISCSI* fw) {
  return isdm::api_call("SDSetInitFW", device, [&]() -> SDMGT_STATUS {
    const auto dev = static_cast<std::int32_t>(device);
    if (fw == nullptr) {
      ISDM_TRACE(dev, 80, "SDSetInitFW: invalid parameter, null pFw.\n");
      return SDMGT_INVALID_REQUEST;
    }
    if (address_checked(device, fw->DeviceInfo.IPv6Options)) {
      const SDMGT_STATUS rc = zvutil_CheckInitFw(device, fw);
      if (rc != SDMGT_NONE) {
        ISDM_TRACE(dev, 80, "SDSetInitFW: invalid ip address.\n");
        return rc;
      }
    }
    std::uint8_t was[isdm::kFwBlockSize];
    SDMGT_STATUS rc = read_flash_block(device, gen2(device) ? 3 : 0, was);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 80, "SDSetInitFW: get passthru failed, ret = %x.\n", rc);
      // The real code of the failed read survives only in the trace above; the caller gets the
      // fixed value 1.
      return kFlashReadBeforeWriteFailed;
    }
    std::uint8_t block[isdm::kFwBlockSize];
    // The overlay starts from the bytes just read, so whatever the translation does not set keeps
    // its flash value. The untouched copy in was is what the result is compared with.
    std::memcpy(block, was, sizeof block);
    translatePassthruInitFW(device, 0, fw, block);
    // An unchanged block is a success without a write, which spares the flash a needless cycle.
    if (std::memcmp(block, was, sizeof block) == 0) return SDMGT_NONE;
    rc = write_flash_block(device, block);
    ISDM_TRACE(dev, 1024, "Exit: SDSetInitFW\n");
    return rc;
  });
}

// No lock of its own: the two calls take it.
ZV_API SDMGT_STATUS SDSetFWDefaults(SDMGT_HANDLE device, INITFWISCSI* fw) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  // The caller's record is the carrier between the two steps and holds the defaults afterwards. If
  // they cannot be read, as on a DRVAPI port, nothing is written to flash.
  const SDMGT_STATUS rc = SDGetFWDefaults(device, fw);
  if (rc != SDMGT_NONE) return rc;
  return SDSetInitFW(device, fw);
}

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
    // The defaults come in a layout and size of their own, which is why they go through
    // zvutil_InitFwExtToSdm and not the passthru translation the other reads use.
    std::uint8_t defaults[isdm::kFwDefaultsSize] = {};
    std::uint32_t got = 0;
    const SDMGT_STATUS rc = OSD_ioctl(device, isdm::kGetData, isdm::kGetDataFwDefaults, defaults, sizeof defaults,
                                      defaults, sizeof defaults, &got, 0, 0, isdm::kDirBoth, nullptr);
    if (rc != SDMGT_NONE) return rc;
    zvutil_InitFwExtToSdm(defaults, fw);
    return SDMGT_NONE;
  });
}

// Reads the operational ACB, then takes the boot DHCP bits from the flash firmware block, so both
// reads must succeed. The model is tested before the pointer: a null acb on an old model answers
// SDMGT_UNSUPPORTED_VERSION.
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
    // The buffer is used again for the flash block; this is possible because the ACB has already
    // been translated into the caller's record.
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

// Keeps two answers apart: the status says whether the question could be settled, and reason says
// why ACB calls are refused, with 0 meaning they are served. On an error status reason is not
// written.
ZV_API SDMGT_STATUS SDGetACBNotSupported(SDMGT_HANDLE device, std::int32_t* reason) {
  return isdm::api_call("SDGetACBNotSupported", device, [&]() -> SDMGT_STATUS {
    const auto dev = static_cast<std::int32_t>(device);
    std::int32_t why = 0;
    if (globalDevice[device].hbaModel <= 0x4021) {
      ISDM_TRACE(dev, 512, "SDGetACBNotSupported: wrong model.\n");
      why = static_cast<std::int32_t>(SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
    } else {
      ACBISCSI acb{};
      // This probe is a full SDGetACB, so a failure of its flash read also lands here, not just
      // one of the ACB read itself.
      const SDMGT_STATUS rc = SDGetACB(device, &acb);
      if (rc != SDMGT_NONE && !acb_not_served(rc)) {
        // A request that failed tells nothing of the driver: taken as "no
        // address blocks", the port's settings would go the older road.
        ISDM_TRACE(dev, 80, "SDGetACBNotSupported: ACB not read, rc = %#x\n", rc);
        return rc;
      }
      if (rc != SDMGT_NONE) {
        ISDM_TRACE(dev, 512, "SDGetACBNotSupported: wrong driver version.\n");
        why = static_cast<std::int32_t>(SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION);
      }
    }
    if (reason != nullptr) *reason = why;
    return SDMGT_NONE;
  });
}

// Bit 0 of flags saves to the operational copy and bit 1 to flash; 3 does both in that order. With
// 0 the address is still checked, but nothing is read or written.
ZV_API SDMGT_STATUS SDSetACB(SDMGT_HANDLE device, ACBISCSI* acb, std::uint32_t flags) {
  return isdm::api_call("SDSetACB", device, [&]() -> SDMGT_STATUS {
    const auto dev = static_cast<std::int32_t>(device);
    const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
    if (pre_acb_model(device)) {
      ISDM_TRACE(dev, 80, "SDSetACB: 4010 model not allowed.\n");
      return SDMGT_UNSUPPORTED_VERSION;
    }
    if (acb == nullptr) {
      ISDM_TRACE(dev, 80, "SDSetACB: invalid parameter, pACB = null.\n");
      return SDMGT_INVALID_REQUEST;
    }
    // Shared by both save steps. A port that may leave its IPv4 address empty passes here without
    // zvutil_CheckACB being called.
    auto check = [&]() -> SDMGT_STATUS {
      if (!address_checked(device, acb->IPv6Options)) return SDMGT_NONE;
      const SDMGT_STATUS rc = zvutil_CheckACB(device, acb);
      if (rc != SDMGT_NONE) ISDM_TRACE(dev, 80, "SDSetACB: invalid ip address.\n");
      return rc;
    };
    SDMGT_STATUS rc = check();
    if (rc != SDMGT_NONE) return rc;
    std::uint8_t was[isdm::kFwBlockSize];
    std::uint8_t block[isdm::kFwBlockSize];
    if ((flags & 1) != 0) {
      rc = read_acb(device, was);
      if (rc != SDMGT_NONE) {
        ISDM_TRACE(dev, 80, "SDSetACB: ioctl or drvapi call failed, ret = %x.\n", rc);
        return rc;
      }
      std::memcpy(block, was, sizeof block);
      translatePassthruACB(device, 0, acb, block);
      if (std::memcmp(block, was, sizeof block) == 0) {
        // Nothing to write to the operational copy; a flash save asked for
        // with it still runs below.
        ISDM_TRACE(dev, 1024, "SDSetACB: not changes, don't save.\n");
      } else {
        if (e.isDRVAPIMode != 0) {
          rc = IFILDSetACB(static_cast<ILD_HANDLE>(e.ILDHandle), 0, block);
        } else {
          std::uint32_t got = 0;
          rc = OSD_ioctl(device, kSetData, kSetDataAcb, block, sizeof block, block, sizeof block, &got, 0, 0,
                         isdm::kDirBoth, nullptr);
        }
        if (rc != SDMGT_NONE) {
          ISDM_TRACE(dev, 80, "SDSetACB: ioctl failed, retval = %x.\n", rc);
          return rc;
        }
      }
    }
    if ((flags & 2) == 0) return SDMGT_NONE;
    rc = check();
    if (rc != SDMGT_NONE) return rc;
    // Flash is compared on its own, since it can differ from the operational copy even when that
    // needed no change. The ACB is laid over the same flash block that SDSetInitFW writes, so the
    // bytes it does not set must be carried over from this read.
    rc = read_flash_block(device, 0, was);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 80, "SDSetACB: get passthru failed, ret = %x.\n", rc);
      // With flags 3 the operational copy may already be changed when this is returned; nothing is
      // rolled back, so an error here does not mean the port is as it was.
      return kFlashReadBeforeWriteFailed;
    }
    std::memcpy(block, was, sizeof block);
    translatePassthruACB(device, 0, acb, block);
    if (std::memcmp(block, was, sizeof block) == 0) {
      ISDM_TRACE(dev, 1024, "SDSetACB: not changes, don't save.\n");
      return SDMGT_NONE;
    }
    rc = write_flash_block(device, block);
    ISDM_TRACE(dev, 1024, "Exit: SDSetACB: ret = %x\n", rc);
    return rc;
  });
}

ZV_API SDMGT_STATUS SDDisableACB(SDMGT_HANDLE device) {
  return isdm::api_call("SDDisableACB", device, [&]() -> SDMGT_STATUS {
    const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
    if (pre_acb_model(device)) {
      ISDM_TRACE(static_cast<std::int32_t>(device), 80, "SDDisableACB: 4010 model not allowed.\n");
      return SDMGT_UNSUPPORTED_VERSION;
    }
    // Neither road carries any data: the library call takes the handle and a 0, and the ioctl has
    // no buffers in either direction.
    if (e.isDRVAPIMode != 0) return IFILDDisableACB(static_cast<ILD_HANDLE>(e.ILDHandle), 0);
    std::uint32_t got = 0;
    return OSD_ioctl(device, kDisableAcb, 0, nullptr, 0, nullptr, 0, &got, 0, 0, isdm::kDirNone, nullptr);
  });
}

// The one-mask form serves ports whose table entry says ACBs are not supported;
// SDRestoreDefaultsV2 serves the others. The two tests on acbNotSupported are opposites, so for a
// given value exactly one of the forms gets as far as sending.
ZV_API SDMGT_STATUS SDRestoreDefaults(SDMGT_HANDLE device, std::uint32_t blockMask, std::uint32_t IFCBMask) {
  return isdm::api_call("SDRestoreDefaults", device, [&]() -> SDMGT_STATUS {
    INITFWISCSI fw{};
    // The status is ignored on purpose: a failed read must not block the restore, and fw starts
    // zeroed so the trace has a defined value to print.
    SDGetInitFW(device, &fw);  // only its Version is told below
    if (globalDevice[device].acbNotSupported == 0) {
      ISDM_TRACE(static_cast<std::int32_t>(device), 80, "SDRestoreDefaults(): FW version not supported. Version = %d\n",
                 fw.Version);
      return SDMGT_NOT_SUPPORTED_FOR_FW_VERSION;
    }
    // Value-initialising leaves IFCBMask2 and the reserved bytes at 0, which is what marks the
    // first form.
    RestoreDefaultsRequest req{};
    req.blockMask = blockMask;
    req.IFCBMask1 = IFCBMask;
    // The first form always went to the driver, whatever the port's road.
    std::uint32_t got = 0;
    return OSD_ioctl(device, kRestoreDefaults, 0, &req, sizeof req, nullptr, 0, &got, 0, 0, isdm::kDirRequest,
                     nullptr);
  });
}

ZV_API SDMGT_STATUS SDRestoreDefaultsV2(SDMGT_HANDLE device, std::uint32_t blockMask, std::uint32_t IFCBMask1,
                                        std::uint32_t IFCBMask2) {
  return isdm::api_call("SDRestoreDefaultsV2", device, [&]() -> SDMGT_STATUS {
    const auto dev = static_cast<std::int32_t>(device);
    // The reason is taken from the port table, not asked of the driver again, so the entry has to
    // be filled before this call; a zeroed entry reads as ACB supported.
    const std::int32_t reason = globalDevice[device].acbNotSupported;
    if (reason != 0) {
      ISDM_TRACE(dev, 80, "SDRestoreDefaultsV2(): ACB not supported. reason = %d\n", reason);
      return SDMGT_NOT_SUPPORTED_FOR_FW_VERSION;
    }
    RestoreDefaultsRequest req{};
    req.blockMask = blockMask;
    req.IFCBMask1 = IFCBMask1;
    req.IFCBMask2 = IFCBMask2;
    const SDMGT_STATUS rc = send_restore(device, req);
    ISDM_TRACE(dev, 1024, "Exit: SDRestoreDefaultsV2: ret = %x\n", rc);
    return rc;
  });
}
