// The failover request layer and the calls on it, driven through a stand-in
// of the Fibre Channel library's request entry points that answers like a
// driver with multipath support; and what the calls answer on the simulated
// host, whose library has no failover requests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "fc_hosts.h"
#include "fcmodel/discovery.h"
#include "fcmodel/failover.h"
#include "zv/runner.h"

namespace {

using ::testing::ElementsAre;

// One driver behind the stand-in entry points: it records the request and
// answers with the scripted payload and status.
struct Driver {
  // SetUp hands this array to the layer as its instance records, so a test changes what the layer
  // sees simply by editing a record between two calls.
  zvapi_priv_db_t table[ZV_API_PRIV_DATA_COUNT] = {};
  bool badHandle = false;
  // Nonzero makes the header builders report failure, which must stop a request before the ioctl.
  std::uint32_t buildResult = 0;
  std::int32_t ioctlResult = 0;
  // Copied into errno only when ioctlResult is nonzero, so a test can also script a failure that
  // leaves errno at 0.
  int ioctlErrno = 0;
  std::uint32_t status = 0;
  std::uint32_t detail = 0;
  std::vector<std::uint8_t> answer;  // copied into the caller's answer area
  // What the last request looked like.
  int requests = 0;
  bool newForm = false;
  int code = 0;
  // The pointers req, resp and header belong to the caller and hold good only while its call runs.
  // Tests therefore inspect the copy in request, taken during the ioctl, and not these.
  void* req = nullptr;
  std::uint32_t reqLen = 0;
  void* resp = nullptr;
  std::uint32_t respLen = 0;
  std::uint8_t* header = nullptr;
  std::vector<std::uint8_t> request;
  // Instance lookup and driver version.
  std::int32_t lookupResult = 0;
  std::uint16_t lookupIndex = 0;
  std::uint8_t version[4] = {6, 6, 0, 9};
  std::uint32_t versionStatus = 0;
  int versionQueries = 0;
  std::vector<std::uint32_t> opened;
  std::vector<std::int32_t> closed;
};

Driver* g = nullptr;

zvapi_priv_db_t* stand_in_check(std::uint32_t) { return g->badHandle ? &g->table[0] : nullptr; }

std::uint32_t build(bool newForm, void* req, std::uint32_t reqLen, void* resp, std::uint32_t respLen, void* pext) {
  g->newForm = newForm;
  g->req = req;
  g->reqLen = reqLen;
  g->resp = resp;
  g->respLen = respLen;
  g->header = static_cast<std::uint8_t*>(pext);
  return g->buildResult;
}
std::uint32_t build_n(std::uint16_t, std::uint16_t, void* req, std::uint32_t reqLen, void* resp, std::uint32_t respLen,
                      void*, void* pext) {
  return build(true, req, reqLen, resp, respLen, pext);
}
std::uint32_t build_o(std::uint16_t, std::uint16_t, void* req, std::uint32_t reqLen, void* resp, std::uint32_t respLen,
                      void*, void* pext) {
  return build(false, req, reqLen, resp, respLen, pext);
}

// Plays the driver for the request that build() recorded last, so a builder must have run before
// it. It snapshots the request first, so a failed ioctl still leaves the request bytes and the
// count for the test to check.
std::int32_t stand_in_ioctl(int, int code, void*, void*) {
  ++g->requests;
  g->code = code;
  const auto* r = static_cast<const std::uint8_t*>(g->req);
  g->request.assign(r, r + (r != nullptr ? g->reqLen : 0));
  // A transport failure returns before the answer and the header are touched, so the layer has
  // nothing but errno to report from.
  if (g->ioctlResult != 0) {
    errno = g->ioctlErrno;
    return g->ioctlResult;
  }
  // The copy is cut to the shorter of the scripted answer and the caller's area. A short script
  // leaves the rest of the area as the caller had it, and a long one cannot run past its end.
  if (g->resp != nullptr) std::memcpy(g->resp, g->answer.data(), std::min<std::size_t>(g->answer.size(), g->respLen));
  // Status and detail only where the header form keeps them.
  const std::size_t at = g->newForm ? 16 : 12;
  // The detail word directly follows the status: bytes 16 and 20 in one header form, 12 and 16 in
  // the other. A layer that read the wrong form's offsets would miss the scripted status.
  std::memcpy(g->header + at, &g->status, 4);
  std::memcpy(g->header + at + 4, &g->detail, 4);
  return 0;
}

// Reports a table slot and a result separately; a result of -1 is how the tests make an instance
// unknown to the version check.
std::int32_t lookup(std::int32_t, std::uint16_t* index) {
  *index = g->lookupIndex;
  return g->lookupResult;
}

// Has two ways to fail, the return value and the status word. This one keeps the return value at
// 0, so tests script only the status. The counter shows whether a remembered result spared the
// query.
std::int32_t specifics(std::int32_t, void*, std::uint8_t* v, std::uint32_t* status) {
  ++g->versionQueries;
  std::memcpy(v, g->version, 4);
  *status = g->versionStatus;
  return 0;
}

// The handle is the instance plus 100, so a close can be matched to its open: instance 31 gives
// handle 131, which cannot be confused with the instance number.
SDMGT_STATUS open_instance(std::uint32_t instance, std::int32_t* handle) {
  g->opened.push_back(instance);
  *handle = static_cast<std::int32_t>(100 + instance);
  return SDMGT_NONE;
}
SDMGT_STATUS close_handle(std::int32_t handle) {
  g->closed.push_back(handle);
  return SDMGT_NONE;
}

class Failover : public testing::Test {
 protected:
  void SetUp() override {
    g = &d_;
    // The initialisers are positional and must keep the member order of FailoverDriver; the last
    // one is the record table and not a function.
    stand_in_ = {stand_in_check, build_n, build_o, stand_in_ioctl, lookup, specifics, open_instance, close_handle,
                 d_.table};
    // The driver in place before is kept and put back in TearDown, so other tests in the same
    // program do not call into a fixture that is gone.
    previous_ = zvfcmodel::set_failover_driver(&stand_in_);
    // Bit 0x2 selects the header form of build_n; the status test clears it to get build_o.
    d_.table[0].features = 0x2;
    // Differs from the slot number 0 on purpose: a request that carried the slot in place of the
    // driver's instance would show 0x00 where the tests expect 0x07.
    d_.table[0].drvr_inst = 0x0107;
  }
  void TearDown() override {
    zvfcmodel::set_failover_driver(previous_);
    g = nullptr;
  }
  // Sends one small fixed request through the layer, for tests that care about the returned status
  // and not about the payload.
  std::uint32_t send() {
    std::uint8_t req[8] = {1};
    std::uint8_t ans[8] = {};
    return ZvFailOverDeviceIoControl(1, FO_CC_GET_PARAMS, 0, req, sizeof req, ans, sizeof ans, nullptr);
  }
  template <typename T>
  void put(std::size_t at, T value) {
    // Grows the answer only when the value would not fit, so a field can be set in an answer that
    // is already laid out without losing the bytes behind it.
    if (d_.answer.size() < at + sizeof value) d_.answer.resize(at + sizeof value);
    std::memcpy(d_.answer.data() + at, &value, sizeof value);
  }

