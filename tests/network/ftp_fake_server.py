#!/usr/bin/python3
"""A scripted FTP server for the FTP client's tests: it answers logins of
every proxy kind by a fixed script, serves the listings of a JSON tree as
they are written there (odd lines included) and records every command it
receives, so that tests can check exact command sequences and that a client
never steps outside the tree it was given.

The tree file: {"/dir": ["listing line", ...], ...}; a directory exists when
it is a key. CWD resolves paths as a server would (".." goes up)."""

import argparse
import json
import posixpath
import socket
import sys
import threading
import time


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--commands", required=True)
    p.add_argument("--tree")
    p.add_argument("--pass-codes", default="230",
                   help="comma-separated replies to successive PASS commands")
    p.add_argument("--user-code", type=int, default=331)
    p.add_argument("--feat", default="", help="comma-separated features")
    p.add_argument("--logins", type=int, default=0,
                   help="only this many logins succeed, later ones are refused (530)")
    p.add_argument("--refuse-cdup", action="store_true",
                   help="CDUP is answered 550 and changes nothing")
    p.add_argument("--slow-dele", type=float, default=0,
                   help="seconds before each DELE is answered")
    p.add_argument("--stall-retr", action="store_true",
                   help="RETR sends a few bytes, then nothing until the client gives up")
    args = p.parse_args()

    tree = {"/": []}
    if args.tree:
        with open(args.tree, encoding="utf-8") as f:
            tree.update(json.load(f))
    pass_codes = [int(c) for c in args.pass_codes.split(",")]
    logins = [0]
    logins_lock = threading.Lock()
    features = [f for f in args.feat.split(",") if f]

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(5)
    print("PORT %d" % listener.getsockname()[1], flush=True)

    def record(line):
        with open(args.commands, "a", encoding="utf-8") as f:
            f.write(line + "\n")

    def serve(conn):
        f = conn.makefile("rwb", buffering=0)
        cwd = "/"
        passes = list(pass_codes)
        data_listener = None

        def send(text):
            f.write((text + "\r\n").encode("utf-8"))

        def resolve(arg):
            path = posixpath.normpath(posixpath.join(cwd, arg)) if arg else cwd
            return "/" + path.lstrip("/") if path != "/" else "/"

        send("220 Fake server ready.")
        while True:
            raw = f.readline()
            if not raw:
                break
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            cmd, _, arg = line.partition(" ")
            cmd = cmd.upper()
            record("PASS ******" if cmd == "PASS" else line)
            if cmd == "USER":
                send("%d User ok." % args.user_code)
            elif cmd == "PASS":
                code = passes.pop(0) if passes else 230
                if code == 230 and args.logins:
                    with logins_lock:
                        logins[0] += 1
                        if logins[0] > args.logins:
                            code = 530
                send("%d Password step." % code)
            elif cmd == "ACCT":
                send("230 Account ok.")
            elif cmd in ("SITE", "OPEN"):
                send("220 Connected to %s." % arg)
            elif cmd == "FEAT":
                if features:
                    send("211-Features:")
                    for feat in features:
                        send(" " + feat)
                    send("211 End")
                else:
                    send("500 FEAT not understood.")
            elif cmd == "SYST":
                send("215 UNIX Type: L8")
            elif cmd in ("TYPE", "OPTS", "NOOP"):
                send("200 Ok.")
            elif cmd == "PWD":
                send('257 "%s" is the current directory.' % cwd.replace('"', '""'))
            elif cmd == "CWD":
                target = resolve(arg)
                if target in tree:
                    cwd = target
                    send("250 Directory changed.")
                else:
                    send("550 No such directory.")
            elif cmd == "CDUP" and args.refuse_cdup:
                send("550 Cannot change to the parent directory.")
            elif cmd == "CDUP":
                cwd = posixpath.dirname(cwd.rstrip("/")) or "/"
                send("250 Directory changed.")
            elif cmd == "MKD":
                tree.setdefault(resolve(arg), [])
                send('257 "%s" created.' % resolve(arg))
            elif cmd in ("RMD", "DELE"):
                if cmd == "DELE" and args.slow_dele:
                    time.sleep(args.slow_dele)
                send("250 Done.")
            elif cmd in ("PASV", "EPSV"):
                data_listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                data_listener.bind(("127.0.0.1", 0))
                data_listener.listen(1)
                port = data_listener.getsockname()[1]
                if cmd == "EPSV":
                    send("229 Entering Extended Passive Mode (|||%d|)" % port)
                else:
                    send("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port >> 8, port & 255))
            elif cmd in ("LIST", "MLSD"):
                if data_listener is None:
                    send("425 Use PASV first.")
                    continue
                send("150 Here comes the listing.")
                dconn, _ = data_listener.accept()
                for entry in tree.get(cwd, []):
                    dconn.sendall((entry + "\r\n").encode("utf-8"))
                dconn.close()
                data_listener.close()
                data_listener = None
                send("226 Listing sent.")
            elif cmd == "RETR" and args.stall_retr:
                if data_listener is None:
                    send("425 Use PASV first.")
                    continue
                send("150 Opening data connection.")
                dconn, _ = data_listener.accept()
                dconn.sendall(b"x" * 1000)
                record("STALLED")
                # Nothing more until the client closes the data connection.
                while dconn.recv(4096):
                    pass
                dconn.close()
                data_listener.close()
                data_listener = None
                send("426 Transfer aborted.")
            elif cmd == "ABOR":
                send("226 Abort ok.")
            elif cmd == "QUIT":
                send("221 Bye.")
                break
            else:
                send("502 Not implemented.")
        conn.close()

    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
