// The discovered-device wrappers and the port database built from the
// driver's summary. The summary's counts are the driver's word only: the
// entries read are those its fixed-size response buffer holds.
#include "fabric/zv_api_disc.h"

#include <algorithm>
#include <cstring>

#include "zv/bytes.h"
#include "channel/zv_api_call.h"
#include "debug/zv_dbg.h"

// FC-AL orders the valid AL_PA values by loop ID.
const std::uint8_t zv_alpa_table[ZV_MAX_LOOP_ID + 1] = {
    0xEF, 0xE8, 0xE4, 0xE2, 0xE1, 0xE0, 0xDC, 0xDA, 0xD9, 0xD6, 0xD5, 0xD4, 0xD3, 0xD2, 0xD1, 0xCE, 0xCD, 0xCC, 0xCB,
    0xCA, 0xC9, 0xC7, 0xC6, 0xC5, 0xC3, 0xBC, 0xBA, 0xB9, 0xB6, 0xB5, 0xB4, 0xB3, 0xB2, 0xB1, 0xAE, 0xAD, 0xAC, 0xAB,
    0xAA, 0xA9, 0xA7, 0xA6, 0xA5, 0xA3, 0x9F, 0x9E, 0x9D, 0x9B, 0x98, 0x97, 0x90, 0x8F, 0x88, 0x84, 0x82, 0x81, 0x80,
    0x7C, 0x7A, 0x79, 0x76, 0x75, 0x74, 0x73, 0x72, 0x71, 0x6E, 0x6D, 0x6C, 0x6B, 0x6A, 0x69, 0x67, 0x66, 0x65, 0x63,
    0x5C, 0x5A, 0x59, 0x56, 0x55, 0x54, 0x53, 0x52, 0x51, 0x4E, 0x4D, 0x4C, 0x4B, 0x4A, 0x49, 0x47, 0x46, 0x45, 0x43,
    0x3C, 0x3A, 0x39, 0x36, 0x35, 0x34, 0x33, 0x32, 0x31, 0x2E, 0x2D, 0x2C, 0x2B, 0x2A, 0x29, 0x27, 0x26, 0x25, 0x23,
    0x1F, 0x1E, 0x1D, 0x1B, 0x18, 0x17, 0x10, 0x0F, 0x08, 0x04, 0x02, 0x01, 0x00};

namespace {

using zv::fcdrv::AnswerOn;
using zv::fcdrv::DriverCall;
using zv::fcdrv::WrapperTexts;

// The texts cover a failed allocation, a failed call with the base its status is printed in, and
// the exit. Both index queries print a failed status in hex, the summary in decimal.
const WrapperTexts kDiscPortTexts = {"): disc_port_cb alloc failed.", "): disc port vmkMgmt failed. status=",
                                     ZV_HEX_NUM, "): exiting, status="};
const WrapperTexts kDiscTgtTexts = {"): disc_tgt_cb alloc failed.", "): disc target vmkMgmt failed. status=",
                                    ZV_HEX_NUM, "): exiting, status="};
const WrapperTexts kSummaryTexts = {"): port_sum alloc failed.", "): get port summary failed, status=", ZV_DEC_NUM,
                                    "): exiting. status="};

}  // namespace

