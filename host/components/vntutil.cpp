// Component "VNTUTIL": the current user's named preferences ("HEB_FAC", "HEB_FAC_LOGO"),
// kept in $$.PREF under CODE = user "|" name, the value in INF1.
#include "host/components/install.h"
#include "host/components/preferences.h"
#include "host/runtime/host.h"

namespace host {
namespace {

constexpr int kNoName = 2;  // the preference's name is missing

bool check_name(ComponentCall& c, const std::string& name) {
  if (!name.empty() && name.find('|') == std::string::npos) return true;
  c.host.log("erreur", "Nom de préférence invalide : \"" + name + "\"", "VNTUTIL");
  return false;
}

}  // namespace

void install_vntutil(Host& host) {
  // LIT_PREF("", name, result out): a preference never set reads as "" with code 0.
  host.components().add("VNTUTIL", "LIT_PREF", [](ComponentCall& c) {
    c.set_text(2, "");
    std::string name = c.text(1);
    if (!check_name(c, name)) return kNoName;
    auto found = read_preference(c.host, preference_code(c.host, name));
    if (!found) return report_storage_error(found.error());
    if (found->has_value()) c.set_text(2, (*found)->get("INF1"));
    return 0;
  });
  // ECRIT_PREF("", name, value): stores the value; the record's other fields are kept.
  host.components().add("VNTUTIL", "ECRIT_PREF", [](ComponentCall& c) {
    std::string name = c.text(1);
    if (!check_name(c, name)) return kNoName;
    std::string code = preference_code(c.host, name);
    auto found = read_preference(c.host, code);
    if (!found) return report_storage_error(found.error());
    storage::Record record = found->has_value() ? std::move(**found) : new_preference(c.host, code);
    (void)record.set("INF1", c.text(2));
    storage::Status status = write_preference(c.host, record);
    return status ? 0 : report_storage_error(status.error());
  });
}

}  // namespace host
