// Runs with $ZV_SIM_DEVICES naming the tiny backend library: the seam loads
// it by itself and every answer comes from there (this program does not link
// the backend).
#include <gtest/gtest.h>
#include <link.h>

#include <cstring>

#include "devnode_requests.h"

namespace {

TEST(LoadedDevNode, AnswersTheRequestTable) { devnode_requests::expect_ioctl_answers(); }

TEST(LoadedDevNode, AnswersNodeCalls) { devnode_requests::expect_node_calls("zvloaded"); }

TEST(LoadedDevNode, AnswersComeFromTheLoadedLibrary) {
  EXPECT_EQ(zv::dev_access(zv::DevDir::kVmkDriver, "vmnic0", F_OK), 0);
  int count = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* n) {
        if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "zvdevsim") != nullptr) ++*static_cast<int*>(n);
        return 0;
      },
      &count);
  EXPECT_EQ(count, 1);
}

}  // namespace
