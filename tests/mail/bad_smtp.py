#!/usr/bin/python3
"""A misbehaving SMTP server for fault tests.

  /usr/bin/python3 bad_smtp.py --mode MODE [--refuse ADDRESS]
Modes: refuse-rcpt (550 for --refuse), 452-after-data, 552-after-data,
drop-after-data (closes the connection instead of answering the data), silent
(accepts connections and never says anything). First stdout line: "PORT <n>".
"""
import argparse
import asyncio
import signal
import sys


async def serve(reader, writer, mode, refused):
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
                await say("250-bad.localhost")
                await say("250 8BITMIME")
            elif verb.startswith("HELO"):
                await say("250 bad.localhost")
            elif verb.startswith("MAIL FROM"):
                await say("250 OK")
            elif verb.startswith("RCPT TO"):
                address = command[command.find("<") + 1:command.rfind(">")]
                if mode == "refuse-rcpt" and address.lower() == refused.lower():
                    await say("550 5.1.1 <%s>: Recipient address rejected: User unknown" % address)
                else:
                    await say("250 OK")
            elif verb == "DATA":
                await say("354 End data with <CR><LF>.<CR><LF>")
                while True:
                    data = await reader.readline()
                    if not data or data == b".\r\n":
                        break
                if mode == "452-after-data":
                    await say("452 4.3.1 Insufficient system storage")
                elif mode == "552-after-data":
                    await say("552 5.3.4 Message size exceeds fixed limit")
                elif mode == "drop-after-data":
                    writer.close()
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
    parser.add_argument("--mode", required=True,
                        choices=["refuse-rcpt", "452-after-data", "552-after-data", "drop-after-data", "silent"])
    parser.add_argument("--refuse", default="")
    args = parser.parse_args()
    server = await asyncio.start_server(lambda r, w: serve(r, w, args.mode, args.refuse), args.host, args.port)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    loop = asyncio.get_running_loop()
    stop = asyncio.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    await stop.wait()
    server.close()


if __name__ == "__main__":
    asyncio.run(main())
    sys.exit(0)
