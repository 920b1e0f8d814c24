// The generic-services requests as a scripted fabric receives them through
// the pass-through, and what each query makes of the answers: headers and
// payloads under each pass-through form, rejections, failures, the retries
// of the trace route and the ping, and the operator's pick from a name list.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/ossimpl.h"
#include "fabric/ctrequests.h"
#include "tempdir.h"
#include "zv/clock.h"
#include "pause_clock.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Name = std::array<std::uint8_t, 8>;

// The own port and the destination differ in their sixth byte alone, 0xa1 against 0x10, and the
// element starts with 0x10. A request that carries the wrong one of the three fails its byte
// compare.
constexpr Name kOwnPort = {0x21, 0, 0x02, 0x5a, 0x1e, 0xa1, 0, 0};
// In a payload this address takes four bytes, high byte first: 00 01 04 00.
constexpr std::uint32_t kOwnPortId = 0x010400;
constexpr Name kElement = {0x10, 0, 0x02, 0x5a, 0x1e, 0xf0, 0, 0x01};
constexpr Name kDest = {0x21, 0, 0x02, 0x5a, 0x1e, 0x10, 0, 0};
constexpr HBA_HANDLE kHandle = 7;

// One request as the fabric received it.
struct Sent {
  // Names the fake that took the request, and so matches the gHbaApiVersion value that chose it.
  int form;  // 1 or 2
  // A copy, because the request buffer belongs to the calling query and need not outlive the call.
  Bytes request;
  Name port{};  // the port named by the version-2 call
  // Size in bytes of the response buffer that the query handed over.
  std::size_t offered;
};

// Builds the 16-byte header of an answer: revision 1 in byte 0, the code in bytes 8 and 9 with its
// high byte first, the reason in byte 13. For 0x8001 bytes 8 and 9 are 80 01, a rejection;
// accept() uses 0x8002.
Bytes header(std::uint16_t code, std::uint8_t reason = 0) {
  Bytes h(16, 0);
  h[0] = 1;
  h[8] = static_cast<std::uint8_t>(code >> 8);
  h[9] = static_cast<std::uint8_t>(code);
  h[13] = reason;
  return h;
}

Bytes accept(Bytes payload = {}) {
  Bytes r = header(0x8002);
  r.insert(r.end(), payload.begin(), payload.end());
  return r;
}

