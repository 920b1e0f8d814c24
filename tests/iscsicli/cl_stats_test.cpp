// The statistics, dump and mini-dump mask commands as whole command lines
// on a simulated host of six ports: software baselines per port and kind,
// the walk over every port, the driver gate, the dump arguments and the
// mask command's argument rules.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cl_stats_fixture.h"
#include "diag/stats/stats.h"
#include "sddump.h"
#include "zv/paths.h"
#include "zvsim/iscsi.h"
#include "zvsim/iscsi_sessions.h"

namespace clstats_cases {

using clcmd::count;
using clcmd::joined;
using clcmd::line;

class ClStatsLines : public clcmd::Lines {
 protected:
  void SetUp() override {
    Lines::SetUp();
    load_standard();
    zvtest::make_dirs(zv::sys_path("/tmp"));
  }
  void TearDown() override {
    for (int inst = 0; inst < 6; ++inst)
      for (int kind : {0, 1}) unlink(zv::sys_path(stats_get_reset_file_name(inst, kind)).c_str());
    tcix::g_DriverMaskActive = 0;
    tcix::g_DRVAPIFeatures = {};
    Lines::TearDown();
  }
};

// Counter lines ("name<blanks>: value") with a value other than 0.
int nonzero_counters(const std::string& out) {
  int n = 0;
  std::size_t at = 0;
  while ((at = out.find(": ", at)) != std::string::npos) {
    at += 2;
    const std::size_t end = out.find('\n', at);
    const std::string v = out.substr(at, end - at);
    if (!v.empty() && v.find_first_not_of("0123456789") == std::string::npos && v.find_first_not_of('0') != std::string::npos)
      ++n;
  }
  return n;
}

TEST_F(ClStatsLines, ResetIsABaselinePerKindAndUndoRemovesIt) {
  std::string out;
  ASSERT_EQ(line({"-statport", "0"}, &out), 0) << out;
  ASSERT_GT(nonzero_counters(out), 0) << out;
  const std::string before_hba = (line({"-stathba", "0"}, &out), out);
  ASSERT_GT(nonzero_counters(before_hba), 0) << before_hba;

  EXPECT_EQ(line({"-sreset", "0"}, &out), 0) << out;
  // The port display is relative to the reset; the adapter-level one is not.
  EXPECT_EQ(line({"-statport", "0"}, &out), 0);
  EXPECT_EQ(nonzero_counters(out), 0) << out;
  EXPECT_EQ(line({"-stathba", "0"}, &out), 0);
  EXPECT_EQ(out, before_hba);
  // Another port keeps its own counters.
  EXPECT_EQ(line({"-statport", "1"}, &out), 0);
  EXPECT_GT(nonzero_counters(out), 0) << out;

  EXPECT_EQ(line({"-sresethba", "0"}, &out), 0);
  EXPECT_EQ(line({"-stathba", "0"}, &out), 0);
  EXPECT_EQ(nonzero_counters(out), 0) << out;

  EXPECT_EQ(line({"-sunreset", "0"}, &out), 0);
  EXPECT_EQ(line({"-statport", "0"}, &out), 0);
  EXPECT_GT(nonzero_counters(out), 0) << out;
  EXPECT_EQ(line({"-sunresethba", "0"}, &out), 0);
  EXPECT_EQ(line({"-stathba", "0"}, &out), 0);
  EXPECT_EQ(out, before_hba);
  // Undoing what was never done succeeds.
  EXPECT_EQ(line({"-sunreset", "0"}), 0);
  EXPECT_EQ(line({"-sunresethba", "3"}), 0);
}

// A reset whose baseline cannot be written (here the host has no /tmp)
// fails and says why, for one port and for all.
TEST_F(ClStatsLines, AResetWhoseBaselineCannotBeWrittenSaysWhy) {
  const std::string tmp = zv::sys_path("/tmp");
  const std::string away = zv::sys_path("/tmp.away");
  ASSERT_EQ(std::rename(tmp.c_str(), away.c_str()), 0);
  // Put back however the test ends: the fixture's other tests write there.
  struct PutBack {
    const std::string& from;
    const std::string& to;
    ~PutBack() { EXPECT_EQ(std::rename(from.c_str(), to.c_str()), 0); }
  } put_back{away, tmp};
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"-sreset", "0"}, {"-sresethba", "3"}, {"-sreset"}}) {
    std::string out, err;
    EXPECT_EQ(line(words, &out, &err), 125) << joined(words);
    EXPECT_NE(err.find(" could not be written: No such file or directory\n"), std::string::npos)
        << joined(words) << out << err;
    EXPECT_NE(err.find(tmp + "/czvitcli-"), std::string::npos) << joined(words) << err;
  }
}

