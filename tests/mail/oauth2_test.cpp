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

std::string base(int port) { return "http://127.0.0.1:" + std::to_string(port); }

// `vntemail settings` arguments: marie@exemple.fr by plain SMTP to `smtp`, signed in by the
// device code at the loopback provider `provider`.
std::string device_sign_in_settings(int smtp, int provider) {
  return smtp_settings(smtp, "marie@exemple.fr") + " --account marie@exemple.fr --oauth2 custom --oauth2-client-id " +
         "client-test --oauth2-token-url " + base(provider) + "/token --oauth2-device-url " + base(provider) + "/device";
}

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

// The browser: one request, or following the redirects (ours to the provider, the provider's
// back to our loopback listener).
struct Fetched {
  long status = 0;       // 0 when nothing answered
  std::string location;  // where a redirect points
};

Fetched fetch(const std::string& url, bool follow) {
  CURL* c = curl_easy_init();
  Fetched f;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
  if (curl_easy_perform(c) == CURLE_OK) {
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &f.status);
    char* location = nullptr;
    curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
    if (location) f.location = location;
  }
  curl_easy_cleanup(c);
  return f;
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

  // The links lead on to the provider once: used again, or the opener's after its short life, they
  // give nothing; a redirect with another state is refused and the real one still counts.
  Tokens pkce;
  std::thread browser;
  long forged = 0, replayed_opener = 0, replayed_user = 0, real = 0;
  Fetched handed;
  r = pkce_sign_in(
      p,
      [&](const BrowserLinks& links) {
        browser = std::thread([&, links] {  // outlives this callback: no reference to its locals
          const std::string listener = links.for_user.substr(0, links.for_user.find("/connexion/"));
          forged = fetch(listener + "/?code=forged&state=guess", true).status;
          handed = fetch(links.for_opener, false);
          replayed_opener = fetch(links.for_opener, false).status;
          replayed_user = fetch(links.for_user, false).status;
          real = fetch(handed.location, true).status;
        });
      },
      std::chrono::seconds(30), pkce);
  browser.join();
  ASSERT_TRUE(r.succeeded()) << r.text;
  EXPECT_EQ(forged, 400);
  EXPECT_EQ(handed.status, 302);
  EXPECT_TRUE(handed.location.starts_with(p.authorize_url + "?response_type=code&")) << handed.location;
  EXPECT_EQ(replayed_opener, 410);
  EXPECT_EQ(replayed_user, 410);
  EXPECT_EQ(real, 200);
  EXPECT_FALSE(pkce.refresh_token.empty());

  Tokens late;
  long expired = 0;
  r = pkce_sign_in(
      p,
      [&](const BrowserLinks& links) {
        browser = std::thread([&, links] {
          expired = fetch(links.for_opener, true).status;
          real = fetch(links.for_user, true).status;
        });
      },
      std::chrono::seconds(30), late, std::chrono::milliseconds(0));
  browser.join();
  ASSERT_TRUE(r.succeeded()) << r.text;
  EXPECT_EQ(expired, 410);
  EXPECT_EQ(real, 200);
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
  const std::string vntemail = vntemail_over(data);
  std::string out;
  ASSERT_EQ(run(vntemail + device_sign_in_settings(smtp.port(), provider.port()), out, dir), 0) << out;
  EXPECT_NE(out.find("ouvrez " + base(provider.port()) + "/activate et saisissez le code WXYZ-1234"), std::string::npos)
      << out;
  EXPECT_NE(out.find("Connexion     : OAuth2 (custom), connecté"), std::string::npos) << out;
  const std::string secrets = read_file(data + "/secrets/marie.json");
  EXPECT_NE(secrets.find("\"refresh_token\""), std::string::npos);

  ASSERT_EQ(run(vntemail + envoi_mail("un@exemple.fr"), out, dir), 0) << out;
  EXPECT_EQ(count_messages(store), 1u);
  EXPECT_EQ(read_file(state.file("grants")), "device_code\nrefresh_token\n") << "refreshed once";
  EXPECT_EQ(read_file(store.file("auth.log")), "ok\n");

  post(base(provider.port()) + "/revoke");
  EXPECT_EQ(run(vntemail + envoi_mail("un@exemple.fr"), out, dir), 29) << out;
  EXPECT_NE(out.find("Connexion au compte de messagerie expirée ou révoquée (invalid_grant) : reconnectez-vous avec "
                     "« vntemail settings --oauth2 custom »."),
            std::string::npos)
      << out;
  EXPECT_EQ(count_messages(store), 1u) << "nothing sent";

  // No token anywhere but the secrets file: not in the output, the journal, the log or the table.
  const std::string access = read_file(state.file("access_token"));
  ASSERT_FALSE(access.empty());
  ASSERT_EQ(run(vntemail + "settings", out, dir), 0);
  EXPECT_NE(out.find("Connexion     : OAuth2 (custom), connexion OAuth2 à refaire"), std::string::npos) << out;
  std::string shown = out;
  ASSERT_EQ(run(vntemail + "journal -n 0 --json", out, dir), 0);
  shown += out + read_file(data + "/vntemail.log") + read_file(data + "/vntemail.sqlite");
  EXPECT_EQ(shown.find(access), std::string::npos);
  EXPECT_EQ(shown.find("rt-"), std::string::npos);
  EXPECT_EQ(shown.find("at-"), std::string::npos);
}

