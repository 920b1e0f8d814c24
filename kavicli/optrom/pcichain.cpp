// PCI expansion-ROM chains of the main library. Reads are bounded by the
// bytes the caller hands in with the chain, never by a length read from it.
#include "optrom/pcichain.h"

#include <cstring>

#include "core/corelog.h"
#include "core/coreutil_flash.h"
#include "core/logmessage.h"
#include "optrom/bootimage.h"
#include "zv/bytes.h"
#include "zv/maker.h"

namespace {

constexpr int kLog = 100;
constexpr std::uint32_t kRomUnit = 512;
// The indicator is at offset 21 of the PCI data structure, so 22 bytes cover the device id, image
// length, code type and last-image flag that a walk needs.
constexpr std::size_t kDataUsed = 22;  // up to and with the indicator byte
// A status the two rewrite functions return; that it equals kDataUsed has no meaning.
constexpr std::uint8_t kBrokenChain = 22;

bool has_rom_signature(const std::uint8_t* buf, std::uint32_t size) {
  return buf != nullptr && size >= 2 && buf[0] == 0x55 && buf[1] == 0xAA;
}

// The ROM header and, when it lies inside the image's bytes and starts with
// "PCIR", the data structure; bytes of either past the end read as 0.
bool read_image(const std::uint8_t* buf, std::uint32_t size, Pci_Header_t& h, Pci_Data_t& d) {
  // Both outputs are cleared first, so a refusal or a short copy leaves zeros and no stale bytes
  // from the image before.
  h = Pci_Header_t{};
  d = Pci_Data_t{};
  // The two bytes of the data offset must be present before they are read below; a shorter buffer
  // leaves both outputs zero.
  if (!has_rom_signature(buf, size) || size < offsetof(Pci_Header_t, dataoffset) + 2) return false;
  std::memcpy(&h, buf, std::min<std::size_t>(sizeof h, size));
  const std::size_t at = zvpci_chg_endian(buf + offsetof(Pci_Header_t, dataoffset), 2);
  // The offset comes from the image itself and may point anywhere. With 512 bytes, offset 28 needs
  // bytes up to 50 and passes, while offset 500 would need 522 and is refused. The subtraction in
  // the copy below relies on this check.
  if (!zv::in_bounds(size, at, kDataUsed)) return false;
  std::memcpy(&d, buf + at, std::min<std::size_t>(sizeof d, size - at));
  // On a wrong signature d already holds the copied bytes, so callers must go by the result and
  // not by what d contains.
  return std::memcmp(d.signature, "PCIR", 4) == 0;
}

// Device ids 1 to 3 mark data or firmware blocks, and a code type above 3 has no handler in the
// walks; either one ends a chain as invalid.
bool is_boot_image(const Pci_Data_t& d) { return IsDriverImage(&d) && d.codetype <= 3; }

// Chooses how strict validate_chain is: NIC fails on a refused image, FCoE and ISCSI run the EFI
// and FCode checks but ignore their results, and NICPartition looks at the chain's shape alone.
enum class Protocol { FCoE, ISCSI, NIC, NICPartition };

// Walks image by image until one carries the last-image flag. Returns 1 for a good chain and 0 for
// a bad one, the reverse of the rewrite functions, where 0 is success.
int validate_chain(const std::uint8_t* buf, std::uint32_t size, std::uint16_t deviceID, Protocol proto,
                   const char* name) {
  char hw[8];
  std::snprintf(hw, sizeof hw, "%04X", deviceID);
  std::uint32_t pos = 0;
  bool found_last = false;
  // The cap ends a walk over a chain that never sets the last flag; it then counts as not found.
  for (int n = 0; n < zv::optrom::kMaxChainImages; ++n) {
    zv::optrom::ChainImage im;
    // The size left cannot wrap below zero, because chain_image accepts only lengths that fit in
    // it. When the images use up the buffer without a last flag, 0 bytes remain and the signature
    // test fails.
    if (buf == nullptr || !zv::optrom::chain_image(buf + pos, size - pos, im)) {
      if (proto == Protocol::NIC) TCLILogMessage(kLog, "ValidateNICPciHeaders: [ERROR] Invalid PCI Image...");
      else if (proto == Protocol::ISCSI) TCLILogMessage(kLog, "ValidateiSCSIPciHeaders: Invalid PCI header!");
      break;
    }
    const std::uint8_t* image = buf + pos;
    const std::uint32_t len = im.length;
    if (proto == Protocol::NIC) {
      // Every refusal stops the walk short of the last image: the chain fails.
      const char* kind = nullptr;
      // chain_image lets through only code types 0 to 3, so one of the branches below always sets
      // kind before it is logged.
      int r = 0;
      if (IsBiosImage(&im.data)) kind = "BIOS", r = ValidateBIOS(image, len, deviceID);
      else if (IsPXEImage(&im.data)) kind = "PXE", r = ValidateBIOS(image, len, deviceID);
      else if (IsEfiImage(&im.data)) kind = "EFI", r = ValidateEFI(image, len, hw, 0);
      else if (IsFcodeImage(&im.data)) kind = "FCODE", r = ValidateNicFCode(image, len, deviceID);
      // ValidateBIOS gives 31 for an unreadable image and 10 for another device id, and
      // ValidateNicFCode gives 11; other codes fall to the general message below.
      if (r == 31) {
        TCLILogMessage(kLog, "ValidateNICPciHeaders: Invalid BIOS Boot code");
        break;
      }
      if (r == 10 || r == 11) {
        TCLILogMessage(kLog, "ValidateNICPciHeaders: Invalid SSID");
        break;
      }
      if (r != 0) {
        TCLILogMessage(kLog, "ValidateNICPciHeaders: %s image check failed (%d)", kind, r);
        break;
      }
      TCLILogMessage(kLog, "ValidateNICPciHeaders: NIC/%s Image OK", kind);
    } else if (proto != Protocol::NICPartition) {
      // As the flash-update library does, an EFI or FCode mismatch is logged
      // by its check and the walk goes on: only the chain's shape decides.
      if (IsEfiImage(&im.data)) ValidateEFI(image, len, hw, 0);
      else if (IsFcodeImage(&im.data)) validateFCode(image, len, hw, 0, 0);
    }
    // Tested after the checks, so a NIC chain whose final image is refused does not count as
    // complete.
    if (im.last) {
      found_last = true;
      break;
    }
    pos += len;
  }
  // Also logged when a NIC image was refused, so look at the message before it for the real cause.
  if (!found_last) TCLILogMessage(kLog, "%s: Last Image not found\n", name);
  return found_last;
}

// The rewritten chain walked again as the next rewrite, check or repair will
// walk it: a chain the rewrite left unwalkable is answered as broken, so no
// caller writes it.
int walked_again(const std::uint8_t* buf, std::uint32_t size, const char* who, int status) {
  // An earlier failure is passed on without a second walk. The buffer was patched in place, so
  // after a nonzero status it may hold a half-rewritten chain.
  if (status != 0 || GetBootCodeEnd(buf, size) != nullptr) return status;
  TCLILogMessage(kLog, "%s: the rewritten chain can no longer be walked!", who);
  return kBrokenChain;
}

}  // namespace

