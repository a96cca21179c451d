#!/usr/bin/python3
"""An HTTPS server for the update check's tests: Python's http.server in TLS
on a free port of 127.0.0.1. It serves the files of --root, answers the
paths named in "<root>/.redirects" (lines "path location", read at each
request) with "302 Found" and that location, prints "PORT <n>" when it
listens and records the path of every request in the file given by
--commands, one per line."""

import argparse
import http.server
import os
import ssl


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--commands", required=True)
    args = p.parse_args()

    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *a, **kw):
            super().__init__(*a, directory=args.root, **kw)

        def log_message(self, *a):
            pass

        def redirects(self):
            table = {}
            try:
                with open(os.path.join(args.root, ".redirects")) as f:
                    for line in f:
                        parts = line.split()
                        if len(parts) == 2:
                            table[parts[0]] = parts[1]
            except OSError:
                pass
            return table

        def do_GET(self):
            with open(args.commands, "a") as f:
                f.write(self.path + "\n")
            target = self.redirects().get(self.path)
            if target:
                self.send_response(302)
                self.send_header("Location", target)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            super().do_GET()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
