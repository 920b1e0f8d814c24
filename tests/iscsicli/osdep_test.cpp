// The operating-system layer: host identity, version gates, privilege,
// the configuration directory, the screen and sleeping.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "peers.h"
#include "support/osdep/users.h"
#include "tempdir.h"
#include "tcix/tcix_osdep.h"
#include "zv/clock.h"
#include "zv/host.h"
#include "zv/paths.h"

namespace {

using tcixtest::capture;

// The host's identity and release files under the test's system root.
class HostFiles : public testing::Test {
 protected:
  // Removes the files but leaves the directories. A path laid more than once is listed more than
  // once, and removing it again simply fails without harm.
  void TearDown() override {
    for (const std::string& p : laid_) std::remove(p.c_str());
  }
  // Maps a fixed system path into the test's root, so the real file of the machine is not touched.
  // The parent directories must exist before the file can be written.
  void lay(const std::string& fixed, const std::string& text) {
    std::string path = zv::sys_path(fixed);
    zvtest::make_dirs(path.substr(0, path.rfind('/')));
    zvtest::write_file(path, text);
    laid_.push_back(path);
  }
  // The release is the same for every identity, and the tests read it back as the host version.
  void identity(const std::string& sysname, const std::string& nodename) {
    std::string path = zv::host_identity_path();
    zvtest::make_dirs(path.substr(0, path.rfind('/')));
    zvtest::write_file(path, "sysname=" + sysname + "\nnodename=" + nodename + "\nrelease=4.2.1\n");
    laid_.push_back(path);
  }
  std::vector<std::string> laid_;
};

// The SUSE file wins when both are present, and only its first line is used. With neither file the
// type is the bare system name, without the "Linux - " in front.
TEST_F(HostFiles, HostTypeFromTheReleaseLineElseTheSystemName) {
  struct Case {
    const char* suse;
    const char* redhat;
    const char* type;
  } cases[] = {
      {"SUSE Linux Enterprise Server 11 (x86_64)\nVERSION = 11\n", "Red Hat 6\n",
       "Linux - SUSE Linux Enterprise Server 11 (x86_64)"},
      {nullptr, "Red Hat Enterprise Linux Server release 6.4 (Santiago)\n",
       "Linux - Red Hat Enterprise Linux Server release 6.4 (Santiago)"},
      {nullptr, nullptr, "VMkernel"},
  };
  identity("VMkernel", std::string(64, 'h'));
  for (const Case& c : cases) {
    // Files laid by an earlier case would still be there, so both are removed first; a null in the
    // table then really means that the file is absent.
    for (const char* f : {"/etc/SuSE-release", "/etc/redhat-release"}) std::remove(zv::sys_path(f).c_str());
    if (c.suse != nullptr) lay("/etc/SuSE-release", c.suse);
    if (c.redhat != nullptr) lay("/etc/redhat-release", c.redhat);
    ASSERT_EQ(tcix_OSSInitialize(), 0);
    tcix_host_info_t info;
    // A structure full of 'z' exposes a string field that was left unwritten or without its
    // terminator.
    std::memset(&info, 'z', sizeof info);
    ASSERT_EQ(tcix_OSSGetHostInformation(&info), 0);
    EXPECT_STREQ(info.host_type, c.type);
    EXPECT_STREQ(info.host_version, "4.2.1");
    EXPECT_STREQ(info.host_name, std::string(64, 'h').c_str());
    EXPECT_STREQ(tcix_OSSGetHostName(), std::string(64, 'h').c_str());
  }
  // A release line longer than the host type keeps to its 127 characters.
  lay("/etc/SuSE-release", std::string(300, 's') + "\n");
  tcix_OSSInitialize();
  tcix_host_info_t info{};
  tcix_OSSGetHostInformation(&info);
  // The eight characters of "Linux - " count towards the limit, which leaves 119 for the release
  // line.
  EXPECT_EQ(std::string(info.host_type), "Linux - " + std::string(127 - 8, 's'));
  EXPECT_STREQ(tcix_OSSGetConfigPath(), "");
}

// Minor numbers compare as integers, so 3.10 is later than 3.9. The restore gate is set separately
// for each major version: 3.24 gives 0 while the later 4.0 and 4.5 give 1, and 5.0.4 gives 0
// again. A missing or unreadable version is treated like an old one and gives 1.
TEST(OsdGates, DriverVersions) {
  struct Case {
    const char* version;
    int isns, restore;
  } cases[] = {
      {"3.9", 1, 1},  {"3.10", 0, 1},  {"4.0", 0, 1},   {"3.23", 0, 1},  {"3.24", 0, 0},   {"4.5", 0, 1},
      {"5.0.3", 0, 1}, {"5.0.4", 0, 0}, {"6.0", 0, 0},  {"2.99", 1, 1},  {"garbage", 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OSD_iSNSSupported(c.version), c.isns) << c.version;
    EXPECT_EQ(OSD_DriverSupportsRestoreDefaults(c.version), c.restore) << c.version;
  }
  EXPECT_EQ(OSD_iSNSSupported(nullptr), 1);
  EXPECT_EQ(OSD_DriverSupportsRestoreDefaults(nullptr), 1);
}

TEST(OsdGates, FirmwareAndBootCode) {
  struct Case {
    const char* fw;
    uint32_t device;
    int read, write, delayed_ack;
  } cases[] = {
      {"1.0.0.5", 0x4010, 1, 1, 1}, {"1.0.0.6", 0x4010, 0, 1, 1}, {"1.0.0.9", 0x4010, 0, 0, 1},
      {"1.1", 0x4010, 0, 0, 0},     {"0.9.9.9", 0x4010, 1, 1, 1}, {"2.0", 0x4010, 0, 0, 0},
      {"0.0.0.1", 0x4022, 1, 1, 0}, {"1.0", 0x4022, 0, 0, 0},     {"0.1", 0x4032, 0, 0, 0},
      {"0.1", 0x8242, 0, 0, 0},     {"9.9.9.9", 0x4000, 1, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OSD_FWSupportsReadBootcode(c.fw, c.device), c.read) << c.fw << " " << std::hex << c.device;
    EXPECT_EQ(OSD_FWSupportsWriteBootcode(c.fw, c.device), c.write) << c.fw << " " << std::hex << c.device;
    EXPECT_EQ(OSD_DelayedAckSupported(c.fw, c.device), c.delayed_ack) << c.fw << " " << std::hex << c.device;
  }
  EXPECT_EQ(OSD_FWSupports(nullptr, 1, 0, 0, 0), 1);
  // The major number 2 is above the required 1, so the result is settled there and the missing
  // parts do not matter.
  EXPECT_EQ(OSD_FWSupports("2", 1, 9, 9, 9), 0);
  EXPECT_EQ(OSD_DelayedAckSupported(nullptr, 0x4010), 1);

  struct Boot {
    int major, minor;
    uint32_t device;
    // Here 1 means too old. The first accepted version in the table is 1.6 for 0x4010 and 1.0 for
    // 0x4022, while 0x8242 accepts even 0.0.
    int too_old;
  } boots[] = {
      {0, 9, 0x4010, 1}, {1, 5, 0x4010, 1}, {1, 6, 0x4010, 0}, {2, 0, 0x4010, 0},
      {0, 9, 0x4022, 1}, {1, 0, 0x4022, 0}, {0, 0, 0x8242, 0},
  };
  for (const Boot& b : boots) EXPECT_EQ(OSD_BootcodeSupported(b.major, b.minor, b.device), b.too_old);
}

// Users and groups from a table.
class TableUsers final : public tcix::UserDb {
 public:
  struct User {
    uid_t uid;
    gid_t primary;
    std::vector<gid_t> supplementary;
  };
  // Both ids start as 1000. They are separate so that a test can tell which of the two the code
  // under test consults.
  uid_t euid = 1000, ruid = 1000;
  std::map<std::string, User> users;
  std::map<std::string, gid_t> groups = {{"root", 0}, {"adm", 4}, {"staff", 50}, {"users", 100}};

