/*
 * Sends Common Transport requests to a fabric's directory and management services through the HBA
 * API and interprets the replies. An exported query picks a row of the request table, wraps it in
 * a Request that writes the 16-byte header, adds its payload and sends it, usually by the form
 * that gHbaApiVersion selects. Simple queries return a reply only when its response code is the
 * accept code, while the trace route and ping also pass rejections up to a retry loop. Replies
 * handed to callers are calloc blocks that the caller must release with free. The version and the
 * g_calls function table are plain globals read at send time, so they should be settled before
 * requests start.
 */
#include "fabric/ctrequests.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <random>
#include <utility>
#include <span>
#include <string>
#include <vector>

#include "cli/interruption.h"
#include "core/corelog.h"
#include "core/ossimpl.h"
#include "core/print.h"
#include "zv/bytes.h"
#include "zv/clock.h"

extern "C" {
// Selects the pass-through form: 2 addresses the sending port by its WWN, 1 needs only the handle.
// With another value nothing is sent and the status stays kNotSent, except in own_port_query,
// which does not look at it.
int gHbaApiVersion = 2;
}

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr int kDebug = 100;
constexpr HBA_STATUS kNotSent = 1;  // no memory, or no pass-through form chosen

// The offsets below count from the start of the response, so they fall inside this header, and
// every response buffer in the table is long enough to hold them.
constexpr std::size_t kCtHeader = 16;
constexpr std::uint16_t kAccept = 0x8002;
constexpr std::size_t kResponseCode = 8;
constexpr std::size_t kReasonCode = 13;
constexpr std::size_t kExplanation = 14;
// Reasons after which the trace route and ping are sent again.
constexpr std::uint8_t kBusy = 3;
constexpr std::uint8_t kBusyRetry = 5;
constexpr int kMaxRetries = 5;

constexpr std::uint8_t kManagementService = 0xFA;
constexpr std::uint8_t kConfigServer = 0x01;
constexpr std::uint8_t kDirectoryService = 0xFC;
constexpr std::uint8_t kNameServer = 0x02;
constexpr std::uint8_t kFcpType = 8;

// An entry carries its flags in byte 0 and its 8-byte name at bytes 8 to 15; the top bit of byte 0
// marks the final entry.
constexpr std::size_t kNameListEntry = 16;
constexpr std::size_t kMaxNameListEntries = 64;
constexpr std::uint8_t kLastEntry = 0x80;

constexpr std::size_t kPingRequest = 36;
constexpr std::size_t kPingResponse = 20;
constexpr std::size_t kTraceRouteRequest = 68;
// This and the path count are offsets in the response. The request has its own layout, in which
// offset 44 holds the token instead.
constexpr std::size_t kTraceRouteToken = 20;
constexpr std::size_t kTraceRouteCount = 44;

// One request of the request table.
struct Query {
  // Serves only as the prefix of log messages; the fabric never sees it.
  const char* name;
  std::uint8_t type;
  std::uint8_t subtype;
  std::uint16_t code;
  // Must cover the header plus all payload that the caller puts in. GetInterconnectElementList
  // sends a bare header, hence 16, while a query by name needs 16 + 8 = 24.
  std::size_t request;   // bytes, header included
  // Must be at least the header size, because the Request constructor subtracts the header from it
  // without a sign. A quarter of the remainder must also fit the 16-bit size field.
  std::size_t response;  // the response buffer
};

// Rows are compared by address in own_port_query and reach, so pass references to these objects
// and not copies of them.
constexpr Query kGidPn{"GetPortIDFromPortName", kDirectoryService, kNameServer, 0x0121, 24, 20};
constexpr Query kGftId{"GetFC_4_Types", kDirectoryService, kNameServer, 0x0117, 20, 48};
// Has the same code and sizes as kGffIdOwn; the two rows differ only in the name that reaches the
// log.
constexpr Query kGffIdPort{"GetPortFC_4_Feautures", kDirectoryService, kNameServer, 0x011F, 20, 144};
constexpr Query kGffIdOwn{"GetFC_4_Feautures", kDirectoryService, kNameServer, 0x011F, 20, 144};
// 1040 bytes are the 16-byte header plus 64 entries of 16 bytes, which matches
// kMaxNameListEntries. Change both together.
constexpr Query kGnnFt{"GetNodeNames", kDirectoryService, kNameServer, 0x0173, 20, 1040};
constexpr Query kGpnFt{"GetPortNames", kDirectoryService, kNameServer, 0x0172, 20, 1040};
constexpr Query kGiel{"GetInterconnectElementList", kManagementService, kConfigServer, 0x0101, 16, 416};
constexpr Query kGiet{"GetInterconnectElementType", kManagementService, kConfigServer, 0x0111, 24, 20};
constexpr Query kGdid{"GetInterconnectElementDomainID", kManagementService, kConfigServer, 0x0112, 24, 20};
constexpr Query kGmid{"GetInterconnectElementManagementAddress", kManagementService, kConfigServer, 0x0113, 24, 20};
constexpr Query kGfn{"GetInterconnectElementFabricName", kManagementService, kConfigServer, 0x0114, 24, 24};
constexpr Query kGmal{"GetInterconnectElementManagementAddressList", kManagementService, kConfigServer, 0x0116, 24,
                      8181};
