// Adapter-level calls of one port: the adapter parameters, the default iSCSI
// name, the boot settings and versions, the chip type, the boot-code
// checksum and erase, and the network and iSCSI MAC addresses.
#include "sdadapter.h"

#include <cstring>
#include <memory>

#include "fu_glue.h"
#include "fwblocks.h"
#include "ildapi.h"
#include "zv/bytes.h"
#include "zv/export.h"
#include "zvfu_lib.h"
#include "zvutil.h"

namespace {

// The passthru address for both halves of an exchange: mailbox_set writes a request there, and
// network_mac then reads the reply from the same place.
constexpr std::uint32_t kMailbox = 0x83000000;
constexpr std::uint32_t kNvramReadCommand = 0x78;
// The parameter block is 2048 bytes. Its checksum covers bytes 0 to 2045 and the stored sum fills
// the last two, so this size and kParamsSumAt must change together.
constexpr std::uint32_t kParamsSize = 2048;
constexpr std::uint32_t kParamsSumAt = 2046;
constexpr std::uint32_t kParamsAliasAt = 159;
// Erasing covers 4 chunks of 0x4000 bytes, 0x10000 bytes in all, counted from isdm::kBootCodeArea.
constexpr std::uint32_t kEraseChunk = 0x4000;
constexpr std::uint32_t kEraseChunks = 4;
constexpr std::uint32_t kEraseAreaType = 6;

// Selects the NVRAM offset of TCPMaxWindowSize in level_params: 104 for these two models, 150 for
// the others.
bool small_model(std::int32_t model) { return model == 0x4000 || model == isdm::kModel4010; }
// Reads globalDevice directly, so the handle must already be known to be in range.
bool gen2(SDMGT_HANDLE device) { return zvutil_IsiSCSIGen2ChipSupported(globalDevice[device].hbaModel) != 0; }

// Sends the NVRAM read mailbox command; the reply holds the bytes at 64.
SDMGT_STATUS mailbox_set(SDMGT_HANDLE device, std::uint32_t address, std::uint32_t length) {
  // Words that are not set below stay zero. This call only hands over the request; the caller has
  // to fetch the reply with a separate SDGetDataPassthru.
  std::uint8_t request[64] = {};
  std::span<std::uint8_t> req(request);
  zv::write_le<std::uint32_t>(req, 0, kNvramReadCommand);
  zv::write_le<std::uint32_t>(req, 4, 1);
  zv::write_le<std::uint32_t>(req, 12, address);
  zv::write_le<std::uint32_t>(req, 16, length);
  return SDSetDataPassthru(device, kMailbox, sizeof request, 0, 0, request);
}

// Copying the registers out means the reply needs no special alignment, but it must hold at least
// sizeof(MBOXREGSISCSI) bytes. The passthru itself can succeed while the mailbox command failed,
// so both results have to be checked.
SDMGT_STATUS mailbox_status(const std::uint8_t* reply) {
  MBOXREGSISCSI regs;
  std::memcpy(&regs, reply, sizeof regs);
  return zvutil_checkPassthruStatus(&regs);
}

// Gen2 chips take the values from a flash block, the others from single NVRAM reads. On gen2 only
// Alias is filled and the rest is zero. On the others, fields that are not read keep what the
// caller had in them.
SDMGT_STATUS level_params(SDMGT_HANDLE device, HBALEVELPARAMSISCSI* p) {
  const auto dev = static_cast<std::int32_t>(device);
  const std::int32_t model = globalDevice[device].hbaModel;
  if (gen2(device)) {
    std::memset(p, 0, sizeof *p);
    std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[kParamsSize]);
    if (!block) return SDMGT_OUT_OF_MEMORY;
    FlashLayoutTableEntry e{};
    // The block's place in flash comes from the layout table, so the read below depends on this
    // lookup having succeeded.
    SDMGT_STATUS rc = GetGen2FlashLayoutEntryByIndex(device, ISCSI_PARAMETERS, &e, 0);
    if (rc == SDMGT_NONE) rc = SDGetDataPassthru(device, isdm::kRawFlash, kParamsSize, 0, e.begin_address, block.get());
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 0x50, "Error Reading iSCSI Parameters config in Flash, status=0x%x\n", rc);
      return rc;
    }
    // The two sums are only traced. A mismatch does not change the status, and the alias is still
    // returned.
    std::uint16_t computed = 0;
    zvutil_bufferCheckSum(block.get(), kParamsSumAt, &computed);
    // Stored low byte first: bytes 0x34 0x12 give 0x1234.
    const std::uint16_t stored = static_cast<std::uint16_t>(block[kParamsSumAt] | block[kParamsSumAt + 1] << 8);
    ISDM_TRACE(dev, 0x100, "INFO Only: iSCSI Params, Flash Cksum=0x%x, Calculated Cksum=0x%x\n", stored, computed);
    // The flash's alias need not end within the field; the caller's does.
    zv::copy_field(p->Alias, sizeof p->Alias, reinterpret_cast<const char*>(block.get() + kParamsAliasAt),
                   sizeof p->Alias);
    return SDMGT_NONE;
  }
  SDMGT_STATUS rc = zvutil_GetHBA_NVRAM(device, &p->TCPMaxWindowSize, 2, small_model(model) ? 104 : 150);
  // Only this model has FragReassTimeout and ReservedTCPConfig read. Each read runs only if the
  // one before succeeded, so the first failure is the status returned.
  if (rc == SDMGT_NONE && model == isdm::kModel4032) {
    rc = zvutil_GetHBA_NVRAM(device, &p->FragReassTimeout, 2, 148);
    std::uint8_t b[4] = {};
    if (rc == SDMGT_NONE) rc = zvutil_GetHBA_NVRAM(device, b, 4, 154);
    if (rc == SDMGT_NONE) {
      // The two 16-bit halves are kept exchanged.
      const std::uint8_t swapped[4] = {b[2], b[3], b[0], b[1]};
      std::memcpy(&p->ReservedTCPConfig, swapped, 4);
    }
  }
  if (rc == SDMGT_NONE) rc = zvutil_GetHBA_NVRAM(device, p->Alias, sizeof p->Alias, 160);
  return rc;
}

