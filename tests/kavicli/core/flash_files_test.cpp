// The flash and diagnostics routines of the core: BIOS settings carried into
// a new option-ROM chain, the version stamp in the simulated board's FRU
// memory, firmware dumps and their private file copies, whole-file copies and
// reads.
#include <gtest/gtest.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/coreutil_flash.h"
#include "core/corestruc.h"
#include "core_test_support.h"
#include "fcmodel/devicedb.h"
#include "sdmapi.h"
#include "tempdir.h"
#include "zv/clock.h"
#include "zv/ipc.h"
#include "zvsim/board.h"
#include "zvsim/faults.h"
#include "zvsim/fixtures.h"
#include "zvsim/images.h"
#include "zvsim/images_nvram.h"
#include "zvsim/memories.h"
#include "sysv_sets.h"

namespace {

using zvsim::fixtures::BiosDefaults;
using zvsim::fixtures::Bytes;
using zvsim::fixtures::RomImage;
using zvsim::fixtures::find_bios_defaults;
using zvsim::fixtures::kCodeBios;
using zvsim::fixtures::kCodeEfi;
using zvsim::fixtures::kCodeFcode;
using zvsim::fixtures::put_bios_defaults;
using zvsim::fixtures::rom_chain;
using zvsim::fixtures::rom_image_sum_ok;

// Only the chip's device ID is set; everything else is zero until a test fills it in.
SDMDevice chip(std::uint16_t id) {
  SDMDevice d{};
  d.DeviceChipProperty.DeviceID = id;
  return d;
}

// Builds a 512-byte settings block that can be told apart by its seed. Byte i is seed + 7i cut to
// eight bits, so at index 4 seed 1 gives 29 and seed 9 gives 37. The first four bytes are then
// overwritten with "KXC " and are the same for every seed.
Bytes settings(std::uint8_t seed) {
  Bytes b(512);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
  b[0] = 'K', b[1] = 'X', b[2] = 'C', b[3] = ' ';
  return b;
}

// Leaving svid out builds an image without one, which differs from one whose SVID merely has
// another value.
RomImage image(std::uint8_t code, std::uint16_t blocks, std::optional<std::uint16_t> svid = std::nullopt) {
  RomImage im = RomImage::of(code, 0x0300, blocks);
  im.svid = svid;
  return im;
}

// The old ROM: one BIOS image with its settings, padded to the new chain's
// length as the caller's buffer is.
Bytes old_rom(std::size_t length, std::optional<std::uint16_t> svid, bool with_settings = true) {
  Bytes old = rom_chain({image(kCodeBios, 4, svid)});
  // The old block sits at 0x100, an offset that no new image in these tests uses, so a copy that
  // assumed equal offsets in both ROMs would be noticed.
  if (with_settings) put_bios_defaults(old, 0, BiosDefaults{0x100, settings(1)});
  old.resize(length, 0xFF);
  return old;
}

// The value is stored low byte first, so the bytes 0x11 0x22 read as 0x2211. Offsets count from
// the start of the image, not of the chain.
std::uint16_t svid_at(const Bytes& chain, std::size_t image_at) {
  return static_cast<std::uint16_t>(chain[image_at + 0x20] | chain[image_at + 0x21] << 8);
}

TEST(PreserveDefaultsTest, EveryX86ImageOfTheNewChainGetsTheOldSettings) {
  // FCode first, then two BIOS images around an EFI one.
  Bytes chain = rom_chain({image(kCodeFcode, 2), image(kCodeBios, 4, 0x2222), image(kCodeEfi, 1),
                           image(kCodeBios, 3, 0x3333)});
  // Start offsets follow from the block counts above: 2 blocks of FCode, then 4 of BIOS, then 1 of
  // EFI put the images at 1024, 3072 and 3584. They have to be changed together with the chain.
  const std::size_t bios1 = 2 * 512, efi = 6 * 512, bios2 = 7 * 512;
  put_bios_defaults(chain, bios1, BiosDefaults{0x80, settings(9)});
  put_bios_defaults(chain, bios2, BiosDefaults{0x200, settings(9)});
  // Taken after the new chain's own settings are in place, so any difference seen later comes from
  // the call.
  const Bytes before = chain;
  const Bytes old = old_rom(chain.size(), 0x1111);
  SDMDevice d = chip(0x2532);
  // One length is passed for both buffers, which is why the old ROM was padded to the size of the
  // new chain.
  ASSERT_EQ(CorePreserveKXCDefaults(&d, old.data(), chain.data(), static_cast<std::uint32_t>(chain.size())), 0);

  for (std::size_t at : {bios1, bios2}) {
    std::optional<BiosDefaults> got = find_bios_defaults(chain, at);
    ASSERT_TRUE(got) << at;
    EXPECT_EQ(got->block, settings(1)) << at;
    EXPECT_EQ(svid_at(chain, at), 0x1111) << at;
    // Settings and SVID were both replaced inside the image, so its checksum holds only if it was
    // made anew after the copy.
    EXPECT_TRUE(rom_image_sum_ok(chain, at)) << at;
  }
  EXPECT_EQ(find_bios_defaults(chain, bios1)->at, 0x80u) << "the block stays where the new image keeps it";
  EXPECT_TRUE(std::equal(chain.begin(), chain.begin() + bios1, before.begin())) << "FCode image untouched";
  EXPECT_TRUE(std::equal(chain.begin() + efi, chain.begin() + bios2, before.begin() + efi)) << "EFI image untouched";
}

TEST(PreserveDefaultsTest, WhatIsLeftAloneAndWhatIsResummed) {
  // The new chain has SVID 0x2222 and settings from seed 9 in each case. The rows vary the chip
  // and what the old ROM offers, and changed says whether one byte of the new chain may differ.
  struct Case {
    const char* name;
    std::uint16_t device;
    std::optional<std::uint16_t> old_svid;
    bool old_settings;
    int result;
    bool changed;
  };
  const Case cases[] = {
      {"chip code 11 is too old", 0x2432, 0x1111, true, -1, false},
      {"chip code 10 is too old", 0x2422, 0x1111, true, -1, false},
      {"no settings and the same SVID", 0x2532, 0x2222, false, 0, false},
      {"no SVID and no settings in the old image", 0x2532, std::nullopt, false, 0, false},
      {"only the SVID differs", 0x2532, 0x1111, false, 0, true},
  };
  for (const Case& c : cases) {
    Bytes chain = rom_chain({image(kCodeBios, 4, 0x2222)});
    put_bios_defaults(chain, 0, BiosDefaults{0x80, settings(9)});
    const Bytes before = chain;
    const Bytes old = old_rom(chain.size(), c.old_svid, c.old_settings);
    SDMDevice d = chip(c.device);
    EXPECT_EQ(CorePreserveKXCDefaults(&d, old.data(), chain.data(), static_cast<std::uint32_t>(chain.size())),
              c.result)
        << c.name;
    EXPECT_EQ(chain != before, c.changed) << c.name;
    // The new chain's own settings survive in every row: the first two are refused by chip, and
    // the others have no old settings to carry over. In the last row only the SVID and the sum
    // that covers it change.
    EXPECT_EQ(find_bios_defaults(chain, 0)->block, settings(9)) << c.name;
    EXPECT_TRUE(rom_image_sum_ok(chain, 0)) << c.name;
  }
}

// Buffers of exactly the stated length, so the sanitizer lane sees any read
// outside them.
TEST(PreserveDefaultsTest, LengthsAndMarksAtTheEdgesStayInsideTheBuffers) {
  SDMDevice d = chip(0x2532);
  // Takes both ROMs by value, so one template can serve several cases. It returns the status
  // together with the new chain as the call left it.
  auto run = [&](Bytes chain, Bytes old) {
    std::vector<std::uint8_t> n(chain.begin(), chain.end());
    std::vector<std::uint8_t> o(old.begin(), old.end());
    const int rc = CorePreserveKXCDefaults(&d, o.data(), n.data(), static_cast<std::uint32_t>(n.size()));
    return std::pair{rc, Bytes(n.begin(), n.end())};
  };
  const Bytes plain = rom_chain({image(kCodeBios, 2)});

  Bytes overrun = plain;
  overrun[2] = 0xFF;  // 255 blocks in a 2-block buffer
  EXPECT_EQ(run(overrun, old_rom(overrun.size(), std::nullopt)).first, -1);
  Bytes zero = plain;
  // An image of length zero would give the walk no step to the next one, so it is refused.
  zero[2] = 0;
  EXPECT_EQ(run(zero, old_rom(zero.size(), std::nullopt)).first, -1);
  // The next image claims more than is left after the first.
  Bytes next = rom_chain({image(kCodeFcode, 1), image(kCodeBios, 1)});
  // The second image starts at 512 and now claims two blocks, which would end at 1536 in a buffer
  // of 1024 bytes. The first image is sound, so the length has to be checked at each step of the
  // walk.
  next[512 + 2] = 2;
  EXPECT_EQ(run(next, old_rom(next.size(), std::nullopt)).first, -1);

  // A mark whose block would pass the end of the image, in either image.
  Bytes late = plain;
  // The mark begins 8 bytes before the end, far too late for the 512-byte block that belongs to
  // it. The old ROM does have settings here, so only the missing room prevents the copy, and that
  // is no error.
  std::memcpy(late.data() + late.size() - 8, "MEKXC ", 6);
  auto [rc, out] = run(late, old_rom(late.size(), std::nullopt));
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, late) << "nothing fits, nothing is copied";
  Bytes old_late(plain.size(), 0);
  // Here it is the old ROM whose mark ends exactly at the end of the buffer. The new chain has a
  // proper place for settings and must keep its own.
  std::memcpy(old_late.data() + old_late.size() - 6, "MEKXC ", 6);
  Bytes marked = plain;
  put_bios_defaults(marked, 0, BiosDefaults{0x60, settings(3)});
  std::tie(rc, out) = run(marked, old_late);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, marked);

  // A data structure pointer past the buffer, and a chain that never says
  // it ends: both stop without reading on.
  Bytes far = plain;
  // The pointer is stored low byte first and becomes 0xFFF0, or 65520, in a buffer of 1024 bytes.
  far[0x18] = 0xF0, far[0x19] = 0xFF;
  EXPECT_EQ(run(far, old_rom(far.size(), std::nullopt)).first, -1);
  RomImage open_ended = image(kCodeFcode, 1);
  // No image is marked as the last, so only the end of the buffer stops the walk. That counts as a
  // normal end and gives 0, not -1.
  open_ended.last = false;
  Bytes endless = rom_chain({open_ended});
  EXPECT_EQ(run(endless, old_rom(endless.size(), std::nullopt)).first, 0);
  EXPECT_EQ(CorePreserveKXCDefaults(&d, nullptr, endless.data(), 512), -1);
  EXPECT_EQ(CorePreserveKXCDefaults(&d, endless.data(), endless.data(), 0), -1);
}

