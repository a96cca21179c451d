#!/usr/bin/python3
"""Parses a message file with Python's email package and prints what a mail
client would see, as JSON: the decoded headers, the Date header as
email.utils reads it (seconds since 1970 and the zone offset in seconds, or
null), and, for every part in order, its content type, charset, transfer
encoding, file name and decoded bytes (base64)."""

import base64
import email
import email.policy
import email.utils
import json
import sys

# From bytes: a file object would be read with newline translation, and
# the CR LF line ends of 8bit parts are part of their bytes.
with open(sys.argv[1], "rb") as f:
    message = email.message_from_bytes(f.read(), policy=email.policy.default)

headers = {}
for name in ("From", "To", "Cc", "Bcc", "Subject", "Sender", "Reply-To", "User-Agent",
             "X-Priority", "Message-ID", "Date", "MIME-Version"):
    if message[name] is not None:
        headers[name] = str(message[name])

date = None
raw = message.get("Date")
if raw is not None:
    try:
        when = email.utils.parsedate_to_datetime(str(raw))
        if when.utcoffset() is not None:
            date = {"epoch": int(when.timestamp()),
                    "offset": int(when.utcoffset().total_seconds())}
    except (TypeError, ValueError):
        date = None

parts = []
for part in message.walk():
    parts.append({
        "type": part.get_content_type(),
        "charset": part.get_content_charset() or "",
        "encoding": str(part.get("Content-Transfer-Encoding", "")),
        "filename": part.get_filename() or "",
        "disposition": part.get_content_disposition() or "",
        "data": "" if part.is_multipart()
        else base64.b64encode(part.get_payload(decode=True)).decode(),
    })

print(json.dumps({"headers": headers, "date": date, "parts": parts,
                  "defects": [str(d) for d in message.defects]}))
