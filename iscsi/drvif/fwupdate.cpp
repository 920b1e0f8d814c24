// Firmware updates: the download-header check, the chunked flash write with
// the Gen2 read-back, the option ROM, the copy between the older chips' two
// images, and the sequences of primary, secondary and boot-code images.
#include "fwupdate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bootcode.h"
#include "fu_glue.h"
#include "sdadapter.h"
#include "zv/export.h"
#include "zv/paths.h"
#include "zvfu_lib.h"
#include "zvutil.h"
#include "zv/safefile.h"

namespace {

// Bytes sent or compared in one step. Keep it a multiple of 4: then just the last chunk of a Gen2
// pass can need padding, and the padding stays within 16384 bytes.
constexpr std::uint32_t kChunk = 16384;
// Byte offsets in the download header: the cookie at 16, a 32-bit model number at 20, and a
// version field over bytes 96 to 127. The checks therefore read 128 bytes of header.
constexpr std::size_t kCookieAt = 0x10, kModelAt = 0x14, kVersionAt = 0x60, kVersionSize = 32;
// Sixteen leading bytes and the 128 that the header checks read: 16 + 0x60 + 32 = 144. Mode 1 of
// zvutil_ValidateDownloadHeader skips those sixteen.
constexpr std::size_t kRomHeader = 144;
constexpr std::uint32_t kRomLoadAddress = 0x20010;
// The one result of the image copy after which firmware_update leaves the other image alone and
// does not write the file into it.
constexpr SDMGT_STATUS kCopyFailedKeep = 11;
// Does not check the index itself, so device_index_ok has to pass before this is called, as it
// does in the exported functions below.
bool gen2(SDMGT_HANDLE device) { return zvutil_IsiSCSIGen2ChipSupported(globalDevice[device].hbaModel) != 0; }

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Memory from izvutil_ZMalloc has to go back through izvutil_Free; the default deleter of
// unique_ptr would call delete on it.
template <typename T>
struct Freer {
  void operator()(T* p) const { izvutil_Free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Freer<T>>;

// The file's size in bytes; the file is left at its end. A file larger
// than any flash is no image of any kind: SDMGT_WRONG_IMAGE_TYPE, not a
// name that could not be opened. SDMGT_BAD_FILENAME when it cannot be
// measured.
SDMGT_STATUS image_size(std::FILE* f, std::uint32_t* size) {
  if (fseeko(f, 0, SEEK_END) != 0) return SDMGT_BAD_FILENAME;
  const off_t end = ftello(f);
  if (end < 0) return SDMGT_BAD_FILENAME;
  // The limit is tested on the 64-bit size, before the cast. Narrowed first, a file of 4 GiB and
  // 100 bytes would look like one of 100 bytes.
  if (!isdm::image_fits_flash(static_cast<std::uint64_t>(end))) return SDMGT_WRONG_IMAGE_TYPE;
  *size = static_cast<std::uint32_t>(end);
  return SDMGT_NONE;
}

// The byte count of a write pass: length, or the file's size from offset.
// The file is measured either way: one larger than any flash, or a length
// that runs past its end, is refused before the first chunk is sent.
SDMGT_STATUS byte_count(std::FILE* f, std::uint32_t offset, std::uint32_t length, std::uint32_t* count) {
  // Callers pass the result of the open straight in, so a failed open comes back from here as a
  // bad filename.
  if (f == nullptr) return SDMGT_BAD_FILENAME;
  std::uint32_t size = 0;
  if (const SDMGT_STATUS rc = image_size(f, &size); rc != SDMGT_NONE) return rc;
  if (length == 0) length = size;
  // The sum is taken in 64 bits. In 32 bits an offset of 0x10 and a length of 0xFFFFFFF8 would
  // wrap to 8 and pass.
  if (std::uint64_t{offset} + length > size) return SDMGT_BAD_FILENAME;
  *count = length;
  // Leaves the file at the first byte of the pass, so the caller's chunk loop can start reading at
  // once.
  return std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0 ? SDMGT_NONE : SDMGT_BAD_FILENAME;
}

// Chunks go out in groups of four: bit 1 marks the first of a group, bit 2 the last, and the final
// chunk closes its group early. Six chunks get 1, 0, 0, 2, 1, 2; a fifth chunk that is also the
// last gets 3.
std::uint32_t gen2_options(std::uint32_t k, bool last) {
  std::uint32_t o = 0;
  if (k % 4 == 0) o |= 1;
  if (last || (k + 1) % 4 == 0) o |= 2;
  return o;
}

// Reads back what a Gen2 write pass sent and compares it with the file;
// differences make the update a failure, as the flash then holds no good image.
SDMGT_STATUS compare_pass(SDMGT_HANDLE device, const char* path, std::uint32_t base, std::uint32_t offset,
                          std::uint32_t length) {
  const auto dev = static_cast<std::int32_t>(device);
  std::vector<std::uint8_t> file_data(kChunk), flash_data(kChunk);
  File f(zv::fopen_regular_read(path));
  std::uint32_t total = 0;
  // Given the same offset and length as the write pass, this yields the same byte count, so
  // exactly the bytes taken from the file are compared and not the padding.
  if (const SDMGT_STATUS rc = byte_count(f.get(), offset, length, &total); rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "zvutil_UpdateFlash: bad filename = %s\n", path);
    return rc;
  }
  ISDM_TRACE(dev, 0x100, "\n*****\n***** Comparing Image Now *****\n*****\n");
  std::uint32_t differences = 0;
  for (std::uint32_t k = 0, done = 0; done < total; ++k) {
    const std::uint32_t n = std::min(total - done, kChunk);
    if (std::fread(file_data.data(), 1, n, f.get()) != n) {
      ISDM_TRACE(dev, 0x50, "Error reading %s !\n", path);
      return 1;
    }
    // The address has to follow the same formula as in zvutil_UpdateFlash, base plus 16384 for
    // each chunk, or good flash would be reported as different.
    const SDMGT_STATUS rc = SDGetDataPassthru(device, isdm::kRawFlash, n, 0, base + kChunk * k, flash_data.data());
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 0x50, "zvutil_UpdateFlash: read back of chunk %u failed, rc = %#x\n", k, rc);
      return rc;
    }
    // One pause for each chunk here and one in the write loop: an image of 1 MiB has 64 chunks and
    // so spends at least 12.8 seconds waiting over both passes.
    OSD_SleepMillis(100);
    ISDM_TRACE(dev, 0x400, "NumChunk=%d, Word=%d, Byte=%d\n", static_cast<int>(k), static_cast<int>(n / 4),
               static_cast<int>(n));
    for (std::uint32_t i = 0; i < n; ++i) {
      if (file_data[i] == flash_data[i]) continue;
      ++differences;
      // Limits the trace, not the count: differences 1 to 29 are printed, then every hundredth, so
      // 250 differences give 31 lines.
      if (differences < 30 || differences % 100 == 0)
        ISDM_TRACE(dev, 0x50, "Flash & File Different,Num=%d *** file=0x%x : flash=0x%x *** ",
                   static_cast<int>(differences), file_data[i], flash_data[i]);
      // A trace hint that the written data may have ended here; it has no effect on the result.
      // The test on i keeps the two look-backs inside the buffer.
      if (i >= 2 && flash_data[i] == 0xFF && flash_data[i - 1] == 0xFF && flash_data[i - 2] == 0xFF)
        ISDM_TRACE(dev, 0x50, "End of Data Written??");
    }
    done += n;
  }
  ISDM_TRACE(dev, 0x100, "\n\n**** Differences Found In Flash Write=%d\n\n", static_cast<int>(differences));
  if (differences == 0) {
    ISDM_TRACE(dev, 0x100, "\n** Successfully Flashed K7X FW ** \n\n");
    return SDMGT_NONE;
  }
  return SDMGT_PERSISTENT_STORAGE_ERROR;
}

