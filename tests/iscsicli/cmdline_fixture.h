#pragma once
// Whole command lines of the iSCSI engine run in process through the real
// command tables over a simulated host. Each line starts from empty option
// rows, as a new process would find them; what it printed is captured.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_words.h"
#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "peers.h"
#include "port_table_fixture.h"
#include "scripted_console.h"
#include "zvsim/iscsi_blocks.h"

namespace cltest {

// Empties every option row a line may have filled; the HBA parameter and
// interactive rows belong to the program, not to a line.
inline void clear_option_rows() {
  for (int i = 0; paramTable[i].id != -1; ++i) {
    paramEntry_t& r = paramTable[i];
    if (i == kOptHbaParams || i == kOptInteractive || r.value == nullptr) continue;
    tcix_CoreFree(r.value);
    r.value = nullptr;
  }
  g_userSetFlag = 0;
}

// What one line answered and printed.
struct Result {
  int rc = -1;
  std::string out;  // standard output, or both where the caller joined them
  std::string err;
};

// The words as the program's argv: "zvitcli" first, a null pointer last.
class Argv {
 public:
  explicit Argv(const std::vector<std::string>& words) {
    words_.push_back("zvitcli");
    words_.insert(words_.end(), words.begin(), words.end());
    for (std::string& w : words_) ptrs_.push_back(w.data());
    ptrs_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(words_.size()); }
  char** argv() { return ptrs_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> ptrs_;
};

// One line through the command-line parser, option rows as they stand.
inline Result run(const std::vector<std::string>& words) {
  Argv a(words);
  Result r;
  const auto o = tcixtest::capture([&] { r.rc = parseCmdLine(a.argc(), a.argv(), paramTable); });
  r.out = o.out;
  r.err = o.err;
  return r;
}

// One line with `typed` on standard input (a pipe, not a terminal); out is
// what reached standard output through the console.
inline Result run_on_console(const std::vector<std::string>& words, const std::string& typed) {
  Argv a(words);
  Result r;
  zvtest::ScriptedConsole console(typed);
  r.rc = parseCmdLine(a.argc(), a.argv(), paramTable);
  std::fflush(stdout);
  std::fflush(stderr);
  r.out = console.output();
  return r;
}

using zvtest::joined;

// How often `what` stands in `text`, without overlaps.
inline int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// A port control block with IPv4 on and its address by DHCP: a port the
// save accepts.
inline std::vector<std::uint8_t> dhcp_block() {
  return zvsim::fixtures::ControlBlock().ip_options(0x8000).tcp_options(0x0200).bytes();
}

// The same for a loaded port's image: the save refuses a port without an
// address, and a reload drops this, so each saving line is preceded.
inline void savable(int slot) {
  INITFWISCSI& img = HBA_getHBA(slot)->IFW->IFW_image;
  img.DeviceInfo.IPOptions |= 0x8000;
  img.DeviceInfo.TCPOptions |= 0x200;
}

// The simulated ports run without an address: the iSNS server is not
// checked against it.
inline void skip_isns_address_check() { g_ISDApiFeatures.FeatureMask2 |= 0x200; }

// A target entry of the adapter numbered `id`: address 10.0.0.<id>, name
// "iqn.t<id>", port 3260, with the link given (0xFFFF persistent, 0xFFFD
// discovered).
inline std::vector<std::uint8_t> numbered_target(int id, std::uint16_t link = 0xFFFF) {
  return zvsim::fixtures::DdbEntry()
      .address("10.0.0." + std::to_string(id))
      .name("iqn.t" + std::to_string(id))
      .link(link)
      .port(3260)
      .bytes();
}

// The port table loaded from a simulated host, the command tables built.
class Fixture : public porttabletest::PortTable {
 protected:
  void SetUp() override {
    PortTable::SetUp();
    ASSERT_EQ(initAllCmdTbl(), 0);
  }
  void TearDown() override {
    clear_line_state();
    PortTable::TearDown();
  }
  // What a line may leave behind that a new process would not find; a
  // fixture whose commands stage more rows empties those too.
  virtual void clear_line_state() { clear_option_rows(); }

  // One line from a fresh state; out gets standard output and error.
  Result run_line(const std::vector<std::string>& words) {
    clear_line_state();
    Result r = run(words);
    r.out += r.err;
    r.err.clear();
    return r;
  }
  int line(const std::vector<std::string>& words, std::string* out = nullptr) {
    Result r = run_line(words);
    if (out != nullptr) *out = r.out;
    return r.rc;
  }
  // A fresh line with `typed` on standard input, output through the console.
  Result typed_line(const std::vector<std::string>& words, const std::string& typed) {
    clear_line_state();
    return run_on_console(words, typed);
  }
  static tcix_trace_cfg_t& cfg() { return *cfg_get_trace_cfg_values(); }
  // Trace lines (levels up to 1000) reach the console with the output.
  static void trace_to_console() {
    cfg().trace_level.value = 1000;
    cfg().trace_console.value = 1;
  }
  // The standard host (two older boards and a second-generation one).
  void load_standard() {
    use_standard_host();
    ASSERT_EQ(load(), 0);
  }
  static std::string joined(const std::vector<std::string>& words) { return cltest::joined(words); }
  static int count(const std::string& text, const std::string& what) { return cltest::count(text, what); }
};

}  // namespace cltest
