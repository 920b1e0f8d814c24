// The engine's virtual fabric list: default VFs and priorities, binding and
// unbinding virtual port IDs, limits, the bound-port display and the VF
// argument parser.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/corestruc.h"
#include "core/ossimpl.h"
#include "fcmodel/engine/devicelist.h"

#include "cli/request.h"
#include "fabric/vfabric.h"
#include "fabric/vport_options.h"
#include "fabric/vport_ops.h"

namespace {

// The fabric list and the parser's results are process-wide, so each test starts from a newly
// built default list. TearDown also resets bAllVF, g_vSANNumber and the vport options, which
// ArgumentParser leaves set and a later test would otherwise inherit.
class VFabricTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Freeing has to come first: CreateUservSANs keeps fabrics that already exist, so changed
    // priorities or bound ports would survive into this test.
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
    // The result has ZV_VF_SLOTS entries whatever is given, because the functions under test take
    // a bare pointer with no length. An empty list gives nothing but -1, which means no ID at all.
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
  // Defaults pair up the fabrics by priority, ID / 2: VF 4 and 5 get 2, and VF 6 alone gets 3.
  const int priorities[] = {0, 0, 1, 1, 2, 2, 3};
  for (UserVSANOption* v = GetUserVSANList(); v != nullptr; v = v->next, ++id) {
    EXPECT_EQ(v->vSANId, id);
    EXPECT_EQ(v->QoSPriority, priorities[id]);
  }
  // VF 5 exists with nothing bound and VF 50 does not exist, yet both display the same text.
  EXPECT_EQ(display(5), "No Bound vPorts\n");
  EXPECT_EQ(display(50), "No Bound vPorts\n");
  // A second build keeps what is there.
  ASSERT_EQ(AddUserVSANParameters(3, 7, nullptr, ZV_VF_CMD_PRIORITY), 0);
  ASSERT_EQ(CreateUservSANs(), 0);
  EXPECT_EQ(GetTotalvSANCount(), 7);
  // The head is VF 0, so three steps reach VF 3. Its default priority is 1; finding 7 shows the
  // second build did not reset it.
  EXPECT_EQ(GetUserVSANList()->next->next->next->QoSPriority, 7);
}

TEST_F(VFabricTest, BindAndUnbind) {
  const auto four = ids({4});
  EXPECT_EQ(AddUserVSANParameters(2, 1, four.data(), ZV_VF_CMD_BIND), 0);
  // The results tell the failures apart: 290 for an ID already bound, 289 for unbinding one that
  // is not bound, and 288 for a list without IDs or for command value 3.
  EXPECT_EQ(AddUserVSANParameters(2, 1, four.data(), ZV_VF_CMD_BIND), 290);
  EXPECT_EQ(display(2), "Bound to vPort 4\n");
  EXPECT_EQ(AddUserVSANParameters(2, 1, four.data(), ZV_VF_CMD_UNBIND), 0);
  EXPECT_EQ(AddUserVSANParameters(2, 1, four.data(), ZV_VF_CMD_UNBIND), 289);
  EXPECT_EQ(AddUserVSANParameters(2, 1, ids({}).data(), ZV_VF_CMD_BIND), 288);
  EXPECT_EQ(AddUserVSANParameters(2, 1, four.data(), 3), 288);

  EXPECT_EQ(AddUserVSANParameters(1, 0, ids({7, 9}).data(), ZV_VF_CMD_BIND), 0);
  EXPECT_EQ(AddUserVSANParameters(1, 0, ids({9}).data(), ZV_VF_CMD_UNBIND), 0);
  EXPECT_EQ(display(1), "Bound to vPort 7\n");
  // 7 and 9 went into slots 0 and 1 of VF 1. Unbinding 9 must put slot 1 back to -1, the mark of a
  // free slot.
  EXPECT_EQ(GetUserVSANList()->next->iVPortBoundIdList[1], -1);
}

TEST_F(VFabricTest, FullFabricStoresNothingAndSaysSo) {
  std::vector<std::int32_t> all(ZV_VF_SLOTS);
  // IDs 0 to 125 take every slot of VF 0, so 200 finds no room and gives 288. The unbind's 289
  // then proves that 200 was not stored in part.
  for (int i = 0; i < ZV_VF_SLOTS; ++i) all[static_cast<std::size_t>(i)] = i;
  ASSERT_EQ(AddUserVSANParameters(0, 0, all.data(), ZV_VF_CMD_BIND), 0);
  EXPECT_EQ(AddUserVSANParameters(0, 0, ids({200}).data(), ZV_VF_CMD_BIND), 288);
  EXPECT_EQ(AddUserVSANParameters(0, 0, ids({200}).data(), ZV_VF_CMD_UNBIND), 289);
}

