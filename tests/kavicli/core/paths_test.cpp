// Installation paths, engine preference keys and the menu feature file.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>

#include "core/logmessage.h"
#include "core/prefs.h"
#include "core_test_support.h"
#include "tempdir.h"

namespace {

using coretest::under_root;
using coretest::write_root_file;

// The getters return this path as it stands, while the files on disk are reached through
// under_root(), so the expected names hold no root prefix.
const std::string kDefault = ZV_DEFAULT_INSTALLATION_DIR;

// The installation directory and the names built from it are process-wide state. Each test here
// changes them, so the fixture has to put them back before another test reads them.
class InstallationTest : public ::testing::Test {
 protected:
  // These files lie in the default directory below the root, outside dir_, so removing the
  // temporary directory does not take them along. A marker left behind would turn the 270 expected
  // from CheckApplicationPath() into 0. A test creates only some of the files, so the results of
  // std::remove are ignored.
  void TearDown() override {
    InitPath();
    std::remove(under_root(kDefault + "/menu.properties").c_str());
    std::remove(under_root(kDefault + "/tfcli.properties").c_str());
    std::remove(under_root(kDefault + "/" ZV_INSTALLATION_MARKER).c_str());
  }
  // Checks that the names follow the directory together: a change that updates the directory but
  // leaves one name behind fails here. The global alias file is the exception and stays in /etc
  // whatever the directory is.
  static void expect_names_below(const std::string& dir) {
    EXPECT_EQ(std::string(TCLIGetInstallationDir()), dir);
    EXPECT_EQ(std::string(TCLIGetConfigFileName()), dir + "/tfcli.properties");
    EXPECT_EQ(std::string(GetMenuConfigFileName()), dir + "/menu.properties");
    EXPECT_EQ(std::string(TCLIGetAliasFileName()), dir + "/agent.properties");
    EXPECT_EQ(std::string(TCLIGetExitCodesFileName()), dir + "/fctcli-exitcodes.txt");
    EXPECT_EQ(std::string(g_FlashVersionCfgFileName), dir + "/flashcfg.properties");
    EXPECT_STREQ(TCLIGetGlobalAliasFileName(), "/etc/agent.properties");
  }
  zvtest::TempDir dir_;
};

TEST_F(InstallationTest, DefaultDirectoryAndItsFilesBelowTheRoot) {
  // The default directory is a built-in path: its menu file is read below the root.
  write_root_file(kDefault + "/menu.properties", "HEADER=0\nENABLE_GENERAL_INFO=1\n");
  // The result 2 matches the two lines of the menu file, HEADER and ENABLE_GENERAL_INFO. The gate
  // is the second line because lookups skip entry 0.
  EXPECT_EQ(SetTCLIPath(), 2);
  expect_names_below(kDefault);
  EXPECT_EQ(GetCommandLineOptionStatus("enable_general_info", ZV_PARSER_CONFIG_ENTRIES), 1);
}

TEST_F(InstallationTest, GivenDirectoryWithoutMarkerFallsBackToTheDefaultNeverTheWorkingDirectory) {
  zvtest::TempDir with_marker;
  zvtest::write_file(with_marker.file(ZV_INSTALLATION_MARKER), "");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // From here on the working directory holds a marker, so a fallback to it would succeed and show
  // up in the names expected below.
  ASSERT_EQ(chdir(with_marker.path().c_str()), 0);

  SetAppPath(with_marker.path().c_str());
  expect_names_below(with_marker.path());
  EXPECT_EQ(CheckApplicationPath(), 0);

  // Without the marker the default directory is taken: /tmp and the working
  // directory (which holds one) are not adopted.
  SetAppPath(dir_.path().c_str());
  expect_names_below(kDefault);
  // Sets the directory directly, without looking for a marker. The check that follows finds none,
  // answers 270 and also moves the directory back to the default, so it changes state as well as
  // reporting.
  TCLISetInstallationDir(dir_.path().c_str(), static_cast<int>(dir_.path().size()));
  EXPECT_EQ(CheckApplicationPath(), 270);
  EXPECT_STREQ(TCLIGetInstallationDir(), kDefault.c_str());

  // A null path is handled like a directory without a marker. The default has no marker yet
  // either, hence 270; writing one there is all that turns the answer into 0.
  SetAppPath(nullptr);
  expect_names_below(kDefault);
  EXPECT_EQ(CheckApplicationPath(), 270);
  write_root_file(kDefault + "/" ZV_INSTALLATION_MARKER, "");
  EXPECT_EQ(CheckApplicationPath(), 0);
  // Leaves the temporary directory before with_marker goes out of scope and the directory is
  // removed.
  ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(InstallationTest, SetInstallationDirAlwaysTerminates) {
  EXPECT_EQ(TCLISetInstallationDir(nullptr, 4), -1);
  // The long path goes in first so that a missing terminator would show: "/short" copied over it
  // without one would read "/shorth/longer/directory".
  std::string longer = "/a/much/longer/directory";
  TCLISetInstallationDir(longer.c_str(), static_cast<int>(longer.size()));
  TCLISetInstallationDir("/short", 6);
  EXPECT_STREQ(TCLIGetInstallationDir(), "/short");
  std::string huge(300, 'd');
  EXPECT_EQ(TCLISetInstallationDir(huge.c_str(), static_cast<int>(huge.size())), 0);
  // Of 300 characters the first 259 are kept, and the call still returns 0, so a cut path is not
  // reported to the caller.
  EXPECT_EQ(std::string(TCLIGetInstallationDir()), huge.substr(0, 259));
  TCLISetInstallationDir("/opt/x/", 7);
  // Rebuilds the file names from the directory just set. Its trailing slash is not doubled in
  // them.
  TCLISetReferenceFile();
  EXPECT_STREQ(TCLIGetConfigFileName(), "/opt/x/tfcli.properties");
}

TEST_F(InstallationTest, RecordedDirectoryOrTheDefault) {
  char out[260] = "";
  EXPECT_EQ(GetAppInstallationDirectory(nullptr, 10), -1);
  // With no properties file the call still succeeds and the default becomes the installation
  // directory.
  EXPECT_EQ(GetAppInstallationDirectory(out, sizeof out), 0);
  EXPECT_EQ(std::string(TCLIGetInstallationDir()), kDefault);
  write_root_file(kDefault + "/tfcli.properties", "node.app.installation.local.directory=/srv/engine\n");
  EXPECT_EQ(GetAppInstallationDirectory(out, sizeof out), 0);
  EXPECT_STREQ(out, "/srv/engine");
  EXPECT_STREQ(TCLIGetInstallationDir(), "/srv/engine");
  // Writes the entry that the next GetAppInstallationDirectory() reads back. The properties file
  // stays in the default directory even while the installation directory is /srv/engine.
  EXPECT_EQ(SetAppPathInPropertyFile("/srv/other"), 0);
  EXPECT_EQ(GetAppInstallationDirectory(out, sizeof out), 0);
  EXPECT_STREQ(out, "/srv/other");
  std::remove(under_root(kDefault + "/tfcli.properties").c_str());
  // The entry can only be recorded in an existing properties file; with the file gone the call
  // fails.
  EXPECT_EQ(SetAppPathInPropertyFile("/srv/x"), -1);
}

// Points the engine's configuration file at a temporary one. Functions that take a key but no
// path, such as TCLIPreferenceGetKeyValue(), then work on the same file that the tests write and
// compare.
class EnginePrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::snprintf(g_TCLIConfigFileName, sizeof g_TCLIConfigFileName, "%s", file().c_str());
  }
  void TearDown() override { InitPath(); }
  std::string file() const { return dir_.file("tfcli.properties"); }
  std::string content() const { return zvtest::read_file(file()); }
  zvtest::TempDir dir_;
};