constexpr Query kGpl{"GetInterconnectElementPortType", kManagementService, kConfigServer, 0x0118, 24, 6176};
constexpr Query kGppn{"GetInterconnectElementPhyscalPortNumber", kManagementService, kConfigServer, 0x0122, 24, 20};
constexpr Query kGapnl{"GetInterconnectElementAttachedPorts", kManagementService, kConfigServer, 0x0124, 24, 6176};
constexpr Query kGps{"GetInterconnectElementPortState", kManagementService, kConfigServer, 0x0126, 24, 24};
constexpr Query kGpsc{"GetInterconnectElementPortSpeedCap", kManagementService, kConfigServer, 0x0127, 24, 20};
constexpr Query kFtr{"GetFTRList", kManagementService, kConfigServer, 0x0400, kTraceRouteRequest,
                     zvfabric::kTraceRouteResponse};
constexpr Query kFcp{"SendFCP", kManagementService, kConfigServer, 0x0401, kPingRequest, kPingResponse};

constexpr zvfabric::CtPassThrough kLoader{HBA_GetAdapterPortAttributes, HBA_SendCTPassThru, HBA_SendCTPassThruV2};
// The functions that requests really go through. Replacing it with set_ct_pass_through redirects
// the sends in this unit without touching the queries.
zvfabric::CtPassThrough g_calls = kLoader;

// A request as the fabric reads it: the header, then the payload.
struct Request {
  // The buffer starts zeroed, so header bytes not set here go out as 0. The size at offset 10
  // counts payload words, rounded down: a 20-byte response gives (20 - 16) / 4 = 1, and the
  // 8181-byte one gives 8165 / 4 = 2041.
  explicit Request(const Query& q) : query(q), bytes(q.request, 0) {
    bytes[0] = 1;
    bytes[4] = q.type;
    bytes[5] = q.subtype;
    zv::write_be<std::uint16_t>(bytes, 8, q.code);
    // The response payload the buffer can take, in words.
    zv::write_be<std::uint16_t>(bytes, 10, static_cast<std::uint16_t>((q.response - kCtHeader) / 4));
  }
  // A null source or a range past the end is skipped silently, so the field keeps its zeros and
  // the request is still sent. Callers that need a name must check it before this point.
  void put(std::size_t off, const std::uint8_t* data, std::size_t n) {
    if (data != nullptr && off + n <= bytes.size()) std::memcpy(bytes.data() + off, data, n);
  }
  void put_be32(std::size_t off, std::uint32_t v) { zv::write_be<std::uint32_t>(bytes, off, v); }
  void put_be16(std::size_t off, std::uint16_t v) { zv::write_be<std::uint16_t>(bytes, off, v); }
  // A reference, so the row must outlive the request, and its address still identifies which query
  // this is.
  const Query& query;
  std::vector<std::uint8_t> bytes;
};

// The block is zeroed, so whatever a short reply does not fill reads as 0 and cannot look like an
// accept code. Release it with free, not delete.
std::uint8_t* allocate(const Query& q) {
  auto* b = static_cast<std::uint8_t*>(std::calloc(1, q.response));
  if (b == nullptr) CoreLogMessage(kDebug, "%s: Memory Allocation failed.", q.name);
  return b;
}

Bytes view(const std::uint8_t* b, std::size_t n) { return {b, n}; }

// The code is big-endian on the wire; the accept code 0x8002 arrives as the bytes 80 02 at offset
// 8.
std::uint16_t response_code(const std::uint8_t* rsp, std::size_t n) {
  std::uint16_t code = 0;
  zv::read_u16_be(view(rsp, n), kResponseCode, code);
  return code;
}

// Reads port index 0 of the adapter whatever the handle. The structure is cleared first, so a
// failed call leaves no stack content in it.
HBA_STATUS own_port(HBA_HANDLE handle, const Query& q, HBA_PORTATTRIBUTES& port) {
  std::memset(&port, 0, sizeof port);
  const HBA_STATUS st = g_calls.port_attributes(handle, 0, &port);
  if (st != HBA_STATUS_OK) CoreLogMessage(kDebug, "%s - Status Error %x", q.name, static_cast<unsigned>(st));
  return st;
}

