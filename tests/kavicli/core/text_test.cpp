// Text, number and identifier parsing: one table per routine.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/corestruc.h"
#include "core/utils.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A failed parse is not undone: bytes decoded before the bad character stay in the buffer. The
// text with 1G as its fourth pair returns 130 with 20 00 00 already stored, while a text one digit
// short is refused before anything is written.
TEST(IdentifierParseTest, WorldWideNames) {
  struct Case {
    const char* text;
    int result;
    Bytes bytes;  // stored so far
  };
  const Case cases[] = {
      {"20-00-00-11-22-01-02-03", 0, {0x20, 0x00, 0x00, 0x11, 0x22, 0x01, 0x02, 0x03}},
      {"20:00:00:ab:cd:01:02:03", 0, {0x20, 0x00, 0x00, 0xab, 0xcd, 0x01, 0x02, 0x03}},
      {"20-00:00-AB:cd-01:02-03", 0, {0x20, 0x00, 0x00, 0xab, 0xcd, 0x01, 0x02, 0x03}},
      {"200000abcd010203", 0, {0x20, 0x00, 0x00, 0xab, 0xcd, 0x01, 0x02, 0x03}},
      {"20-00-00-11-22-01-02-0", 130, {}},
      {"20.00.00.11.22.01.02.03", 130, {0x20}},
      {"20-00-00-1G-22-01-02-03", 130, {0x20, 0x00, 0x00}},
      {"200000abcd01020G", 130, {0x20, 0x00, 0x00, 0xab, 0xcd, 0x01, 0x02}},
      {"", 130, {}},
  };
  for (const Case& c : cases) {
    unsigned char out[8];
    // 0xEE occurs in none of the expected names, so a byte still holding it was not written.
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(WWNatoi(c.text, out), c.result) << c.text;
    EXPECT_EQ(Bytes(out, out + c.bytes.size()), c.bytes) << c.text;
    // With all eight bytes stored, the index would be 8, one past the end of the buffer.
    if (c.bytes.size() < 8) {
      EXPECT_EQ(out[c.bytes.size()], 0xEE) << c.text;
    }
  }
}

// Same rules as for the eight-byte names, but with 131 as the error. 1-2-3 stores nothing, because
// each byte needs two digits; 01.02.03 stores its first byte before the wrong separator stops it.
TEST(IdentifierParseTest, PortIds) {
  struct Case {
    const char* text;
    int result;
    Bytes bytes;
  };
  const Case cases[] = {
      {"01-02-03", 0, {1, 2, 3}}, {"01:02:03", 0, {1, 2, 3}}, {"0a0B0c", 0, {0x0a, 0x0b, 0x0c}},
      {"1-2-3", 131, {}},         {"01-02-0", 131, {}},        {"01.02.03", 131, {1}},
      {"0102zz", 131, {1, 2}},
  };
  for (const Case& c : cases) {
    unsigned char out[3] = {0xEE, 0xEE, 0xEE};
    EXPECT_EQ(PortIDatoi(c.text, out), c.result) << c.text;
    // Compares just the expected prefix; for a refused text such as 01-02-0 that prefix is empty,
    // and the result code carries the check.
    EXPECT_EQ(Bytes(out, out + c.bytes.size()), c.bytes) << c.text;
  }
}

// Both routines answer -1 for bad text, so the text -1 looks the same as an error. They differ in
// range: 32767 is the largest LUN accepted, while CheckNumber goes up to the largest int. The
// limit is on the value, not the digit count, since 7 behind twenty zeros still reads as 7.
TEST(NumberParseTest, LunsAndNumbers) {
  struct Case {
    const char* text;
    int lun;
    int number;
  };
  const Case cases[] = {
      {"", 0, 0},      {"7", 7, 7},          {"-1", -1, -1},       {"12a", -1, -1},  {" 5", -1, -1},
      {"65535", -1, 65535}, {"40000", -1, 40000}, {"32767", 32767, 32767}, {"32768", -1, 32768},
      {"70000", -1, 70000},  // never its low 16 bits, 4464
      // The largest int is a number; past it nothing wraps round into a
      // small one (4294967297 would read as 1, 4294967296 as 0).
      {"2147483647", -1, 2147483647}, {"2147483648", -1, -1}, {"4294967296", -1, -1}, {"4294967297", -1, -1},
      {"99999999999999999999", -1, -1}, {"000000000000000000007", 7, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckLunID(c.text), c.lun) << c.text;
    EXPECT_EQ(CheckNumber(c.text), c.number) << c.text;
  }
  EXPECT_EQ(CheckLunID(nullptr), -1);
  EXPECT_EQ(CheckNumber(nullptr), -1);
}

