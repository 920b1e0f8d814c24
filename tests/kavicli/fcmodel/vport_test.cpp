// Virtual ports in the adapter-port list: the physical port of a virtual
// port, QoS propagation, the configuration mark over a physical port's used
// slots (null, all-zero, all-0xFF and all-"0" names are unused), the refill
// of the slot table from the driver's records, the sort keys and the QoS
// texts within their buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/corestruc.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/adapterlist.h"
#include "fcmodel/list/services.h"
#include "fcmodel/list/vport.h"

namespace {

// The port-name rule of the virtual-port unit.
int wwpn_check(const std::uint8_t* w) {
  // Each flag starts true and survives only if all eight bytes match its pattern. A mixed name,
  // such as seven zero bytes and one 0xFF, clears all three and counts as used.
  bool zero = true, ones = true, text_zero = true;
  for (int i = 0; i < 8; ++i) {
    zero = zero && w[i] == 0;
    ones = ones && w[i] == 0xFF;
    text_zero = text_zero && w[i] == '0';
  }
  return zero || ones || text_zero ? 0 : 1;
}

// Only the first and last bytes vary: wwn(0x21, 0x12) is 21:00:00:1e:5a:00:00:12. The entries here
// use 0x20 for node names and 0x21 for port names.
std::array<std::uint8_t, 8> wwn(std::uint8_t kind, std::uint8_t last) { return {kind, 0, 0, 0x1e, 0x5a, 0, 0, last}; }

// The driver's virtual-port records of the test: instance -> ID -> name.
std::map<std::uint32_t, std::map<std::uint32_t, std::array<std::uint8_t, 8>>> g_records;
// Lets the refill test prove how many IDs were asked for, including those without a record.
int g_lookups = 0;

// Searches with find, since indexing the maps would create empty records as a side effect. Each
// hit returns a newly allocated block that is not kept here, so it belongs to the caller; a
// missing instance or ID gives null.
VPORT_INFO* vport_lookup(std::uint32_t instance, std::uint32_t id) {
  ++g_lookups;
  const auto port = g_records.find(instance);
  if (port == g_records.end()) return nullptr;
  const auto rec = port->second.find(id);
  if (rec == port->second.end()) return nullptr;
  auto* info = static_cast<VPORT_INFO*>(CoreZMalloc(sizeof(VPORT_INFO)));
  info->id = id;
  std::memcpy(info->wwpn, rec->second.data(), 8);
  return info;
}

// Works in floating point so that fractions survive: 40 percent of 16 is 6.4, which integer
// division would cut to 6.
float percent_to_speed(std::uint16_t percent, std::uint32_t portSpeed) {
  return static_cast<float>(percent) * static_cast<float>(portSpeed) / 100.0f;
}

// The list and the hooks are shared by the whole process, so each test starts with an empty record
// map and both hooks installed, and teardown resets them to null. The speed hook is reset as well,
// though setup does not install it.
class VPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitAdapterList();
    zvfcmodel::set_wwpn_check(wwpn_check);
    zvfcmodel::set_vport_lookup(vport_lookup);
    g_records.clear();
    g_lookups = 0;
  }
  void TearDown() override {
    RemoveAllAdaptersFromAdapterList();
    zvfcmodel::set_wwpn_check(nullptr);
    zvfcmodel::set_vport_lookup(nullptr);
    zvfcmodel::set_percent_to_speed(nullptr);
  }

  // One byte identifies an entry everywhere: it ends both names and is also the adapter number. In
  // these tests type 1 is a physical port and type 3 a virtual one. The returned pointer refers to
  // the listed entry, which the list removal in teardown disposes of, so callers must not delete
  // it.
  static AdapterEntry* add(std::uint8_t last, std::uint16_t type, const char* serial, bool slots = false) {
    AdapterEntry* e = CreateNewAdapter();
    std::memcpy(e->WWNN, wwn(0x20, last).data(), 8);
    std::memcpy(e->WWPN, wwn(0x21, last).data(), 8);
    e->InterfaceType = type;
    e->Number = last;
    std::snprintf(e->SerialNumber, sizeof e->SerialNumber, "%s", serial);
    if (slots)
      for (std::uint8_t*& s : e->WindowsVPortArray) s = static_cast<std::uint8_t*>(CoreZMalloc(8));
    EXPECT_EQ(AddAdapterToAdapterList(e), 0);
    return e;
  }
  // Copies the names, interface type and number, so a lookup by device finds this entry. Changing
  // one of them afterwards gives a device that no longer matches.
  static SDMDevice device_of(const AdapterEntry& e) {
    SDMDevice d{};
    std::memcpy(d.DeviceNodeProperty.WWN, e.WWNN, 8);
    std::memcpy(d.DevicePortProperty.WWN, e.WWPN, 8);
    d.DeviceNodeProperty.InterfaceType = e.InterfaceType;
    d.DeviceNumber = e.Number;
    return d;
  }
  // Allocates only when the slot is null, so naming a slot twice reuses its buffer instead of
  // losing the first one.
  static void name_slot(AdapterEntry* physical, int slot, const std::uint8_t* name) {
    if (physical->WindowsVPortArray[slot] == nullptr)
      physical->WindowsVPortArray[slot] = static_cast<std::uint8_t*>(CoreZMalloc(8));
    std::memcpy(physical->WindowsVPortArray[slot], name, 8);
  }
};

