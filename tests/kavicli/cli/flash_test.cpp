// The flash, firmware and manufacturing commands of the second pass (-b -u
// -sp -pcl -mbiv -fwdump -trace -sd -zmfgoem) and the dispatch of the
// flash-region, version and manufacturing requests, with recorders in place
// of the option-ROM requests and the routines they reach.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/clparser.h"
#include "cli/clprocessor.h"
#include "cli/engineroutines.h"
#include "cli/flashcmds.h"
#include "cli/request.h"
#include "cli_fixture.h"
#include "core/prefs.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "tempdir.h"

using ::testing::HasSubstr;

namespace clitest {
namespace {

// Checks two stages of a command line: what the parse leaves in the globals and in the request
// queue, and which engine routine the dispatch then calls with which arguments. pass() resets the
// state and runs the second pass alone, while dispatch() takes the line through the entry. SetUp
// swaps engine routines and manufacturing rows for recorders that write each call as text into
// g_seen through rec(), whose answer g_answer lets a test make the engine fail. Queued requests go
// to g_requests, where queued_region() finds the region number again for the dispatch.
std::vector<std::string> g_seen;      // routines reached, as "name(args)"
std::vector<std::string> g_requests;  // the queued option-ROM requests, "region:file"
int g_answer = 0;

// Compares addresses, not contents. "port" is the fixture's one device, and "null" marks a
// one-port routine that was called without a device.
std::string dev(SDMDevice* d) { return d == nullptr ? "null" : d == g_found ? "port" : "other"; }
// Building a std::string from a null pointer is undefined, and a request may come without a file,
// so null is turned into an empty text.
std::string str(const char* s) { return s != nullptr ? s : ""; }
// Records before it answers, so the call is in g_seen even when g_answer stands for a failure.
int rec(const std::string& call) {
  g_seen.push_back(call);
  return g_answer;
}

// The option-ROM request with the size limits of the regions: firmware and
// boot code images must fit their region, "all" takes any size.
int option_rom_request(const char* region, const char* file) {
  // The request is noted before any check, so an image refused for its size leaves an entry in the
  // list as well.
  g_requests.push_back(str(region) + ":" + str(file));
  const std::string r = str(region);
  // 0 stands for no limit and is what "all" keeps, so the file of 600000 bytes passes there but
  // not under "fw" or "fw2700".
  long limit = 0;
  if (r == "fw" || r == "boot") limit = 262144;
  if (r == "fw2700" || r == "fw8300fc" || r == "fw8300fcoe") limit = 524288;
  // For these regions the second argument is not measured: "act" and "region" carry a number, as
  // in "act:1" or "region:0x2A", and "sp" accepts a name such as s.bin that does not exist on
  // disk.
  if (r == "act" || r == "sp" || r == "region" || r == "bios" || file == nullptr) return 0;
  int size = 0;
  // A file whose size cannot be read ends here with the code of getFileSize, which the table below
  // expects as 1 for a missing image.
  if (const int rc = getFileSize(file, &size)) return rc;
  // The size may equal the limit: 262144 bytes fit, and 262145 give 31 for boot code and 30 for a
  // firmware region.
  if (limit != 0 && size > limit) return r == "boot" ? 31 : 30;
  return 0;
}

// The region of the last queued "region" request, or -1.
int queued_region() {
  // Searches from the newest entry back, so the last region request counts. The 7 skips "region:",
  // and base 0 lets strtol read both forms a user may type: 0x2A becomes 42 and 17 stays 17.
  for (auto it = g_requests.rbegin(); it != g_requests.rend(); ++it)
    if (it->rfind("region:", 0) == 0) return static_cast<int>(std::strtol(it->c_str() + 7, nullptr, 0));
  // The dispatch has to treat -1 as "nothing queued"; the end of DispatchWithoutAPort depends on
  // it.
  return -1;
}

// Every manufacturing row records its code.
int mfg_all(const char* f, int fam) {
  // All rows share this recorder, so the code is read from g_CmdOperation at the time of the call.
  // That is how "mfg_all(80,nv.dat,7)" tells which row ran.
  return rec("mfg_all(" + std::to_string(g_CmdOperation) + "," + str(f) + "," + std::to_string(fam) + ")");
}
// The one-port counterpart, which also names the device, as in "mfg(52,port,nv.dat,0)".
int mfg_one(SDMDevice* d, const char* f, int fam) {
  return rec("mfg(" + std::to_string(g_CmdOperation) + "," + dev(d) + "," + str(f) + "," + std::to_string(fam) + ")");
}

// One row for expect_cases(): the words go through pass() and the other fields are compared
// afterwards. Rows point to text they do not own, such as the c_str() of a path, so the strings
// behind them must live until the table has been worked through.
struct ParseCase {
  std::vector<std::string> words;
  int result;
  const char* status;  // "" none, or for a refusal: looked at elsewhere
  int operation;       // -1 not looked at
  const char* file;    // null not looked at
};

class FlashTest : public CommandLineTest {
 protected:
  void SetUp() override {
    // The shared fixture is set up first, because everything below replaces or adds to what it
    // prepared.
    CommandLineTest::SetUp();
    g_seen.clear();
    g_requests.clear();
    g_answer = 0;
    std::memset(&port_, 0, sizeof port_);
    g_found = &port_;
    // A copy of the current table, so routines not named below keep what the shared fixture gave
    // them.
    zvcli::EngineRoutines r = zvcli::engine_routines();
    r.add_option_rom_request = option_rom_request;
    r.queued_flash_region = queued_region;
    // Leaves a mark as well as emptying the queue, so the place of "free" in g_seen shows that the
    // requests are dropped after the routine that needed them.
    r.free_option_rom_requests = [] {
      g_requests.clear();
      g_seen.push_back("free");
    };
    r.is_virtual_port = [](const SDMDevice*) { return 0; };
    // Most of these recorders join the name without str(), so they rely on the dispatch passing a
    // file name that is not null.
    r.fw_table_update_all = [](int k, const char* f) { return rec("fw_all(" + std::to_string(k) + "," + f + ")"); };
    r.fw_table_update = [](SDMDevice* d, const char* f) { return rec("fw(" + dev(d) + "," + f + ")"); };
    r.fw_table_save = [](SDMDevice* d, const char* f) { return rec("fw_save(" + dev(d) + "," + f + ")"); };
    r.fw_table_version = [](SDMDevice* d) { return rec("fw_version(" + dev(d) + ")"); };
    r.serdes_table_update_all = [](const char* f) { return rec(std::string("sp_all(") + f + ")"); };
    r.serdes_region_update = [](SDMDevice* d, const char* f) { return rec("sp(" + dev(d) + "," + f + ")"); };
    r.serdes_region_save = [](SDMDevice* d, const char* f) { return rec("sp_save(" + dev(d) + "," + f + ")"); };
    r.serdes_table_version = [](SDMDevice* d) { return rec("sp_version(" + dev(d) + ")"); };
    r.memo_block = [](SDMDevice* d, int w) { return rec("memo(" + dev(d) + "," + std::to_string(w) + ")"); };
    r.mbi_version = [](SDMDevice* d) { return rec("mbi(" + dev(d) + ")"); };
    // This routine gets a file and no device, so the text has no port in it even though the
    // command names one.
    r.mbi_file_version = [](const char* f) { return rec(std::string("mbi_file(") + f + ")"); };
    r.crbinit_version = [](SDMDevice* d) { return rec("crbinit(" + dev(d) + ")"); };
    r.flash_status_info = [](SDMDevice* d) { return rec("status(" + dev(d) + ")"); };
    r.pep_update_all = [](const char* f, int fam) { return rec(std::string("pep_all(") + f + "," + std::to_string(fam) + ")"); };
    // The flag is recorded between name and family, so "pep(port,p.dat,0,7)" checks that it is 0
    // for an ordinary update.
    r.pep_update = [](SDMDevice* d, const char* f, int flag, int fam) {
      return rec("pep(" + dev(d) + "," + f + "," + std::to_string(flag) + "," + std::to_string(fam) + ")");
    };
    r.pep_version = [](SDMDevice* d) { return rec("pep_version(" + dev(d) + ")"); };
    r.mfg_flash_update_all = [](const char* f, int fam) {
      // What was queued when the image is written.
      std::string q;
      // The queue is copied at this moment because it is emptied right after the write. The result
      // "all:i.bin;act:0;" proves that the activation request was added behind the image and
      // before the image was written.
      for (const std::string& s : g_requests) q += s + ";";
      return rec("sil_all(" + str(f) + "," + std::to_string(fam) + "," + q + ")");
    };
    r.mfg_flash_update = [](SDMDevice* d, const char* f, int fam) {
      return rec("sil(" + dev(d) + "," + f + "," + std::to_string(fam) + ")");
    };
    r.fix_all_boot_code = [] { return rec("fix_all()"); };
    r.fix_boot_code = [](SDMDevice* d) { return rec("fix(" + dev(d) + ")"); };
    r.save_all_flash_region = [](int g, const char* f) { return rec("save_all(" + std::to_string(g) + "," + f + ")"); };
    r.save_flash_region = [](SDMDevice* d, int g, const char* f) {
      return rec("save(" + dev(d) + "," + std::to_string(g) + "," + f + ")");
    };
    r.update_all_flash_region = [](int g, const char* f, int fam) {
      return rec("region_all(" + std::to_string(g) + "," + f + "," + std::to_string(fam) + ")");
    };
    // The one-port form takes no family, hence "region(port,42,img)" beside "region_all(42,img,7)"
    // for all adapters.
    r.update_flash_region = [](SDMDevice* d, int g, const char* f) {
      return rec("region(" + dev(d) + "," + std::to_string(g) + "," + f + ")");
    };
    zvcli::set_engine_routines(&r);
    zvcli::MfgOperation rows[zvcli::kMfgOperations];
    for (int i = 0; i < zvcli::kMfgOperations; ++i) {
      // Starts from the built-in row and changes only its two routines, so the words and codes
      // under test are the real ones.
      rows[i] = zvcli::builtin_mfg_operations()[i];
      rows[i].all = mfg_all;
      rows[i].one = mfg_one;
    }
    zvcli::set_mfg_operations(rows);
    // ParserConfig belongs to the process and the tests overwrite this entry, so the old one is
    // kept for TearDown.
    saved_ = ParserConfig[1];
    // The update forms need this entry to be on; UtilitiesEntryEndsTheUpdateForms turns it off or
    // removes it.
    utilities(1);
    install_file("tfcli.properties",
                 "node.hba.utility.fwtable.enable=1\nnode.hba.utility.fwupdate.enable=1\n"
                 "node.hba.utility.bootupdate.enable=1\n");
    SetTCLIPath();
    // 600000 bytes are more than both limits, 262144 and 524288, so one file serves for the
    // refusal of "fw" and of "fw2700".
    zvtest::write_file(dir_.file("f600k.bin"), std::string(600000, 'f'));
    // One byte more than 262144, the smallest image that the boot region has to refuse.
    zvtest::write_file(dir_.file("big.bin"), std::string(262145, 'b'));
    zvtest::write_file(dir_.file("small.bin"), std::string(1000, 's'));
    zvtest::write_file(dir_.file("t.prop"), "x=1\n");
    zvtest::write_file(dir_.file("g.txt"), "x=1\n");
  }
  void TearDown() override {
    // The fixture's own globals are put back before the shared part is taken down, the reverse of
    // the order in SetUp.
    ParserConfig[1] = saved_;
    // Drops the recording rows, so later tests do not end up in mfg_all or mfg_one.
    zvcli::set_mfg_operations(nullptr);
    bUpdateGlobalNVRAM = 0;  // kept across command lines
    CommandLineTest::TearDown();
  }
  // The "ENABLE_UTILITIES" entry: v, or missing for -1.
  static void utilities(int v) {
    // Clearing the whole entry also empties its name, which is what makes it count as missing when
    // v is -1.
    std::memset(&ParserConfig[1], 0, sizeof ParserConfig[1]);
    if (v == -1) return;
    std::snprintf(ParserConfig[1].CL_Name, sizeof ParserConfig[1].CL_Name, "ENABLE_UTILITIES");
    ParserConfig[1].CL_UserValue = v;
  }
  std::string f(const char* name) const { return dir_.file(name); }

