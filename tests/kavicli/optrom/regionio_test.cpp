// Flash region reads and writes of the main library: against the simulated
// converged adapter (the layout it lists, its flash compared byte for byte,
// busy answers from the driver) and against a stand-in driver for the
// answers the simulator cannot give (reset disabled, duplicate layout rows,
// broken layout answers).
#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include "core/ossimpl.h"
#include "flash/flash_hosts.h"
#include "flash/zv_api_flash_layout.h"
#include "debug/zv_err.h"
#include "optrom/dorrit.h"
#include "optrom/regionio.h"
#include "sdmapi.h"
#include "zvsim/faults.h"
#include "zvsim/images.h"
#include "zvsim/log.h"

namespace {

using zvsim::fixtures::Bytes;
using zvsim::fixtures::Flt;
using zvsim::fixtures::FltRegion;

// These must agree with the row for kRegion in flashtest::regions_82xx(), and the region must lie
// inside the 0x400000-byte flash image. kAbsent has to be a code that table does not list.
constexpr std::uint32_t kRegionAt = 0x210000;
constexpr std::uint32_t kRegionSize = 0x10000;
constexpr std::uint32_t kRegion = 0x45;
constexpr std::uint32_t kAbsent = 0x99;

// The critical section is free (checked from this thread, which must not
// hold it: the mutex is a plain one).
bool section_free() {
  if (g_ossCriticalSection == nullptr || pthread_mutex_trylock(g_ossCriticalSection) != 0) return false;
  pthread_mutex_unlock(g_ossCriticalSection);
  return true;
}

// Runs the real call path down to a simulated converged adapter, so results can be compared with
// its flash bytes. The section must exist before a reader is called, since the readers that lock
// fail without one. Faults are process-wide and are reset before the next test.
class SimulatedRegions : public flashtest::FlashHost {
 protected:
  void SetUp() override {
    FlashHost::SetUp();
    ASSERT_EQ(OSSInitCriticalSection(), 0);
    // A converged port whose flash has a layout table and a region with
    // bytes of its own, so a read of the wrong place shows.
    Bytes image(0x400000, 0xFF);
    // The layout table is written at the address where it is looked up on this adapter; without it
    // no region could be found.
    const Bytes table = Flt{1, flashtest::regions_82xx(), {}, {}}.bytes();
    std::copy(table.begin(), table.end(), image.begin() + INT_OPT_ROM_FLT_ADDR_H3F1T);
    // Byte 0 is 0x03, byte 1 is 0x0A, and the pattern repeats every 256 bytes. The flash around
    // the region is 0xFF, so a read that starts early or runs over the end differs.
    for (std::uint32_t i = 0; i < kRegionSize; ++i) image[kRegionAt + i] = static_cast<std::uint8_t>(i * 7 + 3);
    use(flashtest::cna_8021(image_file(image)));
    device_.DeviceHandle = static_cast<std::uint32_t>(open(0));
  }
  void TearDown() override {
    zvsim::Faults::reset();
    OSSDeleteCriticalSection();
    FlashHost::TearDown();
  }
  Bytes region_bytes() {
    const Bytes all = flash();
    return Bytes(all.begin() + kRegionAt, all.begin() + kRegionAt + kRegionSize);
  }
  // Virtual seconds since the clock's start, so pauses in the writers cost no real time. Waits
  // made earlier in the same test are counted too.
  std::uint64_t seconds_waited() const { return const_cast<zv::VirtualClock&>(clock_).monotonic_ms() / 1000; }

