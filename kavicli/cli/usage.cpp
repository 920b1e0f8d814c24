// The help and usage texts of the command line.
#include "cli/usage.h"

#include <cstring>
#include <initializer_list>

#include "cli/engineroutines.h"
#include "cli/request.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/utils.h"

// The maker's FCoE engine adapter, named in the FCoE engine text's title.
#define ZV_FCOE_ENGINE_MODEL "ZV8432"

namespace zvcli {
namespace {

// What every per-command text explains of the adapter words.
#define ZV_PORT_OPTIONS                                       \
  "   Options:\n"                                             \
  "      <hba instance> - HBA instance number (0 to 128)\n"   \
  "      <hba wwpn>     - HBA World Wide Port Name\n"
// Has no "Options:" heading of its own: in the texts that use both macros it continues the list
// that ZV_PORT_OPTIONS opens. It has to stay a run of bare string literals, because its users
// paste it between other literals that the compiler joins into one.
#define ZV_PARAM_OPTIONS                                                 \
  "      <param name>   - Parameter name\n"                              \
  "      <param alias>  - Parameter alias\n"                             \
  "      <param value>  - Parameter value\n"

// Each line of text through the console output, which ends every line itself.
void print(const char* text) {
  // Room for 511 characters and the terminator. A longer line loses its tail, but the walk still
  // moves past all of it: with n = 600, kept is 511 and text advances by 601.
  char line[512];
  while (text != nullptr && *text != '\0') {
    const char* end = std::strchr(text, '\n');
    // The last line may lack a newline; its length then runs to the end of the text.
    const std::size_t n = end != nullptr ? static_cast<std::size_t>(end - text) : std::strlen(text);
    const std::size_t kept = n < sizeof line - 1 ? n : sizeof line - 1;
    std::memcpy(line, text, kept);
    line[kept] = '\0';
    tcfxPrint(line);
    // The newline is skipped, not printed. A blank line gives n = 0 and so prints an empty string;
    // without a newline, text lands on the terminator and the loop ends.
    text += end != nullptr ? n + 1 : n;
  }
}

// The call goes through the engine's routine table without a check, so display_version has to be
// filled in before a text with a banner is shown.
void banner() { engine_routines().display_version(); }

// A per-command text after the version banner.
void usage(const char* text) {
  // Texts that appear inside the general usage call print instead, or the version would come up
  // again in the middle of it.
  banner();
  print(text);
}

// ---- the blocks of the general usage

const char* const AppUsage = "Usage: tcli [options]\n\n";
// Printed whatever the configuration says, as is AppUsage. The blocks from SysInfoUsage to
// VirtualPortUsage appear only when the entry of their kGates row is switched on.
const char* const CmdOptionUsage =
    "Options:\n"
    "   int                                          - Interactive mode\n";
// A named pointer and not a bare literal, because kGates stores the address of each block's
// variable.
const char* const SysInfoUsage = "   -g                                           - Host information\n";
const char* const HBAInfoUsage =
    "   -i [<all>|<hba instance>|<hba wwpn>] [vpd|--pci]\n"
    "                                                - HBA information (its vital product data, its PCI data)\n";
const char* const HBANVRAMInfoUsage =
    "   -c [<all>|<hba instance>|<hba wwpn>]         - HBA parameters settings (NVRAM)\n";
// The text points at Table 1, which appears only because the ENABLE_HBA_PARAMETERS gate carries
// kNvram. Moving this block to another gate means moving the table mark with it.
const char* const NVRAMConfigUsage =
    "   -n <hba instance>|<hba wwpn> {<param name>|<param alias> <param value>}\n"
    "                                                - Configure HBA parameters (see Table 1)\n"
    "   -n <all>|<hba instance>|<hba wwpn> default   - Restore HBA parameters to defaults\n";
const char* const TargetInfoUsage =
    "   -t [<all>|<hba instance>|<hba wwpn>]         - Target list\n"
    "   -t <hba instance>|<hba wwpn> [<target wwpn>|<target portid>]\n"
    "                                                - Information of one target\n";
const char* const LunInfoUsage =
    "   -l <hba instance>|<hba wwpn> [<target wwpn>|<target portid> [<lun id>]]\n"
    "                                                - LUN list\n";
// The legend it mentions is TargetLinkSpeedUsage2, printed much later through the kLinkSpeed mark,
// so the two need the same gate.
const char* const TargetLinkSpeedUsage =
    "   -q <hba instance>|<hba wwpn>|<all> [-t|-targets]\n"
    "                                                - Target link speeds (iiDMA)\n"
    "   -q <hba instance>|<hba wwpn> {<target wwpn> <iidma speed>}\n"
    "                                                - Set target link speeds (see iiDMA legend)\n";
const char* const PersistentBindingUsage =
    "   -p <hba instance>|<hba wwpn>|<all> view|info - Target persistent binding\n"
    "   -p <hba instance>|<hba wwpn> {<target wwnn> <target wwpn> <target portid> <target id>}\n"
    "                                                - Bind targets\n";
const char* const SelLunUsage =
    "   -m <hba instance>|<hba wwpn> view|info       - Selective LUNs\n"
    "   -m <hba instance>|<hba wwpn> {<target wwnn> <target wwpn> <lun id> <op_type>}\n"
    "                                                - Select or unselect LUNs\n";
const char* const BootDevUsage =
    "   -e <hba instance>|<hba wwpn>|<all> view|info - Boot devices\n"
    "   -e <hba instance>|<hba wwpn> <target wwnn> <target wwpn> <lun id> [prim|alt1|alt2|alt3]\n"
    "                                                - Set a boot device\n";
// The -fs line sends the reader to Table 3, which the kDriver mark of the same gate brings in
// after the fixed blocks.
const char* const DrvFeatureUsage =
    "   -fg <hba instance>|<hba wwpn> view|info      - Driver settings\n"
    "   -fs <hba instance>|<hba wwpn> {<param name>|<param alias> <param value>}\n"
    "                                                - Configure driver settings (see Table 3)\n";
const char* const UtilUsage =
    "   -b <all>|<hba instance>|<hba wwpn> <bin file>- Update adapter firmware\n"
    "   -b <hba instance>|<hba wwpn> save <bin file> - Save adapter firmware\n"
    "   -r <hba instance>|<hba wwpn> <nvram file>    - Update adapter NVRAM\n"
    "   -r <hba instance>|<hba wwpn> save <nvram file>\n"
    "                                                - Save adapter NVRAM\n";
const char* const HBABeaconUsage = "   -a <hba instance>|<hba wwpn> [view|info]     - HBA beacon\n";
const char* const TargetBeaconUsage =
    "   -tb <hba instance>|<hba wwpn> {<disk device wwpn>} on|0|preset|1\n"
    "                                                - Target beacon\n";
// Both tests share Table 2, although their limits differ: it gives TestCount as 0-65535 for the
// loopback test and 0-10000 for the buffer test.
const char* const DiagUsage =
    "   -kl <hba instance>|<hba wwpn> {<param name>|<param alias> <param value>}\n"
    "                                                - Loopback test (see Table 2)\n"
    "   -kr <hba instance>|<hba wwpn> {<param name>|<param alias> <param value>}\n"
    "                                                - Read/write buffer test (see Table 2)\n";
// Tables 4 and 5 are one text, StatisticsTable, so this block and LinkStatUsage sit in one gate
// and the table is printed once.
const char* const StatUsage =
    "   -gs <hba instance>|<hba wwpn> {<param name>|<param alias> <param value>}\n"
    "                                                - HBA statistics (see Table 4)\n";
const char* const LinkStatUsage =
    "   -ls <hba instance>|<hba wwpn> {<param name>|<param alias> <param value>}\n"
    "                                                - Link status (see Table 5)\n";
// With the two blocks below it, this fills all three slots of the ENABLE_SWITCH gate; a fourth
// switch block needs a larger blocks array in Gate.
const char* const SwitchGetInfoUsage =
    "   -sw <address> [-u <username> -p <passwd>]    - Switch information\n";
const char* const SwitchSetIPUsage =
    "   -sw <address> -u admin -p <passwd> -newaddr <address> -netmask <address> -gateway <address>\n"
    "                                                - Set switch IP address\n";
const char* const SwitchSetPasswordUsage =
    "   -sw <address> -u admin -p <passwd> -newpasswd <passwd>\n"
    "                                                - Set switch password\n";
const char* const VirtualPortUsage =
    "   -vp <hba instance>|<hba wwpn> list|delete all|<vport wwpn>\n"
    "                                                - List or delete virtual ports\n"
    "   -vp <hba instance>|<hba wwpn> create auto|<vport hex>\n"
    "                                                - Create a virtual port\n";
// From here to LegendUsage the blocks have no gate: HelpOpionParser prints them whatever
// ParserConfig holds.
const char* const GetExitCodesUsage = "   -ei                                          - Display return codes\n";
const char* const DMIUsage =
    "   -dm <hba instance>|<hba wwpn>|<all> gen|general|det|details\n"
    "                                                - Transceiver diagnostics (SFF/SFP DMI)\n";
const char* const TopologyUsage = "   -tp|-topology                                - Host topology\n";
const char* const SetHBAAliasUsage =
    "   -ha <hba instance>|<hba wwpn> view|info|delete|<alias name>\n"
    "                                                - HBA alias\n";
const char* const SetHBAPortAliasUsage =
    "   -pa <hba instance>|<hba wwpn> view|info|delete|<alias name>\n"
    "                                                - Port alias\n";
const char* const GetThermalTemperatureUsage =
    "   -tm {<param name>|<param alias> <param value>}\n"
    "                                                - Monitor board temperature\n";
const char* const AllInfoUsage = "   -z [<hba instance>|<hba wwpn>|<all>]         - Generate report\n";
// The notes on -o, -x, -x2 and -s close this block and end with a blank line, because LegendUsage
// follows directly.
const char* const MiscCmdUsage =
    "   -v                                           - Display version\n"
    "   -h                                           - Display help (with a command: its help)\n"
    "   -o <file name>                               - Write output to a file\n"
    "   -f <cmdfile>                                 - Read the command from a file\n"
    "   -x                                           - XML output\n"
    "   -x2                                          - XML output, second format\n"
    "   -s                                           - Silent mode\n"
    "\n"
    "   Notes: -o, -x, -x2 and -s go with any command; -x and -x2 do not go with -h.\n\n";
// Explains the words that the blocks above share, so it is printed last of the fixed blocks. The
// link speeds have a legend of their own, shown only when their command is enabled.
const char* const LegendUsage =
    "Legend:\n"
    "   <hba instance>   - HBA instance number (0 to 128)\n"
    "   <hba wwpn>       - HBA World Wide Port Name\n"
    "   <target wwnn>    - Target World Wide Node Name\n"
    "   <target wwpn>    - Target World Wide Port Name\n"
    "   <target portid>  - Target Port ID\n"
    "   <target id>      - Target ID (0 to 255)\n"
    "   <lun id>         - LUN ID\n"
    "   <address>        - IP address\n\n";
// The speed list is repeated in DisplayTargetLinkSpeedUsage, which does not print this legend; a
// new speed has to be added in both.
const char* const TargetLinkSpeedUsage2 =
    "iiDMA legend:\n"
    "   -targets | -t    - all targets of the HBA\n"
    "   <iidma speed>    - 1, 2, 4, 8, 10, 16 or 32 Gbps\n\n";
// The title is separate from the rows; HelpOpionParser and DisplaySetHBAParametersUsage each print
// the pair in that order.
const char* const NVRAMUsage2 = "Table 1: HBA Parameters Settings (NVRAM)\n";
// An example read with the notes: "-n 0 DR 2" asks for DataRate 2 on HBA 0, which is auto and not
// 2 Gb/s; that would be DR 1. The text ends with a blank line, so rows printed after it stand
// apart.
const char* const NVRAMTable =
    "   Name                          Alias  Values\n"
    "   ConnectionOption              CO     0-3\n"
    "   DataRate                      DR     0-6\n"
    "   FrameSize                     FR     512, 1024, 2048\n"
    "   HardLoopID                    HD     0-125\n"
    "   ResetDelay                    RD     0-255\n"
    "   EnableBIOS                    EB     0,1\n"
    "   EnableHardLoopID              HL     0,1\n"
    "   EnableFCTape                  EF     0,1\n"
    "   OperationMode                 OM     0, 5, 6\n"
    "   InterruptDelayTimer           ID     0-255\n"
    "   ExecutionThrottle             ET     1-65535\n"
    "   EnableExtendedLogging         EL     0,1\n"
    "   LoginReTryCount               LR     0-255\n"
    "   EnableLipReset                LP     0,1\n"
    "   PortDownRetryCount            PD     0-255\n"
    "   EnableLIPFullLogin            FL     0,1\n"
    "   LinkDownTimeOut               LT     0-240\n"
    "   EnableTargetReset             TR     0,1\n"
    "   MaximumLUNsPerTarget          ML     0, 8, 16, 32, 64, 128, 256\n"
    "   EnableReceiveOutOfOrderFrame  EO     0,1\n"
    "   EnableLR                      EE     0,1\n"
    "   Notes: ConnectionOption 0 loop only, 1 point-to-point only, 2 loop preferred, 3 point-to-point preferred.\n"
    "          DataRate 0 1 Gb/s, 1 2 Gb/s, 2 auto, 3 4 Gb/s, 4 8 Gb/s, 5 16 Gb/s, 6 32 Gb/s.\n"
    "          OperationMode 0, 5, 6 set the interrupt pacing; some options are not available on every HBA.\n"
    "          -n also takes the OEM names EMC, HP, IBM, ZLVR and SUN (\"Specific Settings\").\n\n";
const char* const DiagUsage2 = "Table 2: HBA Diagnostics Configuration Settings\n";
// DataSize goes by powers of two from 8 (2^3) to 65536 (2^16), so 4096 fits and 5000 does not.
// TestIncrement starts at 1, while TestCount may be 0.
const char* const DiagnosticsTable =
    "   Name           Alias  Values\n"
    "   DataPattern    DP     00-FF, CRPAT, CSPAT, CJTPAT\n"
    "   DataSize       DS     8 to 65536 in powers of two (65535 where the chip's maximum is 65535)\n"
    "   TestCount      TC     0-65535 (loopback), 0-10000 (read/write buffer)\n"
    "   TestIncrement  TI     1-65535 (loopback), 1-10000 (read/write buffer)\n"
    "   OnError        OE     0 ignore, 1 stop, 2 loop on error\n"
    "   LoopbackType   LT     0 internal 10-bit, 1 internal 1-bit serial, 2 external loopback or echo,\n"
    "                         3 special FCoE echo, 4 internal 1-bit serial\n\n";
// HelpOpionParser and DisplayFeaturesSettingsUsage both print this title and the table below, so
// an edit changes the general help and the command's own help alike.
const char* const DrvFeatureUsage2 = "Table 3: Driver Settings\n";
const char* const DriverFeatureTable =
    "   Name               Alias  Values\n"
    "   PersistentOnly     PO     0,1\n"
    "   PersistentPlusNew  PN     0,1\n"
    "   BindWWPN           BW     0,1\n"
    "   BindPortID         BP     0,1\n\n";
// Unlike the tables above, this one has its title inside the text, so it is printed alone. It
// names both table numbers because -gs and -ls share the same three options.
const char* const StatisticsTable =
    "Table 4: HBA Statistics Options and Table 5: Link Status Options\n"
    "   Name       Alias  Values\n"
    "   AutoPoll   AP     0 (update continuously) or 1-256 (that many updates)\n"
    "   SetRate    SR     5-30 seconds\n"
    "   LogToFile  LF     <file name> (CSV export)\n\n";
// This block and those below it come after the tables in the general usage, outside the gates.
const char* const FirmwarePreloadTableUsage =
    "   -u <hba instance>|<hba wwpn>|<all> <file name>\n"
    "                                                - Update the firmware preload table\n";
const char* const FirmwareSerdesTableUsage =
    "   -sp <hba instance>|<hba wwpn> <file name>    - Update the FC board config/serdes table\n";
const char* const GetFirmwareDumpUsage =
    "   -fwdump <hba instance>|<hba wwpn> <file name>- Retrieve the adapter firmware dump\n";
// Ends with a blank line because it is the last thing HelpOpionParser prints.
const char* const PersistentDeviceNamingUsage =
    "   -pl <hba instance>|<hba wwpn> --info|--set|--del [<targetid> <lunid> [<lunname>]]\n"
    "                                                - Persistent LUN device names\n\n";

// ---- the general usage's gates

struct Gate {
  // Compared with the CL_Name of the ParserConfig entries; a name that no entry carries leaves its
  // blocks unprinted.
  const char* entry;
  // Slots that a row does not name are null through aggregate initialisation, and the printing
  // loop skips them. Each slot points at a block's variable, so one more dereference gives the
  // text.
  const char* const* blocks[3];
  // Doubles as the index into the tables array of HelpOpionParser, so it has to be a Table value
  // below kTables.
  int table;  // the legend or table of step 4, 0 none
};

// kTables is the count that sizes the flag array, so a new table goes before it. kNone is a real
// index too, but its mark is not read.
enum Table { kNone, kLinkSpeed, kNvram, kDriver, kDiagnostics, kStatistics, kTables };

// The rows decide which text belongs to an entry, not the order of the output, which follows
// ParserConfig. Rows with empty blocks, such as QUIT, name an entry that adds nothing to the help.
// A name should stand here once, as the search stops at its first row.
const Gate kGates[] = {
    {"ENABLE_GENERAL_INFO", {&SysInfoUsage}, kNone},
    {"ENABLE_HBA_INFORMATION", {&HBAInfoUsage}, kNone},
    {"ENABLE_HBA_PARAMETERS", {&HBANVRAMInfoUsage, &NVRAMConfigUsage}, kNvram},
    {"ENABLE_TARGET_LIST", {&TargetInfoUsage, &LunInfoUsage}, kNone},
    {"ENABLE_TARGET_LINK_SPEED", {&TargetLinkSpeedUsage}, kLinkSpeed},
    {"ENABLE_TARGET_PERSISTENT_BINDING", {&PersistentBindingUsage}, kNone},
    {"ENABLE_SELECTIVE_LUNS", {&SelLunUsage}, kNone},
    {"ENABLE_BOOT_DEVICE_SELECTION", {&BootDevUsage}, kNone},
    {"ENABLE_DRIVER_SETTINGS", {&DrvFeatureUsage}, kDriver},
    {"ENABLE_UTILITIES", {&UtilUsage}, kNone},
    {"ENABLE_BEACON", {&HBABeaconUsage, &TargetBeaconUsage}, kNone},
    {"ENABLE_DIAGNOSTICS", {&DiagUsage}, kDiagnostics},
    {"ENABLE_STATISTICS", {&StatUsage, &LinkStatUsage}, kStatistics},
    {"ENABLE_SWITCH", {&SwitchGetInfoUsage, &SwitchSetIPUsage, &SwitchSetPasswordUsage}, kNone},
    {"ENABLE_USAGE", {}, kNone},
    {"QUIT", {}, kNone},
    {"ENABLE_VIRTUAL", {&VirtualPortUsage}, kNone},
};

// ---- the per-command texts

const char* const kSysInfo =
    "Host Information\n"
    "USAGE:\n"
    "   Display host information:\n"
    "      kavicli -g\n\n";

}  // namespace
}  // namespace zvcli

