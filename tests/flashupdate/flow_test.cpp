// The update flows on a fake card of each family: regions written in
// sequence order as data (and table where the line says), then 0xFF; the
// flash outside them as it was; boot images rewritten for the adapter with
// its defaults; VPD keywords refreshed; pauses on a virtual clock; then the
// post-update validation. And the combine step that builds the write image.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "fake_flash.h"
#include "zv/clock.h"
#include "zv/maker.h"
#include "zvsim/flash_files.h"
#include "zvsim/images.h"

using namespace zv::fu;

namespace {

namespace fx = zvsim::fixtures;
using Image = fx::Bytes;

constexpr int kLog = zvfutest::kCardLog;
constexpr std::uint16_t kSsvid = 0x1E5A;
constexpr std::uint16_t kSsdid = 0x0123;
constexpr const char* kModel = "ZV-TEST-ADAPTER";

std::vector<int>& progress_seen() {
  static std::vector<int> seen;
  return seen;
}
void record_progress(std::int32_t p) { progress_seen().push_back(p); }

struct Family {
  fx::ChipFamily family;
  std::uint32_t device;
  std::uint16_t chip;
  std::vector<std::uint32_t> order;      // the file's regions in sequence order
  std::vector<std::uint32_t> tables;     // regions that carry the table after the data
  std::vector<std::uint32_t> rewritten;  // boot code rewritten for the adapter
  std::vector<std::uint32_t> vpds;       // in layout order
};

const Family kK7X{fx::ChipFamily::K7X, 0x8022,       0x58,  {0x07, 0x4F, 0x2E, 0x70, 0x72, 0x73, 0x97},
                  {0x07, 0x4F, 0x2E},  {0x07, 0x4F}, {0x81}};
const Family kBirch{fx::ChipFamily::Birch,
                    0x8032,
                    1,
                    {0x07, 0x2E, 0xA2, 0x4F, 0x70, 0x72, 0x73, 0xA4, 0x01, 0x97},
                    {0x07, 0x2E, 0xA2, 0x4F},
                    {0x07, 0xA2, 0x4F},
                    {0x14, 0x16, 0x81}};
const Family kCedar{fx::ChipFamily::Cedar, 0x8042,       1,     {0x2E, 0xA2, 0x4F, 0x70, 0x72, 0x73, 0x97, 0xA3, 0xB1},
                    {0x2E, 0xA2, 0x4F},    {0xA2, 0x4F}, {0x81}};

Image board_vpd() {
  fx::VpdImage v;
  v.id = "ZV CONVERGED ADAPTER";
  v.read_only = {fx::VpdKeyword::text("PN", "ZV-01"),  fx::VpdKeyword::text("V1", "01.02"),
                 fx::VpdKeyword::text("V4", "01.00"),  fx::VpdKeyword::text("RM", "010203"),
                 fx::VpdKeyword::text("V9", "010203"), fx::VpdKeyword::text("SN", "ZVS0001")};
  v.size = 0x200;
  v.fill = 0xFF;
  return v.bytes();
}

class FlowTest : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("ZV_SLEEP_SCALE", "1", 1);
    zv::set_clock(&clock_);
    for (std::uint32_t id : {0x8020u, 0x8022u, 0x8032u, 0x2031u, 0x8042u})
      ASSERT_EQ(zvfutest::register_device(id, kLog), 0);
    // The combine step is also called on its own: its lines need a callback in force.
    zvfuLookupDevice(0x8022);
    zvfutest::log_lines().clear();
    progress_seen().clear();
  }
  void TearDown() override { zv::set_clock(nullptr); }

  // A card with a region per component (room for data and table), the VPD
  // regions and one region no update touches.
  static zvfutest::FakeCard card_for(const Family& fam, const Image& file) {
    zvfutest::FakeCard c;
    const int entries = zvfuILT_Header_GetNumOfRegionEntries(file);
    for (int i = 0; i + 1 < entries; ++i) {
      auto r = zvfuILT_Region_GetRegionByIndex(file, i);
      const std::size_t size = zvfuHLPR_GetDoubleWord(r->sizeLo, r->sizeHi);
      c.regions[r->regionType] =
          Image((size + zvfuILT_Header_GetTableLength(file) + 0x1000) & ~std::size_t{0xFFF}, 0xFF);
    }
    for (std::uint32_t v : fam.vpds) c.regions[v] = board_vpd();
    c.regions[0x71] = Image(0x400, 0x5A);
    return c;
  }

  static ZVFU_STATUS update(zvfutest::FakeCard& card, const Family& fam, Image& file, std::uint32_t device = 0,
                            std::uint16_t chip = 0, ZVFU_UPDATE_STATUS_HANDLER cb = record_progress) {
    return zvfuUpdateFirmwareImage2(&card, device ? device : fam.device, chip ? chip : fam.chip, kSsdid, kSsvid, kModel,
                                    static_cast<std::uint32_t>(file.size()), file.data(), cb);
  }

  static std::vector<std::string> writes(const zvfutest::FakeCard& card) {
    std::vector<std::string> w;
    for (const auto& c : card.calls)
      if (c.rfind("write ", 0) == 0) w.push_back(c);
    return w;
  }
  static std::string w(std::uint32_t code) { return "write " + std::to_string(code); }

  zv::VirtualClock clock_;
};

