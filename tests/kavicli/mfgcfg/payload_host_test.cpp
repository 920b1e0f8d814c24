// The version-gated PEP and FC board configuration updates on two chip-25
// boards and a 25xx board: each board's payload file is looked up under its
// own subsystem IDs, a file no newer than the adapter is refused with its
// notice, a version that cannot be read is that failure (never "newer"),
// and the flash stays as it was whenever nothing may be written.
// One host a process: its steps run in turn in one test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../cnaflash/fwarea_rows.h"
#include "cli/request.h"
#include "cnaflash/fwarea/versions.h"
#include "cnaflash/fwarea/walk.h"
#include "core/prefs.h"
#include "engine_hosts.h"
#include "mfgcfg/board/enode.h"
#include "mfgcfg/board/payload.h"
#include "optrom/crbpep.h"
#include "optrom/regionio.h"
#include "zvsim/log.h"

namespace {

using namespace enginetest;
using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kDorritA = "21:00:02:5a:1e:75:00:00";
constexpr const char* kDorritB = "21:00:02:5a:1e:76:00:00";
constexpr const char* k25xx = "21:00:02:5a:1e:77:00:00";

class PayloadBoards : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    using zvsim::fixtures::Adapter;
    using zvsim::fixtures::Function;
    struct Board {
      const char* serial;
      std::uint16_t device;
      std::uint16_t subsystem;
      const char* profile;
      const char* pci;
      const char* wwpn;
    } const boards[] = {
        {"ZV75000001", 0x2261, 0x0246, "27xx", "0000:75:00", kDorritA},
        {"ZV76000001", 0x2071, 0x0247, "27xx", "0000:76:00", kDorritB},
        {"ZV77000001", 0x2532, 0x0248, "25xx", "0000:77:00", k25xx},
    };
    zvsim::fixtures::HostDescription d;
    std::string rows;
    int n = 0;
    for (const Board& b : boards) {
      Adapter a(b.serial, "ZVP");
      a.device(b.device).subsystem(b.subsystem).pci(b.pci).set("profile", b.profile);
      a.set("versions", {{"serdes", "2.0.1"}, {"pep_board", "1.2.3.4"}});
      std::string node = b.wwpn;
      node[1] = '0';
      const std::string id = "f" + std::to_string(n);
      a.add(Function::fc(id, node, b.wwpn));
      d.add(a);
      d.fc_port(id, 80 + static_cast<std::uint64_t>(n++));
      rows += board_row(b.subsystem, kMaker);
    }
    use(d);
    properties(rows);
    rebuild();
  }
  void TearDown() override {
    g_ForceUpdate = 0;
    FreeSerdesVersion();
    EngineHosts::TearDown();
  }

  static Bytes region(SDMDevice* port, std::uint32_t code) {
    std::uint32_t size = 0;
    if (GetOptionROMRegionSize(port, code, &size) != 0) return {};
    Bytes b(size, 0);
    if (GetOptionROMRegionData(port, b.data(), code, &size) != 0) return {};
    return b;
  }
  std::vector<Bytes> flashes() {
    std::vector<Bytes> all;
    for (const char* p : {kDorritA, kDorritB})
      for (std::uint32_t code : {0xBAu, 0xCFu}) all.push_back(region(listed(p), code));
    return all;
  }
  static int writes() {
    int n = 0;
    for (const zvsim::FlashCall& c : zvsim::DriverLog::flash()) n += c.write ? 1 : 0;
    return n;
  }
  // An FC board configuration file of the chip-25 layout: the serdes
  // version at bytes 7 (major), 6 and 5, the serdes part at 0x1200.
  std::string fc_file(const std::string& path, int major, int minor, int sub) {
    using namespace fwareatest;
    std::vector<Row> r = {num("FC Board Config Signature", 32, 0x42434647), num("Spare", 8, 0),
                          num("Serdes Version Subminor", 8, static_cast<std::uint32_t>(sub)),
                          num("Serdes Version Minor", 8, static_cast<std::uint32_t>(minor)),
                          num("Serdes Version Major", 8, static_cast<std::uint32_t>(major)),
                          num("Board Checksum", 32, 0)};
    const auto board = reserved(0x1200 - 12);
    r.insert(r.end(), board.begin(), board.end());
    r.push_back(num("Serdes Signature", 32, 0x27534C55));
    const auto serdes = reserved(0x1216 - 0x1204);
    r.insert(r.end(), serdes.begin(), serdes.end());
    r.push_back(num("Serdes Entry Count", 16, 24));
    r.push_back(num("Serdes Checksum", 32, 0));
    zvtest::write_file(path, text_of(r));
    return path;
  }
  std::string board_dir(SDMDevice* port) {
    const zvfwarea::Ids ids = zvfwarea::adapter_ids(port);
    char name[16];
    std::snprintf(name, sizeof name, "x%04Xx%04X", ids.vendor, ids.device);
    const std::string dir = std::string(TCLIGetInstallationDir()) + "/" + name;
    zvtest::make_dirs(dir);
    return dir;
  }

  void TheComposedPepRegionGivesItsVersion() {
    const Bytes image = region(listed(kDorritA), 0xCF);
    ASSERT_EQ(image.size(), 0x20000u);
    PEPBrdCfgVersion v{};
    ASSERT_EQ(getPEPBrdCfgVersionFromAdapter(listed(kDorritA), &v), 0);
    EXPECT_EQ((std::vector<int>{v.adapter[0], v.adapter[1], v.adapter[2], v.adapter[3]}),
              (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(region(listed(k25xx), 0xCF).empty()) << "only the chip-25 boards carry it";
  }

  void FcVersionsDecideTheUpdate() {
    SDMDevice* port = listed(kDorritA);
    const std::string instance = std::to_string(port->DeviceNumber);
    const std::vector<Bytes> before = flashes();
    zvsim::DriverLog::clear();
    const std::string missing = dir_.file("none.dat");
    const struct {
      const char* what;
      std::string path;
      int compare;
      int result;
      std::string notice;
    } cases[] = {
        {"same version", fc_file(dir_.file("same.dat"), 2, 0, 1), PEP_VERSION_SAME, 214,
         "Update not needed. The PEP board config version of HBA " + instance +
             " (ZVP) is the same as version of this file.\n"},
        {"older file", fc_file(dir_.file("old.dat"), 1, 9, 9), PEP_VERSION_NOT_NEWER, 213,
         "Update not needed. The PEP board config version of HBA " + instance +
             " (ZVP) is newer than the version of this file.\n"},
        {"first differing number decides", fc_file(dir_.file("older.dat"), 2, 0, 0), PEP_VERSION_NOT_NEWER, 213, ""},
        // A file that cannot be read is that failure, not "adapter newer".
        {"missing file", missing, PEP_VERSION_NOT_NEWER, 1, "Unable to open file '" + missing + "' for reading!\n"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(CompareFCBoardConfigVersion(port, c.path.c_str()), c.compare);
      for (int selector : {7, 8}) {
        Capture out;
        EXPECT_EQ(UpdateAdapterFCBoardConfigFromFile(port, c.path.c_str(), 0, selector), c.result);
        if (!c.notice.empty()) EXPECT_EQ(out.take(), c.notice);
      }
    }
    EXPECT_EQ(CompareFCBoardConfigVersion(port, fc_file(dir_.file("new.dat"), 2, 1, 0).c_str()), PEP_VERSION_NEWER);
    {
      Capture out;
      EXPECT_EQ(UpdateAdapterFCBoardConfigFromFile(port, dir_.file("same.dat").c_str(), 0, 3), 8);
      EXPECT_EQ(UpdateAdapterFCBoardConfigFromFile(listed(k25xx), dir_.file("same.dat").c_str(), 0, 7), 8);
      // Each refusal says why.
      const std::string said = out.take();
      const std::string why = "is not of the selected adapter family!";
      EXPECT_NE(said.find(why), std::string::npos) << said;
      EXPECT_NE(said.find(why), said.rfind(why)) << said;
    }
    EXPECT_EQ(writes(), 0);
    EXPECT_EQ(flashes(), before);
  }

  // The newer file and the forced update reach the region writer, which
  // writes region 186 and prints its progress line.
  void NewerOrForcedReachesTheWriter() {
    SDMDevice* port = listed(kDorritA);
    const std::string newer = fc_file(dir_.file("newer.dat"), 2, 0, 2);
    const std::string same = fc_file(dir_.file("same2.dat"), 2, 0, 1);
    {
      Capture out;
      EXPECT_EQ(UpdateAdapterFCBoardConfigFromFile(port, newer.c_str(), 0, 7), 0);
      EXPECT_EQ(out.take(), "Updating FC board config of HBA instance 0 (ZVP)...Success\n");
    }
    g_ForceUpdate = 1;
    {
      Capture out;
      EXPECT_EQ(UpdateAdapterFCBoardConfigFromFile(port, same.c_str(), 0, 7), 0) << "forced: no comparison";
      EXPECT_EQ(out.take(), "Updating FC board config of HBA instance 0 (ZVP)...Success\n");
    }
    g_ForceUpdate = 0;
  }

  // A PEP file without a checksum field cannot be sealed: the builder
  // refuses it, which is reported as a failure of the port rather than
  // "newer".
  void AnUnreadablePepFileIsAFailure() {
    SDMDevice* port = listed(kDorritB);
    const std::string file = dir_.file("pep.dat");
    zvtest::write_file(file, "PEP Signature [0-FFFFFFFFh] = 5F4C545Fh\r\n");
    zvsim::DriverLog::clear();
    {
      Capture quiet;
      PEPBrdCfgVersion v{};
      EXPECT_EQ(ReadPEPBoardConfigBufferFromFile(port, file.c_str(), &v, 7), 15);
      EXPECT_EQ(ReadPEPBoardConfigBufferFromFile(port, nullptr, &v, 7), 135);
      EXPECT_EQ(ReadPEPBoardConfigBufferFromFile(port, dir_.file("none.dat").c_str(), &v, 7), 1);
    }
    {
      Capture out;
      EXPECT_EQ(UpdateAdapterPEPBoardConfigFromFile(port, file.c_str(), 0, 7), 15);
      EXPECT_EQ(out.take(), "Selected file has invalid data (" + file + ")!\n");
    }
    {
      Capture quiet;
      EXPECT_EQ(UpdatePEPBoardConfigFromFileCmdLineToAllHBAs(file.c_str(), 7), 211);
    }
    EXPECT_EQ(writes(), 0);
  }

  // A PEP region whose size the layout will not give fails with a line
  // saying so, not with a bare exit code.
  void AnUnknownPepRegionSizeIsSaid() {
    SDMDevice* port = listed(kDorritA);
    const std::string file = dir_.file("pep-unknown.dat");
    zvtest::write_file(file, "PEP Signature [0-FFFFFFFFh] = 5F4C545Fh\r\n");
    static zv::optrom::SdFlashCalls calls;
    calls = zv::optrom::sd_flash_calls();
    calls.get_layout = [](int, std::uint16_t, SDM_OPT_ROM_LAYOUT*) -> SDMGT_STATUS { return 0x20000064; };
    zv::optrom::set_sd_flash_calls(&calls);
    zvsim::DriverLog::clear();
    {
      Capture out;
      EXPECT_NE(UpdatePEPBrdCfgFromDatFile(port, file.c_str()), 0);
      EXPECT_THAT(out.take(), HasSubstr("Unable to retrieve specified flash region area of this HBA (Instance "));
    }
    zv::optrom::set_sd_flash_calls(nullptr);
    EXPECT_EQ(writes(), 0);
  }

  // Only a signature field that is present is tested: a PEP file without
  // one builds, its rows laid from the region's start and sealed.
  void APepFileWithoutASignatureBuilds() {
    SDMDevice* port = listed(kDorritA);
    using namespace fwareatest;
    const std::string file = dir_.file("nosig.dat");
    zvtest::write_file(file, text_of({num("PEP Checksum", 32, 0), num("Subsystem Vendor ID", 16, 0),
                                      num("Subsystem Device ID", 16, 0), num("Setting", 32, 0x5A5B)}));
    zvsim::DriverLog::clear();
    Capture out;
    EXPECT_EQ(UpdatePEPBrdCfgFromDatFile(port, file.c_str()), 0);
    EXPECT_THAT(out.take(), HasSubstr("Successful, please reboot for the change to take effect."));
    EXPECT_EQ(writes(), 1);
    const Bytes after = region(port, 0xCF);
    ASSERT_GE(after.size(), 12u);
    EXPECT_EQ(le32(after, 8), 0x5A5Bu);
    EXPECT_EQ(word_sum(after, 0, 12), 0u);
  }

  // Each board takes the file of its own type; a board without one makes
  // the walk incomplete; a file that cannot be opened stops it.
  void EachBoardTakesItsOwnPayloadFile() {
    SDMDevice* a = listed(kDorritA);
    SDMDevice* b = listed(kDorritB);
    fc_file(board_dir(a) + "/fc.dat", 2, 0, 1);
    const std::vector<Bytes> before = flashes();
    zvsim::DriverLog::clear();
    {
      Capture out;
      EXPECT_EQ(UpdateFCBoardConfigFromFileToAllHBAs("fc.dat", 7), 360) << "board B has no payload file";
      EXPECT_THAT(out.take(), HasSubstr("is the same as version of this file."));
    }
    fc_file(board_dir(b) + "/fc.dat", 1, 0, 0);
    {
      Capture out;
      EXPECT_EQ(UpdateFCBoardConfigFromFileToAllHBAs("fc.dat", 8), 360) << "board B's adapter is newer: not done";
      EXPECT_EQ(UpdateFCBoardConfigFromFileToAllHBAs("fc.dat", 3), 8) << "no eligible port";
    }
    fc_file(board_dir(b) + "/fc.dat", 2, 0, 1);
    {
      Capture quiet;
      EXPECT_EQ(UpdateFCBoardConfigFromFileToAllHBAs("fc.dat", 7), 0) << "both the same: done";
    }
    // Board A's file newer, board B's one it cannot read: the walk is
    // refused before board A, first, is written.
    fc_file(board_dir(a) + "/fc.dat", 2, 0, 3);
    zvtest::write_file(board_dir(b) + "/fc.dat", "; no table\r\n");
    {
      Capture out;
      EXPECT_EQ(UpdateFCBoardConfigFromFileToAllHBAs("fc.dat", 7), 360);
      EXPECT_THAT(out.take(), HasSubstr("Unable to update every adapter (0 of 2 updated)!"));
    }
    {
      Capture out;
      EXPECT_EQ(UpdatePEPBoardConfigFromFileCmdLineToAllHBAs(dir_.file("none.dat").c_str(), 7), 1);
      EXPECT_EQ(out.take(), "Unable to open file '" + dir_.file("none.dat") + "' for reading!\n")
          << "stopped at the first board";
    }
    EXPECT_EQ(writes(), 0);
    EXPECT_EQ(flashes(), before);
  }
};

TEST_F(PayloadBoards, UpdatesFollowTheVersionsOfEachBoardsPayload) {
  TheComposedPepRegionGivesItsVersion();
  FcVersionsDecideTheUpdate();
  NewerOrForcedReachesTheWriter();
  AnUnreadablePepFileIsAFailure();
  AnUnknownPepRegionSizeIsSaid();
  APepFileWithoutASignatureBuilds();
  EachBoardTakesItsOwnPayloadFile();
}

// A PEP file a user edited, through the command line: a value its field
// cannot hold is refused with the file's line and why, in text and XML, and
// neither board's PEP or FC board configuration region changes.
TEST_F(PayloadBoards, APepValueBeyondItsFieldIsRefusedWithItsLine) {
  using namespace fwareatest;
  const std::string text = text_of({num("PEP Checksum", 32, 0), num("Subsystem Vendor ID", 16, 0),
                                    num("Subsystem Device ID", 16, 0), num("Setting", 32, 0x5A5B),
                                    num("Mode", 8, 1), chars("Label", 4, "PEP1")});
  const std::string fits8 = "no hexadecimal number that fits the field's 8 bits";
  const std::string fits32 = "no hexadecimal number that fits the field's 32 bits";
  const struct {
    const char* what;
    std::string from;  // the start of the line replaced
    std::string to;    // the whole line put there
    std::string reason;
  } cases[] = {
      {"a value past 32 bits", "Setting [", "Setting [0-FFFFFFFFh] = 1FFFFFFFF", fits32},
      {"a negative value", "Setting [", "Setting [0-FFFFFFFFh] = -1", fits32},
      {"a value wider than its byte", "Mode [", "Mode [0-FFh] = 100", fits8},
      {"a text one past its field", "Label [", "Label [\"4\"] = \"PEP12\"", "a text of 5 characters for a field of 4"},
      {"a text one short of its field", "Label [", "Label [\"4\"] = \"PEP\"", "a text of 3 characters for a field of 4"},
      {"a text without its quotes", "Label [", "Label [\"4\"] = PEP1",
       "a text field of 4 characters without its text between quotes"},
  };
  const std::string instance = std::to_string(listed(kDorritA)->DeviceNumber);
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = text.find("\r\n", at);
    const std::string edited = text.substr(0, at) + c.to + text.substr(end);
    const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
    const std::string file = dir_.file("pep-edited" + std::to_string(++n) + ".dat");
    zvtest::write_file(file, edited);
    const std::string said =
        "Selected file has invalid data (" + file + ")! Line " + std::to_string(line) + ": " + c.reason;
    const std::vector<Bytes> before = flashes();
    zvsim::DriverLog::clear();
    const auto [rc, out] = command_line({"-pcl", instance, file});
    EXPECT_EQ(rc, 15) << out;
    EXPECT_THAT(out, HasSubstr(said)) << out;
    EXPECT_THAT(out, ::testing::Not(HasSubstr("Successful")));
    const auto [xrc, xml] = command_line({"-x", "-pcl", instance, file});
    bXmlOutPut = 0;
    EXPECT_EQ(xrc, rc) << xml;
    std::string xml_said = said;
    for (std::size_t q = xml_said.find('\''); q != std::string::npos; q = xml_said.find('\'', q))
      xml_said.replace(q, 1, "&apos;");
    EXPECT_THAT(xml, HasSubstr("<ErrorMsg> " + xml_said)) << xml;
    EXPECT_EQ(writes(), 0);
    EXPECT_EQ(flashes(), before);
    EXPECT_EQ(zvtest::read_file(file), edited);
  }
}

}  // namespace
