// The SNIA vendor library: registration of the handler tables, the library
// and adapter handlers, the attribute handlers and those with a fixed answer.
#include "snia/zv_sniaapi.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "events/zv_api_db.h"
#include "ports/zv_api_enum.h"
#include "flash/zv_api_flash_versions.h"
#include "load/zv_api_load.h"
#include "ports/zv_api_props.h"
#include "debug/zv_dbg.h"
#include "snia/zv_sniaapi_call.h"
#include "util/zv_util.h"

namespace {

using zv::fcdrv::trace;
using zv::fcdrv::answered;
using zv::fcdrv::zeroed;
using zv::fcdrv::SniaCall;

// The standard's adapter-name buffer.
constexpr std::size_t kAdapterNameSize = 256;

// With api_use_database at 0 this is false, so callers that test only this go on without a
// database. Handlers that cannot work without one, such as zvhba_OpenAdapter, test
// api_use_database themselves.
bool database_in_use_but_not_set_up() { return api_use_database != 0 && !ZV_SHDB_SETUP_DONE(); }

// Adapter indexes are the ports' instance numbers: one the load left out
// stays counted (its name cannot be had), so the others keep their names.
std::uint32_t listed_ports() { return zvfcapi_instance_count(); }

}  // namespace

// ---- Registration ---------------------------------------------------------------

namespace {

// The two entry point tables are separate types that share these member names. Filling both from
// one template keeps the handlers of the older and the newer registration the same; a handler that
// only the V2 table has must not be added here, or the other instantiation no longer compiles.
template <typename Table>
void fill_common(Table& t) {
  t.GetVersionHandler = zvhba_GetVersion;
  t.LoadLibraryHandler = zvhba_LoadLibrary;
  t.FreeLibraryHandler = zvhba_FreeLibrary;
  t.GetNumberOfAdaptersHandler = zvhba_GetNumberOfAdapters;
  t.GetAdapterNameHandler = zvhba_GetAdapterName;
  t.OpenAdapterHandler = zvhba_OpenAdapter;
  t.CloseAdapterHandler = zvhba_CloseAdapter;
  t.GetAdapterAttributesHandler = zvhba_GetAdapterAttributes;
  t.GetAdapterPortAttributesHandler = zvhba_GetAdapterPortAttributes;
  t.GetPortStatisticsHandler = zvhba_GetPortStatistics;
  t.GetDiscoveredPortAttributesHandler = zvhba_GetDiscoveredPortAttributes;
  t.GetPortAttributesByWWNHandler = zvhba_GetPortAttributesByWWN;
  t.SendCTPassThruHandler = zvhba_SendCTPassThru;
  t.RefreshInformationHandler = zvhba_RefreshInformation;
  t.ResetStatisticsHandler = zvhba_ResetStatistics;
  t.GetFcpTargetMappingHandler = zvhba_GetFcpTargetMapping;
  t.GetFcpPersistentBindingHandler = zvhba_GetFcpPersistentBinding;
  t.GetEventBufferHandler = zvhba_GetEventBuffer;
  t.SetRNIDMgmtInfoHandler = zvhba_SetRNIDMgmtInfo;
  t.GetRNIDMgmtInfoHandler = zvhba_GetRNIDMgmtInfo;
  t.SendRNIDHandler = zvhba_SendRNID;
  // The slot names of the SCSI handlers differ from the function names: the functions carry a Send
  // that the slots do not.
  t.ScsiInquiryHandler = zvhba_SendScsiInquiry;
  t.ReportLUNsHandler = zvhba_SendReportLUNs;
  t.ReadCapacityHandler = zvhba_SendReadCapacity;
}

}  // namespace

// The table belongs to the caller and must not be null. Slots that fill_common does not assign
// keep whatever the caller put there.
HBA_STATUS HBA_RegisterLibrary(HBA_ENTRYPOINTS* entrypoints) {
  fill_common(*entrypoints);
  return HBA_STATUS_OK;
}