// Grows the buffer with zeros when the word lies past its end: writing at offset 16 of a bare
// 16-byte accept makes it 20 bytes long.
void put_be32(Bytes& b, std::size_t off, std::uint32_t v) {
  if (b.size() < off + 4) b.resize(off + 4, 0);
  for (int i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Does not check the length, so the caller must know that off + 4 bytes are there.
std::uint32_t be32(const Bytes& b, std::size_t off) {
  return static_cast<std::uint32_t>(b[off]) << 24 | b[off + 1] << 16 | b[off + 2] << 8 | b[off + 3];
}

// The scripted fabric: answers each request in turn through the script.
struct Fabric {
  // The fakes append here before they look at send_status, so a request that then fails is still
  // counted.
  std::vector<Sent> sent;
  int attribute_reads = 0;
  HBA_STATUS attributes_status = HBA_STATUS_OK;
  HBA_STATUS send_status = HBA_STATUS_OK;
  // Without a script of its own a test gets a bare accept, which is enough for a query to report
  // success.
  std::function<Bytes(std::size_t call, const Bytes& request)> answer = [](std::size_t, const Bytes&) {
    return accept();
  };

  // The call number is sent.size() - 1, so a fake must record the request before it replies. The
  // copy stops at the smaller of answer and buffer; the trace-route case with 60 paths depends on
  // that cut.
  void reply(const Bytes& req, void* rsp, std::size_t size) {
    const Bytes a = answer(sent.size() - 1, req);
    std::memcpy(rsp, a.data(), std::min(a.size(), size));
  }
};
// The pass-through is made of plain function pointers that carry no context, so the fakes reach
// the current test's fabric through this pointer.
Fabric* g_fabric = nullptr;

HBA_STATUS fake_attributes(HBA_HANDLE h, HBA_UINT32 index, HBA_PORTATTRIBUTES* a) {
  EXPECT_EQ(h, kHandle);
  EXPECT_EQ(index, 0u);
  // Counted before the status is looked at, so failed reads count too.
  ++g_fabric->attribute_reads;
  if (g_fabric->attributes_status != HBA_STATUS_OK) return g_fabric->attributes_status;
  std::memcpy(a->PortWWN.wwn, kOwnPort.data(), 8);
  a->PortFcId = kOwnPortId;
  return HBA_STATUS_OK;
}

HBA_STATUS fake_v1(HBA_HANDLE, void* req, HBA_UINT32 n, void* rsp, HBA_UINT32 size) {
  const auto* r = static_cast<const std::uint8_t*>(req);
  g_fabric->sent.push_back({1, Bytes(r, r + n), {}, size});
  if (g_fabric->send_status != HBA_STATUS_OK) return g_fabric->send_status;
  g_fabric->reply(g_fabric->sent.back().request, rsp, size);
  return HBA_STATUS_OK;
}

// Here the size comes by pointer. The fake reads it and leaves it as it was, so the query sees the
// full size even after a shorter answer.
HBA_STATUS fake_v2(HBA_HANDLE, HBA_WWN port, void* req, HBA_UINT32 n, void* rsp, HBA_UINT32* size) {
  const auto* r = static_cast<const std::uint8_t*>(req);
  Sent s{2, Bytes(r, r + n), {}, *size};
  std::memcpy(s.port.data(), port.wwn, 8);
  g_fabric->sent.push_back(s);
  if (g_fabric->send_status != HBA_STATUS_OK) return g_fabric->send_status;
  g_fabric->reply(g_fabric->sent.back().request, rsp, *size);
  return HBA_STATUS_OK;
}

using zvtest::PauseClock;

class CtRequests : public testing::Test {
 protected:
  void SetUp() override {
    g_fabric = &fabric_;
    const zvfabric::CtPassThrough calls{fake_attributes, fake_v1, fake_v2};
    zvfabric::set_ct_pass_through(&calls);
    // The substitute clock counts the pauses between retries, which the trace-route and ping tests
    // compare with the number of requests.
    zv::set_clock(&clock_);
    gHbaApiVersion = 2;
    g_bOperateInQuietMode = 1;
  }
  // fabric_ and clock_ die with the fixture, so the globals that lead to them are cleared here.
  void TearDown() override {
    zvfabric::set_ct_pass_through(nullptr);
    zv::set_clock(nullptr);
    gHbaApiVersion = 2;
    g_fabric = nullptr;
  }
  Fabric fabric_;
  PauseClock clock_;
};

// ---- headers and payloads

struct QueryCase {
  const char* name;
  // Sends the query; true when it reports an accepted answer.
  std::function<bool()> send;
  std::uint8_t type, subtype;
  std::uint16_t code;
  // Header included: 16 bytes plus the payload, so 24 for an 8-byte name and 20 for a single word.
  std::size_t request_size;
  // Room for the answer in 4-byte words, without the header.
  std::uint16_t max_words;
  Bytes payload;  // what follows the header
};

// A query hands over a malloc'd response that its caller must free, and null stands for no
// accepted answer. Freeing null does nothing, so both cases take one path.
bool got(std::uint8_t* rsp) {
  const bool ok = rsp != nullptr;
  std::free(rsp);
  return ok;
}

Bytes name_bytes(const Name& n) { return Bytes(n.begin(), n.end()); }

std::vector<QueryCase> query_cases() {
  // The lambdas keep this pointer after the function has returned; that works because kElement
  // lives at namespace scope.
  const auto e = kElement.data();
  const Bytes element = name_bytes(kElement);
  // Most rows judge a query by its response pointer. GNN_FT and GPN_FT return a status instead, so
  // 0 counts as success, and their null output keeps them from asking the operator. In the ping
  // row the token 0x1234 is the last word, at request bytes 32 to 35, where the retry test reads
  // it again.
  return {
      {"GID_PN", [] { return got(GetPortIDFromPortName(kHandle, kDest.data())); }, 0xFC, 0x02, 0x0121, 24, 1,
       name_bytes(kDest)},
      {"GFF_ID of a port", [] { return got(GetPortFC_4_Feautures(kHandle, 0x010500)); }, 0xFC, 0x02, 0x011F, 20, 32,
       {0, 0x01, 0x05, 0}},
      {"GNN_FT", [] { return GetNodeNames(kHandle, nullptr) == 0; }, 0xFC, 0x02, 0x0173, 20, 256, {0, 0, 0, 8}},
      {"GPN_FT", [] { return GetPortNames(kHandle, nullptr) == 0; }, 0xFC, 0x02, 0x0172, 20, 256, {0, 0, 0, 8}},
      {"GIEL", [] { return got(GetInterconnectElementList(kHandle)); }, 0xFA, 0x01, 0x0101, 16, 100, {}},
      {"GIET", [e] { return got(GetInterconnectElementType(kHandle, e)); }, 0xFA, 0x01, 0x0111, 24, 1, element},
      {"GDID", [e] { return got(GetInterconnectElementDomainID(kHandle, e)); }, 0xFA, 0x01, 0x0112, 24, 1, element},
      {"GMID", [e] { return got(GetInterconnectElementManagementAddress(kHandle, e)); }, 0xFA, 0x01, 0x0113, 24, 1,
       element},
      {"GFN", [e] { return got(GetInterconnectElementFabricName(kHandle, e)); }, 0xFA, 0x01, 0x0114, 24, 2, element},
      {"GMAL", [e] { return got(GetInterconnectElementManagementAddressList(kHandle, e)); }, 0xFA, 0x01, 0x0116, 24,
       2041, element},
      {"GPL", [e] { return got(GetInterconnectElementPortType(kHandle, e)); }, 0xFA, 0x01, 0x0118, 24, 1540, element},
      {"GPPN", [e] { return got(GetInterconnectElementPhyscalPortNumber(kHandle, e)); }, 0xFA, 0x01, 0x0122, 24, 1,
       element},
      {"GAPNL", [e] { return got(GetInterconnectElementAttachedPorts(kHandle, e)); }, 0xFA, 0x01, 0x0124, 24, 1540,
       element},
      {"GPS", [e] { return got(GetInterconnectElementPortState(kHandle, e)); }, 0xFA, 0x01, 0x0126, 24, 2, element},
      {"GPSC", [e] { return got(GetInterconnectElementPortSpeedCap(kHandle, e)); }, 0xFA, 0x01, 0x0127, 24, 1,
       element},
      {"FC ping", [] { return got(SendFCP(kHandle, kDest.data(), 0x1234)); }, 0xFA, 0x01, 0x0401, 36, 1,
       {0, 0, 0, 1, 0, 2, 0, 8, 0x21, 0, 0x02, 0x5a, 0x1e, 0x10, 0, 0, 0, 0, 0x12, 0x34}},
  };
}

void expect_header(const QueryCase& c, const Sent& s) {
  SCOPED_TRACE(c.name);
  // ASSERT leaves this helper when the size is wrong, which keeps the indexing below inside the
  // request.
  ASSERT_EQ(s.request.size(), c.request_size);
  const Bytes& r = s.request;
  EXPECT_EQ(r[0], 1) << "revision";
  // Bytes joined by OR give 0 exactly when each of them is 0, so one check covers the group.
  EXPECT_EQ(r[1] | r[2] | r[3], 0) << "IN_ID";
  EXPECT_EQ(r[4], c.type);
  EXPECT_EQ(r[5], c.subtype);
  EXPECT_EQ(r[6] | r[7], 0);
  EXPECT_EQ(r[8] << 8 | r[9], c.code);
  EXPECT_EQ(r[10] << 8 | r[11], c.max_words) << "the response buffer in words";
  EXPECT_EQ(r[12] | r[13] | r[14] | r[15], 0);
  EXPECT_EQ(Bytes(r.begin() + 16, r.end()), c.payload);
  // Words times 4 plus the 16-byte header: a one-word query offers 20 bytes. Code 0x0116 offers
  // one byte more, 2041 * 4 + 16 + 1 = 8181.
  EXPECT_EQ(s.offered, c.max_words * 4u + 16 + (c.code == 0x0116 ? 1 : 0)) << "the response buffer";
}

TEST_F(CtRequests, EveryQueryGoesOutWithItsHeaderAndPayloadThroughTheChosenPassThrough) {
  for (const QueryCase& c : query_cases()) {
    for (int version : {2, 1}) {
      SCOPED_TRACE(std::string(c.name) + " version " + std::to_string(version));
      // A new value goes into the same object, so g_fabric stays valid while the records, counters
      // and script start afresh.
      fabric_ = Fabric();
      gHbaApiVersion = version;
      EXPECT_TRUE(c.send());
      ASSERT_EQ(fabric_.sent.size(), 1u);
      EXPECT_EQ(fabric_.sent[0].form, version);
      expect_header(c, fabric_.sent[0]);
      if (version == 2) {
        EXPECT_EQ(fabric_.attribute_reads, 1) << "the adapter port's name for the call";
        EXPECT_EQ(fabric_.sent[0].port, kOwnPort);
      } else {
        EXPECT_EQ(fabric_.attribute_reads, 0);
      }
    }
    fabric_ = Fabric();
    // 3 names neither form, so the query must fail without falling back on one of them.
    gHbaApiVersion = 3;
    EXPECT_FALSE(c.send()) << c.name << ": no pass-through form chosen";
    EXPECT_TRUE(fabric_.sent.empty()) << c.name;
  }
}

// A fabric address is 24 bits: a larger number is refused unsent, never cut
// to the low 24 bits and asked about another port (0x1010500 is not 0x010500).
TEST_F(CtRequests, PortFc4QueryRefusesAnAddressPast24Bits) {
  for (const std::uint32_t id : {0xFFFFFFFFu, 0x1000000u, 0x1010500u, 0xFFFFFFFEu}) {
    SCOPED_TRACE(id);
    fabric_.sent.clear();
    EXPECT_FALSE(got(GetPortFC_4_Feautures(kHandle, id)));
    EXPECT_TRUE(fabric_.sent.empty());
  }
  // The largest number that fits in 24 bits is still sent, which fixes the limit from the other
  // side.
  EXPECT_TRUE(got(GetPortFC_4_Feautures(kHandle, 0xFFFFFF)));
}

TEST_F(CtRequests, TraceRouteRequestCarriesTheAdapterPortTheDestinationAndTheTokenPlusOne) {
  // Behind the 16-byte header the adapter port's name starts at request byte 24 and the
  // destination at byte 36. The token follows at byte 44, where 0x1234 arrives as 00 00 12 35.
  const Bytes expected_payload = {0, 0, 0, 1, 0, 2, 0, 8, 0x21, 0, 0x02, 0x5a, 0x1e, 0xa1, 0, 0, 0, 2, 0, 8,
                                  0x21, 0, 0x02, 0x5a, 0x1e, 0x10, 0, 0, 0, 0, 0x12, 0x35, 'Z', 'e', 'l', 'v',
                                  'o', 'r', ' ', ' ', 0, 0, 0, 0, 0, 0, 0, 0, 0x32, 0, 0, 0};
  // There is no send function because the test calls GetFTRList itself; expect_header uses the
  // remaining fields. 467 words plus the header make a buffer of 1884 bytes.
  const QueryCase c{"GFTR", nullptr, 0xFA, 0x01, 0x0400, 68, 467, expected_payload};
  for (int version : {2, 1}) {
    SCOPED_TRACE(version);
    fabric_ = Fabric();
    gHbaApiVersion = version;
    // Freed without a look at the result, since this test judges the request.
    std::free(GetFTRList(kHandle, kDest.data(), 0x1234));
    ASSERT_EQ(fabric_.sent.size(), 1u);
    EXPECT_EQ(fabric_.sent[0].form, version);
    EXPECT_EQ(fabric_.attribute_reads, 1) << "the source port is read in both forms";
    expect_header(c, fabric_.sent[0]);
  }
  fabric_ = Fabric();
  gHbaApiVersion = 3;
  EXPECT_EQ(GetFTRList(kHandle, kDest.data(), 0x1234), nullptr);
  EXPECT_TRUE(fabric_.sent.empty());
}

TEST_F(CtRequests, OwnPortFc4QueriesAlwaysUseTheVersion2CallWithTheAdapterPortAddress) {
  // These two ignore gHbaApiVersion: even with 1 or 3 set they go out through fake_v2. The query
  // for another port's features uses the same code 0x011F but does follow the setting.
  for (int version : {1, 2, 3}) {
    SCOPED_TRACE(version);
    gHbaApiVersion = version;
    fabric_ = Fabric();
    EXPECT_EQ(GetFC_4_Types(kHandle), 0);
    fabric_.answer = [](std::size_t, const Bytes&) { return accept(); };
    EXPECT_EQ(GetFC_4_Feautures(kHandle), 0);
    ASSERT_EQ(fabric_.sent.size(), 2u);
    const Bytes own_id = {0, 0x01, 0x04, 0x00};
    for (const Sent& s : fabric_.sent) {
      EXPECT_EQ(s.form, 2);
      EXPECT_EQ(Bytes(s.request.begin() + 16, s.request.end()), own_id);
    }
    EXPECT_EQ(fabric_.sent[0].request[9], 0x17);
    // 8 words of 4 bytes plus the 16-byte header.
    EXPECT_EQ(fabric_.sent[0].request[11], 8) << "48-byte answer";
    EXPECT_EQ(fabric_.sent[1].request[9], 0x1F);
    EXPECT_EQ(fabric_.sent[1].request[11], 32) << "144-byte answer";
  }
}

// ---- answers that are not accepts

TEST_F(CtRequests, RejectionsAndFailuresGiveNoResponseOrTheStatus) {
  fabric_.answer = [](std::size_t, const Bytes&) { return header(0x8001, 0x09); };
  EXPECT_EQ(GetInterconnectElementType(kHandle, kElement.data()), nullptr) << "a rejection is no answer";
  EXPECT_EQ(GetPortIDFromPortName(kHandle, kDest.data()), nullptr);
  // The status says whether the pass-through worked, not whether the fabric accepted, so 0 here
  // goes together with a rejection.
  EXPECT_EQ(GetFC_4_Types(kHandle), 0) << "reports only the pass-through";
  EXPECT_EQ(GetFC_4_Feautures(kHandle), 0);
  // A rejected trace route still hands the response back: the caller reads
  // the reason.
  std::uint8_t* rsp = GetFTRList(kHandle, kDest.data(), 1);
  ASSERT_NE(rsp, nullptr);
  EXPECT_EQ(rsp[13], 0x09);
  std::free(rsp);

  // When the send itself fails there is no response to read. Queries that return a pointer give
  // null, the trace route included, and those that return a status pass the failure on unchanged.
  fabric_ = Fabric();
  fabric_.send_status = HBA_STATUS_ERROR_NOT_SUPPORTED;
  EXPECT_EQ(GetInterconnectElementList(kHandle), nullptr);
  EXPECT_EQ(GetFC_4_Types(kHandle), HBA_STATUS_ERROR_NOT_SUPPORTED);
  EXPECT_EQ(GetNodeNames(kHandle, nullptr), HBA_STATUS_ERROR_NOT_SUPPORTED);
  EXPECT_EQ(GetFTRList(kHandle, kDest.data(), 1), nullptr);
  EXPECT_EQ(SendFCP(kHandle, kDest.data(), 1), nullptr);

  fabric_ = Fabric();
  // SetUp chose version 2, whose call needs the adapter port's name, so the failing read ends each
  // query before anything is sent.
  fabric_.attributes_status = HBA_STATUS_ERROR_ILLEGAL_INDEX;
  EXPECT_EQ(GetPortNames(kHandle, nullptr), HBA_STATUS_ERROR_ILLEGAL_INDEX);
  EXPECT_EQ(GetFC_4_Feautures(kHandle), HBA_STATUS_ERROR_ILLEGAL_INDEX);
  EXPECT_EQ(GetInterconnectElementPortState(kHandle, kElement.data()), nullptr);
  EXPECT_TRUE(fabric_.sent.empty()) << "nothing is sent without the adapter port";
}

// ---- trace route and ping

// An accepted trace route with n path entries: entry i names switch i, and
// its ingress and egress port numbers are 0x100 + i and 0x200 + i.
Bytes paths(std::uint32_t n, std::uint32_t token) {
  // Lays out the 16-byte header and a 32-byte fixed part, with the token at byte 20 and the entry
  // count at byte 44. The entries follow from byte 48.
  Bytes r = accept(Bytes(32, 0));
  put_be32(r, 20, token);
  put_be32(r, 44, n);
  for (std::uint32_t i = 0; i < n; ++i) {
    // One entry takes 36 bytes: switch name at 0, ingress port name at 8 and number at 20, egress
    // port name at 24 and number at 32. Entry 1 thus has the port numbers 0x101 and 0x201.
    Bytes e(36, 0);
    e[0] = 0x10;
    e[7] = static_cast<std::uint8_t>(i);
    e[8] = 0x20;
    e[15] = static_cast<std::uint8_t>(i);
    put_be32(e, 20, 0x100 + i);
    e[24] = 0x20;
    e[31] = static_cast<std::uint8_t>(0x80 + i);
    put_be32(e, 32, 0x200 + i);
    r.insert(r.end(), e.begin(), e.end());
  }
  return r;
}

TEST_F(CtRequests, BusyTraceRouteIsSentAgainWithTheSameTokenAfterAPause) {
  // Calls 0 and 1 are turned away with reason 3; the third gets two paths and its own token back,
  // read from request byte 44.
  fabric_.answer = [](std::size_t call, const Bytes& req) {
    return call < 2 ? header(0x8001, 0x03) : paths(2, be32(req, 44));
  };
  CTTraceRoutePath* path = nullptr;
  ASSERT_EQ(CTGetTraceRoutePath(kHandle, kDest.data(), &path), 0);
  ASSERT_EQ(fabric_.sent.size(), 3u);
  EXPECT_EQ(clock_.pauses, 2) << "one pause between two requests";
  const std::uint32_t token = be32(fabric_.sent[0].request, 44);
  for (const Sent& s : fabric_.sent) EXPECT_EQ(be32(s.request, 44), token);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->NumberOfPathEntries, 2u);
  const CTPathEntry* e = path->PathEntryList;
  for (std::uint32_t i = 0; i < 2; ++i, e = e->next) {
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->SwitchName[7], i);
    EXPECT_EQ(e->IngressPortName[7], i);
    EXPECT_EQ(e->IngressPortNumber, 0x100 + i) << "host order";
    EXPECT_EQ(e->EgressPortName[7], 0x80 + i);
    EXPECT_EQ(e->EgressPortNumber, 0x200 + i);
  }
  // After two steps the list must end, so the links agree with NumberOfPathEntries.
  EXPECT_EQ(e, nullptr);
  // A successful call leaves the path to its caller, who releases it with this function.
  CTFreeTraceRoutePath(path);
}

