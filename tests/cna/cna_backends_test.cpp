// The port backends through the library's exported calls on a described
// host: partitioning, the embedded switch, SR-IOV and the port settings
// written in one process and read in another, the two-call protocol of the
// list reads, injected driver failures, port tests and the mini-dump.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "cna/cnaapi.h"
#include "tempdir.h"
#include "zv/ipc.h"
#include "zvsim/faults.h"
#include "zvsim/fixtures.h"
#include "zvsim/nic.h"
#include "cna_semaphores.h"

namespace {

using namespace zvsim::fixtures;

// The semaphores stay on the host after the library is freed. Google Test owns the registered
// environment and runs its tear-down once the last test is over.
const auto* const g_remove = ::testing::AddGlobalTestEnvironment(new zvtest::RemoveCnaSemaphores);

// A partitioned K7X adapter whose first function manages it, its second
// running long port tests that fail; a Birch adapter of 16 functions.
HostDescription described_host() {
  // The three functions of the first adapter are partitions 0 to 2, and many buffers below are
  // sized for exactly three elements. Adding a function here means changing those as well.
  HostDescription h;
  h.add(Adapter("NPARSN1", "ZV8262")
            .device(0x8020)
            .pci("0000:21:00")
            .add(Function::nic("02:5a:1e:aa:00:10").interface("vmnic10").set("npar_capable", true).set("management", true))
            .add(Function::nic("02:5a:1e:aa:00:11")
                     .interface("vmnic11")
                     .set("npar_capable", true)
                     .set("test_steps", 5)
                     .set("test_errors", 2))
            .add(Function::nic("02:5a:1e:aa:00:12").interface("vmnic12").set("test_steps", 1000)));
  // Only one function is described on this adapter; the capability test still expects 16 masks
  // from it, since the number follows the kind of adapter.
  h.add(Adapter("BIRCHSN2", "ZV8042")
            .device(0x8030)
            .pci("0000:22:00")
            .add(Function::nic("02:5a:1e:bb:00:00").interface("vmnic13")));
  return h;
}

class CnaBackends : public ::testing::Test {
 public:
  // Public because the write and check functions of the settings table are not members and open
  // their ports through it.
  CNA_HANDLE port(const char* ifname) {
    CNA_HANDLE h = 0;
    EXPECT_EQ(cnaOpenPortByIfName(ifname, &h), 0u) << ifname;
    return h;
  }

 protected:
  // Settings live in the simulated NIC and outlast the process that wrote them, so its state is
  // reset along with the faults; otherwise a test could read what an earlier one wrote.
  void SetUp() override {
    path_ = described_host().write(dir_.file("host.json"));
    setenv("ZV_SIM_HOST", path_.c_str(), 1);
    zvsim::Faults::reset();
    zvsim::nic::reset();
    ASSERT_EQ(cnaLoadLibrary(), 0u);
    // One discovery serves every port opened by name.
    ASSERT_EQ(cnaSetCacheDataMode(1), 0u);
  }
  // The cache mode is put back before the library is freed. A test may already have freed it, so
  // the statuses are not checked.
  void TearDown() override {
    cnaSetCacheDataMode(0);
    cnaFreeLibrary();
    unsetenv("ZV_SIM_HOST");
  }

