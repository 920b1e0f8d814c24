// Every exported call of the converged-adapter library that takes an adapter,
// port, physical-port or VF index, a VF or PCI-function count, or a buffer
// length, on a described host: -1, one past the end, 256 and the largest
// value of the argument's type are each refused and change nothing the host
// keeps. A count larger than the caller's buffer is never read past it.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/sem.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cna/cnaapi.h"
#include "state_signature.h"
#include "tempdir.h"
#include "zv/ipc.h"
#include "zvsim/faults.h"
#include "zvsim/fixtures.h"
#include "zvsim/nic.h"
#include "cna_semaphores.h"

namespace {

using namespace zvsim::fixtures;

// Registered while statics are set up, which is before the tests run. GoogleTest owns the
// environment object from here on and deletes it, so the pointer is not to be freed; it is kept
// only to give the call a place at namespace scope.
const auto* const g_remove = ::testing::AddGlobalTestEnvironment(new zvtest::RemoveCnaSemaphores);

// A partitioned K7X adapter of three functions, the second with SR-IOV.
HostDescription described_host() {
  // The tables below lean on this shape: one adapter, so index 1 is the first bad one, and three
  // functions, so 3 is. A change here has to be carried over to the literal 3 in the port and
  // boot-information rows and in the partition test.
  HostDescription h;
  h.add(Adapter("NPARSN1", "ZV8262")
            .device(0x8020)
            .pci("0000:21:00")
            .add(Function::nic("02:5a:1e:aa:00:10").interface("vmnic10").set("npar_capable", true).set("management", true))
            .add(Function::nic("02:5a:1e:aa:00:11").interface("vmnic11").set("npar_capable", true))
            .add(Function::nic("02:5a:1e:aa:00:12").interface("vmnic12")));
  return h;
}

// One call under test, reduced to the number being tried. The call answers a status, and 0 would
// mean that the bad number was accepted.
struct Row {
  const char* name;
  std::uint32_t end;  // one past the last valid number
  std::function<CNA_STATUS(std::uint32_t)> call;
};

// Gives each test a loaded library on a freshly described host, with its state in a directory of
// its own. run() is the shared judge: it feeds a table of calls the bad numbers and compares the
// state directory before and after.
class CnaNumbers : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both variables and both resets come before cnaLoadLibrary, so that the library comes up on
    // this host and finds no faults or adapter state from an earlier test.
    setenv("ZV_SIM_STATE", dir_.file("state").c_str(), 1);
    path_ = described_host().write(dir_.file("host.json"));
    setenv("ZV_SIM_HOST", path_.c_str(), 1);
    zvsim::Faults::reset();
    zvsim::nic::reset();
    ASSERT_EQ(cnaLoadLibrary(), 0u);
    ASSERT_EQ(cnaSetCacheDataMode(1), 0u);
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp: the library goes first, while its host is still
    // described.
    cnaSetCacheDataMode(0);
    cnaFreeLibrary();
    unsetenv("ZV_SIM_HOST");
    unsetenv("ZV_SIM_STATE");
  }

  // Tries four numbers on each row and expects every one refused. The checks are EXPECT, so one
  // accepted number does not hide the rest. A row is sound only if 256 is bad for it too: its
  // valid range must end at or before 256 or, for a size, the right size must be another number.
  void run(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
      for (std::uint32_t v : {0xFFFFFFFFu, r.end, 256u, 0xFFFFFFFFu - 1}) {
        SCOPED_TRACE(std::string(r.name) + "(" + std::to_string(v) + ")");
        // Taken anew for each call, so a change is pinned to the call and number named in the
        // trace, not to an earlier one in the table.
        const zvtest::StateSignature before = zvtest::state_signature(dir_.file("state"));
        EXPECT_NE(r.call(v), 0u);
        const zvtest::StateSignature after = zvtest::state_signature(dir_.file("state"));
        EXPECT_EQ(after, before) << "the host's state changed: " << zvtest::changed_files(before, after);
      }
    }
  }

  zvtest::TempDir dir_{"cnanum"};
  std::string path_;
};

