// The Gen2 chips' flash layout cache and region reads and writes against the
// simulated flash: where the table comes from, what each lookup gives, and
// that a region write stays in its region.
#include <gtest/gtest.h>

#include <vector>

#include "iscsi_host.h"
#include "zvsim/images.h"

namespace {

using iscsitest::IscsiHost;
using iscsitest::kGen2Regions;
using zvsim::IscsiDriver;

// The handle differs from the port number 1 given to open(), so code that took one for the other
// would pick the wrong slot or port.
constexpr SDMGT_HANDLE kPort = 2;

// Fixture with one open 8242 port. The tests share the cache g_Gen2FlashLayoutTable, which has a
// set of rows for each handle; a lookup that finds no rows loads them from the simulated flash
// first.
class Regions : public IscsiHost {
 protected:
  void SetUp() override {
    IscsiHost::SetUp();
    open(kPort, "zva4xxx", 1, isdm::kModel8242, 1);
  }
  // The layout header at 0x3F1000 rewritten with this version.
  void header_version(std::uint16_t v) { put_flash("ZVGEN2", 0x3F1000, {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}); }
};

TEST_F(Regions, TheCacheLoadsFromTheLayoutTable) {
  // The 0xEE fill tells a row written as zeros, such as row 1 below, from one never written.
  std::vector<std::uint8_t> buf(isdm::kFltRows * 16, 0xEE);
  std::uint32_t rows = 0;
  ASSERT_EQ(GetGen2FlashLayoutTable(kPort, static_cast<std::uint32_t>(buf.size()), buf.data(), &rows, 0), 0u);
  // The table has 52 rows, but lookups by index refuse 51 and up.
  EXPECT_EQ(rows, 52u);
  // Both reads were raw flash reads at the table: the header, then the rows.
  auto seen = flash_requests(0x10);
  ASSERT_EQ(seen.size(), 2u);
  // Raw addresses are 0x8E000000 plus the flash offset, here 0x3F1000. The header takes 8 bytes,
  // so the rows are read from 0x3F1008.
  EXPECT_EQ(seen[0].address, 0x8E3F1000u);
  EXPECT_EQ(seen[0].data_length, 8u);
  EXPECT_EQ(seen[1].address, 0x8E3F1008u);

  struct Case {
    int index;
    std::uint8_t code;
    std::uint32_t begin, size;
  } cases[] = {
      {ISCSI_PARAMETERS, 0x65, 0x100000, 0x10000}, {2, 0x69, 0x110000, 0x10000}, {4, 0x63, 0x280000, 0x5B000},
      {10, 0x2E, 0x170000, 0x8000},                 {BOARD_CONFIG, 0x71, 0x160000, 0x1000},
      {44, 0x97, 0x180000, 0x8000},
      {1, 0, 0, 0},  // 0x6E is not in this flash
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    FlashLayoutTableEntry e{};
    // Rows are 16 bytes each, so row 10 starts at byte 160. The copy avoids reading a struct
    // through a byte pointer.
    std::memcpy(&e, buf.data() + 16 * c.index, sizeof e);
    EXPECT_EQ(e.region_code, c.code);
    EXPECT_EQ(e.begin_address, c.begin);
    EXPECT_EQ(e.size, c.size);
    // The end address is inclusive: 0x160000 with size 0x1000 ends at 0x160FFF. An absent region
    // has end 0, not the 0xFFFFFFFF that 0 + 0 - 1 would give.
    EXPECT_EQ(e.end_address, c.size != 0 ? c.begin + c.size - 1 : 0u);
    if (c.code != 0) {
      EXPECT_EQ(getRegionIndex(kPort, c.code), c.index);
    }
  }
  // Later lookups are served from the cache.
  IscsiDriver::clear_requests();
  FlashLayoutTableEntry e{};
  EXPECT_EQ(GetGen2FlashLayoutEntryByIndex(kPort, 3, &e, 0), 0u);
  EXPECT_EQ(e.region_code, 0x6A);
  EXPECT_TRUE(flash_requests(0x10).empty());
  // A short buffer takes what fits.
  std::vector<std::uint8_t> small(100, 0xEE);
  ASSERT_EQ(GetGen2FlashLayoutTable(kPort, 100, small.data(), &rows, 0), 0u);
  // Only whole rows are counted, 100 / 16 = 6, but all 100 bytes are filled: the comparison below
  // also covers the first 4 bytes of the seventh row.
  EXPECT_EQ(rows, 6u);
  EXPECT_TRUE(std::equal(small.begin(), small.end(), buf.begin()));
}

TEST_F(Regions, TheBirchTableMapsTheSameCodesElsewhere) {
  // getRegionIndex picks its map by the port's model, so changing the model is enough. On the
  // 8242, code 0x2E is row 10 and 0x97 is row 44.
  globalDevice[kPort].hbaModel = isdm::kModel8342;
  EXPECT_EQ(getRegionIndex(kPort, 0x2E), 8);
  EXPECT_EQ(getRegionIndex(kPort, 0x97), 6);
  EXPECT_EQ(getRegionIndex(kPort, 0x65), 0);
  std::uint32_t code = 0;
  // The two index-to-code functions take no port, so each keeps to its own map whatever the model
  // is: index 10 is 0xA2 in one and 0x2E in the other.
  EXPECT_EQ(getGen2BirchFLTRegionNumberFromIndex(10, &code), 0u);
  EXPECT_EQ(code, 0xA2u);
  EXPECT_EQ(getGen2FLTRegionNumberFromIndex(10, &code), 0u);
  EXPECT_EQ(code, 0x2Eu);
  EXPECT_EQ(getGen2FLTRegionNumberFromIndex(51, &code), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(getGen2BirchFLTRegionNumberFromIndex(-1, &code), SDMGT_INVALID_PARAMETER);
}

TEST_F(Regions, LookupsRefuseBadArgumentsBeforeReading) {
  FlashLayoutTableEntry e{};
  EXPECT_EQ(GetGen2FlashLayoutEntryByIndex(kPort, -1, &e, 1), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(GetGen2FlashLayoutEntryByIndex(kPort, 51, &e, 1), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(GetGen2FlashLayoutEntryByIndex(kPort, 0, nullptr, 1), SDMGT_INVALID_PARAMETER);
  std::uint32_t rows = 0;
  EXPECT_EQ(GetGen2FlashLayoutTable(kPort, 16, nullptr, &rows, 1), SDMGT_INVALID_PARAMETER);
  // The log must hold no request of any kind, not just no flash reads.
  EXPECT_TRUE(IscsiDriver::requests().empty());
}

TEST_F(Regions, ABadHeaderFailsTheLookupThatLoads) {
  // header_version writes the low byte first, so 0x100 is stored as 00 01, which is version 1 with
  // its bytes swapped. A reader with the wrong byte order would accept it.
  for (std::uint16_t version : {0, 0x100}) {
    SCOPED_TRACE(version);
    // Blank rows force the next lookup to read the flash; with rows in the cache the bad header
    // would never be seen.
    std::memset(g_Gen2FlashLayoutTable, 0, sizeof g_Gen2FlashLayoutTable);
    header_version(version);
    FlashLayoutTableEntry e{};
    EXPECT_EQ(updateGen2FlashLayoutTable(kPort), 0xFFFFFFFFu);
    EXPECT_EQ(GetGen2FlashLayoutEntryByIndex(kPort, 0, &e, 0), 0xFFFFFFFFu);
    std::vector<std::uint8_t> buf(16);
    EXPECT_EQ(zvutil_GetFlashRegion(kPort, 0x65, 16, buf.data()), 0xFFFFFFFFu);
    // A failed load leaves the cache blank, which is why the read after the header is repaired
    // below loads it again and succeeds.
    EXPECT_EQ(g_Gen2FlashLayoutTable[kPort][0].begin_address, 0u);
  }
  header_version(1);
  std::vector<std::uint8_t> buf(16);
  EXPECT_EQ(zvutil_GetFlashRegion(kPort, 0x65, 16, buf.data()), 0u);
}

TEST_F(Regions, TheFirstCallByCodeWorks) {
  const auto data = pattern(0x1000, 5);
  put_flash("ZVGEN2", 0x160000, data);
  std::vector<std::uint8_t> buf(0x1000);
  // No lookup comes before this in the test: the read by code has to load the table itself before
  // it can find 0x71 at 0x160000.
  EXPECT_EQ(zvutil_GetFlashRegion(kPort, 0x71, 0x1000, buf.data()), 0u);
  EXPECT_EQ(buf, data);
}

TEST_F(Regions, WritesGoInSectorChunksAndReadBack) {
  struct Case {
    std::uint32_t length;
    // The options mark a chunk's place: 1 for the first, 2 for the last, 0 between, and 3 = 1 + 2
    // when one chunk is both. 40000 bytes split into 16384 + 16384 + 7232.
    std::vector<std::uint32_t> chunks, options;
  } cases[] = {
      {40000, {16384, 16384, 7232}, {1, 0, 2}},
      {65536, {16384, 16384, 16384, 16384}, {1, 0, 0, 2}},
      {16384, {16384}, {3}},
      {1, {1}, {3}},
  };
  std::uint8_t seed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // A new seed for each case keeps data left by the case before from passing as this one's.
    const auto data = pattern(c.length, ++seed);
    IscsiDriver::clear_requests();
    ASSERT_EQ(zvutil_setFlashRegion(kPort, 0x65, c.length, data.data()), 0u);
    auto seen = flash_requests(0x11);
    ASSERT_EQ(seen.size(), c.chunks.size());
    std::uint32_t at = 0x100000;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].data_length, c.chunks[i]);
      EXPECT_EQ(seen[i].options, c.options[i]);
      // Chunks follow each other without a gap from the region's start: the second one of the
      // 40000-byte write goes to 0x8E000000 + 0x104000.
      EXPECT_EQ(seen[i].address, 0x8E000000u + at);
      EXPECT_EQ(seen[i].area_type, 0u);
      at += c.chunks[i];
    }
    std::vector<std::uint8_t> back(c.length);
    ASSERT_EQ(zvutil_GetFlashRegion(kPort, 0x65, c.length, back.data()), 0u);
    EXPECT_EQ(back, data);
  }
}

