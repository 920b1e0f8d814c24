// The QoS bandwidth arithmetic: share taking from unlocked virtual ports,
// its refusals, the list-wide type, the adjustment at device scan and the
// speed and percentage conversions.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/corestruc.h"
#include "core/prefs.h"
#include "fabric/qos_bandwidth.h"
#include "fabric/qos_model.h"
#include "fcmodel/list/adapterlist.h"
#include "tests/support/tempdir.h"

namespace {

// One virtual port of a table. Its place in the table becomes its ID.
struct Port {
  std::int16_t lock;
  std::int16_t enable;
  std::int16_t value;
};

// One physical port's list in the master list, built straight from a table;
// entry i is virtual port i.
QoSvPortList* make_list(const std::vector<Port>& ports, std::int16_t maximum = 100) {
  QoSvPortList* list = nullptr;
  // InitPortList and InitPort report success with 1, AddNodeToPortList with 0.
  EXPECT_EQ(InitPortList(&list), 1);
  list->QoSType = QOS_BY_BANDWIDTH;
  list->MaxPercentageBW = maximum;
  // Takes the next slot of the master list, which is where the lock and enable calls expect to
  // find a port's entry.
  masterList.index[masterList.portCount++] = list;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    QoSvPortEntry* e = nullptr;
    EXPECT_EQ(InitPort(&e), 1);
    e->vPortId = static_cast<std::uint16_t>(i);
    e->WWPN[0] = 0x29;
    e->WWPN[7] = static_cast<std::uint8_t>(i + 1);
    e->isVirtual = 1;
    e->QoSType = QOS_BY_BANDWIDTH;
    e->QoSBwType = QOS_BW_PERCENTAGE;
    e->QoSSettingLock = ports[i].lock;
    e->QoSSettingEnable = ports[i].enable;
    e->QoSVal = ports[i].value;
    EXPECT_EQ(AddNodeToPortList(list, e), 0);
  }
  // Set again after the additions, so the table's maximum stands whatever adding the ports did to
  // it.
  list->MaxPercentageBW = maximum;
  return list;
}

// Gives null when n is past the end.
QoSvPortEntry* nth(QoSvPortList* list, std::size_t n) {
  QoSvPortEntry* e = list->head;
  while (n-- > 0 && e != nullptr) e = e->next;
  return e;
}

std::vector<std::int16_t> values(const QoSvPortList* list) {
  std::vector<std::int16_t> out;
  for (const QoSvPortEntry* e = list->head; e != nullptr; e = e->next) out.push_back(e->QoSVal);
  return out;
}

class QoSListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeQoSList();
    // Lists of these tests are built by hand: keep the build from the
    // adapter-port list away.
    QoSListInitialized = 1;
  }
  void TearDown() override { FreeQoSList(); }
};

constexpr Port U(std::int16_t v) { return {0, 1, v}; }  // unlocked, enabled
constexpr Port L(std::int16_t v) { return {1, 1, v}; }  // locked, enabled

