// Firmware, boot-code and option-ROM updates of a port from an image file,
// behind the gates a Gen2 port's feature word and running firmware set, and
// the progress texts shown while an update runs.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "zv/bytes.h"
#include "fu_glue.h"
#include "fwupdate.h"
#include "sdprops.h"
#include "sdupdate.h"
#include "zv/export.h"
#include "zv/fd.h"
#include "zv/safefile.h"
#include "zvfu_lib.h"
#include "zvutil.h"

namespace {

// The three kAllow bits each open updates for one model in update_allowed. kSkipVersionCheck is
// read for kModel8242 alone, where it lifts the running-firmware test but not the model's own
// permission bit.
constexpr std::uint32_t kAllow8242 = 0x002;
constexpr std::uint32_t kAllow8342 = 0x004;
constexpr std::uint32_t kAllow8442 = 0x008;
constexpr std::uint32_t kSkipVersionCheck = 0x400;
// 4.16.50: the last running firmware of a 0x8242 that may not be updated from.
constexpr std::int64_t kLastRefusedVersion = 416050;

// The position in this table is the step number SDGetFlashUpdateMessage is asked for, so entries
// may be appended but not reordered. Step 0 has an empty text, the same answer a step past the end
// gets.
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
  // Each governed model has a bit of its own: a mask of 0x004 lets kModel8342 through and refuses
  // the other two.
  switch (model) {
    case isdm::kModel8242: return (mask & kAllow8242) != 0;
    case isdm::kModel8342: return (mask & kAllow8342) != 0;
    case isdm::kModel8442: return (mask & kAllow8442) != 0;
    default: return true;
  }
}

// Packs the three version numbers into one integer that compares in version order: 4.16.50 gives 4
// * 100000 + 16 * 1000 + 50 = 416050. The order holds while the second number stays below 100 and
// the third below 1000. Three zeros give 0, which SDUpdateiSCSIFWv2 takes as a version not yet
// learned.
std::int64_t running_version(SDMGT_HANDLE device) {
  const std::int32_t* v = globalDevice[device].fwVersionNum;
  return static_cast<std::int64_t>(v[0]) * 100000 + static_cast<std::int64_t>(v[1]) * 1000 + v[2];
}

// Opens an image file a user named for reading, with its size. Only a
// regular file is opened, and without waiting: an open of a FIFO or a
// device blocks until a peer comes, and every update and version call
// holds the port's lock (or the caller's thread) meanwhile. -1 when refused.
int open_image(const char* path, std::uint64_t* size) {
  const int fd = zv::open_regular_read(path);
  struct stat st{};
  // A descriptor whose size cannot be had is closed here, since the caller sees only -1. On this
  // path *size is not written, so callers start it at 0 and test the descriptor first.
  if (fd >= 0 && fstat(fd, &st) != 0) {
    close(fd);
    return -1;
  }
  *size = fd >= 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  // The caller owns the descriptor from here on; the callers in this file hand it straight to a
  // zv::UniqueFd.
  return fd;
}

// Sends an option ROM to its own routine, and any other image to the flash routine after checking
// that it opens and is not too large. The gates on model and running firmware belong to
// SDUpdateiSCSIFWv2, so a new caller would have to apply them first.
SDMGT_STATUS update(SDMGT_HANDLE device, const char* path, std::uint16_t option, ZVFU_UPDATE_STATUS_HANDLER progress) {
  const auto dev = static_cast<std::int32_t>(device);
  if (option == isdm::kImageOptionRom) return zvutil_UpdateiSCSIROM(device, path);
  std::uint64_t size = 0;
  {
    // The file is opened here just to prove it readable and learn its size. The block closes it
    // before flashing starts, as zvutil_flashZelvorFW is given the path and not the descriptor.
    zv::UniqueFd fd(open_image(path, &size));
    if (fd.get() < 0) {
      ISDM_TRACE(dev, 0x50, "Exit: SDUpdateiSCSIFW: Could not open image %s !\n", path);
      return SDMGT_PERSISTENT_STORAGE_ERROR;
    }
  }
  // Larger than any flash, it is no image of any kind; the name was good.
  if (!isdm::image_fits_flash(size)) {
    ISDM_TRACE(dev, 0x50, "Exit: SDUpdateiSCSIFW: image %s is larger than any flash\n", path);
    return SDMGT_WRONG_IMAGE_TYPE;
  }
  // The size narrows to 32 bits, which is why image_fits_flash has to be asked first.
  return zvutil_flashZelvorFW(device, path, option, static_cast<std::uint32_t>(size), progress);
}