TEST_F(CtRequests, TraceRouteOutcomes) {
  struct Case {
    const char* what;
    std::function<Bytes(std::size_t, const Bytes&)> answer;
    int result;
    std::size_t requests;
    int pauses;
    std::uint32_t entries;
  };
  // Reason 5 counts as busy like reason 3, but the retries end after six requests with five pauses
  // between them. The 51 follows from the buffer: 1884 bytes less the 48 before the entries leave
  // 1836, which is 51 entries of 36 bytes.
  const Case cases[] = {
      {"another reason ends at once", [](std::size_t, const Bytes&) { return header(0x8001, 0x09); }, -1, 1, 0, 0},
      {"busy (reason 5) forever: six requests",
       [](std::size_t, const Bytes&) { return header(0x8001, 0x05); }, -1, 6, 5, 0},
      {"an accept without paths fails", [](std::size_t, const Bytes&) { return paths(0, 0); }, -1, 1, 0, 0},
      {"more than the buffer holds reads 51", [](std::size_t, const Bytes&) { return paths(60, 0); }, 0, 1, 0, 51},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fabric_ = Fabric();
    fabric_.answer = c.answer;
    clock_.pauses = 0;
    // A pointer that is neither null nor usable shows whether a failing call really writes null to
    // the output.
    CTTraceRoutePath* path = reinterpret_cast<CTTraceRoutePath*>(1);
    EXPECT_EQ(CTGetTraceRoutePath(kHandle, kDest.data(), &path), c.result);
    EXPECT_EQ(fabric_.sent.size(), c.requests);
    EXPECT_EQ(clock_.pauses, c.pauses);
    if (c.result != 0) {
      EXPECT_EQ(path, nullptr);
      continue;
    }
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->NumberOfPathEntries, c.entries);
    std::uint32_t n = 0;
    const CTPathEntry* last = nullptr;
    // Counts the links one by one, so a list shorter or longer than its stated count is noticed.
    for (const CTPathEntry* e = path->PathEntryList; e != nullptr; e = e->next, ++n) last = e;
    EXPECT_EQ(n, c.entries);
    ASSERT_NE(last, nullptr);
    // For 51 entries this is 0x232, the number of entry 50, counted from 0.
    EXPECT_EQ(last->EgressPortNumber, 0x200 + c.entries - 1) << "the last entry the buffer holds";
    CTFreeTraceRoutePath(path);
  }
}

