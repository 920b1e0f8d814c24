/*
 * Carries out the client side of FTP on a control socket: logging in, storing a buffer as a file,
 * fetching a file into memory, and quitting. A transfer uses active mode, so it opens a listener,
 * announces it with PORT, sends its command and lets the server connect back for the data. Replies
 * pass through zsw_ftpReceiveResponse, which takes exactly one reply off the connection and leaves
 * the next one queued. That makes order matter: each command's reply has to be read before the
 * next command goes out, and a transfer ends with its completion reply. Callers log in first and
 * keep the control socket for the transfers that follow.
 */
#include "zsw_ftp.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zsw_lib.h"
#include "zsw_threads.h"
#include "zsw_trace.h"

namespace {

constexpr std::uint16_t kFtpPort = 21;
// These waits are base values. zsw_ftpReceiveResponse passes them through zsw_answerMs and uses
// the result as one deadline for a whole reply, not for each read.
constexpr std::uint32_t kShortWaitMs = 2000;
constexpr std::uint32_t kGreetingWaitMs = 40000;
constexpr std::uint32_t kStartWaitMs = 8000;
constexpr std::uint32_t kCompletionWaitMs = 10000;
// A data connection that stops moving must not hang the caller for good.
constexpr std::uint32_t kDataWaitMs = 10000;

// A line break would end the command early, and the server would take the rest of the argument as
// a second command. Null counts as fitting because it means the command has no argument.
bool argumentFits(const char* arg) {
  if (arg == nullptr) return true;
  const std::size_t length = std::strlen(arg);
  return length <= ZSW_FTP_MAX_ARG && std::strpbrk(arg, "\r\n") == nullptr;
}

// Sets the handle to -1 after closing, so error paths may call this for sockets that were never
// opened or are already closed. A failed close is traced but does not change the caller's result.
void closeQuietly(SOCKET* socket, const char* function, const char* what) {
  if (*socket == -1) return;
  if (zsw_ipCloseTCPSocket(*socket) != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_ERRS, function, zsw_sprintf("zsw_ipCloseTCPSocket( %s ) failed with error: %d", what, errno));
  }
  *socket = -1;
}

// Sends a built command; the caller has checked its argument already.
ZSW_RESULT_T sendCommand(SOCKET control, const char* verb, const char* arg) {
  char line[80];
  const ZSW_RESULT_T built = zsw_ftpBuildCommand(line, sizeof line, verb, arg);
  if (built != ZSW_SUCCESS) return built;
  return zsw_ftpSendCMD(line, control);
}

// Returns success whenever a reply was read, even one that refuses the command, so callers must
// still check the code. The text, if asked for, is the caller's to free.
ZSW_RESULT_T exchange(SOCKET control, const char* verb, const char* arg, std::uint32_t waitMs, int* code,
                      char** text = nullptr) {
  const ZSW_RESULT_T sent = sendCommand(control, verb, arg);
  if (sent != ZSW_SUCCESS) return sent;
  return zsw_ftpReceiveResponse(control, waitMs, code, -1, nullptr, text);
}

