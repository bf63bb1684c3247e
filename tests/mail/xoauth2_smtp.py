#!/usr/bin/python3
"""SMTP server on 127.0.0.1 that takes only XOAUTH2 with the provider's current access
token (read from a file at each AUTH), and stores what it receives like capture_smtp.py.

  /usr/bin/python3 xoauth2_smtp.py --token-file FILE --user MAILBOX --store DIR

The first line on stdout is "PORT <n>". DIR/auth.log gets one line per AUTH: "ok" or "refused".
"""
import argparse
import asyncio
import base64
import itertools
import json
import logging
import os
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult

import serving


class Handler:
    def __init__(self, store, token_file, user):
        self.store = store
        self.token_file = token_file
        self.user = user
        self.counter = itertools.count(1)

    def log(self, text):
        with open(os.path.join(self.store, "auth.log"), "a") as f:
            f.write(text + "\n")

    async def auth_XOAUTH2(self, server, args):
        if len(args) == 1:
            response = await server.challenge_auth("", encode_to_b64=False)
            if not isinstance(response, bytes):
                return AuthResult(success=False, handled=False)
        else:
            try:
                response = base64.b64decode(args[1], validate=True)
            except Exception:
                return AuthResult(success=False, handled=False)
        fields = dict(part.split("=", 1) for part in response.decode(errors="replace").split("\x01") if "=" in part)
        with open(self.token_file) as f:
            current = f.read().strip()
        ok = bool(current) and fields.get("user") == self.user and fields.get("auth") == "Bearer " + current
        self.log("ok" if ok else "refused")
        return AuthResult(success=ok, handled=False)

    async def handle_DATA(self, server, session, envelope):
        if not session.authenticated:
            return "530 5.7.0 Authentication required"
        n = next(self.counter)
        base = os.path.join(self.store, "%06d" % n)
        envelope_data = {"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos}
        for suffix, data in ((".json", json.dumps(envelope_data).encode()),
                             (".eml", envelope.original_content or b"")):
            with open(base + suffix + ".part", "wb") as f:
                f.write(data)
            os.replace(base + suffix + ".part", base + suffix)
        return "250 OK message accepted"


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--token-file", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--store", required=True)
    args = parser.parse_args()
    logging.getLogger("mail.log").setLevel(logging.CRITICAL + 1)
    warnings.filterwarnings("ignore")
    os.makedirs(args.store, exist_ok=True)
    handler = Handler(args.store, args.token_file, args.user)

    def factory():
        return SMTP(handler, hostname="oauth.localhost", data_size_limit=None,
                    auth_required=True, auth_require_tls=False,
                    auth_exclude_mechanism=["LOGIN", "PLAIN"])

    loop = asyncio.get_running_loop()
    server = await loop.create_server(factory, host="127.0.0.1", port=0)
    await serving.serve_until_stopped(server)


if __name__ == "__main__":
    asyncio.run(main())
    sys.exit(0)