TEST_F(VPortTest, TheFirstPhysicalPortOfTheAdapterServesEveryVirtualPort) {
  AdapterEntry* p1 = add(0x01, 1, "SN-A");
  AdapterEntry* p2 = add(0x02, 1, "SN-A");
  AdapterEntry* v2 = add(0x12, 3, "SN-A");
  AdapterEntry* other = add(0x00, 1, "SN-B");
  AdapterEntry* lower = add(0x03, 3, "sn-a");
  // The other virtual port keeps ID 0, the same as the physical ports, which makes the search for
  // ID 0 below meaningful.
  v2->vPortId = 5;
  EXPECT_EQ(FindPhysicalAdapterEntryByVirtualPortInAdapterList(v2), p1);
  EXPECT_EQ(FindPhysicalAdapterEntryByVirtualPortInAdapterList(p2), p1) << "the instance takes no part";
  // The only physical port with its serial is its own answer.
  EXPECT_EQ(FindPhysicalAdapterEntryByVirtualPortInAdapterList(other), other);
  EXPECT_EQ(FindPhysicalAdapterEntryByVirtualPortInAdapterList(lower), nullptr) << "serials match case-sensitively";
  EXPECT_EQ(FindPhysicalAdapterEntryByVirtualPortInAdapterList(nullptr), nullptr);
  EXPECT_EQ(FindVirtualPortInAdapterListByVPortID(5), v2);
  EXPECT_EQ(FindVirtualPortInAdapterListByVPortID(0), lower) << "virtual ports only: physical ports carry ID 0 too";
  EXPECT_EQ(FindVirtualPortInAdapterListByVPortID(6), nullptr);

  // The device of the physical entry comes from the device database.
  InitDeviceList();
  // Only the port name is filled in, and it is that of p1. The virtual port therefore has to be
  // resolved to p1 first, and p1's name then looked up among the devices; no device carries the
  // name of the SN-B port.
  SDMDevice* d = CreateNewDevice();
  std::memcpy(d->DevicePortProperty.WWN, p1->WWPN, 8);
  ASSERT_EQ(AddDeviceToDeviceList(d), 0);
  EXPECT_EQ(FindPhysicalPortByVirtualPortInAdapterList(v2), d);
  EXPECT_EQ(FindPhysicalPortByVirtualPortInAdapterList(other), nullptr);
  EXPECT_EQ(FindPhysicalPortByVirtualPortInAdapterList(nullptr), nullptr);
  // The fixture empties only the adapter list, so the device list has to be cleared here.
  RemoveAllDevicesFromDeviceList();
}

