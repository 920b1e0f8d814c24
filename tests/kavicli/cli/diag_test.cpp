// The dispatch of the diagnostics, statistics and port-feature requests, with
// recorders in place of the routines they reach.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/clparser.h"
#include "cli/clprocessor.h"
#include "cli/diagoptions.h"
#include "cli/diagroutines.h"
#include "cli/request.h"
#include "cli_fixture.h"
#include "core/frontend.h"
#include "core/prefs.h"
#include "core/textfiles.h"
#include "diag/monitor/settings.h"
#include "diag/params/diagparams.h"
#include "diag/params/exclusion.h"
#include "fcmodel/devicedb.h"
#include "tempdir.h"

using ::testing::HasSubstr;

namespace clitest {
namespace {

std::vector<std::string> g_seen;  // what the recorders saw, as "name(args)"
int g_answer = 0;                 // what every recorded routine answers
int g_check = 0;                  // the exclusion check's answer
int g_ioctl = 0;                  // 1: the ioctl-module driver test says yes
UserEdcOptions g_edc{};
bool g_has_edc = false;

int rec(const std::string& call) {
  g_seen.push_back(call);
  return g_answer;
}
std::string dev(SDMDevice* d) { return d == g_found && d != nullptr ? "port" : d == nullptr ? "null" : "other"; }
std::string num(int v) { return std::to_string(v); }

zvcli::DiagRoutines recorders() {
  zvcli::DiagRoutines d{};
  d.loopback = [](SDMDevice* p) { return rec("loopback(" + dev(p) + ")"); };
  d.check_excluded = [](SDMDevice* p) {
    g_seen.push_back("check(" + dev(p) + ")");
    return g_check;
  };
  d.clear_excluded = [] { g_seen.push_back("clear()"); };
  d.rw_buffer = [](SDMDevice* p) { return rec("rw(" + dev(p) + ")"); };
  d.fc_ping = [](SDMDevice* p) { return rec("fc_ping(" + dev(p) + ")"); };
  d.ct_ping = [](SDMDevice* p) { return rec("ct_ping(" + dev(p) + ")"); };
  d.ct_trace_route = [](SDMDevice* p) { return rec("trace(" + dev(p) + ")"); };
  d.echo_ping = [](SDMDevice* p) { return rec("echo(" + dev(p) + ")"); };
  d.query_statistics = [](SDMDevice* p) { return rec("stats(" + dev(p) + ")"); };
  d.reset_statistics = [](SDMDevice* p) { return rec("reset_stats(" + dev(p) + ")"); };
  d.link_status = [](SDMDevice* p) { return rec("link(" + dev(p) + ")"); };
  d.reset_link_status = [](SDMDevice* p) { return rec("reset_link(" + dev(p) + ")"); };
  d.board_temperature = [](SDMDevice* p, int h, int f) { return rec("temp(" + dev(p) + "," + num(h) + num(f) + ")"); };
  d.monitor_temperature_all = [] { return rec("monitor_temp()"); };
  d.dmi_details_all = [] { return rec("dmi_details_all()"); };
  d.dmi_general_all = [] { return rec("dmi_general_all()"); };
  d.dmi_details = [](SDMDevice* p, int h, int f) { return rec("dmi_details(" + dev(p) + "," + num(h) + num(f) + ")"); };
  d.dmi_general = [](SDMDevice* p, int h, int f) { return rec("dmi_general(" + dev(p) + "," + num(h) + num(f) + ")"); };
  d.edc_inputs = []() -> UserEdcOptions* { return g_has_edc ? &g_edc : nullptr; };
  d.free_edc_inputs = [] {
    g_seen.push_back("free_edc()");
    g_has_edc = false;
  };
  d.edc_update_all = [] { return rec("edc_update_all()"); };
  d.edc_update = [](SDMDevice* p, std::uint16_t a, const char* f, std::uint32_t s) {
    return rec("edc_update(" + dev(p) + "," + num(a) + "," + f + "," + num(static_cast<int>(s)) + ")");
  };
  d.edc_status_all = [] { return rec("edc_status_all()"); };
  d.edc_status = [](SDMDevice* p, std::uint16_t a) { return rec("edc_status(" + dev(p) + "," + num(a) + ")"); };
  d.edc_version_all = [] { return rec("edc_version_all()"); };
  d.edc_version = [](SDMDevice* p, std::uint16_t a) { return rec("edc_version(" + dev(p) + "," + num(a) + ")"); };
  d.edc_settings_all = [] { return rec("edc_settings_all()"); };
  d.edc_settings = [](SDMDevice* p, int, int) { return rec("edc_settings(" + dev(p) + ")"); };
  d.serdes = [](SDMDevice* p) { return rec("serdes(" + dev(p) + ")"); };
  d.fw_dump_raw = [](SDMDevice* p, const char* f) { return rec("dump_raw(" + dev(p) + "," + f + ")"); };
  d.fw_dump = [](SDMDevice* p, int form, const char* f) {
    return rec("dump(" + dev(p) + "," + num(form) + "," + f + ")");
  };
  d.fc_trace = [](SDMDevice* p, const char* f) { return rec("trace_file(" + dev(p) + "," + f + ")"); };
  d.fec_info_all = [](int a) { return rec("fec_info_all(" + num(a) + ")"); };
  d.fec_info = [](SDMDevice* p, int a, int h, int f) {
    return rec("fec_info(" + dev(p) + "," + num(a) + "," + num(h) + num(f) + ")");
  };
  d.fec_config_all = [](int v, int a) { return rec("fec_all(" + num(v) + "," + num(a) + ")"); };
  d.fec_config = [](SDMDevice* p, int v, int a) { return rec("fec(" + dev(p) + "," + num(v) + "," + num(a) + ")"); };
  d.fec_counters = [](SDMDevice* p, int a, int h, int f) {
    return rec("fec_counters(" + dev(p) + "," + num(a) + "," + num(h) + num(f) + ")");
  };
  d.fec_counters_all = [](int a) { return rec("fec_counters_all(" + num(a) + ")"); };
  d.fec_reset_all = [](SDMDevice* p, int a, int h, int f) {
    return rec("fec_reset_all(" + dev(p) + "," + num(a) + "," + num(h) + num(f) + ")");
  };
  d.fec_reset = [](SDMDevice* p, int a, int h, int f) {
    return rec("fec_reset(" + dev(p) + "," + num(a) + "," + num(h) + num(f) + ")");
  };
  d.bbcr_info_all = [](int a, int e) { return rec("bbcr_info_all(" + num(a) + "," + num(e) + ")"); };
  d.bbcr_info = [](SDMDevice* p, int a, int e, int, int) {
    return rec("bbcr_info(" + dev(p) + "," + num(a) + "," + num(e) + ")");
  };
  d.bbcr_config_all = [](int e, std::uint8_t s, int a) {
    return rec("bbcr_all(" + num(e) + "," + num(s) + "," + num(a) + ")");
  };
  d.bbcr_config = [](SDMDevice* p, int e, std::uint8_t s, int a) {
    return rec("bbcr(" + dev(p) + "," + num(e) + "," + num(s) + "," + num(a) + ")");
  };
  d.bbcr_stats = [](SDMDevice* p) { return rec("bbcr_stats(" + dev(p) + ")"); };
  d.bbcr_scn = [] { return 0x10B; };
  d.dport_info = [](SDMDevice* p, int a, int, int) { return rec("dport_info(" + dev(p) + "," + num(a) + ")"); };
  d.dport_config = [](SDMDevice* p, int e, int a) { return rec("dport(" + dev(p) + "," + num(e) + "," + num(a) + ")"); };
  d.dport_test = [](SDMDevice* p) { return rec("dport_test(" + dev(p) + ")"); };
  d.smartsan_info_all = [] { return rec("ss_info_all()"); };
  d.smartsan_info = [](SDMDevice* p, int, int) { return rec("ss_info(" + dev(p) + ")"); };
  d.smartsan_config_all = [](int v) { return rec("ss_all(" + num(v) + ")"); };
  d.smartsan_config = [](SDMDevice* p, int v) { return rec("ss(" + dev(p) + "," + num(v) + ")"); };
  d.echo_destination = [](const std::uint8_t* w, const std::uint8_t* id, std::uint8_t i, int s, int c) {
    return rec("echo_dest(" + num(w[7]) + "," + num(id[2]) + "," + num(i) + "," + num(s) + "," + num(c) + ")");
  };
  d.preference = [](const char* key) {
    g_seen.push_back(std::string("pref(") + key + ")");
    return 1;
  };
  return d;
}

// One request: its flags, operation code, the port number it names (0 none,
// 5 one that is not there), and what it should give.
struct Case {
  std::vector<int*> flags;
  int operation;
  int number;
  int result;
  std::vector<std::string> calls;
};

class DiagDispatchTest : public CommandLineTest {
 protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    g_seen.clear();
    g_answer = 0;
    g_check = 0;
    g_ioctl = 0;
    g_has_edc = false;
    g_edc = UserEdcOptions{};
    std::memset(&port_, 0, sizeof port_);
    port_.DeviceNumber = 1;
    g_found = &port_;
    zvcli::EngineRoutines r = zvcli::engine_routines();
    r.detect_sysfs_driver = [] { return 0; };
    r.detect_ioctl_module_driver = [] { return g_ioctl; };
    r.detect_vmware_driver = [] { return 0; };
    r.is_virtual_port = [](const SDMDevice*) { return 0; };
    zvcli::set_engine_routines(&r);
    const zvcli::DiagRoutines d = recorders();
    zvcli::set_diag_routines(&d);
  }
  void TearDown() override {
    zvcli::set_diag_routines(nullptr);
    CommandLineTest::TearDown();
  }
  // One request with its flags set as the parser leaves them; number 0
  // names no port, 5 one that is not there.
  int dispatch(const std::vector<int*>& flags, int operation, int number = 1) {
    InitializeParameters();
    g_seen.clear();
    for (int* f : flags) *f = 1;
    if (number != 0) {
      bSearchByDevNumber = 1;
      deviceNumber = number;
    }
    g_CmdOperation = operation;
    std::strcpy(FileName, "out.bin");
    return ProcessArg();
  }
  // The second pass over the words (the command word first).
  int pass(std::vector<std::string> words) {
    InitializeParameters();
    InitializeParamTable();
    return second_pass_over(std::move(words));
  }
  void expect(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      std::string name;
      for (const std::string& s : c.calls) name += s + " ";
      EXPECT_EQ(dispatch(c.flags, c.operation, c.number), c.result) << c.operation << " " << name;
      EXPECT_EQ(g_seen, c.calls) << c.operation;
    }
  }