  SDMDevice device_{};
};

TEST_F(SimulatedRegions, TheReadersFindTheRegionInTheLayoutAndReadItWhole) {
  std::uint32_t size = 0;
  ASSERT_EQ(GetOptionROMRegionSize(&device_, kRegion, &size), 0);
  EXPECT_EQ(size, kRegionSize);
  Bytes data(size, 0);
  std::uint32_t again = 0;
  // The last argument is purely a result: it goes in as 0 and comes back as the region's size. The
  // function is not told how large the buffer is, so the caller must ask for the size first and
  // allocate that much.
  ASSERT_EQ(GetOptionROMRegionData(&device_, data.data(), kRegion, &again), 0);
  EXPECT_EQ(again, kRegionSize);
  EXPECT_EQ(data, region_bytes());
  Bytes whole(kRegionSize, 0);
  // This reader reports no size at all, so its buffer must already be large enough for the whole
  // region.
  ASSERT_EQ(getHBAOptionROMInfos(&device_, whole.data(), kRegion), 0);
  EXPECT_EQ(whole, region_bytes());
  EXPECT_TRUE(section_free());
}

TEST_F(SimulatedRegions, ARegionTheLayoutDoesNotListIsNoReadAndNoSize) {
  Bytes untouched(64, 0xA5);
  // The readers disagree about an unlisted region: this one returns 0 and leaves the buffer alone,
  // the other two return 36. A caller cannot take 0 from it as proof that data was read.
  EXPECT_EQ(getHBAOptionROMInfos(&device_, untouched.data(), kAbsent), 0) << "nothing to read is no failure here";
  EXPECT_EQ(untouched, Bytes(64, 0xA5));
  std::uint32_t size = 123;
  EXPECT_EQ(GetOptionROMRegionSize(&device_, kAbsent, &size), 36);
  EXPECT_EQ(size, 0u);
  size = 123;
  EXPECT_EQ(GetOptionROMRegionData(&device_, untouched.data(), kAbsent, &size), 36);
  EXPECT_EQ(untouched, Bytes(64, 0xA5));
  EXPECT_TRUE(section_free()) << "left on the failing returns too";
}

TEST_F(SimulatedRegions, NoBufferStillGivesTheSizeAndNoDeviceIsRefused) {
  std::uint32_t size = 0;
  // The size is stored before the buffer is checked, so it is valid even though the call returns
  // 115.
  EXPECT_EQ(GetOptionROMRegionData(&device_, nullptr, kRegion, &size), 115);
  EXPECT_EQ(size, kRegionSize);

  Bytes buf(16, 0);
  EXPECT_EQ(getHBAOptionROMInfos(nullptr, buf.data(), kRegion), 8);
  EXPECT_EQ(GetOptionROMRegionSize(nullptr, kRegion, &size), 8);
  EXPECT_EQ(GetOptionROMRegionData(nullptr, buf.data(), kRegion, &size), 8);
  EXPECT_EQ(AppUpdateOptionRomEx2(nullptr, buf.data(), kRegion, 16, 0), SDMGT_INVALID_PARAMETER);
  EXPECT_TRUE(section_free());
}

TEST_F(SimulatedRegions, AFailingFlashReadKeepsTheSizeAndReportsEachReadersFailure) {
  // The driver's flash read callback answers an error from now on.
  zvsim::Faults::set(zvsim::Channel::fc, 21, {0, EXT_STATUS_INVALID_REQUEST, {}, 0});
  std::uint32_t size = 0;
  // Asking for the size also makes a trial read of the region, so it fails with 36 when the flash
  // cannot be read, although the layout gave the size.
  EXPECT_EQ(GetOptionROMRegionSize(&device_, kRegion, &size), 36);
  EXPECT_EQ(size, kRegionSize) << "stored before the trial read";
  Bytes buf(kRegionSize, 0);
  EXPECT_EQ(GetOptionROMRegionData(&device_, buf.data(), kRegion, &size), 36);
  EXPECT_EQ(getHBAOptionROMInfos(&device_, buf.data(), kRegion), 37);
  EXPECT_TRUE(section_free());
}

TEST_F(SimulatedRegions, Ex2WaitsOutABusyAdapterAndWritesTheRegionOnce) {
  const Bytes before = flash();
  // The leading 2 is the number of busy answers given before the simulator carries out the write.
  // At ten seconds a pause that makes the 20 seconds checked below.
  zvsim::Faults::set(zvsim::Channel::fc, 22, {2, {}, {}, 0});
  Bytes data(kRegionSize);
  // The value changes every 16 bytes and differs from the pattern the region started with, so a
  // write that was skipped or put in the wrong place is noticed.
  for (std::uint32_t i = 0; i < kRegionSize; ++i) data[i] = static_cast<std::uint8_t>(0xC0 ^ (i >> 4));
  ASSERT_EQ(AppUpdateOptionRomEx2(&device_, data.data(), kRegion, kRegionSize, 0), SDMGT_NONE);
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 22), 3u) << "two busy answers, then the write";
  EXPECT_EQ(seconds_waited(), 20u);

  std::size_t writes = 0;
  for (const zvsim::FlashCall& c : zvsim::DriverLog::flash()) writes += c.write ? 1 : 0;
  EXPECT_EQ(writes, 1u);
  const Bytes after = flash();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(region_bytes(), data);
  // Everything outside the region must be as before; a plain comparison of both images would not
  // give the address of the first changed byte.
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (i >= kRegionAt && i < kRegionAt + kRegionSize) continue;
    if (after[i] != before[i]) FAIL() << "flash changed outside the region at 0x" << std::hex << i;
  }
}

