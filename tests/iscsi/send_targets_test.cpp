// SendTargets discovery of one portal: the probe, the temporary slot and
// entry, the login wait, the Text Request rounds and their answers, and the
// logout after the login on every path; on the driver's pass-through and on
// the low-level library.
#include <cstring>
#include <string>
#include <vector>

#include "roads.h"
#include "sddiscovery.h"

namespace {

using namespace iscsitest;
using zvsim::IscsiDriver;
using zvsim::IscsiSessions;

constexpr std::uint32_t kForever = IscsiSessions::kForever;

ISCSIIPADDR portal() {
  ISCSIIPADDR a{};
  a.IPAddress[0] = 10, a.IPAddress[3] = 99;
  return a;
}

Json target(const std::string& name, const std::string& address, int port = 3260, int type = 0) {
  return {{"name", name}, {"address", address}, {"port", port}, {"type", type}};
}

class SendTargetsApi : public Roads {
 protected:
  void SetUp() override {
    Roads::SetUp();
    targets_ = Json::array({target("iqn.2026-12.test:a", "10.0.0.5"), target("iqn.2026-12.test:b", "10.0.0.6", 3261),
                            target("iqn.2026-12.test:c", "10.0.0.7")});
    older_ports_ = {port("02:5a:1e:00:40:00", 0, "zva4022"),
                    port("02:5a:1e:00:40:01", 1, "zva4022").set("send_targets", targets_)};
    use_host(port("02:5a:1e:00:82:00", 0).set("send_targets", targets_), port("02:5a:1e:00:82:01", 1));
    for (const std::string& fn : {kGen2Fn, kOlderFn}) {
      IscsiSessions::set_default_ddb(fn, false, zvsim::fixtures::DdbEntry().port(3260).bytes());
      IscsiSessions::set_login_reads(fn, 0);
    }
  }

  // The entry the call wrote to a slot, as the API reads it.
  static DEVICEENTRYISCSI written(SDMGT_HANDLE d, const std::string& fn, std::uint32_t slot) {
    std::vector<std::uint8_t> e = IscsiSessions::entry(fn, slot);
    e.resize(512);
    DEVICEENTRYISCSI rec{};
    translatePassthruDDB(d, 1, &rec, e.data(), 0);
    return rec;
  }
  static std::vector<std::uint16_t> logged_out(const std::string& fn) {
    std::vector<std::uint16_t> out;
    for (const auto& l : IscsiSessions::logouts(fn)) out.push_back(static_cast<std::uint16_t>(l[0] | l[1] << 8));
    return out;
  }
  // No flash slot or raw flash was written.
  static void no_flash_writes() {
    EXPECT_TRUE(writes_of(0x8A).empty());
    EXPECT_TRUE(writes_of(0x8E).empty());
  }

