// A Gen2 port's stored DCBX configuration: the bits and bytes of its DCBX
// flash region, converted to and from the API record. The three models keep
// it at different places; every byte the record does not name passes
// through a write unchanged.
#include <algorithm>
#include <cstring>
#include <vector>

#include "dcbx.h"
#include "zv/export.h"
#include "zvutil.h"

namespace {

// Both levels are only handed to ISDM_TRACE; nothing in the control flow depends on them.
constexpr std::uint32_t kErrorLevel = 0x50;
constexpr std::uint32_t kInfoLevel = 0x400;

// Region bytes of the settings.
constexpr std::size_t kEnableByte = 32;           // bit 4 enabled, bits 5-6 pause type
// The 0x8242 keeps its three flags and its SAN share at places of its own; only the enable and
// pause byte is common to the three models.
constexpr std::size_t kOldFlagsByte = 78;         // 0x8242: willing, LAN to SAN, SAN to LAN
constexpr std::size_t kOldSanBandwidth = 86;      // 0x8242
constexpr std::size_t kFlagsByte = 338;           // willing, borrowing, TX mode, FCoE CoS
// With the reversed order entry 0 sits at byte 347, entry 3 at 344, entry 4 at 351 and entry 7 at
// 348.
constexpr std::size_t kGroupPercent = 344;        // 8 entries, reversed in fours
// First of four consecutive bytes, 380 to 383, reached as kCeeBytes + 0 to + 3 in the order given
// here.
constexpr std::size_t kCeeBytes = 380;            // FCoE, PFC, PFC classes, iSCSI
constexpr std::size_t kIeeeFcoe = 408;
constexpr std::size_t kIeeePfc = 409;
constexpr std::size_t kIeeeFlags = 412;           // ETS willing, PFC willing, recommend, enabled
// The bandwidth table fills bytes 392 to 399 and the TSA table 400 to 407, so neither can grow
// without running into its neighbour.
constexpr std::size_t kIeeeBandwidth = 392;       // 8 entries, reversed in fours
constexpr std::size_t kIeeeTsa = 400;             // 8 entries, reversed in fours
constexpr std::size_t kIeeeNumPfc = 512;
// The highest byte touched by this code. A setting placed beyond it needs a larger minimum size in
// read_region, because the converters do no bounds check of their own.
constexpr std::size_t kIeeeIscsi = 513;

// Entry i of an eight-entry table kept as two groups of four bytes, each
// group holding its entries in descending order.
std::size_t table_byte(std::size_t base, unsigned i) { return base + (i & ~3u) + (3 - (i & 3u)); }

// The nibble that holds the priority group of class of service c.
std::size_t cos_group_byte(unsigned c) { return c < 4 ? 373 - c / 2 : 379 - (c - 4) / 2; }
// The nibble that holds the IEEE traffic class of priority p.
std::size_t ieee_tc_byte(unsigned p) { return 391 - p / 2; }
// Even entries are the high nibble.
bool high_nibble(unsigned i) { return (i & 1u) == 0; }

// Gives 0 to 15, so a caller that uses the result as an index into eight entries must check it
// first.
std::uint8_t nibble(const std::uint8_t* b, std::size_t at, bool high) {
  return high ? static_cast<std::uint8_t>(b[at] >> 4) : static_cast<std::uint8_t>(b[at] & 0xF);
}

// The mask applies after the shift, so the result is 0 or 1 whatever the other bits of the byte
// hold.
std::uint8_t bit(const std::uint8_t* b, std::size_t at, unsigned n) { return (b[at] >> n) & 1u; }

// Tells the two models with the flags at byte 338 from the 0x8242. Only the 8442 has the CEE and
// IEEE settings as well, so both converters test for it separately.
bool is_new_layout(std::int32_t model) { return model == isdm::kModel8342 || model == isdm::kModel8442; }

// Changes the bits of mask (already shifted) to value and notes a change.
void put_bits(std::uint8_t* b, std::size_t at, std::uint8_t mask, std::uint8_t value, bool* changed) {
  // Bits outside the mask come from the old byte, and value bits outside it are dropped. With byte
  // 0x31, mask 0x60 and value 0x40 the result is 0x11 | 0x40 = 0x51.
  const std::uint8_t next = static_cast<std::uint8_t>((b[at] & ~mask) | (value & mask));
  // The flag is raised only on a real difference and is not lowered here, so one bool can run
  // through a whole series of puts and tell at the end whether any byte moved.
  if (next != b[at]) {
    b[at] = next;
    *changed = true;
  }
}
// Any nonzero flag sets the bit, so a caller's 2 or 0xFF counts as on.
void put_flag(std::uint8_t* b, std::size_t at, unsigned n, std::uint32_t flag, bool* changed) {
  put_bits(b, at, static_cast<std::uint8_t>(1u << n), static_cast<std::uint8_t>(flag != 0 ? 1u << n : 0), changed);
}
// Only the low eight bits are stored: a value of 300 would land as 44.
void put_byte(std::uint8_t* b, std::size_t at, std::uint32_t value, bool* changed) {
  put_bits(b, at, 0xFF, static_cast<std::uint8_t>(value), changed);
}
// The value is cut to four bits before the shift, so an oversized one cannot spill into the other
// nibble, which belongs to another entry.
void put_nibble(std::uint8_t* b, std::size_t at, bool high, std::uint32_t value, bool* changed) {
  const std::uint8_t v = static_cast<std::uint8_t>(value & 0xF);
  put_bits(b, at, high ? 0xF0 : 0x0F, static_cast<std::uint8_t>(high ? v << 4 : v), changed);
}

// A zeroed work copy of a region; its size comes from the flash layout
// table, so a failed allocation is an answer, not an exception.
class RegionBuffer {
 public:
  // The object owns the buffer, so each early return in the callers releases it. A pointer from
  // data() is dead once the object goes out of scope or assign runs again.
  ~RegionBuffer() { izvutil_Free(data_); }
  bool assign(std::uint32_t size) {
    // The previous buffer goes first, so a second assign does not leak it, but its contents are
    // lost even when the new allocation fails.
    izvutil_Free(data_);
    data_ = static_cast<std::uint8_t*>(izvutil_ZMalloc(size));
    // The size follows the pointer: after a failed allocation it is 0 and data() is null, so the
    // two do not disagree.
    size_ = data_ != nullptr ? size : 0;
    return data_ != nullptr;
  }
  std::uint8_t* data() { return data_; }
  std::uint32_t size() const { return size_; }