// unreadable: what the caller reports for a file it cannot open or size. An
// empty file, or one larger than any flash, is no flash file of any kind
// and is not read.
SDMGT_STATUS read_whole(const char* path, std::unique_ptr<std::uint8_t[]>* data, std::uint32_t* length,
                        SDMGT_STATUS unreadable = SDMGT_PERSISTENT_STORAGE_ERROR) {
  // The whole file is read into a fresh buffer that passes to the caller through data. *length is
  // written only after the last byte has arrived, so it must not be used unless the status is
  // SDMGT_NONE.
  std::uint64_t size = 0;
  zv::UniqueFd fd(open_image(path, &size));
  if (fd.get() < 0) return unreadable;
  if (size == 0 || !isdm::image_fits_flash(size)) return SDMGT_WRONG_IMAGE_TYPE;
  const auto n = static_cast<std::uint32_t>(size);
  // The nothrow form turns a failed allocation into a status, so no exception leaves through the C
  // interface.
  data->reset(new (std::nothrow) std::uint8_t[n]);
  if (!*data) return SDMGT_OUT_OF_MEMORY;
  std::uint32_t done = 0;
  while (done < n) {
    const ssize_t r = read(fd.get(), data->get() + done, n - done);
    // A read cut short by a signal is simply tried again. Short reads are normal too: done moves
    // on by what came and the loop asks for the rest.
    if (r < 0 && errno == EINTR) continue;
    // Zero means the file ended before the size fstat gave, for example because it was truncated
    // meanwhile. A partial image is reported as a storage error and never handed on.
    if (r <= 0) return SDMGT_PERSISTENT_STORAGE_ERROR;
    done += static_cast<std::uint32_t>(r);
  }
  *length = n;
  return SDMGT_NONE;
}

// Judges by the model stored for a port, so the index must have passed device_index_ok. gen2_model
// below judges a bare model number and needs no port.
bool gen2(SDMGT_HANDLE device) { return zvutil_IsiSCSIGen2ChipSupported(globalDevice[device].hbaModel) != 0; }
bool gen2_model(std::uint32_t model) {
  return model == isdm::kModel8242 || model == isdm::kModel8342 || model == isdm::kModel8442;
}

// The chip revision the flash-update library expects; a port that has not
// learned it tells by which firmware region its layout holds.
SDMGT_STATUS chip_version(SDMGT_HANDLE device, std::uint32_t* out) {
  // A stored revision of 1 or more is used as it is; anything lower counts as not learned and
  // leads to the flash layout search below.
  if (globalDevice[device].chipVersion >= 1) {
    *out = static_cast<std::uint32_t>(globalDevice[device].chipVersion);
    return SDMGT_NONE;
  }
  std::unique_ptr<FlashLayoutTableEntry[]> rows(new (std::nothrow) FlashLayoutTableEntry[isdm::kFltRows]);
  if (!rows) return SDMGT_OUT_OF_MEMORY;
  std::uint32_t count = 0;
  *out = 0;
  // A layout that cannot be read is not an error here: *out stays 0 and the caller goes on with an
  // unknown revision. The same happens when no row matches below.
  if (GetGen2FlashLayoutTable(device, sizeof(FlashLayoutTableEntry) * isdm::kFltRows, rows.get(), &count, 0) !=
      SDMGT_NONE)
    return SDMGT_NONE;
  std::uint32_t older = 0, later = 0;
  getGen2FLTRegionNumberFromIndex(6, &older);
  getGen2FLTRegionNumberFromIndex(44, &later);
  // The first row carrying either region code decides, so row order matters if a layout were to
  // hold both. The loop is bounded by the array as well as by count, so a larger count cannot lead
  // past the rows allocated.
  for (std::uint32_t i = 0; i < count && i < static_cast<std::uint32_t>(isdm::kFltRows); ++i) {
    if (rows[i].region_code == older) return *out = 84, SDMGT_NONE;
    if (rows[i].region_code == later) return *out = 88, SDMGT_NONE;
  }
  return SDMGT_NONE;
}

