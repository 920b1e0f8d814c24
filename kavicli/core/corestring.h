#pragma once
// String helpers of the core: the right part of a text, and the adapter a
// settings key names by its node or port name.

extern "C" {

// A new string from CoreZMalloc; the caller frees it with CoreFree.
char* RightTrim(const char* text, int count);
int GetAdapterNumberFromWWNNString(const char* key);
int GetAdapterNumberFromWWPNString(const char* key);

}  // extern "C"
