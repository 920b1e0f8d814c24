#pragma once
// Whole command lines of the statistics, dump, host configuration and DCBX
// commands, run in process through the real command and option tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "peers.h"
#include "port_table_fixture.h"

namespace clcmd {

// Empties every option row a line may have filled, as a new process would
// find them.
inline void clear_options() {
  for (int i = 0; paramTable[i].id != -1; ++i) {
    paramEntry_t& r = paramTable[i];
    if (i == kOptHbaParams || i == kOptInteractive || r.value == nullptr) continue;
    tcix_CoreFree(r.value);
    r.value = nullptr;
  }
  g_userSetFlag = 0;
}

// One command line; `out` gets its console lines and `err` its error
// lines. Options of an earlier line are gone first.
inline int line(const std::vector<std::string>& words, std::string* out = nullptr, std::string* err = nullptr) {
  clear_options();
  std::vector<std::string> copy{"zvitcli"};
  copy.insert(copy.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& w : copy) argv.push_back(w.data());
  argv.push_back(nullptr);
  int rc = -1;
  auto o = tcixtest::capture([&] { rc = parseCmdLine(static_cast<int>(copy.size()), argv.data(), paramTable); });
  if (out != nullptr) *out = o.out;
  if (err != nullptr) *err = o.err;
  return rc;
}

inline std::string joined(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += w + " ";
  return s;
}

inline int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The port table loaded from a simulated host through the device library.
class Lines : public porttabletest::PortTable {
 protected:
  void SetUp() override {
    PortTable::SetUp();
    ASSERT_EQ(initAllCmdTbl(), 0);
  }
  void TearDown() override {
    clear_options();
    HBA_setCurrentInstance(-1);
    PortTable::TearDown();
  }
  void load_standard() {
    use_standard_host();
    ASSERT_EQ(load(), 0);
  }
};

}  // namespace clcmd
