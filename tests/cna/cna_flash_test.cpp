// The NIC flash road: a K7X file built from readable parts loaded through
// cnaLoadFlashImageV2 onto a described K7X adapter's simulated flash, the
// same file refused by another family's adapter, and a write failure in
// the middle of the update reported as such.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "cna/cnaapi.h"
#include "tempdir.h"
#include "zv/ipc.h"
#include "zvsim/faults.h"
#include "zvsim/fixtures.h"
#include "zvsim/flash_files.h"
#include "zvsim/host.h"
#include "zvsim/state.h"
#include "cna_semaphores.h"

namespace {

namespace fx = zvsim::fixtures;

// Each test runs the library against two simulated adapters. The fixture writes a host
// description, names it in ZV_SIM_HOST and only then loads the library, so open(0) reaches the K7X
// board and open(1) the Birch one. Tests set what a call returns, and the stages its callback
// records, against whole flash images read straight from the simulator before and after. The stage
// list is shared by the whole process, so it is cleared before each test and between repeated
// updates that check it. GoogleTest owns the environment registered here, so the pointer must not
// be deleted.
const auto* const g_remove = ::testing::AddGlobalTestEnvironment(new zvtest::RemoveCnaSemaphores);

// The stage callback is a plain function that receives nothing but the number, so it has no way to
// reach the fixture; the list has to live outside it.
std::vector<std::int32_t>& stages() {
  static std::vector<std::int32_t> s;
  return s;
}
void record_stage(std::int32_t stage) { stages().push_back(stage); }

// Where the composed converged flash keeps the regions a K7X file writes.
struct Place {
  // start is a byte offset into the whole flash image and size the full extent of the region,
  // which a component may leave partly unfilled.
  std::uint32_t code, start, size;
};
// The ranges ascend and do not overlap: 0x2E starts at 0x220000 and is 0x40000 long, so it ends
// exactly where 0x81 begins, at 0x260000. A region the family file gains must be added here, or
// the lookup in K7XFileLandsInItsRegions fails.
constexpr Place kK7XRegions[] = {{0x07, 0x000000, 0x40000}, {0x2E, 0x220000, 0x40000}, {0x81, 0x260000, 0x400},
                                 {0x4F, 0x280000, 0x20000}, {0x97, 0x2C0000, 0x10000}, {0x70, 0x300000, 0x4000},
                                 {0x72, 0x320000, 0x20000}, {0x73, 0x340000, 0x20000}};

class CnaFlash : public ::testing::Test {
 protected:
  // A fatal failure in here skips the test body, but TearDown still runs.
  void SetUp() override {
    fx::HostDescription h;
    // can_reset_chip is what lets this board take an update with the reset argument set to 1. The
    // board has two NIC functions yet takes one adapter index, so the next board is index 1.
    h.add(fx::Adapter("K7XSN1", "ZV8262")
              .device(0x8020)
              .pci("0000:31:00")
              .set("profile", "k7x")
              .add(fx::Function::nic("02:5a:1e:71:00:00")
                       .interface("vmnic30")
                       .set("nic_adapter", {{"chip_version", "0x58"}, {"can_reset_chip", true}}))
              .add(fx::Function::nic("02:5a:1e:71:00:01").interface("vmnic31")));
    // Described without can_reset_chip, which AnotherFamilyRefusesTheFile relies on to get status
    // 29.
    h.add(fx::Adapter("BIRCHSN2", "ZV8362")
              .device(0x8030)
              .pci("0000:32:00")
              .set("profile", "birch")
              .add(fx::Function::nic("02:5a:1e:72:00:00").interface("vmnic32").set("nic_adapter",
                                                                                  {{"chip_version", "1"}})));
    setenv("ZV_SIM_HOST", h.write(dir_.file("host.json")).c_str(), 1);
    // Faults are process-wide and TearDown leaves them set, so one planted by an earlier test is
    // dropped here.
    zvsim::Faults::reset();
    stages().clear();
    const std::vector<std::uint8_t> file = fx::family_file(fx::ChipFamily::K7X).bytes();
    image_ = dir_.file("k7x.bin");
    // The stream is a temporary, closed and flushed at the end of this statement, so the file is
    // complete before any update reads it.
    std::ofstream(image_, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                  static_cast<std::streamsize>(file.size()));
    ASSERT_EQ(cnaLoadLibrary(), 0u);
    log_ = dir_.file("cna.log");
    ASSERT_EQ(cnaSetEventLogFile(log_.c_str()), 0u);
    // Level 0 lets every kind of line through, debug included; the tests print the log on failure
    // and one searches it for region messages.
    ASSERT_EQ(cnaSetEventLogFilter(0), 0u);
  }
  void TearDown() override {
    cnaFreeLibrary();
    unsetenv("ZV_SIM_HOST");
  }

