// The help against the commands, on the demo host: the first form of every
// synopsis line, filled in, is taken by its command's argument parser and
// run by the whole command; and
// every row of the help's parameter tables takes what the table says it
// takes (its range, both ends and nothing past them; read-only and
// unsettable rows refused as such).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cl_cmd_fixture.h"
#include "commands/tgtparam.h"
#include "help_forms.h"
#include "targets/tgt_ops.h"
#include "tempdir.h"
#include "zvsim/iscsi_blocks.h"

namespace {

namespace fx = zvsim::fixtures;

class HelpAgainstParsers : public clcmd::CmdLine {
 protected:
  void SetUp() override {
    CmdLine::SetUp();
    ASSERT_EQ(load(), 0);
    help_ = tcixtest::capture([] { printHelp(); }).out;
  }
  void clear_line_state() override {
    CmdLine::clear_line_state();
    FW_clearParamTbl(ChapParam);
    FW_clearParamTbl(TgtParam);
    FW_clearParamTbl(HBAParam);
    clear_rows(suphbaTable);
  }
  // The parser of the line's command on its words; the words before the
  // switch (options) are not the parser's.
  int parse(const std::vector<std::string>& words, std::string* out) {
    clear_line_state();
    cmdEntry_t* cmd = nullptr;
    if (words.empty() || searchCmdTbl(words[0].c_str(), &cmd) != 0 || cmd == nullptr) return -1;
    std::vector<std::string> args(words.begin() + 1, words.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (cmd->params == nullptr) return args.empty() ? 0 : -2;
    int rc = -1;
    const tcixtest::Output o = tcixtest::capture([&] { rc = cmd->params(static_cast<int>(args.size()), argv.data()); });
    *out = o.out + o.err;
    return rc;
  }
  std::string help_;
};

TEST_F(HelpAgainstParsers, EveryUsageLinesFirstFormRunsOnTheDemoHost) {
  const zvtest::TempDir dir("forms");
  const std::string existing = dir.file("existing.bin");
  zvtest::write_file(existing, "a file that is there");
  // A target and a CHAP entry on port 0 for the forms that name one. The
  // forms act on the target added here: the demo host's own targets include
  // the port's boot targets, which the boot code keeps from being removed.
  std::string out;
  const auto add_target = [&] {
    std::vector<bool> before(kTgtSlots);
    for (int id = 0; id < kTgtSlots; ++id) before[id] = tcix::tgt_entry(HBA_getHBA(0), id) != nullptr;
    if (line({"-pa", "0", "192.168.40.77"}, &out) != 0) return -1;
    for (int id = 0; id < kTgtSlots; ++id)
      if (!before[id] && tcix::tgt_entry(HBA_getHBA(0), id) != nullptr) return id;
    return -1;
  };
  int target = add_target();
  ASSERT_GE(target, 0) << out;
  ASSERT_EQ(line({"-addchap", "0", "forms", "forms-secret-1"}, &out), 0) << out;
  std::map<std::string, std::string> values = {
      {"<hba_port_inst>", "0"},
      {"<tgt_id>", std::to_string(target)},
      {"<lun>", "0"},
      {"<chap_entry>", "1"},
      {"<chap name>", "forms"},
      {"<chap secret>", "forms-secret-1"},
      {"<chap_secret>", "forms-secret-1"},
      {"<file>", existing},
      {"<on|off>", "on"},
      {"<mode>", "2"},
      {"<id>", "ZV"},
      {"<ip>", "192.168.40.77"},
      {"<tgt_ip>", "192.168.40.77"},
      {"<count>", "1"},
      {"<code>", "0x20000064"},
      {"<dest_ports>", "0"},
      {"<source_port>", "0"},
      {"<sets>", "A"},
      {"<send_target>", "1"},
      {"<disco_target>", "1"},
      {"<areas>", "A"},
      {"<switch>", "-IPLLA"},
  };
  // A name and a value each table-taking command has in its table.
  const std::map<std::string, std::vector<std::string>> pairs = {
      {"-n", {"KATO", "30"}},
      {"-nh", {"HBATCPMWS", "8192"}},
      {"-edchap", {"CNAME", "renamed"}},
      {"-tc", {"TGTKATO", "30"}},
  };
  // The port a command is meant for, where port 0 (a first-generation port
  // without IPv6 or mini-dump settings) is not.
  const std::map<std::string, std::string> ports = {
      {"-isns6", "2"}, {"-netconf6", "2"}, {"-minidump_mask", "2"},
  };
  // What the demo host's state answers to a form its command took: the test
  // file is no image, host file or crash record; port 0 has no session, LUN,
  // portal, unbound, discovered or send target to act on, nor the beacon,
  // crash-record, boot vendor-ID or DCBX features; the older boards keep no mini-dump settings; the
  // target the forms act on is the port's primary boot target once the
  // boot form before it ran, and the boot code keeps it from being removed
  // (-px unbinds the others and ends with the boot target's code).
  const std::map<std::string, int> answers = {
      {"-beacon", 131},        {"-bootcode", 109}, {"-dtdupp", 125}, {"-dtdupd", 125}, {"-dtli", 125},
      {"-dtlia", 125},         {"-dtrema", 125},   {"-dtrem", 112},  {"-f", 167},      {"-fa", 167},
      {"-gcr", 131},           {"-import", 110},   {"-l", 99},       {"-minidump_mask info", 102},
      {"-pb", 100},            {"-pdt", -1},       {"-pu", 100},     {"-px", 151},     {"-r", 109},
      {"-rdf", 168},
      {"-rwt", 100},           {"-stadd", 122},    {"-strd", 100},   {"-strem", 112},  {"-strema", 125},
      {"-sbootcodevid", 131},  {"-set_dcbxparam", 131}, {"-set_dcbxieee", 131},
      {"-idcbx", 131},         {"-ieeedcbx", 131}, {"-tlvdetails", 131}, {"-tlvraw", 131},
  };
  const std::vector<std::string> synopses = helpforms::synopses(help_);
  EXPECT_GT(synopses.size(), 90u);
  for (const std::string& synopsis : synopses) {
    // A form before this one may have deleted the target: each form that
    // names one gets one.
    if (synopsis.find("<tgt_id>") != std::string::npos && tcix::tgt_entry(HBA_getHBA(0), target) == nullptr) {
      target = add_target();
      ASSERT_GE(target, 0) << out;
      values["<tgt_id>"] = std::to_string(target);
    }
    std::vector<std::string> words = helpforms::first_form(synopsis, values);
    const auto pair = words.empty() ? pairs.end() : pairs.find(words[0]);
    if (pair != pairs.end()) {
      const auto param = std::find(words.begin(), words.end(), "<param>");
      ASSERT_NE(param, words.end()) << synopsis;
      *param = pair->second[0];
      *(param + 1) = pair->second[1];
    }
    const auto port = words.empty() ? ports.end() : ports.find(words[0]);
    if (port != ports.end()) std::replace(words.begin(), words.end(), std::string("0"), port->second);
    for (const std::string& w : words) EXPECT_NE(w.front(), '<') << "no value for " << w << " in " << synopsis;
    // The parser takes the form (the mask's parser does the work itself);
    // then the whole command runs it.
    if (words[0] != "-minidump_mask")
      EXPECT_EQ(parse(words, &out), 0) << synopsis << "\n  as: " << joined(words) << "\n" << out;
    const int rc = line(words, &out);
    auto answer = answers.find(words[0]);
    if (answer == answers.end() && words.size() > 1) answer = answers.find(words[0] + " " + words[1]);
    EXPECT_EQ(rc, answer != answers.end() ? answer->second : 0)
        << synopsis << "\n  as: " << joined(words) << "\n" << out;
  }
}

// The rows of the help's tables: its section's heading line, the table the
// section's command sets, and each row's words.
struct TableRow {
  std::string name, alias, values;
};
std::vector<TableRow> table_rows(const std::string& help, const std::string& heading) {
  std::vector<TableRow> rows;
  std::size_t at = help.find("\n" + heading + "\n");
  if (at == std::string::npos) return rows;
  at = help.find("\n\n", at);  // past the introduction
  std::istringstream in(help.substr(at + 2));
  for (std::string line; std::getline(in, line);) {
    if (!rows.empty() && !line.empty() && line.back() == ':') break;  // the next section's heading
    if (line.size() <= 58 || line.rfind("    ", 0) != 0 || line[57] != ' ' || line[58] == ' ') continue;
    auto trim = [](std::string t) { return t.substr(0, t.find_last_not_of(' ') + 1); };
    TableRow r{trim(line.substr(4, 37)), trim(line.substr(41, 17)), line.substr(58)};
    if (r.name == "Name") continue;  // the column heads
    rows.push_back(r);
  }
  return rows;
}

class HelpTables : public cltest::Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    // A 0x4032 board whose first port has an address block (IPv6), a 0x4022
    // board and a second-generation one: every row applies on one of them.
    fx::Adapter a = porttabletest::older_iscsi_adapter("ZVA0000001", "0000:0d:00", 0xA0, 0, 2);
    fx::Adapter b = porttabletest::older_iscsi_adapter("ZVB0000002", "0000:0e:00", 0xB0, 1, 3);
    b.device(0x4022);
    fx::HostDescription h;
    h.add(a).add(b).add(porttabletest::gen2("ZVG0000003", 4, 5));
    use(h);
    zvsim::IscsiSessions::set_acb("ZVA0000001/0", fx::ControlBlock().address("10.0.0.5").ip_options(0x8000).bytes());
    ASSERT_EQ(load(), 0);
    help_ = tcixtest::capture([] { printHelp(); }).out;
  }
  void clear_line_state() override {
    Fixture::clear_line_state();
    FW_clearParamTbl(TgtParam);
    FW_clearParamTbl(HBAParam);
  }
  // The table adapted to the port in the slot, as a command line naming it
  // does.
  static bool select(int slot) {
    if (HBA_getHBA(slot) == nullptr) return false;
    char text[8];
    std::snprintf(text, sizeof text, "%d", slot);
    return setInstParam(text) == 0 && checkInstParam() == 0;
  }
  int set(paramEntry_t* table, const std::string& word, const std::string& value) {
    std::vector<char> text(value.begin(), value.end());
    text.push_back('\0');
    int rc = -1;
    tcixtest::capture([&] { rc = FW_searchSetParam(table, word.c_str(), text.data()); });
    clear_line_state();
    return rc;
  }
  std::string help_;
};

