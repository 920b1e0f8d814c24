#pragma once
// The FTP client that moves whole files between memory and a switch's FTP
// server: login, active mode (the client listens and announces PORT), binary
// type, one store or one retrieve per call, QUIT. Port 21 only.
#include <cstddef>
#include <cstdint>

#include "zsw_api.h"
#include "zsw_ipconn.h"

typedef ZSW_FIRMWARELOAD_CALLBACK_T ZSW_FTPSTOREBINARY_CALLBACK_T;
typedef ZSW_FIRMWARELOAD_CALLBACK_T ZSW_FTPGETBINARY_CALLBACK_T;

extern "C" {
ZV_EXPORT ZSW_RESULT_T zsw_ftpSendCMD(const char* cmd, SOCKET hSocket);
ZV_EXPORT ZSW_RESULT_T zsw_ftpReceiveResponse(SOCKET hSocket, std::uint32_t timeoutMs, int* responseCode,
                                              SOCKET hListener, SOCKET* newsocket, char** respStr);
// ipaddr in network order; password and account may be null.
ZV_EXPORT ZSW_RESULT_T zsw_ftpOpenCMDSocket(std::uint32_t ipaddr, const char* userID, const char* password,
                                            const char* account, SOCKET* hSocket);
ZV_EXPORT ZSW_RESULT_T zsw_ftpCloseCMDSocket(SOCKET hSocket);
ZV_EXPORT ZSW_RESULT_T zsw_ftpStoreBinary(SOCKET hSocket, const std::uint8_t* data, int dataLen, const char* destpath,
                                          ZSW_FTPSTOREBINARY_CALLBACK_T callback);
// *dataPtr is released with zsw_libFreeMemory.
ZV_EXPORT ZSW_RESULT_T zsw_ftpGetBinary(SOCKET hSocket, std::uint8_t** dataPtr, int* dataLen, const char* sourceFile,
                                        ZSW_FTPGETBINARY_CALLBACK_T callback);
}

// ---- Pieces shared with the tests and the fuzz targets ----------------------

// Longest argument of a command: the command line holds 79 characters.
inline constexpr std::size_t ZSW_FTP_MAX_ARG = 74;
// A reply that grows past this without completing is not an FTP reply.
inline constexpr std::size_t ZSW_FTP_MAX_REPLY = 65536;
// SIZE answers outside 1 byte .. 512 MiB are refused.
inline constexpr long long ZSW_FTP_MAX_FILE = 512LL * 1024 * 1024;

// The reply scanner's state across the pieces of one reply.
struct ZswFtpScan {
  int state = 0;
  std::size_t next = 0;       // first byte not scanned yet
  std::size_t candidate = 0;  // where the current code candidate starts
  bool multiLine = false;
  std::size_t blank = 0;      // the blank after the final line's code
  std::size_t end = 0;        // the final line's CR
  int code = 0;
  bool complete = false;
};
// Scans data[scan->next, length); stops at the byte that completes the reply.
void zsw_ftpScanReply(ZswFtpScan* scan, const char* data, std::size_t length);

// "PORT h1,h2,h3,h4,p1,p2" for an address and port in network order.
void zsw_ftpFormatPort(char* out, std::size_t size, std::uint32_t address, std::uint16_t port);
// "verb arg" into a command line of 80 characters; 9 when the argument is
// longer than ZSW_FTP_MAX_ARG or holds CR or LF.
ZSW_RESULT_T zsw_ftpBuildCommand(char* out, std::size_t size, const char* verb, const char* arg);
// The positive decimal number a SIZE reply's text starts with, 1 .. 512 MiB;
// else 38.
ZSW_RESULT_T zsw_ftpParseSize(const char* text, int* size);

// zsw_ftpStoreBinary that also tells whether the callback cancelled it
// (its result is then 71, as for a transfer that failed).
ZSW_RESULT_T zsw_ftpStore(SOCKET hSocket, const std::uint8_t* data, int dataLen, const char* destpath,
                          ZSW_FTPSTOREBINARY_CALLBACK_T callback, bool* cancelled);

// The switch's FTP account: settings zsw.ftp.user and zsw.ftp.password,
// by default the one its FTP server ships with. Never traced.
void zsw_ftpGetAccount(char* user, std::size_t userSize, char* password, std::size_t passwordSize);
