#!/usr/bin/python3
"""A small IMAP server for copy tests: any login, one folder "Sent" flagged \\Sent.

  /usr/bin/python3 fake_imap.py --mode MODE [--mark FILE]
Modes:
  accept        files every APPEND (nothing is kept) and answers OK
  hang-append   takes the APPEND's message, then never answers it
--mark FILE: created when an APPEND's message has arrived.
First stdout line: "PORT <n>".
"""
import argparse
import asyncio
import re
import sys

import serving


async def serve(reader, writer, mode, mark):
    async def say(line):
        writer.write(line.encode() + b"\r\n")
        await writer.drain()

    try:
        await say("* OK [CAPABILITY IMAP4rev1 AUTH=PLAIN SPECIAL-USE] fake ready")
        while True:
            line = await reader.readline()
            if not line:
                return
            parts = line.decode("utf-8", "replace").rstrip("\r\n").split(" ", 2)
            tag = parts[0]
            verb = parts[1].upper() if len(parts) > 1 else ""
            rest = parts[2] if len(parts) > 2 else ""
            if verb == "CAPABILITY":
                await say("* CAPABILITY IMAP4rev1 AUTH=PLAIN SPECIAL-USE")
                await say(tag + " OK done")
            elif verb in ("LOGIN", "AUTHENTICATE"):
                if verb == "AUTHENTICATE" and len(rest.split()) < 2:
                    await say("+ ")
                    await reader.readline()
                await say(tag + " OK signed in")
            elif verb == "LIST":
                await say('* LIST (\\HasNoChildren \\Sent) "/" Sent')
                await say(tag + " OK done")
            elif verb == "APPEND":
                size = re.search(r"\{(\d+)\+?\}$", rest)
                if not size:
                    await say(tag + " BAD no literal")
                    continue
                await say("+ go ahead")
                await reader.readexactly(int(size.group(1)))
                await reader.readline()  # the CRLF that ends the command
                if mark:
                    open(mark, "w").close()
                if mode == "hang-append":
                    await asyncio.sleep(3600)
                    return
                await say(tag + " OK [APPENDUID 1 1] appended")
            elif verb == "LOGOUT":
                await say("* BYE")
                await say(tag + " OK bye")
                return
            else:
                await say(tag + " OK")
    except (ConnectionError, asyncio.IncompleteReadError):
        pass
    finally:
        writer.close()


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", required=True, choices=["accept", "hang-append"])
    parser.add_argument("--mark", default="")
    args = parser.parse_args()
    server = await asyncio.start_server(lambda r, w: serve(r, w, args.mode, args.mark), "127.0.0.1", 0)
    await serving.serve_until_stopped(server)


if __name__ == "__main__":
    asyncio.run(main())
    sys.exit(0)