TEST_F(VFabricTest, AListIsBoundOnlyWhenEveryIdIsStored) {
  // An earlier ID that could not be stored stays the result, whatever
  // follows it in the list.
  std::vector<std::int32_t> full(ZV_VF_SLOTS);
  // IDs 0 to 124 leave exactly one free slot in VF 0, which the last case below needs: 300 takes
  // it and 301 finds none.
  for (int i = 0; i < ZV_VF_SLOTS - 1; ++i) full[static_cast<std::size_t>(i)] = i;
  full[ZV_VF_SLOTS - 1] = -1;
  ASSERT_EQ(AddUserVSANParameters(0, 0, full.data(), ZV_VF_CMD_BIND), 0);
  struct Case {
    const char* what;
    int vf;
    std::vector<std::int32_t> list;
    int result;
  };
  // The cases run in order and build on each other. The first binds 11 to VF 3, so in the second
  // 11 is a duplicate (290) while 12 is still stored.
  const Case cases[] = {
      {"bound, then new", 3, ids({11}), 0},
      {"already bound before a new one", 3, ids({11, 12}), 290},
      {"the last slot, then none left", 0, ids({300, 301}), 288},
  };
  for (const Case& c : cases) EXPECT_EQ(AddUserVSANParameters(c.vf, 0, c.list.data(), ZV_VF_CMD_BIND), c.result) << c.what;
  EXPECT_EQ(display(3), "Bound to vPort 11\nBound to vPort 12\n") << "the new one is stored all the same";
}

TEST_F(VFabricTest, NewFabricsAndLimits) {
  // A bind or unbind that makes its fabric still acts on its ports.
  EXPECT_EQ(AddUserVSANParameters(20, 3, ids({4}).data(), ZV_VF_CMD_BIND), 0);
  EXPECT_EQ(DoesVSANExist(20), 1);
  EXPECT_EQ(display(20), "Bound to vPort 4\n");
  // The unbind creates VF 22 and still reports 289, so a failing result does not mean the list is
  // unchanged.
  EXPECT_EQ(AddUserVSANParameters(22, 1, ids({4}).data(), ZV_VF_CMD_UNBIND), 289) << "nothing bound to a new fabric";
  EXPECT_EQ(DoesVSANExist(22), 1);
  EXPECT_EQ(AddUserVSANParameters(22, 1, ids({4}).data(), ZV_VF_CMD_UNBIND), 289);
  // Priority 7 was accepted in an earlier test and VF 127 parses below, so 8 and 128 are the first
  // values past each limit.
  EXPECT_EQ(AddUserVSANParameters(21, 8, nullptr, ZV_VF_CMD_CREATE), -1);
  EXPECT_EQ(AddUserVSANParameters(128, 0, nullptr, ZV_VF_CMD_CREATE), -1);
  EXPECT_EQ(AddUserVSANParameters(2, 8, nullptr, ZV_VF_CMD_PRIORITY), -1);
  EXPECT_EQ(DoesVSANExist(128), 0);
  // Seven defaults plus VF 20 and VF 22 make nine; the refused VF 21 and VF 128 left no entry
  // behind.
  EXPECT_EQ(GetTotalvSANCount(), 9);
  EXPECT_EQ(PrintVSANInfo(nullptr), -1);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(ListAllvSANs(), 0);
  const std::string all = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(all.find("VF (20), QoS 3\nBound to vPort 4\n"), std::string::npos);
}

TEST_F(VFabricTest, ArgumentParser) {
  // The globals are checked after the whole table has run, so order matters: "127" sets
  // g_vSANNumber, and the refused "128" and "1a" after it must leave that value alone. "ALL" is
  // accepted for the QoS list but refused for a bind, and the plain list command accepts even
  // "junk".
  struct Case {
    int cmd;
    const char* text;
    int status;
  } cases[] = {{ZV_VPORT_CMD_QOS_LIST, "ALL", 0}, {ZV_VPORT_CMD_QOS_LIST, "127", 0}, {ZV_VPORT_CMD_QOS_LIST, "128", -1},
               {ZV_VPORT_CMD_QOS_LIST, "1a", -1}, {ZV_VPORT_CMD_BIND, "all", -1},       {ZV_VPORT_CMD_UNBIND, "5", 0},
               {ZV_VPORT_CMD_LIST, "junk", 0}};
  for (const Case& c : cases) EXPECT_EQ(ParseVSANParameters(c.cmd, c.text), c.status) << c.cmd << " " << c.text;
  EXPECT_EQ(bAllVF, 1);
  EXPECT_EQ(g_vSANNumber, 127);
  ASSERT_NE(g_UserVPortOption, nullptr);
  EXPECT_EQ(g_UserVPortOption->VFNumber, 5);
}

