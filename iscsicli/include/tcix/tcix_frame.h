#pragma once
// The command framework of the iSCSI command-line engine
// (libtcixframe_adapter_provider): the typed parameter engine, the
// command-line parser and the text menus, with the command and menu records
// the command tables are written in.
#include <cstddef>
#include <cstdint>

#include "tcix/engine_abi.h"

// One command of the command line or one item of a text menu.
struct cmdEntry_t {
  std::int32_t id;         // command number, or the menu number; -1 ends a table
  const char* cmdSwitch;   // "-c", or a menu keyword ("R", "E", "S")
  const char* name;
  const char* description;
  std::int32_t required[8];  // option rows, ended by -1
  std::int32_t optional[8];  // option rows, ended by -1
  int (*handler)(void);
  int (*params)(int count, char** args);  // positional arguments; null when none
  std::uint32_t flags;                    // 0x2: numbered and shown in menus
};
#if defined(__i386__)
static_assert(sizeof(cmdEntry_t) == 92);
static_assert(offsetof(cmdEntry_t, required) == 16 && offsetof(cmdEntry_t, optional) == 48);
static_assert(offsetof(cmdEntry_t, handler) == 80 && offsetof(cmdEntry_t, flags) == 88);
#endif
static_assert(offsetof(cmdEntry_t, id) == 0);

inline constexpr std::uint32_t kCmdShown = 0x2;

// One text menu.
struct menu_t {
  const char* title;     // written at level 900 before each display
  const char* subtitle;  // the heading
  const char* prompt;
  std::int32_t active;    // 1 while the menu runs; its exit item clears it
  std::int32_t numbered;  // 1 once the items carry their numbers
  void (*display)(void);  // the status header; null when none
  cmdEntry_t* items;      // ended by id -1
};
#if defined(__i386__)
static_assert(sizeof(menu_t) == 28);
static_assert(offsetof(menu_t, active) == 12 && offsetof(menu_t, items) == 24);
#endif
static_assert(offsetof(menu_t, title) == 0);

// At most this many positional arguments on one command line.
inline constexpr int kMaxPositional = 64;
// Characters a text value (types 1 and 8) holds.
inline constexpr int kParamTextChars = 255;
// ui_readUserInput's answer to a line longer than the buffer it was given.
inline constexpr int kInputTooLong = 202;
// The applicability mask that hides a row from setting by name.
inline constexpr std::uint32_t kParamHidden = 0x80000000u;

extern "C" {

// Provided by the command library: the option table, and the list of the
// command tables the parser searches, ended by a null pointer (null until
// the command library builds it). Weak: the framework loads also beside a
// command library that does not carry them, and then finds them absent.
extern paramEntry_t paramTable[] __attribute__((weak));
extern cmdEntry_t** allCmdsTbl __attribute__((weak));

// ---- Typed parameter engine ----
int FW_GetMem(void** slot, int type);
int FW_SetParam(const char* text, int type, void** slot);
int FW_findParam(paramEntry_t* table, const char* name, int* index);
int FW_searchSetParam(paramEntry_t* table, const char* name, char* text);
int FW_searchSetTgtParam(paramEntry_t* table, const char* name, char* text);
int FW_readParamValue(paramEntry_t* table, int index);
void FW_clearParam(paramEntry_t* table, int index);
void FW_clearParamTbl(paramEntry_t* table);
int checkParams(paramEntry_t* table, const int* rows);
int FW_CheckParams(const int* rows, paramEntry_t* table);
int in_interactive_mode(void);

// ---- Command-line parser ----
int parseCmdLine(int argc, char** argv, paramEntry_t* table);
int searchParamTable(paramEntry_t* table, const char* arg, int argc, char** argv, int* index);
int searchCmdTbl(const char* arg, cmdEntry_t** cmd);
int hasCmd(const menu_t* menu, const char* cmdSwitch);

// ---- Text menus ----
paramEntry_t* ui_menuInit(paramEntry_t* table);
int ui_enterMenu(menu_t* menu);
int ui_internalEnterMenu(menu_t* menu);
void ui_displayMenu(menu_t* menu);
// 0 and the item, 1 when nothing matches, 100 at end of input.
int ui_readMenuInput(menu_t* menu, cmdEntry_t** item);
int FW_getParams(const cmdEntry_t* item);
// One line of at most size - 1 characters, its line feed dropped: 0, 100 at
// end of input, kInputTooLong (buffer empty, the rest of the line read
// away) when the line was longer.
int ui_readUserInput(char* buffer, int size);
char* ui_strToUpper(char* text);
int ui_pause(const char* prompt);

}  // extern "C"
