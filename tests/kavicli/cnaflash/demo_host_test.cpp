// The flash commands through the outside command line on the demo host: the
// boot-code repair, twice, leaves the 16 Gb board's boot code a whole chain
// of its three images, each the adapter's, the BIOS image named for its
// model; the firmware preload update of every adapter with a file they all
// refuse answers the refusal and writes nothing; a converged board's update
// whose boot code the rewrite for the board cannot take writes nothing, nor
// does one whose boot code the board's carried BIOS settings would break,
// nor a manufacturing region write a board refuses, which says why; the
// manufacturing tables written from data files read back sealed, the
// version-driven update leaves a board at the file's package, and the
// all-adapter serdes update answers a port's failure. The installation's
// adapter list supports the boards; the preferences open the firmware-table
// command and the menu gates the flash update.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../../flashupdate/chain_fixtures.h"
#include "built.h"
#include "core/textfiles.h"
#include "fwarea_rows.h"
#include "program.h"
#include "sysv_sets.h"
#include "tempdir.h"
#include "text_words.h"
#include "zv/paths.h"
#include "zv/maker.h"
#include "zvsim/flash_files.h"
#include "zvsim/host.h"
#include "zvsim/images.h"
#include "zvsim/state.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fx = zvsim::fixtures;

class DemoHostFlash : public ::testing::Test {
 protected:
  void SetUp() override {
    zvtest::remove_fc_semaphores_at_exit();
    const std::string install = zv::sys_path("/opt/Zelvor_Corporation/MeridaneCLI");
    zvtest::make_dirs(install);
    zvtest::write_file(install + "/tfcli.properties",
                       "node.app.core.messages.disable=1\nnode.hba.utility.fwtable.enable=1\n");
    zvtest::write_file(install + "/adapters_adapter_provider.properties", zvtest::read_file(ZV_INSTALLED_ADAPTERS));
    zvtest::write_file(install + "/menu.properties", "MENU_FILE=1\nENABLE_UTILITIES=1\n");
  }
};

// The whole flash of every demo-host adapter that has one, in host order.
std::vector<std::vector<std::uint8_t>> every_flash() {
  std::vector<std::vector<std::uint8_t>> images;
  for (const zvsim::Adapter& a : zvsim::current_host()->adapters)
    if (a.profile) images.push_back(zvsim::flash_image(a));
  return images;
}

// No adapter's flash differs from what every_flash() read before.
void expect_every_flash(const std::vector<std::vector<std::uint8_t>>& before) {
  std::size_t n = 0;
  for (const zvsim::Adapter& a : zvsim::current_host()->adapters)
    if (a.profile) EXPECT_TRUE(n < before.size() && zvsim::flash_image(a) == before[n++]) << a.serial << " written";
}

// A flash region of the demo host's board of that model.
std::vector<std::uint8_t> region_of(const std::string& model, std::uint32_t code) {
  const std::shared_ptr<const zvsim::Host> host = zvsim::current_host();
  for (const zvsim::Adapter& a : host->adapters) {
    if (a.model != model || !a.flash_layout) continue;
    for (const zvsim::FlashLayoutRegion& r : a.flash_layout->regions)
      if (r.code == code) return zvsim::read_flash(a, r.start, r.size);
  }
  return {};
}

// The boot code (region 7, its primary set being the running one) of the
// demo host's board of that model.
std::vector<std::uint8_t> boot_code(const std::string& model) { return region_of(model, 0x07); }

TEST_F(DemoHostFlash, TwoRepairsLeaveTheBootCodeWhole) {
  const std::vector<std::uint8_t> composed = boot_code("ZV2772");
  const std::optional<std::vector<fx::RomImage>> images = fx::parse_rom_chain(composed);
  ASSERT_TRUE(images.has_value());
  ASSERT_EQ(images->size(), 3u);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    std::string out;
    EXPECT_EQ(zvtest::run_program(ZVFCCLI, {"-zmfgoem", "3", "--brc"}, &out), 0) << out;
    EXPECT_THAT(out, HasSubstr("Updating Adapter FC Boot Code... Success"));
    const std::vector<std::uint8_t> repaired = boot_code("ZV2772");
    EXPECT_EQ(fx::parse_rom_chain(repaired), images) << "every image with its vendor, device, length and type";
    ASSERT_GT(repaired.size(), 0x5Au);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(repaired.data()) + 0x44, 7), "ZV2772 ");
  }
}

