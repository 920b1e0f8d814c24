// The persistent binding, selective LUN, boot device and persistent LUN name
// commands of the second pass (-p -m -e -pl) and the dispatch of the binding,
// LUN, boot, driver setting, LED, beacon, alias, link-speed and LUN name
// requests, with recorders in place of the lists and the routines they reach.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/bindingroutines.h"
#include "cli/clparser.h"
#include "cli/clprocessor.h"
#include "cli/nvramparams.h"
#include "cli/request.h"
#include "cli/startup.h"
#include "cli_fixture.h"
#include "core/prefs.h"
#include "fcmodel/devicedb.h"
#include "targets/bindlists.h"

using ::testing::HasSubstr;

namespace clitest {
namespace {

// The recorders capture nothing, so whatever they log and whatever they answer goes through these
// globals. SetUp puts each one back to its default before a test; a test then changes the answer
// it wants and compares g_seen with the exact sequence of calls, so order, arguments and absent
// calls are all checked at once.
std::vector<std::string> g_seen;  // what the recorders saw, as "name(args)"
int g_answer = 0;                 // what every recorded routine answers
int g_list = 0;                   // what the binding entry list answers
int g_failover = 0;               // the failover configuration's answer
int g_bind_status = 0;            // the binding-mode query's status
int g_bind_flag = 1;              // the flag it writes on success
int g_update = 0;                 // the binding entries check's answer
int g_beacon_flag = 0;            // the beacon flag update's answer
int g_driver = 0;                 // 1: the sysfs driver test says yes
int g_vmware = 0;                 // 1: the VMware driver test says yes
int g_k7x = 0;
int g_cedar = 0;
int g_current_bp = 0;  // the port's BindPortID
int g_bound = 0;       // persistent device count

// Writes upper-case pairs joined by dashes, so the name 20-00-00-24-ff-00-00-0a from the command
// line appears as 20-00-00-24-FF-00-00-0A in the log. The four-byte buffer just holds a dash, two
// digits and the terminator.
std::string hex(const unsigned char* b, int n) {
  std::string s;
  char t[4];
  for (int i = 0; i < n; ++i) {
    std::snprintf(t, sizeof t, i ? "-%02X" : "%02X", b[i]);
    s += t;
  }
  return s;
}
// Logs the call and hands back g_answer, so a recorder can be a single return statement. Recorders
// that need an answer of their own push to g_seen directly, which lets a test fail one step of a
// request while the others still succeed.
int rec(const std::string& call) {
  g_seen.push_back(call);
  return g_answer;
}
// Turns the pointer into a word, so the expected logs need no addresses: "port" for the fixture's
// adapter, "null" for a request that names no single adapter, and "other" for a pointer that
// should not turn up.
std::string dev(SDMDevice* d) { return d == g_found && d != nullptr ? "port" : d == nullptr ? "null" : "other"; }
std::string num(int v) { return std::to_string(v); }

// The table starts zeroed, so a routine without a recorder below stays null. The mode,
// adapter-kind and requested-setting queries answer without logging; the expected call lists
// therefore don't mention them.
zvcli::BindingRoutines recorders() {
  zvcli::BindingRoutines b{};
  b.detect_failover_config = [] {
    g_seen.push_back("failover()");
    return g_failover;
  };
  // Like a failing query, it leaves the flag alone when the status is not 0. The caller's own
  // starting value then decides the binding mode, which the tests see as update(port,1) even while
  // g_bind_flag is 0.
  b.is_bind_by_port_name = [](SDMDevice*, int* flag) {
    if (g_bind_status == 0) *flag = g_bind_flag;
    return g_bind_status;
  };
  b.display_target_binding = [](SDMDevice* d) { return rec("view_binding(" + dev(d) + ")"); };
  b.unbind_all_targets_all = [](int s) { return rec("unbind_all_all(" + num(s) + ")"); };
  b.unbind_all_targets = [](SDMDevice* d, int s) { return rec("unbind_all(" + dev(d) + "," + num(s) + ")"); };
  b.unbind_single_target = [](SDMDevice* d, const std::uint8_t* n) {
    return rec("unbind(" + dev(d) + "," + hex(n, 8) + ")");
  };
  b.auto_bind_all = [] { return rec("auto_all()"); };
  b.auto_bind = [](SDMDevice* d) { return rec("auto(" + dev(d) + ")"); };
  // Answers with g_update, not g_answer, so that the check of the entries and the save that
  // follows can fail independently.
  b.update_binding_entries = [](SDMDevice* d, int m) {
    g_seen.push_back("update(" + dev(d) + "," + num(m) + ")");
    return g_update;
  };
  b.save_target_data = [](SDMDevice* d, int s) { return rec("save(" + dev(d) + "," + num(s) + ")"); };
  b.lun_data_all = [](SDMDevice* d) { return rec("luns(" + dev(d) + ")"); };
  b.lun_data_one = [](SDMDevice* d, const std::uint8_t* n, const std::uint8_t* p, std::uint16_t l) {
    return rec("lun(" + dev(d) + "," + hex(n, 8) + "," + hex(p, 8) + "," + num(l) + ")");
  };
  b.save_lun_list = [](SDMDevice* d) { return rec("save_luns(" + dev(d) + ")"); };
  // Logs only the port name and the select value; the node name is accepted and ignored, so the
  // tests don't pin it down.
  b.save_lun_target = [](SDMDevice* d, const std::uint8_t*, const std::uint8_t* p, int s) {
    return rec("save_target_luns(" + dev(d) + "," + hex(p, 8) + "," + num(s) + ")");
  };
  b.save_lun_all = [](SDMDevice* d, int s) { return rec("save_all_luns(" + dev(d) + "," + num(s) + ")"); };
  b.set_boot_devices = [](SDMDevice* d) { return rec("set_boot(" + dev(d) + ")"); };
  b.clear_boot_devices = [](SDMDevice* d) { return rec("clear_boot(" + dev(d) + ")"); };
  b.set_auto_boot_devices = [](SDMDevice* d) { return rec("auto_boot(" + dev(d) + ")"); };
  b.view_all_boot_devices = [] { return rec("view_all_boot()"); };
  b.view_boot_devices = [](SDMDevice* d) { return rec("view_boot(" + dev(d) + ")"); };
  // One routine serves codes 40, 41 and 121, so the global operation code is logged as well;
  // without it the three requests would look the same.
  b.set_selectable_boot = [](SDMDevice* d) { return rec("selectable(" + dev(d) + "," + num(g_CmdOperation) + ")"); };
  b.get_feature_list = [](SDMDevice* d) { return rec("get_features(" + dev(d) + ")"); };
  b.set_feature_list = [](SDMDevice* d) { return rec("set_features(" + dev(d) + ")"); };
  // The logged number is the setting asked for, and the answer is the adapter's present
  // BindPortID. Since requested_feature answers 1 for "BP" every time, changing g_current_bp is
  // what makes the request a real switch or no change.
  b.get_feature_config = [](SDMDevice*, int f) {
    g_seen.push_back("feature(" + num(f) + ")");
    return g_current_bp;
  };
  // The request always turns BindPortID on.
  b.requested_feature = [](const char* name) { return std::strcmp(name, "BP") == 0 ? 1 : -1; };
  // The answer is the number of persistent devices, which decides whether the driver setting
  // request has anything to unbind.
  b.load_persistent_devices = [] {
    g_seen.push_back("load_devices()");
    return g_bound;
  };
  b.free_persistent_devices = [] { g_seen.push_back("free_devices()"); };
  b.display_beacon = [](SDMDevice* d) { return rec("led(" + dev(d) + ")"); };
  b.set_beacon = [](SDMDevice* d) { return rec("set_led(" + dev(d) + ")"); };
  // Has its own answer so that a failed flag update can be told from a failed beacon thread; with
  // g_beacon_flag at 17 the thread must not be started.
  b.update_target_beacon_flag = [](SDMDevice* d) {
    g_seen.push_back("beacon_flag(" + dev(d) + ")");
    return g_beacon_flag;
  };
  b.start_target_beacon = [](SDMDevice* d) { return rec("beacon_thread(" + dev(d) + ")"); };
  b.display_alias = [](SDMDevice* d, int t) { return rec("alias(" + dev(d) + "," + num(t) + ")"); };
  b.update_alias = [](SDMDevice* d, const char* a, int t) {
    return rec("set_alias(" + dev(d) + "," + a + "," + num(t) + ")");
  };
  b.is_k7x = [](const SDMDevice*) { return g_k7x; };
  b.is_cedar = [](const SDMDevice*) { return g_cedar; };
  b.display_all_target_info = [](int v) { return rec("all_targets(" + num(v) + ")"); };
  b.display_targets_by_number = [](int n, int v) { return rec("targets(" + num(n) + "," + num(v) + ")"); };
  b.display_specific_target = [](SDMDevice* d, const std::uint8_t* w, int k, int v) {
    return rec("target(" + dev(d) + "," + hex(w, 8) + "," + num(k) + "," + num(v) + ")");
  };
  b.set_speed_all_targets_all = [] { return rec("speed_all_all()"); };
  b.set_speed_all_targets = [](SDMDevice* d) { return rec("speed_all(" + dev(d) + ")"); };
  b.set_speed_selected_targets = [](SDMDevice* d) { return rec("speed(" + dev(d) + ")"); };
  b.display_udev_names = [](SDMDevice* d) { return rec("udev_names(" + dev(d) + ")"); };
  b.display_udev_name = [](SDMDevice* d, int t, int l) { return rec("udev_name(" + dev(d) + "," + num(t) + "," + num(l) + ")"); };
  b.set_udev_names = [](SDMDevice* d) { return rec("udev_set(" + dev(d) + ")"); };
  b.delete_udev_name = [](SDMDevice* d, const char* n) { return rec("udev_del(" + dev(d) + "," + n + ")"); };
  return b;
}

// One row of a parser table, run by expect_cases. The flags in set must end up as 1 and those in
// clear as 0; flags in neither list are not checked. An empty calls list is a real expectation:
// nothing may have been queued.
struct ParseCase {
  std::vector<std::string> words;
  int result;
  const char* status;  // the status text ("" none)
  std::vector<int*> set;
  std::vector<int*> clear;
  int operation;                  // -1 not looked at
  std::vector<std::string> calls;  // the list entries queued
};

class BindingTest : public CommandLineTest {
 protected:
  // The base fixture is set up first, because the engine table copied below and the menu entries
  // saved below are taken as it leaves them. Recorders go in last, over that state.
  void SetUp() override {
    CommandLineTest::SetUp();
    g_seen.clear();
    g_answer = 0;
    g_list = 0;
    g_failover = 0;
    g_bind_status = 0;
    g_bind_flag = 1;
    g_update = 0;
    g_beacon_flag = 0;
    g_driver = 0;
    g_vmware = 0;
    g_k7x = 0;
    g_cedar = 0;
    g_current_bp = 0;
    g_bound = 0;
    // Beyond clearing old values, this supplies the terminator of the model name, since the copy
    // below moves six characters and no null byte.
    std::memset(&port_, 0, sizeof port_);
    // This port name is expected later in two forms: in the text of a failed save (WWPN
    // 21-00-00-00-00-00-00-01) and as the second way to name the adapter in the link speed test.
    const unsigned char w[8] = {0x21, 0, 0, 0, 0, 0, 0, 1};
    std::memcpy(port_.DevicePortProperty.WWN, w, 8);
    std::memcpy(port_.DeviceNodeProperty.Model, "ZV2562", 6);
    // The one adapter is number 1, so words naming 1 reach it, while 5 and 9 name no adapter and
    // serve as the not-found cases, answered with 8.
    port_.DeviceNumber = 1;
    g_found = &port_;
    // Works on a copy of the current table and replaces some rows, so the rest keep the routines
    // the base fixture put there.
    zvcli::EngineRoutines r = zvcli::engine_routines();
    // Logs through rec but returns g_list. A refused binding entry can thus be tested on its own,
    // and a test may set g_answer to make the save fail without the parser stopping earlier at
    // this entry.
    r.add_target_item = [](const unsigned char* n, const unsigned char* p, const unsigned char* id, int t, int) {
      rec("pb(" + hex(n, 8) + "," + hex(p, 8) + "," + hex(id, 3) + "," + num(t) + ")");
      return g_list;
    };
    r.add_lun_item = [](const unsigned char*, const unsigned char* p, int l, int s, int) {
      return rec("sl(" + hex(p, 8) + "," + num(l) + "," + num(s) + ")");
    };
    // The order in the log is node name, port name, target number, LUN, boot slot, and a last
    // value that is 1 for an entry being set and 0 for one being cleared.
    r.add_boot_device = [](const unsigned char* n, const unsigned char* p, short t, short l, int k, int o, int) {
      return rec("boot(" + hex(n, 8) + "," + hex(p, 8) + "," + num(t) + "," + num(l) + "," + num(k) + "," + num(o) +
                 ")");
    };
    // Only logs the item and stores nothing, so a later step of the same command finds no queued
    // name to work from.
    r.create_udev_item = [](short t, short l, const char* n) {
      return rec("udev(" + num(t) + "," + num(l) + "," + n + ")");
    };
    r.free_target_items = [] { g_seen.push_back("free_targets()"); };
    r.free_lun_items = [] { g_seen.push_back("free_luns()"); };
    r.free_boot_devices = [] { g_seen.push_back("free_boot()"); };
    r.detect_sysfs_driver = [] { return g_driver; };
    r.detect_ioctl_module_driver = [] { return 0; };
    r.detect_vmware_driver = [] { return g_vmware; };
    r.is_virtual_port = [](const SDMDevice*) { return 0; };
    r.add_user_feature_config = [](const char* n, int v) { return rec("queue(" + std::string(n) + "," + num(v) + ")"); };
    zvcli::set_engine_routines(&r);
    const zvcli::BindingRoutines b = recorders();
    zvcli::set_binding_routines(&b);
    // Menu entries 1 to 3 are global and are overwritten next. They are kept here for TearDown, or
    // the changes would leak into other tests in the same program.
    for (int i = 0; i < 3; ++i) saved_[i] = ParserConfig[1 + i];
    enable(1, "ENABLE_TARGET_PERSISTENT_BINDING");
    enable(2, "ENABLE_SELECTIVE_LUNS");
    enable(3, "ENABLE_TARGET_LINK_SPEED");
  }
  // Undoes the changes to global state before the base fixture is torn down: the menu entries, the
  // binding table, and the IA-64 flag, which the boot device test turns on.
  void TearDown() override {
    for (int i = 0; i < 3; ++i) ParserConfig[1 + i] = saved_[i];
    zvcli::set_binding_routines(nullptr);
    g_bIsIA64Host = 0;
    CommandLineTest::TearDown();
  }
  // Wipes the whole entry before filling it, so no field of the earlier entry survives. An entry
  // left zeroed closes its command, as the end of PersistentBindingWords shows with result 136.
  static void enable(int i, const char* name) {
    std::memset(&ParserConfig[i], 0, sizeof ParserConfig[i]);
    std::snprintf(ParserConfig[i].CL_Name, sizeof ParserConfig[i].CL_Name, "%s", name);
    ParserConfig[i].CL_UserValue = 1;
  }

