// The unified API's lifecycle on the simulated host, in a private mount
// namespace whose /etc is an overlay (hba_conf_namespace.sh), so the
// machine's own /etc/hba.conf is out of reach whatever the library does:
// initialise, refresh, rebuild aside and swap, tear down; the log files and
// the work directory; the hba.conf entry of the simulated root; the OS name;
// the staleness flag; the access mutex shared between processes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/logmessage2.h"
#include "core/zuapiAccessMutex.h"
#include "private_etc.h"
#include "semaphores.h"
#include "tempdir.h"
#include "uapi/zuapi.h"
#include "zv/host.h"
#include "zv/paths.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

std::string root() { return zv::sysroot(); }

std::string read_text(const std::string& path) {
  return std::filesystem::exists(path) ? zvtest::read_file(path) : std::string("<missing>");
}

void write_text(const std::string& path, const std::string& text) {
  zvtest::make_dirs(std::filesystem::path(path).parent_path().string());
  zvtest::write_file(path, text);
}

using uapitest::private_etc;

#define REQUIRE_PRIVATE_ETC() \
  if (!private_etc()) GTEST_SKIP() << "/etc/hba.conf is not private to this test (run it through its wrapper, as root)"

const auto* const kRemove = ::testing::AddGlobalTestEnvironment(new uapitest::RemoveSemaphores);

int recorded_alarm_slot = 0;
void recorded_alarm(std::uint32_t, std::uint32_t, std::uint32_t, const char*) { ++recorded_alarm_slot; }

TEST(LifecycleTest, BeforeInitialisationThereIsNoInventory) {
  ASSERT_EQ(gpAdapterList, nullptr) << "runs first in this program";
  EXPECT_EQ(ZUAPI_GetAdapterCount(), 0u);
  EXPECT_EQ(ZUAPI_GetAdapterList(), nullptr);
}

