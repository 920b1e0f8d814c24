// Flash layout and region access: the Gen2 chips' layout table cached per
// device, the region-number tables, the raw address map of the older chips,
// and region reads and writes in 16 KB chunks.
#include <cstring>
#include <memory>

#include "zv/bytes.h"
#include "zv/export.h"
#include "zvutil.h"

// One slot per device, indexed by the position in the region-number tables and not by the order of
// rows in flash. A nonzero begin_address in row 0 marks the slot as loaded.
ZV_EXPORT FlashLayoutTableEntry g_Gen2FlashLayoutTable[isdm::kDeviceCount][isdm::kFltRows] = {};

// Each row pairs its own position with a region code. fill_layout_slot relies on that position:
// the code in row i decides what lands in row i of the slot. 0xFF ends the list, so nothing after
// it would be used.
ZV_EXTERN_C ZV_EXPORT const std::uint32_t g_Gen2RegionNumbers[isdm::kFltRows][2] = {
    {0, 0x65},  {1, 0x6E},  {2, 0x69},  {3, 0x6A},  {4, 0x63},  {5, 0x6F},  {6, 0x74},  {7, 0x75},  {8, 0x07},
    {9, 0x4F},  {10, 0x2E}, {11, 0x83}, {12, 0x82}, {13, 0x76}, {14, 0x14}, {15, 0x16}, {16, 0x15}, {17, 0x17},
    {18, 0x29}, {19, 0x2A}, {20, 0x81}, {21, 0x26}, {22, 0x77}, {23, 0x2B}, {24, 0x70}, {25, 0x71}, {26, 0x91},
    {27, 0x72}, {28, 0x8E}, {29, 0x73}, {30, 0x93}, {31, 0x85}, {32, 0xA7}, {33, 0xA8}, {34, 0x1A}, {35, 0x1B},
    {36, 0x1C}, {37, 0x80}, {38, 0x18}, {39, 0x51}, {40, 0x52}, {41, 0x53}, {42, 0x58}, {43, 0x84}, {44, 0x97},
    {45, 0x98}, {46, 0x00}, {47, 0x00}, {48, 0x00}, {49, 0x00}, {50, 0x00}, {51, 0xFF},
};

// The numbering for models 8442 and 8342. The same code can sit elsewhere than in the table above:
// 0x07 is at position 8 there and at 46 here. An index is therefore meaningful only together with
// the model.
ZV_EXTERN_C ZV_EXPORT const std::uint32_t g_Gen2BirchRegionNumbers[isdm::kFltRows][2] = {
    {0, 0x65},  {1, 0x6E},  {2, 0x69},  {3, 0x6A},  {4, 0x63},  {5, 0x6F},  {6, 0x97},  {7, 0x75},  {8, 0x2E},
    {9, 0x4F},  {10, 0xA2}, {11, 0x83}, {12, 0x82}, {13, 0x76}, {14, 0x00}, {15, 0x00}, {16, 0x15}, {17, 0x17},
    {18, 0x29}, {19, 0x2A}, {20, 0x81}, {21, 0x26}, {22, 0x77}, {23, 0x2B}, {24, 0x70}, {25, 0x71}, {26, 0x91},
    {27, 0x72}, {28, 0x8E}, {29, 0x73}, {30, 0x93}, {31, 0x85}, {32, 0xA7}, {33, 0xA8}, {34, 0x1A}, {35, 0x1B},
    {36, 0x1C}, {37, 0x80}, {38, 0x18}, {39, 0x51}, {40, 0x52}, {41, 0x53}, {42, 0x58}, {43, 0x84}, {44, 0x00},
    {45, 0x98}, {46, 0x07}, {47, 0xA4}, {48, 0x01}, {49, 0x14}, {50, 0x16}, {51, 0xFF},
};

