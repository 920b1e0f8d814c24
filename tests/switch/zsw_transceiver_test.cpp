// Transceivers against simulated switches: the module's identity and speeds
// on both protocols, and the diagnostic monitor's readings on SML switches.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zsw_api.h"
#include "zsw_portapi.h"
#include "zsw_transceiver.h"
#include "zvsim/switch_peer.h"
#include "peer_log.h"
#include "connected.h"

namespace {

// Adds a view of the peer's request log to the shared connection fixture. The inherited
// constructors take the same switch profile, so a test builds the peer and its handle in one
// declaration.
struct Connected : zswtest::Connected {
  using zswtest::Connected::Connected;
  // Callers take the mark as the log's size just before the call under test, so what connecting
  // sent is left out of the counts.
  std::vector<std::string> since(std::size_t mark) const {
    return zvswtest::requests_since(peer.log(), mark);
  }
};

// The revision decides which items the library asks for. The feature flag is the text "True" or
// "False", as the switch would report it, and is fixed before the connection is made.
zvsim::SwitchProfile sml(std::uint32_t revision, bool ddm = true) {
  zvsim::SwitchProfile p;
  p.flash_revision = revision;
  p.attributes["Oper.Switch.MediaDDMFeature"] = ddm ? "True" : "False";
  return p;
}

// Looks at raw bytes, padding included, so it holds for a whole record only if that record was
// cleared as a block and not field by field.
bool allZero(const void* p, std::size_t n) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i)
    if (b[i] != 0) return false;
  return true;
}

// ---- Attributes --------------------------------------------------------------------

TEST(TransceiverAttributes, ItemsAskedFollowTheRevision) {
  // The revisions sit on the edges: 0x0400FFFF is the last one below 0x04010000. Each step adds
  // one request, first the module type and then the speeds, so the items go 5, 6, 7 and speeds
  // appear only in the last row.
  const struct {
    std::uint32_t revision;
    ZSW_TRANSCEIVERTYPE_T type;
    int speeds;
    std::size_t items;
  } rows[] = {
      {0x0400FFFF, ZSW_PMT_SFP, 0, 5},        // GBICType "SFP" -> 4, no module type asked
      {0x04010000, ZSW_PMT_SFP, 0, 6},        // module type "SFPWithSerialID"
      {0x04020000, ZSW_PMT_SFP, 3, 7},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.revision);
    Connected s(sml(r.revision));
    s.peer.set_attribute("Oper.UserPort.0.2.GBICType", "GBIC");
    s.peer.set_attribute("Oper.UserPort.0.2.MediaModuleType", "SFPWithSerialID");
    const std::size_t mark = s.peer.log().size();
    ZSW_TRANSCEIVER_ATTRIBUTES_T a;
    // Filled with a non-zero pattern so that an unknown speed in slot 0 can only have been written
    // by the call, even when no speeds were asked for.
    std::memset(&a, 0x5A, sizeof a);
    ASSERT_EQ(zsw_swTransceiverGetAttributes(s.h, 2, &a), ZSW_SUCCESS);
    EXPECT_EQ(s.since(mark).size(), r.items);
    EXPECT_EQ(s.since(mark).front(), "get Oper.UserPort.0.2.GBICType");
    EXPECT_STREQ(a.TransceiverCode, "GBIC");
    EXPECT_EQ(a.TransceiverType, r.type);
    EXPECT_STREQ(a.Vendor, "SIM OPTICS");
    EXPECT_EQ(a.VendorID, 0xC0DDu);
    EXPECT_STREQ(a.PartNumber, "SIM-SFP-4G");
    EXPECT_STREQ(a.Revision, "A1");
    EXPECT_EQ(a.SupportedSpeedsCount, r.speeds);
    if (r.speeds == 0) EXPECT_EQ(a.SupportedSpeeds[0], ZSW_LINKSPEED_UNKNOWN) << "cleared";
  }
}

