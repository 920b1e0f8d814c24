// The command-line parser on arbitrary argument vectors over the real option
// and command tables, with every command's handler replaced by a recorder:
// the input is split into words at NUL bytes; a word "\x01N" stands for
// entry N of a dictionary of every switch and option name and of number
// shapes, any other word is taken as it is. A line that fails must run no
// handler, and a line runs at most one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "fuzz_support.h"

namespace {

int g_runs = 0;
int recorder(void) { return ++g_runs, 0; }

std::vector<std::string>& dictionary() {
  static std::vector<std::string> words = [] {
    std::vector<std::string> w{"0", "1", "7", "31", "32", "511", "512", "-1", "65535", "65537", "2147483648",
                               "x", "4x", "on", "off", "ON", "all", "aLl", "0,2;5", "A", "FNT", "TB", "reset",
                               "noreset", "", std::string(300, '7')};
    for (int i = 0; paramTable[i].id != -1; ++i)
      if (paramTable[i].name != nullptr) w.push_back(paramTable[i].name);
    for (cmdEntry_t** t = allCmdsTbl; t != nullptr && *t != nullptr; ++t)
      for (cmdEntry_t* c = *t; c->id != -1; ++c)
        if (c->cmdSwitch != nullptr) w.push_back(c->cmdSwitch);
    return w;
  }();
  return words;
}

void install_recorders() {
  static bool done = false;
  if (done) return;
  done = true;
  if (initAllCmdTbl() != 0) std::abort();
  for (cmdEntry_t** t = allCmdsTbl; *t != nullptr; ++t)
    for (cmdEntry_t* c = *t; c->id != -1; ++c) c->handler = recorder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tcixfuzz::capture_console();
  cfg_init_trace_cfg_values();
  install_recorders();
  const std::vector<std::string>& dict = dictionary();

  std::vector<std::string> words{"zvitcli"};
  std::string word;
  auto flush = [&] {
    if (word.size() == 2 && word[0] == '\x01') word = dict[static_cast<unsigned char>(word[1]) % dict.size()];
    words.push_back(word);
    word.clear();
  };
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\0') {
      flush();
    } else {
      word.push_back(static_cast<char>(data[i]));
    }
  }
  flush();
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  g_runs = 0;
  int rc = parseCmdLine(static_cast<int>(words.size()), argv.data(), paramTable);
  if (rc != 0 && g_runs != 0) std::abort();
  if (g_runs > 1) std::abort();
  FW_clearParamTbl(paramTable);
  return 0;
}