  uid_t effective_uid() override { return euid; }
  uid_t real_uid() override { return ruid; }
  // Searches by number through a map keyed by name. On a miss it returns false and leaves both
  // outputs as they were.
  bool user_by_uid(uid_t uid, std::string& name, gid_t& primary) override {
    for (const auto& [n, u] : users)
      if (u.uid == uid) {
        name = n;
        primary = u.primary;
        return true;
      }
    return false;
  }
  bool user_by_name(const std::string& name, gid_t& primary) override {
    auto it = users.find(name);
    if (it == users.end()) return false;
    primary = it->second.primary;
    return true;
  }
  bool group_by_name(const std::string& group, gid_t& gid) override {
    auto it = groups.find(group);
    if (it == groups.end()) return false;
    gid = it->second;
    return true;
  }
  // The primary group comes first, then the supplementary ones. A name that is not in the table
  // still gets the primary group it was called with.
  std::vector<gid_t> groups_of(const std::string& name, gid_t primary) override {
    std::vector<gid_t> g{primary};
    auto it = users.find(name);
    if (it != users.end()) g.insert(g.end(), it->second.supplementary.begin(), it->second.supplementary.end());
    return g;
  }
};

class Privilege : public testing::Test {
 protected:
  void SetUp() override {
    tcixtest::reset_trace();
    // Each user carries the uid, the primary group and the supplementary groups. Group 4 is adm
    // and group 0 is root, as in the table of groups above.
    db_.users = {
        {"operator", {1000, 100, {4}}},  // adm by supplementary group
        {"admin", {1001, 4, {}}},        // adm by primary group
        {"wheel", {1002, 100, {0}}},     // root group
        {"guest", {1003, 100, {50}}},    // another group only
        {"root", {1004, 100, {}}},       // the name alone grants nothing
    };
    // Only the address is handed over, so the table must stay alive while it is installed.
    // TearDown withdraws it before the member is destroyed.
    tcix::set_user_db(&db_);
  }
  void TearDown() override { tcix::set_user_db(nullptr); }
  TableUsers db_;
};

// An effective uid of 0 is enough even when the real user is the guest. Otherwise membership of
// adm or root decides, through either kind of group, and a uid without an entry is refused.
TEST_F(Privilege, SuperuserOrAdminGroupMembership) {
  struct Case {
    uid_t euid, ruid;
    int privileged;
  } cases[] = {
      {0, 1003, 1}, {1000, 1000, 1}, {1001, 1001, 1}, {1002, 1002, 1},
      {1003, 1003, 0}, {1004, 1004, 0}, {2000, 2000, 0},  // no password entry
  };
  for (const Case& c : cases) {
    db_.euid = c.euid;
    db_.ruid = c.ruid;
    EXPECT_EQ(OSD_is_privileged_usr(), c.privileged) << c.euid << "/" << c.ruid;
  }
}

TEST_F(Privilege, ValidateNamesTheMissingGroupOrMembership) {
  cfg_get_trace_cfg_values()->buffered.value = 1;
  auto o = capture([] { EXPECT_EQ(ValidateSystemUserIsAdmin("guest"), -1); });
  EXPECT_EQ(o.out, "Error: ERROR - User is not of the Admin group");
  // The operator still has group id 4, but the name adm can no longer be resolved. The message
  // therefore names the missing group and not the membership.
  db_.groups.erase("adm");
  o = capture([] { EXPECT_EQ(ValidateSystemUserIsAdmin("operator"), -1); });
  EXPECT_EQ(o.out, "Error: ERROR - Admin Group does not exist");
  EXPECT_EQ(ValidateSystemUser("wheel", "root"), 0);
  // An unknown user fails even though the group exists.
  EXPECT_EQ(ValidateSystemUser("nobody-here", "root"), -1);
}

TEST_F(Privilege, UserName) {
  // The effective uid stays 1000, which belongs to "operator", so the answer "admin" shows that
  // the name comes from the real uid.
  db_.ruid = 1001;
  char name[16] = "old";
  int size = sizeof name;
  EXPECT_EQ(OS_get_usr_name(name, &size), 0);
  EXPECT_STREQ(name, "admin");
  size = 5;
  EXPECT_EQ(OS_get_usr_name(name, &size), 0);
  EXPECT_STREQ(name, "adm");  // size minus 2 characters
  db_.ruid = 2000;
  // The lookup fails for a uid without an entry, and the buffer keeps the text of the call before.
  EXPECT_EQ(OS_get_usr_name(name, &size), -1);
  EXPECT_STREQ(name, "adm");
}

// The configuration directory is fixed by the first call of a process: each
// case runs in a child.
class ConfigDir : public HostFiles {
 protected:
  // Both calls run in the same child, and the result is one line with each return code followed by
  // its path. The second call passes another directory, which must not appear in its path.
  std::string first_then_second(const std::string& first_dir) {
    return tcixtest::in_child([first_dir] {
      char a[TCIX_PATH_SIZE], b[TCIX_PATH_SIZE];
      int rc1 = OSS_get_config_file_path(first_dir.c_str(), "itcli.cfg", a);
      int rc2 = OSS_get_config_file_path("/other", "x", b);
      return std::to_string(rc1) + " " + a + " " + std::to_string(rc2) + " " + b;
    });
  }
};

TEST_F(ConfigDir, GivenDirectoryElseTheInstallationNeverTheWorkingDirectory) {
  // The expected paths lie under the test's root and already end in a slash, so file names are
  // appended directly. For "/etc/given" the slash is added by the code under test.
  std::string install = zv::sys_path("/opt/Zelvor_Corporation/TarlowiCLI/");
  EXPECT_EQ(first_then_second("/etc/given"), "0 /etc/given/itcli.cfg 0 /etc/given/x");
  EXPECT_EQ(first_then_second("."), "0 " + install + "itcli.cfg 0 " + install + "x");
  EXPECT_EQ(first_then_second(""), "0 " + install + "itcli.cfg 0 " + install + "x");
  // An empty file with the program's name now lies in the installation directory; the answer must
  // be the same with it as without it.
  lay("/opt/Zelvor_Corporation/TarlowiCLI/itcli", "");
  EXPECT_EQ(first_then_second("."), "0 " + install + "itcli.cfg 0 " + install + "x");
}

// A script called "clear" is placed first in the search path and would leave a witness file if it
// were run. The function has to write the escape sequence itself, so the witness must not appear.
TEST(OssScreenAndFiles, ClearScreenWritesTheSequenceAndRunsNothing) {
  zvtest::TempDir dir;
  std::string planted = dir.file("clear");
  std::string witness = dir.file("ran");
  zvtest::write_file(planted, "#!/bin/sh\ntouch '" + witness + "'\n");
  // Without the execute permission the search would pass over the script, and the test would prove
  // nothing.
  chmod(planted.c_str(), 0755);
  // The path is copied into a string because the setenv call below may invalidate the pointer from
  // getenv.
  std::string old_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", (dir.path() + ":" + old_path).c_str(), 1);
  int rc = -1;
  auto o = capture([&] { rc = OSS_ClearScreen(); });
  setenv("PATH", old_path.c_str(), 1);
  EXPECT_EQ(rc, 0);
  // The first sequence moves the cursor to the top left corner and the second erases the screen.
  EXPECT_EQ(o.out, "\033[H\033[2J");
  EXPECT_NE(access(witness.c_str(), F_OK), 0);

  // The result is 0 for an existing file and -1 for a missing one or a null name, so it must not
  // be used as a truth value.
  EXPECT_EQ(OSS_FileExists(planted.c_str()), 0);
  EXPECT_EQ(OSS_FileExists(witness.c_str()), -1);
  EXPECT_EQ(OSS_FileExists(nullptr), -1);
}

// With a virtual clock installed the test does not really wait. The seconds are converted and both
// sleeps add up: 3 x 1000 + 250 = 3250 ms.
TEST(OssScreenAndFiles, SleepsGoThroughTheClock) {
  zv::VirtualClock clock;
  zv::set_clock(&clock);
  tcix_OSSSleep(3);
  tcix_OSSSleepMilliseconds(250);
  // The clock is a local object, so it has to be withdrawn before the test returns and it ceases
  // to exist.
  zv::set_clock(nullptr);
  EXPECT_EQ(clock.monotonic_ms(), 3250u);
}

}  // namespace
