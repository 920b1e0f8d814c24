// "menu.properties" and the rules that decide the rows of the main menu.
#include "cli/menucontrol.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/lines.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/textfiles.h"
#include "fcmodel/engine/drivertests.h"
#include "fcmodel/engine/entrybuild.h"
#include "fcmodel/list/adapterlist.h"
#include "fabric/capabilities.h"

// The list as it is when the library is loaded.
#define ZV_MENU_CONTROL_LOADED \
  {"EMPTY", 1, 1, ""}, \
  {"ENABLE_GENERAL_INFO", 1, 1, ""}, \
  {"ENABLE_HBA_INFORMATION", 1, 1, ""}, \
  {"ENABLE_HBA_PARAMETERS", 0, 1, ""}, \
  {"ENABLE_TARGET_LIST", 1, 1, ""}, \
  {"ENABLE_TARGET_LINK_SPEED", 0, 1, ""}, \
  {"ENABLE_TARGET_PERSISTENT_BINDING", 0, 1, ""}, \
  {"ENABLE_SELECTIVE_LUNS", 0, 1, ""}, \
  {"ENABLE_BOOT_DEVICE_SELECTION", 0, 1, ""}, \
  {"ENABLE_DRIVER_SETTINGS", 0, 1, ""}, \
  {"ENABLE_UTILITIES", 0, 1, ""}, \
  {"ENABLE_BEACON", 0, 1, ""}, \
  {"ENABLE_DIAGNOSTICS", 0, 1, ""}, \
  {"ENABLE_STATISTICS", 0, 1, ""}, \
  {"ENABLE_SWITCH", 0, 1, ""}, \
  {"ENABLE_VIRTUAL", 0, 1, ""}, \
  {"ENABLE_QOS", 0, 1, ""}, \
  {"ENABLE_FCOE", 0, 1, ""}, \
  {"ENABLE_USAGE", 1, 1, ""}, \
  {"QUIT", 1, 1, ""},

