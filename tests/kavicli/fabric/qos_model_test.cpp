// The QoS model: port-name validity, the master list's limits, the commit
// back into the adapter-port list, the enable and lock states kept only in
// the alias preference file, the type scans over a physical port's virtual
// ports and the status line of an entry.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/corestruc.h"
#include "core/prefs.h"
#include "fabric/qos_model.h"
#include "fcmodel/list/adapterlist.h"
#include "tests/support/tempdir.h"

namespace {

using Name = std::array<std::uint8_t, 8>;

Name wwn(std::uint8_t kind, std::uint8_t port, std::uint8_t last) { return {kind, 0, 0, 0x1e, 0x5a, port, 0, last}; }

// What call returns in a child process that may not write a byte to any
// file; the child's status carries the result's low byte.
template <typename Call>
int without_room(Call call) {
  const pid_t child = fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit none{0, 0};
    setrlimit(RLIMIT_FSIZE, &none);
    _exit(call() & 0xFF);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  const int low = WEXITSTATUS(status);
  // The QoS codes 370-373 come back as their low byte.
  return low == 0 ? 0 : 256 + low;
}

class QoSModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitAdapterList();
    FreeQoSList();
    g_bQoSConfigChanged = 0;
    std::snprintf(g_AliasFileName, sizeof g_AliasFileName, "%s", alias().c_str());
  }
  void TearDown() override {
    FreeQoSList();
    RemoveAllAdaptersFromAdapterList();
    InitPath();
  }
  std::string alias() const { return dir_.file("agent.properties"); }

  // A physical port (instance n) with its own names and device ID.
  static AdapterEntry* physical(std::uint8_t n, std::uint16_t deviceId = 0x2532) {
    AdapterEntry* e = CreateNewAdapter();
    std::memcpy(e->WWNN, wwn(0x20, n, 0).data(), 8);
    std::memcpy(e->WWPN, wwn(0x21, n, 0).data(), 8);
    e->InterfaceType = 1;
    e->Number = n;
    e->DeviceID = deviceId;
    std::snprintf(e->SerialNumber, sizeof e->SerialNumber, "SN%03u", n);
    EXPECT_EQ(AddAdapterToAdapterList(e), 0);
    return e;
  }
  // A virtual port of phys in slot id, named in the physical port's slots.
  static AdapterEntry* virt(AdapterEntry* phys, std::uint16_t id, std::int16_t type, std::int16_t value) {
    AdapterEntry* e = CreateNewAdapter();
    const std::uint8_t n = static_cast<std::uint8_t>(phys->Number);
    std::memcpy(e->WWNN, wwn(0x28, n, static_cast<std::uint8_t>(id)).data(), 8);
    std::memcpy(e->WWPN, wwn(0x29, n, static_cast<std::uint8_t>(id)).data(), 8);
    e->InterfaceType = 3;
    e->vPortId = id;
    e->Number = phys->Number;
    e->DeviceID = phys->DeviceID;
    e->QoSType = type;
    e->QoSVal = value;
    std::memcpy(e->SerialNumber, phys->SerialNumber, sizeof e->SerialNumber);
    phys->WindowsVPortArray[id] = static_cast<std::uint8_t*>(CoreZMalloc(8));
    std::memcpy(phys->WindowsVPortArray[id], e->WWPN, 8);
    EXPECT_EQ(AddAdapterToAdapterList(e), 0);
    return e;
  }
  static SDMDevice device_of(const AdapterEntry* e) {
    SDMDevice d{};
    std::memcpy(d.DeviceNodeProperty.WWN, e->WWNN, 8);
    std::memcpy(d.DevicePortProperty.WWN, e->WWPN, 8);
    d.DeviceChipProperty.DeviceID = e->DeviceID;
    d.DeviceNodeProperty.InterfaceType = e->InterfaceType;
    return d;
  }

  zvtest::TempDir dir_{"qos"};
};

