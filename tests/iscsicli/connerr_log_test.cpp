// A port's connection-error log on the console and in a file: the entries'
// texts and deltas, the target filter, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/options.h"
#include "diag/connerr/decode.h"
#include "tcix/tcix_frame.h"
#include "port_table_fixture.h"
#include "unsafe_targets.h"
#include "zv/clock.h"

extern "C" int displayConnectionErrors_Implementation(int inst, int targetId, const char* path, int overwrite);

namespace {

namespace fx = zvsim::fixtures;

// One older two-port board whose ports logged two errors 1.5 s apart, of
// targets 3 and 7: the first port has run 100 s, the second only 5 s, so its
// log's stamps lie after the present.
fx::Adapter board_with_log(const fx::Json& entries);

fx::Adapter logging_board(bool full = false) {
  fx::Json entries = fx::Json::array({{{"w0", 10}, {"w4", 0}, {"w8", 3}, {"w10", 0x25}, {"w12", 1 | 7 << 8},
                                       {"w14", 0x0E}, {"w16", 2}},
                                      {{"w0", 11}, {"w4", 500}, {"w8", 7}, {"w10", 0x24}, {"w12", 2 | 20 << 8},
                                       {"w14", 0x0102}, {"w16", 1}}});
  // A full log: the same two entries again and again, a second apart.
  for (int i = 2; full && i < 100; ++i) {
    fx::Json e = entries[i % 2];
    e["w0"] = 10 + i;
    entries.push_back(e);
  }
  return board_with_log(entries);
}

fx::Adapter board_with_log(const fx::Json& entries) {
  fx::Json ring = {{"count", static_cast<int>(entries.size())}, {"entries", entries}};
  fx::Adapter a("ZVC0000001", "ZV4062");
  a.device(0x4032).subsystem(0x0501).pci("0000:0d:00").set("profile", "iscsi40xx").set("firmware_version", "3.0.1");
  for (int k = 0; k < 2; ++k) {
    char mac[32];
    std::snprintf(mac, sizeof mac, "02:5a:1e:c0:00:%02x", k);
    fx::Function f = fx::Function::iscsi(mac)
                         .set("iscsi_driver", "zva4xxx")
                         .set("instance", k)
                         .set("board_id", 21)
                         .set("chip_version", 1)
                         .set("serial_number", "ZVC0000001")
                         .set("port_number", k)
                         .set("fw_numbers", fx::Json::array({3, 0, 1, 49}))
                         .set("boot_numbers", fx::Json::array({1, 3, 0, 7}));
    f.set("conn_errors", ring).set("uptime_ms", k == 0 ? 100000 : 5000);
    a.add(f);
  }
  return a;
}

class ConnErrLog : public porttabletest::PortTable {
 protected:
  void SetUp() override {
    PortTable::SetUp();
    fx::HostDescription h;
    h.add(logging_board());
    use(h);
    ASSERT_EQ(load(), 0);
  }
  static std::string show(int target, const char* path, int* rc, int overwrite = 1) {
    auto o = tcixtest::capture([&] { *rc = displayConnectionErrors_Implementation(0, target, path, overwrite); });
    return o.out + o.err;
  }
  void TearDown() override {
    field_output(false);
    PortTable::TearDown();
  }
  static void field_output(bool on) {
    paramEntry_t& row = paramTable[kOptFieldOutput];
    if (row.value != nullptr) tcix_CoreFree(row.value);
    row.value = nullptr;
    if (!on) return;
    char fld[] = "-FLD";
    char* argv[] = {fld, nullptr};
    int i = 0;
    ASSERT_EQ(searchParamTable(paramTable, "-FLD", 1, argv, &i), 0);
    ASSERT_EQ(checkFieldOutput(), 0);
  }
  // The port's address blocks as the load would have found them.
  static void acb_port(int inst) { HBA_getHBA(inst)->IFW->acbSupported = 1; }
  static std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(ConnErrLog, ConsoleShowsEveryEntryWithItsTexts) {
  int rc = -1;
  const std::string out = show(-1, nullptr, &rc);
  EXPECT_EQ(rc, 0);
  const char* expected[] = {
      "inst 0 Number of entries = 0x2 (2)\n",
      "inst 0 Entry Index: 0\n",
      "Delta Time (in seconds)  : 0.000\n",
      // No address control blocks: the firmware's own time.
      "Timestamp (or seconds)   : 10.000\n",
      "Target ID                : 3\n",
      "Original State           : Logged in (0x25)\n",
      "Entry Type               : Close cause (0x1)\n",
      "Detail Code              : MaxBurstLength (0xe)\n",
      "Number Consecutive Errors: 2\n",
      "Delta Time (in seconds)  : 1.500\n",
      "Detail Code              : SCSI Command PDU - Data (payload) digest error. (0x102)\n",
      "inst 0 Number of displayed entries (for all target IDs) = 0x2 (2)\n",
  };
  std::size_t at = 0;
  for (const char* line : expected) {
    const std::size_t found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << out;
    at = found;
  }
  // Without the firmware's start time there is no elapsed-time line.
  EXPECT_EQ(out.find("since last entry"), std::string::npos) << out;
}

// The present time on the level-900 line is the fixed 24-character form,
// whose day of the month is padded with a blank.
TEST_F(ConnErrLog, PresentTimeLineHasTheFixedWidthForm) {
  // Noon on the 6th of December: the 5th, 6th or 7th in every time zone.
  zv::VirtualClock clock(1701864000);
  zv::set_clock(&clock);
  cfg_get_trace_cfg_values()->trace_level.value = TCIX_LVL_LOW;
  int rc = -1;
  const std::string out = show(-1, nullptr, &rc);
  zv::set_clock(nullptr);
  EXPECT_EQ(rc, 0);
  const std::size_t at = out.find("NOW: ");
  ASSERT_NE(at, std::string::npos) << out;
  const std::string now = out.substr(at + 5, out.find('\n', at) - at - 5);
  ASSERT_EQ(now.size(), 24u) << now;
  EXPECT_EQ(now.substr(4, 5), "Dec  ") << now;
  EXPECT_TRUE(now[9] >= '5' && now[9] <= '7') << now;
  EXPECT_EQ(now.substr(19), " 2023") << now;
}

TEST_F(ConnErrLog, TargetFilterCountsOnlyItsEntries) {
  int rc = -1;
  std::string out = show(7, nullptr, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out.find("Target ID                : 3\n"), std::string::npos) << out;
  // The delta is to the previous entry of the log, shown or not.
  EXPECT_NE(out.find("Delta Time (in seconds)  : 1.500\n"), std::string::npos) << out;
  EXPECT_NE(out.find("inst 0 Number of displayed entries (for Iarget ID: 7) = 0x1 (1)\n"), std::string::npos);
  out = show(9, nullptr, &rc);
  EXPECT_NE(out.find("inst 0 Number of displayed entries (for Iarget ID: 9) = 0x0 (0)\n"), std::string::npos);
  EXPECT_EQ(out.find("Entry Index"), std::string::npos) << out;
}

TEST_F(ConnErrLog, ExportWritesOrAppendsAndRefusesWhatItCannotOpen) {
  const std::string path = dir_.file("connerr.txt");
  int rc = -1;
  show(9, path.c_str(), &rc);
  EXPECT_EQ(rc, 0);
  // Skipped entries still leave their pair of newlines.
  std::string text = read(path);
  EXPECT_EQ(text.rfind("\n\n\n\ninst 0 Number of displayed entries (for Iarget ID: 9) = 0x0 (0)\n", 0), 0u) << text;
  show(-1, path.c_str(), &rc, 0);
  EXPECT_EQ(rc, 0);
  text = read(path);
  EXPECT_NE(text.find("(for Iarget ID: 9)"), std::string::npos);
  EXPECT_NE(text.find("Timestamp (or seconds)   : 11.500\n"), std::string::npos) << text;
  const std::string out = show(-1, dir_.file("missing/connerr.txt").c_str(), &rc);
  EXPECT_EQ(rc, 110);
  EXPECT_NE(out.find("Connection Errors were not saved!!"), std::string::npos) << out;
  EXPECT_EQ(displayConnectionErrors_Implementation(9, -1, nullptr, 1), 113);
}

// The export replaces its file whole or leaves it, and what a link names,
// as it was, whether it starts the file or adds to it; every failure is
// the command's result.
TEST_F(ConnErrLog, ExportReplacesTheFileWholeOrLeavesItAlone) {
  // A full log, whose export is far larger than the simulator's own files.
  HBA_cleanHBATable();
  fx::HostDescription h;
  h.add(logging_board(true));
  use(h);
  ASSERT_EQ(load(), 0);
  for (int overwrite : {1, 0}) {
    SCOPED_TRACE(overwrite != 0 ? "starting the file" : "adding to it");
    unsafe_targets::expect_whole_or_untouched(
        [overwrite](const std::string& path) {
          int rc = -1;
          show(-1, path.c_str(), &rc, overwrite);
          return rc;
        },
        {110, 125}, 0644,
        [](const std::string& text) {
          return text.find("inst 0 Number of displayed entries (for all target IDs) = 0x64 (100)\n") !=
                 std::string::npos;
        },
        {16384, [] { zvsim::IscsiDriver::clear_requests(); }});
  }
}

// The entries' lines of a text: those with field separators.
std::vector<std::string> field_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find('|') != std::string::npos) lines.push_back(line);
  return lines;
}

