#pragma once
// Reading the host configuration file back into import port records, the
// parameter sets that clone one record onto live ports, and the interactive
// import with its menu.
#include <cstdint>

#include "diag/hostcfg/hostcfg_tree.h"
#include "tcix/engine_abi.h"

inline constexpr int kImportMaxHbas = 32;
// TCPOptions: the port takes its IPv4 address by DHCP.
inline constexpr std::uint16_t kImportTcpDhcp = 0x0200;
// IPv6AddOptions: the port configures its IPv6 addresses itself.
inline constexpr std::uint16_t kImportIpv6AutoConfig = 0x0002;

struct hbaImportCursor_t;

// One named section of the file: where its leaves go and which section was
// current when it started.
struct hbaImportSection_t {
  int number;
  const char* name;
  void* base;
  int (*handler)(const char* name, hbaImportCursor_t* cursor, int event);
  hbaImportSection_t* enclosing;
  // The description its leaves are looked up in (set with the base).
  const tcixhost::Section* desc;
  // Entry sections: the slot array (ChapEntry) or table pointer (TargetEntry)
  // of the enclosing table that the index leaf picks from.
  void* slots;
};

inline constexpr int kImportSectionCount = 17;
inline constexpr int kImportValueMax = 1024;

struct hbaImportCursor_t {
  int state;      // 3 before Host, 0 reading, 1 an hba just ended, 2 Host ended
  int leafKind;   // -1 none, 0 number, 1 text, 2 byte array, 3 index
  int depth;
  int portCount;
  hbaEntry_t* current;
  hbaImportSection_t* section;
  void* leafDest;
  // Beyond the parse state proper: the leaf's description, its value as
  // gathered up to its end tag, and the list the records go to.
  const tcixhost::Element* leaf;
  char value[kImportValueMax];
  int valueLen;
  bool valueOverflow;
  bool inSecret;
  bool warnedFull;
  hbaEntry_t** list;
  // The first leaf whose value its field cannot hold whole: the file is
  // refused for it, at this line, with this reason; the parser supplies the
  // line.
  void* parser;
  int refusedLine;
  char refused[192];
};

// Network options of the network applier: IPv4 choice, IPv6 choice.
struct hbaImportNetOpts_t {
  int ipv4;
  int ipv6;
};

struct hbaImportParam_t {
  int index;
  const char* label;
  int (*apply)(hbaEntry_t* dst, hbaEntry_t* src, hbaImportNetOpts_t* opts);
  int chosen;
};

// What the target set did to a destination port: of the sets, it alone
// writes to the adapter as it applies, removing the port's old targets.
enum class hbaImportTargets { not_run, removed_old, failed };

// Runs the set at `index` of Parameters on the destination and notes what
// the target set did.
int hbaImport_applySet(int index, hbaEntry_t* dst, hbaEntry_t* src, hbaImportNetOpts_t* opts,
                       hbaImportTargets* targets);
// The port save of an import's destination; 0 or the save's result.
int hbaImport_saveDestination(const hbaEntry_t* dst);
// Runs the sets of Parameters chosen and among the `allowed` letters on the
// destination, in table order, and saves it after the CHAP table when a set
// up to it ran, then once more; the first failed set or save ends the
// destination's import with its result.
int hbaImport_applyChosenSets(hbaEntry_t* dst, hbaEntry_t* src, const char* allowed, hbaImportNetOpts_t* opts,
                              hbaImportTargets* targets);
// Tells the operator what an import of the port (numbered as its caller
// shows it) that ended with `result` left of its old targets on the adapter.
void hbaImport_noteTargets(int port, int result, hbaImportTargets targets);

extern "C" {

extern hbaImportSection_t SectionNames[kImportSectionCount + 1];
extern hbaImportParam_t Parameters[7];

int hbaImport_ImportHbaFromFile(hbaEntry_t** list, int* count, const char* path);
int hbaImport_ImportAndUserInput_GetCount(int* count, const char* path);
hbaEntry_t** hbaImport_freeHbas(hbaEntry_t** list);
void hbaImport_startElement(void* cursor, const char* name, const char** attributes);
void hbaImport_endElement(void* cursor, const char* name);
void hbaImport_charHandler(void* cursor, const char* text, int length);
int hbaImport_LinkToPreviousSection(int section, hbaImportCursor_t* cursor);
int hbaImport_getDataType(const char* name);

int hbaImport_HostHandler(const char* name, hbaImportCursor_t* cursor, int event);
int hbaImport_hbaHandler(const char* name, hbaImportCursor_t* cursor, int event);
int hbaImport_portHandler(const char* name, hbaImportCursor_t* cursor, int event);
int hbaImport_InitFWHandler(const char* name, hbaImportCursor_t* cursor, int event);
int hbaImport_DeviceInfoHandler(const char* name, hbaImportCursor_t* cursor, int event);
int hbaImport_iSNSConfigHandler(const char* name, hbaImportCursor_t* cursor, int event);
int hbaImport_PortalInfoHandler(const char* name, hbaImportCursor_t* cursor, int event);
int hbaImport_NodeInfoHandler(const char* name, hbaImportCursor_t* cursor, int event);
int hbaImport_NodeInfoISCSIHandler(const char* name, hbaImportCursor_t* cursor, int event);
int hbaImport_ChapTableHandler(const char* name, hbaImportCursor_t* cursor, int event);
int hbaImport_ChapEntryHandler(const char* name, hbaImportCursor_t* cursor, int event);
int hbaImport_BootcodeInfoHandler(const char* name, hbaImportCursor_t* cursor, int event);
int hbaImport_BootcodeDataHandler(const char* name, hbaImportCursor_t* cursor, int event);
int hbaImport_BootcodeDhcpDataHandler(const char* name, hbaImportCursor_t* cursor, int event);
int hbaImport_TgtTblHandler(const char* name, hbaImportCursor_t* cursor, int event);
int hbaImport_TargetEntryHandler(const char* name, hbaImportCursor_t* cursor, int event);
int hbaImport_DeviceEntryiSCSIHandler(const char* name, hbaImportCursor_t* cursor, int event);

// The appliers: destination port, source record, network options or none;
// 0, or for Target Settings 122 when the early write failed.
int hbaImport_setHbaLevelParams(hbaEntry_t* dst, hbaEntry_t* src, hbaImportNetOpts_t* opts);
int hbaImport_setNetworkSettings(hbaEntry_t* dst, hbaEntry_t* src, hbaImportNetOpts_t* opts);
int hbaImport_setiSCSIName(hbaEntry_t* dst, hbaEntry_t* src, hbaImportNetOpts_t* opts);
int hbaImport_setFirmwareSettings(hbaEntry_t* dst, hbaEntry_t* src, hbaImportNetOpts_t* opts);
int hbaImport_setChapTable(hbaEntry_t* dst, hbaEntry_t* src, hbaImportNetOpts_t* opts);
int hbaImport_setTargetSettings(hbaEntry_t* dst, hbaEntry_t* src, hbaImportNetOpts_t* opts);
int hbaImport_setBootSettings(hbaEntry_t* dst, hbaEntry_t* src, hbaImportNetOpts_t* opts);

int hbaImport_Menu(void);
int hbaImport_ExitMenu(void);
int hbaImport_ImportAndUserInput(void);
int hbaImport_userInputImport(hbaEntry_t** list, int count);
int get_hba_instances_for_ports(int* instances);
void nums_mod_as_index(int* values, int max);
int create_hba_list_based_on_user_input(const int* instances, int* out);

}  // extern "C"
