// The multi-boot image check and the region update of the Fibre Channel
// chips with region flash (chip codes 5 and 8 to 13).
#include "optrom/multiboot.h"

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "core/utils.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/nvrampreserve.h"
#include "optrom/bootimage.h"
#include "optrom/flowsupport.h"
#include "optrom/fwcheck.h"
#include "optrom/pcichain.h"
#include "optrom/regionio.h"
#include "optrom/reports.h"
#include "optrom/request.h"
#include "settings/adapterlock.h"
#include "zv/bytes.h"
#include "zv/maker.h"
#include "zv/safefile.h"

namespace {

using namespace zv::optrom;

// Both the image length in the PCI data structure and the size byte in the ROM header count these
// units, so a length field of 0x80 means 0x10000 bytes.
constexpr std::uint32_t kRomUnit = 512;
// Upper bound of the chain walks, so a chain that never marks a last image still ends.
constexpr int kMaxImages = 255;
constexpr std::uint32_t kFirmwareMax = 0x40000;
constexpr std::uint32_t kBootSize = 0x40000;
constexpr std::uint32_t kWholeSize = 0x100000;
// Offsets inside a whole-flash file: boot code starts at 0, firmware at 0x80000 and EDC firmware
// at 0xC0000. The EDC part ends at 0xC0000 + 0x20000 = 0xE0000, still inside the 0x100000 bytes of
// the file.
constexpr std::uint32_t kFirmwareAt = 0x80000;
constexpr std::uint32_t kEdcAt = 0xC0000;
constexpr std::uint32_t kEdcLength = 0x20000;

// These values leave the commands as return codes and are also the case labels in
// validation_message, which spells them as bare numbers. Changing one here means changing it there
// too.
constexpr int kNoRomSignature = 22;
constexpr int kNoPcir = 23;
constexpr int kFirmwareTooLarge = 30;
constexpr int kBootWrongSize = 31;
constexpr int kWholeWrongSize = 32;
constexpr int kFileCorrupted = 33;
constexpr int kRegionUnreadable = 36;
constexpr int kLayoutUnreadable = 37;

// Takes the path, the instance as unsigned long and the model text, in that order. Callers must
// pass exactly these types, because the format is checked against nothing else here.
const char kWrongData[] =
    "%s is not an acceptable flash data file for this HBA (Instance %lu - %s), wrong size and wrong file for this "
    "specific adapter!!";

// Without a user request there is nowhere to keep the region, and the call does nothing.
void set_request_region(std::int32_t region) {
  if (OptionROMUserRequest* r = getUserOptionROMReq()) r->Region = region;
}

// The board whose whole-flash files carry EDC firmware at 0xC0000.
bool edc_board(SDMDevice* device, const SubsystemIds& ids) {
  // The chip type and both subsystem ids must match. A true result changes two things in
  // OptionROMRegionUpdate: the file must carry the EDC mark, and a whole-flash plan must include
  // the EDC region.
  return CoreGetKXCType(device) == 12 && ids.ssdid == 0x0176 && ids.ssvid == zv::kMakerPciVendorId;
}

bool has_edc_mark(const std::vector<std::uint8_t>& file) {
  // The size test comes first, so the compare reads no further than 0xC0004 bytes into the file.
  return file.size() >= kEdcAt + 4 && std::memcmp(file.data() + kEdcAt, "ZEDC", 4) == 0;
}

// Words a refusal from the size checks or from validateUpdateMultibootOptionROM. Codes without a
// case, such as 10, get the SSDID/SSVID text at the end. Open, read and memory failures are worded
// by the callers before they get here, and 28 counts as a pass for them.
std::string validation_message(int rc, const char* path, unsigned long instance, const std::string& model) {
  switch (rc) {
    case 11: return format("Incorrect multiboot image for adapter instance %lu (SSDID/SSVID mismatched)!", instance);
    case 12:
    case 25:
    case 29: return "Multiboot image file has invalid checksum!";
    case 22: return format("Boot/Multi-boot image file %s does not have valid signature header!", path);
    case 23: return format("Boot/Multi-boot image file %s does not have valid signature data!", path);
    case 27:
    case 30:
      return format("%s is not an acceptable flash FW file for this HBA (Instance %lu - %s), wrong size and wrong "
                    "file for this specific adapter!",
                    path, instance, model.c_str());
    case 31:
      return format("%s is not an acceptable flash boot code file for this HBA (Instance %lu - %s), wrong size and "
                    "wrong file for this specific adapter!",
                    path, instance, model.c_str());
    case 32: return format(kWrongData, path, instance, model.c_str());
    default: return format("Incorrect multiboot image for adapter instance %lu (Invalid SSDID/SSVID)!", instance);
  }
}

// The requests whose file starts with boot code.
bool region_now_is_boot(std::int32_t region) {
  return region == kRegionWhole || region == kRegionBoot || region == kRegionBootFirmware;
}

// The largest file the requested region takes: anything longer is refused
// by its size before a byte is read.
std::uint32_t largest_file(std::int32_t region) {
  // Firmware and boot files may have up to 0x40000 bytes, any other request up to 0x100000. This
  // is an upper limit; the exact sizes of boot and whole files are checked later by
  // validateUpdateMultibootOptionROM.
  if (region == kRegionFirmware) return kFirmwareMax;
  if (region == kRegionBoot) return kBootSize;
  return kWholeSize;
}

// The size refusal of a file larger than the requested region takes.
int too_large_for(std::int32_t region) {
  // Must branch on the same regions as largest_file, otherwise a file would be refused with the
  // text of another kind of file.
  if (region == kRegionFirmware) return kFirmwareTooLarge;
  if (region == kRegionBoot) return kBootWrongSize;
  return kWholeWrongSize;
}

// Reads the whole file: 0, 1 cannot open, 33 cannot be read whole, 115 no
// memory, or the region's size refusal.
int read_file(const char* path, std::vector<std::uint8_t>& out) {
  // The limit comes from the current user request, so the region has to be set in the request
  // before the file is read. A boot request with a 0x50000 byte file ends here with 31.
  const std::int32_t region = request_region(0);
  switch (read_image_file(path, largest_file(region), out)) {
    case ImageRead::ok: return 0;
    case ImageRead::too_large: return too_large_for(region);
    case ImageRead::corrupted: return kFileCorrupted;
    case ImageRead::no_memory: return kNoMemory;
    default: return kFileOpen;
  }
}

// Whether the Fibre Channel library, which carries the adapter's BIOS
// settings into each x86 image of new boot code while it writes it, has a
// place for them: an x86 image whose header gives no length inside the
// chain is refused by its write. Nothing is carried when the current boot
// code does not start with a BIOS image.
bool settings_have_room(std::span<const std::uint8_t> current, std::span<const std::uint8_t> chain) {
  // The current boot code is judged by its first image: it needs the 55 AA signature and a
  // readable PCI data structure with code type 0. Anything else means there are no BIOS settings
  // to carry, hence no objection.
  std::uint16_t pcir = 0;
  std::uint8_t code = 0;
  if (current.size() < 2 || current[0] != 0x55 || current[1] != 0xAA || !zv::read_u16_le(current, 0x18, pcir) ||
      !zv::read_u8(current, std::size_t{pcir} + 0x14, code) || code != 0)
    return true;
  std::size_t at = 0;
  // Walks the new chain image by image. A broken header ends the walk with true, since this
  // function answers just the question of room; the caller has already had the chain itself
  // checked by validateUpdateMultibootOptionROM.
  for (int n = 0; n < kMaxImages && at < chain.size(); ++n) {
    const std::span<const std::uint8_t> rest = chain.subspan(at);
    std::uint8_t indicator = 0, blocks = 0;
    std::uint16_t length = 0;
    if (rest.size() < 2 || rest[0] != 0x55 || rest[1] != 0xAA || !zv::read_u16_le(rest, 0x18, pcir) ||
        !zv::read_u8(rest, std::size_t{pcir} + 0x14, code) || !zv::read_u8(rest, std::size_t{pcir} + 0x15, indicator) ||
        !zv::read_u16_le(rest, std::size_t{pcir} + 0x10, length) || !zv::read_u8(rest, 2, blocks))
      return true;
    // The room is judged by the size byte at offset 2, not by the length in the PCI data
    // structure. With 0x80 blocks the image claims 0x10000 bytes, so it is refused if 0x8000 bytes
    // of the chain remain. A size byte of 0 is refused as well.
    if (code == 0 && (blocks == 0 || std::size_t{blocks} * kRomUnit > rest.size())) return false;
    const std::size_t next = std::size_t{length} * kRomUnit;
    // Bit 7 of the indicator marks the last image. A zero length would keep the walk in place, and
    // a length reaching the end leaves no further image to look at.
    if ((indicator & 0x80) != 0 || next == 0 || next >= rest.size()) return true;
    at += next;
  }
  return true;
}

}  // namespace

