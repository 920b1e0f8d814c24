// The NVRAM, template and flash-table dialogues on boards whose composed
// flash holds firmware preload and serdes tables of known versions, and the
// version and activation questions of an entire-image update on the boards
// of family 15 and above. One host a process: the steps run in turn in one
// test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cnaflash/fwarea/versions.h"
#include "cnaflash/fwarea/walk.h"
#include "engine_hosts.h"
#include "fwarea_rows.h"
#include "image_support.h"
#include "menus/flashmenus.h"
#include "menus/nvrammenus.h"
#include "optrom/regionio.h"
#include "scripted_console.h"

namespace {

using namespace enginetest;
using namespace fwareatest;

constexpr const char* k25xx = "21:00:02:5a:1e:81:00:00";
constexpr const char* kEbbard = "21:00:02:5a:1e:82:00:00";
constexpr const char* k27xx = "21:00:02:5a:1e:83:00:00";

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class TableMenus : public EngineHosts {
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
        {"ZV81000001", 0x2532, 0x0242, "25xx", "0000:81:00", k25xx},
        {"ZV82000001", 0x8001, 0x0243, "converged", "0000:82:00", kEbbard},
        {"ZV83000001", 0x2031, 0x0244, "27xx", "0000:83:00", k27xx},
    };
    zvsim::fixtures::HostDescription d;
    std::string rows;
    int n = 0;
    for (const Board& b : boards) {
      Adapter a(b.serial, "ZVB");
      a.device(b.device).subsystem(b.subsystem).pci(b.pci).set("profile", b.profile);
      a.set("versions", {{"preload", "1.2.3"}, {"serdes", "1.10.0"}, {"multiboot", "3.4.15"}});
      std::string node = b.wwpn;
      node[1] = '0';
      const std::string id = "t" + std::to_string(n);
      a.add(Function::fc(id, node, b.wwpn)
                .set("nvram_image", nvram_file(id + ".bin", wwn(b.wwpn), wwn(node), b.subsystem)));
      d.add(a);
      d.fc_port(id, 70 + static_cast<std::uint64_t>(n++));
      rows += board_row(b.subsystem, kMaker);
    }
    use(d);
    properties(rows);
    rebuild();
  }
  void TearDown() override {
    FreeFwPreloadVersion();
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
  std::string file(const std::vector<Row>& r) {
    const std::string path = dir_.file("d" + std::to_string(++files_) + ".dat");
    zvtest::write_file(path, text_of(r));
    return path;
  }
  template <typename F>
  static int run(const std::string& typed, F&& menu, std::string* screen = nullptr) {
    zvtest::ScriptedConsole console(typed);
    const int rc = menu();
    if (screen != nullptr) *screen = console.output();
    return rc;
  }
  int files_ = 0;
};

