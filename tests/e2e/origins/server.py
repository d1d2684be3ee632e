#!/usr/bin/env python3
"""Two loopback origins for the origin tests: one server process listening on
two ports (the start origin and another origin), both serving this folder.

  server.py PORTS_FILE LOG_FILE

Writes "START_PORT OTHER_PORT" to PORTS_FILE once both listen. Besides the
files of this folder it answers:
  /nocontent         204, so a navigation there never replaces the document
  /slow/MS/PATH      what PATH answers, after MS milliseconds, so that a
                     navigation stays pending meanwhile
  /attachment/NAME   a file to download: "from PORT" as an attachment named NAME
  /redirect?URL      302 to URL
  /log?TEXT          appends "PORT TEXT" to LOG_FILE, for pages that cannot
                     use the bridge to say what they did
Each request of landed.html appends "PORT served landed.html how=HOW" to
LOG_FILE, so that a test sees whether a navigation's request left at all.
It stops by itself after five minutes.
"""
import http.server
import os
import sys
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8"}
log_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    # With ZQ_DEBUG set, each request goes to the standard error stream.
    def log_message(self, *args):
        if os.environ.get("ZQ_DEBUG"):
            sys.stderr.write("%d %s\n" % (self.server.server_port, args[1]))

    def answer(self, status, body=b"", kind="text/plain", headers=()):
        self.send_response(status)
        self.send_header("Cache-Control", "no-store")
        for name, value in headers:
            self.send_header(name, value)
        if status != 204:
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if status != 204:
            try:
                self.wfile.write(body)
            except (BrokenPipeError, ConnectionResetError):
                pass  # the page stopped the navigation or went elsewhere

    def log_line(self, text):
        with log_lock, open(self.server.log_file, "a") as log:
            log.write("%d %s\n" % (self.server.server_port, text))

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        path = url.path
        if path.startswith("/slow/"):
            _, _, ms, rest = path.split("/", 3)
            time.sleep(int(ms) / 1000)
            path = "/" + rest
        if path.startswith("/attachment/"):
            name = path[len("/attachment/"):]
            disposition = 'attachment; filename="%s"' % name
            body = ("from %d" % self.server.server_port).encode()
            return self.answer(200, body, "application/octet-stream",
                               [("Content-Disposition", disposition)])
        if path == "/redirect":
            self.send_response(302)
            self.send_header("Location", urllib.parse.unquote(url.query))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if path == "/nocontent":
            return self.answer(204)
        if path == "/log":
            self.log_line(urllib.parse.unquote(url.query))
            return self.answer(204)
        if path == "/landed.html":
            how = urllib.parse.parse_qs(url.query).get("how", [""])[0]
            self.log_line("served landed.html how=" + how)
        name = os.path.normpath(os.path.join(HERE, path.lstrip("/")))
        if os.path.dirname(name) != HERE or not os.path.isfile(name):
            return self.answer(404, b"not found")
        with open(name, "rb") as f:
            body = f.read()
        self.answer(200, body, TYPES.get(os.path.splitext(name)[1], "application/octet-stream"))


def main():
    ports_file, log_file = sys.argv[1], sys.argv[2]
    servers = []
    for _ in range(2):
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        server.daemon_threads = True
        server.log_file = log_file
        threading.Thread(target=server.serve_forever, daemon=True).start()
        servers.append(server)
    with open(ports_file + ".tmp", "w") as f:
        f.write("%d %d\n" % (servers[0].server_port, servers[1].server_port))
    os.rename(ports_file + ".tmp", ports_file)
    time.sleep(300)


if __name__ == "__main__":
    main()
