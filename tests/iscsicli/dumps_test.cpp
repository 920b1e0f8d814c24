// The structure dumps as they land in the trace file: the line forms, the
// raw-data block, the bit strings, and the record dumpers' gates, orders,
// departures and comparison.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "diag/dumps/dumps.h"
#include "peers.h"
#include "tempdir.h"
#include "tcix/tcix_core.h"

namespace {

// Runs the structure dumpers against a real trace file and compares the text they leave there. The
// fixture sets up the trace for each test, and take() hands back just the text added since the
// previous call, so output a test leaves untaken shows up in its next reading. Single line forms
// are compared as whole text. The record tests get value-initialised structures from Records and
// mostly walk the dumpers() table, which pairs each dump call with the name, record word and
// configuration key its output depends on. For field order, labels() reduces the lines of one
// record word to a sequence of field names.
class Dumps : public testing::Test {
 protected:
  void SetUp() override {
    tcixtest::reset_trace();
    tcix_trace_cfg_t& c = cfg();
    // Nearly all dumps here are called at level 600, which this setting lets through.
    // DefaultLevelWritesNothing puts 100 here instead and expects silence.
    c.trace_level.value = TCIX_LVL_MEMORY;
    c.file_output.value = 1;
    // The expected lines begin directly with the severity word, so a date in front of them would
    // break each exact comparison.
    c.file_date_prefix.value = 0;
    c.result_console.value = 0;
    c.menu_console.value = 0;
    c.max_size.value = 0;
    // A fatal failure in SetUp keeps the test body from running, so no test goes on to compare the
    // text of a file that never opened.
    ASSERT_EQ(trace_open_file(path().c_str()), 0);
  }
  // Closes the file while dir_ still exists, since the fixture's members are destroyed only after
  // TearDown has returned.
  void TearDown() override {
    trace_close_file();
    tcixtest::reset_trace();
  }
  // Returns the configuration by reference, so an assignment in a test applies to the next dump
  // without reopening the file.
  static tcix_trace_cfg_t& cfg() { return *cfg_get_trace_cfg_values(); }
  std::string path() const { return dir_.file("trace.txt"); }

  // What the trace file gained since the last call.
  std::string take() {
    // Closing before reading brings in output that may still be buffered. The file is then
    // reopened under the same path and has to keep its old text: seen_ is an offset into the whole
    // file, and substr throws if the file has become shorter than that.
    trace_close_file();
    std::string all = zvtest::read_file(path());
    std::string fresh = all.substr(seen_);
    seen_ = all.size();
    trace_open_file(path().c_str());
    return fresh;
  }
  // Consumes the new output just as take() does, so a test uses one or the other for a given dump.
  // Newlines are dropped, and the one that ends the last line yields no extra empty entry.
  std::vector<std::string> take_lines() {
    std::vector<std::string> out;
    std::istringstream in(take());
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }

  zvtest::TempDir dir_{"dumps"};
  // Length in bytes of the trace file at the last take(); what lies before it has already been
  // handed out.
  std::size_t seen_ = 0;
};

// The search resumes one character after the start of each match, so overlapping matches count
// separately: "aa" is found twice in "aaa".
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The field label of a dump line of the given record word, or "" for lines
// that carry none (length lines, notes, titles): the walk's order shows in
// the sequence of labels.
std::string label_of(const std::string& line, const std::string& word) {
  // The instance number is fixed at 0, so dumps made for another instance yield no labels. The
  // space at the end keeps the word "Value FW" from also matching lines of "Value FWcmp".
  const std::string head = "Debug: inst 0 " + word + " ";
  if (line.compare(0, head.size(), head) != 0) return "";
  std::string rest = line.substr(head.size());
  if (rest.rfind("Length Showing", 0) == 0 || rest.rfind("Actual Buffer", 0) == 0) return "";
  // Remembers whether a type word was removed, because only untyped lines can belong to an
  // address. "IPv6Address0.Type =0x1(1)" is untyped and shortens to "IPv6Address0", while a typed
  // field whose own name ends in ".Reserved" keeps its full name.
  bool typed = false;
  for (const char* type : {"SD_UINT8 ", "SD_UINT16 ", "SD_UINT32 ", "SD_UINT64 ", "int "})
    if (rest.rfind(type, 0) == 0) {
      rest = rest.substr(std::strlen(type));
      typed = true;
    }
  // A label ends at whichever comes first: the space before "=", the colon of a raw-data row or
  // the bracket of a length. "Version =0x5(5)", "Alias:   0x0000" and "L[3] =" give "Version",
  // "Alias" and "L". The colon also keeps the raw row "PrimaryDNS.Reserved:" out of the address
  // shortening below, which asks for " =".
  const std::size_t end = rest.find_first_of(" :[");
  std::string label = rest.substr(0, end);
  // The three lines of an address carry no type word and share one label.
  if (!typed && rest.compare(end, 2, " =") == 0)
    for (const std::string part : {".Type", ".Reserved", ".IPAddress"})
      if (label.size() > part.size() && label.compare(label.size() - part.size(), part.size(), part) == 0)
        return label.substr(0, label.size() - part.size());
  return label;
}

std::vector<std::string> labels(const std::vector<std::string>& lines, const std::string& word) {
  std::vector<std::string> out;
  for (const std::string& l : lines) {
    std::string label = label_of(l, word);
    // Only neighbouring repeats are merged, which folds the rows of a raw block and the three
    // lines of an address into one entry. A label that returns after a different one is listed
    // again, so a field dumped in the wrong place still shows.
    if (!label.empty() && (out.empty() || out.back() != label)) out.push_back(label);
  }
  return out;
}

TEST_F(Dumps, LineForms) {
  std::uint8_t addr40[40];
  // The bytes count up from 0, so the expected text shows which of them were printed. Of the 40
  // handed over, the text built below holds 0x00 to 0x25, which is 38.
  for (int i = 0; i < 40; ++i) addr40[i] = static_cast<std::uint8_t>(i);
  std::string taddr;
  for (int i = 0; i < 38; ++i) {
    char b[8];
    std::snprintf(b, sizeof b, "0x%02x ", i);
    taddr += b;
  }
  // Has no terminator after 'd', so a dump of length 4 that looked for the end of the string
  // instead would run on into "XY".
  const char filled[] = {'a', 'b', 'c', 'd', 'X', 'Y', '\0'};
  struct Case {
    const char* what;
    std::function<void()> dump;
    // The complete output including the newline, so an additional line fails the case too. Empty
    // means the dump writes nothing, as for the size 3, which has no type word. The float case
    // shows the bit pattern of 1.5 in hex, 0x3fc00000, ahead of the value.
    std::string expected;
  } cases[] = {
      {"16-bit", [] { dump_unsigned(0, 600, 0x1234, 2, "FWOptions", "Value FW"); },
       "Debug: inst 0 Value FW SD_UINT16 FWOptions =0x1234(4660)(0001001000110100)\n"},
      {"8-bit", [] { dump_unsigned(2, 600, 5, 1, "Version", "Value FW"); },
       "Debug: inst 2 Value FW SD_UINT8 Version =0x5(5)(00000101)\n"},
      {"32-bit", [] { dump_unsigned(0, 600, 0x80000001u, 4, "L", "W"); },
       "Debug: inst 0 W SD_UINT32 L =0x80000001(2147483649)(10000000000000000000000000000001)\n"},
      {"size 3", [] { dump_unsigned(0, 600, 5, 3, "L", "W"); }, ""},
      {"64-bit", [] { dump_unsigned(0, 600, 0x0011223344556677ull, 8, "PriLUN", "W"); },
       "Debug: inst 0 W SD_UINT64 PriLUN =0x11223344556677\n"},
      {"int", [] { dump_int(0, 600, -2, 4, "modified", "W"); }, "Debug: inst 0 W int modified =0xfffffffe(-2)\n"},
      {"float", [] { dump_float(0, 600, 1.5f, 4, "LunSize", "W"); },
       "Debug: inst 0 W int LunSize =0x3fc00000(1.500000)\n"},
      {"target address cut at 38 bytes", [&] { dump_targetAddr(0, 600, addr40, 40, "targetAddr", "W"); },
       "Debug: inst 0 W SD_UINT8 targetAddr = " + taddr + "\n"},
      {"hex string", [] {
         const std::uint8_t b[] = {0xde, 0xad};
         dump_hex_str(0, 600, b, 2, "L", "W");
       }, "Debug: inst 0 W L[2] = 0xde 0xad \n"},
      {"printable text", [] { dump_str(0, 600, "abc", 3, "L", "W"); }, "Debug: inst 0 W SD_UINT8 L[3] =\"abc\"\n"},
      {"zeros after a short text", [] {
         // The initialiser fills the remaining three bytes with zeros, and each appears as (0x00).
         // In the case before, the length of 3 ends ahead of the terminator, so none appears.
         const char field[6] = "abc";
         dump_str(0, 600, field, 6, "L", "W");
       }, "Debug: inst 0 W SD_UINT8 L[6] =\"abc(0x00)(0x00)(0x00)\"\n"},
      {"a full field stops at its length", [&] { dump_str(0, 600, filled, 4, "L", "W"); },
       "Debug: inst 0 W SD_UINT8 L[4] =\"abcd\"\n"},
      {"control byte", [] { dump_str(0, 600, "ab\tc", 4, "Alias", "W"); },
       "Debug: inst 0 W SD_UINT8 Alias[4] =\"ab(0x09)c\"\n"},
      {"missing word and label", [] { dump_unsigned(0, 600, 1, 1, nullptr, nullptr); },
       "Debug: inst 0  SD_UINT8  =0x1(1)(00000001)\n"},
  };
  for (const Case& c : cases) {
    // The output is taken after every case, so a mismatch is reported against the case that caused
    // it.
    c.dump();
    EXPECT_EQ(take(), c.expected) << c.what;
  }
}

TEST_F(Dumps, AddressLines) {
  ISCSIIPADDR v6{};
  // Type 1 selects the IPv6 notation, in which sixteen zero bytes shorten to "::". The Type of 0
  // further down selects the dotted form.
  v6.Type = 1;
  dump_ISCSIIPADDR(0, 600, &v6, "IPv6Address0", "Value FW");
  EXPECT_EQ(take(),
            "Debug: inst 0 Value FW IPv6Address0.Type =0x1(1)(0000000000000001)\n"
            "Debug: inst 0 Value FW IPv6Address0.Reserved =0x0(0)(0000000000000000)\n"
            "Debug: inst 0 Value FW IPv6Address0.IPAddress =:: (0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 0x00 "
            "0x00 0x00 0x00 0x00 0x00 0x00)\n");
  // The two bytes of 9 after the address show that the dotted text uses the first four bytes,
  // while the hex list in parentheses gives all sixteen.
  ISCSIIPADDR v4{{192, 168, 1, 2, 9, 9}, 0, 0};
  dump_ISCSIIPADDR(0, 600, &v4, "IPAddr", "Value FW");
  EXPECT_EQ(take_lines().back(),
            "Debug: inst 0 Value FW IPAddr.IPAddress =192.168.1.2 (0xc0 0xa8 0x01 0x02 0x09 0x09 0x00 0x00 0x00 0x00 "
            "0x00 0x00 0x00 0x00 0x00 0x00)");
}

TEST_F(Dumps, RawBlock) {
  // Twenty bytes fill one row of sixteen and leave four for a second. That row is padded to keep
  // the columns aligned: twelve missing bytes at three characters each make the 36 spaces, and the
  // text column gets another twelve.
  std::uint8_t letters[20];
  for (int i = 0; i < 20; ++i) letters[i] = static_cast<std::uint8_t>('A' + i);
  dump_raw_data(0, 600, letters, 20, "Alias", "Value FW");
  EXPECT_EQ(take(),
            "Debug: inst 0 Value FW Length Showing = 20\n"
            "Debug: inst 0 Value FW Alias:   0x0000 :  41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50  :  "
            "ABCDEFGHIJKLMNOP\n"
            "Debug: inst 0 Value FW Alias:   0x0010 :  51 52 53 54" +
                std::string(36, ' ') + "  :  QRST" + std::string(12, ' ') + "\n");

  // Longer than the 768 bytes a block shows. The cut leaves 768 / 16 = 48 rows, and the cut notice
  // and the length line bring the total to 50. The last row starts at 47 * 16 = 752, which is
  // 0x02f0.
  std::vector<std::uint8_t> big(800, 0x7f);
  big[1] = 0x80;
  big[2] = 'z';
  dump_raw_data(0, 600, big.data(), 800, "Big", "W");
  auto lines = take_lines();
  ASSERT_EQ(lines.size(), 50u);
  EXPECT_EQ(lines[0], "Debug: inst 0 W Actual Buffer Length 800. Will show only 768 ");
  EXPECT_EQ(lines[1], "Debug: inst 0 W Length Showing = 768");
  // Bytes from 0x7f up are not printable in the POSIX locale.
  EXPECT_NE(lines[2].find("  :  ..z............."), std::string::npos) << lines[2];
  EXPECT_NE(lines[49].find("0x02f0"), std::string::npos);

  // A length of zero still writes the length line, followed by no rows.
  dump_raw_data(0, 600, letters, 0, "None", "W");
  EXPECT_EQ(take(), "Debug: inst 0 W Length Showing = 0\n");
}

TEST_F(Dumps, BitStringsReadBackToTheirValue) {
  for (int size = 1; size <= 8; ++size) {
    // Keeps the top bytes of the constant: size 1 shifts by 56 and gives 0x81, size 2 gives
    // 0x8123, size 8 shifts by nothing. The first and last bits are set at each size, so a digit
    // lost at either end changes the value read back.
    const std::uint64_t value = 0x8123456789abcdefull >> (64 - 8 * size);
    // Copied into a string at once, so the comparison with the 32-bit variant holds even if both
    // functions return the same buffer.
    const std::string bits = dump_get_bin_str(size, value);
    EXPECT_EQ(bits.size(), static_cast<std::size_t>(8 * size));
    EXPECT_EQ(get_value_of_bin_str(bits.c_str()), value) << size;
    if (size <= 4) EXPECT_EQ(std::string(dump_get_bin_str_32(size, static_cast<std::uint32_t>(value))), bits);
  }
  // Sizes outside 1 to 8, or above 4 for the 32-bit variant, give an empty string rather than a
  // null pointer.
  EXPECT_STREQ(dump_get_bin_str(9, 1), "");
  EXPECT_STREQ(dump_get_bin_str(0, 1), "");
  EXPECT_STREQ(dump_get_bin_str_32(5, 1), "");
  EXPECT_EQ(get_value_of_bin_str(nullptr), 0u);
  EXPECT_EQ(get_value_of_bin_str(""), 0u);
  // A character other than a digit counts as 0 but keeps its place, so "1x1" reads as binary 101.
  // Skipping it would give 3.
  EXPECT_EQ(get_value_of_bin_str("1x1"), 5u);
  // Room for three characters and the terminator, so "ct[127]" is cut to "ct[" and the result is
  // still a valid string.
  char small[4];
  dump_mksprintf(small, sizeof small, "ct[%d]", 127);
  EXPECT_STREQ(small, "ct[");
}

// ---- Records -------------------------------------------------------------

struct Records {
  // The braces value-initialise the records here, so a test sets only the fields it looks at and
  // can rely on the number of lines the others produce.
  INITFWISCSI fw{};
  HBAISCSIPORTAL portal{};
  HBAISCSINODE node{};
  CHIPINFO chip{};
  HBA_PARAMS params{};
  SDM_ISNS_CONFIG isns{};
  HBACHAPTBL chap{};
  HBABOOTCODE boot{};
  // dump_HBATgtEntry gets a bare pointer and walks up to index 511, so a shorter vector would be
  // read past its end.
  std::vector<HBATgtEntry_t> targets = std::vector<HBATgtEntry_t>(512);
  DEVICEENTRYISCSI ddb{};
  hbaIFW_t ifw{};
  hbaEntry_t hba{};
  // Points the port entry at members of this same object. A copied or moved Records would still
  // refer to the old one, so the tests keep it in place and pass it by reference.
  Records() {
    hba.IFW = &ifw;
    hba.hbaParms = &params;
    hba.TgtTbl = targets.data();
  }
};

// One row per dump call, so a check written once runs over all of them.
struct Dumper {
  // The name in the "Entering" and "End of" lines. dump_FW_cmp reports itself as dump_FW, so two
  // rows share this name and differ in their word.
  const char* name;
  const char* word;
  // Points to the member of the trace configuration that switches this dump, or is null for the
  // CHAP table, which the key test then skips.
  tcix_cfg_num_t tcix_trace_cfg_t::*key;
  std::function<void(Records&, const char*)> run;
};

// Built on the first call and shared afterwards. The rows for dump_FW_cmp and
// dump_DEVICEENTRYISCSI pass no previous image, so no comparison marks get into the checks that
// use this table.
const std::vector<Dumper>& dumpers() {
  static const std::vector<Dumper> all = {
      {"dump_FW", "Value FW", &tcix_trace_cfg_t::dump_fw, [](Records& r, const char* t) { dump_FW(0, 600, &r.fw, nullptr, t); }},
      {"dump_FW", "Value FWcmp", &tcix_trace_cfg_t::dump_fw,
       [](Records& r, const char* t) { dump_FW_cmp(0, 600, &r.fw, nullptr, t); }},
      {"dump_HBAISCSIPORTAL", "Value Portal", &tcix_trace_cfg_t::dump_portal,
       [](Records& r, const char* t) { dump_HBAISCSIPORTAL(0, 600, &r.portal, t); }},
      {"dump_HBAISCSINODE", "Value Node", &tcix_trace_cfg_t::dump_node,
       [](Records& r, const char* t) { dump_HBAISCSINODE(0, 600, &r.node, t); }},
      {"dump_CHIPINFO", "Value Chip", &tcix_trace_cfg_t::dump_chip,
       [](Records& r, const char* t) { dump_CHIPINFO(0, 600, &r.chip, t); }},
      {"dump_HBA_PARAMS", "Value HBAParams", &tcix_trace_cfg_t::dump_params,
       [](Records& r, const char* t) { dump_HBA_PARAMS(0, 600, &r.params, t); }},
      {"dump_SDM_ISNS_CONFIG", "Value ISNS", &tcix_trace_cfg_t::dump_isns,
       [](Records& r, const char* t) { dump_SDM_ISNS_CONFIG(0, 600, &r.isns, t); }},
      {"dump_HBACHAPTBL", "Value ChapTbl", nullptr, [](Records& r, const char* t) { dump_HBACHAPTBL(0, 600, &r.chap, t); }},
      {"dump_HBABOOTCODE", "Value BOOTCODE", &tcix_trace_cfg_t::dump_bootcode,
       [](Records& r, const char* t) { dump_HBABOOTCODE(0, 600, &r.boot, t); }},
      {"dump_HBATgtEntry", "Value TGTENTRY", &tcix_trace_cfg_t::dump_targets,
       [](Records& r, const char* t) { dump_HBATgtEntry(0, 600, r.targets.data(), t); }},
      {"dump_DEVICEENTRYISCSI", "Value ddb", &tcix_trace_cfg_t::dump_ddb,
       [](Records& r, const char* t) { dump_DEVICEENTRYISCSI(0, 600, &r.ddb, nullptr, t, 0xffffffffu); }},
      {"dump_hbaEntry", "Value HBAEntry", &tcix_trace_cfg_t::dump_hbaentry,
       [](Records& r, const char* t) { dump_hbaEntry(0, 600, &r.hba, t); }},
  };
  return all;
}

TEST_F(Dumps, DefaultLevelWritesNothing) {
  // Below the 600 the dumpers are called with. The output must be entirely empty, so the
  // "Entering" lines and the title are held back along with the fields.
  cfg().trace_level.value = 100;
  Records r;
  for (const Dumper& d : dumpers()) d.run(r, "Title");
  EXPECT_EQ(take(), "");
}

TEST_F(Dumps, EveryDumperFramesItsFieldsAndWritesTheTitle) {
  Records r;
  for (const Dumper& d : dumpers()) {
    d.run(r, "Dump after call X");
    const auto lines = take_lines();
    // The opening line, the title, one field and the closing line make four. Being fatal, the
    // check also protects lines[0] and lines.back() from an empty vector.
    ASSERT_GE(lines.size(), 4u) << d.word;
    EXPECT_EQ(lines[0], std::string("Debug: Entering: ") + d.name) << d.word;
    EXPECT_EQ(lines.back(), std::string("Debug: Entering: End of ") + d.name) << d.word;
    // Exactly one title is expected from dump_hbaEntry as well, so the record dumps it nests must
    // not repeat it.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Debug: Dump after call X"), 1) << d.word;
    EXPECT_GT(labels(lines, d.word).size(), 0u) << d.word;
  }
}

TEST_F(Dumps, KeyOffSilencesEachDumperWithItsDepartures) {
  Records r;
  for (const Dumper& d : dumpers()) {
    if (d.key == nullptr) continue;
    cfg().*d.key = tcix_cfg_num_t{0, 1};
    d.run(r, "T");
    // Turned on again before the next row runs, so only one key is off at a time. This matters for
    // dump_hbaEntry, which runs other dumpers from this table.
    cfg().*d.key = tcix_cfg_num_t{1, 1};
    const std::string out = take();
    const std::string entering = std::string("Debug: Entering: ") + d.name + "\n";
    // Most dumpers write nothing at all with their key off. The portal dump still writes its
    // opening line and the title, while the target and ddb dumps write the opening line and a note
    // naming the key. None of these three writes an "End of" line.
    if (std::string(d.word) == "Value Portal")
      EXPECT_EQ(out, entering + "Debug: T\n");
    else if (std::string(d.word) == "Value TGTENTRY")
      EXPECT_EQ(out, entering + "Debug:  ! cfg->iscsi_cli_trace_output_dump_mem_targets.\n");
    else if (std::string(d.word) == "Value ddb")
      EXPECT_EQ(out, entering + "Debug: ! cfg->iscsi_cli_trace_output_dump_mem_ddb.\n");
    else
      EXPECT_EQ(out, "") << d.word;
  }
  // The two that name themselves first tell a missing record apart.
  dump_HBATgtEntry(0, 600, nullptr, nullptr);
  // The note is the whole remainder of the output: a null record ends the dump without fields or a
  // closing line.
  EXPECT_EQ(take(), "Debug: Entering: dump_HBATgtEntry\nDebug: tgt  == NULL \n");
  dump_DEVICEENTRYISCSI(0, 600, nullptr, nullptr, nullptr, 1);
  EXPECT_EQ(take(), "Debug: Entering: dump_DEVICEENTRYISCSI\nDebug: ddb == NULL .\n");
}

TEST_F(Dumps, FieldOrderOfEachRecord) {
  // The same block of fields sits inside both the firmware image and the ddb, so the order is
  // written once and prefixed where it is used.
  const std::vector<std::string> device_info = {
      "deviceType", "exeThrottle", "TCPTxWindowScaleFactor", "TCPRxWindowScaleFactor", "IPv6TCPTxWindowScale",
      "IPv6TCPRxWindowScale", "Reserved2", "retryCount", "retryDelay", "iSCSIOptions", "IPv6TCPOptions", "IPOptions",
      "IPv6Options", "MaxRxDataSegmentLen", "firstBurstSize", "DefaultTime2Wait", "DefaultTime2Retain",
      "maxOutstandingR2T", "keepAliveTimeout", "portNumber", "IPv6PortNumber", "maxBurstSize", "taskMngmntTimeout",
      "targetAddr", "IPv4TOS", "IPv4TTL", "IPv6TrafficClass", "Reserved", "IPv6FlowLabel"};
  auto prefixed = [&](const std::string& p) {
    std::vector<std::string> out;
    for (const auto& f : device_info) out.push_back(p + f);
    return out;
  };
  // Takes its first list by value and appends to that copy, so the lists passed in stay unchanged.
  auto join = [](std::vector<std::string> a, const std::vector<std::string>& b, std::vector<std::string> c = {}) {
    a.insert(a.end(), b.begin(), b.end());
    a.insert(a.end(), c.begin(), c.end());
    return a;
  };
  const auto fw = join(
      {"Reserved1", "Version", "ACBVersion", "FWOptions", "addFWOptions", "wakeupThreshold", "IPv6AddOptions", "IPAddr",
       "SubnetMask", "Gateway", "PrimaryDNS.IPAddr", "PrimaryDNS.Reserved", "SecondaryDNS.IPAddr",
       "SecondaryDNS.Reserved", "SLPDAAddr", "Alias", "iSCSIName"},
      prefixed("DeviceInfo."),
      {"EthernetMTU", "TCI", "IPv6VLANTagControlInfo", "ZIO", "TCPWindowScaleFactor", "IPv6TCPWindowScale",
       "HeartBeat", "Instance", "IPv4AddrState", "Reserved", "EphemeralPortMin", "EphemeralPortMax", "TargPortalGrp",
       "AbortTimer", "IPv4iSNSServerIPAddr", "IPv6Address0", "IPv6Address1", "IPv6DefaultRouterIPAddr",
       "IPv6LinkLocalAddrState", "IPv6Address0State", "IPv6Address1State", "IPv6DefaultRouterState", "IPv6HopLimit",
       "IPv6InterfaceID", "IPv6NDReachableTimeMSec", "IPv6NDRetransTimerMSec", "IPv6NDStaleTimeoutMSec",
       "IPv6DadCount", "IPv6CacheID", "IPv6iSNSServerIPAddr", "IPv6RouterAdvLinkMTU"});
  // Expected label sequence for one record word. Words without a row here, such as "Value FWcmp"
  // or "Value TGTENTRY", are still dumped in the loop below but have no order compared.
  struct Case {
    const char* word;
    std::vector<std::string> expected;
  } cases[] = {
      {"Value FW", fw},
      {"Value Portal",
       {"IPAddr", "MacAddr", "Manufacturer", "Model", "DriverVersion", "FWVersion", "OptRomVersion", "State", "Type",
        "DiscTargetCount", "DriverAttr", "FWAttr", "iscsiVersion", "dhcpState", "linkStatus",
        "flowControlDuplexLinkSpeed", "Reserved"}},
      {"Value Node",
       {"DeviceName", "PortNumber", "NodeInfoISCSI.IPAddr", "NodeInfoISCSI.iSCSIName", "NodeInfoISCSI.Alias",
        "NodeInfoISCSI.PortalCount", "NodeInfoISCSI.Reserved", "Reserved"}},
      {"Value Chip",
       {"VendorID", "DeviceID", "SubVendorID", "SubSystemID", "BoardType", "BoardName", "ChipVersion", "boardId",
        "ChipModel", "ipSecConfig", "Reserved"}},
      {"Value HBAParams",
       {"modified", "hbaParms.TCPMaxWindowSize", "hbaParms.FragReassTimeout", "hbaParms.ReservedTCPConfig",
        "hbaParms.Alias", "hbaParms.Reserved"}},
      {"Value ISNS",
       {"performiSNSDiscovery", "AutomaticiSNSDiscovery", "initiatorName", "ipAddr", "PortNumber", "Reserved2"}},
      {"Value BOOTCODE",
       {"modified", "BootcodeData.Flags", "BootcodeData.PriLUN", "BootcodeData.SecID", "BootcodeData.SecLUN",
        "BootcodeData.MajorVer", "BootcodeData.MinorVer", "BootcodeData.BootcodeValid", "BootcodeDhcpData.VendorID",
        "BootcodeDhcpData.Reserved", "BootcodeDhcpData.AltClientID", "BootcodeDhcpData.Reserved1",
        "BootcodeDhcpData.VendorIDLength", "BootcodeDhcpData.UseRequireVIDLearnIQN",
        "BootcodeDhcpData.AltClientIDLength", "BootcodeDhcpData.UseRequireRootPath", "BootcodeDhcpData.Reserved2",
        "BootcodeDhcpData.Reserved3"}},
      {"Value ddb", join(prefixed("DeviceInfo."), {"ddb->EntryInfo.IPAddr", "ddb->EntryInfo.iSCSIName",
                                                  "ddb->EntryInfo.Alias", "ddb->EntryInfo.PortalCount",
                                                  "ddb->ddbiceInfo.Reserved"})},
  };
  Records r;
  for (const Dumper& d : dumpers()) {
    d.run(r, nullptr);
    // Taken for each dumper, with or without a matching row, so its lines don't end up in the
    // reading for the next one.
    const auto lines = take_lines();
    for (const Case& c : cases)
      if (std::string(c.word) == d.word) EXPECT_EQ(labels(lines, d.word), c.expected) << d.word;
  }
}

TEST_F(Dumps, ComposedImageLines) {
  Records r;
  // A few fields of different kinds get recognisable values, so the lines below show that each
  // value arrives under its own label: 1500, for example, comes out as 0x5dc.
  r.fw.FWOptions = 0x1234;
  r.fw.IPAddr = ISCSIIPADDR{{10, 1, 2, 3}, 0, 0};
  r.fw.DeviceInfo.targetAddr[0] = 0xab;
  r.fw.IPv6RouterAdvLinkMTU = 1500;
  dump_FW(0, 600, &r.fw, nullptr, nullptr);
  const std::string out = take();
  for (const char* line : {
           "Debug: inst 0 Value FW SD_UINT16 FWOptions =0x1234(4660)(0001001000110100)\n",
           "Debug: inst 0 Value FW IPAddr.IPAddress =10.1.2.3 (0x0a 0x01 0x02 0x03 0x00",
           "Debug: inst 0 Value FW SD_UINT8 DeviceInfo.targetAddr = 0xab 0x00 ",
           "Debug: inst 0 Value FW SD_UINT32 IPv6RouterAdvLinkMTU =0x5dc(1500)(00000000000000000000010111011100)\n",
           "Debug: inst 0 Value FW Length Showing = 132\n",
       })
    EXPECT_NE(out.find(line), std::string::npos) << line;
  // The total guards fields that no line above names. A raw field adds its length line and one row
  // per sixteen bytes, so changing a field's size can alter this number as well as adding or
  // removing a field.
  EXPECT_EQ(count(out, "Debug: inst 0 Value FW "), 139);
}

TEST_F(Dumps, ComparisonMarksOnlyWhatChanged) {
  Records r;
  // Copied before either version is set, so ACBVersion is the only difference between the two
  // images.
  INITFWISCSI previous = r.fw;
  previous.ACBVersion = 2;
  r.fw.ACBVersion = 3;
  dump_FW_cmp(0, 600, &r.fw, &previous, nullptr);
  auto lines = take_lines();
  int modified = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("MODIFIED") == std::string::npos) continue;
    ++modified;
    EXPECT_EQ(lines[i], "Warning: *** MODIFIED Value ACBVersion; Previous value follows:");
    // The current value comes directly before the warning and the previous one directly after it.
    // Reading both neighbours is within bounds because the dump opens and closes with framing
    // lines.
    EXPECT_EQ(lines[i - 1], "Debug: inst 0 Value FWcmp SD_UINT8 ACBVersion =0x3(3)(00000011)");
    EXPECT_EQ(lines[i + 1], "Debug: inst 0 Value FWcmp SD_UINT8 ACBVersion =0x2(2)(00000010)");
  }
  EXPECT_EQ(modified, 1);

  struct Case {
    const char* what;
    // An empty function means the dump gets no previous image at all, which is different from one
    // that has nothing changed.
    std::function<void(INITFWISCSI&)> change;
    // Null when no mark is expected. The wording depends on the kind of field: numbers have a
    // space after the semicolon, addresses and raw blocks have none.
    const char* expected;
  } cases[] = {
      {"no previous image", nullptr, nullptr},
      {"target address is never compared", [](INITFWISCSI& p) { p.DeviceInfo.targetAddr[3] = 1; }, nullptr},
      {"address", [](INITFWISCSI& p) { p.Gateway.Type = 1; }, "Warning: *** MODIFIED Value Gateway;Previous value follows:"},
      {"raw", [](INITFWISCSI& p) { p.Alias[0] = 'x'; }, "Warning: *** MODIFIED Value Alias;Previous value follows:"},
      {"in the block", [](INITFWISCSI& p) { p.DeviceInfo.portNumber = 3260; },
       "Warning: *** MODIFIED Value DeviceInfo.portNumber; Previous value follows:"},
  };
  for (const Case& c : cases) {
    // Starts from the current image, so the one change applied next is the only difference and a
    // single mark is expected, even for fields that print over several lines.
    INITFWISCSI p = r.fw;
    if (c.change) c.change(p);
    dump_FW_cmp(0, 600, &r.fw, c.change ? &p : nullptr, nullptr);
    const std::string out = take();
    if (c.expected == nullptr) EXPECT_EQ(count(out, "MODIFIED"), 0) << c.what;
    else EXPECT_EQ(count(out, "MODIFIED"), 1) << c.what;
    if (c.expected != nullptr) EXPECT_NE(out.find(c.expected), std::string::npos) << c.what << "\n" << out;
  }
}