TEST_F(FlowTest, EachFamilyWritesItsRegionsInOrderAndValidatesAfterwards) {
  for (const Family* fam : {&kK7X, &kBirch, &kCedar}) {
    SCOPED_TRACE(static_cast<int>(fam->family));
    fx::IltFile ilt = fx::family_file(fam->family);
    Image file = ilt.bytes();
    const Image pristine = file;
    zvfutest::FakeCard card = card_for(*fam, file);
    const zvfutest::FakeCard before = card;
    const std::uint64_t start = clock_.monotonic_ms();
    progress_seen().clear();
    ASSERT_EQ(update(card, *fam, file), 0);
    EXPECT_EQ(file, pristine);  // the caller's file is not the write image

    std::vector<std::string> expected;
    for (std::uint32_t code : fam->order) expected.push_back(w(code));
    for (std::uint32_t v : fam->vpds) expected.push_back(w(v));
    EXPECT_EQ(writes(card), expected);

    const std::size_t table = zvfuILT_Header_GetTableLength(file);
    for (int i = 0; i + 1 < zvfuILT_Header_GetNumOfRegionEntries(file); ++i) {
      auto r = zvfuILT_Region_GetRegionByIndex(file, i);
      const std::size_t at = zvfuHLPR_GetDoubleWord(r->offsetLo, r->offsetHi);
      const std::size_t len = zvfuHLPR_GetDoubleWord(r->sizeLo, r->sizeHi);
      const Image& region = card.regions[r->regionType];
      const bool boot = std::count(fam->tables.begin(), fam->tables.end(), r->regionType) != 0;
      const std::size_t used = len + (boot ? table : 0);
      SCOPED_TRACE(r->regionType);
      // Boot code is rewritten for the adapter; everything else lands as is.
      const bool rewritten = std::count(fam->rewritten.begin(), fam->rewritten.end(), r->regionType) != 0;
      if (!rewritten) {
        EXPECT_TRUE(std::equal(region.begin(), region.begin() + static_cast<std::ptrdiff_t>(len),
                               file.begin() + static_cast<std::ptrdiff_t>(at)));
      } else {
        EXPECT_EQ(std::memcmp(region.data() + 0x44, kModel, std::strlen(kModel)), 0);  // BIOS model
        EXPECT_EQ(region[0x20] | (region[0x21] << 8), kSsvid);
      }
      if (boot) {
        EXPECT_EQ(std::memcmp(region.data() + len, file.data(), 4), 0);             // the table's signature
        EXPECT_EQ(std::memcmp(region.data() + len + 32, file.data() + 32, 32), 0);  // its first entry
      }
      EXPECT_TRUE(std::all_of(region.begin() + static_cast<std::ptrdiff_t>(used), region.end(),
                              [](std::uint8_t b) { return b == 0xFF; }));
    }
    EXPECT_EQ(card.regions[0x71], before.regions.at(0x71));
    for (std::uint32_t v : fam->vpds) {
      EXPECT_TRUE(fx::VpdImage::checksum_ok(card.regions[v]));
      EXPECT_EQ(*fx::VpdImage::keyword(card.regions[v], "RM"), (Image{'0', '5', '0', '6', '0', '7'}));
    }

    // Progress from 1 to 10 through every region written.
    ASSERT_FALSE(progress_seen().empty());
    EXPECT_EQ(progress_seen().front(), 1);
    EXPECT_EQ(progress_seen().back(), 10);
    EXPECT_EQ(std::count(progress_seen().begin(), progress_seen().end(), 9), 1);
    // 2 s after each region, 1 s after the loop (Cedar: and after the VPD).
    const std::uint64_t pauses = 2000 * fam->order.size() + (fam->family == fx::ChipFamily::Cedar ? 2000 : 1000);
    EXPECT_EQ(clock_.monotonic_ms() - start, pauses);

    EXPECT_EQ(zvfuPostValidateFirmwareImage(&card, fam->device, kSsdid, kSsvid, fam->chip, kModel,
                                            static_cast<std::uint32_t>(file.size()), file.data()),
              0);
    card.regions[0x2E][5] ^= 1;
    EXPECT_EQ(zvfuPostValidateFirmwareImage(&card, fam->device, kSsdid, kSsvid, fam->chip, kModel,
                                            static_cast<std::uint32_t>(file.size()), file.data()),
              ZVFU_STATUS_ERROR_POST_VALIDATE_FLASH);
  }
}

