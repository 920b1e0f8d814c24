// The CHAP table through the API: the partial read's early stops and its
// walk, the whole-table reads and writes with their pieces, the stored
// state of empty entries, one entry by pass-through or in a Gen2 port's
// half of the CHAP region, the library road, and a trace that never holds
// a secret.
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "roads.h"
#include "tempdir.h"

namespace {

using namespace iscsitest;
using zvsim::IscsiDriver;
using zvsim::fixtures::ChapEntry;

constexpr std::uint32_t kEntry = 364;

class Chap : public Roads {
 protected:
  // An older port's table of 128 entries, the given ones in use.
  void table(std::initializer_list<std::uint32_t> in_use, std::uint16_t empty_cookie = 0) {
    std::vector<std::uint8_t> t(128 * kEntry, 0);
    for (std::uint32_t i = 0; i < 128; ++i) {
      t[i * kEntry + 362] = static_cast<std::uint8_t>(empty_cookie);
      t[i * kEntry + 363] = static_cast<std::uint8_t>(empty_cookie >> 8);
    }
    put_flash("ZV4022", kOlderChap, t);
    for (std::uint32_t i : in_use)
      put_flash("ZV4022", kOlderChap + i * kEntry,
                ChapEntry().name("user" + std::to_string(i)).secret("secret" + std::to_string(i)).in_use().bytes());
  }
  static std::vector<zvsim::IscsiRequestSeen> chap_reads() {
    std::vector<zvsim::IscsiRequestSeen> out;
    for (const auto& r : requests(0x10, 1))
      if (r.address >> 24 == 0x06) out.push_back(r);
    return out;
  }
};

CHAPENTRYISCSI api_entry(const std::string& name, const std::string& secret) {
  CHAPENTRYISCSI e{};
  std::memcpy(e.ChapName, name.data(), name.size());
  std::memcpy(e.ChapSecret, secret.data(), secret.size());
  e.ChapSecretLength = static_cast<std::uint8_t>(secret.size());
  return e;
}

TEST_F(Chap, PartialReadStopsAndWalks) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> in_use;
    std::uint32_t mask2;
    std::int32_t model;
    std::uint16_t empty_cookie;
    SDMGT_STATUS rc;
    std::uint32_t count;
    std::size_t reads;
  } cases[] = {
      // Every chunk of the port's table is read, empty ones too; the walk
      // ends at the last entry in use.
      {"10 and 20", {10, 20}, 0, isdm::kModel4022, 0, 0, 21, 4},
      // An entry in use at 4 or below is not counted by the walk's end test.
      {"2 and 20", {2, 20}, 0, isdm::kModel4022, 0, 0, 128, 4},
      {"none", {}, 0, isdm::kModel4022, 0, 0, 0, 4},
      // Behind two empty chunks: still found.
      {"70 alone", {70}, 0, isdm::kModel4022, 0, 0, 71, 4},
      {"3 and 100", {3, 100}, 0, isdm::kModel4022, 0, 0, 128, 4},
      {"none, full read", {}, 0x10, isdm::kModel4022, 0, 0, 128, 4},
      {"4010 table never converted", {6, 40}, 0, isdm::kModel4010, 0, SDMGT_CHAP_NOT_UPDATED, 41, 4},
      {"4010 table converted", {6, 40}, 0, isdm::kModel4010, 0xFFEE, 0, 41, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    table({}, c.empty_cookie);
    for (std::uint32_t i : c.in_use)
      put_flash("ZV4022", kOlderChap + i * kEntry,
                ChapEntry().name("user" + std::to_string(i)).secret("s").in_use().bytes());
    globalDevice[kOlder].hbaModel = c.model;
    road(kOlder, Road::mailbox);
    g_ISDApiFeatures.FeatureMask2 = c.mask2;
    std::vector<CHAPENTRYISCSI> out(128);
    std::uint32_t count = 0;
    EXPECT_EQ(SDGetCHAPTableMod(kOlder, out.data(), &count), c.rc);
    EXPECT_EQ(count, c.count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const bool used = std::find(c.in_use.begin(), c.in_use.end(), i) != c.in_use.end();
      EXPECT_EQ(out[i].ChapName[0] != 0, used) << i;
    }
    const auto reads = chap_reads();
    ASSERT_EQ(reads.size(), c.reads);
    for (std::size_t k = 0; k < reads.size(); ++k) {
      EXPECT_EQ(reads[k].address, 0x06000000u + static_cast<std::uint32_t>(k) * 32 * kEntry);
      EXPECT_EQ(reads[k].data_length, 32 * kEntry);
    }
    EXPECT_EQ(clock_.sleeps.size(), c.reads - 1);
  }
  globalDevice[kOlder].hbaModel = isdm::kModel4022;
  // Asked for 2: the read stops in the chunk that found them.
  table({1, 3, 50});
  road(kOlder, Road::mailbox);
  std::vector<CHAPENTRYISCSI> out(128);
  std::uint32_t count = 2;
  ASSERT_EQ(SDGetCHAPTableMod(kOlder, out.data(), &count), 0u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(chap_reads().size(), 1u);
  // A failing read: its status.
  IscsiDriver::set_fault(0x10, 1, {.after = 1, .status = 9});
  count = 0;
  EXPECT_EQ(SDGetCHAPTableMod(kOlder, out.data(), &count), SDMGT_DEV_NOT_FOUND);
  IscsiDriver::reset_faults();
  EXPECT_EQ(SDGetCHAPTableMod(kOlder, nullptr, &count), SDMGT_INVALID_PARAMETER);
}

TEST_F(Chap, WholeTableReadsAndCount) {
  table({0, 7, 100, 127});
  road(kOlder, Road::mailbox);
  std::uint32_t n = 0;
  ASSERT_EQ(SDGetCHAPEntryNum(kOlder, &n), 0u);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(chap_reads().size(), 4u);
  std::vector<CHAPENTRYISCSI> out(4);
  std::uint32_t count = 3;
  ASSERT_EQ(SDGetCHAPTable(kOlder, out.data(), &count), 0u);
  EXPECT_EQ(count, 3u);
  EXPECT_STREQ(reinterpret_cast<const char*>(out[2].ChapName), "user100");
  count = 129;
  EXPECT_EQ(SDGetCHAPTable(kOlder, out.data(), &count), SDMGT_INVALID_PARAMETER);
  IscsiDriver::set_fault(0x10, 1, {.after = 2, .status = 9});
  count = 4;
  EXPECT_EQ(SDGetCHAPTable(kOlder, out.data(), &count), SDMGT_DEV_NOT_FOUND);
}

TEST_F(Chap, TableWriteInFourPieces) {
  table({3, 4, 5, 90});
  road(kOlder, Road::mailbox);
  std::vector<CHAPENTRYISCSI> in = {api_entry("", "initiator-secret"), api_entry("", ""), api_entry("alice", "pw")};
  std::uint32_t count = 3;
  ASSERT_EQ(SDSetCHAPTable(kOlder, in.data(), &count), 0u);
  const auto writes = writes_of(0x06);
  ASSERT_EQ(writes.size(), 4u);
  const std::uint32_t options[] = {1, 0, 0, 2};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(writes[k].options, options[k]);
    EXPECT_EQ(writes[k].address, 0x06000000u + static_cast<std::uint32_t>(k) * 32 * kEntry);
    EXPECT_EQ(writes[k].data_length, 32 * kEntry);
  }
  const auto t = flash("ZV4022", kOlderChap, 128 * kEntry);
  auto cookie = [&](std::uint32_t i) { return t[i * kEntry + 362] | t[i * kEntry + 363] << 8; };
  EXPECT_EQ(cookie(0), 0x4092);  // the initiator's own secret, nameless
  EXPECT_EQ(cookie(1), 0xFFEE);  // written empty
  EXPECT_EQ(cookie(2), 0x4092);
  for (std::uint32_t i = 3; i < 128; ++i) {
    EXPECT_EQ(cookie(i), 0) << i;  // past the count: zero, not written empty
    EXPECT_EQ(t[i * kEntry + 104], 0) << i;
  }
  // The plain form has no such rule for entry 0.
  ASSERT_EQ(SDSetCHAPTableMod(kOlder, in.data(), &count), 0u);
  EXPECT_EQ(flash("ZV4022", kOlderChap + 362, 2), (std::vector<std::uint8_t>{0xEE, 0xFF}));

  // What the first entry and the count may not be.
  struct Refused {
    const char* what;
    CHAPENTRYISCSI first;
    std::uint32_t count;
  } refused[] = {
      {"secret too long", [] { auto e = api_entry("bob", "x"); e.ChapSecretLength = 101; return e; }(), 1},
      {"name without an end", [] { CHAPENTRYISCSI e{}; std::memset(e.ChapName, 'n', sizeof e.ChapName); return e; }(), 1},
      {"more than the table", api_entry("bob", "x"), 129},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.what);
    clear_logs();
    std::vector<CHAPENTRYISCSI> one(130, r.first);
    std::uint32_t n = r.count;
    EXPECT_EQ(SDSetCHAPTable(kOlder, one.data(), &n), SDMGT_INVALID_PARAMETER);
    EXPECT_TRUE(writes_of(0x06).empty());
  }
  // A failed piece ends the write and is what the caller hears: the pieces
  // after it would close a table whose earlier part never arrived.
  for (std::uint32_t failing = 0; failing < 4; ++failing) {
    SCOPED_TRACE(failing);
    table({});
    clear_logs();
    IscsiDriver::reset_faults();
    IscsiDriver::set_fault(0x11, 1, {.status = 9, .address = 0x06000000u + failing * 32 * kEntry});
    count = 3;
    EXPECT_EQ(SDSetCHAPTable(kOlder, in.data(), &count), SDMGT_DEV_NOT_FOUND);
    EXPECT_EQ(writes_of(0x06).size(), failing + 1);
    if (failing == 0) EXPECT_EQ(flash("ZV4022", kOlderChap, kEntry), std::vector<std::uint8_t>(kEntry, 0));
  }
}

