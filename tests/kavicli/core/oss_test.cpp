// Operating-system services: the start in a process of its own (root check,
// host identity, release files, SNIA reload), console messages, the critical
// section and the polling-loop hooks.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <pthread.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "built.h"
#include "core/coreutil.h"
#include "core/ossimpl.h"
#include "core/frontend.h"
#include "fcmodel/devicedb.h"
#include "core_test_support.h"
#include "tempdir.h"
#include "zv/host.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using coretest::run_in_child;
using coretest::under_root;

// The simulated identities below name no machine, so the expected host types are built with the
// word host_uname gives here.
std::string machine() {
  struct utsname u{};
  zv::host_uname(&u);
  return u.machine;
}

// What the layer knows after OSSInitialize, one "name=value" line each.
int initialize_and_report() {
  // This runs in a child, whose globals the test can't see, so the values travel back as text.
  // Each tag follows a newline, which lets field() find it after any log output.
  OSSInitialize(0, nullptr);
  std::printf("\n@name=%s\n@type=%s\n@version=%s\n@agent=%s\n@agentversion=%s\n@config=%s\n@parent=%d\n",
              OSSGetHostName(), g_hostSystemType, g_hostSystemVersion, g_agentType, g_agentVersion, OSSGetConfigPath(),
              g_parentPid == getpid() ? 1 : 0);
  OSSUninitialize();
  return 0;
}

// Takes the text between "\n@name=" and the next newline. "<missing>" keeps a line that was never
// printed apart from one with an empty value.
std::string field(const std::string& out, const std::string& name) {
  std::string tag = "\n@" + name + "=";
  std::size_t at = out.find(tag);
  if (at == std::string::npos) return "<missing>";
  at += tag.size();
  return out.substr(at, out.find('\n', at) - at);
}

class OssInitializeTest : public ::testing::Test {
 protected:
  // The files are removed before as well as after each test, so one left by an interrupted run
  // can't change the host type.
  void SetUp() override {
    remove_release_files();
  }
  void TearDown() override {
    remove_release_files();
  }
  static void remove_release_files() {
    std::remove(under_root("/etc/SuSE-release").c_str());
    std::remove(under_root("/etc/redhat-release").c_str());
  }
  zvtest::TempDir dir_;
};

TEST_F(OssInitializeTest, EndsTheProcessForAnyoneButRoot) {
  coretest::ChildResult r = run_in_child([] {
    // Code 3 means that root could not be given up. It differs both from the expected 1 and from
    // the 0 that follows if OSSInitialize returns.
    if (setuid(65534) != 0) return 3;
    OSSInitialize(0, nullptr);
    return 0;
  });
  ASSERT_TRUE(r.exited) << r.out;
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_THAT(r.out, HasSubstr("Error: You must be root to use this program.\n"));
}

TEST_F(OssInitializeTest, HostIdentityAndDistribution) {
  const std::string m = machine();
  const std::string long_line(200, 'L');
  const nlohmann::json hypervisor = {{"sysname", "VMkernel"}, {"nodename", "zvhost-7"}, {"release", "2.1.0"}};
  const nlohmann::json linux_host = {{"sysname", "Linux"}, {"nodename", "lnx-1"}, {"release", "5.10.0"}};
  struct Case {
    const nlohmann::json& identity;
    const char* suse;
    const char* redhat;
    std::string type;
  };
  // On Linux the release text is cut at the first parenthesis, and the blank before it stays:
  // "release 6.4 (Test)" ends as "release 6.4 " plus the separating blank, hence two. The SuSE
  // file wins when both exist, and without a parenthesis the text is taken whole. The last case is
  // 8 + 200 characters before the machine word, cut to 127, so that word is lost.
  const Case cases[] = {
      {hypervisor, nullptr, nullptr, "VMkernel " + m},
      {linux_host, nullptr, "Example Server release 6.4 (Test)\n",
       "Linux - Example Server release 6.4  " + m},
      {linux_host, "Example Desktop 11 (x86)\nVERSION = 11\n",
       "Example Server release 6.4 (Test)\n", "Linux - Example Desktop 11  " + m},
      {linux_host, nullptr, "NoParen Linux 1.0", "Linux - NoParen Linux 1.0 " + m},
      {linux_host, nullptr, long_line.c_str(),
       ("Linux - " + long_line).substr(0, 127)},
  };
  for (const Case& c : cases) {
    // Without this the SuSE file of the third case would still win in the fourth, which supplies
    // just the other one.
    remove_release_files();
    // The identity must be in place before the child starts, as the child reads it during
    // OSSInitialize.
    coretest::SimulatedHost simulated(dir_.file("host.json"), c.identity);
    if (c.suse != nullptr) coretest::write_root_file("/etc/SuSE-release", c.suse);
    if (c.redhat != nullptr) coretest::write_root_file("/etc/redhat-release", c.redhat);
    coretest::ChildResult r = run_in_child(initialize_and_report);
    ASSERT_TRUE(r.exited && r.code == 0) << r.out;
    EXPECT_EQ(field(r.out, "type"), c.type) << c.identity.dump();
  }
  coretest::SimulatedHost simulated(dir_.file("host.json"), hypervisor);
  coretest::ChildResult r = run_in_child(initialize_and_report);
  EXPECT_EQ(field(r.out, "name"), "zvhost-7");
  EXPECT_EQ(field(r.out, "version"), "2.1.0");
  EXPECT_EQ(field(r.out, "agent"), "Remote Agent for Linux");
  EXPECT_EQ(field(r.out, "agentversion"), "1.00.1280-22");
  EXPECT_EQ(field(r.out, "config"), "/etc/");
  EXPECT_EQ(field(r.out, "parent"), "1");
  EXPECT_THAT(r.out, HasSubstr("Debug: Configuration Path (/etc/)...\n"));
}

