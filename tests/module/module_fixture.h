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

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::HostOptions o;
    o.data_dir = dir.path();
    o.user = "marie";
    o.log_to_stderr = false;
    host = std::make_unique<host::Host>(o, &dialogs);
    auto& registry = host::Registry::instance();
    registry.add_library("VNTEMAIL", &VNTEMAILChargement, &VNTEMAILDechargement);
    registry.load("VNTEMAIL");
    host::install_components(*host);
  }
  void TearDown() override {
    host::Registry::instance().unload("VNTEMAIL");
    host.reset();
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
  /// The company record whose name is the From display name of every message.
  void add_company() {
    auto t = host->data().table("GESCOM", "VNTSTE");
    auto r = t.new_record();
    ASSERT_TRUE(r.set("IDENT", "1").ok());
    ASSERT_TRUE(r.set("RSOC", "Menuiserie Durand SARL").ok());
    ASSERT_TRUE(t.insert(r).ok());
  }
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

  TempDir dir;
  host::ScriptedDialogs dialogs;
  std::unique_ptr<host::Host> host;
};