  Driver d_;
  zvfcmodel::FailoverDriver stand_in_{};
  const zvfcmodel::FailoverDriver* previous_ = nullptr;
};

// Runs each driver status through both header forms. Statuses with no mapping of their own, such
// as 17, 21 or 0xFFFFFFFF, come back as 0, and a detail is passed on for status 15 alone: status
// 21 with detail 7 still gives 0.
TEST_F(Failover, DriverStatusesMapIntoTheManagementStatuses) {
  struct Case {
    std::uint32_t status, detail, expected;
  } cases[] = {
      {0, 0, 0},
      {1, 0, SDMGT_COMMAND_NOT_SUPPORTED},
      {2, 0, SDMGT_DEVICE_BUSY},
      {5, 0, SDMGT_REQUEST_RETRY_PENDING},
      {6, 0, SDMGT_INVALID_PARAMETER},
      {9, 0, SDMGT_DEV_NOT_FOUND},
      {13, 0, SDMGT_UNSUPPORTED_VERSION},
      {14, 0, SDMGT_MS_NO_RESPONSE},
      {15, 0x12345678, 0x12345678},  // the detail, whatever it is
      {15, 0, 0},
      {16, 0, SDMGT_BUFFER_TOO_SMALL},
      {17, 0, 0},
      {19, 0, 0},
      {20, 0, SDMGT_INVALID_REQUEST},
      {21, 7, 0},
      {0xFFFFFFFF, 0, 0},
  };
  for (bool newForm : {true, false}) {
    // Switching the feature bit is enough to change the form. The check on d_.newForm below proves
    // that the intended builder ran, so the two passes do not test the same path twice.
    d_.table[0].features = newForm ? 0x2 : 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "status " << c.status << (newForm ? " new" : " old") << " header");
      d_.status = c.status;
      d_.detail = c.detail;
      EXPECT_EQ(send(), c.expected);
      EXPECT_EQ(d_.newForm, newForm);
      EXPECT_EQ(d_.code, static_cast<int>(FO_CC_GET_PARAMS));
    }
  }
}

TEST_F(Failover, RequestsThatNeverReachTheDriver) {
  d_.badHandle = true;
  EXPECT_EQ(send(), SDMGT_DEV_NOT_FOUND);
  d_.badHandle = false;
  // With feature bit 0x20 set on the record the layer refuses the request before building a
  // header; the bit is cleared again so that the next case fails for its own reason.
  d_.table[0].features |= 0x20;
  EXPECT_EQ(send(), SDMGT_COMMAND_NOT_SUPPORTED);
  d_.table[0].features &= ~0x20u;
  d_.buildResult = 1;
  EXPECT_EQ(send(), SDMGT_INVALID_PARAMETER);
  // Covers the refusals above together: had one of them reached the ioctl, the counter would no
  // longer be 0. It has to stand before the transport failures, which do count as requests.
  EXPECT_EQ(d_.requests, 0);
  d_.buildResult = 0;
  // A transport failure answers the system's error number, and never
  // success when that number is missing.
  d_.ioctlResult = -1;
  d_.ioctlErrno = ENOTTY;
  EXPECT_EQ(send(), static_cast<std::uint32_t>(ENOTTY));
  d_.ioctlErrno = 0;
  EXPECT_EQ(send(), SDMGT_UNKNOWN);
}

