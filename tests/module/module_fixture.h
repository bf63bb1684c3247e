// A host with the module loaded, every component installed, a real data
// folder and scripted dialogs: what a module test runs against.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "host/components/install.h"
#include "host/components/mail_settings.h"
#include "host/runtime/calls.h"
#include "host/runtime/host.h"
#include "host/runtime/registry.h"
#include "host/runtime/scripted_dialogs.h"
#include "tests/runtime/fixture.h"

class ModuleTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    load_library("VNTEMAIL", &VNTEMAILChargement, &VNTEMAILDechargement);
    host::install_components(*host);
  }

  /// Calls VNTEMAIL INTERFACE `procedure` with parameters by reference; its method error code.
  int interface(const std::string& procedure, std::vector<Donnee*> params = {}) {
    EvtParamRef evt(params);
    return host::call_procedure(*host, nullptr, "*", "VNTEMAIL", "INTERFACE", procedure, &evt);
  }
  /// Calls any procedure with parameters by reference.
  int call(const std::string& base, const std::string& module, const std::string& procedure,
           std::vector<Donnee*> params = {}) {
    EvtParamRef evt(params);
    return host::call_procedure(*host, nullptr, base, module, "INTERFACE", procedure, &evt);
  }
  /// Writes a record of `table` in `base` ("" for the table's own base) made of name/value pairs.
  void insert(const std::string& base, const std::string& table,
              std::vector<std::pair<std::string, std::string>> fields) {
    auto t = host->data().table(base, table);
    auto r = t.new_record();
    for (auto& [name, value] : fields) ASSERT_TRUE(r.set(name, value).ok()) << name;
    ASSERT_TRUE(t.insert(r).ok()) << table;
  }
  void insert(const std::string& table, std::vector<std::pair<std::string, std::string>> fields) {
    insert("", table, std::move(fields));
  }
  /// Gives `field` of the stored record `key` of (base, table) the value `value`.
  void set(const std::string& base, const std::string& table, const std::string& key, const std::string& field,
           const std::string& value) {
    auto t = host->data().table(base, table);
    auto r = t.read(key);
    ASSERT_TRUE(r.ok()) << key;
    ASSERT_TRUE(r->set(field, value).ok()) << field;
    ASSERT_TRUE(t.update(*r).ok());
  }
  /// `field` of the stored record `key` of (base, table); "(absent)" when there is no such record.
  std::string stored(const std::string& base, const std::string& table, const std::string& key,
                     const std::string& field) {
    auto r = host->data().table(base, table).read(key);
    return r.ok() ? r->get(field) : "(absent)";
  }
  /// The company record whose name is the From display name of every message.
  void add_company() { insert("GESCOM", "VNTSTE", {{"IDENT", "1"}, {"RSOC", "Menuiserie Durand SARL"}}); }
  /// Sending by SMTP, unencrypted and without an account, to a test server on 127.0.0.1.
  static host::MailSettings loopback_smtp(int port) {
    host::MailSettings s;
    s.route = "SMTP";
    s.sender = "marie@menuiserie.fr";
    s.server = "127.0.0.1";
    s.port = std::to_string(port);
    s.security = "none";
    return s;
  }
  void use_mail_settings(const host::MailSettings& s) { ASSERT_TRUE(host::write_mail_settings(*host, s).ok()); }
  /// Texts of the errors logged so far, one per line.
  std::string logged_errors() const {
    std::string out;
    for (const auto& e : host->log_entries())
      if (e.level == "erreur") out += e.text + "\n";
    return out;
  }
  static std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void write_file(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }
};