// The pass-through takes the size by pointer and may update it, but the updated value is dropped.
// Readers therefore use the full buffer size and rely on allocate having zeroed the tail.
HBA_STATUS send_v2(HBA_HANDLE handle, const HBA_WWN& port, Request& r, std::uint8_t* rsp) {
  HBA_UINT32 size = static_cast<HBA_UINT32>(r.query.response);
  return g_calls.send_v2(handle, port, r.bytes.data(), static_cast<HBA_UINT32>(r.bytes.size()), rsp, &size);
}

// Sends by the chosen pass-through form; logs and returns a failing status.
HBA_STATUS send(HBA_HANDLE handle, Request& r, std::uint8_t* rsp) {
  // Stays in place when neither version matches, so an unsupported gHbaApiVersion is logged and
  // returned like a failed send.
  HBA_STATUS st = kNotSent;
  if (gHbaApiVersion == 2) {
    HBA_PORTATTRIBUTES port{};
    st = own_port(handle, r.query, port);
    // own_port has already logged this failure, so returning here avoids a second message.
    if (st != HBA_STATUS_OK) return st;
    st = send_v2(handle, port.PortWWN, r, rsp);
  } else if (gHbaApiVersion == 1) {
    st = g_calls.send_v1(handle, r.bytes.data(), static_cast<HBA_UINT32>(r.bytes.size()), rsp,
                         static_cast<HBA_UINT32>(r.query.response));
  }
  if (st != HBA_STATUS_OK) CoreLogMessage(kDebug, "%s - Status Error %x", r.query.name, static_cast<unsigned>(st));
  return st;
}

void log_rejection(const Query& q, const std::uint8_t* rsp) {
  CoreLogMessage(kDebug, "%s Command Response 0x%x - Reason Code %x", q.name, response_code(rsp, q.response),
                 rsp[kReasonCode]);
}

// The common query: the accepted response, or null after logging why not.
std::uint8_t* query(HBA_HANDLE handle, Request& r) {
  std::uint8_t* rsp = allocate(r.query);
  if (rsp == nullptr) return nullptr;
  if (send(handle, r, rsp) != HBA_STATUS_OK) {
    std::free(rsp);
    return nullptr;
  }
  if (response_code(rsp, r.query.response) == kAccept) return rsp;
  log_rejection(r.query, rsp);
  std::free(rsp);
  return nullptr;
}

// The name is an 8-byte WWN placed directly after the header. A null name does not stop the query:
// put skips it and eight zero bytes are sent.
std::uint8_t* named_query(HBA_HANDLE handle, const Query& q, const std::uint8_t* name) {
  Request r(q);
  r.put(kCtHeader, name, 8);
  return query(handle, r);
}

// The FC-4 queries about the adapter port itself: always the version-2
// pass-through, since they need the port's own address from its attributes.
int own_port_query(HBA_HANDLE handle, const Query& q) {
  std::uint8_t* rsp = allocate(q);
  if (rsp == nullptr) return kNotSent;
  HBA_PORTATTRIBUTES port{};
  HBA_STATUS st = own_port(handle, q, port);
  if (st == HBA_STATUS_OK) {
    Request r(q);
    // A fabric address has 24 bits, so the mask keeps the top byte of the payload word at 0.
    r.put_be32(kCtHeader, port.PortFcId & 0xFFFFFF);
    PrintBuffer(r.bytes.data(), static_cast<int>(r.bytes.size()));
    st = send_v2(handle, port.PortWWN, r, rsp);
    if (st != HBA_STATUS_OK) {
      CoreLogMessage(kDebug, "%s - Status Error %x", q.name, static_cast<unsigned>(st));
    } else if (&q == &kGftId || response_code(rsp, q.response) == kAccept) {
      PrintBuffer(rsp, static_cast<int>(q.response));
    } else {
      log_rejection(q, rsp);
    }
  }
  std::free(rsp);
  return static_cast<int>(st);
}

void print_name(const std::uint8_t* name) {
  char text[32];
  std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", name[0], name[1], name[2], name[3],
                name[4], name[5], name[6], name[7]);
  tcfxDiagnosticsPrint(text);
}