// The answer is 32 leading bytes, then 256 entries of 32 bytes plus the LUN bytes. With 2048 LUN
// bytes that is 32 + 256 * 2080 = 532512 bytes, with 4096 it is 32 + 256 * 4128 = 1056800.
TEST_F(Failover, LunDataReadsAtMost256EntriesOfTheDriversWidth) {
  for (bool large : {false, true}) {
    SCOPED_TRACE(large ? "4096 LUN bytes" : "2048 LUN bytes");
    // Bit 0x40 widens the LUN table from 2048 to 4096 bytes. It is set on record 0 although
    // instance 3 is asked for below; record 3 supplies only the instance number.
    d_.table[0].features = 0x2 | (large ? 0x40 : 0);
    d_.table[3].drvr_inst = 0x0205;
    const std::size_t m = large ? 4096 : 2048;
    d_.answer.assign(32 + 256 * (32 + m), 0);
    put<std::uint16_t>(0, 3);
    // A count above the 256 entries that the list can hold; the call must answer 256 and not 300.
    put<std::uint16_t>(2, 300);
    // The first and the last entry are filled: an error in the entry width would not show at entry
    // 0 but would shift entry 255 by 255 times the mistake.
    for (std::size_t i : {std::size_t{0}, std::size_t{255}}) {
      std::uint8_t* e = d_.answer.data() + 32 + i * (32 + m);
      e[0] = 0x20;
      e[8] = 0x21;
      e[15] = static_cast<std::uint8_t>(i);
      e[18] = 7;   // target ID
      e[19] = 9;   // device number
      e[32] = 0x80;
      e[32 + m - 1] = 0xC0;
    }
    // Kept on the heap because the list has 256 entries with at least 4096 data bytes each, more
    // than a megabyte, which is too much to put on the stack lightly.
    auto list = std::make_unique<FOLUNDATALIST>();
    FOHBADATA hba{};
    ASSERT_EQ(ISDFoGetLunData(1, 3, &hba, list.get(), 0), 0u);
    EXPECT_EQ(d_.request.size(), 32u);
    EXPECT_EQ(d_.request[0], 0x05) << "the low byte of the driver's instance";
    EXPECT_EQ(d_.respLen, 32 + 256 * (32 + m));
    EXPECT_EQ(list->Version, 3);
    EXPECT_EQ(list->EntryCount, 256);
    const FOEXTERNALLUNDATAENTRY& last = list->DataEntry[255];
    EXPECT_EQ(last.NodeName[0], 0x20);
    EXPECT_EQ(last.PortName[0], 0x21);
    EXPECT_EQ(last.PortName[7], 255);
    EXPECT_EQ(last.TargetId, 7);
    EXPECT_EQ(last.Dev_No, 9);
    EXPECT_EQ(last.Data[0], 0x80);
    EXPECT_EQ(last.Data[m - 1], 0xC0);
  }
}

// Only one entry is counted, yet the last one is filled in and must arrive: the layer sends the
// whole table and leaves the count to the driver.
TEST_F(Failover, LunDataSentCarriesEveryEntry) {
  auto list = std::make_unique<FOLUNDATALIST>();
  list->Version = 2;
  list->EntryCount = 1;
  list->DataEntry[255].NodeName[0] = 0x20;
  list->DataEntry[255].PortName[0] = 0x21;
  list->DataEntry[255].TargetId = 4;  // not sent
  list->DataEntry[255].Data[2047] = 0x80;
  FOHBADATA hba{};
  ASSERT_EQ(ISDFoSetLunData(1, 0, &hba, list.get(), 0), 0u);
  EXPECT_EQ(d_.code, static_cast<int>(FO_CC_SET_LUN_DATA));
  // The request has 32 bytes of its own in front of the list's 32 leading bytes, so entries begin
  // at byte 64 and entry 255 at 64 + 255 * 2080 = 530464.
  ASSERT_EQ(d_.request.size(), 32 + 32 + 256 * (32 + 2048u));
  EXPECT_EQ(d_.request[0], 0x07);
  EXPECT_EQ(d_.request[32], 2);
  EXPECT_EQ(d_.request[34], 1);
  const std::uint8_t* e = d_.request.data() + 64 + 255 * (32 + 2048);
  EXPECT_EQ(e[0], 0x20);
  EXPECT_EQ(e[8], 0x21);
  EXPECT_EQ(e[18], 0);
  EXPECT_EQ(e[32 + 2047], 0x80);
}

TEST_F(Failover, TargetDataKeepsEntriesInPlaceAndCountsTheUsedOnes) {
  // A target entry is 36 fixed bytes and one bit for each LUN. With 256 LUNs that makes 36 + 32 =
  // 68 bytes, and 256 entries take 17408, the same as 9216 + 32 * 256.
  const std::size_t width = 36 + 256 / 8;
  d_.answer.assign(9216 + 32 * 256, 0);
  ASSERT_EQ(d_.answer.size(), 256 * width);
  // Gaps are left between the used entries, so the test can tell entries kept at their index from
  // entries packed to the front: the count is 2, yet the second one is read back at index 200.
  for (std::size_t i : {std::size_t{2}, std::size_t{200}}) {
    std::uint8_t* e = d_.answer.data() + i * width;
    e[8] = 0x20;
    e[16] = 0x01;
    e[18] = 0xE8;
    e[19] = 0x10;
    e[24] = 0x21;
    e[31] = static_cast<std::uint8_t>(i);
    e[34] = 5;
    e[35] = 1;
  }
  // A node name without a port name is not an entry in use.
  d_.answer[0 * width + 8] = 0x20;
  auto list = std::make_unique<FOPORTSUMMARYLISTBUFFER>();
  FOHBADATA hba{};
  ASSERT_EQ(ISDFoGetTargetData(1, 0, &hba, list.get(), 0), 0u);
  EXPECT_EQ(list->EntryCount, 2);
  const FOPORTSUMMARYENTRY& e = list->Entry[200];
  EXPECT_EQ(e.NodeName[0], 0x20);
  EXPECT_THAT(std::vector<int>(e.PortId, e.PortId + 3), ElementsAre(0x01, 0, 0xE8));
  EXPECT_EQ(e.MultipathControl, 0x10);
  EXPECT_EQ(e.PortName[7], 200);
  EXPECT_EQ(e.TargetId, 5);
  EXPECT_EQ(e.PathId, 1);
  EXPECT_EQ(list->Entry[0].NodeName[0], 0x20) << "an unused entry is copied too";

  // Sending writes the same places back.
  ASSERT_EQ(ISDFoSetTargetData(1, 0, &hba, list.get(), 0), 0u);
  // Entries follow 32 request bytes here, whereas the answer above starts with entry 0 at byte 0.
  ASSERT_EQ(d_.request.size(), 32 + 256 * width);
  const std::uint8_t* sent = d_.request.data() + 32 + 200 * width;
  EXPECT_EQ(sent[8], 0x20);
  EXPECT_EQ(sent[18], 0xE8);
  EXPECT_EQ(sent[19], 0x10);
  EXPECT_EQ(sent[31], 200);
  EXPECT_EQ(sent[34], 0) << "target ID is not sent";
}

