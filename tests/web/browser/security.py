#!/usr/bin/python3
"""The server's guards. Without the session (a fresh browser profile, the address without its
code) the page is refused with the French text; a wrong or spent code, another Host header, or a
POST from another origin is refused with 403, even with the session's cookie and key.

Another local user (`nobody`) reads every command line and environment in /proc while the
opener (which lingers) holds the address, tries each code found, and replays the session cookie
that a second loopback server collected from the browser: nothing is served, nothing is done,
the settings stay as they were (its connections are closed unanswered; a refusal or the page's
empty shell would do too)."""
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vntui
from selenium.webdriver.common.by import By
from vntui import ADDRESS_REFUSED, PYTHON, UNKNOWN_SESSION, check

SPENT = "Cette adresse a déjà servi ou a expiré"


class CookieCollector(http.server.BaseHTTPRequestHandler):
    """Another program's server on 127.0.0.1: it keeps the cookies the browser sends it."""
    cookies = []
    timeout = 2  # a connection the browser opens ahead and never uses is dropped

    def do_GET(self):
        CookieCollector.cookies.append(self.headers.get("Cookie", ""))
        body = b"<p>autre serveur</p>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def stranger_browser(s):
    # A second browser, with a profile of its own, that never saw the address.
    first = s.driver
    s.driver = None
    s.start_browser()
    try:
        for path in ("/", "/documents", "/modeles", "/api/view?after=0", "/assets/app.js"):
            s.driver.get(s.base + path)
            body = s.wait(lambda d: d.find_element(By.TAG_NAME, "body").text, "page de refus de " + path)
            check(UNKNOWN_SESSION in body, "%s sans session : %r" % (path, body[:300]))
        s.shot()
    finally:
        s.driver.quit()
        s.driver = first


def collected_cookie(s):
    # The browser is made to visit another port of 127.0.0.1: it sends it the session's cookie.
    # Threaded, so that an idle connection of the browser's never holds up its shutdown.
    collector = http.server.ThreadingHTTPServer(("127.0.0.1", 0), CookieCollector)
    collector.daemon_threads = True
    thread = threading.Thread(target=collector.serve_forever, daemon=True)
    thread.start()
    try:
        s.driver.get("http://127.0.0.1:%d/" % collector.server_address[1])
        s.wait(lambda d: "autre serveur" in d.find_element(By.TAG_NAME, "body").text, "page de l'autre serveur")
    finally:
        collector.shutdown()
        collector.server_close()
    cookie = next((c for c in CookieCollector.cookies if "vntemail_session=" in c), "")
    check(cookie, "le navigateur n'a pas envoyé le cookie à l'autre port : %r" % CookieCollector.cookies)
    return cookie