// ---- the simulated port

constexpr std::uint64_t kHostNo = 30;
// Bit 0x10 is already set in this value, so clearing it gives 0x4A and setting it again gives
// 0x5A. The other bits are a mix of ones and zeros, which shows whether they are carried through.
constexpr std::uint8_t kFruStatus = 0x5A;
constexpr std::uint32_t kDumpLength = 4096;

// Gives the tests one simulated adapter port and an open handle to it. The host is built once per
// suite and kept in static members, while the status log, faults and clock are set afresh around
// each test. What a test writes into the board's memory is not undone between tests, so compare it
// with an earlier reading and not with a blank board.
class SimulatedPortTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    using namespace zvsim::fixtures;
    zvtest::remove_fc_semaphores_at_exit();
    dir_ = new zvtest::TempDir("port");
    state_ = new ScopedEnv("ZV_SIM_STATE", dir_->file("state"));
    Adapter a("SN-STAMP", "ZV2562");
    a.device(0x2532).pci("0000:41:00").set("fru_status", kFruStatus);
    a.add(Function::fc("p0", "20:00:02:5a:1e:00:00:01", "21:00:02:5a:1e:00:00:01")
              .set("board", Json{{"fw_dump_length", kDumpLength}, {"fw_dump_piece", 1024}}));
    HostDescription d;
    d.add(a).fc_port("p0", kHostNo);
    d.remote_port(0, RemotePort("20:00:02:5a:1e:10:00:01", "21:00:02:5a:1e:10:00:01"));
    // This second remote port answers an echo with a reject. The echo test picks it by the last
    // byte of its port name and expects 0x09 back.
    d.remote_port(0, RemotePort("20:00:02:5a:1e:10:00:02", "21:00:02:5a:1e:10:00:02").els_reject(0x09, 0x2A));
    host_ = new ScopedHost(d, dir_->file("host.json"));
    ASSERT_EQ(SDGetNumberOfAdapters(), 1u);
    ASSERT_EQ(SDOpenDevice(0, &handle_), SDMGT_NONE);
  }
  static void TearDownTestSuite() {
    // Taken down in the reverse order of setting up: the handle before the host it was opened on,
    // and the directory last because the state and host files lie in it.
    SDCloseDevice(handle_);
    delete host_;
    delete state_;
    delete dir_;
  }
  void SetUp() override {
    zvsim::StatusLog::clear();
    device_.DeviceHandle = static_cast<std::uint32_t>(handle_);
    zv::set_clock(&clock_);
  }
  void TearDown() override {
    // clock_ is a member and goes away with the fixture, so the global clock pointer must be
    // dropped before that.
    zv::set_clock(nullptr);
    zvsim::Faults::reset();
  }

  // Makes the driver answer dump requests with the given status. The fault stays until the faults
  // are reset, so DumpFileTest sets it once in SetUp and may then call several times.
  static void fail_dump(std::uint32_t driver_status) {
    zvsim::CallbackFault f;
    f.status = driver_status;
    zvsim::Faults::set(zvsim::Channel::fc, 31, f);
  }

  // Reads the memory from the simulator's side, so the checks do not depend on the library being
  // tested.
  static Bytes fru() { return zvsim::read_memory(kHostNo, zvsim::Memory::fru); }

  static inline zvtest::TempDir* dir_ = nullptr;
  static inline zvsim::fixtures::ScopedEnv* state_ = nullptr;
  static inline zvsim::fixtures::ScopedHost* host_ = nullptr;
  static inline std::int32_t handle_ = 0;
  SDMDevice device_ = chip(0x2532);
  zv::VirtualClock clock_;
};

