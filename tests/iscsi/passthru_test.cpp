// The data passthrough, the IOCB passthrough and the mailbox status against
// the simulated iSCSI driver: what the driver sees for each type, offset and
// options, and what comes back.
#include <gtest/gtest.h>

#include <vector>

#include "iscsi_host.h"
#include "zvsim/iscsi_sessions.h"

namespace {

using iscsitest::IscsiHost;
using zvsim::IscsiDriver;

// Drives the passthrough calls against a simulated host and checks both ends: the request the
// driver logged (address word, options, length, area) and the status and bytes the caller gets
// back. The fixture opens one Gen2 port and one older port, and the tests steer the simulated
// firmware through port fields, injected faults or direct edits of globalDevice. The request log
// and the host description are shared state, so a test that counts requests over several steps
// clears the log or describes a new host in between. Refused calls are told from failed ones by
// whether a request was logged.
constexpr SDMGT_HANDLE kGen2 = 1;
// Both handles also serve as indexes into globalDevice, which some tests edit directly to change a
// port's model or mode.
constexpr SDMGT_HANDLE kOlder = 4;

// Opens the two ports afresh for each test. The older handle is instance 1 of its driver, so a
// host description that should affect it has to set the field on the second zva4022 port.
class Passthru : public IscsiHost {
 protected:
  void SetUp() override {
    IscsiHost::SetUp();
    open(kGen2, "zva4xxx", 0, isdm::kModel8242);
    open(kOlder, "zva4022", 1, isdm::kModel4022, 1);
  }
};

// Entry types turn an index into a byte offset before it joins the type: DDB entry 3 gives 3 * 512
// = 0x600, CHAP entry 2 gives 2 * 364 = 0x2D8. The option bits 0x20000000 (DDB) and 0x50000000
// (CHAP) say the offset is in bytes already, so it is added unscaled. Reads reach the driver with
// options 0, while writes carry the caller's options through.
TEST_F(Passthru, AddressWordAndOptionsTheDriverSees) {
  struct Case {
    const char* what;
    bool write;
    std::uint32_t type, offset, options, length;
    SDMGT_STATUS rc;
    bool sent;
    // Compared just for the cases that are sent; refused rows leave both at 0.
    std::uint32_t address, options_seen;
  } cases[] = {
      {"DDB flash entry 3", false, 0x8A000000, 3, 0, 512, 0, true, 0x8A000600, 0},
      {"DDB flash by byte offset", false, 0x8A000000, 0x600, 0x20000000, 512, 0, true, 0x8A000600, 0},
      {"DDB flash write entry 5", true, 0x8A000000, 5, 3, 512, 0, true, 0x8A000A00, 3},
      {"DDB RAM entry 2", false, 0x9A000000, 2, 0, 512, 0, true, 0x9A000400, 0},
      {"CHAP entry 2", false, 0x06000000, 2, 0, 364, 0, true, 0x060002D8, 0},
      {"CHAP by byte offset", false, 0x06000000, 0x2D8, 0x50000000, 364, 0, true, 0x060002D8, 0},
      {"CHAP write entry 1", true, 0x06000000, 1, 0, 364, 0, true, 0x0600016C, 0},
      {"ARP table index in the type", false, 0x89000003, 9, 0, 64, 0, true, 0x89000003, 0},
      {"raw read ignores options", false, 0x8E000000, 0x3F1000, 7, 8, 0, true, 0x8E3F1000, 0},
      {"raw write keeps options", true, 0x8E000000, 0x200000, 2, 16, 0, true, 0x8E200000, 2},
      {"ROM write takes no offset", true, 0x00000000, 0x1234, 1, 16, 0, true, 0x00000000, 1},
      {"FW image read at an offset", false, 0x07000000, 0x4000, 0, 16, 0, true, 0x07004000, 0},
      {"FW image write takes no offset", true, 0x07000000, 0x4000, 0, 16, 0, true, 0x07000000, 0},
      {"init block ignores the offset", false, 0x04000000, 0x55, 0, 768, 0, true, 0x04000000, 0},
      {"crash record read", false, 0x08000000, 0, 0, 4096, 0, true, 0x08000000, 0},
      {"crash record write refused", true, 0x08000000, 0, 0, 16, SDMGT_INVALID_PARAMETER, false, 0, 0},
      {"whole flash write refused", true, 0x8C000000, 0, 0, 16, SDMGT_INVALID_PARAMETER, false, 0, 0},
      {"unknown type refused", false, 0x55000000, 0, 0, 16, SDMGT_INVALID_PARAMETER, false, 0, 0},
      {"16384 bytes go", false, 0x8E000000, 0, 0, 16384, 0, true, 0x8E000000, 0},
      {"16385 bytes do not", false, 0x8E000000, 0, 0, 16385, SDMGT_INVALID_PARAMETER, false, 0, 0},
      {"16385 bytes written neither", true, 0x8E000000, 0, 0, 16385, SDMGT_INVALID_PARAMETER, false, 0, 0},
  };
  // One byte more than the largest accepted transfer, so even the 16385-byte cases have real
  // memory behind them. The cases share the buffer, and its contents are not checked here.
  std::vector<std::uint8_t> buf(16385, 0x5A);
  // The firmware keeps a crash record only after a crash.
  zvsim::IscsiSessions::reset();
  zvsim::IscsiSessions::set_crash_record("ZVGEN2/0", std::vector<std::uint8_t>(4096, 0xC4));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the requests of earlier cases would be counted again and the size check below
    // would fail.
    IscsiDriver::clear_requests();
    SDMGT_STATUS rc = c.write ? SDSetDataPassthru(kGen2, c.type, c.length, c.options, c.offset, buf.data())
                              : SDGetDataPassthru(kGen2, c.type, c.length, c.options, c.offset, buf.data());
    EXPECT_EQ(rc, c.rc);
    // Request code 0x11 is the write and 0x10 the read, so a call that went out in the wrong
    // direction shows as a missing request.
    auto seen = flash_requests(c.write ? 0x11 : 0x10);
    // Has to be an ASSERT: the lines below index seen[0], which does not exist if the count is
    // wrong.
    ASSERT_EQ(seen.size(), c.sent ? 1u : 0u);
    if (!c.sent) continue;
    EXPECT_EQ(seen[0].address, c.address);
    EXPECT_EQ(seen[0].options, c.options_seen);
    EXPECT_EQ(seen[0].data_length, c.length);
    EXPECT_EQ(seen[0].area_type, 1u);
    EXPECT_EQ(seen[0].sub_code, 1u);
    EXPECT_EQ(seen[0].function, "ZVGEN2/0");
  }
}

