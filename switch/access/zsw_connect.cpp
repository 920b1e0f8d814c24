// The front door of the switch library: connecting to a switch over IP,
// closing the handle, and cancelling the switch's administrative session.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "zsw_comagent.h"
#include "zsw_connection.h"
#include "zsw_fcs.h"
#include "zsw_ipconn.h"
#include "zsw_lib.h"
#include "zsw_session.h"
#include "zsw_secret.h"
#include "zsw_smlmsg.h"
#include "zsw_tls.h"
#include "zsw_trace.h"

namespace {

constexpr std::uint32_t kEncryptEither = 255;

// Names and secrets travel in fixed fields and in SML texts, where ";", ","
// and "." separate items.
bool acceptable(const char* text, std::size_t maxLength) {
  // The scan stops one byte past the limit, so a longer text is not read to its end. With a limit
  // of 8, a text of 8 characters gives 8 and passes, while one of 9 or more gives 9 and is
  // refused. An empty text passes.
  const std::size_t length = strnlen(text, maxLength + 1);
  if (length > maxLength) return false;
  for (std::size_t i = 0; i < length; ++i) {
    // std::isprint needs a value that fits an unsigned char; a plain char above 127 could arrive
    // negative.
    const auto c = static_cast<unsigned char>(text[i]);
    if (std::isprint(c) == 0 || c == ';' || c == ',' || c == '.') return false;
  }
  return true;
}

// Runs before the connect calls write to *hSwitch. The target is only compared with null and not
// read, which lets zsw_FabricConnect pass its gateway handle there. A null pointer gives
// ZSW_ERR_INVALID_PARAMETER, unfit text ZSW_ERR_INVALID_VALUE.
ZSW_RESULT_T checkCredentials(const char* target, const char* userName, const char* password,
                              ZSW_SWITCH_HANDLE_T* hSwitch) {
  if (target == nullptr || hSwitch == nullptr || userName == nullptr || password == nullptr)
    return ZSW_ERR_INVALID_PARAMETER;
  if (!acceptable(userName, sizeof(ZSW_USERNAME_T) - 1) || !acceptable(password, sizeof(ZSW_PASSWORD_T) - 1))
    return ZSW_ERR_INVALID_VALUE;
  return ZSW_SUCCESS;
}

// Builds the chain from the link up: IP context, agent, session, login, connection. A session or
// connection that could not be attached is destroyed on the spot, since its intended owner does
// not have it. *hSwitch is written only after the last step has worked.
ZSW_RESULT_T connect(const char* target, const char* userName, const char* password, std::uint32_t encryption,
                     ZSW_VALIDATE_CERT_CALLBACK_T validate, ZSW_SWITCH_HANDLE_T* hSwitch) {
  ZSW_IP_OPENCONTEXT_OPT_T options{};
  std::snprintf(options.host, sizeof options.host, "%s", target);
  options.encryption = encryption;
  options.sslAuthCallback = validate;
  ZSW_IP_CONTEXT_T* context = nullptr;
  ZSW_RESULT_T rc = zsw_ipOpenContext(&options, &context);
  if (rc != ZSW_SUCCESS) return rc;
  ZSW_COMAGENT_T* agent = nullptr;
  rc = zsw_agentCreate(context, &agent);
  // Until zsw_agentCreate succeeds the context still belongs to this function, so it is closed
  // here; afterwards destroying the agent covers it.
  if (rc != ZSW_SUCCESS) {
    zsw_ipCloseContext(context);
    return rc;
  }
  ZSW_SESSION_T* session = nullptr;
  rc = zsw_sessionCreate(&session);
  if (rc == ZSW_SUCCESS) {
    rc = zsw_agentAddSession(agent, session);
    if (rc != ZSW_SUCCESS) zsw_sessionDestroy(session);
  }
  if (rc == ZSW_SUCCESS) rc = zsw_sessionOpenOB(session, userName, password);
  ZSW_CONNECTION_T* connection = nullptr;
  if (rc == ZSW_SUCCESS) rc = zsw_connCreate(&connection);
  if (rc == ZSW_SUCCESS) {
    rc = zsw_sessionAddConnection(session, connection);
    if (rc != ZSW_SUCCESS) zsw_connDestroy(connection);
  }
  // rc carries the first failure past the remaining steps to this one cleanup. By now the session
  // is either with the agent or already destroyed, so it is not freed twice.
  if (rc != ZSW_SUCCESS) {
    // The agent takes its IP context and sessions with it.
    zsw_agentDestroy(agent);
    return rc;
  }
  *hSwitch = connection;
  return ZSW_SUCCESS;
}

}  // namespace