 private:
  std::uint8_t* data_ = nullptr;
  std::uint32_t size_ = 0;
};

// The region of the port, read whole; 0 or a status, with its trace lines.
SDMGT_STATUS read_region(SDMGT_HANDLE device, const char* caller, const char* short_caller,
                         RegionBuffer* region, std::uint32_t* code) {
  const auto dev = static_cast<std::int32_t>(device);
  std::uint32_t size = 0, begin = 0;
  // The lookup names the port's region and its size. The region code goes back through the
  // caller's pointer because the setter must write to the same region it read.
  SDMGT_STATUS rc = zvutil_GetDCBXPortRegion(device, code, &size, &begin);
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, kErrorLevel, "Exit: %s, Region lookup rc=0x%x\n", caller, rc);
    return rc;
  }
  // The record's places reach byte 513: a shorter region cannot hold it.
  if (size < isdm::kDcbxRegionMin) {
    ISDM_TRACE(dev, kErrorLevel, "%s() : dvGetFlashRegion(0x%x) failed - buf too small %u bytes\n", short_caller,
               *code, size);
    return SDMGT_BUFFER_TOO_SMALL;
  }
  if (!region->assign(size)) {
    ISDM_TRACE(dev, kErrorLevel, "Exit: %s, Cannot Allocate Buffer rc=0x%x\n", caller, SDMGT_OUT_OF_MEMORY);
    return SDMGT_OUT_OF_MEMORY;
  }
  // Fills the buffer with the whole region, not just the bytes known here, so that a later write
  // can return the rest as it was. On failure the buffer stays with the caller's RegionBuffer,
  // which frees it.
  rc = zvutil_GetFlashRegion(device, *code, size, region->data());
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, kErrorLevel, "zvutil_GetDCBXFlashConfig() : zvutil_GetFlashRegion(0x%x) failed with error %u\n",
               *code, rc);
    return rc;
  }
  return SDMGT_NONE;
}

