#!/usr/bin/env python3
"""Tests of macho_signature.py on small Mach-O files made here: a signed one
passes, and each way of breaking it gives one line and its exit status, never
a traceback.

    python3 scripts/lib/macho_signature_test.py
"""

import hashlib
import os
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "macho_signature.py")

PAGE = 4096
CODE_SIZE = 2 * PAGE + 100  # a last page that is cut short
IDENT = b"claude-setup\0"
HEADER_SIZE = 32
SIG_COMMAND_SIZE = 16


def make_macho(ident=IDENT, code_limit=None, n_code=None, hash_type=2, ident_last=False):
    """A thin arm64 file: header, one LC_CODE_SIGNATURE, code bytes, then an
    embedded signature with one SHA-256 code directory and no special slots.
    The identifier comes before the hashes, or after them with ident_last."""
    code = bytearray(CODE_SIZE)
    struct.pack_into("<IiiIIII", code, 0, 0xFEEDFACF, 0x0100000C, 0, 2, 1, SIG_COMMAND_SIZE, 0)
    for i in range(HEADER_SIZE + SIG_COMMAND_SIZE, CODE_SIZE):
        code[i] = (i * 7) & 0xFF
    pages = (CODE_SIZE + PAGE - 1) // PAGE
    hash_size = 32
    hash_off = 44 if ident_last else 44 + len(ident)
    ident_off = 44 + pages * hash_size if ident_last else 44
    cd_length = 44 + len(ident) + pages * hash_size
    sig_length = 12 + 8 + cd_length
    struct.pack_into("<IIII", code, HEADER_SIZE, 0x1D, SIG_COMMAND_SIZE, CODE_SIZE, sig_length)
    hashes = b"".join(hashlib.sha256(bytes(code[p * PAGE:min((p + 1) * PAGE, CODE_SIZE)])).digest()
                      for p in range(pages))
    cd = struct.pack(">IIIIIIIIIBBBB", 0xFADE0C02, cd_length, 0x20100, 0x2, hash_off, ident_off, 0,
                     pages if n_code is None else n_code,
                     CODE_SIZE if code_limit is None else code_limit,
                     hash_size, hash_type, 0, 12) + bytes(4) + (hashes + ident if ident_last else ident + hashes)
    sig = struct.pack(">IIIII", 0xFADE0CC0, sig_length, 1, 0, 20) + cd
    return bytearray(bytes(code) + sig)


def flip(data, at):
    data[at] ^= 0xFF
    return data


def cut(data, size):
    return data[:size]


class MachoSignatureTest(unittest.TestCase):
    def check(self, data, *args):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "f")
            with open(path, "wb") as f:
                f.write(data)
            run = subprocess.run([sys.executable, CHECKER, path] + list(args),
                                 capture_output=True, text=True)
        return run.returncode, run.stdout, run.stderr

    def test_a_matching_signature_holds(self):
        for ident_last in (False, True):
            with self.subTest(ident_last=ident_last):
                code, out, err = self.check(make_macho(ident_last=ident_last), "--require")
                self.assertEqual((code, err), (0, ""))
                self.assertIn("code signature valid: ad hoc, identifier claude-setup, 3 pages", out)

    def test_every_broken_file_is_one_line_and_a_status(self):
        sig_at = CODE_SIZE
        cd_at = sig_at + 20
        cases = [
            # (what, file, status, words in the line)
            ("a changed code byte", flip(make_macho(), PAGE + 5), 1, "page 1 "),
            ("a changed byte in the last, short page", flip(make_macho(), CODE_SIZE - 1), 1, "page 2 "),
            ("an identifier without its closing NUL", make_macho(ident=b"claude-setup", ident_last=True), 1,
             "identifier"),
            ("a code limit short of the signature", make_macho(code_limit=PAGE), 1, "covers"),
            ("too few page hashes", make_macho(n_code=2), 1, "page hashes"),
            ("an unknown hash type", make_macho(hash_type=9), 1, "hash type"),
            ("a code directory of the wrong magic", flip(make_macho(), cd_at), 1, "magic"),
            ("a signature cut short", cut(make_macho(), cd_at + 30), 1, "past the end"),
            ("a code directory longer than the signature",
             make_macho()[:cd_at + 4] + struct.pack(">I", 1 << 20) + make_macho()[cd_at + 8:], 1,
             "cut short"),
            ("a signature command pointing past the file",
             make_macho()[:HEADER_SIZE + 8] + struct.pack("<I", 1 << 30) + make_macho()[HEADER_SIZE + 12:],
             1, "past the end"),
            ("load commands larger than the file",
             make_macho()[:20] + struct.pack("<I", 1 << 20) + make_macho()[24:], 2, "load commands"),
            ("a header cut short", cut(make_macho(), 40), 2, "load commands"),
            ("not Mach-O at all", bytearray(b"#!/bin/sh\n" * 10), 2, "not a thin 64-bit Mach-O"),
        ]
        for what, data, status, words in cases:
            with self.subTest(what):
                code, out, err = self.check(data, "--require")
                self.assertEqual(code, status, out + err)
                self.assertEqual(err, "")
                self.assertEqual(len(out.splitlines()), 1, out)
                self.assertIn(words, out)

    def test_an_empty_or_missing_file_is_a_line(self):
        code, out, err = self.check(b"")
        self.assertEqual((code, err, len(out.splitlines())), (2, "", 1))
        run = subprocess.run([sys.executable, CHECKER, "/nonexistent/claude-setup"],
                             capture_output=True, text=True)
        self.assertEqual((run.returncode, run.stderr, len(run.stdout.splitlines())), (2, "", 1))


if __name__ == "__main__":
    unittest.main()
