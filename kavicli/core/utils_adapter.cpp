/*
 * Works on the engine's device records: finds them by number or port WWN, keeps their aliases,
 * numbers an adapter's ports, and turns driver texts, ESX releases and chip IDs into small codes.
 * An alias travels under a key built from the device's WWNs or serial number; a write goes to the
 * global preference file and is then carried into the local one, and a read prefers the global
 * file when it opens. Switch logins start from built-in values, which a root-only file may
 * override, and the result becomes the fallback of the keyboard prompts. The lookups and the port
 * numbering share the device list, and the lookups also obey bAlderDevice.
 */
#include "core/utils_adapter.h"

#include <utility>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/interruption.h"
#include "core/corelog.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "core/frontend.h"
#include "cna/board_predicates.h"
#include "core/pending_engine.h"
#include "core/prefs.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "zv/bytes.h"
#include "zv/host.h"
#include "zv/secret.h"

namespace {

constexpr char kDefaultSwitchUser[] = "admin";
constexpr char kDefaultSwitchPassword[] = "kelmtray";
// The login of the connected-switch listing, its own setting.
constexpr char kDefaultSwitchListPassword[] = "wunpax";
// GetAdapterAlias passes this size for the caller's alias buffer without being told the real one,
// so a caller must supply at least 256 bytes.
constexpr int kAliasSize = 256;
// These three are compared with a device record's InterfaceType.
constexpr std::uint16_t kFcPort = 1;
constexpr std::uint16_t kVirtualPort = 3;
constexpr std::uint16_t kFcoePort = 4;

// Null means that keys come from getkey.
zvcore::KeyReader g_key_reader = nullptr;

int read_key() { return g_key_reader != nullptr ? g_key_reader() : getkey(); }

// Bounded: the device record's texts are fixed fields that need not end.
bool field_contains(const char* field, std::size_t size, const char* part) {
  if (part == nullptr) return false;
  const std::size_t n = strnlen(field, size);
  const std::size_t m = std::strlen(part);
  if (m > n) return false;
  // The bound keeps each compare inside the field's used part. In "8.07.zva" (n = 8) the part
  // "zva" (m = 3) is tried at 0 to 5 and matches at 5. An empty part matches at once.
  for (std::size_t i = 0; i + m <= n; ++i)
    if (std::memcmp(field + i, part, m) == 0) return true;
  return false;
}

bool contains_driver(const SDMDevice* device, const char* part) {
  return field_contains(device->DeviceNodeProperty.DriverVersion, sizeof device->DeviceNodeProperty.DriverVersion,
                        part);
}

// The text takes 24 bytes: sixteen digits, seven dashes and the end. It is also part of the port
// alias key, so a change of case or separator would stop stored aliases from being found.
void wwn_text(const std::uint8_t* w, char* out, std::size_t size) {
  std::snprintf(out, size, "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

// The key of the port's alias, or of its adapter's alias keyed by serial number.
void alias_key(SDMDevice* device, int portAlias, char* key, std::size_t size) {
  // A port alias is keyed by node and port WWN together, so each port has its own. The adapter
  // alias is keyed by serial number alone, so devices that report the same serial share it.
  if (portAlias != 0) {
    char node[32];
    char port[32];
    wwn_text(device->DeviceNodeProperty.WWN, node, sizeof node);
    wwn_text(device->DevicePortProperty.WWN, port, sizeof port);
    std::snprintf(key, size, "adapter.wwnn.%s.wwpn.%s.name", node, port);
    return;
  }
  char serial[32] = "";
  GetAdapterSerialNo(device, serial);
  // Ends the text within the array before it goes into the key.
  serial[sizeof serial - 1] = '\0';
  std::snprintf(key, size, "host.%s.hba.alias", serial);
}

// Model is a fixed field that may lack an end. The result is the precision for "%.*s" in the log
// calls, which stops the print at the field's edge.
int model_width(const SDMDevice* device) {
  return static_cast<int>(strnlen(device->DeviceNodeProperty.Model, sizeof device->DeviceNodeProperty.Model));
}

// A value ends at '=' and a line end starts a new key: an alias holding either
// would read back as something else.
bool alias_storable(const char* alias) {
  // '#' is refused as well. The cast matters for bytes from 0x80 up, since iscntrl is undefined
  // for negative values other than EOF. An empty alias passes.
  for (const char* p = alias; *p != '\0'; ++p)
    if (*p == '=' || *p == '#' || std::iscntrl(static_cast<unsigned char>(*p))) return false;
  return true;
}

// Reads one key of the open setting file into out; false when absent.
bool setting_value(std::FILE* f, const char* key, char* out, int size) {
  const char* value = PrefGetProperty(f, key);
  // A failed lookup leaves out untouched, which is what lets a default placed there beforehand
  // survive.
  if (value == nullptr || size <= 0) return false;
  zv::copy_field(out, static_cast<std::size_t>(size), value, std::strlen(value));
  return true;
}

// A null output or a size of zero or less is skipped, so a caller may ask for just one half of a
// login.
void put_text(char* out, int size, const char* text) {
  if (out != nullptr && size > 0) zv::copy_field(out, static_cast<std::size_t>(size), text, std::strlen(text));
}

// Reads one entry without echo into output (size bytes). Whatever keys come,
// the position stays inside the work buffer and leaves room for the end.
char* prompt(char* output, int size, const char* fallback) {
  if (output == nullptr) return nullptr;
  char* work = static_cast<char*>(CoreZMalloc(size));
  if (work == nullptr) return nullptr;
  // The last byte is kept for the end: with size 4, three characters are taken, and further ones
  // are dropped without a star.
  const int last = size - 1;
  int pos = 0;
  for (;;) {
    const int key = read_key();
    // No key can be read any more: the entry ends as with a newline.
    if (key == '\n' || key < 0) break;
    if (key == 0x08) {
      if (pos == 0) continue;
      // Steps back over the star, blanks it and steps back again. The keys a, b, backspace, c and
      // newline leave "ac".
      tcfxDiagnosticsPrint("\b \b");
      work[--pos] = '\0';
    } else if (key < 0x100 && std::isprint(key) && pos < last) {
      work[pos++] = static_cast<char>(key);
      tcfxDiagnosticsPrint("*");
    } else if (pos < last) {
      ++pos;
    }
  }
  // The fallback is used only when the position is back at zero, that is, when nothing was entered
  // or everything was erased.
  if (pos > 0) {
    for (int i = 0; i < size; ++i)
      if (std::iscntrl(static_cast<unsigned char>(work[i]))) work[i] = '\0';
    work[last] = '\0';
    std::memcpy(output, work, std::strlen(work) + 1);
  } else {
    // The caller's buffer is expected clear; the end is written all the same.
    zv::copy_field(output, static_cast<std::size_t>(size), fallback, std::strlen(fallback));
  }
  // The entry may be a password, so the work buffer is cleared before its memory goes back to the
  // allocator.
  zv::wipe(work, static_cast<std::size_t>(size));
  CoreFree(work);
  return output;
}

}  // namespace

namespace zvcore {

// Hands back the previous reader so that the caller can put it back later. Passing null returns to
// getkey.
KeyReader set_key_reader(KeyReader reader) { return std::exchange(g_key_reader, reader); }

// Sorts a release text by its first two numbers: 0 below 5, 1 for 5.0 to 5.4, 2 for 5.5 and later
// 5.x, 3 from 6 on. So "4.1.0" gives 0, "5.1.0" gives 1, "5.5.0" gives 2 and "6.7.0" gives 3. A
// first part that is no number converts to 0 and lands in class 0.
int esx_release_class(const char* release) {
  if (release == nullptr) return 0;
  // strtok_r writes into the text it splits, so it works on a copy and the caller's string stays
  // as it was.
  char text[257];
  zv::copy_field(text, sizeof text, release, std::strlen(release));
  char* rest = nullptr;
  const char* major = strtok_r(text, ".", &rest);
  if (major == nullptr) return 0;
  TCLILogMessage(100, "Inside IsESX5OrAbove pch = %s", major);
  const long first = std::strtol(major, nullptr, 10);
  if (first > 5) {
    TCLILogMessage(100, "Inside IsESX5OrAbove returning 3");
    return 3;
  }
  if (first <= 4) return 0;
  const char* minor = strtok_r(nullptr, ".", &rest);
  TCLILogMessage(100, "Inside IsESX5OrAbove pch2 = %s", minor != nullptr ? minor : "");
  // A missing second number counts as 0, so a bare "5" is class 1.
  const long second = minor != nullptr ? std::strtol(minor, nullptr, 10) : 0;
  if (second < 5) {
    TCLILogMessage(100, "Inside IsESX5OrAbove returning 1");
    return 1;
  }
  TCLILogMessage(100, "Inside IsESX5OrAbove returning 2");
  return 2;
}

}  // namespace zvcore

extern "C" {

// ---- lookups in the engine's device list

SDMDevice* FindDeviceInDeviceListByDeviceNumber(int number) {
  // The first match wins. While bAlderDevice is set, a device with the right number but another
  // interface type than kFcoePort is passed over. The result points at the list's own record, so
  // the caller must not free it.
  for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next)
    if (d->DeviceNumber == static_cast<std::uint32_t>(number) &&
        (!bAlderDevice || d->DeviceNodeProperty.InterfaceType == kFcoePort))
      return d;
  return nullptr;
}

SDMDevice* FindDeviceInDeviceListByDeviceWWPN(const std::uint8_t* wwpn) {
  if (wwpn == nullptr) return nullptr;
  // Compares the eight raw bytes of the port WWN, under the same interface filter as the lookup by
  // number.
  for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next)
    if (std::memcmp(d->DevicePortProperty.WWN, wwpn, 8) == 0 &&
        (!bAlderDevice || d->DeviceNodeProperty.InterfaceType == kFcoePort))
      return d;
  return nullptr;
}

// ---- aliases

int GetAdapterAlias(SDMDevice* device, char* alias, int portAlias) {
  // The result is the alias length, or 0 when the key is absent. It is also 1 when no preference
  // file opens, and then alias is not written, so a caller should clear the buffer first and judge
  // by the text, not by the number alone.
  if (alias == nullptr || device == nullptr) return 0;
  const char* global = TCLIGetGlobalAliasFileName();
  const char* chosen = TCLIGetAliasFileName();
  // Opened only to learn whether the global file is there. If it is, it replaces the local one for
  // the whole read, with no second look in the local file when the key is missing.
  if (std::FILE* probe = TCLIOpenPreferenceFile(global, 0)) {
    std::fclose(probe);
    chosen = global;
  }
  TCLILogMessage(100, "GetAdapterAlias: Use preference file (%s)", chosen);
  std::FILE* f = TCLIOpenPreferenceFile(chosen, 1);
  if (f == nullptr) {
    TCLILogMessage(100, "Unable to open preference file (%s).\n", TCLIGetAliasFileName());
    return 1;
  }
  char key[256];
  alias_key(device, portAlias, key, sizeof key);
  TCLILogMessage(100, "GetAdapterAlias: Alias key = %s)", key);
  int length = 0;
  if (const char* value = PrefGetProperty(f, key)) {
    zv::copy_field(alias, kAliasSize, value, std::strlen(value));
    length = static_cast<int>(std::strlen(alias));
    TCLILogMessage(100, "GetAdapterAlias: Alias len = %d", length);
  }
  std::fclose(f);
  return length;
}

// Applies the same test as SetAdapterAlias, so a caller can turn an alias down before trying to
// store it. Null counts as not storable.
int isAdapterAliasStorable(const char* alias) { return alias != nullptr && alias_storable(alias) ? 1 : 0; }

int SetAdapterAlias(SDMDevice* device, const char* alias, int portAlias) {
  TCLILogMessage(100, "SetAdapterAlias: enter with Alias Type=%d.", portAlias);
  // Result codes: 0 when the global file took the alias, 8 without a device, 251 when an adapter
  // alias was not stored and 253 when a port alias was not.
  if (device == nullptr) return 8;
  if (alias == nullptr) alias = "";
  const char* global = TCLIGetGlobalAliasFileName();
  const char* local = TCLIGetAliasFileName();
  char key[256];
  alias_key(device, portAlias, key, sizeof key);
  // Starts as a failure, so an alias that may not be stored skips the write and leaves through the
  // error codes below with both files untouched.
  int rc = 1;
  if (alias_storable(alias)) {
    TCLILogMessage(100, "SetAdapterAlias: Updating global alias file %s with prefKey=%s and value=%s", global, key,
                   alias);
    zvcli::begin_change();
    rc = TCLIPrefSetProperty(global, key, alias, 1);
    TCLILogMessage(100, "SetAdapterAlias: TCLIPrefSetProperty() returned %d", rc);
  } else {
    TCLILogMessage(100, "SetAdapterAlias: an alias may not hold '=', '#' or a control character");
  }
  const int width = model_width(device);
  if (rc != 0) {
    if (portAlias != 0) {
      TCLILogMessage(100, "Failed to update HBA Port alias (HBA ID %d-%.*s)!", device->DeviceNumber, width,
                     device->DeviceNodeProperty.Model);
      return 253;
    }
    TCLILogMessage(100, "Failed to update HBA Alias (HBA ID %d-%.*s)!", device->DeviceNumber, width,
                   device->DeviceNodeProperty.Model);
    return 251;
  }
  if (portAlias != 0)
    TCLILogMessage(100, "HBA Port Alias successfully updated (HBA ID %d-%.*s)", device->DeviceNumber, width,
                   device->DeviceNodeProperty.Model);
  else
    TCLILogMessage(100, "HBA Alias successfully updated (HBA ID %d-%.*s)", device->DeviceNumber, width,
                   device->DeviceNodeProperty.Model);
  TCLILogMessage(100, "SetAdapterAlias: Updating local alias file %s with prefKey=%s and value=%s", local, key, alias);
  // The global file holds the alias already; a local file that cannot take
  // it is only noted, as it is a convenience copy. Its own settings (QoS
  // states, the shipped agent settings, its header) stay in it.
  if (!zvcore::carry_settings(global, local))
    TCLILogMessage(100, "SetAdapterAlias: Unable to carry %s into %s", global, local);
  return 0;
}

int DisplayAdapterAlias(SDMDevice* device, int portAlias) {
  if (device == nullptr) {
    static const char kNoHba[] = "Unable to locate the specified HBA!";
    if (bXmlOutPut)
      XML_EmitStatusMessage(1, kNoHba, 0, 1, 1);
    else
      tcfxPrint(kNoHba);
    return 8;
  }
  // With XML output the alias is looked up and printed by the XML routine, whose result becomes
  // this function's.
  if (bXmlOutPut) return XML_EmitAliasInfo(device, 1, portAlias);
  char alias[kAliasSize] = "";
  const int length = GetAdapterAlias(device, alias, portAlias);
  char port[32];
  char node[32];
  wwn_text(device->DevicePortProperty.WWN, port, sizeof port);
  wwn_text(device->DeviceNodeProperty.WWN, node, sizeof node);
  char line[512];
  // No alias file to open answers 1 with nothing read: no alias either.
  if (length <= 0 || alias[0] == '\0' || (length == 1 && std::strchr(alias, ' ') != nullptr)) {
    // An alias made of a single space also ends up here and is shown as none.
    std::snprintf(line, sizeof line, portAlias != 0 ? "HBA %s does not have a port alias." : "HBA %s does not have an alias.",
                  port);
  } else if (portAlias != 0) {
    std::snprintf(line, sizeof line, "HBA port alias %s is %s", port, alias);
  } else {
    std::snprintf(line, sizeof line, "HBA alias %s is %s", node, alias);
  }
  tcfxPrint(line);
  return 0;
}

// Walks the list in order and counts the FC ports whose serial number equals the device's, up to
// the device itself. With A1, B1, A2 in the list, where A1 and A2 share a serial, A2 gets 2. The
// number therefore depends on the list's order. It is stored in the matching record and returned;
// if no record matches, the count reached is returned and no record receives it.
int SetHBAHardwarePortNumber(SDMDevice* device) {
  if (device == nullptr) return 0;
  char serial[32] = "";
  GetAdapterSerialNo(device, serial);
  int counter = 0;
  for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next) {
    // Virtual ports are not counted; those met before the walk stops take their adapter's
    // NumberOfPorts instead.
    if (d->DeviceNodeProperty.InterfaceType == kVirtualPort) {
      d->DeviceFlashSequenceNumber = d->DeviceNodeProperty.NumberOfPorts;
      continue;
    }
    char other[32] = "";
    GetAdapterSerialNo(d, other);
    if (std::strncmp(serial, other, sizeof serial) != 0) continue;
    if (d->DeviceNodeProperty.InterfaceType == kFcPort) ++counter;
    // Both WWNs must agree, since ports of one adapter can share a node WWN. A match of another
    // interface type takes the count without having raised it.
    if (std::memcmp(d->DeviceNodeProperty.WWN, device->DeviceNodeProperty.WWN, 8) == 0 &&
        std::memcmp(d->DevicePortProperty.WWN, device->DevicePortProperty.WWN, 8) == 0) {
      d->DeviceFlashSequenceNumber = static_cast<std::uint32_t>(counter);
      if (isK7XHBA(d) || isBirchHBA(d)) {
        char port[32];
        wwn_text(d->DevicePortProperty.WWN, port, sizeof port);
        TCLILogMessage(100, "SetHBAHardwarePortNumber: *Port %d: %s", counter, port);
      }
      break;
    }
  }
  char port[32];
  wwn_text(device->DevicePortProperty.WWN, port, sizeof port);
  TCLILogMessage(100, "SetHBAHardwarePortNumber: Port %d: %s", counter, port);
  return counter;
}