// The signature a first-generation image carries at byte 16: the cookie,
// the low half of the model number, ten '0' characters.
bool first_gen_signature(const std::uint8_t* file, std::uint32_t model) {
  // Builds the expected 16 bytes and compares them whole. The file must hold at least 32 bytes,
  // which first_gen_file_version makes sure of before calling.
  std::uint8_t want[16];
  std::memcpy(want, "ZLVR", 4);
  // Every model but kModel4010 is matched against 4022, kModel4032 included. The number is stored
  // low byte first: 4010 is 0x0FAA and gives AA 0F, 4022 is 0x0FB6 and gives B6 0F.
  const std::uint16_t number = model == isdm::kModel4010 ? 4010 : 4022;
  want[4] = static_cast<std::uint8_t>(number);
  want[5] = static_cast<std::uint8_t>(number >> 8);
  std::memset(want + 6, '0', 10);
  return std::memcmp(file + 16, want, sizeof want) == 0;
}

constexpr std::int32_t kBootRegionIndex = 9;
// At most 128 KB of the boot region is read, in pieces of 16 KB, so eight reads at the most.
// kFlashPiece also sets how much of a file SDGetImageModel reads for its header.
constexpr std::uint32_t kBootRegionMax = 0x20000;
constexpr std::uint32_t kFlashPiece = 0x4000;

// The higher byte is the major number: 0x02 at offset 0x13 and 0x05 at 0x12 give "02.05". Two
// bytes make at most "255.255", which fits the slot with its terminator.
void version_text(char (&slot)[16], const std::uint8_t* pcir) {
  std::snprintf(slot, sizeof slot, "%.2d.%.2d", pcir[0x13], pcir[0x12]);
}

// Finds the boot region through the flash layout, reads it into memory piece by piece and lets
// boot_chain_versions pick the versions out. A failed layout lookup or read returns its own status
// before any text in out is touched.
SDMGT_STATUS boot_versions(SDMGT_HANDLE device, ISDM_BOOT_VERSIONS* out) {
  const auto dev = static_cast<std::int32_t>(device);
  FlashLayoutTableEntry region{};
  SDMGT_STATUS rc = GetGen2FlashLayoutEntryByIndex(device, kBootRegionIndex, &region, 0);
  if (rc != SDMGT_NONE) return rc;
  const std::uint32_t n = region.size < kBootRegionMax ? region.size : kBootRegionMax;
  // An empty region still gets a one-byte buffer. The loop then reads nothing, and the chain walk
  // refuses n = 0 with SDMGT_UNKNOWN.
  std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[n == 0 ? 1 : n]);
  if (!bytes) {
    ISDM_TRACE(dev, 0x50, "Error Allocating Memory for iSCSI Boot Region, status=0x%x\n", SDMGT_OUT_OF_MEMORY);
    return SDMGT_OUT_OF_MEMORY;
  }
  for (std::uint32_t done = 0; done < n;) {
    // The last piece is whatever remains: a region of 0x9000 bytes is read as 0x4000, 0x4000 and
    // 0x1000.
    const std::uint32_t piece = n - done < kFlashPiece ? n - done : kFlashPiece;
    rc = SDGetDataPassthru(device, isdm::kRawFlash, piece, 0, region.begin_address + done, bytes.get() + done);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 0x50, "Error Reading iSCSI Boot Region in Flash, status=0x%x\n", rc);
      return rc;
    }
    done += piece;
  }
  return isdm::boot_chain_versions(dev, bytes.get(), n, out);
}

}  // namespace

