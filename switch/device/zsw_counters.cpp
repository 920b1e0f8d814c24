// Switch and port counters, counter clearing and the rate interval on both
// protocols, with the 64-bit helpers a 32-bit host needs for them.
#include "zsw_counters.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "zsw_lib.h"
#include "zsw_smlmsg.h"
#include "zsw_switch.h"
#include "zsw_trace.h"
#include "zsw_utmsg.h"

namespace {

// Counters reach the caller's record in three forms: decimal text, fixed-width hexadecimal fields
// and big-endian message fields. All pass through ZSW_INT64, which is read and written by byte
// copies so that it can be handled as one 64-bit number. One protocol gathers port counters in a
// message group with replies by position; the other sends packed records through umExchange. Each
// port read ends by marking a list of counters with ZSW_COUNTER_NOT_AVAILABLE, so that they can't
// be mistaken for a count of zero.
constexpr std::uint32_t kExchangeMs = 5000;
constexpr int kRetries = 2;

// Copying bytes avoids any demand on the alignment or member layout of ZSW_INT64, which only has
// to be eight bytes in host order.
std::uint64_t get64(const ZSW_INT64& v) {
  std::uint64_t out;
  std::memcpy(&out, &v, sizeof out);
  return out;
}

void put64(ZSW_INT64& v, std::uint64_t value) { std::memcpy(&v, &value, sizeof value); }

// Callers of the counters have to compare with this value before they add or display one.
void markNotAvailable(ZSW_INT64& v) { put64(v, ZSW_COUNTER_NOT_AVAILABLE); }

// Returns -1 for anything else, including the terminator, so callers can stop on a negative
// result.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// x + x + x + x through the carry-aware sum, as the byte totals count words.
void timesFour(ZSW_INT64& v) {
  ZSW_INT64 first{}, second{};
  // Doubles twice: 5 gives 10 and 10, then 20. v is overwritten only in the last step, after both
  // sums have used it. Results past 64 bits wrap.
  zsw_add64(&first, &v, &v);
  zsw_add64(&second, &v, &v);
  zsw_add64(&v, &first, &second);
}

// Utility-message records of the counters (big-endian fields).
#pragma pack(push, 1)
struct UmPortCountersMsg {
  // The same record serves as request and reply; a request fills only the subcommand and the port
  // and leaves the counters zero. The 24 bytes up to the counters, 38 counters of 8 bytes and the
  // closing word make 332 bytes.
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  std::uint8_t port_num;
  std::uint8_t reserved[3];
  COUNTER_64BIT counter[38];
  ZSW_BE32 sum;
};
// Here the port takes a full 32-bit word, unlike the counters request with its single byte.
struct UmPortRatesReq {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  ZSW_BE32 port;
  ZSW_BE32 sum;
};
// Longer than its request by the four 8-byte rates: 28 + 32 = 60 bytes.
struct UmPortRatesRet {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  ZSW_BE32 port;
  COUNTER_64BIT averageIn;
  COUNTER_64BIT averageOut;
  COUNTER_64BIT peakIn;
  COUNTER_64BIT peakOut;
  ZSW_BE32 sum;
};
// Used in both directions: the set request carries the seconds to the switch, and the get reply
// brings them back.
struct UmRateInterval {
  ZSW_UTILMSG_HDR_T header;
  ZSW_BE32 sub_cmd;
  ZSW_BE32 seconds;
  ZSW_BE32 sum;
};
#pragma pack(pop)
// These records are sent as they lie in memory, so the asserts pin the offsets; a changed field
// type or a lost packing stops the build instead of shifting fields on the wire.
static_assert(sizeof(UmPortCountersMsg) == 332 && offsetof(UmPortCountersMsg, port_num) == 20);
static_assert(offsetof(UmPortCountersMsg, counter) == 24 && offsetof(UmPortCountersMsg, sum) == 328);
static_assert(sizeof(UmPortRatesReq) == 28 && offsetof(UmPortRatesReq, port) == 20);
static_assert(sizeof(UmPortRatesRet) == 60 && offsetof(UmPortRatesRet, averageIn) == 24);
static_assert(offsetof(UmPortRatesRet, peakOut) == 48 && offsetof(UmPortRatesRet, sum) == 56);
static_assert(sizeof(UmRateInterval) == 28 && offsetof(UmRateInterval, seconds) == 20);

// Indexes of the counters in the utility-message reply.
enum UmCounter {
  // The numbering follows the wire, so a name may not be inserted, dropped or moved: each later
  // counter would be read from the wrong place. The names cover 0 to 30 of the 38 counters in the
  // reply.
  kC23InFrames = 0,
  kC23OutFrames,
  kC23Discards,
  kC2FbsyFrames,
  kC2FrjtFrames,
  kLinkFailures,
  kSyncLosses,
  kPrimSeqProtoErrors,
  kInvalidTxWords,
  kInvalidCrcs,
  kDelimiterErrors,
  kAddressIdErrors,
  kLinkResetIns,
  kLinkResetOuts,
  kOlsIns,
  kOlsOuts,
  kTotalLipRcvd,
  kLipNrmlNoAlPa,
  kLipErrNoAlPa,
  kLipNrmlHasAlPa,
  kLipErrHasAlPa,
  kLipReset,
  kAlInitErr,
  kAlInitAttempts,
  kLifFlowCntrlErr,
  kShortFrameErr,
  kLongFrameErr,
  kSmthOvrflwErr,
  kLossOfSignal,
  kLaserFault,
  // A separate counter from kSyncLosses at index 6; LossOfSynchronization is filled from this one,
  // at index 30.
  kSyncLoss,
};

void putBe32(ZSW_BE32& field, std::uint32_t v) {
  // Highest byte first whatever the host's order: 0x601 is stored as 00 00 06 01.
  field.b[0] = static_cast<std::uint8_t>(v >> 24);
  field.b[1] = static_cast<std::uint8_t>(v >> 16);
  field.b[2] = static_cast<std::uint8_t>(v >> 8);
  field.b[3] = static_cast<std::uint8_t>(v);
}

// One command-48 request and its reply; the header, sequence and trailer
// are filled on the way out.
ZSW_RESULT_T umExchange(ZSW_CONNECTION_T* connection, void* request, int size, void* reply, int replySize,
                        const char* function) {
  // The switch's own address goes into the header, so a failure to get it ends the exchange before
  // anything is sent. Callers must have set their request fields by now, as the message is
  // completed and sent in here.
  ZSW_FCADDR_T fcAddr{};
  ZSW_RESULT_T rc = zsw_connGetFCAddr(connection, &fcAddr);
  if (rc == ZSW_SUCCESS) rc = zsw_umInitMsgHdr(request, size, &fcAddr, ZSW_UM_CMD_CONFIG);
  if (rc == ZSW_SUCCESS) {
    // Parts of the reply that the exchange doesn't write read as zero.
    std::memset(reply, 0, static_cast<std::size_t>(replySize));
    rc = zsw_connExchangeMsgs(connection, request, size, reply, replySize, kExchangeMs, kRetries);
  }
  // The text is the same whichever of the steps failed; rc tells them apart.
  if (rc != ZSW_SUCCESS) zsw__trace(ZSW_TRACE_WARNINGS, function, "coExchange failed");
  return rc;
}

// The command is the path itself, port number included; no value goes with it.
ZSW_RESULT_T smlCommand(ZSW_CONNECTION_T* connection, const char* command) {
  ZSW_SML_STR value{};
  return zsw_smlSetAttribute(connection, command, value);
}

// Frees the group on every way out.
struct Group {
  // Null when creation failed, which users have to test before adding commands.
  ZSW_SML_MSGGROUP_T* g;
  explicit Group(ZSW_MSGGROUP_TYPE_T type) : g(zsw_smlMgCreate(type)) {}
  ~Group() {
    if (g != nullptr) zsw_smlMgFree(g);
  }
  // Copies are ruled out because each would free the same group.
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;
};

}  // namespace

