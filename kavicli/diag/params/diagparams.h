#pragma once
// The options of the engine's diagnostic tests, kept as texts in two
// six-row tables (the general one and the ELS echo one), their checks, the
// request record every test receives, the settings banners and the random
// data pattern.
#include <cstddef>
#include <cstdint>

struct SDMDevice;

// Test codes of the operations below.
inline constexpr unsigned kDiagLoopback = 0;
inline constexpr unsigned kDiagRWBuffer = 1;
inline constexpr unsigned kDiagFCPing = 2;
inline constexpr unsigned kDiagCTPing = 3;
inline constexpr unsigned kDiagCTFTR = 4;
inline constexpr unsigned kDiagMaxBiDi = 5;
inline constexpr unsigned kDiagElsEcho = 6;

// Rows of UserDiagnosticsParam.
inline constexpr int kRowPattern = 0;
inline constexpr int kRowSize = 1;
inline constexpr int kRowCount = 2;
inline constexpr int kRowIncrement = 3;
inline constexpr int kRowOnError = 4;
inline constexpr int kRowLoopbackType = 5;

// The largest data size any test takes.
inline constexpr int kDiagMaxDataSize = 2097512;

#pragma pack(push, 1)

// One option: texts only, each NUL-terminated.
typedef struct UserDiagParamEntry {
  char alias[3];
  char name[20];
  char value[20];
} UserDiagParamEntry;

// The request of one test run. It crosses the unified API unchanged, so the
// layout is the host's.
typedef struct DiagTestParams {
  std::uint32_t Instance;
  std::int32_t TestCount;  // 0: continuous
  std::uint32_t ContinuousMode;
  std::uint32_t OnErrorPolicy;  // 0 ignore, 1 stop, 2 loop
  std::uint32_t Reserved1;
  std::int32_t TestIncrement;
  std::int32_t PatternKind;  // 0 random, 1 CRPAT, 2 CJTPAT, 3 CSPAT, 4 user, 5 one byte
  std::uint32_t LoopbackType;
  std::int32_t DataSize;
  std::uint16_t DataIntegrityCheck;
  std::uint16_t Reserved2;
  std::uint8_t DataPattern[8];
  std::uint8_t ExcludedPortsMark;    // 'D' when ExcludedPortIDs holds a list
  std::uint8_t ExcludedPortIDs[60];  // up to 20 port IDs, ended by 00 00 00
  std::uint8_t Reserved3[3];
  std::uint8_t DestinationWWPN[8];
  std::uint8_t DestinationPortID[3];
  std::uint8_t PointToPoint;
  std::uint8_t Reserved4[20];
} DiagTestParams;

#pragma pack(pop)

static_assert(sizeof(UserDiagParamEntry) == 43, "UserDiagParamEntry");
static_assert(offsetof(UserDiagParamEntry, name) == 3 && offsetof(UserDiagParamEntry, value) == 23);
static_assert(sizeof(DiagTestParams) == 144, "DiagTestParams");
static_assert(offsetof(DiagTestParams, TestIncrement) == 20 && offsetof(DiagTestParams, DataSize) == 32);
static_assert(offsetof(DiagTestParams, DataIntegrityCheck) == 36 && offsetof(DiagTestParams, DataPattern) == 40);
static_assert(offsetof(DiagTestParams, ExcludedPortsMark) == 48 && offsetof(DiagTestParams, ExcludedPortIDs) == 49);
static_assert(offsetof(DiagTestParams, DestinationWWPN) == 112 && offsetof(DiagTestParams, DestinationPortID) == 120);
static_assert(offsetof(DiagTestParams, PointToPoint) == 123 && offsetof(DiagTestParams, Reserved4) == 124);

extern "C" {

extern UserDiagParamEntry UserDiagnosticsParam[6];
extern UserDiagParamEntry UserDiagnosticsElsEchoParam[6];
// The user's own 8-byte data pattern (bCustomPattern says it is in force).
extern unsigned char CustomizedDataPattern[8];
// Each run draws a new random pattern while this is set.
extern int g_bGenerateRandom;

void InitializeUserDiagnosticsTable(unsigned code);
void AddUserDiagnosticsData(const char* name, const char* value);
int ValidateDiagnosticsParamName(const char* name);
int GetUserDiagParamValue(const char* name);
// The output holds at least 20 bytes.
int GetUserDiagParamValueStr(const char* alias, char* output);
int CompareUserDiagParamValue(const char* countName, const char* incrementName);
// The reason of a refusal goes into message, cut to the length of the text
// the buffer held on entry.
int ValidateDiagnosticsParamValue(int kind, int value, char* message, unsigned testCode);
void CopyUserDiagnosticsDataToDiagTable(SDMDevice* device, DiagTestParams* params, unsigned testCode);
void PrintUserDiagnosticsData(void);
void PrintDiagnosticsDataParams(SDMDevice* device, DiagTestParams* params, unsigned testCode);
void PrintCurrDiagnosticsParams(SDMDevice* device, DiagTestParams* params, unsigned testCode);
int DisplayDiagnosticSettings(SDMDevice* device, unsigned testCode);
void GenerateRandomPattern(std::uint32_t output[8]);
int GenerateIndex(void);

}  // extern "C"
