// Allocation and release of the inventory tree. Every record comes zeroed
// from the core allocator and goes back through CoreFree.
#include "uapi/zuapi_records.h"

#include <cstring>
#include <initializer_list>

#include "core/corestruc.h"
#include "core/logmessage2.h"
#include "uapi/fchelper.h"

namespace {

template <typename T>
T* create(const char* name) {
  // The name serves only as the profiler label. A null from the allocator is passed on unchecked,
  // so the caller has to test for it.
  ProfilerEnterFunction(name);
  T* record = static_cast<T*>(CoreZMalloc(static_cast<int>(sizeof(T))));
  ProfilerExitFunction(name);
  return record;
}

// Clears the record in place and frees nothing it points to: zeroing a list head that still has
// entries loses the only links to them. Null is skipped and still answers 0.
template <typename T>
int zero(const char* name, T* record) {
  ProfilerEnterFunction(name);
  if (record != nullptr) std::memset(record, 0, sizeof(T));
  ProfilerExitFunction(name);
  return 0;
}

// The protocol data is a union, so a target list exists only in the Fibre Channel layout; in a NIC
// or iSCSI entry the same bytes hold other data. A freshly zeroed entry has type 0 and so counts
// as Fibre Channel.
bool holds_fc_copy(const ZUAPI_ProtocolEntry* entry) {
  return entry->ProtocolType == ZUAPI_PROTOCOL_FC || entry->ProtocolType == ZUAPI_PROTOCOL_FCOE;
}

// Count and Size keep their old values; only Data shows that the buffer is gone.
void free_npar_buffer(ZUAPI_NPARBuffer& buffer) {
  if (buffer.Data != nullptr) CoreFree(buffer.Data);
  buffer.Data = nullptr;
}

// The NIC layer hangs core-allocated buffers in the NPAR block and replaces
// them on each refresh; the entry is their last owner.
void free_npar_info(ZUAPI_NPARInfo& npar) {
  // A buffer added to ZUAPI_NPARInfo has to be named here too, or it leaks with each adapter
  // freed.
  for (ZUAPI_NPARBuffer* b : {&npar.NparConfig, &npar.PciFunctionConfig, &npar.ESwitchConfig, &npar.ActiveNparRegion,
                              &npar.ESwitchGlobalStats, &npar.ESwitchVPortStats})
    free_npar_buffer(*b);
  if (npar.CapabilityMasks != nullptr) CoreFree(npar.CapabilityMasks);
  npar.CapabilityMasks = nullptr;
}

}  // namespace

extern "C" {

// Zeroed means an empty list: Count 0, Head and Tail null. Nested lists are not made along with
// their parent.
ZUAPI_AdapterEntryList* core_CreateAdapterEntryList(void) {
  return create<ZUAPI_AdapterEntryList>("core_CreateAdapterEntryList");
}
ZUAPI_AdapterEntry* core_CreateAdapterEntry(void) { return create<ZUAPI_AdapterEntry>("core_CreateAdapterEntry"); }
ZUAPI_PhyPortList* core_CreatePhyPortList(void) { return create<ZUAPI_PhyPortList>("core_CreatePhyPortList"); }
ZUAPI_PhyPortEntry* core_CreatePhyPortEntry(void) { return create<ZUAPI_PhyPortEntry>("core_CreatePhyPortEntry"); }
ZUAPI_ProtocolList* core_CreateProtocolList(void) { return create<ZUAPI_ProtocolList>("core_CreateProtocolList"); }
ZUAPI_ProtocolEntry* core_CreateProtocol(void) { return create<ZUAPI_ProtocolEntry>("core_CreateProtocol"); }
ZUAPI_ProtocolEntry* core_CreateProtocolEntry(void) { return create<ZUAPI_ProtocolEntry>("core_CreateProtocolEntry"); }

int core_ZeroAdapterEntryListMem(ZUAPI_AdapterEntryList* list) { return zero("core_ZeroAdapterEntryListMem", list); }
int core_ZeroAdapterEntryMem(ZUAPI_AdapterEntry* entry) { return zero("core_ZeroAdapterEntryMem", entry); }
int core_ZeroPhyPortListMem(ZUAPI_PhyPortList* list) { return zero("core_ZeroPhyPortListMem", list); }
int core_ZeroPhyPortMem(ZUAPI_PhyPortEntry* entry) { return zero("core_ZeroPhyPortMem", entry); }
void core_ZeroProtocolListMem(ZUAPI_ProtocolList* list) { zero("core_ZeroProtocolListMem", list); }
void core_ZeroProtocolMem(ZUAPI_ProtocolEntry* entry) { zero("core_ZeroProtocolMem", entry); }

// Follows Next from Head and ignores Count and Tail, so an entry must be linked to be freed, and
// linked in one list only.
int core_FreeProtocolList(ZUAPI_ProtocolList* list) {
  ProfilerEnterFunction("core_FreeProtocolList");
  if (list != nullptr) {
    ZUAPI_ProtocolEntry* entry = list->Head;
    while (entry != nullptr) {
      ZUAPI_ProtocolEntry* next = entry->Next;
      // The target list's head lies inside the entry, so its contents must go before the entry
      // does.
      if (holds_fc_copy(entry)) FreeTargetList(&entry->Info.FCInfo.SDMDevice.TargetList);
      CoreFree(entry);
      entry = next;
    }
    CoreFree(list);
  }
  ProfilerExitFunction("core_FreeProtocolList");
  return 0;
}

int core_FreePhyPortList(ZUAPI_PhyPortList* list) {
  ProfilerEnterFunction("core_FreePhyPortList");
  if (list != nullptr) {
    ZUAPI_PhyPortEntry* port = list->Head;
    while (port != nullptr) {
      ZUAPI_PhyPortEntry* next = port->Next;
      // A port whose protocol list was never made holds null here, which the call accepts.
      core_FreeProtocolList(port->ProtocolList);
      CoreFree(port);
      port = next;
    }
    CoreFree(list);
  }
  ProfilerExitFunction("core_FreePhyPortList");
  return 0;
}

// The pointer comes by value, so the caller's copy still holds the old address afterwards and must
// be reset there.
int core_FreeAdapterList(ZUAPI_AdapterEntryList* list) {
  ProfilerEnterFunction("core_FreeAdapterList");
  if (list != nullptr) {
    ZUAPI_AdapterEntry* adapter = list->Head;
    while (adapter != nullptr) {
      ZUAPI_AdapterEntry* next = adapter->Next;
      core_FreePhyPortList(adapter->PhyPortList);
      free_npar_info(adapter->NparInfo);
      CoreFree(adapter);
      adapter = next;
    }
    CoreFree(list);
  }
  ProfilerExitFunction("core_FreeAdapterList");
  return 0;
}

}  // extern "C"