// The name lists of the fabric's FCP ports, and the operator's pick.
int name_list(HBA_HANDLE handle, const Query& q, std::uint8_t* out, bool ports) {
  Request r(q);
  // The type is the last byte of the payload word at offsets 16 to 19; the three bytes before it
  // stay 0.
  r.bytes[19] = kFcpType;
  std::uint8_t* rsp = allocate(q);
  if (rsp == nullptr) return kNotSent;
  const HBA_STATUS st = send(handle, r, rsp);
  if (st != HBA_STATUS_OK) {
    std::free(rsp);
    return static_cast<int>(st);
  }
  if (response_code(rsp, q.response) != kAccept) {
    log_rejection(q, rsp);
    std::free(rsp);
    return 0;
  }
  if (out != nullptr) tcfxDiagnosticsPrint(ports ? "Select the Port Name " : "Select the Node Name ");
  std::size_t listed = 0;
  const Bytes b = view(rsp, q.response);
  // Three things end the list: 64 entries, the end of the buffer, or the last-entry bit, which is
  // tested after printing because the flagged entry is itself valid.
  while (listed < kMaxNameListEntries) {
    const Bytes entry = zv::sub(b, kCtHeader + listed * kNameListEntry, kNameListEntry);
    if (entry.empty()) break;
    ++listed;
    char number[16];
    std::snprintf(number, sizeof number, "%zu:\t", listed);
    tcfxDiagnosticsPrint(number);
    PrintWWN(entry.data() + 8);
    tcfxDiagnosticsPrint(ports ? "\n" : " ");
    if ((entry[0] & kLastEntry) != 0) break;
  }
  if (out != nullptr) {
    char line[64] = "";
    unsigned long pick = 0;
    // Must come before the read, and is reached only when a selection was asked for, so a plain
    // listing never waits.
    zvcli::await_input();
    if (std::fgets(line, sizeof line, stdin) != nullptr) {
      // An empty or non-numeric line gives 0 and a negative number wraps to a huge one; the range
      // check below rejects both.
      pick = std::strtoul(line, nullptr, 10);
      // The rest of a long line is not the next answer.
      while (std::strchr(line, '\n') == nullptr && std::fgets(line, sizeof line, stdin) != nullptr) {
      }
    }
    if (pick >= 1 && pick <= listed) {
      // Picks count from 1 while entries count from 0. Pick 2 copies from 16 + 1 * 16 + 8 = 40,
      // the name half of the second entry.
      std::memcpy(out, rsp + kCtHeader + (pick - 1) * kNameListEntry + 8, 8);
      tcfxDiagnosticsPrint(ports ? "\n\t PortWWN Entered: " : "\n\t NodeWWN Entered: ");
      print_name(out);
      tcfxDiagnosticsPrint("\n");
    } else {
      tcfxDiagnosticsPrint("Invalid Selection ");
    }
  }
  std::free(rsp);
  return 0;
}

std::uint32_t be32_at(const std::uint8_t* rsp, std::size_t size, std::size_t off) {
  std::uint32_t v = 0;
  zv::read_u32_be(view(rsp, size), off, v);
  return v;
}

// The trace route and the ping: a completed pass-through hands back the
// response whatever its code, since the caller retries on some rejections.
std::uint8_t* reach(HBA_HANDLE handle, Request& r) {
  const Query& q = r.query;
  const bool trace = &q == &kFtr;
  std::uint8_t* rsp = allocate(q);
  if (rsp == nullptr) return nullptr;
  HBA_STATUS st = kNotSent;
  HBA_PORTATTRIBUTES port{};
  // Version 2 needs the port name to send at all. The trace route needs it in version 1 too,
  // because it is part of the payload; a version 1 ping can skip the lookup.
  if (gHbaApiVersion == 2 || (trace && gHbaApiVersion == 1)) {
    st = own_port(handle, q, port);
    if (st != HBA_STATUS_OK) {
      std::free(rsp);
      return nullptr;
    }
    // The trace route starts at the adapter port.
    if (trace) r.put(24, port.PortWWN.wwn, 8);
  }
  // The source name must be in the request before this point, since both forms hand over the
  // finished bytes.
  if (gHbaApiVersion == 2)
    st = send_v2(handle, port.PortWWN, r, rsp);
  else if (gHbaApiVersion == 1)
    st = g_calls.send_v1(handle, r.bytes.data(), static_cast<HBA_UINT32>(r.bytes.size()), rsp,
                         static_cast<HBA_UINT32>(q.response));
  if (trace) CoreLogMessage(kDebug, "GetFTRList - Status  %x", static_cast<unsigned>(st));
  const unsigned code = response_code(rsp, q.response);
  const char* form = trace ? "%s Command Response 0x%x - Reason Code %x - Explanation %x"
                           : "%s Command Response 0x%x - Reason Code %x, Explanation %x";
  // Reading the codes after a failed send is well defined because the buffer was zeroed; if the
  // call wrote nothing, they are logged as 0.
  if (st != HBA_STATUS_OK) {
    CoreLogMessage(kDebug, form, q.name, code, rsp[kReasonCode], rsp[kExplanation]);
    if (!trace) CoreLogMessage(kDebug, "SendFCP - Status Error %x", static_cast<unsigned>(st));
    std::free(rsp);
    return nullptr;
  }
  if (code == kAccept && trace)
    CoreLogMessage(kDebug, "GetFTRList: Got %d Paths.", static_cast<int>(be32_at(rsp, q.response, kTraceRouteCount)));
  else if (code != kAccept)
    CoreLogMessage(kDebug, form, q.name, code, rsp[kReasonCode], rsp[kExplanation]);
  return rsp;
}

