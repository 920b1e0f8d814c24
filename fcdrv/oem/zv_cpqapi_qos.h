#pragma once
// The OEM API's port QoS and NPIV QoS handlers, reached through the table
// CPQFC_RegisterLibrary fills, and the checks of a caller's QoS record.
#include <cstdint>
#include <span>

#include "oem/zv_cpqapi.h"

extern "C" {

HBA_STATUS CPQFC_QosEnable(HBA_HANDLE handle);
HBA_STATUS CPQFC_QosDisable(HBA_HANDLE handle);
HBA_STATUS CPQFC_QosGetConfig(HBA_HANDLE handle, HBA_UINT32 qos_config_size, HP_QOS_CONFIG* qos_config);
HBA_STATUS CPQFC_QosSetConfig(HBA_HANDLE handle, HBA_UINT32 qos_config_size, HP_QOS_CONFIG* qos_config);
HBA_STATUS CPQFC_NpivQosCompRegister(HBA_HANDLE handle, HP_NPIV_QOS_PROP* npiv_qos_prop);
HBA_STATUS CPQFC_NpivQosGetCap(HBA_HANDLE handle, HP_NPIV_QOS_CAP* npiv_qos_cap);
HBA_STATUS CPQFC_NpivSetQos(HBA_HANDLE handle, HP_NPIV_QOS_PARAM* npiv_qos_param);
HBA_STATUS CPQFC_NpivGetQos(HBA_HANDLE handle, HP_NPIV_QOS_PARAM* npiv_qos_param);
HBA_STATUS CPQFC_NpivEnableQos(HBA_HANDLE handle);
HBA_STATUS CPQFC_NpivDisableQos(HBA_HANDLE handle);
HBA_STATUS CPQFC_NpivQosGetPerf(HBA_HANDLE handle, HP_NPIV_QOS_PERF* npiv_qos_perf);
HBA_STATUS CPQFC_NpivQosTuneSlo(HBA_HANDLE handle, HP_NPIV_QOS_PARAM* npiv_qos_param);
HBA_STATUS CPQFC_NpivQosGetList(HBA_HANDLE handle, HP_NPIV_QOS_LIST* npiv_qos_list);

}  // extern "C"

namespace zv::fcdrv {

// The checks of an OEM QoS record before anything reaches flash or the
// driver: a header that fits, no more than the driver takes, signature
// "HQOS", version 1, a checksum length within the record and a zero word
// sum over it. HBA_STATUS_OK, or HBA_STATUS_ERROR_ARG with *why the debug
// text.
HBA_STATUS check_oem_qos_record(std::span<const std::uint8_t> record, const char** why);

}  // namespace zv::fcdrv