// ---- 64-bit counters ------------------------------------------------------------

void zsw_convert64(ZSW_INT64* dest, COUNTER_64BIT source) {
  std::uint8_t wire[8];
  // Taken as bytes, so the result doesn't depend on the host's order or on the layout of
  // COUNTER_64BIT.
  std::memcpy(wire, &source, sizeof wire);
  std::uint64_t value = 0;
  // The first byte ends up highest: six zero bytes, then 01 and 02, give 258.
  for (std::uint8_t b : wire) value = value << 8 | b;
  put64(*dest, value);
}

void zsw_add64(ZSW_INT64* dest, const ZSW_INT64* a, const ZSW_INT64* b) {
  // Through a local: the result is right even when dest is an addend.
  put64(*dest, get64(*a) + get64(*b));
}

void zsw_DecToUINT64(ZSW_INT64* dest, const char* text) {
  // Null, empty and digitless text all give 0, and so does "-5", because a minus sign is not
  // skipped.
  std::uint64_t value = 0;
  if (text != nullptr) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '+') ++p;
    // Stops at the first character that is no digit, so " +12ab" gives 12.
    for (; *p >= '0' && *p <= '9'; ++p) {
      const unsigned digit = static_cast<unsigned>(*p - '0');
      // Asks before multiplying whether the next step would overflow. At 1844674407370955161 a
      // digit 5 still fits and gives the largest value, while a 6 saturates to that same value and
      // ends the loop.
      if (value > (UINT64_MAX - digit) / 10) {
        value = UINT64_MAX;
        break;
      }
      value = value * 10 + digit;
    }
  }
  put64(*dest, value);
}

