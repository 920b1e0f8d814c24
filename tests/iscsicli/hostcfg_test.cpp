// The host configuration file as the save writes it from the port table:
// its lines and indentation, value encodings, which CHAP and target entries
// go out, the host walk, and the failures of the file itself. Every file
// written must read back through the XML parser the import uses.
#include <expat.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "diag/hostcfg/hostcfg.h"
#include "hostcfg_golden.h"
#include "hostcfg_ports.h"
#include "peers.h"
#include "sdmgt.h"
#include "tempdir.h"
#include "tcix/tcix_core.h"

namespace {

using hostcfgtest::dual_port;
using hostcfgtest::Port;

// Element names and character data of every leaf, in file order, as the
// XML parser reads them; "!" when the file does not parse.
struct Parsed {
  bool ok = false;
  std::vector<std::pair<std::string, std::string>> leaves;
};

Parsed parse(const std::string& xml) {
  struct State {
    Parsed out;
    std::string name;
    std::string data;
    bool leaf = false;
  } s;
  XML_Parser p = XML_ParserCreate(nullptr);
  XML_SetUserData(p, &s);
  XML_SetElementHandler(
      p,
      [](void* u, const XML_Char* name, const XML_Char**) {
        auto* st = static_cast<State*>(u);
        st->name = name;
        st->data.clear();
        st->leaf = true;
      },
      [](void* u, const XML_Char*) {
        auto* st = static_cast<State*>(u);
        if (st->leaf) st->out.leaves.emplace_back(st->name, st->data);
        st->leaf = false;
      });
  XML_SetCharacterDataHandler(p, [](void* u, const XML_Char* text, int len) {
    static_cast<State*>(u)->data.append(text, static_cast<std::size_t>(len));
  });
  s.out.ok = XML_Parse(p, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(p);
  return s.out;
}

std::vector<std::string> values(const Parsed& p, const std::string& name) {
  std::vector<std::string> out;
  for (const auto& [n, v] : p.leaves)
    if (n == name) out.push_back(v);
  return out;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class HostCfg : public testing::Test {
 protected:
  // The ports' device slot answers the CHAP table size an opened adapter
  // of this model gives.
  void SetUp() override {
    tcixtest::reset_trace();
    globalDevice[0].maxCHAPEntries = 128;
  }
  void TearDown() override {
    globalDevice[0].maxCHAPEntries = 0;
    for (auto*& slot : HBA_hbaTable) slot = nullptr;
    std::freopen("/dev/null", "r", stdin);
    tcixtest::reset_trace();
  }
  Port& add(int instance) {
    ports_.push_back(std::make_unique<Port>(instance));
    HBA_hbaTable[instance] = &ports_.back()->hba;
    return *ports_.back();
  }
  // The save with its result and messages, and the file it wrote.
  struct Saved {
    int rc;
    std::string out;
    std::string file;
  };
  Saved save(const std::string& name = "host.xml") {
    Saved s{};
    const std::string path = name.empty() || name[0] == '/' ? name : dir_.file(name);
    auto o = tcixtest::capture([&] { s.rc = hbaImport_SaveHostToFile_Implementation(path.c_str()); });
    s.out = o.out + o.err;
    struct stat st{};
    if (!path.empty() && path[0] == '/' && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      s.file = zvtest::read_file(path);
    return s;
  }
  // The XML writer's depth as the next open line shows it.
  static int depth() {
    char* buf = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&buf, &size);
    CoreWriteXmlTag(f, nullptr, TCIX_XML_OPEN, 0, "probe");
    CoreWriteXmlTag(f, nullptr, TCIX_XML_CLOSE, 0, "probe");
    std::fclose(f);
    const std::string s(buf, size);
    std::free(buf);
    return static_cast<int>(s.find('<')) / 2;
  }

  std::vector<std::unique_ptr<Port>> ports_;
  zvtest::TempDir dir_{"hostcfg"};
};

TEST_F(HostCfg, TwoPortFileByteForByte) {
  dual_port(add(0), 0);
  dual_port(add(1), 1);
  const int before = depth();
  Saved s = save();
  EXPECT_EQ(s.rc, 0);
  EXPECT_EQ(s.out, "Successfully saved Host info to file " + dir_.file("host.xml") + ".\n");
  EXPECT_EQ(s.file, kTwoPortGolden);
  EXPECT_EQ(depth(), before);
  EXPECT_TRUE(parse(s.file).ok);
  struct stat st{};
  ASSERT_EQ(::stat(dir_.file("host.xml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(HostCfg, ValueEncodings) {
  dual_port(add(0), 0);
  Saved s = save();
  const Parsed p = parse(s.file);
  ASSERT_TRUE(p.ok);
  struct Case {
    const char* leaf;
    std::vector<std::string> expected;
  } cases[] = {
      {"bFWOptions", {"12,34"}},
      {"aMacAddr", {"02,00,00,0a,0b,0c"}},
      // InitFW, its iSNS server, the portal, the node and the IPv6 target.
      {"aIPAddr", {"c0,a8,01,02", "0a,00,00,09", "c0,a8,01,02", "c0,a8,01,02",
                   "fe,80,00,00,00,00,00,00,00,00,00,00,00,00,00,99"}},
      {"aPrimaryDNS", {"fe,80,00,00,00,00,00,00,00,00,00,00,00,00,00,53"}},
      // The port form keeps storage order, the target form is a number.
      {"aIPv6FlowLabel", {"12,34"}},
      {"bIPv6FlowLabel", {"34,12"}},
      {"aIPv6InterfaceID", {"01,02,03,04,05,06,07,08"}},
      // Ten bytes from the image's reserved area on; then the portal's, the
      // node's, the boot DHCP record's and the target node's.
      {"aReserved", {"aa,00,00,00,00,00,cc,bb,00,00", "00,00,00,00,00,00,00,00,00,00,00,00",
                     "00,00,00,00,00,00,00,00,00,00", "00,00,00,00", "00,00,00,00,00,00,00,00,00,00"}},
      // The two bytes of the iSNS reserved word, padded to the file's four.
      {"aReserved2", {"00,77,00,00", "21,22,23,24,25,26,31,32"}},
      {"aReserved3", {"31,32,33,34,35,36,37,38,39,3a,3b,3c,3d,3e,3f,40"}},
      {"bPriLUN", {"00,00,00,00,01,02,03,04"}},
      // The adapter's alias survives markup, the node's its tab; the
      // target's is empty.
      {"sAlias", {"a<b&c", "tab\there", "", "adapter"}},
      {"bOptions", {"01,00"}},
      {"bTargetID", {"00,03", "00,00,00,03"}},
      {"bhbaModel", {"00,00,80,22"}},
      {"sprogramVersion", {"5.0.0.12"}},
  };
  for (const Case& c : cases) EXPECT_EQ(values(p, c.leaf), c.expected) << c.leaf;
  EXPECT_NE(s.file.find("<sAlias>a&lt;b&amp;c</sAlias>"), std::string::npos);
  EXPECT_EQ(s.file.find("&amp;amp;"), std::string::npos);
  EXPECT_NE(s.file.find("          <sAlias>tab&#x9;here</sAlias>\n"), std::string::npos);
}

TEST_F(HostCfg, ChapEntriesInUse) {
  Port& p = add(0);
  p.chap(0, "", std::string(12, 'k'));
  p.chap(1, "", std::string(12, 'k'));  // no name: only slot 0 goes out for its secret alone
  p.chap(5, "five", "");
  p.chap(127, "last", std::string("\x01\x02", 2));
  HBACHAPENTRY& big = p.chap(9, "big", std::string(100, 's'));
  big.ce.ChapSecretLength = 200;
  const Parsed f = parse(save().file);
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(values(f, "bChapTableIndex"), (std::vector<std::string>{"00,00", "00,05", "00,09", "00,7f"}));
  const auto secrets = values(f, "aChapSecret");
  ASSERT_EQ(secrets.size(), 4u);
  EXPECT_EQ(secrets[0], "6b,6b,6b,6b,6b,6b,6b,6b,6b,6b,6b,6b");
  EXPECT_EQ(secrets[1], "");
  EXPECT_EQ(count(secrets[2], "73"), 100);
  EXPECT_EQ(secrets[3], "01,02");
  EXPECT_EQ(values(f, "bChapSecretLength"), (std::vector<std::string>{"0c", "00", "c8", "02"}));
}

TEST_F(HostCfg, EveryPresentTargetEntry) {
  Port& p = add(0);
  p.target(3);
  p.target(70);
  p.target(511).Options = 0x100;
  const Parsed f = parse(save().file);
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(values(f, "bTargetID"),
            (std::vector<std::string>{"00,03", "00,00,00,00", "00,46", "00,00,00,00", "01,ff", "00,00,00,00"}));
  EXPECT_EQ(values(f, "bOptions"), (std::vector<std::string>{"00,00", "00,00", "01,00"}));
}

TEST_F(HostCfg, HostWalk) {
  struct Case {
    std::vector<int> ports;
    std::vector<int> comments;
  } cases[] = {
      {{0, 1, 3}, {0, 1, 3}},
      {{31}, {31}},
  };
  // No port, no host file: an empty one would restore a host of nothing.
  for (auto*& slot : HBA_hbaTable) slot = nullptr;
  Saved none = save();
  EXPECT_EQ(none.rc, 172);
  EXPECT_EQ(none.file, "");
  for (const Case& c : cases) {
    for (auto*& slot : HBA_hbaTable) slot = nullptr;
    for (int i : c.ports) add(i);
    Saved s = save();
    EXPECT_EQ(s.rc, 0);
    std::string expected_comments;
    std::vector<int> seen;
    std::istringstream in(s.file);
    for (std::string l; std::getline(in, l);) {
      int n = -1;
      if (std::sscanf(l.c_str(), "<!-- End HBA No. %d -->", &n) == 1) seen.push_back(n);
    }
    EXPECT_EQ(seen, c.comments);
    EXPECT_EQ(count(s.file, "  <hba>\n"), static_cast<int>(c.ports.size()));
    EXPECT_TRUE(parse(s.file).ok);
  }
}

TEST_F(HostCfg, FileFailures) {
  add(0);
  const int before = depth();
  struct Case {
    const char* what;
    std::string path;
    int rc;
    std::string message;
  } cases[] = {
      {"empty name", "", 110, "That filename is invalid."},
      {"no such folder", dir_.file("none/host.xml"), 110, "That filename is invalid."},
      {"a device", "/dev/full", 110, "Failed to save Host info to file /dev/full.\n"},
  };
  for (const Case& c : cases) {
    Saved s = save(c.path);
    EXPECT_EQ(s.rc, c.rc) << c.what;
    EXPECT_NE(s.out.find(c.message), std::string::npos) << c.what << ": " << s.out;
    EXPECT_EQ(s.out.find("Successfully"), std::string::npos) << c.what;
    EXPECT_EQ(depth(), before) << c.what;
  }
  EXPECT_EQ(hbaImport_SaveXMLPort(stdout, nullptr), 100);
  // A port whose lines the writer refuses is no saved port.
  EXPECT_EQ(hbaImport_SaveXMLPort(nullptr, &ports_.front()->hba), 125);
  EXPECT_EQ(hbaImport_SaveXMLHba(nullptr, &ports_.front()->hba), 125);
  EXPECT_EQ(depth(), before);
}

TEST_F(HostCfg, MenuItemAsksForTheName) {
  add(0);
  zvtest::write_file(dir_.file("input"), dir_.file("menu.xml") + "\n\n");
  ASSERT_NE(std::freopen(dir_.file("input").c_str(), "r", stdin), nullptr);
  int rc = -1;
  auto o = tcixtest::capture([&] { rc = hbaImport_SaveHostToFile(); });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(o.out.rfind("What is the filename you would like to save this Host to? ", 0), 0u);
  EXPECT_TRUE(parse(zvtest::read_file(dir_.file("menu.xml"))).ok);
  o = tcixtest::capture([&] { rc = hbaImport_SaveHostToFile(); });
  EXPECT_EQ(rc, 110);
  EXPECT_NE((o.out + o.err).find("That filename is invalid."), std::string::npos);
}

}  // namespace
