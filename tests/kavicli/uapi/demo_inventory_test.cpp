// The Fibre Channel layer on the demo host's ports: the version texts and
// the multiboot version read from each board, and the inventory built from
// the device list, one protocol entry per port with its own target copies.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "core/prefs.h"
#include "fc_hosts.h"
#include "fcmodel/devicedbinit.h"
#include "fcmodel/engine/devicelist.h"
#include "uapi/fchelper.h"

namespace {

using fcmodeltest::Capture;
using fcmodeltest::devices;
using fcmodeltest::text;

std::string model(const SDMDevice* d) {
  return std::string(d->DeviceNodeProperty.Model, strnlen(d->DeviceNodeProperty.Model, 32));
}

class DemoInventoryTest : public fcmodeltest::SimulatedPorts {
 protected:
  void SetUp() override {
    SimulatedPorts::SetUp();
    use_install_dir();
    Capture quiet;
    ASSERT_EQ(TCLIReinitializeDevices(), 0);
  }
  void TearDown() override {
    {
      Capture quiet;
      FreeMyDeviceList(0);
    }
    SimulatedPorts::TearDown();
  }
};

TEST_F(DemoInventoryTest, VersionsAndMultibootComeFromEachBoard) {
  struct Expected {
    const char* firmware;
    const char* fcode;
    const char* efi;
    const char* multiboot;
  };
  // The multiboot version is the first of the VPD's "RM", "VV" and "V9",
  // read at its dots: the Fibre Channel boards' one-digit majors ("RM"
  // 3.10.07 of the 27xx board, whose maker text "MBI 3.10.07 ZV27" says the
  // same), the converged boards' six digits in pairs ("050451"). The 8 Gb
  // board's package is read from its firmware area.
  const std::map<std::string, Expected> expected = {
      {"ZV2772", {"9.08.02", "4.12", "7.05", "3.10.07"}},
      {"ZV8262", {"5.04.51", "2.10", "4.02", "5.04.51"}},
      {"ZV2562", {"8.07.00", "4.03", "6.01", "8.07.00"}},
  };
  int seen = 0;
  for (SDMDevice* d : devices()) {
    auto e = expected.find(model(d));
    if (e == expected.end()) continue;
    ++seen;
    ZUAPI_AdapterEntry entry{};
    Capture quiet;
    GetHBAOptionROMVersions(&entry, d);
    quiet.take();
    EXPECT_STREQ(entry.FlashFirmwareVersion, e->second.firmware) << e->first;
    EXPECT_STREQ(entry.FCodeVersion, e->second.fcode) << e->first;
    EXPECT_STREQ(entry.EFIVersion, e->second.efi) << e->first;
    // A virtual port has no firmware area of its own to read.
    const bool firmware_area_of_vport = d->DeviceNodeProperty.InterfaceType == 3 && e->first == "ZV2562";
    EXPECT_STREQ(entry.FlashMultiBootVersion, firmware_area_of_vport ? "" : e->second.multiboot) << e->first;
  }
  EXPECT_GE(seen, 6) << "two ports of each of the three boards, and their virtual ports";
}

// Every family of the demo host's Fibre Channel and FCoE boards: the unified
// API's inventory names the package version the board carries, as the host
// describes it.
TEST_F(DemoInventoryTest, EachFamilysPackageVersionIsTheBoards) {
  const std::map<std::string, std::string> multiboot = {
      {"ZV2562", "8.07.00"}, {"ZV2772", "3.10.07"}, {"ZV2742", "9.10.01"},
      {"ZV8262", "5.04.51"}, {"ZV8362", "7.10.03"}, {"ZV8432", "5.06.05"},
  };
  std::map<std::string, std::string> seen;
  for (SDMDevice* d : devices()) {
    if (d->DeviceNodeProperty.InterfaceType == 3) continue;  // a virtual port
    ZUAPI_AdapterEntry entry{};
    Capture quiet;
    GetHBAOptionROMVersions(&entry, d);
    quiet.take();
    seen[model(d)] = entry.FlashMultiBootVersion;
  }
  EXPECT_EQ(seen, multiboot);
}

// Whatever the adapter-port list says of serial numbers and port positions,
// every port of the list is one protocol entry holding its own copy of the
// port's targets, typed by its chip.
TEST_F(DemoInventoryTest, EveryPortIsOneProtocolEntryWithItsOwnTargets) {
  SDMDeviceList* mine = GetMyDeviceList();
  ASSERT_GT(mine->count, 0u);

  ZUAPI_AdapterEntryList* list = core_CreateAdapterEntryList();
  Capture quiet;
  EXPECT_EQ(BuildAdapterInfoForFC(list), 0);
  EXPECT_EQ(BuildAdapterInfoForFC(list), 0) << "a second build finds what the first made";
  quiet.take();

  std::map<std::string, const ZUAPI_ProtocolEntry*> entries;
  int adapters = 0;
  for (const ZUAPI_AdapterEntry* a = list->Head; a != nullptr; a = a->Next, ++adapters) {
    ASSERT_NE(a->PhyPortList, nullptr);
    for (const ZUAPI_PhyPortEntry* p = a->PhyPortList->Head; p != nullptr; p = p->Next)
      for (const ZUAPI_ProtocolEntry* e = p->ProtocolList->Head; e != nullptr; e = e->Next)
        EXPECT_TRUE(entries.emplace(text(e->Info.FCInfo.WWPN), e).second) << "one entry per port";
  }
  EXPECT_EQ(adapters, list->Count);
  std::set<std::string> ports;
  for (const SDMDevice* d = mine->firstDevice; d != nullptr; d = d->next) ports.insert(text(d->DevicePortProperty.WWN));
  EXPECT_EQ(entries.size(), ports.size()) << "a copy of a port under the same names is the same entry";
  int fcoe_ports = 0;
  for (const SDMDevice* d = mine->firstDevice; d != nullptr; d = d->next) {
    auto it = entries.find(text(d->DevicePortProperty.WWN));
    ASSERT_NE(it, entries.end()) << text(d->DevicePortProperty.WWN);
    const ZUAPI_ProtocolEntry& e = *it->second;
    // The FCoE functions of the demo host's converged boards: K7X and Birch.
    const bool fcoe = d->DeviceChipProperty.DeviceID == 0x8021 || d->DeviceChipProperty.DeviceID == 0x8031;
    EXPECT_EQ(e.ProtocolType, fcoe ? ZUAPI_PROTOCOL_FCOE : ZUAPI_PROTOCOL_FC) << text(d->DevicePortProperty.WWN);
    if (fcoe) ++fcoe_ports;
    const SDMTargetList& copy = e.Info.FCInfo.SDMDevice.TargetList;
    EXPECT_EQ(copy.count, d->TargetList.count);
    if (d->TargetList.firstTarget != nullptr) {
      EXPECT_NE(copy.firstTarget, d->TargetList.firstTarget) << "the entry owns its copy";
      EXPECT_EQ(std::memcmp(copy.lastTarget->DiscTargetProperty.PortWWN,
                            d->TargetList.lastTarget->DiscTargetProperty.PortWWN, 8),
                0);
      std::uint32_t walked = 1;
      const SDMTarget* t = copy.lastTarget;
      for (; t->prev != nullptr; t = t->prev) ++walked;
      EXPECT_EQ(t, copy.firstTarget) << "walking back from the last copy reaches the first";
      EXPECT_EQ(walked, copy.count);
      for (const SDMTarget* c = copy.firstTarget, *o = d->TargetList.firstTarget; c != nullptr && o != nullptr;
           c = c->next, o = o->next) {
        EXPECT_EQ(c->LunList.count, o->LunList.count);
        if (o->LunList.firstLun != nullptr) {
          EXPECT_NE(c->LunList.firstLun, o->LunList.firstLun);
        }
      }
    }
  }
  EXPECT_EQ(fcoe_ports, 4) << "two ports of each converged board, none lost";
  core_FreeAdapterList(list);
}

}  // namespace
