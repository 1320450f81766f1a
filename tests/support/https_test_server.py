#!/usr/bin/env python3
"""A small HTTPS server for the update checker's tests and benchmark.

It serves the files of a folder over TLS with the certificate it is given,
writes every request's path (decoded) to a log, and takes special answers for chosen
paths from "routes.json" in that folder, read again on every request:

    {"/a path": {"status": 302, "location": "https://..."},
     "/other": {"status": 200, "file": "name", "length": 123,
                "chunk": 1024, "interval": 0.05, "stall_after": 4096,
                "stall": 5.0, "no_length": true}}

"file" names the body (a file in the folder; else the path itself), "length"
announces another length than the body's, "no_length" announces none (the
body then ends when the connection closes), "chunk" and "interval" send the
body slowly, "stall_after" and "stall" go silent once that many bytes are out.

Once listening it writes its port into the port file.
"""

import argparse
import http.server
import json
import os
import ssl
import threading
import time
import urllib.parse


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()

    log_lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *unused):
            pass

        def do_GET(self):
            request = urllib.parse.unquote(self.path)
            with log_lock, open(args.log, "a") as log:
                log.write(request + "\n")

            routes = {}
            routes_file = os.path.join(args.root, "routes.json")
            if os.path.exists(routes_file):
                with open(routes_file) as f:
                    routes = json.load(f)
            route = routes.get(request, {})

            status = route.get("status", 200)
            if "location" in route:
                self.send_response(status)
                self.send_header("Location", route["location"])
                self.send_header("Content-Length", "0")
                self.end_headers()
                return

            name = route.get("file", request.lstrip("/"))
            path = os.path.join(args.root, name)
            if not os.path.isfile(path):
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return

            size = os.path.getsize(path)
            self.send_response(status)
            if not route.get("no_length", False):
                self.send_header("Content-Length", str(route.get("length", size)))
            self.end_headers()

            chunk = route.get("chunk", 1 << 20)
            interval = route.get("interval", 0.0)
            stall_after = route.get("stall_after", -1)
            sent = 0
            try:
                with open(path, "rb") as body:
                    while True:
                        block = body.read(chunk)
                        if not block:
                            break
                        self.wfile.write(block)
                        self.wfile.flush()
                        sent += len(block)
                        if 0 <= stall_after <= sent:
                            time.sleep(route.get("stall", 5.0))
                            stall_after = -1
                        if interval > 0:
                            time.sleep(interval)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.socket = context.wrap_socket(server.socket, server_side=True)

    port_file = args.port_file + ".part"
    with open(port_file, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file, args.port_file)

    server.serve_forever()


if __name__ == "__main__":
    main()
