// The target, LUN and CHAP commands as whole command lines on the real
// tables over the simulated host: the targets each display walks, the IDs
// binding takes, the CHAP values the parsers stage (secrets read from
// standard input and never shown), and what reached the simulated adapter.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "chap/chap_ops.h"
#include "cmdline_fixture.h"
#include "help_forms.h"
#include "pause_clock.h"
#include "targets/tgt_ops.h"
#include "tcix/tcix_frame.h"
#include "zvsim/iscsi_blocks.h"

namespace target_commands {

namespace fx = zvsim::fixtures;
using zvsim::IscsiSessions;
using cltest::savable;

const std::string kA0 = "ZVA0000001/0";  // slot 0, first generation
const std::string kG0 = "ZVG0000003/0";  // slot 2, second generation
constexpr int kGen1 = 0;
constexpr int kGen2 = 2;

using cltest::Result;

class TargetChapCommands : public cltest::Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    zv::set_clock(&clock_);
  }
  void TearDown() override {
    tcix::g_DriverMaskActive = 0;
    tcix::g_DRVAPIFeatures = {};
    HBA_setCurrentInstance(-1);
    zv::set_clock(nullptr);
    Fixture::TearDown();
  }
  // Each line starts from empty option and staging rows, as a new process
  // would.
  void clear_line_state() override {
    Fixture::clear_line_state();
    FW_clearParamTbl(ChapParam);
    FW_clearParamTbl(TgtParam);
  }

  // An older board (slots 0 and 1) and a second-generation one (slots 2 and
  // 3); `ids` are targets of slot 0 and slot 2 on the adapters, with the
  // link given (0xFFFF persistent, 0xFFFD discovered).
  void host(const std::vector<int>& ids = {}, std::uint16_t link = 0xFFFF) {
    fx::HostDescription h;
    h.add(porttabletest::older_iscsi_adapter("ZVA0000001", "0000:0d:00", 0xA0, 0, 1))
        .add(porttabletest::gen2("ZVG0000003", 4, 5));
    use(h);
    IscsiSessions::set_acb(kG0, std::vector<std::uint8_t>(768, 0));
    for (const std::string& fn : {kA0, kG0})
      for (int id : ids)
        IscsiSessions::set_entry(fn, static_cast<std::uint32_t>(id), cltest::numbered_target(id, link), 4);
    ASSERT_EQ(load(), 0);
    // The adapter's CHAP slots outlive one test: start from an empty table.
    for (int slot : {kGen1, kGen2}) {
      hbaEntry_t* p = HBA_getHBA(slot);
      for (int i = 0; i < kChapSlots; ++i) {
        if (p->ChapTbl.ct[i] == nullptr) continue;
        CHAPENTRYISCSI none{};
        ASSERT_EQ(SDSetCHAPTableEntry(p->device, &none, static_cast<std::uint32_t>(i)), 0u);
      }
      ASSERT_EQ(hbaChap_LoadTbl(slot), 0);
    }
  }
  // What the adapter holds in a CHAP slot of the port.
  static CHAPENTRYISCSI stored(int port, int slot) {
    EXPECT_EQ(hbaChap_LoadTbl(port), 0);
    const HBACHAPENTRY* e = HBA_getHBA(port)->ChapTbl.ct[slot];
    return e == nullptr ? CHAPENTRYISCSI{} : e->ce;
  }
  static std::string name_of(const CHAPENTRYISCSI& e) { return reinterpret_cast<const char*>(e.ChapName); }
  static std::string secret_of(const CHAPENTRYISCSI& e) {
    return std::string(reinterpret_cast<const char*>(e.ChapSecret), e.ChapSecretLength);
  }

  zvtest::PauseClock clock_;
};

// A result's code as a row of the -ei table shows it: right-aligned in five
// columns.
bool has_code_row(int code) {
  char row[8];
  std::snprintf(row, sizeof row, "\n%5d ", code);
  return tcixtest::capture([] { printErrorInfo(); }).out.find(row) != std::string::npos;
}

// ---- -t, -ps --------------------------------------------------------------------

