// Preference files: the token reader and writers on arbitrary file contents.
// The first line of the input is the key, the rest the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/core.h"
#include "core/prefs.h"
#include "fuzz_support.h"

// Splits the input into a key and a file body, then reads and sets that key through the preference
// functions and again through the properties-file functions.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corefuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t nl = input.find('\n');
  // For "ab\ncd" the key is "ab" and the body "cd"; with no newline the whole input is the key and
  // the body is empty.
  std::string key = input.substr(0, nl == std::string::npos ? input.size() : nl);
  key = key.substr(0, key.find('\0'));
  std::string body = nl == std::string::npos ? std::string() : input.substr(nl + 1);

  std::string path = corefuzz::write_input("prefs", reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
  if (FILE* f = PrefOpenPreferenceFile(path.c_str())) {
    PrefGetProperty(f, key.c_str());
    char out[256];
    TCLIPrefGetProperty(f, key.c_str(), out);
    CheckFile(f, path.c_str(), 1);
    PrefSetProperty(f, key.c_str(), "v");
    PrefClosePreferenceFile(f);
  }
  TCLIPrefSetProperty(path.c_str(), key.c_str(), "w", 0);

  // A second file gives these calls the original body, whatever the writers above did to the
  // first.
  corefuzz::write_input("agent", reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
  // The properties calls below take no path, so the global file name is set first.
  std::snprintf(g_configurationFileName, sizeof g_configurationFileName, "%s", (corefuzz::scratch_dir() + "/agent").c_str());
  char value[256];
  CoreGetStringValueFromPropertiesFile(key.c_str(), value);
  CoreSetStringIntoPropertiesFile((key + "=x").c_str(), "note");
  return 0;
}