TEST(TransceiverAttributes, EmptyPortAndOptionalItems) {
  Connected s(sml(0x04020000));
  s.peer.set_attribute("Oper.UserPort.0.1.GBICType", "NotInstalled");
  ZSW_TRANSCEIVER_ATTRIBUTES_T a;
  ASSERT_EQ(zsw_swTransceiverGetAttributes(s.h, 1, &a), ZSW_SUCCESS);
  EXPECT_EQ(a.TransceiverType, ZSW_PMT_NOT_INSTALLED);
  EXPECT_STREQ(a.TransceiverCode, "NotInstalled");
  EXPECT_STREQ(a.Vendor, "") << "no vendor data";

  // Type and part number may be missing; speeds missing end the read well.
  s.peer.set_attribute_error("Oper.UserPort.0.3.GBICType", 4);
  s.peer.set_attribute_error("Oper.UserPort.0.3.SFPPartNumber", 4);
  s.peer.set_attribute_error("Oper.UserPort.0.3.MediaSpeeds", 4);
  // The record still holds "NotInstalled" from port 1, so the empty code below shows that a failed
  // optional item does not leave the previous port's text behind.
  ASSERT_EQ(zsw_swTransceiverGetAttributes(s.h, 3, &a), ZSW_SUCCESS);
  EXPECT_STREQ(a.TransceiverCode, "");
  EXPECT_STREQ(a.PartNumber, "");
  EXPECT_STREQ(a.Revision, "A1");
  EXPECT_EQ(a.TransceiverType, ZSW_PMT_SFP) << "from the module type";
  EXPECT_EQ(a.SupportedSpeedsCount, 0);

  // The vendor is required.
  s.peer.set_attribute_error("Oper.UserPort.0.4.SFPRev", 4);
  // Unlike the part number, an unreadable revision ends the call with an error. The record may
  // then be partly filled, so callers must look at the return value before using it.
  EXPECT_EQ(zsw_swTransceiverGetAttributes(s.h, 4, &a), ZSW_ERR_BAD_SML_CMD);
  EXPECT_STREQ(a.Vendor, "SIM OPTICS") << "read before the failure";
}

TEST(TransceiverAttributes, SpeedListsAreSplitAndCapped) {
  // Entries are cut at commas and a name that is not recognised still takes a slot. "Fast,Auto,"
  // gives three: unknown, auto, and unknown for the empty piece after the last comma. Wholly empty
  // text gives none. The overlong name must become one unknown entry without disturbing the 1Gb/s
  // after it.
  const struct {
    const char* text;
    std::vector<ZSW_LINKSPEED_T> speeds;
  } rows[] = {
      {"1Gb/s, 2Gb/s,4Gb/s", {ZSW_LINKSPEED_1GIG, ZSW_LINKSPEED_2GIG, ZSW_LINKSPEED_4GIG}},
      {"8Gb/s", {ZSW_LINKSPEED_8GIG}},
      {"", {}},
      {"1Gb/s,  2Gb/s", {ZSW_LINKSPEED_1GIG, ZSW_LINKSPEED_UNKNOWN}},  // only one blank is dropped
      {"Fast,Auto,", {ZSW_LINKSPEED_UNKNOWN, ZSW_LINKSPEED_AUTO, ZSW_LINKSPEED_UNKNOWN}},
      {"1Gb/sxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx,1Gb/s", {ZSW_LINKSPEED_UNKNOWN, ZSW_LINKSPEED_1GIG}},
  };
  for (const auto& r : rows) {
    ZSW_LINKSPEED_T speeds[16];
    const int n = zsw_smlReadMediaSpeeds(r.text, speeds, 16);
    // Only the first n slots are compared, as the array is not initialised and the rest hold
    // nothing meaningful.
    EXPECT_EQ(std::vector<ZSW_LINKSPEED_T>(speeds, speeds + n), r.speeds) << '"' << r.text << '"';
  }
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += i == 0 ? "2Gb/s" : ", 2Gb/s";
  Connected s(sml(0x04020000));
  s.peer.set_attribute("Oper.UserPort.0.0.MediaSpeeds", twenty);
  ZSW_TRANSCEIVER_ATTRIBUTES_T a;
  ASSERT_EQ(zsw_swTransceiverGetAttributes(s.h, 0, &a), ZSW_SUCCESS);
  EXPECT_EQ(a.SupportedSpeedsCount, 16) << "the record holds 16";
  EXPECT_EQ(a.SupportedSpeeds[15], ZSW_LINKSPEED_2GIG);
  EXPECT_EQ(a.VendorID, 0xC0DDu) << "nothing written past the speeds";
}

