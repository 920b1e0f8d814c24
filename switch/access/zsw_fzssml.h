#pragma once
// Zoning over SML attributes: member texts and the reads behind the zoning
// front ends. Lists are heap blocks the caller releases with
// zsw_libFreeMemory; after a failure nothing is handed out.
#include "zsw_api.h"
#include "zsw_connection.h"

// Write form: 16 upper-case digits of a port name, "%2.2x%2.2x" of domain
// and port, 6 digits of a port address, "Invalid" for any other type (out
// holds at least 17 characters).
char* zsw_smlCnvFromZSWZoneMember(char* out, ZSW_FZS_ZONEMEMBER_TYPE_T type, const ZSW_FZS_ZONEMEMBER_IDENTIFIER_T& id);
// Configured form ("1;<16>", "2;<4>", "3;<6>") and the active form (two
// leading characters, then the digits by their count); false for a text
// that is neither.
bool zsw_smlCnvToZSWZoneMember(const char* text, ZSW_FZS_ZONEMEMBER_TYPE_T* type, ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* id);
bool zsw_smlCnvToZSWZoneMemberByLen(const char* text, ZSW_FZS_ZONEMEMBER_TYPE_T* type,
                                     ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* id);

ZSW_RESULT_T zsw_smlGetZonesetList(ZSW_CONNECTION_T* connection, int* count, ZSW_FZS_ZONESET_NAME_T** names);
ZSW_RESULT_T zsw_smlGetZonesetZoneList(ZSW_CONNECTION_T* connection, const char* zoneset, int* count,
                                       ZSW_FZS_ZONE_NAME_T** names);
ZSW_RESULT_T zsw_smlGetZoneList(ZSW_CONNECTION_T* connection, int* count, ZSW_FZS_ZONE_NAME_T** names);
ZSW_RESULT_T zsw_smlGetZoneMemberList(ZSW_CONNECTION_T* connection, const char* zone, bool active, int* count,
                                      ZSW_FZS_ZONEMEMBER_TYPE_T** types, ZSW_FZS_ZONEMEMBER_IDENTIFIER_T** ids);
ZSW_RESULT_T zsw_smlGetActiveZonesetName(ZSW_CONNECTION_T* connection, char* name);
ZSW_RESULT_T zsw_smlGetZoneType(ZSW_CONNECTION_T* connection, const char* zone, ZSW_FZS_ZONE_TYPE_T* type);

// Changes, each inside the zoning edit (administrative session, edit,
// change, cancel or save, release); activation and deactivation without an
// edit. Names are checked by the callers.
ZSW_RESULT_T zsw_smlSaveZoneConfig(ZSW_CONNECTION_T* connection);
ZSW_RESULT_T zsw_smlAddZoneMembers(ZSW_CONNECTION_T* connection, const char* zone, int count,
                                   const ZSW_FZS_ZONEMEMBER_TYPE_T* types, const ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* ids);
ZSW_RESULT_T zsw_smlRemoveZoneMembers(ZSW_CONNECTION_T* connection, const char* zone, int count,
                                      const ZSW_FZS_ZONEMEMBER_TYPE_T* types,
                                      const ZSW_FZS_ZONEMEMBER_IDENTIFIER_T* ids);
ZSW_RESULT_T zsw_smlAddZone(ZSW_CONNECTION_T* connection, const char* zone, const char* zoneset);
ZSW_RESULT_T zsw_smlCreateZone(ZSW_CONNECTION_T* connection, ZSW_FZS_ZONE_T zone);
ZSW_RESULT_T zsw_smlDeleteZone(ZSW_CONNECTION_T* connection, const char* zone);
ZSW_RESULT_T zsw_smlRemoveZone(ZSW_CONNECTION_T* connection, const char* zone, const char* zoneset);
ZSW_RESULT_T zsw_smlClearZoneDB(ZSW_CONNECTION_T* connection);
ZSW_RESULT_T zsw_smlActivateZoneset(ZSW_CONNECTION_T* connection, const char* zoneset);
ZSW_RESULT_T zsw_smlDeactivateZoneset(ZSW_CONNECTION_T* connection);
ZSW_RESULT_T zsw_smlSetZoneType(ZSW_CONNECTION_T* connection, const char* zone, ZSW_FZS_ZONE_TYPE_T type);

// A zoneset read as an object (null name: the active zoneset), handed out
// only whole; the switch's zoneset of the object's name replaced by it; a
// zoneset removed with the zones no other zoneset holds (the raw form runs
// inside an open zoning edit).
ZSW_RESULT_T zsw_smlGetZoneset(ZSW_CONNECTION_T* connection, const char* name, ZSW_FZS_ZONESET_T* out);
ZSW_RESULT_T zsw_smlAddZoneset(ZSW_CONNECTION_T* connection, ZSW_FZS_ZONESET_T zoneset);
ZSW_RESULT_T zsw_smlrawRemoveZoneset(ZSW_CONNECTION_T* connection, const char* zoneset);
ZSW_RESULT_T zsw_smlRemoveZoneset(ZSW_CONNECTION_T* connection, const char* zoneset);