TEST_F(CnaNumbers, AdaptersPortsAndVirtualFunctions) {
  std::uint32_t adapters = 0;
  ASSERT_EQ(cnaGetNumberOfAdapters(&adapters), 0u);
  ASSERT_EQ(adapters, 1u);
  CNA_HANDLE adapter = 0;
  ASSERT_EQ(cnaOpenAdapter(0, &adapter), 0u);
  CNA_HANDLE vf_port = 0;
  ASSERT_EQ(cnaOpenPortByIfName("vmnic11", &vf_port), 0u);
  std::uint32_t on = 1, vf1 = 4, vf2 = 0, r = 0;
  // SR-IOV is switched on with room for 4 VFs, then 4 are made. Without real VFs each VF index
  // would be out of range, and the refusal of index 4 would say nothing about the boundary.
  ASSERT_EQ(cnaSetSRIOVStatus(vf_port, &on, &vf1, &vf2, &r), 0u);
  ASSERT_EQ(cnaSRIOVCreateVfs(vf_port, 4, &r), 0u);
  CNA_SRIOV_PF_INFO pf{};
  ASSERT_EQ(cnaSRIOVGetPfInfo(vf_port, &pf, &r), 0u);
  const std::uint32_t vfs = pf.num_vfs;
  ASSERT_EQ(vfs, 4u);
  // 0x02 in the first byte marks a locally administered unicast address, so the address gives no
  // ground for refusal and only the VF index can.
  const CNA_MACADDR mac{{0x02, 0, 0, 0, 0, 0x77}};
  // The adapter's flash is composed on its first read, before the table.
  CNA_BOOTINFO boot{};
  // Called for its effect on the state directory alone, so its status is not looked at. Left out,
  // the first boot-information row could show a state change that has nothing to do with the bad
  // index.
  cnaGetAdapterBootInfo(adapter, 0, &boot);

  run({
      {"cnaOpenAdapter", adapters,
       [](std::uint32_t v) {
         CNA_HANDLE h = 0;
         return cnaOpenAdapter(v, &h);
       }},
      {"cnaOpenPortByAdapter", 3,
       [adapter](std::uint32_t v) {
         CNA_HANDLE h = 0;
         // The handle is a good one, captured by value; only the port index is wrong. With three
         // functions the valid indexes are 0 to 2.
         return cnaOpenPortByAdapter(adapter, v, &h);
       }},
      {"cnaGetAdapterBootInfo", 3,
       [adapter](std::uint32_t v) {
         CNA_BOOTINFO info{};
         return cnaGetAdapterBootInfo(adapter, v, &info);
       }},
      {"cnaSRIOVGetVfInfo", vfs,
       [vf_port](std::uint32_t v) {
         CNA_SRIOV_VF_INFO info{};
         std::uint32_t reserved = 0;
         return cnaSRIOVGetVfInfo(vf_port, v, &info, &reserved);
       }},
      {"cnaSRIOVSetVfMacAddress", vfs,
       [vf_port, mac](std::uint32_t v) {
         std::uint32_t reserved = 0;
         return cnaSRIOVSetVfMacAddress(vf_port, v, mac, &reserved);
       }},
      {"cnaSRIOVSetVfPortVlanId", vfs,
       [vf_port](std::uint32_t v) {
         std::uint32_t reserved = 0;
         return cnaSRIOVSetVfPortVlanId(vf_port, v, 300, &reserved);
       }},
      {"cnaSRIOVSetVfAntiMacSpoofChk", vfs,
       [vf_port](std::uint32_t v) {
         std::uint32_t reserved = 0;
         return cnaSRIOVSetVfAntiMacSpoofChk(vf_port, v, 0, &reserved);
       }},
      {"cnaSRIOVSetVfBandwidth", vfs,
       [vf_port](std::uint32_t v) {
         std::uint32_t reserved = 0;
         return cnaSRIOVSetVfBandwidth(vf_port, v, 10, 50, &reserved);
       }},
      // More VFs than the function offers.
      {"cnaSRIOVCreateVfs", pf.total_vfs + 1,
       [vf_port](std::uint32_t v) {
         // This row tries a count and not an index, so total_vfs itself still lies in range and
         // the first bad value is one above it.
         std::uint32_t reserved = 0;
         return cnaSRIOVCreateVfs(vf_port, v, &reserved);
       }},
  });
  cnaClosePort(vf_port);
  cnaCloseAdapter(adapter);
}

