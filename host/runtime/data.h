// The host's data: the database of the data folder (opened on first use), the
// table definitions it is opened with, and the interface records "I_" + component,
// one per component and per context.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/runtime/storage/catalog.h"
#include "host/runtime/storage/database.h"
#include "host/runtime/storage/record.h"

namespace host {

/// The current record of one interface table ("I_VNTCLI", "I_CLI_OPCA").
struct InterfaceRecord {
  std::string component;   // component whose table defines the record: "VNTCLI"
  storage::Record record;  // empty until a read fills it
};

class HostData {
 public:
  /// `faults` (tests only, may be null) is handed to the database, whose writes consult it;
  /// `read_only`: the database is opened read-only (see storage::OpenOptions).
  explicit HostData(std::string folder, FaultPlan* faults = nullptr, bool read_only = false)
      : folder_(std::move(folder)), catalog_(storage::host_catalog()), faults_(faults), read_only_(read_only) {}

  /// The definitions the database is opened with; add tables before the first use.
  storage::Catalog& catalog() { return catalog_; }

  /// The database of the data folder, opened (and created) on first use.
  /// A host failure when there is no data folder or the file cannot be opened.
  storage::Database& database();
  bool is_open() const { return database_.has_value(); }
  /// Whether the database is to be opened read-only; effective when it is not open yet.
  void set_read_only(bool read_only) { read_only_ = read_only; }

  /// Definition of (base, name); base "", "*" or "*1" or a base that lacks the table finds it
  /// in any base. Null when no base has it.
  std::shared_ptr<const storage::TableDef> find_table(std::string_view base, std::string_view name) const;
  /// The stored table of (base, name) (same lookup); a host failure when unknown.
  storage::StoredTable table(std::string_view base, std::string_view name);

  /// The component behind a module name: the component of a context ("CLI_OPCA" -> "VNTCLI"), or the name itself.
  std::string component_of(std::string_view module) const;
  /// The interface record named `name` ("I_VNTCLI", "I_CLI_OPCA"), made empty on first use;
  /// null when no table defines that component.
  InterfaceRecord* interface(std::string_view name);
  /// Opens context `context` of `component`: its record "I_" + context, empty.
  /// A host failure when no table defines the component.
  void create_context(std::string_view component, std::string_view context);

 private:
  std::string folder_;
  storage::Catalog catalog_;
  FaultPlan* faults_;  // the host's fault plan, or null
  bool read_only_;
  std::optional<storage::Database> database_;
  std::map<std::string, std::string> contexts_;                       // context -> component (upper case)
  std::map<std::string, std::unique_ptr<InterfaceRecord>> interfaces_;  // "I_X" -> record (stable addresses)
};

/// Method error code of a refused table operation and its logged message.
int report_storage_error(const storage::Error& error);

}  // namespace host