TEST_F(ConnErrLog, FieldFormIsOneLinePerEntry) {
  field_output(true);
  const std::string path = dir_.file("fields.txt");
  int rc = -1;
  const std::string out = show(-1, nullptr, &rc);
  EXPECT_EQ(rc, 0);
  show(-1, path.c_str(), &rc);
  EXPECT_EQ(rc, 0);
  for (const std::string& text : {out, read(path)}) {
    const std::vector<std::string> lines = field_lines(text);
    ASSERT_EQ(lines.size(), 2u) << text;
    // Eight fields, each closed by its separator.
    for (const std::string& line : lines) EXPECT_EQ(std::count(line.begin(), line.end(), '|'), 8) << line;
    EXPECT_EQ(lines[1].rfind("       1.500|", 0), 0u) << lines[1];
    // Without the firmware's start the stamps count from the epoch.
    EXPECT_TRUE(lines[0].find(", 1970 ") != std::string::npos || lines[0].find(", 1969 ") != std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("| 7|"), std::string::npos) << lines[1];
    EXPECT_EQ(text.find("Entry Index"), std::string::npos) << text;
  }
}

TEST_F(ConnErrLog, AddressBlockPortsShowWallTimesAndTheTimeSinceTheLastEntry) {
  acb_port(0);
  int rc = -1;
  // Noon on the 6th of December: the year is 2023 in every time zone.
  zv::VirtualClock clock(1701864000);
  zv::set_clock(&clock);
  std::string out = show(-1, nullptr, &rc);
  zv::set_clock(nullptr);
  EXPECT_EQ(rc, 0);
  // The firmware started 100 s ago: the newest entry, 11.5 s after the
  // start, is 88.5 s old; counted from its stamp's whole second, 89.
  EXPECT_EQ(out.find("Timestamp (or seconds)   : 11.500\n"), std::string::npos) << out;
  EXPECT_NE(out.find(", 2023 "), std::string::npos) << out;
  EXPECT_NE(out.find("inst 0 Elapsed 89 second(s) since last entry"), std::string::npos) << out;
  EXPECT_NE(out.find(" second(s) since last entry"), std::string::npos) << out;
  EXPECT_EQ(out.find("Suspected elapsed time"), std::string::npos) << out;

  // A firmware younger than its log's newest stamp: the clocks disagree.
  acb_port(1);
  auto o = tcixtest::capture([&] { rc = displayConnectionErrors_Implementation(1, -1, nullptr, 1); });
  out = o.out + o.err;
  EXPECT_EQ(rc, 0);
  EXPECT_NE(out.find("inst 1 Suspected elapsed time: "), std::string::npos) << out;
  EXPECT_NE(out.find("inst 1 Elapsed "), std::string::npos) << out;
}