namespace {

// Largest piece of flash data moved by one request in the region and image calls.
constexpr std::uint32_t kChunk = 16384;
constexpr std::uint32_t kBounce = 32768;
// Four chunks of 16 KB make a group of 64 KB, which sets the option bits in
// zvutil_setFlashInRegionV2.
constexpr int kChunksPerSector = 4;
// Position 4 holds code 0x63 in both region tables, so one index serves every Gen2 model.
constexpr std::int32_t kChapRegionIndex = 4;
constexpr std::uint32_t kRegionNumberEnd = 0xFF;

// Memory from izvutil_ZMalloc has to go back through izvutil_Free, not through delete.
struct Freer {
  void operator()(void* p) const { izvutil_Free(p); }
};
// Frees on every return path but does not wipe. Buffers that may carry region bytes use Wiped
// instead.
template <typename T>
using Owned = std::unique_ptr<T, Freer>;

// A buffer that may carry a region's bytes, the CHAP region's secrets
// among them: wiped before it is freed.
using isdm::Wiped;

// Does not check the index, so callers run device_index_ok first. The answer depends on the
// entry's hbaModel, which OSD_OpenDevice fills in.
bool gen2(SDMGT_HANDLE device) { return zvutil_IsiSCSIGen2ChipSupported(globalDevice[device].hbaModel) != 0; }

// Returns a pointer to rows of two numbers, each being a position and a code.
const std::uint32_t (*region_table(std::int32_t model))[2] {
  return model == isdm::kModel8442 || model == isdm::kModel8342 ? g_Gen2BirchRegionNumbers : g_Gen2RegionNumbers;
}

bool slot_loaded(SDMGT_HANDLE device) { return g_Gen2FlashLayoutTable[device][0].begin_address != 0; }

// Loads the slot when asked or when it was never loaded; a failed load is
// the caller's failure, so no lookup answers from rows that were never read.
SDMGT_STATUS ensure_loaded(SDMGT_HANDLE device, std::int32_t refresh) {
  // A nonzero refresh forces a new read from flash even when the slot is filled.
  if (refresh == 0 && slot_loaded(device)) return SDMGT_NONE;
  return updateGen2FlashLayoutTable(device);
}

struct OldArea {
  std::int32_t model;  // 0x4022 also stands for 0x4032
  std::uint32_t area;
  // base0 is for physical port 0 and base1 for any other port. last is the highest offset allowed
  // in the area, not an address.
  std::uint32_t base0, base1, last;
};

// On the 4022 the two ports' copies of areas 4, 5 and 0x07000000 lie 0x8000 apart. With a last
// offset of 0x7FFF they meet without overlapping. On the 4010 both ports use the same addresses.
constexpr OldArea kOldAreas[] = {
    {isdm::kModel4010, 1, 0x80000, 0x80000, 0xBFFFF},     {isdm::kModel4010, 2, 0x140000, 0x140000, 0xBFFFF},
    {isdm::kModel4010, 4, 0x50000, 0x50000, 0xFFFF},      {isdm::kModel4010, 5, 0x40000, 0x40000, 0x7FFF},
    {isdm::kModel4022, 1, 0xC0000, 0xC0000, 0x7FFFF},     {isdm::kModel4022, 2, 0x140000, 0x140000, 0x7FFFF},
    {isdm::kModel4022, 4, 0xB0000, 0xB8000, 0x7FFF},      {isdm::kModel4022, 5, 0xA0000, 0xA8000, 0x7FFF},
    {isdm::kModel4022, 0x07000000, 0xA0000, 0xA8000, 0x7FFF},
};

}  // namespace

namespace isdm {

// Accepts versions 1 to 255. The header is checked before its length field is used to size the
// allocation.
bool layout_header_ok(const FlashLayoutTableHeader& h) { return h.fltVersion != 0 && h.fltVersion <= 0xFF; }

// Sorts the rows read from flash into the order of the model's region table. For each position it
// looks up the code and takes the first flash row carrying it. A code that flash does not list
// leaves its slot row as it was.
void fill_layout_slot(std::span<const std::uint8_t> rows, std::int32_t model, FlashLayoutTableEntry* slot) {
  const std::uint32_t (*numbers)[2] = region_table(model);
  // Whole rows only; bytes left over at the end are ignored.
  const std::size_t count = rows.size() / sizeof(FlashLayoutTableEntry);
  for (int index = 0; index < kFltRows; ++index) {
    const std::uint32_t code = numbers[index][1] & 0xFF;
    // The end marker stops the walk before it can be matched against a flash row.
    if (code == kRegionNumberEnd) break;
    for (std::size_t r = 0; r < count; ++r) {
      const std::size_t at = r * sizeof(FlashLayoutTableEntry);
      std::uint8_t row_code = 0, attribute = 0;
      std::uint32_t size = 0, begin = 0, end = 0;
      // Within a flash row the code is at byte 0, the attribute at 2, and size, begin and end
      // follow at 4, 8 and 12, low byte first.
      if (!zv::read_u8(rows, at, row_code) || row_code != code) continue;
      zv::read_u8(rows, at + 2, attribute);
      zv::read_u32_le(rows, at + 4, size);
      zv::read_u32_le(rows, at + 8, begin);
      zv::read_u32_le(rows, at + 12, end);
      FlashLayoutTableEntry& e = slot[index];
      e.region_code = row_code;
      e.attribute = attribute;
      e.size = size;
      e.begin_address = begin;
      e.end_address = end;
      break;
    }
  }
}

}  // namespace isdm