  // The second pass over the words (the command word first).
  int pass(std::vector<std::string> words) {
    // The parser leaves its results in globals, so each pass starts from a reset. The log is
    // cleared after it, so that only calls made by the pass itself are compared.
    InitializeParameters();
    InitializeParamTable();
    g_seen.clear();
    return second_pass_over(std::move(words));
  }
  // Runs each row from a fresh reset, so the rows don't depend on their order. A result other than
  // 0 must also raise bParseErr. The checks don't stop the loop, and the joined words in each
  // message tell which row failed.
  void expect_cases(const std::vector<ParseCase>& cases) {
    for (const ParseCase& c : cases) {
      std::string name;
      for (const std::string& w : c.words) name += w + " ";
      EXPECT_EQ(pass(c.words), c.result) << name;
      if (c.result != 0) EXPECT_TRUE(bParseErr) << name;
      EXPECT_STREQ(g_statusMsg, c.status) << name;
      for (int* f : c.set) EXPECT_EQ(*f, 1) << name;
      for (int* f : c.clear) EXPECT_EQ(*f, 0) << name;
      if (c.operation != -1) EXPECT_EQ(g_CmdOperation, c.operation) << name;
      EXPECT_EQ(g_seen, c.calls) << name;
    }
  }
  // One request with its flags set as the parser leaves them.
  int dispatch(const std::vector<int*>& flags, int operation = 0) {
    // The flags are set after the reset, or they would be lost. The device number is filled in as
    // 1, but a request that needs the adapter must still list bSearchByDevNumber among its flags.
    InitializeParameters();
    g_seen.clear();
    for (int* f : flags) *f = 1;
    deviceNumber = 1;
    g_CmdOperation = operation;
    return ProcessArg();
  }
  // Takes the whole way from words to request, so the log holds the parser's calls as well: a
  // binding entry gives "pb(...)" first and "failover()" after it.
  int dispatch_words(const std::vector<std::string>& words) {
    g_seen.clear();
    return run(words);
  }