  SDMDevice port_{};
};

TEST_F(DiagDispatchTest, TestsAndCounters) {
  const std::vector<Case> cases = {
      {{&bLoopBackTest}, 0, 1, 0, {"loopback(port)"}},
      {{&bLoopBackTest}, 0, 0, 8, {}},
      {{&bReadWriteBufferTest}, 0, 1, 0, {"check(port)", "rw(port)", "clear()"}},
      {{&bFCPingTest}, 0, 1, 0, {"check(port)", "fc_ping(port)", "clear()"}},
      {{&bCTPingTest}, 0, 1, 0, {"check(port)", "ct_ping(port)", "clear()"}},
      {{&bCTFTRTest}, 0, 1, 0, {"check(port)", "trace(port)", "clear()"}},
      {{&bEchoPingTest}, 0, 1, 0, {"echo(port)"}},
      {{&bEchoPingTest}, 0, 5, 8, {}},
      {{&bViewHBAStatistics}, 0, 1, 0, {"stats(port)"}},
      {{&bResetHBAStatistics}, 0, 1, 0, {"reset_stats(port)"}},
      {{&bViewLinkStatus}, 0, 1, 0, {"link(port)"}},
      {{&bResetLinkStatus}, 0, 0, 8, {}},
      {{&bResetLinkStatus}, 0, 1, 0, {"reset_link(port)"}},
  };
  expect(cases);

  // A refused exclusion check ends the request: the read/write test keeps
  // the list, the ping tests clear it.
  g_check = 46;
  EXPECT_EQ(dispatch({&bReadWriteBufferTest}, 0), 46);
  EXPECT_EQ(g_seen, std::vector<std::string>{"check(port)"});
  EXPECT_EQ(dispatch({&bFCPingTest}, 0), 46);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"check(port)", "clear()"}));
  // A test's own status is the result.
  g_check = 0;
  g_answer = 42;
  EXPECT_EQ(dispatch({&bLoopBackTest}, 0), 42);
}

