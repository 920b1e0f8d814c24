// The layer's test runs on a simulated port: loopback and read/write buffer
// with the host's custom pattern, the D-Port test, the ELS echo counts, the
// default parameters by chip and the link status by chip and firmware, and
// the frees of the two result lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "diag_hosts.h"
#include "core/logmessage2.h"
#include "diag/diagstate.h"
#include "diag/fabric/dport.h"
#include "diag/monitor/linkstatus.h"
#include "diag/tests/rwbuffer.h"
#include "core/corestruc.h"
#include "fcmodel/engine/devicelist.h"
#include "tempdir.h"
#include "uapi/fc/fc_diag.h"
#include "uapi/fc/fc_layer.h"
#include "uapi/fchelper.h"
#include "zvsim/board.h"

namespace {

using namespace diagtest;
using fcmodeltest::Capture;

constexpr std::uint8_t kCustom[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
constexpr const char* kTarget = "21-00-02-5A-1E-71-00-01";  // target(1, ...)
constexpr const char* kTargetKey = "2100025a1e710001";

// The engine's terminal output goes nowhere; a failure inside would be lost
// with it, so only the call runs captured.
template <typename F>
auto quietly(F f) {
  Capture quiet;
  return f();
}

class FcDiagRun : public DiagHost {
 protected:
  void SetUp() override {
    DiagHost::SetUp();
  }
  // The layer's debug lines go to a log of the test from here on.
  void trace() {
    std::snprintf(messagesfile, sizeof messagesfile, "%s", log_.c_str());
    saved_trace_ = gTraceLevel;
    gTraceLevel = 0x7;
  }
  void TearDown() override {
    fc_diag::set_els_echo_send(nullptr);
    gTraceLevel = saved_trace_;
    messagesfile[0] = '\0';
    DeleteReadWriteBufferTestResultList();
    reset_globals();
    FreeMyDeviceList(0);
    for (ZUAPI_SDMDevice* c : copies_) {
      FreeTargetList(&c->TargetList);
      delete c;
    }
    DiagHost::TearDown();
  }
  // The engine's device of a one-port host: the layer looks ports up in
  // the engine's list, not in the core's.
  SDMDevice* engine_port(const PortSpec& spec) {
    if (build(spec) == nullptr) return nullptr;
    FreeMyDeviceList(0);
    if (quietly([] { return TCLIReinitializeDevices(); }) != 0) return nullptr;
    trace();
    const SDMDeviceList* list = GetMyDeviceList();
    return list != nullptr ? list->firstDevice : nullptr;
  }
  SDMDevice* port(std::uint16_t chip, std::vector<RemotePort> targets = {}) {
    return engine_port({.device = chip, .targets = std::move(targets)});
  }
  ZUAPI_SDMDevice* copy_of(const SDMDevice* d) {
    auto* c = new ZUAPI_SDMDevice{};
    CopyToZUAPISDMDevice(d, c);
    copies_.push_back(c);
    return c;
  }
  static ZUAPI_DiagnosticsParameter custom_request() {
    ZUAPI_DiagnosticsParameter p{};
    p.TestCount = 1;
    p.TestIncrement = 1;
    p.PatternKind = 4;
    p.LoopbackType = 2;
    p.DataSize = 64;
    std::memcpy(p.DataPattern, kCustom, sizeof kCustom);
    return p;
  }
  std::string log() const { return zvtest::read_file(log_); }

  std::string log_ = dir_.file("zuapi.log");
  int saved_trace_ = 0;
  std::vector<ZUAPI_SDMDevice*> copies_;
};

// ---- loopback and read/write buffer

TEST_F(FcDiagRun, LoopbackOnA16And32GbPortSendsTheHostsPattern) {
  for (std::uint16_t chip : {std::uint16_t{0x2031}, std::uint16_t{0x2071}}) {
    SCOPED_TRACE(chip);
    // The simulated board is laid out as a 32 Gb one; the engine reads the
    // chip from the port record.
    SDMDevice* d = port(0x2071);
    ASSERT_NE(d, nullptr);
    d->DeviceChipProperty.DeviceID = chip;
    ZUAPI_DiagnosticsParameter p = custom_request();
    std::memset(CustomizedDataPattern, 0, sizeof CustomizedDataPattern);
    ZUAPI_LoopbackTestResult r;
    {
      Capture quiet;
      r = FC_DiagnosticsLoopBackTest(copy_of(d), &p);
    }
    EXPECT_EQ(r.ResultCode, 0);
    EXPECT_STREQ(r.StatusText, "Success");
    EXPECT_EQ(r.DataPatternKind, 4u);
    EXPECT_EQ(std::memcmp(r.DataPattern, kCustom, 8), 0);
    EXPECT_EQ(std::memcmp(CustomizedDataPattern, kCustom, 8), 0);
    EXPECT_EQ(g_DiagState.load(), kDiagFinished) << "the test has ended: the next may start";
    // What went out on the wire is the host's pattern.
    const zvsim::LoopbackRequest sent = last_request();
    ASSERT_GE(sent.head.size(), 8u);
    EXPECT_EQ(std::memcmp(sent.head.data(), kCustom, 8), 0);
    EXPECT_NE(log().find("ZUAPI Data Pattern (Custom)    : 11-22-33-44-55-66-77-88"), std::string::npos) << log();
    FreeDiagLoopBackList();
  }
}

TEST_F(FcDiagRun, ReadWriteBufferListsEveryTargetAndTheHostFreesIt) {
  SDMDevice* d = port(0x2071, {target(1, 0x010300), target(2, 0x010400)});
  ASSERT_NE(d, nullptr);
  ZUAPI_DiagnosticsParameter p = custom_request();
  ZUAPI_SDMDevice* c = copy_of(d);
  ZUAPI_ReadWriteBufferTestResult* first;
  {
    Capture quiet;
    first = FC_DiagnosticsReadWriteBufferTest(c, &p);
  }
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(g_DiagState.load(), kDiagFinished) << "the test has ended: the next may start";
  int targets = 0;
  for (const ZUAPI_ReadWriteBufferTestResult* r = first; r != nullptr; r = r->Next) {
    ++targets;
    EXPECT_EQ(r->Result, 0) << r->StatusText;
    EXPECT_EQ(std::memcmp(r->SentData, kCustom, 8), 0);
  }
  EXPECT_EQ(targets, 2);
  EXPECT_NE(log().find("ZUAPI Data Pattern (Custom)    : 11-22-33-44-55-66-77-88"), std::string::npos);

  // A second run releases the first list; the host's late free of that one
  // must not free it again (the sanitizer sees a double free), and its free
  // of the current one leaves the engine without a list.
  ZUAPI_ReadWriteBufferTestResult* second;
  {
    Capture quiet;
    second = FC_DiagnosticsReadWriteBufferTest(c, &p);
  }
  ASSERT_NE(second, nullptr);
  if (second != first) FC_FreeRWBufferTestResultList(first);
  EXPECT_EQ(reinterpret_cast<DiagRWBufferTestResult*>(second), gDiagRWBufferTestResultList);
  FC_FreeRWBufferTestResultList(second);
  EXPECT_EQ(gDiagRWBufferTestResultList, nullptr);
  FC_FreeRWBufferTestResultList(second);
}

// The host's abort while a read/write buffer test runs: the target being
// examined when it comes gets no cycle, the one before got all of its.
int g_lookups = 0;
SDMTarget* abort_at_second_target(SDMDevice* device, const std::uint8_t* wwpn) {
  if (++g_lookups == 2) FC_AbortDiagTest();
  return listed_target(device, wwpn);
}

TEST_F(FcDiagRun, AnAbortDuringTheReadWriteBufferTestStopsIt) {
  SDMDevice* d = port(0x2071, {target(1, 0x010300), target(2, 0x010400)});
  ASSERT_NE(d, nullptr);
  // An exclusion entry of no target here makes the test look every target
  // up by name before it runs it.
  AddDeviceToDisableList(fcmodeltest::wwn("21:00:02:5a:1e:71:00:99").data(), 0, 0);
  zvdiag::Services s = zvdiag::services();
  s.target_by_wwpn = abort_at_second_target;
  zvdiag::set_services(&s);
  g_lookups = 0;
  ZUAPI_DiagnosticsParameter p = custom_request();
  p.TestCount = 3;
  ZUAPI_SDMDevice* c = copy_of(d);
  quietly([&] { return FC_DiagnosticsReadWriteBufferTest(c, &p); });
  // The stop was seen (the writes below) and the test has ended.
  EXPECT_EQ(g_DiagState.load(), kDiagFinished);
  const auto writes = [](int n) {
    return zvsim::Faults::calls(zvsim::Request::scsi(fcmodeltest::wwn(n == 1 ? "21:00:02:5a:1e:71:00:01"
                                                                             : "21:00:02:5a:1e:71:00:02")
                                                         .data(),
                                                     0x3B));
  };
  EXPECT_EQ(writes(1), 3u);
  EXPECT_EQ(writes(2), 0u);
}

// ---- D-Port

TEST_F(FcDiagRun, DPortTestGivesTheEnginesRecordOnAPortWithAndWithoutTheFeature) {
  const nlohmann::json block = {{"port_status", 1},    {"electrical_value", 0x11}, {"electrical_status", 1},
                                {"optical_value", 0x22}, {"optical_status", 2},     {"traffic_value", 0x33},
                                {"traffic_status", 3}};
  SDMDevice* d = engine_port({.device = 0x2071, .dport = block});
  ASSERT_NE(d, nullptr);
  ZUAPI_DiagnosticsDPortTest request{};
  ZUAPI_DiagnosticsDPortTest r;
  {
    Capture quiet;
    r = FC_DiagnosticsDPortTest(copy_of(d), &request);
  }
  EXPECT_EQ(r.HbaPortStatus, 1);
  EXPECT_EQ(r.ElectricalLoopbackValue, 0x11);
  EXPECT_EQ(r.OpticalLoopbackStatus, 2);
  EXPECT_EQ(r.LinkTrafficValue, 0x33);
  EXPECT_EQ(std::memcmp(r.PortWWPN, d->DevicePortProperty.WWN, 8), 0);
  EXPECT_NE(r.StartTime[0], '\0');
  EXPECT_EQ(g_DiagState.load(), kDiagFinished) << "the test has ended: the next may start";

  // A port whose driver refuses the test: the engine's verdict as it stands.
  SDMDevice* plain = port(0x2532);
  ASSERT_NE(plain, nullptr);
  DPortTestResult direct{};
  ZUAPI_DiagnosticsDPortTest refused;
  {
    Capture quiet;
    ASSERT_NE(DPortDiagnosticTest(plain, &direct), nullptr);
    request = ZUAPI_DiagnosticsDPortTest{};
    refused = FC_DiagnosticsDPortTest(copy_of(plain), &request);
  }
  EXPECT_NE(direct.HbaPortStatus, 0);
  EXPECT_NE(direct.HbaPortStatus, 1);
  EXPECT_EQ(refused.HbaPortStatus, direct.HbaPortStatus);
  EXPECT_EQ(refused.LinkTrafficStatus, direct.LinkTrafficStatus);
  EXPECT_EQ(g_DiagState.load(), kDiagFinished) << "a refused test has ended too";
}

// ---- ELS echo

// Requests of the run whose number is in fail_at meet a driver failure;
// those in short_at come back with 200 bytes; abort_at asks the host's
// abort while that request is out.
struct EchoScript {
  std::vector<int> fail_at, short_at;
  int abort_at = 0;
  int calls = 0;
  std::int32_t last_type = -1;
};
EchoScript g_script;

bool listed(const std::vector<int>& v, int n) { return std::find(v.begin(), v.end(), n) != v.end(); }

SDMGT_STATUS scripted_send(int32_t device, uint16_t port, DESTINATIONADDRESS* d, void* request, uint32_t size,
                           void* response, uint32_t* responseSize) {
  const int n = ++g_script.calls;
  g_script.last_type = d->AddressType;
  if (listed(g_script.fail_at, n)) zvsim::Faults::set(zvsim::Channel::fc, 32, {.status = 11});
  if (n == g_script.abort_at) {
    FC_AbortDiagTest();
    EXPECT_EQ(g_DiagState.load(), kDiagStop);
  }
  const SDMGT_STATUS rc = SDSendElsEcho(device, port, d, request, size, response, responseSize);
  zvsim::Faults::clear(zvsim::Channel::fc, 32);
  if (listed(g_script.short_at, n)) *responseSize = 200;
  return rc;
}

TEST_F(FcDiagRun, ElsEchoCountsEveryRequestAndKeepsTheLastOnesVerdict) {
  SDMDevice* d = port(0x2071, {target(1, 0x010300)});
  ASSERT_NE(d, nullptr);
  ZUAPI_SDMDevice* c = copy_of(d);
  fc_diag::set_els_echo_send(scripted_send);
  struct Case {
    const char* what;
    int count;
    int stop;
    std::int16_t type;
    EchoScript script;
    std::uint32_t sent, received, length;
    std::int32_t status;
    const char* message;
    bool ok;  // the SD status of the last request is 0
  } const cases[] = {
      {"all answered", 3, 0, 2, {}, 3, 3, 768, 0, "Success", true},
      {"one failure in the middle goes on", 3, 0, 2, {.fail_at = {2}}, 3, 2, 768, 0, "Success", true},
      {"a failure stops the test when asked", 3, 1, 2, {.fail_at = {2}}, 2, 1, 512, 196, "Failed", false},
      {"the last request failing", 3, 0, 2, {.fail_at = {3}}, 3, 2, 768, 196, "Failed", false},
      {"a short answer", 2, 0, 2, {.short_at = {2}}, 2, 2, 256 + 204, 197, "Error", true},
      {"an abort ends the loop", 10, 0, 2, {.abort_at = 2}, 2, 2, 512, 0, "Success", true},
      {"a negative count is 100", -1, 0, 2, {}, 100, 100, 25600, 0, "Success", true},
      {"a count of 0 sends nothing", 0, 0, 2, {}, 0, 0, 0, 0, "", true},
      {"a node name is not one the driver takes", 1, 0, 1, {}, 1, 0, 256, 196, "Failed", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    g_script = k.script;
    zvsim::Faults::reset();
    const std::uint64_t before = zvsim::echo_requests(port_id_, kTargetKey).value_or(zvsim::EchoRequests{}).count;
    ZUAPI_ElsEchoTestResult r{};
    int rc;
    {
      Capture quiet;
      rc = FC_DiagnosticsEchoElsTest(c, kTarget, k.count, k.stop, k.type, &r);
    }
    EXPECT_EQ(r.FrameSent, k.sent);
    EXPECT_EQ(r.FrameReceived, k.received);
    EXPECT_EQ(r.ResponseLength, k.length);
    EXPECT_EQ(r.ElsEchoTestStatus, k.status);
    EXPECT_STREQ(r.ElsEchoTestMessage, k.message);
    EXPECT_EQ(static_cast<std::uint32_t>(rc), r.ReturnCode);
    EXPECT_EQ(rc == 0, k.ok) << rc;
    EXPECT_EQ(g_DiagState.load(), kDiagFinished);
    if (k.type == 2 && k.script.fail_at.empty()) {
      // Every request reached the target, each a fresh echo payload.
      const auto at = zvsim::echo_requests(port_id_, kTargetKey).value_or(zvsim::EchoRequests{});
      EXPECT_EQ(at.count - before, k.sent);
      if (k.sent > 0) {
        // The driver's own echo word, then the 252 bytes of the request.
        ASSERT_EQ(at.last.size(), 4u + 252u);
        const std::vector<std::uint8_t> ours(at.last.begin() + 4, at.last.end());
        EXPECT_EQ(std::vector<std::uint8_t>(ours.begin(), ours.begin() + 4), (std::vector<std::uint8_t>{0x10, 0, 0, 0}));
        for (std::size_t i = 12; i < 252; ++i) EXPECT_EQ(ours[i], ours[4 + (i - 4) % 8]) << i;
      }
    }
  }
}

TEST_F(FcDiagRun, ElsEchoAddsToTheRecordAndRefusesADestinationThatNamesNoPort) {
  SDMDevice* d = port(0x2071, {target(1, 0x010300)});
  ASSERT_NE(d, nullptr);
  ZUAPI_SDMDevice* c = copy_of(d);
  fc_diag::set_els_echo_send(scripted_send);
  g_script = {};
  ZUAPI_ElsEchoTestResult r{};
  r.FrameSent = 5;
  r.FrameReceived = 4;
  r.ResponseLength = 1000;
  EXPECT_EQ(quietly([&] { return FC_DiagnosticsEchoElsTest(c, kTarget, 1, 0, 2, &r); }), 0);
  EXPECT_EQ(r.FrameSent, 6u);
  EXPECT_EQ(r.FrameReceived, 5u);
  EXPECT_EQ(r.ResponseLength, 1256u);
  // A destination that names no port, a record to count in missing: each is
  // refused before anything is sent, and nothing is counted.
  const struct {
    const char* what;
    const char* target;
    std::int16_t type;
    bool record;
    int rc;
  } refused[] = {
      {"address type 3", kTarget, 3, true, static_cast<int>(SDMGT_INVALID_PARAMETER)},
      {"a name that does not convert", "21:00:00:zz:00:00:00:01", 2, true, static_cast<int>(SDMGT_INVALID_PARAMETER)},
      {"a name too short", "2100", 2, true, static_cast<int>(SDMGT_INVALID_PARAMETER)},
      {"no name", nullptr, 2, true, static_cast<int>(SDMGT_INVALID_PARAMETER)},
      {"no record", kTarget, 2, false, 2},
  };
  for (const auto& k : refused) {
    SCOPED_TRACE(k.what);
    const int calls = g_script.calls;
    const ZUAPI_ElsEchoTestResult before = r;
    EXPECT_EQ(quietly([&] { return FC_DiagnosticsEchoElsTest(c, k.target, 3, 0, k.type, k.record ? &r : nullptr); }),
              k.rc);
    EXPECT_EQ(g_script.calls, calls);
    EXPECT_EQ(r.FrameSent, before.FrameSent);
  }
}

TEST_F(FcDiagRun, ElsEchoToATargetThatRejectsIsAFailedRequest) {
  RemotePort rejecting = target(1, 0x010300);
  rejecting.els_reject(0x09);
  SDMDevice* d = port(0x2071, {rejecting});
  ASSERT_NE(d, nullptr);
  ZUAPI_ElsEchoTestResult r{};
  ZUAPI_SDMDevice* c = copy_of(d);
  const int rc = quietly([&] { return FC_DiagnosticsEchoElsTest(c, kTarget, 2, 0, 2, &r); });
  EXPECT_NE(rc, 0);
  EXPECT_EQ(r.FrameSent, 2u);
  EXPECT_EQ(r.FrameReceived, 0u);
  EXPECT_EQ(r.ElsEchoTestStatus, 196);
  EXPECT_STREQ(r.ElsEchoTestMessage, "Failed");
  // The reject's own size, plus 4, for each.
  EXPECT_LT(r.ResponseLength, 2u * 256u);
  EXPECT_EQ(r.ResponseLength % 2, 0u);
}

// ---- default parameters and link status

TEST_F(FcDiagRun, DefaultParametersFollowTheChip) {
  SDMDevice* d = port(0x2532);
  ASSERT_NE(d, nullptr);
  ZUAPI_SDMDevice* c = copy_of(d);
  struct Case {
    std::uint16_t chip;
    std::uint32_t kind;
  } const cases[] = {{0x2532, 2}, {0x8000, 2}, {0x8001, 0}, {0x8020, 3}, {0x2071, 3}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.chip);
    d->DeviceChipProperty.DeviceID = k.chip;
    const ZUAPI_DiagnosticsParameter p = quietly([&] { return FC_ResetToDefaultSettings(c, 0); });
    EXPECT_EQ(p.LoopbackType, k.kind);
    EXPECT_EQ(p.DataSize, k.kind == 0 ? 512 : 8);
  }
}

TEST_F(FcDiagRun, LinkStatusFollowsTheChipAndFirmwareAndTheHostFreesIt) {
  SDMDevice* d = engine_port({.device = 0x2532,
                        .stats = {{"total_link_failures", 3}, {"total_loss_of_sync", 4}, {"total_loss_of_signals", 5}},
                        .targets = {target(1, 0x010300)}});
  ASSERT_NE(d, nullptr);
  ZUAPI_SDMDevice* c = copy_of(d);
  zvdiag::Services s = zvdiag::services();
  s.fcoe_link_stats_support = [](const char* v) { return std::strcmp(v, "5.2.0") == 0 ? 1 : 0; };
  zvdiag::set_services(&s);
  // The converged collection leaves the signal losses out.
  struct Case {
    std::uint16_t chip;
    const char* firmware;
    bool fcoe;
  } const cases[] = {
      {0x2532, "5.2.0", false}, {0x8432, " 5.2.0 ", true}, {0x8432, "5.1.0", false},
      {0x8001, "5.1.0", false}, {0x8000, "5.1.0", true},   {0x2071, "", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.chip) + " " + k.firmware);
    d->DeviceChipProperty.DeviceID = k.chip;
    std::memset(d->DeviceNodeProperty.FirmwareVersion, 0, sizeof d->DeviceNodeProperty.FirmwareVersion);
    std::memcpy(d->DeviceNodeProperty.FirmwareVersion, k.firmware, std::strlen(k.firmware));
    ZUAPI_LinkStat* list;
    {
      Capture quiet;
      list = FC_GetLinkStatus(c);
    }
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::memcmp(list->acPortWWN, d->DevicePortProperty.WWN, 8), 0);
    EXPECT_EQ(list->LinkFailureCount, 3u);
    EXPECT_EQ(list->LossOfSignalCount, k.fcoe ? 0u : 5u);
    ASSERT_NE(list->pNext, nullptr) << "the target follows the port";
    FC_FreeLinkStatusResultList(list);
  }
  const std::string text = log();
  EXPECT_NE(text.find("FC_GetLinkStatus(): status = 0"), std::string::npos) << text;
}

