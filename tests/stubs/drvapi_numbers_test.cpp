// Every entry point of the stand-in driver library that takes a device
// handle, an instance, an entry index or a length, called with -1, one past
// the simulated host's last iSCSI instance (6), 256 and the largest value of
// the argument's type. The library stands in for a driver that is absent: it
// does no work and answers success for every call, whatever it is given, so
// a caller binding it sees its own buffers as it passed them. Each row holds
// exactly that: status 0, not a byte of the caller's buffer or output word
// written (also where a length runs past the buffer's true size), no answer
// for any port.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "drvapi.h"

using u32 = std::uint32_t;
extern "C" {
// These names have C linkage, so the linker matches them by name alone: a parameter list that
// differs from the library's own definition still links and may pass wrong arguments. A changed
// signature has to be carried over here by hand.
std::int32_t ILDGetRawFlashData(u32, u32, u32, u32, u32*, void*);
std::int32_t ILDSetRawFlashData(u32, u32, u32, u32, void*);
std::int32_t ILDGet4xxxNVRamData(u32, u32, u32, u32, u32*, void*);
std::int32_t ILDSet4xxxNVRamData(u32, u32, u32, u32, void*);
std::int32_t ILDHBAReset(u32, void*);
std::int32_t ILDGetISCSIHBANode(u32, void*);
std::int32_t ILDHBAGetSysInfo(u32, void*);
std::int32_t ILDGetFWSysInfo(u32, void*);
std::int32_t ILDGetFWState(u32, void*);
std::int32_t ILDGetFWDetailInfo(u32, void*);
std::int32_t ILDGetISCSIHBAPortal(u32, void*);
std::int32_t ILDGetDriverInfo(u32, void*);
std::int32_t ILDGetChipInfo(u32, void*);
std::int32_t ILDGetIPState(u32, u32, void*);
// Two buffers, each followed by a u32. The row passes one buffer for both, so a write through
// either shows in the same 16 bytes.
std::int32_t ILDSendSCSIPassThru(u32, void*, u32, void*, u32, u32*);
std::int32_t ILDGetStatistics(u32, void*);
std::int32_t ILDGetRamInitFW(u32, void*);
std::int32_t ILDGetRamDDB(u32, u32, void*);
std::int32_t ILDSetRamDDB(u32, u32, void*);
std::int32_t ILDGetPersistDDB(u32, u32, u32, void*);
std::int32_t ILDSetPersistDDB(u32, u32, u32, void*);
// There is no pointer to write through, so for this row the buffer and word checks hold trivially;
// the status and the feature words are what it can fail on.
std::int32_t ILDSetDDBBootTgt(u32, u32);
std::int32_t ILDDeleteDDB(u32, void*);
std::int32_t ILDGetTargetList(u32, void*);
std::int32_t ILDGetDefaultDDB(u32, void*);
std::int32_t ILDGetCurrentDDBIP(u32, u32, void*);
std::int32_t ILDGetISCSIHBADiscPortal(u32, u32, void*);
std::int32_t ILDGetISCSIDiscNode(u32, u32, void*);
std::int32_t ILDDiagPing(u32, void*);
std::int32_t ILDDiagTest(u32, void*);
std::int32_t ILDGetCoreDump(u32, void*);
std::int32_t ILDRestoreFactorDefaults(u32, void*);
std::int32_t ILDGetNeighborCache(u32, u32, u32, void*);
std::int32_t ILDGetDestinationCache(u32, u32, u32, void*);
std::int32_t ILDGetDefaultRouter(u32, u32, u32, void*);
std::int32_t ILDGetLocalPrefixList(u32, u32, u32, void*);
std::int32_t ILDRegisterAEN(u32, void*);
// The buffer comes before the output word here, the reverse of ILDGetRawFlashData. A swapped pair
// in the row would not compile, as std::uint8_t* does not convert to u32*.
std::int32_t ILDGetAEN(u32, u32, void*, u32*);
std::int32_t ILDSetISNSServer(u32, void*);
std::int32_t ILDGetISNSServer(u32, void*);
std::int32_t ILDGetISNSTargetBuffer(u32, u32, u32*, void*);
std::int32_t ILDGetISNSDiscoveredTargetsV1(u32, u32, u32*, void*);
std::int32_t ILDLogOutDDB(u32, void*);
std::int32_t ILDGetConnErrorTable(u32, u32, u32*, void*);
std::int32_t ILDGetARPTable(u32, u32, u32, void*);
std::int32_t ILDGetDCBXInfo(u32, u32);
}

