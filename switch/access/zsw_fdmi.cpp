// What host adapters registered with the fabric's management server: the
// adapters, their ports, one of each. Text-attribute switches only.
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "zsw_connection.h"
#include "zsw_fabric.h"
#include "zsw_fabricapi.h"
#include "zsw_lib.h"
#include "zsw_smlmsg.h"
#include "zsw_trace.h"

namespace {

constexpr std::uint32_t kFdmiExchangeMs = 5000;
// The test against this is "greater than", so a switch at exactly this revision is not asked for
// HostName, while one just above it is.
constexpr std::uint32_t kFdmiRevisionWithoutHostName = 0x04010000u;

// Run by the four entry points before they send any get. The first check that fails decides the
// result, so a caller can tell a wrong platform from a missing feature and from an operating mode
// that rules the service out.
ZSW_RESULT_T fdmiCheckSwitch(ZSW_CONNECTION_T* connection) {
  if ((zsw_connGetPlatform(connection) & ZSW_PFM_SMAPI_MASK) == 0) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  const ZSW_RESULT_T rc = zsw_connCheckFeature(connection, ZSW_SF_FDMI);
  if (rc != ZSW_SUCCESS) return rc;
  if (zsw_connGetOperatingMode(connection) == ZSW_OM_TRANSPARENT) return ZSW_ERR_NOT_SUPPORTED_BY_MODE;
  return ZSW_SUCCESS;
}

// The size comes from the type because an array parameter decays to a pointer, and sizeof out
// would give the pointer's size. A value longer than the buffer is cut one short of its end, which
// leaves room for the terminator.
void fdmiCopyText(ZSW_STRING_T out, const char* value) {
  zsw_charcpy(out, sizeof(ZSW_STRING_T), value, static_cast<int>(strnlen(value, sizeof(ZSW_STRING_T) - 1)));
}

// An empty value means the adapter gave none: all ones.
std::uint32_t fdmiDecimalOrAllOnes(const char* text) {
  // Without this test an empty text would run through the loop below untouched and come back as 0,
  // which a caller could not tell from a real zero.
  if (*text == '\0') return 0xFFFFFFFFu;
  std::uint64_t value = 0;
  // Reading stops at the first character that is not a digit, so "2048 bytes" gives 2048 and "abc"
  // gives 0.
  for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + static_cast<unsigned>(*p - '0');
    // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
    // 4294967296 is one too large for the field and reads as all ones.
    if (value > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  }
  return static_cast<std::uint32_t>(value);
}

// Eight bytes make sixteen hex digits, and the terminator makes 17. Taking the array by reference
// lets the compiler refuse a buffer of another size.
void fdmiHexId(char (&out)[17], const std::uint8_t* wwn) { zsw_ByteToStr(out, wwn, 8); }

// Runs one group of "<prefix><id>.<item>" gets; the caller reads the answers.
struct fdmiItemGroup {
  // Null when the group could not be created. A constructor has no result to return, so users test
  // this before the first add.
  ZSW_SML_MSGGROUP_T* g = zsw_smlMgCreate(ZSW_MGT_SMLGET);
  // Index of the answer that value() reads next. Answers are matched to gets by position alone, so
  // they must be read in the order the gets were added.
  int next = 0;
  ~fdmiItemGroup() {
    if (g != nullptr) zsw_smlMgFree(g);
  }
  fdmiItemGroup() = default;
  // Two copies would hold the same group, and both destructors would free it.
  fdmiItemGroup(const fdmiItemGroup&) = delete;
  fdmiItemGroup& operator=(const fdmiItemGroup&) = delete;
  // With the adapter prefix, a sixteen-digit id and "Model" the path is
  // "Oper.Fdmi.Hba.IdWwn.<id>.Model".
  ZSW_RESULT_T add(const char* prefix, const char* id, const char* item) {
    char path[sizeof(ZSW_SML_STR)];
    std::snprintf(path, sizeof path, "%s%s.%s", prefix, id, item);
    return zsw_smlMgAddCommand(g, path);
  }
  // The next answer; a response without a value reads as empty text.
  ZSW_RESULT_T value(char** v) {
    // Shared by all groups, so callers may read this text but must not write through the pointer.
    // It spares them a null test before they look at the first character.
    static char empty[1] = {'\0'};
    const ZSW_RESULT_T rc = zsw_smlMgResponseVal(zsw_smlMgGetResponse(g, next++), v);
    if (rc == ZSW_SUCCESS && *v == nullptr) *v = empty;
    return rc;
  }
};

// Fills one adapter record from a single exchange of twelve gets. It serves both the single-entry
// call and the list, where it completes the record that already holds its own identifier.
ZSW_RESULT_T fdmiReadHba(ZSW_CONNECTION_T* connection, const std::uint8_t* identifier, ZSW_FDMI_HBA_ENTRY_T* e) {
  ZSW_WWN_T id;
  std::memcpy(id, identifier, sizeof id);  // the identifier may lie inside *e
  std::memset(e, 0, sizeof *e);
  char text[17];
  fdmiHexId(text, id);
  // The order here is a contract with the code below: v[n] answers kItems[n], so v[4] is NodeWwn
  // and v[10] is MaxCTPayload. A new item belongs at the end, with v enlarged to match.
  static const char* const kItems[] = {"Manufacturer", "SerialNumber", "Model",       "ModelDescr",
                                       "NodeWwn",      "HardwareVer",  "DriverVer",   "OptionROMVer",
                                       "FirmwareVer",  "OSSystemName", "MaxCTPayload", "PortEntries"};
  fdmiItemGroup group;
  if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  for (const char* item : kItems)
    if ((rc = group.add("Oper.Fdmi.Hba.IdWwn.", text, item)) != ZSW_SUCCESS) return rc;
  if ((rc = zsw_smlMgExchange(connection, group.g, kFdmiExchangeMs)) != ZSW_SUCCESS) return rc;
  char* v[12] = {};
  // All answers are collected before a field is written, so a failed one leaves the record zeroed
  // rather than half filled.
  for (char*& one : v)
    if ((rc = group.value(&one)) != ZSW_SUCCESS) return rc;
  std::memcpy(e->HBAIdentifier, id, sizeof id);
  fdmiCopyText(e->Manufacturer, v[0]);
  fdmiCopyText(e->SerialNumber, v[1]);
  fdmiCopyText(e->Model, v[2]);
  fdmiCopyText(e->ModelDescription, v[3]);
  // Sixteen hex digits become the eight bytes of the name.
  zsw_StrToByte(e->NodeName, v[4], 16, 8);
  fdmiCopyText(e->HardwareVersion, v[5]);
  fdmiCopyText(e->DriverVersion, v[6]);
  fdmiCopyText(e->OptionRomVersion, v[7]);
  fdmiCopyText(e->FirmwareVersion, v[8]);
  fdmiCopyText(e->OSName, v[9]);
  e->MaximumCTPayload = fdmiDecimalOrAllOnes(v[10]);
  // Unlike the payload size above, a missing port count reads as no ports and not as all ones.
  e->PortCount = *v[11] == '\0' ? 0 : fdmiDecimalOrAllOnes(v[11]);
  return ZSW_SUCCESS;
}

// The port counterpart of fdmiReadHba, with the same copy, clear, ask and fill steps, but with a
// number of gets that depends on the switch's revision.
ZSW_RESULT_T fdmiReadPort(ZSW_CONNECTION_T* connection, const std::uint8_t* portWWN, ZSW_FDMI_PORT_ENTRY_T* e) {
  ZSW_WWN_T wwn;
  std::memcpy(wwn, portWWN, sizeof wwn);
  std::memset(e, 0, sizeof *e);
  char text[17];
  fdmiHexId(text, wwn);
  const bool hostName = zsw_connGetRevision(connection) > kFdmiRevisionWithoutHostName;
  fdmiItemGroup group;
  if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  for (const char* item : {"SupportedFC4Bitmap", "SupportedSpeed", "CurrentSpeed", "MaxFrameSize", "OSDeviceName"})
    if ((rc = group.add("Oper.Fdmi.Hba.PortWwn.", text, item)) != ZSW_SUCCESS) return rc;
  // Added last so that the five items before it keep their indexes whether or not the host name is
  // asked for.
  if (hostName && (rc = group.add("Oper.Fdmi.Hba.PortWwn.", text, "HostName")) != ZSW_SUCCESS) return rc;
  if ((rc = zsw_smlMgExchange(connection, group.g, kFdmiExchangeMs)) != ZSW_SUCCESS) return rc;
  char* v[6] = {};
  // The number of reads must equal the number of gets added above: six with the host name, five
  // without.
  for (int i = 0; i < (hostName ? 6 : 5); ++i)
    if ((rc = group.value(&v[i])) != ZSW_SUCCESS) return rc;
  std::memcpy(e->PortName, wwn, sizeof wwn);
  // A missing bitmap sets all bits, the same "not given" mark that the numeric fields use.
  if (*v[0] == '\0') std::memset(e->Fc4Types, 0xFF, sizeof e->Fc4Types);
  else zsw_StrToByte(e->Fc4Types, v[0], 64, static_cast<int>(sizeof e->Fc4Types));
  zsw_fabricReadSpeeds(v[1], e->SupportedSpeeds, 16);
  e->CurrentSpeed = zsw_smlCnvToZSWLinkSpeed(v[2]);
  e->MaximumFrameSize = fdmiDecimalOrAllOnes(v[3]);
  fdmiCopyText(e->OSDeviceName, v[4]);
  // On older revisions the field keeps the empty text left by the memset.
  if (hostName) fdmiCopyText(e->HostName, v[5]);
  return ZSW_SUCCESS;
}

// Lists identifiers page by page into records whose first 8 bytes are the
// identifier, then completes each record in place.
template <typename Entry, typename Complete>
ZSW_RESULT_T fdmiListEntries(ZSW_CONNECTION_T* connection, const char* firstPage, const char* nextPage,
                         std::uint32_t* pCount, Entry** ppEntries, Complete complete) {
  int count = 0;
  Entry* list = nullptr;
  ZSW_RESULT_T rc = zsw_fabricWalkPages(connection, firstPage, nextPage, [&](const char* id) -> ZSW_RESULT_T {
    // The list pointer is replaced only after the allocation succeeds. On failure it still holds
    // the earlier records, which the error path below then frees.
    void* grown = list;
    const ZSW_RESULT_T a = zsw_libAllocMem(&grown, sizeof(Entry) * static_cast<std::size_t>(count + 1));
    if (a != ZSW_SUCCESS) return a;
    list = static_cast<Entry*>(grown);
    std::memset(&list[count], 0, sizeof(Entry));
    zsw_StrToByte(reinterpret_cast<std::uint8_t*>(&list[count]), id, 16, 8);
    ++count;
    return ZSW_SUCCESS;
  });
  // Completion waits until the walk is over, when the array no longer grows and the records stay
  // where they are. Each record costs its own exchange, and one failure gives up the whole list.
  for (int i = 0; rc == ZSW_SUCCESS && i < count; ++i)
    rc = complete(connection, reinterpret_cast<const std::uint8_t*>(&list[i]), &list[i]);
  if (rc != ZSW_SUCCESS) {
    zsw_libFreeMemory(list);
    return rc;
  }
  *pCount = static_cast<std::uint32_t>(count);
  *ppEntries = list;
  // With no identifiers found this is still a success, with a count of 0 and a null array.
  return ZSW_SUCCESS;
}

}  // namespace