TEST_F(SimulatedRegions, AnAdapterBusyEveryTimeIsTriedThirtyTimesOverFiveMinutes) {
  const Bytes before = flash();
  // More busy answers than the writer has attempts, so it has to stop by itself: 30 attempts with
  // a 10-second pause after each make 300 seconds.
  zvsim::Faults::set(zvsim::Channel::fc, 22, {1000, {}, {}, 0});
  Bytes data(kRegionSize, 0x11);
  EXPECT_EQ(AppUpdateOptionRomEx2(&device_, data.data(), kRegion, kRegionSize, 0), SDMGT_DEVICE_BUSY);
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 22), 30u);
  EXPECT_EQ(seconds_waited(), 300u) << "a pause after every busy answer, the last one too";
  EXPECT_EQ(flash(), before);
}

// ---- a stand-in driver ------------------------------------------------------

struct FakeDriver {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> rows;
  // What the counting call claims instead of the row count.
  std::optional<std::uint32_t> claimed;
  // What the filling call claims as NoOfRegions (it fills only what fits).
  std::optional<std::uint32_t> filled_claim;
  // The answer of a layout call whose buffer was large enough. The rows are copied even when this
  // is an error, so a reader that ignored the status would find usable data and be caught.
  SDMGT_STATUS fill_status = SDMGT_NONE;
  std::deque<SDMGT_STATUS> write_answers;  // the last one repeats
  SDMGT_STATUS read_status = SDMGT_NONE;

  int layout_calls = 0;
  // Overwritten by every layout call, so it tells about the latest one.
  bool section_held_in_layout = false;
  std::vector<std::uint32_t> read_sizes;
  int writes = 0;
  int ex_writes = 0;
  std::vector<std::uint16_t> disable_resets;
};
// The driver callbacks have no context argument, so they reach the current test's state through
// this pointer. It is set before the fake calls are installed.
FakeDriver* g_fake = nullptr;

