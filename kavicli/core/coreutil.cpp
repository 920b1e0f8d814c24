#include "core/coreutil.h"

#include <sys/random.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "core/core.h"
#include "core/corelog.h"
#include "core/corestruc.h"
#include "core/ossimpl.h"
#include "core/pending_fcmodel.h"
#include "uapi/fc/fc_layer.h"
#include "core/prefs.h"
#include "fcmodel/devicedb.h"
#include "sdmapi.h"
#include "zv/bytes.h"
#include "zv/secret.h"

namespace {

using zvcore::kAgentPasswordKey;

// The agent configuration file, open for reading and writing, or null.
std::FILE* open_agent_file() { return PrefOpenPreferenceFile(g_configurationFileName); }

// Reads a key of the agent file as a whole decimal number of an int. 1
// found, 0 absent, 2 present but no such number (a word, or one that would
// wrap), -1 when the file does not open.
int read_number(const char* key, long* value) {
  std::FILE* f = open_agent_file();
  if (f == nullptr) return -1;
  const char* text = PrefGetProperty(f, key);
  int found = 0;
  if (text != nullptr) {
    int number = 0;
    found = zvcore::whole_number(text, &number) ? 1 : 2;
    if (found == 1) *value = number;
  }
  PrefClosePreferenceFile(f);
  return found;
}

// Writes "%d" of the value under the key. *written receives the writer's
// result; returns -1 when the file does not open.
int write_number(const char* key, int value, int* written) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  const std::optional<int> rc = zvcore::set_locked(g_configurationFileName, key, text);
  if (!rc) return -1;
  *written = *rc;
  return 0;
}

// Reads a stored number into *out (0 when the key is absent): 0 found,
// 1 absent, -1 when the file does not open (out untouched).
int read_stored(const char* key, int* out) {
  long v = 0;
  // A value that is no number reads as none: never wrapped to another.
  const int found = read_number(key, &v);
  if (found < 0) return -1;
  if (out != nullptr) *out = found == 1 ? static_cast<int>(v) : 0;
  return found == 1 ? 0 : 1;
}

// Loads an on/off key: absent sets 0; 0 or 1 is taken; anything else leaves
// the setting and gives -1.
int load_switch(const char* key, int* setting) {
  long v = 0;
  int found = read_number(key, &v);
  if (found < 0) return -1;
  if (found == 0) {
    *setting = 0;
    return 0;
  }
  if (found != 1 || (v != 0 && v != 1)) return -1;
  *setting = static_cast<int>(v);
  return 0;
}

bool is_hash(const char* stored) { return std::strncmp(stored, "$6$", 3) == 0; }

// SHA-512 crypt of the password with a fresh random salt; false when no
// random bytes or no hash could be had.
bool hash_password(const char* password, char* out, std::size_t size) {
  static const char kAlphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  unsigned char random[16];
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return false;
  char setting[3 + sizeof random + 1] = "$6$";
  for (std::size_t i = 0; i < sizeof random; ++i) setting[3 + i] = kAlphabet[random[i] % 64];
  setting[3 + sizeof random] = '\0';
  return zvcore::crypt_text(password, setting, out, size) && is_hash(out);
}

// The agent file holds the password hash: readable by root only.
void keep_private(std::FILE* f) { fchmod(fileno(f), 0600); }

}  // namespace