TEST(QoSCapability, PortNamesDeviceIdsAndLimit) {
  struct Case {
    Name name;
    int valid;
  } names[] = {
      {{'0', '0', '0', '0', '0', '0', '0', '0'}, 0},
      {{0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0},
      {{'0', '0', '0', '0', '0', '0', '0', 0}, 1},
      {{0, 0, 0, 0, 0, 0, 0, 1}, 1},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, 1},
      {{0x21, 0, 0, 0x1e, 0x5a, 0, 0, 1}, 1},
  };
  for (const Case& c : names) EXPECT_EQ(IsWwpnValid(c.name.data()), c.valid);

  for (std::uint16_t id : {0x2532, 0x8001, 0x2031, 0x8031, 0x8041, 0x8044, 0x2071, 0x2171, 0x2271, 0x2371, 0x2061,
                           0x2261, 0x2722})
    EXPECT_EQ(IsQoSSupportedDevice(id), 1) << std::hex << id;
  for (std::uint16_t id : {0x0000, 0x2432, 0x2533, 0x8432, 0x2831, 0xFFFF}) EXPECT_EQ(IsQoSSupportedDevice(id), 0);

  // IDs 0-14 take QoS: the limit is the count of QoS-capable IDs.
  EXPECT_EQ(GetDeviceMaxVportsSupportQOS(nullptr), 15);
  EXPECT_EQ(GetMaxVportsSupportQOS(12345), 15);
}

TEST_F(QoSModelTest, BuildTakesCapablePortsAndTheirVirtualPorts) {
  AdapterEntry* a = physical(1);
  a->QoSType = QOS_BY_PRIORITY;
  virt(a, 3, QOS_BY_PRIORITY, 5);
  virt(a, 14, QOS_BY_PRIORITY, 3);
  physical(2, 0x2432);  // not QoS-capable
  ASSERT_EQ(InitializeQoSList(), 0);
  EXPECT_EQ(QoSListInitialized, 1);
  ASSERT_EQ(masterList.portCount, 1);
  QoSvPortList* list = masterList.index[0];
  EXPECT_EQ(list->NumOfVirtualPorts, 2);
  EXPECT_EQ(list->QoSVal, 0);
  EXPECT_EQ(std::memcmp(list->virtualWwpn[14], wwn(0x29, 1, 14).data(), 8), 0);
  EXPECT_EQ(list->head->vPortId, 3);
  EXPECT_EQ(list->head->isVirtual, 1);
  EXPECT_EQ(list->tail->vPortId, 14);

  const Name v14 = wwn(0x29, 1, 14);
  EXPECT_EQ(GetVirtualPortListIndex(v14.data()), 0);
  EXPECT_EQ(GetVirtualPortIndex(v14.data()), 1);
  EXPECT_EQ(GetVirtualPort(v14.data()), list->tail);
  EXPECT_EQ(GetPhysicalPortList(wwn(0x21, 1, 0).data()), list);
  EXPECT_EQ(IsVirtualPortValid(list->tail), 1);
  EXPECT_EQ(FindTargetVirtualList(list->tail), 0);
  EXPECT_EQ(GetVirtualPortListIndex(nullptr), -1);

  FreeQoSList();
  EXPECT_EQ(QoSListInitialized, 0);
  EXPECT_EQ(GetVirtualPort(v14.data()), nullptr);
  EXPECT_EQ(IsVirtualListValid(list), 0);
}

TEST_F(QoSModelTest, SixtyFifthPhysicalPortIsLeftOut) {
  for (int n = 1; n <= 65; ++n) physical(static_cast<std::uint8_t>(n));
  ASSERT_EQ(InitializeQoSList(), 0);
  EXPECT_EQ(masterList.portCount, 64);
  EXPECT_EQ(GetPhysicalPortList(wwn(0x21, 65, 0).data()), nullptr);
}