// ---- prompts

// Reads up to two keys of the root-only switch login file into their
// outputs (a null output is skipped): 0, also when there is no file, or -1
// when the file exists but cannot be trusted or read.
static int read_switch_login_file(const char* key1, char* out1, int size1, const char* key2, char* out2, int size2) {
  const char* dir = TCLIGetInstallationDir();
  char name[zvcore::kPathMax];
  std::snprintf(name, sizeof name, "%s/%s", dir[0] != '\0' ? dir : ZV_DEFAULT_INSTALLATION_DIR, ZV_SWITCH_LOGIN_FILE);
  char path[zvcore::kPathMax];
  if (zvcore::map_path(name, path, sizeof path) == nullptr) return -1;
  // O_NOFOLLOW makes the open fail when the file's own name is a symbolic link. The checks below
  // use the open descriptor, so they apply to the very file that is read.
  const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // An absent file is a normal setup: the result is 0 and the outputs keep what they held.
    if (errno == ENOENT) return 0;
    CoreLogMessage(3, "Unable to read the switch login file %s!", name);
    return -1;
  }
  struct stat st{};
  std::FILE* f = nullptr;
  // Needs a regular file owned by uid 0 with no group or other permission bits. Mode 0600 passes,
  // as 0600 & 077 is 0; mode 0640 leaves 040 and is refused.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 && (st.st_mode & 077) == 0)
    f = fdopen(fd, "r");
  if (f == nullptr) {
    // Without a stream the descriptor is still ours to close. Once fdopen has succeeded, the
    // fclose below closes both.
    close(fd);
    CoreLogMessage(3, "The switch login file %s must belong to root and be readable by root only!", name);
    return -1;
  }
  if (out1 != nullptr) setting_value(f, key1, out1, size1);
  if (out2 != nullptr) setting_value(f, key2, out2, size2);
  std::fclose(f);
  return 0;
}