// Plays the driver's two-step protocol. NoOfRegions comes in as the room the caller has; when that
// is too small, the count goes back with SDMGT_BUFFER_TOO_SMALL, and the caller asks again with a
// larger buffer.
SDMGT_STATUS fake_layout(int, std::uint16_t, SDM_OPT_ROM_LAYOUT* layout) {
  FakeDriver& f = *g_fake;
  ++f.layout_calls;
  // trylock answers EBUSY when the mutex is held, even by this same thread, so the check cannot
  // hang. If the section was free, trylock has just taken it and the next line must give it back,
  // or the reader under test would find it locked.
  f.section_held_in_layout = g_ossCriticalSection != nullptr && pthread_mutex_trylock(g_ossCriticalSection) == EBUSY;
  if (!f.section_held_in_layout && g_ossCriticalSection != nullptr) pthread_mutex_unlock(g_ossCriticalSection);
  const std::uint32_t count = f.claimed.value_or(static_cast<std::uint32_t>(f.rows.size()));
  const std::uint32_t room = layout->NoOfRegions;
  if (room < count) {
    layout->NoOfRegions = count;
    return SDMGT_BUFFER_TOO_SMALL;
  }
  layout->Size = count * 16;
  layout->NoOfRegions = f.filled_claim.value_or(count);
  // The rows follow an 8-byte header and take 8 bytes each.
  auto* out = reinterpret_cast<std::uint8_t*>(layout) + 8;
  // Limited by the caller's room as well as by the rows, so a false count in filled_claim does not
  // make the fake write past the buffer.
  for (std::uint32_t i = 0; i < room && i < f.rows.size(); ++i) {
    const SDM_OPT_ROM_REGION r{f.rows[i].first, f.rows[i].second};
    std::memcpy(out + 8 * i, &r, sizeof r);
  }
  return f.fill_status;
}

SDMGT_STATUS fake_read(int, std::uint16_t, std::uint8_t* buffer, std::uint32_t size, std::uint32_t) {
  // Recorded before the status is looked at, so failed reads count as reads too.
  g_fake->read_sizes.push_back(size);
  if (g_fake->read_status == SDMGT_NONE) std::memset(buffer, 0x5A, size);
  return g_fake->read_status;
}

SDMGT_STATUS next_write(std::uint16_t disable_reset) {
  FakeDriver& f = *g_fake;
  ++f.writes;
  f.disable_resets.push_back(disable_reset);
  // With the answers busy, none the first call gets busy and drops it, and all later calls get
  // none. A list of one therefore repeats without end, and an empty list means success.
  const SDMGT_STATUS s = f.write_answers.empty() ? SDMGT_NONE : f.write_answers.front();
  if (f.write_answers.size() > 1) f.write_answers.pop_front();
  return s;
}
SDMGT_STATUS fake_update_ex(int, std::uint16_t disable_reset, std::uint8_t*, std::uint32_t, std::uint32_t) {
  // Ex2 and Ex3 share the other callback, so this counter shows that AppUpdateOptionRomEx goes
  // through its own driver call.
  ++g_fake->ex_writes;
  return next_write(disable_reset);
}
SDMGT_STATUS fake_update_ex2(int, std::uint16_t disable_reset, std::uint8_t*, std::uint32_t, std::uint32_t) {
  return next_write(disable_reset);
}

constexpr zv::optrom::SdFlashCalls kFakeCalls{fake_layout, fake_read, fake_update_ex, fake_update_ex2};

// Replaces the flash calls with the fakes and the clock with a virtual one. TearDown takes the
// fakes out before it clears g_fake, so no callback can run with a null pointer.
class StandInDriver : public testing::Test {
 protected:
  void SetUp() override {
    zv::set_clock(&clock_);
    ASSERT_EQ(OSSInitCriticalSection(), 0);
    g_fake = &fake_;
    zv::optrom::set_sd_flash_calls(&kFakeCalls);
  }
  void TearDown() override {
    zv::optrom::set_sd_flash_calls(nullptr);
    g_fake = nullptr;
    OSSDeleteCriticalSection();
    zv::set_clock(nullptr);
  }
  FakeDriver fake_;
  SDMDevice device_{};
  zv::VirtualClock clock_;
};

