// The call wrappers of the low-level iSCSI driver library: one per entry
// point, each passing its arguments on unchanged after the gates that decide
// whether the library may be asked (the library's own feature bit, the
// adapter generation, the API's feature word), with entry and exit lines.
#include <cstdio>
#include <cstring>

#include "ildapi.h"
#include "osd.h"
#include "zv/export.h"
#include "zvutil.h"

namespace {

// Passes calls through g_DRVAPILIB_ptrs to the driver library, after tests that may answer in its
// place. The plain wrappers describe themselves in a constant Gate and hand it to call; those with
// a generation test, another order of steps or a refusal answer of their own spell the steps out.
// The gates read state that IFILDInit sets up: the library status, the slot table and the feature
// masks. Without an open library, a call that passes its gates ends as kNotSupported. A refusal
// may be an error or success with a zeroed record, so look at the wrapper before relying on
// either.
constexpr SDMGT_STATUS kNotSupported = isdm::kIldNotSupported;
constexpr SDMGT_STATUS kNullArgument = isdm::kIldNullArgument;

// device ties a trace line to the port's handle through SDfprintf; none writes it through
// SDfprintfND, without a handle.
enum class Trace { device, none };

// Constant description of one wrapper, built by the GATE macro and read by the shared helpers for
// the trace, the bit test and the slot lookup.
struct Gate {
  const char* name;  // the wrapper's name
  int slot;
  std::uint32_t bit;  // 0: no driver bit gate
  int blanks;         // blanks after "rc=0x%x," in the refusal line
  Trace trace;
};

// The finished text goes out as the argument of %s, so a percent sign in it is not taken for a
// conversion.
void line(const Gate& g, std::uint32_t handle, std::uint32_t level, const char* text) {
  if (g.trace == Trace::device)
    SDfprintf(static_cast<std::int32_t>(handle), __FILE__, __LINE__, level, "%s", text);
  else
    SDfprintfND(__FILE__, __LINE__, level, "%s", text);
}

void enter(const Gate& g, std::uint32_t handle) {
  char text[160];
  std::snprintf(text, sizeof text, "Enter: %s() \n", g.name);
  line(g, handle, 4, text);
}

void leave(const Gate& g, std::uint32_t handle, SDMGT_STATUS rc) {
  char text[160];
  std::snprintf(text, sizeof text, "Exit: %s() rc=0x%x\n", g.name, rc);
  line(g, handle, 1024, text);
}

// The library's own feature bit: only while it wants its masks obeyed.
bool bit_refused(const Gate& g) {
  // A zero bit in the Gate, an inactive mask or a set feature bit lets the call pass. With bit 0x4
  // and DriverSupported1 at 0x3 the AND is 0, and an active mask refuses.
  return g.bit != 0 && g_DriverMaskActive == 1 && (g_DRVAPIFeatures.DriverSupported1 & g.bit) == 0;
}

// The format already holds one blank after the comma, so a blanks value of 1 adds nothing and 2
// adds a second. The line carries no handle, even for wrappers with Trace::device.
void refusal_line(const Gate& g, SDMGT_STATUS rc) {
  SDfprintfND(__FILE__, __LINE__, 1024, "Exit: %s() rc=0x%x,%s Not Supported Feature, mask=0x%x\n", g.name, rc,
              g.blanks == 1 ? "" : " ", g_DRVAPIFeatures.DriverSupported1);
}

// Follows the Gate's trace style, unlike refusal_line. rc may be SDMGT_NONE here, as some
// switched-off reads are answered with an empty record.
void disabled_line(const Gate& g, std::uint32_t handle, SDMGT_STATUS rc) {
  char text[160];
  std::snprintf(text, sizeof text, "Exit: %s() **DISABLED** rc=0x%x\n", g.name, rc);
  line(g, handle, 1024, text);
}

template <typename Fn>
Fn entry(const Gate& g) {
  // Null when the library is not open or the symbol was not found; callers then keep
  // kNotSupported. Fn has to be the function type that belongs to the slot, since the cast checks
  // nothing.
  return g_DRVAPILibInitStatus == 1 ? reinterpret_cast<Fn>(g_DRVAPILIB_ptrs[g.slot]) : nullptr;
}

// The common wrapper: entry line, driver bit gate, the call, exit line.
template <typename Fn, typename... Args>
SDMGT_STATUS call(const Gate& g, std::uint32_t handle, Args... args) {
  // handle serves the trace alone. The library receives args, which is why wrappers name the
  // handle twice when the entry point takes it too.
  enter(g, handle);
  if (bit_refused(g)) {
    refusal_line(g, kNotSupported);
    return kNotSupported;
  }
  SDMGT_STATUS rc = kNotSupported;
  // Pointers reach the library as the caller gave them, null included; no test is made on them
  // here.
  if (Fn fn = entry<Fn>(g)) rc = static_cast<SDMGT_STATUS>(fn(args...));
  leave(g, handle, rc);
  return rc;
}

// The generation gate: a port that carries the handle and is of the wrong
// chip class is refused; a handle no port carries passes.
bool model_refused(const char* text, std::uint32_t handle, bool gen2_only) {
  // The lookup reports through found, where 0 means that a port carries the handle. Starting at 1
  // keeps an unset result on the passing side.
  std::uint32_t found = 1;
  const std::int32_t gen2 = UtilIsiSCSIGen2ILDChipSupported(handle, &found);
  if (found != 0) return false;
  // With gen2_only set, a zero gen2 is refused; without it, a nonzero one is. For a Gen2 port
  // IFILDHBAGetSysInfo therefore goes on and IFILDGetFWSysInfo stops.
  if (gen2_only ? gen2 != 0 : gen2 == 0) return false;
  std::int32_t model = 0;
  UtilGetModelFromILDDevice(&model, handle);
  // text is itself the format, so it has to hold exactly two %x conversions: the model, then
  // found, which is 0 at this point.
  SDfprintfND(__FILE__, __LINE__, 1024, text, static_cast<unsigned>(model), found);
  return true;
}

// The calls the API's feature word switches off answer as disabled.
bool events_disabled() {
  // A set bit means enabled, so a feature word of zero switches these calls off.
  return (g_ISDApiFeatures.FeatureMask1 & RARADAD_FEATURE_M1_DRVAPI_EVENTS_AND_DUMPS) == 0;
}

// One token gives both name and slot: GATE(ILDGetACB, ...) yields the name IFILDGetACB and the
// slot kSlot_ILDGetACB, so the two cannot drift apart. The macro declares g in the wrapper's scope
// and may appear once in it.
#define GATE(wrapper, bit, blanks, trace) \
  static constexpr Gate g{"IF" #wrapper, ildif::kSlot_##wrapper, bit, blanks, Trace::trace}

}  // namespace

// The instance fills the handle argument of call as well, but the trace style none does not print
// it.
ZV_API SDMGT_STATUS IFILDOpenDeviceiSCSI(ILD_UINT32 instance, ILD_UINT32* handle, ILD_DEVICE_INFO* info) {
  GATE(ILDOpenDeviceiSCSI, ILD_FEATURE_BASIC, 1, none);
  return call<ILDOpenDeviceiSCSI_fn>(g, instance, instance, handle, info);
}

ZV_API SDMGT_STATUS IFILDCloseDeviceiSCSI(ILD_UINT32 device) {
  GATE(ILDCloseDeviceiSCSI, ILD_FEATURE_BASIC, 1, none);
  return call<ILDCloseDeviceiSCSI_fn>(g, device, device);
}

// The 0 is a handle that the trace style none does not read. g_DRVAPIFeatures is not refreshed
// here, so the gates go on using the masks read earlier.
ZV_API SDMGT_STATUS IFILDSetAPIFeatures(ILD_API_FEATURES* features) {
  GATE(ILDSetAPIFeatures, ILD_FEATURE_BASIC, 1, none);
  return call<ILDSetAPIFeatures_fn>(g, 0, features);
}

// With bit 0 the version can be asked for whatever the masks say; the library just has to be open
// and have the symbol.
ZV_API SDMGT_STATUS IFILDGetVersion(char* text, ILD_UINT32 size) {
  GATE(ILDGetVersion, 0, 1, none);
  return call<ILDGetVersion_fn>(g, 0, text, size);
}

// Options, address and length go through unchecked. When the flash bit is refused, neither
// returned nor buffer is written, so their old contents must not be taken for flash data.
ZV_API SDMGT_STATUS IFILDGetRawFlashData(ILD_HANDLE h, ILD_UINT32 options, ILD_UINT32 address, ILD_UINT32 length,
                                        ILD_UINT32* returned, ILD_PVOID buffer) {
  GATE(ILDGetRawFlashData, ILD_FEATURE_FLASH, 1, device);
  return call<ILDGetRawFlashData_fn>(g, h, h, options, address, length, returned, buffer);
}

ZV_API SDMGT_STATUS IFILDSetRawFlashData(ILD_HANDLE h, ILD_UINT32 options, ILD_UINT32 address, ILD_UINT32 length,
                                        ILD_PVOID data) {
  GATE(ILDSetRawFlashData, ILD_FEATURE_FLASH, 1, device);
  return call<ILDSetRawFlashData_fn>(g, h, h, options, address, length, data);
}

// The generation test comes ahead of the feature bit, so a Gen2 port gets
// SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL even if the driver lacks the flash bit too. Both refusals
// leave buffer and returned untouched.
ZV_API SDMGT_STATUS IFILDGet4xxxNVRamData(ILD_HANDLE h, ILD_UINT32 zero, ILD_UINT32 offset, ILD_UINT32 count,
                                         ILD_UINT32* returned, ILD_PVOID buffer) {
  GATE(ILDGet4xxxNVRamData, ILD_FEATURE_FLASH, 1, device);
  enter(g, h);
  if (model_refused("Exit: IFILDGet4xxxNVRamData - Only 40xx cards; Unsupported HBA Model %x, InqStatus=0x%x\n", h,
                    false))
    return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  if (bit_refused(g)) {
    refusal_line(g, kNotSupported);
    return kNotSupported;
  }
  SDMGT_STATUS rc = kNotSupported;
  if (auto fn = entry<ILDGet4xxxNVRamData_fn>(g)) rc = static_cast<SDMGT_STATUS>(fn(h, zero, offset, count, returned, buffer));
  leave(g, h, rc);
  return rc;
}

// Tests in the same order as the read above. Both refusals return before the library is called, so
// no part of data has been passed on by then.
ZV_API SDMGT_STATUS IFILDSet4xxxNVRamData(ILD_HANDLE h, ILD_UINT32 zero, ILD_UINT32 offset, ILD_UINT32 count,
                                         ILD_PVOID data) {
  GATE(ILDSet4xxxNVRamData, ILD_FEATURE_FLASH, 1, device);
  enter(g, h);
  if (model_refused("Exit: IFILDSet4xxxNVRamData - Only 40xx cards; Unsupported HBA Model %x, InqStatus=0x%x\n", h,
                    false))
    return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  if (bit_refused(g)) {
    refusal_line(g, kNotSupported);
    return kNotSupported;
  }
  SDMGT_STATUS rc = kNotSupported;
  if (auto fn = entry<ILDSet4xxxNVRamData_fn>(g)) rc = static_cast<SDMGT_STATUS>(fn(h, zero, offset, count, data));
  leave(g, h, rc);
  return rc;
}

// Depends on the flash bit and not the basic one, so while the masks are active a driver without
// flash support refuses resets too.
ZV_API SDMGT_STATUS IFILDHBAReset(ILD_HANDLE h, ILD_PVOID request) {
  GATE(ILDHBAReset, ILD_FEATURE_FLASH, 1, device);
  return call<ILDHBAReset_fn>(g, h, h, request);
}

ZV_API SDMGT_STATUS IFILDGetISCSIHBANode(ILD_HANDLE h, ILD_PVOID buffer) {
  GATE(ILDGetISCSIHBANode, ILD_FEATURE_BASIC, 1, device);
  return call<ILDGetISCSIHBANode_fn>(g, h, h, buffer);
}

// The one wrapper that turns away ports that are not Gen2. A handle no port carries still goes on
// to the bit gate and the library.
ZV_API SDMGT_STATUS IFILDHBAGetSysInfo(ILD_HANDLE h, ILD_PVOID buffer) {
  GATE(ILDHBAGetSysInfo, ILD_FEATURE_BASIC, 1, device);
  enter(g, h);
  if (model_refused("Exit: IFILDHBAGetSysInfo - Only Gen2 HBAs; Unsupported HBA Model %x, InqStatus=0x%x\n", h, true))
    return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  if (bit_refused(g)) {
    refusal_line(g, kNotSupported);
    return kNotSupported;
  }
  SDMGT_STATUS rc = kNotSupported;
  if (auto fn = entry<ILDHBAGetSysInfo_fn>(g)) rc = static_cast<SDMGT_STATUS>(fn(h, buffer));
  leave(g, h, rc);
  return rc;
}

// Counterpart of IFILDHBAGetSysInfo: here a Gen2 port is refused and buffer stays untouched, so a
// caller has to choose between the two by chip generation.
ZV_API SDMGT_STATUS IFILDGetFWSysInfo(ILD_HANDLE h, ILD_PVOID buffer) {
  GATE(ILDGetFWSysInfo, ILD_FEATURE_BASIC, 1, device);
  enter(g, h);
  if (model_refused("Exit: IFILDGetFWSysInfo - Only 40xx cards; Unsupported HBA Model %x, InqStatus=0x%x\n", h, false))
    return SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL;
  if (bit_refused(g)) {
    refusal_line(g, kNotSupported);
    return kNotSupported;
  }
  SDMGT_STATUS rc = kNotSupported;
  if (auto fn = entry<ILDGetFWSysInfo_fn>(g)) rc = static_cast<SDMGT_STATUS>(fn(h, buffer));
  leave(g, h, rc);
  return rc;
}

ZV_API SDMGT_STATUS IFILDGetFWState(ILD_HANDLE h, ILD_FW_STATE_PROPS* state) {
  GATE(ILDGetFWState, ILD_FEATURE_BASIC, 1, device);
  enter(g, h);
  if (bit_refused(g)) {
    refusal_line(g, kNotSupported);
    return kNotSupported;
  }
  SDMGT_STATUS rc = kNotSupported;
  if (auto fn = entry<ILDGetFWState_fn>(g)) {
    rc = static_cast<SDMGT_STATUS>(fn(h, state));
    // Traced whatever rc is, so after a failed call the values may be those the caller left in the
    // record.
    if (state != nullptr)
      SDfprintf(static_cast<std::int32_t>(h), __FILE__, __LINE__, 1024,
                "IFILDGetFWState() dhcpState=0x%x, linkstatus=0x%x, State=0x%x, sizeof(ILD_FW_STATE_PROPS)=%d\n",
                state->dhcpState, state->linkstatus, state->State, static_cast<int>(sizeof(ILD_FW_STATE_PROPS)));
  }
  leave(g, h, rc);
  return rc;
}

// A driver without the detail bit yields SDMGT_NONE, so rc does not tell the caller that the
// record was filled in here and not by the library. The trace shows it: the refusal line appears
// with rc=0x0.
ZV_API SDMGT_STATUS IFILDGetFWDetailInfo(ILD_HANDLE h, ILD_PVOID buffer) {
  GATE(ILDGetFWDetailInfo, ILD_FEATURE_FW_DETAIL, 2, device);
  enter(g, h);
  if (bit_refused(g)) {
    // An empty record that still reads as iSCSI version 0.20.
    if (buffer != nullptr) {
      auto* b = static_cast<std::uint8_t*>(buffer);
      // No size is passed in, so buffer must have room for 304 bytes even when the library is not
      // called.
      std::memset(b, 0, 304);
      b[74] = 20;
    }
    refusal_line(g, SDMGT_NONE);
    return SDMGT_NONE;
  }
  SDMGT_STATUS rc = kNotSupported;
  if (auto fn = entry<ILDGetFWDetailInfo_fn>(g)) rc = static_cast<SDMGT_STATUS>(fn(h, buffer));
  leave(g, h, rc);
  return rc;
}

ZV_API SDMGT_STATUS IFILDGetISCSIHBAPortal(ILD_HANDLE h, ILD_PVOID buffer) {
  GATE(ILDGetISCSIHBAPortal, ILD_FEATURE_BASIC, 1, device);
  return call<ILDGetISCSIHBAPortal_fn>(g, h, h, buffer);
}

ZV_API SDMGT_STATUS IFILDGetDriverInfo(ILD_HANDLE h, ILD_PVOID buffer) {
  GATE(ILDGetDriverInfo, ILD_FEATURE_BASIC, 1, device);
  return call<ILDGetDriverInfo_fn>(g, h, h, buffer);
}

ZV_API SDMGT_STATUS IFILDGetChipInfo(ILD_HANDLE h, ILD_PVOID buffer) {
  GATE(ILDGetChipInfo, ILD_FEATURE_BASIC, 1, device);
  return call<ILDGetChipInfo_fn>(g, h, h, buffer);
}

ZV_API SDMGT_STATUS IFILDGetIPState(ILD_HANDLE h, ILD_UINT32 index, ILD_PVOID buffer) {
  GATE(ILDGetIPState, ILD_FEATURE_BASIC, 1, device);
  return call<ILDGetIPState_fn>(g, h, h, index, buffer);
}

ZV_API SDMGT_STATUS IFILDGetDCBXInfo(ILD_HANDLE h, ILD_UINT32 value) {
  GATE(ILDGetDCBXInfo, ILD_FEATURE_DCBX, 2, device);
  return call<ILDGetDCBXInfo_fn>(g, h, h, value);
}

ZV_API SDMGT_STATUS IFILDGetStatistics(ILD_HANDLE h, ILD_PVOID buffer) {
  GATE(ILDGetStatistics, ILD_FEATURE_STATISTICS, 2, device);
  return call<ILDGetStatistics_fn>(g, h, h, buffer);
}

ZV_API SDMGT_STATUS IFILDGetRamInitFW(ILD_HANDLE h, ILD_PVOID buffer) {
  GATE(ILDGetRamInitFW, ILD_FEATURE_BASIC, 2, device);
  enter(g, h);
  if (bit_refused(g)) {
    refusal_line(g, kNotSupported);
    return kNotSupported;
  }
  SDMGT_STATUS rc = kNotSupported;
  if (auto fn = entry<ILDGetRamInitFW_fn>(g)) {
    // Written just before the library is entered, and only when there is an entry point, so a
    // trace that ends here points at the call itself.
    SDfprintf(static_cast<std::int32_t>(h), __FILE__, __LINE__, 1024, "Calling: ILDGetRamInitFW()\n");
    rc = static_cast<SDMGT_STATUS>(fn(h, buffer));
  }
  leave(g, h, rc);
  return rc;
}

// Needs the network write bit, as IFILDSetACB does. Reading has its own bit, so a driver may allow
// IFILDGetACB while refusing changes.
ZV_API SDMGT_STATUS IFILDDisableACB(ILD_HANDLE h, ILD_UINT32 options) {
  GATE(ILDDisableACB, ILD_FEATURE_NETWORK_WRITE, 2, device);
  return call<ILDDisableACB_fn>(g, h, h, options);
}

ZV_API SDMGT_STATUS IFILDSetACB(ILD_HANDLE h, ILD_UINT32 options, ILD_PVOID acb) {
  GATE(ILDSetACB, ILD_FEATURE_NETWORK_WRITE, 2, device);
  return call<ILDSetACB_fn>(g, h, h, options, acb);
}

ZV_API SDMGT_STATUS IFILDGetACB(ILD_HANDLE h, ILD_UINT32 options, ILD_PVOID acb) {
  GATE(ILDGetACB, ILD_FEATURE_NETWORK_READ, 2, device);
  enter(g, h);
  if (bit_refused(g)) {
    // The block must have room for 768 bytes. It is zeroed but the result is still an error,
    // unlike IFILDGetRamDDB, whose refusal reads as success.
    if (acb != nullptr) std::memset(acb, 0, 768);
    disabled_line(g, h, SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION);
    return SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION;
  }
  SDMGT_STATUS rc = kNotSupported;
  if (auto fn = entry<ILDGetACB_fn>(g)) rc = static_cast<SDMGT_STATUS>(fn(h, options, acb));
  leave(g, h, rc);
  return rc;
}

ZV_API SDMGT_STATUS IFILDGetRamDDB(ILD_HANDLE h, ILD_UINT32 index, ILD_PVOID buffer) {
  GATE(ILDGetRamDDB, ILD_FEATURE_TARGETS_READ, 2, device);
  enter(g, h);
  if (bit_refused(g)) {
    // 552 bytes are cleared and SDMGT_NONE is returned, so a refused read looks like an empty
    // entry. A caller that must know the difference has to look at the contents or the masks.
    if (buffer != nullptr) std::memset(buffer, 0, 552);
    disabled_line(g, h, SDMGT_NONE);
    return SDMGT_NONE;
  }
  SDMGT_STATUS rc = kNotSupported;
  if (auto fn = entry<ILDGetRamDDB_fn>(g)) rc = static_cast<SDMGT_STATUS>(fn(h, index, buffer));
  leave(g, h, rc);
  return rc;
}

ZV_API SDMGT_STATUS IFILDSetRamDDB(ILD_HANDLE h, ILD_UINT32 target, ILD_PVOID request) {
  GATE(ILDSetRamDDB, ILD_FEATURE_TARGETS_WRITE, 2, device);
  return call<ILDSetRamDDB_fn>(g, h, h, target, request);
}

// Without the targets read bit this returns kNotSupported and leaves buffer alone, where
// IFILDGetRamDDB clears its buffer and reports success under the same bit.
ZV_API SDMGT_STATUS IFILDGetPersistDDB(ILD_HANDLE h, ILD_UINT32 target, ILD_UINT32 selector, ILD_PVOID buffer) {
  GATE(ILDGetPersistDDB, ILD_FEATURE_TARGETS_READ, 2, device);
  return call<ILDGetPersistDDB_fn>(g, h, h, target, selector, buffer);
}

ZV_API SDMGT_STATUS IFILDSetPersistDDB(ILD_HANDLE h, ILD_UINT32 target, ILD_UINT32 flag, ILD_PVOID request) {
  GATE(ILDSetPersistDDB, ILD_FEATURE_TARGETS_WRITE, 2, device);
  return call<ILDSetPersistDDB_fn>(g, h, h, target, flag, request);
}

// Has a feature bit of its own, so target writes may be allowed while setting the boot target is
// refused.
ZV_API SDMGT_STATUS IFILDSetDDBBootTgt(ILD_HANDLE h, ILD_UINT32 value) {
  GATE(ILDSetDDBBootTgt, ILD_FEATURE_BOOT_TARGET, 2, device);
  return call<ILDSetDDBBootTgt_fn>(g, h, h, value);
}

ZV_API SDMGT_STATUS IFILDDeleteDDB(ILD_UINT32 device, ILD_PVOID request) {
  GATE(ILDDeleteDDB, ILD_FEATURE_TARGETS_WRITE, 2, device);
  return call<ILDDeleteDDB_fn>(g, device, device, request);
}

ZV_API SDMGT_STATUS IFILDGetTargetList(ILD_HANDLE h, ILD_PVOID buffer) {
  GATE(ILDGetTargetList, ILD_FEATURE_TARGETS_READ, 2, device);
  return call<ILDGetTargetList_fn>(g, h, h, buffer);
}

ZV_API SDMGT_STATUS IFILDGetDefaultDDB(ILD_HANDLE h, ILD_PVOID buffer) {
  GATE(ILDGetDefaultDDB, ILD_FEATURE_TARGETS_READ, 2, device);
  return call<ILDGetDefaultDDB_fn>(g, h, h, buffer);
}

// Runs a discovery into a private buffer and copies the entries that fit to out. A *status of 255
// on entry asks whether discovery is available; other values start one. After a discovery *status
// holds the library's word and *returned its byte count, which may exceed out_length.
ZV_API SDMGT_STATUS IFILDSetInteractiveSendTarget(ILD_HANDLE h, ILD_PVOID request, ILD_UINT32 out_length,
                                                 ILD_UINT32* returned, ILD_UINT32* status, ILD_PVOID out) {
  const auto dev = static_cast<std::int32_t>(h);
  // The capability probe asks with no buffers at all. It passes the same
  // gates as a discovery (feature bit, library, entry point): its yes
  // promises that a discovery can be asked for.
  const bool probe = status != nullptr && *status == 255 && out_length == 0 && returned != nullptr;
  // A probe may leave request and out null, but its own test has shown returned and status to be
  // non-null. The writes through those two below therefore hold for both kinds of call.
  if (!probe && (out == nullptr || request == nullptr || returned == nullptr || status == nullptr)) {
    SDfprintf(dev, __FILE__, __LINE__, 1024, "Exit: IFILDSetInteractiveSendTarget() NULL Input Parameter\n");
    return kNullArgument;
  }
  // Cleared ahead of the gates, so a refusal or a failed allocation leaves zeros and not the
  // caller's old bytes.
  if (out != nullptr) std::memset(out, 0, out_length);
  // Same test as bit_refused with another answer: *returned 0, *status 1 and
  // SDMGT_COMMAND_NOT_SUPPORTED. A status of 1 alone thus does not mean that targets were found.
  if (g_DriverMaskActive == 1 && (g_DRVAPIFeatures.DriverSupported1 & ILD_FEATURE_TARGETS_WRITE) == 0) {
    *returned = 0;
    *status = 1;
    SDfprintf(dev, __FILE__, __LINE__, 1024,
              "Exit: IFILDSetInteractiveSendTarget() **DISABLED** rc=0x%x,  Not Supported Feature, mask=0x%x\n",
              SDMGT_COMMAND_NOT_SUPPORTED, g_DRVAPIFeatures.DriverSupported1);
    return SDMGT_COMMAND_NOT_SUPPORTED;
  }
  SDfprintf(dev, __FILE__, __LINE__, 4, "Enter: IFILDSetInteractiveSendTarget() \n");
  SDMGT_STATUS rc = kNotSupported;
  auto fn = g_DRVAPILibInitStatus == 1
                ? reinterpret_cast<ILDSetInteractiveSendTarget_fn>(
                      g_DRVAPILIB_ptrs[ildif::kSlot_ILDSetInteractiveSendTarget])
                : nullptr;
  if (fn != nullptr) {
    // Getting this far with an entry point in hand is the yes; the library is not called and no
    // exit line is written. The test looks at *status alone, so 255 with a nonzero out_length is
    // answered this way too.
    if (*status == 255) {
      *returned = 0;
      return SDMGT_NONE;
    }
    // ildif_ZMalloc gives null for a zero size as well, so an out_length of 0 outside a probe ends
    // as SDMGT_OUT_OF_MEMORY, with *returned and *status as the caller set them.
    void* work = ildif_ZMalloc(out_length);
    if (work == nullptr) {
      rc = SDMGT_OUT_OF_MEMORY;
    } else {
      ILD_UINT32 got = 0, word = 0;
      rc = static_cast<SDMGT_STATUS>(fn(h, request, out_length, &got, &word, work));
      *returned = got;
      *status = word;
      // got may be larger than the buffer, so reads from work are bounded by copy: got 900 with
      // out_length 700 gives 700.
      const ILD_UINT32 copy = got < out_length ? got : out_length;
      std::memset(out, 0, out_length);
      // For another word out stays zeroed and rc is the library's own.
      if (word == 1) {
        const ILD_UINT32 found = got / ILD_SEND_TARGET_ENTRY_SIZE;
        const ILD_UINT32 fit = copy / ILD_SEND_TARGET_ENTRY_SIZE;
        // Whole entries are counted. If got covers three and out_length has room for two, found is
        // 3 and fit is 2: two are copied and SDMGT_BUFFER_TOO_SMALL replaces the library's result,
        // while *returned still tells the full size.
        if (found > fit) rc = SDMGT_BUFFER_TOO_SMALL;
        if (found > 0) {
          const auto* src = static_cast<const std::uint8_t*>(work);
          auto* dst = static_cast<std::uint8_t*>(out);
          SDfprintf(dev, __FILE__, __LINE__, 512,
                    "IFILDSetInteractiveSendTarget:  numTargetsOut=%d, bufferInputSizeTgts=%d, buffCpy=%d, "
                    "bytesReturned=%d\n",
                    static_cast<int>(found), static_cast<int>(out_length), static_cast<int>(copy),
                    static_cast<int>(got));
          // Rows are full 32 bytes. With dump at 1000 the last row starts at 960, and the 8 bytes
          // from 992 on are not shown.
          const ILD_UINT32 dump = copy < 1000 ? copy : 1000;
          SDfprintf(dev, __FILE__, __LINE__, 512,
                    "IFILDSetInteractiveSendTarget:  pDriverDiscoveredTgts Buffer Dump[%d] \n", static_cast<int>(dump));
          for (ILD_UINT32 at = 0; at + 32 <= dump; at += 32) {
            const std::uint8_t* b = src + at;
            SDfprintf(dev, __FILE__, __LINE__, 1024,
                      "%.5d:  %.2x%.2x%.2x%.2x %.2x%.2x%.2x%.2x %.2x%.2x%.2x%.2x %.2x%.2x%.2x%.2x "
                      "%.2x%.2x%.2x%.2x %.2x%.2x%.2x%.2x %.2x%.2x%.2x%.2x %.2x%.2x%.2x%.2x \n",
                      static_cast<int>(at), b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11],
                      b[12], b[13], b[14], b[15], b[16], b[17], b[18], b[19], b[20], b[21], b[22], b[23], b[24],
                      b[25], b[26], b[27], b[28], b[29], b[30], b[31]);
          }
          // Field by field: the pad bytes of an entry stay zero.
          static constexpr struct {
            std::uint32_t at, size;
          } kFields[] = {{0, 256}, {256, 2}, {258, 20}, {278, 2}, {280, 2}, {284, 4}, {288, 6}, {296, 4}, {300, 4}};
          for (ILD_UINT32 i = 0; i < fit; ++i) {
            const std::uint8_t* e = src + i * ILD_SEND_TARGET_ENTRY_SIZE;
            std::uint8_t* d = dst + i * ILD_SEND_TARGET_ENTRY_SIZE;
            // The gaps in the table, bytes 282 to 283 and 294 to 295, are not copied. A change to
            // the entry layout has to be carried into the table, or the new field stays zero in
            // out.
            for (const auto& f : kFields) std::memcpy(d + f.at, e + f.at, f.size);
            // Low byte first: 01 00 at offsets 274 and 275 reads as 1. Both bytes lie inside the
            // 20-byte field copied from 258.
            const std::uint16_t type = static_cast<std::uint16_t>(d[274] | d[275] << 8);
            // The name may fill its 256 bytes without a NUL; the extra zero byte ends it for %s.
            char name[257] = {};
            std::memcpy(name, d, 256);
            SDfprintf(dev, __FILE__, __LINE__, 512,
                      "IFILDSetInteractiveSendTarget:  pDriverDiscoveredTgts[%d].iscsiname=%s, IP Type=%x, "
                      "IP=%d.%d.%d.%d.%x.%x \n",
                      static_cast<int>(i), name, type, d[258], d[259], d[260], d[261], d[262], d[263]);
            // The verdict goes to the trace alone: a bad entry stays in out and does not change
            // rc. Type 1 with zeros in the six bytes from 258 sums to 0 and is reported as bad.
            const unsigned sum = d[258] + d[259] + d[260] + d[261] + d[262] + d[263];
            if ((type != 0 && type != 1) || sum == 0)
              SDfprintf(dev, __FILE__, __LINE__, 512, "       IFILDSetInteractiveSendTarget:  Bad Target Entry\n");
            else
              SDfprintf(dev, __FILE__, __LINE__, 512, "       IFILDSetInteractiveSendTarget:  Valid Target Entry \n");
          }
        }
      }
      // Pairs with the allocation above. The probe's early return comes before that allocation, so
      // it has nothing to free.
      ildif_PtrFree(&work);
    }
  }
  SDfprintf(dev, __FILE__, __LINE__, 1024, "Exit: IFILDSetInteractiveSendTarget() rc=0x%x\n", rc);
  return rc;
}

