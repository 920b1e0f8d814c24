// The FCoE engine's requests: each one driver call under the core's
// critical section, its outcome left in the operation's result holder.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cli/interruption.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "fcmodel/devicedb.h"
#include "fcoe/engine.h"
#include "zv/safefile.h"

namespace zvfcoe {
namespace {

constexpr EngineCalls kDriver = {SDAlderMgt, SDGetHbaDevicePortProperty};
// Looked up again for each driver call, so a replaced table takes effect from the next call on.
EngineCalls g_calls = kDriver;

}  // namespace

const EngineCalls& engine_calls() { return g_calls; }

EngineCalls set_engine_calls(const EngineCalls* calls) {
  const EngineCalls previous = g_calls;
  g_calls = calls != nullptr ? *calls : kDriver;
  return previous;
}

}  // namespace zvfcoe

namespace {

// The result holders are allocated by the first request of their kind and then reused, so a field
// that a request does not write still shows what an earlier one left there. Callers get these very
// pointers, which stay valid until the matching Free function runs.
AlderMgtRecord* g_ptrAlderManage = nullptr;
AlderOpStatus* g_ptrAlderReset = nullptr;
AlderOpStatus* g_ptrAlderGetFWVersion = nullptr;
AlderOpStatus* g_ptrAlderUpdateFW = nullptr;

constexpr int kDebug = 100;

template <typename T>
T* holder(T*& slot) {
  // Zeroed only when it is created. This must run inside the critical section, since two first
  // requests at once could otherwise each allocate a holder and lose one.
  if (slot == nullptr) slot = static_cast<T*>(CoreZMalloc(static_cast<int>(sizeof(T))));
  return slot;
}

SD_ALDER_MGT* new_record() { return static_cast<SD_ALDER_MGT*>(CoreZMalloc(static_cast<int>(sizeof(SD_ALDER_MGT)))); }

// The sub-command comes from the request's 32-bit iParam and is cut to the 16 bits the driver
// takes, so 0x12345 would arrive as 0x2345.
SDMGT_STATUS call(SDMDevice* device, std::int32_t subCommand, SD_ALDER_MGT* record) {
  return zvfcoe::engine_calls().alder_mgt(static_cast<int>(device->DeviceHandle),
                                          static_cast<std::uint16_t>(subCommand & 0xFFFF), record);
}

void set_text(char (&text)[256], const char* format, ...) __attribute__((format(printf, 2, 3)));
void set_text(char (&text)[256], const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
}

// One configuration write of the change-configuration sequence: 1 when the
// engine took it.
int config_write(SDMDevice* device, const AlderMgtRecord* request, SD_ALDER_MGT* record, std::uint32_t id,
                 std::uint32_t data0, std::uint32_t data1, const char* what) {
  // The same record serves the whole sequence of writes, so all three words are set anew each
  // time; one left out would carry over from the previous parameter.
  record->AlderManageInfo.Parameters.AlderConfig.ConfigParamID = id;
  record->AlderManageInfo.Parameters.AlderConfig.ConfigParamData0 = data0;
  record->AlderManageInfo.Parameters.AlderConfig.ConfigParamData1 = data1;
  zvcli::begin_change();
  const SDMGT_STATUS rc = call(device, request->iParam, record);
  if (rc == 0) return 1;
  TCLILogMessage(kDebug, "AlderManage_V2: setting Alder %s, call failed (0x%x) - %s", what, rc, SDGetErrorString(rc));
  return 0;
}

// The five configuration writes; values from params, or from the request's
// own words when there is no parameter block.
bool change_config(SDMDevice* device, const AlderMgtRecord* request, const AlderParams* params,
                   SD_ALDER_MGT* record) {
  // For the word 0x01A50008 the mask is 0x08, the configuration byte 0xA5 and the enable byte 1.
  // The mask is taken from this word even when params is given; PriorityPauseMask is not
  // consulted.
  const std::uint32_t word = request->AlderManageInfo.PauseAndFCoE;
  const std::uint32_t mask = word & 0xFF;
  const std::uint32_t fcoeConfig = params != nullptr ? static_cast<std::uint32_t>(params->FCoEConfig) & 0xFF
                                                     : (word >> 16) & 0xFF;
  const bool fcoeEnable = params != nullptr ? (params->FCoEConfigEnable & 0xFF) != 0 : ((word >> 24) & 0xFF) != 0;
  const std::uint8_t* map = params != nullptr ? params->FCMap : g_AlderFCMap;
  // Yields 0 without a parameter block, so the port type, pause type, COS, retry count and both
  // timeouts are then written as 0.
  auto low = [&](std::int32_t AlderParams::*field) {
    return params != nullptr ? static_cast<std::uint32_t>(params->*field) : 0u;
  };

  const int portType = config_write(device, request, record, CONFIG_PARAM_ID_UIF, low(&AlderParams::PortType) & 0xFF,
                                    0, "Port Type");
  TCLILogMessage(kDebug, "AlderManage_V2: bPortTypeUpdated= %d", portType);
  // The type sits in the low byte and the mask in the next one: pause type 2 with mask 0x08 gives
  // 0x802.
  const int pause = config_write(device, request, record, CONFIG_PARAM_ID_PAUSE_TYPE, 0,
                                 (low(&AlderParams::PauseType) & 0xFF) | mask << 8, "Pause Type");
  TCLILogMessage(kDebug, "AlderManage_V2: bPauseTypeUpdated= %d", pause);
  // Starts at 1 so that a disabled FCoE configuration, which is skipped, does not count as a
  // failed write.
  int fcoe = 1;
  if (fcoeEnable) {
    // Map bytes 0x0E, 0xFC, 0x00 with configuration byte 0x0A pack into 0x0EFC000A.
    const std::uint32_t data0 = static_cast<std::uint32_t>(map[0]) << 24 | static_cast<std::uint32_t>(map[1]) << 16 |
                                static_cast<std::uint32_t>(map[2]) << 8 | fcoeConfig;
    fcoe = config_write(device, request, record, CONFIG_PARAM_ID_FCOE_CONFIG, data0, 0, "FCoE Config");
  }
  TCLILogMessage(kDebug, "AlderManage_V2: bFCoEConfigUpdated= %d", fcoe);
  const int cos = config_write(device, request, record, CONFIG_PARAM_ID_FCOE_COS, 0, low(&AlderParams::FCoECOS) & 0xFF,
                               "FCoE COS");
  TCLILogMessage(kDebug, "AlderManage_V2: bFCoECOSUpdated= %d", cos);
  // The update timeout fills the high half: 60 and 30 give 0x003C001E. Values above 65535 lose
  // their upper bits.
  const std::uint32_t timeouts = (low(&AlderParams::FirmwareUpdateTimeOut) & 0xFFFF) << 16 |
                                 (low(&AlderParams::AlderTimeOut) & 0xFFFF);
  const int retry = config_write(device, request, record, CONFIG_PARAM_ID_TIMEOUTS,
                                 low(&AlderParams::RetryCount) & 0xFF, timeouts, "Timeouts");
  TCLILogMessage(kDebug, "AlderManage_V2: bTimeoutsUpdated= %d", retry);
  // A failed write does not stop the later ones and nothing is rolled back, so false can mean that
  // some of the parameters have already changed.
  return portType && pause && fcoe && cos && retry;
}

// The common body of both management entries; v2 selects the texts of the
// second and its parameter block.
AlderMgtRecord* manage(SDMDevice* device, AlderMgtRecord* request, const AlderParams* params, bool v2) {
  const char* name = v2 ? "AlderManage_V2" : "AlderManage";
  TCLILogMessage(kDebug, "%s: entering...", name);
  // Held until the outcome is in the holder, because the holder is shared; each return below has
  // to leave the section first.
  OSSEnterCriticalSection();
  AlderMgtRecord* result = holder(g_ptrAlderManage);
  if (result == nullptr) {
    TCLILogMessage(1, "%s: Unable to allocate memory for g_ptrAlderManage!", name);
    OSSLeaveCriticalSection();
    return nullptr;
  }
  AlderManageInfoRecord& out = result->AlderManageInfo;
  if (device == nullptr || request == nullptr) {
    out.Status = 8;
    set_text(out.ErrorText, "%s", v2 ? "AlderManage_V2: Unable to locate specified adapter!"
                                     : "Unable to locate specified adapter!");
    TCLILogMessage(kDebug, "%s: Unable to locate specified adapter!", name);
    OSSLeaveCriticalSection();
    return result;
  }
  request->iAdapter = device->DeviceNumber;
  SD_ALDER_MGT* record = new_record();
  if (record == nullptr) {
    out.Status = 115;
    set_text(out.ErrorText, "%s", v2 ? "AlderManage_V2: Unable to allocate memory !" : "Unable to allocate memory!");
    TCLILogMessage(kDebug, "%s: Unable to allocate memory!", name);
    OSSLeaveCriticalSection();
    return result;
  }
  const AlderManageInfoRecord& in = request->AlderManageInfo;
  // Preset to failure, which the configuration branch relies on: it writes Status again only when
  // change_config() reports success.
  out.Status = 1104;
  record->AlderManageInfo.Operation = in.Operation;
  // Under INT_SC_ALDER_MANAGE_INFO, operations 0 and 1 also carry a configuration id and two data
  // words: a write sends them from StartingAddr, Data0 and Data1, and a read returns them in the
  // same fields.
  const bool info = request->iParam == INT_SC_ALDER_MANAGE_INFO;
  if (in.Operation == ALDER_OP_CHANGE_CONFIG) {
    if (change_config(device, request, params, record)) {
      out.Status = 0;
    } else {
      set_text(out.ErrorText, "AlderManage_V2: One or multiple parameters failed to be updated!");
      TCLILogMessage(kDebug, "%s", out.ErrorText);
    }
    CoreFree(record);
    OSSLeaveCriticalSection();
    return result;
  }
  ALDER_ACCESS_PARAMETERS& p = record->AlderManageInfo.Parameters;
  if (info && in.Operation == ALDER_OP_WRITE_MEM) {
    p.AlderConfig.ConfigParamID = in.StartingAddr;
    p.AlderConfig.ConfigParamData0 = in.Data0;
    p.AlderConfig.ConfigParamData1 = in.Data1;
  }
  p.AlderInfo.InfoDataType = in.info_param.InfoDataType;
  p.AlderInfo.InfoContext = in.info_param.InfoContext;
  const bool memory = in.Operation == ALDER_OP_READ_MEM || in.Operation == ALDER_OP_WRITE_MEM;
  // Requests other than memory access offer the full 0x8000 bytes, whatever TotalByteCount the
  // caller set, and learn the answer's size afterwards. A memory request for 0x200 bytes offers
  // just those.
  std::uint32_t count = ALDER_MAX_TRANSFER;
  if (memory) {
    p.AlderMemory.StartingAddr = in.StartingAddr;
    // The data area holds no more than one transfer; a larger count would
    // copy past it.
    count = in.TotalByteCount <= ALDER_MAX_TRANSFER ? in.TotalByteCount : ALDER_MAX_TRANSFER;
  }
  record->AlderManageInfo.TotalByteCount = count;
  auto* data = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(count == 0 ? 1 : count)));
  if (data == nullptr) {
    out.Status = 115;
    set_text(out.ErrorText, "%s", v2 ? "AlderManage_V2: Unable to allocate memory !" : "Unable to allocate memory !");
    CoreFree(record);
    OSSLeaveCriticalSection();
    return result;
  }
  // Stays inside in.Data: count is at most 32768 and the area holds 33224 bytes.
  if (in.Operation == ALDER_OP_WRITE_MEM) std::memcpy(data, in.Data, count);
  record->AlderManageInfo.pDataBytes = data;
  if (in.Operation == ALDER_OP_WRITE_MEM) zvcli::begin_change();
  const SDMGT_STATUS rc = call(device, request->iParam, record);
  if (rc != 0) {
    // After a failed call the holder's Data and TotalByteCount still belong to an earlier request,
    // so callers must look at Status before them.
    out.Status = 1104;
    set_text(out.ErrorText, v2 ? "AlderManage_V2: call failed (0x%x) - %s" : "Command failed (0x%x) - %s", rc,
             SDGetErrorString(rc));
    TCLILogMessage(kDebug, "%s: call failed (0x%x) - %s", name, rc, SDGetErrorString(rc));
  } else {
    if (info && in.Operation == ALDER_OP_READ_MEM) {
      out.StartingAddr = p.AlderConfig.ConfigParamID;
      out.Data0 = p.AlderConfig.ConfigParamData0;
      out.Data1 = p.AlderConfig.ConfigParamData1;
    } else if (info && in.Operation == ALDER_OP_GET_INFO) {
      out.info_param.InfoDataType = p.AlderInfo.InfoDataType;
      out.info_param.InfoContext = p.AlderInfo.InfoContext;
      out.info_param.Reserved = p.AlderInfo.Reserved;
    }
    // The engine's answer may name any count; only what was handed over is
    // copied.
    std::uint32_t answered = record->AlderManageInfo.TotalByteCount;
    if (answered > count) answered = count;
    // If the engine names 0x9000 bytes for a 0x200 read, 0x200 are copied and reported; what lies
    // beyond them in out.Data is left from earlier answers.
    out.TotalByteCount = answered;
    std::memcpy(out.Data, data, answered);
    // ErrorText is not cleared, so it may describe an older failure and counts only while Status
    // is nonzero.
    out.Status = 0;
  }
  CoreFree(data);
  CoreFree(record);
  OSSLeaveCriticalSection();
  return result;
}

