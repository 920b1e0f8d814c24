// The exit-codes file: any bytes listed as text (long lines, separator runs,
// missing fields), and any line split on its own.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "cli/request.h"
#include "core/prefs.h"
#include "core/print.h"
#include "menus/version.h"

namespace {

const std::string& scratch_file() {
  static const std::string path = [] {
    const char* root = std::getenv("ZV_SYSROOT");
    std::string base = root != nullptr && *root != '\0' ? root : "/tmp";
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    std::string templ = base + "/menufuzz-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) std::abort();
    return templ + "/fctcli-exitcodes.txt";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One line of the file as the reader hands it over: at most 255 characters.
  char line[256];
  const std::size_t n = size < 255 ? size : 255;
  std::memcpy(line, data, n);
  line[n] = '\0';
  long code = 0;
  char name[zvmenus::kExitCodeText];
  char description[zvmenus::kExitCodeText];
  if (zvmenus::split_exit_code_line(line, &code, name, description) &&
      (strnlen(name, sizeof name) == sizeof name || strnlen(description, sizeof description) == sizeof description))
    std::abort();

  std::FILE* f = std::fopen(scratch_file().c_str(), "wb");
  if (f == nullptr) return 0;
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::snprintf(g_TCLIExitCodesFileName, sizeof g_TCLIExitCodesFileName, "%s", scratch_file().c_str());
  char* text = nullptr;
  std::size_t length = 0;
  g_fp = open_memstream(&text, &length);
  if (g_fp == nullptr) return 0;
  bSilent = 0;
  bSysLog = 0;
  bMenu = 0;
  bXmlOutPut = 0;
  DisplayAppExitCodes();
  std::fclose(g_fp);
  g_fp = nullptr;
  std::free(text);
  return 0;
}
