// Flash access through the simulated driver: chunked reads, block-aligned
// writes, the layout table of each chip family, and the option-ROM entry
// points built on them.
#include <gtest/gtest.h>

#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "flash/flash_hosts.h"
#include "sdmapi.h"
#include "load/zv_api.h"
#include "channel/zv_api_call.h"
#include "flash/zv_api_flash.h"
#include "ports/zv_api_records.h"
#include "debug/zv_err.h"
#include "zvsim/faults.h"
#include "zvsim/log.h"

namespace {

using namespace flashtest;
using namespace zvsim::fixtures;
using zvsim::FlashCall;

// A flash whose every byte tells its address, with a layout table at addr.
Bytes patterned(std::size_t size, std::uint64_t flt_at, const Flt& flt) {
  Bytes b(size);
  // The shift brings the second address byte in, so neighbouring 256-byte pages differ: offset
  // 0x000 gives 0 and offset 0x100 gives 1. Without it both would give 0.
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>((i >> 8) ^ (i * 7));
  // The table replaces the pattern at its address, so the image must be long enough to hold all of
  // the table from there.
  Bytes t = flt.bytes();
  std::copy(t.begin(), t.end(), b.begin() + static_cast<std::ptrdiff_t>(flt_at));
  return b;
}

// Adds nothing to the shared flash fixture; it gives these tests a suite name of their own.
class FlashAccess : public FlashHost {};

TEST_F(FlashAccess, AReadLargerThanARecordMovesInChunksOfTheWholeTransfer) {
  Bytes image = patterned(0x400000, INT_OPT_ROM_FLT_ADDR_H3F1T, Flt{1, regions_27xx(), {}, {}});
  use(quad_2071(image_file(image)));
  std::vector<std::uint8_t> got(0x300000);
  ASSERT_EQ(zvfcapi_read_flash(port(1), got.data(), got.size(), 0x80000), 0u);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), image.begin() + 0x80000));
  // Both calls name the whole transfer, 0x300000 bytes from 0x80000, and then their own part:
  // offset 0 with 0x200000 bytes, and offset 0x200000 with the remaining 0x100000.
  EXPECT_EQ(zvsim::DriverLog::flash(), (std::vector<FlashCall>{{false, "SN2071", 31, 0x300000, 0x80000, 0, 0x200000},
                                                                {false, "SN2071", 31, 0x300000, 0x80000, 0x200000, 0x100000}}));

  EXPECT_EQ(zvfcapi_read_flash(port(0), nullptr, 16, 0), EXT_STATUS_INVALID_PARAM);
  EXPECT_EQ(zvfcapi_read_flash(port(0), got.data(), 0, 0), EXT_STATUS_INVALID_PARAM);
  // The flash ends at 0x400000, and 16 bytes from 0x3FFFF8 would run to 0x400008.
  EXPECT_EQ(zvfcapi_read_flash(port(0), got.data(), 16, 0x3FFFF8), EXT_STATUS_INVALID_PARAM) << "the driver's refusal";

  // A failed chunk ends the transfer: the destination holds the chunks before it.
  zvsim::DriverLog::clear();
  std::fill(got.begin(), got.end(), 0);
  // The first chunk gets through and the second is answered busy, so the failure falls in the
  // middle of the transfer.
  zvsim::Faults::set(zvsim::Channel::fc, 21, {0, EXT_STATUS_BUSY, {}, 1});
  EXPECT_EQ(zvfcapi_read_flash(port(0), got.data(), got.size(), 0), EXT_STATUS_BUSY);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 0x200000, image.begin()));
  EXPECT_EQ(got[0x200000], 0);
  EXPECT_EQ(zvsim::DriverLog::flash().size(), 1u) << "the busy chunk never reached the flash";
  // Here the request to the driver itself fails, instead of coming back with a status inside it,
  // and the caller sees the general error.
  zvsim::Faults::set(zvsim::Channel::fc, 21, {0, {}, 0x0BAD0013u, 0});
  EXPECT_EQ(zvfcapi_read_flash(port(0), got.data(), 16, 0), EXT_STATUS_ERR) << "a failed invocation";

  zvsim::Faults::reset();
  zvsim::DriverLog::clear();
  // The semaphore id is global, so it is saved here and put back before the test ends; otherwise
  // later transfers in this process would fail as well.
  const int sem = api_flash_sem_id;
  api_flash_sem_id = -1;
  EXPECT_EQ(zvfcapi_read_flash(port(0), got.data(), 16, 0), EXT_STATUS_ERR) << "no flash semaphore";
  EXPECT_EQ(zvfcapi_write_flash(port(0), got.data(), 0x10000, 0x100000), EXT_STATUS_ERR);
  api_flash_sem_id = sem;
  // Without the lock neither the read nor the write may reach the flash.
  EXPECT_TRUE(zvsim::DriverLog::flash().empty());
}