// A second engine port under the same names (a virtual port of the same
// WWNs): each is served, the lists of the first are not lost.
TEST_F(FcDiagRun, EveryPortWithTheCopysNamesIsServed) {
  SDMDevice* d = port(0x2071, {target(1, 0x010300)});
  ASSERT_NE(d, nullptr);
  auto* twin = static_cast<SDMDevice*>(CoreZMalloc(sizeof(SDMDevice)));
  ASSERT_NE(twin, nullptr);
  std::memcpy(twin, d, sizeof *twin);
  twin->DeviceNodeProperty.InterfaceType = 3;  // virtual
  twin->next = nullptr;
  d->next = twin;  // the engine's list frees it with the rest
  ZUAPI_SDMDevice* c = copy_of(d);

  ZUAPI_ElsEchoTestResult r{};
  EXPECT_EQ(quietly([&] { return FC_DiagnosticsEchoElsTest(c, kTarget, 2, 0, 2, &r); }), 0);
  EXPECT_EQ(r.FrameSent, 4u);
  const std::uint64_t loops = loopback_requests();
  ZUAPI_DiagnosticsParameter p = custom_request();
  EXPECT_EQ(quietly([&] { return FC_DiagnosticsLoopBackTest(c, &p); }).ResultCode, 0);
  EXPECT_EQ(loopback_requests() - loops, 2u);
  // The sanitizer reports the first port's list if it is dropped.
  ZUAPI_LinkStat* list = quietly([&] { return FC_GetLinkStatus(c); });
  ASSERT_NE(list, nullptr);
  FC_FreeLinkStatusResultList(list);
}

