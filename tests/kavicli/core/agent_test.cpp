// Agent settings read from and written to the real agent configuration file,
// and the configuration password stored as a salted hash.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/core.h"
#include "core/coreutil.h"
#include "core_test_support.h"
#include "tempdir.h"

namespace {

using coretest::read_root_file;
using coretest::under_root;
using coretest::write_root_file;

// The absolute path is given to the core code unprefixed, through g_configurationFileName; direct
// accesses in these tests go through under_root or the root-file helpers, so both sides must
// resolve to the same file.
const char kAgent[] = "/etc/agent.properties";

// The core functions find the file through a global name and keep loaded settings in globals, so
// state would leak from test to test. SetUp makes the directory but no file: a test that needs one
// must call agent_file first.
class AgentSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::snprintf(g_configurationFileName, sizeof g_configurationFileName, "%s", kAgent);
    zvtest::make_dirs(under_root("/etc"));
  }
  // The globals outlive the fixture object and must be put back by hand. g_ForceSingleRefresh is
  // not among them, so the test that uses it resets it itself.
  void TearDown() override {
    std::remove(under_root(kAgent).c_str());
    g_configurationFileName[0] = '\0';
    g_coreFabricScanningEnable = g_coreQuietModeEnable = g_SecuredFlashUpdateEnable = 0;
    g_corePollingInterval = 0;
    g_configChange = g_inUserMode = 0;
  }
  static void agent_file(const std::string& content) { write_root_file(kAgent, content); }
  static void no_agent_file() { std::remove(under_root(kAgent).c_str()); }
};

TEST_F(AgentSettingsTest, PollingInterval) {
  struct Case {
    const char* file;  // null: no file
    int result;
    int interval;
  };
  // Zero, a negative number, a missing key and a missing file all return -1, yet each still leaves
  // a usable interval of 30.
  const Case cases[] = {
      {"node.agent.polling.interval=0\n", -1, 30}, {"node.agent.polling.interval=-5\n", -1, 30},
      {"node.agent.polling.interval=1\n", 0, 1},   {"node.agent.polling.interval=45\n", 0, 45},
      {"other=1\n", -1, 30},                       {nullptr, -1, 30},
  };
  for (const Case& c : cases) {
    // Starting from 0 proves that the 30 of a failed load is set by that load and is not left over
    // from an earlier case.
    g_corePollingInterval = 0;
    if (c.file != nullptr) agent_file(c.file); else no_agent_file();
    EXPECT_EQ(CoreLoadPollingInterval(), c.result) << (c.file ? c.file : "no file");
    EXPECT_EQ(CoreGetPollingInterval(), c.interval) << (c.file ? c.file : "no file");
  }
}