TEST_F(FlowTest, K7XRegionRules) {
  Image file = fx::family_file(fx::ChipFamily::K7X).bytes();
  // Revision 0x50: no firmware entry in the sequence.
  zvfutest::FakeCard card = card_for(kK7X, file);
  ASSERT_EQ(update(card, kK7X, file, 0x8022, 0x50), 0);
  EXPECT_EQ(std::count(card.calls.begin(), card.calls.end(), w(0x97)), 0);
  EXPECT_EQ(std::count(card.calls.begin(), card.calls.end(), w(0x72)), 1);

  // A failed CRB write is tolerated on 0x8022, ends the update on 0x8020.
  card = card_for(kK7X, file);
  card.failing_writes = {0x70};
  EXPECT_EQ(update(card, kK7X, file, 0x8022), 0);
  EXPECT_TRUE(zvfutest::logged(kLog, "Update Region 0x70 CRBINIT Failed"));
  EXPECT_EQ(writes(card).back(), w(0x81));
  card = card_for(kK7X, file);
  card.failing_writes = {0x70};
  EXPECT_EQ(update(card, kK7X, file, 0x8020), ZVFU_STATUS_ERROR_UPDATE_CRBINIT_REGION);
  EXPECT_EQ(writes(card).back(), w(0x70));

  // A failed VPD restore is only logged; a null progress handler is fine.
  card = card_for(kK7X, file);
  card.failing_writes = {0x81};
  zvfutest::log_lines().clear();
  EXPECT_EQ(update(card, kK7X, file, 0, 0, nullptr), 0);
  EXPECT_TRUE(zvfutest::logged(kLog, "exit (FlashUpdStat=0, VpdUpdStat=39)"));

  // Two entries of one type that both fit: both written, in table order, on
  // each family; the later one is what the flash keeps.
  for (const Family* fam : {&kK7X, &kBirch, &kCedar}) {
    SCOPED_TRACE(fam->device);
    fx::IltFile twice = fx::family_file(fam->family);
    twice.components.push_back(fx::IltComponent::of(0x72, fx::trailer_section(fx::kBootloaderSignature, {9, 9, 9})));
    twice.components.back().version = {9, 9, 9};
    Image two = twice.bytes();
    card = card_for(*fam, two);
    EXPECT_EQ(update(card, *fam, two), 0);
    EXPECT_EQ(std::count(card.calls.begin(), card.calls.end(), w(0x72)), 2);
    EXPECT_EQ(card.regions[0x72][1024 - 28], 9);  // the later one stays
  }

  // Two layout rows of one code: written once per row.
  card = card_for(kK7X, file);
  card.extra_rows = {{0x72, static_cast<std::uint32_t>(card.regions[0x72].size())}};
  EXPECT_EQ(update(card, kK7X, file), 0);
  EXPECT_EQ(std::count(card.calls.begin(), card.calls.end(), w(0x72)), 2);
}

TEST_F(FlowTest, BirchCrbSkipByRunningFirmware) {
  Image file = fx::family_file(fx::ChipFamily::Birch).bytes();
  struct Case {
    std::uint32_t version[3];
    bool fails;
    bool written;
  } cases[] = {{{5, 6, 2}, false, false}, {{5, 2, 15}, false, false}, {{5, 2, 14}, false, false},
               {{5, 2, 19}, false, true}, {{5, 2, 13}, false, true},  {{5, 6, 3}, false, true},
               {{0, 0, 0}, true, true}};
  for (const Case& c : cases) {
    zvfutest::FakeCard card = card_for(kBirch, file);
    std::copy(c.version, c.version + 3, card.running);
    card.running_fails = c.fails;
    ASSERT_EQ(update(card, kBirch, file), 0);
    EXPECT_EQ(std::count(card.calls.begin(), card.calls.end(), w(0x70)), c.written ? 1 : 0)
        << c.version[0] << "." << c.version[1] << "." << c.version[2];
  }
}