TEST_F(DiagDispatchTest, TemperatureAndTransceiver) {
  const std::vector<Case> cases = {
      {{&bReadOnChipThermalTemp}, 114, 1, 0, {"temp(port,11)"}},
      // The required lookup comes first: no port named gives 8.
      {{&bReadOnChipThermalTemp, &bAllHBA}, 114, 0, 8, {}},
      {{&bReadOnChipThermalTemp, &bAllHBA}, 114, 1, 136, {}},
      {{&bReadOnChipThermalTemp}, 115, 0, 0, {"monitor_temp()"}},
      {{&bReadOnChipThermalTemp}, 116, 1, 136, {}},
      {{&bGetDMIDetailsInfo, &bAllHBA}, 0, 0, 0, {"dmi_details_all()"}},
      {{&bGetDMIGenInfo, &bAllHBA}, 0, 0, 0, {"dmi_general_all()"}},
      {{&bGetDMIDetailsInfo}, 0, 1, 0, {"dmi_details(port,00)"}},
      {{&bGetDMIGenInfo}, 0, 5, 8, {}},
  };
  expect(cases);
  EXPECT_EQ(dispatch({&bReadOnChipThermalTemp, &bAllHBA}, 114), 136);
  EXPECT_THAT(out_->text(), HasSubstr("Option is currently disabled!"));
  // The ioctl-module driver alone refuses the transceiver views.
  g_ioctl = 1;
  EXPECT_EQ(dispatch({&bGetDMIGenInfo, &bAllHBA}, 0, 0), 120);
  EXPECT_TRUE(g_seen.empty());
}

TEST_F(DiagDispatchTest, EdcRecordIsAlwaysFreed) {
  EXPECT_EQ(dispatch({&bFirmwareOptionSFP}, 0), 136);
  EXPECT_TRUE(g_seen.empty());
  g_edc.DevAddr = 0xA2;
  g_edc.FileSize = 4096;
  std::strcpy(g_edc.FileName, "edc.hex");
  struct Edc {
    int operation;
    bool all;
    int number;
    int result;
    std::vector<std::string> calls;
  } cases[] = {
      {14, false, 1, 0, {"edc_update(port,162,edc.hex,4096)", "free_edc()"}},
      {14, true, 0, 0, {"edc_update_all()", "free_edc()"}},
      {15, false, 1, 0, {"edc_status(port,162)", "free_edc()"}},
      {17, true, 0, 0, {"edc_status_all()", "free_edc()"}},
      {16, false, 1, 0, {"edc_version(port,162)", "free_edc()"}},
      {16, true, 0, 0, {"edc_version_all()", "free_edc()"}},
      {118, false, 1, 0, {"edc_settings(port)", "free_edc()"}},
      {118, true, 0, 0, {"edc_settings_all()", "free_edc()"}},
      {19, false, 1, 136, {"free_edc()"}},
      // A failed lookup frees the record too: the next command line must not
      // run this request.
      {14, false, 5, 8, {"free_edc()"}},
  };
  for (const Edc& c : cases) {
    g_has_edc = true;
    g_edc.Operation = static_cast<std::uint16_t>(c.operation);
    std::vector<int*> flags = {&bFirmwareOptionSFP};
    if (c.all) flags.push_back(&bAllHBA);
    // The record's code counts, not the request's.
    EXPECT_EQ(dispatch(flags, 99, c.number), c.result) << c.operation;
    EXPECT_EQ(g_seen, c.calls) << c.operation;
    EXPECT_FALSE(g_has_edc);
  }
}

TEST_F(DiagDispatchTest, SerdesDumpsAndTrace) {
  const std::vector<Case> cases = {
      {{&bSerdesParams}, 26, 1, 0, {"serdes(port)"}},
      {{&bSerdesParams}, 27, 1, 134, {}},
      {{&bSerdesParams}, 26, 5, 8, {}},
      {{&bGetFwDump}, 43, 1, 0, {"dump_raw(port,out.bin)"}},
      {{&bGetFwDump}, 44, 1, 0, {"dump(port,1,out.bin)"}},
      {{&bGetFwDump}, 45, 1, 136, {}},
      {{&bGetFwDump}, 45, 5, 8, {}},
      {{&bGetFCETrace}, 51, 1, 0, {"trace_file(port,out.bin)"}},
      // An unserved trace code makes no lookup.
      {{&bGetFCETrace}, 52, 5, 136, {}},
  };
  expect(cases);
  dispatch({&bSerdesParams}, 27);
  EXPECT_THAT(out_->text(), HasSubstr("Feature is currently under development."));
}