namespace {

// Decides which main menu rows are offered by changing MenuControlList in place.
// MC_ParseConfigFile first applies what the g_host probes report about adapters and driver,
// through set_row, then reads the file and hands each key and value to apply_value. That order
// matters: the rules also set the allowed flag, and the file can switch on a row that is off only
// where that flag is 1. Changes persist between calls until reset_menu_control_list copies kLoaded
// back.
constexpr MenuControlEntry kLoaded[ZV_MENU_CONTROL_ENTRIES] = {ZV_MENU_CONTROL_LOADED};

constexpr zvcli::MenuControlHost kBuiltIn = {
    .detect_4gb = Detect4GbHBA,
    .detect_8gb = Detect8GbHBA,
    .detect_16gb = Detect16GbHBA,
    .supported_adapter = DetectSupportedAdapter,
    .ioctl_driver = DetectLinuxIOCTLModuleDriver,
    .vmware_driver = DetectLinuxVmWareDriver,
    .inbox_driver = DetectLinuxSysFSDriver,
    .vport_driver = IsLinuxVPortSupportsDriver,
};

zvcli::MenuControlHost g_host = kBuiltIn;

// Writes both flags, so a row set to 0 here cannot be switched on by the file, while a row set to
// 1 can still be switched off by it. The key must match in exact case, unlike in apply_value.
void set_row(const char* key, int on) {
  for (MenuControlEntry& entry : MenuControlList)
    if (std::strcmp(entry.key, key) == 0) entry.enabled = entry.allowed = on;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The value word at text (up to a blank or the line end) as a whole decimal
// number; a word that is none (1x, a number beyond an int) gives -1, which
// apply_value takes as a bad variable: never a part of the word.
int value_word(const char* text) {
  // Text after the first blank is ignored: "0 off" stops at n = 1 and gives 0.
  std::size_t n = 0;
  while (text[n] != '\0' && !is_blank(text[n]) && text[n] != '\n' && text[n] != '\r') ++n;
  int value = -1;
  return zvcore::whole_number(std::string(text, n).c_str(), &value) ? value : -1;
}

void apply_value(const char* key, int value) {
  for (MenuControlEntry& entry : MenuControlList) {
    // Keys from the file match in any case; one that matches no row changes nothing.
    if (strcasecmp(entry.key, key) != 0) continue;
    if (value == 0) {
      entry.enabled = 0;
      TCLILogMessage(100, "%s NOT Loaded!", entry.key);
    } else if (value == 1) {
      if (entry.enabled == 1) {
        TCLILogMessage(100, "%s Loaded!", entry.key);
      } else if (entry.allowed == 1) {
        // ENABLE_BEACON loads with enabled 0 and allowed 1, so a file value of 1 switches it on
        // here. After set_row has cleared allowed, the same line is refused below.
        entry.enabled = 1;
        TCLILogMessage(100, "%s Loaded (explicitly)", entry.key);
      } else {
        TCLILogMessage(100, "%s NOT Loaded! (Disable at compile time)", entry.key);
      }
    } else {
      // Any number but 0 and 1 lands here, and the fallback is the allowed flag, not the loaded
      // state: ENABLE_BEACON=2 turns that row on although it loads switched off.
      entry.enabled = entry.allowed;
      TCLILogMessage(100, "%s Bad variable: using default of %s", entry.key,
                     entry.allowed != 0 ? "LOADED" : "NOT LOADED");
    }
  }
}

}  // namespace

extern "C" {

MenuControlEntry MenuControlList[ZV_MENU_CONTROL_ENTRIES] = {ZV_MENU_CONTROL_LOADED};

int MC_ParseConfigFile(const char* path) {
  // Used only by the VMware rule below, yet probed before the file is opened; the first probe with
  // a non-zero answer ends the search.
  const bool fast = g_host.detect_4gb() != 0 || g_host.detect_8gb() != 0 || g_host.detect_16gb() != 0;
  // The installation's file, under the system root as every built-in path.
  FILE* file = path != nullptr ? zvcore::open_settings(path, "r") : nullptr;
  if (file == nullptr) {
    tcfxPrint("Failed to read menu configuration file!");
    return -1;
  }

  const int supported = g_host.supported_adapter();
  TCLILogMessage(100, "%s", supported == 1 ? "Found supported HBA." : "Found unsupported HBA.");
  // Only an answer of exactly 1 counts as supported. Otherwise boot device selection is withdrawn,
  // and the driver rules still run.
  if (supported != 1) {
    for (const MenuControlEntry& entry : MenuControlList) TCLILogMessage(100, "MC_ParseConfigFile: %s", entry.key);
    set_row("ENABLE_BOOT_DEVICE_SELECTION", 0);
  }

  // The first driver probe to answer non-zero picks the branch and the later ones are not asked.
  // This branch leaves ENABLE_QOS as it was.
  if (g_host.ioctl_driver() != 0) {
    TCLILogMessage(100, "MC_ParseConfigFile: bIsIoctlDriver=%d", 1);
    set_row("ENABLE_TARGET_PERSISTENT_BINDING", 0);
    set_row("ENABLE_SELECTIVE_LUNS", 0);
    set_row("ENABLE_DRIVER_SETTINGS", 0);
    set_row("ENABLE_VIRTUAL", 0);
  } else if (g_host.vmware_driver() != 0) {
    TCLILogMessage(100, "MC_ParseConfigFile: bIsVMwareDriver=%d", 1);
    if (!fast) set_row("ENABLE_TARGET_LINK_SPEED", 0);
    set_row("ENABLE_TARGET_PERSISTENT_BINDING", 0);
    set_row("ENABLE_SELECTIVE_LUNS", 0);
    set_row("ENABLE_BOOT_DEVICE_SELECTION", 0);
    set_row("ENABLE_DRIVER_SETTINGS", 0);
    set_row("ENABLE_VIRTUAL", 1);
    // A zero preference withdraws the row; any other value leaves its flags untouched instead of
    // forcing them to 1.
    if (TCLIPreferenceGetKeyValue("node.hba.virtual.qos.enable", 0) == 0) set_row("ENABLE_QOS", 0);
  } else if (g_host.inbox_driver() != 0) {
    TCLILogMessage(100, "MC_ParseConfigFile: bIsInboxDriver=%d", 1);
    set_row("ENABLE_TARGET_PERSISTENT_BINDING", 0);
    set_row("ENABLE_SELECTIVE_LUNS", 0);
    set_row("ENABLE_DRIVER_SETTINGS", 0);
    set_row("ENABLE_VIRTUAL", g_host.vport_driver() == 1 ? 1 : 0);
    set_row("ENABLE_QOS", 0);
  } else {
    // With no driver recognised, only these two rows are decided; binding, LUN and driver setting
    // rows keep their flags.
    set_row("ENABLE_VIRTUAL", g_host.vport_driver() == 1 ? 1 : 0);
    set_row("ENABLE_QOS", 0);
  }
  set_row("ENABLE_FCOE", bFoundFcoEDevice != 0 || bHasAlderDevice != 0 ? 1 : 0);

  // Lines of at most 255 characters: the rest of a longer one is dropped,
  // never read as a line of its own.
  char line[256];
  // Lives outside the loop because a key without a value reuses it: after "ENABLE_BEACON=1", a
  // bare "ENABLE_SWITCH" also gets 1. A bare key on the first entry gets 0.
  int value = 0;
  while (zvcore::read_line(file, line, sizeof line)) {
    const char* p = line;
    while (is_blank(*p)) ++p;
    if (*p == '\0' || *p == '\n' || *p == '\r' || *p == ';' || *p == '#') continue;

    // As large as line, so a key filling all 255 characters still leaves room for the terminator;
    // the copy loop relies on this and has no bound of its own.
    char key[256];
    std::size_t n = 0;
    while (*p != '\0' && *p != '=' && !is_blank(*p) && *p != '\n' && *p != '\r') key[n++] = *p++;
    key[n] = '\0';
    // The value is the next token; a key alone keeps the line before's value.
    while (*p == '=' || is_blank(*p)) ++p;
    if (*p != '\0' && *p != '\n' && *p != '\r') value = value_word(p);

    TCLILogMessage(100, "MC_ParseConfigFile: Menu %s Enable=%d", key, value);
    // Applied line by line, so for a repeated key the later line works on what the earlier one
    // left.
    apply_value(key, value);
  }
  std::fclose(file);
  TCLILogMessage(100, "MC_ParseConfigFile: exit");
  return 0;
}

}  // extern "C"

namespace zvcli {

MenuControlHost set_menu_control_host(const MenuControlHost* host) {
  // Copied before the overwrite, so a caller can pass the returned table back in to restore it.
  const MenuControlHost previous = g_host;
  g_host = host != nullptr ? *host : kBuiltIn;
  return previous;
}

void reset_menu_control_list() { std::memcpy(MenuControlList, kLoaded, sizeof MenuControlList); }

}  // namespace zvcli
