// Reading the host configuration file back: files the save writes come back
// field for field (walked over the same section descriptions), leaves land in
// their fields clamped to them, and broken files neither crash nor write
// outside a record.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "diag/hostcfg/hostcfg.h"
#include "diag/hostcfg/hostcfg_import.h"
#include "hostcfg_ports.h"
#include "peers.h"
#include "tempdir.h"
#include "tcix/tcix_core.h"
#include "sdmgt.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using hostcfgtest::dual_port;
using hostcfgtest::Port;
using tcixhost::Element;
using tcixhost::Kind;
using tcixhost::Section;

// A file of one port whose port section holds `inner`.
std::string one_port(const std::string& inner, const std::string& serial = "S1") {
  // The serial comes first, then the caller's sections inside the same port. Each tag stands on a
  // line of its own, and the tests that expect a line number in a message count on this layout.
  return "<hba>\n<port>\n<PortalInfo>\n<aSerialNum>" + serial + "</aSerialNum>\n</PortalInfo>\n" + inner +
         "</port>\n</hba>\n";
}
std::string host(const std::string& body) { return "<Host>\n" + body + "</Host>\n"; }

// Writes a text to a temporary file, reads it through the import and keeps the records, the count
// and the printed output for the checks. Ports added to the global table are needed just for the
// tests that save a file first.
class HostCfgRead : public testing::Test {
 protected:
  // The ports' device slot answers the CHAP table size an opened adapter
  // of this model gives.
  void SetUp() override {
    tcixtest::reset_trace();
    globalDevice[0].maxCHAPEntries = 128;
  }
  void TearDown() override {
    globalDevice[0].maxCHAPEntries = 0;
    hbaImport_freeHbas(list_);
    for (auto*& slot : HBA_hbaTable) slot = nullptr;
    tcixtest::reset_trace();
  }
  // The instance is both the port's own number and its slot in the table. The port is allocated by
  // itself, so the returned reference stays good when ports_ grows.
  Port& add(int instance) {
    ports_.push_back(std::make_unique<Port>(instance));
    HBA_hbaTable[instance] = &ports_.back()->hba;
    return *ports_.back();
  }
  // Reads `text` as a file: the result, the count and what was written.
  int read(const std::string& text) {
    // Many tests read in a loop, so the records of the previous read are released before the list
    // is filled again.
    hbaImport_freeHbas(list_);
    const std::string path = dir_.file("in.xml");
    zvtest::write_file(path, text);
    // Neither start value is a result the tests expect, so an import that fails to set the count
    // or return a code is noticed.
    count_ = -1;
    int rc = -1;
    auto o = tcixtest::capture([&] { rc = hbaImport_ImportHbaFromFile(list_, &count_, path.c_str()); });
    out_ = o.out + o.err;
    return rc;
  }
  // Saves the ports now in the table and returns the file as text. The result is checked with
  // EXPECT because a googletest ASSERT cannot be used in a function that returns a value.
  std::string saved() {
    const std::string path = dir_.file("saved.xml");
    int rc = -1;
    tcixtest::capture([&] { rc = hbaImport_SaveHostToFile_Implementation(path.c_str()); });
    EXPECT_EQ(rc, 0);
    return zvtest::read_file(path);
  }

  hbaEntry_t* list_[kImportMaxHbas] = {};
  int count_ = 0;
  std::string out_;
  std::vector<std::unique_ptr<Port>> ports_;
  zvtest::TempDir dir_{"hostcfg_read"};
};

