// The ".dat" template parser and the walk every builder shares: bit packing
// across items, line classification, text fields and the walk's results.
// The walk runs through the iSCSI region builder, which adds no role checks,
// so each case shows the walk's own behaviour.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dat_builder.h"
#include "fcmodel/devicedb.h"
#include "settings/savenvram.h"
#include "settings/updatenvram.h"
#include "tempdir.h"

namespace {

using namespace settingstest;
using Bytes = std::vector<std::uint8_t>;

class DatTemplate : public testing::Test {
 protected:
  // Lays the text out into an image of size bytes (with guard bytes
  // after it, 0xEE); the walk's result and the whole buffer.
  int lay(const std::string& text, int size, Bytes& image) {
    const std::string path = dir_.file("t" + std::to_string(++files_) + ".dat");
    zvtest::write_file(path, text);
    image.assign(static_cast<std::size_t>(size) + 4, 0xEE);
    std::fill(image.begin(), image.begin() + size, 0);
    return updateIscsiNvramBuffer(&device_, path.c_str(), image.data(), size, 0x65);
  }
  // Padding that the reader skips, so the file is never shorter than the
  // image of a small case.
  static std::string pad() { return "; " + std::string(600, '-') + "\r\n"; }

  zvtest::TempDir dir_{"settings"};
  SDMDevice device_{};
  int files_ = 0;
};

TEST_F(DatTemplate, ItemsPackIntoTheImageAsTheReaderPlacesThem) {
  struct Case {
    const char* what;
    std::vector<Row> rows;
    int size;
    int rc;
    Bytes bytes;  // the image's first size bytes on success
  } const cases[] = {
      {"a pending byte is completed by the next bit field",
       {{"Enable flag", "0-1", "1"}, {"Loop ID", "0-127", "3"}, {"Throttle", "0-255", "7"}},
       2, 0, {0x07, 0x07}},
      {"a 16-bit value is little-endian", {{"Frame size", "0-65535", "4660"}}, 2, 0, {0x34, 0x12}},
      {"digits end at the first non-digit", {{"Frame size", "0-255", "0x1F"}}, 1, 0, {0x00}},
      {"blanks around every part", {{"  \tFrame size ", " 0 - 255 ", "  200 ; note"}}, 1, 0, {200}},
      {"no digit after '='", {{"Frame size", "0-255", "none"}}, 1, 15, {}},
      {"width 0 with no pending byte", {{"Reserved word", "0-0", "0"}}, 1, 15, {}},
      {"a type without '-' has width 0", {{"Reserved word", "255", "0"}}, 1, 15, {}},
      {"a value above its width", {{"Loop ID", "0-127", "128"}}, 1, 15, {}},
      {"a negative bound has no width", {{"Odd bound", "0--5", "0"}}, 1, 15, {}},
      {"a bound beyond 32 bits is 31 bits wide", {{"Wide", "0-99999999999", "2147483647"}}, 4, 13,
       {0xFF, 0xFF, 0xFF, 0x00}},
      {"a negative value", {{"Loop ID", "0-127", "-1"}}, 1, 15, {}},
      {"a value up to the width's top stays accepted", {{"Loop ID", "0-125", "127"}, {"Reserved", "0-1", "0"}}, 1, 0,
       {127}},
      {"bits left over at the end are never written", {{"Flag", "0-1", "1"}}, 1, 13, {0x00}},
      {"a text field of its length", {{"Model text", "\"6\"", "\"ABCDEF\""}}, 6, 0, {'A', 'B', 'C', 'D', 'E', 'F'}},
      // A text the field cannot take whole is refused like a number too wide,
      // never laid out as zeros where the file named a value.
      {"a text one short of its field", {{"Model text", "\"6\"", "\"ABCDE\""}}, 6, 15, {}},
      {"a text one past its field", {{"Model text", "\"4\"", "\"KXC  \""}}, 4, 15, {}},
      {"a text field without its quoted text", {{"Model text", "\"4\"", "KXC "}}, 4, 15, {}},
      {"an empty text is the field's zeros", {{"Model text", "\"6\"", "\"\""}}, 6, 0, Bytes(6, 0)},
      {"a text field above the 80 a field holds", {{"T", "\"100\"", "\"" + std::string(80, 'x') + "\""}}, 80, 15,
       {}},
      {"a text field of 80", {{"T", "\"80\"", "\"" + std::string(80, 'x') + "\""}}, 80, 0, Bytes(80, 'x')},
      {"the template is shorter than the image", {{"Throttle", "0-255", "7"}}, 2, 13, {7, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes image;
    ASSERT_EQ(lay(pad() + dat_text(c.rows), c.size, image), c.rc);
    if (!c.bytes.empty()) EXPECT_EQ(Bytes(image.begin(), image.begin() + c.size), c.bytes);
    EXPECT_EQ(Bytes(image.begin() + c.size, image.end()), Bytes(4, 0xEE)) << "written past the image";
  }
}

TEST_F(DatTemplate, LinesTheReaderSkips) {
  const std::string text = pad() +
                           "a[0-1]=1\r\n"        // ten characters with its line end
                           "  \t; x [0-255] = 9\r\n"  // a comment after blanks
                           "\r\n"
                           "No type here = 44\r\n"   // no '[': no bytes
                           "Throttle [0-255] = 5\r\n";
  Bytes image;
  ASSERT_EQ(lay(text, 1, image), 0);
  EXPECT_EQ(image[0], 5);
}

TEST_F(DatTemplate, ItemsRunningPastTheImageStopAtThatItem) {
  Bytes image;
  const std::string text = pad() + dat_text({{"A", "0-255", "1"}, {"B", "0-65535", "515"}, {"C", "0-255", "3"}});
  EXPECT_EQ(lay(text, 2, image), 13);
  EXPECT_EQ(image, (Bytes{1, 0, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST_F(DatTemplate, TheFileMustHoldAsManyBytesAsTheImage) {
  const std::string text = dat_text({{"Frame size", "0-65535", "4660"}});
  const std::string path = dir_.file("short.dat");
  zvtest::write_file(path, text);
  Bytes image(text.size() + 1);
  zvsettings::DatWalk walk;
  EXPECT_EQ(zvsettings::walk_template(path.c_str(), image.data(), static_cast<int>(text.size()), 100, nullptr, walk), 0);
  EXPECT_EQ(walk.length, 2);
  EXPECT_EQ(zvsettings::walk_template(path.c_str(), image.data(), static_cast<int>(text.size()) + 1, 100, nullptr, walk),
            6);
  EXPECT_EQ(zvsettings::walk_template(dir_.file("missing.dat").c_str(), image.data(), 2, 100, nullptr, walk), 1);
  EXPECT_EQ(updateIscsiNvramBuffer(nullptr, path.c_str(), image.data(), 2, 0), 8);
}

TEST_F(DatTemplate, WhatIsNoTemplateFileIsRefusedUnread) {
  const std::string fifo = dir_.file("fifo.dat");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Comments past any template's size: the bound holds whatever the lines.
  const std::string huge = dir_.file("huge.dat");
  zvtest::write_file(huge, dat_text({{"A", "0-255", "1"}}) + std::string((1 << 20) + 1, ';'));
  struct Case {
    const char* what;
    std::string path;
    int rc;
  } const cases[] = {
      {"an endless device", "/dev/zero", 1},
      {"a FIFO without a writer", fifo, 1},
      {"a file past a template's size", huge, 13},
  };
  Bytes image(2);
  zvsettings::DatWalk walk;
  for (const Case& c : cases)
    EXPECT_EQ(zvsettings::walk_template(c.path.c_str(), image.data(), 1, 100, nullptr, walk), c.rc) << c.what;
}

TEST_F(DatTemplate, RolesComeFromTheFirstKeyPhraseInOrder) {
  struct Case {
    const char* line;
    std::int16_t type;
  } const cases[] = {
      {"serial number and checksum [0-255] = 1\r\n", TYPE_CHECKSUM | TYPE_NUM},
      {"  Adapter serial number [\"6\"] = \"A12345\"\r\n", TYPE_SERIAL | TYPE_CHAR},
      {"PCI subsystem vendor ID [ \t0-65535] = 1\r\n", TYPE_VENDOR_ID | TYPE_NUM},
      {"PCI subsystem device ID [0-65535] = 1\r\n", TYPE_DEVICE_ID | TYPE_NUM},
      {"Subsystem Vendor ID [0-65535] = 1\r\n", TYPE_NUM},  // the phrases are case-sensitive
      {"serial number, no type = 1\r\n", TYPE_SERIAL},
      {"  ; checksum [0-255]\r\n", TYPE_UNKNOWN},
      {"checksum\r\n", TYPE_UNKNOWN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    char line[128];
    std::snprintf(line, sizeof line, "%s", c.line);
    // The type's first character after '[' and its blanks, on the stripped line.
    std::string stripped = line;
    stripped.erase(0, stripped.find_first_not_of(" \t"));
    int position = 0;
    if ((c.type & (TYPE_CHAR | TYPE_NUM)) != 0)
      position = static_cast<int>(stripped.find_first_not_of(" \t", stripped.find('[') + 1));
    EXPECT_EQ(parseDataType(line), position);
    EXPECT_EQ(std::string(line), stripped);
    EXPECT_EQ(getDataType(), c.type);
  }
}

TEST_F(DatTemplate, SerialItemsMustAddUpToWholeBytes) {
  Bytes image;
  const std::string text =
      pad() + dat_text({{"Throttle", "0-255", "1"}, {"Adapter serial number hi", "0-15", "1"}, {"Rest", "0-15", "2"}});
  EXPECT_EQ(lay(text, 2, image), 15);
}

TEST_F(DatTemplate, TheIscsiRegionClearsTheSerialAreaBeyondTheLastField) {
  // Serial items of 8 and 16 bits (3 bytes) and a last field of 1 byte:
  // the first two bytes of the serial area are cleared.
  const std::vector<Row> rows = {{"Lead", "0-255", "9"},
                                 {"Port serial number low", "0-255", "17"},
                                 {"Port serial number high", "0-65535", "4883"},
                                 {"Trailer", "0-255", "5"}};
  Bytes image;
  ASSERT_EQ(lay(pad() + dat_text(rows), 5, image), 0);
  EXPECT_EQ(Bytes(image.begin(), image.begin() + 5), (Bytes{9, 0, 0, 0x13, 5}));
  // Ending on a comment clears nothing.
  ASSERT_EQ(lay(pad() + dat_text(rows) + "; end\r\n", 5, image), 0);
  EXPECT_EQ(Bytes(image.begin(), image.begin() + 5), (Bytes{9, 17, 0x13, 0x13, 5}));
}

TEST_F(DatTemplate, AHookSeesEachFieldAndMayKeepTheImagesBytes) {
  const std::string path = dir_.file("hook.dat");
  zvtest::write_file(path, pad() + dat_text({{"Model", "\"2\"", "\"AB\""},
                                             {"Flag", "0-1", "1"},
                                             {"Rest", "0-127", "3"},
                                             {"PCI subsystem device ID", "0-65535", "4660"}}));
  Bytes image = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  std::vector<std::string> seen;
  zvsettings::DatWalk walk;
  const auto keep_text = [&](zvsettings::DatItem& item) {
    seen.push_back(std::to_string(item.role) + "@" + std::to_string(item.offset) + ":" + std::to_string(item.count) +
                   "/" + std::to_string(item.copied));
    item.copy = item.numeric;
    return 0;
  };
  ASSERT_EQ(zvsettings::walk_template(path.c_str(), image.data(), 5, 100, keep_text, walk), 0);
  EXPECT_EQ(walk.length, 5);
  // The flag's byte is held back until the next bit field completes it.
  EXPECT_EQ(seen, (std::vector<std::string>{"0@0:2/2", "0@2:1/0", "0@2:1/1", "128@3:2/2"}));
  EXPECT_EQ(image, (Bytes{0xEE, 0xEE, 0x07, 0x34, 0x12}));
  // A hook's refusal ends the walk with its code.
  EXPECT_EQ(zvsettings::walk_template(path.c_str(), image.data(), 5, 100, [](zvsettings::DatItem&) { return 5; }, walk),
            5);
}

// The definition-file form of a field line: the prefix with a field size of
// 1 to 8 bytes, the value as a quoted text packed into 32 bits or a decimal
// number, each refusing what it cannot read with the line's number.
TEST(DefinitionFileLines, PrefixAndValue) {
  struct Row {
    std::string line;
    int prefix_rc;
    const char* prefix;
    int bytes;
    int value_rc;
    std::uint32_t value;
  };
  const Row rows[] = {
      {"Vendor ID 2 = 4215", 0, "Vendor ID 2 = ", 2, 0, 4215},
      {"Identifier 4 = \"KXC \"", 0, "Identifier 4 = ", 4, 0, 0x2043584B},
      {"Tag 8 = \"AB\"", 0, "Tag 8 = ", 8, 0, 0x4241},
      {"Wide 9 = 1", 15, "", 0, 0, 1},
      {"No size = 1", 15, "", 0, 0, 1},
      {"Zero 0 = 1", 15, "", 0, 0, 1},
      {"Empty 1 =", 0, "Empty 1 = ", 1, 0, 0},
      {"Late 1 =" + std::string(130, ' ') + "5", 0, "Late 1 = ", 1, 15, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    char prefix[64] = "";
    int bytes = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(BuildPreFixStringFromDefFile(r.line.c_str(), 7, prefix, sizeof prefix, &bytes), r.prefix_rc);
    std::uint32_t value = 99;
    EXPECT_EQ(BuildSuffixStringFromDefFile(r.line.c_str(), 7, &value), r.value_rc);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(prefix, r.prefix);
    EXPECT_EQ(bytes, r.bytes);
    EXPECT_EQ(value, r.value);
    EXPECT_EQ(said.find("Error: Invalid source line number 7") != std::string::npos, r.prefix_rc != 0);
    EXPECT_EQ(said.find("Error: Source 7 too long. Line exceeds 100 characters") != std::string::npos, r.value_rc != 0);
  }
}

// A raw image written to a file comes back whole; a file that cannot be
// written is said so.
TEST(DefinitionFileLines, NvramFileCheckWritesAndReadsBack) {
  zvtest::TempDir dir("nvcheck");
  Bytes image(512);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
  Bytes back(512);
  EXPECT_EQ(NVRAMFileCheck(image.data(), 512, dir.file("nv.bin").c_str(), back.data()), 0);
  EXPECT_EQ(back, image);
  EXPECT_EQ(zvtest::read_file(dir.file("nv.bin")).size(), 512u);
  testing::internal::CaptureStdout();
  EXPECT_EQ(NVRAMFileCheck(image.data(), 512, dir.file("none/nv.bin").c_str(), back.data()), 1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Unable to open file '" + dir.file("none/nv.bin") +
                                                        "' for writing!"),
            std::string::npos);
}

}  // namespace