TEST_F(QoSListTest, SharesAreTakenFromUnlockedPortsOnly) {
  // The target is the last port. With {40, 40, 10} and an ask of 50, the others may keep 50 of
  // their 80, so each gives 15 and ends at 25. With a locked 30 and an ask of 60, ten points are
  // left for 50 and 20: both lose 20, then the larger one loses 20 more, giving 10 and 0.
  // `adjusted` is 1 for a granted raise even if no other share moved, as when 30 and 70 just fill
  // 100.
  struct Case {
    const char* what;
    std::vector<Port> ports;  // the last one is the target
    std::int16_t ask;
    int status;
    std::vector<std::int16_t> after;
    int adjusted;
  } cases[] = {
      {"locked share leaves too little", {L(60), U(40), U(0)}, 50, QOS_STATUS_OVERFLOW, {60, 40, 0}, 0},
      {"excess trimmed a point at a time", {U(40), U(40), U(10)}, 50, 0, {25, 25, 50}, 1},
      {"whole share taken", {U(20), U(0)}, 100, 0, {0, 100}, 1},
      {"less than before takes nothing", {U(30), U(40)}, 20, 0, {30, 20}, 0},
      {"free and own share suffice", {U(30), U(10)}, 70, 0, {30, 70}, 1},
      {"locked ports keep theirs", {L(30), U(50), U(20), U(0)}, 60, 0, {30, 10, 0, 60}, 1},
      {"disabled share stays reserved", {{0, 0, 30}, U(0)}, 80, QOS_STATUS_OVERFLOW, {30, 0}, 0},
      {"over the maximum", {U(0)}, 101, QOS_STATUS_OVERFLOW, {0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a master list without the ports of the case before it.
    FreeQoSList();
    QoSvPortList* list = make_list(c.ports);
    QoSvPortEntry* target = nth(list, c.ports.size() - 1);
    int adjusted = 0;
    EXPECT_EQ(SetPercentBwFor(target, list, c.ask, &adjusted), c.status);
    EXPECT_EQ(values(list), c.after);
    EXPECT_EQ(adjusted, c.adjusted);
  }
}

TEST_F(QoSListTest, ValueSetterRefusesAndUndoes) {
  QoSvPortList* list = make_list({L(50), U(20)});
  QoSvPortEntry* target = nth(list, 1);
  EXPECT_EQ(SetQoSValType(target, list, -1), QOS_STATUS_BAD_PERCENT);
  EXPECT_EQ(SetQoSValType(target, list, 101), QOS_STATUS_BAD_PERCENT);
  EXPECT_EQ(target->QoSVal, 20);
  // A locked share above the maximum makes the setter put the old value back.
  EXPECT_EQ(SetMaxPercentageBW(list, 40), 0);
  // The locked 50 already exceeds the maximum of 40, so even 10 finds no room.
  EXPECT_EQ(SetQoSValType(target, list, 10), QOS_STATUS_OVERFLOW);
  EXPECT_EQ(target->QoSVal, 20);
  EXPECT_EQ(SetMaxPercentageBW(list, 101), QOS_STATUS_BAD_PERCENT);
  // Once the port is set to priority, the percentage setter refuses it on its type, although 10 is
  // a valid percentage.
  target->QoSType = QOS_BY_PRIORITY;
  EXPECT_EQ(SetQoSValType(target, list, 10), QOS_STATUS_BAD_TYPE);
  EXPECT_EQ(SetPriority(target, 4), QOS_STATUS_BAD_PRIORITY);
  EXPECT_EQ(SetPriority(target, 5), 0);
  EXPECT_EQ(target->QoSVal, 5);
}

TEST_F(QoSListTest, EnableLockAndFigures) {
  QoSvPortList* list = make_list({L(30), {0, 0, 20}, U(10), {1, 0, 5}});
  // The remaining share is 100 less the enabled locked 30 and less the 25 held by the two disabled
  // ports, so 45. The sums below ignore enabling: unlocked 20 + 10 = 30, locked 30 + 5 = 35. The
  // total with an extra 7 is 30 + 35 + 7 = 72.
  EXPECT_EQ(CalculateRemainingPercentageBW(list), 0);
  EXPECT_EQ(list->MaxRemainingPercentageBW, 100 - 30 - 25);
  EXPECT_EQ(GetUnlockedPercentBw(list), 30);
  EXPECT_EQ(GetLockedPercentBw(list), 35);
  EXPECT_EQ(GetNumOfLockedPorts(list), 2);
  EXPECT_EQ(GetTotalPercentageBW(list, 7), 72);
  // What is reserved here is the disabled unlocked port's 20; the disabled port with 5 is locked
  // and does not count.
  EXPECT_EQ(GetUnlockedReservedPercentBw(nth(list, 2), list), 20);

  // Enabling a port whose share overflows keeps it enabled at 0.
  QoSvPortList* over = make_list({L(90), {1, 0, 5}, {0, 0, 20}});
  QoSvPortEntry* late = nth(over, 1);
  // The locked 90 and this port's own 5 make 95, one more than the maximum of 94.
  over->MaxPercentageBW = 94;
  EXPECT_EQ(EnableVirtualPort(late, over), 0);
  EXPECT_EQ(late->QoSSettingEnable, 1);
  EXPECT_EQ(late->QoSVal, 0);

  // Never added to a list, so both calls must fail to find it in the master list.
  QoSvPortEntry stray{};
  EXPECT_EQ(LockVirtualPort(&stray, list), QOS_STATUS_NOT_IN_MASTER);
  EXPECT_EQ(EnableVirtualPort(&stray, list), QOS_STATUS_NOT_IN_MASTER);
  nth(list, 2)->vPortId = 15;
  EXPECT_EQ(EnableVirtualPort(nth(list, 1), list), 0);
  // With its ID changed to 15 the entry reads as locked and disabled, although its own fields say
  // unlocked and enabled.
  EXPECT_EQ(IsVirtualPortLocked(nth(list, 2)), 1);
  EXPECT_EQ(IsVirtualPortEnabled(nth(list, 2)), 0);
  EXPECT_EQ(LockAndEnableVirtualPort(nth(list, 2), list), QOS_STATUS_UPDATE_FAILED);

  // Larger values first, equal values by higher ID.
  QoSBwCandidate c[] = {{1, 10}, {2, 30}, {3, 10}};
  std::qsort(c, 3, sizeof c[0], CompareBw);
  EXPECT_EQ(c[0].vPortId, 2);
  EXPECT_EQ(c[1].vPortId, 3);
  EXPECT_EQ(c[2].vPortId, 1);
}

// Random consistent lists and random asks: a granted ask never leaves the
// list above its maximum, and locked shares never move.
TEST_F(QoSListTest, GrantedAsksKeepTheMaximumAndLockedShares) {
  // The fixed seed gives the same lists on each run, so the round number in a failure message is
  // enough to find the case again.
  std::mt19937 rng(101);
  for (int round = 0; round < 400; ++round) {
    FreeQoSList();
    const int n = 1 + static_cast<int>(rng() % ZV_QOS_MAX_VPORTS);
    std::vector<Port> ports;
    int room = 100;
    for (int i = 0; i < n; ++i) {
      // A share is at most the room that is left, and dividing it by 1 to 4 leaves something for
      // later ports. The shares of a list therefore never add up to more than 100.
      const std::int16_t v = room > 0 ? static_cast<std::int16_t>(rng() % (room + 1) / (1 + rng() % 4)) : 0;
      room -= v;
      ports.push_back({static_cast<std::int16_t>(rng() % 3 == 0), static_cast<std::int16_t>(rng() % 5 != 0), v});
    }
    QoSvPortList* list = make_list(ports);
    const std::size_t t = rng() % ports.size();
    QoSvPortEntry* target = nth(list, t);
    const std::vector<std::int16_t> before = values(list);
    const auto ask = static_cast<std::int16_t>(rng() % 101);
    int adjusted = 0;
    const int rc = SetPercentBwFor(target, list, ask, &adjusted);
    const std::vector<std::int16_t> after = values(list);
    SCOPED_TRACE("round " + std::to_string(round));
    for (std::size_t i = 0; i < ports.size(); ++i) {
      // The target is exempt, because a granted ask may change it even when it is locked.
      if (i != t && ports[i].lock == 1) EXPECT_EQ(after[i], before[i]);
      EXPECT_GE(after[i], 0);
    }
    if (rc != 0) {
      // The asks lie between 0 and 100, so a bad percentage is ruled out and overflow is the one
      // refusal expected.
      EXPECT_EQ(rc, QOS_STATUS_OVERFLOW);
      continue;
    }
    EXPECT_EQ(target->QoSVal, ask);
    int enabled = 0;
    for (std::size_t i = 0; i < ports.size(); ++i)
      if (ports[i].enable == 1) enabled += after[i];
    // Disabled ports are left out of the sum, and so is the target's ask when the target is
    // disabled.
    EXPECT_LE(enabled, 100);
  }
}

TEST(QoSConversion, SpeedsPercentagesAndLineRates) {
  EXPECT_EQ(SpeedToPercentage(5.26f, 10), 50);
  EXPECT_EQ(SpeedToPercentage(10.52f, 10), 100);
  // 5260 / 1024 is about 5.137, which is 48.8 percent of the 10.52 line rate; the result is cut to
  // 48, not rounded.
  EXPECT_EQ(SpeedToPercentage(5260.0f / 1024.0f, 10), 48);
  // 5 percent of 10.52 is 0.526, which comes back scaled by 1024 / 1000, while the 5.26 for 50
  // percent comes back unscaled.
  EXPECT_NEAR(PercentageToSpeed(5, 10), 0.526 * 1024 / 1000, 1e-4);
  EXPECT_NEAR(PercentageToSpeed(50, 10), 5.26, 1e-4);
  struct {
    // Speeds without a rate of their own, 0, 3 and 32 here, get the same 21.04 as speed 20.
    std::uint32_t speed;
    double rate;
  } rates[] = {{1, 1.0625}, {2, 2.125}, {4, 4.25}, {8, 8.5}, {10, 10.52}, {16, 14.025}, {20, 21.04},
               {3, 21.04},  {32, 21.04}, {0, 21.04}};
  for (const auto& r : rates) EXPECT_NEAR(GetQoSMaxLineRate(r.speed), r.rate, 1e-4) << r.speed;
}

// Through the adapter-port list: the QoS list is built from it, and what the
// arithmetic decides is committed back.
class QoSAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitAdapterList();
    FreeQoSList();
    // Keeps the alias file inside the test's own directory.
    std::snprintf(g_AliasFileName, sizeof g_AliasFileName, "%s", dir_.file("agent.properties").c_str());
    phys_ = CreateNewAdapter();
    name(phys_, 0x20, 0x21, 0);
    phys_->InterfaceType = 1;
    phys_->DeviceID = 0x2532;
    phys_->PortNumber = 4;
    std::snprintf(phys_->SerialNumber, sizeof phys_->SerialNumber, "SN001");
    ASSERT_EQ(AddAdapterToAdapterList(phys_), 0);
  }
  void TearDown() override {
    // The QoS list is built from the adapter list, so it is released first.
    FreeQoSList();
    RemoveAllAdaptersFromAdapterList();
    InitPath();
  }
  static void name(AdapterEntry* e, std::uint8_t node, std::uint8_t port, std::uint8_t id) {
    const std::uint8_t nn[8] = {node, 0, 0, 0x1e, 0x5a, 1, 0, id};
    const std::uint8_t pn[8] = {port, 0, 0, 0x1e, 0x5a, 1, 0, id};
    std::memcpy(e->WWNN, nn, 8);
    std::memcpy(e->WWPN, pn, 8);
  }
  // Ties a virtual port to phys_ by the shared device ID and serial number and by its port name in
  // slot `id` of WindowsVPortArray. The name ends in id + 1, so it cannot repeat the physical
  // port's closing 0.
  AdapterEntry* virt(std::uint16_t id, std::int16_t type, std::int16_t value, std::int16_t enable = 1) {
    AdapterEntry* e = CreateNewAdapter();
    name(e, 0x28, 0x29, static_cast<std::uint8_t>(id + 1));
    e->InterfaceType = 3;
    e->vPortId = id;
    e->DeviceID = phys_->DeviceID;
    e->QoSType = type;
    e->QoSVal = value;
    e->QoSSettingEnable = enable;
    std::memcpy(e->SerialNumber, phys_->SerialNumber, sizeof e->SerialNumber);
    // The slot gets its own eight bytes from CoreZMalloc, separate from the entry's WWPN.
    phys_->WindowsVPortArray[id] = static_cast<std::uint8_t*>(CoreZMalloc(8));
    std::memcpy(phys_->WindowsVPortArray[id], e->WWPN, 8);
    EXPECT_EQ(AddAdapterToAdapterList(e), 0);
    return e;
  }
  // Describes phys_ as a scanned device with the same node name, port name, device ID and
  // interface type, so that a lookup can match the two.
  SDMDevice device() const {
    SDMDevice d{};
    std::memcpy(d.DeviceNodeProperty.WWN, phys_->WWNN, 8);
    std::memcpy(d.DevicePortProperty.WWN, phys_->WWPN, 8);
    d.DeviceChipProperty.DeviceID = phys_->DeviceID;
    d.DeviceNodeProperty.InterfaceType = 1;
    return d;
  }

  zvtest::TempDir dir_{"qosbw"};
  AdapterEntry* phys_ = nullptr;
};