// Sense-data entries name their sense key and their additional sense code
// and qualifier; a code of no single row (a vendor's, or one of a range
// numbered by its qualifier) keeps only its number.
TEST_F(ConnErrLog, SenseEntriesShowTheirAdditionalSenseTexts) {
  struct Case {
    unsigned key, detail;
    const char* text;
  };
  const Case cases[] = {
      {5, 0x2400, "invalid field in cdb"},
      {2, 0x3A00, "medium not present"},
      {5, 0x2000, "invalid command operation code"},
      {0, 0x0000, "no additional sense information"},
      {0, 0x0001, "filemark detected"},
      {2, 0x0400, "logical unit not ready, cause not reportable"},
      {2, 0x0401, "logical unit is in process of becoming ready"},
      {5, 0x6F00, "copy protection key exchange failure - authentication failure"},
      {4, 0x7300, "CD control error"},
      {4, 0x7306, "RMA/PMA is almost full"},
      {6, 0x2900, "power on, reset, or bus device reset occurred"},
      {6, 0x3F0E, "reported luns data has changed"},
      {5, 0x2500, "logical unit not supported"},
      {4, 0x4080, ""},
      {9, 0x8000, ""},
  };
  fx::Json entries = fx::Json::array();
  int second = 10;
  for (const Case& c : cases)
    entries.push_back({{"w0", second++}, {"w4", 0}, {"w8", 3}, {"w10", 0x25}, {"w12", 4 | c.key << 8},
                       {"w14", c.detail}, {"w16", 1}});
  HBA_cleanHBATable();
  fx::HostDescription h;
  h.add(board_with_log(entries));
  use(h);
  ASSERT_EQ(load(), 0);
  int rc = -1;
  const std::string out = show(-1, nullptr, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_NE(out.find("Entry Type               : Sense data (0x4)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Error Type               : Illegal parameter in the command descriptor block or in the "
                     "additional parameters (0x5)\n"),
            std::string::npos)
      << out;
  std::size_t at = 0;
  for (const Case& c : cases) {
    char line[160];
    std::snprintf(line, sizeof line, "Detail Code              : %s (0x%x)\n", c.text, c.detail);
    const std::size_t found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << out;
    at = found;
  }
}

TEST_F(ConnErrLog, NoMemoryForTheLogIsReportedNotFatal) {
  tcix::fail_allocations_after(0);
  int rc = -1;
  const std::string out = show(-1, nullptr, &rc);
  tcix::fail_allocations_after(-1);
  EXPECT_EQ(rc, 101);
  EXPECT_NE(out.find("Unable to allocate memory for size"), std::string::npos) << out;
  EXPECT_EQ(out.find("Number of entries"), std::string::npos) << out;
}

}  // namespace