// The validator answers 0 for good text, not 1, and the empty text counts as good with the value
// 0. 0101 gives 4 + 1 = 5.
TEST(NumberParseTest, BinaryTexts) {
  struct Case {
    const char* text;
    int valid;
    int value;
  };
  const Case cases[] = {{"0101", 0, 5}, {"012", -1, -1}, {"", 0, 0}, {"11111111", 0, 255}, {"1 0", -1, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(ValidateBinaryString(c.text), c.valid) << c.text;
    EXPECT_EQ(bin2dec(c.text), c.value) << c.text;
  }
  EXPECT_EQ(ValidateBinaryString(nullptr), -1);
  // Forty ones leave 32 set bits, which read as -1 in an int. That equals the answer for a bad
  // digit, so callers that need to tell the two apart must validate the text and its length first.
  EXPECT_EQ(bin2dec(std::string(40, '1').c_str()), -1) << "wraps in 32 bits rather than overflowing";
}

// The length limit of 8 is what separates the two checks: 123456789 is refused with 135 by
// ValidateHexInput but accepted by CheckHexNumber. The 0x mark is dropped from the output, even in
// 00x1, which leaves 01; an x without a zero before it is refused.
TEST(NumberParseTest, HexInput) {
  struct Case {
    const char* text;
    int result;
    const char* out;
    int hex;  // CheckHexNumber: the same rule without a length
  };
  const Case cases[] = {
      {"0x1F", 0, "1F", 0},     {"0X1F", 0, "1F", 0},     {"1G", 135, "", -1}, {"abc", 0, "abc", 0},
      {"x1", 135, "", -1},      {"1x", 135, "", -1},      {"123456789", 135, "", 0},
      {"12345678", 0, "12345678", 0},                     {"", 0, "", 0},      {"00x1", 0, "01", 0},
  };
  for (const Case& c : cases) {
    char out[16] = "";
    EXPECT_EQ(ValidateHexInput(c.text, out, 8), c.result) << c.text;
    // Eight digits can fill the whole permitted length, so the read is bounded by 8 instead of
    // relying on a terminator within it.
    EXPECT_EQ(std::string(out, strnlen(out, 8)), c.out) << c.text;
    EXPECT_EQ(CheckHexNumber(c.text), c.hex) << c.text;
  }
  char out[8];
  EXPECT_EQ(ValidateHexInput(nullptr, out, 8), 135);
  EXPECT_EQ(CheckHexNumber(nullptr), -1);
}

// Bytes are made from whole pairs of digits. AA5 succeeds with AA alone and its odd last digit is
// dropped, while AA:55 fails after storing AA because a colon is not an accepted separator here.
TEST(NumberParseTest, DataPatterns) {
  struct Case {
    const char* text;
    int result;
    Bytes bytes;
  };
  const Case cases[] = {
      {"AA-55-0F", 0, {0xAA, 0x55, 0x0F}}, {"AA550F", 0, {0xAA, 0x55, 0x0F}}, {"AA:55", -1, {0xAA}},
      {"AA5", 0, {0xAA}},                  {"AZ-55", -1, {}},                  {"", 0, {}},
  };
  for (const Case& c : cases) {
    unsigned char out[8];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(FillDataPattern(c.text, out), c.result) << c.text;
    EXPECT_EQ(Bytes(out, out + c.bytes.size()), c.bytes) << c.text;
    // The longest expected pattern has three bytes, so this index stays inside the buffer of eight
    // and shows that nothing was written past the pattern.
    EXPECT_EQ(out[c.bytes.size()], 0xEE) << c.text;
  }
}

TEST(NumberParseTest, TrimHexAndVersions) {
  struct HexCase {
    const char* text;
    long value;
  };
  // The lower-case 0x decides the base: 0x10 is 16 but 10 is ten. An upper-case 0X is not taken as
  // that mark, so 0X10 gives 0.
  const HexCase hex[] = {{"0x10", 16}, {"10", 10}, {"x", 0}, {"", 0}, {"0X10", 0}, {"0xff", 255}};
  for (const HexCase& c : hex) EXPECT_EQ(TrimHexString(c.text), c.value) << c.text;
  EXPECT_EQ(TrimHexString(nullptr), -1);

  struct VersionCase {
    const char* text;
    int sum;
    const char* after;
  };
  // The result is the sum of the parts, 4 + 0 + 12 = 16, so different versions can share one
  // result. In the third row v1 counts as 0 because it starts with a letter, leaving 2 + 3 = 5. A
  // text of 0.0.0 is replaced by N/A in place, while a plain 0 is kept.
  const VersionCase versions[] = {{"4.00.12", 16, "4.00.12"}, {"0.0.0", 0, "N/A"}, {"v1 2\t3\n", 5, "v1 2\t3\n"},
                                  {"0", 0, "0"},
                                  // Parts past an int wrap instead of overflowing.
                                  {"2147483647.1", INT32_MIN, "2147483647.1"}};
  for (const VersionCase& c : versions) {
    // getVersion may rewrite its argument, so it gets a writable copy and not the string literal.
    char text[32];
    std::snprintf(text, sizeof text, "%s", c.text);
    EXPECT_EQ(getVersion(text), c.sum) << c.text;
    EXPECT_STREQ(text, c.after);
  }
  EXPECT_EQ(getVersion(nullptr), 0);
}

// The converters treat a bad character differently. hexToDec gives 0 for the whole text, as with
// 1G, while the others keep what they read before it, so ffz is 255 and 0x10 is 0.
TEST(ConversionTest, HexTextToNumbers) {
  EXPECT_EQ(hexToDec("1F"), 31u);
  EXPECT_EQ(hexToDec(" 1 F "), 31u) << "white space is skipped";
  EXPECT_EQ(hexToDec("1G"), 0u);
  EXPECT_EQ(hexToDec(nullptr), 0u);
  struct Case {
    const char* text;
    long value;
  };
  const Case cases[] = {{"  -1f", -31}, {"+A", 10}, {"0x10", 0}, {"ffz", 255}, {"", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(HexToLong(c.text), c.value) << c.text;
    EXPECT_EQ(hexToDec2(c.text), c.value) << c.text;
  }
  EXPECT_EQ(HexToULong("deadBEEFzz"), 0xDEADBEEFu);
  // Unlike HexToLong, the unsigned form does not skip leading blanks; it stops at once with 0.
  EXPECT_EQ(HexToULong(" 1"), 0u);
  EXPECT_EQ(HexToULong(nullptr), 0u);
  EXPECT_EQ(HexToULong64("0123456789abcdef"), 0x0123456789ABCDEFull);
  EXPECT_EQ(HexToULong64(nullptr), 0u);
}

TEST(ConversionTest, NumbersToText) {
  char out[64];
  struct DecCase {
    int value;
    const char* text;
  };
  const DecCase dec[] = {{0, "00000000"}, {255, "000000FF"}, {-1, "FFFFFFFF"}};
  for (const DecCase& c : dec) EXPECT_STREQ(DecToHex(c.value, out), c.text);
  EXPECT_EQ(int2hex(255, out, sizeof out), 2);
  EXPECT_STREQ(out, "FF");
  // The return value is the full digit count, 5, even though a buffer of 3 has room for two digits
  // and the terminator. A result not below the size therefore means the text was cut.
  EXPECT_EQ(int2hex(0x12345, out, 3), 5);
  EXPECT_STREQ(out, "12");
  struct ItoaCase {
    int value;
    int base;
    const char* text;
  };
  // 171 is 10 * 16 + 11, hence ab in lower case. Base 12 is not supported and yields an empty
  // text.
  const ItoaCase itoas[] = {{171, 16, "ab"}, {5, 2, "101"}, {0, 10, "0"}, {255, 8, "377"}, {7, 12, ""}};
  for (const ItoaCase& c : itoas) EXPECT_STREQ(itoa(c.value, out, c.base), c.text);
  char* end = ConvertAsciiStrToHexStr(out, "AZ\x01", 0, 0);
  EXPECT_STREQ(out, "415A01");
  // The returned pointer is the end of the written text, two digits for each of the three
  // characters, so a caller can continue from there.
  EXPECT_EQ(end, out + 6);
  unsigned char bytes[3] = {0xEE, 0xEE, 0xEE};
  EXPECT_EQ(BuildHexStr("A5FF", bytes, 8), 0);
  EXPECT_EQ(bytes[0], 0xA5);
  // One call fills one byte: of A5FF just A5 is stored and the next byte keeps its marker.
  EXPECT_EQ(bytes[1], 0xEE);
  EXPECT_EQ(BuildHexStr("7", bytes, 8), 0);
  EXPECT_EQ(bytes[0], 0x07);
  EXPECT_EQ(BuildHexStr(nullptr, bytes, 8), -1);
  const unsigned char wwn[8] = {0x20, 0x00, 0x00, 0xE0, 0x8B, 0x01, 0x02, 0x03};
  EXPECT_EQ(GetStringWWN(wwn, out, sizeof out), 16);
  EXPECT_STREQ(out, "200000e08b010203");
  // Here the result is the number of digits that fit beside the terminator, 4 in a buffer of 5,
  // unlike int2hex, which reports the uncut length.
  EXPECT_EQ(GetStringWWN(wwn, out, 5), 4);
  EXPECT_EQ(GetStringWWN(nullptr, out, 32), -1);
  // A port id is three bytes, so the first three bytes of the same array give six digits.
  EXPECT_EQ(GetStringPortID(wwn, out, sizeof out), 6);
  EXPECT_STREQ(out, "200000");
}

TEST(CompareTest, CaseInsensitiveCompareAndExtensions) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  };
  // The negative results name a reason, not an order: -2 for an empty first text, -3 for an empty
  // second, -4 for differing lengths, and -1 for a null or a differing letter.
  const Case cases[] = {{"abc", "ABC", 0}, {"abc", "abcd", -4}, {"", "a", -2},  {"a", "", -3},
                        {"abc", "abd", -1}, {nullptr, "a", -1},  {"a", nullptr, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(striscmp(c.a, c.b), c.result);
    // CheckFileExtension folds all of those reasons into the single error 140.
    EXPECT_EQ(CheckFileExtension(c.a, c.b), c.result == 0 ? 0 : 140);
  }
  // The old content shows that a name without an extension clears the buffer as well as returning
  // null. The last dot counts, so image.v2.BIN gives BIN with its case kept.
  char ext[32] = "junk";
  EXPECT_EQ(GetFileExtension("image.v2.BIN", ext), ext);
  EXPECT_STREQ(ext, "BIN");
  EXPECT_EQ(GetFileExtension("noext", ext), nullptr);
  EXPECT_STREQ(ext, "");
  // A folder's '.' is no extension of the file in it.
  std::strcpy(ext, "junk");
  EXPECT_EQ(GetFileExtension("w/my.dir/nvram", ext), nullptr);
  EXPECT_STREQ(ext, "");
  EXPECT_EQ(GetFileExtension("w/my.dir/nvram.dat", ext), ext);
  EXPECT_STREQ(ext, "dat");
  const char text[] = "Subsystem Vendor ID = 0x1E5A";
  // The last argument chooses the comparison: 0 ignores letter case, 1 requires it to match. The
  // hit is at offset 10, just after the word Subsystem and its blank.
  EXPECT_EQ(strnistr(text, "vendor id", 0), text + 10);
  EXPECT_EQ(strnistr(text, "vendor id", 1), nullptr);
  EXPECT_EQ(strnistr(text, "Vendor", 1), text + 10);
  EXPECT_EQ(strnistr(text, nullptr, 0), nullptr);
  std::string long_text = std::string(300, 'a') + "needle";
  EXPECT_EQ(strnistr(long_text.c_str(), "needle", 0), nullptr) << "only the first 255 characters";
  // The case routines change the text in place, so this must be an array, and each call starts
  // from the result of the one before.
  char up[] = "MiXeD 1";
  EXPECT_STREQ(strtolower(up), "mixed 1");
  EXPECT_STREQ(strtoupper(up), "MIXED 1");
  EXPECT_STREQ(strtolwr(up), "mixed 1");
}

TEST(TrimTest, BlanksAndCharacters) {
  struct Case {
    const char* text;
    const char* trimmed;
  };
  // Blanks and tabs are removed at both ends, but a newline is not: it stops the trimming and
  // stays in the text.
  const Case cases[] = {{"  a b \t", "a b"}, {"\t\t", ""}, {"", ""}, {"x", "x"}, {" \nx", "\nx"}};
  for (const Case& c : cases) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s", c.text);
    Trim(buf);
    EXPECT_STREQ(buf, c.trimmed) << "[" << c.text << "]";
  }
  struct BufCase {
    const char* text;
    char c;
    const char* r;
    const char* l;
    const char* both;
  };
  // The names promise less than the rows show. LTrimBuf removes the character wherever it stands,
  // turning a/b/c into abc, while RTrimBuf works from the end and keeps the first character, so
  // three slashes leave one.
  const BufCase bufs[] = {
      {"10.0.0.1/", '/', "10.0.0.1", "10.0.0.1", "10.0.0.1"},
      {"a/b/c", '/', "a/b/c", "abc", "abc"},
      {"///", '/', "/", "", ""},
      {"x", '\0', "x", "x", "x"},
  };
  for (const BufCase& c : bufs) {
    char r[32], l[32], both[32];
    std::snprintf(r, sizeof r, "%s", c.text);
    std::snprintf(l, sizeof l, "%s", c.text);
    std::snprintf(both, sizeof both, "%s", c.text);
    EXPECT_STREQ(RTrimBuf(r, c.c), c.r) << c.text;
    EXPECT_STREQ(LTrimBuf(l, c.c), c.l) << c.text;
    EXPECT_STREQ(TrimBuf(both, c.c), c.both) << c.text;
  }
  RTrim(nullptr);
  LTrim(nullptr);
}