TEST_F(QoSModelTest, ListRefusesTheHundredTwentySeventhEntry) {
  QoSvPortEntry seed{};
  seed.QoSType = QOS_BY_PRIORITY;
  QoSvPortList* list = nullptr;
  ASSERT_EQ(CreateVirtualPortList(&list, &seed, nullptr), 0);
  masterList.index[0] = list;
  masterList.portCount = 1;
  QoSvPortEntry e{};
  e.QoSType = QOS_BY_PRIORITY;
  for (int i = 0; i < 126; ++i) {
    e.vPortId = static_cast<std::uint16_t>(i);
    ASSERT_EQ(AddVirtualPortToVirtualList(&list, &e), 0) << i;
  }
  EXPECT_EQ(AddVirtualPortToVirtualList(&list, &e), QOS_STATUS_LIST_FULL);
  EXPECT_EQ(list->NumOfVirtualPorts, 126);
  EXPECT_EQ(AddVirtualPortToVirtualList(&list, nullptr), QOS_STATUS_NO_ENTRY_MEMORY);
  EXPECT_EQ(CreateVirtualPortList(&list, nullptr, nullptr), QOS_STATUS_NO_SEED);
}

TEST_F(QoSModelTest, CommitWritesTypesBackAndMendsABadPriority) {
  AdapterEntry* a = physical(1);
  AdapterEntry* v = virt(a, 2, QOS_BY_PRIORITY, 3);
  ASSERT_EQ(InitializeQoSList(), 0);
  QoSvPortEntry* e = GetVirtualPort(v->WWPN);
  ASSERT_NE(e, nullptr);
  e->QoSVal = 4;  // not Low, Medium or High
  e->QoSSettingLock = 1;
  e->QoSSettingEnable = 1;
  masterList.index[0]->QoSType = QOS_BY_BANDWIDTH;
  EXPECT_EQ(CommitChangesToAdapterList(), 0);
  EXPECT_EQ(v->QoSVal, 1);
  EXPECT_EQ(v->QoSSettingLock, 1);
  EXPECT_EQ(v->QoSSettingEnable, 1);
  EXPECT_EQ(a->QoSType, QOS_BY_BANDWIDTH);
  EXPECT_EQ(a->QoSVal, 0);
}

TEST_F(QoSModelTest, StatesLiveInTheAliasFile) {
  AdapterEntry* a = physical(1);
  AdapterEntry* v = virt(a, 4, QOS_BY_PRIORITY, 1);
  const std::string vkey = "adapter.wwnn.20-00-00-1E-5A-01-00-00.wwpn.21-00-00-1E-5A-01-00-00.vp4.qos.enable";
  const std::string vlock = "adapter.wwnn.20-00-00-1E-5A-01-00-00.wwpn.21-00-00-1E-5A-01-00-00.vp4.lock.enable";
  const std::string plock = "adapter.wwnn.20-00-00-1E-5A-01-00-00.wwpn.21-00-00-1E-5A-01-00-00.vpp.qos.lock";
  zvtest::write_file(alias(), vkey + "=TRUE\n");

  // The same word in capitals: nothing changes.
  EXPECT_EQ(SetQoSEnableState(v, "true", 1), 0);
  EXPECT_EQ(g_bQoSConfigChanged, 0);
  // A missing key is appended without marking a change.
  EXPECT_EQ(SetQoSLockState(v, "true", 1), 0);
  EXPECT_EQ(SetQoSLockState(a, "false", 0), 0);
  EXPECT_EQ(g_bQoSConfigChanged, 0);
  std::string text = zvtest::read_file(alias());
  EXPECT_NE(text.find(vlock + "=true\n"), std::string::npos);
  EXPECT_NE(text.find(plock + "=false\n"), std::string::npos);
  // A different value is rewritten and marks the change.
  EXPECT_EQ(SetQoSEnableState(v, "false", 1), 0);
  EXPECT_EQ(g_bQoSConfigChanged, 1);
  EXPECT_NE(zvtest::read_file(alias()).find(vkey + "=false\n"), std::string::npos);

  char out[256] = "";
  v->QoSSettingLock = 0;
  EXPECT_EQ(GetQoSLockState(v, out, 1), 1);
  EXPECT_STREQ(out, "true");
  EXPECT_EQ(GetQoSEnableState(v, nullptr, 1), 0);
  // Any word but "true" reads as off.
  zvtest::write_file(alias(), vkey + "=yes\n" + vlock + "=True\n");
  EXPECT_EQ(GetQoSEnableState(v, nullptr, 1), 0);
  EXPECT_EQ(GetQoSLockState(v, nullptr, 1), 1);
  // A missing key falls back on the entry's own field.
  v->QoSSettingEnable = 2;
  zvtest::write_file(alias(), "other=1\n");
  EXPECT_EQ(GetQoSEnableState(v, nullptr, 1), 2);
}