// Reads the header, checks it, then reads the rows it announces and sorts them into the device's
// slot. The slot is written only after both reads succeeded, so a failed refresh keeps the rows
// loaded earlier.
ZV_API SDMGT_STATUS updateGen2FlashLayoutTable(SDMGT_HANDLE device) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  const auto dev = static_cast<std::int32_t>(device);
  FlashLayoutTableHeader header{};
  SDMGT_STATUS rc = SDGetDataPassthru(device, isdm::kRawFlash, sizeof header, 0, isdm::kFltAddress, &header);
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "updateGen2FlashLayoutTable: Error Reading Flash Layout Table Header, status=0x%x\n", rc);
    return rc;
  }
  if (!isdm::layout_header_ok(header)) {
    ISDM_TRACE(dev, 0x50, "updateGen2FlashLayoutTable: Error in Flash Layout Table Header Version=0x%x\n",
               header.fltVersion);
    return 0xFFFFFFFFu;
  }
  // The header gives the length in 4-byte words: a length of 8 means 32 bytes.
  const std::uint32_t bytes = 4u * header.fltLength;
  Owned<std::uint8_t> rows(static_cast<std::uint8_t*>(izvutil_ZMalloc(bytes)));
  if (!rows) {
    ISDM_TRACE(dev, 0x50, "updateGen2FlashLayoutTable: Error allocating memory for Flash Layout Table, status=0x%x\n",
               SDMGT_OUT_OF_MEMORY);
    return SDMGT_OUT_OF_MEMORY;
  }
  // The rows follow the header directly in flash.
  rc = SDGetDataPassthru(device, isdm::kRawFlash, bytes, 0, isdm::kFltAddress + sizeof header, rows.get());
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "updateGen2FlashLayoutTable: Error Reading Flash Layout Table, status=0x%x\n", rc);
    return rc;
  }
  // The model selects the region table, so hbaModel must be known by now, or the rows land at the
  // positions of another model.
  isdm::fill_layout_slot(std::span<const std::uint8_t>(rows.get(), bytes), globalDevice[device].hbaModel,
                         g_Gen2FlashLayoutTable[device]);
  return SDMGT_NONE;
}

// Copies the cached slot, loading it first if needed. A buffer shorter than the slot gets only the
// beginning, and *rows counts the whole rows that fit.
ZV_API SDMGT_STATUS GetGen2FlashLayoutTable(SDMGT_HANDLE device, std::uint32_t length, void* buffer,
                                           std::uint32_t* rows, std::int32_t refresh) {
  if (buffer == nullptr) {
    SDfprintfND(__FILE__, __LINE__, 0x50, "GetGen2FlashLayoutTable: Invalid Parameter null FLT Entry structure\n");
    return SDMGT_INVALID_PARAMETER;
  }
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  // Cleared before the load, so after a failure the caller finds zeros and not old content; *rows
  // is then left unset.
  std::memset(buffer, 0, length);
  SDMGT_STATUS rc = ensure_loaded(device, refresh);
  if (rc != SDMGT_NONE) return rc;
  const std::uint32_t n = length < sizeof g_Gen2FlashLayoutTable[0] ? length : sizeof g_Gen2FlashLayoutTable[0];
  std::memcpy(buffer, g_Gen2FlashLayoutTable[device], n);
  if (rows != nullptr) *rows = n / sizeof(FlashLayoutTableEntry);
  return SDMGT_NONE;
}

// The common way to a single row: the region calls and the port lookups below all come through
// here, so the range check and the loading are done in one place.
ZV_API SDMGT_STATUS GetGen2FlashLayoutEntryByIndex(SDMGT_HANDLE device, std::int32_t index,
                                                  FlashLayoutTableEntry* entry, std::int32_t refresh) {
  if (entry == nullptr) {
    SDfprintfND(__FILE__, __LINE__, 0x50, "GetGen2FlashLayoutEntry: Invalid Parameter null FLT Entry structure\n");
    return SDMGT_INVALID_PARAMETER;
  }
  // getRegionIndex's not-found marker, which region_row passes on unchecked, is turned into an
  // error by this check.
  if (index < 0 || index > isdm::kFltLastIndex) {
    SDfprintfND(__FILE__, __LINE__, 0x50, "GetGen2FlashLayoutEntry: Invalid Parameter Region=0x%x\n",
                static_cast<unsigned>(index));
    return SDMGT_INVALID_PARAMETER;
  }
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  SDMGT_STATUS rc = ensure_loaded(device, refresh);
  if (rc != SDMGT_NONE) return rc;
  *entry = g_Gen2FlashLayoutTable[device][index];
  return SDMGT_NONE;
}