// Every leaf the descriptions mark as read: the record's bytes equal the
// saved port's, as many as the file carries.
void same_leaves(const Section& s, const std::uint8_t* saved, const std::uint8_t* got, const std::string& at) {
  // Walks a section description and compares both records at the offsets it gives, so a leaf added
  // to the description is covered without a change here. The path in `at` grows with each level
  // and names the leaf that differs.
  for (const Element& e : s.elements) {
    const std::uint8_t* a = saved;
    const std::uint8_t* b = got;
    // Such an element lies behind a pointer: via is the offset of that pointer in the record, and
    // offset then counts from where it points. Each side follows its own pointer, since the two
    // records have separate holders.
    if (e.via != tcixhost::kDirect) {
      std::memcpy(&a, saved + e.via, sizeof a);
      std::memcpy(&b, got + e.via, sizeof b);
      // With no holder on the saved side there is nothing to compare. A holder that is missing
      // just from the record read back is an error.
      if (a == nullptr) continue;
      ASSERT_NE(b, nullptr) << at << "/" << e.name;
    }
    const std::string where = at + "/" + e.name;
    switch (e.kind) {
      case Kind::Section:
        same_leaves(*e.section, a + e.offset, b + e.offset, where);
        break;
      case Kind::Number:
      case Kind::Array: {
        // Some leaves are written but not taken back, and those may differ.
        if (!e.read) break;
        // The file may carry more or fewer bytes than the field has, so the comparison covers the
        // smaller of the two sizes.
        const std::size_t n = e.width < e.field ? e.width : e.field;
        EXPECT_EQ(std::memcmp(a + e.offset, b + e.offset, n), 0) << where;
        break;
      }
      case Kind::Text:
        EXPECT_STREQ(reinterpret_cast<const char*>(a + e.offset), reinterpret_cast<const char*>(b + e.offset))
            << where;
        break;
      case Kind::Ip: {
        ISCSIIPADDR x, y;
        std::memcpy(&x, a + e.offset, sizeof x);
        std::memcpy(&y, b + e.offset, sizeof y);
        // The bytes that count depend on the type: 16 for IPv6, 4 for anything else. What lies
        // behind the first four bytes of an IPv4 address may differ without harm.
        EXPECT_EQ(std::memcmp(x.IPAddress, y.IPAddress, x.Type == 1 ? 16 : 4), 0) << where;
        EXPECT_EQ(y.Type, x.Type == 1 ? 1 : 0) << where;
        break;
      }
      case Kind::Secret: {
        HBACHAPENTRY x, y;
        // The whole entry is copied from its start, not from the leaf's offset, because the length
        // needed for the comparison is a different field of the same entry. Bytes past that length
        // are not compared.
        std::memcpy(&x, a, sizeof x);
        std::memcpy(&y, b, sizeof y);
        EXPECT_EQ(std::memcmp(x.ce.ChapSecret, y.ce.ChapSecret, x.ce.ChapSecretLength), 0) << where;
        break;
      }
      case Kind::ChapTable: {
        auto* const* xs = reinterpret_cast<HBACHAPENTRY* const*>(a + e.offset);
        auto* const* ys = reinterpret_cast<HBACHAPENTRY* const*>(b + e.offset);
        for (int i = 0; i < 128; ++i) {
          // An empty slot on the saved side is passed over for CHAP entries. The target table
          // below is stricter and also requires the slot to be empty in the record read back.
          if (xs[i] == nullptr) continue;
          ASSERT_NE(ys[i], nullptr) << where << " " << i;
          same_leaves(*e.section, reinterpret_cast<const std::uint8_t*>(xs[i]),
                      reinterpret_cast<const std::uint8_t*>(ys[i]), where + std::to_string(i));
        }
        break;
      }
      case Kind::TgtTable: {
        HBATgtEntry_t *xs, *ys;
        std::memcpy(&xs, a + e.offset, sizeof xs);
        std::memcpy(&ys, b + e.offset, sizeof ys);
        for (int i = 0; i < 512; ++i) {
          if (xs[i].dev == nullptr) {
            EXPECT_EQ(ys[i].dev, nullptr) << where << " " << i;
            continue;
          }
          ASSERT_NE(ys[i].dev, nullptr) << where << " " << i;
          // The walk goes on from the table entry, not from the device, so the description's via
          // has to lead from the entry to its device.
          same_leaves(*e.section, reinterpret_cast<const std::uint8_t*>(&xs[i]),
                      reinterpret_cast<const std::uint8_t*>(&ys[i]), where + std::to_string(i));
        }
        break;
      }
      default:
        break;
    }
  }
}