// Reset, version and update share their opening: the holder and a cleared
// record, or a failure left in the holder.
struct OpStart {
  AlderOpStatus* status;
  // Also tells the state of the critical section: non-null means it is still held and close_op()
  // must follow, null means open_op() has already left it.
  SD_ALDER_MGT* record;
};

// The holder is secured before the arguments are checked, so that a null device or request can
// still be reported, as Status 8 with a text. A null status therefore means only that the holder
// could not be allocated.
OpStart open_op(AlderOpStatus*& slot, SDMDevice* device, AlderMgtRecord* request, const char* name,
                const char* holderName, const char* notFound, const char* noMemory) {
  OSSEnterCriticalSection();
  AlderOpStatus* status = holder(slot);
  if (status == nullptr) {
    TCLILogMessage(1, "%s: Unable to allocate memory for %s!", name, holderName);
    OSSLeaveCriticalSection();
    return {nullptr, nullptr};
  }
  if (device == nullptr || request == nullptr) {
    status->Status = 8;
    set_text(status->Message, "%s", notFound);
    TCLILogMessage(kDebug, "%s", notFound);
    OSSLeaveCriticalSection();
    return {status, nullptr};
  }
  request->iAdapter = device->DeviceNumber;
  SD_ALDER_MGT* record = new_record();
  if (record == nullptr) {
    status->Status = 115;
    set_text(status->Message, "%s", noMemory);
    TCLILogMessage(kDebug, "%s", noMemory);
    OSSLeaveCriticalSection();
  }
  return {status, record};
}

