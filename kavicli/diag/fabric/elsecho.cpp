/*
 * Sends ELS echo frames from one adapter port to a destination port name and reports how each was
 * answered. StartAdapterDiagnosticsEchoPingTest takes the first queued destination, or the
 * attached switch when none is queued, and builds its parameters from the user's option rows. Each
 * pass appends one result per frame to a global list, which is scanned for failures, printed
 * outside XML mode and freed before the next pass. Destinations and options must therefore be
 * stored before the run starts. The passes share g_DiagState, and setting it to kDiagStop ends the
 * run.
 */
#include "diag/fabric/elsecho.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/request.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "core/frontend.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/utils.h"
#include "diag/diagstate.h"
#include "diag/worker.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/fabricwwn.h"
#include "sdmapi.h"
#include "zv/clock.h"

extern "C" {
// Head of the queued destinations. The list owns its nodes and releases them with CoreFree, so a
// node handed to it must come from the matching allocator.
ElsEchoPingDest* gDiagElsEchoPingList = nullptr;
// Results of the current pass; empty between passes, because the run frees them after scanning and
// printing.
ElsEchoPingResult* gDiagElsEchoPingResultList = nullptr;
}

namespace {

// Bound of every scan over the option rows; it must not exceed the number of entries in
// UserDiagnosticsElsEchoParam.
constexpr int kRows = 6;
// Length of each request and the reply length that counts as success, whatever payload size the
// user asked for.
constexpr std::uint32_t kFrameBytes = 252;
// Divides the requested payload into frames: 1024 gives 4 frames, while 100 gives 0 and is raised
// to 1.
constexpr std::uint32_t kPayloadUnit = 256;
// Caps a pass at 2048 / 256 = 8 frames.
constexpr std::int32_t kMaxPayload = 2048;
constexpr std::uint8_t kEchoCommand = 0x10;
constexpr std::uint32_t kDataIntegrityType = 6;

UserDiagParamEntry* rows() { return UserDiagnosticsElsEchoParam; }

// An all-zero name stands for "no destination given", both when choosing a target and when
// printing rows.
bool zero_name(const std::uint8_t* w) {
  static constexpr std::uint8_t kZero[8] = {};
  return std::memcmp(w, kZero, 8) == 0;
}

// In XML mode a plain line would not belong in the document, so the message goes out as a status
// element with code 1.
void say(const char* message) {
  if (bXmlOutPut != 0)
    zvcli::xml_emitters().status_message(1, message, 0, 1, 1);
  else
    tcfxPrint(message);
}

// Code and text are set together so that they cannot disagree; a text longer than the field is cut
// and still terminated.
void set_status(ElsEchoPingResult* r, std::uint32_t code, const char* text) {
  r->EchoStatus = code;
  std::snprintf(r->EchoStatusText, sizeof r->EchoStatusText, "%s", text);
}

// Returns -1 for a character that is no hex digit, including the terminator, which lets the caller
// detect a one-digit value.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The end of a test: back to line mode.
int finish(int result) {
  // Used once the run has been marked as running. The result list is freed here too, so leaving in
  // the middle of a pass keeps no rows behind.
  tcfxPrint("\n");
  g_DiagState = kDiagStop;
  FreeDiagnosticsElsEchoPingTestResultList();
  zvdiag::restore_line_mode();
  return result;
}

// A refusal before the test started.
int refuse(const char* message, int result) {
  // Leaves g_DiagState and the result list alone, since no pass has begun; the code goes both to
  // g_iDiagResult and to the caller.
  say(message);
  g_iDiagResult = result;
  zvdiag::restore_line_mode();
  return result;
}

}  // namespace

extern "C" {

// Accepts a row's name or its alias, ignoring case, and returns the row's index, or -1 when
// neither matches.
int ValidateDiagnosticsElsEchoPingParamName(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < kRows; ++i)
    if (striscmp(rows()[i].name, name) == 0 || striscmp(rows()[i].alias, name) == 0) return i;
  return -1;
}

