// The host's loopback and read/write buffer tests through the exports on
// the demo host (the loopback on its 32 Gb port, the buffer test on a port
// with targets): the loopback's record carries the host's custom pattern,
// the buffer test's list a record per target and goes back through the free.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "diag/diagstate.h"
#include "diag/params/diagparams.h"
#include "diag/tests/loopback.h"
#include "diag/tests/rwbuffer.h"
#include "fc_hosts.h"
#include "fcmodel/engine/devicelist.h"
#include "uapi/exports/fc_exports.h"
#include "uapi/fchelper.h"
#include "zvsim/board.h"
#include "zvsim/faults.h"

namespace {

using fcmodeltest::Capture;

constexpr std::uint8_t kCustom[8] = {0xC0, 0xFF, 0xEE, 0x01, 0x02, 0x03, 0x04, 0x05};

class FcDiagDemo : public fcmodeltest::SimulatedPorts {
 protected:
  void SetUp() override {
    SimulatedPorts::SetUp();
    use_install_dir();
    Capture quiet;
    ASSERT_EQ(TCLIReinitializeDevices(), 0);
  }
  void TearDown() override {
    FreeTargetList(&copy_.TargetList);
    {
      Capture quiet;
      FreeMyDeviceList(0);
    }
    std::memset(CustomizedDataPattern, 0, sizeof CustomizedDataPattern);
    g_DiagState = kDiagStarting;
    SimulatedPorts::TearDown();
  }
  // The first physical port in the engine's list of the 32 Gb board, or,
  // when asked, of any board with targets (the demo's 32 Gb ports see none).
  SDMDevice* physical_port(bool withTargets) {
    const SDMDeviceList* list = GetMyDeviceList();
    for (SDMDevice* d = list != nullptr ? list->firstDevice : nullptr; d != nullptr; d = d->next) {
      if (d->DeviceNodeProperty.InterfaceType == 3) continue;
      if (withTargets ? d->TargetList.firstTarget != nullptr : GetKXCType(d) == 25) return d;
    }
    return nullptr;
  }
  ZUAPI_SDMDevice copy_{};
};

TEST_F(FcDiagDemo, LoopbackAndReadWriteBufferThroughTheExports) {
  SDMDevice* d = physical_port(false);
  ASSERT_NE(d, nullptr) << "the demo host has a 32 Gb board";
  CopyToZUAPISDMDevice(d, &copy_);
  ZUAPI_DiagnosticsParameter p{};
  p.TestCount = 1;
  p.TestIncrement = 1;
  p.PatternKind = 4;
  p.LoopbackType = 2;
  p.DataSize = 64;
  std::memcpy(p.DataPattern, kCustom, sizeof kCustom);

  const std::uint64_t loops = zvsim::Faults::calls(zvsim::Channel::fc, 38);
  ZUAPI_LoopbackTestResult r;
  {
    Capture quiet;
    r = ZUAPI_DiagnosticsLoopBackTest(&copy_, &p);
  }
  EXPECT_EQ(zvsim::Faults::calls(zvsim::Channel::fc, 38) - loops, 1u);
  EXPECT_EQ(r.ResultCode, 0) << r.DetailText;
  EXPECT_STREQ(r.StatusText, "Success");
  EXPECT_EQ(std::memcmp(r.DataPattern, kCustom, 8), 0);

  SDMDevice* withTargets = physical_port(true);
  ASSERT_NE(withTargets, nullptr) << "a port of the demo host sees targets";
  FreeTargetList(&copy_.TargetList);
  copy_ = ZUAPI_SDMDevice{};
  CopyToZUAPISDMDevice(withTargets, &copy_);
  ZUAPI_ReadWriteBufferTestResult* list;
  {
    Capture quiet;
    list = ZUAPI_DiagnosticsReadWriteBufferTest(&copy_, &p);
  }
  ASSERT_NE(list, nullptr);
  // One record for each target of the port, named by it; the verdicts are
  // the engine's (the demo host keeps no link counters for its targets).
  int records = 0;
  for (const ZUAPI_ReadWriteBufferTestResult* t = list; t != nullptr; t = t->Next, ++records) {
    bool listed = false;
    for (const SDMTarget* x = withTargets->TargetList.firstTarget; x != nullptr; x = x->next)
      listed = listed || std::memcmp(x->DiscTargetProperty.PortWWN, t->PortWWN, 8) == 0;
    EXPECT_TRUE(listed) << records;
  }
  EXPECT_EQ(records, static_cast<int>(withTargets->TargetList.count));
  ZUAPI_FreeRWBufferTestResultList(list);
  EXPECT_EQ(gDiagRWBufferTestResultList, nullptr);
}

}  // namespace
