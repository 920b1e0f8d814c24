// The converged-adapter library with a Fibre Channel library that lacks one
// entry point, and with no device simulator: the seam then reaches the real
// paths under $ZV_SYSROOT.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/sem.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cna/cnaapi.h"
#include "tempdir.h"
#include "zv/ipc.h"
#include "zv/paths.h"
#include "cna_semaphores.h"

namespace {

const auto* const g_remove = ::testing::AddGlobalTestEnvironment(new zvtest::RemoveCnaSemaphores);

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

std::vector<std::int32_t> g_stages;
void record_stage(std::int32_t stage) { g_stages.push_back(stage); }

// The port is reached only through the Fibre Channel library and its
// adapter has no NIC function; this Fibre Channel library lacks the layout,
// region read and NVRAM calls of the converged flash road and there is no
// road to a dump: both answer "not supported", report no stage and write
// nothing.
TEST(CnaFakeSd, AConvergedAdapterWithoutANicFunctionRefusesFlashLoadAndDump) {
  zvtest::TempDir dir("fakesd");
  ASSERT_EQ(cnaLoadLibrary(), 0u);
  void* sd = dlopen("libzvsdm_adapter_provider.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(sd, nullptr) << "the library loaded the stand-in";
  auto writes = reinterpret_cast<int (*)()>(dlsym(sd, "FakeSdFlashWrites"));
  ASSERT_NE(writes, nullptr);
  CNA_HANDLE a = 0;
  ASSERT_EQ(cnaOpenAdapter(0, &a), 0u);
  const std::string image = dir.file("image.bin");
  zvtest::write_file(image, std::string(0x1000, '\x5A'));
  for (std::uint8_t reset : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(reset));
    g_stages.clear();
    EXPECT_EQ(cnaLoadFlashImageV2(a, image.c_str(), reset, record_stage), 29u);
    EXPECT_TRUE(g_stages.empty()) << "a stage was reported for work not done";
  }
  const std::string dump = dir.file("dump.bin");
  EXPECT_EQ(cnaGetFirmwareDump(a, dump.c_str(), 0, 0, 0), 29u);
  EXPECT_FALSE(std::filesystem::exists(dump));
  EXPECT_EQ(writes(), 0);
  EXPECT_EQ(cnaCloseAdapter(a), 0u);
  dlclose(sd);
  EXPECT_EQ(cnaFreeLibrary(), 0u);
}

}  // namespace
