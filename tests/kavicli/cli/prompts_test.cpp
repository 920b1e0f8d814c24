// The keyboard prompts: lines typed on standard input, keys from a scripted
// key source, and what they hand back.
#include <gtest/gtest.h>

#include <termios.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cli/interactive.h"
#include "cli/osd.h"
#include "core/logmessage.h"
#include "core/logmessage2.h"
#include "scripted_console.h"
#include "tempdir.h"

namespace {

using zvtest::ScriptedConsole;

// Shared by the menu choice and default number tables: value is what the prompt leaves in the
// caller's variable, rc what it returns. Enter alone and a refused line can both leave -1, so a
// row needs the two together.
struct IntRow {
  const char* typed;
  std::int32_t value;
  int rc;
};

// Pins the accepted form: digits only, so a leading space, a sign or a letter after a digit is
// refused with -1. Four digits are too many, while "007" gives 7. Enter alone also leaves -1 in
// the choice but returns 0, which is how a caller tells it from a bad line.
TEST(MenuChoicePrompt, EachLineGivesItsNumberAndResult) {
  const IntRow rows[] = {
      {"12\n", 12, 0}, {"\n", -1, 0},   {"1a\n", -1, -1}, {" 1\n", -1, -1},
      {"-1\n", -1, -1}, {"1234\n", -1, -1}, {"007\n", 7, 0}, {"0\n", 0, 0},
  };
  for (const IntRow& row : rows) {
    ScriptedConsole console(row.typed);
    // 99 is the expected value of no row, so a prompt that returns without writing its answer
    // fails here.
    std::int32_t choice = 99;
    EXPECT_EQ(TCFX_GetMenuUserInput(&choice), row.rc) << row.typed;
    EXPECT_EQ(choice, row.value) << row.typed;
  }
}

// The x already spoils the first line. Were the 9 behind it left unread, the second call would
// take that instead of 5.
TEST(MenuChoicePrompt, ABadLineIsReadToItsEndSoTheNextPromptStartsFresh) {
  ScriptedConsole console("1x9\n5\n");
  std::int32_t choice = 0;
  EXPECT_EQ(TCFX_GetMenuUserInput(&choice), -1);
  EXPECT_EQ(TCFX_GetMenuUserInput(&choice), 0);
  EXPECT_EQ(choice, 5);
}

// The end of input overwrites 99 with 0, unlike Enter alone, which gives -1. The menus depend on
// this difference to stop asking once no more input can come.
TEST(MenuChoicePrompt, EndOfInputAnswersAsZero) {
  ScriptedConsole console("");
  std::int32_t choice = 99;
  EXPECT_EQ(TCFX_GetMenuUserInput(&choice), 0);
  EXPECT_EQ(choice, 0);
  // A long line that restarts the buffer still keeps a refused character.
  console.feed("x" + std::string(600, '1') + "\n");
  // The limit of 512 is far above the other limits used here, so the line of 601 characters gets
  // past the buffer's end before its newline is seen.
  EXPECT_EQ(TCFX_GetLimitedMenuUserInput(&choice, 512), -1);
}

// On success the result and the count are both the number of values. On refusal the count depends
// on the reason: four values for three slots set it to 0 and print the message, while "1,-2"
// leaves it untouched. An empty place between commas adds no value, but a comma at the end adds a
// 0.
TEST(MultipleChoicePrompt, LinesWithRoomForThree) {
  struct Row {
    const char* typed;
    int rc;
    std::vector<std::int32_t> values;
    std::int32_t count;  // -1: not written
    bool message;
  };
  const Row rows[] = {
      {"1,2 3\n", 3, {1, 2, 3}, 3, false},
      {"1,,2\n", 2, {1, 2}, 2, false},
      {"1 2 3 4\n", -1, {}, 0, true},
      {"1,-2\n", -1, {}, -1, false},
      {"100\n", -1, {}, -1, false},
      {"100,1\n", 2, {100, 1}, 2, false},
      {"1,2,\n", 3, {1, 2, 0}, 3, false},
      {"\n", -1, {}, 0, false},
  };
  for (const Row& row : rows) {
    ScriptedConsole console(row.typed);
    // A guard slot after the caller's three shows a write past its end.
    std::int32_t values[4] = {-7, -7, -7, -7};
    std::int32_t count = -1;
    EXPECT_EQ(TCFX_GetMultipleMenuUserInput(values, 3, &count), row.rc) << row.typed;
    EXPECT_EQ(count, row.count) << row.typed;
    // Refused rows list no values, so for them only the count, the message and the guard slot are
    // checked.
    for (std::size_t i = 0; i < row.values.size(); ++i) EXPECT_EQ(values[i], row.values[i]) << row.typed;
    EXPECT_EQ(values[3], -7) << row.typed;
    EXPECT_EQ(console.output().find("Too many arguments for the number of devices in this system!") !=
                  std::string::npos,
              row.message)
        << row.typed;
  }
}

TEST(MultipleChoicePrompt, AnOverlongLineIsRefusedWithTheMessage) {
  // 512 characters are too many with or without a newline after them.
  for (const std::string& typed :
       {std::string(600, '1') + "\n", std::string(511, ' ') + "1\n", std::string(511, ' ') + "1"}) {
    // The spaces matter: with 511 of them before the digit, the line holds one valid value, so
    // only its length can be the cause of the refusal.
    ScriptedConsole console(typed);
    std::int32_t values[3] = {};
    std::int32_t count = -1;
    EXPECT_EQ(TCFX_GetMultipleMenuUserInput(values, 3, &count), -1) << typed.size();
    EXPECT_EQ(count, 0) << typed.size();
    EXPECT_NE(console.output().find("Too many arguments"), std::string::npos) << typed.size();
  }
  // One character fewer is a line like any other.
  ScriptedConsole console(std::string(510, ' ') + "1");
  std::int32_t values[3] = {};
  std::int32_t count = -1;
  // 510 spaces and one digit make 511 characters, the longest line that leaves room for a
  // terminator in 512.
  EXPECT_EQ(TCFX_GetMultipleMenuUserInput(values, 3, &count), 1);
  EXPECT_EQ(values[0], 1);
}

// Leading zeros don't count towards the limit: "00000123" has eight characters and gives 123, but
// "123456" has six significant digits and is refused. Enter and the end of input both hand back
// the default 42 with result 0.
TEST(DefaultNumberPrompt, LimitSix) {
  const IntRow rows[] = {
      {"\n", 42, 0}, {"00000123\n", 123, 0}, {"123456\n", -1, -1}, {"12a\n", -1, -1}, {"000\n", 0, 0},
      {"", 42, 0},
  };
  for (const IntRow& row : rows) {
    ScriptedConsole console(row.typed);
    std::int32_t number = 99;
    EXPECT_EQ(TCFX_GetDefaultMenuUserInput(&number, 42, 6), row.rc) << row.typed;
    EXPECT_EQ(number, row.value) << row.typed;
  }
}

// Taking the default has its own result here, -3, for Enter and for the end of input. A lone point
// also yields 2.5 but returns 0. A second point, a letter or eight characters at limit eight leave
// -1.0.
TEST(FractionPrompt, LimitEight) {
  struct Row {
    const char* typed;
    float value;
    int rc;
  };
  const Row rows[] = {
      {"\n", 2.5F, -3}, {".\n", 2.5F, 0}, {"1.2.3\n", -1.0F, -1}, {"0.05\n", 0.05F, 0},
      {"000.5\n", 0.5F, 0}, {"12x\n", -1.0F, -1}, {"12345678\n", -1.0F, -1}, {"", 2.5F, -3},
  };
  for (const Row& row : rows) {
    ScriptedConsole console(row.typed);
    float number = 99.0F;
    EXPECT_EQ(TCFX_GetDefaultMenuUserInputFloat(&number, 2.5F, 8), row.rc) << row.typed;
    EXPECT_FLOAT_EQ(number, row.value) << row.typed;
  }
}

// The bad-value answer 0xFFFFFFFF is also what eight typed F digits give, so only the result tells
// the two apart. A 0x prefix is refused because x is no hex digit, and a plain 0 is refused as
// well.
TEST(HexPrompt, LimitNine) {
  struct Row {
    const char* typed;
    std::uint32_t value;
    int rc;
  };
  const Row rows[] = {
      {"\n", 0x55, 0},       {"1f\n", 0x1F, 0},        {"0\n", 0xFFFFFFFF, -1},
      {"0x10\n", 0xFFFFFFFF, -1}, {"123456789\n", 0xFFFFFFFF, -1}, {"FFFFFFFF\n", 0xFFFFFFFF, 0},
  };
  for (const Row& row : rows) {
    ScriptedConsole console(row.typed);
    std::uint32_t number = 7;
    EXPECT_EQ(TCFX_GetDefaultMenuUserHexInput(&number, 0x55, 9), row.rc) << row.typed;
    EXPECT_EQ(number, row.value) << row.typed;
  }
}

// The caller's limit of 1000 exceeds the prompt's own buffer. 700 digits run past that buffer and
// 511 just fit it; both are far beyond the eight digits of a 32-bit value, so both must be
// refused.
TEST(HexPrompt, ALimitAboveItsBufferIsHeldToIt) {
  for (const std::string& typed : {std::string(700, 'a'), std::string(511, 'a')}) {
    ScriptedConsole console(typed + "\n");
    std::uint32_t number = 7;
    EXPECT_EQ(TCFX_GetDefaultMenuUserHexInput(&number, 0x55, 1000), -1) << typed.size();
    EXPECT_EQ(number, 0xFFFFFFFF) << typed.size();
  }
}

// A line longer than a prompt's 512-character buffer is bad input for every
// prompt: the prompt's own answer for a bad value, never the tail of the line
// after the buffer filled.
TEST(EveryPrompt, AnOverlongLineIsRefusedNeverCut) {
  // If the buffer restarted after 511 characters, the tail "37" would pass the limit of 4 as a
  // proper number. The other rows end in a similar plausible tail.
  const std::string digits = std::string(511, '9') + "37";
  struct Row {
    const char* prompt;
    std::string typed;
    std::function<int()> read;  // the prompt's result
    std::function<bool()> bad;  // its answer for a bad value came back
  };
  // The lambdas in the table capture these by reference, so they are declared before it and have
  // to live until the loop is done.
  std::int32_t number = 0;
  float fraction = 0;
  std::uint32_t hex = 0;
  std::int32_t values[3] = {};
  std::int32_t count = 0;
  char text[513] = {};
  const Row rows[] = {
      {"menu choice", std::string(511, '9') + "8\n", [&] { return TCFX_GetMenuUserInput(&number); },
       [&] { return number == -1; }},
      {"limited number", digits + "\n", [&] { return TCFX_GetLimitedMenuUserInput(&number, 4); },
       [&] { return number == -1; }},
      {"multiple choice", std::string(511, ' ') + "1\n",
       [&] { return TCFX_GetMultipleMenuUserInput(values, 3, &count); }, [&] { return count == 0; }},
      {"default number", digits + "\n", [&] { return TCFX_GetDefaultMenuUserInput(&number, 42, 4); },
       [&] { return number == -1; }},
      {"fraction", std::string(511, '9') + ".5\n",
       [&] { return TCFX_GetDefaultMenuUserInputFloat(&fraction, 2.5F, 8); }, [&] { return fraction == -1.0F; }},
      {"hexadecimal", std::string(511, 'f') + "1\n",
       [&] { return TCFX_GetDefaultMenuUserHexInput(&hex, 0x55, 9); }, [&] { return hex == 0xFFFFFFFFU; }},
      {"standard text", std::string(511, 'a') + "bc\n", [&] { return TCFX_GetStandardUserInput(text, 512); },
       [&] { return text[0] == '\0'; }},
      {"default string", std::string(511, 'a') + "bc\n",
       [&] {
         // The row before leaves this shared buffer empty, so the default is set right before the
         // call. This prompt's answer to a bad line is to leave the caller's text alone.
         std::strcpy(text, "kept");
         return TCFX_GetDefaultString(text, 512, "");
       },
       [&] { return std::strcmp(text, "kept") == 0; }},
      {"file name", std::string(511, 'a') + "bc\n", [&] { return TCFX_GetFilename(text, 512); },
       [&] { return text[0] == '\0'; }},
  };
  for (const Row& row : rows) {
    // All rows share the same two checks, so the prompt's name has to come from the trace when one
    // fails.
    SCOPED_TRACE(row.prompt);
    ScriptedConsole console(row.typed);
    EXPECT_EQ(row.read(), -1);
    EXPECT_TRUE(row.bad());
  }
  // Leading zeros beyond the two kept are no characters of the answer: a
  // long run of them is still a number.
  ScriptedConsole console(std::string(600, '0') + "5\n");
  // With limit 4, the 600 zeros would be refused if they were counted or stored one by one.
  EXPECT_EQ(TCFX_GetDefaultMenuUserInput(&number, 42, 4), 0);
  EXPECT_EQ(number, 5);
}

// Enter alone returns -2, but an empty pair of quotes returns 0 with an empty name, so callers can
// tell giving up from an empty answer. Quotes are dropped, a tab ends the name, and 511 characters
// are the most that fit with the terminator.
TEST(FileNamePrompt, Size512) {
  struct Row {
    std::string typed;
    int rc;
    std::string name;
  };
  const Row rows[] = {
      {"\n", -2, ""},
      {"\"a b\"\n", 0, "a b"},
      {"a\tb\n", 0, "a"},
      {std::string(511, 'n') + "\n", 0, std::string(511, 'n')},
      {std::string(512, 'n') + "\n", -1, ""},
      {"\"\"\n", 0, ""},
      // Input that ends without a newline: the same bound.
      {std::string(511, 'n'), 0, std::string(511, 'n')},
      {std::string(512, 'n'), -1, ""},
  };
  for (const Row& row : rows) {
    ScriptedConsole console(row.typed);
    // A guard byte after the caller's 512 shows a write past its end.
    char name[513];
    // Filling with z also exposes a missing terminator: strnlen would then stop at 512 and the
    // compared name would carry the z bytes.
    std::memset(name, 'z', sizeof name);
    EXPECT_EQ(TCFX_GetFilename(name, 512), row.rc) << row.typed.size();
    EXPECT_EQ(std::string(name, strnlen(name, 512)), row.name) << row.typed.size();
    EXPECT_EQ(name[512], 'z') << row.typed.size();
    EXPECT_NE(console.output().find("Enter a file name or Hit <Enter> to abort: "), std::string::npos);
  }
}

// Size 16 means 15 characters and a terminator. The three prompts have to agree on that bound
// whether a newline or the end of input closes the line.
TEST(TextPrompts, ALineOfTheBuffersSizeIsRefusedAlsoAtTheEndOfInput) {
  using Prompt = std::function<int(char*, int)>;
  // The default string prompt takes a third argument, so a lambda supplies an empty one and all
  // three fit one signature.
  const struct {
    const char* name;
    Prompt prompt;
  } prompts[] = {
      {"standard", TCFX_GetStandardUserInput},
      {"default", [](char* b, int n) { return TCFX_GetDefaultString(b, n, ""); }},
      {"file", TCFX_GetFilename},
  };
  const struct {
    std::string typed;
    int rc;
  } rows[] = {{std::string(15, 'a'), 0}, {std::string(16, 'a'), -1}, {std::string(15, 'a') + "\n", 0},
              {std::string(16, 'a') + "\n", -1}};
  for (const auto& p : prompts) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(p.name) + " " + std::to_string(row.typed.size()));
      ScriptedConsole console(row.typed);
      char text[17];
      std::memset(text, 'z', sizeof text);
      EXPECT_EQ(p.prompt(text, 16), row.rc);
      EXPECT_EQ(text[16], 'z');
      // The text is compared only on success. After a refusal the default string prompt leaves the
      // buffer as it was, here z bytes without a terminator, which can't be read as a C string.
      if (row.rc == 0) EXPECT_STREQ(text, std::string(15, 'a').c_str());
    }
  }
}

