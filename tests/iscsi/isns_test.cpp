// The iSNS settings of a port: the record the firmware keeps, the checks of
// the port's own interface before a write, and the wait after it.
#include <cstring>
#include <optional>
#include <string>

#include "roads.h"
#include "sddiscovery.h"

namespace {

using namespace iscsitest;
using zvsim::IscsiDriver;
using zvsim::IscsiSessions;
using zvsim::fixtures::ControlBlock;

// Offsets of the address-state bytes in the port's control block. The IPv6 ones are adjacent,
// link-local at 546 and address 0 at 547. In these tests 5 is the state that lets a write through.
constexpr std::size_t kIpv4StateAt = 86;
constexpr std::size_t kIpv6StatesAt = 546;

// The zeroed struct leaves Type at 0, which means IPv4, and sets no request flags. The array
// reference makes the compiler insist on exactly four address bytes.
SDM_ISNS_CONFIG server(const std::uint8_t (&address)[4], std::uint16_t port) {
  SDM_ISNS_CONFIG cfg{};
  cfg.performiSNSDiscovery = 1;
  std::memcpy(cfg.ipAddr.IPAddress, address, 4);
  cfg.PortNumber = port;
  // The name is 21 characters long, so the copy leaves out the terminator; the zeroed struct
  // supplies it.
  std::memcpy(cfg.initiatorName, "iqn.2026-12.test:host", 21);
  return cfg;
}

class Isns : public Roads {
 protected:
  // The port's operational block: 10.0.0.9/24 with the given address states.
  void port_states(std::uint8_t ipv4, std::uint8_t link_local = 0, std::uint8_t addr0 = 0) {
    // The block is built anew on each call, so a state that is not passed goes back to 0 and does
    // not linger from an earlier case.
    std::vector<std::uint8_t> block = ControlBlock().address("10.0.0.9").subnet_mask("255.255.255.0").bytes();
    block[kIpv4StateAt] = ipv4;
    block[kIpv6StatesAt] = link_local;
    block[kIpv6StatesAt + 1] = addr0;
    IscsiSessions::set_ram_initfw(kGen2Fn, block);
  }
  // The records that reached the firmware, by either road. An empty list shows that a call was
  // refused before anything was written.
  static std::vector<std::vector<std::uint8_t>> writes() { return IscsiSessions::diag_requests(kGen2Fn, "isns_set"); }
};

TEST_F(Isns, ReadFillsTheSettingsAndSendsTheRequestFlags) {
  for (Road r : {Road::mailbox, Road::library}) {
    SCOPED_TRACE(name_of(r));
    road(kGen2, r);
    IscsiSessions::reset();
    // The parts used here are two flag bytes at 2 and 3, the address at 4, the port at 24 with its
    // low byte first, so 0x85 0x0C reads as 0x0C85, and the name at 28.
    std::vector<std::uint8_t> rec(288, 0);
    rec[0] = 1, rec[1] = 1, rec[2] = 0x22, rec[3] = 0x33;
    rec[4] = 10, rec[5] = 0, rec[6] = 0, rec[7] = 7, rec[8] = 0xEE;  // a fifth byte an IPv4 read ignores
    rec[24] = 0x85, rec[25] = 0x0C;                                    // 3205
    // The 224 characters fill the whole name field, so the zero expected at initiatorName[224] has
    // to come from the reading code.
    std::memset(rec.data() + 28, 'n', 224);                            // a name without terminator
    IscsiSessions::set_isns(kGen2Fn, rec);
    IscsiSessions::set_isns_response_flags(kGen2Fn, 0x44);
    SDM_ISNS_CONFIG cfg;
    // The 0xA5 fill makes bytes the call leaves alone visible: IPAddress[4] keeps it, since an
    // IPv4 read copies four bytes and not the 0xEE that follows. RequestFlags is an input and must
    // be set after the fill.
    std::memset(&cfg, 0xA5, sizeof cfg);
    cfg.RequestFlags = 0x09;
    EXPECT_EQ(SDGet_iSNSDiscoveryConfig(kGen2, &cfg), 0u);
    EXPECT_EQ(cfg.performiSNSDiscovery, 1);
    EXPECT_EQ(cfg.Flags2, 0x22);
    EXPECT_EQ(cfg.Flags3, 0x33);
    EXPECT_EQ(cfg.ipAddr.Type, 0);
    EXPECT_EQ(cfg.ipAddr.IPAddress[3], 7);
    EXPECT_EQ(cfg.ipAddr.IPAddress[4], 0xA5);
    EXPECT_EQ(cfg.PortNumber, 3205);
    EXPECT_EQ(cfg.ResponseFlags, 0x44);
    EXPECT_EQ(cfg.initiatorName[223], 'n');
    EXPECT_EQ(cfg.initiatorName[224], 0);
  }
  road(kGen2, Road::mailbox);
  ASSERT_EQ(SDGet_iSNSDiscoveryConfig(kGen2, nullptr), SDMGT_INVALID_PARAMETER);
  // Request 0x03 with sub-code 7 is this read on the mailbox road; status 9 makes it fail.
  IscsiDriver::set_fault(0x03, 7, {.status = 9});
  SDM_ISNS_CONFIG cfg{};
  EXPECT_NE(SDGet_iSNSDiscoveryConfig(kGen2, &cfg), 0u);
  IscsiDriver::reset_faults();
}

TEST_F(Isns, WriteBuildsTheRecordAndWaits) {
  // Ports 0 and 0xCCCC are both replaced by 3205, while 3300 is kept. The caller's flags go out
  // with 0x04 added, so 0x01 is sent as 0x05 and 0x10 as 0x14.
  struct Case {
    std::uint16_t port, want_port;
    std::uint8_t request_flags;
  } cases[] = {{0, 3205, 0}, {0xCCCC, 3205, 0x01}, {3300, 3300, 0x10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    road(kGen2, Road::mailbox);
    IscsiSessions::reset();
    // Without a usable IPv4 state the interface check would refuse the write before any record was
    // built.
    port_states(5);
    SDM_ISNS_CONFIG cfg = server({10, 0, 0, 20}, c.port);
    cfg.RequestFlags = c.request_flags;
    EXPECT_EQ(SDSet_iSNSDiscoveryConfig(kGen2, cfg), 0u);
    const auto sent = writes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 1);
    EXPECT_EQ(sent[0][7], 20);
    EXPECT_EQ(sent[0][24] | sent[0][25] << 8, c.want_port);
    EXPECT_EQ(sent[0][26], c.request_flags | 0x04);
    // Building the string from a bare pointer stops at the first zero, so this also checks that
    // the name in the record is terminated.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent[0].data() + 28)), "iqn.2026-12.test:host");
    // Comparing the whole list asks for exactly one pause of 10500 ms and rejects a second one.
    EXPECT_EQ(clock_.sleeps, std::vector<std::uint64_t>{10500});
  }
}

TEST_F(Isns, TheLibraryWritesWithoutAWait) {
  // Without the library's events-and-dumps feature its writes are refused,
  // and the refusal comes back unchanged.
  road(kGen2, Road::library);
  port_states(5);
  EXPECT_EQ(SDSet_iSNSDiscoveryConfig(kGen2, server({10, 0, 0, 20}, 0)), isdm::kIldNotSupported);
  // No record reached the firmware, so the library's refusal is not followed by a try over the
  // mailbox.
  EXPECT_TRUE(writes().empty());

  road(kGen2, Road::library, RARADAD_FEATURE_M1_DRVAPI_EVENTS_AND_DUMPS);
  EXPECT_EQ(SDSet_iSNSDiscoveryConfig(kGen2, server({10, 0, 0, 20}, 0)), 0u);
  ASSERT_EQ(writes().size(), 1u);
  EXPECT_EQ(writes()[0][24] | writes()[0][25] << 8, 3205);
  EXPECT_EQ(ild_calls("ILDSetISNSServer").size(), 1u);
  // Request 0x04 with sub-code 5 is the mailbox form of the write. Its absence shows that the
  // record counted above came through the library alone.
  EXPECT_TRUE(requests(0x04, 5).empty());
  EXPECT_TRUE(clock_.sleeps.empty());
}

TEST_F(Isns, TheDriverThatAnswersAtOnceIsNotWaitedFor) {
  road(kGen2, Road::mailbox);
  port_states(5);
  // 0x04 is the same bit that the write adds to its request flags. When the driver sets it in its
  // response flags, the 10500 ms pause is left out.
  IscsiSessions::set_isns_response_flags(kGen2Fn, 0x04);
  EXPECT_EQ(SDSet_iSNSDiscoveryConfig(kGen2, server({10, 0, 0, 20}, 0)), 0u);
  EXPECT_TRUE(clock_.sleeps.empty());
  EXPECT_EQ(writes().size(), 1u);

  // A refused write with the bit set goes once more, as first built.
  clear_logs();
  IscsiSessions::reset();
  port_states(5);
  IscsiSessions::set_isns_response_flags(kGen2Fn, 0x04);
  // .with_answer hands the response flags back in spite of the failing status, so the caller sees
  // both the refusal and the bit.
  IscsiDriver::set_fault(0x04, 5, {.status = 9, .with_answer = true});
  EXPECT_NE(SDSet_iSNSDiscoveryConfig(kGen2, server({10, 0, 0, 20}, 0)), 0u);
  IscsiDriver::reset_faults();
  EXPECT_EQ(requests(0x04, 5).size(), 2u);
  const auto sent = writes();
  ASSERT_EQ(sent.size(), 2u);
  // Equal records show that nothing from the first answer has found its way into the second try.
  EXPECT_EQ(sent[0], sent[1]);
  EXPECT_TRUE(clock_.sleeps.empty());
}

TEST_F(Isns, ThePortMustReachTheServer) {
  struct Case {
    const char* what;
    std::uint32_t mask2;
    std::uint8_t ipv4, link_local, addr0;
    bool ipv6;
    std::uint8_t last_octet;
    SDMGT_STATUS want;
  } cases[] = {
      {"IPv4 still acquiring", 0, 2, 0, 0, false, 20, 0x20000031},
      {"the interface check switched off", 0x200, 2, 0, 0, false, 20, 0},
      {"no valid IPv6 address", 0, 5, 3, 4, true, 20, 0x20000032},
      {"IPv6 link-local valid", 0, 0, 5, 0, true, 20, 0},
      {"server outside the subnet", 0, 5, 0, 0, false, 20, 0x20000033},
      {"outside the subnet, the subnet test off", 0x100, 5, 0, 0, false, 20, 0},
      {"a broadcast address is never a server", 0x100, 5, 0, 0, false, 255, 0x20000033},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    road(kGen2, Road::mailbox);
    g_ISDApiFeatures.FeatureMask2 = c.mask2;
    IscsiSessions::reset();
    port_states(c.ipv4, c.link_local, c.addr0);
    // The label steers the case: a text containing "outside" moves the server to 10.0.1.x.
    // Rewording a label can therefore change what its row tests.
    const bool outside = std::string(c.what).find("outside") != std::string::npos;
    SDM_ISNS_CONFIG cfg = server({10, 0, static_cast<std::uint8_t>(outside ? 1 : 0), c.last_octet}, 0);
    if (c.ipv6) {
      // server() has put IPv4 bytes at the front of the address, so all 16 are cleared before the
      // last one is set.
      std::memset(cfg.ipAddr.IPAddress, 0, 16);
      cfg.ipAddr.IPAddress[15] = 1;
      cfg.ipAddr.Type = 1;
    }
    EXPECT_EQ(SDSet_iSNSDiscoveryConfig(kGen2, cfg), c.want);
    // A refusal has to come before the write, so the firmware sees no record at all.
    EXPECT_EQ(writes().size(), c.want == 0 ? 1u : 0u);
  }
  // The mask is global; a bit left set would loosen the checks for whatever test runs next.
  g_ISDApiFeatures.FeatureMask2 = 0;
}

// A target record of the list answer: its name and one portal.
std::vector<std::uint8_t> target_record(int i) {
  // Zeroing the whole struct keeps stray bytes out of the unused portals, since the record is
  // handed over as raw bytes.
  DRVR_ISNS_TARGET_ISCSI t{};
  t.PortalCount = 1;
  t.Portal[0].IPAddr.IPAddress[0] = 10;
  t.Portal[0].IPAddr.IPAddress[3] = static_cast<std::uint8_t>(i);
  t.Portal[0].PortNumber = 3260;
  std::snprintf(t.iSCSIName, sizeof t.iSCSIName, "iqn.2026-12.test:t%d", i);
  const auto* b = reinterpret_cast<const std::uint8_t*>(&t);
  return std::vector<std::uint8_t>(b, b + sizeof t);
}

TEST_F(Isns, TargetListAcrossAnswers) {
  std::vector<std::vector<std::uint8_t>> records;
  for (int i = 0; i < 40; ++i) records.push_back(target_record(i));
  // An answer holds up to 32 targets, and an empty one ends the list: 40 targets take answers of
  // 32, 8 and 0. With room for 35 the second answer is not stored even in part, so 32 remain after
  // two requests. A claimed count of 1000 is cut to 32 per answer, so 64 entries are full after
  // two and the third does not fit.
  struct Case {
    const char* what;
    std::uint32_t capacity;
    std::optional<std::uint32_t> claim;
    SDMGT_STATUS want;
    std::uint32_t stored, requests;
  } cases[] = {
      {"two answers and an empty one", 40, {}, 0, 40, 3},
      {"the second answer does not fit", 35, {}, SDMGT_BUFFER_TOO_SMALL, 32, 2},
      {"a count past the answer's 32 targets", 64, 1000, SDMGT_BUFFER_TOO_SMALL, 64, 3},
  };
  for (Road r : {Road::mailbox, Road::library}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name_of(r)) + ": " + c.what);
      road(kGen2, r);
      IscsiSessions::reset();
      IscsiSessions::set_isns_targets(kGen2Fn, records, c.claim);
      // Exactly the room asked for, so the sanitizer sees a write past it.
      std::vector<ISNSTARGETISCSI> out(c.capacity);
      std::uint32_t count = 99;
      EXPECT_EQ(SDGetAlliSNSDiscoveredTargets(kGen2, &count, out.data(),
                                              static_cast<std::uint32_t>(out.size() * sizeof out[0])),
                c.want);
      EXPECT_EQ(count, c.stored);
      if (!c.claim)
        for (std::uint32_t i = 0; i < count; ++i) {
          // Names are compared just for the cases without a claim: the claimed count stores 64
          // entries, more than the 40 records given.
          EXPECT_EQ(std::string(out[i].iSCSIName), "iqn.2026-12.test:t" + std::to_string(i));
          EXPECT_EQ(out[i].Portal[0].IPAddr.IPAddress[3], i);
        }
      const auto sent = r == Road::library ? ild_calls("ILDGetISNSDiscoveredTargetsV1").size() : requests(0x03, 8).size();
      EXPECT_EQ(sent, c.requests);
    }
  }
  road(kGen2, Road::mailbox);
  IscsiDriver::set_fault(0x03, 8, {.status = 9});
  std::vector<ISNSTARGETISCSI> out(4);
  std::uint32_t count = 99;
  EXPECT_NE(SDGetAlliSNSDiscoveredTargets(kGen2, &count, out.data(), 4 * sizeof out[0]), 0u);
  // The 99 from before must be replaced by 0 on failure, so a caller that ignores the status finds
  // no targets.
  EXPECT_EQ(count, 0u);
  IscsiDriver::reset_faults();
  EXPECT_EQ(SDGetAlliSNSDiscoveredTargets(kGen2, nullptr, out.data(), 4 * sizeof out[0]), SDMGT_INVALID_PARAMETER);
}

}  // namespace