// Ends what a successful open_op() began. The record must not be used afterwards, while the holder
// stays for the accessors.
void close_op(SD_ALDER_MGT* record) {
  CoreFree(record);
  OSSLeaveCriticalSection();
}

// Reads the property of device port 0. A failed read gives 0, the same as a state with no bits
// set, so *read has to be checked before the bits mean anything.
std::uint16_t link_state3(SDMDevice* device, bool* read) {
  DEVICEPORTPROPERTY property{};
  *read = zvfcoe::engine_calls().port_property(static_cast<std::int32_t>(device->DeviceHandle), 0, &property) == 0;
  return *read ? property.LinkState3 : 0;
}

// Clearing the slot lets the next request allocate a fresh, zeroed holder. Pointers handed out
// earlier by the requests or accessors are invalid after this.
template <typename T>
void free_holder(T*& slot, const char* text) {
  if (slot == nullptr) return;
  TCLILogMessage(kDebug, "%s", text);
  CoreFree(slot);
  slot = nullptr;
}

}  // namespace

extern "C" {

AlderMgtRecord* AlderManage(SDMDevice* device, AlderMgtRecord* request) {
  return manage(device, request, nullptr, false);
}

// Shares its holder with AlderManage, so either one overwrites the other's result. params matters
// only for ALDER_OP_CHANGE_CONFIG and may be null.
AlderMgtRecord* AlderManage_V2(SDMDevice* device, AlderMgtRecord* request, const AlderParams* params) {
  return manage(device, request, params, true);
}

AlderOpStatus* ResetAlderASIC(SDMDevice* device, AlderMgtRecord* request) {
  OpStart op = open_op(g_ptrAlderReset, device, request, "ResetAlderASIC", "g_ptrAlderReset",
                       "ResetAlderASIC: Unable to locate specified adapter!",
                       "ResetAlderASIC: Unable to allocate memory !");
  // open_op() has already left the section here, so close_op() must not run.
  if (op.record == nullptr) return op.status;
  op.status->Status = 1101;
  op.record->AlderReset.Flags = request->ResetFlags;
  zvcli::begin_change();
  const SDMGT_STATUS rc = call(device, request->iParam, op.record);
  if (rc != 0) {
    set_text(op.status->Message, "resetalder: Unable to reset Alder (0x%x) - %s!", rc, SDGetErrorString(rc));
    TCLILogMessage(kDebug, "ResetAlderASIC: %s", op.status->Message);
  } else {
    op.status->Status = 0;
  }
  close_op(op.record);
  return op.status;
}

AlderOpStatus* GetAlderFWVersion(SDMDevice* device, AlderMgtRecord* request) {
  OpStart op = open_op(g_ptrAlderGetFWVersion, device, request, "GetAlderFWVersion", "g_ptrAlderGetFWVersion",
                       "GetAlderFWVersion: Unable to locate specified adapter!",
                       "GetAlderFWVersion: Unable to allocate memory !");
  if (op.record == nullptr) return op.status;
  op.status->Status = 1102;
  const SDMGT_STATUS rc = call(device, request->iParam, op.record);
  if (rc != 0) {
    set_text(op.status->Message, "GetAlderFWVersion: Unable to get FW Version (0x%x) - %s", rc, SDGetErrorString(rc));
    TCLILogMessage(kDebug, "%s", op.status->Message);
  } else {
    // The link state only feeds the Golden flag: if the property cannot be read, the version is
    // still reported with Status 0.
    bool read = false;
    const std::uint16_t state = link_state3(device, &read);
    // Without the login the golden flag of an earlier read stands.
    if (read && (state & 0x8) != 0) op.status->Golden = (state & 0x4) != 0 ? 1 : 0;
    // The value 0x00010203 holds the version numbers 1, 2 and 3.
    op.status->FwVersion = op.record->AlderGetFwVer.FwVersion;
    op.status->Status = 0;
  }
  close_op(op.record);
  return op.status;
}

// Joins the request's segments into one image, sends it in a single driver call and then polls the
// link state. The critical section is held throughout, including the waits, so engine requests
// from other threads wait meanwhile.
AlderOpStatus* UpdateAlderFirmware(SDMDevice* device, AlderMgtRecord* request) {
  OpStart op = open_op(g_ptrAlderUpdateFW, device, request, "UpdateAlderFirmware", "g_ptrAlderUpdateFW",
                       "UpdateAlderFW: Unable to locate specified adapter!",
                       "UpdateAlderFirmware: Unable to allocate memory !");
  if (op.record == nullptr) return op.status;
  AlderOpStatus* status = op.status;
  status->Status = 1103;
  const std::uint32_t total = request->AlderUpdateFw.TotalSize;
  // A size the allocator cannot take is refused as memory that ran out.
  auto* image = total > 0x7FFFFFFF ? nullptr
                                   : static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(total == 0 ? 1 : total)));
  if (image == nullptr) {
    status->Status = 115;
    set_text(status->Message, "UpdateAlderFW: Unable to allocate memory for pbuffer");
    CoreFree(image);
    close_op(op.record);
    return status;
  }
  op.record->AlderUpdateFw.Flags = 2;
  op.record->AlderUpdateFw.TotalByteCount = total;
  op.record->AlderUpdateFw.pFwDataBytes = image;
  // Never exceeds total, which keeps the unsigned total - gathered below from wrapping. With a
  // total of 0x18000, a first segment of 0x10000 leaves 0x8000, and a second of 0x9000 is refused
  // with 1108.
  std::uint32_t gathered = 0;
  bool ok = true;
  // The first segment is embedded in the request and the rest hang from next; the chain is only
  // read and stays the caller's to free.
  for (const AlderFwSegment* s = &request->AlderUpdateFw.FirstSegment; s != nullptr; s = s->next) {
    if (s->DataSize > ALDER_SEGMENT_SIZE) {
      status->Status = 1108;
      set_text(status->Message, "UpdateAlderFW: Invalid segment size:  %d.", static_cast<int>(s->DataSize));
      ok = false;
      break;
    }
    // Segments beyond the announced size would run past the image buffer.
    if (s->DataSize > total - gathered) {
      status->Status = 1108;
      set_text(status->Message, "UpdateAlderFW: Invalid segment size:  %d.", static_cast<int>(s->DataSize));
      ok = false;
      break;
    }
    std::memcpy(image + gathered, s->Data, s->DataSize);
    gathered += s->DataSize;
  }
  // Segments that fall short of the announced size would send its tail as
  // zeros.
  if (ok && gathered != total) {
    status->Status = 1108;
    set_text(status->Message, "UpdateAlderFW: Segments hold %u of %u bytes.", static_cast<unsigned>(gathered),
             static_cast<unsigned>(total));
    ok = false;
  }
  // Nothing is sent unless the segments add up exactly to total.
  if (ok) {
    zvcli::begin_change();
    const SDMGT_STATUS rc = call(device, request->iParam, op.record);
    if (rc != 0) {
      set_text(status->Message, "UpdateAlderFW: Unable to update Alder Firmware (0x%x) - %s", rc,
               SDGetErrorString(rc));
    } else {
      // The FC chip logs in with the engine again once the new firmware runs.
      for (int attempt = 1; attempt <= 20; ++attempt) {
        bool read = false;
        const std::uint16_t state = link_state3(device, &read);
        if (read && (state & 0x4) != 0) {
          TCLILogMessage(kDebug, "UpdateAlderFW: KXC Logged in with Alder (%d) State (0x%x)", attempt, state);
          break;
        }
        TCLILogMessage(kDebug, "UpdateAlderFW: Waiting for the KXC to login to Alder (%d) State (0x%x)", attempt,
                       state);
        OSSSleep(1);
      }
      // Set whether or not one of the 20 polls saw the bit: Status reports the driver call, and a
      // login that did not show is left to the debug log.
      status->Status = 0;
    }
  }
  if (status->Status != 0) TCLILogMessage(kDebug, "UpdateAlderFirmware: %s", status->Message);
  // The record still points at the image, so both live until the driver call is over and are
  // released together.
  CoreFree(image);
  close_op(op.record);
  return status;
}