TEST(TextPrompts, SizesAndEnterAlone) {
  char text[16];
  {
    ScriptedConsole console("\n");
    std::memset(text, 'z', sizeof text);
    // Enter alone returns -2 here as in the default string prompt, but this one empties the
    // caller's text instead of keeping it.
    EXPECT_EQ(TCFX_GetStandardUserInput(text, sizeof text), -2);
    EXPECT_STREQ(text, "");
  }
  {
    // Double quotes stay in the standard text; a control character ends it.
    ScriptedConsole console("say \"hi\"\x01rest\n");
    EXPECT_EQ(TCFX_GetStandardUserInput(text, sizeof text), 0);
    EXPECT_STREQ(text, "say \"hi\"");
  }
  {
    // Enter keeps the caller's default; too long leaves it too.
    ScriptedConsole console("\n" + std::string(16, 'q') + "\n\"admin2\"\n");
    std::strcpy(text, "admin");
    EXPECT_EQ(TCFX_GetDefaultString(text, sizeof text, "\tAccount Login [admin]: "), -2);
    EXPECT_STREQ(text, "admin");
    // The second typed line has 16 characters, one too many for the buffer. Used as a format, this
    // prompt text would make printf fetch arguments that were not passed.
    EXPECT_EQ(TCFX_GetDefaultString(text, sizeof text, "%s%n"), -1);
    EXPECT_STREQ(text, "admin");
    EXPECT_EQ(TCFX_GetDefaultString(text, sizeof text, ""), 0);
    EXPECT_STREQ(text, "admin2");
    // The prompt is printed as it stands, never used as a format.
    EXPECT_EQ(console.output(), "\tAccount Login [admin]: %s%n");
  }
  {
    ScriptedConsole console("x\n");
    // The array really has room for 513 bytes, so it is the size argument alone that is refused.
    // That has to happen before the prompt is printed and before the text is touched.
    char big[600] = "keep";
    EXPECT_EQ(TCFX_GetStandardUserInput(big, 513), -1);
    EXPECT_EQ(TCFX_GetDefaultString(big, 513, "p"), -1);
    EXPECT_EQ(TCFX_GetPasswordString(big, 513, "p"), -1);
    EXPECT_EQ(TCFX_GetBinaryString(big, 513), -1);
    EXPECT_EQ(TCFX_GetFilename(big, 513), -1);
    EXPECT_STREQ(big, "keep");
    EXPECT_EQ(console.output(), "");
  }
}

