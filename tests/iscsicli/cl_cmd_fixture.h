#pragma once
// Whole command lines of the iSCSI engine on a loaded simulated host, run
// in process through the real command tables; each test starts from an
// empty option table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "port_table_fixture.h"
#include "scripted_console.h"
#include "tcix/hbaparam.h"

namespace clcmd {

class CmdLine : public porttabletest::PortTable {
 protected:
  void SetUp() override {
    PortTable::SetUp();
    // The demo host unless a test names another.
    unsetenv("ZV_SIM_HOST");
    zvsim::current_host();
    ASSERT_EQ(initAllCmdTbl(), 0);
  }
  void TearDown() override {
    clear_options();
    PortTable::TearDown();
  }
  static void clear_rows(paramEntry_t* table, std::initializer_list<int> keep) {
    for (int i = 0; table[i].id != -1; ++i) {
      paramEntry_t& r = table[i];
      bool kept = false;
      for (int k : keep) kept = kept || k == i;
      if (kept || r.value == nullptr) continue;
      tcix_CoreFree(r.value);
      r.value = nullptr;
    }
  }
  // Every value a line left behind: option rows, the port's beacon row and
  // the iSNS rows.
  static void clear_options() {
    clear_rows(paramTable, {kOptHbaParams, kOptInteractive});
    clear_rows(ISNSParam, {});
    paramEntry_t& beacon = HBAParam[HBAP_iSCSI_Beaconing_Test];
    if (beacon.value != nullptr) {
      tcix_CoreFree(beacon.value);
      beacon.value = nullptr;
    }
    g_userSetFlag = 0;
  }

  // One command line; out gets its standard output.
  int line(const std::vector<std::string>& words, std::string* out = nullptr, const std::string& typed = "") {
    clear_options();
    std::vector<std::string> copy{"zvitcli"};
    copy.insert(copy.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& w : copy) argv.push_back(w.data());
    argv.push_back(nullptr);
    int rc = -1;
    zvtest::ScriptedConsole console(typed);
    auto o = tcixtest::capture([&] { rc = parseCmdLine(static_cast<int>(copy.size()), argv.data(), paramTable); });
    if (out != nullptr) *out = o.out + o.err;
    return rc;
  }
  static std::string joined(const std::vector<std::string>& words) {
    std::string j;
    for (const std::string& w : words) j += w + " ";
    return j;
  }
};

}  // namespace clcmd