  CLParserConfig saved_[3];
  SDMDevice port_{};
};

constexpr const char* kMissing = "Option requires additional input(s)!";
constexpr const char* kNode = "20-00-00-24-ff-00-00-0a";
constexpr const char* kPort = "21-00-00-24-ff-00-00-0a";

TEST_F(BindingTest, PersistentBindingWords) {
  // Explicit entries come in groups of node name, port name, port ID and target number. In the
  // last row eight words make two groups: 010203 with 5 is queued as 01-02-03,5, then 0a0b0c with
  // 6 as 0A-0B-0C,6. Three words of a group are too few and give 134 with nothing queued.
  expect_cases({
      {{"-p", "all", "view"}, 0, "", {&bPersistentBinding, &bViewPersistentBinding, &bAllHBA}, {}, -1, {}},
      // Entries name one port: a parse error without a text, the usage follows.
      {{"-p", "all", kNode, kPort, "010203", "5"}, 134, "", {&bSetPersistentBinding}, {}, -1, {}},
      {{"-p", "0", "remove"}, 134, kMissing, {&bRemovePersistentBinding}, {}, -1, {}},
      {{"-p", "0", "unbind", "all"}, 0, "", {&bRemovePersistentBinding, &bAllTarget}, {}, -1, {}},
      {{"-p", "0", "remove", kNode}, 0, "", {&bRemovePersistentBinding}, {&bAllTarget}, -1, {}},
      {{"-p", "0", "bind", "x"}, 135, "Unrecognized command line option 'x'!", {}, {&bAutoSetPersistentBinding}, -1, {}},
      {{"-p", "0", "bind", "all"}, 0, "", {&bAutoSetPersistentBinding}, {}, -1, {}},
      {{"-p", "0"}, 134, kMissing, {&bPersistentBinding}, {}, -1, {}},
      {{"-p", "zz", "view"}, 130, "Please specify the HBA instance or WWPN number!", {}, {}, -1, {}},
      {{"-p", "0", kNode, kPort, "010203"}, 134, kMissing, {&bSetPersistentBinding}, {}, -1, {}},
      {{"-p", "0", kNode, kPort, "010203", "5", kNode, kPort, "0a0b0c", "6"},
       0,
       "",
       {&bSetPersistentBinding},
       {},
       -1,
       {"pb(20-00-00-24-FF-00-00-0A,21-00-00-24-FF-00-00-0A,01-02-03,5)",
        "pb(20-00-00-24-FF-00-00-0A,21-00-00-24-FF-00-00-0A,0A-0B-0C,6)"}},
  });
  // The table checks flags only, so this pass shows that the node name itself reaches the global
  // the unbind request reads.
  pass({"-p", "0", "remove", kNode});
  EXPECT_EQ(hex(targetWWNodeName, 8), "20-00-00-24-FF-00-00-0A");
  // An entry the list cannot take is refused, not dropped: the duplicate
  // with its own text, any other failure with its code.
  for (const int answer : {110, 115}) {
    // Makes the list refuse the entry. The parser must return the list's code unchanged and raise
    // the parse error, so that a command never goes on with part of its entries.
    g_list = answer;
    EXPECT_EQ(pass({"-p", "0", kNode, kPort, "010203", "5"}), answer);
    EXPECT_TRUE(bParseErr) << answer;
    EXPECT_STREQ(g_statusMsg, answer == 110 ? "Error: Dupplicate target ID!" : "Unable to update new configuration!");
  }
  // Put back so that the next pass can fail only because of the missing menu entry.
  g_list = 0;
  // A missing menu entry closes the command.
  std::memset(&ParserConfig[1], 0, sizeof ParserConfig[1]);
  EXPECT_EQ(pass({"-p", "0", "view"}), 136);
  EXPECT_EQ(bOptionEnable, 0);
}

TEST_F(BindingTest, SelectiveLunWords) {
  // What follows the LUN number decides the form: "7 view" shows one LUN, "7 1" and "8 0" queue a
  // LUN with its select value, and "7" alone is incomplete. With a second group cut short the
  // result is 134 and the call list is empty, so the complete first group isn't queued either.
  expect_cases({
      {{"-m", "0", "view"}, 0, "", {&bSelectiveLUN, &bViewSelectiveAllLUN}, {}, -1, {}},
      // "select x" names nothing to change and is no error.
      {{"-m", "0", "select", "x"}, 0, "", {}, {&bSelectiveAllLUN, &bUnSelectiveAllLUN}, -1, {}},
      {{"-m", "0", "select", "all"}, 0, "", {&bSelectiveAllLUN}, {&bUnSelectiveAllLUN}, -1, {}},
      {{"-m", "0", "unselect", "all"}, 0, "", {&bUnSelectiveAllLUN}, {&bSelectiveAllLUN}, -1, {}},
      {{"-m", "0", "pick", "all"}, 134, kMissing, {}, {}, -1, {}},
      {{"-m", "0", "select", kNode, kPort}, 0, "", {&bSelectiveTargetLUN}, {}, -1, {}},
      {{"-m", "0", "unselect", kNode, kPort}, 0, "", {&bUnSelectiveTargetLUN}, {}, -1, {}},
      {{"-m", "0", kNode, kPort, "7"}, 134, kMissing, {}, {&bSelectiveTargetLUN}, -1, {}},
      {{"-m", "0", kNode, kPort, "7", "view"}, 0, "", {&bViewSelectiveOneLUN}, {&bSelectiveLUNByList}, -1, {}},
      {{"-m", "0", kNode, kPort, "7", "1", kNode, kPort, "8", "0"},
       0,
       "",
       {&bSelectiveLUNByList},
       {},
       -1,
       {"sl(21-00-00-24-FF-00-00-0A,7,1)", "sl(21-00-00-24-FF-00-00-0A,8,0)"}},
      {{"-m", "0", kNode, kPort, "7", "1", kNode}, 134, kMissing, {&bSelectiveLUNByList}, {}, -1, {}},
      {{"-m", "all", "view"}, 130, "Please specify the HBA instance or WWPN number!", {}, {&bViewSelectiveAllLUN}, -1, {}},
      {{"-m", "0"}, 134, kMissing, {}, {}, -1, {}},
  });
  // The flags alone don't say which LUN is meant; the number and port name must land in the
  // globals that the request passes on.
  pass({"-m", "0", kNode, kPort, "7", "view"});
  EXPECT_EQ(lunID, 7);
  EXPECT_EQ(hex(targetWWPortName, 8), "21-00-00-24-FF-00-00-0A");
  // A refused group shows the command's own text, not the parser's.
  g_answer = 115;
  // Here the list's 115 is turned into 134 with the missing-input text, unlike the binding
  // entries, where the list's own code comes back.
  EXPECT_EQ(pass({"-m", "0", kNode, kPort, "7", "1"}), 134);
  EXPECT_STREQ(g_statusMsg, kMissing);
}

TEST_F(BindingTest, BootDeviceWords) {
  const std::string zero = "00-00-00-00-00-00-00-00";
  // Common start of a cleared entry: both names zero, target 0, LUN 0. Each row adds the slot and
  // the last value, so clear + "3,0)" is slot 3 being cleared and clear + "0,1)" is slot 0 with
  // empty names but set.
  const std::string clear = "boot(" + zero + "," + zero + ",0,0,";
  // The operation column is what the request later acts on: 36 sets devices, 37 clears them, 38
  // boots from the first target found, 39 views, and 40, 41 and 121 go to the selectable-boot
  // routine. "disable all" clears slots 0 to 3 one by one, "alt3" only slot 3, and a target
  // without a slot word goes to slot 0.
  expect_cases({
      {{"-e", "0", "0", "0", "0"}, 0, "", {&bBootDeviceSelection}, {}, 38, {clear + "0,1)"}},
      {{"-e", "0", "disable", "all"},
       0,
       "",
       {},
       {},
       37,
       {clear + "0,0)", clear + "1,0)", clear + "2,0)", clear + "3,0)"}},
      {{"-e", "0", "disable", "alt3"}, 0, "", {}, {}, 37, {clear + "3,0)"}},
      {{"-e", "all", "enable"}, 137, "Unrecognized command line option 'enable'!", {}, {}, -1, {}},
      {{"-e", "all", "view"}, 0, "", {&bAllHBA}, {}, 39, {}},
      {{"-e", "0", "view", "x"}, 137, "Unrecognized command line option!", {}, {}, 39, {}},
      // The LUN word serves as both the target number and the LUN.
      {{"-e", "0", kNode, kPort, "4", "alt2"},
       0,
       "",
       {},
       {},
       36,
       {"boot(20-00-00-24-FF-00-00-0A,21-00-00-24-FF-00-00-0A,4,4,2,1)"}},
      {{"-e", "0", kNode, kPort, "4"},
       0,
       "",
       {},
       {},
       36,
       {"boot(20-00-00-24-FF-00-00-0A,21-00-00-24-FF-00-00-0A,4,4,0,1)"}},
      {{"-e", "0", kNode, kPort}, 134, kMissing, {}, {}, 36, {}},
      // A missing word after the adapter is asked for, never read.
      {{"-e", "all"}, 134, kMissing, {}, {}, -1, {}},
      {{"-e", "0"}, 134, kMissing, {}, {}, -1, {}},
      {{"-e"}, 134, kMissing, {}, {}, -1, {}},
      {{"-e", "zz", "view"}, 135, "Unrecognized command line option 'zz'!", {}, {}, -1, {}},
      {{"-e", "0", "ENABLE"}, 0, "", {}, {}, 40, {}},
      {{"-e", "0", "enable", "FB"}, 0, "", {}, {}, 121, {}},
      {{"-e", "0", "enable", "x"}, 137, "Unrecognized command line option!", {}, {}, -1, {}},
      {{"-e", "0", "disable"}, 0, "", {}, {}, 41, {}},
      {{"-e", "0", "disable", "FabricAssignBootLun"}, 0, "", {}, {}, 121, {}},
      {{"-e", "0", "disable", "x"}, 137, "Unrecognized command line option 'x'!", {}, {}, -1, {}},
      {{"-e", "0", "disable", "prim", "x"}, 137, "Unrecognized command line option!", {}, {}, -1, {}},
  });
  // The settings the selectable-boot forms queue.
  pass({"-e", "0", "enable"});
  // "enable" and "disable" carry the same setting with 1 and 0, so both passes must leave a queued
  // value; a 0 is a real entry and not the same as none.
  EXPECT_EQ(RetrieveValueFromUserNVRAMConfig("ES"), 1);
  pass({"-e", "0", "disable"});
  EXPECT_EQ(RetrieveValueFromUserNVRAMConfig("ES"), 0);
  pass({"-e", "0", "enable", "FabricAssignBootLun"});
  EXPECT_EQ(RetrieveValueFromUserNVRAMConfig("FB"), 1);
  // -1 is the answer for a setting that isn't queued. The pass before queued ES, so this also
  // shows that the reset dropped it and that the FabricAssignBootLun form doesn't add it.
  EXPECT_EQ(RetrieveValueFromUserNVRAMConfig("ES"), -1);
}

TEST_F(BindingTest, LunNameWords) {
  // Operation 0 shows all names, 1 one name, 2 sets and 3 deletes. Showing one name queues an item
  // too, with "####" in place of a name. Set and delete take groups of target, LUN and name, so
  // six words after --del queue two items.
  expect_cases({
      {{"-pl", "0", "--info"}, 0, "", {&bUdevDeviceName}, {}, 0, {}},
      {{"-pl", "0", "--info", "1"}, 137, "Unrecognized command line option!", {}, {}, -1, {}},
      {{"-pl", "0", "--info", "1", "2"}, 0, "", {}, {}, 1, {"udev(1,2,####)"}},
      {{"-pl", "0", "--set", "1", "2", "name"}, 0, "", {}, {}, 2, {"udev(1,2,name)"}},
      {{"-pl", "0", "--set", "1", "2"}, 137, "Unrecognized command line option!", {}, {}, 2, {}},
      {{"-pl", "0", "--del", "1", "2", "a", "3", "4", "b"}, 0, "", {}, {}, 3, {"udev(1,2,a)", "udev(3,4,b)"}},
      {{"-pl", "0", "--rename"}, 137, "Unrecognized command line option '--rename'!", {}, {}, -1, {}},
      {{"-pl", "0"}, 134, kMissing, {}, {}, -1, {}},
  });
}

TEST_F(BindingTest, DriverRefusalComesFirst) {
  g_driver = 1;
  // Even a port that matches no adapter is refused for the driver.
  for (int* flag : {&bPersistentBinding, &bSelectiveLUN, &bGetFeatures, &bSetFeatures}) {
    // Each flag is tried alone; without the reset the flags of earlier rounds would still be on
    // and could cause the refusal instead.
    InitializeParameters();
    g_seen.clear();
    *flag = 1;
    bSearchByDevNumber = 1;
    // No adapter has this number. A request that looked for the adapter first would answer 8, so a
    // result of 120 proves that the driver test comes before the lookup.
    deviceNumber = 9;
    EXPECT_EQ(ProcessArg(), 120);
    EXPECT_TRUE(g_seen.empty());
  }
  EXPECT_THAT(out_->text(), HasSubstr("This feature is not supported with current driver!"));
}

TEST_F(BindingTest, FailoverCheck) {
  // 1 means a failover driver is in use and is refused with 126. The other two values, one
  // positive and one negative, stand for a check that itself failed and must both end in 114.
  struct Case {
    int failover;
    int result;
    const char* text;
  } cases[] = {
      {1, 126, "Option is unsupported with failover driver!"},
      {2, 114, "Unable to read persistent data from persistent storage!"},
      {-1, 114, "Unable to read persistent data from persistent storage!"},
  };
  for (const Case& c : cases) {
    g_failover = c.failover;
    for (const auto& words : std::vector<std::vector<std::string>>{{"-p", "1", "remove", "all"},
                                                                   {"-p", "1", "bind", "all"},
                                                                   {"-m", "1", "select", "all"}}) {
      // The captured text grows over the whole test, so each round looks only at what was added
      // after this point; otherwise a text from an earlier round would satisfy the check.
      const std::size_t before = out_->text().size();
      EXPECT_EQ(dispatch_words(words), c.result) << words[0] << " " << c.failover;
      // Nothing was changed, and the failover check's stop is not a free.
      EXPECT_EQ(g_seen, std::vector<std::string>{"failover()"}) << words[0] << " " << c.failover;
      EXPECT_THAT(out_->text().substr(before), HasSubstr(c.text));
    }
  }
  // Views need no check.
  g_failover = 1;
  // The failover answer is still 1, which would stop a change with 126. The result of 0 and the
  // log without "failover()" show that a view doesn't even ask.
  EXPECT_EQ(dispatch_words({"-p", "1", "view"}), 0);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"view_binding(port)", "free_targets()"}));
  EXPECT_EQ(dispatch_words({"-m", "1", "view"}), 0);
  EXPECT_EQ(g_seen, std::vector<std::string>{"luns(port)"});
}