ZV_API SDMGT_STATUS IFILDLogOutDDB(ILD_HANDLE h, ILD_PVOID request) {
  GATE(ILDLogOutDDB, ILD_FEATURE_TARGETS_WRITE, 2, device);
  return call<ILDLogOutDDB_fn>(g, h, h, request);
}

namespace {

// A read the API's feature word switches off: the record comes back empty.
template <typename Fn, typename... Args>
SDMGT_STATUS disabled_read(const Gate& g, std::uint32_t handle, void* record, std::uint32_t size, Args... args) {
  // The feature word is tested before the driver bit. When both would refuse, the read answers
  // SDMGT_NONE with a zeroed record and not kNotSupported.
  enter(g, handle);
  if (events_disabled()) {
    // size is what the wrapper states and is not checked against the record, so the caller's
    // buffer has to be at least that large.
    if (record != nullptr) std::memset(record, 0, size);
    disabled_line(g, handle, SDMGT_NONE);
    return SDMGT_NONE;
  }
  if (bit_refused(g)) {
    refusal_line(g, kNotSupported);
    return kNotSupported;
  }
  SDMGT_STATUS rc = kNotSupported;
  if (Fn fn = entry<Fn>(g)) rc = static_cast<SDMGT_STATUS>(fn(args...));
  leave(g, handle, rc);
  return rc;
}

// A write or command the API's feature word switches off: nothing is done,
// and the caller learns so; its record is left as it gave it.
template <typename Fn, typename... Args>
SDMGT_STATUS disabled_write(const Gate& g, std::uint32_t handle, Args... args) {
  enter(g, handle);
  // Both gates answer with the same code here; the trace tells them apart, as this one writes
  // **DISABLED** and the bit gate prints the mask.
  if (events_disabled()) {
    disabled_line(g, handle, kNotSupported);
    return kNotSupported;
  }
  if (bit_refused(g)) {
    refusal_line(g, kNotSupported);
    return kNotSupported;
  }
  SDMGT_STATUS rc = kNotSupported;
  if (Fn fn = entry<Fn>(g)) rc = static_cast<SDMGT_STATUS>(fn(args...));
  leave(g, handle, rc);
  return rc;
}

}  // namespace