// Checks how a caller's address type becomes the driver's type and payload bytes, for the get and
// the set form alike. Type 3 carries three bytes only, type 4 becomes driver type 5, and an
// unknown type such as 7 goes out as type 0 with the address and LUN left zero.
TEST_F(Failover, PathRequestsTranslateTheAddress) {
  struct Case {
    std::uint16_t type;
    std::uint16_t driverType;
    std::vector<std::uint8_t> bytes;  // payload bytes 2..9
  } cases[] = {
      {1, 1, {1, 2, 3, 4, 5, 6, 7, 8}},
      {2, 2, {1, 2, 3, 4, 5, 6, 7, 8}},
      {3, 3, {1, 2, 3, 0, 0, 0, 0, 0}},
      {4, 5, {0x02, 0x01, 0x04, 0x03, 0, 0, 0, 0}},
      {7, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    FOGETPATHS request{};
    request.HbaInstance = 0;
    request.HbaAddr.AddressType = c.type;
    const std::uint8_t name[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    if (c.type == 4) {
      // Both numbers have two different bytes, so the order shows: bus 0x0102 is sent as 02 01 and
      // target 0x0304 as 04 03, low byte first.
      request.HbaAddr.AddressUsing.ScsiTarget.BusNumber = 0x0102;
      request.HbaAddr.AddressUsing.ScsiTarget.TargetID = 0x0304;
    } else {
      std::memcpy(request.HbaAddr.AddressUsing.NodeWWN, name, 8);
    }
    request.HbaAddr.LunNumber = 0x0A0B;
    auto info = std::make_unique<FOPATHSINFO>();
    ASSERT_EQ(ISDFoGetPaths(1, &request, info.get(), 0), 0u);
    ASSERT_EQ(d_.request.size(), 40u);
    EXPECT_EQ(d_.request[0], 0x07);
    EXPECT_EQ(std::vector<std::uint8_t>(d_.request.begin() + 2, d_.request.begin() + 10), c.bytes);
    EXPECT_EQ(d_.request[10], c.driverType);
    // The low byte of LUN 0x0A0B. For the unknown type the LUN is not filled in either, hence 0.
    EXPECT_EQ(d_.request[12], c.driverType != 0 ? 0x0B : 0);

    // The set form shares the address bytes 2 to 9 with the get form but is 32 bytes long and not
    // 40, with the path index at byte 18 and the failover type at byte 19.
    FOCURRENTPATH current{};
    current.HbaAddr = request.HbaAddr;
    current.NewCurrentPathIndex = 3;
    current.FailoverType = 1;
    ASSERT_EQ(ISDFoSetCurrentPath(1, &current, 0), 0u);
    ASSERT_EQ(d_.request.size(), 32u);
    EXPECT_EQ(std::vector<std::uint8_t>(d_.request.begin() + 2, d_.request.begin() + 10), c.bytes);
    EXPECT_EQ(d_.request[18], 3);
    EXPECT_EQ(d_.request[19], 1);
  }
}

TEST_F(Failover, PathAnswerFillsCountsCurrentPathsAndEntries) {
  // The answer holds 44 fixed bytes, then one current-path byte for each of 256 LUNs, then path
  // entries of 28 bytes. Entry 1 therefore starts at 44 + 256 + 28 = 328.
  d_.answer.assign(7228 + 256, 0);
  d_.answer[40] = 2;
  d_.answer[42] = 1;
  d_.answer[44 + 0] = 1;
  d_.answer[44 + 255] = 255;
  std::uint8_t* entry1 = d_.answer.data() + 44 + 256 + 28;
  entry1[4] = 3;     // HbaInstance
  entry1[5] = 0x21;  // PortName
  FOGETPATHS request{};
  request.HbaInstance = 3;
  auto info = std::make_unique<FOPATHSINFO>();
  // A fill the driver never sends, so a slot the call leaves alone can be told from one it has
  // written.
  std::memset(info->CurrentPathIndex, 0xEE, sizeof info->CurrentPathIndex);
  ASSERT_EQ(ISDFoGetPaths(1, &request, info.get(), 0), 0u);
  EXPECT_EQ(d_.respLen, 7228u + 256);
  EXPECT_EQ(info->HbaInstance, 3);
  EXPECT_EQ(info->PathCount, 2);
  EXPECT_EQ(info->VisiblePathIndex, 1);
  EXPECT_EQ(info->CurrentPathIndex[0], 1);
  EXPECT_EQ(info->CurrentPathIndex[255], 255);
  EXPECT_EQ(info->CurrentPathIndex[256], 0xEE) << "only the driver's 256 slots are written";
  EXPECT_EQ(info->PathEntry[1].HbaInstance, 3);
  EXPECT_EQ(info->PathEntry[1].PortName[0], 0x21);

  // The count is the first index past the table, so this checks the exact upper bound of the
  // instance range.
  request.HbaInstance = ZV_API_PRIV_DATA_COUNT;
  EXPECT_EQ(ISDFoGetPaths(1, &request, info.get(), 0), SDMGT_INVALID_PARAMETER) << "no such instance record";
}

TEST_F(Failover, ParametersVersionStatisticsAndPolicy) {
  FOPARAMS answer{};
  answer.InspectionInterval = 30;
  answer.Flags = 0x11;
  answer.BalanceMethod = 2;
  answer.LoadShareMaxPercentage = 80;
  answer.FailoverNotifyCdb[15] = 0x9;
  answer.Reserved2[0] = 0xAAAA;
  d_.answer.assign(reinterpret_cast<std::uint8_t*>(&answer), reinterpret_cast<std::uint8_t*>(&answer) + 64);
  FOPARAMS params{};
  // Differs from the 0xAAAA in the driver's answer, so it shows whether the reserved field was
  // overwritten.
  params.Reserved2[0] = 0x5555;
  ASSERT_EQ(ISDFoGetSysParams(1, &params, 0), 0u);
  EXPECT_EQ(params.InspectionInterval, 30u);
  EXPECT_EQ(params.Flags, 0x11u);
  EXPECT_EQ(params.BalanceMethod, 2);
  EXPECT_EQ(params.LoadShareMaxPercentage, 80);
  EXPECT_EQ(params.FailoverNotifyCdb[15], 0x9);
  EXPECT_EQ(params.Reserved2[0], 0x5555u) << "reserved fields stay the caller's";
  ASSERT_EQ(ISDFoSetSysParams(1, &params, 0), 0u);
  EXPECT_EQ(d_.request.size(), 64u);

  FODRIVERVERSION v{};
  d_.answer.assign(100, 0);
  d_.answer[0] = 8;
  d_.answer[1] = 2;
  d_.answer[2] = 1;
  // The ten characters are copied without a terminator; the zero fill above supplies it.
  std::memcpy(d_.answer.data() + 4, "8.02.01-fo", 10);
  ASSERT_EQ(ISDFoGetFoDriverVersion(1, &v), 0u);
  EXPECT_EQ(v.Version, 8);
  EXPECT_EQ(v.Subrevision, 1);
  EXPECT_STREQ(v.VersionStr, "8.02.01-fo");
  // A version text filling the driver's field ends inside the caller's.
  std::memset(d_.answer.data() + 4, 'v', sizeof v.VersionStr);
  // Filled with nonzero bytes, so the text ends inside the field only if the call itself writes
  // the terminator. The last of the driver's characters gives way to it.
  std::memset(&v, 'x', sizeof v);
  ASSERT_EQ(ISDFoGetFoDriverVersion(1, &v), 0u);
  ASSERT_LT(strnlen(v.VersionStr, sizeof v.VersionStr), sizeof v.VersionStr);
  EXPECT_EQ(std::string(v.VersionStr), std::string(sizeof v.VersionStr - 1, 'v'));

  EXPECT_EQ(ISDFoGetStatistics(1, 0), 0u);
  EXPECT_EQ(d_.request[0], 0x07);
  EXPECT_EQ(d_.respLen, 4u);
  EXPECT_EQ(ISDFoResetStatistics(1, 0), 0u);
  EXPECT_EQ(d_.code, static_cast<int>(FO_CC_RESET_HBA_STAT));

  // The policy list goes with the driver's instance in its first field, and
  // the get form hands back what came, whatever the status.
  auto lb = std::make_unique<FOTGTLBDATALIST>();
  lb->EntryCount = 1;
  lb->Entry[0].LBPolicy = 2;
  ASSERT_EQ(ISDFoSetLBPolicy(1, 0, lb.get(), 0), 0u);
  ASSERT_EQ(d_.request.size(), sizeof(FOTGTLBDATALIST));
  EXPECT_EQ(d_.request[0] | d_.request[1] << 8, 0x0107);
  d_.answer.assign(sizeof(FOTGTLBDATALIST), 0);
  d_.answer[2] = 4;
  d_.status = 2;
  // A busy status does not keep the payload back: the count 4 has to reach the caller together
  // with the error.
  EXPECT_EQ(ISDFoGetLBPolicy(1, 0, lb.get(), 0), SDMGT_DEVICE_BUSY);
  EXPECT_EQ(lb->EntryCount, 4);
  d_.badHandle = true;
  EXPECT_EQ(ISDFoGetLBPolicy(1, 0, lb.get(), 0), SDMGT_DEV_NOT_FOUND);
}

TEST_F(Failover, StoreSupportFollowsTheDriverVersion) {
  struct Case {
    std::uint8_t v[4];
    std::uint8_t supported;
  } cases[] = {
      {{5, 9, 9, 9}, 0}, {{6, 5, 9, 9}, 0}, {{6, 6, 0, 0}, 1}, {{6, 6, 0, 1}, 0}, {{6, 6, 0, 8}, 0},
      {{6, 6, 0, 9}, 1}, {{6, 6, 1, 0}, 1}, {{6, 7, 0, 0}, 1}, {{7, 0, 0, 0}, 1},
  };
  d_.lookupIndex = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.v[0]} << "." << int{c.v[1]} << "." << int{c.v[2]} << " build "
                                    << int{c.v[3]});
    // A positive result is remembered as bit 0x8 in the record, so it must be cleared for the next
    // version to be asked for at all.
    d_.table[4].features = 0;
    std::memcpy(d_.version, c.v, 4);
    EXPECT_EQ(zvapi_hba_support_new_cfg_store(1, 0), c.supported);
    EXPECT_EQ(d_.table[4].features & 0x8, c.supported ? 0x8u : 0u);
  }
  // A confirmed instance is not asked again.
  const int asked = d_.versionQueries;
  EXPECT_EQ(zvapi_hba_support_new_cfg_store(1, 0), 1);
  EXPECT_EQ(d_.versionQueries, asked);
  // With the bit cleared the query runs again, and now its status word fails although the function
  // returns 0; that must count as unsupported.
  d_.table[4].features = 0;
  d_.versionStatus = 1;
  EXPECT_EQ(zvapi_hba_support_new_cfg_store(1, 0), 0);
  d_.lookupResult = -1;
  EXPECT_EQ(zvapi_hba_support_new_cfg_store(1, 0), 0);
}

