// The command-line parser on arbitrary argument vectors: the input is split
// into words at NUL bytes and parsed against a small option table (number,
// text, on/off and flag rows with checks) and command tables whose handlers
// only count. A line that fails must run nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tcix/tcix_frame.h"

namespace {

paramEntry_t g_opts[6];
int g_runs = 0;

int set_num(char* t) { return FW_SetParam(t, 0, &g_opts[0].value); }
int check_num(void) { return g_opts[0].value != nullptr && *static_cast<std::int32_t*>(g_opts[0].value) < 512 ? 0 : 100; }
int set_text(char* t) { return FW_SetParam(t, 1, &g_opts[1].value); }
int set_onoff(char* t) { return FW_SetParam(t, 3, &g_opts[2].value); }
int set_flag(char* t) { return FW_SetParam(t, 12, &g_opts[3].value); }
int params(int count, char** args) {
  if (count < 0 || count > kMaxPositional || args[count] != nullptr) std::abort();
  return count > 2 ? 100 : 0;
}
int handler(void) { return ++g_runs, 0; }

paramEntry_t opt(int id, const char* name, int type, int (*set)(char*), int (*check)(void)) {
  paramEntry_t r{};
  r.id = id;
  r.name = name;
  r.type = type;
  r.set = set;
  r.check = check;
  r.mask = kParamHidden;
  return r;
}

cmdEntry_t cmd(int id, const char* sw, int (*p)(int, char**)) {
  cmdEntry_t c{};
  c.id = id;
  c.cmdSwitch = sw;
  c.description = sw;
  c.required[0] = c.optional[0] = -1;
  c.handler = id == -1 ? nullptr : handler;
  c.params = p;
  return c;
}

cmdEntry_t g_cmds[4] = {cmd(1, "-c", params), cmd(2, "-g", nullptr), cmd(3, "-ping", params),
                        cmd(-1, "NULL CMD", nullptr)};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tcixfuzz::capture_console();
  cfg_init_trace_cfg_values();
  g_opts[0] = opt(0, "-TGT", 0, set_num, check_num);
  g_opts[1] = opt(1, "-FWFILE", 1, set_text, nullptr);
  g_opts[2] = opt(2, "-SW", 3, set_onoff, nullptr);
  g_opts[3] = opt(3, "-PA", 12, set_flag, nullptr);
  g_opts[4] = opt(4, "-C", 4, nullptr, nullptr);
  g_opts[5] = opt(-1, "", 0, nullptr, nullptr);
  allCmdsTbl[0] = g_cmds;
  allCmdsTbl[1] = nullptr;

  std::vector<std::string> words{"zvitcli"};
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\0') {
      words.push_back(word);
      word.clear();
    } else {
      word.push_back(static_cast<char>(data[i]));
    }
  }
  words.push_back(word);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  g_runs = 0;
  int rc = parseCmdLine(static_cast<int>(words.size()), argv.data(), g_opts);
  if (rc != 0 && g_runs != 0) std::abort();
  if (g_runs > 1) std::abort();
  FW_clearParamTbl(g_opts);
  for (int i : {1, 2, 3}) {
    if (g_opts[i].value != nullptr) tcix_CoreFree(g_opts[i].value);
    g_opts[i].value = nullptr;
  }
  allCmdsTbl[0] = nullptr;
  return 0;
}
