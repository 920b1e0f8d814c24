// The host configuration commands as command lines on the simulated host of
// six ports: the save's file (private, well formed, every port even after a
// gap, failures that are not success), the import's order of parameter sets
// and saves, its destinations and refusals, and the restore's arguments.
#include <expat.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cl_stats_fixture.h"
#include "diag/hostcfg/hostcfg.h"
#include "diag/hostcfg/hostcfg_import.h"
#include "scripted_console.h"
#include "support/tcix_log.h"
#include "tempdir.h"
#include "unsafe_targets.h"
#include "zvsim/iscsi.h"
#include "zvsim/iscsi_blocks.h"
#include "zv/runner.h"
#include "zvsim/iscsi_sessions.h"

namespace clhostcfg_cases {

using clcmd::count;
using clcmd::joined;
using clcmd::line;

// Start tags named `element` in a file the XML parser reads to its end; -1
// when it does not parse.
int elements(const std::string& xml, const std::string& element) {
  struct State {
    std::string name;
    int n = 0;
  } s{element};
  XML_Parser p = XML_ParserCreate(nullptr);
  XML_SetUserData(p, &s);
  XML_SetStartElementHandler(p, [](void* u, const XML_Char* name, const XML_Char**) {
    auto* st = static_cast<State*>(u);
    if (st->name == name) ++st->n;
  });
  const bool ok = XML_Parse(p, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(p);
  return ok ? s.n : -1;
}

unsigned mode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
}

class ClHostcfgLines : public clcmd::Lines {
 protected:
  void SetUp() override {
    Lines::SetUp();
    load_standard();
    for (int i = 0; i < 7; ++i) saved_apply_[i] = Parameters[i].apply;
  }
  void TearDown() override {
    for (int i = 0; i < 7; ++i) {
      Parameters[i].apply = saved_apply_[i];
      Parameters[i].chosen = 0;
    }
    Lines::TearDown();
  }
  // A file the save wrote from this host.
  std::string saved_host() {
    const std::string path = dir_.file("host.xml");
    std::string out;
    EXPECT_EQ(line({"-save", path}, &out), 0) << out;
    return path;
  }
  int (*saved_apply_[7])(hbaEntry_t*, hbaEntry_t*, hbaImportNetOpts_t*) = {};
};

TEST_F(ClHostcfgLines, SaveWritesAPrivateFileWithEveryPort) {
  const std::string path = dir_.file("host.xml");
  zvtest::write_file(path, "an older file anyone could read, longer than nothing");
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  std::string out;
  EXPECT_EQ(line({"-save", path}, &out), 0);
  EXPECT_EQ(out, "Successfully saved Host info to file " + path + ".\n");
  // It carries every CHAP secret.
  EXPECT_EQ(mode_of(path), 0600u);
  const std::string xml = zvtest::read_file(path);
  EXPECT_EQ(elements(xml, "Host"), 1);
  EXPECT_EQ(elements(xml, "hba"), 6);
  EXPECT_EQ(elements(xml, "port"), 6);
  for (int slot = 0; slot < 6; ++slot)
    EXPECT_EQ(count(xml, "End HBA No. " + std::to_string(slot) + " "), 1) << slot;
  EXPECT_EQ(xml.find("an older file"), std::string::npos);
}

// An 8-bit character set in force for the character classes while it
// lives, made from the system's locale sources into a folder of its own.
class EightBitLocale {
 public:
  explicit EightBitLocale(const std::string& dir) {
    const std::string made = dir + "/C.ISO-8859-1";
    std::string out;
    const int rc = zv::run_command({"localedef", "-i", "C", "-f", "ISO-8859-1", "--no-archive", made}, &out);
    EXPECT_EQ(rc, 0) << out;
    locpath_.emplace("LOCPATH", dir);
    ok_ = std::setlocale(LC_CTYPE, "C.ISO-8859-1") != nullptr && std::isprint(0xE9) != 0;
    EXPECT_TRUE(ok_) << "an 8-bit locale could not be put in force";
  }
  ~EightBitLocale() { std::setlocale(LC_CTYPE, "C"); }
  bool ok() const { return ok_; }