TEST_F(Failover, ModuleSupportScansEveryInstanceRecord) {
  // Every record gets a path, because an empty one would end the scan early. Only record 31 then
  // gets the wanted model, so the scan has to pass all those before it.
  for (int i = 0; i < ZV_API_PRIV_DATA_COUNT; ++i) {
    std::snprintf(d_.table[i].phys_path, sizeof d_.table[i].phys_path, "/dev/zv%d", i);
    std::snprintf(d_.table[i].model, sizeof d_.table[i].model, "zva2300");
  }
  std::snprintf(d_.table[31].model, sizeof d_.table[31].model, "zva2400");
  // The version check finds its record through the lookup, so this must name the same slot the
  // scan is meant to stop at.
  d_.lookupIndex = 31;
  // Neither 0 nor 1, so the checks prove that the call wrote the flag.
  std::uint8_t present = 7;
  EXPECT_EQ(zvapi_drvr_support_new_cfg_store("zva2400", &present), 1);
  EXPECT_EQ(present, 1);
  EXPECT_THAT(d_.opened, ElementsAre(31u));
  EXPECT_THAT(d_.closed, ElementsAre(131));

  d_.table[31].apihandle = 55;  // an open handle is used as it is
  // Forgets the support remembered from the first call, so the version is queried again, this time
  // over the handle that is already open.
  d_.table[31].features = 0;
  d_.opened.clear();
  EXPECT_EQ(zvapi_drvr_support_new_cfg_store("zva2400", &present), 1);
  EXPECT_TRUE(d_.opened.empty());

  // Record 31 still matches but lies behind the gap at 5, so the module now counts as not present.
  d_.table[5].phys_path[0] = '\0';  // the first free record ends the scan
  EXPECT_EQ(zvapi_drvr_support_new_cfg_store("zva2400", &present), 0);
  EXPECT_EQ(present, 0);
}

