// Target link speeds on a simulated host: the family rules, the codes the
// beacon target list asks for, the records in both preference files, and
// the walk's messages and results.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "iidma_host.h"
#include "cli/request.h"
#include "core/prefs.h"
#include "core/print.h"
#include "settings/iidma.h"
#include "targets/beacon.h"
#include "xml_check.h"
#include "zv/paths.h"

namespace {

using namespace iidmatest;

// Permission is decided per family and is no plain upper bound: family 24 takes 0x16 yet refuses
// 0x10, which family 15 takes. Family 9 refuses even 0x2, so a family without the feature answers
// false for a low speed as well.
TEST(IidmaRules, TheFamilyDecidesTheHighestCodeAndTheRefusedOnes) {
  struct Case {
    int family;
    std::uint32_t code;
    bool allowed;
  } cases[] = {{10, 0x4, true},  {11, 0x8, false}, {12, 0x8, true},   {12, 0x10, false}, {15, 0x10, true},
               {26, 0x16, false}, {24, 0x16, true}, {24, 0x10, false}, {21, 0x32, false}, {25, 0x32, true},
               {25, 0x10, false}, {16, 0x32, true}, {100, 0x16, true}, {9, 0x2, false}};
  // The streamed code prints in decimal, so a failure on 0x16 in family 24 reads "24 22".
  for (const Case& c : cases) EXPECT_EQ(zvsettings::iidma_code_allowed(c.family, c.code), c.allowed) << c.family << " " << c.code;
  // A code carries its speed in its hexadecimal digits: 0x16 is 22 as a number but means 16 Gbps.
  // 0x20 matches no speed and gives 0.
  EXPECT_EQ(zvsettings::iidma_gbps(0x16), 16);
  EXPECT_EQ(zvsettings::iidma_gbps(0x20), 0);
}

TEST_F(Iidma, ASelectedTargetGetsTheHexadecimalCodeAndBothFilesTheRecord) {
  // The speed is asked for as decimal text; "16" has to arrive at the driver as 0x16, not as 0x10.
  ask(kTargetA, "16");
  Capture out;
  EXPECT_EQ(SetFCTargetLinkSpeedSelectedTargets(p16_), 0);
  const std::string text = out.take();
  EXPECT_TRUE(has(text, "New iiDMA setting (16 Gbps) has been applied to target 50-00-02-5A-1E-90-00-01")) << text;
  EXPECT_EQ(speed_of(p16_, kTargetA), 0x16u);
  EXPECT_EQ(g_BeaconTargetList, nullptr) << "the list is consumed";
  // The record joins the port's name and the target's, both without colons, and writes the code in
  // decimal: 0x16 is 1 * 16 + 6 = 22.
  const std::string key = "node.agent.iidma.2100025a1e810000.5000025a1e900001=22";
  // The global file's name is mapped through sys_path before it is opened, while the other file's
  // name is used as it stands.
  EXPECT_TRUE(has(read(zv::sys_path(TCLIGetGlobalAliasFileName())), key)) << TCLIGetGlobalAliasFileName();
  EXPECT_TRUE(has(read(TCLIGetAliasFileName()), key)) << TCLIGetAliasFileName();

  // The call above emptied the list, so this entry for B is the only one pending.
  ask(kTargetB, "10");
  Capture refused;
  EXPECT_EQ(SetFCTargetLinkSpeedSelectedTargets(p16_), 233);
  EXPECT_TRUE(has(refused.take(), "Unsupported iiDMA setting (10 Gbps) for all target(s) on this HBA (Instance"));
  EXPECT_NE(speed_of(p16_, kTargetB), 0x10u);

  // This port name belongs to neither simulated target, which gives 234 instead of the 233 of a
  // refused speed.
  ask("50:00:02:5a:1e:90:00:09", "4");
  Capture none;
  EXPECT_EQ(SetFCTargetLinkSpeedSelectedTargets(p16_), 234);
  EXPECT_TRUE(has(none.take(), "Configuration aborted. Unable to find specified target(s)"));
}

TEST_F(Iidma, AllTargetsTakeTheirOwnEntryTheAllTargetsEntryOrFour) {
  Capture out;
  // With no entry pending, each target falls back to 4 Gbps. The targets start at 8, so reading
  // 0x4 shows that the walk did set them.
  EXPECT_EQ(SetFCTargetLinkSpeedAllTargets(p16_), 0);
  EXPECT_EQ(speed_of(p16_, kTargetA), 0x4u);
  EXPECT_EQ(speed_of(p16_, kTargetB), 0x4u);

  // The entry with the zero port name serves targets that have none of their own: A takes its 8,
  // while B's own entry of 2 wins.
  ask("00:00:00:00:00:00:00:00", "8");
  ask(kTargetB, "2");
  EXPECT_EQ(SetFCTargetLinkSpeedAllTargets(p16_), 0);
  EXPECT_EQ(speed_of(p16_, kTargetA), 0x8u);
  EXPECT_EQ(speed_of(p16_, kTargetB), 0x2u);

  // 10 Gbps is beyond the 8 Gb family: the walk stops at the first target.
  ask("00:00:00:00:00:00:00:00", "10");
  EXPECT_EQ(SetFCTargetLinkSpeedAllTargets(p8_), 233);
  // The capture has been open since the first walk, so this text holds the messages of all three.
  const std::string text = out.take();
  EXPECT_TRUE(has(text, "Unsupported iiDMA setting (10 Gbps) for all target(s) on this HBA (Instance")) << text;
  EXPECT_EQ(speed_of(p8_, kTargetA), 0x8u) << "the port's own speed, untouched";
  EXPECT_EQ(speed_of(p8_, kTargetB), 0x8u);
}

TEST_F(Iidma, AnUnwritableRecordGives237WhileTheDriverKeepsTheSpeed) {
  // A directory where either preference file should be.
  const std::string files[] = {TCLIGetAliasFileName(), zv::sys_path(TCLIGetGlobalAliasFileName())};
  // One file is blocked at a time: failing to write either of them is enough for 237.
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    // The path may already hold a file, which would keep the directory from being made.
    std::filesystem::remove_all(file);
    zvtest::make_dirs(file);
    ask(kTargetA, "8");
    Capture out;
    EXPECT_EQ(SetFCTargetLinkSpeedSelectedTargets(p16_), 237);
    EXPECT_TRUE(has(out.take(), "was not succesfully written to config file!"));
    EXPECT_EQ(speed_of(p16_, kTargetA), 0x8u);
    // The directory has to go before the next pass, where the other file is the blocked one and
    // this one must be writable again.
    std::filesystem::remove_all(file);
  }
}