// The common handlers go in first, then those only this table has. Many of the latter are fixed
// refusals: registering them gives the caller a clear status where an unset slot would give it
// nothing to call.
HBA_STATUS HBA_RegisterLibraryV2(HBA_ENTRYPOINTSV2* entrypoints) {
  HBA_ENTRYPOINTSV2& t = *entrypoints;
  fill_common(t);
  t.OpenAdapterByWWNHandler = zvhba_OpenAdapterByWWN;
  t.GetFcpTargetMappingV2Handler = zvhba_FcpTargetMappingV2;
  t.SendCTPassThruV2Handler = zvhba_SendCTPassThruV2;
  t.RefreshAdapterConfigurationHandler = zvhba_RefreshAdapterConfiguration;
  t.GetBindingCapabilityHandler = zvhba_GetBindingCapability;
  t.GetBindingSupportHandler = zvhba_GetBindingSupport;
  t.SetBindingSupportHandler = zvhba_SetBindingSupport;
  t.SetPersistentBindingV2Handler = zvhba_SetPersistentBindingV2;
  t.GetPersistentBindingV2Handler = zvhba_GetPersistentBindingV2;
  t.RemovePersistentBindingHandler = zvhba_RemovePersistentBinding;
  t.RemoveAllPersistentBindingsHandler = zvhba_RemoveAllPersistentBindings;
  t.SendRNIDV2Handler = zvhba_SendRNIDV2;
  t.ScsiInquiryV2Handler = zvhba_ScsiInquiryV2;
  t.ScsiReportLUNsV2Handler = zvhba_ScsiReportLUNsV2;
  t.ScsiReadCapacityV2Handler = zvhba_ScsiReadCapacityV2;
  t.GetVendorLibraryAttributesHandler = zvhba_GetVendorLibraryAttributes;
  // No callbacks are ever stored, so there is nothing to remove, and port
  // events are not registered at all: the caller's slots stay as they are.
  t.RegisterForAdapterAddEventsHandler = zvhba_RegisterForAdapterAddEvents;
  t.RegisterForAdapterEventsHandler = zvhba_RegisterForAdapterEvents;
  t.RegisterForAdapterPortStatEventsHandler = zvhba_RegisterForAdapterPortStatEvents;
  t.RegisterForTargetEventsHandler = zvhba_RegisterForTargetEvents;
  t.RegisterForLinkEventsHandler = zvhba_RegisterForLinkEvents;
  t.SendRPLHandler = zvhba_SendRPL;
  t.SendRPSHandler = zvhba_SendRPS;
  t.SendSRLHandler = zvhba_SendSRL;
  t.SendLIRRHandler = zvhba_SendLIRR;
  t.GetFC4StatisticsHandler = zvhba_GetFC4Statistics;
  t.GetFCPStatisticsHandler = zvhba_GetFCPStatistics;
  t.SendRLSHandler = zvhba_SendRLS;
  return HBA_STATUS_OK;
}

// ---- Library and adapters ----------------------------------------------------------

HBA_UINT32 zvhba_GetVersion() { return HBA_LIBVERSION; }

