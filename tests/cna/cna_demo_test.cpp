// The converged-adapter library on the demo host, in a process of its own:
// the Fibre Channel library it loads by name keeps what it found while
// loaded.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/sem.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cna/cnaapi.h"
#include "zv/ipc.h"
#include "cna_semaphores.h"

namespace {

std::string text(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }
#define TEXT(f) text(f, sizeof f)

const auto* const g_remove = ::testing::AddGlobalTestEnvironment(new zvtest::RemoveCnaSemaphores);

// The demo host: its converged adapters carry NIC ports and, behind them,
// the Fibre Channel ports of their converged chips.
TEST(CnaDemoHost, ConvergedAndNicAdapters) {
  unsetenv("ZV_SIM_HOST");
  ASSERT_EQ(cnaLoadLibrary(), 0u);
  for (std::uint8_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    cnaSetCacheDataMode(mode);
    std::uint32_t count = 0;
    ASSERT_EQ(cnaGetNumberOfAdapters(&count), 0u);
    ASSERT_EQ(count, 3u);
    CNA_HANDLE a = 0;
    ASSERT_EQ(cnaOpenAdapter(0, &a), 0u);
    CNA_ADAPTER_PROPERTIES p{};
    ASSERT_EQ(cnaGetAdapterProperties(a, &p), 0u);
    EXPECT_EQ(TEXT(p.SerialNumber), "ZV82C30003");
    EXPECT_EQ(TEXT(p.Model), "ZV8262");
    EXPECT_EQ(TEXT(p.MPIFirmwareVersion), "5.4.51");
    struct Want {
      const char* ifname;
      std::uint32_t backend;
    } want[] = {{"vmnic2", 2}, {"vmnic3", 2}, {"", 1}, {"", 1}};
    for (std::uint32_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      CNA_HANDLE port = 0;
      ASSERT_EQ(cnaOpenPortByAdapter(a, i, &port), 0u);
      CNA_PORT_PROPERTIES pp{};
      ASSERT_EQ(cnaGetPortProperties(port, &pp), 0u);
      EXPECT_EQ(pp.Backend, want[i].backend);
      EXPECT_EQ(pp.PortIndex, i);
      if (want[i].backend == 2) {
        EXPECT_EQ(TEXT(pp.IfName), want[i].ifname);
      }
      CNA_LINK_PROPERTIES link{};
      EXPECT_EQ(cnaGetLinkProperties(port, &link), 0u);
      EXPECT_EQ(link.LinkSpeed, 10000u);
      CNA_ZV_NIC_STATISTICS stats{};
      EXPECT_EQ(cnaGetNICStatistics(port, &stats), want[i].backend == 2 ? 0u : 29u);
      cnaClosePort(port);
    }
    CNA_HANDLE none = 0;
    EXPECT_EQ(cnaOpenPortByAdapter(a, 4, &none), 9u);
    EXPECT_EQ(cnaCloseAdapter(a), 0u);

    CNA_HANDLE b = 0;
    ASSERT_EQ(cnaOpenAdapter(1, &b), 0u);
    ASSERT_EQ(cnaGetAdapterProperties(b, &p), 0u);
    EXPECT_EQ(TEXT(p.SerialNumber), "ZV80D40004");
    CNA_VPD_INFO vpd{};
    ASSERT_EQ(cnaGetAdapterVPDInfo(b, &vpd), 0u);
    EXPECT_GE(vpd.NumEntries, 1u);
    EXPECT_EQ(cnaCloseAdapter(b), 0u);
  }
  cnaSetCacheDataMode(0);
  cnaFreeLibrary();
}

// The converged ports' FCoE linkage comes from the Fibre Channel library's
// converged identity, joined to the NIC function of the same physical port;
// NIC-only calls refuse the converged ports; the adapter is partitioned and
// managed through its first NIC function.
TEST(CnaDemoHost, ConvergedPortsAndPartitions) {
  unsetenv("ZV_SIM_HOST");
  ASSERT_EQ(cnaLoadLibrary(), 0u);
  CNA_HANDLE a = 0;
  ASSERT_EQ(cnaOpenAdapter(0, &a), 0u);
  struct Want {
    std::uint32_t index;
    std::uint8_t fcoe_mac_last, wwpn_last;  // the VN_Port MAC as the driver hands it over, last octet first
    const char* nic;
  } want[] = {{2, 0x0e, 0x02, "vmnic2"}, {3, 0x02, 0x03, "vmnic3"}};
  for (const Want& w : want) {
    SCOPED_TRACE(w.index);
    CNA_HANDLE port = 0;
    ASSERT_EQ(cnaOpenPortByAdapter(a, w.index, &port), 0u);
    CNA_FCOE_LINKAGE* links = nullptr;
    std::uint32_t n = 0;
    ASSERT_EQ(cnaGetFCoELinkage(port, &links, &n), 0u);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(links[0].FcoeMacAddr[5], w.fcoe_mac_last);
    EXPECT_EQ(links[0].WWPN[0], 0x21);
    EXPECT_EQ(links[0].WWPN[7], w.wwpn_last);
    EXPECT_EQ(links[0].WWNN[0], 0x20);
    EXPECT_EQ(TEXT(links[0].NicIfName), w.nic);
    EXPECT_EQ(links[0].FcoePortIndex, w.index);
    EXPECT_EQ(cnaFreeMem(links), 0u);

    std::uint32_t size = 0;
    EXPECT_EQ(cnaGetRawDCBXTLVParams(port, nullptr, &size, 0), 29u);
    std::uint8_t pxe = 0;
    EXPECT_EQ(cnaGetPXEEnabled(port, &pxe, 0), 29u);
    cnaClosePort(port);
  }
  EXPECT_EQ(cnaCloseAdapter(a), 0u);

  std::vector<char> names(4 * CNA_MGMT_FUNC_NAME);
  std::uint32_t port = 9, count = 0;
  ASSERT_EQ(cnaNparGetMgmtFunc(names.data(), &port, &count), 0u);
  ASSERT_EQ(count, 1u);
  EXPECT_STREQ(names.data(), "vmnic2");
  char serial[32];
  ASSERT_EQ(cnaNparGetSerialID("vmnic2", serial), 0u);
  EXPECT_STREQ(serial, "ZV82C30003");
  std::uint32_t masks[8], msize = sizeof masks;
  ASSERT_EQ(cnaNparGetPCIFunctionCapabilityMasks("vmnic2", masks, &msize), 0u);
  EXPECT_EQ(masks[0] & 0x80000002u, 0x80000002u);
  // The NIC adapter without partitions answers the same requests.
  ASSERT_EQ(cnaNparGetPCIFunctionCapabilityMasks("vmnic4", masks, &msize), 0u);
  EXPECT_EQ(masks[0] & 0x80000000u, 0u);
  cnaFreeLibrary();
}

}  // namespace