TEST_F(EnginePrefsTest, OpenModes) {
  zvtest::write_file(file(), "keep=1\n");
  struct Case {
    int mode;
    bool truncates;
  };
  // Only modes 2 and 3 empty the file. The unknown modes 9 and -1 must leave it whole.
  const Case cases[] = {{0, false}, {1, false}, {9, false}, {-1, false}, {4, false}, {5, false}, {2, true}, {3, true}};
  for (const Case& c : cases) {
    zvtest::write_file(file(), "keep=1\n");
    FILE* f = TCLIOpenPreferenceFile(file().c_str(), c.mode);
    ASSERT_NE(f, nullptr) << c.mode;
    std::fclose(f);
    EXPECT_EQ(content(), c.truncates ? "" : "keep=1\n") << c.mode;
  }
  // "r+" for unknown modes: the file must exist and can be written.
  FILE* f = TCLIOpenPreferenceFile(file().c_str(), 9);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fputs("x", f) >= 0, true);
  std::fclose(f);
  // "r+" does not create a file, so an absent one gives null.
  EXPECT_EQ(TCLIOpenPreferenceFile(dir_.file("absent").c_str(), 9), nullptr);
  EXPECT_EQ(TCLIOpenPreferenceFile(nullptr, 0), nullptr);
}