// ---- The targets in the server's own answers, or one entry per portal ----

using IsnsTextTarget = IscsiSessions::IsnsTextTarget;

IsnsTextTarget text_target(const std::string& name, std::initializer_list<std::uint8_t> last_octets) {
  IsnsTextTarget t;
  t.name = name;
  for (std::uint8_t o : last_octets) t.portals.push_back({{10, 0, 0, o}, static_cast<std::uint16_t>(3200 + o)});
  return t;
}

class IsnsV2 : public Isns {
 protected:
  // Two targets of three and two portals, one answer each.
  static void two_targets() {
    IscsiSessions::set_isns_texts(kGen2Fn, {IscsiSessions::isns_query_answer(text_target("iqn.t:a", {1, 2, 3})),
                                            IscsiSessions::isns_query_answer(text_target("iqn.t:b", {4, 5}))});
  }
  // The same read leaves its trace in a different log on each road: as a library call, or as
  // driver request 0x03 with sub-code 15.
  static std::size_t text_reads(Road r) {
    return r == Road::library ? ild_calls("ILDGetISNSTargetBuffer").size() : requests(0x03, 15).size();
  }
  static std::size_t list_reads(Road r) {
    return r == Road::library ? ild_calls("ILDGetISNSDiscoveredTargetsV1").size() : requests(0x03, 8).size();
  }
  // A record of the list form with `portals` portals.
  static std::vector<std::uint8_t> list_record(int i, std::uint32_t portals) {
    std::vector<std::uint8_t> rec = target_record(i);
    DRVR_ISNS_TARGET_ISCSI t;
    // The record is a plain byte vector, so it is copied into a struct and back rather than
    // accessed through a cast pointer.
    std::memcpy(&t, rec.data(), sizeof t);
    t.PortalCount = portals;
    // All four portals get a port even when PortalCount is lower, so an entry taken from past the
    // count would carry a port of its own and stand out.
    for (std::uint32_t p = 0; p < 4; ++p) t.Portal[p].PortNumber = static_cast<std::uint16_t>(3260 + p);
    std::memcpy(rec.data(), &t, sizeof t);
    return rec;
  }
};

