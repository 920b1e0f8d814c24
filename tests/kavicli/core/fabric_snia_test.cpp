// The fabric picture rebuilt through Debian's SNIA loader, which reaches the
// Fibre Channel library named in a private /etc/hba.conf; the simulated host
// answers. Each element, port and attached port is compared with the host's
// description.
#include <gtest/gtest.h>

#include <hbaapi.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/coreutil.h"
#include "core/fabrictopo.h"
#include "core/ossimpl.h"
#include "core/pending_fcmodel.h"
#include "fabric/ctrequests.h"
#include "fcmodel/devicedb.h"
#include "pause_clock.h"
#include "tempdir.h"
#include "wwn_text.h"
#include "zv/clock.h"
#include "zv/ipc.h"
#include "zv/paths.h"
#include "zvsim/fixtures.h"
#include "sysv_sets.h"

namespace {

using namespace zvsim::fixtures;
using Name = zvtest::Wwn;
using zvtest::PauseClock;
using zvtest::wwn;
// Each test brings up a simulated host, has the engine rebuild the global g_topoArray and walks
// the result. A slot of that array points to a list head, from which elements, their switch ports
// and the devices attached to those ports hang as linked lists; elements(), ports() and attached()
// flatten them into vectors of borrowed pointers, valid only until the next rebuild or clean-up.
// The fixture's start() has to run before a rebuild, since it fills the device list and loads the
// SNIA library that the rebuild queries. TearDown then undoes the shared global state, so the
// tests do not depend on one another.
std::string text(const std::uint8_t* n) { return zvtest::wwn_text(n); }

// strnlen stops at the array's size, so a field filled to its last byte without a terminator is
// still read within bounds. A zeroed field gives an empty string.
template <std::size_t N>
std::string field(const char (&f)[N]) {
  return std::string(f, strnlen(f, N));
}

// A slot can be empty in two ways: a null slot pointer, checked first because it is dereferenced
// next, and an allocated head that is itself null. Both give an empty vector.
std::vector<const InterConnectElement*> elements(std::size_t slot) {
  std::vector<const InterConnectElement*> out;
  if (g_topoArray[slot] == nullptr) return out;
  for (const InterConnectElement* e = *g_topoArray[slot]; e != nullptr; e = e->next) out.push_back(e);
  return out;
}

std::vector<const InterConnectPort*> ports(const InterConnectElement* e) {
  std::vector<const InterConnectPort*> out;
  for (const InterConnectPort* p = e->PortList; p != nullptr; p = p->next) out.push_back(p);
  return out;
}

std::vector<const AttachedPortDevice*> attached(const InterConnectPort* p) {
  std::vector<const AttachedPortDevice*> out;
  for (const AttachedPortDevice* a = p->AttachedPortList; a != nullptr; a = a->next) out.push_back(a);
  return out;
}

// An address is a counted text, so Length and not a terminator decides where it ends. Comparing
// the whole counted entry also catches a wrong Length.
std::vector<std::string> addresses(const InterConnectElement* e) {
  std::vector<std::string> out;
  for (const ManagementAddress* m = e->MgmtAddressList; m != nullptr; m = m->next)
    out.push_back(std::string(m->Address, m->Length));
  return out;
}

// A switch port as the description gives it.
struct DescribedPort {
  const char* wwpn;
  std::uint32_t number;
  // Raw codes as the switch reports them, compared byte for byte with PortType, PortState,
  // ModuleType and TxType. In these fabrics 0x84 is an E_Port and 0x81 an F_Port.
  std::uint8_t type, state, module, tx;
  std::vector<const char*> attached;
};

// Ports and attached names are matched by position, so the picture must keep the order of the
// description. The size assertions guard the indexing below them; as in any void helper, a failed
// ASSERT leaves only this function and the calling test goes on.
void expect_ports(const InterConnectElement* e, const std::vector<DescribedPort>& described) {
  const auto got = ports(e);
  ASSERT_EQ(got.size(), described.size());
  // The stored count is checked apart from the list, because the two are separate data that could
  // disagree.
  EXPECT_EQ(e->PortCount, described.size());
  for (std::size_t i = 0; i < described.size(); ++i) {
    SCOPED_TRACE(described[i].wwpn);
    const InterConnectPort* p = got[i];
    EXPECT_EQ(text(p->PortName), described[i].wwpn);
    EXPECT_EQ(p->PhysicalPortNumber, described[i].number);
    EXPECT_EQ(p->PortType, described[i].type);
    EXPECT_EQ(p->PortState, described[i].state);
    EXPECT_EQ(p->ModuleType, described[i].module);
    EXPECT_EQ(p->TxType, described[i].tx);
    const auto a = attached(p);
    ASSERT_EQ(a.size(), described[i].attached.size());
    for (std::size_t j = 0; j < a.size(); ++j) EXPECT_EQ(text(a[j]->PortName), described[i].attached[j]);
  }
}

// Searches one slot in list order and returns the first match, or null when the name is nowhere in
// it. Callers assert on the result before they dereference it.
const AttachedPortDevice* find_attached(std::size_t slot, const std::string& wwpn) {
  for (const InterConnectElement* e : elements(slot))
    for (const InterConnectPort* p : ports(e))
      for (const AttachedPortDevice* a : attached(p))
        if (text(a->PortName) == wwpn) return a;
  return nullptr;
}

class FabricPicture : public testing::Test {
 protected:
  // Loads nothing yet: each test calls start() itself, so that it can choose the host first. The
  // run directory is made here because the library's database file lives in it.
  void SetUp() override {
    zvtest::remove_fc_semaphores_at_exit();
    zvtest::make_dirs(zv::sys_path("/run"));
    g_bOperateInQuietMode = 1;
    // OSSUpdateCoreDevices rebuilds only when this is exactly 1; with another value it returns 0
    // and leaves the table alone.
    g_coreFabricScanningEnable = 1;
  }
  void TearDown() override {
    // A test's PauseClock is a local variable. If an assertion ends the test early, its own reset
    // is skipped and the global would still point at the destroyed clock, so it is cleared before
    // any clean-up call runs.
    zv::set_clock(nullptr);
    OSSCleanupTopo();
    RemoveAllDevicesFromDeviceList();
    HBA_FreeLibrary();
    g_coreFabricScanningEnable = 0;
    // The library's database outlives its unload.
    ::unlink(zv::sys_path("/run/zvnative_shared.dat").c_str());
  }
  // The core device list and the SNIA library on the host described (the
  // demo host when none is).
  void start(const std::optional<HostDescription>& d = std::nullopt) {
    // The description must be in place before the next three calls, which discover the devices.
    // ScopedHost is kept in the fixture so that it stays in force for the whole test.
    if (d) host_.emplace(*d, dir_.file("host.json"));
    InitDeviceList();
    ASSERT_EQ(CoreInitializeDevices(), 0);
    ASSERT_EQ(HBA_LoadLibrary(), HBA_STATUS_OK);
  }
  // Declared first because state_ and start() build paths from it. Members are destroyed in
  // reverse order, so the host and the environment settings go before the directory they refer to.
  zvtest::TempDir dir_{"fabric-snia"};
  ScopedEnv state_{"ZV_SIM_STATE", dir_.file("state")};
  // With no value here, a host named in the caller's environment cannot replace the demo host.
  ScopedEnv demo_{"ZV_SIM_HOST", std::nullopt};
  std::optional<ScopedHost> host_;
};

TEST_F(FabricPicture, DemoFabricAsDescribed) {
  start();
  // This is the entry point behind the scanning setting. Its 0 alone would not prove a rebuild, as
  // the closed gate returns 0 too; the checks on the slots do.
  ASSERT_EQ(OSSUpdateCoreDevices(), 0);

  // The first port's fabric: two switches joined by an inter-switch link.
  const auto fabric = elements(0);
  ASSERT_EQ(fabric.size(), 2u);
  const InterConnectElement* s1 = fabric[0];
  EXPECT_EQ(text(s1->Name), "10:00:02:5a:1e:f0:00:01");
  EXPECT_EQ(s1->Type, 1);
  EXPECT_EQ(s1->DomainID, 1);
  EXPECT_EQ(s1->ManagementID, 0);
  EXPECT_EQ(s1->BeaconState, 100) << "no switch answers at its management address";
  EXPECT_EQ(addresses(s1), std::vector<std::string>{"telnet://127.0.0.11"});
  char ip[256] = "";
  ASSERT_EQ(FindZSWAPISwitchIPByWWN(s1->Name, ip), 0);
  EXPECT_STREQ(ip, "127.0.0.11") << "the address the switch commands connect to";
  // Port 0 is the E_Port of the inter-switch link and has nothing attached. Port 4 carries two
  // names, the host's physical port and the virtual port that shares its link.
  expect_ports(s1, {{"20:00:02:5a:1e:f0:00:01", 0, 0x84, 1, 7, 2, {}},
                    {"20:04:02:5a:1e:f0:00:01", 4, 0x81, 1, 7, 2, {"21:00:02:5a:1e:a1:00:00", "29:00:02:5a:1e:a1:00:02"}},
                    {"20:05:02:5a:1e:f0:00:01", 5, 0x81, 1, 7, 2, {"21:00:02:5a:1e:10:00:00"}},
                    {"20:06:02:5a:1e:f0:00:01", 6, 0x81, 1, 7, 2, {"21:00:02:5a:1e:30:00:00"}},
                    {"20:07:02:5a:1e:f0:00:01", 7, 0x81, 1, 7, 2, {"21:00:02:5a:1e:20:00:00"}}});
  const InterConnectElement* s2 = fabric[1];
  EXPECT_EQ(text(s2->Name), "10:00:02:5a:1e:f0:00:21");
  EXPECT_EQ(s2->DomainID, 2);
  EXPECT_EQ(addresses(s2), std::vector<std::string>{"telnet://127.0.0.12"});
  // Port 1 is in state 2 with no device, which shows that a port stays in the list even when
  // nothing is attached to it.
  expect_ports(s2, {{"20:00:02:5a:1e:f0:00:21", 0, 0x84, 1, 7, 2, {}},
                    {"20:01:02:5a:1e:f0:00:21", 1, 0x81, 2, 7, 2, {}}});

  // The disk array answers the inquiry.
  const AttachedPortDevice* array = find_attached(0, "21:00:02:5a:1e:10:00:00");
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->DeviceType, 0);
  EXPECT_EQ(array->DeviceTypeQualifier, 0);
  EXPECT_EQ(text(array->NodeName), "20:00:02:5a:1e:10:00:00");
  // The inquiry's text fields have fixed widths, are padded with spaces and carry no terminator,
  // so the lengths 8, 16 and 4 are given explicitly.
  EXPECT_EQ(std::string(array->VendorId, 8), "ORVEX   ");
  EXPECT_EQ(std::string(array->ProductId, 16), "VAULT 4000      ");
  EXPECT_EQ(std::string(array->ProductRevision, 4), "2.10");
  EXPECT_EQ(field(array->SerialNumber), "") << "not one of the host's ports";