TEST_F(Regions, AWriteNeverReachesTheNextRegion) {
  // Region 0x6F is 40000 bytes; 0x74 begins right after it.
  const auto next_before = flash("ZVGEN2", 0x134000 + 40000, 16);
  const auto full = pattern(40000, 1);
  IscsiDriver::clear_requests();
  // One byte too long, then the full length from offset 1, then one byte from offset 40000, just
  // past the end. Length and offset are checked together, and none of these writes even a first
  // chunk.
  EXPECT_EQ(zvutil_setFlashRegion(kPort, 0x6F, 40001, full.data()), SDMGT_DATA_OVERRUN);
  EXPECT_EQ(zvutil_setFlashInRegion(kPort, 0x6F, 40000, 1, full.data()), SDMGT_DATA_OVERRUN);
  EXPECT_EQ(zvutil_setFlashInRegion(kPort, 0x6F, 1, 40000, full.data()), SDMGT_DATA_OVERRUN);
  // A null source gives the same status as an overrun, while a null buffer on a read gives
  // SDMGT_BUFFER_TOO_SMALL.
  EXPECT_EQ(zvutil_setFlashRegion(kPort, 0x6F, 16, nullptr), SDMGT_DATA_OVERRUN);
  EXPECT_TRUE(flash_requests(0x11).empty());
  EXPECT_EQ(flash("ZVGEN2", 0x134000 + 40000, 16), next_before);
  // The whole region, and its last byte by offset, are fine.
  EXPECT_EQ(zvutil_setFlashRegion(kPort, 0x6F, 40000, full.data()), 0u);
  // The last valid offset is the size less one, 39999. The byte written there is full[0], as the
  // data pointer is not moved by the offset.
  EXPECT_EQ(zvutil_setFlashInRegion(kPort, 0x6F, 1, 39999, full.data()), 0u);
  EXPECT_EQ(flash("ZVGEN2", 0x134000 + 40000, 16), next_before);
  EXPECT_EQ(flash("ZVGEN2", 0x134000 + 39999, 1)[0], full[0]);
}

