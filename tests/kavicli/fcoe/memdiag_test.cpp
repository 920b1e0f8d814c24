// The engine's memory diagnostics: the settings and their checks, the
// command-line write that reads, changes one byte and writes back, and the
// Diagnostics menu, through a test engine whose memory holds a pattern.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "cli/convergedroutines.h"
#include "command_fixture.h"
#include "fcoe/memdiag.h"
#include "core/utils.h"
#include "menus/buildmenu.h"
#include "scripted_console.h"
#include "text_words.h"
#include "xml/xml.h"
#include "xml_check.h"

namespace {

using namespace fcoetest;
using ::testing::HasSubstr;
using ::testing::Not;

// The address where the test engine's pattern starts; expected changes are written as offsets from
// it.
constexpr std::uint32_t kBase = 0x1000;

// Each test starts from default settings and a known engine memory, runs reads and writes, and
// then asks changed() which bytes differ. An empty map therefore proves that a command left the
// engine's memory as it was.
class MemoryDiag : public EngineCommandTest {
 protected:
  void SetUp() override {
    EngineCommandTest::SetUp();
    InitializeUserConfigTable();
    // 64 bytes of pattern; the reads below stay inside them.
    for (std::uint32_t i = 0; i < 64; ++i) engine_.memory[kBase + i] = static_cast<std::uint8_t>(0x40 + i);
    // The copy has to be taken after the fill. Every byte of the pattern differs from the others
    // (kBase + 5 holds 0x45), so data written back at a shifted address shows up as a difference.
    pattern_ = engine_.memory;
  }
  void TearDown() override {
    // The read buffer and the settings are both kept between calls. Without this a later test
    // could write back bytes it never read, or run with another test's offset.
    FreeAlderMemoryBuf();
    InitializeUserConfigTable();
    EngineCommandTest::TearDown();
  }
  // The engine memory's differences from the pattern.
  std::map<std::uint32_t, int> changed() const {
    // An address that the pattern does not hold counts as changed too, so a write beyond the 64
    // bytes is caught as well. Values are widened to int, which lets the tests list them as plain
    // numbers.
    std::map<std::uint32_t, int> diff;
    for (const auto& [at, v] : engine_.memory) {
      auto it = pattern_.find(at);
      if (it == pattern_.end() || it->second != v) diff[at] = v;
    }
    return diff;
  }
  std::map<std::uint32_t, std::uint8_t> pattern_;
};

TEST_F(MemoryDiag, SettingsAreCheckedByKind) {
  // Each limit is tried on both sides and in both notations: 32768 and 0x8000 pass as a size,
  // 32769 and 0x8001 do not. The code tells which setting was refused: 1125 the size, 1122 the
  // offset, 1123 the data byte. An unknown name or an empty text gives -1.
  struct Case {
    const char* name;
    const char* text;
    int rc;
  } cases[] = {
      {"DS", "32768", 0},        {"--Size", "32769", 1125}, {"ds", "0x8000", 0},   {"DS", "0x8001", 1125},
      {"DS", "-1", 1125},        {"OS", "32768", 0},        {"--offset", "0x8001", 1122},
      {"HD", "0x0", 0},          {"HD", "0xF", 0},          {"HD", "0xFF", 0},     {"HD", "255", 0},
      {"--Bytes", "0x100", 1123}, {"HD", "256", 1123},      {"AD", "0xFFFFFFFF", 0},
      {"XX", "1", -1},           {"", "1", -1},             {"DS", "", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseAlderDiagnosticsUserInputs(c.name, c.text), c.rc) << c.name << " " << c.text;
  EXPECT_EQ(ParseAlderDiagnosticsUserInputs(nullptr, "1"), -1);
  EXPECT_EQ(ValidateAlderDiagParamValue(4, "1"), -1);
  EXPECT_EQ(ValidateAlderDiagParamValue(1, nullptr), -1);

  // The command line gets the check's own refusal, so its code reaches the
  // user; only an unknown name is the generic -1.
  const zvcli::ConvergedRoutines& r = zvcli::converged_routines();
  EXPECT_EQ(r.parse_alder_diag_input("DS", "32769"), 1125);
  EXPECT_EQ(r.parse_alder_diag_input("HD", "0x100"), 1123);
  EXPECT_EQ(r.parse_alder_diag_input("DS", "32768"), 0);
  EXPECT_EQ(r.parse_alder_diag_input("XX", "1"), -1);

  // A value with an x is hexadecimal, one without decimal.
  AddUserConfig("AD", TrimHexString("0x100"));
  AddUserConfig("--size", TrimHexString("100"));
  // Long and short names reach the same setting: the address was stored as AD and is read as
  // --Address, the size was stored as --size and is read as DS. 0x100 comes back as 256, and 100
  // stays 100.
  EXPECT_EQ(RetrieveValueFromUserConfig("--Address"), 256);
  EXPECT_EQ(RetrieveValueFromUserConfig("DS"), 100);
  EXPECT_EQ(RetrieveValueFromUserConfig("nothing"), -1);
  InitializeUserConfigTable();
  // The value is returned as a signed 32-bit number, so an address with its top bit set comes back
  // negative; the cast restores it for the comparison.
  EXPECT_EQ(static_cast<std::uint32_t>(RetrieveValueFromUserConfig("AD")), 0x80000000u);
  EXPECT_EQ(RetrieveValueFromUserConfig("DS"), 2048);
  EXPECT_EQ(RetrieveValueFromUserConfig("HD"), 0xEF);
  EXPECT_EQ(RetrieveValueFromUserConfig("OS"), 10);
}

TEST_F(MemoryDiag, TheCommandLineWriteChangesOneByteAndNothingElse) {
  AddUserConfig("HD", 0xAB);
  AddUserConfig("OS", 5);
  // With the last argument 0 the byte and offset set above are ignored: the 32 bytes are read and
  // sent back as they were. With 1 the byte at offset 5 turns from 0x45 into 0xAB before the
  // write.
  EXPECT_EQ(AlderWriteMemoryCmdLine(&port_, kBase, 32, 0), 0);
  EXPECT_TRUE(changed().empty()) << "written back unchanged";
  EXPECT_EQ(AlderWriteMemoryCmdLine(&port_, kBase, 32, 1), 0);
  EXPECT_EQ(changed(), (std::map<std::uint32_t, int>{{kBase + 5, 0xAB}}));
  const std::string text = take();
  EXPECT_THAT(text, HasSubstr("Alder read memory completed (HBA Instance 2)"));
  EXPECT_THAT(text, HasSubstr("Alder write memory completed (HBA Instance 2)"));

  // Offsets count from 0, so 31 is the last one inside 32 bytes. The check on the typed setting
  // alone would let 32 through, as it only knows the limit of 32768; it is refused here, against
  // the size actually read.
  AddUserConfig("OS", 32);
  EXPECT_EQ(AlderWriteMemoryCmdLine(&port_, kBase, 32, 1), 1122) << "an offset equal to the size";
  EXPECT_THAT(take(), HasSubstr("Offset is out of range (offset=0x20, buffer size=0x20)"));
  EXPECT_EQ(GetAlderBufSize(), 32u);

  engine_.fail = 0x20000066;
  EXPECT_EQ(AlderWriteMemoryCmdLine(&port_, kBase, 32, 1), 1118);
  EXPECT_THAT(take(), HasSubstr("Command failed with error 0x"));
  EXPECT_EQ(AlderWriteMemoryCmdLine(nullptr, kBase, 32, 1), 8);
}

// The command-line write in XML is one command: one document whose status
// is the write's outcome, a refused byte change included; the read before it
// says nothing of its own.
TEST_F(MemoryDiag, TheCommandLineWriteInXmlIsOneDocumentWithTheWritesStatus) {
  struct Case {
    const char* what;
    int offset;
    std::uint32_t fail;  // the engine's answer to every request, 0 none
    int modify;
    int result;
    const char* said;
  } cases[] = {
      {"write back", 5, 0, 0, 0, nullptr},
      {"change and write", 5, 0, 1, 0, nullptr},
      {"an offset past what was read", 32, 0, 1, 1122, "Offset is out of range (offset=0x20, buffer size=0x20)"},
      {"the read fails", 5, 0x20000066, 1, 1118, "Command failed with error 0x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AddUserConfig("HD", 0xAB);
    AddUserConfig("OS", c.offset);
    engine_.fail = c.fail;
    // Drops whatever was printed before, so that the text checked below comes from this case
    // alone.
    take();
    bXmlOutPut = 1;
    // The document is opened and closed around the call, and end_document receives the call's own
    // result. That is how a refused offset (1122) ends up as the status, and why the write must
    // not open or close a document itself.
    zvxml::begin_document();
    const int rc = AlderWriteMemoryCmdLine(&port_, kBase, 32, c.modify);
    zvxml::end_document(rc);
    bXmlOutPut = 0;
    const std::string xml = take();
    EXPECT_EQ(rc, c.result) << xml;
    EXPECT_EQ(zvtest::xml_error(xml), "") << xml;
    EXPECT_EQ(zvtest::xml_document_fault(xml, rc), "") << xml;
    EXPECT_EQ(zvtest::count(xml, "<Status>"), 1) << xml;
    if (c.said != nullptr) EXPECT_THAT(xml, HasSubstr(std::string("<ErrorMsg> ") + c.said)) << xml;
  }
}

TEST_F(MemoryDiag, AWriteSendsNoMoreThanWasRead) {
  ASSERT_EQ(AlderReadMemory(&port_, kBase, 8), 0);
  // Offset 7 is the last of the eight bytes read, and 0x1FF does not fit a byte: only 0xFF is
  // kept.
  ASSERT_EQ(ModifyAlderMemoryBuf(0x1FF, 7), 0);
  EXPECT_EQ(GetAlderMemoryBuf()[7], 0xFF) << "the low eight bits";
  // A larger count would reach the engine as zeros past the eight bytes.
  EXPECT_EQ(AlderWriteMemory(&port_, kBase, 32), 0);
  // The write asked for 32 bytes. Had it sent them, kBase + 8 to kBase + 31 would have lost their
  // pattern and appeared here next to the one edited byte.
  EXPECT_EQ(changed(), (std::map<std::uint32_t, int>{{kBase + 7, 0xFF}}));
  FreeAlderMemoryBuf();
  const int calls = engine_.calls;
  EXPECT_EQ(AlderWriteMemory(&port_, kBase, 32), 1119);
  EXPECT_EQ(engine_.calls, calls) << "nothing read, nothing sent";
  EXPECT_THAT(take(), HasSubstr("Failed to run diagnostics write memory on selected FCoE engine (Instance 2 - ZV8152)!"));
  // A change without a read works on zeros of the kept size.
  EXPECT_EQ(ModifyAlderMemoryBuf(1, 2), 0);
  ASSERT_NE(GetAlderMemoryBuf(), nullptr);
  EXPECT_EQ(GetAlderMemoryBuf()[0], 0);
  EXPECT_EQ(GetAlderMemoryBuf()[2], 1);
}

TEST_F(MemoryDiag, TheMenuWritesWhatWasReadWithTheEdit) {
  // The menu takes its address and size from the settings table, so they are set before it opens.
  // The defaults would read outside the pattern.
  AddUserConfig("AD", kBase);
  AddUserConfig("DS", 32);
  // Read, Enter; Settings, Edit Buffer: byte AB at offset 5, no more edits,
  // back; Write, Enter; back.
  zvtest::ScriptedConsole console("2\n\n1\n3\nAB\n5\n2\n4\n3\n\n4\n");
  EXPECT_EQ(AlderDiagnosticsMenu(&port_), TCFX_RETURN_TO_CURR_MENU);
  EXPECT_EQ(changed(), (std::map<std::uint32_t, int>{{kBase + 5, 0xAB}}));
  const std::string shown = console.output();
  EXPECT_THAT(shown, HasSubstr("Diagnostics Menu"));
  EXPECT_THAT(shown, HasSubstr("Edit Address "));
  EXPECT_THAT(shown, HasSubstr("Modify Data (hexadecimal)  [0xef]: 0x"));
  // The prompts offer the current settings in hexadecimal: the defaults 0xEF and 10, the latter
  // shown as 0xa.
  EXPECT_THAT(shown, HasSubstr("Go to offset (hexadecimal)  [0xa]: 0x"));
  EXPECT_EQ(GetAlderMemoryBuf(), nullptr) << "the dialogue's buffer goes with it";
}

TEST_F(MemoryDiag, TheMenuWritesNothingBeforeARead) {
  AddUserConfig("AD", kBase);
  AddUserConfig("DS", 32);
  // Write, Enter at the pause, then 0. Since nothing was read, the engine must not be asked at
  // all, which is why its call count is checked as well as its memory.
  zvtest::ScriptedConsole console("3\n\n0\n");
  EXPECT_EQ(AlderDiagnosticsMenu(&port_), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_EQ(engine_.calls, 0);
  EXPECT_TRUE(changed().empty());
}

TEST_F(MemoryDiag, ThePromptsAskAgainUntilAValueFits) {
  // In each script a leading 1 opens Settings and the closing 4s go back twice. In between, a
  // refused value is followed by a good one: 32769, then 32768. The two edit cases share one
  // script: 123 is too long for a byte, AB fits, 40000 is beyond the largest offset, 3 fits, and 2
  // ends the editing.
  struct Case {
    const char* keys;
    const char* name;
    std::int64_t value;
    const char* complaint;
  } cases[] = {
      {"1\n2\n32769\n32768\n4\n4\n", "DS", 32768, "Data size value must be 0-32768!"},
      {"1\n2\n\n4\n4\n", "DS", 2048, "Enter Size (0-32768)  [2048]: "},
      {"1\n1\nzz\n100\n4\n4\n", "AD", 0x100, "Invalid address (0xffffffff)!"},
      {"1\n3\n123\nAB\n40000\n3\n2\n4\n4\n", "OS", 3, "Offset is out of range!"},
      {"1\n3\n123\nAB\n40000\n3\n2\n4\n4\n", "HD", 0xAB, "Please enter a 2 bytes hexadecimal!"},
  };
  for (const Case& c : cases) {
    // Each case needs the defaults back: the second one presses Enter and expects 2048, not the
    // 32768 that the first one stored.
    InitializeUserConfigTable();
    zvtest::ScriptedConsole console(c.keys);
    EXPECT_EQ(AlderDiagnosticsMenu(&port_), TCFX_RETURN_TO_CURR_MENU) << c.keys;
    EXPECT_EQ(RetrieveValueFromUserConfig(c.name), static_cast<std::int32_t>(c.value)) << c.keys;
    EXPECT_THAT(console.output(), HasSubstr(c.complaint)) << c.keys;
  }
  zvtest::ScriptedConsole console("9\nx\n1\n0\n");
  EXPECT_EQ(AlderDiagnosticsMenu(&port_), TCFX_RETURN_TO_MAIN_MENU) << "0 in Settings leaves the dialogue";
  EXPECT_THAT(console.output(), HasSubstr("Error: Invalid selection!"));
}

}  // namespace