HBA_STATUS zvhba_LoadLibrary() {
  constexpr char kFunc[] = "zvhba_LoadLibrary";
  // The debug level is set before the first trace, so that the messages of the load itself already
  // follow it.
  zvfcapi_set_debug_level();
  trace(ZV_DEBUG_LEVEL_2, kFunc, ": entered.");
  if (api_use_database == 0) {
    trace(ZV_DEBUG_LEVEL_3, kFunc, ": shm not used. Aborting...");
    return HBA_STATUS_ERROR_NOT_SUPPORTED;
  }
  // A repeated load succeeds at once, without running zvfcapi_load_lib a second time.
  if (ZV_SHDB_SETUP_DONE()) {
    trace(ZV_DEBUG_LEVEL_3, kFunc, ": already loaded.");
    return HBA_STATUS_OK;
  }
  const auto rval = static_cast<std::uint32_t>(zvfcapi_load_lib());
  trace(ZV_DEBUG_LEVEL_2, kFunc, ": exiting. rval=", rval, ZV_DEC_NUM);
  // A failed load is reported as not supported, whereas a load that succeeds without leaving the
  // database set up ends below in HBA_STATUS_ERROR.
  if (rval != 0) {
    trace(ZV_DEBUG_LEVEL_3, kFunc, ": load failed. rval=", rval, ZV_DEC_NUM);
    return HBA_STATUS_ERROR_NOT_SUPPORTED;
  }
  // No adapters is no error.
  if (listed_ports() == 0) {
    trace(ZV_DEBUG_LEVEL_3, kFunc, ": no adapters found.");
    return HBA_STATUS_OK;
  }
  // A zero from the load is not enough once there are ports: zvhba_OpenAdapter refuses to work
  // until the database is set up, so success is reported only if it is.
  return ZV_SHDB_SETUP_DONE() ? HBA_STATUS_OK : HBA_STATUS_ERROR;
}

// The setup state is not tested here: the call goes straight to zvfcapi_unload_lib, and any
// nonzero result becomes HBA_STATUS_ERROR.
HBA_STATUS zvhba_FreeLibrary() {
  constexpr char kFunc[] = "zvhba_FreeLibrary";
  trace(ZV_DEBUG_LEVEL_2, kFunc, ": entered.");
  const auto rval = static_cast<std::uint32_t>(zvfcapi_unload_lib());
  trace(ZV_DEBUG_LEVEL_2, kFunc, ": exiting. rval=", rval, ZV_DEC_NUM);
  return rval == 0 ? HBA_STATUS_OK : HBA_STATUS_ERROR;
}

// The return type has no room for a status, so 0 stands both for no adapters and for a database
// that is not set up; only the trace tells them apart.
HBA_UINT32 zvhba_GetNumberOfAdapters() {
  constexpr char kFunc[] = "zvhba_GetNumberOfAdapters";
  trace(ZV_DEBUG_LEVEL_2, kFunc, ": entered.");
  // The library's own load in this process also lists the ports.
  if (database_in_use_but_not_set_up() && load_library_done == 0) {
    trace(ZV_DEBUG_LEVEL_3, kFunc, ": error in shared database setup. Exiting.");
    return 0;
  }
  // The count includes ports the load left out, so a caller walking indexes 0 to cnt - 1 must
  // expect zvhba_GetAdapterName to fail for some and go on with the next.
  const std::uint32_t cnt = listed_ports();
  trace(ZV_DEBUG_LEVEL_2, kFunc, ": exiting. cnt=", cnt, ZV_DEC_NUM);
  return cnt;
}

// The name written here is what zvhba_OpenAdapter later takes to find the port again.
HBA_STATUS zvhba_GetAdapterName(HBA_UINT32 adapterindex, char* adaptername) {
  constexpr char kFunc[] = "zvhba_GetAdapterName";
  SniaCall c(kFunc, adapterindex);
  if (database_in_use_but_not_set_up()) {
    trace(ZV_DEBUG_LEVEL_3, kFunc, ": error in shared database setup. Exiting.");
    return HBA_STATUS_ERROR_INVALID_HANDLE;
  }
  // The index is used directly as the port's instance number, which is why the count must not skip
  // ports that were left out.
  const zv_priv_db* pdb = zvfcapi_get_pdb_from_user_instance(adapterindex);
  if (pdb == nullptr) return c.fail(HBA_STATUS_ERROR, "): get pdb failed.");
  // The API passes no buffer length, so the caller's buffer has to hold kAdapterNameSize, 256,
  // bytes.
  if (adaptername == nullptr) return c.fail(HBA_STATUS_ERROR_ARG, "): no name buffer.");
  // A port without a hardware record has no name: nobody could open it.
  if (!zv::fcdrv::adapter_name(pdb, adapterindex, adaptername, kAdapterNameSize))
    return c.fail(HBA_STATUS_ERROR, "): get pdb failed.");
  // This prints only the label. The name is text and follows in a call of its own, which has to
  // test the same debug level or it would appear without its label.
  trace(ZV_DEBUG_LEVEL_2, kFunc, ": name=", 0, 0);
  if (zv_debug & ZV_DEBUG_LEVEL_2) zvfcapi_dbg_print(nullptr, adaptername, 0, 0, ZV_NL);
  return c.done(HBA_STATUS_OK);
}