TEST_F(AgentSettingsTest, OnOffSwitches) {
  using Loader = int (*)(void);
  // One table drives three loaders that differ in two points: the result for a missing key, and
  // whether an invalid value keeps the old setting. With "2" in the file, quiet mode returns -1
  // and stays 1, while the flash setting returns -1 and drops to 0.
  struct Switch {
    const char* key;
    Loader load;
    int* setting;
    int absent_result;   // what a missing key gives
    int invalid_value;   // the setting after an invalid value, from 1
  };
  const Switch switches[] = {
      {"node.agent.fabric.scanning.enable", CoreLoadFabricScanning, &g_coreFabricScanningEnable, 0, 1},
      {"node.agent.quiet.mode.enable", CoreLoadQuietMode, &g_coreQuietModeEnable, 0, 1},
      {"node.agent.secured.flash.update.zvremote.enable", CoreGetFlashUpdateConfig, &g_SecuredFlashUpdateEnable, -1, 0},
  };
  for (const Switch& s : switches) {
    struct Case {
      const char* value;  // null: key absent
      int result;
      int setting;
    };
    const Case cases[] = {{"1", 0, 1}, {"0", 0, 0}, {"2", -1, s.invalid_value}, {nullptr, s.absent_result, 0}};
    for (const Case& c : cases) {
      *s.setting = 1;
      // The absent case still writes a file with another key, which keeps "key missing" apart from
      // "file missing", tested after the loop.
      agent_file(c.value != nullptr ? std::string(s.key) + "=" + c.value + "\n" : "other=1\n");
      EXPECT_EQ(s.load(), c.result) << s.key << " " << (c.value ? c.value : "absent");
      EXPECT_EQ(*s.setting, c.setting) << s.key << " " << (c.value ? c.value : "absent");
    }
    // A missing file is an error for all three loaders, even for the two that take a missing key
    // as a plain 0.
    no_agent_file();
    *s.setting = 1;
    EXPECT_EQ(s.load(), -1) << s.key;
  }
  // The flash switch is last in the table, so its global still shows the final load without a
  // file: it was set to 1 and came back 0.
  EXPECT_EQ(g_SecuredFlashUpdateEnable, 0) << "reset before the file is read";
  // The setter stores and returns 7 as given; the restriction to 0 and 1 applies when loading from
  // the file.
  EXPECT_EQ(CoreSetQuietMode(7), 7);
  EXPECT_EQ(CoreGetQuietMode(), 7);
  g_coreFabricScanningEnable = 1;
  EXPECT_EQ(CoreGetFabricScanning(), 1);
}

// A stored state or speed that is no whole number of an int reads as none:
// 4294967297 never wraps to 1 (a beacon on) nor 12ab to 12.
TEST_F(AgentSettingsTest, StoredValuesBeyondAnIntReadAsNone) {
  // 4294967296 is 2^32 and would be cut to 0 in 32 bits, 4294967297 to 1; the other two values end
  // in or consist of letters.
  for (const char* value : {"4294967297", "4294967296", "12ab", "on"}) {
    agent_file(std::string("node.agent.target.beacon.0.500102030a0b0c0d=") + value +
               "\nnode.agent.iidma.1.2=" + value + "\nnode.agent.fabric.scanning.enable=" + value + "\n");
    // The 7 shows that the getter really writes its output. The three readers report the same bad
    // text differently: the beacon gives success with 0, the speed gives -1 with 0, and the switch
    // gives -1 and keeps its old value.
    int state = 7;
    EXPECT_EQ(CoreGetTargetBeaconState("node.agent.target.beacon.0.500102030a0b0c0d", &state), 0) << value;
    EXPECT_EQ(state, 0) << value;
    int speed = 7;
    EXPECT_EQ(CoreGetiiDMAValue("node.agent.iidma.1.2", &speed), -1) << value;
    EXPECT_EQ(speed, 0) << value;
    g_coreFabricScanningEnable = 1;
    EXPECT_EQ(CoreLoadFabricScanning(), -1) << value;
    EXPECT_EQ(CoreGetFabricScanning(), 1) << value;
  }
}

TEST_F(AgentSettingsTest, KeysOfTargetBeaconAndIidma) {
  char key[256];
  const std::uint8_t target[8] = {0x50, 0x01, 0x02, 0x03, 0x0a, 0x0b, 0x0c, 0x0d};
  const std::uint8_t adapter[8] = {0x21, 0x00, 0x00, 0xe0, 0x8b, 0xaa, 0xbb, 0xcc};
  // Each of the eight bytes becomes two lower-case hex digits with leading zeros kept, so 0x01
  // gives "01". The calls pass no buffer length, so the caller must supply enough room.
  EXPECT_EQ(CoreBuildTargetBeaconKey(key, 3, target), 0);
  EXPECT_STREQ(key, "node.agent.target.beacon.3.500102030a0b0c0d");
  // The adapter's name comes before the target's; swapping them would build a different key, and a
  // stored speed would not be found again.
  EXPECT_EQ(CoreBuildiiDMAKey(key, adapter, target), 0);
  EXPECT_STREQ(key, "node.agent.iidma.210000e08baabbcc.500102030a0b0c0d");
}

