// The dispatch of the diagnostics, statistics and port-feature requests, with
// recorders in place of the routines they reach.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/clparser.h"
#include "cli/clprocessor.h"
#include "cli/diagroutines.h"
#include "cli/request.h"
#include "cli_fixture.h"
#include "core/pending_cli.h"
#include "fcmodel/devicedb.h"

using ::testing::HasSubstr;

namespace clitest {
namespace {

// The recorders capture nothing, so what they note and what they answer lives in these globals.
// The order of entries matters, because the tests compare the whole list and not just its members.
std::vector<std::string> g_seen;  // what the recorders saw, as "name(args)"
int g_answer = 0;                 // what every recorded routine answers
// Kept apart from g_answer so that a test can refuse the check while the routine behind it would
// still answer 0.
int g_check = 0;                  // the exclusion check's answer
int g_ioctl = 0;                  // 1: the ioctl-module driver test says yes
UserEdcOptions g_edc{};
// Says whether g_edc counts as present: edc_inputs answers null while this is false. Freeing only
// lowers this flag, so the fields of g_edc outlast it and a test can raise the flag again without
// filling the record anew.
bool g_has_edc = false;

// The call is noted before the answer is given, so a routine that answers an error still shows in
// g_seen.
int rec(const std::string& call) {
  g_seen.push_back(call);
  return g_answer;
}
// Names a port by identity, not by content: "port" is the very record g_found points to. The null
// test inside the first condition matters when g_found is itself null, as a null argument would
// otherwise read as "port".
std::string dev(SDMDevice* d) { return d == g_found && d != nullptr ? "port" : d == nullptr ? "null" : "other"; }
// Taking an int makes byte-sized arguments print as numbers and not as characters: a std::uint8_t
// of 11 gives "11", and the device address 0xA2 gives "162".
std::string num(int v) { return std::to_string(v); }

// Builds a table whose entries note their name and arguments in g_seen. Where a routine takes h
// and f, the two are printed with no comma between them, so "temp(port,11)" means h = 1 and f = 1,
// not eleven. Arguments left unnamed in a lambda are not noted, so no test here pins their values.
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
  // Not noted in g_seen: the expected lists show the routines reached and the freeing, but not how
  // often the record was asked for.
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
  // Serves one port and all adapters alike: PortFeatures expects a null port with h and f both 0
  // for the all-adapters form, and the port with both 1 otherwise. fec_reset, by contrast, has a
  // separate entry for all adapters.
  d.fec_counters = [](SDMDevice* p, int a, int h, int f) {
    return rec("fec_counters(" + dev(p) + "," + num(a) + "," + num(h) + num(f) + ")");
  };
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
  // Wider than a byte on purpose of the check in PortFeatures: 0x10B is 267, its low byte 0x0B is
  // 11, and 11 is what bbcr_config and bbcr_config_all must receive. The call itself is not noted.
  d.bbcr_scn = [] { return 0x10B; };
  d.dport_info = [](SDMDevice* p, int a, int, int) { return rec("dport_info(" + dev(p) + "," + num(a) + ")"); };
  d.dport_config = [](SDMDevice* p, int e, int a) { return rec("dport(" + dev(p) + "," + num(e) + "," + num(a) + ")"); };
  d.dport_test = [](SDMDevice* p) { return rec("dport_test(" + dev(p) + ")"); };
  d.smartsan_info_all = [] { return rec("ss_info_all()"); };
  d.smartsan_info = [](SDMDevice* p, int, int) { return rec("ss_info(" + dev(p) + ")"); };
  d.smartsan_config_all = [](int v) { return rec("ss_all(" + num(v) + ")"); };
  d.smartsan_config = [](SDMDevice* p, int v) { return rec("ss(" + dev(p) + "," + num(v) + ")"); };
  // Notes the key as well, so the tests pin which preference is read and when. The answer 1 is the
  // value PortFeatures later looks for in bEnableBBCr.
  d.preference = [](const char* key) {
    g_seen.push_back(std::string("pref(") + key + ")");
    return 1;
  };
  return d;
}

// One request: its flags, operation code, the port number it names (0 none,
// 5 one that is not there), and what it should give.
struct Case {
  // Addresses of the parser's global switches; dispatch() sets each one to 1.
  std::vector<int*> flags;
  int operation;
  int number;
  int result;
  // The exact calls in order. An empty list means that the request must end without reaching a
  // recorder.
  std::vector<std::string> calls;
};

// Drives the dispatcher in two ways: dispatch() sets the parsed globals by hand and runs
// ProcessArg, while pass() runs only the second parsing pass over words and reaches no routine by
// way of ProcessArg. Both work on global state, so each starts by initializing the parameters.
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
    // Cleared before the device number is set, since clearing afterwards would wipe it. Number 1
    // is the one dispatch() names by default; 5 matches nothing and so gives the failed lookup.
    std::memset(&port_, 0, sizeof port_);
    port_.DeviceNumber = 1;
    g_found = &port_;
    // Starts from the table in force after the base SetUp and changes only these four entries, so
    // the other engine routines stay as the base fixture left them.
    zvcli::EngineRoutines r = zvcli::engine_routines();
    r.detect_sysfs_driver = [] { return 0; };
    // Reads g_ioctl when called, not when installed, so a test can switch this driver on halfway
    // through.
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
    // Flags, device number and operation code are globals left over from the previous request, so
    // the initialization has to come before they are set. With number 0 the search switch and the
    // device number stay as the initialization leaves them.
    InitializeParameters();
    g_seen.clear();
    for (int* f : flags) *f = 1;
    if (number != 0) {
      bSearchByDevNumber = 1;
      deviceNumber = number;
    }
    g_CmdOperation = operation;
    // Set for every request, whether or not it writes a file; the dump and trace cases expect this
    // name back in their calls.
    std::strcpy(FileName, "out.bin");
    return ProcessArg();
  }
  // The second pass over the words (the command word first).
  int pass(std::vector<std::string> words) {
    InitializeParameters();
    InitializeParamTable();
    // The argument list holds pointers into these strings, so the words are moved into the member
    // before any address is taken. The count includes the command word.
    copies_ = std::move(words);
    for (std::size_t i = 0; i < copies_.size(); ++i) argumentList[i] = copies_[i].data();
    argumentCount = static_cast<std::uint16_t>(copies_.size());
    const int rc = SecondPassParseArg();
    // The slots are emptied again because the next pass() replaces copies_, which would leave them
    // pointing at strings that are gone.
    for (std::size_t i = 0; i < copies_.size(); ++i) argumentList[i] = nullptr;
    argumentCount = 0;
    return rc;
  }
  // Runs each case as a fresh request. dispatch() empties g_seen first, so the comparison covers
  // that case alone, and a call too many fails it just as a missing one does.
  void expect(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      std::string name;
      for (const std::string& s : c.calls) name += s + " ";
      EXPECT_EQ(dispatch(c.flags, c.operation, c.number), c.result) << c.operation << " " << name;
      EXPECT_EQ(g_seen, c.calls) << c.operation;
    }
  }

  SDMDevice port_{};
  std::vector<std::string> copies_;
};

