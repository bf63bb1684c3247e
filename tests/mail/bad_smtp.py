#!/usr/bin/python3
"""A misbehaving SMTP server for fault tests: each mode fails one stage of the conversation.

  /usr/bin/python3 bad_smtp.py --mode MODE [--refuse ADDRESS] [--mechanisms "PLAIN LOGIN"] [--auth-log FILE]
Modes:
  starttls-refused   offers STARTTLS, then answers it 454
  auth-refused       offers AUTH PLAIN LOGIN, refuses every account (535)
  auth-echo          offers AUTH --mechanisms, and refuses each account with a 535 that repeats
                     what it was sent, as sent (base64) and decoded; each AUTH's decoded
                     credentials are appended to the --auth-log file, one line each
  refuse-mail-from   550 to MAIL FROM
  size-limit         offers SIZE 1000, 552 to a MAIL FROM that declares more
  refuse-rcpt        550 to RCPT TO --refuse
  drop-after-rcpt    closes the connection instead of answering DATA
  refuse-data        554 to the DATA command
  451-after-data, 452-after-data, 552-after-data, 554-after-data
                     that reply to the end of the message data
  drop-after-data    closes the connection instead of answering the data
  drop-during-data   closes the connection after the first line of the data
  stall-during-data  stops reading after the first line of the data
  silent             accepts connections and never says anything
First stdout line: "PORT <n>".
"""
import argparse
import asyncio
import base64
import binascii
import sys

import serving

AFTER_DATA = {
    "451-after-data": "451 4.7.1 Greylisted, please try again later",
    "452-after-data": "452 4.3.1 Insufficient system storage",
    "552-after-data": "552 5.3.4 Message size exceeds fixed limit",
    "554-after-data": "554 5.7.1 Message rejected as spam",
}
MODES = ["starttls-refused", "auth-refused", "refuse-mail-from", "size-limit", "refuse-rcpt", "drop-after-rcpt",
         "refuse-data", "drop-after-data", "drop-during-data", "stall-during-data", "silent", "auth-echo"] + sorted(AFTER_DATA)


def decoded(lines):
    out = []
    for line in lines:
        try:
            out.append(base64.b64decode(line, validate=True).decode("utf-8", "replace"))
        except (binascii.Error, ValueError):
            out.append(line)
    return " ".join(out).replace("\0", " ").replace("\x01", " ")


async def echo_auth(reader, say, command, auth_log):
    """Reads the credentials of one AUTH, logs them decoded and repeats them in the refusal."""
    parts = command.split()
    mechanism = parts[1].upper() if len(parts) > 1 else ""
    lines = parts[2:3]
    if mechanism == "LOGIN":
        if not lines:
            await say("334 VXNlcm5hbWU6")
            lines.append((await reader.readline()).decode("utf-8", "replace").strip())
        await say("334 UGFzc3dvcmQ6")
        lines.append((await reader.readline()).decode("utf-8", "replace").strip())
    elif not lines:
        await say("334 ")
        lines.append((await reader.readline()).decode("utf-8", "replace").strip())
    clear = decoded(lines)
    if auth_log:
        with open(auth_log, "a", encoding="utf-8") as log:
            log.write(mechanism + " " + clear + "\n")
    await say("535 5.7.8 Refused %s credentials %s (%s)" % (mechanism, " ".join(lines), clear))


async def serve(reader, writer, mode, refused, mechanisms="PLAIN LOGIN", auth_log=""):
    async def say(line):
        writer.write(line.encode() + b"\r\n")
        await writer.drain()

    try:
        if mode == "silent":
            await reader.read()  # until the client gives up
            return
        await say("220 bad.localhost ESMTP")
        while True:
            line = await reader.readline()
            if not line:
                return
            command = line.decode("utf-8", "replace").strip()
            verb = command.upper()
            if verb.startswith("EHLO"):
                extensions = ["8BITMIME"]
                if mode == "starttls-refused":
                    extensions.append("STARTTLS")
                if mode == "auth-refused":
                    extensions.append("AUTH PLAIN LOGIN")
                if mode == "auth-echo":
                    extensions.append("AUTH " + mechanisms)
                if mode == "size-limit":
                    extensions.append("SIZE 1000")
                await say("250-bad.localhost")
                for e in extensions[:-1]:
                    await say("250-" + e)
                await say("250 " + extensions[-1])
            elif verb.startswith("HELO"):
                await say("250 bad.localhost")
            elif verb.startswith("STARTTLS"):
                await say("454 4.7.0 TLS not available due to temporary reason")
            elif verb.startswith("AUTH") and mode == "auth-echo":
                await echo_auth(reader, say, command, auth_log)
            elif verb.startswith("AUTH"):
                if len(command.split()) < 3:  # credentials come on the next line
                    await say("334 ")
                    if not await reader.readline():
                        return
                await say("535 5.7.8 Authentication credentials invalid")
            elif verb.startswith("MAIL FROM"):
                size = 0
                for param in verb.split()[2:]:
                    if param.startswith("SIZE="):
                        size = int(param[5:])
                if mode == "refuse-mail-from":
                    await say("550 5.7.1 Sender address rejected: not owned by user")
                elif mode == "size-limit" and size > 1000:
                    await say("552 5.3.4 Message size exceeds fixed maximum message size")
                else:
                    await say("250 OK")
            elif verb.startswith("RCPT TO"):
                address = command[command.find("<") + 1:command.rfind(">")]
                if mode == "refuse-rcpt" and address.lower() == refused.lower():
                    await say("550 5.1.1 <%s>: Recipient address rejected: User unknown" % address)
                else:
                    await say("250 OK")
            elif verb == "DATA":
                if mode == "drop-after-rcpt":
                    return
                if mode == "refuse-data":
                    await say("554 5.5.1 Error: no valid recipients")
                    continue
                await say("354 End data with <CR><LF>.<CR><LF>")
                if mode in ("drop-during-data", "stall-during-data"):
                    await reader.readline()
                    if mode == "stall-during-data":
                        await asyncio.sleep(3600)
                    return
                while True:
                    data = await reader.readline()
                    if not data or data == b".\r\n":
                        break
                if mode in AFTER_DATA:
                    await say(AFTER_DATA[mode])
                elif mode == "drop-after-data":
                    return
                else:
                    await say("250 OK")
            elif verb == "RSET" or verb.startswith("NOOP"):
                await say("250 OK")
            elif verb == "QUIT":
                await say("221 Bye")
                return
            else:
                await say("502 5.5.2 Command not recognised")
    except (ConnectionError, asyncio.IncompleteReadError):
        pass
    finally:
        writer.close()


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--mode", required=True, choices=MODES)
    parser.add_argument("--refuse", default="")
    parser.add_argument("--mechanisms", default="PLAIN LOGIN")
    parser.add_argument("--auth-log", default="")
    args = parser.parse_args()
    server = await asyncio.start_server(
        lambda r, w: serve(r, w, args.mode, args.refuse, args.mechanisms, args.auth_log), args.host, args.port)
    await serving.serve_until_stopped(server)


if __name__ == "__main__":
    asyncio.run(main())
    sys.exit(0)
