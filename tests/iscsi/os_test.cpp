// The operating-system services: answers got without the driver (boot time,
// driver version, firmware mini-dumps) with no shell and nothing written to
// the working directory, the interruptible sleep, the poll thread's state,
// the AEN map's shared memory and the timers.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "built.h"
#include "osd.h"
#include "tempdir.h"
#include "zv/clock.h"
#include "zv/ipc.h"
#include "zv/paths.h"
#include "zv/runner.h"
#include "zv/host.h"
#include "zvdevsim/commands.h"
#include "zvsim/host.h"

namespace {

// The replaced runner: each program's answer, and every argument vector.
struct Script {
  // Each pair is an exit code and the text printed. The nth run since the last reset gets the nth
  // pair.
  std::vector<std::pair<int, std::string>> answers;  // in order of the runs
  std::vector<std::vector<std::string>> runs;
};
// Shared by scripted() and the tests. Assigning a new Script also clears the recorded runs, which
// restarts the answers at the first pair.
Script g_script;

// Takes the index before recording the run, so the run count picks its own answer. A run past the
// end of the script is still recorded but leaves output untouched.
int scripted(const std::vector<std::string>& argv, std::string* output) {
  std::size_t n = g_script.runs.size();
  g_script.runs.push_back(argv);
  // 127 is the code a shell gives for a command that was not found.
  if (n >= g_script.answers.size()) return 127;
  if (output != nullptr) *output = g_script.answers[n].second;
  return g_script.answers[n].first;
}

// Names come in readdir order, unsorted. A directory that cannot be opened gives the same empty
// list as an empty one.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.emplace_back(e->d_name);
    }
    closedir(d);
  }
  return out;
}

// Runs each test in an empty working directory and checks nothing lands there.
class Os : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
    ASSERT_EQ(chdir(cwd_.path().c_str()), 0);
  }
  // The directory is checked and then left before the TempDir member is destroyed, which happens
  // after TearDown. A test's clock is a local of its body and is already gone here, so the pointer
  // must be cleared before the next reading of the time.
  void TearDown() override {
    EXPECT_TRUE(entries(cwd_.path()).empty()) << "something was written to the working directory";
    EXPECT_EQ(chdir(old_cwd_), 0);
    zv::set_command_runner(nullptr);
    zv::set_clock(nullptr);
  }
  zvtest::TempDir cwd_{"cwd"};
  char old_cwd_[4096] = {};
};

// The expected value is the fixed clock less the uptime. For "3 days, 2:04" that is 3 * 86400 + 2
// * 3600 + 4 * 60 = 266640 seconds, so the boot time is 1800000000 - 266640 = 1799733360. Uptimes
// given in "hours" or "sec" count as unknown, not as zero.
TEST_F(Os, BootTimeFromTheUptimeLine) {
  struct Case {
    std::vector<std::pair<int, std::string>> answers;
    SDMGT_STATUS result;
    // Uptime in seconds. It is compared just for the cases that succeed.
    std::uint32_t up;
    // How many programs must have been run: two when the first answer is 127, since a second path
    // is then tried.
    std::size_t runs;
  } cases[] = {
      {{{0, " 10:15:01 up 3 days,  2:04,  2 users,  load average: 0.00, 0.00, 0.00\n"}}, 0, 3 * 86400 + 7440, 1},
      {{{0, " 10:15:01 up 5 min,  1 user\n"}}, 0, 300, 1},
      {{{0, " 10:15:01 up 1 day, 10 min,  1 user\n"}}, 0, 87000, 1},
      {{{0, " 10:15:01 up  2:04,  1 user\n"}}, 0, 7440, 1},
      {{{0, " 10:15:01 up 12 days, 0 min\n"}}, 0, 12 * 86400, 1},
      {{{0, " 10:15:01 up 2 days\n"}}, 0, 2 * 86400, 1},
      {{{0, " 10:15:01 up 3 hours,  1 user\n"}}, SDMGT_UNKNOWN, 0, 1},
      {{{0, " 10:15:01 up 4 sec\n"}}, SDMGT_UNKNOWN, 0, 1},
      {{{0, "no such line\n"}}, SDMGT_UNKNOWN, 0, 1},
      {{{0, ""}}, SDMGT_UNKNOWN, 0, 1},
      {{{127, ""}, {0, " 10:15:01 up 5 min\n"}}, 0, 300, 2},
      {{{127, ""}, {1, ""}}, SDMGT_UNKNOWN, 0, 2},
  };
  zv::VirtualClock vc(1800000000);
  zv::set_clock(&vc);
  zv::set_command_runner(scripted);
  for (const Case& c : cases) {
    g_script = Script{c.answers, {}};
    // The filler 7 shows that the second word is really set to 0 and not merely left alone.
    std::uint32_t rec[2] = {7, 7};
    SCOPED_TRACE(c.answers.back().second);
    EXPECT_EQ(OSD_GetSystemBootTime(rec), c.result);
    if (c.result == 0) {
      EXPECT_EQ(rec[0], 1800000000u - c.up);
      EXPECT_EQ(rec[1], 0u);
    }
    // A fatal check, because the lines below index into the recorded runs.
    ASSERT_EQ(g_script.runs.size(), c.runs);
    EXPECT_EQ(g_script.runs[0], std::vector<std::string>{"uptime"});
    if (c.runs == 2) {
      EXPECT_EQ(g_script.runs[1], std::vector<std::string>{"/usr/bin/uptime"});
    }
  }
  EXPECT_EQ(OSD_GetSystemBootTime(nullptr), SDMGT_INVALID_PARAMETER);
}