  Json targets_;
};

TEST_F(SendTargetsApi, ProbeAsksWhetherTheExchangeIsThere) {
  std::uint32_t n = 4;
  road(kGen2, Road::mailbox);
  EXPECT_EQ(SDSetSendTarget(kGen2, portal(), 0, 0, nullptr, &n), 0u);
  EXPECT_EQ(IscsiSessions::send_targets_probes(kGen2Fn), 1u);
  EXPECT_EQ(n, 0u);
  IscsiSessions::set_send_targets_exchange(kGen2Fn, {.probe_status = 12});
  EXPECT_EQ(SDSetSendTarget(kGen2, portal(), 0, 0, nullptr, &n), SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_TRUE(IscsiSessions::send_targets_requests(kGen2Fn).empty());
  EXPECT_TRUE(IscsiSessions::entry(kGen2Fn, 511).empty());

  // The library answers the probe itself, without a call into it.
  road(kGen2, Road::library);
  EXPECT_EQ(SDSetSendTarget(kGen2, portal(), 0, 0, nullptr, &n), 0u);
  EXPECT_TRUE(ild_calls("ILDSetInteractiveSendTarget").empty());

  EXPECT_EQ(SDSetSendTarget(kGen2, portal(), 0, 0, nullptr, nullptr), SDMGT_INVALID_PARAMETER);
}

// The library's answer to the probe promises a discovery: without its
// feature bit for target writes (while its masks count), or without the
// entry point, the answer is no, and the caller says the port cannot.
TEST_F(SendTargetsApi, TheLibraryRoadsProbeAnswersNoWhereADiscoveryWouldFail) {
  ild_ = {{"mask_active", 1}, {"supported1", 0xFFFFFFFF & ~0x20u}};
  use_host(port("02:5a:1e:00:82:00", 0).set("send_targets", targets_), port("02:5a:1e:00:82:01", 1));
  road(kGen2, Road::library);
  std::uint32_t n = 4;
  EXPECT_EQ(SDSetSendTarget(kGen2, portal(), 0, 0, nullptr, &n), SDMGT_COMMAND_NOT_SUPPORTED);
  std::vector<DISCTARGETISCSI> out(4);
  n = 4;
  EXPECT_EQ(SDSetSendTarget(kGen2, portal(), 0, 0, out.data(), &n), SDMGT_COMMAND_NOT_SUPPORTED);
  EXPECT_TRUE(ild_calls("ILDSetInteractiveSendTarget").empty());
  // The bit there, the entry point not: the library cannot be asked.
  g_DriverMaskActive = 0;
  g_DRVAPILIB_ptrs[ildif::kSlot_ILDSetInteractiveSendTarget] = nullptr;
  n = 4;
  EXPECT_EQ(SDSetSendTarget(kGen2, portal(), 0, 0, nullptr, &n), isdm::kIldNotSupported);
}

TEST_F(SendTargetsApi, TheFirstFreeOfFiveTemporarySlots) {
  struct Case {
    SDMGT_HANDLE device;
    std::string fn;
    std::uint32_t first;
    std::uint32_t busy;
  } cases[] = {{kGen2, kGen2Fn, 511, 0}, {kGen2, kGen2Fn, 511, 3}, {kGen2, kGen2Fn, 511, 5},
               {kOlder, kOlderFn, 255, 1}, {kOlder, kOlderFn, 255, 5}};
  for (Road r : {Road::mailbox, Road::library}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name_of(r)) + " " + c.fn + " busy " + std::to_string(c.busy));
      road(c.device, r);
      IscsiSessions::reset();
      IscsiSessions::set_default_ddb(c.fn, false, zvsim::fixtures::DdbEntry().port(3260).bytes());
      IscsiSessions::set_login_reads(c.fn, 0);
      for (std::uint32_t i = 0; i < c.busy; ++i)
        IscsiSessions::set_entry(c.fn, c.first - i, zvsim::fixtures::DdbEntry().bytes(), 4);
      std::vector<DISCTARGETISCSI> out(4);
      std::uint32_t n = 4;
      const SDMGT_STATUS rc = SDSetSendTarget(c.device, portal(), 0, 0, out.data(), &n);
      const std::uint32_t slot = c.first - c.busy;
      if (c.busy == 5) {
        // The slot below the five may be a caller's session: it is never taken.
        EXPECT_EQ(rc, SDMGT_DEVICE_NOT_READY);
        EXPECT_EQ(n, 0u);
        EXPECT_TRUE(IscsiSessions::entry(c.fn, slot).empty());
        EXPECT_TRUE(ild_calls("ILDSetInteractiveSendTarget").empty());
        EXPECT_TRUE(IscsiSessions::send_targets_requests(c.fn).empty());
        continue;
      }
      EXPECT_EQ(rc, 0u);
      EXPECT_EQ(n, 3u);
      if (r == Road::library) {
        const auto calls = ild_calls("ILDSetInteractiveSendTarget");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args[1], 4u * 304u);
        continue;
      }
      const auto sent = IscsiSessions::send_targets_requests(c.fn);
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0][64 + 8] | sent[0][64 + 9] << 8, slot);  // the IOCB names the slot
      const DEVICEENTRYISCSI e = written(c.device, c.fn, slot);
      EXPECT_EQ(e.Options & 0x0040, 0x0040);
      EXPECT_EQ(std::memcmp(e.EntryInfo.IPAddr.IPAddress, portal().IPAddress, 4), 0);
      EXPECT_EQ(logged_out(c.fn), std::vector<std::uint16_t>{static_cast<std::uint16_t>(slot)});
      no_flash_writes();
    }
  }
}