void zsw_HexToUINT64(ZSW_INT64* dest, const char* text) {
  // The field is filled with zero characters and the text is set against its right end, so "1F" is
  // read as fourteen zeros and 1F.
  char field[17];
  std::memset(field, '0', 16);
  field[16] = '\0';
  if (text != nullptr) {
    const std::size_t length = std::strlen(text);
    // Of longer text the last 16 characters count, that is the lowest digits.
    const std::size_t take = length > 16 ? 16 : length;
    std::memcpy(field + 16 - take, text + length - take, take);
  }
  std::uint64_t value = 0;
  for (int pair = 0; pair < 8; ++pair) {
    // A pair is read up to its first character that is no digit.
    unsigned byte = 0;
    // A bad character spoils only its own pair: "1x" counts as 1 and "x1" as 0, and the pairs
    // after it keep their places.
    for (int i = 0; i < 2; ++i) {
      const int d = hexDigit(field[pair * 2 + i]);
      if (d < 0) break;
      byte = byte * 16 + static_cast<unsigned>(d);
    }
    value = value << 8 | byte;
  }
  put64(*dest, value);
}

// ---- Switch counters ------------------------------------------------------------

ZSW_RESULT_T zsw_smlSwitchGetCounters(ZSW_CONNECTION_T* connection, ZSW_SWITCH_COUNTERS* c) {
  ZSW_SML_STR value{};
  const ZSW_RESULT_T rc = zsw_smlGetAttribute(connection, "Oper.Switch.Resets", value);
  if (rc != ZSW_SUCCESS) return rc;
  // The only field this protocol fills; the rest of the record stays as the front end cleared it.
  c->Resets = zsw_libStrToUInt32(value, 0);
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_umSwitchGetCounters(ZSW_CONNECTION_T* connection, ZSW_SWITCH_COUNTERS* c) {
  ZSW_SWITCH_COUNTERS_RET_T reply{};
  const ZSW_RESULT_T rc = zsw_umLoadSwitchCounters(connection, &reply);
  if (rc != ZSW_SUCCESS) return rc;
  c->Resets = reply.reset_cnt.get();
  return ZSW_SUCCESS;
}

// ---- Port counters --------------------------------------------------------------

void zsw_smlReadCounterText(const char* text, ZSW_PORT_COUNTERS_T* c) {
  // Each field is 16 digits and one separator, which is skipped without being checked. Field 2
  // starts at character 34.
  constexpr int kFieldWidth = 17;
  constexpr int kDigits = 16;
  // Ties a field's position in the text to its counter. Positions missing from the table, such as
  // 0, 1, 13 and 14, are passed over, so a new entry needs its true position and not the next free
  // number.
  const struct {
    int field;
    ZSW_INT64 ZSW_PORT_COUNTERS_T::* counter;
  } kFields[] = {
      {2, &ZSW_PORT_COUNTERS_T::AlInitAttempts},
      {3, &ZSW_PORT_COUNTERS_T::AddressErrors},
      {4, &ZSW_PORT_COUNTERS_T::LIPCountTotal},
      {5, &ZSW_PORT_COUNTERS_T::LIPCountF7F7},
      {6, &ZSW_PORT_COUNTERS_T::LIPCountF8F7},
      {7, &ZSW_PORT_COUNTERS_T::LIPCountF7ALPS},
      {8, &ZSW_PORT_COUNTERS_T::LIPCountF8ALPS},
      {9, &ZSW_PORT_COUNTERS_T::LIPCountALPDALPS},
      {10, &ZSW_PORT_COUNTERS_T::AlInitErrors},
      {11, &ZSW_PORT_COUNTERS_T::Class2RxFrames},
      {12, &ZSW_PORT_COUNTERS_T::Class2TxFrames},
      {15, &ZSW_PORT_COUNTERS_T::Class3RxFrames},
      {16, &ZSW_PORT_COUNTERS_T::Class3TxFrames},
      {19, &ZSW_PORT_COUNTERS_T::DecodeErrors},
      {20, &ZSW_PORT_COUNTERS_T::LossOfSynchronization},
      {21, &ZSW_PORT_COUNTERS_T::InvalidCRC},
      {22, &ZSW_PORT_COUNTERS_T::TxWaits},
      {23, &ZSW_PORT_COUNTERS_T::Class3Discards},
      {24, &ZSW_PORT_COUNTERS_T::FRJTFrames},
      {25, &ZSW_PORT_COUNTERS_T::FBSYFrames},
      {26, &ZSW_PORT_COUNTERS_T::LinkFailures},
      {27, &ZSW_PORT_COUNTERS_T::PrimitiveSequenceProtocolErrors},
      {28, &ZSW_PORT_COUNTERS_T::RxLinkResets},
      {29, &ZSW_PORT_COUNTERS_T::TxLinkResets},
      {30, &ZSW_PORT_COUNTERS_T::RxOfflineSequences},
      {31, &ZSW_PORT_COUNTERS_T::TxOfflineSequences},
      {33, &ZSW_PORT_COUNTERS_T::TotalTxFrames},
      {34, &ZSW_PORT_COUNTERS_T::TotalRxFrames},
      {35, &ZSW_PORT_COUNTERS_T::TotalTxBytes},
      {36, &ZSW_PORT_COUNTERS_T::TotalRxBytes},
      {37, &ZSW_PORT_COUNTERS_T::NumberLinkResets},
      {38, &ZSW_PORT_COUNTERS_T::NumberOfflineSequences},
  };
  // The fields are taken in order, so the length known so far tells whether
  // a field is whole without reading past the terminator.
  const std::size_t length = text == nullptr ? 0 : strnlen(text, 39 * kFieldWidth);
  for (const auto& f : kFields) {
    ZSW_INT64& counter = c->*f.counter;
    const std::size_t start = static_cast<std::size_t>(f.field) * kFieldWidth;
    // Only whole fields count; one that is cut short is marked instead of being read as a smaller
    // number. The last field, 38, starts at 646 and so needs 662 characters, with no separator
    // after it.
    if (start + kDigits > length) {
      markNotAvailable(counter);
      continue;
    }
    char digits[kDigits + 1];
    // The copy gives the field a terminator of its own; without it the converter would take the
    // last 16 characters of all the remaining text.
    std::memcpy(digits, text + start, kDigits);
    digits[kDigits] = '\0';
    zsw_HexToUINT64(&counter, digits);
    // These are the two byte totals, which arrive as counts of four-byte words.
    if (f.field == 35 || f.field == 36) timesFour(counter);
  }
}

ZSW_RESULT_T zsw_smlPortGetCounters(ZSW_CONNECTION_T* connection, int portNo, ZSW_PORT_COUNTERS_T* c) {
  static constexpr char kFn[] = "zsw_smlPortGetCounters";
  Group group(ZSW_MGT_SMLGET);
  if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  // The first six items answer in decimal and pair up by position with the decimals array below;
  // the long counter text has to stay last.
  static const char* const kItems[] = {"RxFramePerf",        "TxFramePerf",       "RxBytePerf",  "TxBytePerf",
                                       "BBCR_FrameFailures", "BBCR_RRDYFailures", "C64.Counters"};
  const unsigned port = static_cast<unsigned>(portNo);
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  for (const char* item : kItems) {
    char path[64];
    // Port 7 gives paths such as Oper.UserPort.0.7.RxFramePerf.
    std::snprintf(path, sizeof path, "Oper.UserPort.%u.%u.%s", 0u, port, item);
    if ((rc = zsw_smlMgAddCommand(group.g, path)) != ZSW_SUCCESS) return rc;
  }
  if ((rc = zsw_smlMgExchange(connection, group.g, kExchangeMs)) != ZSW_SUCCESS) return rc;
  ZSW_INT64* const decimals[] = {&c->RxFrameRate, &c->TxFrameRate, &c->RxByteRate, &c->TxByteRate,
                                 &c->BBCreditFrameFailures, &c->BBCreditRRDYFailures};
  int index = 0;
  char* v = nullptr;
  for (ZSW_INT64* counter : decimals) {
    // A single failed reply ends the read, leaving the counters converted so far in the record.
    if ((rc = zsw_smlMgResponseVal(zsw_smlMgGetResponse(group.g, index++), &v)) != ZSW_SUCCESS) {
      zsw__trace(ZSW_TRACE_ERRS, kFn, zsw_sprintf("read failed (%d)", rc));
      return rc;
    }
    zsw_DecToUINT64(counter, v);
  }
  // index is 6 here, the position of the counter text after the six decimals.
  if ((rc = zsw_smlMgResponseVal(zsw_smlMgGetResponse(group.g, index), &v)) != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, zsw_sprintf("counter text failed (%d)", rc));
    return rc;
  }
  zsw_smlReadCounterText(v, c);
  // Neither the decimals nor the counter text carry these.
  for (ZSW_INT64* counter : {&c->RxPeakFrameRate, &c->TxPeakFrameRate, &c->RxPeakByteRate, &c->TxPeakByteRate,
                             &c->DelimiterErrors, &c->FramesTooLong, &c->FramesTruncated, &c->BBCredit0,
                             &c->LossOfSignal, &c->InvalidTxWords, &c->SmoothingOverflowErrors})
    markNotAvailable(*counter);
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_umPortGetCounters(ZSW_CONNECTION_T* connection, int portNo, ZSW_PORT_COUNTERS_T* c) {
  static constexpr char kFn[] = "zsw_umPortGetCounters";
  // A direct caller needn't clear the record; any counter that is neither filled nor marked below
  // stays zero.
  std::memset(c, 0, sizeof *c);
  // The counters request carries the port in one byte, and the switch
  // answers for any byte: only a port it has is asked for.
  ZSW_RESULT_T rc = zsw_umCheckPortNo(connection, portNo);
  if (rc != ZSW_SUCCESS) return rc;
  UmPortCountersMsg request{};
  UmPortCountersMsg counters{};
  putBe32(request.sub_cmd, 0x601);
  // The narrowing is harmless after the check above; unchecked, port 256 would have become 0 and
  // returned another port's counters.
  request.port_num = static_cast<std::uint8_t>(portNo);
  rc = umExchange(connection, &request, sizeof request, &counters, sizeof counters, kFn);
  if (rc != ZSW_SUCCESS) return rc;
  UmPortRatesReq ratesReq{};
  UmPortRatesRet rates{};
  putBe32(ratesReq.sub_cmd, 0x604);
  putBe32(ratesReq.port, static_cast<std::uint32_t>(portNo));
  // Both exchanges have to succeed before the first value is converted, so after a failure the
  // record is all zeros and not half filled.
  rc = umExchange(connection, &ratesReq, sizeof ratesReq, &rates, sizeof rates, kFn);
  if (rc != ZSW_SUCCESS) return rc;

  // The four rates of this reply are frame rates; the byte rates are marked below.
  zsw_convert64(&c->RxFrameRate, rates.averageIn);
  zsw_convert64(&c->TxFrameRate, rates.averageOut);
  zsw_convert64(&c->RxPeakFrameRate, rates.peakIn);
  zsw_convert64(&c->TxPeakFrameRate, rates.peakOut);
  // Pairs wire indexes with record members by name, so the order of the rows doesn't matter here.
  const struct {
    int index;
    ZSW_INT64 ZSW_PORT_COUNTERS_T::* counter;
  } kFields[] = {
      {kC23InFrames, &ZSW_PORT_COUNTERS_T::TotalRxFrames},
      {kC23OutFrames, &ZSW_PORT_COUNTERS_T::TotalTxFrames},
      {kAddressIdErrors, &ZSW_PORT_COUNTERS_T::AddressErrors},
      {kC23Discards, &ZSW_PORT_COUNTERS_T::Class3Discards},
      {kDelimiterErrors, &ZSW_PORT_COUNTERS_T::DelimiterErrors},
      {kInvalidCrcs, &ZSW_PORT_COUNTERS_T::InvalidCRC},
      {kLongFrameErr, &ZSW_PORT_COUNTERS_T::FramesTooLong},
      {kShortFrameErr, &ZSW_PORT_COUNTERS_T::FramesTruncated},
      {kC2FrjtFrames, &ZSW_PORT_COUNTERS_T::FRJTFrames},
      {kC2FbsyFrames, &ZSW_PORT_COUNTERS_T::FBSYFrames},
      {kLinkFailures, &ZSW_PORT_COUNTERS_T::LinkFailures},
      {kLinkResetIns, &ZSW_PORT_COUNTERS_T::RxLinkResets},
      {kLinkResetOuts, &ZSW_PORT_COUNTERS_T::TxLinkResets},
      {kLossOfSignal, &ZSW_PORT_COUNTERS_T::LossOfSignal},
      {kSyncLoss, &ZSW_PORT_COUNTERS_T::LossOfSynchronization},
      {kOlsIns, &ZSW_PORT_COUNTERS_T::RxOfflineSequences},
      {kOlsOuts, &ZSW_PORT_COUNTERS_T::TxOfflineSequences},
      {kPrimSeqProtoErrors, &ZSW_PORT_COUNTERS_T::PrimitiveSequenceProtocolErrors},
      {kInvalidTxWords, &ZSW_PORT_COUNTERS_T::InvalidTxWords},
      {kSmthOvrflwErr, &ZSW_PORT_COUNTERS_T::SmoothingOverflowErrors},
      {kAlInitErr, &ZSW_PORT_COUNTERS_T::AlInitErrors},
      {kAlInitAttempts, &ZSW_PORT_COUNTERS_T::AlInitAttempts},
      {kTotalLipRcvd, &ZSW_PORT_COUNTERS_T::LIPCountTotal},
      {kLipNrmlNoAlPa, &ZSW_PORT_COUNTERS_T::LIPCountF7F7},
      {kLipErrNoAlPa, &ZSW_PORT_COUNTERS_T::LIPCountF8F7},
      {kLipNrmlHasAlPa, &ZSW_PORT_COUNTERS_T::LIPCountF7ALPS},
      {kLipErrHasAlPa, &ZSW_PORT_COUNTERS_T::LIPCountF8ALPS},
      {kLipReset, &ZSW_PORT_COUNTERS_T::LIPCountALPDALPS},
  };
  for (const auto& f : kFields) zsw_convert64(&(c->*f.counter), counters.counter[f.index]);
  // These totals aren't in the reply and are summed from the two directions, so they have to
  // follow the loop that fills those: 3 received and 4 sent resets give 7.
  zsw_add64(&c->NumberLinkResets, &c->RxLinkResets, &c->TxLinkResets);
  zsw_add64(&c->NumberOfflineSequences, &c->RxOfflineSequences, &c->TxOfflineSequences);
  // Counters that the two replies don't supply.
  for (ZSW_INT64* counter : {&c->RxByteRate, &c->TxByteRate, &c->RxPeakByteRate, &c->TxPeakByteRate,
                             &c->Class2RxFrames, &c->Class2TxFrames, &c->Class3RxFrames, &c->Class3TxFrames,
                             &c->TotalRxBytes, &c->TotalTxBytes, &c->BBCredit0, &c->TxWaits, &c->DecodeErrors})
    markNotAvailable(*counter);
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_smlPortClearCounters(ZSW_CONNECTION_T* connection, int portNo) {
  // Clearing changes the switch and so needs admin rights, which reading the counters doesn't.
  ZSW_RESULT_T rc = smlCommand(connection, "Cmd.Switch.ReqAdmin");
  if (rc != ZSW_SUCCESS) return rc;
  char command[64];
  std::snprintf(command, sizeof command, "Cmd.UserPort.%d.%d.ClearCounters", 0, portNo);
  rc = smlCommand(connection, command);
  // Released even if clearing failed; the failure to clear is the one that gets reported.
  const ZSW_RESULT_T released = smlCommand(connection, "Cmd.Switch.RelAdmin");
  if (rc == ZSW_SUCCESS) rc = released;
  if (rc != ZSW_SUCCESS) zsw__trace(ZSW_TRACE_ERRS, "zsw_smlPortClearCounters", zsw_sprintf("failed (%d)", rc));
  return rc;
}

// ---- Rate interval --------------------------------------------------------------

ZSW_RESULT_T zsw_umSetRateInterval(ZSW_CONNECTION_T* connection, std::uint32_t interval) {
  UmRateInterval request{};
  UmRateInterval reply{};
  putBe32(request.sub_cmd, 0x603);
  putBe32(request.seconds, interval);
  // Only the result of the exchange counts; the contents of the reply aren't looked at.
  return umExchange(connection, &request, sizeof request, &reply, sizeof reply, "zsw_umSetRateInterval");
}

ZSW_RESULT_T zsw_umGetRateInterval(ZSW_CONNECTION_T* connection, std::uint32_t* pInterval) {
  *pInterval = 0;
  UmRateInterval request{};
  UmRateInterval reply{};
  // The seconds field goes out as zero and is filled in the reply.
  putBe32(request.sub_cmd, 0x602);
  const ZSW_RESULT_T rc =
      umExchange(connection, &request, sizeof request, &reply, sizeof reply, "zsw_umGetRateInterval");
  if (rc != ZSW_SUCCESS) return rc;
  *pInterval = reply.seconds.get();
  return ZSW_SUCCESS;
}

// ---- Front ends -----------------------------------------------------------------

extern "C" {

ZSW_RESULT_T zsw_swSwitchGetCounters(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_SWITCH_COUNTERS* pCounters) {
  if (hSwitch == nullptr || pCounters == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Done before routing, so an unsupported switch also leaves zeros in the record.
  std::memset(pCounters, 0, sizeof *pCounters);
  switch (zsw_swRoute(hSwitch)) {
    case ZswRoute::Sml: return zsw_smlSwitchGetCounters(hSwitch, pCounters);
    case ZswRoute::Um: return zsw_umSwitchGetCounters(hSwitch, pCounters);
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_swPortGetCounters(ZSW_SWITCH_HANDLE_T hSwitch, int portNo, ZSW_PORT_COUNTERS_T* pCounters) {
  if (hSwitch == nullptr || pCounters == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // The path implementation doesn't clear the record itself and relies on this.
  std::memset(pCounters, 0, sizeof *pCounters);
  switch (zsw_swRoute(hSwitch)) {
    case ZswRoute::Sml: return zsw_smlPortGetCounters(hSwitch, portNo, pCounters);
    case ZswRoute::Um: return zsw_umPortGetCounters(hSwitch, portNo, pCounters);
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_swPortClearCounters(ZSW_SWITCH_HANDLE_T hSwitch, int portNo) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Clearing is offered on the path protocol alone; both other routes are refused.
  if (zsw_swRoute(hSwitch) == ZswRoute::Sml) return zsw_smlPortClearCounters(hSwitch, portNo);
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_swSetRateInterval(ZSW_SWITCH_HANDLE_T hSwitch, std::uint32_t interval) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  switch (zsw_swRoute(hSwitch)) {
    // The interval is fixed at 1 on this route: asking for 1 succeeds without sending anything,
    // and any other value is refused.
    case ZswRoute::Sml: return interval == 1 ? ZSW_SUCCESS : ZSW_ERR_INVALID_VALUE;
    case ZswRoute::Um: return zsw_umSetRateInterval(hSwitch, interval);
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_swGetRateInterval(ZSW_SWITCH_HANDLE_T hSwitch, std::uint32_t* pInterval) {
  if (hSwitch == nullptr || pInterval == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *pInterval = 0;
  switch (zsw_swRoute(hSwitch)) {
    // Answers with the fixed interval that the setter accepts, without asking the switch.
    case ZswRoute::Sml: *pInterval = 1; return ZSW_SUCCESS;
    case ZswRoute::Um: return zsw_umGetRateInterval(hSwitch, pInterval);
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

}  // extern "C"