TEST_F(QoSModelTest, StateWriteFailuresAreReported) {
  AdapterEntry* a = physical(1);
  AdapterEntry* v = virt(a, 4, QOS_BY_PRIORITY, 1);
  v->QoSSettingEnable = 1;
  v->QoSSettingLock = 0;
  // No file: writers fail, readers fall back on the entry.
  EXPECT_EQ(SetQoSEnableState(v, "true", 1), QOS_STATUS_ENABLE_WRITE);
  EXPECT_EQ(SetQoSLockState(v, "true", 1), QOS_STATUS_LOCK_WRITE);
  EXPECT_EQ(GetQoSEnableState(v, nullptr, 1), 1);
  EXPECT_EQ(GetQoSLockState(v, nullptr, 1), 0);
  EXPECT_EQ(SetQoSEnableState(nullptr, "true", 1), QOS_STATUS_ENABLE_WRITE);

  // A virtual port whose physical port is gone.
  AdapterEntry orphan = *v;
  std::snprintf(orphan.SerialNumber, sizeof orphan.SerialNumber, "NONE");
  EXPECT_EQ(SetQoSEnableState(&orphan, "true", 1), QOS_STATUS_PHYS_ENABLE_WRITE);
  EXPECT_EQ(SetQoSLockState(&orphan, "true", 1), QOS_STATUS_PHYS_LOCK_WRITE);

  // A file that opens but cannot be rewritten (no room for a single byte,
  // which binds root too): the append of a missing key is a failure.
  zvtest::write_file(alias(), "other=1\n");
  EXPECT_EQ(without_room([&] { return SetQoSEnableState(v, "true", 1); }), QOS_STATUS_ENABLE_WRITE);
  EXPECT_EQ(without_room([&] { return SetQoSLockState(a, "true", 0); }), QOS_STATUS_LOCK_WRITE);
  EXPECT_EQ(zvtest::read_file(alias()), "other=1\n");
}

