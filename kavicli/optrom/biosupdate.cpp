// The single-image BIOS update of the oldest chips, the flash save and the
// file writers they share with the region commands.
#include <cstring>
#include <string>

#include "cli/interruption.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "core/utils.h"
#include "fcmodel/engine/drivertests.h"
#include "fcmodel/engine/multiport.h"
#include "optrom/bootimage.h"
#include "optrom/flowsupport.h"
#include "optrom/fwcheck.h"
#include "optrom/pcichain.h"
#include "optrom/regionio.h"
#include "optrom/reports.h"
#include "optrom/request.h"
#include "zv/safefile.h"

namespace {

using namespace zv::optrom;

// The limit on an update file and the exact amount DoStdBiosUpdate sends to the flash, 128 KiB. It
// is also the size a save starts with until a layout gives another, and the one size isBIOSImage
// accepts.
constexpr std::uint32_t kBiosBufferSize = 0x20000;
constexpr std::uint32_t kChunk = 0x10000;
// Byte 2 of a ROM image counts its length in these units: a value of 0x80 stands for 0x80 * 512 =
// 0x10000 bytes.
constexpr std::uint32_t kRomUnit = 512;
constexpr int kMaxImages = 255;

constexpr int kSaveRefused = 7;
// The bytes read from the flash do not begin with 55 AA; no file is written in that case.
constexpr int kNoHeader = 22;
constexpr int kRegionUnreadable = 36;
constexpr int kWriteFailed = 170;

// The text for every validation result that has no case of its own in DoStdBiosUpdate.
const char kMismatched[] = "Incorrect multiboot image for adapter instance %lu (SSDID/SSVID mismatched)!";
const char kWrongSize[] =
    "%s is not an acceptable flash data file for this HBA (Instance %lu - %s), wrong size and wrong file for this "
    "specific adapter!!";

unsigned long instance_of(const SDMDevice* d) { return d->DeviceNumber; }

// Writes length bytes of buffer to path, then reads them back into buffer
// (cleared first) to prove the file readable: 0, 1 not written whole, 2 not
// reopened. The file is replaced whole or not at all: a link or anything but
// a plain file at path is refused, and a failed write leaves the old file.
int write_and_read_back(std::uint8_t* buffer, std::uint32_t length, const char* path) {
  // A null buffer is accepted only together with a length of 0.
  if (path == nullptr || (buffer == nullptr && length != 0)) return 1;
  zvcli::begin_change();
  if (const zv::FileStatus s = zv::write_bytes(path, buffer, length); s != zv::FileStatus::ok) {
    TCLILogMessage(100, "DumpToFile: %s not written (%s)", path, zv::file_status_text(s));
    return 1;
  }
  // Clearing first means that what the buffer holds afterwards came from the file. The caller's
  // bytes are gone from here on, so a caller must be finished with them.
  std::memset(buffer, 0, length);
  File in(zv::fopen_regular_read(path));
  if (!in) return 2;
  const std::size_t read = std::fread(buffer, 1, length, in.get());
  TCLILogMessage(100, "Number of bytes read %d", static_cast<int>(read));
  return 0;
}

// The option ROM and region saves of SaveFlashToFile.
struct SavePlan {
  // True reads the whole-flash region through read_region, with the size the layout lists; false
  // reads the option ROM through get_whole_option_rom with the default size.
  bool region = false;
  std::uint32_t size = kBiosBufferSize;
};

// Reports a result while no flow report is open, which is why DoStdBiosUpdate uses it for a null
// device and close_flow_report for everything after that.
void save_message(int status, const std::string& message) { status_report(status, message, 0, 1, 1); }

}  // namespace