  int pass(std::vector<std::string> words) {
    // Gives every row the same start: default parameters, no queued request, no recorded call and
    // no configuration file name from the row before.
    InitializeParameters();
    bUpdateGlobalNVRAM = 0;
    g_requests.clear();
    g_seen.clear();
    g_FlashVersionCfgFileName[0] = '\0';
    // Nothing is dispatched from here, so the results are the parser's own codes, such as 135 and
    // 137, and g_requests still holds what the parse queued.
    return second_pass_over(std::move(words));
  }
  void expect_cases(const std::vector<ParseCase>& cases) {
    for (const ParseCase& c : cases) {
      std::string name;
      for (const std::string& w : c.words) name += w + " ";
      EXPECT_EQ(pass(c.words), c.result) << name;
      // The flag must agree with the result in both directions: set for every refusal and clear
      // for every 0.
      EXPECT_EQ(bParseErr, c.result != 0) << name;
      // A success must leave the status empty. A refusal with "" in its row is not compared here,
      // mostly because its message holds a temporary path that the test checks by itself.
      if (c.status[0] != '\0' || c.result == 0) EXPECT_STREQ(g_statusMsg, c.status) << name;
      if (c.operation != -1) EXPECT_EQ(g_CmdOperation, c.operation) << name;
      if (c.file != nullptr) EXPECT_STREQ(FileName, c.file) << name;
    }
  }
  // Clears only the two records; the entry sets the parameters itself. g_answer is left alone, so
  // a failure set by a test holds for each dispatch until the test takes it back.
  int dispatch(const std::vector<std::string>& words) {
    g_requests.clear();
    g_seen.clear();
    return run(words);
  }