TEST_F(VPortTest, QosTypeGoesToThePhysicalPortOfTheSameDomainAndArea) {
  AdapterEntry* p1 = add(0x01, 1, "SN-A");
  AdapterEntry* p2 = add(0x02, 1, "SN-A");
  const std::uint8_t id1[3] = {0x01, 0x04, 0x00};
  const std::uint8_t id2[3] = {0x01, 0x05, 0x00};
  std::memcpy(p1->PortID, id1, 3);
  std::memcpy(p2->PortID, id2, 3);
  AdapterEntry* v = add(0x12, 3, "SN-A");
  // The first two bytes, 01 and 05, match p2 and not p1. The last byte differs from both, so it
  // must take no part in the match.
  const std::uint8_t vid[3] = {0x01, 0x05, 0x03};
  std::memcpy(v->PortID, vid, 3);
  v->QoSType = 1;
  v->QoSBwType = 2;
  v->QoSVal = 30;
  // Starts from a value that is neither 0 nor the virtual port's 30, so the reset is visible and a
  // plain copy would be caught.
  p2->QoSVal = 9;
  EXPECT_EQ(UpdatePhysicalAdapterEntryByVirtualPortInAdapterList(v), p2);
  EXPECT_EQ(p2->QoSType, 1);
  EXPECT_EQ(p2->QoSBwType, 2);
  EXPECT_EQ(p2->QoSVal, 0) << "bandwidth resets the value";
  EXPECT_EQ(p1->QoSType, 0);
  v->QoSType = 0;
  EXPECT_EQ(UpdatePhysicalAdapterEntryByVirtualPortInAdapterList(v), p2);
  EXPECT_EQ(p2->QoSVal, 1) << "priority sets it to 1";
  // Area 06 belongs to neither physical port, so there is nothing to update even though the serial
  // still matches.
  v->PortID[1] = 0x06;
  EXPECT_EQ(UpdatePhysicalAdapterEntryByVirtualPortInAdapterList(v), nullptr);
  EXPECT_EQ(UpdatePhysicalAdapterEntryByVirtualPortInAdapterList(nullptr), nullptr);
}

