// Boot-code images: header values, suitability for a port, file checks and
// patches before an update, checksums, images found and read in flash, the
// port's boot settings and the boot-code version.
#include "bootcode.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "ildapi.h"
#include "sdprops.h"
#include "zv/bytes.h"
#include "zv/export.h"
#include "zv/safefile.h"
#include "zvutil.h"

namespace {

// The same area serves both halves of a mailbox exchange in boot_settings_by_mailbox: the request
// is set into it, then the reply is got from it.
constexpr std::uint32_t kMailbox = 0x83000000;
constexpr std::uint32_t kNvramReadCommand = 0x78;
constexpr std::size_t kPcirSize = 24;  // what a header's values need of the PCI data structure
// Counted from the start of the PCI data structure. It lies past the kPcirSize bytes that a header
// must have, so bootcode_header checks its bounds separately.
constexpr std::size_t kLevelAt = 0x3C;
// Equals 128 blocks of 512 bytes. patch_file reads a longer image a second time, into a buffer of
// its full length.
constexpr std::size_t kPatchBuffer = 65536;
constexpr std::uint8_t kCodeBios = 0;
constexpr std::uint8_t kCodeFcode = 1;
constexpr std::uint8_t kCodeEfi = 3;
constexpr char kVersionMarker[] = "$$ZVVER$$";
// Without the terminator, so a buffer that takes the longest text needs 80 bytes.
constexpr std::size_t kVersionMax = 79;

std::int32_t model_of(SDMGT_HANDLE device) {
  // An index outside the device table gives model 0 instead of a read beyond globalDevice.
  return isdm::device_index_ok(device) ? globalDevice[device].hbaModel : 0;
}
std::int32_t trace_of(SDMGT_HANDLE device) { return static_cast<std::int32_t>(device); }
bool gen2(SDMGT_HANDLE device) { return zvutil_IsiSCSIGen2ChipSupported(model_of(device)) != 0; }

// Owns a stdio file for a scope.
struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Reads up to n bytes at position; the number read.
std::size_t read_at(std::FILE* f, long position, std::uint8_t* out, std::size_t n) {
  if (std::fseek(f, position, SEEK_SET) != 0) return 0;
  return std::fread(out, 1, n, f);
}

// Sets the last byte so that the whole image sums to 0 modulo 256, the condition
// zvutil_bootCodeCheckSum tests. If the other bytes sum to 0xF0, the last becomes 0x10. The old
// last byte is left out of the sum and lost, so patches must keep clear of it, and the image must
// not be empty.
void fix_image_sum(std::span<std::uint8_t> image) {
  image.back() = static_cast<std::uint8_t>(0u - isdm::byte_sum(image.first(image.size() - 1)));
}

// The three patch steps share one walk; a step patches one image in memory
// and says whether it changed anything.
enum class Step { kVendor, kBoardModel, kNewBootcode };

struct StepTexts {
  const char* open_failed;
  const char* bad_header;  // nullptr: the step logs nothing
  const char* no_memory;
  const char* exit;
};

// Indexed by the numeric value of Step, so the rows must stay in the order of its enumerators.
constexpr StepTexts kTexts[] = {
    {"zvutil_modifyVendorID: temp or real bootcode could not be opened.\n", nullptr,
     "zvutil_modifyVendorID: Memory allocation failure.\n", "Exit: zvutil_modifyVendorID, ret = %d\n"},
    {"zvutil_modifyBoardModel: temp or real bootcode could not be opened.\n",
     "zvutil_modifyBoardModel: Header shows wrong or bad image\n", "zvutil_modifyBoardModel: Memory allocation failure\n",
     "Exit: zvutil_modifyBoardModel, ret = %d\n"},
    {"zvutil_modifyForNewBootcode: temp or real bootcode could not be opened.\n",
     "zvutil_modifyForNewBootcode: Header shows wrong or bad image\n",
     "zvutil_modifyForNewBootcode: Memory allocation failure.\n", "Exit: zvutil_modifyForNewBootcode, ret = %d\n"},
};

struct PatchArgs {
  std::uint16_t sub_vendor_id = 0;
  const char* text = nullptr;  // board model or board type
};

// Walks the images of the input from offset 0, patches those the step applies to and writes each
// one, changed or not, to the output. Returns 1 when an image was changed (for kBoardModel, when a
// BIOS image was met), 0 when nothing applied and -1 on failure; kVendor can also return
// SDMGT_WRONG_IMAGE_TYPE.
std::int32_t patch_file(SDMGT_HANDLE device, const char* input, const char* output, Step step, const PatchArgs& args) {
  const auto dev = trace_of(device);
  const StepTexts& t = kTexts[static_cast<int>(step)];
  if (input == nullptr || output == nullptr) {
    ISDM_TRACE(dev, 0x50, "%s", t.open_failed);
    return -1;
  }
  // The patched image replaces the output whole once every image is
  // written (never through a link at its name); a failure leaves the old file.
  zv::SafeWriter out;
  File in(zv::fopen_regular_read(input));
  if (!in || out.open(output) != zv::FileStatus::ok) {
    ISDM_TRACE(dev, 0x50, "%s", t.open_failed);
    return -1;
  }
  const std::int32_t model = model_of(device);
  std::int32_t result = 0;
  bool any_suits = false;
  long position = 0;
  // The walk ends well only at an image with the last-image bit. A file that stops without one
  // leads to a read of 0 bytes, a refused header and -1. Bytes after the last image are not copied
  // to the output.
  for (;;) {
    std::vector<std::uint8_t> image;
    try {
      image.resize(kPatchBuffer + 1);
    } catch (const std::bad_alloc&) {
      ISDM_TRACE(dev, 0x50, "%s", t.no_memory);
      return -1;
    }
    std::size_t got = read_at(in.get(), position, image.data(), kPatchBuffer);
    BOOTCODEHEADERVALS v{};
    std::uint8_t level = 0;
    if (!isdm::bootcode_header(std::span(image.data(), got), &v, &level)) {
      if (t.bad_header != nullptr) ISDM_TRACE(dev, 0x50, "%s", t.bad_header);
      return -1;
    }
    // The length is known only after the header is parsed, so an image above 64 KiB is read again
    // whole. For example, 200 blocks give 102400 bytes, of which the first read held 65536.
    if (v.length > kPatchBuffer) {
      try {
        image.assign(v.length + 1u, 0);
      } catch (const std::bad_alloc&) {
        ISDM_TRACE(dev, 0x50, "%s", t.no_memory);
        return -1;
      }
      got = read_at(in.get(), position, image.data(), v.length);
      // Parsed again because the assignment may have moved the buffer, and the pointers in v, from
      // which pcir is computed below, must refer to the new bytes.
      if (!isdm::bootcode_header(std::span(image.data(), got), &v, &level)) return -1;
    }
    // An image that runs past the data left would be written short or padded.
    if (got < v.length) {
      ISDM_TRACE(dev, 0x50, "patch: image at %ld runs past the file's end\n", position);
      return -1;
    }
    std::span<std::uint8_t> im(image.data(), v.length);
    const std::size_t pcir = static_cast<std::size_t>(v.pPciDataStruct - v.pBootcodeHdr);
    bool changed = false;
    switch (step) {
      case Step::kVendor: {
        // One suitable image is enough for the file. An unsuitable one is still patched and
        // copied, and the verdict waits until the walk is over.
        const SDMGT_STATUS suits = isdm::bootcode_suits(model, v, level, true, dev);
        if (suits == SDMGT_NONE) any_suits = true;
        const std::uint8_t lo = static_cast<std::uint8_t>(args.sub_vendor_id);
        const std::uint8_t hi = static_cast<std::uint8_t>(args.sub_vendor_id >> 8);
        // The ID is stored low byte first, so 0x1234 becomes 0x34 at 0x20 and 0x12 at 0x21. An
        // image that already holds it stays unchanged, which lets the result remain 0.
        if (v.codeType == kCodeBios && v.length > 0x21 && (im[0x20] != lo || im[0x21] != hi)) {
          im[0x20] = lo;
          im[0x21] = hi;
          changed = true;
        }
        break;
      }
      case Step::kBoardModel:
        if (v.codeType == kCodeBios) {
          // Set on meeting a BIOS image, even if the text below does not fit or is null.
          result = 1;
          // Keeps the three text bytes clear of the checksum byte. In a 512-byte image the highest
          // pcir allowed is 476: the text then takes bytes 508 to 510 and the checksum stays at
          // 511.
          if (pcir + 0x23 <= v.length - 1u && args.text != nullptr) {
            // At most three characters go in, without a terminator. A shorter text leaves the
            // remaining old bytes in place.
            std::size_t n = strnlen(args.text, 3);
            std::memcpy(&im[pcir + 0x20], args.text, n);
            changed = true;
          }
        }
        break;
      case Step::kNewBootcode:
        // The same level limit as in bootcode_suits: a BIOS image made for the 4022 passes on a
        // 4032 port only from level 0x68 up.
        if (v.codeType == kCodeBios && model == isdm::kModel4032 && level > 0x67) {
          im[11] = '3';
          im[20] = '-';
          // Replaces the low byte of the device ID, which is stored low byte first: 0x4022 becomes
          // 0x4032.
          im[pcir + 6] = 0x32;
          if (args.text != nullptr) {
            // Room from the text's place up to, but not including, the checksum byte; 0 when the
            // text would start at or past that byte, so the subtraction cannot wrap.
            const std::size_t room = v.length - 1u > pcir + 0x20 ? v.length - 1u - (pcir + 0x20) : 0;
            // The terminator is copied along when it fits; a text cut to the room has none.
            const std::size_t n = std::min(std::strlen(args.text) + 1, room);
            std::memcpy(&im[pcir + 0x20], args.text, n);
          }
          ISDM_TRACE(dev, 0x100, "zvutil_modifyForNewBootcode: bios image modified.\n");
          changed = true;
        } else if (v.deviceId == 0x40FF) {
          // 0x40FF is the device ID that bootcode_suits lets pass its device check for any model
          // in FCode and EFI images. Here its low byte becomes that of the port's model, so on a
          // model 0x4022 it turns into 0x4022.
          im[pcir + 6] = static_cast<std::uint8_t>(model);
          ISDM_TRACE(dev, 0x100, "zvutil_modifyForNewBootcode: fcode image modified.\n");
          changed = true;
        }
        break;
    }
    // The sum must come after the last patch and before the write, since it covers the patched
    // bytes.
    if (changed) {
      fix_image_sum(im);
      result = 1;
    }
    if (!out.write(im.data(), im.size())) return -1;
    position += static_cast<long>(v.length);
    if ((v.indicator & isdm::kLastImage) != 0) break;
  }
  if (out.commit() != zv::FileStatus::ok) return -1;
  // This verdict is reached after the commit, so the output has already been replaced when
  // SDMGT_WRONG_IMAGE_TYPE comes back.
  if (step == Step::kVendor && !any_suits) {
    ISDM_TRACE(dev, 0x50, "zvutil_modifyVendorID: correct image not found.\n");
    result = static_cast<std::int32_t>(SDMGT_WRONG_IMAGE_TYPE);
  }
  ISDM_TRACE(dev, 0x100, t.exit, result);
  return result;
}

// The boot-code region of a Gen2 port.
SDMGT_STATUS bootcode_region(SDMGT_HANDLE device, FlashLayoutTableEntry* e) {
  return GetGen2FlashLayoutEntryByIndex(device, isdm::kBootCodeRegionIndex, e, 0);
}

// Waits 100 milliseconds after a chunk read from flash, unless the feature mask turns the pause
// off. The chunk number is used only in the trace.
void chunk_pause(SDMGT_HANDLE device, std::uint32_t chunk) {
  if ((g_ISDApiFeatures.FeatureMask2 & isdm::kNoSleepBetweenFlash) != 0) return;
  ISDM_TRACE(trace_of(device), 0x100,
             "***##Sleep Delay for FW/Drivers between flash read of BootCode chunk=%d, delay=%d milliSeconds\n",
             static_cast<int>(chunk), 100);
  OSD_SleepMillis(100);
}

// Holds the access mutex for a scope; re-entrant for its holder.
class Held {
 public:
  Held() : ok_(LockiSDMAccessMutex(g_AccessMutexHandle, isdm::kLockTimeout) == SDMGT_NONE) {}
  // Unlocks only what this object locked; a failed lock must not release somebody else's hold.
  // Copying is deleted for the same reason, as a copy would unlock twice.
  ~Held() {
    if (ok_) UnlockiSDMAccessMutex(g_AccessMutexHandle);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

// Turns a physical port number into that port's offset from the caller's table, whose size sets
// the valid range. Port 2 gives 0xBB0 with the four-entry Gen2 table but is refused with a
// two-entry one. On failure the offset is not written.
SDMGT_STATUS physical_port_offset(SDMGT_HANDLE device, std::int32_t port, std::span<const std::uint32_t> offsets,
                                  std::uint32_t* offset) {
  const auto dev = trace_of(device);
  // -1 marks a number not yet learned, as in learn_port_number. It gets its own trace so that it
  // can be told from a number out of range.
  if (port == -1) {
    ISDM_TRACE(dev, 0x50,
               "Error globalDevice[Device].physicalPortNum not Initialized with zvutil_GetK7Params1() data\n");
    return SDMGT_INVALID_PARAMETER;
  }
  if (port < 0 || static_cast<std::size_t>(port) >= offsets.size()) {
    ISDM_TRACE(dev, 0x50, "Error globalDevice[Device].physicalPortNum value is not valid=%d\n", port);
    return SDMGT_INVALID_PARAMETER;
  }
  *offset = offsets[static_cast<std::size_t>(port)];
  return SDMGT_NONE;
}

// Reads the 20-byte boot-target block through the mailbox in two steps: the request with command,
// address and length is set, then the reply is got from the same area. Both the transport and the
// status inside the reply must be good, otherwise the block is left untouched and SDMGT_UNKNOWN
// comes back.
SDMGT_STATUS boot_settings_by_mailbox(SDMGT_HANDLE device, std::uint32_t address, std::uint8_t* block) {
  const auto dev = trace_of(device);
  std::uint8_t request[64] = {};
  std::span<std::uint8_t> req(request);
  zv::write_le<std::uint32_t>(req, 0, kNvramReadCommand);
  zv::write_le<std::uint32_t>(req, 4, 1);
  zv::write_le<std::uint32_t>(req, 12, address);
  // The length asked for. It must match the 20 bytes copied from the reply at the end and the size
  // of the caller's block.
  zv::write_le<std::uint32_t>(req, 16, 20);
  SDMGT_STATUS rc = SDSetDataPassthru(device, kMailbox, sizeof request, 0, 0, request);
  SDMGT_STATUS failure = SDMGT_NONE;
  // 64 bytes of mailbox registers followed by the 20 bytes of data.
  std::uint8_t reply[84] = {};
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "Enter: SDGetBootcodeInfo, get passthru failed, statusRet = %#x\n", rc);
    ISDM_TRACE(dev, 0x50, "SDM: Get BootcodeInfo mbx failed! statusRet: %x \n", rc);
  } else {
    rc = SDGetDataPassthru(device, kMailbox, sizeof reply, 0, 0, reply);
    if (rc == SDMGT_NONE) {
      MBOXREGSISCSI regs;
      // Copied out rather than cast, because a byte array need not have the alignment the register
      // structure wants.
      std::memcpy(&regs, reply, sizeof regs);
      failure = zvutil_checkPassthruStatus(&regs);
    }
  }
  if (rc != SDMGT_NONE || failure != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "Enter: SDGetBootcodeInfo, get passthru failed, failureCode = %#x\n",
               rc != SDMGT_NONE ? rc : failure);
    return SDMGT_UNKNOWN;
  }
  std::memcpy(block, reply + 64, 20);
  return SDMGT_NONE;
}

}  // namespace