  zvtest::TempDir dir_{"flash"};
  CLParserConfig saved_{};
  // The only device of the fixture. g_found points to it, so a port number that is found leads
  // here and appears as "port".
  SDMDevice port_{};
};

TEST_F(FlashTest, ImageSizesAndRegions) {
  // Kept in variables because the table holds pointers into these strings.
  const std::string fw = f("f600k.bin"), big = f("big.bin"), small = f("small.bin");
  // Without -rg the image is queued for "all" and only has to be readable, so 600000 bytes give 0
  // in the first row, while the same file is refused with 30 once a firmware region is named. A
  // missing file gives 1 with or without -rg.
  expect_cases(
               {
                   {{"-b", "0", fw}, 0, "", -1, fw.c_str()},
                   {{"-b", "0", "-rg", "fw", fw},
                    30,
                    "",
                    -1,
                    nullptr},
                   {{"-b", "0", "-rg", "fw2700", fw}, 30, "", -1, nullptr},
                   {{"-b", "0", "-rg", "boot", big}, 31, "", -1, nullptr},
                   {{"-b", "0", "-rg", "boot", small}, 0, "", -1, small.c_str()},
                   {{"-b", "0", "-rg", "xyz", small}, 36, "Unknown flash update region!", -1, nullptr},
                   {{"-b", "0", f("none.bin")}, 1, "", -1, nullptr},
                   {{"-b", "0", "-rg", "all", f("none.bin")}, 1, "", -1, nullptr},
                   {{"-b", "0"}, 134, "Option requires additional input(s)!", -1, nullptr},
                   {{"-b", "0", "a", "b", "c", "d"}, 135, "Unrecognized command line option!", -1, nullptr},
                   {{"-b", "0", "-xx", "1", "f"}, 135, "Unrecognized command line option '-xx'!", -1, nullptr},
               });
  // The messages name the file.
  pass({"-b", "0", "-rg", "fw", fw});
  EXPECT_EQ(std::string(g_statusMsg),
            fw + " is not an acceptable flash FW file, wrong size and wrong file for this specific adapter!");
  pass({"-b", "0", "-rg", "boot", big});
  EXPECT_EQ(std::string(g_statusMsg),
            big + " is not an acceptable flash boot code file, wrong size and wrong file for this specific adapter!");
  pass({"-b", "0", f("none.bin")});
  EXPECT_EQ(std::string(g_statusMsg), "Unable to open boot/multi-boot image file (" + f("none.bin") + ")!");
  pass({"-b", "0", "-rg", "fw", small});
  // Exactly one request, under the region the user named and with the full path of the image.
  EXPECT_EQ(g_requests, std::vector<std::string>{"fw:" + small});
  EXPECT_EQ(bUpdateOptionROM, 1);
  // This flag is on for an update too, so it does not tell update and save apart. bUpdateOptionROM
  // does: 1 here, 0 after the save form in the next test.
  EXPECT_EQ(bSaveFlashToFile, 1);

  // Region words whose preference is off are refused by name.
  install_file("tfcli.properties", "node.hba.utility.fwtable.enable=1\n");
  // The new properties file enables only the table preference. The region word is then treated as
  // unknown, with its name in the message, and not reported as disabled.
  EXPECT_EQ(pass({"-b", "0", "-rg", "boot", small}), 137);
  EXPECT_STREQ(g_statusMsg, "Unrecognized command line option 'boot'!");
  EXPECT_EQ(pass({"-b", "0", "-rg", "fw8300fcoe", small}), 137);
  // pass() empties the queue each time, so this speaks for the last line: the refusal comes before
  // a request is queued.
  EXPECT_TRUE(g_requests.empty());
}

TEST_F(FlashTest, TemplateSaveAndActivationForms) {
  const std::string prop = f("t.prop"), img = f("small.bin");
  // The template form takes its work from the property file instead of an image. The path goes to
  // g_FlashVersionCfgFileName, and both the save and the update flag stay 0.
  EXPECT_EQ(pass({"-b", "all", "-op", "1", "-src", prop}), 0);
  EXPECT_EQ(g_iFlashMode, 2);
  EXPECT_EQ(bUpdateFlashByCfgFile, 1);
  EXPECT_EQ(bSaveFlashToFile, 0);
  EXPECT_EQ(bUpdateOptionROM, 0);
  EXPECT_EQ(std::string(g_FlashVersionCfgFileName), prop);
  // The request for "all" carries no file name, since no image was given on the line, so nothing
  // follows the colon.
  EXPECT_EQ(g_requests, std::vector<std::string>{"all:"});

  // Saving reads from one adapter into one file, so "all" is refused there with 130. An unknown
  // number after -op is named in the message, while a surplus word gets the general one.
  expect_cases(
               {
                   {{"-b", "all", "-op", "3"}, 135, "Unrecognized command line option '3'!", -1, nullptr},
                   {{"-b", "all", "-op", "0", "x"}, 135, "Unrecognized command line option!", -1, nullptr},
                   {{"-b", "all", "save", "f"}, 130, "Please specify the HBA instance or WWPN number!", -1, nullptr},
                   {{"-b", "0", "save", "f.bin"}, 0, "", -1, "f.bin"},
                   {{"-b", "0", "--save", "f", "x"}, 135, "Unrecognized command line option!", -1, nullptr},
                   {{"-b", "0", "-src"}, 134, "Option requires additional input(s)!", -1, nullptr},
                   {{"-b", "0", "-act", "2", "img"}, 135, "Unrecognized command line option '-act'!", -1, nullptr},
               });
  // The template must be readable when the line is parsed; a missing one is reported here and not
  // left to the update.
  pass({"-b", "0", "-op", "1", "-src", f("none.prop")});
  EXPECT_EQ(std::string(g_statusMsg), "Unable to open file '" + f("none.prop") + "' for reading!");

  // The save form keeps the save flag and asks for no update.
  pass({"-b", "0", "save", "f.bin"});
  EXPECT_EQ(bSaveFlashToFile, 1);
  EXPECT_EQ(bUpdateOptionROM, 0);

  EXPECT_EQ(pass({"-b", "0", "--activate", "1", img}), 0);
  // On this form the activation is queued ahead of the image, the other way round from --sil,
  // where "act:0" follows it.
  EXPECT_EQ(g_requests, (std::vector<std::string>{"act:1", "all:" + img}));
  EXPECT_EQ(std::string(FileName), img);
  EXPECT_EQ(bUpdateOptionROM, 1);

  // Two files on one line are kept apart: the image goes into the request and the settings file
  // into g_FlashVersionCfgFileName, the buffer the template form uses too.
  EXPECT_EQ(pass({"-b", "0", img, "-gnvl", f("g.txt")}), 0);
  EXPECT_EQ(bUpdateGlobalNVRAM, 1);
  EXPECT_EQ(std::string(g_FlashVersionCfgFileName), f("g.txt"));
  EXPECT_EQ(g_requests, std::vector<std::string>{"all:" + img});
}

TEST_F(FlashTest, UtilitiesEntryEndsTheUpdateForms) {
  const std::string img = f("small.bin");
  // An entry with the value 0 is no parse error. The second pass answers 0 and only switches
  // bOptionEnable off, and the entry makes 136 out of that further down.
  utilities(0);
  EXPECT_EQ(pass({"-b", "0", img}), 0);
  EXPECT_EQ(bParseErr, 0);
  EXPECT_EQ(bUpdateOptionROM, 0);
  EXPECT_EQ(bOptionEnable, 0);
  out_->text();
  // Nothing ran: a refusal, never a success.
  EXPECT_EQ(run({"-b", "0", img}), 136);
  EXPECT_THAT(out_->text(), HasSubstr("Option is currently disabled!"));

  // With the entry missing, the second pass itself refuses the update with 136, unlike the entry
  // that is present and 0.
  utilities(-1);
  EXPECT_EQ(pass({"-b", "0", img}), 136);
  EXPECT_EQ(bUpdateOptionROM, 0);
  EXPECT_EQ(bOptionEnable, 0);
  // The save and template forms do not ask.
  EXPECT_EQ(pass({"-b", "0", "save", "x"}), 0);
  EXPECT_EQ(bOptionEnable, 1);
}

TEST_F(FlashTest, TableVersionAndDumpCommands) {
  // An update keeps the file name as typed, while a save always ends in ".dat": "t" and "t.x" both
  // become "t.dat". Only a dot in the last part of the path counts as an extension. For -fwdump,
  // "--type txt" selects the same operation 44 as no type at all, and "raw" selects 43. The -sd
  // refusals still show 26, so the operation is set before the words after it are checked.
  expect_cases(
      {
          {{"-u", "0", "/version"}, 0, "", 50, nullptr},
          {{"-u", "0", "t.bin"}, 0, "", 7, "t.bin"},
          {{"-u", "0", "save", "t"}, 0, "", 6, "t.dat"},
          {{"-u", "0", "debug", "t.x"}, 0, "", 999, "t.dat"},
          {{"-u", "all", "save", "t"}, 130, "Please specify the HBA instance or WWPN number!", -1, nullptr},
          {{"-u", "0", "load", "t"}, 137, "Unrecognized command line option!", -1, nullptr},
          {{"-u", "0", "a", "b", "c"}, 135, "Unrecognized command line option!", -1, nullptr},
          {{"-u", "0"}, 134, "Option requires additional input(s)!", -1, nullptr},
          {{"-sp", "0", "/version"}, 0, "", 49, nullptr},
          {{"-sp", "all", "s.bin"}, 0, "", 4, "s.bin"},
          {{"-sp", "0", "save", "s.bin"}, 0, "", 5, "s.dat"},
          // A '.' in a folder's name is no extension: the file stays in the
          // folder the user named.
          {{"-sp", "0", "save", "w/my.dir/s"}, 0, "", 5, "w/my.dir/s.dat"},
          {{"-u", "0", "save", "w/my.dir/t"}, 0, "", 6, "w/my.dir/t.dat"},
          {{"-pcl", "0", "save", "w/my.dir/p.bin"}, 0, "", 138, "w/my.dir/p.dat"},
          {{"-pcl", "0", "/version"}, 0, "", 135, nullptr},
          {{"-pcl", "0", "p.dat"}, 0, "", 137, "p.dat"},
          {{"-pcl", "0", "save", "p.bin"}, 0, "", 138, "p.dat"},
          {{"-pcl", "0", "keep", "p.bin"}, 137, "Unrecognized command line option!", -1, nullptr},
          {{"-mbiv", "0"}, 0, "", 47, nullptr},
          {{"-mbiv", "0", "--ffv"}, 0, "", 144, nullptr},
          {{"-mbiv", "0", "/crbinit"}, 0, "", 122, nullptr},
          {{"-mbiv", "0", "--info"}, 0, "", 134, nullptr},
          {{"-mbiv", "0", "--rec"}, 0, "", 146, nullptr},
          {{"-mbiv", "0", "--mbi"}, 0, "", 46, nullptr},
          {{"-mbiv", "0", "image.bin"}, 0, "", 48, "image.bin"},
          {{"-mbiv", "0", "a", "b"}, 135, "Unrecognized command line option!", -1, nullptr},
          {{"-mbiv", "all"}, 130, "Please specify the HBA instance or WWPN number!", -1, nullptr},
          {{"-mbiv"}, 134, "Option requires additional input(s)!", -1, nullptr},
          {{"-fwdump", "0", "d.bin"}, 0, "", 44, "d.bin"},
          {{"-fwdump", "0", "d.bin", "--type", "txt"}, 0, "", 44, "d.bin"},
          {{"-fwdump", "0", "d.bin", "/type", "raw"}, 0, "", 43, "d.bin"},
          {{"-fwdump", "0", "d.bin", "--type", "xml"}, 135, "Unrecognized command line option 'd.bin'!", -1, nullptr},
          {{"-fwdump", "all", "d.bin"}, 135, "Unrecognized command line option 'd.bin'!", -1, nullptr},
          {{"-fwdump", "0", "d.bin", "x"}, 135, "Unrecognized command line option 'd.bin'!", -1, nullptr},
          {{"-trace", "0", "t.bin"}, 0, "", 51, "t.bin"},
          {{"-fcetrace", "0", "a", "b"}, 135, "Unrecognized command line option 'a'!", -1, nullptr},
          {{"-trace", "0"}, 134, "Option requires additional input(s)!", -1, nullptr},
          {{"-sd"}, 0, "", 26, nullptr},
          {{"-sd", "0", "1"}, 135, "Unrecognized command line option!", 26, nullptr},
          {{"-sd", "zz"}, 135, "Unrecognized command line option 'zz'!", 26, nullptr},
      });
  pass({"-sd"});
  // Without a port, -sd means all adapters.
  EXPECT_EQ(bAllHBA, 1);
  EXPECT_EQ(bSerdesParams, 1);
  pass({"-sp", "0", "s.bin"});
  // An update queues its region with the file and the save form below queues the region alone,
  // because the save's name is a target and not an image to read.
  EXPECT_EQ(g_requests, std::vector<std::string>{"sp:s.bin"});
  pass({"-sp", "0", "save", "s.bin"});
  EXPECT_EQ(g_requests, std::vector<std::string>{"sp:"});

  install_file("tfcli.properties", "node.hba.utility.fwtable.enable=0\n");
  EXPECT_EQ(pass({"-u", "0", "/version"}), 136);
  // The command is recognised and its group flag set even though the preference is off. The
  // operation stays at -1, so no row has been chosen.
  EXPECT_EQ(bOptRomFwPreloadParams, 1);
  EXPECT_EQ(bOptionEnable, 0);
  EXPECT_EQ(g_CmdOperation, -1);
}

TEST_F(FlashTest, ManufacturingWords) {
  // Sub-options are taken in either case and with "--" or "/", but not with a single dash. Each
  // has its own number of words: --dre takes no file, so one word more is refused, while --rfl and
  // --rfd take a region number and then a file.
  expect_cases(
               {
                   {{"-zmfgoem", "0", "--nvl", "nv.dat"}, 0, "", 52, "nv.dat"},
                   {{"/ZMFGOEM", "all", "/NVL", "nv.dat"}, 0, "", 52, "nv.dat"},
                   {{"-zmfgoem", "0", "--dre"}, 0, "", 70, ""},
                   {{"-zmfgoem", "0", "--dre", "x"}, 135, "Unrecognized command line option '--dre'!", -1, nullptr},
                   {{"-zmfgoem", "0", "--nvl"}, 135, "Unrecognized command line option '--nvl'!", -1, nullptr},
                   {{"-zmfgoem", "0", "--rfl", "0x2A", "img.bin"}, 0, "", 200, "img.bin"},
                   {{"-zmfgoem", "0", "/rfd", "17", "r.bin"}, 0, "", 99, "r.bin"},
                   {{"-zmfgoem", "0", "--fbs", "b.bin"}, 0, "", 96, "b.bin"},
                   {{"-zmfgoem", "0", "--xyz", "a", "b"}, 0, "", -1, ""},
                   {{"-zmfgoem", "300", "--nvl", "f"}, 135, "Unrecognized command line option '--nvl'!", -1, nullptr},
                   {{"-zmfgoem", "0"}, 134, "Option requires additional input(s)!", -1, nullptr},
                   {{"-zmfgoem", "0", "--nvl", "a", "b", "c"}, 135, "Unrecognized command line option '--nvl'!", -1,
                    nullptr},
                   // A sub-option word is only taken whole.
                   {{"-zmfgoem", "0", "-nvl", "f"}, 135, "Unrecognized command line option '-nvl'!", -1, nullptr},
               });
  pass({"/ZMFGOEM", "all", "/NVL", "nv.dat"});
  EXPECT_EQ(bAllHBA, 1);
  pass({"-zmfgoem", "0", "--xyz", "a", "b"});
  // An unknown sub-option followed by two words passes the parse with 0 but chooses no operation;
  // the cleared flag is what records that it cannot run.
  EXPECT_EQ(bOptionEnable, 0);
  EXPECT_EQ(bZMFGUpdate, 1);

  // Pairs a line with what its parse leaves in the queue for the dispatch. A typed region stays as
  // written, "0x2A", and sub-options with a fixed region queue it in hex: --fbs gives 0xBA, which
  // queued_region() reads as 186, the number in the "save(port,186,b)" of the dispatch test.
  struct Queued {
    std::vector<std::string> words;
    std::vector<std::string> requests;
  } queued[] = {
      {{"-zmfgoem", "0", "--rfl", "0x2A", "img.bin"}, {"region:0x2A"}},
      {{"-zmfgoem", "0", "--fbs", "b.bin"}, {"region:0xBA"}},
      {{"-zmfgoem", "0", "--fcs", "b.bin"}, {"region:0xA6"}},
      {{"-zmfgoem", "0", "--efd", "b.bin"}, {"region:0xFF"}},
      {{"-zmfgoem", "0", "--brc"}, {"bios:"}},
      {{"-zmfgoem", "0", "--sil", "i.bin"}, {"all:i.bin"}},
      // The default configuration is written from the file alone: nothing
      // would take a request off the queue.
      {{"-zmfgoem", "0", "--ldc", "d.bin"}, {}},
      {{"-zmfgoem", "0", "--nvs", "n.bin"}, {}},
  };
  for (const Queued& q : queued) {
    // The queue is emptied at the start of each pass, so an empty list in a row means that this
    // line queued nothing.
    pass(q.words);
    EXPECT_EQ(g_requests, q.requests) << q.words[2];
  }
}

TEST_F(FlashTest, DispatchFlashRegionRows) {
  // Port 1 exists and port 5 does not, so the rows with 5 end in 8 and reach no routine. In the
  // mfg calls the last number is the family chosen by the options in front: 0 with none, 2 for
  // -k7x, 3 for -drt with -bch, 5 for -t6 with -cdr, 6 for -cdr alone and 7 for -drt alone. The
  // -pcl updates carry 7 without any such option.
  struct Case {
    std::vector<std::string> words;
    int result;
    // The complete list of calls in order. An empty one means that the line was turned down before
    // any recorded routine was reached.
    std::vector<std::string> calls;
  } cases[] = {
      {{"-u", "all", "t.bin"}, 0, {"fw_all(19,t.bin)"}},
      {{"-u", "1", "t.bin"}, 0, {"fw(port,t.bin)"}},
      {{"-u", "1", "save", "t"}, 0, {"fw_save(port,t.dat)"}},
      {{"-u", "5", "/version"}, 8, {}},
      {{"-sp", "all", "s.bin"}, 0, {"sp_all(s.bin)"}},
      {{"-sp", "1", "/version"}, 0, {"sp_version(port)"}},
      {{"-sp", "1", "save", "s"}, 0, {"sp_save(port,s.dat)"}},
      {{"-mbiv", "1"}, 0, {"mbi(port)"}},
      {{"-mbiv", "1", "--mbi"}, 0, {"memo(port,2)"}},
      {{"-mbiv", "1", "--ffv"}, 0, {"memo(port,1)"}},
      {{"-mbiv", "1", "--rec"}, 0, {"memo(port,0)"}},
      {{"-mbiv", "1", "--crbinit"}, 0, {"crbinit(port)"}},
      {{"-mbiv", "1", "--info"}, 0, {"status(port)"}},
      {{"-mbiv", "1", "image.bin"}, 0, {"mbi_file(image.bin)"}},
      // Only the file is read, but the port must exist.
      {{"-mbiv", "5", "image.bin"}, 8, {}},
      {{"-pcl", "all", "p.dat"}, 0, {"pep_all(p.dat,7)"}},
      {{"-pcl", "1", "p.dat"}, 0, {"pep(port,p.dat,0,7)"}},
      {{"-pcl", "1", "/version"}, 0, {"pep_version(port)"}},
      {{"-pcl", "all", "/version"}, 136, {}},
      {{"-pcl", "1", "save", "p"}, 136, {}},
      {{"-zmfgoem", "1", "--nvl", "nv.dat"}, 0, {"mfg(52,port,nv.dat,0)"}},
      {{"-drt", "-zmfgoem", "all", "--nvs", "nv.dat"}, 0, {"mfg_all(80,nv.dat,7)"}},
      {{"-k7x", "-zmfgoem", "1", "--fcl", "f.dat"}, 0, {"mfg(56,port,f.dat,2)"}},
      {{"-drt", "-bch", "-zmfgoem", "1", "--dre"}, 0, {"mfg(70,port,,3)"}},
      {{"-t6", "-cdr", "-zmfgoem", "1", "--rsl", "r"}, 0, {"mfg(58,port,r,5)"}},
      {{"-cdr", "-zmfgoem", "1", "--pol", "r"}, 0, {"mfg(76,port,r,6)"}},
      {{"-zmfgoem", "5", "--nvl", "nv.dat"}, 8, {}},
      {{"-zmfgoem", "all", "--sil", "i.bin"}, 0, {"sil_all(i.bin,0,all:i.bin;act:0;)", "free"}},
      {{"-zmfgoem", "1", "--sil", "i.bin"}, 0, {"sil(port,i.bin,0)", "free"}},
      {{"-zmfgoem", "1", "--brc"}, 0, {"fix(port)", "free"}},
      {{"-zmfgoem", "all", "--brc"}, 0, {"fix_all()", "free"}},
      {{"-zmfgoem", "1", "--fbs", "b"}, 0, {"save(port,186,b)", "free"}},
      {{"-zmfgoem", "all", "--efd", "b"}, 0, {"save_all(255,b)", "free"}},
      {{"-zmfgoem", "all", "--rfd", "17", "b"}, 0, {"save_all(17,b)", "free"}},
      {{"-drt", "-zmfgoem", "all", "--rfl", "0x2A", "img"}, 0, {"region_all(42,img,7)", "free"}},
      {{"-zmfgoem", "1", "--rfl", "0x2A", "img"}, 0, {"region(port,42,img)", "free"}},
      // Nothing builds the control block, verifies or saves the NVRAM region
      // yet: those forms are reported as disabled, not as passed.
      {{"-zmfgoem", "1", "--ifc"}, 136, {}},
      {{"-zmfgoem", "1", "--nvc", "n"}, 136, {}},
      {{"-zmfgoem", "all", "--fac", "n"}, 136, {}},
      {{"-zmfgoem", "1", "--nvfs", "n"}, 136, {}},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& w : c.words) name += w + " ";
    EXPECT_EQ(dispatch(c.words), c.result) << name;
    // Order counts in this comparison, so "free" has to follow the update or save and must occur
    // exactly once.
    EXPECT_EQ(g_seen, c.calls) << name;
  }
  // The activation request is gone after the image write.
  dispatch({"-zmfgoem", "1", "--sil", "i.bin"});
  EXPECT_TRUE(g_requests.empty());

