// The all-information report on a simulated host: two adapters, three
// ports (one without targets), text and XML.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../fcmodel/engine_hosts.h"
#include "cli/request.h"
#include "core/prefs.h"
#include "core/utils_adapter.h"
#include "fcmodel/engine/allinfo.h"
#include "scripted_console.h"
#include "targets/geninfo.h"
#include "xml/allinfo.h"
#include "xml_check.h"
#include "zv/clock.h"
#include "zv/paths.h"
#include "zvsim/faults.h"

namespace {

using namespace enginetest;
using ::testing::HasSubstr;
using ::testing::Not;
using zvsim::Channel;
using zvsim::Faults;

// The fixture builds three ports from these names: the first has the two targets of kT, the second
// sits on the same adapter without targets, and the third is on the other adapter.
const char* const kTargetsPort = "21:00:02:5a:1e:a1:00:00";
const char* const kBarePort = "21:00:02:5a:1e:a1:00:01";
const char* const kOtherPort = "21:00:02:5a:1e:a2:00:00";
const char* const kT[2] = {"50:00:02:5a:1e:a0:00:01", "50:00:02:5a:1e:a0:00:02"};
// The driver call that the fault injection makes fail. TearDown clears it as well, so a test that
// stops early cannot hand the fault on to the next one.
constexpr std::uint64_t kNvramRead = 23;

int count(const std::string& text, const std::string& what) {
  int n = 0;
  // The search resumes one character after each match, so overlapping matches count: "aa" is found
  // twice in "aaa".
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Turns a port name as the host description spells it into the reports' spelling:
// "21:00:02:5a:1e:a1:00:00" becomes "21-00-02-5A-1E-A1-00-00".
std::string shown(const char* wwpn) {
  std::string s;
  for (const char* c = wwpn; *c != '\0'; ++c) s += *c == ':' ? '-' : static_cast<char>(std::toupper(*c));
  return s;
}

// The text between two headings.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
  // The second heading is looked for from the first one on, so an earlier occurrence of it cannot
  // end the section. The result includes the first heading and stops before the second; it is
  // empty when either is missing, which the caller has to check.
  const std::size_t a = text.find(from);
  const std::size_t b = text.find(to, a == std::string::npos ? 0 : a);
  if (a == std::string::npos || b == std::string::npos) return "";
  return text.substr(a, b - a);
}

// Builds the same simulated host for each test and captures what a report prints. The output mode
// lives in global flags, so SetUp and TearDown both reset them, and a test only has to switch on
// what it needs.
class AllInfoHost : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    // With the virtual clock, time moves only when a test advances it, which makes the reports'
    // "Finish in 0 second(s)..." line predictable.
    zv::set_clock(&clock_);
    Adapter a("SN-ALL-A", "ZV2562");
    a.device(0x2532).subsystem(0x0161).pci("0000:61:00")
        .add(Function::fc("a0", "20:00:02:5a:1e:a1:00:00", kTargetsPort)
                 .set("nvram_image",
                      nvram_file("a0.bin", wwn(kTargetsPort), wwn("20:00:02:5a:1e:a1:00:00"), 0x0161)))
        .add(Function::fc("a1", "20:00:02:5a:1e:a1:00:01", kBarePort)
                 .set("nvram_image", nvram_file("a1.bin", wwn(kBarePort), wwn("20:00:02:5a:1e:a1:00:01"), 0x0161)));
    Adapter b("SN-ALL-B", "ZV2662");
    b.device(0x2532).subsystem(0x0161).pci("0000:62:00")
        .add(Function::fc("b0", "20:00:02:5a:1e:a2:00:00", kOtherPort)
                 .set("nvram_image",
                      nvram_file("b0.bin", wwn(kOtherPort), wwn("20:00:02:5a:1e:a2:00:00"), 0x0161)));
    HostDescription host;
    // The order of the fc_port calls gives the index that remote_port takes: 0 is a0 and 2 is b0.
    // Index 1, a1, gets no remote port and so stays the port without targets.
    host.add(a).add(b).fc_port("a0", 40).fc_port("a1", 41).fc_port("b0", 42);
    host.remote_port(0, RemotePort("40:00:02:5a:1e:a0:00:01", kT[0]).port_id(0x010100).add(Lun(0)).add(Lun(1)));
    host.remote_port(0, RemotePort("40:00:02:5a:1e:a0:00:02", kT[1]).port_id(0x010200).add(Lun(3)));
    host.remote_port(2, RemotePort("40:00:02:5a:1e:b0:00:01", "50:00:02:5a:1e:b0:00:01").port_id(0x020100).add(Lun(0)));
    use(host);
    properties(board_row(0x0161, kMaker));
    rebuild();
    // The records are looked up after rebuild, so that the pointers refer to the list just built
    // for this host.
    targets_ = listed(kTargetsPort);
    bare_ = listed(kBarePort);
    // A fatal failure in SetUp makes the test framework skip the test body, so the tests can use
    // both pointers unchecked.
    ASSERT_NE(targets_, nullptr);
    ASSERT_NE(bare_, nullptr);
    // bXmlOutPut turns XML output on and bXmlOutPut2 picks the second format of it; bMenu makes
    // the text report pause after each port.
    bMenu = bXmlOutPut = bXmlOutPut2 = 0;
  }
  void TearDown() override {
    Faults::clear(Channel::fc, kNvramRead);
    bMenu = bXmlOutPut = bXmlOutPut2 = 0;
    // The clock is a member of the fixture, so it is taken out of use before the fixture is
    // destroyed.
    zv::set_clock(nullptr);
    EngineHosts::TearDown();
  }
  // Runs the body while a scripted console is in place and returns what it printed. The typed text
  // is what prompts read: one newline answers one pause.
  template <typename F>
  static std::string report(F&& body, const std::string& typed = "") {
    zvtest::ScriptedConsole console(typed);
    body();
    return console.output();
  }
  static SDMTarget* target(SDMDevice* d, const char* wwpn) {
    for (SDMTarget* t = d->TargetList.firstTarget; t != nullptr; t = t->next)
      if (text(t->DiscTargetProperty.PortWWN) == wwpn) return t;
    // This records a failure without stopping the test, so the null pointer goes back to the
    // caller.
    ADD_FAILURE() << wwpn;
    return nullptr;
  }

  zv::VirtualClock clock_;
  SDMDevice* targets_ = nullptr;
  SDMDevice* bare_ = nullptr;
};