TEST_F(HostCfgRead, DualPortRoundTrip) {
  Port& p0 = add(0);
  Port& p1 = add(1);
  dual_port(p0, 0);
  dual_port(p1, 1);
  // The writer empties a text that starts with a blank.
  hostcfgtest::text(p0.hba.NodeInfo.NodeInfoISCSI.Alias, "node0");
  // A secret of 100 bytes is the longest the entry holds. The entry has slot 0 and no name, so
  // neither a zero index nor an empty name may cause it to be dropped.
  p0.chap(0, "", std::string(100, '\x5a'));
  ASSERT_EQ(read(saved()), 0) << out_;
  ASSERT_EQ(count_, 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    hbaEntry_t* r = list_[i];
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->tableInst, i);
    // Both ports have the same serial, so both belong to adapter 0 and differ by their port
    // number, 0 and 1.
    EXPECT_EQ(r->hbaNumber, 0);
    EXPECT_EQ(r->hbaPort, i);
    same_leaves(tcixhost::kHba, reinterpret_cast<const std::uint8_t*>(&ports_[static_cast<std::size_t>(i)]->hba),
                reinterpret_cast<const std::uint8_t*>(r), "hba");
  }
  // The slots behind the last record stay null.
  EXPECT_EQ(list_[2], nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(list_[0]->IFW->IFW_image.Alias), "a<b&c");
  ASSERT_NE(list_[0]->ChapTbl.ct[0], nullptr);
  EXPECT_EQ(list_[0]->ChapTbl.ct[0]->ce.ChapSecret[99], 0x5a);
  EXPECT_EQ(list_[0]->IFW->IFW_image.IPv6Address0.Type, 1);
  EXPECT_EQ(list_[0]->IFW->IFW_image.IPAddr.Type, 0);
  // A good file reads without a word, and the secret is never printed.
  EXPECT_EQ(out_, "");
  // Freeing must be silent as well, and must set the list's slots back to null so that the second
  // call in TearDown finds nothing left to free.
  auto o = tcixtest::capture([&] { hbaImport_freeHbas(list_); });
  EXPECT_EQ(o.out + o.err, "");
  EXPECT_EQ(list_[0], nullptr);
}

