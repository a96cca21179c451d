#!/usr/bin/python3
"""An independent reader and writer of the encrypted backup formats, written
from their description with Python's `cryptography` module and `zlib`:

  stream:  salt | 2-byte verifier | AES-CTR ciphertext | 10-byte HMAC-SHA1
           keys = PBKDF2-HMAC-SHA1(password, salt, 1000, 2*keylen + 2)
           counter block: little-endian block number (from 1) in bytes 0-7,
           bytes 8-15 zero
  .enc:    "KDE", flag 0x43 + 8*mode, mtime (u32), attributes (u16), stream
  .gze:    gzip header with extra field (sub-field 0x0001: data size, source
           size; sub-field "KD": key mode), name, stream of raw deflate data,
           trailer CRC 0 and size mod 2^32

Usage: aes_format.py COMMAND ARGS...; the password comes from the
environment variable AES_PASSWORD (UTF-8).
  decrypt-stream MODE IN OUT     encrypt-stream MODE IN OUT
  read-enc IN OUT                write-enc MODE MTIME ATTR IN OUT
  read-gze IN OUT                write-gze MODE MTIME NAME IN OUT
Exit 0 on success, 2 when the password or the authentication code is wrong,
3 when the file is malformed. read-enc and read-gze print the header fields.
"""
import hmac
import os
import struct
import sys
import zlib

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC

KEY_LEN = {1: 16, 2: 24, 3: 32}
SALT_LEN = {1: 8, 2: 12, 3: 16}


class AuthError(Exception):
    pass


class FormatError(Exception):
    pass


def derive(password, salt, mode):
    kl = KEY_LEN[mode]
    dk = PBKDF2HMAC(algorithm=hashes.SHA1(), length=2 * kl + 2, salt=salt,
                    iterations=1000).derive(password)
    return dk[:kl], dk[kl:2 * kl], dk[2 * kl:]


def keystream_xor(key, data):
    ecb = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
    blocks = (len(data) + 15) // 16
    counters = b"".join(struct.pack("<QQ", i, 0) for i in range(1, blocks + 1))
    ks = ecb.update(counters) + ecb.finalize()
    n = len(data)
    return (int.from_bytes(data, "little") ^ int.from_bytes(ks[:n], "little")).to_bytes(n, "little")


def encrypt_stream(password, mode, plain):
    salt = os.urandom(SALT_LEN[mode])
    key, mac_key, verifier = derive(password, salt, mode)
    cipher = keystream_xor(key, plain)
    mac = hmac.new(mac_key, cipher, "sha1").digest()[:10]
    return salt + verifier + cipher + mac


def decrypt_stream(password, mode, data):
    sl = SALT_LEN[mode]
    if len(data) < sl + 12:
        raise FormatError("stream too short")
    salt, verifier = data[:sl], data[sl:sl + 2]
    cipher, mac = data[sl + 2:-10], data[-10:]
    key, mac_key, want = derive(password, salt, mode)
    if verifier != want:
        raise AuthError("wrong password")
    if not hmac.compare_digest(hmac.new(mac_key, cipher, "sha1").digest()[:10], mac):
        raise AuthError("authentication code differs")
    return keystream_xor(key, cipher)


def read_enc(password, data):
    if data[:3] != b"KDE" or (data[3] & ~0x19) != 0x42:
        raise FormatError("no .enc signature")
    mode = (data[3] >> 3) & 3
    if data[3] & 1:
        mtime, attr = struct.unpack("<IH", data[4:10])
        body = data[10:]
    else:
        mtime, attr, body = 0, 0xFFFF, data[4:]
    print("mode=%d mtime=%d attr=%d" % (mode, mtime, attr))
    return decrypt_stream(password, mode, body)


def write_enc(password, mode, mtime, attr, plain):
    head = b"KDE" + bytes([0x43 + 8 * mode]) + struct.pack("<IH", mtime, attr)
    return head + encrypt_stream(password, mode, plain)