// Each target once, refreshed from the driver's own entry for it, and its
// binding state written into the shared record.
TEST_F(AllInfoHost, EachTargetOnceWithTheDriversCurrentState) {
  for (const char* t : kT) {
    SDMTarget* rec = target(targets_, t);
    ASSERT_NE(rec, nullptr);
    // Both fields are spoiled on purpose. The right values can be seen afterwards only if the
    // report fetched them again and wrote them into the record.
    std::memset(rec->DiscTargetProperty.PortID, 0, 3);
    rec->TargetBindFlags = 7;
  }
  const std::string out = report([&] { AllInfoForThisOneDevice(targets_); });
  const std::string devices = between(out, "\nDevices/LUNs Information \n", "\nTarget Persistent Binding Information \n");
  ASSERT_FALSE(devices.empty()) << out;
  for (const char* t : kT) EXPECT_EQ(count(devices, shown(t)), 1) << t << "\n" << devices;
  // The port IDs given in SetUp, 0x010100 and 0x010200, print as three bytes. Had the zeroed
  // record been shown, these would be missing.
  EXPECT_EQ(count(devices, "01-01-00"), 1) << devices;
  EXPECT_EQ(count(devices, "01-02-00"), 1) << devices;
  EXPECT_EQ(count(devices, "\nLUN 0\n"), 1);
  EXPECT_EQ(count(devices, "\nLUN 3\n"), 1);
  // Three LUN blocks in all: LUNs 0 and 1 of the first target and LUN 3 of the second. The rule of
  // 39 dashes is part of the match, so only block headings count.
  EXPECT_EQ(count(devices, "\n" + std::string(39, '-') + "\nLUN "), 3);
  const std::uint8_t id0[3] = {0x01, 0x01, 0x00};
  EXPECT_EQ(std::memcmp(target(targets_, kT[0])->DiscTargetProperty.PortID, id0, 3), 0);
  // The 7 written above must have been replaced, not merged: the whole value is compared with 1.
  for (const char* t : kT) EXPECT_EQ(target(targets_, t)->TargetBindFlags, 1U) << t;
}