// Works in steps: name to port record, record to instance number, then both to a handle. Each
// failure returns HBA_HANDLE_INVALID, so the cause can be read only from the trace.
HBA_HANDLE zvhba_OpenAdapter(char* adaptername) {
  constexpr char kFunc[] = "zvhba_OpenAdapter";
  if (zv_debug & ZV_DEBUG_LEVEL_2) {
    zvfcapi_dbg_print(kFunc, ": entered for adaptername=", 0, 0, ZV_NNL);
    // The empty text replaces a null name for the trace only; the lookup below gets the pointer as
    // the caller passed it.
    zvfcapi_dbg_print(nullptr, adaptername != nullptr ? adaptername : "", 0, 0, ZV_NL);
  }
  // Opening needs the shared database, so running without one is refused here, while
  // zvhba_GetAdapterName lets that case through.
  if (api_use_database == 0) {
    trace(ZV_DEBUG_LEVEL_3, kFunc, ": not using shared database. Exiting.");
    return HBA_HANDLE_INVALID;
  }
  if (!ZV_SHDB_SETUP_DONE()) {
    trace(ZV_DEBUG_LEVEL_3, kFunc, ": error in shared database setup. Exiting.");
    return HBA_HANDLE_INVALID;
  }
  zv_priv_db* pdb = zvfcapi_get_pdb_from_adaptername(adaptername);
  if (pdb == nullptr) {
    trace(ZV_DEBUG_LEVEL_3, kFunc, ": pdb not found.");
    return HBA_HANDLE_INVALID;
  }
  std::uint32_t instance = 0;
  if (zvfcapi_get_instance_from_pdb(pdb, &instance) != 0) {
    trace(ZV_DEBUG_LEVEL_3, kFunc, ": instance num not found.");
    return HBA_HANDLE_INVALID;
  }
  // The handle starts out invalid, so a value that the open call does not set cannot be taken for
  // a real one.
  std::uint32_t handle = HBA_HANDLE_INVALID;
  const std::uint64_t rc = zvfcapi_open_adapter(pdb, instance, &handle);
  if (rc != 0) {
    // Three calls build one line, with the adapter name in the parentheses where other handlers
    // show a number; only the last call ends the line.
    if (zv_debug & ZV_DEBUG_LEVEL_3) {
      zvfcapi_dbg_print(kFunc, "(", 0, 0, ZV_NNL);
      zvfcapi_dbg_print(nullptr, adaptername, 0, 0, ZV_NNL);
      zvfcapi_dbg_print(nullptr, "): open error=", rc, ZV_DEC_NUM, ZV_NL);
    }
    return HBA_HANDLE_INVALID;
  }
  trace(ZV_DEBUG_LEVEL_2, kFunc, ": exiting. handle=", handle, ZV_DEC_NUM);
  return handle;
}

// The function returns nothing, so a handle that names no port, a missing database and a failed
// close show up only in the trace.
void zvhba_CloseAdapter(HBA_HANDLE Device) {
  SniaCall c("zvhba_CloseAdapter", Device);
  zv_priv_db* pdb = c.port();
  if (pdb == nullptr) return;
  if (api_use_database == 0) {
    c.error("): error not using shared database. Exiting.");
    return;
  }
  if (!ZV_SHDB_SETUP_DONE()) {
    c.error("): error in shared database setup. Exiting.");
    return;
  }
  // A failed close does not return early: the exit message below is traced in both cases.
  if (zvfcapi_close_adapter(pdb) != 0) c.error("): close adapter error.");
  c.note("): exiting.");
}

