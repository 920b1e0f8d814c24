#pragma once
// The allocator behind the buffers the Fibre Channel layer hands the host
// (dumps, trace, preload version text): the core allocator, since the host
// releases them with ZUAPI_FreeMem. Tests put another in place to make an
// allocation fail.

namespace fc_ops {

using Allocator = void* (*)(int size);
// Returns the previous allocator; null puts the core allocator back.
Allocator set_allocator(Allocator allocator);

}  // namespace fc_ops
