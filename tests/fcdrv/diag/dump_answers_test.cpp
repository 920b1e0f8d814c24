// The firmware dump and the event trace against a driver that breaks its
// own rules: pieces longer than asked for, a dump that grows or shrinks while
// it is read, pieces that bring nothing, lengths past its record. The driver
// here stands in for the platform's invocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "sdmapi.h"
#include "diag/zv_api_board.h"
#include "ports/zv_api_records.h"
#include "debug/zv_err.h"
#include "standin_driver.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// What the library asked for, piece by piece.
struct Request {
  std::uint32_t complete_length, offset, length;
  bool operator==(const Request&) const = default;
};

// standin_answer adds the request before the driver function runs, so inside a DumpDriver the size
// of this vector is the number of the current call, counted from 1.
std::vector<Request> g_requests;
std::function<void(zv_fw_dump_op_cb&)> g_dump;
std::function<void(zv_get_fcet_dump_cb&)> g_trace;

// Neighbouring bytes differ by 13 modulo 256, so data shifted by one byte shows: offsets 0, 1 and
// 20 give 5, 18 and 9.
std::uint8_t dump_byte(std::size_t at) { return static_cast<std::uint8_t>(at * 13 + 5); }

// A driver with a dump of this length, which it may claim to be another
// (complete, by call) and whose pieces it may claim to be extra bytes longer
// than what it wrote.
struct DumpDriver {
  std::uint32_t length;
  std::function<std::uint32_t(std::size_t call)> complete = nullptr;
  std::uint32_t extra = 0;
  void operator()(zv_fw_dump_op_cb& r) const {
    const std::uint32_t full = complete ? complete(g_requests.size()) : length;
    // A request that names less than the full length gets that length and no bytes. This covers
    // both the first question, asked with 0, and a dump that has grown since the previous piece.
    if (r.fw_dump.complete_length < full) {
      r.fw_dump.complete_length = full;
      r.status = EXT_STATUS_BUFFER_TOO_SMALL;
      return;
    }
    const std::uint32_t off = r.fw_dump.offset;
    // An offset at or past the end must give 0 here, because length - off is unsigned and would
    // wrap.
    std::uint32_t n = std::min(r.fw_dump.length, off < length ? length - off : 0);
    n = std::min<std::uint32_t>(n, sizeof r.fw_dump.buffer);
    for (std::uint32_t i = 0; i < n; ++i) r.fw_dump.buffer[i] = dump_byte(off + i);
    r.fw_dump.complete_length = full;
    r.fw_dump.length = n + extra;
  }
};

}  // namespace

bool standin_answer(std::uint64_t callbackId, void* record) {
  if (callbackId == ZV_FW_DUMP_OP && g_dump) {
    auto* r = static_cast<zv_fw_dump_op_cb*>(record);
    // Copied before g_dump runs, because the driver writes its answer into these same fields.
    g_requests.push_back({r->fw_dump.complete_length, r->fw_dump.offset, r->fw_dump.length});
    g_dump(*r);
    return true;
  }
  if (callbackId == ZV_GET_FCET_DUMP && g_trace) {
    g_trace(*static_cast<zv_get_fcet_dump_cb*>(record));
    return true;
  }
  return false;
}

namespace {

constexpr int kHandle = 1;

class DumpAnswers : public testing::Test {
 protected:
  void SetUp() override {
    zv_priv_db* pdb = zvfcapi_alloc_pdb();
    zv_hw_info* hw = zvfcapi_alloc_hw_info();
    ASSERT_TRUE(pdb != nullptr && hw != nullptr);
    hw->device_id = 0x2071;
    pdb->host_no = 7;
    pdb->interface_type = EXT_DEF_FC_INTF_TYPE;
    pdb->hw_info = hw;
    std::uint32_t handle = 0;
    ASSERT_EQ(zvfcapi_open_adapter(pdb, 0, &handle), 0u);
    ASSERT_EQ(handle, static_cast<std::uint32_t>(kHandle));
    g_requests.clear();
  }
  void TearDown() override {
    zvfcapi_free_all_hw_info();
    zvfcapi_free_all_pdb();
    g_dump = nullptr;
    g_trace = nullptr;
  }

  // The dump into a buffer of size bytes with a guard area behind it.
  SDMGT_STATUS dump(std::uint32_t size, std::uint32_t& size_after) {
    // The library is told of size bytes only, so a write past them lands in the guard and changes
    // its 0xEE.
    buf_.assign(size + kGuard, 0xEE);
    size_after = size;
    return SDGetFwDump(kHandle, 0, buf_.data(), &size_after);
  }
  // Checks the guard as well as the first n bytes; with n = 0 the guard alone is checked.
  bool holds_dump(std::uint32_t n) const {
    for (std::uint32_t i = 0; i < n; ++i)
      if (buf_[i] != dump_byte(i)) return false;
    return std::all_of(buf_.end() - kGuard, buf_.end(), [](std::uint8_t b) { return b == 0xEE; });
  }