// ---- Attributes ------------------------------------------------------------------------

HBA_STATUS zvhba_GetAdapterAttributes(HBA_HANDLE Device, HBA_ADAPTERATTRIBUTES* hbaattributes) {
  // The attribute handlers share one order: resolve the handle, check the caller's record, get a
  // zeroed driver record, query the driver, and convert the answer. The caller's record is written
  // only in the last step, so the failures before it leave it untouched.
  SniaCall c("zvhba_GetAdapterAttributes", Device);
  zv_priv_db* pdb = c.port();
  if (pdb == nullptr) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (hbaattributes == nullptr) return c.fail(HBA_STATUS_ERROR_ARG, "): no record.");
  // The record starts at zero, so a field the driver does not fill reads as 0 or as an empty text
  // when it is converted.
  auto node = zeroed<zv_hba_node>();
  if (!node) return c.fail(HBA_STATUS_ERROR, "): mem alloc failed.");
  const std::uint32_t status = zvfcapi_query_hbanode(pdb, node.get());
  if (!answered(status)) return c.driver_failed("): query hba node failed. stat=", status);
  // This has to come before the copy below, which formats the version texts out of the same node
  // record.
  if (pdb->hw_info != nullptr && zv::fcdrv::node_versions_from_flash(pdb->hw_info->device_id)) {
    // A virtual port's flash is its physical port's.
    zv_priv_db* flash_port =
        pdb->interface_type == EXT_DEF_VIRTUAL_FC_INTF_TYPE && pdb->parent != nullptr ? pdb->parent : pdb;
    // No result is looked at here: the attributes are still returned when the flash gives no
    // versions.
    zvfcapi_read_flash_versions(flash_port, node.get());
  }
  zvfccapi_copy_hbanode_attributes(pdb, node.get(), hbaattributes);
  return c.done(HBA_STATUS_OK);
}

HBA_STATUS zvhba_GetAdapterPortAttributes(HBA_HANDLE Device, HBA_UINT32 portindex,
                                          HBA_PORTATTRIBUTES* portattributes) {
  SniaCall c("zvhba_GetAdapterPortAttributes", Device);
  const zv_priv_db* pdb = c.port();
  if (pdb == nullptr) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (portattributes == nullptr) return c.fail(HBA_STATUS_ERROR_ARG, "): no record.");
  // Each adapter of this library is one port: another index names no port.
  if (portindex != 0) return c.fail(HBA_STATUS_ERROR_ILLEGAL_INDEX, "): no such port=", portindex, ZV_HEX_NUM);
  auto port = zeroed<zv_hba_port>();
  if (!port) return c.fail(HBA_STATUS_ERROR, "): mem alloc failed.");
  // The port is queried on each call, so its state, speed and discovered-port count are those of
  // the moment, not of the time it was opened.
  const std::uint32_t status = zvfcapi_query_hbaport(pdb, port.get());
  if (!answered(status)) return c.driver_failed("): query hba port failed. stat=", status);
  zvfccapi_copy_hbaport_attributes(pdb, port.get(), portattributes);
  return c.done(HBA_STATUS_OK);
}