// Only the first line is consumed, up to and including its newline, so the 7 is still there for
// the next prompt.
TEST(EnterKeystroke, DropsTheRestOfTheLine) {
  ScriptedConsole console("anything\n7\n");
  EXPECT_EQ(TCFX_GetEnterKeystroke(), 0);
  std::int32_t choice = 0;
  EXPECT_EQ(TCFX_GetMenuUserInput(&choice), 0);
  EXPECT_EQ(choice, 7);
}

// Both prompts get the same lines but know different answers: 3 is unknown to the confirmation,
// which asks again and takes the 1, while the format prompt accepts it at once and returns -5. A 0
// gives 0 in the first and -3 in the second.
TEST(ChoiceMenus, AskAgainUntilAnAnswerTheyKnow) {
  struct Row {
    const char* typed;
    int confirmation;
    int schema;
  };
  // "9" alone is asked again until the input ends, which answers as 0.
  const Row rows[] = {
      {"1\n", 1, 1}, {"2\n", 2, 2}, {"0\n", 0, -3}, {"3\n1\n", 1, -5},
      {"yes\n\n2\n", 2, 2}, {"9\n", 0, -3}, {"", 0, -3},
  };
  for (const Row& row : rows) {
    int confirmation = 0;
    int schema = 0;
    {
      ScriptedConsole console(row.typed);
      confirmation = GetConfirmation("Do you want to proceed with the operation?");
      // In each row the confirmation has used up its lines by now, so the same text is supplied
      // again for the second prompt.
      console.feed(row.typed);
      schema = PromptXMLFormatType("Save report");
    }
    EXPECT_EQ(confirmation, row.confirmation) << row.typed;
    EXPECT_EQ(schema, row.schema) << row.typed;
  }
}

