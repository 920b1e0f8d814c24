// The fabric names of a port, asked of a simulated fabric through the real
// pass-through, with a stand-in in front of it where the fabric must
// answer what the simulator does not: a refused domain query, a failed one,
// and "command not supported" to the element list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fc_hosts.h"
#include "fcmodel/devicedbinit.h"
#include "fcmodel/fabricwwn.h"

namespace {

using namespace fcmodeltest;
using ::testing::HasSubstr;
using T = ThreePorts;

// Output buffers are filled with this byte before a query, so "left alone" can be told from "set
// to zero", which is a real answer when no element qualifies.
constexpr std::uint8_t kUntouched = 0xEE;
const std::string kUntouchedName = "ee:ee:ee:ee:ee:ee:ee:ee";
const std::string kZeros = "00:00:00:00:00:00:00:00";

// What the stand-in does before (or instead of) the real pass-through.
struct FabricScript {
  std::set<std::string> refuse_domain;  // element names whose domain query is rejected
  std::set<std::string> fail_domain;    // ... whose pass-through fails
  bool list_not_supported = false;      // 0x0101 answers "command not supported"; 0x0100 is understood
  // When set, this status answers the old list code straight away; otherwise the request goes on
  // to the simulated fabric.
  SDMGT_STATUS old_list_status = SDMGT_NONE;
  SDMGT_STATUS domain_status = SDMGT_NONE;  // every domain query answers this when set
};
FabricScript g_script;
std::vector<std::uint16_t> g_commands;

// The code is stored high byte first in bytes 8 and 9: 01 and 12 give 0x0112.
std::uint16_t command_of(const std::uint8_t* r) { return static_cast<std::uint16_t>(r[8] << 8 | r[9]); }

SDMGT_STATUS scripted_ct(std::int32_t device, void* request, std::uint32_t requestSize, void* response,
                         std::uint32_t responseSize) {
  auto* rq = static_cast<std::uint8_t*>(request);
  auto* rs = static_cast<std::uint8_t*>(response);
  const std::uint16_t command = command_of(rq);
  // Recorded before the script is consulted, so refused and failed requests appear in the sequence
  // as well.
  g_commands.push_back(command);
  // Byte 4 has to be checked too, because the name server query for the port's own name uses the
  // same code 0x0112 and must pass through unscripted.
  if (rq[4] == 0xFA && command == 0x0112) {
    const std::string name = text(rq + 16);
    // The order sets the precedence: a status for all domain queries wins over a failure by name,
    // and a failure wins over a refusal.
    if (g_script.domain_status != SDMGT_NONE) return g_script.domain_status;
    if (g_script.fail_domain.count(name)) return SDMGT_STATUS_ERR;
    if (g_script.refuse_domain.count(name)) {
      // A reject is a delivered answer, so the call itself succeeds. The cleared response carries
      // code 0x8001 in bytes 8 and 9 and reason 0x09 in byte 13.
      std::memset(rs, 0, responseSize);
      rs[0] = 1;
      rs[8] = 0x80;
      rs[9] = 0x01;
      rs[13] = 0x09;
      return SDMGT_NONE;
    }
  }
  if (rq[4] == 0xFA && command == 0x0101 && g_script.list_not_supported) return SDMGT_MS_COMMAND_NOT_SUPPORT;
  if (rq[4] == 0xFA && command == 0x0100) {
    if (g_script.old_list_status != SDMGT_NONE) return g_script.old_list_status;
    // The simulated fabric knows the list only by its current code.
    std::vector<std::uint8_t> copy(rq, rq + requestSize);
    // The code is changed in a copy, from 0x0100 to 0x0101, so the caller's request buffer stays
    // as it was sent.
    copy[9] = 0x01;
    return SDSendCTPassThru(device, copy.data(), requestSize, response, responseSize);
  }
  return SDSendCTPassThru(device, request, requestSize, response, responseSize);
}

class FabricNames : public SimulatedPorts {
 protected:
  void SetUp() override {
    SimulatedPorts::SetUp();
    use(three_ports());
    Capture quiet;
    CoreInitializeDevices();
    quiet.take();
    ASSERT_EQ(devices().size(), 3u);
    // The first port is attached to the fabric, the second sits on a loop and serves as the port
    // without one.
    fabric_ = devices()[0];
    loop_ = devices()[1];
    g_script = {};
    g_commands.clear();
    zvfcmodel::set_ct_pass_thru(scripted_ct);
  }
  void TearDown() override {
    // The hook goes before the base class takes down the simulated ports, so nothing can reach the
    // script during the teardown.
    zvfcmodel::set_ct_pass_thru(nullptr);
    SimulatedPorts::TearDown();
  }