namespace isdm {

// The sum wraps modulo 256, so sums of separate pieces can be added to give the sum of the whole.
// zvutil_bootCodeCheckSumFile relies on this.
std::uint8_t byte_sum(std::span<const std::uint8_t> bytes) {
  std::uint8_t s = 0;
  for (std::uint8_t b : bytes) s = static_cast<std::uint8_t>(s + b);
  return s;
}

// Parses one image header. It checks the 0x55 0xAA signature, follows the 16-bit offset at 0x18 to
// the PCI data structure and takes the fields from there. The values are written only on success,
// and their two pointers refer into the caller's bytes, so they last no longer than those. The
// image's length is reported but not compared with the bytes given; callers that go on to read the
// image must do that.
bool bootcode_header(std::span<const std::uint8_t> bytes, BOOTCODEHEADERVALS* values, std::uint8_t* level) {
  std::uint16_t pcir = 0, blocks = 0;
  if (bytes.size() < 2 || bytes[0] != 0x55 || bytes[1] != 0xAA) return false;
  // From here on, reads up to pcir + 23 lie inside the bytes, which covers the unchecked indexing
  // of the fields below.
  if (!zv::read_u16_le(bytes, 0x18, pcir) || pcir + kPcirSize > bytes.size()) return false;
  // The length is kept in 512-byte blocks. Zero is refused because the walks move on by this
  // length and would stay on the same image for good.
  if (!zv::read_u16_le(bytes, pcir + 16u, blocks) || blocks == 0) return false;
  BOOTCODEHEADERVALS v{};
  v.pBootcodeHdr = bytes.data();
  v.pPciDataStruct = bytes.data() + pcir;
  v.length = 512u * blocks;
  zv::read_u16_le(bytes, pcir + 4u, v.vendorId);
  zv::read_u16_le(bytes, pcir + 6u, v.deviceId);
  v.revMinor = bytes[pcir + 18u];
  v.revMajor = bytes[pcir + 19u];
  v.codeType = bytes[pcir + 20u];
  v.indicator = bytes[pcir + 21u];
  *values = v;
  // A level outside the bytes given reads as 0, which the 4032 check in bootcode_suits then treats
  // as too old.
  if (level != nullptr) *level = pcir + kLevelAt < bytes.size() ? bytes[pcir + kLevelAt] : 0;
  return true;
}

// Decides whether an image may go on a port of the model. With the device check on, the IDs must
// match, with two exceptions: a BIOS image of the 4022 at level 0x68 or higher suits a 4032, and
// 0x40FF passes in FCode and EFI images. After that the code type must be BIOS or EFI.
SDMGT_STATUS bootcode_suits(std::int32_t model, const BOOTCODEHEADERVALS& v, std::uint8_t level, bool check_device,
                            std::int32_t dev) {
  if (check_device && v.deviceId != static_cast<std::uint16_t>(model)) {
    if (v.codeType == kCodeBios) {
      if (model != kModel4032 || v.deviceId != kModel4022) {
        ISDM_TRACE(dev, 0x50, "zvutil_checkBootcodeHeaderVals: Wrong boot image type, deviceID.\n");
        return SDMGT_WRONG_BOOT_IMAGE_TYPE;
      }
      if (level <= 0x67) {
        ISDM_TRACE(dev, 0x50, "zvutil_checkBootcodeHeaderVals: Wrong boot image type 4032 version required.\n");
        return SDMGT_WRONG_BOOT_IMAGE_TYPE;
      }
    } else if ((v.codeType == kCodeFcode || v.codeType == kCodeEfi) && v.deviceId != 0x40FF) {
      ISDM_TRACE(dev, 0x50, "zvutil_checkBootcodeHeaderVals: Wrong boot image type, deviceID.\n");
      return SDMGT_WRONG_BOOT_IMAGE_TYPE;
    }
  }
  // Applies whether or not the device was checked. An FCode image therefore ends as the wrong type
  // even when its device ID passed above.
  if (v.codeType != kCodeBios && v.codeType != kCodeEfi) {
    ISDM_TRACE(dev, 0x50, "zvutil_checkBootcodeHeaderVals: Wrong boot image type, not BIOS.\n");
    return SDMGT_WRONG_BOOT_IMAGE_TYPE;
  }
  return SDMGT_NONE;
}

// Searches the image for the marker and copies the text that follows, up to a zero byte, the end
// of the image, 79 characters or the room in the buffer, whichever comes first. The result is
// terminated, and it is empty when there is no marker. A buffer size of 0 leaves the buffer
// untouched.
void bootcode_version_text(std::span<const std::uint8_t> image, char* out, std::size_t out_size) {
  if (out_size == 0) return;
  out[0] = '\0';
  const std::size_t mlen = sizeof kVersionMarker - 1;
  for (std::size_t i = 0; i + mlen <= image.size(); ++i) {
    if (std::memcmp(image.data() + i, kVersionMarker, mlen) != 0) continue;
    // One byte after the marker is skipped: with the 9-character marker at 100, the text starts at
    // 110.
    std::size_t from = i + mlen + 1;
    std::size_t n = 0;
    const std::size_t cap = std::min(kVersionMax, out_size - 1);
    while (n < cap && from + n < image.size() && image[from + n] != 0) {
      out[n] = static_cast<char>(image[from + n]);
      ++n;
    }
    out[n] = '\0';
    return;
  }
}

// Asks the driver library for the port number once and keeps it in the device entry. If the call
// fails the entry stays at -1, which physical_port_offset refuses. The index is not checked here,
// so the caller has to do it.
void learn_port_number(SDMGT_HANDLE device) {
  SDMGT_DEVICE_ENTRY& d = globalDevice[device];
  if (d.physicalPortNum != -1) return;
  DRVR_NODE_ISCSI node{};
  if (IFILDGetISCSIHBANode(static_cast<ILD_HANDLE>(d.ILDHandle), &node) == SDMGT_NONE)
    d.physicalPortNum = node.PortNumber;
}

// Finds an image header in flash, by code type when code_type is 0 or more, otherwise by its place
// in the chain counted from 0. Failed device reads set *unread, so a caller can tell "could not
// read" from "not there". The flag is not cleared here, so the caller must start it at false.
SDMGT_STATUS bootcode_header_in_flash(SDMGT_HANDLE device, BOOTCODEHEADERVALS* values, std::int32_t code_type,
                                      std::int32_t alt_code_type, std::int32_t position, std::uint32_t* image_offset,
                                      bool* unread) {
  const auto dev = trace_of(device);
  if (values == nullptr || image_offset == nullptr) return SDMGT_INVALID_PARAMETER;
  const bool is_gen2 = gen2(device);
  // The header bytes stay alive with the values the caller gets; one copy per
  // thread, as the values point into it.
  thread_local std::uint8_t header[isdm::kBootHeaderRead];
  std::uint32_t offset = 0;
  for (std::int32_t count = 0;; ++count) {
    std::memset(header, 0, sizeof header);
    std::uint32_t got = isdm::kBootHeaderRead;
    SDMGT_STATUS rc = SDMGT_NONE;
    if (is_gen2) {
      FlashLayoutTableEntry e{};
      rc = bootcode_region(device, &e);
      if (rc == SDMGT_NONE) {
        // A region smaller than the header read is read no further than its end.
        got = std::min(isdm::kBootHeaderRead, e.size);
        if (got == 0) {
          ISDM_TRACE(dev, 0x50, "Error Reading K7X iSCSI Bootcode region in Flash, no data?, status=0x%x\n",
                     SDMGT_NO_BOOTCODE_IMAGE);
          ISDM_TRACE(dev, 0x50, "zvutil_GetBootcodeHeaderByTypeOrPosition: get passthru failed, rc = %x\n",
                     SDMGT_NO_BOOTCODE_IMAGE);
          return SDMGT_UNKNOWN;
        }
        rc = SDGetDataPassthru(device, isdm::kRawFlash, got, 0, e.begin_address, header);
      }
      if (rc != SDMGT_NONE) {
        ISDM_TRACE(dev, 0x50, "Error Reading iSCSI Bootcode region in Flash, status=0x%x\n", rc);
        if (unread != nullptr) *unread = true;
        return rc;
      }
    } else {
      rc = SDGetDataPassthru(device, isdm::kBootCodeArea, got, 0, offset, header);
      if (rc != SDMGT_NONE) {
        ISDM_TRACE(dev, 0x50, "zvutil_GetBootcodeHeaderByTypeOrPosition: get passthru failed, rc = %x\n", rc);
        if (unread != nullptr) *unread = true;
        return SDMGT_UNKNOWN;
      }
    }
    BOOTCODEHEADERVALS v{};
    // Bytes without a valid header end the search as "not found" instead of as a read error.
    if (!isdm::bootcode_header(std::span(header, got), &v, nullptr)) break;
    // With code_type -1 and position 2, the third image matches, at an offset equal to the lengths
    // of the first two. When searching by type, position plays no part.
    const bool found = code_type < 0 ? count == position
                                     : (v.codeType == code_type || v.codeType == alt_code_type);
    if (found) {
      ISDM_TRACE(dev, 0x100,
                 code_type < 0 ? "Exit w/ImagePos==imageCount: zvutil_GetBootcodeHeaderByTypeOrPosition\n"
                               : "Exit w/Image type >=0: zvutil_GetBootcodeHeaderByTypeOrPosition\n");
      *values = v;
      *image_offset = offset;
      return SDMGT_NONE;
    }
    // On a Gen2 port the read starts at the region's beginning each time, so the search covers the
    // first image alone and the offset stays 0.
    if (is_gen2 || (v.indicator & isdm::kLastImage) != 0) break;
    offset += v.length;
  }
  ISDM_TRACE(dev, 0x100, "Exit - ERROR Image not found?: zvutil_GetBootcodeHeaderByTypeOrPosition\n");
  return 1;
}

// Reports the first BIOS or EFI image: kind 1 for BIOS, 3 for EFI, and 0 when the lookup fails, in
// which case major and minor are not written. For a BIOS image it also reads the whole image and
// takes the version text from it. The returned status is that of the header lookup, so a failed
// image read shows only as an empty text.
SDMGT_STATUS bootcode_version(SDMGT_HANDLE device, std::uint8_t* kind, std::uint8_t* major, std::uint8_t* minor,
                              char* full_version, bool* unread) {
  const auto dev = trace_of(device);
  // Held until the function returns, so the header lookup and the image read happen under one
  // lock.
  Held held;
  if (!held.ok()) {
    if (unread != nullptr) *unread = true;
    return SDMGT_CANNOT_RESERVE_MUTEX;
  }
  if (kind == nullptr || major == nullptr || minor == nullptr) {
    ISDM_TRACE(dev, 0x50, "zvutil_GetBootcodeVersion: Null parameter\n");
    return SDMGT_INVALID_PARAMETER;
  }
  *kind = 0;
  BOOTCODEHEADERVALS v{};
  std::uint32_t offset = 0;
  SDMGT_STATUS rc = bootcode_header_in_flash(device, &v, kCodeBios, kCodeEfi, -1, &offset, unread);
  if (rc == SDMGT_NONE) {
    *kind = v.codeType == kCodeBios ? 1 : 3;
    *major = v.revMajor;
    *minor = v.revMinor;
  }
  // For an EFI image or a failed lookup the caller's text buffer is left as it was. Otherwise it
  // must have room for 80 bytes.
  if (full_version != nullptr && *kind == 1) {
    full_version[0] = '\0';
    std::uint8_t* image = nullptr;
    // Both types are BIOS, so the search stops at the same image as the lookup above, which was
    // also the first BIOS image in the chain. Its length in v therefore fits this buffer.
    const SDMGT_STATUS got = zvutil_GetBootCodeImage(device, &image, kCodeBios, kCodeBios, -1);
    // 256 is a success as well: it says that the image read was the last of the chain.
    if (image != nullptr && (got == SDMGT_NONE || got == 256u)) {
      BOOTCODEHEADERVALS iv{};
      if (isdm::bootcode_header(std::span(image, v.length), &iv, nullptr))
        isdm::bootcode_version_text(std::span(image, iv.length), full_version, kVersionMax + 1);
      ISDM_TRACE(dev, 0x100, "zvutil_GetBootcodeVersion-Full Version String=%s\n", full_version);
    }
    izvutil_Free(image);
  }
  ISDM_TRACE(dev, 0x100, "Exit: zvutil_GetBootcodeVersion, statusRet = %#x\n", rc);
  return rc;
}

}  // namespace isdm