// Keys for the keystroke prompts; -1 once the script is used up.
std::string g_keys;
// Index of the next key in g_keys. Both are at namespace scope because the key source is called
// without arguments and has no other way to reach its script.
std::size_t g_next = 0;
// Going through unsigned char keeps a byte of 0x80 or more from turning negative; 0xFF would
// otherwise look like the -1 that marks the end.
int scripted_key() { return g_next < g_keys.size() ? static_cast<unsigned char>(g_keys[g_next++]) : -1; }

// Replaces the key source for the length of one test and puts the former one back, so tests
// outside this fixture don't read leftover script keys.
class KeyPromptTest : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = zvcli::set_key_source(scripted_key); }
  void TearDown() override { zvcli::set_key_source(previous_); }
  // Resets the position too; otherwise a new script would start in the middle, where the last one
  // stopped.
  static void type(const std::string& keys) {
    g_keys = keys;
    g_next = 0;
  }

 private:
  zvcli::KeySource previous_ = nullptr;
};

// Size 21 holds 20 characters. Backspace removes the last one ("ab", backspace, "c" gives "ac")
// and does nothing on an empty entry, a carriage return is skipped, and quotes are dropped. The
// byte 0x7F does not erase: the text ends in front of it. Keys that run out before a newline count
// as no entry, -2, and keep the old text.
TEST_F(KeyPromptTest, PasswordOfSize21) {
  struct Row {
    std::string keys;
    int rc;
    const char* text;
  };
  const Row rows[] = {
      {"ab\bc\n", 0, "ac"},
      {"\n", -2, "old"},
      {std::string(21, 'k') + "\n", -1, "old"},
      {std::string(20, 'k') + "\n", 0, "kkkkkkkkkkkkkkkkkkkk"},
      {"\bx\n", 0, "x"},
      {"\rx\n", 0, "x"},
      {"\"pw\"\n", 0, "pw"},
      {"ab\x7f" "c\n", 0, "ab"},
      {"abc", -2, "old"},
  };
  for (const Row& row : rows) {
    ScriptedConsole console("");
    type(row.keys);
    char password[21] = "old";
    EXPECT_EQ(TCFX_GetPasswordString(password, sizeof password, "\tPassword [********]: "), row.rc) << row.keys;
    EXPECT_STREQ(password, row.text) << row.keys;
    // Nothing typed is echoed.
    EXPECT_EQ(console.output(), "\tPassword [********]: ") << row.keys;
  }
}