// Writes by index and reads back both by index and by byte offset: 4 * 512 with option 0x20000000
// must name the same entry as index 4. The plain calls and their "2" variants are mixed so that
// both are shown to reach the same storage.
TEST_F(Passthru, EntriesLandWhereTheirIndexSays) {
  const auto three = pattern(512, 3), four = pattern(512, 4);
  ASSERT_EQ(SDSetDataPassthru(kGen2, 0x8A000000, 512, 0, 3, three.data()), 0u);
  ASSERT_EQ(SDSetDataPassthru2(kGen2, 0x8A000000, 512, 0, 4, four.data(), 1), 0u);
  std::vector<std::uint8_t> back(512);
  ASSERT_EQ(SDGetDataPassthru(kGen2, 0x8A000000, 512, 0, 3, back.data()), 0u);
  EXPECT_EQ(back, three);
  ASSERT_EQ(SDGetDataPassthru2(kGen2, 0x8A000000, 512, 0x20000000, 4 * 512, back.data(), 1), 0u);
  EXPECT_EQ(back, four);
  // RAM entries are another memory than flash ones.
  ASSERT_EQ(SDSetDataPassthru(kGen2, 0x9A000000, 512, 0, 3, four.data()), 0u);
  ASSERT_EQ(SDGetDataPassthru(kGen2, 0x8A000000, 512, 0, 3, back.data()), 0u);
  EXPECT_EQ(back, three);
  ASSERT_EQ(SDGetDataPassthru(kGen2, 0x9A000000, 512, 0, 3, back.data()), 0u);
  EXPECT_EQ(back, four);
}