TEST_F(FlowTest, CedarFirstFailureIsTheAnswer) {
  Image file = fx::family_file(fx::ChipFamily::Cedar).bytes();
  zvfutest::FakeCard card = card_for(kCedar, file);
  card.failing_writes = {0x2E};
  EXPECT_EQ(update(card, kCedar, file), ZVFU_STATUS_ERROR_UPDATE_NIC_BOOT_CODE_REGION);
  EXPECT_EQ(writes(card), std::vector<std::string>{w(0x2E)});

  card = card_for(kCedar, file);
  card.failing_writes = {0x81};
  EXPECT_EQ(update(card, kCedar, file), 39);

  // No minidump template and reset sequence: no progress 16 and 17.
  fx::IltFile ilt = fx::family_file(fx::ChipFamily::Cedar);
  ilt.components.resize(ilt.components.size() - 2);
  Image without = ilt.bytes();
  card = card_for(kCedar, without);
  progress_seen().clear();
  EXPECT_EQ(update(card, kCedar, without), 0);
  EXPECT_EQ(std::count(progress_seen().begin(), progress_seen().end(), 16), 0);
  EXPECT_EQ(std::count(progress_seen().begin(), progress_seen().end(), 17), 0);

  struct Code {
    std::uint32_t region, device;
    ZVFU_STATUS status;
  } codes[] = {{0x07, 0x8031, 29}, {0x07, 0x8041, 23}, {0x75, 0x8042, 1}, {0x01, 0, 30}, {0x14, 0, 33}, {0x2E, 0, 21},
               {0x4F, 0, 22},      {0x70, 0, 20},      {0x72, 0, 19},     {0x73, 0, 11}, {0x74, 0, 24}, {0x97, 0, 24},
               {0x81, 0, 33},      {0xA2, 0, 23},      {0xA3, 0, 34},     {0xA4, 0, 31}, {0xB1, 0, 35}};
  for (const Code& c : codes) EXPECT_EQ(zvfuGetUpdateErrorCode(c.region, c.device), c.status) << c.region;
}

TEST_F(FlowTest, RegionsThatCannotBeBuiltAreRefused) {
  struct Case {
    const Family* fam;
    ZVFU_STATUS past_end;  // the last component passes the file's end
  } cases[] = {{&kK7X, ZVFU_STATUS_VALIDATE_FLASH_IMAGE},
               {&kBirch, ZVFU_STATUS_VALIDATE_FLASH_IMAGE},
               // The reset sequence has no check: its copy into the write image fails.
               {&kCedar, ZVFU_STATUS_ERROR_MODIFY_FLASH_IMAGE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fam->device);
    Image file = fx::family_file(c.fam->family).bytes();
    const std::size_t table = zvfuILT_Header_GetTableLength(file);
    // The NIC boot code's data fit its region, data and table do not: the
    // regions ahead of it in the sequence are not written either.
    zvfutest::FakeCard card = card_for(*c.fam, file);
    std::optional<ILT_Region_t> nic;
    for (int i = 0; !nic || nic->regionType != 0x2E; ++i) nic = zvfuILT_Region_GetRegionByIndex(file, i);
    card.regions[0x2E].assign(zvfuHLPR_GetDoubleWord(nic->sizeLo, nic->sizeHi) + table - 1, 0xFF);
    const zvfutest::FakeCard before = card;
    EXPECT_EQ(update(card, *c.fam, file), ZVFU_STATUS_ERROR_UPDATE_NIC_BOOT_CODE_REGION);
    EXPECT_TRUE(writes(card).empty());
    EXPECT_TRUE(card.regions == before.regions) << "the card changed";

    // A component past the file's end: refused before anything is written.
    fx::IltFile ilt = fx::family_file(c.fam->family);
    ilt.components.back().size = static_cast<std::uint32_t>(ilt.components.back().data.size() + 1);
    Image past = ilt.bytes();
    card = card_for(*c.fam, file);
    EXPECT_EQ(update(card, *c.fam, past), c.past_end);
    EXPECT_TRUE(writes(card).empty());
  }

  // The card's FCoE boot code cannot be read back: its defaults would be lost.
  Image file = fx::family_file(fx::ChipFamily::K7X).bytes();
  zvfutest::FakeCard card = card_for(kK7X, file);
  card.failing_reads = {0x07};
  EXPECT_EQ(update(card, kK7X, file), ZVFU_STATUS_ERROR_UPDATE_FCOE_BOOT_CODE_REGION);
  EXPECT_TRUE(writes(card).empty());
}