// /etc/hba.conf is a fixed path of the SNIA loader that the system root cannot
// move: the child puts its own /etc in a private mount namespace.
class SniaReloadTest : public ::testing::Test {
 protected:
  // A null conf leaves the private /etc without hba.conf, which is the case of a host where the
  // loader was never configured.
  coretest::ChildResult run(const char* conf) {
    std::string etc = dir_.path() + "/etc";
    zvtest::make_dirs(etc);
    if (conf != nullptr) zvtest::write_file(etc + "/hba.conf", conf);
    return run_in_child([etc] {
      if (unshare(CLONE_NEWNS) != 0) {
        std::printf("unshare: %s\n", std::strerror(errno));
        return 77;
      }
      // The whole mount tree is made private first; otherwise the bind mount over /etc could
      // spread to the namespace the child came from.
      if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount(etc.c_str(), "/etc", nullptr, MS_BIND, nullptr) != 0) {
        std::printf("mount: %s\n", std::strerror(errno));
        return 77;
      }
      OSSInitialize(0, nullptr);
      // This marker divides the output, so that the messages of the first and the second start can
      // be checked apart.
      std::printf("@second\n");
      OSSInitialize(0, nullptr);
      OSSUninitialize();
      return 0;
    });
  }
  zvtest::TempDir dir_;
};

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave just the helper and the test would go on.
#define SKIP_WITHOUT_NAMESPACE(r) \
  if ((r).exited && (r).code == 77) GTEST_SKIP() << "no private mount namespace for /etc/hba.conf: " << (r).out

TEST_F(SniaReloadTest, LoadsTheConfiguredVendorLibraryAndUnloadsItOnTheNextStart) {
  // A line of hba.conf is a library name followed by its path; here the path is that of the vendor
  // library built for the tests.
  std::string conf = std::string("org.example.test ") + HBA_VENDOR_LIBRARY + "\n";
  coretest::ChildResult r = run(conf.c_str());
  SKIP_WITHOUT_NAMESPACE(r);
  ASSERT_TRUE(r.exited && r.code == 0) << r.out;
  // The first start has nothing to unload and must not claim that it did. The second finds the
  // library loaded by the first, unloads it and loads it again.
  std::string first = r.out.substr(0, r.out.find("@second"));
  std::string second = r.out.substr(r.out.find("@second"));
  EXPECT_THAT(first, Not(HasSubstr("successfully unloaded")));
  EXPECT_THAT(first, Not(HasSubstr("Unable to load")));
  EXPECT_THAT(second, HasSubstr("Debug: HBAAPI library was successfully unloaded.\n"));
  EXPECT_THAT(second, Not(HasSubstr("Unable to load")));
}

TEST_F(SniaReloadTest, LoadFailuresAreOnlyLogged) {
  // One case has no configuration file at all, the other names a library that doesn't exist. Both
  // give the same message, and neither stops the start.
  const char* confs[] = {nullptr, "org.example.missing /nonexistent/libmissing.so\n"};
  for (const char* conf : confs) {
    // run() writes a configuration but never deletes one, so a case without a file needs any
    // earlier one removed here.
    std::remove((dir_.path() + "/etc/hba.conf").c_str());
    coretest::ChildResult r = run(conf);
    SKIP_WITHOUT_NAMESPACE(r);
    ASSERT_TRUE(r.exited && r.code == 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr("Debug: Unable to load the HBAAPI library, may already be loaded.\n"));
    EXPECT_THAT(r.out, HasSubstr("Debug: Configuration Path (/etc/)...\n")) << "the start goes on";
  }
}