TEST_F(Regions, ReadsStayInTheRegion) {
  const auto data = pattern(0x1000, 3);
  put_flash("ZVGEN2", 0x152000, data);
  std::vector<std::uint8_t> buf(0x2000, 0xEE);
  // A larger buffer gets the region and zeros after it.
  ASSERT_EQ(zvutil_GetFlashRegion(kPort, 0xA7, 0x2000, buf.data()), 0u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), buf.begin()));
  EXPECT_EQ(buf[0x1000], 0);
  EXPECT_EQ(buf[0x1FFF], 0);
  // From an offset: what is left of the region, never the next one.
  std::fill(buf.begin(), buf.end(), 0xEE);
  // 0x1000 - 0xF00 leaves 0x100 bytes of the region, so buf[0x100] is the first byte of the zeros.
  ASSERT_EQ(zvutil_GetFlashInRegion(kPort, 0xA7, 0x2000, 0xF00, buf.data()), 0u);
  EXPECT_TRUE(std::equal(data.begin() + 0xF00, data.end(), buf.begin()));
  EXPECT_EQ(buf[0x100], 0);
  // A smaller buffer gets only its length.
  std::fill(buf.begin(), buf.end(), 0xEE);
  ASSERT_EQ(zvutil_GetFlashRegion(kPort, 0xA7, 0x10, buf.data()), 0u);
  EXPECT_EQ(buf[0x10], 0xEE);
  EXPECT_EQ(zvutil_GetFlashInRegion(kPort, 0xA7, 0x10, 0x1001, buf.data()), SDMGT_DATA_OVERRUN);
  EXPECT_EQ(zvutil_GetFlashRegion(kPort, 0xA7, 0x10, nullptr), SDMGT_BUFFER_TOO_SMALL);
  // A failing chunk stops the read with the chunks before it in place.
  IscsiDriver::set_fault(0x10, 1, {.after = 1, .status = 9});
  std::vector<std::uint8_t> big(0x10000, 0xEE);
  EXPECT_EQ(zvutil_GetFlashRegion(kPort, 0x65, 0x10000, big.data()), SDMGT_DEV_NOT_FOUND);
  // The first byte of the failed second chunk is 0, not 0xEE: the caller's buffer was cleared
  // although the read failed.
  EXPECT_EQ(big[0x4000], 0);
}

