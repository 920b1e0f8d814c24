// The engine's yes/no tests over its ports and version texts, the user's
// NVRAM parameter requests, and the host information cache.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ossimpl.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/drivertests.h"
#include "fcmodel/engine/hostinfo.h"
#include "tempdir.h"
#include "zv/host.h"

namespace {

// Builds a zeroed record with just the chip id, interface type 1 and the driver text filled in, so
// fields a test does not set read as zero. The list links start out null; Listed sets them later.
SDMDevice port(std::uint16_t device_id, const char* driver = "") {
  SDMDevice d{};
  d.DeviceChipProperty.DeviceID = device_id;
  d.DeviceNodeProperty.InterfaceType = 1;
  // The bounded print cuts an overlong text to the field and still terminates it; the default
  // argument leaves the text empty.
  std::snprintf(d.DeviceNodeProperty.DriverVersion, sizeof d.DeviceNodeProperty.DriverVersion, "%s", driver);
  return d;
}

// Links the records into a list head for the object's life; the heads are
// left empty afterwards.
class Listed {
 public:
  // Stores pointers to the vector's own elements, so the vector must outlive this object and must
  // not grow while it is linked. The tests declare the vector first, which makes it the last of
  // the two to be destroyed.
  Listed(SDMDeviceList* list, std::vector<SDMDevice>& records) : list_(list) {
    *list_ = SDMDeviceList{};
    for (SDMDevice& d : records) {
      // Old links are overwritten because the same records may already hang on another head.
      // Linking them twice in the same order gives identical links, so both heads then walk one
      // shared chain.
      d.next = nullptr;
      d.prev = list_->lastDevice;
      if (list_->lastDevice != nullptr) list_->lastDevice->next = &d; else list_->firstDevice = &d;
      list_->lastDevice = &d;
      ++list_->count;
    }
  }
  // Resets just the head: the records belong to the vector and keep their stale links. Whatever
  // the head held before construction is not restored.
  ~Listed() { *list_ = SDMDeviceList{}; }

 private:
  SDMDeviceList* list_;
};

// An old hypervisor release, so that "vmw" is not implied for every port.
class EngineChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    zvtest::make_dirs(std::filesystem::path(zv::host_identity_path()).parent_path().string());
    zvtest::write_file(zv::host_identity_path(), "sysname=VMkernel\nrelease=4.1.0\n");
    // The request table is global, so each test starts by marking every row as not given.
    for (UserParamEntry& e : User_NVRam_Entry) e.Value = kUserParamNotGiven;
  }
  // Runs even after a fatal assertion, so neither the identity file nor a leftover request reaches
  // the next test.
  void TearDown() override {
    std::remove(zv::host_identity_path().c_str());
    for (UserParamEntry& e : User_NVRam_Entry) e.Value = kUserParamNotGiven;
  }
};

// Each pair puts the telling text on one port or the other, which catches a check that looks at
// the first port alone. The marker varies too: "8.04.00.k1" counts as sysfs without "-k", and
// "-vm" is enough for the VMware kind.
TEST_F(EngineChecks, DriverKindIsFoundOnAnyPortWhateverItsPlace) {
  struct Case {
    const char* first;
    const char* second;
    int sysfs, ioctl, vmware;
  } cases[] = {
      {"8.03.07.09-k", "8.03.07.09", 1, 0, 0},
      {"8.03.07.09", "8.03.07.09-k", 1, 0, 0},
      {"8.03.07.09", "8.04.00.k1", 1, 0, 0},
      {"8.01.07-ioctl", "8.01.07", 0, 1, 0},
      {"8.01.07", "7.08.0033.1-vmw", 0, 0, 1},
      {"8.01.07-vm", "", 0, 0, 1},
      {"8.01.07", "8.01.07", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " / " + c.second);
    std::vector<SDMDevice> ports = {port(0x2532, c.first), port(0x2532, c.second)};
    Listed engine(GetMyDeviceList(), ports);
    Listed database(GetDeviceList(), ports);
    EXPECT_EQ(DetectLinuxSysFSDriver(), c.sysfs);
    EXPECT_EQ(DetectLinuxIOCTLModuleDriver(), c.ioctl);
    EXPECT_EQ(DetectLinuxVmWareDriver(), c.vmware);
  }
  // Both heads are empty again here, since the Listed objects ended with the last loop pass.
  EXPECT_EQ(DetectMiniPortDriverType(), -1);
  EXPECT_EQ(DetectMiniPortDriverTypeForSingleAdapter(), -1);
}