  zvtest::TempDir dir_{"cnab"};
  std::string path_;
};

// ---- the version-2 reads ----

using ListRead = std::function<CNA_STATUS(const char*, std::uint32_t*, std::uint32_t*, void*)>;
// One row per list read, so that all of them go through the same checks whatever their record
// type.
struct ListCase {
  const char* name;
  ListRead read;
  std::size_t element;
  std::uint32_t count;  // on the described K7X adapter
};

// The typed function is wrapped behind a void pointer; the cast back to T* is right only if the
// caller's buffer holds T records, which is why each row below pairs the function with the size of
// the same type.
template <typename T>
ListRead as_list(CNA_STATUS (*f)(const char*, std::uint32_t*, std::uint32_t*, T*)) {
  return [f](const char* n, std::uint32_t* c, std::uint32_t* s, void* d) { return f(n, c, s, static_cast<T*>(d)); };
}

// Each list has one element per function of the first adapter, hence 3 throughout.
const ListCase kLists[] = {
    {"pci function config", as_list(cnaNparGetPCIFunctionConfig_V2), sizeof(CNA_NPAR_PCI_CFG_V2), 3},
    {"npar config", as_list(cnaNparGetNparConfig_V2), sizeof(CNA_NPAR_CFG_V2), 3},
    {"eswitch config", as_list(cnaNparGetESwitchConfig_V2), sizeof(CNA_NPAR_ESW_CFG_T_V2), 3},
    {"active region", as_list(cnaNparK7XReadActiveNparRegion_V2), sizeof(CNA_NPAR_ROM_SETTINGS_T), 3},
    {"global stats", as_list(cnaNparGetESwitchGLBStats_V2), sizeof(CNA_NPAR_STATS_V2), 3},
    {"vport stats", as_list(cnaNparGetESwitchVPortStats_V2), sizeof(CNA_NPAR_STATS_V2), 3},
};

// The first call, without a buffer, returns 2 together with the count and the bytes needed; the
// second passes a buffer of at least that size and returns 0.
TEST_F(CnaBackends, ListReadsTakeTwoCalls) {
  for (const ListCase& c : kLists) {
    SCOPED_TRACE(c.name);
    std::uint32_t count = 0, size = 0;
    ASSERT_EQ(c.read("vmnic10", &count, &size, nullptr), 2u);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(size, c.count * c.element);

    // One spare element of zeros follows the list, so that a write past its end can be seen.
    std::vector<std::uint8_t> buf(size + c.element, 0);
    // One byte too few must be refused like a missing buffer, and the size needed is written back
    // over the one passed in.
    std::uint32_t short_size = size - 1, short_count = 0;
    EXPECT_EQ(c.read("vmnic10", &short_count, &short_size, buf.data()), 2u);
    EXPECT_EQ(short_size, size);

    // Records with a map are filled where it is set, as callers set it.
    if (c.element == sizeof(CNA_NPAR_CFG_V2) || c.element == sizeof(CNA_NPAR_STATS_V2)) {
      // The record kind is recognised by its size, and setting its first byte makes the map at its
      // start nonzero. Without it the element would be left unfilled, as PartitionsAsDescribed
      // shows.
      for (std::uint32_t i = 0; i < count; ++i) buf[i * c.element] = 1;
    }
    // On the way in the size is the room available, on the way out the bytes used, so the spare
    // element must drop out of it.
    std::uint32_t big = static_cast<std::uint32_t>(buf.size());
    ASSERT_EQ(c.read("vmnic10", &count, &big, buf.data()), 0u);
    EXPECT_EQ(big, size);
    EXPECT_NE(std::vector<std::uint8_t>(buf.begin(), buf.begin() + size), std::vector<std::uint8_t>(size, 0))
        << "filled";
    EXPECT_EQ(std::vector<std::uint8_t>(buf.begin() + size, buf.end()), std::vector<std::uint8_t>(c.element, 0))
        << "nothing past the list";

    // A null size, a null name and a name with a path in it are all parameter errors, even with a
    // good buffer.
    EXPECT_EQ(c.read("vmnic10", &count, nullptr, buf.data()), 1u);
    EXPECT_EQ(c.read(nullptr, &count, &size, buf.data()), 1u);
    EXPECT_EQ(c.read("../vmnic10", &count, &size, buf.data()), 1u);
  }
}

TEST_F(CnaBackends, ListThatFallsShortOfItsSizeIsRefused) {
  // The simulator now announces a longer list for vmnic10 than it delivers, and a read must fail
  // instead of returning success with elements that never arrived.
  zvsim::nic::set_overstated_list("vmnic10", true);
  for (const ListCase& c : kLists) {
    SCOPED_TRACE(c.name);
    // Ample room, so that the refusal cannot be put down to a short buffer.
    std::vector<std::uint8_t> buf(64 * 1024, 0);
    // The first byte of eight elements is set, more than the three partitions described, so that
    // reads which skip unmarked elements do not skip these.
    for (std::size_t i = 0; i < 8; ++i) buf[i * c.element] = 1;
    std::uint32_t count = 0, size = static_cast<std::uint32_t>(buf.size());
    EXPECT_NE(c.read("vmnic10", &count, &size, buf.data()), 0u);
  }
}

TEST_F(CnaBackends, PartitionsAsDescribed) {
  std::vector<CNA_NPAR_CFG_V2> cfg(3);
  // The map is set by the caller and chooses which elements the read fills.
  for (CNA_NPAR_CFG_V2& e : cfg) e.map = 1;
  std::uint32_t count = 0, size = 3 * sizeof(CNA_NPAR_CFG_V2);
  // Any port of the adapter gives the whole list; the element index is the function number, so
  // cfg[1] is vmnic11 itself.
  ASSERT_EQ(cnaNparGetNparConfig_V2("vmnic11", &count, &size, cfg.data()), 0u);
  EXPECT_EQ(cfg[1].pci_func, 1u);
  EXPECT_EQ(cfg[1].func_type, CNA_NPAR_FUNC_NIC);
  EXPECT_EQ(cfg[1].mac[5], 0x11);

  // The same call with zeroed elements still succeeds but leaves them as they were, so a caller
  // that forgets the map gets zeros and no error.
  std::vector<CNA_NPAR_CFG_V2> unmarked(3);
  ASSERT_EQ(cnaNparGetNparConfig_V2("vmnic11", &count, &size, unmarked.data()), 0u);
  EXPECT_EQ(unmarked[1].mac[5], 0) << "an element without its map is not filled";

  CNA_NPAR_IFVERS_T v{};
  ASSERT_EQ(cnaNparGetInterfaceVersion("vmnic10", &v), 0u);
  EXPECT_NE(v.major, 0u);
  char bus[32];
  ASSERT_EQ(cnaNparGetPCIBusID("vmnic11", bus), 0u);
  // The adapter is described as 0000:21:00 and the function number is added after a dot.
  EXPECT_STREQ(bus, "0000:21:00.1");
  char serial[32];
  ASSERT_EQ(cnaNparGetSerialID("vmnic11", serial), 0u);
  EXPECT_STREQ(serial, "NPARSN1");
  // Room for eight addresses of six bytes, packed one after another.
  std::uint8_t macs[48];
  ASSERT_EQ(cnaNparGetCamRamMacAddr("vmnic10", macs), 0u);
  EXPECT_EQ(macs[5], 0x10);
  // The last byte of the third address: 2 * 6 + 5 = 17.
  EXPECT_EQ(macs[17], 0x12);
  std::uint32_t excl = 0, feat = 0;
  EXPECT_EQ(cnaNparGetFeatureExclusivityMask("vmnic10", &excl), 0u);
  EXPECT_EQ(cnaNparGetFeatureMask("vmnic10", &feat), 0u);
  // Which features are reported is left open, only that there are some; for the exclusivity mask
  // above just the status is checked.
  EXPECT_NE(feat, 0u);
  EXPECT_EQ(cnaNparGetFeatureMask("vmnic10", nullptr), 1u);
}

TEST_F(CnaBackends, CapabilityMasksBySizeQuery) {
  struct Case {
    const char* ifname;
    std::uint32_t size;  // 8 masks on K7X, 16 on Birch
  } cases[] = {{"vmnic10", 32}, {"vmnic13", 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ifname);
    // A null array with size 0 is the size query; the answer is in bytes, four for each mask.
    std::uint32_t size = 0;
    ASSERT_EQ(cnaNparGetPCIFunctionCapabilityMasks(c.ifname, nullptr, &size), 2u);
    EXPECT_EQ(size, c.size);
    std::vector<std::uint32_t> masks(size / 4);
    ASSERT_EQ(cnaNparGetPCIFunctionCapabilityMasks(c.ifname, masks.data(), &size), 0u);
    EXPECT_EQ(size, c.size);
    // Too small a size with a real array gives 2 and the size needed, the same as the query.
    size = 4;
    EXPECT_EQ(cnaNparGetPCIFunctionCapabilityMasks(c.ifname, masks.data(), &size), 2u);
    EXPECT_EQ(size, c.size);
    // A null array is accepted only as a query with size 0. Any other size claims room that is not
    // there and is a parameter error.
    size = 8;
    EXPECT_EQ(cnaNparGetPCIFunctionCapabilityMasks(c.ifname, nullptr, &size), 1u) << "no array for a size";
    EXPECT_EQ(cnaNparGetPCIFunctionCapabilityMasks(c.ifname, masks.data(), nullptr), 1u);
  }
  std::uint32_t masks[8], size = sizeof masks;
  ASSERT_EQ(cnaNparGetPCIFunctionCapabilityMasks("vmnic10", masks, &size), 0u);
  // Both bits must be set, so the masked value is compared with the whole mask and not just with
  // zero.
  EXPECT_EQ(masks[0] & 0x80000002u, 0x80000002u) << "partitioned";
  // vmnic12 is the one function of this adapter not described as partition capable, so its top bit
  // stays clear.
  EXPECT_EQ(masks[2] & 0x80000000u, 0u);
  EXPECT_EQ(masks[5], 0u) << "no such function";
}

TEST_F(CnaBackends, ManagementFunctionsAndTheirPort) {
  // The buffer is filled with 0xCC so that a write into the second slot would show when only one
  // function is returned.
  std::vector<char> names(129 * CNA_MGMT_FUNC_NAME, '\xCC');
  // Both outputs start at 99, so the 0 and the 1 expected below must have been written by the
  // call.
  std::uint32_t port = 99, count = 99;
  ASSERT_EQ(cnaNparGetMgmtFunc(names.data(), &port, &count), 0u);
  ASSERT_EQ(count, 1u);
  // vmnic10 is the only function described with management set.
  EXPECT_STREQ(names.data(), "vmnic10");
  EXPECT_EQ(port, 0u);
  EXPECT_EQ(names[CNA_MGMT_FUNC_NAME], '\xCC') << "one slot written";
  EXPECT_EQ(cnaNparGetMgmtFunc(names.data(), nullptr, &count), 1u);
}

// ---- settings written by one process, read by another ----

struct Setting {
  // The name is printed when the write fails in the child and traces the check in the parent.
  const char* name;
  std::function<CNA_STATUS(CnaBackends&)> write;
  // Returns void so that the checks may use ASSERT; write hands its status back instead, since it
  // runs in the child.
  std::function<void(CnaBackends&)> check;
};

// Reads all three partitions and returns one by function number, which must be below 3. Each
// element gets its map first, or it would come back as zeros.
CNA_NPAR_CFG_V2 npar_element(CnaBackends&, const char* ifname, std::uint32_t index) {
  std::vector<CNA_NPAR_CFG_V2> cfg(3);
  for (CNA_NPAR_CFG_V2& e : cfg) e.map = 1;
  std::uint32_t count = 0, size = 3 * sizeof(CNA_NPAR_CFG_V2);
  EXPECT_EQ(cnaNparGetNparConfig_V2(ifname, &count, &size, cfg.data()), 0u);
  return cfg[index];
}

// Unlike the partition read, this one fills its elements without their map being set.
CNA_NPAR_ESW_CFG_T_V2 eswitch_element(std::uint32_t index) {
  std::vector<CNA_NPAR_ESW_CFG_T_V2> cfg(3);
  std::uint32_t count = 0, size = 3 * sizeof(CNA_NPAR_ESW_CFG_T_V2);
  EXPECT_EQ(cnaNparGetESwitchConfig_V2("vmnic10", &count, &size, cfg.data()), 0u);
  return cfg[index];
}

// All writes run before the first check, so the rows must not overwrite each other's values. The
// two partition rows therefore use functions 1 and 2, and the two switch rows functions 0 and 1. A
// new row has to keep to fields no other row checks.
std::vector<Setting> settings() {
  return {
      {"npar v1",
       [](CnaBackends&) {
         CNA_NPAR_CFG_T cfg{};
         cfg.num_funcs = 1;
         // One entry is passed, in func[0], but it configures function 1: the function is named
         // inside the entry and not by its place. The 10, 60 and 7 are read back through the
         // version-2 call as min_bw, max_bw and vlan_id.
         cfg.func[0] = CNA_NPAR_FUNC_CFG_T{1, 1, CNA_NPAR_FUNC_NIC, 1, 10, 60, {}, 7, {}};
         return cnaNparSetNparConfig("vmnic10", &cfg);
       },
       [](CnaBackends& t) {
         CNA_NPAR_CFG_V2 e = npar_element(t, "vmnic11", 1);
         EXPECT_EQ(e.min_bw, 10u);
         EXPECT_EQ(e.max_bw, 60u);
         EXPECT_EQ(e.vlan_id, 7u);
       }},
      {"npar v2",
       [](CnaBackends&) {
         CNA_NPAR_CFG_V2 e{};
         e.map = 1;
         e.pci_func = 2;
         e.func_type = CNA_NPAR_FUNC_NIC;
         e.min_bw = 25;
         e.max_bw = 75;
         // The size must equal the count times the element size; FailedWritesChangeNothing shows a
         // mismatch being refused.
         return cnaNparSetNparConfig_V2("vmnic10", 1, sizeof e, &e);
       },
       [](CnaBackends& t) {
         CNA_NPAR_CFG_V2 e = npar_element(t, "vmnic10", 2);
         EXPECT_EQ(e.min_bw, 25u);
         EXPECT_EQ(e.max_bw, 75u);
         std::vector<CNA_NPAR_PCI_CFG_V2> pci(3);
         std::uint32_t count = 0, size = 3 * sizeof(CNA_NPAR_PCI_CFG_V2);
         ASSERT_EQ(cnaNparGetPCIFunctionConfig_V2("vmnic10", &count, &size, pci.data()), 0u);
         EXPECT_EQ(pci[2].max_bw, 75u) << "the PCI view follows the partitions";
       }},
      {"eswitch v1",
       [](CnaBackends&) {
         CNA_NPAR_ESW_CFG_T cfg{};
         cfg.num_ports = 1;
         cfg.port[0].pci_func = 0;
         cfg.port[0].promiscuous = 1;
         cfg.port[0].default_vlan = 100;
         return cnaNparSetESwitchConfig("vmnic10", &cfg);
       },
       [](CnaBackends&) {
         // Written with the version-1 call and read with version 2, so both must work on the same
         // stored settings.
         CNA_NPAR_ESW_CFG_T_V2 e = eswitch_element(0);
         EXPECT_EQ(e.promiscuous, 1u);
         EXPECT_EQ(e.default_vlan, 100u);
       }},
      {"eswitch v2",
       [](CnaBackends&) {
         CNA_NPAR_ESW_CFG_T_V2 e{};
         e.map = 1;
         e.pci_func = 1;
         e.mac_anti_spoof = 1;
         return cnaNparSetESwitchConfig_V2("vmnic10", 1, sizeof e, &e);
       },
       [](CnaBackends&) { EXPECT_EQ(eswitch_element(1).mac_anti_spoof, 1u); }},
      {"port mirror",
       [](CnaBackends&) {
         // The 1, 1 and 3 come back as enabled, dst_pci_func and direction. It is written through
         // vmnic10 and read through vmnic11.
         CNA_NPAR_PM_T pm{1, 0, 1, 3, {}};
         return cnaNparSetPortMirrorConfig("vmnic10", &pm);
       },
       [](CnaBackends&) {
         CNA_NPAR_PM_T pm{};
         ASSERT_EQ(cnaNparGetPortMirrorConfig("vmnic11", &pm), 0u) << "one setting for the adapter";
         EXPECT_EQ(pm.enabled, 1u);
         EXPECT_EQ(pm.dst_pci_func, 1u);
         EXPECT_EQ(pm.direction, 3u);
       }},
      {"active region v1",
       [](CnaBackends&) {
         std::vector<std::uint8_t> region(CNA_NPAR_REGION_SIZE);
         // The region is written back whole, so it is read first and only its byte 2047 is
         // changed; starting from zeros would wipe the entries of the functions.
         EXPECT_EQ(cnaNparK7XReadActiveNparRegion("vmnic10", CNA_NPAR_REGION_SIZE, region.data()), 0u);
         region[2047] = 0x5A;
         return cnaNparK7XWriteActiveNparRegion("vmnic10", CNA_NPAR_REGION_SIZE, region.data());
       },
       [](CnaBackends&) {
         std::vector<std::uint8_t> region(CNA_NPAR_REGION_SIZE);
         ASSERT_EQ(cnaNparK7XReadActiveNparRegion("vmnic10", CNA_NPAR_REGION_SIZE, region.data()), 0u);
         // The version-2 row has since written function 0's entry, so this also shows that it
         // leaves the rest of the region alone.
         EXPECT_EQ(region[2047], 0x5A);
         EXPECT_EQ(region[0], 0) << "function 0's entry";
       }},
      {"active region v2",
       [](CnaBackends&) {
         CNA_NPAR_ROM_SETTINGS_T r{};
         r.pci_func = 0;
         r.max_bw = 40;
         return cnaNparK7XWriteActiveNparRegion_V2("vmnic10", 1, sizeof r, &r);
       },
       [](CnaBackends&) {
         std::vector<CNA_NPAR_ROM_SETTINGS_T> r(3);
         std::uint32_t count = 0, size = 3 * sizeof(CNA_NPAR_ROM_SETTINGS_T);
         ASSERT_EQ(cnaNparK7XReadActiveNparRegion_V2("vmnic10", &count, &size, r.data()), 0u);
         EXPECT_EQ(r[0].max_bw, 40u);
         // Function 1 keeps 100 here although the first row gave its partition a max_bw of 60: the
         // active region is kept apart from the partition settings.
         EXPECT_EQ(r[1].max_bw, 100u);
       }},
      {"sr-iov",
       [](CnaBackends& t) {
         CNA_HANDLE p = t.port("vmnic11");
         std::uint32_t on = 1, vf1 = 4, vf2 = 0, r = 0;
         // SR-IOV is switched on and the four VFs are made before VF 2 is configured. Each step
         // runs only if the one before it returned 0, so the first failure is the status returned,
         // and the port is closed either way.
         CNA_STATUS s = cnaSetSRIOVStatus(p, &on, &vf1, &vf2, &r);
         if (s == 0) s = cnaSRIOVCreateVfs(p, 4, &r);
         if (s == 0) s = cnaSRIOVSetVfMacAddress(p, 2, CNA_MACADDR{{0x02, 0, 0, 0, 0, 0x22}}, &r);
         if (s == 0) s = cnaSRIOVSetVfPortVlanId(p, 2, 300, &r);
         if (s == 0) s = cnaSRIOVSetVfAntiMacSpoofChk(p, 2, 0, &r);
         if (s == 0) s = cnaSRIOVSetVfBandwidth(p, 2, 10, 50, &r);
         cnaClosePort(p);
         return s;
       },
       [](CnaBackends& t) {
         CNA_HANDLE p = t.port("vmnic11");
         std::uint32_t on = 0, vf1 = 0, vf2 = 0, r = 0;
         ASSERT_EQ(cnaGetSRIOVStatus_v2(p, &on, &vf1, &vf2, &r), 0u);
         EXPECT_EQ(on, 1u);
         EXPECT_EQ(vf1, 4u);
         std::uint32_t by_name = 0;
         ASSERT_EQ(cnaGetSRIOVStatus("vmnic11", &by_name, &r), 0u);
         EXPECT_EQ(by_name, 1u);
         CNA_SRIOV_PF_INFO pf{};
         ASSERT_EQ(cnaSRIOVGetPfInfo(p, &pf, &r), 0u);
         EXPECT_EQ(pf.num_vfs, 4u);
         CNA_SRIOV_VF_INFO vf{};
         ASSERT_EQ(cnaSRIOVGetVfInfo(p, 2, &vf, &r), 0u);
         EXPECT_EQ(vf.mac[5], 0x22);
         EXPECT_EQ(vf.vlan_id, 300u);
         EXPECT_EQ(vf.mac_spoof_check, 0u);
         EXPECT_EQ(vf.min_bw, 10u);
         EXPECT_EQ(vf.max_bw, 50u);
         // vf still holds the values of VF 2, among them VLAN 300, so the 0 below must come from
         // this call.
         ASSERT_EQ(cnaSRIOVGetVfInfo(p, 1, &vf, &r), 0u);
         EXPECT_EQ(vf.vlan_id, 0u) << "the other VFs keep theirs";
         // VFs are numbered from 0, so with four made the last is 3.
         EXPECT_NE(cnaSRIOVGetVfInfo(p, 4, &vf, &r), 0u) << "past the VFs made";
         CNA_SRIOV_VPORT_INFO vp{};
         ASSERT_EQ(cnaSRIOVGetVPortInfo(p, &vp, &r), 0u);
         // One more than the four VFs made.
         EXPECT_EQ(vp.vports_in_use, 5u);
         cnaClosePort(p);
       }},
      {"port settings",
       [](CnaBackends& t) {
         CNA_HANDLE p = t.port("vmnic10");
         // The values differ from what an untouched port reports: PXE 0 against 1, VLAN 42 against
         // 0 and mini-dump state 0 against 1. A write that was lost would therefore show in the
         // check.
         CNA_STATUS s = cnaSetWOLConfig(p, CNA_WAKEONLAN_CFG{1, 1, {}});
         if (s == 0) s = cnaSetPXEEnabled(p, 0);
         if (s == 0) s = cnaSetPortVLANID_V2(p, 42, 0);
         if (s == 0) s = cnaSetFwMiniDumpState(p, 0);
         if (s == 0) s = cnaSetFwMiniDumpCaptureMask(p, 0x3);
         CNA_DCBX_PORT_CONFIG d{};
         d.Enabled = 1;
         d.PfcEnabledMask = 0x30;
         if (s == 0) s = cnaSetDCBXConfig(p, &d);
         cnaClosePort(p);
         return s;
       },
       [](CnaBackends& t) {
         CNA_HANDLE p = t.port("vmnic10");
         CNA_WAKEONLAN_CFG w{};
         ASSERT_EQ(cnaGetWOLConfigV2(p, &w, 1), 0u);
         EXPECT_EQ(w.enabled, 1u);
         // Starts at 9 so that the 0 expected must have been stored by the call; state below does
         // the same.
         std::uint8_t pxe = 9;
         ASSERT_EQ(cnaGetPXEEnabled(p, &pxe, 1), 0u);
         EXPECT_EQ(pxe, 0);
         std::uint16_t vlan = 0;
         ASSERT_EQ(cnaGetPortVLANIDV2(p, &vlan, 1), 0u);
         EXPECT_EQ(vlan, 42);
         std::uint32_t state = 9, mask = 0;
         ASSERT_EQ(cnaGetFwMiniDumpState(p, &state), 0u);
         EXPECT_EQ(state, 0u);
         ASSERT_EQ(cnaGetFwMiniDumpCaptureMask(p, &mask), 0u);
         EXPECT_EQ(mask, 0x3u);
         CNA_DCBX_PORT_CONFIG d{};
         ASSERT_EQ(cnaGetDCBXConfig(p, &d), 0u);
         EXPECT_EQ(d.PfcEnabledMask, 0x30u);
         cnaClosePort(p);
         // The other port keeps the defaults.
         CNA_HANDLE q = t.port("vmnic11");
         // pxe holds the 0 read from vmnic10, so the 1 must come from this port.
         ASSERT_EQ(cnaGetPXEEnabled(q, &pxe, 1), 0u);
         EXPECT_EQ(pxe, 1);
         cnaClosePort(q);
       }},
  };
}

TEST_F(CnaBackends, SettingsReachAnotherProcess) {
  const std::vector<Setting> rows = settings();
  // The child inherits the loaded library, but its writes stay out of the parent's memory, so the
  // parent can see them only through state kept outside both processes.
  const pid_t pid = fork();
  if (pid == 0) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // The exit status carries the failing row, counted from 1 because 0 means success: status 3
      // is rows[2], "eswitch v1".
      if (rows[i].write(*this) != 0) _exit(static_cast<int>(i + 1));
    }
    // _exit ends the child without running the destructors and exit handlers it copied from the
    // parent.
    _exit(0);
  }
  int status = 0;
  // Waiting here guarantees that every write is over before the first check.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "write failed: "
                                    << (WEXITSTATUS(status) > 0 ? rows[WEXITSTATUS(status) - 1].name : "");
  for (const Setting& s : rows) {
    SCOPED_TRACE(s.name);
    s.check(*this);
  }
}