// Combines the saved boot settings, the version found in the boot-code chain and, on gen2 chips,
// the ports' FC boot flags. The output is cleared first, so a failure to read the settings leaves
// it all zero.
SDMGT_STATUS bootcode_info(SDMGT_HANDLE device, BOOTCODEINFOISCSI* info) {
  std::memset(info, 0, sizeof *info);
  BOOTCODEINFOISCSI settings{};
  SDMGT_STATUS rc = zvutil_GetBootcodeInfo(device, &settings);
  if (rc != SDMGT_NONE) return rc;
  info->Flags = settings.Flags;
  info->PriID = settings.PriID;
  std::memcpy(info->PriLUN, settings.PriLUN, sizeof info->PriLUN);
  info->SecID = settings.SecID;
  std::memcpy(info->SecLUN, settings.SecLUN, sizeof info->SecLUN);
  std::uint8_t kind = 0;
  bool unread = false;
  // No boot code is an answer; a chain that could not be read is none: its
  // kind and version decide how the settings are shown and saved.
  const SDMGT_STATUS version =
      isdm::bootcode_version(device, &kind, &info->MajorVer, &info->MinorVer, info->FullVersion, &unread);
  // The settings copied above are wiped again, so the caller never sees them beside a missing
  // version. A success status is turned into SDMGT_UNKNOWN, because an unread chain must not pass
  // as a good answer.
  if (unread) {
    std::memset(info, 0, sizeof *info);
    return version != SDMGT_NONE ? version : SDMGT_UNKNOWN;
  }
  // With no boot code the version status is dropped on purpose: the call still succeeds, and this
  // field tells the caller what was found.
  info->BootcodeValid = kind;
  if (gen2(device)) {
    zvfuISCSIInit();
    const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
    const std::int32_t ports = e.PhysPortCount > 4 ? 2 : e.PhysPortCount;
    int index = static_cast<int>(device);
    for (std::int32_t p = 0; p < ports; ++p) {
      ZVFU_BOOTINFO_T boot{};
      // Each port adds its number plus one when its flag is 1: port 0 adds 1, port 1 adds 2, both
      // together give 3. A port whose query fails adds nothing.
      if (zv::fu::zvfuGetPortBootInfo(&index, static_cast<std::uint32_t>(e.DeviceID), static_cast<std::uint32_t>(p),
                                      &boot) == ZVFU_STATUS_SUCCESS)
        info->FCBootPorts = static_cast<std::uint8_t>(info->FCBootPorts + (p + 1) * boot.FCBFSEnabled);
    }
  }
  return rc;
}

// Walks the chain by position from 0 and checks one image at a time. Status 256 marks the last
// image, which is still checked before the loop ends.
SDMGT_STATUS checksum_bootcode(SDMGT_HANDLE device) {
  const auto dev = static_cast<std::int32_t>(device);
  SDMGT_STATUS result = SDMGT_NONE;
  for (std::int32_t position = 0;; ++position) {
    std::uint8_t* image = nullptr;
    const SDMGT_STATUS got = zvutil_GetBootCodeImage(device, &image, -1, -1, position);
    if (got != SDMGT_NONE && got != 256u) {
      izvutil_Free(image);
      // An image before the last that cannot be read leaves the chain unchecked.
      ISDM_TRACE(dev, 0x50, "SDChecksumBootCode: image %d could not be read, rc = %#x\n", position, got);
      return SDMGT_UNKNOWN;
    }
    result = zvutil_bootCodeCheckSum(device, image);
    izvutil_Free(image);
    // Stops at the first bad checksum, so success means that every image up to and including the
    // last one passed.
    if (got == 256u || result != SDMGT_NONE) return result;
  }
}