TEST_F(CtRequests, PingRetriesWithItsTokenUnchangedAndHandsBackTheAnswer) {
  Bytes answered;
  // The script keeps its last answer in `answered`, captured by reference, for the byte compare
  // below. It copies the token from request byte 32 to response byte 16.
  fabric_.answer = [&](std::size_t call, const Bytes& req) {
    if (call == 0) return header(0x8001, 0x03);
    answered = accept();
    put_be32(answered, 16, be32(req, 32));
    return answered;
  };
  std::uint8_t* rsp = nullptr;
  ASSERT_EQ(CTDoFCPing(kHandle, kDest.data(), &rsp), 0);
  ASSERT_EQ(fabric_.sent.size(), 2u);
  EXPECT_EQ(be32(fabric_.sent[0].request, 32), be32(fabric_.sent[1].request, 32));
  EXPECT_EQ(clock_.pauses, 1);
  ASSERT_NE(rsp, nullptr);
  // 20 bytes are the header and the one word of payload that a ping asks for.
  EXPECT_EQ(Bytes(rsp, rsp + 20), answered);
  std::free(rsp);

  // In the same second the trace route draws the same token and sends it
  // plus one.
  const std::uint32_t ping_token = be32(fabric_.sent[0].request, 32);
  fabric_ = Fabric();
  fabric_.answer = [](std::size_t, const Bytes&) { return paths(1, 0); };
  CTTraceRoutePath* path = nullptr;
  ASSERT_EQ(CTGetTraceRoutePath(kHandle, kDest.data(), &path), 0);
  EXPECT_EQ(be32(fabric_.sent[0].request, 44), ping_token + 1);
  CTFreeTraceRoutePath(path);

  fabric_ = Fabric();
  // Reason 7 is not a busy answer, so there is no second request and the output, set to a bad
  // pointer above, becomes null.
  fabric_.answer = [](std::size_t, const Bytes&) { return header(0x8001, 0x07); };
  rsp = reinterpret_cast<std::uint8_t*>(1);
  EXPECT_EQ(CTDoFCPing(kHandle, kDest.data(), &rsp), -1);
  EXPECT_EQ(rsp, nullptr);
  EXPECT_EQ(fabric_.sent.size(), 1u);
}

