// The core device database: identity rules of the three lists, ownership
// (removing all frees every device, target and LUN: the leak checker of the
// sanitizer lane sees what is left), the finds, the binding mode query, the
// PCI location and the snapshot chain.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/pending_fcmodel.h"
#include "fcmodel/devicedb.h"

namespace {

using ::testing::HasSubstr;

struct Name {
  std::uint8_t b[8];
};
constexpr Name wwn(std::uint8_t kind, std::uint8_t last) { return {{kind, 0x00, 0x00, 0xe0, 0x8b, 0x00, 0x00, last}}; }

SDMDevice* make_device(std::uint32_t number, std::uint8_t id, std::uint8_t portId = 0x01) {
  SDMDevice* d = CreateNewDevice();
  d->DeviceNumber = number;
  d->DeviceHandle = number + 1;
  std::memcpy(d->DeviceNodeProperty.WWN, wwn(0x20, id).b, 8);
  std::memcpy(d->DevicePortProperty.WWN, wwn(0x21, id).b, 8);
  const std::uint8_t pid[3] = {0x01, 0x02, portId};
  std::memcpy(d->DevicePortProperty.PortID, pid, 3);
  return d;
}

SDMTarget* make_target(std::uint8_t node, std::uint8_t port, std::uint8_t portId) {
  SDMTarget* t = CreateNewTarget();
  std::memcpy(t->DiscTargetProperty.NodeWWN, wwn(0x50, node).b, 8);
  std::memcpy(t->DiscTargetProperty.PortWWN, wwn(0x51, port).b, 8);
  const std::uint8_t pid[3] = {0x0a, 0x0b, portId};
  std::memcpy(t->DiscTargetProperty.PortID, pid, 3);
  return t;
}

SDMLun* make_lun(std::uint16_t id) {
  SDMLun* l = CreateNewLun();
  l->LunID = id;
  return l;
}

std::vector<std::uint32_t> numbers() {
  std::vector<std::uint32_t> out;
  for (SDMDevice* d = GetDeviceList()->firstDevice; d != nullptr; d = d->next) out.push_back(d->DeviceNumber);
  return out;
}

class DeviceDbTest : public ::testing::Test {
 protected:
  void SetUp() override { InitDeviceList(); }
  void TearDown() override {
    zvfcmodel::set_feature_list_query(nullptr);
    RemoveAllDevicesFromDeviceList();
  }
};

TEST_F(DeviceDbTest, ADeviceIsItsNodeNamePortNameAndPortId) {
  ASSERT_EQ(AddDeviceToDeviceList(make_device(0, 1)), 0);
  struct Case {
    const char* what;
    SDMDevice* device;
    int result;
  };
  SDMDevice* other_node = make_device(1, 1);
  other_node->DeviceNodeProperty.WWN[7] = 0x99;
  SDMDevice* other_port = make_device(2, 1);
  other_port->DevicePortProperty.WWN[7] = 0x99;
  const Case cases[] = {
      {"same names and port ID", make_device(5, 1), -1},
      {"another port ID", make_device(3, 1, 0x7f), 0},
      {"another node name", other_node, 0},
      {"another port name", other_port, 0},
  };
  for (const Case& c : cases) {
    std::uint32_t before = GetDeviceList()->count;
    EXPECT_EQ(AddDeviceToDeviceList(c.device), c.result) << c.what;
    EXPECT_EQ(GetDeviceList()->count, before + (c.result == 0 ? 1 : 0)) << c.what;
    if (c.result != 0) DeleteDevice(c.device);  // a refused record stays the caller's
  }
  EXPECT_EQ(numbers(), (std::vector<std::uint32_t>{0, 3, 1, 2}));
  EXPECT_EQ(AddDeviceToDeviceList(nullptr), 8);
}

TEST_F(DeviceDbTest, RecordsAreAppendedAtTheTailAndLinkedBothWays) {
  for (std::uint32_t n = 0; n < 3; ++n) ASSERT_EQ(AddDeviceToDeviceList(make_device(n, static_cast<std::uint8_t>(n))), 0);
  SDMDeviceList* list = GetDeviceList();
  ASSERT_EQ(list->count, 3u);
  EXPECT_EQ(list->firstDevice->prev, nullptr);
  EXPECT_EQ(list->lastDevice->next, nullptr);
  EXPECT_EQ(list->lastDevice->DeviceNumber, 2u);
  for (SDMDevice* d = list->firstDevice; d->next != nullptr; d = d->next) EXPECT_EQ(d->next->prev, d);

  SDMDevice* dev = list->firstDevice;
  SDMTarget* targets[] = {make_target(1, 1, 1), make_target(2, 2, 2)};
  for (SDMTarget* t : targets) ASSERT_EQ(AddTargetToTargetList(dev, t), 0);
  EXPECT_EQ(dev->TargetList.firstTarget, targets[0]);
  EXPECT_EQ(dev->TargetList.lastTarget, targets[1]);
  EXPECT_EQ(targets[1]->prev, targets[0]);
  SDMLun* luns[] = {make_lun(3), make_lun(0)};
  for (SDMLun* l : luns) ASSERT_EQ(AddLunToLunList(targets[0], l), 0);
  EXPECT_EQ(targets[0]->LunList.count, 2u);
  EXPECT_EQ(targets[0]->LunList.firstLun, luns[0]);
  EXPECT_EQ(luns[1]->prev, luns[0]);
}

TEST_F(DeviceDbTest, TargetsAreTheirFirst19BytesAndLunsTheirNumber) {
  SDMDevice* dev = make_device(0, 1);
  ASSERT_EQ(AddDeviceToDeviceList(dev), 0);
  ASSERT_EQ(AddTargetToTargetList(dev, make_target(1, 1, 0x10)), 0);
  // Same names, another port ID: another target.
  EXPECT_EQ(AddTargetToTargetList(dev, make_target(1, 1, 0x11)), 0);
  SDMTarget* twin = make_target(1, 1, 0x10);
  twin->TargetFlags = 7;  // fields beyond the identity do not count
  EXPECT_EQ(AddTargetToTargetList(dev, twin), -1);
  EXPECT_EQ(dev->TargetList.count, 2u);
  DeleteTarget(twin);

  SDMTarget* target = dev->TargetList.firstTarget;
  ASSERT_EQ(AddLunToLunList(target, make_lun(5)), 0);
  SDMLun* again = make_lun(5);
  again->LunData = 0x80;
  EXPECT_EQ(AddLunToLunList(target, again), -1);
  EXPECT_EQ(target->LunList.count, 1u);
  EXPECT_EQ(FindLunInLunList(target, again), target->LunList.firstLun);
  DeleteLun(again);

  EXPECT_EQ(AddTargetToTargetList(nullptr, target), 8);
  EXPECT_EQ(AddLunToLunList(target, nullptr), 8);
  EXPECT_EQ(DeleteTarget(nullptr), -1);
  EXPECT_EQ(DeleteLun(nullptr), -1);
  EXPECT_EQ(DeleteDevice(nullptr), -1);
}

TEST_F(DeviceDbTest, NewRecordsAreZeroedAndATargetsTypeIsUnknown) {
  SDMTarget* t = CreateNewTarget();
  SDMTarget zero{};
  zero.TargetType = 999;
  EXPECT_EQ(std::memcmp(t, &zero, sizeof zero), 0);
  DeleteTarget(t);
}

TEST_F(DeviceDbTest, RemovingAllFreesEveryDeviceTargetAndLunAndClosesTheHandles) {
  for (std::uint8_t n = 0; n < 2; ++n) {
    SDMDevice* d = make_device(n, n);
    if (n == 1) d->DeviceControlFlags = kSdmControlAenEnabled;
    ASSERT_EQ(AddDeviceToDeviceList(d), 0);
    for (std::uint8_t t = 0; t < 2; ++t) {
      SDMTarget* target = make_target(t, t, t);
      ASSERT_EQ(AddTargetToTargetList(d, target), 0);
      for (std::uint16_t l = 0; l < 3; ++l) ASSERT_EQ(AddLunToLunList(target, make_lun(l)), 0);
    }
  }
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(RemoveAllDevicesFromDeviceList(), 0);
  std::string log = ::testing::internal::GetCapturedStderr();
  SDMDeviceList* list = GetDeviceList();
  EXPECT_EQ(list->count, 0u);
  EXPECT_EQ(list->firstDevice, nullptr);
  EXPECT_EQ(list->lastDevice, nullptr);
  // No handle was opened: closing while nothing is open succeeds, and the
  // records go. Events are disabled only where they were enabled.
  EXPECT_THAT(log, ::testing::Not(HasSubstr("SDCloseDevice")));
  EXPECT_THAT(log, HasSubstr("SDDisableAen: Failed on device[1]: (0x20000065) (Handle to HBA device is invalid)"));
  EXPECT_THAT(log, ::testing::Not(HasSubstr("SDDisableAen: Failed on device[0]")));

  EXPECT_EQ(RemoveAllDevicesFromDeviceList(), 0);
  EXPECT_EQ(list->count, 0u);
  EXPECT_EQ(list->firstDevice, nullptr);
}

TEST_F(DeviceDbTest, FindsAcrossDevicesStopAtTheFirstMatchInListOrder) {
  SDMDevice* a = make_device(0, 1);
  SDMDevice* b = make_device(1, 2);
  ASSERT_EQ(AddDeviceToDeviceList(a), 0);
  ASSERT_EQ(AddDeviceToDeviceList(b), 0);
  // The same target port behind both adapters, once under another node name.
  SDMTarget* a1 = make_target(7, 7, 1);
  SDMTarget* b1 = make_target(8, 7, 1);
  SDMTarget* b2 = make_target(9, 9, 2);
  AddTargetToTargetList(a, a1);
  AddTargetToTargetList(b, b1);
  AddTargetToTargetList(b, b2);

  const Name port7 = wwn(0x51, 7), node8 = wwn(0x50, 8), node7 = wwn(0x50, 7), port9 = wwn(0x51, 9);
  EXPECT_EQ(FindTargetInTargetListPrim(nullptr, port7.b), a1);
  EXPECT_EQ(FindTargetInTargetListPrim(node8.b, port7.b), b1);
  EXPECT_EQ(FindTargetInTargetListPrim(node7.b, port9.b), nullptr);
  EXPECT_EQ(FindTargetInTargetListPrim(nullptr, nullptr), nullptr);

  EXPECT_EQ(FindTargetByWWNNInTargetList(b, wwn(0x50, 9).b), b2);
  EXPECT_EQ(FindTargetByWWNNAndWWPNInTargetList(b, node8.b, port7.b), b1);
  EXPECT_EQ(FindTargetByWWNNAndWWPNInTargetList(b, node7.b, port7.b), nullptr);
  EXPECT_EQ(FindTargetInTargetList(b, b2), b2);
  EXPECT_EQ(FindTargetInTargetList(a, b2), nullptr);

  SDMDevice probe{};
  std::memcpy(&probe.DeviceNodeProperty, &b->DeviceNodeProperty, sizeof probe.DeviceNodeProperty);
  std::memcpy(&probe.DevicePortProperty, &b->DevicePortProperty, sizeof probe.DevicePortProperty);
  EXPECT_EQ(FindDeviceInDeviceList(&probe), b);

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(FindSDMAPIAdapterByWWPN(wwn(0x21, 2).b), b);
  EXPECT_EQ(FindSDMAPIAdapterByWWPN(wwn(0x21, 3).b), nullptr);
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(log, HasSubstr("Found HBA WWPN 0x210000e08b000002\n"));
  EXPECT_THAT(log, HasSubstr("Matching HBA WWPN 0x210000e08b000002\n"));
}

// ---- binding mode through the driver feature list

struct FeatureAnswer {
  std::uint32_t first_status;
  std::uint32_t needed;  // stored by the first call on 0x20000072
  std::vector<FEATURE_GET_ENTRY> entries;
  std::uint32_t second_status = 0;
};
FeatureAnswer g_answer;
std::vector<std::uint32_t> g_asked;  // NoOfEntries of every call

FEATURE_GET_ENTRY feature(std::uint32_t id, std::uint32_t current) {
  FEATURE_GET_ENTRY e{};
  e.Version = 1;
  e.Size = 88;
  e.Feature = id;
  e.Current = current;
  return e;
}

std::uint32_t fake_features(std::uint32_t, FEATURE_GET_LIST* list) {
  g_asked.push_back(list->NoOfEntries);
  auto* entry = reinterpret_cast<FEATURE_GET_ENTRY*>(reinterpret_cast<unsigned char*>(list) + 4);
  if (g_asked.size() == 1) {
    if (g_answer.first_status == 0x20000072) list->NoOfEntries = g_answer.needed;
    if (g_answer.first_status == 0 && !g_answer.entries.empty()) entry[0] = g_answer.entries[0];
    return g_answer.first_status;
  }
  if (g_answer.second_status != 0) return g_answer.second_status;
  std::uint32_t n = 0;
  for (; n < list->NoOfEntries && n < g_answer.entries.size(); ++n) entry[n] = g_answer.entries[n];
  list->NoOfEntries = n;
  return 0;
}

TEST_F(DeviceDbTest, BindingModeDecidesHowATargetIsFound) {
  const std::vector<FEATURE_GET_ENTRY> store = {feature(1, 0), feature(2, 1), feature(16, 0), feature(4, 1),
                                                feature(8, 0)};
  std::vector<FEATURE_GET_ENTRY> by_pid = store;
  by_pid[3].Current = 0;
  struct Case {
    const char* what;
    FeatureAnswer answer;
    std::uint32_t status;
    int flag;  // -1: untouched
    std::vector<std::uint32_t> asked;
    bool by_port_name;
  };
  const Case cases[] = {
      {"full list bound by name", {0x20000072, 5, store}, 0, 1, {1, 5}, true},
      {"full list bound by port ID", {0x20000072, 5, by_pid}, 0, 0, {1, 5}, false},
      {"one entry that is the binding feature", {0, 0, {feature(4, 0)}}, 0, 0, {1}, false},
      {"a driver without the binding feature", {0, 0, {feature(1, 1)}}, 0, -1, {1}, false},
      {"the longer list without it", {0x20000072, 2, {feature(1, 1), feature(2, 0)}}, 0, -1, {1, 2}, false},
      {"first query fails", {0x20000066, 0, {}}, 0x20000066, -1, {1}, true},
      {"second query fails", {0x20000072, 5, store, 0x20000063}, 0x20000063, -1, {1, 5}, true},
      {"a count no allocation can hold", {0x20000072, 0xFFFFFFFF, store}, 0x20000074, -1, {1}, true},
  };
  SDMDevice* dev = make_device(0, 1);
  ASSERT_EQ(AddDeviceToDeviceList(dev), 0);
  SDMTarget* named = make_target(1, 1, 0x10);     // the names asked for
  SDMTarget* addressed = make_target(2, 2, 0x20);  // the port ID asked for
  AddTargetToTargetList(dev, named);
  AddTargetToTargetList(dev, addressed);
  const std::uint8_t pid[3] = {0x0a, 0x0b, 0x20};
  zvfcmodel::set_feature_list_query(fake_features);
  for (const Case& c : cases) {
    g_answer = c.answer;
    g_asked.clear();
    int flag = -1;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(isBindByPortName(dev, &flag), c.status) << c.what;
    std::string log = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(flag, c.flag) << c.what;
    EXPECT_EQ(g_asked, c.asked) << c.what;
    if (c.status == 0x20000074) {
      EXPECT_THAT(log, HasSubstr("GetFeatures: Unable to allocate memory for SDGetHbaSupportedFeatureList call.\n"));
    }
    if (c.status == 0x20000063) {
      EXPECT_THAT(log, HasSubstr("GetFeatures: Second call to SDGetHbaSupportedFeatureList failed with error:  "
                                 "536871011.\n"));
    }

    g_asked.clear();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    SDMTarget* found = FindTargetByWWNNAndWWPNOrPortIdInTargetList(dev, wwn(0x50, 1).b, wwn(0x51, 1).b, pid);
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(found, c.by_port_name ? named : addressed) << c.what;
  }
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(isBindByPortName(nullptr, nullptr), 0x20000064u);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("GetFeatures: Adapter not found.\n"));
}

