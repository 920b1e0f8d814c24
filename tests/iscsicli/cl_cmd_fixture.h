#pragma once
// Whole command lines of the iSCSI engine on a loaded simulated host, run
// in process through the real command tables; each test starts from an
// empty option table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdline_fixture.h"
#include "tcix/hbaparam.h"

namespace clcmd {

class CmdLine : public cltest::Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    // The demo host unless a test names another.
    unsetenv("ZV_SIM_HOST");
    zvsim::current_host();
  }
  // Besides the option rows: the iSNS rows and the port's beacon row.
  void clear_line_state() override {
    Fixture::clear_line_state();
    clear_rows(ISNSParam);
    paramEntry_t& beacon = HBAParam[HBAP_iSCSI_Beaconing_Test];
    if (beacon.value != nullptr) {
      tcix_CoreFree(beacon.value);
      beacon.value = nullptr;
    }
  }
  static void clear_rows(paramEntry_t* table) {
    for (int i = 0; table[i].id != -1; ++i) {
      if (table[i].value == nullptr) continue;
      tcix_CoreFree(table[i].value);
      table[i].value = nullptr;
    }
  }

  // One command line; out gets its standard output and error.
  int line(const std::vector<std::string>& words, std::string* out = nullptr, const std::string& typed = "") {
    clear_line_state();
    zvtest::ScriptedConsole console(typed);
    const cltest::Result r = cltest::run(words);
    if (out != nullptr) *out = r.out + r.err;
    return r.rc;
  }
};

}  // namespace clcmd
