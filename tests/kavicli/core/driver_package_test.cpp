// Driver-package queries and the delayed agent command: programs run only
// through the command runner, with argument vectors and checked names.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "built.h"
#include "core/frontend.h"
#include "core/ossimpl.h"
#include "core_test_support.h"
#include "tempdir.h"
#include "zv/runner.h"
#include "zvdevsim/commands.h"
#include "zvsim/fixtures.h"

namespace {

// Empties a directory, keeping it.
int remove_all_under(const std::string& dir) {
  // A directory that cannot be opened sets ec and gives an empty loop, so the result is -1;
  // callers assert on 0 to be sure they start from an empty directory.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) std::filesystem::remove_all(e.path(), ec);
  return ec ? -1 : 0;
}

// What the fake tar saw and what it "unpacks"; what the fake inbox
// installer generates.
struct FakeTar {
  // Counts each run that is not the inbox installer's, so it also counts the update programs
  // started by the agent tests. argv holds the last of these runs.
  int calls = 0;
  std::vector<std::string> argv;
  std::vector<std::string> entries;  // directories made below the -C target
  int status = 0;
  std::string target;
  // The installer's runs, its exit status and the driver_version it leaves
  // beside itself (none when unset).
  std::vector<std::vector<std::string>> installer_runs;
  int installer_status = 0;
  std::optional<std::string> generated;
};
// Shared between the tests and fake_runner, which is handed no context of its own. SetUp replaces
// it with a fresh value, so nothing carries over from one test to the next.
FakeTar g_tar;

bool ends_with(const std::string& text, const std::string& suffix) {
  // The size check comes first, as the unsigned subtraction would wrap for a text shorter than the
  // suffix.
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Tells the programs apart by the end of argv[0]: a path ending in "/zvinstall" is the inbox
// installer, anything else is treated as tar. No process is started; the effects are directories
// and files made directly.
int fake_runner(const std::vector<std::string>& argv, std::string* output) {
  if (output != nullptr) output->clear();
  if (!argv.empty() && ends_with(argv[0], "/zvinstall")) {
    g_tar.installer_runs.push_back(argv);
    // The file is written before the status is returned, so an installer can fail and still leave
    // a version behind. The 10 cut off is the length of "/zvinstall", which leaves the installer's
    // directory.
    if (g_tar.generated)
      zvtest::write_file(argv[0].substr(0, argv[0].size() - 10) + "/driver_version", *g_tar.generated);
    return g_tar.installer_status;
  }
  ++g_tar.calls;
  g_tar.argv = argv;
  // A failing tar leaves no directories, and the target of the run before stays recorded.
  if (g_tar.status != 0) return g_tar.status;
  for (std::size_t i = 0; i + 1 < argv.size(); ++i)
    if (argv[i] == "-C") g_tar.target = argv[i + 1];
  for (const std::string& e : g_tar.entries) zvtest::make_dirs(g_tar.target + "/" + e);
  return 0;
}

class DriverPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zvtest::make_dirs(base_.file("driver"));
    g_tar = FakeTar{};
    previous_ = zv::set_command_runner(fake_runner);
  }
  // The runner and the system version are process-wide. Without this, later tests would go on
  // using the fake and the kernel version set by the HP test.
  void TearDown() override {
    zv::set_command_runner(previous_);
    g_hostSystemVersion[0] = '\0';
  }
  // An inbox package whose installer directory holds its installer.
  void inbox_package() {
    g_tar.entries = {kInbox};
    zvtest::make_dirs(base_.file("driver/" + std::string(kInbox)));
    zvtest::write_file(installer(), "#!/bin/sh\nexit 3\n");
    chmod(installer().c_str(), 0755);
  }
  std::string installer() const { return base_.file("driver/" + std::string(kInbox) + "/zvinstall"); }

  static constexpr char kInbox[] = "Zelvor-Inbox-Driver-Installer";
  zvtest::TempDir base_;
  zv::CommandRunner previous_ = nullptr;
  char out_[256] = "";
};

// The version is the part between "zvafc-linux-" and "-install" in the unpacked directory's name,
// here 8.02.14-1. The second directory, "notes", must not disturb the search.
TEST_F(DriverPackageTest, StandardInstallerNamesTheVersion) {
  g_tar.entries = {"zvafc-linux-8.02.14-1-install", "notes"};
  EXPECT_EQ(OSSGetDriverVersion(base_.path().c_str(), "zvafc-linux-8.02.14-1-install.tgz", out_), 0);
  EXPECT_STREQ(out_, "8.02.14-1");
  EXPECT_EQ(g_tar.argv, (std::vector<std::string>{"tar", "-xzvf",
                                                  base_.path() + "/driver/zvafc-linux-8.02.14-1-install.tgz", "-C",
                                                  base_.path() + "/driver"}))
      << "unpacked beside the package";
  EXPECT_TRUE(g_tar.installer_runs.empty()) << "a standard package names its version";
}