TEST_F(DiagDispatchTest, PortFeatures) {
  const std::vector<Case> cases = {
      {{&bCfgHostFEC}, 124, 1, 0, {"fec_info(port,0,11)"}},
      {{&bCfgHostFEC, &bAllHBA, &bAllPorts}, 124, 0, 0, {"fec_info_all(1)"}},
      {{&bCfgHostFEC}, 125, 1, 0, {"fec(port,2,0)"}},
      {{&bCfgHostFEC, &bAllHBA}, 126, 0, 0, {"fec_all(0,0)"}},
      {{&bCfgHostFEC, &bAllHBA, &bAllPorts}, 143, 0, 0, {"fec_counters_all(1)"}},
      {{&bCfgHostFEC}, 143, 1, 0, {"fec_counters(port,0,11)"}},
      {{&bCfgHostFEC, &bAllHBA}, 148, 0, 0, {"fec_reset_all(null,0,01)"}},
      {{&bCfgHostFEC}, 148, 1, 0, {"fec_reset(port,0,11)"}},
      {{&bCfgHostFEC}, 149, 1, 136, {}},
      {{&bCfgHostFEC}, 124, 5, 8, {}},
      // The preference is read on every run, before the lookup; the BB_SC_N
      // value goes as its low byte.
      {{&bBBCR}, 127, 1, 0, {"pref(node.hba.utility.bbcredit.enable)", "bbcr_info(port,0,1)"}},
      {{&bBBCR}, 127, 5, 8, {"pref(node.hba.utility.bbcredit.enable)"}},
      {{&bBBCR, &bAllHBA}, 127, 0, 0, {"pref(node.hba.utility.bbcredit.enable)", "bbcr_info_all(0,1)"}},
      {{&bBBCR}, 128, 1, 0, {"pref(node.hba.utility.bbcredit.enable)", "bbcr(port,1,11,0)"}},
      {{&bBBCR, &bAllHBA}, 129, 0, 0, {"pref(node.hba.utility.bbcredit.enable)", "bbcr_all(0,11,0)"}},
      {{&bBBCR}, 130, 1, 0, {"pref(node.hba.utility.bbcredit.enable)", "bbcr_stats(port)"}},
      {{&bBBCR, &bAllHBA}, 130, 0, 136, {"pref(node.hba.utility.bbcredit.enable)"}},
      {{&bDPort}, 139, 1, 0, {"dport_info(port,0)"}},
      {{&bDPort, &bAllHBA}, 140, 0, 0, {"dport(null,1,0)"}},
      {{&bDPort}, 141, 1, 0, {"dport(port,0,0)"}},
      {{&bDPort}, 142, 1, 0, {"dport_test(port)"}},
      {{&bDPort}, 138, 1, 136, {}},
      {{&bSmartSAN}, 131, 1, 0, {"ss_info(port)"}},
      {{&bSmartSAN, &bAllHBA}, 131, 0, 0, {"ss_info_all()"}},
      {{&bSmartSAN}, 132, 1, 0, {"ss(port,1)"}},
      {{&bSmartSAN, &bAllHBA}, 133, 0, 0, {"ss_all(0)"}},
      {{&bSmartSAN}, 134, 1, 136, {}},
  };
  expect(cases);
  dispatch({&bBBCR}, 127);
  EXPECT_EQ(bEnableBBCr, 1);
}

TEST_F(DiagDispatchTest, PortFeatureWords) {
  struct Words {
    std::vector<std::string> words;
    int result;
    int operation;  // -1: not looked at
    const char* status;
  } cases[] = {
      {{"-fec", "0", "--info"}, 0, 124, ""},
      {{"-fec", "0", "/clear"}, 0, 148, ""},
      {{"-fec", "all", "--stats"}, 0, 143, ""},
      // Words after the sub-option come in threes and are not read.
      {{"-fec", "0", "--info", "x", "y", "z"}, 0, 124, ""},
      {{"-fec", "0", "--info", "x"}, 134, -1, "Option requires additional input(s)!"},
      {{"-fec", "0", "--show"}, 137, -1, "Unrecognized command line option!"},
      {{"-fec", "0", "info"}, 137, -1, "Unrecognized command line option!"},
      {{"-ss", "all", "--disable"}, 0, 133, ""},
      {{"-ss", "0", "/enable"}, 0, 132, ""},
      {{"-ss", "0", "--disable", "now"}, 137, -1, "Unrecognized command line option!"},
      {{"-ss", "0"}, 134, -1, "Option requires additional input(s)!"},
      {{"-dport", "0", "--show"}, 0, 142, ""},
      {{"-dport", "0", "--info", "extra"}, 0, 139, ""},
      {{"-dport", "all", "--show"}, 130, -1, "Please specify the HBA instance or WWPN number!"},
      {{"-dport", "0", "--stats"}, 137, -1, "Unrecognized command line option!"},
  };
  for (const Words& c : cases) {
    std::string name;
    for (const std::string& w : c.words) name += w + " ";
    EXPECT_EQ(pass(c.words), c.result) << name;
    EXPECT_EQ(bParseErr != 0, c.result != 0) << name;
    EXPECT_STREQ(g_statusMsg, c.status) << name;
    if (c.operation != -1) EXPECT_EQ(g_CmdOperation, c.operation) << name;
  }
  pass({"-ss", "all", "--disable"});
  EXPECT_EQ(bAllHBA, 1);
  EXPECT_EQ(bSmartSAN, 1);
  // The words reach their routines.
  g_seen.clear();
  EXPECT_EQ(run({"-ss", "1", "--info"}), 0);
  EXPECT_EQ(g_seen, std::vector<std::string>{"ss_info(port)"});
  g_seen.clear();
  EXPECT_EQ(run({"-dport", "1", "/enable"}), 0);
  EXPECT_EQ(g_seen, std::vector<std::string>{"dport(port,1,0)"});
}