// The flag alone selects the request here, as the operation code is 0 throughout. The read/write,
// ping and trace-route tests are bracketed by the exclusion check and the clearing of its list;
// the loopback and echo tests, the statistics and the link status go straight to their routine.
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
  // The cases above ran with every routine answering 0, which a dropped status would give as well;
  // 42 shows that the value is passed through.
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
  // Repeats a case from the table because expect() compares only the result and the calls, not the
  // printed message.
  EXPECT_EQ(dispatch({&bReadOnChipThermalTemp, &bAllHBA}, 114), 136);
  EXPECT_THAT(out_->text(), HasSubstr("Option is currently disabled!"));
  // The ioctl-module driver alone refuses the transceiver views.
  g_ioctl = 1;
  // The same request gave 0 and reached dmi_general_all in the table above, so the 120 comes from
  // the driver test alone.
  EXPECT_EQ(dispatch({&bGetDMIGenInfo, &bAllHBA}, 0, 0), 120);
  EXPECT_TRUE(g_seen.empty());
}

TEST_F(DiagDispatchTest, EdcRecordIsAlwaysFreed) {
  // No record is present yet: the request gives 136, and nothing is freed either.
  EXPECT_EQ(dispatch({&bFirmwareOptionSFP}, 0), 136);
  EXPECT_TRUE(g_seen.empty());
  g_edc.DevAddr = 0xA2;
  g_edc.FileSize = 4096;
  std::strcpy(g_edc.FileName, "edc.hex");
  // One row per record operation; all adds bAllHBA to the flags. Codes 14, 16 and 118 serve one
  // port or all adapters depending on that flag, while the status rows use 15 for one port and 17
  // for all. Code 19 is not served, yet its record must still be freed.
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
    // Raised anew for each row, since the free recorder lowered it in the row before.
    g_has_edc = true;
    g_edc.Operation = static_cast<std::uint16_t>(c.operation);
    std::vector<int*> flags = {&bFirmwareOptionSFP};
    if (c.all) flags.push_back(&bAllHBA);
    // The record's code counts, not the request's.
    EXPECT_EQ(dispatch(flags, 99, c.number), c.result) << c.operation;
    // Comparing the whole list also proves that the record is freed exactly once, and only after
    // the routine has run.
    EXPECT_EQ(g_seen, c.calls) << c.operation;
    EXPECT_FALSE(g_has_edc);
  }
}