  // The static pointer keeps the host alive after the return. The next call replaces it, so use
  // the reference at once and do not hold it across calls.
  static const zvsim::Adapter& adapter(const std::string& serial) {
    static std::shared_ptr<const zvsim::Host> host;
    host = zvsim::current_host();
    for (const zvsim::Adapter& a : host->adapters)
      if (a.serial == serial) return a;
    throw std::runtime_error("no adapter " + serial);
  }
  // Returns a copy of the whole image, so a snapshot taken before an update is not altered by it.
  static std::vector<std::uint8_t> flash(const std::string& serial) { return zvsim::flash_image(adapter(serial)); }
  // The check is EXPECT because ASSERT macros need a function returning void; after a failed open
  // the test goes on with whatever handle is left.
  CNA_HANDLE open(std::uint32_t index) {
    CNA_HANDLE h = 0;
    EXPECT_EQ(cnaOpenAdapter(index, &h), 0u);
    return h;
  }
  std::string log_text() const {
    std::ifstream in(log_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Must stay declared before own_state_, whose initialiser asks it for a path; members are built
  // in declaration order.
  zvtest::TempDir dir_{"cnaflash"};
  // The simulator composes a board's flash once per state directory it has
  // seen in the process: each test starts from a flash of its own.
  static inline int states_ = 0;
  // Set while the fixture is constructed, hence before SetUp loads the library. The counter is
  // static, so the first test gets state1, the second state2.
  fx::ScopedEnv own_state_{"ZV_SIM_STATE", dir_.file("state" + std::to_string(++states_))};
  std::string image_;
  std::string log_;
};

TEST_F(CnaFlash, K7XFileLandsInItsRegions) {
  const std::vector<std::uint8_t> before = flash("K7XSN1");
  CNA_HANDLE a = open(0);
  ASSERT_EQ(cnaLoadFlashImageV2(a, image_.c_str(), 1, record_stage), 0u) << log_text();
  // 102 reports completion and must come last; FailedRegionWriteIsReportedNotHidden checks that it
  // is absent after a failure.
  EXPECT_EQ(stages(), (std::vector<std::int32_t>{101, 103, 102}));
  const std::vector<std::uint8_t> after = flash("K7XSN1");
  // Equal sizes are what make the byte-by-byte indexing of both images below valid.
  ASSERT_EQ(after.size(), before.size());

  // Every component's data at the start of its region.
  const fx::IltFile file = fx::family_file(fx::ChipFamily::K7X);
  for (const fx::IltComponent& c : file.components) {
    SCOPED_TRACE(c.region_type);
    const Place* p = nullptr;
    for (const Place& q : kK7XRegions)
      if (q.code == c.region_type) p = &q;
    ASSERT_NE(p, nullptr);
    if (c.region_type == 0x07 || c.region_type == 0x4F) continue;  // rewritten for the adapter
    ASSERT_LE(c.data.size(), p->size);
    EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), after.begin() + p->start));
  }
  // Nothing outside the file's regions changed.
  std::vector<bool> written(after.size(), false);
  // The whole region is marked, not just the component's length, so a changed tail is allowed. For
  // 0x81 that covers 0x260000 to 0x2603FF; a change at 0x260400 would count as outside.
  for (const Place& p : kK7XRegions) std::fill(written.begin() + p.start, written.begin() + p.start + p.size, true);
  std::size_t changed_outside = 0;
  for (std::size_t i = 0; i < after.size(); ++i)
    if (!written[i] && after[i] != before[i]) ++changed_outside;
  EXPECT_EQ(changed_outside, 0u);