 private:
  std::optional<zvsim::fixtures::ScopedEnv> locpath_;
  bool ok_ = false;
};

TEST_F(ClHostcfgLines, AHighByteInAValueIsWrittenAsAReferenceInAnyLocale) {
  // "caf\xe9" reads as printable in an 8-bit locale, but the file is read
  // as UTF-8, where a lone 0xE9 is no character: the byte goes out as a
  // reference to its value.
  hbaEntry_t* hba = HBA_hbaTable[0];
  ASSERT_NE(hba->hbaParms, nullptr);
  char* alias = hba->hbaParms->params.Alias;
  std::memset(alias, 0, sizeof hba->hbaParms->params.Alias);
  std::memcpy(alias, "caf\xe9", 4);
  const std::string path = dir_.file("high.xml");
  std::string out;
  int rc = -1;
  {
    EightBitLocale latin(dir_.path());
    ASSERT_TRUE(latin.ok());
    rc = line({"-save", path}, &out);
  }
  EXPECT_EQ(rc, 0) << out;
  const std::string xml = zvtest::read_file(path);
  EXPECT_EQ(xml.find('\xe9'), std::string::npos);
  EXPECT_EQ(elements(xml, "hba"), 6);
  EXPECT_NE(xml.find("<sAlias>caf&#xE9;</sAlias>"), std::string::npos) << xml;
}

// A control character XML cannot carry fails the save, which says so; the
// file is not written.
TEST_F(ClHostcfgLines, AValueTheFileCannotKeepFailsTheSave) {
  char* alias = HBA_hbaTable[0]->hbaParms->params.Alias;
  std::memset(alias, 0, sizeof HBA_hbaTable[0]->hbaParms->params.Alias);
  std::memcpy(alias, "bell\x07", 5);
  const std::string path = dir_.file("bell.xml");
  std::string out;
  EXPECT_EQ(line({"-save", path}, &out), 125) << out;
  EXPECT_NE(out.find("The value of Alias holds a control character the file cannot keep.\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("Failed to save Host info to file " + path + ".\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Successfully"), std::string::npos) << out;
  EXPECT_EQ(::access(path.c_str(), F_OK), -1);
}

TEST_F(ClHostcfgLines, SaveGoesPastAnEmptySlot) {
  hbaEntry_t* first = HBA_hbaTable[0];
  HBA_hbaTable[0] = nullptr;
  const std::string path = dir_.file("gap.xml");
  std::string out;
  const int rc = line({"-save", path}, &out);
  HBA_hbaTable[0] = first;
  EXPECT_EQ(rc, 0) << out;
  const std::string xml = zvtest::read_file(path);
  EXPECT_EQ(elements(xml, "hba"), 5);
  EXPECT_EQ(count(xml, "End HBA No. 0 "), 0);
  EXPECT_EQ(count(xml, "End HBA No. 1 "), 1);
  EXPECT_EQ(count(xml, "End HBA No. 5 "), 1);
}

TEST_F(ClHostcfgLines, SaveFailuresAreNotSuccess) {
  struct Case {
    std::vector<std::string> words;
    int rc;
    std::string output;
  } cases[] = {
      {{"-save"}, 100, "Usage: -save <file>\n"},
      {{"-save", "a", "b"}, 100, "Usage: -save <file>\n"},
      {{"-save", dir_.file("no/such/dir/f")}, 110,
       "Unable to open " + dir_.file("no/such/dir/f") + " for writing.\nFailed to save Host info to file " +
           dir_.file("no/such/dir/f") + ".\n"},
      // A device is no file to replace.
      {{"-save", "/dev/full"}, 110,
       "Unable to open /dev/full for writing.\nFailed to save Host info to file /dev/full.\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(line(c.words, &out), c.rc) << joined(c.words);
    EXPECT_EQ(out, c.output) << joined(c.words);
  }
}

// A host file holds the whole host: a host without ports, or one whose port
// the load could not read (said on standard error as it is left out), gets
// no file and no word of success.
TEST_F(ClHostcfgLines, SaveFailsWhenThePortsAreNotAllThere) {
  struct Case {
    const char* what;
    bool no_ports;  // else the third port's read fails once at load
    int rc;
    const char* says;
  } cases[] = {
      {"no iSCSI port", true, 172, "No HBAs Detected in system\n"},
      {"a port that could not be read", false, 102, "1 iSCSI port(s) could not be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HBA_cleanHBATable();
    zvsim::IscsiDriver::reset_faults();
    if (c.no_ports) {
      use(porttabletest::fx::HostDescription{});
    } else {
      use_standard_host();
      zvsim::IscsiDriver::set_fault(0x00, 1, {.after = 2, .status = 9, .times = 1});
    }
    const std::string load_errors = tcixtest::capture([&] { HBA_initHBATable(); }).err;
    if (!c.no_ports) {
      EXPECT_NE(load_errors.find("could not be read (0x"), std::string::npos) << load_errors;
      EXPECT_NE(load_errors.find("and is left out.\n"), std::string::npos) << load_errors;
    }
    const std::string path = dir_.file("partial.xml");
    std::string out;
    std::string err;
    EXPECT_EQ(line({"-save", path}, &out, &err), c.rc) << out << err;
    EXPECT_NE((out + err).find(c.says), std::string::npos) << out << err;
    EXPECT_EQ((out + err).find("Successfully"), std::string::npos) << out << err;
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
  }
  zvsim::IscsiDriver::reset_faults();
}

// The command line's save and the menu's are one: each replaces the file
// whole or leaves it, and what it names, as it was.
TEST_F(ClHostcfgLines, SaveReplacesTheFileWholeOrLeavesItAlone) {
  const std::function<int(const std::string&)> callers[] = {
      [](const std::string& path) { return line({"-save", path}); },
      [](const std::string& path) {
        int rc = -1;
        tcixtest::capture([&] { rc = hbaImport_SaveHostToFile_Implementation(path.c_str()); });
        return rc;
      },
  };
  for (const auto& save : callers)
    unsafe_targets::expect_whole_or_untouched(save, {110, 125}, 0600,
                                              [](const std::string& xml) { return elements(xml, "hba") == 6; });
}

// Each set applied shows as a line of its own among the trace lines of the
// port saves.
template <int Set>
int record(hbaEntry_t*, hbaEntry_t*, hbaImportNetOpts_t*) {
  TCIX_LOG(TCIX_LVL_INFO, "apply %c\n", "HNIFCTB"[Set]);
  return TCIX_OK;
}

int (*const kRecorders[7])(hbaEntry_t*, hbaEntry_t*, hbaImportNetOpts_t*) = {
    record<0>, record<1>, record<2>, record<3>, record<4>, record<5>, record<6>};

// The sets applied and the port saves (S), in the order they happened. The
// simulated ports have no address yet, so a save ends at its address check.
std::string steps_of(const std::string& out) {
  const std::string kSaved = "HBA_SaveHBASettings: Save port for Non interactive mode..";
  std::string steps;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t nl = out.find('\n', at);
    if (nl == std::string::npos) nl = out.size();
    const std::string l = out.substr(at, nl - at);
    if (l.size() == 7 && l.rfind("apply ", 0) == 0) steps += l[6];
    if (l.find(kSaved) != std::string::npos) steps += 'S';
    at = nl + 1;
  }
  return steps;
}

class ClHostcfgImport : public ClHostcfgLines {
 protected:
  void SetUp() override {
    ClHostcfgLines::SetUp();
    // The import ends with a save, which a port without an address in use
    // refuses: every port runs IPv4 by DHCP.
    for (const char* fn : {"ZVA0000001/0", "ZVA0000001/1", "ZVB0000002/0", "ZVB0000002/1", "ZVG0000003/0",
                           "ZVG0000003/1"})
      zvsim::IscsiSessions::set_ram_initfw(
          fn, zvsim::fixtures::ControlBlock().ip_options(0x8000).tcp_options(0x0200).bytes());
    HBA_cleanHBATable();
    ASSERT_EQ(load(), 0);
    file_ = saved_host();
    for (int i = 0; i < 7; ++i) Parameters[i].apply = kRecorders[i];
    cfg_get_trace_cfg_values()->trace_level.value = TCIX_LVL_TRACE;
  }
  std::string file_;
};

// Values beyond ASCII, as a user types them in UTF-8, come back from the
// file a save wrote: the adapter's alias and a CHAP entry's name.
TEST_F(ClHostcfgImport, ValuesBeyondAsciiComeBackThroughTheFile) {
  for (int i = 0; i < 7; ++i) Parameters[i].apply = saved_apply_[i];
  std::string out;
  ASSERT_EQ(line({"-nh", "0", "HBAALIAS", "caf\xc3\xa9-01"}, &out), 0) << out;
  ASSERT_EQ(line({"-addchap", "0", "us\xc3\xa9r1", "user1-secret-1"}, &out), 0) << out;
  const std::string file = saved_host();
  const std::string xml = zvtest::read_file(file);
  EXPECT_NE(xml.find("<sAlias>caf&#xC3;&#xA9;-01</sAlias>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<sChapName>us&#xC3;&#xA9;r1</sChapName>"), std::string::npos) << xml;
  // Both changed on the adapter, then imported back.
  ASSERT_EQ(line({"-nh", "0", "HBAALIAS", "other"}, &out), 0) << out;
  ASSERT_EQ(line({"-delchap", "0", "1"}, &out), 0) << out;
  EXPECT_EQ(line({"-import", "0", "0", "HC", file}, &out), 0) << out;
  HBA_cleanHBATable();
  ASSERT_EQ(load(), 0);
  EXPECT_STREQ(HBA_getHBA(0)->hbaParms->params.Alias, "caf\xc3\xa9-01");
  ASSERT_EQ(line({"-dspchap", "0"}, &out), 0) << out;
  EXPECT_NE(out.find("Name: us\xc3\xa9r1\n"), std::string::npos) << out;
}

// The sets run in table order; the port is saved after the sets up to the
// CHAP table when one of them ran, so the target set never runs over a
// port whose settings were refused, and once more at the end.
TEST_F(ClHostcfgImport, SetsRunInTableOrderWithASaveBeforeTheTargetSet) {
  struct Case {
    const char* letters;
    const char* steps;
  } cases[] = {
      {"TB", "TBS"},
      {"BT", "TBS"},
      {"CI", "ICSS"},
      {"FH", "HFSS"},
      {"A", "HNIFSCTBS"},
  };
  for (const Case& c : cases) {
    // Each command line starts a process with no set selected.
    for (hbaImportParam_t& p : Parameters) p.chosen = 0;
    std::string out;
    EXPECT_EQ(line({"-import", "0", "0", c.letters, file_}, &out), 0) << c.letters << out;
    EXPECT_EQ(steps_of(out), c.steps) << c.letters;
    EXPECT_NE(out.find("About to import from file hba inst 0 to hba inst 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Successful import from file hba inst 0 to hba inst 0\n"), std::string::npos) << out;
  }
}

// A set answering "target entries not written" (as the target set does when
// the adapter refuses the old entries' removal).
template <int Set>
int refuse(hbaEntry_t*, hbaEntry_t*, hbaImportNetOpts_t*) {
  TCIX_LOG(TCIX_LVL_INFO, "apply %c\n", "HNIFCTB"[Set]);
  return 122;
}

// A failed set ends the port's import with its result: no later set runs
// and no later save.
TEST_F(ClHostcfgImport, AFailedSetEndsTheImportWithItsResultAndNoLaterSave) {
  struct Case {
    const char* letters;
    int failing;
    int (*refusal)(hbaEntry_t*, hbaEntry_t*, hbaImportNetOpts_t*);
    const char* steps;
  } cases[] = {
      {"TB", 5, refuse<5>, "T"},
      {"HT", 0, refuse<0>, "H"},
      {"CT", 5, refuse<5>, "CST"},
      {"A", 3, refuse<3>, "HNIF"},
      {"A", 5, refuse<5>, "HNIFSCT"},
  };
  for (const Case& c : cases) {
    for (hbaImportParam_t& p : Parameters) p.chosen = 0;
    Parameters[c.failing].apply = c.refusal;
    std::string out, err;
    EXPECT_EQ(line({"-import", "0", "0", c.letters, file_}, &out, &err), 122) << c.letters << out;
    EXPECT_EQ(steps_of(out), c.steps) << c.letters;
    EXPECT_NE(err.find("Unsuccessful import from file hba inst 0 to hba inst 0\n"), std::string::npos) << err;
    EXPECT_EQ(out.find("Successful import"), std::string::npos) << out;
    Parameters[c.failing].apply = kRecorders[c.failing];
  }
}

// The target set refusing only on the port of instance 0.
int refuse_on_first_port(hbaEntry_t* dst, hbaEntry_t*, hbaImportNetOpts_t*) {
  TCIX_LOG(TCIX_LVL_INFO, "apply T\n");
  return dst->tableInst == 0 ? 122 : TCIX_OK;
}

// The menu's import keeps the same rules: each port is saved before its
// target set and at the end, a failing set ends its import, and the first
// failure is the result although a later port succeeded.
TEST_F(ClHostcfgImport, TheMenuImportSavesInTableOrderAndAnswersTheFirstFailure) {
  Parameters[5].apply = refuse_on_first_port;
  zvtest::ScriptedConsole console(file_ + "\n1\n2\n1,2\ny\nn\nn\nn\nn\ny\nn\n");
  int rc = -1;
  const auto captured = tcixtest::capture([&] { rc = hbaImport_ImportAndUserInput(); });
  const std::string out = console.output() + captured.out;
  EXPECT_EQ(rc, 122) << out << captured.err;
  EXPECT_EQ(steps_of(out), "HSTHSTS") << out;
}

// The target set removes the port's old targets from the adapter as it
// applies: when the port's import fails, the menu's import says what that
// left on the adapter as the command line's does, naming the port as the
// menu numbers it.
TEST_F(ClHostcfgImport, BothImportsSayWhatAFailedImportLeftOfTheOldTargets) {
  const std::string kMayHave = "The import may have removed some old targets of hba inst ";
  const std::string kRemoved = "The import removed the old targets of hba inst ";
  struct Case {
    const char* what;
    int failing;  // the set that refuses, -1 none
    int (*refusal)(hbaEntry_t*, hbaEntry_t*, hbaImportNetOpts_t*);
    std::string note;  // "" when neither is said
  } cases[] = {
      {"the target set fails", 5, refuse<5>, kMayHave},
      {"a set after it fails", 6, refuse<6>, kRemoved},
      {"a set before it fails", 3, refuse<3>, ""},
      {"nothing fails", -1, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.failing >= 0) Parameters[c.failing].apply = c.refusal;
    for (hbaImportParam_t& p : Parameters) p.chosen = 0;
    std::string out, err;
    line({"-import", "0", "0", "FTB", file_}, &out, &err);
    // The menu: the first record, the first port by list, Firmware, Target
    // and Boot Settings.
    zvtest::ScriptedConsole console(file_ + "\n1\n2\n1\nn\nn\nn\ny\nn\ny\ny\n");
    int rc = -1;
    const auto menu = tcixtest::capture([&] { rc = hbaImport_ImportAndUserInput(); });
    EXPECT_EQ(rc, c.failing >= 0 ? 122 : 0) << console.output() << menu.out << menu.err;
    for (const auto& [said, port] : {std::pair{err, "0"}, std::pair{menu.err, "1"}}) {
      for (const std::string& note : {kMayHave, kRemoved}) {
        const std::string whole = note + port + " from the adapter" + (note == kRemoved ? " before it failed" : "") + ".\n";
        EXPECT_EQ(said.find(whole) != std::string::npos, note == c.note) << whole << said;
      }
    }
    if (c.failing >= 0) Parameters[c.failing].apply = kRecorders[c.failing];
  }
}

// A save the port refuses after the sets up to the CHAP table ends the
// port's import there: the target set, which removes the port's old targets
// from the adapter, never runs, on the command line as in the menu.
TEST_F(ClHostcfgImport, ARefusedSaveKeepsThePortsOldTargets) {
  for (int i = 0; i < 7; ++i) Parameters[i].apply = saved_apply_[i];
  const std::string kFunction = "ZVB0000002/0";  // the port of slot 1
  for (std::uint32_t id = 0; id < 3; ++id)
    zvsim::IscsiSessions::set_entry(kFunction, id, cltest::numbered_target(static_cast<int>(id)), 4);
  HBA_cleanHBATable();
  ASSERT_EQ(load(), 0);
  // The file's record of slot 1 asks for ZIO mode with a count of 0, which
  // the save refuses.
  INITFWISCSI& image = HBA_getHBA(1)->IFW->IFW_image;
  image.FWOptions = static_cast<std::uint16_t>(image.FWOptions | 0x4000);
  image.ZIO = 0;
  const std::string file = saved_host();
  std::vector<std::vector<std::uint8_t>> held;
  for (std::uint32_t id = 0; id < 3; ++id) held.push_back(zvsim::IscsiSessions::entry(kFunction, id));
  const std::function<int(std::string*)> imports[] = {
      [&](std::string* said) {
        std::string out, err;
        const int rc = line({"-import", "1", "1", "FT", file}, &out, &err);
        *said = out + err;
        return rc;
      },
      // The menu: the second record, the current port, Firmware and Target
      // Settings.
      [&](std::string* said) {
        HBA_cleanHBATable();
        EXPECT_EQ(load(), 0);
        HBA_setCurrentInstance(1);
        zvtest::ScriptedConsole console(file + "\n2\n3\nn\nn\nn\ny\nn\ny\nn\n");
        int rc = -1;
        const auto captured = tcixtest::capture([&] { rc = hbaImport_ImportAndUserInput(); });
        *said = console.output() + captured.out + captured.err;
        return rc;
      },
  };
  for (const auto& import : imports) {
    std::string said;
    EXPECT_EQ(import(&said), 100) << said;
    EXPECT_NE(said.find("If ZIO mode is enabled, the ZIO count must be valid (2 - 16).\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("removed"), std::string::npos) << said;
    for (std::uint32_t id = 0; id < 3; ++id) EXPECT_EQ(zvsim::IscsiSessions::entry(kFunction, id), held[id]) << id;
    std::string shown;
    line({"-ts", "1"}, &shown);
    EXPECT_EQ(count(shown, "Target ID: "), 3) << shown;
  }
}

// Boot settings name their targets by ID: the menu takes them only with
// the file's targets, as the command line does.
TEST_F(ClHostcfgImport, TheMenuTakesBootSettingsOnlyWithTargetSettings) {
  struct Case {
    const char* sets;  // the answers to the seven set questions
    int rc;
    const char* steps;
  } cases[] = {
      {"n\nn\nn\nn\nn\nn\ny\n", 100, ""},
      {"y\nn\nn\nn\ny\nn\ny\n", 100, ""},
      {"n\nn\nn\nn\nn\ny\ny\n", 0, "TBS"},
  };
  for (const Case& c : cases) {
    HBA_setCurrentInstance(0);
    zvtest::ScriptedConsole console(file_ + "\n1\n3\n" + c.sets);
    int rc = -1;
    const auto captured = tcixtest::capture([&] { rc = hbaImport_ImportAndUserInput(); });
    const std::string out = console.output() + captured.out;
    EXPECT_EQ(rc, c.rc) << c.sets << out << captured.err;
    EXPECT_EQ(steps_of(out), c.steps) << c.sets;
    EXPECT_EQ(captured.err.find("Boot Settings can only be imported together with Target Settings.\n") !=
                  std::string::npos,
              c.rc != 0)
        << captured.err;
  }
}

TEST_F(ClHostcfgImport, DestinationsAndChipFamilies) {
  std::string out, err;
  // Port 4's family takes nothing from port 0's: refused, and the next
  // destination is still done; the refusal is the result, whatever came
  // after it.
  EXPECT_EQ(line({"-import", "0,4", "4", "HI", file_}, &out, &err), 100) << out;
  EXPECT_NE(err.find("OPERATION NOT DEFINED for one or more chip family; source hba chip family 8242 (inst 4) not "
                     "equal to destination hba hip family 4032 (inst 0); Skipping import\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Unsuccessful import from file hba inst 4 to hba inst 0\n"), std::string::npos) << err;
  EXPECT_NE(out.find("Successful import from file hba inst 4 to hba inst 4\n"), std::string::npos) << out;
  EXPECT_EQ(steps_of(out), "HISS");
  // The other way only the sets both families share cross.
  EXPECT_EQ(line({"-import", "4", "0", "HNIF", file_}, &out), 0) << out;
  EXPECT_EQ(steps_of(out), "HISS");
  // The other order: the refusal is the result too.
  EXPECT_EQ(line({"-import", "4,0", "4", "H", file_}, &out), 100) << out;
  EXPECT_NE(out.find("Successful import from file hba inst 4 to hba inst 4\n"), std::string::npos) << out;

  // All ports, in slot order; listed ports not in the table are dropped.
  EXPECT_EQ(line({"-import", "all", "0", "T", file_}, &out), 0) << out;
  EXPECT_EQ(count(out, "About to import"), 6) << out;
  EXPECT_LT(out.find("to hba inst 1\n"), out.find("to hba inst 2\n"));
  EXPECT_EQ(line({"-import", "9,3", "0", "T", file_}, &out), 0) << out;
  EXPECT_EQ(count(out, "About to import"), 1) << out;
  EXPECT_NE(out.find("to hba inst 3\n"), std::string::npos) << out;
}

TEST_F(ClHostcfgImport, RefusedArgumentsAndFiles) {
  const std::string empty = dir_.file("empty.xml");
  zvtest::write_file(empty, "<Host>\n</Host>\n");
  struct Case {
    std::vector<std::string> words;
    int rc;
    const char* output;  // a line the output holds, or null
  } cases[] = {
      {{"-import", "0", "0", "T"}, 100, nullptr},
      {{"-import", "0", "0", "T", file_, "x"}, 100, nullptr},
      {{"-import", "x", "0", "T", file_}, 100, nullptr},
      {{"-import", "0", "x", "T", file_}, 100, nullptr},
      {{"-import", "0", "0", "TX", file_}, 100, nullptr},
      {{"-import", "0", "0", "B", file_}, 100, nullptr},
      {{"-import", "9", "0", "T", file_}, 100, "The hbas specified by user were not detected by itcli\n"},
      {{"-import", "0", "6", "T", file_}, 149, "Unsuccessful import from file hba inst 6 to hba inst 0\n"},
      {{"-import", "0", "0", "T", empty}, 147, nullptr},
      {{"-import", "0", "0", "T", dir_.file("missing.xml")}, 110, "That filename is invalid.\n"},
  };
  for (const Case& c : cases) {
    std::string out, err;
    EXPECT_EQ(line(c.words, &out, &err), c.rc) << joined(c.words) << out;
    if (c.output != nullptr) EXPECT_NE((out + err).find(c.output), std::string::npos) << joined(c.words) << out << err;
    EXPECT_EQ(steps_of(out).find_first_not_of('S'), std::string::npos) << joined(c.words);
  }
}

TEST_F(ClHostcfgLines, RestoreDefaultsArguments) {
  struct Case {
    std::vector<std::string> words;
    int rc;
    const char* output;
  } cases[] = {
      {{"-rdh", "0", "F", "x"}, 100, "Too many parameters.\n"},
      {{"-rdh", "0"}, 100, "Too few parameters.\n"},
      {{"-rdh"}, 100, "Too few parameters.\n"},
      {{"-rdh", "0", "Q"}, 100, "Invalid restore areas \"Q\": give A alone, or letters of FNITCV each at most once.\n"},
      {{"-rdh", "9", "F"}, 100,
       "Specified Port index: \"9\" is invalid. Expected values: 0..5 (Use -i to view more details).\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(line(c.words, &out), c.rc) << joined(c.words);
    EXPECT_EQ(out, c.output) << joined(c.words);
  }
  // The oldest model has its own restore.
  const std::uint32_t model = HBA_getHBA(0)->hbaModel;
  HBA_getHBA(0)->hbaModel = 0x4010;
  std::string out;
  EXPECT_EQ(line({"-rdh", "0", "F"}, &out), 168);
  HBA_getHBA(0)->hbaModel = model;
  EXPECT_EQ(out, "This option is NOT supported for 4010 HBAs. Use -rdf instead.\n");
}

// The defaults are written whether or not the reset after them works; a
// reset that fails is the command's result, with a line saying the port
// still needs one.
TEST_F(ClHostcfgLines, RestoreDefaultsAnswersAFailedReset) {
  const std::string kFunction = "ZVB0000002/0";  // the port of slot 1
  struct Case {
    bool reset_fails;
    int rc;
  } cases[] = {{true, 106}, {false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reset_fails ? "the reset fails" : "the reset works");
    if (c.reset_fails) zvsim::IscsiDriver::set_fault(0x14, 0, {.status = 9});
    const std::size_t sent = zvsim::IscsiSessions::restores(kFunction).size();
    std::string out, err;
    EXPECT_EQ(line({"-rdh", "1", "F"}, &out, &err), c.rc) << out << err;
    zvsim::IscsiDriver::reset_faults();
    EXPECT_EQ(zvsim::IscsiSessions::restores(kFunction).size(), sent + 1);
    EXPECT_EQ(err.find("The defaults are written, but the port could not be reset: it still needs a reset for them "
                       "to take effect.\n") != std::string::npos,
              c.reset_fails)
        << err;
  }
}

// Each area letter at most once, and nothing else: a '-' never passes for
// a letter already used.
TEST_F(ClHostcfgLines, RefusedAreaTexts) {
  const std::string file = saved_host();
  struct Case {
    std::vector<std::string> words;
    const char* message;
  } cases[] = {
      {{"-rdh", "0", "F-"}, "Invalid restore areas \"F-\""},
      {{"-rdh", "0", "FN---"}, "Invalid restore areas \"FN---\""},
      {{"-rdh", "0", "-"}, "Invalid restore areas \"-\""},
      {{"-rdh", "0", "FF"}, "Invalid restore areas \"FF\""},
      {{"-rdh", "0", "AF"}, "Invalid restore areas \"AF\""},
      {{"-rdh", "0", "FNITCVF"}, "Invalid restore areas \"FNITCVF\""},
      {{"-rdh", "2", "B"}, "Invalid restore areas \"B\""},
      {{"-import", "0", "0", "H-B-T", file}, "Invalid parameter sets \"H-B-T\""},
      {{"-import", "0", "0", "T-", file}, "Invalid parameter sets \"T-\""},
      {{"-import", "0", "0", "HH", file}, "Invalid parameter sets \"HH\""},
      {{"-import", "0", "0", "tb", file}, "Invalid parameter sets \"tb\""},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(line(c.words, &out), 100) << joined(c.words) << out;
    EXPECT_NE(out.find(c.message), std::string::npos) << joined(c.words) << out;
    EXPECT_EQ(out.find("About to import"), std::string::npos) << joined(c.words) << out;
  }
}

// The target set is the one set that writes as it applies (the adapter
// drops the old targets before new ones can take their IDs). The sets
// before it are saved first; when the removal fails, nothing after it
// reaches the adapter, and the command says what may have.
TEST_F(ClHostcfgImport, AFailingTargetSetWritesNothingAfterItsRemoval) {
  for (int i = 0; i < 7; ++i) Parameters[i].apply = saved_apply_[i];
  const std::string file = saved_host();
  // The destination holds a target the import must remove first.
  zvsim::IscsiSessions::set_entry("ZVG0000003/0", 0, cltest::numbered_target(0), 4);
  HBA_cleanHBATable();
  ASSERT_EQ(load(), 0);
  ASSERT_NE(HBA_getHBA(4)->TgtTbl, nullptr);
  ASSERT_NE(HBA_getHBA(4)->TgtTbl[0].dev, nullptr);
  cltest::skip_isns_address_check();
  // Its removal from flash fails.
  zvsim::IscsiDriver::set_fault(0x11, 1, {.ioctl_errno = 5, .address = 0x8E180000u});
  zvsim::IscsiDriver::clear_requests();
  std::string out, err;
  EXPECT_NE(line({"-import", "4", "5", "FTB", file}, &out, &err), 0) << out << err;
  zvsim::IscsiDriver::reset_faults();
  EXPECT_NE(err.find("Unsuccessful import from file hba inst 5 to hba inst 4\n"), std::string::npos) << err;
  EXPECT_NE(err.find("The import may have removed some old targets of hba inst 4 from the adapter.\n"),
            std::string::npos)
      << err;
  // The flash writes of the port: the firmware settings' save, then the
  // removal of the old target entry as the last. (Writes to the mailbox,
  // type 0x83, are commands, not flash.)
  std::vector<std::uint32_t> writes;
  for (const zvsim::IscsiRequestSeen& r : zvsim::IscsiDriver::requests()) {
    if (r.request != 0x11 || r.function.rfind("ZVG0000003/", 0) != 0 || r.address >> 24 == 0x83) continue;
    writes.push_back(r.address);
  }
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes.back(), 0x8E180000u);
  EXPECT_EQ(std::count(writes.begin(), writes.end(), 0x8E180000u), 1);
}

}  // namespace clhostcfg_cases