int CoreGetSwitchLogin(char* user, int userSize, char* password, int passwordSize) {
  // The defaults must go in before the file is read, as it replaces only the keys it holds. On -1
  // the outputs still carry these defaults.
  put_text(user, userSize, kDefaultSwitchUser);
  put_text(password, passwordSize, kDefaultSwitchPassword);
  return read_switch_login_file(ZV_SWITCH_LOGIN_USER_KEY, user, userSize, ZV_SWITCH_LOGIN_PASSWORD_KEY, password,
                                passwordSize);
}

int CoreGetSwitchListPassword(char* password, int passwordSize) {
  put_text(password, passwordSize, kDefaultSwitchListPassword);
  // The unused second key goes with a null output, so it is never looked up.
  return read_switch_login_file(ZV_SWITCH_LIST_PASSWORD_KEY, password, passwordSize, nullptr, nullptr, 0);
}

char* getUserName(char* output, int size) {
  char fallback[64];
  // The result is ignored on purpose of the prompt: with an unusable file the built-in name still
  // serves as the fallback for an empty entry.
  CoreGetSwitchLogin(fallback, sizeof fallback, nullptr, 0);
  char* result = prompt(output, size, fallback);
  if (result == nullptr) return nullptr;
  tcfxPrint("");
  TCLILogMessage(100, "User Name is %s", output);
  return result;
}