TEST_F(DemoHostFlash, APreloadFileEveryAdapterRefusesAnswersTheRefusal) {
  const std::vector<std::vector<std::uint8_t>> before = every_flash();
  zvtest::TempDir dir("preload");
  std::string text = "; no adapter's preload table\r\n";
  for (int i = 0; i < 40; ++i) text += "Field " + std::to_string(i) + " [0-FFFFFFFFh] = 12345678\r\n";
  zvtest::write_file(dir.file("refused.dat"), text);
  std::string out;
  EXPECT_EQ(zvtest::run_program(ZVFCCLI, {"-u", "all", dir.file("refused.dat")}, &out), 15) << out;
  EXPECT_THAT(out, HasSubstr("Selected file has invalid data (" + dir.file("refused.dat") + ")!"));
  expect_every_flash(before);
}

// The manufacturing mode's reset sequence written to a board that cannot take
// it: each refusal says why and answers what happened, and no adapter's
// flash changes.
TEST_F(DemoHostFlash, ARefusedBinaryRegionUpdateSaysWhy) {
  const std::vector<std::vector<std::uint8_t>> before = every_flash();
  zvtest::TempDir dir("region");
  const std::string file = dir.file("small.bin");
  zvtest::write_file(file, std::string(64, '\x5A'));
  struct Case {
    std::vector<std::string> words;
    int status;
    std::vector<std::string> said;
  };
  const std::string not_listed = "Flash region 0xb1 is not in the flash layout of HBA instance ";
  const Case cases[] = {
      // The 27xx board's layout has no reset sequence region.
      {{"-drt", "-zmfgoem", "3", "--rsl", file}, 37, {not_listed + "3 (ZV2772)!"}},
      {{"-drt", "-zmfgoem", "all", "--rsl", file}, 37, {not_listed + "3 (ZV2772)!", not_listed + "8 (ZV2742)!"}},
      // The Birch family's selector on a port of another family.
      {{"-bch", "-zmfgoem", "3", "--rsl", file}, 121, {"This feature is not supported on this HBA (Instance 3 - ZV2772)!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.words[2]);
    std::string out;
    EXPECT_EQ(zvtest::run_program(ZVFCCLI, c.words, &out), c.status) << out;
    for (const std::string& line : c.said) EXPECT_THAT(out, HasSubstr(line));
  }
  expect_every_flash(before);
}

// A converged board's update from a file whose boot code the rewrite for the
// board cannot take, on each family of the demo host: a first BIOS image
// that keeps its PCI data structure at 0x40, where the identity is written,
// and chains that the rewrite would leave unwalkable. Each is refused with a
// message and the board's flash stays as it was.
TEST_F(DemoHostFlash, BootCodeTheRewriteCannotTakeIsNeverWritten) {
  struct Board {
    const char* port;
    const char* model;
    fx::ChipFamily family;
    std::uint16_t chip_revision;
    fx::IltCardEntry card;  // the board in the file's card list
    int refusal;            // the family flow's combine failure
  };
  constexpr std::uint16_t kMaker = zv::kMakerPciVendorId;
  const Board boards[] = {
      {"5", "ZV8262", fx::ChipFamily::K7X, 0x54, fx::IltCardEntry::of(kMaker, 0x0301), 453},
      {"10", "ZV8362", fx::ChipFamily::Birch, 0x58, fx::IltCardEntry::of(kMaker, 0x8031, kMaker, 0x0901), 453},
      {"3", "ZV2772", fx::ChipFamily::Dorrit, 0x58, fx::IltCardEntry::of(kMaker, 0x2261, kMaker, 0x0201), 521},
  };
  struct File {
    const char* what;
    std::uint16_t bios_pcir_at;
    bool broken_by_rewrite;
  };
  const File files[] = {
      {"the data structure in the identity", 0x40, false},
      {"a chain the rewrite breaks", 0x80, true},
  };
  const std::shared_ptr<const zvsim::Host> host = zvsim::current_host();
  zvtest::TempDir dir("boot");
  for (const Board& b : boards) {
    const zvsim::Adapter* board = nullptr;
    for (const zvsim::Adapter& a : host->adapters)
      if (a.model == b.model) board = &a;
    ASSERT_NE(board, nullptr) << b.model;
    for (const File& f : files) {
      SCOPED_TRACE(std::string(b.model) + ", " + f.what);
      fx::FamilyFileOptions o;
      o.chip_revision = b.chip_revision;
      // The sections as the boards' regions hold them.
      o.crbinit_size = 0x4000;
      o.bootloader_size = o.pegtune_size = 0x20000;
      o.bios_pcir_at = f.bios_pcir_at;
      fx::IltFile file = fx::family_file(b.family, o);
      for (auto& l : file.lists) l.entries.push_back(b.card);
      if (f.broken_by_rewrite) zvfutest::chains_the_rewrite_breaks(file);
      const std::string path = dir.file(std::string(b.model) + ".bin");
      const fx::Bytes bytes = file.bytes();
      zvtest::write_file(path, std::string(bytes.begin(), bytes.end()));
      const std::vector<std::uint8_t> before = zvsim::flash_image(*board);
      std::string out;
      // The exit status keeps the refusal's low byte.
      EXPECT_EQ(zvtest::run_program(ZVFCCLI, {"-b", b.port, path}, &out), b.refusal & 0xFF) << out;
      EXPECT_THAT(out, HasSubstr("Failed to modify multiboot image file '" + path + "'!"));
      EXPECT_THAT(out, Not(HasSubstr("Success\n")));
      EXPECT_TRUE(zvsim::flash_image(*board) == before) << "the board's flash written";
    }
  }
}

// A converged board's update whose new boot code keeps its BIOS settings
// block over its own PCI data structure, on a board whose current boot code
// keeps its settings elsewhere: carried over, they would leave a chain
// nothing can walk. The boot code is the first region these boards write, so
// the refusal leaves the whole flash as it was.
TEST_F(DemoHostFlash, BootCodeTheCarriedDefaultsWouldBreakIsNeverWritten) {
  struct Board {
    const char* port;
    const char* model;
    fx::ChipFamily family;
    std::uint16_t chip_revision;
    fx::IltCardEntry card;
    std::size_t section_size;  // K7X: the CRBInit size, its other sections 0x20000
    const char* said;
  };
  constexpr std::uint16_t kMaker = zv::kMakerPciVendorId;
  const Board boards[] = {
      {"5", "ZV8262", fx::ChipFamily::K7X, 0x54, fx::IltCardEntry::of(kMaker, 0x0301), 0x4000,
       "Unable to preserve BIOS default area of HBA (Instance 5)!"},
      {"10", "ZV8362", fx::ChipFamily::Birch, 0x58, fx::IltCardEntry::of(kMaker, 0x8031, kMaker, 0x0901), 0,
       "Unable to preserve BIOS default area of HBA (Instance 10)!"},
  };
  // The board's settings, past its boot code's chain.
  constexpr std::size_t kSettingsAt = 0x2000;
  std::vector<std::uint8_t> settings{'M', 'E', 'K', 'X', 'C', ' '};
  for (int i = 0; i < 508; ++i) settings.push_back(static_cast<std::uint8_t>(i * 13));
  const std::shared_ptr<const zvsim::Host> host = zvsim::current_host();
  zvtest::TempDir dir("defaults");
  for (const Board& b : boards) {
    SCOPED_TRACE(b.model);
    const zvsim::Adapter* board = nullptr;
    for (const zvsim::Adapter& a : host->adapters)
      if (a.model == b.model) board = &a;
    ASSERT_NE(board, nullptr);
    const zvsim::FlashLayoutRegion* boot = nullptr;
    for (const zvsim::FlashLayoutRegion& r : board->flash_layout->regions)
      if (r.code == 0x07) boot = &r;
    ASSERT_TRUE(boot != nullptr && boot->size >= kSettingsAt + settings.size());
    const std::vector<std::uint8_t> kept = zvsim::read_flash(*board, boot->start + kSettingsAt, settings.size());
    zvsim::write_flash(*board, boot->start + kSettingsAt, settings);

    fx::FamilyFileOptions o;
    o.chip_revision = b.chip_revision;
    o.crbinit_size = b.section_size;
    if (b.section_size != 0) o.bootloader_size = o.pegtune_size = 0x20000;
    fx::IltFile file = fx::family_file(b.family, o);
    for (auto& l : file.lists) l.entries.push_back(b.card);
    zvfutest::settings_over_data_structure(file);
    const std::string path = dir.file(std::string(b.model) + ".bin");
    const fx::Bytes bytes = file.bytes();
    zvtest::write_file(path, std::string(bytes.begin(), bytes.end()));
    const std::vector<std::uint8_t> before = zvsim::flash_image(*board);
    std::string out;
    EXPECT_EQ(zvtest::run_program(ZVFCCLI, {"-b", b.port, path}, &out), 34) << out;
    EXPECT_THAT(out, HasSubstr("Validating Flash Image File... Success"));
    EXPECT_THAT(out, HasSubstr(b.said));
    EXPECT_THAT(out, Not(HasSubstr("Code... Success"))) << "no boot code written";
    EXPECT_TRUE(zvsim::flash_image(*board) == before) << "the board's flash written";
    zvsim::write_flash(*board, boot->start + kSettingsAt, kept);
  }
}

}  // namespace

namespace {

// The manufacturing tables written from data files are sealed over what is
// written: a flash jump table of 14 data bytes, whose last word takes the
// two region bytes after it, and the K7X board's DCBX regions, which go out
// with the adapter's own MAC words. Every table read back sums to 0.
TEST_F(DemoHostFlash, ManufacturingTablesAreSealedOverWhatIsWritten) {
  zvtest::TempDir dir("tables");
  std::string out;
  {
    SCOPED_TRACE("the flash jump table");
    const std::string file = dir.file("fjt_odd.dat");
    zvtest::write_file(file, "FJT Signature  [0-FFFFFFFFh] = 464A5400\r\nTable Checksum [0-FFFFFFFFh] = 0\r\n"
                             "Subsystem Vendor ID [0-FFFFh] = 0\r\nSubsystem Device ID [0-FFFFh] = 0\r\n"
                             "Tail [0-FFFFh] = 102\r\n");
    EXPECT_EQ(zvtest::run_program(ZVFCCLI, {"-bch", "-zmfgoem", "10", "--fjl", file}, &out), 0) << out;
    EXPECT_THAT(out, HasSubstr("Success"));
    const std::vector<std::uint8_t> table = region_of("ZV8362", 0xA5);
    ASSERT_GE(table.size(), 16u);
    EXPECT_EQ(table[12] | table[13] << 8, 0x0102);
    EXPECT_EQ(fwareatest::word_sum(table, 0, 14), 0u);
  }
  {
    SCOPED_TRACE("the DCBX regions");
    const std::vector<std::uint8_t> mac76 = region_of("ZV8262", 0x76), mac85 = region_of("ZV8262", 0x85);
    // Two sections: the signature, the IDs (vendor wildcard) at 24, one
    // byte a line, MAC words of the file's own at 36.
    std::string text;
    for (int section = 0; section < 2; ++section) {
      text += "Signature [0-FFFFFFFFh] = 58424344h\r\n";
      for (int at = 4; at < 1024; ++at) {
        char line[64];
        if (at == 24) {
          text += "Subsystem Vendor ID [0-FFFFh] = FFFFh\r\nSubsystem Device ID [0-FFFFh] = 0h\r\n";
          at = 27;
          continue;
        }
        const int value = at == 32 ? section : at >= 36 && at < 44 ? 0xEE : at >= 48 ? (at + section) & 0xFF : 0;
        std::snprintf(line, sizeof line, "Byte %03X [0-FFh] = %Xh\r\n", at, value);
        text += line;
      }
    }
    const std::string file = dir.file("dcbx.dat");
    zvtest::write_file(file, text);
    EXPECT_EQ(zvtest::run_program(ZVFCCLI, {"-k7x", "-zmfgoem", "5", "--dxl", file}, &out), 0) << out;
    EXPECT_THAT(out, HasSubstr("Success"));
    for (const auto& [code, before] : {std::pair{0x76u, mac76}, std::pair{0x85u, mac85}}) {
      SCOPED_TRACE(code);
      const std::vector<std::uint8_t> after = region_of("ZV8262", code);
      ASSERT_EQ(after.size(), 1024u);
      EXPECT_EQ(after[32], code == 0x76 ? 0 : 1) << "the file's section";
      EXPECT_TRUE(std::equal(after.begin() + 36, after.begin() + 44, before.begin() + 36)) << "the adapter's MAC words";
      EXPECT_EQ(fwareatest::word_sum(after, 0, after.size()), 0u);
    }
  }
}

// The version-driven update with rewrites of other versions only (-op 2),
// on every Fibre Channel and FCoE family of the demo host: a board already
// at the package version the version file names is left as it is, and one
// file version up it is updated (its image here cannot be opened).
TEST_F(DemoHostFlash, TheVersionDrivenUpdateLeavesABoardAtTheFilesPackage) {
  zvtest::TempDir dir("versions");
  const std::string image = dir.file("absent.bin");
  struct Board {
    const char* port;
    const char* row;  // SSDID, model, BIOS, EFI, FCode, firmware; the package follows
    const char* package;
  };
  const Board boards[] = {
      {"0", "0x0101,ZV2562,3.28,6.01,4.03,8.07.00", "8.07.00"},
      {"3", "0x0201,ZV2772,3.64,7.05,4.12,9.08.02", "3.10.07"},
      {"8", "0x0176,ZV2742,0.00,0.00,0.00,9.10.01", "9.10.01"},
      {"5", "0x0301,ZV8262,2.30,4.02,2.10,5.04.51", "5.04.51"},
      {"10", "0x0901,ZV8362,3.40,6.06,4.08,7.10.03", "7.10.03"},
      {"7", "0x010e,ZV8432,2.02,2.01,2.00,5.06.05", "5.06.05"},
  };
  char vendor[8];
  std::snprintf(vendor, sizeof vendor, "0x%04x", zv::kMakerPciVendorId);
  auto version_file = [&](const std::string& name, const std::string& bumped_model) {
    std::string text;
    for (const Board& b : boards) {
      std::string row = b.row;
      row.insert(row.find(','), std::string(",") + vendor);
      const bool bump = row.find(bumped_model) != std::string::npos;
      text += row + "," + image + "," + (bump ? std::string("3.10.08") : std::string(b.package)) + "\n";
    }
    zvtest::write_file(dir.file(name), text);
    return dir.file(name);
  };
  const std::string same = version_file("same.cfg", "none");
  const std::vector<std::vector<std::uint8_t>> before = every_flash();
  for (const Board& b : boards) {
    SCOPED_TRACE(b.row);
    std::string out;
    EXPECT_EQ(zvtest::run_program(ZVFCCLI, {"-b", b.port, "-op", "2", "-src", same}, &out), 331 & 0xFF) << out;
    EXPECT_THAT(out, HasSubstr("does not need to be upgraded."));
    EXPECT_THAT(out, Not(HasSubstr(image)));
  }
  expect_every_flash(before);
  std::string out;
  // Every adapter of the host at once: the FCoE engine's entry is no port
  // of its own that could fail.
  EXPECT_EQ(zvtest::run_program(ZVFCCLI, {"-b", "all", "-op", "2", "-src", same}, &out), 331 & 0xFF) << out;
  EXPECT_THAT(out, HasSubstr("Flash update not required."));
  const std::string newer = version_file("newer.cfg", "ZV2772");
  out.clear();
  EXPECT_NE(zvtest::run_program(ZVFCCLI, {"-b", "3", "-op", "2", "-src", newer}, &out), 331 & 0xFF);
  EXPECT_THAT(out, HasSubstr("Unable to open boot/multi-boot image file (" + image + ")!"));
  expect_every_flash(before);
  // The one update that was needed failed: no adapter was left as it
  // should be, and the board's other port is not at the latest version.
  out.clear();
  EXPECT_EQ(zvtest::run_program(ZVFCCLI, {"-b", "all", "-op", "2", "-src", newer}, &out), 333 & 0xFF) << out;
  EXPECT_THAT(out, HasSubstr("Unable to open boot/multi-boot image file (" + image + ")!"));
  EXPECT_THAT(out, HasSubstr("Some HBAs that need to be updated failed to be updated (0 out of 1)!"));
  EXPECT_THAT(out, Not(HasSubstr("Flash update not required.")));
  EXPECT_THAT(out, Not(HasSubstr("Already at latest version")));
  expect_every_flash(before);
}

// A version file a user edited: a version its field cannot hold (a number
// past a byte or negative, more numbers than the field has) or a line
// longer than a line is read refuses the version-driven update with the
// file's line and why, in text and XML, before any adapter is judged; never
// taken wrapped or cut, as "does not need to be upgraded" or another image.
TEST_F(DemoHostFlash, AVersionFileValueBeyondItsFieldIsRefusedWithItsLine) {
  zvtest::TempDir dir("versionvalues");
  char vendor[8];
  std::snprintf(vendor, sizeof vendor, "0x%04x", zv::kMakerPciVendorId);
  const std::string head = std::string("0x0101,") + vendor + ",ZV2562,3.28,6.01,4.03,8.07.00," + dir.file("a.bin") +
                           ",8.07.00\n";
  const std::string row = std::string("0x0201,") + vendor + ",ZV2772,";
  const std::string image = dir.file("b.bin");
  const auto fits = [](const char* name, int n) {
    return std::string("the ") + name + " version does not fit its field (more than " + std::to_string(n) +
           " numbers, or one past 255)";
  };
  const struct {
    const char* what;
    std::string line;
    std::string said;
  } cases[] = {
      {"a BIOS number past a byte", row + "3.320,7.05,4.12,9.08.02," + image + ",3.10.07", fits("BIOS", 2)},
      {"a negative EFI number", row + "3.64,-7.05,4.12,9.08.02," + image + ",3.10.07", fits("EFI", 2)},
      {"an FCode version of three numbers", row + "3.64,7.05,4.12.1,9.08.02," + image + ",3.10.07", fits("FCode", 2)},
      {"a firmware version of four numbers", row + "3.64,7.05,4.12,9.08.02.1," + image + ",3.10.07",
       fits("firmware", 3)},
      {"a multi-boot number past a byte", row + "3.64,7.05,4.12,9.08.02," + image + ",3.10.263", fits("multi-boot", 3)},
      {"a line longer than a line is read",
       row + "3.64,7.05,4.12,9.08.02," + image + std::string(260, 'x') + ",3.10.08", "a line of more than 254 characters"},
  };
  const std::vector<std::vector<std::uint8_t>> before = every_flash();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = dir.file("versions.cfg");
    zvtest::write_file(file, head + c.line + "\n");
    const std::string said = "Selected file has invalid data (" + file + ")! Line 2: " + c.said;
    std::string out;
    EXPECT_EQ(zvtest::run_program(ZVFCCLI, {"-b", "3", "-op", "2", "-src", file}, &out), 15) << out;
    EXPECT_THAT(out, HasSubstr(said)) << out;
    EXPECT_THAT(out, Not(HasSubstr("does not need to be upgraded")));
    out.clear();
    EXPECT_EQ(zvtest::run_program(ZVFCCLI, {"-x", "-b", "all", "-op", "2", "-src", file}, &out), 15) << out;
    EXPECT_THAT(out, HasSubstr("<Status> 1 </Status>"));
    EXPECT_THAT(out, HasSubstr("<ErrorMsg> " + said)) << out;
  }
  expect_every_flash(before);
}

// The serdes table of every adapter from one file: a port whose update ends
// with a status that has no message of its own says it by its error text,
// and the run answers 34.
TEST_F(DemoHostFlash, AllAdaptersSerdesUpdateAnswersAFailureWithoutAMessageAs34) {
  zvtest::TempDir dir("serdes");
  const std::string file = dir.file("serdes.dat");
  zvtest::write_file(file, "Signature [0-FFFFFFFFh] = 5343465A\r\nChecksum [0-FFFFFFFFh] = 0\r\n");
  std::string out;
  EXPECT_EQ(zvtest::run_program(ZVFCCLI, {"-sp", "all", file}, &out), 34) << out;
  EXPECT_THAT(out, HasSubstr("Unable to update Serdes Table of HBA 7. Error 0x24"));
}

}  // namespace

