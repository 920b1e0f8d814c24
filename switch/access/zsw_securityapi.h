/*
 * Lays down the packed records and the C entry points through which a caller reads and changes the
 * security data of one switch. Groups are attached to a set by name, while a member is added to a
 * group as a whole record and removed by its ID alone. The stored sets and the active one have
 * separate readers. Several calls take a record by value, so the layout is part of the interface,
 * and the assertions pin it. The helpers at the end turn secrets to and from text and read a
 * port's binding list.
 */
#pragma once
// Public records and entry points of fabric security: security sets, their
// groups and members, the switch-wide settings and per-port binding lists.
#include <cstddef>
#include <cstdint>

#include "zsw_api.h"

// The fixed 32-bit base gives the enum four bytes in the packed records; another base would shift
// the fields behind it.
typedef enum zsw_security_type_e : std::int32_t {
  ZSW_ST_UNKNOWN = 0,
  ZSW_ST_PORT = 1,
  ZSW_ST_ISL = 2,
  ZSW_ST_MS = 3,
  ZSW_ST_OTHER = 153,
} ZSW_SECURITY_TYPE_T;

typedef enum zsw_authentication_mode_e : std::int32_t {
  ZSW_AM_UNKNOWN = 0,
  ZSW_AM_NONE = 1,
  ZSW_AM_CHAP = 2,
  ZSW_AM_OTHER = 153,
} ZSW_AUTHENTICATION_MODE_T;

typedef enum zsw_hash_algorithm_e : std::int32_t {
  ZSW_HA_UNKNOWN = 0,
  ZSW_HA_NONE = 1,
  ZSW_HA_SHA1 = 2,
  ZSW_HA_MD5 = 3,
  ZSW_HA_OTHER = 153,
} ZSW_HASH_ALGORITHM_T;

// Room for 64 characters and the terminator. As an array type it lets a list of names come back as
// one block, with each name 65 bytes after the one before.
typedef char ZSW_SECURITY_SET_NAME_T[65];
typedef char ZSW_SECURITY_GROUP_NAME_T[65];

#pragma pack(push, 1)
typedef struct zsw_security_caps_s {
  ZSW_BOOLEAN_T SecuritySetSupported;
  ZSW_BOOLEAN_T FabricBindingSupported;
  ZSW_BOOLEAN_T PortBindingSupported;
} ZSW_SECURITY_CAPS_T;

typedef struct zsw_security_config_s {
  ZSW_BOOLEAN_T FabricBindingEnabled;
  ZSW_BOOLEAN_T AutoSaveEnabled;
} ZSW_SECURITY_CONFIG_T;

typedef struct zsw_security_group_s {
  ZSW_SECURITY_GROUP_NAME_T Name;
  ZSW_SECURITY_TYPE_T Type;
} ZSW_SECURITY_GROUP_T;

typedef struct zsw_security_member_id_s {
  ZSW_WWN_T WWN;
} ZSW_SECURITY_MEMBER_ID_T;

// Both arms start at the same byte and the union does not say which one is in use: the hash field
// just before it in the member record does. An MD5 secret fills 16 of the 20 bytes, and the last
// four are not part of it.
typedef union zsw_authentication_secret_u {
  std::uint8_t SHA1[20];
  std::uint8_t MD5[16];
} ZSW_AUTHENTICATION_SECRET_T;

// Packed without gaps: 8 bytes of WWN, 4 of mode, 4 of hash and 20 of secret, then 4 of hash, 20
// of secret and 1 of domain, 61 in all. The second secret therefore starts at 8 + 4 + 4 + 20 + 4 =
// 40.
typedef struct zsw_security_member_s {
  ZSW_SECURITY_MEMBER_ID_T ID;
  ZSW_AUTHENTICATION_MODE_T AuthenticationMode;
  ZSW_HASH_ALGORITHM_T PrimaryHash;
  ZSW_AUTHENTICATION_SECRET_T PrimarySecret;
  ZSW_HASH_ALGORITHM_T SecondaryHash;
  ZSW_AUTHENTICATION_SECRET_T SecondarySecret;
  ZSW_DOMAINID_T BindingDomainID;
} ZSW_SECURITY_MEMBER_T;

// A fixed-size record, whatever the number of names in use: 4 bytes of flag, 4 of count and 32
// names of 8 bytes make 264. The count must stay within 0 to 32, the length of the array.
typedef struct zsw_portbinding_config_s {
  ZSW_BOOLEAN_T PortBindingEnabled;
  std::int32_t DeviceNamesCount;
  ZSW_WWN_T DeviceNames[32];
} ZSW_PORTBINDING_CONFIG_T;
#pragma pack(pop)
// 65 bytes of name and 4 of type make 69; with default alignment the type would move to offset 68
// and the record would grow.
static_assert(sizeof(ZSW_SECURITY_GROUP_T) == 69 && sizeof(ZSW_AUTHENTICATION_SECRET_T) == 20);
static_assert(sizeof(ZSW_SECURITY_MEMBER_T) == 61 && offsetof(ZSW_SECURITY_MEMBER_T, SecondarySecret) == 40);
static_assert(sizeof(ZSW_PORTBINDING_CONFIG_T) == 264);