// Turns a region code into its position in the device's slot. When flash lists code 0x63, for
// example, the answer is 4 on every Gen2 model, since both tables place it there.
ZV_API std::int32_t getRegionIndex(SDMGT_HANDLE device, std::uint32_t code) {
  // Region codes are a byte wide: a wider one names no region, never the one
  // its low byte names.
  if (!isdm::device_index_ok(device) || code > 0xFF) return isdm::kFltNotFound;
  // The first lookup by code on a fresh device must find its regions too.
  if (!slot_loaded(device)) updateGen2FlashLayoutTable(device);
  // The first match wins, so a code that appears twice resolves to the lower position.
  for (int i = 0; i <= isdm::kFltLastIndex; ++i)
    if (g_Gen2FlashLayoutTable[device][i].region_code == (code & 0xFF)) return i;
  return isdm::kFltNotFound;
}

// Answers from the fixed table without a device, so it needs no loaded slot. It does not cover
// models 8442 and 8342, for which the next function is meant: index 8 gives 0x07 here and 0x2E
// there.
ZV_API SDMGT_STATUS getGen2FLTRegionNumberFromIndex(std::int32_t index, std::uint32_t* code) {
  if (index < 0 || index > isdm::kFltLastIndex || code == nullptr) return SDMGT_INVALID_PARAMETER;
  *code = g_Gen2RegionNumbers[index][1];
  return SDMGT_NONE;
}

// The counterpart for the models that region_table maps to the Birch table.
ZV_API SDMGT_STATUS getGen2BirchFLTRegionNumberFromIndex(std::int32_t index, std::uint32_t* code) {
  if (index < 0 || index > isdm::kFltLastIndex || code == nullptr) return SDMGT_INVALID_PARAMETER;
  *code = g_Gen2BirchRegionNumbers[index][1];
  return SDMGT_NONE;
}

// Translates an area and offset into a raw flash address for the older chips. On a Gen2 chip it
// returns success without writing *raw, so callers preset the value.
ZV_API SDMGT_STATUS zvutil_GetDevRawFlashOffset(SDMGT_HANDLE device, std::uint32_t area, std::uint32_t offset,
                                               std::uint32_t* raw) {
  if (!isdm::device_index_ok(device) || raw == nullptr) return SDMGT_INVALID_PARAMETER;
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  if (gen2(device)) return SDMGT_NONE;
  // The 4032 has no rows of its own and uses those of the 4022.
  const std::int32_t model = e.hbaModel == isdm::kModel4032 ? isdm::kModel4022 : e.hbaModel;
  for (const OldArea& a : kOldAreas) {
    if (a.model != model || a.area != area) continue;
    // An offset beyond the area falls back to its start. For area 4 on port 1 of a 4022, offset
    // 0x100 gives 0xB8100, while 0x8000 exceeds 0x7FFF and gives 0xB8000.
    const std::uint32_t base = e.physicalPortNum != 0 ? a.base1 : a.base0;
    *raw = base + (offset > a.last ? 0 : offset);
    return SDMGT_NONE;
  }
  ISDM_TRACE(static_cast<std::int32_t>(device), 0x50, "zvutil_GetDevRawFlashOffset() failed, invalid area type = 0x%x\n",
             area);
  return SDMGT_INVALID_REQUEST;
}