TEST_F(IsnsV2, ServerAnswersGiveOneEntryPerPortal) {
  struct Case {
    std::uint32_t room;
    SDMGT_STATUS want;
  } cases[] = {{5, 0}, {8, 0}, {2, SDMGT_BUFFER_TOO_SMALL}, {1, SDMGT_BUFFER_TOO_SMALL}};
  for (Road r : {Road::mailbox, Road::library}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name_of(r)) + " room " + std::to_string(c.room));
      road(kGen2, r);
      IscsiSessions::reset();
      // -1 means not yet known, which makes the call try the server's own answers first. The value
      // lives in the device table and would otherwise carry over from an earlier pass.
      globalDevice[kGen2].iSNS_V2_Supported = -1;
      two_targets();
      // Exactly the room given, so the sanitizer sees a write past it.
      std::vector<ISNSTARGETISCSI> out(c.room);
      std::uint32_t count = 99;
      EXPECT_EQ(SDGetAlliSNSDiscoveredTargets_V2(kGen2, &count, out.data(),
                                                 static_cast<std::uint32_t>(out.size() * sizeof(ISNSTARGETISCSI))),
                c.want);
      // The count is the total found, 5, even with room for one entry. The older list call
      // differs: it reports what it stored.
      EXPECT_EQ(count, 5u);
      const std::vector<std::pair<std::string, std::uint8_t>> want = {
          {"iqn.t:a", 1}, {"iqn.t:a", 2}, {"iqn.t:a", 3}, {"iqn.t:b", 4}, {"iqn.t:b", 5}};
      // Both bounds are needed: with room for 2 the expected list is longer, and with room for 8
      // three entries stay unused.
      for (std::size_t i = 0; i < out.size() && i < want.size(); ++i) {
        EXPECT_EQ(std::string(out[i].iSCSIName), want[i].first);
        EXPECT_EQ(out[i].PortalCount, 1u);
        EXPECT_EQ(out[i].Portal[0].IPAddr.IPAddress[3], want[i].second);
        EXPECT_EQ(out[i].Portal[0].PortNumber, 3200 + want[i].second);
      }
      // Two answers and the empty one; the list form is never asked.
      EXPECT_EQ(text_reads(r), 3u);
      EXPECT_EQ(list_reads(r), 0u);
    }
  }
}