TEST_F(AllInfoHost, APortWithoutTargetsStillGetsTheLaterSections) {
  // The clock moves before the report starts, and the last line must still say 0 seconds: it gives
  // the time the report took, not the clock's reading.
  clock_.advance_seconds(5);
  const std::string out = report([&] { AllInfoForThisOneDevice(bare_); });
  EXPECT_THAT(out, HasSubstr("Time and date:\t\t\t"));
  EXPECT_THAT(out, HasSubstr("No fabric attached devices on selected HBA (Instance " +
                             std::to_string(bare_->DeviceNumber) + ")!\n"));
  const std::string rule(80, '-');
  const char* const order[] = {"\nHBA General Information \n", "\nHBA VPD Information\n",
                               "\nHBA Parameters Settings  \n", "\nDriver Settings Information \n",
                               "\nDevices/LUNs Information \n", "\nTarget Persistent Binding Information \n",
                               "\nSelective LUNs Information \n", "Finish in 0 second(s)...\n"};
  // Each search starts where the previous heading was found, so a heading that is present but out
  // of order fails too. Other text may stand between them.
  std::size_t at = 0;
  for (const char* s : order) {
    const std::size_t found = out.find(s, at);
    ASSERT_NE(found, std::string::npos) << s << "\n" << out;
    at = found;
  }
  EXPECT_THAT(out, HasSubstr(rule + "\n\nHBA General Information \n\n" + rule + "\n"));
}

TEST_F(AllInfoHost, MenuModeWaitsForEnterAfterEachPort) {
  bMenu = 1;
  // The three newlines answer one pause for each of the three ports.
  const std::string out = report([] { AllInfo(nullptr); }, "\n\n\n");
  EXPECT_EQ(count(out, "\n\t\tPress <Enter> to continue: "), 3);
  EXPECT_EQ(count(out, "Time and date:"), 3);
  bMenu = 0;
  const std::string plain = report([] { AllInfo(nullptr); });
  EXPECT_EQ(count(plain, "Press <Enter>"), 0);
}