// The real runner and the simulated uptime program: an argument vector, no
// shell, the described host's uptime.
TEST_F(Os, BootTimeThroughTheSimulatedUptimeProgram) {
  setenv("ZV_SIM_COMMANDS", SIM_COMMANDS_DIR, 1);
  zv::VirtualClock vc(1800000000);
  zv::set_clock(&vc);
  // 266640 is 3 days 2:04 and 87000 is 1 day 10 minutes. With 0 the boot time equals the present
  // time.
  for (std::uint32_t up : {266640u, 300u, 87000u, 7440u, 0u}) {
    // The identity is published anew each round, then read back and rewritten with an uptime line
    // at its end.
    zvsim::publish_identity(zvsim::HostIdentity{});
    std::string identity = zvtest::read_file(zv::host_identity_path());
    zvtest::write_file(zv::host_identity_path(), identity + "uptime=" + std::to_string(up) + "\n");
    // Cleared each round, so the count of one below covers this round's call alone.
    zvdevsim::clear_command_runs();
    std::uint32_t rec[2] = {};
    EXPECT_EQ(OSD_GetSystemBootTime(rec), SDMGT_NONE) << up;
    EXPECT_EQ(rec[0], 1800000000u - up);
    auto runs = zvdevsim::command_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].argv, std::vector<std::string>{"uptime"});
  }
  unsetenv("ZV_SIM_COMMANDS");
}

class DriverVersion : public Os {
 protected:
  // The base SetUp must be called by hand, as this override hides it; without it the test would
  // not move to its empty directory.
  void SetUp() override {
    Os::SetUp();
    zvsim::HostIdentity id;
    id.release = "6.0.0-zv";
    zvsim::publish_identity(id);
  }
  // Replaces the module file under the release published in SetUp. The two release strings must
  // stay equal or the lookup misses the file.
  void module(const std::string& bytes) {
    std::string dir = zv::sys_path("/lib/modules/6.0.0-zv/kernel/drivers/scsi/zva4xxx");
    zvtest::make_dirs(dir);
    zvtest::write_file(dir + "/zva4xxx.ko", bytes);
  }
};

