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

}  // extern "C"

namespace zvfcmodel::stores {

// "depmod -a" through the command runner; false when it did not succeed.
bool run_depmod();

// The module name of an instance record, when it may name files.
bool instance_module(std::uint16_t instance, char (&module)[16]);

}  // namespace zvfcmodel::stores
