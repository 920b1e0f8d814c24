#pragma once
// A session: the library's logged-in relationship with one switch. It keeps
// what the login and identification established, its connections and the
// queue of exchanges; the agent thread of its link drives it. The opening
// handshake (login, identification, features, settings, re-registration)
// lives here too.
#include <cstdint>

#include "zsw_api.h"
#include "zsw_connection.h"
#include "zsw_lib.h"
#include "zsw_threads.h"

typedef struct zsw_comagent_s ZSW_COMAGENT_T;

typedef enum zsw_async_process_e : std::int32_t {
  ZSW_SAP_NONE = 0,
  ZSW_SAP_OPEN = 1,
  ZSW_SAP_REOPEN = 2,
  ZSW_SAP_CAPABILITIES = 3,
} ZSW_ASYNC_PROCESS_T;

// What the reply of an exchange goes to.
enum : std::uint32_t {
  ZSW_XT_NONE = 0,
  ZSW_XT_REQUEST = 1,
  ZSW_XT_LOGIN = 2,
  ZSW_XT_IDENTIFY = 3,
  ZSW_XT_FEATURES = 4,
  ZSW_XT_SETTINGS = 5,
  ZSW_XT_RESTORE = 6,
  ZSW_XT_SYSCONFIG = 7,
};

inline constexpr int ZSW_FEATURE_COUNT = 41;
// Ping notifications come every 5 s; one is late after 5200 ms.
inline constexpr std::uint32_t ZSW_PING_PERIOD_MS = 5200;
inline constexpr std::uint32_t ZSW_KEEPALIVE_MS = 10000;
inline constexpr std::uint32_t ZSW_REOPEN_FIRST_MS = 500;
inline constexpr std::uint32_t ZSW_REOPEN_MS = 10000;

typedef struct zsw_exchange_s {
  std::uint32_t exchangeType;
  ZSW_CONNECTION_T* connection;
  std::uint32_t sequenceNo;
  std::uint32_t idleCounter;
  std::uint32_t busyCounter;
  std::uint32_t noRespCounter;
  std::uint32_t resendCount;
  std::uint32_t maxRetries;
  std::uint32_t sendNow;
  std::uint32_t timeout_ms;
  ZSW_REALTIME_T expires;
  void* message;
  std::uint32_t messageSize;
} ZSW_EXCHANGE_T;

struct zsw_session_s {
  int status;
  ZSW_COMAGENT_T* agent;
  ZSW_USERNAME_T userName;
  char pwHash[256];
  std::uint32_t magicNum;
  ZSW_BOOLEAN_T pingEnabled;
  ZSW_REALTIME_T pingTimeout;
  std::uint32_t pingTOCounter;
  ZSW_REALTIME_T keepAliveTimeout;
  ZSW_REALTIME_T reOpenTimeout;
  int isProxy;
  ZSW_WWN_T switchName;
  ZSW_FCADDR_T fcAddress;
  std::uint32_t revision;
  std::uint8_t features[ZSW_FEATURE_COUNT];
  ZSW_PLATFORM_T platform;
  ZSW_OPERATING_MODE_T operatingMode;
  ZSW_DOMAINID_T domainID;
  ZSW_PTRLIST_T* connectionList;
  ZSW_PTRLIST_T* exchangeList;
  ZSW_DATALOCK_T* adminLock;
  ZSW_CONNECTION_T* adminConnection;
  ZSW_DATALOCK_T* dataLock;
  ZSW_ASYNC_PROCESS_T asyncProcess;
  int asyncLoginRetries;
  ZSW_CONNECTION_T* asyncConnection;
  int rrOffset;
  int numberOfSwitchovers;
  // The clear password, kept only while the link may run over TLS, so that
  // every login sends what the link in use needs; wiped with pwHash.
  char clearPassword[sizeof(ZSW_PASSWORD_T)];
  int keepClearPassword;
};

ZSW_RESULT_T zsw_sessionCreate(ZSW_SESSION_T** session);
ZSW_RESULT_T zsw_sessionDestroy(ZSW_SESSION_T* session);
ZSW_RESULT_T zsw_sessionOpenOB(ZSW_SESSION_T* session, const char* userName, const char* password);
ZSW_RESULT_T zsw_sessionOpenIB(ZSW_SESSION_T* session, const ZSW_FCADDR_T* fcAddr, const std::uint8_t* wwn,
                               const char* userName, const char* password);
