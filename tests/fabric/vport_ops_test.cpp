// Virtual port lookups: the driver's records through a fake table of 126
// slots (and the built-in one, which the platform refuses), the fabric
// binding of an entry, and the list-build lookup of a virtual port's device.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/corestruc.h"
#include "fabric/vport_ops.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/adapterlist.h"
#include "fcmodel/list/services.h"

namespace {

// The fake driver: slot i answers with record i when used.
struct FakeDriver {
  std::array<VPORT_INFO, 126> slots{};
  std::array<bool, 126> used{};
  // Counts refused calls too, so a test can tell a full scan from a lookup that never reached the
  // driver.
  int calls = 0;
} g_fake;

std::uint32_t fake_getinfo(std::int32_t, std::uint32_t index, VPORT_INFO* info) {
  ++g_fake.calls;
  if (index >= 126 || !g_fake.used[index]) return 0x20000066;
  *info = g_fake.slots[index];
  return 0;
}

int no_vpd(SDMDevice*, const char*, char*, int) { return 1; }

class VPortOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The device list header is global and link() points it into devices_, which dies with the
    // fixture, so the old header is kept for TearDown to put back.
    saved_ = *GetDeviceList();
    *GetDeviceList() = SDMDeviceList{};
    InitAdapterList();
    g_fake = FakeDriver{};
    zvfcmodel::set_vpd_field_read(no_vpd);
    // device() hands out pointers into this vector and link() stores more of them; a ninth device
    // would reallocate it and leave them dangling.
    devices_.reserve(8);
  }
  void TearDown() override {
    zvfabric::set_vport_driver(nullptr);
    zvfcmodel::set_vpd_field_read(nullptr);
    RemoveAllAdaptersFromAdapterList();
    *GetDeviceList() = saved_;
  }
  // Appends a zeroed record and fills it in. The tests pass type 1 for a physical port and 3 for a
  // virtual one, whose ID goes into NumberOfPorts. The device list does not show the record until
  // link() runs.
  SDMDevice* device(std::uint32_t number, std::uint16_t type, std::uint8_t nameByte1, std::array<std::uint8_t, 3> id,
                    std::uint16_t vPortId = 0) {
    devices_.emplace_back();
    SDMDevice& d = devices_.back();
    std::memset(&d, 0, sizeof d);
    d.DeviceNumber = number;
    d.DeviceHandle = number + 100;
    d.DeviceChipProperty.DeviceID = 0x2532;
    // A physical port without an adapter entry counts as port 1.
    d.DeviceChipProperty.PortNumber = 1;
    d.DeviceNodeProperty.InterfaceType = type;
    d.DeviceNodeProperty.NumberOfPorts = vPortId;
    std::memcpy(d.DeviceNodeProperty.SerialNumber, "ZV25A1", 6);
    const std::uint8_t name[8] = {0x21, nameByte1, 0, 0x1e, 0x5a, 0x01, 0x02, 0x03};
    std::memcpy(d.DevicePortProperty.WWN, name, 8);
    std::memcpy(d.DeviceNodeProperty.WWN, name, 8);
    d.DeviceNodeProperty.WWN[0] = 0x20;
    std::memcpy(d.DevicePortProperty.PortID, id.data(), 3);
    return &d;
  }
  void link() {
    SDMDeviceList* list = GetDeviceList();
    // Records are chained in creation order, which decides the port a first-match search returns.
    for (std::size_t i = 0; i < devices_.size(); ++i) {
      devices_[i].next = i + 1 < devices_.size() ? &devices_[i + 1] : nullptr;
      devices_[i].prev = i > 0 ? &devices_[i - 1] : nullptr;
    }
    list->count = static_cast<std::uint32_t>(devices_.size());
    list->firstDevice = devices_.empty() ? nullptr : &devices_.front();
    list->lastDevice = devices_.empty() ? nullptr : &devices_.back();
  }
  std::vector<SDMDevice> devices_;
  SDMDeviceList saved_{};
};

