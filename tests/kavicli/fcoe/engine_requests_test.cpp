// The engine requests through a test engine: holders, byte counts, the
// configuration sequence, the firmware operations and the login wait.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_engine.h"

namespace {

using namespace fcoetest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Tests the layer under the commands, where a request record becomes engine calls and the answer
// or failure comes back in a status holder. A test fills a record from request(), sends it to
// port(), and then looks at the returned holder and at what engine_ recorded, such as
// configuration ids, memory, downloaded bytes and call counts. Later requests of the same kind
// reuse the holder, so a pointer kept from an earlier call shows the newest result, and several
// checks depend on that. clock_ counts the pauses of the login wait. Two plain tests at the end
// cover helpers that need no engine.
class EngineRequests : public EngineTest {};

TEST_F(EngineRequests, MissingDeviceFailsEveryOperationWithoutCallingTheEngine) {
  const AlderMgtRecord* m = AlderManage(nullptr, request(INT_SC_ALDER_MANAGE_INFO, ALDER_OP_GET_INFO));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->AlderManageInfo.Status, 8u);
  EXPECT_STREQ(m->AlderManageInfo.ErrorText, "Unable to locate specified adapter!");
  // The parameters are null too: the missing device is reported all the same. This variant puts
  // its own name in front of the text, which AlderManage above does not.
  m = AlderManage_V2(nullptr, request(INT_SC_ALDER_MANAGE_INFO, ALDER_OP_CHANGE_CONFIG), nullptr);
  EXPECT_STREQ(m->AlderManageInfo.ErrorText, "AlderManage_V2: Unable to locate specified adapter!");

  struct Case {
    AlderOpStatus* (*op)(SDMDevice*, AlderMgtRecord*);
    std::int32_t sub;
    const char* text;
  };
  // The texts are compared whole, including the prefix, and the update names itself UpdateAlderFW
  // there, not by its function name.
  for (const Case& c : {Case{ResetAlderASIC, 1, "ResetAlderASIC: Unable to locate specified adapter!"},
                        Case{GetAlderFWVersion, 2, "GetAlderFWVersion: Unable to locate specified adapter!"},
                        Case{UpdateAlderFirmware, 3, "UpdateAlderFW: Unable to locate specified adapter!"}}) {
    const AlderOpStatus* s = c.op(nullptr, request(c.sub));
    ASSERT_NE(s, nullptr) << c.text;
    EXPECT_EQ(s->Status, 8u) << c.text;
    EXPECT_STREQ(s->Message, c.text);
  }
  EXPECT_EQ(engine_.calls, 0);
}

TEST_F(EngineRequests, MemoryIsWrittenAndReadBackInFullTransfers) {
  AlderMgtRecord* w = request(INT_SC_ALDER_MANAGE_INFO, ALDER_OP_WRITE_MEM);
  w->AlderManageInfo.StartingAddr = 0x100000;
  w->AlderManageInfo.TotalByteCount = 0x8000;
  // The pattern is cut to a byte: i = 36 gives 253, and i = 37 gives 260, stored as 4.
  // Neighbouring bytes differ, so data shifted by one place would fail the comparison.
  for (int i = 0; i < 0x8000; ++i) w->AlderManageInfo.Data[i] = static_cast<std::uint8_t>(i * 7 + 1);
  ASSERT_EQ(AlderManage(port(), w)->AlderManageInfo.Status, 0u);
  EXPECT_EQ(w->iAdapter, 3u);

  AlderMgtRecord* r = request(INT_SC_ALDER_MANAGE_INFO, ALDER_OP_READ_MEM);
  r->AlderManageInfo.StartingAddr = 0x100000;
  r->AlderManageInfo.TotalByteCount = 0x8000;
  const AlderMgtRecord* m = AlderManage(port(), r);
  ASSERT_EQ(m->AlderManageInfo.Status, 0u);
  EXPECT_EQ(m->AlderManageInfo.TotalByteCount, 0x8000u);
  EXPECT_EQ(std::memcmp(m->AlderManageInfo.Data, w->AlderManageInfo.Data, 0x8000), 0);
  // The engine holds exactly the bytes written, so the read went to the same addresses and added
  // none.
  EXPECT_EQ(engine_.memory.size(), 0x8000u);
}

TEST_F(EngineRequests, ACountBeyondOneTransferIsCappedToTheDataArea) {
  AlderMgtRecord* r = request(INT_SC_ALDER_MANAGE_INFO, ALDER_OP_READ_MEM);
  // Eight times the 0x8000 bytes that one transfer can carry; the count that comes back is the
  // capped one.
  r->AlderManageInfo.TotalByteCount = 0x40000;
  EXPECT_EQ(AlderManage(port(), r)->AlderManageInfo.TotalByteCount, 0x8000u);
}