ZSW_RESULT_T zsw_sessionClose(ZSW_SESSION_T* session);
ZSW_RESULT_T zsw_sessionAddConnection(ZSW_SESSION_T* session, ZSW_CONNECTION_T* connection);
ZSW_RESULT_T zsw_sessionDeleteConnection(ZSW_SESSION_T* session, ZSW_CONNECTION_T* connection);
ZSW_RESULT_T zsw_sessionGetConnectionCount(ZSW_SESSION_T* session, int* count);
ZSW_RESULT_T zsw_sessionSendRequest(ZSW_SESSION_T* session, ZSW_CONNECTION_T* connection, const void* request,
                                    int length, std::uint32_t timeoutMs, int retries);
// Takes back the exchanges of this connection without posting anything.
ZSW_RESULT_T zsw_sessionCancelRequests(ZSW_SESSION_T* session, ZSW_CONNECTION_T* connection);
ZSW_RESULT_T zsw_sessionHandleRequest(ZSW_SESSION_T* session);
ZSW_RESULT_T zsw_sessionHandleResponse(ZSW_SESSION_T* session, void* message, int length);
ZSW_RESULT_T zsw_sessionHandleTimer(ZSW_SESSION_T* session);
ZSW_RESULT_T zsw_sessionHandleReOpen(ZSW_SESSION_T* session);
ZSW_RESULT_T zsw_sessionUpdateStatus(ZSW_SESSION_T* session, int status);
ZSW_RESULT_T zsw_sessionGetStatus(ZSW_SESSION_T* session, int* status);
ZSW_RESULT_T zsw_sessionLockAdmin(ZSW_SESSION_T* session, ZSW_CONNECTION_T* connection);
ZSW_RESULT_T zsw_sessionReleaseAdmin(ZSW_SESSION_T* session);
ZSW_RESULT_T zsw_sessionGetSwitchWWN(ZSW_SESSION_T* session, std::uint8_t* wwn);
ZSW_RESULT_T zsw_sessionGetFCAddr(ZSW_SESSION_T* session, ZSW_FCADDR_T* fcAddr);
ZSW_RESULT_T zsw_sessionUpdateFCAddr(ZSW_SESSION_T* session, const ZSW_FCADDR_T* fcAddr);
ZSW_RESULT_T zsw_sessionGetIPAddr(ZSW_SESSION_T* session, std::uint32_t* address);
ZSW_RESULT_T zsw_sessionUpdateIPAddr(ZSW_SESSION_T* session, std::uint32_t address);
ZSW_RESULT_T zsw_sessionGetIsProxy(ZSW_SESSION_T* session, int* isProxy);
std::uint32_t zsw_sessionGetRevision(ZSW_SESSION_T* session);
ZSW_PLATFORM_T zsw_sessionGetPlatform(ZSW_SESSION_T* session);
ZSW_OPERATING_MODE_T zsw_sessionGetOperatingMode(ZSW_SESSION_T* session);
ZSW_DOMAINID_T zsw_sessionGetDomainID(ZSW_SESSION_T* session);
ZSW_RESULT_T zsw_sessionSetOperatingMode(ZSW_SESSION_T* session, ZSW_OPERATING_MODE_T mode);
ZSW_RESULT_T zsw_sessionSetDomainID(ZSW_SESSION_T* session, ZSW_DOMAINID_T domain);
ZSW_RESULT_T zsw_sessionGetFeatures(ZSW_SESSION_T* session, std::uint8_t* features);
ZSW_RESULT_T zsw_sessionCheckFeature(ZSW_SESSION_T* session, ZSW_SWITCHFEATURE_T feature);
ZSW_RESULT_T zsw_sessionStartDataTransferMode(ZSW_SESSION_T* session);
ZSW_RESULT_T zsw_sessionStopDataTransferMode(ZSW_SESSION_T* session);

// Reads one item of an SML reply text ("value#status;...") at *pos: the
// value, cut to valueSize, only when its status begins with 0. Answers 1 for a
// present item, 0 for an absent one; *pos moves past the item either way.
int zsw_sessionParseItem(const char* text, int length, int* pos, char* value, int valueSize);
// Checks an identification reply and learns from it: platform, revision,
// address and WWN, and whether the switch pings. 0, 6 or 38.
typedef struct zsw_identity_s {
  ZSW_PLATFORM_T platform;
  std::uint32_t revision;
  ZSW_FCADDR_T fcAddress;
  ZSW_WWN_T wwn;
  ZSW_BOOLEAN_T pings;
} ZSW_IDENTITY_T;
ZSW_RESULT_T zsw_sessionReadIdentity(const void* reply, int length, ZSW_IDENTITY_T* identity);
