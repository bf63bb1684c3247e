#!/usr/bin/python3
"""An aiosmtpd server with or without the SMTPUTF8 extension, for address tests.

  /usr/bin/python3 utf8_smtp.py --store DIR [--no-smtputf8]
Each message is stored as DIR/<n>.eml with DIR/<n>.json (envelope and MAIL FROM options);
every MAIL FROM and RCPT TO received is appended to DIR/commands.log, so a test can tell
that nothing was sent. First stdout line: "PORT <n>".
"""
import argparse
import asyncio
import itertools
import json
import logging
import os
import sys

from aiosmtpd.smtp import SMTP

import serving


class Store:
    def __init__(self, folder):
        self.folder = folder
        self.counter = itertools.count(1)

    def log(self, line):
        with open(os.path.join(self.folder, "commands.log"), "a", encoding="utf-8") as f:
            f.write(line + "\n")

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        self.log("MAIL " + address + " " + " ".join(mail_options))
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        self.log("RCPT " + address)
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        base = os.path.join(self.folder, "%06d" % next(self.counter))
        data = {"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos,
                "mail_options": envelope.mail_options}
        for suffix, content in ((".json", json.dumps(data, ensure_ascii=False).encode()),
                                (".eml", envelope.original_content or b"")):
            with open(base + suffix + ".part", "wb") as f:
                f.write(content)
            os.replace(base + suffix + ".part", base + suffix)
        return "250 OK message accepted"


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--store", required=True)
    parser.add_argument("--no-smtputf8", action="store_true")
    args = parser.parse_args()
    logging.getLogger("mail.log").setLevel(logging.CRITICAL + 1)
    handler = Store(args.store)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: SMTP(handler, hostname="utf8.localhost", enable_SMTPUTF8=not args.no_smtputf8,
                     decode_data=False, data_size_limit=None),
        host=args.host, port=0)
    await serving.serve_until_stopped(server)


if __name__ == "__main__":
    asyncio.run(main())
    sys.exit(0)
