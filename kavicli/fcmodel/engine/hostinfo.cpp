/*
 * Reads the host's name, OS type and OS version through a HostInformation record that each call
 * creates, fills and deletes itself. ShowHostInfo prints the record, GetHostInfo copies it to the
 * caller's buffers, and getHostSystemType stores type and version in two global buffers.
 * isHostSystemType only searches that stored type, so it matches nothing until getHostSystemType
 * has succeeded once.
 */
#include "fcmodel/engine/hostinfo.h"

#include <cstdio>
#include <cstring>

#include "core/coreutil.h"
#include "core/ossimpl.h"
#include "core/frontend.h"
#include "core/print.h"

namespace {

constexpr char kNoHostInfo[] = "Unable to query host information!";

// The label is padded to 31 columns so that the colons line up: "OS Type" gets 24 blanks. Text
// beyond 159 characters is cut.
void print_line(const char* label, const char* value) {
  char line[160];
  std::snprintf(line, sizeof line, "%-31s: %s", label, value);
  tcfxPrint(line);
}

void copy_cut(char* out, int size, const char* text) {
  if (out == nullptr || size <= 0) return;
  std::snprintf(out, static_cast<std::size_t>(size), "%s", text);
}

}  // namespace

extern "C" {

char g_HostType[128] = "";
char g_HostVersion[128] = "";

void ShowHostInfo(void) {
  if (bXmlOutPut == 1) {
    XML_EmitSysGenInfo(1);
    return;
  }
  HostInformation* info = CreateNewHostInformation();
  if (info == nullptr || GetHostInformation(info) != 0) {
    tcfxPrint(kNoHostInfo);
    DeleteHostInformation(info);
    return;
  }
  const char* rule = "--------------------------------------------------------------------------------";
  tcfxPrint(rule);
  print_line("Host Name", info->HostName);
  print_line("OS Type", info->HostType);
  print_line("OS Version", info->HostVersion);
  print_line("FO API Version", info->FoApiVersion);
  print_line("SDM API Version", info->SdmApiVersion);
  tcfxPrint(rule);
  DeleteHostInformation(info);
}

int GetHostInfo(char* hostName, char* osType, char* osVersion, int size) {
  HostInformation* info = CreateNewHostInformation();
  if (info == nullptr) {
    tcfxPrint(kNoHostInfo);
    return 115;
  }
  const int rc = GetHostInformation(info);
  if (rc != 0) {
    tcfxPrint(kNoHostInfo);
  } else {
    // The buffers are written only on success; after a failure they keep whatever the caller had
    // in them.
    copy_cut(hostName, size, info->HostName);
    copy_cut(osType, size, info->HostType);
    copy_cut(osVersion, size, info->HostVersion);
  }
  DeleteHostInformation(info);
  return rc;
}

int getHostSystemType(void) {
  // Cleared before the query, so that a failed one leaves an empty cache and not the values of an
  // earlier run.
  g_HostType[0] = '\0';
  g_HostVersion[0] = '\0';
  HostInformation* info = CreateNewHostInformation();
  if (info == nullptr) return 0;
  const int rc = OSSGetHostInformation(info);
  if (rc == 0) {
    // The precision stops the read at the end of the field, even if no terminator is found there.
    std::snprintf(g_HostType, sizeof g_HostType, "%.*s", static_cast<int>(sizeof info->HostType), info->HostType);
    std::snprintf(g_HostVersion, sizeof g_HostVersion, "%.*s", static_cast<int>(sizeof info->HostVersion),
                  info->HostVersion);
  }
  DeleteHostInformation(info);
  return rc;
}

int isHostSystemType(const char* word) {
  // An empty word would match any cache, even an empty one.
  if (word == nullptr || word[0] == '\0') return 0;
  // A substring match that respects case: "ia64" is not found in "IA64", so a caller that accepts
  // both spellings has to ask twice.
  return std::strstr(g_HostType, word) != nullptr ? 1 : 0;
}

char* OSSGetHostType(void) { return g_HostType; }
char* OSSGetHostVersion(void) { return g_HostVersion; }

}  // extern "C"
