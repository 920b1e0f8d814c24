// The management functions' table of the caller holds 128 names: a host
// with more writes 128 and reports 128, whatever the driver lists.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/sem.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cna/cnaapi.h"
#include "tempdir.h"
#include "zv/ipc.h"
#include "zvsim/fixtures.h"
#include "cna_semaphores.h"

namespace {

using namespace zvsim::fixtures;

const auto* const g_remove = ::testing::AddGlobalTestEnvironment(new zvtest::RemoveCnaSemaphores);

// More management functions than the caller's table holds: 128 are written
// and reported, the slot after them is untouched.
TEST(CnaManyManagementFunctions, TableHoldsAtMost128) {
  zvtest::TempDir dir("cnamf");
  HostDescription h;
  int n = 0;
  for (int a = 0; a < 17 && n < 129; ++a) {
    Adapter ad("MGMT" + std::to_string(a), "ZV8262");
    ad.device(0x8020).pci("0000:" + std::to_string(30 + a) + ":00");
    for (int f = 0; f < 8 && n < 129; ++f, ++n) {
      char mac[32];
      std::snprintf(mac, sizeof mac, "02:5a:1e:%02x:00:%02x", a, f);
      ad.add(Function::nic(mac).interface("vmnic" + std::to_string(100 + n)).function(f).set("management", true));
    }
    h.add(ad);
  }
  setenv("ZV_SIM_HOST", h.write(dir.file("host.json")).c_str(), 1);
  ASSERT_EQ(cnaLoadLibrary(), 0u);
  std::vector<char> names(129 * CNA_MGMT_FUNC_NAME, '\xCC');
  std::uint32_t port = 0, count = 0;
  ASSERT_EQ(cnaNparGetMgmtFunc(names.data(), &port, &count), 0u);
  EXPECT_EQ(count, 128u);
  EXPECT_EQ(names[128 * CNA_MGMT_FUNC_NAME], '\xCC');
  EXPECT_NE(names[127 * CNA_MGMT_FUNC_NAME], '\xCC');
  cnaFreeLibrary();
  unsetenv("ZV_SIM_HOST");
}

}  // namespace