TEST_F(IsnsV2, ServerAnswerFailures) {
  road(kGen2, Road::mailbox);
  globalDevice[kGen2].iSNS_V2_Supported = -1;
  std::vector<ISNSTARGETISCSI> out(4);
  const auto bytes = static_cast<std::uint32_t>(out.size() * sizeof(ISNSTARGETISCSI));
  std::uint32_t count = 99;

  // iSNS not enabled: no targets, and not a failure.
  two_targets();
  IscsiDriver::set_fault(0x03, 15, {.status = 26});
  EXPECT_EQ(SDGetAlliSNSDiscoveredTargets_V2(kGen2, &count, out.data(), bytes), 0u);
  EXPECT_EQ(count, 0u);
  // Status 26 does not settle whether the port has this form, so the question stays open for the
  // next call.
  EXPECT_EQ(globalDevice[kGen2].iSNS_V2_Supported, -1);
  IscsiDriver::reset_faults();

  // An answer that is not a query answer ends the call with the parser's verdict.
  IscsiSessions::IsnsTextTarget t = text_target("iqn.t:a", {1});
  std::vector<std::uint8_t> bad = IscsiSessions::isns_query_answer(t);
  bad[3] = 0x01;  // another function
  // The good answer comes first, so a count of 0 shows that targets already found are dropped when
  // a later answer cannot be parsed.
  IscsiSessions::set_isns_texts(kGen2Fn, {IscsiSessions::isns_query_answer(t), bad});
  count = 99;
  EXPECT_EQ(SDGetAlliSNSDiscoveredTargets_V2(kGen2, &count, out.data(), bytes), 0xFFFFFFFFu);
  EXPECT_EQ(count, 0u);

  // A failed later read: nothing found.
  two_targets();
  // .after = 1 lets the first read through and fails the second.
  IscsiDriver::set_fault(0x03, 15, {.after = 1, .status = 9});
  count = 99;
  EXPECT_NE(SDGetAlliSNSDiscoveredTargets_V2(kGen2, &count, out.data(), bytes), 0u);
  EXPECT_EQ(count, 0u);
  IscsiDriver::reset_faults();
  EXPECT_EQ(SDGetAlliSNSDiscoveredTargets_V2(kGen2, nullptr, out.data(), bytes), SDMGT_INVALID_PARAMETER);
}

