// The converged-adapter library with a Fibre Channel library that lacks one
// entry point, and with no device simulator: the seam then reaches the real
// paths under $ZV_SYSROOT.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/sem.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cna/cnaapi.h"
#include "tempdir.h"
#include "zv/ipc.h"
#include "zv/paths.h"

namespace {

class RemoveSemaphore : public ::testing::Environment {
 public:
  void TearDown() override {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : std::string("NPARMutexKey")) {
      crc ^= c;
      for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    const int id = semget(zv::ipc_key(static_cast<key_t>(~crc)), 0, 0);
    if (id >= 0) semctl(id, 0, IPC_RMID);
  }
};
const auto* const g_remove = ::testing::AddGlobalTestEnvironment(new RemoveSemaphore);

TEST(CnaFakeSd, AMissingEntryPointTurnsOffOnlyItsFeature) {
  zvtest::TempDir dir("fakesd");
  const std::string trace = dir.file("trace.log");
  ASSERT_EQ(cnaSetEventLogFile(trace.c_str()), 0u);
  ASSERT_EQ(cnaSetEventLogFilter(3), 0u);
  ASSERT_EQ(cnaLoadLibrary(), 0u);
  EXPECT_NE(zvtest::read_file(trace).find("SDGetVpd"), std::string::npos) << zvtest::read_file(trace);

  std::uint32_t count = 0;
  ASSERT_EQ(cnaGetNumberOfAdapters(&count), 0u);
  ASSERT_EQ(count, 1u);
  CNA_HANDLE a = 0;
  ASSERT_EQ(cnaOpenAdapter(0, &a), 0u);
  CNA_ADAPTER_PROPERTIES p{};
  ASSERT_EQ(cnaGetAdapterProperties(a, &p), 0u);
  EXPECT_STREQ(p.SerialNumber, "FAKESN1");
  EXPECT_EQ(p.Backend, 1u);
  CNA_VPD_INFO vpd{};
  EXPECT_EQ(cnaGetAdapterVPDInfo(a, &vpd), 29u) << "the VPD needs the missing call";
  CNA_HANDLE port = 0;
  ASSERT_EQ(cnaOpenPortByAdapter(a, 0, &port), 0u);
  CNA_LINK_PROPERTIES link{};
  ASSERT_EQ(cnaGetLinkProperties(port, &link), 0u);
  EXPECT_EQ(link.LinkState, 1u);
  EXPECT_EQ(link.LinkSpeed, 10000u);
  EXPECT_EQ(cnaClosePort(port), 0u);
  EXPECT_EQ(cnaCloseAdapter(a), 0u);
  EXPECT_EQ(cnaFreeLibrary(), 0u);
}

// Unrouted, the interface's node is opened on the real path: a file there
// is opened (and refuses the request), no file fails the open.
TEST(CnaFakeSd, UnroutedSeamOpensTheRealPath) {
  const std::string dir = zv::sys_path("/vmfs/devices/char/vmkdriver");
  std::remove((dir + "/vmnic7").c_str());
  ASSERT_EQ(cnaLoadLibrary(), 0u);
  CNA_IF_RESOURCES r{};
  EXPECT_EQ(cnaGetIfResources("vmnic7", &r), 1u) << "no node: the open fails";
  zvtest::make_dirs(dir);
  zvtest::write_file(dir + "/vmnic7", "");
  EXPECT_EQ(cnaGetIfResources("vmnic7", &r), 29u) << "opened; a plain file refuses the request";
  EXPECT_EQ(cnaFreeLibrary(), 0u);
  std::remove((dir + "/vmnic7").c_str());
}

}  // namespace