TEST_F(SendTargetsApi, TargetsAndTheirRoom) {
  struct Case {
    std::uint32_t room;
    std::uint16_t chap;
    std::uint32_t bidi;
    SDMGT_STATUS want;
    std::uint16_t want_chap;
  } cases[] = {
      {3, 0, 0, 0, 0},
      {2, 0, 0, SDMGT_BUFFER_TOO_SMALL, 0},
      // A CHAP index below the table's size goes to the session and every target.
      {3, 5, 1, 0, 5},
      // Not when the targets did not all fit.
      {2, 5, 1, SDMGT_BUFFER_TOO_SMALL, 0},
      // An index past the table is refused before any session: discovery
      // never runs without the CHAP the caller asked for.
      {3, 512, 1, SDMGT_INVALID_PARAMETER, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("room " + std::to_string(c.room) + " chap " + std::to_string(c.chap));
    road(kGen2, Road::mailbox);
    IscsiSessions::reset();
    IscsiSessions::set_default_ddb(kGen2Fn, false, zvsim::fixtures::DdbEntry().port(3260).bytes());
    IscsiSessions::set_login_reads(kGen2Fn, 0);
    // Exactly the room given: a write past it is the sanitizer's to see.
    std::vector<DISCTARGETISCSI> out(c.room);
    std::uint32_t n = c.room;
    EXPECT_EQ(SDSetSendTarget(kGen2, portal(), c.chap, c.bidi, out.data(), &n), c.want);
    if (c.want == SDMGT_INVALID_PARAMETER) {
      EXPECT_EQ(n, c.room);
      for (const DISCTARGETISCSI& t : out) EXPECT_STREQ(t.iSCSIName, "");
      EXPECT_TRUE(logged_out(kGen2Fn).empty());
      continue;
    }
    EXPECT_EQ(n, 3u);
    const char* names[] = {"iqn.2026-12.test:a", "iqn.2026-12.test:b", "iqn.2026-12.test:c"};
    for (std::uint32_t i = 0; i < c.room; ++i) {
      EXPECT_STREQ(out[i].iSCSIName, names[i]);
      EXPECT_EQ(out[i].IPAddr.IPAddress[3], 5 + i);
      EXPECT_EQ(out[i].portNumber, i == 1 ? 3261 : 3260);
      EXPECT_EQ(out[i].TargetPortalGroupID, 1);
      EXPECT_EQ(out[i].CHAPTableIndex, c.want_chap);
      EXPECT_EQ(out[i].bidiChap, c.want_chap != 0 ? 1 : 0);
    }
    const DEVICEENTRYISCSI e = written(kGen2, kGen2Fn, 511);
    const bool chap = c.chap != 0 && c.chap < 512;
    EXPECT_EQ(e.CHAPTableIndex, chap ? c.chap : 0);
    EXPECT_EQ(e.DeviceInfo.iSCSIOptions & 0x0090, chap ? 0x0090 : 0);
    EXPECT_EQ(logged_out(kGen2Fn).size(), 1u);
  }
}

TEST_F(SendTargetsApi, WaitsForTheLoginAndTheAnswer) {
  struct Case {
    const char* what;
    std::uint32_t login_reads, busy_polls;
    bool never_final;
    SDMGT_STATUS want;
    std::size_t requests;
    std::uint32_t round_bytes = 0;
  } cases[] = {
      {"logged in after three reads", 3, 0, false, 0, 1},
      {"answer after two busy polls", 0, 2, false, 0, 1},
      {"never logged in", kForever, 0, false, SDMGT_DEVICE_NOT_READY, 0},
      {"never complete", 0, kForever, false, SDMGT_UNKNOWN, 1},
      // Ended at the 256th round, or where the data passes 1 MiB: 65 rounds
      // of 16000 bytes are kept, the 66th is one too many.
      {"an answer that always continues", 0, 0, true, SDMGT_UNKNOWN, 256},
      {"an answer that always continues and grows", 0, 0, true, SDMGT_UNKNOWN, 66, 16000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    road(kGen2, Road::mailbox);
    IscsiSessions::reset();
    IscsiSessions::set_default_ddb(kGen2Fn, false, zvsim::fixtures::DdbEntry().port(3260).bytes());
    IscsiSessions::set_login_reads(kGen2Fn, c.login_reads);
    IscsiSessions::set_send_targets_exchange(kGen2Fn, {.busy_polls = c.busy_polls, .never_final = c.never_final, .round_bytes = c.round_bytes});
    std::vector<DISCTARGETISCSI> out(3);
    std::uint32_t n = 3;
    EXPECT_EQ(SDSetSendTarget(kGen2, portal(), 0, 0, out.data(), &n), c.want);
    EXPECT_EQ(n, c.want == 0 ? 3u : 0u);
    EXPECT_EQ(IscsiSessions::send_targets_request_count(kGen2Fn), c.requests);
    // Logged out once, whatever happened after the entry was written.
    EXPECT_EQ(logged_out(kGen2Fn), std::vector<std::uint16_t>{511});
    no_flash_writes();
    std::uint64_t login_wait = 0, status_wait = 0;
    for (std::uint64_t s : clock_.sleeps) (s == 200 ? login_wait : status_wait) += s;
    const std::uint32_t polls = c.login_reads == kForever ? 100 : c.login_reads;
    EXPECT_EQ(login_wait, 200u * polls);
    if (c.busy_polls == kForever) EXPECT_EQ(status_wait, 100u * 101);
    if (c.want == 0) EXPECT_EQ(status_wait, 100u * (1 + c.busy_polls));
  }
}

TEST_F(SendTargetsApi, AContinuedAnswerIsAskedForWithItsTags) {
  road(kGen2, Road::mailbox);
  // Three rounds split the texts mid-key.
  IscsiSessions::set_send_targets_exchange(kGen2Fn, {.rounds = 3});
  std::vector<DISCTARGETISCSI> out(3);
  std::uint32_t n = 3;
  ASSERT_EQ(SDSetSendTarget(kGen2, portal(), 0, 0, out.data(), &n), 0u);
  EXPECT_EQ(n, 3u);
  EXPECT_STREQ(out[2].iSCSIName, "iqn.2026-12.test:c");
  EXPECT_EQ(out[1].portNumber, 3261);
  const auto sent = IscsiSessions::send_targets_requests(kGen2Fn);
  ASSERT_EQ(sent.size(), 3u);
  auto u32 = [](const std::vector<std::uint8_t>& b, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
  };
  // The first: type, count, PDU length, IOCB, Text Request with its data.
  EXPECT_EQ(sent[0].size(), 196u);
  EXPECT_EQ(u32(sent[0], 0), 0x8D000000u);
  EXPECT_EQ(u32(sent[0], 8), 1u);
  EXPECT_EQ(u32(sent[0], 16), 64u);
  EXPECT_EQ(sent[0][64], 0x52);
  EXPECT_EQ(sent[0][64 + 12] | sent[0][64 + 13] << 8, 4608);
  EXPECT_EQ(sent[0][128], 0x44);
  EXPECT_EQ(u32(sent[0], 128 + 20), 0xFFFFFFFFu);
  EXPECT_STREQ(reinterpret_cast<const char*>(sent[0].data() + 176), "SendTargets=All");
  // The others: no data, the answer's tags carried back.
  for (std::size_t i = 1; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sent[i].size(), 180u);
    EXPECT_EQ(u32(sent[i], 16), 48u);
    EXPECT_EQ(sent[i][64 + 12] | sent[i][64 + 13] << 8, 4616);
    EXPECT_EQ(sent[i][128 + 7], 0);
    EXPECT_EQ(u32(sent[i], 128 + 16), 0u);
    EXPECT_EQ(u32(sent[i], 128 + 20), 0x5A000100u + i - 1);
  }
  EXPECT_EQ(logged_out(kGen2Fn), std::vector<std::uint16_t>{511});
}

// Entries the library hands without a valid address are no targets: they
// are neither kept nor counted, and take none of the caller's room.
TEST_F(SendTargetsApi, TheLibrarysEntriesWithoutAnAddressAreDropped) {
  targets_ = Json::array({target("iqn.2026-12.test:a", "10.0.0.5"), target("iqn.2026-12.test:odd", "10.0.0.6", 3260, 2),
                          target("iqn.2026-12.test:zero", "0.0.0.0"), target("iqn.2026-12.test:d", "10.0.0.8")});
  use_host(port("02:5a:1e:00:82:00", 0).set("send_targets", targets_), port("02:5a:1e:00:82:01", 1));
  struct Case {
    std::uint32_t room;
    SDMGT_STATUS want;
    std::uint32_t kept;
  } const cases[] = {
      {4, SDMGT_NONE, 2},
      // Room for the two targets, not for the library's four entries.
      {2, SDMGT_NONE, 2},
      {1, SDMGT_BUFFER_TOO_SMALL, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("room " + std::to_string(c.room));
    IscsiSessions::reset();
    IscsiSessions::set_default_ddb(kGen2Fn, false, zvsim::fixtures::DdbEntry().port(3260).bytes());
    road(kGen2, Road::library);
    std::vector<DISCTARGETISCSI> out(c.room + 1);
    std::memset(out.data(), 0xEE, out.size() * sizeof out[0]);
    std::uint32_t n = c.room;
    EXPECT_EQ(SDSetSendTarget(kGen2, portal(), 5, 1, out.data(), &n), c.want);
    EXPECT_EQ(n, 2u) << "the targets found, the dropped entries not among them";
    const char* names[] = {"iqn.2026-12.test:a", "iqn.2026-12.test:d"};
    for (std::uint32_t i = 0; i < c.kept; ++i)
      EXPECT_EQ(std::string(out[i].iSCSIName, strnlen(out[i].iSCSIName, sizeof out[i].iSCSIName)), names[i]);
    if (c.kept == 2) EXPECT_EQ(out[1].IPAddr.IPAddress[3], 8);
    EXPECT_EQ(static_cast<std::uint8_t>(out[c.kept].iSCSIName[0]), 0xEE);
    // The request names the slot and the portal's family, for a session of the library's own.
    EXPECT_FALSE(ild_calls("ILDSetInteractiveSendTarget").empty());
    EXPECT_TRUE(IscsiSessions::logouts(kGen2Fn).empty());
    no_flash_writes();
  }
}

// Each discovery portal answers the targets it offers and those every
// portal offers, on both roads.
TEST_F(SendTargetsApi, APortalAnswersItsOwnTargets) {
  auto at = [](const std::string& name, const std::string& address, const std::string& from) {
    Json t = target(name, address);
    t["portal"] = from;
    return t;
  };
  targets_ = Json::array({at("iqn.2026-12.test:near", "10.0.0.5", "10.0.0.99"),
                          at("iqn.2026-12.test:far", "10.0.0.6", "10.0.0.98"), target("iqn.2026-12.test:all", "10.0.0.7")});
  use_host(port("02:5a:1e:00:82:00", 0).set("send_targets", targets_), port("02:5a:1e:00:82:01", 1));
  struct Case {
    std::uint8_t last;  // of the portal 10.0.0.x
    std::vector<std::string> names;
  } cases[] = {{99, {"iqn.2026-12.test:near", "iqn.2026-12.test:all"}},
               {98, {"iqn.2026-12.test:far", "iqn.2026-12.test:all"}},
               {97, {"iqn.2026-12.test:all"}}};
  for (Road r : {Road::mailbox, Road::library}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name_of(r)) + " portal " + std::to_string(c.last));
      road(kGen2, r);
      IscsiSessions::reset();
      IscsiSessions::set_default_ddb(kGen2Fn, false, zvsim::fixtures::DdbEntry().port(3260).bytes());
      IscsiSessions::set_login_reads(kGen2Fn, 0);
      ISCSIIPADDR a = portal();
      a.IPAddress[1] = 0, a.IPAddress[2] = 0, a.IPAddress[3] = c.last;
      std::vector<DISCTARGETISCSI> out(4);
      std::uint32_t n = 4;
      ASSERT_EQ(SDSetSendTarget(kGen2, a, 0, 0, out.data(), &n), 0u);
      ASSERT_EQ(n, c.names.size());
      for (std::size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(out[i].iSCSIName, c.names[i]);
    }
  }
}

}  // namespace
