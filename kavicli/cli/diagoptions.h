#pragma once
// The option parsers of the diagnostics, monitoring, EDC and BB-credit
// commands: each checks one (name, value) pair, writes its refusal into the
// message buffer it is given (256 bytes, the status text in the second pass)
// and sets bParseErr; the accepted value lands in the request state or in
// the option record of the command.
#include <cstdint>

struct UserEdcOptions;

extern "C" {

// 0 accepted; 2 a byte word that is not hexadecimal, 3 an eight-byte pattern
// that is not, 4 any other list that is not or that holds more than eight
// bytes; -1 a missing argument.
int ParseDataPattern(const char* pattern, char* message);
// 0 a test parameter; 1 an exclusion ("-exclude", "-ex"); 2 a destination
// ("-wwn", "--PortName", "-fcid", "--FCId"); otherwise the refusal's code.
int ParseDiagnosticsParameters(const char* name, const char* value, char* message);
// The same for the ELS echo test's options.
int ParseDiagnosticsElsEchoPingParameters(const char* name, const char* value, char* message);
// One echo destination: node name word, port-ID word, interval a, payload
// byte b, count c; the list's answer, or the refusal's code.
int AddDiagnosticsElsEchoPingDestination(const char* node, const char* portId, int a, int b, int c);
// 0 accepted, else 52.
int ParseHBAStatisticsParameters(const char* name, const char* value, char* message);
int ParseCNAStatisticsParameters(const char* name, const char* value, char* message);
int ParseHBAGetBoardTempParameters(const char* name, const char* value, char* message);

// The EDC request of the command line: "--devaddr", "--load", "--save",
// "--info". 0 or the refusal's code (status text written).
int parseUserEdcInputs(const char* option, const char* value);
void FreeUserEdcInputs(void);

// The BB_SC_N value of -bbcr: 0 when the value is a number from 1 to 15
// (recorded), else -1.
int CheckBBCRCmdInputs(const char* option, const char* value);
std::uint8_t GetBBCRSCNSetting(void);
// Forgets the recorded value once its request ran (or never will).
void FreeBBCRUserSettingsData(void);
extern std::uint8_t g_BBCRSCN;

}  // extern "C"

namespace zvcli {

// The record parseUserEdcInputs filled, or null.
UserEdcOptions* user_edc_inputs();

}  // namespace zvcli