// The accessors make no request of their own; they return null before the first request of their
// kind and after its Free function.
AlderMgtRecord* GetAlderMgtStatus(void) { return g_ptrAlderManage; }
AlderOpStatus* GetAlderASICResetStatus(void) { return g_ptrAlderReset; }
AlderOpStatus* GetAlderReadFWVersionStatus(void) { return g_ptrAlderGetFWVersion; }
AlderOpStatus* GetAlderUpdateFWVersionStatus(void) { return g_ptrAlderUpdateFW; }

void FreeAlderManageStatus(void) {
  free_holder(g_ptrAlderManage, "FreeAlderManageStatus: Freeing AlderManage resource...");
}
void FreeAlderASICResetStatus(void) {
  free_holder(g_ptrAlderReset, "FreeAlderASICResetStatus: Freeing resource...");
}
void FreeAlderGetFWVersionStatus(void) {
  free_holder(g_ptrAlderGetFWVersion, "FreeAlderGetFWVersionStatus: Freeing resource...");
}
void FreeAlderUpdateFWVersionStatus(void) {
  free_holder(g_ptrAlderUpdateFW, "FreeAlderUpdateFWVersionStatus: Freeing resource...");
}

// Reverses the byte order: 0x12345678 becomes 0x78000000 | 0x00560000 | 0x00003400 | 0x12, which
// is 0x78563412. Applying it twice gives the value back.
std::uint32_t alderSwap(std::uint32_t value) {
  return (value & 0xFF) << 24 | (value & 0xFF00) << 8 | (value >> 8 & 0xFF00) | value >> 24;
}

