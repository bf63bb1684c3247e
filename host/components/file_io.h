// Whole-file reading and atomic writing, for the components that need them.
#pragma once

#include <string>
#include <string_view>

namespace host {

/// Reads the whole file as text: UTF-8, or Windows-1252 when it is not valid UTF-8.
/// False (and a French message in `error`) when it cannot be read.
bool read_text_file(const std::string& path, std::string& content, std::string& error);

/// Writes `content` as the file's whole content through a temporary file of the
/// same folder renamed into place, so the file is either the old or the new one.
/// With `durable`, the data reach the disk before the rename.
bool write_file_atomically(const std::string& path, std::string_view content, bool durable, std::string& error);

}  // namespace host