  // The host's own port and its virtual port are found among the adapters.
  const AttachedPortDevice* own = find_attached(0, "21:00:02:5a:1e:a1:00:00");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->DeviceType, 99);
  EXPECT_EQ(field(own->SerialNumber), "ZV25A10001");
  EXPECT_EQ(own->BeaconState, 0) << "the described beacon is off";
  const AttachedPortDevice* vport = find_attached(0, "29:00:02:5a:1e:a1:00:02");
  ASSERT_NE(vport, nullptr);
  // A virtual port has no adapter hardware of its own, so it shows the serial number of the
  // physical adapter.
  EXPECT_EQ(field(vport->SerialNumber), "ZV25A10001");

  // The second port is down: an element of its own, with its names.
  const auto down = elements(1);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0]->Type, 99);
  EXPECT_EQ(text(down[0]->Name), "00:00:00:00:00:00:00:00");
  EXPECT_EQ(down[0]->PortCount, 1u);
  EXPECT_EQ(field(down[0]->SerialNumber), "ZV25A10001");
  EXPECT_EQ(down[0]->MgmtAddressList, nullptr);
  const auto own_ports = ports(down[0]);
  ASSERT_EQ(own_ports.size(), 1u);
  EXPECT_EQ(text(own_ports[0]->NodeName), "20:00:02:5a:1e:a1:00:01");
  EXPECT_EQ(text(own_ports[0]->PortName), "21:00:02:5a:1e:a1:00:01");
  // The cast is needed because the SNIA call takes a non-const name.
  HBA_HANDLE h = HBA_OpenAdapter(const_cast<char*>("zelvor-ZV2562-1"));
  ASSERT_NE(h, 0u);
  HBA_PORTATTRIBUTES attrs{};
  ASSERT_EQ(HBA_GetAdapterPortAttributes(h, 0, &attrs), HBA_STATUS_OK);
  HBA_CloseAdapter(h);
  // The expected type and state come from the library itself and not from constants. The mask
  // reduces its wider values to the single byte that the picture keeps.
  EXPECT_EQ(own_ports[0]->PortType, attrs.PortType & 0xFF);
  EXPECT_EQ(own_ports[0]->PortState, attrs.PortState & 0xFF);
  EXPECT_EQ(own_ports[0]->AttachedPortList, nullptr) << "it discovered nothing";

  // The virtual port leaves its slot empty; the next adapter keeps its index.
  EXPECT_EQ(g_topoArray[2], nullptr);
  const auto next = elements(3);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(field(next[0]->SerialNumber), "ZV27B20002");
  ASSERT_NE(next[0]->PortList, nullptr);
  EXPECT_EQ(text(next[0]->PortList->PortName), "21:00:02:5a:1e:b2:00:00");
  // The demo host's adapters use no slot from 12 on, so the rest of the table must stay null.
  for (std::size_t slot = 12; slot < ZV_TOPO_SLOTS; ++slot) EXPECT_EQ(g_topoArray[slot], nullptr) << slot;
}