// The version-2 partition writes take a function count beside the buffer's
// size: a count the adapter does not have, or that the buffer cannot hold,
// is refused before anything is read or written.
TEST_F(CnaNumbers, PartitionWritesTakeOnlyTheAdaptersFunctionCount) {
  std::uint32_t count = 0, size = 0;
  ASSERT_EQ(cnaNparGetNparConfig_V2("vmnic10", &count, &size, nullptr), 2u) << "the size first";
  ASSERT_EQ(count, 3u);
  const std::uint32_t n = count;
  std::vector<CNA_NPAR_CFG_V2> npar(n);
  for (CNA_NPAR_CFG_V2& e : npar) e.map = 1;
  // Set again before each read: the call takes the room from size and writes the needed size back,
  // and the three element types need not be equally large.
  size = static_cast<std::uint32_t>(n * sizeof npar[0]);
  // The tables written below are first read from the adapter, so their contents are its own and a
  // refusal can only come from the count or the size.
  ASSERT_EQ(cnaNparGetNparConfig_V2("vmnic10", &count, &size, npar.data()), 0u);
  std::vector<CNA_NPAR_ESW_CFG_T_V2> esw(n);
  size = static_cast<std::uint32_t>(n * sizeof esw[0]);
  ASSERT_EQ(cnaNparGetESwitchConfig_V2("vmnic10", &count, &size, esw.data()), 0u);
  std::vector<CNA_NPAR_ROM_SETTINGS_T> rom(n);
  size = static_cast<std::uint32_t>(n * sizeof rom[0]);
  ASSERT_EQ(cnaNparK7XReadActiveNparRegion_V2("vmnic10", &count, &size, rom.data()), 0u);

  run({
      {"cnaNparSetNparConfig_V2", n + 1,
       [&npar](std::uint32_t v) {
         // The size stays that of the three entries really there, so a count of 4 claims one entry
         // more than the buffer holds. For the counts near 2^32 the product of count and entry
         // size no longer fits 32 bits.
         return cnaNparSetNparConfig_V2("vmnic10", v, static_cast<std::uint32_t>(npar.size() * sizeof npar[0]),
                                        npar.data());
       }},
      {"cnaNparSetESwitchConfig_V2", n + 1,
       [&esw](std::uint32_t v) {
         return cnaNparSetESwitchConfig_V2("vmnic10", v, static_cast<std::uint32_t>(esw.size() * sizeof esw[0]),
                                           esw.data());
       }},
      {"cnaNparK7XWriteActiveNparRegion_V2", n + 1,
       [&rom](std::uint32_t v) {
         return cnaNparK7XWriteActiveNparRegion_V2("vmnic10", v,
                                                   static_cast<std::uint32_t>(rom.size() * sizeof rom[0]), rom.data());
       }},
      // The buffer's size against the same, right, count.
      {"cnaNparSetNparConfig_V2 (size)", static_cast<std::uint32_t>(n * sizeof npar[0] + 1),
       [&npar, n](std::uint32_t v) { return cnaNparSetNparConfig_V2("vmnic10", n, v, npar.data()); }},
  });
}