// ---- the driver's virtual fabrics, through a fake driver of 126 virtual
// port slots and fabric records

struct FabricDriver {
  // Each record array has a matching array of used flags, so a test can leave gaps between slots.
  // The create fields set what fd_create answers, and calls keeps the changing requests in order;
  // the two getinfo functions are not logged.
  std::array<VPORT_INFO, 126> ports{};
  std::array<bool, 126> portUsed{};
  std::array<VSAN_INFO, 126> fabrics{};
  std::array<bool, 126> fabricUsed{};
  std::uint32_t createStatus = 0;
  std::uint32_t createdId = 0;
  std::vector<std::string> calls;
} g_fd;

std::uint32_t fd_vport(std::int32_t, std::uint32_t i, VPORT_INFO* info) {
  // An unused slot and an index past the end get the same refusal, so a reader has to go on past
  // refused slots to find later ones.
  if (i >= 126 || !g_fd.portUsed[i]) return 0x20000066;
  *info = g_fd.ports[i];
  return 0;
}
std::uint32_t fd_vsan(std::int32_t, std::uint32_t i, VSAN_INFO* info) {
  if (i >= 126 || !g_fd.fabricUsed[i]) return 0x20000066;
  *info = g_fd.fabrics[i];
  return 0;
}
std::uint32_t fd_create(std::int32_t h, std::uint32_t* vf) {
  g_fd.calls.push_back("create " + std::to_string(h));
  *vf = g_fd.createdId;
  return g_fd.createStatus;
}
std::uint32_t fd_delete(std::int32_t h, std::uint32_t vf) {
  g_fd.calls.push_back("delete " + std::to_string(h) + " " + std::to_string(vf));
  // Refusing each delete and unbind lets the tests see that the driver's status reaches the
  // caller, and that deletion carries on after failed unbinds.
  return 0x20000066;
}
std::uint32_t fd_bind(std::int32_t h, std::uint32_t vf, std::uint32_t vp) {
  g_fd.calls.push_back("bind " + std::to_string(h) + " " + std::to_string(vf) + " " + std::to_string(vp));
  return 0;
}
std::uint32_t fd_unbind(std::int32_t h, std::uint32_t vf, std::uint32_t vp) {
  g_fd.calls.push_back("unbind " + std::to_string(h) + " " + std::to_string(vf) + " " + std::to_string(vp));
  return 0x20000066;
}

// Puts a single adapter, instance 2 with handle 42, into both device lists and swaps in the fake
// driver. Requests name the instance while the driver sees the handle, which is why the logged
// calls say 42.
class VFabricDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = *GetDeviceList();
    savedMine_ = *GetMyDeviceList();
    device_.DeviceNumber = 2;
    device_.DeviceHandle = 42;
    // Both pointers lead to the fixture's own device_, so the saved lists must be restored in
    // TearDown, before the fixture is destroyed.
    SDMDeviceList list{1, &device_, &device_};
    *GetDeviceList() = list;
    *GetMyDeviceList() = list;
    OSSInitCriticalSection();
    g_fd = FabricDriver{};
    zvfabric::VPortDriverCalls calls = zvfabric::vport_driver();
    calls.vport_getinfo = fd_vport;
    calls.vsan_getinfo = fd_vsan;
    calls.vsan_create = fd_create;
    calls.vsan_delete = fd_delete;
    calls.vsan_bind = fd_bind;
    calls.vsan_unbind = fd_unbind;
    zvfabric::set_vport_driver(&calls);
  }
  void TearDown() override {
    zvfabric::set_vport_driver(nullptr);
    *GetDeviceList() = saved_;
    *GetMyDeviceList() = savedMine_;
  }
  static void port(std::uint32_t slot, std::uint32_t id, std::uint32_t bound) {
    g_fd.portUsed[slot] = true;
    g_fd.ports[slot].id = id;
    g_fd.ports[slot].bound = bound;
    g_fd.ports[slot].free = 100;
    g_fd.ports[slot].wwpn[0] = 0x29;
    // The last WWPN byte repeats the port ID, so a copied record can be traced to its port; this
    // works for IDs up to 255.
    g_fd.ports[slot].wwpn[7] = static_cast<std::uint8_t>(id);
  }
  static std::vector<std::uint32_t> port_ids(const RemoteVirtualSANInfo* e) {
    std::vector<std::uint32_t> out;
    for (const RemoteHBAVirtualPortInfo* p = e->pVirtualPort; p != nullptr; p = p->pNextEntry) out.push_back(p->VPortId);
    return out;
  }
  SDMDevice device_{};
  SDMDeviceList saved_{};
  SDMDeviceList savedMine_{};
};