// Takes the revision the device entry holds, or else infers it from the flash layout table: the
// first row with the region code of entry 6 means 0x54, of entry 44 means 0x58. Returns 0 if the
// table cannot be read or has neither.
std::uint32_t gen2_chip_revision(SDMGT_HANDLE device) {
  if (globalDevice[device].chipVersion > 0) return static_cast<std::uint32_t>(globalDevice[device].chipVersion);
  FlashLayoutTableEntry rows[isdm::kFltRows] = {};
  std::uint32_t count = 0;
  if (GetGen2FlashLayoutTable(device, sizeof rows, rows, &count, 0) != SDMGT_NONE) return 0;
  // Bounded by the array as well as by the reported count, which could be larger than the rows
  // there is room for.
  for (std::uint32_t i = 0; i < count && i < static_cast<std::uint32_t>(isdm::kFltRows); ++i) {
    if (rows[i].region_code == g_Gen2RegionNumbers[6][1]) return 0x54;
    if (rows[i].region_code == g_Gen2RegionNumbers[44][1]) return 0x58;
  }
  return 0;
}

struct UpdateContext {
  SDMGT_HANDLE device;
  const char* path;
  std::uint16_t image_type;
  std::uint32_t length;
  ZVFU_UPDATE_STATUS_HANDLER progress;
};