// The SAN share as stored and the LAN share it leaves. A stored share above
// 100 is no share: both stay as the caller passed them, and the trace says
// the region holds invalid data, where 100 minus it would wrap to billions.
void take_shares(std::int32_t dev, std::uint8_t san, ISCSI_DCBX_PORT_CONFIG* c) {
  if (san > 100) {
    ISDM_TRACE(dev, kErrorLevel, "dvGetDCBXConfig() : invalid data, stored SAN bandwidth %u%% is above 100\n",
               static_cast<unsigned>(san));
    return;
  }
  // Only the SAN share is stored and the LAN share is its complement: a stored 60 gives 60 and 40,
  // a stored 100 leaves the LAN 0.
  c->SAN_Bandwidth_Percentage = san;
  c->LAN_Bandwidth_Percentage = 100u - san;
}

}  // namespace

namespace isdm {

// Fills only what the model stores; other fields keep what the caller put there, so a caller that
// wants zeros must clear the record first. The region must have passed the size check in
// read_region, since b is indexed without a length.
void dcbx_read_config(SDMGT_HANDLE device, std::int32_t model, const std::uint8_t* b, ISCSI_DCBX_PORT_CONFIG* c) {
  const auto dev = static_cast<std::int32_t>(device);
  c->IsDCBXEnabled = bit(b, kEnableByte, 4);
  // A byte of 0x50 has bit 4 set, so DCBX is enabled, and (0x50 >> 5) & 3 gives pause type 2.
  c->Port_Pause_Type = (b[kEnableByte] >> 5) & 3u;
  // A fixed value, not read from the region; dcbx_write_config does not store it either, so a
  // caller's change to it has no effect on flash.
  c->SAN_Priority_CoS = 3;
  if (model == isdm::kModel8242) {
    c->IsWilling = bit(b, kOldFlagsByte, 0);
    c->LAN_BW_to_SAN = bit(b, kOldFlagsByte, 1);
    c->SAN_BW_to_LAN = bit(b, kOldFlagsByte, 2);
    // No TX mode is read for this model, so the record gets a definite 0 instead of a leftover.
    c->PriorityTXMode = 0;
    take_shares(dev, b[kOldSanBandwidth], c);
    return;
  }
  // A model that is neither old nor new layout ends with just the enable bit, the pause type and
  // the fixed CoS filled in.
  if (!is_new_layout(model)) return;
  c->IsWilling = bit(b, kFlagsByte, 0);
  c->LAN_BW_to_SAN = bit(b, kFlagsByte, 1);
  c->SAN_BW_to_LAN = bit(b, kFlagsByte, 2);
  c->PriorityTXMode = bit(b, kFlagsByte, 3);
  // Three bits give 0 to 7, which is why the value can index groups below without a check.
  c->FCoE_Priority_CoS = (b[kFlagsByte] >> 4) & 7u;
  // The table order is undone here, so GroupPercentages[5] comes from byte 344 + 4 + 2 = 350.
  for (unsigned i = 0; i < 8; ++i) c->GroupPercentages[i] = b[table_byte(kGroupPercent, i)];
  std::uint8_t groups[8];
  for (unsigned cos = 0; cos < 8; ++cos) {
    // Classes 0 and 1 share byte 373, 2 and 3 byte 372, 4 and 5 byte 379, 6 and 7 byte 378. The
    // map is traced and used for the shares but has no field in the record.
    groups[cos] = nibble(b, cos_group_byte(cos), high_nibble(cos));
    ISDM_TRACE(dev, kInfoLevel, "dvGetDCBXConfig() COSPriorityGroup[%u]=%u\n", cos, groups[cos]);
  }
  // The SAN share is not stored as such here: it is the percentage of the group that the FCoE
  // class belongs to. For CoS 3 the low nibble of byte 372 names the group; if that is 1, the
  // share is GroupPercentages[1], from byte 346.
  const std::uint8_t group = groups[c->FCoE_Priority_CoS];
  // The nibble can hold up to 15 but there are eight percentages. For 8 to 15 the lookup is
  // skipped and both shares stay as the caller passed them.
  if (group <= 7) take_shares(dev, c->GroupPercentages[group], c);
  // The 8342 ends here, its CEE and IEEE fields untouched.
  if (model != isdm::kModel8442) return;
  c->CEEFCoEEnabledMask = b[kCeeBytes];
  c->CEEPFCEnabledMask = b[kCeeBytes + 1];
  c->CEENumTCPFCs = b[kCeeBytes + 2];
  c->CEEiSCSIEnabledMask = b[kCeeBytes + 3];
  c->ETSConfigWilling = bit(b, kIeeeFlags, 0);
  c->PFCConfigWilling = bit(b, kIeeeFlags, 1);
  c->MakeRecommendation = bit(b, kIeeeFlags, 2);
  c->IsIEEEDCBXEnabled = bit(b, kIeeeFlags, 3);
  c->IEEEFCoEEnabledMask = b[kIeeeFcoe];
  c->IEEEPFCEnabledMask = b[kIeeePfc];
  c->IEEENumTCPFCs = b[kIeeeNumPfc];
  c->IEEEiSCSIEnabledMask = b[kIeeeIscsi];
  // Two priorities share a byte, counting down from 391: priority 5 is the low nibble of byte 389.
  for (unsigned p = 0; p < 8; ++p) c->IEEEPriorityTC[p] = nibble(b, ieee_tc_byte(p), high_nibble(p));
  for (unsigned t = 0; t < 8; ++t) {
    // Both tables use the same order, so class 4 has its bandwidth at byte 399 and its TSA at byte
    // 407.
    c->IEEETCBandwidth[t] = b[table_byte(kIeeeBandwidth, t)];
    c->IEEETCTSA[t] = b[table_byte(kIeeeTsa, t)];
  }
  ISDM_TRACE(dev, kInfoLevel,
             "CEE DCBx - FCoE Enabled Bit Mask=0x%.2x; PFC Enabled Bit Mask=0x%.2x; Num TC PFCs=%d; iSCSI Enabled Bit "
             "Mask=0x%.2x\n",
             c->CEEFCoEEnabledMask, c->CEEPFCEnabledMask, static_cast<int>(c->CEENumTCPFCs), c->CEEiSCSIEnabledMask);
  ISDM_TRACE(dev, kInfoLevel, "IEEE DCBx Enabled=%d; Make Recommend=%d; PFC ConfigWilling=%d; ETS Config Willing=%d\n",
             c->IsIEEEDCBXEnabled, c->MakeRecommendation, c->PFCConfigWilling, c->ETSConfigWilling);
  ISDM_TRACE(dev, kInfoLevel,
             "IEEE DCBx - FCoE Enabled Bit Mask=0x%.2x; PFC Enabled Bit Mask=0x%.2x; Num TC PFCs=%d; iSCSI Enabled "
             "Bit Mask=0x%.2x\n",
             c->IEEEFCoEEnabledMask, c->IEEEPFCEnabledMask, static_cast<int>(c->IEEENumTCPFCs),
             c->IEEEiSCSIEnabledMask);
  for (int p = 0; p < 8; ++p)
    ISDM_TRACE(dev, kInfoLevel, "IEEE Traffic Class for Priority %d=%d\n", p, c->IEEEPriorityTC[p]);
  for (int t = 0; t < 8; ++t)
    ISDM_TRACE(dev, kInfoLevel, "IEEE Traffic Class %d: Bandwidth=%d; TSA Assignment=%d\n", t, c->IEEETCBandwidth[t],
               c->IEEETCTSA[t]);
}

// Mirrors dcbx_read_config place by place, so a change to one needs the same change in the other.
// It works on the region copy in memory and returns whether any byte differs; the flash itself is
// written by zvutil_SetDCBXFlashConfig.
bool dcbx_write_config(std::int32_t model, const ISCSI_DCBX_PORT_CONFIG& c, std::uint8_t* b) {
  bool changed = false;
  put_flag(b, kEnableByte, 4, c.IsDCBXEnabled, &changed);
  // The value is cut to two bits before the shift, so a pause type of 6 is stored as 2, that is
  // 0x40.
  put_bits(b, kEnableByte, 0x60, static_cast<std::uint8_t>((c.Port_Pause_Type & 3u) << 5), &changed);
  if (model == isdm::kModel8242) {
    put_flag(b, kOldFlagsByte, 0, c.IsWilling, &changed);
    put_flag(b, kOldFlagsByte, 1, c.LAN_BW_to_SAN, &changed);
    put_flag(b, kOldFlagsByte, 2, c.SAN_BW_to_LAN, &changed);
    // The LAN share is not written, because reading derives it from this byte.
    put_byte(b, kOldSanBandwidth, c.SAN_Bandwidth_Percentage, &changed);
    return changed;
  }
  // From here on the SAN and LAN shares in the record are ignored: on the new layout they follow
  // from the group percentages, so a caller changes them through GroupPercentages.
  if (!is_new_layout(model)) return changed;
  put_flag(b, kFlagsByte, 0, c.IsWilling, &changed);
  put_flag(b, kFlagsByte, 1, c.LAN_BW_to_SAN, &changed);
  put_flag(b, kFlagsByte, 2, c.SAN_BW_to_LAN, &changed);
  // Keeps bit 0 of the mode only, where put_flag would take any nonzero value as 1.
  put_bits(b, kFlagsByte, 0x08, static_cast<std::uint8_t>((c.PriorityTXMode & 1u) << 3), &changed);
  // CoS 5 becomes 0x50; the mask leaves the four flags in the low bits and bit 7 as they are.
  put_bits(b, kFlagsByte, 0x70, static_cast<std::uint8_t>((c.FCoE_Priority_CoS & 7u) << 4), &changed);
  for (unsigned i = 0; i < 8; ++i) put_byte(b, table_byte(kGroupPercent, i), c.GroupPercentages[i], &changed);
  if (model != isdm::kModel8442) return changed;
  put_byte(b, kCeeBytes, c.CEEFCoEEnabledMask, &changed);
  put_byte(b, kCeeBytes + 1, c.CEEPFCEnabledMask, &changed);
  put_byte(b, kCeeBytes + 2, c.CEENumTCPFCs, &changed);
  put_byte(b, kCeeBytes + 3, c.CEEiSCSIEnabledMask, &changed);
  put_flag(b, kIeeeFlags, 0, c.ETSConfigWilling, &changed);
  put_flag(b, kIeeeFlags, 1, c.PFCConfigWilling, &changed);
  put_flag(b, kIeeeFlags, 2, c.MakeRecommendation, &changed);
  put_flag(b, kIeeeFlags, 3, c.IsIEEEDCBXEnabled, &changed);
  put_byte(b, kIeeeFcoe, c.IEEEFCoEEnabledMask, &changed);
  put_byte(b, kIeeePfc, c.IEEEPFCEnabledMask, &changed);
  put_byte(b, kIeeeNumPfc, c.IEEENumTCPFCs, &changed);
  put_byte(b, kIeeeIscsi, c.IEEEiSCSIEnabledMask, &changed);
  // Each pass changes half a byte, so the priority that shares it keeps its class until its own
  // turn.
  for (unsigned p = 0; p < 8; ++p) put_nibble(b, ieee_tc_byte(p), high_nibble(p), c.IEEEPriorityTC[p], &changed);
  for (unsigned t = 0; t < 8; ++t) {
    put_byte(b, table_byte(kIeeeBandwidth, t), c.IEEETCBandwidth[t], &changed);
    put_byte(b, table_byte(kIeeeTsa, t), c.IEEETCTSA[t], &changed);
  }
  return changed;
}

}  // namespace isdm

