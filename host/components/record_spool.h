// Records that their journal refused, kept as JSON files in a folder of the data folder
// until the next run adds them: one file per record, named so that they sort oldest first.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/runtime/storage/status.h"

namespace host {

class Host;

/// Keeps `record` in a new file of <data folder>/<folder>/ (written durably). The file's
/// path; fails with a French message when there is no data folder or the file cannot be written.
storage::Result<std::string> spool_record(const Host& host, const char* folder, const nlohmann::json& record);

/// The waiting files of <data folder>/<folder>/, oldest first.
std::vector<std::filesystem::path> spooled_files(const Host& host, const char* folder);

/// The record of a waiting file. A damaged file is set aside (renamed ".illisible", logged),
/// never dropped, and gives a null value; a file that cannot be read fails with its error.
storage::Result<nlohmann::json> read_spooled_record(Host& host, const std::filesystem::path& file);

/// Removes a file whose record reached its journal; a failure is logged (the journal's
/// own check keeps the record from being added twice).
void remove_spooled_record(Host& host, const std::filesystem::path& file);

/// Fills the date ("YYYY-MM-DD"), time ("HH:MM:SS", local) and user of a journal record where
/// they are empty, so that a spooled record keeps the moment it was made, not the moment it
/// reached its journal.
void stamp_record(Host& host, std::string& date, std::string& time, std::string& user);

/// Runs a journal write, turning the host's failure to open the database (a thrown host
/// exception) into its error.
storage::Status guarded_write(const std::function<storage::Status()>& write);

}  // namespace host
