// The board configuration region and the manufacturing-mode writers on a
// host of K7X, Birch (two two-port adapters) and Cedar boards: the
// updates keep the adapter's MAC addresses and restamp the checksums, their
// refusals leave the flash as it was, each multi-port adapter is written
// once, and the binary and layout-table requests write only what they may.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cli/engineroutines.h"
#include "../fcmodel/engine_hosts.h"
#include "core/print.h"
#include "fcmodel/list/adapterlist.h"
#include "mfgcfg/board/boardcfg.h"
#include "mfgcfg/board/enode.h"
#include "mfgcfg/board/feature.h"
#include "mfgcfg/board/payload.h"
#include "mfgcfg/regions/iscsi.h"
#include "mfgcfg/zmfg.h"
#include "optrom/regionio.h"
#include "save_targets.h"
#include "sim_hosts.h"
#include "text_words.h"
#include "zv/clock.h"
#include "zvsim/faults.h"
#include "zvsim/images.h"
#include "zvsim/log.h"

namespace {

using namespace enginetest;
using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;

// The port names are the keys by which the tests look up their ports. The sixth byte, 71 to 74,
// tells the adapters apart and the last byte is the port on the adapter.
constexpr const char* kK7x0 = "21:00:02:5a:1e:71:00:00";
constexpr const char* kK7x1 = "21:00:02:5a:1e:71:00:01";
constexpr const char* kBirchA0 = "21:00:02:5a:1e:72:00:00";
constexpr const char* kBirchA1 = "21:00:02:5a:1e:72:00:01";
constexpr const char* kBirchB0 = "21:00:02:5a:1e:73:00:00";
constexpr const char* kBirchB1 = "21:00:02:5a:1e:73:00:01";
constexpr const char* kCedar0 = "21:00:02:5a:1e:74:00:00";

// The engine lists no chip-19 (0x8023) board: its port is a K7X port's
// record with that chip.
SDMDevice* chip19() {
  // One static record, filled again from the K7X port on each call, so the pointer stays valid
  // after the return. Its link is cut so that a walk from it ends there and does not run on into
  // the engine's own list.
  static SDMDevice record;
  record = *listed(kK7x0);
  record.DeviceChipProperty.DeviceID = 0x8023;
  record.next = nullptr;
  return &record;
}

// The highest byte is widened before its shift, since an int would take a byte of 0x80 or more
// into its sign bit.
std::uint32_t le32(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Adds the first n bytes as dwords, modulo 2^32. An image that carries a right checksum gives 0.
// The length must be a multiple of 4 and no more than the vector holds.
std::uint32_t sum32(const Bytes& b, std::size_t n) {
  std::uint32_t s = 0;
  for (std::size_t i = 0; i < n; i += 4) s += le32(b, i);
  return s;
}

// Composes the four boards and gives the steps their tools: data files made from a flash image,
// regions read back, and the log of writes. Comparing the bytes and counting the writes complement
// each other, as a write of identical bytes shows only in the log.
class BoardHost : public EngineHosts {
 protected:
  // The host, its properties and the save template are all put in place before the rebuild at the
  // end, so that the engine is rebuilt on the finished setup.
  void SetUp() override {
    EngineHosts::SetUp();
    zv::set_clock(&clock_);
    // The two Birch adapters share their IDs, so a file made from one passes the identity check of
    // the other. The odd model name of the second one serves the test of file names built from the
    // model.
    const std::vector<zvtest::SimBoard> boards = {
        {"ZV71000001", "ZV8262", 0x8021, 0x0262, "k7x", "0000:71:00", {kK7x0, kK7x1}},
        {"ZV72000001", "ZV8362", 0x8031, 0x0362, "birch", "0000:72:00", {kBirchA0, kBirchA1}},
        {"ZV73000001", "ZV 8362/..", 0x8031, 0x0362, "birch", "0000:73:00", {kBirchB0, kBirchB1}},
        {"ZV74000001", "ZV8462", 0x8044, 0x0462, "cedar", "0000:74:00", {kCedar0}},
    };
    zvsim::fixtures::HostDescription d;
    const std::string rows = zvtest::add_boards(d, boards, 70);
    use(d);
    properties(rows);
    // The K7X save's template: one dword a line over the 4096-byte image.
    std::string tmpl;
    for (std::uint32_t at = 0; at < zvboard::kK7xImage; at += 4) tmpl += word_line(at, 0);
    zvtest::make_dirs(dir_.file("install") + "/nvramdefs");
    install_file("nvramdefs/brdcfg.dat", tmpl);
    rebuild();
  }
  // Undoes what is set for the whole process. The clock in particular is a member of this object,
  // so the pointer to it has to be withdrawn before the object goes away.
  void TearDown() override {
    zvsim::Faults::reset();
    bXmlOutPut = 0;
    zv::optrom::set_sd_flash_calls(nullptr);
    zv::set_clock(nullptr);
    EngineHosts::TearDown();
  }

  // Names each field after its offset, so the names in a file are distinct. Offset 0x194 with the
  // value 0xBAD gives "W0194 [0-FFFFFFFFh] = BAD".
  static std::string word_line(std::uint32_t at, std::uint32_t value) {
    char line[64];
    std::snprintf(line, sizeof line, "W%04X [0-FFFFFFFFh] = %X\r\n", at, value);
    return line;
  }
  // A data file of the image's dwords, with some replaced.
  std::string data_file(const Bytes& image, std::size_t n, const std::map<std::uint32_t, std::uint32_t>& changes = {}) {
    // Walks the first n bytes of the image a dword at a time, and the image must be that long. A
    // change is found only by its exact offset, so a key that is not a multiple of 4, or is not
    // below n, is silently without effect. Checksums are copied and not recomputed, so a changed
    // file carries a stale one.
    std::string text;
    for (std::uint32_t at = 0; at < n; at += 4) {
      const auto c = changes.find(at);
      text += word_line(at, c != changes.end() ? c->second : le32(image, at));
    }
    const std::string path = dir_.file("d" + std::to_string(++files_) + ".dat");
    zvtest::write_file(path, text);
    return path;
  }
  // Asks for the region's size first and then reads that many bytes. Either failure gives an empty
  // vector, so callers that index the result check its size or rely on a region known to exist.
  static Bytes region(SDMDevice* port, std::uint32_t code) {
    std::uint32_t size = 0;
    if (GetOptionROMRegionSize(port, code, &size) != 0) return {};
    Bytes b(size, 0);
    if (getHBAOptionROMInfos(port, b.data(), code) != 0) return {};
    return b;
  }
  // Every adapter's flash, to compare before and after.
  std::vector<Bytes> flashes() {
    // Takes five regions of four adapters, 20 entries in a fixed order. One port stands for its
    // adapter, and a region that cannot be read adds an empty entry, so the two lists still line
    // up.
    std::vector<Bytes> all;
    for (const char* p : {kK7x0, kBirchA0, kBirchB0, kCedar0})
      for (std::uint32_t code : {0x71u, 0xA6u, 0xB1u, 0x1Cu, 0x80u}) all.push_back(region(listed(p), code));
    return all;
  }
  // The adapters written, by serial, since the log was cleared.
  static std::map<std::string, int> writes() {
    // A write is counted by its first piece, the one at offset 0, and is booked to the adapter's
    // serial whichever port it went through.
    std::map<std::string, int> w;
    for (const zvsim::FlashCall& c : zvsim::DriverLog::flash())
      if (c.write && c.offset == 0) ++w[c.adapter];
    return w;
  }

  zv::VirtualClock clock_;
  int files_ = 0;
  // Shared by the fixture objects of the process and counted up for each, so no two of them use
  // the same simulator state file.
  static inline int states_ = 0;
  // As a member this is set while the object is being built, before SetUp composes the host, and
  // it lasts until the object is destroyed.
  zvsim::fixtures::ScopedEnv own_state_{"ZV_SIM_STATE", dir_.file("bstate" + std::to_string(++states_))};
};

// Pins down the two checksum rules without a host. The K7X rule has its field fixed at 0xFFC,
// while the dword rule is told the length and where its field lies.
TEST(BoardChecksums, K7xAndDwordRules) {
  Bytes image(4096, 0);
  image[0] = 5;
  image[0xFFC] = 0x77;  // replaced by the computation
  const std::uint32_t seal = ComputeBrdConfigChecksum(image.data(), 4096);
  // The checksum is what brings the sum of the dwords to 0. The only other dword is 5, so it is
  // 0xFFFFFFFB, and the 0x77 in the field does not count.
  EXPECT_EQ(seal, 0u - 5u);
  EXPECT_EQ(image[0xFFC], 0) << "the checksum field counts as 0";
  EXPECT_EQ(ValidateBrdConfigChecksum(image.data(), 4096), 0u) << "a stored 0 means no checksum kept";
  image[0xFFC] = 1;
  // With a nonzero field the answer is the sum of the whole image, here 5 + 1 = 6. A caller has to
  // take anything but 0 as a mismatch.
  EXPECT_EQ(ValidateBrdConfigChecksum(image.data(), 4096), 6u);
  const Bytes before = image;
  ValidateBrdConfigChecksum(image.data(), 4096);
  EXPECT_EQ(image, before) << "validation leaves the image";
  // A length short of the checksum field neither reads nor writes it.
  Bytes shortImage(16, 1);
  // Four dwords of 0x01010101 add up to 0x04040404. The 16 bytes end long before offset 0xFFC, so
  // no field is left out of the sum.
  EXPECT_EQ(ComputeBrdConfigChecksum(shortImage.data(), 16), 0u - 0x04040404u);
  EXPECT_EQ(ComputeBrdConfigChecksum(nullptr, 16), 0u);
  // The dword rule: a partly covered last dword counts its bytes.
  Bytes area(12, 0);
  // Byte 8 lies inside the length of 9 and byte 9 does not. The sum is therefore 2 and not 0x102,
  // which is what the whole last dword would give.
  area[8] = 2;
  area[9] = 1;
  EXPECT_EQ(ComputeFeatureConfigAreaChecksum(area.data(), 9, 4), 0u - 2u);
  EXPECT_EQ(ValidateBirchBrdConfigChecksum(area.data(), 9, 4), 0u);
  // Spoils the stored checksum. Unlike the K7X validation above, this one changes the image: it
  // puts the right value into the field and returns it, so a caller who wants the old bytes must
  // keep a copy.
  area[4] ^= 0xFF;
  EXPECT_EQ(ValidateBirchBrdConfigChecksum(area.data(), 9, 4), 0u - 2u) << "answers the right one, left stored";
  EXPECT_EQ(le32(area, 4), 0u - 2u);
}

// The layout answers a region smaller than the image the flow copies.
const zv::optrom::SdFlashCalls* g_real = nullptr;
// A layout the driver will not give: no region's size is known.
SDMGT_STATUS refused_layout(int, std::uint16_t, SDM_OPT_ROM_LAYOUT*) { return 0x20000064; }

// The region the layout answers as 0x100 bytes long.
std::uint32_t g_shrunk = 0x71;
// Passes the call on and then falsifies one row of the answer. The table has an 8-byte header
// followed by rows of 8 bytes, the region code first and its size second.
SDMGT_STATUS shrunk_layout(int device, std::uint16_t port, SDM_OPT_ROM_LAYOUT* layout) {
  // The first call learns the count with room for one row only.
  const std::uint32_t room = layout->NoOfRegions == 0 ? 1 : layout->NoOfRegions;
  const SDMGT_STATUS st = g_real->get_layout(device, port, layout);
  auto* rows = reinterpret_cast<std::uint8_t*>(layout) + 8;
  // Stops at the number of rows the caller made room for as well as at the number reported. The
  // count-only call reports them all but has space for a single row, and going further would write
  // past its buffer.
  for (std::uint32_t i = 0; st == SDMGT_NONE && i < layout->NoOfRegions && i < room; ++i) {
    std::uint32_t code = 0;
    // Copied byte by byte through memcpy, so the rows need no particular alignment.
    std::memcpy(&code, rows + 8 * i, 4);
    if (code == g_shrunk) {
      const std::uint32_t small = 0x100;
      std::memcpy(rows + 8 * i + 4, &small, 4);
    }
  }
  return st;
}
// The region's first bytes, as a region of that size would read.
SDMGT_STATUS shrunk_read(int device, std::uint16_t port, std::uint8_t* buffer, std::uint32_t size,
                         std::uint32_t region) {
  // Other regions, and reads of other sizes, go to the real call unchanged.
  if (region != g_shrunk || size != 0x100) return g_real->get_region(device, port, buffer, size, region);
  // The real call is tried with the sizes in turn until one is accepted, and only the first 0x100
  // bytes are handed on. The buffer has the largest of the three sizes, so none of the tries can
  // overrun it.
  std::vector<std::uint8_t> whole(0x10000);
  for (std::uint32_t n : {0x1000u, 0x5000u, 0x10000u})
    if (g_real->get_region(device, port, whole.data(), n, region) == SDMGT_NONE) {
      std::memcpy(buffer, whole.data(), size);
      return SDMGT_NONE;
    }
  return SDMGT_INVALID_PARAMETER;
}

// Layout answers: none, and a count no table can hold.
std::uint32_t g_count = 0;
SDMGT_STATUS counted_layout(int, std::uint16_t, SDM_OPT_ROM_LAYOUT* layout) {
  // Reports success and a count but fills in no rows, so a caller that trusts the count would go
  // on with rows nobody wrote.
  layout->NoOfRegions = g_count;
  return SDMGT_NONE;
}

class BoardConfig : public BoardHost {
 protected:
  // Checks the fixture itself: the composed images must satisfy both the simulator's parsers and
  // the code under test, or the later comparisons would mean little. It writes nothing.
  void TheComposedRegionsReadBackIntoTheirParts() {
    const Bytes k7x = region(listed(kK7x0), 0x71);
    const auto k = zvsim::fixtures::BoardConfig::parse(k7x, true);
    ASSERT_TRUE(k.has_value());
    EXPECT_TRUE(k->magic);
    EXPECT_EQ(k->identity[4], 0x0262u << 16 | kMaker);
    EXPECT_TRUE(zvsim::fixtures::BoardConfig::sealed(k7x, true));
    EXPECT_EQ(ValidateBrdConfigChecksum(k7x.data(), 4096), 0u);
    Bytes birch = region(listed(kBirchA0), 0x71);
    ASSERT_EQ(birch.size(), 0x5000u);
    EXPECT_TRUE(zvsim::fixtures::BoardConfig::sealed(birch, false));
    // The Birch checksum lies at 0x1C and covers the whole 0x5000 bytes, where the K7X one lies in
    // the last dword of its 4096.
    EXPECT_EQ(ValidateBirchBrdConfigChecksum(birch.data(), 0x5000, 0x1C), 0u);
    // Slots keep their last octet first.
    std::uint8_t mac[6];
    zvboard::mac_of_slot(birch.data(), zvboard::kBirchMacTable, 3, mac);
    EXPECT_EQ(mac[0], 0x00);
    EXPECT_EQ(mac[2], 0x1E);
    EXPECT_EQ(mac[5], 3);
    // Slots are 8 bytes apart, so slot 3 starts at 0x400 + 24 = 0x418. Its first byte there is the
    // last octet of the address, 3.
    EXPECT_EQ(birch[0x400 + 8 * 3], 3);
    // The feature mask and the configuration areas, sealed.
    using namespace zvsim::fixtures;
    EXPECT_EQ(FeatureMask::parse(region(listed(kBirchA0), 0x82))->mask, 2);
    const auto feature = FeatureConfigArea::parse(region(listed(kBirchA0), 0xA6));
    ASSERT_TRUE(feature.has_value());
    EXPECT_EQ(feature->signature, kFeatureCfgSignature);
    EXPECT_TRUE(feature->sealed);
    EXPECT_EQ(ValidateBirchBrdConfigChecksum(region(listed(kBirchA0), 0xA6).data(), 256, 252), 0u);
    const auto info = UserInfoArea::parse(region(listed(kCedar0), 0x80));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->signature, kUserInfoSignature);
    EXPECT_EQ(info->subsystem_device, 0x0462);
    EXPECT_EQ(info->owner, "ZV8462");
    EXPECT_TRUE(info->sealed);
    for (std::uint32_t code : {0x91u, 0x93u}) {
      const auto npar = NparConfigArea::parse(region(listed(kK7x1), code));
      ASSERT_TRUE(npar.has_value());
      EXPECT_EQ(npar->records.size(), 2u);
      EXPECT_EQ(npar->records[1].port, 1);
      EXPECT_TRUE(npar->sealed);
    }
  }

  // The command line's update checks the board's identity, and the manufacturing one checks the
  // magic in its place. The step drives both with files that fail one check or the other, then
  // shows which bytes of an accepted file reach the flash.
  void K7xUpdatesKeepTheAdaptersMacsAndIdentity() {
    SDMDevice* port = listed(kK7x0);
    const std::string instance = std::to_string(port->DeviceNumber);
    const Bytes before = region(port, 0x71);
    const std::vector<Bytes> flash = flashes();
    // Another board's identity, a DDR2 file, or a manufacturing file without
    // the magic: refused, nothing written.
    const std::string otherBoard = data_file(before, 4096, {{0x194, 0xBADu}});
    // The dword at 0x1F0 is 0 here. Both forms of the update refuse such a file with 5, so this
    // check does not depend on which of them is called.
    const std::string ddr2 = data_file(before, 4096, {{0x1F0, 0u}});
    // Clearing the dword at 0x128 takes the magic away. The changed dword at 0x100 serves as a
    // marker that can be looked for in the flash.
    const std::string noMagic = data_file(before, 4096, {{0x128, 0u}, {0x100, 0xABCDu}});
    zvsim::DriverLog::clear();
    {
      Capture out;
      EXPECT_EQ(UpdateAdapterBrdCfgFromDatFile(port, otherBoard.c_str()), 5);
      EXPECT_EQ(out.take(), "Incorrect Board Config file for HBA instance " + instance + " - ZV8262!\n");
    }
    {
      Capture quiet;
      EXPECT_EQ(UpdateAdapterBrdCfgFromDatFile(port, ddr2.c_str()), 5);
      EXPECT_EQ(UpdateK7XAdapterBrdCfgFromDatFile(port, ddr2.c_str()), 5);
    }
    {
      Capture out;
      EXPECT_EQ(UpdateK7XAdapterBrdCfgFromDatFile(port, noMagic.c_str()), 13);
      EXPECT_EQ(out.take(), "Selected file (" + noMagic + ") appears to be corrupted!\n");
    }
    {
      Capture quiet;
      EXPECT_EQ(UpdateK7XAdapterBrdCfgFromDatFile(port, otherBoard.c_str()), 0) << "the magic check skips identity";
    }
    // That one was written: put the board back.
    {
      Capture quiet;
      // The update takes a pointer it may write through, so it is given a copy and the saved image
      // stays good for the comparisons that follow.
      Bytes restore = before;
      ASSERT_EQ(AppUpdateOptionRomEx2(port, restore.data(), 0x71, 4096, 0), 0u);
    }
    EXPECT_EQ(flashes(), flash);

    // The command line accepts the file without the magic; the file's MACs
    // never reach the flash.
    std::map<std::uint32_t, std::uint32_t> changes = {{0x128, 0u}, {0x100, 0xABCDu}};
    // Covers 0x800 to 0x87F, sixteen slots of 8 bytes. The update keeps the first eight from the
    // flash, up to 0x83F, and takes the rest from the file.
    for (std::uint32_t at = 0x800; at < 0x880; at += 4) changes[at] = 0x11111111u;
    {
      Capture out;
      EXPECT_EQ(UpdateAdapterBrdCfgFromDatFile(port, data_file(before, 4096, changes).c_str()), 0);
      EXPECT_EQ(out.take(), "Updating Board Config parameters of HBA instance " + instance +
                                " - ZV8262...\nSuccessful, please reboot for the change to take effect.\n");
    }
    const Bytes after = region(port, 0x71);
    EXPECT_EQ(Bytes(after.begin() + 0x800, after.begin() + 0x840), Bytes(before.begin() + 0x800, before.begin() + 0x840));
    EXPECT_EQ(le32(after, 0x840), 0x11111111u) << "slots past 7 come from the file";
    EXPECT_EQ(le32(after, 0x100), 0xABCDu);
    // The data file still held the checksum of the old bytes, so a sum of 0 shows that the update
    // computed a new one.
    EXPECT_EQ(sum32(after, 4096), 0u);
    // A stored 0 would count as no checksum and pass the validation, so the field has to be filled
    // as well.
    EXPECT_NE(le32(after, 0xFFC), 0u);
  }

  // A round trip: the saved file, read back and written, must give the same bytes, the checksum
  // included. The step ends by deleting the K7X template, which stays away until a later step
  // installs it again.
  void K7xSaveThenUpdateLeavesTheFlashAsItWas() {
    SDMDevice* port = listed(kK7x0);
    const Bytes before = region(port, 0x71);
    const std::string saved = dir_.file("saved.dat");
    const std::string instance = std::to_string(port->DeviceNumber);
    {
      Capture out;
      ASSERT_EQ(SaveAdapterBrdCfgToDatFile(port, saved.c_str()), 0);
      EXPECT_EQ(out.take(), "Saving current Board Config parameters of HBA instance " + instance + " - ZV8262 to " +
                                saved + "...\nCurrent board config of HBA instance " + instance + " (ZV8262) has been saved as " +
                                saved + "!\n");
    }
    {
      Capture quiet;
      ASSERT_EQ(UpdateAdapterBrdCfgFromDatFile(port, saved.c_str()), 0);
    }
    EXPECT_EQ(region(port, 0x71), before);
    // Without its template the save names what is missing.
    std::remove((dir_.file("install") + "/nvramdefs/brdcfg.dat").c_str());
    // The template is now gone, and the save answers 194 before it gets to the output file's
    // success message.
    Capture out;
    EXPECT_EQ(SaveAdapterBrdCfgToDatFile(port, saved.c_str()), 194);
    EXPECT_EQ(out.take(), "Unable to find Board Config template file for HBA instance " + instance + " - ZV8262!\n");
    char path[16];
    EXPECT_EQ(FindBrdCfgTemplateDir(path, 0, 0, 21, sizeof path), 19);
    EXPECT_EQ(FindBrdCfgTemplateDir(nullptr, 0, 0, 17, 16), -1);
  }

  // Runs through the second port of the adapter. It leaves the option bit at 0x40 set in the
  // flash, so later steps start from this changed image.
  void BirchUpdateKeepsSixteenSlotsAndSealsTheImage() {
    SDMDevice* port = listed(kBirchA1);
    const Bytes before = region(port, 0x71);
    // The value 0x10 at 0x40 is the bit that permits a personality change, and 0x5A5A is a marker
    // in the middle of the image.
    std::map<std::uint32_t, std::uint32_t> changes = {{0x40, 0x10u}, {0x2000, 0x5A5Au}};
    // Spoils sixteen slots, 0x400 to 0x47F. All of them must survive on Birch, twice as many as on
    // K7X.
    for (std::uint32_t at = 0x400; at < 0x480; at += 4) changes[at] = 0x22222222u;
    const std::string path = data_file(before, 0x5000, changes);
    zvsim::DriverLog::clear();
    {
      Capture out;
      ASSERT_EQ(UpdateBirchAdapterBrdCfgFromDatFile(port, path.c_str()), 0);
      EXPECT_THAT(out.take(), HasSubstr("Success\n"));
    }
    const Bytes after = region(port, 0x71);
    EXPECT_EQ(Bytes(after.begin() + 0x400, after.begin() + 0x480), Bytes(before.begin() + 0x400, before.begin() + 0x480));
    EXPECT_EQ(le32(after, 0x2000), 0x5A5Au);
    EXPECT_EQ(after[0x40], 0x10);
    EXPECT_EQ(sum32(after, 0x5000), 0u);
    EXPECT_EQ(CheckBirchPersonalityChangeOption(port), 1) << "the exclusivity bit from the file";
    // Another board's identity words: refused.
    {
      Capture out;
      // Built from the image now in the flash, so the dword at 0x1804 is the only difference and
      // must be the reason for the 5.
      EXPECT_EQ(UpdateBirchAdapterBrdCfgFromDatFile(port, data_file(after, 0x5000, {{0x1804, 7u}}).c_str()), 5);
      // The same file that the Birch update accepted is refused with 121 here, because the Cedar
      // update looks at the port's chip.
      EXPECT_EQ(UpdateCedarAdapterBrdCfgFromDatFile(port, path.c_str()), 121);
    }
    EXPECT_EQ(region(port, 0x71), after);
    // The Cedar board takes the same layout.
    SDMDevice* cedar = listed(kCedar0);
    const Bytes cedarBefore = region(cedar, 0x71);
    Capture quiet;
    ASSERT_EQ(UpdateCedarAdapterBrdCfgFromDatFile(cedar, data_file(cedarBefore, 0x5000, {{0x3000, 1u}}).c_str()), 0);
    EXPECT_EQ(sum32(region(cedar, 0x71), 0x5000), 0u);
  }

  void RefusalsLeaveTheFlashAsItWas() {
    const Bytes k7x = region(listed(kK7x0), 0x71);
    // A file the K7X port would accept. The refusals below therefore come from the port, the
    // selector, the region code or the path.
    const std::string good = data_file(k7x, 4096);
    const std::vector<Bytes> flash = flashes();
    zvsim::DriverLog::clear();
    // An update of one port answers 121 for a wrong chip, its manufacturing wrapper turns a
    // refused port into 1801, and the runs over all adapters answer 8 when no port fits.
    const struct {
      const char* what;
      int rc;
      int (*run)(const std::string&);
    } cases[] = {
        {"chip 19, command line", 121, [](const std::string& f) { return UpdateAdapterBrdCfgFromDatFile(chip19(), f.c_str()); }},
        {"chip 19, manufacturing", 121,
         [](const std::string& f) { return UpdateK7XAdapterBrdCfgFromDatFile(chip19(), f.c_str()); }},
        {"chip 19, save", 121, [](const std::string& f) { return SaveBrdCfgDataToFile(chip19(), f.c_str()); }},
        {"chip 19, wrapper", 1801,
         [](const std::string& f) { return ZMFGUpdateCNABoardConfigRegionFromFileToHBAPort(chip19(), f.c_str(), 2); }},
        {"Birch update on K7X", 121,
         [](const std::string& f) { return UpdateBirchAdapterBrdCfgFromDatFile(listed(kK7x0), f.c_str()); }},
        {"Birch save of another region", 35,
         [](const std::string& f) { return SaveBirchAdapterBrdCfgToDatFile(listed(kBirchA0), f.c_str(), 0x72); }},
        {"no port", 8, [](const std::string& f) { return UpdateAdapterBrdCfgFromDatFile(nullptr, f.c_str()); }},
        {"missing file", 1, [](const std::string&) { return UpdateAdapterBrdCfgFromDatFile(listed(kK7x0), "/nonexistent.dat"); }},
        {"feature area on K7X", 121,
         [](const std::string& f) { return UpdateAdapterFeatureConfigFromDatFile(listed(kK7x0), f.c_str()); }},
        {"wrapper, selector 0", 1801,
         [](const std::string& f) { return ZMFGUpdateCNABoardConfigRegionFromFileToHBAPort(listed(kK7x0), f.c_str(), 0); }},
        // Every adapter with no family to write: nothing done, and said.
        {"wrapper, selector 5", 8,
         [](const std::string& f) { return ZMFGUpdateCNABoardConfigRegionFromFileToAllHBAs(f.c_str(), 5); }},
        {"layout table, selector 0", 8,
         [](const std::string& f) { return ZMFGUpdateFlashLayoutTableFromFileToAllHBAs(f.c_str(), 0); }},
        {"wrapper, family of another chip", 1801,
         [](const std::string& f) { return ZMFGUpdateCNABoardConfigRegionFromFileToHBAPort(listed(kK7x0), f.c_str(), 3); }},
        {"all Cedar, no file", 1,
         [](const std::string&) { return ZMFGUpdateCNABoardConfigRegionFromFileToAllHBAs("/nonexistent.dat", 6); }},
    };
    for (const auto& c : cases) {
      Capture quiet;
      EXPECT_EQ(c.run(good), c.rc) << c.what;
    }
    // The log and the bytes are both compared, because writing back what was already there would
    // not show in the bytes.
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(flashes(), flash);
  }

  void ARegionShorterThanItsImageIsRefusedBeforeAnythingIsRead() {
    const Bytes k7x = region(listed(kK7x0), 0x71);
    const std::string good = data_file(k7x, 4096);
    const std::vector<Bytes> flash = flashes();
    static zv::optrom::SdFlashCalls calls;
    // The real table has to be remembered before the replacement goes in. Otherwise the shrunk
    // calls would forward to themselves without end.
    g_real = &zv::optrom::sd_flash_calls();
    // Starts from a copy of the real table, so the calls that are not replaced keep working.
    calls = *g_real;
    calls.get_layout = shrunk_layout;
    calls.get_region = shrunk_read;
    zv::optrom::set_sd_flash_calls(&calls);
    zvsim::DriverLog::clear();
    {
      Capture out;
      // The layout now gives the region 0x100 bytes while the image takes 4096, so copying the
      // image would run past the region.
      EXPECT_EQ(UpdateAdapterBrdCfgFromDatFile(listed(kK7x0), good.c_str()), 13);
      EXPECT_THAT(out.take(), HasSubstr("Unable to retrieve specified flash region area of this HBA"));
    }
    {
      Capture quiet;
      EXPECT_EQ(UpdateBirchAdapterBrdCfgFromDatFile(listed(kBirchA0), good.c_str()), 13);
      // Selector 6 takes the Cedar board, whose region is reported short as well. The run over all
      // adapters answers with the wrapper's 1801 and not with the 13 of the single update.
      EXPECT_EQ(ZMFGUpdateCNABoardConfigRegionFromFileToAllHBAs(good.c_str(), 6), 1801);
    }
    // The real calls must be back before the flashes are compared, as the comparison reads the
    // same regions.
    zv::optrom::set_sd_flash_calls(nullptr);
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(flashes(), flash);
  }

  // A region whose size cannot be learnt fails the update or the save with
  // a line saying so, not with a bare exit code.
  void AnUnknownRegionSizeIsSaid() {
    // Made while the real layout is still in place, since reading the region needs its size.
    const std::string good = data_file(region(listed(kK7x0), 0x71), 4096);
    const std::string saved = dir_.file("unknown-size.dat");
    static zv::optrom::SdFlashCalls calls;
    calls = zv::optrom::sd_flash_calls();
    calls.get_layout = refused_layout;
    zv::optrom::set_sd_flash_calls(&calls);
    const struct {
      const char* what;
      // A std::function and not a plain pointer, because the lambdas capture the two paths.
      std::function<int()> run;
    } cases[] = {
        {"K7X update", [&] { return UpdateAdapterBrdCfgFromDatFile(listed(kK7x0), good.c_str()); }},
        {"Birch update", [&] { return UpdateBirchAdapterBrdCfgFromDatFile(listed(kBirchA0), good.c_str()); }},
        {"Birch save", [&] { return SaveBirchAdapterBrdCfgToDatFile(listed(kBirchA0), saved.c_str(), 0x71); }},
        {"iSCSI driver region erase", [] { return EraseiSCSIDriverUseRegion(listed(kK7x0)); }},
    };
    for (const auto& c : cases) {
      Capture out;
      EXPECT_NE(c.run(), 0) << c.what;
      EXPECT_THAT(out.take(), HasSubstr("Unable to retrieve specified flash region area of this HBA")) << c.what;
    }
    zv::optrom::set_sd_flash_calls(nullptr);
    EXPECT_TRUE(writes().empty());
    // The refused save must not leave an empty or partial file behind.
    EXPECT_FALSE(std::filesystem::exists(saved));
  }

  void FeatureAreaFromADataFileCarriesItsOwnSeal() {
    SDMDevice* port = listed(kBirchB0);
    Bytes area = region(port, 0xA6);
    ASSERT_GE(area.size(), 256u);
    // Sets the signature, a personality of 1 in the byte at offset 4, and a marker at 248, just
    // below the checksum. The dword at 252 is still the one of the old bytes, so the update has to
    // replace it.
    const std::string path = data_file(area, 256, {{0, 0x47434647u}, {4, 1u}, {0x100 - 8, 0x1234u}});
    {
      Capture quiet;
      ASSERT_EQ(UpdateAdapterFeatureConfigFromDatFile(port, path.c_str()), 0);
    }
    area = region(port, 0xA6);
    EXPECT_EQ(le32(area, 0), 0x47434647u);
    EXPECT_EQ(sum32(area, 256), 0u) << "the dword at 252 seals bytes 0-255";
    std::uint8_t personality = 9;
    EXPECT_EQ(GetAdapterFeatureConfigArea(port, &personality), 0);
    EXPECT_EQ(personality, 1);
  }

  void AllAdapterWrappersWriteEachAdapterOnce() {
    // Two two-port Birch adapters of one board type: written once each,
    // through one port, each keeping its own MAC addresses.
    const Bytes a = region(listed(kBirchA0), 0x71);
    const Bytes b = region(listed(kBirchB0), 0x71);
    // The proof that each adapter keeps its own addresses needs two adapters whose addresses
    // differ, so this is settled before anything is written.
    ASSERT_NE(Bytes(a.begin() + 0x400, a.begin() + 0x480), Bytes(b.begin() + 0x400, b.begin() + 0x480));
    // Made from the first adapter's image and then written to both, so it carries the wrong
    // addresses for the second one.
    const std::string file = data_file(a, 0x5000, {{0x3000, 9u}});
    const std::vector<Bytes> others = {region(listed(kK7x0), 0x71), region(listed(kCedar0), 0x71)};
    zvsim::DriverLog::clear();
    {
      Capture quiet;
      EXPECT_EQ(ZMFGUpdateCNABoardConfigRegionFromFileToAllHBAs(file.c_str(), 3), 0);
    }
    // The maps must be equal, which rules out a second write through the other port as well as a
    // write to another adapter.
    EXPECT_EQ(writes(), (std::map<std::string, int>{{"ZV72000001", 1}, {"ZV73000001", 1}}));
    // Reads through the second port of each adapter, which sees the same flash whichever port was
    // used for the write.
    for (const char* port : {kBirchA1, kBirchB1}) {
      const Bytes now = region(listed(port), 0x71);
      EXPECT_EQ(le32(now, 0x3000), 9u) << port;
      EXPECT_EQ(sum32(now, 0x5000), 0u) << port;
    }
    const Bytes nowB = region(listed(kBirchB0), 0x71);
    // The file held the first adapter's slots, so finding the second one's own here shows that
    // they were taken from its flash.
    EXPECT_EQ(Bytes(nowB.begin() + 0x400, nowB.begin() + 0x480), Bytes(b.begin() + 0x400, b.begin() + 0x480));
    EXPECT_EQ((std::vector<Bytes>{region(listed(kK7x0), 0x71), region(listed(kCedar0), 0x71)}), others);

    // A failing adapter makes the request fail; no adapter of the family
    // is nothing done, said with 8 by both requests.
    zvsim::DriverLog::clear();
    Capture quiet;
    EXPECT_EQ(ZMFGUpdateCNABoardConfigRegionFromFileToAllHBAs(file.c_str(), 2), 1801) << "a Birch file on the K7X";
    EXPECT_EQ(ZMFGUpdateCNABoardConfigRegionFromFileToAllBirchHBAs(file.c_str(), 2), 8) << "no port admitted";
    EXPECT_EQ(ZMFGUpdateFlashLayoutTableFromFileToAllBirchHBAs(file.c_str(), 2), 8);
    EXPECT_TRUE(writes().empty());
  }

  void BinaryRegionUpdates() {
    const std::string blob = dir_.file("reset.bin");
    // The length is given so that the file is exactly these four bytes.
    zvtest::write_file(blob, std::string("\x01\x02\x03\x04", 4));
    const Bytes beforeA = region(listed(kBirchA0), 0xB1);
    ASSERT_EQ(beforeA.size(), 0x4000u);
    const std::vector<Bytes> flash = flashes();
    zvsim::DriverLog::clear();
    {
      Capture out;
      ASSERT_EQ(ZMFGUpdateFromBinaryFileToAllHBAs(blob.c_str(), 0xB1, 3), 0);
      EXPECT_THAT(out.take(), HasSubstr("Updating reset sequence of HBA instance"));
    }
    EXPECT_EQ(writes(), (std::map<std::string, int>{{"ZV72000001", 1}, {"ZV73000001", 1}}));
    const Bytes afterA = region(listed(kBirchA0), 0xB1);
    EXPECT_EQ(Bytes(afterA.begin(), afterA.begin() + 4), (Bytes{1, 2, 3, 4}));
    // A file shorter than its region replaces only the start. The remaining 0x4000 - 4 bytes must
    // be the ones read before.
    EXPECT_EQ(Bytes(afterA.begin() + 4, afterA.end()), Bytes(beforeA.begin() + 4, beforeA.end()))
        << "the rest of the region as it was read";

    // Nothing written: each is a failure, said and answered by what
    // happened, never as a write that failed.
    const std::string big = dir_.file("big.bin");
    // One byte more than the region's 0x4000, the smallest file that has to be refused for its
    // length.
    zvtest::write_file(big, std::string(0x4001, 'x'));
    const std::vector<Bytes> now = flashes();
    zvsim::DriverLog::clear();
    const std::string a0 = std::to_string(listed(kBirchA0)->DeviceNumber);
    const std::string k0 = std::to_string(listed(kK7x0)->DeviceNumber);
    // A copy on the stack, so marking it as virtual does not touch the record in the engine's
    // list.
    SDMDevice virtual_port = *listed(kBirchA0);
    virtual_port.DeviceNodeProperty.InterfaceType = kPortTypeVirtual;
    // The path column holds a tag and not a path. It is resolved in the loop below, where a tag
    // other than "big" and "blob" stands for a file that is not there.
    const struct {
      const char* what;
      const char* path;
      SDMDevice* port;
      int region;
      int selector;
      int rc;
      std::string said;
    } cases[] = {
        {"longer than the region", "big", listed(kBirchA0), 0xB1, 3, 6, "is too small for file"},
        {"region not in the layout", "blob", listed(kBirchA0), 0xEE, 3, 37,
         "Flash region 0xee is not in the flash layout of HBA instance " + a0 + " (ZV8362)!"},
        {"K7X port with the Birch selector", "blob", listed(kK7x0), 0xB1, 3, 121,
         "This feature is not supported on this HBA (Instance " + k0 + " - ZV8262)!"},
        {"Birch port with selector 2", "blob", listed(kBirchA0), 0xA3, 2, 121,
         "This feature is not supported on this HBA (Instance " + a0 + " - ZV8362)!"},
        {"PEP soft ROM on a Birch port with selector 7", "blob", listed(kBirchA0), 0xD2, 7, 121,
         "This feature is not supported on this HBA (Instance " + a0 + " - ZV8362)!"},
        {"a virtual port", "blob", &virtual_port, 0xB1, 3, 286, "Option is not available with virtual port HBA ("},
        {"missing file", "none", listed(kBirchA0), 0xB1, 3, 1, "Unable to open file '"},
    };
    for (const auto& c : cases) {
      const std::string path = std::string(c.path) == "big" ? big : std::string(c.path) == "blob" ? blob : dir_.file("none");
      Capture out;
      EXPECT_EQ(ZMFGUpdateFromBinaryFileToHBAPort(c.port, path.c_str(), c.region, c.selector), c.rc) << c.what;
      EXPECT_THAT(out.take(), HasSubstr(c.said)) << c.what;
    }
    {
      // Every Birch adapter lacks the region: the refusal, once an adapter.
      Capture out;
      EXPECT_EQ(ZMFGUpdateFromBinaryFileToAllHBAs(blob.c_str(), 0xEE, 3), 37);
      const std::string said = out.take();
      // Counts the message's occurrences. Two adapters with four ports must give 2, so the run
      // asks each adapter once.
      std::size_t refusals = 0;
      for (std::size_t at = said.find("is not in the flash layout"); at != std::string::npos;
           at = said.find("is not in the flash layout", at + 1))
        ++refusals;
      EXPECT_EQ(refusals, 2u) << said;
    }
    {
      // A file longer than the region: the message names the region, not a
      // corrupted file.
      Capture out;
      // The code for this case was checked in the table above. Only the wording matters here, with
      // both sizes in decimal: 0x4001 is 16385 and 0x4000 is 16384.
      ZMFGUpdateFromBinaryFileToHBAPort(listed(kBirchA0), big.c_str(), 0xB1, 3);
      const std::string said = out.take();
      EXPECT_THAT(said, HasSubstr("Flash region 0xb1 of HBA instance"));
      EXPECT_THAT(said, HasSubstr("is too small for file " + big + " (16385 bytes, the region 16384)!"));
      EXPECT_THAT(said, Not(HasSubstr("corrupted")));
    }
    {
      Capture quiet;
      EXPECT_EQ(ZMFGUpdateFromBinaryFileToHBAPort(nullptr, blob.c_str(), 0xB1, 3), 360);
    }
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(flashes(), now);
    (void)flash;
  }

  void BinaryUpdateRefusesBrokenLayouts() {
    const std::string blob = dir_.file("reset.bin");
    zvtest::write_file(blob, "abc");
    static zv::optrom::SdFlashCalls calls;
    calls = zv::optrom::sd_flash_calls();
    calls.get_layout = counted_layout;
    zv::optrom::set_sd_flash_calls(&calls);
    zvsim::DriverLog::clear();
    // Rows are 8 bytes long, so 0x10000000 of them would need 2 GiB, and the byte count for
    // 0xFFFFFFFF no longer fits in 32 bits. Both, and an empty table, are answered with 36 before
    // the region is touched.
    for (std::uint32_t count : {0u, 0x10000000u, 0xFFFFFFFFu}) {
      g_count = count;
      Capture quiet;
      EXPECT_EQ(ZMFGUpdateFromBinaryFileToHBAPort(listed(kBirchA0), blob.c_str(), 0xB1, 3), 36) << count;
    }
    // Puts the real layout back. Leaving the count in place would make the regions unreadable for
    // the steps that follow.
    zv::optrom::set_sd_flash_calls(nullptr);
    EXPECT_TRUE(writes().empty());
  }

  // Leaves the second Birch adapter with the mask 1. Its personality can then no longer be read
  // with the answer 0, so the step that expects that has to come earlier.
  void PersonalityNeedsTheDualFeatureMask() {
    SDMDevice* port = listed(kBirchB1);
    zvsim::fixtures::FeatureMask one;
    one.mask = 1;
    Bytes mask = one.bytes();
    {
      Capture quiet;
      ASSERT_EQ(AppUpdateOptionRomEx2(port, mask.data(), 0x82, static_cast<std::uint32_t>(mask.size()), 0), 0u);
    }
    const Bytes area = region(port, 0xA6);
    zvsim::DriverLog::clear();
    std::uint8_t personality = 9;
    // The refusal 800 still fills the byte, so a caller cannot take a changed byte as a sign of
    // success and must look at the code.
    EXPECT_EQ(GetAdapterFeatureConfigArea(port, &personality), 800);
    EXPECT_EQ(personality, area[4]) << "read all the same";
    EXPECT_EQ(SetAdapterFeatureConfigArea(port, 1), 800);
    EXPECT_EQ(SetAdapterFeatureConfigArea(listed(kCedar0), 1), 121);
    EXPECT_EQ(GetAdapterFeatureMask(listed(kCedar0), &personality), 121);
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(region(port, 0xA6), area);
  }

  // The slot's address as the region holds it, last octet first.
  static Bytes slot(const Bytes& image, std::size_t at) {
    // The first octet comes from offset 5 of the slot and the last from offset 0.
    Bytes mac(6);
    for (std::size_t i = 0; i < 6; ++i) mac[i] = image[at + 5 - i];
    return mac;
  }

  void EnodeMacsByPortParity() {
    // An even port uses slot 2 and an odd one slot 3. On Birch and Cedar these are 0x400 + 16 =
    // 0x410 and 0x418, and on K7X 0x810 and 0x818.
    const struct {
      const char* port;
      int (*read)(SDMDevice*, std::uint8_t*);
      std::size_t at;
    } cases[] = {
        {kBirchA0, GetBirchENodeMacAddrFromBrdCfg, 0x410}, {kBirchA1, GetBirchENodeMacAddrFromBrdCfg, 0x418},
        {kK7x0, GetK7XENodeMacAddrFromBrdCfg, 0x810},      {kK7x1, GetK7XENodeMacAddrFromBrdCfg, 0x818},
        {kCedar0, GetBirchENodeMacAddrFromBrdCfg, 0x410},
    };
    for (const auto& c : cases) {
      Bytes mac(6, 0);
      ASSERT_EQ(c.read(listed(c.port), mac.data()), 0) << c.port;
      EXPECT_EQ(mac, slot(region(listed(c.port), 0x71), c.at)) << c.port;
    }
    std::uint8_t mac[6];
    Capture quiet;
    EXPECT_EQ(GetK7XENodeMacAddrFromBrdCfg(listed(kBirchA0), mac), 121);
    EXPECT_EQ(GetBirchENodeMacAddrFromBrdCfg(chip19(), mac), 121);
    EXPECT_EQ(GetBirchENodeMacAddrFromBrdCfg(nullptr, mac), 8);
  }

  void SaveAllNamesEachAdaptersFileSafely() {
    std::string tmpl;
    for (std::uint32_t at = 0; at < zvboard::kBirchImage; at += 4) tmpl += word_line(at, 0);
    zvtest::make_dirs(dir_.file("install") + "/nvramdefs/default");
    install_file("nvramdefs/default/bcf_cna_birch.dat", tmpl);
    // The wrapper builds bare file names, which land in the current directory. The test therefore
    // moves into one of its own for the time of the saves.
    const std::string cwd = dir_.file("cwd");
    zvtest::make_dirs(cwd);
    const std::filesystem::path back = std::filesystem::current_path();
    std::filesystem::current_path(cwd);
    // The instance number in the name keeps the two adapters apart, because both models come out
    // as "ZV8362" once the second one has lost its unusual characters.
    const std::string a = "ZV8362_" + std::to_string(listed(kBirchA0)->DeviceNumber) + "_cfg.dat";
    const std::string b = "ZV8362_" + std::to_string(listed(kBirchB0)->DeviceNumber) + "_cfg.dat";
    // The results are kept and judged only after the old directory is back. Nothing between the
    // two changes of directory returns early, so the process is not left in the test's directory.
    int all = -1, linked = -1, none = -1;
    {
      Capture quiet;
      all = ZMFGSaveAllCNABoardConfigToFiles("cfg.dat", 3);
    }
    const bool savedA = std::filesystem::exists(cwd + "/" + a);
    const bool savedB = std::filesystem::exists(cwd + "/" + b);
    // A link in the place of a file is not followed.
    std::filesystem::remove(cwd + "/" + b);
    zvtest::write_file(dir_.file("elsewhere"), "kept");
    // Takes the place of the second adapter's file. Following it would overwrite the "kept" that
    // is read back below.
    std::filesystem::create_symlink(dir_.file("elsewhere"), cwd + "/" + b);
    {
      Capture quiet;
      linked = ZMFGSaveAllCNABoardConfigToFiles("cfg.dat", 3);
      none = ZMFGSaveAllCNABoardConfigToFiles("cfg.dat", 2);
    }
    std::filesystem::current_path(back);
    EXPECT_EQ(all, 0);
    EXPECT_TRUE(savedA) << a;
    EXPECT_TRUE(savedB) << b << ": the model's \"/\" and \"..\" are dropped";
    EXPECT_EQ(linked, 360);
    EXPECT_EQ(zvtest::read_file(dir_.file("elsewhere")), "kept");
    EXPECT_EQ(none, 8) << "no Birch port admitted";
  }

  // The K7X and Birch saves replace their files whole or fail: a planted
  // link, /dev/full and a file-size limit leave what stood there as it was.
  void SavesLeaveWhatStoodThereAlone() {
    std::string k7x, birch;
    for (std::uint32_t at = 0; at < zvboard::kK7xImage; at += 4) k7x += word_line(at, 0);
    for (std::uint32_t at = 0; at < zvboard::kBirchImage; at += 4) birch += word_line(at, 0);
    zvtest::make_dirs(dir_.file("install") + "/nvramdefs/default");
    // Puts back the K7X template that the round-trip step deleted. Without it the first save here
    // would end with 194.
    install_file("nvramdefs/brdcfg.dat", k7x);
    install_file("nvramdefs/default/bcf_cna_birch.dat", birch);
    const struct {
      const char* what;
      int (*save)(const std::string&);
    } saves[] = {
        {"K7X", [](const std::string& f) { return SaveAdapterBrdCfgToDatFile(listed(kK7x0), f.c_str()); }},
        {"Birch", [](const std::string& f) { return SaveBirchAdapterBrdCfgToDatFile(listed(kBirchA0), f.c_str(), 0x71); }},
    };
    for (const auto& s : saves) {
      SCOPED_TRACE(s.what);
      const std::string whole = dir_.file("whole.dat");
      int saved = -1;
      std::string out;
      {
        Capture c;
        // A plain save first, to show that it works and to learn the length of a complete file.
        saved = s.save(whole);
        out = c.take();
      }
      ASSERT_EQ(saved, 0) << out;
      const std::size_t size = zvtest::read_file(whole).size();
      // Half of that length is handed over as the file-size limit, so that the save starts writing
      // and breaks off part way.
      zvtest::expect_saves_harm_nothing(
          dir_,
          [&](const std::string& path) {
            Capture quiet;
            return s.save(path);
          },
          size / 2, [] { zvsim::DriverLog::clear(); });
    }
  }

  // The image has two parts with a checksum each: 0 to 0x11FF with its field at 8, and 0x1200 to
  // 0xEDFF with its field at 0x1208. The function stamps both and returns the second.
  void PepAndFcBoardChecksums() {
    Bytes image(0xF000);
    // A pattern of varying bytes, 7, 20, 33 and so on, so that sums of 0 can come only from the
    // stamped fields.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 13 + 7);
    const std::uint32_t serdes = ComputeFCBoardConfigAreaChecksum(image.data(), 0xF000, 8, 0x1200, 0x1208, 0xEE00);
    EXPECT_EQ(sum32(image, 0x1200), 0u);
    std::uint32_t rest = 0;
    for (std::size_t i = 0x1200; i < 0xEE00; i += 4) rest += le32(image, i);
    EXPECT_EQ(rest, 0u);
    EXPECT_EQ(le32(image, 0x1208), serdes);
    // Fields past a short image are left alone.
    Bytes small(16, 1);
    ComputeFCBoardConfigAreaChecksum(small.data(), 16, 8, 0x1200, 0x1208, 0xEE00);
    // Only the first field fits into 16 bytes. The three other dwords of 0x01010101 are summed and
    // the field holds the negative of that.
    EXPECT_EQ(le32(small, 8), 0u - 0x01010101u * 3);

    const std::string file = dir_.file("pep.dat");
    zvtest::write_file(file, "Signature [0-FFFFFFFFh] = 5F4C545Fh\r\n");
    zvsim::DriverLog::clear();
    Capture quiet;
    EXPECT_EQ(UpdatePEPBrdCfgFromDatFile(listed(kK7x0), file.c_str()), 121);
    EXPECT_EQ(ZMFGUpdatePEPBoardConfigFromFileToHBAPort(listed(kK7x0), file.c_str(), 7), 211);
    EXPECT_EQ(ZMFGUpdatePEPBoardConfigFromFileToAllHBAs(file.c_str(), 7), 8) << "no chip-25 port";
    // The unreadable file is reported with 1 although no port would fit either, so the file is
    // looked at before the ports.
    EXPECT_EQ(ZMFGUpdatePEPBoardConfigFromFileToAllHBAs("/nonexistent.dat", 7), 1);
    EXPECT_TRUE(writes().empty());
  }

  void IscsiDriverRegionErase() {
    SDMDevice* k7x = listed(kK7x0);
    // Erased flash reads as 0xFF. The region must hold something else beforehand, or the erase
    // could not be told from doing nothing.
    ASSERT_NE(region(k7x, 0x6E), Bytes(0x1000, 0xFF));
    zvsim::DriverLog::clear();
    // The wait is measured on the virtual clock that SetUp installed, so the five seconds cost the
    // test no real time.
    const std::uint64_t before = clock_.monotonic_ms();
    {
      // Through the command line's manufacturing row (-zmfgoem all --dre),
      // which takes no file.
      const zvcli::MfgOperation* dre = zvcli::find_mfg_operation(70);
      ASSERT_NE(dre, nullptr);
      Capture quiet;
      EXPECT_EQ(dre->all(nullptr, 2), 0);
    }
    EXPECT_EQ(region(k7x, 0x6E), Bytes(0x1000, 0xFF));
    EXPECT_EQ(writes(), (std::map<std::string, int>{{"ZV71000001", 1}})) << "one write for the two-port adapter";
    EXPECT_EQ(clock_.monotonic_ms() - before, 5000u) << "one 5-second wait, on the virtual clock";
    zvsim::DriverLog::clear();
    Capture quiet;
    // A port and a selector that do not belong together give the wrapper's 1901, in both
    // directions. The erase without a wrapper answers 121 for the wrong chip.
    EXPECT_EQ(ZMFGEraseiSCSIDriverRegionHBAPort(k7x, 3), 1901);
    EXPECT_EQ(ZMFGEraseiSCSIDriverRegionHBAPort(listed(kBirchA0), 2), 1901);
    EXPECT_EQ(EraseiSCSIDriverUseRegion(listed(kBirchA0)), 121);
    EXPECT_EQ(ZMFGEraseiSCSIDriverRegionAllHBAs(3), 8);
    EXPECT_TRUE(writes().empty());
  }

  // A write the driver refuses is said and answered as the erase's failure,
  // not as the driver's status (whose low byte would be the exit code).
  void AFailedEraseIsReported() {
    // Needs the region as composed, so this step runs before the one that really erases it.
    SDMDevice* k7x = listed(kK7x0);
    zvsim::Faults::set(zvsim::Request::flash_write(0x6E), {.status = 9});
    Capture out;
    EXPECT_EQ(EraseiSCSIDriverUseRegion(k7x), 1901);
    // Cleared straight after the call, so that the erase in the next step can succeed.
    zvsim::Faults::clear(zvsim::Request::flash_write(0x6E));
    EXPECT_THAT(out.take(), HasSubstr("Unable to erase the iSCSI driver region of HBA instance " +
                                      std::to_string(k7x->DeviceNumber)));
    EXPECT_NE(region(k7x, 0x6E), Bytes(0x1000, 0xFF)) << "nothing of the refused write landed";
  }

  // The boot flags of ports 1 and 2 as composed (0x0181, 0x0283), then
  // written ones for port 1. Erased flags and a port number the table has no
  // place for read as the highest mode: such a port may boot from SAN.
  void IscsiBootModeByPort() {
    SDMDevice* first = listed(kK7x0);
    SDMDevice* second = listed(kK7x1);
    // 0x55 is no mode, so a call that reports success without filling the byte is noticed. It is
    // set again before the calls whose result might otherwise repeat the last one.
    std::uint8_t mode = 0x55;
    ASSERT_EQ(GetiSCSIBootConfigInfo(first, &mode), 0);
    EXPECT_EQ(mode, 1);
    ASSERT_EQ(GetiSCSIBootConfigInfo(second, &mode), 0);
    EXPECT_EQ(mode, 2);
    Bytes original = region(first, 0x65);
    ASSERT_GE(original.size(), 0x1000u);
    // In these cases the mode is the high byte of the flags, held to at most 4: 0x0200 gives 2,
    // while 0x0700 and the erased 0xFFFF both give 4.
    struct Case {
      std::uint16_t flags;
      std::uint8_t mode;
    } const cases[] = {{0x0000, 0}, {0x0200, 2}, {0x0400, 4}, {0x0700, 4}, {0xFE00, 4}, {0xFF00, 4}, {0xFFFF, 4}};
    for (const Case& c : cases) {
      // Each case starts from the original region, so only the two flag bytes of port 1, low byte
      // first at 0x3B0, differ.
      Bytes params = original;
      params[0x3B0] = static_cast<std::uint8_t>(c.flags);
      params[0x3B1] = static_cast<std::uint8_t>(c.flags >> 8);
      ASSERT_EQ(AppUpdateOptionRomEx2(first, params.data(), 0x65, static_cast<std::uint32_t>(params.size()), 0), 0u);
      mode = 0x55;
      ASSERT_EQ(GetiSCSIBootConfigInfo(first, &mode), 0);
      EXPECT_EQ(mode, c.mode) << std::hex << c.flags;
    }
    // Puts the composed flags back before the remaining checks.
    ASSERT_EQ(AppUpdateOptionRomEx2(first, original.data(), 0x65, static_cast<std::uint32_t>(original.size()), 0), 0u);
    // Port 5 of an adapter: no flags of its own.
    AdapterEntry* entry = FindAdapterInAdapterListBySDMDevice(second);
    ASSERT_NE(entry, nullptr);
    const auto number = entry->PortNumber;
    // Changes the engine's own entry and not a copy, so the number is restored below. The checks
    // between are EXPECTs and cannot skip that.
    entry->PortNumber = 5;
    mode = 0x55;
    EXPECT_EQ(GetiSCSIBootConfigInfo(second, &mode), 0);
    EXPECT_EQ(mode, 4);
    entry->PortNumber = number;
    // A region too short for the port's flags: erased flags, the same mode.
    {
      static zv::optrom::SdFlashCalls calls;
      g_real = &zv::optrom::sd_flash_calls();
      calls = *g_real;
      calls.get_layout = shrunk_layout;
      calls.get_region = shrunk_read;
      // Aims the shrunk calls at the boot region. Its reported 0x100 bytes end before the flags at
      // 0x3B0. The default of 0x71 is set again afterwards.
      g_shrunk = 0x65;
      zv::optrom::set_sd_flash_calls(&calls);
      mode = 0x55;
      EXPECT_EQ(GetiSCSIBootConfigInfo(first, &mode), 0);
      EXPECT_EQ(mode, 4);
      zv::optrom::set_sd_flash_calls(nullptr);
      g_shrunk = 0x71;
    }
    // Refusals leave the caller's byte alone.
    mode = 0x55;
    EXPECT_EQ(GetiSCSIBootConfigInfo(nullptr, &mode), 8);
    EXPECT_EQ(GetiSCSIBootConfigInfo(first, nullptr), 8);
    EXPECT_EQ(GetiSCSIBootConfigInfo(chip19(), &mode), 121) << "a K7X chip without FCoE";
    // After three refusals the byte is still the 0x55 set before them.
    EXPECT_EQ(mode, 0x55);
  }

  // The payload updates act only on chip-25 ports with selector 7 or 8: on
  // this host every port is refused without a message and nothing is
  // written; a file that cannot be opened stops before any port.
  void PayloadUpdatesLeaveOtherChipsAlone() {
    const std::vector<Bytes> flash = flashes();
    const std::string file = dir_.file("pep.dat");
    zvtest::write_file(file, "Signature [0-FFFFFFFFh] = 5F4C545Fh\r\n");
    zvsim::DriverLog::clear();
    {
      Capture out;
      // Selectors 7 and 8 fail on the chip and 2 and 3 on the selector as well. Both kinds get the
      // same 8.
      for (int selector : {7, 8, 2, 3})
        for (const char* p : {kK7x0, kBirchA0, kCedar0}) {
          EXPECT_EQ(UpdateAdapterPEPBoardConfigFromFile(listed(p), file.c_str(), 0, selector), 8) << p;
          EXPECT_EQ(UpdateAdapterFCBoardConfigFromFile(listed(p), file.c_str(), 0, selector), 8) << p;
        }
      EXPECT_EQ(UpdateAdapterPEPBoardConfigFromFile(nullptr, file.c_str(), 0, 7), 8);
      EXPECT_EQ(UpdateAdapterPEPBoardConfigFromFile(listed(kK7x0), nullptr, 0, 7), 8);
      // No eligible port: nothing done, and each says so.
      EXPECT_EQ(UpdatePEPBoardConfigFromFileCmdLineToAllHBAs(file.c_str(), 7), 8);
      EXPECT_EQ(UpdatePEPBoardConfigFromFileToAllHBAs("pep.dat", 7), 8);
      EXPECT_EQ(UpdateFCBoardConfigFromFileToAllHBAs("fc.dat", 8), 8);
      EXPECT_EQ(CompareFCBoardConfigVersion(nullptr, file.c_str()), PEP_VERSION_NOT_NEWER);
      // The three runs over all adapters print the line once each. The single-port calls and the
      // comparison must add none, or the count would be higher.
      EXPECT_EQ(zvtest::count(out.take(), "No compatible HBA(s) found in current system !"), 3);
    }
    {
      Capture out;
      PEPBrdCfgVersion v{};
      // Reading the file for a port of the wrong chip does print a reason and answers 121, unlike
      // the silent 8 of the updates above.
      EXPECT_EQ(ReadPEPBoardConfigBufferFromFile(listed(kK7x0), file.c_str(), &v, 7), 121);
      EXPECT_THAT(out.take(), HasSubstr("This feature is not supported on this HBA (Instance"));
    }
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(flashes(), flash);
  }

  // A data file that holds no field is as empty as one of no bytes: the
  // board configuration and user-info updates of every family answer 13,
  // say why, and write nothing. The user-info area also takes no line of
  // stray bytes that happens to hold a bracket.
  void DataFilesWithoutAFieldAreEmpty() {
    const std::string stray("\x8f\x13\xe2[\x02\xfe\x91 \x7f\x01=\x05\x06 ab\n\x9c\x11 [\xd4]\xff\n");
    // The NUL files are built from a count and a character, since a string made from a literal
    // would end at its first NUL. The commands are listed for each file because the stray bytes
    // are tried with the user-info update alone.
    const struct {
      const char* what;
      std::string bytes;
      std::vector<const char*> commands;
    } files[] = {
        {"one NUL", std::string(1, '\0'), {"--cfl", "--uil"}},
        {"a lone line end", "\n", {"--cfl", "--uil"}},
        {"comments only", "; board configuration\r\n;\r\n", {"--cfl", "--uil"}},
        {"a run of NULs", std::string(65536, '\0'), {"--cfl", "--uil"}},
        {"stray bytes", stray, {"--uil"}},
    };
    // Pairs each family's option with one port's device number as text, the form in which the
    // command line takes it.
    std::vector<std::pair<const char*, std::string>> ports;
    for (const auto& [family, port] : {std::pair{"-k7x", kK7x0}, {"-bch", kBirchA0}, {"-cdr", kCedar0}})
      ports.emplace_back(family, std::to_string(listed(port)->DeviceNumber));
    const std::vector<Bytes> flash = flashes();
    zvsim::DriverLog::clear();
    for (const auto& f : files) {
      const std::string path = dir_.file("empty" + std::to_string(++files_) + ".dat");
      zvtest::write_file(path, f.bytes);
      for (const char* command : f.commands)
        for (const auto& [family, port] : ports) {
          SCOPED_TRACE(std::string(f.what) + " " + command + " " + family);
          // Goes through the whole command line, so the exit code is checked along with the
          // message. The files, commands and families make 27 runs.
          const auto [rc, out] = command_line({family, "-zmfgoem", port, command, path});
          EXPECT_EQ(rc, 13) << out;
          EXPECT_THAT(out, HasSubstr("Selected file (" + path + ") appears to be corrupted!"));
        }
    }
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(flashes(), flash);
  }

  void LayoutTableWriters() {
    const std::string file = dir_.file("flt.dat");
    zvtest::write_file(file, "Signature [0-FFFFFFFFh] = 3474464Fh\r\nChecksum [0-FFFFh] = 0\r\n");
    zvsim::DriverLog::clear();
    {
    Capture quiet;
    // The Cedar wrapper admits its port and writes nothing.
    EXPECT_EQ(ZMFGUpdateFlashLayOutTableFromFileToHBAPort(listed(kCedar0), file.c_str(), 6), 1805);
    EXPECT_EQ(ZMFGUpdateFlashLayOutTableFromFileToHBAPort(listed(kK7x0), file.c_str(), 3), 1805) << "not the family";
    EXPECT_EQ(ZMFGUpdateFlashLayOutTableFromFileToHBAPort(listed(kBirchA0), file.c_str(), 5), 1805) << "no family";
    EXPECT_EQ(UpdateK7XFlashLayoutTableFromDatFile(chip19(), file.c_str()), 121);
    EXPECT_EQ(UpdateBirchFlashLayoutTableFromDatFile(listed(kK7x0), file.c_str()), 121);
    EXPECT_EQ(ZMFGUpdateFlashLayoutTableFromFileToAllHBAs(file.c_str(), 6), 360) << "the Cedar port fails";
    }
    // The table builds; the simulated driver refuses the layout table's
    // write, which is reported and leaves the flash as it was.
    Capture out;
    EXPECT_EQ(UpdateBirchFlashLayoutTableFromDatFile(listed(kBirchA0), file.c_str()), 1805);
    // The 2 in the text is the device number of this port on this host, so changing the boards in
    // SetUp changes the expected message.
    EXPECT_EQ(out.take(),
              "Updating flash layout table of HBA instance 2 (ZV8362)...\nUnable to update Flash Layout Table of HBA 2. "
              "Error 0x20000066 (Command not supported)!\n");
    EXPECT_TRUE(writes().empty());
  }
};

// One host a process: the steps run in turn, each on the flash the one
// before left.
TEST_F(BoardConfig, RegionsAreSavedUpdatedAndRefused) {
  TheComposedRegionsReadBackIntoTheirParts();
  K7xUpdatesKeepTheAdaptersMacsAndIdentity();
  // Deletes the K7X save template when it is done, so a step that saves a K7X board after this one
  // has to install it again.
  K7xSaveThenUpdateLeavesTheFlashAsItWas();
  BirchUpdateKeepsSixteenSlotsAndSealsTheImage();
  RefusalsLeaveTheFlashAsItWas();
  ARegionShorterThanItsImageIsRefusedBeforeAnythingIsRead();
  AnUnknownRegionSizeIsSaid();
  // Must stay ahead of the step on the feature mask, which leaves this adapter unable to answer
  // its personality with 0.
  FeatureAreaFromADataFileCarriesItsOwnSeal();
  AllAdapterWrappersWriteEachAdapterOnce();
  BinaryRegionUpdates();
  BinaryUpdateRefusesBrokenLayouts();
  LayoutTableWriters();
  PersonalityNeedsTheDualFeatureMask();
  EnodeMacsByPortParity();
  SaveAllNamesEachAdaptersFileSafely();
  SavesLeaveWhatStoodThereAlone();
  PepAndFcBoardChecksums();
  // The refused erase comes before the real one, because it checks that the region still holds
  // data.
  AFailedEraseIsReported();
  IscsiDriverRegionErase();
  IscsiBootModeByPort();
  PayloadUpdatesLeaveOtherChipsAlone();
  DataFilesWithoutAFieldAreEmpty();
}

}  // namespace
