#!/usr/bin/python3
"""Test servers on 127.0.0.1 for the URL tests: http, https and ftp.

    servers.py http  ROOT
    servers.py https ROOT CERT KEY
    servers.py ftp   ROOT

Serves the files under ROOT and prints the chosen port on the first line of
standard output once it accepts connections. It ends by itself when standard
input closes (the test that started it ended) or after ten minutes at most.

The http and https servers honour byte ranges and add freshness headers on
request (query ?max-age=N, ?expires=SECONDS relative to now, ?no-store), count
every request by path (GET /count/PATH answers the count), and have hostile
paths: /stall, /trickle, /endless, /huge, /short, /loop, /tofile,
/toscheme, /to/PATH (redirect to PATH on the same server), /chain/N (N
redirects before /doc.bin), /status/N, /slow/PATH (PATH in five pieces a tenth
of a second apart).
"""
import email.utils
import http.server
import os
import re
import ssl
import sys
import threading
import time
import urllib.parse

LIFETIME = 600  # seconds: a server never outlives a stuck test run by long

counts = {}
counts_lock = threading.Lock()


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(url.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        if path.startswith("/count/"):
            with counts_lock:
                n = counts.get(path[len("/count"):], 0)
            return self.send_text(200, str(n))
        with counts_lock:
            counts[path] = counts.get(path, 0) + 1
        hostile = {
            "/stall": self.stall,
            "/trickle": self.trickle,
            "/endless": self.endless,
            "/huge": self.huge,
            "/short": self.short,
            "/loop": lambda: self.redirect("/loop"),
            "/tofile": lambda: self.redirect("file:///etc/passwd"),
            "/toscheme": lambda: self.redirect("ftp://127.0.0.1/doc.bin"),
        }
        if path in hostile:
            return hostile[path]()
        if path.startswith("/to/"):
            return self.redirect(path[3:])
        if path.startswith("/slow/"):
            return self.send_slowly(path[5:])
        m = re.fullmatch(r"/chain/(\d+)", path)
        if m:
            n = int(m.group(1))
            if n == 0:
                return self.send_file("/doc.bin", query)
            return self.redirect("/chain/%d" % (n - 1))
        m = re.fullmatch(r"/status/(\d+)", path)
        if m:
            return self.send_text(int(m.group(1)), "status")
        return self.send_file(path, query)

    def send_text(self, status, text):
        body = text.encode()
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, where):
        self.send_response(302)
        self.send_header("Location", where)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def send_file(self, path, query):
        local = os.path.join(ROOT, path.lstrip("/"))
        if not os.path.isfile(local):
            return self.send_text(404, "missing")
        with open(local, "rb") as f:
            data = f.read()
        status, first, last = 200, 0, len(data) - 1
        m = re.fullmatch(r"bytes=(\d*)-(\d*)", self.headers.get("Range", ""))
        if m and (m.group(1) or m.group(2)):
            if m.group(1):
                first = int(m.group(1))
                last = int(m.group(2)) if m.group(2) else len(data) - 1
            else:
                first = max(0, len(data) - int(m.group(2)))
            last = min(last, len(data) - 1)
            if first > last:
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % len(data))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            status = 206
        self.send_response(status)
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, len(data)))
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Length", str(last - first + 1))
        if "max-age" in query:
            self.send_header("Cache-Control", "max-age=" + query["max-age"][0])
        if "no-store" in query:
            self.send_header("Cache-Control", "no-store")
        if "expires" in query:
            when = time.time() + int(query["expires"][0])
            self.send_header("Expires", email.utils.formatdate(when, usegmt=True))
        self.end_headers()
        self.wfile.write(data[first:last + 1])

    def send_slowly(self, path):
        local = os.path.join(ROOT, path.lstrip("/"))
        if not os.path.isfile(local):
            return self.send_text(404, "missing")
        with open(local, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        step = (len(data) + 4) // 5
        for at in range(0, len(data), step):
            self.wfile.write(data[at:at + step])
            self.wfile.flush()
            time.sleep(0.1)

    def stall(self):
        time.sleep(LIFETIME)

    def trickle(self):
        self.send_response(200)
        self.send_header("Content-Length", "100000")
        self.end_headers()
        for _ in range(LIFETIME * 2):
            self.wfile.write(b"x")
            self.wfile.flush()
            time.sleep(0.5)

    def endless(self):
        self.send_response(200)
        self.send_header("Connection", "close")
        self.end_headers()
        block = b"e" * 65536
        deadline = time.time() + LIFETIME
        while time.time() < deadline:
            self.wfile.write(block)

    def huge(self):
        self.send_response(200)
        self.send_header("Content-Length", str(3 * 1024 ** 3))
        self.end_headers()
        self.wfile.write(b"h" * 65536)
        time.sleep(LIFETIME)

    def short(self):
        self.send_response(200)
        self.send_header("Content-Length", "100000")
        self.end_headers()
        self.wfile.write(b"s" * 40000)
        self.wfile.flush()
        self.close_connection = True


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that hang up mid-body are the point of several paths


def serve_http(tls):
    server = Server(("127.0.0.1", 0), Handler)
    if tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[3], sys.argv[4])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def serve_ftp():
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer
    import logging
    quiet = logging.getLogger("pyftpdlib")
    quiet.addHandler(logging.NullHandler())
    quiet.propagate = False
    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(ROOT)
    handler = type("Handler", (FTPHandler,), {"authorizer": authorizer, "masquerade_address": None})
    server = FTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.address[1]


def main():
    global ROOT
    kind, ROOT = sys.argv[1], sys.argv[2]
    port = serve_ftp() if kind == "ftp" else serve_http(kind == "https")
    print(port, flush=True)
    # The test holds our standard input open while it runs.
    watcher = threading.Thread(target=sys.stdin.read, daemon=True)
    watcher.start()
    watcher.join(LIFETIME)
    os._exit(0)


if __name__ == "__main__":
    main()