HBA_STATUS zvhba_GetDiscoveredPortAttributes(HBA_HANDLE Device, HBA_UINT32 portindex, HBA_UINT32 discoveredportindex,
                                             HBA_PORTATTRIBUTES* portattributes) {
  SniaCall c("zvhba_GetDiscoveredPortAttributes", Device);
  const zv_priv_db* pdb = c.port();
  if (pdb == nullptr) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (portattributes == nullptr) return c.fail(HBA_STATUS_ERROR_ARG, "): no record.");
  // As in zvhba_GetAdapterPortAttributes, the adapter has the single port 0; the discovered port
  // is chosen by the other index.
  if (portindex != 0) return c.fail(HBA_STATUS_ERROR_ILLEGAL_INDEX, "): no such port=", portindex, ZV_HEX_NUM);
  // The driver counts its ports in 16 bits: a larger index is past its list,
  // never the port its low bits would name.
  if (discoveredportindex > 0xFFFF)
    return c.fail(HBA_STATUS_ERROR_ILLEGAL_INDEX, "): index past the driver's list=", discoveredportindex, ZV_HEX_NUM);
  auto disc = zeroed<zv_disc_port_op_data>();
  if (!disc) return c.fail(HBA_STATUS_ERROR, "): mem alloc failed.");
  // The check above makes this cast lossless; without it, index 0x10000 would become 0 and return
  // the first port. The index is not compared with the number of discovered ports here, so for a
  // smaller one that names no port the query's status decides.
  const std::uint32_t status =
      zvfcapi_query_discport(pdb, static_cast<std::uint16_t>(discoveredportindex), disc.get());
  if (!answered(status)) return c.driver_failed("): query disc port failed. stat=", status);
  zvfccapi_copy_discport_attributes(pdb, disc.get(), portattributes);
  return c.done(HBA_STATUS_OK);
}

// Looks at the adapter's own port first and then at the ports it has discovered, so one call
// covers both kinds.
HBA_STATUS zvhba_GetPortAttributesByWWN(HBA_HANDLE Device, HBA_WWN PortWWN, HBA_PORTATTRIBUTES* portattributes) {
  SniaCall c("zvhba_GetPortAttributesByWWN", Device);
  zv_priv_db* pdb = c.port();
  if (pdb == nullptr) return HBA_STATUS_ERROR_INVALID_HANDLE;
  // The comparison uses the cached port name, so no driver call is needed to choose the path. The
  // check for a null record is left to the handler called on either path.
  if (zv::fcdrv::same_wwn(PortWWN, pdb->wwpn)) {
    c.note("): going to get adapter port attributes.");
    return zvhba_GetAdapterPortAttributes(Device, 0, portattributes);
  }
  c.dump(ZV_DEBUG_LEVEL_2, "): going to check target ports. WWN=", PortWWN.wwn, sizeof PortWWN.wwn);
  return zvhba_GetDiscPortAttrByWWN(pdb, PortWWN, portattributes);
}

// Searches by asking the driver for one discovered port after another until a name matches, so the
// cost grows with the number of ports. It takes the port record rather than a handle, since its
// caller has already resolved that.
HBA_STATUS zvhba_GetDiscPortAttrByWWN(zv_priv_db* pdb, HBA_WWN PortWWN, HBA_PORTATTRIBUTES* portattributes) {
  // The call object is built before the null check below, so its argument needs a test of its own.
  SniaCall c("zvhba_GetDiscPortAttrByWWN", pdb != nullptr ? pdb->apihandle : 0);
  if (pdb == nullptr) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (portattributes == nullptr) return c.fail(HBA_STATUS_ERROR_ARG, "): no record.");
  auto port = zeroed<zv_hba_port>();
  auto disc = zeroed<zv_disc_port_op_data>();
  if (!port || !disc) return c.fail(HBA_STATUS_ERROR, "): mem alloc failed.");
  // This query serves only to get the number of discovered ports, which bounds the loop.
  std::uint32_t status = zvfcapi_query_hbaport(pdb, port.get());
  if (!answered(status)) return c.driver_failed("): query hba port failed. status=", status);
  // With a count of 3 the indexes 0, 1 and 2 are asked for; with 0 the loop is skipped and the
  // name is reported as illegal.
  for (std::uint16_t i = 0; i < port->disc_port_cnt; ++i) {
    // One record is reused for all ports, so it is cleared each time to keep the last port's
    // values from showing through where the driver fills less.
    std::memset(disc.get(), 0, sizeof *disc);
    status = zvfcapi_query_discport(pdb, i, disc.get());
    // One failed query ends the search, even if a later port would match. The caller then gets the
    // driver's failure and not HBA_STATUS_ERROR_ILLEGAL_WWN, which is kept for a list searched to
    // its end.
    if (!answered(status)) return c.driver_failed("): query disc port failed. status=", status);
    if (zv::fcdrv::same_wwn(PortWWN, disc->wwpn)) {
      zvfccapi_copy_discport_attributes(pdb, disc.get(), portattributes);
      return c.done(HBA_STATUS_OK);
    }
  }
  c.dump(ZV_DEBUG_LEVEL_3, "): got invalid WWN=", PortWWN.wwn, sizeof PortWWN.wwn);
  return c.done(HBA_STATUS_ERROR_ILLEGAL_WWN);
}

