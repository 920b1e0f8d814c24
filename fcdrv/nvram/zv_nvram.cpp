/*
 * Reads and changes single settings in an NVRAM image that the caller holds in memory. One table
 * gives the place of each setting; it is checked at compile time and cut into parallel arrays
 * indexed by setting number. Reading loads the 32-bit word at a setting's offset and cuts the
 * field out; writing loads the same word, replaces the field and stores the word back. Changing a
 * setting does not recompute the checksum, so set_nvram_checksum has to follow the last change if
 * the image is to sum to zero again.
 */
#include "nvram/zv_nvram.h"

#include <cstddef>

#include "zv/bytes.h"
#include "debug/zv_err.h"

namespace {

// Bits count from the lowest bit of the little-endian word at offset: 0x034, 13, 3 is the top
// three bits of byte 0x035. Rows may share bits, as NVRAMVarEnableADISC and
// NVRAMVarEnableFabricAssigWWPN do at bit 6 of 0x02c, and setting one then changes the other.
struct VarRow {
  EnumNVRAMVar id;
  std::uint32_t offset;
  std::uint32_t bit_loc;
  std::uint32_t bit_len;
};

// A setting without a place still needs its row, because a row's index must equal its setting
// number. Its bit position and width are not used for reading or writing.
constexpr std::uint32_t kNowhere = ZV_NVRAM_NO_LOCATION;

// One row per setting, in number order; the four tables are cut from it.
constexpr VarRow kVarRows[] = {
    {NVRAMVarId, 0x000, 0, 32},
    {NVRAMVarVersion, 0x004, 0, 16},
    {NVRAMVarRiscVersion, kNowhere, 0, 8},
    {NVRAMVarRiscEnableHardLoopID, 0x02c, 0, 1},
    {NVRAMVarEnableFairness, 0x02c, 1, 1},
    {NVRAMVarEnableFullDuplex, 0x02c, 2, 1},
    {NVRAMVarEnableFastPosting, 0x02c, 3, 1},
    {NVRAMVarEnableTargetMode, 0x02c, 4, 1},
    {NVRAMVarDisableInitiatorMode, 0x02c, 5, 1},
    {NVRAMVarEnableADISC, 0x02c, 6, 1},
    {NVRAMVarTargetInquiryData, 0x02c, 7, 1},
    {NVRAMVarEnablePDBCNotify, 0x02c, 8, 1},
    {NVRAMVarNonParticipatingLIP, 0x02c, 9, 1},
    {NVRAMVarDescendingSearchLoopID, 0x02c, 10, 1},
    {NVRAMVarAcquireLoopIDInLIPA, 0x02c, 11, 1},
    {NVRAMVarStopPortQOnFullStatus, 0x02c, 12, 1},
    {NVRAMVarFullLoginAfterLIP, 0x02c, 13, 1},
    {NVRAMVarNodeNameOption, 0x02c, 14, 1},
    {NVRAMVarExtIFWCBEnableBit, 0x02c, 15, 1},
    {NVRAMVarFramePayloadSize, 0x00c, 0, 16},
    {NVRAMVarMaxIocbAllocation, 0x010, 0, 16},
    {NVRAMVarExecutionThrottle, 0x00e, 0, 16},
    {NVRAMVarRetryCount, 0x024, 0, 8},
    {NVRAMVarRetryDelay, kNowhere, 0, 8},
    {NVRAMVarPortName0, 0x014, 0, 8},
    {NVRAMVarPortName1, 0x015, 0, 8},
    {NVRAMVarPortName2, 0x016, 0, 8},
    {NVRAMVarPortName3, 0x017, 0, 8},
    {NVRAMVarPortName4, 0x018, 0, 8},
    {NVRAMVarPortName5, 0x019, 0, 8},
    {NVRAMVarPortName6, 0x01a, 0, 8},
    {NVRAMVarPortName7, 0x01b, 0, 8},
    {NVRAMVarAdapterHardLoopID, 0x012, 0, 16},
    {NVRAMVarInquiryData, kNowhere, 0, 8},
    {NVRAMVarLoginTimeout, 0x02a, 0, 16},
    {NVRAMVarNodeName0, 0x01c, 0, 8},
    {NVRAMVarNodeName1, 0x01d, 0, 8},
    {NVRAMVarNodeName2, 0x01e, 0, 8},
    {NVRAMVarNodeName3, 0x01f, 0, 8},
    {NVRAMVarNodeName4, 0x020, 0, 8},
    {NVRAMVarNodeName5, 0x021, 0, 8},
    {NVRAMVarNodeName6, 0x022, 0, 8},
    {NVRAMVarNodeName7, 0x023, 0, 8},
    {NVRAMVarTimerOperationMode, 0x030, 0, 4},
    {NVRAMVarInitConfigMode, 0x030, 4, 3},
    {NVRAMVarEnableNonPartOnLIHAFailure, 0x030, 7, 1},
    {NVRAMVarEnableClass2, 0x030, 8, 1},
    {NVRAMVarEnableAck0, 0x030, 9, 1},
    {NVRAMVarEnableFCTape, 0x030, 12, 1},
    {NVRAMVarEnableFCConfirm, kNowhere, 0, 1},
    {NVRAMVarEnableCRN, kNowhere, 0, 1},
    {NVRAMVarNoLogoOnLinkDown, kNowhere, 0, 1},
    {NVRAMVarResponseAccumulationTimer, kNowhere, 0, 0},
    {NVRAMVarInterruptDelayTimer, 0x028, 0, 16},
    {NVRAMVarEnableReadXfrRdy, 0x034, 0, 1},
    {NVRAMVarFcpRspPayload, 0x034, 4, 2},
    {NVRAMVarRecvOutOfOrderDataBit, 0x034, 6, 1},
    {NVRAMVarDataRate, 0x034, 13, 3},
    {NVRAMVarDisableBIOS, 0x100, 1, 1},
    {NVRAMVarDisableLUNs, kNowhere, 0, 1},
    {NVRAMVarEnableSelectableBoot, 0x100, 3, 1},
    {NVRAMVarDisableRISCCodeLoad, 0x100, 4, 1},
    {NVRAMVarSetCacheLineSize1, kNowhere, 0, 1},
    {NVRAMVarPCIParityDisable, kNowhere, 0, 1},
    {NVRAMVarEnableExtendedLogging, kNowhere, 0, 1},
    {NVRAMVarEnable64BitsAddressing, kNowhere, 0, 1},
    {NVRAMVarEnableLIPReset, kNowhere, 0, 1},
    {NVRAMVarEnableLIPFullLogin, 0x100, 10, 1},
    {NVRAMVarEnableTargetReset, 0x100, 11, 1},
    {NVRAMVarEnableDatabaseStorage, kNowhere, 0, 1},
    {NVRAMVarEnableCacheFlushRead, kNowhere, 0, 1},
    {NVRAMVarEnableDatabaseLoad, kNowhere, 0, 1},
    {NVRAMVarBootNodeName0, 0x114, 0, 8},
    {NVRAMVarBootNodeName1, 0x115, 0, 8},
    {NVRAMVarBootNodeName2, 0x116, 0, 8},
    {NVRAMVarBootNodeName3, 0x117, 0, 8},
    {NVRAMVarBootNodeName4, 0x118, 0, 8},
    {NVRAMVarBootNodeName5, 0x119, 0, 8},
    {NVRAMVarBootNodeName6, 0x11a, 0, 8},
    {NVRAMVarBootNodeName7, 0x11b, 0, 8},
    {NVRAMVarBootLUNNumber, 0x11c, 0, 16},
    {NVRAMVarResetDelay, 0x148, 0, 8},
    {NVRAMVarPortDownRetryCount, 0x154, 0, 16},
    {NVRAMVarMaximumLUNsPerTarget, 0x150, 0, 16},
    {NVRAMVarFcodeBootPortName0, kNowhere, 0, 8},
    {NVRAMVarFcodeBootPortName1, kNowhere, 0, 8},
    {NVRAMVarFcodeBootPortName2, kNowhere, 0, 8},
    {NVRAMVarFcodeBootPortName3, kNowhere, 0, 8},
    {NVRAMVarFcodeBootPortName4, kNowhere, 0, 8},
    {NVRAMVarFcodeBootPortName5, kNowhere, 0, 8},
    {NVRAMVarFcodeBootPortName6, kNowhere, 0, 8},
    {NVRAMVarFcodeBootPortName7, kNowhere, 0, 8},
    {NVRAMVarSelectiveLogin, 0x144, 0, 1},
    {NVRAMVarEnableAltBootDevice, 0x144, 1, 1},
    {NVRAMVarEnableBootOrderList, 0x144, 3, 1},
    {NVRAMVarEnableSelectiveLUN, 0x144, 5, 1},
    {NVRAMVarForceWorldLogin, 0x144, 7, 1},
    {NVRAMVarLinkDownTimeout, 0x156, 0, 16},
    {NVRAMVarAlt1BootPortName0, 0x120, 0, 8},
    {NVRAMVarAlt1BootPortName1, 0x121, 0, 8},
    {NVRAMVarAlt1BootPortName2, 0x122, 0, 8},
    {NVRAMVarAlt1BootPortName3, 0x123, 0, 8},
    {NVRAMVarAlt1BootPortName4, 0x124, 0, 8},
    {NVRAMVarAlt1BootPortName5, 0x125, 0, 8},
    {NVRAMVarAlt1BootPortName6, 0x126, 0, 8},
    {NVRAMVarAlt1BootPortName7, 0x127, 0, 8},
    {NVRAMVarAlt1BootLUNNumber, 0x128, 0, 16},
    {NVRAMVarAlt2BootPortName0, 0x12c, 0, 8},
    {NVRAMVarAlt2BootPortName1, 0x12d, 0, 8},
    {NVRAMVarAlt2BootPortName2, 0x12e, 0, 8},
    {NVRAMVarAlt2BootPortName3, 0x12f, 0, 8},
    {NVRAMVarAlt2BootPortName4, 0x130, 0, 8},
    {NVRAMVarAlt2BootPortName5, 0x131, 0, 8},
    {NVRAMVarAlt2BootPortName6, 0x132, 0, 8},
    {NVRAMVarAlt2BootPortName7, 0x133, 0, 8},
    {NVRAMVarAlt2BootLUNNumber, 0x134, 0, 16},
    {NVRAMVarAlt3BootPortName0, 0x138, 0, 8},
    {NVRAMVarAlt3BootPortName1, 0x139, 0, 8},
    {NVRAMVarAlt3BootPortName2, 0x13a, 0, 8},
    {NVRAMVarAlt3BootPortName3, 0x13b, 0, 8},
    {NVRAMVarAlt3BootPortName4, 0x13c, 0, 8},
    {NVRAMVarAlt3BootPortName5, 0x13d, 0, 8},
    {NVRAMVarAlt3BootPortName6, 0x13e, 0, 8},
    {NVRAMVarAlt3BootPortName7, 0x13f, 0, 8},
    {NVRAMVarAlt3BootLUNNumber, 0x140, 0, 16},
    {NVRAMVarSubSystemVendorID0, 0x1f8, 0, 16},
    {NVRAMVarSubSystemDeviceID0, 0x1fa, 0, 16},
    {NVRAMVarSubSystemVendorID1, 0x1f8, 0, 16},
    {NVRAMVarSubSystemDeviceID1, 0x1fa, 0, 16},
    {NVRAMVarCheckSum, 0x1fc, 0, 32},
    {NVRAMVarEnableFabricAssigWWPN, 0x02c, 6, 1},
    {NVRAMVarEnableFabricAssgBootLun, 0x19c, 0, 1},
    {NVRAMVarEnableDPort, 0x02c, 7, 1},
};

constexpr bool rows_sound() {
  if (std::size(kVarRows) != NVRAMVarEnd) return false;
  for (std::size_t i = 0; i < std::size(kVarRows); ++i) {
    const VarRow& r = kVarRows[i];
    // The accessors index by setting number without looking at the id, so two swapped rows would
    // silently address each other's bits. The width limit matches the mask table, whose last entry
    // is 32.
    if (static_cast<std::size_t>(r.id) != i || r.bit_len > 32) return false;
    // Tested before the range check below, which the marker value would fail.
    if (r.offset == kNowhere) continue;
    // The whole word must lie inside the image and the field inside the word.
    if (r.offset > MAX_NVRAM_SIZE_KXC24XX - 4 || r.bit_loc + r.bit_len > 32) return false;
  }
  return true;
}
static_assert(rows_sound(), "NVRAM variable rows out of order or outside the image");

// Field is a pointer to a member of VarRow, so one function cuts out each of the three columns.
template <typename Field>
constexpr std::array<std::uint32_t, NVRAMVarEnd> column(Field field) {
  std::array<std::uint32_t, NVRAMVarEnd> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = kVarRows[i].*field;
  return out;
}

constexpr std::array<std::uint32_t, 33> masks() {
  std::array<std::uint32_t, 33> out{};
  // Width 32 is set apart because shifting a 32-bit value by 32 is undefined. Width 3 gives 7 and
  // width 0 gives 0.
  for (std::size_t n = 0; n < out.size(); ++n) out[n] = n == 32 ? 0xffffffffu : (std::uint32_t{1} << n) - 1;
  return out;
}

// Needs nvar below NVRAMVarEnd, which both callers check first. For NVRAMVarDataRate a word of
// 0x6000 is shifted by 13 and masked with 7, giving 3.
std::uint32_t field_of(std::uint32_t word, std::uint32_t nvar) {
  return (word >> zv_nvram_bit_loc_24xx[nvar]) & zv_nvram_bitmask[zv_nvram_bit_len_24xx[nvar]];
}

// The identifier is kept as a text of at most four characters, so nothing
// after its end may survive in the image.
std::uint32_t id_text(std::uint32_t setto) {
  // 0x41004241 gives 0x00004241: the third byte from the bottom is zero, so the loop stops there
  // and the 0x41 above it is dropped.
  std::uint32_t word = 0;
  for (unsigned i = 0; i < 4; ++i) {
    const std::uint32_t byte = (setto >> (8 * i)) & 0xffu;
    if (byte == 0) break;
    word |= byte << (8 * i);
  }
  return word;
}

}  // namespace