ZSW_RESULT_T zsw_IPConnect(const char* target, const char* userName, const char* password,
                           ZSW_SWITCH_HANDLE_T* hSwitch) {
  const ZSW_RESULT_T rc = checkCredentials(target, userName, password, hSwitch);
  if (rc != ZSW_SUCCESS) return rc;
  *hSwitch = nullptr;
  return connect(target, userName, password, ZSW_IP_ENCRYPT_CLEAR, nullptr, hSwitch);
}

ZSW_RESULT_T zsw_SSLConnect(const char* target, const char* userName, const char* password,
                            ZSW_VALIDATE_CERT_CALLBACK_T validate, ZSW_BOOLEAN_T allowClearText,
                            ZSW_SWITCH_HANDLE_T* hSwitch) {
  const ZSW_RESULT_T rc = checkCredentials(target, userName, password, hSwitch);
  if (rc != ZSW_SUCCESS) return rc;
  *hSwitch = nullptr;
  if (zsw_sslEnabled() == 0) return ZSW_ERR_SSL_NOT_INITIALIZED;
  return connect(target, userName, password, allowClearText == ZSW_TRUE ? kEncryptEither : ZSW_IP_ENCRYPT_TLS,
                 validate, hSwitch);
}

// Takes the layers down from the top: the handle leaves its session, the last handle ends the
// session, and the last session ends the agent. With two handles on one session, closing the first
// removes just that handle; closing the second goes on to the session.
ZSW_RESULT_T zsw_Disconnect(ZSW_SWITCH_HANDLE_T hSwitch) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // A handle cannot be closed from inside its own event callback.
  if (zsw_connOnEventHandler(hSwitch)) return ZSW_ERR_FAILED;
  ZSW_SESSION_T* session = hSwitch->session;
  if (session == nullptr) return zsw_connDestroy(hSwitch);
  // Read first, because zsw_agentDeleteSession destroys the session and the agent is still needed
  // after that.
  ZSW_COMAGENT_T* agent = session->agent;
  ZSW_RESULT_T rc = zsw_sessionDeleteConnection(session, hSwitch);
  if (rc != ZSW_SUCCESS) return rc;
  int connections = 0;
  zsw_sessionGetConnectionCount(session, &connections);
  if (connections > 0) {
    zsw__trace(ZSW_TRACE_INFO, "zsw_Disconnect", "Connection removed.. session remains");
    return ZSW_SUCCESS;
  }
  zsw__trace(ZSW_TRACE_INFO, "zsw_Disconnect", "Last connection removed.. destroying session");
  rc = zsw_agentDeleteSession(agent, session);
  int sessions = 0;
  zsw_agentGetSessionCount(agent, &sessions);
  // Sessions opened through zsw_FabricConnect share the gateway's agent, so it must stay while one
  // of them remains.
  if (sessions == 0) {
    zsw__trace(ZSW_TRACE_INFO, "zsw_Disconnect", "Last session removed.. destroying agent");
    rc = zsw_agentDestroy(agent);
  }
  return rc;
}

ZSW_RESULT_T zsw_UnlockAdmin(ZSW_SWITCH_HANDLE_T hSwitch) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if ((zsw_connGetPlatform(hSwitch) & ZSW_PFM_SMAPI_MASK) == 0) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  ZSW_STRING_T value;
  return zsw_smlSetAttribute(hSwitch, "Cmd.Switch.CancelAdmin", value);
}

// ---- In-band connections ----------------------------------------------------------

