#!/usr/bin/python3
"""The server's guards: without the token (a fresh browser profile, the address without its
token) the page is refused with the French text; a wrong token, another Host header, or a POST
from another origin is refused with 403, even with the session's cookie."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vntui
from selenium.webdriver.common.by import By
from vntui import ADDRESS_REFUSED, UNKNOWN_SESSION, check


def scenario(s):
    # A second browser, with a profile of its own, that never saw the token.
    first = s.driver
    s.driver = None
    s.start_browser()
    stranger = s.driver
    try:
        for path in ("/", "/documents", "/modeles", "/api/view?after=0", "/assets/app.js"):
            stranger.get(s.base + path)
            body = s.wait(lambda d: d.find_element(By.TAG_NAME, "body").text, "page de refus de " + path)
            check(UNKNOWN_SESSION in body, "%s sans jeton : %r" % (path, body[:300]))
        s.shot()
    finally:
        stranger.quit()
        s.driver = first

    cookie = "vntemail_session=" + s.token
    wrong = ("B" if s.token[0] == "A" else "A") + s.token[1:]  # one character off
    host = "127.0.0.1:%d" % s.port
    cases = [
        # (what, method, path, headers, body, expected status, expected text or None)
        ("jeton faux", "GET", "/?jeton=" + wrong, {"Host": host}, None, 403, None),
        ("sans cookie", "GET", "/documents", {"Host": host}, None, 403, UNKNOWN_SESSION),
        ("cookie faux", "GET", "/documents", {"Host": host, "Cookie": "vntemail_session=" + wrong}, None, 403,
         UNKNOWN_SESSION),
        ("autre Host", "GET", "/documents", {"Host": "evil.example", "Cookie": cookie}, None, 403, ADDRESS_REFUSED),
        ("autre Host, même port", "GET", "/documents", {"Host": "evil.example:%d" % s.port, "Cookie": cookie}, None,
         403, ADDRESS_REFUSED),
        ("autre Host avec le jeton", "GET", "/?jeton=" + s.token, {"Host": "evil.example"}, None, 403,
         ADDRESS_REFUSED),
        ("autre origine", "POST", "/api/action", {"Host": host, "Cookie": cookie, "Origin": "http://evil.example",
                                                  "Content-Type": "application/json"},
         '{"kind":"branch","name":"VALIDER","value":""}', 403, None),
        ("bonne session", "GET", "/documents", {"Host": host, "Cookie": cookie}, None, 200, None),
    ]
    for what, method, path, headers, body, status, text in cases:
        got, answer = s.http(method, path, headers, body)
        check(got == status, "%s : statut %d au lieu de %d (%r)" % (what, got, status, answer[:200]))
        if text:
            check(text in answer, "%s : texte %r" % (what, answer[:300]))

    # The session opened with the token still works in its own browser.
    s.driver.get(s.base + "/documents")
    s.wait_css("nav a[data-nav='modeles']")


if __name__ == "__main__":
    sys.exit(vntui.run("security", scenario))
