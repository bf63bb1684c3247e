// The pages of `vntemail ui` served on loopback for a test: the server with its one-time code,
// a thread that plays the host thread, and a client that carries the session's cookie and key.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "host/web/server.h"
#include "host/web/web_exchange.h"

/// The whole content of a file, "" when it cannot be read.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

/// Writes `bytes` as the whole content of the file at `path`.
inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

/// The session's cookie and key for a page opened with `code`, read off the answer as the
/// browser would; nullopt when the server does not open the session.
inline std::optional<host::web::SessionKeys> open_session(httplib::Client& client, const std::string& code) {
  auto r = client.Get(("/?jeton=" + code).c_str());
  if (!r || r->status != 200) return std::nullopt;
  host::web::SessionKeys keys;
  const std::string cookie = r->get_header_value("Set-Cookie");
  const std::string name = std::string(host::web::kSessionCookie) + "=";
  if (cookie.rfind(name, 0) != 0) return std::nullopt;
  keys.cookie = cookie.substr(name.size(), cookie.find(';') - name.size());
  const std::string meta = "<meta name=\"vntemail-cle\" content=\"";
  auto at = r->body.find(meta);
  if (at == std::string::npos) return std::nullopt;
  at += meta.size();
  keys.key = r->body.substr(at, r->body.find('"', at) - at);
  return keys;
}

/// The headers of the page's requests: the cookie and the key.
inline httplib::Headers session_headers(const host::web::SessionKeys& keys) {
  return {{"Cookie", std::string(host::web::kSessionCookie) + "=" + keys.cookie}, {host::web::kSessionHeader, keys.key}};
}

class PageServer {
 public:
  explicit PageServer(host::web::Exchange& exchange) : exchange_(exchange) {}
  ~PageServer() { stop(); }

  /// Adds the pages with `add`, binds a free port and starts the host thread; fails the
  /// calling test when the port cannot be bound.
  void start(const std::function<void(host::web::Server&)>& add) {
    server_ = std::make_unique<host::web::Server>(exchange_, code_);
    add(*server_);
    std::string error;
    ASSERT_TRUE(server_->start(0, error)) << error;
    host_thread_ = std::thread([this] { exchange_.serve_jobs(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
    client_->set_connection_timeout(5);
    client_->set_read_timeout(20);
    auto keys = open_session(*client_, code_);
    ASSERT_TRUE(keys) << "the session opens with the address's code";
    keys_ = *keys;
  }

  /// Ends every wait, stops serving and joins the host thread. Idempotent.
  void stop() {
    exchange_.shutdown();
    if (server_) server_->stop();
    if (host_thread_.joinable()) host_thread_.join();
  }

  httplib::Client& client() { return *client_; }
  httplib::Headers session_headers() const { return ::session_headers(keys_); }

  /// The page at `target`; fails the calling test unless it answers 200.
  std::string page(const std::string& target) {
    auto r = client_->Get(target.c_str(), session_headers());
    EXPECT_TRUE(r) << target;
    if (!r) return {};
    EXPECT_EQ(r->status, 200) << target << "\n" << r->body;
    return r->body;
  }

 private:
  host::web::Exchange& exchange_;
  std::string code_ = host::web::new_session_token();
  host::web::SessionKeys keys_;
  std::unique_ptr<host::web::Server> server_;
  std::thread host_thread_;
  std::unique_ptr<httplib::Client> client_;
};