namespace {

// A call of one row with the number v in each handle, index and length
// place, a 16-byte buffer and one output word.
using Call = std::function<std::int32_t(u32 v, std::uint8_t* buf, u32* word)>;
// The name is only text for the failure trace; nothing ties it to the function that the call
// invokes, so a copied row needs both changed.
struct Row {
  const char* name;
  // One signature serves all rows: a lambda leaves unnamed what its entry point does not take and
  // repeats v for each number it does, four times for ILDGetRawFlashData.
  Call call;
};

// Runs 52 rows with four numbers each, 208 calls, each on a freshly filled buffer and word, so a
// write shows against the call that made it. The feature words are library state instead: set once
// before the loops and compared once after, so a mismatch there tells that some call changed them,
// but not which.
TEST(DrvapiNumbers, EveryEntryPointAnswersSuccessAndWritesNothingWhateverItIsGiven) {
  // For an unsigned 32-bit argument -1 and the largest value are the same bits, 0xFFFFFFFF;
  // 0xFFFFFFFE is its neighbour, which a check for -1 alone would let through.
  const std::vector<u32> numbers = {0xFFFFFFFFu, 6, 256, 0xFFFFFFFEu};
  // The table is not built from the declarations above: an entry point declared there but given no
  // row still compiles and is never called.
  const Row rows[] = {
      {"ILDOpenDeviceiSCSI", [](u32 v, std::uint8_t* b, u32* w) { return ILDOpenDeviceiSCSI(v, w, b); }},
      {"ILDCloseDeviceiSCSI", [](u32 v, std::uint8_t*, u32*) { return ILDCloseDeviceiSCSI(v); }},
      {"ILDDisableACB", [](u32 v, std::uint8_t*, u32*) { return ILDDisableACB(v, v); }},
      {"ILDSetACB", [](u32 v, std::uint8_t* b, u32*) { return ILDSetACB(v, v, b); }},
      {"ILDGetACB", [](u32 v, std::uint8_t* b, u32*) { return ILDGetACB(v, v, b); }},
      {"ILDSetInteractiveSendTarget",
       [](u32 v, std::uint8_t* b, u32* w) { return ILDSetInteractiveSendTarget(v, b, v, w, w, b); }},
      {"ILDGetRawFlashData", [](u32 v, std::uint8_t* b, u32* w) { return ILDGetRawFlashData(v, v, v, v, w, b); }},
      {"ILDSetRawFlashData", [](u32 v, std::uint8_t* b, u32*) { return ILDSetRawFlashData(v, v, v, v, b); }},
      {"ILDGet4xxxNVRamData", [](u32 v, std::uint8_t* b, u32* w) { return ILDGet4xxxNVRamData(v, v, v, v, w, b); }},
      {"ILDSet4xxxNVRamData", [](u32 v, std::uint8_t* b, u32*) { return ILDSet4xxxNVRamData(v, v, v, v, b); }},
      {"ILDHBAReset", [](u32 v, std::uint8_t* b, u32*) { return ILDHBAReset(v, b); }},
      {"ILDGetISCSIHBANode", [](u32 v, std::uint8_t* b, u32*) { return ILDGetISCSIHBANode(v, b); }},
      {"ILDHBAGetSysInfo", [](u32 v, std::uint8_t* b, u32*) { return ILDHBAGetSysInfo(v, b); }},
      {"ILDGetFWSysInfo", [](u32 v, std::uint8_t* b, u32*) { return ILDGetFWSysInfo(v, b); }},
      {"ILDGetFWState", [](u32 v, std::uint8_t* b, u32*) { return ILDGetFWState(v, b); }},
      {"ILDGetFWDetailInfo", [](u32 v, std::uint8_t* b, u32*) { return ILDGetFWDetailInfo(v, b); }},
      {"ILDGetISCSIHBAPortal", [](u32 v, std::uint8_t* b, u32*) { return ILDGetISCSIHBAPortal(v, b); }},
      {"ILDGetDriverInfo", [](u32 v, std::uint8_t* b, u32*) { return ILDGetDriverInfo(v, b); }},
      {"ILDGetChipInfo", [](u32 v, std::uint8_t* b, u32*) { return ILDGetChipInfo(v, b); }},
      {"ILDGetIPState", [](u32 v, std::uint8_t* b, u32*) { return ILDGetIPState(v, v, b); }},
      {"ILDSendSCSIPassThru", [](u32 v, std::uint8_t* b, u32* w) { return ILDSendSCSIPassThru(v, b, v, b, v, w); }},
      {"ILDGetStatistics", [](u32 v, std::uint8_t* b, u32*) { return ILDGetStatistics(v, b); }},
      {"ILDGetRamInitFW", [](u32 v, std::uint8_t* b, u32*) { return ILDGetRamInitFW(v, b); }},
      {"ILDGetRamDDB", [](u32 v, std::uint8_t* b, u32*) { return ILDGetRamDDB(v, v, b); }},
      {"ILDSetRamDDB", [](u32 v, std::uint8_t* b, u32*) { return ILDSetRamDDB(v, v, b); }},
      {"ILDGetPersistDDB", [](u32 v, std::uint8_t* b, u32*) { return ILDGetPersistDDB(v, v, v, b); }},
      {"ILDSetPersistDDB", [](u32 v, std::uint8_t* b, u32*) { return ILDSetPersistDDB(v, v, v, b); }},
      {"ILDSetDDBBootTgt", [](u32 v, std::uint8_t*, u32*) { return ILDSetDDBBootTgt(v, v); }},
      {"ILDDeleteDDB", [](u32 v, std::uint8_t* b, u32*) { return ILDDeleteDDB(v, b); }},
      {"ILDGetTargetList", [](u32 v, std::uint8_t* b, u32*) { return ILDGetTargetList(v, b); }},
      {"ILDGetDefaultDDB", [](u32 v, std::uint8_t* b, u32*) { return ILDGetDefaultDDB(v, b); }},
      {"ILDGetCurrentDDBIP", [](u32 v, std::uint8_t* b, u32*) { return ILDGetCurrentDDBIP(v, v, b); }},
      {"ILDGetISCSIHBADiscPortal", [](u32 v, std::uint8_t* b, u32*) { return ILDGetISCSIHBADiscPortal(v, v, b); }},
      {"ILDGetISCSIDiscNode", [](u32 v, std::uint8_t* b, u32*) { return ILDGetISCSIDiscNode(v, v, b); }},
      {"ILDDiagPing", [](u32 v, std::uint8_t* b, u32*) { return ILDDiagPing(v, b); }},
      {"ILDDiagTest", [](u32 v, std::uint8_t* b, u32*) { return ILDDiagTest(v, b); }},
      {"ILDGetCoreDump", [](u32 v, std::uint8_t* b, u32*) { return ILDGetCoreDump(v, b); }},
      {"ILDRestoreFactorDefaults", [](u32 v, std::uint8_t* b, u32*) { return ILDRestoreFactorDefaults(v, b); }},
      {"ILDGetNeighborCache", [](u32 v, std::uint8_t* b, u32*) { return ILDGetNeighborCache(v, v, v, b); }},
      {"ILDGetDestinationCache", [](u32 v, std::uint8_t* b, u32*) { return ILDGetDestinationCache(v, v, v, b); }},
      {"ILDGetDefaultRouter", [](u32 v, std::uint8_t* b, u32*) { return ILDGetDefaultRouter(v, v, v, b); }},
      {"ILDGetLocalPrefixList", [](u32 v, std::uint8_t* b, u32*) { return ILDGetLocalPrefixList(v, v, v, b); }},
      {"ILDRegisterAEN", [](u32 v, std::uint8_t* b, u32*) { return ILDRegisterAEN(v, b); }},
      {"ILDGetAEN", [](u32 v, std::uint8_t* b, u32* w) { return ILDGetAEN(v, v, b, w); }},
      {"ILDSetISNSServer", [](u32 v, std::uint8_t* b, u32*) { return ILDSetISNSServer(v, b); }},
      {"ILDGetISNSServer", [](u32 v, std::uint8_t* b, u32*) { return ILDGetISNSServer(v, b); }},
      {"ILDGetISNSTargetBuffer", [](u32 v, std::uint8_t* b, u32* w) { return ILDGetISNSTargetBuffer(v, v, w, b); }},
      {"ILDGetISNSDiscoveredTargetsV1",
       [](u32 v, std::uint8_t* b, u32* w) { return ILDGetISNSDiscoveredTargetsV1(v, v, w, b); }},
      {"ILDLogOutDDB", [](u32 v, std::uint8_t* b, u32*) { return ILDLogOutDDB(v, b); }},
      {"ILDGetConnErrorTable", [](u32 v, std::uint8_t* b, u32* w) { return ILDGetConnErrorTable(v, v, w, b); }},
      {"ILDGetARPTable", [](u32 v, std::uint8_t* b, u32*) { return ILDGetARPTable(v, v, v, b); }},
      {"ILDGetDCBXInfo", [](u32 v, std::uint8_t*, u32*) { return ILDGetDCBXInfo(v, v); }},
  };
  // Five different non-zero values, so a cleared, overwritten or swapped word differs from what
  // was stored.
  const ILD_API_FEATURES features{1, 2, 3, 4, 5};
  ILDSetAPIFeatures(&features);
  for (const Row& r : rows) {
    for (u32 v : numbers) {
      SCOPED_TRACE(std::string(r.name) + "(" + std::to_string(v) + ")");
      std::uint8_t buf[16];
      // The buffer has 16 true bytes whatever v says: with v = 256 in a length place, a call that
      // believed it would overrun by 240.
      std::memset(buf, 0x5C, sizeof buf);
      u32 word = 0xAAAAu;
      // Some entry points announce themselves on stdout; the capture keeps that out of the test's
      // output. GoogleTest allows one stdout capture at a time, so this one has to end before the
      // next turn begins another.
      testing::internal::CaptureStdout();
      const std::int32_t rc = r.call(v, buf, &word);
      // The text is dropped here. The capture ends before the checks, so that a failing one prints
      // to the real stdout and not into the discarded text.
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), sizeof buf), std::string(sizeof buf, '\x5C'));
      EXPECT_EQ(word, 0xAAAAu);
    }
  }
  // Starts zeroed, so a read that filled in nothing would fail the comparison with 1 to 5.
  ILD_API_FEATURES got{};
  ILDGetAPIFeatures(&got);
  EXPECT_EQ(std::memcmp(&got, &features, sizeof got), 0) << "no call changed the feature words";
}

// The version text ends inside the length it is given: a field too short
// holds the text's start and its terminator, never a byte past it. A length
// beyond the caller's buffer is the caller's to keep: the call has no other
// size to check it against.
TEST(DrvapiNumbers, VersionTextOfAShortLengthEndsInsideIt) {
  // The full text is 24 characters and needs 25 with its terminator, so length 24 still cuts one
  // character. Zero is left out, because no terminator fits in an empty field and the memchr below
  // would find none.
  for (u32 length : {1u, 2u, 9u, 24u}) {
    SCOPED_TRACE(length);
    char buf[32];
    // The fill holds no zero byte, so a terminator found later was written by the call.
    std::memset(buf, 'X', sizeof buf);
    EXPECT_EQ(ILDGetVersion(buf, length), 0);
    EXPECT_NE(std::memchr(buf, '\0', length), nullptr);
    // From the first byte past the field to the end of the buffer: for length 9 that is bytes 9 to
    // 31, each still X.
    for (std::size_t k = length; k < sizeof buf; ++k) EXPECT_EQ(buf[k], 'X') << k;
  }
}

}  // namespace