// The answer is the whole printable run around the match, with its prefix or leading space. The
// first case passes over "5.04.07-k3" and takes the later "-d2" run, while the second accepts
// "-k3" after four numbers. A major number of 4, two numbers alone, or a space before "-d" do not
// match.
TEST_F(DriverVersion, TheFirstVersionRunOfTheModule) {
  using namespace std::string_literals;
  struct Case {
    // The s suffix keeps the bytes after an embedded NUL. Some literals are split because a hex
    // escape would otherwise swallow a following hex digit, such as the E of ELF or a 5.
    std::string bytes;
    std::int32_t result;
    // Null with a result of 0 means that the length alone is checked: the 110-character run must
    // be cut to 79 characters and a terminator.
    const char* version;
  } cases[] = {
      {"\x7f" "ELF\x01\x02\x00version=5.04.07-k3\x00\x01\x02srcversion=5.02.11-d2\x00"s, 0, "srcversion=5.02.11-d2"},
      {"\x00\x00version=5.04.07.01-k3\x00\x00"s, 0, "version=5.04.07.01-k3"},
      {"\x00\x00" "5.a.bc.d-k\x00 5.10.20-dk\x00"s, 0, " 5.10.20-dk"},
      {"\x00\x00version=4.04.07-k3\x00 5.1-d\x00"s, -1, nullptr},
      {"\x00\x00 5.04.07 -d \x00"s, -1, nullptr},
      {"x5.04.07-d"s + std::string(100, 'z'), 0, nullptr},
  };
  for (const Case& c : cases) {
    module(c.bytes);
    char out[80];
    // Filled with non-zero bytes, so strlen gives 79 just when the function wrote the terminator
    // itself.
    std::memset(out, 'q', sizeof out);
    EXPECT_EQ(OSD_GetDriverVersionNoIoctl(out), c.result);
    if (c.result == 0 && c.version != nullptr) {
      EXPECT_STREQ(out, c.version);
    } else if (c.result == 0) {
      EXPECT_EQ(std::strlen(out), 79u) << "cut to the buffer";
    }
  }
  unlink(zv::sys_path("/lib/modules/6.0.0-zv/kernel/drivers/scsi/zva4xxx/zva4xxx.ko").c_str());
  char out[80];
  EXPECT_EQ(OSD_GetDriverVersionNoIoctl(out), -1);
  EXPECT_EQ(OSD_GetDriverVersionNoIoctl(nullptr), -1);
}

TEST_F(DriverVersion, AReleaseIsOnePathComponent) {
  module("\x00 5.04.07-d \x00");
  for (const char* release : {"..", "../../etc", "6.0.0-zv/../6.0.0-zv"}) {
    zvsim::HostIdentity id;
    id.release = release;
    zvsim::publish_identity(id);
    char out[80] = {};
    EXPECT_EQ(OSD_GetDriverVersionNoIoctl(out), -1) << release;
  }
}

class MiniDump : public Os {
 protected:
  // The udev script must exist, or fetching a dump is refused as unsupported. The dumps of hosts 1
  // and 123 carry later dates than those of host 12 and share its leading digits, so a loose match
  // on the number would pick the wrong file.
  void SetUp() override {
    Os::SetUp();
    zvtest::make_dirs(zv::sys_path("/lib/udev"));
    zvtest::write_file(zv::sys_path("/lib/udev/zva4xxx_udev.sh"), "#!/bin/sh\n");
    dumps_ = zv::sys_path("/opt/Zelvor_Corporation/FW_Dumps");
    zvtest::make_dirs(dumps_);
    dump("zva4xxx_fw_dump_12_20240101.bin", "older dump of host 12");
    dump("zva4xxx_fw_dump_12_20250101.bin", "newest dump of host 12");
    dump("zva4xxx_fw_dump_1_20260101.bin", "dump of host 1");
    dump("zva4xxx_fw_dump_123_20270101.bin", "dump of host 123");
    // It has the latest date for host 12 but no .gz ending, so it must be passed over.
    zvtest::write_file(dumps_ + "/zva4xxx_fw_dump_12_20290101.bin", "not compressed, not a dump name");
  }
  // gzip replaces the file with name.gz, so no plain copy stays behind. This goes through the real
  // runner, so no scripted one may be installed here.
  void dump(const std::string& name, const std::string& content) {
    zvtest::write_file(dumps_ + "/" + name, content);
    ASSERT_EQ(zv::run_command({"gzip", "-n", "-f", dumps_ + "/" + name}), 0);
  }
  std::string dumps_;
  zvtest::TempDir out_{"dumpout"};
};

