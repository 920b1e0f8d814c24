#pragma once
// The persistent binding and selective LUN reports of a port: which
// discovered targets are bound (by port name or by port ID) and which LUN
// numbers of a target are enabled. The first format lists only what is bound
// or enabled, the second every discovered target or LUN with "Yes" or "No".
#include <cstdint>

struct SDMDevice;
struct SDMTarget;
struct FOEXTERNALLUNDATAENTRY;
struct FOHBADATA;
struct FOLUNDATALIST;
struct FOPORTSUMMARYLISTBUFFER;

extern "C" {

// The bindings of device, or of every port when it is null. Always 0.
int XML_EmitTargetPersistBinding(SDMDevice* device, int complete, int hbaWrapper);
int XML_2_EmitTargetPersistBinding(SDMDevice* device, int complete, int hbaWrapper);
void XML_EmitJustOneHBATargetPersistBinding(SDMDevice* device, int hbaWrapper);
void XML_2_EmitJustOneHBATargetPersistBinding(SDMDevice* device, int hbaWrapper);
// The bindings the driver's stored target data holds, with their target ids.
void XML_3_EmitJustOneHBATargetPersistBinding(SDMDevice* device, int hbaWrapper);

// The enabled LUNs of every port (both null), of one port or of one target
// of a port; a target without a port is refused in the status block.
void XML_EmitSelectiveLuns(SDMDevice* device, SDMTarget* target, int complete, int hbaWrapper, int targetWrapper);
void XML_2_EmitSelectiveLuns(SDMDevice* device, SDMTarget* target, int complete, int hbaWrapper,
                             int targetWrapper);
void XML_EmitSelectiveLunsThisOneTarget(SDMDevice* device, SDMTarget* target);
void XML_2_EmitSelectiveLunsThisOneTarget(SDMDevice* device, SDMTarget* target, int targetWrapper);
// One LUN of a target's selective-LUN entry, enabled or not.
void XML_EmitSelectiveSingleLunInfo(SDMDevice* device, SDMTarget* target, FOEXTERNALLUNDATAENTRY* entry,
                                    std::uint16_t lun, int complete, int hbaWrapper, int targetWrapper, int status);
void XML_2_EmitSelectiveSingleLunInfo(SDMDevice* device, SDMTarget* target, FOEXTERNALLUNDATAENTRY* entry,
                                      std::uint16_t lun, int complete, int hbaWrapper, int targetWrapper,
                                      int status);
void XML_EmitUnSelectiveSingleLunInfo(SDMDevice* device, SDMTarget* target, FOEXTERNALLUNDATAENTRY* entry,
                                      std::uint16_t lun, int complete, int hbaWrapper, int targetWrapper,
                                      int status);
void XML_2_EmitUnSelectiveSingleLunInfo(SDMDevice* device, SDMTarget* target, FOEXTERNALLUNDATAENTRY* entry,
                                        std::uint16_t lun, int complete, int hbaWrapper, int targetWrapper,
                                        int status);

}  // extern "C"

namespace zvxml {

// One entry of a port's binding list as the reports read it.
struct BindingEntry {
  std::uint8_t node[8];
  std::uint8_t port[8];
  std::uint8_t port_id[3];
};

// What the binding reports use of the binding store: the one engine-wide
// binding list of a port (built, counted, searched by the binding mode's key,
// freed) and the driver's selective-LUN and stored target data. Tests put
// fakes in place.
struct BindingReportCalls {
  void (*free_list)();
  int (*build_list)(SDMDevice* device, int byPortName);
  int (*list_count)();
  // True and *entry filled when the list holds the target; names are
  // compared when byPortName is set, else the port ID.
  bool (*search_list)(const std::uint8_t* node, const std::uint8_t* port, const std::uint8_t* portId,
                      int byPortName, BindingEntry* entry);
  std::uint32_t (*get_lun_data)(std::uint32_t handle, std::uint16_t instance, FOHBADATA* hba, FOLUNDATALIST* list,
                                std::uint16_t persistent);
  std::uint32_t (*get_target_data)(std::uint32_t handle, std::uint16_t instance, FOHBADATA* hba,
                                   FOPORTSUMMARYLISTBUFFER* list,
                                   std::uint16_t persistent);
};

const BindingReportCalls& binding_report_calls();
// Installs a table (null puts the built-in one back); returns the previous.
BindingReportCalls set_binding_report_calls(const BindingReportCalls* calls);

}  // namespace zvxml