TEST_F(StandInDriver, EachWriterRetriesWhatItShouldAndReportsTheLastAnswer) {
  enum Which { ex, ex2, ex3 };
  struct Case {
    Which writer;
    std::vector<SDMGT_STATUS> answers;
    SDMGT_STATUS result;
    int attempts;
    std::uint64_t seconds;
    std::uint16_t disable_reset_after;
    const char* why;
  };
  const std::vector<SDMGT_STATUS> busy30(30, SDMGT_DEVICE_BUSY);
  // Each row gives the writer, the answers in order, the result, the number of attempts, the
  // seconds waited and the flag left for the caller. For example, Ex3 answered unknown, busy, none
  // makes three attempts with two pauses, 20 seconds.
  const Case cases[] = {
      {ex2, {SDMGT_UPDATED_NOT_ACTIVATED}, SDMGT_NONE, 1, 0, 0, "written, reset left to later: success"},
      {ex3, {SDMGT_UPDATED_NOT_ACTIVATED}, SDMGT_UPDATED_NOT_ACTIVATED, 1, 0, 1, "returned, and the caller told"},
      {ex, {SDMGT_UPDATED_NOT_ACTIVATED}, SDMGT_UPDATED_NOT_ACTIVATED, 1, 0, 0, "Ex knows no such answer"},
      {ex, {SDMGT_UNKNOWN}, SDMGT_UNKNOWN, 1, 0, 0, "Ex does not retry an unknown answer"},
      {ex2, {SDMGT_UNKNOWN, SDMGT_NONE}, SDMGT_NONE, 2, 10, 0, "Ex2 does"},
      {ex3, {SDMGT_UNKNOWN, SDMGT_DEVICE_BUSY, SDMGT_NONE}, SDMGT_NONE, 3, 20, 0, "and so does Ex3"},
      {ex, {SDMGT_DEVICE_BUSY, SDMGT_NONE}, SDMGT_NONE, 2, 10, 0, "all retry a busy adapter"},
      {ex, busy30, SDMGT_DEVICE_BUSY, 30, 300, 0, "given up after thirty"},
      {ex3, {SDMGT_UNKNOWN}, SDMGT_UNKNOWN, 30, 300, 0, "an adapter that never comes back"},
      {ex2, {SDMGT_OPT_ROM_SIZE_TOO_BIG}, SDMGT_OPT_ROM_SIZE_TOO_BIG, 1, 0, 0, "other answers end it at once"},
  };
  for (const Case& c : cases) {
    // New counters and answers for each case. The clock runs on across cases, so the waiting time
    // is measured from a start value taken here.
    fake_ = FakeDriver{};
    fake_.write_answers.assign(c.answers.begin(), c.answers.end());
    const std::uint64_t start = clock_.monotonic_ms();
    std::uint8_t data[16] = {};
    std::uint16_t disable_reset = 0;
    SDMGT_STATUS got = 0;
    switch (c.writer) {
      case ex: got = AppUpdateOptionRomEx(&device_, data, kRegion, sizeof data, 0); break;
      case ex2: got = AppUpdateOptionRomEx2(&device_, data, kRegion, sizeof data, 0); break;
      case ex3: got = AppUpdateOptionRomEx3(&device_, data, kRegion, sizeof data, &disable_reset); break;
    }
    EXPECT_EQ(got, c.result) << c.why;
    EXPECT_EQ(fake_.writes, c.attempts) << c.why;
    EXPECT_EQ(fake_.ex_writes, c.writer == ex ? c.attempts : 0) << c.why << ": the writer's own call";
    EXPECT_EQ((clock_.monotonic_ms() - start) / 1000, c.seconds) << c.why;
    // Ex3 alone takes the flag by pointer. It sets it to 1 when the data was written but not
    // activated, which tells the caller that a reset is still to come.
    EXPECT_EQ(disable_reset, c.disable_reset_after) << c.why;
  }
}