ZV_API SDMGT_STATUS zvutil_GetDCBXFlashConfig(SDMGT_HANDLE device, ISCSI_DCBX_PORT_CONFIG* config) {
  // The index must be checked before globalDevice is read with it. This exit leaves no trace line,
  // unlike the ones below.
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  const auto dev = static_cast<std::int32_t>(device);
  const std::int32_t model = globalDevice[device].hbaModel;
  if (zvutil_IsiSCSIGen2ChipSupported(model) == 0) {
    ISDM_TRACE(dev, kErrorLevel, "Exit: zvutil_GetDCBXFlashConfig, rc=0x%x\n", SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
    return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  }
  if (config == nullptr) {
    ISDM_TRACE(dev, kErrorLevel, "Exit: zvutil_GetDCBXFlashConfig, Null Input Buffer rc=0x%x\n",
               SDMGT_INVALID_PARAMETER);
    return SDMGT_INVALID_PARAMETER;
  }
  RegionBuffer region;
  std::uint32_t code = 0;
  SDMGT_STATUS rc = read_region(device, "zvutil_GetDCBXFlashConfig", "dvGetDCBXConfig", &region, &code);
  if (rc != SDMGT_NONE) return rc;
  // The record is touched only after the region was read whole, so on any earlier error the
  // caller's data is unchanged.
  isdm::dcbx_read_config(device, model, region.data(), config);
  ISDM_TRACE(dev, kInfoLevel, "Exit: zvutil_GetDCBXFlashConfig, rc=0x%x\n", SDMGT_NONE);
  return SDMGT_NONE;
}

// Reads the region, changes the named bits in memory and writes the whole region back. Nothing
// reaches the flash until every check and the read have succeeded.
ZV_API SDMGT_STATUS zvutil_SetDCBXFlashConfig(SDMGT_HANDLE device, const ISCSI_DCBX_PORT_CONFIG* config) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  const auto dev = static_cast<std::int32_t>(device);
  const std::int32_t model = globalDevice[device].hbaModel;
  if (zvutil_IsiSCSIGen2ChipSupported(model) == 0) {
    ISDM_TRACE(dev, kErrorLevel, "Exit: zvutil_SetDCBXFlashConfig, rc=0x%x\n", SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
    return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  }
  if (config == nullptr) {
    ISDM_TRACE(dev, kErrorLevel, "Exit: zvutil_SetDCBXFlashConfig, Null Input Buffer rc=0x%x\n",
               SDMGT_INVALID_PARAMETER);
    return SDMGT_INVALID_PARAMETER;
  }
  if (model == isdm::kModel8242) {
    // The sum is taken in 64 bits because a 32-bit one could wrap into a valid total: 0xFFFFFFFF +
    // 101 would come out as 100.
    const std::uint64_t total =
        static_cast<std::uint64_t>(config->LAN_Bandwidth_Percentage) + config->SAN_Bandwidth_Percentage;
    // Both shares at zero is accepted as well as a full 100. The stored byte is then 0, which a
    // later read reports as SAN 0 and LAN 100.
    if (total != 100 && total != 0) {
      ISDM_TRACE(dev, kErrorLevel, "Exit: zvutil_SetDCBXFlashConfig, Invalid Input Data BW Total, rc=0x%x\n",
                 SDMGT_INVALID_PARAMETER);
      return SDMGT_INVALID_PARAMETER;
    }
  }
  RegionBuffer region;
  std::uint32_t code = 0;
  SDMGT_STATUS rc = read_region(device, "zvutil_SetDCBXFlashConfig", "dvSetDCBXConfig", &region, &code);
  if (rc != SDMGT_NONE) return rc;
  // A record that matches the region already counts as success without a flash write.
  if (!isdm::dcbx_write_config(model, *config, region.data())) return SDMGT_NONE;
  const std::uint32_t size = region.size();
  // Code and size are those of the read, so the bytes go back to the region they came from at full
  // length.
  rc = zvutil_setFlashRegion(device, code, size, region.data());
  if (rc == SDMGT_NONE) return SDMGT_NONE;
  // The 0x8242 reports every write failure as SDMGT_FAILED and does not trace the real status; the
  // other models pass the status on.
  if (model == isdm::kModel8242) {
    ISDM_TRACE(dev, kErrorLevel, "dvSetDCBXConfig: Error Writing DCBX Region( x%X, %ubytes  ) failed with error %u\n",
               code, size, SDMGT_FAILED);
    return SDMGT_FAILED;
  }
  ISDM_TRACE(dev, kErrorLevel,
             "dvSetDCBXConfig: zv_k7x_write_flash_region( x%X, %ubytes  ) failed with error %u\n", code, size, rc);
  return rc;
}

ZV_API SDMGT_STATUS zvutil_GetBandwidthConfig(SDMGT_HANDLE device, DCBX_BANDWIDTH_CONFIG* summary) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  const auto dev = static_cast<std::int32_t>(device);
  const std::int32_t model = globalDevice[device].hbaModel;
  if (zvutil_IsiSCSIGen2ChipSupported(model) == 0) {
    ISDM_TRACE(dev, kErrorLevel, "Exit: zvutil_GetBandwidthConfig, rc=0x%x\n", SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL);
    return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  }
  if (summary == nullptr) {
    ISDM_TRACE(dev, kErrorLevel, "Exit: zvutil_GetBandwidthConfig, Null Input Buffer rc=0x%x\n",
               SDMGT_INVALID_PARAMETER);
    return SDMGT_INVALID_PARAMETER;
  }
  // Cleared before the read, so when that fails the caller gets an all-zero summary along with the
  // status.
  std::memset(summary, 0, sizeof *summary);
  // Starts from zero because the read leaves some fields alone: a share that could not be derived
  // then shows as 0, not as stack contents.
  ISCSI_DCBX_PORT_CONFIG c{};
  SDMGT_STATUS rc = zvutil_GetDCBXFlashConfig(device, &c);
  if (rc == SDMGT_NONE) {
    summary->IsStrictPriority = c.PriorityTXMode != 0 ? 1 : 0;
    summary->SANBandwidth = static_cast<std::uint8_t>(c.SAN_Bandwidth_Percentage);
    summary->LANToSAN = c.LAN_BW_to_SAN;
    // The new layout stores its storage class with the FCoE setting; for the others it is the
    // fixed 3 that dcbx_read_config supplies.
    summary->StorageCoS = static_cast<std::uint8_t>(is_new_layout(model) ? c.FCoE_Priority_CoS : c.SAN_Priority_CoS);
    summary->LANBandwidth = static_cast<std::uint8_t>(c.LAN_Bandwidth_Percentage);
    summary->SANToLAN = c.SAN_BW_to_LAN;
  }
  ISDM_TRACE(dev, kInfoLevel, "Exit: zvutil_GetBandwidthConfig\n");
  return rc;
}
