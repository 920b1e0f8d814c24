// The text menus: numbering, display, choice, required options and the
// display-choose-run loop; the engine's line input and pause.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame_internal.h"
#include "support/tcix_log.h"
#include "tcix/tcix_frame.h"
#include "tcix/tcix_osdep.h"
#include "tcix/tcix_peers.h"
#include "zv/export.h"

namespace {

paramEntry_t* g_menuTable = nullptr;

// Reads one line into buffer (size bytes, cleared first); false at end of
// input. full is set when the line was longer than the buffer holds; the
// rest of such a line is still waiting. A line exactly as long as the buffer
// holds, with its line feed behind it, is whole.
bool read_line(char* buffer, int size, bool* full) {
  *full = false;
  std::memset(buffer, 0, static_cast<std::size_t>(size));
  if (std::fgets(buffer, size, stdin) == nullptr) {
    buffer[0] = '\0';
    return false;
  }
  const bool had_line_feed = std::memchr(buffer, '\n', static_cast<std::size_t>(size)) != nullptr;
  buffer[std::strcspn(buffer, "\n")] = '\0';
  if (had_line_feed || std::feof(stdin) != 0) return true;
  const int next = std::fgetc(stdin);
  if (next == EOF || next == '\n') return true;
  std::ungetc(next, stdin);
  *full = true;
  return true;
}

}  // namespace

// An answer longer than the buffer is refused whole: a cut answer could
// name another file, address or choice than the one typed.
ZV_API int ui_readUserInput(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return TCIX_ERR_INVALID_PARAM;
  std::memset(buffer, 0, static_cast<std::size_t>(size));
  if (size == 1) return std::feof(stdin) ? TCIX_ERR_INVALID_PARAM : TCIX_OK;
  bool full = false;
  if (!read_line(buffer, size, &full)) return TCIX_ERR_INVALID_PARAM;
  if (!full) return TCIX_OK;
  int_stdin_flush();
  std::memset(buffer, 0, static_cast<std::size_t>(size));
  return kInputTooLong;
}

ZV_API char* ui_strToUpper(char* text) {
  if (text == nullptr) return text;
  for (char* p = text; *p != '\0'; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  return text;
}

ZV_API int ui_pause(const char* prompt) {
  if (isIcliON() != 0 && isIcliPauseON() == 0) return 0;
  TCIX_LOG(TCIX_LVL_INFO, "%s\n", prompt != nullptr ? prompt : "Press the Enter key to continue.");
  char line[32];
  bool full = false;
  if (read_line(line, sizeof line, &full) && full) int_stdin_flush();
  return 0;
}

ZV_API paramEntry_t* ui_menuInit(paramEntry_t* table) {
  g_menuTable = table;
  return table;
}

ZV_API int FW_getParams(const cmdEntry_t* item) {
  if (item == nullptr || g_menuTable == nullptr) return TCIX_OK;
  for (int i = 0; i < 8 && item->required[i] != -1; ++i) {
    paramEntry_t& row = g_menuTable[item->required[i]];
    if (row.read == nullptr) continue;
    // The first option that fails stops the item: a later one answered
    // correctly must not hide it.
    int rc = row.read();
    if (rc != TCIX_OK) return rc;
  }
  return TCIX_OK;
}

ZV_API void ui_displayMenu(menu_t* menu) {
  tcix_trace_cfg_t* cfg = cfg_get_trace_cfg_values();
  if (cfg != nullptr && cfg->clear_screen.value != 0) OSS_ClearScreen();
  TCIX_LOG(TCIX_LVL_LOW, "%s\n", menu->title != nullptr ? menu->title : "");
  {
    tcixframe::MenuMode mode;
    TCIX_LOG(TCIX_LVL_INFO, "%s\n", menu->subtitle != nullptr ? menu->subtitle : "");
    TCIX_LOG(TCIX_LVL_INFO, "\n");
  }
  if (menu->display != nullptr) {
    menu->display();
    TCIX_LOG(TCIX_LVL_INFO, "\n");
  }
  tcixframe::MenuMode mode;
  for (const cmdEntry_t* item = menu->items; item->id != -1; ++item)
    if (item->id != 0) TCIX_LOG(TCIX_LVL_INFO, "%2d. %s\n", item->id, item->description);
}

ZV_API int ui_readMenuInput(menu_t* menu, cmdEntry_t** item) {
  *item = nullptr;
  {
    tcixframe::MenuMode mode;
    TCIX_LOG(TCIX_LVL_INFO, "%s: ", menu->prompt != nullptr ? menu->prompt : "");
  }
  char line[128];
  const int read = ui_readUserInput(line, sizeof line);
  if (read == kInputTooLong) return 1;  // invalid input, as any choice that matches nothing
  if (read != TCIX_OK) return TCIX_ERR_INVALID_PARAM;
  if (line[0] == '\0') return 1;
  if (CORE_verifyNumStr(line) != 0) {
    ui_strToUpper(line);
    for (cmdEntry_t* it = menu->items; it->id != -1; ++it) {
      if (it->cmdSwitch != nullptr && std::strcmp(it->cmdSwitch, line) == 0) {
        *item = it;
        return 0;
      }
    }
    return 1;
  }
  long number = std::strtol(line, nullptr, 10);
  for (cmdEntry_t* it = menu->items; it->id != -1; ++it) {
    if (it->id == number) {
      *item = it;
      return 0;
    }
  }
  return 1;
}

ZV_API int ui_internalEnterMenu(menu_t* menu) {
  while (menu->active == 1) {
    ui_displayMenu(menu);
    cmdEntry_t* item = nullptr;
    int rc = ui_readMenuInput(menu, &item);
    if (rc == TCIX_ERR_INVALID_PARAM) {
      // End of input: no answer will come, so the menu is left.
      menu->active = 0;
      break;
    }
    if (rc != 0) {
      TCIX_LOG(TCIX_LVL_ERROR, "Invalid input.\n");
      CORE_pause(nullptr);
      if (__eoeiim__ != 0) std::exit(1);
      continue;
    }
    rc = FW_getParams(item);
    if (rc != TCIX_OK) {
      if (!tcixframe::take_refusal_told()) CORE_printErr(rc);
      CORE_pause(nullptr);
    } else if (item->handler != nullptr) {
      item->handler();
    }
    FW_clearParamTbl(g_menuTable);
  }
  return 0;
}

ZV_API int ui_enterMenu(menu_t* menu) {
  if (g_menuTable == nullptr || menu == nullptr || menu->items == nullptr) {
    TCIX_LOG(TCIX_LVL_ERROR, "The menus have no option table.\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  menu->active = 1;
  if (menu->numbered == 0) {
    int next = 1;
    for (cmdEntry_t* item = menu->items; item->id != -1; ++item)
      if ((item->flags & kCmdShown) != 0) item->id = next++;
    menu->numbered = 1;
  }
  return ui_internalEnterMenu(menu);
}