TEST_F(IsnsV2, WithoutServerAnswersThePortalsOfTheList) {
  for (Road r : {Road::mailbox, Road::library}) {
    SCOPED_TRACE(name_of(r));
    road(kGen2, r);
    IscsiSessions::reset();
    // The server form fails: the port is taken not to have it from then on.
    if (r == Road::library)
      zvsim::Faults::set(zvsim::Request{"ild", "ILDGetISNSTargetBuffer"}, {.status = 9});
    else
      IscsiDriver::set_fault(0x03, 15, {.status = 9});
    globalDevice[kGen2].iSNS_V2_Supported = -1;
    std::vector<std::vector<std::uint8_t>> records;
    for (int i = 0; i < 34; ++i) records.push_back(list_record(i, i % 3));  // 0, 1 or 2 portals; 33 pairs
    IscsiSessions::set_isns_targets(kGen2Fn, records);
    // There is room for 20 of the 33 pairs; the count below still has to give all 33.
    std::vector<ISNSTARGETISCSI> out(20);
    std::uint32_t count = 99;
    EXPECT_EQ(SDGetAlliSNSDiscoveredTargets_V2(kGen2, &count, out.data(),
                                               static_cast<std::uint32_t>(out.size() * sizeof(ISNSTARGETISCSI))),
              SDMGT_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 33u);
    EXPECT_EQ(globalDevice[kGen2].iSNS_V2_Supported, 0);
    // Target 1 has one portal, target 2 two, target 4 one...
    EXPECT_EQ(std::string(out[0].iSCSIName), "iqn.2026-12.test:t1");
    // Target 0 has no portal and so no entry, which is why target 1 comes first. Target 2 fills
    // entries 1 and 2, with ports 3260 and 3261.
    EXPECT_EQ(std::string(out[1].iSCSIName), "iqn.2026-12.test:t2");
    EXPECT_EQ(out[1].Portal[0].PortNumber, 3260);
    EXPECT_EQ(out[2].Portal[0].PortNumber, 3261);
    EXPECT_EQ(std::string(out[3].iSCSIName), "iqn.2026-12.test:t4");
    // The 34 targets come as answers of 32, 2 and none.
    EXPECT_EQ(list_reads(r), 3u);
    // Every list request is followed by its pause.
    EXPECT_EQ(clock_.sleeps, std::vector<std::uint64_t>(3, 10));
    // The next call goes to the list at once.
    clear_logs();
    // The result of this call does not matter; the test looks at which requests it makes.
    count = 0;
    SDGetAlliSNSDiscoveredTargets_V2(kGen2, &count, out.data(), static_cast<std::uint32_t>(out.size() * sizeof out[0]));
    EXPECT_EQ(text_reads(r), 0u);
    // The library road's fault and the mailbox road's fault are kept in different places, so both
    // are reset whichever road ran.
    zvsim::Faults::reset();
    IscsiDriver::reset_faults();
  }
}

