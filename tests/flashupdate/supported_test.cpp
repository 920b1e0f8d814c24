// Which adapters a flash file is for, in the three forms: the list from the
// card-type lists (no duplicates, default lists only in a one-list table),
// the chip revisions as text, the plain Fibre Channel firmware banners, and
// no list left behind by a failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fake_flash.h"
#include "supported_entry.h"
#include "zv/maker.h"
#include "zvsim/flash_files.h"

using namespace zv::fu;

namespace {

namespace fx = zvsim::fixtures;
using Entry = ZVFU_IMAGE_SUPPORTED_ADAPTER_ENTRY;

constexpr int kLog = zvfutest::kCardLog;
constexpr std::uint16_t kVid = zv::kMakerPciVendorId;

// SetUp clears the log last, so lines written by the registration and the lookup are not taken for
// a test's own. TearDown disarms the allocation counter, because an assertion that ends a test
// early could otherwise leave a failure armed for the next one.
class SupportedTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(zvfutest::register_device(0x8032, kLog), 0);
    zvfuLookupDevice(0x8032);
    zvfutest::log_lines().clear();
  }
  void TearDown() override { zvfuFailNthAllocation(0); }
};

// What one call returned, copied out so that the library's own buffers can be freed at once. The
// two null flags are kept apart because an empty vector or string cannot tell a null pointer from
// an empty result.
struct Got {
  ZVFU_STATUS status;
  std::vector<Entry> list;
  std::string chips;
  bool list_null;
  bool chips_null;
};

// form 1, 2 or 3; the outputs start as garbage, as a caller's may.
Got supported(int form, fx::Bytes file) {
  // The starting pointers are not null and point at nothing readable, so the call has to overwrite
  // them on success and on failure alike. If it left one as it was, the copy and the free below
  // would work on address 8.
  Entry* list = reinterpret_cast<Entry*>(8);
  std::uint32_t count = 77;
  char* chips = reinterpret_cast<char*>(8);
  const auto size = static_cast<std::uint32_t>(file.size());
  Got g{};
  if (form == 1) {
    // The first form takes no chip text, so the pointer is cleared here to keep the copy and the
    // free below harmless. For this form chips_null is therefore true whatever the library does.
    chips = nullptr;
    g.status = zvfuGetFirmwareImageSupportedAdapters(&list, &count, file.data(), size);
  } else if (form == 2) {
    g.status = zvfuGetFirmwareImageSupportedAdaptersV2(&list, &count, &chips, file.data(), size);
  } else {
    g.status = zvfuGetFirmwareImageSupportedAdaptersV3(&list, &count, &chips, file.data(), size);
  }
  g.list_null = list == nullptr;
  g.chips_null = chips == nullptr;
  // A null list must come with a count of 0. The count starts at 77, so this also shows that the
  // call wrote it.
  if (list != nullptr) g.list.assign(list, list + count);
  else EXPECT_EQ(count, 0u);
  if (chips != nullptr) g.chips = chips;
  // The caller owns both buffers and releases them with free, which accepts null. This has to come
  // after the copies above.
  std::free(list);
  std::free(chips);
  return g;
}

// The subsystem IDs default to 0xFFFF here and in entry(), so a card and its expected record can
// be written with the device ID alone.
fx::IltCardEntry card(std::uint16_t device, std::uint16_t ssvid = 0xFFFF, std::uint16_t ssdid = 0xFFFF) {
  return fx::IltCardEntry::of(kVid, device, ssvid, ssdid);
}

// The initializer passes ssdid before ssvid, the reverse of the parameters. So entry(0x8032,
// 0x1234, 0x0001) has subsystem vendor 0x1234 and subsystem device 1, matching card() called with
// the same arguments.
Entry entry(std::uint32_t device, std::uint32_t ssvid = 0xFFFF, std::uint32_t ssdid = 0xFFFF) {
  return Entry{device, kVid, ssdid, ssvid};
}