TEST_F(FlowTest, LayoutTableFailures) {
  using L = zvfutest::FakeCard::Layout;
  struct Case {
    const Family* fam;
    L layout;
    bool no_rows;
    ZVFU_STATUS status;
    std::vector<int> progress;
  } cases[] = {
      {&kK7X, L::Status, false, ZVFU_STATUS_FAIL, {}},
      {&kK7X, L::NullTable, false, ZVFU_STATUS_FAIL, {}},
      {&kK7X, L::Good, true, ZVFU_STATUS_ERROR_READ_FLASH, {10}},
      {&kBirch, L::SizeZero, false, ZVFU_STATUS_FAIL, {}},
      {&kBirch, L::Good, true, ZVFU_STATUS_ERROR_READ_FLASH, {10}},
      {&kCedar, L::Status, false, ZVFU_STATUS_FAIL, {}},
      {&kCedar, L::Good, true, ZVFU_STATUS_FAIL, {}},
  };
  for (const Case& c : cases) {
    Image file = fx::family_file(c.fam->family).bytes();
    zvfutest::FakeCard card = card_for(*c.fam, file);
    card.layout = c.layout;
    if (c.no_rows) card.regions.clear();
    progress_seen().clear();
    EXPECT_EQ(update(card, *c.fam, file), c.status) << c.fam->device;
    EXPECT_EQ(progress_seen(), c.progress) << c.fam->device;
    EXPECT_EQ(zvfuPostValidateFirmwareImage(&card, c.fam->device, kSsdid, kSsvid, c.fam->chip, kModel,
                                            static_cast<std::uint32_t>(file.size()), file.data()),
              ZVFU_STATUS_FAIL)
        << c.fam->device;
  }
}

TEST_F(FlowTest, PostValidationComparesOnlyWhatTheUpdateWrites) {
  Image file = fx::family_file(fx::ChipFamily::K7X).bytes();
  zvfutest::FakeCard card = card_for(kK7X, file);
  ASSERT_EQ(update(card, kK7X, file), 0);
  auto post = [&] {
    return zvfuPostValidateFirmwareImage(&card, 0x8022, kSsdid, kSsvid, 0x58, kModel,
                                         static_cast<std::uint32_t>(file.size()), file.data());
  };
  // The VPD, a region outside the sequence, and the table after boot code
  // (stamped by the update) are not the file's to judge.
  card.regions[0x81][3] ^= 1;
  card.regions[0x71][0] ^= 1;
  auto nic = zvfuILT_Region_GetRegionByIndex(file, 2);
  const std::size_t stamp =
      zvfuHLPR_GetDoubleWord(nic->sizeLo, nic->sizeHi) + 32 * zvfuILT_Header_GetNumOfRegionEntries(file);
  card.regions[0x2E][stamp + 6] ^= 1;  // the stamp's year
  EXPECT_EQ(post(), 0);
  // A region the card lacks is not compared; one it cannot read fails.
  card.regions.erase(0x73);
  EXPECT_EQ(post(), 0);
  card.failing_reads = {0x72};
  EXPECT_EQ(post(), ZVFU_STATUS_ERROR_READ_FLASH);
  card.failing_reads.clear();
  // The erased rest of a region counts as much as its data.
  card.regions[0x72].back() = 0;
  EXPECT_EQ(post(), ZVFU_STATUS_ERROR_POST_VALIDATE_FLASH);
}

// Each family's iSCSI boot-code chain with a BIOS image that claims 8 KiB
// of its region's 4 KiB (its checksum kept right): the post-update check
// cannot walk that chain, so the update refuses the file before it writes
// a byte, and every region of the card is as it was.
TEST_F(FlowTest, ABootCodeChainThatOverrunsItsRegionIsRefusedBeforeAnyWrite) {
  for (const Family* fam : {&kK7X, &kBirch, &kCedar}) {
    SCOPED_TRACE(static_cast<int>(fam->family));
    fx::IltFile ilt = fx::family_file(fam->family);
    bool found = false;
    for (fx::IltComponent& c : ilt.components) {
      if (c.region_type != 0x4F) continue;
      found = true;
      const std::size_t bios = std::size_t{c.data[2]} * 512;
      ASSERT_LE(bios, c.data.size());
      const std::uint8_t claim = 16;
      c.data[bios - 1] = static_cast<std::uint8_t>(c.data[bios - 1] - (claim - c.data[2]));
      c.data[2] = claim;
    }
    ASSERT_TRUE(found);
    Image file = ilt.bytes();
    zvfutest::FakeCard card = card_for(*fam, file);
    ASSERT_LT(card.regions[0x4F].size(), 16u * 512) << "the claim must overrun the region";
    const auto before = card.regions;
    EXPECT_EQ(update(card, *fam, file), ZVFU_STATUS_INCORRECT_FLASH_IMAGE);
    EXPECT_TRUE(writes(card).empty());
    EXPECT_TRUE(card.regions == before) << "the card changed";
  }
}

