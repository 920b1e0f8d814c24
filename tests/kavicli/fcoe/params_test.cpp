// The engine's parameter block: its decode per engine port, the report, the
// keyword checks and the save, through a test engine that keeps the block
// it serves and applies the writes it accepts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/convergedparams.h"
#include "command_fixture.h"
#include "fcmodel/list/adapterlist.h"
#include "fcoe/params.h"

namespace {

using namespace fcoetest;
using ::testing::HasSubstr;
using ::testing::Not;

using Bytes = std::vector<std::uint8_t>;

// A block of size bytes with the given bytes set.
Bytes block(std::size_t size, std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
  // The offsets given later are not checked against size, so each must lie below it: in a block of
  // 163 bytes, 162 is the last that may be set.
  Bytes b(size, 0);
  for (const auto& [at, v] : bytes) b[at] = v;
  return b;
}

// The keyword table and the adapter list live outside the fixture, so they are reset around each
// test. The block itself sits in the engine, where serve() replaces it and the next read fetches
// it.
class EngineParams : public EngineCommandTest {
 protected:
  void SetUp() override {
    EngineCommandTest::SetUp();
    InitializeAlderParamTable();
    // Node and port name differ in their first byte, 0x20 against 0x21, so a lookup that mixes up
    // the two cannot match by accident.
    const std::uint8_t node[8] = {0x20, 0, 0, 0x0e, 0x1e, 0, 0, 1};
    const std::uint8_t wwpn[8] = {0x21, 0, 0, 0x0e, 0x1e, 0, 0, 1};
    std::memcpy(port_.DeviceNodeProperty.WWN, node, 8);
    std::memcpy(port_.DevicePortProperty.WWN, wwpn, 8);
    // Makes an answer report its blob's own size. Without it a short block would arrive as a full,
    // zero-padded transfer and the size checks below would have nothing to see.
    engine_.exact_size = true;
  }
  void TearDown() override {
    // Keywords added by a test would otherwise still be in the table for whatever runs next in
    // this process.
    InitializeAlderParamTable();
    RemoveAllAdaptersFromAdapterList();
    EngineCommandTest::TearDown();
  }
  // Lists the port as an enabled adapter, as the commands that write ask.
  void supported() {
    // The entry takes its names from port_, so SetUp must have filled those in first. Without an
    // entry SetAlderParameters answers 1110 before it looks at a keyword.
    AdapterEntry* e = CreateNewAdapter();
    std::memcpy(e->WWNN, port_.DeviceNodeProperty.WWN, 8);
    std::memcpy(e->WWPN, port_.DevicePortProperty.WWN, 8);
    e->EnableStatus = 1;
    AddAdapterToAdapterList(e);
  }
  // Replaces the whole block under context 0, dropping bytes that earlier accepted writes had
  // changed.
  void serve(const Bytes& b) { engine_.info[{INFO_DATA_TYPE_CONFIG_PARAMETERS, 0}] = b; }
};

// Feeds raw blocks straight to the decoder. Engine port 0 uses bytes 4, 6, 8 and 12, port 1 uses
// 5, 7, 9 and 16, while the bytes from 148 on are shared. Multi-byte values are little-endian: 44
// and 1 at 152 give 44 + 256 = 300, and 0x10, 0x27 at 148 give 10000. The FC-MAP is stored
// backwards from 159 to 157, and three zero bytes decode as 0E-FF-00.
TEST_F(EngineParams, TheBlockDecodesPerEnginePort) {
  struct Case {
    const char* what;
    Bytes b;
    int port;
    AlderParams want;
    int flags;  // the priority flags the decode leaves, from 0
  } cases[] = {
      {"port 0, standard pause: the record keeps byte 8, the flags are not set",
       block(168, {{4, 3}, {6, 1}, {8, 0xAA}, {12, 1}, {152, 44}, {153, 1}, {157, 0x00}, {158, 0xFC}, {159, 0x0E}}), 0,
       {0, 1, 1, 3, 300, 0, 0, 0xAA, 0, 0, 0, 0, {0x0E, 0xFC, 0x00}}, 0},
      {"port 0, priority flow control: byte 8",
       block(168, {{6, 2}, {8, 0x05}, {152, 0}, {153, 1}, {148, 0x10}, {149, 0x27}, {156, 9}}), 0,
       {0, 0, 2, 0, 256, 10000, 9, 0x05, 0, 0, 0, 0, {0x0E, 0xFF, 0x00}}, 0x05},
      {"port 1: byte 9 whatever the pause type",
       block(168, {{5, 7}, {7, 1}, {9, 0x81}, {16, 1}, {160, 1}, {161, 1}}), 1,
       {1, 1, 1, 7, 0, 0, 0, 0x81, 1, 0, 1, 1, {0x0E, 0xFF, 0x00}}, 0x81},
      {"the minimum alone enables the FCoE configuration", block(163, {{162, 1}, {159, 1}}), 1,
       {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, {0x01, 0x00, 0x00}}, 0},
  };
  for (const Case& c : cases) {
    AlderParams p{};
    // The priority flags are shared state outside the record, and the decode leaves them alone for
    // port 0 under standard pause. Clearing them keeps an earlier mask from showing up in such a
    // case.
    setBitMask(0);
    ASSERT_EQ(UpdateAlderLocalParams(c.b.data(), static_cast<std::uint32_t>(c.b.size()), &p, c.port), 0) << c.what;
    EXPECT_EQ(p.PortSelection, c.want.PortSelection) << c.what;
    EXPECT_EQ(p.PortType, c.want.PortType) << c.what;
    EXPECT_EQ(p.PauseType, c.want.PauseType) << c.what;
    EXPECT_EQ(p.FCoECOS, c.want.FCoECOS) << c.what;
    EXPECT_EQ(p.FirmwareUpdateTimeOut, c.want.FirmwareUpdateTimeOut) << c.what;
    EXPECT_EQ(p.AlderTimeOut, c.want.AlderTimeOut) << c.what;
    EXPECT_EQ(p.RetryCount, c.want.RetryCount) << c.what;
    EXPECT_EQ(p.PriorityPauseMask, c.want.PriorityPauseMask) << c.what;
    EXPECT_EQ(getBitMask(), c.flags) << c.what;
    EXPECT_EQ(p.FCoEConfig, c.want.FCoEConfig) << c.what;
    EXPECT_EQ(p.FCoEConfigMin, c.want.FCoEConfigMin) << c.what;
    EXPECT_EQ(p.FCoEConfigMax, c.want.FCoEConfigMax) << c.what;
    EXPECT_EQ(p.FCoEConfigEnable, c.want.FCoEConfigEnable) << c.what;
    // Widened to int so the elements are compared by value and a mismatch prints as numbers, not
    // characters.
    EXPECT_EQ(std::vector<int>(p.FCMap, p.FCMap + 3), std::vector<int>(c.want.FCMap, c.want.FCMap + 3)) << c.what;
  }
}

// The decode needs bytes up to offset 162, so 163 is the smallest block accepted. A shorter one
// and a refused request both end in 1105, while a port that cannot be found gives 8.
TEST_F(EngineParams, ShortBlocksAndOtherEnginePortsAreRefused) {
  AlderParams p{};
  // Differs from the 3 in the served blocks, so a partial decode of a refused block would show.
  p.FCoECOS = 6;
  for (std::size_t size : {std::size_t{162}, std::size_t{5}}) {
    serve(block(size, {{4, 3}}));
    EXPECT_EQ(GetAlderParams(&port_, &p, 0), 1105) << size;
    EXPECT_EQ(p.FCoECOS, 6) << "the record is left as it was";
  }
  // One byte more than the refused 162, which pins the limit from both sides.
  serve(block(163, {{4, 3}}));
  EXPECT_EQ(GetAlderParams(&port_, &p, 0), 0);
  EXPECT_EQ(p.FCoECOS, 3);

  // Taken here because the reads above have already raised the counter; the next call must not
  // raise it further.
  const int calls = engine_.calls;
  EXPECT_EQ(GetAlderParams(&port_, &p, 2), 1105);
  EXPECT_EQ(engine_.calls, calls) << "engine port 2 reaches no device";
  EXPECT_EQ(GetAlderParams(&port_, &p, 1), 8) << "no second port of this adapter";
  EXPECT_EQ(GetAlderParams(nullptr, &p, 0), 8);
  engine_.fail = 0x20000066;
  EXPECT_EQ(GetAlderParams(&port_, &p, 0), 1105);
}

// Optional rows depend on the preferences, and the pause mask row on the pause type. The first
// pass sets a mask and a retry count in the block but expects neither row, as pause is standard
// and no preference is on.
TEST_F(EngineParams, TheReportShowsWhatThePreferencesAllow) {
  serve(block(168, {{4, 3}, {6, 1}, {8, 0x05}, {156, 4}}));
  EXPECT_EQ(DisplayAlderParameters(&port_, 0), 0);
  std::string text = take();
  EXPECT_THAT(text, HasSubstr("FCoE Parameters Port 0\n"));
  EXPECT_THAT(text, HasSubstr("HBA Instance                   : 2\nHBA Model                      : ZV8152\n"));
  EXPECT_THAT(text, HasSubstr("Port Type                      : Access\nPause Type                     : Standard Pause\n"
                              "FCoE Config                    : Pre-T11 Frame Format\nFCoE COS                       : 3\n"));
  EXPECT_THAT(text, Not(HasSubstr("Priority Pause Mask")));
  EXPECT_THAT(text, Not(HasSubstr("Retry Count")));
  EXPECT_THAT(text, Not(HasSubstr("FC MAP")));

  preferences(
      "node.alder.params.retrycount.enable=1\nnode.alder.params.updatefwtimeout.enable=1\n"
      "node.alder.params.timeout.enable=1\nnode.alder.params.fcmap.enable=1\n");
  // Mask 0x05 has bits 0 and 2 set, hence the crosses at 0 and 2. Byte 153 alone gives a firmware
  // timeout of 1 * 256, and the untouched FC-MAP bytes show as the default 0E-FF-00.
  serve(block(168, {{6, 2}, {8, 0x05}, {12, 7}, {156, 4}, {160, 1}, {161, 1}, {153, 1}, {148, 5}}));
  EXPECT_EQ(DisplayAlderParameters(&port_, 0), 0);
  text = take();
  EXPECT_THAT(text, HasSubstr("Port Type                      : Unknown\n"));
  EXPECT_THAT(text, HasSubstr("Pause Type                     : Priority Flow Control\n"
                              "Priority Pause Mask            : 0[x] 1[ ] 2[x] 3[ ] 4[ ] 5[ ] 6[ ] 7[ ] \n"));
  EXPECT_THAT(text, HasSubstr("FCoE Config                    : T11 Rev 0 Frame Format\n"
                              "FC MAP                         : 0E-FF-00\n"));
  EXPECT_THAT(text, HasSubstr("Retry Count                    : 4\nFirmware Update Timeout (100ms): 256\n"
                              "FCoE Engine Timeout (100ms)    : 5\n"));

  // A port that is not an engine is reported in the text, yet the command still returns 0.
  port_.DeviceNodeProperty.InterfaceType = 1;
  EXPECT_EQ(DisplayAlderParameters(&port_, 0), 0);
  EXPECT_THAT(take(), HasSubstr("Selected port is not a FCoE engine  (HBA Instance 2 - ZV8152)!"));
  // Put back so the next error comes from the refused read and not from the interface check.
  port_.DeviceNodeProperty.InterfaceType = 4;
  engine_.fail = 0x20000066;
  EXPECT_EQ(DisplayAlderParameters(&port_, 0), 1105);
  EXPECT_THAT(take(), HasSubstr("Error getting parameter settings of selected FCoE engine (Instance 2 - ZV8152)!"));
}

// Two refusals are told apart: 1130 for a keyword whose own preference is off, 1129 for a value
// out of range. AlderTimeOut stays unsupported with the retry count preference on, and
// RetryCount=256 gets 1129 once its preference lets it through.
TEST_F(EngineParams, KeywordsAreCheckedBeforeAnythingIsWritten) {
  supported();
  serve(block(168, {{4, 3}}));
  struct Case {
    const char* name;
    int value;
    const char* keys;
    int rc;
    const char* text;
  } cases[] = {
      {"RetryCount", 3, "", 1130, "Unsupported FCoE parameter settings (RetryCount=3) (Instance 2 - ZV8152)!"},
      {"FwUpdateTimeOut", 3, "", 1130, "Unsupported FCoE parameter settings (FwUpdateTimeOut=3)"},
      {"AlderTimeOut", 3, "node.alder.params.retrycount.enable=1\n", 1130, "(AlderTimeOut=3)"},
      {"COS", 8, "", 1129, "Invalid FCoE parameter settings (COS=8) (Instance 2 - ZV8152)!"},
      {"PauseType", 3, "", 1129, "(PauseType=3)"},
      {"RetryCount", 256, "node.alder.params.retrycount.enable=1\n", 1129, "(RetryCount=256)"},
      {"PriorityPauseMask", 256, "", 1129, "(PriorityPauseMask=256)"},
  };
  for (const Case& c : cases) {
    preferences(c.keys);
    // The table keeps keywords between calls, so the bad one of the previous case would be found
    // again.
    InitializeAlderParamTable();
    AddUserAlderParamConfig(c.name, c.value);
    EXPECT_EQ(SetAlderParameters(&port_, 0), c.rc) << c.name;
    EXPECT_THAT(take(), HasSubstr(c.text)) << c.name;
    // The engine logs a write before deciding its result, so an empty list means none was even
    // tried.
    EXPECT_TRUE(engine_.config_ids.empty()) << c.name << ": nothing written";
  }
  // Rows before the first bad one are stored, the scan stops there.
  InitializeAlderParamTable();
  AddUserAlderParamConfig("PortType", 1);
  AddUserAlderParamConfig("PauseType", 9);
  AddUserAlderParamConfig("COS", 5);
  AlderParams p{};
  // The record starts zeroed, so a COS of 0 afterwards shows that the 5 never reached it.
  EXPECT_EQ(UpdateUserAlderParamsConfig(&port_, &p, 13), 1129);
  EXPECT_EQ(p.PortType, 1);
  EXPECT_EQ(p.FCoECOS, 0) << "rows after the bad one are not reached";
  EXPECT_THAT(take(), HasSubstr("(PauseType=9)"));
  // The bad PauseType is still in the table, yet without a device the answer is 0.
  EXPECT_EQ(UpdateUserAlderParamsConfig(nullptr, &p, 13), 0);
}

// A keyword counts as a change when it is given and differs from the record. Two do not follow
// that: PortSelection=1 against 0 is no change, and FCMap=0 is one although the record's map is
// zero too.
TEST_F(EngineParams, ChangeIsSeenOnlyWhereAValueDiffers) {
  AlderParams p{};
  p.FCoECOS = 3;
  p.PortSelection = 0;
  struct Case {
    const char* name;
    int value;
    int changed;
  } cases[] = {{"COS", 3, 0}, {"COS", 4, 1}, {"PortSelection", 1, 0}, {"FCMap", 0, 1}, {"PortType", 0, 0}};
  for (const Case& c : cases) {
    InitializeAlderParamTable();
    AddUserAlderParamConfig(c.name, c.value);
    EXPECT_EQ(IsAlderConfigChanged(&port_, &p), c.changed) << c.name << "=" << c.value;
  }
  // With no keyword given nothing is compared, so the record's COS of 3 does not count as a
  // change.
  InitializeAlderParamTable();
  EXPECT_EQ(IsAlderConfigChanged(&port_, &p), 0);
  EXPECT_EQ(IsAlderConfigChanged(nullptr, &p), 0);
}

// The engine's block size tells what it accepts: at 168 bytes the FCoE configuration is written
// too, at 167 it is left out, and the other writes go ahead in both cases.
TEST_F(EngineParams, TheBlockSizeDecidesTheFCoEConfigurationWrite) {
  struct Case {
    std::size_t size;
    bool fcoe;
  } cases[] = {{167, false}, {168, true}};
  for (const Case& c : cases) {
    // Both logs are cleared together, since an id and its data words are matched by position.
    engine_.config_ids.clear();
    engine_.config_data.clear();
    serve(block(c.size, {}));
    AlderParams p{};
    p.PauseType = 2;
    p.PriorityPauseMask = 0x21;
    p.FCoEConfig = 1;
    p.FCMap[0] = 0x0E;
    p.FCMap[1] = 0xFC;
    EXPECT_EQ(UpdateAlderParams(&port_, &p, 0), 0) << c.size;
    // The record went in with 0 here, so the update itself sets this from the block size.
    EXPECT_EQ(p.FCoEConfigEnable, c.fcoe ? 1 : 0) << c.size;
    const auto& ids = engine_.config_ids;
    EXPECT_EQ(std::count(ids.begin(), ids.end(), CONFIG_PARAM_ID_FCOE_CONFIG), c.fcoe ? 1 : 0) << c.size;
    const auto pause = std::find(ids.begin(), ids.end(), CONFIG_PARAM_ID_PAUSE_TYPE) - ids.begin();
    // The second data word packs the mask above the type: 0x21 << 8 | 2 = 0x2102.
    EXPECT_EQ(engine_.config_data[static_cast<std::size_t>(pause)].second, 0x2102u) << "type and mask";
    if (c.fcoe) {
      const auto fcoe = std::find(ids.begin(), ids.end(), CONFIG_PARAM_ID_FCOE_CONFIG) - ids.begin();
      // The first data word holds the map from the top byte down, then the format: 0E, FC, 00, 01.
      EXPECT_EQ(engine_.config_data[static_cast<std::size_t>(fcoe)].first, 0x0EFC0001u) << "FC-MAP and format";
    }
  }
  engine_.info.clear();
  engine_.exact_size = true;
  // An empty entry is not the same as a missing one: with exact_size it reports size 0, whereas a
  // missing entry would leave the transfer size as requested.
  serve({});
  AlderParams p{};
  EXPECT_EQ(UpdateAlderParams(&port_, &p, 0), 1105) << "an empty block";
  // The engine picks the scripted result by the length of this log, so it must be empty for the
  // third entry to meet the third write.
  engine_.config_ids.clear();
  engine_.fail_config = {0, 0, 0x20000066};
  serve(block(168, {}));
  EXPECT_EQ(UpdateAlderParams(&port_, &p, 0), 1106) << "one of several writes refused";
}

// A round trip: keywords are merged into the block read from the engine, written, and read back.
// It runs on engine port 0 because the test engine applies writes to that port's bytes.
TEST_F(EngineParams, ASaveChangesTheBlockTheEngineServesNext) {
  supported();
  engine_.apply_config = true;
  serve(block(168, {{4, 3}, {6, 1}, {156, 2}}));
  AddUserAlderParamConfig("COS", 5);
  AddUserAlderParamConfig("PauseType", 2);
  AddUserAlderParamConfig("PriorityPauseMask", 0x30);
  EXPECT_EQ(SetAlderParameters(&port_, 0), 0);
  EXPECT_THAT(take(), HasSubstr("Parameter settings have been saved to the FCoE device (Instance 2 - ZV8152)."));
  AlderParams p{};
  ASSERT_EQ(GetAlderParams(&port_, &p, 0), 0);
  EXPECT_EQ(p.FCoECOS, 5);
  EXPECT_EQ(p.PauseType, 2);
  EXPECT_EQ(p.PriorityPauseMask, 0x30);
  EXPECT_EQ(p.RetryCount, 2) << "a keyword not given keeps the engine's value";

  // The block already holds these keyword values from the save above, and the save still sends
  // writes, so it can fail. Ten results are scripted so that no early write slips through.
  engine_.fail_config = std::vector<SDMGT_STATUS>(10, 0x20000066);
  engine_.config_ids.clear();
  EXPECT_EQ(SetAlderParameters(&port_, 0), 1106);
  EXPECT_THAT(take(), HasSubstr("Unable to save new settings on selected FCoE engine (Instance 2 - ZV8152)!"));

  // A save that does not touch the mask writes back the engine's own, also
  // under standard pause.
  engine_.fail_config.clear();
  // Under standard pause the decode puts 0x29 in the record but not in the shared flags. A save
  // that took its mask from the flags could therefore write back something else.
  serve(block(168, {{4, 3}, {6, 1}, {8, 0x29}}));
  InitializeAlderParamTable();
  AddUserAlderParamConfig("COS", 6);
  EXPECT_EQ(SetAlderParameters(&port_, 0), 0);
  // Drops the success message so the next check sees just the text of the refusal.
  take();
  ASSERT_EQ(GetAlderParams(&port_, &p, 0), 0);
  EXPECT_EQ(p.FCoECOS, 6);
  EXPECT_EQ(p.PauseType, 1);
  EXPECT_EQ(p.PriorityPauseMask, 0x29);

  // The COS keyword stays in the table, so the refusal comes from the adapter no longer being
  // listed.
  RemoveAllAdaptersFromAdapterList();
  EXPECT_EQ(SetAlderParameters(&port_, 0), 1110);
  EXPECT_THAT(take(), HasSubstr("Selected FCoE engine is unsupported (Instance 2 - ZV8152)!"));
  EXPECT_EQ(SetAlderParameters(nullptr, 0), 1109);
}

// The list is taken whole or not at all: in "1,-3" the valid 1 is not applied either. An accepted
// list replaces the flags, so "7" gives 0x80 with nothing left of 0x55, and an empty list clears
// them.
TEST(AlderPauseList, NegativePrioritiesAreRefused) {
  const struct {
    const char* text;
    int result;
    int mask;  // after the call; the flags start at 0x55
  } cases[] = {{"-1", -1, 0x55}, {"1,-3", -1, 0x55}, {"2,-", -1, 0x55}, {"", 0, 0}, {"7", 0, 0x80}};
  for (const auto& c : cases) {
    setBitMask(0x55);
    EXPECT_EQ(GetAlderPauseBitMask(c.text), c.result) << c.text;
    EXPECT_EQ(getBitMask(), c.mask) << c.text;
  }
  // Entries 0, 3 and 7 are 1, giving 0x01 + 0x08 + 0x80 = 0x89; the 2 at entry 2 would have added
  // 0x04.
  const std::int32_t flags[8] = {1, 0, 2, 1, 0, 0, 0, 1};
  CopyBitMask(flags);
  EXPECT_EQ(getBitMask(), 0x89) << "only flags of exactly 1 count";
}

}  // namespace
