// The version banner, the exit-code listing (fields, comments, pauses in the
// menus, a missing file) and the version text cut to the caller's buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <regex>
#include <string>

#include "build_date.h"
#include "cli/request.h"
#include "core/prefs.h"
#include "core/print.h"
#include "menus/version.h"
#include "scripted_console.h"
#include "tempdir.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The search resumes one character after each hit, not after its end, so overlapping matches count
// too: "aaa" holds "aa" twice.
int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Points the global file name at a path in a directory of its own. Nothing exists at that path
// until write() is called, which is what lets the missing-file test run on the same fixture.
class ExitCodes : public testing::Test {
 protected:
  void SetUp() override {
    // saved_ is declared with the size of the global array, so the whole array is copied here and
    // put back in TearDown. Without that, later tests in this process would read a path in a
    // directory of this fixture.
    std::memcpy(saved_, g_TCLIExitCodesFileName, sizeof saved_);
    std::snprintf(g_TCLIExitCodesFileName, sizeof g_TCLIExitCodesFileName, "%s",
                  dir_.file("fctcli-exitcodes.txt").c_str());
    bMenu = 0;
    bXmlOutPut = 0;
  }
  void TearDown() override {
    std::memcpy(g_TCLIExitCodesFileName, saved_, sizeof saved_);
    bMenu = 0;
  }
  void write(const std::string& text) {
    // Binary mode keeps the line ends exactly as the test spells them. The assertion below returns
    // from this helper alone, not from the calling test.
    std::FILE* f = std::fopen(g_TCLIExitCodesFileName, "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  int list(const std::string& typed, std::string* screen) {
    // The console must stay alive until its output has been copied to screen, so the result code
    // is held in rc meanwhile.
    zvtest::ScriptedConsole console(typed);
    const int rc = DisplayAppExitCodes();
    *screen = console.output();
    return rc;
  }
  zvtest::TempDir dir_{"exitcodes"};
  char saved_[sizeof g_TCLIExitCodesFileName] = {};
};

TEST(ExitCodeLine, FieldsAreSplitAtEverySeparatorAndTheLastOneDescribes) {
  // Both '=' and ',' separate fields, and a run of them counts as one. In "15,,=,Runs,,of
  // separators==" the fields are 15, Runs and "of separators". With more than three fields the
  // middle ones are dropped: "Invalid" is lost and "parameter" becomes the description.
  struct Case {
    const char* line;
    bool listed;
    long code;
    const char* name;
    const char* description;
  } const cases[] = {
      {"5=INVALID_PARAM,Invalid,parameter\n", true, 5, "INVALID_PARAM", "parameter"},
      {"0=SUCCESS,Command completed\r\n", true, 0, "SUCCESS", "Command completed"},
      {"8 = HBA_NOT_FOUND \n", true, 8, "HBA_NOT_FOUND", ""},
      {"15,,=,Runs,,of separators==", true, 15, "Runs", "of separators"},
      {" #not a comment\n", true, 0, "", ""},
      {"\n", true, 0, "", ""},
      {"x=Word", true, 0, "Word", ""},
      {"#comment", false, 0, "", ""},
      {"- rule", false, 0, "", ""},
      {"", false, 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The odd start values show that a listed line sets all three outputs. The bare "\n" line must
    // turn -7 into 0 and both "stale" texts into empty ones.
    long code = -7;
    char name[zvmenus::kExitCodeText] = "stale";
    char description[zvmenus::kExitCodeText] = "stale";
    EXPECT_EQ(zvmenus::split_exit_code_line(c.line, &code, name, description), c.listed);
    if (!c.listed) continue;
    EXPECT_EQ(code, c.code);
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(description, c.description);
  }
}

TEST_F(ExitCodes, TheListingShowsItsHeadAndOneRowPerEntry) {
  // A line longer than a row may hold: cut, and the next line still read.
  write("# head\n0=SUCCESS,Command completed\n\n7=" + std::string(300, 'N') + ",desc\n8=HBA_NOT_FOUND,No port\n");
  std::string screen;
  EXPECT_EQ(list("", &screen), 0);
  const std::string rule(79, '-');
  // Searching backwards from position 0 can match only at the start, so this tests that the screen
  // begins with the head.
  EXPECT_EQ(screen.rfind(rule + "\nReturn\nCode    Name                    \t\tDescription\n" + rule + "\n", 0), 0u)
      << screen;
  // A name is padded to 39 columns and followed by a blank, so the empty line still gives a row
  // with code 0. The long line is cut to 255 characters: "7=" takes two and leaves 253 of the 300
  // Ns.
  EXPECT_TRUE(has(screen, "\n0\tSUCCESS                                 Command completed\n0\t" + std::string(39, ' ') +
                              " \n7\t" + std::string(253, 'N') + " \n8\tHBA_NOT_FOUND"))
      << screen;
  EXPECT_FALSE(has(screen, "head")) << screen;
  // The description of entry 7 lay beyond the cut and must not turn up as a row of its own. The
  // search is case-sensitive, so "Description" in the head does not match.
  EXPECT_FALSE(has(screen, "desc")) << screen;
}

TEST_F(ExitCodes, MenusPauseAfterEvery25RowsAndTheCommandLineNever) {
  std::string text;
  // Sixty rows give two full blocks of 25 and a rest of 10, so a pause is due after rows 25 and 50
  // but none at the end.
  for (int i = 0; i < 60; ++i) text += std::to_string(i) + "=CODE_" + std::to_string(i) + ",text\n";
  write(text);
  const std::string pause = "\n\t\tPress <Enter> to continue: ";
  std::string screen;
  EXPECT_EQ(list("", &screen), 0);
  EXPECT_EQ(count(screen, pause), 0);
  bMenu = 1;
  EXPECT_EQ(list("\n\n", &screen), 0);
  EXPECT_EQ(count(screen, pause), 2);
  // Codes start at 0, so the 25th row is code 24 and the pause stands between codes 24 and 25.
  EXPECT_TRUE(has(screen, "24\tCODE_24" + std::string(32, ' ') + " text\n" + pause + "25\tCODE_25")) << screen;
  EXPECT_TRUE(has(screen, "49\tCODE_49" + std::string(32, ' ') + " text\n" + pause + "50\tCODE_50")) << screen;
}

TEST_F(ExitCodes, AMissingFileIsReportedAfterTheHead) {
  std::string screen;
  // No write() comes first, so the open fails. The head is already on the screen by then, and the
  // result is 1 instead of 0.
  EXPECT_EQ(list("", &screen), 1);
  EXPECT_TRUE(has(screen, "Description\n" + std::string(79, '-') + "\nUnable to open file '" +
                              std::string(g_TCLIExitCodesFileName) + "' for reading!\n"))
      << screen;
}

TEST(Version, TheBannerAndTheVersionTextCutToTheBuffer) {
  {
    zvtest::ScriptedConsole console("");
    DisplayVersion();
    // The library's build date and time follow.
    const std::string head = "Zelvor FCAPI\nv2.2.0 Build 0 \nZelvor FC/FCoE Common Library\n"
                             "Build Type:  Release\nBuild Date:  ";
    const std::string out = console.output();
    EXPECT_EQ(out.rfind(head, 0), 0u) << out;
    // The build date constant is used as a pattern, and regex_match needs it to cover all the
    // remaining text, so nothing may follow the final line end.
    const std::regex date(std::string(zvtest::kBuildDateTime) + "\n");
    // The min keeps substr from throwing when the output is shorter than the head, so a short
    // banner shows up as a failed expectation.
    EXPECT_TRUE(std::regex_match(out.substr(std::min(out.size(), head.size())), date)) << out;
  }
  struct Case {
    int length;
    std::string text;
  } const cases[] = {{8, "2.2.0.0"}, {2, "2"}, {1, ""}};
  for (const auto& c : cases) {
    // Exactly the given bytes on the heap, so one more written is caught.
    std::unique_ptr<char[]> buffer(new char[static_cast<std::size_t>(c.length)]);
    EXPECT_EQ(GetAppVersion(buffer.get(), c.length), 0x02020000);
    EXPECT_EQ(std::string(buffer.get()), c.text);
  }
  char untouched[4] = "abc";
  // A length of zero or less leaves the buffer alone, without even an ending null, and a null
  // buffer is accepted as well. The number is returned in each case.
  EXPECT_EQ(GetAppVersion(untouched, 0), 0x02020000);
  EXPECT_EQ(GetAppVersion(untouched, -1), 0x02020000);
  EXPECT_STREQ(untouched, "abc");
  EXPECT_EQ(GetAppVersion(nullptr, 8), 0x02020000);
  char whole[64];
  GetAppVersion(whole, sizeof whole);
  const std::regex version(std::string("2\\.2\\.0\\.0 ") + zvtest::kBuildDateTime);
  EXPECT_TRUE(std::regex_match(whole, version)) << whole;
}

}  // namespace