TEST_F(FcDiagRun, ACopyNoPortCarriesRunsNothing) {
  SDMDevice* d = port(0x2071, {target(1, 0x010300)});
  ASSERT_NE(d, nullptr);
  ZUAPI_SDMDevice* unknown = copy_of(d);
  unknown->DevicePortProperty.WWN[7] ^= 0x5A;
  ZUAPI_DiagnosticsParameter p = custom_request();
  ZUAPI_DiagnosticsDPortTest request{};
  ZUAPI_ElsEchoTestResult els{};
  const std::uint64_t loops = loopback_requests();
  EXPECT_EQ(quietly([&] { return FC_DiagnosticsLoopBackTest(unknown, &p); }).ResultCode, 0);
  EXPECT_EQ(loopback_requests(), loops);
  EXPECT_EQ(quietly([&] { return FC_DiagnosticsDPortTest(unknown, &request); }).StartTime[0], '\0');
  EXPECT_EQ(quietly([&] { return FC_DiagnosticsEchoElsTest(unknown, kTarget, 3, 0, 2, &els); }), -1);
  EXPECT_EQ(els.FrameSent, 0u);
  EXPECT_EQ(quietly([&] { return FC_DiagnosticsReadWriteBufferTest(unknown, &p); }), nullptr);
  EXPECT_EQ(quietly([&] { return FC_ResetToDefaultSettings(unknown, 0); }).DataSize, 0);
  EXPECT_EQ(quietly([&] { return FC_GetLinkStatus(unknown); }), nullptr);
  EXPECT_EQ(g_DiagState.load(), kDiagStarting);
}

}  // namespace