// One entry goes as a first and a last piece: after a failed first piece the
// last is not sent and the slot keeps what it held.
TEST_F(Chap, AFailedFirstPieceStoresNoEntry) {
  table({});
  road(kOlder, Road::mailbox);
  clear_logs();
  IscsiDriver::set_fault(0x11, 1, {.status = 9, .address = 0x06000000u + 9 * kEntry, .times = 1});
  CHAPENTRYISCSI e = api_entry("carol", "pw9");
  EXPECT_EQ(SDSetCHAPTableEntry(kOlder, &e, 9), SDMGT_DEV_NOT_FOUND);
  EXPECT_EQ(writes_of(0x06).size(), 1u);
  EXPECT_EQ(flash("ZV4022", kOlderChap + 9 * kEntry, kEntry), std::vector<std::uint8_t>(kEntry, 0));
  // The same write again, the driver well: both pieces, the entry stored.
  clear_logs();
  ASSERT_EQ(SDSetCHAPTableEntry(kOlder, &e, 9), 0u);
  EXPECT_EQ(writes_of(0x06).size(), 2u);
  CHAPENTRYISCSI back{};
  ASSERT_EQ(SDGetCHAPTableEntry(kOlder, &back, 9), 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(back.ChapName), "carol");
}

TEST_F(Chap, OneEntryByPortAndRoute) {
  struct Case {
    const char* what;
    SDMGT_HANDLE device;
    std::uint32_t mask2;
    const char* serial;
    std::uint32_t at;  // where entry 9 lands
    std::size_t passthru_writes;
  } cases[] = {
      {"older port: first and last piece", kOlder, 0, "ZV4022", kOlderChap + 9 * kEntry, 2},
      {"Gen2 port 0 in the region", kGen2, 0, "ZVGEN2", kGen2Chap + 9 * kEntry, 0},
      {"Gen2 port 1 in the region's second half", kGen2b, 0, "ZVGEN2", kGen2bChap + 9 * kEntry, 0},
      {"Gen2 port 1 by the pass-through", kGen2b, 0x80, "ZVGEN2", kGen2bChap + 9 * kEntry, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_flash(c.serial, c.at, std::vector<std::uint8_t>(kEntry, 0));
    road(c.device, Road::mailbox);
    g_ISDApiFeatures.FeatureMask2 = c.mask2;
    CHAPENTRYISCSI e = api_entry("carol", "pw9");
    ASSERT_EQ(SDSetCHAPTableEntry(c.device, &e, 9), 0u);
    const auto stored = flash(c.serial, c.at, kEntry);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.data() + 104)), "carol");
    EXPECT_EQ(stored[362] | stored[363] << 8, 0x4092);
    const auto writes = writes_of(0x06);
    ASSERT_EQ(writes.size(), c.passthru_writes);
    if (!writes.empty()) {
      EXPECT_EQ(writes[0].options, 1u);
      EXPECT_EQ(writes[1].options, 2u);
    }
    CHAPENTRYISCSI back{};
    ASSERT_EQ(SDGetCHAPTableEntry(c.device, &back, 9), 0u);
    EXPECT_EQ(std::memcmp(&back, &e, sizeof e), 0);
    // The partial read of the port's table finds it at 9.
    std::vector<CHAPENTRYISCSI> out(512);
    std::uint32_t count = 0;
    ASSERT_EQ(SDGetCHAPTableMod(c.device, out.data(), &count), 0u);
    EXPECT_EQ(count, 10u);
    EXPECT_STREQ(reinterpret_cast<const char*>(out[9].ChapName), "carol");
    put_flash(c.serial, c.at, std::vector<std::uint8_t>(kEntry, 0));
  }
  // Entry 0 with a secret and no name is the initiator's own.
  road(kOlder, Road::mailbox);
  CHAPENTRYISCSI own = api_entry("", "mine");
  ASSERT_EQ(SDSetCHAPTableEntry(kOlder, &own, 0), 0u);
  EXPECT_EQ(flash("ZV4022", kOlderChap + 362, 2), (std::vector<std::uint8_t>{0x92, 0x40}));
  ASSERT_EQ(SDSetCHAPTableEntry(kOlder, &own, 1), 0u);
  EXPECT_EQ(flash("ZV4022", kOlderChap + kEntry + 362, 2), (std::vector<std::uint8_t>{0xEE, 0xFF}));
  // One past the table, by either call.
  clear_logs();
  CHAPENTRYISCSI e = api_entry("dave", "x");
  EXPECT_EQ(SDSetCHAPTableEntry(kOlder, &e, 128), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(SDGetCHAPTableEntry(kOlder, &e, 128), SDMGT_INVALID_PARAMETER);
  e.ChapSecretLength = 101;
  EXPECT_EQ(SDSetCHAPTableEntry(kOlder, &e, 1), SDMGT_INVALID_PARAMETER);
  EXPECT_TRUE(IscsiDriver::requests().empty());
}

