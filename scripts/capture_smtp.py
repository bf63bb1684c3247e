#!/usr/bin/python3
"""Small SMTP server that stores what it receives, for tests and demonstrations.

Run with Debian's Python (it has aiosmtpd):
  /usr/bin/python3 scripts/capture_smtp.py --host 127.0.0.1 --port 0 --store DIR
The first line on stdout is "PORT <n>", the port actually listened on.
Each message is stored as DIR/<n>.eml, with its envelope in DIR/<n>.json
(written first; both appear atomically by rename).
"""
import argparse
import asyncio
import itertools
import json
import logging
import os
import signal
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Store:
    def __init__(self, folder):
        self.folder = folder
        self.counter = itertools.count(1)

    async def handle_DATA(self, server, session, envelope):
        if self.folder:
            n = next(self.counter)
            base = os.path.join(self.folder, "%06d" % n)
            envelope_data = {"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos}
            for suffix, data in ((".json", json.dumps(envelope_data).encode()),
                                 (".eml", envelope.original_content or b"")):
                tmp = base + suffix + ".part"
                with open(tmp, "wb") as f:
                    f.write(data)
                os.replace(tmp, base + suffix)
        return "250 OK message accepted"


def make_authenticator(user, password):
    def authenticate(server, session, envelope, mechanism, auth_data):
        if isinstance(auth_data, LoginPassword):
            ok = auth_data.login.decode() == user and auth_data.password.decode() == password
            return AuthResult(success=ok, handled=False)
        return AuthResult(success=False, handled=False)
    return authenticate


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--store", default=None)
    parser.add_argument("--starttls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--auth", metavar="USER:PASSWORD")
    parser.add_argument("--quiet", action="store_true", help="no session log on stderr")
    args = parser.parse_args()
    if args.quiet:
        logging.getLogger("mail.log").setLevel(logging.CRITICAL + 1)
        warnings.filterwarnings("ignore")

    tls_context = None
    if args.starttls:
        tls_context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls_context.load_cert_chain(args.starttls[0], args.starttls[1])
    authenticator = None
    if args.auth:
        user, _, password = args.auth.partition(":")
        authenticator = make_authenticator(user, password)
    if args.store:
        os.makedirs(args.store, exist_ok=True)
    handler = Store(args.store)

    def factory():
        return SMTP(handler,
                    hostname="capture.localhost",
                    data_size_limit=None,
                    enable_SMTPUTF8=True,
                    tls_context=tls_context,
                    require_starttls=tls_context is not None,
                    authenticator=authenticator,
                    auth_required=authenticator is not None,
                    auth_require_tls=tls_context is not None)

    loop = asyncio.get_running_loop()
    server = await loop.create_server(factory, host=args.host, port=args.port)
    port = server.sockets[0].getsockname()[1]
    print("PORT %d" % port, flush=True)
    stop = asyncio.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    await stop.wait()
    server.close()
    await server.wait_closed()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        pass
    sys.exit(0)