extern "C" {

// Checks the file against the requested region, then walks its ROM images, writing the adapter's
// ids into the recognized ones and validating them again. The buffer is changed in place, so
// callers must flash this same buffer and not a copy taken earlier. Returns 0 or 28 for a file the
// callers accept, otherwise a code for validation_message.
int validateUpdateMultibootOptionROM(std::uint16_t ssdid, std::uint16_t ssvid, std::uint8_t* buffer,
                                     std::uint32_t length, const char* model, std::uint16_t deviceId, int fcodeForm) {
  const TypeTexts t = type_texts(deviceId, ssdid, ssvid);
  // Stays 10 when no image in the chain is recognized as a common one, so such a file is refused
  // even though its chain is well formed.
  int result = 10;
  std::int32_t region = request_region(0);
  // A request without a region becomes a whole-flash request, and the choice is stored. Callers
  // that read the region after this call see the new value, so one that needs the original must
  // read it beforehand.
  if (region == 0) {
    region = kRegionWhole;
    set_request_region(region);
  }
  switch (region) {
    case kRegionFirmware: {
      if (length > kFirmwareMax) return kFirmwareTooLarge;
      const int fw = validateFirmware(buffer, t.long_type, length, 1);
      // These three results end the check without a walk: 28 is taken as a pass by the callers, 25
      // and 27 are refusals. With any other result the firmware file goes on to the image walk
      // below.
      if (fw == 28 || fw == 25 || fw == 27) return fw;
      break;
    }
    case kRegionBoot:
      // Boot and whole files must have exactly their size, while a firmware file may be shorter
      // than its limit.
      if (length != kBootSize) return kBootWrongSize;
      break;
    case kRegionWhole:
      if (length != kWholeSize) return kWholeWrongSize;
      break;
    default:
      // Only whole, boot and firmware files are checked here; what another
      // region would receive is not known.
      TCLILogMessage(3, "validateUpdateMultibootOptionROM: region 0x%x is not updated from a multi-boot file!",
                     static_cast<unsigned>(region));
      return kWholeWrongSize;
  }
  if (buffer == nullptr) return kNoRomSignature;
  std::uint32_t offset = 0;
  for (int images = 0; images < kMaxImages; ++images) {
    // 0x1A bytes are needed to reach the pointer at 0x18 and 0x19. Testing the offset first keeps
    // the unsigned subtraction from wrapping.
    if (offset >= length || length - offset < 0x1A) return kNoRomSignature;
    const std::uint8_t* image = buffer + offset;
    if (image[0] != 0x55 || image[1] != 0xAA) return kNoRomSignature;
    // The pointer is little endian and counts from the start of its image, not of the file: bytes
    // 1C 00 in an image at 0x10000 give 0x1001C.
    const std::uint32_t data_at = offset + (std::uint32_t{image[0x18]} | (std::uint32_t{image[0x19]} << 8));
    // The whole structure has to lie inside the file, not just its signature, because all of it is
    // copied out below.
    if (data_at > length || length - data_at < sizeof(Pci_Data_t) || std::memcmp(buffer + data_at, "PCIR", 4) != 0)
      return kNoPcir;
    Pci_Data_t d;
    // Copied rather than cast, since the file may place the structure at an address that is not
    // aligned for it.
    std::memcpy(&d, buffer + data_at, sizeof d);
    TCLILogMessage(100, "validateUpdateMultibootOptionROM: image at 0x%x code type %d version %d.%02d", offset,
                   d.codetype, d.revisionlevel >> 8, d.revisionlevel & 0xFF);
    const int at = static_cast<int>(offset);
    if (d.codetype == 0) {
      if (isCommonBIOSImage(buffer, length, at)) {
        const int rc = Validate(buffer, length, t.short_type, at);
        // Only 10 and 11 stop a BIOS image at this point. Another result, such as the checksum
        // code 12, may still be cured, because the ids are written and the checksum is computed
        // anew before the second check.
        if (rc == 10 || rc == 11) return rc;
        if (int u = UpdateImage(ssdid, ssvid, buffer, length, model, t.long_type, at); u != 0) return u;
        // Writing the ids changed bytes the checksum covers, so it must be recomputed after
        // UpdateImage and before the final Validate.
        ComputeChecksum(1, buffer, length, at);
        result = Validate(buffer, length, t.short_type, at);
      }
    } else if (d.codetype == 1) {
      if (isCommonFCodeImage(buffer, t.short_type)) {
        // Unlike the BIOS branch, any nonzero result refuses the image before its ids are changed.
        if (int rc = validateFCode(buffer, length, t.short_type, fcodeForm, at); rc != 0) return rc;
        if (int rc = updateImageFCode(ssdid, ssvid, buffer, length, t.long_type, at); rc != 0) return rc;
        result = validateFCode(buffer, length, t.short_type, fcodeForm, at);
      }
    } else if (d.codetype == 3) {
      if (isCommonEFIImage(buffer, t.short_type)) {
        if (int rc = ValidateEFI(buffer, length, t.short_type, at); rc != 0) return rc;
        if (int rc = UpdateImageEFI(ssdid, ssvid, buffer, length, t.long_type, at); rc != 0) return rc;
        result = ValidateEFI(buffer, length, t.short_type, at);
      }
    }
    // Bit 7 set means this is the last image, which is the one way the walk can end in success.
    // Bytes of the file behind it are not examined.
    if ((d.indicator & 0x80) != 0) return result;
    // A length field of 0x80 moves the walk on by 0x10000 bytes. The 16-bit field times 512 stays
    // below 0x2000000, so the product cannot overflow.
    const std::uint32_t image_length = std::uint32_t{d.imagelength} * kRomUnit;
    // A chain that does not end inside the file is no chain.
    if (image_length == 0 || image_length >= length - offset) return kNoRomSignature;
    offset += image_length;
  }
  return kNoRomSignature;
}

// Updates the requested region, or every part of a whole-flash file that the layout has a region
// for. All reading, checking and planning is done before the first write, so a refusal up to there
// leaves the flash as it was. The result is 0 or the code given in the report.
unsigned int OptionROMRegionUpdate(SDMDevice* device, const char* path) {
  open_flow_report(device);
  if (device == nullptr) {
    close_flow_report(kNoAdapter, "Unable to locate the specified HBA!");
    return kNoAdapter;
  }
  const std::string model = model_of(device);
  const unsigned long instance = device->DeviceNumber;
  if (is_virtual(device)) {
    close_flow_report(kVirtualPort, virtual_port_text("Option is not available with virtual port HBA "
                                                      "(%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!",
                                                      device));
    return kVirtualPort;
  }
  const SubsystemIds ids = nvram_ids(device);
  const char* file_name = path == nullptr ? "" : path;
  std::vector<std::uint8_t> file;
  // A null path counts as a file that cannot be opened, and the empty file_name keeps the null
  // pointer out of the messages.
  switch (const int rc = path == nullptr ? kFileOpen : read_file(path, file)) {
    case 0: break;
    case kFileCorrupted:
      close_flow_report(rc, format("Selected file (%s) appears to be corrupted!", file_name));
      return static_cast<unsigned>(rc);
    case kNoMemory:
      close_flow_report(rc, "Unable to allocate memory for read buffer!");
      return static_cast<unsigned>(rc);
    case kFirmwareTooLarge:
    case kBootWrongSize:
    case kWholeWrongSize:
      close_flow_report(rc, validation_message(rc, file_name, instance, model));
      return static_cast<unsigned>(rc);
    default:
      close_flow_report(kFileOpen, format("Unable to open boot/multi-boot image file (%s)!", file_name));
      return kFileOpen;
  }
  const LayoutRows layout = read_layout_rows(device, "OptionROMRegionUpdate");
  if (layout.result == kNoMemory) return kNoMemory;
  if (layout.result != 0 && layout.result != kLayoutUnreadable) {
    const SDMGT_STATUS s = layout.status;
    close_flow_report(kLayoutUnreadable,
                      format("Unable to get flash update layout of this HBA (Instance %lu). Error=(x%x) (%s)!",
                             instance, s, SDGetErrorString(s)));
    return kLayoutUnreadable;
  }
  if (layout.result == kLayoutUnreadable || layout.rows.empty()) {
    close_flow_report(kLayoutUnreadable, "Specified flash update region is invalid!");
    return kLayoutUnreadable;
  }
  const std::uint32_t requested = static_cast<std::uint32_t>(request_region(0));
  const LayoutRow* entry = nullptr;
  for (const LayoutRow& r : layout.rows)
    if (r.region == requested) {
      entry = &r;
      break;
    }
  // A file larger than its region is refused, while a shorter one is allowed: work has the full
  // size of the region and keeps the adapter's bytes behind the file.
  if (entry == nullptr || file.size() > entry->size) {
    close_flow_report(kWholeWrongSize, format(kWrongData, file_name, instance, model.c_str()));
    return kWholeWrongSize;
  }
  CoreBlock work = core_block(entry->size);
  if (!work) {
    close_flow_report(kNoMemory, "Unable to allocate memory!");
    return kNoMemory;
  }
  // A shorter file keeps the tail of what the adapter has; without that
  // tail nothing may be written. It is read under the adapter's lock, held
  // to the last write, so a change another process makes in between is
  // not written over.
  const zvsettings::AdapterLock lock(device);
  // Without the lock the current contents cannot be relied on, so this is reported like a failed
  // read and nothing is written.
  if (!lock.held()) {
    close_flow_report(kRegionUnreadable, format("Unable to read current flash of this HBA (Instance %lu)!", instance));
    return kRegionUnreadable;
  }
  int rc = read_region(device, work.get(), entry->size, requested);
  if (rc != 0) {
    close_flow_report(kRegionUnreadable, format("Unable to read current flash of this HBA (Instance %lu) (0x%x) (%s)!",
                                                instance, static_cast<unsigned>(rc),
                                                SDGetErrorString(static_cast<SDMGT_STATUS>(rc))));
    return kRegionUnreadable;
  }
  // Runs before the file is copied into work, because it writes the ids and checksums into the
  // file buffer.
  rc = validateUpdateMultibootOptionROM(ids.ssdid, ids.ssvid, file.data(), static_cast<std::uint32_t>(file.size()),
                                       model.c_str(), device->DeviceChipProperty.DeviceID, 0);
  const bool edc = edc_board(device, ids);
  // On the EDC board a missing mark overrides even a passed check. It also guarantees that the
  // file reaches beyond 0xC0000, which the copy from kEdcAt further down depends on.
  if (edc && !has_edc_mark(file)) rc = kWholeWrongSize;
  if (rc != 0 && rc != 28) {
    close_flow_report(rc, validation_message(rc, file_name, instance, model));
    return static_cast<unsigned>(rc);
  }
  // The boot code a whole or boot-code request writes must take the
  // adapter's BIOS settings: refused at its write, it would leave what was
  // written before it.
  if ((region_now_is_boot(request_region(0))) &&
      !settings_have_room({work.get(), entry->size}, {file.data(), file.size()})) {
    close_flow_report(kUpdateFailed,
                      format("Unable to preserve BIOS default area of HBA (Instance %d)!", static_cast<int>(instance)));
    return kUpdateFailed;
  }
  // Must follow the room check, which reads the adapter's current boot code from work. With a
  // 0x30000 byte firmware file and a 0x40000 byte region, the last 0x10000 bytes stay as read. The
  // test for empty keeps a null pointer away from memcpy.
  if (!file.empty()) std::memcpy(work.get(), file.data(), file.size());

  const std::uint32_t work_size = entry->size;
  // Read again after the validation, which may have turned a request without a region into a
  // whole-flash request.
  const std::uint32_t region_now = static_cast<std::uint32_t>(request_region(0));
  const bool whole = region_now == static_cast<std::uint32_t>(kRegionWhole);
  // The whole plan before the first write: each region with the bytes it
  // takes. A region the image cannot fill, or a part of a whole-flash file
  // (boot code, firmware, the EDC firmware it carries) with no region to go
  // to, refuses the file before anything is written; found in the walk, it
  // left the regions before it written.
  struct Write {
    // Points into layout.rows, and source points into work, so both must outlive the plan. An
    // entry has either a source or its own exp block; the write loop tells them apart by exp.
    const LayoutRow* row;
    const std::uint8_t* source;
    CoreBlock exp;  // the EDC region as it is, the file's EDC firmware over its start
  };
  std::vector<Write> writes;
  bool boot = false, firmware = false, firmware_exp = false;
  for (const LayoutRow& row : layout.rows) {
    const std::uint8_t* source = nullptr;
    if (whole) {
      // Each region takes its part of the whole-flash file by its code,
      // whatever order the layout lists them in.
      if (row.region == static_cast<std::uint32_t>(kRegionBoot) ||
          row.region == static_cast<std::uint32_t>(kRegionBootFirmware)) {
        // Both boot regions start at offset 0 of the image. A region larger than the image leaves
        // source null, which refuses the file below.
        if (row.size <= work_size) source = work.get();
        boot = true;
        // The combined region holds the firmware as well, so a layout listing it needs no separate
        // firmware region to pass the plan check.
        firmware = firmware || row.region == static_cast<std::uint32_t>(kRegionBootFirmware);
      } else if (row.region == static_cast<std::uint32_t>(kRegionFirmware)) {
        // The first test keeps the subtraction from wrapping. An image of 0x100000 bytes leaves
        // 0x80000 from kFirmwareAt on, so a firmware region of 0x40000 fits.
        if (work_size >= kFirmwareAt && row.size <= work_size - kFirmwareAt) source = work.get() + kFirmwareAt;
        firmware = true;
      } else if (row.region == static_cast<std::uint32_t>(kRegionFirmwareExp) && edc) {
        // The EDC firmware goes over the start of what the region holds.
        CoreBlock exp = core_block(row.size);
        if (!exp) {
          close_flow_report(kNoMemory, "Unable to allocate memory!");
          return kNoMemory;
        }
        if (const SDMGT_STATUS s = sd_flash_calls().get_region(static_cast<int>(device->DeviceHandle), 0, exp.get(),
                                                               row.size, row.region);
            s != SDMGT_NONE) {
          close_flow_report(kRegionUnreadable,
                            format("Unable to read current flash of this HBA (Instance %lu) (0x%x) (%s)!", instance,
                                   static_cast<unsigned>(s), SDGetErrorString(s)));
          return kRegionUnreadable;
        }
        // Copies the smallest of region size, EDC length and what the file has from 0xC0000 on. A
        // 1 MiB file has 0x40000 bytes there, so a region of 0x30000 takes 0x20000 from the file
        // and keeps its last 0x10000.
        const std::uint32_t n = row.size < kEdcLength ? row.size : kEdcLength;
        const std::uint32_t have = file.size() > kEdcAt ? static_cast<std::uint32_t>(file.size() - kEdcAt) : 0;
        std::memcpy(exp.get(), file.data() + kEdcAt, n < have ? n : have);
        firmware_exp = true;
        writes.push_back({&row, nullptr, std::move(exp)});
        continue;
      } else {
        // Regions that have no part in a whole-flash file are left alone and do not refuse it.
        continue;
      }
    } else if (row.region == region_now) {
      if (row.size <= work_size) source = work.get();
    } else {
      continue;
    }
    if (source == nullptr) {
      // The layout gives the region more room than the file's part of it.
      TCLILogMessage(3, "OptionROMRegionUpdate: region 0x%x of 0x%x bytes does not fit the image!", row.region,
                     row.size);
      close_flow_report(kUpdateFailed, "Incompatible flash image (Region size mismatched)!");
      return kUpdateFailed;
    }
    writes.push_back({&row, source, nullptr});
  }
  PlanCheck plan;
  // These checks apply to whole-flash files only. When several parts have no region, the last
  // matching line decides which one the report names.
  if (whole && !boot) plan = {PlanFault::not_in_layout, static_cast<std::uint32_t>(kRegionBoot)};
  if (whole && boot && !firmware) plan = {PlanFault::not_in_layout, static_cast<std::uint32_t>(kRegionFirmware)};
  if (whole && edc && !firmware_exp) plan = {PlanFault::not_in_layout, static_cast<std::uint32_t>(kRegionFirmwareExp)};
  if (plan.fault != PlanFault::none) {
    close_flow_report(kUpdateFailed, plan_refusal(plan, instance));
    return kUpdateFailed;
  }

  // Affects just the wording of the progress and success messages, not what is written.
  const bool multi_port = CoreGetKXCType(device) > 7 && QueryHBAType(device) != 0;
  if (multi_port)
    print_text(format("Updating Flash on HBA port(s) - %s. Please wait...", model.c_str()));
  else
    print_text(format("Updating Flash on HBA instance %d - %8s. Please wait...", static_cast<int>(instance),
                      model.c_str()));
  SDMGT_STATUS status = SDMGT_NONE;
  int written = 0;
  // Writes in layout order and stops at the first failure, so regions after it stay untouched
  // while those before it already hold the new image.
  for (Write& w : writes) {
    const LayoutRow& row = *w.row;
    if (w.exp) {
      status = AppUpdateOptionRomEx2(device, w.exp.get(), row.region, row.size, 0);
      if (status != SDMGT_NONE) break;
      ++written;
      continue;
    }
    // The cast only drops the const added by the plan; source points into work, which is itself
    // writable.
    status = AppUpdateOptionRomEx(device, const_cast<std::uint8_t*>(w.source), row.region, row.size, 0);
    if (status != SDMGT_NONE) {
      if (row.region == static_cast<std::uint32_t>(kRegionBoot))
        TCLILogMessage(3, "OptionROMRegionUpdate: Unable to set SDM_OPT_ROM_REGION_PHBIOS_PHFCODE_PHEFI (0x%x - %s).\n",
                       status, SDGetErrorString(status));
      else if (row.region == static_cast<std::uint32_t>(kRegionBootFirmware))
        TCLILogMessage(3,
                       "OptionROMRegionUpdate: Unable to set SDM_OPT_ROM_REGION_PHBIOS_PHFCODE_PHEFI_FW (0x%x - %s).\n",
                       status, SDGetErrorString(status));
      else if (row.region == region_now)
        TCLILogMessage(3, "OptionROMRegionUpdate: Unable to set SDM_OPT_ROM_REGION_ALL (0x%x - %s).\n", status,
                       SDGetErrorString(status));
      break;
    }
    ++written;
  }
  // An empty plan also counts as a failure, though its status is SDMGT_NONE. The remark about a
  // partial image depends on the status, so it is requested only when a write was tried and
  // failed, even if it was the first.
  if (written == 0 || status != SDMGT_NONE) {
    // A write the driver failed part-way, or one after others went through,
    // leaves part of the new image behind.
    close_flow_report(kUpdateFailed, format("Flash update failed on this HBA (Instance %d) with error (0x%x) (%s)!%s",
                                            static_cast<int>(instance), status, SDGetErrorString(status),
                                            part_image(status != SDMGT_NONE)));
    return kUpdateFailed;
  }
  close_flow_report(0, multi_port ? "Flash update complete. Changes have been saved to the HBA port(s)."
                                  : "Flash update complete. Changes have been saved to all ports of this HBA.");
  return 0;
}

// Writes one region with a single call, for whole, firmware and boot requests. In contrast to
// OptionROMRegionUpdate, a whole image goes out as one region instead of being split by the
// layout, and the room behind a shorter file is filled with zeros before any adapter data is
// merged in.
int doOptionROMUpdate(SDMDevice* device, const char* path) {
  open_flow_report(device);
  if (device == nullptr) {
    close_flow_report(kNoAdapter, "Unable to locate the specified HBA!");
    return kNoAdapter;
  }
  const std::string model = model_of(device);
  const unsigned long instance = device->DeviceNumber;
  const SubsystemIds ids = nvram_ids(device);
  const char* file_name = path == nullptr ? "" : path;
  std::vector<std::uint8_t> file;
  if (int rc = path == nullptr ? kFileOpen : read_file(path, file); rc != 0) {
    std::string message;
    if (rc == kFileCorrupted)
      message = format("Selected file (%s) appears to be corrupted!", file_name);
    else if (rc == kNoMemory)
      message = "Unable to allocate memory for read buffer!";
    else if (rc == kFileOpen)
      message = format("Unable to open boot/multi-boot image file (%s)!", file_name);
    else
      message = validation_message(rc, file_name, instance, model);
    close_flow_report(rc, message);
    return rc;
  }
  // Taken before the validation, which replaces a missing region with the whole-flash one; the
  // starting size below depends on what was really asked.
  const std::int32_t asked = request_region(0);
  int rc = validateUpdateMultibootOptionROM(ids.ssdid, ids.ssvid, file.data(), static_cast<std::uint32_t>(file.size()),
                                            model.c_str(), device->DeviceChipProperty.DeviceID, 0);
  if (rc != 0 && rc != 28) {
    close_flow_report(rc, rc == 11 ? format("Incorrect file for HBA instance %lu - %s (ssvid or ssvid)!", instance,
                                            model.c_str())
                                   : validation_message(rc, file_name, instance, model));
    return rc;
  }
  const std::int32_t region = request_region(0);
  if (region != kRegionWhole && region != kRegionFirmware && region != kRegionBoot) {
    close_flow_report(kWholeWrongSize, format(kWrongData, file_name, instance, model.c_str()));
    return kWholeWrongSize;
  }
  // The size of the matching layout row replaces this starting value. Without such a row, a
  // 0x100000 byte whole file exceeds 0x20000 and a 0x40000 byte boot file exceeds 0, so the size
  // test refuses both.
  std::uint32_t size = asked == 0 ? 0x20000 : 0;
  const LayoutRows layout = read_layout_rows(device, "doOptionROMUpdate");
  for (const LayoutRow& r : layout.rows)
    if (r.region == static_cast<std::uint32_t>(region)) size = r.size;
  if (size < file.size()) {
    close_flow_report(kWholeWrongSize, format(kWrongData, file_name, instance, model.c_str()));
    return kWholeWrongSize;
  }
  // A 0x30000 byte firmware file in a 0x40000 byte region is followed by 0x10000 zero bytes. The
  // size test above ensures the copy fits.
  std::vector<std::uint8_t> image(size, 0);
  std::memcpy(image.data(), file.data(), file.size());
  // What a whole image keeps of the adapter is read under its lock, held to
  // the write.
  const zvsettings::AdapterLock lock(device);
  if (region == kRegionWhole) {
    std::vector<std::uint8_t> current(size, 0);
    // A lock that could not be taken is turned into an error status, so a whole image is refused
    // the same way as after a failed read.
    const SDMGT_STATUS s = lock.held() ? sd_flash_calls().get_region(static_cast<int>(device->DeviceHandle), 0,
                                                                     current.data(), size,
                                                                     static_cast<std::uint32_t>(kRegionWhole))
                                       : SDMGT_CANNOT_RESERVE_MUTEX;
    if (s != SDMGT_NONE) {
      close_flow_report(kRegionUnreadable,
                        format("Error: Unable to retrieve supported flash region of current adapter (HBA port %d)!\n",
                               static_cast<int>(instance)));
      return kRegionUnreadable;
    }
    // The unused parts of a 1 MiB image keep what the adapter holds there.
    if (size >= kWholeSize) PreserveOptionROMUnusedData(image.data(), current.data());
  }
  const SDMGT_STATUS status =
      AppUpdateOptionRomEx(device, image.data(), static_cast<std::uint32_t>(region), size, 0);
  // There is just one write, and it may have stopped part-way, so the partial-image remark is
  // added to every failure here.
  if (status != SDMGT_NONE) {
    close_flow_report(kUpdateFailed, format("Flash update failed on this HBA (Instance %d) with error (0x%x) (%s)!%s",
                                            static_cast<int>(instance), status, SDGetErrorString(status),
                                            kPartImage));
    return kUpdateFailed;
  }
  close_flow_report(0, "Flash update complete. Changes have been saved to all ports of this HBA.");
  return 0;
}

// Walks the chain by the same rules as validateUpdateMultibootOptionROM, but only logs the images
// and changes nothing, neither the buffer nor the request. Returns 0 once the last image is
// reached, 22 for a bad signature or a chain that does not end properly, and 23 for a missing PCI
// data structure. The device is not used.
int ReadImagePciHeader(SDMDevice*, const std::uint8_t* buffer, std::uint32_t size) {
  std::uint32_t offset = 0;
  for (int n = 0; n < kMaxImages; ++n) {
    if (buffer == nullptr || offset >= size || size - offset < 0x1A) return kNoRomSignature;
    const std::uint8_t* image = buffer + offset;
    if (image[0] != 0x55 || image[1] != 0xAA) return kNoRomSignature;
    const std::uint32_t data_at = offset + (std::uint32_t{image[0x18]} | (std::uint32_t{image[0x19]} << 8));
    if (data_at > size || size - data_at < sizeof(Pci_Data_t) || std::memcmp(buffer + data_at, "PCIR", 4) != 0)
      return kNoPcir;
    Pci_Data_t d;
    std::memcpy(&d, buffer + data_at, sizeof d);
    switch (d.codetype) {
      case 0: TCLILogMessage(100, n == 0 ? "ReadImagePciHeader: Found 1st Bios image" : "ReadImagePciHeader: Found Bios image"); break;
      case 1: TCLILogMessage(100, "ReadImagePciHeader: Found FCode image"); break;
      case 3: TCLILogMessage(100, "ReadImagePciHeader: Found EFI image"); break;
      // An unknown code type is logged but is no refusal, and the walk goes on by the image's
      // length.
      default: TCLILogMessage(100, "ReadImagePciHeader: Unknown image code type (0x%x)!", d.codetype); break;
    }
    if ((d.indicator & 0x80) != 0) return 0;
    const std::uint32_t length = std::uint32_t{d.imagelength} * kRomUnit;
    // An image that fills the rest of the buffer without the last-image bit is refused too,
    // because the next header would lie outside.
    if (length == 0 || length >= size - offset) return kNoRomSignature;
    offset += length;
  }
  return kNoRomSignature;
}

}  // extern "C"
