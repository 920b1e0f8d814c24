// The field tables of the four statistics records.
#include "stats_fields.h"

#include <initializer_list>
#include <vector>

#include "sdstats.h"

namespace tcixstats {
namespace {

using Names = std::initializer_list<const char*>;

// The order of names in each list is the record layout: Builder gives every name the next 8 bytes,
// so here the first counter lies at 0 and the thirteenth at 96. Inserting, removing or swapping a
// name moves or mislabels counters without any compile error.
const Names kMac4010 = {"MACTxFramesCount", "MACTxBytesCount", "MACRxFramesCount", "MACRxBytesCount",
                        "MACCRCErrorCount", "MACEncodingErrorCount", "IPTxPacketsCount", "IPTxBytesCount",
                        "IPTxFragmentsCount", "IPRxPacketsCount", "IPRxBytesCount", "IPRxFragmentsCount",
                        "IPDatagramReassemblyCount"};
const Names kRest4010 = {"IPRxPacketErrorCount", "IPReassemblyErrorCount", "TCPTxSegmentsCount",
                         "TCPTxBytesCount", "TCPRxSegmentsCount", "TCPRxBytesCount", "TCPTimerExpiredCount",
                         "TCPRxACKCount", "TCPTxACKCount", "TCPRxErrorSegmentCount", "TCPWindowProbeUpdateCount",
                         "iSCSITxPDUCount", "iSCSITxBytesCount", "iSCSIRxPDUCount", "iSCSIRxBytesCount",
                         "iSCSICompleteIOsCount", "iSCSIUnexpectedIORxCount", "iSCSIFormatErrorCount",
                         "iSCSIHeaderDigestCount", "iSCSIDataDigestErrorCount", "iSCSISeqErrorCount"};

// The first 24 MAC counters are common to the 4022 and the later chips.
#define TCIX_MAC_COMMON                                                                                              \
  "MACTxFramesCount", "MACTxBytesCount", "MACTxMulticast", "MACTxBroadcast", "MACTxPauseFrames",                   \
      "MACTxControlFrames", "MACTxDeferrals", "MACTxExcessDeferrals", "MACTxLateCollisions", "MACTxAborts",         \
      "MACTxSingleCollisions", "MACTxMultipleCollisions", "MACTxCollisions", "MACTxFramesDropped",                 \
      "MACTxJumboFrames", "MACRxFramesCount", "MACRxBytesCount", "MACRxUnknownControlFrames", "MACRxPauseFrames",  \
      "MACRxControlFrames", "MACRxDribble", "MACRxFrameLengthError", "MACRxJabber", "MACRxCarrierSenseError"

const Names kMac4022 = {TCIX_MAC_COMMON,
                        "MACRxFramesDropped",
                        "MACCRCErrorCount",
                        "MACEncodingErrorCount",
                        "MACRxLengthErrorCountLarge",
                        "MACRxLengthErrorCountSmall",
                        "MACRxMulticast",
                        "MACRxBroadcast"};
// MACRxFramesDiscarded sits ahead of the dropped count here, so everything from index 25 on lies 8
// bytes later than in the 4022 list. build_gen2_order() relies on these 32 positions by number.
const Names kMac4032 = {TCIX_MAC_COMMON,
                        "MACRxFramesDiscarded",
                        "MACRxFramesDropped",
                        "MACCRCErrorCount",
                        "MACEncodingErrorCount",
                        "MACRxLengthErrorCountLarge",
                        "MACRxLengthErrorCountSmall",
                        "MACRxMulticast",
                        "MACRxBroadcast"};
#undef TCIX_MAC_COMMON

const Names kIp4022 = {"IPTxPacketsCount", "IPTxBytesCount", "IPTxFragmentsCount", "IPRxPacketsCount",
                       "IPRxBytesCount", "IPRxFragmentsCount", "IPDatagramReassemblyCount", "IPv6RxPacketsCount",
                       "IPRxPacketErrorCount", "IPRxFragmentOverlapCount", "IPRxFragmentOutOfOrderCount",
                       "IPFragmentReassemblyTimeout"};
// Differs from the 4022 list only in the eighth entry, which counts invalid addresses instead of
// received IPv6 packets.
const Names kIp4032 = {"IPTxPacketsCount", "IPTxBytesCount", "IPTxFragmentsCount", "IPRxPacketsCount",
                       "IPRxBytesCount", "IPRxFragmentsCount", "IPDatagramReassemblyCount",
                       "IPInvalidAddrErrorCount", "IPRxPacketErrorCount", "IPRxFragmentOverlapCount",
                       "IPRxFragmentOutOfOrderCount", "IPFragmentReassemblyTimeout"};
const Names kIpv6 = {"IPv6TxPacketCount", "IPv6TxByteCount", "IPv6TxFragmentCount", "IPv6RxPacketCount",
                     "IPv6RxByteCount", "IPv6RxFragmentCount", "IPv6DatagramReassembly", "IPv6InvalidAddressError",
                     "IPv6ErrorPacketCount", "IPv6FragRxOverlapCount", "IPv6FragRxOutOfOrderCount",
                     "IPv6DatagramReassemblyTO"};
const Names kTcp4022 = {"TCPTxSegmentsCount", "TCPTxBytesCount", "TCPRxSegmentsCount", "TCPRxBytesCount",
                        "TCPPersistTimerExpiredCount", "TCPRetransTimerExpiredCount", "TCPRxDuplicateACKCount",
                        "TCPRxPureACKCount", "TCPTxDelayedACKCount", "TCPTxPureACKCount", "TCPRxSegmentErrorCount",
                        "TCPRxSegmentOutOfOrderCount", "TCPRxWindowProbeCount", "TCPRxWindowUpdateCount"};
// Against the 4022 list, the fifth slot holds a different counter and a fifteenth is appended,
// which pushes the ECC and iSCSI groups 8 bytes further.
const Names kTcp4032 = {"TCPTxSegmentsCount", "TCPTxBytesCount", "TCPRxSegmentsCount", "TCPRxBytesCount",
                        "TCPDuplicateACKRetrans", "TCPRetransTimerExpiredCount", "TCPRxDuplicateACKCount",
                        "TCPRxPureACKCount", "TCPTxDelayedACKCount", "TCPTxPureACKCount", "TCPRxSegmentErrorCount",
                        "TCPRxSegmentOutOfOrderCount", "TCPRxWindowProbeCount", "TCPRxWindowUpdateCount",
                        "TCPTxWindProbePersistCount"};
// A list of its own, so that build_8242() can give this one counter other flags than its
// neighbours.
const Names kEcc = {"ECCErrorCorrectionCount"};
const Names kIscsi = {"iSCSITxPDUCount", "iSCSITxBytesCount", "iSCSIRxPDUCount", "iSCSIRxBytesCount",
                      "iSCSICompleteIOsCount", "iSCSIUnexpectedIORxCount", "iSCSIFormatErrorCount",
                      "iSCSIHeaderDigestCount", "iSCSIDataDigestErrorCount", "iSCSISeqErrorCount"};

// Lays fields end to end with a running offset, so no offset is typed by hand and the calls must
// follow record order. No padding is inserted: any gap in a record has to be added as a value.
class Builder {
 public:
  explicit Builder(std::uint16_t at = 0) : at_(at) {}
  // Each counter is 8 bytes wide and gets kReversed on top of the caller's flags. Names is passed
  // by value, which copies only a view of the static list.
  Builder& counters(Names names, int flags) {
    for (const char* n : names) add(n, 8, flags | kReversed);
    return *this;
  }
  // Unnamed values still take up space and can be compared, but they don't get kReversed unless
  // the caller passes it.
  Builder& values(int count, std::uint8_t width, int flags) {
    for (int k = 0; k < count; ++k) add(nullptr, width, flags);
    return *this;
  }
  std::uint16_t at() const { return at_; }
  // Moves the fields out, so it has to be the last call on a builder.
  std::vector<Field> take() { return std::move(fields_); }