namespace {

// The reads of one file while the object lives: each time the file was
// opened and read from before it was closed again.
class FileReads {
 public:
  explicit FileReads(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE_NOWRITE), 0) << path;
  }
  ~FileReads() { close(fd_); }
  FileReads(const FileReads&) = delete;
  FileReads& operator=(const FileReads&) = delete;

  int count() {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (e->mask & IN_ACCESS) reading_ = true;
        if (e->mask & IN_CLOSE_NOWRITE) {
          if (reading_) ++reads_;
          reading_ = false;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return reads_;
  }

 private:
  int fd_;
  bool reading_ = false;
  int reads_ = 0;
};

// A file of that many bytes that takes no room on the disk.
std::string sparse_file(zvtest::TempDir& dir, const std::string& name, off_t size) {
  const std::string path = dir.file(name);
  zvtest::write_file(path, "");
  EXPECT_EQ(truncate(path.c_str(), size), 0);
  return path;
}

// A file larger than any family's flash holds is refused by its size before
// a byte of it is read, by every command that flashes an image or writes a
// file into a region and by the version report of an image file; nothing is
// written.
TEST_F(DemoHostFlash, AnImageLargerThanAnyFlashIsNeverRead) {
  const std::vector<std::vector<std::uint8_t>> before = every_flash();
  zvtest::TempDir dir("large");
  const std::string large = sparse_file(dir, "large.bin", 0x400001);
  const char* const kWrongSize = " is not an acceptable flash data file for this HBA (Instance ";
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string said;
  };
  const Case cases[] = {
      {{"-b", "0", large}, 32, large + kWrongSize + "0 - ZV2562), wrong size"},
      {{"-b", "5", large}, 32, large + kWrongSize + "5 - ZV8262), wrong size"},
      {{"-b", "3", large}, 32, large + kWrongSize + "3 - ZV2772), wrong size"},
      {{"-b", "all", large}, 34, large + kWrongSize + "10 - ZV8362), wrong size"},
      {{"-mbiv", "0", large}, 2, "Unable to read multiboot version from image file " + large},
      {{"-bch", "-zmfgoem", "10", "--fefwl", large}, 27, large + " is not an acceptable flash FW file for this HBA"},
      {{"-t6", "-zmfgoem", "all", "--sil", large}, 34, large + kWrongSize + "0 - ZV2562), wrong size"},
      // A binary file for one region: longer than the region.
      {{"-zmfgoem", "0", "--rfl", "0x13", large}, 13, "Selected file (" + large + ") appears to be corrupted!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(zvtest::joined(c.words));
    FileReads reads(large);
    std::string out;
    EXPECT_EQ(zvtest::run_program(ZVFCCLI, c.words, &out), c.status) << out;
    EXPECT_THAT(out, HasSubstr(c.said));
    EXPECT_EQ(reads.count(), 0);
  }
  expect_every_flash(before);
}