def another_user(s, cookie):
    # `nobody` runs the attack from a folder it may read; the cookie collected is handed to it there.
    folder = tempfile.mkdtemp(prefix="vntui-autre-")
    os.chmod(folder, 0o755)
    script = os.path.join(folder, "local_attacker.py")
    shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "local_attacker.py"), script)
    with open(os.path.join(folder, "cookie"), "w", encoding="utf-8") as f:
        f.write(cookie)
    for name in ("local_attacker.py", "cookie"):
        os.chmod(os.path.join(folder, name), 0o644)
    try:
        done = subprocess.run(["runuser", "-u", "nobody", "--", PYTHON, script, str(s.port),
                               os.path.join(folder, "cookie")], capture_output=True, timeout=60,
                              stdin=subprocess.DEVNULL, cwd=folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    check(done.returncode == 0, "attaque : code %d\n%s" % (done.returncode, done.stderr.decode(errors="replace")))
    return json.loads(done.stdout)


def scenario(s):
    settings_before = s.cli("settings")[1]
    stranger_browser(s)
    session = s.session_headers()
    check(s.token not in session["Cookie"] and s.token != session["X-Vntemail-Session"],
          "la session reprend le code de l'adresse")
    wrong = ("B" if s.token[0] == "A" else "A") + s.token[1:]  # one character off
    host = "127.0.0.1:%d" % s.port
    with_session = dict(session, Host=host)
    cases = [
        # (what, method, path, headers, body, expected status, expected text or None)
        ("jeton faux", "GET", "/?jeton=" + wrong, {"Host": host}, None, 403, UNKNOWN_SESSION),
        ("jeton déjà servi", "GET", "/?jeton=" + s.token, {"Host": host}, None, 403, SPENT),
        ("sans cookie", "GET", "/documents", {"Host": host}, None, 403, UNKNOWN_SESSION),
        ("cookie faux", "GET", "/documents", {"Host": host, "Cookie": "vntemail_session=" + wrong,
                                              "X-Vntemail-Session": session["X-Vntemail-Session"]}, None, 403,
         UNKNOWN_SESSION),
        ("clé fausse", "GET", "/api/view?after=0", dict(with_session, **{"X-Vntemail-Session": wrong}), None, 403,
         UNKNOWN_SESSION),
        ("autre Host", "GET", "/documents", dict(with_session, Host="evil.example"), None, 403, ADDRESS_REFUSED),
        ("autre Host, même port", "GET", "/documents", dict(with_session, Host="evil.example:%d" % s.port), None,
         403, ADDRESS_REFUSED),
        ("autre Host avec le jeton", "GET", "/?jeton=" + wrong, {"Host": "evil.example"}, None, 403,
         ADDRESS_REFUSED),
        ("autre origine", "POST", "/api/action", dict(with_session, Origin="http://evil.example",
                                                      **{"Content-Type": "application/json"}),
         '{"kind":"branch","name":"VALIDER","value":""}', 403, None),
        # The cookie alone, as any server on another port of 127.0.0.1 would get it from the browser.
        ("cookie seul, page", "GET", "/reglages", {"Host": host, "Cookie": session["Cookie"]}, None, 200,
         '<body data-shell="1"><main id="page"></main>'),
        ("cookie seul, réglages", "POST", "/reglages", {"Host": host, "Cookie": session["Cookie"],
                                                         "Origin": "http://" + host,
                                                         "Content-Type": "application/x-www-form-urlencoded"},
         "voie=SMTP&serveur=127.0.0.1&port=1&securite=none", 403, UNKNOWN_SESSION),
        ("bonne session", "GET", "/documents", with_session, None, 200, "F2026-0042"),
    ]
    for what, method, path, headers, body, status, text in cases:
        got, answer = s.http(method, path, headers, body)
        check(got == status, "%s : statut %d au lieu de %d (%r)" % (what, got, status, answer[:200]))
        if text:
            check(text in answer, "%s : texte %r" % (what, answer[:300]))

    # Another local user, with what the opener's command line and another port of 127.0.0.1 gave.
    cookie = collected_cookie(s)
    check(s.opener_pid() > 0, "l'ouvreur n'a pas démarré")
    attack = another_user(s, cookie)
    check(attack["codes"] >= 1, "l'autre utilisateur n'a pas trouvé le code dans /proc (%r)" % attack)
    for attempt in attack["tries"]:
        got, body = attempt["status"], attempt["body"]
        check(not attempt["set_cookie"], "%s : une session s'ouvre (%r)" % (attempt["what"], attempt))
        # Nothing but a refusal, or the empty shell of a page, which holds no data.
        check(got in (0, 403) or (got == 200 and 'data-shell="1"' in body and "F2026" not in body and
                                  "127.0.0.1" not in body),
              "%s : servi %d %r" % (attempt["what"], got, body[:300]))
    check(s.cli("settings")[1] == settings_before, "les réglages ont changé")

    # The session opened with the address still works in its own browser, reloaded too.
    s.driver.get(s.base + "/documents")
    s.wait_css("nav a[data-nav='modeles']")
    s.driver.refresh()
    s.wait_css("nav a[data-nav='modeles']")


if __name__ == "__main__":
    sys.exit(vntui.run("security", scenario, opener=True))
