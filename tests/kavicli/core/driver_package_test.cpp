// Driver-package queries and the delayed agent command: programs run only
// through the command runner, with argument vectors and checked names.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/ossimpl.h"
#include "core/frontend.h"
#include "core_test_support.h"
#include "tempdir.h"
#include "zv/runner.h"

namespace {

// What the fake tar saw and what it "unpacks".
struct FakeTar {
  int calls = 0;
  std::vector<std::string> argv;
  std::vector<std::string> entries;  // directories made below the -C target
  int status = 0;
  std::string target;
};
FakeTar g_tar;

int fake_runner(const std::vector<std::string>& argv, std::string* output) {
  ++g_tar.calls;
  g_tar.argv = argv;
  if (output != nullptr) output->clear();
  if (g_tar.status != 0) return g_tar.status;
  for (std::size_t i = 0; i + 1 < argv.size(); ++i)
    if (argv[i] == "-C") g_tar.target = argv[i + 1];
  for (const std::string& e : g_tar.entries) zvtest::make_dirs(g_tar.target + "/" + e);
  return 0;
}

class DriverPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zvtest::make_dirs(coretest::under_root("/tmp"));
    g_tar = FakeTar{};
    previous_ = zv::set_command_runner(fake_runner);
  }
  void TearDown() override {
    zv::set_command_runner(previous_);
    g_hostSystemVersion[0] = '\0';
  }
  zvtest::TempDir base_;
  zv::CommandRunner previous_ = nullptr;
  char out_[256] = "";
};

TEST_F(DriverPackageTest, StandardInstallerNamesTheVersion) {
  g_tar.entries = {"zvafc-linux-8.02.14-1-install", "notes"};
  EXPECT_EQ(OSSGetDriverVersion(base_.path().c_str(), "zvafc-linux-8.02.14-1-install.tgz", out_), 0);
  EXPECT_STREQ(out_, "8.02.14-1");
  ASSERT_EQ(g_tar.argv.size(), 5u);
  EXPECT_EQ(g_tar.argv[0], "tar");
  EXPECT_EQ(g_tar.argv[1], "-xzvf");
  EXPECT_EQ(g_tar.argv[2], base_.path() + "/driver/zvafc-linux-8.02.14-1-install.tgz");
  EXPECT_EQ(g_tar.argv[3], "-C");
  // A private directory below the system root's /tmp, gone afterwards.
  EXPECT_THAT(g_tar.target, ::testing::StartsWith(coretest::under_root("/tmp/")));
  EXPECT_FALSE(coretest::exists(g_tar.target));
}

TEST_F(DriverPackageTest, InboxInstallerScriptIsNeverRun) {
  g_tar.entries = {"Zelvor-Inbox-Driver-Installer"};
  EXPECT_EQ(OSSGetDriverVersion(base_.path().c_str(), "inbox.tgz", out_), -1);
  EXPECT_EQ(g_tar.calls, 1) << "only tar ran";
  g_tar.entries = {"something-else"};
  EXPECT_EQ(OSSGetDriverVersion(base_.path().c_str(), "other.tgz", out_), -1);
}

TEST_F(DriverPackageTest, BadNamesAndFailedUnpacksAreRefused) {
  struct Case {
    const char* package;
    int tar_calls;
  };
  const Case cases[] = {{"../escape.tgz", 0}, {"-rf.tgz", 0}, {"sub/dir.tgz", 0}, {"driver.zip", 0}, {"", 0}};
  for (const Case& c : cases) {
    g_tar.calls = 0;
    EXPECT_EQ(OSSGetDriverVersion(base_.path().c_str(), c.package, out_), -1) << c.package;
    EXPECT_EQ(OSSGetDriverDirName(base_.path().c_str(), c.package, out_), -1) << c.package;
    EXPECT_EQ(g_tar.calls, c.tar_calls) << c.package;
  }
  g_tar.status = 2;
  EXPECT_EQ(OSSGetDriverVersion(base_.path().c_str(), "zvafc.tgz", out_), -1);
  EXPECT_EQ(OSSGetDriverVersionHP(base_.path().c_str(), "zvahp.tar.gz", out_), -1);
  EXPECT_EQ(OSSGetDriverDirName(base_.path().c_str(), "zvafc.tgz", out_), -1);
}