// Loads the whole file and has the update library validate it for this adapter. An accepted image
// goes through the library; a refused one may still be written raw if it fits the firmware region
// and passes the K7X check. The length matters just for that raw write, as the library gets the
// whole file.
SDMGT_STATUS gen2_firmware(SDMGT_HANDLE device, const char* path, std::uint32_t length,
                           ZVFU_UPDATE_STATUS_HANDLER progress) {
  const auto dev = static_cast<std::int32_t>(device);
  File f(zv::fopen_regular_read(path));
  if (!f) {
    ISDM_TRACE(dev, 0x50, "unable to open file [%s]", path);
    return SDMGT_BAD_FILENAME;
  }
  std::uint32_t size = 0;
  if (const SDMGT_STATUS rc = image_size(f.get(), &size); rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "fseek failed on image [%s], or it is larger than any flash", path);
    return rc;
  }
  std::rewind(f.get());
  // An empty file still gets a one-byte buffer. The nothrow form gives a null pointer on failure,
  // which becomes an error code instead of an exception leaving the exported C call.
  std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[size == 0 ? 1 : size]);
  if (!data) return SDMGT_OUT_OF_MEMORY;
  if (std::fread(data.get(), 1, size, f.get()) != size) {
    ISDM_TRACE(dev, 0x50, "Error reading %s !\n", path);
    return 1;
  }
  f.reset();
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  const std::uint32_t rev = gen2_chip_revision(device);
  zvfuISCSIInit();
  ISDM_TRACE(dev, 0x100,
             "calling zvfuUpdateFirmwareImage::ChipRev: 0x%x, SSID:0x%x, SVID: 0x%x, Model: %s, BuffSize: %d\n", rev,
             static_cast<unsigned>(e.SubSystemID), static_cast<unsigned>(e.SubVendorID), e.OEMModelStr,
             static_cast<int>(size));
  const auto id = static_cast<std::uint32_t>(e.DeviceID);
  const ZVFU_STATUS valid = zv::fu::zvfuValidateFirmwareImage(id, static_cast<std::uint32_t>(e.SubSystemID),
                                                              static_cast<std::uint32_t>(e.SubVendorID), rev, size,
                                                              data.get());
  if (valid == ZVFU_STATUS_SUCCESS) {
    // The callbacks take a pointer to the device index.
    int index = static_cast<int>(device);
    // One byte longer than the source and zero-filled, so the copy is terminated even when the
    // model text fills its array.
    char model[sizeof e.OEMModelStr + 1] = {};
    std::memcpy(model, e.OEMModelStr, sizeof e.OEMModelStr);
    // The index is a local variable, so the pointer to it is good until this call returns and must
    // not be kept by a callback.
    return cnaZVFUStatusToIsdmStatus(zv::fu::zvfuUpdateFirmwareImage2(
        &index, id, rev, static_cast<std::uint32_t>(e.SubSystemID), static_cast<std::uint32_t>(e.SubVendorID), model,
        size, data.get(), progress));
  }
  // Revision 0x58 takes entry 44; 0x54, and 0 for an unknown revision, take entry 6. These are the
  // entries gen2_chip_revision looks for.
  const std::int32_t region_index = rev == 0x54 ? 6 : rev > 0x57 ? 44 : 6;
  FlashLayoutTableEntry region{};
  if (GetGen2FlashLayoutEntryByIndex(device, region_index, &region, 0) == SDMGT_NONE && size < region.size &&
      zv::fu::zvfuValidateK7XFirmwareBuffer(std::span<const std::uint8_t>(data.get(), size)) == 1)
    return zvutil_UpdateFlash(device, path, isdm::kImagePrimary, region.begin_address, 0, length,
                              zvutil_ValidateDownloadHeader);
  // Neither way accepted the file, so the caller gets the library's reason for refusing it and
  // nothing has been written.
  return cnaZVFUStatusToIsdmStatus(valid);
}

