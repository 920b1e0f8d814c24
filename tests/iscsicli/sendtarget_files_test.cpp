// The send-target and discovered-target files: each port's block rewritten
// in place with every other line kept, the address and ISID texts both
// ways, the group headers, duplicates across groups, and the list rules.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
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

// Saves a port's send targets and discovered targets to text files and loads them again, checking
// both the text and the rebuilt lists. The port's MAC address keys its lines, so a second port
// with the same MAC can read what the first one wrote. send() and group() fill the lists, the save
// functions write them, and the set functions parse the files. A refused block is remembered
// between calls and blocks later saves, so the fixture and the refusal cases clear that state by
// reading an empty text.
std::string config_path(const char* name) {
  char path[TCIX_PATH_SIZE] = {};
  OSS_get_config_file_path(".", name, path);
  return path;
}

// A file that cannot be opened gives an empty string, so a comparison with "" holds for an empty
// file and for an absent one alike.
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream closes at the end of the statement, so the text is on disk before the code
// under test opens the file. Earlier content is replaced.
void spit(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Type stays 0, which marks an IPv4 address held in the first four bytes; an IPv6 address has Type
// 1 and uses all sixteen.
ISCSIIPADDR v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  ISCSIIPADDR x{};
  x.IPAddress[0] = a;
  x.IPAddress[1] = b;
  x.IPAddress[2] = c;
  x.IPAddress[3] = d;
  return x;
}

// Owns one port whose list nodes come from the tcix allocator, since the product's own free
// functions release them in TearDown. Groups are freed before send targets because a group holds a
// pointer to the send target it came from.
class SendTargetFiles : public testing::Test {
 protected:
  void SetUp() override {
    tcixtest::reset_trace();
    const std::string path = config_path("sendTargets.cfg");
    dir_ = path.substr(0, path.rfind('/'));
    std::string made;
    // Makes the parent directories from the top down: for "/a/b/c" the cuts are "/", "/a" and
    // "/a/b", and the call after the loop makes the full path. The results are ignored, as a
    // directory that already exists is fine.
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
    // A block refused by an earlier case stays refused for rewrites until a
    // read takes it whole.
    tcix::read_send_targets_text(&port_, "");
    tcix::read_disco_targets_text(&port_, "");
  }
  void TearDown() override {
    freeDiscoTargets(&port_);
    freeSendTargets(&port_);
    // Just one test gives the port a target table. Its slots are cleared while the table still
    // exists, because they hold the pointers to the devices.
    if (port_.TgtTbl != nullptr) {
      HBA_clearTgtTbl(port_.TgtTbl);
      tcix_CoreFree(port_.TgtTbl);
    }
  }
  static std::string send_path() { return config_path("sendTargets.cfg"); }
  static std::string disco_path() { return config_path("discoTargets.cfg"); }
  // The port's list takes the node over, so a caller may keep the returned pointer for comparison
  // but must not free it.
  sendTarget_t* send(const ISCSIIPADDR& a, std::uint16_t chap = 0, int bidi = 0) {
    auto* s = static_cast<sendTarget_t*>(tcix_CoreZMalloc(sizeof(sendTarget_t)));
    s->IPAddr = a;
    s->chapIndex = chap;
    s->bidiChap = bidi;
    tcix::send_target_append(&port_, s);
    return s;
  }
  // Name, address and the last ISID byte are what the tests vary: two records that differ in that
  // byte alone count as different sessions.
  static DISCTARGETISCSI record(const std::string& name, const ISCSIIPADDR& a, std::uint8_t isid_last = 0) {
    DISCTARGETISCSI r{};
    std::snprintf(r.iSCSIName, sizeof r.iSCSIName, "%s", name.c_str());
    r.IPAddr = a;
    r.portNumber = 3260;
    r.TargetPortalGroupID = 1;
    r.InitiatorSessID[5] = isid_last;
    return r;
  }
  // Copies the records into memory the group owns. All of them start as active, and from may be
  // null for a group without a send target.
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
  // Walks by next, which ends in null; the link from the first node to the last exists in prev
  // alone, so the loop cannot circle.
  static int groups(const hbaEntry_t& h) {
    int n = 0;
    for (auto* g = h.discoTgtList; g != nullptr; g = g->next) ++n;
    return n;
  }

  std::string dir_;
  hbaEntry_t port_{};
};

// The MAC address from SetUp as the files spell it: two lower-case hexadecimal digits per byte,
// joined by dashes.
constexpr const char* kKey = "MAC.02-5a-1e-ab-00-01";