// Every adapter of the host flashed from one file: the file is read once,
// each adapter tells its outcome once (the other port of an adapter whose
// update failed is no adapter at the latest version, and the FCoE engine's
// entry is no second port of its board), and the XML report is one document
// of one block per adapter, ending with the command's status.
TEST_F(DemoHostFlash, EveryAdapterFromOneFileIsToldOnce) {
  const std::vector<std::vector<std::uint8_t>> before = every_flash();
  zvtest::TempDir dir("every");
  // The size of a 25xx board's whole-flash file: every family reads it.
  const std::string path = dir.file("refused.bin");
  zvtest::write_file(path, std::string(0x100000, '\0'));
  std::string out;
  {
    FileReads reads(path);
    EXPECT_EQ(zvtest::run_program(ZVFCCLI, {"-b", "all", path}, &out), 34) << out;
    EXPECT_EQ(reads.count(), 1);
  }
  // The 25xx board's and the FCoE engine board's refusal, once each.
  EXPECT_EQ(zvtest::count(out, "Boot/Multi-boot image file " + path + " does not have valid signature header!"), 2)
      << out;
  EXPECT_EQ(zvtest::count(out, "File signature or layout does not match with current adapter"), 4) << out;
  EXPECT_THAT(out, Not(HasSubstr("does not need to be upgraded")));
  EXPECT_THAT(out, Not(HasSubstr("unsupported with this HBA")));

  out.clear();
  EXPECT_EQ(zvtest::run_program(ZVFCCLI, {"-x", "-b", "all", path}, &out), 34) << out;
  EXPECT_EQ(zvtest::count(out, "<?xml"), 1) << out;
  // One block per adapter that was flashed, none inside another.
  const char* const ports[] = {"0", "3", "8", "5", "10", "7"};
  EXPECT_EQ(zvtest::count(out, "\t<HBA>\n"), 6) << out;
  EXPECT_EQ(zvtest::count(out, "\t</HBA>\n"), 6) << out;
  for (const char* port : ports)
    EXPECT_EQ(zvtest::count(out, std::string("\t<HBA>\n\t<HBA Port=\"") + port + "\""), 1) << port << "\n" << out;
  EXPECT_EQ(zvtest::count(out, "<Status> 1 </Status>"), 7) << out;
  EXPECT_THAT(out, HasSubstr("    <Status> 1 </Status>\n    <ErrorMsg> Unable to update Flash to all HBAs (0 of 6 "
                             "completed)! </ErrorMsg>\n    <Reboot> 1 </Reboot>\n</Zelvor>"));
  expect_every_flash(before);
}

