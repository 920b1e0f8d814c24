// The send-target and discovered-target files: each port's block rewritten
// in place with every other line kept, the address and ISID texts both
// ways, the group headers, duplicates across groups, and the list rules.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "peers.h"
#include "targets/sendtarget_files.h"
#include "targets/tgt_ops.h"
#include "tcix/tcix_osdep.h"

namespace stfiles {

std::string config_path(const char* name) {
  char path[TCIX_PATH_SIZE] = {};
  OSS_get_config_file_path(".", name, path);
  return path;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void spit(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

ISCSIIPADDR v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  ISCSIIPADDR x{};
  x.IPAddress[0] = a;
  x.IPAddress[1] = b;
  x.IPAddress[2] = c;
  x.IPAddress[3] = d;
  return x;
}

class SendTargetFiles : public testing::Test {
 protected:
  void SetUp() override {
    tcixtest::reset_trace();
    const std::string path = config_path("sendTargets.cfg");
    dir_ = path.substr(0, path.rfind('/'));
    std::string made;
    for (std::size_t at = 1; at != std::string::npos; at = dir_.find('/', at + 1)) {
      made = dir_.substr(0, at);
      ::mkdir(made.c_str(), 0755);
    }
    ::mkdir(dir_.c_str(), 0755);
    ::unlink(send_path().c_str());
    ::unlink(disco_path().c_str());
    port_ = hbaEntry_t{};
    const std::uint8_t mac[6] = {0x02, 0x5a, 0x1e, 0xab, 0x00, 0x01};
    std::memcpy(port_.PortalInfo.MacAddr, mac, 6);
  }
  void TearDown() override {
    freeDiscoTargets(&port_);
    freeSendTargets(&port_);
    if (port_.TgtTbl != nullptr) {
      HBA_clearTgtTbl(port_.TgtTbl);
      tcix_CoreFree(port_.TgtTbl);
    }
  }
  static std::string send_path() { return config_path("sendTargets.cfg"); }
  static std::string disco_path() { return config_path("discoTargets.cfg"); }
  sendTarget_t* send(const ISCSIIPADDR& a, std::uint16_t chap = 0, int bidi = 0) {
    auto* s = static_cast<sendTarget_t*>(tcix_CoreZMalloc(sizeof(sendTarget_t)));
    s->IPAddr = a;
    s->chapIndex = chap;
    s->bidiChap = bidi;
    tcix::send_target_append(&port_, s);
    return s;
  }
  static DISCTARGETISCSI record(const std::string& name, const ISCSIIPADDR& a, std::uint8_t isid_last = 0) {
    DISCTARGETISCSI r{};
    std::snprintf(r.iSCSIName, sizeof r.iSCSIName, "%s", name.c_str());
    r.IPAddr = a;
    r.portNumber = 3260;
    r.TargetPortalGroupID = 1;
    r.InitiatorSessID[5] = isid_last;
    return r;
  }
  discoTargetGroup_t* group(sendTarget_t* from, const std::vector<DISCTARGETISCSI>& records) {
    auto* g = static_cast<discoTargetGroup_t*>(tcix_CoreZMalloc(sizeof(discoTargetGroup_t)));
    g->targets = static_cast<DISCTARGETISCSI*>(
        tcix_CoreZMalloc(static_cast<std::uint32_t>(records.size()) * sizeof(DISCTARGETISCSI)));
    for (std::size_t i = 0; i < records.size(); ++i) g->targets[i] = records[i];
    g->numTargets = g->numActive = static_cast<std::int32_t>(records.size());
    g->sendTarget = from;
    tcix::disco_group_append(&port_, g);
    return g;
  }
  static int groups(const hbaEntry_t& h) {
    int n = 0;
    for (auto* g = h.discoTgtList; g != nullptr; g = g->next) ++n;
    return n;
  }

  std::string dir_;
  hbaEntry_t port_{};
};

constexpr const char* kKey = "MAC.02-5a-1e-ab-00-01";

TEST_F(SendTargetFiles, RewriteReplacesOnlyThePortsBlock) {
  spit(send_path(),
       "# kept comment\n"
       "MAC.02-5a-1e-00-00-09.0=10.9.9.9,0,0\n"
       "MAC.02-5a-1e-ab-00-01.0=10.1.1.1,0,0\n"
       "MAC.02-5a-1e-ab-00-01.1=10.1.1.2,0,0\n"
       "MAC.02-5a-1e-00-00-08.0=10.8.8.8,3,1\n");
  send(v4(10, 2, 2, 2), 5, 1);
  saveSendTargetByHBA(&port_);
  EXPECT_EQ(slurp(send_path()),
            "# kept comment\n"
            "MAC.02-5a-1e-00-00-09.0=10.9.9.9,0,0\n"
            "MAC.02-5a-1e-ab-00-01.0=10.2.2.2,5,1\n"
            "MAC.02-5a-1e-00-00-08.0=10.8.8.8,3,1\n");
  // A port without send targets leaves no line of its own.
  freeSendTargets(&port_);
  saveSendTargetByHBA(&port_);
  EXPECT_EQ(slurp(send_path()),
            "# kept comment\n"
            "MAC.02-5a-1e-00-00-09.0=10.9.9.9,0,0\n"
            "MAC.02-5a-1e-00-00-08.0=10.8.8.8,3,1\n");
}

TEST_F(SendTargetFiles, SendTargetsReadBackWithTheirAddressKind) {
  ISCSIIPADDR six{};
  six.Type = 1;
  const std::uint8_t bytes[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0x02, 0x0a, 0, 0xff, 0xfe, 0, 0x00, 0x01};
  std::memcpy(six.IPAddress, bytes, 16);
  send(v4(10, 0, 0, 7), 6, 0);
  send(six, 0, 1);
  saveSendTargetByHBA(&port_);
  const std::string text = slurp(send_path());
  EXPECT_NE(text.find(std::string(kKey) + ".1=fe80:0000:0000:0000:020a:00ff:fe00:0001,0,1\n"), std::string::npos)
      << text;
  // An address of neither kind is passed over.
  spit(send_path(), text + std::string(kKey) + ".2=not-an-address,0,0\n");
  hbaEntry_t back{};
  std::memcpy(back.PortalInfo.MacAddr, port_.PortalInfo.MacAddr, 6);
  ASSERT_EQ(set_send_target_info(&back), 0);
  std::vector<sendTarget_t> got;
  for (auto* s = back.sendTgtList; s != nullptr; s = s->next) got.push_back(*s);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].IPAddr.Type, 0);
  EXPECT_EQ(got[0].IPAddr.IPAddress[3], 7);
  EXPECT_EQ(got[0].chapIndex, 6);
  EXPECT_EQ(got[1].IPAddr.Type, 1);
  EXPECT_EQ(std::memcmp(got[1].IPAddr.IPAddress, bytes, 16), 0);
  EXPECT_EQ(got[1].bidiChap, 1);
  EXPECT_EQ(got[0].modified, 0);
  // List rules: the first node's prev is the last.
  EXPECT_EQ(back.sendTgtList->prev, back.sendTgtList->next);
  freeSendTargets(&back);
  ::unlink(send_path().c_str());
  hbaEntry_t none{};
  EXPECT_EQ(set_send_target_info(&none), 110);
  EXPECT_EQ(none.sendTgtList, nullptr);
}