// Driver status 9 comes back as SDMGT_DEV_NOT_FOUND. The 0xA5 fill would show a partial copy or a
// cleared buffer.
TEST_F(Passthru, AFailedReadLeavesTheBuffer) {
  IscsiDriver::set_fault(0x10, 1, {.status = 9});
  std::vector<std::uint8_t> buf(512, 0xA5);
  EXPECT_EQ(SDGetDataPassthru(kGen2, 0x8A000000, 512, 0, 1, buf.data()), SDMGT_DEV_NOT_FOUND);
  EXPECT_EQ(buf, std::vector<std::uint8_t>(512, 0xA5));
}

TEST_F(Passthru, LibraryModePortsNeverReachTheDriver) {
  // Switches the already open port to library mode by editing its entry, so no reopening is
  // needed.
  globalDevice[kGen2].isDRVAPIMode = 1;
  globalDevice[kGen2].ILDHandle = static_cast<std::int32_t>(kGen2);
  std::vector<std::uint8_t> buf(364, 0xA5);
  // The CHAP table has no raw road through the library: refused, untouched.
  EXPECT_EQ(SDGetDataPassthru(kGen2, 0x06000000, 364, 0, 1, buf.data()), SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION);
  EXPECT_EQ(buf, std::vector<std::uint8_t>(364, 0xA5));
  EXPECT_TRUE(flash_requests(0x10).empty());
  EXPECT_TRUE(flash_requests(0x11).empty());
}

