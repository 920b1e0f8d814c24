// A byte stream from a switch through the agent's framer and router into a
// session: frames, replies that match or miss the queued exchange, and
// notifications with any tag. The agent has no link and no thread here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zsw_comagent.h"
#include "zsw_session.h"
#include "zsw_utmsg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto* agent = static_cast<ZSW_COMAGENT_T*>(std::calloc(1, sizeof(ZSW_COMAGENT_T)));
  zsw_PtrListCreate(&agent->sessionList);
  zsw_mtCreateLock(&agent->dataLock);
  ZSW_SESSION_T* session = nullptr;
  zsw_sessionCreate(&session);
  zsw_agentAddSession(agent, session);
  session->status = 1;
  session->platform = ZSW_PFM_WENDAL;
  session->pingEnabled = size > 0 && (data[0] & 1) != 0 ? ZSW_TRUE : ZSW_FALSE;
  const std::uint8_t wwn[8] = {0x10, 0, 0, 0xC0, 0xDD, 0, 0, 1};
  std::memcpy(session->switchName, wwn, 8);
  const ZSW_FCADDR_T own{1, 0, 0};
  zsw_sessionUpdateFCAddr(session, &own);
  // One request in flight, so replies have something to match.
  std::uint8_t request[20] = {};
  zsw_umInitMsgHdr(request, sizeof request, &own, ZSW_UM_CMD_NOOP);
  ZSW_CONNECTION_T* connection = nullptr;
  zsw_connCreate(&connection);
  zsw_sessionAddConnection(session, connection);
  zsw_sessionSendRequest(session, connection, request, sizeof request, 5000, 1);
  zsw_sessionHandleRequest(session);

  // The stream arrives in pieces of up to 97 bytes.
  std::vector<std::uint8_t> buffer;
  std::size_t at = 0;
  while (at < size) {
    const std::size_t piece = size - at < 97 ? size - at : 97;
    buffer.insert(buffer.end(), data + at, data + at + piece);
    at += piece;
    for (;;) {
      int offset = 0;
      int length = 0;
      const int found = zsw_FindUtilMsgInBuffer(buffer.data(), static_cast<int>(buffer.size()), &offset, &length);
      if (found == 0) {
        buffer.erase(buffer.begin(), buffer.begin() + offset);
        break;
      }
      auto* message = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(length)));
      std::memcpy(message, buffer.data() + offset, static_cast<std::size_t>(length));
      buffer.erase(buffer.begin(), buffer.begin() + offset + length);
      zsw_RouteReceivedMsg(agent, message, length);
    }
  }
  zsw_sessionDestroy(session);
  zsw_PtrListDestroy(agent->sessionList, 0);
  zsw_mtDestroyLock(agent->dataLock);
  std::free(agent->writeBuffer);
  std::free(agent);
  return 0;
}