// Each write with its driver request failing: the status comes back and a
// read in the same process still finds the old value.
TEST_F(CnaBackends, FailedWritesChangeNothing) {
  struct Case {
    const char* name;
    // The last part of the driver request that the write sends; the fault is placed on exactly
    // that request.
    std::uint32_t item;
    std::function<CNA_STATUS(CNA_HANDLE)> write;
    // Where the reader starts from a value of its own it is unlike the expected one, such as VLAN
    // 7 against 0, so a read that stores nothing does not pass for an unchanged setting.
    std::function<std::uint32_t(CNA_HANDLE)> read;
    // What the port reports when nothing has been written to it.
    std::uint32_t before;
  } cases[] = {
      {"pxe", 33, [](CNA_HANDLE p) { return cnaSetPXEEnabled(p, 0); },
       [](CNA_HANDLE p) { std::uint8_t v = 0; cnaGetPXEEnabled(p, &v, 1); return std::uint32_t{v}; }, 1},
      {"vlan", 34, [](CNA_HANDLE p) { return cnaSetPortVLANID_V2(p, 9, 0); },
       [](CNA_HANDLE p) { std::uint16_t v = 7; cnaGetPortVLANIDV2(p, &v, 1); return std::uint32_t{v}; }, 0},
      {"wake-on-lan", 32, [](CNA_HANDLE p) { return cnaSetWOLConfig(p, CNA_WAKEONLAN_CFG{1, 1, {}}); },
       [](CNA_HANDLE p) { CNA_WAKEONLAN_CFG w{}; cnaGetWOLConfigV2(p, &w, 1); return w.enabled; }, 0},
      {"mini-dump state", 35, [](CNA_HANDLE p) { return cnaSetFwMiniDumpState(p, 0); },
       [](CNA_HANDLE p) { std::uint32_t v = 0; cnaGetFwMiniDumpState(p, &v); return v; }, 1},
      {"npar v2", 11,
       [](CNA_HANDLE) {
         CNA_NPAR_CFG_V2 e{};
         e.map = 1;
         e.max_bw = 30;
         return cnaNparSetNparConfig_V2("vmnic10", 1, sizeof e, &e);
       },
       [](CNA_HANDLE) {
         CNA_NPAR_CFG_V2 e[3] = {};
         for (auto& x : e) x.map = 1;
         // sizeof e is the whole array of three here, as the read needs, whereas the write above
         // passes the size of its single element.
         std::uint32_t count = 0, size = sizeof e;
         cnaNparGetNparConfig_V2("vmnic10", &count, &size, e);
         return e[0].max_bw;
       },
       100},
  };
  CNA_HANDLE p = port("vmnic10");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For PXE this makes "private/12/33".
    const zvsim::Request r{"nic", "private/12/" + std::to_string(c.item)};
    zvsim::CallbackFault f;
    f.status = 5;
    zvsim::Faults::set(r, f);
    EXPECT_NE(c.write(p), 0u);
    // Exactly one call: the write did reach the driver, and the failure was not retried.
    EXPECT_EQ(zvsim::Faults::calls(r), 1u);
    // Cleared before reading back, so that the fault can touch nothing but the write.
    zvsim::Faults::clear(r);
    EXPECT_EQ(c.read(p), c.before);
  }
  // The driver's refusal of a value is a failure too.
  std::uint32_t r = 0;
  EXPECT_NE(cnaSRIOVCreateVfs(p, 9, &r), 0u) << "more VFs than the function has";
  CNA_NPAR_CFG_V2 bad{};
  bad.map = 1;
  // The adapter has functions 0 to 2 only.
  bad.pci_func = 6;
  EXPECT_NE(cnaNparSetNparConfig_V2("vmnic10", 1, sizeof bad, &bad), 0u) << "no such partition";
  // Two elements are announced with the size of one, which is refused as a parameter error.
  EXPECT_EQ(cnaNparSetNparConfig_V2("vmnic10", 2, sizeof bad, &bad), 1u) << "size and count disagree";
  // The version-1 region calls take the whole region; 100 bytes is not its size.
  EXPECT_EQ(cnaNparK7XWriteActiveNparRegion("vmnic10", 100, reinterpret_cast<const std::uint8_t*>(&bad)), 1u);
  cnaClosePort(p);
}

