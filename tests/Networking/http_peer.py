"""An HTTP peer for the HTTP client's tests, on 127.0.0.1 only.

    http_peer.py FOLDER [--tls]
        A threading HTTP server on a port of the system's choice; with --tls it speaks https with a
        self-signed certificate that openssl makes in FOLDER (clients must refuse it).

Paths:
    /echo...            200; the body describes the request: "method=", "path=", one "header:NAME: VALUE"
                        line per header, "body-length=" and then "body=" with the body. The answer
                        carries "X-Test: yes" and "X-Twice" twice ("first", then "second").
    /status/N           status N, body "status N".
    /bytes/N            N bytes of the pattern with Content-Length.
    /nolength/N         N bytes of the pattern, no Content-Length: the connection's end ends the body.
    /short/N/M          announces N bytes, sends the first M (< N) and closes.
    /long/N/M           announces N bytes, sends M (> N).
    /slow/N/K           N bytes of the pattern in K pieces, with a pause before each.
    /hold/KEY           writes FOLDER/held-KEY, waits until FOLDER/release-KEY or FOLDER/release-all
                        exists (bounded), then answers "released KEY".
    /file/NAME          the bytes of FOLDER/NAME.
The pattern is "0123456789abcdefghijklmnopqrstuvwxyz" repeated.
"""
import os
import ssl
import subprocess
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from host_peer import announce, write_whole

PATTERN = b"0123456789abcdefghijklmnopqrstuvwxyz"
# How long a held request waits for its release, and the pause between slow pieces.
HOLD_SECONDS = 60
SLOW_PAUSE = 0.05


def pattern(n):
    return (PATTERN * (n // len(PATTERN) + 1))[:n]


class Handler(BaseHTTPRequestHandler):
    folder = "."

    def log_message(self, format, *args):
        pass

    def answer(self, status, body, length=None, extra=()):
        self.send_response(status)
        for name, value in extra:
            self.send_header(name, value)
        if length is not False:
            self.send_header("Content-Length", str(len(body) if length is None else length))
        self.send_header("Connection", "close")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)
        self.close_connection = True

    def request_body(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        return self.rfile.read(length) if length > 0 else b""

    def echo(self):
        body = self.request_body()
        lines = ["method=" + self.command, "path=" + self.path]
        lines += ["header:%s: %s" % (name, value) for name, value in self.headers.items()]
        lines.append("body-length=%d" % len(body))
        text = ("\n".join(lines) + "\nbody=").encode("latin-1") + body
        self.answer(200, text, extra=(("X-Test", "yes"), ("X-Twice", "first"), ("X-Twice", "second")))

    def hold(self, key):
        write_whole(self.folder, "held-" + key, "held")
        releases = [os.path.join(self.folder, "release-" + name) for name in (key, "all")]
        end = time.time() + HOLD_SECONDS
        while not any(os.path.exists(release) for release in releases) and time.time() < end:
            time.sleep(0.01)
        self.request_body()
        self.answer(200, ("released " + key).encode())

    def slow(self, n, pieces):
        body = pattern(n)
        self.send_response(200)
        self.send_header("Content-Length", str(n))
        self.send_header("Connection", "close")
        self.end_headers()
        step = max(1, n // pieces)
        for start in range(0, n, step):
            time.sleep(SLOW_PAUSE)
            self.wfile.write(body[start:start + step])
            self.wfile.flush()
        self.close_connection = True

    def handle_any(self):
        parts = self.path.split("?")[0].strip("/").split("/")
        kind, numbers = parts[0], parts[1:]
        if kind == "echo":
            self.echo()
        elif kind == "status":
            self.answer(int(numbers[0]), ("status " + numbers[0]).encode())
        elif kind == "bytes":
            self.answer(200, pattern(int(numbers[0])))
        elif kind == "nolength":
            self.answer(200, pattern(int(numbers[0])), length=False)
        elif kind in ("short", "long"):
            self.answer(200, pattern(int(numbers[1])), length=int(numbers[0]))
        elif kind == "slow":
            self.slow(int(numbers[0]), int(numbers[1]))
        elif kind == "hold":
            self.hold(numbers[0])
        elif kind == "file":
            with open(os.path.join(self.folder, os.path.basename(numbers[0])), "rb") as source:
                self.answer(200, source.read())
        else:
            self.answer(404, b"unknown path")

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = handle_any


def tls_context(folder):
    cert = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "1", "-subj", "/CN=127.0.0.1"], check=True, capture_output=True)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


def main():
    folder = sys.argv[1]
    Handler.folder = folder
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if "--tls" in sys.argv[2:]:
        server.socket = tls_context(folder).wrap_socket(server.socket, server_side=True)
    announce(folder, server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