TEST_F(BindingTest, PersistentBindingRequests) {
  // "all" reaches the routines in two ways: the view gets a null adapter, while unbind and
  // auto-bind have a separate routine for every adapter. Each request that finds its adapter ends
  // by freeing the entry list; the one for adapter 5 stops at the lookup with 8 and makes no call.
  struct Case {
    std::vector<std::string> words;
    int result;
    std::vector<std::string> calls;
  } cases[] = {
      {{"-p", "all", "view"}, 0, {"view_binding(null)", "free_targets()"}},
      {{"-p", "1", "remove", "all"}, 0, {"failover()", "unbind_all(port,1)", "free_targets()"}},
      {{"-p", "all", "remove", "all"}, 0, {"failover()", "unbind_all_all(1)", "free_targets()"}},
      {{"-p", "1", "remove", kNode}, 0, {"failover()", "unbind(port,20-00-00-24-FF-00-00-0A)", "free_targets()"}},
      {{"-p", "all", "bind", "all"}, 0, {"failover()", "auto_all()", "free_targets()"}},
      {{"-p", "1", "bind", "all"}, 0, {"failover()", "auto(port)", "free_targets()"}},
      {{"-p", "5", "view"}, 8, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dispatch_words(c.words), c.result) << c.words[1] << c.words[2];
    EXPECT_EQ(g_seen, c.calls) << c.words[1] << c.words[2];
  }

  // Saving explicit entries: each answer of the check with its text.
  struct Save {
    // What the check of the entries answers. The four named codes each have their own result and
    // text; any other value, such as 7, is returned as it is, with a general text that names the
    // adapter.
    int update;
    int result;
    const char* text;
  } saves[] = {
      // The binding update's own codes.
      {zvtargets::kNoPort, 8, "No compatible HBA(s) found in current system !"},
      {zvtargets::kInvalidId, 111, "Configuration aborted. Invalid target id!"},
      {zvtargets::kDuplicateId, 110, "Configuration aborted. Duplicate target id!"},
      {zvtargets::kNothingFound, 116, "Unable to find selected target(s)!"},
      {7, 7, "Unable to save persistent binding configuration on HBA instance 1 (WWPN 21-00-00-00-00-00-00-01)!"},
  };
  const std::vector<std::string> entry = {"-p", "1", kNode, kPort, "010203", "5"};
  for (const Save& s : saves) {
    // Any answer but 0 must stop the request between the check and the save, so the expected log
    // ends with "update(port,1)" and the free, with no "save" between them.
    g_update = s.update;
    const std::size_t before = out_->text().size();
    EXPECT_EQ(dispatch_words(entry), s.result) << s.update;
    // Nothing saved; the entries freed.
    EXPECT_EQ(g_seen, (std::vector<std::string>{"pb(20-00-00-24-FF-00-00-0A,21-00-00-24-FF-00-00-0A,01-02-03,5)",
                                                "failover()", "update(port,1)", "free_targets()"}))
        << s.update;
    EXPECT_THAT(out_->text().substr(before), HasSubstr(s.text));
  }
  g_update = 0;
  // With the check passing again, the save's own status becomes the result. The calls are now pb,
  // failover, update and save, so the save is at index 3; at() throws if the log is shorter
  // instead of reading past its end.
  g_answer = 9;
  EXPECT_EQ(dispatch_words(entry), 9);
  EXPECT_EQ(g_seen.at(3), "save(port,1)");
  g_answer = 0;
  // The binding mode: by port ID, by port name, and a failed query.
  g_bind_flag = 0;
  dispatch_words(entry);
  EXPECT_EQ(g_seen.at(2), "update(port,0)");
  // The flag would still say port ID, but a failing query doesn't write it. Seeing 1 in the log
  // shows that the request falls back to binding by port name.
  g_bind_status = 5;
  dispatch_words(entry);
  EXPECT_EQ(g_seen.at(2), "update(port,1)");
}

