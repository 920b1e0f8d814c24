#pragma once
// Target persistent binding on the driver's persistent store: a port's
// stored bindings loaded into the binding table and reported, the edited
// table saved back through the discovered-target records, the command-line
// targets applied, and the bindings of one target, one port or every port
// removed. A saved change takes effect when the driver module is reloaded.
#include <cstdint>

#include "fcmodel/failover.h"

struct SDMDevice;
struct SDMTarget;
struct HBAParameters;

extern "C" {

// 0, 8, 114, 116; appends to the binding table.
int GetTargetItemBindingListfromHBA(SDMDevice* device, int byNames);
int DisplayTargetPersistBinding(SDMDevice* device);
int retrieveTargetPersistentDataSpecificHBA(SDMDevice* device);
int saveTargetData(SDMDevice* device, int unused);
// 0, 8, 110, 111, 114, 115, or -1 when the store was not written.
int saveTargetPersistentData(SDMDevice* device);
int checkForInvalidAndDuplicateID(SDMDevice* device);
int updateBindingEntriesFromCmdLine(SDMDevice* device, int byNames);
int UnbindSingleTarget(SDMDevice* device, const std::uint8_t* node);
int UnbindTargetByNodeName(SDMDevice* device, SDMTarget* unused);
int UnbindAllTargetsSpecificHBA(SDMDevice* device, int unused);
int UnbindAllTargetsAllHBAs(int unused);
// boot: the port's boot settings (selectable boot, primary port name and
// target id), as GetAdapterBootDeviceInfo fills them.
int UpdateBindingEntryWithBootSettings(SDMDevice* device, HBAParameters* boot);
int runDynamicUpdate(void);

// ---- the earlier save path, reached by no command or menu
int saveTargetDataOld(SDMDevice* device);
int updateTargetPersistentBindingList(SDMDevice* device);
int updateTargetPersistentList(SDMDevice* device);
int retrieveTargetPersistentDataSpecificHBAOld(SDMDevice* device);
int GetTargetPersistentData(SDMDevice* device);
int DeleteAllTargetPersistentBindingAllHBAs(void);
int removeAllTargetPersistentDataSpecificHBA(SDMDevice* device);
int UnbindAllTargetsSingleHBA(SDMDevice* device);
int unbindSpecificTargetPerHBA(SDMDevice* device, const std::uint8_t* node);
int removeTargetPersistentDataSpecificTarget3(SDMDevice* device, const std::uint8_t* node);

}  // extern "C"

namespace zvtargets {

// The walks over store buffers, apart so that crafted records can be handed
// to them. Stored bindings into the binding table (entry count clamped to the
// record): the number of items added.
int load_bindings(SDMDevice* device, const FOPORTSUMMARYLISTBUFFER& summary, int byNames);
// A LUN data list onto the discovered targets it names: their LUN bytes
// (with the kept-setting bit 0x40) and the valid-settings mark.
void merge_lun_data(SDMDevice* device, const FOLUNDATALIST& list);

}  // namespace zvtargets