// On a 0x4022 board the counters come through the firmware's mailbox: a
// statistics command the driver refused is a failed display naming the read,
// not the mailbox's previous reply shown as counters.
TEST_F(ClStatsLines, ARefusedStatisticsCommandFailsTheDisplay) {
  porttabletest::fx::HostDescription h;
  porttabletest::fx::Adapter board = porttabletest::older_iscsi_adapter("ZVS0004022", "0000:0d:00", 0x40, 0, 1);
  board.device(0x4022);
  h.add(board);
  // This host in place of the standard one, as a new process finds it.
  porttabletest::PortTable::TearDown();
  porttabletest::PortTable::SetUp();
  use(h);
  ASSERT_EQ(load(), 0);
  ASSERT_EQ(HBA_getHBA(0)->hbaModel, 0x4022u);
  std::string out, err;
  ASSERT_EQ(line({"-stathba", "0"}, &out, &err), 0) << out << err;
  ASSERT_GT(nonzero_counters(out), 0) << out;
  zvsim::IscsiDriver::reset_faults();
  zvsim::IscsiDriver::set_fault(0x11, 1, {.status = 9, .address = 0x83000000u, .times = 1});
  EXPECT_EQ(line({"-stathba", "0"}, &out, &err), 135) << out << err;
  zvsim::IscsiDriver::reset_faults();
  EXPECT_NE(err.find("inst 0 SDGetStatisticsiSCSIExtend return code = 0x"), std::string::npos) << err;
  EXPECT_EQ(out.find("*** Statistics ***"), std::string::npos) << out;
}