// Notes how many writes the status register had seen at each pause.
class PauseClock final : public zv::Clock {
 public:
  std::uint64_t monotonic_ms() override { return 0; }
  std::int64_t wall_seconds() override { return 1700000000; }
  // Returns at once and stores the requested time with the number of status writes so far. That
  // pair shows where in the sequence a pause fell, which its length alone would not.
  void sleep_ms(std::uint64_t ms) override { pauses.push_back({ms, zvsim::StatusLog::writes().size()}); }
  std::vector<std::pair<std::uint64_t, std::size_t>> pauses;
};

using VersionStampTest = SimulatedPortTest;

TEST_F(VersionStampTest, StampInTheFruThenTheControlBitClearedAndSetASecondApart) {
  PauseClock clock;
  zv::set_clock(&clock);
  const SDMGT_STATUS rc = CoreUpdateVersionInI2cVpdOverAll(handle_, 0, "8.07.00", "20240115", 20);
  // clock is local to this test, so it is taken out before the ASSERT below, which may leave the
  // function early.
  zv::set_clock(nullptr);
  ASSERT_EQ(rc, SDMGT_NONE);
  // The stamp has 28 characters and the field 36 bytes, so the last eight are expected as zeros
  // and not as leftovers.
  Bytes expected(36, 0);
  const std::string stamp = "V:8.07.00,D:20240115,A:Y,T:M";
  std::copy(stamp.begin(), stamp.end(), expected.begin());
  const Bytes memory = fru();
  EXPECT_EQ(Bytes(memory.begin() + 0x406, memory.begin() + 0x406 + 36), expected);
  EXPECT_EQ(memory[0x405], 0xFF) << "nothing before the field";
  EXPECT_EQ(memory[0x406 + 36], 0xFF) << "nothing after it";
  EXPECT_EQ(zvsim::StatusLog::writes(),
            (std::vector<zvsim::StatusWrite>{{kHostNo, 1, kFruStatus & ~0x10}, {kHostNo, 1, kFruStatus | 0x10}}));
  // One pause of 1000 ms with one write logged before it: it lies after the clear and before the
  // set.
  EXPECT_EQ(clock.pauses, (std::vector<std::pair<std::uint64_t, std::size_t>>{{1000, 1}}));
}

