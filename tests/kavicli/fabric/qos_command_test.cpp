// The change form of the QoS command on a simulated host: a 10 Gbps port
// with virtual ports 2, 7, 15 and 16, requests handled in order with one
// message each, the stop/continue rule, and what the adapter-port list and
// the alias file hold afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "cli/switchinputs.h"
#include "core/ossimpl.h"
#include "core/print.h"
#include "fabric/qos_bandwidth.h"
#include "fabric/qos_command.h"
#include "fabric/qos_model.h"
#include "fabric/vfabric.h"
#include "tests/support/tempdir.h"
#include "tests/support/text_words.h"
#include "qos_hosts.h"
#include "xml_check.h"

namespace {

using namespace qoshost;

class QoSCommandTest : public QoSHost {};

// The cases share one host, so settings made by one are still there for the next. Each case queues
// its requests, runs the command once, then checks the status and the console text. A refusal is
// one of two kinds: ID 16 lets kV7 behind it go through, while a bad speed or a port of the wrong
// kind ends the command.
TEST_F(QoSCommandTest, RequestsAreHandledInOrderWithOneMessageEach) {
  struct Case {
    const char* what;
    std::vector<Req> requests;
    int status;
    // Each text is searched for from the end of the one found before it, so the right messages in
    // the wrong order fail.
    std::vector<std::string> lines;  // in this order
    std::vector<std::string> absent;
  };
  const std::string ok = "Successfully updated QoS Settings for vPort WWPN: ";
  // Request fields are positional: WWPN, lock, enable, type, bandwidth type, value, with -1 for
  // what is not asked. Type 1 with bandwidth type 1 is a percentage and with 2 a speed; type 0 is
  // a priority. So {kV2, -1, -1, 1, 2, 5.26f} asks for 5.26 Gbps on virtual port 2.
  const Case cases[] = {
      {"percentage", {{kV2, -1, -1, 1, 1, 30}}, 0, {ok + dashed(kV2)}, {}},
      {"speed in Gbps", {{kV2, -1, -1, 1, 2, 5.26f}}, 0, {ok + dashed(kV2)}, {}},
      {"ID 15 passes, 16 does not, the next is handled and the refusal stays the result",
       {{kV15, -1, -1, 0, -1, 5}, {kV16, -1, -1, 0, -1, 3}, {kV7, -1, -1, 0, -1, 3}},
       QOS_STATUS_DISABLED,
       {ok + dashed(kV15), "QoS is unsupported with vPort " + dashed(kV16) + "!", ok + dashed(kV7)},
       {}},
      {"negative speed stops the command",
       {{kV2, -1, -1, 1, 2, -2}, {kV7, -1, -1, 0, -1, 3}},
       QOS_STATUS_BAD_SPEED,
       {"Unable to update vPort " + dashed(kV2) + ".  The new QoS bandwidth speed (-2.00 Gbps) is out of range!"},
       {ok}},
      {"unknown port stops the command",
       {{kNone, -1, -1, 0, -1, 3}, {kV7, -1, -1, 0, -1, 3}},
       QOS_STATUS_NO_DEVICE,
       {"Unable to find maching vPort " + dashed(kNone) + "!"},
       {ok}},
      {"a physical port is not a virtual one",
       {{kPhys, -1, -1, 0, -1, 3}},
       QOS_STATUS_NOT_VPORT,
       {"Specified WWPN=" + dashed(kPhys) + " is not a virtual port!"},
       {}},
      {"no requests", {}, 0, {}, {ok, "Unable"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const Req& r : c.requests) request(r);
    auto [rc, text] = run();
    EXPECT_EQ(rc, c.status);
    std::size_t at = 0;
    for (const std::string& line : c.lines) {
      const std::size_t found = text.find(line, at);
      EXPECT_NE(found, std::string::npos) << line << "\n--- in:\n" << text;
      // The search position moves only on a match, so after a missing line the remaining ones are
      // still looked for and reported.
      if (found != std::string::npos) at = found + line.size();
    }
    // In the cases that stop, the success prefix must be absent altogether, which shows that the
    // good request for kV7 behind the bad one was not carried out.
    for (const std::string& line : c.absent) EXPECT_EQ(text.find(line), std::string::npos) << text;
    // The command must empty the request list even when it stops early. Otherwise the unhandled
    // kV7 request would run at the start of the next case.
    EXPECT_EQ(GetUserQoSvPortList(), nullptr);
    FreeQoSList();
  }
}

// The line rate behind these numbers is 10.52 Gbps, which counts as 100 percent, so 5.26 Gbps is
// 50. The Mbps figure is not simply a thousandth of the Gbps one: 5260 Mbps is expected to give 48
// here.
TEST_F(QoSCommandTest, SpeedsBecomePercentagesOfTheLineRate) {
  struct Case {
    float value;
    std::int16_t unit;
    std::int16_t percent;
  } cases[] = {{5.26f, QOS_BW_SPEED_GBPS, 50}, {5260.0f, QOS_BW_SPEED_MBPS, 48}, {10.52f, QOS_BW_SPEED_GBPS, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    request({kV7, -1, -1, 1, 2, c.value, c.unit});
    EXPECT_EQ(run().first, 0);
    // The request asks for a speed, but the entry holds a percentage: both the bandwidth type and
    // the value are converted before they are stored.
    EXPECT_EQ(entry(kV7)->QoSType, QOS_BY_BANDWIDTH);
    EXPECT_EQ(entry(kV7)->QoSBwType, QOS_BW_PERCENTAGE);
    EXPECT_EQ(entry(kV7)->QoSVal, c.percent);
    FreeQoSList();
  }
  // A speed far beyond the port's rate.
  request({kV7, -1, -1, 1, 2, 11000.0f, QOS_BW_SPEED_GBPS});
  EXPECT_EQ(run().first, QOS_STATUS_BAD_SPEED);
}

// Speeds that are no number, or whose percentage no 16-bit value holds, are
// out of range: refused with the range message, the port's QoS unchanged.
TEST_F(QoSCommandTest, SpeedsNoPercentageHoldsAreOutOfRange) {
  // The shown text is the end of the value in the refusal, checked together with the words that
  // follow it. For 1e30 only the unit is compared, not the long number before it.
  struct Case {
    float value;
    std::int16_t unit;
    const char* shown;
  } cases[] = {
      {std::numeric_limits<float>::quiet_NaN(), QOS_BW_SPEED_GBPS, "nan Gbps"},
      {std::numeric_limits<float>::infinity(), QOS_BW_SPEED_GBPS, "inf Gbps"},
      {-std::numeric_limits<float>::infinity(), QOS_BW_SPEED_MBPS, "-inf Mbps"},
      {1e30f, QOS_BW_SPEED_GBPS, "Gbps"},
      {-1.0f, QOS_BW_SPEED_GBPS, "-1.00 Gbps"},
      // Within the port's limit, but some 47000 percent.
      {5000.0f, QOS_BW_SPEED_GBPS, "5000.00 Gbps"},
  };
  // A known value of 10 percent is set first, so that a refused speed which still reached the
  // entry would show.
  request({kV7, -1, -1, 1, 1, 10});
  ASSERT_EQ(run().first, 0);
  FreeQoSList();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    request({kV7, -1, -1, 1, 2, c.value, c.unit});
    auto [rc, text] = run();
    EXPECT_EQ(rc, QOS_STATUS_BAD_SPEED);
    EXPECT_NE(text.find("Unable to update vPort " + dashed(kV7) + ".  The new QoS bandwidth speed ("), std::string::npos)
        << text;
    EXPECT_NE(text.find(std::string(c.shown) + ") is out of range!"), std::string::npos) << text;
    EXPECT_EQ(entry(kV7)->QoSVal, 10);
    FreeQoSList();
  }
  // The conversion itself must give a result outside 0 to 100 for such values, so that a range
  // check on it can refuse them. At 10.52 Gbps for 100 percent, 5000 Gbps is about 47500, above
  // the 32767 a signed 16-bit value can hold; a wrapped result must not land in the valid range.
  for (float value : {std::numeric_limits<float>::quiet_NaN(), 5000.0f, -5000.0f})
    EXPECT_TRUE(SpeedToPercentage(value, 10) < 0 || SpeedToPercentage(value, 10) > 100) << value;
}

// A physical port names only its own virtual ports: another port's is
// refused, and neither port changes.
TEST_F(QoSCommandTest, AVirtualPortOfAnotherPhysicalPortIsRefused) {
  // The file is not empty at this point, since SetUp wrote the enable states into it. The copy is
  // compared afterwards to show that the lock asked for below was not written either.
  const std::string alias = zvtest::read_file(alias_.file("agent.properties"));
  const std::int16_t type = entry(kV2)->QoSType;
  const std::int16_t value = entry(kV2)->QoSVal;
  const std::int16_t seven = entry(kV7)->QoSVal;
  // This request would change the lock, type and value at once, so any part applied before the
  // ownership check would be seen.
  request({kV2, 1, -1, 1, 1, 30});
  request({kV7, -1, -1, 1, 1, 10});
  Capture c;
  // The command runs on kOld while both virtual ports sit under kPhys. The run() helper cannot be
  // used because it is tied to kPhys.
  const int rc = UpdateVirtualPorts(listed(kOld));
  const std::string text = c.take();
  EXPECT_EQ(rc, QOS_STATUS_NOT_OWNED);
  EXPECT_NE(text.find("Unable to update vPort " + dashed(kV2) +
                      ".  The selected vPort does not belong to the physical port!"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Successfully"), std::string::npos) << "the command stops at the refusal\n" << text;
  EXPECT_EQ(entry(kV2)->QoSType, type);
  EXPECT_EQ(entry(kV2)->QoSVal, value);
  EXPECT_EQ(entry(kV7)->QoSVal, seven);
  EXPECT_EQ(zvtest::read_file(alias_.file("agent.properties")), alias);
  EXPECT_EQ(GetUserQoSvPortList(), nullptr);
}

TEST_F(QoSCommandTest, LockedPortRefusesChangesUnlessTheRequestUnlocks) {
  // Lock and value come in one request: the lock it sets must not block its own 20 percent.
  request({kV2, 1, -1, 1, 1, 20});
  ASSERT_EQ(run().first, 0);
  // The lock is kept in two places, the alias file and the adapter entry, and both have to agree.
  EXPECT_TRUE(locked_in_alias(kV2));
  EXPECT_EQ(entry(kV2)->QoSSettingLock, 1);
  EXPECT_EQ(entry(kV2)->QoSVal, 20);
  FreeQoSList();

  // A change without unlocking: the lock message, the next request still runs.
  request({kV2, -1, -1, 1, 1, 30});
  request({kV7, -1, -1, 1, 1, 10});
  auto [rc, text] = run();
  EXPECT_EQ(rc, QOS_STATUS_LOCKED) << "the later success does not hide the refusal";
  EXPECT_NE(text.find("Unable to update vPort " + dashed(kV2) + ".  The selected vPort is currently locked!"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Successfully updated QoS Settings for vPort WWPN: " + dashed(kV7)), std::string::npos);
  // The refused 30 percent leaves the earlier 20 in place, while the request for kV7 in the same
  // command takes effect.
  EXPECT_EQ(entry(kV2)->QoSVal, 20);
  EXPECT_EQ(entry(kV7)->QoSVal, 10);
  FreeQoSList();

  // A lone unlock passes and clears the lock in the alias file.
  request({kV2, 0});
  EXPECT_EQ(run().first, 0);
  EXPECT_FALSE(locked_in_alias(kV2));
  EXPECT_EQ(entry(kV2)->QoSSettingLock, 0);
}

TEST_F(QoSCommandTest, ADisabledPortTakesOnlyTheRequestThatEnablesIt) {
  struct Case {
    const char* what;
    Req req;
    int status;
    int enabled;  // after the command
  };
  // A disable is refused on a port that is already disabled, just like a priority. An enable may
  // carry other settings, which are then applied in the same request.
  const Case cases[] = {
      {"a priority alone", {kV7, -1, -1, 0, -1, 3}, QOS_STATUS_DISABLED, 0},
      {"a disable", {kV7, -1, 0}, QOS_STATUS_DISABLED, 0},
      {"an enable", {kV7, -1, 1}, 0, 1},
      {"an enable with a priority", {kV7, -1, 1, 0, -1, 5}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The port is disabled again before each case, because a case that succeeds leaves it enabled.
    ASSERT_EQ(SetQoSEnableState(entry(kV7), "false", 1), 0);
    request(c.req);
    auto [rc, text] = run();
    EXPECT_EQ(rc, c.status);
    if (c.status != 0)
      EXPECT_NE(text.find("QoS is unsupported with vPort " + dashed(kV7) + "!"), std::string::npos) << text;
    else
      EXPECT_NE(text.find("Successfully updated QoS Settings for vPort WWPN: " + dashed(kV7)), std::string::npos) << text;
    // The state is read back from the alias file, so a refused request must leave it at 0 and an
    // accepted enable must have written it.
    EXPECT_EQ(GetQoSEnableState(entry(kV7), nullptr, 1), c.enabled);
    FreeQoSList();
  }
  // This rests on the case order: the enable with priority 5 comes last, after the refused
  // priority 3.
  EXPECT_EQ(entry(kV7)->QoSVal, 5) << "the enable with a priority set it";
}

TEST_F(QoSCommandTest, XmlReportHoldsOneStatusPerRequest) {
  // The flag is global and is left on here; TearDown sets it back to 0.
  bXmlOutPut = 1;
  auto [rc, empty] = run();
  EXPECT_EQ(rc, 0);
  // With no requests there is still some output, but neither a port element nor a status in it.
  EXPECT_EQ(empty.find("<HBA>"), std::string::npos) << empty;
  EXPECT_EQ(empty.find("Status"), std::string::npos) << empty;
  EXPECT_FALSE(empty.empty());

  request({kNone, -1, -1, 0, -1, 3});
  auto [bad, text] = run();
  EXPECT_EQ(bad, QOS_STATUS_NO_DEVICE);
  EXPECT_NE(text.find("<HBA>"), std::string::npos) << text;
  EXPECT_NE(text.find("Unable to find maching vPort"), std::string::npos) << text;
}

TEST_F(QoSCommandTest, FabricPrioritiesStopAtAnUnknownFabric) {
  const int id = 5, unknown = 9;
  // Only fabric 5 is created; the check after it makes sure that 9 is really unknown before the
  // run.
  ASSERT_EQ(AddUserVSANParameters(id, 0, nullptr, ZV_VF_CMD_CREATE), 0);
  ASSERT_EQ(DoesVSANExist(unknown), 0);
  ASSERT_EQ(ParseVSANQoSParameters("--vf", std::to_string(id).c_str(), "--pri", "6"), 0);
  // Parsing accepts a fabric that does not exist. The refusal comes only when the parsed
  // priorities are applied.
  ASSERT_EQ(ParseVSANQoSParameters("--vf", std::to_string(unknown).c_str(), "--pri", "2"), 0);
  ASSERT_EQ(ParseVSANQoSParameters("--vf", std::to_string(id).c_str(), "--pri", "1"), 0);
  Capture c;
  EXPECT_EQ(UpdateVirtualFabrics(listed(kPhys)), QOS_STATUS_NO_VFABRIC);
  const std::string text = c.take();
  EXPECT_NE(text.find("VF QoS Priority Settings completed with good status for VF " + std::to_string(id)),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Virtual Fabric " + std::to_string(unknown) + " does not exist!"), std::string::npos);
  // The loop ended at the unknown fabric: the later priority was never set,
  // and the unknown one was not made.
  EXPECT_EQ(DoesVSANExist(unknown), 0);
  ASSERT_NE(GetUserVSANList(), nullptr);
  // Fabric 5 got 6 from the first request. The third asked for 1 and stood behind the unknown
  // fabric, so a 1 here would mean the loop went on.
  EXPECT_EQ(GetUserVSANList()->QoSPriority, 6);
  // The parsed list is dropped even though one request was never reached, so the call after it has
  // nothing to do and returns 0.
  EXPECT_EQ(g_ParsingVSANList, nullptr);
  EXPECT_EQ(UpdateVirtualFabrics(listed(kPhys)), 0);
}

// In XML the fabrics' outcomes stand in the port's element, which names the
// port once: the closing names it no more.
TEST_F(QoSCommandTest, FabricPrioritiesInXmlNameThePortOnce) {
  ASSERT_EQ(AddUserVSANParameters(5, 0, nullptr, ZV_VF_CMD_CREATE), 0);
  ASSERT_EQ(ParseVSANQoSParameters("--vf", "5", "--pri", "6"), 0);
  // The flag goes on after the setup calls and off again before the checks, so that only the
  // update itself runs in XML mode.
  bXmlOutPut = 1;
  Capture c;
  EXPECT_EQ(UpdateVirtualFabrics(listed(kPhys)), 0);
  bXmlOutPut = 0;
  const std::string text = c.take();
  EXPECT_EQ(zvtest::xml_error(text), "") << text;
  EXPECT_EQ(zvtest::count(text, "<HBA Port="), 1) << text;
}

}  // namespace