TEST_F(EngineRequests, GetInfoAsksForAFullTransferAndTheNextRequestOverwritesTheHolder) {
  // Two blocks of different length, the longer one asked first, so that leftovers of the first
  // answer would be visible behind the second.
  engine_.info[{INFO_DATA_TYPE_LIF_STATISTICS, 1}] = std::vector<std::uint8_t>(0x40, 0xAA);
  engine_.info[{INFO_DATA_TYPE_ASIC_STATISTICS, 0}] = {1, 2, 3};
  AlderMgtRecord* first = request(INT_SC_ALDER_MANAGE_INFO, ALDER_OP_GET_INFO);
  first->AlderManageInfo.info_param = {INFO_DATA_TYPE_LIF_STATISTICS, 1, 0};
  first->AlderManageInfo.TotalByteCount = 12;  // ignored: every get-info asks for a full transfer
  const AlderMgtRecord* m = AlderManage(port(), first);
  // The count is that of the full transfer and not the 0x40 bytes the engine had, so it does not
  // tell a caller how much of Data is filled.
  EXPECT_EQ(m->AlderManageInfo.TotalByteCount, 0x8000u);
  EXPECT_EQ(m->AlderManageInfo.Data[0x3F], 0xAA);
  EXPECT_EQ(m->AlderManageInfo.info_param.InfoDataType, INFO_DATA_TYPE_LIF_STATISTICS);

  AlderMgtRecord* second = request(INT_SC_ALDER_MANAGE_INFO, ALDER_OP_GET_INFO);
  second->AlderManageInfo.info_param = {INFO_DATA_TYPE_ASIC_STATISTICS, 0, 0};
  // The same address comes back, so m now describes the second request. A caller that needs an
  // earlier answer has to copy it before asking again.
  EXPECT_EQ(AlderManage(port(), second), m);
  EXPECT_EQ(m->AlderManageInfo.Data[0], 1);
  // This byte was 0xAA after the first request. The second block has three bytes, so a zero here
  // shows that the rest of the data area was cleared.
  EXPECT_EQ(m->AlderManageInfo.Data[0x3F], 0);
  EXPECT_EQ(m->AlderManageInfo.info_param.InfoDataType, INFO_DATA_TYPE_ASIC_STATISTICS);

  engine_.fail = 0x20000066;
  EXPECT_EQ(AlderManage(port(), second)->AlderManageInfo.Status, 1104u);
  EXPECT_STREQ(m->AlderManageInfo.ErrorText, "Command failed (0x20000066) - Command not supported");
}

TEST_F(EngineRequests, ChangeConfigWritesTheFiveParametersAndRunsAllAfterAFailure) {
  AlderParams params{};
  // PortType here and FirmwareUpdateTimeOut below are wider than the room they get in the request,
  // so that the expected data shows how they are cut.
  params.PortType = 0x101;
  params.PauseType = 2;
  params.FCoECOS = 3;
  params.FirmwareUpdateTimeOut = 0x12345;
  params.AlderTimeOut = 0x30;
  params.RetryCount = 4;
  params.FCoEConfig = 0x21;
  params.FCoEConfigEnable = 1;
  params.FCMap[0] = 0x0E;
  params.FCMap[1] = 0xFC;
  params.FCMap[2] = 0x00;
  AlderMgtRecord* r = request(INT_SC_ALDER_MANAGE_INFO, ALDER_OP_CHANGE_CONFIG);
  r->AlderManageInfo.PauseAndFCoE = 0x88;
  EXPECT_EQ(AlderManage_V2(port(), r, &params)->AlderManageInfo.Status, 0u);
  // The order of the writes is part of the check: the ids go out as 2, 4, 6, 3, 5 and not sorted.
  EXPECT_THAT(engine_.config_ids, ElementsAre(2u, 4u, 6u, 3u, 5u));
  using D = std::pair<std::uint32_t, std::uint32_t>;
  // PortType 0x101 keeps its low byte, 1. PauseAndFCoE 0x88 sits above PauseType 2 as 0x8802. The
  // three FCMap bytes and FCoEConfig 0x21 make 0x0EFC0021. FCoECOS goes out as 3. The last pair is
  // RetryCount 4, then the low half of 0x12345 above AlderTimeOut 0x30, giving 0x23450030.
  EXPECT_THAT(engine_.config_data,
              ElementsAre(D{1, 0}, D{0, 0x8802}, D{0x0EFC0021, 0}, D{0, 3}, D{4, 0x23450030}));

  // Without the enable byte the FCoE configuration is skipped; a failed
  // write leaves the later ones running.
  params.FCoEConfigEnable = 0;
  engine_.config_ids.clear();
  // One write is made to fail, yet four ids still go out. The status 1104 and its text do not say
  // which parameter was refused.
  engine_.fail_config = {0x20000064};
  const AlderMgtRecord* m = AlderManage_V2(port(), r, &params);
  EXPECT_THAT(engine_.config_ids, ElementsAre(2u, 4u, 3u, 5u));
  EXPECT_EQ(m->AlderManageInfo.Status, 1104u);
  EXPECT_STREQ(m->AlderManageInfo.ErrorText, "AlderManage_V2: One or multiple parameters failed to be updated!");
}