// buffer must hold at least 32 bytes, the amount cleared when the feature word switches the call
// off. Handle and buffer appear twice: first for the trace and the clearing, then among the
// library's arguments.
ZV_API SDMGT_STATUS IFILDGetCurrentDDBIP(ILD_HANDLE h, ILD_UINT32 index, ILD_PVOID buffer) {
  GATE(ILDGetCurrentDDBIP, ILD_FEATURE_CURRENT_TARGET_IP, 2, device);
  return disabled_read<ILDGetCurrentDDBIP_fn>(g, h, buffer, 32, h, index, buffer);
}

// Goes through call, so the API's feature word has no say. A driver without the bit gives
// kNotSupported, and buffer is not cleared.
ZV_API SDMGT_STATUS IFILDGetISCSIHBADiscPortal(ILD_HANDLE h, ILD_UINT32 index, ILD_PVOID buffer) {
  GATE(ILDGetISCSIHBADiscPortal, ILD_FEATURE_DISCOVERED, 2, device);
  return call<ILDGetISCSIHBADiscPortal_fn>(g, h, h, index, buffer);
}

ZV_API SDMGT_STATUS IFILDGetISCSIDiscNode(ILD_HANDLE h, ILD_UINT32 index, ILD_PVOID buffer) {
  GATE(ILDGetISCSIDiscNode, ILD_FEATURE_DISCOVERED, 2, device);
  return call<ILDGetISCSIDiscNode_fn>(g, h, h, index, buffer);
}

