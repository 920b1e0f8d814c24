#pragma once
// The line readers of the engine's preference and control files.
#include <cstddef>
#include <cstdio>
#include <string>

namespace zvcore {

// The next line of the file into buf: at most size - 1 characters, its line
// end included when it fits, always terminated. The rest of a longer line is
// read and dropped, so that its tail never reads as a line of its own (a
// commented-out setting coming back, a key matched in the middle of a
// value). False at the end of the file.
bool read_line(std::FILE* f, char* buf, std::size_t size);

// The next line whole, its line end included, however long and zero bytes
// and all: what a rewrite carries over. False at the end of the file.
bool read_whole_line(std::FILE* f, std::string& line);

}  // namespace zvcore
