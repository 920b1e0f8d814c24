// The converged-adapter, FCoE-engine, personality, virtual-port, QoS, switch
// and topology commands: their pair tables, their words, and their dispatch
// with recorders in place of the routines they reach.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/clparser.h"
#include "cli/clprocessor.h"
#include "cli/convergedparams.h"
#include "cli/convergedroutines.h"
#include "cli/request.h"
#include "cli_fixture.h"
#include "core/corestruc.h"
#include "core/prefs.h"
#include "fabric/topology.h"
#include "fabric/vfabric.h"
#include "fabric/vport_options.h"
#include "fcmodel/devicedb.h"
#include "fcoe/alder.h"
#include "tempdir.h"

using ::testing::HasSubstr;

namespace clitest {
namespace {

// Each recorder appends one line to this log, such as "eth(port,0,1)", and the tests compare the
// log with the calls they expect, in order. The tests come at the code from two sides: pass() runs
// the second parsing pass over a list of words and looks at the request globals it leaves, while
// dispatch() sets those globals by hand and runs ProcessArg() to see which routine is reached. A
// few tests send a whole command line through run(). SetUp() empties the log, and a test that
// makes several requests has to empty it between them.
std::vector<std::string> g_seen;
// The result of every recorder that goes through rec(). A nonzero value makes them all fail
// together, so a test can see which steps still run after a failure; queries that need an answer
// of their own use the variables below.
int g_answer = 0;
int g_scanning = 0;     // what the scanning query reports
int g_query = 0;        // the switch query's answer
int g_supported = 1;    // the adapter is in the supported list
// What is_k7x reports. With 0 the board configuration request 27 is refused with 7; with 1 it
// reaches its routine.
int g_k7x = 0;
int g_index = 0;        // the port's index on its adapter (0: not listed)
// What the ioctl-module driver query reports. Set to 1, the switch, topology and virtual-port
// requests end with 120 before a routine runs.
int g_ioctl = 0;
SwitchCommandInfo* g_seen_sci = nullptr;

// Logs and answers in one expression, so a recorder can be a single return statement whose status
// the dispatcher passes on.
int rec(const std::string& call) {
  g_seen.push_back(call);
  return g_answer;
}
// Turns a device pointer into a stable word for the log. "port" means the dispatcher handed over
// exactly the device the lookup found, and "null" that it called the routine without one.
std::string dev(SDMDevice* d) { return d == nullptr ? "null" : d == g_found ? "port" : "other"; }
std::string num(long v) { return std::to_string(v); }

zvcli::ConvergedRoutines recorders() {
  zvcli::ConvergedRoutines r{};
  r.alder_general_info = [](SDMDevice* d) { return rec("alder_info(" + dev(d) + ")"); };
  r.alder_parameters = [](SDMDevice* d, int p) { return rec("alder_params(" + dev(d) + "," + num(p) + ")"); };
  r.alder_set_parameters = [](SDMDevice* d, int p) { return rec("alder_set(" + dev(d) + "," + num(p) + ")"); };
  r.alder_reset = [](SDMDevice* d) { return rec("alder_reset(" + dev(d) + ")"); };
  r.alder_firmware_update = [](SDMDevice* d, const char* f) { return rec("alder_fw(" + dev(d) + "," + f + ")"); };
  r.alder_stats_asic = [](SDMDevice* d) { return rec("asic(" + dev(d) + ")"); };
  r.alder_stats_cpu = [](SDMDevice* d) { return rec("cpu(" + dev(d) + ")"); };
  r.alder_stats_ethernet = [](SDMDevice* d, int k, int n) {
    return rec("eth(" + dev(d) + "," + num(k) + "," + num(n) + ")");
  };
  r.alder_stats_fc = [](SDMDevice* d, int k, int n) { return rec("fc(" + dev(d) + "," + num(k) + "," + num(n) + ")"); };
  r.alder_stats_nsl = [](SDMDevice* d, int n) { return rec("nsl(" + dev(d) + "," + num(n) + ")"); };
  r.alder_log_layout = [](SDMDevice* d) { return rec("log_list(" + dev(d) + ")"); };
  r.alder_log_data = [](SDMDevice* d, int id) { return rec("log(" + dev(d) + "," + num(id) + ")"); };
  r.alder_read_memory = [](SDMDevice* d, int s, int n) { return rec("read(" + dev(d) + "," + num(s) + "," + num(n) + ")"); };
  r.alder_write_memory = [](SDMDevice* d, int s, int n, int m) {
    return rec("write(" + dev(d) + "," + num(s) + "," + num(n) + "," + num(m) + ")");
  };
  r.alder_panic_log = [](SDMDevice* d) { return rec("panic(" + dev(d) + ")"); };
  // Gives the memory requests recognisable numbers: AD yields 0x100 and any other name 64, which
  // is why the dispatch tests expect "read(port,256,64)".
  r.user_config_value = [](const char* name) { return std::strcmp(name, "AD") == 0 ? 0x100 : 64; };
  // Logs the value after the parser has converted it, so "AD" with "0x10" appears as "cfg(AD,16)".
  // It goes straight to g_seen because there is no status to return.
  r.add_user_config = [](const char* name, long v) { g_seen.push_back(std::string("cfg(") + name + "," + num(v) + ")"); };
  // Refuses the name XX alone and ignores the value, which lets a test reach the 1126 answer
  // without depending on the real input rules.
  r.parse_alder_diag_input = [](const char* name, const char*) { return std::strcmp(name, "XX") == 0 ? -1 : 0; };
  r.is_supported = [](SDMDevice*) { return g_supported; };
  r.is_ebbard = [](SDMDevice*) { return 1; };
  r.is_k7x = [](SDMDevice*) { return g_k7x; };
  r.port_index = [](SDMDevice*) { return g_index; };
  r.cna_general_info = [](SDMDevice* d, int, int) { return rec("cna_info(" + dev(d) + ")"); };
  r.mpi_update_all = [](int region, const char* f) { return rec("mpi_all(" + num(region) + "," + f + ")"); };
  r.mpi_update = [](SDMDevice* d, const char* f) { return rec("mpi(" + dev(d) + "," + f + ")"); };
  r.mpi_version = [](SDMDevice* d) { return rec("mpi_version(" + dev(d) + ")"); };
  r.mpi_save = [](SDMDevice* d, const char* f) { return rec("mpi_save(" + dev(d) + "," + f + ")"); };
  r.dcb_show = [](SDMDevice* d, int p, int, int) { return rec("dcb(" + dev(d) + "," + num(p) + ")"); };
  r.dcb_set = [](SDMDevice* d, int p) { return rec("dcb_set(" + dev(d) + "," + num(p) + ")"); };
  r.cna_statistics = [](SDMDevice* d) { return rec("dce(" + dev(d) + ")"); };
  r.dcbx_info = [](SDMDevice* d, int detail, int, int) { return rec("dcbx(" + dev(d) + "," + num(detail) + ")"); };
  r.brdcfg_update = [](SDMDevice* d, const char* f) { return rec("brd(" + dev(d) + "," + f + ")"); };
  r.brdcfg_save = [](SDMDevice* d, const char* f) { return rec("brd_save(" + dev(d) + "," + f + ")"); };
  r.iscsi_params_update = [](SDMDevice* d, const char* f) { return rec("iscsi(" + dev(d) + "," + f + ")"); };
  r.iscsi_defaults_update = [](SDMDevice* d, const char* f) { return rec("iscsi_fd(" + dev(d) + "," + f + ")"); };
  r.fcf_vlan_show = [](SDMDevice* d, int, int) { return rec("fcf(" + dev(d) + ")"); };
  r.fcf_vlan_set = [](SDMDevice* d) { return rec("fcf_set(" + dev(d) + ")"); };
  r.feature_show_all = [] { return rec("pc_all()"); };
  r.feature_show = [](SDMDevice* d, int, int) { return rec("pc(" + dev(d) + ")"); };
  r.feature_change_all = [](int p) { return rec("pc_set_all(" + num(p) + ")"); };
  r.feature_change = [](SDMDevice* d, int p, int, int) { return rec("pc_set(" + dev(d) + "," + num(p) + ")"); };
  r.switch_address_ok = [](const char* a) {
    int parts[4];
    char tail = 0;
    if (std::sscanf(a, "%d.%d.%d.%d%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4) return 0;
    for (int p : parts)
      if (p < 0 || p > 255) return 0;
    return 1;
  };
  r.show_topology = [](int m) { return rec("topology(" + num(m) + ")"); };
  // Has its own answer instead of g_answer: the result is a state that decides whether a refresh
  // is needed, not a success or failure.
  r.get_scanning = [] {
    g_seen.push_back("scanning?");
    return g_scanning;
  };
  r.set_scanning = [](int on) { return rec("scanning(" + num(on) + ")"); };
  r.update_core_devices = [] { return rec("refresh()"); };
  r.build_switch_topology = [] { return rec("switches()"); };
  // Logs the address and the user but not the password, so the expected lines show which login was
  // used without its secret part.
  r.display_switch = [](SwitchCommandInfo* s, const char* u, const char*) {
    g_seen_sci = s;
    return rec(std::string("show(") + s->IPAddress + "," + u + ")");
  };
  r.xml_display_switch = [](SwitchCommandInfo* s, const char* u, const char*, int doc) {
    return rec(std::string("xml_show(") + s->IPAddress + "," + u + "," + num(doc) + ")");
  };
  // Writes 0x42 into the last byte of the caller's WWN whatever it returns. The set_ip recorder
  // logs that byte, so "set_ip(66)" proves that the queried WWN was carried over into the switch
  // record.
  r.query_switch = [](const char* a, const char* u, const char*, std::uint8_t* wwn) {
    g_seen.push_back(std::string("query(") + a + "," + u + ")");
    wwn[7] = 0x42;
    return g_query;
  };
  r.set_switch_ip = [](SwitchCommandInfo* s) { return rec("set_ip(" + num(s->SwitchWWN[7]) + ")"); };
  r.change_switch_password = [](SwitchCommandInfo*) { return rec("set_password()"); };
  r.free_switch_list = [] { g_seen.push_back("free_switches()"); };
  r.list_vports = [](SDMDevice* d) { return rec("vp_list(" + dev(d) + ")"); };
  r.create_vport = [](SDMDevice* d) { return rec("vp_create(" + dev(d) + ")"); };
  r.delete_vport = [](SDMDevice* d) { return rec("vp_delete(" + dev(d) + ")"); };
  r.vport_supports_driver = [] { return 1; };
  r.display_exit_codes = [] { return rec("exit_codes()"); };
  r.qos_update_vports = [](SDMDevice* d) { return rec("qos_vp(" + dev(d) + ")"); };
  r.qos_update_vfabrics = [](SDMDevice* d) { return rec("qos_vf(" + dev(d) + ")"); };
  r.qos_list_vports = [](SDMDevice* d) { return rec("qos_vp_info(" + dev(d) + ")"); };
  r.qos_list_vfabrics = [](SDMDevice* d) { return rec("qos_vf_info(" + dev(d) + ")"); };
  return r;
}

// Adds the converged routines' recorders and one known port to the base fixture. The port has
// device number 1, so number 1 finds it, while a number such as 5 finds nothing and leads to
// answer 8.
class ConvergedTest : public CommandLineTest {
 protected:
  // The base SetUp() must run first: it sets g_found to null and installs the base engine
  // recorders, so running it later would undo the port and the driver answers set here.
  void SetUp() override {
    CommandLineTest::SetUp();
    g_seen.clear();
    g_answer = 0;
    g_scanning = 0;
    g_query = 0;
    g_supported = 1;
    g_k7x = 0;
    g_index = 0;
    g_ioctl = 0;
    // Clears the whole structure for more than tidiness: the model copied below is six characters
    // without a terminator, and the zero that ends the string comes from here.
    std::memset(&port_, 0, sizeof port_);
    port_.DeviceNumber = 1;
    std::memcpy(port_.DeviceNodeProperty.Model, "ZV8152", 6);
    g_found = &port_;
    // Starts from the table already in use, so the base fixture's recorders and lookups stay and
    // just the driver queries and the virtual-port test are replaced. With these answers the
    // dispatcher sees no driver that would refuse a request.
    zvcli::EngineRoutines e = zvcli::engine_routines();
    e.detect_sysfs_driver = [] { return 0; };
    e.detect_ioctl_module_driver = [] { return g_ioctl; };
    e.detect_vmware_driver = [] { return 0; };
    e.is_virtual_port = [](const SDMDevice*) { return 0; };
    zvcli::set_engine_routines(&e);
    const zvcli::ConvergedRoutines r = recorders();
    zvcli::set_converged_routines(&r);
    // Starts each test with an empty properties file, so commands that need a preference are
    // closed until the test opens them.
    preferences("");
  }
  void TearDown() override {
    zvcli::set_converged_routines(nullptr);
    CommandLineTest::TearDown();
  }
  // Puts the given lines into tfcli.properties under the test's own root. SetTCLIPath() comes
  // after the write so that it runs with the new file in place.
  static void preferences(const std::string& lines) {
    install_file("tfcli.properties", lines);
    SetTCLIPath();
  }
  // The second pass over the words (the command word first).
  int pass(std::vector<std::string> words) {
    // second_pass_over() leaves the request state to its caller. Without this reset a flag or
    // parse error from the previous word list would carry over into the next one.
    InitializeParameters();
    return second_pass_over(std::move(words));
  }
  // One request with its flag set as the parser leaves it; number 0 names
  // no port.
  int dispatch(int* flag, int operation, int number = 1) {
    // Has to come before the flag is set, since the reset would otherwise wipe the very request
    // being prepared.
    InitializeParameters();
    g_seen.clear();
    *flag = 1;
    // With number 0 no search is requested, which is how the dispatcher is asked to work on all
    // adapters: operation 33 then gives "pc_all()" instead of "pc(port)". Operations that need a
    // port refuse, as 18 does with 130.
    if (number != 0) {
      bSearchByDevNumber = 1;
      deviceNumber = number;
    }
    g_CmdOperation = operation;
    // Set for all requests alike. Only the recorders that take a file name show it in the log, so
    // it does no harm to the others.
    std::strcpy(FileName, "cfg.dat");
    return ProcessArg();
  }
  static std::string joined(const std::vector<std::string>& w) {
    std::string s;
    for (const std::string& x : w) s += x + " ";
    return s;
  }

  // g_found points at this member, so the pointer is good only while the test object lives. The
  // next SetUp() clears it before anything looks a port up.
  SDMDevice port_{};
};

// ---------------------------------------------------------------- pair tables

TEST_F(ConvergedTest, EnginePairsFollowTheirPreferences) {
  // One name and value pair, the parser's expected result and the message it leaves. An empty
  // status means that no text is expected.
  struct Case {
    const char* name;
    const char* value;
    int result;
    const char* status;
  };
  // These run with the empty properties file. The names that depend on a preference are refused as
  // if they did not exist, while PortType is accepted without one.
  const Case hidden[] = {
      {"RetryCount", "3", -1, "Invalid option 'RetryCount'!"},
      {"UT", "10", -1, "Invalid option 'UT'!"},
      {"FCoEConfig", "1", -1, "Invalid option 'FCoEConfig'!"},
      {"Bogus", "1", -1, "Invalid option 'Bogus'!"},
      {"PortType", "1", 0, ""},
  };
  for (const Case& c : hidden) {
    InitializeParameters();
    EXPECT_EQ(ParseAlderParameterInputs(c.name, c.value), c.result) << c.name;
    EXPECT_EQ(bParseErr != 0, c.result != 0) << c.name;
    if (c.result != 0) EXPECT_STREQ(g_statusMsg, c.status) << c.name;
  }
  // Two preferences are enough to open the names refused above: the same RetryCount=3 and
  // FCoEConfig=1 are accepted from here on.
  preferences("node.alder.params.retrycount.enable=1\nnode.alder.params.timeout.enable=1\n");
  // The rows separate two kinds of refusal: a number out of range gives the row's own text, but a
  // value that is not a number, such as "x" or an empty one, is refused with no text. 2147483648
  // is one more than a signed 32-bit integer can hold.
  const Case shown[] = {
      {"RetryCount", "3", 0, ""},
      {"RC", "256", -1, "Retry Count value must be 0-255!"},
      {"FCoEConfig", "0", 0, ""},
      {"FCoEConfig", "1", 0, ""},
      {"MT", "65536", -1, "FCoE Timeout value must be 0-65535!"},
      {"PauseType", "0", -1, "Pause Type value must be 1 (Standard Pause) or 2 (Priority Flow Control)!"},
      {"COS", "x", -1, ""},
      {"PS", "", -1, ""},
      // Past 32 bits a number would wrap round to 3 and 1: refused with the
      // row's own text.
      {"COS", "4294967299", -1, "FCoE COS value must be 0-7!"},
      {"CS", "2147483648", -1, "FCoE COS value must be 0-7!"},
      {"PortType", "4294967297", -1, "Port type value must be 0 (Access) or 1 (Trunk)!"},
      {"COS", "7", 0, ""},
  };
  for (const Case& c : shown) {
    InitializeParameters();
    // Emptied by hand because the status is compared on every row here: an accepted pair must
    // leave it empty, and an old message would be taken for a new one.
    g_statusMsg[0] = 0;
    EXPECT_EQ(ParseAlderParameterInputs(c.name, c.value), c.result) << c.name << "=" << c.value;
    EXPECT_EQ(bParseErr != 0, c.result != 0) << c.name;
    EXPECT_STREQ(g_statusMsg, c.status) << c.name << "=" << c.value;
  }
  InitializeParameters();
  // The value is stored under the short name and read back under the long one, which shows that
  // both lead to the same row. After the reset the answer is -1, the mark of a value the user did
  // not give.
  EXPECT_EQ(ParseAlderParameterInputs("RC", "7"), 0);
  EXPECT_EQ(GetUserInputForAlderParams("RetryCount"), 7);
  InitializeParameters();
  EXPECT_EQ(GetUserInputForAlderParams("RetryCount"), -1);
}

TEST_F(ConvergedTest, EnginePauseMaskFrameFormatAndMap) {
  InitializeParameters();
  EXPECT_EQ(ParseAlderParameterInputs("PriorityPauseMask", "0,3,7"), 0);
  // Bit n stands for priority n: 0, 3 and 7 give 1 + 8 + 128 = 137, which is 0x89.
  EXPECT_EQ(GetUserInputForAlderParams("PM"), 0x89);
  InitializeParameters();
  // Priorities end at 7. The refused list must leave the row at -1, or a later reader would take a
  // half-built mask for the user's choice.
  EXPECT_EQ(ParseAlderParameterInputs("PM", "9"), -1);
  EXPECT_EQ(GetUserInputForAlderParams("PM"), -1);
  EXPECT_EQ(bParseErr, 1);

  // The command line's FN/FX and the stored FI/FA both reach the limits.
  const struct {
    const char* name;
    const char* row;
  } limits[] = {{"FN", "FCoEConfigMin"}, {"FI", "FCoEConfigMin"}, {"FX", "FCoEConfigMax"}, {"FA", "FCoEConfigMax"}};
  for (const auto& c : limits) {
    InitializeParameters();
    EXPECT_EQ(ParseAlderParameterInputs(c.name, "1"), 0) << c.name;
    EXPECT_EQ(GetUserInputForAlderParams(c.row), 1) << c.name;
  }

  InitializeParameters();
  // Cleared first so that the bytes checked below come from this parse and not from an earlier
  // one.
  std::memset(g_AlderFCMap, 0, sizeof g_AlderFCMap);
  EXPECT_EQ(ParseAlderParameterInputs("FCMap", "0E-FC-00"), 0);
  // For the map the row holds just 1, the mark that a map was given. The three bytes themselves go
  // to g_AlderFCMap.
  EXPECT_EQ(GetUserInputForAlderParams("FM"), 1);
  EXPECT_EQ(g_AlderFCMap[0], 0x0E);
  EXPECT_EQ(g_AlderFCMap[1], 0xFC);
  EXPECT_EQ(g_AlderFCMap[2], 0x00);
  InitializeParameters();
  // Four hex digits with no separators are not a map of three bytes, so the pair is refused and
  // the row stays at -1.
  EXPECT_EQ(ParseAlderParameterInputs("FM", "0EFC"), -1);
  EXPECT_EQ(GetUserInputForAlderParams("FM"), -1);
}

// Needs no fixture, since it touches nothing but the mask functions. The mask is the sum of the
// bits: "0,3,5" gives 1 + 8 + 32 = 0x29. Commas, equals signs, tabs and line ends all separate, so
// "1=2\t3\n" gives 2 + 4 + 8 = 0x0E. An empty list is valid and clears the mask; a null one is
// refused.
TEST(AlderPauseMask, PriorityLists) {
  const struct {
    const char* text;
    int result;
    int mask;  // after the call; the flags start at 0x55
  } cases[] = {
      {"0,3,5", 0, 0x29}, {"7", 0, 0x80}, {"", 0, 0}, {"1=2\t3\n", 0, 0x0E}, {"1,8", -1, 0x55}, {nullptr, -1, 0x55},
      // Blanks around a priority are taken; a token that is no priority
      // refuses the whole list and leaves the flags.
      {"0, 3, 5", 0, 0x29}, {" 6 ,1 ", 0, 0x42}, {"1, ,2", 0, 0x06}, {"07", 0, 0x80},
      {"x,2", -1, 0x55}, {"2,x", -1, 0x55}, {"3a", -1, 0x55}, {"+3", -1, 0x55}, {"3 4", -1, 0x55},
      {"1,-", -1, 0x55}, {"0,99999999999", -1, 0x55},
  };
  for (const auto& c : cases) {
    // Each row starts from a pattern that no accepted row produces. A refused list must leave
    // exactly 0x55, so "1,8" would be caught if it had already stored the bit for 1.
    setBitMask(0x55);
    EXPECT_EQ(GetAlderPauseBitMask(c.text), c.result) << (c.text ? c.text : "null");
    EXPECT_EQ(getBitMask(), c.mask) << (c.text ? c.text : "null");
  }
  // The mask keeps eight bits, one for each priority: the ninth bit of 0x1FF is dropped and 0xFF
  // comes back.
  EXPECT_EQ(setBitMask(0x1FF), 0xFF);
}

// Runs both pair parsers through one table, with the parser itself as a column. The huge values
// are 2 to the 32nd plus a value that would be valid: 4294967346 would wrap to 50, inside 0-100,
// so a check made after narrowing would let it through.
TEST_F(ConvergedTest, DcbAndFcfPairs) {
  struct Case {
    int (*parse)(const char*, const char*);
    const char* name;
    const char* value;
    int result;
    const char* status;
  } cases[] = {
      {ParseNicMpiParameterInputs, "LANUnusedBwToSAN", "1", 0, ""},
      {ParseNicMpiParameterInputs, "LU", "1", 0, ""},
      {ParseNicMpiParameterInputs, "Willing", "1", -1, "Invalid option 'Willing'!"},
      {ParseNicMpiParameterInputs, "SP", "101", -1, "SAN Bandwidth Percentage value must be 0-100!"},
      {ParseNicMpiParameterInputs, "PortPauseType", "2", 0, ""},
      {ParseNicMpiParameterInputs, "SANBandwidthPerc", "4294967346", -1,
       "SAN Bandwidth Percentage value must be 0-100!"},
      {ParseNicMpiParameterInputs, "SP", "100", 0, ""},
      {ParseFCFVLANParameterInputs, "VlanId", "4095", 0, ""},
      {ParseFCFVLANParameterInputs, "VI", "0", 0, ""},
      // A VLAN id has 12 bits: 4096 and 70000 would be cut to 0 and 4464.
      {ParseFCFVLANParameterInputs, "VlanId", "4096", -1, "Invalid VLAN id value!"},
      {ParseFCFVLANParameterInputs, "VI", "70000", -1, "Invalid VLAN id value!"},
      {ParseFCFVLANParameterInputs, "VlanId", "4294967396", -1, "Invalid VLAN id value!"},
      {ParseFCFVLANParameterInputs, "SelectionEnable", "4294967297", -1, "Discovery enable value must be 0-1!"},
      {ParseFCFVLANParameterInputs, "VI", "-1", -1, ""},
      {ParseFCFVLANParameterInputs, "VI", "12x", -1, ""},
      {ParseFCFVLANParameterInputs, "SE", "2", -1, "Discovery enable value must be 0-1!"},
      {ParseFCFVLANParameterInputs, "Other", "1", -1, "Invalid option 'Other'!"},
  };
  for (const Case& c : cases) {
    InitializeParameters();
    // Both tables are reset for every row, since a row may belong to either parser and must not
    // see what the row before it stored.
    InitializeNicMpiParamTable();
    InitUserFcFParamConfig();
    g_statusMsg[0] = 0;
    EXPECT_EQ(c.parse(c.name, c.value), c.result) << c.name << "=" << c.value;
    EXPECT_EQ(bParseErr != 0, c.result != 0) << c.name;
    EXPECT_STREQ(g_statusMsg, c.status) << c.name;
  }
  // An index that names no row is refused as well. The message checked below is the one left by
  // the second call, a general text because there is no row to supply its own.
  EXPECT_EQ(ValidateNicMpiParamValue(9, 0), -1);
  EXPECT_EQ(ValidateFCFVLANParamValue(2, 0), -1);
  EXPECT_STREQ(g_statusMsg, "Incorrect settings !");
}

TEST_F(ConvergedTest, FcfVlanFromNvramAndUser) {
  std::uint8_t nvram[512] = {};
  // Bit 0 of byte 130 turns the selection on, and bytes 134 and 135 hold the VLAN id with the low
  // byte first: 0x34 and 0x12 give 0x1234.
  nvram[130] = 0x01;
  nvram[134] = 0x34;
  nvram[135] = 0x12;
  // The user's table has to be empty here, otherwise its values would take precedence over the
  // stored ones and the first checks would not show what NVRAM holds.
  InitUserFcFParamConfig();
  FCFVLANOption option{};
  EXPECT_EQ(PopulateUserPrimFCFVLANIdConfig(nvram, &option), 0);
  EXPECT_EQ(option.SelectionEnable, 1);
  EXPECT_EQ(option.PrimaryFCFVLANID, 0x1234);
  // The user's values win where given.
  AddUserFcFParamConfig("SE", 0);
  AddUserFcFParamConfig("VlanId", 100);
  // The id was added as "VlanId" and is asked for as "VI": both names reach one row.
  EXPECT_EQ(RetrieveValueFromUserFcFParamConfig("VI"), 100);
  EXPECT_EQ(PopulateUserPrimFCFVLANIdConfig(nvram, &option), 0);
  EXPECT_EQ(option.SelectionEnable, 0);
  EXPECT_EQ(option.PrimaryFCFVLANID, 100);
  EXPECT_EQ(PopulateUserPrimFCFVLANIdConfig(nullptr, &option), -1);
  EXPECT_EQ(PopulateUserPrimFCFVLANIdConfig(nvram, nullptr), -1);
  // A table filled past the parser with what is no VLAN id fills nothing.
  for (int bad : {4096, 70000, -2}) {
    // AddUserFcFParamConfig() stores what it is given without the parser's range check, so the
    // function that fills the option has to refuse bad ids itself.
    AddUserFcFParamConfig("VI", bad);
    // A fresh option makes the 0 checked below meaningful: the earlier 100 would otherwise still
    // be there, and a write of a cut-down id could not be told from none.
    option = FCFVLANOption{};
    EXPECT_EQ(PopulateUserPrimFCFVLANIdConfig(nvram, &option), -1) << bad;
    EXPECT_EQ(option.PrimaryFCFVLANID, 0) << bad;
  }
  AddUserFcFParamConfig("VI", 4095);
  EXPECT_EQ(PopulateUserPrimFCFVLANIdConfig(nvram, &option), 0);
  EXPECT_EQ(option.PrimaryFCFVLANID, 4095);
  // The table outlives the test, so the 4095 is removed before another test in this process reads
  // it.
  InitUserFcFParamConfig();
}

}  // namespace
}  // namespace clitest

namespace clitest {
namespace {

// The command words, with the menu entries of -vp and -sw enabled.
class ConvergedWordsTest : public ConvergedTest {
 protected:
  void SetUp() override {
    ConvergedTest::SetUp();
    // ParserConfig is shared by the whole process, so the two rows are saved before enable()
    // overwrites them, and TearDown() puts them back for later tests.
    for (int i = 0; i < 2; ++i) saved_[i] = ParserConfig[1 + i];
    enable(1, "ENABLE_VIRTUAL");
    enable(2, "ENABLE_SWITCH");
  }
  void TearDown() override {
    for (int i = 0; i < 2; ++i) ParserConfig[1 + i] = saved_[i];
    ConvergedTest::TearDown();
  }
  // Rebuilds one menu row from nothing: cleared, named and switched on. The name is cut to fit the
  // field if it is too long.
  static void enable(int i, const char* name) {
    std::memset(&ParserConfig[i], 0, sizeof ParserConfig[i]);
    std::snprintf(ParserConfig[i].CL_Name, sizeof ParserConfig[i].CL_Name, "%s", name);
    ParserConfig[i].CL_UserValue = 1;
  }
  struct Words {
    std::vector<std::string> words;
    int result;
    const char* status;
  };
  // Checks a rule along with the rows: a nonzero result and a parse error go together. A command
  // that is merely disabled answers 136 without a parse error, so such cases cannot be listed here
  // and are checked on their own. A null status skips the message.
  void expect(const std::vector<Words>& cases) {
    for (const Words& c : cases) {
      EXPECT_EQ(pass(c.words), c.result) << joined(c.words);
      EXPECT_EQ(bParseErr != 0, c.result != 0) << joined(c.words);
      if (c.status != nullptr) EXPECT_STREQ(g_statusMsg, c.status) << joined(c.words);
    }
  }