extern "C" ZSW_RESULT_T zsw_fdmiGetHBAEntries(ZSW_SWITCH_HANDLE_T hSwitch, std::uint32_t* pCount,
                                              ZSW_FDMI_HBA_ENTRY_T** ppEntries) {
  if (hSwitch == nullptr || pCount == nullptr || ppEntries == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *pCount = 0;
  *ppEntries = nullptr;
  ZSW_RESULT_T rc = fdmiCheckSwitch(hSwitch);
  if (rc == ZSW_SUCCESS)
    rc = fdmiListEntries(hSwitch, "Oper.Fdmi.Hba.HbaEntryList.20", "Oper.Fdmi.Hba.HbaEntryList.20.%s", pCount, ppEntries,
                     fdmiReadHba);
  if (rc != ZSW_SUCCESS) zsw__trace(ZSW_TRACE_ERRS, "zsw_fdmiGetHBAEntries", zsw_sprintf("failed (%d)", rc));
  return rc;
}

extern "C" ZSW_RESULT_T zsw_fdmiGetHBAEntry(ZSW_SWITCH_HANDLE_T hSwitch, const std::uint8_t* hbaIdentifier,
                                            ZSW_FDMI_HBA_ENTRY_T* pEntry) {
  if (hSwitch == nullptr || hbaIdentifier == nullptr || pEntry == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Copied before the clear below, since the caller may pass the identifier held in *pEntry
  // itself. The copy inside fdmiReadHba would come too late for that.
  ZSW_WWN_T id;
  std::memcpy(id, hbaIdentifier, sizeof id);
  std::memset(pEntry, 0, sizeof *pEntry);
  ZSW_RESULT_T rc = fdmiCheckSwitch(hSwitch);
  if (rc == ZSW_SUCCESS) rc = fdmiReadHba(hSwitch, id, pEntry);
  if (rc != ZSW_SUCCESS) {
    std::memset(pEntry, 0, sizeof *pEntry);
    zsw__trace(ZSW_TRACE_ERRS, "zsw_fdmiGetHBAEntry", zsw_sprintf("failed (%d)", rc));
  }
  return rc;
}

extern "C" ZSW_RESULT_T zsw_fdmiGetHBAPortEntries(ZSW_SWITCH_HANDLE_T hSwitch, const std::uint8_t* hbaIdentifier,
                                                  std::uint32_t* pCount, ZSW_FDMI_PORT_ENTRY_T** ppEntries) {
  if (hSwitch == nullptr || hbaIdentifier == nullptr || pCount == nullptr || ppEntries == nullptr)
    return ZSW_ERR_INVALID_PARAMETER;
  *pCount = 0;
  *ppEntries = nullptr;
  ZSW_RESULT_T rc = fdmiCheckSwitch(hSwitch);
  if (rc == ZSW_SUCCESS) {
    char id[17];
    fdmiHexId(id, hbaIdentifier);
    char first[96], next[96];
    std::snprintf(first, sizeof first, "Oper.Fdmi.Hba.IdWwn.%s.PortEntryList.20", id);
    // The doubled percent sign survives this formatting as "%s", which leaves a place for the page
    // walk to fill in.
    std::snprintf(next, sizeof next, "Oper.Fdmi.Hba.IdWwn.%s.PortEntryList.20.%%s", id);
    rc = fdmiListEntries(hSwitch, first, next, pCount, ppEntries, fdmiReadPort);
  }
  if (rc != ZSW_SUCCESS) zsw__trace(ZSW_TRACE_ERRS, "zsw_fdmiGetHBAPortEntries", zsw_sprintf("failed (%d)", rc));
  return rc;
}

extern "C" ZSW_RESULT_T zsw_fdmiGetHBAPortEntry(ZSW_SWITCH_HANDLE_T hSwitch, const std::uint8_t* portWWN,
                                                ZSW_FDMI_PORT_ENTRY_T* pEntry) {
  if (hSwitch == nullptr || portWWN == nullptr || pEntry == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // The name may lie inside *pEntry, so it is saved before the record is cleared.
  ZSW_WWN_T wwn;
  std::memcpy(wwn, portWWN, sizeof wwn);
  std::memset(pEntry, 0, sizeof *pEntry);
  ZSW_RESULT_T rc = fdmiCheckSwitch(hSwitch);
  if (rc == ZSW_SUCCESS) rc = fdmiReadPort(hSwitch, wwn, pEntry);
  if (rc != ZSW_SUCCESS) {
    std::memset(pEntry, 0, sizeof *pEntry);
    zsw__trace(ZSW_TRACE_ERRS, "zsw_fdmiGetHBAPortEntry", zsw_sprintf("failed (%d)", rc));
  }
  return rc;
}