namespace isdm {

// Walks the expansion-ROM chain of `bytes`, filling the texts of the images
// it knows. Each image the check accepts gives its version; the walk ends
// after the image marked last or one whose successor would start past the
// bytes read (a chain longer than the read is no fault), and fails at an
// image the check refuses or one of no length that is not the last.
SDMGT_STATUS boot_chain_versions(std::int32_t dev, const std::uint8_t* bytes, std::uint32_t n, ISDM_BOOT_VERSIONS* out) {
  std::uint32_t at = 0;
  for (;;) {
    const std::uint8_t* pcir = nullptr;
    // at is tested before n - at is formed, because the unsigned subtraction would wrap if at were
    // past n. An accepted image has at least 32 bytes from pcir onwards, which covers the offsets
    // up to 0x15 used below.
    if (at >= n || GetPCIHeaderAndData(bytes + at, n - at, nullptr, &pcir) != 1) {
      ISDM_TRACE(dev, 0x50, "GetPCIHeaderAndData() failed\n");
      return SDMGT_UNKNOWN;
    }
    // Byte 0x14 is the PCI code type. If two images share a type, the later one's version replaces
    // the earlier one's.
    switch (pcir[0x14]) {
      case 0: version_text(out->BIOS, pcir); break;
      case 1: version_text(out->FCode, pcir); break;
      case 3: version_text(out->EFI, pcir); break;
      // An unknown type is traced and passed over; its length still leads to the next image.
      default: ISDM_TRACE(dev, 0x100, "PCI Boot codetype [%u] not handled\n", static_cast<unsigned>(pcir[0x14]));
    }
    // The top bit of byte 0x15 marks the last image. It is tested after the version was stored, so
    // the last image counts too, and before the length, so a last image may have length 0.
    if ((pcir[0x15] & 0x80) != 0) return SDMGT_NONE;
    // The length is a little-endian count of 512-byte units: 0x80 and 0x00 give 128 * 512 = 65536
    // bytes.
    const std::uint32_t length = 512u * static_cast<std::uint32_t>(pcir[0x10] | pcir[0x11] << 8);
    // Without this stop a length of 0 would leave at unchanged and the loop would read the same
    // image forever.
    if (length == 0) {
      ISDM_TRACE(dev, 0x50, "GetPCIHeaderAndData() failed\n");
      return SDMGT_UNKNOWN;
    }
    // Comparing with the bytes left, rather than adding first, keeps at inside the buffer. With n
    // = 0x20000, at = 0x10000 and a length of 0x10000, the next image would start exactly at the
    // end, so the walk is done.
    if (length >= n - at) return SDMGT_NONE;
    at += length;
  }
}

SDMGT_STATUS first_gen_file_version(std::uint32_t model, const std::uint8_t* file, std::uint32_t length,
                                    ISDM_FILE_IMAGE_VERSION* out) {
  // The version text lies at bytes 97 to 107: a shorter file is no image.
  constexpr std::uint32_t kVersionEnd = 108;
  // The length test must come first, as the signature check reads up to byte 31 without looking at
  // the length.
  if (length < kVersionEnd || !first_gen_signature(file, model)) return SDMGT_WRONG_IMAGE_TYPE;
  std::memcpy(out->FirmwareVersion, file + 97, 11);
  std::memset(out->FirmwareVersion + 11, '0', 5);
  return SDMGT_NONE;
}

}  // namespace isdm