// Unknown names are ignored without a report, so callers that need an error must validate the name
// first. The scan does not stop at a match: each row that matches receives the value.
void AddUserDiagnosticsElsEchoPingData(const char* name, const char* value) {
  if (name == nullptr || value == nullptr) return;
  for (int i = 0; i < kRows; ++i) {
    UserDiagParamEntry& row = rows()[i];
    if (striscmp(row.alias, name) != 0 && striscmp(row.name, name) != 0) continue;
    // Longer texts are cut to what the row holds.
    std::snprintf(row.value, sizeof row.value, "%s", value);
  }
}

// Text without leading digits reads as 0, and an unknown name gives -1, which looks the same as a
// stored "-1".
int GetUserDiagnosticsElsEchoParamValue(const char* name) {
  const int i = ValidateDiagnosticsElsEchoPingParamName(name);
  if (i < 0) return -1;
  // One byte longer than the row's field, so atoi finds a terminator even when the field is filled
  // to its last byte.
  char value[sizeof rows()[i].value + 1] = {};
  std::memcpy(value, rows()[i].value, sizeof rows()[i].value);
  return std::atoi(value);
}

// Matches the alias alone, unlike the numeric getter. The output needs room for the whole row
// value plus a terminator, as no size is passed; on -1 it is left untouched, so callers should
// preset it.
int GetUserDiagnosticsElsEchoParamStr(const char* alias, char* output) {
  if (alias == nullptr || output == nullptr) return -1;
  for (int i = 0; i < kRows; ++i) {
    if (striscmp(rows()[i].alias, alias) != 0) continue;
    const std::size_t n = strnlen(rows()[i].value, sizeof rows()[i].value);
    std::memcpy(output, rows()[i].value, n);
    output[n] = '\0';
    return static_cast<int>(n);
  }
  return -1;
}

ElsEchoPingDest* GetDiagnosticsElsEchoPingList(void) { return gDiagElsEchoPingList; }

// Appends at the tail, which keeps the destinations in the order they were added; the run takes
// the first. On success the list owns the node.
int AddDiagnosticsElsEchoPingTestList(ElsEchoPingDest* node) {
  if (node == nullptr) {
    TCLILogMessage(100, "AddDiagnosticsElsEchoPingTestList: Unable to allocate memory!");
    return 115;
  }
  // Cuts any old link, so exactly one node is added and the walk to the tail still ends at null.
  node->next = nullptr;
  ElsEchoPingDest** tail = &gDiagElsEchoPingList;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = node;
  return 0;
}