// ---- name lists and the operator's pick

// n entries of 16 bytes: port ID, then the name 50:...:i; the last-entry bit
// on entry `last` (none when last >= n).
Bytes name_list(std::size_t n, std::size_t last) {
  Bytes r = accept();
  for (std::size_t i = 0; i < n; ++i) {
    Bytes e(16, 0);
    // The marker is the top bit of the entry's first byte, which lies outside the 24-bit port ID.
    e[0] = i == last ? 0x80 : 0;
    e[3] = static_cast<std::uint8_t>(i);
    e[8] = 0x50;
    // The name ends in i + 1, the number under which the listing shows the entry, so the expected
    // pick can be read off the operator's input.
    e[15] = static_cast<std::uint8_t>(i + 1);
    r.insert(r.end(), e.begin(), e.end());
  }
  return r;
}

class NameLists : public CtRequests {
 protected:
  // Runs the listing with this line on standard input; what it printed.
  std::string pick(const char* line, std::uint8_t* out) {
    zvtest::write_file(dir_.file("stdin"), line);
    // Reopening starts each call at the beginning of the new text, so input left unread by an
    // earlier pick cannot reach this one.
    EXPECT_NE(std::freopen(dir_.file("stdin").c_str(), "r", stdin), nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(GetPortNames(kHandle, out), 0);
    return testing::internal::GetCapturedStdout();
  }
  zvtest::TempDir dir_{"names"};
};

TEST_F(NameLists, ListingStopsAtTheLastEntryBitOrAfter64) {
  // No entry carries the last-entry bit, since 99 is past the end. 64 entries of 16 bytes fill
  // exactly the 256 words that this query asks for, so reading on would leave the buffer.
  fabric_.answer = [](std::size_t, const Bytes&) { return name_list(64, 99); };
  std::string shown = pick("", nullptr);
  EXPECT_NE(shown.find("64:\t"), std::string::npos);
  EXPECT_EQ(shown.find("65:\t"), std::string::npos);
  EXPECT_EQ(shown.find("Select"), std::string::npos) << "no prompt without an output";

  // The bit is on index 2, so the third entry is still shown and the seven behind it are not.
  fabric_.answer = [](std::size_t, const Bytes&) { return name_list(10, 2); };
  shown = pick("", nullptr);
  EXPECT_NE(shown.find("3:\t"), std::string::npos);
  EXPECT_EQ(shown.find("4:\t"), std::string::npos);
}

TEST_F(NameLists, OperatorPicksAListedEntryByNumber) {
  fabric_.answer = [](std::size_t, const Bytes&) { return name_list(3, 2); };
  struct Case {
    const char* line;
    bool picked;
  };
  // Entries are numbered from 1, so with three of them 0 and 4 lie just outside the range, and "x"
  // is no number at all.
  for (const Case& c : {Case{"2\n", true}, Case{"0\n", false}, Case{"4\n", false}, Case{"x\n", false}}) {
    SCOPED_TRACE(c.line);
    Name out{};
    // No name in the list starts with 0xEE, so a write to the output after a refused pick would
    // show.
    out.fill(0xEE);
    const std::string shown = pick(c.line, out.data());
    EXPECT_NE(shown.find("Select the Port Name "), std::string::npos);
    if (c.picked) {
      // Number 2 is the entry at index 1, whose name ends in 2.
      EXPECT_EQ(out, (Name{0x50, 0, 0, 0, 0, 0, 0, 2}));
      EXPECT_NE(shown.find("PortWWN Entered: 50-00-00-00-00-00-00-02"), std::string::npos);
    } else {
      EXPECT_EQ(out[0], 0xEE) << "the output stays untouched";
      EXPECT_NE(shown.find("Invalid Selection "), std::string::npos);
    }
  }
}

}  // namespace