TEST_F(VPortTest, ConfigStatusIsSetFromTheValueOrToggled) {
  AdapterEntry* v = add(0x12, 3, "SN-A");
  AdapterEntry* prev = v->prev;
  // A full copy serves as the caller's entry. It shares no slot buffers with the listed one, which
  // was added without any.
  AdapterEntry change = *v;
  change.QoSVal = 44;
  change.next = change.prev = nullptr;
  change.ConfigStatus = 2;
  // With use set, the status takes the low byte of the value, so 0x105 becomes 5. With use clear,
  // the value 7 is ignored and the status toggles, from 0 to 1 and back to 0.
  const struct {
    int value, use, expected;
  } steps[] = {{0x105, 1, 0x05}, {0, 1, 0}, {7, 0, 1}, {7, 0, 0}};
  for (const auto& s : steps) {
    EXPECT_EQ(UpdateAdapterEntryNodeInAdapterList(&change, s.value, s.use), 0);
    EXPECT_EQ(v->ConfigStatus, s.expected) << s.value << "/" << s.use;
    // Keeps both entries at the same status before the next step, so a toggle has a single
    // starting point.
    change.ConfigStatus = v->ConfigStatus;
  }
  EXPECT_EQ(v->QoSVal, 44) << "every field copied";
  EXPECT_EQ(v->prev, prev) << "but the links kept";
  // A listed 2 toggles to 0, listed through the entry itself.
  v->ConfigStatus = 2;
  // Source and destination are the same entry here, so the status has to come through a copy onto
  // itself.
  EXPECT_EQ(UpdateAdapterEntryNodeInAdapterList(v, 0, 0), 0);
  EXPECT_EQ(v->ConfigStatus, 0);
  // A caller's entry with slot buffers of its own: each entry keeps and
  // frees its own (the sanitizer lane sees a buffer lost or freed twice).
  AdapterEntry* copy = CreateNewAdapter();
  *copy = *v;
  // The assignment also copied the links of the listed entry, but this copy is in no list and is
  // deleted on its own below.
  copy->next = copy->prev = nullptr;
  copy->WindowsVPortArray[3] = static_cast<std::uint8_t*>(CoreZMalloc(8));
  v->WindowsVPortArray[3] = static_cast<std::uint8_t*>(CoreZMalloc(8));
  // Remembers the listed buffer, so that an update which took over the caller's pointer would
  // show.
  std::uint8_t* listed_slot = v->WindowsVPortArray[3];
  EXPECT_EQ(UpdateAdapterEntryNodeInAdapterList(copy, 1, 1), 0);
  EXPECT_EQ(v->WindowsVPortArray[3], listed_slot);
  EXPECT_EQ(v->ConfigStatus, 1);
  // Frees the copy's slot buffer. The listed entry's own buffer stays until the list is emptied in
  // teardown.
  DeleteAdapter(copy);
  v->ConfigStatus = 0;

  // One changed byte in the port name is enough to leave the update without a matching entry.
  change.WWPN[0] = 0x99;
  EXPECT_EQ(UpdateAdapterEntryNodeInAdapterList(&change, 1, 1), 0) << "no match changes nothing";
  EXPECT_EQ(v->ConfigStatus, 0);
  EXPECT_EQ(UpdateAdapterEntryNodeInAdapterList(nullptr, 1, 1), 8);
}

TEST_F(VPortTest, OnlyUsedSlotsNamingListedEntriesCount) {
  AdapterEntry* physical = add(0x01, 1, "SN-A");
  AdapterEntry* v1 = add(0x11, 3, "SN-A");
  AdapterEntry* v2 = add(0x12, 3, "SN-A");
  AdapterEntry* unnamed = add(0x13, 3, "SN-A");  // in no slot
  const std::uint8_t zero[8] = {};
  std::uint8_t ones[8];
  std::memset(ones, 0xFF, 8);
  std::uint8_t text_zero[8];
  std::memset(text_zero, '0', 8);
  // The unused names come first, so a scan that stopped at the first unused slot would never reach
  // slots 40 and 125.
  name_slot(physical, 0, zero);
  name_slot(physical, 1, ones);
  name_slot(physical, 2, text_zero);
  name_slot(physical, 40, v1->WWPN);
  name_slot(physical, 125, v2->WWPN);
  name_slot(physical, 60, wwn(0x21, 0x77).data());  // a name no entry has
  // Marked although no slot names it. If entries were counted by serial alone, the first status
  // check below would return 1.
  unnamed->ConfigStatus = 1;
  const SDMDevice p = device_of(*physical);

  EXPECT_EQ(CheckAdapterEntryConfigStatusInAdapterList(&p), 0);
  EXPECT_EQ(CheckvPortConfigStatusInAdapterList(&p, 0), 0);
  // The status is a byte, so 0x101 is stored as 1 in both named entries.
  EXPECT_EQ(UpdateAllAdapterEntryNodesInAdapterList(&p, 0x101), 0);
  EXPECT_EQ(v1->ConfigStatus, 1);
  EXPECT_EQ(v2->ConfigStatus, 1);
  EXPECT_EQ(CheckAdapterEntryConfigStatusInAdapterList(&p), 1);
  EXPECT_EQ(CheckvPortConfigStatusInAdapterList(&p, 1), 0);
  // This check returns 1 when a named entry differs from the given status, and 0 when they all
  // agree.
  EXPECT_EQ(CheckvPortConfigStatusInAdapterList(&p, 0), 1);
  v2->ConfigStatus = 0;
  EXPECT_EQ(CheckvPortConfigStatusInAdapterList(&p, 1), 1) << "the slot 125 entry differs";
  // One marked entry is enough for this check: v1 still has status 1 while v2 is back at 0.
  EXPECT_EQ(CheckAdapterEntryConfigStatusInAdapterList(&p), 1);

  // Not a physical port's device, or no entry: nothing to look at.
  const SDMDevice v = device_of(*v1);
  EXPECT_EQ(CheckvPortConfigStatusInAdapterList(&v, 0), 0);
  EXPECT_EQ(CheckAdapterEntryConfigStatusInAdapterList(&v), 0);
  EXPECT_EQ(UpdateAllAdapterEntryNodesInAdapterList(&v, 1), 0);
  // Still a physical port's device, but its changed port name matches no listed entry.
  SDMDevice stranger = device_of(*physical);
  stranger.DevicePortProperty.WWN[7] = 0x55;
  EXPECT_EQ(CheckvPortConfigStatusInAdapterList(&stranger, 0), 0);
  EXPECT_EQ(CheckvPortConfigStatusInAdapterList(nullptr, 0), 8);
  EXPECT_EQ(CheckAdapterEntryConfigStatusInAdapterList(nullptr), 0);
  EXPECT_EQ(UpdateAllAdapterEntryNodesInAdapterList(nullptr, 0), 8);
  EXPECT_EQ(UpdateAdapterEntryVportList(v1), 0);
}