TEST_F(HostCfgRead, AdapterNumbersBySerial) {
  // Ports are grouped by serial, two to an adapter. For A, A, A the third port finds adapter 0
  // full and starts adapter 1 as its port 0. In A, B, A, B the partners are not neighbours, yet
  // the third port still joins adapter 0 as port 1.
  struct Case {
    std::vector<std::string> serials;
    std::vector<int> adapters;
    std::vector<int> ports;
  } cases[] = {
      {{"A", "B"}, {0, 1}, {0, 0}},
      {{"A", "A", "A"}, {0, 0, 1}, {0, 1, 0}},
      {{"A", "B", "A", "B"}, {0, 1, 0, 1}, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    std::string body;
    for (const std::string& s : c.serials) body += one_port("", s);
    ASSERT_EQ(read(host(body)), 0) << out_;
    ASSERT_EQ(count_, static_cast<int>(c.serials.size()));
    for (std::size_t i = 0; i < c.serials.size(); ++i) {
      EXPECT_EQ(list_[i]->hbaNumber, c.adapters[i]) << c.serials.size() << " " << i;
      EXPECT_EQ(list_[i]->hbaPort, c.ports[i]) << c.serials.size() << " " << i;
    }
  }
}

TEST_F(HostCfgRead, Leaves) {
  // The first letter of a leaf gives its type: b for a number, a for an array of bytes, s for
  // text. The field's name follows, so siSCSIName is the text iSCSIName. Both have to match the
  // description; a leaf with a wrong letter or an unknown name is passed over and the file still
  // reads with 0.
  struct Case {
    const char* what;
    std::string inner;
    std::function<void(const hbaEntry_t&)> check;
  } cases[] = {
      {"number most significant first", "<InitFW>\n<bFWOptions>12,34</bFWOptions>\n</InitFW>\n",
       [](const hbaEntry_t& r) { EXPECT_EQ(r.IFW->IFW_image.FWOptions, 0x1234); }},
      {"array in order", "<PortalInfo>\n<aMacAddr>02,00,00,0a,0b,0c</aMacAddr>\n</PortalInfo>\n",
       [](const hbaEntry_t& r) {
         const std::uint8_t mac[6] = {2, 0, 0, 0x0a, 0x0b, 0x0c};
         EXPECT_EQ(std::memcmp(r.PortalInfo.MacAddr, mac, 6), 0);
       }},
      {"empty text", "<InitFW>\n<sAlias></sAlias>\n</InitFW>\n",
       [](const hbaEntry_t& r) { EXPECT_EQ(r.IFW->IFW_image.Alias[0], 0); }},
      {"markup decoded", "<InitFW>\n<sAlias>a&lt;b&amp;c</sAlias>\n</InitFW>\n",
       [](const hbaEntry_t& r) { EXPECT_STREQ(reinterpret_cast<const char*>(r.IFW->IFW_image.Alias), "a<b&c"); }},
      {"unknown leaf and letter skipped",
       "<InitFW>\n<bNoSuch>01</bNoSuch>\n<xFWOptions>12,34</xFWOptions>\n<sFWOptions>zz</sFWOptions>\n</InitFW>\n",
       [](const hbaEntry_t& r) { EXPECT_EQ(r.IFW->IFW_image.FWOptions, 0); }},
      {"leaf not taken back", "<InitFW>\n<bIPv6TrafficClass>07</bIPv6TrafficClass>\n</InitFW>\n",
       [](const hbaEntry_t& r) { EXPECT_EQ(r.IFW->IFW_image.DeviceInfo.IPv6TrafficClass, 0); }},
      {"CHAP entry by index",
       "<ChapTable>\n<ChapEntry>\n<bChapTableIndex>00,05</bChapTableIndex>\n<sChapName>init</sChapName>\n"
       "<aChapSecret>73,65,63</aChapSecret>\n<bChapSecretLength>03</bChapSecretLength>\n<bFlags>40</bFlags>\n"
       "<bLink>00,07</bLink>\n</ChapEntry>\n</ChapTable>\n",
       [](const hbaEntry_t& r) {
         // The index leaf decides the slot: 00,05 puts the entry into slot 5, and the loop at the
         // end checks that no other slot was filled.
         ASSERT_NE(r.ChapTbl.ct[5], nullptr);
         const CHAPENTRYISCSI& ce = r.ChapTbl.ct[5]->ce;
         EXPECT_STREQ(reinterpret_cast<const char*>(ce.ChapName), "init");
         EXPECT_EQ(std::memcmp(ce.ChapSecret, "sec", 3), 0);
         EXPECT_EQ(ce.ChapSecretLength, 3);
         EXPECT_EQ(ce.Flags, 0x40);
         EXPECT_EQ(ce.Link, 7);
         for (int i = 0; i < 512; ++i)
           if (i != 5) EXPECT_EQ(r.ChapTbl.ct[i], nullptr) << i;
       }},
      {"100-byte secret intact",
       "<ChapTable>\n<ChapEntry>\n<bChapTableIndex>00,01</bChapTableIndex>\n<aChapSecret>" +
           [] {
             std::string s;
             // The last byte differs from the other 99, so a secret cut short or shifted by one
             // byte would be seen.
             for (int i = 0; i < 100; ++i) s += (i ? "," : "") + std::string(i == 99 ? "7e" : "41");
             return s;
           }() +
           "</aChapSecret>\n</ChapEntry>\n</ChapTable>\n",
       [](const hbaEntry_t& r) {
         ASSERT_NE(r.ChapTbl.ct[1], nullptr);
         EXPECT_EQ(r.ChapTbl.ct[1]->ce.ChapSecret[0], 0x41);
         EXPECT_EQ(r.ChapTbl.ct[1]->ce.ChapSecret[99], 0x7e);
       }},
      {"ChapEntry without its index",
       "<ChapTable>\n<ChapEntry>\n<bChapTableIndex>00,02</bChapTableIndex>\n</ChapEntry>\n<ChapEntry>\n"
       "<sChapName>stale</sChapName>\n</ChapEntry>\n</ChapTable>\n",
       [](const hbaEntry_t& r) {
         // The second entry has no index and must not inherit the 2 of the one before it. If it
         // did, the name would show up in slot 2.
         ASSERT_NE(r.ChapTbl.ct[2], nullptr);
         EXPECT_EQ(r.ChapTbl.ct[2]->ce.ChapName[0], 0);
       }},
      {"target entry with its DDB",
       "<TgtTbl>\n<TargetEntry>\n<bTargetID>00,03</bTargetID>\n<DeviceEntryiSCSI>\n<bOptions>01,00</bOptions>\n"
       "<NodeInfoISCSI>\n<siSCSIName>iqn.t</siSCSIName>\n</NodeInfoISCSI>\n<DeviceInfo>\n"
       "<bIPv6FlowLabel>34,12</bIPv6FlowLabel>\n</DeviceInfo>\n</DeviceEntryiSCSI>\n</TargetEntry>\n</TgtTbl>\n",
       [](const hbaEntry_t& r) {
         // The outer bTargetID picks slot 3 of the table. The leaves of the device below it then
         // go to the device made for that slot.
         ASSERT_NE(r.TgtTbl[3].dev, nullptr);
         EXPECT_EQ(r.TgtTbl[3].dev->Options, 0x100);
         EXPECT_STREQ(reinterpret_cast<const char*>(r.TgtTbl[3].dev->EntryInfo.iSCSIName), "iqn.t");
         // The label is written as a number, most significant byte first, but the field holds the
         // low byte first. So 34,12 in the file becomes 0x12 followed by 0x34.
         EXPECT_EQ(r.TgtTbl[3].dev->DeviceInfo.IPv6FlowLabel[0], 0x12);
         EXPECT_EQ(r.TgtTbl[3].dev->DeviceInfo.IPv6FlowLabel[1], 0x34);
       }},
      {"texts to the length their setting takes",
       "<InitFW>\n<sAlias>" + std::string(32, 'q') + "</sAlias>\n<siSCSIName>" + std::string(223, 'n') +
           "</siSCSIName>\n</InitFW>\n",
       [](const hbaEntry_t& r) {
         // Exactly 32 characters are taken from the field, because an alias of full length need
         // not leave room for an ending zero.
         EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.IFW->IFW_image.Alias), 32), std::string(32, 'q'));
         EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.IFW->IFW_image.iSCSIName)), std::string(223, 'n'));
       }},
      {"numbers with leading zeros and the zeros a wider file field carries",
       "<InitFW>\n<bFWOptions>ab,cd</bFWOptions>\n<bEthernetMTU>0x23, 28</bEthernetMTU>\n<iSNSConfig>\n"
       "<aReserved2>01,02,00,00</aReserved2>\n</iSNSConfig>\n</InitFW>\n",
       [](const hbaEntry_t& r) {
         // A prefix of 0x and a blank after the comma are both accepted: 0x23, 28 is 0x2328, or
         // 9000. The four bytes for Reserved2 fit its two because the extra ones are zero.
         EXPECT_EQ(r.IFW->IFW_image.FWOptions, 0xabcd);
         EXPECT_EQ(r.IFW->IFW_image.EthernetMTU, 0x2328);
         EXPECT_EQ(r.IFW->iSNSInfo.Reserved2[0], 1);
         EXPECT_EQ(r.IFW->iSNSInfo.Reserved2[1], 2);
       }},
      {"IPv4 and IPv6 addresses",
       "<InitFW>\n<aIPAddr>0a,00,00,01</aIPAddr>\n"
       "<aIPv6Address0>fe,80,00,00,00,00,00,00,00,00,00,00,00,00,00,01</aIPv6Address0>\n</InitFW>\n",
       [](const hbaEntry_t& r) {
         // The number of bytes in the file sets the type: four give type 0 and sixteen give type
         // 1.
         EXPECT_EQ(r.IFW->IFW_image.IPAddr.IPAddress[3], 1);
         EXPECT_EQ(r.IFW->IFW_image.IPAddr.Type, 0);
         EXPECT_EQ(r.IFW->IFW_image.IPv6Address0.IPAddress[15], 1);
         EXPECT_EQ(r.IFW->IFW_image.IPv6Address0.Type, 1);
       }},
      {"a section in the wrong place",
       "<DeviceInfo>\n<bTCPOptions>02,00</bTCPOptions>\n</DeviceInfo>\n<InitFW>\n<iSNSConfig>\n<InitFW>\n"
       "<bFWOptions>00,01</bFWOptions>\n</InitFW>\n</iSNSConfig>\n</InitFW>\n",
       [](const hbaEntry_t& r) {
         // A section counts only under the parent the description gives it. DeviceInfo directly
         // under the port, and InitFW inside iSNSConfig, are ignored with their leaves, and the
         // read still succeeds.
         EXPECT_EQ(r.IFW->IFW_image.DeviceInfo.TCPOptions, 0);
         EXPECT_EQ(r.IFW->IFW_image.FWOptions, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(read(host(one_port(c.inner))), 0) << out_;
    ASSERT_EQ(count_, 1);
    c.check(*list_[0]);
  }
}

// A leaf its field cannot hold whole refuses the file at the line of its
// end tag, with the reason: never cut to its low bytes or first characters,
// never wrapped to another entry, never passed over (an entry passed over is
// one the CHAP or target set deletes from the adapter).
TEST_F(HostCfgRead, ValuesBeyondTheirFieldRefuseTheFile) {
  auto chap = [](const std::string& leaves) {
    return "<ChapTable>\n<ChapEntry>\n" + leaves + "</ChapEntry>\n</ChapTable>\n";
  };
  // The device inside has a valid id of 1, so a refusal can come only from the index of the table
  // entry around it.
  auto target = [](const std::string& index) {
    return "<TgtTbl>\n<TargetEntry>\n<bTargetID>" + index + "</bTargetID>\n<DeviceEntryiSCSI>\n"
           "<bTargetID>00,01</bTargetID>\n</DeviceEntryiSCSI>\n</TargetEntry>\n</TgtTbl>\n";
  };
  std::string secret101;
  for (int i = 0; i < 101; ++i) secret101 += i ? ",41" : "41";
  // The rows sit just past each limit where they can. 02,00 is 512, one more than the last slot
  // 511, and 02,58 is 600. 01,00,06 would turn into slot 6 if just its low two bytes were kept. A
  // secret length of 65 is 101 against a field of 100, and a vendor length of 0d is 13 against 12.
  // The names have 224 and 400 characters where 223 fit. For a number even leading zeros count as
  // bytes, while an array may carry zeros past its end.
  const struct {
    const char* what;
    std::string inner;
    const char* leaf;    // the leaf refused, whose end tag gives the line
    const char* reason;
  } cases[] = {
      {"CHAP index 512", chap("<bChapTableIndex>02,00</bChapTableIndex>\n<sChapName>x</sChapName>\n"),
       "bChapTableIndex", "is past the table's 512 entries"},
      {"target index 600", target("02,58"), "bTargetID", "is past the table's 512 entries"},
      {"three-byte index that would wrap to 6", chap("<bChapTableIndex>01,00,06</bChapTableIndex>\n"),
       "bChapTableIndex", "has more bytes than its field of 2"},
      {"empty index", chap("<bChapTableIndex></bChapTableIndex>\n<sChapName>x</sChapName>\n"), "bChapTableIndex",
       "gives no entry index"},
      {"high byte of a number", "<InitFW>\n<DeviceInfo>\n<bkeepAliveTimeout>01,00,2d</bkeepAliveTimeout>\n"
       "</DeviceInfo>\n</InitFW>\n", "bkeepAliveTimeout", "has more bytes than its field of 2"},
      {"20 pairs into a 2-byte number",
       "<InitFW>\n<bFWOptions>01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,ab,cd</bFWOptions>\n</InitFW>\n",
       "bFWOptions", "has more bytes than its field of 2"},
      {"zeros past a number are still more bytes", "<InitFW>\n<bFWOptions>00,00,2d</bFWOptions>\n</InitFW>\n",
       "bFWOptions", "has more bytes than its field of 2"},
      {"secret length of 256", chap("<bChapTableIndex>00,01</bChapTableIndex>\n<bChapSecretLength>01,00"
                                    "</bChapSecretLength>\n"),
       "bChapSecretLength", "has more bytes than its field of 1"},
      {"secret length past the secret", chap("<bChapTableIndex>00,01</bChapTableIndex>\n<bChapSecretLength>65"
                                             "</bChapSecretLength>\n"),
       "bChapSecretLength", "is past the 100 bytes it counts"},
      {"101-byte secret", chap("<bChapTableIndex>00,01</bChapTableIndex>\n<aChapSecret>" + secret101 +
                               "</aChapSecret>\n"),
       "aChapSecret", "has more bytes than its field of 100"},
      {"a byte above ff", "<PortalInfo>\n<aMacAddr>02,00,00,0a,0b,10c</aMacAddr>\n</PortalInfo>\n", "aMacAddr",
       "has a byte above ff"},
      {"nonzero past the kept bytes", "<InitFW>\n<iSNSConfig>\n<aReserved2>01,02,03,00</aReserved2>\n"
       "</iSNSConfig>\n</InitFW>\n", "aReserved2", "does not fit its field of 2 bytes"},
      {"address of 17 bytes", "<InitFW>\n<aIPAddr>0a,00,00,01,0a,00,00,01,0a,00,00,01,0a,00,00,01,01</aIPAddr>\n"
       "</InitFW>\n", "aIPAddr", "is no address of 4 or 16 bytes"},
      {"address of 6 bytes", "<InitFW>\n<aGateway>0a,00,00,01,00,01</aGateway>\n</InitFW>\n", "aGateway",
       "is no address of 4 or 16 bytes"},
      {"boot vendor length past its identifier", "<BootcodeInfo>\n<BootcodeDhcpData>\n<bVendorIDLength>0d"
       "</bVendorIDLength>\n</BootcodeDhcpData>\n</BootcodeInfo>\n", "bVendorIDLength", "is past the 12 bytes"},
      {"400-character iSCSI name", "<InitFW>\n<siSCSIName>" + std::string(400, 'n') + "</siSCSIName>\n</InitFW>\n",
       "siSCSIName", "is longer than its field of 223 characters"},
      {"224-character iSCSI name", "<InitFW>\n<siSCSIName>" + std::string(224, 'n') + "</siSCSIName>\n</InitFW>\n",
       "siSCSIName", "is longer than its field of 223 characters"},
      {"33-character alias", "<InitFW>\n<sAlias>" + std::string(33, 'q') + "</sAlias>\n</InitFW>\n", "sAlias",
       "is longer than its field of 32 characters"},
      {"a text longer than the reader holds", "<PortalInfo>\n<sModel>" + std::string(1100, 'm') +
       "</sModel>\n</PortalInfo>\n", "sModel", "is longer than any value of the file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A good leaf after the refused one is not taken either.
    const std::string text = host(one_port(c.inner + "<PortalInfo>\n<sModel>after</sModel>\n</PortalInfo>\n"));
    // The expected line is worked out from the text: one more than the line breaks before the
    // first end tag of the refused leaf. In the target rows that first end tag is the outer index,
    // not the id inside the device.
    const std::size_t at = text.find(std::string("</") + c.leaf + ">");
    ASSERT_NE(at, std::string::npos);
    const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
    EXPECT_EQ(read(text), 110) << out_;
    EXPECT_THAT(out_, HasSubstr("Line " + std::to_string(line) + " of ")) << out_;
    EXPECT_THAT(out_, HasSubstr(std::string("<") + c.leaf + "> " + c.reason)) << out_;
    EXPECT_THAT(out_, HasSubstr("nothing is imported")) << out_;
    // The row with the oversized secret consists of 41 bytes, so a message that quoted the value
    // would contain this pair.
    EXPECT_THAT(out_, Not(HasSubstr("41,41"))) << "a secret's value is never shown";
    // A record may already have been made when the refusal comes, so the count is not fixed here.
    // What matters is that the leaf after the refused one did not reach any record.
    for (int i = 0; i < count_; ++i) EXPECT_STRNE(reinterpret_cast<const char*>(list_[i]->PortalInfo.Model), "after");
  }
}

TEST_F(HostCfgRead, HbaLeavesGoToItsOwnPort) {
  // Three adapters give two records, since the second has no port. Its alias must be dropped
  // rather than land on the record before it, which is why that record's alias is checked to be
  // empty.
  const std::string body = one_port("") + "<hba>\n<sAlias>orphan</sAlias>\n</hba>\n" +
                           "<hba>\n<port>\n</port>\n<sAlias>adapter</sAlias>\n<bTCPMaxWindowSize>20,00</bTCPMaxWindowSize>\n"
                           "</hba>\n";
  ASSERT_EQ(read(host(body)), 0) << out_;
  ASSERT_EQ(count_, 2);
  // The third adapter's leaves come after its port has closed, and still belong to the record of
  // that port.
  EXPECT_STREQ(list_[0]->hbaParms->params.Alias, "");
  EXPECT_STREQ(list_[1]->hbaParms->params.Alias, "adapter");
  EXPECT_EQ(list_[1]->hbaParms->params.TCPMaxWindowSize, 0x2000);
}

TEST_F(HostCfgRead, LongLinesAndTwoHbasOnOneLine) {
  // The padding makes a line of more than 1500 characters, with blanks between tags and not inside
  // a value. A second adapter follows on the same line, so records must be told apart by their
  // tags and not by lines.
  const std::string pad(1500, ' ');
  const std::string body = "<hba><port><InitFW>" + pad + "<bFWOptions>00,07</bFWOptions></InitFW></port></hba>" +
                           "<hba><port></port></hba>\n";
  ASSERT_EQ(read(host(body)), 0) << out_;
  ASSERT_EQ(count_, 2);
  EXPECT_EQ(list_[0]->IFW->IFW_image.FWOptions, 7);
}

TEST_F(HostCfgRead, BrokenFiles) {
  std::string tail;
  // These lines follow the parse error in the last row. A reader that went on after the error
  // would report it again for them.
  for (int i = 0; i < 40; ++i) tail += "<sAlias>a</sAlias>\n";
  std::string many;
  // Each port has a serial of its own, and 33 is one more than the list holds. The result is still
  // 0, with the first 32 records kept and a message about the rest.
  for (int i = 0; i < 33; ++i) many += one_port("", "S" + std::to_string(i));
  struct Case {
    const char* what;
    std::string text;
    int rc;
    int count;
    std::string message;
  } cases[] = {
      {"no Host close", "<Host>\n" + one_port("") + one_port("", "S2") + "<hba>\n<port>\n", 110, 2,
       "The XML specified does not follow proper XML formatting and may be corrupt.\n"},
      {"parse error", "<Host>\n" + one_port("") + "<hba>\n<port x>\n</Host>\n", 110, 1,
       "There was a parsing error (not well-formed (invalid token)) at line 10.\nText of line was \"<port x>\n\".\n"
       "This file may be corrupt. \n"},
      {"33 hba elements", host(many), 0, 32, "more than 32 hbas"},
      {"hba without port", host("<hba>\n<sAlias>a</sAlias>\n</hba>\n"), 0, 0, ""},
      {"leaf outside any section", host("<bFWOptions>00,01</bFWOptions>\n") , 0, 0, ""},
      {"port outside an hba", host("<port>\n<sBoardType>x</sBoardType>\n</port>\n"), 0, 0, ""},
      {"two ports in one hba", host("<hba>\n<port>\n</port>\n<port>\n<sBoardType>two</sBoardType>\n</port>\n</hba>\n"),
       0, 1, ""},
      {"an hba inside a section",
       host("<hba>\n<port>\n<InitFW>\n<DeviceInfo>\n<hba>\n<port>\n</port>\n</hba>\n</DeviceInfo>\n"
            "<bFWOptions>00,01</bFWOptions>\n</InitFW>\n</port>\n</hba>\n"),
       0, 1, ""},
      {"empty file", "", 110, 0, "may be corrupt"},
      {"parse error before many lines", "<Host>\n" + one_port("") + "<hba>\n<port x>\n" + tail + "</Host>\n", 110, 1,
       "There was a parsing error (not well-formed (invalid token)) at line 10."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read(c.text), c.rc) << out_;
    EXPECT_EQ(count_, c.count);
    // Exactly the first `count` slots are filled, so a port that was begun but not finished leaves
    // no record behind.
    for (int i = 0; i < kImportMaxHbas; ++i) EXPECT_EQ(list_[i] != nullptr, i < c.count) << i;
    // A row with no message of its own has an empty text here, which is found in any output, so
    // this check holds for it whatever was printed.
    EXPECT_NE(out_.find(c.message), std::string::npos) << out_;
    // The first error ends the read: it is said once, not once a line after it.
    std::size_t said = 0;
    for (std::size_t at = out_.find("There was a parsing error"); at != std::string::npos;
         at = out_.find("There was a parsing error", at + 1))
      ++said;
    EXPECT_LE(said, 1u) << out_;
  }
}

TEST_F(HostCfgRead, SecretNeverShownInAParseError) {
  // The secret and the broken tag share one line on purpose. A parse error quotes the text of its
  // line, so this is the case where the secret could reach the output.
  const std::string text = "<Host>\n" + one_port("<ChapTable>\n<ChapEntry>\n<bChapTableIndex>00,01</bChapTableIndex>\n"
                                                 "<aChapSecret>73,65,63,72</aChapSecret><x y>\n");
  EXPECT_EQ(read(text), 110);
  EXPECT_NE(out_.find("There was a parsing error"), std::string::npos) << out_;
  EXPECT_EQ(out_.find("73,65"), std::string::npos) << out_;
}

TEST_F(HostCfgRead, FileNames) {
  int count = -1;
  // An empty name is refused, and the count is set to 0 instead of being left at -1.
  tcixtest::capture([&] { EXPECT_EQ(hbaImport_ImportHbaFromFile(list_, &count, ""), 110); });
  EXPECT_EQ(count, 0);
  std::string out;
  auto o = tcixtest::capture([&] { EXPECT_EQ(hbaImport_ImportHbaFromFile(list_, &count, dir_.file("none").c_str()), 110); });
  EXPECT_NE((o.out + o.err).find("That filename is invalid.\n"), std::string::npos);
  // A device is not a file: it would never end; a FIFO nobody writes to
  // would hold the open itself.
  tcixtest::capture([&] { EXPECT_EQ(hbaImport_ImportHbaFromFile(list_, &count, "/dev/zero"), 110); });
  // The FIFO has no writer, so a plain open for reading would block and the test would hang
  // instead of failing.
  ASSERT_EQ(::mkfifo(dir_.file("fifo").c_str(), 0600), 0);
  tcixtest::capture([&] { EXPECT_EQ(hbaImport_ImportHbaFromFile(list_, &count, dir_.file("fifo").c_str()), 110); });
  zvtest::write_file(dir_.file("two.xml"), host(one_port("") + one_port("", "S2")));
  count = -1;
  EXPECT_EQ(hbaImport_ImportAndUserInput_GetCount(&count, dir_.file("two.xml").c_str()), 0);
  EXPECT_EQ(count, 2);
  count = -1;
  // Without a file name the call returns 0 and does not touch the count, so the caller's -1 is
  // still there.
  EXPECT_EQ(hbaImport_ImportAndUserInput_GetCount(&count, nullptr), 0);
  EXPECT_EQ(count, -1);
  // The type is taken from the first letter: b gives 0, s gives 1, a gives 2, and a letter that
  // stands for no type gives -1.
  EXPECT_EQ(hbaImport_getDataType("aX"), 2);
  EXPECT_EQ(hbaImport_getDataType("bX"), 0);
  EXPECT_EQ(hbaImport_getDataType("sX"), 1);
  EXPECT_EQ(hbaImport_getDataType("xX"), -1);
}

}  // namespace