// Driver version texts and the sections they keep: all three driver kinds
// at once drop the binding, selective-LUN and driver-settings parts; a
// driver of any of those kinds, which the command line refuses those
// commands for, keeps their headings in the text with the refusal's words
// and leaves their elements out of the documents; any other driver has them.
TEST_F(AllInfoHost, TheDriverRuleDropsTheDriverSectionsOnlyWhenAllThreeKindsHold) {
  // The first two versions carry "-k" or ".k", "ioctl", and "-vm" or "vmw" together. The third
  // lacks the k mark and the fourth lacks "ioctl", so these two are refused but not dropped; the
  // last has none of the marks.
  const struct {
    const char* version;
    bool dropped, refused;
  } cases[] = {{"9.1.0-k ioctl-vm", true, true}, {"9.1.0.k ioctl vmw", true, true}, {"9.1.0-vm ioctl", false, true},
               {"9.1.0.k-vm", false, true}, {"9.1.0", false, false}};
  for (const auto& c : cases) {
    // The version is overwritten in the port's own record, where the report reads it, so no
    // rebuild may come between this and the reports below.
    std::snprintf(targets_->DeviceNodeProperty.DriverVersion, sizeof targets_->DeviceNodeProperty.DriverVersion,
                  "%s", c.version);
    const std::string out = report([&] { AllInfoForThisOneDevice(targets_); });
    EXPECT_EQ(out.find("\nTarget Persistent Binding Information \n") == std::string::npos, c.dropped) << c.version;
    EXPECT_EQ(out.find("\nSelective LUNs Information \n") == std::string::npos, c.dropped) << c.version;
    // The refusal is expected three times, once under each of the binding, selective-LUN and
    // driver-settings headings. When the sections are dropped their headings go too, and the count
    // must be 0.
    EXPECT_EQ(count(out, "This feature is not supported with current driver!"), c.refused && !c.dropped ? 3 : 0)
        << c.version << "\n" << out;
    bXmlOutPut = 1;
    for (int second : {0, 1}) {
      bXmlOutPut2 = second;
      const std::string xml = report([&] { XML_EmitAllInfo(targets_, 1); });
      EXPECT_EQ(zvtest::xml_error(xml), "") << c.version << "\n" << xml;
      // The two formats name these elements differently, so each needs its own check. In the first
      // format only their absence for a refused driver is checked; the names are left without a
      // closing bracket so that an element with attributes matches as well.
      if (second != 0) {
        EXPECT_EQ(xml.find("<PersistentBinding>") == std::string::npos, c.refused) << c.version;
        EXPECT_EQ(xml.find("<SelectiveLUN>") == std::string::npos, c.refused) << c.version;
      } else if (c.refused) {
        EXPECT_THAT(xml, Not(HasSubstr("<TargetBinding"))) << c.version;
        EXPECT_THAT(xml, Not(HasSubstr("<EnabledLUN"))) << c.version;
      }
    }
    bXmlOutPut = bXmlOutPut2 = 0;
  }
}

// The whole host gives one document with one DMI element for each of its three ports. In the
// second format the port without targets has a TargetList element too.
TEST_F(AllInfoHost, XmlDocumentsOfEveryPortInBothFormats) {
  bXmlOutPut = 1;
  for (int second : {0, 1}) {
    bXmlOutPut2 = second;
    const std::string xml = report([] { DisplayAllInformation(); });
    EXPECT_EQ(zvtest::xml_error(xml), "") << xml;
    EXPECT_EQ(count(xml, "<?xml"), 1);
    EXPECT_EQ(count(xml, "<DMI>"), 3) << xml;
    if (second != 0) EXPECT_EQ(count(xml, "<TargetList>"), 3) << xml;
  }
}

