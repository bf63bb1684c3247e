// The pages of `vntemail ui` served on loopback for a test: the server with its session token,
// a thread that plays the host thread, and a client that carries the session's cookie.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "host/web/server.h"
#include "host/web/web_exchange.h"

class PageServer {
 public:
  explicit PageServer(host::web::Exchange& exchange) : exchange_(exchange) {}
  ~PageServer() { stop(); }

  /// Adds the pages with `add`, binds a free port and starts the host thread; fails the
  /// calling test when the port cannot be bound.
  void start(const std::function<void(host::web::Server&)>& add) {
    server_ = std::make_unique<host::web::Server>(exchange_, token_);
    add(*server_);
    std::string error;
    ASSERT_TRUE(server_->start(0, error)) << error;
    host_thread_ = std::thread([this] { exchange_.serve_jobs(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
    client_->set_connection_timeout(5);
    client_->set_read_timeout(20);
  }

  /// Ends every wait, stops serving and joins the host thread. Idempotent.
  void stop() {
    exchange_.shutdown();
    if (server_) server_->stop();
    if (host_thread_.joinable()) host_thread_.join();
  }

  httplib::Client& client() { return *client_; }
  const std::string& token() const { return token_; }
  httplib::Headers with_cookie() const { return {{"Cookie", "vntemail_session=" + token_}}; }

  /// The page at `target`; fails the calling test unless it answers 200.
  std::string page(const std::string& target) {
    auto r = client_->Get(target.c_str(), with_cookie());
    EXPECT_TRUE(r) << target;
    if (!r) return {};
    EXPECT_EQ(r->status, 200) << target << "\n" << r->body;
    return r->body;
  }

 private:
  host::web::Exchange& exchange_;
  std::string token_ = host::web::new_session_token();
  std::unique_ptr<host::web::Server> server_;
  std::thread host_thread_;
  std::unique_ptr<httplib::Client> client_;
};
