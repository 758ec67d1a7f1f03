"""WebSocket peers for the socket tests, on 127.0.0.1 only.

    websocket_peer.py FOLDER echo [--tls] [--protocol NAME]
        A server on a port of the system's choice that echoes every message with its type and obeys
        the text commands below. With --tls it speaks wss with a self-signed certificate that openssl
        makes in FOLDER; with --protocol it offers that sub-protocol.
    websocket_peer.py FOLDER client PORT (--framed A B | --raw)
        A client of the program's WebSocket server at PORT: with --framed it answers the greeting with
        the signature words A and B and sends framed messages; with --raw it sends plain ones. What it
        saw goes to FOLDER/result, one line per step.
"""
import argparse
import asyncio
import os
import ssl
import struct
import subprocess
import sys

import websockets

from host_peer import announce, write_whole

GREETING = b"TD:Kelvoq-Connect\0"
FRAME_MAGIC = 0xDEADC0DE


def frame(payload):
    return struct.pack("<III", FRAME_MAGIC, 12, len(payload)) + payload


async def echo(ws, path=None):
    async for message in ws:
        if message == "cmd:fragments":
            await ws.send(["frag", "ment", "ed"])
        elif message == "cmd:binary-fragments":
            await ws.send([b"\x01\x02", b"\x03\x04"])
        elif message == "cmd:ping":
            # An empty ping: WinHTTP under Wine 8 fails a receive when a ping carries data.
            await asyncio.wait_for(await ws.ping(b""), 5)
            await ws.send("pong received")
        elif message == "cmd:close":
            await ws.close(4000, "bye")
        elif message == "cmd:protocol":
            await ws.send(ws.request_headers.get("Sec-WebSocket-Protocol", "none"))
        else:
            await ws.send(message)


async def refuse(path, request_headers):
    """Requests for /refuse get a refusal with a body of two lines instead of the upgrade."""
    if path == "/refuse":
        return 403, [("Content-Type", "text/plain")], b"no entry\nfor you\n"
    return None


def tls_context(folder):
    cert = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                   check=True, capture_output=True)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


async def serve(folder, use_tls, protocol):
    context = tls_context(folder) if use_tls else None
    protocols = [protocol] if protocol else None
    async with websockets.serve(echo, "127.0.0.1", 0, ssl=context, subprotocols=protocols, compression=None,
                                max_size=None, process_request=refuse) as server:
        announce(folder, server.sockets[0].getsockname()[1])
        await asyncio.Future()


async def client(folder, port, framed, signature_a, signature_b):
    steps = []
    try:
        # The client checks the server's accept value against its own key.
        async with websockets.connect("ws://127.0.0.1:%d/chat" % port, compression=None, close_timeout=1,
                                      max_size=None) as ws:
            steps.append("connected")
            if framed:
                greeting = await asyncio.wait_for(ws.recv(), 10)
                steps.append("greeting ok" if greeting == GREETING else "greeting %r" % greeting)
                await ws.send(struct.pack("<IIII", signature_a, signature_b, 16, 0))
                acceptance = await asyncio.wait_for(ws.recv(), 10)
                steps.append("acceptance %d" % len(acceptance))
                await ws.send(frame(b"hello"))
                await ws.send(frame(b"m" * 300))
                await ws.send(frame(b"l" * 70000))
                whole = frame(b"in fragments")
                await ws.send([whole[:5], whole[5:9], whole[9:]])
            else:
                await ws.send("plain text")
                await ws.send(b"\x00\x01binary")
            await asyncio.wait_for(await ws.ping(b"tandrel"), 10)
            steps.append("pong")
            reply = await asyncio.wait_for(ws.recv(), 20)
            steps.append("reply %s %s" % ("text" if isinstance(reply, str) else "binary",
                                          reply if isinstance(reply, str) else reply.hex()))
        steps.append("closed")
    except Exception as error:  # the test reads what went wrong from the result
        steps.append("error %r" % error)
    write_whole(folder, "result", "\n".join(steps) + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("mode", choices=["echo", "client"])
    parser.add_argument("port", nargs="?", type=int, default=0)
    parser.add_argument("--tls", action="store_true")
    parser.add_argument("--protocol")
    parser.add_argument("--framed", nargs=2, type=int, metavar=("A", "B"))
    parser.add_argument("--raw", action="store_true")
    args = parser.parse_args()
    if args.mode == "echo":
        asyncio.run(serve(args.folder, args.tls, args.protocol))
        return
    announce(args.folder, 0)
    framed = args.framed is not None
    a, b = args.framed if framed else (0, 0)
    asyncio.run(client(args.folder, args.port, framed, a, b))


if __name__ == "__main__":
    sys.exit(main())