TEST_F(CnaBackends, PortCallsCheckTheirHandle) {
  CNA_HANDLE a = 0;
  ASSERT_EQ(cnaOpenAdapter(0, &a), 0u);
  std::uint8_t pxe = 0;
  EXPECT_EQ(cnaGetPXEEnabled(a, &pxe, 0), 10u) << "an adapter handle";
  EXPECT_EQ(cnaGetPXEEnabled(0xDEAD, &pxe, 0), 10u);
  CNA_HANDLE p = port("vmnic10");
  EXPECT_EQ(cnaGetPXEEnabled(p, nullptr, 0), 1u);
  // VLAN IDs have 12 bits, so 4095 is the largest that fits and 4096 the first that does not.
  EXPECT_EQ(cnaSetPortVLANID_V2(p, 4096, 0), 1u) << "beyond 12 bits";
  CNA_FCOE_LINKAGE* links = nullptr;
  std::uint32_t n = 0;
  EXPECT_EQ(cnaGetFCoELinkage(p, &links, &n), 29u) << "a NIC port";
  cnaClosePort(p);
  cnaCloseAdapter(a);
  // Freed here on purpose; the calls after it must give 11 although p has been closed too, since
  // the loaded check comes first.
  cnaFreeLibrary();
  EXPECT_EQ(cnaGetPXEEnabled(p, &pxe, 0), 11u);
  EXPECT_EQ(cnaNparGetFeatureMask("vmnic10", &n), 11u);
}