TEST_F(FlashAccess, AWriteOfPartOfABlockRewritesTheWholeBlockAndChangesOnlyItsBytes) {
  Bytes image = patterned(0x200000, INT_OPT_ROM_FLT_ADDR_H141T, Flt{1, regions_25xx(), {}, {}});
  use(single_25xx(image_file(image)));
  const Bytes before = flash();
  Bytes nvram(0x200, 0xA5);
  ASSERT_EQ(zvfcapi_write_flash(port(0), nvram.data(), nvram.size(), kNvram0At), 0u);
  // The 0x200 bytes lie inside the block from 0x120000 to 0x12FFFF. The write reads that whole
  // block, puts the new bytes into it and writes all 0x10000 back, hence one read followed by one
  // write.
  EXPECT_EQ(zvsim::DriverLog::flash(), (std::vector<FlashCall>{{false, "SN2532", 40, 0x10000, 0x120000, 0, 0x10000},
                                                                {true, "SN2532", 40, 0x10000, 0x120000, 0, 0x10000}}));
  Bytes after = flash();
  // The expected image is the old one with the new bytes laid over it, so a neighbouring byte lost
  // in the block rewrite shows up as a difference.
  Bytes expect = before;
  std::copy(nvram.begin(), nvram.end(), expect.begin() + kNvram0At);
  EXPECT_TRUE(after == expect) << "only the 0x200 bytes changed";

  // Whole blocks are written as they are, without a read.
  zvsim::DriverLog::clear();
  Bytes block(0x10000, 0x3C);
  // Address and length are both multiples of 0x10000, so no old bytes need to be kept and reading
  // the block first would be wasted.
  ASSERT_EQ(zvfcapi_write_flash(port(0), block.data(), block.size(), 0x130000), 0u);
  EXPECT_EQ(zvsim::DriverLog::flash(), (std::vector<FlashCall>{{true, "SN2532", 40, 0x10000, 0x130000, 0, 0x10000}}));

  // A window read that fails writes nothing.
  zvsim::DriverLog::clear();
  // The fault hits the first read, which is the read of the old block. Writing after that would
  // put unknown bytes around the new ones, so the write must stop and return the read's status.
  zvsim::Faults::set(zvsim::Channel::fc, 21, {0, EXT_STATUS_BUSY, {}, 0});
  EXPECT_EQ(zvfcapi_write_flash(port(0), nvram.data(), nvram.size(), 0x120600), EXT_STATUS_BUSY);
  EXPECT_TRUE(zvsim::DriverLog::flash().empty());
  EXPECT_EQ(zvfcapi_write_flash(port(0), nullptr, 4, 0x120600), EXT_STATUS_INVALID_PARAM);
}

// Shared by the counting hook and the test, which must set it to 0 before each transfer it
// measures.
std::size_t g_flash_records = 0;
bool count_flash_records(zv::fcdrv::RecordKind kind, std::size_t size) {
  // Several kinds of callback record pass through the hook, so the size picks out the flash
  // record. Returning true lets the allocation go ahead.
  if (kind == zv::fcdrv::RecordKind::callback && size == sizeof(zv_flash_cb)) ++g_flash_records;
  return true;
}
// Refuses just the flash record and lets other allocations succeed, so the error below can be
// traced to that one record.
bool refuse_flash_records(zv::fcdrv::RecordKind kind, std::size_t size) {
  return kind != zv::fcdrv::RecordKind::callback || size != sizeof(zv_flash_cb);
}

