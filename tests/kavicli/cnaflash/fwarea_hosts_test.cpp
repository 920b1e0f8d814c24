// The firmware-area engine on simulated boards of each chip type: versions
// read from their composed regions and from data files, merges and builders
// over the regions as read, and saves through an installed template tree.
// One host a process: its steps run in turn in one test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cnaflash/fwarea/boardcfg.h"
#include "cnaflash/fwarea/template.h"
#include "cnaflash/fwarea/validate.h"
#include "cnaflash/fwarea/versions.h"
#include "cnaflash/fwarea/walk.h"
#include "core/prefs.h"
#include "core/print.h"
#include "engine_hosts.h"
#include "fwarea_rows.h"
#include "optrom/regionio.h"

namespace {

using namespace enginetest;
using namespace fwareatest;
using ::testing::HasSubstr;

// The boards' port names. SetUp derives a board's node name from its port name by putting 0 in the
// second character, so 21:00:02:5a:1e:71:00:00 gets the node name 20:00:02:5a:1e:71:00:00.
constexpr const char* k25xx = "21:00:02:5a:1e:71:00:00";
constexpr const char* kEbbard = "21:00:02:5a:1e:72:00:00";
constexpr const char* kBirch = "21:00:02:5a:1e:73:00:00";
constexpr const char* kChip24 = "21:00:02:5a:1e:74:00:00";
constexpr const char* kDorrit = "21:00:02:5a:1e:75:00:00";

// Builds one simulated host with five boards and gives the steps their helpers. A step picks its
// board by port name through listed(), so the names must differ. The engine keeps the versions it
// read between calls, which is why the steps free them or rely on them on purpose.
class FwAreaBoards : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    using zvsim::fixtures::Adapter;
    using zvsim::fixtures::Function;
    // The preload and serdes strings are the versions the board's regions are composed with. The
    // steps repeat them as numbers, so changing one here means changing the expected values below
    // as well.
    struct Board {
      const char* serial;
      std::uint16_t device;
      std::uint16_t subsystem;
      const char* profile;
      const char* pci;
      const char* wwpn;
      const char* preload;
      const char* serdes;
    } const boards[] = {
        {"ZV71000001", 0x2532, 0x0242, "25xx", "0000:71:00", k25xx, "1.2.3", "1.10.0"},
        {"ZV72000001", 0x8001, 0x0243, "converged", "0000:72:00", kEbbard, "3.1.0", "2.4.0"},
        {"ZV73000001", 0x8031, 0x0244, "birch", "0000:73:00", kBirch, "4.0.2", "1.9.7"},
        {"ZV74000001", 0x2031, 0x0245, "27xx", "0000:74:00", kChip24, "4.1.0", "1.9.0"},
        {"ZV75000001", 0x2261, 0x0246, "27xx", "0000:75:00", kDorrit, "1.10.0", "2.0.1"},
    };
    zvsim::fixtures::HostDescription d;
    std::string rows;
    int n = 0;
    for (const Board& b : boards) {
      Adapter a(b.serial, "ZVB");
      a.device(b.device).subsystem(b.subsystem).pci(b.pci).set("profile", b.profile);
      a.set("versions", {{"preload", b.preload}, {"serdes", b.serdes}});
      std::string node = b.wwpn;
      // A copy is changed here; b.wwpn itself still goes to Function::fc as the port name.
      node[1] = '0';
      const std::string id = "f" + std::to_string(n);
      a.add(Function::fc(id, node, b.wwpn));
      d.add(a);
      // The increment stands here, after id was built, so that name and number stay in step: f0
      // goes with 60 and f4 with 64.
      d.fc_port(id, 60 + static_cast<std::uint64_t>(n++));
      rows += board_row(b.subsystem, kMaker);
    }
    use(d);
    properties(rows);
    rebuild();
  }
  // The engine's version records and buffers outlive the calls that fill them, so they are
  // released here before the base class takes the host down.
  void TearDown() override {
    FreeFwPreloadVersion();
    FreeSerdesVersion();
    FreeOptionRomBufferReadFromFile();
    FreeOptionRomRegionBuffer();
    EngineHosts::TearDown();
  }
  // Reads a region in two calls, first its size and then its bytes into a buffer of that size. A
  // failure of either call gives an empty vector, so callers check the size before they index into
  // it.
  static Bytes region(SDMDevice* port, std::uint32_t code) {
    std::uint32_t size = 0;
    if (GetOptionROMRegionSize(port, code, &size) != 0) return {};
    Bytes b(size, 0);
    if (GetOptionROMRegionData(port, b.data(), code, &size) != 0) return {};
    return b;
  }
  // Writes the rows to a fresh file, d1.dat, d2.dat and so on, so a path returned earlier in a
  // step keeps its contents.
  std::string file(const std::vector<Row>& r) {
    const std::string path = dir_.file("d" + std::to_string(++files_) + ".dat");
    zvtest::write_file(path, text_of(r));
    return path;
  }

  void VersionsComeFromTheComposedRegions() {
    const struct {
      const char* wwpn;
      int preload[3];
      // On the first two boards the third number repeats the minor instead of following the
      // version string: 1.10.0 is expected as 1, 10, 10 and 2.4.0 as 2, 4, 4. The other three keep
      // their own, as in 1.9.7.
      int serdes[3];
      int entries;
      // Whether the adapter's preload version carries the subsystem IDs; where it is false, both
      // ID fields must read 0.
      bool ids;
    } cases[] = {
        {k25xx, {1, 2, 3}, {1, 10, 10}, 12, false},
        {kEbbard, {3, 1, 0}, {2, 4, 4}, 12, false},
        {kBirch, {4, 0, 2}, {1, 9, 7}, 24, true},
        {kChip24, {4, 1, 0}, {1, 9, 0}, 24, true},
        {kDorrit, {1, 10, 0}, {2, 0, 1}, 24, true},
    };
    for (const auto& c : cases) {
      SDMDevice* port = listed(c.wwpn);
      ASSERT_NE(port, nullptr) << c.wwpn;
      const zvfwarea::Ids ids = zvfwarea::adapter_ids(port);
      ASSERT_EQ(GetFwPreloadVersionFromAdapter(port), 0) << c.wwpn;
      const FwPreloadVersion* p = GetFwPreloadVersion();
      EXPECT_EQ(p->hbaMajor, c.preload[0]) << c.wwpn;
      EXPECT_EQ(p->hbaMinor, c.preload[1]) << c.wwpn;
      EXPECT_EQ(p->hbaSubminor, c.preload[2]) << c.wwpn;
      EXPECT_EQ(p->ssvid, c.ids ? ids.vendor : 0) << c.wwpn;
      EXPECT_EQ(p->ssdid, c.ids ? ids.device : 0) << c.wwpn;
      EXPECT_EQ(GetOptionRomRegionBuffer(), nullptr) << "freed after the read";
      ASSERT_EQ(GetSerdesVersionFromAdapter(port), 0) << c.wwpn;
      const SerdesVersion* s = GetSerdesVersion();
      EXPECT_EQ(s->hbaMajor, c.serdes[0]) << c.wwpn;
      EXPECT_EQ(s->hbaMinor, c.serdes[1]) << c.wwpn;
      EXPECT_EQ(s->hbaSubminor, c.serdes[2]) << c.wwpn;
      EXPECT_EQ(s->entryCount, c.entries) << c.wwpn;
      // Without this the next board's checks could pass on numbers left by the previous one.
      FreeFwPreloadVersion();
      FreeSerdesVersion();
    }
    Capture out;
    EXPECT_EQ(DisplayAdapterFwPreloadTablesVersion(listed(kDorrit)), 0);
    EXPECT_EQ(DisplayAdapterSerdesTablesVersion(listed(k25xx)), 0);
    EXPECT_EQ(DisplayAdapterFwPreloadTablesVersion(nullptr), 8);
    const std::string text = out.take();
    EXPECT_THAT(text, HasSubstr("Current firmware preload table version of HBA instance"));
    // Versions are printed in hexadecimal, so the 1.10.0 of kDorrit shows as v1.a.0.
    EXPECT_THAT(text, HasSubstr("is  v1.a.0"));
    EXPECT_THAT(text, HasSubstr("Current serdes table version of HBA instance"));
    // The serdes line stops after the minor: the 1.10.0 of k25xx ends in v1.a and the line end,
    // with no third number.
    EXPECT_THAT(text, HasSubstr("is  v1.a\n"));
    EXPECT_THAT(text, HasSubstr("Unable to locate the specified HBA!"));
    EXPECT_EQ(GetFwPreloadVersion(), nullptr) << "freed after the display";

    // A display that cannot read the version says so, in XML mode as the
    // status element of the answer.
    SDMDevice chip13 = *listed(k25xx);
    // Only the copy gets the other device ID. The listed device stays as it was, since later steps
    // look up k25xx again.
    chip13.DeviceChipProperty.DeviceID = 0x8432;
    const struct {
      const char* what;
      int (*display)(SDMDevice*);
      const char* line;
    } failing[] = {
        {"preload", DisplayAdapterFwPreloadTablesVersion, "Unable to retrieve preload table version of HBA instance"},
        {"serdes", DisplayAdapterSerdesTablesVersion, "Unable to retrieve serdes table version of HBA instance"},
    };
    for (const auto& f : failing) {
      for (const int xml : {0, 1}) {
        bXmlOutPut = xml;
        Capture failed;
        EXPECT_EQ(f.display(&chip13), 121) << f.what;
        const std::string said = failed.take();
        // The flag is global, so it goes back to 0 as soon as the output is taken; otherwise later
        // displays would print XML too.
        bXmlOutPut = 0;
        EXPECT_THAT(said, HasSubstr(f.line)) << f.what << " xml " << xml;
        if (xml != 0) EXPECT_THAT(said, HasSubstr("<Status> 1 </Status>")) << f.what;
      }
    }
  }

  void FileVersionsCompareWithTheAdapters() {
    SDMDevice* port = listed(k25xx);
    const zvfwarea::Ids ids = zvfwarea::adapter_ids(port);
    // The seal is the negated sum of the table's words, so that the 28 bytes with the seal in
    // place sum to zero. Version 1.2.4 enters that sum as the word 0x00010204, subminor lowest.
    // The seal must be computed from the same values as the rows on the next line.
    const std::uint32_t seal = preload_25xx_seal(0xCABA3821, 0xFFFF, ids.device, 1, 2, 4);
    const std::string preload = file(preload_25xx(0xCABA3821, seal, 0xFFFF, ids.device, 1, 2, 4));
    ASSERT_EQ(GetFwPreloadVersionFromFile(port, preload.c_str()), 0);
    ASSERT_EQ(GetFwPreloadVersionFromAdapter(port), 0);
    // The two comparisons run in opposite directions: this one is negative when the adapter is
    // older, while CompareSerdesTableVersion further down is negative when the file is older.
    EXPECT_LT(CompareFwPreloadVersion(), 0) << "adapter 1.2.3, file 1.2.4";
    EXPECT_EQ(GetFwPreloadSignatureFromFile(), 0xCABA3821u);
    {
      Capture out;
      PrintFwPreloadVersionFromFile(port);
      PrintFwPreloadVersionFromAdapter(port);
      const std::string text = out.take();
      EXPECT_THAT(text, HasSubstr("Firmware Preload Table (File): \n\tCurrent Version: v1.2.4"));
      EXPECT_THAT(text, HasSubstr("Adapter Firmware Preload Table: \n\tCurrent Version: v1.2.3"));
    }
    // A file that fails validation passes its status on.
    const std::string foreign = file(preload_25xx(0xCABA3821, seal, 0x1077, ids.device, 1, 2, 4));
    EXPECT_EQ(GetFwPreloadVersionFromFile(port, foreign.c_str()), 11);

    // The checksum row stays 0 here, and the version read still succeeds, unlike the preload file
    // above, which is given its seal.
    const std::string serdes = file(serdes_43(0x5343465A, 1, 9, 16));
    ASSERT_EQ(GetSerdesVersionFromFile(port, serdes.c_str()), 0);
    ASSERT_EQ(GetSerdesVersionFromAdapter(port), 0);
    EXPECT_EQ(GetSerdesVersion()->fileMinor, 9) << "kept over the adapter read";
    // The minors compare as numbers, 9 below 10; as text, 1.9 would sort after 1.10.
    EXPECT_LT(CompareSerdesTableVersion(), 0) << "file 1.9 is older than adapter 1.10";
  }

  void MergesWorkOnTheRegionsAsRead() {
    SDMDevice* port = listed(k25xx);
    const zvfwarea::Ids ids = zvfwarea::adapter_ids(port);
    Bytes d = region(port, 19);
    ASSERT_EQ(d.size(), 0x10000u);
    // Vendor 0xFFFF and device 0 act as wildcards for the merge, which puts the board's own IDs in
    // their place. The checksum row is 0, so the zero sum checked below shows that the merge
    // sealed the 28 bytes itself.
    const std::string wild = file(preload_25xx(0xCABA3821, 0, 0xFFFF, 0, 2, 0, 0));
    ASSERT_EQ(updateFwAreaBuffer(port, wild.c_str(), d.data(), static_cast<int>(d.size()), 19), 0);
    EXPECT_EQ(word_sum(d, 0, 28), 0u);
    EXPECT_EQ(d[8] | d[9] << 8, ids.vendor);
    EXPECT_EQ(d[10] | d[11] << 8, ids.device);
    // The major version at 0x1A comes from the file, 2, and replaces the adapter's 1.
    EXPECT_EQ(d[0x1A], 2);
    // The merge changed d in place, so the next case starts from a new read.
    d = region(port, 19);
    const std::string foreign = file(preload_25xx(0xCABA3821, 0, 0x1077, 0, 2, 0, 0));
    EXPECT_EQ(updateFwAreaBuffer(port, foreign.c_str(), d.data(), static_cast<int>(d.size()), 19), 11);
    Bytes s = region(port, 43);
    ASSERT_FALSE(s.empty());
    // The vendor is the board's own and only the device ID is 0xFFFF, yet this serdes merge is
    // refused with 11, the status the preload merge gives for a foreign vendor.
    const std::string serdes = file({num("Signature", 32, 0x5343465A), num("Subsystem Vendor ID", 16, ids.vendor),
                                     num("Subsystem Device ID", 16, 0xFFFF), num("Checksum", 32, 0)});
    EXPECT_EQ(updateFwAreaBuffer(port, serdes.c_str(), s.data(), static_cast<int>(s.size()), 43), 11);

    SDMDevice* birch = listed(kBirch);
    const zvfwarea::Ids bids = zvfwarea::adapter_ids(birch);
    Bytes b = region(birch, 186);
    ASSERT_EQ(b.size(), 0x3000u);
    const std::string board = file(board_cfg({.vendor = bids.vendor, .device = bids.device}));
    // The general merge refuses region 186 with 35, although the file carries the board's IDs; the
    // Birch builder below accepts the very same file.
    EXPECT_EQ(updateFwAreaBuffer(birch, board.c_str(), b.data(), static_cast<int>(b.size()), 186), 35);
    // Read again so that the builder starts from the board's bytes, whatever the refused merge
    // left in b.
    b = region(birch, 186);
    ASSERT_EQ(updateBirchFCBoardCfgBuffer(birch, board.c_str(), b.data(), static_cast<int>(b.size()), 186), 0);
    // The region holds two parts with a checksum each, the board part up to 0x800 and the serdes
    // part from there on, so the two sums must come to zero separately.
    EXPECT_EQ(word_sum(b, 0, 0x800), 0u);
    EXPECT_EQ(word_sum(b, 0x800, 0x814), 0u);
    Bytes c = region(birch, 113);
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(updateBirchBoardConfigBuffer(birch, file({num("Signature", 32, 7), num("Checksum", 32, 0)}).c_str(),
                                           c.data(), static_cast<int>(c.size()), 113),
              0);
  }

  void SavesGoThroughTheInstalledTemplates() {
    SDMDevice* port = listed(k25xx);
    const zvfwarea::Ids ids = zvfwarea::adapter_ids(port);
    const std::string install = TCLIGetInstallationDir();
    char path[kFwAreaTemplatePath];
    // This lookup has to run before lay_templates: it shows that an empty tree gives 194.
    EXPECT_EQ(FindFWAreaTemplateDir(path, ids.device, ids.vendor, FA_TEMPLATE_PRELOAD_25XX), 194);
    lay_templates(install, Scheme::common, ids.vendor, ids.device);
    lay_templates(install, Scheme::own, ids.vendor, ids.device);
    lay_templates(install, Scheme::other, 0x1077, ids.device);
    // The template now exists both beside the others and under the device ID, and the path checked
    // below shows that the one under the device ID wins.
    ASSERT_EQ(FindFWAreaTemplateDir(path, ids.device, ids.vendor, FA_TEMPLATE_PRELOAD_25XX), 0);
    char device[16];
    std::snprintf(device, sizeof device, "x%04x", ids.device);
    EXPECT_EQ(std::string(path), install + "/nvramdefs/" + device + "/fwarea.dat");
    char other[kFwAreaTemplatePath];
    ASSERT_EQ(FindFWAreaTemplateDir(other, ids.device, 0x1077, FA_TEMPLATE_FC_BOARD_CFG_27XX), 0);
    EXPECT_EQ(std::string(other), install + "/nvramdefs/x1077/" + device + "/fbc27xx.dat");
    // No directory was laid for device 0x9999, so the lookup falls back to the common file
    // directly under nvramdefs.
    ASSERT_EQ(FindFWAreaTemplateDir(other, 0x9999, 0x1077, FA_TEMPLATE_SERDES_32), 0);
    EXPECT_EQ(std::string(other), install + "/nvramdefs/serdes_table_32.dat");

    Bytes d = region(port, 19);
    ASSERT_EQ(ValidateFwAreaBufferForSaveToFileOperation(port, path, d.data(), static_cast<int>(d.size()), 19), 0);
    const std::string saved = dir_.file("saved.dat");
    ASSERT_EQ(WriteFwAreaBufferToFile(d.data(), path, saved.c_str(), ids.device, ids.vendor,
                                      static_cast<std::uint32_t>(d.size())),
              0);
    const std::string text = zvtest::read_file(saved);
    // This line is not region data: it is the template's comment row, carried over into the saved
    // file.
    EXPECT_THAT(text, HasSubstr("; firmware preload table\r\n"));
    EXPECT_THAT(text, HasSubstr("Signature [0-FFFFFFFFh] = CABA3821\r\n"));
    // The template's own version rows are 0, so the 1 and 2 found here come from the region of the
    // board, which was composed as 1.2.3.
    EXPECT_THAT(text, HasSubstr("File Version Major [0-FFh] = 1\r\n"));
    EXPECT_THAT(text, HasSubstr("File Version Minor [0-FFh] = 2\r\n"));
    // The saved file validates for the same board and reads back its version.
    Bytes image(0x10000, 0);
    EXPECT_EQ(ValidateFirmwareDataFile(port, 19, saved.c_str(), image.data(), 0x10000), 0);
    ASSERT_EQ(GetFwPreloadVersionFromFile(port, saved.c_str()), 0);
    // The 3 has gone from the region through the saved text and back, which closes the round trip.
    EXPECT_EQ(GetFwPreloadVersion()->fileSubminor, 3);
  }

  int files_ = 0;
  static inline int states_ = 0;
  // The counter is static, so it goes on over fixture objects and a new one gets a new state file
  // name. dir_ comes from the base class and therefore exists before this member is initialised.
  zvsim::fixtures::ScopedEnv own_state_{"ZV_SIM_STATE", dir_.file("state" + std::to_string(++states_))};
};

// The order matters: the save step needs a tree without templates at its start, so nothing before
// it may lay them. A failed ASSERT leaves only the step it stands in, and the following steps
// still run.
TEST_F(FwAreaBoards, VersionsMergesBuildersAndSavesOnEachChip) {
  VersionsComeFromTheComposedRegions();
  FileVersionsCompareWithTheAdapters();
  MergesWorkOnTheRegionsAsRead();
  SavesGoThroughTheInstalledTemplates();
}

}  // namespace
