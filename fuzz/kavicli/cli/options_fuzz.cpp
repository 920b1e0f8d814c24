// The option parsers of the diagnostics, EDC, switch and QoS commands on
// words of the input: the data pattern (its byte count against the eight
// bytes of the pattern), the EDC device address (eight characters, "x"
// dropped, hexadecimal), the switch fields (bounded copies) and one QoS group
// per "--vp" (float values, unit words, group boundaries). The input is split
// at NUL bytes into words.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/diagoptions.h"
#include "cli/request.h"
#include "cli/switchinputs.h"
#include "fabric/vfabric.h"
#include "fuzz_cli.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  clifuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words;
  std::string current;
  for (std::size_t i = 0; i < size && words.size() < 64; ++i) {
    if (data[i] == '\0') {
      words.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  words.push_back(current);
  const char* w0 = words[0].c_str();
  const char* w1 = words.size() > 1 ? words[1].c_str() : "";
  InitializeParameters();
  char message[ZV_STATUS_MSG_SIZE];
  ParseDataPattern(w0, message);
  ParseDiagnosticsParameters("DP", w0, message);
  parseUserEdcInputs("--devaddr", w0);
  parseUserEdcInputs("--info", w1);
  FreeUserEdcInputs();
  CheckBBCRCmdInputs("--enable", w0);
  ParseSwitchCommonInputs("-netmask", w0, message);
  ParseSwitchCommonInputs("-p", w1, message);
  ParseSwitchCommonInputs(w0, w1, message);
  if (words.size() >= 4) ParseVSANQoSParameters(w0, w1, words[2].c_str(), words[3].c_str());

  // The words as an argument list: every "--vp" starts a group.
  std::vector<char*> list;
  for (std::string& w : words) list.push_back(w.data());
  for (std::size_t i = 0; i < list.size() && i < ZV_ARGUMENT_SLOTS; ++i) argumentList[i] = list[i];
  argumentCount = static_cast<std::uint16_t>(list.size() < ZV_ARGUMENT_SLOTS ? list.size() : ZV_ARGUMENT_SLOTS);
  for (int i = 0; i < argumentCount; ++i)
    if (words[i] == "--vp") ParsevPortQoSParameters(i);
  for (int i = 0; i < argumentCount; ++i) argumentList[i] = nullptr;
  argumentCount = 0;
  FreeParsingvPortList();
  FreeParsingvSANList();
  zvcli::free_switch_command_info();
  return 0;
}
