#pragma once
// The command families: the 55 command words of the second pass with the
// flag each sets first and the family whose unit parses its arguments, and
// the 66 request flags the dispatcher tests, in their order, with the family
// whose unit carries the request out. A family's units fill its rows of the
// family table.
namespace zvcli {

enum class ParseFamily {
  Info,         // -g -c -i -t -l -z -v -ei -dm -ha -pa -q
  Parameters,   // -n -r -gnvl -pn -fg -fs
  Flash,        // -b -u -sp -pcl -mbiv -fwdump -trace -sd
  Manufacture,  // -zmfgoem
  Binding,      // -p -m -e -pl
  Diagnostics,  // -kl -kr -fcp -ctp -ftr -fcep -gs -ls -a -tb -tr -tm
  PortFeature,  // -fec -bbcr -ss -dport -sfp
  Converged,    // -fcoe -cna -pc
  Fabric,       // -vp -qos -sw -tp
  Count
};

enum class DispatchFamily {
  Information,  // information, NVRAM and flash-image requests
  Binding,      // binding, LUN, boot and port-setting requests
  Diagnostics,  // diagnostics, statistics and port-feature requests
  Fabric,       // fabric, switch, virtual-port and exit-code requests
  Converged,    // converged-adapter, FCoE-engine and personality requests
  FlashRegion,  // flash-region, version and manufacturing requests
  Count
};

struct CommandWord {
  // The word with its leading "-"; each is also accepted with "/".
  const char* word;
  // A second spelling, or null.
  const char* alias;
  // Whether the second spelling also has a "/" form.
  bool alias_slash;
  // The command flag, set first by the command's branch.
  int* flag;
  ParseFamily family;
};

inline constexpr int kCommandWords = 55;
// In the order the second pass compares them.
extern const CommandWord kCommands[kCommandWords];

struct RequestFlag {
  int* flag;
  // Taken only when it holds exactly 1 (else when non-zero).
  bool exactly_one;
  DispatchFamily family;
  const char* command;
};

inline constexpr int kRequestFlags = 66;
// In the order the dispatcher tests them.
extern const RequestFlag kRequests[kRequestFlags];

// A branch of the second pass: reads the command's arguments from the
// argument list and returns the pass's result code. A branch that returns
// at once sets *direct: the pass then prints nothing, even with a parse error
// pending; otherwise the pass prints the pending status text at its end.
using ParseBranch = int (*)(const CommandWord& command, bool* direct);
// A family of the dispatcher: carries out the request of row order (an index
// of kRequests) and returns the exit code.
using DispatchBranch = int (*)(int order);

struct FamilyRoutines {
  ParseBranch parse[static_cast<int>(ParseFamily::Count)];
  DispatchBranch dispatch[static_cast<int>(DispatchFamily::Count)];
};

const FamilyRoutines& family_routines();
// Installs a table (null puts the built-in one back); returns the previous.
FamilyRoutines set_family_routines(const FamilyRoutines* routines);

}  // namespace zvcli