// The same two-call protocol as the lists, in bytes instead of records. The wrappers exist because
// the two functions take buffer and size in opposite order.
TEST_F(CnaBackends, SizedReadsTellTheSizeFirst) {
  CNA_HANDLE p = port("vmnic10");
  using Read = std::function<CNA_STATUS(std::uint8_t*, std::uint32_t*)>;
  const struct {
    const char* name;
    Read read;
  } cases[] = {
      {"dcbx tlv", [&](std::uint8_t* b, std::uint32_t* s) { return cnaGetRawDCBXTLVParams(p, b, s, 0); }},
      {"transceiver dmi", [&](std::uint8_t* b, std::uint32_t* s) { return cnaGetTransceiverDMIData(p, s, b); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.read(nullptr, nullptr), 1u);
    std::uint32_t size = 0;
    ASSERT_EQ(c.read(nullptr, &size), 2u);
    // Size must exceed 1 so that the size one byte short, used below, is not zero, which could be
    // taken for a query.
    ASSERT_GT(size, 1u);
    // Four bytes more than needed, all 0xEE, to show both a write into a refused buffer and one
    // past the end of an accepted one.
    std::vector<std::uint8_t> buf(size + 4, 0xEE);
    std::uint32_t short_size = size - 1;
    EXPECT_EQ(c.read(buf.data(), &short_size), 2u);
    EXPECT_EQ(short_size, size);
    EXPECT_EQ(buf[0], 0xEE) << "nothing written into a short buffer";
    std::uint32_t room = static_cast<std::uint32_t>(buf.size());
    ASSERT_EQ(c.read(buf.data(), &room), 0u);
    EXPECT_EQ(room, size);
    EXPECT_EQ(buf[size], 0xEE);
  }
  cnaClosePort(p);
}

// ---- port tests ----

CNA_PORT_TEST_STATUS wait_for_end(CNA_HANDLE test) {
  // Polls until the test leaves the running state. After 60 seconds it gives up and returns the
  // last status, still running, so the caller's check of the state fails instead of the test
  // hanging. The steady clock keeps that limit independent of changes to the system time.
  CNA_PORT_TEST_STATUS st{};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    EXPECT_EQ(cnaGetPortTestStatus(test, &st), 0u);
    if (st.state != CNA_PORT_TEST_STATE_RUNNING) break;
    std::this_thread::yield();
  } while (std::chrono::steady_clock::now() < deadline);
  return st;
}