  CLParserConfig saved_[2];
  zvtest::TempDir scratch_;
};

TEST_F(ConvergedWordsTest, FcoeEngineWords) {
  constexpr const char* kBadPort = "Specified FCoE engine port is invalid!";
  constexpr const char* kUnrecognized = "Unrecognized command line option!";
  // Besides the result and message, each row fixes the operation code and port left in the
  // globals, for refused words too. -1 means not set. A --lif word leaves the port at -1 because
  // its number is kept apart, as in "--mon --fc --lif1", which gives operation 15. The log id
  // 4294967300 would wrap to 4, the id accepted in the row above it.
  const struct {
    std::vector<std::string> words;
    int result;
    const char* status;
    int operation;
    int port;
  } cases[] = {
      {{"-fcoe", "0", "--getparam", "--port1"}, 0, "", 1, 1},
      {{"-fcoe", "0", "--getparam", "/port1"}, 0, "", 1, 1},
      {{"-fcoe", "0", "--getparam", "--port2"}, 134, kBadPort, -1, -1},
      {{"-fcoe", "0", "--mon", "--fc", "--lif3"}, 134, kBadPort, -1, -1},
      {{"-fcoe", "0", "--getparam"}, 137, kUnrecognized, 1, -1},
      {{"-fcoe", "0", "--mon", "--fc", "--lif1"}, 0, "", 15, -1},
      {{"-fcoe", "0", "--mon", "--eth", "--port0"}, 0, "", 8, 0},
      {{"-fcoe", "0", "--mon", "--nsl", "--port1"}, 0, "", 17, 1},
      {{"-fcoe", "0", "--mon", "--nsl", "--lif0"}, 135, "Unrecognized command line option '--lif0'!", 18, -1},
      {{"-fcoe", "0", "--mon", "--eth", "x"}, 0, "", 18, -1},
      {{"-fcoe", "0", "--mon", "--asic"}, 0, "", 6, -1},
      {{"-fcoe", "0", "--mon", "--cpu", "x"}, 137, kUnrecognized, 7, -1},
      {{"-fcoe", "0", "--mon"}, 137, kUnrecognized, 18, -1},
      {{"-fcoe", "0", "--info"}, 0, "", 0, -1},
      {{"-fcoe", "0", "--info", "--port1"}, 137, kUnrecognized, 0, 1},
      {{"-fcoe", "0", "--reset", "x"}, 137, "Unrecognized command line option '--reset'!", 3, -1},
      {{"-fcoe", "0", "--loadfw"}, 134, "Option requires additional input(s)!", 4, -1},
      {{"-fcoe", "0", "--log", "--id", "-3"}, 137, "Invalid log id (-3)!", 20, -1},
      {{"-fcoe", "0", "--log", "--id", "4"}, 0, "", 20, -1},
      {{"-fcoe", "0", "--log", "--id", "4294967300"}, 137, "Invalid log id (4294967300)!", 20, -1},
      {{"-fcoe", "0", "--log", "--list"}, 0, "", 19, -1},
      {{"-fcoe", "0", "--log", "--panic"}, 0, "", 24, -1},
      {{"-fcoe", "0", "--log", "--other"}, 134, "Option requires additional input(s)!", 18, -1},
      {{"-fcoe", "0", "--setparam", "--port0", "PortType", "1"}, 0, "", 2, 0},
      {{"-fcoe", "0", "--setparam", "--port0", "PortType", "5"}, -1, "Invalid FCoE parameter setting (PortType=5)!", 2,
       0},
      {{"-fcoe", "0", "--setparam", "--port0", "COS", "4294967299"}, -1,
       "Invalid FCoE parameter setting (COS=4294967299)!", 2, 0},
      {{"-fcoe", "0", "--setparam", "--port0", "PortType"}, 134, "Option requires additional input(s)!", 2, 0},
      {{"-fcoe", "0", "--setparam", "--port0", "PM", "0, 3, 5"}, 0, "", 2, 0},
      {{"-fcoe", "0", "--setparam", "--port0", "PM", "x,2"}, -1, "Invalid FCoE parameter setting (PM=x,2)!", 2, 0},
      {{"-fcoe", "0", "--diag", "--read"}, 0, "", 21, -1},
      {{"-fcoe", "0", "--diag", "--modwrite", "AD", "0x10"}, 0, "", 23, -1},
      {{"-fcoe", "0", "--diag", "--write", "XX", "1"}, 1126, "Invalid/unsupported diagnostics inputs (XX = 1)!", 22,
       -1},
      {{"-fcoe", "0", "--diag", "--peek"}, 134, "Option requires additional input(s)!", -1, -1},
      // An unknown request word reaches the dispatcher without a code.
      {{"-fcoe", "0", "--bogus"}, 0, "", -1, -1},
      {{"-fcoe", "0"}, 134, "Option requires additional input(s)!", -1, -1},
  };
  for (const auto& c : cases) {
    g_seen.clear();
    EXPECT_EQ(pass(c.words), c.result) << joined(c.words);
    EXPECT_EQ(bParseErr != 0, c.result != 0) << joined(c.words);
    EXPECT_STREQ(g_statusMsg, c.status) << joined(c.words);
    // The code may be set before a later word is refused, so a refused row can still expect one:
    // "--getparam" without a port answers 137 but leaves operation 1.
    EXPECT_EQ(g_AlderOperation, c.operation) << joined(c.words);
    EXPECT_EQ(g_AlderPortNo, c.port) << joined(c.words);
    // Holds for refused rows as well: the first word alone marks the request as one for the FCoE
    // engine.
    EXPECT_EQ(bAlderDevice, 1) << joined(c.words);
  }
  // The memory-access pair reaches the engine's table in hexadecimal.
  pass({"-fcoe", "0", "--diag", "--modwrite", "AD", "0x10", "DS", "32"});
  // "0x10" arrives as 16 but "32" as 32, so the prefix decides the base. pass() does not empty the
  // log; it is empty beforehand because the last row of the table has no pairs to record.
  EXPECT_EQ(g_seen, (std::vector<std::string>{"cfg(AD,16)", "cfg(DS,32)"}));
}

TEST_F(ConvergedWordsTest, FirmwareAndConfigurationFiles) {
  // Only a path: this file is not created anywhere in the test, while the next one is written. The
  // pair shows which commands need the file to exist when the words are parsed.
  const std::string missing = scratch_.file("fw.bin");
  const std::string present = scratch_.file("cfg.dat");
  zvtest::write_file(present, "config");
  // The file is tried while parsing, before any device is touched, and the message names the full
  // path.
  EXPECT_EQ(pass({"-fcoe", "0", "--loadfw", missing}), 1);
  EXPECT_EQ(std::string(g_statusMsg), "Unable to open boot/multi-boot image file (" + missing + ")!");
  EXPECT_EQ(pass({"-fcoe", "0", "--loadfw", present}), 0);
  EXPECT_STREQ(FileName, present.c_str());
  EXPECT_EQ(pass({"-cna", "0", "--updatecfg", missing}), 1);
  // The operation is already set when the missing file is found, so the result, not the code,
  // tells whether the request may run.
  EXPECT_EQ(g_CmdOperation, 19);
  EXPECT_EQ(pass({"-cna", "0", "--updatebrdcfg", present}), 0);
  EXPECT_EQ(g_CmdOperation, 27);
  EXPECT_STREQ(FileName, present.c_str());
  // A save names where it writes; the file need not exist yet.
  EXPECT_EQ(pass({"-cna", "0", "--savecfg", missing}), 0);
  EXPECT_EQ(g_CmdOperation, 20);
  EXPECT_STREQ(FileName, missing.c_str());
  EXPECT_EQ(pass({"-cna", "0", "--savecfg"}), 134);
}

// The port column shows a difference between the two commands: -cna starts with port 0, so leaving
// the port out means the first one, while -pc does not use a port and leaves -1. In "--geninfo
// --port7" the bad port is refused before an operation is chosen, hence -1 there.
TEST_F(ConvergedWordsTest, ConvergedAdapterAndPersonalityWords) {
  const struct {
    std::vector<std::string> words;
    int result;
    const char* status;
    int operation;
    int port;
  } cases[] = {
      {{"-cna", "0", "--geninfo"}, 0, "", 18, 0},
      {{"-cna", "0", "--geninfo", "--port3"}, 0, "", 18, 3},
      {{"-cna", "0", "--geninfo", "--port7"}, 134, "Specified MPI config port number is invalid!", -1, 0},
      {{"-cna", "0", "--geninfo", "x", "y"}, 137, "Unrecognized command line option!", 18, 0},
      {{"-cna", "0", "--tlv", "--raw"}, 0, "", 25, 0},
      {{"-cna", "0", "--tlv", "--detail"}, 0, "", 24, 0},
      {{"-cna", "0", "--tlv"}, 137, "Unrecognized command line option!", -1, 0},
      {{"-cna", "0", "--tlv", "--x"}, 137, "Unrecognized command line option '--x'!", -1, 0},
      {{"-cna", "0", "--dcb", "--info", "--port1"}, 137, "Unrecognized command line option!", 21, 1},
      {{"-cna", "0", "--dcb", "--info"}, 0, "", 21, 0},
      {{"-cna", "0", "--dcb", "--set", "LU", "1"}, 0, "", 22, 0},
      {{"-cna", "0", "--dcb", "--set", "WI", "1"}, -1, "Invalid FCoE parameter setting (WI=1)!", 22, 0},
      {{"-cna", "0", "--mon", "--dce"}, 0, "", 23, 0},
      {{"-cna", "0", "--mon", "--dce", "AP", "2"}, 0, "", 23, 0},
      {{"-cna", "0", "--fcf", "--info"}, 0, "", 116, 0},
      {{"-cna", "0", "--fcf", "--set", "VI", "4095"}, 0, "", 117, 0},
      {{"-cna", "0", "--fcf", "--set", "VI", "-1"}, -1, nullptr, 117, 0},
      {{"-cna", "0", "--fcf", "--get"}, 137, "Unrecognized command line option!", -1, 0},
      {{"-cna", "0", "--other"}, 137, "Unrecognized command line option '--other'!", -1, 0},
      {{"-cna", "0"}, 134, "Option requires additional input(s)!", -1, 0},
      {{"-pc", "0", "--info"}, 0, "", 33, -1},
      {{"-pc", "0", "--type", "fco"}, 0, "", 34, -1},
      {{"-pc", "0", "/type", "CNA"}, 0, "", 35, -1},
      {{"-pc", "0", "--type", "2"}, 135, "Unrecognized command line option '--type'!", -1, -1},
      {{"-pc", "0", "--info", "x"}, 135, "Unrecognized command line option '--info'!", -1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pass(c.words), c.result) << joined(c.words);
    EXPECT_EQ(bParseErr != 0, c.result != 0) << joined(c.words);
    if (c.status != nullptr) EXPECT_STREQ(g_statusMsg, c.status) << joined(c.words);
    EXPECT_EQ(g_CmdOperation, c.operation) << joined(c.words);
    EXPECT_EQ(g_AlderPortNo, c.port) << joined(c.words);
  }
  // The DCB view records its port as the DCB port number; a refused -pc
  // leaves the command disabled.
  pass({"-cna", "0", "--dcb", "--info"});
  EXPECT_EQ(User_MpiParam_Entry[0].Value, 0);
  pass({"-pc", "0", "--type", "2"});
  EXPECT_EQ(bOptionEnable, 0);
  // The --dcb view above stored its port number in this table, so it is reset before another test
  // uses it.
  InitializeNicMpiParamTable();
}

TEST_F(ConvergedWordsTest, VirtualPortQosSwitchAndTopologyWords) {
  const std::vector<Words> cases = {
      {{"-vp", "0", "list", "all"}, 0, nullptr},
      {{"-vp", "0", "list"}, 135, "Option requires additional input(s)!"},
      {{"-vp", "0", "a", "b", "c", "d"}, 135, "Unrecognized command line option!"},
      {{"-vp", "all", "list", "all"}, 137, "Unrecognized command line option!"},
      {{"-vp", "0", "show", "all"}, 134, "Option requires additional input(s)!"},
      {{"-vp", "0", "bind", "21-00-00-00-00-00-00-09", "200"}, -1, "Invalid Virtual Fabric number!"},
      {{"-vp", "0", "join", "21-00-00-00-00-00-00-09", "2"}, 137, "Unrecognized command line option!"},
      {{"-sw", "10.0.0.1", "-u", "admin"}, 134, "Option requires additional input(s)!"},
      {{"-sw", "10.0.0.300"}, 529, "Invalid IP address!"},
      {{"-sw"}, 134, "Option requires additional input(s)!"},
  };
  expect(cases);
  // Scanning off closes -tp as a gate closes a command: the disabled
  // option's code with its reason, and no parse error (which would show the
  // usage and answer 134).
  EXPECT_EQ(pass({"-tp"}), 136);
  // The disabled answer must not count as a parse error, so the two globals are checked apart: no
  // error here, but the option switched off below.
  EXPECT_EQ(bParseErr, 0);
  EXPECT_EQ(bOptionEnable, 0);
  EXPECT_STREQ(g_statusMsg, "Topology support is currently disabled!");
  EXPECT_EQ(pass({"-vp", "0", "list", "all"}), 0);
  EXPECT_EQ(g_CmdOperation, 100);
  // The refused -tp had left this flag at 0. A new command line must start with it open again, or
  // one closed command would close all that follow.
  EXPECT_EQ(bOptionEnable, 1);

  // -sw with only an address takes the login of the switch-login setting.
  EXPECT_EQ(pass({"-sw", "10.0.0.1"}), 0);
  EXPECT_EQ(bGetSwitchInfo, 1);
  // Stops the test here if there is no record, since the lines below read through the pointer.
  ASSERT_NE(g_sci, nullptr);
  EXPECT_STREQ(g_sci->IPAddress, "10.0.0.1");
  EXPECT_STREQ(g_SwitchAddress, "10.0.0.1");
  EXPECT_STREQ(g_sci->UserName, "admin");
  EXPECT_NE(g_sci->Password[0], '\0');
  // The record is normally released when the request is dispatched. This test ends after parsing,
  // so it has to release it itself.
  zvcli::free_switch_command_info();

  preferences("node.agent.fabric.scanning.enable=1\n");
  // With scanning on, the same -tp that answered 136 is accepted, alone or with one more word. Two
  // more words are too many, and the long name -topology follows the same rule.
  expect({{{"-tp"}, 0, nullptr}, {{"-tp", "x"}, 0, nullptr}, {{"-topology", "x", "y"}, 137, nullptr}});
  EXPECT_EQ(pass({"-tp", "x"}), 0);
  EXPECT_EQ(bGetTopology, 1);
}

// A -vp whose menu entry is off ends disabled whatever its words: the
// message and 136, and no routine runs.
TEST_F(ConvergedWordsTest, DisabledVirtualPortsEndDisabled) {
  // Closes the -vp entry that SetUp() opened. TearDown() restores the saved row, so nothing needs
  // to be put back here.
  ParserConfig[1].CL_UserValue = 0;
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"-vp", "0", "list", "all"}, {"-vp", "0", "bind", "21-00-00-00-00-00-00-09", "2"}}) {
    EXPECT_EQ(pass(words), 136) << joined(words);
    EXPECT_EQ(bParseErr, 0) << joined(words);
    EXPECT_EQ(bOptionEnable, 0) << joined(words);
  }
  // The capture holds all output since SetUp(), so its length is noted in order to search only
  // what the next command prints.
  const std::string before = out_->text();
  // Uses number 1, a port that exists. The empty log below therefore shows that the closed entry
  // stopped the request, not a failed lookup.
  EXPECT_EQ(run({"-vp", "1", "list", "all"}), 136);
  EXPECT_THAT(out_->text().substr(before.size()), HasSubstr("Option is currently disabled!"));
  EXPECT_TRUE(g_seen.empty());
  // A refusal of the words keeps its own code.
  EXPECT_EQ(pass({"-vp", "0", "list"}), 135);
}

TEST_F(ConvergedWordsTest, QosWords) {
  // Closed unless its preference opens it.
  EXPECT_EQ(pass({"-qos", "0", "info", "--vp", "all"}), 136);
  // The flag is set even though the command is closed: the words were recognised and then the
  // preference refused them.
  EXPECT_EQ(bQoS, 1);
  preferences("node.hba.virtual.qos.enable=1\n");
  // Fabric 5 is accepted and 500 is not. 4294967301 is 2 to the 32nd plus 5 and would pass as 5 if
  // it were narrowed before the check.
  const std::vector<Words> cases = {
      {{"-qos", "0", "info", "--vp", "all", "--spd"}, 0, nullptr},
      {{"-qos", "0", "info", "--vp", "all", "--x"}, 137, "Unrecognized command line option '--x'!"},
      {{"-qos", "0", "info", "--vf", "5"}, 0, nullptr},
      {{"-qos", "0", "info", "--vf", "5", "x"}, 137, "Unrecognized command line option!"},
      {{"-qos", "0", "info", "--vf", "500"}, -1, "Invalid Virtual Fabric number!"},
      {{"-qos", "0", "info", "--vf", "4294967301"}, -1, "Invalid Virtual Fabric number!"},
      {{"-qos", "0", "info", "--xx", "5"}, 137, "Unrecognized command line option '--xx'!"},
      {{"-qos", "0", "info"}, 137, "Unrecognized command line option!"},
      {{"-qos", "0", "--vf", "--vf", "1"}, 134, "Option requires additional input(s)!"},
      {{"-qos", "0", "set"}, 137, "Unrecognized command line option 'set'!"},
      {{"-qos", "0"}, 134, "Option requires additional input(s)!"},
  };
  expect(cases);
  // Parsed once more, since each pass resets the request state and only the last line's flags can
  // be read. --spd selects view type 2.
  EXPECT_EQ(pass({"-qos", "0", "info", "--vp", "all", "--spd"}), 0);
  EXPECT_EQ(g_QoSViewType, 2);
  EXPECT_EQ(bListQoSVirtualPort, 1);
  EXPECT_EQ(pass({"-qos", "0", "info", "--vf", "5"}), 0);
  EXPECT_EQ(bListQoSVirtualFabric, 1);
}

}  // namespace
}  // namespace clitest