TEST_F(EnginePrefsTest, SetPropertyAddsOrReplaces) {
  struct Case {
    // A std::string with an explicit length where needed, since a plain C string would end at the
    // zero byte in one of the cases.
    std::string before;  // "<none>": no file
    const char* key;
    const char* value;
    // With 0 an existing key keeps its value and the call still returns 0: "b=5" stays although 7
    // was passed. A key that is missing is added either way.
    int replace;
    std::string after;
  };
  // A replaced line loses everything after its first equals sign, so "b=5=6" becomes "b=7", while
  // comments and blank lines stay in place. In the last case "x=" and 509 letters fill one read of
  // 511 characters, so the next read begins with "b=1", which must not count as key b.
  const Case cases[] = {
      {"a=1", "b", "2", 1, "a=1\nb=2\n"},
      {"a=1\n", "b", "2", 0, "a=1\nb=2\n"},
      {"b=5\n", "b", "7", 0, "b=5\n"},
      {"b=5\n", "b", "7", 1, "b=7\n"},
      {"# c\nb=5=6\n\nz=1\n", "b", "7", 1, "# c\nb=7\n\nz=1\n"},
      {"<none>", "b", "2", 1, "b=2\n"},
      {"", "b", "2", 1, "b=2\n"},
      // Lines go over whole: a zero byte does not glue the next line on...
      {std::string("zz=a\0b\nnext=3\n", 14), "4", "fourC", 1, std::string("zz=a\0b\nnext=3\n4=fourC\n", 22)},
      // ...and only a line's start is its key: not the tail of a line longer
      // than a read.
      {"x=" + std::string(509, 'y') + "b=1\nz=1\n", "b", "7", 1, "x=" + std::string(509, 'y') + "b=1\nz=1\nb=7\n"},
  };
  for (const Case& c : cases) {
    std::remove(file().c_str());
    if (c.before != "<none>") zvtest::write_file(file(), c.before);
    EXPECT_EQ(TCLIPrefSetProperty(file().c_str(), c.key, c.value, c.replace), 0) << c.before;
    EXPECT_EQ(content(), c.after) << c.before;
  }
  // This writer reports failure as 1, where TCLIPreferenceSetKeyValue() uses -1.
  EXPECT_EQ(TCLIPrefSetProperty(dir_.file("no/such/dir/f").c_str(), "k", "v", 1), 1);
}