  struct Answer {
    int result;
    std::string name;
    std::string log;
  };
  // Runs one of the name queries on a prefilled buffer and returns result, name and log together.
  // A name that was never written reads as kUntouchedName.
  Answer ask(int (*query)(SDMDevice*, std::uint8_t*, std::uint32_t), SDMDevice* d) {
    std::uint8_t name[8];
    std::memset(name, kUntouched, sizeof name);
    Capture c;
    const int result = query(d, name, sizeof name);
    return {result, text(name), c.take()};
  }

  SDMDevice* fabric_ = nullptr;
  SDMDevice* loop_ = nullptr;
};

TEST_F(FabricNames, PrincipalIsTheLowestDomainAndAttachedTheLastOfThePortsDomain) {
  // Sorted by name the elements are 01 (domain 1), 02 (domain 1), 03
  // (domain 7); the port is in domain 1.
  const std::string s1 = T::kSwitch[0], s2 = T::kSwitch[1], s3 = T::kSwitch[2];
  struct Case {
    const char* what;
    FabricScript script;
    std::string principal, attached;
  } cases[] = {
      {"every domain known: the earlier of a tie, the later of the port's", {}, s1, s2},
      {"an element without a domain is not taken for the port's", {{s3}, {}}, s1, s2},
      {"nor for the lowest", {{s1}, {}}, s2, s2},
      {"a failed domain query is skipped too", {{}, {s2}}, s1, s1},
      {"only another domain left", {{s1, s2}, {}}, s3, kZeros},
      {"no domain at all", {{s1, s2, s3}, {}}, kZeros, kZeros},
  };
  // Two rules are traced by each row. With s1 refused, s2 is the lowest left and also the last in
  // domain 1, so it is both answers. With s1 and s2 refused, s3 in domain 7 becomes principal but
  // matches no port domain, so the attached name is zero, still with result 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_script = c.script;
    const Answer p = ask(CoreGetPrincipalFabricWWN, fabric_);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.name, c.principal);
    const Answer a = ask(CoreGetAttachedSwitchFabricWWN, fabric_);
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.name, c.attached);
    EXPECT_THAT(a.log, HasSubstr("CoreGetAttachedSwitchFabricWWN: PortId[0]=1"));
  }
  g_script = {};
  const Answer p = ask(CoreGetPrincipalFabricWWN, fabric_);
  EXPECT_THAT(p.log,
              HasSubstr("CoreGetPrincipalFabricWWN: IE Fabric WWN[0]=10-00-02-5A-1E-F6-00-01 Type=1 Domain ID=1"));
  EXPECT_THAT(p.log, HasSubstr("CoreGetPrincipalFabricWWN: Domain ID=1 uDomainID=7"));
  EXPECT_THAT(p.log, HasSubstr("CoreGetPrincipalFabricWWN: return 0"));
  const Answer a = ask(CoreGetAttachedSwitchFabricWWN, fabric_);
  EXPECT_THAT(a.log, HasSubstr("CoreGetAttachedSwitchFabricWWN: Attached Fabric Domain ID=1"));
}

TEST_F(FabricNames, TheElementListIsAskedAgainByItsOldCodeWhenTheFabricLacksTheNewOne) {
  g_script.list_not_supported = true;
  const Answer p = ask(CoreGetPrincipalFabricWWN, fabric_);
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(p.name, T::kSwitch[0]);
  // The new list code comes first, then the old one, then one domain query for each of the three
  // elements. A changed number or order of requests fails here.
  EXPECT_EQ(g_commands, (std::vector<std::uint16_t>{0x0101, 0x0100, 0x0112, 0x0112, 0x0112}));

  struct Case {
    const char* what;
    FabricScript script;
    int result;
  } failures[] = {
      {"the old code fails too", {{}, {}, true, SDMGT_MS_NO_RESPONSE}, -1},
      {"the old code is not supported either", {{}, {}, true, SDMGT_MS_COMMAND_NOT_SUPPORT}, -1},
  };
  // Both rows must end in -1 after the second attempt, with no further retry. Without a list the
  // name is not written at all, in contrast to a list without usable domains, which yields zeros.
  for (const Case& c : failures) {
    SCOPED_TRACE(c.what);
    g_script = c.script;
    const Answer a = ask(CoreGetAttachedSwitchFabricWWN, fabric_);
    EXPECT_EQ(a.result, c.result);
    EXPECT_EQ(a.name, kUntouchedName);
  }
}