TEST_F(DriverPackageTest, HpPackageSkipsBuildsForTheOtherKernelLine) {
  std::snprintf(g_hostSystemVersion, sizeof g_hostSystemVersion, "%s", "2.6.32");
  g_tar.entries = {"zvahp-1/zvahp-7.1.2-3.x86", "zvahp-1/zvahp-8.0.1-5.x86"};
  EXPECT_EQ(OSSGetDriverVersionHP(base_.path().c_str(), "zvahp-1.2.tar.gz", out_), 0);
  EXPECT_STREQ(out_, "8.0.1-5");
  std::snprintf(g_hostSystemVersion, sizeof g_hostSystemVersion, "%s", "2.4.21");
  g_tar.entries = {"zvahp-1/zvahp-8.0.1-5.x86"};
  EXPECT_EQ(OSSGetDriverVersionHP(base_.path().c_str(), "zvahp-1.2.tar.gz", out_), -1);
}

TEST_F(DriverPackageTest, DirectoryNames) {
  g_tar.entries = {"zvafc-linux-8.02.14-1-install"};
  EXPECT_EQ(OSSGetDriverDirName(base_.path().c_str(), "pkg.tgz", out_), 0);
  EXPECT_STREQ(out_, "zvafc-linux-8.02.14-1-install");
  g_tar.entries = {"zvahp-8.0.1-5.x86"};
  EXPECT_EQ(OSSGetDriverDirName(base_.path().c_str(), "pkg.tar.gz", out_), 0);
  EXPECT_STREQ(out_, "zvahp-8");
  g_tar.entries = {};
  std::strcpy(out_, "untouched");
  EXPECT_EQ(OSSGetDriverDirName(base_.path().c_str(), "pkg.tgz", out_), 0);
  EXPECT_STREQ(out_, "untouched");
}

TEST_F(DriverPackageTest, RealTarUnpacksThePackage) {
  zv::set_command_runner(previous_);
  const std::string name = "zvafc-linux-9.1.0-2-install";
  zvtest::make_dirs(base_.file("src/" + name));
  zvtest::make_dirs(base_.file("driver"));
  std::string listing;
  if (zv::run_command({"tar", "-czf", base_.file("driver/" + name + ".tgz"), "-C", base_.file("src"), name},
                      &listing) != 0)
    GTEST_SKIP() << "no tar to build the package: " << listing;
  EXPECT_EQ(OSSGetDriverVersion(base_.path().c_str(), (name + ".tgz").c_str(), out_), 0);
  EXPECT_STREQ(out_, "9.1.0-2");
}

struct AgentRun {
  OSS_UPDATE_COMMAND record{};
};

void* run_update(void* p) { return OSSUpdateAgent(&static_cast<AgentRun*>(p)->record); }

TEST_F(DriverPackageTest, UpdateCommandRunsOnlyARootOwnedProgramByAbsolutePath) {
  std::string program = base_.file("update.sh");
  zvtest::write_file(program, "#!/bin/sh\n");
  chmod(program.c_str(), 0755);
  std::string foreign = base_.file("foreign.sh");
  zvtest::write_file(foreign, "#!/bin/sh\n");
  chmod(foreign.c_str(), 0755);
  ASSERT_EQ(chown(foreign.c_str(), 1, 1), 0);
  struct Case {
    std::string command;
    std::vector<std::string> argv;  // empty: nothing runs
  };
  const Case cases[] = {
      {program + "  --now\tfast", {program, "--now", "fast"}},
      {"update.sh --now", {}},
      {foreign, {}},
      {base_.path(), {}},
      {base_.file("absent"), {}},
      {"", {}},
  };
  coretest::ClockAt clock(1700000000);  // the command waits seven seconds
  for (const Case& c : cases) {
    g_tar = FakeTar{};
    AgentRun run;
    std::snprintf(run.record.command, sizeof run.record.command, "%s", c.command.c_str());
    pthread_t t;
    pthread_create(&t, nullptr, run_update, &run);
    pthread_join(t, nullptr);
    EXPECT_EQ(g_tar.calls, c.argv.empty() ? 0 : 1) << c.command;
    if (!c.argv.empty()) {
      EXPECT_EQ(g_tar.argv, c.argv);
    }
  }
}

TEST_F(DriverPackageTest, UpdateCommandWakesTheScriptWaiter) {
  coretest::ConditionWaiter waiter(&g_scriptWaitCondition, &g_scriptWaitConditionMutex);
  waiter.start();
  coretest::ClockAt clock(1700000000);
  AgentRun run;
  pthread_t t;
  pthread_create(&t, nullptr, run_update, &run);
  pthread_join(t, nullptr);
  EXPECT_TRUE(waiter.join());
  EXPECT_EQ(clock.clock().monotonic_ms(), 7000u);
}

}  // namespace