TEST(OssLogMessageTest, LevelWordsStreamsAndQuietMode) {
  struct Case {
    int level;
    int quiet;
    const char* out;
    const char* err;
  };
  // Level 3 goes to stderr and the other levels tried go to stdout. Level 7 has no word of its own
  // and prints "Unknown". Quiet mode silences even an error, while the call still answers 0.
  const Case cases[] = {
      {3, 0, "", "Error: text\n"}, {7, 0, "Unknown: text\n", ""}, {100, 0, "Debug: text\n", ""},
      {1, 0, "Info: text\n", ""},  {2, 0, "Warning: text\n", ""}, {3, 1, "", ""},
  };
  for (const Case& c : cases) {
    g_bOperateInQuietMode = c.quiet;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(OSSLogMessage(c.level, "text"), 0);
    std::string err = ::testing::internal::GetCapturedStderr();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, c.out) << c.level;
    EXPECT_EQ(err, c.err) << c.level;
  }
  // Quiet mode is a process global; left at 1 by the last case, it would silence messages that
  // later tests expect.
  g_bOperateInQuietMode = 0;
}

TEST(CriticalSectionTest, Lifecycle) {
  // Before creation, deleting is harmless and answers 0, but entering fails with -1 because there
  // is nothing to lock.
  EXPECT_EQ(OSSDeleteCriticalSection(), 0) << "nothing to delete yet";
  EXPECT_EQ(OSSEnterCriticalSection(), -1);
  ASSERT_EQ(OSSInitCriticalSection(), 0);
  ASSERT_EQ(OSSEnterCriticalSection(), 0);
  ::testing::internal::CaptureStderr();
  // Deleting while locked is refused and keeps the section, so that the holder can still leave it,
  // as the next steps do.
  EXPECT_EQ(OSSDeleteCriticalSection(), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: OSSDeleteCriticalSection: The mutex is currently locked!\n");
  EXPECT_NE(g_ossCriticalSection, nullptr);
  EXPECT_EQ(OSSLeaveCriticalSection(), 0);
  ASSERT_EQ(OSSInitCriticalSection(), 0) << "a second creation replaces the first";
  EXPECT_EQ(OSSDeleteCriticalSection(), 0);
  EXPECT_EQ(g_ossCriticalSection, nullptr);
  // After the deletion the pointer is null again, and leaving fails just as entering did before
  // the creation.
  EXPECT_EQ(OSSLeaveCriticalSection(), -1);
}

TEST(PollingHooksTest, SignalsAreBlockedOnTheCallingThreadOnly) {
  struct Result {
    int rc = -1;
    bool blocked = false;
  } result;
  pthread_t t;
  // Signal masks belong to a thread, so the call is made on a thread of its own and the test
  // runner's mask stays as it was.
  pthread_create(
      &t, nullptr,
      [](void* p) -> void* {
        auto* res = static_cast<Result*>(p);
        res->rc = OSSPreInitializeDevices();
        sigset_t now;
        // With a null set pthread_sigmask changes nothing and just reports the current mask;
        // SIG_BLOCK has no effect here.
        pthread_sigmask(SIG_BLOCK, nullptr, &now);
        res->blocked = sigismember(&now, SIGINT) && sigismember(&now, SIGHUP) && sigismember(&now, SIGTERM) &&
                       sigismember(&now, SIGPIPE);
        return nullptr;
      },
      &result);
  pthread_join(t, nullptr);
  EXPECT_EQ(result.rc, 0);
  EXPECT_TRUE(result.blocked);
  sigset_t mine;
  pthread_sigmask(SIG_BLOCK, nullptr, &mine);
  EXPECT_FALSE(sigismember(&mine, SIGTERM));
}

TEST(PollingHooksTest, StartAndStop) {
  EXPECT_EQ(OSSStopCorePollingLoop(), 0);
  EXPECT_EQ(OSSContinueCorePollingLoop(), 0);
  EXPECT_EQ(OSSInitCorePollingLoop(), 0);
  EXPECT_EQ(OSSPostInitializeDevices(), 0);
  EXPECT_EQ(OSSInnerCorePollingLoop(), 0);
  EXPECT_EQ(OSSOuterCorePollingLoop(), 0);
  EXPECT_EQ(OSSPostCorePollingLoop(), 0);
  EXPECT_EQ(OSSGenerateHostNotificationAlarm(), 0);
  // Rebooting is the one hook here that answers -1; the others answer 0, including
  // OSSContinueCorePollingLoop after a stop.
  EXPECT_EQ(OSSRebootHost(), -1);
}

TEST(PreCorePollingLoopTest, WithoutAdaptersTerminatesTheStarterAndWakesTheWaiter) {
  pid_t starter = fork();
  if (starter == 0) {
    // The starter never ends by itself, so its end can be put down to the signal sent from the
    // polling loop.
    for (;;) pause();
  }
  ASSERT_GT(starter, 0);
  g_parentPid = starter;
  // Starting from 0 shows that the 1 answered by OSSContinueCorePollingLoop further down was set
  // during the call.
  g_bContinuePolling = 0;
  coretest::ConditionWaiter waiter(&g_mainWaitCondition, &g_mainWaitConditionMutex);
  // A condition signal isn't remembered, so the waiter has to be waiting before the call that
  // wakes it.
  waiter.start();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(OSSPreCorePollingLoop(), 0);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("Error: **NO** compatible HBAs found during scan - Terminating...\n"));
  EXPECT_TRUE(waiter.join());
  EXPECT_EQ(OSSContinueCorePollingLoop(), 1);
  int status = 0;
  // Waiting yields the signal that ended the starter and also reaps it, so no zombie is left.
  waitpid(starter, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  // The process is gone and its number may be given out again, so it must not stay behind as a
  // target for a signal.
  g_parentPid = 0;
}

TEST(PreCorePollingLoopTest, NeverSignalsAProcessGroup) {
  // A pid of 0 would reach the whole group: the child leads a group of its own.
  coretest::ChildResult r = run_in_child([] {
    setpgid(0, 0);
    g_parentPid = 0;
    OSSPreCorePollingLoop();
    return 0;
  });
  // A signal sent to pid 0 would have ended the child too, so a normal exit with 0 shows that none
  // was sent.
  EXPECT_TRUE(r.exited && r.code == 0) << "signal " << r.signal;
}

TEST(PreCorePollingLoopTest, WithAnAdapterNobodyIsSignalled) {
  SDMDevice device{};
  // The device is listed before the child starts, because the child works on the list it inherits.
  ASSERT_EQ(AddDeviceToDeviceList(&device), 0);
  coretest::ChildResult r = run_in_child([] {
    setpgid(0, 0);
    // The child names itself as the starter, so a termination signal sent by mistake would show as
    // its own death.
    g_parentPid = getpid();
    OSSPreCorePollingLoop();
    return 0;
  });
  // The list is reset in this process, where the device was added; otherwise later tests would see
  // an adapter, and the device ends with this test.
  InitDeviceList();
  EXPECT_TRUE(r.exited && r.code == 0) << "signal " << r.signal;
}

TEST(OssSleepTest, GoesThroughTheClock) {
  coretest::ClockAt clock(1700000000);
  // The argument is in seconds, unlike zvmsleep's milliseconds: 3 moves the simulated clock by
  // 3000 ms.
  EXPECT_EQ(OSSSleep(3), 0);
  EXPECT_EQ(clock.clock().monotonic_ms(), 3000u);
}

TEST(HostInformationTest, FilledFromTheLayerAndCutToItsFields) {
  // The globals are filled directly, so no OSSInitialize and no root check are needed. The 100
  // characters are more than the HostName field can hold.
  std::snprintf(g_hostSystemName, sizeof g_hostSystemName, "%s", std::string(100, 'h').c_str());
  std::snprintf(g_hostSystemType, sizeof g_hostSystemType, "%s", "VMkernel x86_64");
  std::snprintf(g_hostSystemVersion, sizeof g_hostSystemVersion, "%s", "2.1.0");
  std::snprintf(g_agentVersion, sizeof g_agentVersion, "%s", "1.00.1280-22");
  HostInformation* info = CreateNewHostInformation();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(GetHostInformation(info), 0);
  // The field keeps 63 characters and its terminator, so the cut name is still a valid string.
  EXPECT_EQ(std::string(info->HostName), std::string(63, 'h'));
  EXPECT_STREQ(info->HostType, "VMkernel x86_64");
  EXPECT_STREQ(info->HostVersion, "2.1.0");
  EXPECT_STREQ(info->AgentVersion, "1.00.1280-22");
  EXPECT_EQ(info->bViewVyPortName, 1);
  // The failover version comes with its layer.
  EXPECT_STREQ(info->SdmApiVersion, "v1.03 build11");
  EXPECT_EQ(info->FoApiCapabilities, 0);
  EXPECT_EQ(DeleteHostInformation(info), 0);
  // Both calls refuse a null pointer with -1 instead of following it.
  EXPECT_EQ(DeleteHostInformation(nullptr), -1);
  EXPECT_EQ(GetHostInformation(nullptr), -1);
  // Later tests in this process must not find these values, so each string is emptied again.
  g_hostSystemName[0] = g_hostSystemType[0] = g_hostSystemVersion[0] = g_agentVersion[0] = '\0';
}

}  // namespace