// The first key is bit 0 and so ends up rightmost: 10110000 is handed back as 00001101. The screen
// lists the bits in typing order. Keys other than 0 and 1 are not shown and take no bit number, as
// "a1zz" shows only bit 0.
TEST_F(KeyPromptTest, BitString) {
  struct Row {
    const char* keys;
    int rc;
    const char* text;
    const char* shown;
  };
  const Row rows[] = {
      {"10110000\n", 0, "00001101", "0[x] 1[ ] 2[x] 3[x] 4[ ] 5[ ] 6[ ] 7[ ] \n"},
      {"1\n", 0, "", "0[x] \n"},
      {"\n", -2, "old", "\n"},
      {"a1zz\n", 0, "", "0[x] \n"},
  };
  for (const Row& row : rows) {
    char bits[16] = "old";
    int rc = 0;
    std::string shown;
    {
      // Failures are reported once the console is back.
      ScriptedConsole console("");
      type(row.keys);
      rc = TCFX_GetBinaryString(bits, sizeof bits);
      shown = console.output();
    }
    EXPECT_EQ(rc, row.rc) << row.keys;
    EXPECT_STREQ(bits, row.text) << row.keys;
    EXPECT_EQ(shown, row.shown) << row.keys;
  }
}

TEST_F(KeyPromptTest, AnOverlongEntryIsRefused) {
  {
    ScriptedConsole console("");
    // Cut to what follows a full buffer, the entry could shrink to a short tail that fits 21
    // bytes, so the whole entry must be refused.
    type(std::string(600, 'k') + "ab\n");
    char password[21] = "old";
    EXPECT_EQ(TCFX_GetPasswordString(password, sizeof password, ""), -1);
    EXPECT_STREQ(password, "old");
  }
  {
    ScriptedConsole console("");
    // The z keys are no bits, yet they count towards the length of the entry: 600 of them make it
    // too long, although a single valid bit follows.
    type(std::string(600, 'z') + "1\n");
    char bits[16] = "old";
    EXPECT_EQ(TCFX_GetBinaryString(bits, sizeof bits), -1);
    EXPECT_STREQ(bits, "old");
  }
}

