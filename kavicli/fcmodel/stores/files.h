#pragma once
// How the driver configuration stores change a file: never in place, so a
// failed step leaves the old file whole and a link planted next to it
// redirects nothing.
#include <optional>
#include <string>

namespace zvfcmodel::stores {

// The whole content of a file, or nothing when it cannot be opened or read.
// Reads at most limit bytes; a longer file counts as unreadable.
std::optional<std::string> read_whole_file(const std::string& path, std::size_t limit);

// Writes content to a temporary file created exclusively in path's own
// directory (mode 0644, synced) and renames it over path. With a backup
// suffix, an existing path's content is first kept as path + suffix the same
// way. False when any step failed; path is then unchanged.
bool replace_file(const std::string& path, const std::string& content, const char* backup_suffix = nullptr);

// Renames path + suffix back over path; without that copy, path is removed
// (there was no file before). False when neither could be done.
bool restore_backup(const std::string& path, const char* suffix);

}  // namespace zvfcmodel::stores