extern "C" {

ZV_API SDMGT_STATUS zvutil_getBootcodeHeaderVals(SDMGT_HANDLE device, const std::uint8_t* header,
                                                 BOOTCODEHEADERVALS* values) {
  const auto dev = trace_of(device);
  if (header == nullptr || values == nullptr) {
    ISDM_TRACE(dev, 0x50, "zvutil_getBootcodeHeaderVals: pBootcodeHdr == NULL.\n");
    return SDMGT_INVALID_PARAMETER;
  }
  // The caller hands a header it read whole: the PCI data structure's first
  // bytes lie within the 16-bit offset's reach.
  std::uint16_t pcir = 0;
  if (header[0] != 0x55 || header[1] != 0xAA) {
    ISDM_TRACE(dev, 0x50, "zvutil_getBootcodeHeaderVals: Header is not for bootcode.\n");
    return 0xFFFFFFFFu;
  }
  std::memcpy(&pcir, header + 0x18, 2);
  BOOTCODEHEADERVALS v{};
  // The span is sized from the offset just read, so the bounds check inside passes by
  // construction. The caller's buffer must really reach 24 bytes past that offset.
  if (!isdm::bootcode_header(std::span(header, pcir + kPcirSize), &v, nullptr)) {
    ISDM_TRACE(dev, 0x50, "zvutil_getBootcodeHeaderVals: Header is not for bootcode.\n");
    return 0xFFFFFFFFu;
  }
  *values = v;
  return SDMGT_NONE;
}

// Applies bootcode_suits to values parsed earlier. The header and PCI data structure they point to
// must still be in memory, because the signature and the level byte are read again through those
// pointers.
ZV_API SDMGT_STATUS zvutil_checkBootcodeHeaderVals(SDMGT_HANDLE device, const BOOTCODEHEADERVALS* values,
                                                   std::int32_t check_device) {
  const auto dev = trace_of(device);
  if (values == nullptr || values->pBootcodeHdr == nullptr || values->pPciDataStruct == nullptr ||
      values->pBootcodeHdr[0] != 0x55 || values->pBootcodeHdr[1] != 0xAA) {
    ISDM_TRACE(dev, 0x50, "zvutil_getBootcodeHeaderVals: Header is not for bootcode.\n");
    return 0xFFFFFFFFu;
  }
  // Values taken from a header in memory: the level byte lies within the image.
  const std::uint8_t level = values->pPciDataStruct[kLevelAt];
  return isdm::bootcode_suits(model_of(device), *values, level, check_device != 0, dev);
}

// Puts the sub-vendor ID into the BIOS images of the file. Besides 1, 0 and -1 the result can be
// SDMGT_WRONG_IMAGE_TYPE cast to a signed number, so callers should not test for negative values
// alone.
ZV_API std::int32_t zvutil_modifyVendorID(SDMGT_HANDLE device, const char* input, const char* output,
                                          std::uint16_t sub_vendor_id) {
  PatchArgs a;
  a.sub_vendor_id = sub_vendor_id;
  return patch_file(device, input, output, Step::kVendor, a);
}

ZV_API std::int32_t zvutil_modifyBoardModel(SDMGT_HANDLE device, const char* input, const char* output,
                                            const char* board_model) {
  PatchArgs a;
  a.text = board_model;
  return patch_file(device, input, output, Step::kBoardModel, a);
}

ZV_API std::int32_t zvutil_modifyForNewBootcode(SDMGT_HANDLE device, const char* input, const char* output,
                                                const char* board_type) {
  PatchArgs a;
  a.text = board_type;
  return patch_file(device, input, output, Step::kNewBootcode, a);
}

// Computes the 16-bit value that brings the sum of the buffer's little-endian words to zero. The
// bytes 01 00 02 00 add up to 3 and give 0xFFFD.
ZV_API SDMGT_STATUS zvutil_bufferCheckSum(const void* buffer, std::uint32_t size, std::uint16_t* checksum) {
  // Cleared first, so a refused call leaves 0 rather than an old value.
  if (checksum != nullptr) *checksum = 0;
  if (buffer == nullptr || checksum == nullptr) {
    SDfprintfND(__FILE__, __LINE__, 0x50, "zvutil_bufferCheckSum: Null parameter.\n");
    return SDMGT_INVALID_PARAMETER;
  }
  if (size == 0) {
    SDfprintfND(__FILE__, __LINE__, 0x50, "zvutil_bufferCheckSum: Buffer Size<=0: value=0x%x\n", size);
    return SDMGT_INVALID_PARAMETER;
  }
  // The loop takes two bytes at a time, so an odd size would make it read one byte past the end.
  if ((size & 1u) != 0) {
    SDfprintfND(__FILE__, __LINE__, 0x50,
                "zvutil_bufferCheckSum: Buffer Size is not Even # for 16bit checksum: value=0x%x\n", size);
    return SDMGT_INVALID_PARAMETER;
  }
  const auto* b = static_cast<const std::uint8_t*>(buffer);
  std::uint16_t sum = 0;
  for (std::uint32_t i = 0; i < size; i += 2) sum = static_cast<std::uint16_t>(sum + (b[i] | (b[i + 1] << 8)));
  *checksum = static_cast<std::uint16_t>(0u - sum);
  return SDMGT_NONE;
}

// Checks that the image's bytes sum to 0 modulo 256. The length comes from the header, so the
// buffer must hold the whole image. A bad header is also reported as SDMGT_BAD_BOOTCODE_CHECKSUM.
ZV_API SDMGT_STATUS zvutil_bootCodeCheckSum(SDMGT_HANDLE device, const std::uint8_t* image) {
  const auto dev = trace_of(device);
  if (image == nullptr) {
    ISDM_TRACE(dev, 0x50, "zvutil_bootCodeCheckSum: Null parameter.\n");
    return SDMGT_INVALID_PARAMETER;
  }
  BOOTCODEHEADERVALS v{};
  if (zvutil_getBootcodeHeaderVals(device, image, &v) != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "zvutil_bootCodeCheckSum: Header shows wrong or bad image.\n");
    return SDMGT_BAD_BOOTCODE_CHECKSUM;
  }
  return isdm::byte_sum(std::span(image, v.length)) == 0 ? SDMGT_NONE : SDMGT_BAD_BOOTCODE_CHECKSUM;
}

