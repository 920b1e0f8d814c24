// The converged-adapter library as its users load it, on simulated hosts:
// the NIC driver's nodes answered by the simulator through $ZV_SIM_DEVICES,
// converged ports through the Fibre Channel library loaded by name.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cna/cnaapi.h"
#include "tempdir.h"
#include "zv/ipc.h"
#include "zvsim/faults.h"
#include "zvsim/fixtures.h"
#include "cna_semaphores.h"

namespace {

using namespace zvsim::fixtures;

// The host-wide semaphores outlive the library by design; the test's own
// keys are removed when it ends.
const auto* const g_remove = ::testing::AddGlobalTestEnvironment(new zvtest::RemoveCnaSemaphores);

// strnlen stops at the first NUL or at the end of the field, so a field filled to its last byte
// without a terminator is still read within its bounds.
std::string text(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }
// The macro takes the size from the field itself, so it works only on array members; given a
// pointer, sizeof would yield the size of the pointer.
#define TEXT(f) text(f, sizeof f)

// Two adapters whose every field the tests can name.
HostDescription described_host() {
  // The numbers and strings expected below come from here, so a change to this description needs
  // the matching change in the tests. What is left unset matters too: the first port gives no link
  // state or speed, and the field test checks what the library reports for them.
  HostDescription h;
  h.add(Adapter("CNASN1", "ZV8262")
            .device(0x8020)
            .subsystem(0x0301)
            .pci("0000:21:00")
            .set("firmware_version", "5.4.51")
            .add(Function::nic("02:5a:1e:aa:00:10")
                     .interface("vmnic10")
                     .set("nic_adapter", {{"pxe", "3.1"},
                                          {"fcode", "4.2"},
                                          {"efi", "5.3"},
                                          {"option_rom", "6.4"},
                                          {"flash_firmware", "5.4.50"},
                                          {"flash", "1.2.3"},
                                          {"chip_version", "B1"}})
                     .set("link", {{"mtu", 9000}, {"autoneg", 0}})
                     .set("nic_counters", {1, 2, "0x1234567890"})
                     .set("xgmac_counters", {7, 8})
                     .set("mem_base", "0xfa000000")
                     .set("mem_length", "0x200000")
                     .set("irq", 77)
                     .set("ip", {{"dhcp", true},
                                 {"ipv4", "192.0.2.10/24"},
                                 {"mask", "255.255.255.0"},
                                 {"gateway", "192.0.2.1"},
                                 {"ipv6", {"2001:db8::10/64", "fe80::10/64"}},
                                 {"dns", {"192.0.2.53"}}}))
            .add(Function::nic("02:5a:1e:aa:00:11").interface("vmnic11").set("link", {{"state", 0}})));
  // The second adapter has one function and differs from the first in serial number and device ID,
  // so an index mix-up between the two shows in either.
  h.add(Adapter("NICSN2", "ZV8042")
            .device(0x8030)
            .pci("0000:22:00")
            .add(Function::nic("02:5a:1e:bb:00:00").interface("vmnic12")));
  return h;
}

// Each test gets a fresh fixture: its own directory, its own host description and a library loaded
// by SetUp. Tests that free the library themselves load it again before they go on.
class CnaApi : public ::testing::Test {
 protected:
  // The description is written and named in ZV_SIM_HOST before the library loads, so nothing is
  // looked up on a host an earlier test described. Resetting the faults also drops what that test
  // injected.
  void SetUp() override {
    path_ = described_host().write(dir_.file("host.json"));
    setenv("ZV_SIM_HOST", path_.c_str(), 1);
    zvsim::Faults::reset();
    ASSERT_EQ(cnaLoadLibrary(), 0u);
  }
  // A test may end with the cache on, as the field test does after its second pass, so it is
  // switched off here while the library is still loaded.
  void TearDown() override {
    cnaSetCacheDataMode(0);
    cnaFreeLibrary();
    unsetenv("ZV_SIM_HOST");
  }