TEST_F(TableMenus, Dialogues) {
  SDMDevice* port = listed(k25xx);
  ASSERT_NE(port, nullptr);
  std::string screen;
  {
    SCOPED_TRACE("preload file of the adapter's version, declined");
    const zvfwarea::Ids ids = zvfwarea::adapter_ids(port);
    const std::uint32_t seal = preload_25xx_seal(0xCABA3821, 0xFFFF, ids.device, 1, 2, 3);
    const std::string same = file(preload_25xx(0xCABA3821, seal, 0xFFFF, ids.device, 1, 2, 3));
    const Bytes before = region(port, 19);
    // The adapter, Yes to the warning, the file, No to the version question;
    // the list has the three boards, "All HBAs" and the way back.
    EXPECT_EQ(run("1\n1\n" + same + "\n2\n5\n", [] { return HBAFirmwareTableUpdateMenu(); }, &screen), -10);
    EXPECT_TRUE(has(screen, "from the current version v1.2.3\n\tto the new version v1.2.3\n\n\tWarning: The versions "
                            "are the same\n\n\tDo you want to proceed"))
        << screen;
    EXPECT_TRUE(has(screen, "Command aborted by user!\n"));
    EXPECT_EQ(region(port, 19), before);
  }
  {
    SCOPED_TRACE("entire image of family 15 and above: the version question, then activation unless booting from SAN");
    zvsim::fixtures::IltFile image = optromtest::table({{0x01}});
    image.image_version = {3, 4, 15};
    const Bytes b = image.bytes();
    const std::string path = dir_.file("image.bin");
    zvtest::write_file(path, std::string(b.begin(), b.end()));
    // The 27xx board (row 3) does not boot from SAN: asked whether to activate.
    EXPECT_EQ(run("3\n1\n" + path + "\n1\n2\n\n5\n", [] { return HBA_UPDATE_BIOS_FCODE_SelectHBAs(); }, &screen), -5);
    EXPECT_TRUE(has(screen, "\n\tUpdating the flash image from the current version v")) << screen;
    EXPECT_TRUE(has(screen, "Activate new firmware after upgrade is complete?"));
    // The converged board (row 2) always boots from SAN: never asked.
    EXPECT_EQ(run("2\n1\n" + path + "\n1\n\n5\n", [] { return HBA_UPDATE_BIOS_FCODE_SelectHBAs(); }, &screen), -5);
    EXPECT_TRUE(has(screen, "\n\tUpdating the flash image from the current version v")) << screen;
    EXPECT_FALSE(has(screen, "Activate new firmware"));
    // Declined: back to the utilities menu, nothing asked after it.
    EXPECT_EQ(run("3\n1\n" + path + "\n2\n", [] { return HBA_UPDATE_BIOS_FCODE_SelectHBAs(); }, &screen), -10);
    EXPECT_TRUE(has(screen, "Command aborted by user!\n"));
    EXPECT_FALSE(has(screen, "Activate new firmware"));
  }
  {
    SCOPED_TRACE("serdes versions of family 12 in two parts");
    const std::string older = file(serdes_43(0x5343465A, 1, 9, 16));
    EXPECT_EQ(run("1\n1\n" + older + "\n2\n5\n", [] { return HBASerdesTableUpdateMenu(); }, &screen), -10);
    EXPECT_TRUE(has(screen, "Updating the serdes table from the current version v1.10\n\tto the new version v1.9\n\n\t"
                            "Do you want to proceed"))
        << screen;
  }
  {
    SCOPED_TRACE("the table's refusals of a file");
    EXPECT_EQ(run("1\n1\n/nonexistent/p.dat\n\n5\n", [] { return HBAFirmwareTableUpdateMenu(); }, &screen), -10);
    EXPECT_TRUE(has(screen, "Cannot open file /nonexistent/p.dat!\n")) << screen;
    const zvfwarea::Ids ids = zvfwarea::adapter_ids(port);
    const std::string foreign = file(preload_25xx(0xCABA3821, 0, 0x1077, ids.device, 1, 2, 4));
    EXPECT_EQ(run("1\n1\n" + foreign + "\n\n5\n", [] { return HBAFirmwareTableUpdateMenu(); }, &screen), -10);
    EXPECT_TRUE(has(screen, "Incorrect file detected, please use the correct fw preload file for the specific HBA "
                            "(Instance "))
        << screen;
    const std::string unsealed = file(preload_25xx(0xCABA3821, 0, 0xFFFF, ids.device, 1, 2, 4));
    EXPECT_EQ(run("1\n1\n" + unsealed + "\n\n5\n", [] { return HBAFirmwareTableUpdateMenu(); }, &screen), -10);
    EXPECT_TRUE(has(screen, "Selected file has incorrect checksum (" + unsealed + ")!\n")) << screen;
    // The MPI table applies to the converged board alone: no "All HBAs".
    EXPECT_EQ(run("1\n1\n/nonexistent/m.dat\n\n2\n", [] { return CNAMpiConfigUpdateMenu(); }, &screen), -10);
    EXPECT_TRUE(has(screen, "Cannot open file /nonexistent/m.dat!\n")) << screen;
    EXPECT_FALSE(has(screen, "All HBAs"));
  }
  {
    SCOPED_TRACE("save lists offer no All HBAs");
    for (int (*save)() : {HBAFirmwareTableSaveMenu, HBASerdesTableSaveMenu}) {
      EXPECT_EQ(run("0\n", save, &screen), -3);
      EXPECT_TRUE(has(screen, "Save Menu"));
      EXPECT_FALSE(has(screen, "All HBAs")) << screen;
    }
    EXPECT_EQ(run("0\n", [] { return HBA_SAVE_NVRAM_SelectHBAs(); }, &screen), -3);
    EXPECT_TRUE(has(screen, "HBA Parameters Save Menu"));
    EXPECT_FALSE(has(screen, "All HBAs")) << screen;
  }
  {
    SCOPED_TRACE("NVRAM dialogues");
    // An empty file name aborts the update and leaves for the utilities menu.
    EXPECT_EQ(run("1\n1\n\n", [] { return HBA_UPDATE_NVRAM_MENU_Display(nullptr); }, &screen), -10);
    EXPECT_TRUE(has(screen, "Command aborted by user!\n")) << screen;
    // The save hands the name over and shows the list again; the save's own
    // refusal (no template installed) is its message.
    const std::string base = dir_.file("params");
    EXPECT_EQ(run("1\n" + base + ".txt\n\n0\n", [] { return HBA_SAVE_NVRAM_SelectHBAs(); }, &screen), -3);
    EXPECT_TRUE(has(screen, "Cannot open default/template file!\n")) << screen;
    EXPECT_TRUE(zvtest::read_file(base + ".txt").empty());
    // Family 15 has no template list: refused, the list shown again.
    EXPECT_EQ(run("2\n\n0\n", [] { return HBA_UPDATE_PARAMETERS_TEMPLATES_SelectHBAs(); }, &screen), -3);
    EXPECT_TRUE(has(screen, "Option is not supported with selected adapter (")) << screen;
    EXPECT_NE(screen.find("HBA Parameters Templates Menu"), screen.rfind("HBA Parameters Templates Menu"));
  }
}

}  // namespace
