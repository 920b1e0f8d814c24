// The library's frame: registration and lookup, the chip-revision rule, the
// entry points' early exits, region buffers, logging and the small helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fake_flash.h"
#include "zv/clock.h"
#include "zv/maker.h"
#include "zvsim/ilt.h"

using namespace zv::fu;

namespace {

using zvfutest::FakeCard;
using zvsim::fixtures::IltCardEntry;
using zvsim::fixtures::IltCardList;
using zvsim::fixtures::IltComponent;
using zvsim::fixtures::IltFile;
using Image = zvsim::fixtures::Bytes;

// A file whose table passes the structural and chip checks for revision 0x54.
Image k7x_file() {
  // Component 0x74 is the firmware that revision 0x54 asks for, so the chip check passes; the 0x2E
  // component alone would not do. The list of type 0 names only 0x8020, which stands for its whole
  // family when adapters are matched.
  IltFile f;
  f.components = {IltComponent::of(0x74, Image(64, 0xAB)), IltComponent::of(0x2E, Image(32, 0xCD))};
  f.lists = {IltCardList::of(0, {IltCardEntry::of(zv::kMakerPciVendorId, 0x8020)})};
  return f.bytes();
}

// Device IDs no other test registers, so the tags below are the ones given here.
constexpr std::uint32_t kOwnId = 0x9A01, kOtherId = 0x9A02, kThirdId = 0x9A03;

TEST(DeviceTable, RegistrationIsIdempotentAndTheFirstRowWins) {
  // The device table is global and outlives a test, so the count is compared with its value on
  // entry and not with a fixed number.
  const int before = gDeviceUpdateFunctionCount;
  // This has to run before the registrations below. A non-negative index means that an earlier run
  // in the same process already added the row, so the count should then grow by 0 instead of 1.
  const bool again = zvfuLookupDevice(kOwnId) >= 0;  // a repeated run of this test
  ASSERT_EQ(zvfutest::register_device(kOwnId, 1), ZVFU_STATUS_SUCCESS);
  // Registering a known ID with another callback still reports success; which callback won shows
  // only in the tag of the log line checked further down.
  ASSERT_EQ(zvfutest::register_device(kOwnId, 3), ZVFU_STATUS_SUCCESS);
  ASSERT_EQ(zvfutest::register_device(kOwnId, 1), ZVFU_STATUS_SUCCESS);
  EXPECT_EQ(gDeviceUpdateFunctionCount, before + (again ? 0 : 1));
  // The second registration with another log callback changed nothing.
  FakeCard card = zvfutest::card_with_usual_layout();
  std::uint32_t len = 0;
  std::uint8_t* buf = nullptr;
  zvfutest::log_lines().clear();
  ASSERT_EQ(zvfuMakeFlashRegionBuffer(&card, kOwnId, 0x71, &len, &buf), ZVFU_STATUS_SUCCESS);
  std::free(buf);
  // The region call looks the device up and logs through the callback stored in its row. Tag 1
  // came with the first registration and tag 3 with the second, so a line under 3 would mean that
  // the row had been overwritten.
  EXPECT_TRUE(zvfutest::logged(1, "zvfuMakeFlashRegionBuffer"));
  EXPECT_FALSE(zvfutest::logged(3, "zvfuMakeFlashRegionBuffer"));
}

// Registers 0x8021 and then asks for 0x8023, which is of the same family. The status shows that
// the table is searched by exact device ID, and the empty call list shows that the lookup comes
// before any card callback.
TEST(DeviceTable, AnUnknownDeviceGivesTwoAndCallsNothing) {
  ASSERT_EQ(zvfutest::register_device(0x8021, zvfutest::kCardLog), ZVFU_STATUS_SUCCESS);
  FakeCard card = zvfutest::card_with_usual_layout();
  Image file = k7x_file();
  std::uint32_t len = 0;
  std::uint8_t* buf = nullptr;
  EXPECT_EQ(zvfuUpdateFirmwareImage2(&card, 0x8023, 0x54, 0, 0, "model", static_cast<std::uint32_t>(file.size()),
                                     file.data(), nullptr),
            ZVFU_STATUS_UNKNOWN_DEVICE);
  EXPECT_EQ(zvfuMakeFlashRegionBuffer(&card, 0x8023, 0x71, &len, &buf), ZVFU_STATUS_UNKNOWN_DEVICE);
  EXPECT_EQ(zvfuPostValidateFirmwareImage(&card, 0x8023, 0, 0, 0x54, "model", static_cast<std::uint32_t>(file.size()),
                                          file.data()),
            ZVFU_STATUS_UNKNOWN_DEVICE);
  EXPECT_EQ(buf, nullptr);
  EXPECT_TRUE(card.calls.empty());
}

// One log callback is in force at a time, and a successful lookup replaces it. An entry point that
// takes a device ID therefore also redirects later messages from code that names no device, as the
// direct zvfuLogMessage calls show.
TEST(DeviceTable, LogLinesGoToTheDeviceLastLookedUp) {
  ASSERT_EQ(zvfutest::register_device(kOtherId, 2), ZVFU_STATUS_SUCCESS);
  ASSERT_EQ(zvfutest::register_device(kThirdId, 3), ZVFU_STATUS_SUCCESS);
  FakeCard card = zvfutest::card_with_usual_layout();
  std::uint32_t len = 0;
  std::uint8_t* buf = nullptr;
  zvfutest::log_lines().clear();
  ASSERT_EQ(zvfuMakeFlashRegionBuffer(&card, kThirdId, 0x74, &len, &buf), ZVFU_STATUS_SUCCESS);
  std::free(buf);
  EXPECT_TRUE(zvfutest::logged(3, "zvfuMakeFlashRegionBuffer"));
  EXPECT_FALSE(zvfutest::logged(2, "zvfuMakeFlashRegionBuffer"));
  // A miss leaves the callback in force as it was.
  zvfutest::log_lines().clear();
  // 0x9999 has no row, so kThirdId with tag 3 remains the last hit and the next message still goes
  // there.
  zvfuLookupDevice(0x9999);
  zvfuLogMessage(1, "after a miss");
  EXPECT_TRUE(zvfutest::logged(3, "after a miss"));
  zvfuLookupDevice(kOtherId);
  zvfuLogMessage(1, "after a hit");
  EXPECT_TRUE(zvfutest::logged(2, "after a hit"));
}

// The wanted numbers are statuses: 0 accepts, 3 is an unknown chip revision and 2 an ID outside
// the families. Birch takes 1 and 2 but neither 0 nor 3; Cedar refuses 0 and takes the other
// revisions listed.
TEST(ChipRevision, EachFamilyAcceptsItsRevisions) {
  struct Case {
    std::uint32_t device;
    std::uint32_t revision;
    ZVFU_STATUS want;
  } cases[] = {
      {0x8000, 0, 0},    {0x8001, 0xFFFF, 0},                           // Ebbard: any
      {0x8020, 0x50, 0}, {0x8021, 0x54, 0}, {0x8022, 0x58, 0},          // K7X listed ones
      {0x8023, 0x5C, 0}, {0x8020, 0x60, 0}, {0x8020, 0x55, 3},          // 0x5C and above
      {0x8020, 0x4F, 3}, {0x8020, 0, 3},    {0x8020, 0x10054, 0},       // taken as 16 bits
      {0x8030, 0, 3},    {0x8031, 1, 0},    {0x8032, 2, 0}, {0x8033, 3, 3}, {0x2031, 2, 0},
      {0x8040, 0, 3},    {0x8044, 1, 0},    {0x8044, 0x9A, 0},
      {0x8024, 0x54, 2}, {0x2532, 1, 2},    {0x8045, 1, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(zvfuValidateChipRevision(c.device, c.revision), c.want) << std::hex << c.device << " " << c.revision;
}

// An ID may answer yes to several protocols or to none: 0x2031 is both FC and FCoE, while 0x8044
// is a Cedar without a protocol. 0x8024 and 0x8034 lie just past the K7X and Birch IDs, so they
// catch a range test that is one too wide.
TEST(FamilyPredicates, TellFamiliesAndProtocolsByDeviceId) {
  struct Case {
    std::uint32_t device;
    int ebbard, k7x, birch, cedar, fc, nic, fcoe, iscsi, rdma;
  } cases[] = {
      {0x8000, 1, 0, 0, 0, 0, 1, 0, 0, 0}, {0x8001, 1, 0, 0, 0, 0, 0, 1, 0, 0}, {0x8023, 0, 1, 0, 0, 0, 0, 0, 0, 1},
      {0x8022, 0, 1, 0, 0, 0, 0, 0, 1, 0}, {0x2031, 0, 0, 1, 0, 1, 0, 1, 0, 0}, {0x8033, 0, 0, 1, 0, 0, 0, 0, 0, 1},
      {0x8044, 0, 0, 0, 1, 0, 0, 0, 0, 0}, {0x8024, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0x8034, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zvfuIsEbbardDevice(c.device), c.ebbard) << std::hex << c.device;
    EXPECT_EQ(zvfuIsK7XDevice(c.device), c.k7x) << std::hex << c.device;
    EXPECT_EQ(zvfuIsBirchDevice(c.device), c.birch) << std::hex << c.device;
    EXPECT_EQ(zvfuIsCedarDevice(c.device), c.cedar) << std::hex << c.device;
    EXPECT_EQ(zvfuIsFCDevice(c.device), c.fc) << std::hex << c.device;
    EXPECT_EQ(zvfuIsNICDevice(c.device), c.nic) << std::hex << c.device;
    EXPECT_EQ(zvfuIsFCOEDevice(c.device), c.fcoe) << std::hex << c.device;
    EXPECT_EQ(zvfuIsISCSIDevice(c.device), c.iscsi) << std::hex << c.device;
    EXPECT_EQ(zvfuIsRDMADevice(c.device), c.rdma) << std::hex << c.device;
  }
}

// Each row breaks one condition. The two Ebbard rows differ only in revision: 0 passes the
// revision rule, which takes any value for that family, and is stopped by the firmware check,
// while 0x54 passes that as well and ends in UNKNOWN_DEVICE.
TEST(UpdateEntryPoint, StopsAtTheFirstFailingCheckWithoutTouchingTheCard) {
  for (std::uint32_t id : {0x8000u, 0x8020u, 0x8030u}) ASSERT_EQ(zvfutest::register_device(id, zvfutest::kCardLog), 0);
  Image good = k7x_file();
  Image unsigned_file = good;
  // Only the first signature byte is spoiled, so the signature is the sole ground for refusing
  // this file.
  unsigned_file[0] = 'X';
  Image only_nic_boot = [] {
    IltFile f;
    f.components = {IltComponent::of(0x2E, Image(32, 1))};
    return f.bytes();
  }();
  struct Case {
    const char* what;
    std::uint32_t device;
    std::uint32_t revision;
    Image* image;
    ZVFU_STATUS want;
  } cases[] = {
      {"no image", 0x8020, 0x54, nullptr, ZVFU_STATUS_FAIL},
      {"K7X revision 0x55", 0x8020, 0x55, &good, ZVFU_STATUS_UNKNOWN_CHIP},
      {"Birch revision 3", 0x8030, 3, &good, ZVFU_STATUS_UNKNOWN_CHIP},
      {"table signature", 0x8020, 0x54, &unsigned_file, ZVFU_STATUS_ILT_SIGNATURE_MISMATCH},
      {"no firmware for the revision", 0x8020, 0x54, &only_nic_boot, ZVFU_STATUS_INCORRECT_CHIP_VERSION},
      {"Ebbard revision 0", 0x8000, 0, &good, ZVFU_STATUS_INCORRECT_CHIP_VERSION},
      {"Ebbard passing every check", 0x8000, 0x54, &good, ZVFU_STATUS_UNKNOWN_DEVICE},
  };
  for (const Case& c : cases) {
    // A fresh card for each row keeps calls from carrying over, so an empty list speaks for that
    // row alone.
    FakeCard card = zvfutest::card_with_usual_layout();
    std::uint8_t* data = c.image ? c.image->data() : nullptr;
    const auto size = c.image ? static_cast<std::uint32_t>(c.image->size()) : 0u;
    EXPECT_EQ(zvfuUpdateFirmwareImage(&card, c.device, c.revision, 0, 0, "model", size, data), c.want) << c.what;
    EXPECT_TRUE(card.calls.empty()) << c.what;
  }
  // A table cut short of its card-type lists is refused before it is walked.
  Image cut(good.begin(), good.begin() + 32 * 4 + 4);
  FakeCard card;
  // The cut keeps 132 bytes. The header, two region entries and the time stamp fill 128 of them,
  // which leaves 4 of the card-type header's 8 bytes.
  EXPECT_EQ(zvfuUpdateFirmwareImage(&card, 0x8020, 0x54, 0, 0, "m", static_cast<std::uint32_t>(cut.size()), cut.data()),
            ZVFU_STATUS_INCORRECT_FLASH_IMAGE);
}

TEST(ValidateEntryPoints, RefuseMissingImagesAndForeignDevices) {
  Image good = k7x_file();
  const auto size = static_cast<std::uint32_t>(good.size());
  // The size is that of a real file while the pointer is null, so the pointer itself must be
  // checked and not just the length.
  EXPECT_EQ(zvfuValidateFirmwareImage(0x8020, 0, 0, 0x54, size, nullptr), ZVFU_STATUS_FAIL);
  EXPECT_EQ(zvfuValidateFirmwareImage(0x2532, 0, 0, 0x54, size, good.data()), ZVFU_STATUS_UNKNOWN_DEVICE);
  // The missing image gives FAIL although the card is null too and this test does not register
  // 0x8020, so the image pointer is checked before either of them is needed.
  EXPECT_EQ(zvfuPostValidateFirmwareImage(nullptr, 0x8020, 0, 0, 0x54, "m", size, nullptr), ZVFU_STATUS_FAIL);
  // Registered, but no family the post-check serves.
  ASSERT_EQ(zvfutest::register_device(0x8001, zvfutest::kCardLog), 0);
  FakeCard card;
  EXPECT_EQ(zvfuPostValidateFirmwareImage(&card, 0x8001, 0, 0, 0x54, "m", size, good.data()),
            ZVFU_STATUS_UNKNOWN_DEVICE);
  EXPECT_TRUE(card.calls.empty());
}

// The library asks the card for its layout table and searches the rows inside the reported size.
// ShortTable reports a size that covers the 0x71 row but not the 0x74 row, so the second counts as
// absent. A callback that claims success but gives no table, or size 0, is treated as a failed
// read.
TEST(RegionBuffer, IsSizedFromTheRequestedRowOfTheCardsTable) {
  ASSERT_EQ(zvfutest::register_device(0x8042, zvfutest::kCardLog), 0);
  struct Case {
    const char* what;
    FakeCard::Layout layout;
    std::uint32_t region;
    ZVFU_STATUS want;
    std::uint32_t size;
  } cases[] = {
      {"first row", FakeCard::Layout::Good, 0x2E, 0, 0x2000},
      {"middle row", FakeCard::Layout::Good, 0x71, 0, 0x400},
      {"last row", FakeCard::Layout::Good, 0x74, 0, 0x8000},
      {"region the card lacks", FakeCard::Layout::Good, 0x97, ZVFU_STATUS_REGION_NOT_FOUND, 0},
      {"callback status", FakeCard::Layout::Status, 0x71, ZVFU_STATUS_ERROR_READ_FLT_IMAGE, 0},
      {"success without a table", FakeCard::Layout::NullTable, 0x71, ZVFU_STATUS_ERROR_READ_FLT_IMAGE, 0},
      {"size 0", FakeCard::Layout::SizeZero, 0x2E, ZVFU_STATUS_ERROR_READ_FLT_IMAGE, 0},
      {"row past the reported size", FakeCard::Layout::ShortTable, 0x74, ZVFU_STATUS_REGION_NOT_FOUND, 0},
      {"row inside the reported size", FakeCard::Layout::ShortTable, 0x71, 0, 0x400},
  };
  for (const Case& c : cases) {
    FakeCard card = zvfutest::card_with_usual_layout();
    card.layout = c.layout;
    // A sentinel that no row expects as a size, so the failing rows can prove that the length was
    // left unwritten.
    std::uint32_t len = 0xDEAD;
    std::uint8_t* buf = nullptr;
    EXPECT_EQ(zvfuMakeFlashRegionBuffer(&card, 0x8042, c.region, &len, &buf), c.want) << c.what;
    if (c.want == 0) {
      ASSERT_NE(buf, nullptr) << c.what;
      EXPECT_EQ(len, c.size) << c.what;
      for (std::uint32_t i = 0; i < len; ++i) ASSERT_EQ(buf[i], 0) << c.what;
      // On success the buffer belongs to the caller, who releases it with free; on failure there
      // is nothing to release.
      std::free(buf);
    } else {
      EXPECT_EQ(buf, nullptr) << c.what;
      EXPECT_EQ(len, 0xDEADu) << c.what;
    }
  }
  // Another status from the callback comes back unchanged.
  FakeCard card = zvfutest::card_with_usual_layout();
  card.layout = FakeCard::Layout::Status;
  // This differs from the status the table's callback row expects, so a library that replaced each
  // callback failure with one fixed status would be noticed.
  card.layout_status = ZVFU_STATUS_ERROR_READ_FLASH;
  std::uint32_t len = 0;
  std::uint8_t* buf = nullptr;
  EXPECT_EQ(zvfuMakeFlashRegionBuffer(&card, 0x8042, 0x71, &len, &buf), ZVFU_STATUS_ERROR_READ_FLASH);
  // The card is still set to fail its layout read, yet the null output pointer decides the status,
  // so the parameters are checked first.
  EXPECT_EQ(zvfuMakeFlashRegionBuffer(&card, 0x8042, 0x71, nullptr, &buf), ZVFU_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(zvfuMakeFlashRegionBuffer(&card, 0x8042, 0x71, &len, nullptr), ZVFU_STATUS_INVALID_PARAMETER);
}

TEST(Logging, CutsAt255CharactersAndDropsLevelFive) {
  ASSERT_EQ(zvfutest::register_device(0x8032, zvfutest::kCardLog), 0);
  // The lookup puts this device's callback in force; the messages below are sent directly and name
  // no device.
  zvfuLookupDevice(0x8032);
  zvfutest::log_lines().clear();
  const std::string long_text(400, 'x');
  zvfuLogMessage(2, "%s", long_text.c_str());
  zvfuLogMessage(5, "never");
  zvfuLogMessage(3, "code %d", 42);
  // Three messages were sent and two arrived: the level 5 one was dropped, and the long one was
  // shortened but still delivered as a single line.
  ASSERT_EQ(zvfutest::log_lines().size(), 2u);
  EXPECT_EQ(zvfutest::log_lines()[0].text, std::string(255, 'x'));
  EXPECT_EQ(zvfutest::log_lines()[0].level, 2);
  EXPECT_EQ(zvfutest::log_lines()[1].text, "code 42");
  // Without a callback in force nothing is passed on.
  const zvfuLogMsg_t saved = g_zvfuLogMsg;
  // The callback is a process-wide global, so it is put back right after the call; left null, it
  // would swallow messages until the next successful lookup.
  g_zvfuLogMsg = nullptr;
  zvfuLogMessage(3, "nowhere");
  g_zvfuLogMsg = saved;
  EXPECT_EQ(zvfutest::log_lines().size(), 2u);
}

// The nonzero results are reason codes and give no sort order: -1 for a null or a differing
// character, -2 when only the first text is empty, -3 when only the second is, and -4 for "ZFLT"
// against the shorter "ZFL".
TEST(Helpers, CompareAndTrimTexts) {
  struct Cmp {
    const char* a;
    const char* b;
    int want;
  } cmps[] = {
      {"ZFLT", "zflt", 0}, {"ZFLT", "ZFL", -4}, {nullptr, "x", -1}, {"x", nullptr, -1},
      {"", "x", -2},       {"x", "", -3},       {"ZFLT", "ZFLX", -1},
  };
  for (const Cmp& c : cmps) EXPECT_EQ(zvfustriscmp(c.a, c.b), c.want) << (c.a ? c.a : "null") << "/" << (c.b ? c.b : "null");

  // The helper keeps the last len characters: 2 of "abcdef" gives "ef", and 10 gives the whole
  // text. Length 0 still returns an allocated empty string, whereas an empty or null text returns
  // null.
  struct Trim {
    const char* text;
    int len;
    const char* want;  // null: none
  } trims[] = {{"abcdef", 2, "ef"}, {"abcdef", 10, "abcdef"}, {"abcdef", 0, ""}, {"", 3, nullptr}, {nullptr, 3, nullptr}};
  for (const Trim& t : trims) {
    char* got = zvfuRightTrim(t.text, t.len);
    if (t.want == nullptr) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_STREQ(got, t.want);
    }
    // Each result is a separate allocation owned by the caller; free accepts the null ones too.
    std::free(got);
  }
}

TEST(Helpers, ZeroedAllocationAndSleepThroughTheClock) {
  auto* p = static_cast<unsigned char*>(zvfuZMalloc(64));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0);
  std::free(p);
  zv::VirtualClock clock;
  // The sleep advances this clock instead of waiting, which the reading at the end confirms.
  zv::set_clock(&clock);
  EXPECT_EQ(zvfuOSSSleep(2), 0);
  // The clock is a local object, so the global pointer to it must be withdrawn before the test
  // returns.
  zv::set_clock(nullptr);
  EXPECT_GT(clock.monotonic_ms(), 0u);
}

}  // namespace
