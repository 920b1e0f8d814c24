// The DCBX and maintenance commands on one simulated port: which adapters
// take a DCBX change (and that the others keep their stored settings), the
// driver gate of the DCBX display only, the carriage-return test on the
// virtual clock, and the shared helpers of the command handlers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cl_cmd_fixture.h"
#include "commands/cl_dcbx_shared.h"
#include "commands/cmd_handlers.h"
#include "scripted_console.h"
#include "sim_port.h"
#include "zv/clock.h"

namespace cldcbx_cases {

using Bytes = std::vector<std::uint8_t>;

class ClDcbxCommands : public simport::SimPort {
 protected:
  void SetUp() override {
    SimPort::SetUp();
    ASSERT_EQ(initAllCmdTbl(), 0);
    cfg_get_trace_cfg_values()->trace_level.value = TCIX_LVL_TRACE;
  }
  void TearDown() override {
    for (int i = 0; paramTable[i].id != -1; ++i) {
      paramEntry_t& r = paramTable[i];
      if (i == kOptHbaParams || i == kOptInteractive || r.value == nullptr) continue;
      tcix_CoreFree(r.value);
      r.value = nullptr;
    }
    tcix::g_DriverMaskActive = 0;
    tcix::g_DRVAPIFeatures = {};
    SimPort::TearDown();
  }
  // A port of that family whose stored DCBX settings are all 0x5A.
  void port(std::uint16_t pci, std::uint32_t model) {
    use(pci, model);
    if (pci >= 0x8000) put_dcbx_region(Bytes(1024, 0x5A));
  }
  // The handler with "-I" naming `inst` (none for -1), on an empty console:
  // its result, and what it printed, trace lines included.
  static std::string run(int (*handler)(void), int inst, int* rc) {
    if (inst >= 0) {
      char text[8];
      std::snprintf(text, sizeof text, "%d", inst);
      EXPECT_EQ(setInstParam(text), 0);
    }
    zvtest::ScriptedConsole console("");
    *rc = handler();
    std::fflush(stdout);
    return console.output();
  }
};

// A port whose adapter has nothing for the command is refused with its
// reason: before, the change and the displays answered success having done
// nothing and said so only in the trace.
TEST_F(ClDcbxCommands, ConfigurationOnlyWhereTheAdapterTakesIt) {
  struct Case {
    const char* what;
    std::uint16_t pci;
    std::uint32_t model;
    int (*handler)(void);
    const char* trace;
    const char* said;
  } cases[] = {
      {"classic on a first-generation port", 0x4032, 0x4032, cl_setdcbx,
       "-set_dcbxparam command not supported for this adapter.\n", "-set_dcbxparam does not apply to port 0.\n"},
      {"IEEE on a K7X port", 0x8022, 0x8242, cl_setdcbx_ieee, "-set_dcbxieee command not supported for this adapter.\n",
       "-set_dcbxieee does not apply to port 0.\n"},
      {"IEEE on a Birch port", 0x8032, 0x8342, cl_setdcbx_ieee,
       "-set_dcbxieee command not supported for this adapter.\n", "-set_dcbxieee does not apply to port 0.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    port(c.pci, c.model);
    const Bytes before = c.pci >= 0x8000 ? dcbx_region() : Bytes{};
    int rc = -1;
    const std::string out = run(c.handler, 0, &rc);
    EXPECT_EQ(rc, TCIX_ERR_NOT_SUPPORTED);
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    EXPECT_NE(out.find(c.trace), std::string::npos) << out;
    EXPECT_EQ(out.find("supported for this adapter.\n"), out.find(c.trace) + std::strlen(c.trace) -
                                                                   std::strlen("supported for this adapter.\n"))
        << out;
    if (c.pci >= 0x8000) EXPECT_EQ(dcbx_region(), before);
  }
}

TEST_F(ClDcbxCommands, ConfigurationCode26HoldsBackBirchAndK7X) {
  // The engine's own operating-system letter is in the list of code 26.
  tcix_cfg_text_t& t = cfg_get_trace_cfg_values()->config_text[26 - 5];
  std::snprintf(t.value, sizeof t.value, "%s", "abcdefghijklmnopqrstuvwxyz");
  t.is_set = 1;
  for (std::uint16_t pci : {std::uint16_t{0x8032}, std::uint16_t{0x8022}}) {
    port(pci, pci == 0x8032 ? 0x8342 : 0x8242);
    const Bytes before = dcbx_region();
    int rc = -1;
    const std::string out = run(cl_setdcbx, 0, &rc);
    EXPECT_EQ(rc, TCIX_ERR_NOT_SUPPORTED) << pci;
    EXPECT_NE(out.find("-set_dcbxparam is turned off for port 0 by configuration code 26.\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("-set_dcbxparam command not supported for this adapter. Suppressed by configuration flag 26\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(dcbx_region(), before) << pci;
  }
  t.is_set = 0;
  t.value[0] = '\0';
}

// A dialogue cut short by the end of the input writes nothing and fails the
// command.
TEST_F(ClDcbxCommands, ADialogueCutShortWritesNothing) {
  struct Case {
    const char* what;
    std::uint16_t pci;
    std::uint32_t model;
    std::vector<std::string> words;
    std::string typed;
  } cases[] = {
      {"classic on a Birch port, after the first answer", 0x8032, 0x8342, {"-set_dcbxparam", "0"}, "true\n"},
      {"classic on a Cedar port, among the groups", 0x8042, 0x8442, {"-set_dcbxparam", "0"},
       "true\ntrue\n0\n\n\n0\n0\n0\n12\n"},
      {"IEEE on a Cedar port", 0x8042, 0x8442, {"-set_dcbxieee", "0"}, "true\ntrue\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    port(c.pci, c.model);
    const Bytes before = dcbx_region();
    zvtest::ScriptedConsole console(c.typed);
    const cltest::Result r = cltest::run(c.words);
    EXPECT_EQ(r.rc, 100) << console.output() << r.out << r.err;
    EXPECT_EQ(dcbx_region(), before);
    cltest::clear_option_rows();
  }
}

// The two option prompts through the whole command: Enter keeps the stored
// value and each option stores the value its label names, read back from
// the adapter after the save.
TEST_F(ClDcbxCommands, OptionPromptsKeepOnEnterAndStoreTheirLabelsValue) {
  struct Case {
    const char* what;
    std::uint32_t pause, tx_mode;  // stored before
    const char *pause_answer, *tx_answer;
    std::uint32_t want_pause, want_tx_mode;
  } cases[] = {
      {"Enter keeps per-priority pause and strict", 2, 1, "", "", 2, 1},
      {"Enter keeps standard pause", 1, 0, "", "", 1, 0},
      {"Enter keeps disabled and bandwidth", 0, 0, "", "", 0, 0},
      {"option 1 is per-priority pause and strict", 0, 0, "1", "1", 2, 1},
      {"option 0 is disabled and bandwidth", 2, 1, "0", "0", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    port(0x8032, 0x8342);
    ISCSI_DCBX_PORT_CONFIG before{};
    before.IsDCBXEnabled = 1;
    before.Port_Pause_Type = c.pause;
    before.PriorityTXMode = c.tx_mode;
    before.SAN_Priority_CoS = 3;
    ASSERT_EQ(SDSetiDCBXConfig(simport::kDevice, &before), SDMGT_NONE);
    ASSERT_EQ(hba_update_port_dcbx_properties(), 0);
    zvtest::ScriptedConsole console(std::string("true\ntrue\n") + c.pause_answer + "\n\n\n" + c.tx_answer + "\n\n\n" +
                                    std::string(8, '\n'));
    const cltest::Result r = cltest::run({"-set_dcbxparam", "0"});
    EXPECT_EQ(r.rc, 0) << console.output() << r.out << r.err;
    cltest::clear_option_rows();
    ISCSI_DCBX_PORT_CONFIG after{};
    ASSERT_EQ(SDGetiDCBXConfig(simport::kDevice, &after), SDMGT_NONE);
    EXPECT_EQ(after.Port_Pause_Type, c.want_pause);
    EXPECT_EQ(after.PriorityTXMode, c.want_tx_mode);
    EXPECT_EQ(after.SAN_Priority_CoS, 3u);
  }
}

// A change without a port changes nothing and says that no port was given.
TEST_F(ClDcbxCommands, WithoutAPortTheChangesDoNothingAndFail) {
  port(0x8042, 0x8442);
  const Bytes before = dcbx_region();
  struct Case {
    int (*handler)(void);
    const char* said;
  } const cases[] = {
      {cl_setdcbx, "-set_dcbxparam needs a port: -set_dcbxparam <hba_port_inst>.\n"},
      {cl_setdcbx_ieee, "-set_dcbxieee needs a port: -set_dcbxieee <hba_port_inst>.\n"},
  };
  for (const Case& c : cases) {
    int rc = -1;
    const std::string out = run(c.handler, -1, &rc);
    EXPECT_EQ(rc, TCIX_ERR_BAD_INSTANCE);
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
  }
  EXPECT_EQ(dcbx_region(), before);
  for (const char* cmd : {"-set_dcbxparam", "-set_dcbxieee"}) {
    const cltest::Result r = cltest::run({cmd});
    EXPECT_EQ(r.rc, TCIX_ERR_BAD_INSTANCE) << cmd << r.out << r.err;
    cltest::clear_option_rows();
  }
  EXPECT_EQ(dcbx_region(), before);
}

// The displays of one port refuse a port whose adapter has none of what
// they show; every port's display still shows the others.
TEST_F(ClDcbxCommands, DisplaysOfAPortOfAnotherAdapter) {
  struct Case {
    std::uint16_t pci;
    std::uint32_t model;
    int (*handler)(void);
    const char* said;
  } const cases[] = {
      {0x4032, 0x4032, cl_dispdcbx, "-idcbx does not apply to port 0.\n"},
      {0x8022, 0x8242, cl_tlvraw, "-tlvraw does not apply to port 0.\n"},
      {0x8022, 0x8242, cl_tlvdetails, "-tlvdetails does not apply to port 0.\n"},
      {0x8032, 0x8342, cl_dispdcbx_ieee, "-ieeedcbx does not apply to port 0.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    port(c.pci, c.model);
    int rc = -1;
    const std::string out = run(c.handler, 0, &rc);
    EXPECT_EQ(rc, TCIX_ERR_NOT_SUPPORTED);
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
  }
}

TEST_F(ClDcbxCommands, OnlyTheDcbxDisplayAsksTheDriverLibrary) {
  port(0x8042, 0x8442);
  tcix::g_DriverMaskActive = 1;
  tcix::g_DRVAPIFeatures.DriverSupported1 = ~0x4000u;
  cfg_get_trace_cfg_values()->trace_level.value = 0;
  int rc = -1;
  EXPECT_EQ(run(cl_dispdcbx, 0, &rc), "Feature not supported for this operating system version.\n");
  EXPECT_EQ(rc, 0);
  for (auto handler : {cl_tlvraw, cl_dispdcbx_ieee, cl_tlvdetails}) {
    const std::string out = run(handler, 0, &rc);
    EXPECT_EQ(out.find("Feature not supported"), std::string::npos) << out;
  }
  // The driver offers it: the display runs.
  tcix::g_DRVAPIFeatures.DriverSupported1 = 0x4000u;
  EXPECT_NE(run(cl_dispdcbx, 0, &rc), "Feature not supported for this operating system version.\n");
}

TEST_F(ClDcbxCommands, CarriageReturnTestWaitsOnTheClock) {
  zv::VirtualClock clock;
  zv::set_clock(&clock);
  int rc = -1;
  cfg_get_trace_cfg_values()->trace_level.value = 0;
  const std::string out = run(cl_rtest, -1, &rc);
  zv::set_clock(nullptr);
  EXPECT_EQ(rc, 0);
  std::string want = "Starting test ...\n";
  for (int n = 0; n < 20; ++n) want += "Testing display: " + std::to_string(n) + " of 20\r";
  want += std::string(63, ' ') + "\r" + "Ended test.\n";
  EXPECT_EQ(out, want);
  EXPECT_EQ(clock.monotonic_ms(), 20u * 500u);
}

TEST_F(ClDcbxCommands, ParityCommandsTakeAnythingAndDoNothing) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"1"}, {"on", "off", "x", "y", "z"}}) {
    std::vector<std::string> words = args;
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int n = static_cast<int>(words.size());
    EXPECT_EQ(cl_parity_params(n, argv.data()), 0);
    EXPECT_EQ(cl_parityinfo_params(n, argv.data()), 0);
    EXPECT_EQ(cl_rtest_params(n, argv.data()), 0);
  }
  EXPECT_EQ(cl_parity(), 0);
  EXPECT_EQ(cl_parityinfo(), 0);
  EXPECT_EQ(cl_driver_install(), 0);
  EXPECT_EQ(cl_driver_install_params(0, nullptr), 0);
  EXPECT_EQ(cl_driver_install_pre_hba(), 0);
  EXPECT_EQ(cl_driver_install_pre_hba_params(0, nullptr), 0);
  EXPECT_EQ(get_driver_packgae_flags(), 0);
  EXPECT_EQ(test_test(), 0);
}

TEST(ClDcbxHelpers, PopulatedBufferAndCaselessCompare) {
  const std::string long_text(300, 'x');
  struct Fill {
    const char* in;
    std::string want;
  } fills[] = {{"word", "word"}, {nullptr, ""}, {"", ""}, {long_text.c_str(), std::string(127, 'x')}};
  for (const Fill& f : fills) {
    char* b = cl_getPopulatedBuffer("stale text left from before");
    b = cl_getPopulatedBuffer(f.in);
    EXPECT_EQ(std::string(b), f.want);
    // Nothing of the earlier text is left behind the new one.
    for (std::size_t i = f.want.size(); i < 128; ++i) EXPECT_EQ(b[i], '\0') << i;
  }
  struct Cmp {
    const char *a, *b;
    int want;
  } cmps[] = {{"Info", "INFO", 1}, {"info", "infos", 0}, {"", "", 1}, {nullptr, nullptr, 1},
              {"a", nullptr, 0}, {nullptr, "", 0}, {"all", "alL", 1}, {"on", "no", 0}};
  for (const Cmp& c : cmps)
    EXPECT_EQ(cmp_ignore_case(c.a, c.b), c.want) << (c.a ? c.a : "null") << "/" << (c.b ? c.b : "null");
}

// The TLV displays on the demo host, whose first DUV8342 port (instance 4)
// holds the copies the host describes and whose second (instance 5) none.
class DemoTlvs : public clcmd::CmdLine {};

TEST_F(DemoTlvs, TheDescribedCopiesReadBackAndNoDataIsNotValid) {
  ASSERT_EQ(load(), 0);
  std::string raw, details;
  ASSERT_EQ(line({"-tlvraw", "4"}, &raw), 0) << raw;
  ASSERT_EQ(line({"-tlvdetails", "4"}, &details), 0) << details;
  for (const char* want : {
           "Current - App Raw TLVs:\n  08 10 00 00 80 00 89 06 \n  00 00 1b 08 0c bc 01 00 \n  1b 10 00 00 00 00 00 00 \n",
           "Current- Pri Flow Control Raw TLVs:\n   06 08 00 00 80 00 00 00 \n   18 02 00 00 00 00 00 00 \n",
           "Current - Priority Group Raw TLVs:\n   04 13 00 00 80 00 00 00 \n   00 10 02 00 28 1e 1e 00 \n",
           "Remote - Priority Group Raw TLVs:\n   04 13 00 00 80 00 00 00 \n   00 10 02 00 32 28 14 00 \n",
       })
    EXPECT_NE(raw.find(want), std::string::npos) << want << "\n" << raw;
  for (const char* want : {
           "Parameter Type: Current\n   Pad Byte Present: N/A\n   DCBX Parameter Valid: Yes\n",
           "Parameter Type: Remote\n   Pad Byte Present: N/A\n   DCBX Parameter Valid: Yes\n",
           "   Priority Group 0 Percentage:40\n   Priority Group 1 Percentage:30\n",
           "   Priority Group 0 Percentage:50\n   Priority Group 1 Percentage:40\n",
           "   PFC Enabled on Priority 3:Yes\n   PFC Enabled on Priority 4:Yes\n",
           "   Application Protocol ID : 0x8906\n",
           "   Application Protocol ID : 0xcbc\n",
       })
    EXPECT_NE(details.find(want), std::string::npos) << want << "\n" << details;
  EXPECT_EQ(details.find("DCBX Parameter Valid: No"), std::string::npos) << details;

  // The driver answers the second port's sets with no data: none is valid.
  ASSERT_EQ(line({"-tlvdetails", "5"}, &details), 0) << details;
  EXPECT_EQ(details.find("DCBX Parameter Valid: Yes"), std::string::npos) << details;
  EXPECT_NE(details.find("Parameter Type: Current\n   Pad Byte Present: N/A\n   DCBX Parameter Valid: No\n"),
            std::string::npos)
      << details;
}

}  // namespace cldcbx_cases