// Both lengths go on as given. A refusal leaves data_in and *returned untouched, so rc has to be
// checked before either is read.
ZV_API SDMGT_STATUS IFILDSendSCSIPassThru(ILD_HANDLE h, ILD_PVOID request, ILD_UINT32 request_size, ILD_PVOID data_in,
                                         ILD_UINT32 data_in_length, ILD_UINT32* returned) {
  GATE(ILDSendSCSIPassThru, ILD_FEATURE_BASIC, 2, device);
  return call<ILDSendSCSIPassThru_fn>(g, h, h, request, request_size, data_in, data_in_length, returned);
}

// No feature bit and no feature word apply: an open library and a resolved symbol are the sole
// conditions.
ZV_API SDMGT_STATUS IFILDRefreshCHAP(ILD_HANDLE h) {
  GATE(ILDRefreshCHAP, 0, 2, device);
  return call<ILDRefreshCHAP_fn>(g, h, h);
}

ZV_API SDMGT_STATUS IFILDDiagPing(ILD_HANDLE h, ILD_PVOID request) {
  GATE(ILDDiagPing, ILD_FEATURE_PING, 2, device);
  return call<ILDDiagPing_fn>(g, h, h, request);
}

ZV_API SDMGT_STATUS IFILDDiagTest(ILD_HANDLE h, ILD_PVOID request) {
  GATE(ILDDiagTest, ILD_FEATURE_DIAGNOSTICS, 2, device);
  return call<ILDDiagTest_fn>(g, h, h, request);
}

