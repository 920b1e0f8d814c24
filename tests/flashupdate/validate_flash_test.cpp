// Whole-file validation against an adapter (card type, every component, the
// family's update sequence, the adapter's region sizes), the update
// sequences, and the read of one adapter region by its code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fake_flash.h"
#include "zv/maker.h"
#include "zvsim/flash_files.h"

using namespace zv::fu;

namespace {

namespace fx = zvsim::fixtures;
using fx::IltComponent;
using fx::IltFile;
using Image = fx::Bytes;

constexpr int kLog = zvfutest::kCardLog;

// Registers adapters of the three families with a log level, then empties the log so that the
// tests count only lines from their own calls. 0x8000, 0x8023 and 0x8040 are left out here,
// although some tests use them.
class ValidateFlashTest : public testing::Test {
 protected:
  void SetUp() override {
    for (std::uint32_t id : {0x8020u, 0x8022u, 0x8032u, 0x8042u}) ASSERT_EQ(zvfutest::register_device(id, kLog), 0);
    zvfuLookupDevice(0x8022);
    zvfutest::log_lines().clear();
  }
  // Counts the log lines of level 2 that contain the text. Each comparison adds 0 or 1, so
  // repeated messages are counted one by one.
  int warnings(const std::string& part) const {
    int n = 0;
    for (const auto& l : zvfutest::log_lines()) n += l.level == 2 && l.text.find(part) != std::string::npos;
    return n;
  }
};

// A layout table as a callback hands it over.
struct Flt {
  std::vector<std::uint8_t> bytes;
  // The bytes are a total size, a row count, then eight bytes per row: code and region length. One
  // row {0x97, 1024} makes 16 bytes, with 16 at offset 0, 1 at 4, 0x97 at 8 and 1024 at 12. The
  // total includes the eight header bytes.
  explicit Flt(std::vector<std::pair<std::uint32_t, std::uint32_t>> rows) : bytes(8 + 8 * rows.size()) {
    const std::uint32_t size = static_cast<std::uint32_t>(bytes.size()), n = static_cast<std::uint32_t>(rows.size());
    std::memcpy(bytes.data(), &size, 4);
    std::memcpy(bytes.data() + 4, &n, 4);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::memcpy(bytes.data() + 8 + 8 * i, &rows[i].first, 4);
      std::memcpy(bytes.data() + 12 + 8 * i, &rows[i].second, 4);
    }
  }
  // The pointer looks into the vector, so it is good only while this Flt lives and its bytes are
  // not resized.
  const ZVFU_FLASH_LAYOUT_TABLE* table() const {
    return reinterpret_cast<const ZVFU_FLASH_LAYOUT_TABLE*>(bytes.data());
  }
  std::uint32_t size() const { return static_cast<std::uint32_t>(bytes.size()); }
};

// Calls the library with a fixed subsystem ID and vendor. Without a layout it passes a null table
// and size 0, and then no region size is compared; the version record and card type may be null as
// well.
ZVFU_STATUS validate(std::uint32_t device, std::uint16_t chip, const Image& file, MultibootVersions* v = nullptr,
                     std::int16_t* card = nullptr, const Flt* flt = nullptr) {
  return zvfuValidateFlash(device, 0x0001, zv::kMakerPciVendorId, chip, static_cast<std::uint32_t>(file.size()),
                           file.data(), v, card, flt ? flt->table() : nullptr, flt ? flt->size() : 0);
}

TEST_F(ValidateFlashTest, SequencesPerFamilyAndRevision) {
  std::uint32_t s[kMaxSequence];
  int n = 0;
  // Captures by reference, so each call copies the sequence as the latest init left it, cut to the
  // current count.
  auto seq = [&] { return std::vector<std::uint32_t>(s, s + n); };
  using V = std::vector<std::uint32_t>;
  // The seventh place holds the firmware region and depends on the chip revision: 0x74 for 0x54,
  // and 0x97 for 0x58 and 0x5C.
  zvfuInitK7XFlashUpdateSequence(s, &n, 0x54, 0);
  EXPECT_EQ(seq(), (V{0x07, 0x4F, 0x2E, 0x70, 0x72, 0x73, 0x74, 0x81}));
  zvfuInitK7XFlashUpdateSequence(s, &n, 0x58, 1);
  EXPECT_EQ(seq(), (V{0x07, 0x4F, 0x2E, 0x70, 0x72, 0x73, 0x97}));
  // These revisions have no firmware region, so the place holds 0 and does not close up.
  // K7XRevisionWithoutFirmwareEntry shows what validation makes of that 0.
  for (std::uint16_t chip : {0x50, 0x59, 0x5B}) {
    zvfuInitK7XFlashUpdateSequence(s, &n, chip, 1);
    EXPECT_EQ(s[6], 0u) << chip;
  }
  zvfuInitK7XFlashUpdateSequence(s, &n, 0x5C, 1);
  EXPECT_EQ(s[6], 0x97u);
  zvfuInitBirchFlashUpdateSequence(s, &n, 0);
  EXPECT_EQ(seq(), (V{0x07, 0x2E, 0xA2, 0x4F, 0x70, 0x72, 0x73, 0xA4, 0x01, 0x97, 0x81, 0x14, 0x16}));
  // With the last argument 1 the Birch sequence has 10 entries, not the 13 it has with 0.
  zvfuInitBirchFlashUpdateSequence(s, &n, 1);
  EXPECT_EQ(n, 10);
  zvfuInitCedarFlashUpdateSequence(s, &n);
  EXPECT_EQ(seq(), (V{0x2E, 0xA2, 0x4F, 0x70, 0x72, 0x73, 0x97, 0xA3, 0xB1, 0x81}));
}