extern "C" {

// Treats both records as plain arrays of equal text slots and copies slot by slot, so their fields
// must keep the same order. A null argument makes the call do nothing. The result is also traced
// under the names listed below.
ZV_API void xferZvfuVerToIsdmVer(const ZVFU_FW_IMAGE_VERSIONS* from, ISDM_FW_IMAGE_VERSIONS* to) {
  if (from == nullptr || to == nullptr) return;
  // Clearing the whole record supplies the terminators, since the copy below moves the characters
  // alone.
  std::memset(to, 0, sizeof *to);
  constexpr std::size_t kTexts = sizeof(ISDM_FW_IMAGE_VERSIONS) / 32;
  static_assert(sizeof(ZVFU_FW_IMAGE_VERSIONS) == kTexts * ZVFU_VERSION_TEXT);
  const char* src = reinterpret_cast<const char*>(from);
  char* dst = reinterpret_cast<char*>(to);
  // A source text without a terminator is cut at ZVFU_VERSION_TEXT - 1 characters. That length
  // must stay below 32, or a text would run into the next slot.
  for (std::size_t i = 0; i < kTexts; ++i)
    std::memcpy(dst + 32 * i, src + ZVFU_VERSION_TEXT * i, strnlen(src + ZVFU_VERSION_TEXT * i, ZVFU_VERSION_TEXT - 1));
  // Named in the record's order.
  static constexpr const char* kNames[kTexts] = {
      "MultiBootVersion", "MultiBootVersionF2", "FCFirmwareVersion", "FCoEFirmwareVersion", "NICFirmwareVersion",
      "NicBiosBoot",      "NicFCodeBoot",       "NicEFIBoot",        "FCBiosBoot",          "FCFCodeBoot",
      "FCEFIBoot",        "FCoEBiosBoot",       "FCoEFCodeBoot",     "FCoEEFIBoot",         "iSCSIBiosBoot",
      "iSCSIFCodeBoot",   "iSCSIEFIBoot",       "CRBInit",           "PegTune",             "BootLoader"};
  SDfprintfND(__FILE__, __LINE__, 0x400, "\nrARADAD Output Subcomponent Versions:\n");
  for (std::size_t i = 0; i < kTexts; ++i) {
    char label[24];
    // The name and its equals sign are joined first so that the padding comes after both and the
    // values line up in one column.
    std::snprintf(label, sizeof label, "%s=", kNames[i]);
    SDfprintfND(__FILE__, __LINE__, 0x400, "    %-21s%s\n", label, dst + 32 * i);
  }
}

// Reads the versions out of an image already in memory; no port is involved. The texts are
// transferred whatever the library answers, and its status is passed on by a cast rather than
// through cnaZVFUStatusToIsdmStatus.
ZV_API SDMGT_STATUS SDGetBufferFlashVersions(std::uint32_t length, std::uint8_t* buffer, ISDM_FW_IMAGE_VERSIONS* out) {
  if (buffer == nullptr || out == nullptr || length == 0) return SDMGT_INVALID_PARAMETER;
  ZVFU_FW_IMAGE_VERSIONS v{};
  zvfuISCSIInit();
  const ZVFU_STATUS rc = zv::fu::zvfuGetFirmwareImageVersion(&v, length, buffer);
  xferZvfuVerToIsdmVer(&v, out);
  return static_cast<SDMGT_STATUS>(rc);
}

ZV_API SDMGT_STATUS SDGetFileFlashVersions(ISDM_FW_IMAGE_VERSIONS* out, const char* path) {
  if (out == nullptr || path == nullptr || *path == '\0') return SDMGT_INVALID_PARAMETER;
  std::unique_ptr<std::uint8_t[]> data;
  std::uint32_t length = 0;
  const SDMGT_STATUS rc = read_whole(path, &data, &length);
  if (rc != SDMGT_NONE) return rc;
  return SDGetBufferFlashVersions(length, data.get(), out);
}

// Accepts an expansion-ROM image by its 55 AA mark and the "PCIR" structure that the little-endian
// offset at 0x18 points to. Answers 1 or 0, not an SDMGT status. The pointers handed back lie
// inside the caller's buffer and live only as long as it does; either may be declined with null.
ZV_API std::int32_t GetPCIHeaderAndData(const std::uint8_t* image, std::uint32_t left, const std::uint8_t** header,
                                        const std::uint8_t** data) {
  if (image == nullptr || left < 32 || image[0] != 0x55 || image[1] != 0xAA) return 0;
  const std::uint32_t at = static_cast<std::uint32_t>(image[0x18] | image[0x19] << 8);
  // left is at least 32 here, so left - 32 cannot wrap. With 0x200 bytes left the structure must
  // start below 0x1E0, which keeps 32 bytes of it readable.
  if (at >= left - 32 || std::memcmp(image + at, "PCIR", 4) != 0) return 0;
  if (header != nullptr) *header = image;
  if (data != nullptr) *data = image + at;
  return 1;
}

// Runs the gates in order inside the port's API frame: path, model permission, then for kModel8242
// the running firmware. Nothing touches the image file until all have passed.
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
      // A version of 0 means it has not been learned, so portal 0 is queried and the version
      // looked at once more. That call's status is not needed: a version that is still 0 falls
      // under the limit below and is refused.
      if (running_version(device) == 0) {
        HBAISCSIPORTAL portal{};
        SDGetHbaDevicePortalPropertyiSCSI(device, 0, &portal);
      }
      // The limit itself is refused too: 4.16.50 gives 416050 and stops here, 4.16.51 gives 416051
      // and goes on.
      if (running_version(device) <= kLastRefusedVersion) {
        ISDM_TRACE(dev, 0x50, "Exit: SDUpdateiSCSIFW - Cancelled update, running FW Version on card < v4.16.51\n");
        return SDMGT_NOT_SUPPORTED_FOR_FW_VERSION;
      }
    }
    return update(device, path, static_cast<std::uint16_t>(option), progress);
  });
}