using zvcli::print;
using zvcli::usage;

extern "C" {

// The loop prints the blocks of the enabled entries but only marks their tables; the marked tables
// follow after the fixed blocks and the legend. The text starts without a banner, which
// DisplayUsage adds. The result is 0 in every case.
int HelpOpionParser(void) {
  using namespace zvcli;
  print(AppUsage);
  print(CmdOptionUsage);
  bool tables[kTables] = {};
  // Starts at 1, so entry 0 of ParserConfig has no say in the help.
  for (int i = 1; i < ZV_PARSER_CONFIG_ENTRIES; ++i) {
    // Only an exact 1 shows the entry's blocks; 0, -1 or 2 all hide them.
    if (ParserConfig[i].CL_UserValue != 1) continue;
    for (const Gate& g : kGates) {
      if (striscmp(ParserConfig[i].CL_Name, g.entry) != 0) continue;
      for (const char* const* block : g.blocks)
        if (block != nullptr) print(*block);
      // A gate without a table marks kNone, which no test below reads, so no branch is needed.
      // Marking instead of printing keeps the tables out of the option list and shows each at most
      // once.
      tables[g.table] = true;
      break;
    }
  }
  for (const char* block : {GetExitCodesUsage, DMIUsage, TopologyUsage, SetHBAAliasUsage, SetHBAPortAliasUsage,
                            GetThermalTemperatureUsage, AllInfoUsage, MiscCmdUsage, LegendUsage})
    print(block);
  // From here the order follows the numbers in the titles: 1 NVRAM, 2 diagnostics, 3 driver, 4 and
  // 5 statistics. The enum lists them differently, so a loop over it would put Table 3 before
  // Table 2.
  if (tables[kLinkSpeed]) print(TargetLinkSpeedUsage2);
  if (tables[kNvram]) {
    print(NVRAMUsage2);
    print(NVRAMTable);
  }
  if (tables[kDiagnostics]) {
    print(DiagUsage2);
    print(DiagnosticsTable);
  }
  if (tables[kDriver]) {
    print(DrvFeatureUsage2);
    print(DriverFeatureTable);
  }
  if (tables[kStatistics]) print(StatisticsTable);
  DisplayAlderUsage();
  print(FirmwarePreloadTableUsage);
  print(FirmwareSerdesTableUsage);
  print(GetFirmwareDumpUsage);
  DisplayCNAUsage();
  print(PersistentDeviceNamingUsage);
  return 0;
}

int DisplayUsage(void) {
  zvcli::banner();
  return HelpOpionParser();
}

// Like the other texts it takes and returns nothing, so it fits the show pointer in
// ProcessHelpArg, where bHostInfo selects it.
void DisplaySysInfoUsage(void) { usage(zvcli::kSysInfo); }

// The macro stands between literals without commas: the compiler joins them all into the one
// string that usage takes, and a comma would make an extra argument.
void DisplayHBAParameterSettingsInfoUsage(void) {
  usage("HBA NVRAM Settings\n"
        "USAGE:\n"
        "   Display the parameter settings (NVRAM) of all HBAs or of one HBA:\n"
        "      kavicli -c [<all>|<hba instance>|<hba wwpn>]\n\n" ZV_PORT_OPTIONS "\n");
}

// Names one spelling more than HBAInfoUsage, --vpd beside vpd, so both texts need a look when the
// accepted words change.
void DisplayHBAGeneralInfoUsage(void) {
  usage("HBA Information.\n"
        "USAGE:\n"
        "   Display the general information (or the vital product data, or the PCI data) of all HBAs or of one HBA:\n"
        "      kavicli -i [<all>|<hba instance>|<hba wwpn>] [vpd|--vpd|--pci]\n\n" ZV_PORT_OPTIONS "\n");
}

// The word for the target port ID is 15 characters with its brackets and fills the column; leaving
// out the space after it keeps its dash in line with those of ZV_PORT_OPTIONS.
void DisplayTargetInfoUsage(void) {
  usage("Target Information.\n"
        "USAGE:\n"
        "   Display the targets of all HBAs or of one HBA:\n"
        "      kavicli -t [<all>|<hba instance>|<hba wwpn>]\n"
        "   Display one target of one HBA:\n"
        "      kavicli -t <hba instance>|<hba wwpn> [<target wwpn>|<target portid>]\n\n" ZV_PORT_OPTIONS
        "      <target wwpn>  - Target World Wide Port Name\n"
        "      <target portid>- Target Port ID\n\n");
}

// Each optional word needs the one before it: a LUN ID can be given only after a target, as the
// nested brackets show.
void DisplayLunListInfoUsage(void) {
  usage("LUNs Information.\n"
        "USAGE:\n"
        "   Display the LUNs of one HBA, of one of its targets, or one LUN:\n"
        "      kavicli -l <hba instance>|<hba wwpn> [<target wwpn>|<target portid> [<lun id>]]\n\n" ZV_PORT_OPTIONS
        "      <target wwpn>  - Target World Wide Port Name\n"
        "      <target portid>- Target Port ID\n"
        "      <lun id>       - LUN ID\n\n");
}

// Built from several prints: the command forms, Table 1 and two more rows. The table is the one in
// the general usage, so a parameter added to it appears in both places.
void DisplaySetHBAParametersUsage(void) {
  zvcli::banner();
  print("Adapter NVRAM Configuration\n"
        "USAGE:\n"
        "   Configure HBA parameters:\n"
        "      kavicli -n <hba instance>|<hba wwpn> {<param name>|<param alias> <param value>}\n"
        "   Restore the default HBA parameters:\n"
        "      kavicli -n <hba instance>|<hba wwpn>|<all> default\n"
        "   Load the HBA parameters of an OEM template:\n"
        "      kavicli -n <hba instance>|<hba wwpn>|<all> EMC|HP|IBM|ZLVR|SUN\n\n" ZV_PORT_OPTIONS ZV_PARAM_OPTIONS
        "\n");
  print(zvcli::NVRAMUsage2);
  print(zvcli::NVRAMTable);
  // These two parameters are shown here and not in the general usage, which prints NVRAMTable
  // alone. They come after the notes because the table's text already ends with those.
  print("   EnableFabricAssignWWN         FN     0,1\n"
        "   EnableDistanceSupport         ED     0,1\n\n");
}

// Two flags lead here, bUpdateOptionROM and bSaveFlashToFile, so the text has to cover loading as
// well as saving.
void DisplayFirmwareUpdateUsage(void) {
  usage("Update Adapter Firmware\n"
        "USAGE:\n"
        "   Update the firmware of all HBAs or of one HBA from an image file:\n"
        "      kavicli -b <all>|<hba instance>|<hba wwpn> [-rg <all>] <bin file> [<model type>] [--ports]\n"
        "   Update the firmware by the flash template:\n"
        "      kavicli -b <all>|<hba instance>|<hba wwpn> -op <update mode> [-src <template file>] [--ports]\n"
        "   Save the firmware of one HBA:\n"
        "      kavicli -b <hba instance>|<hba wwpn> save <bin file>\n\n" ZV_PORT_OPTIONS
        "      <update mode>  - 0, 1 or 2\n"
        "      <model type>   - --24xx, --25xx, --81xx, --82xx, --83xx, --26xx, --268x or --27xx\n\n");
}

void DisplayNVRAMUpdateUsage(void) {
  usage("Update/Save Adapter NVRAM\n"
        "USAGE:\n"
        "   Update the NVRAM of one HBA:\n"
        "      kavicli -r <hba instance>|<hba wwpn> <nvram file>\n"
        "   Save the NVRAM of one HBA:\n"
        "      kavicli -r <hba instance>|<hba wwpn> save <nvram file>\n\n" ZV_PORT_OPTIONS "\n");
}

// The bind form takes four words for each target, so two targets mean eight words after the HBA.
// Unbinding one target needs only its node name, and the forms with "all" name no target.
void DisplayTargetPersistentBindingUsage(void) {
  usage("Target Persistent Binding\n"
        "USAGE:\n"
        "   Display the bindings:\n"
        "      kavicli -p <hba instance>|<hba wwpn>|<all> view|info\n"
        "   Bind targets:\n"
        "      kavicli -p <hba instance>|<hba wwpn> {<target wwnn> <target wwpn> <target portid> <target id>}\n"
        "   Unbind one target:\n"
        "      kavicli -p <hba instance>|<hba wwpn> remove|unbind <target wwnn>\n"
        "   Bind all targets:\n"
        "      kavicli -p <hba instance>|<hba wwpn>|<all> bind all\n"
        "   Unbind all targets:\n"
        "      kavicli -p <hba instance>|<hba wwpn>|<all> remove|unbind all\n\n" ZV_PORT_OPTIONS "\n");
}

// Single LUNs are changed by an operation word after each LUN ID, while a whole target or
// everything is changed by a leading select or unselect. The order of the words therefore differs
// between the forms.
void DisplaySelectiveLunUsage(void) {
  usage("Selective LUN Management\n"
        "USAGE:\n"
        "   Display the selected LUNs:\n"
        "      kavicli -m <hba instance>|<hba wwpn> view|info\n"
        "      kavicli -m <hba instance>|<hba wwpn> <target wwnn> <target wwpn> <lun id> info|view\n"
        "   Select or unselect LUNs:\n"
        "      kavicli -m <hba instance>|<hba wwpn> {<target wwnn> <target wwpn> <lun id> <op_type>}\n"
        "      kavicli -m <hba instance>|<hba wwpn> select|unselect <target wwnn> <target wwpn>\n"
        "      kavicli -m <hba instance>|<hba wwpn> select|unselect all\n\n" ZV_PORT_OPTIONS
        "      <op_type>      - 0, unselect or disable; 1, select or enable\n\n");
}

// The three zeros stand in the places of the node name, the port name and the LUN ID, so clearing
// has the shape of setting a boot device. A bare disable acts on the boot settings, while disable
// followed by a word such as prim clears that device.
void DisplayBootDeviceSelectionUsage(void) {
  usage("Boot Device Selection\n"
        "USAGE:\n"
        "   Display the boot devices:\n"
        "      kavicli -e <hba instance>|<hba wwpn>|<all> view|info\n"
        "   Set a boot device:\n"
        "      kavicli -e <hba instance>|<hba wwpn> <target wwnn> <target wwpn> <lun id> [prim|alt1|alt2|alt3]\n"
        "   Clear the boot device:\n"
        "      kavicli -e <hba instance>|<hba wwpn> 0 0 0\n"
        "      kavicli -e <hba instance>|<hba wwpn> disable prim|alt1|alt2|alt3|all\n"
        "   Enable or disable the boot settings:\n"
        "      kavicli -e <hba instance>|<hba wwpn> enable|disable\n"
        "      kavicli -e <hba instance>|<hba wwpn> enable|disable fb|FabricAssignBootLun\n\n" ZV_PORT_OPTIONS "\n");
}

void DisplayAllInformationUsage(void) {
  usage("Generate Report\n"
        "USAGE:\n"
        "   Report everything about all HBAs or one HBA:\n"
        "      kavicli -z [<hba instance>|<hba wwpn>|<all>]\n\n" ZV_PORT_OPTIONS "\n");
}

void DisplayFlashAdapterLEDUsage(void) {
  usage("HBA Beacon\n"
        "USAGE:\n"
        "   Display or toggle the beacon of one HBA:\n"
        "      kavicli -a <hba instance>|<hba wwpn> [view|info]\n\n" ZV_PORT_OPTIONS "\n");
}

// bLoopBackTest and bReadWriteBufferTest both lead here, so help on either test shows both forms,
// with Table 2 giving the limits of each where they differ.
void DisplayDiagnosticsTestUsage(void) {
  usage("Dianostics\n"
        "USAGE:\n"
        "   Loopback test:\n"
        "      kavicli -kl <hba instance>|<hba wwpn> {<param name>|<param alias> <param value>}\n"
        "   Read/write buffer test:\n"
        "      kavicli -kr <hba instance>|<hba wwpn> [{-ex|-exclude <device wwpn>} {<param name>|<param alias> "
        "<param value>}]\n\n" ZV_PORT_OPTIONS ZV_PARAM_OPTIONS "\n");
  print(zvcli::DiagUsage2);
  print(zvcli::DiagnosticsTable);
}

// Reached for reading (-fg) and for setting (-fs) alike, as ProcessHelpArg tests their two flags
// in one row. Table 3 follows because -fs takes its names.
void DisplayFeaturesSettingsUsage(void) {
  usage("Driver Settings.\n"
        "USAGE:\n"
        "   Display the driver settings:\n"
        "      kavicli -fg <hba instance>|<hba wwpn> view|info\n"
        "   Configure the driver settings:\n"
        "      kavicli -fs <hba instance>|<hba wwpn> {<param name>|<param alias> <param value>}\n\n" ZV_PORT_OPTIONS
            ZV_PARAM_OPTIONS "\n");
  print(zvcli::DrvFeatureUsage2);
  print(zvcli::DriverFeatureTable);
}

// The form with --reset takes no parameters, so the table printed after the text applies to the
// display form. Its title mentions link status too, since StatisticsTable serves both commands.
void DisplayHBAStatisticsUsage(void) {
  usage("HBA Statistics\n"
        "USAGE:\n"
        "   Display the statistics:\n"
        "      kavicli -gs <hba instance>|<hba wwpn> {<param name>|<param alias> <param value>}\n"
        "   Reset the statistics:\n"
        "      kavicli -gs <hba instance>|<hba wwpn> --reset\n\n" ZV_PORT_OPTIONS ZV_PARAM_OPTIONS "\n");
  print(zvcli::StatisticsTable);
}

void DisplayLinkStatusUsage(void) {
  usage("Link Status\n"
        "USAGE:\n"
        "   Display the link status:\n"
        "      kavicli -ls <hba instance>|<hba wwpn> {<param name>|<param alias> <param value>}\n"
        "   Reset the link status:\n"
        "      kavicli -ls <hba instance>|<hba wwpn> --reset\n\n" ZV_PORT_OPTIONS ZV_PARAM_OPTIONS "\n");
  // The same table as for -gs: an option added to it shows up in the help of both commands and in
  // the general usage.
  print(zvcli::StatisticsTable);
}

// Here 0 does not mean off: it is the numeric form of "on" and blinks until the beacon is set
// again, while 1 is that of "preset" and stops after a fixed number of blinks.
void DisplayTargetBeaconUsage(void) {
  usage("Target Beacon\n"
        "USAGE:\n"
        "   Blink the beacon of targets:\n"
        "      kavicli -tb <hba instance>|<hba wwpn> {<disk device wwpn>} on|0|preset|1\n\n" ZV_PORT_OPTIONS
        "      on or 0        - blink until the beacon is set again\n"
        "      preset or 1    - blink a preset number of times\n\n");
}

// bCmdFile is tested late in ProcessHelpArg, so this text shows only when no flag in an earlier
// row is set; a command with its own earlier row takes precedence.
void DisplayCmdFileUsage(void) {
  usage("Command File\n"
        "USAGE:\n"
        "   Read the command and its options from a file:\n"
        "      kavicli -f <cmdfile>\n\n");
}

// bSilent stands in the middle of the rows in ProcessHelpArg. With bUpdateHBAParam also set, the
// parameter text is shown, because its row comes first; against a flag from a row below, this text
// wins.
void DisplayQuietModeUsage(void) {
  usage("Silent Mode\n"
        "USAGE:\n"
        "   Run a command without output:\n"
        "      kavicli <command> -s\n"
        "   Examples:\n"
        "      kavicli -b all nvram.bin -s\n"
        "      kavicli -n 0 DR 2 -s\n\n");
}

void DisplayProgramNVRAMUsage(void) {
  usage("Program HBA Paramters (NVRAM).\n"
        "USAGE:\n"
        "   Program HBA parameters:\n"
        "      kavicli -pn <hba instance>|<hba wwpn> {<param name>|<param alias> <param value>}\n\n" ZV_PORT_OPTIONS
            ZV_PARAM_OPTIONS "\n");
}

// bGetDMIGenInfo is the one flag that leads here, yet the text covers both the general and the
// detailed form.
void DisplayDMIUsage(void) {
  usage("Tranceiver Diagnostics (SFF/SFP DMI)\n"
        "USAGE:\n"
        "   General transceiver information:\n"
        "      kavicli -dm <hba instance>|<hba wwpn>|<all> gen|general\n"
        "   Transceiver details:\n"
        "      kavicli -dm <hba instance>|<hba wwpn>|<all> det|details\n\n" ZV_PORT_OPTIONS "\n");
}

// Reached while bSwitch is still set, that is, when neither address() nor the -newpasswd branch
// has cleared it in favour of a more exact flag with its own text.
void DisplaySwitchUsage(void) {
  usage("Switch Help\n"
        "USAGE:\n"
        "      kavicli -sw <address> [-u admin -p <passwd>]\n\n");
}

void DisplaySwitchInfoUsage(void) {
  usage("Switch Information.\n"
        "USAGE:\n"
        "   Display switch information:\n"
        "      kavicli -sw <address> [-u <username> -p <passwd>]\n\n");
}

// Selected by bSetSwitchIP, which address() sets for each of -newaddr, -netmask and -gateway, so
// the refusal of any one of them can lead to this text.
void DisplaySetSwitchIPUsage(void) {
  usage("Switch IP\n"
        "USAGE:\n"
        "   Set the switch IP address:\n"
        "      kavicli -sw <address> -u admin -p <passwd> -newaddr <address> -netmask <address> -gateway "
        "<address>\n\n");
}

// ParseSwitchCommonInputs refuses a password of more than 20 characters with 134, for -p and
// -newpasswd alike.
void DisplaySetSwitchAdminPasswdUsage(void) {
  usage("Switch Password\n"
        "USAGE:\n"
        "   Set the switch administrator password:\n"
        "      kavicli -sw <address> -u admin -p <passwd> -newpasswd <passwd>\n\n");
}

void DisplayTopologyUsage(void) {
  usage("Host Topology.\n"
        "USAGE:\n"
        "   Display the host topology:\n"
        "      kavicli -tp|-topology\n\n");
}

// Here and in DisplaySetHBAPortAliasUsage the alias line has to follow ZV_PORT_OPTIONS, whose
// "Options:" heading it relies on; before the macro it would stand outside the list.
void DisplaySetHBAAliasUsage(void) {
  usage("Viewing/Setting HBA Alias\n"
        "USAGE:\n"
        "   Display the HBA alias:\n"
        "      kavicli -ha <hba instance>|<hba wwpn> view|info\n"
        "   Set the HBA alias:\n"
        "      kavicli -ha <hba instance>|<hba wwpn> <alias name>\n"
        "   Delete the HBA alias:\n"
        "      kavicli -ha <hba instance>|<hba wwpn> delete\n\n" ZV_PORT_OPTIONS
        "      <alias name>   - at most 100 characters\n\n");
}

void DisplaySetHBAPortAliasUsage(void) {
  usage("Port Alias\n"
        "USAGE:\n"
        "   Display the port alias:\n"
        "      kavicli -pa <hba instance>|<hba wwpn> view|info\n"
        "   Set the port alias:\n"
        "      kavicli -pa <hba instance>|<hba wwpn> <alias name>\n"
        "   Delete the port alias:\n"
        "      kavicli -pa <hba instance>|<hba wwpn> delete\n\n" ZV_PORT_OPTIONS
        "      <alias name>   - at most 100 characters\n\n");
}

// As a word after the HBA, -t means all its targets; it is not the target list command -t of the
// general usage.
void DisplayTargetLinkSpeedUsage(void) {
  usage("iiDMA (Intelligent Interleave Factor) Settings\n"
        "USAGE:\n"
        "   Display the link speeds of the targets:\n"
        "      kavicli -q <hba instance>|<hba wwpn>|<all> [-t|-targets]\n"
        "      kavicli -q <hba instance>|<hba wwpn> <target wwpn>\n"
        "   Set the link speed of every target:\n"
        "      kavicli -q <hba instance>|<hba wwpn>|<all> -t|-targets <iidma speed>\n"
        "   Set the link speeds of targets:\n"
        "      kavicli -q <hba instance>|<hba wwpn> {<target wwpn> <iidma speed>}\n\n" ZV_PORT_OPTIONS
        "      <iidma speed>  - 1, 2, 4, 8, 10, 16 or 32 Gbps\n\n");
}

void DisplayGetExitCodeUsage(void) {
  usage("Display Return Codes\n"
        "USAGE:\n"
        "   Display the return codes and their meaning:\n"
        "      kavicli -ei\n\n");
}

void DisplayVirtualPortUsage(void) {
  usage("Virtual Port\n"
        "USAGE:\n"
        "   List virtual ports:\n"
        "      kavicli -vp <hba instance>|<hba wwpn> list all|<vport wwpn>\n"
        "   Create a virtual port:\n"
        "      kavicli -vp <hba instance>|<hba wwpn> create auto|<vport hex>\n"
        "   Delete virtual ports:\n"
        "      kavicli -vp <hba instance>|<hba wwpn> delete all|<vport wwpn>\n\n" ZV_PORT_OPTIONS "\n");
}

// Prints without the banner because HelpOpionParser runs it between its own blocks; the
// ProcessHelpArg row for bAlderDevice adds one itself. The model in the title is a macro joined in
// at compile time, so it has to stay a string literal.
void DisplayAlderUsage(void) {
  print("FCoE Engine Supported Commands (" ZV_FCOE_ENGINE_MODEL "/Cisco UCS CNA)\n"
        "USAGE:\n"
        "      kavicli -fcoe <hba instance>|<hba wwpn> --info\n"
        "      kavicli -fcoe <hba instance>|<hba wwpn> --getparam --port0|--port1\n"
        "      kavicli -fcoe <hba instance>|<hba wwpn> --setparam --port0|--port1 {<param name>|<param alias> "
        "<param value>}\n"
        "      kavicli -fcoe <hba instance>|<hba wwpn> --loadfw <firmware file>\n"
        "      kavicli -fcoe <hba instance>|<hba wwpn> --mon --nsl --port0|--port1\n"
        "      kavicli -fcoe <hba instance>|<hba wwpn> --log --list\n"
        "      kavicli -fcoe <hba instance>|<hba wwpn> --log --id <logid>\n"
        "   FCoE parameters:\n"
        "      PortType           AT  0-1\n"
        "      PauseType          PT  1-2\n"
        "      PriorityPauseMask  PM  0 to 7\n"
        "      FCoEConfig         FC  0,1 (read-only)\n"
        "      COS                CS  0-7\n\n");
}

// Continues DisplayAlderUsage, which supplies the title and the USAGE line that these blocks lack.
// Each block is tied to a preference that is read on every call, so the text can differ from host
// to host.
void DisplayAlderExtendedUsage(void) {
  static const struct {
    const char* key;
    const char* text;
  } kBlocks[] = {
      {"node.alder.params.retrycount.enable",
       "   FCoE Retry Count Parameter:\n"
       "      kavicli -fcoe <hba instance>|<hba wwpn> --setparam --port0 RetryCount <value>\n"
       "      kavicli -fcoe <hba instance>|<hba wwpn> --setparam --port1 RetryCount <value>\n"},
      {"node.alder.params.updatefwtimeout.enable",
       "   FCoE Firmware Update TimeOut Parameter:\n"
       "      kavicli -fcoe <hba instance>|<hba wwpn> --setparam --port0|--port1 FwUpdateTimeOut <value>\n"},
      {"node.alder.params.timeout.enable",
       "   FCoE TimeOut:\n"
       "      kavicli -fcoe <hba instance>|<hba wwpn> --setparam --port0|--port1 AlderTimeOut <value>\n"},
      {"node.alder.params.fcmap.enable",
       "   FCoE FC Map:\n"
       "      kavicli -fcoe <hba instance>|<hba wwpn> --setparam --port0|--port1 FCMap <fc map>\n"
       "      <fc map>       - three bytes in hexadecimal, as 0EFC00\n"},
      {"node.alder.mon.asic.enable",
       "   FCoE ASIC Statistics:\n"
       "      kavicli -fcoe <hba instance>|<hba wwpn> --mon --asic\n"},
      {"node.alder.mon.cpu.enable",
       "   FCoE CPU Statistics:\n"
       "      kavicli -fcoe <hba instance>|<hba wwpn> --mon --cpu\n"},
      {"node.alder.mon.fc.enable",
       "   FCoE FC Statistics:\n"
       "      kavicli -fcoe <hba instance>|<hba wwpn> --mon --fc --port0|--port1|--lif0|--lif1\n"},
      {"node.alder.mon.ethernet.enable",
       "   FCoE Ethernet Statistics\n"
       "      kavicli -fcoe <hba instance>|<hba wwpn> --mon --eth --port0|--port1|--lif0|--lif1\n"},
      {"node.alder.reset.fcoe.enable",
       "   FCoE Reset:\n"
       "      kavicli -fcoe <hba instance>|<hba wwpn> --reset\n"},
      {"node.alder.diag.memory.enable",
       "   FCoE Memory Access:\n"
       "      kavicli -fcoe <hba instance>|<hba wwpn> --diag --read [--address <hex value> --size <int value>]\n"
       "      kavicli -fcoe <hba instance>|<hba wwpn> --diag --write [--address <hex value> --size <int value>]\n"
       "      kavicli -fcoe <hba instance>|<hba wwpn> --diag --modwrite [--address <hex value> --size <int "
       "value>]\n"},
      {"node.alder.logs.panic.enable",
       "   FCoE Panic Log:\n"
       "      kavicli -fcoe <hba instance>|<hba wwpn> --log --panic\n"},
  };
  // The default of 0 keeps a block hidden when its key is missing. A value other than 0 shows it,
  // not just 1, unlike the test in HelpOpionParser.
  for (const auto& b : kBlocks)
    if (TCLIPreferenceGetKeyValue(b.key, 0) != 0) print(b.text);
}

void DisplayQoSUsage(void) {
  zvcli::banner();
  // A missing key reads 0 and leaves the single line about the platform. The banner is already out
  // by then, so the texts below go through print and not usage.
  if (TCLIPreferenceGetKeyValue("node.hba.virtual.qos.enable", 0) == 0) {
    print("Quality of Service (QoS)\nUSAGE:\n      This feature is not available on current OS platform.\n");
    return;
  }
  // The limits match ParsevPortQoSParameters: --bwper accepts 0 to 100, and a --bwspd value
  // without a unit word keeps SpeedUnit at 0, which is Gbps. "--bwspd 4" and "--bwspd 4 Gbps"
  // therefore store the same.
  print("Quality of Service (QoS)\n"
        "USAGE:\n"
        "   Display the QoS of virtual ports:\n"
        "      kavicli -qos <hba instance>|<hba wwpn> info --vp <all>|<vport wwpn> [--per|--spd]\n"
        "   Set the QoS of virtual ports:\n"
        "      kavicli -qos <hba instance>|<hba wwpn> {--vp <vport wwpn> --bwper|--bwspd <value>}\n"
        "   Options:\n"
        "      --bwper <value> - a percentage of the bandwidth, 0 to 100\n"
        "      --bwspd <value> - a speed, followed by Gbps (the default) or Mbps\n\n");
  // The virtual fabric part needs both keys: with the first one off, this test is not reached.
  if (TCLIPreferenceGetKeyValue("node.hba.virtual.vf.enable", 0) == 0) return;
  // 0 to 127 and 0 to 7 are typed into the text, while ParseVSANQoSParameters checks against
  // ZV_VF_MAX_ID and ZV_VF_MAX_PRIORITY, so a change there has to be carried over here.
  print("Virtual Fabric Quality of Service (QoS)\n"
        "USAGE:\n"
        "   Display the QoS of virtual fabrics:\n"
        "      kavicli -qos <hba instance>|<hba wwpn> info --vf <all>|<vf number>\n"
        "   Set the priority of virtual fabrics:\n"
        "      kavicli -qos <hba instance>|<hba wwpn> {--vf <vf number> --pri <priority>}\n"
        "   Options:\n"
        "      <vf number>    - 0 to 127\n"
        "      <priority>     - 0 to 7\n\n");
}

// FirmwarePreloadTableUsage in the general usage lists only the first of these forms; save and
// /version are explained here.
void DisplayFirmwareTableUsage(void) {
  usage("Firmware Preload Table Update/Save\n"
        "USAGE:\n"
        "      kavicli -u <hba instance>|<hba wwpn>|<all> <file name>\n"
        "      kavicli -u <hba instance>|<hba wwpn> save <file name>\n"
        "      kavicli -u <hba instance>|<hba wwpn> /version\n\n" ZV_PORT_OPTIONS "\n");
}

// Goes through print, so no version banner comes first. --set and --del take three words for each
// LUN, while --info can stand without more words.
void DisplayPersistentLunUDevUsage(void) {
  print("Provides persistent device names for storage devices\n"
        "USAGE:\n"
        "      kavicli -pl <hba instance>|<hba wwpn> --info [<targetid> <lunid>]\n"
        "      kavicli -pl <hba instance>|<hba wwpn> --del {<targetid> <lunid> <lunname>}\n"
        "      kavicli -pl <hba instance>|<hba wwpn> --set {<targetid> <lunid> <lunname>}\n\n" ZV_PORT_OPTIONS
        "      <lunname>      - letters, digits, _ @ # %; at most 79 characters\n\n");
}

void DisplayHBAReadThermalTempUsage(void) {
  usage("HBA Temperature Status\n"
        "USAGE:\n"
        "      kavicli -tr <hba instance>|<hba wwpn> --info\n\n" ZV_PORT_OPTIONS "\n");
}

// Belongs to -tm, which takes no HBA word, so the text uses ZV_PARAM_OPTIONS without
// ZV_PORT_OPTIONS. It shares its flag with the -tr text, and ProcessHelpArg tells the two apart by
// g_CmdOperation.
void DisplayHBAThermalTemperatureMonitoringUsage(void) {
  usage("Monitor Temperature\n"
        "USAGE:\n"
        "      kavicli -tm {<param name>|<param alias> <param value>}\n\n" ZV_PARAM_OPTIONS "\n");
}

void DisplayFirmwareSerdesTableCmdUsage(void) {
  usage("FC Board config/FW Serdes Table Options\n"
        "USAGE:\n"
        "      kavicli -sp <hba instance>|<hba wwpn> <file name>\n"
        "      kavicli -sp <hba instance>|<hba wwpn> save <file name>\n"
        "      kavicli -sp <hba instance>|<hba wwpn> /version\n\n" ZV_PORT_OPTIONS "\n");
}

void DisplaySFPFirmwareUpdateUsage(void) {
  usage("EDC Firmware Options\n"
        "USAGE:\n"
        "      kavicli -sfp <hba instance>|<hba wwpn> --load <fw file> [--devaddr <address>]\n"
        "      kavicli -sfp <hba instance>|<hba wwpn> --info version|status [--devaddr <address>]\n"
        "      kavicli -sfp <hba instance>|<hba wwpn> --info config\n\n" ZV_PORT_OPTIONS "\n");
}

// Like DisplayAlderUsage it prints no banner, being part of the general usage. The bEbbardCmdOp
// row calls it directly, so the text starts with its own title there too.
void DisplayCNAUsage(void) {
  print("CNA Supported Commands:\n"
        "USAGE:\n"
        "      kavicli -cna <hba instance>|<hba wwpn> --geninfo\n"
        "      kavicli -cna <hba instance>|<hba wwpn> --dcb --info\n"
        "      kavicli -cna <hba instance>|<hba wwpn>|<all> --updatecfg <mpi file>\n"
        "      kavicli -cna <hba instance>|<hba wwpn> --savecfg <mpi file>\n"
        "      kavicli -cna <hba instance>|<hba wwpn> --tlv --detail|--raw\n"
        "      kavicli -cna <hba instance>|<hba wwpn> --mon --dce [{<param name>|<param alias> <param value>}]\n"
        "      kavicli -cna <hba instance>|<hba wwpn> --fcf --info\n"
        "      kavicli -cna <hba instance>|<hba wwpn> --fcf --set [{<param name>|<param alias> <param value>}]\n"
        "   DCE statistics options:\n"
        "      AutoPoll         AP  0 (update continuously) or 1-256\n"
        "      SetRate          SR  5-30\n"
        "      Details          DT  0 absolute, 1 rate per second, 2 baseline\n"
        "   FCF options:\n"
        "      SelectionEnable  SE  0-1\n"
        "      VLANId           VI  0-4095\n\n");
}

void DisplayPersonalityChangeUsage(void) {
  usage("Adapter Personality Change Options\n"
        "USAGE:\n"
        "      kavicli -pc <hba instance>|<hba wwpn>|<all> --info\n"
        "      kavicli -pc <hba instance>|<hba wwpn>|<all> --type <mode>\n\n" ZV_PORT_OPTIONS "\n");
}

void DisplayGetFirmwareDumpUsage(void) {
  usage("Adapter Retrieve Firmware Dump Option\n"
        "USAGE:\n"
        "      kavicli -fwdump <hba instance>|<hba wwpn> <file name>\n\n" ZV_PORT_OPTIONS "\n");
}

void DisplayGetFCTraceUsage(void) {
  usage("Retrieve FCE Trace Option\n"
        "USAGE:\n"
        "      kavicli -trace <hba instance>|<hba wwpn> <file name>\n\n" ZV_PORT_OPTIONS "\n");
}

// The sub-options are grouped by direction: write from the file, save to it, verify against it.
// --rfd and --rfl take a region number before the file name, where 0x10 and 16 name the same
// region.
void DisplayZMFGOEMModeUsage(void) {
  usage("ZMFG command line option\n"
        "USAGE:\n"
        "      kavicli -zmfgoem <hba instance>|<hba wwpn>|<all> --dre|--ifc|--brc\n"
        "      kavicli -zmfgoem <hba instance>|<hba wwpn>|<all> <sub-option> <file name>\n"
        "      kavicli -zmfgoem <hba instance>|<hba wwpn>|<all> --rfd|--rfl <region> <file name>\n\n" ZV_PORT_OPTIONS
        "      <sub-option>   - --nvl, --fnl, --cfl, --fal, --fjl, --fcl, --fbl, --rsl, --mtl, --sil, --uil, --ecl,\n"
        "                       --ldc, --lac, --fll, --idl, --ipl, --dxl, --lsa, --fcfwl, --fefwl, --srl, --pcl,\n"
        "                       --pol, --pcld (write from the file); --nvs, --fns, --cfs, --fbs, --nvfs, --fcs,\n"
        "                       --efd (save to the file); --nvc, --fnc, --fcc, --fbc, --flc, --ecc, --cdc, --cac,\n"
        "                       --sic, --rsc, --uic, --mtc, --fac (verify against the file)\n"
        "      <region>       - a flash region number, in hexadecimal with 0x or in decimal\n"
        "   The adapter family is chosen with -bch, -k7x, -t6, -cdr or -drt.\n\n");
}

void DisplayDiagnosticsFCPingUsage(void) {
  usage("FC Ping\n"
        "USAGE:\n"
        "      kavicli -fcp|-fcping <hba instance>|<hba wwpn> [{-ex|-exclude <device wwpn>}]\n\n" ZV_PORT_OPTIONS
        "\n");
}

void DisplayDiagnosticsCTPingUsage(void) {
  usage("CT Ping\n"
        "USAGE:\n"
        "      kavicli -ctp|-ctping <hba instance>|<hba wwpn> [{-ex|-exclude <device wwpn>}]\n\n" ZV_PORT_OPTIONS
        "\n");
}

void DisplayDiagnosticsCTFabricTracerouteUsage(void) {
  usage("FC Ping\n"
        "USAGE:\n"
        "      kavicli -ftr|-ftraceroute <hba instance>|<hba wwpn> [{-ex|-exclude <device wwpn>}]\n\n" ZV_PORT_OPTIONS
        "\n");
}

void DisplayGetAdapterFlashRegionVersionUsage(void) {
  usage("Display Adapter Flash Data information\n"
        "USAGE:\n"
        "      kavicli -mbiv <hba instance>|<hba wwpn> [--mbi|--ffv|--rec|--crbinit]\n\n" ZV_PORT_OPTIONS "\n");
}

void DisplayAdapterHostFECSupportsUsage(void) {
  usage("FEC Configuration\n"
        "USAGE:\n"
        "      kavicli -fec <hba instance>|<hba wwpn>|<all> --info|--enable|--disable|--stats|--clear "
        "[--ports]\n\n" ZV_PORT_OPTIONS "\n");
}

// The macro ends with a newline, so the line on the credit value can follow it directly. That
// value is given with --disable as well as with --enable.
void DisplayAdapterBBCreditsUsage(void) {
  usage("FC bb credits query and configure\n"
        "USAGE:\n"
        "      kavicli -bbcr <hba instance>|<hba wwpn>|<all> --info [--ports]\n"
        "      kavicli -bbcr <hba instance>|<hba wwpn>|<all> --enable|--disable <bbcr_val> [--ports]\n"
        "      kavicli -bbcr <hba instance>|<hba wwpn> --stats [{<param name>|<param alias> <param value>}]\n\n"
        ZV_PORT_OPTIONS "      <bbcr_val>     - 1-15 (the BB_SC_N value, also given to disable)\n\n");
}

void DisplaySmartSANCmdLineUsage(void) {
  usage("Configure Smart SAN option\n"
        "USAGE:\n"
        "      kavicli -ss <hba instance>|<hba wwpn>|<all> --info|--enable|--disable\n\n" ZV_PORT_OPTIONS "\n");
}

void DisplayAdapterPEPBrdCfgUsage(void) {
  usage("PEP board config usage\n"
        "USAGE:\n"
        "      kavicli -pcl <hba instance>|<hba wwpn>|<all> <file name>\n"
        "      kavicli -pcl <hba instance>|<hba wwpn> save <file name>\n"
        "      kavicli -pcl <hba instance>|<hba wwpn> /version\n\n" ZV_PORT_OPTIONS "\n");
}

void DisplayAdapterDPortUsage(void) {
  usage("D-Port Diagnostic Test\n"
        "USAGE:\n"
        "      kavicli -dport <hba instance>|<hba wwpn> --info|--enable|--disable|--show [--ports]\n\n" ZV_PORT_OPTIONS
        "\n");
}

// A count of 0 is the endless run, not an empty one, and 10000 is the highest count that ends by
// itself.
void DisplayDiagnosticElsEchoPingUsage(void) {
  usage("Diagnostic FC ping (ELS Echo) Test\n"
        "USAGE:\n"
        "      kavicli -fcep <hba instance>|<hba wwpn> -wwn <wwpn> [options]\n\n" ZV_PORT_OPTIONS
        "      -P (--PayloadPattern) RPAT, CRPAT, CSPAT, CJTPAT or a predefined hex pattern\n"
        "      -L (--PayloadSize)    256, 512, 1024, 2048\n"
        "      -C (--Count)          0-10000, 0 until interrupted\n"
        "      -I (--Interval)       0-60 seconds\n"
        "      -E (--OnError)        0 ignore, 1 stop, 2 loop\n\n");
}

void DisplayDriverUpdateUsage(void) { usage("Updating driver.   This option is not available for this OS.\n"); }

void DisplayDriverOpUsage(void) {
  usage("Driver Rescan\n"
        "USAGE:\n"
        "   Rescan for newly added targets and LUNs:\n"
        "      kavicli -do <hba instance>|<hba wwpn>|<all> rescan|rs\n\n");
}

void DisplayOutputToFileUsage(void) {
  usage("Redirect Output\n"
        "USAGE:\n"
        "      kavicli <command> -o <file name>\n\n");
}

void DisplayDriverExtendedLoggingUsage(void) {
  usage("Driver Extended Error Logging Mode\n"
        "USAGE:\n"
        "   Turn the driver's extended error logging off (0) or on (1):\n"
        "      kavicli -el <device ioctl path> <0 | 1>\n\n");
}

// Prints one help text when help was asked for or the parse failed, chosen by the first row with a
// set flag. It returns 0 whether or not a text was shown, so a caller cannot tell the cases apart
// by the result.
int ProcessHelpArg(void) {
  if (!bHelp && !bParseErr) return 0;
  struct Row {
    // Flags are held by address, so the static table is built once yet reads their values at the
    // time of the call. Slots a row leaves out are null.
    const int* flags[3];
    // The two lambdas in the table convert to this plain pointer only because they capture
    // nothing.
    void (*show)(void);
  };
  // Row order is priority. bSwitch and bGetSwitchInfo stand before the rows for setting the
  // address and the password, which are reached because the switch parser clears those two flags.
  // A new flag that can be set together with another must stand above it for its text to win.
  static const Row kRows[] = {
      {{&bHostInfo}, DisplaySysInfoUsage},
      {{&bHBAParams}, DisplayHBAParameterSettingsInfoUsage},
      {{&bHBAGenInfo}, DisplayHBAGeneralInfoUsage},
      {{&bHBATargetInfo}, DisplayTargetInfoUsage},
      {{&bHBALunInfo}, DisplayLunListInfoUsage},
      {{&bUpdateHBAParam}, DisplaySetHBAParametersUsage},
      {{&bUpdateOptionROM, &bSaveFlashToFile}, DisplayFirmwareUpdateUsage},
      {{&bUpdateRawNVRAM, &bSaveNVRAMToFile, &bLoadNVRAMTemplate}, DisplayNVRAMUpdateUsage},
      {{&bPersistentBinding}, DisplayTargetPersistentBindingUsage},
      {{&bSelectiveLUN}, DisplaySelectiveLunUsage},
      {{&bBootDeviceSelection}, DisplayBootDeviceSelectionUsage},
      {{&bAllInformation}, DisplayAllInformationUsage},
      {{&bAdapterLED}, DisplayFlashAdapterLEDUsage},
      {{&bLoopBackTest, &bReadWriteBufferTest}, DisplayDiagnosticsTestUsage},
      {{&bGetFeatures, &bSetFeatures}, DisplayFeaturesSettingsUsage},
      {{&bHBAStatistics}, DisplayHBAStatisticsUsage},
      {{&bLinkStatus}, DisplayLinkStatusUsage},
      {{&bTargetBeacon}, DisplayTargetBeaconUsage},
      {{&bProgramNVRAM}, DisplayProgramNVRAMUsage},
      {{&bGetTopology}, DisplayTopologyUsage},
      {{&bGetDMIGenInfo}, DisplayDMIUsage},
      {{&bSwitch}, DisplaySwitchUsage},
      {{&bGetSwitchInfo}, DisplaySwitchInfoUsage},
      {{&bSetSwitchIP}, DisplaySetSwitchIPUsage},
      {{&bSetSwitchPassword}, DisplaySetSwitchAdminPasswdUsage},
      {{&bSetHBAAlias}, DisplaySetHBAAliasUsage},
      {{&bSetHBAPortAlias}, DisplaySetHBAPortAliasUsage},
      {{&bTargetLinkSpeed}, DisplayTargetLinkSpeedUsage},
      {{&bGetExitCode}, DisplayGetExitCodeUsage},
      {{&bVirtualPortOption}, DisplayVirtualPortUsage},
      {{&bAlderDevice},
       [] {
         zvcli::banner();
         DisplayAlderUsage();
         DisplayAlderExtendedUsage();
       }},
      {{&bQoS}, DisplayQoSUsage},
      {{&bOptRomFwPreloadParams}, DisplayFirmwareTableUsage},
      {{&bSilent}, DisplayQuietModeUsage},
      {{&bUdevDeviceName}, DisplayPersistentLunUDevUsage},
      {{&bReadOnChipThermalTemp},
       [] {
         // 114 selects the text of -tr; every other operation under this flag gets that of -tm.
         if (g_CmdOperation == 114)
           DisplayHBAReadThermalTempUsage();
         else
           DisplayHBAThermalTemperatureMonitoringUsage();
       }},
      {{&bOptRomSerdesParams}, DisplayFirmwareSerdesTableCmdUsage},
      {{&bFirmwareOptionSFP}, DisplaySFPFirmwareUpdateUsage},
      {{&bEbbardCmdOp}, DisplayCNAUsage},
      {{&bCmdFile}, DisplayCmdFileUsage},
      {{&bPersonalityChange}, DisplayPersonalityChangeUsage},
      {{&bGetFwDump}, DisplayGetFirmwareDumpUsage},
      {{&bGetFCETrace}, DisplayGetFCTraceUsage},
      {{&bZMFGUpdate}, DisplayZMFGOEMModeUsage},
      {{&bFCPingTest}, DisplayDiagnosticsFCPingUsage},
      {{&bCTPingTest}, DisplayDiagnosticsCTPingUsage},
      {{&bCTFTRTest}, DisplayDiagnosticsCTFabricTracerouteUsage},
      {{&bGetMBIVesionInfo}, DisplayGetAdapterFlashRegionVersionUsage},
      {{&bCfgHostFEC}, DisplayAdapterHostFECSupportsUsage},
      {{&bBBCR}, DisplayAdapterBBCreditsUsage},
      {{&bSmartSAN}, DisplaySmartSANCmdLineUsage},
      {{&bPepCfg}, DisplayAdapterPEPBrdCfgUsage},
      {{&bDPort}, DisplayAdapterDPortUsage},
      {{&bEchoPingTest}, DisplayDiagnosticElsEchoPingUsage},
  };
  // The flags of a row are alternatives, so one that is not zero is enough. The null test has to
  // come first, because an unused slot cannot be dereferenced.
  for (const Row& row : kRows)
    for (const int* flag : row.flags)
      if (flag != nullptr && *flag != 0) {
        // Returning at once keeps the help to one text even when several flags are set.
        row.show();
        return 0;
      }
  // With no flag set there is no command to explain, so the general usage stands in.
  DisplayUsage();
  return 0;
}

}  // extern "C"
