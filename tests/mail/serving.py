"""What every test server of this folder does once listening: print its port for the test that
started it, then serve until SIGTERM or SIGINT."""
import asyncio
import signal


async def serve_until_stopped(server):
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    loop = asyncio.get_running_loop()
    stop = asyncio.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    await stop.wait()
    server.close()