def read_gze(password, data):
    if data[:3] != b"\x1f\x8b\x08":
        raise FormatError("no gzip signature")
    flags, mtime, os_byte = data[3], struct.unpack("<I", data[4:8])[0], data[9]
    if not flags & 0x04:
        raise FormatError("no extra field")
    xlen = struct.unpack("<H", data[10:12])[0]
    extra, pos = data[12:12 + xlen], 12 + xlen
    csize = usize = None
    mode = -1
    i = 0
    while i + 4 <= len(extra):
        sid, slen = extra[i:i + 2], struct.unpack("<H", extra[i + 2:i + 4])[0]
        body = extra[i + 4:i + 4 + slen]
        if sid == b"\x01\x00":
            csize, usize = struct.unpack("<QQ", body)
        elif sid == b"KD":
            mode = struct.unpack("<H", body)[0]
        i += 4 + slen
    name = b""
    if flags & 0x08:
        end = data.index(b"\0", pos)
        name, pos = data[pos:end], end + 1
    if flags & 0x10:
        pos = data.index(b"\0", pos) + 1
    if flags & 0x02:
        pos += 2
    if not flags & 0x20 or mode not in KEY_LEN:
        raise FormatError("not encrypted")
    if csize != len(data) - pos - 8:
        raise FormatError("data size %r does not match %d" % (csize, len(data) - pos - 8))
    crc, isize = struct.unpack("<II", data[-8:])
    text = name.decode("utf-8" if os_byte != 0 else "cp1252")
    print("mode=%d mtime=%d name=%s usize=%d crc=%d" % (mode, mtime, text, usize, crc))
    deflated = decrypt_stream(password, mode, data[pos:-8])
    plain = zlib.decompress(deflated, -15)
    if len(plain) != usize or isize != usize % 2**32:
        raise FormatError("size fields do not match the data")
    return plain


def write_gze(password, mode, mtime, name, plain):
    comp = zlib.compressobj(6, zlib.DEFLATED, -15)
    stream = encrypt_stream(password, mode, comp.compress(plain) + comp.flush())
    try:
        raw, os_byte = name.encode("cp1252"), 0
    except UnicodeEncodeError:
        raw, os_byte = name.encode("utf-8"), 11
    flags = 0x04 | 0x20 | (0x08 if name else 0)
    extra = b"\x01\x00" + struct.pack("<HQQ", 16, len(stream), len(plain))
    extra += b"KD" + struct.pack("<HH", 2, mode)
    head = b"\x1f\x8b\x08" + bytes([flags]) + struct.pack("<I", mtime) + b"\0" + bytes([os_byte])
    head += struct.pack("<H", len(extra)) + extra
    if name:
        head += raw + b"\0"
    return head + stream + struct.pack("<II", 0, len(plain) % 2**32)


def main(argv):
    password = os.environ["AES_PASSWORD"].encode("utf-8")
    cmd, args = argv[1], argv[2:]
    read = lambda p: open(p, "rb").read()
    try:
        if cmd == "decrypt-stream":
            out = decrypt_stream(password, int(args[0]), read(args[1]))
        elif cmd == "encrypt-stream":
            out = encrypt_stream(password, int(args[0]), read(args[1]))
        elif cmd == "read-enc":
            out = read_enc(password, read(args[0]))
        elif cmd == "write-enc":
            out = write_enc(password, int(args[0]), int(args[1]), int(args[2]), read(args[3]))
        elif cmd == "read-gze":
            out = read_gze(password, read(args[0]))
        elif cmd == "write-gze":
            out = write_gze(password, int(args[0]), int(args[1]), args[2], read(args[3]))
        else:
            print("unknown command", cmd, file=sys.stderr)
            return 1
    except AuthError as e:
        print(e, file=sys.stderr)
        return 2
    except (FormatError, ValueError, zlib.error, struct.error) as e:
        print(e, file=sys.stderr)
        return 3
    with open(args[-1], "wb") as f:
        f.write(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