// Takes the begin address of the row at position 2, which has code 0x69 in both region tables, and
// adds the port's share. *raw is written only on success.
ZV_API SDMGT_STATUS zvutil_GetInitFWRawAddress(SDMGT_HANDLE device, std::uint32_t* raw) {
  if (!isdm::device_index_ok(device) || raw == nullptr) return SDMGT_INVALID_PARAMETER;
  if (!gen2(device)) {
    ISDM_TRACE(static_cast<std::int32_t>(device), 0x50, "Exit: zvutil_GetInitFWRawAddress, rc=0x%x\n",
               SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
    return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  }
  // Every port other than 0 gets the block 0x8000 further on: a region beginning at 0x40000 gives
  // 0x48000.
  FlashLayoutTableEntry row{};
  SDMGT_STATUS rc = GetGen2FlashLayoutEntryByIndex(device, 2, &row, 0);
  if (rc != SDMGT_NONE) return rc;
  *raw = row.begin_address + (globalDevice[device].physicalPortNum != 0 ? 0x8000u : 0u);
  return SDMGT_NONE;
}

// Picks the region that belongs to the device's physical port and returns its code, size and
// start. After a failure past the parameter check, *code is 0 while the other two outputs are
// untouched.
ZV_API SDMGT_STATUS zvutil_GetDCBXPortRegion(SDMGT_HANDLE device, std::uint32_t* code, std::uint32_t* size,
                                            std::uint32_t* begin) {
  if (!isdm::device_index_ok(device) || code == nullptr || size == nullptr || begin == nullptr)
    return SDMGT_INVALID_PARAMETER;
  *code = 0;
  if (!gen2(device)) {
    ISDM_TRACE(static_cast<std::int32_t>(device), 0x50, "Exit: zvutil_GetDCBXPortRegion, rc=0x%x\n",
               SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
    return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  }
  // Port number to table position. Both region tables hold the same codes at these four positions
  // (0x76, 0x85, 0xA7, 0xA8), so no choice by model is needed.
  static constexpr std::int32_t kByPort[] = {13, 31, 32, 33};
  const std::int32_t port = globalDevice[device].physicalPortNum;
  // Guards the array above: the port number comes from the device entry and could lie outside 0 to
  // 3.
  if (port < 0 || port > 3) return SDMGT_FAILED;
  FlashLayoutTableEntry row{};
  SDMGT_STATUS rc = GetGen2FlashLayoutEntryByIndex(device, kByPort[port], &row, 0);
  if (rc != SDMGT_NONE) return rc;
  *code = row.region_code;
  *size = row.size;
  *begin = row.begin_address;
  return SDMGT_NONE;
}

// Either output may be null, but not both. The index is checked further down, by
// GetGen2FlashLayoutEntryByIndex.
ZV_API SDMGT_STATUS zvutil_GetFLT_RegionCodeFromRegionIndex(SDMGT_HANDLE device, std::int32_t index,
                                                           std::uint32_t* code, FlashLayoutTableEntry* entry) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_PARAMETER;
  if (!gen2(device)) return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  if (code == nullptr && entry == nullptr) return SDMGT_INVALID_PARAMETER;
  FlashLayoutTableEntry row{};
  // Cleared before the lookup, so a failed call leaves an empty row and not an old one.
  if (entry != nullptr) std::memset(entry, 0, sizeof *entry);
  SDMGT_STATUS rc = GetGen2FlashLayoutEntryByIndex(device, index, &row, 0);
  if (rc != SDMGT_NONE) return rc;
  if (code != nullptr) *code = row.region_code;
  if (entry != nullptr) *entry = row;
  return SDMGT_NONE;
}

// Reads one flash area into the caller's record, which serves as request and answer at once. The
// type the caller sets is translated first; the read then goes through the driver API or through
// the ioctl, depending on the device's mode.
ZV_API SDMGT_STATUS zvutil_GetFLASH(SDMGT_HANDLE device, FLASHIMAGEISCSI* record) {
  const auto dev = static_cast<std::int32_t>(device);
  ISDM_TRACE(dev, 4, "Enter: zvutil_GetFLASH\n");
  if (record == nullptr) {
    ISDM_TRACE(dev, 0x50, "zvutil_GetFLASH: Null parameter\n");
    return SDMGT_INVALID_REQUEST;
  }
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  // The translated type replaces the caller's in the record: 5 goes out as 2, and 2 given as input
  // means another area. Set AreaType again before reusing a record.
  switch (record->AreaType) {
    case 1:
      record->AreaType = 1;
      record->dataLen = kChunk;
      break;
    case 2:
      record->AreaType = 3;
      record->TypeOffset = 0x03000000;
      record->dataLen = 132;
      break;
    case 5:
      record->AreaType = 2;
      record->dataLen = kChunk;
      break;
    case 3:
    case 4:
      return SDMGT_INVALID_REQUEST;
    default:
      ISDM_TRACE(dev, 0x50, "zvutil_GetFLASH() failed, invalid area type = 0x%x\n", record->AreaType);
      return SDMGT_INVALID_REQUEST;
  }
  SDMGT_STATUS rc;
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  // The driver API takes a raw address, so the area and offset are converted first. The ioctl is
  // handed the area type itself.
  if (e.isDRVAPIMode != 0) {
    std::uint32_t raw = 0;
    rc = zvutil_GetDevRawFlashOffset(device, record->AreaType, record->TypeOffset, &raw);
    std::uint32_t got = 0;
    if (rc == SDMGT_NONE)
      rc = IFILDGetRawFlashData(static_cast<std::uint32_t>(e.ILDHandle), record->options, raw, record->dataLen, &got,
                                record->data);
    // A short read leaves the tail of the record from before: never taken
    // for the flash's content.
    if (rc == SDMGT_NONE && got < record->dataLen) {
      ISDM_TRACE(dev, 0x50, "zvutil_GetFLASH: short read, %u of %u bytes\n", got, record->dataLen);
      rc = SDMGT_FAILED;
    }
  } else {
    std::uint32_t got = 0;
    rc = OSD_ioctl(device, isdm::kIntGetData, 1, record, sizeof(INTFLASHISCSI), record, sizeof(INTFLASHISCSI), &got, 0,
                   0, isdm::kDirBoth, nullptr);
  }
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "zvutil_GetFLASH: ioctl failed, rc = %x\n", rc);
    return rc;
  }
  if (record->AreaType != 1 && record->AreaType != 2 && record->AreaType != 5) return SDMGT_INVALID_REQUEST;
  ISDM_TRACE(dev, 1024, "Exit: zvutil_GetFLASH: ret = %x\n", 0u);
  return SDMGT_NONE;
}

