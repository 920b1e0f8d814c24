// The statistics, host configuration and maintenance commands through the
// outside program on the demo host (six ports): a baseline one process
// writes is what the next one subtracts, the saved file is private, the
// carriage-return test waits on the sleep seam, and the semaphore tool
// removes the device library's set under the run's moved key.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "sysv_sets.h"
#include "tempdir.h"
#include "zvitcli_run.h"

using ::testing::HasSubstr;

namespace clstats_launcher_cases {

constexpr key_t kAccessKey = static_cast<key_t>(0x84461697u);

using zvitcli::run;

// The largest value of a display's counter lines, and how many there are.
std::pair<unsigned long long, int> largest_counter(const std::string& out) {
  unsigned long long largest = 0;
  int n = 0;
  for (std::size_t at = 0; (at = out.find(": ", at)) != std::string::npos;) {
    at += 2;
    const std::string v = out.substr(at, out.find('\n', at) - at);
    if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos) continue;
    largest = std::max(largest, std::stoull(v));
    ++n;
  }
  return {largest, n};
}

TEST(ClStatsLauncher, BaselineOfOneProcessIsSubtractedByTheNext) {
  // The baselines live in the host's temporary directory.
  const char* root = std::getenv("ZV_SYSROOT");
  ASSERT_NE(root, nullptr);
  zvtest::make_dirs(std::string(root) + "/tmp");
  std::string out;
  // The demo's ports carry traffic: a counter grows by at most a few
  // thousand from one read to the next, and starts far above that.
  ASSERT_EQ(run({"-sreset", "1"}, &out), 0) << out;
  ASSERT_EQ(run({"-statport", "1"}, &out), 0) << out;
  EXPECT_GT(largest_counter(out).second, 0) << out;
  EXPECT_LT(largest_counter(out).first, 10000u) << "only what came since the baseline\n" << out;
  EXPECT_EQ(run({"-sunreset", "1"}, &out), 0) << out;
  ASSERT_EQ(run({"-statport", "1"}, &out), 0) << out;
  EXPECT_GT(largest_counter(out).first, 100000u) << "the counters whole again\n" << out;
}

// The demo host's first port is SCSI host 64, whose dump the driver's
// script saved; the second-generation board keeps none.
TEST(ClStatsLauncher, BothDumpNamesGiveTheSameResultAndFile) {
  zvtest::TempDir dir{"dump"};
  struct Case {
    const char* instance;
    int rc;
    const char* says;
  } cases[] = {
      {"0", 0, "File successfully created.\n"},
      {"2", 102, "There currently is no valid dump information available for this adapter.\n"},
  };
  for (const Case& c : cases) {
    std::string outs[2], files[2];
    int k = 0;
    for (const char* cmd : {"-dumpcore", "-minidump"}) {
      const std::string path = dir.file(std::string(cmd) + c.instance);
      EXPECT_EQ(run({cmd, c.instance, path}, &outs[k]), c.rc) << cmd << " " << c.instance << outs[k];
      EXPECT_THAT(outs[k], HasSubstr(c.says)) << cmd;
      if (c.rc == 0) files[k] = zvtest::read_file(path);
      else EXPECT_NE(access(path.c_str(), F_OK), 0) << cmd;
      ++k;
    }
    EXPECT_EQ(outs[0], outs[1]);
    EXPECT_EQ(files[0], files[1]);
    if (c.rc == 0) EXPECT_EQ(files[0], "zva4xxx firmware dump of host64, 20241201_093000\n");
  }
}

// A dump named at a link, a FIFO or a folder is refused with what stands
// there, never told as a port without a dump; the link's target is not
// made.
TEST(ClStatsLauncher, ADumpNamedAtALinkFifoOrFolderSaysWhatStandsThere) {
  zvtest::TempDir dir{"dump-targets"};
  const std::string link = dir.file("link");
  ASSERT_EQ(symlink(dir.file("target").c_str(), link.c_str()), 0);
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir.file("folder");
  zvtest::make_dirs(folder);
  struct Case {
    const char* command;
    std::string path;
    const char* says;
  } cases[] = {
      {"-dumpcore", link, " is a symbolic link."},    {"-dumpcore", fifo, " is not a regular file."},
      {"-dumpcore", folder, " is not a regular file."}, {"-minidump", fifo, " is not a regular file."},
      {"-dumpnvram", fifo, " is not a regular file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.path);
    std::string out;
    EXPECT_EQ(run({c.command, "0", c.path}, &out), 110) << out;
    EXPECT_THAT(out, HasSubstr(c.path + c.says));
    EXPECT_THAT(out, ::testing::Not(HasSubstr("no valid dump information")));
  }
  EXPECT_NE(access(dir.file("target").c_str(), F_OK), 0);
}

TEST(ClStatsLauncher, SavedHostFileIsPrivate) {
  zvtest::TempDir dir{"save"};
  const std::string path = dir.file("host.xml");
  std::string out;
  ASSERT_EQ(run({"-save", path}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("Successfully saved Host info to file " + path + ".\n"));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string xml = zvtest::read_file(path);
  for (int slot = 0; slot < 4; ++slot) EXPECT_THAT(xml, HasSubstr("End HBA No. " + std::to_string(slot) + " "));
}

TEST(ClStatsLauncher, CarriageReturnTestAndSemaphoreTool) {
  std::string out;
  EXPECT_EQ(run({"-rtest", "anything"}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("Testing display: 19 of 20\r"));
  EXPECT_THAT(out, HasSubstr("Ended test.\n"));

  // The port table's load makes the set; the tool's "y" deletes it.
  int rc = -1;
  {
    zvtest::ScriptedConsole console("y\n");
    rc = run({"-killsem"}, &out);
  }
  EXPECT_EQ(rc, 0) << out;
  EXPECT_THAT(out, HasSubstr("Do you want to delete the sem?"));
  EXPECT_THAT(out, HasSubstr("Return from semctl = 0"));
  EXPECT_LT(semget(zv::ipc_key(kAccessKey), 0, 0), 0);
}

}  // namespace clstats_launcher_cases