// The extern declarations in the header give these four tables external linkage; constexpr alone
// would make them local to this source file.
constexpr std::array<std::uint32_t, NVRAMVarEnd> zv_nvram_offset_24xx = column(&VarRow::offset);
constexpr std::array<std::uint32_t, NVRAMVarEnd> zv_nvram_bit_loc_24xx = column(&VarRow::bit_loc);
constexpr std::array<std::uint32_t, NVRAMVarEnd> zv_nvram_bit_len_24xx = column(&VarRow::bit_len);
constexpr std::array<std::uint32_t, 33> zv_nvram_bitmask = masks();

// The number is taken as unsigned so that whatever a caller passes, negative
// values included, meets the range check before it indexes a table.
std::uint32_t zvfcapi_get_nvram_param(std::span<const std::uint8_t> nvram, std::uint32_t nvar) {
  if (nvar >= NVRAMVarEnd) return 0;
  const std::uint32_t offset = zv_nvram_offset_24xx[nvar];
  std::uint32_t word = 0;
  // The marker is tested before it can serve as an offset. A result of 0 may also be the stored
  // value, so callers cannot tell a failure from it.
  if (offset == ZV_NVRAM_NO_LOCATION || !zv::read_u32_le(nvram, offset, word)) return 0;
  // NVRAMVarId spans the whole word, so it comes back unchanged.
  return field_of(word, nvar);
}

