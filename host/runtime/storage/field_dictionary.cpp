/*
 * Keeps "@@"."$CHP$" matching the catalog by building the wanted entries from the catalog and
 * reading the present ones through a cursor, both as maps keyed by CODE. The in-step check
 * compares the two whole maps. Sync writes only the entries that differ or are missing, then
 * removes the records whose CODE no longer names a field.
 */
#include "host/runtime/storage/field_dictionary.h"

#include <map>
#include <string>

#include "host/runtime/storage/values.h"

namespace host::storage {

namespace {

struct Entry {
  std::string codec;
  std::string lien;
  std::string numal;
  std::string libel;
  bool operator==(const Entry&) const = default;
};

using Entries = std::map<std::string, Entry>;  // by CODE

Entries wanted_entries(const Catalog& catalog) {
  Entries wanted;
  for (const auto& table : catalog.tables()) {
    for (std::size_t i = 0; i < table->fields.size(); ++i) {
      const FieldDef& field = table->fields[i];
      // NUMAL is the field's 1-based rank: the third field (i = 2) gets canonical_integer(3).
      wanted[qualified_name(*table) + "." + field.name] =
          Entry{field.name, field.link, canonical_integer(static_cast<std::int64_t>(i + 1)), field.label};
    }
  }
  return wanted;
}

Result<Entries> present_entries(StoredTable& dictionary) {
  Entries present;
  auto cursor = dictionary.select();
  if (!cursor) return cursor.error();
  for (;;) {
    auto more = cursor->next();
    if (!more) return more.error();
    // The end of the walk is the only way out of the loop without an error.
    if (!*more) return present;
    const Record& record = cursor->record();
    // Values are compared as stored strings, so any difference in one column makes the whole entry
    // count as changed.
    present[record.get("CODE")] =
        Entry{record.get("CODEC"), record.get("LIEN"), record.get("NUMAL"), record.get("LIBEL")};
  }
}

}  // namespace

Result<bool> field_dictionary_in_step(StoredTable& dictionary, const Catalog& catalog) {
  auto present = present_entries(dictionary);
  if (!present) return present.error();
  // Comparing whole maps also catches records that are present but no longer wanted.
  return *present == wanted_entries(catalog);
}

Status sync_field_dictionary(StoredTable& dictionary, const Catalog& catalog) {
  Entries wanted = wanted_entries(catalog);
  auto found = present_entries(dictionary);
  if (!found) return found.error();
  const Entries& present = *found;

  Record record = dictionary.new_record();
  for (const auto& [code, entry] : wanted) {
    auto it = present.find(code);
    if (it != present.end() && it->second == entry) continue;
    // One record is reused for every entry; clearing it keeps fields from the previous entry from
    // leaking into this one.
    record.clear();
    for (Status status : {record.set("CODE", code), record.set("CODEC", entry.codec), record.set("LIEN", entry.lien),
                          record.set("NUMAL", entry.numal), record.set("LIBEL", entry.libel)}) {
      if (!status) return status;
    }
    // A CODE already present is updated in place; only a new CODE is inserted.
    Status written = it == present.end() ? dictionary.insert(record) : dictionary.update(record);
    if (!written) return written;
  }
  // Stale records are removed only after every wanted entry has been written; the first failure
  // stops the sync.
  for (const auto& [code, entry] : present) {
    if (wanted.count(code) != 0) continue;
    Status removed = dictionary.remove(code);
    if (!removed) return removed;
  }
  return {};
}

}  // namespace host::storage
