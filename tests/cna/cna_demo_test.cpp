// The converged-adapter library on the demo host, in a process of its own:
// the Fibre Channel library it loads by name keeps what it found while
// loaded.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/sem.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "cna/cnaapi.h"
#include "zv/ipc.h"

namespace {

std::string text(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }
#define TEXT(f) text(f, sizeof f)

class RemoveSemaphores : public ::testing::Environment {
 public:
  void TearDown() override {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : std::string("NPARMutexKey")) {
      crc ^= c;
      for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    for (key_t key : {static_cast<key_t>(~crc), static_cast<key_t>(0x33D), static_cast<key_t>(0x3D4),
                      static_cast<key_t>(0x333)}) {
      const int id = semget(zv::ipc_key(key), 0, 0);
      if (id >= 0) semctl(id, 0, IPC_RMID);
    }
  }
};
const auto* const g_remove = ::testing::AddGlobalTestEnvironment(new RemoveSemaphores);

// The demo host: its converged adapter carries NIC ports and, behind them,
// the Fibre Channel ports of its converged chip.
TEST(CnaDemoHost, ConvergedAndNicAdapters) {
  unsetenv("ZV_SIM_HOST");
  ASSERT_EQ(cnaLoadLibrary(), 0u);
  for (std::uint8_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    cnaSetCacheDataMode(mode);
    std::uint32_t count = 0;
    ASSERT_EQ(cnaGetNumberOfAdapters(&count), 0u);
    ASSERT_EQ(count, 2u);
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

}  // namespace