TEST_F(BindingTest, SelectiveLunRequests) {
  // Views go straight to their routine, whereas each change asks the failover check first. Select
  // and unselect share one routine and differ only in the last argument, 1 or 0.
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> calls;
  } cases[] = {
      {{"-m", "1", "view"}, {"luns(port)"}},
      {{"-m", "1", kNode, kPort, "7", "view"},
       {"lun(port,20-00-00-24-FF-00-00-0A,21-00-00-24-FF-00-00-0A,7)"}},
      {{"-m", "1", "select", kNode, kPort}, {"failover()", "save_target_luns(port,21-00-00-24-FF-00-00-0A,1)"}},
      {{"-m", "1", "unselect", kNode, kPort}, {"failover()", "save_target_luns(port,21-00-00-24-FF-00-00-0A,0)"}},
      {{"-m", "1", "select", "all"}, {"failover()", "save_all_luns(port,1)"}},
      {{"-m", "1", "unselect", "all"}, {"failover()", "save_all_luns(port,0)"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dispatch_words(c.words), 0) << c.words[2];
    EXPECT_EQ(g_seen, c.calls) << c.words[2];
  }
  // The LUN list is freed once used.
  InitializeParameters();
  bSelectiveLUN = 1;
  bSelectiveLUNByList = 1;
  bSearchByDevNumber = 1;
  deviceNumber = 1;
  // Just a non-null address to stand at the head of the list. The recorders never look into it or
  // free it, so it doesn't matter that it points at the adapter.
  LunItem* marker = reinterpret_cast<LunItem*>(&port_);
  g_headlunitemlist = marker;
  g_seen.clear();
  EXPECT_EQ(ProcessArg(), 0);
  // The save must come before the free, as it works from the list. The head must be null
  // afterwards, or a later request would find a list that has already been freed.
  EXPECT_EQ(g_seen, (std::vector<std::string>{"failover()", "save_luns(port)", "free_luns()"}));
  EXPECT_EQ(g_headlunitemlist, nullptr);

  // A port that binds by port ID: the two-line text, before any failover check.
  g_bind_flag = 0;
  // Both refusals are armed. The failover check would give 126, so 124 together with an empty log
  // proves that the binding mode is looked at first.
  g_failover = 1;
  const std::size_t before = out_->text().size();
  EXPECT_EQ(dispatch_words({"-m", "1", "select", "all"}), 124);
  EXPECT_TRUE(g_seen.empty());
  EXPECT_THAT(out_->text().substr(before),
              HasSubstr("\nCurrent driver settings (bind by port ID) does not support selective\nLUN feature."));
  // A query that fails counts as binding by port name.
  g_bind_status = 3;
  g_failover = 0;
  EXPECT_EQ(dispatch_words({"-m", "1", "view"}), 0);
  EXPECT_EQ(dispatch_words({"-m", "5", "view"}), 8);
}