TEST_F(AgentSettingsTest, StoredValuesRoundTripThroughTheFile) {
  agent_file("# agent settings\nnode.agent.polling.interval=30\n");
  int state = -1;
  EXPECT_EQ(CoreGetTargetBeaconState("node.agent.target.beacon.3.500102030a0b0c0d", &state), 0);
  EXPECT_EQ(state, 0) << "absent means off";
  EXPECT_EQ(CoreSetTargetBeaconState("node.agent.target.beacon.3.500102030a0b0c0d", 1), 0);
  EXPECT_EQ(CoreGetTargetBeaconState("node.agent.target.beacon.3.500102030a0b0c0d", &state), 0);
  EXPECT_EQ(state, 1);

  // Unlike an absent beacon key, which succeeds with 0, an absent speed key returns -1, though it
  // also sets the output to 0.
  int speed = -1;
  EXPECT_EQ(CoreGetiiDMAValue("node.agent.iidma.k", &speed), -1);
  EXPECT_EQ(speed, 0);
  EXPECT_EQ(CoreSetiiDMAValue("node.agent.iidma.k", 4), 0);
  EXPECT_EQ(CoreGetiiDMAValue("node.agent.iidma.k", &speed), 0);
  EXPECT_EQ(speed, 4);

  EXPECT_EQ(CoreSetPollingInterval(15), 0);
  EXPECT_EQ(CoreGetPollingInterval(), 15);
  // Comparing the whole file shows that an existing key is replaced in place, new keys are
  // appended in the order they were set, and the comment line survives.
  EXPECT_EQ(read_root_file(kAgent),
            "# agent settings\nnode.agent.polling.interval=15\n"
            "node.agent.target.beacon.3.500102030a0b0c0d=1\nnode.agent.iidma.k=4\n");

  // With no file the beacon getter fails and leaves the output at 5, whereas an absent key would
  // have written 0. The setters fail too instead of creating the file.
  no_agent_file();
  state = 5;
  EXPECT_EQ(CoreGetTargetBeaconState("node.agent.target.beacon.3.500102030a0b0c0d", &state), -1);
  EXPECT_EQ(state, 5);
  EXPECT_EQ(CoreSetTargetBeaconState("k", 1), -1);
  EXPECT_EQ(CoreSetiiDMAValue("k", 1), -1);
  // The file is written before the setting counts: after the failed store of 20 the interval in
  // memory is still 15.
  EXPECT_EQ(CoreSetPollingInterval(20), -1);
  EXPECT_EQ(CoreGetPollingInterval(), 15);
}

