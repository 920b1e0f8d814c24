#pragma once
// What the diagnostics tests share: the command line's flags and the
// diagnostics globals put back after each test, the engine's preference
// file in a folder of the test, a recorder of the commands run, of the XML
// elements emitted and a scripted key source.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/frontend.h"
#include "core/prefs.h"
#include "core/print.h"
#include "diag/diagstate.h"
#include "diag/monitor/hbastats.h"
#include "diag/monitor/linkstatus.h"
#include "diag/params/diagparams.h"
#include "diag/params/exclusion.h"
#include "diag/tests/loopback.h"
#include "diag/tests/rwbuffer.h"
#include "diag/worker.h"
#include "tempdir.h"
#include "zv/runner.h"

namespace diagtest {

inline void reset_globals() {
  bMenu = bCustomPattern = bLoopBackTest = bReadWriteBufferTest = 0;
  bFCPingTest = bCTPingTest = bCTFTRTest = bEchoPingTest = 0;
  bXmlOutPut = 0;
  bAllInformation = 0;
  g_bGenerateRandom = 0;
  std::memset(CustomizedDataPattern, 0, sizeof CustomizedDataPattern);
  g_DiagState = 0;
  g_iDiagResult = g_iDiagTotalErrors = g_TotalRun = g_bDiagErr = 0;
  DeleteAllDeviceFromDisableDiagList();
  FreeDiagLoopBackList();
  FreeDiagRWBufferList();
  InitializeUserDiagnosticsTable(2);
}

// The engine's installation directory with its preference file.
class Preferences {
 public:
  Preferences() {
    const std::string install = dir_.path() + "/";
    TCLISetInstallationDir(install.c_str(), static_cast<int>(install.size()));
    TCLISetReferenceFile();
    set("");
  }
  void set(const std::string& lines) { zvtest::write_file(dir_.file("tfcli.properties"), lines); }

 private:
  zvtest::TempDir dir_{"diagprefs"};
};

// Every command the system runs, as its argument vector.
inline std::vector<std::vector<std::string>>& commands_run() {
  static std::vector<std::vector<std::string>> runs;
  return runs;
}
inline int record_command(const std::vector<std::string>& argv, std::string*) {
  commands_run().push_back(argv);
  return 0;
}
inline int line_mode_restores() {
  int n = 0;
  for (const auto& argv : commands_run())
    if (argv == std::vector<std::string>{"/bin/stty", "icanon", "echo"}) ++n;
  return n;
}

// One XML element the system emitted: which, its status and its text.
struct XmlElement {
  std::string what;
  int status;
  std::string text;
};
inline std::vector<XmlElement>& xml_emitted() {
  static std::vector<XmlElement> emitted;
  return emitted;
}
inline zvcli::XmlEmitters xml_recorder() {
  zvcli::XmlEmitters e{};
  e.status_message = [](int status, const char* message, int, int, int) {
    xml_emitted().push_back({"status", status, message != nullptr ? message : ""});
    return 0;
  };
  e.loopback_result = [](SDMDevice*, DiagTestResult* r, int, int) {
    g_iDiagResult = r->ResultCode;
    xml_emitted().push_back({"loopback", r->ResultCode, r->StatusText});
    return r->ResultCode;
  };
  e.rw_buffer_result = [](SDMDevice*, DiagRWBufferTestResult* list, int kind, int, int) {
    for (DiagRWBufferTestResult* r = list; r != nullptr; r = r->next)
      xml_emitted().push_back({"rwbuffer" + std::to_string(kind), r->Result, r->StatusText});
    return 0;
  };
  e.main_header = [] {
    xml_emitted().push_back({"main_header", 0, ""});
    return 0;
  };
  e.main_footer = [] {
    xml_emitted().push_back({"main_footer", 0, ""});
    return 0;
  };
  e.hba_header_footer = [](SDMDevice* device, int open, int close) {
    xml_emitted().push_back({"hba", open * 2 + close, device != nullptr ? "port" : ""});
    return 0;
  };
  e.hba_statistics_result = [](SDMDevice*, HBAStatEntry* sample, int, int) {
    xml_emitted().push_back({"statistics", sample != nullptr ? sample->Status : -1, ""});
    return 0;
  };
  e.link_status_result = [](SDMDevice*, LinkStatusEntry* list, int, int) {
    for (LinkStatusEntry* l = list; l != nullptr; l = l->pNext)
      xml_emitted().push_back({"link", l->iLinkStatus, l->acDevType});
    return 0;
  };
  e.fcoe_link_status_result = [](SDMDevice*, LinkStatusEntry* list, int, int) {
    for (LinkStatusEntry* l = list; l != nullptr; l = l->pNext)
      xml_emitted().push_back({"fcoelink", l->iLinkStatus, l->acDevType});
    return 0;
  };
  e.status_message_no_reboot = [](int status, const char* message, int, int) {
    xml_emitted().push_back({"status", status, message != nullptr ? message : ""});
    return 0;
  };
  e.hba_header = [](SDMDevice*) { return xml_emitted().push_back({"hba_header", 0, ""}), 0; };
  e.hba_footer = [](SDMDevice*) { return xml_emitted().push_back({"hba_footer", 0, ""}), 0; };
  e.edc_inputs = []() -> UserEdcOptions* { return nullptr; };
  e.fcoe_gen_info = [](SDMDevice*, std::uint16_t, std::uint16_t, const std::uint8_t*, const std::uint16_t*,
                       const std::uint16_t*, int, int) { return xml_emitted().push_back({"fcoe", 0, ""}), 0; };
  return e;
}

// Keys handed to the loops one poll at a time: -1 is a poll with no key,
// zvdiag::kInputEnded one that finds input at its end (ready, nothing read).
inline std::deque<int>& scripted_keys() {
  static std::deque<int> keys;
  return keys;
}
inline int& keys_discarded() {
  static int n = 0;
  return n;
}
inline zvdiag::KeySource scripted_key_source() {
  zvdiag::KeySource s{};
  s.hit = [] {
    if (scripted_keys().empty()) return 0;
    const int k = scripted_keys().front();
    if (k >= 0 || k == zvdiag::kInputEnded) return 1;
    scripted_keys().pop_front();
    return 0;
  };
  s.get = [] {
    const int k = scripted_keys().front();
    scripted_keys().pop_front();
    return k == zvdiag::kInputEnded ? -1 : k;
  };
  s.discard = [] { ++keys_discarded(); };
  return s;
}

// The seams every diagnostics test puts in place, and back afterwards.
class DiagSeams {
 public:
  DiagSeams() {
    reset_globals();
    commands_run().clear();
    xml_emitted().clear();
    scripted_keys().clear();
    keys_discarded() = 0;
    runner_ = zv::set_command_runner(record_command);
    const zvcli::XmlEmitters e = xml_recorder();
    emitters_ = zvcli::set_xml_emitters(&e);
    const zvdiag::KeySource k = scripted_key_source();
    keys_ = zvdiag::set_key_source(&k);
    // The scripted keys stand for a terminal's, whose line mode is put back.
    terminal_ = zvdiag::set_terminal_check([] { return 1; });
  }
  ~DiagSeams() {
    reset_globals();
    zv::set_command_runner(runner_);
    zvcli::set_xml_emitters(&emitters_);
    zvdiag::set_key_source(&keys_);
    zvdiag::set_terminal_check(terminal_);
  }

 private:
  zv::CommandRunner runner_ = nullptr;
  zvcli::XmlEmitters emitters_{};
  zvdiag::KeySource keys_{};
  zvdiag::TerminalCheck terminal_ = nullptr;
};

}  // namespace diagtest
