// A host with scripted dialogs and a small test library of programs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "host/runtime/calls.h"
#include "host/runtime/host.h"
#include "host/runtime/registry.h"
#include "host/runtime/scripted_dialogs.h"

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/vntemail-test-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

/// A host over a fresh data folder, for user "marie", with `Dialogs` answering for the user.
template <class Dialogs = host::ScriptedDialogs>
class HostOver : public ::testing::Test {
 protected:
  void SetUp() override {
    host::HostOptions o;
    o.data_dir = dir.path();
    o.user = "marie";
    o.log_to_stderr = false;
    host = std::make_unique<host::Host>(o, &dialogs);
  }
  void TearDown() override {
    if (!library_.empty()) host::Registry::instance().unload(library_);
    host.reset();
  }
  /// Adds and loads a library of programs, unloaded again before the host goes.
  void load_library(const std::string& name, bool (*load)(), void (*unload)()) {
    host::Registry::instance().add_library(name, load, unload);
    library_ = name;
    ASSERT_TRUE(host::Registry::instance().load(name)) << name;
  }

  TempDir dir;
  Dialogs dialogs;
  std::unique_ptr<host::Host> host;

 private:
  std::string library_;
};
using HostTest = HostOver<>;