TEST_F(BindingTest, BootDeviceRequests) {
  // Drives the request by operation code, including 99, which the word table for -e doesn't
  // produce. For all adapters only the view, 39, has a routine; the other codes given with all end
  // in 134 without reaching one.
  struct Case {
    int code;
    bool all;
    int result;
    std::vector<std::string> calls;
  } cases[] = {
      {36, false, 0, {"set_boot(port)"}},
      {37, false, 0, {"clear_boot(port)"}},
      {38, false, 0, {"auto_boot(port)"}},
      {39, false, 0, {"view_boot(port)"}},
      {39, true, 0, {"view_all_boot()"}},
      {40, false, 0, {"selectable(port,40)"}},
      {41, false, 0, {"selectable(port,41)"}},
      {121, false, 0, {"selectable(port,121)"}},
      {99, false, 134, {}},
      {36, true, 134, {}},
      {37, true, 134, {}},
      {38, true, 134, {}},
      {40, true, 134, {}},
      {41, true, 134, {}},
      {121, true, 134, {}},
  };
  for (const Case& c : cases) {
    InitializeParameters();
    bBootDeviceSelection = 1;
    g_CmdOperation = c.code;
    // An adapter is chosen either by the all flag or by number, never both, so that each row tests
    // one of the two routes.
    if (c.all) {
      bAllHBA = 1;
    } else {
      bSearchByDevNumber = 1;
      deviceNumber = 1;
    }
    g_seen.clear();
    EXPECT_EQ(ProcessArg(), c.result) << c.code << c.all;
    // The list is freed after every code, also those that do nothing.
    std::vector<std::string> calls = c.calls;
    calls.push_back("free_boot()");
    EXPECT_EQ(g_seen, calls) << c.code << c.all;
  }
  // Boot from the first found target is refused on an IA-64 host.
  g_bIsIA64Host = 1;
  // Code 38 is otherwise accepted for this adapter, as the table shows, so the flag is the only
  // reason for 96. The boot list is still freed on this path and also when the adapter isn't
  // found.
  EXPECT_EQ(dispatch({&bBootDeviceSelection, &bSearchByDevNumber}, 38), 96);
  EXPECT_EQ(g_seen, std::vector<std::string>{"free_boot()"});
  EXPECT_THAT(out_->text(), HasSubstr("Option is unsupported with selected HBA!"));
  g_bIsIA64Host = 0;
  EXPECT_EQ(dispatch_words({"-e", "5", "view"}), 8);
  EXPECT_EQ(g_seen, std::vector<std::string>{"free_boot()"});
}