// Shares its driver bit with the mini dump wrappers below, but is not switched off by the feature
// word as they are.
ZV_API SDMGT_STATUS IFILDGetCoreDump(ILD_HANDLE h, ILD_PVOID request) {
  GATE(ILDGetCoreDump, ILD_FEATURE_CORE_DUMP, 2, device);
  return call<ILDGetCoreDump_fn>(g, h, h, request);
}

// With events off, 16 bytes of config are zeroed and the result is SDMGT_NONE, so a zeroed
// configuration may just mean that the call is disabled.
ZV_API SDMGT_STATUS IFILDGetMiniDumpConfig(ILD_HANDLE h, ILD_PVOID config) {
  GATE(ILDGetMiniDumpConfig, ILD_FEATURE_CORE_DUMP, 2, device);
  return disabled_read<ILDGetMiniDumpConfig_fn>(g, h, config, 16, h, config);
}

ZV_API SDMGT_STATUS IFILDSetMiniDumpConfig(ILD_HANDLE h, ILD_PVOID config) {
  GATE(ILDSetMiniDumpConfig, ILD_FEATURE_CORE_DUMP, 2, device);
  return disabled_write<ILDSetMiniDumpConfig_fn>(g, h, h, config);
}

ZV_API SDMGT_STATUS IFILDCmdMiniDump(ILD_HANDLE h, ILD_PVOID request) {
  GATE(ILDCmdMiniDump, ILD_FEATURE_CORE_DUMP, 2, device);
  return disabled_write<ILDCmdMiniDump_fn>(g, h, h, request);
}