TEST_F(SendTargetFiles, RewriteReplacesOnlyThePortsBlock) {
  spit(send_path(),
       "# kept comment\n"
       "MAC.02-5a-1e-00-00-09.0=10.9.9.9,0,0\n"
       "MAC.02-5a-1e-ab-00-01.0=10.1.1.1,0,0\n"
       "MAC.02-5a-1e-ab-00-01.1=10.1.1.2,0,0\n"
       "MAC.02-5a-1e-00-00-08.0=10.8.8.8,3,1\n");
  // The 5 and the 1 are the CHAP index and the bidirectional flag, written in that order after the
  // address.
  send(v4(10, 2, 2, 2), 5, 1);
  saveSendTargetByHBA(&port_);
  // The old block had two lines and the new list has one entry, so line .1 has to go. The new line
  // takes the old block's place between the two other ports instead of moving to the end.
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
  // The address is written in full, eight groups of four digits without the :: shortening: bytes
  // 02 0a become 020a. The .1 is the entry's position in the list.
  EXPECT_NE(text.find(std::string(kKey) + ".1=fe80:0000:0000:0000:020a:00ff:fe00:0001,0,1\n"), std::string::npos)
      << text;
  hbaEntry_t back{};
  // The MAC is all the second port needs to find the lines.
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
  // With the file gone the load answers 110, the same code as for a refused block, and the list
  // stays null.
  hbaEntry_t none{};
  EXPECT_EQ(set_send_target_info(&none), 110);
  EXPECT_EQ(none.sendTgtList, nullptr);
}