// The same update without a progress handler; only the low 16 bits of the option count.
ZV_API SDMGT_STATUS SDUpdateiSCSIFW(SDMGT_HANDLE device, const char* path, std::uint32_t option) {
  return SDUpdateiSCSIFWv2(device, path, option & 0xFFFF, nullptr);
}

ZV_API SDMGT_STATUS SDGetFlashUpdateMessage(std::uint32_t step, std::uint32_t length, char* buffer) {
  if (buffer == nullptr || length == 0) return SDMGT_NONE;
  const char* text = step < sizeof kSteps / sizeof kSteps[0] ? kSteps[step] : "";
  // The text and its terminator inside the length, and nothing past them.
  const std::size_t n = std::strlen(text) < length ? std::strlen(text) : length - 1;
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return SDMGT_NONE;
}

// Checks an image in memory against the port it is meant for, by the port's PCI identity, chip
// revision and model text. Arguments, index and model are checked before the API frame is entered.
ZV_API SDMGT_STATUS SDValidateCardFlashiSCSIBuffer(SDMGT_HANDLE device, std::uint32_t length, std::uint8_t* buffer) {
  if (length == 0 || buffer == nullptr) return SDMGT_INVALID_PARAMETER;
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (!gen2(device)) return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  return isdm::api_call("SDValidateCardFlashiSCSIBuffer", device, [&]() -> SDMGT_STATUS {
    std::uint32_t chip = 0;
    const SDMGT_STATUS rc = chip_version(device, &chip);
    if (rc != SDMGT_NONE) return rc;
    const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
    // The array is one byte longer than the stored field and zeroed, so the text ends even when
    // the field is full.
    char model[sizeof e.model + 1] = {};
    std::memcpy(model, e.model, sizeof e.model);
    // The library's callbacks take a pointer to the device index.
    int index = static_cast<int>(device);
    zvfuISCSIInit();
    return cnaZVFUStatusToIsdmStatus(zv::fu::zvfuPostValidateFirmwareImage(
        &index, static_cast<std::uint32_t>(e.DeviceID), static_cast<std::uint32_t>(e.SubSystemID),
        static_cast<std::uint32_t>(e.SubVendorID), chip, model, length, buffer));
  });
}

// Loads the file and hands it to SDValidateCardFlashiSCSIBuffer. That call opens an API frame of
// its own for the same port inside this one, so api_call has to allow nesting.
ZV_API SDMGT_STATUS SDValidateCardFlashiSCSI(SDMGT_HANDLE device, const char* path) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (!gen2(device)) return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  if (path == nullptr) return SDMGT_BAD_FILENAME;
  return isdm::api_call("SDValidateCardFlashiSCSI", device, [&]() -> SDMGT_STATUS {
    std::unique_ptr<std::uint8_t[]> data;
    std::uint32_t length = 0;
    // Passing SDMGT_BAD_FILENAME as the unreadable status lets the next test tell a file that
    // would not open from one that failed later.
    const SDMGT_STATUS rc = read_whole(path, &data, &length, SDMGT_BAD_FILENAME);
    if (rc == SDMGT_BAD_FILENAME)
      ISDM_TRACE(static_cast<std::int32_t>(device), 0x50, "unable to open file [%s]\n", path);
    if (rc != SDMGT_NONE) return rc;
    return SDValidateCardFlashiSCSIBuffer(device, length, data.get());
  });
}

