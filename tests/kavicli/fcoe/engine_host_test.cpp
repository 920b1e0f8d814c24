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
#include "fcoe/utilmenus.h"
#include "fcmodel/engine/multiport.h"
#include "menus/buildmenu.h"
#include "scripted_console.h"
#include "test_engine.h"

namespace {

using namespace enginetest;
using ::testing::HasSubstr;

// Sends engine requests and commands down to the simulated library and checks that its refusal
// comes back up as a status, a message and a return code. engine_port() describes an adapter,
// rebuilds the port list and picks the engine copy that the first three tests work on. The last
// test describes a two-port adapter itself and swaps the library calls for a test engine, to see
// which device and which numbers a request for port 1 carries.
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
    // The description has to be in use before the rebuild, and the rebuild has to be done before
    // engine() is walked, or the list would not show this adapter.
    rebuild();
    for (SDMDevice* p : engine())
      if (p->DeviceNodeProperty.InterfaceType == 4) return p;
    // Null tells the caller that no engine copy was built; the tests assert on it before they use
    // the port.
    return nullptr;
  }
  // The status holders are global and survive a request, so they are freed here before the base
  // fixture takes down the hosts.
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
  // With all fields zero the enable byte is off, so the FCoE configuration is left out and the
  // other parameters are the ones the library refuses.
  AlderParams params{};
  const AlderMgtRecord* m = AlderManage_V2(port, &request, &params);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->AlderManageInfo.Status, 1104u);
  EXPECT_STREQ(m->AlderManageInfo.ErrorText, "AlderManage_V2: One or multiple parameters failed to be updated!");

  // The same record serves for a second operation. A configuration change sums up its failures in
  // one fixed text, while a get-info passes on the library's own reason, though both end in 1104.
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
  // Each operation turns the same refusal into a status of its own, while the message keeps the
  // library's text.
  for (const Case& c : {Case{ResetAlderASIC, 1, 1101}, Case{GetAlderFWVersion, 2, 1102},
                        Case{UpdateAlderFirmware, 3, 1103}}) {
    AlderMgtRecord r{};
    r.iParam = c.sub;
    // For the update, the segments have to add up to the total, here 4 of 4 bytes. Otherwise it
    // would end with 1108 before the library is asked, and the refusal would not be tested.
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
  EXPECT_EQ(GetAlderStatisticsASIC(port), 1112);
  // General information returns 0 even here: the refused version read merely ends the report after
  // the description, which is why the text is checked for the absent version line.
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
  const int save = SetAlderParameters(port, 0);
  // Three failure codes are accepted for the save. What counts is that it does not succeed, and
  // the check below that no text says the settings were saved backs this up.
  EXPECT_TRUE(save == 1105 || save == 1106 || save == 1110) << save;
  EXPECT_EQ(GetAlderPanicLog(port), 1127);
  EXPECT_EQ(AlderReadMemory(port, 0x1000, 16), 1118);
  EXPECT_EQ(AlderWriteMemoryCmdLine(port, 0x1000, 16, 1), 1118) << "the write reads first";
  const std::string text = out.take();
  EXPECT_THAT(text, HasSubstr("Error getting parameter settings of selected FCoE engine (Instance"));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("Parameter settings have been saved")));
  EXPECT_THAT(text, HasSubstr("Error getting panic log of selected FCoE engine (Instance"));
  EXPECT_THAT(text, HasSubstr("Command not supported"));
  // The memory commands leave a buffer behind that this fixture's TearDown does not free.
  FreeAlderMemoryBuf();
}

// Engine port 1 is the adapter's other engine copy: its parameters and
// counters are asked of that port's device.
TEST_F(EnginePort, EnginePortOneIsTheAdaptersSecondPort) {
  HostDescription d;
  Adapter a("SN-E2", "ZV8432");
  a.device(0x8432).subsystem(0x010E).pci("0000:52:00")
      .add(Function::fc("f0", "20:00:02:5a:1e:0e:00:10", "21:00:02:5a:1e:0e:00:10"))
      .add(Function::fc("f1", "20:00:02:5a:1e:0e:00:11", "21:00:02:5a:1e:0e:00:11"));
  d.add(a).fc_port("f0").fc_port("f1");
  use(d);
  rebuild();
  std::vector<SDMDevice*> ports;
  for (SDMDevice* p : engine())
    if (p->DeviceNodeProperty.InterfaceType == 4) ports.push_back(p);
  // The adapter has two functions, yet the list holds one copy of type 4. The second port has to
  // be looked up from the first.
  ASSERT_EQ(ports.size(), 1u);
  ports.push_back(FindAdapterPortMultiPortHBA(ports[0]));
  ASSERT_NE(ports[1], nullptr);
  // The handles must differ, or the check of e.handles below could not tell which port was asked.
  ASSERT_NE(ports[1]->DeviceHandle, ports[0]->DeviceHandle);
  fcoetest::Engine e;
  fcoetest::g_engine = &e;
  const zvfcoe::EngineCalls calls{fcoetest::engine_mgt, fcoetest::engine_property};
  zvfcoe::set_engine_calls(&calls);
  // A configuration block of zeros with one marked byte: the value at offset 9 has to come back as
  // PriorityPauseMask, which proves that the block was really read.
  std::vector<std::uint8_t> block(168, 0);
  block[9] = 0x81;
  // Filed under number 0 although port 1 is wanted: for the parameters, the port is selected by
  // the device that gets the request and not by a number inside it.
  e.info[{INFO_DATA_TYPE_CONFIG_PARAMETERS, 0}] = block;
  AlderParams p{};
  EXPECT_EQ(GetAlderParams(ports[0], &p, 1), 0);
  EXPECT_EQ(p.PriorityPauseMask, 0x81);
  ASSERT_EQ(e.handles.size(), 1u);
  EXPECT_EQ(e.handles[0], static_cast<int>(ports[1]->DeviceHandle));

  // The Ethernet submenu: port counters of port 1, LIF counters of port 0.
  install_file("tfcli.properties", "node.alder.mon.ethernet.enable=1\n");
  // The parameter read above is already in both logs; emptying them leaves just what the menu
  // asks.
  e.handles.clear();
  e.info_log.clear();
  {
    // The input enters the submenu with 1, picks the two counter reports with 2 and 3, gives an
    // empty line after each, and leaves with 0. A change in the menu's numbering or prompts needs
    // a new script.
    zvtest::ScriptedConsole console("1\n2\n\n3\n\n0\n");
    EXPECT_EQ(AlderMonitoringMenu(ports[0]), TCFX_RETURN_TO_MAIN_MENU);
  }
  // Data type and number of each request, in the order asked. Here the port counters do carry the
  // number 1, unlike the parameter read above.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> asked = {{INFO_DATA_TYPE_PORT_STATISTICS, 1},
                                                                      {INFO_DATA_TYPE_LIF_STATISTICS, 0}};
  EXPECT_EQ(e.info_log, asked);
  // Both the hook and the pointer must be gone before e, a local of this test, is destroyed.
  zvfcoe::set_engine_calls(nullptr);
  fcoetest::g_engine = nullptr;
}

}  // namespace