// A speed set but not recorded (237) is the outcome in both forms, and it
// never stands for a target that was not set at all.
TEST_F(Iidma, AnUnrecordedSpeedNeitherHidesAFailureNorPassesAsSuccess) {
  const std::string file = TCLIGetAliasFileName();
  struct Case {
    const char* what;
    bool xml;
    const char* speedA;  // 3 Gbps: the family allows it, the driver refuses it
    std::function<int()> run;
    int rc;
    // Compared only in the XML cases, so the text cases can leave it null.
    const char* status;
  } cases[] = {
      {"text, an earlier target refused", false, "3", [&] { return SetFCTargetLinkSpeedSelectedTargets(p16_); }, 231,
       nullptr},
      {"text, every target, an earlier one refused", false, "3",
       [&] { return SetFCTargetLinkSpeedAllTargets(p16_); }, 231, nullptr},
      {"xml, selected targets", true, "8", [&] { return SetFCTargetLinkSpeedSelectedTargets(p16_); }, 237,
       "<Status> 1 </Status>"},
      {"xml, every target", true, "8", [&] { return SetFCTargetLinkSpeedAllTargets(p16_); }, 237,
       "<Status> 1 </Status>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(file);
    zvtest::make_dirs(file);  // a directory where the record should go
    bXmlOutPut = c.xml ? 1 : 0;
    ask(kTargetA, c.speedA);
    // B's speed is accepted in each case but cannot be recorded. In the first two cases that 237
    // must not replace the 231 from A's refusal.
    ask(kTargetB, "8");
    Capture out;
    EXPECT_EQ(c.run(), c.rc);
    // The flag is global, so it is cleared before the checks make further calls.
    bXmlOutPut = 0;
    const std::string text = out.take();
    EXPECT_EQ(speed_of(p16_, kTargetB), 0x8u) << "the driver keeps what it took";
    if (c.xml) {
      EXPECT_EQ(zvtest::xml_error(text), "") << text;
      EXPECT_TRUE(has(text, c.status)) << text;
      EXPECT_TRUE(has(text, "was not succesfully written to config file!")) << text;
    }
    std::filesystem::remove_all(file);
  }
}

// A walk over every port where every port is refused set nothing: a failure.
TEST_F(Iidma, EveryPortRefusedIsNoSuccess) {
  for (int xml : {0, 1}) {
    SCOPED_TRACE(xml);
    bXmlOutPut = xml;
    for (SDMDevice* d : {p16_, p8_}) d->DeviceChipProperty.DeviceID = 0x8021;  // the family without iiDMA setting
    ask("00:00:00:00:00:00:00:00", "8");
    Capture out;
    // 121 is for a walk in which no port succeeded; when just one of the two ports is refused for
    // its family, the same walk gives 231.
    EXPECT_EQ(SetFCTargetLinkSpeedAllTargetsAllHBAs(), 121);
    bXmlOutPut = 0;
    const std::string text = out.take();
    EXPECT_TRUE(has(text, "This feature is not supported on this HBA (Instance")) << text;
    if (xml != 0) {
      EXPECT_EQ(zvtest::xml_error(text), "") << text;
      EXPECT_TRUE(has(text, "(0 of 2 HBA completed)")) << text;
    }
  }
}

TEST_F(Iidma, XmlOfRefusedAndEmptyPortsIsAWholeDocument) {
  bXmlOutPut = 1;
  // The copy keeps the pointer to the first target, so emptying the port's list only detaches the
  // targets and assigning the copy back restores them.
  SDMTargetList targets = p8_->TargetList;
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::function<int()> run;
    int rc;
  };
  const Case cases[] = {
      {"a port of a family without iiDMA", [&] { p8_->DeviceChipProperty.DeviceID = 0x2312; },
       [&] { return SetFCTargetLinkSpeedAllTargets(p8_); }, 232},
      {"a port without targets", [&] { p8_->TargetList = SDMTargetList{}; },
       [&] { return SetFCTargetLinkSpeedAllTargets(p8_); }, 8},
      {"every port, one refused", [&] { p8_->DeviceChipProperty.DeviceID = 0x2312; },
       [] { return SetFCTargetLinkSpeedAllTargetsAllHBAs(); }, 231},
      {"every port, one without targets", [&] { p8_->TargetList = SDMTargetList{}; },
       [] { return SetFCTargetLinkSpeedAllTargetsAllHBAs(); }, 231},
  };
  // Building the cases runs none of their lambdas, so the chip read here is still the port's own.
  const std::uint16_t chip = p8_->DeviceChipProperty.DeviceID;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    Capture out;
    EXPECT_EQ(c.run(), c.rc);
    // EXPECT_EQ does not leave the function, so the port is restored even after a wrong result and
    // the next case starts from a whole port.
    p8_->DeviceChipProperty.DeviceID = chip;
    p8_->TargetList = targets;
    const std::string xml = out.take();
    EXPECT_EQ(zvtest::xml_error(xml), "") << xml;
  }
}

