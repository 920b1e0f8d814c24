/*
 * Carries multipath failover settings, tables and path choices between callers and the kernel
 * driver. The ISDFo calls check their arguments, pack them into the driver's byte layouts and pass
 * them by way of send or send_change to ZvFailOverDeviceIoControl, which wraps them in an ioctl
 * header and translates the status that comes back. The calls with a persistent argument use the
 * driver when it is 0 and a configuration store otherwise. Library access goes through the table
 * behind g_driver, and the features of instance 0 settle the table sizes and the header form.
 */
#include "fcmodel/failover.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "cli/interruption.h"
#include "zv/bytes.h"
#include "zv/runner.h"

namespace {

// One buffer size serves both header forms.
constexpr std::uint32_t kHeaderSize = 116;
// Where Status and DetailStatus sit in the new and the old header form.
constexpr std::size_t kStatusNew = 16;
// The new form keeps both fields 4 bytes further on than the old one. Reading with the wrong pair
// would take one field for another.
constexpr std::size_t kDetailNew = 20;
constexpr std::size_t kStatusOld = 12;
constexpr std::size_t kDetailOld = 16;

// Bits of the features word in an instance record.
constexpr std::uint32_t kFeatureNewHeader = 0x2;
// Also set by zvapi_hba_support_new_cfg_store, which uses it to remember a positive answer.
constexpr std::uint32_t kFeatureNewStore = 0x8;
// When instance 0 has this bit, requests end as not supported before the driver is called.
constexpr std::uint32_t kFeatureUnavailable = 0x20;
constexpr std::uint32_t kFeatureLargeTables = 0x40;

constexpr std::size_t kPathEntriesSize = 256 * sizeof(FOPATHENTRY);
// Bytes ahead of the first entry in the LUN data answer and in both table-setting requests. The
// target data answer has no such header.
constexpr std::size_t kListHeader = 32;

// Null means that the handle was accepted; callers treat a non-null result as an unknown device.
zvapi_priv_db_t* library_check_handle(std::uint32_t handle) { return check_handle(handle); }

// Filled by position, so the order must match the members of FailoverDriver.
const zvfcmodel::FailoverDriver kLibraryDriver{library_check_handle,
                                               zvapi_init_ext_ioctl_n,
                                               zvapi_init_ext_ioctl_o,
                                               sdm_ioctl,
                                               zvapi_get_api_inst_by_handle,
                                               zvapi_get_driver_specifics,
                                               SDOpenDevice,
                                               SDCloseDevice,
                                               api_priv_data};

const zvfcmodel::FailoverDriver* g_driver = &kLibraryDriver;

// Does no range check. Callers pass 0, a loop index within the table or a number that
// valid_instance has accepted.
zvapi_priv_db_t& record(std::uint16_t instance) { return g_driver->table[instance]; }
bool valid_instance(std::uint32_t instance) { return instance < ZV_API_PRIV_DATA_COUNT; }

// Table sizes of the driver: large tables widen the LUN, path and target
// slots.
bool large_tables() { return (record(0).features & kFeatureLargeTables) != 0; }
// A path answer spends one byte per slot, and a target entry one bit per slot.
std::size_t slots_n() { return large_tables() ? 4096 : 256; }
// Bytes of LUN data in one LUN entry.
std::size_t slots_m() { return large_tables() ? 4096 : 2048; }

// Zeroed heap memory, so the fields a request leaves unset reach the driver as 0. size is set even
// when the allocation fails, so check the result of alloc before using it.
struct Buffer {
  // calloc memory has to go back through free, not delete.
  std::unique_ptr<std::uint8_t, decltype(&std::free)> p{nullptr, &std::free};
  std::size_t size = 0;
  bool alloc(std::size_t n) {
    p.reset(static_cast<std::uint8_t*>(std::calloc(1, n)));
    size = n;
    return p != nullptr;
  }
  std::uint8_t* data() { return p.get(); }
  std::span<std::uint8_t> span() { return {p.get(), size}; }
};

// Turns the status in the ioctl header into an SDMGT code.
std::uint32_t map_status(std::uint32_t status, std::uint32_t detail) {
  switch (status) {
    case 1: return SDMGT_COMMAND_NOT_SUPPORTED;
    case 2: return SDMGT_DEVICE_BUSY;
    case 3: return SDMGT_REQUEST_PENDING;
    case 4: return SDMGT_REQUEST_SUSPENDED;
    case 5: return SDMGT_REQUEST_RETRY_PENDING;
    case 6: return SDMGT_INVALID_PARAMETER;
    case 7: return SDMGT_DATA_OVERRUN;
    case 8: return SDMGT_DATA_UNDERRUN;
    case 9: return SDMGT_DEV_NOT_FOUND;
    case 10: return SDMGT_COPY_ERR;
    case 11: return SDMGT_FW_MAILBOX;
    case 12: return SDMGT_UNSUPPORTED_SUBCODE;
    case 13: return SDMGT_UNSUPPORTED_VERSION;
    case 14: return SDMGT_MS_NO_RESPONSE;
    // The driver supplies the code itself here, so a detail of 0 comes out as success.
    case 15: return detail;
    case 16: return SDMGT_BUFFER_TOO_SMALL;
    case 20: return SDMGT_INVALID_REQUEST;
    default: return 0;  // 0, 17-19 and above 20 count as success
  }
}

// The 16-byte driver address of the path requests: bytes 2..9 of the payload
// take the address, 10 its driver type, 12 the LUN.
void put_address(std::span<std::uint8_t> payload, const DESTINATIONADDRESS& a) {
  // An address type outside 1 to 4 returns early and leaves the address, type and LUN fields at 0.
  std::uint16_t type = 0;
  switch (a.AddressType) {
    case 4:
      // The driver's number for a bus and target pair differs from the caller's: 4 becomes 5.
      // Types 1, 2 and 3 keep their numbers.
      type = 5;
      zv::write_le<std::uint16_t>(payload, 2, a.AddressUsing.ScsiTarget.BusNumber);
      zv::write_le<std::uint16_t>(payload, 4, a.AddressUsing.ScsiTarget.TargetID);
      break;
    case 1:
    case 2:
      type = a.AddressType;
      std::memcpy(payload.data() + 2, a.AddressUsing.NodeWWN, 8);
      break;
    case 3:
      type = 3;
      std::memcpy(payload.data() + 2, a.AddressUsing.PortID, 3);
      break;
    default: return;
  }
  zv::write_le<std::uint16_t>(payload, 10, type);
  zv::write_le<std::uint16_t>(payload, 12, a.LunNumber);
}

std::uint32_t send(std::uint32_t handle, std::uint32_t code, void* request, std::size_t requestLength, void* answer,
                   std::size_t answerLength) {
  return ZvFailOverDeviceIoControl(handle, code, 0, request, static_cast<std::uint32_t>(requestLength), answer,
                                   static_cast<std::uint32_t>(answerLength), nullptr);
}

// A request that changes what the driver keeps: a command line ends here if
// asked to before its first change.
std::uint32_t send_change(std::uint32_t handle, std::uint32_t code, void* request, std::size_t requestLength) {
  zvcli::begin_change();
  return send(handle, code, request, requestLength, nullptr, 0);
}

// A request of 32 bytes that names an instance by its driver instance byte.
std::uint32_t instance_request(std::uint32_t handle, std::uint32_t code, std::uint16_t instance, void* answer,
                               std::size_t answerLength) {
  // Must come before record(), which would otherwise index beyond the table.
  if (!valid_instance(instance)) return SDMGT_INVALID_PARAMETER;
  std::uint8_t request[32] = {};
  // The API's instance index and the driver's own number are different things; the record
  // translates one into the other.
  request[0] = static_cast<std::uint8_t>(record(instance).drvr_inst);
  return send(handle, code, request, sizeof request, answer, answerLength);
}

// Tells an unused target slot by its blank port name.
bool all_zero(const std::uint8_t* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (b[i] != 0) return false;
  return true;
}

std::uint32_t get_lun_data_driver(std::uint32_t handle, std::uint16_t instance, FOLUNDATALIST* list) {
  const std::size_t m = slots_m();
  const std::size_t entrySize = 32 + m;
  Buffer answer;
  // With small tables an entry takes 32 + 2048 = 2080 bytes and the answer 32 + 256 * 2080 =
  // 532512. Large tables need 1056800, too much to put on a stack.
  if (!answer.alloc(kListHeader + 256 * entrySize)) return SDMGT_OUT_OF_MEMORY;
  const std::uint32_t status = instance_request(handle, FO_CC_GET_LUN_DATA, instance, answer.data(), answer.size);
  // The caller's list is untouched up to this point, so a failed request leaves it as it was.
  if (status != 0) return status;
  const auto a = answer.span();
  std::uint16_t version = 0;
  std::uint16_t count = 0;
  zv::read_le(std::span<const std::uint8_t>(a), 0, version);
  zv::read_le(std::span<const std::uint8_t>(a), 2, count);
  list->Version = version;
  // The count comes from the driver and bounds the loop below, so it is held to the 256 entries
  // requested.
  list->EntryCount = count > 256 ? 256 : count;
  for (std::size_t i = 0; i < list->EntryCount; ++i) {
    // An entry holds the node name at 0, the port name at 8, the target at 18, the device number
    // at 19 and the LUN data from 32.
    const std::uint8_t* e = a.data() + kListHeader + i * entrySize;
    FOEXTERNALLUNDATAENTRY& out = list->DataEntry[i];
    std::memcpy(out.NodeName, e, 8);
    std::memcpy(out.PortName, e + 8, 8);
    out.Dev_No = e[19];
    out.TargetId = e[18];
    // With small tables m is 2048, and what lies beyond that in Data keeps the caller's bytes.
    std::memcpy(out.Data, e + 32, m);
  }
  return 0;
}

// Sends the 256 slots whatever EntryCount says, so the caller must have filled or cleared the
// whole list. Dev_No and TargetId are not sent.
std::uint32_t set_lun_data_driver(std::uint32_t handle, std::uint16_t instance, const FOLUNDATALIST* list) {
  // Checked ahead of the allocations, as record(instance) is used further down without a check.
  if (!valid_instance(instance)) return SDMGT_INVALID_PARAMETER;
  const std::size_t m = slots_m();
  const std::size_t entrySize = 32 + m;
  Buffer body;
  if (!body.alloc(kListHeader + 256 * entrySize)) return SDMGT_OUT_OF_MEMORY;
  zv::write_le(body.span(), 0, list->Version);
  zv::write_le(body.span(), 2, list->EntryCount);
  for (std::size_t i = 0; i < 256; ++i) {
    std::uint8_t* e = body.data() + kListHeader + i * entrySize;
    const FOEXTERNALLUNDATAENTRY& in = list->DataEntry[i];
    std::memcpy(e, in.NodeName, 8);
    std::memcpy(e + 8, in.PortName, 8);
    std::memcpy(e + 32, in.Data, m);
  }
  // The body gets a second 32-byte header in front that names the adapter. Version thus lands at
  // byte 32 of the request and the first entry at byte 64.
  Buffer request;
  if (!request.alloc(kListHeader + body.size)) return SDMGT_OUT_OF_MEMORY;
  request.data()[0] = static_cast<std::uint8_t>(record(instance).drvr_inst);
  std::memcpy(request.data() + kListHeader, body.data(), body.size);
  return send_change(handle, FO_CC_SET_LUN_DATA, request.data(), request.size);
}

std::uint32_t get_target_data_driver(std::uint32_t handle, std::uint16_t instance, FOPORTSUMMARYLISTBUFFER* list) {
  // The fixed 36 bytes are followed by one bit per slot: 36 + 32 = 68 bytes with small tables, 36
  // + 512 = 548 with large ones.
  const std::size_t entrySize = 36 + slots_n() / 8;
  Buffer answer;
  if (!answer.alloc(256 * entrySize)) return SDMGT_OUT_OF_MEMORY;
  const std::uint32_t status = instance_request(handle, FO_CC_GET_TARGET_DATA, instance, answer.data(), answer.size);
  if (status != 0) return status;
  // Counts the slots that have a port name. Entries keep their slot position, so the used ones
  // need not be the first EntryCount in the list.
  list->EntryCount = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    // Entries start at byte 0 here, whereas the request in set_target_data_driver puts 32 bytes
    // ahead of them.
    const std::uint8_t* e = answer.data() + i * entrySize;
    FOPORTSUMMARYENTRY& out = list->Entry[i];
    out.PathId = e[35];
    out.TargetId = e[34];
    out.MultipathControl = e[19];
    std::memcpy(out.NodeName, e + 8, 8);
    std::memcpy(out.PortName, e + 24, 8);
    std::memcpy(out.PortId, e + 16, 3);
    if (!all_zero(e + 24, 8)) ++list->EntryCount;
  }
  return 0;
}