// A file shorter than size also returns 0, with the rest of the buffer untouched, so the result
// does not tell how many bytes were read.
int FillBuffer(const char* path, std::uint8_t* buffer, std::uint32_t size) {
  if (path == nullptr || buffer == nullptr) return 1;
  std::FILE* file = zv::fopen_regular_read(path);
  if (file == nullptr) return 1;
  std::size_t got = 0;
  // fread may deliver less than asked; the loop goes on until the buffer is full or a read gives
  // nothing, at the end of the file or on an error.
  while (got < size) {
    const std::size_t n = std::fread(buffer + got, 1, size - got, file);
    if (n == 0) break;
    got += n;
  }
  std::fclose(file);
  return 0;
}

// The firmware version of the port's engine, as the XML report shows it.
int ReadAlderFirmwareVersion(SDMDevice* device, AlderOpStatus* status) {
  if (status == nullptr) return 115;
  auto* request = static_cast<AlderMgtRecord*>(CoreZMalloc(static_cast<int>(sizeof(AlderMgtRecord))));
  if (request == nullptr) return 115;
  request->iParam = INT_SC_ALDER_GET_FW_VERSION;
  const AlderOpStatus* result = GetAlderFWVersion(device, request);
  // The request can go before the result is read, because the result lives in the shared holder.
  CoreFree(request);
  // The caller's status is untouched in this case. Otherwise the whole holder is copied, on
  // failure too, so that Message can be shown alongside a code such as 8 or 1102.
  if (result == nullptr) return 115;
  *status = *result;
  return static_cast<int>(result->Status);
}

}  // extern "C"