TEST_F(MiniDump, TheNewestDumpOfTheHostIsDecompressedForTheOwnerOnly) {
  std::string out = out_.file("dump.bin");
  EXPECT_EQ(OSD_GetMiniDumpNoIoctl("host12", out.c_str()), SDMGT_NONE);
  EXPECT_EQ(zvtest::read_file(out), "newest dump of host 12");
  struct stat st{};
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The same output path is used again: the earlier file must be replaced, and host1 must not
  // match the names of 12 or 123.
  EXPECT_EQ(OSD_GetMiniDumpNoIoctl("host1", out.c_str()), SDMGT_NONE);
  EXPECT_EQ(zvtest::read_file(out), "dump of host 1");
}

TEST_F(MiniDump, RefusedNamesAndMissingPieces) {
  std::string out = out_.file("dump.bin");
  // A good name is "host" and a number with nothing before, between or after. The number may go up
  // to 10000: below, host10000 passes the name check and merely has no dump, while host10001 is
  // refused.
  for (const char* bad : {"scsi12", "host1;x", "host", "host123456", "host12/../host1", "Host12", "host 12", ""}) {
    EXPECT_EQ(OSD_GetMiniDumpNoIoctl(bad, out.c_str()), SDMGT_INVALID_PARAMETER) << bad;
  }
  EXPECT_EQ(OSD_GetMiniDumpNoIoctl(nullptr, out.c_str()), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(OSD_GetMiniDumpNoIoctl("host12", nullptr), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(OSD_GetMiniDumpNoIoctl("host7", out.c_str()), SDMGT_NO_VALID_CORE_DUMP);
  EXPECT_EQ(OSD_GetMiniDumpNoIoctl("host10000", out.c_str()), SDMGT_NO_VALID_CORE_DUMP);
  EXPECT_EQ(OSD_GetMiniDumpNoIoctl("host10001", out.c_str()), SDMGT_INVALID_PARAMETER);
  // The output is never written through a link: a file failure.
  std::string target = out_.file("target");
  zvtest::write_file(target, "keep");
  // symlink fails if the path exists, so this also shows that the refused calls above left no
  // output file.
  ASSERT_EQ(symlink(target.c_str(), out.c_str()), 0);
  EXPECT_EQ(OSD_GetMiniDumpNoIoctl("host12", out.c_str()), SDMGT_PERSISTENT_STORAGE_ERROR);
  EXPECT_EQ(zvtest::read_file(target), "keep");
  // The dump of host 12 is still there, so the missing script alone decides this result.
  unlink(zv::sys_path("/lib/udev/zva4xxx_udev.sh").c_str());
  EXPECT_EQ(OSD_GetMiniDumpNoIoctl("host12", out_.file("other").c_str()), SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION);
}

// A dump that is there but cannot be written whole is the file's failure,
// not "no dump": here a child whose files may not pass 4 KiB takes a 64 KiB
// dump; the file the caller had stays as it was.
TEST_F(MiniDump, AFailedWriteIsAFileFailure) {
  std::string big(0x10000, 'd');
  // Steps through the alphabet by 7 (a, h, o, v, c) and repeats after 26 bytes. A lost 4096-byte
  // block would shift the text by 14 places and show up in the comparison.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i * 7 % 26);
  dump("zva4xxx_fw_dump_12_20300101.bin", big);
  const std::string out = out_.file("dump.bin");
  zvtest::write_file(out, "earlier");
  // Empties the stdio buffers first, so the child holds no copy of pending output that could be
  // printed twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // By default this signal kills the process at the size limit. Ignored, it lets the write fail
    // with an error that the function can report.
    std::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limits are both lowered. An ordinary process cannot raise a hard limit again,
    // which is why this is done in a child.
    const rlimit small{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &small);
    // _exit ends the child here, so it never reaches TearDown or the removal of directories the
    // parent still uses. The result travels back as the exit code.
    _exit(OSD_GetMiniDumpNoIoctl("host12", out.c_str()) == SDMGT_PERSISTENT_STORAGE_ERROR ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(zvtest::read_file(out), "earlier");
  // Without the limit the whole dump arrives.
  EXPECT_EQ(OSD_GetMiniDumpNoIoctl("host12", out.c_str()), SDMGT_NONE);
  EXPECT_EQ(zvtest::read_file(out), big);
}

TEST_F(MiniDump, TheTriggerWritesToTheHostsDumpEntryOnly) {
  std::string entry = zv::sys_path("/sys/class/scsi_host/host12/device");
  zvtest::make_dirs(entry);
  zvtest::write_file(entry + "/fw_dump", "");
  EXPECT_EQ(OSD_CmdMiniDumpNoIoctl("host12"), SDMGT_NONE);
  EXPECT_EQ(zvtest::read_file(entry + "/fw_dump"), "2\n");
  // The cast gives the list one element type; a bare nullptr would not deduce as const char*.
  for (const char* bad : {"scsi12", "host1;x", "../host12", static_cast<const char*>(nullptr)})
    EXPECT_EQ(OSD_CmdMiniDumpNoIoctl(bad), SDMGT_INVALID_PARAMETER);
  EXPECT_TRUE(entries(zv::sys_path("/sys/class/scsi_host")) == std::vector<std::string>{"host12"});
  // A host without the entry: nothing is created, and the trigger is not
  // taken for done (the dump fetched next would be an older one).
  EXPECT_EQ(OSD_CmdMiniDumpNoIoctl("host3"), SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION);
  EXPECT_TRUE(entries(zv::sys_path("/sys/class/scsi_host")) == std::vector<std::string>{"host12"});
  // An entry that takes no write.
  const std::string other = zv::sys_path("/sys/class/scsi_host/host4/device/fw_dump");
  // Makes fw_dump itself a directory, so opening it for writing fails even for root, whom
  // permission bits would not stop.
  zvtest::make_dirs(other);
  EXPECT_EQ(OSD_CmdMiniDumpNoIoctl("host4"), SDMGT_UNKNOWN);
}

// The sleep returns 0 when the time runs out, 1 when broken and -1 when the device was not set up.
TEST_F(Os, InterruptibleSleep) {
  constexpr std::uint32_t kDev = 5;
  EXPECT_EQ(OSD_SleepWithSignal(kDev, 10), -1) << "not set up";
  EXPECT_EQ(OSD_BreakSleep(kDev), -1);
  ASSERT_EQ(OSD_SetupSleep(kDev), 0);
  EXPECT_EQ(globalDevice[kDev].sleepReady, 1);
  EXPECT_EQ(OSD_SleepWithSignal(kDev, 20), 0) << "ran out its time";
  std::atomic<bool> asleep{false};
  std::thread breaker([&] {
    while (!asleep.load()) std::this_thread::yield();
    EXPECT_EQ(OSD_BreakSleep(kDev), 0);
  });
  // Set before the sleep starts, so the break may arrive first. It must then be remembered and end
  // the sleep that follows, or this test would wait out the full time.
  asleep = true;
  // An hour, scaled: only the break ends it in time.
  EXPECT_EQ(OSD_SleepWithSignal(kDev, 3600000), 1);
  breaker.join();
  EXPECT_EQ(OSD_SleepWithSignal(kDev, 20), 0) << "a break counts once";
  EXPECT_EQ(OSD_SetupSleep(99), -1);
}

std::atomic<bool> g_release{false};
std::atomic<std::uintptr_t> g_thread_arg{0};
// Stays alive until g_release is set, so the thread is sure to be running when its state is asked
// for.
void* poller(void* arg) {
  g_thread_arg = reinterpret_cast<std::uintptr_t>(arg);
  while (!g_release.load()) std::this_thread::yield();
  return nullptr;
}

TEST_F(Os, ThePollThreadsStateIsReported) {
  constexpr std::uint32_t kDev = 6;
  ASSERT_EQ(OSD_StartThread(poller, nullptr, kDev), SDMGT_NONE);
  pthread_t t = globalDevice[kDev].aenThreadHandle;
  EXPECT_EQ(OSD_ThreadStillRunning(t), 1);
  g_release = true;
  pthread_join(t, nullptr);
  // The thread gets the device number itself, 6, as its pointer argument, although null was passed
  // to OSD_StartThread.
  EXPECT_EQ(g_thread_arg.load(), kDev);
  EXPECT_EQ(OSD_ThreadStillRunning(t), 0);

  // With this switch on, starting reports success but creates no thread: the handle stays zero and
  // the argument stays 0. The switch outlives the call, so it is set back below.
  SDSetIsVMwareOS(1);
  g_thread_arg = 0;
  globalDevice[kDev + 1].aenThreadHandle = pthread_t{};
  EXPECT_EQ(OSD_StartThread(poller, nullptr, kDev + 1), SDMGT_NONE);
  EXPECT_TRUE(pthread_equal(globalDevice[kDev + 1].aenThreadHandle, pthread_t{}));
  EXPECT_EQ(g_thread_arg.load(), 0u);
  SDSetIsVMwareOS(0);
  EXPECT_EQ(OSD_StartThread(poller, nullptr, 34), SDMGT_COULD_NOT_CREATE_THREAD);
}

TEST_F(Os, SharedMemoryForTheOwnerAndItsUserCount) {
  key_t key = zv::ipc_key(0x5a1e0001);
  void* a = nullptr;
  std::int32_t id = -1, created = -1;
  ASSERT_EQ(OSD_CreateSharedMemory(&a, "unused", key, &id, &created), SDMGT_NONE);
  EXPECT_EQ(created, 1);
  shmid_ds ds{};
  ASSERT_EQ(shmctl(id, IPC_STAT, &ds), 0);
  EXPECT_EQ(ds.shm_perm.mode & 0777, 0600u);
  EXPECT_EQ(ds.shm_segsz, 12828u);
  void* b = nullptr;
  std::int32_t id2 = -1;
  // The same key attaches the existing segment a second time: created becomes 0 and the id is
  // unchanged.
  ASSERT_EQ(OSD_CreateSharedMemory(&b, nullptr, key, &id2, &created), SDMGT_NONE);
  EXPECT_EQ(created, 0);
  EXPECT_EQ(id2, id);
  std::uint32_t one = 1;
  // The user count is a 32-bit value at byte 12560 of the segment. Written through one mapping, it
  // is seen through the other; b is freed first so that a can still be used to change it.
  std::memcpy(static_cast<std::uint8_t*>(a) + 12560, &one, sizeof one);
  EXPECT_EQ(OSD_FreeSharedMemory(b, id, 0), 0);
  EXPECT_EQ(shmctl(id, IPC_STAT, &ds), 0) << "a user is left: the segment stays";
  std::uint32_t none = 0;
  std::memcpy(static_cast<std::uint8_t*>(a) + 12560, &none, sizeof none);
  EXPECT_EQ(OSD_FreeSharedMemory(a, id, 0), 0);
  EXPECT_NE(shmctl(id, IPC_STAT, &ds), 0) << "the last user removes it";

  ASSERT_EQ(OSD_CreateSharedMemory(&a, nullptr, key, &id, &created), SDMGT_NONE);
  std::memcpy(static_cast<std::uint8_t*>(a) + 12560, &one, sizeof one);
  // The last argument forces removal although the count still says one user.
  EXPECT_EQ(OSD_FreeSharedMemory(a, id, 1), 0);
  EXPECT_NE(shmctl(id, IPC_STAT, &ds), 0) << "forced";
  EXPECT_EQ(OSD_CreateSharedMemory(nullptr, nullptr, key, &id, &created), SDMGT_CREATE_SHARED_MEMORY_FAILED);
}

TEST_F(Os, TimersAndTheTimeText) {
  zv::VirtualClock vc;
  zv::set_clock(&vc);
  std::uint64_t start = 0;
  vc.advance_ms(123456);
  startCmdMilliTimer(&start);
  vc.advance_ms(3000);
  // The limit is 30 * 100 = 3000 ms. Exactly 3000 ms is not yet exceeded; 3001 ms is.
  EXPECT_EQ(checkCmdTimeExceeded(start, 30, 100), 0);
  vc.advance_ms(1);
  EXPECT_EQ(checkCmdTimeExceeded(start, 30, 100), 1);

  char text[64];
  EXPECT_EQ(getTimePidString(text, sizeof text), 0);
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(PID=\d+;\[\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}:\d{5}\])"))) << text;
  // Room for seven characters and the terminator: process 12345 gives "PID=123". Cutting the text
  // short still counts as success.
  char small[8];
  EXPECT_EQ(getTimePidString(small, sizeof small), 0);
  EXPECT_EQ(std::string(small), "PID=" + std::to_string(getpid()).substr(0, 3));
  EXPECT_EQ(getTimePidString(nullptr, 10), -1);
}

}  // namespace