ZSW_RESULT_T zsw_cnGetFCAddrFromWWN(ZSW_CONNECTION_T* connection, const std::uint8_t* wwn, ZSW_FCADDR_T* fcAddr) {
  // The WWN is compared over its full size with each entry of the gateway's switch list. On a
  // gateway in ZSW_OM_MCDATA mode the domain found is then shifted, so domain 3 comes back as
  // 0x63; in other modes it is returned as listed.
  if (connection == nullptr || wwn == nullptr || fcAddr == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  std::memset(fcAddr, 0, sizeof *fcAddr);
  int count = 0;
  ZSW_FCS_SWITCH_T* list = nullptr;
  ZSW_RESULT_T rc = ZSW_ERR_COMMAND_NOT_SUPPORTED;
  if ((zsw_connGetPlatform(connection) & ZSW_PFM_SMAPI_MASK) != 0)
    rc = zsw_smlGetSwitchList(connection, ZSW_FALSE, &count, &list);
  else if (zsw_connGetPlatform(connection) == ZSW_PFM_TORVIK)
    rc = zsw_umGetSwitchList(connection, ZSW_FALSE, &count, &list);
  if (rc != ZSW_SUCCESS) return rc;
  // The target counts as missing until an entry matches. The list is freed before the result is
  // looked at, so both outcomes release it.
  rc = ZSW_ERR_INVALID_TARGET;
  for (int i = 0; i < count; ++i) {
    if (std::memcmp(list[i].Name, wwn, sizeof(ZSW_WWN_T)) == 0) {
      *fcAddr = list[i].ManagementID;
      rc = ZSW_SUCCESS;
      break;
    }
  }
  zsw_libFreeMemory(list);
  if (rc != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_cnGetFCAddrFromWWN", "switch not in the fabric");
    return rc;
  }
  // Such a gateway reaches the fabric's domains at 0x60 above their number.
  if (zsw_connGetOperatingMode(connection) == ZSW_OM_MCDATA)
    fcAddr->domain = static_cast<std::uint8_t>(fcAddr->domain + 0x60);
  return ZSW_SUCCESS;
}

// Reaches another switch through the gateway's own agent, so no new IP link is opened. A session
// the agent already has for that WWN is reused; otherwise the WWN is turned into a Fibre Channel
// address and a new session logs in there.
ZSW_RESULT_T zsw_FabricConnect(ZSW_SWITCH_HANDLE_T hGateway, const std::uint8_t* targetWWN, const char* userName,
                               const char* password, ZSW_SWITCH_HANDLE_T* phSwitch) {
  static constexpr char kFn[] = "zsw_FabricConnect";
  if (targetWWN == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  ZSW_RESULT_T rc = checkCredentials(reinterpret_cast<const char*>(hGateway), userName, password, phSwitch);
  if (rc != ZSW_SUCCESS) return rc;
  *phSwitch = nullptr;
  if (hGateway->session == nullptr || hGateway->session->agent == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  ZSW_COMAGENT_T* agent = hGateway->session->agent;
  ZSW_CONNECTION_T* connection = nullptr;

  ZSW_SESSION_T* session = nullptr;
  if (zsw_agentFindSession(agent, targetWWN, &session) == ZSW_SUCCESS && session != nullptr) {
    // Already logged in to that switch: the new handle shares the session.
    if ((rc = zsw_connCreate(&connection)) != ZSW_SUCCESS) return rc;
    if ((rc = zsw_sessionAddConnection(session, connection)) != ZSW_SUCCESS) {
      zsw_connDestroy(connection);
      return rc;
    }
    *phSwitch = connection;
    return ZSW_SUCCESS;
  }

  ZSW_FCADDR_T address{};
  // Done before a session exists, so a failed lookup leaves nothing to undo.
  if ((rc = zsw_cnGetFCAddrFromWWN(hGateway, targetWWN, &address)) != ZSW_SUCCESS) return rc;
  if ((rc = zsw_sessionCreate(&session)) != ZSW_SUCCESS) return rc;
  if ((rc = zsw_agentAddSession(agent, session)) != ZSW_SUCCESS) {
    zsw_sessionDestroy(session);
    return rc;
  }
  rc = zsw_sessionOpenIB(session, &address, targetWWN, userName, password);
  if (rc == ZSW_SUCCESS) rc = zsw_connCreate(&connection);
  if (rc == ZSW_SUCCESS && (rc = zsw_sessionAddConnection(session, connection)) != ZSW_SUCCESS) {
    zsw_connDestroy(connection);
    connection = nullptr;
  }
  // The agent also serves the gateway's session, so unlike connect() this takes down only the new
  // session.
  if (rc != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, zsw_sprintf("in-band open failed (%d)", rc));
    zsw_agentDeleteSession(agent, session);  // closes and destroys it
    return rc;
  }
  *phSwitch = connection;
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_cnInternalConnect(ZSW_CONNECTION_T* connection, const std::uint8_t* wwn, ZSW_CONNECTION_T** out) {
  if (out == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *out = nullptr;
  // The switches expect the library's own account; a site may set another.
  ZSW_USERNAME_T user{};
  ZSW_PASSWORD_T password{};
  zsw_libGetSetting("zsw.inband.user", "ZSWLIB", user, sizeof user);
  zsw_libGetSetting("zsw.inband.password", "TOVRAM", password, sizeof password);
  const ZSW_RESULT_T rc = zsw_FabricConnect(connection, wwn, user, password, out);
  // Wiped whatever the outcome, so that the password does not stay behind on the stack.
  zsw_swWipe(password, sizeof password);
  if (rc != ZSW_SUCCESS) *out = nullptr;
  return rc;
}
