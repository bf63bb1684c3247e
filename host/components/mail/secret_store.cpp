/*
 * Reads and writes one account's secrets as a JSON object in a file of its own. read_secrets
 * resets its output first, so any failure leaves empty secrets behind. write_secrets writes only
 * the fields that are set, so a file it wrote reads back to equal secrets. It replaces the file
 * through a synced temporary file beside it.
 */
#include "host/components/mail/secret_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "host/runtime/text/utf8.h"

namespace fs = std::filesystem;

namespace vnt::mail {
namespace {

// A missing key or a value of another type reads as "", the same as an absent value.
std::string text_of(const nlohmann::json& j, const char* key) {
  return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
}

Result unwritable(const std::string& path, const std::string& reason) {
  return failure(write_failed, "Écriture impossible : « " + host::text::to_valid_utf8(path) + " » (" + reason + ").");
}

}  // namespace

Result read_secrets(const std::string& path, Secrets& out) {
  out = Secrets{};
  std::error_code ec;
  if (!fs::exists(path, ec)) return {};
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  if (in) content << in.rdbuf();
  // With exceptions off, malformed text parses to a discarded value, which is not an object and so
  // fails below.
  const nlohmann::json j = nlohmann::json::parse(content.str(), nullptr, /*allow_exceptions=*/false);
  if (!in || !j.is_object())
    return failure(invalid_settings,
                   "Fichier des secrets de messagerie illisible : « " + host::text::to_valid_utf8(path) + " ».");
  out.password = text_of(j, "password");
  out.client_secret = text_of(j, "client_secret");
  out.refresh_token = text_of(j, "refresh_token");
  out.access_token = text_of(j, "access_token");
  // Any non-integer value leaves 0, meaning unknown.
  if (j.contains("access_expires") && j["access_expires"].is_number_integer())
    out.access_expires = j["access_expires"].get<long long>();
  out.bound_to = text_of(j, "bound_to");
  // Only a literal JSON true sets the flag; "true" as a string or 1 does not.
  out.password_to_enter = j.contains("password_to_enter") && j["password_to_enter"] == true;
  out.signin_to_redo = j.contains("signin_to_redo") && j["signin_to_redo"] == true;
  return {};
}

Result write_secrets(const std::string& path, const Secrets& s) {
  std::error_code ec;
  // Removing a file that does not exist reports no error, so clearing twice succeeds.
  if (s == Secrets{}) {
    fs::remove(path, ec);
    if (ec) return unwritable(path, ec.message());
    return {};
  }
  const fs::path folder = fs::path(path).parent_path();
  if (!folder.empty()) {
    fs::create_directories(folder, ec);
    // The folder holds nothing but secrets: nobody else may even list it.
    if (!ec) fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec) return unwritable(folder.string(), ec.message());
  }
  nlohmann::json j = nlohmann::json::object();
  if (!s.password.empty()) j["password"] = s.password;
  if (!s.client_secret.empty()) j["client_secret"] = s.client_secret;
  if (!s.refresh_token.empty()) j["refresh_token"] = s.refresh_token;
  // The expiry is stored only with its token, because it means nothing alone.
  if (!s.access_token.empty()) {
    j["access_token"] = s.access_token;
    j["access_expires"] = s.access_expires;
  }
  if (!s.bound_to.empty()) j["bound_to"] = s.bound_to;
  if (s.password_to_enter) j["password_to_enter"] = true;
  if (s.signin_to_redo) j["signin_to_redo"] = true;
  // Invalid UTF-8 in a secret is replaced rather than thrown as an exception.
  const std::string bytes = j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  // A temporary in the same folder keeps rename on one filesystem, where it swaps names in one
  // step.
  std::string temp = path + ".XXXXXX";
  // mkstemp makes the file 0600 from the start: the secret is never readable by others.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return unwritable(path, std::strerror(errno));
  std::string reason;
  for (std::size_t done = 0; reason.empty() && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried. A zero-byte write counts as a failure, which stops the
    // loop.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) reason = std::strerror(errno);
    else done += static_cast<std::size_t>(n);
  }
  if (reason.empty() && ::fchmod(fd, 0600) != 0) reason = std::strerror(errno);
  // The data reaches the disk before the rename makes it the file.
  if (reason.empty() && ::fsync(fd) != 0) reason = std::strerror(errno);
  if (::close(fd) != 0 && reason.empty()) reason = std::strerror(errno);
  if (reason.empty() && ::rename(temp.c_str(), path.c_str()) != 0) reason = std::strerror(errno);
  if (!reason.empty()) {
    ::unlink(temp.c_str());
    return unwritable(path, reason);
  }
  return {};
}

}  // namespace vnt::mail
