#pragma once
// The information family: the second-pass branches of the information,
// report and alias commands, and the dispatch of the information, NVRAM and
// flash-image requests.
namespace zvcli {

struct CommandWord;

int parse_info_family(const CommandWord& command, bool* direct);
int dispatch_information(int order);

}  // namespace zvcli