TEST_F(EngineChecks, CurrentHypervisorMeansTheVmwareDriverAsSoonAsAPortExists) {
  // Replaces the release 4.1.0 that SetUp wrote, before the first detection call. The driver text
  // used below carries no "vmw" marker, so the answer 1 has to come from the release.
  zvtest::write_file(zv::host_identity_path(), "sysname=VMkernel\nrelease=7.0.3\n");
  std::vector<SDMDevice> none;
  {
    // The inner block matters: its destructor must empty the head before the second Listed fills
    // it, not afterwards.
    Listed database(GetDeviceList(), none);
    EXPECT_EQ(DetectLinuxVmWareDriver(), 0);
  }
  std::vector<SDMDevice> ports = {port(0x2532, "8.01.07")};
  Listed database(GetDeviceList(), ports);
  EXPECT_EQ(DetectLinuxVmWareDriver(), 1);
}

// The answers do not exclude one another: 0x2532, 0x2312 and 0x2071 together give 1 for 8, 2 and
// 16 Gb and 0 for 4 Gb.
TEST_F(EngineChecks, SpeedClassesOfThePortsPresent) {
  struct Case {
    std::vector<std::uint16_t> ids;
    int two, four, eight, sixteen;
  } cases[] = {
      {{0x2312}, 1, 0, 0, 0},
      {{0x2432}, 0, 1, 0, 0},
      {{0x2532}, 0, 0, 1, 0},
      {{0x8021}, 0, 0, 1, 0},
      {{0x2031}, 0, 0, 0, 1},
      {{0x2071}, 0, 0, 0, 1},
      {{0x8044}, 0, 0, 0, 1},
      {{0x2532, 0x2312, 0x2071}, 1, 0, 1, 1},
      {{}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<SDMDevice> ports;
    // The vector is filled completely before Listed takes addresses, as growth could move the
    // records.
    for (std::uint16_t id : c.ids) ports.push_back(port(id));
    Listed engine(GetMyDeviceList(), ports);
    // Indexing an empty vector is undefined, so the row without ports is traced as 0.
    SCOPED_TRACE(c.ids.empty() ? 0 : c.ids[0]);
    EXPECT_EQ(Detect2GbHBA(), c.two);
    EXPECT_EQ(Detect4GbHBA(), c.four);
    EXPECT_EQ(Detect8GbHBA(), c.eight);
    EXPECT_EQ(DetectQoSSupportedDevice(), c.eight);
    EXPECT_EQ(Detect16GbHBA(), c.sixteen);
  }
}

TEST(VersionTexts, DriverAndBootCodeReleases) {
  struct Case {
    const char* text;
    int vmware_inbox, windows_inbox, flash_fixed, fcode;
  } cases[] = {
      {"7.08.0033.1-vmw", 1, 0, 1, 1},
      {"7.08.0034.1-vmw", 0, 0, 1, 1},
      {"7.08-vmw", 0, 0, 1, 0},
      {"7.08.0043.1-vm", 0, 0, 1, 1},
      {"7.08.0033.2-vmw", 0, 0, 1, 1},
      {"7.08.0033.1", 0, 0, 1, 1},
      {"9.1.4.5", 0, 1, 0, 1},
      {"9.1.4.6", 0, 1, 0, 1},
      {"9.1.4.5X", 0, 1, 0, 1},
      {"9.1.4.51", 0, 1, 0, 1},
      {"9,1,4,62", 0, 1, 0, 0},
      {"9.1.4.7", 0, 0, 0, 1},
      {"9.2.4.51", 0, 0, 0, 1},
      {"6.3", 0, 0, 1, 0},
      {"7.1", 0, 0, 0, 0},
      {"5.9", 0, 0, 0, 0},
      {"6", 0, 0, 0, 0},
      {"3.10", 0, 0, 0, 0},
      {"3.10.2", 0, 0, 0, 1},
      {"6.03.1", 0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isVMwareSpecificInboxDriver(c.text), c.vmware_inbox);
    EXPECT_EQ(isWindowsServer2k8InboxDriver(c.text), c.windows_inbox);
    // The call gets a fresh copy, so the table's literal cannot be written through and c.text
    // stays intact for the next check.
    std::string cut = c.text;
    EXPECT_EQ(isFlashFixedLinuxVersion(cut.data()), c.flash_fixed);
    EXPECT_EQ(isFcodeVersion(c.text), c.fcode);
  }
  // For null these two return -1, distinct from a plain no, whereas the two after them return 0.
  EXPECT_EQ(isVMwareSpecificInboxDriver(nullptr), -1);
  EXPECT_EQ(isWindowsServer2k8InboxDriver(nullptr), -1);
  EXPECT_EQ(isFlashFixedLinuxVersion(nullptr), 0);
  EXPECT_EQ(isFcodeVersion(nullptr), 0);
  // Only the first 31 characters count.
  EXPECT_EQ(isFcodeVersion("1234567890123456789012345678901.2.3"), 0);
}

// Finds a row by its Name, not its Alias. An unknown name records a failure and yields 0, which
// keeps the caller's index inside the table.
int row(const char* name) {
  for (int i = 0; i < ZV_USER_NVRAM_ENTRIES; ++i)
    if (std::strcmp(User_NVRam_Entry[i].Name, name) == 0) return i;
  ADD_FAILURE() << "no row " << name;
  return 0;
}

TEST_F(EngineChecks, TheRequestTableHasThirtyNamedRows) {
  EXPECT_STREQ(User_NVRam_Entry[0].Alias, "DR");
  EXPECT_STREQ(User_NVRam_Entry[16].Name, "ExecutionThrottle");
  EXPECT_STREQ(User_NVRam_Entry[20].Alias, "EB");
  // Index 29 is the last row; the reboot test relies on this when it passes 29 as the count to
  // leave this row out.
  EXPECT_STREQ(User_NVRam_Entry[29].Name, "EnableMinSpeed");
}

TEST_F(EngineChecks, ConfigChangeComparesEachGivenRowWithItsField) {
  HBAParameters current{};
  current.DataRate = 2;
  current.ExecutionThrottle = 16;
  current.DisableBIOS = 1;
  current.EnableExtendedLogging = 0;
  current.InterruptDelayTimer = 3;
  current.RecvOutOfOrderDataBit = 0;
  current.EnableMinSpeed = 4;
  struct Case {
    std::uint16_t device_id;
    const char* row;
    std::int32_t value;
    int changed;
  } cases[] = {
      {0x2532, "DataRate", 2, 0},
      {0x2532, "DataRate", 3, 1},
      {0x2532, "ExecutionThrottle", 32, 1},
      {0x2532, "EnableBIOS", 1, 0},
      {0x2532, "EnableBIOS", 0, 1},
      {0x2532, "EnableMinSpeed", 5, 1},
      // never compared
      {0x2532, "LinkDownError", 1, 0},
      {0x2532, "FastErrorReporting", 1, 0},
      {0x2532, "EnableSelectableBoot", 1, 0},
      // extended logging not on chips of the 4 Gb table
      {0x2532, "EnableExtendedLogging", 1, 1},
      {0x2422, "EnableExtendedLogging", 1, 0},
      // the interrupt delay not on the two oldest chips
      {0x2200, "InterruptDelayTimer", 5, 0},
      {0x2300, "InterruptDelayTimer", 5, 1},
      // out-of-order frames only from the 4 Gb class up
      {0x2312, "EnableReceiveOutOfOrderFrame", 1, 0},
      {0x2432, "EnableReceiveOutOfOrderFrame", 1, 1},
      // the low-cost family: only the BIOS switch, and extended logging on
      // its first kind
      {0x6312, "DataRate", 3, 0},
      {0x6312, "EnableBIOS", 0, 1},
      {0x6312, "EnableExtendedLogging", 1, 1},
      {0x5432, "EnableExtendedLogging", 1, 0},
      {0x5432, "EnableBIOS", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " on " + std::to_string(c.device_id));
    SDMDevice d = port(c.device_id);
    // One row is given per case and withdrawn after the check, so the result depends on that row
    // alone. EXPECT_EQ does not leave the loop on failure, so the withdrawal still happens.
    User_NVRam_Entry[row(c.row)].Value = c.value;
    EXPECT_EQ(IsConfigChanged(&d, &current), c.changed);
    User_NVRam_Entry[row(c.row)].Value = kUserParamNotGiven;
  }
  SDMDevice d = port(0x2532);
  EXPECT_EQ(IsConfigChanged(&d, &current), 0) << "nothing given";
  // A rate of 3 differs from the current 2, so the 0 below is due to the null device and not to a
  // lack of changes.
  User_NVRam_Entry[row("DataRate")].Value = 3;
  EXPECT_EQ(IsConfigChanged(nullptr, &current), 0);
}

TEST_F(EngineChecks, OnlyTheThrottleNeedsNoReboot) {
  EXPECT_EQ(CheckForRebootMsg(nullptr, ZV_USER_NVRAM_ENTRIES), 0);
  User_NVRam_Entry[row("ExecutionThrottle")].Value = 64;
  EXPECT_EQ(CheckForRebootMsg(nullptr, ZV_USER_NVRAM_ENTRIES), 0);
  // The throttle is still set to 64 here: one other given row is enough to turn the answer to 1.
  User_NVRam_Entry[row("DataRate")].Value = 2;
  EXPECT_EQ(CheckForRebootMsg(nullptr, ZV_USER_NVRAM_ENTRIES), 1);
  // Rows past the count are not looked at.
  User_NVRam_Entry[row("DataRate")].Value = kUserParamNotGiven;
  User_NVRam_Entry[row("EnableMinSpeed")].Value = 1;
  // A count of 29 covers indexes 0 to 28 and misses the given row at 29; a count of 30 reaches it.
  EXPECT_EQ(CheckForRebootMsg(nullptr, 29), 0);
  EXPECT_EQ(CheckForRebootMsg(nullptr, 30), 1);
  // A count past the table stops at its end.
  EXPECT_EQ(CheckForRebootMsg(nullptr, 1000), 1);
  EXPECT_EQ(CheckForRebootMsg(nullptr, 0x10000), 0) << "the count is 16 bits";
}

TEST(HostInformation, TheTypeCacheAnswersOnlyAfterItIsRead) {
  std::snprintf(g_hostSystemType, sizeof g_hostSystemType, "%s", "VMkernel IA64");
  std::snprintf(g_hostSystemVersion, sizeof g_hostSystemVersion, "%s", "7.0.3");
  // Empties the cache left by any earlier test. The three checks that follow must come before
  // OSSGetHostType, after which the same kind of question gets a real answer.
  g_HostType[0] = '\0';
  EXPECT_EQ(isHostSystemType("VMkernel"), 0);
  EXPECT_EQ(isHostSystemType(""), 0);
  EXPECT_EQ(getHostSystemType(), 0);
  EXPECT_STREQ(OSSGetHostType(), "VMkernel IA64");
  EXPECT_STREQ(OSSGetHostVersion(), "7.0.3");
  // The match is a case-sensitive search inside the text, so "IA64" is found in "VMkernel IA64".
  // An empty text is still answered with 0, although a plain substring search would find it
  // anywhere.
  EXPECT_EQ(isHostSystemType("IA64"), 1);
  EXPECT_EQ(isHostSystemType("ia64"), 0);
  EXPECT_EQ(isHostSystemType(nullptr), 0);
  EXPECT_EQ(isHostSystemType(""), 0);
}

TEST(HostInformation, BuffersAreCutToTheirSize) {
  std::snprintf(g_hostSystemName, sizeof g_hostSystemName, "%s", "zvhost-1");
  std::snprintf(g_hostSystemType, sizeof g_hostSystemType, "%s", "VMkernel");
  std::snprintf(g_hostSystemVersion, sizeof g_hostSystemVersion, "%s", "7.0.3");
  // Filled with x beforehand so that an untouched buffer cannot pass for a result.
  char name[6] = "xxxxx";
  char type[6] = "xxxxx";
  // One size serves both buffers: six bytes hold five characters and the terminator, so "zvhost-1"
  // becomes "zvhos". The null version buffer is skipped without an error.
  EXPECT_EQ(GetHostInfo(name, type, nullptr, sizeof name), 0);
  EXPECT_STREQ(name, "zvhos");
  EXPECT_STREQ(type, "VMker");
  EXPECT_EQ(GetHostInfo(nullptr, nullptr, nullptr, 0), 0);
}

TEST(HostInformation, TheBlockListsTheHostAndTheApiVersions) {
  std::snprintf(g_hostSystemName, sizeof g_hostSystemName, "%s", "zvhost-1");
  std::snprintf(g_hostSystemType, sizeof g_hostSystemType, "%s", "VMkernel");
  testing::internal::CaptureStdout();
  ShowHostInfo();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string rule(80, '-');
  EXPECT_EQ(out.find(rule), 0u) << out;
  EXPECT_NE(out.find("Host Name                      : zvhost-1"), std::string::npos) << out;
  EXPECT_NE(out.find("OS Type                        : VMkernel"), std::string::npos) << out;
  const auto versions = out.find("FO API Version                 : ");
  const auto sdm = out.find("SDM API Version                : ");
  // Fatal, because comparing the two positions below means nothing if either label was not found.
  ASSERT_NE(versions, std::string::npos) << out;
  ASSERT_NE(sdm, std::string::npos) << out;
  EXPECT_LT(versions, sdm);
  // The last rule must start 81 characters before the end: its 80 dashes plus one closing
  // character.
  EXPECT_EQ(out.rfind(rule), out.size() - rule.size() - 1) << out;
}

}  // namespace
