// The engine requests end to end on a simulated engine adapter: the
// library refuses every request to the engine port as the platform does,
// and the commands report the refusal, never success.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine_hosts.h"
#include "fcoe/commands.h"
#include "fcoe/engine.h"
#include "fcoe/memdiag.h"
#include "fcoe/paniclog.h"
#include "fcoe/params.h"
#include "fcoe/statistics.h"

namespace {

using namespace enginetest;
using ::testing::HasSubstr;

// Builds a simulated host with one engine adapter and hands each test the engine interface of its
// port. The tests never free the records the requests return; TearDown does it.
class EnginePort : public EngineHosts {
 protected:
  // The engine copy (interface type 4) of a one-port engine adapter.
  SDMDevice* engine_port() {
    HostDescription d;
    Adapter a("SN-E1", "ZV8432");
    a.device(0x8432).subsystem(0x010E).pci("0000:51:00").add(
        Function::fc("e1", "20:00:02:5a:1e:0e:00:01", "21:00:02:5a:1e:0e:00:01"));
    d.add(a).fc_port("e1");
    use(d);
    rebuild();
    // The host is rebuilt first, since the search runs over what engine() then holds. If no entry
    // has interface type 4 the result is null, which is why each test asserts the port before
    // using it.
    for (SDMDevice* p : engine())
      if (p->DeviceNodeProperty.InterfaceType == 4) return p;
    return nullptr;
  }
  // Runs after failed tests too, so a fatal assertion in a test body cannot skip these calls. They
  // come before the base fixture's own teardown.
  void TearDown() override {
    FreeAlderManageStatus();
    FreeAlderASICResetStatus();
    FreeAlderGetFWVersionStatus();
    FreeAlderUpdateFWVersionStatus();
    EngineHosts::TearDown();
  }
};

TEST_F(EnginePort, EveryRequestIsRefusedWithItsStatusAndTheLibrarysText) {
  SDMDevice* port = engine_port();
  ASSERT_NE(port, nullptr);
  AlderMgtRecord request{};
  request.iParam = INT_SC_ALDER_MANAGE_INFO;
  request.AlderManageInfo.Operation = ALDER_OP_CHANGE_CONFIG;
  AlderParams params{};
  const AlderMgtRecord* m = AlderManage_V2(port, &request, &params);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->AlderManageInfo.Status, 1104u);
  EXPECT_STREQ(m->AlderManageInfo.ErrorText, "AlderManage_V2: One or multiple parameters failed to be updated!");

  // The same record is reused: iParam stays as set above and only the operation changes, so the
  // second refusal repeats status 1104 but carries a different text.
  request.AlderManageInfo.Operation = ALDER_OP_GET_INFO;
  request.AlderManageInfo.info_param.InfoDataType = INFO_DATA_TYPE_ASIC_STATISTICS;
  m = AlderManage(port, &request);
  EXPECT_EQ(m->AlderManageInfo.Status, 1104u);
  EXPECT_THAT(m->AlderManageInfo.ErrorText, HasSubstr("Command not supported"));

  struct Case {
    AlderOpStatus* (*op)(SDMDevice*, AlderMgtRecord*);
    std::int32_t sub;
    std::uint32_t status;
  };
  for (const Case& c : {Case{ResetAlderASIC, 1, 1101}, Case{GetAlderFWVersion, 2, 1102},
                        Case{UpdateAlderFirmware, 3, 1103}}) {
    // A fresh zeroed record per row keeps one request's fields out of the next. Total size and
    // first segment size are both 4, so a single segment covers the whole image.
    AlderMgtRecord r{};
    r.iParam = c.sub;
    r.AlderUpdateFw.TotalSize = 4;
    r.AlderUpdateFw.FirstSegment.DataSize = 4;
    const AlderOpStatus* s = c.op(port, &r);
    ASSERT_NE(s, nullptr) << c.sub;
    EXPECT_EQ(s->Status, c.status) << c.sub;
    EXPECT_THAT(s->Message, HasSubstr("Invalid parameter")) << c.sub;
  }
}

TEST_F(EnginePort, CommandsReportTheRefusal) {
  SDMDevice* port = engine_port();
  ASSERT_NE(port, nullptr);
  Capture out;
  EXPECT_EQ(ResetAlderChip(port), 1101);
  // The statistics command answers with its own code 1112, not the 1104 that the refused request
  // itself carries; the reset above passes 1101 through.
  EXPECT_EQ(GetAlderStatisticsASIC(port), 1112);
  // General information still returns 0: the adapter part is printed and only the firmware version
  // line is left out.
  EXPECT_EQ(DisplayAlderGeneralInfo(port), 0);
  const std::string text = out.take();
  EXPECT_THAT(text, HasSubstr("Unable to reset FCoE engine (Instance"));
  EXPECT_THAT(text, HasSubstr("HBA Description"));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("Running Firmware Version")));
}

TEST_F(EnginePort, ParameterPanicAndMemoryCommandsReportTheRefusal) {
  SDMDevice* port = engine_port();
  ASSERT_NE(port, nullptr);
  Capture out;
  EXPECT_EQ(DisplayAlderParameters(port, 0), 1105);
  // Any of these three codes counts as a reported refusal; the text check below makes sure no save
  // is claimed.
  const int save = SetAlderParameters(port, 0);
  EXPECT_TRUE(save == 1105 || save == 1106 || save == 1110) << save;
  EXPECT_EQ(GetAlderPanicLog(port), 1127);
  EXPECT_EQ(AlderReadMemory(port, 0x1000, 16), 1118);
  EXPECT_EQ(AlderWriteMemoryCmdLine(port, 0x1000, 16, 1), 1118) << "the write reads first";
  const std::string text = out.take();
  EXPECT_THAT(text, HasSubstr("Error getting parameter settings of selected FCoE engine (Instance"));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("Parameter settings have been saved")));
  EXPECT_THAT(text, HasSubstr("Error getting panic log of selected FCoE engine (Instance"));
  EXPECT_THAT(text, HasSubstr("Command not supported"));
  // TearDown does not release the memory buffer, so the test that reads memory does it here.
  FreeAlderMemoryBuf();
}

}  // namespace