 private:
  void add(const char* name, std::uint8_t width, int flags) {
    fields_.push_back({name, at_, width, static_cast<std::uint8_t>(flags)});
    // The sum is computed as int and narrowed back to 16 bits; the largest table here ends at
    // 1040, far below the wrap at 65536.
    at_ = static_cast<std::uint16_t>(at_ + width);
  }
  std::uint16_t at_;
  std::vector<Field> fields_;
};

constexpr int kShowBoth = kShow0 | kShow1;
constexpr int kCmpBoth = kCmp0 | kCmp1;

// The 94 values after the counters: stored, compared and subtracted by width.
Builder& trailing(Builder& b, int cmp) { return b.values(4, 4, cmp).values(2, 8, cmp).values(88, 4, cmp); }

std::vector<Field> build_4010() {
  Builder b;
  // The 13 leading counters end at byte 104. The unnamed 8-byte value there is compared but not
  // shown or marked reversed, and it puts the remaining 21 counters at 112 through 279.
  b.counters(kMac4010, kShowBoth | kCmpBoth).values(1, 8, kCmpBoth).counters(kRest4010, kShowBoth | kCmpBoth);
  return b.take();
}

std::vector<Field> build_4022() {
  Builder b;
  b.counters(kMac4022, kShow0 | kCmpBoth);
  for (Names n : {kIp4022, kTcp4022, kEcc, kIscsi}) b.counters(n, kShow1 | kCmpBoth);
  // The 68 counters end at byte 544. The trailing values follow as four words to 560, two 8-byte
  // values to 576 and 88 words to 928, so both wide values start on a multiple of 8.
  return trailing(b, kCmpBoth).take();
}

std::vector<Field> build_4032() {
  Builder b;
  b.counters(kMac4032, kShow0 | kCmpBoth);
  // The group order is the record order. With the MAC list this makes 82 counters, ending at byte
  // 656.
  for (Names n : {kIp4032, kIpv6, kTcp4032, kEcc, kIscsi}) b.counters(n, kShow1 | kCmpBoth);
  return trailing(b, kCmpBoth).take();
}

// The second generation keeps ECC errors apart: the adapter level shows and
// subtracts only them, the port level everything else.
std::vector<Field> build_8242() {
  Builder b;
  // Same offsets and widths as the 4032 table; only the level flags differ.
  b.counters(kMac4032, kShow1 | kCmp1);
  for (Names n : {kIp4032, kIpv6, kTcp4032}) b.counters(n, kShow1 | kCmp1);
  // ECC must stay between TCP and iSCSI although its flags differ, because its place in the chain
  // sets its offset: index 71, byte 568.
  b.counters(kEcc, kShow0 | kCmp0).counters(kIscsi, kShow1 | kCmp1);
  // The trailing values are compared at port level only, so ECC remains the sole field with kCmp0.
  return trailing(b, kCmp1).take();
}

// The first call builds all four tables, whichever generation is asked for. They are static and
// never change afterwards, so the references and spans handed out stay valid until the statics are
// destroyed at program exit.
const std::vector<Field>& table(Gen g) {
  static const std::vector<Field> t4010 = build_4010();
  static const std::vector<Field> t4022 = build_4022();
  static const std::vector<Field> t4032 = build_4032();
  static const std::vector<Field> t8242 = build_8242();
  switch (g) {
    case Gen::k4010: return t4010;
    case Gen::k4022: return t4022;
    case Gen::k4032: return t4032;
    // Any value other than the first three gets the 8242 table; record_size() falls back the same
    // way, so table and size stay paired.
    default: return t8242;
  }
}

std::vector<std::uint16_t> build_gen2_order() {
  const auto& t = table(Gen::k8242);
  std::vector<std::uint16_t> order;
  // MAC: the first 26, then multicast and broadcast, then the four error counters.
  for (std::uint16_t k = 0; k < 26; ++k) order.push_back(k);
  // Indexes into kMac4032: 30 and 31 are multicast and broadcast, 26 to 29 the CRC, encoding,
  // large-length and small-length errors. A change to that list must be carried over here.
  for (std::uint16_t k : {30, 31, 26, 27, 28, 29}) order.push_back(k);
  // From 32 on, display order is record order. The test drops ECC at index 71, which is shown at
  // adapter level only, and the unnamed trailing values, leaving 81 indexes in all with the MAC
  // ones.
  for (std::uint16_t k = 32; k < t.size(); ++k)
    if (t[k].name != nullptr && (t[k].flags & kShow1) != 0) order.push_back(k);
  return order;
}

}  // namespace

std::span<const Field> fields(Gen g) { return table(g); }

// Size of the whole device record as its struct declares it, not a sum over the field table. The
// two are kept separately, so a change to a struct needs a matching change in its builder.
std::size_t record_size(Gen g) {
  switch (g) {
    case Gen::k4010: return sizeof(STATISTICSISCSI);
    case Gen::k4022: return sizeof(STATISTICSISCSIEXT);
    case Gen::k4032: return sizeof(STATISTICSISCSI4032);
    default: return sizeof(STATISTICSISCSI8242);
  }
}

std::span<const std::uint16_t> gen2_port_order() {
  // Built once on first use, which also builds the tables through table(); the returned span views
  // this static vector.
  static const std::vector<std::uint16_t> order = build_gen2_order();
  return order;
}

}  // namespace tcixstats