ZV_API SDMGT_STATUS IFILDRestoreFactorDefaults(ILD_HANDLE h, ILD_PVOID request) {
  GATE(ILDRestoreFactorDefaults, ILD_FEATURE_FLASH, 2, device);
  // Refused before the entry line: a refusal writes only its own line.
  if (bit_refused(g)) {
    refusal_line(g, kNotSupported);
    return kNotSupported;
  }
  enter(g, h);
  SDMGT_STATUS rc = kNotSupported;
  if (auto fn = entry<ILDRestoreFactorDefaults_fn>(g)) rc = static_cast<SDMGT_STATUS>(fn(h, request));
  leave(g, h, rc);
  return rc;
}

ZV_API SDMGT_STATUS IFILDGetNeighborCache(ILD_HANDLE h, ILD_UINT32 zero, ILD_UINT32 size, ILD_PVOID buffer) {
  GATE(ILDGetNeighborCache, ILD_FEATURE_IPV6_LOGS, 2, device);
  return call<ILDGetNeighborCache_fn>(g, h, h, zero, size, buffer);
}

ZV_API SDMGT_STATUS IFILDGetDestinationCache(ILD_HANDLE h, ILD_UINT32 zero, ILD_UINT32 size, ILD_PVOID buffer) {
  GATE(ILDGetDestinationCache, ILD_FEATURE_IPV6_LOGS, 2, device);
  return call<ILDGetDestinationCache_fn>(g, h, h, zero, size, buffer);
}