TEST(FilterTest, CleanFamilies) {
  char out[64];
  struct Case {
    int (*fn)(const char*, char*);
    const char* text;
    int result;
    const char* out;
  };
  // On empty text CleanStr2 succeeds and writes an empty string, while the others return -1 and
  // leave the output alone. StripEndWhiteSpace removes inner blanks too, and completes IBMblade
  // with -2312 unless the text already ends that way.
  const Case cases[] = {
      {CleanStr, " ab\x01 c!\t", 0, "ab c!\t"},
      {CleanStr, "", -1, "unchanged"},
      {CleanStr2, "", 0, ""},
      {CleanStr3, " v4.00.12 (x)", 0, "4.00.12"},
      {CleanStr3, "", -1, "unchanged"},
      {CleanDeviceStr, "ZV-2562 (rev 2)/x_y", 0, "ZV-2562(rev2)/xy"},
      {CleanDeviceStr, "", -1, "unchanged"},
      {StripEndWhiteSpace, " Model X 1", 0, "ModelX1"},
      {StripEndWhiteSpace, "IBM blade", 0, "IBMblade-2312"},
      {StripEndWhiteSpace, "IBM blade-2312", 0, "IBMblade-2312"},
      {StripEndWhiteSpace, "", -1, "unchanged"},
  };
  for (const Case& c : cases) {
    std::strcpy(out, "unchanged");
    EXPECT_EQ(c.fn(c.text, out), c.result) << c.text;
    EXPECT_STREQ(out, c.out) << c.text;
  }
  EXPECT_EQ(CleanStr(nullptr, out), -1);
  EXPECT_EQ(CleanStr2(nullptr, out), -1);
}