// Goes through the flash-image write path chunk by chunk, reusing one request and one image
// buffer. The first failing chunk ends the loop, and the chunks before it stay written.
SDMGT_STATUS erase_bootcode(SDMGT_HANDLE device) {
  auto* request = static_cast<INTFLASHISCSI*>(izvutil_ZMalloc(sizeof(INTFLASHISCSI)));
  auto* image = static_cast<FLASHIMAGEISCSI*>(izvutil_ZMalloc(sizeof(FLASHIMAGEISCSI)));
  SDMGT_STATUS rc = SDMGT_NONE;
  if (request == nullptr || image == nullptr) rc = SDMGT_OUT_OF_MEMORY;
  for (std::uint32_t n = 0; rc == SDMGT_NONE && n < kEraseChunks; ++n) {
    request->AreaType = kEraseAreaType;
    image->AreaType = kEraseAreaType;
    image->dataLen = kEraseChunk;
    image->TypeOffset = isdm::kBootCodeArea + n * kEraseChunk;
    // The first chunk carries 1, the last 2 and those between 0, so the sequence for n = 0 to 3 is
    // 1, 0, 0, 2. The chunks must therefore go out in order.
    image->options = n == 0 ? 1u : n + 1 == kEraseChunks ? 2u : 0u;
    rc = zvutil_setFlashImage(device, request, image);
  }
  izvutil_Free(image);
  izvutil_Free(request);
  return rc;
}

// Reads 8 bytes of NVRAM and keeps the first 6 as the MAC, through the driver library or through
// the mailbox. The caller's buffer is written only on success.
SDMGT_STATUS network_mac(SDMGT_HANDLE device, std::int32_t port, std::uint8_t* mac) {
  const auto dev = static_cast<std::int32_t>(device);
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  const bool chip4010 = e.hbaModel == isdm::kModel4010;
  if (e.isDRVAPIMode != 0) {
    // On this path a negative port becomes the handle's physical port, so the address is always
    // that of a real port and the MAC needs no adjusting.
    const std::int32_t p = port < 0 ? e.physicalPortNum : port;
    const std::uint32_t at = chip4010 ? 26u : p == 1 ? 0x05EEu : 0x01EEu;
    std::uint8_t b[8] = {};
    ILD_UINT32 returned = 0;
    const SDMGT_STATUS rc = IFILDGet4xxxNVRamData(static_cast<ILD_HANDLE>(e.ILDHandle), 0, at, sizeof b, &returned, b);
    if (rc == SDMGT_NONE) std::memcpy(mac, b, 6);
    return rc;
  }
  // A negative port has its own address here, 0x81EE, instead of being resolved to port 0 or 1.
  // The result read from it is corrected at the end.
  const std::uint32_t at = chip4010 ? 26u : port < 0 ? 0x81EEu : port == 1 ? 0x05EEu : 0x01EEu;
  SDMGT_STATUS rc = mailbox_set(device, at, 8);
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "SDGetNetworkMac: SetPassthru failed, rc = %#x\n", rc);
    return rc;
  }
  // 64 bytes of registers and header followed by the 8 data bytes asked for.
  std::uint8_t reply[72] = {};
  rc = SDGetDataPassthru(device, kMailbox, sizeof reply, 0, 0, reply);
  if (rc == SDMGT_NONE && mailbox_status(reply) != SDMGT_NONE) rc = SDMGT_UNKNOWN;
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "SDGetNetworkMac: GetPassthru failed, rc = %#x\n", rc);
    return rc;
  }
  std::memcpy(mac, reply + 64, 6);
  // The address at 0x81EE is one above the MAC wanted, so a last byte of 0x11 is returned as 0x10.
  if (!chip4010 && port < 0) mac[5] = static_cast<std::uint8_t>(mac[5] - 1);
  return SDMGT_NONE;
}

}  // namespace

