// The command-line parser: sets the options of a line, finds its one command
// switch, collects the positional arguments and runs the command.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/tcix_log.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"

namespace {

bool is_flag(const paramEntry_t& row) { return row.type == 10 || row.type == 12; }

std::uint32_t console_errors() { return cfg_get_trace_cfg_values()->console_errors; }

// A command that refuses says why: one that failed without an error or
// warning gets the message of its result's code, so no command line fails
// silently, nor with only the progress lines it printed before the failure.
int said_why(int rc, std::uint32_t errors_before) {
  if (rc != TCIX_OK && console_errors() == errors_before) CORE_printErr(rc);
  return rc;
}

}  // namespace

ZV_API int searchParamTable(paramEntry_t* table, const char* arg, int argc, char** argv, int* index) {
  int row = -1;
  for (int i = 0; table[i].id != -1; ++i) {
    if (table[i].name != nullptr && std::strcmp(table[i].name, arg) == 0) {
      row = i;
      break;
    }
  }
  if (row < 0) return 1;
  paramEntry_t& p = table[row];
  // Rows without a set operation are filled by other means; typed on the
  // line they are an error rather than silently ignored.
  if (p.set == nullptr) return TCIX_ERR_INVALID_PARAM;
  if (is_flag(p)) {
    char on[] = "on";
    return p.set(on) == TCIX_OK ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
  }
  // The value is the word after the option's own place: a place outside the
  // words would take another word, or none, as the value.
  if (index == nullptr || *index < 0 || static_cast<long long>(*index) + 1 >= argc) return TCIX_ERR_INVALID_PARAM;
  ++*index;
  int rc = p.set(argv[*index]);
  int check = p.check != nullptr ? p.check() : TCIX_OK;
  return rc == TCIX_OK && check == TCIX_OK ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
}

ZV_API int searchCmdTbl(const char* arg, cmdEntry_t** cmd) {
  if (*cmd != nullptr || &allCmdsTbl == nullptr || allCmdsTbl == nullptr) return TCIX_ERR_INVALID_PARAM;
  for (cmdEntry_t** table = allCmdsTbl; *table != nullptr; ++table) {
    for (cmdEntry_t* item = *table; item->id != -1; ++item) {
      if (item->cmdSwitch != nullptr && std::strcmp(item->cmdSwitch, arg) == 0) {
        *cmd = item;
        return TCIX_OK;
      }
    }
  }
  return TCIX_ERR_INVALID_PARAM;
}

ZV_API int hasCmd(const menu_t* menu, const char* cmdSwitch) {
  if (menu == nullptr || menu->items == nullptr || cmdSwitch == nullptr) return 1;
  for (const cmdEntry_t* item = menu->items; item->id != -1; ++item)
    if (item->cmdSwitch != nullptr && std::strcmp(item->cmdSwitch, cmdSwitch) == 0) return 0;
  return 1;
}

ZV_API int parseCmdLine(int argc, char** argv, paramEntry_t* table) {
  cmdEntry_t* cmd = nullptr;
  std::vector<char*> positional;
  bool failed = false;
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    if (arg == nullptr) continue;
    // A lone "-" is a positional argument: the word for standard input.
    if (arg[0] == '-' && arg[1] != '\0') {
      int rc = table != nullptr ? searchParamTable(table, arg, argc, argv, &i) : 1;
      if (rc == TCIX_OK) continue;
      if (rc != 1) {
        TCIX_LOG(TCIX_LVL_ERROR, "error searching for param\n");
        failed = true;
        continue;
      }
      if (searchCmdTbl(arg, &cmd) != TCIX_OK) {
        TCIX_LOG(TCIX_LVL_ERROR, "error searching for cmd %s\n", arg);
        failed = true;
      }
      continue;
    }
    // Beyond the array the commands are written for: the line is refused
    // rather than cut.
    if (positional.size() >= static_cast<std::size_t>(kMaxPositional)) {
      failed = true;
      continue;
    }
    positional.push_back(arg);
  }
  // A line without a command runs nothing: that is no success either.
  if (failed || cmd == nullptr) {
    TCIX_LOG(TCIX_LVL_ERROR, "Error on cmdline\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  positional.push_back(nullptr);
  if (cmd->params != nullptr) {
    const std::uint32_t before = console_errors();
    int rc = cmd->params(static_cast<int>(positional.size() - 1), positional.data());
    if (rc != TCIX_OK) return said_why(rc, before);
  }
  if (cmd->handler == nullptr) return TCIX_ERR_NOT_SUPPORTED;
  const std::uint32_t before = console_errors();
  return said_why(cmd->handler(), before);
}