TEST_F(QoSAdapterTest, NewValueIsCommittedWithTheOthersShares) {
  AdapterEntry* a = virt(2, QOS_BY_BANDWIDTH, 40);
  AdapterEntry* b = virt(5, QOS_BY_BANDWIDTH, 40);
  AdapterEntry* t = virt(7, QOS_BY_BANDWIDTH, 10);
  t->QoSBwType = QOS_BW_PERCENTAGE;
  int adjusted = 0;
  // 40 + 40 + 50 is 30 over the maximum, so the two other ports give 15 each and end at 25.
  EXPECT_EQ(AutoAdjustAndUpdateQoS(t, QOS_BY_BANDWIDTH, 50, &adjusted), 0);
  EXPECT_EQ(adjusted, 1);
  EXPECT_EQ(a->QoSVal, 25);
  EXPECT_EQ(b->QoSVal, 25);
  EXPECT_EQ(t->QoSVal, 50);
  EXPECT_EQ(GetMaxQoSBandWidthValue(t->WWPN, QOS_BY_BANDWIDTH), 100);
  // A refused value must leave the 50 committed by the call before.
  EXPECT_EQ(AutoAdjustAndUpdateQoS(t, QOS_BY_BANDWIDTH, 101, &adjusted), QOS_STATUS_BAD_PERCENT);
  EXPECT_EQ(t->QoSVal, 50);
}