// A table length that leaves out entries, or one past the file, would have
// the update build its write image without a table and walk no regions:
// each family refuses the file before any write, and so does the check
// after an update.
TEST_F(FlowTest, ATableLengthThatDoesNotHoldTheTableIsRefusedBeforeAnyWrite) {
  for (const Family* fam : {&kK7X, &kBirch, &kCedar}) {
    for (const std::uint16_t length : {std::uint16_t{0}, std::uint16_t{0xFFFE}, std::uint16_t{64}}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(fam->family)) + " tableLength " + std::to_string(length));
      fx::IltFile ilt = fx::family_file(fam->family);
      const Image good = ilt.bytes();
      ilt.table_length = length;
      Image file = ilt.bytes();
      ASSERT_LT(file.size(), 0xFFFEu) << "the length must run past the file";
      zvfutest::FakeCard card = card_for(*fam, good);
      const auto before = card.regions;
      EXPECT_EQ(update(card, *fam, file), ZVFU_STATUS_CORRUPT_ILT);
      EXPECT_TRUE(writes(card).empty());
      EXPECT_TRUE(card.regions == before) << "the card changed";
      EXPECT_EQ(zvfuPostValidateFirmwareImage(&card, fam->device, kSsdid, kSsvid, fam->chip, kModel,
                                              static_cast<std::uint32_t>(file.size()), file.data()),
                ZVFU_STATUS_CORRUPT_ILT);
    }
  }
  // The length of the header, the entries and the time stamp is enough.
  fx::IltFile ilt = fx::family_file(fx::ChipFamily::K7X);
  const Image plain = ilt.bytes();
  ilt.table_length = static_cast<std::uint16_t>(32 * (zvfuILT_Header_GetNumOfRegionEntries(plain) + 1));
  Image exact = ilt.bytes();
  zvfutest::FakeCard card = card_for(kK7X, exact);
  EXPECT_EQ(update(card, kK7X, exact), 0);
}

// The combine step whose table cannot be stamped into the write image
// answers no count of images, however many it copied.
TEST_F(FlowTest, CombineWithoutItsTableIsNoCount) {
  const zvfuHbaIdentifiers id = zvfuMakeHbaIdentifiers(0x8022, kSsdid, kSsvid, 0x58, kModel);
  for (const std::uint16_t length : {std::uint16_t{0}, std::uint16_t{0xFFFE}}) {
    fx::IltFile f;
    f.components = {fx::IltComponent::of(0x70, Image(64, 1)), fx::IltComponent::of(0x73, Image(64, 2))};
    f.table_length = length;
    const Image file = f.bytes();
    Image write(file.size(), 0);
    EXPECT_EQ(zvfuCombineK7XImageComponentsInBuffer(write, file, 0, 0, id), std::numeric_limits<std::int16_t>::min())
        << length;
    EXPECT_TRUE(zvfutest::logged(kLog, "UdpateTimeStamp failed!"));
    EXPECT_TRUE(std::all_of(write.begin(), write.begin() + 32, [](std::uint8_t x) { return x == 0; })) << length;
  }
}

TEST_F(FlowTest, AllocationFailures) {
  Image file = fx::family_file(fx::ChipFamily::K7X).bytes();
  // The write image, the read-back buffer, the two buffers of each of the
  // two boot-code chains checked before any write, then the first region's
  // buffer.
  struct Case {
    int nth;
    ZVFU_STATUS status;
  } cases[] = {{1, ZVFU_STATUS_MALLOC_ERROR},
               {2, ZVFU_STATUS_MALLOC_ERROR},
               {3, ZVFU_STATUS_MALLOC_ERROR},
               {6, ZVFU_STATUS_MALLOC_ERROR},
               {7, ZVFU_STATUS_ERROR_UPDATE_FCOE_BOOT_CODE_REGION}};
  for (const Case& c : cases) {
    zvfutest::FakeCard card = card_for(kK7X, file);
    zvfuFailNthAllocation(c.nth);
    EXPECT_EQ(update(card, kK7X, file), c.status) << c.nth;
    EXPECT_TRUE(writes(card).empty()) << c.nth;
  }
  zvfuFailNthAllocation(0);
}

