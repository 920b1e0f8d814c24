#pragma once
// SML over utility messages: message groups that collect attribute commands,
// pack them into as few frames as fit, exchange them and split the replies
// into responses; one-attribute get and set; notification texts; the map of
// SML error numbers; the text validator for caller values; converters.
#include <cstddef>
#include <cstdint>

#include "zsw_api.h"
#include "zsw_connection.h"
#include "zsw_utmsg.h"

typedef enum zsw_msggroup_type_e : std::int32_t {
  ZSW_MGT_SMLGET = 0,
  ZSW_MGT_SMLSET = 1,
} ZSW_MSGGROUP_TYPE_T;

typedef struct zsw_sml_response_s {
  char* value;  // owned by the group
  int errorCode;
} ZSW_SML_RESPONSE_T;

typedef struct zsw_sml_msggroup_s {
  ZSW_MSGGROUP_TYPE_T cmdtype;
  int cmdcount;
  ZSW_SML_STR* commands;
  int rspcount;
  ZSW_SML_RESPONSE_T* responses;
} ZSW_SML_MSGGROUP_T;

// Characters of command text one frame carries, separators included.
inline constexpr int ZSW_SML_MAX_PACKED = 1396;
inline constexpr int ZSW_SML_MAX_DATA = 1454;
// Longest free text of a notification, terminator excluded.
inline constexpr int ZSW_SML_MAX_NOTIFY_TEXT = 1449;

#pragma pack(push, 1)
typedef struct zsw_sml_req_s {
  ZSW_UTILMSG_HDR_T header;
  std::uint8_t data[1456];
} ZSW_SML_REQ_T;
#pragma pack(pop)
typedef ZSW_SML_REQ_T ZSW_SML_RET_T;
static_assert(sizeof(ZSW_SML_REQ_T) == 1472 && offsetof(ZSW_SML_REQ_T, data) == 16);

ZSW_SML_MSGGROUP_T* zsw_smlMgCreate(ZSW_MSGGROUP_TYPE_T type);
ZSW_RESULT_T zsw_smlMgAddCommand(ZSW_SML_MSGGROUP_T* group, const char* command);
// Adds one response element of length bytes (a response need not be
// terminated).
ZSW_RESULT_T zsw_smlMgAddResponse(ZSW_SML_MSGGROUP_T* group, const char* element, int length);
ZSW_SML_RESPONSE_T* zsw_smlMgGetResponse(ZSW_SML_MSGGROUP_T* group, int index);
ZSW_SML_RESPONSE_T* zsw_smlMgFindResponse(ZSW_SML_MSGGROUP_T* group, const char* text);
ZSW_RESULT_T zsw_smlMgVerifyResponseList(ZSW_SML_MSGGROUP_T* group);
ZSW_RESULT_T zsw_smlMgResponseVal(const ZSW_SML_RESPONSE_T* response, char** value);
int zsw_smlMgPackCommands(ZSW_SML_MSGGROUP_T* group, int first, ZSW_SML_REQ_T* request, int* datalen);
// Splits the text of a reply frame of replySize bytes into at most
// maxResponses responses; answers how many were added, or -1 when an
// element cannot be read (nothing of the reply is then kept).
int zsw_smlMgUnpackResponses(ZSW_SML_MSGGROUP_T* group, const void* reply, int replySize, int maxResponses);
ZSW_RESULT_T zsw_smlMgExchange(ZSW_CONNECTION_T* connection, ZSW_SML_MSGGROUP_T* group, std::uint32_t timeoutMs);
ZSW_RESULT_T zsw_smlMgFree(ZSW_SML_MSGGROUP_T* group);

// A single-command frame (released with free()).
ZSW_RESULT_T zsw_smlCreateMessage(void** frame, int* size, const char* command, ZSW_MSGGROUP_TYPE_T type,
                                  const ZSW_FCADDR_T* fcAddr);
// value must hold sizeof(ZSW_STRING_T) characters.
ZSW_RESULT_T zsw_smlGetAttribute(ZSW_CONNECTION_T* connection, const char* command, char* value);
ZSW_RESULT_T zsw_smlSetAttribute(ZSW_CONNECTION_T* connection, const char* command, char* value);

// Out arguments may be null; text must hold ZSW_SML_MAX_NOTIFY_TEXT + 1.
ZSW_RESULT_T zsw_smlParseNotification(const void* frame, int size, char* tag, int* chassis, int* blade, int* port,
                                      char* text);
ZSW_RESULT_T zsw_smlCnvToZSWError(int smlError);

// Refuses (9) a caller's text bound for an SML command when it holds a
// command separator ";", the error marker "#", the quoting section sign or a
// control character; length < 0 takes the text up to its terminator. A null
// text gives 3.
ZSW_RESULT_T zsw_smlCheckValue(const char* text, int length);

// The connection calls the groups go through; tests put a scripted peer in
// their place. Null restores the connection's own.
typedef struct zsw_sml_peer_s {
  ZSW_RESULT_T (*exchange)(ZSW_CONNECTION_T* connection, const void* send, int sendLength, void* recv,
                           int recvCapacity, std::uint32_t timeoutMs, int retries);
  ZSW_RESULT_T (*getFCAddr)(ZSW_CONNECTION_T* connection, ZSW_FCADDR_T* fcAddr);
  std::uint32_t (*getRevision)(ZSW_CONNECTION_T* connection);
} ZSW_SML_PEER_T;
void zsw_smlSetPeer(const ZSW_SML_PEER_T* peer);