// A null wwpn or portId leaves that field as allocated. An all-zero name is later replaced by the
// attached switch's name when the run starts.
int AddDiagnosticsElsEchoPingDestList(const std::uint8_t* wwpn, const std::uint8_t* portId, std::uint32_t interval,
                                      std::uint32_t payloadLength, std::uint32_t count) {
  auto* node = static_cast<ElsEchoPingDest*>(CoreZMalloc(sizeof(ElsEchoPingDest)));
  if (node == nullptr) return 0;
  if (wwpn != nullptr) std::memcpy(node->DestWWPN, wwpn, 8);
  if (portId != nullptr) std::memcpy(node->DestPortID, portId, 3);
  // Keeps the low byte only: 255 stays 255, but 300 becomes 44.
  node->WaitInterval = interval & 0xFF;
  node->PayloadLength = payloadLength;
  node->EchoCount = count;
  const std::uint8_t* w = node->DestWWPN;
  TCLILogMessage(100, "AddDiagnosticsElsEchoPingDestList: Dest wwpn %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X ", w[0],
                 w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
  return AddDiagnosticsElsEchoPingTestList(node);
}

// Returns the first match, so a duplicate name further down the list is not reached. The node
// still belongs to the list.
ElsEchoPingDest* FindDestTargetInDiagnosticsList(const std::uint8_t* wwpn) {
  if (wwpn == nullptr) return nullptr;
  for (ElsEchoPingDest* n = gDiagElsEchoPingList; n != nullptr; n = n->next)
    if (std::memcmp(n->DestWWPN, wwpn, 8) == 0) return n;
  return nullptr;
}

// Copies the settings by value into the queued entry with the same name. The caller keeps its own
// node, and the entry's port ID and position do not change.
void UpdateEntryInDestinationTargetList(const ElsEchoPingDest* node) {
  if (node == nullptr) return;
  ElsEchoPingDest* listed = FindDestTargetInDiagnosticsList(node->DestWWPN);
  if (listed == nullptr) return;
  listed->PayloadLength = node->PayloadLength;
  listed->WaitInterval = node->WaitInterval;
  listed->EchoCount = node->EchoCount;
}

void DeletEntryInDiagnosticsList(const std::uint8_t* wwpn) {
  if (wwpn == nullptr) return;
  // Walks the links rather than the nodes, so removing the head needs no separate case.
  for (ElsEchoPingDest** at = &gDiagElsEchoPingList; *at != nullptr; at = &(*at)->next) {
    if (std::memcmp((*at)->DestWWPN, wwpn, 8) != 0) continue;
    ElsEchoPingDest* gone = *at;
    *at = gone->next;
    CoreFree(gone);
    // One entry is removed per call; a duplicate name stays queued.
    return;
  }
  TCLILogMessage(100, "DeletEntryInDiagnosticsList: Target %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X not found!", wwpn[0],
                 wwpn[1], wwpn[2], wwpn[3], wwpn[4], wwpn[5], wwpn[6], wwpn[7]);
}

void FreeDiagnosticsElsEchoPingList(void) {
  while (gDiagElsEchoPingList != nullptr) {
    ElsEchoPingDest* gone = gDiagElsEchoPingList;
    // The head moves on before the node is released, so the list never points at freed memory.
    gDiagElsEchoPingList = gone->next;
    const std::uint8_t* w = gone->DestWWPN;
    TCLILogMessage(100, "FreeDiagnosticsElsEchoPingList: Freeing %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", w[0], w[1],
                   w[2], w[3], w[4], w[5], w[6], w[7]);
    CoreFree(gone);
  }
}

void FreeDiagnosticsElsEchoPingTestResultList(void) {
  while (gDiagElsEchoPingResultList != nullptr) {
    ElsEchoPingResult* gone = gDiagElsEchoPingResultList;
    gDiagElsEchoPingResultList = gone->next;
    TCLILogMessage(100, "FreeDiagnosticsElsEchoPingTestResultList: Freeing sequence %u", gone->PingSequence);
    CoreFree(gone);
  }
}

// Returns 8 when either pointer is null, otherwise 0 once the port's instance and the user's
// options are filled in.
int UpdateElsEchoTestParameters(SDMDevice* device, DiagTestParams* params) {
  if (device == nullptr || params == nullptr) return 8;
  params->Instance = device->DeviceNumber;
  zvdiag::copy_els_echo_options(params);
  return 0;
}

}  // extern "C"

// Turns the option rows into test parameters. A named pattern wins over a custom one, and the
// custom one wins over the hex byte in the -P text.
void zvdiag::copy_els_echo_options(DiagTestParams* params) {
  params->DataSize = 8;
  // Preset to empty because the getter writes nothing when it finds no row; the comparisons below
  // then still read a terminated string.
  char value[24] = "";
  GetUserDiagnosticsElsEchoParamStr("-P", value);
  if (striscmp(value, "Random") == 0 || striscmp(value, "RPAT") == 0) {
    params->PatternKind = 0;
    // Both this flag and pattern kind 0 are needed before the ping test draws random bytes.
    g_bGenerateRandom = 1;
  } else if (striscmp(value, "CRPAT") == 0) {
    params->PatternKind = 1;
  } else if (striscmp(value, "CJTPAT") == 0) {
    params->PatternKind = 2;
  } else if (striscmp(value, "CSPAT") == 0) {
    params->PatternKind = 3;
  } else if (bCustomPattern != 0) {
    params->PatternKind = 4;
    std::memcpy(params->DataPattern, CustomizedDataPattern, 8);
    const std::uint8_t* d = params->DataPattern;
    TCLILogMessage(100, "Customized Data Pattern:%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x", d[0], d[1], d[2], d[3],
                   d[4], d[5], d[6], d[7]);
  } else {
    params->PatternKind = 5;
    // Reads at most two hex digits and repeats the byte eight times: "A5" gives 165, "7" gives 7,
    // and text that starts with no hex digit gives 0. Further characters are ignored.
    const int hi = hex_digit(value[0]);
    // The second character is looked at only after a valid first one, so an empty text is not read
    // past its terminator.
    const int lo = hi < 0 ? -1 : hex_digit(value[1]);
    const auto byte = static_cast<std::uint8_t>(hi < 0 ? 0 : lo < 0 ? hi : hi * 16 + lo);
    std::memset(params->DataPattern, byte, 8);
    const std::uint8_t* d = params->DataPattern;
    TCLILogMessage(100, "Data Pattern:%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x", d[0], d[1], d[2], d[3], d[4], d[5],
                   d[6], d[7]);
  }
  params->DataSize = GetUserDiagnosticsElsEchoParamValue("-L");
  // Only the upper end is limited; a size below 256, even zero or negative, still sends one frame.
  if (params->DataSize > kMaxPayload) params->DataSize = kMaxPayload;
  params->TestCount = GetUserDiagnosticsElsEchoParamValue("-C");
  params->TestIncrement = GetUserDiagnosticsElsEchoParamValue("-I");
  params->OnErrorPolicy = static_cast<std::uint32_t>(GetUserDiagnosticsElsEchoParamValue("-E"));
  params->LoopbackType = static_cast<std::uint32_t>(GetUserDiagnosticsElsEchoParamValue("-T"));
  if (params->LoopbackType == kDataIntegrityType) {
    params->DataIntegrityCheck = 1;
    TCLILogMessage(100, "UpdateElsEchoTestParameters: Data Integrity Check=%d", params->DataIntegrityCheck);
  }
  // A count of 0 means run until stopped. Text without digits also reads as 0 and so has the same
  // effect.
  if (params->TestCount == 0) params->ContinuousMode = 1;
}