TEST_F(FabricNames, AFabricThatRefusesOrFailsLeavesTheNameAsItWas) {
  // The simulated fabric refuses the old list code: a reject is an answer.
  std::uint8_t request[16] = {1, 0, 0, 0, 0xFA, 0x01, 0, 0, 0x01, 0x00};
  std::uint8_t response[32] = {};
  // This goes directly to the real pass-through and bypasses the script. It shows why scripted_ct
  // has to translate the old code: the simulator would reject it.
  ASSERT_EQ(SDSendCTPassThru(static_cast<std::int32_t>(fabric_->DeviceHandle), request, 16, response, 32), 0u);
  ASSERT_EQ(response[9], 0x01) << "rejected";

  for (auto query : {CoreGetPrincipalFabricWWN, CoreGetAttachedSwitchFabricWWN}) {
    const Answer loop = ask(query, loop_);
    EXPECT_NE(loop.result, 0) << "no fabric behind a loop";
    EXPECT_EQ(loop.name, kUntouchedName);
    EXPECT_EQ(ask(query, nullptr).result, -1);
  }
  // These two ask the name server. On the loop port they give -1, whereas the fabric element
  // queries above are only required to give something other than 0.
  for (auto query : {CoreGetAdjacentFabricWWN, CoreGetAdjacentAdapterPortName}) {
    const Answer loop = ask(query, loop_);
    EXPECT_EQ(loop.result, -1);
    EXPECT_EQ(loop.name, kUntouchedName);
    EXPECT_THAT(loop.log, HasSubstr("SDSendCTPassThru() failed  0x"));
    EXPECT_EQ(ask(query, nullptr).result, -1);
  }
  // An address the name server does not know is rejected: no name, no error.
  fabric_->DevicePortProperty.PortID[2] = 0x99;
  const Answer adjacent = ask(CoreGetAdjacentFabricWWN, fabric_);
  EXPECT_EQ(adjacent.result, 0);
  EXPECT_EQ(adjacent.name, kUntouchedName);
  EXPECT_THAT(adjacent.log, HasSubstr("CoreGetAdjacentFabricWWN: Response Code = 0x8001"));
  EXPECT_THAT(adjacent.log, HasSubstr("CoreGetAdjacentFabricWWN: Reason Code = 0x9"));
  const Answer own = ask(CoreGetAdjacentAdapterPortName, fabric_);
  EXPECT_EQ(own.result, 0);
  EXPECT_EQ(own.name, kUntouchedName);
  EXPECT_THAT(own.log, HasSubstr("CoreGetAdjacentAdapterPortName:  exit 0"));
}

TEST_F(FabricNames, TheNameServerNamesTheFacingSwitchPortAndThePortItself) {
  const Answer adjacent = ask(CoreGetAdjacentFabricWWN, fabric_);
  EXPECT_EQ(adjacent.result, 0);
  EXPECT_EQ(adjacent.name, T::kFabricPort);
  EXPECT_THAT(adjacent.log, HasSubstr("CoreGetAdjacentFabricWWN: Fabric WWN = 20-04-02-5A-1E-F6-00-01"));
  const Answer own = ask(CoreGetAdjacentAdapterPortName, fabric_);
  EXPECT_EQ(own.result, 0);
  EXPECT_EQ(own.name, T::kWwpn[0]);
  EXPECT_THAT(own.log, HasSubstr("CoreGetAdjacentAdapterPortName: HBA WWPN = 21 00 02 5a 1e 61 00 00"));
  // Both ask by the port's address.
  EXPECT_EQ(g_commands, (std::vector<std::uint16_t>{0x011C, 0x0112}));
}

TEST_F(FabricNames, TheDomainQueryAnswersTheDomainOrWhyNot) {
  const Wwn s3 = wwn(T::kSwitch[2]);
  struct Case {
    const char* what;
    FabricScript script;
    int result;
    std::uint8_t domain;
    const char* line;
  } cases[] = {
      {"accepted", {}, 0, 7, "CoreGetSwitchDomainID: Domain ID=7"},
      {"rejected", {{T::kSwitch[2]}, {}}, 0, kUntouched, "CoreGetSwitchDomainID: Reason Code = 0x9\r\n"},
      {"not supported", {{}, {}, false, SDMGT_NONE, SDMGT_MS_COMMAND_NOT_SUPPORT}, -1, kUntouched,
       "CoreGetSwitchDomainID: SDSendCTPassThru() return 0x2000001c"},
      {"failed", {{}, {T::kSwitch[2]}}, static_cast<int>(SDMGT_STATUS_ERR), kUntouched,
       "CoreGetSwitchDomainID: return 536871011"},
  };
  // Only the accepted query writes the domain. A reject returns 0 too, so the result alone does
  // not say that a domain was filled in. "Not supported" is turned into -1, while the general
  // failure comes back as its own status, printed in decimal.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_script = c.script;
    std::uint8_t domain = kUntouched;
    Capture cap;
    EXPECT_EQ(CoreGetSwitchDomainID(fabric_, s3.data(), &domain), c.result);
    EXPECT_THAT(cap.take(), HasSubstr(c.line));
    EXPECT_EQ(domain, c.domain);
  }
}

