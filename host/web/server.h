// The local web server of `vntemail ui`: bound to 127.0.0.1 only, on a free port. The page is
// reached once with a one-time code in its address, exchanged for a strict same-site cookie and
// a key that the page sends in a header with every request (see web_session.h); a request
// without both, or whose Host is not the loopback address and port, gets nothing. Pages and
// actions run their work on the host thread through the Exchange; the assets come from the binary.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "host/web/web_exchange.h"
#include "host/web/web_session.h"

namespace host::web {

/// What a page or an action receives: the query and form fields (UTF-8), and an uploaded file.
struct Request {
  std::string path;
  std::map<std::string, std::string> fields;
  std::string file_name;     // uploaded file's name ("" when none)
  std::string file_content;  // its bytes

  /// A field's value, "" when absent.
  std::string field(const std::string& name) const;
  /// A field's value without the blanks and tabs around it (a pasted address often carries some).
  std::string trimmed_field(const std::string& name) const;
};

/// What an action answers: where the page goes next and a notice to show there.
struct ActionResult {
  std::string redirect;     // "/documents"
  std::string notice;       // French text shown on that page ("" when none)
  bool error = false;       // the notice is an error
};

class Server {
 public:
  /// `code`: the address's one-time code (random, at least 128 bits, URL-safe).
  Server(Exchange& exchange, std::string code);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  /// A page of the navigation bar: `path` ("/documents"), its label ("Documents"), and its body,
  /// drawn on the host thread. The first page added is the home page.
  void add_page(const std::string& path, const std::string& label,
                std::function<std::string(const Request&)> body);
  /// A page reached from another page, not listed in the navigation bar.
  void add_hidden_page(const std::string& path, std::function<std::string(const Request&)> body);
  /// A form action (POST `path`): run on the host thread, then the browser is sent to its redirect.
  void add_action(const std::string& path, std::function<ActionResult(const Request&)> action);

  /// Binds 127.0.0.1 on `port` (0: a free port) and starts serving on a thread of its own;
  /// false with a French `error` when the port cannot be bound. Every response forbids caching,
  /// framing, inline scripts and styles; a request body over 50 MB is refused (413); a request
  /// not arrived whole within 10 s is cut off; one request per connection.
  bool start(int port, std::string& error);
  /// The port bound, once started.
  int port() const;
  /// The address to open: http://127.0.0.1:PORT/?jeton=CODE, good for one page load.
  std::string address() const;
  /// The address's code stops working `lifetime` from now, even unused.
  void expire_code_after(std::chrono::seconds lifetime);
  /// Stops serving and joins the thread. Idempotent.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace host::web
