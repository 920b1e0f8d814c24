#pragma once
// Small helpers every layer of the library uses: the debug-line shorthands
// and ownership of what malloc gave.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

struct zv_priv_db;

namespace zv::fcdrv {

// A debug line "func: text number" at mask (radix 0: no number), for code
// that names no port.
void trace(std::uint32_t mask, const char* func, const char* text, std::uint64_t number = 0,
           std::uint8_t radix = 0);

// A debug line "func(handle)text number" at mask (radix 0: no number): the
// shape of every line that names the caller's handle.
void trace_handle(std::uint32_t mask, const char* func, std::uint32_t handle, const char* text,
                  std::uint64_t number = 0, std::uint8_t radix = 0);
// The same with the handle of a port record (0 without one).
void trace_port(std::uint32_t mask, const char* func, const zv_priv_db* pdb, const char* text,
                std::uint64_t number = 0, std::uint8_t radix = 0);

// Frees what malloc gave.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// size zeroed bytes held as a T, or empty when the memory is not there.
template <typename T>
std::unique_ptr<T, FreeDeleter> zeroed(std::size_t size = sizeof(T)) {
  return std::unique_ptr<T, FreeDeleter>(static_cast<T*>(std::calloc(1, size)));
}

}  // namespace zv::fcdrv