// Pins whether the lookup or the operation code is judged first. Dump code 45 gives 136 with a
// port that exists but 8 with number 5, so the lookup comes first there. Trace code 52 gives 136
// even with number 5, so there the code is judged first.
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

// The on and off values differ by feature: host FEC sends 2 for code 125 and 0 for 126, while BB
// credit (128, 129), D-Port (140, 141) and SmartSAN (132, 133) send 1 and 0. bAllPorts shows up as
// the 1 in "fec_info_all(1)". Statistics code 130 has no all-adapters form and gives 136, though
// the preference has been read by then.
TEST_F(DiagDispatchTest, PortFeatures) {
  const std::vector<Case> cases = {
      {{&bCfgHostFEC}, 124, 1, 0, {"fec_info(port,0,11)"}},
      {{&bCfgHostFEC, &bAllHBA, &bAllPorts}, 124, 0, 0, {"fec_info_all(1)"}},
      {{&bCfgHostFEC}, 125, 1, 0, {"fec(port,2,0)"}},
      {{&bCfgHostFEC, &bAllHBA}, 126, 0, 0, {"fec_all(0,0)"}},
      {{&bCfgHostFEC, &bAllHBA}, 143, 0, 0, {"fec_counters(null,0,00)"}},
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
  // A fresh request is needed before looking at bEnableBBCr, as the last cases of the table were
  // SmartSAN requests that initialized the parameters again.
  dispatch({&bBBCR}, 127);
  EXPECT_EQ(bEnableBBCr, 1);
}

// Checks how words become an operation code. Sub-options are taken with "--" or "/" in front, but
// a bare "info" is refused. Commands differ on surplus words: -ss refuses one with 137, -dport
// --info ignores it, and -fec refuses a lone one with 134.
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
    // The parse-error flag and the result must agree: set for every refused line, clear for every
    // accepted one.
    EXPECT_EQ(bParseErr != 0, c.result != 0) << name;
    EXPECT_STREQ(g_statusMsg, c.status) << name;
    if (c.operation != -1) EXPECT_EQ(g_CmdOperation, c.operation) << name;
  }
  // Parsed again because the globals now hold what the last row of the table, a refused -dport
  // line, left behind.
  pass({"-ss", "all", "--disable"});
  EXPECT_EQ(bAllHBA, 1);
  EXPECT_EQ(bSmartSAN, 1);
  // The words reach their routines.
  g_seen.clear();
  // The number must be 1 here, the device number of port_, because this line is carried out; the
  // rows above could use 0, as they were only parsed.
  EXPECT_EQ(run({"-ss", "1", "--info"}), 0);
  EXPECT_EQ(g_seen, std::vector<std::string>{"ss_info(port)"});
  g_seen.clear();
  EXPECT_EQ(run({"-dport", "1", "/enable"}), 0);
  EXPECT_EQ(g_seen, std::vector<std::string>{"dport(port,1,0)"});
}

}  // namespace
}  // namespace clitest