char* GetPassword(char* output, int size) {
  char fallback[128];
  CoreGetSwitchLogin(nullptr, 0, fallback, sizeof fallback);
  char* result = prompt(output, size, fallback);
  // prompt has copied the fallback if it needed it, so this stack copy of the password can be
  // cleared, also when prompt failed.
  zv::wipe(fallback, sizeof fallback);
  if (result != nullptr) TCLILogMessage(100, "Password entered");
  return result;
}

// ---- driver and chip checks

int isCurrDriverType(const SDMDevice* device, const char* subType) {
  if (device == nullptr || subType == nullptr) return 0;
  if (contains_driver(device, subType)) return 1;
  TCLILogMessage(100, "Inside isCurrDriverType drvSubType = %s, VMWARE2_STR = %s", subType, "vmw");
  const int release = _IsESX5OrAbove();
  TCLILogMessage(100, "Inside isCurrDriverType IsESX5OrAbove = %d", release);
  // For "vmw" the host decides when the driver text does not: release classes 2 and 3, ESX 5.5 and
  // later, count as a match.
  if (release > 1 && std::strcmp(subType, "vmw") == 0) {
    TCLILogMessage(100, "Inside isCurrDriverType returning true");
    return 1;
  }
  return 0;
}

int _IsESX5OrAbove(void) {
  struct utsname host{};
  // A host that cannot be queried looks the same to callers as a release below 5.
  if (zv::host_uname(&host) != 0) return 0;
  TCLILogMessage(100, "Inside IsESX5OrAbove buf = %s", host.release);
  return zvcore::esx_release_class(host.release);
}