// The token of one trace route or ping: the time seeds a generator of this
// unit's own, so other users of the C library's generator keep their
// sequence, and two requests in one second still share a token.
std::uint32_t new_token() {
  std::minstd_rand gen(static_cast<std::minstd_rand::result_type>(zv::wall_seconds()));
  return static_cast<std::uint32_t>(gen() % 65536);
}

// Sends until the fabric answers with a reason other than busy, at most six
// times one second apart, with the same token. The last response, or null.
std::uint8_t* send_until_settled(HBA_HANDLE handle, const std::uint8_t* dest, bool trace) {
  const std::uint32_t token = new_token();
  const char* who = trace ? "CTGetTraceRoutePath: GetFTRList" : "CTDoFCPing: SendFCP";
  const std::size_t size = trace ? zvfabric::kTraceRouteResponse : kPingResponse;
  // Starts as busy only so that the first send takes place.
  std::uint8_t status = kBusy;
  int retries = 0;
  std::uint8_t* rsp = nullptr;
  while (status == kBusy || status == kBusyRetry) {
    rsp = trace ? GetFTRList(handle, dest, token) : SendFCP(handle, dest, token);
    if (rsp != nullptr) {
      CoreLogMessage(kDebug, "%s Command Response 0x%x - Reason Code %x", who, response_code(rsp, size),
                     rsp[kReasonCode]);
      if (trace)
        CoreLogMessage(kDebug, "%s pPaths->Number_Path_Entries %d", who,
                       static_cast<int>(be32_at(rsp, size, kTraceRouteCount)));
      // The reason byte alone decides whether to go on, without looking at the response code. An
      // accepted reply with reason 0 therefore ends the loop here.
      status = rsp[kReasonCode];
      CoreLogMessage(kDebug, "%s Got data:  iStatus:  %x.", who, status);
      if (status != kBusy && status != kBusyRetry) {
        // The echoed token is logged but not compared with the one sent. It sits at offset 20 in a
        // trace route reply and at 16 in a ping reply.
        CoreLogMessage(kDebug, "%s Got data:  token:  %x.", who,
                       be32_at(rsp, size, trace ? kTraceRouteToken : kCtHeader));
        if (trace)
          CoreLogMessage(kDebug, "%s pPaths->Number_Path_Entries %d", who,
                         static_cast<int>(be32_at(rsp, size, kTraceRouteCount)));
        break;
      }
    }
    // A null reply is final and is not retried. At the limit the loop leaves before the free
    // below, which keeps the last reply for the caller: one send plus five retries make six.
    if (rsp == nullptr || retries >= kMaxRetries) break;
    std::free(rsp);
    // Cleared after the free so that no path can return the released buffer.
    rsp = nullptr;
    ++retries;
    OSSSleep(1);
  }
  return rsp;
}

template <std::size_t N>
void take(zv::Reader& in, std::uint8_t (&field)[N]) {
  const Bytes b = in.bytes(N);
  if (b.size() == N) std::memcpy(field, b.data(), N);
}

// Only the low byte is matched, so 0x101 finds the entry for 1, and -1 becomes 0xFF and falls to
// the default text when no row has it.
const char* text_of(int value, std::initializer_list<std::pair<int, const char*>> table, const char* other) {
  for (const auto& [v, text] : table)
    if (v == (value & 0xFF)) return text;
  return other;
}

}  // namespace

namespace zvfabric {

// Passing null restores the HBA library's functions. The previous table is returned by value, so a
// caller can put it back afterwards.
CtPassThrough set_ct_pass_through(const CtPassThrough* calls) {
  const CtPassThrough old = g_calls;
  g_calls = calls != nullptr ? *calls : kLoader;
  return old;
}

// Sends bytes that the caller has already built into a buffer that the caller owns, without
// logging. The result tells a failed attribute lookup from a failed send; an unsupported version
// counts as the latter, with status kNotSent.
CtSent send_ct_request(HBA_HANDLE handle, std::uint8_t* request, std::size_t requestSize, std::uint8_t* rsp,
                       std::size_t size, HBA_STATUS& status) {
  status = kNotSent;
  if (gHbaApiVersion == 2) {
    HBA_PORTATTRIBUTES port{};
    status = g_calls.port_attributes(handle, 0, &port);
    if (status != HBA_STATUS_OK) return CtSent::PortAttributesFailed;
    HBA_UINT32 n = static_cast<HBA_UINT32>(size);
    status = g_calls.send_v2(handle, port.PortWWN, request, static_cast<HBA_UINT32>(requestSize), rsp, &n);
  } else if (gHbaApiVersion == 1) {
    status = g_calls.send_v1(handle, request, static_cast<HBA_UINT32>(requestSize), rsp, static_cast<HBA_UINT32>(size));
  }
  return status == HBA_STATUS_OK ? CtSent::Sent : CtSent::PassThroughFailed;
}

}  // namespace zvfabric

