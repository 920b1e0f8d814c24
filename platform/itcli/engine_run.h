#pragma once
// How the outside program zvitcli runs the iSCSI engine from the loaded main
// library: the engine's calls resolved by name, the engine started
// (operating-system layer, core, itcli.cfg and the trace file it asks for,
// port table, command tables, option table), then one command line or the
// interactive menus, and the port table and trace file closed. A test that forks its runs from one started engine
// takes the words after the start.
#include <dlfcn.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tcix/tcix_core.h"
#include "tcix/tcix_frame.h"

namespace zvitcli {

// The exit status of a result that does not fit one: the engine's "call
// failed" code.
inline constexpr int kResultTooLarge = 102;

// The engine's calls, resolved from the loaded library and the command-line
// libraries it brought.
struct Engine {
  int (*oss_initialize)(void);
  int (*core_initialize)(void);
  const char* (*itcli_path)(void);
  int (*config_file_path)(const char*, const char*, char*);
  tcix_trace_cfg_t* (*default_config)(void);
  listm_t* (*list_init)(listm_t*, std::uint32_t, std::uint32_t, std::uint32_t);
  int (*read_config)(const char*, listm_t*);
  int (*apply_config)(listm_t*);
  void (*free_config)(listm_t*);
  tcix_trace_cfg_t* (*current_config)(void);
  int (*open_trace)(const char*);
  int (*close_trace)(void);
  int (*set_silent)(int);
  int (*init_ports)(void);
  void (*cleanup_ports)(void);
  int (*init_commands)(void);
  paramEntry_t* (*menu_init)(paramEntry_t*);
  int (*parse)(int, char**, paramEntry_t*);
  int (*main_menu)(void);
  paramEntry_t* options;
};

template <typename T>
bool resolve(void* library, const char* name, T* out) {
  *out = reinterpret_cast<T>(dlsym(library, name));
  if (*out == nullptr) std::fprintf(stderr, "zvitcli: %s is not exported\n", name);
  return *out != nullptr;
}

// Every missing name is reported, not only the first.
inline bool resolve_all(void* lib, Engine* e) {
  const bool found[] = {
      resolve(lib, "tcix_OSSInitialize", &e->oss_initialize),
      resolve(lib, "CoreInitialize", &e->core_initialize),
      resolve(lib, "get_itcli_path", &e->itcli_path),
      resolve(lib, "OSS_get_config_file_path", &e->config_file_path),
      resolve(lib, "cfg_init_trace_cfg_values", &e->default_config),
      resolve(lib, "listm_init", &e->list_init),
      resolve(lib, "cfg_read_config_file", &e->read_config),
      resolve(lib, "cfg_set_trace_cfg_values", &e->apply_config),
      resolve(lib, "free_name_value_list", &e->free_config),
      resolve(lib, "cfg_get_trace_cfg_values", &e->current_config),
      resolve(lib, "trace_open_file", &e->open_trace),
      resolve(lib, "trace_close_file", &e->close_trace),
      resolve(lib, "trace_set_silent", &e->set_silent),
      resolve(lib, "HBA_initHBATable", &e->init_ports),
      resolve(lib, "HBA_cleanup", &e->cleanup_ports),
      resolve(lib, "initAllCmdTbl", &e->init_commands),
      resolve(lib, "ui_menuInit", &e->menu_init),
      resolve(lib, "parseCmdLine", &e->parse),
      resolve(lib, "MM_MainMenu", &e->main_menu),
      resolve(lib, "paramTable", &e->options),
  };
  for (bool f : found)
    if (!f) return false;
  return true;
}

// The trace settings of itcli.cfg in the configuration directory over the
// defaults (results on the console), which stay when it cannot be read; the
// trace file opened when the settings ask for one (a name without a folder
// lies in the configuration directory).
inline void apply_settings(const Engine& e) {
  e.default_config();
  char path[TCIX_PATH_SIZE] = {};
  if (e.config_file_path(e.itcli_path(), "itcli.cfg", path) != 0 || path[0] == '\0') return;
  listm_t list{};
  if (e.list_init(&list, 250, 100, sizeof(cfg_name_value_t)) == nullptr) return;
  if (e.read_config(path, &list) == 0) e.apply_config(&list);
  e.free_config(&list);
  const tcix_trace_cfg_t* cfg = e.current_config();
  if (cfg != nullptr && cfg->file_output.value != 0) e.open_trace(cfg->file_name.value);
}

// Starts the engine, then runs the words `words` gives once the ports are
// loaded (the program's name first): one command line, or the menus when no
// word of its own follows the name; answers the exit status.
inline int run(const Engine& e, const std::function<std::vector<std::string>()>& words_after_start) {
  e.oss_initialize();
  e.core_initialize();
  apply_settings(e);
  e.set_silent(0);
  e.init_ports();
  e.init_commands();
  e.menu_init(e.options);

  // The engine changes the words it is given: hand it copies it may write.
  // The word that picks this engine in the help text's syntax is not one of
  // its own.
  std::vector<std::string> words = words_after_start();
  std::size_t skip = 1;
  if (words.size() > 2 && words[1] == "-pr" && words[2] == "iscsi") {
    skip = 3;
  } else if (words.size() > 1 && words[1] == "-iscsi") {
    skip = 2;
  }
  // The words that pick this engine alone ("-pr iscsi", as the help gives
  // the interactive syntax) start the menus, as no words do.
  int result = 0;
  if (words.size() > skip) {
    std::vector<char*> vector{words[0].data()};
    for (std::size_t i = skip; i < words.size(); ++i) vector.push_back(words[i].data());
    vector.push_back(nullptr);
    result = e.parse(static_cast<int>(vector.size() - 1), vector.data(), e.options);
  } else {
    // A non-empty -U row tells the engine it runs interactively.
    static char interactive[] = "1";
    e.options[3].value = interactive;
    result = e.main_menu();
    e.options[3].value = nullptr;
  }
  e.cleanup_ports();
  e.close_trace();
  std::fflush(stdout);
  return result >= 0 && result <= 255 ? result : kResultTooLarge;
}

}  // namespace zvitcli
