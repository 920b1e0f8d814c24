// The user's keyword rows applied to a parameter record under each chip
// family's rules, on port records of the chips and boards concerned.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../fcmodel/fc_hosts.h"
#include "fcmodel/devicedb.h"
#include "settings/updatenvram.h"
#include "targets/hbaparams.h"
#include "zv/maker.h"

namespace {

using fcmodeltest::Capture;
// The default subsystem vendor of port(), so a case that names only a chip gets the maker's own
// board. Cases for other vendors' boards pass 0x103C or 0x0E11 instead.
constexpr std::uint16_t kMaker = zv::kMakerPciVendorId;

// Builds a port record by value, zeroed apart from the identity fields set here. Chip, subsystem
// vendor and subsystem device together pick the rules: 0x2422 takes DataRate 3 on the default
// board but refuses it with 60 on board 0x0139.
SDMDevice port(std::uint16_t device, std::uint16_t ssvid = kMaker, std::uint16_t ssdid = 0x0001) {
  SDMDevice d{};
  // The expected messages quote this number, as in "HBA instance 3", so changing it means changing
  // those texts too.
  d.DeviceNumber = 3;
  d.DeviceHandle = 0x7F03;
  d.DeviceChipProperty.DeviceID = device;
  d.DeviceChipProperty.SubVendorID = ssvid;
  d.DeviceChipProperty.SubSystemID = ssdid;
  // The trailing blanks are deliberate: the messages are expected to show "(ZV2700)", so the
  // padding must be gone by the time the model is printed.
  std::snprintf(d.DeviceNodeProperty.Model, sizeof d.DeviceNodeProperty.Model, "%s", "ZV2700   ");
  return d;
}

// The row table is global and keeps its values between passes. "Not given" needs its own marker
// because 0 is a real setting, for example EnableBIOS=0 or ConnectionOption=0.
void clear_rows() {
  for (UserParamEntry& e : User_NVRam_Entry) e.Value = kUserParamNotGiven;
}

// Stores the value in the first row whose name matches exactly, case included; aliases are not
// tried here. Calling it twice for one name keeps the later value.
void give(const char* name, int value) {
  for (UserParamEntry& e : User_NVRam_Entry)
    if (std::strcmp(e.Name, name) == 0) {
      e.Value = value;
      return;
    }
  // Reached only when no row has the name. Without this failure a misspelt keyword would leave the
  // table empty and the case would run with nothing given.
  ADD_FAILURE() << name;
}

// The record each pass starts from. Its values differ from what most cases give, so a write shows:
// FrameSize stays 2048 when a pass giving 1024 or 512 is refused.
HBAParameters record() {
  // Fields not set below start at 0. The refusal cases for EnableDPort and RecvOutOfOrderDataBit
  // rely on that when they expect 0 afterwards.
  HBAParameters p{};
  p.DataRate = 2;
  p.ConnectionOptions = 2;
  p.FrameSize = 2048;
  p.OperationMode = 0;
  p.InterruptDelayTimer = 0;
  // Starts at 1 so that EnableBIOS=0, which is stored in this field as 0, is seen to change it.
  p.DisableBIOS = 1;
  // With the switch off, HardLoopID=7 alone is refused with 60. Giving EnableHardLoopID=1 in the
  // same pass makes the 7 acceptable.
  p.EnableHardLoopId = 0;
  return p;
}

class KeywordRules : public testing::Test {
 protected:
  // Clearing on both sides keeps rows left by other tests out of this one, and this test's rows
  // out of later ones.
  void SetUp() override { clear_rows(); }
  void TearDown() override {
    clear_rows();
    // This flag is global as well, and the reboot test ends with it at 1.
    bNoRebootReq = 0;
  }
};

struct Given {
  const char* name;
  int value;
};

// One pass and its expected outcome. The cases are brace-initialised by position, so a new member
// belongs at the end with a default, or the existing rows shift.
struct Case {
  const char* what;
  SDMDevice device;
  // The order here does not set the order of the pass, since give() writes each value into its
  // fixed place in the table.
  std::vector<Given> rows;
  int result;
  // Looked for as a part of the output, so "(DataRate=3)" is enough. An empty string is stricter:
  // the pass must print nothing.
  const char* message;  // "" when none
  // Pointers to members let one table check different fields. An empty list checks no field, only
  // result and message.
  std::vector<std::pair<std::int32_t HBAParameters::*, std::int32_t>> fields;  // after the pass
  std::int32_t record_option = 2;  // the record's connection option and data rate before
  std::int32_t record_rate = 2;
};

TEST_F(KeywordRules, EachChipFamilyTakesOnlyItsOwnValues) {
  std::int32_t HBAParameters::*const kRate = &HBAParameters::DataRate;
  std::int32_t HBAParameters::*const kOption = &HBAParameters::ConnectionOptions;
  // The results pair with the texts: 67 with this one, 68 with the 32 Gbit/s one and 65 with
  // "Change is not permitted!". Refusals with 60 carry varying texts.
  const char* kLoop16 = "Connection Option of Loop Only and Data Rate of 16Gbit/s is not supported!";
  const char* kLoop32 = "Connection Option of Loop Only and Data Rate of 32Gbit/s is not supported!";
  const char* kNotPermitted = "Unable to apply new settings to HBA instance 3 (ZV2700). Change is not permitted!";
  // The loop checks combine given rows with the record. On chip 0x2071, DataRate=6 alone ends in
  // 68 if the record's option is 0, and ConnectionOption=0 alone does so if the record's rate is
  // 6. Chip 0x2031 accepts that second pair.
  const std::vector<Case> cases = {
      {"2 Gb chip", port(0x2300), {{"DataRate", 2}}, 0, "", {{kRate, 2}}},
      {"2 Gb chip 4 Gb/s", port(0x2300), {{"DataRate", 3}}, 60, "Invalid HBA parameter setting for HBA instance 3 (DataRate=3)!", {{kRate, 2}}},
      {"4 Gb chip", port(0x2422), {{"DataRate", 3}}, 0, "", {{kRate, 3}}},
      {"4 Gb ZEM board", port(0x2422, kMaker, 0x0139), {{"DataRate", 3}}, 60, "(DataRate=3)", {}},
      {"8 Gb chip 1 Gb/s", port(0x2532), {{"DataRate", 0}}, 60, "(DataRate=0)", {}},
      {"8 Gb chip 8 Gb/s", port(0x2532), {{"DataRate", 4}}, 0, "", {{kRate, 4}}},
      {"converged chip", port(0x8001), {{"DataRate", 2}}, 65, kNotPermitted, {{kRate, 2}}},
      {"16 Gb loop only given", port(0x2031), {{"DataRate", 5}, {"ConnectionOption", 0}}, 67, kLoop16,
       {{kRate, 2}, {kOption, 2}}},
      {"16 Gb loop in the record", port(0x2031), {{"DataRate", 5}}, 0, "", {{kRate, 5}}},
      {"16 Gb Garnock", port(0x2031, 0x103C, 0x8002), {{"DataRate", 2}}, 60, "(DataRate=2)", {}},
      {"16 Gb FC-only board", port(0x2031, kMaker, 0x0255), {{"DataRate", 3}}, 60, "(DataRate=3)", {}},
      {"32 Gb record loop only", port(0x2071), {{"DataRate", 6}}, 68, kLoop32, {}, 0},
      {"32 Gb record point to point", port(0x2071), {{"DataRate", 6}}, 0, "", {{kRate, 6}}},
      {"32 Gb mezzanine 4 Gb/s", port(0x2071, kMaker, 0x02B9), {{"DataRate", 4}}, 60, "(DataRate=4)", {}},
      {"16 Gb mezzanine 4 Gb/s", port(0x2261, kMaker, 0x02B8), {{"DataRate", 4}}, 65, kNotPermitted, {}},
      {"16 Gb mezzanine 16 Gb/s", port(0x2261, kMaker, 0x02B8), {{"DataRate", 5}}, 0, "", {{kRate, 5}}},
      {"unknown chip", port(0x9999), {{"DataRate", 2}}, 60, "(DataRate=2)", {}},
      {"1 Gb chip option 3", port(0x2200), {{"ConnectionOption", 3}}, 0, "", {{kOption, 3}}},
      {"Vantry option 0", port(0x2200, 0x0E11, 0x0103), {{"ConnectionOption", 0}}, 0, "", {{kOption, 2}}},
      {"Vantry option 1", port(0x2200, 0x0E11, 0x0103), {{"ConnectionOption", 1}}, 60, "(ConnectionOption=1)", {}},
      {"Falwyn point to point", port(0x2031, 0x103C, 0x1939), {{"ConnectionOption", 1}}, 0, "", {{kOption, 1}}},
      {"Falwyn loop", port(0x2031, 0x103C, 0x1939), {{"ConnectionOption", 2}}, 65, kNotPermitted, {}},
      {"loop only with the record's 32 Gb/s", port(0x2071), {{"ConnectionOption", 0}}, 68, kLoop32, {{kOption, 2}}, 2, 6},
      {"loop only on 16 Gb tests 16 Gb/s only", port(0x2031), {{"ConnectionOption", 0}}, 0, "", {{kOption, 0}}, 2, 6},
      {"hard loop ID switched on alongside", port(0x2532), {{"EnableHardLoopID", 1}, {"HardLoopID", 7}}, 0, "",
       {{&HBAParameters::HardLoopId, 7}}},
      {"hard loop ID alone", port(0x2532), {{"HardLoopID", 7}}, 60,
       "Unable to modify Hard Loop ID settings (Enable HardLoop ID option is currently disabled)!", {}},
      {"extended logging on 8 Gb", port(0x2532), {{"EnableExtendedLogging", 1}}, 60,
       "Selected HBA parameter EnableExtendedLogging is only available with 2G HBAs!", {}},
      {"execution throttle on 16 Gb", port(0x2031), {{"ExecutionThrottle", 64}}, 60, "(ExecutionThrottle=64)", {}},
      {"D-Port alone on 8 Gb", port(0x2532), {{"EnableDPort", 1}}, 65, kNotPermitted, {}},
      // A refused keyword beside a taken one fails the pass: nothing is written.
      {"D-Port with a frame size on 8 Gb", port(0x2532), {{"FrameSize", 1024}, {"EnableDPort", 1}}, 65, kNotPermitted,
       {{&HBAParameters::EnableDPort, 0}}},
      {"out-of-order frames on a 2 Gb chip", port(0x2312), {{"EnableReceiveOutOfOrderFrame", 1}}, 65, kNotPermitted,
       {{&HBAParameters::RecvOutOfOrderDataBit, 0}}},
      {"out-of-order frames on 8 Gb", port(0x2532), {{"EnableReceiveOutOfOrderFrame", 1}}, 0, "",
       {{&HBAParameters::RecvOutOfOrderDataBit, 1}}},
      {"a refusal that stops ends the pass", port(0x2532), {{"DataRate", 9}, {"FrameSize", 1024}}, 60, "(DataRate=9)",
       {{&HBAParameters::FrameSize, 2048}}},
      {"timer with mode 0", port(0x2532), {{"OperationMode", 0}, {"InterruptDelayTimer", 100}}, 60,
       "Unable to change Interrupt Delay setting to 100 with current Operation Mode set to 0", {}},
      {"timer with mode 6", port(0x2532), {{"OperationMode", 6}, {"InterruptDelayTimer", 100}}, 0, "",
       {{&HBAParameters::OperationMode, 6}, {&HBAParameters::InterruptDelayTimer, 100}}},
      {"operation mode on a 2 Gb 2300", port(0x2300), {{"OperationMode", 5}}, 65, kNotPermitted, {}},
      {"BIOS table value 0", port(0x2532), {{"EnableBIOS", 0}}, 0, "", {{&HBAParameters::DisableBIOS, 0}}},
      {"the other error rows", port(0x2532), {{"LinkDownError", 1}}, 60,
       "Specify HBA parameter 'LinkDownError' is unsupported with HBA instance 3 (ZV2700)!", {}},
      {"Lumbrel 1 BIOS and logging", port(0x6312), {{"EnableExtendedLogging", 1}, {"EnableBIOS", 0}}, 0, "",
       {{&HBAParameters::EnableExtendedLogging, 1}, {&HBAParameters::DisableBIOS, 0}}},
      {"Lumbrel 2 logging alone", port(0x5422), {{"EnableExtendedLogging", 1}}, 65, kNotPermitted,
       {{&HBAParameters::EnableExtendedLogging, 0}}},
      {"Lumbrel 2 selectable boot", port(0x5422), {{"EnableSelectableBoot", 1}}, 0, "",
       {{&HBAParameters::EnableSelectableBoot, 1}}},
      {"Lumbrel 2 selectable boot and a frame size", port(0x5422), {{"FrameSize", 512}, {"EnableSelectableBoot", 1}},
       65, kNotPermitted, {{&HBAParameters::FrameSize, 2048}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp runs once for the whole test, so each case must drop the rows of the one before.
    clear_rows();
    for (const Given& g : c.rows) give(g.name, g.value);
    // The case is const and the pass takes a plain pointer, so it works on a copy.
    SDMDevice d = c.device;
    HBAParameters p = record();
    p.ConnectionOptions = c.record_option;
    p.DataRate = c.record_rate;
    Capture out;
    // A non-fatal check, so one wrong case does not hide the results of those after it.
    EXPECT_EQ(UpdateUserNVRAMConfig(&d, &p, ZV_USER_NVRAM_ENTRIES), c.result);
    const std::string text = out.take();
    if (c.message[0] == '\0')
      EXPECT_EQ(text, "");
    else
      EXPECT_NE(text.find(c.message), std::string::npos) << text;
    for (const auto& [field, value] : c.fields) EXPECT_EQ(p.*field, value);
  }
}

// Both keywords are accepted on this 16 Gb chip, and taking either one must clear the flag.
TEST_F(KeywordRules, SelectableBootAndFabricBootLunAskForAReboot) {
  for (const char* row : {"EnableSelectableBoot", "EnableFabricAssignBootLun"}) {
    SCOPED_TRACE(row);
    clear_rows();
    give(row, 1);
    // Set to 1 first, because a flag already at 0 could not show that the pass cleared it.
    bNoRebootReq = 1;
    SDMDevice d = port(0x2031);
    HBAParameters p = record();
    Capture quiet;
    EXPECT_EQ(UpdateUserNVRAMConfig(&d, &p, ZV_USER_NVRAM_ENTRIES), 0);
    EXPECT_EQ(bNoRebootReq, 0);
  }
  // A row that is refused does not ask.
  clear_rows();
  give("EnableFabricAssignBootLun", 1);
  bNoRebootReq = 1;
  SDMDevice d = port(0x2532);
  HBAParameters p = record();
  Capture quiet;
  // The same keyword is refused on this 8 Gb chip, so the flag must keep its 1.
  EXPECT_EQ(UpdateUserNVRAMConfig(&d, &p, ZV_USER_NVRAM_ENTRIES), 65);
  EXPECT_EQ(bNoRebootReq, 1);
}

// Unlike give(), the lookup ignores case and knows aliases: "hardloopid" and "hd" both reach the 5
// stored under HardLoopID. An unknown name and a null one both yield -1.
TEST_F(KeywordRules, RowsAreFoundByNameOrAliasInAnyCase) {
  give("HardLoopID", 5);
  EXPECT_EQ(SearchUserNVRAMConfig("hardloopid"), 5);
  EXPECT_EQ(SearchUserNVRAMConfig("hd"), 5);
  EXPECT_EQ(SearchUserNVRAMConfig("HL"), -1);
  EXPECT_EQ(SearchUserNVRAMConfig("NoSuchRow"), -1);
  EXPECT_EQ(SearchUserNVRAMConfig(nullptr), -1);
  // Only the rows the caller counts are looked at; no port, no pass.
  give("DataRate", 9);
  SDMDevice d = port(0x2532);
  HBAParameters p = record();
  // DataRate=9 is refused with 60 on this chip in the table above; with a count of 0 the row is
  // not reached and the pass succeeds.
  EXPECT_EQ(UpdateUserNVRAMConfig(&d, &p, 0), 0);
  // A null port is reported as 8 even though rows are waiting.
  EXPECT_EQ(UpdateUserNVRAMConfig(nullptr, &p, ZV_USER_NVRAM_ENTRIES), 8);
}

}  // namespace