TEST_F(IsnsV2, ServerAnswersThatNeverEndAreLeft) {
  IsnsTextTarget bare;
  bare.name = "iqn.t:bare";
  struct Case {
    const char* what;
    IsnsTextTarget target;
    // Each answer brings one target, so reads equal targets: the 513th goes past the limit of 512,
    // and the 11th past the ten allowed without a portal.
    std::size_t reads;
  } cases[] = {
      // As the list form: past 512 targets, or past ten without a portal.
      {"a target again and again", text_target("iqn.t:a", {1}), 513},
      {"targets without portals", bare, 11},
  };
  for (Road r : {Road::mailbox, Road::library}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name_of(r)) + " " + c.what);
      road(kGen2, r);
      IscsiSessions::reset();
      clear_logs();
      globalDevice[kGen2].iSNS_V2_Supported = -1;
      // The same answer a thousand times: never followed to its end.
      IscsiSessions::set_isns_texts(kGen2Fn, {IscsiSessions::isns_query_answer(c.target)}, 1000);
      std::vector<ISNSTARGETISCSI> out(4);
      std::uint32_t count = 0;
      // The buffer of 4 overflows long before the limit in the first case, yet giving up is what
      // gets reported, not "buffer too small".
      EXPECT_EQ(SDGetAlliSNSDiscoveredTargets_V2(kGen2, &count, out.data(),
                                                 static_cast<std::uint32_t>(out.size() * sizeof(ISNSTARGETISCSI))),
                SDMGT_UNKNOWN);
      EXPECT_EQ(text_reads(r), c.reads);
    }
  }
}