TEST_F(KeyPromptTest, TheDebugLogNeverHoldsATypedPasswordCharacter) {
  const std::string root = std::getenv("ZV_SYSROOT") != nullptr ? std::getenv("ZV_SYSROOT") : "/tmp";
  zvtest::make_dirs(root + "/var/log");
  InitializeLogMessageFile();
  OpenCoreMessagesFile();
  // Debug messages have to be on before the prompt runs, or the log would lack the lines this test
  // examines.
  SetCoreEnableDebugMessage(1);
  {
    ScriptedConsole console("");
    type("Qz7#\n");
    char password[21] = {};
    EXPECT_EQ(TCFX_GetPasswordString(password, sizeof password, ""), 0);
    EXPECT_STREQ(password, "Qz7#");
  }
  SetCoreEnableDebugMessage(0);
  const std::string log = zvtest::read_file(root + "/var/log/zuapi.log");
  // Shows that the prompt did write to the log; without this, an empty log would pass the search
  // for the typed characters below.
  EXPECT_NE(log.find("entry taken"), std::string::npos) << log;
  // The password is looked for in pieces, so logging it key by key is noticed as well as logging
  // it whole.
  for (const char* secret : {"Q", "z7", "#"}) EXPECT_EQ(log.find(secret), std::string::npos) << log;
}