// Builds a file from card-type lists. With no components given it adds one 64-byte entry of type
// 0x2E, so an empty argument does not mean a file without components.
fx::Bytes file_with(std::vector<fx::IltCardList> lists, std::vector<fx::IltComponent> components = {}) {
  fx::IltFile f;
  f.lists = std::move(lists);
  f.components = components.empty() ? std::vector{fx::IltComponent::of(0x2E, fx::Bytes(64, 1))} : components;
  return f.bytes();
}

// In the first case list 0 is dropped because others stand beside it. List 1 gives 0x8032 with
// subsystem 1 and 0x8033, and its repeat is dropped. From list 2 only 0x8032 with subsystem 2 is
// new, since entries differ when any of the four IDs does. The order is that of first appearance.
TEST_F(SupportedTest, ListFromTheCardTypeLists) {
  const struct {
    const char* name;
    fx::Bytes file;
    std::vector<Entry> want;
  } cases[] = {
      {"default list skipped beside others, duplicates dropped",
       file_with({fx::IltCardList::of(0, {card(0x8030), card(0x8031)}),
                  fx::IltCardList::of(1, {card(0x8032, 0x1234, 0x0001), card(0x8033), card(0x8032, 0x1234, 0x0001)}),
                  fx::IltCardList::of(2, {card(0x8033), card(0x8032, 0x1234, 0x0002)})}),
       {entry(0x8032, 0x1234, 0x0001), entry(0x8033), entry(0x8032, 0x1234, 0x0002)}},
      {"a lone default list counts",
       file_with({fx::IltCardList::of(0, {card(0x8040), card(0x8042), card(0x8040)})}),
       {entry(0x8040), entry(0x8042)}},
      {"no lists", file_with({}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Got g = supported(1, c.file);
    EXPECT_EQ(g.status, 0);
    EXPECT_EQ(g.list, c.want);
  }
}

// A wrong signature, too many region entries and 16 zero bytes must give the same status in all
// three forms. The outputs must come back null although supported() starts them as garbage.
TEST_F(SupportedTest, FilesThatAreNoTable) {
  fx::IltFile wrong = fx::family_file(fx::ChipFamily::Cedar);
  wrong.signature = "ZXXX";
  fx::IltFile too_many = fx::family_file(fx::ChipFamily::Cedar);
  too_many.entries = 300;  // more region entries than a table has
  for (const fx::Bytes& file : {wrong.bytes(), too_many.bytes(), fx::Bytes(16, 0)}) {
    for (int form : {1, 2, 3}) {
      SCOPED_TRACE(form);
      const Got g = supported(form, file);
      EXPECT_EQ(g.status, ZVFU_STATUS_CORRUPT_ILT);
      EXPECT_TRUE(g.list_null);
      if (form != 1) {
        EXPECT_TRUE(g.chips_null);
      }
    }
  }
}

// A 64-byte component whose content does not matter to these tests; its type and chip ID are what
// the chip text is made from.
fx::IltComponent comp(std::uint16_t type, std::uint16_t chip) { return fx::IltComponent::of(type, fx::Bytes(64, 1), chip); }

// Both forms with a chip text must agree. IDs appear in file order without repeats: 0x54, 0x58,
// 0x54 gives "B0, C0". A chip ID of 0 names no revision, yet in a K7X file types 0x74 and 0x97
// stand for B0 and C0, while the same 0x74 in a Birch file leaves "UNKNOWN". Of the nine IDs 0x61
// to 0x69 the last is dropped.
TEST_F(SupportedTest, ChipRevisionTexts) {
  const auto birch = std::vector{fx::IltCardList::of(0, {card(0x8030)})};
  const auto k7x = std::vector{fx::IltCardList::of(0, {card(0x8020)})};
  const auto ebbard = std::vector{fx::IltCardList::of(0, {card(0x8000)})};
  const struct {
    const char* name;
    fx::Bytes file;
    std::string want;
  } cases[] = {
      {"B0, C0", file_with(birch, {comp(0x2E, 0x54), comp(0x97, 0x58), comp(0x4F, 0x54)}), "B0, C0"},
      {"unnamed revision in hex", file_with(birch, {comp(0x2E, 0x54), comp(0x97, 0x61)}), "B0, 0x61"},
      {"every name", file_with(birch, {comp(0x2E, 0x55), comp(0x2E, 0x5C), comp(0x2E, 1), comp(0x2E, 2)}),
       "B1, D0, A0, B0"},
      {"Ebbard firmware entry", file_with(ebbard, {comp(0x01, 0)}), "A0, A1, B0"},
      {"K7X firmware regions name their chips", file_with(k7x, {comp(0x74, 0), comp(0x97, 0)}), "B0, C0"},
      {"no revision", file_with(birch, {comp(0x2E, 0), comp(0x74, 0)}), "UNKNOWN"},
      {"at most 8 revisions",
       file_with(birch, {comp(1, 0x61), comp(1, 0x62), comp(1, 0x63), comp(1, 0x64), comp(1, 0x65), comp(1, 0x66),
                         comp(1, 0x67), comp(1, 0x68), comp(1, 0x69)}),
       "0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int form : {2, 3}) {
      const Got g = supported(form, c.file);
      EXPECT_EQ(g.status, 0);
      EXPECT_EQ(g.chips, c.want);
      EXPECT_FALSE(g.list.empty());
    }
  }
}

// Only the third form is tried on these files. One banner can stand for several adapters: "24"
// gives two entries, in a fixed order. The chip text is then "NA", not "UNKNOWN".
TEST_F(SupportedTest, FibreChannelFirmwareBanners) {
  const struct {
    const char* name;
    fx::Bytes file;
    std::vector<Entry> want;
  } cases[] = {
      {"24", fx::fc_firmware_file("24"), {entry(0x2432), entry(0x2422)}},
      {"25", fx::fc_firmware_file("25"), {entry(0x2532)}},
      {"25 ending the file", fx::fc_firmware_file("25", 4096 - 16), {entry(0x2532)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Got g = supported(3, c.file);
    EXPECT_EQ(g.status, 0);
    EXPECT_EQ(g.list, c.want);
    EXPECT_EQ(g.chips, "NA");
  }
  // Neither banner: the file is read as a multi-image file.
  EXPECT_EQ(supported(3, fx::fc_firmware_file("23")).status, ZVFU_STATUS_CORRUPT_ILT);
}

// The banner is 16 characters long and starts at offset 0x100. A length of 0x100 + 15 cuts its
// last letter and finds nothing, while 0x100 + 16 holds exactly all of it. The type text must be
// two characters; another length gives 0 and a log line.
TEST_F(SupportedTest, BannerScan) {
  const fx::Bytes file = fx::fc_firmware_file("25", 0x100, 0x200);
  const auto n = static_cast<std::uint32_t>(file.size());
  EXPECT_EQ(zvfuValidateFCFirmwareImage(file.data(), n, "25", 2), 1);
  EXPECT_EQ(zvfuValidateFCFirmwareImage(file.data(), n, "24", 2), 0);
  // A banner cut by the file's end is no banner.
  EXPECT_EQ(zvfuValidateFCFirmwareImage(file.data(), 0x100 + 15, "25", 2), 0);
  EXPECT_EQ(zvfuValidateFCFirmwareImage(file.data(), 0x100 + 16, "25", 2), 1);
  fx::Bytes other = file;
  other[0x100 + 6] = 'y';  // "KXC25xy Firmware"
  EXPECT_EQ(zvfuValidateFCFirmwareImage(other.data(), n, "25", 2), 0);
  other = file;
  other[0x100 + 7] = '-';  // any separator
  EXPECT_EQ(zvfuValidateFCFirmwareImage(other.data(), n, "25", 2), 1);
  EXPECT_EQ(zvfuValidateFCFirmwareImage(file.data(), n, "2", 1), 0);
  EXPECT_TRUE(zvfutest::logged(kLog, "zvfuValidateFCFirmwareImage kxcHWTypeLen=1 but s/b 2"));
}

// Fails the first, second and later allocations in turn, so each point where the call can run out
// of memory is reached. The helper also checks that the count is 0 whenever the list is null.
TEST_F(SupportedTest, AllocationFailureLeavesNoList) {
  const fx::Bytes table =
      file_with({fx::IltCardList::of(0, {card(0x8030), card(0x8031), card(0x8032)})}, {comp(0x2E, 0x54)});
  const struct {
    const char* name;
    int form;
    fx::Bytes file;
    int allocations;  // how many the call makes when none fails
  } cases[] = {
      {"first form", 1, table, 3},
      {"second form", 2, table, 4},
      {"third form, multi-image file", 3, table, 4},
      {"third form, FC firmware", 3, fx::fc_firmware_file("24"), 3},
  };
  for (const auto& c : cases) {
    for (int n = 1; n <= c.allocations; ++n) {
      SCOPED_TRACE(std::string(c.name) + ", allocation " + std::to_string(n));
      zvfuFailNthAllocation(n);
      const Got g = supported(c.form, c.file);
      zvfuFailNthAllocation(0);
      EXPECT_EQ(g.status, ZVFU_STATUS_MALLOC_ERROR);
      EXPECT_TRUE(g.list_null);
      if (c.form != 1) {
        EXPECT_TRUE(g.chips_null);
      }
    }
    // With the failure set one past the expected number the call must succeed, which shows that it
    // makes no more allocations than the table says. A change that adds one has to raise the
    // number in the table.
    zvfuFailNthAllocation(c.allocations + 1);
    EXPECT_EQ(supported(c.form, c.file).status, 0) << c.name;
    zvfuFailNthAllocation(0);
  }
}

// The file itself is good, so the status can only come from the missing pointer. When the list
// pointer is missing, the chip text must stay null too, or the caller would own a buffer from a
// failed call.
TEST_F(SupportedTest, MissingOutputs) {
  fx::Bytes file = fx::family_file(fx::ChipFamily::Birch).bytes();
  const auto n = static_cast<std::uint32_t>(file.size());
  Entry* list = nullptr;
  std::uint32_t count = 0;
  char* chips = nullptr;
  EXPECT_EQ(zvfuGetFirmwareImageSupportedAdapters(nullptr, &count, file.data(), n), ZVFU_STATUS_FAIL);
  EXPECT_EQ(zvfuGetFirmwareImageSupportedAdapters(&list, nullptr, file.data(), n), ZVFU_STATUS_FAIL);
  EXPECT_EQ(zvfuGetFirmwareImageSupportedAdaptersV2(&list, &count, nullptr, file.data(), n), ZVFU_STATUS_FAIL);
  EXPECT_EQ(zvfuGetFirmwareImageSupportedAdaptersV2(nullptr, &count, &chips, file.data(), n), ZVFU_STATUS_FAIL);
  EXPECT_EQ(chips, nullptr);
  EXPECT_EQ(zvfuGetFirmwareImageSupportedAdaptersV3(&list, &count, nullptr, file.data(), n), ZVFU_STATUS_FAIL);
}

// The array has exactly eight places, so a ninth write would run past it. The kept IDs are 5, 6,
// 7, 8, 9, 10, 11 and 12: the second 5 is a repeat, 13 comes when the list is full, and the last 6
// changes nothing.
TEST_F(SupportedTest, ChipListHoldsEightWithoutDuplicates) {
  std::uint16_t list[8] = {};
  int count = 0;
  for (std::uint16_t id : {5, 6, 5, 7, 8, 9, 10, 11, 12, 13, 6}) zvfuAddChipIDToList(id, list, &count);
  EXPECT_EQ(count, 8);
  EXPECT_EQ(list[7], 12);
}

}  // namespace