  // EXPECT is used because ASSERT can only leave a function that returns void. A failed open is
  // recorded and the test carries on with whatever handle it has.
  CNA_HANDLE open_adapter(std::uint32_t index) {
    CNA_HANDLE h = 0;
    EXPECT_EQ(cnaOpenAdapter(index, &h), 0u);
    return h;
  }
  CNA_HANDLE open_port(CNA_HANDLE adapter, std::uint32_t index) {
    CNA_HANDLE h = 0;
    EXPECT_EQ(cnaOpenPortByAdapter(adapter, index, &h), 0u);
    return h;
  }

  zvtest::TempDir dir_{"cna"};
  std::string path_;
};

// Every field against the description, with the cache off and on: a record
// offset slip or a cache that loses a field shows here.
TEST_F(CnaApi, AdaptersAndPortsEqualTheDescription) {
  // Mode 0 runs first and mode 1 second, with the same expectations. Each pass opens and closes
  // its own handles, so none is carried from one mode to the other.
  for (std::uint8_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(cnaSetCacheDataMode(mode), 0u);
    // With the cache on this fills it from the described host; with it off the call must still
    // return 0.
    ASSERT_EQ(cnaRefreshCacheData(), 0u);
    std::uint32_t count = 0;
    ASSERT_EQ(cnaGetNumberOfAdapters(&count), 0u);
    ASSERT_EQ(count, 2u);

    CNA_HANDLE a = open_adapter(0);
    CNA_ADAPTER_PROPERTIES p{};
    ASSERT_EQ(cnaGetAdapterProperties(a, &p), 0u);
    EXPECT_EQ(TEXT(p.SerialNumber), "CNASN1");
    EXPECT_EQ(TEXT(p.Model), "ZV8262");
    // The description names no manufacturer, so this text is the library's or the simulator's own,
    // as are the vendor IDs checked below.
    EXPECT_EQ(TEXT(p.Manufacturer), "Zelvor");
    EXPECT_EQ(TEXT(p.MPIFirmwareVersion), "5.4.51");
    EXPECT_EQ(TEXT(p.PXEVersion), "3.1");
    EXPECT_EQ(TEXT(p.FCodeVersion), "4.2");
    EXPECT_EQ(TEXT(p.EFIVersion), "5.3");
    EXPECT_EQ(TEXT(p.OptionRomVersion), "6.4");
    EXPECT_EQ(TEXT(p.FlashFWVersion), "5.4.50");
    EXPECT_EQ(TEXT(p.FlashVersion), "1.2.3");
    EXPECT_EQ(TEXT(p.ChipVersion), "B1");
    // One port for each function added to the adapter, here two.
    EXPECT_EQ(p.PhysicalPortIDCount, 2u);
    EXPECT_EQ(p.DeviceID, 0x8020u);
    EXPECT_EQ(p.SubSystemID, 0x0301u);
    EXPECT_NE(p.VendorID, 0u);
    EXPECT_EQ(p.SubVendorID, p.VendorID);

    CNA_VPD_INFO vpd{};
    ASSERT_EQ(cnaGetAdapterVPDInfo(a, &vpd), 0u);
    // The entries have a fixed order that callers may index: the model comes first under ID and
    // the serial number fourth under SN.
    ASSERT_EQ(vpd.NumEntries, 5u);
    EXPECT_EQ(TEXT(vpd.Entries[0].Tag), "ID");
    EXPECT_EQ(TEXT(vpd.Entries[0].FieldData), "ZV8262");
    EXPECT_EQ(TEXT(vpd.Entries[3].Tag), "SN");
    EXPECT_EQ(TEXT(vpd.Entries[3].FieldData), "CNASN1");
    EXPECT_EQ(TEXT(vpd.Entries[3].Description), "Serial Number");

    CNA_HANDLE port0 = open_port(a, 0);
    CNA_PORT_PROPERTIES pp{};
    ASSERT_EQ(cnaGetPortProperties(port0, &pp), 0u);
    // The address takes six bytes of an eight-byte field, and the last two must be zero.
    const std::uint8_t mac[8] = {0x02, 0x5a, 0x1e, 0xaa, 0x00, 0x10, 0, 0};
    EXPECT_EQ(std::memcmp(pp.PhysicalAddr, mac, 8), 0);
    EXPECT_EQ(TEXT(pp.IfName), "vmnic10");
    EXPECT_EQ(pp.PortIndex, 0u);
    EXPECT_EQ(pp.PhysPortNo, 0u);

    CNA_LINK_PROPERTIES link{};
    ASSERT_EQ(cnaGetLinkProperties(port0, &link), 0u);
    // Only the MTU and autonegotiation are described for this port, so the link being up, 10000
    // and full duplex are the values reported when nothing is said about them.
    EXPECT_EQ(link.LinkState, 1u);
    EXPECT_EQ(link.LinkSpeed, 10000u);
    EXPECT_EQ(link.Duplex, 1u);
    EXPECT_EQ(link.MTU, 9000u);
    EXPECT_EQ(link.AutoNegotiation, 0u);

    CNA_ZV_NIC_STATISTICS nic{};
    // The record is filled with 0xEE so that a counter the call leaves alone cannot pass for zero.
    // The description gives three counters, so index 3 and the last one checked, 135, must have
    // been cleared.
    std::memset(&nic, 0xEE, sizeof nic);
    ASSERT_EQ(cnaGetNICStatistics(port0, &nic), 0u);
    EXPECT_EQ(nic.Counters[0], 1u);
    // The value is wider than 32 bits; cut down on the way it would read 0x34567890.
    EXPECT_EQ(nic.Counters[2], 0x1234567890u);
    EXPECT_EQ(nic.Counters[3], 0u) << "the record is cleared first";
    EXPECT_EQ(nic.Counters[135], 0u);
    CNA_XGMAC_STATISTICS xg{};
    ASSERT_EQ(cnaGetXGMACStatistics(port0, &xg), 0u);
    EXPECT_EQ(xg.Counters[0], 7u);
    EXPECT_EQ(xg.Counters[1], 8u);

    CNA_HANDLE port1 = open_port(a, 1);
    // The same record is used again; the name and index differ from those of port 0, so leftovers
    // from the first read would fail.
    ASSERT_EQ(cnaGetPortProperties(port1, &pp), 0u);
    EXPECT_EQ(TEXT(pp.IfName), "vmnic11");
    EXPECT_EQ(pp.PortIndex, 1u);
    EXPECT_EQ(pp.PhysPortNo, 1u);
    ASSERT_EQ(cnaGetLinkProperties(port1, &link), 0u);
    EXPECT_EQ(link.LinkState, 0u);

    CNA_IF_RESOURCES r{};
    ASSERT_EQ(cnaGetIfResources("vmnic10", &r), 0u);
    EXPECT_EQ(r.MemoryAddrBase, 0xfa000000u);
    // The end address is inclusive: 0xfa000000 + 0x200000 - 1 = 0xfa1fffff.
    EXPECT_EQ(r.MemoryAddrEnd, 0xfa1fffffu);
    EXPECT_EQ(r.IRQ, 77u);
    // The bus number in "0000:21:00" is hexadecimal, so it is 0x21 and not 21.
    EXPECT_EQ(r.BusNo, 0x21u);
    EXPECT_EQ(r.DeviceNo, 0u);
    EXPECT_EQ(r.FunctionNo, 0u);
    ASSERT_EQ(cnaGetIfResources("vmnic11", &r), 0u);
    // The function number follows the order in which functions were added to the adapter, so
    // vmnic11 is function 1.
    EXPECT_EQ(r.FunctionNo, 1u);

    EXPECT_EQ(cnaClosePort(port0), 0u);
    EXPECT_EQ(cnaClosePort(port1), 0u);
    EXPECT_EQ(cnaCloseAdapter(a), 0u);

    CNA_HANDLE b = open_adapter(1);
    // p still holds the first adapter's values here, and each field checked below differs between
    // the two.
    ASSERT_EQ(cnaGetAdapterProperties(b, &p), 0u);
    EXPECT_EQ(TEXT(p.SerialNumber), "NICSN2");
    EXPECT_EQ(p.DeviceID, 0x8030u);
    EXPECT_EQ(p.PhysicalPortIDCount, 1u);
    EXPECT_EQ(cnaCloseAdapter(b), 0u);
  }
}

TEST_F(CnaApi, IpPropertiesComeInOneBuffer) {
  // The library allocates the result and the caller releases it with cnaFreeMem.
  CNA_IF_IP_PROPERTIES* ip = nullptr;
  ASSERT_EQ(cnaGetIPProperties("vmnic10", &ip), 0u);
  ASSERT_NE(ip, nullptr);
  EXPECT_EQ(TEXT(ip->IfName), "vmnic10");
  EXPECT_EQ(ip->DHCPEnabled, 1u);
  std::uint8_t v4[4];
  inet_pton(AF_INET, "192.0.2.10", v4);
  // Type tells the address family, 4 or 6, and so how many bytes of Addr count.
  EXPECT_EQ(ip->IPv4Addr.Type, 4u);
  EXPECT_EQ(std::memcmp(ip->IPv4Addr.Addr, v4, 4), 0);
  EXPECT_EQ(ip->IPv4Addr.PrefixLength, 24u);
  ASSERT_EQ(ip->NumIPv6Addrs, 2u);
  ASSERT_EQ(ip->NumDNSAddrs, 1u);
  std::uint8_t v6[16];
  inet_pton(AF_INET6, "fe80::10", v6);
  EXPECT_EQ(ip->IPv6Addrs[1].Type, 6u);
  EXPECT_EQ(std::memcmp(ip->IPv6Addrs[1].Addr, v6, 16), 0);
  inet_pton(AF_INET, "192.0.2.53", v4);
  EXPECT_EQ(std::memcmp(ip->DNSAddrs[0].Addr, v4, 4), 0);
  // The lists lie inside the one buffer.
  auto* begin = reinterpret_cast<std::uint8_t*>(ip);
  // With a single DNS address, one past it is the end of the last list.
  auto* end = reinterpret_cast<std::uint8_t*>(ip->DNSAddrs + 1);
  // The structure is followed without gaps by two IPv6 addresses and one DNS address, hence three
  // CNA_IPADDR records after it.
  EXPECT_EQ(static_cast<std::size_t>(end - begin), sizeof(CNA_IF_IP_PROPERTIES) + 3 * sizeof(CNA_IPADDR));
  // One call releases the structure and both lists, since they share the allocation; the lists
  // must not be freed on their own. A null pointer is refused with status 1.
  EXPECT_EQ(cnaFreeMem(ip), 0u);
  EXPECT_EQ(cnaFreeMem(nullptr), 1u);
}

TEST_F(CnaApi, RefusesWrongHandlesIndexesAndOutputs) {
  CNA_HANDLE a = open_adapter(0);
  CNA_HANDLE p = open_port(a, 0);
  CNA_HANDLE out = 0;
  CNA_ADAPTER_PROPERTIES ap{};
  CNA_PORT_PROPERTIES pp{};
  CNA_LINK_PROPERTIES link{};
  // The calls run in order while the table is being built, before the loop compares anything. They
  // all need a and p to stay open, so the two closes with the wrong kind of handle must leave
  // their objects alone; the closes at the end of the test confirm it.
  struct Case {
    const char* what;
    CNA_STATUS got;
    CNA_STATUS want;
  } cases[] = {
      {"adapter index out of range", cnaOpenAdapter(2, &out), 9},
      {"port index out of range", cnaOpenPortByAdapter(a, 2, &out), 9},
      {"port handle as adapter", cnaGetAdapterProperties(p, &ap), 10},
      {"adapter handle as port", cnaGetPortProperties(a, &pp), 10},
      {"unknown handle", cnaGetLinkProperties(0xDEAD, &link), 10},
      {"port handle closed as adapter", cnaCloseAdapter(p), 10},
      {"adapter closed as port", cnaClosePort(a), 10},
      {"null count", cnaGetNumberOfAdapters(nullptr), 1},
      {"null adapter out", cnaOpenAdapter(0, nullptr), 1},
      {"null properties", cnaGetAdapterProperties(a, nullptr), 1},
      {"null VPD", cnaGetAdapterVPDInfo(a, nullptr), 1},
      {"null link", cnaGetLinkProperties(p, nullptr), 1},
      {"null resources", cnaGetIfResources("vmnic10", nullptr), 1},
      {"null IP out", cnaGetIPProperties("vmnic10", nullptr), 1},
      {"unknown interface", cnaGetIfResources("vmnic99", reinterpret_cast<CNA_IF_RESOURCES*>(&link)), 1},
      {"flash with a port handle", cnaLoadFlashImageV2(p, "/x", 0, nullptr), 10},
      {"chip reset the adapter lacks", cnaLoadFlashImageV2(a, "/x", 1, nullptr), 29},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

  // Filled with 0xEE so that the comparison with an all-zero record shows the output was cleared
  // even though the call failed.
  CNA_IMAGEVERSIONS v;
  std::memset(&v, 0xEE, sizeof v);
  EXPECT_EQ(cnaGetAdapterVersions(p, &v), 10u);
  const CNA_IMAGEVERSIONS zero{};
  EXPECT_EQ(std::memcmp(&v, &zero, sizeof v), 0) << "cleared before the handle check";
  EXPECT_EQ(cnaClosePort(p), 0u);
  // A closed handle is no longer found, so it gives 10 like one that never existed.
  EXPECT_EQ(cnaClosePort(p), 10u) << "closed twice";
  EXPECT_EQ(cnaCloseAdapter(a), 0u);
}

TEST_F(CnaApi, OpenPortByIfNameChecksTheNameFirst) {
  // Loading may already have sent this request, so the count is taken now and compared afterwards
  // instead of being expected to be zero.
  const zvsim::Request adapter_request{"nic", "private/1"};
  const std::uint64_t before = zvsim::Faults::calls(adapter_request);
  CNA_HANDLE p = 0;
  // Names with a slash, the empty name, "." and a name of 16 characters are all refused as bad
  // parameters.
  for (const char* bad : {"../x", "", ".", "vmnic0123456789a", "a/b"}) {
    EXPECT_EQ(cnaOpenPortByIfName(bad, &p), 1u) << bad;
  }
  EXPECT_EQ(zvsim::Faults::calls(adapter_request), before) << "no driver was asked";
  // This name is well formed but belongs to no port, so it passes the name check and fails in the
  // lookup; the exact status is left open.
  EXPECT_NE(cnaOpenPortByIfName("vmnic99", &p), 0u);
  ASSERT_EQ(cnaOpenPortByIfName("vmnic11", &p), 0u);
  CNA_PORT_PROPERTIES pp{};
  ASSERT_EQ(cnaGetPortProperties(p, &pp), 0u);
  EXPECT_EQ(pp.PortIndex, 1u);
  EXPECT_EQ(cnaClosePort(p), 0u);
}

TEST_F(CnaApi, EveryCallWaitsForLoading) {
  ASSERT_EQ(cnaLoadLibrary(), 0u) << "a second load does nothing";
  CNA_HANDLE a = open_adapter(0);
  ASSERT_EQ(cnaLoadLibrary(), 0u);
  CNA_ADAPTER_PROPERTIES ap{};
  EXPECT_EQ(cnaGetAdapterProperties(a, &ap), 0u) << "handles outlive a second load";

  // Loads are not counted: the library has been loaded three times by now, and this single call
  // unloads it.
  ASSERT_EQ(cnaFreeLibrary(), 0u);
  std::uint32_t count = 0;
  CNA_HANDLE h = 0;
  CNA_IF_RESOURCES r{};
  EXPECT_EQ(cnaGetNumberOfAdapters(&count), 11u);
  EXPECT_EQ(cnaOpenAdapter(0, &h), 11u);
  // The handle is stale as well, yet the answer is 11 and not 10, because the loaded check comes
  // before the handle check.
  EXPECT_EQ(cnaGetAdapterProperties(a, &ap), 11u);
  EXPECT_EQ(cnaGetIfResources("vmnic10", &r), 11u);
  EXPECT_EQ(cnaLoadFlashImageV2(a, "/x", 0, nullptr), 11u);
  EXPECT_EQ(cnaOpenPortByIfName("vmnic10", &h), 11u);

  ASSERT_EQ(cnaLoadLibrary(), 0u);
  EXPECT_EQ(cnaGetAdapterProperties(a, &ap), 10u) << "a freed library forgets its handles";
  ASSERT_EQ(cnaGetNumberOfAdapters(&count), 0u);
  EXPECT_EQ(count, 2u);
}

// The cache answers from what it held until refreshed.
TEST_F(CnaApi, CacheHoldsUntilRefreshed) {
  ASSERT_EQ(cnaSetCacheDataMode(1), 0u);
  ASSERT_EQ(cnaRefreshCacheData(), 0u);
  HostDescription smaller;
  smaller.add(Adapter("ONLY1", "ZV8042").device(0x8020).pci("0000:30:00").add(Function::nic("02:00:00:00:00:01").interface("vmnic10")));
  // setenv copies the string, so the temporary path may go away after this line.
  setenv("ZV_SIM_HOST", smaller.write(dir_.file("smaller.json")).c_str(), 1);
  std::uint32_t count = 0;
  ASSERT_EQ(cnaGetNumberOfAdapters(&count), 0u);
  // Still two adapters although the described host now has one: the count comes from the cache.
  EXPECT_EQ(count, 2u);
  ASSERT_EQ(cnaRefreshCacheData(), 0u);
  ASSERT_EQ(cnaGetNumberOfAdapters(&count), 0u);
  EXPECT_EQ(count, 1u);
  ASSERT_EQ(cnaDeleteCacheData(), 0u);
  ASSERT_EQ(cnaSetCacheDataMode(0), 0u);
  // The cache was dropped and switched off, and a refresh must still report success.
  EXPECT_EQ(cnaRefreshCacheData(), 0u) << "nothing to do with the cache off";
}

TEST_F(CnaApi, StatusTexts) {
  struct Case {
    CNA_STATUS status;
    const char* text;
  } cases[] = {
      {0, "No Error"},
      {1, "Function parameter check failed, ie: null target pointer"},
      {2, "Data is too large to fit into supplied buffer."},
      {10, "No open object found with matching handle"},
      {11, "Library must be Loaded before any other functions are called"},
  };
  for (const Case& c : cases) EXPECT_STREQ(cnaGetStatusDescription(c.status), c.text);
  // For these the wording is left open, but some text must come back, even for 12345.
  for (CNA_STATUS s : {9u, 12u, 21u, 29u, 12345u}) EXPECT_NE(std::string(cnaGetStatusDescription(s)), "") << s;
}

// A mutex whose maker was stopped between making it and setting it free
// (value 0, never operated on) is made again rather than waited on for ever.
TEST_F(CnaApi, AMutexItsMakerNeverSetFreeIsMadeAgain) {
  // The library has to be unloaded so that the load below meets the stale semaphore.
  ASSERT_EQ(cnaFreeLibrary(), 0u);
  // The key has to come out the same as the one the library derives for its mutex, or the test
  // would set up a semaphore nobody looks at.
  const key_t key = zv::ipc_key(zvtest::crc_key("NPARMutexKey"));
  // Asking for zero semaphores without IPC_CREAT only looks up an existing set; -1 means there is
  // none to remove.
  const int found = semget(key, 0, 0);
  if (found >= 0) semctl(found, 0, IPC_RMID);
  // IPC_EXCL makes sure this is a new set. On Linux its semaphore starts at 0 with no operation
  // recorded, which is just what an interrupted maker leaves behind.
  const int stale = semget(key, 1, IPC_CREAT | IPC_EXCL | 0600);
  ASSERT_GE(stale, 0);
  // Whatever happens here, the tests after this one find no such set.
  struct Remove {
    int id;
    // This also runs when an ASSERT leaves the test early. If the library has already replaced the
    // set, the old id is gone and the call merely fails.
    ~Remove() { semctl(id, 0, IPC_RMID); }
  } remove_stale{stale};
  ASSERT_EQ(cnaLoadLibrary(), 0u);
  // The lookup goes by key again because the set made anew has a different id from the stale one.
  const int sem = semget(key, 0, 0);
  ASSERT_GE(sem, 0);
  ASSERT_EQ(semctl(sem, 0, GETVAL), 1) << "free for the first flash call";
  CNA_HANDLE a = open_adapter(0);
  EXPECT_EQ(cnaLoadFlashImageV2(a, "/nonexistent.bin", 0, nullptr), 12u) << "it went on to look for the image";
  cnaCloseAdapter(a);
}

// The NPAR mutex is held by another process: the flash load waits for it
// and goes on once it is given back.
TEST_F(CnaApi, FlashLoadWaitsForTheNparMutex) {
  // Without IPC_CREAT this succeeds only if the set already exists.
  const int sem = semget(zv::ipc_key(zvtest::crc_key("NPARMutexKey")), 1, 0600);
  ASSERT_GE(sem, 0) << "the library made the mutex at load";
  struct semid_ds ds{};
  ASSERT_EQ(semctl(sem, 0, IPC_STAT, &ds), 0);
  EXPECT_EQ(ds.sem_perm.mode & 0777, 0600);

  // One pipe tells the parent that the child holds the mutex, the other tells the child to let go,
  // so the order of steps does not depend on sleeping.
  int to_child[2], to_parent[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(to_parent), 0);
  // The fork comes before the loader thread starts, so the child is not a copy of a process with
  // that call under way.
  pid_t pid = fork();
  if (pid == 0) {
    sembuf take{0, -1, SEM_UNDO};
    char c = 0;
    // The conditions run left to right: take the mutex, report it, then wait for the word to
    // release it. A failure ends in exit status 1, which the parent checks at the end.
    if (semop(sem, &take, 1) != 0 || write(to_parent[1], "h", 1) != 1 || read(to_child[0], &c, 1) != 1) _exit(1);
    _exit(0);  // SEM_UNDO gives it back
  }
  char c = 0;
  ASSERT_EQ(read(to_parent[0], &c, 1), 1);
  CNA_HANDLE a = open_adapter(0);
  // A value the call is not expected to return, so finding it unchanged later shows that the call
  // has not come back yet.
  CNA_STATUS result = 0xFFFF;
  std::thread loader([&] { result = cnaLoadFlashImageV2(a, "/nonexistent.bin", 0, nullptr); });
  // The loader must be waiting on the semaphore before it is released.
  while (semctl(sem, 0, GETNCNT) < 1) std::this_thread::yield();
  EXPECT_EQ(result, 0xFFFFu);
  // The child now exits, the kernel undoes its operation, and the semaphore returns to 1 and wakes
  // the loader.
  ASSERT_EQ(write(to_child[1], "g", 1), 1);
  // Joining first makes the thread's write to result visible to the check below.
  loader.join();
  EXPECT_EQ(result, 12u) << "it went on to look for the image";
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  cnaCloseAdapter(a);
}

}  // namespace
