// A module host whose mail component sends to a capture SMTP server started on
// 127.0.0.1 for the test: what the send dialog's road is tested against.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "host/components/sysmail.h"
#include "module_fixture.h"
#include "tests/mail/mail_fixture.h"

/// A capture server on a free loopback port that stores each message it receives in `store`.
inline std::unique_ptr<mail_test::ServerProcess> start_capture_server(const mail_test::TempDir& store) {
  return std::make_unique<mail_test::ServerProcess>(
      std::vector<std::string>{mail_test::source_dir + "/scripts/capture_smtp.py", "--host", "127.0.0.1", "--port",
                               "0", "--store", store.path().string(), "--quiet"});
}

class CaptureServerTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    sysmail = host::install_sysmail(*host, host::SysmailOptions{std::chrono::seconds(5), std::chrono::seconds(5)});
    server = start_capture_server(store);
    ASSERT_NE(server->port(), 0) << "capture server did not start";
  }

  mail_test::TempDir store;                            // what the capture server received
  std::unique_ptr<mail_test::ServerProcess> server;    // the capture server
  std::shared_ptr<host::MailComponent> sysmail;        // the mail component, with short timeouts
};