TEST_F(QoSAdapterTest, RefusalsBeforeAndAfterLookup) {
  AdapterEntry* a = virt(2, QOS_BY_BANDWIDTH, 40);
  // A copy that is never added to the adapter list, with a port name that no listed port has.
  AdapterEntry stranger = *a;
  stranger.WWPN[7] = 0x77;
  int adjusted = 0;
  // The value is checked before the port is looked up: -1 gets its own status although the port is
  // unknown, and 5 gets as far as the failed lookup.
  EXPECT_EQ(AutoAdjustAndUpdateQoS(&stranger, QOS_BY_BANDWIDTH, -1, &adjusted), QOS_STATUS_NEGATIVE_VALUE);
  EXPECT_EQ(AutoAdjustAndUpdateQoS(&stranger, QOS_BY_BANDWIDTH, 5, &adjusted), -1);
  EXPECT_EQ(AutoAdjustAndUpdateQoS(nullptr, QOS_BY_BANDWIDTH, 5, &adjusted), -1);
  EXPECT_EQ(ValidateQoSTypeAndValue(stranger.WWPN, QOS_BY_BANDWIDTH, 5, &adjusted), QOS_STATUS_NOT_IN_MASTER);
  EXPECT_EQ(ValidateQoSTypeAndValue(a->WWPN, 2, 5, &adjusted), QOS_STATUS_BAD_TYPE);
  EXPECT_EQ(ValidateQoSTypeAndValue(a->WWPN, QOS_BY_PRIORITY, 4, &adjusted), QOS_STATUS_BAD_PRIORITY);
  // Type -1 is accepted but changes nothing, as the two checks below confirm.
  EXPECT_EQ(ValidateQoSTypeAndValue(a->WWPN, -1, 4, &adjusted), 0);
  EXPECT_EQ(adjusted, 0);
  EXPECT_EQ(a->QoSVal, 40);
}