  // The versions the flash now holds are the file's.
  CNA_IMAGEVERSIONS of_file{}, on_flash{};
  const std::vector<std::uint8_t> bytes = file.bytes();
  ASSERT_EQ(cnaGetFlashImageVersion(&of_file, bytes.data(), static_cast<std::uint32_t>(bytes.size())), 0u);
  ASSERT_EQ(cnaGetAdapterVersions(a, &on_flash), 0u) << log_text();
  // The file's text pads the minor numbers, the flash's does not: the
  // numbers must agree.
  unsigned f[3] = {}, g[3] = {9, 9, 9};
  ASSERT_EQ(std::sscanf(of_file.FlashFirmwareVersion, "%u.%u.%u", &f[0], &f[1], &f[2]), 3);
  ASSERT_EQ(std::sscanf(on_flash.FlashFirmwareVersion, "%u.%u.%u", &g[0], &g[1], &g[2]), 3);
  EXPECT_EQ(std::vector<unsigned>(f, f + 3), std::vector<unsigned>(g, g + 3));
  // Rules out the next comparison passing on two empty strings.
  EXPECT_STRNE(of_file.FlashPXEVersion, "");
  EXPECT_STREQ(on_flash.FlashPXEVersion, of_file.FlashPXEVersion);
  EXPECT_STREQ(on_flash.FlashEFIVersion, of_file.FlashEFIVersion);
  cnaCloseAdapter(a);
}

// The NIC functions read the adapter's VPD from its flash: what an update
// rewrites there is what the next read returns.
TEST_F(CnaFlash, TheNicVpdIsTheFlashsAndAnUpdateRefreshesIt) {
  CNA_HANDLE a = open(0);
  // Looks a keyword up through the library. Tags and data are measured with strnlen because a
  // field may fill its array without a terminator, and the loop stops at 30 entries whatever
  // NumEntries says.
  auto shown = [&](const char* tag) {
    CNA_VPD_INFO v{};
    EXPECT_EQ(cnaGetAdapterVPDInfo(a, &v), 0u);
    for (std::uint32_t i = 0; i < v.NumEntries && i < 30; ++i)
      if (std::string(v.Entries[i].Tag, strnlen(v.Entries[i].Tag, sizeof v.Entries[i].Tag)) == tag)
        return std::string(v.Entries[i].FieldData, strnlen(v.Entries[i].FieldData, sizeof v.Entries[i].FieldData));
    return std::string("(none)");
  };
  // Reads the same keyword from region 0x81 of the simulated flash, bypassing the library, so the
  // two lookups check each other.
  auto stored = [&](const char* tag) {
    const Place& vpd = *std::find_if(std::begin(kK7XRegions), std::end(kK7XRegions),
                                     [](const Place& p) { return p.code == 0x81; });
    const std::vector<std::uint8_t> all = flash("K7XSN1");
    const std::vector<std::uint8_t> region(all.begin() + vpd.start, all.begin() + vpd.start + vpd.size);
    const std::optional<std::vector<std::uint8_t>> k = fx::VpdImage::keyword(region, tag);
    return k ? std::string(k->begin(), k->end()) : std::string("(none)");
  };
  EXPECT_EQ(shown("SN"), "K7XSN1");
  const std::string before = shown("RM");
  EXPECT_EQ(before, stored("RM"));
  ASSERT_EQ(cnaLoadFlashImageV2(a, image_.c_str(), 0, nullptr), 0u) << log_text();
  // Three two-digit numbers and the terminator take 7 bytes: 8, 30, 5 would give "083005".
  char file[8];
  std::snprintf(file, sizeof file, "%02u%02u%02u", fx::kFileImageVersion[0], fx::kFileImageVersion[1],
                fx::kFileImageVersion[2]);
  EXPECT_NE(before, file) << "the update has something to change";
  EXPECT_EQ(stored("RM"), file);
  EXPECT_EQ(shown("RM"), file);
  EXPECT_EQ(shown("SN"), "K7XSN1") << "the board's own keywords stay";
  cnaCloseAdapter(a);
}

// The card calls check their adapter and arguments before any request.
TEST_F(CnaFlash, CardCallsCheckTheirAdapter) {
  CNA_HANDLE a = open(0);
  CNA_BOOTINFO info{};
  EXPECT_EQ(cnaGetAdapterBootInfo(a, 4, &info), 1u) << "four ports at most";
  EXPECT_EQ(cnaGetAdapterBootInfo(a, 0, nullptr), 1u);
  // An unknown handle gives 10, where a bad argument on a valid handle gives 1.
  EXPECT_EQ(cnaGetAdapterBootInfo(0xBEEF, 0, &info), 10u);
  const char text[] = "ID[0-3]=1";
  EXPECT_EQ(cnaUpdateBoardConfig(a, nullptr, 4), 1u);
  EXPECT_EQ(cnaReplaceBoardConfig(a, text, 1), 1u) << "no text before the spare byte";
  // sizeof counts the terminator, 9 characters plus 1, which serves as the spare byte; the
  // arguments are therefore valid and only the handle can be refused.
  EXPECT_EQ(cnaUpdateBoardConfig(0xBEEF, text, sizeof text), 10u);
  cnaCloseAdapter(a);
}