// The first argument is 5 for every name, so only the port name can account for the different
// indexes. Each index is checked by a round trip: index to adapter name, to handle, to the port's
// own WWN.
TEST_F(FabricPicture, SniaIndexOfAPortName) {
  start();
  for (const char* wwpn : {"21:00:02:5a:1e:a1:00:00", "29:00:02:5a:1e:a1:00:02", "21:00:02:5a:1e:b2:00:01"}) {
    SCOPED_TRACE(wwpn);
    // A value no real index would have, so a call that reports success without writing the index
    // is noticed.
    std::uint32_t index = 0xDEAD;
    ASSERT_EQ(SDGetHBAAPIIndexUsingSDMIndex(5, &index, wwn(wwpn).data()), 0);
    // The adapter at that index has the port.
    char name[256] = "";
    ASSERT_EQ(HBA_GetAdapterName(index, name), HBA_STATUS_OK);
    const HBA_HANDLE h = HBA_OpenAdapter(name);
    ASSERT_NE(h, 0u);
    HBA_PORTATTRIBUTES attrs{};
    // EXPECT and not ASSERT, so that the handle is closed even when the query fails.
    EXPECT_EQ(HBA_GetAdapterPortAttributes(h, 0, &attrs), HBA_STATUS_OK);
    HBA_CloseAdapter(h);
    EXPECT_EQ(text(attrs.PortWWN.wwn), wwpn);
  }
  std::uint32_t index = 0xDEAD;
  EXPECT_EQ(SDGetHBAAPIIndexUsingSDMIndex(5, &index, wwn("21:00:02:5a:1e:99:99:99").data()), -1);
  EXPECT_EQ(index, 0xDEADu) << "untouched";
}

