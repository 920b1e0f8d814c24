/*
 * Checks the places where the library meets the system: paths, IPC keys, sleeping and time, child
 * commands and host identity. Most tests set a variable through EnvVar, call the zv function and
 * compare, and the variable goes back when the scope ends. The clock and the command runner are
 * swapped by pointer for the whole process, so a test that swaps one has to put the old one back
 * before it ends.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "zv/clock.h"
#include "zv/ipc.h"
#include "zv/paths.h"
#include "zv/runner.h"
#include "env_var.h"

namespace {

using zvtest::EnvVar;

TEST(SysPath, MapsBuiltInPathsUnderTheRoot) {
  // One slash joins the two whichever side brings it: "/sr/" and "/var/log/zuapi.log" meet in a
  // single slash, and "relative" gets one added.
  struct Case {
    const char* root;
    const char* fixed;
    const char* expect;
  } cases[] = {
      {nullptr, "/etc/hba.conf", "/etc/hba.conf"},
      {"", "/etc/hba.conf", "/etc/hba.conf"},
      {"/sr", "/etc/hba.conf", "/sr/etc/hba.conf"},
      {"/sr/", "/var/log/zuapi.log", "/sr/var/log/zuapi.log"},
      {"/", "/tmp/zvnative_shared.dat", "/tmp/zvnative_shared.dat"},
      {"/sr", "relative", "/sr/relative"},
  };
  for (const auto& c : cases) {
    EnvVar root("ZV_SYSROOT", c.root);
    EXPECT_EQ(zv::sys_path(std::string(c.fixed)), c.expect) << (c.root ? c.root : "(unset)") << " " << c.fixed;
  }
}

TEST(SysPath, BufferFormRefusesWhatDoesNotFit) {
  EnvVar root("ZV_SYSROOT", "/root-dir");
  // The joined path has 9 + 13 = 22 characters, 23 bytes with the terminator.
  char buf[24];
  EXPECT_STREQ(zv::sys_path("/etc/hba.conf", buf, sizeof buf), "/root-dir/etc/hba.conf");
  char small[10];
  EXPECT_EQ(zv::sys_path("/etc/hba.conf", small, sizeof small), nullptr);
  EXPECT_EQ(zv::sys_path(nullptr, buf, sizeof buf), nullptr);
}

TEST(IpcKey, OffsetMovesEveryKey) {
  // The offset may be decimal or hexadecimal: 0x33D + 256 = 0x43D. The sum wraps at 32 bits, so
  // 0xFFFFFFF8 + 0x10 comes to 8.
  struct Case {
    const char* offset;
    key_t base;
    key_t expect;
  } cases[] = {
      {nullptr, 0x33D, 0x33D},
      {"", 0x3D4, 0x3D4},
      {"0x10000", 0x333, 0x10333},
      {"256", 0x33D, 0x43D},
      {"0x10", static_cast<key_t>(0xFFFFFFF8u), static_cast<key_t>(0x8)},
  };
  for (const auto& c : cases) {
    EnvVar off("ZV_IPC_KEY_OFFSET", c.offset);
    EXPECT_EQ(zv::ipc_key(c.base), c.expect) << (c.offset ? c.offset : "(unset)");
  }
}

TEST(Sleep, ScaleZeroReturnsAtOnceAndDefaultIsOne) {
  {
    // Eleven days written: slept, they would meet the test's own time-out.
    EnvVar scale("ZV_SLEEP_SCALE", "0");
    zv::sleep_seconds(1000000);
    zv::sleep_ms(1000000000);
  }
  {
    EnvVar scale("ZV_SLEEP_SCALE", nullptr);
    EXPECT_DOUBLE_EQ(zv::sleep_scale(), 1.0);
  }
  for (const char* bad : {"abc", "-1", "nan"}) {
    EnvVar scale("ZV_SLEEP_SCALE", bad);
    EXPECT_DOUBLE_EQ(zv::sleep_scale(), 1.0) << bad;
  }
}

TEST(Sleep, VirtualClockKeepsTheSpecifiedDuration) {
  EnvVar scale("ZV_SLEEP_SCALE", "0");
  zv::VirtualClock vc(1000);
  zv::set_clock(&vc);
  zv::sleep_seconds(20);
  zv::sleep_ms(500);
  // Scale 0 shortens real waits only: the virtual clock moves by the full 20 s + 500 ms, and wall
  // time goes from 1000 to 1020, the half second not showing.
  EXPECT_EQ(zv::monotonic_ms(), 20500u);
  EXPECT_EQ(zv::wall_seconds(), 1020);
  vc.advance_seconds(900);
  EXPECT_EQ(zv::wall_seconds(), 1920);
  // Null brings back the real clock, and must do so while vc, a local, is still alive.
  zv::set_clock(nullptr);
  EXPECT_GT(zv::wall_seconds(), 1600000000);
}

TEST(Runner, PassesArgumentsVerbatimWithoutAShell) {
  std::string out;
  int rc = zv::run_command({"/bin/echo", "a;b", "$(id)", "`x`", "*"}, &out);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, "a;b $(id) `x` *\n");
}

TEST(Runner, ReportsExitStatusSignalAndStartFailure) {
  EXPECT_EQ(zv::run_command({"/bin/sh", "-c", "exit 7"}), 7);
  // A death by signal is reported as 128 plus its number, here SIGTERM's 15.
  EXPECT_EQ(zv::run_command({"/bin/sh", "-c", "kill -TERM $$"}), 128 + 15);
  EXPECT_EQ(zv::run_command({"/nonexistent/program"}), 127);
  EXPECT_EQ(zv::run_command({}), -1);
}

std::vector<std::string> g_seen;
int fake_runner(const std::vector<std::string>& argv, std::string* output) {
  g_seen = argv;
  if (output) *output = "fake";
  return 42;
}

TEST(Runner, TestsCanReplaceTheRunner) {
  auto previous = zv::set_command_runner(&fake_runner);
  std::string out;
  EXPECT_EQ(zv::run_command({"/sbin/tool", "arg"}, &out), 42);
  EXPECT_EQ(out, "fake");
  EXPECT_EQ(g_seen, (std::vector<std::string>{"/sbin/tool", "arg"}));
  zv::set_command_runner(previous);
  // The fake would answer 42, so 0 shows that the real runner is back.
  EXPECT_EQ(zv::run_command({"/bin/true"}), 0);
}

}  // namespace

#include "tempdir.h"
#include "zv/host.h"

namespace {

TEST(HostIdentity, PublishedValuesReplaceTheRealOnes) {
  struct utsname real{};
  ASSERT_EQ(uname(&real), 0);
  zvtest::TempDir dir("host");
  EnvVar state("ZV_SIM_STATE", dir.path().c_str());
  EXPECT_EQ(zv::host_identity_path(), dir.file("host_identity"));
  {
    struct utsname u{};
    ASSERT_EQ(zv::host_uname(&u), 0);
    EXPECT_STREQ(u.sysname, real.sysname) << "nothing published";
  }
  // The line without an equals sign must be passed over without ending the read, as the machine
  // line comes after it.
  zvtest::write_file(dir.file("host_identity"), "sysname=VMkernel\nrelease=2.1.0\nno equals sign\nmachine=" +
                                         std::string(200, 'x') + "\n");
  struct utsname u{};
  ASSERT_EQ(zv::host_uname(&u), 0);
  EXPECT_STREQ(u.sysname, "VMkernel");
  EXPECT_STREQ(u.release, "2.1.0");
  EXPECT_STREQ(u.nodename, real.nodename) << "fields the file leaves out stay real";
  EXPECT_EQ(std::strlen(u.machine), sizeof u.machine - 1) << "a long value is cut to the field";
  EXPECT_EQ(zv::host_uname(nullptr), -1);
}

}  // namespace