TEST_F(VersionStampTest, OtherKindsAndEmptyVersionsWriteNothing) {
  // Earlier tests of the suite may have left a stamp, so the memory is compared with its own state
  // before the calls.
  const Bytes before = fru();
  const std::uint64_t calls = zvsim::Faults::calls(zvsim::Channel::fc, 29);
  EXPECT_EQ(CoreUpdateVersionInI2cVpdOverAll(handle_, 0, "8.07.00", "20240115", 19), SDMGT_NONE);
  EXPECT_EQ(CoreHandleVersionInI2cVpdOverAll(handle_, 21, "8.07.00", "20240115"), SDMGT_NONE);
  EXPECT_EQ(CoreUpdateVersionInI2cVpdOverAll(handle_, 0, "", "20240115", 20), SDMGT_NONE);
  EXPECT_EQ(CoreUpdateVersionInI2cVpdOverAll(handle_, 0, nullptr, "20240115", 20), SDMGT_NONE);
  EXPECT_EQ(fru(), before);
  EXPECT_TRUE(zvsim::StatusLog::writes().empty());
  // An unchanged call count is stricter than unchanged memory: the control register was not even
  // read.
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 29), calls);
}

TEST_F(VersionStampTest, LongTextsAreCutToTheFieldAndFailuresStopTheSequence) {
  const std::string version(40, '9');
  ASSERT_EQ(CoreHandleVersionInI2cVpdOverAll(handle_, 20, version.c_str(), "D"), SDMGT_NONE);
  const Bytes memory = fru();
  const std::string field(memory.begin() + 0x406, memory.begin() + 0x406 + 36);
  // With "V:" the version makes 42 characters. The field keeps 35 of them, that is "V:" and 33
  // nines, and its last byte stays a terminator; the date no longer fits.
  EXPECT_EQ(field, ("V:" + version).substr(0, 35) + std::string(1, '\0'));

  zvsim::StatusLog::clear();
  zvsim::CallbackFault f;
  f.status = 1;
  zvsim::Faults::set(zvsim::Channel::fc, 29, f);
  EXPECT_NE(CoreUpdateVersionInI2cVpdOverAll(handle_, 0, "1", "2", 20), SDMGT_NONE) << "the stamp fails";
  // The stamp goes through, the control register cannot be read: it is not
  // written from a value never read.
  f.after = 1;
  zvsim::Faults::set(zvsim::Channel::fc, 29, f);
  EXPECT_NE(CoreUpdateVersionInI2cVpdOverAll(handle_, 0, "1", "2", 20), SDMGT_NONE);
  EXPECT_TRUE(zvsim::StatusLog::writes().empty());

  // The clear of the control bit fails once and the set that would follow
  // would go through: without the clear the stamp is not taken, so the
  // sequence ends there with the clear's failure.
  zvsim::Faults::reset();
  zvsim::StatusLog::clear();
  zvsim::CallbackFault busy_clear;
  // Two calls pass, the stamp and the register read, so the busy answer meets the clear. It is
  // given once only, so a set sent after it would succeed and show up in the log.
  busy_clear.after = 2;
  busy_clear.busy = 1;
  zvsim::Faults::set(zvsim::Channel::fc, 29, busy_clear);
  EXPECT_EQ(CoreUpdateVersionInI2cVpdOverAll(handle_, 0, "1", "2", 20), SDMGT_DEVICE_BUSY);
  EXPECT_TRUE(zvsim::StatusLog::writes().empty()) << "the control register was not written";
  // The reset above also put the call count back to zero, so the 3 covers this sequence alone.
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 29), 3u) << "stamp, read, the failed clear; no set";
}