// Two adapters on one fabric of three switches: the first switch has two
// management addresses in URL form, a target whose inquiry fails and, behind
// its E_Port, the second adapter's port; the second switch has the first
// adapter's other port on an F_Port.
HostDescription three_switches() {
  // The functions a0, a1 and b0 appear in the tests as slots 0, 1 and 2.
  Function a0 = Function::fc("a0", "20:00:02:5a:1e:71:00:00", "21:00:02:5a:1e:71:00:00");
  Function a1 = Function::fc("a1", "20:00:02:5a:1e:71:00:01", "21:00:02:5a:1e:71:00:01");
  Function b0 = Function::fc("b0", "20:00:02:5a:1e:72:00:00", "21:00:02:5a:1e:72:00:00");
  const char* fabric = "10:00:02:5a:1e:f7:00:00";
  // The top byte of a port_id is the switch's domain: 0x010100 and 0x010E00 lie on domain 1,
  // 0x020100 on domain 2. In 0x010E00 the middle byte 0x0E is 14, the number of the switch port
  // that b0 is attached to below.
  a0.port("fabric_name", fabric).port("topology", 8).port("port_id", 0x010100);
  a1.port("fabric_name", fabric).port("topology", 8).port("port_id", 0x020100);
  b0.port("fabric_name", fabric).port("topology", 8).port("port_id", 0x010E00);
  Adapter a("ZVTOPO0001", "ZV2562");
  a.device(0x2532).pci("0000:41:00").add(a0).add(a1);
  Adapter b("ZVTOPO0002", "ZV2562");
  b.device(0x2532).pci("0000:42:00").add(b0);

  Switch s1("10:00:02:5a:1e:f7:00:01", 1);
  s1.set("management_addresses", Json::array({"http://10.1.2.3/", "telnet://10.9.9.9"}));
  // The host port and the disk share one switch port, so a route between them enters and leaves
  // the first switch at port 1.
  s1.add(SwitchPort("20:01:02:5a:1e:f7:00:01", 1).attach("21:00:02:5a:1e:71:00:00").attach("21:00:02:5a:1e:0d:00:00"));
  s1.add(SwitchPort("20:0e:02:5a:1e:f7:00:01", 14).set("port_type", 0x84).attach("21:00:02:5a:1e:72:00:00"));
  Switch s2("10:00:02:5a:1e:f7:00:02", 2);
  // An address without slashes, which must be kept whole in the picture's list.
  s2.set("management_addresses", Json::array({"10.0.0.2"}));
  s2.add(SwitchPort("20:01:02:5a:1e:f7:00:02", 1).set("port_type", 0x81).attach("21:00:02:5a:1e:71:00:01"));
  // It has neither ports nor addresses and must still appear as an element.
  Switch s3("10:00:02:5a:1e:f7:00:03", 3);
  Fabric f(fabric);
  f.add(s1).add(s2).add(s3);

  HostDescription d;
  d.add(a).add(b).fc_port("a0").fc_port("a1").fc_port("b0").add(f);
  // A disk whose every pass-through fails: known only from the database.
  RemotePort disk("20:00:02:5a:1e:0d:00:00", "21:00:02:5a:1e:0d:00:00");
  disk.port_id(0x010D00).add(Lun(0).names("DISKCO", "DISK", "1.0")).scsi("driver_status", 1);
  // The fabric is busy for its first two trace routes or pings towards it.
  disk.set("ct_reject", {{"reason", 3}, {"count", 2}});
  d.remote_port(0, disk);
  return d;
}

