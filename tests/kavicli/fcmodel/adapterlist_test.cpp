// The adapter-port list: the order of inserts (port-name texts, reversed for
// two K7X or two Birch physical ports, equal texts after), refused
// duplicates that stay the caller's, appends that take the slot buffers over
// (the sanitizer lane's leak and double-free checks see a buffer freed twice
// or never), removal at every place, and the lookups and updates.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/corestruc.h"
#include "core/pending_engine.h"
#include "fcmodel/devicedb.h"
#include "fc_hosts.h"
#include "fcmodel/devicedbinit.h"
#include "fcmodel/list/adapterlist.h"
#include "wwn_text.h"

namespace {

struct Name {
  std::uint8_t b[8];
};

Name name_of(const char* text) {
  Name n{};
  const zvtest::Wwn w = zvtest::wwn(text);
  std::memcpy(n.b, w.data(), sizeof n.b);
  return n;
}

std::string text_of(const std::uint8_t* b) { return zvtest::wwn_text(b); }

// The caller owns the entry until AddAdapterToAdapterList returns 0. The defaults give entries the
// same node name and serial number, so two of them differ by port name alone unless a test says
// otherwise.
AdapterEntry* entry(const char* wwpn, std::uint16_t deviceId = 0x2532, std::uint16_t type = 1,
                    const char* wwnn = "20:00:00:00:00:00:00:01", const char* serial = "SN-1") {
  AdapterEntry* e = CreateNewAdapter();
  std::memcpy(e->WWPN, name_of(wwpn).b, 8);
  std::memcpy(e->WWNN, name_of(wwnn).b, 8);
  e->DeviceID = deviceId;
  e->InterfaceType = type;
  std::snprintf(e->SerialNumber, sizeof e->SerialNumber, "%s", serial);
  return e;
}

// The port names in list order, after checking that every link agrees with
// the head: forward and backward walks, count and both ends.
std::vector<std::string> listed() {
  const AdapterEntryList* list = GetAdapterList();
  std::vector<std::string> out;
  const AdapterEntry* prev = nullptr;
  for (const AdapterEntry* e = list->firstDevice; e != nullptr; e = e->next) {
    EXPECT_EQ(e->prev, prev) << "prev link of " << text_of(e->WWPN);
    out.push_back(text_of(e->WWPN));
    prev = e;
  }
  // For an empty list the walk leaves prev null, so lastDevice has to be null as well.
  EXPECT_EQ(list->lastDevice, prev) << "lastDevice";
  EXPECT_EQ(list->count, out.size()) << "count";
  EXPECT_EQ(GetCountOfEntryInAdapterList(), static_cast<int>(out.size()));
  return out;
}

// Only the two names and the interface type are carried over. The link and the remaining fields
// stay zero, and tests set NumberOfPorts themselves where it matters.
SDMDevice device_of(const AdapterEntry& e) {
  SDMDevice d{};
  std::memcpy(d.DeviceNodeProperty.WWN, e.WWNN, 8);
  std::memcpy(d.DevicePortProperty.WWN, e.WWPN, 8);
  d.DeviceNodeProperty.InterfaceType = e.InterfaceType;
  return d;
}

// Tests may leave their entries listed, because TearDown removes them and checks that the head and
// count are reset. An entry that was refused or never added is not reached by this and must be
// freed by the test.
class AdapterListTest : public ::testing::Test {
 protected:
  void SetUp() override { InitAdapterList(); }
  void TearDown() override {
    EXPECT_EQ(RemoveAllAdaptersFromAdapterList(), 0);
    EXPECT_EQ(GetAdapterList()->firstDevice, nullptr);
    EXPECT_EQ(GetAdapterList()->count, 0u);
  }
};

// The three texts differ in the last byte only and ascend, so their plain text order is k01, k02,
// k03.
constexpr const char* k01 = "50:01:02:03:04:05:06:01";
constexpr const char* k02 = "50:01:02:03:04:05:06:02";
constexpr const char* k03 = "50:01:02:03:04:05:06:03";

// Whether the order is reversed depends on both entries being compared: they must be of the same
// family and neither may be virtual. A K7X port next to a Birch port, or next to a virtual K7X
// port, keeps the ordinary order.
TEST_F(AdapterListTest, OrderedInsertByPortNameReversedForTwoK7XOrTwoBirchPhysicalPorts) {
  const struct {
    const char* what;
    std::uint16_t first_id, second_id;
    // As the row labels show, type 1 is a physical port, 3 a virtual one and 4 an FCoE one; FCoE
    // ports are reversed like physical ones.
    std::uint16_t first_type, second_type;
    std::vector<std::string> expected;
  } cases[] = {
      {"ordinary ports", 0x2532, 0x2532, 1, 1, {k01, k02}},
      {"two K7X physical ports", 0x8021, 0x8020, 1, 1, {k02, k01}},
      {"two Birch physical ports", 0x8031, 0x2831, 1, 1, {k02, k01}},
      {"a K7X port and a Birch port", 0x8021, 0x8031, 1, 1, {k01, k02}},
      {"two K7X ports, one virtual", 0x8021, 0x8021, 1, 3, {k01, k02}},
      {"two Birch FCoE ports", 0x8031, 0x8031, 4, 4, {k02, k01}},
  };
  for (const auto& c : cases) {
    // Added ...:02 first, then ...:01; and the other way round.
    for (bool reversed : {false, true}) {
      InitAdapterList();
      // The device IDs follow the order of adding, not the names, so the second round also swaps
      // which name has which ID. In the K7X row k02 is first added as 0x8021 and then, in the
      // other round, as 0x8020; both times it must end up ahead of k01.
      AdapterEntry* a = entry(reversed ? k01 : k02, c.first_id, c.first_type);
      AdapterEntry* b = entry(reversed ? k02 : k01, c.second_id, c.second_type);
      ASSERT_EQ(AddAdapterToAdapterList(a), 0);
      ASSERT_EQ(AddAdapterToAdapterList(b), 0);
      EXPECT_EQ(listed(), c.expected) << c.what << (reversed ? " (added the other way)" : "");
      // The list is emptied before the next round calls InitAdapterList, so no entry of this round
      // is left without an owner.
      RemoveAllAdaptersFromAdapterList();
    }
  }
}

TEST_F(AdapterListTest, InsertsAtTheHeadInTheMiddleAndAtTheEnd) {
  // The order of adding reaches each place once or more: 02 into the empty list, 04 at the end, 01
  // at the head, 03 between 02 and 04, and 05 at the end again.
  ASSERT_EQ(AddAdapterToAdapterList(entry(k02)), 0);
  ASSERT_EQ(AddAdapterToAdapterList(entry("50:01:02:03:04:05:06:04")), 0);
  ASSERT_EQ(AddAdapterToAdapterList(entry(k01)), 0);
  ASSERT_EQ(AddAdapterToAdapterList(entry(k03)), 0);
  ASSERT_EQ(AddAdapterToAdapterList(entry("50:01:02:03:04:05:06:05")), 0);
  EXPECT_EQ(listed(), (std::vector<std::string>{k01, k02, k03, "50:01:02:03:04:05:06:04", "50:01:02:03:04:05:06:05"}));
}

TEST_F(AdapterListTest, EqualPortNameTextsGoAfterTheEntriesAlreadyThere) {
  // Same port name, other node names: not duplicates.
  AdapterEntry* first = entry(k02, 0x2532, 1, "20:00:00:00:00:00:00:01");
  AdapterEntry* second = entry(k02, 0x2532, 1, "20:00:00:00:00:00:00:02");
  AdapterEntry* third = entry(k02, 0x2532, 1, "20:00:00:00:00:00:00:03");
  ASSERT_EQ(AddAdapterToAdapterList(first), 0);
  // k03 goes in before the other two, so second and third have to be placed in the middle, behind
  // their equals but ahead of a larger name; a plain append would fail here.
  ASSERT_EQ(AddAdapterToAdapterList(entry(k03)), 0);
  ASSERT_EQ(AddAdapterToAdapterList(second), 0);
  ASSERT_EQ(AddAdapterToAdapterList(third), 0);
  // Called for its link and count checks; the returned texts could not tell the three equal names
  // apart, so the pointers are compared below.
  listed();
  const AdapterEntryList* list = GetAdapterList();
  EXPECT_EQ(list->firstDevice, first);
  EXPECT_EQ(first->next, second);
  EXPECT_EQ(second->next, third);
  EXPECT_EQ(third->next, list->lastDevice);
}

TEST_F(AdapterListTest, ADuplicateIsRefusedAndStaysTheCallers) {
  AdapterEntry* kept = entry(k01);
  ASSERT_EQ(AddAdapterToAdapterList(kept), 0);
  AdapterEntry* again = entry(k01);
  // The buffer shows that a refusal neither frees nor adopts what the entry holds: a release by
  // the list would make the DeleteAdapter below free it a second time.
  again->WindowsVPortArray[5] = static_cast<std::uint8_t*>(CoreZMalloc(8));
  EXPECT_EQ(AddAdapterToAdapterList(again), -1);
  EXPECT_EQ(AddNewAdapterToAdapterList(again), -1);
  EXPECT_EQ(listed(), std::vector<std::string>{k01});
  // The lookup must give the first entry, which shows that the refused one did not replace it.
  EXPECT_EQ(FindAdapterInAdapterListByWWN(again->WWPN), kept);
  // The caller still owns the refused entry and its buffer.
  EXPECT_EQ(DeleteAdapter(again), 0);
  EXPECT_EQ(AddAdapterToAdapterList(nullptr), -1);
  EXPECT_EQ(AddNewAdapterToAdapterList(nullptr), -1);
  // Null is answered with 8 here, while the two add functions answer -1.
  EXPECT_EQ(DeleteAdapter(nullptr), 8);
}

// AddNewAdapterToAdapterList lists a copy of the record, unlike AddAdapterToAdapterList, which
// links the caller's entry itself. After a successful append the caller still has a record to
// free.
TEST_F(AdapterListTest, AnAppendedCopyTakesTheSlotBuffersOver) {
  AdapterEntry* mine = entry(k01);
  mine->WindowsVPortArray[0] = static_cast<std::uint8_t*>(CoreZMalloc(8));
  mine->WindowsVPortArray[125] = static_cast<std::uint8_t*>(CoreZMalloc(8));
  std::memcpy(mine->WindowsVPortArray[125], name_of(k03).b, 8);
  ASSERT_EQ(AddNewAdapterToAdapterList(mine), 0);
  const AdapterEntry* copy = GetAdapterList()->firstDevice;
  ASSERT_NE(copy, mine);
  // Equal pointers mean the buffers moved and were not duplicated. That is why the record is
  // released with CoreFree: DeleteAdapter would free buffers the list now owns.
  EXPECT_EQ(copy->WindowsVPortArray[125], mine->WindowsVPortArray[125]);
  EXPECT_EQ(copy->next, nullptr);
  EXPECT_EQ(copy->prev, nullptr);
  // Only the record is the caller's now; the list frees the buffers once.
  CoreFree(mine);
}

TEST_F(AdapterListTest, AnAppendAfterAnOrderedInsertAtTheEndGoesLast) {
  ASSERT_EQ(AddAdapterToAdapterList(entry(k01)), 0);
  ASSERT_EQ(AddAdapterToAdapterList(entry(k03)), 0);
  AdapterEntry* mine = entry(k02);
  // An append ignores the port name, so k02 lands after k03 and the list is no longer sorted.
  ASSERT_EQ(AddNewAdapterToAdapterList(mine), 0);
  CoreFree(mine);
  EXPECT_EQ(listed(), (std::vector<std::string>{k01, k03, k02}));
  // An ordered insert still walks the whole list by name.
  ASSERT_EQ(AddAdapterToAdapterList(entry("50:01:02:03:04:05:06:00")), 0);
  // The new name is smaller than k01 and becomes the head; the insert does not re-sort the entries
  // behind it, and k02 stays last.
  EXPECT_EQ(listed(), (std::vector<std::string>{"50:01:02:03:04:05:06:00", k01, k03, k02}));
}

TEST_F(AdapterListTest, RemovesTheEntryWithBothNamesWhereverItStands) {
  // 0, 1 and 2 remove the head, the middle and the last entry, the three cases in which different
  // links have to be mended.
  for (int which = 0; which < 3; ++which) {
    InitAdapterList();
    const char* names[3] = {k01, k02, k03};
    for (const char* n : names) {
      AdapterEntry* e = entry(n);
      // A filled slot makes each removal release a buffer too, not just the record.
      e->WindowsVPortArray[7] = static_cast<std::uint8_t*>(CoreZMalloc(8));
      ASSERT_EQ(AddAdapterToAdapterList(e), 0);
    }
    // The probe is a separate entry with the same names, so removal goes by names and not by
    // address. It stays the caller's and is freed below.
    AdapterEntry* probe = entry(names[which]);
    EXPECT_EQ(DeleteAdapterNodeFromAdapterList(probe), 0);
    EXPECT_EQ(DeleteAdapterNodeFromAdapterList(probe), -1) << "removed once";
    std::vector<std::string> rest;
    for (int i = 0; i < 3; ++i)
      if (i != which) rest.push_back(names[i]);
    EXPECT_EQ(listed(), rest) << "removing entry " << which;
    // Same port name, other node name: not the listed entry.
    AdapterEntry* other = entry(names[(which + 1) % 3], 0x2532, 1, "20:00:00:00:00:00:00:09");
    // The port name used is that of a neighbour still listed: with which at 2, (2 + 1) % 3 picks
    // k01. Only the node name differs, so a match on the port name alone would remove a live
    // entry.
    EXPECT_EQ(DeleteAdapterNodeFromAdapterList(other), -1);
    DeleteAdapter(other);
    DeleteAdapter(probe);
    RemoveAllAdaptersFromAdapterList();
  }
  EXPECT_EQ(DeleteAdapterNodeFromAdapterList(nullptr), -1);
}

TEST_F(AdapterListTest, LookupsByNamesAnswerTheFirstMatch) {
  // Both entries share a node name, so a lookup that compared only node names would stop at a when
  // b is wanted.
  AdapterEntry* a = entry(k01, 0x2532, 1, "20:00:00:00:00:00:00:01");
  AdapterEntry* b = entry(k02, 0x2532, 1, "20:00:00:00:00:00:00:01");
  ASSERT_EQ(AddAdapterToAdapterList(a), 0);
  ASSERT_EQ(AddAdapterToAdapterList(b), 0);

  AdapterEntry* probe = entry(k02);
  // The result only says that a match exists; changes made through it would not reach the listed
  // entry.
  EXPECT_EQ(FindAdapterInAdapterList(probe), probe) << "the caller's own entry, not the listed one";
  AdapterEntry* stranger = entry(k02, 0x2532, 1, "20:00:00:00:00:00:00:07");
  EXPECT_EQ(FindAdapterInAdapterList(stranger), nullptr);
  EXPECT_EQ(FindAdapterInAdapterList(nullptr), nullptr);

  SDMDevice d = device_of(*b);
  EXPECT_EQ(FindAdapterInAdapterListBySDMDevice(&d), b);
  d.DeviceNodeProperty.WWN[7] = 9;
  EXPECT_EQ(FindAdapterInAdapterListBySDMDevice(&d), nullptr) << "both names count";
  EXPECT_EQ(FindAdapterInAdapterListBySDMDevice(nullptr), nullptr);

  // This lookup takes a port name alone, so among entries with equal port names it could not tell
  // the node names apart.
  EXPECT_EQ(FindAdapterInAdapterListByWWN(name_of(k01).b), a);
  EXPECT_EQ(FindAdapterInAdapterListByWWN(name_of(k03).b), nullptr);
  EXPECT_EQ(FindAdapterInAdapterListByWWN(nullptr), nullptr);
  // Neither entry was ever listed, so TearDown would not free them.
  DeleteAdapter(probe);
  DeleteAdapter(stranger);
}

TEST_F(AdapterListTest, FindAndUpdateMatchesSerialAndNamesAndRefreshesVirtualPortIdAndPosition) {
  AdapterEntry* vport = entry(k02, 0x2532, 3, "20:00:00:00:00:00:00:02", "SN-V");
  // Both start values are stale on purpose: the lookup has to overwrite 1 with the device's 17 and
  // 9 with its port index.
  vport->vPortId = 1;
  vport->PortNumber = 9;
  ASSERT_EQ(AddAdapterToAdapterList(vport), 0);
  SDMDevice d = device_of(*vport);
  d.DeviceNodeProperty.NumberOfPorts = 17;  // a virtual port's number
  EXPECT_EQ(FindAndUpdateAdapterInAdapterListBySDMDevice(&d), vport);
  EXPECT_EQ(vport->vPortId, 17);
  // The expected value comes from GetPortIndex for the same device, so the test holds the two in
  // step without fixing a number.
  EXPECT_EQ(vport->PortNumber, static_cast<std::uint32_t>(GetPortIndex(&d)));

  AdapterEntry* physical = entry(k01, 0x2532, 1, "20:00:00:00:00:00:00:01", "SN-P");
  physical->vPortId = 4;
  ASSERT_EQ(AddAdapterToAdapterList(physical), 0);
  SDMDevice p = device_of(*physical);
  p.DeviceNodeProperty.NumberOfPorts = 2;
  EXPECT_EQ(FindAndUpdateAdapterInAdapterListBySDMDevice(&p), physical);
  // The device reports 2, but NumberOfPorts is taken as an ID for virtual ports only, so 4 stays.
  EXPECT_EQ(physical->vPortId, 4) << "a physical port keeps its last virtual port's ID";
  SDMDevice none{};
  EXPECT_EQ(FindAndUpdateAdapterInAdapterListBySDMDevice(&none), nullptr);
  EXPECT_EQ(FindAndUpdateAdapterInAdapterListBySDMDevice(nullptr), nullptr);
}

TEST_F(AdapterListTest, TheEngineDeviceOfAnEntry) {
  AdapterEntry* e = entry(k02);
  ASSERT_EQ(AddAdapterToAdapterList(e), 0);
  SDMDevice other = device_of(*e);
  // The wrong device has the same port name and stands first in the list, so a search that skipped
  // the node name would return it.
  other.DeviceNodeProperty.WWN[0] = 0x10;
  SDMDevice mine = device_of(*e);
  SDMDeviceList* list = GetMyDeviceList();
  // The engine's device list is shared and is about to point at locals of this test. It has to be
  // restored before they go out of scope; the checks in between are EXPECT, which do not leave the
  // function early.
  const SDMDeviceList saved = *list;
  other.next = &mine;
  *list = SDMDeviceList{2, &other, &mine};
  EXPECT_EQ(FindDeviceInDeviceListByAdapterEntry(e), &mine);
  EXPECT_EQ(FindDeviceInDeviceListByAdapterEntry(nullptr), nullptr);
  *list = saved;
}

TEST_F(AdapterListTest, DetectsAnEnabledEntry) {
  EXPECT_EQ(DetectSupportedAdapter(), 0);
  ASSERT_EQ(AddAdapterToAdapterList(entry(k01)), 0);
  EXPECT_EQ(DetectSupportedAdapter(), 0);
  AdapterEntry* on = entry(k02);
  // A listed entry is not enough, since k01 with its status of zero gave 0 above; the nonzero
  // status on a later entry turns the answer to 1, so the search goes past the first entry.
  on->EnableStatus = 2;
  ASSERT_EQ(AddAdapterToAdapterList(on), 0);
  EXPECT_EQ(DetectSupportedAdapter(), 1);
}

TEST_F(AdapterListTest, UpdatesCopyTheQosFieldsPositionAndVirtualPortIdOnly) {
  AdapterEntry* listed_entry = entry(k01, 0x2532, 1, "20:00:00:00:00:00:00:01", "SN-A");
  std::strcpy(listed_entry->Description, "kept");
  ASSERT_EQ(AddAdapterToAdapterList(listed_entry), 0);
  AdapterEntry* change = entry(k01, 0x2532, 1, "20:00:00:00:00:00:00:01", "SN-A");
  change->QoSSettingEnable = 1;
  change->QoSSettingLock = 1;
  change->QoSType = 1;
  change->QoSBwType = 2;
  change->QoSVal = 40;
  change->PortNumber = 2;
  change->vPortId = 7;
  // This and the next two fields differ from the listed entry but are outside the copied set; the
  // checks below expect the old values.
  change->EnableStatus = 1;
  change->ConfigStatus = 1;
  std::strcpy(change->Description, "changed");
  // The listed entry is returned, not the argument, unlike FindAdapterInAdapterList.
  EXPECT_EQ(UpdateAdapterEntryInAdapterList(change), listed_entry);
  EXPECT_EQ(listed_entry->QoSSettingEnable, 1);
  EXPECT_EQ(listed_entry->QoSSettingLock, 1);
  EXPECT_EQ(listed_entry->QoSType, 1);
  EXPECT_EQ(listed_entry->QoSBwType, 2);
  EXPECT_EQ(listed_entry->QoSVal, 40);
  EXPECT_EQ(listed_entry->PortNumber, 2u);
  EXPECT_EQ(listed_entry->vPortId, 7);
  EXPECT_EQ(listed_entry->EnableStatus, 0u);
  EXPECT_EQ(listed_entry->ConfigStatus, 0);
  EXPECT_STREQ(listed_entry->Description, "kept");

  std::strcpy(change->SerialNumber, "sn-a");
  // Both names still match, so the serial number alone is enough to reject the update.
  EXPECT_EQ(UpdateAdapterEntryInAdapterList(change), nullptr) << "serial numbers match case-sensitively";
  EXPECT_EQ(UpdateAdapterEntryInAdapterList(nullptr), nullptr);
  // The update copied values and took no ownership, so the change record is still the test's to
  // free.
  DeleteAdapter(change);
}

TEST_F(AdapterListTest, UpdateOfADevicesEntryAndItsFlashAccessMark) {
  AdapterEntry* vport = entry(k02, 0x2532, 3);
  ASSERT_EQ(AddAdapterToAdapterList(vport), 0);
  SDMDevice v = device_of(*vport);
  v.DeviceNodeProperty.NumberOfPorts = 12;
  EXPECT_EQ(UpdateAdapterEntryList(&v), 0);
  EXPECT_EQ(vport->vPortId, 12);
  SDMDevice none{};
  // A device with zeroed names matches no entry and gets the same 8 as a null one.
  EXPECT_EQ(UpdateAdapterEntryList(&none), 8);
  EXPECT_EQ(UpdateAdapterEntryList(nullptr), 8);

  AdapterEntry* physical = entry(k01);
  ASSERT_EQ(AddAdapterToAdapterList(physical), 0);
  const SDMDevice p = device_of(*physical);
  EXPECT_EQ(UpdateFlashAccessAdapterEntry(&p, 0x55), 0);
  EXPECT_EQ(physical->FlashAccess, 0x55u);
  // The virtual port is listed and would be found by name, so the refusal comes from its type; its
  // mark stays 0.
  EXPECT_EQ(UpdateFlashAccessAdapterEntry(&v, 0x66), 8) << "only physical ports";
  EXPECT_EQ(vport->FlashAccess, 0u);
  EXPECT_EQ(UpdateFlashAccessAdapterEntry(&none, 1), 8);
  EXPECT_EQ(UpdateFlashAccessAdapterEntry(nullptr, 1), 8);
}

// Each family has two tests, one on a list entry and one on a device. They must agree for every
// ID, or the list could order ports by a different family than the one the engine sees.
TEST(AdapterFamilies, K7XAndBirchByDeviceId) {
  for (std::uint16_t id : {0x8020, 0x8021, 0x8022, 0x8023, 0x8030, 0x8031, 0x8831, 0x8032, 0x8033, 0x2031, 0x2831,
                           0x8024, 0x8034, 0x8041, 0x2532, 0x0000}) {
    AdapterEntry e{};
    e.DeviceID = id;
    SDMDevice d{};
    d.DeviceChipProperty.DeviceID = id;
    EXPECT_EQ(isK7XAdapter(&e), isK7XHBA(&d)) << std::hex << id;
    EXPECT_EQ(isBirchAdapter(&e), isBirchHBA(&d)) << std::hex << id;
  }
  AdapterEntry k7x{};
  k7x.DeviceID = 0x8022;
  // Agreement alone would also hold if both tests answered 0 throughout, so one ID is pinned to a
  // fixed answer.
  EXPECT_EQ(isK7XAdapter(&k7x), 1);
  EXPECT_EQ(isK7XAdapter(nullptr), 0);
  EXPECT_EQ(isBirchAdapter(nullptr), 0);
}

// ---- ports of a simulated host, as the engine's sort step adds them

class SimulatedOrder : public fcmodeltest::SimulatedPorts {};

TEST_F(SimulatedOrder, K7XAndBirchPairsListTheirSecondPortFirst) {
  using namespace zvsim::fixtures;
  struct Pair {
    const char* serial;
    // Null leaves the simulated adapter's profile at its default, as for the ordinary pair.
    const char* profile;
    std::uint16_t device;
    const char* slot;
    const char* wwpn[2];
  };
  const Pair pairs[] = {
      {"SN-ORD", nullptr, 0x2532, "0000:41:00", {"21:00:02:5a:1e:01:00:00", "21:00:02:5a:1e:01:00:01"}},
      {"SN-K7X", "k7x", 0x8021, "0000:42:00", {"21:00:02:5a:1e:02:00:00", "21:00:02:5a:1e:02:00:01"}},
      {"SN-BIRCH", "birch", 0x8031, "0000:43:00", {"21:00:02:5a:1e:03:00:00", "21:00:02:5a:1e:03:00:01"}},
  };
  HostDescription host;
  for (const Pair& p : pairs) {
    Adapter a(p.serial, "ZVTEST");
    a.device(p.device).pci(p.slot);
    if (p.profile != nullptr) a.set("profile", p.profile);
    for (int i = 0; i < 2; ++i) {
      std::string wwnn = p.wwpn[i];
      // The text begins with 21, so changing its second character gives a node name beginning with
      // 20 and otherwise equal to the port name.
      wwnn[1] = '0';
      a.add(Function::fc(std::string(p.serial) + std::to_string(i), wwnn, p.wwpn[i]));
    }
    host.add(a);
  }
  // The ports are attached by the same names as the functions above: serial number plus 0 or 1.
  for (const Pair& p : pairs) host.fc_port(std::string(p.serial) + "0").fc_port(std::string(p.serial) + "1");
  use(host);
  fcmodeltest::Capture quiet;
  ASSERT_EQ(CoreInitializeDevices(), 0);
  quiet.take();
  // Three adapters with two functions each; a smaller number would make the order check below
  // misleading.
  ASSERT_EQ(fcmodeltest::devices().size(), 6u);

  InitAdapterList();
  for (SDMDevice* d : fcmodeltest::devices()) {
    AdapterEntry* e = CreateNewAdapter();
    e->Number = d->DeviceNumber;
    std::memcpy(e->WWNN, d->DeviceNodeProperty.WWN, 8);
    std::memcpy(e->WWPN, d->DevicePortProperty.WWN, 8);
    // The family comes from DeviceID and the physical or virtual state from InterfaceType, so the
    // insert cannot pick the order without these two and the port name.
    e->DeviceID = d->DeviceChipProperty.DeviceID;
    e->InterfaceType = d->DeviceNodeProperty.InterfaceType;
    ASSERT_EQ(AddAdapterToAdapterList(e), 0);
  }
  // The ordinary pair keeps its order. The K7X and Birch pairs are each turned round within
  // themselves, while the pairs still follow one another by name: 01, 02, 03 in the sixth byte.
  EXPECT_EQ(listed(), (std::vector<std::string>{pairs[0].wwpn[0], pairs[0].wwpn[1], pairs[1].wwpn[1],
                                                pairs[1].wwpn[0], pairs[2].wwpn[1], pairs[2].wwpn[0]}));
  // This fixture is not AdapterListTest, so no TearDown shown here empties the list; the test does
  // it itself.
  RemoveAllAdaptersFromAdapterList();
}

}  // namespace