TEST(BufferTest, SafeCatAndArrays) {
  char buf[8] = "abc";
  // The size is that of the whole buffer: three old characters, four new ones and the terminator
  // fill all 8. Cutting the text is still reported as success.
  EXPECT_EQ(StrSafeCat(buf, sizeof buf, "defghij"), 0);
  EXPECT_STREQ(buf, "abcdefg");
  EXPECT_EQ(StrSafeCat(buf, 0, "x"), -1);
  EXPECT_EQ(StrSafeCat(nullptr, 8, "x"), -1);
  unsigned char arr[4] = {9, 9, 9, 9};
  EXPECT_EQ(StringToArray("abcd", 4, arr), 0);
  EXPECT_EQ(Bytes(arr, arr + 4), (Bytes{'a', 'b', 'c', 'd'}));
  unsigned char untouched[4] = {9, 9, 9, 9};
  EXPECT_EQ(StringToArray("abc", 4, untouched), 0) << "a length mismatch copies nothing";
  EXPECT_EQ(Bytes(untouched, untouched + 4), (Bytes{9, 9, 9, 9}));
  EXPECT_EQ(StringToArray(nullptr, 4, arr), -1);
}

TEST(SubstringTest, PartsAndTheirStaticBuffers) {
  char* s = substring("abcdef", 2, 3);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "cde");
  // The caller owns the result of substring and releases it with CoreFree; right, left and mid
  // return shared buffers that must not be freed.
  CoreFree(s);
  EXPECT_EQ(substring("abc", 4, 0), nullptr);
  // Start 1 plus count 3 runs past the three characters, and the request is refused rather than
  // shortened.
  EXPECT_EQ(substring("abc", 1, 3), nullptr);
  EXPECT_EQ(substring(nullptr, 0, 1), nullptr);
  EXPECT_STREQ(right("abcdef", 2), "ef");
  EXPECT_STREQ(left("abcdef", 2), "ab");
  EXPECT_STREQ(mid("abcdef", 1, 3), "bcd");
  // Out of range: the buffer keeps the previous result.
  EXPECT_STREQ(right("ab", 5), "ef");
  EXPECT_STREQ(left("ab", 5), "ab");
  EXPECT_STREQ(mid("ab", 1, 5), "bcd");
  // 1024 characters is the most these buffers serve. One more is answered with null, unlike a
  // count that merely exceeds the text.
  EXPECT_EQ(right("x", 1025), nullptr);
  std::string big(1024, 'q');
  EXPECT_EQ(std::string(left(big.c_str(), 1024)), big);
}

// The result buffers are per thread: another thread's call leaves this
// thread's result as it was.
TEST(SubstringTest, ResultsOfAnotherThreadStayApart) {
  struct Case {
    const char* name;
    std::function<char*(const char*)> part;
  };
  const Case cases[] = {
      {"right", [](const char* t) { return right(t, 2); }},
      {"left", [](const char* t) { return left(t, 2); }},
      {"mid", [](const char* t) { return mid(t, 2, 2); }},
  };
  for (const Case& c : cases) {
    char* mine = c.part("abcd");
    // Copies the text now, because the pointer leads into the buffer itself and would show any
    // later overwrite as if it were the original.
    std::string before = mine;
    char* theirs = nullptr;
    std::string theirs_text;
    std::thread other([&] {
      theirs = c.part("wxyz");
      // The text must be copied inside the thread, since its own buffer goes away when the thread
      // ends.
      theirs_text = theirs;
    });
    other.join();
    EXPECT_NE(theirs, mine) << c.name;
    // Differing texts, such as cd and yz for right, prove that the other call really wrote a
    // result that could have replaced this one.
    EXPECT_NE(theirs_text, before) << c.name;
    EXPECT_EQ(std::string(mine), before) << c.name;
  }
}

}  // namespace
