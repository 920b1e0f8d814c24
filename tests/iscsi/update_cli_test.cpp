// Flash updates through the outside program zvitcli on the demo host, with
// files that are no images: a FIFO, an empty file, a file of text. Each
// line ends at once with a failure that says what is wrong with the file,
// and leaves the adapter's flash as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "built.h"
#include "program.h"
#include "scripted_console.h"
#include "tempdir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Port 0 of the demo host is a 4032 board's first port; the second-generation
// ports take no update without their feature word.
constexpr const char* kPort = "0";

struct Answer {
  int rc;
  std::string out;
};

Answer zvitcli(const std::vector<std::string>& words) {
  Answer r;
  r.rc = zvtest::run_program(ZVITCLI, words, &r.out);
  return r;
}

class UpdateLines : public testing::Test {
 protected:
  std::string file(const char* name, const std::string& bytes) {
    const std::string path = dir_.file(name);
    zvtest::write_file(path, bytes);
    return path;
  }
  zvtest::TempDir dir_{"update-lines"};
};

// A file the user names for reading that is no regular file is refused by
// the command line itself, with what it is, before the library opens it or
// the port's lock is taken: a FIFO would hold the open until someone writes
// to it, a device never ends. The menu's update items ask the same check.
TEST_F(UpdateLines, AFileThatIsNoRegularFileIsRefusedByTheCommandLine) {
  const std::string fifo = dir_.file("image.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir_.file("images");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  struct Case {
    std::vector<std::string> words;
    std::string typed;  // at the menus, when no words
    std::string says;
  } const cases[] = {
      {{"-f", kPort, fifo}, "", fifo + " is a FIFO, not a regular file.\n"},
      {{"-bootcode", kPort, fifo}, "", fifo + " is a FIFO, not a regular file.\n"},
      {{"-r", kPort, "/dev/null"}, "", "/dev/null is a device, not a regular file.\n"},
      {{"-fa", fifo}, "", fifo + " is a FIFO, not a regular file.\n"},
      {{"-f", kPort, folder}, "", folder + " is a folder, not a regular file.\n"},
      {{"-import", "0", "0", "H", fifo}, "", fifo + " is a FIFO, not a regular file.\n"},
      // Host level, then the update of every adapter's firmware.
      {{}, "2\n3\n" + fifo + "\n\n6\n9\n", fifo + " is a FIFO, not a regular file.\n"},
      // Host level, the import menu, then the import of a host file.
      {{}, "2\n2\n2\n" + fifo + "\n\n5\n6\n9\n", fifo + " is a FIFO, not a regular file.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.empty() ? "menu: " + c.typed : c.words[0] + " " + c.words.back());
    Answer r;
    if (c.words.empty()) {
      zvtest::ScriptedConsole console(c.typed);
      r = zvitcli(c.words);
      EXPECT_EQ(r.rc, 0) << r.out;
    } else {
      r = zvitcli(c.words);
      EXPECT_EQ(r.rc, 110) << r.out;
    }
    EXPECT_THAT(r.out, HasSubstr(c.says));
    // The cause once: no line of another cause after it, at the menus too.
    EXPECT_THAT(r.out, Not(HasSubstr("The file name entered is invalid or does not exist.")));
    EXPECT_THAT(r.out, Not(HasSubstr("Update of")));
    EXPECT_THAT(r.out, Not(HasSubstr("About to import")));
  }
}

// An empty firmware file has no header to pass its check: it is refused as
// an image not for the adapter, nothing is copied or reset.
TEST_F(UpdateLines, AnEmptyFirmwareFileIsNoUpdate) {
  const Answer r = zvitcli({"-f", kPort, file("empty.bin", "")});
  EXPECT_EQ(r.rc, 167) << r.out;
  EXPECT_THAT(r.out, Not(HasSubstr("Successfully updated")));
  EXPECT_THAT(r.out, Not(HasSubstr("Resetting HBA")));
}

// The update of every adapter with a file that opens but holds no image,
// empty or larger than any flash (sparse): the file is named as no firmware
// image, not as a name that is invalid or does not exist.
TEST_F(UpdateLines, TheUpdateOfEveryAdapterNamesAFileThatIsNoImage) {
  const std::string empty = file("empty.bin", "");
  const std::string large = file("large.bin", "");
  ASSERT_EQ(::truncate(large.c_str(), 1 << 30), 0);
  for (const std::string& path : {empty, large}) {
    SCOPED_TRACE(path);
    const Answer r = zvitcli({"-fa", path});
    EXPECT_EQ(r.rc, 167) << r.out;
    EXPECT_THAT(r.out, HasSubstr(path + " is not a firmware image.\n"));
    EXPECT_THAT(r.out, Not(HasSubstr("invalid or does not exist")));
    EXPECT_THAT(r.out, Not(HasSubstr("Update of")));
  }
}

// Option-ROM and boot-code files that are no images are named as such, never
// as a bare system error code or an unknown status.
TEST_F(UpdateLines, AFileThatIsNoImageIsNamedSo) {
  const std::string empty = file("empty.bin", ""), text = file("text.bin", "not an image\n");
  // Larger than any flash, and sparse: no image of any kind, though its name
  // is good.
  const std::string large = file("large.bin", "");
  ASSERT_EQ(::truncate(large.c_str(), 1 << 30), 0);
  struct Case {
    std::vector<std::string> words;
    const char* says;
  } const cases[] = {
      {{"-r", kPort, empty}, "(Wrong Image type)"},
      {{"-r", kPort, text}, "(Wrong Image type)"},
      {{"-bootcode", kPort, empty}, "(Wrong Image type)"},
      {{"-f", kPort, large}, "(Wrong Image type)"},
      {{"-bootcode", kPort, large}, "(Wrong Image type)"},
      {{"-r", kPort, large}, "(Wrong Image type)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.words[2]);
    const Answer r = zvitcli(c.words);
    EXPECT_EQ(r.rc, 109) << r.out;
    EXPECT_THAT(r.out, HasSubstr(c.says));
    EXPECT_THAT(r.out, Not(HasSubstr("System Error")));
    EXPECT_THAT(r.out, Not(HasSubstr("Unknown")));
    EXPECT_THAT(r.out, Not(HasSubstr("Bad filename")));
  }
}

// A boot-code file whose checksum fails is refused before anything is
// written. That is no failed check of the boot code in flash, which the
// command erases: the port's boot code stays.
TEST_F(UpdateLines, ABootCodeFileWithABadChecksumLeavesTheBootCodeInFlash) {
  const Answer before = zvitcli({"-binfo", kPort});
  ASSERT_EQ(before.rc, 0) << before.out;
  ASSERT_THAT(before.out, HasSubstr("BIOS Version: "));
  const Answer r = zvitcli({"-bootcode", kPort, file("text.bin", "not boot code\n")});
  EXPECT_EQ(r.rc, 109) << r.out;
  EXPECT_THAT(r.out, HasSubstr("(Wrong Image type)"));
  EXPECT_THAT(r.out, HasSubstr("Update of Bootcode\n"));
  const Answer after = zvitcli({"-binfo", kPort});
  EXPECT_EQ(after.out, before.out);
}

// A BIOS image of one 512-byte block for the 4032 board, its checksum right.
std::string bios_for_4032() {
  std::string b(512, '\0');
  b[0] = '\x55', b[1] = '\xAA', b[0x18] = 0x24;
  b.replace(0x24, 4, "PCIR");
  b[0x24 + 6] = 0x32, b[0x24 + 7] = 0x40;  // the device
  b[0x24 + 16] = 1;                         // blocks
  b[0x24 + 21] = '\x80';                    // the last image
  unsigned sum = 0;
  for (std::size_t i = 0; i + 1 < b.size(); ++i) sum += static_cast<unsigned char>(b[i]);
  b.back() = static_cast<char>(0u - sum);
  return b;
}

// The boot-code update names its image in its lines, as the menu does.
TEST_F(UpdateLines, ABootCodeUpdateNamesItsImage) {
  const Answer r = zvitcli({"-bootcode", kPort, file("bios.bin", bios_for_4032())});
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_THAT(r.out, HasSubstr("inst 0 Update of Bootcode\n"));
  EXPECT_THAT(r.out, HasSubstr("Download of Bootcode on this multi-port HBA\n"));
}

}  // namespace