TEST_F(TargetChapCommands, TargetPropertiesWalkPortsUntilOneLacksTargetZero) {
  host({0, 5});
  // Slot 1 has no target 0: the walk stops after it.
  Result r = run_line({"-t"});
  EXPECT_EQ(r.rc, 100) << r.out;
  for (int slot : {0, 1}) EXPECT_NE(r.out.find("\ninst " + std::to_string(slot) + " *** Target Properties ***\n"), std::string::npos) << slot;
  EXPECT_EQ(r.out.find("\ninst 2 *** Target Properties ***\n"), std::string::npos) << r.out;

  r = run_line({"-t", "0", "5"});
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_NE(r.out.find("iqn.t5"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("iqn.t0"), std::string::npos) << r.out;
  r = run_line({"-t", "0"});
  EXPECT_EQ(count(r.out, "*** Target Properties ***"), 1) << r.out;
  EXPECT_NE(r.out.find("iqn.t0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("iqn.t5"), std::string::npos) << r.out;

  trace_to_console();
  tcix::g_DriverMaskActive = 1;
  tcix::g_DRVAPIFeatures.DriverSupported1 = ~0x10u;
  r = run_line({"-t", "0", "5"});
  EXPECT_EQ(r.rc, 0);
  EXPECT_NE(r.out.find("Feature not supported for this operating system version.\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("DRVAPI RELATED: Get Target Details feature suppressed at DRVAPI level.\n"), std::string::npos);
  EXPECT_EQ(r.out.find("*** Target Properties ***"), std::string::npos);
}

TEST_F(TargetChapCommands, PersistentTargetDisplays) {
  host();
  struct Case {
    std::vector<std::string> words;
    int rc;
    const char* says;
  } cases[] = {
      {{"-ps"}, 0, ""},
      {{"-ps", "0"}, 112, "No persistent targets to display for hba instance 0."},
      // A discovered ID on the first generation is not a persistent one.
      {{"-ps", "0", "70"}, 117, ""},
      {{"-ps", "0", "1", "2"}, 100, ""},
      {{"-ps", "9"}, 100, ""},
  };
  for (const Case& c : cases) {
    const Result r = run_line(c.words);
    EXPECT_EQ(r.rc, c.rc) << joined(c.words) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << joined(c.words) << r.out;
  }
}

// ---- -pb, -pu, -px ---------------------------------------------------------------

TEST_F(TargetChapCommands, BindingTakesDiscoveredTargetsIntoAFreePersistentSlot) {
  host({70}, 0xFFFD);
  struct Case {
    std::vector<std::string> words;
    int rc;
  } refused[] = {
      {{"-pb", "0"}, 100},
      {{"-pb", "0", "1", "2"}, 100},
      // An empty ID below 64 on the first generation.
      {{"-pb", "0", "5"}, 100},
      {{"-pb", "0", "512"}, 117},
  };
  for (const Case& c : refused) EXPECT_EQ(run_line(c.words).rc, c.rc) << joined(c.words);

  savable(kGen1);
  const Result r = run_line({"-pb", "0", "70"});
  EXPECT_EQ(r.rc, 0) << r.rc << r.out;
  // The discovered target now sits in a persistent slot of the adapter.
  bool persistent = false;
  for (int id = 0; id < 64; ++id) {
    const std::vector<std::uint8_t> e = IscsiSessions::entry(kA0, static_cast<std::uint32_t>(id));
    persistent = persistent || (!e.empty() && std::string(e.begin(), e.end()).find("iqn.t70") != std::string::npos);
  }
  EXPECT_TRUE(persistent);
}

TEST_F(TargetChapCommands, BindingWithoutAFreeSlotIs111) {
  host({70}, 0xFFFD);
  hbaEntry_t* h = HBA_getHBA(kGen1);
  for (int id = 0; id < 64; ++id) {
    if (h->TgtTbl[id].dev != nullptr) continue;
    auto* d = static_cast<DEVICEENTRYISCSI*>(tcix_CoreZMalloc(sizeof(DEVICEENTRYISCSI)));
    d->TargetID = static_cast<std::uint32_t>(id);
    d->DeviceState = 4;
    d->DDBLink = 0xFFFF;
    h->TgtTbl[id].dev = d;
  }
  EXPECT_EQ(run_line({"-pb", "0", "70"}).rc, 111);
  EXPECT_EQ(h->TgtTbl[70].dev->DeviceState, 4u);
}

TEST_F(TargetChapCommands, UnbindingSparesTheBootTargetWhileBootCodeIsOn) {
  host({2, 3});
  hbaEntry_t* h = HBA_getHBA(kGen1);
  h->BootcodeInfo.BootcodeData.FCBootPorts = 1;
  h->BootcodeInfo.BootcodeData.PriID = 0x83;
  Result r = run_line({"-pu", "0", "3"});
  EXPECT_EQ(r.rc, 100) << r.out;
  EXPECT_NE(r.out.find("Bootcode BOOT is Enabled and the selected target is either\nthe Primary or Secondary BOOT "
                       "target.\nRemoving it is not permitted.\nThis may also occur if the FW version is not up to "
                       "date.\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(h->TgtTbl[3].dev->DeviceState, 4u);

  savable(kGen1);
  r = run_line({"-pu", "0", "2"});
  EXPECT_EQ(r.rc, 0) << r.rc << r.out;
  EXPECT_EQ(IscsiSessions::state(kA0, 2), 0u);
  EXPECT_EQ(IscsiSessions::state(kA0, 3), 4u);
  EXPECT_EQ(run_line({"-pu", "0", "600"}).rc, 117);

  trace_to_console();
  tcix::g_DriverMaskActive = 1;
  tcix::g_DRVAPIFeatures.DriverSupported1 = ~0x20u;
  for (const char* cmd : {"-pu", "-pb"}) {
    r = run_line({cmd, "0", "3"});
    EXPECT_EQ(r.rc, 0) << cmd;
    EXPECT_NE(r.out.find("DRVAPI RELATED: Set Target Details feature suppressed at DRVAPI level.\n"),
              std::string::npos)
        << cmd << r.out;
  }
}

// -px unbinds every target but a boot target while boot code is on: that one
// is named, stays, and the line fails with the boot target's code. An ID
// without a target is never named, the unset secondary's ID 0 included.
TEST_F(TargetChapCommands, UnbindingAllLeavesTheBootTargetAndSaysSo) {
  host({2, 3});
  hbaEntry_t* h = HBA_getHBA(kGen1);
  h->BootcodeInfo.BootcodeData.FCBootPorts = 1;
  h->BootcodeInfo.BootcodeData.PriID = 0x83;
  h->BootcodeInfo.BootcodeData.SecID = 0;
  savable(kGen1);
  const Result r = run_line({"-px", "0"});
  EXPECT_EQ(r.rc, 151) << r.out;
  EXPECT_NE(r.out.find("Could not Unbind target 3\n"), std::string::npos) << r.out;
  EXPECT_EQ(count(r.out, "Could not Unbind target"), 1) << r.out;
  EXPECT_EQ(IscsiSessions::state(kA0, 3), 4u);
  EXPECT_EQ(IscsiSessions::state(kA0, 2), 0u);
  EXPECT_TRUE(has_code_row(r.rc));
}

TEST_F(TargetChapCommands, UnbindingAllOnAPortWithoutTargets) {
  host();
  EXPECT_EQ(run_line({"-px", "0"}).rc, 0);
  EXPECT_EQ(run_line({"-px"}).rc, 103);
}

// ---- -l -------------------------------------------------------------------------

TEST_F(TargetChapCommands, LunDisplayNeedsAPortAndATarget) {
  host({5});
  struct Case {
    std::vector<std::string> words;
    int rc;
  } cases[] = {{{"-l"}, 103}, {{"-l", "0"}, 114}, {{"-l", "9", "5"}, 114}, {{"-l", "0", "5", "1", "2"}, 100}};
  for (const Case& c : cases) EXPECT_EQ(run_line(c.words).rc, c.rc) << joined(c.words);
  IscsiSessions::set_target_luns(kA0, 5, {0});
  const Result r = run_line({"-l", "0", "5", "7"});
  EXPECT_NE(r.out.find("The LUN number specified was not found on the target."), std::string::npos) << r.out;
}

// ---- CHAP entries ----------------------------------------------------------------

TEST_F(TargetChapCommands, AddChapTakesTheSecretAsTextOrHexadecimal) {
  host();
  struct Case {
    std::vector<std::string> words;
    std::string secret;  // as stored
  } cases[] = {
      {{"-addchap", "2", "text-entry", "0a0b0c0d0e0f"}, "0a0b0c0d0e0f"},
      {{"-addchap", "2", "hex-entry", "0a0b0c0d0e0f", "hex"}, "\x0a\x0b\x0c\x0d\x0e\x0f"},
  };
  int slot = 5;
  for (const Case& c : cases) {
    savable(kGen2);
    const Result r = run_line(c.words);
    EXPECT_EQ(r.rc, 0) << joined(c.words) << r.rc << r.out;
    const CHAPENTRYISCSI e = stored(kGen2, slot++);
    EXPECT_EQ(name_of(e), c.words[2]);
    EXPECT_EQ(secret_of(e), c.secret);
  }
  EXPECT_EQ(run_line({"-addchap", "2", "only-a-name"}).rc, 100);
  EXPECT_EQ(run_line({"-addchap", "2", "n", "s", "HEX", "x"}).rc, 100);
  // A fourth word other than HEX is refused, not dropped.
  const Result unknown = run_line({"-addchap", "2", "text-entry2", "0a0b0c0d0e0f", "on"});
  EXPECT_EQ(unknown.rc, 100) << unknown.out;
  EXPECT_NE(unknown.out.find("Only HEX may follow the CHAP secret, not \"on\".\n"), std::string::npos) << unknown.out;
  EXPECT_EQ(run_line({"-addchap", "2", "bad-hex", "0a0z", "HEX"}).rc, 100);
  EXPECT_EQ(name_of(stored(kGen2, slot)), "");
}

// The adapter keeps 100 secret characters: a longer text secret is refused
// with its length, never stored as its first 100 (which no target would
// then take), and the secret is not repeated.
TEST_F(TargetChapCommands, AddChapRefusesATextSecretLongerThanTheEntryHolds) {
  host();
  savable(kGen2);
  const std::string longest(100, 's');
  Result r = run_line({"-addchap", "2", "longest-secret", longest});
  ASSERT_EQ(r.rc, 0) << r.out;
  EXPECT_EQ(secret_of(stored(kGen2, 5)), longest);
  savable(kGen2);
  const std::string too_long = std::string(100, 's') + "TAIL";
  r = run_line({"-addchap", "2", "too-long-secret", too_long});
  EXPECT_EQ(r.rc, 100) << r.out;
  EXPECT_NE(r.out.find("The CHAP secret is longer than 100 characters.\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("TAIL"), std::string::npos) << "secret shown";
  EXPECT_EQ(name_of(stored(kGen2, 6)), "");
}

// A CHAP name the entry cannot hold whole is refused with its length, not
// passed over: the line fails and nothing is added.
TEST_F(TargetChapCommands, AddChapRefusesANameLongerThanTheEntryHolds) {
  host();
  savable(kGen2);
  const std::string longest(255, 'n');
  Result r = run_line({"-addchap", "2", longest, "long-name-secret"});
  ASSERT_EQ(r.rc, 0) << r.out;
  EXPECT_EQ(name_of(stored(kGen2, 5)), longest);
  for (std::size_t length : {256u, 300u}) {
    savable(kGen2);
    r = run_line({"-addchap", "2", std::string(length, 'm'), "long-name-secret"});
    EXPECT_EQ(r.rc, 100) << length;
    EXPECT_NE(r.out.find("CHAP Name is longer than 255 characters.\n"), std::string::npos) << length << r.out;
    EXPECT_EQ(name_of(stored(kGen2, 6)), "") << length;
  }
}

// A secret on the command line is visible to every user of the host: "-"
// reads it from standard input, and it reaches neither the output nor the
// trace.
TEST_F(TargetChapCommands, SecretsReadFromStandardInputAreNeverShown) {
  host();
  trace_to_console();
  const std::string secret = "stdin-secret-0123";
  savable(kGen2);
  Result r = typed_line({"-addchap", "2", "piped", "-"}, secret + "\n");
  EXPECT_EQ(r.rc, 0) << r.rc << r.out;
  EXPECT_EQ(r.out.find(secret), std::string::npos) << r.out;
  CHAPENTRYISCSI e = stored(kGen2, 5);
  EXPECT_EQ(name_of(e), "piped");
  EXPECT_EQ(secret_of(e), secret);

  savable(kGen2);
  r = typed_line({"-edchap", "2", "1", "CSECRET", "-", "CNAME", "renamed"}, "edited-secret-99\n");
  EXPECT_EQ(r.rc, 0) << r.rc << r.out;
  EXPECT_EQ(r.out.find("edited-secret-99"), std::string::npos) << r.out;
  e = stored(kGen2, 5);
  EXPECT_EQ(name_of(e), "renamed");
  EXPECT_EQ(secret_of(e), "edited-secret-99");

  savable(kGen2);
  r = typed_line({"-defbidi", "2", "-"}, "bidi-secret-777\n");
  EXPECT_EQ(r.rc, 0) << r.rc << r.out;
  EXPECT_EQ(r.out.find("bidi-secret-777"), std::string::npos) << r.out;
  EXPECT_EQ(secret_of(stored(kGen2, 0)), "bidi-secret-777");

  // Nothing typed: nothing is added.
  r = typed_line({"-addchap", "2", "empty", "-"}, "");
  EXPECT_EQ(r.rc, 100) << r.out;
  EXPECT_EQ(name_of(stored(kGen2, 6)), "");
  // The secret as a word of the line still works.
  savable(kGen2);
  r = run_line({"-addchap", "2", "worded", "worded-secret-1"});
  EXPECT_EQ(r.rc, 0) << r.rc << r.out;
  EXPECT_EQ(r.out.find("worded-secret-1"), std::string::npos) << r.out;
  EXPECT_EQ(secret_of(stored(kGen2, 6)), "worded-secret-1");
}

// Every name and alias the help's CHAP table lists is one -edchap takes.
TEST_F(TargetChapCommands, EditTakesEveryNameTheHelpLists) {
  host();
  savable(kGen2);
  ASSERT_EQ(run_line({"-addchap", "2", "first", "first-secret-1"}).rc, 0);
  const std::string help = tcixtest::capture([] { printHelp(); }).out;
  const std::size_t table = help.find("the -edchap option in non-interactive mode.\n\n");
  ASSERT_NE(table, std::string::npos) << help;
  std::istringstream rows(help.substr(help.find("\n\n", table) + 2));
  int listed = 0;
  for (std::string row; std::getline(rows, row) && !row.empty(); ++listed) {
    std::istringstream words(row);
    std::string name, alias;
    words >> name >> alias;
    const bool on_off = row.find("on or off") != std::string::npos;
    for (const std::string& word : {name, alias}) {
      const std::string value = on_off ? "off" : (name == "CHAPName" ? "renamed-" + word : "new-secret-" + word);
      savable(kGen2);
      const std::vector<std::string> line{"-edchap", "2", "1", word, value};
      const Result r = run_line(line);
      EXPECT_EQ(r.rc, 0) << joined(line) << r.out;
      if (name == "CHAPName") EXPECT_EQ(name_of(stored(kGen2, 5)), value);
    }
  }
  EXPECT_EQ(listed, 3);
}

TEST_F(TargetChapCommands, EditAndDeleteCheckTheirPairsBeforeTouchingTheEntry) {
  host();
  savable(kGen2);
  ASSERT_EQ(run_line({"-addchap", "2", "first", "first-secret-1"}).rc, 0);
  struct Case {
    std::vector<std::string> words;
    int rc;
    const char* says;
  } cases[] = {
      {{"-edchap", "2", "1", "CNAME"}, 116, ""},
      {{"-edchap", "2"}, 116, ""},
      {{"-edchap", "2", "1", "NoSuchName", "x"}, 100, "A parameter was invalid."},
      // The good pair before a refused one is not kept for the edit.
      {{"-edchap", "2", "1", "CNAME", "changed", "Bogus", "x"}, 100, ""},
      // No entry 7: nothing is edited, and the line says so.
      {{"-edchap", "2", "7", "CNAME", "changed"}, 100, "Invalid input.\n"},
      {{"-delchap"}, 103, ""},
      {{"-delchap", "2"}, 100, ""},
      {{"-delchap", "9", "1"}, 100, ""},
      {{"-delchap", "2", "7"}, 100, ""},
  };
  for (const Case& c : cases) {
    const Result r = run_line(c.words);
    EXPECT_EQ(r.rc, c.rc) << joined(c.words) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << joined(c.words) << r.out;
    for (int i = 0; ChapParam[i].id != -1; ++i) EXPECT_EQ(ChapParam[i].value, nullptr) << joined(c.words);
  }
  EXPECT_EQ(name_of(stored(kGen2, 5)), "first");

  savable(kGen2);
  EXPECT_EQ(run_line({"-delchap", "2", "1"}).rc, 0);
  EXPECT_EQ(name_of(stored(kGen2, 5)), "");

  // The default BIDI entry: an empty secret removes it from the adapter.
  savable(kGen2);
  ASSERT_EQ(run_line({"-defbidi", "2", "default-bidi-1"}).rc, 0);
  ASSERT_EQ(secret_of(stored(kGen2, 0)), "default-bidi-1");
  savable(kGen2);
  const Result r = run_line({"-defbidi", "2", ""});
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_NE(r.out.find("CHAP Secret entered is NULL, removing default BIDI entry.\n"), std::string::npos) << r.out;
  EXPECT_EQ(secret_of(stored(kGen2, 0)), "");
}

// The adapter keeps no CHAP entry without a name: an empty name is refused
// as the interactive add refuses it, and nothing changes on the adapter,
// where the entry was lost (or a nameless secret written) and the entries
// numbered anew. An empty secret on an edit keeps the stored one, as an
// empty answer at the edit's prompt does.
TEST_F(TargetChapCommands, EmptyChapNameIsRefusedAndAnEmptySecretKeepsTheStoredOne) {
  host();
  for (const char* name : {"first", "second"}) {
    savable(kGen2);
    ASSERT_EQ(run_line({"-addchap", "2", name, std::string(name) + "-secret-1"}).rc, 0);
  }
  hbaEntry_t* port = HBA_getHBA(kGen2);
  auto unchanged = [&](const std::string& line) {
    EXPECT_EQ(name_of(stored(kGen2, 5)), "first") << line;
    EXPECT_EQ(secret_of(stored(kGen2, 5)), "first-secret-1") << line;
    EXPECT_EQ(name_of(stored(kGen2, 6)), "second") << line;
    CHAPENTRYISCSI next{};
    ASSERT_EQ(SDGetCHAPTableEntry(port->device, &next, 7), 0u) << line;
    EXPECT_EQ(next.ChapSecretLength, 0) << line;  // no nameless secret written
  };
  const std::vector<std::vector<std::string>> refused = {
      {"-addchap", "2", "", "nonamesecret12"},
      {"-edchap", "2", "1", "CNAME", ""},
      {"-edchap", "2", "1", "CSECRET", "renewed-secret-1", "CNAME", ""},
  };
  for (const auto& words : refused) {
    savable(kGen2);
    const Result r = run_line(words);
    EXPECT_EQ(r.rc, 100) << joined(words) << r.out;
    EXPECT_NE(r.out.find("CHAP entry has a NULL name and is invalid.\n"), std::string::npos) << joined(words) << r.out;
    unchanged(joined(words));
  }
  struct Kept {
    std::vector<std::string> words;
    const char* name;
  } kept[] = {
      {{"-edchap", "2", "1", "CSECRET", ""}, "first"},
      {{"-edchap", "2", "1", "CSECRET", "", "CNAME", "renamed"}, "renamed"},
  };
  for (const Kept& k : kept) {
    savable(kGen2);
    const Result r = run_line(k.words);
    EXPECT_EQ(r.rc, 0) << joined(k.words) << r.out;
    EXPECT_EQ(name_of(stored(kGen2, 5)), k.name) << joined(k.words);
    EXPECT_EQ(secret_of(stored(kGen2, 5)), "first-secret-1") << joined(k.words);
  }
  // Entry 2 is still the second entry.
  savable(kGen2);
  EXPECT_EQ(run_line({"-edchap", "2", "2", "CNAME", "second-renamed"}).rc, 0);
  EXPECT_EQ(name_of(stored(kGen2, 6)), "second-renamed");
  EXPECT_EQ(name_of(stored(kGen2, 5)), "renamed");
}

// A target save whose flash write the driver refuses ends with the driver's
// reason after the progress lines it printed, with a code the -ei table
// lists; so does a reset the driver refuses.
TEST_F(TargetChapCommands, ARefusedTargetWriteOrResetSaysWhyAfterItsProgressLines) {
  host({0, 5});
  savable(kGen1);
  std::uint8_t* address = HBA_getHBA(kGen1)->IFW->IFW_image.IPAddr.IPAddress;
  address[0] = 10, address[1] = 0, address[2] = 0, address[3] = 1;
  // The ID a new target takes: a first add shows it, and is taken back.
  zvsim::IscsiDriver::clear_requests();
  const Result first = run_line({"-pa", "0", "10.0.0.77"});
  ASSERT_EQ(first.rc, 0) << first.out;
  std::uint32_t added = 0;
  for (const zvsim::IscsiRequestSeen& r : zvsim::IscsiDriver::requests())
    if (r.request == 0x11 && r.sub_code == 1 && r.address >> 24 == 0x8A) added = r.address;
  ASSERT_NE(added, 0u);
  const std::string added_id = std::to_string((added & 0xFFFFFFu) / 512);
  ASSERT_EQ(run_line({"-pu", "0", added_id}).rc, 0);
  const std::uint32_t five = 0x8A000000u + 5 * 512;
  struct Case {
    std::vector<std::string> words;
    std::uint32_t request, sub_code, address;
    int rc;
    const char* says;
  } cases[] = {
      {{"-pa", "0", "10.0.0.77"}, 0x11, 1, added, 99, "Saving of the DDB to Flash failed. The change is in effect on the port until its next reset.\n"},
      {{"-tc", "0", "5", "TGT_KeepAliveTimeout", "46"}, 0x11, 1, five, 122, "Saving of the DDB to Flash failed. The change is in effect on the port until its next reset.\n"},
      {{"-pu", "0", "5"}, 0x11, 1, five, 99, "Saving of the DDB to Flash failed. The change is in effect on the port until its next reset.\n"},
      {{"-b", "0"}, 0x14, 0, 0, 106, "Failure resetting the HBA.\n"},
  };
  for (const Case& c : cases) {
    savable(kGen1);
    zvsim::IscsiDriver::reset_faults();
    zvsim::IscsiFault fault{.status = 9};
    if (c.address != 0) fault.address = c.address;
    zvsim::IscsiDriver::set_fault(c.request, c.sub_code, fault);
    const Result r = run_line(c.words);
    zvsim::IscsiDriver::reset_faults();
    EXPECT_EQ(r.rc, c.rc) << joined(c.words) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << joined(c.words) << r.out;
    EXPECT_TRUE(has_code_row(r.rc)) << joined(c.words) << " ended with " << r.rc;
  }
}

// A CHAP change whose write the driver refuses is reported and not carried
// out: the older port's entry goes as a first and a last piece, and no last
// piece completes an entry whose first one failed.
TEST_F(TargetChapCommands, ARefusedChapWriteLeavesTheTableAsItWas) {
  host();
  savable(kGen1);
  ASSERT_EQ(run_line({"-addchap", "0", "first", "first-secret-1"}).rc, 0);
  ASSERT_EQ(name_of(stored(kGen1, 5)), "first");
  struct Case {
    std::vector<std::string> words;
    std::uint32_t slot;  // the slot the command writes
  } cases[] = {
      {{"-addchap", "0", "second", "second-secret"}, 6},
      {{"-edchap", "0", "1", "CNAME", "renamed"}, 5},
      {{"-delchap", "0", "1"}, 5},
      {{"-defbidi", "0", "default-bidi-1"}, 0},
  };
  for (const Case& c : cases) {
    savable(kGen1);
    zvsim::IscsiDriver::reset_faults();
    zvsim::IscsiDriver::set_fault(0x11, 1, {.status = 9, .address = 0x06000000u + c.slot * 364, .times = 1});
    const Result r = run_line(c.words);
    EXPECT_EQ(r.rc, 121) << joined(c.words) << r.out;
    EXPECT_NE(r.out.find("Error saving CHAP settings.\n"), std::string::npos) << joined(c.words) << r.out;
    EXPECT_EQ(name_of(stored(kGen1, 5)), "first") << joined(c.words);
    EXPECT_EQ(secret_of(stored(kGen1, 5)), "first-secret-1") << joined(c.words);
    EXPECT_EQ(stored(kGen1, 6).ChapSecretLength, 0) << joined(c.words);
    EXPECT_EQ(stored(kGen1, 0).ChapSecretLength, 0) << joined(c.words);
  }
  zvsim::IscsiDriver::reset_faults();
}

// ---- CHAP displays and links ---------------------------------------------------------

TEST_F(TargetChapCommands, ChapDisplaysNameEachPort) {
  host();
  Result r = run_line({"-dspchap", "2"});
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_EQ(count(r.out, "*** CHAP Table Entries ***"), 1);
  EXPECT_NE(r.out.find("\ninst 2 *** CHAP Table Entries ***\n"), std::string::npos) << r.out;
  r = run_line({"-dspchap"});
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_EQ(count(r.out, "*** CHAP Table Entries ***"), 4) << r.out;
  r = run_line({"-chapmap", "3"});
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_NE(r.out.find("\ninst 3 *** CHAP MAP(s) ***\n"), std::string::npos) << r.out;
  r = run_line({"-chapmap"});
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_EQ(count(r.out, "*** CHAP MAP(s) ***"), 4) << r.out;
  EXPECT_EQ(run_line({"-dspchap", "9"}).rc, 100);
}

// A port whose CHAP table needs converting cannot show it: the command
// fails with that reason, not as a host without ports.
TEST_F(TargetChapCommands, ChapDisplayOfOldLayoutTablesFailsWithTheConversionReason) {
  fx::HostDescription hd;
  hd.add(porttabletest::first_chip_adapter());
  use(hd);
  ASSERT_EQ(load(), 0);
  hbaEntry_t* h = HBA_getHBA(0);
  // Entries in slots never written are what the old layout looks like.
  for (int slot : {5, 6}) {
    CHAPENTRYISCSI ce{};
    std::snprintf(reinterpret_cast<char*>(ce.ChapName), 256, "old%d", slot);
    ce.ChapSecretLength = 2;
    ce.Flags = kChapLocal;
    ASSERT_EQ(SDSetCHAPTableEntry(h->device, &ce, static_cast<std::uint32_t>(slot)), 0u);
  }
  ASSERT_EQ(static_cast<std::uint32_t>(hbaChap_LoadTbl(0)), 0x2000007eu);
  for (const char* cmd : {"-dspchap", "-chapmap"}) {
    const Result r = run_line({cmd});
    EXPECT_EQ(r.rc, TCIX_ERR_CHAP_CONVERSION) << cmd << r.out;
    EXPECT_EQ(r.out.find("No HBAs Detected in system"), std::string::npos) << cmd << r.out;
    const Result one = run_line({cmd, "0"});
    EXPECT_EQ(one.rc, TCIX_ERR_CHAP_CONVERSION) << cmd << one.out;
  }
  const Result r = run_line({"-dspchap"});
  EXPECT_NE(r.out.find("\ninst 0 *** CHAP Table Entries ***\n"), std::string::npos) << r.out;
}

TEST_F(TargetChapCommands, LinkChapArgumentsAndTheBidiSwitch) {
  host({5});
  savable(kGen2);
  ASSERT_EQ(run_line({"-addchap", "2", "local", "local-secret-1"}).rc, 0);
  struct Case {
    std::vector<std::string> words;
    int rc;
    const char* says;
  } refused[] = {
      {{"-linkchap", "2", "1"}, 100, ""},
      {{"-linkchap", "2", "1", "5", "TGTBCA"}, 100, ""},
      {{"-linkchap", "2", "1", "5", "BCA", "on"}, 100, "Suspected parameter name (no TGT prefix): BCA\n"},
      {{"-linkchap", "9", "1", "5", "TGTBCA", "on"}, 100, ""},
      {{"-linkchap", "2", "1", "5", "TGTBCA", "maybe"}, 100, ""},
  };
  hbaEntry_t* h = HBA_getHBA(kGen2);
  for (const Case& c : refused) {
    const Result r = run_line(c.words);
    EXPECT_EQ(r.rc, c.rc) << joined(c.words) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << joined(c.words) << r.out;
    EXPECT_EQ(h->TgtTbl[5].dev->DeviceInfo.iSCSIOptions & kTgtChapOn, 0) << joined(c.words);
  }

  struct Link {
    std::vector<std::string> words;
    std::uint16_t before, after;  // the target's CHAP bits
  } links[] = {
      {{"-linkchap", "2", "1", "5", "TGTBCA", "on"}, 0, kTgtChapOn | kTgtBidiChap},
      // "off" clears a flag the target had.
      {{"-linkchap", "2", "1", "5", "TGTBCA", "off"}, kTgtBidiChap, kTgtChapOn},
      // Left out, the flag stays as it was.
      {{"-linkchap", "2", "1", "5"}, kTgtBidiChap, kTgtChapOn | kTgtBidiChap},
  };
  for (const Link& l : links) {
    h = HBA_getHBA(kGen2);
    DEVICEENTRYISCSI* d = h->TgtTbl[5].dev;
    d->DeviceInfo.iSCSIOptions = static_cast<std::uint16_t>((d->DeviceInfo.iSCSIOptions & ~(kTgtChapOn | kTgtBidiChap)) | l.before);
    savable(kGen2);
    const Result r = run_line(l.words);
    EXPECT_EQ(r.rc, 0) << joined(l.words) << r.rc << r.out;
    h = HBA_getHBA(kGen2);
    EXPECT_EQ(h->TgtTbl[5].dev->DeviceInfo.iSCSIOptions & (kTgtChapOn | kTgtBidiChap), l.after) << joined(l.words);
  }
}

// The help's form of -linkchap, filled in, links the entry it names to the
// target it names, and no other.
TEST_F(TargetChapCommands, LinkChapAsTheHelpWritesIt) {
  host({3, 5});
  savable(kGen2);
  ASSERT_EQ(run_line({"-addchap", "2", "first", "first-secret-1"}).rc, 0);
  savable(kGen2);
  ASSERT_EQ(run_line({"-addchap", "2", "second", "second-secret"}).rc, 0);
  const std::string help = tcixtest::capture([] { printHelp(); }).out;
  const std::string synopsis = helpforms::synopsis_of(help, "-linkchap");
  ASSERT_FALSE(synopsis.empty()) << help;
  const std::vector<std::string> words =
      helpforms::first_form(synopsis, {{"<hba_port_inst>", "2"}, {"<chap_entry>", "2"}, {"<tgt_id>", "3"}});
  savable(kGen2);
  const Result r = run_line(words);
  ASSERT_EQ(r.rc, 0) << joined(words) << r.out;
  hbaEntry_t* h = HBA_getHBA(kGen2);
  int second = -1;
  ASSERT_EQ(hbaChap_TranslateEntryToIdx(h, 2, &second), 1);
  EXPECT_EQ(h->TgtTbl[3].dev->CHAPTableIndex, second) << joined(words);
  EXPECT_NE(h->TgtTbl[3].dev->DeviceInfo.iSCSIOptions & kTgtChapOn, 0) << joined(words);
  EXPECT_EQ(h->TgtTbl[5].dev->DeviceInfo.iSCSIOptions & kTgtChapOn, 0) << joined(words);
}

}  // namespace target_commands