TEST_F(Failover, PersistentRoutesGoToTheStores) {
  auto luns = std::make_unique<FOLUNDATALIST>();
  auto targets = std::make_unique<FOPORTSUMMARYLISTBUFFER>();
  FOHBADATA hba{};
  auto lb = std::make_unique<FOTGTLBDATALIST>();
  for (std::uint8_t supported : {0, 1}) {
    SCOPED_TRACE(supported ? "per-module store" : "options line store");
    d_.lookupResult = supported ? 0 : -1;
    // Instance 0 names no module, so neither store finds a configuration;
    // its driver instance number 0x0107 names no slot of the options line
    // store nor an instance of the load-balancing store.
    const std::uint32_t read = SDMGT_PERSISTENT_STORAGE_ERROR;
    const std::uint32_t write = supported ? SDMGT_PERSISTENT_STORAGE_ERROR : SDMGT_INVALID_PARAMETER;
    EXPECT_EQ(ISDFoGetLunData(1, 0, &hba, luns.get(), 1), read);
    EXPECT_EQ(ISDFoSetLunData(1, 0, &hba, luns.get(), 1), write);
    EXPECT_EQ(ISDFoGetTargetData(1, 0, &hba, targets.get(), 1), read);
    EXPECT_EQ(ISDFoSetTargetData(1, 0, &hba, targets.get(), 1), write);
    // Collects the text that the load-balancing calls print, which is expected only where the
    // chosen store cannot hold a policy.
    fcmodeltest::Capture out;
    const std::uint32_t lbResult = supported ? SDMGT_INVALID_PARAMETER : SDMGT_COMMAND_NOT_SUPPORTED;
    EXPECT_EQ(ISDFoGetLBPolicy(1, 0, lb.get(), 1), lbResult);
    EXPECT_EQ(ISDFoSetLBPolicy(1, 0, lb.get(), 1), lbResult);
    EXPECT_EQ(out.take(), supported ? "" : "Get LB not supported\nSet LB not supported\n");
  }
  EXPECT_EQ(d_.requests, 0) << "no persistent route asks the driver";
  // The bit that blocks driver requests blocks the persistent route as well, before a store is
  // tried.
  d_.table[0].features |= 0x20;
  d_.lookupResult = -1;
  EXPECT_EQ(ISDFoGetLunData(1, 0, &hba, luns.get(), 1), SDMGT_COMMAND_NOT_SUPPORTED);
}