TEST_F(Dumps, TargetTable) {
  Records r;
  dump_HBATgtEntry(0, 600, r.targets.data(), nullptr);
  std::string out = take();
  // Unused entries are listed too, so an empty table still yields 512 headings.
  EXPECT_EQ(count(out, "Debug: TARGET idx="), 512);
  EXPECT_NE(out.find("Debug: TARGET idx=511\n"), std::string::npos);
  // Each empty entry reports its three pointers as NULL, 1536 lines in all. Filling entry 7 below
  // removes its three and leaves 3 * 511.
  EXPECT_EQ(count(out, " = NULL\n"), 3 * 512);
  EXPECT_EQ(count(out, "Debug: inst 0 Value TGTENTRY SD_UINT32 "), 4 * 512);
  EXPECT_NE(out.find("Debug: tgt[511].LunTbl = NULL\n"), std::string::npos);
  // These notes contain the literal text "tgt[d]"; the index appears only at the end of the line.
  EXPECT_NE(out.find("Debug: dealing with tgt[d].modified for idx: 511\n"), std::string::npos);

  DEVICEENTRYISCSI dev{};
  dev.Options = 0x100;
  HBATgtCurrentIP_t ip{};
  HBATgtLunEntry_t lun{};
  lun.LunSize = 2.5f;
  // The entry stores the addresses of the three locals above, which therefore have to outlive the
  // dump. With all of them set, the walk follows each pointer and prints the fields behind it.
  r.targets[7] = HBATgtEntry_t{&dev, &ip, 1, &lun, 0, 0, 0, 0};
  dump_HBATgtEntry(0, 600, r.targets.data(), nullptr);
  out = take();
  for (const char* line : {
           "Debug: dealing with dev->Options for idx: 7\nDebug: inst 0 Value TGTENTRY SD_UINT16 tgt[7].dev->Options "
           "=0x100(256)(0000000100000000)\n",
           "Debug: inst 0 Value TGTENTRY SD_UINT16 tgt[7].dev->DeviceInfo.portNumber =",
           "Debug: inst 0 Value TGTENTRY SD_UINT16 tgt[7].dev->DeviceInfo.PortalCount =",
           "Debug: inst 0 Value TGTENTRY tgt[7].dev->IPv6AddrLocal.IPAddress =",
           "Debug: dealing with tgt[d].CurrentIPInfo->Addr for idx: 7\n",
           "Debug: inst 0 Value TGTENTRY int tgt[7].LunTbl->LunSize =0x40200000(2.500000)\n",
       })
    EXPECT_NE(out.find(line), std::string::npos) << line;
  EXPECT_EQ(count(out, " = NULL\n"), 3 * 511);
}

