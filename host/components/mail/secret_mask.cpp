#include "host/components/mail/secret_mask.h"

#include <curl/curl.h>
#include <glib.h>

#include <algorithm>

namespace vnt::mail {
namespace {

std::string base64(const std::string& bytes) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out = encoded ? encoded : "";
  g_free(encoded);
  return out;
}

std::string percent_encoded(const std::string& value) {
  char* e = curl_easy_escape(nullptr, value.c_str(), static_cast<int>(value.size()));
  std::string out = e ? e : "";
  curl_free(e);
  return out;
}

// The base64 a secret leaves inside a longer blob, for each of the three places it can start
// at: only the groups made of the secret's own bytes, which do not depend on its neighbours.
// Short cores are left out: they would mask innocent text.
void add_inner_base64(const std::string& secret, std::vector<std::string>& forms) {
  for (std::size_t skip = 0; skip < 3 && skip < secret.size(); ++skip) {
    const std::size_t whole = (secret.size() - skip) / 3 * 3;
    if (whole >= 9) forms.push_back(base64(secret.substr(skip, whole)));
  }
}

void add_base64(const std::string& bytes, std::vector<std::string>& forms) {
  std::string b = base64(bytes);
  forms.push_back(b);
  // Some servers quote it without its padding.
  while (!b.empty() && b.back() == '=') b.pop_back();
  forms.push_back(std::move(b));
}

void replace_all(std::string& text, const std::string& form) {
  if (form.empty()) return;
  for (auto at = text.find(form); at != std::string::npos; at = text.find(form, at + std::string(kMask).size()))
    text.replace(at, form.size(), kMask);
}

}  // namespace

std::string masked(std::string text, const SentSecrets& s) {
  std::vector<std::string> forms;
  for (const std::string& password : s.passwords) {
    if (password.empty()) continue;
    forms.push_back(password);
    forms.push_back(percent_encoded(password));
    add_base64(std::string(1, '\0') + s.account + '\0' + password, forms);
    add_base64(s.account + '\0' + s.account + '\0' + password, forms);
    add_base64(password, forms);
    // LOGIN sends the user alone too; a very short one would mask innocent text.
    if (s.account.size() >= 6) add_base64(s.account, forms);
    add_inner_base64(password, forms);
  }
  for (const std::string& bearer : s.bearers) {
    if (bearer.empty()) continue;
    forms.push_back(bearer);
    forms.push_back(percent_encoded(bearer));
    add_base64("user=" + s.account + "\x01" "auth=Bearer " + bearer + "\x01\x01", forms);
    add_base64(bearer, forms);
    add_inner_base64(bearer, forms);
  }
  // Longest first: a shorter form must not break a longer one before it is found.
  std::sort(forms.begin(), forms.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& form : forms) replace_all(text, form);
  return text;
}

}  // namespace vnt::mail
