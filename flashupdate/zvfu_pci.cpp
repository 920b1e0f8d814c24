// Chains of PCI expansion-ROM images (boot code): reading one image's ROM
// header and data structure, classifying it, walking a chain to its last
// image, checking a chain per protocol and rewriting it for an adapter. A walk
// is bounded by the region or component that holds the chain: an image of
// length 0 or one that reaches past that end makes the chain invalid.
#include <cstring>

#include "zv/maker.h"
#include "zvfu_lib.h"

namespace zv::fu {
namespace {

// A structure with fewer than 22 bytes left in the buffer is refused, so the image length, code
// type and indicator come from real bytes and not from the zero fill.
constexpr std::size_t kDataUsed = 22;  // up to and with the indicator byte

// The size test comes first, so an empty or one-byte buffer answers false without being indexed.
bool has_rom_signature(Bytes buf) { return buf.size() >= 2 && buf[0] == 0x55 && buf[1] == 0xAA; }

// The ROM header and, when it lies inside buf and starts with "PCIR", the
// data structure; bytes of the structure past buf read as 0.
bool read_image(Bytes buf, Pci_Header_t& h, Pci_Data_t& d) {
  // The two bytes of dataoffset must lie inside buf, or the offset used below would be the zero
  // fill. A shorter header is otherwise accepted and its tail reads as 0.
  if (!has_rom_signature(buf) || buf.size() < offsetof(Pci_Header_t, dataoffset) + 2) return false;
  h = Pci_Header_t{};
  std::memcpy(&h, buf.data(), std::min(sizeof h, buf.size()));
  const std::size_t at = h.dataoffset;
  // The first test keeps the subtraction from wrapping around when the offset lies past the end.
  // With a 512-byte buffer and an offset of 500, 12 bytes remain, fewer than 22, so the image is
  // refused. By then h is already filled, which zvfuGetHeaderAndData relies on.
  if (at > buf.size() || buf.size() - at < kDataUsed) return false;
  d = Pci_Data_t{};
  std::memcpy(&d, buf.data() + at, std::min(sizeof d, buf.size() - at));
  return std::memcmp(d.signature, "PCIR", 4) == 0;
}

// Device ids 1 to 3 mark VPD data or firmware and not a driver, so such an image is refused
// whatever its code type.
bool is_boot_image(const Pci_Data_t& d) { return zvfuIsDriverImage(d) && d.codetype <= 3; }

// One step of a chain walk: the image at rest, its length, whether it ends
// the chain. False when the image is no valid boot image or does not fit.
struct Step {
  Pci_Header_t h{};
  Pci_Data_t d{};
  std::size_t length = 0;
  bool last = false;
};
// Every chain walk in this code goes through here. On false, s may be partly filled and must not
// be used.
bool step_at(Bytes rest, Step& s) {
  if (!read_image(rest, s.h, s.d) || !is_boot_image(s.d)) return false;
  s.length = zvfuGetImageLength(s.d);
  s.last = zvfuIsLastImage(s.d) != 0;
  // A length of 0 would leave the walk on the same image forever. The upper bound lets callers
  // take rest.first(s.length) and add the length to their position without passing the end of the
  // buffer.
  return s.length != 0 && s.length <= rest.size();
}

// FCoE and ISCSI take the same path in validate_chain and differ only in the name logged.
// NICPartition checks the chain's structure and no image contents.
enum class Protocol { FCoE, ISCSI, NIC, NICPartition };

int validate_chain(Bytes buf, std::uint16_t deviceID, Protocol proto, const char* name) {
  char hw[8];
  std::snprintf(hw, sizeof hw, "%04X", deviceID);
  std::size_t pos = 0;
  bool found_last = false;
  bool invalid = false;
  while (true) {
    Step s;
    // The clamp keeps subspan within its precondition. When the images end exactly at the buffer's
    // end and none was marked last, rest is empty, step_at fails and the chain counts as invalid.
    const Bytes rest = buf.subspan(std::min(pos, buf.size()));
    if (!step_at(rest, s)) {
      invalid = true;
      break;
    }
    const Bytes image = rest.first(s.length);
    if (proto != Protocol::NICPartition) {
      // The BIOS test must come before the PXE test, because zvfuIsPXEImage also accepts code type
      // 0.
      if (zvfuIsBIOSImage(s.d)) {
        if (proto == Protocol::NIC) ValidateBIOS(image, deviceID);
      } else if (zvfuIsPXEImage(s.d)) {
        if (proto == Protocol::NIC) ValidateBIOS(image, deviceID);
      } else if (zvfuIsEfiImage(s.d)) {
        const int r = zvfuValidateEFI(image, hw, 0);
        // For NIC, a result of 11 stops the walk before found_last is set, so the chain is
        // answered as 0 and the "Last Image not found" message follows this one.
        if (proto == Protocol::NIC && r == 11) {
          zvfuLogMessage(0, "ValidateNICPciHeaders: Invalid SSID");
          break;
        }
      } else if (zvfuIsFcodeImage(s.d)) {
        if (proto == Protocol::NIC) ValidateNicFCode(image, deviceID);
        else zvfuValidateFCode(image, hw, 0, 0);
      }
    }
    if (s.last) {
      found_last = true;
      break;
    }
    pos += s.length;
  }
  if (!found_last) zvfuLogMessage(0, "%s: Last Image not found\n", name);
  return found_last && !invalid;
}

}  // namespace

// Reads two bytes as little-endian whatever the host's byte order: 0x34, 0x12 gives 0x1234. Any
// other size or a short buffer gives 0, which a caller can't tell from a stored 0.
std::uint16_t zvfu_zvpci_chg_endian(Bytes tbuf, int size) {
  if (size != 2 || tbuf.size() < 2) return 0;
  return static_cast<std::uint16_t>(tbuf[0] | (tbuf[1] << 8));
}

std::uint16_t zvfuGetDataOffset(const Pci_Header_t& header) { return header.dataoffset; }
std::uint16_t zvfuGetDataLength(const Pci_Data_t& data) { return data.pcidatalen; }
// The stored length counts units of kRomUnit. It is widened to 32 bits before the multiplication
// so that the byte count isn't cut to 16 bits.
std::uint32_t zvfuGetImageLength(const Pci_Data_t& data) { return std::uint32_t{data.imagelength} * kRomUnit; }

// Compares only as many bytes as value has, so a longer signature matches on its prefix. A null
// value or a signature shorter than value gives 0.
int zvfuCompareSignature(Bytes signature, const char* value) {
  if (value == nullptr) return 0;
  const std::size_t n = std::strlen(value);
  return signature.size() >= n && std::memcmp(signature.data(), value, n) == 0;
}

int zvfuIsVendorImage(const Pci_Data_t& data) { return data.vid == zv::kMakerPciVendorId; }
int zvfuIsDriverImage(const Pci_Data_t& data) { return !(data.did >= 1 && data.did <= 3); }
int zvfuIsBIOSImage(const Pci_Data_t& data) { return data.codetype == 0; }
int zvfuIsBiosImage(const Pci_Data_t& data) { return zvfuIsBIOSImage(data); }
int zvfuIsFcodeImage(const Pci_Data_t& data) { return data.codetype == 1; }
// True for code type 0 as well as 2, so callers that must tell BIOS from PXE have to test for BIOS
// first or compare the code type directly.
int zvfuIsPXEImage(const Pci_Data_t& data) { return data.codetype == 2 || data.codetype == 0; }
int zvfuIsEfiImage(const Pci_Data_t& data) { return data.codetype == 3; }
// Only the top bit counts: 0x80 ends the chain, 0x00 means another image follows.
int zvfuIsLastImage(const Pci_Data_t& data) { return (data.indicator & 0x80) != 0; }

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

// The result is in bytes, not sectors. It is 0 for an unreadable image and isn't checked against
// the size of buf, unlike the length step_at gives.
std::uint32_t ImageSectorLength(Bytes buf) {
  Pci_Header_t h;
  Pci_Data_t d;
  return read_image(buf, h, d) ? zvfuGetImageLength(d) : 0;
}

// A 0 means either that more images follow or that the image can't be read, so it isn't proof that
// another image exists.
int zvfuIsThisLastImage(Bytes buf) {
  Pci_Header_t h;
  Pci_Data_t d;
  return read_image(buf, h, d) && zvfuIsLastImage(d);
}

int zvfuIsThisBIOSImage(Bytes buf) {
  Pci_Header_t h;
  Pci_Data_t d;
  return read_image(buf, h, d) && zvfuIsBIOSImage(d);
}
int zvfuIsThisBiosImage(Bytes buf) { return zvfuIsThisBIOSImage(buf); }

int zvfuIsThisFcodeImage(Bytes buf) {
  Pci_Header_t h;
  Pci_Data_t d;
  return read_image(buf, h, d) && zvfuIsFcodeImage(d);
}

int zvfuIsThisPXEImage(Bytes buf) {
  Pci_Header_t h;
  Pci_Data_t d;
  return read_image(buf, h, d) && zvfuIsPXEImage(d);
}

int zvfuIsThisEFIImage(Bytes buf) {
  Pci_Header_t h;
  Pci_Data_t d;
  return read_image(buf, h, d) && zvfuIsEfiImage(d);
}

// Tests header, signature and kind only. An image that passes can still be refused by step_at for
// its length.
int zvfuIsThisPciImage(Bytes buf) {
  Pci_Header_t h;
  Pci_Data_t d;
  return read_image(buf, h, d) && is_boot_image(d);
}

// Either pointer may be null. Without the ROM signature neither output is touched. A 0 can also
// come after both were filled, when the structure reads well but isn't a boot image.
int zvfuGetHeaderAndData(Bytes buf, Pci_Header_t* header, Pci_Data_t* data) {
  Pci_Header_t h{};
  Pci_Data_t d{};
  if (!has_rom_signature(buf)) return 0;
  const bool ok = read_image(buf, h, d);
  // Copied before ok is tested, so the caller gets the header even when its data structure is
  // missing or malformed.
  if (header != nullptr) std::memcpy(header, &h, sizeof h);
  if (!ok) return 0;
  if (data != nullptr) std::memcpy(data, &d, sizeof d);
  return is_boot_image(d);
}

// Stricter than read_image about size, since both structures must be read in full, but it doesn't
// classify the image: 1 means only that both signatures matched. On failure the outputs may
// already be overwritten. The file stays open, with its position moved.
int zvfuGetFileImageHeader(std::FILE* fp, Pci_Header_t* header, Pci_Data_t* data, long start) {
  if (fp == nullptr || header == nullptr || data == nullptr || start < 0) return 0;
  if (std::fseek(fp, start, SEEK_SET) != 0) {
    zvfuLogMessage(0, "Failed to wind file to header!");
    return 0;
  }
  if (std::fread(header, sizeof *header, 1, fp) != 1) {
    zvfuLogMessage(0, "Failed to read header from file!");
    return 0;
  }
  if (header->signature[0] != 0x55 || header->signature[1] != 0xAA) {
    zvfuLogMessage(0, "Failed to recognize header signature!");
    return 0;
  }
  // The offset counts from the image's own start, not the file's: start 0x10000 with offset 0x1C
  // seeks to 0x1001C.
  if (std::fseek(fp, start + static_cast<long>(header->dataoffset), SEEK_SET) != 0) {
    zvfuLogMessage(0, "Failed to wind file to data!");
    return 0;
  }
  if (std::fread(data, sizeof *data, 1, fp) != 1) {
    zvfuLogMessage(0, "Failed to read data from file!");
    return 0;
  }
  if (std::memcmp(data->signature, "PCIR", 4) != 0) {
    zvfuLogMessage(0, "Failed to recognize data signature!");
    return 0;
  }
  return 1;
}

void zvfuPrintDataStructure(const Pci_Header_t&, const Pci_Data_t& p, int image) {
  zvfuLogMessage(0, "Image %d  %s", image, zvfuIsLastImage(p) ? "(Last)" : "(More)");
  // The precision limits the print to four characters, as the signature has no terminating zero.
  zvfuLogMessage(0, "Signature %.4s", p.signature);
  zvfuLogMessage(0, "Vendor Id %04X", p.vid);
  zvfuLogMessage(0, "Device Id %04X %s", p.did, IdentityString(p.did));
  // High and low byte are printed in decimal, so 0x0310 shows as 03.16.
  zvfuLogMessage(0, "Revision  %02d.%02d", p.revisionlevel >> 8, p.revisionlevel & 0xFF);
  zvfuLogMessage(0, "Length    %ld bytes", static_cast<long>(zvfuGetImageLength(p)));
  zvfuLogMessage(0, "Code Type %02X  %s", p.codetype, TypeString(p.codetype));
}

// Returns 0 for a match and 1 for a mismatch or unreadable image, the reverse of the zvfuIs...
// functions.
int ValidateBIOS(Bytes buf, std::uint16_t deviceID) {
  Pci_Header_t h;
  Pci_Data_t d;
  if (!read_image(buf, h, d)) return 1;
  return d.did == deviceID ? 0 : 1;
}

int ValidateNicFCode(Bytes buf, std::uint16_t deviceID) {
  // A buffer without the ROM signature gives 0 here, the same answer as a match, whereas
  // ValidateBIOS gives 1 for it.
  if (!has_rom_signature(buf)) return 0;
  Pci_Header_t h;
  Pci_Data_t d;
  if (!read_image(buf, h, d)) return 1;
  char image[8], adapter[8];
  // Both ids become four lower-case hex digits, so 0x0A2B gives "0a2b" on either side and the text
  // comparison equals a numeric one.
  std::snprintf(image, sizeof image, "%02x%02x", d.did >> 8, d.did & 0xFF);
  std::snprintf(adapter, sizeof adapter, "%04x", deviceID);
  return std::strcmp(image, adapter) == 0 ? 0 : 1;
}

// Gives the offset just past the last image, so padding behind the chain isn't counted: images of
// 0x8000 and 0x4000 bytes give 0xC000. A chain that breaks before an image marked last gives
// nullopt, never a partial length.
std::optional<std::size_t> zvfuGetBootCodeEnd(Bytes buffer) {
  std::size_t pos = 0;
  while (true) {
    Step s;
    if (!step_at(buffer.subspan(std::min(pos, buffer.size())), s)) return std::nullopt;
    pos += s.length;
    if (s.last) return pos;
  }
}

// Like its three siblings below, returns 1 for a good chain and 0 for a broken one, while the
// update functions return 0 for success.
int zvfuValidateFCoEPciHeaders(Bytes buf, std::uint16_t deviceID) {
  return validate_chain(buf, deviceID, Protocol::FCoE, "ValidateFCoEPciHeaders");
}
int zvfuValidateiSCSIPciHeaders(Bytes buf, std::uint16_t deviceID) {
  return validate_chain(buf, deviceID, Protocol::ISCSI, "ValidateiSCSIPciHeaders");
}
int zvfuValidateNICPciHeaders(Bytes buf, std::uint16_t deviceID) {
  return validate_chain(buf, deviceID, Protocol::NIC, "ValidateNICPciHeaders");
}
int zvfuValidateNICPartitionPciHeaders(Bytes buf, std::uint16_t deviceID) {
  return validate_chain(buf, deviceID, Protocol::NICPartition, "ValidateNICPartitionHeaders");
}

namespace {

// The rewritten chain walked again as the next rewrite will walk it: a chain
// the rewrite left unwalkable is answered as broken, so no caller writes it.
int walked_again(Bytes buf, const char* who, int status) {
  // An earlier error passes through unchanged. The walk is only tested for having an end; where
  // that end lies doesn't matter here.
  if (status != 0 || zvfuGetBootCodeEnd(buf)) return status;
  zvfuLogMessage(0, "%s: the rewritten chain can no longer be walked!", who);
  return ZVFU_STATUS_ERROR_UPDATE_ISCSI_BOOT_CODE_REGION;
}

}  // namespace

// Rewrites the images in place, one after another, and returns 0 on success. The first failure
// ends the walk, but images already handled keep their changes, so after a nonzero status buf may
// hold a half-rewritten chain. Note that ssvid comes before ssdid here, while the per-image update
// calls take ssdid first.
std::uint8_t zvfuUpdateAllPciHeaders(MutableBytes buf, std::uint16_t ssvid, std::uint16_t ssdid,
                                     std::uint16_t deviceID, const char* model) {
  char type[16], hw[8];
  // Device id 0x0A2B gives the type "KXC0A2B" and the bare hex string "0A2B"; the update calls
  // take the first, zvfuValidate the second.
  std::snprintf(type, sizeof type, "KXC%04X", deviceID);
  std::snprintf(hw, sizeof hw, "%04X", deviceID);
  zvfuLogMessage(0, "UpdateAllPciHeaders: Entry for %s!", type);
  auto leave = [](int status) {
    zvfuLogMessage(0, "UpdateAllPciHeaders:.......Exit!");
    return static_cast<std::uint8_t>(status);
  };
  std::size_t pos = 0;
  while (true) {
    Step s;
    const MutableBytes rest = buf.subspan(std::min(pos, buf.size()));
    if (!step_at(rest, s)) return leave(ZVFU_STATUS_ERROR_UPDATE_ISCSI_BOOT_CODE_REGION);
    const MutableBytes image = rest.first(s.length);
    int status = 0;
    if (zvfuIsBIOSImage(s.d)) {
      status = zvfuUpdateImage(ssdid, ssvid, image, model, type, 0);
      if (status != 0) {
        zvfuLogMessage(0, "UpdateAllPciHeaders: Unable to update BIOS boot code");
        return leave(status);
      }
      // The checksum step has to follow the update, which changes the image, and come before
      // zvfuValidate examines the result.
      zvfuComputeChecksum(1, image, 0);
      status = zvfuValidate(image, hw, 0);
      if (status != 0) {
        zvfuLogMessage(0, "UpdateAllPciHeaders: Unable to Validate for BIOS");
        return leave(status);
      }
    } else if (s.d.codetype == 2) {
      zvfuLogMessage(0, "UpdateAllPciHeaders: Not Updating PXE Image");
    } else if (zvfuIsEfiImage(s.d)) {
      status = zvfuUpdateImageEFI(ssdid, ssvid, image, type, 0);
      if (status != 0) {
        zvfuLogMessage(0, "UUpdateAllPciHeaders: Unable to update EFI boot code");
        return leave(status);
      }
    } else if (zvfuIsFcodeImage(s.d)) {
      status = zvfuUpdateImageFCode(ssdid, ssvid, image, type, 0);
      if (status != 0) {
        zvfuLogMessage(0, "UpdateAllPciHeaders: Unable to update FCode boot code");
        return leave(status);
      }
    }
    // s was read before the image was rewritten, so the end of the chain and the step to the next
    // image follow the old header. That is why walked_again reads the finished buffer afresh.
    if (s.last) {
      zvfuLogMessage(0, "UpdateAllPciHeaders: Last Image Udpated");
      return leave(walked_again(buf, "UpdateAllPciHeaders", status));
    }
    pos += s.length;
  }
}

// The same walk as zvfuUpdateAllPciHeaders, with the same in-place changes and early exit, but
// BIOS images go through zvfuUpdateiSCSIImage. A change to the walking rules belongs in both.
std::uint8_t zvfuUpdateiSCSIPciHeaders(MutableBytes buf, std::uint16_t ssvid, std::uint16_t ssdid,
                                       std::uint16_t deviceID, const char* model) {
  char type[16], hw[8];
  std::snprintf(type, sizeof type, "KXC%04X", deviceID);
  std::snprintf(hw, sizeof hw, "%04X", deviceID);
  auto leave = [](int status) {
    // Logs the status as a full int, before the cast cuts it to eight bits.
    zvfuLogMessage(0, "UpdateiSCSIPciHeaders: return %d", status);
    return static_cast<std::uint8_t>(status);
  };
  std::size_t pos = 0;
  while (true) {
    Step s;
    const MutableBytes rest = buf.subspan(std::min(pos, buf.size()));
    if (!step_at(rest, s)) {
      zvfuLogMessage(0, "UpdateiSCSIPciHeaders: Invalid PCI header!");
      return leave(ZVFU_STATUS_ERROR_UPDATE_ISCSI_BOOT_CODE_REGION);
    }
    const MutableBytes image = rest.first(s.length);
    int status = 0;
    if (zvfuIsBIOSImage(s.d)) {
      status = zvfuUpdateiSCSIImage(ssdid, ssvid, image, model, type, 0);
      if (status != 0) {
        zvfuLogMessage(0, "UpdateiSCSIPciHeaders: [ERROR] ERROR_UNKNOWN_HBA");
        return leave(status);
      }
      zvfuComputeChecksum(1, image, 0);
      status = zvfuValidate(image, hw, 0);
      if (status != 0) {
        zvfuLogMessage(0, "UpdateiSCSIPciHeaders: Unable to Validate for BIOS");
        return leave(status);
      }
    } else if (s.d.codetype == 2) {
      // PXE images keep what they carry.
    } else if (zvfuIsEfiImage(s.d) || zvfuIsFcodeImage(s.d)) {
      // EFI and FCode images share one failure path, and neither gets the checksum and validation
      // steps that BIOS images go through here.
      status = zvfuIsEfiImage(s.d) ? zvfuUpdateImageEFI(ssdid, ssvid, image, type, 0)
                                   : zvfuUpdateImageFCode(ssdid, ssvid, image, type, 0);
      if (status != 0) {
        zvfuLogMessage(0, "UpdateiSCSIPciHeaders: [ERROR] ERROR_UNKNOWN_HBA");
        return leave(status);
      }
    }
    if (s.last) {
      zvfuLogMessage(0, "UpdateiSCSIPciHeaders: Last Image Udpated");
      return leave(walked_again(buf, "UpdateiSCSIPciHeaders", status));
    }
    // step_at has limited the length to what remained, so pos can reach the end of buf but not
    // pass it.
    pos += s.length;
  }
}

}  // namespace zv::fu