// ---- firmware dumps

using DumpTest = SimulatedPortTest;

TEST_F(DumpTest, SizeAndStatusForEachDriverAnswer) {
  std::vector<char> text(kDumpLength, 'x');
  // size goes in as the room in the buffer and comes back as the length of the dump, so it has to
  // be set again before each further call.
  int size = static_cast<int>(text.size());
  ASSERT_EQ(CoreGetDumpDataSize(&device_, text.data(), &size), 0);
  EXPECT_EQ(size, static_cast<int>(kDumpLength));
  const Bytes dump = zvsim::fw_dump_bytes(zvsim::fc_function("p0"));
  EXPECT_EQ(Bytes(text.begin(), text.end()), dump);

  size = 16;
  EXPECT_EQ(CoreGetDumpDataSize(&device_, text.data(), &size), static_cast<int>(SDMGT_BUFFER_TOO_SMALL));
  EXPECT_EQ(size, static_cast<int>(kDumpLength)) << "the size is handed back";

  // Taken as an unsigned number, -1 would look like a huge buffer, so it must be handled as no
  // room at all.
  size = -1;
  EXPECT_EQ(CoreGetDumpDataSize(&device_, text.data(), &size), static_cast<int>(SDMGT_BUFFER_TOO_SMALL))
      << "a negative size offers no room";
  EXPECT_EQ(size, static_cast<int>(kDumpLength));

  fail_dump(23);  // the adapter is not ready
  size = 16;
  EXPECT_EQ(CoreGetDumpDataSize(&device_, text.data(), &size), static_cast<int>(SDMGT_HBA_NOT_READY));
  // When the adapter is not ready no dump length is known, and -1 replaces the 16 passed in.
  EXPECT_EQ(size, -1);

  fail_dump(1);
  size = 16;
  EXPECT_EQ(CoreGetDumpDataSize(&device_, text.data(), &size), -1);
  EXPECT_EQ(CoreGetDumpDataSize(nullptr, text.data(), &size), -1);
  EXPECT_EQ(CoreGetDumpDataSize(&device_, nullptr, &size), -1);
}