TEST_F(ClStatsLines, WithoutAPortEveryPortInSlotOrder) {
  struct Case {
    std::vector<std::string> words;
    const char* header;  // before each port; empty for none
  } cases[] = {
      {{"-statport"}, "\ninst %d *** Port Statistics ***\n"},
      {{"-stathba"}, "inst %d *** Statistics ***\n"},
      {{"-sreset"}, ""},
      {{"-sresethba"}, ""},
      {{"-sunreset"}, ""},
      {{"-sunresethba"}, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(line(c.words, &out), 0) << joined(c.words) << out;
    if (c.header[0] == '\0') {
      EXPECT_EQ(out.find("***"), std::string::npos) << joined(c.words);
      continue;
    }
    std::size_t last = 0;
    for (int inst = 0; inst < 6; ++inst) {
      char h[64];
      std::snprintf(h, sizeof h, c.header, inst);
      const std::size_t at = out.find(h);
      ASSERT_NE(at, std::string::npos) << joined(c.words) << inst;
      EXPECT_GE(at, last) << joined(c.words) << inst;
      last = at;
    }
  }
  // Each port's baseline was written and then removed again.
  for (int inst = 0; inst < 6; ++inst)
    EXPECT_NE(access(zv::sys_path(stats_get_reset_file_name(inst, 1)).c_str(), F_OK), 0) << inst;
}

TEST_F(ClStatsLines, EmptySlotGateAndRefusedPort) {
  // A port the option names but the table lacks (the argument check would
  // have refused it on a command line).
  char seven[] = "7";
  ASSERT_EQ(setInstParam(seven), 0);
  int (*const handlers[])(void) = {cl_stat, cl_display_statistics, cl_reset_statistics, cl_resethba_statistics,
                                   cl_UNreset_statistics, cl_UNresethba_statistics};
  for (auto h : handlers) EXPECT_EQ(h(), 113);
  clcmd::clear_options();

  std::string out;
  EXPECT_EQ(line({"-statport", "9"}, &out), 100);
  EXPECT_NE(out.find("Specified Port index: \"9\" is invalid."), std::string::npos) << out;

  // A driver library without statistics: the line, no display, success.
  tcix::g_DriverMaskActive = 1;
  tcix::g_DRVAPIFeatures.DriverSupported1 = ~0x200u;
  for (const char* cmd : {"-statport", "-stathba", "-sreset", "-sresethba", "-sunreset", "-sunresethba"}) {
    EXPECT_EQ(line({cmd, "0"}, &out), 0) << cmd;
    EXPECT_EQ(out, "Feature not supported for this operating system version.\n") << cmd;
  }
  EXPECT_EQ(access(zv::sys_path(stats_get_reset_file_name(0, 1)).c_str(), F_OK), -1);
}

TEST_F(ClStatsLines, DumpArgumentsAndTheTwoNamesOfTheCoreDump) {
  struct Case {
    std::vector<std::string> words;
    int rc;
  } cases[] = {
      {{"-dumpcore"}, 103},           {{"-dumpcore", "0"}, 108},      {{"-dumpcore", "0", "f", "g"}, 108},
      {{"-dumpnvram"}, 103},          {{"-dumpnvram", "0"}, 108},     {{"-minidump", "0", "f", "g"}, 108},
      {{"-dumpcore", "9", "f"}, 100}, {{"-dumpnvram", "x", "f"}, 100},
  };
  for (const Case& c : cases) EXPECT_EQ(line(c.words), c.rc) << joined(c.words);

  // Both names run the one retrieval: the same answer, and no file left
  // behind when the port has no dump to give.
  zvtest::TempDir dir{"dumps"};
  std::string out_core, out_mini;
  const int core = line({"-dumpcore", "0", dir.file("f")}, &out_core);
  const int mini = line({"-minidump", "0", dir.file("f")}, &out_mini);
  EXPECT_EQ(core, 102) << out_core;
  EXPECT_EQ(mini, core);
  EXPECT_EQ(out_mini, out_core);
  EXPECT_EQ(out_core, "There currently is no valid dump information available for this adapter.\n");
  EXPECT_NE(access(dir.file("f").c_str(), F_OK), 0);
}

std::vector<std::uint8_t> bytes_of(const std::string& path) {
  const std::string t = zvtest::read_file(path);
  return {t.begin(), t.end()};
}

std::uint32_t mode_of(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0xFFFF;
}

// The dump the firmware holds, fetched block by block: both names save the
// same private file; a dump that breaks off or does not check answers the
// error and leaves no file.
TEST_F(ClStatsLines, BothNamesSaveTheFirmwaresDump) {
  using Dump = zvsim::IscsiSessions::CoreDump;
  const std::string fn = "ZVA0000001/0";  // the port of instance 0
  zvtest::TempDir dir{"dumps"};
  zvsim::IscsiSessions::set_core_dump(fn, {.timestamp = 2000, .last_block = 1});
  std::vector<std::uint8_t> want = zvsim::IscsiSessions::core_dump_block(0, 0x4000);
  const std::vector<std::uint8_t> second = zvsim::IscsiSessions::core_dump_block(1, 0x4000);
  want.insert(want.end(), second.begin(), second.end());
  std::string out_core, out_mini;
  ASSERT_EQ(line({"-dumpcore", "0", dir.file("core")}, &out_core), 0) << out_core;
  ASSERT_EQ(line({"-minidump", "0", dir.file("mini")}, &out_mini), 0) << out_mini;
  EXPECT_EQ(out_core, "File successfully created.\n");
  EXPECT_EQ(out_mini, out_core);
  for (const char* name : {"core", "mini"}) {
    EXPECT_EQ(bytes_of(dir.file(name)), want) << name;
    EXPECT_EQ(mode_of(dir.file(name)), 0600u) << name;
  }

  struct Case {
    const char* what;
    Dump dump;
  } fails[] = {
      {"block 1 refused", {.timestamp = 2000, .fail_at = 1}},
      {"not a dump of this maker", {.cookie = "ZLVX", .timestamp = 2000, .last_block = 0}},
      {"nothing but zero blocks", {.timestamp = 2000, .zero_blocks = 10, .last_block = 12}},
  };
  for (const Case& c : fails) {
    zvsim::IscsiSessions::set_core_dump(fn, c.dump);
    for (const char* cmd : {"-dumpcore", "-minidump"}) {
      const std::string path = dir.file(std::string("failed") + cmd);
      std::string out;
      EXPECT_EQ(line({cmd, "0", path}, &out), 102) << c.what << " " << cmd;
      EXPECT_EQ(out, "There currently is no valid dump information available for this adapter.\n") << c.what;
      EXPECT_NE(access(path.c_str(), F_OK), 0) << c.what << " " << cmd;
      // A file the operator had at the name: a dump cut short never stands
      // in its place.
      zvtest::write_file(path, "operator's data");
      EXPECT_EQ(line({cmd, "0", path}, &out), 102) << c.what << " " << cmd;
      EXPECT_EQ(zvtest::read_file(path), "operator's data") << c.what << cmd;
      ::unlink(path.c_str());
    }
  }
}

// The dump the driver's script saved for the port's SCSI host (its device
// name's last part), else for its partner port's; without either the
// firmware is asked, which has none here.
TEST_F(ClStatsLines, BothNamesSaveTheDriversDumpOfThePortsHost) {
  HBA_cleanHBATable();
  porttabletest::fx::HostDescription h;
  h.add(porttabletest::older_iscsi_adapter("ZVA0000001", "0000:0d:00", 0xA0, 0, 2))
      .add(porttabletest::older_iscsi_adapter("ZVB0000002", "0000:0e:00", 0xB0, 1, 3))
      .add(porttabletest::gen2("ZVG0000003", 4, 5));
  // The ports are SCSI hosts 64 to 69 in host order: A0, A1, B0, B1, G0, G1.
  h.set("files", {{"udev_scripts", {{{"name", "zva4xxx_udev.sh"}}}},
                  {"dumps",
                   {{{"host", 64}, {"stamp", "20260101_000000"}, {"text", "dump of host 64\n"}},
                    {{"host", 66}, {"stamp", "20260101_000000"}, {"text", "older dump of host 66\n"}},
                    {{"host", 66}, {"stamp", "20260102_000000"}, {"text", "dump of host 66\n"}}}}});
  use(h);
  ASSERT_EQ(load(), 0);
  zvtest::TempDir dir{"dumps"};
  struct Case {
    const char* instance;
    int rc;
    const char* file;  // nullptr: none left
  } cases[] = {
      {"0", 0, "dump of host 64\n"},        {"2", 0, "dump of host 64\n"},  // its own; its partner's
      {"1", 0, "dump of host 66\n"},        {"3", 0, "dump of host 66\n"},  // the newest of two
      {"4", 102, nullptr},                  {"5", 102, nullptr},
  };
  for (const Case& c : cases) {
    std::string results[2];
    int k = 0;
    for (const char* cmd : {"-dumpcore", "-minidump"}) {
      const std::string path = dir.file(std::string(cmd) + c.instance);
      std::string& out = results[k++];
      EXPECT_EQ(line({cmd, c.instance, path}, &out), c.rc) << cmd << " " << c.instance << out;
      if (c.file == nullptr) {
        EXPECT_NE(access(path.c_str(), F_OK), 0) << cmd << " " << c.instance;
      } else {
        EXPECT_EQ(zvtest::read_file(path), c.file) << cmd << " " << c.instance;
        EXPECT_EQ(mode_of(path), 0600u) << cmd << " " << c.instance;
      }
    }
    EXPECT_EQ(results[0], results[1]) << c.instance;
  }
}

// The dump turned off writes no file: the line says so and fails.
TEST_F(ClStatsLines, NvramDumpHonoursItsSuppressionCode) {
  zvtest::TempDir dir{"dumps"};
  cfg_get_trace_cfg_values()->config_num[3].value = 1;
  std::string out;
  EXPECT_EQ(line({"-dumpnvram", "0", dir.file("nv")}, &out), 131);
  EXPECT_EQ(out, "Retrieval of FW Flash and NVSRAM record is disabled in this release.\n");
  EXPECT_NE(access(dir.file("nv").c_str(), F_OK), 0);
  cfg_get_trace_cfg_values()->config_num[3].value = 0;
}

TEST_F(ClStatsLines, MiniDumpMaskArguments) {
  const char* kAction = "Invalid input. Expected values: info|set.\n";
  struct Case {
    std::vector<std::string> words;
    int rc;
    const char* output;  // the whole output, or null to skip
  } cases[] = {
      {{"-minidump_mask"}, 100, kAction},
      {{"-minidump_mask", "get"}, 100, kAction},
      {{"-minidump_mask", "set", "0", "on", "1", "extra"}, 100, kAction},
      {{"-minidump_mask", "set"}, 100, "Invalid input.\n"},
      {{"-minidump_mask", "set", "all"}, 100, "Invalid input.\n"},
      {{"-minidump_mask", "set", "4", "maybe"}, 100, "Invalid input.\n"},
      {{"-minidump_mask", "set", "4", "ON", "8"}, 100, "Invalid input.\n"},
      {{"-minidump_mask", "set", "4", "on", "+7"}, 100, "Invalid input.\n"},
      {{"-minidump_mask", "set", "4", "on", ""}, 100, "Invalid input.\n"},
      {{"-minidump_mask", "info", "x"}, 100, "Invalid input.\n"},
      {{"-minidump_mask", "info", "9"}, 103, "Invalid input for instance.\n"},
      // State and level of "info" are not looked at.
      {{"-minidump_mask", "INFO", "4", "sideways", "99"}, 0, nullptr},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(line(c.words, &out), c.rc) << joined(c.words) << out;
    if (c.output != nullptr) EXPECT_EQ(out, c.output) << joined(c.words);
  }
}

TEST_F(ClStatsLines, MiniDumpMaskShowsAndSetsThePortsChosen) {
  std::string out;
  // Every port, whatever the case of the words; the older boards keep no
  // mini-dump settings, and a failure on any port fails the command with
  // the code that port gives on its own.
  EXPECT_EQ(line({"-minidump_mask", "info", "0"}, &out), 102) << out;
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"-minidump_mask", "info"}, {"-minidump_mask", "Info", "ALL"}}) {
    EXPECT_EQ(line(words, &out), 102) << out;
    for (int inst = 0; inst < 6; ++inst)
      EXPECT_NE(out.find("\ninst " + std::to_string(inst) + " *** Mini Dump Capture Mask Info ***\n"),
                std::string::npos)
          << joined(words) << inst;
  }
  // One port: only its header, and it is the current port afterwards.
  EXPECT_EQ(line({"-minidump_mask", "info", "5"}, &out), 0) << out;
  EXPECT_EQ(count(out, "*** Mini Dump Capture Mask Info ***"), 1) << out;
  EXPECT_NE(out.find("\ninst 5 *** Mini Dump Capture Mask Info ***\n"), std::string::npos);
  EXPECT_EQ(HBA_getCurrentInstance(), 5);

  // The highest level on one port writes the widest capture mask.
  const std::string fn = "ZVG0000003/0";
  zvsim::IscsiSessions::reset();
  EXPECT_EQ(line({"-minidump_mask", "set", "4", "on", "7"}, &out), 0) << out;
  EXPECT_EQ(count(out, "*** Mini Dump Capture Mask Setting ***"), 1) << out;
  const auto sent = zvsim::IscsiSessions::diag_requests(fn, "minidump_set");
  ASSERT_EQ(sent.size(), 1u) << out;
  ISCSI_MINIDUMP_CONFIG c{};
  ASSERT_GE(sent[0].size(), sizeof c);
  std::memcpy(&c, sent[0].data(), sizeof c);
  EXPECT_EQ(c.state, 1u);
  EXPECT_EQ(c.capture_mask, 0xffu);
  // Without a level only the state changes.
  EXPECT_EQ(line({"-minidump_mask", "SET", "4", "OFF"}, &out), 0) << out;
  const auto again = zvsim::IscsiSessions::diag_requests(fn, "minidump_set");
  ASSERT_EQ(again.size(), 2u) << out;
  std::memcpy(&c, again[1].data(), sizeof c);
  EXPECT_EQ(c.state, 0u);
  EXPECT_EQ(c.capture_mask, 0xffu);
}

TEST_F(ClStatsLines, WithoutPortsTheStatisticsCommandsSaySo) {
  porttabletest::fx::HostDescription none;
  HBA_cleanHBATable();
  use(none);
  load();
  ASSERT_EQ(HBA_getHBA(0), nullptr);
  const std::vector<std::vector<std::string>> lines = {
      {"-statport"}, {"-stathba"}, {"-sreset"}, {"-sresethba"}, {"-sunreset"}, {"-sunresethba"},
      {"-minidump_mask", "info"}, {"-minidump_mask", "info", "all"}, {"-minidump_mask", "set", "all", "on"}};
  for (const auto& words : lines) {
    std::string out;
    EXPECT_EQ(line(words, &out), 172) << joined(words);
    EXPECT_EQ(out, "No HBAs Detected in system\n\n") << joined(words);
  }
}

}  // namespace clstats_cases