// A private directory for the boot-code work files, removed with them.
class WorkDir {
 public:
  // mkdtemp overwrites the X characters in place, so it needs a writable, terminated copy of the
  // template. On failure dir_ stays empty, which ok() reports.
  WorkDir() {
    std::string base = zv::sys_path("/tmp");
    std::string templ = base + "/zvbootcode-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) != nullptr) dir_ = buf.data();
  }
  // Some numbered files may be gone already; unlink then just fails. They have to go before the
  // directory, since rmdir removes an empty one only.
  ~WorkDir() {
    for (int n = 0; n < next_; ++n) unlink(name(n).c_str());
    if (!dir_.empty()) rmdir(dir_.c_str());
  }
  // Two copies would both remove the same directory, the first while the other still used it.
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  bool ok() const { return !dir_.empty(); }
  std::string name(int n) const { return dir_ + "/tempBootcodeFile-" + std::to_string(n); }
  // Creates work file n (never following or reusing a name) and hands its path.
  bool create(int n) {
    const int fd = open(name(n).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    // Keeps the highest number used plus one, so creating file 0 twice leaves next_ at 1.
    if (n + 1 > next_) next_ = n + 1;
    return true;
  }

 private:
  std::string dir_;
  int next_ = 0;
};

// Checks the file, then passes it through up to three rewriting steps for this board and flashes
// the result. The caller's file stays unchanged: each step reads the current file and writes a new
// one in a private directory. Unlike in the flash calls, a length of 0 is refused here and does
// not mean the whole file.
SDMGT_STATUS bootcode_update(SDMGT_HANDLE device, const char* path, std::uint32_t length,
                             ZVFU_UPDATE_STATUS_HANDLER progress) {
  const auto dev = static_cast<std::int32_t>(device);
  CHIPINFO chip{};
  if (SDGetHbaDeviceChipPropertyiSCSI(device, &chip) != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "zvutil_flashZelvorFW: \n");
    return 0xFFFFFFFFu;
  }
  // An empty file holds no boot code: its checksum over no bytes would pass.
  if (length == 0) {
    ISDM_TRACE(dev, 0x50, "zvutil_flashZelvorFW: %s holds no boot code\n", path);
    return SDMGT_WRONG_IMAGE_TYPE;
  }
  SDMGT_STATUS rc = zvutil_bootCodeCheckSumFile(device, path, length);
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "zvutil_flashZelvorFW: checksum failed, rc = %x\n", rc);
    // Nothing was written: a bad checksum here is the file's, and must not
    // read as the check of a boot code now in flash, which callers erase.
    return rc == SDMGT_BAD_BOOTCODE_CHECKSUM ? SDMGT_WRONG_IMAGE_TYPE : rc;
  }
  WorkDir work;
  if (!work.ok()) return 0xFFFFFFFFu;
  std::string current = path;
  int n = 0;
  // The first letter of the board type followed by MC and a terminating zero.
  char board_model[4] = {chip.BoardType[0], 'M', 'C', '\0'};
  char board_type[sizeof chip.BoardType + 1] = {};
  std::memcpy(board_type, chip.BoardType, sizeof chip.BoardType);
  enum { kVendor, kBoard, kNew };
  for (int step = kVendor; step <= kNew; ++step) {
    // The board model step applies to board id 4; other boards go from the vendor step to the last
    // one.
    if (step == kBoard && chip.boardId != 4) continue;
    if (!work.create(n)) return 0xFFFFFFFFu;
    const std::string out = work.name(n);
    std::int32_t r = 0;
    if (step == kVendor)
      r = zvutil_modifyVendorID(device, current.c_str(), out.c_str(), chip.SubVendorID);
    else if (step == kBoard)
      r = zvutil_modifyBoardModel(device, current.c_str(), out.c_str(), board_model);
    else
      r = zvutil_modifyForNewBootcode(device, current.c_str(), out.c_str(), board_type);
    if (r < 0) {
      static const char* const kFailed[] = {"zvutil_flashZelvorFW: modifyVendorID failed, rc = %x\n",
                                            "zvutil_flashZelvorFW: modifyBoardModel failed, wrong image type\n",
                                            "zvutil_flashZelvorFW: modifyForNewBootcode failed, wrong image type\n"};
      ISDM_TRACE(dev, 0x50, kFailed[step], r);
      return 0xFFFFFFFFu;  // the work directory goes with its files
    }
    // Has to come before the test for 1 below, where any other value counts as nothing changed and
    // the update would go on.
    if (step == kVendor && static_cast<SDMGT_STATUS>(r) == SDMGT_WRONG_IMAGE_TYPE) {
      ISDM_TRACE(dev, 0x50, "zvutil_flashZelvorFW: modifyVendorID failed, wrong image type.\n");
      return SDMGT_WRONG_IMAGE_TYPE;
    }
    // A result of 1 means the step wrote a changed file, which becomes the next step's input. If
    // the first and last steps both change something, file 0 feeds file 1, file 0 is then deleted,
    // and file 1 is flashed.
    if (r == 1) {
      // The first input is the caller's own file, which must not be deleted.
      if (current != path) unlink(current.c_str());
      current = out;
      ++n;
    } else {
      // The number n stays the same, so the next step creates this name again, and its O_EXCL
      // would fail if the file were still there.
      unlink(out.c_str());
    }
  }
  // Passes 0 and not the given length, so the size is measured from the file now current, which a
  // step may have rewritten.
  rc = zvutil_FlashiSCSIFW(device, current.c_str(), isdm::kImageBootCode, 0, progress);
  // Checks the boot code now in flash, so a bad checksum from here means something was written,
  // unlike one found in the file above.
  if (rc == SDMGT_NONE) rc = SDChecksumBootCode(device);
  ISDM_TRACE(dev, 0x100, "Exit: zvutil_flashZelvorFW Done flash bootcode: ret = %x\n", rc);
  return rc;
}