TEST_F(DumpTest, TheDumpDataIsZeroedBeyondWhatTheDriverGave) {
  // The buffer is 64 bytes longer than the dump and filled with 0xEE, so zeros found in the tail
  // must have been written by the call.
  std::vector<std::uint8_t> buffer(kDumpLength + 64, 0xEE);
  EXPECT_EQ(CoreGetFirmwareDumpData(&device_, buffer.data(), static_cast<std::uint32_t>(buffer.size())), 0);
  const Bytes dump = zvsim::fw_dump_bytes(zvsim::fc_function("p0"));
  EXPECT_TRUE(std::equal(dump.begin(), dump.end(), buffer.begin()));
  EXPECT_EQ(Bytes(buffer.begin() + kDumpLength, buffer.end()), Bytes(64, 0));
  EXPECT_EQ(CoreGetFirmwareDumpData(&device_, nullptr, 16), -1);
}

// Covers the driver answer that the dump is in a file: the text buffer then holds the file's name
// on the way in and, if a copy was made, the copy's name on the way out.
class DumpFileTest : public SimulatedPortTest {
 protected:
  void SetUp() override {
    SimulatedPortTest::SetUp();
    fail_dump(33);  // the dump was left in a file
    // Each test starts without the copy directory, so the code has to make it and copies() counts
    // only this test's files. The parent is created next because the directory goes below it.
    std::filesystem::remove_all(coretest::under_root(ZV_DUMP_COPY_DIR));
    zvtest::make_dirs(coretest::under_root("/tmp"));
  }
  // Calls with the file's name in a buffer of the given capacity.
  std::string call(const std::string& source, std::size_t capacity = 4096, int* result = nullptr) {
    std::vector<char> text(capacity, '\0');
    // Copies the terminator too when it fits and stops at the capacity, so a buffer just as long
    // as the name and its terminator can be tried.
    std::memcpy(text.data(), source.c_str(), std::min(capacity, source.size() + 1));
    int size = static_cast<int>(capacity);
    const int rc = CoreGetDumpDataSize(&device_, text.data(), &size);
    if (result != nullptr) *result = rc;
    // The status is the same whether or not a copy was made. Only the returned name tells: still
    // the source means no copy.
    EXPECT_EQ(rc, static_cast<int>(SDMGT_FW_DUMP_GZIP_FILE));
    return std::string(text.data(), strnlen(text.data(), capacity));
  }
  static std::vector<std::string> copies() {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code passed, a directory that does not exist gives an empty list instead of
    // an exception.
    for (const auto& e : std::filesystem::directory_iterator(coretest::under_root(ZV_DUMP_COPY_DIR), ec))
      names.push_back(e.path().filename());
    return names;
  }
  zvtest::TempDir files_{"dumps"};
};

TEST_F(DumpFileTest, CopiedUnderANewPrivateNameWrittenBack) {
  const std::string source = files_.file("fw.dmp.gz");
  zvtest::write_file(source, std::string(3000, 'd') + "end");
  const std::string name = call(source);
  const std::string dir = coretest::under_root(ZV_DUMP_COPY_DIR);
  ASSERT_TRUE(std::regex_match(name, std::regex(dir + "/dumpFile[A-Za-z0-9]{6}\\.gz"))) << name;
  EXPECT_EQ(zvtest::read_file(name), std::string(3000, 'd') + "end");
  struct stat st{};
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  // The mask includes the special bits as well, so the directory must have exactly owner rights
  // and nothing more.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  EXPECT_NE(call(source), name) << "each copy gets a name of its own";
}