extern "C" {

int g_inUserMode = 0;
int g_configChange = 0;
int g_coreFabricScanningEnable = 0;
int g_SecuredFlashUpdateEnable = 0;
int g_coreQuietModeEnable = 0;
int g_corePollingInterval = 0;

void CoreBeginSingleUserMode(void) { g_inUserMode = 1; }

void CoreEndSingleUserMode(void) {
  g_inUserMode = 0;
  if (g_configChange == 1) {
    CoreLogMessage(100, "CoreEndSingleUserMode: Out of single user mode mode - Notifying clients of change");
    CoreForceSingleRefresh();
    g_configChange = 0;
  }
}

int CoreInSingleUserMode(void) { return g_inUserMode; }

HostInformation* CreateNewHostInformation(void) {
  return static_cast<HostInformation*>(CoreZMalloc(sizeof(HostInformation)));
}

int DeleteHostInformation(HostInformation* info) {
  if (info == nullptr) return -1;
  CoreFree(info);
  return 0;
}

int GetHostInformation(HostInformation* info) {
  if (info == nullptr) return -1;
  int rc = OSSGetHostInformation(info);
  SDGetVersion(info->SdmApiVersion, sizeof info->SdmApiVersion);
  SDMDevice* first = GetDeviceList()->firstDevice;
  if (first != nullptr) {
    std::uint32_t capability = 0;
    if (ISDFoGetFoCapability(first->DeviceHandle, &capability) == 0)
      info->FoApiCapabilities = static_cast<std::int32_t>(capability);
    ISDFoGetApiVersion(info->FoApiVersion, sizeof info->FoApiVersion);
    FODRIVERVERSION driver{};
    if (ISDFoGetFoDriverVersion(first->DeviceHandle, &driver) == 0)
      zv::copy_field(info->FoDriverVersion, sizeof info->FoDriverVersion, driver.VersionStr, sizeof driver.VersionStr);
  } else {
    char api[254] = {0};
    ISDFoGetApiVersion(api, sizeof api);
    zv::copy_field(info->FoApiVersion, sizeof info->FoApiVersion, api, sizeof api);
  }
  info->bViewVyPortName = 1;
  return rc;
}

int CoreValidateConfigurationPassword(const char* password) {
  if (password == nullptr) return -1;
  // An old plain password is replaced below: the file is this call's from
  // the read.
  const zvcore::PreferenceLock lock(g_configurationFileName);
  std::FILE* f = open_agent_file();
  if (f == nullptr) return -1;
  const char* value = PrefGetProperty(f, kAgentPasswordKey);
  if (value == nullptr) {
    PrefClosePreferenceFile(f);
    return -1;
  }
  char stored[512];
  std::snprintf(stored, sizeof stored, "%s", value);
  int rc = -1;
  if (is_hash(stored)) {
    char hash[256];
    if (zvcore::crypt_text(password, stored, hash, sizeof hash) && zvcore::equal_constant_time(hash, stored)) rc = 0;
    zv::wipe(hash, sizeof hash);
  } else if (zvcore::equal_constant_time(password, stored)) {
    // A password left in the clear by an older agent is accepted this once
    // and replaced by its hash.
    rc = 0;
    char hash[256];
    if (hash_password(password, hash, sizeof hash) && PrefSetProperty(f, kAgentPasswordKey, hash) == 0)
      keep_private(f);
  }
  zv::wipe(stored, sizeof stored);
  PrefClosePreferenceFile(f);
  return rc;
}

int CoreUpdateConfigurationPassword(const char* password) {
  if (password == nullptr) return -1;
  char hash[256];
  if (!hash_password(password, hash, sizeof hash)) {
    CoreLogMessage(3, "CoreUpdateConfigurationPassword: Unable to hash the password!");
    return -1;
  }
  const zvcore::PreferenceLock lock(g_configurationFileName);
  std::FILE* f = open_agent_file();
  if (f == nullptr) return -1;
  int rc = PrefSetProperty(f, kAgentPasswordKey, hash);
  keep_private(f);
  PrefClosePreferenceFile(f);
  return rc;
}

int CoreLoadFabricScanning(void) { return load_switch("node.agent.fabric.scanning.enable", &g_coreFabricScanningEnable); }

int CoreGetFabricScanning(void) { return g_coreFabricScanningEnable; }

int CoreGetFlashUpdateConfig(void) {
  g_SecuredFlashUpdateEnable = 0;
  long v = 0;
  if (read_number("node.agent.secured.flash.update.zvremote.enable", &v) != 1) return -1;
  CoreLogMessage(100, "CoreGetFlashUpdateConfig: nSecuredEnable = %d", static_cast<int>(v));
  if (v != 0 && v != 1) return -1;
  g_SecuredFlashUpdateEnable = static_cast<int>(v);
  return 0;
}

int CoreLoadQuietMode(void) { return load_switch("node.agent.quiet.mode.enable", &g_coreQuietModeEnable); }

int CoreGetQuietMode(void) { return g_coreQuietModeEnable; }

int CoreSetQuietMode(int value) {
  g_coreQuietModeEnable = value;
  return value;
}

int CoreLoadPollingInterval(void) {
  g_corePollingInterval = 30;
  long v = 0;
  if (read_number("node.agent.polling.interval", &v) != 1 || v <= 0 || v > 0x7FFFFFFF) return -1;
  g_corePollingInterval = static_cast<int>(v);
  return 0;
}

int CoreGetPollingInterval(void) { return g_corePollingInterval; }

int CoreSetPollingInterval(int seconds) {
  int written = -1;
  if (write_number("node.agent.polling.interval", seconds, &written) != 0) return -1;
  if (written == 0) g_corePollingInterval = seconds;
  return written;
}

int CoreBuildTargetBeaconKey(char* key, int instance, const std::uint8_t* n) {
  if (key == nullptr || n == nullptr) return 0;
  std::snprintf(key, 256, "%s%d.%02x%02x%02x%02x%02x%02x%02x%02x", "node.agent.target.beacon.", instance, n[0], n[1],
                n[2], n[3], n[4], n[5], n[6], n[7]);
  return 0;
}

int CoreGetTargetBeaconState(const char* key, int* state) { return read_stored(key, state) < 0 ? -1 : 0; }

int CoreSetTargetBeaconState(const char* key, int state) {
  // A file that opened but took no write has not stored the state.
  int written = -1;
  if (write_number(key, state, &written) != 0) return -1;
  return written;
}

int CoreBuildiiDMAKey(char* key, const std::uint8_t* a, const std::uint8_t* t) {
  if (key == nullptr || a == nullptr || t == nullptr) return 0;
  std::snprintf(key, 256, "%s%02x%02x%02x%02x%02x%02x%02x%02x.%02x%02x%02x%02x%02x%02x%02x%02x", "node.agent.iidma.",
                a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]);
  return 0;
}

int CoreGetiiDMAValue(const char* key, int* value) { return read_stored(key, value) == 0 ? 0 : -1; }

int CoreSetiiDMAValue(const char* key, int value) {
  int written = -1;
  if (write_number(key, value, &written) != 0) return -1;
  return written;
}

int CoreGenerateHostNotificationAlarm(int adapter, int event, int detail, const char* text) {
  return FC_GenerateHostNotificationAlarm(adapter, event, detail, text);
}

}  // extern "C"