TEST_F(EngineRequests, ResetAndVersionReportTheEngineAndItsGoldenFlag) {
  AlderMgtRecord* r = request(INT_SC_ALDER_RESET);
  r->ResetFlags = ALDER_RESET_FLAG_ENABLE_DIAG_FW;
  EXPECT_EQ(ResetAlderASIC(port(), r)->Status, 0u);
  EXPECT_EQ(engine_.reset_flags, 1);

  engine_.fw_version = 0x030A1F;
  // One value for each of the three version reads. Bit 0x8 decides whether the golden flag is
  // updated and bit 0x4 gives its new value: 0xC sets it, 0x4 alone leaves it at 1, and 0x8 alone
  // clears it.
  engine_.link_state3 = {0xC, 0x4, 0x8};
  const AlderOpStatus* v = GetAlderFWVersion(port(), request(INT_SC_ALDER_GET_FW_VERSION));
  EXPECT_EQ(v->Status, 0u);
  EXPECT_EQ(v->FwVersion, 0x030A1Fu);
  EXPECT_EQ(v->Golden, 1);
  // The result is not taken, because v already points to the holder that this call fills again.
  GetAlderFWVersion(port(), request(INT_SC_ALDER_GET_FW_VERSION));
  EXPECT_EQ(v->Golden, 1) << "without the login bit the flag stands";
  GetAlderFWVersion(port(), request(INT_SC_ALDER_GET_FW_VERSION));
  EXPECT_EQ(v->Golden, 0);

  engine_.fail = 0x20000064;
  EXPECT_EQ(ResetAlderASIC(port(), request(INT_SC_ALDER_RESET))->Status, 1101u);
  // The getter gives access to the holder of the last reset, so the message can still be read
  // after the call's own result was dropped.
  EXPECT_STREQ(GetAlderASICResetStatus()->Message, "resetalder: Unable to reset Alder (0x20000064) - Invalid parameter!");
  EXPECT_EQ(GetAlderFWVersion(port(), request(INT_SC_ALDER_GET_FW_VERSION))->Status, 1102u);
  EXPECT_THAT(GetAlderReadFWVersionStatus()->Message, HasSubstr("Invalid parameter"));
}

// A request of segments of the given sizes, byte i of segment n being n + i.
AlderMgtRecord* segmented(AlderMgtRecord* r, std::uint32_t total, const std::vector<std::uint32_t>& sizes,
                          std::vector<std::unique_ptr<AlderFwSegment>>& keep) {
  // The total is given apart from the sizes, so that a test can announce a size the segments do
  // not add up to.
  r->AlderUpdateFw.TotalSize = total;
  AlderFwSegment* last = nullptr;
  for (std::size_t n = 0; n < sizes.size(); ++n) {
    // The first segment is part of the record; further ones are allocated and owned by keep. The
    // chain links them by plain pointers, so keep has to live until the request is done.
    AlderFwSegment* s = &r->AlderUpdateFw.FirstSegment;
    if (n > 0) {
      keep.push_back(std::make_unique<AlderFwSegment>());
      s = keep.back().get();
      last->next = s;
    }
    s->Kind = 1;
    s->DataSize = sizes[n];
    s->SegmentNumber = static_cast<std::uint32_t>(n);
    // The second bound keeps the fill inside Data when a case asks for 65537 bytes, while DataSize
    // still carries the oversized value to be refused.
    for (std::uint32_t i = 0; i < sizes[n] && i < ALDER_SEGMENT_SIZE; ++i) s->Data[i] = static_cast<std::uint8_t>(n + i);
    last = s;
  }
  r->AlderUpdateFw.NumberOfSegments = static_cast<std::uint32_t>(sizes.size());
  return r;
}