std::uint32_t set_target_data_driver(std::uint32_t handle, std::uint16_t instance,
                                     const FOPORTSUMMARYLISTBUFFER* list) {
  if (!valid_instance(instance)) return SDMGT_INVALID_PARAMETER;
  const std::size_t entrySize = 36 + slots_n() / 8;
  Buffer request;
  if (!request.alloc(kListHeader + 256 * entrySize)) return SDMGT_OUT_OF_MEMORY;
  request.data()[0] = static_cast<std::uint8_t>(record(instance).drvr_inst);
  // PathId and TargetId are not copied into the request, and neither is anything for the slot
  // bits, which go out as 0.
  for (std::size_t i = 0; i < 256; ++i) {
    std::uint8_t* e = request.data() + kListHeader + i * entrySize;
    const FOPORTSUMMARYENTRY& in = list->Entry[i];
    e[19] = in.MultipathControl;
    std::memcpy(e + 8, in.NodeName, 8);
    std::memcpy(e + 16, in.PortId, 3);
    std::memcpy(e + 24, in.PortName, 8);
  }
  return send_change(handle, FO_CC_SET_TARGET_DATA, request.data(), request.size);
}

// Both directions work on a copy, so writing the driver's instance number into it does not alter
// the caller's list when a policy is set.
std::uint32_t lb_policy_driver(std::uint32_t handle, std::uint16_t instance, FOTGTLBDATALIST* list, bool set) {
  Buffer copy;
  if (!copy.alloc(sizeof *list)) return SDMGT_OUT_OF_MEMORY;
  std::memcpy(copy.data(), list, sizeof *list);
  // ZvFailOverDeviceIoControl repeats this check, but here it also runs before the instance is
  // validated, so a bad handle is reported first.
  if (g_driver->check_handle(handle) != nullptr) return SDMGT_DEV_NOT_FOUND;
  if (!valid_instance(instance)) return SDMGT_INVALID_PARAMETER;
  // The first bytes of the list name the adapter, by the driver's number and not the caller's
  // index.
  zv::write_le(copy.span(), 0, record(instance).drvr_inst);
  if (set) return send_change(handle, FO_CC_SET_LB_POLICY, copy.data(), copy.size);
  // There is no separate request: the instance number travels at the start of the answer buffer,
  // which the driver then fills.
  const std::uint32_t status = send(handle, FO_CC_GET_LB_POLICY, nullptr, 0, copy.data(), copy.size);
  // Copied back whatever the status is, so read the list as an answer just when 0 is returned.
  std::memcpy(list, copy.data(), sizeof *list);
  return status;
}

}  // namespace

