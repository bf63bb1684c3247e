// OAuth2 against a loopback provider (tests/mail/oauth2_provider.py) and an SMTP server that
// takes only XOAUTH2 with the provider's current token (tests/mail/xoauth2_smtp.py).
#include <curl/curl.h>
#include <sys/wait.h>

#include <thread>

#include "host/components/mail/oauth2_pkce.h"
#include "mail_fixture.h"

using namespace mail_test;
using namespace vnt::mail;

namespace {

int run(const std::string& command, std::string& out, const TempDir& dir) {
  const std::string file = dir.file("output.txt");
  const int status = std::system((command + " >'" + file + "' 2>&1 </dev/null").c_str());
  out = read_file(file);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string base(int port) { return "http://127.0.0.1:" + std::to_string(port); }

OAuth2Provider test_provider(int port) {
  OAuth2Provider p;
  p.name = "custom";
  p.client_id = "client-test";
  p.authorize_url = base(port) + "/authorize";
  p.token_url = base(port) + "/token";
  p.device_url = base(port) + "/device";
  p.scope = "mail offline_access";
  return p;
}

void post(const std::string& url) {
  CURL* c = curl_easy_init();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
  curl_easy_perform(c);
  curl_easy_cleanup(c);
}

// The browser: follows the provider's redirect to our loopback listener.
long browse(const std::string& url) {
  CURL* c = curl_easy_init();
  long status = 0;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
  if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(c);
  return status;
}

}  // namespace

// Both sign-in flows end with a refresh token; the PKCE listener ignores a redirect that does
// not carry our state; a revoked refresh token asks the user to sign in again.
TEST(OAuth2, SignInFlowsAndRefresh) {
  TempDir state;
  ServerProcess provider({source_dir + "/tests/mail/oauth2_provider.py", "--state", state.path().string()});
  ASSERT_NE(provider.port(), 0);
  const OAuth2Provider p = test_provider(provider.port());

  Tokens device;
  std::string shown;
  Result r = device_sign_in(p, [&](const DeviceCode& code) { shown = code.verification_uri + " " + code.user_code; },
                            device);
  ASSERT_TRUE(r.succeeded()) << r.text;
  EXPECT_EQ(shown, base(provider.port()) + "/activate WXYZ-1234");
  EXPECT_FALSE(device.refresh_token.empty());
  EXPECT_EQ(device.access_token, read_file(state.file("access_token")));
  EXPECT_GT(device.expires_at, epoch_seconds() + 3000);

  Tokens pkce;
  std::thread browser;
  long forged = 0, real = 0;
  r = pkce_sign_in(
      p,
      [&](const std::string& url) {
        const auto redirect_at = url.find("redirect_uri=");
        ASSERT_NE(redirect_at, std::string::npos);
        browser = std::thread([&forged, &real, url, redirect_at] {  // outlives this callback: no reference to its locals
          // A page that guesses the listener first: refused, and the real redirect still counts.
          char* listener = curl_easy_unescape(nullptr, url.c_str() + redirect_at + 13,
                                              static_cast<int>(url.find('&', redirect_at) - redirect_at - 13), nullptr);
          forged = browse(std::string(listener) + "?code=forged&state=guess");
          curl_free(listener);
          real = browse(url);
        });
      },
      std::chrono::seconds(30), pkce);
  browser.join();
  ASSERT_TRUE(r.succeeded()) << r.text;
  EXPECT_EQ(forged, 400);
  EXPECT_EQ(real, 200);
  EXPECT_FALSE(pkce.refresh_token.empty());
  EXPECT_EQ(s256_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");

  Tokens renewed;
  r = refresh_tokens(p, pkce.refresh_token, renewed);
  ASSERT_TRUE(r.succeeded()) << r.text;
  EXPECT_EQ(renewed.access_token, read_file(state.file("access_token")));

  post(base(provider.port()) + "/revoke");
  r = refresh_tokens(p, pkce.refresh_token, renewed);
  EXPECT_EQ(r.code, signin_required);
  EXPECT_EQ(r.text, "Connexion au compte de messagerie expirée ou révoquée (invalid_grant) : reconnectez-vous avec "
                    "« vntemail settings --oauth2 custom ».");
  EXPECT_EQ(r.text.find(pkce.refresh_token), std::string::npos);

  // Tokens go to https, or http only on this machine.
  EXPECT_TRUE(safe_endpoint("https://login.exemple.fr/token"));
  EXPECT_TRUE(safe_endpoint("http://127.0.0.1:8080/token"));
  EXPECT_FALSE(safe_endpoint("http://login.exemple.fr/token"));
  EXPECT_FALSE(safe_endpoint("file:///etc/passwd"));
}

// Through the command: sign in with the device code, send with XOAUTH2 after refreshing an
// expired token once, then a revoked sign-in stops the send with the French "sign in again".
TEST(OAuth2, VntemailSignsInAndSendsWithXoauth2) {
  TempDir dir, state, store;
  // Tokens that live 30 s are too short to send with: each send refreshes first.
  ServerProcess provider(
      {source_dir + "/tests/mail/oauth2_provider.py", "--state", state.path().string(), "--expires-in", "30"});
  ASSERT_NE(provider.port(), 0);
  ServerProcess smtp({source_dir + "/tests/mail/xoauth2_smtp.py", "--token-file", state.file("access_token"), "--user",
                      "marie@exemple.fr", "--store", store.path().string()});
  ASSERT_NE(smtp.port(), 0);
  const std::string data = dir.file("data");
  const std::string vntemail = std::string(VNTEMAIL_BINARY) + " --data '" + data + "' --user marie ";
  std::string out;
  ASSERT_EQ(run(vntemail + "settings --via smtp --sender marie@exemple.fr --server 127.0.0.1 --security none --port " +
                    std::to_string(smtp.port()) + " --account marie@exemple.fr --oauth2 custom --oauth2-client-id "
                    "client-test --oauth2-token-url " + base(provider.port()) + "/token --oauth2-device-url " +
                    base(provider.port()) + "/device",
                out, dir),
            0)
      << out;
  EXPECT_NE(out.find("ouvrez " + base(provider.port()) + "/activate et saisissez le code WXYZ-1234"), std::string::npos)
      << out;
  EXPECT_NE(out.find("Connexion     : OAuth2 (custom), connecté"), std::string::npos) << out;
  const std::string secrets = read_file(data + "/secrets/marie.json");
  EXPECT_NE(secrets.find("\"refresh_token\""), std::string::npos);

  ASSERT_EQ(run(vntemail + "call VNTEMAIL INTERFACE ENVOI_MAIL 'un@exemple.fr' '' '' Objet Bonjour int:0 int:0 int:0 "
                           "'' int:0 int:2",
                out, dir),
            0)
      << out;
  EXPECT_EQ(count_messages(store), 1u);
  EXPECT_EQ(read_file(state.file("grants")), "device_code\nrefresh_token\n") << "refreshed once";
  EXPECT_EQ(read_file(store.file("auth.log")), "ok\n");

  post(base(provider.port()) + "/revoke");
  EXPECT_EQ(run(vntemail + "call VNTEMAIL INTERFACE ENVOI_MAIL 'un@exemple.fr' '' '' Objet Bonjour int:0 int:0 int:0 "
                           "'' int:0 int:2",
                out, dir),
            29)
      << out;
  EXPECT_NE(out.find("Connexion au compte de messagerie expirée ou révoquée (invalid_grant) : reconnectez-vous avec "
                     "« vntemail settings --oauth2 custom »."),
            std::string::npos)
      << out;
  EXPECT_EQ(count_messages(store), 1u) << "nothing sent";

  // No token anywhere but the secrets file: not in the output, the journal, the log or the table.
  const std::string access = read_file(state.file("access_token"));
  ASSERT_FALSE(access.empty());
  ASSERT_EQ(run(vntemail + "settings", out, dir), 0);
  std::string shown = out;
  ASSERT_EQ(run(vntemail + "journal -n 0 --json", out, dir), 0);
  shown += out + read_file(data + "/vntemail.log") + read_file(data + "/vntemail.sqlite");
  EXPECT_EQ(shown.find(access), std::string::npos);
  EXPECT_EQ(shown.find("rt-"), std::string::npos);
  EXPECT_EQ(shown.find("at-"), std::string::npos);
}

// The browser sign-in through the command: the desktop opener plays the browser.
TEST(OAuth2, VntemailSignsInThroughTheBrowser) {
  TempDir dir, state;
  ServerProcess provider({source_dir + "/tests/mail/oauth2_provider.py", "--state", state.path().string()});
  ASSERT_NE(provider.port(), 0);
  write_file(dir.file("browser.sh"), "#!/bin/sh\nexec curl -s -L -o /dev/null --max-time 20 \"$1\"\n");
  fs::permissions(dir.file("browser.sh"), fs::perms::owner_all);
  const std::string data = dir.file("data");
  const std::string vntemail = "VNTEMAIL_OPENER='" + dir.file("browser.sh") + "' " + std::string(VNTEMAIL_BINARY) +
                               " --data '" + data + "' --user marie ";
  std::string out;
  ASSERT_EQ(run(vntemail + "settings --server smtp.exemple.fr --account marie@exemple.fr --oauth2 custom "
                           "--oauth2-flow navigateur --oauth2-client-id client-test --oauth2-authorize-url " +
                    base(provider.port()) + "/authorize --oauth2-token-url " + base(provider.port()) + "/token",
                out, dir),
            0)
      << out;
  EXPECT_NE(out.find("Connexion     : OAuth2 (custom), connecté"), std::string::npos) << out;
  EXPECT_EQ(read_file(state.file("grants")), "authorization_code\n");
  EXPECT_NE(read_file(data + "/secrets/marie.json").find("\"refresh_token\""), std::string::npos);
}

// A stored token that the server no longer takes (revoked early, clocks apart) is renewed once
// and the message sent; nothing was sent with the refused token.
TEST(OAuth2, RefusedStoredTokenIsRenewedOnce) {
  TempDir dir, state, store;
  ServerProcess provider({source_dir + "/tests/mail/oauth2_provider.py", "--state", state.path().string()});
  ASSERT_NE(provider.port(), 0);
  ServerProcess smtp({source_dir + "/tests/mail/xoauth2_smtp.py", "--token-file", state.file("access_token"), "--user",
                      "marie@exemple.fr", "--store", store.path().string()});
  ASSERT_NE(smtp.port(), 0);
  const std::string vntemail = std::string(VNTEMAIL_BINARY) + " --data '" + dir.file("data") + "' --user marie ";
  std::string out;
  ASSERT_EQ(run(vntemail + "settings --via smtp --sender marie@exemple.fr --server 127.0.0.1 --security none --port " +
                    std::to_string(smtp.port()) + " --account marie@exemple.fr --oauth2 custom --oauth2-client-id "
                    "client-test --oauth2-token-url " + base(provider.port()) + "/token --oauth2-device-url " +
                    base(provider.port()) + "/device",
                out, dir),
            0)
      << out;
  // The server now takes another token than the one kept (valid for an hour by its own account).
  write_file(state.file("access_token"), "at-autre");
  ASSERT_EQ(run(vntemail + "call VNTEMAIL INTERFACE ENVOI_MAIL 'un@exemple.fr' '' '' Objet Bonjour int:0 int:0 int:0 "
                           "'' int:0 int:2",
                out, dir),
            0)
      << out;
  EXPECT_EQ(count_messages(store), 1u);
  EXPECT_EQ(read_file(state.file("grants")), "device_code\nrefresh_token\n");
  EXPECT_EQ(read_file(store.file("auth.log")), "refused\nok\n");
}