// Adapter and port handles are numbers the library hands out: -1, one past
// the last it gave, 256 and the largest value of the type name no open
// adapter or port, and every call that takes one refuses them (10) without
// asking the driver on another port's behalf or writing anything.
TEST_F(CnaNumbers, AdapterAndPortHandles) {
  CNA_HANDLE adapter = 0, port = 0;
  ASSERT_EQ(cnaOpenAdapter(0, &adapter), 0u);
  ASSERT_EQ(cnaOpenPortByIfName("vmnic11", &port), 0u);
  // Some calls take an adapter handle and others a port handle. Going one above the larger of the
  // two gives a number that is neither, so the same value serves every row.
  const std::uint32_t past = std::max(adapter, port) + 1;
  const std::string dump = dir_.file("dump.bin");
  // This test does not create image.bin. A call that opened the image before checking the handle
  // could come back with some other status, which refused counts as a failure.
  const std::string image = dir_.file("image.bin");
  const CNA_MACADDR mac{{0x02, 0, 0, 0, 0, 0x78}};
  const char board[] = "key=value\n";
  // Turns the status round for run(), which wants a non-zero answer: the invalid-handle status
  // becomes 1, while success and any other error become 0 and fail the row. This is stricter than
  // the index tables, where any error will do.
  const auto refused = [](CNA_STATUS s) { return s == CNA_STATUS_INVALID_HANDLE ? 1u : 0u; };

  run({
      {"cnaCloseAdapter", past, [&](std::uint32_t h) { return refused(cnaCloseAdapter(h)); }},
      {"cnaClosePort", past, [&](std::uint32_t h) { return refused(cnaClosePort(h)); }},
      {"cnaGetAdapterProperties", past,
       [&](std::uint32_t h) {
         CNA_ADAPTER_PROPERTIES p{};
         return refused(cnaGetAdapterProperties(h, &p));
       }},
      {"cnaGetAdapterVersions", past,
       [&](std::uint32_t h) {
         CNA_IMAGEVERSIONS v{};
         return refused(cnaGetAdapterVersions(h, &v));
       }},
      {"cnaGetAdapterVPDInfo", past,
       [&](std::uint32_t h) {
         auto vpd = std::make_unique<CNA_VPD_INFO>();
         return refused(cnaGetAdapterVPDInfo(h, vpd.get()));
       }},
      {"cnaLoadFlashImageV2", past, [&](std::uint32_t h) { return refused(cnaLoadFlashImageV2(h, image.c_str(), 0, nullptr)); }},
      {"cnaGetFirmwareDump", past, [&](std::uint32_t h) { return refused(cnaGetFirmwareDump(h, dump.c_str(), 4096, 0, 0)); }},
      {"cnaUpdateBoardConfig", past,
       [&](std::uint32_t h) { return refused(cnaUpdateBoardConfig(h, board, sizeof board - 1)); }},
      {"cnaReplaceBoardConfig", past,
       [&](std::uint32_t h) { return refused(cnaReplaceBoardConfig(h, board, sizeof board - 1)); }},
      {"cnaGetPortProperties", past,
       [&](std::uint32_t h) {
         CNA_PORT_PROPERTIES p{};
         return refused(cnaGetPortProperties(h, &p));
       }},
      {"cnaGetLinkProperties", past,
       [&](std::uint32_t h) {
         CNA_LINK_PROPERTIES l{};
         return refused(cnaGetLinkProperties(h, &l));
       }},
      {"cnaGetNICStatistics", past,
       [&](std::uint32_t h) {
         CNA_ZV_NIC_STATISTICS st{};
         return refused(cnaGetNICStatistics(h, &st));
       }},
      {"cnaGetXGMACStatistics", past,
       [&](std::uint32_t h) {
         CNA_XGMAC_STATISTICS st{};
         return refused(cnaGetXGMACStatistics(h, &st));
       }},
      {"cnaGetSRIOVCapabilities", past,
       [&](std::uint32_t h) {
         std::uint32_t a = 0, b = 0;
         return refused(cnaGetSRIOVCapabilities(h, &a, &b));
       }},
      {"cnaGetSRIOVStatus_v2", past,
       [&](std::uint32_t h) {
         std::uint32_t a = 0, b = 0, c = 0, r = 0;
         return refused(cnaGetSRIOVStatus_v2(h, &a, &b, &c, &r));
       }},
      {"cnaSetSRIOVStatus", past,
       [&](std::uint32_t h) {
         std::uint32_t a = 1, b = 2, c = 0, r = 0;
         // The request is a plausible one, SR-IOV on with 2 VFs, so a handle wrongly accepted
         // could really change a port and show in the state signature.
         return refused(cnaSetSRIOVStatus(h, &a, &b, &c, &r));
       }},
      {"cnaSRIOVGetPfInfo", past,
       [&](std::uint32_t h) {
         CNA_SRIOV_PF_INFO i{};
         std::uint32_t r = 0;
         return refused(cnaSRIOVGetPfInfo(h, &i, &r));
       }},
      {"cnaSRIOVGetVfInfo (port)", past,
       [&](std::uint32_t h) {
         CNA_SRIOV_VF_INFO i{};
         std::uint32_t r = 0;
         return refused(cnaSRIOVGetVfInfo(h, 0, &i, &r));
       }},
      {"cnaSRIOVCreateVfs (port)", past,
       [&](std::uint32_t h) {
         std::uint32_t r = 0;
         return refused(cnaSRIOVCreateVfs(h, 1, &r));
       }},
      {"cnaSRIOVSetVfMacAddress (port)", past,
       [&](std::uint32_t h) {
         std::uint32_t r = 0;
         return refused(cnaSRIOVSetVfMacAddress(h, 0, mac, &r));
       }},
      {"cnaSRIOVSetVfPortVlanId (port)", past,
       [&](std::uint32_t h) {
         std::uint32_t r = 0;
         return refused(cnaSRIOVSetVfPortVlanId(h, 0, 300, &r));
       }},
      {"cnaSRIOVSetVfAntiMacSpoofChk (port)", past,
       [&](std::uint32_t h) {
         std::uint32_t r = 0;
         return refused(cnaSRIOVSetVfAntiMacSpoofChk(h, 0, 1, &r));
       }},
      {"cnaSRIOVSetVfBandwidth (port)", past,
       [&](std::uint32_t h) {
         std::uint32_t r = 0;
         return refused(cnaSRIOVSetVfBandwidth(h, 0, 10, 50, &r));
       }},
      {"cnaSRIOVGetVPortInfo", past,
       [&](std::uint32_t h) {
         CNA_SRIOV_VPORT_INFO i{};
         std::uint32_t r = 0;
         return refused(cnaSRIOVGetVPortInfo(h, &i, &r));
       }},
      {"cnaGetDCBXConfig", past,
       [&](std::uint32_t h) {
         CNA_DCBX_PORT_CONFIG c{};
         return refused(cnaGetDCBXConfig(h, &c));
       }},
      {"cnaSetDCBXConfig", past,
       [&](std::uint32_t h) {
         CNA_DCBX_PORT_CONFIG c{};
         return refused(cnaSetDCBXConfig(h, &c));
       }},
      {"cnaGetRawDCBXTLVParams", past,
       [&](std::uint32_t h) {
         std::uint8_t b[512] = {};
         std::uint32_t size = sizeof b;
         return refused(cnaGetRawDCBXTLVParams(h, b, &size, 0));
       }},
      {"cnaGetWOLConfigV2", past,
       [&](std::uint32_t h) {
         CNA_WAKEONLAN_CFG c{};
         return refused(cnaGetWOLConfigV2(h, &c, 1));
       }},
      {"cnaSetWOLConfig", past, [&](std::uint32_t h) { return refused(cnaSetWOLConfig(h, CNA_WAKEONLAN_CFG{})); }},
      {"cnaGetPXEEnabled", past,
       [&](std::uint32_t h) {
         std::uint8_t on = 0;
         return refused(cnaGetPXEEnabled(h, &on, 1));
       }},
      {"cnaSetPXEEnabled", past, [&](std::uint32_t h) { return refused(cnaSetPXEEnabled(h, 1)); }},
      {"cnaGetPortVLANIDV2", past,
       [&](std::uint32_t h) {
         std::uint16_t vlan = 0;
         return refused(cnaGetPortVLANIDV2(h, &vlan, 1));
       }},
      {"cnaSetPortVLANID_V2", past, [&](std::uint32_t h) { return refused(cnaSetPortVLANID_V2(h, 300, 0)); }},
      {"cnaGetFwMiniDumpState", past,
       [&](std::uint32_t h) {
         std::uint32_t v = 0;
         return refused(cnaGetFwMiniDumpState(h, &v));
       }},
      {"cnaSetFwMiniDumpState", past, [&](std::uint32_t h) { return refused(cnaSetFwMiniDumpState(h, 1)); }},
      {"cnaGetFwMiniDumpCaptureMask", past,
       [&](std::uint32_t h) {
         std::uint32_t v = 0;
         return refused(cnaGetFwMiniDumpCaptureMask(h, &v));
       }},
      {"cnaSetFwMiniDumpCaptureMask", past, [&](std::uint32_t h) { return refused(cnaSetFwMiniDumpCaptureMask(h, 1)); }},
      {"cnaGetTransceiverDMIData", past,
       [&](std::uint32_t h) {
         std::uint8_t b[512] = {};
         std::uint32_t size = sizeof b;
         return refused(cnaGetTransceiverDMIData(h, &size, b));
       }},
      {"cnaGetFCoELinkage", past,
       [&](std::uint32_t h) {
         CNA_FCOE_LINKAGE* records = nullptr;
         std::uint32_t count = 0;
         // The records are allocated by the library, so they go back through cnaFreeMem before the
         // status is judged. records starts as null, so a refused call does not leave the pointer
         // indeterminate.
         const CNA_STATUS s = cnaGetFCoELinkage(h, &records, &count);
         cnaFreeMem(records);
         return refused(s);
       }},
      {"cnaGetPortTestCapabilities", past,
       [&](std::uint32_t h) {
         CNA_PORT_TEST_CAPABILITIES c{};
         return refused(cnaGetPortTestCapabilities(h, &c));
       }},
      {"cnaStartPortTest", past,
       [&](std::uint32_t h) {
         CNA_HANDLE test = 0;
         return refused(cnaStartPortTest(h, CNA_PORT_TEST_CFG{}, &test));
       }},
      {"cnaGetPortTestStatus", past,
       [&](std::uint32_t h) {
         CNA_PORT_TEST_STATUS st{};
         return refused(cnaGetPortTestStatus(h, &st));
       }},
      {"cnaStopPortTest", past, [&](std::uint32_t h) { return refused(cnaStopPortTest(h)); }},
      {"cnaDestroyPortTest", past, [&](std::uint32_t h) { return refused(cnaDestroyPortTest(h)); }},
  });
  // The handles given are still the ones open.
  CNA_ADAPTER_PROPERTIES props{};
  // Two rows of the table tried to close handles. A close that hit the wrong entry would make one
  // of these four calls fail.
  EXPECT_EQ(cnaGetAdapterProperties(adapter, &props), 0u);
  CNA_PORT_PROPERTIES pprops{};
  EXPECT_EQ(cnaGetPortProperties(port, &pprops), 0u);
  EXPECT_EQ(cnaClosePort(port), 0u);
  EXPECT_EQ(cnaCloseAdapter(adapter), 0u);
}