namespace zvfcmodel {

// Keeps the pointer and not a copy, so the table must live for as long as it is installed. Null
// brings the library's own functions back.
const FailoverDriver* set_failover_driver(const FailoverDriver* driver) {
  const FailoverDriver* previous = g_driver;
  g_driver = driver != nullptr ? driver : &kLibraryDriver;
  return previous;
}

zvapi_priv_db_t* failover_instance_table() { return g_driver->table; }

// Goes straight to the lookup without check_handle, which failover_instance_of consults first. Use
// *index just when the result is true.
bool failover_lookup_instance(std::uint32_t handle, std::uint16_t* index) {
  return index != nullptr && g_driver->get_api_inst_by_handle(static_cast<std::int32_t>(handle), index) == 0 &&
         valid_instance(*index);
}

bool failover_instance_of(std::uint32_t handle, std::uint16_t* index) {
  if (index == nullptr || g_driver->check_handle(handle) != nullptr) return false;
  return g_driver->get_api_inst_by_handle(static_cast<std::int32_t>(handle), index) == 0 && valid_instance(*index);
}

}  // namespace zvfcmodel

int q_system(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  return zv::run_command(argv);
}

extern "C" {

// The handle is merely checked; the ioctl itself uses the OS handle of instance 0. Requests meant
// for one adapter therefore carry its driver number in their payload.
std::uint32_t ZvFailOverDeviceIoControl(std::uint32_t handle, std::uint32_t code, std::uint16_t mode, void* request,
                                        std::uint32_t requestLength, void* answer, std::uint32_t answerLength,
                                        std::uint32_t*) {
  // The library's check names no instance: the request goes to instance 0.
  const std::uint16_t instance = 0;
  if (g_driver->check_handle(handle) != nullptr) return SDMGT_DEV_NOT_FOUND;
  zvapi_priv_db_t& inst = record(instance);
  const std::int32_t oshandle = inst.oshandle;
  if (record(0).features & kFeatureUnavailable) return SDMGT_COMMAND_NOT_SUPPORTED;
  Buffer header;
  if (!header.alloc(kHeaderSize)) return SDMGT_OUT_OF_MEMORY;
  // Picks the builder now and the status offsets later. Both must follow the same choice, or the
  // status is read from the wrong place.
  const bool newForm = (inst.features & kFeatureNewHeader) != 0;
  auto build = newForm ? g_driver->init_ext_ioctl_n : g_driver->init_ext_ioctl_o;
  if (build(mode, 0, request, requestLength, answer, answerLength, &inst, header.data()) != 0)
    return SDMGT_INVALID_PARAMETER;
  // Clears a value left by an earlier call, which would otherwise be reported as the reason for
  // this failure.
  errno = 0;
  if (g_driver->ioctl(oshandle, static_cast<int>(code), header.data(), &inst) != 0) {
    // A failure that names no error is still a failure.
    const int error = errno;
    // An errno value is returned through the same result as the SDMGT codes, so callers can rely
    // on non-zero meaning failure but not on one numbering.
    return error != 0 ? static_cast<std::uint32_t>(error) : SDMGT_UNKNOWN;
  }
  std::uint32_t status = 0;
  std::uint32_t detail = 0;
  const std::span<const std::uint8_t> h(header.data(), header.size);
  // The ioctl can succeed while the driver refuses the request, so its own status is read from the
  // header too: at byte 16 in the new form, 12 in the old.
  zv::read_le(h, newForm ? kStatusNew : kStatusOld, status);
  zv::read_le(h, newForm ? kDetailNew : kDetailOld, detail);
  return map_status(status, detail);
}

std::uint32_t ISDFoGetSysParams(std::uint32_t handle, FOPARAMS* params, std::uint16_t) {
  if (params == nullptr) return SDMGT_INVALID_PARAMETER;
  // The driver fills a local copy, so params stays unchanged when the request fails.
  FOPARAMS answer{};
  const std::uint32_t status = send(handle, FO_CC_GET_PARAMS, nullptr, 0, &answer, sizeof answer);
  if (status != 0) return status;
  params->InspectionInterval = answer.InspectionInterval;
  params->MaxPathsPerDevice = answer.MaxPathsPerDevice;
  params->MaxRetriesPerPath = answer.MaxRetriesPerPath;
  params->MaxRetriesPerIo = answer.MaxRetriesPerIo;
  params->Flags = answer.Flags;
  params->DeviceErrorThreshold = answer.DeviceErrorThreshold;
  params->DeviceTimeoutThreshold = answer.DeviceTimeoutThreshold;
  params->FrameErrorThreshold = answer.FrameErrorThreshold;
  params->LinkErrorThreshold = answer.LinkErrorThreshold;
  params->RollingAverageIntervals = answer.RollingAverageIntervals;
  params->MaxDevicesToMigrate = answer.MaxDevicesToMigrate;
  params->BalanceMethod = answer.BalanceMethod;
  params->LoadShareMinPercentage = answer.LoadShareMinPercentage;
  params->LoadShareMaxPercentage = answer.LoadShareMaxPercentage;
  params->FailoverNotifyType = answer.FailoverNotifyType;
  params->FailoverNotifyCdbLength = answer.FailoverNotifyCdbLength;
  std::memcpy(params->FailoverNotifyCdb, answer.FailoverNotifyCdb, sizeof answer.FailoverNotifyCdb);
  return 0;
}

std::uint32_t ISDFoSetSysParams(std::uint32_t handle, FOPARAMS* params, std::uint16_t) {
  if (params == nullptr) return SDMGT_INVALID_PARAMETER;
  // The caller's structure is sent as it stands, without checking the values in it.
  return send_change(handle, FO_CC_SET_PARAMS, params, sizeof *params);
}

std::uint32_t ISDFoGetPaths(std::uint32_t handle, FOGETPATHS* request, FOPATHSINFO* result, std::uint16_t) {
  if (request == nullptr || result == nullptr || !valid_instance(request->HbaInstance)) return SDMGT_INVALID_PARAMETER;
  const std::size_t n = slots_n();
  std::uint8_t payload[40] = {};
  payload[0] = static_cast<std::uint8_t>(record(request->HbaInstance).drvr_inst);
  put_address(payload, request->HbaAddr);
  Buffer answer;
  // Room for 44 fixed bytes, n path indexes, 256 path entries and 16 spare bytes.
  if (!answer.alloc(44 + n + kPathEntriesSize + 16)) return SDMGT_OUT_OF_MEMORY;
  const std::uint32_t status = send(handle, FO_CC_GET_PATHS, payload, sizeof payload, answer.data(), answer.size);
  if (status != 0) return status;
  result->HbaInstance = request->HbaInstance;
  result->PathCount = answer.data()[40];
  result->VisiblePathIndex = answer.data()[42];
  // One current-path byte per LUN slot. With small tables the first 256 are written and the rest
  // of the array is left alone.
  std::memcpy(result->CurrentPathIndex, answer.data() + 44, n < 4096 ? n : 4096);
  // The entries begin right after the indexes, so their place depends on the table size: byte 300
  // with small tables, 4140 with large ones.
  std::memcpy(result->PathEntry, answer.data() + 44 + n, kPathEntriesSize);
  return 0;
}

std::uint32_t ISDFoSetCurrentPath(std::uint32_t handle, FOCURRENTPATH* path, std::uint16_t) {
  if (path == nullptr || !valid_instance(path->HbaInstance)) return SDMGT_INVALID_PARAMETER;
  std::uint8_t payload[32] = {};
  payload[0] = static_cast<std::uint8_t>(record(path->HbaInstance).drvr_inst);
  put_address(payload, path->HbaAddr);
  // These two bytes lie beyond the address block, which put_address ends at byte 13.
  payload[18] = path->NewCurrentPathIndex;
  payload[19] = path->FailoverType;
  return send_change(handle, FO_CC_SET_CURRENT_PATH, payload, sizeof payload);
}

std::uint32_t ISDFoGetStatistics(std::uint32_t handle, std::uint16_t instance) {
  // The four answer bytes are not handed on; the caller learns just the status.
  std::uint8_t answer[4] = {};
  return instance_request(handle, FO_CC_GET_HBA_STAT, instance, answer, sizeof answer);
}

std::uint32_t ISDFoResetStatistics(std::uint32_t handle, std::uint16_t instance) {
  // instance_request goes through send, which does not announce a change, so it is done here.
  zvcli::begin_change();
  return instance_request(handle, FO_CC_RESET_HBA_STAT, instance, nullptr, 0);
}

std::uint32_t ISDFoGetLunData(std::uint32_t handle, std::uint16_t instance, FOHBADATA* hba, FOLUNDATALIST* list,
                              std::uint16_t persistent) {
  if (list == nullptr) return SDMGT_INVALID_PARAMETER;
  // Tested here because the persistent branch does not pass through the ioctl, where the same test
  // is made.
  if (g_driver->table[0].features & kFeatureUnavailable) return SDMGT_COMMAND_NOT_SUPPORTED;
  // hba is used by the persistent stores alone; the driver branch ignores it.
  if (persistent == 0) return get_lun_data_driver(handle, instance, list);
  // Adapters that lack the new store are served from the old one.
  if (zvapi_hba_support_new_cfg_store(handle, instance))
    return FoGetDataFromPersistentStorage(instance, list, nullptr, hba);
  return zvapi_get_data_from_old_persist_store(instance, list, nullptr, hba);
}

std::uint32_t ISDFoSetLunData(std::uint32_t handle, std::uint16_t instance, FOHBADATA* hba, FOLUNDATALIST* list,
                              std::uint16_t persistent) {
  if (list == nullptr) return SDMGT_INVALID_PARAMETER;
  if (persistent == 0) return set_lun_data_driver(handle, instance, list);
  // The setters take hba ahead of the list, while the getters take it last. Mind this when copying
  // a call.
  if (zvapi_hba_support_new_cfg_store(handle, instance))
    return FoSetDataToPersistentStorage(instance, hba, list, nullptr);
  return zvapi_set_data_to_old_persist_store(instance, hba, list, nullptr);
}

std::uint32_t ISDFoGetTargetData(std::uint32_t handle, std::uint16_t instance, FOHBADATA* hba,
                                 FOPORTSUMMARYLISTBUFFER* list, std::uint16_t persistent) {
  if (list == nullptr) return SDMGT_INVALID_PARAMETER;
  if (g_driver->table[0].features & kFeatureUnavailable) return SDMGT_COMMAND_NOT_SUPPORTED;
  if (persistent == 0) return get_target_data_driver(handle, instance, list);
  // The null in the LUN list's place makes the store calls deal with target data.
  if (zvapi_hba_support_new_cfg_store(handle, instance))
    return FoGetDataFromPersistentStorage(instance, nullptr, list, hba);
  return zvapi_get_data_from_old_persist_store(instance, nullptr, list, hba);
}

std::uint32_t ISDFoSetTargetData(std::uint32_t handle, std::uint16_t instance, FOHBADATA* hba,
                                 FOPORTSUMMARYLISTBUFFER* list, std::uint16_t persistent) {
  if (list == nullptr) return SDMGT_INVALID_PARAMETER;
  if (persistent == 0) return set_target_data_driver(handle, instance, list);
  // Same store choice as in the getter, so data written here is read back from the same place.
  if (zvapi_hba_support_new_cfg_store(handle, instance))
    return FoSetDataToPersistentStorage(instance, hba, nullptr, list);
  return zvapi_set_data_to_old_persist_store(instance, hba, nullptr, list);
}

std::uint32_t ISDFoGetLBPolicy(std::uint32_t handle, std::uint16_t instance, FOTGTLBDATALIST* list,
                               std::uint16_t persistent) {
  if (list == nullptr) return SDMGT_INVALID_PARAMETER;
  if (persistent == 0) return lb_policy_driver(handle, instance, list, false);
  // The last argument selects the direction: 0 reads and 1 writes. The old store has no policy
  // support, hence the message and the error.
  if (zvapi_hba_support_new_cfg_store(handle, instance)) return zvfoapi_get_set_lbtype(handle, instance, list, 0);
  std::fputs("Get LB not supported\n", stdout);
  return SDMGT_COMMAND_NOT_SUPPORTED;
}

std::uint32_t ISDFoSetLBPolicy(std::uint32_t handle, std::uint16_t instance, FOTGTLBDATALIST* list,
                               std::uint16_t persistent) {
  if (list == nullptr) return SDMGT_INVALID_PARAMETER;
  if (persistent == 0) return lb_policy_driver(handle, instance, list, true);
  if (zvapi_hba_support_new_cfg_store(handle, instance)) return zvfoapi_get_set_lbtype(handle, instance, list, 1);
  std::fputs("Set LB not supported\n", stdout);
  return SDMGT_COMMAND_NOT_SUPPORTED;
}

std::uint32_t ISDFoGetFoDriverVersion(std::uint32_t handle, FODRIVERVERSION* version) {
  if (version == nullptr) return SDMGT_INVALID_PARAMETER;
  // As in ISDFoGetSysParams, a local copy keeps the caller's structure unchanged on failure.
  FODRIVERVERSION answer{};
  const std::uint32_t status = send(handle, FO_CC_GET_FO_DRIVER_VERSION, nullptr, 0, &answer, sizeof answer);
  if (status != 0) return status;
  version->Version = answer.Version;
  version->Revision = answer.Revision;
  version->Subrevision = answer.Subrevision;
  // The driver need not end its text within the field; the caller's does.
  zv::copy_field(version->VersionStr, sizeof version->VersionStr, answer.VersionStr, sizeof answer.VersionStr);
  return 0;
}

std::uint32_t ISDFoGetFoCapability(std::uint32_t handle, std::uint32_t* capability) {
  if (capability == nullptr) return SDMGT_INVALID_PARAMETER;
  *capability = FO_CAPABILITY_NONE;
  // The capability was preset to none above, so the caller has a defined value even when the
  // handle is refused.
  if (g_driver->check_handle(handle) != nullptr) return SDMGT_INVALID_HANDLE;
  // Bit 0 of instance 0 speaks for the driver as a whole, whichever adapter the handle belongs to.
  if (record(0).drvr_attr & 0x1) *capability = FO_CAPABILITY_LUN_LEVEL;
  return 0;
}

std::uint32_t ISDFoGetApiVersion(char* buffer, std::uint32_t size) {
  if (buffer != nullptr && size > 0) {
    char text[64];
    // Gives "3.0.1 build9", the same version that the returned number packs into bytes as 03 00 01
    // 09. Change the two together.
    std::snprintf(text, sizeof text, "%ld.%ld.%ld build%ld", 3L, 0L, 1L, 9L);
    std::strncpy(buffer, text, size);
    // strncpy adds no terminator when the text fills the buffer: a size of 4 gives "3.0" thanks to
    // this line.
    buffer[size - 1] = '\0';
  }
  return 0x03000109;
}

// Finds the instance from the handle and ignores the second argument. A failed lookup or version
// query counts as no support.
std::uint8_t zvapi_hba_support_new_cfg_store(std::uint32_t handle, std::uint16_t) {
  std::uint16_t index = 0;
  if (g_driver->get_api_inst_by_handle(static_cast<std::int32_t>(handle), &index) != 0 || !valid_instance(index))
    return 0;
  zvapi_priv_db_t& inst = record(index);
  if (inst.features & kFeatureNewStore) return 1;
  std::uint8_t v[4] = {};
  std::uint32_t status = 0;
  if (g_driver->get_driver_specifics(inst.oshandle, &inst, v, &status) != 0 || status != 0) return 0;
  const bool old = v[0] < 6 || (v[0] == 6 && v[1] < 6) || (v[0] == 6 && v[1] == 6 && v[2] == 0 && v[3] >= 1 && v[3] <= 8);
  if (old) return 0;
  // Remembers a yes, which spares later calls the version query. A no is not kept and is worked
  // out again next time.
  inst.features |= kFeatureNewStore;
  return 1;
}

std::uint8_t zvapi_drvr_support_new_cfg_store(const char* module, std::uint8_t* present) {
  std::uint8_t ignored = 0;
  // Lets callers pass null when they do not care whether an adapter was found.
  if (present == nullptr) present = &ignored;
  *present = 0;
  if (module == nullptr) return 0;
  for (std::uint16_t i = 0; i < ZV_API_PRIV_DATA_COUNT; ++i) {
    const zvapi_priv_db_t& inst = record(i);
    // The table is filled from the front, and an empty path marks its end.
    if (inst.phys_path[0] == '\0') return 0;
    if (std::strncmp(inst.model, module, sizeof inst.model) != 0) continue;
    *present = 1;
    std::int32_t handle = static_cast<std::int32_t>(inst.apihandle);
    // A zero handle means that the adapter is not open. It is then opened for this question and
    // closed again, while a handle that was already open is left open.
    const bool opened = handle == 0;
    // An adapter that cannot be opened is passed over for the next of the same model, yet *present
    // stays 1.
    if (opened && g_driver->open_device(i, &handle) != SDMGT_NONE) continue;
    const std::uint8_t answer = zvapi_hba_support_new_cfg_store(static_cast<std::uint32_t>(handle), i);
    if (opened) g_driver->close_device(handle);
    // The first matching adapter that can be asked answers for the whole module.
    return answer;
  }
  return 0;
}

}  // extern "C"
