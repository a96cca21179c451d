#!/usr/bin/python3
"""An FTP server for the FTP client's tests: pyftpdlib on a free port of
127.0.0.1 (or ::1), plain or with explicit TLS. It prints "PORT <n>" when it
listens and records every command it receives (passwords masked) in the
file given by --commands, one per line, so that tests can tell what a
client sent."""

import argparse
import logging
import os
import re
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, DTPHandler, FileProducer, ThrottledDTPHandler
from pyftpdlib.log import config_logging
from pyftpdlib.servers import FTPServer


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--user", default="user")
    p.add_argument("--password", default="secret")
    p.add_argument("--tls", choices=["none", "explicit", "required"], default="none")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--commands")
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--ipv6", action="store_true")
    p.add_argument("--no-mlsd", action="store_true")
    p.add_argument("--no-mfmt", action="store_true")
    p.add_argument("--fail-stor", type=int, default=0)
    p.add_argument("--refuse-rnto", type=int, default=0,
                   help="refuse this many RNTO commands (after --refuse-rnto-after ones)")
    p.add_argument("--refuse-rnto-after", type=int, default=0)
    p.add_argument("--refuse-rnto-at", default="",
                   help="refuse the RNTO commands of these numbers (1 the first; comma-separated)")
    p.add_argument("--fail-list", type=int, default=0,
                   help="answer the n-th listing with 425 and no data")
    p.add_argument("--stall", help="a command that is never answered (a stalled server)")
    p.add_argument("--drop-data", type=int, default=0,
                   help="close the data connection of the n-th STOR before it is read")
    p.add_argument("--cut-retr", type=int, default=0,
                   help="the first RETR sends this many bytes, then fails (426)")
    p.add_argument("--rate", type=int, default=0, help="bytes per second of data connections")
    p.add_argument("--masquerade", help="address named in PASV replies")
    p.add_argument("--fine-times", action="store_true",
                   help="MLSD lists times with milliseconds, as some servers do")
    args = p.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")

    if args.tls == "none":
        base = FTPHandler
        dtp = ThrottledDTPHandler if args.rate else DTPHandler
    else:
        from pyftpdlib.handlers import TLS_FTPHandler, TLS_DTPHandler, SSLConnection

        base = TLS_FTPHandler
        if args.rate:
            class ThrottledTls(SSLConnection, ThrottledDTPHandler):
                def __init__(self, sock, cmd_channel):
                    super().__init__(sock, cmd_channel)
                    if self.cmd_channel._prot:
                        self.secure_connection(self.cmd_channel.ssl_context)

                def use_sendfile(self):
                    return False

                def handle_failed_ssl_handshake(self):
                    self.close()

            dtp = ThrottledTls
        else:
            dtp = TLS_DTPHandler
    if args.rate:
        dtp.read_limit = args.rate
        dtp.write_limit = args.rate

    commands_file = args.commands
    # Counted over every connection of the server.
    counts = {"RNTO": 0, "LIST": 0, "STOR": 0, "RETR": 0}

    class CutFile:
        """The first bytes of a file, then a read error: the data
        connection breaks after them with 426. No file number, so that the
        server sends through the producer, not with sendfile."""

        def __init__(self, fd, length):
            self.fd, self.left = fd, length
            self.name = fd.name

        @property
        def closed(self):
            return self.fd.closed

        def read(self, n):
            if self.left <= 0:
                raise OSError(5, "Input/output error")
            data = self.fd.read(min(n, self.left))
            self.left -= len(data)
            return data

        def close(self):
            self.fd.close()

    class FineTimesFS(AbstractedFS):
        """Lists "modify=YYYYMMDDHHMMSS.sss": the time of the file to the
        millisecond (pyftpdlib lists whole seconds)."""

        def format_mlsx(self, basedir, listing, perms, facts, ignore_err=True):
            for name in listing:
                for line in super().format_mlsx(basedir, [name], perms, facts, ignore_err):
                    try:
                        ms = self.stat(os.path.join(basedir, name)).st_mtime_ns // 1000000 % 1000
                    except OSError:
                        yield line
                        continue
                    yield re.sub(rb"modify=(\d{14});",
                                 lambda m: b"modify=%s.%03d;" % (m.group(1), ms), line)

    class Handler(base):
        dtp_handler = dtp
        if args.fine_times:
            abstracted_fs = FineTimesFS
        proto_cmds = dict(base.proto_cmds)
        if args.no_mlsd:
            proto_cmds.pop("MLSD", None)
            proto_cmds.pop("MLST", None)
        if args.no_mfmt:
            proto_cmds.pop("MFMT", None)

        def pre_process_command(self, line, cmd, arg):
            if commands_file:
                text = "PASS ******" if cmd == "PASS" else line
                with open(commands_file, "a", encoding="utf-8") as f:
                    f.write(text + "\n")
            if args.stall and cmd == args.stall:
                return
            if cmd in ("LIST", "MLSD", "NLST") and self.authenticated:
                counts["LIST"] += 1
                if counts["LIST"] == args.fail_list:
                    # The listing fails: its data connection goes unused.
                    self._shutdown_connecting_dtp()
                    if self.data_channel is not None:
                        self.data_channel.close()
                        self.data_channel = None
                    self.respond("425 Can't open data connection.")
                    return
            return super().pre_process_command(line, cmd, arg)

        def ftp_RNTO(self, path):
            counts["RNTO"] += 1
            n = counts["RNTO"] - args.refuse_rnto_after
            refused_at = {int(x) for x in args.refuse_rnto_at.split(",") if x}
            if self._rnfr and (0 < n <= args.refuse_rnto or counts["RNTO"] in refused_at):
                self._rnfr = None
                self.respond("550 Rename refused.")
                return
            return super().ftp_RNTO(path)

        def ftp_STOR(self, file, mode="w"):
            if args.fail_stor:
                self.respond("%d Can't open data connection." % args.fail_stor)
                return
            counts["STOR"] += 1
            if counts["STOR"] == args.drop_data:
                self.respond("150 File status okay. About to open data connection.")
                self._drop_data(50)
                return
            return super().ftp_STOR(file, mode)

        def ftp_RETR(self, file):
            counts["RETR"] += 1
            if counts["RETR"] != 1 or not args.cut_retr:
                return super().ftp_RETR(file)
            try:
                fd = self.run_as_current_user(self.fs.open, file, "rb")
            except OSError as err:
                self.respond("550 %s." % err.strerror)
                return
            cut = CutFile(fd, args.cut_retr)
            self.push_dtp_data(FileProducer(cut, self._current_type), isproducer=True, file=cut,
                               cmd="RETR")
            return file

        def _drop_data(self, tries):
            # The client connects (passive) or is connected (active) at
            # once; the connection then breaks before any byte is taken.
            if self.data_channel is None:
                if tries > 0:
                    self.ioloop.call_later(0.02, self._drop_data, tries - 1)
                else:
                    self.respond("426 Connection closed; transfer aborted.")
                return
            channel = self.data_channel
            self.data_channel = None
            channel._resp = ("426 Connection closed; transfer aborted.", logging.debug)
            channel.close()

        def ftp_FEAT(self, line):
            if not (args.no_mlsd or args.no_mfmt):
                return super().ftp_FEAT(line)
            # FEAT of pyftpdlib names MLST and MFMT whether or not the
            # commands are there.
            features = ["UTF8", "TVFS", "EPRT", "EPSV", "MDTM", "SIZE", "REST STREAM"]
            if not args.no_mfmt:
                features.append("MFMT")
            if not args.no_mlsd:
                features.append("MLST type*;size*;modify*;")
            if args.tls != "none":
                features += ["AUTH TLS", "PBSZ", "PROT"]
            self.push("211-Features supported:\r\n")
            self.push("".join(" %s\r\n" % f for f in sorted(features)))
            self.respond("211 End FEAT.")

    if args.tls != "none":
        Handler.certfile = args.cert
        Handler.keyfile = args.key
        Handler.ssl_context = None
        if args.tls == "required":
            Handler.tls_control_required = True
            Handler.tls_data_required = True
    Handler.authorizer = authorizer
    Handler.permit_foreign_addresses = False
    if args.masquerade:
        Handler.masquerade_address = args.masquerade
    Handler.banner = "Corvane test server ready."

    # Warnings only: a log of every command would fill the pipe of a
    # parent that does not read it, and block the server.
    config_logging(level=logging.WARNING)
    address = ("::1" if args.ipv6 else "127.0.0.1", args.port)
    server = FTPServer(address, Handler)
    server.max_cons = 64
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