  // Failures of the all-adapters forms reach the exit code.
  g_answer = 5;
  // rec() now answers 5, and that same number must come out of the entry, for all adapters as well
  // as for one port.
  EXPECT_EQ(dispatch({"-zmfgoem", "all", "--brc"}), 5);
  EXPECT_EQ(dispatch({"-zmfgoem", "all", "--fcs", "b"}), 5);
  EXPECT_EQ(dispatch({"-zmfgoem", "1", "--fbs", "b"}), 5);
  // Back to success, so that the 136 expected below cannot be mixed up with a failure of the
  // engine.
  g_answer = 0;

  // The forms without an action answer 136 and say so.
  for (const std::vector<std::string>& words : {std::vector<std::string>{"-pcl", "all", "/version"},
                                                {"-pcl", "1", "save", "p"},
                                                {"-zmfgoem", "1", "--ifc"},
                                                {"-zmfgoem", "1", "--cac", "n"}}) {
    // Remembers how much was printed, since the same message is already in the output from earlier
    // rows.
    const std::size_t shown = out_->text().size();
    EXPECT_EQ(dispatch(words), 136) << words[0] << " " << words[2];
    EXPECT_THAT(out_->text().substr(shown), HasSubstr("Option is currently disabled!")) << words[0] << " " << words[2];
  }
}

TEST_F(FlashTest, DispatchWithoutAPort) {
  // Save and version forms of "all" run the one-port branch with no port.
  for (int code : {6, 50}) {
    // The request is built by hand because a typed "-u all save t" is refused with 130 and would
    // never get this far.
    InitializeParameters();
    // This flag selects the group of the -u command; the operation code then picks the row inside
    // it.
    bOptRomFwPreloadParams = 1;
    bAllHBA = 1;
    g_CmdOperation = code;
    // Only code 6 uses the name, as the expected texts show; setting it for both keeps the loop
    // simple.
    std::strcpy(FileName, "t.dat");
    g_seen.clear();
    EXPECT_EQ(ProcessArg(), 0) << code;
    EXPECT_EQ(g_seen, std::vector<std::string>{code == 6 ? "fw_save(null,t.dat)" : "fw_version(null)"});
  }
  // Codes no row serves.
  struct Case {
    // Points to the global that selects the command group, so each row can switch on its own group
    // after the reset has cleared them all.
    int* flag;
    int code;
    const char* text;
  } cases[] = {
      {&bOptRomFwPreloadParams, 999, "Option is currently disabled!"},
      {&bOptRomSerdesParams, 1, "Option is unsupported with selected HBA!"},
      {&bPepCfg, 1, "Option is currently disabled!"},
      {&bZMFGUpdate, 79, "Option is currently disabled!"},
  };
  for (const Case& c : cases) {
    InitializeParameters();
    *c.flag = 1;
    // Names the port that exists, so the refusal comes from the unknown code and not from a
    // missing adapter, which would give 8.
    bSearchByDevNumber = 1;
    deviceNumber = 1;
    g_CmdOperation = c.code;
    const std::size_t before = out_->text().size();
    // The result is the same for all four groups; only the text differs, with the serdes group
    // calling the request unsupported and the others disabled.
    EXPECT_EQ(ProcessArg(), 136) << c.code;
    EXPECT_EQ(out_->text().substr(before), std::string(c.text) + "\n") << c.code;
  }
  InitializeParameters();
  // An unknown code in this group ends in 134, not in the 136 of the groups above, so it stands
  // outside the table.
  bGetMBIVesionInfo = 1;
  bSearchByDevNumber = 1;
  deviceNumber = 1;
  g_CmdOperation = 1;
  EXPECT_EQ(ProcessArg(), 134);

  // A queued region request that never came.
  InitializeParameters();
  bZMFGUpdate = 1;
  bAllHBA = 1;
  // 96 is the code of --fbs, whose parse would have queued "region:0xBA". With the queue left
  // empty, queued_region() answers -1.
  g_CmdOperation = 96;
  g_requests.clear();
  g_seen.clear();
  EXPECT_EQ(ProcessArg(), 136);
  // No save is tried without a region, yet the queue is released on this path too.
  EXPECT_EQ(g_seen, std::vector<std::string>{"free"});
}

}  // namespace
}  // namespace clitest