int isZVCDriver(const SDMDevice* device) {
  const int found = device != nullptr && contains_driver(device, "zvc") ? 1 : 0;
  TCLILogMessage(100, "isZVCDriver: bZVCDriver=%d", found);
  return found;
}

int isZVADriver(const SDMDevice* device) {
  const int found = device != nullptr && contains_driver(device, "zva") ? 1 : 0;
  TCLILogMessage(100, "isZVADriver: bZVADriver=%d", found);
  return found;
}

int is1MBOptionROMUpdateSupport(const SDMDevice* device, const char* chip) {
  if (device != nullptr) {
    // With a device only its chip ID counts and chip is ignored: the listed IDs are refused and
    // any other is accepted. Without one the default turns round, and only the names listed below
    // are accepted, whatever their case.
    switch (device->DeviceChipProperty.DeviceID) {
      case 0x2200: case 0x2300: case 0x2310: case 0x2312: case 0x6312: return 0;
      default: return 1;
    }
  }
  if (chip == nullptr || chip[0] == '\0') return 0;
  static const char* const kChips[] = {"2322", "2322S", "2422", "2432", "6322", "5422", "5432"};
  for (const char* c : kChips)
    if (strcasecmp(chip, c) == 0) return 1;
  return 0;
}

int Get4GbAnd8GbKXCType(const SDMDevice* device) {
  if (device == nullptr) return -1;
  // Three sources are asked in turn: the KXC type, then the 4Gb type, whose nonzero answer is
  // passed on as it is, then chip ID 0x8432, which gives 3. A device none of them knows gives 0,
  // while a null device gives -1.
  switch (CoreGetKXCType(device)) {
    case 12: return isIBM8GMezzHBA(device) == 1 ? 1 : 4;
    case 15: return 5;
    case 17: return 6;
    case 21: return 7;
    case 24: return 8;
    case 25: return 9;
    case 26: return 10;
    default: break;
  }
  const int fourGb = CoreGetKXC4GbType(device);
  if (fourGb != 0) return fourGb;
  return device->DeviceChipProperty.DeviceID == 0x8432 ? 3 : 0;
}

int GetSpecificKXC4GbType(const SDMDevice* device) {
  // Zero stands for both a null device and an unlisted chip, so codes start at 1.
  if (device == nullptr) return 0;
  switch (device->DeviceChipProperty.DeviceID) {
    case 0x2422: return 1;
    case 0x5422: return 2;
    case 0x2432: return 3;
    case 0x5432: return 4;
    case 0x8432: return 5;
    default: return 0;
  }
}

int FindWhichKXC2GType(const SDMDevice* device) {
  if (device == nullptr) return -1;
  switch (device->DeviceChipProperty.DeviceID) {
    // Here 0 is a real code, so a caller must test for a negative result, not for zero, to catch a
    // null device or an unlisted chip.
    case 0x2200: return 0;
    case 0x2300: case 0x2310: case 0x2312: return 1;
    case 0x6312: return 2;
    case 0x2322: return 3;
    case 0x6322: return 4;
    default: return -1;
  }
}

}  // extern "C"