TEST_F(Chap, ASecondProcessReadsTheEntry) {
  road(kGen2b, Road::mailbox);
  CHAPENTRYISCSI e = api_entry("grace", "pw12");
  ASSERT_EQ(SDSetCHAPTableEntry(kGen2b, &e, 12), 0u);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    CHAPENTRYISCSI back{};
    const bool ok = SDGetCHAPTableEntry(kGen2b, &back, 12) == 0 && std::memcmp(&back, &e, sizeof e) == 0;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(Chap, LibraryRoad) {
  road(kOlder, Road::library);
  // The reads are refused before the access mutex is asked for: with no
  // access set they still say why.
  drop_access_set();
  std::vector<CHAPENTRYISCSI> out(128);
  std::uint32_t count = 0;
  EXPECT_EQ(SDGetCHAPTableMod(kOlder, out.data(), &count), SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION);
  EXPECT_EQ(SDGetCHAPTable(kOlder, out.data(), &count), SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION);
  EXPECT_EQ(SDGetCHAPTableEntry(kOlder, out.data(), 1), SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION);
  take_access_set();
  // Every write is followed by one reload of the library's table.
  CHAPENTRYISCSI e = api_entry("erin", "pw");
  ASSERT_EQ(SDSetCHAPTableEntry(kOlder, &e, 2), 0u);
  EXPECT_EQ(ild_calls("ILDRefreshCHAP").size(), 1u);
  count = 1;
  ASSERT_EQ(SDSetCHAPTable(kOlder, &e, &count), 0u);
  ASSERT_EQ(SDSetCHAPTableMod(kOlder, &e, &count), 0u);
  EXPECT_EQ(ild_calls("ILDRefreshCHAP").size(), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(flash("ZV4022", kOlderChap + 104, 8).data()), 4), "erin");
}