namespace zv::fcdrv {

// Changes only the last address byte, and only while all three are zero, so an address the driver
// supplied is kept and a second call does no harm.
void complete_loop_address(std::uint8_t* id, std::uint16_t type, std::uint16_t loop_id) {
  // The range test also guards the table lookup, which has entries for 0 to 126 only.
  if ((type & EXT_DEF_FABRIC_DEV) != 0 || loop_id > ZV_MAX_LOOP_ID) return;
  if (id[0] != 0 || id[1] != 0 || id[2] != 0) return;
  // Loop ID 0 gives 0xEF and loop ID 1 gives 0xE8; loop ID 126 maps to 0x00, so its address stays
  // all zero.
  id[2] = zv_alpa_table[loop_id];
}

SDMGT_STATUS fill_port_database(const zv_get_port_summary_data& summary, DEVICEINFO* info, std::uint32_t size_bytes) {
  // DEVICEINFO already contains one entry, hence the 1; room for two and a half more gives a
  // capacity of 3. A size_bytes below sizeof(DEVICEINFO) would wrap the unsigned subtraction into
  // a huge capacity.
  const std::uint32_t capacity = 1 + (size_bytes - sizeof(DEVICEINFO)) / sizeof(DEVICEINFOENTRY);
  // A claim of 2000 devices becomes 1598, the whole 164-byte records the buffer holds.
  const std::uint32_t total =
      std::min<std::uint32_t>(summary.TotalDevices, static_cast<std::uint32_t>(ZV_PORT_SUMMARY_MAX_ENTRIES));
  // This is the count before the caller's capacity is applied, so after SDMGT_BUFFER_TOO_SMALL it
  // tells how many entries are needed.
  info->TotalDevices = total;
  info->ReturnListEntryCount = 0;
  const std::span<const std::uint8_t> list(summary.response_buffer);
  // The caller sized the list for its entries; they follow the declared one
  // by address.
  auto* out = reinterpret_cast<std::uint8_t*>(info) + offsetof(DEVICEINFO, EntryList);
  // ReturnListEntryCount is both the result and the index of the next slot to write, so it must
  // start at zero and grow only after a slot is stored.
  for (std::uint32_t i = 0; i < total && info->ReturnListEntryCount < capacity; ++i) {
    const std::span<const std::uint8_t> raw =
        zv::sub(list, std::size_t{i} * sizeof(EXT_DEVICEDATAENTRY), sizeof(EXT_DEVICEDATAENTRY));
    // A shorter slice would make the copy below read past its end.
    if (raw.size() != sizeof(EXT_DEVICEDATAENTRY)) break;
    EXT_DEVICEDATAENTRY d;
    std::memcpy(&d, raw.data(), sizeof d);
    // Fields this call does not name keep what the caller had in them.
    std::uint8_t* slot = out + std::size_t{info->ReturnListEntryCount} * sizeof(DEVICEINFOENTRY);
    DEVICEINFOENTRY e;
    // The slot is reached by byte address, so the entry is edited in a local copy and written back
    // whole; without this load the write back would overwrite the unnamed fields with
    // indeterminate bytes.
    std::memcpy(&e, slot, sizeof e);
    e.DeviceFlags = d.DeviceFlags;
    std::memcpy(e.NodeWWN, d.NodeWWN, sizeof e.NodeWWN);
    std::memcpy(e.PortWWN, d.PortWWN, sizeof e.PortWWN);
    std::memcpy(e.PortID, d.PortID, sizeof e.PortID);
    e.LoopID = d.LoopID;
    e.BaseLunNumber = d.BaseLunNumber;
    e.ControlFlags = d.ControlFlags;
    // Must follow the three copies it reads. ControlFlags serves as the device type here, so its
    // 0x08 bit marks a fabric device.
    complete_loop_address(e.PortID, e.ControlFlags, e.LoopID);
    e.TargetAddress.BusNumber = d.TargetAddress.Bus;
    e.TargetAddress.TargetID = d.TargetAddress.Target;
    e.TargetAddress.LUN = d.TargetAddress.Lun;
    std::memcpy(slot, &e, sizeof e);
    ++info->ReturnListEntryCount;
  }
  // An empty summary returns SDMGT_NONE, since zero entries are not fewer than zero.
  return info->ReturnListEntryCount < total ? SDMGT_BUFFER_TOO_SMALL : SDMGT_NONE;
}

}  // namespace zv::fcdrv

namespace {

// Both index queries: the index asked for, the device's record copied out
// with its loop address completed. Record holds Data at `member`.
template <typename Record, typename Data>
std::uint32_t query_index(const char* func, const WrapperTexts& texts, const zv_priv_db* pdb, std::uint16_t index,
                          Data* out, Data Record::*member) {
  DriverCall call(func, pdb);
  if (out == nullptr) return call.refuse(EXT_STATUS_INVALID_PARAM, "): no buffer.");
  return call.run<Record>(
      texts, [&](Record& r) { r.inst = index; },
      [&](const Record& r) {
        *out = r.*member;
        // Byte 0 of the four-byte id is unused, so the address starts at id + 1. The completion
        // works on the caller's copy, as the driver's record is const here.
        zv::fcdrv::complete_loop_address(out->id + 1, out->type, out->loop_id);
      },
      AnswerOn::ok_or_residue);
}

}  // namespace

std::uint32_t zvfcapi_query_discport(const zv_priv_db* pdb, std::uint16_t disc_port_idx,
                                     zv_disc_port_op_data* pdisc_port) {
  // The member pointer fixes both template types and tells query_index which field to copy out.
  return query_index("zvfcapi_query_discport", kDiscPortTexts, pdb, disc_port_idx, pdisc_port,
                     &zv_disc_port_op_cb::disc_port);
}

std::uint32_t zvfcapi_query_disctgt(const zv_priv_db* pdb, std::uint16_t disc_tgt_id,
                                    zv_disc_target_op_data* pdisc_tgt) {
  // The target record keeps loop_id at offset 32, the port record at 30; the shared template reads
  // it by name, so both layouts work.
  return query_index("zvfcapi_query_disctgt", kDiscTgtTexts, pdb, disc_tgt_id, pdisc_tgt,
                     &zv_disc_target_op_cb::disc_target);
}

std::uint32_t zvfcapi_get_port_summary(const zv_priv_db* pdb, const std::uint16_t* pdb_type,
                                       const PortSummaryTaker& take) {
  (void)pdb_type;
  DriverCall call("zvfcapi_get_port_summary", pdb);
  // Calling an empty std::function would throw, so it is refused before the driver is asked.
  if (!take) return call.refuse(EXT_STATUS_INVALID_PARAM, "): no buffer.");
  // take receives a reference to the call's record, so it should copy whatever it needs before it
  // returns.
  return call.run<zv_get_port_summary_cb>(kSummaryTexts, zv::fcdrv::no_request,
                                          [&](const zv_get_port_summary_cb& r) { take(r.get_port_summary); });
}