namespace zv::optrom {

// Reads one image at the start of buf; size is what remains of the whole chain. On false, length
// and last may be unset, though header and data may have been filled.
bool chain_image(const std::uint8_t* buf, std::uint32_t size, ChainImage& out) {
  if (!read_image(buf, size, out.header, out.data) || !is_boot_image(out.data)) return false;
  out.length = GetImageLength(&out.data);
  out.last = IsLastImage(&out.data) != 0;
  // A zero length would keep a walk on the same spot, and one beyond size would take it out of the
  // buffer. An imagelength of 128 means 65536 bytes, so it is refused when 60000 remain.
  return out.length != 0 && out.length <= size;
}

DefaultsCarried preserve_defaults(SDMDevice* device, const std::uint8_t* current, std::uint8_t* fresh,
                                  std::uint32_t size) {
  // Must be taken before the defaults are merged into fresh. A buffer that was no walkable chain
  // to begin with is then not reported as broken by the merge.
  const bool walked = GetBootCodeEnd(fresh, size) != nullptr;
  if (CorePreserveKXCDefaults(device, current, fresh, size) != 0) return DefaultsCarried::refused;
  if (walked && GetBootCodeEnd(fresh, size) == nullptr) {
    TCLILogMessage(kLog, "preserve_defaults: the BIOS defaults carried over break the boot-code chain!");
    return DefaultsCarried::chain_broken;
  }
  return DefaultsCarried::carried;
}

}  // namespace zv::optrom