// Writes the primary image first. On the older chips a success is copied over to the secondary
// image; a failure leads to writing the secondary and copying the other way. Where a copy fails,
// the file itself is written to the image still left, and that write gives the result.
SDMGT_STATUS firmware_update(SDMGT_HANDLE device, const char* path, std::uint32_t length,
                             ZVFU_UPDATE_STATUS_HANDLER progress) {
  const auto dev = static_cast<std::int32_t>(device);
  const bool is_gen2 = gen2(device);
  SDMGT_STATUS rc = zvutil_FlashiSCSIFW(device, path, isdm::kImagePrimary, length, progress);
  if (rc == SDMGT_NONE) {
    ISDM_TRACE(dev, 0x100, "Primary Image FLASH passed\n");
    if (is_gen2) return SDMGT_NONE;
    // Direction 0 follows a written primary image; the branch below uses 1 after a written
    // secondary one.
    std::uint32_t direction = 0;
    rc = zvutil_CopyFLASHFWImage(device, &direction);
    if (rc == SDMGT_NONE) {
      ISDM_TRACE(dev, 0x100, "Copy FLASH passed!\n");
      return SDMGT_NONE;
    }
    ISDM_TRACE(dev, 0x50, "zvutil_flashZelvorFW: Copy Flash failed, rc = %x\n", rc);
    if (rc == kCopyFailedKeep) return rc;
    return zvutil_FlashiSCSIFW(device, path, isdm::kImageSecondary, length, progress);
  }
  if (is_gen2) {
    ISDM_TRACE(dev, 0x50, "zvutil_flashZelvorFW Flash Update Error: %s, rc = %x\n", SDGetErrorStringiSCSI(rc), rc);
    return rc;
  }
  // zvutil_UpdateFlash gives this code when the header check refuses the file or it is empty, so
  // the secondary image is left untouched.
  if (rc == SDMGT_INVALID_PARAMETER) {
    ISDM_TRACE(dev, 0x50, "zvutil_flashZelvorFW: invalid param for copy flash, rc = %x\n", rc);
    return rc;
  }
  ISDM_TRACE(dev, 0x50, "Primary Image FLASH failed 0x%x\n", rc);
  // The same file would fail the secondary image the same way.
  if (rc == SDMGT_BAD_FILENAME || rc == SDMGT_WRONG_IMAGE_TYPE) {
    ISDM_TRACE(dev, 0x50, "zvutil_flashZelvorFW: bad filename, rc = %x\n", rc);
    return rc;
  }
  rc = zvutil_FlashiSCSIFW(device, path, isdm::kImageSecondary, length, progress);
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "zvutil_flashZelvorFW: secondary image failed, rc = %x\n", rc);
    // The detailed code goes to the trace alone; with both images failed the caller sees one
    // storage error.
    return SDMGT_PERSISTENT_STORAGE_ERROR;
  }
  ISDM_TRACE(dev, 0x100, "Secondary Image FLASH passed\n");
  std::uint32_t direction = 1;
  rc = zvutil_CopyFLASHFWImage(device, &direction);
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "zvutil_flashZelvorFW: Copy Flash failed, rc = %x\n", rc);
    if (rc == kCopyFailedKeep) return rc;
    return zvutil_FlashiSCSIFW(device, path, isdm::kImagePrimary, length, progress);
  }
  ISDM_TRACE(dev, 0x100, "Exit: zvutil_flashZelvorFW: ret = %x\n", 0u);
  return SDMGT_NONE;
}

// What every mode checks, from the header alone: a version and the
// cookie; gives the model number the header states.
bool header_number(std::int32_t dev, const std::uint8_t* h, std::uint32_t* number) {
  // A version field of 32 bytes of 0xFF counts as no version; a single other byte is enough to
  // pass.
  bool all_ff = true;
  for (std::size_t i = 0; i < kVersionSize; ++i) all_ff = all_ff && h[kVersionAt + i] == 0xFF;
  if (all_ff) {
    ISDM_TRACE(dev, 0x50, "zvutil_ValidateDownloadHeader: invalid version\n");
    return false;
  }
  if (std::memcmp(h + kCookieAt, "ZLVR", 4) != 0) {
    ISDM_TRACE(dev, 0x50, "zvutil_ValidateDownloadHeader: bad cookie\n");
    return false;
  }
  // Copied bytewise because the header may start at an address not aligned for a 32-bit read.
  std::memcpy(number, h + kModelAt, 4);
  return true;
}

}  // namespace

namespace isdm {

SDMGT_STATUS describe_download_header(std::int32_t trace, const std::uint8_t* header, std::uint32_t* model,
                                      char* version) {
  std::uint32_t number = 0;
  if (header == nullptr || !header_number(trace, header, &number)) return 0xFFFFFFFFu;
  // The header states the model as a decimal number, while the id uses the same digits in hex:
  // 4010 is 0xFAA and becomes 0x4010. For other numbers the call still succeeds but leaves model
  // and version unset, so callers should initialise them.
  const std::uint32_t id = number == 4010 ? 0x4010 : number == 4022 ? 0x4022 : number == 4032 ? 0x4032 : 0;
  if (id != 0) {
    if (model != nullptr) *model = id;
    if (version != nullptr) {
      // Bounded by the version field and always terminated.
      std::size_t n = 0;
      // The text starts one byte into the field and takes at most 31 characters, the last from
      // byte 127 of the header. The version buffer therefore needs 32 bytes.
      while (n < kVersionSize - 1 && header[kVersionAt + 1 + n] != 0) {
        version[n] = static_cast<char>(header[kVersionAt + 1 + n]);
        ++n;
      }
      version[n] = '\0';
    }
  }
  ISDM_TRACE(trace, 0x100, "zvutil_ValidateDownloadHeader: return model type = %d\n", static_cast<int>(number));
  return SDMGT_NONE;
}

}  // namespace isdm