// Initialise with the log bit: the previous run's log is kept under the
// previous-run name, the work directory is private, the given directory is
// stored as it is.
TEST(LifecycleTest, InitialiseKeepsThePreviousLogAndMakesAPrivateWorkDirectory) {
  write_text(root() + "/var/log/zuapi.log", "the run before\n");
  const std::string dir = "/opt/zv/install";
  ASSERT_EQ(ZUAPI_Initialize(0x1, dir.c_str()), 0);
  EXPECT_EQ(read_text(root() + "/var/log/zuapi_prev.log"), "the run before\n");
  std::string log = read_text(root() + "/var/log/zuapi.log");
  EXPECT_THAT(log, Not(HasSubstr("the run before")));
  EXPECT_THAT(log, HasSubstr("Before checkAndInstallHBAConfFile()"));
  EXPECT_THAT(log, HasSubstr("After core_CreateAdapterEntryList() call"));
  EXPECT_STREQ(gpInstallationPath, dir.c_str()) << "a given directory is kept unchanged";
  ASSERT_NE(ZUAPI_GetAdapterList(), nullptr);
  EXPECT_EQ(ZUAPI_GetAdapterCount(), 1u);
  const ZUAPI_AdapterEntry* a = ZUAPI_GetAdapterList()->Head;
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->SerialNumber, "ZV27S00001");
  EXPECT_STREQ(a->FlashMultiBootVersion, "3.10.07") << "the package version, read at its dots";
  ASSERT_NE(a->PhyPortList, nullptr);
  EXPECT_EQ(a->PhyPortList->Count, 2);
  // The inventory goes to the debug log, adapter by adapter.
  log = read_text(root() + "/var/log/zuapi.log");
  EXPECT_THAT(log, HasSubstr("Begin Adapter = ZV27S00001\n"));
  EXPECT_THAT(log, HasSubstr("FC Protocol Entry Type WWPN = 21-00-02-5A-1E-5A-00-01, WWNN = 20-00-02-5A-1E-5A-00-01\n"));
  EXPECT_THAT(log, HasSubstr("End Adapter = ZV27S00001\n"));

  struct stat st{};
  ASSERT_EQ(lstat((root() + "/var/tmp/adapter_provider").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(ZUAPI_Uninitialize(), 0);
  EXPECT_EQ(ZUAPI_GetAdapterList(), nullptr);
}

TEST(LifecycleTest, InstallationDirectoryDefaultsToTheModulesOwnAndRejectsAnOverlongOne) {
  const std::string own = std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/";
  ASSERT_EQ(ZUAPI_Initialize(0, nullptr), 0);
  EXPECT_EQ(std::string(gpInstallationPath), own);
  const std::string overlong(300, 'd');
  ASSERT_EQ(ZUAPI_Initialize(0, overlong.c_str()), 0);
  EXPECT_EQ(std::string(gpInstallationPath), own) << "a directory that does not fit is not cut";
  ZUAPI_Uninitialize();
}

// The whole lifecycle in a loop: the sanitizer lane reports anything freed
// twice or left over. A refresh keeps the host's alarm callbacks, a new
// initialisation clears them; a swap without a backup keeps the inventory.
TEST(LifecycleTest, RefreshBackupSwapAndTearDownLoop) {
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(ZUAPI_Initialize(0x8, nullptr), 0);
    gAlarmCallbacks[5] = recorded_alarm;
    guConfigChanged = 1;
    EXPECT_EQ(ZUAPI_RefreshData(), 0);
    EXPECT_EQ(gAlarmCallbacks[5], recorded_alarm) << "round " << round;
    EXPECT_EQ(guConfigChanged.load(), 0u);
    EXPECT_EQ(guInRefreshData.load(), 0u);
    ASSERT_NE(gpAdapterList, nullptr);

    EXPECT_EQ(ZUAPI_UpdateBackupAdapterList(), 0);
    ASSERT_NE(gpBackupAdapterList, nullptr);
    ZUAPI_AdapterEntryList* backup = gpBackupAdapterList;
    EXPECT_EQ(ZUAPI_SwapBackupToMainAdapterList(), 0);
    EXPECT_EQ(ZUAPI_GetAdapterList(), backup);
    EXPECT_EQ(gpBackupAdapterList, nullptr);
    const std::uint32_t count = ZUAPI_GetAdapterCount();
    EXPECT_EQ(ZUAPI_SwapBackupToMainAdapterList(), 0);
    EXPECT_EQ(ZUAPI_GetAdapterList(), backup) << "nothing to swap in: the inventory stays";
    EXPECT_EQ(ZUAPI_GetAdapterCount(), count);

    ASSERT_EQ(ZUAPI_Initialize(0x8, nullptr), 0);
    EXPECT_EQ(gAlarmCallbacks[5], nullptr) << "a new initialisation clears the callbacks";
    EXPECT_EQ(ZUAPI_UpdateBackupAdapterList(), 0);
    EXPECT_EQ(ZUAPI_Uninitialize(), 0);
    EXPECT_EQ(ZUAPI_GetAdapterList(), nullptr);
    // The backup stays until it is swapped in or rebuilt.
    EXPECT_NE(gpBackupAdapterList, nullptr);
    ZUAPI_SwapBackupToMainAdapterList();
    ZUAPI_Uninitialize();
  }
}

TEST(LifecycleTest, ConfigChangeIsHiddenDuringFlashUpdatesAndRefreshes) {
  ZUAPI_ResetConfigChange();
  EXPECT_EQ(ZUAPI_DidConfigChange(), 0);
  guConfigChanged = 1;
  gFlashUpdateInProgress = 2;  // two updates in progress
  EXPECT_EQ(ZUAPI_DidConfigChange(), 0);
  gFlashUpdateInProgress = 1;
  EXPECT_EQ(ZUAPI_DidConfigChange(), 0);
  gFlashUpdateInProgress = 0;
  guInRefreshData = 1;
  EXPECT_EQ(ZUAPI_DidConfigChange(), 0);
  guInRefreshData = 0;
  EXPECT_EQ(ZUAPI_DidConfigChange(), 1) << "the flag survives";
  EXPECT_EQ(ZUAPI_ResetConfigChange(), 0);
  EXPECT_EQ(ZUAPI_DidConfigChange(), 0);
}

class OsNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : {"/etc/SuSE-release", "/etc/redhat-release"}) std::remove((root() + f).c_str());
    write_text(zv::host_identity_path(),
               "sysname=ZvKernel\nnodename=zvhost-3\nrelease=7.0.3\nversion=#1\nmachine=i686\n");
  }
  void TearDown() override { std::remove(zv::host_identity_path().c_str()); }

  // The size protocol: a call with no room answers 4 and the size, a call
  // with that size writes the name.
  std::string name() {
    std::int32_t length = 0;
    EXPECT_EQ(ZUAPI_GetOSName(nullptr, &length), 4);
    EXPECT_GT(length, 0);
    std::string buffer(static_cast<std::size_t>(length), '#');
    std::int32_t given = length;
    EXPECT_EQ(ZUAPI_GetOSName(buffer.data(), &given), 0);
    EXPECT_EQ(given, length);
    std::int32_t short_by_one = length - 1;
    EXPECT_EQ(ZUAPI_GetOSName(buffer.data(), &short_by_one), 4);
    std::int32_t negative = -1;
    EXPECT_EQ(ZUAPI_GetOSName(buffer.data(), &negative), 4) << "a negative size is no room";
    return buffer.c_str();
  }
};

TEST_F(OsNameTest, ReleaseFileLineAndMachineName) {
  struct Case {
    const char* file;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"/etc/SuSE-release", "SUSE Linux Enterprise Server 15 (x86_64)\nVERSION = 15\n",
       "Linux - SUSE Linux Enterprise Server 15  i686"},
      {"/etc/redhat-release", "Red Hat Enterprise Linux release 9.2\n", "Linux - Red Hat Enterprise Linux release 9.2 i686"},
      // The machine name must fit even where the file is tiny.
      {"/etc/redhat-release", "R", "Linux - R i686"},
  };
  for (const Case& c : cases) {
    SetUp();
    write_text(root() + c.file, c.text);
    EXPECT_EQ(name(), c.expected) << c.file;
  }
}

TEST_F(OsNameTest, WithoutReleaseFilesTheKernelIdentity) {
  EXPECT_EQ(name(), "zvhost-3ZvKernel7.0.3 i686");
  write_text(root() + "/etc/redhat-release", "");
  EXPECT_EQ(name(), "zvhost-3ZvKernel7.0.3 i686") << "an empty release file names nothing";
}