TEST_F(FlowTest, CedarWritesBootCodeItCannotReadBack) {
  Image file = fx::family_file(fx::ChipFamily::Cedar).bytes();
  zvfutest::FakeCard card = card_for(kCedar, file);
  card.failing_reads = {0x4F};
  EXPECT_EQ(update(card, kCedar, file), 0);
  EXPECT_TRUE(zvfutest::logged(kLog, "Region No=0x4f zvfuReadFlashRegion() failed"));
  EXPECT_EQ(std::count(card.calls.begin(), card.calls.end(), w(0x4F)), 1);
}

TEST_F(FlowTest, CarriesTheAdaptersBiosDefaults) {
  fx::IltFile ilt = fx::family_file(fx::ChipFamily::K7X);
  fx::BiosDefaults fresh{0x100, Image(512, 0x11)};
  std::memcpy(fresh.block.data(), "KXC ", 4);
  fx::put_bios_defaults(ilt.components[0].data, 0, fresh);
  Image file = ilt.bytes();
  zvfutest::FakeCard card = card_for(kK7X, file);
  Image old = ilt.components[0].data;
  old.resize(card.regions[0x07].size(), 0xFF);
  fx::BiosDefaults kept{0x100, Image(512, 0x77)};
  std::memcpy(kept.block.data(), "KXC ", 4);
  fx::put_bios_defaults(old, 0, kept);
  card.regions[0x07] = old;
  ASSERT_EQ(update(card, kK7X, file), 0);
  auto found = fx::find_bios_defaults(card.regions[0x07], 0);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->block, kept.block);
  EXPECT_EQ(zvfuComputeChecksum(0, card.regions[0x07], 0), 1);
  EXPECT_EQ(zvfuPostValidateFirmwareImage(&card, 0x8022, kSsdid, kSsvid, 0x58, kModel,
                                          static_cast<std::uint32_t>(file.size()), file.data()),
            0);
}

// The card's defaults belong to its own boot code: a defaults block in the
// next component of the file is no place for them, before or after the update.
TEST_F(FlowTest, DefaultsStayInTheirOwnRegion) {
  for (const Family* fam : {&kBirch, &kCedar}) {
    fx::IltFile ilt = fx::family_file(fam->family);
    // The boot code that follows a preserved one in the file carries a
    // defaults block of its own (Birch: NIC after FC, Cedar: iSCSI after FCoE).
    const std::uint16_t next = fam->family == fx::ChipFamily::Birch ? 0x2E : 0x4F;
    std::size_t at = 0;
    while (ilt.components[at].region_type != next) ++at;
    fx::BiosDefaults own{0x100, Image(512, 0x22)};
    std::memcpy(own.block.data(), "KXC ", 4);
    fx::put_bios_defaults(ilt.components[at].data, 0, own);
    // The preserved one before it has none; the card's copy of it has.
    const std::size_t before = at - 1;
    const std::uint16_t code = ilt.components[before].region_type;
    Image file = ilt.bytes();
    zvfutest::FakeCard card = card_for(*fam, file);
    Image old = ilt.components[before].data;
    old.resize(card.regions[code].size(), 0xFF);
    fx::BiosDefaults kept{0x100, Image(512, 0x77)};
    std::memcpy(kept.block.data(), "KXC ", 4);
    fx::put_bios_defaults(old, 0, kept);
    card.regions[code] = old;
    ASSERT_EQ(update(card, *fam, file), 0) << code;
    EXPECT_EQ(fx::find_bios_defaults(card.regions[next], 0)->block, own.block) << code;
    EXPECT_EQ(zvfuPostValidateFirmwareImage(&card, fam->device, kSsdid, kSsvid, fam->chip, kModel,
                                            static_cast<std::uint32_t>(file.size()), file.data()),
              0)
        << code;
  }
}

// ---- The write image --------------------------------------------------------------