// A data file larger than any data file (an NVRAM file larger than any
// NVRAM file, a version file larger than any settings file) is refused by
// its size before a byte of it is read, by the commands that read one for
// one adapter and for every adapter; nothing is written.
TEST_F(DemoHostFlash, ADataFileLargerThanAnyIsNeverRead) {
  const std::vector<std::vector<std::uint8_t>> before = every_flash();
  zvtest::TempDir dir("large-data");
  const std::string data = sparse_file(dir, "data.dat", zvcore::kLargestDataFile + 1);
  const std::string nvram = sparse_file(dir, "nvram.dat", zvcore::kLargestNvramFile + 1);
  const std::string versions = sparse_file(dir, "versions.cfg", zvcore::kLargestSettingsFile + 1);
  const auto corrupted = [](const std::string& path) { return "Selected file (" + path + ") appears to be corrupted!"; };
  struct Case {
    std::vector<std::string> words;
    std::string file;
    std::string said;
  };
  const Case cases[] = {
      {{"-sp", "all", data}, data, corrupted(data)},
      {{"-sp", "3", data}, data, corrupted(data)},
      {{"-u", "all", data}, data, corrupted(data)},
      {{"-zmfgoem", "all", "--cfl", data}, data, corrupted(data)},
      {{"-cna", "all", "--updatecfg", data}, data, corrupted(data)},
      {{"-r", "0", nvram}, nvram, corrupted(nvram)},
      {{"-b", "0", "-op", "2", "-src", versions}, versions, "Unsupported file format (" + versions + ") !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(zvtest::joined(c.words));
    FileReads reads(c.file);
    std::string out;
    EXPECT_EQ(zvtest::run_program(ZVFCCLI, c.words, &out), 13) << out;
    EXPECT_THAT(out, HasSubstr(c.said));
    EXPECT_EQ(reads.count(), 0);
  }
  expect_every_flash(before);
}

// A walk over every adapter reads its data file once, however many ports
// it checks the file against or writes it to.
TEST_F(DemoHostFlash, AWalkOverEveryAdapterReadsItsDataFileOnce) {
  zvtest::TempDir dir("walk-once");
  const std::string serdes = dir.file("serdes.dat");
  zvtest::write_file(serdes, "Signature [0-FFFFFFFFh] = 5343465A\r\nChecksum [0-FFFFFFFFh] = 0\r\n");
  std::string text = "; no adapter's preload table\r\n";
  for (int i = 0; i < 40; ++i) text += "Field " + std::to_string(i) + " [0-FFFFFFFFh] = 12345678\r\n";
  const std::string preload = dir.file("preload.dat");
  zvtest::write_file(preload, text);
  struct Case {
    std::vector<std::string> words;
    std::string file;
    int status;
  };
  const Case cases[] = {{{"-sp", "all", serdes}, serdes, 34}, {{"-u", "all", preload}, preload, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(zvtest::joined(c.words));
    FileReads reads(c.file);
    std::string out;
    EXPECT_EQ(zvtest::run_program(ZVFCCLI, c.words, &out), c.status) << out;
    EXPECT_EQ(reads.count(), 1);
  }
}

// A preference file larger than any settings file is none: the command runs
// with the defaults and never reads it.
TEST_F(DemoHostFlash, APreferenceFileLargerThanAnyIsNeverRead) {
  const std::string prefs = zv::sys_path("/opt/Zelvor_Corporation/MeridaneCLI") + "/tfcli.properties";
  ASSERT_EQ(truncate(prefs.c_str(), static_cast<off_t>(zvcore::kLargestSettingsFile) + 1), 0);
  FileReads reads(prefs);
  std::string out;
  EXPECT_EQ(zvtest::run_program(ZVFCCLI, {"-g"}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("Total Zelvor HBA(s) : 6"));
  EXPECT_EQ(reads.count(), 0);
}

// A port's serdes settings from a file that is no regular file: the refusal
// names the user's file, not a template of the installation.
TEST_F(DemoHostFlash, ASerdesFileThatIsNoRegularFileIsNamed) {
  zvtest::TempDir dir("serdes-fifo");
  const std::string fifo = dir.file("serdes.dat");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string out;
  EXPECT_EQ(zvtest::run_program(ZVFCCLI, {"-sp", "0", fifo}, &out), 1) << out;
  EXPECT_THAT(out, HasSubstr("Unable to open file '" + fifo + "' for reading!"));
  EXPECT_THAT(out, Not(HasSubstr("template")));
}

}  // namespace