TEST_F(VPortOpsTest, DriverRecordsByVirtualPortId) {
  device(4, 1, 0, {1, 2, 3});
  link();
  zvfabric::VPortDriverCalls calls = zvfabric::vport_driver();
  calls.vport_getinfo = fake_getinfo;
  zvfabric::set_vport_driver(&calls);
  g_fake.used[7] = true;
  // ID 14 sits in slot 7, so a lookup that took the ID for a slot number would fail.
  g_fake.slots[7].id = 14;
  g_fake.slots[7].wwpn[0] = 0x29;

  VPORT_INFO* info = FindVPortByVPortID(4, 14);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->id, 14u);
  EXPECT_EQ(info->wwpn[0], 0x29);
  // The caller owns the record a lookup returns and releases it with CoreFree.
  CoreFree(info);
  // Through the adapter-port list's own seam as well.
  info = zvfcmodel::FindVPortByVPortID(4, 14);
  ASSERT_NE(info, nullptr);
  CoreFree(info);

  g_fake.calls = 0;
  EXPECT_EQ(FindVPortByVPortID(4, 15), nullptr);
  EXPECT_EQ(g_fake.calls, 126) << "every slot is asked";
  g_fake.calls = 0;
  EXPECT_EQ(FindVPortByVPortID(5, 14), nullptr) << "no such instance";
  EXPECT_EQ(g_fake.calls, 0);
}

TEST_F(VPortOpsTest, PlatformDriverKnowsNoVirtualPort) {
  // The instance exists, so the null result comes from the driver and not from a failed instance
  // search.
  device(4, 1, 0, {1, 2, 3});
  link();
  EXPECT_EQ(FindVPortByVPortID(4, 0), nullptr);
}

TEST_F(VPortOpsTest, FabricBindingOfAnEntry) {
  AdapterEntry* e = CreateNewAdapter();
  e->WWPN[0] = 0x29;
  e->WWNN[0] = 0x28;
  e->vSANBound = 3;
  ASSERT_EQ(AddAdapterToAdapterList(e), 0);
  // Updating through a copy and reading through e shows that the list entry is found by its names,
  // not its address; changing WWPN[7] later makes the copy match nothing.
  AdapterEntry copy = *e;
  EXPECT_EQ(UpdatevPortBoundvSANId(&copy, -1), 0);
  EXPECT_EQ(GetvPortBindingState(e), -1);
  EXPECT_EQ(UpdatevPortBoundvSANId(&copy, 5), 0);
  EXPECT_EQ(GetvPortBindingState(e), 5);
  copy.WWPN[7] = 1;
  EXPECT_EQ(UpdatevPortBoundvSANId(&copy, 6), -1);
  EXPECT_EQ(GetvPortBindingState(nullptr), -1);
}

TEST_F(VPortOpsTest, VirtualPortDeviceForTheListBuild) {
  SDMDevice* phys = device(1, 1, 0x00, {0x0a, 0x0b, 0x01});
  // The VMware lookup passes over device 2 for its area byte, 0x0c against 0x0b. The Solaris
  // lookup accepts it and, as it comes first in the list, returns it ahead of device 3.
  device(2, 3, 0x10, {0x0a, 0x0c, 0x02}, 3);  // another area
  SDMDevice* match = device(3, 3, 0x11, {0x0a, 0x0b, 0x03}, 3);
  device(4, 3, 0x12, {0x0a, 0x0b, 0x04}, 4);  // another ID
  link();
  // The serial is given in lower case while the record holds ZV25A1, so the comparison must ignore
  // case.
  EXPECT_EQ(FindVMwareVirtualPort(phys, "zv25a1", 3), match);
  EXPECT_EQ(FindVMwareVirtualPort(phys, "OTHER", 3), nullptr);
  match->DeviceChipProperty.PortNumber = 2;
  EXPECT_EQ(FindVMwareVirtualPort(phys, "ZV25A1", 3), nullptr) << "on another port of the adapter";
  match->DeviceChipProperty.PortNumber = 1;
  EXPECT_EQ(FindVMwareVirtualPort(match, "ZV25A1", 3), nullptr) << "a virtual port has none";
  // Same name but byte 1, same ID: the first such port.
  EXPECT_EQ(FindSolarisVirtualPort(phys, "ZV25A1", 3), &devices_[1]);

  // Not logged in: nothing, whatever the list holds.
  std::memset(phys->DevicePortProperty.PortID, 0, 3);
  // Clearing both IDs keeps the two areas equal, so the null result must come from the zero ID and
  // not from an area mismatch.
  std::memset(match->DevicePortProperty.PortID, 0, 3);
  EXPECT_EQ(FindVMwareVirtualPort(phys, "ZV25A1", 3), nullptr);
  EXPECT_EQ(FindVMwareVirtualPort(nullptr, "ZV25A1", 3), nullptr);
}

}  // namespace