// Writes an image in chunks through the caller's request structure, whose data, length, options
// and offset are overwritten each time. An empty image sends nothing and succeeds.
ZV_API SDMGT_STATUS zvutil_setFlashImage(SDMGT_HANDLE device, INTFLASHISCSI* request, const FLASHIMAGEISCSI* image) {
  const auto dev = static_cast<std::int32_t>(device);
  ISDM_TRACE(dev, 4, "Enter: zvutil_setFlashImage\n");
  if (!isdm::device_index_ok(device) || request == nullptr || image == nullptr) return SDMGT_INVALID_PARAMETER;
  Owned<std::uint8_t> work(static_cast<std::uint8_t*>(izvutil_ZMalloc(sizeof(INTFLASHISCSI))));
  if (!work) return SDMGT_OUT_OF_MEMORY;
  // The image's length field is the caller's; never read past its data.
  const std::uint32_t total = image->dataLen < sizeof image->data ? image->dataLen : sizeof image->data;
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  for (std::uint32_t sent = 0; sent < total;) {
    // A total of 40000 bytes goes out as 16384, 16384 and 7232.
    const std::uint32_t n = total - sent < kChunk ? total - sent : kChunk;
    std::memcpy(request->data, image->data + sent, n);
    request->dataLen = n;
    request->options = image->options;
    // The target offset advances with the bytes sent, while the image's options are repeated
    // unchanged for every chunk.
    request->TypeOffset = image->TypeOffset + sent;
    SDMGT_STATUS rc;
    if (e.isDRVAPIMode != 0) {
      rc = IFILDSetRawFlashData(static_cast<std::uint32_t>(e.ILDHandle), request->options, request->TypeOffset, n,
                                request->data);
    } else {
      std::uint32_t got = 0;
      rc = OSD_ioctl(device, isdm::kIntSetData, 1, request, sizeof *request, nullptr, 0, &got, 0, 0, isdm::kDirRequest,
                     nullptr);
    }
    // The first failure ends the loop; chunks sent before it are not undone.
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 0x50, "zvutil_setFlashImage: ioctl failed.\n");
      return rc;
    }
    sent += n;
  }
  ISDM_TRACE(dev, 1024, "Exit: zvutil_setFlashImage: ret = %x\n", 0u);
  return SDMGT_NONE;
}

namespace {

// A slot that cannot be loaded fails the region call with the load's status.
SDMGT_STATUS region_row(SDMGT_HANDLE device, std::uint32_t code, FlashLayoutTableEntry* row) {
  // Loading comes first because getRegionIndex does not report a failed load.
  SDMGT_STATUS rc = ensure_loaded(device, 0);
  if (rc != SDMGT_NONE) return rc;
  const std::int32_t index = getRegionIndex(device, code);
  return GetGen2FlashLayoutEntryByIndex(device, index, row, 0);
}

}  // namespace