namespace clitest {
namespace {

// One dispatch: the flag that names the command, its operation code, the device number (0 for
// none, 5 for one that is not found), the expected answer and the exact calls. An empty list means
// that the request must be refused before it reaches a recorder.
struct Case {
  int* flag;
  int operation;
  int number;
  int result;
  std::vector<std::string> calls;
};

class ConvergedDispatchTest : public ConvergedTest {
 protected:
  void expect(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      EXPECT_EQ(dispatch(c.flag, c.operation, c.number), c.result) << c.operation;
      // Compares the whole log, so an extra call, a missing one or a changed order fails as surely
      // as a wrong argument.
      EXPECT_EQ(g_seen, c.calls) << c.operation;
    }
  }
  // A request of -fcoe with the parser's numbers.
  int engine(int operation, int port, int lif, int log = -1) {
    InitializeParameters();
    g_seen.clear();
    bAlderDevice = 1;
    bSearchByDevNumber = 1;
    deviceNumber = 1;
    // The engine command keeps its code in a global of its own, not in g_CmdOperation, which is
    // why dispatch() cannot be used for it. The port, LIF and log id are passed as the parser
    // would leave them, with -1 for not given.
    g_AlderOperation = operation;
    g_AlderPortNo = port;
    g_AlderLIFNo = lif;
    g_AlderLogID = log;
    std::strcpy(FileName, "fw.bin");
    return ProcessArg();
  }
  // The switch record as the -sw parser leaves it.
  static void switch_record(int* flag) {
    // Made on the heap because ProcessArg() gives the record up and leaves g_sci null; a local or
    // static record could not be handed over like this. It comes zeroed, so the fields not filled
    // below are empty.
    g_sci = static_cast<SwitchCommandInfo*>(CoreZMalloc(sizeof(SwitchCommandInfo)));
    std::strcpy(g_sci->IPAddress, "10.0.0.1");
    std::strcpy(g_sci->PrevIPAddress, "10.0.0.9");
    std::strcpy(g_sci->UserName, "admin");
    std::strcpy(g_sci->Password, "secret");
    *flag = 1;
  }
  int switch_request(int* flag) {
    InitializeParameters();
    g_seen.clear();
    switch_record(flag);
    return ProcessArg();
  }
};

TEST_F(ConvergedDispatchTest, FcoeEngineRequests) {
  // In the statistics calls the second argument tells ports from LIFs and the third is the number:
  // operation 9 with port 1 gives "eth(port,0,1)", and 10 with LIF 0 gives "eth(port,1,0)".
  // Operations 22 and 23 share one routine and differ in its last argument, 0 for a plain write
  // and 1 for a modifying one.
  const struct {
    int operation;
    int port;
    int lif;
    std::string call;
  } cases[] = {
      {0, 0, -1, "alder_info(port)"},
      {1, 1, -1, "alder_params(port,1)"},
      {2, 0, -1, "alder_set(port,0)"},
      {3, -1, -1, "alder_reset(port)"},
      {4, -1, -1, "alder_fw(port,fw.bin)"},
      {6, -1, -1, "asic(port)"},
      {7, -1, -1, "cpu(port)"},
      {9, 1, -1, "eth(port,0,1)"},
      {10, -1, 0, "eth(port,1,0)"},
      {12, 0, -1, "fc(port,0,0)"},
      {15, -1, 1, "fc(port,1,1)"},
      {17, 1, -1, "nsl(port,1)"},
      {19, -1, -1, "log_list(port)"},
      {21, -1, -1, "read(port,256,64)"},
      {22, -1, -1, "write(port,256,64,0)"},
      {23, -1, -1, "write(port,256,64,1)"},
      {24, -1, -1, "panic(port)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engine(c.operation, c.port, c.lif), 0) << c.operation;
    EXPECT_EQ(g_seen, std::vector<std::string>{c.call}) << c.operation;
  }
  // Kept out of the table because it alone needs a log id, the fourth argument of engine().
  EXPECT_EQ(engine(20, -1, -1, 7), 0);
  EXPECT_EQ(g_seen, std::vector<std::string>{"log(port,7)"});
  // Outside the table: disabled, after the lookup found the port.
  out_->text();
  EXPECT_EQ(engine(5, -1, -1), 136);
  EXPECT_TRUE(g_seen.empty());
  EXPECT_THAT(out_->text(), HasSubstr("Option is currently disabled!"));
  EXPECT_EQ(engine(-1, -1, -1), 136);
  // A port that is not there.
  InitializeParameters();
  // Written out by hand because engine() fixes the device number at 1. Operation 0 is valid, so
  // the answer 8 can come only from the lookup.
  bAlderDevice = 1;
  bSearchByDevNumber = 1;
  deviceNumber = 5;
  g_AlderOperation = 0;
  EXPECT_EQ(ProcessArg(), 8);
}

TEST_F(ConvergedDispatchTest, ConvergedAdapterRequests) {
  // Two pairs share a routine and differ in one argument: 24 and 25 give dcbx with 0 and 1, and 34
  // and 35 give the feature change with 0 and 1. Operation 20 asks for the version before it
  // saves. With g_k7x at 0, request 27 is refused with 7 although the port is found.
  const std::vector<Case> cases = {
      {&bEbbardCmdOp, 18, 1, 0, {"cna_info(port)"}},
      {&bEbbardCmdOp, 19, 1, 0, {"mpi(port,cfg.dat)"}},
      // Every adapter: no lookup, the MPI region 0x41.
      {&bEbbardCmdOp, 19, 0, 0, {"mpi_all(65,cfg.dat)"}},
      {&bEbbardCmdOp, 18, 0, 130, {}},
      {&bEbbardCmdOp, 20, 1, 0, {"mpi_version(port)", "mpi_save(port,cfg.dat)"}},
      {&bEbbardCmdOp, 21, 1, 0, {"dcb(port,0)"}},
      {&bEbbardCmdOp, 22, 1, 0, {"dcb_set(port,0)"}},
      {&bEbbardCmdOp, 23, 1, 0, {"dce(port)"}},
      {&bEbbardCmdOp, 24, 1, 0, {"dcbx(port,0)"}},
      {&bEbbardCmdOp, 25, 1, 0, {"dcbx(port,1)"}},
      {&bEbbardCmdOp, 27, 1, 7, {}},
      {&bEbbardCmdOp, 30, 1, 134, {}},
      {&bEbbardCmdOp, 116, 1, 0, {"fcf(port)"}},
      {&bEbbardCmdOp, 117, 1, 0, {"fcf_set(port)"}},
      {&bEbbardCmdOp, 26, 1, 136, {}},
      {&bEbbardCmdOp, 18, 5, 8, {}},
      {&bPersonalityChange, 33, 1, 0, {"pc(port)"}},
      {&bPersonalityChange, 33, 0, 0, {"pc_all()"}},
      {&bPersonalityChange, 34, 1, 0, {"pc_set(port,0)"}},
      {&bPersonalityChange, 35, 0, 0, {"pc_set_all(1)"}},
      {&bPersonalityChange, 36, 1, 136, {}},
      {&bPersonalityChange, 33, 5, 8, {}},
  };
  expect(cases);
  // The same request 27 that answered 7 above now reaches its routine, so the adapter kind was
  // what stopped it. Operation 32 is still refused with 7.
  g_k7x = 1;
  expect({
      {&bEbbardCmdOp, 27, 1, 0, {"brd(port,cfg.dat)"}},
      {&bEbbardCmdOp, 28, 1, 0, {"brd_save(port,cfg.dat)"}},
      {&bEbbardCmdOp, 29, 1, 0, {"iscsi(port,cfg.dat)"}},
      {&bEbbardCmdOp, 31, 1, 0, {"iscsi_fd(port,cfg.dat)"}},
      {&bEbbardCmdOp, 32, 1, 7, {}},
  });
}

TEST_F(ConvergedDispatchTest, ConvergedPortNumberAndRefusal) {
  // The second port of its adapter works on DCB port 1.
  g_index = 2;
  EXPECT_EQ(dispatch(&bEbbardCmdOp, 21), 0);
  EXPECT_EQ(g_seen, std::vector<std::string>{"dcb(port,1)"});
  EXPECT_EQ(g_AlderPortNo, 1);
  // A port outside the adapter list keeps port 0.
  g_index = 0;
  EXPECT_EQ(dispatch(&bEbbardCmdOp, 22), 0);
  EXPECT_EQ(g_seen, std::vector<std::string>{"dcb_set(port,0)"});

  // An unsupported adapter: its instance and display model are named.
  g_supported = 0;
  out_->text();
  EXPECT_EQ(dispatch(&bEbbardCmdOp, 18), 7);
  EXPECT_TRUE(g_seen.empty());
  EXPECT_THAT(out_->text(), HasSubstr("Option is unsupported with selected HBA (Instance 1 - ZV8152)!"));
  // The refusal is not the same for every request: 24 on an unsupported adapter answers 134, where
  // 18 and 23 answer 7.
  EXPECT_EQ(dispatch(&bEbbardCmdOp, 24), 134);
  // The model field is unchanged, yet the message now says ZV8152-S: the displayed name also
  // depends on these two subsystem ids.
  port_.DeviceChipProperty.SubVendorID = 0x1E5A;
  port_.DeviceChipProperty.SubSystemID = 0x0170;
  EXPECT_EQ(dispatch(&bEbbardCmdOp, 23), 7);
  EXPECT_THAT(out_->text(), HasSubstr("(Instance 1 - ZV8152-S)!"));
}

TEST_F(ConvergedDispatchTest, SwitchRequestsScanAndReleaseTheRecord) {
  EXPECT_EQ(switch_request(&bGetSwitchInfo), 0);
  // The full order when scanning was off: ask, switch it on, refresh the devices, build the switch
  // list, show, switch scanning off, free the list. The display needs the list, so the release has
  // to come last.
  EXPECT_EQ(g_seen, (std::vector<std::string>{"scanning?", "scanning(1)", "refresh()", "switches()",
                                              "show(10.0.0.1,admin)", "scanning(0)", "free_switches()"}));
  EXPECT_EQ(g_sci, nullptr);
  EXPECT_THAT(out_->text(), HasSubstr("Scanning FC/FCoE HBAs and Devices. This process may take several minutes..."));

  // Already scanning: no refresh, and scanning off afterwards all the same.
  g_scanning = 1;
  EXPECT_EQ(switch_request(&bGetSwitchInfo), 0);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"scanning?", "switches()", "show(10.0.0.1,admin)", "scanning(0)",
                                              "free_switches()"}));

  // XML: no scanning line, the report writes its own document.
  g_scanning = 0;
  out_->text();
  // Spelled out instead of calling switch_request(), because the XML flag has to be set between
  // the reset and the dispatch.
  InitializeParameters();
  g_seen.clear();
  switch_record(&bGetSwitchInfo);
  bXmlOutPut = 1;
  const std::string before = out_->text();
  EXPECT_EQ(ProcessArg(), 0);
  bXmlOutPut = 0;
  // The fifth call, after the question, the switching on, the refresh and the list. The final 1 is
  // the argument that asks the report for its own document.
  EXPECT_EQ(g_seen[4], "xml_show(10.0.0.1,admin,1)");
  // The recorders print nothing, so unchanged output proves that the scanning notice was held
  // back; it would spoil the XML.
  EXPECT_EQ(out_->text(), before);

  // A failed step of the scan leaves the display's status as the result.
  g_answer = 3;
  // All rec() routines now answer 3. Switching scanning on fails, so the refresh and the list are
  // skipped, but the switch is still shown and both closing steps still run.
  EXPECT_EQ(switch_request(&bGetSwitchInfo), 3);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"scanning?", "scanning(1)", "show(10.0.0.1,admin)", "scanning(0)",
                                              "free_switches()"}));
  g_answer = 0;
}

