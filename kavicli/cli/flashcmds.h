#pragma once
// The parameter, flash and manufacturing families: the second-pass branches
// of -n -r -gnvl -pn -fg -fs (paramcmds), -b -u -sp -pcl -mbiv -fwdump
// -trace -sd (flashcmds) and -zmfgoem (mfgcmds), and the dispatch of the
// flash-region, version and manufacturing requests (flashdispatch).
namespace zvcli {

struct CommandWord;

int parse_parameter_family(const CommandWord& command, bool* direct);
int parse_flash_family(const CommandWord& command, bool* direct);
int parse_manufacture_family(const CommandWord& command, bool* direct);
int dispatch_flash_region(int order);

// The manufacturing family code of the first pass's chip switches: 3 Birch,
// 2 K7X, 5 T6, 6 Cedar, 7 Dorrit (the first set, in that order), else 0.
int manufacturing_family();

}  // namespace zvcli