// The browser sign-in through the command, watched by another local user (nobody, when the test
// runs as root): no command line or environment he can read holds the state, the code challenge
// or the provider's address; the link he finds in the opener's command line is refused to him,
// as is a code he delivers, and nothing is stored; the user's browser then signs in, and the
// link is worth nothing after that.
TEST(OAuth2, VntemailSignsInThroughTheBrowser) {
  TempDir dir, state;
  ServerProcess provider({source_dir + "/tests/mail/oauth2_provider.py", "--state", state.path().string()});
  ASSERT_NE(provider.port(), 0);
  // The opener lingers, as a browser does, and hands its link to the test.
  const std::string link_file = dir.file("link"), done = dir.file("done");
  write_file(dir.file("opener.sh"), "#!/bin/sh\nprintf '%s' \"$1\" > '" + link_file + ".part'\nmv '" + link_file +
                                        ".part' '" + link_file + "'\ni=0\nwhile [ ! -e '" + done +
                                        "' ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done\n");
  fs::permissions(dir.file("opener.sh"), fs::perms::owner_all);
  const std::string data = dir.file("data");
  const std::string vntemail = "VNTEMAIL_OPENER='" + dir.file("opener.sh") + "' " + std::string(VNTEMAIL_BINARY) +
                               " --data '" + data + "' --user marie ";
  std::string out;
  int status = -1;
  TempDir command_dir;  // its output apart from the other user's
  std::thread command([&] {
    status = run(vntemail + "settings --server smtp.exemple.fr --account marie@exemple.fr --oauth2 custom "
                            "--oauth2-flow navigateur --oauth2-client-id client-test --oauth2-authorize-url " +
                     base(provider.port()) + "/authorize --oauth2-token-url " + base(provider.port()) + "/token",
                 out, command_dir);
  });
  for (int i = 0; i < 200 && !fs::exists(link_file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string link = read_file(link_file);
  EXPECT_NE(link.find("/connexion/"), std::string::npos) << link;
  const std::string listener = link.substr(0, link.find("/connexion/"));

  if (::geteuid() == 0) {
    const std::string spy =
        "import glob\n"
        "for p in glob.glob(\"/proc/[0-9]*/cmdline\") + glob.glob(\"/proc/[0-9]*/environ\"):\n"
        "    try:\n"
        "        d = open(p, \"rb\").read()\n"
        "    except OSError:\n"
        "        continue\n"
        // Each word in two halves, so that this very command line does not hold it.
        "    for w in (b\"sta\" b\"te=\", b\"code_chal\" b\"lenge\", b\"redirect\" b\"_uri\", b\"authorize\" b\"?\"):\n"
        "        if w in d:\n"
        "            print(p, w.decode())\n";
    std::string seen;
    ASSERT_EQ(run("runuser -u nobody -- " + python + " -c '" + spy + "'", seen, dir), 0) << seen;
    EXPECT_EQ(seen, "") << "another user reads the sign-in";
    const std::string as_nobody = "runuser -u nobody -- curl -s -o /dev/null -w '%{http_code}' --max-time 10 ";
    ASSERT_EQ(run(as_nobody + "'" + link + "'", seen, dir), 0);
    EXPECT_EQ(seen, "403") << "the link is the user's own";
    ASSERT_EQ(run(as_nobody + "'" + listener + "/?code=forged&state=guess'", seen, dir), 0);
    EXPECT_EQ(seen, "403");
  }
  // A code without our state, from the user's own side: refused, nothing stored.
  EXPECT_EQ(fetch(listener + "/?code=forged&state=guess", true).status, 400);
  EXPECT_EQ(read_file(data + "/secrets/marie.json").find("refresh_token"), std::string::npos);

  EXPECT_EQ(fetch(link, true).status, 200);
  const long replayed = fetch(link, true).status;
  EXPECT_TRUE(replayed == 0 || replayed == 410) << replayed;
  write_file(done, "");
  command.join();
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("Connexion     : OAuth2 (custom), connecté"), std::string::npos) << out;
  EXPECT_EQ(out.find("state="), std::string::npos) << out;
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
  const std::string vntemail = vntemail_over(dir.file("data"));
  std::string out;
  ASSERT_EQ(run(vntemail + device_sign_in_settings(smtp.port(), provider.port()), out, dir), 0) << out;
  // The server now takes another token than the one kept (valid for an hour by its own account).
  write_file(state.file("access_token"), "at-autre");
  ASSERT_EQ(run(vntemail + envoi_mail("un@exemple.fr"), out, dir), 0) << out;
  EXPECT_EQ(count_messages(store), 1u);
  EXPECT_EQ(read_file(state.file("grants")), "device_code\nrefresh_token\n");
  EXPECT_EQ(read_file(store.file("auth.log")), "refused\nok\n");
}