TEST_F(BindingTest, DriverSettingRequests) {
  EXPECT_EQ(dispatch({&bGetFeatures, &bSearchByDevNumber}), 0);
  EXPECT_EQ(g_seen, std::vector<std::string>{"get_features(port)"});

  // The bind-by-port-ID switch.
  struct Case {
    // Turning BindPortID on, from 0 to 1, makes the old bindings obsolete: they are counted,
    // removed if there are some, and PN is queued before the settings are written. With 0 devices
    // the unbind is left out but load and free still come as a pair. If the setting is already 1,
    // or the new option is off, only the query and the write remain.
    int current;     // the port's BindPortID
    int new_option;  // bNewDrvBindOpt
    int bound;       // persistent devices
    std::vector<std::string> between;  // calls between the query and the set
  } cases[] = {
      {0, 1, 2, {"load_devices()", "unbind_all_all(0)", "free_devices()", "queue(PN,1)"}},
      {0, 1, 0, {"load_devices()", "free_devices()", "queue(PN,1)"}},
      {1, 1, 2, {}},
      {0, 0, 2, {}},
  };
  for (const Case& c : cases) {
    InitializeParameters();
    bSetFeatures = 1;
    bSearchByDevNumber = 1;
    deviceNumber = 1;
    bNewDrvBindOpt = c.new_option;
    g_current_bp = c.current;
    g_bound = c.bound;
    g_seen.clear();
    EXPECT_EQ(ProcessArg(), 0);
    // The query comes first in each case, even when nothing is switched, and the write comes last,
    // after PN has been queued, so that it can include it.
    std::vector<std::string> calls = {"feature(8)"};
    calls.insert(calls.end(), c.between.begin(), c.between.end());
    calls.push_back("set_features(port)");
    EXPECT_EQ(g_seen, calls) << c.current << c.new_option << c.bound;
    // A completed switch turns the option off again, so a later write doesn't repeat the
    // unbinding.
    if (!c.between.empty()) EXPECT_EQ(bNewDrvBindOpt, 0);
  }
}