TEST_F(SendTargetFiles, DiscoveredTargetsRoundTripWithLongNamesAndIsids) {
  sendTarget_t* s = send(v4(10, 0, 0, 1));
  // The prefix has 24 characters, and 231 more make 255, the longest name the loader accepts.
  const std::string longName = "iqn.2026-01.com.example:" + std::string(231, 'n');
  ASSERT_EQ(longName.size(), 255u);
  DISCTARGETISCSI a = record(longName, v4(10, 0, 0, 21), 0x3c);
  a.CHAPTableIndex = 7;
  a.bidiChap = 1;
  // The first and last ISID bytes are set, so the text 40000000003c proves the byte order and that
  // the zeros between them are kept.
  a.InitiatorSessID[0] = 0x40;
  group(s, {a, record("iqn.b", v4(10, 0, 0, 22))});
  EXPECT_EQ(saveDiscoTargetByHBA(&port_), 0);
  const std::string text = slurp(disco_path());
  // The header holds the send target's address, the group's number and the count of records that
  // follow.
  EXPECT_NE(text.find(std::string(kKey) + ",10.0.0.1,0,TargetCount=2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("=10.0.0.21,3260,1," + longName + ",7,1,40000000003c\n"), std::string::npos) << text;
  // The distance between the newlines on either side of the name is the length of its line; more
  // than 300 shows that a long line is not cut.
  EXPECT_GT(text.find('\n', text.find(longName)) - text.rfind('\n', text.find(longName)), 300u);

  hbaEntry_t back{};
  std::memcpy(back.PortalInfo.MacAddr, port_.PortalInfo.MacAddr, 6);
  back.sendTgtList = port_.sendTgtList;
  ASSERT_EQ(set_disco_target_info(&back), 0);
  ASSERT_EQ(groups(back), 1);
  const discoTargetGroup_t* g = back.discoTgtList;
  // The very same node is expected, not a copy with an equal address.
  EXPECT_EQ(g->sendTarget, s);
  ASSERT_EQ(g->numTargets, 2);
  EXPECT_EQ(g->numActive, 2);
  EXPECT_STREQ(g->targets[0].iSCSIName, longName.c_str());
  EXPECT_EQ(std::memcmp(g->targets[0].InitiatorSessID, a.InitiatorSessID, 6), 0);
  EXPECT_EQ(g->targets[0].CHAPTableIndex, 7);
  EXPECT_EQ(g->targets[0].bidiChap, 1);
  EXPECT_STREQ(g->targets[1].iSCSIName, "iqn.b");
  // The borrowed list is let go before back is cleaned up; its nodes belong to port_, which frees
  // them in TearDown.
  back.sendTgtList = nullptr;
  freeDiscoTargets(&back);
}

TEST_F(SendTargetFiles, AHeaderInTheAcceptedCountsMakesAGroup) {
  const std::string k = kKey;
  spit(disco_path(), k + ",0.0.0.0,2,TargetCount=1\n" + k + ",1,2=10.0.0.6,3260,1,iqn.kept,0,0,000000000000\n");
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
  // The 1 tells the caller that a record was left out. Name, address and ISID are equal in both
  // groups, so the first group's copy goes and its header counts one record instead of two.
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
  // The second group's record now ends in ISID 9 and the first group's in 0, so nothing is left
  // out and the answer is 0.
  EXPECT_EQ(saveDiscoTargetByHBA(&port_), 0);
}

TEST_F(SendTargetFiles, LoggedInAndRemovedRecordsAreNotWrittenOrCounted) {
  // Allocated with tcix because TearDown clears and frees the table.
  port_.TgtTbl = static_cast<HBATgtEntry_t*>(tcix_CoreZMalloc(kTgtSlots * sizeof(HBATgtEntry_t)));
  auto* d = static_cast<DEVICEENTRYISCSI*>(tcix_CoreZMalloc(sizeof(DEVICEENTRYISCSI)));
  std::snprintf(reinterpret_cast<char*>(d->EntryInfo.iSCSIName), 256, "iqn.persist");
  d->EntryInfo.IPAddr = v4(10, 0, 0, 40);
  d->InitiatorSessID[5] = 4;
  port_.TgtTbl[2].dev = d;
  const std::string k = kKey;
  // Three records of one name and address that differ only in the ISID: none, 5 and 4. The session
  // in slot 2 of the table has ISID 4, so the first and third count as logged in.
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
  // Three records less the two logged in.
  EXPECT_EQ(g->numActive, 1);
  port_.discoTgtList->targets[1].flags |= kDiscoRemoved;
  saveDiscoTargetByHBA(&port_);
  // Two records are logged in and the third is now removed. With no record left to write, the
  // group's header is left out too.
  EXPECT_EQ(slurp(disco_path()), "");
}

TEST_F(SendTargetFiles, AGroupIsCappedAtWhatTheReaderTakes) {
  std::vector<DISCTARGETISCSI> many;
  // Splitting i over the last two address bytes keeps the addresses distinct: 300 gives 10.1.1.44.
  for (int i = 0; i < 513; ++i) many.push_back(record("iqn.m" + std::to_string(i), v4(10, 1, i / 256, i % 256)));
  group(nullptr, many);
  EXPECT_EQ(saveDiscoTargetByHBA(&port_), 1);
  freeDiscoTargets(&port_);
  // Reading the file back shows why the cap matters: a header with TargetCount=513 makes the
  // loader refuse the port's whole block, so the 513th record is dropped on saving instead.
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
  // lstat looks at the link itself, where stat would follow it. The link must still be there and
  // must not have been replaced by a regular file.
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
  // Both files go through the same steps; the port has one send target and one group, so each save
  // has something to write.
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
    // Size and first line together show that the file is untouched; the remainder is only the hole
    // made by truncate, so it need not be read.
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
  // Five of the seven names hold an equals sign, a comma, a newline, a carriage return or a hash.
  // The newline one would add a complete record under the other port's key if it were written as
  // it is.
  group(s, {record("iqn.a=b", v4(10, 0, 0, 11)), record("iqn.a,b", v4(10, 0, 0, 12)),
            record("iqn.x\n" + other + ",1,0=6.6.6.6,3260,1,iqn.planted,0,0,000000000000", v4(10, 0, 0, 13)),
            record("iqn.cr\r", v4(10, 0, 0, 14)), record("iqn.hash#x", v4(10, 0, 0, 15)),
            record("iqn.ok", v4(10, 0, 0, 16)), record("iqn.after", v4(10, 0, 0, 17))});
  // The 1 reports the five records left out, and the header has to count the two written, not the
  // seven held: a count above the records present would get the block refused on loading.
  EXPECT_EQ(saveDiscoTargetByHBA(&port_), 1);
  const std::string text = slurp(disco_path());
  // Searching backwards from position 0 can only match at the very start, so this asks whether the
  // file still begins with the other port's block.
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
  // The other port is loaded as well, to show that its block still parses and has gained no
  // record.
  hbaEntry_t neighbour{};
  const std::uint8_t mac[6] = {0x02, 0x5a, 0x1e, 0x00, 0x00, 0x09};
  std::memcpy(neighbour.PortalInfo.MacAddr, mac, 6);
  ASSERT_EQ(set_disco_target_info(&neighbour), 0);
  ASSERT_EQ(groups(neighbour), 1);
  ASSERT_EQ(neighbour.discoTgtList->numTargets, 1);
  EXPECT_STREQ(neighbour.discoTgtList->targets[0].iSCSIName, "iqn.other");
  freeDiscoTargets(&neighbour);
}

// A line of the port's block that holds a value its field cannot take
// refuses the block: said with the file, the line and why, nothing of the
// block taken (never a port cut to 16 bits, a CHAP index wrapped to another
// entry, a record passed over), and no rewrite of the block drops the line.
TEST_F(SendTargetFiles, ValuesBeyondTheirFieldRefuseThePortsBlock) {
  const std::string k = kKey;
  const std::string head = k + ",0.0.0.0,0,TargetCount=1\n";
  // Makes record 0 of group 0; the first number in the key is the record, the second the group.
  auto rec = [&](const std::string& fields) { return k + ",0,0=" + fields + "\n"; };
  // Valid in itself. The last case changes the header's count from 1 to 3 and adds just this
  // record, so the shortage is the sole reason to refuse.
  const std::string good = "10.0.0.6,3260,1,iqn.kept,0,0,000000000000";
  const struct {
    const char* what;
    bool send;         // a sendTargets.cfg line, else a discoTargets.cfg block
    std::string text;  // the port's block; its last line is the one refused
    const char* reason;
  } cases[] = {
      {"send CHAP index 65537", true, k + ".0=10.0.0.1,0,0\n" + k + ".1=10.0.0.2,65537,0\n", "CHAP index \"65537\""},
      {"send CHAP index 65536", true, k + ".0=10.0.0.2,65536,0\n", "CHAP index \"65536\""},
      {"send CHAP index -1", true, k + ".0=10.0.0.2,-1,0\n", "CHAP index \"-1\""},
      {"send CHAP index not a number", true, k + ".0=10.0.0.2,1x,0\n", "CHAP index \"1x\""},
      {"send bidirectional flag past 32 bits", true, k + ".0=10.0.0.2,0,4294967297\n", "bidirectional flag"},
      {"send address", true, k + ".0=not-an-address,0,0\n", "no IPv4 or IPv6 address"},
      {"send fields missing", true, k + ".0=10.0.0.2,0\n", "needs its address"},
      {"port 68796", false, head + rec("10.0.0.6,68796,1,iqn.t,0,0,000000000000"), "port \"68796\""},
      {"port -1", false, head + rec("10.0.0.6,-1,1,iqn.t,0,0,000000000000"), "port \"-1\""},
      {"portal group 65536", false, head + rec("10.0.0.6,3260,65536,iqn.t,0,0,000000000000"), "portal group"},
      {"CHAP index 65537", false, head + rec("10.0.0.6,3260,1,iqn.t,65537,0,000000000000"), "CHAP index"},
      {"iSCSI name of 256", false, head + rec("10.0.0.6,3260,1," + std::string(256, 'n') + ",0,0,000000000000"),
       "longer than the 255"},
      {"ISID of 11 digits", false, head + rec("10.0.0.6,3260,1,iqn.t,0,0,00000000000"), "twelve hexadecimal"},
      {"ISID of 13 digits", false, head + rec("10.0.0.6,3260,1,iqn.t,0,0,0000000000000"), "twelve hexadecimal"},
      {"ISID not hexadecimal", false, head + rec("10.0.0.6,3260,1,iqn.t,0,0,00000000000g"), "twelve hexadecimal"},
      {"record address", false, head + rec("nowhere,3260,1,iqn.t,0,0,000000000000"), "no IPv4 or IPv6 address"},
      {"record fields missing", false, head + rec("10.0.0.7,3260"), "seven fields"},
      {"TargetCount 0", false, k + ",0.0.0.0,0,TargetCount=0\n", "TargetCount \"0\""},
      {"TargetCount 513", false, k + ",0.0.0.0,0,TargetCount=513\n", "TargetCount \"513\""},
      {"the block ends early", false, head.substr(0, head.size() - 2) + "3\n" + rec(good), "fewer targets"},
  };
  const std::string other = "MAC.02-5a-1e-00-00-09.0=10.9.9.9,0,0\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A comment line first: the line counted is the file's own.
    const std::string text = "# kept\n" + c.text;
    // A group short of its count is told at its header, the second line.
    const int last = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    const int line = std::string(c.reason) == "fewer targets" ? 2 : last;
    const std::string path = c.send ? send_path() : disco_path();
    const char* name = c.send ? "sendTargets.cfg" : "discoTargets.cfg";
    // The other port's line comes after the block and is not part of the line count above. It must
    // survive the refused save too.
    spit(path, text + other);
    int rc = -1;
    auto o = tcixtest::capture([&] { rc = c.send ? set_send_target_info(&port_) : set_disco_target_info(&port_); });
    EXPECT_EQ(rc, 110);
    const std::string said = o.out + o.err;
    EXPECT_NE(said.find(std::string(name) + " line " + std::to_string(line) + ": "), std::string::npos) << said;
    EXPECT_NE(said.find(c.reason), std::string::npos) << said;
    // A block loads whole or not at all: in the first case line .0 is good, yet it is not kept
    // once line .1 is refused.
    EXPECT_EQ(port_.sendTgtList, nullptr);
    EXPECT_EQ(groups(port_), 0);
    // The rewrite that would follow is refused and the file stays as written.
    o = tcixtest::capture([&] { rc = c.send ? saveSendTargetByHBA(&port_) : saveDiscoTargetByHBA(&port_); });
    // The lists are empty after the refused load, and saving an empty list normally removes the
    // port's lines. Remembering the refusal is what keeps them from being deleted here.
    EXPECT_EQ(rc, 110);
    EXPECT_NE((o.out + o.err).find("left as it was"), std::string::npos) << o.out << o.err;
    EXPECT_EQ(slurp(path), text + other);
    ::unlink(path.c_str());
    // Lifts the refusal for the next case, and after the last one for the limit checks below,
    // which expect to load normally.
    tcix::read_send_targets_text(&port_, "");
    tcix::read_disco_targets_text(&port_, "");
  }
  // The largest values each field holds are taken.
  spit(send_path(), k + ".0=10.0.0.2,65535,-2147483648\n");
  // 65535 fills the 16-bit CHAP index and -2147483648 is the lowest 32-bit flag, each one step
  // inside the range refused above.
  ASSERT_EQ(set_send_target_info(&port_), 0);
  ASSERT_NE(port_.sendTgtList, nullptr);
  EXPECT_EQ(port_.sendTgtList->chapIndex, 65535);
  EXPECT_EQ(port_.sendTgtList->bidiChap, INT32_MIN);
  // The record holds the upper limit in each numeric field and a name of 255 characters. The ISID
  // mixes upper and lower case, and both are read as hexadecimal digits.
  spit(disco_path(), k + ",0.0.0.0,0,TargetCount=1\n" + rec("10.0.0.6,65535,65535," + std::string(255, 'n') +
                                                             ",65535,2147483647,ffFFffFFffFF"));
  ASSERT_EQ(set_disco_target_info(&port_), 0);
  ASSERT_EQ(groups(port_), 1);
  const DISCTARGETISCSI& t = port_.discoTgtList->targets[0];
  EXPECT_EQ(t.portNumber, 65535);
  EXPECT_EQ(t.TargetPortalGroupID, 65535);
  EXPECT_EQ(std::string(t.iSCSIName), std::string(255, 'n'));
  EXPECT_EQ(t.CHAPTableIndex, 65535);
  EXPECT_EQ(t.bidiChap, INT32_MAX);
  EXPECT_EQ(t.InitiatorSessID[0], 0xff);
}

// Removes the middle, the last and then the first node, because each touches different links. The
// rule kept is that the first node's prev points to the last, and that a single node has null on
// both sides.
TEST_F(SendTargetFiles, FreeingAGroupKeepsTheListRules) {
  discoTargetGroup_t* a = group(nullptr, {record("iqn.a", v4(1, 1, 1, 1))});
  discoTargetGroup_t* b = group(nullptr, {record("iqn.b", v4(1, 1, 1, 2))});
  discoTargetGroup_t* c = group(nullptr, {record("iqn.c", v4(1, 1, 1, 3))});
  EXPECT_EQ(a->prev, c);
  // The caller passes the port as well as the group, since freeing the first node has to move the
  // port's list head.
  freeDiscoTarget(b, &port_);
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->prev, a);
  // Taking out the middle node leaves c as the last one, so the head's link to it must not change.
  EXPECT_EQ(a->prev, c);
  freeDiscoTarget(c, &port_);
  EXPECT_EQ(a->next, nullptr);
  // A lone node does not point to itself; its prev goes back to null.
  EXPECT_EQ(a->prev, nullptr);
  discoTargetGroup_t* d = group(nullptr, {record("iqn.d", v4(1, 1, 1, 4))});
  // d was appended behind a lone a and now becomes the head. Its prev pointed to a and has to be
  // cleared, or it would refer to freed memory.
  freeDiscoTarget(a, &port_);
  EXPECT_EQ(port_.discoTgtList, d);
  EXPECT_EQ(d->prev, nullptr);
  EXPECT_EQ(d->next, nullptr);
}

}  // namespace stfiles