TEST_F(CnaFlash, FileNamesItsAdapters) {
  const std::vector<std::uint8_t> bytes = fx::family_file(fx::ChipFamily::K7X).bytes();
  CNA_IMAGE_SUPPORTED_ADAPTER_ENTRY* list = nullptr;
  std::uint32_t count = 0;
  char* chips = nullptr;
  ASSERT_EQ(cnaGetFlashImageSupportedAdaptersV3(&list, &count, &chips, bytes.data(),
                                                static_cast<std::uint32_t>(bytes.size())),
            0u);
  ASSERT_EQ(count, 4u);
  EXPECT_EQ(list[0].DeviceID, 0x8020);
  EXPECT_EQ(list[3].DeviceID, 0x8023);
  // The library allocates the list and the caller releases it with cnaFreeMem, here before the
  // pointer is reused for the next call.
  cnaFreeMem(list);
  if (chips != nullptr) cnaFreeMem(chips);
  ASSERT_EQ(cnaGetFlashImageSupportedAdapters(&list, &count, bytes.data(), static_cast<std::uint32_t>(bytes.size())),
            0u);
  EXPECT_EQ(count, 4u);
  cnaFreeMem(list);
  const std::vector<std::uint8_t> junk(512, 0x5A);
  EXPECT_NE(cnaGetFlashImageSupportedAdaptersV2(&list, &count, &chips, junk.data(), 512), 0u);
  // The pointer still held the list freed above, so the failing call itself must have set it to
  // null.
  EXPECT_EQ(list, nullptr);
  CNA_IMAGEVERSIONS v{};
  EXPECT_NE(cnaGetFlashImageVersion(&v, junk.data(), 512), 0u);
}

TEST_F(CnaFlash, AnotherFamilyRefusesTheFile) {
  const std::vector<std::uint8_t> before = flash("BIRCHSN2");
  CNA_HANDLE b = open(1);
  CNA_ADAPTER_PROPERTIES p{};
  ASSERT_EQ(cnaGetAdapterProperties(b, &p), 0u);
  // Confirms that index 1 is the Birch board, so the refusal below is about the family.
  ASSERT_EQ(p.DeviceID, 0x8030);
  EXPECT_EQ(cnaLoadFlashImageV2(b, image_.c_str(), 0, record_stage), CNA_STATUS_INVALID_FLASH_IMAGE);
  EXPECT_TRUE(stages().empty());
  EXPECT_EQ(flash("BIRCHSN2"), before);
  EXPECT_EQ(cnaLoadFlashImageV2(b, dir_.file("missing.bin").c_str(), 0, nullptr), CNA_STATUS_CANNOT_OPEN_FILE);
  // The same file gave an invalid image status without the reset, so the reset request is judged
  // before the file's family.
  EXPECT_EQ(cnaLoadFlashImageV2(b, image_.c_str(), 1, nullptr), 29u) << "no chip reset on this adapter";
  cnaCloseAdapter(b);
}

// Only a regular file no larger than the adapter's flash is read: a FIFO is
// refused without waiting for a writer (the host-wide flash lock is held
// meanwhile), a file longer than the flash is no image for it.
TEST_F(CnaFlash, OnlyARegularFileNoLargerThanTheFlashIsRead) {
  const std::string fifo = dir_.file("fifo.bin");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::vector<std::uint8_t> padded = fx::family_file(fx::ChipFamily::K7X).bytes();
  // One byte over the limit, and still a proper K7X file at its start, so length is the only thing
  // wrong with it.
  padded.resize(static_cast<std::size_t>(adapter("K7XSN1").flash_size) + 1, 0xFF);
  const std::string big = dir_.file("big.bin");
  std::ofstream(big, std::ios::binary).write(reinterpret_cast<const char*>(padded.data()),
                                             static_cast<std::streamsize>(padded.size()));
  const struct {
    const char* what;
    std::string path;
    CNA_STATUS status;
  } cases[] = {
      {"a FIFO", fifo, CNA_STATUS_CANNOT_OPEN_FILE},
      {"a folder", dir_.path(), CNA_STATUS_CANNOT_OPEN_FILE},
      {"longer than the flash", big, CNA_STATUS_INVALID_FLASH_IMAGE},
  };
  const std::vector<std::uint8_t> before = flash("K7XSN1");
  CNA_HANDLE a = open(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    stages().clear();
    EXPECT_EQ(cnaLoadFlashImageV2(a, c.path.c_str(), 0, record_stage), c.status);
    EXPECT_TRUE(stages().empty());
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole flash images.
    EXPECT_TRUE(flash("K7XSN1") == before);
  }
  EXPECT_EQ(cnaLoadFlashImageV2(a, image_.c_str(), 0, nullptr), 0u) << "the lock was given back";
  cnaCloseAdapter(a);
}

