#!/usr/bin/env python3
"""Serves the built page on 127.0.0.1 (serve.py FOLDER PORT), each file with its type, and
the precompressed copy beside it (FILE.br, FILE.gz) with its Content-Encoding where the
browser accepts that encoding. Only files inside FOLDER are served."""
import http.server
import os
import sys
import urllib.parse

CONTENT_TYPES = {
    ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8", ".css": "text/css; charset=utf-8",
    ".json": "application/json", ".wasm": "application/wasm", ".svg": "image/svg+xml",
    ".v10": "application/octet-stream", ".txt": "text/plain; charset=utf-8",
}
# Best first.
ENCODINGS = [("br", ".br"), ("gzip", ".gz")]


def accepted_encodings(header):
    """The codings an Accept-Encoding header accepts (q above 0)."""
    accepted = set()
    for item in (header or "").split(","):
        name, _, parameters = item.strip().partition(";")
        quality = 1.0
        parameters = parameters.strip()
        if parameters.startswith("q="):
            try:
                quality = float(parameters[2:])
            except ValueError:
                quality = 0.0
        if name and quality > 0:
            accepted.add(name.strip().lower())
    return accepted


class PageHandler(http.server.BaseHTTPRequestHandler):
    root = "."

    def file_for(self):
        """The real path inside root the request names, or None."""
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        if "\0" in path:
            return None
        full = os.path.realpath(os.path.join(self.root, "./" + path))
        if os.path.isdir(full):
            full = os.path.join(full, "index.html")
        if not (full == self.root or full.startswith(self.root + os.sep)) or not os.path.isfile(full):
            return None
        return full

    def do_HEAD(self):
        self.answer(send_body=False)

    def do_GET(self):
        self.answer(send_body=True)

    def answer(self, send_body):
        full = self.file_for()
        if full is None:
            self.send_error(404)
            return
        extension = os.path.splitext(full)[1]
        served, coding = full, None
        accepted = accepted_encodings(self.headers.get("Accept-Encoding"))
        for name, suffix in ENCODINGS:
            if name in accepted and os.path.isfile(full + suffix):
                served, coding = full + suffix, name
                break
        try:
            with open(served, "rb") as source:
                body = source.read()
        except OSError:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", CONTENT_TYPES.get(extension, "application/octet-stream"))
        if coding:
            self.send_header("Content-Encoding", coding)
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        if send_body:
            self.wfile.write(body)


def main(arguments):
    if len(arguments) != 2 or not arguments[1].isdigit():
        sys.stderr.write("usage: serve.py FOLDER PORT\n")
        return 2
    PageHandler.root = os.path.realpath(arguments[0])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", int(arguments[1])), PageHandler)
    print(f"Serving the page at http://127.0.0.1:{server.server_address[1]}/ (Ctrl+C ends)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
