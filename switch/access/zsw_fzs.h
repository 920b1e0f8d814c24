#pragma once
// Zoning objects inside the library: the name rule, the owner lists of zones
// and the zoneset text readers. The exported calls are in zsw_api.h.
#include <cstdint>

#include "zsw_api.h"

// The 66 characters a zone or zoneset name may hold.
extern const char zsw_ValidZoneChars[];

// Whether object is non-null and its record starts with key.
bool isValidObject(const void* object, std::uint32_t key);
// 1 to 64 characters of zsw_ValidZoneChars: 0, 169, or 3 for no name.
ZSW_RESULT_T zsw_ZoneTestName(const char* name);
ZSW_RESULT_T zsw_ZonesetTestName(const char* name);
ZSW_RESULT_T zsw_ZoneAddOwner(ZSW_FZS_ZONE_T zone, ZSW_FZS_ZONESET_T zoneset);
ZSW_RESULT_T zsw_ZoneDelOwner(ZSW_FZS_ZONE_T zone, ZSW_FZS_ZONESET_T zoneset, int* remaining);
// zsw_ZonesetAddZone for a caller that knows the zoneset holds no zone of
// that name: the zoneset file reader keeps the names it has read, where a
// lookup per zone made a large file's load grow with the square.
extern "C" ZSW_RESULT_T zsw_ZonesetAppendZone(ZSW_FZS_ZONESET_T zoneset, ZSW_FZS_ZONE_T zone);

// Zone type texts of the zoneset files and the switch: "Soft", "HardVPF",
// "HardACL"; any other text reads as ZSW_ZT_OTHER.
ZSW_FZS_ZONE_TYPE_T zsw_fzsZoneTypeFromText(const char* text);
const char* zsw_fzsZoneTypeText(ZSW_FZS_ZONE_TYPE_T type);

// Readers of the zoneset text: 1 when the element was found and its object
// built (*out), 0 when not; *offset moves past what was read.
int zsw_xmlReadMember(const char* data, int datalen, int* offset, ZSW_FZS_ZONEMEMBER_T* out);
int zsw_xmlReadZone(const char* data, int datalen, int* offset, ZSW_FZS_ZONE_T* out);
int zsw_xmlReadZoneset(const char* data, int datalen, int* offset, ZSW_FZS_ZONESET_T* out);