TEST_F(Regions, UnknownCodesAndOtherChips) {
  std::vector<std::uint8_t> buf(16);
  EXPECT_EQ(zvutil_GetFlashRegion(kPort, 0x99, 16, buf.data()), SDMGT_INVALID_PARAMETER);
  // The call above loaded the table. With its reads cleared from the log, the empty lists below
  // show that an unknown code is refused from the cache alone.
  IscsiDriver::clear_requests();
  EXPECT_EQ(zvutil_setFlashRegion(kPort, 0x99, 16, buf.data()), SDMGT_INVALID_PARAMETER);
  EXPECT_TRUE(flash_requests(0x11).empty());
  EXPECT_TRUE(flash_requests(0x10).empty());
  // Only the model changes and the cached rows stay, so the refusals below come from the model and
  // not from an empty table.
  globalDevice[kPort].hbaModel = isdm::kModel4032;
  EXPECT_EQ(zvutil_GetFlashRegion(kPort, 0x65, 16, buf.data()), SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
  EXPECT_EQ(zvutil_setFlashRegion(kPort, 0x65, 16, buf.data()), SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
  std::uint32_t raw = 0, code = 0, size = 0, begin = 0;
  EXPECT_EQ(zvutil_GetInitFWRawAddress(kPort, &raw), SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
  EXPECT_EQ(zvutil_GetDCBXPortRegion(kPort, &code, &size, &begin), SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
  EXPECT_EQ(zvutil_GetFLT_RegionCodeFromRegionIndex(kPort, 0, &code, nullptr), SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
}

TEST_F(Regions, PortRegions) {
  std::uint32_t raw = 0;
  EXPECT_EQ(zvutil_GetInitFWRawAddress(kPort, &raw), 0u);
  // The init firmware region starts at 0x110000 and is 0x10000 long; each port has half of it.
  EXPECT_EQ(raw, 0x110000u + 0x8000u);  // the second port's half
  struct Case {
    std::int32_t port;
    SDMGT_STATUS rc;
    std::uint32_t code, begin;
  } cases[] = {
      {0, 0, 0x76, 0x150000}, {1, 0, 0x85, 0x151000}, {2, 0, 0xA7, 0x152000},
      {3, 0, 0xA8, 0x153000}, {4, SDMGT_FAILED, 0, 0xDEAD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    globalDevice[kPort].physicalPortNum = c.port;
    // The odd start values show which outputs were written. For port 4 the call fails with code
    // set to 0 and begin left at 0xDEAD.
    std::uint32_t code = 0xDEAD, size = 0, begin = 0xDEAD;
    EXPECT_EQ(zvutil_GetDCBXPortRegion(kPort, &code, &size, &begin), c.rc);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(begin, c.begin);
  }
  std::uint32_t code = 0;
  FlashLayoutTableEntry e{};
  // Filled with 0xEE so that a reserved field the call did not write would not pass for 0.
  std::memset(&e, 0xEE, sizeof e);
  EXPECT_EQ(zvutil_GetFLT_RegionCodeFromRegionIndex(kPort, 32, &code, &e), 0u);
  EXPECT_EQ(code, 0xA7u);
  EXPECT_EQ(e.begin_address, 0x152000u);
  EXPECT_EQ(e.reserved_1, 0);
  EXPECT_EQ(zvutil_GetFLT_RegionCodeFromRegionIndex(kPort, 32, nullptr, nullptr), SDMGT_INVALID_PARAMETER);
}

TEST_F(Regions, APortPastDiscoveryHasItsOwnSlot) {
  open(33, "zva4xxx", 0, isdm::kModel8242);
  const auto data = pattern(0x1000, 8);
  // Handle 33 has no rows yet, so this write first loads its own slot. Handle 2 then reads the
  // same bytes back, as both reach one simulated flash.
  ASSERT_EQ(zvutil_setFlashRegion(33, 0x71, 0x1000, data.data()), 0u);
  std::vector<std::uint8_t> back(0x1000);
  ASSERT_EQ(zvutil_GetFlashRegion(kPort, 0x71, 0x1000, back.data()), 0u);
  EXPECT_EQ(back, data);
  EXPECT_EQ(g_Gen2FlashLayoutTable[33][25].region_code, 0x71);
}

TEST_F(Regions, ARegionLostFromTheTableKeepsItsRow) {
  // This lookup also loads the cache; without it there would be no old row to keep.
  EXPECT_EQ(getRegionIndex(kPort, 0x71), BOARD_CONFIG);
  // A table without 0x71: the cached row stays as it was.
  zvsim::fixtures::Flt t;
  t.regions.push_back(zvsim::fixtures::FltRegion::region(0x65, 0x100000, 0x10000));
  put_flash("ZVGEN2", 0x3F1000, t.bytes());
  // The reload itself succeeds. Only rows whose region is in the new table are replaced, so a
  // cached row does not prove that the region is still in flash.
  ASSERT_EQ(updateGen2FlashLayoutTable(kPort), 0u);
  EXPECT_EQ(getRegionIndex(kPort, 0x71), BOARD_CONFIG);
  EXPECT_EQ(g_Gen2FlashLayoutTable[kPort][BOARD_CONFIG].begin_address, 0x160000u);
}

}  // namespace
