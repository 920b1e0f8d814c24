#pragma once
// The manufacturing mode's writers of configuration regions: the chip
// family selector, the four shapes every wrapper follows (one port by
// selector, one port of a family, every adapter by selector, every adapter
// of a family), and the board configuration, flash layout table and binary
// region requests built on them.
#include <cstdint>
#include <functional>
#include <vector>

struct SDMDevice;

namespace zvzmfg {

// The chip family selector the command line derives from its family flags.
enum Selector : int {
  kNoFamily = 0,
  kK7x = 2,
  kBirch = 3,
  kL8 = 5,  // admits no port
  kCedar = 6,
  kChip25 = 7,
  kChip25Tables = 8,  // chip 25 for the layout table and PEP board configuration only
};

// Whether a port of that chip type goes with the selector (8 is the
// caller's to admit: only its own wrappers take it).
bool admits(int selector, int chip);

// The input file's check: 0, or 1 / 13 with their messages.
int check_file(const char* path);

// The answer of an all-adapters request that wrote no port (no family
// chosen, or none of the family's ports in the system): "No compatible
// HBA(s) found in current system !" and 8.
int nothing_done();
// Whether the device list holds a physical port the selector admits.
bool any_admitted(int selector);
// A port a request of the family does not serve (a virtual port, no family
// selected, a port of another family): says why and answers failure.
int refuse_port(SDMDevice* port, int selector, int failure);

using PortWriter = int (*)(SDMDevice* port, const char* path);
using PortWrapper = int (*)(SDMDevice* port, const char* path, int selector);
using AllWrapper = int (*)(const char* path, int selector);

// One family's route in a dispatcher: the selectors it takes.
struct Route {
  int selectors[3];  // 0 ends the list
  PortWrapper port;
  AllWrapper all;
};

// A: one port, by selector; the family's port wrapper's result, or 1 / 13 /
// failure (no port, virtual port, a selector no route takes), each said.
int port_dispatch(SDMDevice* port, const char* path, int selector, int failure, const Route* routes, int count);
// B: one port of a family: the writer's status, or failure (no port,
// virtual port, selector or chip not the family's), each said.
int family_port(SDMDevice* port, const char* path, int selector, int failure, bool (*admitted)(int selector, int chip),
                PortWriter writer);
// C: every adapter, by selector: 8 without a port, the file check's
// failure, the family wrapper's result, nothing_done() for a selector no
// route takes.
int all_dispatch(const char* path, int selector, const Route* routes, int count);
// D: every adapter of a family, each multi-port adapter through one port;
// nothing_done() when no port was written.
struct AllRequest {
  int start;          // the result when nothing is written
  int failure;        // the result after one failure or more
  bool check_file;    // whether the file is checked again here
  bool (*admitted)(int selector, int chip);
  PortWrapper port;
  bool (*forgiven)(int result);  // a port result not counted as a failure; may be null
};
int family_all(const char* path, int selector, const AllRequest& request);

// Runs step with every flash region write withheld (answered as done,
// nothing sent to the driver) and the console's lines kept back: all of the
// step's checks run, nothing is written. Its lines are printed when it fails
// (they tell why) unless say_why is false, dropped when it would have
// succeeded. The step's result.
int rehearse(const std::function<int()>& step, bool say_why = true);

// A walk of one file over several adapters, judged whole before the first
// write: every port's command is rehearsed first, and a port that would fail
// writes no adapter at all; then each port is written in turn.
struct Walk {
  int ports = 0;           // the ports the walk goes through
  int refused = 0;         // of them, those whose rehearsal failed: nothing written
  int failed = 0;          // of them, those whose write failed
  int last = 0;            // the last command's result
  std::vector<int> done;   // the instances written whole, in order
};
// forgiven may be null: a result it answers true for is no failure.
Walk planned_walk(const std::vector<SDMDevice*>& ports, const std::function<int(SDMDevice*)>& command,
                  bool (*forgiven)(int result));
// Whether the walk ended whole.
inline bool whole(const Walk& w) { return w.refused == 0 && w.failed == 0; }
// The last line of a walk that did not end whole: how many adapters of how
// many were updated, and which. In XML, a walk refused before its first
// write leaves its refusal as the document's error.
void shortfall_line(const Walk& w);

}  // namespace zvzmfg

extern "C" {

// Board configuration (region 0x71): failure code 1801.
int ZMFGUpdateCNABoardConfigRegionFromFileToHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateCNABoardConfigRegionFromFileToK7XHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateCNABoardConfigRegionFromFileToBirchHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateCNABoardConfigRegionFromFileToCedarHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateCNABoardConfigRegionFromFileToAllHBAs(const char* path, int selector);
int ZMFGUpdateCNABoardConfigRegionFromFileToAllK7XHBAs(const char* path, int selector);
int ZMFGUpdateCNABoardConfigRegionFromFileToAllBirchHBAs(const char* path, int selector);
int ZMFGUpdateCNABoardConfigRegionFromFileToAllCedarHBAs(const char* path, int selector);

// Flash layout table (region 0x1C): 1805 for one port, 360 for all.
int UpdateBirchFlashLayoutTableFromDatFile(SDMDevice* port, const char* path);
int UpdateK7XFlashLayoutTableFromDatFile(SDMDevice* port, const char* path);
int ZMFGUpdateFlashLayOutTableFromFileToHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateFlashLayOutTableFromFileToK7XHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateFlashLayOutTableFromFileToBirchHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateFlashLayOutTableFromFileToCedarHBAPort(SDMDevice* port, const char* path, int selector);
int ZMFGUpdateFlashLayoutTableFromFileToAllHBAs(const char* path, int selector);
int ZMFGUpdateFlashLayoutTableFromFileToAllK7XHBAs(const char* path, int selector);
int ZMFGUpdateFlashLayoutTableFromFileToAllBirchHBAs(const char* path, int selector);
int ZMFGUpdateFlashLayoutTableFromFileToAllCedarHBAs(const char* path, int selector);

// A binary file over the start of one region (selectors 3 and 7). 0, or 1,
// 2, 6 (read short, or longer than the region), 13, 17, 36 (layout
// unreadable or listing no region), 37 (the region not in it), 38 (the
// region listed with an impossible size), 115, 121 (a port the selector does
// not admit), 286 (a virtual port), 360 (no port), 1202 (the region could
// not be read), or the region's failure code when writing it failed (1400
// for 0xB1, 1500 for 0xA3, 212 for 0xD2, 1202 any other); each refusal is
// said on the console.
int ZMFGUpdateFromBinaryFileToHBAPort(SDMDevice* port, const char* path, int region, int selector);
// Every admitted adapter once, each judged before the first is written: an
// adapter's refusal (37 the region not in its layout, 6 a file too long for
// it, 1202 its region unreadable, ...) writes no adapter and is the answer;
// the region's failure code when a write failed on one; else the last
// adapter's result.
int ZMFGUpdateFromBinaryFileToAllHBAs(const char* path, int region, int selector);

}  // extern "C"