TEST_F(FabricNames, StoredNamesAreRefreshedAndZeroWhereTheFabricGivesNone) {
  SDMDevice* d = fabric_;
  // The pattern is neither zero nor a simulated name, so a later check can tell a refreshed name
  // from one that was left alone.
  std::memset(zvfcmodel::principal_fabric_name(*d), 0x55, 16);
  std::memset(zvfcmodel::principal_fabric_name(*loop_), 0x55, 16);
  // The principal switch's domain is unknown this time: the next lowest.
  g_script.refuse_domain = {T::kSwitch[0]};
  Capture c;
  EXPECT_NE(CoreUpdateFabricWWN(), 0) << "the last port asked has no fabric";
  c.take();
  EXPECT_EQ(text(zvfcmodel::principal_fabric_name(*d)), T::kSwitch[1]);
  EXPECT_EQ(text(zvfcmodel::adjacent_fabric_name(*d)), T::kFabricPort);
  // A failed query leaves what was stored.
  EXPECT_EQ(text(zvfcmodel::principal_fabric_name(*loop_)), "55:55:55:55:55:55:55:55");
}

TEST(IENameOrder, NamesCompareAsLowercaseHexText) {
  // c is larger in the seven later bytes but smaller in the first, 0f against 10, so it shows that
  // the leading byte decides.
  const Wwn a = wwn("10:00:00:00:00:00:00:0a"), b = wwn("10:00:00:00:00:00:00:0b"), c = wwn("0f:ff:ff:ff:ff:ff:ff:ff");
  EXPECT_LT(CoreCompareIEPortName(a.data(), b.data()), 0);
  EXPECT_GT(CoreCompareIEPortName(b.data(), a.data()), 0);
  EXPECT_GT(CoreCompareIEPortName(a.data(), c.data()), 0) << "by the first byte";
  EXPECT_EQ(CoreCompareIEPortName(a.data(), a.data()), 0);
  // A null name compares as equal, so a result of 0 does not prove that two names were given.
  EXPECT_EQ(CoreCompareIEPortName(nullptr, a.data()), 0);
  EXPECT_EQ(CoreCompareIEPortName(a.data(), nullptr), 0);
}

TEST(CtAnswers, AnElementListIsReadOnlyAsFarAsTheResponseReaches) {
  using namespace zvfcmodel::ct;
  // Header, four bytes of count, two whole elements and five bytes of a third. The cut-off third
  // must not be read, whatever the count claims.
  std::vector<std::uint8_t> r(kHeaderSize + 4 + 2 * kElementSize + 5, 0);
  r[8] = 0x80;
  r[9] = 0x02;
  r[19] = 200;  // claims 200 entries; two whole ones follow
  for (std::size_t i = 0; i < 2; ++i) {
    // Elements start at byte 20 and are 12 bytes long: the name leads and the type is the last
    // byte. The second one therefore has 0x11 at byte 32 and type 2 at byte 43.
    r[20 + i * 12] = static_cast<std::uint8_t>(0x10 + i);
    r[20 + i * 12 + 11] = static_cast<std::uint8_t>(i + 1);
  }
  Element out[kMaxElements];
  ASSERT_EQ(elements(r, out), 2u);
  EXPECT_EQ(out[1].name[0], 0x11);
  EXPECT_EQ(out[1].type, 2);
  // The output span limits the result as well: two elements are present, but there is room for
  // one.
  EXPECT_EQ(elements(r, std::span<Element>(out, 1)), 1u);
  EXPECT_EQ(elements(std::span<const std::uint8_t>(r.data(), 19), out), 0u) << "no room for the count";
  EXPECT_EQ(kMaxElements, 255u);
  std::uint8_t domain = 0;
  EXPECT_TRUE(domain_id(std::span<const std::uint8_t>(r.data(), 18), domain));
  // The domain is byte 17, so 18 bytes are just enough and 17 are one too few.
  EXPECT_FALSE(domain_id(std::span<const std::uint8_t>(r.data(), 17), domain));
  // This turns the response code from 0x8002 into 0x8001, making the same bytes a reject.
  r[9] = 0x01;
  EXPECT_FALSE(accepted(r));
  EXPECT_FALSE(domain_id(r, domain)) << "a reject carries no domain";
}

}  // namespace
