// A host over a temp data folder with the test library "TESTGES" (a record editor and a record
// list over the mail templates) loaded, for the tests of the host's base editor and base list.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editor_programs.h"
#include "fixture.h"

template <class Dialogs>
class TestGesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::HostOptions o;
    o.data_dir = dir.path();
    o.user = "marie";
    o.log_to_stderr = false;
    host = std::make_unique<host::Host>(o, &dialogs);
    auto& r = host::Registry::instance();
    r.add_library("TESTGES", &TestGesChargement, &TestGesDechargement);
    ASSERT_TRUE(r.load("TESTGES"));
  }
  void TearDown() override {
    host::Registry::instance().unload("TESTGES");
    host.reset();
  }
  /// Writes a template record with its code and designation.
  void store(const std::string& code, const std::string& desig) {
    auto t = host->data().table("GESCOM", "VNTEMAIL");
    auto r = t.new_record();
    ASSERT_TRUE(r.set("CODE", code));
    ASSERT_TRUE(r.set("DESIG", desig));
    ASSERT_TRUE(t.insert(r));
  }

  TempDir dir;
  Dialogs dialogs;
  std::unique_ptr<host::Host> host;
};
