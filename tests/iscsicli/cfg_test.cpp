// itcli.cfg: the line reader, applying pairs to the trace configuration,
// its display, the rewrite of one key, and the growable list under it.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "peers.h"
#include "tempdir.h"
#include "tcix/tcix_core.h"

namespace {

using tcixtest::capture;

// Drives the configuration code from file text to visible effect: a file is written, read into a
// growable list of name and value pairs, applied to the process-wide trace settings, and checked
// through those settings, the captured warnings or the display. Rewriting a key is tested in child
// processes, because the configuration directory is fixed once per process; the child sets the
// directory first and sends its result back as a string. The list itself is tested last, on its
// own. Settings persist between calls, so tests reset or overwrite them before relying on them.
struct Pair {
  std::string name;
  std::string value;
  int line;
  bool operator==(const Pair&) const = default;
};

// Found by the test framework through the argument's namespace, so a mismatch between two pair
// lists shows as line:name=value instead of raw bytes.
void PrintTo(const Pair& p, std::ostream* os) { *os << p.line << ":" << p.name << "=" << p.value; }

class Cfg : public testing::Test {
 protected:
  void SetUp() override {
    tcixtest::reset_trace();
    // Starts with room for 250 pairs and grows by 100 at a time; the element size must be that of
    // the pair structure, since the list copies raw elements.
    ASSERT_NE(listm_init(&list_, 250, 100, sizeof(cfg_name_value_t)), nullptr);
  }
  void TearDown() override {
    free_name_value_list(&list_);
    tcixtest::reset_trace();
  }
  // Writes the text under the given name and reads it back. The pairs are appended to what the
  // list already holds, so a second call in one test adds to the first. The name matters, because
  // the permission check depends on it.
  int read(const std::string& text, const std::string& name = "itcli.cfg") {
    std::string path = dir_.file(name);
    zvtest::write_file(path, text);
    // Set explicitly so that the creation mask cannot leave the file writable by the group, which
    // would make the reader refuse it.
    chmod(path.c_str(), 0644);
    return cfg_read_config_file(path.c_str(), &list_);
  }
  // Copies the list into plain values, so a whole list can be compared in one expectation.
  std::vector<Pair> pairs() {
    std::vector<Pair> out;
    for (uint32_t i = 0; i < listm_get_size(&list_); ++i) {
      auto* p = static_cast<cfg_name_value_t*>(listm_get_node(&list_, i));
      out.push_back({p->name, p->value, p->line});
    }
    return out;
  }
  // The one configuration of the process, by reference: assigning through it changes what the code
  // under test sees.
  tcix_trace_cfg_t& cfg() { return *cfg_get_trace_cfg_values(); }
  listm_t list_{};
  zvtest::TempDir dir_;
};

TEST_F(Cfg, LineGrammar) {
  // One k, 298 x and the equals sign.
  std::string long_line = "k" + std::string(298, 'x') + "=";  // 300 characters
  std::string text =
      "  iscsi.cli.trace.level  =  400  # the threshold\n"
      "a = b = c\n"
      "= no name\n"
      "x =\n"
      "crlf = yes\r\n"
      "# a comment\n"
      "\n"
      "no equals sign\n"
      "tab\t=\tv\t\n"
      "hash = before#after\n"
      "iscsi.cli.trace.level = 200\n" +
      long_line + "\n" + "# " + std::string(300, 'c') + " iscsi.cli.trace.level = 0\n" + "last = 1";
  ASSERT_EQ(read(text), 0);
  std::vector<Pair> want = {
      {"iscsi.cli.trace.level", "400", 1},
      {"a", "c", 2},
      {"x", "", 4},
      {"crlf", "yes", 5},
      {"tab", "v", 9},
      {"hash", "before", 10},
      {"iscsi.cli.trace.level", "200", 11},
      // A long line is one line: its tail is never read as a line of its
      // own, so a long comment sets nothing.
      {"k" + std::string(298, 'x'), "", 12},
      {"last", "1", 14},
  };
  EXPECT_EQ(pairs(), want);
  EXPECT_EQ(cfg_check_names_uniqueness(&list_), 0);
}

TEST_F(Cfg, MissingAndUntrustedFilesAreUnreadable) {
  // The message about the missing file is a debug one, which the default threshold of 100 would
  // hold back.
  cfg().trace_level.value = 1000;
  cfg().buffered.value = 1;
  auto o = capture([&] { EXPECT_EQ(cfg_read_config_file(dir_.file("none.cfg").c_str(), &list_), 100); });
  EXPECT_NE(o.out.find("Debug: Unable to open " + dir_.file("none.cfg") + "\n"), std::string::npos);

  std::string path = dir_.file("itcli.cfg");
  zvtest::write_file(path, "iscsi.cli.trace.output.file = true\n");
  chmod(path.c_str(), 0664);  // anyone of the group could point the trace anywhere
  capture([&] { EXPECT_EQ(cfg_read_config_file(path.c_str(), &list_), 100); });
  // A refused file contributes no pairs, not even the well-formed line it holds.
  EXPECT_EQ(listm_get_size(&list_), 0u);
  // Other files of the same form are data, not settings.
  ASSERT_EQ(read("a = 1\n", "sendTargets.cfg"), 0);
  // The permission rule follows the file's name: this file is read even when everyone may write to
  // it.
  chmod(dir_.file("sendTargets.cfg").c_str(), 0666);
  ASSERT_EQ(cfg_read_config_file(dir_.file("sendTargets.cfg").c_str(), &list_), 0);
  // One pair from each of the two successful reads; the refused ones in between added nothing.
  EXPECT_EQ(listm_get_size(&list_), 2u);
}

// Feeds accepted, rejected, repeated and unknown keys through one call. The call returns 0 in
// spite of the rejected ones: each is reported as a warning and the rest are still applied.
TEST_F(Cfg, ApplyingPairs) {
  ASSERT_EQ(read("iscsi.cli.clear.screen = TRUE\n"
                 "iscsi.cli.trace.output.file = 1\n"
                 "iscsi.cli.trace.output.console = true\n"
                 "iscsi.cli.menu.output.console = yes\n"
                 "iscsi.cli.trace.level = 400\n"
                 "iscsi.cli.trace.level = 200\n"
                 "iscsi.cli.trace.config.0.code = -5\n"
                 "iscsi.cli.trace.config.1.code = 12ab\n"
                 "iscsi.cli.trace.config.5.code = lL\n"
                 "iscsi.cli.trace.config.6.code =\n"
                 "iscsi.sdm.trace.output.file.maxsize = 0\n"
                 "iscsi.cli.trace.output.file.maxsize = 0\n"
                 "itcli.cli.last.inbox.driver.revision = " +
                 std::string(100, 'r') +
                 "\n"
                 "unknown.key = 1\n"),
            0);
  // Zeroed instead of set to the defaults, so that a value or an is_set mark found afterwards must
  // come from the pairs or from the four lines below.
  std::memset(&cfg(), 0, sizeof cfg());
  cfg().trace_level.value = 100;  // warnings reach the console while applying
  cfg().result_console.value = 1;
  cfg().trace_console.value = 1;
  cfg().buffered.value = 1;
  auto o = capture([&] { EXPECT_EQ(cfg_set_trace_cfg_values(&list_), 0); });
  // Rejected for different reasons: "yes" is not a switch word, -5 is negative, 12ab has trailing
  // letters, the code for 6 is empty and the last key is unknown.
  const char* warned[] = {"iscsi.cli.menu.output.console", "iscsi.cli.trace.config.0.code",
                          "iscsi.cli.trace.config.1.code", "iscsi.cli.trace.config.6.code", "unknown.key"};
  for (const char* key : warned)
    EXPECT_NE(o.out.find(std::string("Warning: Suspected value for tag: \"") + key + "\"\n"), std::string::npos)
        << key;
  // Accepted keys must not be warned about.
  EXPECT_EQ(o.out.find("clear.screen\""), std::string::npos);
  EXPECT_EQ(cfg_is_cfg_present(), 1);
  EXPECT_EQ(cfg().clear_screen.value, 1);
  EXPECT_EQ(cfg().clear_screen.is_set, 1);
  EXPECT_EQ(cfg().file_output.value, 1);
  // Still the zero from the clearing above, since "yes" was refused.
  EXPECT_EQ(cfg().menu_console.value, 0);
  EXPECT_EQ(cfg().trace_level.value, 200);  // the later of two lines wins
  // A value the key does not take keeps what the key had: never a part of
  // it, a wrapped number or a cut text.
  EXPECT_EQ(cfg().config_num[0].value, 0);
  EXPECT_EQ(cfg().config_num[0].is_set, 0);
  EXPECT_EQ(cfg().config_num[1].value, 0);
  // Codes from 5 upwards are kept as text in an array of their own, so code 5 is entry 0 and code
  // 6 is entry 1.
  EXPECT_STREQ(cfg().config_text[0].value, "lL");
  EXPECT_EQ(cfg().config_text[1].is_set, 0);
  // A maximum of 0 is replaced by 2147000000 for this key, while the similar key checked next
  // keeps its 0.
  EXPECT_EQ(cfg().sdm_max_size.value, 2147000000);
  EXPECT_EQ(cfg().max_size.value, 0);
  // The revision of 100 characters does not fit and is refused whole, not cut to size.
  EXPECT_EQ(std::string(cfg().last_driver_revision.value), "");
  EXPECT_NE(o.out.find("Warning: Suspected value for tag: \"itcli.cli.last.inbox.driver.revision\"\n"),
            std::string::npos);
  // A key the file does not mention stays unmarked.
  EXPECT_EQ(cfg().dump_fw.is_set, 0);
}

// Each value a key does not take, from the shipped defaults: the setting
// keeps its default and the warning is shown (at the default threshold, not
// at one the value itself would have set). The help's words (on, off) and
// the older ones (true, false, 1, 0) are taken whatever their case.
TEST_F(Cfg, ValuesAKeyDoesNotTakeKeepItsDefault) {
  // The longest file name accepted; the table also tries one character more, which is refused.
  const std::string longest(255, 't');
  // Several numbers are chosen to catch wrapping at 32 bits: 4294967696 is 2^32 + 400 and would
  // pass as level 400, and 4294967297 would pass as 1. 150 is a proper number but not one of the
  // levels, and 2147483648 is one more than an int can hold. In the display line, active tells
  // whether the setting was taken from a pair.
  struct Case {
    const char* key;
    std::string value;
    bool taken;
    std::string shown;  // the setting's line of the display afterwards
  } cases[] = {
      {"iscsi.cli.trace.level", "-5", false, "iscsi_cli_trace_level = 100 (active=0)"},
      {"iscsi.cli.trace.level", "abc", false, "iscsi_cli_trace_level = 100 (active=0)"},
      {"iscsi.cli.trace.level", "", false, "iscsi_cli_trace_level = 100 (active=0)"},
      {"iscsi.cli.trace.level", "12ab", false, "iscsi_cli_trace_level = 100 (active=0)"},
      {"iscsi.cli.trace.level", "150", false, "iscsi_cli_trace_level = 100 (active=0)"},
      {"iscsi.cli.trace.level", "4294967696", false, "iscsi_cli_trace_level = 100 (active=0)"},
      {"iscsi.cli.trace.level", "0", true, "iscsi_cli_trace_level = 0 (active=1)"},
      {"iscsi.cli.trace.level", "+400", true, "iscsi_cli_trace_level = 400 (active=1)"},
      {"iscsi.sdm.trace.level", "7", false, "iscsi_sdm_trace_level = 50 (active=0)"},
      {"iscsi.sdm.trace.level", "300", true, "iscsi_sdm_trace_level = 300 (active=1)"},
      {"iscsi.cli.result.output.console", "maybe", false, "iscsi_cli_result_output_console = true (active=0)"},
      {"iscsi.cli.result.output.console", "", false, "iscsi_cli_result_output_console = true (active=0)"},
      {"iscsi.cli.trace.output.console", "no", false, "iscsi_cli_trace_output_console = true (active=0)"},
      {"iscsi.cli.trace.output.console", "OFF", true, "iscsi_cli_trace_output_console = false (active=1)"},
      {"iscsi.cli.trace.output.console", "False", true, "iscsi_cli_trace_output_console = false (active=1)"},
      {"iscsi.cli.trace.output.file", "On", true, "iscsi_cli_trace_output_file = true (active=1)"},
      {"iscsi.cli.trace.output.file", "1", true, "iscsi_cli_trace_output_file = true (active=1)"},
      {"iscsi.cli.trace.output.file", "itcli.trace", false, "iscsi_cli_trace_output_file = false (active=0)"},
      {"iscsi.cli.trace.config.1.code", "-1", false, "iscsi_cli_trace_config_1_code = 0 (active=0)"},
      {"iscsi.cli.trace.config.1.code", "4294967297", false, "iscsi_cli_trace_config_1_code = 0 (active=0)"},
      {"iscsi.cli.trace.config.1.code", "8", true, "iscsi_cli_trace_config_1_code = 8 (active=1)"},
      {"iscsi.cli.trace.output.file.maxsize", "-1", false, "iscsi_cli_trace_output_file_maxsize = 0 (active=0)"},
      {"iscsi.cli.trace.output.file.maxsize", "2147483648", false,
       "iscsi_cli_trace_output_file_maxsize = 0 (active=0)"},
      {"iscsi.cli.trace.output.file.maxsize", "2147483647", true,
       "iscsi_cli_trace_output_file_maxsize = 2147483647 (active=1)"},
      {"iscsi.cli.trace.output.file.filename", "", false,
       "iscsi_cli_trace_output_file_filename = itcli.trace (active=0)"},
      {"iscsi.cli.trace.output.file.filename", longest + "x", false,
       "iscsi_cli_trace_output_file_filename = itcli.trace (active=0)"},
      {"iscsi.cli.trace.output.file.filename", longest, true,
       "iscsi_cli_trace_output_file_filename = " + longest + " (active=1)"},
      // Texts their readers take as numbers are numbers whole.
      {"itcli.cli.raradad.init", "4294967296", false, "iscsi_cli_trace_isdm_0_code =  (active=0)"},
      {"itcli.cli.raradad.init", "1x", false, "iscsi_cli_trace_isdm_0_code =  (active=0)"},
      {"itcli.cli.raradad.init", "1", true, "iscsi_cli_trace_isdm_0_code = 1 (active=1)"},
      {"iscsi.cli.trace.config.27.code", "12ab", false, "iscsi_cli_trace_config_27_code =  (active=0)"},
      {"iscsi.cli.trace.config.27.code", "-1", true, "iscsi_cli_trace_config_27_code = -1 (active=1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value);
    // A fresh list per case, so exactly one pair is applied and a warning can have no other
    // source.
    listm_t list{};
    ASSERT_NE(listm_init(&list, 4, 4, sizeof(cfg_name_value_t)), nullptr);
    cfg_name_value_t pair{};
    ASSERT_EQ(cfg_fill_name_value_structure(&pair, c.key, c.value.c_str()), 0);
    // The list takes a copy of the element; freeing the list below is the only release, and the
    // local pair is not freed separately.
    listm_append(&list, &pair);
    // Restores the defaults, so that neither the value nor the active mark of the previous case
    // carries over.
    cfg_init_trace_cfg_values();
    cfg().buffered.value = 1;
    const auto applied = capture([&] { cfg_set_trace_cfg_values(&list); });
    free_name_value_list(&list);
    const bool warned =
        applied.out.find("Warning: Suspected value for tag: \"" + std::string(c.key) + "\"\n") != std::string::npos;
    // A warning and acceptance exclude each other: a refused value must warn and an accepted one
    // must not.
    EXPECT_EQ(warned, !c.taken);
    // Shown at level 0, which every case leaves on the console.
    const auto shown = capture([] { cfg_show_trace_struct(0); });
    // The line feeds on both sides make this match a whole line, so "= 100" cannot match inside a
    // longer value. The first line of the display is not a setting, so a line feed precedes every
    // setting.
    EXPECT_NE(shown.out.find("\n" + c.shown + "\n"), std::string::npos) << shown.out.substr(0, 200);
  }
}

TEST_F(Cfg, DisplayListsEverySettingInItsOrder) {
  cfg_init_trace_cfg_values();
  cfg().buffered.value = 1;
  auto o = capture([] { cfg_show_trace_struct(0); });
  std::vector<std::string> lines;
  std::size_t at = 0;
  // Cuts the output at its line feeds; text after the last one would not be counted as a line.
  for (std::size_t nl; (nl = o.out.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(o.out.substr(at, nl - at));
  // The count and the fixed positions below pin the order, so a setting added, removed or moved
  // shows up here.
  ASSERT_EQ(lines.size(), 69u);
  EXPECT_EQ(lines[0], "itcli_cfg_active = 0");
  // A default is shown with active=0 even when its value is true: the mark tells where the value
  // came from, not whether it is on.
  EXPECT_EQ(lines[1], "iscsi_cli_clear_screen = true (active=0)");
  EXPECT_EQ(lines[2], "iscsi_cli_trace_level = 100 (active=0)");
  EXPECT_EQ(lines[3], "iscsi_cli_trace_config_0_code = 0 (active=0)");
  // Code 5 is a text and shows as empty, where the numeric code 0 above shows as 0.
  EXPECT_EQ(lines[8], "iscsi_cli_trace_config_5_code =  (active=0)");
  EXPECT_EQ(lines[33], "iscsi_cli_trace_isdm_0_code =  (active=0)");
  EXPECT_EQ(lines[35], "iscsi_cli_trace_isdm_2_code =  (active=0)");
  EXPECT_EQ(lines[36], "iscsi_cli_trace_output_setlevelonly = false (active=0)");
  EXPECT_EQ(lines[44], "iscsi_cli_trace_output_file_filename = itcli.trace (active=0)");
  EXPECT_EQ(lines[46], "iscsi_cli_trace_output_file_maxsize = 0 (active=0)");
  EXPECT_EQ(lines[47], "iscsi_sdm_trace_level = 50 (active=0)");
  EXPECT_EQ(lines[52], "iscsi_sdm_trace_output_to_one_file = false (active=0)");
  EXPECT_EQ(lines[53], "iscsi_cli_trace_output_src_line_and_file = false (active=0)");
  EXPECT_EQ(lines[54], "iscsi_sdm_trace_output_file_maxsize = 0 (active=0)");
  EXPECT_EQ(lines[55], "iscsi_sdm_trace_output_file_filename_extension = trace (active=0)");
  EXPECT_EQ(lines[56], "iscsi_sdm_trace_output_file_filename = sdm (active=0)");
  EXPECT_EQ(lines[58], "iscsi_cli_trace_output_dump_mem_fw = true (active=0)");
  EXPECT_EQ(lines[60], "iscsi_cli_trace_output_dump_mem_portal = true (active=0)");
  EXPECT_EQ(lines[67], "iscsi_cli_trace_output_dump_mem_targets = true (active=0)");
  EXPECT_EQ(lines[68], "iscsi_cli_trace_output_dump_mem_fw_cmp_inst = 0 (active=0)");
  // The last driver revision is a key that can be set, yet the display leaves it out.
  EXPECT_EQ(o.out.find("last"), std::string::npos);
}

// The low digits of the flag word spell the decimal level in hexadecimal, so 700 becomes 0x700 and
// 1000 becomes 0x1000. The four switches decide the bits above them. A level that is not known,
// such as 42, gives 0 for the whole word whatever the switches say.
TEST_F(Cfg, DeviceLibraryTraceLevelAndFlags) {
  cfg_init_trace_cfg_values();
  struct Case {
    int level, console, file, buffered, set_level_only, flags;
  } cases[] = {
      {50, 0, 0, 0, 0, 0x2000050},   {700, 1, 1, 0, 0, 0x1000700}, {1000, 0, 1, 1, 1, 0x4101000},
      {42, 0, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    cfg().sdm_trace_level.value = c.level;
    cfg().sdm_console.value = c.console;
    cfg().sdm_file_output.value = c.file;
    cfg().sdm_buffered.value = c.buffered;
    cfg().sdm_set_level_only.value = c.set_level_only;
    EXPECT_EQ(cfg_get_sdm_trace_flags(), c.flags) << c.level;
  }
  cfg().trace_level.value = 400;
  EXPECT_EQ(cfg_get_cli_trace_level(), 400);
  // The tool's own level is checked in the same way: 400 is returned as it is, 401 becomes 0.
  cfg().trace_level.value = 401;
  EXPECT_EQ(cfg_get_cli_trace_level(), 0);
}

// cfg_update_config_file places its temporary file in the configuration
// directory, which is fixed once per process: each case runs in a child.
class CfgUpdate : public Cfg {
 protected:
  // Writes the original text, runs one update in a child and returns "rc|content", so a single
  // comparison covers the return code and the resulting file.
  std::string update(const std::string& original, const char* key, const char* value) {
    std::string path = dir_.file("itcli.cfg");
    zvtest::write_file(path, original);
    std::string dir = dir_.path();
    return tcixtest::in_child([=] {
      // Must come before the first call that looks the directory up, since the answer is then kept
      // for the life of the process.
      tcixtest::itcli_path = dir;
      tcixtest::reset_trace();
      int rc = cfg_update_config_file(path.c_str(), key, value);
      return std::to_string(rc) + "|" + zvtest::read_file(path);
    });
  }
};

// Comments, blank lines and lines without an equals sign are carried over as they are. Pair lines
// come out as "name = value", losing any trailing comment, and a line with an empty name is
// dropped.
TEST_F(CfgUpdate, RewritesTheKeyAndNormalisesPairLines) {
  EXPECT_EQ(update("# settings\n\niscsi.cli.trace.level=100 # old\nother   =   x\nnoequals\n= dropped\n",
                   "iscsi.cli.trace.level", "400"),
            "0|# settings\n\niscsi.cli.trace.level = 400\nother = x\nnoequals\n");
  // A key the file does not hold is appended as a new last line.
  EXPECT_EQ(update("a = 1\n", "k", "v"), "0|a = 1\nk = v\n");
  // Nothing of the temporary file is left behind.
  DIR* d = opendir(dir_.path().c_str());
  ASSERT_NE(d, nullptr);
  // Looks through the whole directory, because the temporary file's name is known just in part.
  for (dirent* e; (e = readdir(d)) != nullptr;)
    EXPECT_EQ(std::string(e->d_name).find("tempcfgFile_itcli"), std::string::npos) << e->d_name;
  closedir(d);
}

// A last line without a line end is ended before the new key, so neither
// runs into the other; a line of any length is carried whole.
TEST_F(CfgUpdate, LastLinesAreEndedAndLongLinesCarriedWhole) {
  const std::string comment = "# " + std::string(600, 'c');
  // Used both inside an original file and, through c_str(), as a new value, so the string has to
  // outlive the table.
  const std::string value(400, 'v');
  struct Case {
    std::string original;
    const char* key;
    const char* value;
    std::string updated;
  } cases[] = {
      {"# comment", "iscsi.cli.clear.screen", "false", "# comment\niscsi.cli.clear.screen = false\n"},
      {"notapair", "b", "2", "notapair\nb = 2\n"},
      {"a = 1", "b", "2", "a = 1\nb = 2\n"},
      {"a = 1\n#", "b", "2", "a = 1\n#\nb = 2\n"},
      {comment + "\na = 1\n", "b", "2", comment + "\na = 1\nb = 2\n"},
      {comment, "b", "2", comment + "\nb = 2\n"},
      {"x = " + value + "\na = 1\n", "a", "3", "x = " + value + "\na = 3\n"},
      {"x = 1\n", "x", value.c_str(), "x = " + value + "\n"},
  };
  for (const Case& c : cases) {
    // The label is cut to 40 characters to keep a failure on the 600-character comment readable.
    EXPECT_EQ(update(c.original, c.key, c.value), "0|" + c.updated) << c.original.substr(0, 40);
  }
}

// A key or value that would plant a line, shift the '=' or cut the line at
// a comment is refused and the file left as it was; a link planted at the
// file's name is refused too, its target untouched.
TEST_F(CfgUpdate, ReservedCharactersAndPlantedLinksAreRefused) {
  const std::string original = "a = 1\n";
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {
      {"k", "v\nplanted = 1"}, {"k", "v\r"}, {"k", "v # cut"}, {"k=x", "v"}, {"k#", "v"}, {"k\n", "v"}, {"", "v"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "|" + c.value);
    // The file is compared as well as the code: a refusal after a partial write would show here.
    EXPECT_EQ(update(original, c.key, c.value), std::to_string(TCIX_ERR_INVALID_PARAM) + "|" + original);
  }
  const std::string victim = dir_.file("victim");
  zvtest::write_file(victim, original);
  const std::string link = dir_.file("linked.cfg");
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  const std::string dir = dir_.path();
  // Calls the function directly, since the helper would write its own itcli.cfg and pass that
  // path, not the link.
  const std::string rc = tcixtest::in_child([=] {
    tcixtest::itcli_path = dir;
    tcixtest::reset_trace();
    return std::to_string(cfg_update_config_file(link.c_str(), "k", "v"));
  });
  EXPECT_EQ(rc, std::to_string(TCIX_ERR_INVALID_PARAM));
  // Following the link would have changed this file.
  EXPECT_EQ(zvtest::read_file(victim), original);
  // lstat looks at the link itself; stat would follow it and describe the target. The entry must
  // still be a link, which rules out its having been replaced by a regular file.
  struct stat st{};
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A configuration file larger than any (sparse, at no cost on the disk) is
// none: neither read for its settings nor read to be rewritten, and left as
// it is.
TEST_F(CfgUpdate, AFileLargerThanAnyConfigurationIsNotRead) {
  const std::string path = dir_.file("itcli.cfg");
  zvtest::write_file(path, "iscsi.cli.clear.screen = true\n");
  // One byte above 2^20. The file still begins with a well-formed pair, so the empty list below
  // shows that the size alone made the reader turn it down.
  ASSERT_EQ(truncate(path.c_str(), (1 << 20) + 1), 0);
  capture([&] { EXPECT_EQ(cfg_read_config_file(path.c_str(), &list_), TCIX_ERR_INVALID_PARAM); });
  EXPECT_EQ(listm_get_size(&list_), 0u);
  const std::string dir = dir_.path();
  const std::string rc = tcixtest::in_child([=] {
    tcixtest::itcli_path = dir;
    tcixtest::reset_trace();
    return std::to_string(cfg_update_config_file(path.c_str(), "k", "v"));
  });
  EXPECT_EQ(rc, std::to_string(TCIX_ERR_INVALID_PARAM));
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // A rewrite would have changed the size, so the same size means the file was left in place.
  EXPECT_EQ(st.st_size, (1 << 20) + 1);
}

TEST_F(CfgUpdate, AFailedReplaceLeavesTheOriginalByteIdentical) {
  // The configuration directory takes the temporary file; the file itself
  // lies in a directory nobody but its owner may change, so the rename fails.
  std::string cfgdir = dir_.file("cfg");
  // Separate directories let the temporary file be created in one while the final rename fails in
  // the other.
  std::string ro = dir_.file("ro");
  zvtest::make_dirs(cfgdir);
  zvtest::make_dirs(ro);
  // The unprivileged child has to pass through the temporary directory to reach anything below it.
  chmod(dir_.path().c_str(), 0755);
  std::string path = ro + "/itcli.cfg";
  const std::string original = "iscsi.cli.trace.level = 100 # keep\r\nx=1\n";
  zvtest::write_file(path, original);
  // Readable by the child, and not writable by the group, which the reader would refuse.
  chmod(path.c_str(), 0644);
  // Done after the file is in place, since nothing can be created here from now on. Replacing a
  // file needs write permission on its directory, not on the file.
  chmod(ro.c_str(), 0555);
  // Lets the child create its temporary file whatever user it runs as.
  chmod(cfgdir.c_str(), 0777);
  std::string r = tcixtest::in_child([=] {
    // The superuser is not held back by a directory's mode: drop to nobody.
    if (geteuid() == 0 && setuid(65534) != 0) return std::string("no setuid");
    // Checked after the change of user, so it tests the rights the update will really have.
    // Without this, an unreachable path would produce an error that looks like the expected one.
    if (access(path.c_str(), R_OK) != 0 || access(cfgdir.c_str(), W_OK) != 0) return std::string("no access");
    tcixtest::itcli_path = cfgdir;
    tcixtest::reset_trace();
    // Both console outputs are turned off in the child before the failing update.
    cfg_get_trace_cfg_values()->result_console.value = 0;
    cfg_get_trace_cfg_values()->menu_console.value = 0;
    return std::to_string(cfg_update_config_file(path.c_str(), "iscsi.cli.trace.level", "400"));
  });
  // Restored before the skip and the checks, so the directory can be removed whichever way the
  // test ends.
  chmod(ro.c_str(), 0755);
  if (r == "no access") GTEST_SKIP() << "the test root is not reachable by an unprivileged user";
  EXPECT_EQ(r, "100");
  // The trailing comment, the carriage return and "x=1" would all have been normalised by a
  // finished rewrite, so any trace of one shows.
  EXPECT_EQ(zvtest::read_file(path), original);
  DIR* d = opendir(cfgdir.c_str());
  ASSERT_NE(d, nullptr);
  // What remains are the directory's own dot entries; the temporary file has to be removed after
  // the failed rename.
  for (dirent* e; (e = readdir(d)) != nullptr;) EXPECT_EQ(e->d_name[0], '.') << e->d_name;
  closedir(d);
}

TEST(Listm, GrowsByItsStepAndCopiesByValue) {
  listm_t list{};
  // Room for two elements, growing by three.
  ASSERT_NE(listm_init(&list, 2, 3, sizeof(uint32_t)), nullptr);
  uint32_t v = 7;
  listm_append(&list, &v);
  EXPECT_EQ(list.capacity, 2u);
  v = 8;
  listm_append(&list, &v);
  // With one element held and room for two, the second append already grows the list: 2 + 3 = 5.
  EXPECT_EQ(list.capacity, 5u);  // grown before the second element went in
  EXPECT_EQ(listm_get_size(&list), 2u);
  uint32_t out = 0xffffffff;
  // Index 2 equals the count and is out of range: the call returns 0 and clears the output, which
  // is why it was filled with ones.
  EXPECT_EQ(listm_get_node_at_idx(&list, &out, 2), 0);
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(listm_get_node_at_idx(&list, &out, 0), 1);
  EXPECT_EQ(out, 7u);
  EXPECT_EQ(listm_get_first(&list, &out), 1);
  EXPECT_EQ(out, 8u);  // the most recent, not index 0
  // Refused even though the capacity is 5; the limit is the number of elements held, not the room.
  EXPECT_EQ(listm_get_node(&list, 2), nullptr);
  // A resize to less than the present capacity changes nothing and returns the capacity in force.
  EXPECT_EQ(listm_resize(&list, 3), 5u);
  EXPECT_EQ(listm_resize(&list, 9), 9u);
  // Slot 8 is the last of the nine, and new room comes zeroed.
  EXPECT_EQ(static_cast<uint32_t*>(list.data)[8], 0u);
  // The same loop variable is passed each time, so the stored values stay distinct because append
  // copies them. With the two earlier elements the count becomes 102, and index 101 holds 99.
  for (uint32_t i = 0; i < 100; ++i) listm_append(&list, &i);
  EXPECT_EQ(listm_get_size(&list), 102u);
  EXPECT_EQ(*static_cast<uint32_t*>(listm_get_node(&list, 101)), 99u);
  listm_free(&list);
  EXPECT_EQ(list.data, nullptr);
  EXPECT_EQ(list.count, 0u);

  listm_t empty{};
  // With no room and a step of zero, adding the step would never make space; append has to grow
  // the list all the same.
  ASSERT_NE(listm_init(&empty, 0, 0, 4), nullptr);
  // An empty list has no most recent element, so the call returns 0.
  EXPECT_EQ(listm_get_first(&empty, &out), 0);
  ASSERT_NE(listm_append(&empty, &v), nullptr);
  EXPECT_EQ(listm_get_size(&empty), 1u);
  listm_free(&empty);
}

}  // namespace