// Sums the first length bytes of the file in chunks, without parsing headers. Images that each sum
// to zero also sum to zero together, so a length spanning several whole images works. A length of
// 0 reads nothing and succeeds.
ZV_API SDMGT_STATUS zvutil_bootCodeCheckSumFile(SDMGT_HANDLE device, const char* path, std::uint32_t length) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  const auto dev = trace_of(device);
  std::unique_ptr<std::uint8_t[]> buf(new (std::nothrow) std::uint8_t[isdm::kBootChunk]);
  if (!buf) return SDMGT_OUT_OF_MEMORY;
  File f(path != nullptr ? zv::fopen_regular_read(path) : nullptr);
  if (!f) {
    ISDM_TRACE(dev, 0x50, "zvutil_bootCodeCheckSumFile: Could not open file %s.\n", path != nullptr ? path : "");
    return SDMGT_BAD_FILENAME;
  }
  std::uint8_t sum = 0;
  for (std::uint32_t done = 0; done < length;) {
    const std::uint32_t n = std::min(length - done, isdm::kBootChunk);
    // A file shorter than length fails here with 1, which keeps it distinct from a bad checksum.
    if (std::fread(buf.get(), 1, n, f.get()) != n) {
      ISDM_TRACE(dev, 0x50, "Error reading %s !\n", path);
      return 1;
    }
    sum = static_cast<std::uint8_t>(sum + isdm::byte_sum(std::span(buf.get(), n)));
    done += n;
  }
  if (sum != 0) {
    ISDM_TRACE(dev, 0x50, "zvutil_bootCodeCheckSumFile: bad checksum\n");
    return SDMGT_BAD_BOOTCODE_CHECKSUM;
  }
  return SDMGT_NONE;
}