TEST_F(Dumps, ChapTableShowsNoSecret) {
  Records r;
  auto entry = std::make_unique<HBACHAPENTRY>();
  const char secret[] = "s3cr3tpassw0rd";
  // Copies the characters without the terminator, and the stored length of 14 matches that. The
  // dump is expected to show this length, 0xe, although it hides the content.
  std::memcpy(entry->ce.ChapSecret, secret, sizeof secret - 1);
  entry->ce.ChapSecretLength = sizeof secret - 1;
  std::strcpy(reinterpret_cast<char*>(entry->ce.ChapName), "initiator-chap");
  entry->ce.Flags = 0x80;
  r.chap.entries = 1;
  // One entry in slot 5 with a count of 1: the dump has to find it by its pointer. A walk limited
  // to the first slots by the count would miss it.
  r.chap.ct[5] = entry.get();
  dump_HBACHAPTBL(0, 600, &r.chap, nullptr);
  const std::string out = take();
  EXPECT_EQ(out.find("s3cr3t"), std::string::npos);
  // A raw block shows its bytes in hex and as text, so the start of the secret is looked for in
  // both forms. The lines expected below have 2a, an asterisk, in its place.
  EXPECT_EQ(out.find("73 33 63 72"), std::string::npos);
  for (const char* line : {
           "Debug: inst 0 Value ChapTbl int entries =0x1(1)\n",
           "Debug: CHAP idx=5\n",
           "Debug: inst 0 Value ChapTbl int ct[5]->modified =0x0(0)\n",
           "Debug: inst 0 Value ChapTbl SD_UINT8 ct[5]->ce.Flags =0x80(128)(10000000)\n",
           "Debug: inst 0 Value ChapTbl SD_UINT8 ct[5]->ce.ChapSecretLength =0xe(14)(00001110)\n",
           "Debug: inst 0 Value ChapTbl ct[5]->ce.ChapSecret:   0x0000 :  2a 2a",
           "Debug: inst 0 Value ChapTbl Length Showing = 100\n",
           "Debug: inst 0 Value ChapTbl ct[5]->ce.ChapName:   0x0000 :  69 6e 69",
       })
    EXPECT_NE(out.find(line), std::string::npos) << line;
  EXPECT_EQ(count(out, "CHAP idx="), 1);
}

