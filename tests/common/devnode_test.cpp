/*
 * Checks the device-node seam in each way it can be answered. After the rules for names and paths,
 * SystemDevNode runs real system calls on a temporary tree chosen by ZV_SYSROOT, BackendDevNode
 * repeats the shared request checks with the simulated backend set in process, and a recording
 * backend shows what the seam hands over. The last tests cover loading through ZV_SIM_DEVICES. A
 * backend set in process stays in force for later calls, so whoever sets one puts the previous one
 * back.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "built.h"
#include "devnode_requests.h"
#include "env_var.h"
#include "program.h"
#include "tempdir.h"
#include "zv/devnode.h"
#include "zvdevsim/backend.h"

namespace {

using zv::DevDir;
using zvtest::EnvVar;

TEST(DevNode, NameRule) {
  struct Case {
    // A std::string, not a char pointer, so that one case can carry a zero byte inside the name.
    std::string name;
    bool valid;
  } cases[] = {
      {"vmnic0", true},
      {"zva4xxx", true},
      {"a_b.c:d-E9", true},
      {"abcdefghijklmno", true},    // 15
      {"abcdefghijklmnop", false},  // 16
      {"", false},
      {".", false},
      {"..", false},
      {"...", true},
      {"a/b", false},
      {"../etc", false},
      {"vm nic", false},
      {std::string("vm\0nic", 6), false},
      {"vmnic\xc3\xa9", false},
  };
  // A name has 1 to 15 characters. Only "." and ".." are refused for their dots; "..." is an
  // ordinary name.
  for (const auto& c : cases) EXPECT_EQ(zv::valid_node_name(c.name), c.valid) << "'" << c.name << "'";
}

TEST(DevNode, SplitsNodePathsOfTheDeviceDirectories) {
  struct Case {
    // Repeated slashes are accepted, but the path must be absolute and exactly one valid name must
    // follow the directory.
    const char* path;
    bool ok;
    DevDir dir;
    const char* name;
  } cases[] = {
      {"/vmfs/devices/char/vmkdriver/vmnic0", true, DevDir::kVmkDriver, "vmnic0"},
      {"/vmfs/devices/char/vmkdriver//zva4xxx", true, DevDir::kVmkDriver, "zva4xxx"},
      {"/dev//zva4xxx", true, DevDir::kDev, "zva4xxx"},
      {"//dev/zvis", true, DevDir::kDev, "zvis"},
      {"/dev/", false, DevDir::kDev, ""},
      {"/dev/../etc/passwd", false, DevDir::kDev, ""},
      {"/dev/sub/node", false, DevDir::kDev, ""},
      {"/dev/..", false, DevDir::kDev, ""},
      {"dev/zvis", false, DevDir::kDev, ""},
      {"/etc/passwd", false, DevDir::kDev, ""},
      {"/vmfs/devices/char/vmkdriver", false, DevDir::kDev, ""},
  };
  for (const auto& c : cases) {
    // Starts as kVmkDriver so that a kDev result shows the call really set it.
    DevDir dir = DevDir::kVmkDriver;
    std::string name;
    ASSERT_EQ(zv::split_node_path(c.path, &dir, &name), c.ok) << c.path;
    if (!c.ok) continue;
    EXPECT_EQ(dir, c.dir) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
  }
}

// Without a backend the seam is the system calls on the paths under the root.
class SystemDevNode : public ::testing::Test {
 protected:
  void SetUp() override {
    drivers_ = root_.path() + "/vmfs/devices/char/vmkdriver";
    zvtest::write_file(drivers_ + "/vmnic0", "node text");
    zvtest::write_file(drivers_ + "/vmnic1", "");
    zvtest::write_file(drivers_ + "/name with space", "");
    // This name has 15 characters, the longest allowed; the next has 16 and must be left out of
    // listings.
    zvtest::write_file(drivers_ + "/a-name-of-16-ch", "");
    zvtest::write_file(drivers_ + "/a-name-of-16-chr", "");
    zvtest::write_file(root_.path() + "/elsewhere", "not a node");
    ASSERT_EQ(symlink((root_.path() + "/elsewhere").c_str(), (drivers_ + "/vmlink").c_str()), 0);
    zvtest::make_dirs(root_.path() + "/dev");
  }
  // Built before sysroot_, which needs its path.
  zvtest::TempDir root_{"devroot"};
  EnvVar sysroot_{"ZV_SYSROOT", root_.path().c_str()};
  std::string drivers_;
};

TEST_F(SystemDevNode, OpensReadsAndAsksTheKernel) {
  int fd = zv::dev_open(DevDir::kVmkDriver, "vmnic0", O_RDWR);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  char buf[32] = {};
  // 9 is the length of "node text"; the zeroed buffer supplies the terminator for the string
  // comparison.
  EXPECT_EQ(zv::dev_read(fd, buf, sizeof buf), 9);
  EXPECT_STREQ(buf, "node text");
  termios t{};
  errno = 0;
  EXPECT_EQ(zv::dev_ioctl(fd, TCGETS, &t), -1);
  EXPECT_EQ(errno, ENOTTY) << "the kernel's own answer";
  EXPECT_EQ(zv::dev_close(fd), 0);

  int fd2 = zv::dev_open_path("/vmfs/devices/char/vmkdriver//vmnic0", O_RDONLY);
  EXPECT_GE(fd2, 0);
  zv::dev_close(fd2);

  // A pipe is a real descriptor the seam has never seen: straight to the kernel.
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  errno = 0;
  EXPECT_EQ(zv::dev_ioctl(p[0], TCGETS, &t), -1);
  EXPECT_EQ(errno, ENOTTY);
  ASSERT_EQ(write(p[1], "x", 1), 1);
  EXPECT_EQ(zv::dev_read(p[0], buf, sizeof buf), 1);
  EXPECT_EQ(zv::dev_close(p[0]), 0);
  EXPECT_EQ(zv::dev_close(p[1]), 0);
}

TEST_F(SystemDevNode, RefusesBadNamesAndLinks) {
  // EINVAL, not ENOENT, shows that the name itself was refused and not looked up and missed. The
  // last entry is one character too long.
  for (const char* bad : {"", "..", "a/b", "../elsewhere", "abcdefghijklmnop"}) {
    errno = 0;
    EXPECT_EQ(zv::dev_open(DevDir::kVmkDriver, bad, O_RDONLY), -1) << bad;
    EXPECT_EQ(errno, EINVAL) << bad;
    EXPECT_EQ(zv::dev_access(DevDir::kVmkDriver, bad, F_OK), -1) << bad;
    EXPECT_EQ(zv::dev_mknod(DevDir::kDev, bad, S_IFIFO | 0600, 0), -1) << bad;
  }
  errno = 0;
  EXPECT_EQ(zv::dev_open(DevDir::kVmkDriver, nullptr, O_RDONLY), -1);
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  EXPECT_EQ(zv::dev_open_path("/etc/passwd", O_RDONLY), -1);
  EXPECT_EQ(errno, EINVAL);

  // The link exists and points at a readable file; it is still not followed.
  errno = 0;
  EXPECT_EQ(zv::dev_open(DevDir::kVmkDriver, "vmlink", O_RDONLY), -1);
  EXPECT_EQ(errno, ELOOP);
  errno = 0;
  // A plain access() would follow the link and succeed, so the seam has to refuse links here as
  // well as on open.
  EXPECT_EQ(zv::dev_access(DevDir::kVmkDriver, "vmlink", R_OK), -1);
  EXPECT_EQ(errno, ELOOP);
}

TEST_F(SystemDevNode, ListsMakesAndChecksNodesUnderTheRoot) {
  std::vector<std::string> names;
  ASSERT_EQ(zv::dev_list(DevDir::kVmkDriver, &names), 0);
  // Sorted, and without the names that break the name rule: the one with spaces and the one of 16
  // characters. The link is listed although it cannot be opened.
  EXPECT_EQ(names, (std::vector<std::string>{"a-name-of-16-ch", "vmlink", "vmnic0", "vmnic1"}));

  EXPECT_EQ(zv::dev_access(DevDir::kVmkDriver, "vmnic1", F_OK), 0);
  errno = 0;
  EXPECT_EQ(zv::dev_access(DevDir::kDev, "zva4xxx", F_OK), -1);
  EXPECT_EQ(errno, ENOENT);
  // A FIFO: making a character device would need a real device number.
  ASSERT_EQ(zv::dev_mknod(DevDir::kDev, "zva4xxx", S_IFIFO | 0600, 0), 0) << std::strerror(errno);
  struct stat st{};
  ASSERT_EQ(lstat((root_.path() + "/dev/zva4xxx").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(zv::dev_list(DevDir::kDev, &names), 0);
  // names still held the driver nodes from above, so this also shows that the list is replaced and
  // not appended to.
  EXPECT_EQ(names, std::vector<std::string>{"zva4xxx"});

  // Points the seam at a root that does not exist, so a directory that cannot be opened is an
  // error and not an empty list.
  EnvVar elsewhere("ZV_SYSROOT", (root_.path() + "/none").c_str());
  errno = 0;
  EXPECT_EQ(zv::dev_list(DevDir::kDev, &names), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(SystemDevNode, ReadsSysfsEntries) {
  zvtest::write_file(root_.path() + "/sys/class/zva4xxx/zva4xxx/dev", "245:0\n");
  zvtest::write_file(root_.path() + "/sys/class/scsi_host/host3/device/fw_dump", "1");
  char buf[80];
  // Returns the characters read without the terminator: "245:0\n" is 6. buf starts uninitialised,
  // so the string comparison relies on the call ending the text.
  EXPECT_EQ(zv::sysfs_read("zva4xxx", "zva4xxx", "dev", buf, sizeof buf), 6);
  EXPECT_STREQ(buf, "245:0\n");
  // The attribute may contain a slash and lead into a subdirectory, unlike the class and the name,
  // which are single components.
  EXPECT_EQ(zv::sysfs_read("scsi_host", "host3", "device/fw_dump", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "1");
  char small[4];
  // An entry that is too long is cut, not refused: four bytes hold three characters and the
  // terminator.
  EXPECT_EQ(zv::sysfs_read("zva4xxx", "zva4xxx", "dev", small, sizeof small), 3);
  EXPECT_STREQ(small, "245");

  struct Bad {
    const char* cls;
    const char* name;
    const char* attr;
    int err;
  } bad[] = {
      {"zva4xxx", "zvis", "dev", ENOENT},
      {"..", "zva4xxx", "dev", EINVAL},
      {"zva4xxx", "a/b", "dev", EINVAL},
      {"zva4xxx", "zva4xxx", "../../../etc/passwd", EINVAL},
      {"zva4xxx", "zva4xxx", "/etc/passwd", EINVAL},
      {"zva4xxx", "zva4xxx", "", EINVAL},
  };
  for (const auto& b : bad) {
    errno = 0;
    EXPECT_EQ(zv::sysfs_read(b.cls, b.name, b.attr, buf, sizeof buf), -1) << b.cls << " " << b.name << " " << b.attr;
    EXPECT_EQ(errno, b.err) << b.attr;
  }
  // With size 0 there is no room even for the terminator, so the call fails.
  EXPECT_EQ(zv::sysfs_read("zva4xxx", "zva4xxx", "dev", buf, 0), -1);
}

// A backend set in process answers every call on the device directories.
class BackendDevNode : public ::testing::Test {
 protected:
  // The setter returns the backend it replaces, which TearDown puts back.
  void SetUp() override { previous_ = zv::set_devnode_backend(zvdevsim::device_backend()); }
  void TearDown() override { zv::set_devnode_backend(previous_); }
  const zv_devnode_backend* previous_ = nullptr;
};

TEST_F(BackendDevNode, AnswersTheRequestTable) { devnode_requests::expect_ioctl_answers(); }

TEST_F(BackendDevNode, AnswersNodeCalls) { devnode_requests::expect_node_calls("zvinproc"); }

// What a backend receives, to show the seam passes calls through unchanged.
struct Seen {
  // The defaults are values the test does not expect, so a field that still holds one shows a call
  // that never arrived.
  std::int32_t dir = -1;
  std::string name;
  std::int32_t flags = 0;
  unsigned long request = 0;
  void* arg = nullptr;
  std::int32_t handle = -1;
  int closes = 0;
} g_seen;

std::int32_t rec_open(std::int32_t dir, const char* name, std::int32_t flags) {
  g_seen.dir = dir;
  g_seen.name = name;
  g_seen.flags = flags;
  // The backend's own handle. Callers get a different number from the seam, which has to translate
  // it back to 7 on each ioctl.
  return 7;
}
std::int32_t rec_close(std::int32_t) {
  ++g_seen.closes;
  return 0;
}
std::int32_t rec_ioctl(std::int32_t handle, unsigned long request, void* arg) {
  g_seen.handle = handle;
  g_seen.request = request;
  g_seen.arg = arg;
  // A backend reports failure as a negative errno value; the seam turns -EBUSY into -1 with errno
  // set to EBUSY. Other results, such as 5, reach the caller as they are.
  return request == 0xc06a7a01ul ? -EBUSY : 5;
}

TEST(DevNodeBackend, PassesCallsThroughUnchanged) {
  // Built before the read, list, mknod and access entries existed.
  zv_devnode_backend old{};
  // size states how much of the structure the backend provides: ending at the offset of read, it
  // covers open, close and ioctl but nothing from read on.
  old.size = offsetof(zv_devnode_backend, read);
  old.open = rec_open;
  old.close = rec_close;
  old.ioctl = rec_ioctl;
  old.read = [](std::int32_t, void*, std::uint32_t) -> std::int32_t { return 99; };  // past size: unused
  auto previous = zv::set_devnode_backend(&old);
  zvtest::TempDir root("oldroot");
  EnvVar sysroot("ZV_SYSROOT", root.path().c_str());
  // Exists only in the temporary tree, so finding it below shows that the system answered the
  // listing and not the backend.
  zvtest::write_file(root.path() + "/dev/zvis", "");

  g_seen = Seen{};
  int fd = zv::dev_open(DevDir::kDev, "zva4032", O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(g_seen.dir, ZV_DEVDIR_DEV);
  EXPECT_EQ(g_seen.name, "zva4032");
  EXPECT_EQ(g_seen.flags, O_RDWR | O_NONBLOCK);

  char record[64];
  EXPECT_EQ(zv::dev_ioctl(fd, 0xc06a7a00ul, record), 5);
  EXPECT_EQ(g_seen.handle, 7);
  EXPECT_EQ(g_seen.request, 0xc06a7a00ul);
  EXPECT_EQ(g_seen.arg, static_cast<void*>(record));
  errno = 0;
  EXPECT_EQ(zv::dev_ioctl(fd, 0xc06a7a01ul, record), -1);
  EXPECT_EQ(errno, EBUSY);

  char buf[4];
  errno = 0;
  EXPECT_EQ(zv::dev_read(fd, buf, sizeof buf), -1) << "an entry past the backend's size is never called";
  EXPECT_EQ(errno, EINVAL);
  // Its listing and access are the system's, under the root.
  std::vector<std::string> names;
  ASSERT_EQ(zv::dev_list(DevDir::kDev, &names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"zvis"});
  EXPECT_EQ(zv::dev_access(DevDir::kDev, "zvis", F_OK), 0);

  EXPECT_EQ(zv::dev_close(fd), 0);
  EXPECT_EQ(g_seen.closes, 1);
  // old is a local variable, so the previous backend must be back in place before it goes out of
  // scope.
  zv::set_devnode_backend(previous);
}

// Only ever sets the flag, never clears it; returning 0 makes dl_iterate_phdr go on to the next
// loaded object.
int find_devsim(dl_phdr_info* info, size_t, void* found) {
  if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "zvdevsim") != nullptr) *static_cast<bool*>(found) = true;
  return 0;
}

TEST(DevNodeBackend, NothingIsLoadedWithoutTheVariable) {
  // The test means nothing when the variable is set, so it stops here in that case.
  ASSERT_EQ(std::getenv("ZV_SIM_DEVICES"), nullptr);
  std::vector<std::string> names;
  // Gives the seam an occasion to load a library. The result is ignored, since the directory need
  // not exist on the host.
  zv::dev_list(DevDir::kVmkDriver, &names);
  bool found = false;
  dl_iterate_phdr(find_devsim, &found);
  EXPECT_FALSE(found);
}

TEST(DevNodeBackend, UnusableLibraryFailsInsteadOfReachingTheHost) {
  zvtest::TempDir dir("baddev");
  // The node exists under the root, so falling back to the system calls would succeed; the failure
  // below shows that no such fallback happens.
  zvtest::write_file(dir.file("vmfs/devices/char/vmkdriver/vmnic0"), "a real file");
  EnvVar sysroot("ZV_SYSROOT", dir.path().c_str());
  EnvVar devices("ZV_SIM_DEVICES", dir.file("missing.so").c_str());
  std::string out;
  // The probe is a new process that inherits both variables and starts without a backend set by
  // this one.
  EXPECT_EQ(zvtest::run_program(SEAM_PROBE, {"open", "vmkdriver", "vmnic0"}, &out), 1);
  EXPECT_NE(out.find("ZV_SIM_DEVICES: cannot load"), std::string::npos) << out;
  EXPECT_NE(out.find("open: " + std::string(std::strerror(ELIBACC))), std::string::npos) << out;
}

}  // namespace