// Reads a region, or part of one, in chunks through a scratch buffer. A request reaching past the
// region's end is shortened, not refused. If a chunk fails, the earlier chunks are already in the
// buffer and the rest is zero.
ZV_API SDMGT_STATUS zvutil_GetFlashInRegionV2(SDMGT_HANDLE device, std::uint32_t code, std::uint32_t length,
                                             std::uint32_t offset, std::int32_t verbose, void* buffer) {
  const auto dev = static_cast<std::int32_t>(device);
  ISDM_TRACE(dev, 4, "Enter: zvutil_GetFlashRegion\n");
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (!gen2(device)) {
    ISDM_TRACE(dev, 0x50, "Exit: zvutil_GetFlashRegion - NON-VALID Adapter TYPE: ret = 0x%x\n",
               SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
    return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  }
  FlashLayoutTableEntry row{};
  SDMGT_STATUS rc = region_row(device, code, &row);
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 0x50, "Exit: zvutil_GetFlashRegion - Unable to get FLT Entry: ret = 0x%x\n", rc);
    return rc;
  }
  if (verbose != 0) {
    ISDM_TRACE(dev, 0x400,
               "****iSCSI ZVFU-GetFlash Device=%d, Region=0x%x, RegionStartAddress=0x%x, RegionLength=0x%x, "
               "RegionEndAddr=0x%x\n",
               dev, code, row.begin_address, row.size, row.end_address);
    ISDM_TRACE(dev, 0x400, "****iSCSI ZVFU-GetFlash Start=0x%x, Length=0x%x, Last=0x%x\n", row.begin_address + offset,
               length, row.begin_address + offset + length - 1);
  }
  ISDM_TRACE(dev, 0x400, "zvutil_GetFlashRegion - Region=0x%x, StartAddr=0x%x, RegionLen=0x%x, RelOffset=0x%x\n", code,
             row.begin_address, row.size, offset);
  // Checked only after the region size was traced, so a call without a buffer still logs the size
  // needed.
  if (buffer == nullptr) {
    ISDM_TRACE(dev, 0x50, "Exit: zvutil_GetFlashRegion, RegionSize=0x%x - buffer is NULL\n", row.size);
    return SDMGT_BUFFER_TOO_SMALL;
  }
  // Only what lies inside the region is read.
  if (offset > row.size) return SDMGT_DATA_OVERRUN;
  // The check above keeps this subtraction from wrapping. An offset equal to the size leaves 0
  // bytes, and the call succeeds without a read.
  std::uint32_t count = row.size - offset;
  if (length < count) {
    ISDM_TRACE(dev, 0x400,
               "zvutil_GetFlashRegion, RegionSize=0x%x - buffer too small=0x%x, Limiting the size of Region Read\n",
               row.size, length);
    // With a region of 0x10000 bytes and offset 0xC000, 0x4000 bytes remain. A length of 0x8000
    // reads those 0x4000, and a length of 0x1000 reads only 0x1000.
    count = length;
  }
  Wiped<std::uint8_t, kBounce> bounce(static_cast<std::uint8_t*>(izvutil_ZMalloc(kBounce)));
  if (!bounce) return SDMGT_OUT_OF_MEMORY;
  // The full length is cleared, so the part of the buffer beyond the region's end reads as zeros.
  std::memset(buffer, 0, length);
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::uint32_t done = 0;
  for (int k = 0; done < count; ++k) {
    const std::uint32_t n = count - done < kChunk ? count - done : kChunk;
    // Layout rows hold addresses within flash; kRawFlash is passed to the read separately.
    const std::uint32_t at = row.begin_address + offset + done;
    ISDM_TRACE(dev, 0x400,
               "ReadFlashRegion:ChunkNum=%d, ChunkSize=0x%x, CommitOpt=%d, bytesYetToSend=0x%x, offSet=0x%x, "
               "Device=%d\n",
               k, n, 0, count - done, at, dev);
    rc = SDGetDataPassthru(device, isdm::kRawFlash, n, 0, at, bounce.get());
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 0x50, "zvutil_GetFlashRegion: Error Reading Flash Data, status=0x%x\n", rc);
      return rc;
    }
    std::memcpy(out + done, bounce.get(), n);
    done += n;
  }
  ISDM_TRACE(dev, 0x400, "zvutil_GetFlashRegion - Region=0x%x, StartAddr=0x%x, RegionLen=0x%x, RelOffset=0x%x\n", code,
             row.begin_address, row.size, offset);
  // The CHAP region holds secrets: its bytes never reach the trace.
  if (getRegionIndex(device, code) != kChapRegionIndex) {
    // At most the first 25 bytes are traced, and never more than were read.
    for (std::uint32_t i = 0; i < 25 && i < count; ++i) ISDM_TRACE(dev, 0x1000, "***FlashData=0x%x  **\n", out[i]);
  }
  ISDM_TRACE(dev, 1024, "Exit: zvutil_GetFlashRegion: ret = %x\n", 0u);
  return SDMGT_NONE;
}