extern "C" {
ZV_EXPORT ZSW_RESULT_T zsw_secGetCapabilities(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_SECURITY_CAPS_T* pCaps);
ZV_EXPORT ZSW_RESULT_T zsw_secGetConfig(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_BOOLEAN_T defaults,
                                        ZSW_SECURITY_CONFIG_T* pConfig);
// The record carries both settings, so a caller who wants to change one has to fill in the other
// as well, for instance from zsw_secGetConfig.
ZV_EXPORT ZSW_RESULT_T zsw_secSetConfig(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_SECURITY_CONFIG_T config);
ZV_EXPORT ZSW_RESULT_T zsw_secCreateSecuritySet(ZSW_SWITCH_HANDLE_T hSwitch, const char* setName);
ZV_EXPORT ZSW_RESULT_T zsw_secDeleteSecuritySet(ZSW_SWITCH_HANDLE_T hSwitch, const char* setName);
ZV_EXPORT ZSW_RESULT_T zsw_secCreateGroup(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_SECURITY_GROUP_T group);
ZV_EXPORT ZSW_RESULT_T zsw_secDeleteGroup(ZSW_SWITCH_HANDLE_T hSwitch, const char* groupName);
ZV_EXPORT ZSW_RESULT_T zsw_secAddGroup(ZSW_SWITCH_HANDLE_T hSwitch, const char* setName, const char* groupName);
ZV_EXPORT ZSW_RESULT_T zsw_secRemoveGroup(ZSW_SWITCH_HANDLE_T hSwitch, const char* setName, const char* groupName);
ZV_EXPORT ZSW_RESULT_T zsw_secAddMember(ZSW_SWITCH_HANDLE_T hSwitch, const char* groupName,
                                        ZSW_SECURITY_MEMBER_T member);
ZV_EXPORT ZSW_RESULT_T zsw_secRemoveMember(ZSW_SWITCH_HANDLE_T hSwitch, const char* groupName,
                                           ZSW_SECURITY_MEMBER_ID_T memberID);
ZV_EXPORT ZSW_RESULT_T zsw_secActivateSecuritySet(ZSW_SWITCH_HANDLE_T hSwitch, const char* setName);
ZV_EXPORT ZSW_RESULT_T zsw_secDeactivateSecuritySet(ZSW_SWITCH_HANDLE_T hSwitch);
// Arrays are released with zsw_libFreeMemory.
ZV_EXPORT ZSW_RESULT_T zsw_secGetSecuritySetList(ZSW_SWITCH_HANDLE_T hSwitch, int* pCount,
                                                 ZSW_SECURITY_SET_NAME_T** ppNames);
ZV_EXPORT ZSW_RESULT_T zsw_secGetSecuritySetGroups(ZSW_SWITCH_HANDLE_T hSwitch, const char* setName, int* pCount,
                                                   ZSW_SECURITY_GROUP_T** ppGroups);
ZV_EXPORT ZSW_RESULT_T zsw_secGetGroupList(ZSW_SWITCH_HANDLE_T hSwitch, int* pCount, ZSW_SECURITY_GROUP_T** ppGroups);
ZV_EXPORT ZSW_RESULT_T zsw_secGetGroupMembers(ZSW_SWITCH_HANDLE_T hSwitch, const char* groupName, int* pCount,
                                              ZSW_SECURITY_MEMBER_T** ppMembers);
// Unlike the list readers this one takes the caller's own 65-byte array, so there is nothing to
// release afterwards.
ZV_EXPORT ZSW_RESULT_T zsw_secGetActiveSecuritySetName(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_SECURITY_SET_NAME_T* pName);
ZV_EXPORT ZSW_RESULT_T zsw_secGetActiveSecuritySetGroups(ZSW_SWITCH_HANDLE_T hSwitch, int* pCount,
                                                         ZSW_SECURITY_GROUP_T** ppGroups);
ZV_EXPORT ZSW_RESULT_T zsw_secGetActiveGroupMembers(ZSW_SWITCH_HANDLE_T hSwitch, const char* groupName, int* pCount,
                                                    ZSW_SECURITY_MEMBER_T** ppMembers);
ZV_EXPORT ZSW_RESULT_T zsw_secGetPortBindingConfig(ZSW_SWITCH_HANDLE_T hSwitch, int portNo,
                                                   ZSW_PORTBINDING_CONFIG_T* pConfig);
ZV_EXPORT ZSW_RESULT_T zsw_secSetPortBindingConfig(ZSW_SWITCH_HANDLE_T hSwitch, int portNo,
                                                   ZSW_PORTBINDING_CONFIG_T config);
}

// The secret texts of member records: written by the hash that goes with
// the secret, read into 20 cleared bytes (a text of more than 40 digits, or
// one that is not hexadecimal, reads as all zero).
char* zsw_smlCnvFromZSWSecret(char* out, std::size_t size, ZSW_HASH_ALGORITHM_T hash,
                              const ZSW_AUTHENTICATION_SECRET_T* secret);
void zsw_smlCnvToZSWSecret(ZSW_AUTHENTICATION_SECRET_T* secret, ZSW_HASH_ALGORITHM_T hash, const char* text);
// A port's binding list ("WWN,WWN,..."): at most 32 entries kept.
int zsw_secReadBindingList(const char* text, ZSW_WWN_T* names, int capacity);