TEST_F(ValidateFlashTest, FamilyFilesPassWithCardTypeAndVersions) {
  struct Case {
    fx::ChipFamily family;
    std::uint32_t device;
    std::uint16_t chip;
  } cases[] = {{fx::ChipFamily::K7X, 0x8022, 0x58},
               {fx::ChipFamily::Birch, 0x8032, 1},
               {fx::ChipFamily::Cedar, 0x8042, 1},
               {fx::ChipFamily::Cedar, 0x8040, 2}};
  for (const Case& c : cases) {
    const Image file = fx::family_file(c.family).bytes();
    MultibootVersions v;
    // The record and the card type start with values that the call must replace. The 0 expected in
    // ExistingBiosVersionMajor then shows that fields without a version in the file are cleared
    // too.
    std::memset(&v, 0xEE, sizeof v);
    std::int16_t card = 77;
    EXPECT_EQ(validate(c.device, c.chip, file, &v, &card), 0) << c.device;
    EXPECT_EQ(card, 0);
    EXPECT_EQ(v.NewMultibootVersionMinor, 6);
    EXPECT_EQ(v.NewK7XFirmwareVersionSubMinor, 6);
    EXPECT_EQ(v.ExistingBiosVersionMajor, 0);  // a fresh record, not the caller's
  }
}