ZV_API SDMGT_STATUS SDGetImageModel(SDMGT_HANDLE device, const char* path, ISDM_IMAGE_MODEL* out) {
  if (path == nullptr || out == nullptr) return SDMGT_INVALID_PARAMETER;
  // The global frame is used because device may be no valid index at all, which here is a
  // permitted way to ask.
  return isdm::api_call_global("SDGetImageModel", [&]() -> SDMGT_STATUS {
    // As the port the image is for sees it, when the caller names one; else
    // by the image's own header. The port traced last has no say in it.
    const bool for_port = isdm::device_index_ok(device);
    const std::int32_t trace = for_port ? static_cast<std::int32_t>(device) : SDGetTraceDevice();
    std::uint64_t size = 0;
    zv::UniqueFd fd(open_image(path, &size));
    if (fd.get() < 0) {
      ISDM_TRACE(trace, 0x50, "SDGetImageModel: bad filename = %s\n", path);
      return SDMGT_BAD_FILENAME;
    }
    // Zero-filled: a short file's header reads as no header.
    std::unique_ptr<std::uint8_t[]> head(new (std::nothrow) std::uint8_t[kFlashPiece]());
    if (!head) return SDMGT_OUT_OF_MEMORY;
    // Reads up to 16 KB and stops early at the end of the file or at an error, leaving zeros in
    // the rest.
    for (std::uint32_t got = 0; got < kFlashPiece;) {
      const ssize_t r = read(fd.get(), head.get() + got, kFlashPiece - got);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += static_cast<std::uint32_t>(r);
    }
    // The answer is cleared only once the file is open and the buffer is there; earlier failures
    // leave the caller's record as it was.
    std::memset(out, 0, sizeof *out);
    const SDMGT_STATUS rc = for_port
                                ? zvutil_ValidateDownloadHeader(device, head.get(), 2, &out->model, out->version)
                                : isdm::describe_download_header(trace, head.get(), &out->model, out->version);
    // Whatever the header check found wrong, the caller sees the single status
    // SDMGT_WRONG_IMAGE_TYPE.
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(trace, 0x50, "SDGetImageModel: bad image\n");
      return SDMGT_WRONG_IMAGE_TYPE;
    }
    return SDMGT_NONE;
  });
}

// Works from a model number and a file, with no port. A Gen2 model gets PackageVersion filled by
// the library, a first-generation one FirmwareVersion taken from fixed offsets; any other number
// is refused before the file is opened.
ZV_API SDMGT_STATUS SDGetFileImageVerV2(std::uint32_t model, const char* path, ISDM_FILE_IMAGE_VERSION* out) {
  if (out == nullptr || model == 0 || path == nullptr) return SDMGT_INVALID_PARAMETER;
  const bool first_gen = model == isdm::kModel4010 || model == isdm::kModel4022 || model == isdm::kModel4032;
  if (!first_gen && !gen2_model(model)) return SDMGT_INVALID_PARAMETER;
  std::unique_ptr<std::uint8_t[]> data;
  std::uint32_t length = 0;
  const SDMGT_STATUS rc = read_whole(path, &data, &length, SDMGT_BAD_FILENAME);
  if (rc != SDMGT_NONE) return rc;
  if (gen2_model(model)) {
    ZVFU_FW_IMAGE_VERSIONS v{};
    const ZVFU_STATUS st = zv::fu::zvfuGetFirmwareImageVersion(&v, length, data.get());
    // A version text of the file as long as the field ends inside it.
    zv::copy_field(out->PackageVersion, sizeof out->PackageVersion, v.MultiBootVersion, sizeof v.MultiBootVersion);
    return static_cast<SDMGT_STATUS>(st);
  }
  return isdm::first_gen_file_version(model, data.get(), length, out);
}