TEST_F(CnaBackends, PortTestsRunToTheirEnd) {
  CNA_HANDLE p10 = port("vmnic10");
  CNA_HANDLE p11 = port("vmnic11");
  CNA_PORT_TEST_CAPABILITIES caps{};
  ASSERT_EQ(cnaGetPortTestCapabilities(p10, &caps), 0u);
  // Internal loopback is the test started on both ports below, so it has to be among those
  // supported.
  EXPECT_NE(caps.supported_tests & CNA_PORT_TEST_LOOPBACK_INTERNAL, 0u);

  // Two at once, each with its own result.
  CNA_PORT_TEST_CFG cfg{CNA_PORT_TEST_LOOPBACK_INTERNAL, 1, 0, {}};
  CNA_HANDLE t10 = 0, t11 = 0;
  ASSERT_EQ(cnaStartPortTest(p10, cfg, &t10), 0u);
  ASSERT_EQ(cnaStartPortTest(p11, cfg, &t11), 0u);
  EXPECT_NE(t10, t11);
  cnaClosePort(p10);  // the test outlives the port handle
  const CNA_PORT_TEST_STATUS s10 = wait_for_end(t10);
  const CNA_PORT_TEST_STATUS s11 = wait_for_end(t11);
  EXPECT_EQ(s10.state, CNA_PORT_TEST_STATE_PASSED);
  // vmnic10 is described without test_steps, so 3 is the length used when none is given.
  EXPECT_EQ(s10.iterations_done, 3u);
  EXPECT_EQ(s10.errors, 0u);
  EXPECT_EQ(s10.test_type, CNA_PORT_TEST_LOOPBACK_INTERNAL);
  // vmnic11 is described with 5 steps and 2 errors: the test still runs all its steps and then
  // reports failure.
  EXPECT_EQ(s11.state, CNA_PORT_TEST_STATE_FAILED);
  EXPECT_EQ(s11.iterations_done, 5u);
  EXPECT_EQ(s11.errors, 2u);

  // Stopping a test that has already ended is no error, and its handle stays valid until it is
  // destroyed.
  EXPECT_EQ(cnaStopPortTest(t10), 0u);
  EXPECT_EQ(cnaDestroyPortTest(t10), 0u);
  CNA_PORT_TEST_STATUS st{};
  // After the destroy, all three calls give 10 for this handle.
  EXPECT_EQ(cnaGetPortTestStatus(t10, &st), 10u);
  EXPECT_EQ(cnaStopPortTest(t10), 10u);
  EXPECT_EQ(cnaDestroyPortTest(t10), 10u);
  EXPECT_EQ(cnaGetPortTestStatus(t11, &st), 0u) << "the other test is untouched";
  EXPECT_EQ(cnaGetPortTestStatus(p11, &st), 10u) << "a port handle is no test handle";
  EXPECT_EQ(cnaDestroyPortTest(t11), 0u);
  cnaClosePort(p11);
}

