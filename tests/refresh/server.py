#!/usr/bin/env python3
"""A small HTTP server for the refresh tests, on the loopback interface only.

    server.py ROOT

Serves the files under ROOT on 127.0.0.1 at a free port, which it prints as
its first line on standard output. Beside the files:
  /stall/NAME    answers 200 with a length, sends four bytes and then nothing
                 (until the server ends)
  /endless/NAME  answers 200 without a length and sends bytes without end
Anything else missing answers 404. It runs until it is killed.
"""

import functools
import http.server
import sys
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        if self.path.startswith("/stall/"):
            self.send_response(200)
            self.send_header("Content-Length", "2000000")
            self.end_headers()
            self.wfile.write(b"PK\x03\x04")
            self.wfile.flush()
            time.sleep(3600)
            return
        if self.path.startswith("/endless/"):
            self.send_response(200)
            self.end_headers()
            chunk = b"PK" * 32768
            try:
                while True:
                    self.wfile.write(chunk)
            except OSError:
                return
        super().do_GET()

    def log_message(self, format, *args):
        pass


def main():
    handler = functools.partial(Handler, directory=sys.argv[1])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
