// The switch login and address inputs and the QoS groups of the command
// line, called directly on argument lists.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/convergedroutines.h"
#include "cli/request.h"
#include "cli/switchinputs.h"
#include "cli_fixture.h"
#include "fabric/topology.h"
#include "fabric/vfabric.h"

using ::testing::HasSubstr;

namespace clitest {
namespace {

// Drives the switch login, address and QoS parsers directly and checks the process-wide state they
// leave: g_sci, the option flags, the status text and two linked lists. InitializeParameters runs
// before each test, and TearDown frees the lists and the switch record so that no test inherits
// another's entries. ParsevPortQoSParameters takes an index into argumentList, so words() must
// fill that array first; the other parsers get their strings as arguments. A refusal is judged by
// its result code, its message and bParseErr together.
class SwitchInputsTest : public CommandLineTest {
 protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    InitializeParameters();
  }
  void TearDown() override {
    // Empties argumentList while copies_ still exists; otherwise the global array would keep
    // pointers into strings destroyed with the fixture.
    words({});
    FreeParsingvPortList();
    FreeParsingvSANList();
    zvcli::free_switch_command_info();
    CommandLineTest::TearDown();
  }
  // The argument list the QoS parser reads.
  void words(std::vector<std::string> w) {
    // The old slots are cleared before the strings behind them go. Going from a list of 12 words
    // to one of 9 would otherwise leave slots 9 to 11 dangling.
    for (std::size_t i = 0; i < copies_.size(); ++i) argumentList[i] = nullptr;
    copies_ = std::move(w);
    for (std::size_t i = 0; i < copies_.size(); ++i) argumentList[i] = copies_[i].data();
    argumentCount = static_cast<std::uint16_t>(copies_.size());
  }
  int entries() {
    int n = 0;
    for (const UservPortQoSParameters* e = GetUserQoSvPortList(); e != nullptr; e = e->next) ++n;
    return n;
  }
  // Owns the characters argumentList points at, so it may change only through words().
  std::vector<std::string> copies_;
};

TEST_F(SwitchInputsTest, LoginAndPasswords) {
  char message[ZV_STATUS_MSG_SIZE] = {};
  EXPECT_EQ(ParseSwitchCommonInputs("-u", "ADMIN", message), 0);
  // An assertion, not an expectation, because the lines below dereference g_sci. One -u fills both
  // user names, and one -p fills both password fields.
  ASSERT_NE(g_sci, nullptr);
  EXPECT_STREQ(g_sci->UserName, "ADMIN");
  EXPECT_STREQ(g_sci->PwdUserName, "ADMIN");
  EXPECT_EQ(ParseSwitchCommonInputs("-p", "secret-pass", message), 0);
  EXPECT_STREQ(g_sci->Password, "secret-pass");
  EXPECT_STREQ(g_sci->CurrentPassword, "secret-pass");
  // A password of 20 characters is kept whole; a longer one is refused,
  // never cut to one the user did not type.
  EXPECT_EQ(ParseSwitchCommonInputs("-newpasswd", std::string(20, 'n').c_str(), message), 0);
  EXPECT_EQ(std::string(g_sci->NewPassword), std::string(20, 'n'));
  EXPECT_EQ(bSetSwitchPassword, 1);
  EXPECT_EQ(bParseErr, 0);
  for (const char* option : {"-newpasswd", "-p"}) {
    // The flag and the text are cleared for each option, so a refusal has to set both itself and
    // cannot pass on leftovers.
    bParseErr = 0;
    message[0] = '\0';
    EXPECT_EQ(ParseSwitchCommonInputs(option, std::string(21, 'x').c_str(), message), 134) << option;
    EXPECT_STREQ(message, "Error: Switch password is longer than 20 characters!") << option;
    EXPECT_EQ(bParseErr, 1) << option;
  }
  // A refused password leaves the value taken earlier in place.
  EXPECT_EQ(std::string(g_sci->NewPassword), std::string(20, 'n'));
  EXPECT_STREQ(g_sci->Password, "secret-pass");
  bParseErr = 0;

  // Any other account is refused and shown at once.
  EXPECT_EQ(ParseSwitchCommonInputs("-u", "root", message), 534);
  EXPECT_STREQ(message, "Error: Login account rejected (Not admin)!");
  EXPECT_EQ(bParseErr, 1);
  EXPECT_THAT(out_->text(), HasSubstr("Error: Login account rejected (Not admin)!"));

  struct Case {
    const char* option;
    const char* value;
    int result;
  } cases[] = {{"", "x", 533}, {"-u", "", 533}, {"-speed", "4", 536}};
  // An empty option or an empty value gives 533, even for the known option -u; an unknown option
  // that has a value gives 536.
  for (const Case& c : cases) {
    bParseErr = 0;
    EXPECT_EQ(ParseSwitchCommonInputs(c.option, c.value, message), c.result) << c.option;
    EXPECT_EQ(bParseErr, 1) << c.option;
  }
}

TEST_F(SwitchInputsTest, AddressesRefusedAreParseErrors) {
  char message[ZV_STATUS_MSG_SIZE] = {};
  struct Case {
    const char* option;
    std::string value;
    int result;
    const char* text;
  } cases[] = {
      {"-netmask", "300.1.1.1", 529, "Invalid IP address!"},
      {"-gateway", "10.1", 529, "Invalid IP address!"},
      {"-newaddr", std::string(257, '1'), 526, "Error: No address supplied!"},
      {"-netmask", std::string(257, '1'), 529, "Invalid IP address!"},
  };
  for (const Case& c : cases) {
    bParseErr = 0;
    message[0] = '\0';
    // Raised by hand so that the 0 checked below shows the parser lowering it on a refusal.
    // bSetSwitchIP, in contrast, stays 1 although the address was refused.
    bSwitch = 1;
    EXPECT_EQ(ParseSwitchCommonInputs(c.option, c.value.c_str(), message), c.result) << c.option;
    EXPECT_STREQ(message, c.text) << c.option;
    EXPECT_EQ(bParseErr, 1) << c.option;
    EXPECT_EQ(bSetSwitchIP, 1);
    EXPECT_EQ(bSwitch, 0);
  }
  // Both -netmask cases were refused, so nothing of their values was stored.
  EXPECT_STREQ(g_sci->NetMask, "");
}

// An address whose integer form happens to be the refusal code is an address.
TEST_F(SwitchInputsTest, AnAddressThatConvertsTo529IsTaken) {
  char message[ZV_STATUS_MSG_SIZE] = {};
  bSwitch = 1;
  // The bytes 17, 2, 0, 0 read as a little-endian integer give 17 + 2 * 256 = 529, the same number
  // that reports an invalid address. The result must therefore be 0 here, not 529.
  EXPECT_EQ(ParseSwitchCommonInputs("-netmask", "17.2.0.0", message), 0) << message;
  EXPECT_STREQ(g_sci->NetMask, "17.2.0.0");
  EXPECT_EQ(zvcli::converged_routines().switch_address_ok("17.2.0.0"), 1);
  EXPECT_EQ(zvcli::converged_routines().switch_address_ok("256.1.1.1"), 0);
}

TEST_F(SwitchInputsTest, VirtualPortGroups) {
  // Two groups: priority, then a speed with its unit word.
  words({"-qos", "0", "--vp", "21-00-00-00-00-00-00-01", "--pri", "high", "--lock", "1", "--vp",
         "2100000000000002", "--pri", "LOW"});
  // Each call takes one group, starting at the index of its --vp word: 2 for the first, 8 for the
  // second. The first call has to stop at the second --vp, or the list would not hold exactly two
  // entries.
  EXPECT_EQ(ParsevPortQoSParameters(2), 0);
  EXPECT_EQ(ParsevPortQoSParameters(8), 0);
  ASSERT_EQ(entries(), 2);
  const UservPortQoSParameters* e = GetUserQoSvPortList();
  // The dashed and the plain form of a WWPN are both accepted; byte 7 is the last of the eight.
  EXPECT_EQ(e->vPortWWPN[7], 1);
  EXPECT_EQ(e->QoSType, 0);
  // The word high is stored as 5 and low as 1, in either case of letters. Entries keep the order
  // of the calls, so the second group is e->next.
  EXPECT_FLOAT_EQ(e->Value, 5.0f);
  EXPECT_EQ(e->Lock, 1);
  // Settings the group did not name read -1, which keeps them apart from an explicit 0.
  EXPECT_EQ(e->Enable, -1);
  EXPECT_EQ(e->BandwidthType, -1);
  EXPECT_FLOAT_EQ(e->next->Value, 1.0f);
  FreeParsingvPortList();
  EXPECT_EQ(GetUserQoSvPortList(), nullptr);

  // The groups above chose --pri and this one chooses --bwspd. Mixed types are refused with 135,
  // so the remembered type is set back first.
  g_QoSUserOptionsType = -1;
  words({"-qos", "0", "--vp", "2100000000000001", "--bwspd", "2.5", "Mbps", "--enable", "0"});
  EXPECT_EQ(ParsevPortQoSParameters(2), 0);
  e = GetUserQoSvPortList();
  EXPECT_FLOAT_EQ(e->Value, 2.5f);
  // The unit word is consumed with the speed, which lets --enable be read as the next option.
  EXPECT_EQ(e->SpeedUnit, 1);
  EXPECT_EQ(e->BandwidthType, 2);
  EXPECT_EQ(e->Enable, 0);
  FreeParsingvPortList();

  // Not a unit word: it starts the next pair.
  g_QoSUserOptionsType = -1;
  words({"-qos", "0", "--vp", "2100000000000001", "--bwspd", "2.5", "--lock", "0"});
  EXPECT_EQ(ParsevPortQoSParameters(2), 0);
  e = GetUserQoSvPortList();
  EXPECT_EQ(e->SpeedUnit, 0);
  EXPECT_EQ(e->Lock, 0);
}

// The value 4294967346 is 2^32 + 50: cut to 32 bits it would pass as 50 percent, so it must be
// refused by its full value. An option followed directly by --vp counts as having no value and
// gives 134.
TEST_F(SwitchInputsTest, VirtualPortGroupRefusals) {
  struct Case {
    std::vector<std::string> words;
    int result;
    const char* status;
  } cases[] = {
      {{"--vp", "2100000000000001", "--pri", "high", "--vp", "2100000000000002", "--bwper", "50"}, 135,
       "Detected more than one QoS type in the command line!"},
      {{"--vp", "2100000000000001", "--bwper", "101"}, 137, "Invalid bandwidth percentage value '101'!"},
      {{"--vp", "2100000000000001", "--bwper", "x"}, 137, "Invalid bandwidth percentage value 'x'!"},
      {{"--vp", "2100000000000001", "--bwper", "4294967346"}, 137,
       "Invalid bandwidth percentage value '4294967346'!"},
      {{"--vp", "2100000000000001", "--bwspd", "fast"}, 137, "Invalid bandwidth speed value 'fast'!"},
      {{"--vp", "2100000000000001", "--pri", "urgent"}, 137, "Unrecognized command line option 'urgent'!"},
      {{"--vp", "2100000000000001", "--lock", "2"}, 137, "Unrecognized command line option '2'!"},
      {{"--vp", "2100000000000001", "--speed", "2"}, 137, "Unrecognized command line option '--speed'!"},
      {{"--vp", "21000000", "--pri", "low"}, 282, "Invalid virtual port WWPN!"},
      {{"--vp", "2100000000000001", "--pri"}, 134, "Option requires additional input(s)!"},
      {{"--vp", "2100000000000001", "--pri", "--vp", "2100000000000002", "--pri", "low"}, 134,
       "Option requires additional input(s)!"},
      {{"--vf", "2100000000000001", "--pri", "low"}, 134, "Invalid/unsupported value!"},
  };
  for (const Case& c : cases) {
    InitializeParameters();
    std::vector<std::string> w = {"-qos", "0"};
    w.insert(w.end(), c.words.begin(), c.words.end());
    words(w);
    // Index 2 is the word after "-qos 0". In the first case this call takes the --pri group, and
    // only the call at index 6 meets --bwper and returns 135.
    int rc = ParsevPortQoSParameters(2);
    // A second group is read when the first was taken.
    if (rc == 0)
      for (std::size_t i = 3; i < w.size(); ++i)
        if (w[i] == "--vp") rc = ParsevPortQoSParameters(static_cast<int>(i));
    EXPECT_EQ(rc, c.result) << c.status;
    EXPECT_STREQ(g_statusMsg, c.status);
    EXPECT_EQ(bParseErr, 1);
    // A case may fail in its second group with the first already listed, so the list is freed
    // before the next one.
    FreeParsingvPortList();
  }
}

// Fabric numbers run from 0 to 127 and priorities from 0 to 7, with both ends of each range tried.
// Numbers outside them give -1, a wrong option word 137 and an empty fabric 134.
TEST_F(SwitchInputsTest, FabricPriorities) {
  struct Case {
    const char* first;
    const char* fabric;
    const char* third;
    const char* priority;
    int result;
    const char* status;
  } cases[] = {
      {"--vf", "127", "--pri", "7", 0, ""},
      {"--vf", "0", "--pri", "0", 0, ""},
      {"--vf", "128", "--pri", "1", -1, "Invalid Virtual Fabric number!"},
      {"--vf", "x", "--pri", "1", -1, "Invalid Virtual Fabric number!"},
      {"--vf", "1", "--pri", "8", -1, "Invalid QoS priority value!"},
      {"--vp", "1", "--pri", "1", 137, "Unrecognized command line option '--vp'!"},
      {"--vf", "1", "--bw", "1", 137, "Unrecognized command line option '--bw'!"},
      {"--vf", "", "--pri", "1", 134, "Invalid/unsupported value!"},
  };
  int taken = 0;
  for (const Case& c : cases) {
    g_statusMsg[0] = '\0';
    bParseErr = 0;
    EXPECT_EQ(ParseVSANQoSParameters(c.first, c.fabric, c.third, c.priority), c.result) << c.fabric;
    EXPECT_STREQ(g_statusMsg, c.status);
    EXPECT_EQ(bParseErr != 0, c.result != 0);
    if (c.result == 0) ++taken;
  }
  int n = 0;
  // The first case taken is at the head, so later ones are added behind it.
  for (const UserVSANOption* v = g_ParsingVSANList; v != nullptr; v = v->next) {
    if (n == 0) {
      EXPECT_EQ(v->vSANId, 127);
      EXPECT_EQ(v->QoSPriority, 7);
      EXPECT_EQ(v->iVPortBoundIdList[0], -1);
    }
    ++n;
  }
  // Only accepted pairs add an entry: two of the eight cases here.
  EXPECT_EQ(n, taken);
}

}  // namespace
}  // namespace clitest
