/*
 * Ties each command line to the code that serves it. One table maps a command word to the flag it
 * raises and to a parse family; the other maps the flags that stand after parsing to a dispatch
 * family. Both kinds of family are indexes into one table of routines, so a word leads to a
 * parser, the parser leaves its result in shared global flags, and a request row leads to the
 * routine that carries it out. The routine table starts as the built-in one and is replaced as a
 * whole.
 */
#include "cli/families.h"

#include "cli/bindingcmds.h"
#include "cli/bindingroutines.h"
#include "cli/convergedroutines.h"
#include "cli/diagcmds.h"
#include "cli/diagroutines.h"
#include "cli/flashcmds.h"
#include "cli/infocmds.h"
#include "cli/portfeaturecmds.h"
#include "cli/request.h"

namespace zvcli {

using P = ParseFamily;
using D = DispatchFamily;

// The two tables meet in the flags, not in the text: -trace here stands as -fcetrace in kRequests,
// and bHBAStatistics of -gs has no request row, since bViewHBAStatistics and bResetHBAStatistics
// take its place there. A flag need not be unique either: -tr and -tm share
// bReadOnChipThermalTemp. A new P::Flash row also needs a branch in parse_flash_family, which
// otherwise refuses the word with 137. The array size is fixed, so a row too few still compiles
// and leaves a last row with a null word.
const CommandWord kCommands[kCommandWords] = {
    {"-g", nullptr, false, &bHostInfo, P::Info},
    {"-c", nullptr, false, &bHBAParams, P::Info},
    {"-i", nullptr, false, &bHBAGenInfo, P::Info},
    {"-t", nullptr, false, &bHBATargetInfo, P::Info},
    {"-l", nullptr, false, &bHBALunInfo, P::Info},
    {"-n", nullptr, false, &bUpdateHBAParam, P::Parameters},
    {"-p", nullptr, false, &bPersistentBinding, P::Binding},
    {"-b", nullptr, false, &bSaveFlashToFile, P::Flash},
    {"-r", nullptr, false, &bUpdateRawNVRAM, P::Parameters},
    {"-gnvl", nullptr, false, &bUpdateGlobalNVRAM, P::Parameters},
    {"-m", nullptr, false, &bSelectiveLUN, P::Binding},
    {"-e", nullptr, false, &bBootDeviceSelection, P::Binding},
    {"-z", nullptr, false, &bAllInformation, P::Info},
    {"-a", nullptr, false, &bAdapterLED, P::Diagnostics},
    {"-kl", nullptr, false, &bLoopBackTest, P::Diagnostics},
    {"-kr", nullptr, false, &bReadWriteBufferTest, P::Diagnostics},
    {"-fg", nullptr, false, &bGetFeatures, P::Parameters},
    {"-fs", nullptr, false, &bSetFeatures, P::Parameters},
    {"-gs", nullptr, false, &bHBAStatistics, P::Diagnostics},
    {"-ls", nullptr, false, &bLinkStatus, P::Diagnostics},
    {"-tr", nullptr, false, &bReadOnChipThermalTemp, P::Diagnostics},
    {"-tm", nullptr, false, &bReadOnChipThermalTemp, P::Diagnostics},
    {"-tb", nullptr, false, &bTargetBeacon, P::Diagnostics},
    {"-v", nullptr, false, &bGetAppVersion, P::Info},
    {"-pn", nullptr, false, &bProgramNVRAM, P::Parameters},
    {"-ha", nullptr, false, &bSetHBAAlias, P::Info},
    {"-pa", nullptr, false, &bSetHBAPortAlias, P::Info},
    {"-dm", nullptr, false, &bGetDMIGenInfo, P::Info},
    {"-sw", nullptr, false, &bSwitch, P::Fabric},
    {"-tp", "-topology", false, &bGetTopology, P::Fabric},
    {"-q", nullptr, false, &bTargetLinkSpeed, P::Info},
    {"-ei", nullptr, false, &bGetExitCode, P::Info},
    {"-vp", nullptr, false, &bVirtualPortOption, P::Fabric},
    {"-u", nullptr, false, &bOptRomFwPreloadParams, P::Flash},
    {"-sp", nullptr, false, &bOptRomSerdesParams, P::Flash},
    {"-sfp", nullptr, false, &bFirmwareOptionSFP, P::PortFeature},
    {"-pcl", nullptr, false, &bPepCfg, P::Flash},
    {"-fcoe", nullptr, false, &bAlderDevice, P::Converged},
    {"-qos", nullptr, false, &bQoS, P::Fabric},
    {"-pl", nullptr, false, &bUdevDeviceName, P::Binding},
    {"-cna", nullptr, false, &bEbbardCmdOp, P::Converged},
    {"-sd", nullptr, false, &bSerdesParams, P::Flash},
    {"-pc", nullptr, false, &bPersonalityChange, P::Converged},
    {"-mbiv", nullptr, false, &bGetMBIVesionInfo, P::Flash},
    {"-fwdump", nullptr, false, &bGetFwDump, P::Flash},
    {"-trace", "-fcetrace", true, &bGetFCETrace, P::Flash},
    {"-fcp", "-fcping", true, &bFCPingTest, P::Diagnostics},
    {"-ctp", "-ctping", true, &bCTPingTest, P::Diagnostics},
    {"-ftr", "-ftraceroute", true, &bCTFTRTest, P::Diagnostics},
    {"-fec", nullptr, false, &bCfgHostFEC, P::PortFeature},
    {"-bbcr", nullptr, false, &bBBCR, P::PortFeature},
    {"-ss", nullptr, false, &bSmartSAN, P::PortFeature},
    {"-dport", nullptr, false, &bDPort, P::PortFeature},
    {"-fcep", nullptr, false, &bEchoPingTest, P::Diagnostics},
    {"-zmfgoem", nullptr, false, &bZMFGUpdate, P::Manufacture},
};

// The row order carries meaning. The update forms of -b leave bSaveFlashToFile set beside
// bUpdateOptionROM, so the update row has to stay ahead of the save row. A row's position is also
// the number handed to its dispatch routine, which looks the row up again by that index. The
// dispatch family may differ from the parse family: -fwdump is parsed with the flash commands but
// carried out with the diagnostics, and -a is parsed with the diagnostics but carried out with the
// bindings.
const RequestFlag kRequests[kRequestFlags] = {
    {&bHBAParams, false, D::Information, "-c"},
    {&bHBAGenInfo, false, D::Information, "-i"},
    {&bHBATargetInfo, false, D::Information, "-t"},
    {&bHBALunInfo, false, D::Information, "-l"},
    {&bUpdateHBAParam, false, D::Information, "-n"},
    {&bUpdateOptionROM, false, D::Information, "-b"},
    {&bUpdateFlashByCfgFile, false, D::Information, "-b"},
    {&bUpdateRawNVRAM, false, D::Information, "-r"},
    {&bUpdateGlobalNVRAM, false, D::Information, "-gnvl"},
    {&bLoadHBAParamDefault, false, D::Information, "-n"},
    {&bLoadHBANVRAMForce, false, D::Information, "-r"},
    {&bPersistentBinding, false, D::Binding, "-p"},
    {&bSelectiveLUN, true, D::Binding, "-m"},
    {&bBootDeviceSelection, false, D::Binding, "-e"},
    {&bAllInformation, false, D::Information, "-z"},
    {&bAdapterLED, false, D::Binding, "-a"},
    {&bLoopBackTest, false, D::Diagnostics, "-kl"},
    {&bReadWriteBufferTest, false, D::Diagnostics, "-kr"},
    {&bSaveNVRAMToFile, true, D::Information, "-r"},
    {&bSaveFlashToFile, true, D::Information, "-b"},
    {&bGetFeatures, false, D::Binding, "-fg"},
    {&bSetFeatures, false, D::Binding, "-fs"},
    {&bViewHBAStatistics, false, D::Diagnostics, "-gs"},
    {&bResetHBAStatistics, false, D::Diagnostics, "-gs"},
    {&bViewLinkStatus, false, D::Diagnostics, "-ls"},
    {&bResetLinkStatus, false, D::Diagnostics, "-ls"},
    {&bReadOnChipThermalTemp, false, D::Diagnostics, "-tr"},
    {&bTargetBeacon, false, D::Binding, "-tb"},
    {&bProgramNVRAM, false, D::Information, "-pn"},
    {&bGetDMIDetailsInfo, false, D::Diagnostics, "-dm"},
    {&bGetDMIGenInfo, false, D::Diagnostics, "-dm"},
    {&bGetHBAAlias, false, D::Binding, "-ha"},
    {&bSetHBAAlias, false, D::Binding, "-ha"},
    {&bGetHBAPortAlias, false, D::Binding, "-pa"},
    {&bSetHBAPortAlias, false, D::Binding, "-pa"},
    {&bGetTopology, false, D::Fabric, "-tp"},
    {&bGetSwitchInfo, false, D::Fabric, "-sw"},
    {&bSetSwitchIP, false, D::Fabric, "-sw"},
    {&bSetSwitchPassword, false, D::Fabric, "-sw"},
    {&bGetTargetLinkSpeed, false, D::Binding, "-q"},
    {&bSetTargetLinkSpeed, false, D::Binding, "-q"},
    {&bLoadNVRAMTemplate, false, D::Information, "-n"},
    {&bVirtualPortOption, false, D::Fabric, "-vp"},
    {&bGetExitCode, false, D::Fabric, "-ei"},
    {&bOptRomFwPreloadParams, false, D::FlashRegion, "-u"},
    {&bOptRomSerdesParams, false, D::FlashRegion, "-sp"},
    {&bAlderDevice, false, D::Converged, "-fcoe"},
    {&bUdevDeviceName, false, D::Binding, "-pl"},
    {&bFirmwareOptionSFP, false, D::Diagnostics, "-sfp"},
    {&bEbbardCmdOp, false, D::Converged, "-cna"},
    {&bSerdesParams, false, D::Diagnostics, "-sd"},
    {&bPersonalityChange, false, D::Converged, "-pc"},
    {&bGetFwDump, false, D::Diagnostics, "-fwdump"},
    {&bGetMBIVesionInfo, false, D::FlashRegion, "-mbiv"},
    {&bGetFCETrace, false, D::Diagnostics, "-fcetrace"},
    {&bFCPingTest, false, D::Diagnostics, "-fcping"},
    {&bCTPingTest, false, D::Diagnostics, "-ctping"},
    {&bCTFTRTest, false, D::Diagnostics, "-ftraceroute"},
    {&bEchoPingTest, false, D::Diagnostics, "-fcep"},
    {&bCfgHostFEC, false, D::Diagnostics, "-fec"},
    {&bBBCR, false, D::Diagnostics, "-bbcr"},
    {&bDPort, false, D::Diagnostics, "-dport"},
    {&bSmartSAN, false, D::Diagnostics, "-ss"},
    {&bPepCfg, false, D::FlashRegion, "-pcl"},
    {&bZMFGUpdate, false, D::FlashRegion, "-zmfgoem"},
    {&bQoS, false, D::Fabric, "-qos"},
};

namespace {

// Both lists are positional and must follow the enumerators of ParseFamily and DispatchFamily; two
// entries swapped would compile and send commands to the wrong unit. A list shorter than Count
// also compiles and leaves null pointers at its end, so a new family needs its enumerator and its
// entry together.
constexpr FamilyRoutines kBuiltIn = {
    .parse = {parse_info_family, parse_parameter_family, parse_flash_family, parse_manufacture_family,
              parse_binding_family, parse_diagnostics_family, parse_port_feature_family, parse_converged_family,
              parse_fabric_family},
    .dispatch = {dispatch_information, dispatch_binding, dispatch_diagnostics,
                 dispatch_fabric, dispatch_converged, dispatch_flash_region},
};

// The table in force. It is copied from a constant expression, so it is filled before any dynamic
// initializer runs.
FamilyRoutines g_families = kBuiltIn;

}  // namespace

// The reference is to the live table, so a caller that keeps it sees whatever is installed later.
const FamilyRoutines& family_routines() { return g_families; }

// The whole table is copied in and out, so the caller's table need not outlive the call, and the
// returned copy can be passed back later to restore the earlier state. There is no lock around the
// exchange.
FamilyRoutines set_family_routines(const FamilyRoutines* routines) {
  // The copy has to be taken before the assignment below overwrites the table.
  const FamilyRoutines previous = g_families;
  // A given table replaces every entry; null entries in it are not filled from the built-in one.
  g_families = routines != nullptr ? *routines : kBuiltIn;
  return previous;
}

}  // namespace zvcli