std::uint32_t zvfcapi_set_nvram_param(std::span<std::uint8_t> nvram, std::uint32_t nvar, std::uint32_t setto) {
  if (nvar >= NVRAMVarEnd) return EXT_STATUS_INVALID_PARAM;
  const std::uint32_t offset = zv_nvram_offset_24xx[nvar];
  // Answered before the image is touched, so such a setting succeeds even on an empty span.
  if (offset == ZV_NVRAM_NO_LOCATION) return EXT_STATUS_OK;
  std::uint32_t word = 0;
  if (!zv::read_u32_le(nvram, offset, word)) return EXT_STATUS_INVALID_PARAM;
  // Compares the uncut setto, so a value too wide for its field does not match here and goes on to
  // be cut: 9 for a 3-bit field is stored as 1.
  if (field_of(word, nvar) == setto) return EXT_STATUS_OK;
  if (nvar == NVRAMVarId) {
    word = id_text(setto);
  } else {
    const std::uint32_t mask = zv_nvram_bitmask[zv_nvram_bit_len_24xx[nvar]];
    const std::uint32_t loc = zv_nvram_bit_loc_24xx[nvar];
    // Setting NVRAMVarDataRate to 2 in 0xffff clears 0xe000, leaving 0x1fff, and adds 0x4000 to
    // give 0x5fff.
    word = (word & ~(mask << loc)) | ((setto & mask) << loc);
  }
  if (!zv::write_le(nvram, offset, word)) return EXT_STATUS_INVALID_PARAM;
  return EXT_STATUS_OK;
}

namespace zv::fcdrv {

bool set_nvram_checksum(std::span<std::uint8_t> nvram) {
  const std::size_t words = nvram.size() / 4;
  if (words == 0) return false;
  std::uint32_t sum = 0;
  // Leaves out the last word, which holds the checksum, so its old value has no effect. A single
  // word gives a sum of 0 and is set to 0.
  for (std::size_t i = 0; i + 1 < words; ++i) {
    std::uint32_t word = 0;
    if (!zv::read_u32_le(nvram, 4 * i, word)) return false;
    sum += word;
  }
  // A sum of 0xfffffff0 stores 0x10. In an image of 512 bytes this is word 127 at 0x1fc, the place
  // of NVRAMVarCheckSum.
  return zv::write_le(nvram, 4 * (words - 1), static_cast<std::uint32_t>(0u - sum));
}

}  // namespace zv::fcdrv