TEST_F(EnginePrefsTest, SetPropertyKeepsModeAndOwnerAndLeavesNoTemporaryFile) {
  zvtest::write_file(file(), "k=1\n");
  ASSERT_EQ(chmod(file().c_str(), 0640), 0);
  // Giving a file to user 0 normally needs root rights; without them the test stops here. Group 4
  // differs from root's own group, so a rewritten file that lost its group is noticed.
  ASSERT_EQ(chown(file().c_str(), 0, 4), 0);
  ASSERT_EQ(TCLIPrefSetProperty(file().c_str(), "k", "2", 1), 0);
  struct stat st{};
  ASSERT_EQ(stat(file().c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_gid, 4u);
  EXPECT_EQ(content(), "k=2\n");
  // A leftover is recognised by the file's own name followed by a dot. rfind() from position 0 can
  // match only at the start, which makes it a prefix test.
  std::string name = file().substr(file().rfind('/') + 1);
  DIR* d = opendir(dir_.path().c_str());
  ASSERT_NE(d, nullptr);
  while (dirent* e = readdir(d))
    EXPECT_EQ(std::string(e->d_name).rfind(name + ".", 0), std::string::npos) << e->d_name;
  closedir(d);
}

TEST_F(EnginePrefsTest, GetPropertyAndKeyValues) {
  zvtest::write_file(file(), "n=42\nhex=0x10\nlong=" + std::string(400, 'v') + "\nbare=\n");
  FILE* f = TCLIOpenPreferenceFile(file().c_str(), 0);
  ASSERT_NE(f, nullptr);
  // The function is given no size, so the caller has to supply at least 256 bytes: a value of 400
  // characters is cut to 255 plus the terminator.
  char out[256] = "";
  EXPECT_EQ(TCLIPrefGetProperty(f, "n", out), 0);
  EXPECT_STREQ(out, "42");
  EXPECT_EQ(TCLIPrefGetProperty(f, "long", out), 0);
  EXPECT_EQ(std::strlen(out), 255u) << "cut to the output";
  // A key with an empty value counts as found but leaves the output untouched, so callers must
  // preset the buffer to notice it.
  std::strcpy(out, "same");
  EXPECT_EQ(TCLIPrefGetProperty(f, "bare", out), 0);
  EXPECT_STREQ(out, "same");
  EXPECT_EQ(TCLIPrefGetProperty(f, "absent", out), -1);
  std::fclose(f);
  EXPECT_EQ(TCLIPrefGetProperty(nullptr, "n", out), 1);

  EXPECT_EQ(TCLIPreferenceGetKeyValue("n", 0), 42);
  EXPECT_EQ(TCLIPreferenceGetKeyValue("hex", 0), 0) << "decimal reading stops at the x";
  // An absent key and a missing file read as 0, just like a stored 0; the caller cannot tell them
  // apart.
  EXPECT_EQ(TCLIPreferenceGetKeyValue("absent", 0), 0);
  EXPECT_EQ(TCLIPreferenceSetKeyValue("n", -3), 0);
  EXPECT_EQ(TCLIPreferenceGetKeyValue("n", 0), -3);
  EXPECT_EQ(TCLIPreferenceSetKeyValue(nullptr, 1), -1);
  zvtest::write_file(file(), "node.cna.config.capmask.enable=3\n");
  EXPECT_EQ(Get_Capability_Mask_Config_Option(), 3);
  std::remove(file().c_str());
  EXPECT_EQ(TCLIPreferenceGetKeyValue("n", 0), 0);
  // Needs an existing file, unlike TCLIPrefSetProperty(), which creates one.
  EXPECT_EQ(TCLIPreferenceSetKeyValue("n", 1), -1);
}

// The readers of the engine's preference and menu files take the first part
// of a line longer than they read and drop the rest: its tail never reads as
// a line of its own.
TEST_F(EnginePrefsTest, TheTailOfALongLineIsNoLine) {
  const std::string comment = "#" + std::string(510, 'c');  // one read long
  zvtest::write_file(file(), comment + "n=7\n" + std::string(520, 'x') + "=1\nn=42\n");
  FILE* f = TCLIOpenPreferenceFile(file().c_str(), 0);
  ASSERT_NE(f, nullptr);
  char out[256] = "";
  EXPECT_EQ(TCLIPrefGetProperty(f, "n", out), 0);
  EXPECT_STREQ(out, "42");
  std::fclose(f);
  EXPECT_EQ(TCLIPreferenceGetKeyValue("n", 0), 42);

  zvtest::write_file(dir_.file("menu"), "HEADER=0\n; " + std::string(509, 'c') + "TAIL_GATE=1\nGATE=1\n" +
                                            std::string(600, 'N') + "=1\n");
  // ParserConfig is global and keeps the entries of earlier tests, which could otherwise answer
  // the lookups.
  for (CLParserConfig& e : ParserConfig) e = CLParserConfig{};
  // Three entries: HEADER, GATE and the line of 600 letters. The comment and its tail count for
  // nothing.
  EXPECT_EQ(BuildAndParseMenuConfigFile(dir_.file("menu").c_str()), 3);
  EXPECT_EQ(GetCommandLineOptionStatus("TAIL_GATE", 60), -1);
  EXPECT_EQ(GetCommandLineOptionStatus("GATE", 60), 1);
  EXPECT_EQ(std::strlen(ParserConfig[2].CL_Name), 255u);
}

// An engine preference and a menu gate are whole decimal numbers of an int:
// a value beyond one (that would wrap to 0 or 1), or digits followed by other
// text, reads as the absent key (0) and as a gate the file does not name
// (-1), never as a part of itself.
TEST_F(EnginePrefsTest, NumbersThatDoNotFitReadAsAbsent) {
  // A leading blank, a plus sign and a trailing carriage return are accepted around the number;
  // other text makes the whole value unusable.
  struct Case {
    const char* value;
    int preference;
    int gate;
  } cases[] = {
      {"1", 1, 1},          {" 1", 1, 1},          {"+1", 1, 1},           {"-3", -3, -3},
      {"1\r", 1, 1},        {"2147483647", INT_MAX, INT_MAX},              {"-2147483648", INT_MIN, INT_MIN},
      {"4294967296", 0, -1}, {"4294967297", 0, -1}, {"2147483648", 0, -1}, {"12ab", 0, -1},
      {"abc", 0, -1},       {"1 1", 0, -1},
  };
  for (const Case& c : cases) {
    zvtest::write_file(file(), std::string("k=") + c.value + "\n");
    EXPECT_EQ(TCLIPreferenceGetKeyValue("k", 0), c.preference) << c.value;
    zvtest::write_file(dir_.file("menu"), std::string("HEADER=1\nGATE=") + c.value + "\n");
    for (CLParserConfig& e : ParserConfig) e = CLParserConfig{};
    // A line whose value is refused still takes its entry, so the count stays 2 and only the
    // lookup answers -1.
    EXPECT_EQ(BuildAndParseMenuConfigFile(dir_.file("menu").c_str()), 2);
    EXPECT_EQ(GetCommandLineOptionStatus("GATE", 60), c.gate) << c.value;
  }
}

// The engine's trace file name takes the time before the name's extension;
// a name that would not fit its field names no trace file, never a cut one.
TEST_F(EnginePrefsTest, ATraceFileNameThatDoesNotFitNamesNone) {
  zvtest::write_file(file(), "node.app.messages.trace.file=/tmp/t.log\n");
  EXPECT_EQ(SetAppTraceFileName(), 0);
  EXPECT_EQ(bEnableTraceFile, 1);
  EXPECT_TRUE(std::regex_match(std::string(g_TraceFileName), std::regex("/tmp/t\\.[0-9]{14}\\.log")))
      << g_TraceFileName;
  // The configured name has 249 characters; the dot and 14 digits of the time bring it to 264. The
  // flag and name set by the successful call above must both be cleared.
  zvtest::write_file(file(), "node.app.messages.trace.file=/tmp/" + std::string(240, 'x') + ".log\n");
  EXPECT_EQ(SetAppTraceFileName(), -1);
  EXPECT_EQ(bEnableTraceFile, 0);
  EXPECT_STREQ(g_TraceFileName, "");
}

TEST_F(EnginePrefsTest, AbortKey) {
  struct Case {
    const char* file;  // null: no file
    int key;
    const char* text;
  };
  // The first ASCII character of the value is the key, so the byte C3 before x is skipped, and a
  // value with no ASCII character falls back to the newline. "cr" in either case also means
  // newline. The text output keeps the value as written.
  const Case cases[] = {
      {"node.app.diag.ascii.abortkey=q\n", 'q', "q"}, {"node.app.diag.ascii.abortkey=cr\n", '\n', "cr"},
      {"node.app.diag.ascii.abortkey=CR\n", '\n', "CR"}, {"node.app.diag.ascii.abortkey=\xC3x\n", 'x', "\xC3x"},
      {"node.app.diag.ascii.abortkey=\xC3\xA9\n", '\n', "\xC3\xA9"}, {"other=1\n", '\n', ""},
      {nullptr, '\n', ""},
  };
  for (const Case& c : cases) {
    std::remove(file().c_str());
    if (c.file != nullptr) zvtest::write_file(file(), c.file);
    char out[256] = "";
    EXPECT_EQ(GetAsciiAbortConfigKey(out), c.key) << (c.file ? c.file : "no file");
    EXPECT_STREQ(out, c.text);
  }
  EXPECT_EQ(GetAsciiAbortConfigKey(nullptr), '\n');
}

TEST_F(EnginePrefsTest, CheckFileTellsAMissingLastNewline) {
  struct Case {
    const char* text;
    bool missing;
  };
  // An empty file has no unfinished line. For "a=1" the answer tells a writer to end the line
  // first, or a new setting would be glued to it.
  const Case cases[] = {{"", false}, {"a=1\n", false}, {"a=1", true}, {"a=1\nb", true}, {"\n", false}};
  for (const Case& c : cases) {
    zvtest::write_file(file(), c.text);
    FILE* f = std::fopen(file().c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(CheckFile(f, file().c_str(), 1) != 0, c.missing) << c.text;
    std::fclose(f);
  }
}

TEST_F(EnginePrefsTest, MenuFileOfSeventyLines) {
  std::string menu = "; comment\n   # indented comment\n\n \t \n";
  for (int i = 0; i < 70; ++i) menu += "FEATURE_" + std::to_string(i) + "=" + std::to_string(i % 2) + "\n";
  zvtest::write_file(dir_.file("menu.properties"), menu);
  for (CLParserConfig& e : ParserConfig) e = CLParserConfig{};
  EXPECT_EQ(BuildAndParseMenuConfigFile(dir_.file("menu.properties").c_str()), 61);
  for (int i = 0; i < ZV_PARSER_CONFIG_ENTRIES; ++i) {
    EXPECT_EQ(std::string(ParserConfig[i].CL_Name), "FEATURE_" + std::to_string(i));
    EXPECT_EQ(ParserConfig[i].CL_Index, i);
    EXPECT_EQ(ParserConfig[i].CL_UserValue, i % 2);
  }
  EXPECT_EQ(GetCommandLineOptionStatus("feature_59", 60), 1);
  EXPECT_EQ(GetCommandLineOptionStatus("feature_60", 60), -1) << "not stored";
  EXPECT_EQ(GetCommandLineOptionStatus("FEATURE_0", 60), -1) << "entry 0 is the header";
  EXPECT_EQ(GetCommandLineOptionStatus("FEATURE_3", 3), -1) << "only entries below the count";
  EXPECT_EQ(PrintCommandLineOptionStatus(5), 5);
  EXPECT_EQ(PrintCommandLineOptionStatus(1), 1);
}

TEST_F(EnginePrefsTest, MenuLineNamesAndValues) {
  zvtest::write_file(dir_.file("menu"),
                     "HEADER=0\n"
                     "ENABLE_GENERAL_INFO=1\n"
                     "A = 1\n"
                     "MULTI=1=0\tbut=7\n"
                     "NOVALUE\n"
                     "LONG_" + std::string(400, 'N') + "=1\n");
  // Entry 4 is the one NOVALUE will take, counting HEADER as 0. The table is not cleared here, so
  // the 99 can show whether parsing touches the value.
  ParserConfig[4].CL_UserValue = 99;
  EXPECT_EQ(BuildAndParseMenuConfigFile(dir_.file("menu").c_str()), 6);
  EXPECT_EQ(GetCommandLineOptionStatus("enable_general_info", 60), 1);
  EXPECT_EQ(GetCommandLineOptionStatus("A", 60), -1) << "the blank belongs to the name";
  EXPECT_EQ(GetCommandLineOptionStatus("A ", 60), 1);
  EXPECT_EQ(GetCommandLineOptionStatus("MULTI", 60), 7) << "the last value wins";
  EXPECT_EQ(GetCommandLineOptionStatus("NOVALUE", 60), 99) << "a line without value keeps the old one";
  // The name has 405 characters and is cut to 255, but the line still takes its entry.
  EXPECT_EQ(std::strlen(ParserConfig[5].CL_Name), 255u);
  EXPECT_EQ(BuildAndParseMenuConfigFile(dir_.file("absent").c_str()), -1);
}

}  // namespace