extern "C" {

ZV_API SDMGT_STATUS zvutil_ValidateDownloadHeader(SDMGT_HANDLE device, const std::uint8_t* buffer, std::int32_t mode,
                                                  std::uint32_t* model, char* version) {
  const auto dev = static_cast<std::int32_t>(device);
  ISDM_TRACE(dev, 4, "Enter: zvutil_ValidateDownloadHeader\n");
  if (buffer == nullptr || mode < 0 || mode > 2 || !isdm::device_index_ok(device)) return 0xFFFFFFFFu;
  // Gen2 images have no such header to compare here; gen2_firmware does their checks before it
  // writes.
  if (gen2(device)) return SDMGT_NONE;
  const std::uint8_t* h = mode == 1 ? buffer + 16 : buffer;
  // Mode 2 describes the file and does not compare it with the port's model. It is also the one
  // mode that fills model and version.
  if (mode == 2) return isdm::describe_download_header(dev, h, model, version);
  std::uint32_t number = 0;
  if (!header_number(dev, h, &number)) return 0xFFFFFFFFu;
  const std::int32_t port_model = globalDevice[device].hbaModel;
  bool ok = false;
  if (port_model == isdm::kModel4010) {
    ok = number == 4010;
    if (!ok) ISDM_TRACE(dev, 0x50, "zvutil_ValidateDownloadHeader: not 4010 image\n");
  } else if (port_model == isdm::kModel4022) {
    ok = number == 4022;
    if (!ok) ISDM_TRACE(dev, 0x50, "zvutil_ValidateDownloadHeader: not 4022 image\n");
  } else if (port_model == isdm::kModel4032) {
    // The major version is two digits after the field's first byte: the characters 0 and 2 give 0
    // * 10 + 2 = 2.
    const int major = (h[kVersionAt + 1] - '0') * 10 + (h[kVersionAt + 2] - '0');
    // An image numbered 4022 is accepted on a 4032 port from major version 3 on; in mode 0,
    // versions up to 2 are refused.
    ok = !(mode == 0 && number == 4022 && major <= 2);
    if (!ok) ISDM_TRACE(dev, 0x50, "zvutil_ValidateDownloadHeader: not 4032 image\n");
  } else {
    ISDM_TRACE(dev, 0x50, "zvutil_ValidateDownloadHeader: unknown model\n");
  }
  if (!ok) return 0xFFFFFFFFu;
  ISDM_TRACE(dev, 4, "Exit: zvutil_ValidateDownloadHeader\n");
  return SDMGT_NONE;
}

ZV_API SDMGT_STATUS zvutil_CopyFLASHFWImage(SDMGT_HANDLE device, std::uint32_t* direction) {
  if (direction == nullptr) return SDMGT_INVALID_PARAMETER;
  std::uint32_t got = 0;
  return OSD_ioctl(device, isdm::kCopyFwFlash, 0, direction, sizeof *direction, nullptr, 0, &got, 0, 0,
                   isdm::kDirRequest, nullptr);
}

ZV_API SDMGT_STATUS zvutil_UpdateFlash(SDMGT_HANDLE device, const char* path, std::uint16_t image_type,
                                       std::uint32_t base_address, std::uint32_t file_offset, std::uint32_t length,
                                       zvutil_HeaderCheck header_check) {
  const auto dev = static_cast<std::int32_t>(device);
  ISDM_TRACE(dev, 4, "Enter: zvutil_UpdateFlash\n");
  if (!isdm::device_index_ok(device) || path == nullptr) return SDMGT_INVALID_PARAMETER;
  Owned<FLASHIMAGEISCSI> image(static_cast<FLASHIMAGEISCSI*>(izvutil_ZMalloc(sizeof(FLASHIMAGEISCSI))));
  Owned<INTFLASHISCSI> request(static_cast<INTFLASHISCSI*>(izvutil_ZMalloc(sizeof(INTFLASHISCSI))));
  Owned<std::uint8_t> buffer(static_cast<std::uint8_t*>(izvutil_ZMalloc(2 * kChunk)));
  if (!image || !request || !buffer) return SDMGT_OUT_OF_MEMORY;
  request->AreaType = image_type;
  // Boot code has a check of its own, made on the file by path before it is opened here; the
  // header check below is skipped for it.
  if (image_type == isdm::kImageBootCode && zvutil_ValidateBootcodeHeader(device, path, file_offset) != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "zvutil_UpdateFlash: validate bootcode header failed.\n");
    return SDMGT_INVALID_PARAMETER;
  }
  File f(zv::fopen_regular_read(path));
  std::uint32_t total = 0;
  if (const SDMGT_STATUS rc = byte_count(f.get(), file_offset, length, &total); rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "zvutil_UpdateFlash: bad filename = %s\n", path);
    return rc;
  }
  // No bytes, no image: the header check runs on the first chunk, and a
  // pass that sent nothing is no update.
  if (total == 0) {
    ISDM_TRACE(dev, 0x50, "zvutil_UpdateFlash: %s holds no image\n", path);
    return SDMGT_INVALID_PARAMETER;
  }
  const bool is_gen2 = gen2(device);
  SDMGT_STATUS rc = SDMGT_NONE;
  // A file of 40000 bytes goes out as 16384, 16384 and 7232 bytes, at offsets 0, 16384 and 32768
  // from the base address.
  for (std::uint32_t k = 0, done = 0; done < total; ++k) {
    const std::uint32_t n = std::min(total - done, kChunk);
    if (std::fread(buffer.get(), 1, n, f.get()) != n) {
      ISDM_TRACE(dev, 0x50, "Error reading %s !\n", path);
      rc = 1;
      break;
    }
    const bool last = done + n >= total;
    image->AreaType = image_type;
    image->dataLen = n;
    image->TypeOffset = base_address + kChunk * k;
    std::memcpy(image->data, buffer.get(), n);
    // On the older chips 1 marks the first chunk, 2 the last and 0 those between. The test for the
    // first comes first, so a single chunk gets 1.
    image->options = k == 0 ? 1u : last ? 2u : 0u;
    // Runs on the first chunk before it is sent, so a refused file leaves the flash as it was.
    if (k == 0 && image_type != isdm::kImageBootCode && header_check != nullptr &&
        header_check(device, image->data, 0, nullptr, nullptr) != SDMGT_NONE) {
      ISDM_TRACE(dev, 0x50, "zvutil_UpdateFlash: validate header failed\n");
      rc = SDMGT_INVALID_PARAMETER;
      break;
    }
    if (is_gen2) {
      image->options = gen2_options(k, last);
      // Gen2 writes go out in whole 32-bit words: a last chunk of 7233 bytes is sent as 7236, with
      // three zero bytes added.
      std::uint32_t padded = n;
      while (padded % 4 != 0) image->data[padded++] = 0;
      ISDM_TRACE(dev, 0x400, "ChunkNum=%d, ChunkSize=0x%x, CommitOpt=%d, bytesYetToSend=0x%x, offSet=0x%x, Device=%d\n",
                 static_cast<int>(k), padded, static_cast<int>(image->options), total - done - n, image->TypeOffset,
                 dev);
      rc = SDSetDataPassthru(device, isdm::kRawFlash, padded, image->options, image->TypeOffset, image->data);
      OSD_SleepMillis(100);
      if (rc != SDMGT_NONE) {
        ISDM_TRACE(dev, 0x50, "zvutil_UpdateFlash: raw flash write of chunk %u failed, rc = %#x\n", k, rc);
        return rc;
      }
    } else {
      ISDM_TRACE(dev, 0x400, "ChunkNum=%d, ChunkSize=0x%x, CommitOpt=%d, bytesYetToSend=0x%x, offSet=0x%x, Device=%d\n",
                 static_cast<int>(k), n, static_cast<int>(image->options), total - done - n, image->TypeOffset, dev);
      rc = zvutil_setFlashImage(device, request.get(), image.get());
      if (rc != SDMGT_NONE) {
        ISDM_TRACE(dev, 0x50, "zvutil_UpdateFlash: set flash image failed\n");
        break;
      }
    }
    done += n;
  }
  f.reset();
  // Runs after all chunks were accepted, since a partial write would differ anyway. It opens the
  // file again, and its result becomes the result of the update.
  if (is_gen2 && rc == SDMGT_NONE) rc = compare_pass(device, path, base_address, file_offset, length);
  ISDM_TRACE(dev, 4, "Exit: zvutil_UpdateFlash: ret = %x\n", rc);
  return rc;
}