// Each word of each row (its name and its alias) against the table its
// section's command sets, on every port of the host.
TEST_F(HelpTables, EveryRowTakesWhatTheHelpSays) {
  struct Section {
    const char* heading;
    paramEntry_t* table;
    std::size_t rows;
  } sections[] = {
      {"Port Parameters:", HBAParam, 116},
      {"HBA (adapter) Parameters:", suphbaTable, 5},
      {"Target Parameters:", TgtParam, 65},
  };
  for (const Section& sec : sections) {
    const std::vector<TableRow> rows = table_rows(help_, sec.heading);
    EXPECT_EQ(rows.size(), sec.rows) << sec.heading;
    for (const TableRow& r : rows) {
      for (const std::string& word : {r.name, r.alias}) {
        SCOPED_TRACE(std::string(sec.heading) + " " + word + ": " + r.values);
        long lo = 0, hi = 0;
        char tail = 0;
        const bool range = std::sscanf(r.values.c_str(), "%ld to %ld%c", &lo, &hi, &tail) >= 2;
        int found = 0, read_only = 0, taken = 0;
        for (int slot = 0; slot < kHbaTableSlots; ++slot) {
          if (!select(slot)) continue;
          int row = -1;
          const int find = FW_findParam(sec.table, word.c_str(), &row);
          read_only += find == TCIX_ERR_READ_ONLY_PARAM;
          if (find != 0) continue;
          ++found;
          if (range) {
            if (set(sec.table, word, std::to_string(lo)) != 0) continue;
            ++taken;
            EXPECT_EQ(set(sec.table, word, std::to_string(hi)), 0) << "slot " << slot;
            EXPECT_NE(set(sec.table, word, std::to_string(hi + 1)), 0) << "slot " << slot;
            if (lo > 0) EXPECT_NE(set(sec.table, word, std::to_string(lo - 1)), 0) << "slot " << slot;
          } else if (r.values.rfind("on or off", 0) == 0) {
            if (set(sec.table, word, "on") == 0 && set(sec.table, word, "off") == 0) ++taken;
          } else {
            ++taken;
          }
        }
        if (r.values == "read only") {
          EXPECT_GT(read_only, 0);
          EXPECT_EQ(found, 0);
        } else if (r.values.rfind("not settable", 0) == 0) {
          EXPECT_EQ(found + read_only, 0);
        } else {
          EXPECT_GT(taken, 0) << "no port takes it";
        }
      }
    }
  }
}

}  // namespace
