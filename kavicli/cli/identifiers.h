#pragma once
// The parsers that turn words of the command line into the identifiers of the
// request state (adapter ports, targets, LUNs) and that queue one binding,
// selective-LUN, boot-device, beacon, link-speed or device-name entry. Each
// writes g_statusMsg on failure and, where it says so, sets bParseErr; none
// prints except RetrieveTargetWWPN.
extern "C" {

// "ALL" (any case), a WWPN word of 16 or 23 characters, or an instance number;
// 0 when taken, else non-zero (bParseErr set; no text for an empty word).
int ParseHBAId(const char* word);
int RetrieveAdapterWWN(const char* word);
int RetrieveAdapterNumber(const char* word);

// A target WWPN (prints its own refusal), WWNN or port id; 0 or non-zero.
int RetrieveTargetWWPN(const char* word);
int RetrieveTargetWWNN(const char* word);
int RetrieveTargetPortId(const char* word);
// 16 or 23 characters: a WWPN; 6 or 8: a port id; empty: every target.
int ParseTargetId(const char* word);
// Empty: every LUN; else a LUN number.
int ParseLunId(const char* word);
int ParseTargetWWN(const char* node, const char* port);
int ParseTargetWWNAndLunId(const char* node, const char* port, const char* lun);

int ParsePBParameters(const char* node, const char* port, const char* portId, const char* targetId);
int ParseSelectiveLUNParameters(const char* node, const char* port, const char* lun, const char* state);
int ParseBootDeviceParameters(const char* node, const char* port, const char* target, const char* lun,
                              const char* type, int option);
int ParseTargetBeaconParameters(const char* port, const char* state, int count, int index, char* message,
                                int size);
int AddTargetToTargetCmdList(const char* port, const char* speed, int count, int index);
int ParseUDevParameters(const char* target, const char* lun, const char* name, int kind);
// 0 valid; -1 missing or empty; -2 longer than limit; -4 begins with "/";
// -6 a character other than a letter, a digit, "_", "@", "#" or "%".
int ValidateUdevLUNNames(const char* name, int limit);

}  // extern "C"

namespace zvcli {

// The highest adapter instance number a command line names.
inline constexpr int kMaxInstance = 128;
// The longest persistent LUN device name: UdevName keeps its terminator.
inline constexpr int kUdevNameMax = 79;

// The single-adapter form of an adapter word: a WWPN or an instance number;
// "all" is refused ("Please specify the HBA instance or WWPN number!", 130).
// 0 when taken, else the code (bParseErr set).
int parse_single_adapter(const char* word);

}  // namespace zvcli