  static constexpr std::uint32_t kGuard = 0x100;
  Bytes buf_;
};

TEST_F(DumpAnswers, ADumpIsAskedForInPiecesOfAtMostTheRecordsSize) {
  g_dump = DumpDriver{0x90000};
  std::uint32_t size = 0;
  EXPECT_EQ(SDGetFwDump(kHandle, 0, nullptr, &size), SDMGT_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 0x90000u);
  EXPECT_EQ(g_requests, (std::vector<Request>{{0, 0, 0}}));

  g_requests.clear();
  ASSERT_EQ(dump(0x90000, size), SDMGT_NONE);
  EXPECT_EQ(size, 0x90000u);
  EXPECT_TRUE(holds_dump(0x90000));
  // 0x90000 bytes make two full pieces of 0x40000 and a rest of 0x10000. Each request repeats the
  // full length next to its own offset.
  EXPECT_EQ(g_requests, (std::vector<Request>{
                            {0x90000, 0, 0x40000}, {0x90000, 0x40000, 0x40000}, {0x90000, 0x80000, 0x10000}}));
}

TEST_F(DumpAnswers, APieceLongerThanAskedForIsCutToIt) {
  // The first piece claims 0x40010 bytes where 0x40000 were asked for. If the claim were believed,
  // the second request would start at 0x40010 and leave out 0x10 bytes.
  g_dump = DumpDriver{0x50000, nullptr, 0x10};
  std::uint32_t size = 0;
  ASSERT_EQ(dump(0x50000, size), SDMGT_NONE);
  EXPECT_TRUE(holds_dump(0x50000));
  EXPECT_EQ(g_requests, (std::vector<Request>{{0x50000, 0, 0x40000}, {0x50000, 0x40000, 0x10000}}));
}

TEST_F(DumpAnswers, ADumpThatOutgrowsTheBufferWhileReadAsksForTheLargerBuffer) {
  // Call 1 still sees 0x50000 and delivers its piece. Call 2 sees 0x60000, more than the request
  // names, so the driver answers with the new size instead of bytes.
  g_dump = DumpDriver{0x50000, [](std::size_t call) { return call < 2 ? 0x50000u : 0x60000u; }};
  std::uint32_t size = 0;
  EXPECT_EQ(dump(0x50000, size), SDMGT_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 0x60000u);
  EXPECT_TRUE(holds_dump(0)) << "nothing past the buffer";
  EXPECT_EQ(g_requests.size(), 2u);
}

TEST_F(DumpAnswers, APieceThatBringsNothingEndsTheDumpAsInvalid) {
  // In the last case the first piece brings 0x40000 bytes, then the second answer puts the whole
  // dump at 0x30000, less than was already read. That ends the dump although the driver did write
  // bytes for the second piece.
  struct Case {
    const char* what;
    std::function<void(zv_fw_dump_op_cb&)> driver;
    std::uint32_t size;
    std::size_t requests;
  } cases[] = {
      {"no bytes at all", [](zv_fw_dump_op_cb& r) { r.fw_dump.length = 0; }, 0x1000, 1},
      {"an empty dump", [](zv_fw_dump_op_cb& r) { r.fw_dump.complete_length = 0; }, 0, 1},
      {"a dump that shrinks below what was read",
       DumpDriver{0x50000, [](std::size_t call) { return call < 2 ? 0x50000u : 0x30000u; }}, 0x50000, 2},
  };
  for (const Case& c : cases) {
    g_requests.clear();
    g_dump = c.driver;
    std::uint32_t size = 0;
    EXPECT_EQ(dump(c.size, size), SDMGT_INVALID_FWDUMP_DATA) << c.what;
    EXPECT_EQ(g_requests.size(), c.requests) << c.what;
    EXPECT_EQ(size, c.size) << c.what;
  }
}

TEST_F(DumpAnswers, ANullBufferOnlyLearnsTheSize) {
  g_dump = DumpDriver{0x1000};
  // A size that is large enough makes the null buffer the error; a size that is too small is
  // answered with the real one, buffer or not.
  std::uint32_t size = 0x1000;
  EXPECT_EQ(SDGetFwDump(kHandle, 0, nullptr, &size), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(size, 0x1000u);
  size = 0x800;
  EXPECT_EQ(SDGetFwDump(kHandle, 0, nullptr, &size), SDMGT_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 0x1000u);
}

TEST_F(DumpAnswers, TheDriversOwnFailureEndsTheDump) {
  g_dump = [](zv_fw_dump_op_cb& r) {
    // DumpDriver does not touch the status when the named length suffices, so the second piece
    // arrives with both bytes and a failure, and the failure must win.
    if (r.fw_dump.offset != 0) r.status = EXT_STATUS_BUSY;
    DumpDriver{0x50000}(r);
  };
  std::uint32_t size = 0;
  EXPECT_EQ(dump(0x50000, size), SDMGT_DEVICE_BUSY);
  EXPECT_EQ(size, 0x50000u);
  EXPECT_EQ(g_requests.size(), 2u);
}

TEST_F(DumpAnswers, ATraceLongerThanTheDriversRecordCountsOnlyWhatTheRecordHolds) {
  // The claimed length is far beyond the record's buffer. Both the size reported to the caller and
  // the bytes copied must come from FCET_DUMP_SIZE instead.
  g_trace = [](zv_get_fcet_dump_cb& r) {
    r.response_length = 0xFFFFFFFF;
    std::memset(r.response_buffer, 0x5A, sizeof r.response_buffer);
  };
  Bytes buf(0x30000, 0xEE);
  std::uint32_t size = 0x30000;
  EXPECT_EQ(SDGetTraceBuffer(kHandle, buf.data(), &size), SDMGT_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, FCET_DUMP_SIZE);
  buf.assign(FCET_DUMP_SIZE + 0x10, 0xEE);
  size = static_cast<std::uint32_t>(buf.size());
  ASSERT_EQ(SDGetTraceBuffer(kHandle, buf.data(), &size), SDMGT_NONE);
  EXPECT_EQ(std::count(buf.begin(), buf.end(), 0x5A), FCET_DUMP_SIZE);
  EXPECT_EQ(std::count(buf.begin(), buf.end(), 0xEE), 0x10);
}

}  // namespace