TEST_F(CnaBackends, StoppedPortTestSaysSo) {
  // vmnic12 is described with 1000 steps, long enough for the stop to arrive while the test is
  // running.
  CNA_HANDLE p = port("vmnic12");
  CNA_HANDLE t = 0;
  ASSERT_EQ(cnaStartPortTest(p, CNA_PORT_TEST_CFG{CNA_PORT_TEST_LINK, 1, 0, {}}, &t), 0u);
  ASSERT_EQ(cnaStopPortTest(t), 0u);
  // The state is waited for, since the test need not have ended by the time the stop returns.
  const CNA_PORT_TEST_STATUS st = wait_for_end(t);
  EXPECT_EQ(st.state, CNA_PORT_TEST_STATE_STOPPED);
  EXPECT_LT(st.iterations_done, 1000u);
  // A test still running at unload is stopped with the library.
  ASSERT_EQ(cnaStartPortTest(p, CNA_PORT_TEST_CFG{CNA_PORT_TEST_LINK, 1, 0, {}}, &t), 0u);
  // Only the port is closed; the second test is left running for cnaFreeLibrary in TearDown to
  // end.
  cnaClosePort(p);
}

// ---- the firmware mini-dump ----

TEST_F(CnaBackends, MiniDumpLandsInTheFile) {
  // The dump is asked for with an adapter handle, not a port handle.
  CNA_HANDLE a = 0;
  ASSERT_EQ(cnaOpenAdapter(0, &a), 0u);
  const std::string file = dir_.file("dump.bin");
  ASSERT_EQ(cnaGetFirmwareDump(a, file.c_str(), 0, 0, 0), 0u);
  std::ifstream in(file, std::ios::binary);
  // The extra parentheses around the first argument keep this from being read as a function
  // declaration.
  const std::vector<std::uint8_t> got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, zvsim::nic::minidump_bytes());

  // A file that cannot be created gives 12, and a null path is a parameter error.
  EXPECT_EQ(cnaGetFirmwareDump(a, dir_.file("no/such/dir/dump.bin").c_str(), 0, 0, 0), 12u);
  EXPECT_EQ(cnaGetFirmwareDump(a, nullptr, 0, 0, 0), 1u);
  // A dump that breaks off leaves no file that looks whole.
  const zvsim::Request r{"nic", "private/14"};
  zvsim::CallbackFault f;
  f.status = 5;
  // The fault stays set until the end of the test; SetUp resets faults before the next one.
  zvsim::Faults::set(r, f);
  const std::string broken = dir_.file("broken.bin");
  EXPECT_NE(cnaGetFirmwareDump(a, broken.c_str(), 0, 0, 0), 0u);
  // Nonzero from access means the file does not exist, so a failed dump must not leave even a
  // partial one behind.
  EXPECT_NE(access(broken.c_str(), F_OK), 0);
  cnaCloseAdapter(a);
}

}  // namespace