// Each failing case has its own reason, but all must leave the caller's version record and card
// type untouched. A caller can therefore keep earlier values across a failed validation.
TEST_F(ValidateFlashTest, FailuresLeaveTheOutputsAlone) {
  const Image k7x = fx::family_file(fx::ChipFamily::K7X).bytes();
  IltFile broken = fx::family_file(fx::ChipFamily::K7X);
  broken.components[3].data[40] ^= 1;  // CRBInit no longer sums to 0
  // This file matches the adapter and its one component is sound, but 0x71 is in no update
  // sequence. It is refused because it holds none of the regions the sequence asks for.
  IltFile board_only;
  board_only.image_version = {1, 0, 0};
  board_only.components = {IltComponent::of(0x71, Image(64, 0x42))};
  board_only.lists = {fx::IltCardList::of(0, {fx::IltCardEntry::of(zv::kMakerPciVendorId, 0x8022)})};
  IltFile ebbard;
  ebbard.components = {IltComponent::of(0x45, fx::EdcFirmware::of({1, 2, 3}).bytes())};
  // The entry's version is the same as the one built into the firmware data, and the list names
  // the adapter 0x8000 itself. What is left to refuse is the Ebbard device.
  ebbard.components[0].version = {1, 2, 3};
  ebbard.lists = {fx::IltCardList::of(0, {fx::IltCardEntry::of(zv::kMakerPciVendorId, 0x8000)})};
  // 255 components for the card: its 8-bit count reads -1, as a failed
  // component's result does.
  IltFile crowded = board_only;
  // The bad component comes last, after 254 good ones, so the count is 255 by the time it is
  // checked. In eight signed bits 255 is -1.
  crowded.components.assign(254, IltComponent::of(0x71, Image(32, 0x42)));
  crowded.components.push_back(broken.components[3]);
  // The first table has too little room for the firmware and the second has enough. Neither has a
  // row for CRBInit, which the K7X file also carries, so a region missing from the adapter's table
  // is not a reason to refuse the file.
  const Flt small({{0x97, 1024}});
  const Flt roomy({{0x97, 0x10000}, {0x2E, 0x10000}});

  struct Case {
    const char* name;
    std::uint32_t device;
    Image file;
    const Flt* flt;
    ZVFU_STATUS status;
  } cases[] = {
      {"no card type for a Birch function", 0x8032, k7x, nullptr, ZVFU_STATUS_INCORRECT_FLASH_IMAGE},
      {"firmware larger than the adapter's region", 0x8022, k7x, &small, ZVFU_STATUS_INCORRECT_FLASH_IMAGE},
      {"regions that fit", 0x8022, k7x, &roomy, ZVFU_STATUS_SUCCESS},
      {"one bad component", 0x8022, broken.bytes(), nullptr, ZVFU_STATUS_VALIDATE_FLASH_IMAGE},
      {"one bad component among 255", 0x8022, crowded.bytes(), nullptr, ZVFU_STATUS_VALIDATE_FLASH_IMAGE},
      {"board configuration only", 0x8022, board_only.bytes(), nullptr, ZVFU_STATUS_REGION_NOT_FOUND},
      {"Ebbard", 0x8000, ebbard.bytes(), nullptr, ZVFU_STATUS_UNKNOWN_DEVICE},
      {"not a flash file", 0x8022, Image(16, 0), nullptr, ZVFU_STATUS_INCORRECT_FLASH_IMAGE},
  };
  for (const Case& c : cases) {
    zvfutest::log_lines().clear();
    MultibootVersions v;
    // Filled afresh for each case, so a field still reading 0xEE, or a card type of 77, was not
    // written by this call. The success case is skipped below because there the outputs are meant
    // to change.
    std::memset(&v, 0xEE, sizeof v);
    std::int16_t card = 77;
    EXPECT_EQ(validate(c.device, 0x58, c.file, &v, &card, c.flt), c.status) << c.name;
    if (c.status == ZVFU_STATUS_SUCCESS) continue;
    EXPECT_EQ(card, 77) << c.name;
    EXPECT_EQ(v.NewMultibootVersionMajor, 0xEE) << c.name;
    EXPECT_EQ(v.NewK7XFirmwareVersionMajor, 0xEE) << c.name;
  }
  // The too-large region passes when no layout table is given.
  EXPECT_EQ(validate(0x8022, 0x58, k7x, nullptr, nullptr, nullptr), 0);
  zvfutest::log_lines().clear();
  EXPECT_EQ(validate(0x8022, 0x58, board_only.bytes()), ZVFU_STATUS_REGION_NOT_FOUND);
  // One warning for each entry of the seven-entry sequence for chip 0x58, then a single one for
  // finding none of them.
  EXPECT_EQ(warnings("not found in flash ILT"), 7);
  EXPECT_EQ(warnings("At least ONE expected region"), 1);
}

TEST_F(ValidateFlashTest, OnlyTheFirstEntryOfATypeMeetsTheLayout) {
  IltFile f = fx::family_file(fx::ChipFamily::K7X);
  // A second, larger NIC boot code entry: the same chain and locator, then zeros.
  Image larger = f.components[2].data;
  larger.resize(0x3000, 0);
  f.components.push_back(IltComponent::of(0x2E, larger));
  const Image file = f.bytes();
  // The region size lies between the two entries: the first fits in 0x2000 bytes and the second,
  // 0x3000 long, does not. Comparing the second as well would turn this success into a failure.
  const Flt flt({{0x2E, 0x2000}});
  // The second entry is a valid chain too, but only the first is compared.
  EXPECT_EQ(validate(0x8022, 0x58, file, nullptr, nullptr, &flt), 0);
}

// Revision 0x50 has 0 in the firmware place of its sequence. It is looked up like any other code,
// is not found and costs one warning, but the file still passes because other expected regions are
// there.
TEST_F(ValidateFlashTest, K7XRevisionWithoutFirmwareEntry) {
  const Image file = fx::family_file(fx::ChipFamily::K7X).bytes();
  EXPECT_EQ(validate(0x8022, 0x50, file), 0);
  EXPECT_EQ(warnings("expected region 00 not found"), 1);
}

TEST_F(ValidateFlashTest, EntryPointValidatesForUnregisteredDevices) {
  const Image good = fx::family_file(fx::ChipFamily::K7X).bytes();
  IltFile f = fx::family_file(fx::ChipFamily::K7X);
  f.components.back().data[100] ^= 0xFF;
  Image bad = f.bytes();
  // 0x8023 is registered by no test: it still validates, logging nowhere.
  EXPECT_EQ(zvfuValidateFirmwareImage(0x8023, 1, 2, 0x58, static_cast<std::uint32_t>(good.size()), good.data()), 0);
  EXPECT_EQ(zvfuValidateFirmwareImage(0x8023, 1, 2, 0x58, static_cast<std::uint32_t>(bad.size()), bad.data()),
            ZVFU_STATUS_VALIDATE_FLASH_IMAGE);
  // A null file is refused even when the size is not 0.
  EXPECT_EQ(zvfuValidateFirmwareImage(0x8023, 1, 2, 0x58, static_cast<std::uint32_t>(good.size()), nullptr),
            ZVFU_STATUS_FAIL);
}