// The diagnostics, statistics, beacon and temperature words, with the menu
// entries of the closed commands enabled and the preferences of the gated
// ones written.
class DiagWordsTest : public DiagDispatchTest {
 protected:
  void SetUp() override {
    DiagDispatchTest::SetUp();
    for (int i = 0; i < 3; ++i) saved_[i] = ParserConfig[1 + i];
    enable(1, "ENABLE_DIAGNOSTICS");
    enable(2, "ENABLE_STATISTICS");
    enable(3, "ENABLE_BEACON");
    preferences(1);
    zvcli::EngineRoutines r = zvcli::engine_routines();
    r.find_beacon_target = [](SDMDevice*, const unsigned char*) -> const void* { return nullptr; };
    r.add_beacon_target = [](SDMDevice*, const unsigned char* w, const char* mode, int index, int) {
      g_seen.push_back("beacon(" + num(w[7]) + "," + mode + "," + num(index) + ")");
      return 0;
    };
    zvcli::set_engine_routines(&r);
  }
  void TearDown() override {
    for (int i = 0; i < 3; ++i) ParserConfig[1 + i] = saved_[i];
    FreeUserEdcInputs();
    DiagDispatchTest::TearDown();
  }
  static void enable(int i, const char* name) {
    std::memset(&ParserConfig[i], 0, sizeof ParserConfig[i]);
    std::snprintf(ParserConfig[i].CL_Name, sizeof ParserConfig[i].CL_Name, "%s", name);
    ParserConfig[i].CL_UserValue = 1;
  }
  static void preferences(int on, int edc = 0) {
    const std::string v = std::to_string(on);
    install_file("tfcli.properties", "node.hba.diagnostics.fcping.enable=" + v +
                                         "\nnode.host.monitor.temperature.enable=" + v +
                                         "\nnode.hba.diagnostics.extended.enable=1" +
                                         "\nnode.hba.utility.edc.enable=" + std::to_string(edc) + "\n");
  }
  std::string words(const std::vector<std::string>& w) {
    std::string name;
    for (const std::string& s : w) name += s + " ";
    return name;
  }

  CLParserConfig saved_[3];
};