// What reached the stand-in whole-ROM and online-session calls.
int g_whole_writes = 0;
int g_online_changes = 0;
int g_caps_reads = 0;
SDMGT_STATUS whole_read(std::int32_t, std::uint16_t, void*, std::uint32_t) { return SDMGT_NONE; }
SDMGT_STATUS whole_write(std::int32_t, std::uint16_t, void*, std::uint32_t) { return ++g_whole_writes, SDMGT_NONE; }
// Counted apart from the online changes, because this query alters nothing and must go through
// even while writes are withheld.
SDMGT_STATUS caps(int, std::uint16_t, std::uint64_t* c) { return ++g_caps_reads, *c = 4, SDMGT_NONE; }
SDMGT_STATUS start(int, std::uint16_t, std::int32_t* t) { return ++g_online_changes, *t = 7, SDMGT_NONE; }
SDMGT_STATUS attributes(int, std::uint16_t, std::uint64_t, std::uint32_t) { return ++g_online_changes, SDMGT_NONE; }
SDMGT_STATUS end(int, std::uint16_t, std::int32_t) { return ++g_online_changes, SDMGT_NONE; }
SDMGT_STATUS activate(int, std::uint16_t) { return ++g_online_changes, SDMGT_NONE; }
constexpr zv::optrom::SdWholeRomCalls kWholeCalls{whole_read, whole_write};
constexpr zv::optrom::SdOnlineCalls kOnlineCalls{caps, start, attributes, end, activate};

// While writes are withheld, nothing that changes the adapter reaches the
// driver: region writes, the whole option ROM and the online session are
// answered as done; reads, and the capability query, still go through; an
// NVRAM write is refused outright. Once the withholding ends each goes
// through again.
TEST_F(StandInDriver, WithheldWritesReachNoDriverChange) {
  zv::optrom::set_sd_whole_rom_calls(&kWholeCalls);
  zv::optrom::set_sd_online_calls(&kOnlineCalls);
  // These counters are globals and not part of the fixture, so they have to be cleared here.
  g_whole_writes = g_online_changes = g_caps_reads = 0;
  device_.DeviceHandle = 3;
  std::uint8_t buffer[64] = {};
  // The same calls run twice, once withheld and once not, and both times report success. The
  // results look alike to a caller, so the counters are what show whether the driver was reached.
  auto every_change = [&] {
    EXPECT_EQ(AppUpdateOptionRomEx2(&device_, buffer, kRegion, sizeof buffer, 0), SDMGT_NONE);
    EXPECT_EQ(zv::optrom::update_whole_option_rom(3, buffer, sizeof buffer), SDMGT_NONE);
    const zv::optrom::SdOnlineCalls& online = zv::optrom::sd_online_calls();
    std::uint64_t c = 0;
    std::int32_t token = 0;
    EXPECT_EQ(online.caps(3, 0, &c), SDMGT_NONE);
    EXPECT_EQ(c, 4u) << "the capability query reached the driver";
    EXPECT_EQ(online.start(3, 0, &token), SDMGT_NONE);
    EXPECT_EQ(online.attributes(3, 0, 4, 5), SDMGT_NONE);
    EXPECT_EQ(online.end(3, 0, token), SDMGT_NONE);
    EXPECT_EQ(online.activate(3, 0), SDMGT_NONE);
    EXPECT_EQ(zv::optrom::sd_flash_calls().get_region(3, 0, buffer, sizeof buffer, kRegion), SDMGT_NONE);
  };
  {
    // Writes are withheld for as long as this object lives; the closing brace of the block ends
    // it.
    const zv::optrom::WithheldWrites withheld;
    every_change();
    EXPECT_TRUE(zv::optrom::change_refused("NVRAM"));
  }
  EXPECT_EQ(fake_.writes, 0);
  EXPECT_EQ(g_whole_writes, 0);
  EXPECT_EQ(g_online_changes, 0);
  EXPECT_EQ(g_caps_reads, 1);
  EXPECT_EQ(fake_.read_sizes.size(), 1u) << "the read reached the driver";

  every_change();
  EXPECT_FALSE(zv::optrom::change_refused("NVRAM"));
  EXPECT_EQ(fake_.writes, 1);
  EXPECT_EQ(g_whole_writes, 1);
  // Start, attributes, end and activate from the second run. The first run added none.
  EXPECT_EQ(g_online_changes, 4);
  // TearDown restores the flash calls but not these two tables, so they are put back here.
  zv::optrom::set_sd_whole_rom_calls(nullptr);
  zv::optrom::set_sd_online_calls(nullptr);
}