TEST_F(SendTargetFiles, DiscoveredTargetsRoundTripWithLongNamesAndIsids) {
  sendTarget_t* s = send(v4(10, 0, 0, 1));
  const std::string longName = "iqn.2026-01.com.example:" + std::string(231, 'n');
  ASSERT_EQ(longName.size(), 255u);
  DISCTARGETISCSI a = record(longName, v4(10, 0, 0, 21), 0x3c);
  a.CHAPTableIndex = 7;
  a.bidiChap = 1;
  a.InitiatorSessID[0] = 0x40;
  group(s, {a, record("iqn.b", v4(10, 0, 0, 22))});
  EXPECT_EQ(saveDiscoTargetByHBA(&port_), 0);
  const std::string text = slurp(disco_path());
  EXPECT_NE(text.find(std::string(kKey) + ",10.0.0.1,0,TargetCount=2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("=10.0.0.21,3260,1," + longName + ",7,1,40000000003c\n"), std::string::npos) << text;
  EXPECT_GT(text.find('\n', text.find(longName)) - text.rfind('\n', text.find(longName)), 300u);

  hbaEntry_t back{};
  std::memcpy(back.PortalInfo.MacAddr, port_.PortalInfo.MacAddr, 6);
  back.sendTgtList = port_.sendTgtList;
  ASSERT_EQ(set_disco_target_info(&back), 0);
  ASSERT_EQ(groups(back), 1);
  const discoTargetGroup_t* g = back.discoTgtList;
  EXPECT_EQ(g->sendTarget, s);
  ASSERT_EQ(g->numTargets, 2);
  EXPECT_EQ(g->numActive, 2);
  EXPECT_STREQ(g->targets[0].iSCSIName, longName.c_str());
  EXPECT_EQ(std::memcmp(g->targets[0].InitiatorSessID, a.InitiatorSessID, 6), 0);
  EXPECT_EQ(g->targets[0].CHAPTableIndex, 7);
  EXPECT_EQ(g->targets[0].bidiChap, 1);
  EXPECT_STREQ(g->targets[1].iSCSIName, "iqn.b");
  back.sendTgtList = nullptr;
  freeDiscoTargets(&back);
}

TEST_F(SendTargetFiles, HeadersOutsideTheAcceptedCountsMakeNoGroup) {
  const std::string k = kKey;
  spit(disco_path(), k + ",0.0.0.0,0,TargetCount=0\n" + k + ",0.0.0.0,1,TargetCount=513\n" + k +
                         ",0,1=10.0.0.5,3260,1,iqn.skipped,0,0,000000000000\n" + k +
                         ",0.0.0.0,2,TargetCount=1\n" + k + ",1,2=10.0.0.6,3260,1,iqn.kept,0,0,000000000000\n");
  // The 513 records the bad header claims are passed over with it, as far as
  // the block reaches: here the header of the last group is among them.
  ASSERT_EQ(set_disco_target_info(&port_), 0);
  EXPECT_EQ(groups(port_), 0);
  spit(disco_path(), k + ",0.0.0.0,0,TargetCount=0\n" + k + ",0.0.0.0,2,TargetCount=1\n" + k +
                         ",1,2=10.0.0.6,3260,1,iqn.kept,0,0,000000000000\n");
  ASSERT_EQ(set_disco_target_info(&port_), 0);
  ASSERT_EQ(groups(port_), 1);
  EXPECT_STREQ(port_.discoTgtList->targets[0].iSCSIName, "iqn.kept");
  EXPECT_EQ(port_.discoTgtList->sendTarget, nullptr);
}

TEST_F(SendTargetFiles, ATargetFoundTwiceIsWrittenOnlyInTheLaterGroup) {
  sendTarget_t* s1 = send(v4(10, 0, 0, 1));
  sendTarget_t* s2 = send(v4(10, 0, 0, 2));
  group(s1, {record("iqn.shared", v4(10, 0, 0, 30)), record("iqn.only1", v4(10, 0, 0, 31))});
  group(s2, {record("iqn.shared", v4(10, 0, 0, 30))});
  EXPECT_EQ(saveDiscoTargetByHBA(&port_), 1);
  const std::string text = slurp(disco_path());
  EXPECT_NE(text.find(",10.0.0.1,0,TargetCount=1\n"), std::string::npos) << text;
  EXPECT_NE(text.find(",10.0.0.2,1,TargetCount=1\n"), std::string::npos) << text;
  std::size_t shared = 0;
  for (std::size_t at = text.find("iqn.shared"); at != std::string::npos; at = text.find("iqn.shared", at + 1))
    ++shared;
  EXPECT_EQ(shared, 1u);
  // Another ISID is another session: both are kept.
  port_.discoTgtList->next->targets[0].InitiatorSessID[5] = 9;
  EXPECT_EQ(saveDiscoTargetByHBA(&port_), 0);
}

TEST_F(SendTargetFiles, LoggedInAndRemovedRecordsAreNotWrittenOrCounted) {
  port_.TgtTbl = static_cast<HBATgtEntry_t*>(tcix_CoreZMalloc(kTgtSlots * sizeof(HBATgtEntry_t)));
  auto* d = static_cast<DEVICEENTRYISCSI*>(tcix_CoreZMalloc(sizeof(DEVICEENTRYISCSI)));
  std::snprintf(reinterpret_cast<char*>(d->EntryInfo.iSCSIName), 256, "iqn.persist");
  d->EntryInfo.IPAddr = v4(10, 0, 0, 40);
  d->InitiatorSessID[5] = 4;
  port_.TgtTbl[2].dev = d;
  const std::string k = kKey;
  spit(disco_path(), k + ",0.0.0.0,0,TargetCount=3\n" + k + ",0,0=10.0.0.40,3260,1,iqn.persist,0,0,000000000000\n" +
                         k + ",1,0=10.0.0.40,3260,1,iqn.persist,0,0,000000000005\n" + k +
                         ",2,0=10.0.0.40,3260,1,iqn.persist,0,0,000000000004\n");
  ASSERT_EQ(set_disco_target_info(&port_), 0);
  ASSERT_EQ(groups(port_), 1);
  const discoTargetGroup_t* g = port_.discoTgtList;
  // No ISID matches any session of the name; ISID 5 is another session.
  EXPECT_EQ(g->targets[0].flags & kDiscoLoggedIn, kDiscoLoggedIn);
  EXPECT_EQ(g->targets[1].flags & kDiscoLoggedIn, 0u);
  EXPECT_EQ(g->targets[2].flags & kDiscoLoggedIn, kDiscoLoggedIn);
  EXPECT_EQ(g->numActive, 1);
  port_.discoTgtList->targets[1].flags |= kDiscoRemoved;
  saveDiscoTargetByHBA(&port_);
  EXPECT_EQ(slurp(disco_path()), "");
}

TEST_F(SendTargetFiles, AGroupIsCappedAtWhatTheReaderTakes) {
  std::vector<DISCTARGETISCSI> many;
  for (int i = 0; i < 513; ++i) many.push_back(record("iqn.m" + std::to_string(i), v4(10, 1, i / 256, i % 256)));
  group(nullptr, many);
  EXPECT_EQ(saveDiscoTargetByHBA(&port_), 1);
  freeDiscoTargets(&port_);
  ASSERT_EQ(set_disco_target_info(&port_), 0);
  ASSERT_EQ(groups(port_), 1);
  EXPECT_EQ(port_.discoTgtList->numTargets, 512);
}

TEST_F(SendTargetFiles, ALinkAtTheFileNameIsRefusedNotFollowed) {
  const std::string victim = dir_ + "/victim.txt";
  spit(victim, "untouched\n");
  ::unlink(send_path().c_str());
  ASSERT_EQ(::symlink(victim.c_str(), send_path().c_str()), 0);
  send(v4(10, 3, 3, 3));
  EXPECT_EQ(saveSendTargetByHBA(&port_), 125);
  EXPECT_EQ(slurp(victim), "untouched\n");
  struct stat st{};
  ASSERT_EQ(::lstat(send_path().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ::unlink(send_path().c_str());
  ::unlink(victim.c_str());
}

// A file the rewrite cannot read whole (here one past the size any host's
// lists reach) is left as it was: taking it for empty would drop every other
// port's block.
TEST_F(SendTargetFiles, ARewriteThatCannotReadTheOldFileKeepsIt) {
  const std::string other = "MAC.02-5a-1e-00-00-09.0=10.9.9.9,0,0\n";
  send(v4(10, 2, 2, 2));
  group(nullptr, {record("iqn.kept", v4(10, 0, 0, 5))});
  for (const std::string& path : {send_path(), disco_path()}) {
    SCOPED_TRACE(path);
    spit(path, other);
    // Sparse: no 64 MiB are written, and none need be read to refuse it.
    ASSERT_EQ(::truncate(path.c_str(), (64 << 20) + 1), 0);
    // Not written is what the save answers, so no caller takes it for saved.
    if (path == send_path()) EXPECT_EQ(saveSendTargetByHBA(&port_), 125);
    else EXPECT_EQ(saveDiscoTargetByHBA(&port_), 125);
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, (64 << 20) + 1);
    std::ifstream in(path);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first + "\n", other);
  }
}

// A discovered name holding what the file's syntax reserves is not written:
// the file stays loadable, and no line lands in another port's block.
TEST_F(SendTargetFiles, NamesWithReservedCharactersAreNotWritten) {
  const std::string other = "MAC.02-5a-1e-00-00-09";
  const std::string otherBlock = other + ",0.0.0.0,0,TargetCount=1\n" + other +
                                 ",0,0=10.9.9.9,3260,1,iqn.other,0,0,000000000000\n";
  spit(disco_path(), otherBlock);
  sendTarget_t* s = send(v4(10, 0, 0, 1));
  group(s, {record("iqn.a=b", v4(10, 0, 0, 11)), record("iqn.a,b", v4(10, 0, 0, 12)),
            record("iqn.x\n" + other + ",1,0=6.6.6.6,3260,1,iqn.planted,0,0,000000000000", v4(10, 0, 0, 13)),
            record("iqn.cr\r", v4(10, 0, 0, 14)), record("iqn.hash#x", v4(10, 0, 0, 15)),
            record("iqn.ok", v4(10, 0, 0, 16)), record("iqn.after", v4(10, 0, 0, 17))});
  EXPECT_EQ(saveDiscoTargetByHBA(&port_), 1);
  const std::string text = slurp(disco_path());
  EXPECT_EQ(text.rfind(otherBlock, 0), 0u) << text;
  EXPECT_NE(text.find(std::string(kKey) + ",10.0.0.1,0,TargetCount=2\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("iqn.planted"), std::string::npos) << text;

  hbaEntry_t back{};
  std::memcpy(back.PortalInfo.MacAddr, port_.PortalInfo.MacAddr, 6);
  ASSERT_EQ(set_disco_target_info(&back), 0);
  ASSERT_EQ(groups(back), 1);
  ASSERT_EQ(back.discoTgtList->numTargets, 2);
  EXPECT_STREQ(back.discoTgtList->targets[0].iSCSIName, "iqn.ok");
  EXPECT_STREQ(back.discoTgtList->targets[1].iSCSIName, "iqn.after");
  freeDiscoTargets(&back);
  hbaEntry_t neighbour{};
  const std::uint8_t mac[6] = {0x02, 0x5a, 0x1e, 0x00, 0x00, 0x09};
  std::memcpy(neighbour.PortalInfo.MacAddr, mac, 6);
  ASSERT_EQ(set_disco_target_info(&neighbour), 0);
  ASSERT_EQ(groups(neighbour), 1);
  ASSERT_EQ(neighbour.discoTgtList->numTargets, 1);
  EXPECT_STREQ(neighbour.discoTgtList->targets[0].iSCSIName, "iqn.other");
  freeDiscoTargets(&neighbour);
}

// A header counts more records than follow it, or a record has no address:
// only the records read whole are kept and counted.
TEST_F(SendTargetFiles, RecordsReadIncompleteAreDropped) {
  const std::string k = kKey;
  const std::string rec = ",0,0=10.0.0.6,3260,1,iqn.kept,0,0,000000000000\n";
  struct Case {
    const char* what;
    std::string text;
    int groups;
    int records;
  } cases[] = {
      {"the block ends early", k + ",0.0.0.0,0,TargetCount=3\n" + k + rec + "MAC.02-5a-1e-00-00-09.0=x\n", 1, 1},
      {"the file ends early", k + ",0.0.0.0,0,TargetCount=2\n" + k + rec, 1, 1},
      {"a record without its fields", k + ",0.0.0.0,0,TargetCount=2\n" + k + rec + k + ",1,0=10.0.0.7,3260\n", 1, 1},
      {"a record without an address",
       k + ",0.0.0.0,0,TargetCount=2\n" + k + ",0,0=nowhere,3260,1,iqn.lost,0,0,000000000000\n" + k + rec, 1, 1},
      {"no record at all", k + ",0.0.0.0,0,TargetCount=2\n" + k + ",0,0=nowhere,3260,1,iqn.lost,0,0,0\n", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    spit(disco_path(), c.text);
    ASSERT_EQ(set_disco_target_info(&port_), 0);
    ASSERT_EQ(groups(port_), c.groups);
    if (c.groups == 0) continue;
    EXPECT_EQ(port_.discoTgtList->numTargets, c.records);
    EXPECT_EQ(port_.discoTgtList->numActive, c.records);
    EXPECT_STREQ(port_.discoTgtList->targets[0].iSCSIName, "iqn.kept");
  }
}

TEST_F(SendTargetFiles, FreeingAGroupKeepsTheListRules) {
  discoTargetGroup_t* a = group(nullptr, {record("iqn.a", v4(1, 1, 1, 1))});
  discoTargetGroup_t* b = group(nullptr, {record("iqn.b", v4(1, 1, 1, 2))});
  discoTargetGroup_t* c = group(nullptr, {record("iqn.c", v4(1, 1, 1, 3))});
  EXPECT_EQ(a->prev, c);
  freeDiscoTarget(b, &port_);
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->prev, a);
  EXPECT_EQ(a->prev, c);
  freeDiscoTarget(c, &port_);
  EXPECT_EQ(a->next, nullptr);
  EXPECT_EQ(a->prev, nullptr);
  discoTargetGroup_t* d = group(nullptr, {record("iqn.d", v4(1, 1, 1, 4))});
  freeDiscoTarget(a, &port_);
  EXPECT_EQ(port_.discoTgtList, d);
  EXPECT_EQ(d->prev, nullptr);
  EXPECT_EQ(d->next, nullptr);
}

}  // namespace stfiles