// The area type is set to 1 before the command code is judged, so a refused code still changes the
// caller's request, though nothing is sent.
TEST_F(Passthru, CommandCodesOfTheDataRequest) {
  INTFLASHISCSI req{};
  std::uint32_t got = 0;
  EXPECT_EQ(dataPassthruCmd(kGen2, &req, 0xc06a7a12, &got), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(req.AreaType, 1u);
  EXPECT_TRUE(zvsim::IscsiDriver::requests().empty());
  EXPECT_EQ(zvutil_passthru2DRVAPI(kGen2, &req, isdm::kIntGetData, &got), SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION);
}

// A write to type 0x83000000 issues the mailbox command and a read of the same type fetches the
// registers afterwards, so the order matters: the read shows the command word 0x1234 of the write
// before it.
TEST_F(Passthru, MailboxCommandAndItsStatus) {
  MBOXREGSISCSI cmd{};
  cmd.mbCmd[0] = 0x0069;
  cmd.mbCmd[1] = 0x1234;
  ASSERT_EQ(SDSetDataPassthru(kGen2, 0x83000000, sizeof cmd, 0, 0, &cmd), 0u);
  std::uint8_t back[64 + 32] = {};
  ASSERT_EQ(SDGetDataPassthru(kGen2, 0x83000000, sizeof back, 0, 0, back), 0u);
  MBOXREGSISCSI regs{};
  std::memcpy(&regs, back, sizeof regs);
  EXPECT_EQ(regs.mbCmd[1], 0x1234u);
  EXPECT_EQ(regs.mbSts[0], 0x4000u);
  EXPECT_EQ(zvutil_checkPassthruStatus(&regs), 0u);

  use_host(iscsitest::port("02:5a:1e:00:82:00", 0).set("mailbox_status", 0x4005).set("mailbox_return", 0x77),
           iscsitest::port("02:5a:1e:00:82:01", 1));
  // The read itself succeeds although the firmware rejected the command. The rejection is visible
  // just in the registers, so a caller must also run zvutil_checkPassthruStatus, which here gives
  // the firmware's return value 0x77.
  ASSERT_EQ(SDGetDataPassthru(kGen2, 0x83000000, sizeof regs, 0, 0, &regs), 0u);
  EXPECT_EQ(zvutil_checkPassthruStatus(&regs), 0x77u);
}

// Status 0x4000 and 0x1000 mean success whatever the second word holds. Otherwise the second word
// becomes the result, as 0x1234 does, unless it is 0: that would read as success, so
// SDMGT_FW_MAILBOX replaces it.
TEST(MailboxStatus, Judgement) {
  struct Case {
    std::uint32_t sts0, sts1;
    SDMGT_STATUS rc;
  } cases[] = {
      {0x4000, 0x99, 0},
      {0x1000, 0x99, 0},
      {0x4005, 0x1234, 0x1234},
      // Rejected with no return code: still a failure.
      {0x4005, 0, SDMGT_FW_MAILBOX},
      {0, 0, SDMGT_FW_MAILBOX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sts0);
    MBOXREGSISCSI m{};
    m.mbSts[0] = c.sts0;
    m.mbSts[1] = c.sts1;
    EXPECT_EQ(zvutil_checkPassthruStatus(&m), c.rc);
  }
  EXPECT_EQ(zvutil_checkPassthruStatus(nullptr), SDMGT_INVALID_PARAMETER);
}

// Sends IOCBs with a prepared answer and measures what was written back. A test calls answers()
// first, then send(), then looks at data_len_ and copied(), both of which describe the last
// send().
class Iocb : public Passthru {
 protected:
  // The first port's IOCB answers as described.
  void answers(const std::string& field, std::uint32_t value) {
    use_host(iscsitest::port("02:5a:1e:00:82:00", 0).set(field, value), iscsitest::port("02:5a:1e:00:82:01", 1));
  }
  // Sends one IOCB of entry type `type`; `room` is the response buffer's size.
  SDMGT_STATUS send(std::uint8_t type, std::uint32_t room, std::uint32_t cmd_len = 16) {
    // The entry type is the first byte; the rest of the IOCB is zero.
    std::uint8_t iocb[64] = {type};
    std::vector<std::uint8_t> cmd(2000, 0x11);
    // Refilled before each send because copied() looks for the first 0xEE. The 2000 bytes exceed
    // the 1500 limit, so a copy that ran too far would land inside the vector and be counted.
    response_.assign(2000, 0xEE);
    // In and out: the room goes in, and the call replaces it with the length it reports.
    data_len_ = room;
    return SDSendIOCB(kGen2, iocb, 7, 9, cmd_len, cmd.data(), &data_len_, response_.data());
  }
  // Bytes of the response the call wrote: the driver's data starts 2 in.
  std::size_t copied() const {
    // Counts up to the first untouched byte, so an answer that itself contained 0xEE would be
    // measured short.
    std::size_t n = 0;
    while (n < response_.size() && response_[n] != 0xEE) ++n;
    return n;
  }
  std::vector<std::uint8_t> response_;
  std::uint32_t data_len_ = 0;
};

// The reported length and the bytes copied are separate results. An answer of 1600 is cut to 1500,
// of which 1498 remain after the two skipped bytes; type 0x3A reports two less, and an answer of 1
// reports 0 instead of wrapping below zero. With room for 10 the call still reports 64, so a
// caller may not take data_len as the number of valid bytes in a smaller buffer.
TEST_F(Iocb, ResponseLengthsAndCopies) {
  struct Case {
    const char* what;
    std::uint32_t response_len;  // what the firmware answers
    std::uint8_t type;
    std::uint32_t room;
    std::uint32_t data_len;
    std::size_t copied;
  } cases[] = {
      {"plain", 64, 0x12, 1500, 64, 64},
      {"0x3A counts two bytes less", 64, 0x3A, 1500, 62, 64},
      {"too long an answer is cut", 1600, 0x12, 1500, 1500, 1498},
      {"cut, 0x3A", 1600, 0x3A, 1500, 1498, 1498},
      {"a short buffer takes only its room", 64, 0x12, 10, 64, 10},
      {"nothing but the two skipped bytes", 1, 0x3A, 1500, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    answers("iocb_response_len", c.response_len);
    EXPECT_EQ(send(c.type, c.room), 0u);
    EXPECT_EQ(data_len_, c.data_len);
    EXPECT_EQ(copied(), c.copied);
    // The data's first two bytes are skipped.
    if (c.response_len > 2) {
      EXPECT_EQ(response_[0], 0x82);
    }
  }
}

// The limit is 1500 for the command and for the response room alike, and 1500 itself is allowed.
// The call counter stays at 0 for both refusals, then reaches 1 with the accepted send.
TEST_F(Iocb, BadLengthsAreRefusedUnsent) {
  EXPECT_EQ(send(0x12, 1500, 1501), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(send(0x12, 1501, 16), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(IscsiDriver::calls(0x18, 0), 0u);
  EXPECT_EQ(send(0x12, 1500, 1500), 0u);
  EXPECT_EQ(IscsiDriver::calls(0x18, 0), 1u);
}

// A request that went through but carries a bad status still delivers its 64 bytes along with
// SDMGT_UNKNOWN. Status type 0x39 is accepted like the default one.
TEST_F(Iocb, ABadStatusIocbIsAFailureAfterTheCopy) {
  struct Case {
    const char* field;
    std::uint32_t value;
    SDMGT_STATUS rc;
  } cases[] = {
      {"iocb_status_type", 0x39, 0},
      {"iocb_status_type", 0x20, SDMGT_UNKNOWN},
      {"iocb_completion", 2, SDMGT_UNKNOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.field << " " << c.value);
    answers(c.field, c.value);
    EXPECT_EQ(send(0x12, 1500), c.rc);
    EXPECT_EQ(copied(), 64u);
  }
  // The bad completion of the last case is still described, yet the driver's own failure decides
  // the result, and this time nothing is copied.
  IscsiDriver::set_fault(0x18, 0, {.status = 9});
  EXPECT_EQ(send(0x12, 1500), SDMGT_DEV_NOT_FOUND);
  EXPECT_EQ(copied(), 0u);
}

// The 4022 gives port 1 its own area 5, 0x8000 above port 0: offset 0x100 maps to 0xA0100 or
// 0xA8100. That is also why offset 0x8000 counts as past the area and falls back to its start. On
// the 4010, area 2 starts at 0x140000, so 0xBFFFF is still accepted and gives 0x1FFFFF.
TEST_F(Passthru, RawAddressesOfTheOlderChips) {
  struct Case {
    std::int32_t model, phys_port;
    std::uint32_t area, offset;
    SDMGT_STATUS rc;
    std::uint32_t raw;
  } cases[] = {
      {0x4022, 1, 5, 0x100, 0, 0xA8100},
      {0x4022, 0, 5, 0x100, 0, 0xA0100},
      {0x4032, 1, 4, 0x10, 0, 0xB8010},
      {0x4022, 1, 1, 0x07000000, 0, 0xC0000},  // past the area: counts as 0
      {0x4022, 0, 0x07000000, 0x8000, 0, 0xA0000},
      {0x4010, 1, 4, 0x10, 0, 0x50010},
      {0x4010, 0, 2, 0xBFFFF, 0, 0x1FFFFF},
      {0x4022, 1, 3, 0, SDMGT_INVALID_REQUEST, 0xDEAD},
      {0x4010, 0, 0x07000000, 0, SDMGT_INVALID_REQUEST, 0xDEAD},
      {0x8242, 0, 5, 0x100, 0, 0xDEAD},  // Gen2: nothing to map
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.model << " area " << c.area);
    // The mapping depends on the entry's model and port number, so one open handle can stand for
    // all the chips.
    globalDevice[kOlder].hbaModel = c.model;
    globalDevice[kOlder].physicalPortNum = c.phys_port;
    // A marker that must survive refusals, and also the Gen2 case, which returns 0 without writing
    // an address. A caller can't tell that case from a mapped one by the status.
    std::uint32_t raw = 0xDEAD;
    EXPECT_EQ(zvutil_GetDevRawFlashOffset(kOlder, c.area, c.offset, &raw), c.rc);
    EXPECT_EQ(raw, c.raw);
  }
}

// The area asked of the driver can differ from the record's: type 5 at 0x01000000 is requested as
// area 2. Type 2 is sent as area 3 and refused after the answer, while types 3, 4 and 9 are
// refused before a request is made.
TEST_F(Passthru, GetFlashByAreaType) {
  // The primary image of the 4022 starts at 0xC0000, the secondary at 0x140000.
  const auto primary = pattern(16384, 1), secondary = pattern(16384, 2);
  put_flash("ZV4022", 0xC0000, primary);
  put_flash("ZV4022", 0x140000, secondary);
  auto rec = std::make_unique<FLASHIMAGEISCSI>();
  struct Case {
    std::uint32_t type, address;
    SDMGT_STATUS rc;
    // 0 stands for no request at all.
    std::uint32_t area_seen;
    const std::vector<std::uint8_t>* data;
  } cases[] = {
      {1, 0x07000000, 0, 1, &primary},
      {5, 0x01000000, 0, 2, &secondary},
      // The driver gives the area back as asked: 3 is not one the call takes.
      {2, 0, SDMGT_INVALID_REQUEST, 3, nullptr},
      {3, 0, SDMGT_INVALID_REQUEST, 0, nullptr},
      {4, 0, SDMGT_INVALID_REQUEST, 0, nullptr},
      {9, 0, SDMGT_INVALID_REQUEST, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    IscsiDriver::clear_requests();
    // The call writes into the record, so leftovers of one case could otherwise satisfy the
    // comparison of the next.
    std::memset(rec.get(), 0, sizeof *rec);
    rec->AreaType = c.type;
    rec->TypeOffset = c.address;
    EXPECT_EQ(zvutil_GetFLASH(kOlder, rec.get()), c.rc);
    auto seen = flash_requests(0x10);
    ASSERT_EQ(seen.size(), c.area_seen != 0 ? 1u : 0u);
    if (seen.empty()) continue;
    EXPECT_EQ(seen[0].area_type, c.area_seen);
    if (c.data != nullptr) {
      EXPECT_EQ(std::vector<std::uint8_t>(rec->data, rec->data + 16384), *c.data);
    }
  }
  EXPECT_EQ(zvutil_GetFLASH(kOlder, nullptr), SDMGT_INVALID_REQUEST);

  // A driver that answers another area type fails the read.
  namespace fx = zvsim::fixtures;
  fx::HostDescription h;
  fx::Adapter a("ZV4022", "ZVA4052C");
  a.device(0x4022).pci("0000:0e:00").flash_size(0x200000);
  // The echo is set on the second port because kOlder was opened as instance 1.
  a.add(iscsitest::port("02:5a:1e:00:40:00", 0, "zva4022"))
      .add(iscsitest::port("02:5a:1e:00:40:01", 1, "zva4022").set("flash_area_echo", 7));
  h.add(a).set("identity", {{"release", "6.0.0"}, {"machine", "x86_64"}});
  setenv("ZV_SIM_HOST", h.write(dir_.file("echo.json")).c_str(), 1);
  std::memset(rec.get(), 0, sizeof *rec);
  rec->AreaType = 1;
  rec->TypeOffset = 0x07000000;
  EXPECT_EQ(zvutil_GetFLASH(kOlder, rec.get()), SDMGT_INVALID_REQUEST);
  // After the failure the record holds the driver's area type, not the 1 that was asked, so it
  // must be set again before a retry.
  EXPECT_EQ(rec->AreaType, 7u);
}

// 40000 bytes go as 16384 + 16384 + 7232, at 0x8E200000, 0x8E204000 and 0x8E208000. Options are
// repeated on every chunk, and the area type 5 comes from the caller's request, unlike the data
// passthrough, which sends 1.
TEST_F(Passthru, ImageWritesGoInChunksAtTheirAddresses) {
  auto img = std::make_unique<FLASHIMAGEISCSI>();
  std::memset(img.get(), 0, sizeof *img);
  const auto data = pattern(40000, 9);
  std::memcpy(img->data, data.data(), data.size());
  img->dataLen = 40000;
  img->TypeOffset = 0x8E200000;
  img->options = 1;
  INTFLASHISCSI req{};
  req.AreaType = 5;
  ASSERT_EQ(zvutil_setFlashImage(kGen2, &req, img.get()), 0u);
  auto seen = flash_requests(0x11);
  ASSERT_EQ(seen.size(), 3u);
  const std::uint32_t lengths[] = {16384, 16384, 7232};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].data_length, lengths[i]);
    EXPECT_EQ(seen[i].address, 0x8E200000u + 16384u * i);
    EXPECT_EQ(seen[i].options, 1u);
    EXPECT_EQ(seen[i].area_type, 5u);
  }
  EXPECT_EQ(flash("ZVGEN2", 0x200000, 40000), data);
  // A length past the image's data is cut to it.
  img->dataLen = 0xFFFFFFFF;
  // Drops the three requests of the first write, which would otherwise be added to the eight
  // expected below.
  IscsiDriver::clear_requests();
  ASSERT_EQ(zvutil_setFlashImage(kGen2, &req, img.get()), 0u);
  EXPECT_EQ(flash_requests(0x11).size(), 8u);
}

}  // namespace