TEST_F(DumpFileTest, ExtensionOnlyFromThePlainBaseName) {
  struct Case {
    const char* file;
    const char* suffix;  // of the copy's name
  };
  // The extension is kept only when plain characters follow a dot in the last part of the path.
  // "tar-gz" is dropped for its hyphen, "dump." has nothing after the dot, and in "dir.d/dump" the
  // dot belongs to the folder.
  const Case cases[] = {
      {"dump", "dumpFile[A-Za-z0-9]{6}"},
      {"dump.bin", "dumpFile[A-Za-z0-9]{6}\\.bin"},
      {"dump.tar-gz", "dumpFile[A-Za-z0-9]{6}"},
      {"dump.", "dumpFile[A-Za-z0-9]{6}"},
      {"dir.d/dump", "dumpFile[A-Za-z0-9]{6}"},
  };
  zvtest::make_dirs(files_.file("dir.d"));
  for (const Case& c : cases) {
    const std::string source = files_.file(c.file);
    zvtest::write_file(source, "z");
    const std::string name = call(source);
    EXPECT_TRUE(std::regex_match(name, std::regex(coretest::under_root(ZV_DUMP_COPY_DIR) + "/" + c.suffix)))
        << c.file << " -> " << name;
  }
}

TEST_F(DumpFileTest, EmptyAndOversizedFiles) {
  const std::string empty = files_.file("empty.gz");
  zvtest::write_file(empty, "");
  const std::string name = call(empty);
  ASSERT_NE(name, empty);
  EXPECT_EQ(zvtest::read_file(name), "");

  const std::string big = files_.file("big.gz");
  zvtest::write_file(big, "");
  ASSERT_EQ(truncate(big.c_str(), 409600001), 0);  // sparse
  EXPECT_EQ(call(big), big) << "not copied: the name stays";
  // The one file is the copy of the empty dump, so the oversized one left nothing behind, not even
  // a partial copy.
  EXPECT_EQ(copies().size(), 1u);
}

TEST_F(DumpFileTest, NoCopyWhereItsNameCannotGoBackOrTheDirectoryIsNotOurs) {
  // A short name, so the copy's would not fit where it stood.
  const std::string source = coretest::under_root("/f.gz");
  zvtest::write_file(source, "dump");
  // The buffer holds the source's name and its terminator with no byte to spare, while the copy's
  // path is longer.
  EXPECT_EQ(call(source, source.size() + 1), source) << "the new name would not fit";
  EXPECT_TRUE(copies().empty()) << "and no copy is left behind";

  // A link planted where the directory goes.
  const std::string dir = coretest::under_root(ZV_DUMP_COPY_DIR);
  zvtest::make_dirs(coretest::under_root("/tmp"));
  const std::string elsewhere = files_.file("elsewhere");
  zvtest::make_dirs(elsewhere);
  // symlink fails when the name exists, so a directory left by the earlier call has to go first.
  std::filesystem::remove_all(dir);
  ASSERT_EQ(symlink(elsewhere.c_str(), dir.c_str()), 0);
  EXPECT_EQ(call(source), source);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  // unlink removes the link and not the folder it points to, which frees the name for the mkdir
  // below.
  unlink(dir.c_str());

  // A directory of another user.
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  // The mode is already the right 0700, so the owner is the only thing wrong with this directory.
  // Giving it to another user needs root rights, and without them the test stops here.
  ASSERT_EQ(chown(dir.c_str(), 1, 1), 0);
  EXPECT_EQ(call(source), source);
  EXPECT_TRUE(copies().empty());
}

TEST_F(DumpTest, EchoAnswersComeBackAsTheLibraryGivesThem) {
  // The two remote ports differ only in the last byte of the port name: 1 echoes and 2 rejects.
  auto target = [](std::uint8_t last) {
    DESTINATIONADDRESS d{};
    d.AddressType = SDMGT_ADDRESSTYPE_PORT;
    const std::uint8_t wwpn[8] = {0x21, 0x00, 0x02, 0x5a, 0x1e, 0x10, 0x00, last};
    std::memcpy(d.AddressUsing.PortWWN, wwpn, 8);
    return d;
  };
  std::uint8_t request[32];
  // The bytes run from 1 to 32, so neither the zeroed response buffer nor shifted data could pass
  // for an echo.
  for (std::size_t i = 0; i < sizeof request; ++i) request[i] = static_cast<std::uint8_t>(i + 1);
  std::uint8_t response[32] = {0};
  std::uint32_t size = sizeof response;
  DESTINATIONADDRESS accepting = target(1);
  ASSERT_EQ(CoreGetElsEchoPath(handle_, 0, &accepting, request, sizeof request, response, &size), SDMGT_NONE);
  EXPECT_EQ(size, sizeof request);
  EXPECT_EQ(std::memcmp(response, request, sizeof request), 0) << "the data is echoed";

  DESTINATIONADDRESS rejecting = target(2);
  // size carries the room in and the answer's length out, so it is set again before each call.
  size = sizeof response;
  EXPECT_EQ(CoreGetElsEchoPath(handle_, 0, &rejecting, request, sizeof request, response, &size), SDMGT_ELS_REJECT);
  // A reject also delivers data: its 8 bytes reach the caller although the status is an error, and
  // size is set to match.
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(response[5], 0x09) << "the reject reason reaches the caller";
  // Four bytes cannot hold the 32-byte echo. The accepting port is used, so the refusal comes from
  // the size and not from the target.
  size = 4;
  EXPECT_EQ(CoreGetElsEchoPath(handle_, 0, &accepting, request, sizeof request, response, &size),
            SDMGT_INVALID_PARAMETER);
}

