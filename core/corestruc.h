#pragma once
// Core allocator: blocks from CoreMalloc and CoreZMalloc go back through
// CoreFree. (The chip and host identification of this unit comes with the
// device records.)

extern "C" {

void* CoreMalloc(int size);
void* CoreZMalloc(int size);
void CoreFree(void* block);

}  // extern "C"