TEST_F(ConvergedDispatchTest, SwitchAddressAndPasswordChanges) {
  EXPECT_EQ(switch_request(&bSetSwitchIP), 0);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"scanning?", "scanning(1)", "refresh()", "switches()",
                                              "query(10.0.0.9,admin)", "set_ip(66)", "scanning(0)",
                                              "free_switches()"}));
  EXPECT_EQ(g_sci, nullptr);
  // The switch does not answer: 531, and the record and list released.
  g_query = 1;
  // The failed query stops the request before set_ip, since the switch's WWN is not to be relied
  // on then. The closing steps run just as after a success.
  EXPECT_EQ(switch_request(&bSetSwitchIP), 531);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"scanning?", "scanning(1)", "refresh()", "switches()",
                                              "query(10.0.0.9,admin)", "scanning(0)", "free_switches()"}));
  EXPECT_EQ(g_sci, nullptr);

  // g_scanning is 0 here, yet no scan is started: unlike the two requests above, a password change
  // goes straight to building the switch list. Scanning is still switched off at the end.
  EXPECT_EQ(switch_request(&bSetSwitchPassword), 0);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"scanning?", "switches()", "set_password()", "scanning(0)",
                                              "free_switches()"}));
  EXPECT_EQ(g_sci, nullptr);

  // The driver refusal releases the record too.
  g_ioctl = 1;
  EXPECT_EQ(switch_request(&bGetSwitchInfo), 120);
  // The driver is checked first: not even the scanning question is asked, and the closing steps
  // are not needed because nothing was started.
  EXPECT_TRUE(g_seen.empty());
  EXPECT_EQ(g_sci, nullptr);
}

