// The return-code file: long lines, separator runs, missing fields. The list
// it yields must stay one well-formed XML document.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "../../support/xml_document.h"
#include "core/prefs.h"
#include "core/print.h"
#include "xml/xml.h"

namespace {

// Built once per process in a fresh directory, so fuzzers running in parallel do not overwrite
// each other's file.
const std::string& scratch_file() {
  static const std::string path = [] {
    const char* root = std::getenv("ZV_SYSROOT");
    std::string base = root != nullptr && *root != '\0' ? root : "/tmp";
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    std::string templ = base + "/xmlfuzz-XXXXXX";
    // mkdtemp fills in the XXXXXX inside templ itself, so the path returned below has the real
    // name. A base that could not be created also aborts here.
    if (mkdtemp(templ.data()) == nullptr) std::abort();
    return templ + "/fctcli-exitcodes.txt";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Mode "wb" truncates, so no tail of a longer earlier input remains.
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
  XML_DisplayAppExitCodes(0);
  // Closing makes text and length final, so they are read only afterwards; the buffer outlives the
  // stream and must be freed.
  std::fclose(g_fp);
  g_fp = nullptr;

  zvfuzz::expect_one_document(std::string_view(text, length));
  std::free(text);
  return 0;
}