TEST_F(FabricPicture, ThreeSwitchesUrlAddressesDatabaseTargetsThePortBehindAnEPortAndABusyTraceRoute) {
  start(three_switches());
  // Calls the rebuild directly, without the scanning gate that OSSUpdateCoreDevices applies.
  ASSERT_EQ(OSSUpdateCoreFabricDevices(), 0);
  for (std::size_t slot : {0, 1, 2}) {
    SCOPED_TRACE(slot);
    const auto e = elements(slot);
    ASSERT_EQ(e.size(), 3u) << "every port sees the whole fabric";
    EXPECT_EQ(text(e[0]->Name), "10:00:02:5a:1e:f7:00:01");
    EXPECT_EQ(text(e[2]->Name), "10:00:02:5a:1e:f7:00:03");
    EXPECT_EQ(e[2]->DomainID, 3);
    EXPECT_EQ(addresses(e[0]), (std::vector<std::string>{"http://10.1.2.3/", "telnet://10.9.9.9"}))
        << "whole address entries, one after the other";
    EXPECT_EQ(addresses(e[1]), std::vector<std::string>{"10.0.0.2"});
    EXPECT_EQ(e[2]->MgmtAddressList, nullptr);
  }

  char ip[256] = "";
  ASSERT_EQ(FindZSWAPISwitchIPByWWN(wwn("10:00:02:5a:1e:f7:00:01").data(), ip), 0);
  // The switch's first address is used, and everything after the double slash is kept, including
  // the trailing slash.
  EXPECT_STREQ(ip, "10.1.2.3/");
  ASSERT_NE(elements(0)[0]->MgmtAddressList->next, nullptr);
  EXPECT_EQ(GetSwitchIPFromMA(elements(0)[0]->MgmtAddressList->next, ip), 0);
  EXPECT_STREQ(ip, "10.9.9.9");
  std::strcpy(ip, "untouched");
  // The lookup compares only the first element of each slot. This switch is second in all three,
  // so the answer is 1 and the buffer keeps its text.
  EXPECT_EQ(FindZSWAPISwitchIPByWWN(wwn("10:00:02:5a:1e:f7:00:02").data(), ip), 1) << "never a slot's first";
  EXPECT_STREQ(ip, "untouched");

  // The disk's inquiry fails: it is the database's target.
  const AttachedPortDevice* disk = find_attached(0, "21:00:02:5a:1e:0d:00:00");
  ASSERT_NE(disk, nullptr);
  EXPECT_EQ(disk->DeviceType, 0);
  EXPECT_EQ(text(disk->NodeName), "20:00:02:5a:1e:0d:00:00");

  // The first adapter's other port, on an F_Port: one of the host's own.
  const AttachedPortDevice* sibling = find_attached(0, "21:00:02:5a:1e:71:00:01");
  ASSERT_NE(sibling, nullptr);
  EXPECT_EQ(field(sibling->SerialNumber), "ZVTOPO0001");

  // The second adapter's port behind the E_Port is never looked for.
  const AttachedPortDevice* behind = find_attached(0, "21:00:02:5a:1e:72:00:00");
  ASSERT_NE(behind, nullptr);
  EXPECT_EQ(behind->DeviceType, 99);
  EXPECT_EQ(field(behind->SerialNumber), "");
  EXPECT_EQ(behind->BeaconState, 0);

  // The fabric is busy for the first two trace routes towards the disk.
  char name[256] = "";
  ASSERT_EQ(HBA_GetAdapterName(0, name), HBA_STATUS_OK);
  const HBA_HANDLE h = HBA_OpenAdapter(name);
  ASSERT_NE(h, 0u);
  // Installed only now, so that the pauses counted belong to the trace route and the ping and not
  // to the rebuild.
  PauseClock clock;
  zv::set_clock(&clock);
  CTTraceRoutePath* path = nullptr;
  const Name disk_port = wwn("21:00:02:5a:1e:0d:00:00");
  // On success the caller owns the path and releases it with CTFreeTraceRoutePath. The first two
  // requests are rejected and the third is answered, hence two pauses.
  EXPECT_EQ(CTGetTraceRoutePath(h, disk_port.data(), &path), 0);
  EXPECT_EQ(clock.pauses, 2) << "two rejections, each followed by a pause";
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(path->NumberOfPathEntries, 1u) << "both ports on the first switch";
  const CTPathEntry* e = path->PathEntryList;
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(text(e->SwitchName), "10:00:02:5a:1e:f7:00:01");
  EXPECT_EQ(text(e->IngressPortName), "20:01:02:5a:1e:f7:00:01");
  EXPECT_EQ(e->IngressPortNumber, 1u);
  EXPECT_EQ(e->EgressPortNumber, 1u);
  EXPECT_EQ(e->next, nullptr);
  CTFreeTraceRoutePath(path);
  std::uint8_t* echo = nullptr;
  EXPECT_EQ(CTDoFCPing(h, disk_port.data(), &echo), 0) << "the fabric is no longer busy";
  // The count is still 2, so the ping went through without a retry.
  EXPECT_EQ(clock.pauses, 2);
  std::free(echo);
  // Detached while the local clock still exists.
  zv::set_clock(nullptr);
  HBA_CloseAdapter(h);
}

// TearDown cleans up once more after this test, so OSSCleanupTopo must also accept a table that is
// already empty.
TEST_F(FabricPicture, RebuildsReplaceThePictureAndCleanupFreesIt) {
  start();
  ASSERT_EQ(OSSUpdateCoreFabricDevices(), 0);
  ASSERT_EQ(OSSUpdateCoreFabricDevices(), 0);
  EXPECT_EQ(elements(0).size(), 2u) << "not appended to the first picture";
  EXPECT_EQ(OSSCleanupTopo(), 0);
  for (InterConnectElement** slot : g_topoArray) EXPECT_EQ(slot, nullptr);
  // The sanitizer lane's leak check at exit sees anything left behind.
}

TEST_F(FabricPicture, NoAdapterAnswersOne) {
  // An empty description is not the same as none: start() without an argument would bring up the
  // demo host. The library still has to load with no adapter present; only the rebuild reports 1.
  HostDescription empty;
  start(empty);
  EXPECT_EQ(OSSUpdateCoreFabricDevices(), 1);
  EXPECT_EQ(g_topoArray[0], nullptr);
}

}  // namespace
