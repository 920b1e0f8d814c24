// The NIC layer of the inventory on simulated hosts: one adapter entry per
// serial number beside the Fibre Channel layer's entries, NIC protocol
// entries per function, the NPAR block read through the management
// function, the chip revision table, ports that cannot be read, and
// rebuilds and refreshes that keep their place and leak nothing.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "cna/cnaapi.h"
#include "core/prefs.h"
#include "fc_hosts.h"
#include "fcmodel/devicedbinit.h"
#include "fcmodel/engine/devicelist.h"
#include "semaphores.h"
#include "uapi/fchelper.h"
#include "uapi/nic/nic_inventory.h"
#include "uapi/zuapi.h"
#include "zvsim/faults.h"
#include "zvsim/fixtures.h"
#include "zvsim/nic.h"

namespace {

// Stand-ins in front of the library's management-function calls: a host
// that lists more of them than the serial table holds, and a count of the
// serial numbers read; and a count of the ports asked for that the library
// does not list.
bool g_many_mgmt = false;
int g_serial_reads = 0;
int g_unlisted_ports = 0;

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" CNA_STATUS cnaNparGetMgmtFunc(char* names, std::uint32_t* port, std::uint32_t* count) {
  static auto real = next<CNA_STATUS (*)(char*, std::uint32_t*, std::uint32_t*)>("cnaNparGetMgmtFunc");
  if (!g_many_mgmt) return real(names, port, count);
  // 100 names: the Birch adapter's function in the first 64 slots, the
  // partitioned adapter's management function only past them.
  for (int i = 0; i < 100; ++i) std::snprintf(names + i * 64, 64, "%s", i < 64 ? "vmnic13" : "vmnic12");
  *port = 0;
  *count = 100;
  return CNA_STATUS_OK;
}
extern "C" CNA_STATUS cnaOpenPortByAdapter(CNA_HANDLE adapter, std::uint32_t index, CNA_HANDLE* port) {
  static auto real = next<CNA_STATUS (*)(CNA_HANDLE, std::uint32_t, CNA_HANDLE*)>("cnaOpenPortByAdapter");
  const CNA_STATUS s = real(adapter, index, port);
  // A loop that goes on past the listed ports would ask billions of times:
  // it is stopped here rather than left to run.
  if (s == CNA_STATUS_INVALID_INDEX && ++g_unlisted_ports > 1000)
    throw std::runtime_error("the port loop runs on past the ports the library lists");
  return s;
}
extern "C" CNA_STATUS cnaNparGetSerialID(const char* ifname, char* serial) {
  static auto real = next<CNA_STATUS (*)(const char*, char*)>("cnaNparGetSerialID");
  ++g_serial_reads;
  return real(ifname, serial);
}

namespace {

using fcmodeltest::Capture;
using namespace zvsim::fixtures;

const auto* const kRemove = ::testing::AddGlobalTestEnvironment(new uapitest::RemoveSemaphores);

std::string text(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }
template <std::size_t N>
std::string text(const char (&field)[N]) {
  return text(field, N);
}

// An inventory list freed with everything it holds.
struct Inventory {
  ZUAPI_AdapterEntryList* list = core_CreateAdapterEntryList();
  ~Inventory() { core_FreeAdapterList(list); }