extern "C" {

// Follows the same path as named_query, but dumps the request before sending and the accepted
// reply afterwards. The returned buffer belongs to the caller.
std::uint8_t* GetPortIDFromPortName(HBA_HANDLE handle, const std::uint8_t* portName) {
  Request r(kGidPn);
  r.put(kCtHeader, portName, 8);
  std::uint8_t* rsp = allocate(kGidPn);
  if (rsp == nullptr) return nullptr;
  CoreLogMessage(kDebug, "\n GID_PN Request Buffer");
  PrintBuffer(r.bytes.data(), static_cast<int>(r.bytes.size()));
  if (send(handle, r, rsp) != HBA_STATUS_OK) {
    std::free(rsp);
    return nullptr;
  }
  if (response_code(rsp, kGidPn.response) != kAccept) {
    log_rejection(kGidPn, rsp);
    std::free(rsp);
    return nullptr;
  }
  CoreLogMessage(kDebug, "\n Get Port ID from Port Name Response Buffer(Response from name server)");
  PrintBuffer(rsp, static_cast<int>(kGidPn.response));
  return rsp;
}

int GetFC_4_Types(HBA_HANDLE handle) { return own_port_query(handle, kGftId); }

// Asks about a given port, unlike GetFC_4_Feautures, which asks about the adapter's own port and
// keeps no reply. Null also stands for an address above 24 bits, for which nothing is sent.
std::uint8_t* GetPortFC_4_Feautures(HBA_HANDLE handle, std::uint32_t portId) {
  // A fabric address is 24 bits: a larger number names no port, and its low
  // bits would ask about another one.
  if (portId > 0xFFFFFF) return nullptr;
  Request r(kGffIdPort);
  r.put_be32(kCtHeader, portId & 0xFFFFFF);
  PrintBuffer(r.bytes.data(), static_cast<int>(r.bytes.size()));
  std::uint8_t* rsp = query(handle, r);
  if (rsp != nullptr) PrintBuffer(rsp, static_cast<int>(kGffIdPort.response));
  return rsp;
}

int GetFC_4_Feautures(HBA_HANDLE handle) { return own_port_query(handle, kGffIdOwn); }

// The final argument changes only the prompts and separators; the row decides which names are
// requested.
int GetNodeNames(HBA_HANDLE handle, std::uint8_t* nameOut) { return name_list(handle, kGnnFt, nameOut, false); }

int GetPortNames(HBA_HANDLE handle, std::uint8_t* nameOut) { return name_list(handle, kGpnFt, nameOut, true); }

std::uint8_t* GetInterconnectElementList(HBA_HANDLE handle) {
  Request r(kGiel);
  return query(handle, r);
}

std::uint8_t* GetInterconnectElementType(HBA_HANDLE handle, const std::uint8_t* elementName) {
  return named_query(handle, kGiet, elementName);
}

std::uint8_t* GetInterconnectElementDomainID(HBA_HANDLE handle, const std::uint8_t* elementName) {
  return named_query(handle, kGdid, elementName);
}

std::uint8_t* GetInterconnectElementManagementAddress(HBA_HANDLE handle, const std::uint8_t* elementName) {
  return named_query(handle, kGmid, elementName);
}

std::uint8_t* GetInterconnectElementFabricName(HBA_HANDLE handle, const std::uint8_t* elementName) {
  return named_query(handle, kGfn, elementName);
}

std::uint8_t* GetInterconnectElementManagementAddressList(HBA_HANDLE handle, const std::uint8_t* elementName) {
  return named_query(handle, kGmal, elementName);
}

std::uint8_t* GetInterconnectElementPortType(HBA_HANDLE handle, const std::uint8_t* elementName) {
  return named_query(handle, kGpl, elementName);
}

std::uint8_t* GetInterconnectElementPhyscalPortNumber(HBA_HANDLE handle, const std::uint8_t* portName) {
  return named_query(handle, kGppn, portName);
}

std::uint8_t* GetInterconnectElementAttachedPorts(HBA_HANDLE handle, const std::uint8_t* portName) {
  return named_query(handle, kGapnl, portName);
}

std::uint8_t* GetInterconnectElementPortState(HBA_HANDLE handle, const std::uint8_t* portName) {
  return named_query(handle, kGps, portName);
}

std::uint8_t* GetInterconnectElementPortSpeedCap(HBA_HANDLE handle, const std::uint8_t* portName) {
  return named_query(handle, kGpsc, portName);
}

// Bytes 24 to 31 are left empty for the adapter's port name, which reach fills in. The caller gets
// replies of every response code and must free them.
std::uint8_t* GetFTRList(HBA_HANDLE handle, const std::uint8_t* destPortName, std::uint32_t token) {
  static constexpr std::uint8_t kVendor[8] = {'Z', 'e', 'l', 'v', 'o', 'r', ' ', ' '};
  Request r(kFtr);
  r.put_be32(16, 1);
  r.put_be16(20, 2);
  r.put_be16(22, 8);
  r.put_be16(32, 2);
  r.put_be16(34, 8);
  r.put(36, destPortName, 8);
  // Goes out one higher than the value given. The addition is done in 32 bits, so the largest
  // token from new_token, 65535, becomes 65536 without wrapping.
  r.put_be32(44, token + 1);
  r.put(48, kVendor, sizeof kVendor);
  r.bytes[64] = 0x32;
  return reach(handle, r);
}

// Here the destination sits at offset 24, where the trace route has its source. The token in bytes
// 32 to 35 ends exactly at the 36-byte request size.
std::uint8_t* SendFCP(HBA_HANDLE handle, const std::uint8_t* destPortName, std::uint32_t token) {
  Request r(kFcp);
  r.put_be32(16, 1);
  r.put_be16(20, 2);
  r.put_be16(22, 8);
  r.put(24, destPortName, 8);
  r.put_be32(32, token);
  return reach(handle, r);
}

// Turns the wire reply into a linked list that the caller frees with CTFreeTraceRoutePath. On
// failure it returns -1 and *path is null, provided path itself was given.
int CTGetTraceRoutePath(HBA_HANDLE handle, const std::uint8_t* destPortName, CTTraceRoutePath** path) {
  if (path == nullptr) return -1;
  *path = nullptr;
  std::uint8_t* rsp = send_until_settled(handle, destPortName, true);
  const std::size_t size = zvfabric::kTraceRouteResponse;
  const std::uint32_t count = rsp != nullptr ? be32_at(rsp, size, kTraceRouteCount) : 0;
  // An accepted reply with no paths counts as a failure too. The count is read only from a
  // non-null reply, and free accepts null, so one exit serves all these cases.
  if (rsp == nullptr || response_code(rsp, size) != kAccept || count == 0) {
    std::free(rsp);
    CoreLogMessage(kDebug, "CTGetTraceRoutePath: Failed. \n");
    return -1;
  }
  auto* result = static_cast<CTTraceRoutePath*>(std::calloc(1, sizeof(CTTraceRoutePath)));
  // The response buffer holds no more entries than this.
  const std::uint32_t kept = count < zvfabric::kMaxPathEntries ? count : zvfabric::kMaxPathEntries;
  // Points at the link to be filled next, first the list head and then the next field of the
  // newest entry, so the list keeps wire order without being walked.
  CTPathEntry** tail = result != nullptr ? &result->PathEntryList : nullptr;
  bool failed = result == nullptr;
  for (std::uint32_t i = 0; !failed && i < kept; ++i) {
    auto* e = static_cast<CTPathEntry*>(std::calloc(1, sizeof(CTPathEntry)));
    if (e == nullptr) {
      failed = true;
      break;
    }
    // Each reader is confined to its own entry, so a misread field cannot shift the entries after
    // it. Both port numbers are big-endian on the wire.
    zv::Reader in(zv::sub(view(rsp, size), zvfabric::kTraceRoutePaths + i * zvfabric::kPathEntryBytes,
                          zvfabric::kPathEntryBytes));
    take(in, e->SwitchName);
    take(in, e->IngressPortName);
    take(in, e->IngressReserved);
    e->IngressPortNumber = in.u32be();
    take(in, e->EgressPortName);
    e->EgressPortNumber = in.u32be();
    *tail = e;
    tail = &e->next;
  }
  std::free(rsp);
  if (failed) {
    // Entries linked so far are released with the result. This works on a partial list because
    // calloc left the last next pointer null, and on a null result because the function checks for
    // it.
    CTFreeTraceRoutePath(result);
    CoreLogMessage(kDebug, "CTGetTraceRoutePath: malloc Failed. \n");
    return -1;
  }
  // Stores the capped number and not the fabric's count, so it equals the length of the list.
  result->NumberOfPathEntries = kept;
  *path = result;
  CoreLogMessage(kDebug, "CTGetTraceRoutePath: END. HBA_STATUS_OK\n");
  return 0;
}

// Only an accepted reply yields data: the full 20 bytes, header included, in a block the caller
// frees. A rejection or a failed send returns -1 with *response null.
int CTDoFCPing(HBA_HANDLE handle, const std::uint8_t* destPortName, std::uint8_t** response) {
  if (response == nullptr) return -1;
  *response = nullptr;
  std::uint8_t* rsp = send_until_settled(handle, destPortName, false);
  if (rsp == nullptr || response_code(rsp, kPingResponse) != kAccept) {
    std::free(rsp);
    return -1;
  }
  auto* copy = static_cast<std::uint8_t*>(std::calloc(1, kPingResponse));
  if (copy != nullptr) std::memcpy(copy, rsp, kPingResponse);
  *response = copy;
  std::free(rsp);
  return 0;
}

void CTFreeTraceRoutePath(CTTraceRoutePath* path) {
  if (path == nullptr) return;
  for (CTPathEntry* e = path->PathEntryList; e != nullptr;) {
    // Must be read before the entry is freed, since the link lives inside it.
    CTPathEntry* next = e->next;
    std::free(e);
    e = next;
  }
  std::free(path);
}

void printInterconnectElementType(int value) {
  CoreLogMessage(kDebug, "%s",
                 text_of(value, {{0, "UNKNOWN Type."}, {1, "Switch Type."}, {2, "Hub Type."}, {3, "Bridge Type."}},
                         "Reserved."));
}

void printInterconnectElementPortType(int value) {
  CoreLogMessage(kDebug, "%s",
                 text_of(value,
                         {{0, "UNKNOWN Port Type."},
                          {1, "N_Port Type."},
                          {2, "NL_Port Type."},
                          {3, "F/NL_Port Type."},
                          {0x7F, "NX_Port Type."},
                          {0x81, "F_Port Type."},
                          {0x82, "FL_Port Type."},
                          {0x84, "E_Port Type."},
                          {0x85, "B_Port Type."}},
                         "Vendor Specific/Reserved Port Type."));
}

void printInterconnectElementPortModuleType(int value) {
  CoreLogMessage(kDebug, "%s",
                 text_of(value,
                         {{1, "UNKNOWN Module Type."},
                          {2, "Other Module Type."},
                          {3, "GBIC Module Type."},
                          {4, "Embedded Module Type."},
                          {5, "GLM Module Type."},
                          {6, "GBIC With Serial Number Module Type."},
                          {7, "GBIC Without Serial Number Module Type."},
                          {8, "SFP With Serial Number Module Type."},
                          {9, "SFP Without Serial Number Module Type."}},
                         "Reserved Module Type."));
}

void printInterconnectElementTXPortType(int value) {
  CoreLogMessage(kDebug, "%s",
                 text_of(value,
                         {{1, "UNKNOWN TX Port Type."},
                          {2, "Long wave laser - LL (1550nm)."},
                          {3, "Short wave laser - SN (850nm)."},
                          {4, "Long wave laser Cost reduced - LC (1310nm)."},
                          {5, "Electrical - EL."}},
                         "Reserved TX Port Type."));
}

void printInterconnectElementPortState(int value) {
  CoreLogMessage(kDebug, "%s",
                 text_of(value,
                         {{0, "UNKNOWN Port State."},
                          {1, "Online - a frame maybe passed through the port."},
                          {2, "Online - a frame can not be passed through the port."},
                          {3, "Testing - the port is in a test state."},
                          {4, "Fault - the port is not operational."}},
                         "Vendor Specific/Reserved Port State."));
}

void printInterconnectElementPortOpSpeed(int) {
  CoreLogMessage(kDebug, "%s", "Vendor Specific/Reserved Port Operational Speed.");
}

void printInterconnectElementPortSpeedCap(int) {}

// Builds the whole dump first and logs it as one message, so that other output cannot split it. A
// row has 8 bytes, with a tab before the fifth: 20 bytes give rows starting at 0, 8 and 16. A size
// of 0 logs just the heading.
void PrintBuffer(const std::uint8_t* bytes, int size) {
  if (bytes == nullptr || size < 0) return;
  std::string text;
  char piece[64];
  std::snprintf(piece, sizeof piece, " Buffer Size %d 0x%x", size, static_cast<unsigned>(size));
  text += piece;
  for (int i = 0; i < size; ++i) {
    const char* lead = i % 8 == 0 ? "\n\t" : (i % 8 == 4 ? "\t" : " ");
    std::snprintf(piece, sizeof piece, "%s%02X", lead, bytes[i]);
    text += piece;
  }
  CoreLogMessage(kDebug, "%s", text.c_str());
}

void PrintWWN(const std::uint8_t* name) { PrintHexString(name, 8, 0); }

void PrintHexString(const std::uint8_t*, int, int) {}

}  // extern "C"
