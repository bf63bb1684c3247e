// A host over a temp data folder with the test library "TESTGES" (a record editor and a record
// list over the mail templates) loaded, for the tests of the host's base editor and base list.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editor_programs.h"
#include "fixture.h"

template <class Dialogs>
class TestGesTest : public HostOver<Dialogs> {
 protected:
  void SetUp() override {
    HostOver<Dialogs>::SetUp();
    this->load_library("TESTGES", &TestGesChargement, &TestGesDechargement);
  }
  /// Writes a template record with its code and designation.
  void store(const std::string& code, const std::string& desig) {
    auto t = this->host->data().table("GESCOM", "VNTEMAIL");
    auto r = t.new_record();
    ASSERT_TRUE(r.set("CODE", code));
    ASSERT_TRUE(r.set("DESIG", desig));
    ASSERT_TRUE(t.insert(r));
  }
};