// ---- Reading one region -----------------------------------------------------------

TEST_F(ValidateFlashTest, RegionReadFailures) {
  using L = zvfutest::FakeCard::Layout;
  struct Case {
    L layout;
    bool empty;
    ZVFU_STATUS status;
    const char* message;
  } cases[] = {
      {L::Status, false, ZVFU_STATUS_FAIL, "zvfuGetFlashLayoutTable() failed"},
      {L::NullTable, false, ZVFU_STATUS_FAIL, "zvfuGetFlashLayoutTable() failed"},
      {L::SizeZero, false, ZVFU_STATUS_FAIL, "zvfuGetFlashLayoutTable() failed"},
      {L::Good, true, ZVFU_STATUS_ERROR_READ_FLASH, "No OptionROM Regions!"},
  };
  // The reader takes the adapter's row in the device table, not its ID, so the row is looked up
  // once for all cases.
  const int duf = zvfuLookupDevice(0x8022);
  for (const Case& c : cases) {
    zvfutest::log_lines().clear();
    zvfutest::FakeCard card = zvfutest::card_with_usual_layout();
    card.layout = c.layout;
    if (c.empty) card.regions.clear();
    // The fill value shows whether a failed call wrote to the buffer; it must come back unchanged.
    // A table without rows has its own status and message, apart from the cases where no usable
    // table was returned.
    std::vector<std::uint8_t> buf(0x2000, 0x11);
    EXPECT_EQ(zvfuGetHBAOptionROMInfos(&card, duf, buf, 0x2E), c.status) << c.message;
    EXPECT_TRUE(zvfutest::logged(kLog, c.message)) << c.message;
    EXPECT_EQ(buf, std::vector<std::uint8_t>(0x2000, 0x11));
  }
  zvfutest::FakeCard card = zvfutest::card_with_usual_layout();
  // Here the layout is good and the read itself fails, which gives another message than a missing
  // table.
  card.failing_reads = {0x2E};
  std::vector<std::uint8_t> buf(0x2000);
  EXPECT_EQ(zvfuGetHBAOptionROMInfos(&card, duf, buf, 0x2E), ZVFU_STATUS_FAIL);
  EXPECT_TRUE(zvfutest::logged(kLog, "Unable to get Region Data!"));
  // A buffer smaller than the region is refused before any read.
  card = zvfutest::card_with_usual_layout();
  std::vector<std::uint8_t> small(0x1000);
  EXPECT_EQ(zvfuGetHBAOptionROMInfos(&card, duf, small, 0x2E), ZVFU_STATUS_FAIL);
  // The call list holds the layout request alone, so the size was compared before the card was
  // asked for data.
  EXPECT_EQ(card.calls, std::vector<std::string>{"layout"});
}

TEST_F(ValidateFlashTest, RegionReadOnceOrNotAtAll) {
  const int duf = zvfuLookupDevice(0x8022);
  zvfutest::FakeCard card = zvfutest::card_with_usual_layout();
  card.regions[0x2E].assign(0x2000, 0x5A);
  // A second row of the same code and another size must not be read into
  // the caller's buffer.
  card.extra_rows = {{0x2E, 0x4000}};
  std::vector<std::uint8_t> buf(0x2000, 0);
  EXPECT_EQ(zvfuGetHBAOptionROMInfos(&card, duf, buf, 0x2E), 0);
  EXPECT_EQ(buf, std::vector<std::uint8_t>(0x2000, 0x5A));
  // The fake card logs region codes in decimal: 46 is 0x2E. One read means the search stopped at
  // the first matching row.
  EXPECT_EQ(card.calls, (std::vector<std::string>{"layout", "read 46"}));

  card.calls.clear();
  std::vector<std::uint8_t> untouched(64, 0x33);
  // A code without a row is a success that reads nothing. The status alone does not tell a caller
  // whether the buffer was filled.
  EXPECT_EQ(zvfuGetHBAOptionROMInfos(&card, duf, untouched, 0x81), 0);
  EXPECT_EQ(untouched, std::vector<std::uint8_t>(64, 0x33));
  EXPECT_EQ(card.calls, std::vector<std::string>{"layout"});
}

}  // namespace