TEST_F(IsnsV2, AListThatNeverEndsIsLeft) {
  // Sixteen answers of 32 make exactly 512 targets, which is still allowed; the seventeenth goes
  // past. Without portals the first answer alone brings 32 targets, well over ten, so one read is
  // enough to stop.
  struct Case {
    const char* what;
    int records;
    std::uint32_t portals;
    std::optional<std::uint32_t> claim;
    std::size_t reads;
  } cases[] = {
      // A count that keeps saying 32 walks past 512 targets.
      {"a count that never drops", 40, 1, 32, 17},
      // Past ten targets without a single portal.
      {"targets without portals", 40, 0, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    road(kGen2, Road::mailbox);
    IscsiSessions::reset();
    // 0 marks the port as lacking the server's own answers, so the call goes straight to the list
    // and its limits can be tested by themselves.
    globalDevice[kGen2].iSNS_V2_Supported = 0;
    std::vector<std::vector<std::uint8_t>> records;
    for (int i = 0; i < c.records; ++i) records.push_back(list_record(i, c.portals));
    IscsiSessions::set_isns_targets(kGen2Fn, records, c.claim);
    std::vector<ISNSTARGETISCSI> out(4);
    std::uint32_t count = 0;
    EXPECT_EQ(SDGetAlliSNSDiscoveredTargets_V2(kGen2, &count, out.data(),
                                               static_cast<std::uint32_t>(out.size() * sizeof(ISNSTARGETISCSI))),
              SDMGT_UNKNOWN);
    EXPECT_EQ(requests(0x03, 8).size(), c.reads);
  }
}
