// The engine's virtual fabric list: default VFs and priorities, binding and
// unbinding virtual port IDs, limits, the bound-port display and the VF
// argument parser.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "cli/request.h"
#include "fabric/vfabric.h"
#include "fabric/vport_options.h"

namespace {

// Drives the engine's fabric list through its calls and checks return codes, list contents and
// printed text. The list, the virtual port options and the parser's results are globals that
// outlive a test, so SetUp discards the list and rebuilds the default fabrics, and TearDown clears
// them again. ids() builds the full-size array that bind and unbind take, and display() returns
// what the engine prints for one VF.
class VFabricTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeUservSANList();
    ASSERT_EQ(CreateUservSANs(), 0);
  }
  void TearDown() override {
    FreeUservSANList();
    FreeUserVportOptions();
    bAllVF = 0;
    g_vSANNumber = -1;
  }
  // 126 IDs, -1 but for the given ones in order.
  static std::vector<std::int32_t> ids(std::initializer_list<std::int32_t> given) {
    // -1 marks an unused place: ids({7, 9}) is 7, 9 and then -1 to the end. The copy below has no
    // bound, so given must not hold more than ZV_VF_SLOTS values.
    std::vector<std::int32_t> out(ZV_VF_SLOTS, -1);
    std::size_t i = 0;
    for (std::int32_t id : given) out[i++] = id;
    return out;
  }
  static std::string display(int vf) {
    ::testing::internal::CaptureStdout();
    DisplayUservSANInfo(vf);
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(VFabricTest, DefaultFabricsAndPriorities) {
  EXPECT_EQ(GetTotalvSANCount(), 7);
  int id = 0;
  const int priorities[] = {0, 0, 1, 1, 2, 2, 3};
  for (UserVSANOption* v = GetUserVSANList(); v != nullptr; v = v->next, ++id) {
    EXPECT_EQ(v->vSANId, id);
    EXPECT_EQ(v->QoSPriority, priorities[id]);
  }
  EXPECT_EQ(display(5), "No Bound vPorts\n");
  // VF 50 is not among the defaults 0 to 6 yet prints the same text as an empty fabric, so this
  // text does not prove that a VF exists.
  EXPECT_EQ(display(50), "No Bound vPorts\n");
  // A second build keeps what is there.
  ASSERT_EQ(AddUserVSANParameters(3, 7, nullptr, ZV_VF_CMD_PRIORITY), 0);
  ASSERT_EQ(CreateUservSANs(), 0);
  EXPECT_EQ(GetTotalvSANCount(), 7);
  EXPECT_EQ(GetUserVSANList()->next->next->next->QoSPriority, 7);
}

TEST_F(VFabricTest, BindAndUnbind) {
  const auto four = ids({4});
  EXPECT_EQ(AddUserVSANParameters(2, 1, four.data(), ZV_VF_CMD_BIND), 0);
  EXPECT_EQ(AddUserVSANParameters(2, 1, four.data(), ZV_VF_CMD_BIND), 290);
  EXPECT_EQ(display(2), "Bound to vPort 4\n");
  EXPECT_EQ(AddUserVSANParameters(2, 1, four.data(), ZV_VF_CMD_UNBIND), 0);
  EXPECT_EQ(AddUserVSANParameters(2, 1, four.data(), ZV_VF_CMD_UNBIND), 289);
  EXPECT_EQ(AddUserVSANParameters(2, 1, ids({}).data(), ZV_VF_CMD_BIND), 288);
  EXPECT_EQ(AddUserVSANParameters(2, 1, four.data(), 3), 288);

  // 7 and 9 take slots 0 and 1 in the order given; unbinding 9 must put -1 back in slot 1 and
  // leave 7 bound.
  EXPECT_EQ(AddUserVSANParameters(1, 0, ids({7, 9}).data(), ZV_VF_CMD_BIND), 0);
  EXPECT_EQ(AddUserVSANParameters(1, 0, ids({9}).data(), ZV_VF_CMD_UNBIND), 0);
  EXPECT_EQ(display(1), "Bound to vPort 7\n");
  EXPECT_EQ(GetUserVSANList()->next->iVPortBoundIdList[1], -1);
}

TEST_F(VFabricTest, FullFabricStoresNothingAndSaysSo) {
  std::vector<std::int32_t> all(ZV_VF_SLOTS);
  // 0 to ZV_VF_SLOTS - 1 leave no -1 in the array, so 200 finds neither a free place to bind (288)
  // nor a match to unbind (289).
  for (int i = 0; i < ZV_VF_SLOTS; ++i) all[static_cast<std::size_t>(i)] = i;
  ASSERT_EQ(AddUserVSANParameters(0, 0, all.data(), ZV_VF_CMD_BIND), 0);
  EXPECT_EQ(AddUserVSANParameters(0, 0, ids({200}).data(), ZV_VF_CMD_BIND), 288);
  EXPECT_EQ(AddUserVSANParameters(0, 0, ids({200}).data(), ZV_VF_CMD_UNBIND), 289);
}

TEST_F(VFabricTest, NewFabricsAndLimits) {
  EXPECT_EQ(AddUserVSANParameters(20, 3, ids({4}).data(), ZV_VF_CMD_BIND), 0);
  EXPECT_EQ(DoesVSANExist(20), 1);
  EXPECT_EQ(display(20), "No Bound vPorts\n") << "creation binds nothing";
  EXPECT_EQ(AddUserVSANParameters(21, 8, nullptr, ZV_VF_CMD_CREATE), -1);
  EXPECT_EQ(AddUserVSANParameters(128, 0, nullptr, ZV_VF_CMD_CREATE), -1);
  EXPECT_EQ(AddUserVSANParameters(2, 8, nullptr, ZV_VF_CMD_PRIORITY), -1);
  EXPECT_EQ(DoesVSANExist(128), 0);
  // The seven defaults plus VF 20: the refused calls for 21 and 128 added no entry.
  EXPECT_EQ(GetTotalvSANCount(), 8);
  EXPECT_EQ(PrintVSANInfo(nullptr), -1);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(ListAllvSANs(), 0);
  const std::string all = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(all.find("VF (20), QoS 3\nNo Bound vPorts\n"), std::string::npos);
}

TEST_F(VFabricTest, ArgumentParser) {
  struct Case {
    int cmd;
    const char* text;
    int status;
  } cases[] = {{ZV_VPORT_CMD_QOS_LIST, "ALL", 0}, {ZV_VPORT_CMD_QOS_LIST, "127", 0}, {ZV_VPORT_CMD_QOS_LIST, "128", -1},
               {ZV_VPORT_CMD_QOS_LIST, "1a", -1}, {ZV_VPORT_CMD_BIND, "all", -1},       {ZV_VPORT_CMD_UNBIND, "5", 0},
               {ZV_VPORT_CMD_LIST, "junk", 0}};
  for (const Case& c : cases) EXPECT_EQ(ParseVSANParameters(c.cmd, c.text), c.status) << c.cmd << " " << c.text;
  // The cases run in order and share these globals: 127 survives because the later 128 and 1a are
  // refused, and the 5 of the unbind case goes to the port option instead.
  EXPECT_EQ(bAllVF, 1);
  EXPECT_EQ(g_vSANNumber, 127);
  ASSERT_NE(g_UserVPortOption, nullptr);
  EXPECT_EQ(g_UserVPortOption->VFNumber, 5);
}

}  // namespace
