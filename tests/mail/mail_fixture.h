// Real parts for the mail tests: temporary folders, SMTP servers run as child
// processes on 127.0.0.1, self-signed certificates, and GMime reading of what arrived.
#pragma once

#include <arpa/inet.h>
#include <gmime/gmime.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/components/mail/smtp_transport.h"
#include "tests/mail/server_process.h"

extern char** environ;

namespace mail_test {

namespace fs = std::filesystem;

inline const std::string python = "/usr/bin/python3";
inline const std::string source_dir = VNT_SOURCE_DIR;

/// Plain SMTP to a test server on 127.0.0.1:`port`, connecting within 5 s and waiting
/// `reply_timeout` for each reply.
inline vnt::mail::SmtpSettings loopback_smtp_settings(int port,
                                                      std::chrono::seconds reply_timeout = std::chrono::seconds(10)) {
  vnt::mail::SmtpSettings s;
  s.server = "127.0.0.1";
  s.port = port;
  s.security = vnt::mail::Security::none;
  s.connect_timeout = std::chrono::seconds(5);
  s.response_timeout = reply_timeout;
  return s;
}

/// A fresh folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "vntmail-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

/// A loopback port nothing listens on: bound once, then released; 0 when none could be had.
inline int free_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

/// Runs a shell command; its exit status, with standard output and error in `out`.
inline int run(const std::string& command, std::string& out, const TempDir& dir) {
  const std::string file = dir.file("output.txt");
  const int status = std::system((command + " >'" + file + "' 2>&1 </dev/null").c_str());
  out = read_file(file);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#ifdef VNTEMAIL_BINARY
/// `vntemail` for user marie over the data folder `data`, as a shell fragment before its arguments.
inline std::string vntemail_over(const std::string& data) {
  return std::string(VNTEMAIL_BINARY) + " --data '" + data + "' --user marie ";
}
#endif

/// The `vntemail settings` arguments that send from `sender` by plain SMTP to 127.0.0.1:`port`.
inline std::string smtp_settings(int port, const std::string& sender = "moi@exemple.fr") {
  return "settings --via smtp --sender " + sender + " --server 127.0.0.1 --security none --port " +
         std::to_string(port);
}

/// The `vntemail call` arguments of ENVOI_MAIL: "Objet", "Bonjour", the lists given, by SMTP.
inline std::string envoi_mail(const std::string& to, const std::string& cc = "", const std::string& bcc = "",
                              const std::string& attachments = "") {
  return "call VNTEMAIL INTERFACE ENVOI_MAIL '" + to + "' '" + cc + "' '" + bcc + "' Objet Bonjour int:0 int:0 int:0 '" +
         attachments + "' int:0 int:2";
}

using ServerProcess = test_support::ServerProcess;

/// A self-signed certificate for "localhost" and 127.0.0.1, made by the openssl command.
struct Certificate {
  std::string cert, key;
  bool made = false;
  explicit Certificate(const TempDir& dir) : cert(dir.file("cert.pem")), key(dir.file("key.pem")) {
    const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost"
                            " -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" +
                            key + "' -out '" + cert + "' >/dev/null 2>&1";
    made = std::system(cmd.c_str()) == 0;
  }
};

/// A received message: the .eml (parsed with GMime) and its envelope.
struct Received {
  std::string raw;
  std::string envelope;  // JSON written by the capture server
  GMimeMessage* message = nullptr;
  Received() = default;
  Received(const Received&) = delete;
  Received& operator=(const Received&) = delete;
  ~Received() {
    if (message) g_object_unref(message);
  }
};

/// Parses raw bytes as a message (nullptr when GMime cannot).
inline GMimeMessage* parse_message(const std::string& raw) {
  g_mime_init();
  GMimeStream* stream = g_mime_stream_mem_new_with_buffer(raw.data(), raw.size());
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
  g_object_unref(parser);
  g_object_unref(stream);
  return message;
}

/// The newest message in a capture folder.
inline bool read_newest(const TempDir& store, Received& out) {
  std::vector<fs::path> emls;
  for (const auto& e : fs::directory_iterator(store.path()))
    if (e.path().extension() == ".eml") emls.push_back(e.path());
  if (emls.empty()) return false;
  std::sort(emls.begin(), emls.end());
  out.raw = read_file(emls.back().string());
  fs::path json = emls.back();
  json.replace_extension(".json");
  out.envelope = read_file(json.string());
  out.message = parse_message(out.raw);
  return out.message != nullptr;
}

inline std::size_t count_messages(const TempDir& store) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(store.path())) n += e.path().extension() == ".eml";
  return n;
}

/// The decoded content of a leaf part.
inline std::string decoded_content(GMimeObject* object) {
  if (!GMIME_IS_PART(object)) return {};
  GMimeDataWrapper* wrapper = g_mime_part_get_content(GMIME_PART(object));
  if (!wrapper) return {};
  GMimeStream* mem = g_mime_stream_mem_new();
  g_mime_data_wrapper_write_to_stream(wrapper, mem);
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
  std::string out(reinterpret_cast<const char*>(bytes->data), bytes->len);
  g_object_unref(mem);
  return out;
}

/// Every leaf part of a message, depth first.
inline std::vector<GMimeObject*> leaf_parts(GMimeMessage* message) {
  std::vector<GMimeObject*> parts;
  GMimePartIter* iter = g_mime_part_iter_new(GMIME_OBJECT(message));
  if (g_mime_part_iter_is_valid(iter)) {
    do {
      GMimeObject* current = g_mime_part_iter_get_current(iter);
      if (GMIME_IS_PART(current)) parts.push_back(current);
    } while (g_mime_part_iter_next(iter));
  }
  g_mime_part_iter_free(iter);
  return parts;
}

/// The part whose file name is `name`, or nullptr.
inline GMimeObject* part_named(GMimeMessage* message, const std::string& name) {
  for (GMimeObject* p : leaf_parts(message)) {
    const char* f = g_mime_part_get_filename(GMIME_PART(p));
    if (f && name == f) return p;
  }
  return nullptr;
}

inline std::string header(GMimeMessage* message, const char* name) {
  const char* v = g_mime_object_get_header(GMIME_OBJECT(message), name);
  return v ? v : "";
}

/// Bytes that look like a real file (not all zeros, not one repeated pattern).
inline std::string sample_bytes(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return s;
}

}  // namespace mail_test