// ---- Fixed answers ------------------------------------------------------------------------

void zvhba_RefreshInformation(HBA_HANDLE) {}
// Nothing is reset, and the void return gives the caller no sign of that.
void zvhba_ResetStatistics(HBA_HANDLE, HBA_UINT32) {}
void zvhba_RefreshAdapterConfiguration() {}
// The attributes record is left as it is.
HBA_UINT32 zvhba_GetVendorLibraryAttributes(HBA_LIBRARYATTRIBUTES*) { return HBA_LIBVERSION; }

// This refusal sits in the common table, so callers of the older registration get it as well.
HBA_STATUS zvhba_GetFcpPersistentBinding(HBA_HANDLE, HBA_FCPBINDING*) { return HBA_STATUS_ERROR_NOT_SUPPORTED; }
// The handle argument is not written. An adapter is opened by name instead, through
// zvhba_GetAdapterName and zvhba_OpenAdapter.
HBA_STATUS zvhba_OpenAdapterByWWN(HBA_HANDLE*, HBA_WWN) { return HBA_STATUS_ERROR_NOT_SUPPORTED; }
// The binding handlers from here to zvhba_RemoveAllPersistentBindings give one consistent answer:
// bindings can be neither queried, set nor removed. Supporting one of them means looking at the
// others too, since callers ask for the capability before they use it.
HBA_STATUS zvhba_GetBindingCapability(HBA_HANDLE, HBA_WWN, HBA_BIND_CAPABILITY*) {
  return HBA_STATUS_ERROR_NOT_SUPPORTED;
}
HBA_STATUS zvhba_GetBindingSupport(HBA_HANDLE, HBA_WWN, HBA_BIND_CAPABILITY*) { return HBA_STATUS_ERROR_NOT_SUPPORTED; }
HBA_STATUS zvhba_SetBindingSupport(HBA_HANDLE, HBA_WWN, HBA_BIND_CAPABILITY) { return HBA_STATUS_ERROR_NOT_SUPPORTED; }
HBA_STATUS zvhba_SetPersistentBindingV2(HBA_HANDLE, HBA_WWN, const HBA_FCPBINDING2*) {
  return HBA_STATUS_ERROR_NOT_SUPPORTED;
}
// The binding record is left unwritten, so a caller must not read an entry count from it after
// this status.
HBA_STATUS zvhba_GetPersistentBindingV2(HBA_HANDLE, HBA_WWN, HBA_FCPBINDING2*) {
  return HBA_STATUS_ERROR_NOT_SUPPORTED;
}
HBA_STATUS zvhba_RemovePersistentBinding(HBA_HANDLE, HBA_WWN, const HBA_FCPBINDING2*) {
  return HBA_STATUS_ERROR_NOT_SUPPORTED;
}
HBA_STATUS zvhba_RemoveAllPersistentBindings(HBA_HANDLE, HBA_WWN) { return HBA_STATUS_ERROR_NOT_SUPPORTED; }
// Neither the response buffer nor its size is touched. The older SendRNID slot has a handler of
// its own and is not affected by this refusal.
HBA_STATUS zvhba_SendRNIDV2(HBA_HANDLE, HBA_WWN, HBA_WWN, HBA_UINT32, HBA_UINT32, void*, HBA_UINT32*) {
  return HBA_STATUS_ERROR_NOT_SUPPORTED;
}
// The callback handle is not written, so after a refusal the caller holds nothing it could later
// pass on for removal. The same goes for the other event registrations below.
HBA_STATUS zvhba_RegisterForAdapterAddEvents(void (*)(void*, HBA_WWN, HBA_UINT32), void*, HBA_CALLBACKHANDLE*) {
  return HBA_STATUS_ERROR_NOT_SUPPORTED;
}
HBA_STATUS zvhba_RegisterForAdapterEvents(void (*)(void*, HBA_WWN, HBA_UINT32), void*, HBA_HANDLE,
                                          HBA_CALLBACKHANDLE*) {
  return HBA_STATUS_ERROR_NOT_SUPPORTED;
}
// The unused parameters, among them a whole statistics record by value, have to stay: the
// signature must match the slot's function type or the assignment in HBA_RegisterLibraryV2 fails
// to compile.
HBA_STATUS zvhba_RegisterForAdapterPortStatEvents(void (*)(void*, HBA_WWN, HBA_UINT32), void*, HBA_HANDLE, HBA_WWN,
                                                  HBA_PORTSTATISTICS, HBA_UINT32, HBA_CALLBACKHANDLE*) {
  return HBA_STATUS_ERROR_NOT_SUPPORTED;
}
HBA_STATUS zvhba_RegisterForTargetEvents(void (*)(void*, HBA_WWN, HBA_WWN, HBA_UINT32), void*, HBA_HANDLE, HBA_WWN,
                                         HBA_WWN, HBA_CALLBACKHANDLE*, HBA_UINT32) {
  return HBA_STATUS_ERROR_NOT_SUPPORTED;
}
HBA_STATUS zvhba_RegisterForLinkEvents(void (*)(void*, HBA_WWN, HBA_UINT32, void*, HBA_UINT32), void*, void*,
                                       HBA_UINT32, HBA_HANDLE, HBA_CALLBACKHANDLE*) {
  return HBA_STATUS_ERROR_NOT_SUPPORTED;
}
// This and the link service requests below send nothing to the fabric and leave the response
// buffer and its size as they were.
HBA_STATUS zvhba_SendRPL(HBA_HANDLE, HBA_WWN, HBA_WWN, HBA_UINT32, HBA_UINT32, void*, HBA_UINT32*) {
  return HBA_STATUS_ERROR_NOT_SUPPORTED;
}
HBA_STATUS zvhba_SendRPS(HBA_HANDLE, HBA_WWN, HBA_WWN, HBA_UINT32, HBA_WWN, HBA_UINT32, void*, HBA_UINT32*) {
  return HBA_STATUS_ERROR_NOT_SUPPORTED;
}
HBA_STATUS zvhba_SendSRL(HBA_HANDLE, HBA_WWN, HBA_WWN, HBA_UINT32, void*, HBA_UINT32*) {
  return HBA_STATUS_ERROR_NOT_SUPPORTED;
}
HBA_STATUS zvhba_SendLIRR(HBA_HANDLE, HBA_WWN, HBA_WWN, HBA_UINT8, HBA_UINT8, void*, HBA_UINT32*) {
  return HBA_STATUS_ERROR_NOT_SUPPORTED;
}
// The statistics record is not filled, so the caller must check the status before reading any
// counter.
HBA_STATUS zvhba_GetFCPStatistics(HBA_HANDLE, const HBA_SCSIID*, HBA_FC4STATISTICS*) {
  return HBA_STATUS_ERROR_NOT_SUPPORTED;
}