TEST_F(StandInDriver, TheDisableResetValueReachesTheWriteUnchanged) {
  std::uint8_t data[4] = {};
  // Ex3 reads the flag through the pointer as well as writing it, so the 1 set here must reach the
  // driver, as the plain 1 given to Ex does.
  std::uint16_t flag = 1;
  EXPECT_EQ(AppUpdateOptionRomEx(&device_, data, kRegion, 4, 1), SDMGT_NONE);
  EXPECT_EQ(AppUpdateOptionRomEx2(&device_, data, kRegion, 4, 0), SDMGT_NONE);
  EXPECT_EQ(AppUpdateOptionRomEx3(&device_, data, kRegion, 4, &flag), SDMGT_NONE);
  EXPECT_EQ(fake_.disable_resets, (std::vector<std::uint16_t>{1, 0, 1}));
}

TEST_F(StandInDriver, OfTwoRowsWithTheSameCodeTheFirstCounts) {
  fake_.rows = {{0x07, 0x40000}, {kRegion, 0x100}, {kRegion, 0x200}};
  std::uint32_t size = 0;
  ASSERT_EQ(GetOptionROMRegionSize(&device_, kRegion, &size), 0);
  EXPECT_EQ(size, 0x100u);
  Bytes buf(0x200, 0);
  ASSERT_EQ(GetOptionROMRegionData(&device_, buf.data(), kRegion, &size), 0);
  ASSERT_EQ(getHBAOptionROMInfos(&device_, buf.data(), kRegion), 0);
  // One read from each reader, the trial read of GetOptionROMRegionSize included. All have the
  // first row's 0x100 bytes.
  EXPECT_EQ(fake_.read_sizes, (std::vector<std::uint32_t>{0x100, 0x100, 0x100}));
  EXPECT_EQ(buf[0xFF], 0x5A);
  EXPECT_EQ(buf[0x100], 0) << "the second row's size was never used";
}

TEST_F(StandInDriver, TheTwoReadersWithTheSectionHoldItAndGetHBAOptionROMInfosDoesNot) {
  fake_.rows = {{kRegion, 0x100}};
  std::uint32_t size = 0;
  Bytes buf(0x100, 0);
  ASSERT_EQ(GetOptionROMRegionSize(&device_, kRegion, &size), 0);
  EXPECT_TRUE(fake_.section_held_in_layout);
  ASSERT_EQ(GetOptionROMRegionData(&device_, buf.data(), kRegion, &size), 0);
  EXPECT_TRUE(fake_.section_held_in_layout);
  ASSERT_EQ(getHBAOptionROMInfos(&device_, buf.data(), kRegion), 0);
  // This reader takes no lock, so it can run in a thread that already holds the section. The other
  // two would block there, since the section is a plain mutex.
  EXPECT_FALSE(fake_.section_held_in_layout);
  EXPECT_TRUE(section_free());
}