TEST_F(Iidma, ReadsAnswerByPortTargetAndFamily) {
  std::uint32_t code = 0xEE;
  EXPECT_EQ(GetFCTargetLinkSpeed(nullptr, nullptr, &code), 230);
  EXPECT_EQ(code, 0xEEu) << "untouched without a port";
  EXPECT_EQ(GetFCTargetLinkSpeed(p16_, nullptr, &code), 234);
  EXPECT_EQ(code, 0u);
  // A target whose port name is in no port's list.
  SDMTarget stranger{};
  stranger.DiscTargetProperty.PortWWN[0] = 0x51;
  // Set again to a value no speed uses, so the 0 below can only come from the call.
  code = 0xEE;
  EXPECT_EQ(GetFCTargetLinkSpeed(p16_, &stranger, &code), 230);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(SetFCTargetIIDMA(nullptr, nullptr, 0x4), 8);
  EXPECT_EQ(SetFCTargetIIDMA(p16_, &stranger, 0x4), 231);
}

TEST_F(Iidma, EveryPortWalkReportsAFailureOfAnEarlierPort) {
  // One entry serves both ports: family 24 allows 0x16 and family 12 stops at 0x8, so the walk
  // ends with one port set and 233 as its result.
  ask("00:00:00:00:00:00:00:00", "16");
  Capture out;
  // The 16 Gb port takes it, the 8 Gb port refuses it.
  EXPECT_EQ(SetFCTargetLinkSpeedAllTargetsAllHBAs(), 233);
  EXPECT_EQ(speed_of(p16_, kTargetA), 0x16u);
  // The list is emptied even though a port refused, so the entry cannot leak into a later call.
  EXPECT_EQ(g_BeaconTargetList, nullptr);
}

}  // namespace