TEST_F(EngineRequests, UpdateGathersTheSegmentsAndRefusesOnesThatDoNotFitTheSizeBeforeAnyCall) {
  std::vector<std::unique_ptr<AlderFwSegment>> keep;
  engine_.link_state3 = {0x4};
  const AlderOpStatus* s =
      UpdateAlderFirmware(port(), segmented(request(INT_SC_ALDER_UPDATE_FW), 65537, {65536, 1}, keep));
  EXPECT_EQ(s->Status, 0u);
  ASSERT_EQ(engine_.downloaded.size(), 65537u);
  // The last byte of segment 0 is 65535 cut to 0xFF. The next one opens segment 1 with 1 + 0, so
  // the pair shows that the segments were joined without gap or overlap.
  EXPECT_EQ(engine_.downloaded[65535], static_cast<std::uint8_t>(65535));
  EXPECT_EQ(engine_.downloaded[65536], 1);
  EXPECT_EQ(engine_.download_flags, 2);
  EXPECT_EQ(clock_.pauses, 0);

  struct Case {
    std::uint32_t total;
    std::vector<std::uint32_t> sizes;
    const char* text;
  };
  // The first case exceeds what one segment may hold, the second has a byte left over once the
  // total is filled, and the third is larger than the total from the start. The last two stop
  // short of the total.
  for (const Case& c : {Case{65537, {65537}, "UpdateAlderFW: Invalid segment size:  65537."},
                        Case{65536, {65536, 1}, "UpdateAlderFW: Invalid segment size:  1."},
                        Case{10, {11}, "UpdateAlderFW: Invalid segment size:  11."},
                        // Short of the announced size: the tail would go out as zeros.
                        Case{65537, {65536}, "UpdateAlderFW: Segments hold 65536 of 65537 bytes."},
                        Case{131072, {65536, 100}, "UpdateAlderFW: Segments hold 65636 of 131072 bytes."}}) {
    // Counted anew for each case, since the successful download above has already called the
    // engine.
    engine_.calls = 0;
    s = UpdateAlderFirmware(port(), segmented(request(INT_SC_ALDER_UPDATE_FW), c.total, c.sizes, keep));
    EXPECT_EQ(s->Status, 1108u) << c.text;
    EXPECT_STREQ(s->Message, c.text);
    EXPECT_EQ(engine_.calls, 0) << c.text;
  }
}

TEST_F(EngineRequests, UpdateWaitsTwentyPollsForTheLoginAndStillSucceeds) {
  std::vector<std::unique_ptr<AlderFwSegment>> keep;
  // Bit 0x4 never appears, so the wait uses up its 20 polls with a pause after each. The update
  // still returns 0: a login that does not show up is not treated as a failed download.
  engine_.link_state3 = {0x8};
  EXPECT_EQ(UpdateAlderFirmware(port(), segmented(request(INT_SC_ALDER_UPDATE_FW), 4, {4}, keep))->Status, 0u);
  EXPECT_EQ(engine_.property_reads, 20);
  EXPECT_EQ(clock_.pauses, 20);

  // Login seen on the third poll.
  engine_.property_reads = 0;
  clock_.pauses = 0;
  // The first two values lack bit 0x4 and cost one pause each; the third has it and ends the wait
  // at once, hence three reads and two pauses.
  engine_.link_state3 = {0, 0x8, 0xC};
  UpdateAlderFirmware(port(), segmented(request(INT_SC_ALDER_UPDATE_FW), 4, {4}, keep));
  EXPECT_EQ(engine_.property_reads, 3);
  EXPECT_EQ(clock_.pauses, 2);

  engine_.fail = 0x20000064;
  const AlderOpStatus* s = UpdateAlderFirmware(port(), segmented(request(INT_SC_ALDER_UPDATE_FW), 4, {4}, keep));
  EXPECT_EQ(s->Status, 1103u);
  EXPECT_STREQ(s->Message, "UpdateAlderFW: Unable to update Alder Firmware (0x20000064) - Invalid parameter");
}

TEST(EngineHelpers, SwapReversesTheBytes) {
  for (std::uint32_t v : {0x01020304u, 0u, 0xFFFFFFFFu, 0x5A5A5A5Au, 0x80000001u}) {
    EXPECT_EQ(alderSwap(alderSwap(v)), v);
  }
  // Swapping twice would also give back the value if the function did nothing, so a fixed pair
  // proves the actual order.
  EXPECT_EQ(alderSwap(0x01020304u), 0x04030201u);
  EXPECT_EQ(alderSwap(0x5A5A5A5Au), 0x5A5A5A5Au);
}

TEST(EngineHelpers, HoldersAreEmptyUntilUsedAndAfterTheirFree) {
  // An earlier test may have left a result in this holder, so it is emptied before the check.
  FreeAlderManageStatus();
  EXPECT_EQ(GetAlderMgtStatus(), nullptr);
  EXPECT_EQ(GetAlderUpdateFWVersionStatus(), nullptr);
  FreeAlderUpdateFWVersionStatus();  // freeing an empty holder is harmless
}

}  // namespace