ZV_API SDMGT_STATUS IFILDGetDefaultRouter(ILD_HANDLE h, ILD_UINT32 zero, ILD_UINT32 size, ILD_PVOID buffer) {
  GATE(ILDGetDefaultRouter, ILD_FEATURE_IPV6_LOGS, 2, device);
  return call<ILDGetDefaultRouter_fn>(g, h, h, zero, size, buffer);
}

ZV_API SDMGT_STATUS IFILDGetLocalPrefixList(ILD_HANDLE h, ILD_UINT32 zero, ILD_UINT32 size, ILD_PVOID buffer) {
  GATE(ILDGetLocalPrefixList, ILD_FEATURE_IPV6_LOGS, 2, device);
  return call<ILDGetLocalPrefixList_fn>(g, h, h, zero, size, buffer);
}

ZV_API SDMGT_STATUS IFILDGetConnErrorTable(ILD_HANDLE h, ILD_UINT32 size, ILD_UINT32* count, ILD_PVOID buffer) {
  GATE(ILDGetConnErrorTable, ILD_FEATURE_CONN_ERROR_LOG, 2, device);
  return call<ILDGetConnErrorTable_fn>(g, h, h, size, count, buffer);
}

// Shares its bit with the neighbor, destination, router and prefix reads above, so one missing bit
// refuses the five together.
ZV_API SDMGT_STATUS IFILDGetARPTable(ILD_HANDLE h, ILD_UINT32 first, ILD_UINT32 size, ILD_PVOID buffer) {
  GATE(ILDGetARPTable, ILD_FEATURE_IPV6_LOGS, 2, device);
  return call<ILDGetARPTable_fn>(g, h, h, first, size, buffer);
}

