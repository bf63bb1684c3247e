// Component "SYSDROIT": the current user's rights, one record of $$.SYSDROIT per user,
// domain and right code (CODE = user "|" domain "|" right), the granted letters in DROITS.
#include "host/components/install.h"
#include "host/runtime/host.h"

namespace host {
namespace {

constexpr int kNoRights = 1;  // no record for this user, domain and right

}  // namespace

void install_sysdroit(Host& host) {
  // LECTURE_DROITS_COURANTS_CODES(domain, right): I_SYSDROIT holds the record, or is
  // emptied with code 1 so that no other user's rights can be read as these.
  host.components().add("SYSDROIT", "LECTURE_DROITS_COURANTS_CODES", [](ComponentCall& c) {
    InterfaceRecord& into = c.interface();
    into.record.clear();
    if (c.text(0).empty() || c.text(1).empty()) return kNoRights;
    std::string code = c.host.user() + "|" + c.text(0) + "|" + c.text(1);
    storage::StoredTable table = c.host.data().table("$$", "SYSDROIT");
    storage::Status status = table.read(code, into.record);
    if (status) return 0;
    into.record.clear();
    if (status.error().kind == storage::ErrorKind::NotFound) return kNoRights;
    return report_storage_error(status.error());
  });
}

}  // namespace host
