#pragma once
// Builders for multi-image flash files: the image layout table with the
// components it points at, the flash layout table locator, and the adapter
// identity inside an x86 BIOS image of a ROM chain. Offsets are the
// simulator's own.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zvsim/images.h"

namespace zvsim::fixtures {

// ---- Image layout table ------------------------------------------------------

struct IltComponent {
  std::uint16_t region_type = 0;
  Bytes data;
  std::array<std::uint8_t, 3> version{};  // major, minor, update
  std::uint16_t card_types = 0;           // bit 15 the swap bit
  std::uint16_t chip_revision = 0;        // 0: any
  std::optional<std::uint32_t> offset;    // written instead of where it lies
  std::optional<std::uint32_t> size;      // written instead of data.size()
  static IltComponent of(std::uint16_t region_type, Bytes data, std::uint16_t chip_revision = 0) {
    IltComponent c;
    c.region_type = region_type;
    c.data = std::move(data);
    c.chip_revision = chip_revision;
    return c;
  }
};

struct IltCardEntry {
  std::uint16_t vendor = 0;
  std::uint16_t device = 0;
  std::uint16_t ssvid = 0xFFFF;
  std::uint16_t ssdid = 0xFFFF;
  static IltCardEntry of(std::uint16_t vendor, std::uint16_t device, std::uint16_t ssvid = 0xFFFF,
                         std::uint16_t ssdid = 0xFFFF) {
    return {vendor, device, ssvid, ssdid};
  }
};

struct IltCardList {
  std::uint16_t card_type = 0;  // 0: a default list
  std::vector<IltCardEntry> entries;
  std::optional<std::uint16_t> count;  // written instead of entries.size()
  static IltCardList of(std::uint16_t card_type, std::vector<IltCardEntry> entries) {
    return {card_type, std::move(entries), std::nullopt};
  }
};

struct IltStamp {
  std::uint16_t year = 2020;
  std::uint8_t month = 1, day = 1, hour = 0, minute = 0;
  std::uint8_t source = 1, originator = 1;
};

// The table (header, one 32-byte entry per component, the time stamp, the
// card-type header and lists) followed by the components in order.
struct IltFile {
  std::string signature = "ZFIM";
  std::uint16_t version = 1;
  std::array<std::uint8_t, 3> image_version{};
  // Header bytes 16-19: the build month, day and year; 21-24: the family
  // firmware version (major, minor, build, sub-minor).
  std::uint8_t build_month = 0, build_day = 0;
  std::uint16_t build_year = 0;
  std::array<std::uint8_t, 4> ffv{};
  std::vector<IltComponent> components;
  IltStamp stamp;
  std::vector<IltCardList> lists;
  std::optional<std::uint16_t> entries;       // numOfEntries instead of components + 1
  std::optional<std::uint16_t> list_count;    // noCardTypeList instead of lists.size()
  std::optional<std::uint16_t> table_length;  // instead of the table's size
  std::optional<std::uint16_t> checksum;      // instead of the one that sums to 0
  std::size_t table_size() const;
  Bytes bytes() const;
};

// ---- Flash layout table locator ------------------------------------------------

// 16 bytes: the signature, the table's flash address in two halves, and a
// checksum that makes the eight words sum to 0 unless one is given.
Bytes flt_locator(std::uint32_t address, const std::string& signature = "ZFLT",
                  std::optional<std::uint16_t> checksum = std::nullopt);

// ---- Adapter identity of an x86 BIOS image --------------------------------------

struct BiosIdentity {
  std::string hw_type;  // four characters at 9
  std::uint8_t type_code = 0;
  std::optional<std::uint16_t> svid;  // "SVID" at 0x1c, the ID at 0x20
  std::uint16_t device_id = 0;        // at 0x2a
  bool common = false;                // "MODL" at 0x40
  std::string model;                  // at 0x44
};

// Writes the identity into the image that starts at offset of chain and makes
// the image sum to 0 again as rom_chain does. The image's PCI data structure
// must lie past 0x60 (RomImage::pcir_offset).
void put_bios_identity(Bytes& chain, std::size_t offset, const BiosIdentity& id);

}  // namespace zvsim::fixtures
