/*
 * Keeps per-user records of $$.PREF whose CODE comes from preference_code. Reads turn NotFound
 * into an empty optional, and writes try an update before an insert, so callers need not know
 * whether the record already exists.
 */
#include "host/components/preferences.h"

#include "host/runtime/host.h"

namespace st = host::storage;

namespace host {

std::string preference_code(const Host& host, std::string_view name) { return host.user() + "|" + std::string(name); }

st::Result<std::optional<st::Record>> read_preference(Host& host, const std::string& code) {
  st::StoredTable table = host.data().table("$$", "PREF");
  auto found = table.read(code);
  if (found) return std::optional<st::Record>(std::move(found.value()));
  if (found.error().kind == st::ErrorKind::NotFound) return std::optional<st::Record>();
  return found.error();
}

st::Status write_preference(Host& host, const st::Record& record) {
  st::StoredTable table = host.data().table("$$", "PREF");
  st::Status status = table.update(record);
  // Only a NotFound from the update leads to an insert; any other update failure, Busy for
  // instance, is returned as it is.
  if (!status && status.error().kind == st::ErrorKind::NotFound) status = table.insert(record);
  return status;
}

st::Record new_preference(Host& host, const std::string& code) {
  st::Record record = host.data().table("$$", "PREF").new_record();
  (void)record.set("CODE", code);
  return record;
}

}  // namespace host