TEST_F(QoSModelTest, SecondProcessReadsTheStoredState) {
  AdapterEntry* a = physical(1);
  AdapterEntry* v = virt(a, 6, QOS_BY_PRIORITY, 1);
  zvtest::write_file(alias(), "other=1\n");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(SetQoSLockState(v, "true", 1) == 0 && SetQoSLockState(v, "false", 1) == 0 &&
                                SetQoSEnableState(v, "true", 1) == 0
                            ? 0
                            : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  v->QoSSettingLock = 1;
  v->QoSSettingEnable = 0;
  EXPECT_EQ(GetQoSLockState(v, nullptr, 1), 0);
  EXPECT_EQ(GetQoSEnableState(v, nullptr, 1), 1);
}

TEST_F(QoSModelTest, TypeScansOverAPortsVirtualPorts) {
  AdapterEntry* a = physical(1);
  virt(a, 0, QOS_BY_PRIORITY, 1);
  virt(a, 1, QOS_BY_PRIORITY, 3);
  SDMDevice d = device_of(a);
  EXPECT_EQ(DetectQoSTypeInconsistenciesPerHBA(&d), 0);
  EXPECT_EQ(GetCurrentAdapterQoSType(&d), QOS_BY_PRIORITY);
  std::int16_t last = -1;
  EXPECT_EQ(IsQoSTypeChanged(&d, &last, QOS_BY_PRIORITY), 0);
  EXPECT_EQ(last, QOS_BY_PRIORITY);
  EXPECT_EQ(IsQoSTypeChanged(&d, &last, QOS_BY_BANDWIDTH), 1);

  // A bandwidth port after a gap: the walks that stop at an empty slot do
  // not see it, the capability scan does.
  virt(a, 5, QOS_BY_BANDWIDTH, 20);
  EXPECT_EQ(DetectQoSTypeInconsistenciesPerHBA(&d), 0);
  EXPECT_EQ(CheckVirtualPortsQoSType(&d), 1);
  virt(a, 2, QOS_BY_BANDWIDTH, 10);
  EXPECT_EQ(DetectQoSTypeInconsistenciesPerHBA(&d), 1);
  EXPECT_EQ(DetectAndAdjustQoSInconsistenciesPerHBA(&d), 0);

  // Chip types 11 and below are left out; no device is 8.
  AdapterEntry* old = physical(2, 0x2432);
  virt(old, 0, QOS_BY_BANDWIDTH, 10);
  SDMDevice od = device_of(old);
  EXPECT_EQ(CheckVirtualPortsQoSType(&od), 0);
  EXPECT_EQ(CheckVirtualPortsQoSType(nullptr), 8);

  EXPECT_EQ(ModifyAdapterEntryQoSAdapterEntryQoS(&d, QOS_BY_BANDWIDTH, 0), a);
  EXPECT_EQ(a->QoSType, QOS_BY_BANDWIDTH);
  EXPECT_EQ(UpdatevPortQoSTypeAndValue(&d, 1, 50), 0);
}

TEST(QoSLabels, StatusLinesOfEntries) {
  QoSvPortEntry e{};
  e.QoSType = QOS_BY_PRIORITY;
  e.QoSVal = 5;
  e.QoSSettingEnable = 0;
  EXPECT_STREQ(GetVirtualPortStr(&e), " [Priority] [High] [Diabled]");

  e.QoSType = QOS_BY_BANDWIDTH;
  e.QoSBwType = 1;
  e.QoSVal = 7;
  e.QoSSettingEnable = 1;
  const std::string bw = GetVirtualPortStr(&e);
  EXPECT_EQ(bw, std::string(" [BW] [Percent] [7%] [QoSSettingEnable] [Unlocked]\n") + std::string(4, '\xFE'));
  e.QoSVal = 0;
  e.QoSBwType = 0;
  // Each piece is cut at 31 characters before it is appended.
  EXPECT_EQ(std::string(GetVirtualPortStr(&e)), " [BW] [Unspecified] [X] [QoSSettingEnable] [Unlocked]\n");
  e.QoSSettingEnable = 0;
  EXPECT_EQ(std::string(GetVirtualPortStr(&e)), " [BW] [Unspecified] [X] [Diabled] [Unlocked]\n    ");

  e.QoSType = 7;
  EXPECT_STREQ(GetVirtualPortStr(&e), " ");
  EXPECT_STREQ(GetVirtualPortStr(nullptr), " ");
  EXPECT_STREQ(PrintLock(nullptr), "[Unknown]");
  EXPECT_STREQ(PrintPriorityLevel(nullptr), "[Unspecified]");

  const Name n = {0x21, 0, 0, 0x1e, 0x5a, 0xab, 0, 1};
  EXPECT_STREQ(GetWwpn(n.data()), "21-00-00-1E-5A-AB-00-01");
  EXPECT_STREQ(GetWwpn(nullptr), "");
}

}  // namespace
