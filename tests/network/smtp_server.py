#!/usr/bin/python3
"""An SMTP server on 127.0.0.1 for the mail sender's tests (aiosmtpd).

Prints its port on the first line of stdout once it listens, then serves
until it is killed. Every event it sees is appended as one JSON object per
line to the record file: EHLO, STARTTLS, each AUTH command (before the
server decides anything about it), the outcome of each login, each
recipient, and each message (saved byte for byte to a file of its own).
"""

import argparse
import asyncio
import hashlib
import hmac
import json
import os
import secrets
import ssl

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword, MISSING

parser = argparse.ArgumentParser()
parser.add_argument("--record", required=True)
parser.add_argument("--tls", choices=["none", "starttls", "implicit"], default="none")
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--client-ca", help="ask for a client certificate from this CA")
parser.add_argument("--auth", default="", help="mechanisms offered, comma-separated")
parser.add_argument("--auth-in-clear", action="store_true", help="offer AUTH without TLS")
parser.add_argument("--user", default="")
parser.add_argument("--password", default="")
parser.add_argument("--reject", default="", help="recipients refused, comma-separated")
parser.add_argument("--hold-rcpt", type=float, default=0,
                    help="seconds each recipient waits for its answer")
args = parser.parse_args()

rejected = {a for a in args.reject.split(",") if a}
offered = {m for m in args.auth.split(",") if m}
messages = 0


def record(**event):
    with open(args.record, "a", encoding="utf-8") as f:
        f.write(json.dumps(event) + "\n")


def check_login(server, session, envelope, mechanism, auth_data):
    ok = (auth_data.login.decode() == args.user and auth_data.password.decode() == args.password)
    record(event="login", mechanism=mechanism, ok=ok, tls=server.tls_now())
    # handled=False: the server answers a failed login with its 535.
    return AuthResult(success=ok, handled=False)


class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        accepted = address not in rejected
        record(event="rcpt", address=address, accepted=accepted)
        if args.hold_rcpt:
            await asyncio.sleep(args.hold_rcpt)
        if not accepted:
            return "550 5.1.1 Mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        global messages
        messages += 1
        path = os.path.join(os.path.dirname(args.record), "message%d.eml" % messages)
        with open(path, "wb") as f:
            f.write(envelope.original_content)
        record(event="message", file=path, mail_from=envelope.mail_from,
               rcpt_tos=envelope.rcpt_tos, tls=server.tls_now(),
               authenticated=bool(session.authenticated), client=server.client_name())
        return "250 Message accepted"

    async def auth_CRAM__MD5(self, server, _args):
        challenge = ("<%s@localhost>" % secrets.token_hex(8)).encode()
        response = await server.challenge_auth(challenge)
        if response is MISSING:
            return AuthResult(success=False, handled=True)
        user, _, digest = response.partition(b" ")
        expected = hmac.new(args.password.encode(), challenge, hashlib.md5).hexdigest().encode()
        ok = user.decode() == args.user and hmac.compare_digest(digest, expected)
        record(event="login", mechanism="CRAM-MD5", ok=ok, tls=server.tls_now())
        return AuthResult(success=ok, handled=False, auth_data=LoginPassword(user, b""))


class RecordingSMTP(SMTP):
    def tls_now(self):
        return args.tls == "implicit" or self._tls_protocol is not None

    def client_name(self):
        """The common name of the client's certificate; empty without one."""
        cert = self.transport.get_extra_info("peercert") if self.tls_now() else None
        for rdn in (cert or {}).get("subject", ()):
            for key, value in rdn:
                if key == "commonName":
                    return value
        return ""

    async def smtp_EHLO(self, hostname):
        record(event="EHLO", name=hostname, tls=self.tls_now())
        await super().smtp_EHLO(hostname)

    async def smtp_STARTTLS(self, arg):
        record(event="STARTTLS")
        await super().smtp_STARTTLS(arg)

    async def smtp_AUTH(self, arg):
        record(event="AUTH", mechanism=(arg or "").split(" ")[0], tls=self.tls_now())
        await super().smtp_AUTH(arg)


async def main():
    context = None
    if args.tls != "none":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
        if args.client_ca:
            context.verify_mode = ssl.CERT_REQUIRED
            context.load_verify_locations(args.client_ca)
    exclude = {"PLAIN", "LOGIN", "CRAM-MD5"} - offered

    def factory():
        return RecordingSMTP(
            Handler(),
            hostname="localhost",
            tls_context=context if args.tls == "starttls" else None,
            auth_require_tls=not args.auth_in_clear and args.tls != "implicit",
            auth_exclude_mechanism=exclude,
            authenticator=check_login,
            data_size_limit=64 * 1024 * 1024,
        )

    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        factory, host="127.0.0.1", port=0,
        ssl=context if args.tls == "implicit" else None)
    print(server.sockets[0].getsockname()[1], flush=True)
    await asyncio.Event().wait()


asyncio.run(main())
