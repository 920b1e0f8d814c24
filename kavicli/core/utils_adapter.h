#pragma once
// Adapter and port aliases kept in the alias files, the switch login prompts,
// port lookups in the engine's device list, and the engine's driver and chip
// checks.
#include <cstddef>
#include <cstdint>

struct SDMDevice;

// The switch login setting: a file in the installation directory, used only
// when it belongs to root and no one else may read it, holding
// "switch.login.user=" and "switch.login.password=" lines. Without it the
// defaults apply.
#define ZV_SWITCH_LOGIN_FILE "switchlogin.properties"
#define ZV_SWITCH_LOGIN_USER_KEY "switch.login.user"
#define ZV_SWITCH_LOGIN_PASSWORD_KEY "switch.login.password"
#define ZV_SWITCH_LIST_PASSWORD_KEY "switch.list.password"

extern "C" {

SDMDevice* FindDeviceInDeviceListByDeviceNumber(int number);
SDMDevice* FindDeviceInDeviceListByDeviceWWPN(const std::uint8_t* wwpn);

// The alias output holds 256 characters.
int GetAdapterAlias(SDMDevice* device, char* alias, int portAlias);
int SetAdapterAlias(SDMDevice* device, const char* alias, int portAlias);
// 1 when the alias can be stored: the alias files are key=value lines, so
// '=', '#' and control characters are refused.
int isAdapterAliasStorable(const char* alias);
int DisplayAdapterAlias(SDMDevice* device, int portAlias);
int SetHBAHardwarePortNumber(SDMDevice* device);

// Prompts without echo; an empty entry gives the configured default.
char* getUserName(char* output, int size);
char* GetPassword(char* output, int size);
// The default user and password of a switch login into buffers of the given
// sizes: 0, or -1 when the setting file exists but cannot be trusted or read
// (the defaults are given then).
int CoreGetSwitchLogin(char* user, int userSize, char* password, int passwordSize);
// The password the connected-switch listing logs in with, from the same
// file; same answers.
int CoreGetSwitchListPassword(char* password, int passwordSize);

int isCurrDriverType(const SDMDevice* device, const char* subType);
int _IsESX5OrAbove(void);
int isZVCDriver(const SDMDevice* device);
int isZVADriver(const SDMDevice* device);
int is1MBOptionROMUpdateSupport(const SDMDevice* device, const char* chip);
int Get4GbAnd8GbKXCType(const SDMDevice* device);
int GetSpecificKXC4GbType(const SDMDevice* device);
int FindWhichKXC2GType(const SDMDevice* device);

}  // extern "C"

namespace zvcore {

// Where the prompts read their keys: getkey unless a test puts another in
// place. Returns the previous reader; null puts getkey back.
using KeyReader = int (*)(void);
KeyReader set_key_reader(KeyReader reader);

// The release class of a kernel release text as _IsESX5OrAbove answers it.
int esx_release_class(const char* release);

}  // namespace zvcore