// The inbox package learns its version from its own installer, run by its
// path with an argument vector, from the generated file's first FC line.
TEST_F(DriverPackageTest, InboxInstallerGivesTheVersionItGenerates) {
  inbox_package();
  g_tar.generated = "NIC Driver: 1.1.2\nFC Driver:10.02.09.00-k\nFC Other: 9\n";
  EXPECT_EQ(OSSGetDriverVersion(base_.path().c_str(), "inbox.tgz", out_), 0);
  EXPECT_STREQ(out_, "10.02.09.00-k");
  EXPECT_EQ(g_tar.installer_runs, (std::vector<std::vector<std::string>>{{installer(), "-gr"}}));
  g_tar.entries = {"something-else"};
  g_tar.installer_runs.clear();
  // The inbox directory of the first half has to go, or the second package would seem to contain
  // it. With an unknown directory alone, the call fails and runs no installer.
  ASSERT_EQ(remove_all_under(base_.file("driver")), 0);
  EXPECT_EQ(OSSGetDriverVersion(base_.path().c_str(), "other.tgz", out_), -1);
  EXPECT_TRUE(g_tar.installer_runs.empty());
}

// The runs field separates two kinds of failure: a missing or linked installer is refused before
// anything is started, while a bad status or an unusable version file shows up after one run.
TEST_F(DriverPackageTest, AnInboxVersionThatCannotBeHadIsAFailure) {
  struct Case {
    const char* what;
    int status;
    std::optional<std::string> generated;
    std::function<void(const std::string& installer)> change;  // to the unpacked installer
    bool runs;
  };
  // Moves the real file or directory aside and leaves a link under its old name. The path still
  // resolves to the same content, so a refusal can come from nothing but the link.
  const auto relink = [](const std::string& path) {
    const std::string real = path + ".real";
    ASSERT_EQ(std::rename(path.c_str(), real.c_str()), 0);
    ASSERT_EQ(symlink(real.c_str(), path.c_str()), 0);
  };
  // The first FC line decides. In the case without a colon, the well-formed line after it is not
  // tried, so the call fails though 1.3 could be read there.
  const Case cases[] = {
      {"the installer fails", 1, std::string("FC Driver:1\n"), nullptr, true},
      {"nothing generated", 0, std::nullopt, nullptr, true},
      {"no FC line", 0, std::string("NIC Driver: 1.1\n"), nullptr, true},
      {"an FC line without a colon", 0, std::string("FC Driver 1.2\nFC Driver: 1.3\n"), nullptr, true},
      {"no installer in the directory", 0, std::string("FC Driver:1\n"),
       [](const std::string& i) { ASSERT_EQ(std::remove(i.c_str()), 0); }, false},
      {"the installer is a link", 0, std::string("FC Driver:1\n"), relink, false},
      {"the installer directory is a link", 0, std::string("FC Driver:1\n"),
       [&](const std::string& i) { relink(i.substr(0, i.size() - 10)); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty directory, because the changes remove or rename parts of the
    // package.
    ASSERT_EQ(remove_all_under(base_.file("driver")), 0);
    inbox_package();
    if (c.change) c.change(installer());
    g_tar.installer_runs.clear();
    g_tar.installer_status = c.status;
    g_tar.generated = c.generated;
    // A known text in the buffer shows that a failed call leaves the caller's output as it was.
    std::strcpy(out_, "untouched");
    EXPECT_EQ(OSSGetDriverVersion(base_.path().c_str(), "inbox.tgz", out_), -1);
    EXPECT_STREQ(out_, "untouched");
    EXPECT_EQ(g_tar.installer_runs.size(), c.runs ? 1u : 0u);
  }
}

TEST(InboxDriverVersionText, FirstFcPieceAfterItsColon) {
  // The first piece takes 127 of the 130 x's. The second begins with the remaining three, followed
  // by "FC:late", so the version is found there.
  const std::string long_line = std::string(130, 'x') + "FC:late\n";
  // Blanks after the colon are kept, and a later colon is part of the version: "FC: 2:3" gives "
  // 2:3". In the "cutz" case, 120 y's and "FC:cut" make 126 characters, so a single z fits in the
  // piece. The text with a zero byte is built with its length, 22, as the constructor would
  // otherwise stop at the zero.
  struct Case {
    std::string text;
    const char* version;
  } cases[] = {
      {"FC Driver Version: 8.07.00\n", " 8.07.00"},
      {"NIC: 1\nFC: 2:3\nFC: 4\n", " 2:3"},
      {"FC:no line end", "no line end"},
      {"FC:\n", ""},
      {"NIC: 1\n", ""},
      {"", ""},
      {"FC without colon\nFC: later\n", ""},
      // A longer line is read in pieces of 127: its tail is a piece of its own.
      {long_line, "late"},
      {std::string(120, 'y') + "FC:cut" + std::string(10, 'z') + "\n", "cutz"},
      // What follows a zero byte is not seen.
      {std::string("NIC\0FC:hidden\nFC:seen\n", 22), "seen"},
  };
  for (const Case& c : cases) EXPECT_EQ(zvcore::inbox_driver_version(c.text), c.version) << c.text;
}

// Names with a directory part, a leading dash that tar could take for an option, another extension
// or no text at all are refused before tar is started, hence zero calls. A name that passes still
// fails when tar returns a status other than 0.
TEST_F(DriverPackageTest, BadNamesAndFailedUnpacksAreRefused) {
  struct Case {
    const char* package;
    int tar_calls;
  };
  const Case cases[] = {{"../escape.tgz", 0}, {"-rf.tgz", 0}, {"sub/dir.tgz", 0}, {"driver.zip", 0}, {"", 0}};
  for (const Case& c : cases) {
    // Both functions are called before the count is compared, so one zero covers the two of them.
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

// Under 2.6.32 the 7.1.2 build is passed over although it is listed first, and 8.0.1-5 is taken.
// Under 2.4.21 the 8.0.1 build is the one passed over, and with no other build the call fails. The
// version is the part between "zvahp-" and ".x86".
TEST_F(DriverPackageTest, HpPackageSkipsBuildsForTheOtherKernelLine) {
  std::snprintf(g_hostSystemVersion, sizeof g_hostSystemVersion, "%s", "2.6.32");
  g_tar.entries = {"zvahp-1/zvahp-7.1.2-3.x86", "zvahp-1/zvahp-8.0.1-5.x86"};
  EXPECT_EQ(OSSGetDriverVersionHP(base_.path().c_str(), "zvahp-1.2.tar.gz", out_), 0);
  EXPECT_STREQ(out_, "8.0.1-5");
  std::snprintf(g_hostSystemVersion, sizeof g_hostSystemVersion, "%s", "2.4.21");
  // The 7.1.2 directory of the first half must not be there when the 2.4 kernel is tried.
  ASSERT_EQ(remove_all_under(base_.file("driver")), 0);
  g_tar.entries = {"zvahp-1/zvahp-8.0.1-5.x86"};
  EXPECT_EQ(OSSGetDriverVersionHP(base_.path().c_str(), "zvahp-1.2.tar.gz", out_), -1);
}

// The name given is the unpacked installer directory's, there for the
// caller afterwards.
TEST_F(DriverPackageTest, DirectoryNamesNameWhatIsThere) {
  struct Case {
    const char* package;
    std::vector<std::string> entries;
    const char* name;
    const char* there;  // below the driver directory
  } cases[] = {
      {"pkg.tgz", {"zvafc-linux-8.02.14-1-install"}, "zvafc-linux-8.02.14-1-install", "zvafc-linux-8.02.14-1-install"},
      {"inbox.tgz", {"Zelvor-Inbox-Driver-Installer"}, "Zelvor-Inbox-Driver-Installer",
       "Zelvor-Inbox-Driver-Installer"},
      {"pkg.tar.gz", {"zvahp-8.0.1-5.x86"}, "zvahp-8", "zvahp-8.0.1-5.x86"},
      {"pkg.tgz", {}, "untouched", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.package);
    ASSERT_EQ(remove_all_under(base_.file("driver")), 0);
    g_tar.entries = c.entries;
    std::strcpy(out_, "untouched");
    // With nothing unpacked the call still returns 0 and leaves the buffer as it was, so the
    // status alone does not prove that a name was found.
    EXPECT_EQ(OSSGetDriverDirName(base_.path().c_str(), c.package, out_), 0);
    EXPECT_STREQ(out_, c.name);
    if (c.there != nullptr) {
      EXPECT_TRUE(std::filesystem::is_directory(base_.file("driver/" + std::string(c.there))));
    }
  }
}

// The real tar through the simulated host's commands, whose installer
// answers the version query in place of the package's own script.
TEST_F(DriverPackageTest, RealPackagesUnpackBesideThemselves) {
  // Puts back the runner that was in place before SetUp, so the commands below are really carried
  // out. TearDown sets the same one again, which changes nothing.
  zv::set_command_runner(previous_);
  zvsim::fixtures::ScopedEnv commands("ZV_SIM_COMMANDS", SIM_COMMANDS_DIR);
  zvsim::fixtures::ScopedEnv state("ZV_SIM_STATE", base_.file("state"));
  // Packs a directory from src with -C, so the archive holds names relative to src and unpacks
  // directly into the driver directory. The sources lie outside that directory and survive its
  // emptying.
  const auto package = [&](const std::string& name, const std::string& dir) {
    std::string listing;
    EXPECT_EQ(zv::run_command({"tar", "-czf", base_.file("driver/" + name), "-C", base_.file("src"), dir}, &listing), 0)
        << listing;
  };
  const std::string standard = "zvafc-linux-9.1.0-2-install";
  zvtest::make_dirs(base_.file("src/" + standard));
  package(standard + ".tgz", standard);
  EXPECT_EQ(OSSGetDriverVersion(base_.path().c_str(), (standard + ".tgz").c_str(), out_), 0);
  EXPECT_STREQ(out_, "9.1.0-2");

  // The packaged script would end with 3 and fail the version query. A successful answer therefore
  // has to come from the simulated command.
  zvtest::write_file(base_.file("src/" + std::string(kInbox) + "/zvinstall"), "#!/bin/sh\nexit 3\n");
  chmod(base_.file("src/" + std::string(kInbox) + "/zvinstall").c_str(), 0755);
  ASSERT_EQ(remove_all_under(base_.file("driver")), 0);
  package("inbox.tgz", kInbox);
  EXPECT_EQ(OSSGetDriverDirName(base_.path().c_str(), "inbox.tgz", out_), 0);
  EXPECT_STREQ(out_, kInbox);
  EXPECT_TRUE(std::filesystem::exists(base_.file("driver/" + std::string(out_) + "/zvinstall")));
  EXPECT_EQ(OSSGetDriverVersion(base_.path().c_str(), "inbox.tgz", out_), 0);
  EXPECT_STREQ(out_, "2.1.96.0-1vmw.703.0.20");
  // The simulator records its commands, and the last one must be the installer, called by its full
  // path with the single argument -gr.
  const std::vector<zvdevsim::CommandRun> runs = zvdevsim::command_runs();
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.back().argv, (std::vector<std::string>{installer(), "-gr"}));
}

// The braces zero the record, so the fields that the tests do not fill in have a defined value.
struct AgentRun {
  OSS_UPDATE_COMMAND record{};
};

// Has the signature pthread_create asks for and hands the agent its record. The AgentRun lives on
// the test's stack, so the thread must be joined before the variable goes out of scope.
void* run_update(void* p) { return OSSUpdateAgent(&static_cast<AgentRun*>(p)->record); }

// The command line is split at spaces and tabs, a run of them counting as one: "  --now\tfast"
// becomes two arguments. A relative name, a program owned by another user, a directory, a missing
// file and an empty command each start nothing.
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
    // The join comes first, so the thread is finished with g_tar and the test can read it without
    // a lock.
    EXPECT_EQ(g_tar.calls, c.argv.empty() ? 0 : 1) << c.command;
    if (!c.argv.empty()) {
      EXPECT_EQ(g_tar.argv, c.argv);
    }
  }
}

// The record's command is empty, so no program runs, and the waiter must be woken all the same. It
// has to be waiting before the agent starts, because a broadcast is not kept for a thread that
// arrives later.
TEST_F(DriverPackageTest, UpdateCommandWakesTheScriptWaiter) {
  coretest::ConditionWaiter waiter(&g_scriptWaitCondition, &g_scriptWaitConditionMutex);
  waiter.start();
  coretest::ClockAt clock(1700000000);
  AgentRun run;
  pthread_t t;
  pthread_create(&t, nullptr, run_update, &run);
  pthread_join(t, nullptr);
  EXPECT_TRUE(waiter.join());
  // The agent's delay passes on the virtual clock, so the seven seconds can be checked exactly and
  // cost the test no real waiting.
  EXPECT_EQ(clock.clock().monotonic_ms(), 7000u);
}

}  // namespace