// ---- whole files

TEST(FileCopyTest, EveryByteOrFailure) {
  zvtest::TempDir dir("copy");
  struct Case {
    const char* name;
    std::string content;
  };
  // The lengths are 0, 1024 and 2501 bytes: nothing at all, a round block, and a length that is no
  // multiple of 1024 with a different last byte, so a lost tail would be seen.
  const Case cases[] = {{"empty", ""}, {"piece", std::string(1024, 'p')}, {"pieces", std::string(2500, 'q') + "!"}};
  for (const Case& c : cases) {
    zvtest::write_file(dir.file(c.name), c.content);
    const std::string to = dir.file(std::string(c.name) + ".copy");
    EXPECT_EQ(CoreCopyFile(dir.file(c.name).c_str(), to.c_str()), 0) << c.name;
    EXPECT_EQ(zvtest::read_file(to), c.content) << c.name;
  }
  const std::string to = dir.file("never");
  EXPECT_EQ(CoreCopyFile(dir.file("missing").c_str(), to.c_str()), -1);
  // The source is opened before the destination is made, so a missing source leaves no empty file
  // behind.
  EXPECT_FALSE(coretest::exists(to));
  EXPECT_EQ(CoreCopyFile(dir.file("piece").c_str(), dir.file("no/such/dir").c_str()), -1);
  zvtest::write_file(dir.file("big"), "");
  ASSERT_EQ(truncate(dir.file("big").c_str(), 409600001), 0);
  EXPECT_EQ(CoreCopyFile(dir.file("big").c_str(), to.c_str()), -1);
  EXPECT_FALSE(coretest::exists(to)) << "refused before the destination is made";
  EXPECT_EQ(CoreCopyFile(nullptr, to.c_str()), -1);
}

TEST(FileReadTest, WholeFileIntoANewBuffer) {
  zvtest::TempDir dir("read");
  const std::string content = std::string(3000, 'r') + "end";
  zvtest::write_file(dir.file("f"), content);
  std::uint8_t* buffer = nullptr;
  // An impossible size, so a value that was not written can be recognised. It is used again for
  // the failures at the end.
  int size = -5;
  ASSERT_EQ(CoreReadFileToBuffer(&buffer, dir.file("f").c_str(), &size), 0);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(size, static_cast<int>(content.size()));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(size)), content);
  // On success the buffer belongs to the caller and is given back with CoreFree, also when the
  // file was empty.
  CoreFree(buffer);

  zvtest::write_file(dir.file("empty"), "");
  buffer = nullptr;
  ASSERT_EQ(CoreReadFileToBuffer(&buffer, dir.file("empty").c_str(), &size), 0);
  EXPECT_NE(buffer, nullptr) << "success always hands over a buffer";
  EXPECT_EQ(size, 0);
  CoreFree(buffer);

  zvtest::write_file(dir.file("big"), "");
  ASSERT_EQ(truncate(dir.file("big").c_str(), 409600001), 0);
  buffer = nullptr;
  // Both failures must leave buffer and size as they were, so after -1 the caller has nothing to
  // free.
  size = -5;
  EXPECT_EQ(CoreReadFileToBuffer(&buffer, dir.file("big").c_str(), &size), -1);
  EXPECT_EQ(CoreReadFileToBuffer(&buffer, dir.file("missing").c_str(), &size), -1);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(size, -5);
}

}  // namespace