TEST_F(DeviceDbTest, WithoutTheFeatureStoreTargetsAreFoundByName) {
  // No instance of the library answers the store's lookup here: its query
  // fails, which binds by port name.
  SDMDevice* dev = make_device(0, 1);
  ASSERT_EQ(AddDeviceToDeviceList(dev), 0);
  SDMTarget* t = make_target(1, 1, 0x10);
  AddTargetToTargetList(dev, t);
  const std::uint8_t other_pid[3] = {0x0a, 0x0b, 0x77};
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(FindTargetByWWNNAndWWPNOrPortIdInTargetList(dev, wwn(0x50, 1).b, wwn(0x51, 1).b, other_pid), t);
  EXPECT_THAT(::testing::internal::GetCapturedStdout(),
              HasSubstr("GetFeatures: SDGetHbaSupportedFeatureList failed with error:  536871012.\n"));
}

// ---- PCI location

TEST_F(DeviceDbTest, PciLocationComesFromTheStoredChipProperty) {
  struct Case {
    std::uint16_t slot;
    std::uint16_t device, function, pair;
  };
  const Case cases[] = {
      {0x00, 0, 0, 1}, {0x01, 0, 1, 2}, {0x0a, 1, 2, 1}, {0x0b, 1, 3, 2},
      {0x16, 2, 6, 1}, {0xff, 31, 7, 2}, {0x1f0, 30, 0, 1},  // bits above 7 are not the slot's
  };
  SDMDevice* dev = make_device(0, 1);
  dev->DeviceChipProperty.DeviceID = 0x2532;
  dev->DeviceChipProperty.ChipType = 0x25;
  dev->DeviceChipProperty.PciBusNumber = 0x41;
  ASSERT_EQ(AddDeviceToDeviceList(dev), 0);
  for (const Case& c : cases) {
    dev->DeviceChipProperty.PciSlotNumber = c.slot;
    AdapterPCIProperty p{};
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(CoreGetAdapterPCIProperty(dev, &p), 0) << c.slot;
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(p.DeviceID, 0x2532);
    EXPECT_EQ(p.ChipType, 0x25);
    EXPECT_EQ(p.PCIBus, 0x41);
    EXPECT_EQ(p.PCIDevice, c.device) << c.slot;
    EXPECT_EQ(p.PCIFunction, c.function) << c.slot;
    EXPECT_EQ(p.PairPosition, c.pair) << c.slot;
  }
  ::testing::internal::CaptureStdout();
  // Without a record to fill, the answer is the fresh chip query's.
  EXPECT_EQ(CoreGetAdapterPCIProperty(dev, nullptr), 0x2000006D) << "no open port has the device's handle";
  std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(log, HasSubstr("CoreGetAdapterPCIProperty: SDGetHbaDeviceChipProperty failed (0x2000006d)"));
  EXPECT_THAT(log, HasSubstr("CoreGetAdapterPCIProperty: PCI Bus Number=65\n"));
  EXPECT_EQ(CoreGetAdapterPCIProperty(nullptr, nullptr), -1);
}

