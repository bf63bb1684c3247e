#!/usr/bin/python3
"""A small OAuth2 provider on 127.0.0.1 for the tests: device authorization, token
(device_code, refresh_token and authorization_code grants with PKCE S256) and an
authorize endpoint that approves at once (test only).

  /usr/bin/python3 oauth2_provider.py --state DIR [--refresh-token R] [--expires-in N]

The first line on stdout is "PORT <n>". DIR/access_token always holds the one access token
that is valid (the XOAUTH2 SMTP server reads it); DIR/grants counts the token grants by
kind, one per line ("refresh_token"...). POST /revoke forgets every refresh token.
"""
import argparse
import base64
import hashlib
import http.server
import itertools
import json
import os
import signal
import sys
import threading
import urllib.parse


class Provider:
    def __init__(self, state, refresh_token, expires_in):
        self.state = state
        self.refresh_tokens = {refresh_token} if refresh_token else set()
        self.expires_in = expires_in
        self.counter = itertools.count(1)
        self.devices = {}  # device_code -> polls so far
        self.codes = {}    # authorization code -> (challenge, redirect_uri)
        self.lock = threading.Lock()

    def write(self, name, text, append=False):
        path = os.path.join(self.state, name)
        if append:
            with open(path, "a") as f:
                f.write(text)
            return
        with open(path + ".part", "w") as f:
            f.write(text)
        os.replace(path + ".part", path)

    def issue(self, grant):
        n = next(self.counter)
        access = "at-%d-%s" % (n, os.urandom(6).hex())
        refresh = "rt-%d-%s" % (n, os.urandom(6).hex())
        self.refresh_tokens.add(refresh)
        self.write("access_token", access)
        self.write("grants", grant + "\n", append=True)
        return {"access_token": access, "refresh_token": refresh, "token_type": "Bearer",
                "expires_in": self.expires_in}


def make_handler(provider):
    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def reply(self, status, body, headers=None):
            data = json.dumps(body).encode()
            self.send_response(status)
            for k, v in (headers or {}).items():
                self.send_header(k, v)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            url = urllib.parse.urlparse(self.path)
            q = dict(urllib.parse.parse_qsl(url.query))
            if url.path != "/authorize":
                return self.reply(404, {"error": "not_found"})
            if q.get("code_challenge_method") != "S256" or not q.get("code_challenge") or not q.get("state"):
                return self.reply(400, {"error": "invalid_request"})
            code = "code-" + os.urandom(6).hex()
            with provider.lock:
                provider.codes[code] = (q["code_challenge"], q.get("redirect_uri", ""))
            target = q["redirect_uri"] + "?" + urllib.parse.urlencode({"code": code, "state": q["state"]})
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()

        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            form = dict(urllib.parse.parse_qsl(self.rfile.read(length).decode()))
            path = urllib.parse.urlparse(self.path).path
            with provider.lock:
                if path == "/revoke":
                    provider.refresh_tokens.clear()
                    return self.reply(200, {})
                if path == "/device":
                    device = "dev-" + os.urandom(6).hex()
                    provider.devices[device] = 0
                    port = self.server.server_address[1]
                    return self.reply(200, {"device_code": device, "user_code": "WXYZ-1234",
                                            "verification_uri": "http://127.0.0.1:%d/activate" % port,
                                            "expires_in": 30, "interval": 1})
                if path != "/token":
                    return self.reply(404, {"error": "not_found"})
                if form.get("client_id") != "client-test":
                    return self.reply(401, {"error": "invalid_client"})
                grant = form.get("grant_type")
                if grant == "refresh_token":
                    if form.get("refresh_token") not in provider.refresh_tokens:
                        return self.reply(400, {"error": "invalid_grant",
                                                "error_description": "token revoked"})
                    return self.reply(200, provider.issue("refresh_token"))
                if grant == "urn:ietf:params:oauth:grant-type:device_code":
                    device = form.get("device_code")
                    if device not in provider.devices:
                        return self.reply(400, {"error": "invalid_grant"})
                    provider.devices[device] += 1
                    # The user "signs in" while the first poll is pending.
                    if provider.devices[device] < 2:
                        return self.reply(400, {"error": "authorization_pending"})
                    del provider.devices[device]
                    return self.reply(200, provider.issue("device_code"))
                if grant == "authorization_code":
                    found = provider.codes.pop(form.get("code"), None)
                    if not found:
                        return self.reply(400, {"error": "invalid_grant"})
                    challenge, redirect = found
                    digest = hashlib.sha256(form.get("code_verifier", "").encode()).digest()
                    computed = base64.urlsafe_b64encode(digest).decode().rstrip("=")
                    if computed != challenge or form.get("redirect_uri") != redirect:
                        return self.reply(400, {"error": "invalid_grant"})
                    return self.reply(200, provider.issue("authorization_code"))
                return self.reply(400, {"error": "unsupported_grant_type"})

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--state", required=True)
    parser.add_argument("--refresh-token", default="")
    parser.add_argument("--expires-in", type=int, default=3600)
    args = parser.parse_args()
    os.makedirs(args.state, exist_ok=True)
    provider = Provider(args.state, args.refresh_token, args.expires_in)
    provider.write("access_token", "")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(provider))
    print("PORT %d" % server.server_address[1], flush=True)
    signal.signal(signal.SIGTERM, lambda *a: threading.Thread(target=server.shutdown).start())
    server.serve_forever()


if __name__ == "__main__":
    main()
    sys.exit(0)