ZV_API SDMGT_STATUS zvutil_FlashiSCSIFW(SDMGT_HANDLE device, const char* path, std::uint16_t image_type,
                                        std::uint32_t length, ZVFU_UPDATE_STATUS_HANDLER progress) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_PARAMETER;
  const bool is_gen2 = gen2(device);
  // The older chips' data-type addresses are no Gen2 flash addresses.
  if (is_gen2 && (image_type == isdm::kImageSecondary || image_type == isdm::kImageBootCode)) {
    ISDM_TRACE(static_cast<std::int32_t>(device), 0x50, "zvutil_FlashiSCSIFW: image type %u not on this model\n",
               image_type);
    return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  }
  switch (image_type) {
    case isdm::kImageSecondary:
      return zvutil_UpdateFlash(device, path, image_type, 0x01000000, 0, length, zvutil_ValidateDownloadHeader);
    case isdm::kImageBootCode:
      // No header check is passed, because zvutil_UpdateFlash validates the boot code header
      // itself.
      return zvutil_UpdateFlash(device, path, image_type, isdm::kBootCodeArea, 0, length, nullptr);
    case isdm::kImagePrimary:
      if (is_gen2) return gen2_firmware(device, path, length, progress);
      return zvutil_UpdateFlash(device, path, image_type, 0x07000000, 0, length, zvutil_ValidateDownloadHeader);
    // An image type of 0 ends here, though zvutil_flashZelvorFW accepts it; that call turns it
    // into the primary type first.
    default:
      return SDMGT_INVALID_REQUEST;
  }
}