// The aliases the shell's editor accepts, 255 characters, are shown whole in
// the text reports (-i, -z and the short information) and as far as a line
// holds in format 2 of the XML one, which is well formed.
TEST_F(AllInfoHost, LongAliasesAreShownWhole) {
  std::string adapter_alias, port_alias;
  for (int i = 0; i < 255; ++i) {
    // Lower case for the adapter and upper case for the port keep the two aliases apart in the
    // output. The letters repeat after 26, so the last of the 255 is a "u" or "U".
    adapter_alias += static_cast<char>('a' + i % 26);
    port_alias += static_cast<char>('A' + i % 26);
  }
  // The alias files: the global one under the system root, the local one here.
  zvtest::make_dirs(zv::sys_path("/etc"));
  char saved_global[sizeof g_GlobalAliasFileName], saved_local[sizeof g_AliasFileName];
  std::memcpy(saved_global, g_GlobalAliasFileName, sizeof saved_global);
  std::memcpy(saved_local, g_AliasFileName, sizeof saved_local);
  std::snprintf(g_GlobalAliasFileName, sizeof g_GlobalAliasFileName, "%s", "/etc/agent.properties");
  std::snprintf(g_AliasFileName, sizeof g_AliasFileName, "%s", dir_.file("agent.properties").c_str());
  // The destructor puts the two global file names back even when an ASSERT below leaves the test
  // early. It is declared after the saved copies, so it runs while they still exist.
  struct Restore {
    char* global;
    char* local;
    const char* g;
    const char* l;
    ~Restore() {
      std::memcpy(global, g, sizeof g_GlobalAliasFileName);
      std::memcpy(local, l, sizeof g_AliasFileName);
    }
  } restore{g_GlobalAliasFileName, g_AliasFileName, saved_global, saved_local};
  // The last argument chooses the alias: 0 sets the adapter's and 1 the port's.
  ASSERT_EQ(SetAdapterAlias(targets_, adapter_alias.c_str(), 0), 0);
  ASSERT_EQ(SetAdapterAlias(targets_, port_alias.c_str(), 1), 0);
  const int instance = static_cast<int>(targets_->DeviceNumber);
  // The text report pads its labels to 31 columns before the colon, so "HBA Alias" with its 9
  // characters is followed by 22 spaces.
  const std::string label = [](const char* l) { return (l + std::string(31, ' ')).substr(0, 31) + ": "; }("HBA Alias");
  const struct {
    const char* what;
    // The reports are produced while this table is being filled, after both aliases are set. The
    // flag is false for the short information, where the port alias is not looked for.
    std::string text;
    bool port_alias;
  } texts[] = {
      {"-i", report([&] { DisplayHBAGeneralInfoByDevNum(instance); }), true},
      {"all ports", report([] { DisplayAllHBAGeneralInfo(); }), true},
      {"-z", report([] { DisplayAllInformation(); }), true},
      {"short information", report([&] { DisplayHBAGeneralInformation(instance); }), false},
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t.what);
    EXPECT_THAT(t.text, HasSubstr(label + adapter_alias + "\n"));
    if (t.port_alias) EXPECT_THAT(t.text, HasSubstr(": " + port_alias + "\n"));
  }
  bXmlOutPut = bXmlOutPut2 = 1;
  const std::string xml = report([] { DisplayAllHBAGeneralInfo(); });
  EXPECT_EQ(zvtest::xml_error(xml), "") << xml;
  // An XML line holds 255 characters: the value gives way to its markup.
  auto attribute = [](const std::string& name, const std::string& value) {
    const std::string head = "\t\t" + name + "=\"";
    // One character is kept for the closing quote. For HBAAlias the head takes 12 characters,
    // which leaves 255 - 12 - 1 = 242 for the value; for PortAlias it takes 13, which leaves 241.
    return "\n" + head + value.substr(0, 255 - head.size() - 1) + "\"\n";
  };
  EXPECT_THAT(xml, HasSubstr(attribute("HBAAlias", adapter_alias)));
  EXPECT_THAT(xml, HasSubstr(attribute("PortAlias", port_alias)));
}

// Format 2 names the supported speeds with the text report's words.
TEST_F(AllInfoHost, SupportedSpeedsAreTheSameInBothForms) {
  const std::string text = report([this] { DisplayHBAGeneralInfoByDevNum(static_cast<int>(targets_->DeviceNumber)); });
  EXPECT_THAT(text, HasSubstr("Supported Speed(s)             : 2 4 8 Gbps\n"));
  bXmlOutPut = bXmlOutPut2 = 1;
  const std::string xml = report([this] { DisplayHBAGeneralInfoByDevNum(static_cast<int>(targets_->DeviceNumber)); });
  EXPECT_EQ(zvtest::xml_error(xml), "") << xml;
  EXPECT_THAT(xml, HasSubstr("\t\tsupportedSpeed=\"2 4 8 Gbps\"\n"));
}