extern "C" {

// Builds the value from single bytes, low byte first, so the host's byte order does not matter: 34
// 12 gives 0x1234. A null pointer or a size other than 2 gives 0, which looks the same as a real
// zero.
std::uint16_t zvpci_chg_endian(const std::uint8_t* tbuf, int size) {
  if (tbuf == nullptr || size != 2) return 0;
  return static_cast<std::uint16_t>(tbuf[0] | (tbuf[1] << 8));
}

// Names the three ids that IsDriverImage excludes; other ids give an empty string, so the log line
// stays printable.
const char* IdentityString(std::uint16_t did) {
  switch (did) {
    case 1: return "(VPD data)";
    case 2: return "(2200 firmware)";
    case 3: return "(2300 firmware)";
    default: return "";
  }
}

const char* TypeString(std::uint8_t code) {
  switch (code) {
    case 0: return "(Intel X86 PC compatible)";
    case 1: return "(PCI Open firmware)";
    case 2: return "(HP PA RISC)";
    case 3: return "(EFI driver)";
    default: return "";
  }
}

void PrintDataStructure(const Pci_Header_t*, const Pci_Data_t* p, int image) {
  if (p == nullptr) return;
  CoreLogMessage(kLog, "Image %d  %s", image, IsLastImage(p) ? "(Last)" : "(More)");
  // The signature has no terminating zero, hence the limit of four characters.
  CoreLogMessage(kLog, "Signature %.4s", p->signature);
  CoreLogMessage(kLog, "Vendor Id %04X", p->vid);
  CoreLogMessage(kLog, "Device Id %04X %s", p->did, IdentityString(p->did));
  // The bytes are printed in decimal: 0x0325 shows as 03.37.
  CoreLogMessage(kLog, "Revision  %02d.%02d", p->revisionlevel >> 8, p->revisionlevel & 0xFF);
  CoreLogMessage(kLog, "Length    %ld bytes", static_cast<long>(GetImageLength(p)));
  CoreLogMessage(kLog, "Code Type %02X  %s", p->codetype, TypeString(p->codetype));
}

// Returns 1 on a match, unlike memcmp. It compares as many bytes as value has characters, so
// signature must hold at least that many.
int CompareSignature(const std::uint8_t* signature, const char* value) {
  if (signature == nullptr || value == nullptr) return 0;
  return std::memcmp(signature, value, std::strlen(value)) == 0;
}

int IsVendorImage(const Pci_Data_t* data) { return data != nullptr && data->vid == zv::kMakerPciVendorId; }
int IsDriverImage(const Pci_Data_t* data) { return data != nullptr && !(data->did >= 1 && data->did <= 3); }
int IsBiosImage(const Pci_Data_t* data) { return data != nullptr && data->codetype == 0; }
int IsFcodeImage(const Pci_Data_t* data) { return data != nullptr && data->codetype == 1; }
int IsPXEImage(const Pci_Data_t* data) { return data != nullptr && data->codetype == 2; }
int IsEfiImage(const Pci_Data_t* data) { return data != nullptr && data->codetype == 3; }
// Bit 7 of the indicator marks the end of the chain.
int IsLastImage(const Pci_Data_t* data) { return data != nullptr && (data->indicator & 0x80) != 0; }
std::uint16_t GetDataOffset(const Pci_Header_t* header) { return header == nullptr ? 0 : header->dataoffset; }
std::uint16_t GetDataLength(const Pci_Data_t* data) { return data == nullptr ? 0 : data->pcidatalen; }
std::uint32_t GetImageLength(const Pci_Data_t* data) {
  // Widened before the multiplication; the largest count, 65535 units, gives 33553920 bytes and
  // still fits.
  return data == nullptr ? 0 : std::uint32_t{data->imagelength} * kRomUnit;
}

// File counterpart of read_image, returning 1 or 0. It needs both structures in full, so a data
// structure cut short by the end of the file is refused even if its first 22 bytes are there. On
// failure the outputs may be partly filled, and the file position has moved.
int GetFileImageHeader(std::FILE* fp, Pci_Header_t* header, Pci_Data_t* data, long start) {
  if (fp == nullptr || header == nullptr || data == nullptr || start < 0) return 0;
  if (std::fseek(fp, start, SEEK_SET) != 0) {
    TCLILogMessage(3, "Failed to wind file to header!");
    return 0;
  }
  if (std::fread(header, sizeof *header, 1, fp) != 1) {
    TCLILogMessage(3, "Failed to read header from file!");
    return 0;
  }
  if (header->signature[0] != 0x55 || header->signature[1] != 0xAA) {
    TCLILogMessage(3, "Failed to recognize header signature!");
    return 0;
  }
  // The data offset counts from the image, not from the file: an image at 0x10000 with offset 0x1C
  // has its data at 0x1001C.
  if (std::fseek(fp, start + static_cast<long>(header->dataoffset), SEEK_SET) != 0) {
    TCLILogMessage(3, "Failed to wind file to data!");
    return 0;
  }
  if (std::fread(data, sizeof *data, 1, fp) != 1) {
    TCLILogMessage(3, "Failed to read data from file!");
    return 0;
  }
  if (std::memcmp(data->signature, "PCIR", 4) != 0) {
    TCLILogMessage(3, "Failed to recognize data signature!");
    return 0;
  }
  return 1;
}

int IsThisPciImage(const std::uint8_t* buf, std::uint32_t size) {
  int ret = 0;
  if (buf != nullptr && size >= 2) TCLILogMessage(kLog, "IsThisPciImage: 0x%x%x", buf[0], buf[1]);
  Pci_Header_t h;
  Pci_Data_t d;
  if (has_rom_signature(buf, size)) {
    TCLILogMessage(kLog, "IsThisPciImage: PCI header OK");
    if (read_image(buf, size, h, d)) {
      TCLILogMessage(kLog, "IsThisPciImage: PCI signature OK");
      ret = is_boot_image(d);
    }
  }
  TCLILogMessage(kLog, "IsThisPciImage: return %d", ret);
  return ret;
}

// The result is in bytes, not sectors, and is not compared with size, so a caller must bound it
// before stepping. 0 means no readable image.
std::uint32_t ImageSectorLength(const std::uint8_t* buf, std::uint32_t size) {
  Pci_Header_t h;
  Pci_Data_t d;
  return read_image(buf, size, h, d) ? GetImageLength(&d) : 0;
}

// 0 can mean either that more images follow or that nothing readable is here; a walk needs another
// test to tell them apart.
int IsThisLastImage(const std::uint8_t* buf, std::uint32_t size) {
  Pci_Header_t h;
  Pci_Data_t d;
  return read_image(buf, size, h, d) && IsLastImage(&d);
}

// read_image has to be tested first, because the cleared data structure it leaves on failure has
// code type 0 and would pass for a BIOS image. This test and its siblings below look at the code
// type alone and accept device ids 1 to 3 too.
int IsThisBiosImage(const std::uint8_t* buf, std::uint32_t size) {
  Pci_Header_t h;
  Pci_Data_t d;
  return read_image(buf, size, h, d) && IsBiosImage(&d);
}

int IsThisFcodeImage(const std::uint8_t* buf, std::uint32_t size) {
  Pci_Header_t h;
  Pci_Data_t d;
  return read_image(buf, size, h, d) && IsFcodeImage(&d);
}

int IsThisEFIImage(const std::uint8_t* buf, std::uint32_t size) {
  Pci_Header_t h;
  Pci_Data_t d;
  return read_image(buf, size, h, d) && IsEfiImage(&d);
}

int IsThisPXEImage(const std::uint8_t* buf, std::uint32_t size) {
  Pci_Header_t h;
  Pci_Data_t d;
  return read_image(buf, size, h, d) && IsPXEImage(&d);
}

// Without a ROM signature neither output is touched. With one, header is written even if the data
// structure is unreadable, and data is written even when the result is 0 because the image is no
// boot image.
int GetHeaderAndData(const std::uint8_t* buf, std::uint32_t size, Pci_Header_t* header, Pci_Data_t* data) {
  if (!has_rom_signature(buf, size)) return 0;
  Pci_Header_t h;
  Pci_Data_t d;
  const bool ok = read_image(buf, size, h, d);
  if (header != nullptr) *header = h;
  if (!ok) return 0;
  if (data != nullptr) *data = d;
  return is_boot_image(d);
}

int ValidateBIOS(const std::uint8_t* buf, std::uint32_t size, std::uint16_t deviceID) {
  Pci_Header_t h;
  Pci_Data_t d;
  if (!read_image(buf, size, h, d)) return 31;
  // Birch NIC images serve every function of the chip.
  if (deviceID == 0x8030) return 0;
  // Comes after the read, so device 0x8030 still needs a readable image although its id is not
  // compared.
  return d.did == deviceID ? 0 : 10;
}

int ValidateNicFCode(const std::uint8_t* buf, std::uint32_t size, std::uint16_t deviceID) {
  if (!has_rom_signature(buf, size)) return 0;
  if (deviceID == 0x8030) return 0;
  Pci_Header_t h;
  Pci_Data_t d;
  if (!read_image(buf, size, h, d)) return 11;
  char image[8], adapter[8];
  // Both texts are lower case and padded to four digits, so they match exactly when the numbers
  // do: 0x0A3B gives 0a3b twice. A changed format on one side would refuse good images.
  std::snprintf(image, sizeof image, "%02x%02x", d.did >> 8, d.did & 0xFF);
  std::snprintf(adapter, sizeof adapter, "%04x", deviceID);
  return std::strcmp(image, adapter) == 0 ? 0 : 11;
}

// Returns the address just past the last image, or null if the chain cannot be walked to its last
// flag. Images of 0x10000 and 0x8000 bytes give buffer + 0x18000. The result may equal buffer +
// size, so it must not be read through.
const std::uint8_t* GetBootCodeEnd(const std::uint8_t* buffer, std::uint32_t size) {
  if (buffer == nullptr) return nullptr;
  std::uint32_t pos = 0;
  for (int n = 0; n < zv::optrom::kMaxChainImages; ++n) {
    zv::optrom::ChainImage im;
    if (!zv::optrom::chain_image(buffer + pos, size - pos, im)) return nullptr;
    pos += im.length;
    if (im.last) return buffer + pos;
  }
  return nullptr;
}

int ValidateFCoEPciHeaders(const std::uint8_t* buf, std::uint32_t size, std::uint16_t deviceID) {
  return validate_chain(buf, size, deviceID, Protocol::FCoE, "ValidateFCoEPciHeaders");
}
int ValidateiSCSIPciHeaders(const std::uint8_t* buf, std::uint32_t size, std::uint16_t deviceID) {
  return validate_chain(buf, size, deviceID, Protocol::ISCSI, "ValidateiSCSIPciHeaders");
}
int ValidateNICPciHeaders(const std::uint8_t* buf, std::uint32_t size, std::uint16_t deviceID) {
  return validate_chain(buf, size, deviceID, Protocol::NIC, "ValidateNICPciHeaders");
}
int ValidateNICPartitionPciHeaders(const std::uint8_t* buf, std::uint32_t size, std::uint16_t deviceID) {
  return validate_chain(buf, size, deviceID, Protocol::NICPartition, "ValidateNICPartitionHeaders");
}

// Patches the chain in place, image by image, and returns 0 on success. The ids arrive here as
// ssvid, ssdid, but the image functions below take ssdid first. The result is narrowed to eight
// bits, so their status codes have to stay below 256.
std::uint8_t UpdateAllPciHeaders(std::uint8_t* buf, std::uint32_t size, std::uint16_t ssvid, std::uint16_t ssdid,
                                 std::uint16_t deviceID, const char* model) {
  char type[16], hw[8];
  // Device 0x2532 gives KXC2532 for the patch calls and plain 2532 for the check.
  std::snprintf(type, sizeof type, "KXC%04X", deviceID);
  std::snprintf(hw, sizeof hw, "%04X", deviceID);
  TCLILogMessage(kLog, "UpdateAllPciHeaders: Entry for %s!", type);
  auto leave = [](int status) {
    TCLILogMessage(kLog, "UpdateAllPciHeaders: return %d", status);
    return static_cast<std::uint8_t>(status);
  };
  std::uint32_t pos = 0;
  for (int n = 0; n < zv::optrom::kMaxChainImages; ++n) {
    zv::optrom::ChainImage im;
    if (buf == nullptr || !zv::optrom::chain_image(buf + pos, size - pos, im)) return leave(kBrokenChain);
    std::uint8_t* image = buf + pos;
    int status = 0;
    if (IsBiosImage(&im.data)) {
      status = UpdateImage(ssdid, ssvid, image, im.length, model, type, 0);
      if (status != 0) {
        TCLILogMessage(kLog, "UpdateAllPciHeaders: Unable to update BIOS boot code");
        return leave(status);
      }
      // The patch changed bytes of the image, so the checksum comes after it and the check after
      // both; in another order Validate would not see the finished image.
      ComputeChecksum(1, image, im.length, 0);
      status = Validate(image, im.length, hw, 0);
      if (status != 0) {
        TCLILogMessage(kLog, "UpdateAllPciHeaders: Unable to Validate for BIOS");
        return leave(status);
      }
    } else if (IsPXEImage(&im.data)) {
      TCLILogMessage(kLog, "UpdateAllPciHeaders: Not Updating PXE Image");
    } else if (IsEfiImage(&im.data)) {
      status = UpdateImageEFI(ssdid, ssvid, image, im.length, type, 0);
      if (status != 0) {
        TCLILogMessage(kLog, "UpdateAllPciHeaders: Unable to update EFI boot code");
        return leave(status);
      }
    } else if (IsFcodeImage(&im.data)) {
      status = updateImageFCode(ssdid, ssvid, image, im.length, type, 0);
      if (status != 0) {
        TCLILogMessage(kLog, "UpdateAllPciHeaders: Unable to update FCode boot code");
        return leave(status);
      }
    }
    // The flag and length were read before the patch and steer this walk. If the patch altered
    // them in the buffer, only the second walk would notice.
    if (im.last) {
      TCLILogMessage(kLog, "UpdateAllPciHeaders: Last Image Updated");
      return leave(walked_again(buf, size, "UpdateAllPciHeaders", status));
    }
    pos += im.length;
  }
  // Reached when the image limit runs out without a last flag; the images passed so far have
  // already been patched.
  return leave(kBrokenChain);
}

// Follows the same steps and result codes as UpdateAllPciHeaders, but patches BIOS images through
// UpdateiSCSIImage. PXE images match no branch and pass unchanged with status 0.
std::uint8_t UpdateiSCSIPciHeaders(std::uint8_t* buf, std::uint32_t size, std::uint16_t ssvid, std::uint16_t ssdid,
                                   std::uint16_t deviceID, const char* model) {
  char type[16], hw[8];
  std::snprintf(type, sizeof type, "KXC%04X", deviceID);
  std::snprintf(hw, sizeof hw, "%04X", deviceID);
  auto leave = [](int status) {
    TCLILogMessage(kLog, "UpdateiSCSIPciHeaders: return %d", status);
    return static_cast<std::uint8_t>(status);
  };
  std::uint32_t pos = 0;
  for (int n = 0; n < zv::optrom::kMaxChainImages; ++n) {
    zv::optrom::ChainImage im;
    if (buf == nullptr || !zv::optrom::chain_image(buf + pos, size - pos, im)) {
      TCLILogMessage(kLog, "UpdateiSCSIPciHeaders: Invalid PCI header!");
      return leave(kBrokenChain);
    }
    std::uint8_t* image = buf + pos;
    int status = 0;
    if (IsBiosImage(&im.data)) {
      status = UpdateiSCSIImage(ssdid, ssvid, image, im.length, model, type, 0);
      if (status != 0) {
        TCLILogMessage(kLog, "UpdateiSCSIPciHeaders: [ERROR] ERROR_UNKNOWN_HBA");
        return leave(status);
      }
      // Needed after the patch and before Validate, for the same reason as in UpdateAllPciHeaders.
      ComputeChecksum(1, image, im.length, 0);
      status = Validate(image, im.length, hw, 0);
      if (status != 0) {
        TCLILogMessage(kLog, "UpdateiSCSIPciHeaders: Unable to Validate for BIOS");
        return leave(status);
      }
    } else if (IsEfiImage(&im.data) || IsFcodeImage(&im.data)) {
      status = IsEfiImage(&im.data) ? UpdateImageEFI(ssdid, ssvid, image, im.length, type, 0)
                                    : updateImageFCode(ssdid, ssvid, image, im.length, type, 0);
      // The first failure ends the rewrite, leaving earlier images patched and later ones
      // untouched.
      if (status != 0) {
        TCLILogMessage(kLog, "UpdateiSCSIPciHeaders: [ERROR] ERROR_UNKNOWN_HBA");
        return leave(status);
      }
    }
    if (im.last) {
      TCLILogMessage(kLog, "UpdateiSCSIPciHeaders: Last Image Udpated");
      return leave(walked_again(buf, size, "UpdateiSCSIPciHeaders", status));
    }
    // Uses the length read before the patch, which chain_image has already held to the bytes left.
    pos += im.length;
  }
  TCLILogMessage(kLog, "UpdateiSCSIPciHeaders: Invalid PCI header!");
  return leave(kBrokenChain);
}

}  // extern "C"
