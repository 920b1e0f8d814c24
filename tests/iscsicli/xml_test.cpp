// The XML writer and the copy of an initialization block into an address
// control block.
#include <expat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "fwblocks.h"
#include "peers.h"
#include "tcix/tcix_core.h"

namespace {

// Everything written to a memory stream.
class Doc {
 public:
  Doc() { f_ = open_memstream(&buf_, &size_); }
  // Closing comes first because fclose still flushes into the buffer and may move it. The buffer
  // belongs to the caller of open_memstream, so it is freed here, after the stream is gone.
  ~Doc() {
    if (f_ != nullptr) std::fclose(f_);
    std::free(buf_);
  }
  FILE* file() { return f_; }
  // May be called while more is still to be written: the result is a copy, so a later write that
  // moves the buffer cannot affect it.
  std::string text() {
    // The stream brings buf_ and size_ up to date only on a flush or close; without this the
    // string could miss the latest writes.
    std::fflush(f_);
    return std::string(buf_, size_);
  }

 private:
  char* buf_ = nullptr;
  std::size_t size_ = 0;
  FILE* f_ = nullptr;
};

// The character data of every element, as expat reads the document.
struct Parsed {
  bool ok = false;
  std::string data;
};
// Hands the whole document to expat as one final piece, so an element left open makes ok false as
// well.
Parsed parse(const std::string& doc) {
  Parsed p;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &p);
  // Expat may deliver one value in several calls, so chunks are appended. A chunk of only spaces
  // and newlines is taken for indentation and dropped, even if it came from a value; a tab is
  // kept. The lambda captures nothing, as a C callback requires, and reaches the result through
  // the user pointer.
  XML_SetCharacterDataHandler(parser, [](void* user, const XML_Char* s, int len) {
    std::string chunk(s, static_cast<std::size_t>(len));
    if (chunk.find_first_not_of(" \n") != std::string::npos) static_cast<Parsed*>(user)->data += chunk;
  });
  p.ok = XML_Parse(parser, doc.data(), static_cast<int>(doc.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return p;
}

// The third argument picks the form: 0 opens an element and deepens the indentation by two spaces,
// 1 writes a leaf, 2 closes. For a leaf the fourth picks the letter before the name, here 1 for
// "s".
TEST(Xml, IndentedElementsOneALine) {
  Doc d;
  EXPECT_EQ(CoreWriteXmlTag(d.file(), nullptr, 0, 0, "Host"), 0);
  EXPECT_EQ(CoreWriteXmlTag(d.file(), nullptr, 0, 0, "hba"), 0);
  EXPECT_EQ(CoreWriteXmlTag(d.file(), "0", 1, 1, "PortNumber"), 0);
  EXPECT_EQ(CoreWriteXmlTag(d.file(), nullptr, 2, 0, "hba"), 0);
  EXPECT_EQ(CoreWriteXmlTag(d.file(), nullptr, 2, 0, "Host"), 0);
  EXPECT_EQ(d.text(), "<Host>\n  <hba>\n    <sPortNumber>0</sPortNumber>\n  </hba>\n</Host>\n");
  EXPECT_EQ(CoreWriteXmlTag(nullptr, nullptr, 0, 0, "Host"), -1);
}

// The value "100%s" shows that a value is not used as a format string, and type 7 that a type
// without a letter of its own is written as "?".
TEST(Xml, LeafValues) {
  struct Case {
    const char* value;
    int type;
    const char* line;
  } cases[] = {
      {"on", 0, "<bX>on</bX>\n"},
      {"a<b&c", 1, "<sX>a&lt;b&amp;c</sX>\n"},
      {"\"q\" 'a' >", 1, "<sX>&quot;q&quot; &apos;a&apos; &gt;</sX>\n"},
      {"100%s", 1, "<sX>100%s</sX>\n"},
      // Bytes outside printable ASCII as references to their values.
      {"tab\there", 1, "<sX>tab&#x9;here</sX>\n"},
      {"caf\xc3\xa9-01", 1, "<sX>caf&#xC3;&#xA9;-01</sX>\n"},
      {"\xff\x7f\r\n", 1, "<sX>&#xFF;&#x7F;&#xD;&#xA;</sX>\n"},
      {"x", 7, "<?X>x</?X>\n"},
  };
  for (const Case& c : cases) {
    Doc d;
    EXPECT_EQ(CoreWriteXmlTag(d.file(), c.value, 1, c.type, "X"), 0) << c.value;
    EXPECT_EQ(d.text(), c.line) << c.value;
  }
  // Other control characters have no place in the file: the value is
  // refused, not written empty.
  tcixtest::reset_trace();
  // In the last value 0x7F alone would pass as a reference, as above; the form feed after it
  // causes the refusal. The empty text shows that no half-written element stays behind.
  for (const char* value : {"a\x01b", "\x1b[2J", "x\x7f\x0c"}) {
    Doc d;
    int rc = 0;
    const tcixtest::Output o = tcixtest::capture([&] { rc = CoreWriteXmlTag(d.file(), value, 1, 1, "Alias"); });
    EXPECT_EQ(rc, -1) << value;
    EXPECT_EQ(d.text(), "") << value;
    EXPECT_NE(o.out.find("The value of Alias holds a control character the file cannot keep.\n"), std::string::npos)
        << o.out;
  }
  std::string long_value(2000, 'v');
  Doc d;
  CoreWriteXmlTag(d.file(), long_value.c_str(), 1, 1, "Long");
  EXPECT_EQ(d.text(), "<sLong>" + long_value + "</sLong>\n");  // no line buffer cuts it
}

TEST(Xml, MarkupInValuesReadsBackUnchanged) {
  Doc d;
  CoreWriteXmlTag(d.file(), nullptr, 0, 0, "Host");
  CoreWriteXmlTag(d.file(), "a<b&c", 1, 1, "Alias");
  CoreWriteXmlTag(d.file(), nullptr, 2, 0, "Host");
  Parsed p = parse(d.text());
  EXPECT_TRUE(p.ok) << d.text();
  EXPECT_EQ(p.data, "a<b&c");
}

// Expat hands every reference back as the character of that value: a byte
// above 0x7E as U+0080 to U+00FF, which the import turns back into the byte.
TEST(Xml, ReferencesReadBackAsTheirCharacters) {
  // Byte 0xC3 is written as &#xC3;, read as U+00C3 and returned by expat in UTF-8 as C3 83. In the
  // same way A9 becomes C2 A9 and FF becomes C3 BF.
  Doc d;
  CoreWriteXmlTag(d.file(), nullptr, 0, 0, "Host");
  CoreWriteXmlTag(d.file(), "t\tu\xc3\xa9\xff<", 1, 1, "Alias");
  CoreWriteXmlTag(d.file(), nullptr, 2, 0, "Host");
  Parsed p = parse(d.text());
  EXPECT_TRUE(p.ok) << d.text();
  EXPECT_EQ(p.data, "t\tu\xc3\x83\xc2\xa9\xc3\xbf<");
}

TEST(Xml, ByteListsAndAddresses) {
  const uint8_t bytes[] = {1, 2, 3};
  char out[16] = "x";
  EXPECT_STREQ(CoreBytesToAscii(bytes, 3, out), "03,02,01");
  EXPECT_STREQ(CoreBytesToAsciiNoEndian(bytes, 3, out), "01,02,03");
  // The buffer still holds "01,02,03" here, so a count of zero must end the string at its start.
  EXPECT_STREQ(CoreBytesToAscii(bytes, 0, out), "");

  ISCSIIPADDR v4{};
  v4.IPAddress[0] = 192;
  v4.IPAddress[1] = 168;
  v4.IPAddress[2] = 1;
  v4.IPAddress[3] = 10;
  // Lies beyond the four bytes of an IPv4 address: it must be missing from the first line and end
  // the second, where Type 1 has all sixteen bytes written.
  v4.IPAddress[15] = 0xff;
  ISCSIIPADDR v6 = v4;
  v6.Type = 1;
  Doc d;
  CoreWriteIPAddressXML(d.file(), v4, "IP");
  CoreWriteIPAddressXML(d.file(), v6, "IP6");
  const uint8_t mac[] = {0x00, 0x0e, 0x1e, 0xab, 0xcd, 0xef};
  CoreWriteArrayXML(d.file(), mac, 6, "MAC");
  EXPECT_EQ(d.text(),
            "<aIP>c0,a8,01,0a</aIP>\n"
            "<aIP6>c0,a8,01,0a,00,00,00,00,00,00,00,00,00,00,00,ff</aIP6>\n"
            "<aMAC>00,0e,1e,ab,cd,ef</aMAC>\n");
}

TEST(Xml, DepthAboveTheLimitIsRefused) {
  // In a child: the depth is process-wide and stays above the limit.
  std::string r = tcixtest::in_child([] {
    tcixtest::reset_trace();
    Doc d;
    // The 241st opening tag is written at depth 240 (0xf0), the last one allowed, and leaves the
    // depth at 241. An early refusal is returned as text, since the string is what the parent
    // compares.
    for (int i = 0; i < 241; ++i)
      if (CoreWriteXmlTag(d.file(), nullptr, 0, 0, "e") != 0) return "refused at " + std::to_string(i);
    std::string rc;
    auto o = tcixtest::capture([&] { rc = std::to_string(CoreWriteXmlTag(d.file(), nullptr, 0, 0, "e")); });
    // 484 characters are the last accepted line: 480 spaces, two for each of 240 levels, and the
    // four of "<e>" with its newline. The refused tag therefore added nothing.
    return rc + "|" + o.err + "|" + d.text().substr(d.text().size() - 484);
  });
  EXPECT_EQ(r, "-1|Error: Program Error: XML depth too large (> 0xf0)\n|" + std::string(480, ' ') + "<e>\n");
}

// A closing tag without an opening one takes the depth from 0 to -1. The later opening tag brings
// it back to 0, so the shared depth ends where it began.
TEST(Xml, NegativeDepthIndentsNothing) {
  Doc neg;
  CoreWriteXmlTag(neg.file(), nullptr, 2, 0, "extra");
  CoreWriteXmlTag(neg.file(), "v", 1, 1, "leaf");
  CoreWriteXmlTag(neg.file(), nullptr, 0, 0, "back");  // depth -1 to 0
  CoreWriteXmlComment(neg.file(), "note");
  EXPECT_EQ(neg.text(), "</extra>\n<sleaf>v</sleaf>\n<back>\n<!-- note -->\n");
}

TEST(InitFwToAcb, CopiesEveryFieldOfTheTableAndNothingElse) {
  struct Row {
    std::size_t from, width, to;
  } rows[] = {
      {0x0e, 2, 0x02},    {0x10, 20, 0x04},   {0x24, 20, 0x18},   {0x38, 20, 0x2c},  {0x190, 32, 0x40},
      {0x1b0, 224, 0x60}, {0x2bc, 2, 0x160},  {0x2be, 2, 0x162},  {0x2c0, 2, 0x164}, {0x2c2, 2, 0x166},
      {0x2c4, 2, 0x168},  {0x2c6, 2, 0x16a},  {0x2c8, 2, 0x16c},  {0x2ce, 2, 0x16e}, {0x2d2, 2, 0x170},
      {0x2d4, 2, 0x172},  {0x2d6, 2, 0x174},  {0x2d8, 2, 0x176},  {0x2fa, 1, 0x178}, {0x2fb, 1, 0x179},
      {0x2fc, 1, 0x17a},  {0x2ff, 3, 0x17c},  {0x306, 2, 0x180},  {0x308, 2, 0x182}, {0x30b, 1, 0x184},
      {0x30c, 1, 0x185},  {0x30f, 1, 0x187},  {0x31c, 1, 0x188},  {0x332, 16, 0x19e}, {0x346, 16, 0x1b2},
      {0x35a, 16, 0x1c6}, {0x36e, 1, 0x1da},  {0x36f, 1, 0x1db},  {0x370, 1, 0x1dc}, {0x371, 1, 0x1dd},
      {0x372, 1, 0x1de},  {0x373, 8, 0x1df},  {0x37c, 4, 0x1e8},  {0x380, 4, 0x1ec}, {0x384, 4, 0x1f0},
      {0x388, 1, 0x1f4},  {0x389, 1, 0x1f5},  {0x3a0, 4, 0x20c},
  };
  // A marker per field: the row number in every byte of its source, so a
  // field copied to the wrong place or with the wrong width shows.
  INITFWISCSI init{};
  auto* in = reinterpret_cast<uint8_t*>(&init);
  // A byte copied from outside the table's source ranges shows up as 0xEE in the result.
  for (std::size_t i = 0; i < sizeof init; ++i) in[i] = 0xEE;
  for (std::size_t r = 0; r < std::size(rows); ++r)
    for (std::size_t b = 0; b < rows[r].width; ++b) in[rows[r].from + b] = static_cast<uint8_t>(r + 1);
  ACBISCSI acb{};
  auto* out = reinterpret_cast<uint8_t*>(&acb);
  // Bytes the copy must leave alone keep 0x55. The row numbers stay below that value and start at
  // 1, so a copied field looks like neither filler nor zeroed memory.
  for (std::size_t i = 0; i < sizeof acb; ++i) out[i] = 0x55;
  ASSERT_EQ(initFWToACB(init, &acb), 0);

  std::vector<int> expected(sizeof acb, 0x55);
  for (std::size_t r = 0; r < std::size(rows); ++r)
    for (std::size_t b = 0; b < rows[r].width; ++b) expected[rows[r].to + b] = static_cast<int>(r + 1);
  // The two bytes right after each 16-byte IPv6 address, for example 0x19e + 16 = 0x1ae, are its
  // Type. The copy sets it to 1, low byte first, instead of taking it from the source.
  for (std::size_t t : {0x1ae, 0x1c2, 0x1d6}) {
    expected[t] = 1;
    expected[t + 1] = 0;
  }
  for (std::size_t i = 0; i < sizeof acb; ++i) EXPECT_EQ(out[i], expected[i]) << "offset 0x" << std::hex << i;
  EXPECT_EQ(acb.IPv6Address0.Type, 1);
  EXPECT_EQ(acb.IPv6Address1.Type, 1);
  EXPECT_EQ(acb.IPv6DefaultRouterIPAddr.Type, 1);
}

}  // namespace