// The scan of an open /etc/hba.conf.
TEST(HbaConfTest, EntryScan) {
  struct Case {
    const char* text;
    int found;
  };
  const Case cases[] = {
      {"", 0},
      {"com.zelvor.fchba32 /usr/lib/cim/x.so\n", 1},
      {"\n\n   \t com.zelvor.fchba32", 1},
      {"com.zelvor.fchba32x /p\n", 1},  // what follows the name does not matter
      {"com.zed.a /a\ncom.zelvor.other /b\n  com.zelvor.fchba32 /c\n", 1},
      {"# com.zelvor.fchba32\n", 0},
      {"x com.zelvor.fchba32\n", 0},
      {"com.zelvor.fchba3\n2\n", 0},
      {"com.zelvor.fchba", 0},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    std::FILE* f = fmemopen(text.data(), text.size() + 1, "r");
    if (text.empty()) f = std::fopen("/dev/null", "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(haslibzvsdmEntry(f), c.found) << c.text;
    std::fclose(f);
  }
}

// The SNIA loader's file of the simulated root: the machine's own (private
// to this test, see the wrapper) is never touched.
class HbaConfFileTest : public ::testing::Test {
 protected:
  static constexpr char kMachines[] = "# the machine's own list\n";
  void SetUp() override {
    if (!private_etc()) return;
    write_text("/etc/hba.conf", kMachines);
    zvtest::make_dirs(root() + "/etc");
    std::remove(conf().c_str());
    for (const char* lib : {glibzvsdmFileName1, glibzvsdmFileName2}) std::remove((root() + lib).c_str());
  }
  void TearDown() override {
    if (private_etc()) EXPECT_EQ(read_text("/etc/hba.conf"), kMachines) << "the machine's file is left alone";
  }
  static std::string conf() { return root() + "/etc/hba.conf"; }
  static std::string library(const char* builtin, mode_t mode) {
    std::string path = root() + builtin;
    write_text(path, "");
    chmod(path.c_str(), mode);
    return path;
  }
  static std::string entry(const std::string& path) { return std::string("com.zelvor.fchba32          ") + path + "\n"; }
};

TEST_F(HbaConfFileTest, WrittenOnceWhereOnlyRootCanChangeTheLibrary) {
  REQUIRE_PRIVATE_ETC();
  EXPECT_EQ(checkAndInstallHBAConfFile(), -1);
  EXPECT_EQ(read_text(conf()), "<missing>") << "no library: the file is left as it is";

  library(glibzvsdmFileName1, 0664);
  EXPECT_EQ(checkAndInstallHBAConfFile(), -1) << "a library others may replace is not named";
  std::string second = library(glibzvsdmFileName2, 0755);
  EXPECT_EQ(checkAndInstallHBAConfFile(), 0);
  EXPECT_EQ(read_text(conf()), entry(second));

  std::string first = library(glibzvsdmFileName1, 0644);
  std::remove(conf().c_str());
  ASSERT_EQ(ZUAPI_Initialize(0, nullptr), 0);
  ASSERT_EQ(ZUAPI_Initialize(0, nullptr), 0);
  ZUAPI_Uninitialize();
  EXPECT_EQ(read_text(conf()), entry(first)) << "a second initialisation adds nothing";
}

TEST_F(HbaConfFileTest, AppendedOnlyWhenMissing) {
  REQUIRE_PRIVATE_ETC();
  std::string lib = library(glibzvsdmFileName1, 0644);
  const std::string others = "# list\ncom.zed.a /a.so\n  com.zelvor.other /b.so";
  write_text(conf(), others);
  EXPECT_EQ(checkAndInstallHBAConfFile(), 0);
  EXPECT_EQ(read_text(conf()), others + "\n" + entry(lib));
  EXPECT_EQ(checkAndInstallHBAConfFile(), 0);
  EXPECT_EQ(read_text(conf()), others + "\n" + entry(lib));

  const std::string holding = "com.zed.a /a.so\n com.zelvor.fchba32 /elsewhere.so\n";
  write_text(conf(), holding);
  EXPECT_EQ(checkAndInstallHBAConfFile(), 0);
  EXPECT_EQ(read_text(conf()), holding);

  // A link in the library's place is not trusted.
  std::remove(lib.c_str());
  std::string target = library(glibzvsdmFileName2, 0644);
  std::rename(target.c_str(), (root() + "/real.so").c_str());
  ASSERT_EQ(symlink((root() + "/real.so").c_str(), lib.c_str()), 0);
  std::remove(conf().c_str());
  EXPECT_EQ(checkAndInstallHBAConfFile(), -1);
  EXPECT_EQ(read_text(conf()), "<missing>");
}

// Two processes initialising at once: while one holds the access mutex the
// other cannot get through its initialisation.
TEST(AccessMutexTest, ProcessesTakeTurns) {
  const int id = getZUAPIMutexID();
  ASSERT_GT(id, 0);
  int go[2], report[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(report), 0);
  std::fflush(nullptr);
  // The other process starts before the mutex is taken, as a process of its
  // own would: it knows of no hold.
  pid_t child = fork();
  if (child == 0) {
    close(go[1]);
    close(report[0]);
    char c;
    if (read(go[0], &c, 1) != 1) _exit(3);
    (void)!write(report[1], "calling\n", 8);
    ZUAPI_Initialize(0, nullptr);
    (void)!write(report[1], "done\n", 5);
    ZUAPI_Uninitialize();
    _exit(0);
  }
  close(go[0]);
  close(report[1]);
  ASSERT_EQ(zuapi_LockAccessMutex(id, static_cast<unsigned>(-1)), 0);
  ASSERT_EQ(write(go[1], "g", 1), 1);
  char buf[64] = {0};
  ASSERT_EQ(read(report[0], buf, 8), 8);
  EXPECT_STREQ(buf, "calling\n");
  // Work of our own meanwhile (the holder's own calls nest), then look.
  ASSERT_EQ(ZUAPI_Initialize(0, nullptr), 0);
  ASSERT_EQ(ZUAPI_Uninitialize(), 0);
  pollfd p{report[0], POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0) << "the other process got through while the mutex was held";
  EXPECT_EQ(zuapi_UnlockAccessMutex(id), 0);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::memset(buf, 0, sizeof buf);
  EXPECT_EQ(read(report[0], buf, sizeof buf - 1), 5);
  EXPECT_STREQ(buf, "done\n");
  close(report[0]);
  close(go[1]);
}

}  // namespace