// A flash record is 2 MiB: a transfer allocates one and reuses it for every
// chunk (and a write for its window read too), never one per chunk.
TEST_F(FlashAccess, ATransferAllocatesOneRecordForAllItsChunks) {
  Bytes image = patterned(0x400000, INT_OPT_ROM_FLT_ADDR_H3F1T, Flt{1, regions_27xx(), {}, {}});
  use(quad_2071(image_file(image)));
  std::vector<std::uint8_t> got(0x300000);
  // The chunks are the flash calls expected in the log. 0x300000 bytes split into 0x200000 and
  // 0x100000; the small write makes one read of its block and one write back.
  struct Case {
    const char* what;
    std::function<std::uint64_t()> transfer;
    std::size_t chunks;
  } cases[] = {
      {"a read of two chunks", [&] { return zvfcapi_read_flash(port(0), got.data(), got.size(), 0x80000); }, 2},
      {"a write of two chunks", [&] { return zvfcapi_write_flash(port(0), got.data(), 0x300000, 0x80000); }, 2},
      {"a write with its window read", [&] { return zvfcapi_write_flash(port(0), got.data(), 0x200, 0x120200); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zvsim::DriverLog::clear();
    g_flash_records = 0;
    // The hook is in place just for the transfer and the earlier one is put back before the
    // checks, so nothing else is counted.
    auto previous = zv::fcdrv::set_record_alloc_hook(count_flash_records);
    EXPECT_EQ(c.transfer(), 0u);
    zv::fcdrv::set_record_alloc_hook(previous);
    EXPECT_EQ(zvsim::DriverLog::flash().size(), c.chunks);
    EXPECT_EQ(g_flash_records, 1u);
  }

  // Without its record a transfer asks the driver nothing and runs short of memory.
  zvsim::DriverLog::clear();
  auto previous = zv::fcdrv::set_record_alloc_hook(refuse_flash_records);
  EXPECT_EQ(zvfcapi_read_flash(port(0), got.data(), 16, 0), EXT_STATUS_NO_MEMORY);
  // The write must fail before its window read too, since both use the same record.
  EXPECT_EQ(zvfcapi_write_flash(port(0), got.data(), 0x200, 0x120200), EXT_STATUS_NO_MEMORY);
  zv::fcdrv::set_record_alloc_hook(previous);
  EXPECT_TRUE(zvsim::DriverLog::flash().empty());
}

// Until n processes or threads wait for the semaphore, without real sleeps.
bool await_waiters(int sem_id, int n) {
  // The loop is bounded, so a waiter that never arrives gives false instead of a test that hangs.
  // GETNCNT is the number of callers blocked until the semaphore rises, and yielding gives them a
  // chance to run.
  for (long i = 0; i < 100000000L; ++i) {
    if (semctl(sem_id, 0, GETNCNT) == n) return true;
    std::this_thread::yield();
  }
  return false;
}

// Waiters on a System V semaphore are served in order, and a release hands
// the lock straight to the first one. So with the write queued before another
// writer, that writer's change lands inside the read-modify-write exactly
// when the lock is let go between the window read and its write back.
TEST_F(FlashAccess, AnotherWriterOfTheSameBlockWaitsForTheWholeReadModifyWrite) {
  // The order of steps matters: take the lock, queue our write, let the child queue behind it,
  // then release. The lock goes to our write first, and the child can get in only once that write
  // gives it up.
  Bytes image = patterned(0x200000, INT_OPT_ROM_FLT_ADDR_H141T, Flt{1, regions_25xx(), {}, {}});
  use(single_25xx(image_file(image)));
  const Bytes before = flash();
  const int sem = api_flash_sem_id;
  constexpr std::uint64_t kOtherAt = 0x120800;  // the other port's bytes in the same block
  const Bytes other(0x100, 0x5A);

  // The pipe holds the child back until our write is in the queue; without it the child might
  // queue first and the order would be left to chance.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const pid_t writer = fork();  // before any thread, so the child starts clean
  ASSERT_NE(writer, -1);
  if (writer == 0) {
    char c = 0;
    // The child blocks here until the parent sends its byte. It leaves through _exit so that it
    // does not run the parent's exit handlers or go on with the test, and code 3 tells the parent
    // that a wait failed.
    if (read(go[0], &c, 1) != 1 || zvfcapi_sem_wait(sem) != 0) _exit(3);
    write_flash(kOtherAt, other);
    zvfcapi_sem_signal(sem);
    _exit(0);
  }
  close(go[0]);

  // The test holds the lock itself, so that both writers have to line up behind it.
  ASSERT_EQ(zvfcapi_sem_wait(sem), 0);
  Bytes nvram(0x200, 0xA5);
  // Starts as a value that is not success, so the check below passes only if the call stored its
  // own result.
  std::uint64_t rc = ~0ull;
  std::thread ours([&] { rc = zvfcapi_write_flash(port(0), nvram.data(), nvram.size(), kNvram0At); });
  const bool queued = await_waiters(sem, 1);
  // The byte is sent even if our write was not seen in the queue, so the child does not stay
  // blocked in its read and waitpid can return.
  const bool told = write(go[1], "G", 1) == 1;
  const bool both = queued && told && await_waiters(sem, 2);
  zvfcapi_sem_signal(sem);  // to our write first, then to the other writer
  // The thread is joined and the child collected before the queue order is asserted, because a
  // failed assertion leaves the function, and a thread that is still joinable would then end the
  // process.
  ours.join();
  close(go[1]);
  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(both) << "the write and the other writer did not queue in order";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(rc, 0u);
  EXPECT_EQ(semctl(sem, 0, GETVAL), 1) << "released";

  // Both changes must be in the block. If the lock were released between the window read and the
  // write back, the old window would overwrite the bytes at 0x120800.
  Bytes expect = before;
  std::copy(nvram.begin(), nvram.end(), expect.begin() + kNvram0At);
  std::copy(other.begin(), other.end(), expect.begin() + kOtherAt);
  const Bytes after = flash();
  EXPECT_TRUE(std::equal(after.begin() + 0x120000, after.begin() + 0x130000, expect.begin() + 0x120000))
      << "the other writer's change was written over with the old window";
}

TEST_F(FlashAccess, AFlashBlockSizeThatIsNoPowerOfTwoRefusesTheWrite) {
  Bytes image = patterned(0x200000, INT_OPT_ROM_FLT_ADDR_H141T, Flt{1, regions_25xx(), {}, {}});
  // 0 and 0x3000 are not powers of two, so the start of a block cannot be found by masking an
  // address with them.
  for (std::uint32_t block : {0u, 0x3000u}) {
    SCOPED_TRACE(block);
    use(single_25xx(image_file(image), block));
    Bytes data(0x200, 0x11);
    EXPECT_EQ(zvfcapi_write_flash(port(0), data.data(), data.size(), kNvram0At), EXT_STATUS_INVALID_PARAM);
    EXPECT_TRUE(zvsim::DriverLog::flash().empty());
    // The state kept for this host is dropped before the loop sets up the next one with another
    // block size.
    zvfcapi_free_all_hw_info();
    zvfcapi_free_all_pdb();
  }
}

// NoOfRegions goes in as the room available, here 64 entries, and comes back as the number of
// regions. The optional results let a caller check the reported size and the status as well.
std::vector<SDM_OPT_ROM_REGION> layout_of(int handle, std::uint32_t* size = nullptr, SDMGT_STATUS* rc = nullptr) {
  std::vector<std::uint8_t> mem(sizeof(SDM_OPT_ROM_LAYOUT) + 64 * sizeof(SDM_OPT_ROM_REGION));
  auto* layout = reinterpret_cast<SDM_OPT_ROM_LAYOUT*>(mem.data());
  layout->NoOfRegions = 64;
  SDMGT_STATUS r = SDGetOptionRomLayout(handle, 0, layout);
  if (rc != nullptr) *rc = r;
  if (size != nullptr) *size = layout->Size;
  std::vector<SDM_OPT_ROM_REGION> out(layout->NoOfRegions);
  // The entries follow the 8-byte header. The copy is skipped for an empty layout, where there is
  // nothing to copy and the vector may have no storage.
  if (!out.empty()) std::memcpy(out.data(), mem.data() + 8, out.size() * sizeof(SDM_OPT_ROM_REGION));
  return out;
}

TEST_F(FlashAccess, EachFamilyKeepsTheTableOfItsFlashOrItsBuiltInOne) {
  Flt table{1, regions_25xx(), {}, {}};
  table.regions[2].attributes = kFltReadOnly;
  use(single_25xx(image_file(patterned(0x200000, INT_OPT_ROM_FLT_ADDR_H141T, table))));
  int h = open(0);
  std::uint32_t size = 0;
  auto regions = layout_of(h, &size);
  ASSERT_EQ(regions.size(), 4u);
  // Four entries of 16 bytes: the size covers the entries and not the header.
  EXPECT_EQ(size, 64u);
  EXPECT_EQ(regions[2].Region, 0x01u) << "attributes are not passed on";
  EXPECT_EQ(regions[2].Size, 0x40000u);
  EXPECT_EQ(zvfcapi_is_readonly_region(port(0), 0x01), 0u);
  EXPECT_EQ(zvfcapi_is_readonly_region(port(0), 0x07), 1u);
}

TEST_F(FlashAccess, AnUnusableTableFallsBackOnlyOnThe25xxFamily) {
  // Version 2 makes the table unusable although its regions are the usual ones, so the built-in
  // table must be what comes back.
  Flt v2{2, regions_25xx(), {}, {}};
  use(single_25xx(image_file(patterned(0x200000, INT_OPT_ROM_FLT_ADDR_H141T, v2))));
  int h = open(0);
  std::uint32_t size = 0;
  auto regions = layout_of(h, &size);
  EXPECT_EQ(regions.size(), 18u) << "the built-in 25xx table";
  EXPECT_EQ(size, 288u);

  // Room for 4 regions where 18 are needed. The call stores the needed count so that the caller
  // can try again, and leaves Size at 7, which shows that no layout was filled in.
  std::vector<std::uint8_t> mem(sizeof(SDM_OPT_ROM_LAYOUT) + 4 * sizeof(SDM_OPT_ROM_REGION));
  auto* small = reinterpret_cast<SDM_OPT_ROM_LAYOUT*>(mem.data());
  small->NoOfRegions = 4;
  small->Size = 7;
  EXPECT_EQ(SDGetOptionRomLayout(h, 0, small), SDMGT_BUFFER_TOO_SMALL);
  EXPECT_EQ(small->NoOfRegions, 18u);
  EXPECT_EQ(small->Size, 7u);
  EXPECT_EQ(SDGetOptionRomLayout(h, 0, nullptr), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(SDGetOptionRomLayout(h + 9, 0, small), SDMGT_DEV_NOT_FOUND);

  std::vector<std::uint8_t> buf(512, 0);
  // The region is 512 bytes long, so 256 is refused instead of being filled with part of it.
  EXPECT_EQ(SDGetOptionRomEx(h, 0, buf.data(), 256, SDM_OPT_ROM_REGION_NVRAM_0), SDMGT_BUFFER_TOO_SMALL);
  zvsim::DriverLog::clear();
  EXPECT_EQ(SDGetOptionRomEx(h, 0, buf.data(), 512, SDM_OPT_ROM_REGION_NVRAM_0), SDMGT_NONE);
  // A read needs no block alignment: the region's 0x200 bytes are fetched from their own address,
  // unlike a write, which would take the whole block.
  EXPECT_EQ(zvsim::DriverLog::flash(), (std::vector<FlashCall>{{false, "SN2532", 40, 0x200, 0x120200, 0, 0x200}}));
  const Bytes image = flash();
  EXPECT_TRUE(std::equal(buf.begin(), buf.end(), image.begin() + kNvram0At));
  EXPECT_EQ(SDGetOptionRomEx(h, 0, nullptr, 512, SDM_OPT_ROM_REGION_NVRAM_0), SDMGT_UNKNOWN);
  EXPECT_EQ(SDGetOptionRomEx(h, 0, buf.data(), 512, 0x99), SDMGT_INVALID_REQUEST);
}

TEST_F(FlashAccess, ATableWhoseLengthEndsInsideAnEntryIsKeptWithItsWholeEntries) {
  // 24 bytes of entries: one whole entry and half of the next, sealed over
  // the words the length names.
  Bytes image = patterned(0x200000, INT_OPT_ROM_FLT_ADDR_H141T, Flt{1, regions_25xx(), std::uint16_t{24}, std::uint16_t{0}});
  const auto table = std::span<std::uint8_t>(image).subspan(INT_OPT_ROM_FLT_ADDR_H141T, sizeof(zv_flt_header) + 24);
  // The seal makes the 16-bit words of the table add up to 0 modulo 65536: a sum of 0x1234 gives
  // 0xEDCC. The checksum field must be 0 while the sum is taken, which is why the table was built
  // with that value.
  const auto seal = static_cast<std::uint16_t>(0u - zv::fcdrv::word_sum16(table));
  // The checksum is stored in bytes 4 and 5 of the header, low byte first.
  table[4] = static_cast<std::uint8_t>(seal & 0xff);
  table[5] = static_cast<std::uint8_t>(seal >> 8);
  use(single_25xx(image_file(image)));
  std::uint32_t size = 0;
  auto regions = layout_of(open(0), &size);
  ASSERT_EQ(regions.size(), 1u) << "the flash's table, not the built-in one";
  // The size repeats the table's own length of 24, while the region count is 24 / 16 rounded down,
  // which is 1. The two need not agree.
  EXPECT_EQ(size, 24u);
  EXPECT_EQ(regions[0].Region, regions_25xx()[0].code);
  EXPECT_EQ(port(0)->hw_info->flt_len, 24u);
}

TEST_F(FlashAccess, OtherFamiliesWithoutAUsableTableHaveNoRegions) {
  // The checksum is forced to 1, so the table is in its place but does not add up and must be
  // rejected.
  Bytes image = patterned(0x400000, INT_OPT_ROM_FLT_ADDR_H3F1T, Flt{1, regions_27xx(), {}, std::uint16_t{1}});
  use(quad_2071(image_file(image)), false);
  // The layout call is made here directly so that its failure can be seen, together with the table
  // pointer staying null.
  EXPECT_EQ(zvfcapi_set_flash_layout(port(0)), 1u);
  EXPECT_EQ(port(0)->hw_info->flt, nullptr);
  int h = open(0);
  SDMGT_STATUS rc = 0;
  EXPECT_TRUE(layout_of(h, nullptr, &rc).empty());
  // Having no regions is not an error for the layout query: it succeeds with a count of 0. Asking
  // for a region by its code then fails, as there is no table to find it in.
  EXPECT_EQ(rc, SDMGT_NONE);
  std::vector<std::uint8_t> buf(512);
  EXPECT_EQ(SDGetOptionRomEx(h, 0, buf.data(), 512, SDM_OPT_ROM_REGION_NVRAM_0), SDMGT_INVALID_REQUEST);

  // Cleared so that the empty log below speaks for the 2432 host alone, whose layout must come
  // without a flash read.
  zvsim::DriverLog::clear();
  use(pair_2432());
  auto regions = layout_of(open(0));
  EXPECT_EQ(regions.size(), 7u) << "the built-in 2422 table";
  EXPECT_TRUE(zvsim::DriverLog::flash().empty()) << "read from no flash";
}

}  // namespace