// Walks the images from file_offset and succeeds at the first that suits the port; those after it
// are not looked at. An image of the wrong type is skipped, while a header that cannot be parsed,
// including one past the file's end, stops the walk with 0xFFFFFFFF.
ZV_API SDMGT_STATUS zvutil_ValidateBootcodeHeader(SDMGT_HANDLE device, const char* path, std::uint32_t file_offset) {
  const auto dev = trace_of(device);
  File f(path != nullptr ? zv::fopen_regular_read(path) : nullptr);
  if (!f) {
    ISDM_TRACE(dev, 0x50, "zvutil_ValidateBootcodeHeader: Null parameter\n");
    return SDMGT_INVALID_PARAMETER;
  }
  long position = static_cast<long>(file_offset);
  for (;;) {
    std::uint8_t header[isdm::kBootHeaderRead] = {};
    const std::size_t got = read_at(f.get(), position, header, sizeof header);
    BOOTCODEHEADERVALS v{};
    std::uint8_t level = 0;
    SDMGT_STATUS rc = 0xFFFFFFFFu;
    if (isdm::bootcode_header(std::span(header, got), &v, &level))
      rc = isdm::bootcode_suits(model_of(device), v, level, true, dev);
    // Past this test the header is known to have parsed, so the indicator and the nonzero length
    // used below are valid.
    if (rc != SDMGT_NONE && rc != SDMGT_WRONG_BOOT_IMAGE_TYPE) {
      ISDM_TRACE(dev, 0x50, "zvutil_ValidateBootcodeHeader: bootcode header vals failed.\n");
      return 0xFFFFFFFFu;
    }
    if (rc == SDMGT_NONE) return SDMGT_NONE;
    if ((v.indicator & isdm::kLastImage) != 0) return SDMGT_WRONG_BOOT_IMAGE_TYPE;
    position += static_cast<long>(v.length);
  }
}

