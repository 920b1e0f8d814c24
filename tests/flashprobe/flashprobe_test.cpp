#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "built.h"
#include "flashprobe.h"
#include "program.h"
#include "tempdir.h"

namespace {

// The program's output; its exit status must be `status`: 0 when the chosen
// action ran and its entry point answered 0 (or no action was chosen), 1
// when nothing could be loaded or the action failed or could not run.
std::string run(const std::vector<std::string>& args, int status = 0) {
  std::string out;
  int rc = zvtest::run_program(FLASHPROBE, args, &out);
  EXPECT_EQ(rc, status) << testing::PrintToString(args) << "; output:\n" << out;
  return out;
}

int count_of(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (auto pos = haystack.find(needle); pos != std::string::npos; pos = haystack.find(needle, pos + 1)) ++n;
  return n;
}

const std::string kDebugLine = "debug_info(/var/log/flashprobe_1.log)\nReturn code from oem_get_debug_info 11 \n";
const std::string kSeparator = "******************************************************************** \n";

TEST(FlashprobeOptions, FirstMatchingActionWins) {
  using A = FlashprobeAction;
  struct Case {
    std::vector<std::string> args;
    A expect;
  } cases[] = {
      {{}, A::None},
      {{"-d", "disc"}, A::None},
      {{"-d", "disc", "-o", "dir"}, A::Discovery},
      {{"-d", "disc", "-o", "dir", "-s", "x"}, A::Discovery},
      {{"-f", "img", "-b", "1", "-c", "2", "-e", "3", "-r", "true"}, A::FullFlash},
      {{"-f", "img", "-b", "1", "-c", "2", "-e", "3", "-x", "d.xml"}, A::FileFlash},
      {{"-f", "img", "-b", "1", "-c", "2", "-e", "3"}, A::None},
      {{"-f", "img", "-x", "d.xml", "-t", "3"}, A::FileFlash},
      {{"-s", "x", "-t", "3"}, A::AdapterList},
      {{"-t", "3"}, A::ErrorText},
      {{"-q", "-z", "junk", "-t"}, A::None},  // unknown letters and a missing value are skipped
  };
  for (const auto& c : cases) {
    std::vector<std::string> storage{"flashprobe"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    FlashprobeOptions o = flashprobe_parse(static_cast<int>(storage.size()), argv.data());
    EXPECT_EQ(flashprobe_choose(o), c.expect) << testing::PrintToString(c.args);
  }
}

TEST(FlashprobeOptions, RepeatedOptionKeepsItsLastValue) {
  std::vector<std::string> storage{"flashprobe", "-l", "first", "-l", "second"};
  std::vector<char*> argv;
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  EXPECT_STREQ(flashprobe_parse(5, argv.data()).szLibraryToLoad, "second");
}

TEST(FlashprobeOptions, NumbersAndForceFlag) {
  struct {
    const char* text;
    int expect;
  } numbers[] = {{"12", 12}, {"12abc", 12}, {"abc", 0}, {"", 0}, {nullptr, 0}, {"-3", -3},
                 {"99999999999", 2147483647}};
  for (const auto& c : numbers) EXPECT_EQ(flashprobe_number(c.text), c.expect) << (c.text ? c.text : "(null)");
  EXPECT_TRUE(flashprobe_force("true"));
  EXPECT_TRUE(flashprobe_force("TRUE"));
  EXPECT_TRUE(flashprobe_force("tRuE"));
  EXPECT_FALSE(flashprobe_force("yes"));
  EXPECT_FALSE(flashprobe_force("1"));
  EXPECT_FALSE(flashprobe_force(nullptr));
}

TEST(Flashprobe, WithoutLibraryOrWithAMissingOneItSaysSoAndFails) {
  EXPECT_EQ(run({}, 1), "No library was specified to load.\n");
  // A file that is not there, and one that is there but is no library.
  zvtest::TempDir dir("flashprobe");
  const std::string not_a_library = dir.file("libflash.so");
  zvtest::write_file(not_a_library, "not an object file\n");
  for (const std::string& library : {std::string("/nonexistent/libflash.so"), not_a_library}) {
    std::string out = run({"-l", library, "-s", "x"}, 1);
    EXPECT_EQ(out.rfind("errno[", 0), 0u) << out;
    EXPECT_NE(out.find("], errmsg["), std::string::npos) << out;
    EXPECT_EQ(count_of(out, "\n"), 1) << out;
  }
}

// A FIFO, a directory or a device named as the library is refused before
// the loader's blocking open: a FIFO holding bytes keeps them unread.
TEST(Flashprobe, ALibraryPathThatIsNoRegularFileIsRefusedUnread) {
  zvtest::TempDir dir("flashprobe");
  const std::string fifo = dir.file("libflash.so");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Held open for writing, the FIFO opens at once for a reader, and holds
  // more than a loader reads at first (no reader waits on it); what it still
  // holds shows whether anyone read it.
  const int held = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(held, 0);
  const std::string bytes(4096, 'x');
  ASSERT_EQ(write(held, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  for (const std::string& library : {fifo, dir.path(), std::string("/dev/null")}) {
    SCOPED_TRACE(library);
    const std::string out = run({"-l", library, "-t", "3"}, 1);
    EXPECT_EQ(out, "errno[22], errmsg[" + library + ": not a regular file]\n");
  }
  std::string back(2 * bytes.size(), '\0');
  EXPECT_EQ(read(held, back.data(), back.size()), static_cast<ssize_t>(bytes.size())) << "the FIFO was read";
  close(held);
}

// A bare name is looked for along the library search path, and what is
// found there is checked as a path is: a FIFO of that name on the path is
// refused unread, and a library there is loaded from where it was found.
TEST(Flashprobe, ABareNameIsCheckedWhereTheSearchPathFindsIt) {
  zvtest::TempDir dir("flashprobe-bare");
  const std::string fifo = dir.file("libflash.so");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int held = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(held, 0);
  const std::string bytes(4096, 'x');
  ASSERT_EQ(write(held, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  const std::string echo = ECHO_LIBRARY;
  const std::string echo_dir = echo.substr(0, echo.rfind('/'));
  const std::string echo_name = echo.substr(echo.rfind('/') + 1);
  const char* before = std::getenv("LD_LIBRARY_PATH");
  const std::string saved = before != nullptr ? before : "";
  // Set for the program started below; the loader of this process read its
  // path long ago.
  ASSERT_EQ(setenv("LD_LIBRARY_PATH", (dir.path() + ":" + echo_dir).c_str(), 1), 0);
  const std::string refused = run({"-l", "libflash.so", "-t", "3"}, 1);
  const std::string loaded = run({"-l", echo_name, "-t", "42"});
  if (before != nullptr)
    setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
  else
    unsetenv("LD_LIBRARY_PATH");
  EXPECT_EQ(refused, "errno[22], errmsg[" + fifo + ": not a regular file]\n");
  EXPECT_EQ(loaded, kDebugLine + "text from oem_txt_for_error_code - code 42 \n");
  std::string back(2 * bytes.size(), '\0');
  EXPECT_EQ(read(held, back.data(), back.size()), static_cast<ssize_t>(bytes.size())) << "the FIFO was read";
  close(held);
}

TEST(Flashprobe, PassesEachActionItsArguments) {
  // The test library answers every action with a non-zero code: a failure.
  struct Case {
    std::vector<std::string> args;
    std::string expect_after_debug;
    int status;
  } cases[] = {
      {{"-d", "disc.xml"}, "", 0},
      {{"-d", "disc.xml", "-o", "/flash", "-s", "three"},
       "discovery(disc.xml, /flash)\nReturn code from oem_do_discovery_with_files 12 \n", 1},
      {{"-f", "img.bin", "-b", "5", "-c", "9", "-e", "2", "-r", "TRUE"},
       "full_flash(img.bin, 1, 5, 9, 2)\nReturn code from oem_do_full_flash_PCI 13 \n", 1},
      {{"-f", "img.bin", "-b", "5", "-c", "1", "-e", "2", "-r", "yes"},
       "full_flash(img.bin, 0, 5, 1, 2)\nReturn code from oem_do_full_flash_PCI 13 \n", 1},
      // A PCI location that is no decimal number names no function: nothing
      // is flashed, where 0x9 and 2x would have flashed device 0, function 2.
      {{"-f", "img.bin", "-b", "5", "-c", "0x9", "-e", "2", "-r", "TRUE"},
       "The PCI bus, device and function must be decimal numbers.\n", 1},
      {{"-f", "img.bin", "-b", "5", "-c", "9", "-e", "2x", "-r", "TRUE"},
       "The PCI bus, device and function must be decimal numbers.\n", 1},
      {{"-f", "img.bin", "-b", "", "-c", "9", "-e", "2", "-r", "TRUE"},
       "The PCI bus, device and function must be decimal numbers.\n", 1},
      {{"-f", "img.bin", "-b", "5", "-c", "1", "-e", "2", "-x", "d.xml"},
       "file_flash(d.xml, img.bin)\nReturn code from oem_do_flash_with_file 14 \n", 1},
      {{"-t", "42"}, "text from oem_txt_for_error_code - code 42 \n", 0},
      {{"-t", "7"}, "text from oem_txt_for_error_code -  \n", 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"-l", ECHO_LIBRARY};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(run(args, c.status), kDebugLine + c.expect_after_debug) << testing::PrintToString(c.args);
  }
}

TEST(Flashprobe, ListsEveryAdapterWithItsNineteenFields) {
  std::string out = run({"-l", ECHO_LIBRARY, "-s", "three"}, 1);
  EXPECT_EQ(count_of(out, kSeparator), 3);
  std::string first = out.substr(out.find(kSeparator) + kSeparator.size());
  first = first.substr(0, first.find(kSeparator));
  EXPECT_EQ(first,
            "Adapter Branding Name - Adapter 0 \n"
            "Ethernet Interface name - vmnic0 \n"
            "Vendor Id - 100 \n"
            "Device Id - 200 \n"
            "Sub vendor ID - 300 \n"
            "Sub Device ID - 400 \n"
            "Bus number - 0 \n"
            "Device Number - 0 \n"
            "Function Number - 0 \n"
            "Slot Number - slot0 \n"
            "Mac address - 00:00:00:00:00:00 \n"
            "FW Type - type0 \n"
            "FW File name - file0.bin \n"
            "Current Major Version - 1 \n"
            "Current Minor Version - 2 \n"
            "Current Release Version - 3 \n"
            "Available Major Version - 4 \n"
            "Available Minor Version - 5 \n"
            "Available Release Version - 6 \n");
  EXPECT_EQ(out.substr(0, kDebugLine.size()), kDebugLine);
  EXPECT_NE(out.find(kDebugLine + "Number of Supported Devices - 3 \n" + kSeparator), std::string::npos);
  const std::string last = "Return code from oem_get_adapter_info 16 \n";
  ASSERT_GE(out.size(), last.size());
  EXPECT_EQ(out.substr(out.size() - last.size()), last);
}

TEST(Flashprobe, ListingIsBoundedByWhatWasAllocatedAndByFieldWidths) {
  std::string grow = run({"-l", ECHO_LIBRARY, "-s", "grow"}, 1);
  EXPECT_EQ(count_of(grow, kSeparator), 3) << "the library claimed 8 records but only 3 were allocated";

  std::string unterminated = run({"-l", ECHO_LIBRARY, "-s", "unterminated"}, 1);
  EXPECT_NE(unterminated.find("Adapter Branding Name - " + std::string(1024, 'B') + " \n"), std::string::npos);
  EXPECT_NE(unterminated.find("Slot Number - " + std::string(16, 'S') + " \n"), std::string::npos);
  EXPECT_NE(unterminated.find("Mac address - " + std::string(20, 'M') + " \n"), std::string::npos);
}

TEST(Flashprobe, CountsThatCannotBeAllocatedListNothing) {
  for (const char* mode : {"negative", "huge"}) {
    std::string out = run({"-l", ECHO_LIBRARY, "-s", mode}, 1);
    EXPECT_EQ(count_of(out, kSeparator), 0) << mode;
    EXPECT_EQ(out.find("Return code from oem_get_adapter_info"), std::string::npos) << mode;
    EXPECT_TRUE(out.find("cannot be listed") != std::string::npos || out.find("Out of memory") != std::string::npos)
        << mode << ":\n" << out;
  }
}

TEST(Flashprobe, MissingEntryPointsAreReportedAndTheRunGoesOn) {
  // The debug entry point's absence does not stop the listing.
  std::string out = run({"-l", PARTIAL_LIBRARY, "-s", "x"}, 1);
  ASSERT_EQ(out.rfind("errno[", 0), 0u) << out;
  EXPECT_NE(out.find("\nNumber of Supported Devices - 0 \nReturn code from oem_get_adapter_info 5 \n"),
            std::string::npos)
      << out;

  std::string text = run({"-l", PARTIAL_LIBRARY, "-t", "1"}, 1);
  EXPECT_EQ(count_of(text, "errno["), 2) << text;
  EXPECT_EQ(text.find("text from"), std::string::npos);
}

TEST(Flashprobe, SampleLibraryListsItsAdaptersAndWritesDiscovery) {
  const char* root = std::getenv("ZV_SYSROOT");
  ASSERT_NE(root, nullptr);
  zvtest::make_dirs(std::string(root) + "/var/log");
  zvtest::TempDir dir("flashprobe");

  // The demo host of the simulator: 25xx, 27xx, converged, NIC, iSCSI, FCoE
  // engine, 16/32 Gb and second-generation iSCSI adapters, a Birch converged
  // and a Birch iSCSI adapter.
  std::string list = run({"-l", SAMPLE_LIBRARY, "-s", "all"});
  EXPECT_NE(list.find("Return code from oem_get_debug_info 0 \nNumber of Supported Devices - 10 \n"),
            std::string::npos)
      << list;
  EXPECT_EQ(count_of(list, kSeparator), 10);
  EXPECT_NE(list.find("Device Id - 9522 \n"), std::string::npos) << "0x2532 of the 25xx adapter";
  EXPECT_NE(list.find("Device Id - 8801 \n"), std::string::npos) << "0x2261 of the 27xx adapter";
  EXPECT_NE(list.find("Device Id - 16434 \n"), std::string::npos) << "0x4032 of the iSCSI adapter";
  EXPECT_NE(list.find("Mac address - 02:5a:1e:d4:00:00 \n"), std::string::npos) << "the NIC adapter's first port";

  std::string disc = run({"-l", SAMPLE_LIBRARY, "-d", dir.file("disc.txt"), "-o", "/flash"});
  EXPECT_NE(disc.find("Return code from oem_do_discovery_with_files 0 \n"), std::string::npos) << disc;
  EXPECT_EQ(count_of(zvtest::read_file(dir.file("disc.txt")), "\n"), 10);

  EXPECT_EQ(run({"-l", SAMPLE_LIBRARY, "-t", "4"}),
            "Return code from oem_get_debug_info 0 \ntext from oem_txt_for_error_code - No adapter at that PCI "
            "location \n");
  std::string log = zvtest::read_file(std::string(root) + "/var/log/flashprobe_1.log");
  EXPECT_NE(log.find("discovery written to"), std::string::npos) << "the log lands under the system root";
}

}  // namespace