// FCoE engine ports have reports of their own: a host of only such ports
// gives the host element and the status block, nothing per port; the text
// report of every port skips them without a pause.
TEST_F(AllInfoHost, FcoeEnginePortsAreLeftOut) {
  std::vector<std::uint16_t> saved;
  for (SDMDevice* d : engine()) {
    saved.push_back(d->DeviceNodeProperty.InterfaceType);
    // Interface type 4 is what makes the reports treat a port as an FCoE engine port. The old
    // values are kept in list order, and the loop at the end relies on the same order to put them
    // back.
    d->DeviceNodeProperty.InterfaceType = 4;
  }
  bXmlOutPut = 1;
  for (int second : {0, 1}) {
    bXmlOutPut2 = second;
    const std::string xml = report([] { DisplayAllInformation(); });
    EXPECT_EQ(zvtest::xml_error(xml), "") << xml;
    // With no port left to report there is still exactly one status block, with status 0, and the
    // first port's name appears once although no DMI element is written.
    EXPECT_EQ(count(xml, "Status> 0 </Status>"), 1) << xml;
    EXPECT_EQ(count(xml, "<DMI>"), 0) << xml;
    EXPECT_EQ(count(xml, "WWPN=\"21-00-02-5A-1E-A1-00-00\""), 1) << xml;
  }
  bXmlOutPut = bXmlOutPut2 = 0;
  // Menu mode is on and nothing is typed, so this also shows that a skipped port does not ask for
  // Enter.
  bMenu = 1;
  const std::string text = report([] { AllInfo(nullptr); });
  EXPECT_EQ(count(text, "Time and date:"), 0);
  EXPECT_EQ(count(text, "Press <Enter>"), 0);
  std::size_t i = 0;
  for (SDMDevice* d : engine()) d->DeviceNodeProperty.InterfaceType = saved[i++];
}

// A port whose parameters cannot be read gets a status block in their
// place, never another port's values; the document stays whole.
TEST_F(AllInfoHost, AParameterReadThatFailsWritesAStatusBlock) {
  bXmlOutPut = 1;
  for (int second : {0, 1}) {
    bXmlOutPut2 = second;
    Faults::set(Channel::fc, kNvramRead, {.status = 0x4});
    const std::string xml = report([&] { XML_EmitAllInfo(bare_, 1); });
    // The fault is lifted as soon as the report is captured, so that it covers this one report and
    // is set afresh for the next format.
    Faults::clear(Channel::fc, kNvramRead);
    EXPECT_EQ(zvtest::xml_error(xml), "") << xml;
    EXPECT_THAT(xml, HasSubstr("Unable to retrieve HBA parameters of HBA instance " +
                               std::to_string(bare_->DeviceNumber) + "!"));
    EXPECT_THAT(xml, Not(HasSubstr("<Parameters>")));
  }
}

TEST_F(AllInfoHost, UnknownPortsAnswerEight) {
  // A port name that no port of the simulated host has.
  const std::uint8_t nowhere[8] = {0x21, 0, 0, 0, 0, 0, 0, 0x99};
  // Both lookups, by instance and by port name, must return 8 and name the port they were asked
  // for. The return value is checked inside the body because report hands back only the printed
  // text.
  std::string out = report([] { EXPECT_EQ(DisplayAllInformationByDevNum(99), 8); });
  EXPECT_THAT(out, HasSubstr("Unable to locate the specified HBA (Instance 99)!"));
  out = report([&] { EXPECT_EQ(DisplayAllInformationByDevWWPN(nowhere), 8); });
  EXPECT_THAT(out, HasSubstr("Unable to locate the specified HBA (WWPN=21-00-00-00-00-00-00-99)!"));
  // In XML mode the same message has to come inside a well-formed document, with the same return
  // value.
  bXmlOutPut = 1;
  out = report([] { EXPECT_EQ(DisplayAllInformationByDevNum(99), 8); });
  EXPECT_EQ(zvtest::xml_error(out), "") << out;
  EXPECT_THAT(out, HasSubstr("Unable to locate the specified HBA (Instance 99)!"));
}

}  // namespace