// ---- Text converters ---------------------------------------------------------

ZSW_BOOLEAN_T zsw_smlCnvToZSWBoolean(const char* text);
char* zsw_smlCnvFromZSWBoolean(char* out, ZSW_BOOLEAN_T flag);
void zsw_smlCnvToZSWFCAddr(ZSW_FCADDR_T* out, const char* text);
char* zsw_smlCnvToIPString(char* out, const char* text);
ZSW_SWITCHSTATE_T zsw_smlCnvToZSWSwitchState(const char* text);
char* zsw_smlCnvFromZSWSwitchState(char* out, ZSW_SWITCHSTATE_T state);
ZSW_PORTSTATE_T zsw_smlCnvToZSWPortState(const char* text);
char* zsw_smlCnvFromZSWPortState(char* out, ZSW_PORTSTATE_T state);
ZSW_PORTTYPE_T zsw_smlCnvToZSWPortType(const char* text);
char* zsw_smlCnvFromZSWPortType(char* out, ZSW_PORTTYPE_T type);
ZSW_LINKSPEED_T zsw_smlCnvToZSWLinkSpeed(const char* text);
char* zsw_smlCnvFromZSWLinkSpeed(char* out, ZSW_LINKSPEED_T speed);
std::int32_t zsw_smlCnvToZSWMediaType(const char* text);
std::int32_t zsw_smlCnvToZSWPerfTuningMode(const char* text);
std::int32_t zsw_smlCnvToZSWOperatingMode(const char* mergeMode, const char* legacyAddress);
ZSW_RESULT_T zsw_smlCnvTimestampToZSWTime(ZSW_DATETIME_T* out, const char* text);
// out holds at least 9 characters.
char* zsw_smlCnvFromIPString(char* out, const char* text);
std::int32_t zsw_smlCnvToZSWBladeState(const char* text);
char* zsw_smlCnvFromZSWBladeState(char* out, std::int32_t state);
std::int32_t zsw_smlCnvToZSWAuthenticationServer(const char* text);
char* zsw_smlCnvFromZSWAuthenticationServer(char* out, std::int32_t server);
// SNMP trap severity texts; any other text, or none, reads as 255.
std::int32_t zsw_smlCnvToZSW_SNMP_TrapSevLevel(const char* text);
char* zsw_smlCnvFromZSW_SNMP_TrapSevLevel(char* out, std::int32_t severity);
std::int32_t zsw_smlCnvToZSWISLSecurity(const char* text);
char* zsw_smlCnvFromZSWISLSecurity(char* out, std::int32_t security);
std::int32_t zsw_smlCnvToZSWHardwareStatus(const char* text);
std::int32_t zsw_smlCnvDiagToZSWHardwareStatus(const char* text);
std::int32_t zsw_smlCnvMediaModuleTypeToZSWTransType(const char* text);
std::int32_t zsw_smlCnvResetReasonToZSWLastReset(const char* text);
std::int32_t zsw_smlCnvSlotNoToZSWPrimaryCPU(int slot);
std::int32_t zsw_smlCnvSecCPUStatusToZSWSecCPUStatus(const char* text);
std::int32_t zsw_smlCnvSOReasonToZSWSOReason(const char* text);
std::int32_t zsw_smlCnvICCStateToZSWICCState(const char* text);
std::int32_t zsw_smlCnvICCIsoReasonToZSWICCIsoReason(const char* text);
std::int32_t zsw_smlCnvToZSWFanDirection(const char* text);
std::int32_t zsw_smlCnvToZSWTempStatus(const char* text);
std::int32_t zsw_smlCnvToZSWVoltageStatus(const char* text);
std::int32_t zsw_smlCnvToZSWBladeType(const char* text);
std::int32_t zsw_smlCnvGBICTypeToTransType(const char* text);
std::int32_t zsw_smlCnvToZSWLinkState(const char* text);
std::int32_t zsw_smlCnvToZSWConnState(const char* text);
std::int32_t zsw_smlCnvToZSWIsoReason(const char* text);
std::int32_t zsw_smlCnvToZSWPortTestStatus(const char* text);
std::int32_t zsw_smlCnvToZSWTestStatus(const char* text);
std::int32_t zsw_smlCnvToZSWClassOfService(const char* text);
std::int32_t zsw_smlCnvRSCNToZSWIOStreamGuardMode(const char* text);
char* zsw_smlCnvRSCNFromZSWIOStreamGuardMode(char* out, std::int32_t mode);
std::int32_t zsw_smlCnvToZSWIOStreamGuardMode(const char* text);
std::int32_t zsw_smlCnvToZSWCalibration(const char* text);
std::int32_t zsw_smlCnvToZSWPowerMeasurementType(const char* text);
std::int32_t zsw_smlCnvToZSWDDMSensorStatus(const char* text);
std::int32_t zsw_smlCnvFRUTypeToZSWFRUType(const char* text, std::int32_t bladeType);
std::int32_t zsw_smlCnvToZSWInitiatorType(const char* text);
std::int32_t zsw_smlCnvToZSWInitiatorStatus(const char* text);
std::int32_t zsw_smlCnvToZSWInitiatorOSType(const char* text);
char* zsw_smlCnvFromZSWInitiatorOSType(char* out, std::int32_t type);
std::int32_t zsw_smlCnvToZSWTargetType(const char* text);
std::int32_t zsw_smlCnvToZSWTargetState(const char* text);
std::int32_t zsw_smlCnvToZSWLunState(const char* text);