TEST_F(Dumps, PortEntryNestsEveryRecord) {
  Records r;
  hbaParent_t parent{};
  // The parent's first port is this same entry, which is the situation the "parent same as hba"
  // note reports.
  parent.port0 = &r.hba;
  r.hba.parent = &parent;
  r.hba.IPv6Supported = 1;
  dump_hbaEntry(0, 600, &r.hba, nullptr);
  std::vector<std::string> levels;
  // Keeps the level headings and the opening lines, which together trace the nesting, and cuts the
  // seven characters of "Debug: ". Closing lines don't match because "End of" precedes the name
  // there.
  for (const std::string& l : take_lines())
    if (l.rfind("Debug: LEVEL", 0) == 0 || l.rfind("Debug: Entering: dump_", 0) == 0) levels.push_back(l.substr(7));
  const std::vector<std::string> expected = {
      "Entering: dump_hbaEntry", "LEVEL hba->", "LEVEL hba->IFW->", "LEVEL hba->IFW->IFW_image",
      "Entering: dump_FW", "LEVEL hba->hbaParms", "Entering: dump_HBA_PARAMS", "LEVEL hba->PortalInfo",
      "Entering: dump_HBAISCSIPORTAL", "LEVEL hba->NodeInfo", "Entering: dump_HBAISCSINODE", "LEVEL hba->ChapTbl",
      "Entering: dump_HBACHAPTBL", "LEVEL hba->BootcodeInfo", "Entering: dump_HBABOOTCODE", "LEVEL hba->TgtTbl",
      "Entering: dump_HBATgtEntry", "LEVEL hba->", "LEVEL hba->"};
  EXPECT_EQ(levels, expected);

  // Dumped a second time because take_lines() has already used up the first output.
  dump_hbaEntry(0, 600, &r.hba, nullptr);
  std::string out = take();
  EXPECT_NE(out.find(" parent same as hba\n"), std::string::npos);
  EXPECT_NE(out.find("Debug: inst 0 Value HBAEntry int int IPv6Supported =0x1(1)\n"), std::string::npos);

  // An entry still without its holders shows what it has.
  r.hba.IFW = nullptr;
  r.hba.hbaParms = nullptr;
  r.hba.TgtTbl = nullptr;
  r.hba.parent = nullptr;
  dump_hbaEntry(0, 600, &r.hba, nullptr);
  out = take();
  // Without its holder the firmware dump is not entered at all, whereas the target dump is still
  // called and writes its own note about the null table. The closing line shows that the walk
  // reached its end.
  EXPECT_EQ(count(out, "Entering: dump_FW\n"), 0);
  EXPECT_NE(out.find("Debug: tgt  == NULL \n"), std::string::npos);
  EXPECT_NE(out.find("Entering: End of dump_hbaEntry"), std::string::npos);
}

}  // namespace