// Under a real terminal a paste arrives in one piece: every key of it
// belongs to the answer, none is echoed, and the terminal is as before after.
TEST(PastedAnswers, ArriveWholeUnderATerminal) {
  struct Row {
    const char* pasted;
    std::function<int()> prompt;
  };
  // Each prompt lambda checks its own text and returns 0 or 2, because only an int comes back from
  // the terminal run.
  const Row rows[] = {
      {"Secret123\n",
       [] {
         char password[21] = "old";
         const int rc = TCFX_GetPasswordString(password, sizeof password, "\n\tNew Password   : ");
         return rc == 0 && std::strcmp(password, "Secret123") == 0 ? 0 : 2;
       }},
      {"10110000\n",
       [] {
         char bits[16] = "";
         const int rc = TCFX_GetBinaryString(bits, sizeof bits);
         return rc == 0 && std::strcmp(bits, "00001101") == 0 ? 0 : 2;
       }},
  };
  for (const Row& row : rows) {
    std::string shown;
    // Result 2 means a wrong answer and 3 means changed terminal flags. The answer is tested
    // first, so a wrong one is not reported as a flag problem.
    const int rc = zvtest::paste_in_pty(
        [&row] {
          termios before{};
          tcgetattr(0, &before);
          const int answer = row.prompt();
          termios after{};
          tcgetattr(0, &after);
          if (answer != 0) return answer;
          // c_lflag holds the echo and line-mode flags, the ones that must be off to read single
          // keys unseen and on again afterwards.
          return before.c_lflag == after.c_lflag ? 0 : 3;
        },
        row.pasted, &shown);
    EXPECT_EQ(rc, 0) << row.pasted << shown;
    // The prompt's own text contains "Password" but not "Secret", so finding it on the screen can
    // only mean the paste was echoed.
    EXPECT_EQ(shown.find("Secret"), std::string::npos) << shown;
  }
}

}  // namespace