// A length beside a caller's buffer that is too short for the answer is
// refused with the size the answer needs, and not a byte is written: the
// answer is never cut to the room given.
TEST_F(CnaNumbers, ShortBuffersAreRefusedWithTheSizeNeeded) {
  CNA_HANDLE port = 0;
  ASSERT_EQ(cnaOpenPortByIfName("vmnic10", &port), 0u);
  // Brings calls with different argument orders to one form: a buffer, and a size that goes in as
  // the room given and comes out as the room needed.
  struct Sized {
    const char* name;
    std::function<CNA_STATUS(std::uint8_t*, std::uint32_t*)> call;
  };
  const std::vector<Sized> rows = {
      {"cnaGetRawDCBXTLVParams",
       [port](std::uint8_t* b, std::uint32_t* n) { return cnaGetRawDCBXTLVParams(port, b, n, 0); }},
      {"cnaGetTransceiverDMIData",
       [port](std::uint8_t* b, std::uint32_t* n) { return cnaGetTransceiverDMIData(port, n, b); }},
      {"cnaNparK7XReadActiveNparRegion",
       [](std::uint8_t* b, std::uint32_t* n) {
         // The size is only given: the answer's size is the region's.
         const CNA_STATUS s = cnaNparK7XReadActiveNparRegion("vmnic10", *n, b);
         *n = CNA_NPAR_REGION_SIZE;
         // The wrapper sets n on success and on failure alike, so for this call the size
         // comparison below holds by itself and only the status and the untouched buffer are
         // tested.
         return s;
       }},
      {"cnaNparGetPCIFunctionCapabilityMasks",
       [](std::uint8_t* b, std::uint32_t* n) {
         return cnaNparGetPCIFunctionCapabilityMasks("vmnic10", reinterpret_cast<std::uint32_t*>(b), n);
       }},
      {"cnaNparGetPCIFunctionConfig_V2",
       [](std::uint8_t* b, std::uint32_t* n) {
         std::uint32_t count = 0;
         return cnaNparGetPCIFunctionConfig_V2("vmnic10", &count, n, reinterpret_cast<CNA_NPAR_PCI_CFG_V2*>(b));
       }},
      {"cnaNparGetESwitchGLBStats_V2",
       [](std::uint8_t* b, std::uint32_t* n) {
         std::uint32_t count = 0;
         return cnaNparGetESwitchGLBStats_V2("vmnic10", &count, n, reinterpret_cast<CNA_NPAR_STATS_V2*>(b));
       }},
      {"cnaNparGetNparConfig_V2",
       [](std::uint8_t* b, std::uint32_t* n) {
         std::uint32_t count = 0;
         return cnaNparGetNparConfig_V2("vmnic10", &count, n, reinterpret_cast<CNA_NPAR_CFG_V2*>(b));
       }},
      {"cnaNparGetESwitchConfig_V2",
       [](std::uint8_t* b, std::uint32_t* n) {
         std::uint32_t count = 0;
         return cnaNparGetESwitchConfig_V2("vmnic10", &count, n, reinterpret_cast<CNA_NPAR_ESW_CFG_T_V2*>(b));
       }},
      {"cnaNparK7XReadActiveNparRegion_V2",
       [](std::uint8_t* b, std::uint32_t* n) {
         std::uint32_t count = 0;
         return cnaNparK7XReadActiveNparRegion_V2("vmnic10", &count, n, reinterpret_cast<CNA_NPAR_ROM_SETTINGS_T*>(b));
       }},
      {"cnaNparGetESwitchVPortStats_V2",
       [](std::uint8_t* b, std::uint32_t* n) {
         std::uint32_t count = 0;
         return cnaNparGetESwitchVPortStats_V2("vmnic10", &count, n, reinterpret_cast<CNA_NPAR_STATS_V2*>(b));
       }},
  };
  for (const Sized& r : rows) {
    // The first call has far more room than needed and serves to learn the size of the answer,
    // which the call writes into needed. 64 KiB has to stay above the largest answer in the table,
    // or the test stops here.
    std::vector<std::uint8_t> whole(64 * 1024);
    std::uint32_t needed = static_cast<std::uint32_t>(whole.size());
    ASSERT_EQ(r.call(whole.data(), &needed), 0u) << r.name;
    // Also keeps needed - 1 below from wrapping round to 0xFFFFFFFF.
    ASSERT_GT(needed, 0u) << r.name;
    // Nothing, a single byte, and one byte short of enough. The 1 is a short size only while
    // needed is above 1.
    for (std::uint32_t given : {0u, 1u, needed - 1}) {
      SCOPED_TRACE(std::string(r.name) + "(" + std::to_string(given) + ")");
      // The buffer really has all the needed bytes and only the size passed in says less. A write
      // beyond the stated room lands in memory the test owns, where the 0xA5 fill shows it.
      std::vector<std::uint8_t> buffer(needed, 0xA5);
      std::uint32_t size = given;
      EXPECT_EQ(r.call(buffer.data(), &size), CNA_STATUS_BUFFER_TOO_SMALL);
      EXPECT_EQ(size, needed);
      EXPECT_EQ(buffer, std::vector<std::uint8_t>(needed, 0xA5));
    }
  }
  // The region is written whole or not at all.
  std::vector<std::uint8_t> region(CNA_NPAR_REGION_SIZE);
  std::uint32_t n = CNA_NPAR_REGION_SIZE;
  // Reading the region first gives contents the adapter itself produced, so only the length can be
  // the reason for refusing the write.
  ASSERT_EQ(cnaNparK7XReadActiveNparRegion("vmnic10", n, region.data()), 0u);
  for (std::uint32_t given : {0xFFFFFFFFu, n - 1, n + 1, 256u, 0xFFFFFFFEu}) {
    // Writing with the right length would be accepted, so a listed number that happens to equal it
    // is skipped.
    if (given == n) continue;
    SCOPED_TRACE("cnaNparK7XWriteActiveNparRegion(" + std::to_string(given) + ")");
    const zvtest::StateSignature before = zvtest::state_signature(dir_.file("state"));
    EXPECT_NE(cnaNparK7XWriteActiveNparRegion("vmnic10", given, region.data()), 0u);
    EXPECT_EQ(zvtest::state_signature(dir_.file("state")), before);
  }
  cnaClosePort(port);
}

}  // namespace