ZV_API SDMGT_STATUS zvutil_GetBootcodeHeaderByTypeOrPosition(SDMGT_HANDLE device, BOOTCODEHEADERVALS* values,
                                                             std::int32_t code_type, std::int32_t alt_code_type,
                                                             std::int32_t position, std::uint32_t* image_offset) {
  return isdm::bootcode_header_in_flash(device, values, code_type, alt_code_type, position, image_offset, nullptr);
}

// Finds an image through the header lookup and reads it whole into a new buffer. On SDMGT_NONE or
// 256, the latter for the last image of the chain, the caller owns the buffer and frees it with
// izvutil_Free. On failure *image is null and the buffer has already been freed.
ZV_API SDMGT_STATUS zvutil_GetBootCodeImage(SDMGT_HANDLE device, std::uint8_t** image, std::int32_t code_type,
                                            std::int32_t alt_code_type, std::int32_t position) {
  const auto dev = trace_of(device);
  if (image == nullptr) return SDMGT_INVALID_PARAMETER;
  *image = nullptr;
  // With neither a type nor a position there is nothing to search for.
  if (code_type < 0 && position < 0) {
    ISDM_TRACE(dev, 0x50, "zvutil_GetBootCodeImage: invalide imageType or position\n");
    return 0xFFFFFFFFu;
  }
  BOOTCODEHEADERVALS v{};
  std::uint32_t offset = 0;
  if (zvutil_GetBootcodeHeaderByTypeOrPosition(device, &v, code_type, alt_code_type, position, &offset) !=
      SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "zvutil_GetBootCodeImage: get bootcode header failed\n");
    return 0xFFFFFFFFu;
  }
  auto* buf = static_cast<std::uint8_t*>(izvutil_ZMalloc(v.length));
  if (buf == nullptr) return SDMGT_OUT_OF_MEMORY;
  const bool is_gen2 = gen2(device);
  FlashLayoutTableEntry e{};
  if (is_gen2) {
    const SDMGT_STATUS rc = bootcode_region(device, &e);
    if (rc != SDMGT_NONE) {
      izvutil_Free(buf);
      return rc;
    }
  }
  std::uint32_t chunk = 0;
  for (std::uint32_t done = 0; done < v.length; done += isdm::kBootChunk, ++chunk) {
    // The last chunk is cut to what remains, so no read goes past the buffer.
    const std::uint32_t n = std::min(v.length - done, isdm::kBootChunk);
    SDMGT_STATUS rc;
    if (is_gen2) {
      // The raw flash area takes absolute addresses, so the region's start is added. The boot-code
      // area below is addressed by the offset within the chain.
      rc = SDGetDataPassthru(device, isdm::kRawFlash, n, 0, e.begin_address + offset + done, buf + done);
      if (rc != SDMGT_NONE) {
        ISDM_TRACE(dev, 0x50, "Error Reading iSCSI Bootcode region in Flash, status=0x%x\n", rc);
        izvutil_Free(buf);
        return rc;
      }
    } else {
      rc = SDGetDataPassthru(device, isdm::kBootCodeArea, n, 0, offset + done, buf + done);
      if (rc != SDMGT_NONE) {
        ISDM_TRACE(dev, 0x50, "Error in getting full bios...%d\n", static_cast<int>(rc));
        izvutil_Free(buf);
        return SDMGT_UNKNOWN;
      }
    }
    chunk_pause(device, chunk);
  }
  *image = buf;
  const SDMGT_STATUS ret = (v.indicator & isdm::kLastImage) != 0 ? 256u : SDMGT_NONE;
  ISDM_TRACE(dev, 0x100, "Exit: zvutil_GetBootCodeImage: ret = 0x%x\n", ret);
  return ret;
}

