#pragma once
// Flash-update windows of the online firmware update: one token file per
// adapter, named after its serial number, holding the window's expiry and
// the token. The files live in a directory only root may use; every access
// happens while the caller holds the database semaphore.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct zv_priv_db;

// How long a window stays open.
inline constexpr std::int64_t ZV_FUT_WINDOW_SECONDS = 900;
// The directory of the token files (under the system root in tests).
inline constexpr char ZV_FUT_DIR[] = "/var/lib/zvfu";
// Token file paths are built in a buffer this size; longer ones are cut.
inline constexpr std::size_t ZV_FUT_PATH_SIZE = 128;

// The internal calls; as in every yes/no test of the library, 0 means yes.
// 0 creates the file and stores the token; 1 when it cannot.
std::uint32_t zvfcapi_get_fut(zv_priv_db* pdb, std::int32_t* token);
// 0 when a window is open (a file whose expiry is still ahead), else 1.
std::uint32_t zvfcapi_is_fut_exist(zv_priv_db* pdb);
// 1 when a file exists and its expiry has not passed, else 0. The token is
// not compared.
std::uint32_t zvfcapi_is_fut_expired(zv_priv_db* pdb, std::int32_t token);
// Removes the file when its token matches: 0; 1 for another token or a
// failed removal; 0 when there is no file.
std::uint32_t zvfcapi_clear_fut(zv_priv_db* pdb, std::int32_t token);

// What zvfcapi_open_fut answers when a window is already open.
inline constexpr std::uint32_t ZV_FUT_WINDOW_OPEN = 2;
// Opens a window unless one is open: the check and the creation run under
// one hold of the database semaphore, so two processes starting at once
// cannot both find none. 0 opened (the token stored), ZV_FUT_WINDOW_OPEN,
// or 1 when the file cannot be created or the semaphore cannot be had.
std::uint32_t zvfcapi_open_fut(zv_priv_db* pdb, std::int32_t* token);

namespace zv::fcdrv {

// Runs in zvfcapi_open_fut after the check found no window and before the
// file is created, so a test can bring in a competing start there. Returns
// the previous hook; nullptr: none.
using FutOpenHook = void (*)();
FutOpenHook set_fut_open_hook(FutOpenHook hook);

// What a token file holds. An expiry that does not parse reads as 0; a token
// that does not parse matches none.
struct TokenFile {
  std::uint64_t expiry = 0;
  std::optional<std::int32_t> token;
};

// The two lines: expiry and token in decimal, each ended by a line feed.
std::string format_token_file(std::uint64_t expiry, std::int32_t token);
// Reads the lines as a 256-byte line buffer would.
TokenFile parse_token_file(std::string_view content);

// The file's built-in path for an adapter serial number: the number reduced
// to letters, digits, '.', '_' and '-' ("unknown" when nothing is left),
// cut to ZV_FUT_PATH_SIZE - 1 characters.
std::string token_file_path(const char* serial, std::size_t serial_field);

// The operations on one adapter's file, by its built-in path; now is the
// wall clock in seconds.
std::uint32_t fut_create(const std::string& path, std::int64_t now, std::int32_t pid, std::int32_t& token);
std::uint32_t fut_exist(const std::string& path, std::int64_t now);
std::uint32_t fut_unexpired(const std::string& path, std::int64_t now);
std::uint32_t fut_clear(const std::string& path, std::int32_t token);

}  // namespace zv::fcdrv