TEST_F(FlowTest, CombineChoosesByCardTypeAndChip) {
  fx::IltFile f;
  auto part = [](std::uint16_t type, std::uint16_t cards, std::uint16_t chip, std::uint8_t fill) {
    fx::IltComponent c = fx::IltComponent::of(type, Image(64, fill), chip);
    c.card_types = cards;
    return c;
  };
  f.components = {part(0x70, 0, 0, 1), part(0x72, 1, 0, 2), part(0x73, 2, 0, 3), part(0x97, 0, 0x54, 4),
                  part(0x74, 0, 0, 5)};
  const Image file = f.bytes();
  zvfuHbaIdentifiers id = zvfuMakeHbaIdentifiers(0x8020, kSsdid, kSsvid, 0x54, kModel);
  Image a(file.size(), 0), b(file.size(), 0);
  EXPECT_EQ(zvfuCombineK7XImageComponentsInBuffer(a, file, 0, 1, id), 4);
  EXPECT_EQ(zvfuCombineK7XImageComponentsInBuffer(b, file, 0, 2, id), 4);
  id.chipRev = 0x58;
  Image c(file.size(), 0);
  EXPECT_EQ(zvfuCombineK7XImageComponentsInBuffer(c, file, 0, 1, id), 3);
  // Card types 1 and 2 differ only in the regions of 0x72 and 0x73.
  const std::size_t table = zvfuILT_Header_GetTableLength(file);
  for (std::size_t i = table; i < file.size(); ++i) {
    const std::size_t k = (i - table) / 64;  // component index
    if (k == 1) {
      EXPECT_TRUE(a[i] == 2 && b[i] == 0);
    } else if (k == 2) {
      EXPECT_TRUE(a[i] == 0 && b[i] == 3);
    } else {
      EXPECT_EQ(a[i], b[i]);
    }
  }
  // The table is stamped: its words sum to 0 again.
  EXPECT_EQ(zvfuHLPR_Sum16(a, static_cast<std::uint32_t>(table / 2)), 0);
}

TEST_F(FlowTest, NicChainWithoutLocatorOnlyFailsOnK7X) {
  fx::RomImage bios = fx::RomImage::of(fx::kCodeBios, 0x0102);
  bios.vendor_id = zv::kMakerPciVendorId, bios.device_id = 0x8020;
  Image chain = fx::rom_chain({bios});
  chain.resize(chain.size() + 4, 0);
  fx::IltFile f;
  f.components = {fx::IltComponent::of(0x2E, chain)};
  const Image file = f.bytes();
  const zvfuHbaIdentifiers id = zvfuMakeHbaIdentifiers(0x8020, kSsdid, kSsvid, 0x58, kModel);
  Image k7x(file.size(), 0), birch(file.size(), 0);
  EXPECT_EQ(zvfuCombineK7XImageComponentsInBuffer(k7x, file, 0, 0, id), 241);
  EXPECT_TRUE(zvfutest::logged(kLog, "UpdateK7XNICBootCode: Unable to validate FLTDS."));
  // Unstamped: the table never reached the write image.
  EXPECT_TRUE(std::all_of(k7x.begin(), k7x.begin() + 4, [](std::uint8_t x) { return x == 0; }));
  EXPECT_EQ(zvfuCombineBirchImageComponentsInBuffer(birch, file, 0, 0, id), 1);

  // A boot-code rewrite for a device no type table knows fails the updater.
  auto r = zvfuILT_Region_GetRegionByIndex(file, 0);
  EXPECT_EQ(zvfuUpdateK7XFCoEBootCode(k7x, file, *r, id, 0x1234), 0);
  EXPECT_TRUE(zvfutest::logged(kLog, "UpdateK7XFCoEBootCode: UpdateAllPciHeaders failed!"));
  // A component outside the file is not copied.
  fx::IltComponent past = fx::IltComponent::of(0x70, Image(64, 7));
  past.size = 65;
  fx::IltFile g;
  g.components = {past};
  const Image gf = g.bytes();
  Image out(gf.size(), 0);
  EXPECT_EQ(zvfuUpdateK7XCRBInitRegion(out, gf, *zvfuILT_Region_GetRegionByIndex(gf, 0)), 0);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t x) { return x == 0; }));
}

TEST_F(FlowTest, WriteFilters) {
  zvfutest::FakeCard card = card_for(kK7X, fx::family_file(fx::ChipFamily::K7X).bytes());
  const int duf = zvfuLookupDevice(0x8022);
  Image buf(card.regions[0x72].size(), 0);
  EXPECT_EQ(zvfuFCUpdateK7XOptionRom(&card, duf, 0x58, nullptr, 0x72, 16), 1);
  EXPECT_EQ(zvfuFCUpdateK7XOptionRom(&card, duf, 0x58, buf.data(), 0x2E, 16), 1);
  EXPECT_EQ(zvfuFCUpdateK7XOptionRom(&card, duf, 0x58, buf.data(), 0x72, static_cast<std::uint32_t>(buf.size())), 0);
  EXPECT_EQ(zvfuEthernetUpdateK7XOptionRom(&card, duf, nullptr, 0x2E, 16), 0);
  EXPECT_EQ(zvfuEthernetUpdateK7XOptionRom(&card, duf, buf.data(), 0x72, 16), 0);
  EXPECT_EQ(writes(card), std::vector<std::string>{w(0x72)});
}

}  // namespace