TEST(DiagOptions, DataPatterns) {
  struct Case {
    const char* word;
    int result;
    int custom;
    const char* message;
    std::vector<int> bytes;  // the custom pattern when set
  } cases[] = {
      {"CRPAT", 0, 0, "", {}},
      {"random", 0, 0, "", {}},
      {"a5", 0, 0, "", {}},
      {"11-22-33-44-55-66-77-88", 0, 1, "", {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
      {"1122334455667788", 0, 1, "", {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
      {"1122", 0, 1, "", {0x11, 0x22, 0, 0, 0, 0, 0, 0}},
      {"ZZ", 4, 0, "Invalid hexadecimal number (ZZ)!", {}},
      {"11-22-33-44-55-66-77-G8", 3, 0, "Unrecognized data pattern!", {}},
      // Nine bytes do not fit the pattern: refused, nothing written past it.
      {"112233445566778899", 4, 0, "Invalid hexadecimal number (112233445566778899)!", {}},
      {"11-22-33-44-55-66-77-88-99", 4, 0, "Invalid hexadecimal number (11-22-33-44-55-66-77-88-99)!", {}},
  };
  for (const Case& c : cases) {
    InitializeParameters();
    bCustomPattern = 0;
    std::memset(CustomizedDataPattern, 0xEE, sizeof CustomizedDataPattern);
    char message[ZV_STATUS_MSG_SIZE] = {};
    EXPECT_EQ(ParseDataPattern(c.word, message), c.result) << c.word;
    EXPECT_EQ(bCustomPattern, c.custom) << c.word;
    EXPECT_EQ(bParseErr != 0, c.result != 0) << c.word;
    EXPECT_STREQ(message, c.message) << c.word;
    if (!c.bytes.empty())
      for (int i = 0; i < 8; ++i) EXPECT_EQ(CustomizedDataPattern[i], c.bytes[i]) << c.word << " " << i;
  }
  char message[8] = {};
  EXPECT_EQ(ParseDataPattern(nullptr, message), -1);
  EXPECT_EQ(ParseDataPattern("CRPAT", nullptr), -1);
}

TEST_F(DiagWordsTest, TestParameters) {
  InitializeParameters();
  bLoopBackTest = 1;
  InitializeUserDiagnosticsTable(2);
  char message[ZV_STATUS_MSG_SIZE] = {};
  // The largest sizes are those of the extended loopback test; a size past
  // the largest is refused, not run as the largest.
  EXPECT_EQ(ParseDiagnosticsParameters("DataSize", "2097512", message), 0);
  EXPECT_EQ(ParseDiagnosticsParameters("DataSize", "4000000", message), 48);
  EXPECT_STREQ(message, "Invalid diagnostics option (value)!");
  EXPECT_EQ(ParseDiagnosticsParameters("DataSize", "2097511", message), 48);
  EXPECT_EQ(ParseDiagnosticsParameters("ds", "12x", message), 48);
  EXPECT_STREQ(message, "Invalid diagnostics option (value)!");
  EXPECT_EQ(ParseDiagnosticsParameters("Bogus", "1", message), 48);
  EXPECT_STREQ(message, "Invalid diagnostics option (flag)!");
  EXPECT_EQ(ParseDiagnosticsParameters("-ex", "", message), 132);
  EXPECT_STREQ(message, "Invalid World Wide Port Name!");
  EXPECT_EQ(ParseDiagnosticsParameters("-ex", "21-00", message), 130);
  EXPECT_EQ(ParseDiagnosticsParameters("-ex", "21-00-00-00-00-00-00-09", message), 1);
  EXPECT_EQ(targetWWPortName[7], 9);
  EXPECT_EQ(ParseDiagnosticsParameters("--PortName", "2100000000000007", message), 2);
  EXPECT_EQ(targetWWPortName[7], 7);
  EXPECT_EQ(ParseDiagnosticsParameters("-fcid", "0A0B0C", message), 2);
  EXPECT_EQ(targetPortID[2], 0x0C);
  EXPECT_EQ(ParseDiagnosticsParameters("-fcid", "0A0B", message), 131);
  EXPECT_STREQ(message, "Invalid Port ID!");
  EXPECT_EQ(ParseDiagnosticsParameters(nullptr, "1", message), -1);
}

TEST(DiagOptions, MonitorPairs) {
  struct Case {
    int (*parse)(const char*, const char*, char*);
    const char* name;
    const char* value;
    int result;
    const char* message;
  } cases[] = {
      {ParseHBAStatisticsParameters, "AP", "2", 0, ""},
      {ParseHBAStatisticsParameters, "LogToFile", "out.csv", 0, ""},
      {ParseHBAStatisticsParameters, "SR", "x", 52, "Invalid/unsupported value!"},
      // Past 32 bits these would wrap round to 2 and 80.
      {ParseHBAStatisticsParameters, "AP", "4294967298", 52, "Invalid/unsupported value!"},
      {ParseHBAGetBoardTempParameters, "HI", "4294967376", 52, "Invalid/unsupported value!"},
      {ParseHBAStatisticsParameters, "HI", "5", 52, "Invalid/unsupported option!"},
      {ParseHBAStatisticsParameters, "", "5", 52, ""},
      {ParseHBAGetBoardTempParameters, "HI", "80", 0, ""},
      {ParseHBAGetBoardTempParameters, "DT", "1", 52, "Invalid/unsupported option!"},
      {ParseCNAStatisticsParameters, "AP", "2", 0, ""},
      {ParseCNAStatisticsParameters, "LO", "2", 52, "Invalid/unsupported option!"},
  };
  for (const Case& c : cases) {
    InitializeParameters();
    char message[ZV_STATUS_MSG_SIZE] = {};
    EXPECT_EQ(c.parse(c.name, c.value, message), c.result) << c.name << " " << c.value;
    EXPECT_EQ(bParseErr != 0, c.result != 0) << c.name;
    EXPECT_STREQ(message, c.message) << c.name << " " << c.value;
  }
}

TEST_F(DiagWordsTest, TestCommands) {
  struct Words {
    std::vector<std::string> words;
    int result;
    const char* status;
  } cases[] = {
      {{"-kl", "0", "TC", "10", "TI", "20"}, 48,
       "Diagnostics Test Increment value (20) must be less than Test Count value (10)!"},
      {{"-kl", "0", "TC", "0", "TI", "20"}, 0, ""},
      {{"-kl", "0", "TC", "10", "TI", "10"}, 0, ""},
      {{"-kl", "0", "TC", "10", "TI", "0"}, 48,
       "Diagnostics Test Increment value (0) must be less than Test Count value (10)!"},
      // Exclusions are not loopback options: refused by their word.
      {{"-kl", "0", "-ex", "21-00-00-00-00-00-00-09"}, 48, "Unrecognized command line option '-ex'!"},
      {{"-kl", "0", "-wwn", "21-00-00-00-00-00-00-09"}, 48, "Unrecognized command line option '-wwn'!"},
      {{"-kl", "0", "DP", "ZZ"}, 48, "Invalid hexadecimal number (ZZ)!"},
      {{"-kl", "0", "TC"}, 134, "Option requires additional input(s)!"},
      // Past 32 bits: one test and a test without end, were they wrapped.
      {{"-kl", "0", "TC", "4294967297"}, 48, "Invalid diagnostics option (value)!"},
      {{"-kl", "0", "TC", "4294967296"}, 48, "Invalid diagnostics option (value)!"},
      {{"-kr", "0", "DS", "4294967304"}, 48, "Invalid diagnostics option (value)!"},
      {{"-kl", "0", "DS", "4000000"}, 48, "Invalid diagnostics option (value)!"},
      {{"-kr", "0", "DP", "CRPAT", "TC", "10", "TI", "5", "-ex", "21-00-00-00-00-00-00-09"}, 0, ""},
      {{"-kr", "0", "-wwn", "21-00-00-00-00-00-00-09"}, 48, "Unrecognized command line option '-wwn'!"},
      {{"-fcp", "0", "TC", "5"}, 0, ""},
      {{"-fcp", "all", "TC", "5"}, 130, "Please specify the HBA instance or WWPN number!"},
      {{"-ctp", "0", "DS", "5"}, 48, "Invalid diagnostics option (flag)!"},
  };
  for (const Words& c : cases) {
    EXPECT_EQ(pass(c.words), c.result) << words(c.words);
    EXPECT_EQ(bParseErr != 0, c.result != 0) << words(c.words);
    EXPECT_STREQ(g_statusMsg, c.status) << words(c.words);
  }
  pass({"-kr", "0", "DP", "CRPAT", "TC", "10", "TI", "5", "-ex", "21-00-00-00-00-00-00-09"});
  const std::uint8_t excluded[8] = {0x21, 0, 0, 0, 0, 0, 0, 9};
  EXPECT_NE(FindDeviceInDisableDiagList(excluded), nullptr);
  EXPECT_EQ(bCustomPattern, 0);
  EXPECT_EQ(GetUserDiagParamValue("TC"), 10);
  // The FC ping preference off: 136 and nothing to print.
  preferences(0);
  EXPECT_EQ(pass({"-fcp", "0", "TC", "5"}), 136);
  EXPECT_STREQ(g_statusMsg, "");
  EXPECT_EQ(run({"-fcp", "1"}), 136);
  EXPECT_THAT(out_->text(), ::testing::EndsWith("Invalid diagnostics option (flag)!\nOption is currently disabled!\n"));
}

TEST_F(DiagWordsTest, ElsEchoCommand) {
  g_seen.clear();
  EXPECT_EQ(pass({"-fcep", "0", "--Count", "5", "-L", "512", "--PortName", "21-00-00-00-00-00-00-09"}), 0);
  EXPECT_EQ(bEchoPingTest, 1);
  EXPECT_EQ(g_seen, std::vector<std::string>{"echo_dest(9,0,1,512,5)"});
  g_seen.clear();
  EXPECT_EQ(pass({"-fcep", "0", "-fcid", "0A0B0C"}), 0);
  // The earlier line's port name is not kept.
  EXPECT_EQ(g_seen, std::vector<std::string>{"echo_dest(0,12,1,256,1)"});
  // A refused pair does not stop the loop; no destination is added.
  g_seen.clear();
  EXPECT_EQ(pass({"-fcep", "0", "TC", "5", "-C", "x"}), 137);
  EXPECT_STREQ(g_statusMsg, "Unrecognized command line option!");
  EXPECT_TRUE(g_seen.empty());
  EXPECT_EQ(pass({"-fcep", "0", "-C"}), 134);
  EXPECT_EQ(pass({"-fcep", "all", "-C", "1"}), 130);
  // A destination word as the parser sees it: the echo options' own names.
  char message[ZV_STATUS_MSG_SIZE] = {};
  EXPECT_EQ(ParseDiagnosticsElsEchoPingParameters("DP", "CRPAT", message), 48);
  EXPECT_EQ(ParseDiagnosticsElsEchoPingParameters("-P", "CRPAT", message), 0);
  EXPECT_EQ(ParseDiagnosticsElsEchoPingParameters("--PayloadSize", "300", message), 48);
  EXPECT_STREQ(message, "Invalid diagnostics option (value)!");
  preferences(0);
  EXPECT_EQ(pass({"-fcep", "0", "-C", "1"}), 136);
  EXPECT_EQ(bEchoPingTest, 0);

  // The destination entry point no command calls.
  g_seen.clear();
  InitializeParameters();
  EXPECT_EQ(AddDiagnosticsElsEchoPingDestination("20-00-00-00-00-00-00-03", "010203", 2, 0x1FF, 4), 0);
  EXPECT_EQ(g_seen, std::vector<std::string>{"echo_dest(3,3,255,2,4)"});
  EXPECT_EQ(AddDiagnosticsElsEchoPingDestination("", "010203", 2, 1, 4), 130);
  EXPECT_STREQ(g_statusMsg, "Invalid World Wide Port Name!");
  EXPECT_EQ(AddDiagnosticsElsEchoPingDestination("2000", "010203", 2, 1, 4), 130);
  EXPECT_STREQ(g_statusMsg, "Invalid World Wide Node Name!");
  EXPECT_EQ(AddDiagnosticsElsEchoPingDestination("20-00-00-00-00-00-00-03", "01", 2, 1, 4), 131);
  EXPECT_EQ(bParseErr, 1);
}

TEST_F(DiagWordsTest, MonitorBeaconAndTemperatureCommands) {
  struct Words {
    std::vector<std::string> words;
    int result;
    int* flag;  // set by the command, or null
    int operation;  // -1: not looked at
    const char* status;
  } cases[] = {
      {{"-gs", "0", "--reset"}, 0, &bResetHBAStatistics, -1, ""},
      {{"-gs", "0", "--rst"}, 137, nullptr, -1, "Unrecognized command line option!"},
      {{"-gs", "0", "AP", "2", "SR", "5", "LF", "out.csv"}, 0, &bViewHBAStatistics, -1, ""},
      // Every pair is read: the last refusal is the one shown.
      {{"-gs", "0", "AP", "x", "ZZ", "5"}, 52, nullptr, -1, "Invalid/unsupported option!"},
      {{"-gs"}, 137, nullptr, -1, "Unrecognized command line option!"},
      {{"-ls", "0", "/reset"}, 0, &bResetLinkStatus, -1, ""},
      {{"-ls", "0"}, 0, &bViewLinkStatus, -1, ""},
      {{"-a", "0"}, 0, &bSetAdapterLEDState, -1, ""},
      {{"-a", "0", "view"}, 0, &bGetAdapterLEDState, -1, ""},
      {{"-a", "0", "view", "x"}, 135, nullptr, -1, "Unrecognized command line option!"},
      {{"-a", "0", "blink"}, 135, nullptr, -1, "Unrecognized command line option 'blink'!"},
      {{"-tb", "0", "21-00-00-00-00-00-00-05", "off"}, 135, nullptr, -1, "Unrecognized command line option!"},
      {{"-tb", "all", "on"}, 130, nullptr, -1, "Please specify the HBA instance or WWPN number!"},
      {{"-tr", "0", "--info"}, 0, &bReadOnChipThermalTemp, 114, ""},
      {{"-tr", "0", "--info", "x"}, 135, nullptr, -1, "Unrecognized command line option '--info'!"},
      {{"-tr", "0"}, 134, nullptr, -1, "Option requires additional input(s)!"},
      {{"-tm"}, 0, &bReadOnChipThermalTemp, 115, ""},
      {{"-tm", "AP"}, 134, nullptr, -1, "Option requires additional input(s)!"},
      {{"-tm", "HI", "80"}, 0, &bReadOnChipThermalTemp, 115, ""},
  };
  for (const Words& c : cases) {
    EXPECT_EQ(pass(c.words), c.result) << words(c.words);
    EXPECT_EQ(bParseErr != 0, c.result != 0) << words(c.words);
    EXPECT_STREQ(g_statusMsg, c.status) << words(c.words);
    if (c.flag != nullptr) EXPECT_EQ(*c.flag, 1) << words(c.words);
    if (c.operation != -1) EXPECT_EQ(g_CmdOperation, c.operation) << words(c.words);
  }
  // The beacon parser runs once per word after the adapter; its call on the
  // mode word ends the list (132, no error). Three words: that call only.
  g_seen.clear();
  EXPECT_EQ(pass({"-tb", "0", "on"}), 132);
  EXPECT_EQ(bParseErr, 0);
  EXPECT_TRUE(g_seen.empty());
  EXPECT_EQ(pass({"-tb", "0", "21-00-00-00-00-00-00-05", "preset"}), 132);
  EXPECT_EQ(bParseErr, 0);
  EXPECT_EQ(g_seen, std::vector<std::string>{"beacon(5,preset,0)"});
  // The temperature monitor's preference off: the help of the command.
  preferences(0);
  EXPECT_EQ(pass({"-tm"}), 136);
  EXPECT_EQ(bParseErr, 1);
  EXPECT_EQ(bReadOnChipThermalTemp, 0);
}

TEST_F(DiagWordsTest, BBCreditAndEdcWords) {
  struct Words {
    std::vector<std::string> words;
    int result;
    int operation;
    const char* status;
  } cases[] = {
      {{"-bbcr", "0", "--enable", "8"}, 0, 128, ""},
      {{"-bbcr", "0", "/disable", "15"}, 0, 129, ""},
      // Out of range: the stale count must not reach the adapter.
      {{"-bbcr", "0", "--enable", "0"}, 134, -1, "Invalid/unsupported value!"},
      {{"-bbcr", "0", "--enable", "16"}, 134, -1, "Invalid/unsupported value!"},
      {{"-bbcr", "0", "--enable"}, 137, -1, "Unrecognized command line option!"},
      {{"-bbcr", "0", "--info", "x"}, 137, -1, "Unrecognized command line option!"},
      {{"-bbcr", "0", "--info"}, 0, 127, ""},
      {{"-bbcr", "0", "--stats", "AP", "2", "SR"}, 0, 130, ""},
      {{"-bbcr", "0", "--stats", "AP", "x"}, 52, -1, "Invalid/unsupported value!"},
      {{"-bbcr", "0"}, 134, -1, "Option requires additional input(s)!"},
      {{"-sfp", "0", "--info", "version"}, 0, -1, ""},
      {{"-sfp", "0", "--info", "speed"}, 137, -1, "Unrecognized command line option!"},
      {{"-sfp", "0", "--devaddr", "0xA4"}, -1, -1, "Device Address must be 0xA0 or 0xA2!"},
      {{"-sfp", "0", "--wipe", "x"}, 137, -1, "Unrecognized command line option!"},
      {{"-sfp", "0"}, 134, -1, "Option requires additional input(s)!"},
  };
  for (const Words& c : cases) {
    EXPECT_EQ(pass(c.words), c.result) << words(c.words);
    EXPECT_EQ(bParseErr != 0, c.result != 0) << words(c.words);
    EXPECT_STREQ(g_statusMsg, c.status) << words(c.words);
    if (c.operation != -1) EXPECT_EQ(g_CmdOperation, c.operation) << words(c.words);
  }
  pass({"-bbcr", "0", "--enable", "8"});
  EXPECT_EQ(GetBBCRSCNSetting(), 8);

  // The display request enables the command the EDC preference leaves off.
  pass({"-sfp", "0", "--info", "version"});
  EXPECT_EQ(bOptionEnable, 1);
  ASSERT_NE(zvcli::user_edc_inputs(), nullptr);
  EXPECT_EQ(zvcli::user_edc_inputs()->Operation, 16);
  EXPECT_EQ(zvcli::user_edc_inputs()->DevAddr, 0xA0);
  // A new command line starts without the previous request.
  InitializeParameters();
  EXPECT_EQ(zvcli::user_edc_inputs(), nullptr);
}

TEST_F(DiagWordsTest, EdcFirmwareFile) {
  zvtest::TempDir dir("cli-edc");
  const std::string image = dir.file("edc.hex");
  // One data record at 0x4000: an application image of 77 bytes.
  const std::string content = ":20400000" + std::string(64, '0') + "A0\n";
  zvtest::write_file(image, content);
  const std::string boot = dir.file("boot.hex");
  zvtest::write_file(boot, ":20000000" + std::string(64, '0') + "E0\n");
  struct Address {
    const char* word;
    int result;
    int address;
  } cases[] = {{"a2", 0, 0xA2}, {"0xa2", 0, 0xA2}, {"0xA0", 0, 0xA0}, {"0xA4", -1, 0},
                     // Eight characters read, every "x" dropped.
                     {"0x0000a2ff", 0, 0xA2}, {"0x00a2xx", 0, 0xA2}};
  for (const Address& c : cases) {
    EXPECT_EQ(pass({"-sfp", "0", "--load", image, "--devaddr", c.word}), c.result) << c.word;
    if (c.result != 0) continue;
    const UserEdcOptions* edc = zvcli::user_edc_inputs();
    ASSERT_NE(edc, nullptr);
    EXPECT_EQ(edc->Operation, 14);
    EXPECT_EQ(edc->DevAddr, c.address) << c.word;
    EXPECT_EQ(edc->FileSize, content.size());
    EXPECT_STREQ(edc->FileName, image.c_str());
  }
  // The chosen address holds whatever the order of the pairs.
  EXPECT_EQ(pass({"-sfp", "0", "--devaddr", "a2", "--load", image}), 0);
  EXPECT_EQ(zvcli::user_edc_inputs()->DevAddr, 0xA2);

  EXPECT_EQ(pass({"-sfp", "0", "--load", boot}), 438);
  EXPECT_STREQ(g_statusMsg, "Incorrect file, please use non-BAV edc firmware file!");
  const std::string absent = dir.file("absent.hex");
  EXPECT_EQ(pass({"-sfp", "0", "--load", absent}), 1);
  EXPECT_EQ(std::string(g_statusMsg), "Unable to open file '" + absent + "' for reading!");
  // Larger than any EDC firmware file (sparse, at no cost on the disk):
  // refused by its size, before the check reads it.
  const std::string large = dir.file("large.hex");
  zvtest::write_file(large, content);
  ASSERT_EQ(truncate(large.c_str(), static_cast<off_t>(zvcore::kLargestHexFile) + 1), 0);
  EXPECT_EQ(pass({"-sfp", "all", "--load", large}), 13);
  EXPECT_EQ(std::string(g_statusMsg), "Selected file (" + large + ") appears to be corrupted!");
  EXPECT_EQ(pass({"-sfp", "0", "--save", std::string(300, 'f')}), 15);

  // Through the dispatcher: the request runs once and its record goes.
  zvcli::DiagRoutines d = zvcli::diag_routines();
  d.edc_inputs = zvcli::user_edc_inputs;
  d.free_edc_inputs = [] {
    g_seen.push_back("free_edc()");
    FreeUserEdcInputs();
  };
  zvcli::set_diag_routines(&d);
  preferences(1, 1);
  g_seen.clear();
  EXPECT_EQ(run({"-sfp", "1", "--save", "edc.bin", "--devaddr", "0xa2"}), 0);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"edc_status(port,162)", "free_edc()"}));
  EXPECT_EQ(zvcli::user_edc_inputs(), nullptr);
}

}  // namespace
}  // namespace clitest