// Writes a span inside one region. A span that does not fit is refused before anything is sent,
// unlike the read, which shortens it. A failure in the middle leaves the earlier chunks written.
ZV_API SDMGT_STATUS zvutil_setFlashInRegionV2(SDMGT_HANDLE device, std::uint32_t code, std::uint32_t length,
                                             std::uint32_t offset, std::int32_t verbose, const void* buffer) {
  const auto dev = static_cast<std::int32_t>(device);
  ISDM_TRACE(dev, 4, "Enter: zvutil_setFlashRegion\n");
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (!gen2(device)) return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  Wiped<std::uint8_t, kBounce> work(static_cast<std::uint8_t*>(izvutil_ZMalloc(kBounce)));
  // The request carries a copy of each chunk, so it is wiped on release like the read's scratch
  // buffer.
  Wiped<INTFLASHISCSI> req(static_cast<INTFLASHISCSI*>(izvutil_ZMalloc(sizeof(INTFLASHISCSI))));
  if (!work || !req) return SDMGT_OUT_OF_MEMORY;
  FlashLayoutTableEntry row{};
  SDMGT_STATUS rc = region_row(device, code, &row);
  if (rc != SDMGT_NONE) return rc;
  if (verbose != 0) {
    ISDM_TRACE(dev, 0x400,
               "****iSCSI ZVFU-SetFlash Device=%d, Region=0x%x, RegionStartAddress=0x%x, RegionLength=0x%x, "
               "RegionEndAddr=0x%x\n",
               dev, code, row.begin_address, row.size, row.end_address);
    ISDM_TRACE(dev, 0x400, "****iSCSI ZVFU-SetFlash Start=0x%x, Length=0x%x, Last=0x%x\n", row.begin_address + offset,
               length, row.begin_address + offset + length - 1);
  }
  ISDM_TRACE(dev, 0x400, "*Before Flash Written: Region=0x%x  StartAddr=0x%x; RegionLength=0x%x, Offset=0x%x**\n", code,
             row.begin_address, row.size, offset);
  // The whole span must lie inside the region, or the write lands in the next one.
  if (buffer == nullptr || offset > row.size || length > row.size - offset) return SDMGT_DATA_OVERRUN;
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  std::uint32_t sent = 0;
  for (int k = 0; sent < length; ++k) {
    const std::uint32_t n = length - sent < kChunk ? length - sent : kChunk;
    const bool last = sent + n >= length;
    // Bit 1 marks the first chunk of each group of four, bit 2 the last chunk of a group or of the
    // whole write. 100000 bytes make seven chunks with options 1, 0, 0, 2, 1, 0, 2; a single chunk
    // gets 3. Groups are counted from the start of the write, not from the flash address.
    std::uint32_t options = 0;
    if (k % kChunksPerSector == 0) options |= 1;
    if (last || (k + 1) % kChunksPerSector == 0) options |= 2;
    const std::uint32_t at = row.begin_address + offset + sent;
    ISDM_TRACE(dev, 0x400,
               "ChunkNum=%d, ChunkSize=0x%x, chunksPerSector=%d, CommitOpt=%d, bytesYetToSend=0x%x, bytesSent=0x%x, "
               "offSet=0x%x, Device=%d\n",
               k, n, kChunksPerSector, static_cast<int>(options), length - sent, sent, at, dev);
    std::memcpy(req->data, in + sent, n);
    req->dataLen = n;
    req->options = options;
    // This request has no separate field for the base, so kRawFlash is added to the address; the
    // region read passes the two apart.
    req->TypeOffset = isdm::kRawFlash + at;
    if (e.isDRVAPIMode != 0) {
      rc = IFILDSetRawFlashData(static_cast<std::uint32_t>(e.ILDHandle), options, req->TypeOffset, n, req->data);
    } else {
      std::uint32_t got = 0;
      rc = OSD_ioctl(device, isdm::kIntSetData, 1, req.get(), sizeof(INTFLASHISCSI), nullptr, 0, &got, 0, 0,
                     isdm::kDirRequest, nullptr);
    }
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 0x50, "zvutil_setFlashImage: ioctl failed.\n");
      return rc;
    }
    sent += n;
  }
  ISDM_TRACE(dev, 1024, "Exit: zvutil_setFlashRegion: ret = %x\n", 0u);
  return SDMGT_NONE;
}

// Reads from the start of the region without the verbose trace. A length larger than the region is
// allowed, and the surplus is zeroed.
ZV_API SDMGT_STATUS zvutil_GetFlashRegion(SDMGT_HANDLE device, std::uint32_t code, std::uint32_t length, void* buffer) {
  return zvutil_GetFlashInRegionV2(device, code, length, 0, 0, buffer);
}

// The same read from a given offset, counted from the region's start and not from the start of
// flash.
ZV_API SDMGT_STATUS zvutil_GetFlashInRegion(SDMGT_HANDLE device, std::uint32_t code, std::uint32_t length,
                                           std::uint32_t offset, void* buffer) {
  return zvutil_GetFlashInRegionV2(device, code, length, offset, 0, buffer);
}

// Writes from the start of the region. The length must not exceed the region's size, or nothing is
// written.
ZV_API SDMGT_STATUS zvutil_setFlashRegion(SDMGT_HANDLE device, std::uint32_t code, std::uint32_t length,
                                         const void* buffer) {
  return zvutil_setFlashInRegionV2(device, code, length, 0, 0, buffer);
}

// The same write at an offset within the region; offset and length together must stay inside it.
ZV_API SDMGT_STATUS zvutil_setFlashInRegion(SDMGT_HANDLE device, std::uint32_t code, std::uint32_t length,
                                           std::uint32_t offset, const void* buffer) {
  return zvutil_setFlashInRegionV2(device, code, length, offset, 0, buffer);
}