ZV_API SDMGT_STATUS zvutil_flashZelvorFW(SDMGT_HANDLE device, const char* path, std::uint16_t image_type,
                                         std::uint32_t length, ZVFU_UPDATE_STATUS_HANDLER progress) {
  // The index has to be checked before gen2 reads the device table with it.
  if (!isdm::device_index_ok(device) || path == nullptr) return SDMGT_INVALID_PARAMETER;
  if (image_type == isdm::kImageBootCode) {
    if (gen2(device)) return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
    return bootcode_update(device, path, length, progress);
  }
  // Every other type is the firmware, primary image first: the command
  // line's firmware update passes 0.
  if (gen2(device) && image_type == isdm::kImageSecondary) return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  return firmware_update(device, path, length, progress);
}

ZV_API SDMGT_STATUS zvutil_UpdateiSCSIROM(SDMGT_HANDLE device, const char* path) {
  const auto dev = static_cast<std::int32_t>(device);
  ISDM_TRACE(dev, 4, "Enter: zvutil_UpdateiSCSIROM\n");
  // Each refusal says what is wrong with the file.
  File f(path != nullptr ? zv::fopen_regular_read(path) : nullptr);
  if (!f) {
    ISDM_TRACE(dev, 0x50, "zvutil_UpdateiSCSIROM: bad filename = %s\n", path != nullptr ? path : "");
    return SDMGT_BAD_FILENAME;
  }
  std::uint32_t size = 0;
  const SDMGT_STATUS measured = image_size(f.get(), &size);
  if (measured != SDMGT_NONE || size == 0) {
    ISDM_TRACE(dev, 0x50, "zvutil_UpdateiSCSIROM: %s rom file has bad length: %d!\n", path,
               measured == SDMGT_NONE ? static_cast<int>(size) : -1);
    return measured == SDMGT_NONE ? SDMGT_WRONG_IMAGE_TYPE : measured;
  }
  std::rewind(f.get());
  // Zero-filled, so a file shorter than four bytes still gives a defined first word.
  std::uint8_t header[kRomHeader] = {};
  const std::size_t got = std::fread(header, 1, sizeof header, f.get());
  std::uint32_t word = 0;
  std::memcpy(&word, header, 4);
  // A header needs every byte of it; a shorter file has none.
  if (word != kRomLoadAddress &&
      (got < sizeof header || zvutil_ValidateDownloadHeader(device, header, 1, nullptr, nullptr) != SDMGT_NONE)) {
    ISDM_TRACE(dev, 0x50, "zvutil_UpdateiSCSIROM: %s rom file has bad addr value: 0x%x!\n", path,
               __builtin_bswap32(word));
    return SDMGT_WRONG_IMAGE_TYPE;
  }
  std::rewind(f.get());
  std::vector<std::uint8_t> chunk(kChunk);
  SDMGT_STATUS rc = SDMGT_NONE;
  const std::uint32_t total = size;
  for (std::uint32_t done = 0; done < total;) {
    const std::uint32_t n = std::min(total - done, kChunk);
    if (std::fread(chunk.data(), 1, n, f.get()) != n) {
      ISDM_TRACE(dev, 0x50, "Error reading %s !\n", path);
      rc = 1;
      break;
    }
    const std::uint32_t options = done == 0 ? 1u : done + n >= total ? 2u : 0u;
    // The running byte offset goes in the data type argument, cut to 24 bits, and the offset
    // argument stays 0; zvutil_UpdateFlash does it the other way round for Gen2, with a fixed type
    // and a moving offset.
    const SDMGT_STATUS sent = SDSetDataPassthru(device, done & 0xFFFFFFu, n, options, 0, chunk.data());
    if (sent != SDMGT_NONE) {
      ISDM_TRACE(dev, 0x50, "zvutil_UpdateiSCSIROM: passthru failed, rc = %x\n", sent);
      // Every failed write becomes the same storage error for the caller; the driver's own code is
      // in the trace.
      rc = SDMGT_PERSISTENT_STORAGE_ERROR;
      break;
    }
    done += n;
  }
  ISDM_TRACE(dev, 4, "Exit: zvutil_UpdateiSCSIROM: ret = %x\n", rc);
  return rc;
}

}  // extern "C"