TEST_F(ConvergedDispatchTest, TopologyVirtualPortsAndExitCodes) {
  const std::vector<Case> cases = {
      {&bGetTopology, 0, 0, 0, {"topology(0)"}},
      {&bVirtualPortOption, 100, 1, 0, {"vp_list(port)"}},
      {&bVirtualPortOption, 101, 1, 0, {"vp_create(port)"}},
      {&bVirtualPortOption, 102, 1, 0, {"vp_delete(port)"}},
      {&bVirtualPortOption, 100, 5, 8, {}},
      {&bGetExitCode, 0, 0, 0, {"exit_codes()"}},
  };
  expect(cases);
  // A virtual port is refused before its code is looked at.
  zvcli::EngineRoutines e = zvcli::engine_routines();
  e.is_virtual_port = [](const SDMDevice*) { return 1; };
  zvcli::set_engine_routines(&e);
  // 999 is no known operation, so the answer 286 shows that the virtual-port check comes before
  // the operation is looked at.
  EXPECT_EQ(dispatch(&bVirtualPortOption, 999), 286);
  EXPECT_TRUE(g_seen.empty());
  // A driver without virtual-port support refuses create and delete.
  e.is_virtual_port = [](const SDMDevice*) { return 0; };
  zvcli::set_engine_routines(&e);
  zvcli::ConvergedRoutines r = zvcli::converged_routines();
  // Only this one answer changes; the other recorders stay. Creating a port now ends with 120,
  // while listing, which needs no such support, still works.
  r.vport_supports_driver = [] { return 0; };
  zvcli::set_converged_routines(&r);
  EXPECT_EQ(dispatch(&bVirtualPortOption, 101), 120);
  EXPECT_EQ(dispatch(&bVirtualPortOption, 100), 0);
  // This refusal is broader than the one above: the list request that has just succeeded is now
  // refused too, and so is the topology.
  g_ioctl = 1;
  EXPECT_EQ(dispatch(&bVirtualPortOption, 100), 120);
  EXPECT_EQ(dispatch(&bGetTopology, 0, 0), 120);
  // dispatch() empties the log each time, so this speaks for the last request, the topology one.
  EXPECT_TRUE(g_seen.empty());
}

