// Content types of attached and embedded files, chosen by file extension.
#pragma once

#include <string>
#include <string_view>

namespace vnt::mail {

/// "type/subtype" for a file name's extension (case-insensitive);
/// "application/octet-stream" when the extension is unknown or absent.
std::string content_type_for(std::string_view file_name);

}  // namespace vnt::mail