// With bit 0 the driver mask cannot refuse this call; the feature word is the one gate left ahead
// of the library.
ZV_API SDMGT_STATUS IFILDRegisterAEN(ILD_HANDLE h, ILD_PVOID request) {
  GATE(ILDRegisterAEN, 0, 2, device);
  return disabled_write<ILDRegisterAEN_fn>(g, h, h, request);
}

// With events off, size bytes of buffer are zeroed and SDMGT_NONE comes back, while *returned
// keeps the caller's value. Set it to 0 beforehand if it is read afterwards.
ZV_API SDMGT_STATUS IFILDGetAEN(ILD_HANDLE h, ILD_UINT32 size, ILD_PVOID buffer, ILD_UINT32* returned) {
  GATE(ILDGetAEN, 0, 2, device);
  return disabled_read<ILDGetAEN_fn>(g, h, buffer, size, h, size, buffer, returned);
}

// The feature word can switch this off, while IFILDGetISNSServer goes through call and still
// reaches the library, so settings may be readable when they cannot be changed.
ZV_API SDMGT_STATUS IFILDSetISNSServer(ILD_HANDLE h, ILD_PVOID settings) {
  GATE(ILDSetISNSServer, 0, 2, device);
  return disabled_write<ILDSetISNSServer_fn>(g, h, h, settings);
}

ZV_API SDMGT_STATUS IFILDGetISNSServer(ILD_HANDLE h, ILD_PVOID settings) {
  GATE(ILDGetISNSServer, 0, 2, device);
  return call<ILDGetISNSServer_fn>(g, h, h, settings);
}

ZV_API SDMGT_STATUS IFILDGetISNSTargetBuffer(ILD_HANDLE h, ILD_UINT32 size, ILD_UINT32* returned, ILD_PVOID buffer) {
  GATE(ILDGetISNSTargetBuffer, ILD_FEATURE_ISNS, 2, device);
  return call<ILDGetISNSTargetBuffer_fn>(g, h, h, size, returned, buffer);
}

// Same bit and argument order as IFILDGetISNSTargetBuffer but a slot of its own, so a library that
// lacks one of the two symbols gives kNotSupported for that call alone.
ZV_API SDMGT_STATUS IFILDGetISNSDiscoveredTargetsV1(ILD_HANDLE h, ILD_UINT32 size, ILD_UINT32* returned,
                                                   ILD_PVOID buffer) {
  GATE(ILDGetISNSDiscoveredTargetsV1, ILD_FEATURE_ISNS, 2, device);
  return call<ILDGetISNSDiscoveredTargetsV1_fn>(g, h, h, size, returned, buffer);
}
