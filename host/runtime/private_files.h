// The data folder holds the user's mail, journal and secrets: it and its files are the
// user's alone (folder 0700, database and log 0600), whatever the umask.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace host {

/// Creates `folder` (and its parents) when missing and makes it 0700; makes its database
/// (vntemail.sqlite, created empty when missing so that SQLite keeps its mode, and its -wal
/// and -shm files) 0600. Best effort: a folder or file that cannot be changed is left as it is.
void make_data_folder_private(const std::string& folder);

/// Opens `path` for appending, creating it 0600 (an existing file is made 0600 too);
/// nullptr when it cannot be opened.
std::FILE* open_private_log(const std::string& path);

/// What write_new_private_file did.
enum class NewFile { Written, Exists, Failed };

/// Creates `path`, which must not exist yet (never through a symbolic link), 0600, and writes
/// `bytes` whole. Exists when the name is taken (nothing touched); Failed with a French
/// `error` naming the file when it cannot be created or written whole (nothing left behind).
NewFile write_new_private_file(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace host
