// A host with the suite's components installed, on a real SQLite file in a temp folder.
#pragma once

#include <string>

#include "fixture.h"
#include "host/components/install.h"
#include "host/runtime/storage/record.h"

class ComponentTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    host::install_components(*host);
  }

  /// Calls module/procedure through the host as a program would, with base "*1".
  int call(const std::string& module, const std::string& procedure, Evt* evt) {
    return host::call_procedure(*host, nullptr, "*1", module, "INTERFACE", procedure, evt);
  }
  /// The stored record of (base, table) keyed `key`; fails the test when absent.
  host::storage::Record stored(const std::string& base, const std::string& table, const std::string& key) {
    auto r = host->data().table(base, table).read(key);
    EXPECT_TRUE(r.ok()) << table << " " << key;
    return r.ok() ? r.value() : host->data().table(base, table).new_record();
  }
  /// Writes a record of (base, table) made of name/value pairs.
  void put(const std::string& base, const std::string& table,
           std::initializer_list<std::pair<const char*, std::string>> fields) {
    auto t = host->data().table(base, table);
    auto r = t.new_record();
    for (auto& [n, v] : fields) ASSERT_TRUE(r.set(n, v).ok()) << n;
    ASSERT_TRUE(t.insert(r).ok());
  }
  /// True when some log entry's text or detail contains `needle`.
  bool logged(const std::string& needle) const {
    for (const auto& e : host->log_entries())
      if (e.text.find(needle) != std::string::npos || e.detail.find(needle) != std::string::npos) return true;
    return false;
  }
};