TEST_F(StandInDriver, ReadersThatCannotEnterTheSectionFailAndReadNothing) {
  // Either way the lock is not this reader's to take: no section at all, or
  // one this thread already holds (an error-checking mutex says so instead
  // of hanging). Reading on unlocked would race a concurrent writer.
  fake_.rows = {{kRegion, 0x100}};
  // The fixture's section is kept so that it can be put back. TearDown must delete that one, and
  // the global must not be left pointing at the local mutex.
  pthread_mutex_t* const own = g_ossCriticalSection;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // Locking this kind again from the same thread returns an error at once, where a plain mutex
  // would leave the test hanging.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
  pthread_mutex_t held;
  pthread_mutex_init(&held, &attr);
  pthread_mutexattr_destroy(&attr);
  ASSERT_EQ(pthread_mutex_lock(&held), 0);
  struct Case {
    pthread_mutex_t* section;
    const char* why;
  };
  const Case cases[] = {{nullptr, "no section to enter"}, {&held, "the section is held already"}};
  for (const Case& c : cases) {
    g_ossCriticalSection = c.section;
    fake_.layout_calls = 0;
    fake_.read_sizes.clear();
    Bytes buf(0x100, 0xA5);
    std::uint32_t size = 77;
    EXPECT_EQ(GetOptionROMRegionSize(&device_, kRegion, &size), 36) << c.why;
    EXPECT_EQ(size, 0u) << c.why << ": no size known";
    size = 77;
    EXPECT_EQ(GetOptionROMRegionData(&device_, buf.data(), kRegion, &size), 36) << c.why;
    // Unlike GetOptionROMRegionSize, which sets the size to 0 first, this reader leaves it
    // untouched when it cannot enter the section.
    EXPECT_EQ(size, 77u) << c.why;
    EXPECT_EQ(buf, Bytes(0x100, 0xA5)) << c.why << ": the caller's buffer untouched";
    EXPECT_EQ(fake_.layout_calls, 0) << c.why << ": the driver never asked";
    EXPECT_TRUE(fake_.read_sizes.empty()) << c.why;
  }
  g_ossCriticalSection = own;
  // An error-checking mutex refuses to be unlocked by a thread that does not hold it, so 0 proves
  // that the failing readers did not release a lock they had not taken.
  EXPECT_EQ(pthread_mutex_unlock(&held), 0) << "still held by this thread, not left by a reader";
  pthread_mutex_destroy(&held);
}

TEST_F(StandInDriver, BrokenLayoutAnswersFailEveryReaderWithoutLeaksOrOverreads) {
  struct Case {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rows;
    std::optional<std::uint32_t> claimed;
    std::optional<std::uint32_t> filled_claim;
    SDMGT_STATUS fill_status;
    int result;
    int layout_calls;
    const char* why;
  };
  // 38 means the layout could not be read, 37 that it has no regions and 36 that the code is not
  // in it. An impossible count is refused after the first call, before a buffer is sized from it.
  // In the last case two rows were asked for and 50 claimed; the search must stop at the two that
  // fit.
  const Case cases[] = {
      {{{kRegion, 0x100}}, {}, {}, SDMGT_UNKNOWN, 38, 2, "the filling call fails"},
      {{}, 0xFFFFFFFFu, {}, SDMGT_NONE, 38, 1, "a count no layout can have: nothing allocated for it"},
      {{}, zv::optrom::kMaxLayoutRegions + 1, {}, SDMGT_NONE, 38, 1, "just above what a layout can hold"},
      {{}, {}, {}, SDMGT_NONE, 37, 2, "no regions"},
      {{{0x07, 0x10}, {0x08, 0x10}}, {}, 50u, SDMGT_NONE, 36, 2, "more rows claimed than were asked for"},
  };
  for (const Case& c : cases) {
    Bytes buf(0x100, 0xEE);
    std::uint32_t size = 7;
    // Run before each reader, so that each meets the same answers and layout_calls starts from 0.
    const auto prepare = [&] {
      fake_ = FakeDriver{};
      fake_.rows = c.rows;
      fake_.claimed = c.claimed;
      fake_.filled_claim = c.filled_claim;
      fake_.fill_status = c.fill_status;
    };
    prepare();
    EXPECT_EQ(GetOptionROMRegionSize(&device_, kRegion, &size), c.result) << c.why;
    EXPECT_EQ(fake_.layout_calls, c.layout_calls) << c.why;
    EXPECT_EQ(size, 0u) << c.why;
    prepare();
    EXPECT_EQ(GetOptionROMRegionData(&device_, buf.data(), kRegion, &size), c.result) << c.why;
    prepare();
    // Here a region not listed is no failure.
    EXPECT_EQ(getHBAOptionROMInfos(&device_, buf.data(), kRegion), c.result == 36 ? 0 : c.result) << c.why;
    EXPECT_TRUE(fake_.read_sizes.empty()) << c.why;
    EXPECT_EQ(buf, Bytes(0x100, 0xEE)) << c.why;
  }
  EXPECT_TRUE(section_free());
}

}  // namespace
