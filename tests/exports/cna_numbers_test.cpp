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
#include <functional>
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

const auto* const g_remove = ::testing::AddGlobalTestEnvironment(new zvtest::RemoveCnaSemaphores);

// A partitioned K7X adapter of three functions, the second with SR-IOV.
HostDescription described_host() {
  HostDescription h;
  h.add(Adapter("NPARSN1", "ZV8262")
            .device(0x8020)
            .pci("0000:21:00")
            .add(Function::nic("02:5a:1e:aa:00:10").interface("vmnic10").set("npar_capable", true).set("management", true))
            .add(Function::nic("02:5a:1e:aa:00:11").interface("vmnic11").set("npar_capable", true))
            .add(Function::nic("02:5a:1e:aa:00:12").interface("vmnic12")));
  return h;
}

struct Row {
  const char* name;
  std::uint32_t end;  // one past the last valid number
  std::function<CNA_STATUS(std::uint32_t)> call;
};

class CnaNumbers : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ZV_SIM_STATE", dir_.file("state").c_str(), 1);
    path_ = described_host().write(dir_.file("host.json"));
    setenv("ZV_SIM_HOST", path_.c_str(), 1);
    zvsim::Faults::reset();
    zvsim::nic::reset();
    ASSERT_EQ(cnaLoadLibrary(), 0u);
    ASSERT_EQ(cnaSetCacheDataMode(1), 0u);
  }
  void TearDown() override {
    cnaSetCacheDataMode(0);
    cnaFreeLibrary();
    unsetenv("ZV_SIM_HOST");
    unsetenv("ZV_SIM_STATE");
  }

  void run(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
      for (std::uint32_t v : {0xFFFFFFFFu, r.end, 256u, 0xFFFFFFFFu - 1}) {
        SCOPED_TRACE(std::string(r.name) + "(" + std::to_string(v) + ")");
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
  ASSERT_EQ(cnaSetSRIOVStatus(vf_port, &on, &vf1, &vf2, &r), 0u);
  ASSERT_EQ(cnaSRIOVCreateVfs(vf_port, 4, &r), 0u);
  CNA_SRIOV_PF_INFO pf{};
  ASSERT_EQ(cnaSRIOVGetPfInfo(vf_port, &pf, &r), 0u);
  const std::uint32_t vfs = pf.num_vfs;
  ASSERT_EQ(vfs, 4u);
  const CNA_MACADDR mac{{0x02, 0, 0, 0, 0, 0x77}};
  // The adapter's flash is composed on its first read, before the table.
  CNA_BOOTINFO boot{};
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
  size = static_cast<std::uint32_t>(n * sizeof npar[0]);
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

}  // namespace