extern "C" {

ZV_API SDMGT_STATUS SDGetHBALevelParams(SDMGT_HANDLE device, HBALEVELPARAMSISCSI* params) {
  return isdm::api_call("SDGetHBALevelParams", device, [&]() -> SDMGT_STATUS {
    if (params == nullptr) {
      ISDM_TRACE(static_cast<std::int32_t>(device), 0x50, "SDGetHBALevelParams: Null parameter\n");
      return SDMGT_INVALID_PARAMETER;
    }
    const SDMGT_STATUS rc = level_params(device, params);
    ISDM_TRACE(static_cast<std::int32_t>(device), 0x100, "Exit: SDGetHBALevelParams, statusRet = %#x\n", rc);
    return rc;
  });
}

// The caller's buffer must hold at least 225 bytes: 224 for the name and one for the terminator,
// which is written only on success.
ZV_API SDMGT_STATUS SDGetDefaultiSCSIName(SDMGT_HANDLE device, char* name) {
  if (name == nullptr) {
    ISDM_TRACE(static_cast<std::int32_t>(device), 0x50, "SDGetDefaultiSCSIName: Null parameter\n");
    return SDMGT_INVALID_PARAMETER;
  }
  std::memset(name, 0, 224);
  auto fw = std::make_unique<INITFWISCSI>();
  const SDMGT_STATUS rc = SDGetFWDefaults(device, fw.get());
  if (rc == SDMGT_NONE) {
    std::memcpy(name, fw->iSCSIName, 224);
    name[224] = '\0';
  }
  return rc;
}

ZV_API SDMGT_STATUS SDGetBootcodeInfo(SDMGT_HANDLE device, BOOTCODEINFOISCSI* info) {
  return isdm::api_call("SDGetBootcodeInfo", device, [&]() -> SDMGT_STATUS {
    if (info == nullptr) {
      ISDM_TRACE(static_cast<std::int32_t>(device), 0x50, "SDGetBootcodeInfo: Null parameter\n");
      return SDMGT_INVALID_PARAMETER;
    }
    const SDMGT_STATUS rc = bootcode_info(device, info);
    ISDM_TRACE(static_cast<std::int32_t>(device), 0x100, "Exit: SDGetBootcodeInfo, statusRet = %#x\n", rc);
    return rc;
  });
}

// The caller's buffer must hold a whole BOOTCODEINFOISCSI. It is written even when the call fails,
// so the status has to be checked before the contents are used.
ZV_API SDMGT_STATUS SDGetBIOSInfo(SDMGT_HANDLE device, void* info) {
  if (info == nullptr) return SDMGT_INVALID_PARAMETER;
  BOOTCODEINFOISCSI local{};
  const SDMGT_STATUS rc = SDGetBootcodeInfo(device, &local);
  std::memcpy(info, &local, sizeof local);
  return rc;
}

ZV_API SDMGT_STATUS SDChecksumBootCode(SDMGT_HANDLE device) {
  return isdm::api_call("SDChecksumBootCode", device, [&] {
    const SDMGT_STATUS rc = checksum_bootcode(device);
    ISDM_TRACE(static_cast<std::int32_t>(device), 0x100, "Exit: SDChecksumBootCode, statusRet = %#x\n", rc);
    return rc;
  });
}

ZV_API SDMGT_STATUS SDEraseBootCode(SDMGT_HANDLE device) {
  // The index is checked here, ahead of api_call, because gen2 reads the device table before
  // api_call is reached.
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (gen2(device)) {
    ISDM_TRACE(static_cast<std::int32_t>(device), 0x50, "Exit: SDEraseBootCode - Unsupported HBA Model %x\n",
               globalDevice[device].hbaModel);
    return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  }
  return isdm::api_call("SDEraseBootCode", device, [&] {
    const SDMGT_STATUS rc = erase_bootcode(device);
    ISDM_TRACE(static_cast<std::int32_t>(device), 0x100, "Exit: SDEraseBootCode, statusRet = %#x\n", rc);
    return rc;
  });
}

ZV_API SDMGT_STATUS SDGetNetworkMac(SDMGT_HANDLE device, std::int32_t port, std::uint8_t* mac) {
  return isdm::api_call("SDGetNetworkMac", device, [&]() -> SDMGT_STATUS {
    if (mac == nullptr) {
      ISDM_TRACE(static_cast<std::int32_t>(device), 0x50, "SDGetNetworkMac: Null parameter\n");
      return SDMGT_INVALID_PARAMETER;
    }
    // Negative is the handle's own port; an adapter has ports 0 and 1, and a
    // larger number is no port, never the first one's MAC.
    if (port > 1) return SDMGT_INVALID_PARAMETER;
    const SDMGT_STATUS rc = network_mac(device, port, mac);
    ISDM_TRACE(static_cast<std::int32_t>(device), 0x100, "Exit: SDGetNetworkMac, rc = %#x\n", rc);
    return rc;
  });
}

}  // extern "C"