TEST_F(VFabricDriverTest, ReportWithoutDriverFabricsHoldsOnlyTheUnboundOnes) {
  port(0, 3, 0);
  port(1, 4, 1);
  // Slots 2 to 4 stay unused, so port 9 is reported only if the scan continues past the gap.
  port(5, 9, 0);
  GetVirtualSANInfoResult* report = GetVirtualSANInfo(std::array<VirtualSANRequest, 1>{{{2, 0, 0}}}.data());
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report, g_ptrGetVirtualSANInfo);
  EXPECT_EQ(report->Status, 0);
  ASSERT_NE(report->pFirst, nullptr);
  EXPECT_EQ(report->pFirst->pNextEntry, nullptr) << "one entry";
  // Entry 999 collects the ports whose bound field is 0. Port 4 is marked bound, so it is left out
  // although no fabric lists it.
  EXPECT_EQ(report->pFirst->VSANId, 999u);
  EXPECT_EQ(report->pFirst->HBAInstance, 2u);
  EXPECT_EQ(port_ids(report->pFirst), (std::vector<std::uint32_t>{3, 9}));
  EXPECT_EQ(report->pFirst->pVirtualPort->HBAInstance, 2);
  EXPECT_EQ(report->pFirst->pVirtualPort->WWPN[7], 3);
  EXPECT_EQ(report->pFirst->pVirtualPort->Available, 100u);
  FreeVirtualSANInfo(report);

  // The platform's driver refuses every request: still the unbound entry,
  // empty.
  zvfabric::set_vport_driver(nullptr);
  report = GetVirtualSANInfo(std::array<VirtualSANRequest, 1>{{{2, 0, 0}}}.data());
  ASSERT_NE(report->pFirst, nullptr);
  EXPECT_EQ(report->pFirst->VSANId, 999u);
  EXPECT_EQ(report->pFirst->pVirtualPort, nullptr);
  FreeVirtualSANInfo(report);

  report = GetVirtualSANInfo(std::array<VirtualSANRequest, 1>{{{7, 0, 0}}}.data());
  // A failed request still returns a report, which has to be freed like a good one.
  EXPECT_EQ(report->Status, -1) << "no such instance";
  EXPECT_EQ(report->pFirst, nullptr);
  FreeVirtualSANInfo(report);
}

TEST_F(VFabricDriverTest, ReportWithDriverFabrics) {
  port(0, 3, 0);
  port(1, 4, 1);
  port(2, 6, 1);
  g_fd.fabricUsed[0] = true;
  g_fd.fabrics[0].id = 5;
  g_fd.fabrics[0].free = 10;
  g_fd.fabrics[0].used = 2;
  g_fd.fabrics[0].vp_count = 2;
  // The fabric lists 6 before 4 while the port slots hold 4 before 6; the report must keep the
  // fabric's order.
  g_fd.fabrics[0].vp_id[0] = 6;
  g_fd.fabrics[0].vp_id[1] = 4;
  // A count past the array reads no further than the array.
  g_fd.fabricUsed[3] = true;
  g_fd.fabrics[3].id = 8;
  g_fd.fabrics[3].vp_count = 5000;
  for (std::uint32_t& id : g_fd.fabrics[3].vp_id) id = 4;
  GetVirtualSANInfoResult* report = GetVirtualSANInfo(std::array<VirtualSANRequest, 1>{{{2, 0, 0}}}.data());
  ASSERT_EQ(report->Status, 0);
  const RemoteVirtualSANInfo* e = report->pFirst;
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->VSANId, 5u);
  EXPECT_EQ(e->Available, 10u);
  EXPECT_EQ(e->Used, 2u);
  EXPECT_EQ(e->NumberOfVPorts, 2u);
  EXPECT_EQ(port_ids(e), (std::vector<std::uint32_t>{6, 4}));
  e = e->pNextEntry;
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->VSANId, 8u);
  // The count of 5000 is cut to the array's 126 entries. Each names port 4, so repeated IDs are
  // copied as often as they appear.
  EXPECT_EQ(port_ids(e).size(), 126u);
  e = e->pNextEntry;
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->VSANId, 999u);
  EXPECT_EQ(port_ids(e), std::vector<std::uint32_t>{3});
  EXPECT_EQ(e->pNextEntry, nullptr);
  // Each report is its own.
  GetVirtualSANInfoResult* second = GetVirtualSANInfo(std::array<VirtualSANRequest, 1>{{{2, 0, 0}}}.data());
  EXPECT_NE(second, report);
  FreeVirtualSANInfo(report);
  FreeVirtualSANInfo(second);

  // A fabric naming a port the driver does not list fails its copy.
  RemoteVirtualSANInfo entry{};
  // The fabric now names 6 and then 77. Port 6 is copied before 77 fails the lookup, and it stays
  // linked to the entry, so the caller has to free it even after -1.
  g_fd.fabrics[0].vp_id[1] = 77;
  EXPECT_EQ(CopySdmToRpcVSANInfo(2, &entry, &g_fd.fabrics[0]), -1);
  std::uint32_t n = 0;
  for (RemoteHBAVirtualPortInfo* p = entry.pVirtualPort; p != nullptr;) {
    RemoteHBAVirtualPortInfo* next = p->pNextEntry;
    CoreFree(p);
    p = next;
    ++n;
  }
  EXPECT_EQ(n, 1u);
  // The null entry is accepted with 0 although the fabric still names the missing port 77, so no
  // port is looked up in that case.
  EXPECT_EQ(CopySdmToRpcVSANInfo(2, nullptr, &g_fd.fabrics[0]), 0);
}