TEST_F(VPortTest, TheSlotTableIsRefilledFromTheDriversRecords) {
  AdapterEntry* physical = add(0x01, 1, "SN-A", true);
  AdapterEntry* bare = add(0x02, 1, "SN-A");  // no slot buffers
  const SDMDevice p = device_of(*physical);
  // Records are keyed by the device number, which is the last byte given to add(), so the two
  // physical ports have separate sets. The ID inside a set is also the slot index to be filled.
  g_records[p.DeviceNumber][0] = wwn(0x31, 0x00);
  g_records[p.DeviceNumber][3] = wwn(0x31, 0x03);
  g_records[p.DeviceNumber][7] = {};  // all zero: not a virtual port
  g_records[p.DeviceNumber][125] = wwn(0x31, 0x7D);
  EXPECT_EQ(UpdatePhysicalAdapterEntryVportArray(&p, physical), 0);
  // IDs 0 to 125 are each asked for once; gaps and the rejected all-zero name do not end the loop
  // early.
  EXPECT_EQ(g_lookups, 126);
  EXPECT_EQ(std::memcmp(physical->WindowsVPortArray[3], wwn(0x31, 0x03).data(), 8), 0);
  EXPECT_EQ(std::memcmp(physical->WindowsVPortArray[125], wwn(0x31, 0x7D).data(), 8), 0);
  const std::uint8_t zero[8] = {};
  EXPECT_EQ(std::memcmp(physical->WindowsVPortArray[7], zero, 8), 0);
  // No record exists for ID 4, so its buffer keeps the zeroes it was allocated with.
  EXPECT_EQ(std::memcmp(physical->WindowsVPortArray[4], zero, 8), 0);
  EXPECT_EQ(physical->vPortId, 125) << "the last one written";

  const SDMDevice b = device_of(*bare);
  g_records[b.DeviceNumber][1] = wwn(0x31, 0x01);
  EXPECT_EQ(UpdatePhysicalAdapterEntryVportArray(&b, bare), 0) << "writes only slots that have a buffer";
  EXPECT_EQ(bare->WindowsVPortArray[1], nullptr);

  // Only the device's type differs from the successful call above; the entry is still that of a
  // physical port.
  SDMDevice v = device_of(*physical);
  v.DeviceNodeProperty.InterfaceType = 3;
  EXPECT_EQ(UpdatePhysicalAdapterEntryVportArray(&v, physical), 286);
  EXPECT_EQ(UpdatePhysicalAdapterEntryVportArray(nullptr, physical), 8);
}

