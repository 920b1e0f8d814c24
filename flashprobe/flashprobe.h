#pragma once
#include <cstdio>

// Option values as given on the command line; null when absent.
struct FlashprobeOptions {
  const char* szLibraryToLoad = nullptr;
  const char* szDiscoveryFile = nullptr;
  const char* szFlashDir = nullptr;
  const char* szFlashFile = nullptr;
  const char* szDiscoveryXML = nullptr;
  const char* szPCIBusId = nullptr;
  const char* szPCIDeviceId = nullptr;
  const char* szPCIFuncId = nullptr;
  const char* szForceFlash = nullptr;
  const char* szFileStruct = nullptr;
  const char* szErrorCode = nullptr;
};

enum class FlashprobeAction { None, Discovery, FullFlash, FileFlash, AdapterList, ErrorText };

FlashprobeOptions flashprobe_parse(int argc, char** argv);
FlashprobeAction flashprobe_choose(const FlashprobeOptions& o);
// Decimal text to int: leading digits only, anything unparsable is 0.
int flashprobe_number(const char* text);
bool flashprobe_force(const char* text);
// The whole program; output goes to out. Always returns 0.
int flashprobe_run(int argc, char** argv, std::FILE* out);

extern "C" char LogFile_1[256];
