// FCoE engine log data as the engine hands it over, against a log table row
// whose count and size come from the input too: the log report must read
// nothing past the data and stay one well-formed XML document.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../../support/xml_document.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "fcoe/alder.h"
#include "xml/fcoereports.h"
#include "xml/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 20) return 0;
  // The row: count, size and name; the rest is the log data, copied so the
  // sanitizer sees its true end.
  AlderLogTableEntry row{};
  row.LogId = 8;
  std::int16_t count = 0;
  std::int16_t entry = 0;
  std::memcpy(&count, data, 2);
  std::memcpy(&entry, data + 2, 2);
  row.NumberOfEntries = count;
  row.EntrySize = entry;
  std::memcpy(row.LogName, data + 4, sizeof row.LogName - 1);
  const std::vector<std::uint8_t> log(data + 20, data + size);
  g_AlderLogTableList = &row;
  static SDMDevice port{};

  char* text = nullptr;
  std::size_t length = 0;
  g_fp = open_memstream(&text, &length);
  if (g_fp == nullptr) return 0;
  bSilent = 0;
  bSysLog = 0;
  XML_EmitPrintSpecificLogData(&port, log.data(), static_cast<int>(log.size()), 8, 1, 1);
  std::fclose(g_fp);
  g_fp = nullptr;
  g_AlderLogTableList = nullptr;

  zvfuzz::expect_one_document(std::string_view(text, length));
  std::free(text);
  return 0;
}