// A file whose table length leaves out its own entries, or runs past the
// file, is refused on the board of its family before anything is written.
TEST_F(CnaFlash, ATableLengthThatDoesNotHoldTheTableWritesNothing) {
  struct Board {
    std::uint32_t index;
    const char* serial;
    fx::ChipFamily family;
  } const boards[] = {{0, "K7XSN1", fx::ChipFamily::K7X}, {1, "BIRCHSN2", fx::ChipFamily::Birch},
                      {0, "CEDARSN3", fx::ChipFamily::Cedar}};
  // Cedar has to come last: its host replaces the one from SetUp, after which index 0 is the Cedar
  // board and the other two are gone.
  for (const Board& b : boards) {
    if (b.family == fx::ChipFamily::Cedar) {
      // A host of one Cedar board, which the library finds when loaded again.
      fx::HostDescription h;
      h.add(fx::Adapter("CEDARSN3", "ZV8462")
                .device(0x8040)
                .pci("0000:33:00")
                .set("profile", "cedar")
                .add(fx::Function::nic("02:5a:1e:73:00:00").interface("vmnic33").set("nic_adapter",
                                                                                    {{"chip_version", "1"}})));
      setenv("ZV_SIM_HOST", h.write(dir_.file("cedar.json")).c_str(), 1);
      // The handles of the earlier rounds are already closed at this point, and ZV_SIM_HOST is
      // already changed, so the reload sees only the new host.
      cnaFreeLibrary();
      ASSERT_EQ(cnaLoadLibrary(), 0u);
    }
    for (const std::uint16_t length : {std::uint16_t{0}, std::uint16_t{0xFFFE}, std::uint16_t{64}}) {
      SCOPED_TRACE(std::string(b.serial) + " tableLength " + std::to_string(length));
      fx::IltFile file = fx::family_file(b.family);
      file.table_length = length;
      const std::vector<std::uint8_t> bytes = file.bytes();
      // Keeps the 0xFFFE case meaningful: the file must be shorter than that for the table to run
      // past its end.
      ASSERT_LT(bytes.size(), 0xFFFEu);
      const std::string path = dir_.file("table.bin");
      std::ofstream(path, std::ios::binary | std::ios::trunc)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      const std::vector<std::uint8_t> before = flash(b.serial);
      CNA_HANDLE h = open(b.index);
      stages().clear();
      EXPECT_EQ(cnaLoadFlashImageV2(h, path.c_str(), 0, record_stage), CNA_STATUS_INVALID_FLASH_IMAGE) << log_text();
      EXPECT_TRUE(stages().empty());
      EXPECT_TRUE(flash(b.serial) == before) << "the board's flash written";
      cnaCloseAdapter(h);
    }
  }
}

TEST_F(CnaFlash, FailedRegionWriteIsReportedNotHidden) {
  const zvsim::Request write{"nic", "private/10"};
  zvsim::CallbackFault f;
  // Two writes succeed and the third is answered with status 5. The log checks below show the
  // order: 0x07, 0x4F, then 0x2E, which fails.
  f.after = 2;
  f.status = 5;
  zvsim::Faults::set(write, f);
  CNA_HANDLE a = open(0);
  EXPECT_EQ(cnaLoadFlashImageV2(a, image_.c_str(), 0, record_stage), CNA_STATUS_FLASH_UPDATE_FAILED);
  EXPECT_EQ(std::count(stages().begin(), stages().end(), 102), 0) << "never reported done";
  // Exactly the two good writes and the failed one: the failure is not retried and no later region
  // is attempted.
  EXPECT_EQ(zvsim::Faults::calls(write), 3u);
  const std::string log = log_text();
  EXPECT_NE(log.find("region 0x7 written"), std::string::npos) << log;
  EXPECT_NE(log.find("region 0x4f written"), std::string::npos) << log;
  EXPECT_NE(log.find("writing region 0x2e failed"), std::string::npos) << log;
  cnaCloseAdapter(a);
}

}  // namespace
