#pragma once
// The driver's persistent binding kept on its module's options line in the
// system's module configuration file ("zv2xopts=" and the items of the
// configuration text), the generic read and replacement of a module's
// options line, and the marker the per-module store leaves there when it
// takes over.
#include <cstdint>

#include "fcmodel/stores/conftext.h"

// Options lines are read and written in buffers of this many bytes.
#define ZV_OPT_LINE_SIZE 65536

extern "C" {

std::uint32_t zvapi_read_old_conf_file(const char* module, std::uint8_t* found);
std::uint32_t zvapi_update_old_conf_file(const char* module, std::uint16_t instance);
// buffer holds ZV_OPT_LINE_SIZE bytes.
std::uint32_t zvapi_get_drv_param_optline(std::uint16_t instance, char* buffer);
std::uint32_t zvapi_set_drv_param_optline(std::uint16_t instance, const char* line);
std::uint32_t zvapi_get_optline_from_old_file(std::uint16_t instance, char* buffer);
std::uint32_t zvapi_get_data_from_old_line(const char* line, FOPERSISTHBALIST* list);
// line holds ZV_OPT_LINE_SIZE bytes and is replaced by the rewritten line.
std::uint32_t zvapi_set_data_to_old_line(char* line, FOPERSISTHBALIST* list, int kind);
std::uint32_t zvapi_set_optline_to_old_file(std::uint16_t instance, const char* line);

// The persistent ports and targets of a module's binding line: parsed into
// the slots (0x20000075 when the module has no line), or one port or target
// deleted on every binding line of the module (0x20000064 when none was).
std::uint32_t zvapi_get_old_persist_dev_entry_list(const char* module, FOPERSISTHBALIST* list);
std::uint32_t zvapi_get_old_persist_tgt_entry_list(const char* module, FOPERSISTHBALIST* list);
std::uint32_t zvapi_del_old_persist_dev_entry(const char* module, FOPERSISTHBALIST* list, std::uint8_t* found,
                                              const std::uint8_t* portName);
std::uint32_t zvapi_del_old_persist_tgt_entry(const char* module, FOPERSISTHBALIST* list, std::uint8_t* found,
                                              const std::uint8_t* nodeName);

}  // extern "C"

namespace zvfcmodel::stores {

// "depmod -a" through the command runner; false when it did not succeed.
bool run_depmod();

// The module name of an instance record, when it may name files.
bool instance_module(std::uint16_t instance, char (&module)[16]);

// Deletions in parsed slots: the first slot with the port name, or every
// target and LUN entry with the node name (the slot of the last one in
// slot, when given). True when something was deleted.
bool delete_port(FOPERSISTHBALIST& list, const std::uint8_t* portName);
bool delete_target(FOPERSISTHBALIST& list, const std::uint8_t* nodeName, int* slot = nullptr);

}  // namespace zvfcmodel::stores