TEST_F(Chap, SecretsStayOutOfTheTrace) {
  zvtest::TempDir dir{"chaptrace"};
  const std::string path = dir.file("trace.log");
  ASSERT_EQ(SDEnableDebugTraceiSCSI(path.c_str(), nullptr, 0, 2048), 0);
  const std::string secret = "Zq7-very-private";
  table({});
  for (SDMGT_HANDLE d : {kOlder, kGen2b}) {
    road(d, Road::mailbox);
    CHAPENTRYISCSI e = api_entry("frank", secret);
    std::uint32_t count = 1;
    ASSERT_EQ(SDSetCHAPTable(d, &e, &count), 0u);
    ASSERT_EQ(SDSetCHAPTableEntry(d, &e, 5), 0u);
    std::vector<CHAPENTRYISCSI> out(512);
    count = 0;
    ASSERT_EQ(SDGetCHAPTableMod(d, out.data(), &count), 0u);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(out[5].ChapSecret)), secret);
    CHAPENTRYISCSI one{};
    ASSERT_EQ(SDGetCHAPTableEntry(d, &one, 5), 0u);
    count = 2;
    ASSERT_EQ(SDGetCHAPTable(d, out.data(), &count), 0u);
  }
  SDEnableDebugTraceiSCSI(nullptr, nullptr, 0, 0);
  std::ifstream f(path);
  std::stringstream text;
  text << f.rdbuf();
  ASSERT_FALSE(text.str().empty());
  EXPECT_EQ(text.str().find("Zq7"), std::string::npos);
  // Nor in hexadecimal.
  EXPECT_EQ(text.str().find("5a 71 37"), std::string::npos);
  EXPECT_EQ(text.str().find("5A713"), std::string::npos);
  EXPECT_EQ(text.str().find("5a713"), std::string::npos);
}

}  // namespace
