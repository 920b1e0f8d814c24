// The versions a flash file holds and those a card's flash holds, as texts:
// each case compares every text of the record, so a version in the wrong
// form, the wrong field or read from the wrong region shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "fake_flash.h"
#include "versions_support.h"
#include "zv/maker.h"
#include "zvsim/composer.h"
#include "zvsim/flash_files.h"
#include "zvsim/host.h"

using namespace zv::fu;

namespace {

namespace fx = zvsim::fixtures;
using zvfutest::Texts;
using zvfutest::texts_of;

// Asks the library for its version record, from the bytes of a flash file or from the regions of a
// fake card, and turns the record into a map of texts that is compared as a whole, so a missing,
// extra or misplaced text fails the test. The fixture registers the device ids with one log and
// empties that log before a test starts. File cases build an image and spoil one property of it;
// card cases start from a pinned card and change a region, a read result or a VPD keyword. The
// last part has the simulator compose a whole flash, cuts it into card regions and expects the
// composer's own default versions back.
constexpr int kLog = zvfutest::kCardLog;

// Registration comes first, then the lookup, then the clearing of the log, so that logged() finds
// what the test itself caused. A failed ASSERT in SetUp keeps the test body from running. 0x8023
// is left out of the list on purpose of CardVersionArguments, which needs an id that is not
// registered.
class VersionsTest : public testing::Test {
 protected:
  void SetUp() override {
    for (std::uint32_t id : {0x8020u, 0x8021u, 0x8030u, 0x8031u, 0x8040u, 0x8042u})
      ASSERT_EQ(zvfutest::register_device(id, kLog), 0);
    zvfuLookupDevice(0x8020);
    zvfutest::log_lines().clear();
  }
};

// One flash file and the full answer expected for it. An empty texts map means that the record
// must come back with no text filled, which the rejected files rely on.
struct FileCase {
  const char* name;
  fx::Bytes file;
  ZVFU_STATUS status;
  Texts texts;
};

// The version is fixed at 4.3.12; a caller varies the size, to sit on either side of the smallest
// accepted file, or the signature, to have a file of sufficient size refused.
fx::Bytes mbv_file(std::size_t size, const std::string& signature = "ZMBV") {
  fx::MultibootFile f = fx::MultibootFile::of({4, 3, 12});
  f.size = size;
  f.signature = signature;
  return f.bytes();
}

// A K7X file whose boot chains carry the versions of the text forms' own
// examples.
fx::Bytes k7x_file_with_boot_versions() {
  // Replaces the three boot chains and leaves the other components as generated. The NIC chain
  // (0x2E) splits the high byte into digits: BIOS 0x310A gives 3.0.1.a and EFI 0x0420 gives
  // 0.0.4.20. The FCoE chain (0x07) prints both bytes in decimal: 0x0207 gives 2.7. The iSCSI
  // chain (0x4F) mixes the two: BIOS 0x0310 gives 3.16, EFI 0x2103 gives 2.1.3. No FCode revision
  // is passed, so the chains hold no FCode image and the expected texts name none.
  fx::IltFile f = fx::family_file(fx::ChipFamily::K7X);
  for (fx::IltComponent& c : f.components) {
    if (c.region_type == 0x2E) c.data = zvfutest::boot_chain(0x8020, 0x310A, 0x0420, true);
    if (c.region_type == 0x07) c.data = zvfutest::boot_chain(0x8021, 0x0207, 0x0005, true);
    if (c.region_type == 0x4F) c.data = zvfutest::boot_chain(0x8022, 0x0310, 0x2103, true);
  }
  return f.bytes();
}

// Sets the package version apart from the damage, so a test can tell that the package is still
// reported although a component fails its check. Inverting a whole byte is certain to change it,
// and the sum with it.
fx::Bytes with_broken_firmware(fx::ChipFamily family, std::array<std::uint8_t, 3> version) {
  fx::IltFile f = fx::family_file(family);
  f.image_version = version;
  for (fx::IltComponent& c : f.components)
    if (c.region_type == 0x97) c.data[40] ^= 0xFF;  // its words no longer sum to 0
  return f.bytes();
}

// The package is 2.1.0 and the MPI firmware 1.2.3, so the two cannot be mistaken for each other in
// the result. The component's version is set besides the one inside its bytes, and the card list
// ties the file to device 0x8000.
fx::Bytes ebbard_mpi_file() {
  fx::IltFile f;
  f.image_version = {2, 1, 0};
  fx::IltComponent mpi = fx::IltComponent::of(0x40, fx::MpiFirmware::of({1, 2, 3}).bytes());
  mpi.version = {1, 2, 3};
  f.components = {mpi};
  f.lists = {fx::IltCardList::of(0, {fx::IltCardEntry::of(zv::kMakerPciVendorId, 0x8000)})};
  return f.bytes();
}

// Has to stay above kCedar, whose initializer copies it: objects of one source file that need
// run-time initialization are set up in the order of their definitions.
const Texts kSections = {{"CRBInit", "1.2.3"}, {"BootLoader", "2.3.4"}, {"PegTune", "3.4.5"}};

// map::insert does not replace an existing key, so on a clash the text from a stays and the one
// from b is dropped. To change a text, assign to it instead.
Texts merged(Texts a, const Texts& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// The generated Cedar file's versions; a Birch file has these and the Fibre
// Channel firmware's.
const Texts kCedar = merged(kSections, {{"MultiBootVersion", "5.06.07"},
                                        {"MultiBootVersionF2", "5.6.7"},
                                        {"NICFirmwareVersion", "4.05.06"},
                                        {"NicBiosBoot", "0.0.3.10"},
                                        {"NicEFIBoot", "0.0.4.20"},
                                        {"FCoEBiosBoot", "3.16"},
                                        {"FCoEEFIBoot", "4.32"},
                                        {"iSCSIBiosBoot", "3.16"},
                                        {"iSCSIEFIBoot", "0.4.20"}});

// The sizes 0xC0001 and 0xC0002 pin the exact limit for the version block. One package version
// yields two texts: 5.6.7 becomes 5.06.07 in MultiBootVersion and stays 5.6.7 in
// MultiBootVersionF2. NIC firmware from a file is padded the same way (4.05.06), whereas the card
// tests below expect it without padding (8.5.2).
TEST_F(VersionsTest, FileVersionsInEveryForm) {
  fx::IltFile bad_signature = fx::family_file(fx::ChipFamily::Cedar);
  bad_signature.signature = "ZXYZ";
  const FileCase cases[] = {
      {"one byte short of the version block", mbv_file(0xC0001), ZVFU_STATUS_CORRUPT_ILT, {}},
      {"version block", mbv_file(0xC0002), 0, {{"MultiBootVersion", "4.03.12"}, {"MultiBootVersionF2", "4.3.12"}}},
      {"version block without its signature", mbv_file(0xC0002, "ZMBX"), ZVFU_STATUS_CORRUPT_ILT, {}},
      {"table with a wrong signature", bad_signature.bytes(), ZVFU_STATUS_CORRUPT_ILT, {}},
      {"failing component keeps only the package",
       with_broken_firmware(fx::ChipFamily::Cedar, {1, 2, 3}),
       0,
       {{"MultiBootVersion", "1.02.03"}, {"MultiBootVersionF2", "1.2.3"}}},
      {"K7X",
       k7x_file_with_boot_versions(),
       0,
       merged(kSections, {{"MultiBootVersion", "5.06.07"},
                          {"MultiBootVersionF2", "5.6.7"},
                          {"NICFirmwareVersion", "4.05.06"},
                          {"NicBiosBoot", "3.0.1.a"},
                          {"NicEFIBoot", "0.0.4.20"},
                          {"FCoEBiosBoot", "2.7"},
                          {"FCoEEFIBoot", "0.5"},
                          {"iSCSIBiosBoot", "3.16"},
                          {"iSCSIEFIBoot", "2.1.3"}})},
      {"Birch", fx::family_file(fx::ChipFamily::Birch).bytes(), 0,
       merged(kCedar, {{"FCFirmwareVersion", "8.09.10"}})},
      {"Cedar", fx::family_file(fx::ChipFamily::Cedar).bytes(), 0, kCedar},
      {"Ebbard MPI firmware shows as the NIC firmware",
       ebbard_mpi_file(),
       0,
       {{"MultiBootVersion", "2.01.00"}, {"MultiBootVersionF2", "2.1.0"}, {"NICFirmwareVersion", "1.02.03"}}},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    fx::Bytes file = c.file;
    ZVFU_FW_IMAGE_VERSIONS v;
    std::memset(&v, 0x5A, sizeof v);  // a text left unfilled must come back empty
    // The texts are compared whatever the status, so a refused file must also have cleared the
    // 0x5A filling out of the record.
    EXPECT_EQ(zvfuGetFirmwareImageVersion(&v, static_cast<std::uint32_t>(file.size()), file.data()), c.status);
    EXPECT_EQ(texts_of(v), c.texts);
  }
}

// A null record and a null file are refused alike. The second half calls the block check directly,
// because its log lines tell the two reasons for a refusal apart, which the common status
// ZVFU_STATUS_CORRUPT_ILT does not.
TEST_F(VersionsTest, FileVersionArgumentsAndLogs) {
  fx::Bytes file = mbv_file(0xC0001);
  ZVFU_FW_IMAGE_VERSIONS v;
  EXPECT_EQ(zvfuGetFirmwareImageVersion(nullptr, 16, file.data()), ZVFU_STATUS_FAIL);
  EXPECT_EQ(zvfuGetFirmwareImageVersion(&v, 16, nullptr), ZVFU_STATUS_FAIL);
  zvfuLookupDevice(0x8020);
  // The 0 expected here and below accompanies a refusal; it is not the success status that 0 means
  // for the calls returning ZVFU_STATUS.
  EXPECT_EQ(zvfuValidateMBV(file), 0);
  EXPECT_TRUE(zvfutest::logged(kLog, "zvfuValidateMBV: Image too small"));
  // The size is sufficient this time, so the check gets past it and reaches the signature, which
  // is one character short.
  file = mbv_file(0xC0002, "ZMB");
  EXPECT_EQ(zvfuValidateMBV(file), 0);
  EXPECT_TRUE(zvfutest::logged(kLog, "zvfuValidateMBV: Invalid signature"));
}

TEST_F(VersionsTest, ImageFirmwareVersionsResults) {
  // 2 for an Ebbard entry that is no MPI firmware, 9 for a failing
  // component; the walk goes on past both.
  fx::IltFile ebbard;
  // The entry that is no MPI firmware stands first, so the MPI version can be filled in only if
  // the walk continues after the error.
  ebbard.components = {fx::IltComponent::of(0x45, fx::EdcFirmware::of({1, 1, 1}).bytes()),
                       fx::IltComponent::of(0x40, fx::MpiFirmware::of({7, 8, 9}).bytes())};
  ebbard.components[1].version = {7, 8, 9};
  ebbard.lists = {fx::IltCardList::of(0, {fx::IltCardEntry::of(zv::kMakerPciVendorId, 0x8001)})};
  const fx::Bytes e = ebbard.bytes();
  MultibootVersions m{};
  EXPECT_EQ(zvfuGetImageFWVersions(e, &m), ZVFU_STATUS_UNKNOWN_DEVICE);
  EXPECT_EQ(m.NewMpiFwVersionMajor, 7);
  EXPECT_EQ(m.NewMpiFwVersionSubMinor, 9);

  const fx::Bytes broken = with_broken_firmware(fx::ChipFamily::K7X, {1, 2, 3});
  // Emptied between the runs so that numbers left by the Ebbard file cannot satisfy the check on
  // the second one.
  m = {};
  EXPECT_EQ(zvfuGetImageFWVersions(broken, &m), ZVFU_STATUS_VALIDATE_FLASH_IMAGE);
  // The generated CRBInit is 1.2.3, hence the minor number 2. This call keeps what it finds after
  // a failure, while zvfuGetFirmwareImageVersion reports just the package for a file broken in the
  // same way.
  EXPECT_EQ(m.NewCRBinitVersionMinor, 2) << "components after the failing one are still read";
}

// ---- Versions on a card ---------------------------------------------------------------

using zvfutest::PinnedCard;

// Status and texts travel together because a query that fails part of the way still leaves the
// texts gathered before the failure, and the tests check both.
struct CardResult {
  ZVFU_STATUS status;
  Texts texts;
};

// The 0x5A filling has no terminator in it, so a text the library forgets shows up in the map
// instead of passing as empty. The card is taken by reference, which lets the caller look at its
// recorded calls afterwards.
CardResult flash_versions(zvfutest::FakeCard& card, std::uint32_t device) {
  ZVFU_FW_IMAGE_VERSIONS v;
  std::memset(&v, 0x5A, sizeof v);
  const ZVFU_STATUS s = zvfuGetFlashVersions(&card, device, 0x58, &v);
  return {s, texts_of(v)};
}

TEST_F(VersionsTest, CardVersionsEqualWhatItsFlashHolds) {
  const struct {
    const char* name;
    std::uint32_t device;
    zvfutest::FakeCard card;
    Texts texts;
  } cases[] = {
      {"K7X", 0x8021, zvfutest::pinned_card(PinnedCard::K7X), zvfutest::pinned_texts(PinnedCard::K7X)},
      {"Birch", 0x8031, zvfutest::pinned_card(PinnedCard::Birch), zvfutest::pinned_texts(PinnedCard::Birch)},
      {"Cedar", 0x8042, zvfutest::pinned_card(PinnedCard::Cedar), zvfutest::pinned_texts(PinnedCard::Cedar)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases are const, while a query needs a card it can record its calls in.
    zvfutest::FakeCard card = c.card;
    const CardResult r = flash_versions(card, c.device);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.texts, c.texts);
    // Every region is read once.
    std::map<std::string, int> reads;
    // A read is recorded with its region code in decimal, for example "read 129" for 0x81, so
    // counting equal lines counts the reads per region. A second read of a region would make its
    // count 2.
    for (const std::string& call : card.calls)
      if (call.rfind("read ", 0) == 0) ++reads[call];
    for (const auto& [call, n] : reads) EXPECT_EQ(n, 1) << call;
  }
}

// Each block takes a fresh pinned K7X card, alters one thing and derives the expected map from the
// pinned one, so the untouched texts are checked along with the altered ones.
TEST_F(VersionsTest, CardVersionSpecialCases) {
  const Texts k7x = zvfutest::pinned_texts(PinnedCard::K7X);
  // Takes the map by value, so k7x stays whole for the later blocks. Erasing a name that is not in
  // the map does nothing.
  auto without = [](Texts t, std::initializer_list<const char*> names) {
    for (const char* n : names) t.erase(n);
    return t;
  };
  {
    SCOPED_TRACE("a card without region 0x74 has its firmware in 0x97");
    zvfutest::FakeCard card = zvfutest::pinned_card(PinnedCard::K7X);
    card.regions[0x97] = card.regions[0x74];
    // Byte 4 is the major number: the copied 8.5.2 turns into 9.5.2. The copy has to be made
    // before region 0x74 is erased.
    card.regions[0x97][4] = 9;  // so a read of the other region would show
    card.regions.erase(0x74);
    Texts want = k7x;
    want["NICFirmwareVersion"] = "9.5.2";
    EXPECT_EQ(flash_versions(card, 0x8021).texts, want);
  }
  {
    SCOPED_TRACE("V9 gives the package version");
    zvfutest::FakeCard card = zvfutest::pinned_card(PinnedCard::K7X);
    // The six digits are read in pairs: 04, 03 and 12 give 4.03.12 in the padded form and 4.3.12
    // in the plain one.
    card.regions[0x81] = zvfutest::card_vpd("V9", "040312");
    Texts want = k7x;
    want["MultiBootVersion"] = "4.03.12";
    want["MultiBootVersionF2"] = "4.3.12";
    EXPECT_EQ(flash_versions(card, 0x8021).texts, want);
  }
  // The first pair has a well-formed value under a keyword that is no package version, the second
  // the right keyword with four digits instead of six. Both leave the two package texts empty
  // without failing the query.
  for (const auto& [keyword, value] : {std::pair{"YA", "040312"}, std::pair{"RM", "0403"}}) {
    SCOPED_TRACE(std::string("no package from ") + keyword + " " + value);
    zvfutest::FakeCard card = zvfutest::pinned_card(PinnedCard::K7X);
    card.regions[0x81] = zvfutest::card_vpd(keyword, value);
    const CardResult r = flash_versions(card, 0x8021);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.texts, without(k7x, {"MultiBootVersion", "MultiBootVersionF2"}));
  }
  {
    SCOPED_TRACE("a failed NIC boot read ends the query with its status, earlier texts kept");
    zvfutest::FakeCard card = zvfutest::pinned_card(PinnedCard::K7X);
    card.failing_reads = {0x2E};
    const CardResult r = flash_versions(card, 0x8021);
    EXPECT_EQ(r.status, ZVFU_STATUS_ERROR_READ_FLASH);
    // The three texts left show the order of the query: package and NIC firmware come before the
    // NIC boot chain, and the FCoE, iSCSI and section texts after it.
    EXPECT_EQ(r.texts, (Texts{{"MultiBootVersion", "3.01.05"},
                              {"MultiBootVersionF2", "3.1.5"},
                              {"NICFirmwareVersion", "8.5.2"}}));
    EXPECT_TRUE(zvfutest::logged(kLog, "zvfuGetFlashVersions: zvfuReadFlashRegion(NIC BOOT 2e) failed with error 37"));
  }
  {
    SCOPED_TRACE("a region the card lacks");
    zvfutest::FakeCard card = zvfutest::pinned_card(PinnedCard::K7X);
    // Unlike the missing firmware region above, a missing iSCSI chain has no substitute and ends
    // the query. The FCoE texts are already filled by then; the three section versions come later
    // and are lost too.
    card.regions.erase(0x4F);
    const CardResult r = flash_versions(card, 0x8021);
    EXPECT_EQ(r.status, ZVFU_STATUS_REGION_NOT_FOUND);
    EXPECT_EQ(r.texts, without(k7x, {"iSCSIBiosBoot", "iSCSIFCodeBoot", "iSCSIEFIBoot", "PegTune", "CRBInit", "BootLoader"}));
  }
  {
    SCOPED_TRACE("sections too short for their header stay empty");
    zvfutest::FakeCard card = zvfutest::pinned_card(PinnedCard::K7X);
    // A section needs 28 bytes. The 27 bytes are ones, so a version read from them would be
    // visible; the 28 zero bytes with a 6 in front are just enough and give 6.0.0.
    card.regions[0x73] = fx::Bytes(27, 1);
    card.regions[0x70] = fx::Bytes(28, 0);
    card.regions[0x70][0] = 6;
    const CardResult r = flash_versions(card, 0x8021);
    EXPECT_EQ(r.status, 0);
    Texts want = without(k7x, {"PegTune"});
    want["CRBInit"] = "6.0.0";
    EXPECT_EQ(r.texts, want);
  }
  {
    SCOPED_TRACE("a firmware region shorter than its version word");
    zvfutest::FakeCard card = zvfutest::pinned_card(PinnedCard::K7X);
    // The version starts at byte 4, and a word there needs 8 bytes. With 7 the library must not
    // use the part that is present, which would show threes; it reports 0.0.0 rather than an empty
    // text, as a short section would.
    card.regions[0x74] = fx::Bytes(7, 3);
    Texts want = k7x;
    want["NICFirmwareVersion"] = "0.0.0";
    EXPECT_EQ(flash_versions(card, 0x8021).texts, want);
  }
}

// The version is the word after "ersion", wherever that text starts up to offset 223. In the byte
// 255 case the six letters and ten spaces put the first digit at 223 + 16 = 239, so bytes 239 to
// 254 supply 16 digits and the rest is cut off. The tab case shows that several blanks before the
// word are skipped.
TEST_F(VersionsTest, BirchFirmwareVersionWords) {
  const struct {
    const char* name;
    std::size_t region_size;
    std::size_t at;
    std::string text;
    std::string want;
  } cases[] = {
      {"dollar ends it", 0x400, 0x20, "Version 5.3.14$ more", "5.3.14"},
      {"white space ends it", 0x400, 0, "Version\t 5.3.14 more", "5.3.14"},
      {"last place it is looked for", 0x400, 223, "ersion 1.2", "1.2"},
      {"one place too far", 0x400, 224, "ersion 1.2", ""},
      {"byte 255 ends it", 0x400, 223, "ersion          12345678901234567890", "1234567890123456"},
      {"a region of 255 bytes is not read", 255, 0x20, "Version 5.3.14$", ""},
      {"at most 23 characters", 0x400, 0, "Version 123456789012345678901234567890", "12345678901234567890123"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zvfutest::FakeCard card = zvfutest::pinned_card(PinnedCard::Birch);
    // Zeros surround the text, so a word at its end, such as 1.2 at offset 223, is ended by the
    // zero byte after it.
    fx::Bytes fw(c.region_size, 0);
    std::copy(c.text.begin(), c.text.end(), fw.begin() + static_cast<std::ptrdiff_t>(c.at));
    card.regions[0xA4] = fw;
    const CardResult r = flash_versions(card, 0x8031);
    EXPECT_EQ(r.status, 0);
    const auto it = r.texts.find("FCoEFirmwareVersion");
    // The map leaves out empty texts, so a missing key stands for the empty version some cases
    // expect. The query as a whole still succeeds for them.
    EXPECT_EQ(it == r.texts.end() ? "" : it->second, c.want);
  }
}

TEST_F(VersionsTest, CardVersionArguments) {
  zvfutest::FakeCard card = zvfutest::pinned_card(PinnedCard::K7X);
  ZVFU_FW_IMAGE_VERSIONS v;
  EXPECT_EQ(zvfuGetFlashVersions(&card, 0x8021, 0, nullptr), ZVFU_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(zvfuGetFlashVersions(&card, 0x8023, 0, &v), ZVFU_STATUS_UNKNOWN_DEVICE);
  // Covers both calls above: a null record and an unregistered device are refused before the card
  // is asked for anything.
  EXPECT_TRUE(card.calls.empty());
}


// ---- The composer's flashes ----------------------------------------------------------------

namespace composed {

// A two-port board of the family, its flash composed with the family's
// default versions, each region of its layout a region of a fake card.
struct Board {
  zvsim::Adapter adapter;
  zvfutest::FakeCard card;
};

// The adapter has to be complete before compose_flash gets it, since the profile, size, layout and
// functions are handed over through it alone.
Board board(std::uint16_t device) {
  Board b;
  zvsim::Adapter& a = b.adapter;
  a.serial = "ZVTEST0001";
  a.model = "ZV8262";
  a.profile = zvsim::FlashProfile{zvsim::Family::converged, zvsim::default_versions(zvsim::Family::converged)};
  a.flash_size = zvsim::family_flash_size(zvsim::Family::converged);
  a.flash_layout = zvsim::family_layout(zvsim::Family::converged, device);
  for (std::uint8_t fn = 0; fn < 2; ++fn) {
    zvsim::PciFunction f;
    f.id = "p" + std::to_string(fn);
    f.device_id = device;
    f.address.function = fn;
    f.fc.emplace();
    a.functions.push_back(f);
  }
  const std::vector<std::uint8_t> flash = zvsim::compose_flash(a);
  // Copies the bytes from start up to, but not including, start + size. The layout must lie within
  // the composed image, as nothing here checks the bounds, and of two regions with one code the
  // later would replace the earlier.
  for (const zvsim::FlashLayoutRegion& r : a.flash_layout->regions)
    b.card.regions[r.code].assign(flash.begin() + r.start, flash.begin() + r.start + r.size);
  return b;
}

// Decimal without padding: {5, 6, 7} gives 5.6.7. The separator goes in front of a number once the
// text is no longer empty, so there is none at either end.
std::string dotted(std::initializer_list<unsigned> parts) {
  std::string s;
  for (unsigned p : parts) s += (s.empty() ? "" : ".") + std::to_string(p);
  return s;
}

}  // namespace composed

TEST_F(VersionsTest, ComposedFlashesGiveTheirPinnedVersions) {
  const zvsim::FlashVersions ver = zvsim::default_versions(zvsim::Family::converged);
  const auto& fw = ver.firmware;
  char package[24];
  std::snprintf(package, sizeof package, "%u.%02u.%02u", fw[0], fw[1], fw[2]);
  // The composer's boot chains hold BIOS, FCode and EFI images.
  char nic_bios[24], nic_fcode[24], nic_efi[24], iscsi_efi[24];
  // The NIC form splits the high byte into its two hex digits with a fixed 0 between them: bytes
  // 0x31 and 0x0A give 3.0.1.a. The iSCSI EFI form below is the same without that 0, while the
  // other iSCSI and the FCoE texts are plain decimal.
  std::snprintf(nic_bios, sizeof nic_bios, "%x.0.%x.%x", ver.bios[0] >> 4, ver.bios[0] & 0xF, ver.bios[1]);
  std::snprintf(nic_fcode, sizeof nic_fcode, "%x.0.%x.%x", ver.fcode[0] >> 4, ver.fcode[0] & 0xF, ver.fcode[1]);
  std::snprintf(nic_efi, sizeof nic_efi, "%x.0.%x.%x", ver.efi[0] >> 4, ver.efi[0] & 0xF, ver.efi[1]);
  std::snprintf(iscsi_efi, sizeof iscsi_efi, "%x.%x.%x", ver.efi[0] >> 4, ver.efi[0] & 0xF, ver.efi[1]);
  const std::string firmware = composed::dotted({fw[0], fw[1], fw[2]});
  const std::string bios = composed::dotted({ver.bios[0], ver.bios[1]});
  const std::string fcode = composed::dotted({ver.fcode[0], ver.fcode[1]});
  const std::string efi = composed::dotted({ver.efi[0], ver.efi[1]});
  const Texts common = {{"MultiBootVersion", package}, {"MultiBootVersionF2", firmware},
                        {"NICFirmwareVersion", firmware}, {"NicBiosBoot", nic_bios},
                        {"NicFCodeBoot", nic_fcode},     {"NicEFIBoot", nic_efi},
                        {"FCoEBiosBoot", bios},          {"FCoEFCodeBoot", fcode},
                        {"FCoEEFIBoot", efi},            {"iSCSIBiosBoot", bios},
                        {"iSCSIFCodeBoot", fcode},       {"iSCSIEFIBoot", iscsi_efi},
                        {"CRBInit", firmware},           {"PegTune", firmware},
                        {"BootLoader", firmware}};
  // Birch adds a second firmware text and the boot versions of the FC function; K7X and Cedar must
  // not show these, which comparing whole maps also proves.
  Texts birch = common;
  birch["FCoEFirmwareVersion"] = firmware;
  birch["FCBiosBoot"] = bios, birch["FCFCodeBoot"] = fcode, birch["FCEFIBoot"] = efi;
  for (const auto& [device, want] : {std::pair{0x8021u, common}, std::pair{0x8031u, birch}, std::pair{0x8042u, common}}) {
    SCOPED_TRACE(device);
    composed::Board b = composed::board(static_cast<std::uint16_t>(device));
    const CardResult r = flash_versions(b.card, device);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.texts, want);
  }
}

TEST_F(VersionsTest, ComposedBootSettings) {
  for (std::uint32_t device : {0x8021u, 0x8031u}) {
    composed::Board b = composed::board(static_cast<std::uint16_t>(device));
    for (std::uint32_t port = 0; port < 4; ++port) {
      SCOPED_TRACE(std::to_string(device) + " port " + std::to_string(port));
      ZVFU_BOOTINFO_T info;
      // Stops the test on failure, because info has no initial value and the checks below would
      // read it.
      ASSERT_EQ(zvfuGetPortBootInfo(&b.card, device, port, &info), 0);
      EXPECT_EQ(info.ISCSIFlags, zvsim::composed_iscsi_boot_flags(port));
      // The mode is what remains of the flags above their low byte: flags of 0x0102 would give
      // mode 1.
      EXPECT_EQ(info.ISCSIMode, zvsim::composed_iscsi_boot_flags(port) >> 8);
      // The composer's K7X board boots its second FCoE port from SAN.
      EXPECT_EQ(info.FCBFSEnabled, device == 0x8021 && port != 0 ? 1 : 0);
    }
  }
}

}  // namespace