// The built-in name check with the driver lookup still pending: the refill
// finds no driver record and leaves the slot, whose name still counts.
TEST_F(VPortTest, BuiltInNameCheckKeepsNamedSlots) {
  zvfcmodel::set_wwpn_check(nullptr);
  zvfcmodel::set_vport_lookup(nullptr);
  AdapterEntry* physical = add(0x01, 1, "SN-A", true);
  AdapterEntry* v = add(0x11, 3, "SN-A");
  // Filled before the refill, so a refill that cleared slots without a driver record would turn
  // the first status check below into 0.
  name_slot(physical, 0, v->WWPN);
  v->ConfigStatus = 1;
  const SDMDevice p = device_of(*physical);
  EXPECT_EQ(UpdatePhysicalAdapterEntryVportArray(&p, physical), 0);
  EXPECT_EQ(CheckAdapterEntryConfigStatusInAdapterList(&p), 1);
  // An all-"0" name is no name.
  std::memset(physical->WindowsVPortArray[0], '0', 8);
  EXPECT_EQ(CheckAdapterEntryConfigStatusInAdapterList(&p), 0);
}

TEST(VPortSort, EachKeySortsAscending) {
  // Name and area vary one byte each, so the order under a text key depends on that byte alone.
  const auto summary = [](std::uint32_t instance, std::uint32_t id, std::uint8_t name, std::uint8_t area) {
    VPortSummary s{};
    s.Instance = instance;
    s.VPortId = id;
    s.PortName[0] = 0x21;
    s.PortName[7] = name;
    s.PortId[0] = 0x01;
    s.PortId[1] = area;
    return s;
  };
  // The rows start out of order for every key, so a sort that does nothing cannot pass.
  const VPortSummary base[4] = {summary(3, 0xFFFFFFF0, 0xA0, 0x02), summary(1, 2, 0x0B, 0x10),
                                summary(4, 1, 0x0A, 0x01), summary(2, 7, 0xFF, 0x0F)};
  // Traced by instance: names end in 0A, 0B, A0, FF for 4, 1, 3, 2; areas are 01, 02, 0F, 10 for
  // 4, 3, 2, 1; and IDs as signed numbers are -16, 1, 2, 7 for 3, 4, 1, 2.
  const struct {
    int key;
    std::vector<std::uint32_t> instances;
  } cases[] = {
      {1, {4, 1, 3, 2}},  // port-name texts
      {2, {4, 3, 2, 1}},  // port-ID texts
      {3, {3, 4, 1, 2}},  // signed differences: 0xFFFFFFF0 is -16
      {7, {1, 2, 3, 4}},  // any other key: instance
      {0, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    VPortSummary a[4];
    // Every key sorts a fresh copy. Reusing the array would let key 0 pass on the order left by
    // key 7.
    std::memcpy(a, base, sizeof a);
    SortVirtualPortArray(a, 4, c.key);
    std::vector<std::uint32_t> got;
    for (const VPortSummary& s : a) got.push_back(s.Instance);
    EXPECT_EQ(got, c.instances) << "key " << c.key;
  }
  // A null array and a count of 0 have no result to compare; the calls only have to return.
  SortVirtualPortArray(nullptr, 4, 1);
  VPortSummary one = base[0];
  SortVirtualPortArray(&one, 0, 1);

  AdapterEntry x{};
  // The first byte decides: 0x21 beats 0x20 even though the other name ends in 0xFF.
  AdapterEntry y{};
  x.WWPN[0] = 0x21;
  y.WWPN[0] = 0x20;
  y.WWPN[7] = 0xFF;
  EXPECT_GT(CompareAdapterEntryWWPN(&x, &y), 0);
  EXPECT_LT(CompareAdapterEntryWWPN(&y, &x), 0);
  EXPECT_EQ(CompareAdapterEntryWWPN(&x, &x), 0);
}

TEST(QosTexts, WordsAndValuesWithinTheirBuffers) {
  // These tests have no fixture, so the speed hook is installed here and must be reset by hand
  // after the loop.
  zvfcmodel::set_percent_to_speed(percent_to_speed);
  // Type 0 is a priority and type 1 a bandwidth, where form 1 prints the percentage and form 2 a
  // rate. 50 percent of 1 Gb/s is 0.5, printed as 500.00 Mbps; 25 percent of 4 is exactly 1 and
  // stays in Gbps, as does a rate of 0. For 0x10001 the low 16 bits are 1, so it is a bandwidth.
  const struct {
    const char* what;
    int type, form, value;
    std::uint32_t speed;
    const char* text;
  } values[] = {
      {"low", 0, 0, 1, 8, "[Low]"},
      {"medium", 0, 0, 3, 8, "[Medium]"},
      {"high", 0, 0, 5, 8, "[High]"},
      {"any other priority", 0, 0, 2, 8, "[High]"},
      {"percent", 1, 1, 40, 8, "[40%]"},
      {"rate below 1 Gb/s", 1, 2, 50, 1, "[500.00 Mbps]"},
      {"rate of 0", 1, 2, 0, 8, "[0.00 Gbps]"},
      {"rate of 1", 1, 2, 25, 4, "[1.00 Gbps]"},
      {"rate above", 1, 2, 40, 16, "[6.40 Gbps]"},
      {"type read as 16 bits", 0x10001, 1, 12, 8, "[12%]"},
      {"other type", 2, 2, 40, 8, "[Unspecified]"},
  };
  for (const auto& v : values) {
    char buffer[32];
    // Filled with a non-zero byte, so the zero expected in the last position can come only from
    // the call.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(GetAdapterQoSValue(v.type, v.form, v.value, v.speed, buffer, sizeof buffer), buffer);
    EXPECT_STREQ(buffer, v.text) << v.what;
    EXPECT_EQ(buffer[sizeof buffer - 1], '\0') << v.what << ": the whole buffer is cleared";
  }
  zvfcmodel::set_percent_to_speed(nullptr);

  char b[16];
  EXPECT_STREQ(GetAdapterQoSType(0, b, sizeof b), "[Priority]");
  EXPECT_STREQ(GetAdapterQoSType(1, b, sizeof b), "[Bandwidth]");
  EXPECT_STREQ(GetAdapterQoSType(-1, b, sizeof b), "[Unspecified]");
  EXPECT_STREQ(GetAdapterLock(1, b, sizeof b), "[Locked]");
  EXPECT_STREQ(GetAdapterLock(0x10000, b, sizeof b), "[Unlocked]") << "flags read as 16 bits";
  EXPECT_STREQ(GetAdapterEnable(3, b, sizeof b), "[Enabled]");
  EXPECT_STREQ(GetAdapterEnable(0, b, sizeof b), "[Disabled]");

  char small[8];
  std::memset(small, 'x', sizeof small);
  // The size given is smaller than the array, leaving three bytes as a guard. The text is cut to
  // four characters so that the terminator fits within the five.
  EXPECT_EQ(GetAdapterQoSType(0, small, 5), small);
  // Both strings are built with an explicit length so that the terminator takes part in the
  // comparison.
  EXPECT_EQ(std::string(small, 5), std::string("[Pri\0", 5));
  EXPECT_EQ(std::string(small + 5, 3), "xxx") << "nothing beyond the size";
  // Each function returns the buffer it was given, so a null buffer comes back as null even with a
  // non-zero size.
  EXPECT_EQ(GetAdapterQoSType(0, nullptr, 5), nullptr);
  EXPECT_EQ(GetAdapterQoSValue(0, 0, 1, 8, nullptr, 5), nullptr);
  EXPECT_EQ(GetAdapterLock(0, nullptr, 5), nullptr);
  EXPECT_EQ(GetAdapterEnable(0, nullptr, 5), nullptr);
}

}  // namespace