TEST_F(Failover, CapabilityAndApiVersion) {
  std::uint32_t capability = 0;
  EXPECT_EQ(ISDFoGetFoCapability(1, &capability), 0u);
  EXPECT_EQ(capability, FO_CAPABILITY_NONE);
  d_.table[0].drvr_attr = 1;
  EXPECT_EQ(ISDFoGetFoCapability(1, &capability), 0u);
  EXPECT_EQ(capability, FO_CAPABILITY_LUN_LEVEL);
  d_.badHandle = true;
  EXPECT_EQ(ISDFoGetFoCapability(1, &capability), SDMGT_INVALID_HANDLE);
  EXPECT_EQ(capability, FO_CAPABILITY_NONE);

  // The number packs the version one byte each, 03 00 01 09, which the text form spells as 3.0.1
  // build9. A null text pointer is allowed and the number is still returned.
  EXPECT_EQ(ISDFoGetApiVersion(nullptr, 10), 0x03000109u);
  char text[32];
  EXPECT_EQ(ISDFoGetApiVersion(text, sizeof text), 0x03000109u);
  EXPECT_STREQ(text, "3.0.1 build9");
  // Too short for the text: four characters and the terminator fit, and the fill of x would show a
  // missing terminator.
  char small[5];
  std::memset(small, 'x', sizeof small);
  ISDFoGetApiVersion(small, sizeof small);
  EXPECT_STREQ(small, "3.0.");
}

// The failover data of a port's targets and LUNs, filled from the
// stand-in's lists.
class FailoverData : public Failover {
 protected:
  void SetUp() override {
    Failover::SetUp();
    d_.table[0].features = 0x2 | 0x40;  // large tables: 4096 LUN bytes
    device_.DeviceHandle = 1;
    device_.DeviceNumber = 2;
    // Device number 2 selects record 2, whose driver instance is what requests for this port must
    // carry in their first byte.
    d_.table[2].drvr_inst = 2;
  }
  void TearDown() override {
    // The targets hang off device_, so they are released first, while the fixture and its driver
    // are still in place.
    RemoveAllTargetsFromTargetList(&device_);
    Failover::TearDown();
  }
  // Builds a target whose names and port ID end in t, so each can be told apart by one byte. The
  // device's list takes the target over and TearDown releases it, so the returned pointer must not
  // be freed by a test.
  SDMTarget* add(std::uint8_t t, std::vector<std::uint16_t> luns) {
    SDMTarget* target = CreateNewTarget();
    const std::uint8_t node[8] = {0x20, 0, 0, 0, 0, 0, 0, t};
    const std::uint8_t port[8] = {0x21, 0, 0, 0, 0, 0, 0, t};
    std::memcpy(target->DiscTargetProperty.NodeWWN, node, 8);
    std::memcpy(target->DiscTargetProperty.PortWWN, port, 8);
    target->DiscTargetProperty.PortID[2] = t;
    for (std::uint16_t id : luns) {
      SDMLun* lun = CreateNewLun();
      lun->LunID = id;
      // This byte and the name below are markers: a test sees from them whether a call replaced
      // the value or left it alone.
      lun->LunData = 0x11;
      std::snprintf(lun->LunOSSDeviceName, sizeof lun->LunOSSDeviceName, "old-name");
      AddLunToLunList(target, lun);
    }
    AddTargetToTargetList(&device_, target);
    return target;
  }
  // Walks the list without checking for its end, so index must be below the number of LUNs given
  // to add().
  static const SDMLun* lun(const SDMTarget* t, int index) {
    const SDMLun* l = t->LunList.firstLun;
    while (index-- > 0) l = l->next;
    return l;
  }
  SDMDevice device_{};
};

TEST_F(FailoverData, LunBytesReachTheirLuns) {
  // LUN 4095 is the last one with a byte in the 4096-byte table; 5000 lies past it and has nothing
  // to read.
  SDMTarget* a = add(1, {0, 1, 4095, 5000});
  const std::size_t m = 4096;
  d_.answer.assign(32 + 256 * (32 + m), 0);
  put<std::uint16_t>(2, 3);
  auto at = [&](int i) { return d_.answer.data() + 32 + i * (32 + m); };
  at(0)[0] = 0x20;  // a node name without a port name: not an entry
  std::memcpy(at(1), a->DiscTargetProperty.NodeWWN, 8);
  std::memcpy(at(1) + 8, a->DiscTargetProperty.PortWWN, 8);
  at(1)[32 + 0] = 0x80;
  at(1)[32 + 1] = 0xC0;
  at(1)[32 + 4095] = 0x40;
  at(2)[8] = 0x21;
  at(2)[15] = 9;  // a target the port does not list
  fcmodeltest::Capture log;
  // Entries 0 and 2 are faulty, so the result is -1, yet entry 1 between them must still be
  // applied: one bad entry does not end the pass.
  EXPECT_EQ(RetrieveLunDataForTargets(&device_), -1);
  const std::string text = log.take();
  EXPECT_EQ(d_.request[0], 2) << "the port's driver instance";
  EXPECT_EQ(lun(a, 0)->LunData, 0x80);
  EXPECT_EQ(lun(a, 1)->LunData, 0xC0);
  EXPECT_EQ(lun(a, 2)->LunData, 0x40);
  EXPECT_EQ(lun(a, 3)->LunData, 0x11) << "a LUN past the table keeps its byte";
  EXPECT_EQ(a->TargetAgentFlags & 0x10, 0x10);
  EXPECT_THAT(text, testing::HasSubstr("Invalid LUN data entry (Entry 0: 00-00-00-00-00-00-00-00)"));
  EXPECT_THAT(text, testing::HasSubstr("Unable to find target (21-00-00-00-00-00-00-09) for lun data"));
}

