// The switch library as a process loads it: its services, trace control,
// events and raw attribute access are there by name, its internals are not, and it answers through them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "built.h"

namespace {

// The library is opened at run time and asked for each name as a string, so the test sees what a
// program loading it would see. A name in neither list goes unchecked: a new entry point or
// internal function has to be added by hand.
TEST(SwitchExports, DocumentedEntryPointsOnly) {
  // The TLS calls resolve among what is loaded before it, as in the main library.
  void* stub = dlopen(ZSW_STUB_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
  // The stub was opened with RTLD_GLOBAL, which offers its symbols to libraries loaded later. It
  // has to come first and stay open for as long as the library is in use.
  ASSERT_NE(stub, nullptr) << dlerror();
  // RTLD_NOW resolves every function the library needs at this point, so one that can't be found
  // fails the load here and not at some later call. RTLD_LOCAL keeps the library's own names out
  // of the global scope, so they are reached through this handle.
  void* lib = dlopen(ZSW_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  // Stops the test here, since lookups on a null handle would say nothing about the library;
  // dlerror gives the loader's reason.
  ASSERT_NE(lib, nullptr) << dlerror();
  // The functions called further down are in this list too, so a missing one is reported by name
  // before it is called.
  for (const char* name : {"zsw_libGetVersion", "zsw_libFreeMemory", "zsw_libAllocMem", "zsw_libCalcNodeNameFromPortName",
                           "zsw_libCalcPortNameFromNodeName", "zsw_libInitializeSSL", "zsw_libFinalizeSSL",
                           "zsw_libAddStringToList", "zsw_libFindStringInList", "zsw_libDelStringFromList",
                           "zsw_libFlipInt", "zsw_libStrToInt32", "zsw_libStrToUInt32", "zsw_libStrToFloat",
                           "zsw_traceSetLevel", "zsw_traceGetLevel", "zsw_traceSetFile", "zsw_enRegisterForEvents",
                           "zsw_enDeregisterForEvents", "zsw_smlGet", "zsw_smlSet", "zsw_IPConnect",
                           "zsw_SSLConnect", "zsw_Disconnect", "zsw_UnlockAdmin", "zsw_swSwitchGetSupportedFeatures",
                           "zsw_swSwitchGetAttributes", "zsw_swSwitchGetConfig", "zsw_swSwitchSetConfig",
                           "zsw_swNetworkGetSettings", "zsw_swNetworkSetSettings", "zsw_swGetRadiusServerConfig",
                           "zsw_swSetRadiusServerConfig", "zsw_swUserGetList", "zsw_swCurrUserList", "zsw_swUserAddNew", "zsw_swUserAdd",
                           "zsw_swUserRemove", "zsw_swUserChangePW", "zsw_swUserChangeExpiration",
                           "zsw_swUserChangeAdminAccess", "zsw_swSnmpGetConfig", "zsw_swSnmpSetConfig",
                           "zsw_swGetSetupCapabilities", "zsw_swServicesGetConfig", "zsw_swServicesSetConfig",
                           "zsw_swNTPGetConfig", "zsw_swNTPSetConfig", "zsw_swTempMonGetConfig", "zsw_swTempMonSetConfig",
                           "zsw_swGetSwitchDate", "zsw_swSetSwitchDate", "zsw_swGetSwitchDateTime",
                           "zsw_swSetSwitchDateTime", "zsw_swGetSwitchTimeZoneID", "zsw_swSetSwitchTimeZoneID",
                           "zsw_swGetTimeZoneIdentifiers", "zsw_swGetOperatingMode", "zsw_swSetOperatingMode",
                           "zsw_swGetMcDATA239DomainsEnabled", "zsw_swSetMcDATA239DomainsEnabled", "zsw_MemberCreate",
                           "zsw_ZoneDestroy", "zsw_ZonesetListZones", "zsw_ZonesetSaveToXML", "zsw_ZonesetCreateFromXML",
                           "zsw_xmlWriteZoneset", "zsw_xmlReadName", "zsw_fzsGetZoneMergeMode",
                           "zsw_fzsSetDefaultZoneEnable", "zsw_fzsGetZoningLimitations", "zsw_fzsGetZoneList",
                           "zsw_fzsGetZoneMemberList", "zsw_fzsActivateZoneset", "zsw_fzsAddZoneMembers",
                           "zsw_fzsGetZoneset", "zsw_fzsAddZoneset", "zsw_fzsRemoveZoneset",
                           "zsw_fzsGetOrphanZoneList", "zsw_fzsDeleteOrphanZones", "zsw_swSwitchGetCounters",
                           "zsw_swPortGetCounters", "zsw_swPortClearCounters", "zsw_swGetRateInterval",
                           "zsw_swSetRateInterval", "zsw_convert64", "zsw_add64", "zsw_DecToUINT64",
                           "zsw_HexToUINT64", "zsw_swTransceiverGetAttributes",
                           "zsw_swTransceiverGetDiagnostics", "zsw_swPortGetAttributes", "zsw_swPortForceLip",
                           "zsw_swPortForceReset", "zsw_swChassisGetAttributes", "zsw_swBladeGetConfig",
                           "zsw_swBladeSetConfig", "zsw_swBladeForceReset", "zsw_swBladeResetIPorts",
                           "zsw_swBladeGetBeacon", "zsw_swBladeSetBeacon", "zsw_swBladeGetAttributes",
                           "zsw_swIPortGetConfig", "zsw_swIPortSetConfig", "zsw_swIPortGetAttributes",
                           "zsw_swIPortGetCounters", "zsw_swPortGetConfigCaps", "zsw_swPortGetConfig",
                           "zsw_swPortSetConfig",
                           "zsw_ftpSendCMD",
                           "zsw_ftpReceiveResponse", "zsw_ftpOpenCMDSocket", "zsw_ftpCloseCMDSocket",
                           "zsw_ftpStoreBinary", "zsw_ftpGetBinary", "zsw_swSwitchGetFaultList",
                           "zsw_swBladeGetFaultList", "zsw_swGetInterconnectStatus", "zsw_swSwitchOver",
                           "zsw_swGetSupportFile", "zsw_swSwitchForcePostReset", "zsw_swSwitchForceReset",
                           "zsw_swSwitchForceHotReset", "zsw_swSwitchForceShutdown", "zsw_swSwitchGetBeacon",
                           "zsw_swSwitchSetBeacon", "zsw_swSwitchGetDonorGroups", "zsw_swFirmwareLoadImage",
                           "zsw_swFirmwareFallBack", "zsw_swFetchAndInstallFirmware", "zsw_getTestCapabilities",
                           "zsw_AsyncPortTestStart", "zsw_AsyncSwitchTestResults", "zsw_LoopBackTestRun",
                           "zsw_OnlineTestStatus", "zsw_FabricConnect", "zsw_fcsGetFabricName",
                           "zsw_fcsGetSwitchList", "zsw_fcsGetPortList", "zsw_fcsGetPortTopology", "zsw_fdmiGetHBAEntries", "zsw_fdmiGetHBAEntry",
                           "zsw_fdmiGetHBAPortEntries", "zsw_fdmiGetHBAPortEntry", "zsw_unsGetSwitchNameserverData",
                           "zsw_unsGetFabricNameserverData", "zsw_rtGetCapabilities", "zsw_rtGetLinkStateDB",
                           "zsw_rtGetSteeringTable", "zsw_rtFabricPing", "zsw_rtIPPing", "zsw_rtGetTraceRoute", "zsw_gwGetInitiators",
                           "zsw_gwAddISCSIInitiator", "zsw_gwRemoveISCSIInitiator", "zsw_gwGetTargets",
                           "zsw_gwGetPresentedTargets", "zsw_gwGetLunMaskEntries", "zsw_gwAddISCSILunMask",
                           "zsw_gwRemoveISCSILunMask", "zsw_secGetCapabilities", "zsw_secGetConfig", "zsw_secSetConfig", "zsw_secCreateSecuritySet", "zsw_secDeleteSecuritySet", "zsw_secCreateGroup", "zsw_secDeleteGroup", "zsw_secAddGroup", "zsw_secRemoveGroup", "zsw_secAddMember", "zsw_secRemoveMember", "zsw_secActivateSecuritySet", "zsw_secDeactivateSecuritySet", "zsw_secGetSecuritySetList", "zsw_secGetSecuritySetGroups", "zsw_secGetGroupList", "zsw_secGetGroupMembers", "zsw_secGetActiveSecuritySetName", "zsw_secGetActiveSecuritySetGroups", "zsw_secGetActiveGroupMembers", "zsw_secGetPortBindingConfig", "zsw_secSetPortBindingConfig"}) {
    // EXPECT rather than ASSERT, so one run names all missing entry points instead of the first
    // alone.
    EXPECT_NE(dlsym(lib, name), nullptr) << name;
  }
  // Names that other files of the library may share but a loading program must not see. Some are
  // so general, such as MD5_Init, which OpenSSL also uses, that exporting them could clash with
  // another library in the same process. notificationTable is data, not a function; dlsym finds
  // either kind.
  for (const char* hidden : {"zsw_mtCreateLock", "zsw__trace", "md5_crypt", "zsw_FIFOPush", "zsw_xmlReadElement",
                             "zsw_libGetSetting", "MD5_Init", "zsw_umCheckHeader1", "zsw_smlMgExchange",
                             "zsw_ipOpenContext", "zsw_enParseEvent", "notificationTable", "zsw_connExchangeMsgs",
                             "zsw_sessionCreate", "zsw_agentCreate", "zsw_FindUtilMsgInBuffer",
                             "zsw_smlSwitchGetAttributes", "zsw_umSwitchGetAttributes", "zsw_swWipe", "zsw_swSetupWrite",
                             "zsw_smlSnmpGetConfig", "zsw_swParseDateString", "zsw_smlSetOperatingMode",
                             "isValidObject", "zsw_ZoneTestName", "zsw_ZoneAddOwner", "zsw_ZoneDelOwner",
                             "zsw_xmlReadZoneset", "zsw_ValidZoneChars", "zsw_smlGetZoneMergeMode",
                             "zsw_umGetDefaultZoneMode", "zsw_smlGetZoneset", "zsw_smlrawRemoveZoneset",
                             "zsw_smlCnvToZSWZoneMember", "zsw_smlPortGetCounters", "zsw_umGetRateInterval",
                             "zsw_smlReadCounterText", "zsw_smlReadMediaSpeeds", "zsw_umTransceiverGetAttributes",
                             "zsw_smlFindSlot", "zsw_smlEnterSlots", "zsw_umReadChassisSensors",
                             "zsw_smlBladeGetAttributes", "zsw_umReadBladeAttributes", "zsw_smlSensorCount",
                             "zsw_smlIsIPort", "zsw_smlIsIPBlade", "zsw_smlIPortGetConfig",
                             "zsw_smlPortSetConfig", "zsw_umSetAdminPortType", "zsw_smlReadOptionList",
                             "zsw_ftpBuildCommand", "zsw_ftpGetAccount", "zsw_cnInternalConnect",
                             "zsw_cnGetFCAddrFromWWN", "zsw_smlGetSwitchList", "zsw_fabricWalkPages", "zsw_gwReadCount", "zsw_smlCnvToZSWSecret", "zsw_secReadBindingList",
                             "zsw_compareFabricPing", "zsw_compareTraceRoute", "zsw_compareIPPing"}) {
    // dlsym on a handle also searches the libraries that one depends on, so a hidden name exported
    // by a dependency would fail here as well.
    EXPECT_EQ(dlsym(lib, hidden), nullptr) << hidden;
  }
  using Version = int (*)(char*);
  // dlsym gives back an untyped address, and the cast is taken on trust by the compiler. The
  // signatures written out here must be kept in step with the library by hand.
  auto version = reinterpret_cast<Version>(dlsym(lib, "zsw_libGetVersion"));
  // The call takes no size, so the buffer has to be large enough for whatever the library writes;
  // the text expected below needs nine bytes with its end.
  char text[256];
  // Ends the test on failure, because the buffer isn't initialised and comparing it would read
  // whatever was there.
  ASSERT_EQ(version(text), 0);
  // The whole text is compared, so this line changes with each new version of the library.
  EXPECT_STREQ(text, "02.05.10");
  // Without a TLS layer the start is refused with the stub's answer.
  using Init = int (*)(void*);
  auto init = reinterpret_cast<Init>(dlsym(lib, "zsw_libInitializeSSL"));
  // 241 is the stub's own answer, so seeing it here shows two things: the library's TLS call
  // reached the stub, and the result came back unchanged.
  EXPECT_EQ(init(nullptr), 241);
  // ... and so is a TLS connect, before anything opens; bad arguments first.
  using SslConnect = int (*)(const char*, const char*, const char*, void*, int, void**);
  // The handles are plain void pointers here, which is enough for a test that never looks inside
  // one.
  auto ssl = reinterpret_cast<SslConnect>(dlsym(lib, "zsw_SSLConnect"));
  void* handle = nullptr;
  // No switch has to listen at this address: the refusal comes before a connection is tried, and
  // the answer is the same 241 as above.
  EXPECT_EQ(ssl("127.0.0.1", "admin", "password", nullptr, 1, &handle), 241);
  // Differs from the call before only in the dot in the password. The answer is 9 and no longer
  // 241, so the arguments are checked before TLS is started.
  EXPECT_EQ(ssl("127.0.0.1", "admin", "pass.word", nullptr, 1, &handle), 9);
  using Disconnect = int (*)(void*);
  // Disconnecting without a handle is answered with an error code, 3, so a caller whose connect
  // failed gets a result back.
  EXPECT_EQ(reinterpret_cast<Disconnect>(dlsym(lib, "zsw_Disconnect"))(nullptr), 3);
  // The library is closed before the stub its TLS calls are bound to. The function pointers taken
  // from it must not be called after this.
  dlclose(lib);
  dlclose(stub);
}

}  // namespace