ZV_API SDMGT_STATUS SDGetiSCSIBootVersions(SDMGT_HANDLE device, ISDM_BOOT_VERSIONS* out) {
  if (out == nullptr) return SDMGT_INVALID_PARAMETER;
  // The zeros put a terminator behind each "NA". These defaults are set before the port is
  // checked, so a refused call shows them too, as does any image type the boot chain does not
  // contain.
  std::memset(out, 0, sizeof *out);
  std::memcpy(out->BIOS, "NA", 2);
  std::memcpy(out->FCode, "NA", 2);
  std::memcpy(out->EFI, "NA", 2);
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (!gen2(device)) return SDMGT_UNKNOWN;
  return isdm::api_call("SDGetiSCSIBootVersions", device, [&] { return boot_versions(device, out); });
}

ZV_API SDMGT_STATUS SDGetCNACardVersions(SDMGT_HANDLE device, ISDM_FW_IMAGE_VERSIONS* out) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (!gen2(device)) return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  if (out == nullptr) return SDMGT_INVALID_PARAMETER;
  // The port needs an open handle unless it works in driver API mode.
  if (globalDevice[device].handle == 0 && globalDevice[device].isDRVAPIMode == 0) return SDMGT_INVALID_HANDLE;
  return isdm::api_call("SDGetCNACardVersions", device, [&]() -> SDMGT_STATUS {
    ZVFU_FW_IMAGE_VERSIONS v{};
    int index = static_cast<int>(device);
    const ZVFU_STATUS st = zv::fu::zvfuGetFlashVersions(&index, static_cast<std::uint32_t>(globalDevice[device].DeviceID),
                                                        static_cast<std::uint32_t>(globalDevice[device].chipVersion), &v);
    xferZvfuVerToIsdmVer(&v, out);
    return static_cast<SDMGT_STATUS>(st);
  });
}

// Copies the library's adapter list and chip text into the caller's buffers and frees the
// library's own. *count is set to 0 before the file is read, so a failure there leaves an empty
// list.
ZV_API SDMGT_STATUS SDGetFlashFileSupportedAdapterInfo(const char* path, ZVFU_IMAGE_SUPPORTED_ADAPTER_ENTRY* entries,
                                                       std::uint32_t capacity, std::uint32_t* count, char* chips,
                                                       std::uint32_t text_capacity) {
  if (path == nullptr || entries == nullptr || count == nullptr || chips == nullptr || capacity == 0 ||
      text_capacity == 0) {
    SDfprintfND(__FILE__, __LINE__, 0x50,
                "Exit - SDGetFlashFileSupportedAdapterInfo(): One or more NULL Input Parameters.\n");
    return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  }
  *count = 0;
  std::unique_ptr<std::uint8_t[]> data;
  std::uint32_t length = 0;
  const SDMGT_STATUS rc = read_whole(path, &data, &length, SDMGT_BAD_FILENAME);
  if (rc != SDMGT_NONE) return rc;
  zvfuISCSIInit();
  ZVFU_IMAGE_SUPPORTED_ADAPTER_ENTRY* list = nullptr;
  std::uint32_t listed = 0;
  char* text = nullptr;
  const ZVFU_STATUS st = zv::fu::zvfuGetFirmwareImageSupportedAdaptersV3(&list, &listed, &text, data.get(), length);
  // Entries beyond the caller's capacity are dropped without notice, and *count tells how many
  // were copied, not how many the image lists.
  const std::uint32_t n = listed < capacity ? listed : capacity;
  if (list != nullptr) {
    std::memcpy(entries, list, sizeof *entries * n);
    *count = n;
  }
  // The chip text's slot is 24 bytes at most, terminator included.
  const std::size_t room = text_capacity < 24 ? text_capacity : 24;
  std::memset(chips, 0, room);
  // At most room - 1 characters are copied into the cleared slot, so the last byte stays zero; a
  // capacity of 1 gives an empty text.
  if (text != nullptr) std::memcpy(chips, text, strnlen(text, room - 1));
  // Both blocks belong to this function once the library returns, whatever its status. Either may
  // still be null, which free accepts.
  std::free(list);
  std::free(text);
  return cnaZVFUStatusToIsdmStatus(st);
}

}  // extern "C"