// Reads the port's 20-byte boot-target block by one of three ways: raw flash on a Gen2 port, the
// driver library when the device is in driver-API mode, and otherwise the mailbox. The block is
// then unpacked in one place for all three. On failure the caller's record is not touched.
ZV_API SDMGT_STATUS zvutil_GetBootcodeInfo(SDMGT_HANDLE device, BOOTCODEINFOISCSI* info) {
  const auto dev = trace_of(device);
  if (info == nullptr || !isdm::device_index_ok(device)) return SDMGT_INVALID_PARAMETER;
  SDMGT_DEVICE_ENTRY& d = globalDevice[device];
  std::uint8_t block[20] = {};
  SDMGT_STATUS rc = SDMGT_NONE;
  const bool small_model = d.hbaModel == 0x4000 || d.hbaModel == isdm::kModel4010;
  if (gen2(device)) {
    // One entry per physical port, 0x400 apart, added to the start of the parameters region. The
    // port number must already be known here, as this branch does not ask for it.
    static constexpr std::uint32_t kOffsets[] = {0x3B0, 0x7B0, 0xBB0, 0xFB0};
    std::uint32_t at = 0;
    rc = physical_port_offset(device, d.physicalPortNum, kOffsets, &at);
    if (rc != SDMGT_NONE) return rc;
    FlashLayoutTableEntry e{};
    rc = GetGen2FlashLayoutEntryByIndex(device, ISCSI_PARAMETERS, &e, 0);
    if (rc == SDMGT_NONE) rc = SDGetDataPassthru(device, isdm::kRawFlash, sizeof block, 0, e.begin_address + at, block);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 0x50, "Error Reading Bootcode config in Flash, status=0x%x\n", rc);
      return rc;
    }
  } else if (d.isDRVAPIMode != 0) {
    // The 0x4000 and 4010 models use this fixed address and need no port number; for the others it
    // is replaced from the table below.
    std::uint32_t at = 0x80;
    if (!small_model) {
      // One the library cannot give is refused rather than guessed.
      isdm::learn_port_number(device);
      static constexpr std::uint32_t kOffsets[] = {0x3B0, 0x7B0};
      rc = physical_port_offset(device, d.physicalPortNum, kOffsets, &at);
      if (rc != SDMGT_NONE) return rc;
    }
    ILD_UINT32 returned = 0;
    rc = IFILDGet4xxxNVRamData(static_cast<ILD_HANDLE>(d.ILDHandle), 0, at, sizeof block, &returned, block);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 0x50, "Enter: SDGetBootcodeInfo, get passthru failed, failureCode = %#x\n", rc);
      return SDMGT_UNKNOWN;
    }
  } else {
    rc = boot_settings_by_mailbox(device, small_model ? 0x80u : 0x81B0u, block);
    if (rc != SDMGT_NONE) return rc;
  }
  // The low byte comes first. The offsets used below (2, 3, 11 and 12) are those of the packed
  // BOOTTARGETBLOCKISCSI and must change together with it.
  std::uint16_t flags = static_cast<std::uint16_t>(block[0] | (block[1] << 8));
  // Erased flash reads as all ones, so 0xFFFF is taken as settings never written. The caller then
  // gets a zeroed record and still SDMGT_NONE, with only the trace telling the difference.
  if (flags == 0xFFFF) {
    std::memset(info, 0, sizeof *info);
    ISDM_TRACE(dev, 0x50, "****WARNING **** SDGetBootcodeInfo, Boot Parameter FLASH/NVRAM Not Initialized\n");
  } else {
    info->Flags = flags;
    info->PriID = block[2];
    std::memcpy(info->PriLUN, block + 3, 8);
    info->SecID = block[11];
    std::memcpy(info->SecLUN, block + 12, 8);
  }
  ISDM_TRACE(dev, 0x100, "Exit zvutil_GetBootcodeInfo() - RC=0x%x\n", SDMGT_NONE);
  return SDMGT_NONE;
}

// Passes no unread flag, so callers of this entry learn of a failed read through the status alone.
ZV_API SDMGT_STATUS zvutil_GetBootcodeVersion(SDMGT_HANDLE device, std::uint8_t* kind, std::uint8_t* major,
                                              std::uint8_t* minor, char* full_version) {
  return isdm::bootcode_version(device, kind, major, minor, full_version, nullptr);
}

}  // extern "C"
