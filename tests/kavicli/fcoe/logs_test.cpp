// The engine's logs through a test engine: layouts of none and ten logs,
// the ring read from its head, blank entries, the preference keys that make
// a log visible, and answers that claim more than they hold.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/request.h"
#include "command_fixture.h"
#include "core/prefs.h"
#include "fcoe/logs.h"
#include "scripted_console.h"
#include "test_engine.h"
#include "xml_check.h"

namespace {

using namespace fcoetest;
using ::testing::HasSubstr;
using ::testing::Not;

using Bytes = std::vector<std::uint8_t>;

// Stores the low byte first, so 1000 (0x3E8) becomes E8 03. Nothing grows or checks the vector:
// both at and at + 1 must already lie inside it.
void put16(Bytes& b, std::size_t at, unsigned v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// One descriptor as the tests write it. The name is a C string of any length, but layout() stores
// no more than its first 15 characters.
struct Log {
  unsigned id, entries, size;
  const char* name;
};

// A layout answer of the given descriptors.
Bytes layout(const std::vector<Log>& logs) {
  // Four bytes of header, of which the first two carry the count, then 28 bytes per descriptor:
  // ten logs make 284 bytes. The zero fill matters, since the bytes that are not written below,
  // the end of each name among them, have to read as 0.
  Bytes b(4 + 28 * logs.size(), 0);
  put16(b, 0, static_cast<unsigned>(logs.size()));
  for (std::size_t j = 0; j < logs.size(); ++j) {
    const std::size_t d = 4 + 28 * j;
    put16(b, d, logs[j].id);
    put16(b, d + 2, logs[j].entries);
    put16(b, d + 4, logs[j].size);
    // The name starts 8 bytes into its descriptor. Stopping at 15 characters leaves the byte at d
    // + 23 zero, so even a full name such as "Eth ACL Ingress" is followed by a terminator.
    std::memcpy(b.data() + d + 8, logs[j].name, std::min<std::size_t>(std::strlen(logs[j].name), 15));
  }
  return b;
}

// A ring answer: head, then the entries' texts each in size bytes.
Bytes ring(unsigned head, unsigned size, const std::vector<std::string>& entries) {
  // Entry k starts at 4 + size * k; with 16-byte entries "three", entry 3, lies at 52. Each text
  // is copied at its full length, so none may be longer than size: it would run into the next
  // entry or, for the last one, past the vector. A text of exactly size bytes has no terminator.
  Bytes b(4 + size * entries.size(), 0);
  put16(b, 0, head);
  for (std::size_t k = 0; k < entries.size(); ++k) std::memcpy(b.data() + 4 + size * k, entries[k].data(), entries[k].size());
  return b;
}

// Ids 0 to 9 in order, each with five entries of 16 bytes, which is the shape the rings below are
// built in. Ids 8 and 9 carry names that differ from the plain ones on purpose: one in lower case
// with blanks around it, one with a word added.
const std::vector<Log> kTen = {{0, 5, 16, "Debug"},          {1, 5, 16, "Learn"},
                               {2, 5, 16, "FC ACL Ingress"}, {3, 5, 16, "FC ACL Egress"},
                               {4, 5, 16, "Eth ACL Ingress"}, {5, 5, 16, "Eth ACL Egress"},
                               {6, 5, 16, "Mgmt Msgs Sent"}, {7, 5, 16, "Mgmt Msgs Recd"},
                               {8, 5, 16, " link events  "}, {9, 5, 16, "DCX extra"}};

class EngineLogs : public EngineCommandTest {
 protected:
  // The log table and the list of visible logs outlive a single call, so both are emptied here;
  // otherwise a layout built directly by one test would still be found by the next.
  void TearDown() override {
    FreeAlderLogTableList();
    FreeEnabledLogList();
    EngineCommandTest::TearDown();
  }
};

TEST_F(EngineLogs, TheListShowsVisibleLogsWhoseNamesMatch) {
  engine_.info[{INFO_DATA_TYPE_CONFIG_LOG_DATA, 0}] = layout({});
  preferences("node.alder.logs.debug.enable=1\n");
  EXPECT_EQ(ListAlderLogEntryLayOut(&port_), 0);
  std::string text = take();
  EXPECT_THAT(text, HasSubstr("HBA Model                      : ZV8152\n"));
  EXPECT_THAT(text, Not(HasSubstr("Log ID")));

  engine_.info[{INFO_DATA_TYPE_CONFIG_LOG_DATA, 0}] = layout(kTen);
  // The key says linkevents while the engine's name is " link events  ", and the two still match.
  // The dcx key does not match "DCX extra", so of the three logs switched on only two are listed.
  preferences("node.alder.logs.linkevents.enable=1\nnode.alder.logs.dcx.enable=1\nnode.alder.logs.learn.enable=1\n");
  EXPECT_EQ(ListAlderLogEntryLayOut(&port_), 0);
  text = take();
  EXPECT_THAT(text, HasSubstr("Log Name                         : Learn\n"));
  EXPECT_THAT(text, HasSubstr("Log Name                         : link events\n")) << "case and blanks aside";
  EXPECT_THAT(text, Not(HasSubstr("DCX"))) << "an extra word is another log";
  EXPECT_THAT(text, Not(HasSubstr("Debug")));
  EXPECT_EQ(GetAlderLogTableList(), nullptr) << "freed after the command";
  EXPECT_EQ(ListAlderLogEntryLayOut(nullptr), 1120);
  EXPECT_THAT(take(), HasSubstr("Unable to find the specified FCoE engine!"));
}

TEST_F(EngineLogs, ARingIsPrintedFromItsHead) {
  engine_.info[{INFO_DATA_TYPE_CONFIG_LOG_DATA, 0}] = layout(kTen);
  // With the head at 3 the oldest entry is number 3, so the expected order is 3, 4, 0, 1, 2:
  // "three" and "four" first, then the wrap to "zero".
  engine_.info[{INFO_DATA_TYPE_LOG_DATA, 0}] = ring(3, 16, {"zero", "one", "two", "three", "four"});
  // An entry of blanks counts as empty just like one of zeros. All five are skipped, and the log
  // reports "No data" while the call still returns 0.
  engine_.info[{INFO_DATA_TYPE_LOG_DATA, 1}] = ring(1, 16, {"   ", "", "", "", ""});
  preferences("node.alder.logs.debug.enable=1\nnode.alder.logs.learn.enable=1\n");
  EXPECT_EQ(DisplayAlderLogDataPerLogID(&port_, 0), 0);
  std::string text = take();
  EXPECT_THAT(text, HasSubstr("LogID=0 LogName=Debug\n---------------------------------------\nthree\nfour\nzero\none\ntwo\n"));
  EXPECT_EQ(DisplayAlderLogDataPerLogID(&port_, 1), 0);
  EXPECT_THAT(take(), HasSubstr("---------------------------------------\nNo data\n"));
}

// In XML a log is one whole document naming the engine, and a log whose
// answer holds no entries one whole status document: never a stray closing
// line or two documents.
TEST_F(EngineLogs, TheXmlLogIsOneWholeDocument) {
  engine_.info[{INFO_DATA_TYPE_CONFIG_LOG_DATA, 0}] = layout(kTen);
  engine_.info[{INFO_DATA_TYPE_LOG_DATA, 0}] = ring(3, 16, {"zero", "one", "two", "three", "four"});
  engine_.info[{INFO_DATA_TYPE_LOG_DATA, 1}] = Bytes{1, 0};
  engine_.exact_size = true;  // the second log's answer: its head alone
  preferences("node.alder.logs.debug.enable=1\nnode.alder.logs.learn.enable=1\n");
  const struct {
    int id;
    int rc;
    const char* has;
    int status;
  } cases[] = {{0, 0, "Info=\"three\"/>", 0}, {1, 1116, "<ErrorMsg> No Data! </ErrorMsg>", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // The flag is global, so it is raised for this one call and lowered before anything is
    // checked; left at 1 it would turn the output of later commands into XML.
    bXmlOutPut = 1;
    EXPECT_EQ(DisplayAlderLogDataPerLogID(&port_, c.id), c.rc);
    bXmlOutPut = 0;
    const std::string xml = take();
    EXPECT_EQ(zvtest::xml_error(xml), "") << xml;
    EXPECT_EQ(xml.find("<?xml"), 0u) << xml;
    // The search starts at 1 to step over the declaration found at 0, so any further hit would be
    // the start of a second document.
    EXPECT_EQ(xml.find("<?xml", 1), std::string::npos) << xml;
    EXPECT_THAT(xml, HasSubstr(c.has));
    EXPECT_THAT(xml, HasSubstr("<Status> " + std::to_string(c.status) + " </Status>"));
  }
}

TEST_F(EngineLogs, LogsThatAreNotVisibleOrNotListedAreRefused) {
  engine_.info[{INFO_DATA_TYPE_CONFIG_LOG_DATA, 0}] = layout({{0, 5, 16, "Debug"}});
  // No preference key is set yet, so id 0 is refused although the layout lists it. Each of the ten
  // calls asks the engine once, for the layout; a ring read for a refused log would push the count
  // above 10.
  for (int id = 0; id < 10; ++id) {
    EXPECT_EQ(DisplayAlderLogDataPerLogID(&port_, id), 1117) << id;
    EXPECT_THAT(take(), HasSubstr("Unable to find matching Log ID (Log id=" + std::to_string(id) + ")"));
  }
  EXPECT_EQ(engine_.calls, 10) << "only the layout was read";

  preferences("node.alder.logs.dcx.enable=1\n");
  EXPECT_EQ(DisplayAlderLogDataPerLogID(&port_, 9), 1117) << "visible but not in the engine's layout";
  EXPECT_THAT(take(), HasSubstr("in database of selected FCoE engine (Instance 2 - ZV8152)!"));

  // Log 9 is still visible and still absent from the layout, but now the layout itself cannot be
  // read, and that failure (1120) is reported instead of the missing log (1117).
  engine_.fail = 0x20000066;
  EXPECT_EQ(DisplayAlderLogDataPerLogID(&port_, 9), 1120);
  EXPECT_THAT(take(), HasSubstr("Error getting log entry layout of selected FCoE engine (Instance 2 - ZV8152)!"));
}

TEST_F(EngineLogs, AnswersAreReadOnlyWhereTheyHoldData) {
  // Claims 1000 descriptors in 60 bytes: two are read.
  Bytes claim = layout({{0, 5, 16, "Debug"}, {1, 5, 16, "Learn"}});
  put16(claim, 0, 1000);
  EXPECT_EQ(BuildLogTableEntryList(claim.data(), static_cast<std::uint32_t>(claim.size())), 0);
  EXPECT_EQ(GetTotalEntriesInAlderLogTableList(), 2);
  FreeAlderLogTableList();

  // A full name of 15 characters keeps them all and ends.
  const Bytes named = layout({{4, 1000, 300, "Eth ACL Ingress"}});
  BuildLogTableEntryList(named.data(), static_cast<std::uint32_t>(named.size()));
  ASSERT_NE(FindLogEntryInAlderLogTableList(4), nullptr);
  EXPECT_STREQ(FindLogEntryInAlderLogTableList(4)->LogName, "Eth ACL Ingress");

  // A ring of 1000 entries of 300 bytes in an answer of 904: entries 0-2
  // lie inside; each is shown whole.
  Bytes answer(904, 'x');
  // The header takes 4 bytes and three entries 900, so entry 3 would begin at 904, the very end of
  // the answer. Starting from head 2, the print has to pass over entries 3 to 999 and wrap to
  // reach 0 and 1.
  put16(answer, 0, 2);
  EXPECT_EQ(PrintSpecificLogData(answer.data(), static_cast<std::uint32_t>(answer.size()), 4), 0);
  const std::string text = take();
  const std::string line = std::string(300, 'x') + "\n";
  int lines = 0;
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++lines;
  EXPECT_EQ(lines, 3);
  // A missing answer gives 1116; a log id that is not in the table gives 1117, even with a good
  // answer at hand.
  EXPECT_EQ(PrintSpecificLogData(nullptr, 0, 4), 1116);
  EXPECT_EQ(PrintSpecificLogData(answer.data(), 904, 7), 1117);
}

TEST_F(EngineLogs, TheLogsMenuOffersTheVisibleLogs) {
  {
    zvtest::ScriptedConsole console("1\n");
    EXPECT_EQ(BuildAlderLogsMenu(&port_), -10) << "no visible log: item 1 returns";
    const std::string shown = console.output();
    EXPECT_THAT(shown, HasSubstr("Logs Menu"));
    EXPECT_THAT(shown, HasSubstr("Return to Previous Menu"));
    EXPECT_THAT(shown, Not(HasSubstr("Debug")));
  }
  preferences("node.alder.logs.learn.enable=1\nnode.alder.logs.dcx.enable=1\n");
  struct Case {
    const char* keys;
    int result;
  };
  // The result is the log's id, not the item number: with Learn (1) and DCX (9) visible, item 2
  // yields 9. Item 3 is then the way back (-10) and 0 gives -3. In the last case 7 and x are
  // refused and the menu asks again. No layout is given to the engine in this test.
  for (const Case& c : {Case{"2\n", 9}, Case{"1\n", 1}, Case{"0\n", -3}, Case{"7\nx\n3\n", -10}}) {
    zvtest::ScriptedConsole console(c.keys);
    EXPECT_EQ(BuildAlderLogsMenu(&port_), c.result) << c.keys;
    EXPECT_EQ(GetAlderEnabledLogList(), nullptr) << "freed";
  }
  zvtest::ScriptedConsole console("9\n0\n");
  BuildAlderLogsMenu(&port_);
  EXPECT_THAT(console.output(), HasSubstr("Error: Invalid selection!"));
}

}  // namespace