// ---- snapshot chain

TEST_F(DeviceDbTest, TheSnapshotCopiesTheDevicesAndLeavesTheTargetsToTheList) {
  for (std::uint8_t n = 0; n < 3; ++n) {
    SDMDevice* d = make_device(n, n);
    d->DeviceStatus = 0x1001u + n;
    ASSERT_EQ(AddDeviceToDeviceList(d), 0);
    SDMTarget* t = make_target(n, n, n);
    AddTargetToTargetList(d, t);
    AddLunToLunList(t, make_lun(n));
  }
  SDMDevice* first = CloneCopySDMDeviceList(GetDeviceList());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->prev, nullptr);
  SDMDevice* listed = GetDeviceList()->firstDevice;
  SDMDevice* copy = first;
  for (; listed != nullptr; listed = listed->next, copy = copy->next) {
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, listed);
    EXPECT_EQ(std::memcmp(copy, listed, offsetof(SDMDevice, next)), 0);
    EXPECT_EQ(copy->TargetList.firstTarget, listed->TargetList.firstTarget);
    if (copy->next != nullptr) {
      EXPECT_EQ(copy->next->prev, copy);
    }
  }
  EXPECT_EQ(copy, nullptr);
  // Freeing the chain leaves the listed devices, targets and LUNs whole.
  EXPECT_EQ(CloneFreeSDMDeviceList(first), 0);
  EXPECT_EQ(GetDeviceList()->firstDevice->TargetList.firstTarget->LunList.count, 1u);

  SDMDeviceList empty{};
  EXPECT_EQ(CloneCopySDMDeviceList(&empty), nullptr);
  EXPECT_EQ(CloneCopySDMDeviceList(nullptr), nullptr);
  EXPECT_EQ(CloneFreeSDMDeviceList(nullptr), 0);
}

}  // namespace