TEST(TransceiverAttributes, UtilityMessagesGiveOnlyTheTypeOfAPortThatExists) {
  zvsim::SwitchProfile p = *zvsim::SwitchProfile::named("torvik");
  // With 20 ports, 16 and 19 exist on the switch but lie past the media table, so the loop below
  // checks the table's bound and not just the port count.
  p.ports = 20;  // more than the media table holds
  Connected s(p);
  ZSW_TRANSCEIVER_ATTRIBUTES_T a;
  ASSERT_EQ(zsw_swTransceiverGetAttributes(s.h, 0, &a), ZSW_SUCCESS);
  EXPECT_EQ(a.TransceiverType, ZSW_PMT_GBIC);
  // Overwritten so that the unknown type expected for port 2 must come from the next call and not
  // from a value left in the record.
  a.TransceiverType = ZSW_PMT_OTHER;
  EXPECT_TRUE(allZero(a.TransceiverCode, sizeof a.TransceiverCode));
  ASSERT_EQ(zsw_swTransceiverGetAttributes(s.h, 2, &a), ZSW_SUCCESS);
  EXPECT_EQ(a.TransceiverType, ZSW_PMT_UNKNOWN);
  for (int port : {-1, 16, 19}) {
    EXPECT_EQ(zsw_swTransceiverGetAttributes(s.h, port, &a), ZSW_ERR_INVALID_VALUE) << port;
  }
}

// ---- Diagnostics ----------------------------------------------------------------------

TEST(TransceiverDiagnostics, ReadsEveryValidSensor) {
  Connected s(sml(0x07000000));
  // One flag differs from the peer's normal state, so a status stored under the wrong sensor would
  // show.
  s.peer.set_attribute("Oper.UserPort.0.5.DDM.TxBiasFlags", "HighWarning");
  const std::size_t mark = s.peer.log().size();
  ZSW_TRANSCEIVER_DIAGNOSTICS_T d;
  ASSERT_EQ(zsw_swTransceiverGetDiagnostics(s.h, 5, &d), ZSW_SUCCESS);
  const auto sent = s.since(mark);
  // The 37 are two general items and then seven for each of five sensors: valid flag, reading,
  // four limits and status flags. Temperature therefore takes sent[3] to sent[9], Vcc starts at
  // sent[10], and the flags of RxPower come last at sent[37].
  ASSERT_EQ(sent.size(), 38u) << "the supported flag, then one group of 37";
  EXPECT_EQ(sent[0], "get Oper.UserPort.0.5.DDM.Supported");
  EXPECT_EQ(sent[3], "get Oper.UserPort.0.5.DDM.TempValid");
  EXPECT_EQ(sent[9], "get Oper.UserPort.0.5.DDM.TempFlags");
  EXPECT_EQ(sent[10], "get Oper.UserPort.0.5.DDM.VccValid");
  EXPECT_EQ(sent[37], "get Oper.UserPort.0.5.DDM.RxPowerFlags");
  EXPECT_EQ(d.CalibrationMethod, ZSW_DDMC_INTERNAL);
  EXPECT_EQ(d.PowerMeasurementType, ZSW_DDMP_AVERAGE);
  EXPECT_EQ(d.TempValid, ZSW_TRUE);
  EXPECT_FLOAT_EQ(d.Temp, 34.5f);
  EXPECT_FLOAT_EQ(d.TempLowAlarm, -10.0f);
  EXPECT_FLOAT_EQ(d.TempHighWarn, 85.0f);
  EXPECT_EQ(d.TempStatus, ZSW_DDMS_NORMAL);
  EXPECT_FLOAT_EQ(d.VoltageLowWarn, 3.1f);
  EXPECT_EQ(d.TxBiasStatus, ZSW_DDMS_HIGHWARNING);
  EXPECT_FLOAT_EQ(d.RxPower, -3.0f);
  EXPECT_FLOAT_EQ(d.RxPowerLowAlarm, -12.0f);
}

