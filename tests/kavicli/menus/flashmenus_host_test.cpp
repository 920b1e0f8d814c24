// "Update Flash", "Save Flash" and the EDC dialogue on the simulated host of
// the option-ROM update: the flash written from a file is read back whole,
// the saved image is found under the name the dialogue gave it.
#include <fstream>

#include "cli/shell.h"
#include "menus/flashfiles.h"
#include "menus/flashmenus.h"
#include "scripted_console.h"
#include "update_hosts.h"

namespace {

using namespace updatetest;

class FlashMenus : public UpdateHost {
 protected:
  // Types the given lines into a menu and returns its result. The script must hold a line for
  // every prompt up to the exit, including the Enter after a message. The screen is copied out
  // because the console ends with the call.
  template <typename F>
  static int run(const std::string& typed, F&& menu, std::string* screen = nullptr) {
    zvtest::ScriptedConsole console(typed);
    const int rc = menu();
    if (screen != nullptr) *screen = console.output();
    return rc;
  }
};

[[maybe_unused]] bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The extension is replaced only after the last dot of the file part, and appended when there is
// none: "/tmp/a.b/img" becomes "/tmp/a.b/img.bin".
TEST(FlashFileNames, OnlyTheFilePartsDotCounts) {
  struct Case {
    std::string name;
    const char* out;  // null: refused
  } const cases[] = {
      {"x.rom", "x.bin"},
      {"image", "image.bin"},
      {"/tmp/a.b/img", "/tmp/a.b/img.bin"},
      {"/tmp/a.b/img.x.rom", "/tmp/a.b/img.x.bin"},
      {"a.", "a.bin"},
      {std::string(507, 'n'), nullptr},  // fits exactly below
      {std::string(508, 'n'), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    char out[512];
    const bool fits = zvmenus::output_name(c.name.c_str(), "bin", out, sizeof out);
    // This row also has a null result, so it is picked by length before the null check. 507
    // characters, ".bin" and the terminator make exactly 512, the buffer's size; 508 would need
    // 513.
    if (c.name.size() == 507) {
      EXPECT_TRUE(fits);
      EXPECT_EQ(std::string(out), c.name + ".bin");
    } else if (c.out == nullptr) {
      EXPECT_FALSE(fits);
    } else {
      EXPECT_TRUE(fits);
      EXPECT_EQ(std::string(out), c.out);
    }
  }
}

// One test writes the flash: the simulator keeps the flash of the first
// host a process reads.
TEST_F(FlashMenus, UpdateSaveAndEdcDialogues) {
  SDMDevice* p0 = listed(k25);
  ASSERT_NE(p0, nullptr);
  std::string screen;
  {
    SCOPED_TRACE("the update kinds without the preferences");
    // The results are menu codes: 0 is a choice made, -5 the previous menu, -3 the main menu.
    // Further down, -10 stands for the second-level menu.
    EXPECT_EQ(run("1\n", [&] { return BuildFlashUpdateMenu(p0); }, &screen), 0);
    EXPECT_TRUE(has(screen, "1:\tUpdate Entire Image\n"));
    EXPECT_TRUE(has(screen, "2:\tReturn to Previous Menu\n"));
    EXPECT_FALSE(has(screen, "Only"));
    EXPECT_EQ(run("2\n", [&] { return BuildFlashUpdateMenu(p0); }), -5);
    // With two entries a 3 is out of range. It is refused and asked again, and the 0 then leaves.
    EXPECT_EQ(run("3\n0\n", [&] { return BuildFlashUpdateMenu(p0); }, &screen), -3);
    EXPECT_TRUE(has(screen, "Error: Invalid selection!"));
  }
  {
    SCOPED_TRACE("a file that cannot be opened ends the dialogue, which starts again");
    // The typed lines are the adapter, the kind of update, the path and an Enter after the
    // message. A single run of the dialogue reports the failure as 1.
    EXPECT_EQ(run("1\n1\n/nonexistent/x.bin\n\n", [] { return HBA_UPDATE_BIOS_FCODE_SelectHBAs(); }, &screen), 1);
    EXPECT_TRUE(has(screen, "Cannot open file /nonexistent/x.bin!\n"));
    // This outer menu repeats the dialogue after such a failure, so the script needs one more
    // line, the 0, to get out.
    EXPECT_EQ(run("1\n1\n/nonexistent/x.bin\n\n0\n", [] { return HBA_UPDATE_BIOS_FCODE_MENU_Display(nullptr); },
                  &screen),
              -3);
    // The adapter list, shown again after the failure.
    EXPECT_NE(screen.find("All HBAs"), screen.rfind("All HBAs"));
  }
  {
    SCOPED_TRACE("a path longer than the request keeps is reported once");
    const std::string dir = dir_.file("long");
    // Pads the path to exactly 300 characters: a 50-character directory gets the slash and 249
    // letters. The directory must stay shorter than 300, or the unsigned subtraction wraps.
    const std::string path = dir + "/" + std::string(300 - dir.size() - 1, 'i');
    // The file is written first, so that a missing file is not what makes the open fail.
    zvtest::write_file(path, std::string(4096, '\xFF'));
    run("1\n1\n" + path + "\n\n", [] { return HBA_UPDATE_BIOS_FCODE_SelectHBAs(); }, &screen);
    // The first full message must also be the last place where its opening words occur, which
    // means it was printed once. Both searches also agree when nothing is found, so the next check
    // is needed too.
    EXPECT_EQ(screen.find("Cannot open file " + path + "!\n"), screen.rfind("Cannot open file "));
    EXPECT_NE(screen.find("Cannot open file " + path + "!\n"), std::string::npos);
    EXPECT_FALSE(has(screen, "Unable to open file"));
  }
  {
    SCOPED_TRACE("no file name");
    EXPECT_EQ(run("1\n1\n\n", [] { return HBA_UPDATE_BIOS_FCODE_SelectHBAs(); }, &screen), -10);
    EXPECT_TRUE(has(screen, "Command aborted by user!\n"));
  }
  {
    SCOPED_TRACE("one adapter from a file");
    const Bytes part = firmware_part();
    const std::string path = file("whole.bin", fx::whole_flash_file(chain25(), part, false));
    // Read before the update, since the comparison below needs the old contents.
    const Bytes before = whole(p0);
    // After the update the adapter list comes up again, and 7 is its way back to the previous
    // menu.
    EXPECT_EQ(run("1\n1\n" + path + "\n\n7\n", [] { return HBA_UPDATE_BIOS_FCODE_SelectHBAs(); }, &screen), -5);
    EXPECT_TRUE(has(screen, "Flash update complete.")) << screen;
    const Bytes after = whole(p0);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after, before);
    // A changed flash alone would not prove a correct write: the firmware part must be found at
    // offset 0x80000.
    EXPECT_TRUE(std::equal(part.begin(), part.end(), after.begin() + 0x80000));
  }
  {
    SCOPED_TRACE("save under the image's extension");
    const std::string base = dir_.file("saved");
    // The typed ".rom" gives way to the image's own extension, so only "saved.bin" may exist
    // afterwards.
    EXPECT_EQ(run("1\n" + base + ".rom\n\n6\n", [] { return HBA_SAVE_BIOS_FCODE_SelectHBAs(); }, &screen), -5);
    EXPECT_TRUE(std::ifstream(base + ".bin").good()) << screen;
    EXPECT_FALSE(std::ifstream(base + ".rom").good());
    // A dot in a directory name is not the extension's.
    const std::string folder = dir_.file("a.b");
    zvtest::write_file(folder + "/keep", "");
    EXPECT_EQ(run("1\n" + folder + "/img\n\n6\n", [] { return HBA_SAVE_BIOS_FCODE_SelectHBAs(); }), -5);
    EXPECT_TRUE(std::ifstream(folder + "/img.bin").good());
    // This is the name that would result from cutting the whole path at its last dot: "a.b/img"
    // would turn into "a.bin".
    EXPECT_FALSE(std::ifstream(dir_.file("a.bin")).good());
    // No room left for the extension: asked again, then left empty.
    EXPECT_EQ(run("1\n/" + std::string(510, 'n') + "\n\n", [] { return HBA_SAVE_BIOS_FCODE_SelectHBAs(); }, &screen),
              -10);
    // The abort comes from the empty second line; the overlong name itself only leads to another
    // prompt.
    EXPECT_TRUE(has(screen, "Command aborted by user!\n"));
  }
  {
    SCOPED_TRACE("the Utilities menu offers the EDC dialogue where a port has the chip");
    // The 3 opens the EDC dialogue and the 0 answers its list; the main-menu code must come back
    // through the Utilities menu.
    EXPECT_EQ(run("3\n0\n", [] { return BuildUtilityMenu(); }, &screen), -3);
    EXPECT_TRUE(has(screen, "3:\tUpdate Vitesse EDC Firmware\n")) << screen;
    EXPECT_TRUE(has(screen, "EDC Firmware Update Menu")) << screen;
  }
  {
    SCOPED_TRACE("All HBAs in the EDC list updates nothing");
    SDMDevice* e0 = listed(kEdc25);
    const Bytes before = whole(e0);
    // The file really exists, so the refusal cannot be put down to a failed open.
    const std::string path = file("edc.bin", Bytes(0x100, 0x11));
    EXPECT_EQ(run("3\n1\n" + path + "\n\n4\n", [] { return HBAEDCFirmwareUpdateMenu(); }, &screen), -10);
    EXPECT_TRUE(has(screen, "This feature is currently not available!\n"));
    EXPECT_EQ(whole(e0), before);
    // Answering 2 instead of 1 aborts before a file name is asked for, so the script has no path;
    // the 4 then leaves the list.
    EXPECT_EQ(run("3\n2\n4\n", [] { return HBAEDCFirmwareUpdateMenu(); }, &screen), -10);
    EXPECT_TRUE(has(screen, "Command aborted by user!\n"));
  }
  {
    SCOPED_TRACE("a refused EDC file says why and updates nothing");
    SDMDevice* e0 = listed(kEdc25);
    const Bytes before = whole(e0);
    // A single port is chosen this time, so the dialogue gets as far as opening the file. The
    // flash is compared whole again to show that nothing was written.
    EXPECT_EQ(run("1\n1\n/nonexistent/edc.hex\n\n4\n", [] { return HBAEDCFirmwareUpdateMenu(); }, &screen), -10);
    EXPECT_TRUE(has(screen, "Unable to open file '/nonexistent/edc.hex' for reading!\n")) << screen;
    EXPECT_EQ(whole(e0), before);
  }
}

}  // namespace
