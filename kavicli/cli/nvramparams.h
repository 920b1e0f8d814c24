#pragma once
// The word-pair parsers of the HBA parameter, driver setting and NOVRAM
// programming commands, and the user's HBA parameter table they fill
// (User_NVRam_Entry, fcmodel/engine/drivertests.h). Refusals write
// g_statusMsg and set bParseErr; printing is the second pass's.
extern "C" {

// Every row back to "not given".
void InitializeParamTable(void);
// Stores value in every row whose name or alias is name (any case).
void AddUserNVRAMConfig(const char* name, int value);
// The value of the first row named so, or -1.
int RetrieveValueFromUserNVRAMConfig(const char* name);
// The row index 0 to 29 of a name or alias; -1 otherwise (also for the two
// rows the driver cannot set).
int ValidateParamName(const char* word);
// 0 when the row accepts value, else -1 with the row's refusal text.
int ValidateParamValue(int index, unsigned int value);
// One (name, value) pair: 0 accepted, -1 refused. "Enable"/"Disable" in
// value are rewritten in place as "1"/"0" for the on/off rows.
int ParseNVRAMParameter(const char* name, char* value);
// One driver setting pair: 0 accepted, -1 refused.
int ParseFeatureParameter(const char* name, char* value);
// 0 SerialNo/SN, 1 MultiPort/MP, 2 anything else.
int validateNOVRAMProgramParam(const char* word);
// One NOVRAM pair: 0 stored; 80 serial number, 85 word or value, 136 name.
int parseNOVRAMProgramOption(const char* name, const char* value);

}  // extern "C"

namespace zvcli {

// The longest name or value word of a NOVRAM pair.
inline constexpr int kNovramWordMax = 32;

}  // namespace zvcli