TEST_F(FailoverData, TargetDataAfterAnEmptyEntry) {
  SDMTarget* a = add(1, {0, 1});
  SDMTarget* b = add(2, {0});
  // The large table makes an entry 36 + 512 = 548 bytes, so entry 3 starts at 1644 and entry 7 at
  // 3836.
  const std::size_t width = 36 + 4096 / 8;
  d_.answer.assign(256 * width, 0);
  auto at = [&](int i) { return d_.answer.data() + i * width; };
  // Entry 0 is empty; 3 and 7 name the two targets.
  std::memcpy(at(3) + 8, a->DiscTargetProperty.NodeWWN, 8);
  std::memcpy(at(3) + 24, a->DiscTargetProperty.PortWWN, 8);
  at(3)[18] = 1;
  at(3)[19] = 0x40;  // the driver names these LUNs itself
  at(3)[34] = 6;
  std::memcpy(at(7) + 8, b->DiscTargetProperty.NodeWWN, 8);
  std::memcpy(at(7) + 24, b->DiscTargetProperty.PortWWN, 8);
  at(7)[18] = 2;
  at(7)[19] = 0x10;
  at(7)[34] = 7;
  // A leftover pending value, which reading fresh target data must reset to 0.
  a->TargetNewMultipathControl = 0x55;
  EXPECT_EQ(RetrieveTargetDataForTargets(&device_), 0);
  EXPECT_EQ(a->TargetMultipathControl, 0x40);
  EXPECT_EQ(a->TargetNewMultipathControl, 0);
  EXPECT_EQ(a->DiscTargetProperty.TargetID, 6);
  EXPECT_EQ(b->TargetMultipathControl, 0x10);
  EXPECT_EQ(b->DiscTargetProperty.TargetID, 7);
  EXPECT_STREQ(lun(a, 0)->LunOSSDeviceName, "") << "bit 6 of the multipath control: no names";
  EXPECT_STREQ(lun(b, 0)->LunOSSDeviceName, "") << "a disabled LUN has no name";

  d_.status = 1;
  EXPECT_EQ(RetrieveTargetDataForTargets(&device_), -1);
  EXPECT_EQ(RetrieveTargetDataForTargets(nullptr), -1);
}

TEST_F(FailoverData, CurrentPathsOfReadyConfiguredTargets) {
  // One LUN for each outcome: no alternate path, current path through this port, current path
  // through another port, and a number just past the 4096 slots.
  SDMTarget* a = add(1, {0, 1, 2, 4096});
  a->TargetAgentFlags = 2;
  a->TargetFlags = 1;
  a->TargetMultipathControl = 0x10;  // asked by port name
  SDMTarget* idle = add(2, {0});
  idle->TargetAgentFlags = 2;  // not ready: not asked
  SDMTarget* unconfigured = add(3, {0});
  unconfigured->TargetAgentFlags = 1;
  unconfigured->TargetFlags = 1;
  d_.answer.assign(7228 + 4096, 0);
  std::uint8_t* current = d_.answer.data() + 44;
  // 255 stands for a LUN without an alternate path, so this port's path counts as the current one.
  // Other values index the path entries below: LUN 1 points to entry 1, LUN 2 to entry 0.
  current[0] = 255;  // no alternate path
  current[1] = 1;
  current[2] = 0;
  std::uint8_t* entries = d_.answer.data() + 44 + 4096;
  entries[28 + 4] = 2;  // path 1 is this port's
  std::memcpy(entries + 28 + 5, a->DiscTargetProperty.PortWWN, 8);
  // The port name matches in both entries, so only the instance, 5 against this port's 2, makes
  // LUN 2 not current here.
  entries[0 + 4] = 5;  // path 0 another port's
  std::memcpy(entries + 5, a->DiscTargetProperty.PortWWN, 8);
  EXPECT_EQ(RetrievePathInfoForTargets(&device_), 0);
  // One request serves all LUNs of a target, and the two other targets, each lacking one of the
  // two flags, are not asked about.
  EXPECT_EQ(d_.requests, 1);
  EXPECT_EQ(d_.request[0], 2);
  EXPECT_EQ(d_.request[10], 2) << "by port name";
  EXPECT_EQ(d_.request[2], 0x21);
  EXPECT_EQ(lun(a, 0)->LunIsCurrentPath, 1);
  EXPECT_EQ(lun(a, 1)->LunIsCurrentPath, 1);
  EXPECT_EQ(lun(a, 2)->LunIsCurrentPath, 0);
  EXPECT_EQ(lun(a, 3)->LunIsCurrentPath, 0) << "no slot past the table";

  d_.status = 2;
  fcmodeltest::Capture log;
  EXPECT_EQ(RetrievePathInfoForTargets(&device_), -1);
  // The message names the target by its node name, although the request asked for it by port name.
  EXPECT_THAT(log.take(), testing::HasSubstr("ISDFoGetPaths: Unable to query target (20-00-00-00-00-00-00-01) for "
                                             "path information (0x20000067)"));
}

std::vector<std::vector<std::string>> g_commands;
// Stands in for running a process. The result 3 is neither success nor the -1 of a refused
// command, so seeing it returned proves that the runner's own value is passed through.
int record_command(const std::vector<std::string>& argv, std::string*) {
  g_commands.push_back(argv);
  return 3;
}

TEST(FailoverCommands, CommandsRunAsArgumentVectors) {
  zv::CommandRunner previous = zv::set_command_runner(record_command);
  // The record is global and outlives a test, so it is emptied before use.
  g_commands.clear();
  EXPECT_EQ(q_system({"/sbin/depmod", "-a"}), 3);
  // An empty command is refused before the runner is called; the single recorded command below
  // confirms it.
  EXPECT_EQ(q_system({}), -1);
  zv::set_command_runner(previous);
  ASSERT_EQ(g_commands.size(), 1u);
  EXPECT_THAT(g_commands[0], ElementsAre("/sbin/depmod", "-a"));
}

}  // namespace