  ZUAPI_AdapterEntry* adapter(const std::string& serial) const {
    for (ZUAPI_AdapterEntry* a = list->Head; a != nullptr; a = a->Next)
      if (text(a->SerialNumber) == serial) return a;
    return nullptr;
  }
};

std::vector<ZUAPI_ProtocolEntry*> entries(const ZUAPI_AdapterEntry* a, std::uint32_t type) {
  std::vector<ZUAPI_ProtocolEntry*> out;
  if (a == nullptr || a->PhyPortList == nullptr) return out;
  for (ZUAPI_PhyPortEntry* p = a->PhyPortList->Head; p != nullptr; p = p->Next)
    for (ZUAPI_ProtocolEntry* e = p->ProtocolList != nullptr ? p->ProtocolList->Head : nullptr; e != nullptr;
         e = e->Next)
      if (e->ProtocolType == type) out.push_back(e);
  return out;
}

int port_count(const ZUAPI_AdapterEntry* a) { return a->PhyPortList != nullptr ? a->PhyPortList->Count : 0; }

class NicInventory : public fcmodeltest::SimulatedPorts {
 protected:
  void SetUp() override {
    SimulatedPorts::SetUp();
    zvsim::nic::reset();
    ASSERT_EQ(cnaLoadLibrary(), 0u);
    ASSERT_EQ(cnaSetCacheDataMode(1), 0u);
  }
  void TearDown() override {
    cnaSetCacheDataMode(0);
    cnaFreeLibrary();
    SimulatedPorts::TearDown();
  }
  void host(const HostDescription& d) {
    use(d);
    cnaRefreshCacheData();
  }
  int build(Inventory& inv) {
    Capture quiet;
    return BuildAdapterInfoForNIC(inv.list);
  }
};

// A partitioned K7X adapter of three functions whose third manages it, and
// a Birch adapter of one.
HostDescription partitioned_host() {
  HostDescription h;
  h.add(Adapter("NPARSN1", "ZV8262")
            .device(0x8020)
            .pci("0000:21:00")
            .add(Function::nic("02:5a:1e:aa:00:10").interface("vmnic10").set("npar_capable", true))
            .add(Function::nic("02:5a:1e:aa:00:11").interface("vmnic11").set("npar_capable", true))
            .add(Function::nic("02:5a:1e:aa:00:12").interface("vmnic12").set("management", true)));
  h.add(Adapter("BIRCHSN2", "ZV8042")
            .device(0x8030)
            .pci("0000:22:00")
            .add(Function::nic("02:5a:1e:bb:00:00").interface("vmnic13")));
  return h;
}

TEST_F(NicInventory, EachAdapterIsOneEntryWithAPortAndANicEntryPerFunction) {
  host(partitioned_host());
  Inventory inv;
  ASSERT_EQ(build(inv), 0);
  ASSERT_EQ(inv.list->Count, 2);
  ZUAPI_AdapterEntry* k7x = inv.adapter("NPARSN1");
  ASSERT_NE(k7x, nullptr);
  EXPECT_EQ(text(k7x->Model), "ZV8262");
  EXPECT_EQ(k7x->FunctionType, GetAdapterFunctionType(0x8020));
  EXPECT_EQ(k7x->PciBusNumber, 0x21);
  EXPECT_EQ(k7x->ChipRevision, 0x54u) << "K7X B0";
  ASSERT_EQ(port_count(k7x), 3);
  const std::vector<ZUAPI_ProtocolEntry*> nics = entries(k7x, ZUAPI_PROTOCOL_NIC);
  ASSERT_EQ(nics.size(), 3u);
  const char* names[] = {"vmnic10", "vmnic11", "vmnic12"};
  int port_number = 1;
  for (std::size_t i = 0; i < nics.size(); ++i) {
    const ZUAPI_NICInfo& n = nics[i]->Info.NICInfo;
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(text(n.PortProperties.IfName), names[i]);
    EXPECT_EQ(n.PortProperties.PhysicalAddr[5], 0x10 + i);
    EXPECT_EQ(text(n.AdapterProperties.SerialNumber), "NPARSN1");
    EXPECT_EQ(nics[i]->BusNumber, 0x21);
    EXPECT_EQ(nics[i]->FunctionNumber, i);
    EXPECT_EQ(n.LinkProperties.LinkSpeed, 10000u) << "the link record is stored";
    // The adapter's index opens the same adapter again.
    CNA_HANDLE a = 0;
    ASSERT_EQ(cnaOpenAdapter(n.AdapterIndex, &a), 0u);
    CNA_ADAPTER_PROPERTIES p{};
    EXPECT_EQ(cnaGetAdapterProperties(a, &p), 0u);
    EXPECT_EQ(text(p.SerialNumber), "NPARSN1");
    cnaCloseAdapter(a);
  }
  for (ZUAPI_PhyPortEntry* p = k7x->PhyPortList->Head; p != nullptr; p = p->Next) EXPECT_EQ(p->PortNumber, port_number++);

  ZUAPI_AdapterEntry* birch = inv.adapter("BIRCHSN2");
  ASSERT_NE(birch, nullptr);
  EXPECT_EQ(birch->ChipRevision, 2u) << "Birch B0";
  EXPECT_EQ(entries(birch, ZUAPI_PROTOCOL_NIC).size(), 1u);
}

// The block is read through the first port; a later port switches it to
// the management function of the same serial number.
TEST_F(NicInventory, NparBlockIsReadAndSwitchedToTheManagementFunction) {
  host(partitioned_host());
  Inventory inv;
  ASSERT_EQ(build(inv), 0);
  const ZUAPI_NPARInfo& npar = inv.adapter("NPARSN1")->NparInfo;
  EXPECT_EQ(text(npar.IfName), "vmnic12");
  EXPECT_EQ(npar.ValidFlags, 0x1FFFu) << "every read of the block succeeded";
  EXPECT_EQ(npar.NparCapable, 1u) << "a function's mask has 0x80000002";
  EXPECT_EQ(npar.CapabilityMaskCount * 4, 4 * npar.CapabilityMaskCount);
  ASSERT_GE(npar.CapabilityMaskCount, 3u);
  EXPECT_EQ(npar.InterfaceVersion.major, 2u);
  // The partitions are read back only where the request marks them.
  ASSERT_EQ(npar.NparConfig.Count, 3u);
  ASSERT_EQ(npar.NparConfig.Size, 3 * sizeof(CNA_NPAR_CFG_V2));
  const auto* cfg = static_cast<const CNA_NPAR_CFG_V2*>(npar.NparConfig.Data);
  for (std::uint32_t i = 0; i < npar.NparConfig.Count; ++i) {
    EXPECT_EQ(cfg[i].pci_func, i);
    EXPECT_NE(cfg[i].max_bw, 0u) << "element " << i << " was filled";
  }
  EXPECT_EQ(npar.ActiveNparRegion.Count, 3u);
  EXPECT_EQ(npar.ESwitchGlobalStats.Size % sizeof(CNA_NPAR_STATS_V2), 0u);
  EXPECT_NE(npar.ESwitchVPortStats.Data, nullptr);

  // The Birch adapter has no active region to read.
  const ZUAPI_NPARInfo& birch = inv.adapter("BIRCHSN2")->NparInfo;
  EXPECT_EQ(text(birch.IfName), "vmnic13");
  EXPECT_EQ(birch.ValidFlags & nic::kNparActiveRegion, 0u);
  EXPECT_EQ(birch.ActiveNparRegion.Data, nullptr);
  EXPECT_EQ(birch.NparCapable, 0u);
}

// A second build into the same list updates in place; refreshes re-read
// the block and free what they replace (the sanitizer lane checks leaks).
TEST_F(NicInventory, RebuildAndRefreshKeepEntriesInPlace) {
  host(partitioned_host());
  Inventory inv;
  ASSERT_EQ(build(inv), 0);
  ZUAPI_AdapterEntry* first = inv.adapter("NPARSN1");
  ZUAPI_ProtocolEntry* entry = entries(first, ZUAPI_PROTOCOL_NIC)[0];
  // The refreshes work on entries of the current inventory.
  ZUAPI_AdapterEntryList* saved = gpAdapterList;
  gpAdapterList = inv.list;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(build(inv), 0);
    Capture quiet;
    EXPECT_EQ(nic::RefreshNPARInfo(first), 0);
    EXPECT_EQ(nic::RefreshNPARStats(first), 0);
  }
  gpAdapterList = saved;
  {
    Capture quiet;
    EXPECT_EQ(nic::RefreshNPARInfo(first), 2) << "an entry of no inventory";
  }
  EXPECT_EQ(inv.list->Count, 2);
  EXPECT_EQ(inv.adapter("NPARSN1"), first);
  EXPECT_EQ(port_count(first), 3);
  EXPECT_EQ(entries(first, ZUAPI_PROTOCOL_NIC)[0], entry);
  EXPECT_EQ(first->NparInfo.ValidFlags, 0x1FFFu);
  EXPECT_EQ(text(first->NparInfo.IfName), "vmnic12");
  EXPECT_EQ(nic::RefreshNPARInfo(nullptr), 2);
  EXPECT_EQ(nic::RefreshNPARStats(nullptr), 2);
}