void setDataTimeouts(SOCKET data) {
  // The server's time to move the bytes, which a loaded machine stretches.
  const std::uint32_t ms = zsw_answerMs(kDataWaitMs);
  // 2500 ms would become 2 s and 500000 us. When the time runs out, send and recv fail with EAGAIN
  // or EWOULDBLOCK, which the transfer loops report as no response.
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  ::setsockopt(data, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  ::setsockopt(data, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// Multiplying in long long keeps done * 100 from overflowing for large files: 30000000 of 60000000
// bytes gives 50. A total of zero counts as finished.
int percentOf(long long done, long long total) { return total <= 0 ? 100 : static_cast<int>(done * 100 / total); }

// Steps 1-6 of a transfer: the listener announced by PORT, binary type.
ZSW_RESULT_T setupData(SOCKET control, bool traceErrors, const char* function, SOCKET* listener) {
  *listener = -1;
  // The control connection's own local address is one the server can be reached from, so the
  // listener is opened on that address.
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::getsockname(control, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    if (traceErrors) zsw__trace(ZSW_TRACE_ERRS, function, zsw_sprintf("getsockname failed with error: %d", errno));
    return ZSW_ERR_FTP_FAILED;
  }
  const ZSW_RESULT_T created = zsw_ipCreateTCPListenerSocket(local.sin_addr.s_addr, 0, listener);
  if (created != ZSW_SUCCESS) {
    *listener = -1;
    return created;
  }
  // The listener was created with port 0, which leaves the choice to the system, so the real port
  // has to be read back before PORT can announce it.
  sockaddr_in bound{};
  length = sizeof bound;
  if (::getsockname(*listener, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    if (traceErrors) zsw__trace(ZSW_TRACE_ERRS, function, zsw_sprintf("getsockname failed with error: %d", errno));
    closeQuietly(listener, function, "hListener");
    return ZSW_ERR_FTP_FAILED;
  }
  char port[80];
  zsw_ftpFormatPort(port, sizeof port, bound.sin_addr.s_addr, bound.sin_port);
  int code = 0;
  // The line is already complete with its verb, so it goes out directly instead of through
  // exchange().
  ZSW_RESULT_T rc = zsw_ftpSendCMD(port, control);
  if (rc == ZSW_SUCCESS) rc = zsw_ftpReceiveResponse(control, kShortWaitMs, &code, -1, nullptr, nullptr);
  if (rc == ZSW_SUCCESS && code != 200) rc = ZSW_ERR_FTP_FAILED;
  if (rc == ZSW_SUCCESS) rc = exchange(control, "TYPE", "I", kShortWaitMs, &code);
  if (rc == ZSW_SUCCESS && code != 200) rc = ZSW_ERR_FTP_FAILED;
  // On success the listener stays open and belongs to the caller; on failure it is closed here and
  // reads -1.
  if (rc != ZSW_SUCCESS) closeQuietly(listener, function, "hListener");
  return rc;
}

// Waits for the 150 reply and the server's data connection, in either order.
// Any reply but that one 150 fails the transfer, so the wait ends after
// three reads at most.
ZSW_RESULT_T awaitTransferStart(SOCKET control, SOCKET listener, SOCKET* data) {
  bool started = false;
  *data = -1;
  // If the connection comes first, one read returns code 0 with a socket and the next returns 150.
  // If the 150 comes first, the next read brings the socket. Both may also arrive in a single
  // read.
  while (!started || *data == -1) {
    int code = 0;
    SOCKET accepted = -1;
    const bool listening = *data == -1;
    const ZSW_RESULT_T rc = zsw_ftpReceiveResponse(control, kStartWaitMs, &code, listening ? listener : -1,
                                                   listening ? &accepted : nullptr, nullptr);
    // Stored before the result is checked, because a read can accept a connection and then fail.
    // The caller closes whatever *data holds.
    if (listening && accepted != -1) *data = accepted;
    if (rc != ZSW_SUCCESS) return rc;
    if (code == 150 && !started) {
      started = true;
    } else if (code != 0) {
      return ZSW_ERR_FTP_FAILED;
    }
  }
  return ZSW_SUCCESS;
}

ZSW_RESULT_T finishTransfer(SOCKET control, SOCKET* data, SOCKET* listener, const char* function) {
  // The data connection is closed before the reply is awaited: for a stored file the close is what
  // marks its end, and the server does not confirm until it has seen it.
  closeQuietly(data, function, "hDataSocket");
  closeQuietly(listener, function, "hListener");
  int code = 0;
  const ZSW_RESULT_T rc = zsw_ftpReceiveResponse(control, kCompletionWaitMs, &code, -1, nullptr, nullptr);
  if (rc != ZSW_SUCCESS) return rc;
  return code == 226 || code == 250 ? ZSW_SUCCESS : ZSW_ERR_FTP_FAILED;
}

}  // namespace

// A state machine over the reply gathered so far. State 0 looks for a digit, state 1 follows a run
// of digits, state 2 looks for the closing CR LF. It keeps indexes rather than pointers, so the
// buffer may grow and move between calls. For "220-Hi", CR LF, "220 Ready", CR LF it skips the
// first line, then sets code 220, blank 11 and end 17.
void zsw_ftpScanReply(ZswFtpScan* scan, const char* data, std::size_t length) {
  for (std::size_t i = scan->next; i < length && !scan->complete; ++i) {
    const unsigned char ch = static_cast<unsigned char>(data[i]);
    const bool digit = ch >= '0' && ch <= '9';
    switch (scan->state) {
      case 0:
        if (digit) {
          scan->candidate = i;
          scan->state = 1;
        }
        break;
      case 1:
        // Longer runs of digits are let through here and fail the position test below: in "2200 "
        // the blank is four places after the candidate, not three.
        if (digit) break;
        if (ch == ' ' && i == scan->candidate + 3) {
          const bool lineStart = scan->candidate == 0 || data[scan->candidate - 1] == '\n';
          // Within a multi-line reply a number in running text, such as "room for 200 users", must
          // not pass for the closing code, so the digits have to start a line.
          if (scan->multiLine && !lineStart) {
            scan->state = 0;
            break;
          }
          scan->code = (data[scan->candidate] - '0') * 100 + (data[scan->candidate + 1] - '0') * 10 +
                       (data[scan->candidate + 2] - '0');
          scan->blank = i;
          scan->state = 2;
        } else if (ch == '-' && i == scan->candidate + 3) {
          // A hyphen after three digits announces more lines, so the scan goes back to looking for
          // the line with a blank after its code.
          scan->multiLine = true;
          scan->state = 0;
        } else {
          scan->state = 0;
        }
        break;
      default:
        // An empty text is allowed: in "226 " followed by CR LF the line feed is at 5 and the
        // blank at 3. The end is the index of the CR, so the whole reply is end + 2 bytes long.
        if (ch == '\n' && i > scan->blank + 1 && data[i - 1] == '\r') {
          scan->complete = true;
          scan->end = i - 1;
        }
        break;
    }
    // The next call resumes here, so bytes already scanned are not run through the states twice.
    scan->next = i + 1;
  }
}

// Takes address and port in network byte order, as getsockname gives them. The port goes out as
// two decimal bytes: 5001 becomes 19,137, since 19 * 256 + 137 = 5001.
void zsw_ftpFormatPort(char* out, std::size_t size, std::uint32_t address, std::uint16_t port) {
  const std::uint32_t host = ntohl(address);
  const unsigned p = ntohs(port);
  std::snprintf(out, size, "PORT %u,%u,%u,%u,%u,%u", (host >> 24) & 0xFF, (host >> 16) & 0xFF, (host >> 8) & 0xFF,
                host & 0xFF, p / 256, p % 256);
}

ZSW_RESULT_T zsw_ftpBuildCommand(char* out, std::size_t size, const char* verb, const char* arg) {
  if (out == nullptr || size == 0 || verb == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  out[0] = '\0';
  if (!argumentFits(arg)) return ZSW_ERR_INVALID_VALUE;
  const int n = arg != nullptr ? std::snprintf(out, size, "%s %s", verb, arg) : std::snprintf(out, size, "%s", verb);
  // snprintf returns the length it wanted, so a value of size or more means the text was cut. A
  // cut command is refused and the buffer emptied, and 79 is the longest line zsw_ftpSendCMD
  // takes.
  if (n < 0 || static_cast<std::size_t>(n) >= size || n > 79) {
    out[0] = '\0';
    return ZSW_ERR_INVALID_VALUE;
  }
  return ZSW_SUCCESS;
}

// Reads the digits at the start of the text and ignores what follows, so "1024 bytes" gives 1024.
// No digits, zero, or more than ZSW_FTP_MAX_FILE is an invalid response, and *size is then left as
// it was.
ZSW_RESULT_T zsw_ftpParseSize(const char* text, int* size) {
  if (text == nullptr || size == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  long long value = 0;
  std::size_t i = 0;
  for (; text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Tested inside the loop so that a long run of digits stops before the value can overflow.
    if (value > ZSW_FTP_MAX_FILE) return ZSW_ERR_INVALID_RESPONSE;
  }
  if (i == 0 || value < 1) return ZSW_ERR_INVALID_RESPONSE;
  *size = static_cast<int>(value);
  return ZSW_SUCCESS;
}

void zsw_ftpGetAccount(char* user, std::size_t userSize, char* password, std::size_t passwordSize) {
  zsw_libGetSetting("zsw.ftp.user", "kelvon", user, userSize);
  zsw_libGetSetting("zsw.ftp.password", "kelvon", password, passwordSize);
}

ZSW_RESULT_T zsw_ftpSendCMD(const char* cmd, SOCKET hSocket) {
  if (cmd == nullptr || hSocket == 0 || hSocket == -1) return ZSW_ERR_INVALID_PARAMETER;
  const std::size_t length = std::strlen(cmd);
  if (length > 79) return ZSW_ERR_INVALID_VALUE;
  // Secrets stay out of the trace.
  if (std::strncmp(cmd, "PASS ", 5) == 0 || std::strncmp(cmd, "ACCT ", 5) == 0) {
    zsw__trace(ZSW_TRACE_INFO, "zsw_ftpSendCMD", zsw_sprintf("%.4s ****", cmd));
  } else {
    zsw__trace(ZSW_TRACE_INFO, "zsw_ftpSendCMD", cmd);
  }
  // 79 characters plus CR and LF fill 81 of these bytes. The line is sent by length, so it needs
  // no terminator.
  char line[82];
  std::memcpy(line, cmd, length);
  line[length] = '\r';
  line[length + 1] = '\n';
  // MSG_NOSIGNAL turns a connection closed by the peer into an error return instead of a SIGPIPE,
  // which by default would end the process. A partly sent line counts as a failure too.
  const ssize_t sent = ::send(hSocket, line, length + 2, MSG_NOSIGNAL);
  if (sent != static_cast<ssize_t>(length + 2)) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_ftpSendCMD", zsw_sprintf("send failed with error: %d", errno));
    return ZSW_ERR_SOCKET_SEND_FAILURE;
  }
  return ZSW_SUCCESS;
}

// Reads one reply, and while it waits can also accept one data connection through hListener.
// Success with code 0 means a connection came and no reply was taken. A socket may be stored in
// *newsocket even when the result is an error, so the caller must look at both. *respStr is
// allocated with malloc and belongs to the caller.
ZSW_RESULT_T zsw_ftpReceiveResponse(SOCKET hSocket, std::uint32_t timeoutMs, int* responseCode, SOCKET hListener,
                                    SOCKET* newsocket, char** respStr) {
  if (responseCode == nullptr || hSocket == 0 || hSocket == -1) return ZSW_ERR_INVALID_PARAMETER;
  *responseCode = 0;
  if (newsocket != nullptr) *newsocket = -1;
  if (respStr != nullptr) *respStr = nullptr;
  // The wait bounds the whole reply: a server that trickles bytes without
  // ever ending it cannot hold the caller longer.
  ZSW_REALTIME_T deadline;
  zsw_RTime(&deadline);
  // An FTP server's reply is an answer like a switch's: its floor holds.
  zsw_IncRTime(&deadline, static_cast<std::int32_t>(zsw_answerMs(timeoutMs)));
  char* gathered = nullptr;
  std::size_t length = 0;
  ZswFtpScan scan;
  bool accepted = false;
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  while (!scan.complete) {
    // Once this call holds a data connection it stops listening, so the
    // one it holds is never dropped.
    const bool listen = newsocket != nullptr && hListener != -1 && !accepted;
    std::uint8_t* piece = nullptr;
    int pieceLength = 0;
    SOCKET incoming = -1;
    // Looked at, not taken: what follows this reply (the next reply of a
    // server that sends two at once) stays for the next read.
    rc = zsw_ipTCPPeekReceive(hSocket, listen ? hListener : -1, listen ? &incoming : nullptr, &deadline, &piece,
                              &pieceLength);
    if (listen && incoming != -1) {
      *newsocket = incoming;
      accepted = true;
    }
    if (rc != ZSW_SUCCESS) break;
    // A data connection that comes before any of a reply ends the call with
    // nothing taken: a small file's completion may already be queued behind
    // it, and it belongs to the caller's next read.
    if (accepted && length == 0) {
      // The piece was only looked at, so freeing this copy loses nothing: the bytes are still
      // queued on the socket.
      std::free(piece);
      break;
    }
    if (pieceLength <= 0) {
      std::free(piece);
      continue;
    }
    // Checked before the buffer grows, so a reply that never ends cannot take more than
    // ZSW_FTP_MAX_REPLY bytes of memory. The extra byte allocated below is for the terminator.
    if (length + static_cast<std::size_t>(pieceLength) > ZSW_FTP_MAX_REPLY) {
      std::free(piece);
      zsw__trace(ZSW_TRACE_ERRS, "zsw_ftpReceiveResponse", "reply too long");
      rc = ZSW_ERR_INVALID_RESPONSE;
      break;
    }
    char* grown = static_cast<char*>(std::realloc(gathered, length + static_cast<std::size_t>(pieceLength) + 1));
    if (grown == nullptr) {
      std::free(piece);
      rc = ZSW_ERR_MEMORY_ALLOC_ERROR;
      break;
    }
    gathered = grown;
    std::memcpy(gathered + length, piece, static_cast<std::size_t>(pieceLength));
    std::free(piece);
    const std::size_t before = length;
    length += static_cast<std::size_t>(pieceLength);
    zsw_ftpScanReply(&scan, gathered, length);
    // Takes this reply's bytes off the connection, and no more.
    if (scan.complete) length = scan.end + 2;
    gathered[length] = '\0';
    // Of the piece just peeked, only the part that belongs to this reply is read off. With 30
    // bytes gathered before, a piece of 50 and a reply that ends at 60, 30 bytes are taken and 20
    // stay queued.
    std::size_t left = length - before;
    char sink[512];
    while (left > 0) {
      const ssize_t got = ::recv(hSocket, sink, left < sizeof sink ? left : sizeof sink, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      left -= static_cast<std::size_t>(got);
    }
    // These bytes were seen a moment ago, so failing to read them means the connection broke.
    // Going on would leave the scan and the socket at different places in the stream.
    if (left > 0) {
      rc = ZSW_ERR_CONNECTION_LOST;
      break;
    }
  }
  if (length > 0) zsw__trace(ZSW_TRACE_INFO, "zsw_ftpReceiveResponse", zsw_sprintf("%.240s", gathered));
  if (rc == ZSW_SUCCESS && scan.complete) {
    *responseCode = scan.code;
    if (respStr != nullptr) {
      // The text runs from just after the blank up to the CR, so "213 1024" yields "1024", the
      // form zsw_ftpParseSize expects.
      const std::size_t textLength = scan.end - (scan.blank + 1);
      char* text = static_cast<char*>(std::malloc(textLength + 1));
      if (text == nullptr) {
        rc = ZSW_ERR_MEMORY_ALLOC_ERROR;
      } else {
        std::memcpy(text, gathered + scan.blank + 1, textLength);
        text[textLength] = '\0';
        *respStr = text;
      }
    }
  }
  if (accepted) zsw__trace(ZSW_TRACE_INFO, "zsw_ftpReceiveResponse", "socket request accepted");
  std::free(gathered);
  return rc;
}

// Opens the control connection and logs in, driven by the server's codes: 331 asks for the
// password, 332 for the account, 230 ends it. *hSocket is written only on success, and the caller
// then closes it with zsw_ftpCloseCMDSocket.
ZSW_RESULT_T zsw_ftpOpenCMDSocket(std::uint32_t ipaddr, const char* userID, const char* password, const char* account,
                                  SOCKET* hSocket) {
  if (hSocket == nullptr || userID == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // A bad argument is refused before anything reaches the switch.
  if (!argumentFits(userID) || !argumentFits(password) || !argumentFits(account)) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_ftpOpenCMDSocket", "argument too long or holding a line break");
    return ZSW_ERR_INVALID_VALUE;
  }
  SOCKET control = -1;
  ZSW_RESULT_T rc = zsw_ipOpenTCPSocket(ipaddr, htons(kFtpPort), &control);
  if (rc != ZSW_SUCCESS) return rc;
  int code = 0;
  rc = zsw_ftpReceiveResponse(control, kGreetingWaitMs, &code, -1, nullptr, nullptr);
  if (rc == ZSW_SUCCESS && code != 220) rc = ZSW_ERR_FTP_FAILED;
  if (rc == ZSW_SUCCESS) rc = exchange(control, "USER", userID, kShortWaitMs, &code);
  // Each of PASS and ACCT goes once: a server that asks again has not taken
  // what it was given, and asking for ever must not keep the caller.
  bool passSent = false, accountSent = false;
  while (rc == ZSW_SUCCESS) {
    // Tested first, so a server that accepts the user name alone is never sent a password.
    if (code == 230) {
      *hSocket = control;
      return ZSW_SUCCESS;
    }
    if (code == 331 && password != nullptr && !passSent) {
      passSent = true;
      rc = exchange(control, "PASS", password, kShortWaitMs, &code);
    } else if (code == 332 && account != nullptr && !accountSent) {
      accountSent = true;
      rc = exchange(control, "ACCT", account, kShortWaitMs, &code);
    } else if (code == 331 || code == 332 || code == 530) {
      rc = ZSW_ERR_INVALID_LOGIN;
    } else {
      rc = ZSW_ERR_FTP_FAILED;
    }
  }
  zsw__trace(ZSW_TRACE_ERRS, "zsw_ftpOpenCMDSocket", zsw_sprintf("login failed: %d", rc));
  zsw_ipCloseTCPSocket(control);
  return rc;
}

// The result tells whether QUIT could be sent. The server's answer is awaited but not judged, and
// the socket is closed in either case, so the caller must not use it again.
ZSW_RESULT_T zsw_ftpCloseCMDSocket(SOCKET hSocket) {
  if (hSocket == 0 || hSocket == -1) return ZSW_ERR_INVALID_PARAMETER;
  const ZSW_RESULT_T rc = zsw_ftpSendCMD("QUIT", hSocket);
  if (rc == ZSW_SUCCESS) {
    int code = 0;
    zsw_ftpReceiveResponse(hSocket, kShortWaitMs, &code, -1, nullptr, nullptr);
  }
  zsw_ipCloseTCPSocket(hSocket);
  return rc;
}

ZSW_RESULT_T zsw_ftpStoreBinary(SOCKET hSocket, const std::uint8_t* data, int dataLen, const char* destpath,
                                ZSW_FTPSTOREBINARY_CALLBACK_T callback) {
  // The flag is dropped here, so callers of this form see a cancelled transfer as
  // ZSW_ERR_FTP_FAILED, like a refusal by the server. zsw_ftpStore lets them tell the two apart.
  bool cancelled = false;
  return zsw_ftpStore(hSocket, data, dataLen, destpath, callback, &cancelled);
}

// Stores the buffer under destpath on a control connection that is already logged in. With dataLen
// 0 the loop is skipped and the callback is not called; opening and closing the data connection
// then sends an empty file.
ZSW_RESULT_T zsw_ftpStore(SOCKET hSocket, const std::uint8_t* data, int dataLen, const char* destpath,
                          ZSW_FTPSTOREBINARY_CALLBACK_T callback, bool* cancelled) {
  static const char* const fn = "zsw_ftpStoreBinary";
  *cancelled = false;
  if (hSocket == 0 || hSocket == -1 || destpath == nullptr || dataLen < 0 || (data == nullptr && dataLen > 0)) {
    return ZSW_ERR_INVALID_PARAMETER;
  }
  if (!argumentFits(destpath)) {
    zsw__trace(ZSW_TRACE_ERRS, fn, "file name too long or holding a line break");
    return ZSW_ERR_INVALID_VALUE;
  }
  SOCKET listener = -1;
  ZSW_RESULT_T rc = setupData(hSocket, true, fn, &listener);
  if (rc != ZSW_SUCCESS) return rc;
  SOCKET dataSocket = -1;
  rc = sendCommand(hSocket, "STOR", destpath);
  if (rc == ZSW_SUCCESS) rc = awaitTransferStart(hSocket, listener, &dataSocket);
  if (rc != ZSW_SUCCESS) {
    closeQuietly(&dataSocket, fn, "hDataSocket");
    closeQuietly(&listener, fn, "hListener");
    return rc;
  }
  setDataTimeouts(dataSocket);
  // About one hundred pieces; small files go a byte at a time.
  const int piece = dataLen / 100 > 0 ? dataLen / 100 : 1;
  int done = 0;
  while (done < dataLen) {
    // The division rounds down, so there can be more than a hundred pieces: 1055 bytes go as 105
    // pieces of 10 and a last one of 5.
    const int count = dataLen - done < piece ? dataLen - done : piece;
    int pieceDone = 0;
    // send may take fewer bytes than it is given, so a piece is repeated from where it stopped.
    // Progress is reported only once the whole piece is out.
    while (pieceDone < count) {
      const ssize_t sent =
          ::send(dataSocket, data + done + pieceDone, static_cast<std::size_t>(count - pieceDone), MSG_NOSIGNAL);
      if (sent <= 0) {
        // Saved at once, because the trace calls that follow may change errno.
        const int err = errno;
        rc = (err == EAGAIN || err == EWOULDBLOCK) ? ZSW_ERR_NO_RESPONSE : ZSW_ERR_SOCKET_SEND_FAILURE;
        zsw__trace(ZSW_TRACE_ERRS, fn, zsw_sprintf("send failed with error: %d 0 %.200s", err, std::strerror(err)));
        break;
      }
      pieceDone += static_cast<int>(sent);
    }
    if (rc != ZSW_SUCCESS) break;
    done += count;
    zsw__trace(ZSW_TRACE_INFO, fn, zsw_sprintf("send sent %d of %d bytes", count, dataLen));
    if (callback != nullptr) {
      ZSW_BOOLEAN_T cancel = ZSW_FALSE;
      callback(percentOf(done, dataLen), &cancel);
      // The callback also runs after the last piece, so a cancel at 100 percent still makes the
      // transfer fail.
      if (cancel != ZSW_FALSE) {
        *cancelled = true;
        rc = ZSW_ERR_FTP_FAILED;
        break;
      }
    }
  }
  if (rc != ZSW_SUCCESS) {
    closeQuietly(&dataSocket, fn, "hDataSocket");
    closeQuietly(&listener, fn, "hListener");
    return rc;
  }
  return finishTransfer(hSocket, &dataSocket, &listener, fn);
}

// Fetches a whole file into memory. *dataPtr and *dataLen stay null and 0 unless the server has
// confirmed the transfer; after that the buffer comes from calloc and belongs to the caller.
ZSW_RESULT_T zsw_ftpGetBinary(SOCKET hSocket, std::uint8_t** dataPtr, int* dataLen, const char* sourceFile,
                              ZSW_FTPGETBINARY_CALLBACK_T callback) {
  static const char* const fn = "zsw_ftpGetBinary";
  if (hSocket == 0 || hSocket == -1 || dataPtr == nullptr || dataLen == nullptr || sourceFile == nullptr) {
    return ZSW_ERR_INVALID_PARAMETER;
  }
  *dataPtr = nullptr;
  *dataLen = 0;
  if (!argumentFits(sourceFile)) {
    zsw__trace(ZSW_TRACE_ERRS, fn, "file name too long or holding a line break");
    return ZSW_ERR_INVALID_VALUE;
  }
  SOCKET listener = -1;
  ZSW_RESULT_T rc = setupData(hSocket, false, fn, &listener);
  if (rc != ZSW_SUCCESS) return rc;
  int code = 0;
  char* text = nullptr;
  // Asked after setupData because the size a server reports depends on the transfer type, and
  // binary has been set by then. The number fixes both the buffer's length and the base for the
  // percentages.
  rc = exchange(hSocket, "SIZE", sourceFile, kShortWaitMs, &code, &text);
  if (rc == ZSW_SUCCESS && code != 213) rc = ZSW_ERR_FTP_FAILED;
  int size = 0;
  if (rc == ZSW_SUCCESS) rc = zsw_ftpParseSize(text, &size);
  // Freed on all outcomes; it is null when no text was returned, which free accepts.
  std::free(text);
  if (rc != ZSW_SUCCESS) {
    closeQuietly(&listener, fn, "hListener");
    return rc;
  }
  SOCKET dataSocket = -1;
  rc = sendCommand(hSocket, "RETR", sourceFile);
  if (rc == ZSW_SUCCESS) rc = awaitTransferStart(hSocket, listener, &dataSocket);
  std::uint8_t* buffer = nullptr;
  if (rc == ZSW_SUCCESS) {
    buffer = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(size), 1));
    if (buffer == nullptr) rc = ZSW_ERR_MEMORY_ALLOC_ERROR;
  }
  if (rc != ZSW_SUCCESS) {
    closeQuietly(&dataSocket, fn, "hDataSocket");
    closeQuietly(&listener, fn, "hListener");
    return rc;
  }
  setDataTimeouts(dataSocket);
  int done = 0;
  // The loop ends at the announced size and does not wait for the server to close. A close before
  // that point is an error, so a short file is not handed over as complete.
  while (done < size) {
    const ssize_t got = ::recv(dataSocket, buffer + done, static_cast<std::size_t>(size - done), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      const int err = errno;
      if (got == 0) {
        zsw__trace(ZSW_TRACE_ERRS, fn, zsw_sprintf("data connection closed after %d of %d bytes", done, size));
        rc = ZSW_ERR_CONNECTION_LOST;
      } else {
        zsw__trace(ZSW_TRACE_ERRS, fn, zsw_sprintf("recv failed with error: %d", err));
        rc = (err == EAGAIN || err == EWOULDBLOCK) ? ZSW_ERR_NO_RESPONSE : ZSW_ERR_SOCKET_SEND_FAILURE;
      }
      break;
    }
    done += static_cast<int>(got);
    zsw__trace(ZSW_TRACE_INFO, fn, zsw_sprintf("recv received %d of %d bytes", static_cast<int>(got), size));
    if (callback != nullptr) {
      ZSW_BOOLEAN_T cancel = ZSW_FALSE;
      callback(percentOf(done, size), &cancel);
      if (cancel != ZSW_FALSE) {
        rc = ZSW_ERR_FTP_FAILED;
        break;
      }
    }
  }
  if (rc != ZSW_SUCCESS) {
    std::free(buffer);
    closeQuietly(&dataSocket, fn, "hDataSocket");
    closeQuietly(&listener, fn, "hListener");
    return rc;
  }
  // All the bytes are here by now, but they are handed over only if the server confirms with 226
  // or 250. Otherwise the buffer is freed.
  rc = finishTransfer(hSocket, &dataSocket, &listener, fn);
  if (rc != ZSW_SUCCESS) {
    std::free(buffer);
    return rc;
  }
  *dataPtr = buffer;
  *dataLen = size;
  return ZSW_SUCCESS;
}