// The type belongs to the whole physical port. The named port gets its 5, and the other one's 30,
// a percentage, gives way to priority 1.
TEST_F(QoSAdapterTest, PriorityForOnePortSetsTheWholePhysicalPort) {
  AdapterEntry* a = virt(2, QOS_BY_BANDWIDTH, 20);
  AdapterEntry* b = virt(5, QOS_BY_BANDWIDTH, 30);
  int adjusted = 0;
  EXPECT_EQ(ValidateQoSTypeAndValue(a->WWPN, QOS_BY_PRIORITY, 5, &adjusted), 0);
  EXPECT_EQ(a->QoSType, QOS_BY_PRIORITY);
  EXPECT_EQ(a->QoSVal, 5);
  EXPECT_EQ(b->QoSType, QOS_BY_PRIORITY);
  EXPECT_EQ(b->QoSVal, 1);
  EXPECT_EQ(phys_->QoSType, QOS_BY_PRIORITY);
}

TEST_F(QoSAdapterTest, DeviceScanGivesTheLaterPortItsShare) {
  AdapterEntry* a = virt(2, QOS_BY_BANDWIDTH, 60);
  AdapterEntry* b = virt(5, QOS_BY_BANDWIDTH, 60);
  SDMDevice d = device();
  EXPECT_EQ(AddjustVirtualPortsQoS(&d), 0);
  // virt() sets no port number, so the 4 was taken over from phys_ during the scan.
  EXPECT_EQ(a->PortNumber, 4u);
  // The port that overflowed keeps its ask and takes the excess from the
  // earlier one.
  EXPECT_EQ(a->QoSVal, 40);
  EXPECT_EQ(b->QoSVal, 60);
  EXPECT_EQ(AddjustVirtualPortsQoS(nullptr), QOS_STATUS_NULL_ENTRY);

  // Dropping the list makes the next call build it again from the changed entries. 100 less the
  // locked 30 and 40 leaves 30.
  FreeQoSList();
  a->QoSSettingLock = 1;
  a->QoSVal = 30;
  b->QoSSettingLock = 1;
  b->QoSVal = 40;
  EXPECT_EQ(GetRemainingPercentageBW(&d), 30);
  EXPECT_EQ(GetRemainingPercentageBW(nullptr), QOS_STATUS_NULL_ENTRY);
}

}  // namespace
