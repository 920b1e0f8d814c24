// The iSNS settings of a port: the record the firmware keeps, the checks of
// the port's own interface before a write, and the wait after it.
#include <cstring>

#include "roads.h"
#include "sddiscovery.h"

namespace {

using namespace iscsitest;
using zvsim::IscsiDriver;
using zvsim::IscsiSessions;
using zvsim::fixtures::ControlBlock;

constexpr std::size_t kIpv4StateAt = 86;
constexpr std::size_t kIpv6StatesAt = 546;

SDM_ISNS_CONFIG server(const std::uint8_t (&address)[4], std::uint16_t port) {
  SDM_ISNS_CONFIG cfg{};
  cfg.performiSNSDiscovery = 1;
  std::memcpy(cfg.ipAddr.IPAddress, address, 4);
  cfg.PortNumber = port;
  std::memcpy(cfg.initiatorName, "iqn.2026-12.test:host", 21);
  return cfg;
}

class Isns : public Roads {
 protected:
  // The port's operational block: 10.0.0.9/24 with the given address states.
  void port_states(std::uint8_t ipv4, std::uint8_t link_local = 0, std::uint8_t addr0 = 0) {
    std::vector<std::uint8_t> block = ControlBlock().address("10.0.0.9").subnet_mask("255.255.255.0").bytes();
    block[kIpv4StateAt] = ipv4;
    block[kIpv6StatesAt] = link_local;
    block[kIpv6StatesAt + 1] = addr0;
    IscsiSessions::set_ram_initfw(kGen2Fn, block);
  }
  static std::vector<std::vector<std::uint8_t>> writes() { return IscsiSessions::diag_requests(kGen2Fn, "isns_set"); }
};

TEST_F(Isns, ReadFillsTheSettingsAndSendsTheRequestFlags) {
  for (Road r : {Road::mailbox, Road::library}) {
    SCOPED_TRACE(name_of(r));
    road(kGen2, r);
    IscsiSessions::reset();
    std::vector<std::uint8_t> rec(288, 0);
    rec[0] = 1, rec[1] = 1, rec[2] = 0x22, rec[3] = 0x33;
    rec[4] = 10, rec[5] = 0, rec[6] = 0, rec[7] = 7, rec[8] = 0xEE;  // a fifth byte an IPv4 read ignores
    rec[24] = 0x85, rec[25] = 0x0C;                                    // 3205
    std::memset(rec.data() + 28, 'n', 224);                            // a name without terminator
    IscsiSessions::set_isns(kGen2Fn, rec);
    IscsiSessions::set_isns_response_flags(kGen2Fn, 0x44);
    SDM_ISNS_CONFIG cfg;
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
  IscsiDriver::set_fault(0x03, 7, {.status = 9});
  SDM_ISNS_CONFIG cfg{};
  EXPECT_NE(SDGet_iSNSDiscoveryConfig(kGen2, &cfg), 0u);
  IscsiDriver::reset_faults();
}

TEST_F(Isns, WriteBuildsTheRecordAndWaits) {
  struct Case {
    std::uint16_t port, want_port;
    std::uint8_t request_flags;
  } cases[] = {{0, 3205, 0}, {0xCCCC, 3205, 0x01}, {3300, 3300, 0x10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    road(kGen2, Road::mailbox);
    IscsiSessions::reset();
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
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent[0].data() + 28)), "iqn.2026-12.test:host");
    EXPECT_EQ(clock_.sleeps, std::vector<std::uint64_t>{10500});
  }
}

TEST_F(Isns, TheLibraryWritesWithoutAWait) {
  // Without the library's events-and-dumps feature its writes are refused,
  // and the refusal comes back unchanged.
  road(kGen2, Road::library);
  port_states(5);
  EXPECT_EQ(SDSet_iSNSDiscoveryConfig(kGen2, server({10, 0, 0, 20}, 0)), isdm::kIldNotSupported);
  EXPECT_TRUE(writes().empty());

  road(kGen2, Road::library, RARADAD_FEATURE_M1_DRVAPI_EVENTS_AND_DUMPS);
  EXPECT_EQ(SDSet_iSNSDiscoveryConfig(kGen2, server({10, 0, 0, 20}, 0)), 0u);
  ASSERT_EQ(writes().size(), 1u);
  EXPECT_EQ(writes()[0][24] | writes()[0][25] << 8, 3205);
  EXPECT_EQ(ild_calls("ILDSetISNSServer").size(), 1u);
  EXPECT_TRUE(requests(0x04, 5).empty());
  EXPECT_TRUE(clock_.sleeps.empty());
}

TEST_F(Isns, TheDriverThatAnswersAtOnceIsNotWaitedFor) {
  road(kGen2, Road::mailbox);
  port_states(5);
  IscsiSessions::set_isns_response_flags(kGen2Fn, 0x04);
  EXPECT_EQ(SDSet_iSNSDiscoveryConfig(kGen2, server({10, 0, 0, 20}, 0)), 0u);
  EXPECT_TRUE(clock_.sleeps.empty());
  EXPECT_EQ(writes().size(), 1u);

  // A refused write with the bit set goes once more, as first built.
  clear_logs();
  IscsiSessions::reset();
  port_states(5);
  IscsiSessions::set_isns_response_flags(kGen2Fn, 0x04);
  IscsiDriver::set_fault(0x04, 5, {.status = 9, .with_answer = true});
  EXPECT_NE(SDSet_iSNSDiscoveryConfig(kGen2, server({10, 0, 0, 20}, 0)), 0u);
  IscsiDriver::reset_faults();
  EXPECT_EQ(requests(0x04, 5).size(), 2u);
  const auto sent = writes();
  ASSERT_EQ(sent.size(), 2u);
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
    const bool outside = std::string(c.what).find("outside") != std::string::npos;
    SDM_ISNS_CONFIG cfg = server({10, 0, static_cast<std::uint8_t>(outside ? 1 : 0), c.last_octet}, 0);
    if (c.ipv6) {
      std::memset(cfg.ipAddr.IPAddress, 0, 16);
      cfg.ipAddr.IPAddress[15] = 1;
      cfg.ipAddr.Type = 1;
    }
    EXPECT_EQ(SDSet_iSNSDiscoveryConfig(kGen2, cfg), c.want);
    EXPECT_EQ(writes().size(), c.want == 0 ? 1u : 0u);
  }
  g_ISDApiFeatures.FeatureMask2 = 0;
}

// A target record of the list answer: its name and one portal.
std::vector<std::uint8_t> target_record(int i) {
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
  EXPECT_EQ(count, 0u);
  IscsiDriver::reset_faults();
  EXPECT_EQ(SDGetAlliSNSDiscoveredTargets(kGen2, nullptr, out.data(), 4 * sizeof out[0]), SDMGT_INVALID_PARAMETER);
}

}  // namespace