// The driver's physical port count is outside input: functions that claim
// 4294967295 ports give the ports the library lists, and the loop ends at
// the first port the library does not list.
TEST_F(NicInventory, PortsEndWhereTheLibraryListsNoMore) {
  const Json claims{{"physical_ports", 4294967295u}};
  HostDescription h;
  h.add(Adapter("CLAIMSN1", "ZV8262")
            .device(0x8020)
            .pci("0000:31:00")
            .add(Function::nic("02:5a:1e:cc:00:10").interface("vmnic20").set("nic_adapter", claims))
            .add(Function::nic("02:5a:1e:cc:00:11").interface("vmnic21").set("nic_adapter", claims)));
  host(h);
  g_unlisted_ports = 0;
  Inventory inv;
  try {
    EXPECT_EQ(build(inv), 0);
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
  EXPECT_EQ(g_unlisted_ports, 1) << "one port asked past the listed ones";
  ZUAPI_AdapterEntry* a = inv.adapter("CLAIMSN1");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(port_count(a), 2);
  EXPECT_EQ(entries(a, ZUAPI_PROTOCOL_NIC).size(), 2u);
}

// A port whose interface resources cannot be read adds nothing; an
// adapter none of whose ports can be read gets no entry at all.
TEST_F(NicInventory, PortWhoseResourcesFailAddsNothing) {
  HostDescription h;
  h.add(Adapter("RESSN1", "ZV8262")
            .device(0x8020)
            .pci("0000:31:00")
            .add(Function::nic("02:5a:1e:cc:00:00").interface("vmnic30"))
            .add(Function::nic("02:5a:1e:cc:00:01").interface("vmnic31")));
  host(h);
  const zvsim::Request resources{"nic", "private/6"};
  zvsim::CallbackFault f;
  f.status = 5;
  // The first port reads its resources twice (port and adapter entry).
  f.after = 2;
  zvsim::Faults::set(resources, f);
  {
    Inventory inv;
    ASSERT_EQ(build(inv), 0);
    ZUAPI_AdapterEntry* a = inv.adapter("RESSN1");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(port_count(a), 1);
    EXPECT_EQ(text(entries(a, ZUAPI_PROTOCOL_NIC)[0]->Info.NICInfo.PortProperties.IfName), "vmnic30");
  }
  f.after = 0;
  zvsim::Faults::set(resources, f);
  Inventory inv;
  ASSERT_EQ(build(inv), 0);
  EXPECT_EQ(inv.list->Count, 0);
  EXPECT_EQ(inv.list->Head, nullptr);
}

TEST_F(NicInventory, HostWithoutNicAdaptersLeavesTheListAsItIs) {
  HostDescription h;
  h.add(Adapter("FCONLY1", "ZV2562")
            .device(0x2532)
            .add(Function::fc("fc-1", "20:00:02:5a:1e:71:00:00", "21:00:02:5a:1e:71:00:00")));
  host(h);
  Inventory inv;
  EXPECT_EQ(build(inv), 0);
  EXPECT_EQ(inv.list->Count, 0);
}

// More management functions than the 64 serial slots: the build reads the
// serial numbers of 64 of them per port; one listed past them is not seen.
TEST_F(NicInventory, MoreThan64ManagementFunctionsAreBounded) {
  host(partitioned_host());
  g_many_mgmt = true;
  g_serial_reads = 0;
  Inventory inv;
  ASSERT_EQ(build(inv), 0);
  g_many_mgmt = false;
  ASSERT_EQ(inv.list->Count, 2);
  // Four ports: at most 64 management functions each, and one block read.
  EXPECT_LE(g_serial_reads, 4 * (64 + 1));
  EXPECT_GE(g_serial_reads, 4 * 64);
  EXPECT_EQ(text(inv.adapter("NPARSN1")->NparInfo.IfName), "vmnic10") << "read through its first port";
  EXPECT_EQ(text(inv.adapter("BIRCHSN2")->NparInfo.IfName), "vmnic13");
}

// A K7 adapter is told by the DeviceID its properties report; an Ebbard
// converged adapter reads no NPAR block through its own port.
TEST_F(NicInventory, K7AndEbbardAdapters) {
  HostDescription h;
  h.add(Adapter("K7SN1", "ZV3010")
            .device(0x0100)
            .pci("0000:51:00")
            .add(Function::nic("02:5a:1e:dd:00:00").interface("vmnic51").set("nic_adapter", {{"chip_version", "B2"}})));
  h.add(Adapter("EBSN1", "ZV8001")
            .device(0x8000)
            .pci("0000:52:00")
            .add(Function::nic("02:5a:1e:dd:01:00")
                     .interface("vmnic52")
                     .set("nic_adapter", {{"chip_version", "A1"}, {"option_rom", "3.4.5"}, {"pxe", "9.9.9"}})));
  host(h);
  Inventory inv;
  ASSERT_EQ(build(inv), 0);
  ZUAPI_AdapterEntry* k7 = inv.adapter("K7SN1");
  ASSERT_NE(k7, nullptr);
  EXPECT_EQ(k7->ChipRevision, 0x42u);
  EXPECT_EQ(k7->FunctionType, 1u);
  ZUAPI_AdapterEntry* eb = inv.adapter("EBSN1");
  ASSERT_NE(eb, nullptr);
  EXPECT_EQ(eb->ChipRevision, 2u);
  EXPECT_EQ(eb->NparInfo.ValidFlags, 0u);
  EXPECT_EQ(text(eb->FlashBIOSVersion), "3.4.5") << "an Ebbard board names its option ROM";
  EXPECT_EQ(text(eb->PXEVersion), "");

  CNA_HANDLE a = 0;
  ASSERT_EQ(cnaOpenAdapter(entries(k7, ZUAPI_PROTOCOL_NIC)[0]->Info.NICInfo.AdapterIndex, &a), 0u);
  int k7result = 9;
  EXPECT_EQ(nic::Nic_IsK7Adapter(a, &k7result), 0);
  EXPECT_EQ(k7result, 1);
  EXPECT_EQ(nic::Nic_IsK7Adapter(a, nullptr), 1);
  cnaCloseAdapter(a);
  k7result = 9;
  EXPECT_EQ(nic::Nic_IsK7Adapter(0xDEAD, &k7result), 5) << "properties of no adapter";
  EXPECT_EQ(k7result, 2);
}

// On the demo host the NIC layer builds first and the Fibre Channel layer
// joins by serial number: the converged board is one entry holding NIC and
// FCoE functions, the NIC board one of its own.
TEST_F(NicInventory, DemoHostJoinsNicAndFcoeFunctionsOfOneBoard) {
  use_install_dir();
  {
    Capture quiet;
    ASSERT_EQ(TCLIReinitializeDevices(), 0);
  }
  Inventory inv;
  ASSERT_EQ(build(inv), 0);
  {
    Capture quiet;
    BuildAdapterInfoForFC(inv.list);
    FreeMyDeviceList(0);
  }
  ZUAPI_AdapterEntry* converged = inv.adapter("ZV82C30003");
  ASSERT_NE(converged, nullptr);
  EXPECT_EQ(entries(converged, ZUAPI_PROTOCOL_NIC).size(), 2u);
  EXPECT_EQ(entries(converged, ZUAPI_PROTOCOL_FCOE).size(), 2u);
  int same = 0;
  for (ZUAPI_AdapterEntry* a = inv.list->Head; a != nullptr; a = a->Next) same += text(a->SerialNumber) == "ZV82C30003";
  EXPECT_EQ(same, 1) << "one entry per board";
  // Partitioned, managed through its first NIC function; a K7X chip of B0.
  EXPECT_EQ(text(converged->NparInfo.IfName), "vmnic2");
  EXPECT_EQ(converged->NparInfo.ValidFlags, 0x1FFFu);
  EXPECT_EQ(converged->NparInfo.NparCapable, 1u);
  EXPECT_EQ(converged->ChipRevision, 0x54u);

  ZUAPI_AdapterEntry* nicBoard = inv.adapter("ZV80D40004");
  ASSERT_NE(nicBoard, nullptr);
  EXPECT_EQ(entries(nicBoard, ZUAPI_PROTOCOL_NIC).size(), 2u);
  EXPECT_TRUE(entries(nicBoard, ZUAPI_PROTOCOL_FC).empty());
}

// ---- the layer's own logic, from records ----

TEST(NicChipRevision, ByFamilyAndVersionText) {
  struct Case {
    int type;
    std::uint16_t device;
    const char* version;
    std::uint32_t expected;  // from 0x77
  } cases[] = {
      {nic::kNicK7, 0x0100, "B2", 0x42},   {nic::kNicK7X, 0x8020, "A0", 0x50},  {nic::kNicK7X, 0x8021, "B0", 0x54},
      {nic::kNicK7X, 0x8022, "B1", 0x55},  {nic::kNicK7X, 0x8023, "C0", 0x58},  {nic::kNicK7X, 0x8020, "D0", 0x5C},
      {nic::kNicBirch, 0x8030, "A0", 1},   {nic::kNicBirch, 0x8031, "B0", 2},   {nic::kNicCedar, 0x8040, "A0", 1},
      {nic::kNicCedar, 0x8043, "B0", 2},   {nic::kNicOther, 0x8000, "A0", 1},   {nic::kNicOther, 0x8001, "A1", 2},
      // Not in the table: a "0x" number, or the field keeps its value.
      {nic::kNicK7X, 0x8020, "B2", 0x77},  {nic::kNicK7X, 0x8020, "0x5d", 0x5D}, {nic::kNicBirch, 0x8030, "C0", 0x77},
      {nic::kNicOther, 0x8000, "B0", 0x77}, {nic::kNicOther, 0x1234, "A0", 0x77}, {nic::kNicK7, 0x0100, "", 0x77},
  };
  for (const Case& c : cases) {
    ZUAPI_AdapterEntry entry{};
    entry.ChipRevision = 0x77;
    CNA_ADAPTER_PROPERTIES p{};
    p.DeviceID = c.device;
    std::strncpy(p.ChipVersion, c.version, sizeof p.ChipVersion);
    Capture quiet;
    nic::SetChipRevision(&entry, c.type, &p);
    EXPECT_EQ(entry.ChipRevision, c.expected) << c.type << " " << c.version;
  }
  // A text that fills its field is read no further.
  ZUAPI_AdapterEntry entry{};
  CNA_ADAPTER_PROPERTIES p{};
  std::memset(p.ChipVersion, '1', sizeof p.ChipVersion);
  nic::SetChipRevision(&entry, nic::kNicK7X, &p);
  EXPECT_EQ(entry.ChipRevision, 0u);
}

TEST(NicChipRevision, FamiliesByDeviceId) {
  struct Case {
    std::uint16_t device;
    int cedar, birch, k7x, ebbard;
  } cases[] = {{0x8040, 1, 0, 0, 0}, {0x8043, 1, 0, 0, 0}, {0x8044, 0, 0, 0, 0}, {0x8030, 0, 1, 0, 0},
               {0x8033, 0, 1, 0, 0}, {0x8020, 0, 0, 1, 0}, {0x8023, 0, 0, 1, 0}, {0x8024, 0, 0, 0, 0},
               {0x8000, 0, 0, 0, 1}, {0x8001, 0, 0, 0, 1}, {0x0100, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(nic::Nic_IsCedarAdapter(c.device), c.cedar) << std::hex << c.device;
    EXPECT_EQ(nic::Nic_IsBirchAdapter(c.device), c.birch) << std::hex << c.device;
    EXPECT_EQ(nic::Nic_IsK7XAdapter(c.device), c.k7x) << std::hex << c.device;
    EXPECT_EQ(nic::IsEbbardDevice(c.device), c.ebbard) << std::hex << c.device;
  }
}

// The boot-code version: an Ebbard board's option ROM, else the first of
// PXE, FCode and EFI that is set, copied to its own field too; "N/A" when
// none is, leaving the three fields as they were.
TEST(NicAdapterProps, BootCodeVersionRule) {
  struct Case {
    std::uint16_t device;
    const char *rom, *pxe, *fcode, *efi;
    const char *bios, *pxeField, *fcodeField, *efiField;
  } cases[] = {
      {0x8000, "1.0", "2.0", "3.0", "4.0", "1.0", "old", "old", "old"},
      {0x8000, "", "2.0", "3.0", "", "2.0", "2.0", "old", "old"},
      {0x8020, "1.0", "2.0", "3.0", "4.0", "2.0", "2.0", "old", "old"},
      {0x8020, "1.0", "", "3.0", "4.0", "3.0", "old", "3.0", "old"},
      {0x8020, "", "", "", "4.0", "4.0", "old", "old", "4.0"},
      {0x8020, "1.0", "", "", "", "N/A", "old", "old", "old"},
  };
  for (const Case& c : cases) {
    ZUAPI_AdapterEntry e{};
    std::strcpy(e.PXEVersion, "old");
    std::strcpy(e.FCodeVersion, "old");
    std::strcpy(e.EFIVersion, "old");
    CNA_ADAPTER_PROPERTIES p{};
    p.DeviceID = c.device;
    std::strcpy(p.OptionRomVersion, c.rom);
    std::strcpy(p.PXEVersion, c.pxe);
    std::strcpy(p.FCodeVersion, c.fcode);
    std::strcpy(p.EFIVersion, c.efi);
    std::strcpy(p.Model, "M");
    std::strcpy(p.MPIFirmwareVersion, "mpi");
    std::strcpy(p.FlashFWVersion, "ffw");
    std::memset(p.FlashVersion, 'F', sizeof p.FlashVersion);  // fills its field
    Capture quiet;
    nic::RefreshAdapterProps(&e, &p);
    SCOPED_TRACE(std::string(c.rom) + "/" + c.pxe + "/" + c.fcode + "/" + c.efi);
    EXPECT_EQ(text(e.FlashBIOSVersion), c.bios);
    EXPECT_EQ(text(e.PXEVersion), c.pxeField);
    EXPECT_EQ(text(e.FCodeVersion), c.fcodeField);
    EXPECT_EQ(text(e.EFIVersion), c.efiField);
    EXPECT_EQ(text(e.Model), "M");
    EXPECT_EQ(text(e.FirmwareVersion), "mpi");
    EXPECT_EQ(text(e.FlashFirmwareVersion), "ffw");
    EXPECT_EQ(text(e.FlashMultiBootVersion), std::string(32, 'F')) << "no terminating zero forced in";
  }
}

TEST(NicNpar, PortNumberAndMapOfAPartitioning) {
  auto cfg = [](std::initializer_list<std::pair<int, int>> funcs) {  // (func_type, port_num) per element
    CNA_NPAR_PCI_CFG_T c{};
    int k = 0;
    for (auto [type, port] : funcs) {
      c.func_cfg[k].func_type = static_cast<std::uint8_t>(type);
      c.func_cfg[k].port_num = static_cast<std::uint8_t>(port);
      ++k;
    }
    return c;
  };
  struct Case {
    const char* name;
    CNA_NPAR_PCI_CFG_T cfg;
    std::uint32_t map, num;
  } cases[] = {
      {"two NICs on port 0", cfg({{1, 0}, {1, 1}, {1, 0}, {2, 1}}), 0x101, 0},
      {"two NICs on port 1", cfg({{1, 0}, {1, 1}, {3, 0}, {1, 1}}), 0x1010, 1},
      {"both ports", cfg({{1, 0}, {1, 1}, {1, 0}, {1, 1}}), 0xFFFFFFFF, 2},
      {"one each", cfg({{1, 0}, {1, 1}, {2, 0}, {2, 1}}), 0xFFFFFFFF, 2},
      {"port 2 counts for neither", cfg({{1, 2}, {1, 2}, {1, 0}}), 0xFFFFFFFF, 2},
      {"last element", cfg({{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 1}, {1, 1}}), 0x11000000, 1},
  };
  for (const Case& c : cases) {
    std::uint32_t map = 0, num = 0;
    Capture quiet;
    nic::GetPortNumAndPortMap(&c.cfg, &map, &num);
    EXPECT_EQ(map, c.map) << c.name;
    EXPECT_EQ(num, c.num) << c.name;
  }
  std::uint32_t map = 0, num = 0;
  nic::GetPortNumAndPortMap(nullptr, &map, &num);
  EXPECT_EQ(map, 0xFFFFFFFFu);
  EXPECT_EQ(num, 2u);
}

TEST(NicNpar, CapableOnlyWithBothBitsOfAReadMask) {
  std::uint32_t masks[] = {0x2, 0x80000000, 0x80000006};
  ZUAPI_NPARInfo npar{};
  npar.CapabilityMasks = masks;
  npar.CapabilityMaskCount = 3;
  npar.NparCapable = 7;
  nic::FillNparCapable(&npar);
  EXPECT_EQ(npar.NparCapable, 0u) << "the masks were not read (bit 0x400 clear)";
  npar.ValidFlags = nic::kNparCapabilityMasks;
  nic::FillNparCapable(&npar);
  EXPECT_EQ(npar.NparCapable, 1u);
  npar.CapabilityMaskCount = 2;
  nic::FillNparCapable(&npar);
  EXPECT_EQ(npar.NparCapable, 0u);
}

TEST(NicText, MacAddressesInUpperCaseHex) {
  const CNA_MACADDR mac{{0x02, 0x5a, 0x1e, 0x0b, 0xc0, 0xff}};
  EXPECT_STREQ(nic::MACAddressToString(mac), "02:5A:1E:0B:C0:FF");
  const std::uint8_t raw[6] = {0, 1, 2, 0xa, 0xb, 0xc};
  EXPECT_STREQ(nic::MACAddressToString2(raw), "00:01:02:0A:0B:0C");
}

}  // namespace