TEST_F(BindingTest, LedBeaconAndAliasRequests) {
  // The adapter alias and the port alias share one routine and are told apart by the last
  // argument, 0 and 1. An LED request with neither get nor set is 134, and adapter 5 is 8 before a
  // routine is called.
  struct Case {
    std::vector<int*> flags;
    int number;
    int result;
    std::vector<std::string> calls;
  } cases[] = {
      {{&bAdapterLED, &bGetAdapterLEDState}, 1, 0, {"led(port)"}},
      {{&bAdapterLED, &bSetAdapterLEDState}, 1, 0, {"set_led(port)"}},
      {{&bAdapterLED}, 1, 134, {}},
      {{&bAdapterLED, &bGetAdapterLEDState}, 5, 8, {}},
      {{&bTargetBeacon}, 1, 0, {"beacon_flag(port)", "beacon_thread(port)"}},
      {{&bGetHBAAlias}, 1, 0, {"alias(port,0)"}},
      {{&bSetHBAAlias}, 1, 0, {"set_alias(port,MyAlias,0)"}},
      {{&bGetHBAPortAlias}, 1, 0, {"alias(port,1)"}},
      {{&bSetHBAPortAlias}, 1, 0, {"set_alias(port,MyAlias,1)"}},
      {{&bSetHBAPortAlias}, 5, 8, {}},
  };
  for (const Case& c : cases) {
    InitializeParameters();
    for (int* f : c.flags) *f = 1;
    bSearchByDevNumber = 1;
    deviceNumber = c.number;
    // The alias to be set travels in FileName. It is copied after the reset so that the request
    // finds it there.
    std::strcpy(FileName, "MyAlias");
    g_seen.clear();
    EXPECT_EQ(ProcessArg(), c.result) << c.calls.size();
    EXPECT_EQ(g_seen, c.calls);
  }
  // No beacon thread when the flag update fails; its status is the result.
  g_beacon_flag = 17;
  EXPECT_EQ(dispatch({&bTargetBeacon, &bSearchByDevNumber}), 17);
  EXPECT_EQ(g_seen, std::vector<std::string>{"beacon_flag(port)"});
}

TEST_F(BindingTest, LinkSpeedRequests) {
  EXPECT_EQ(dispatch_words({"-q", "all"}), 0);
  EXPECT_EQ(g_seen, std::vector<std::string>{"all_targets(0)"});
  EXPECT_EQ(dispatch_words({"-q", "1"}), 0);
  // This routine gets the adapter's number instead of a pointer, hence targets(1,0) and not
  // targets(port,0).
  EXPECT_EQ(g_seen, std::vector<std::string>{"targets(1,0)"});
  // A K7X or a Cedar adapter, named by number or by WWPN.
  for (int* kind : {&g_k7x, &g_cedar}) {
    *kind = 1;
    // The refusal must not depend on how the adapter was named, and both ways have to print the
    // same instance number and model, taken from the adapter found.
    for (const char* id : {"1", "21-00-00-00-00-00-00-01"}) {
      const std::size_t before = out_->text().size();
      EXPECT_EQ(dispatch_words({"-q", id}), 121) << id;
      EXPECT_TRUE(g_seen.empty());
      EXPECT_THAT(out_->text().substr(before),
                  HasSubstr("This feature is not supported on this HBA (Instance 1 - ZV2562)!"));
    }
    *kind = 0;
  }
  InitializeParameters();
  bGetTargetLinkSpeed = 1;
  bSearchByDevNumber = 1;
  deviceNumber = 1;
  bSearchByTargetWWPN = 1;
  // The same byte eight times makes the target's name easy to tell from the adapter's own name in
  // the log, so a mix-up of the two would show.
  std::memset(targetWWPortName, 0x22, 8);
  g_seen.clear();
  EXPECT_EQ(ProcessArg(), 0);
  EXPECT_EQ(g_seen, std::vector<std::string>{"target(port,22-22-22-22-22-22-22-22,1,0)"});
  // Neither every target nor one named: nothing to show.
  EXPECT_EQ(dispatch({&bGetTargetLinkSpeed, &bSearchByDevNumber}), 134);

  // Setting the speed on all adapters also needs the all-targets flag; the same request without it
  // names no target and ends in 134.
  EXPECT_EQ(dispatch({&bSetTargetLinkSpeed, &bAllHBA, &bAllTarget}), 0);
  EXPECT_EQ(g_seen, std::vector<std::string>{"speed_all_all()"});
  EXPECT_EQ(dispatch({&bSetTargetLinkSpeed, &bAllHBA}), 134);
  // The first request was accepted with the same flags a moment ago, so 122 comes from the driver
  // alone. Showing the speed is refused in the same way.
  g_vmware = 1;
  EXPECT_EQ(dispatch({&bSetTargetLinkSpeed, &bAllHBA, &bAllTarget}), 122);
  EXPECT_EQ(dispatch({&bGetTargetLinkSpeed, &bAllHBA}), 122);
  EXPECT_TRUE(g_seen.empty());
}

TEST_F(BindingTest, LunNameRequests) {
  // The words 3 and 4 are seen in the queued item, while udev_name gets 0,0, because the recorder
  // keeps no item to take them from. Adapter 5 is not found, so nothing is shown.
  struct Case {
    std::vector<std::string> words;
    int result;
    std::vector<std::string> calls;
  } cases[] = {
      {{"-pl", "1", "--info"}, 0, {"udev_names(port)"}},
      {{"-pl", "1", "--info", "3", "4"}, 0, {"udev(3,4,####)", "udev_name(port,0,0)"}},
      {{"-pl", "1", "--set", "3", "4", "n"}, 0, {"udev(3,4,n)", "udev_set(port)"}},
      {{"-pl", "5", "--info"}, 8, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dispatch_words(c.words), c.result) << c.words[2];
    EXPECT_EQ(g_seen, c.calls) << c.words[2];
  }
  std::strcpy(UdevName, "lun7");
  InitializeParameters();
  std::strcpy(UdevName, "lun7");
  bUdevDeviceName = 1;
  bSearchByDevNumber = 1;
  deviceNumber = 1;
  // Operation 3 deletes the name held in UdevName. It is set by hand here, together with the name,
  // so the request is tested without the parser's item list.
  g_CmdOperation = 3;
  g_seen.clear();
  EXPECT_EQ(ProcessArg(), 0);
  EXPECT_EQ(g_seen, std::vector<std::string>{"udev_del(port,lun7)"});
  // Codes 0 to 3 are the ones the words can give; one beyond them must be refused with 122.
  EXPECT_EQ(dispatch({&bUdevDeviceName, &bSearchByDevNumber}, 4), 122);
}

}  // namespace
}  // namespace clitest