// Bind and unbind have nothing to do on the command line: no routine runs,
// the user is told so, and the answer is 134.
TEST_F(ConvergedDispatchTest, VirtualFabricBindingsDoNothing) {
  for (const int operation : {103, 104}) {
    // Both rounds print the same message. Without this mark the second round would be satisfied by
    // the text of the first.
    const std::string before = out_->text();
    InitializeParameters();
    // Fills the virtual-port options as the parser would, with request 4 for operation 103 and 5
    // for 104. It is an ASSERT because the dispatch below proves nothing if the options were not
    // taken.
    ASSERT_EQ(ParseVportParametersEx(operation == 103 ? 4 : 5, "21-00-00-00-00-00-00-09", "2"), 0);
    g_seen.clear();
    bVirtualPortOption = 1;
    bSearchByDevNumber = 1;
    deviceNumber = 1;
    g_CmdOperation = operation;
    EXPECT_EQ(ProcessArg(), 134) << operation;
    EXPECT_TRUE(g_seen.empty()) << operation;
    EXPECT_THAT(out_->text().substr(before.size()),
                HasSubstr("Binding virtual ports to virtual fabrics is not available from the command line!"));
  }
  // No routine ran to use up the parsed options, so they are released here.
  FreeUserVportOptions();
}

// -qos works on a physical port named by the command: the parsed request
// picks the routine; a request that names none is refused.
TEST_F(ConvergedDispatchTest, QosRequests) {
  struct QosCase {
    int* request;
    int number;
    bool virtual_port;
    int result;
    std::vector<std::string> calls;
  };
  // A target for the row that names no request: the loop can write its 1 through the pointer as
  // for the others, and no request flag of the program is touched, which leads to 136.
  int none = 0;
  const QosCase cases[] = {
      {&bUpdateQoSVirtualPort, 1, false, 0, {"qos_vp(port)"}},
      {&bUpdateQoSVirtualFabric, 1, false, 0, {"qos_vf(port)"}},
      {&bListQoSVirtualPort, 1, false, 0, {"qos_vp_info(port)"}},
      {&bListQoSVirtualFabric, 1, false, 0, {"qos_vf_info(port)"}},
      {&none, 1, false, 136, {}},
      {&bListQoSVirtualPort, 5, false, 8, {}},
      {&bUpdateQoSVirtualPort, 1, true, 286, {}},
  };
  zvcli::EngineRoutines e = zvcli::engine_routines();
  for (const QosCase& c : cases) {
    // Static because the lambda below captures nothing and can read only a variable that outlives
    // the round; it is set anew for each row.
    static bool virtual_port;
    virtual_port = c.virtual_port;
    e.is_virtual_port = [](const SDMDevice*) { return virtual_port ? 1 : 0; };
    zvcli::set_engine_routines(&e);
    // The reset comes before the flags, and it also clears the request flag of the previous row,
    // so each row asks for one thing only.
    InitializeParameters();
    g_seen.clear();
    bQoS = 1;
    *c.request = 1;
    bSearchByDevNumber = 1;
    deviceNumber = c.number;
    EXPECT_EQ(ProcessArg(), c.result) << c.number;
    EXPECT_EQ(g_seen, c.calls) << c.number;
  }
}

TEST_F(ConvergedDispatchTest, EndToEndWords) {
  // The words of a whole command line reach their routines; an unknown
  // -fcoe request word reaches the dispatcher disabled.
  EXPECT_EQ(run({"-fcoe", "1", "--mon", "--fc", "--lif1"}), 0);
  EXPECT_EQ(g_seen, std::vector<std::string>{"fc(port,1,1)"});
  // run() does not empty the log, so it is cleared by hand. Otherwise the call recorded above
  // would make the refused command look as if it had reached a routine.
  g_seen.clear();
  // The second pass alone answers 0 for an unknown request word. Only the whole run shows the
  // refusal, because the dispatcher finds no operation code and ends with 136.
  EXPECT_EQ(run({"-fcoe", "1", "--bogus"}), 136);
  EXPECT_TRUE(g_seen.empty());
  EXPECT_EQ(run({"-cna", "1", "--geninfo"}), 0);
  EXPECT_EQ(g_seen, std::vector<std::string>{"cna_info(port)"});
  g_seen.clear();
  EXPECT_EQ(run({"-pc", "1", "--info"}), 0);
  EXPECT_EQ(g_seen, std::vector<std::string>{"pc(port)"});
}

}  // namespace
}  // namespace clitest