TEST_F(VFabricDriverTest, CreateDeleteBindUnbind) {
  struct Fabric {
    std::uint32_t createStatus;
    bool listed;
    std::int32_t status;
  } cases[] = {{0, true, 0}, {0, false, -1}, {0x20000066, true, 0x20000066}};
  // A create succeeds only if the driver accepts it and the new ID is then found among its
  // fabrics, which is where the free and used figures come from. Accepted but unlisted gives -1; a
  // driver refusal is passed on unchanged.
  for (const Fabric& c : cases) {
    g_fd.createStatus = c.createStatus;
    g_fd.createdId = 12;
    g_fd.fabricUsed[4] = c.listed;
    g_fd.fabrics[4].id = 12;
    g_fd.fabrics[4].free = 3;
    g_fd.fabrics[4].used = 5;
    const VirtualSANRequest request{2, 0, 0};
    CreateVirtualSANResult* r = CreateVirtualSAN(&request);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Status, c.status);
    if (c.status == 0) {
      EXPECT_EQ(r->VSANId, 12u);
      EXPECT_EQ(r->Available, 3u);
      EXPECT_EQ(r->Used, 5u);
    }
  }
  // No device list holds instance 9, so each operation stops with -1, or a null pointer for the
  // lookup, before there is a handle to use.
  const VirtualSANRequest nowhere{9, 1, 1};
  EXPECT_EQ(CreateVirtualSAN(&nowhere)->Status, -1);
  EXPECT_EQ(BindHBAVportToVSAN(&nowhere), -1);
  EXPECT_EQ(UnbindHBAVportFromVSAN(&nowhere), -1);
  EXPECT_EQ(DeleteVirtualSAN(&nowhere), -1);
  EXPECT_EQ(FindVSANByVSANID(9, 12), nullptr);

  g_fd.calls.clear();
  const VirtualSANRequest request{2, 12, 7};
  EXPECT_EQ(BindHBAVportToVSAN(&request), 0);
  EXPECT_EQ(UnbindHBAVportFromVSAN(&request), 0x20000066);
  EXPECT_EQ(DeleteVirtualSAN(&request), 0x20000066);
  // One bind and one unbind come first, then deletion unbinds ports 1 to 125 at indexes 2 to 126,
  // and the delete itself is at 127. The refused unbinds do not stop the sequence.
  ASSERT_EQ(g_fd.calls.size(), 2u + 125u + 1u);
  EXPECT_EQ(g_fd.calls[0], "bind 42 12 7");
  EXPECT_EQ(g_fd.calls[2], "unbind 42 12 1") << "deletion empties the fabric first";
  EXPECT_EQ(g_fd.calls[126], "unbind 42 12 125");
  EXPECT_EQ(g_fd.calls.back(), "delete 42 12");

  // The platform's driver refuses them all.
  zvfabric::set_vport_driver(nullptr);
  EXPECT_EQ(static_cast<std::uint32_t>(BindHBAVportToVSAN(&request)), 0x20000066u);
  EXPECT_EQ(static_cast<std::uint32_t>(CreateVirtualSAN(&request)->Status), 0x20000066u);
}

}  // namespace