TEST(TransceiverDiagnostics, InvalidSensorKeepsTheNextOneAligned) {
  // Three kinds of bad data are set on one port: a sensor marked invalid, a valid flag that cannot
  // be read, and a reading with trailing text. None of them may fail the call.
  Connected s(sml(0x07000000));
  s.peer.set_attribute("Oper.UserPort.0.1.DDM.VccValid", "False");
  s.peer.set_attribute_error("Oper.UserPort.0.1.DDM.TxBiasValid", 4);
  s.peer.set_attribute("Oper.UserPort.0.1.DDM.Temp", "34.5x");
  ZSW_TRANSCEIVER_DIAGNOSTICS_T d;
  ASSERT_EQ(zsw_swTransceiverGetDiagnostics(s.h, 1, &d), ZSW_SUCCESS);
  EXPECT_FLOAT_EQ(d.Temp, 0.0f) << "not entirely a number";
  EXPECT_EQ(d.VoltageValid, ZSW_FALSE);
  EXPECT_FLOAT_EQ(d.Voltage, 0.0f);
  EXPECT_FLOAT_EQ(d.VoltageHighAlarm, 0.0f);
  EXPECT_EQ(d.VoltageStatus, ZSW_DDMS_UNKNOWN);
  EXPECT_EQ(d.TxBiasValid, ZSW_FALSE) << "an unreadable flag is no error";
  // TxPower follows two sensors that were not valid. Its values are right only if all seven
  // replies of each skipped sensor are stepped over; otherwise every later reading would shift.
  EXPECT_EQ(d.TxPowerValid, ZSW_TRUE);
  EXPECT_FLOAT_EQ(d.TxPower, -2.5f);
  EXPECT_FLOAT_EQ(d.TxPowerHighAlarm, 1.0f);
  EXPECT_FLOAT_EQ(d.RxPowerHighWarn, 0.0f);
  // The zero expected just above could also come from a cleared field, so this non-zero limit is
  // what shows that RxPower was really read.
  EXPECT_FLOAT_EQ(d.RxPowerLowWarn, -11.0f);

  // A required reading that fails ends the read; what came before stays.
  s.peer.set_attribute_error("Oper.UserPort.0.1.DDM.TxPowerLowAlarm", 4);
  EXPECT_EQ(zsw_swTransceiverGetDiagnostics(s.h, 1, &d), ZSW_ERR_BAD_SML_CMD);
  EXPECT_FLOAT_EQ(d.TxPowerHighAlarm, 1.0f);
  // RxPower comes after the failing item. The record was filled by the earlier call, so zero here
  // also shows that each call clears it before reading.
  EXPECT_FLOAT_EQ(d.RxPower, 0.0f);
}

TEST(TransceiverDiagnostics, RefusalsLeaveAZeroedRecord) {
  ZSW_TRANSCEIVER_DIAGNOSTICS_T d;
  EXPECT_EQ(zsw_swTransceiverGetDiagnostics(nullptr, 0, &d), ZSW_ERR_INVALID_PARAMETER);
  {
    Connected s(sml(0x07000000));
    EXPECT_EQ(zsw_swTransceiverGetDiagnostics(s.h, 0, nullptr), ZSW_ERR_INVALID_PARAMETER);
    s.peer.set_attribute("Oper.UserPort.0.6.DDM.Supported", "False");
    // The pattern makes the zero check below meaningful: a refusal must clear the record itself,
    // so that a caller who ignores the error finds no stale readings.
    std::memset(&d, 0x5A, sizeof d);
    const std::size_t mark = s.peer.log().size();
    EXPECT_EQ(zsw_swTransceiverGetDiagnostics(s.h, 6, &d), ZSW_ERR_COMMAND_NOT_SUPPORTED);
    EXPECT_TRUE(allZero(&d, sizeof d));
    EXPECT_EQ(s.since(mark).size(), 1u) << "only the supported flag";
  }
  {
    // Here the switch as a whole lacks the feature. The call is refused without sending anything,
    // not even the port's supported flag.
    Connected s(sml(0x07000000, false));
    const std::size_t mark = s.peer.log().size();
    std::memset(&d, 0x5A, sizeof d);
    EXPECT_EQ(zsw_swTransceiverGetDiagnostics(s.h, 0, &d), ZSW_ERR_COMMAND_NOT_SUPPORTED);
    EXPECT_TRUE(allZero(&d, sizeof d));
    EXPECT_TRUE(s.since(mark).empty());
  }
  {
    zvsim::SwitchProfile p = *zvsim::SwitchProfile::named("torvik");
    // The attribute claims the feature, yet the call is still refused, so the protocol the switch
    // speaks decides before this setting can count.
    p.attributes["Oper.Switch.MediaDDMFeature"] = "True";
    Connected s(p);
    EXPECT_EQ(zsw_swTransceiverGetDiagnostics(s.h, 0, &d), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  }
}

}  // namespace