extern "C" {

// Runs one pass and returns the head of the result list, or null if nothing was recorded. The
// destination comes from params; the list node passed in is not used.
ElsEchoPingResult* DiagnosticsElsEchoPingTest(SDMDevice* device, ElsEchoPingDest*, DiagTestParams* params) {
  if (device == nullptr || params == nullptr) {
    TCLILogMessage(100, "DiagnosticsLoopBackTest: Invalid parameters!");
    g_iDiagResult = 40;
    return nullptr;
  }
  const int frames = params->DataSize / static_cast<int>(kPayloadUnit) > 0
                         ? params->DataSize / static_cast<int>(kPayloadUnit)
                         : 1;
  std::uint8_t* request = nullptr;
  std::uint8_t* response = nullptr;
  bool allocated = false;
  // Finds the end of the list once, after which each frame is linked in constant time. Rows
  // already present are kept and returned with the new ones.
  ElsEchoPingResult** tail = &gDiagElsEchoPingResultList;
  while (*tail != nullptr) tail = &(*tail)->next;
  const std::uint8_t* w = params->DestinationWWPN;
  // The state is checked before each frame, so a stop takes effect between frames and the rows so
  // far are kept.
  for (int frame = 1; frame <= frames && g_DiagState != kDiagStop; ++frame) {
    auto* r = static_cast<ElsEchoPingResult*>(CoreZMalloc(sizeof(ElsEchoPingResult)));
    if (r == nullptr) {
      TCLILogMessage(100, "DiagnosticsLoopBackTest: Unable to allocate memory!");
      g_iDiagResult = 115;
      continue;
    }
    // A provisional status that later steps replace: 44 once the request is built, 115 when a
    // buffer is missing, and the final code after the send.
    set_status(r, 40, "Invalid paramters");
    // Each frame gets a fresh pattern made from the low byte of eight drawn words. Any other kind
    // leaves DataPattern as it was, which is how a random pattern can be repeated after an error.
    if (params->PatternKind == 0 && g_bGenerateRandom != 0) {
      std::uint32_t drawn[8];
      GenerateRandomPattern(drawn);
      for (int i = 0; i < 8; ++i) params->DataPattern[i] = static_cast<std::uint8_t>(drawn[i] & 0xFF);
    } else if (params->PatternKind == 4) {
      std::memcpy(params->DataPattern, CustomizedDataPattern, 8);
    }
    // The buffers serve every frame of the iteration.
    if (!allocated) {
      // Set before the attempt, so a failed allocation is not retried for every remaining frame.
      allocated = true;
      request = static_cast<std::uint8_t*>(CoreZMalloc(kFrameBytes));
      response = static_cast<std::uint8_t*>(CoreZMalloc(kFrameBytes));
    }
    if (request != nullptr) {
      request[0] = kEchoCommand;
      // The pattern starts behind the four command bytes and fills the frame exactly: 31 copies at
      // offsets 4 to 244, the last ending at byte 252.
      for (std::uint32_t at = 4; at + 8 <= kFrameBytes; at += 8) std::memcpy(request + at, params->DataPattern, 8);
      set_status(r, 44, "Unsuccessful");
    }
    if (request == nullptr || response == nullptr) {
      set_status(r, 115, "Memory error");
      g_iDiagResult = 115;
    }
    std::memcpy(r->DestWWPN, w, 8);
    std::memcpy(r->DestPortID, params->DestinationPortID, 3);
    if (r->EchoStatus != 115) std::snprintf(r->EchoStatusText, sizeof r->EchoStatusText, "%s", "Unsuccessful");
    std::memcpy(r->Payload, params->DataPattern, 8);
    r->PayloadSize = static_cast<std::uint32_t>(params->DataSize);
    r->WaitInterval = static_cast<std::uint32_t>(params->TestIncrement);
    if (response != nullptr) {
      DESTINATIONADDRESS d{};
      d.AddressType = SDMGT_ADDRESSTYPE_PORT;
      std::memcpy(d.AddressUsing.PortWWN, w, 8);
      // Passes the buffer's capacity in and is compared as the reply's length afterwards, so it
      // must be set again for each frame.
      std::uint32_t size = kFrameBytes;
      const std::uint64_t before = zv::monotonic_ms();
      TCLILogMessage(100,
                     "DiagnosticsElsEchoPingTest: Sending echo ping command to destination "
                     "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X",
                     w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
      const SDMGT_STATUS rc = SDSendElsEcho(static_cast<std::int32_t>(device->DeviceHandle), 0, &d, request,
                                            kFrameBytes, response, &size);
      const std::uint64_t after = zv::monotonic_ms();
      r->FramesSent = 1;
      // A full reply of 252 bytes is shown as 256. The length is added even when the send fails.
      r->ResponseLength += size + 4;
      if (rc != 0) {
        TCLILogMessage(100, "DiagnosticsElsEchoPingTest: SDSendElsEcho() returns 0x%x (%s)", rc, SDGetErrorString(rc));
        TCLILogMessage(100,
                       "DiagnosticsElsEchoPingTest: Unable to send ELS Echo ping to destination "
                       "(%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x)!",
                       w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
        // The flag is what the on-error policies test between passes. It stays set for the rest of
        // the run.
        set_status(r, 196, "Failed");
        g_bDiagErr = 1;
      } else {
        r->FramesReceived = 1;
        if (size == kFrameBytes)
          set_status(r, 0, "Success");
        else
          set_status(r, 197, "Error ");
      }
      // Elapsed wall time: processor time says nothing of a wait for a frame.
      r->ResponseTime = static_cast<float>(after - before);
    }
    // Numbering restarts at 1 in each pass, so a sequence number identifies a frame only within
    // its pass.
    r->PingSequence = static_cast<std::uint32_t>(frame);
    *tail = r;
    tail = &r->next;
  }
  CoreFree(request);
  CoreFree(response);
  return gDiagElsEchoPingResultList;
}

// Prints one row per result and leaves the list to the caller. Rows with an all-zero destination
// are skipped.
void PrintDiagnosticsElsEchoPingTestResult(SDMDevice*, ElsEchoPingResult* list) {
  static const char* const kRule = "----------------------- ------ ------ -------- -------- --------- -------";
  tcfxPrint(kRule);
  tcfxPrint("Destination             Ping   Frame  Frame    Response Response  Echo ");
  tcfxPrint("WWN                     Seq.   Sent   Received Length   Time      Status");
  tcfxPrint(kRule);
  for (ElsEchoPingResult* r = list; r != nullptr; r = r->next) {
    const std::uint8_t* w = r->DestWWPN;
    if (zero_name(w)) continue;
    // The extra byte guarantees a terminator before Trim edits the text; working on a copy leaves
    // the result itself unchanged.
    char status[sizeof r->EchoStatusText + 1] = {};
    std::memcpy(status, r->EchoStatusText, sizeof r->EchoStatusText);
    Trim(status);
    char row[512];
    std::snprintf(row, sizeof row, "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X %6u %6u %8u %8u %6.2f ms %s\n", w[0], w[1],
                  w[2], w[3], w[4], w[5], w[6], w[7], r->PingSequence, r->FramesSent, r->FramesReceived,
                  r->ResponseLength, static_cast<double>(r->ResponseTime), status);
    tcfxDiagnosticsPrint(row);
    const std::uint8_t* p = r->Payload;
    TCLILogMessage(100, "Payload: %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", p[0], p[1], p[2], p[3], p[4], p[5], p[6],
                   p[7]);
  }
  // Replaces whatever code the pass left in g_iDiagResult. The run's own outcome does not depend
  // on it, as failures are tracked separately.
  g_iDiagResult = g_iDiagTotalErrors > 0 ? 42 : 0;
}

// Kind 0 asks for the principal switch, 1 for the adjacent one and any other value for the
// attached one. The name is written only on success and may be null when just the return code
// matters.
int GetSwitchWWN(SDMDevice* device, std::uint8_t* name, int kind) {
  if (device == nullptr) return 207;
  std::uint8_t found[8] = {};
  int rc = 0;
  if (kind == 0)
    rc = CoreGetPrincipalFabricWWN(device, found, sizeof found);
  else if (kind == 1)
    rc = CoreGetAdjacentFabricWWN(device, found, sizeof found);
  else
    rc = CoreGetAttachedSwitchFabricWWN(device, found, sizeof found);
  if (rc == 0 && name != nullptr) std::memcpy(name, found, 8);
  return rc;
}

// Checks the port, resolves the destination, then repeats passes until the count, an error policy
// or the abort key ends them. Returns 0, kDiagTestFailed, or the code of whatever kept it from
// running.
int StartAdapterDiagnosticsEchoPingTest(SDMDevice* device) {
  g_TotalRun = 0;
  g_bDiagErr = 0;
  if (device == nullptr) return refuse("Unable to locate the specified HBA!", 8);
  if (device->DeviceStatus != 0) return refuse("Unable to execute command (Link down)!", 194);
  const std::uint32_t topology = device->DevicePortProperty.ConnectionMode;
  TCLILogMessage(100, "%s",
                 topology == 1   ? "StartAdapterDiagnosticsEchoPingTest: P2P Connection."
                 : topology == 2 ? "StartAdapterDiagnosticsEchoPingTest: Loop Connection."
                                 : "StartAdapterDiagnosticsEchoPingTest: Unknown Connection!");
  auto* params = static_cast<DiagTestParams*>(CoreZMalloc(sizeof(DiagTestParams)));
  if (params == nullptr) return refuse("Unable to allocate memory!", 115);
  ElsEchoPingDest* first = gDiagElsEchoPingList;
  if (first != nullptr) {
    // The switch's name is written into the queued node itself, so the entry shows the resolved
    // destination from here on. If it is still zero afterwards, the run is refused with 207.
    if (zero_name(first->DestWWPN)) CoreGetAttachedSwitchFabricWWN(device, first->DestWWPN, 8);
    if (zero_name(first->DestWWPN)) {
      CoreFree(params);
      return refuse("Unable to start Echo ELS command (No destination WWPN)!", 207);
    }
    std::memcpy(params->DestinationWWPN, first->DestWWPN, 8);
  } else {
    CoreGetAttachedSwitchFabricWWN(device, params->DestinationWWPN, 8);
  }
  PrintUserDiagnosticsData();
  UpdateElsEchoTestParameters(device, params);
  TCLILogMessage(100, "StartAdapterDiagnosticsEchoPingTest: Wait Interval=%u",
                 static_cast<unsigned>(params->TestIncrement));
  PrintDiagnosticsDataParams(device, params, kDiagElsEcho);
  // Must come before the first pass: an earlier run ends with g_DiagState at kDiagStop, and both
  // the pass loop and the frame loop quit on that value.
  diag_mark_running();
  const int abortKey = GetAsciiAbortConfigKey(nullptr);
  TCLILogMessage(100, "StartAdapterDiagnosticsEchoPingTest: Ascii Abort Key=%d", abortKey);
  const std::uint64_t start = zv::monotonic_ms();
  const bool continuous = params->ContinuousMode != 0;
  // Any frame not echoed whole fails the test, whatever the later ones do;
  // the first such frame is what an XML document names.
  bool failed = false;
  // Large enough for the longest message: with a ten-digit sequence, a 23-character name and a
  // status cut to 40 characters it takes 95 characters plus the terminator.
  char failure[160] = "";
  for (int n = 1; continuous || n <= params->TestCount; ++n) {
    if (g_DiagState == kDiagStop) break;
    if (DiagnosticsElsEchoPingTest(device, first, params) == nullptr) {
      say("Unable to start Echo ELS command (Invalid parameters)!");
      CoreFree(params);
      // The code is read before finish runs, so the value left by the ping test is what the caller
      // gets.
      return finish(g_iDiagResult);
    }
    // The scan ends for good at the first failure, so later passes cannot overwrite the message.
    // It must run before the list is freed below.
    for (const ElsEchoPingResult* r = gDiagElsEchoPingResultList; r != nullptr && !failed; r = r->next) {
      if (r->EchoStatus == 0) continue;
      failed = true;
      char status[sizeof r->EchoStatusText + 1] = {};
      std::memcpy(status, r->EchoStatusText, sizeof r->EchoStatusText);
      Trim(status);
      const std::uint8_t* w = r->DestWWPN;
      std::snprintf(failure, sizeof failure,
                    "Echo ELS frame %u to %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X: %.40s!", r->PingSequence, w[0],
                    w[1], w[2], w[3], w[4], w[5], w[6], w[7], status);
    }
    if (bXmlOutPut == 0) PrintDiagnosticsElsEchoPingTestResult(device, gDiagElsEchoPingResultList);
    // Without this, the next pass would append to the old rows and they would be printed again.
    FreeDiagnosticsElsEchoPingTestResultList();
    // Policy 1 does not break at once: the failing pass is still counted, the keyboard is polled
    // and the pause is made, then the check at the loop's top ends the run.
    if (g_bDiagErr != 0 && params->OnErrorPolicy == 1) g_DiagState = kDiagStop;
    // The last random pattern is sent again from the first failure on.
    if (g_bDiagErr != 0 && params->OnErrorPolicy == 2 && params->PatternKind == 0) params->PatternKind = 6;
    // Both forms give the number of completed passes, with the pass that is ended by the abort key
    // included.
    g_TotalRun = continuous ? g_TotalRun + 1 : n;
    // Input that has ended can bring no abort key: an unending run stops.
    if (const int key = zvdiag::next_key();
        (key >= 0 && key == abortKey) || (continuous && key == zvdiag::kInputEnded)) {
      g_DiagState = kDiagStop;
      break;
    }
    zvdiag::pause_between_passes(params->TestIncrement);
  }
  TCLILogMessage(100, "\nStartAdapterDiagnosticsEchoPingTest: Finished %d iterations in %.0f second(s)...", g_TotalRun,
                 static_cast<double>(zv::monotonic_ms() - start) / 1000.0);
  CoreFree(params);
  // The frames' rows are text only: a document says the outcome itself.
  if (bXmlOutPut != 0) zvcli::xml_emitters().status_message(failed ? 1 : 0, failed ? failure : nullptr, 0, 1, 1);
  // A run stopped by the abort key still returns 0 if no frame had failed by then.
  return finish(failed ? kDiagTestFailed : 0);
}

// The destination list is used up by the run, whether it passed, failed or was refused, so it must
// be filled again before the next one. A null device returns 8 earlier and leaves the list in
// place.
int RunEchoPingTest(SDMDevice* device) {
  TCLILogMessage(100, "RunEchoPingTest: Enter...");
  if (device == nullptr) return 8;
  TCLILogMessage(100, "RunEchoPingTest: Running Els Echo test ...");
  const int result = StartAdapterDiagnosticsEchoPingTest(device);
  FreeDiagnosticsElsEchoPingList();
  return result;
}

}  // extern "C"