TEST_F(AgentSettingsTest, PasswordIsStoredAsAPrivateSaltedHash) {
  agent_file("node.agent.polling.interval=30\n");
  ASSERT_EQ(CoreUpdateConfigurationPassword("s3cret"), 0);
  std::string text = read_root_file(kAgent);
  // "$6$" is the crypt prefix of a SHA-512 hash, which also lets a stored hash be told from plain
  // text.
  EXPECT_THAT(text, ::testing::HasSubstr("node.agent.security.password=$6$"));
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("s3cret")));
  struct stat st{};
  ASSERT_EQ(stat(under_root(kAgent).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  struct Case {
    const char* password;
    int result;
  };
  // The near misses differ in case, by one character less and by one more, so a comparison of
  // prefixes alone would fail here.
  const Case cases[] = {{"s3cret", 0}, {"S3cret", -1}, {"s3cre", -1}, {"s3cret1", -1}, {"", -1}};
  for (const Case& c : cases) EXPECT_EQ(CoreValidateConfigurationPassword(c.password), c.result) << c.password;

  // A fresh salt each time: the same password does not give the same text.
  ASSERT_EQ(CoreUpdateConfigurationPassword("s3cret"), 0);
  EXPECT_NE(read_root_file(kAgent), text);
}

TEST_F(AgentSettingsTest, PlainPasswordOfAnOldFileIsAcceptedOnceAndHashed) {
  agent_file("node.agent.security.password=plainpw\nother=1\n");
  EXPECT_EQ(CoreValidateConfigurationPassword("wrong"), -1);
  // A wrong guess must leave the plain entry byte for byte as it was; only a match triggers the
  // rewrite.
  EXPECT_EQ(read_root_file(kAgent), "node.agent.security.password=plainpw\nother=1\n");
  EXPECT_EQ(CoreValidateConfigurationPassword("plainpw"), 0);
  std::string text = read_root_file(kAgent);
  EXPECT_THAT(text, ::testing::StartsWith("node.agent.security.password=$6$"));
  EXPECT_THAT(text, ::testing::EndsWith("\nother=1\n"));
  struct stat st{};
  ASSERT_EQ(stat(under_root(kAgent).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // This second check runs against the hash written by the first, so it proves that the conversion
  // kept the password valid.
  EXPECT_EQ(CoreValidateConfigurationPassword("plainpw"), 0);
  EXPECT_EQ(CoreValidateConfigurationPassword("plainp"), -1);
}

TEST_F(AgentSettingsTest, PasswordWithoutFileOrKeyIsInvalid) {
  // No file exists yet at this point, so these two calls cover the missing file; the later ones
  // cover a file without the key.
  EXPECT_EQ(CoreValidateConfigurationPassword("x"), -1);
  EXPECT_EQ(CoreUpdateConfigurationPassword("x"), -1);
  agent_file("other=1\n");
  EXPECT_EQ(CoreValidateConfigurationPassword("x"), -1);
  EXPECT_EQ(CoreValidateConfigurationPassword(nullptr), -1);
}

TEST_F(AgentSettingsTest, SingleUserModeClearsANotedChangeOnItsEnd) {
  g_ForceSingleRefresh = 0;
  CoreBeginSingleUserMode();
  EXPECT_EQ(CoreInSingleUserMode(), 1);
  CoreEndSingleUserMode();
  EXPECT_EQ(CoreInSingleUserMode(), 0);
  EXPECT_EQ(g_ForceSingleRefresh, 0) << "no change noted: no refresh";
  // The change is noted between begin and end. Ending the mode consumes the flag and turns it into
  // one refresh request.
  CoreBeginSingleUserMode();
  g_configChange = 1;
  CoreEndSingleUserMode();
  EXPECT_EQ(g_configChange, 0);
  EXPECT_EQ(g_ForceSingleRefresh, 1) << "a noted change makes the clients refresh";
  g_ForceSingleRefresh = 0;
}

// A file that opens but cannot take the new line (here a file-size limit
// at its present size) has stored nothing: each setter says so.
TEST_F(AgentSettingsTest, ASetterWhoseWriteFailsStoresNothingAndSaysSo) {
  const std::string before = "node.agent.polling.interval=30\n";
  agent_file(before);
  // fork copies unwritten stdio buffers, so pending output could otherwise appear twice.
  std::fflush(stdout);
  std::fflush(stderr);
  // The size limit is set in a child because it applies to the whole process, and a lowered hard
  // limit cannot be raised again without privilege.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default SIGXFSZ ends the process; once ignored, the write fails with an error that the
    // setter can report.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlim_t size = static_cast<rlim_t>(before.size());
    const rlimit limit{size, size};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
    int failed = 0;
    if (CoreSetTargetBeaconState("node.agent.target.beacon.3.500102030a0b0c0d", 1) == -1) failed |= 1;
    if (CoreSetiiDMAValue("node.agent.iidma.k", 4) == -1) failed |= 2;
    // The exit status carries one bit for each setter that reported failure, 1 | 2 = 3, while 100
    // means the limit could not be set. _exit keeps the child from running the parent's test and
    // exit handlers.
    _exit(failed);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3) << "1 beacon state, 2 iiDMA value: each failed write";
  EXPECT_EQ(read_root_file(kAgent), before);
}

}  // namespace