extern "C" {

// Loads a file of at most maxSize bytes in two passes, one to measure it and one to place it.
// Answers 0, 1 for a null argument or a file that does not open, 2 for a read error, 6 for a file
// that is too large. With maxSize 0x20000, a file of exactly that size gives two full chunks and
// then an empty read, and passes; one more byte makes the third read return 1, the total 0x20001,
// and the answer 6.
int validateOptionROMFile(const char* path, std::uint8_t* buffer, std::uint32_t maxSize) {
  if (path == nullptr || buffer == nullptr) return 1;
  File f(zv::fopen_regular_read(path));
  if (!f) return 1;
  // The file is measured in chunks that land at the buffer's start, so a
  // file larger than the buffer is never read past it.
  const std::uint32_t chunk = maxSize < kChunk ? maxSize : kChunk;
  // Kept in 64 bits so that adding a chunk to a total near a 32-bit maxSize cannot wrap and slip
  // under the limit.
  std::uint64_t total = 0;
  while (chunk != 0) {
    const std::size_t n = std::fread(buffer, 1, chunk, f.get());
    TCLILogMessage(100, "ValidateOptionROMFile: chunkSize=%d", static_cast<int>(n));
    total += n;
    // A short read means the end of the file or an error; the ferror test after the loop tells the
    // two apart.
    if (n < chunk) break;
    // Stops at the first chunk that passes the limit, so a huge file is not read to its end just
    // to be refused.
    if (total > maxSize) break;
  }
  if (std::ferror(f.get())) return 2;
  // The chunk is 0 only when maxSize is 0. The loop did not run then, so one probing byte decides:
  // an empty file fits, any other is too large.
  if (chunk == 0) {
    if (std::fgetc(f.get()) != EOF) return 6;
  }
  if (total > maxSize) return 6;
  // The measuring pass laid each chunk over the one before, so the buffer has to be filled again
  // from the start of the file. A file that shrank between the passes gives 2.
  std::rewind(f.get());
  if (std::fread(buffer, 1, static_cast<std::size_t>(total), f.get()) != total) return 2;
  return 0;
}

// Walks the image headers in the file while checking and patching the same offsets in buffer, so
// both must hold the same content. The first step that fails ends the walk with its code;
// otherwise the answer is that of the last image checked again after patching. The file itself is
// only read.
int validateUpdateOptionROM(std::FILE* file, std::uint16_t ssdid, std::uint16_t ssvid, std::uint8_t* buffer,
                            std::uint32_t size, const char* model, std::uint16_t deviceId, int fcodeForm) {
  const TypeTexts t = type_texts(deviceId, ssdid, ssvid);
  // Only 25, 27 and 28 end the function here; any other firmware answer goes on to the boot
  // images. DoStdBiosUpdate does not count 28 as a refusal and writes the flash after it.
  if (request_region(0) == kRegionFirmware) {
    const int fw = validateFirmware(buffer, t.long_type, size, 1);
    if (fw == 28 || fw == 25 || fw == 27) return fw;
  }
  Pci_Header_t h{};
  Pci_Data_t d{};
  if (GetFileImageHeader(file, &h, &d, 0) != 1) return 25;
  // Stays 1 when no image of the chain is one that gets checked, so a file without such an image
  // is not reported as good.
  int result = 1;
  // Checks, patches, renews the checksum and checks again. The checksum has to follow UpdateImage,
  // whose changes would otherwise leave the old sum in place for the second Validate. A return of
  // -1 means go on, with the second check's answer left in result; 0 or more is a code to return.
  auto bios = [&](int offset) -> int {
    if (int rc = Validate(buffer, size, t.short_type, offset); rc != 0) return rc;
    if (int rc = UpdateImage(ssdid, ssvid, buffer, size, model, t.long_type, offset); rc != 0) return rc;
    ComputeChecksum(1, buffer, size, offset);
    result = Validate(buffer, size, t.short_type, offset);
    return -1;
  };
  if (IsBiosImage(&d)) {
    // A first BIOS image that is not a common one is judged as it stands: nothing is patched and
    // the images behind it are not looked at.
    if (!isCommonBIOSImage(buffer, size, 0)) return Validate(buffer, size, t.short_type, 0);
    if (int rc = bios(0); rc >= 0) return rc;
  }
  std::uint32_t offset = 0;
  // Starts at 1 because the image at offset 0 is already handled, so at most 254 more follow, 255
  // in all.
  for (int images = 1; images < kMaxImages && !IsLastImage(&d); ++images) {
    const std::uint32_t length = GetImageLength(&d);
    // A zero length would read the same header again. Keeping length below size - offset also
    // keeps offset below size, so the subtraction cannot wrap. At offset 0x10000 of 0x20000, a
    // length of 0x10000 ends the walk because no room is left for another header.
    if (length == 0 || length >= size - offset) break;
    offset += length;
    // An unreadable header behind the first image ends the walk without an error of its own; the
    // result reached so far stands.
    if (GetFileImageHeader(file, &h, &d, static_cast<long>(offset)) != 1) break;
    const int at = static_cast<int>(offset);
    if (IsBiosImage(&d)) {
      // Unlike the first image, a BIOS image further on that is not a common one is skipped
      // unchecked and the walk continues.
      if (!isCommonBIOSImage(buffer, size, at)) continue;
      if (int rc = bios(at); rc >= 0) return rc;
    } else if (IsFcodeImage(&d) && isCommonFCodeImage(buffer, t.short_type)) {
      // The same check, patch and check again as for a BIOS image, but without a separate
      // ComputeChecksum call; the EFI branch below follows this pattern too.
      if (int rc = validateFCode(buffer, size, t.short_type, fcodeForm, at); rc != 0) return rc;
      if (int rc = updateImageFCode(ssdid, ssvid, buffer, size, t.long_type, at); rc != 0) return rc;
      result = validateFCode(buffer, size, t.short_type, fcodeForm, at);
    } else if (IsEfiImage(&d) && isCommonEFIImage(buffer, t.short_type)) {
      if (int rc = ValidateEFI(buffer, size, t.short_type, at); rc != 0) return rc;
      if (int rc = UpdateImageEFI(ssdid, ssvid, buffer, size, t.long_type, at); rc != 0) return rc;
      result = ValidateEFI(buffer, size, t.short_type, at);
    }
  }
  return result;
}

// Loads the file, fits its images to the adapter's subsystem IDs in memory, then writes the whole
// buffer to the flash. Nothing reaches the adapter until every check has answered. Once
// open_flow_report has run, each way out goes through close_flow_report, and a new return has to
// do the same.
int DoStdBiosUpdate(SDMDevice* device, const char* path) {
  if (device == nullptr) {
    save_message(1, "Unable to locate the specified HBA!");
    return kNoAdapter;
  }
  const std::string model = model_of(device);
  open_flow_report(device);
  const std::uint16_t ssdid = device->DeviceChipProperty.SubSystemID;
  const std::uint16_t ssvid = device->DeviceChipProperty.SubVendorID;
  CoreBlock buffer = core_block(kBiosBufferSize);
  if (!buffer) {
    close_flow_report(kNoMemory, "Unable to allocate memory for read buffer!");
    return kNoMemory;
  }
  // For the messages only, as a null pointer must not reach %s. The check below gets path itself
  // and answers 1 for null.
  const char* file = path == nullptr ? "" : path;
  switch (const int rc = validateOptionROMFile(path, buffer.get(), kBiosBufferSize)) {
    case 0: break;
    case 1: close_flow_report(rc, format("Unable to open boot/multi-boot image file (%s)!", file)); return rc;
    case 2: close_flow_report(rc, format("Unable to read file %s (Read error) !", file)); return rc;
    default: close_flow_report(rc, format(kWrongSize, file, instance_of(device), model.c_str())); return rc;
  }
  // Opened a second time because validateUpdateOptionROM reads the headers from a file handle;
  // path cannot be null here, since the check above has returned 1 for that.
  File f(zv::fopen_regular_read(path));
  if (!f) {
    close_flow_report(kFileOpen, "");
    return kFileOpen;
  }
  const int rc = validateUpdateOptionROM(f.get(), ssdid, ssvid, buffer.get(), kBiosBufferSize, model.c_str(),
                                         device->DeviceChipProperty.DeviceID, 0);
  f.reset();
  // 28 is let through as well as 0, and the write goes ahead.
  if (rc != 0 && rc != 28) {
    std::string message;
    switch (rc) {
      case 5: message = format(kWrongSize, file, instance_of(device), model.c_str()); break;
      case 6: message = format("Selected file (%s) appears to be corrupted!", file); break;
      case 9:
        message = format("Incorrect multiboot image for adapter instance %lu (Unknown hardware type)!",
                         instance_of(device));
        break;
      case 10:
        message = format("Incorrect multiboot image for adapter instance %lu (Invalid SSDID/SSVID)!",
                         instance_of(device));
        break;
      case 12:
      case 25: message = "Multiboot image file has invalid checksum!"; break;
      default: message = format(kMismatched, instance_of(device)); break;
    }
    close_flow_report(rc, message);
    return rc;
  }
  print_text(format("Updating Flash on HBA instance %d - %8s. Please wait...", static_cast<int>(device->DeviceNumber),
                    model.c_str()));
  // The full 128 KiB is written whatever the length of the file was.
  const SDMGT_STATUS status =
      update_whole_option_rom(static_cast<int>(device->DeviceHandle), buffer.get(), kBiosBufferSize);
  if (status != SDMGT_NONE) {
    close_flow_report(static_cast<int>(status),
                      format("Flash update failed on this HBA (Instance %d) with error (0x%x) (%s)!%s",
                             static_cast<int>(device->DeviceNumber), status, SDGetErrorString(status),
                             part_image(status != SDMGT_COMMAND_NOT_SUPPORTED)));
    return static_cast<int>(status);
  }
  close_flow_report(0, format("Flash update complete. Changes have been saved to the HBA instance %lu.\n",
                              instance_of(device)));
  return 0;
}

// Picks a way to read the flash from the adapter's update class, sizes the buffer, reads, cuts out
// the part worth saving, and writes it if it starts with a ROM signature. The file is touched
// last, so a refusal or failed read leaves an earlier file at path as it was.
int SaveFlashToFile(SDMDevice* device, const char* path) {
  if (device == nullptr) {
    save_message(1, "No compatible HBA(s) found in current system !");
    return kNoAdapter;
  }
  if (is_virtual(device)) {
    save_message(1, virtual_port_text("Ignored virtual HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!", device));
    return kVirtualPort;
  }
  const int chip = CoreGetKXCType(device);
  // One byte longer than the driver's field, which leaves room for a terminator behind a version
  // that fills it.
  char driver[sizeof device->DeviceNodeProperty.DriverVersion + 1] = "";
  CleanStr(device->DeviceNodeProperty.DriverVersion, driver);
  if ((chip == 12 || chip == 15) && isVMwareSpecificInboxDriver(driver) == 1) {
    save_message(1, "Option is currently disabled with this OS/driver!");
    return kDisabledDriver;
  }
  const std::string model = model_of(device);
  const unsigned long instance = instance_of(device);
  const int update_class = doKXCCheckForOptionROM(device);
  SavePlan plan;
  std::string refusal;
  // Classes 1, 8 and 9 save by region, 1 only after a further check of the adapter. Classes 2 and
  // 3 keep the plan's defaults, the option ROM at 128 KiB. Every other class sets a refusal text.
  switch (update_class) {
    case 1: {
      const int type = CheckAdapterFlashUpdateStatus(device, 0);
      if (type != 1 && type != 3) {
        refusal = format("Flash update is not supported with selected HBA port instance %d (%s)!",
                         static_cast<int>(instance), model.c_str());
        break;
      }
      plan.region = true;
      break;
    }
    case 8:
    case 9: plan.region = true; break;
    case 2:
    case 3: break;
    case 5: refusal = format("Command is not supported with this HBA on current OS (Instance %lu)!", instance); break;
    case 6: refusal = format("Unsupported HBA (Instance %lu - %s)!", instance, model.c_str()); break;
    case 7:
      refusal = format("Unknown HBA type (Instance %d SSVID=0x%04x SSDID=0x%04x)!", static_cast<int>(instance),
                       device->DeviceChipProperty.SubVendorID, device->DeviceChipProperty.SubSystemID);
      break;
    default:
      refusal = format("Flash save option is unsupported with this HBA (Instance %lu - %s)!", instance, model.c_str());
      break;
  }
  // The text is the only sign of a refusal, so a new refused class must set a message that is not
  // empty.
  if (!refusal.empty()) {
    save_message(1, refusal);
    return kSaveRefused;
  }
  const char* file = path == nullptr ? "" : path;
  if (plan.region) {
    const LayoutRows layout = read_layout_rows(device, "SaveFlashToFile");
    // A failed layout read is not fatal by itself: the size stays at 0x20000. Chip 15 is then
    // turned away by the size test below, as 0x20000 is less than 0x300000.
    if (layout.result == 0) {
      // A layout without the whole-flash region leaves nothing to save.
      const LayoutRow* whole = nullptr;
      for (const LayoutRow& r : layout.rows)
        if (r.region == static_cast<std::uint32_t>(kRegionWhole)) {
          whole = &r;
          break;
        }
      plan.size = whole != nullptr ? whole->size : 0;
    } else {
      TCLILogMessage(100, "SaveFlashToFile: layout not read (%d), saving 0x%x bytes", layout.result, plan.size);
    }
    // The 0x8001 keeps its boot code and firmware in the upper half: a buffer
    // without it, like one the layout gave no size for, has nothing to save.
    if (plan.size == 0 || (chip == 15 && plan.size < 0x300000)) {
      const SDMGT_STATUS missing = SDMGT_INVALID_REQUEST;
      save_message(1, format("Unable to read current flash of this HBA (Instance %lu) (0x%x) (%s)!", instance,
                             missing, SDGetErrorString(missing)));
      return kRegionUnreadable;
    }
  }
  CoreBlock buffer = core_block(plan.size);
  if (!buffer) {
    save_message(1, "Unable to allocate memory!");
    return kNoMemory;
  }
  std::uint32_t failed = 0;
  if (plan.region) {
    print_text(format("Saving current Flash on HBA instance %d to %s. Please wait...", static_cast<int>(instance), file));
    // The reader's own layout read may list a region larger than this
    // buffer (after a failed first read the buffer is 128 KiB): it is then
    // not read.
    const int rc = read_region(device, buffer.get(), plan.size, static_cast<std::uint32_t>(kRegionWhole));
    if (rc != 0) failed = static_cast<std::uint32_t>(rc);
  } else {
    print_text(format("Saving current BIOS of HBA instance %d to file %s...", static_cast<int>(instance), file));
    failed = get_whole_option_rom(static_cast<int>(device->DeviceHandle), buffer.get(), plan.size);
  }
  if (failed != 0) {
    save_message(1, format("Unable to read current flash of this HBA (Instance %lu) (0x%x) (%s)!", instance, failed,
                           SDGetErrorString(failed)));
    return kRegionUnreadable;
  }
  // Points into buffer, which keeps ownership and has to outlive the DumpToFile call.
  std::uint8_t* saved = buffer.get();
  std::uint32_t length = plan.size;
  // Chip 12 with a 2 MiB flash saves the first 1 MiB. Chip 15 saves the bytes from 0x200000 up to
  // 0x300000, and only on the region route, because the option ROM route has a buffer of just
  // 0x20000 bytes.
  if (chip == 12 && length == 0x200000) {
    length = 0x100000;
  } else if (chip == 15 && plan.region) {
    saved = buffer.get() + 0x200000;
    length = 0x100000;
  }
  // 55 AA is the signature that opens a PCI expansion ROM. The length test comes first so that
  // neither byte is read from outside the part to be saved.
  if (length < 2 || saved[0] != 0x55 || saved[1] != 0xAA) {
    const std::string warning = format(
        "Warning: Flash saved from current HBA (Instance %d ) has no valid header signature!", static_cast<int>(instance));
    if (bXmlOutPut)
      status_report(0, "", 0, 1, 1);
    else
      tcfxPrint(warning.c_str());
    return kNoHeader;
  }
  // Must be the last use of the flash contents, since the buffer is cleared and refilled from the
  // file. Both of its failures are answered here as 170.
  if (DumpToFile(device, saved, length, path) != 0) {
    save_message(1, plan.region ? format("Unable to save current Flash of HBA instance %lu to %s!", instance, file)
                                : format("Failed to save current BIOS of this HBA (Instance %lu) to %s !", instance,
                                         file));
    return kWriteFailed;
  }
  const std::string done = plan.region ? format("Flash File saved successfully (HBA instance %lu - %s).", instance, file)
                                       : format("BIOS file saved successfully (HBA instance %lu - %s).", instance, file);
  if (bXmlOutPut)
    status_report(0, "", 0, 1, 1);
  else
    tcfxPrint(done.c_str());
  return 0;
}

// Prints a message only for a file that cannot be reopened, where path is known not to be null; a
// failed write is left for the caller to report.
int DumpToFile(SDMDevice*, std::uint8_t* buffer, std::uint32_t length, const char* path) {
  const int rc = write_and_read_back(buffer, length, path);
  if (rc == 2) print_text(format("Unable to open file '%s' for reading!", path));
  return rc;
}

// The same work as DumpToFile with other codes and no console line: not written becomes 170, not
// reopened becomes 1.
int dumpFlashBufferToFile(void*, std::uint8_t* buffer, std::uint32_t length, const char* path) {
  const int rc = write_and_read_back(buffer, length, path);
  if (rc == 1) return kWriteFailed;
  if (rc == 2) return 1;
  return 0;
}

// Writes without reading back, so the caller's buffer keeps its contents.
int SaveBufferToFile(const std::uint8_t* buffer, std::uint32_t length, const char* path) {
  if (path == nullptr || (buffer == nullptr && length != 0)) return 1;
  zvcli::begin_change();
  return zv::write_bytes(path, buffer, length) == zv::FileStatus::ok ? 0 : 1;
}

int isBIOSImage(const std::uint8_t* buffer, std::uint32_t size, int iOffset) {
  if (buffer == nullptr || size != kBiosBufferSize) return 0;
  // The check only reads; the buffer is never written with bUpdate 0.
  return ComputeChecksum(0, const_cast<std::uint8_t*>(buffer), size, iOffset) ? 1 : 0;
}

// Writes the chain of images to the log and judges nothing: the answer is 0 as soon as the file
// opens, even when its first header cannot be read, and 1 only when it does not open.
int scanOptionROMFile(void*, const char* path) {
  File f(path == nullptr ? nullptr : zv::fopen_regular_read(path));
  if (!f) return 1;
  Pci_Header_t h{};
  Pci_Data_t d{};
  long offset = 0;
  for (int image = 1; image <= kMaxImages && GetFileImageHeader(f.get(), &h, &d, offset) == 1; ++image) {
    TCLILogMessage(100, "scanOptionROMFile: image %d at 0x%lx type %s code type 0x%x length 0x%x", image, offset,
                   TypeString(d.codetype), d.codetype, GetImageLength(&d));
    // A zero length would list the same image again until the count ran out.
    if (IsLastImage(&d) || GetImageLength(&d) == 0) break;
    offset += static_cast<long>(GetImageLength(&d));
  }
  return 0;
}

// Carries the adapter's own settings from its current flash into a new image before that is
// written. Both buffers must hold size bytes. Answers -1 for a chip type up to 11, a null pointer,
// or a new image whose length is 0 or exceeds size; a missing mark is no failure and gives 0.
int PreserveFlashDefaultArea(SDMDevice* device, const std::uint8_t* current, std::uint8_t* image,
                             std::uint32_t size) {
  if (CoreGetKXCType(device) <= 11 || current == nullptr || image == nullptr) return -1;
  // 0x22 is the first size that contains bytes 0x20 and 0x21. This runs before the length checks,
  // so a -1 from those can follow after the two bytes were already copied.
  if (size >= 0x22 && std::memcmp(current + 0x1C, "SVID", 4) == 0 && std::memcmp(image + 0x1C, "SVID", 4) == 0) {
    image[0x20] = current[0x20];
    image[0x21] = current[0x21];
  }
  if (size < 3) return -1;
  const std::uint32_t new_length = std::uint32_t{image[2]} * kRomUnit;
  if (new_length == 0 || new_length > size) return -1;
  // A current image that claims more than the buffer holds is cut to size. A length of 0 is
  // harmless, because the search then finds no mark and nothing is carried.
  const std::uint32_t current_length =
      std::uint32_t{current[2]} * kRomUnit <= size ? std::uint32_t{current[2]} * kRomUnit : size;
  static constexpr std::uint8_t kMark[6] = {'M', 'E', 'K', 'X', 'C', ' '};
  constexpr std::uint32_t kSettings = 512;
  // The settings follow the mark two bytes in; both copies stay inside their
  // images.
  auto find_mark = [](const std::uint8_t* p, std::uint32_t n) -> long {
    // Written as i + 6 <= n, without a subtraction, so that an n below 6 gives no turn instead of
    // wrapping.
    for (std::uint32_t i = 0; i + sizeof kMark <= n; ++i)
      if (std::memcmp(p + i, kMark, sizeof kMark) == 0) return static_cast<long>(i);
    return -1;
  };
  // The source is the first image of the current flash each time; at selects the image that
  // receives the settings. With the mark at 0x100, the copy covers 0x102 to 0x301, so the image
  // must be at least 0x302 bytes long, or it is left as it was.
  auto carry = [&](std::uint32_t at, std::uint32_t length) {
    const long from = find_mark(current, current_length);
    const long to = find_mark(image + at, length);
    if (from < 0 || to < 0) return;
    if (static_cast<std::uint32_t>(from) + 2 + kSettings > current_length) return;
    if (static_cast<std::uint32_t>(to) + 2 + kSettings > length) return;
    // Two bytes in is still inside the six-byte mark: the first four bytes copied are equal on
    // both sides, and the 508 behind them are what changes.
    std::memcpy(image + at + to + 2, current + from + 2, kSettings);
    // The copy alters the sum of the image, so its checksum is renewed at once.
    ComputeChecksum(1, image, size, static_cast<int>(at));
  };
  carry(0, new_length);
  // The next x86 BIOS image of the new chain takes the same settings.
  std::uint32_t offset = 0;
  zv::optrom::ChainImage im;
  if (zv::optrom::chain_image(image, size, im)) {
    for (int n = 0; n < kMaxImages && !im.last; ++n) {
      offset += im.length;
      // offset is compared with size first, as size - offset would wrap for an image that reaches
      // to the end or beyond.
      if (offset >= size || !zv::optrom::chain_image(image + offset, size - offset, im)) break;
      if (IsBiosImage(&im.data)) {
        carry(offset, im.length);
        break;
      }
    }
  }
  return 0;
}

}  // extern "C"
