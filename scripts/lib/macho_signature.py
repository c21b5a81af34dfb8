#!/usr/bin/env python3
"""Checks the code signature of one thin 64-bit Mach-O file the way the kernel
checks the pages it loads: every page up to the code limit must hash to the
code directory's slot for it, and the blobs that the directory names in its
special slots (the requirements, for example) must hash to theirs.

    macho_signature.py FILE [--require]

Exit status 0 when the signature holds (or, without --require, when there is
none), 1 when it does not, 2 when FILE is not a thin 64-bit Mach-O file or
cannot be read. Prints one line saying which, never a traceback. Standard library only, so it runs on a Mac and on Linux.
"""

import hashlib
import struct
import sys

MH_MAGIC_64 = 0xFEEDFACF
LC_CODE_SIGNATURE = 0x1D
CSMAGIC_EMBEDDED_SIGNATURE = 0xFADE0CC0
CSMAGIC_CODEDIRECTORY = 0xFADE0C02
CSSLOT_CODEDIRECTORY = 0
CSSLOT_ALTERNATE_CODEDIRECTORIES = 0x1000
CS_ADHOC = 0x2
# Special slots whose blob lies inside the signature: slot number = blob type.
EMBEDDED_SPECIAL_SLOTS = {2: "requirements", 5: "entitlements", 7: "DER entitlements"}
HASHES = {
    1: ("sha1", 20),
    2: ("sha256", 32),
    3: ("sha256", 20),  # truncated
    4: ("sha384", 48),
}
CPU_NAMES = {0x01000007: "x86_64", 0x0100000C: "arm64"}


class Bad(Exception):
    pass


def u32be(data, at):
    if at + 4 > len(data):
        raise Bad("signature data cut short")
    return struct.unpack_from(">I", data, at)[0]


def find_signature(data):
    """(cpu name, dataoff, datasize) of the LC_CODE_SIGNATURE, or None for it."""
    if len(data) < 32 or struct.unpack_from("<I", data, 0)[0] != MH_MAGIC_64:
        raise ValueError("not a thin 64-bit Mach-O file")
    cputype, _, _, ncmds, sizeofcmds = struct.unpack_from("<iiIII", data, 4)
    cpu = CPU_NAMES.get(cputype & 0xFFFFFFFF, hex(cputype & 0xFFFFFFFF))
    at = 32
    end = at + sizeofcmds
    if end > len(data):
        raise ValueError("load commands cut short: %d bytes of them in a file of %d" % (sizeofcmds, len(data)))
    for _ in range(ncmds):
        if at + 8 > end:
            raise ValueError("load commands cut short")
        cmd, cmdsize = struct.unpack_from("<II", data, at)
        if cmdsize < 8 or at + cmdsize > end:
            raise ValueError("load command of size %d at %d" % (cmdsize, at))
        if cmd == LC_CODE_SIGNATURE:
            if cmdsize < 16:
                raise ValueError("LC_CODE_SIGNATURE of size %d" % cmdsize)
            dataoff, datasize = struct.unpack_from("<II", data, at + 8)
            return cpu, (dataoff, datasize)
        at += cmdsize
    return cpu, None


def check_code_directory(data, sig, cd_at, sig_off):
    """Checks one code directory; returns a short description of it."""
    if u32be(sig, cd_at) != CSMAGIC_CODEDIRECTORY:
        raise Bad("the code directory has the wrong magic")
    length = u32be(sig, cd_at + 4)
    cd = sig[cd_at:cd_at + length]
    if len(cd) != length or length < 44:
        raise Bad("the code directory is cut short")
    (_, _, version, flags, hash_off, ident_off, n_special, n_code, code_limit,
     hash_size, hash_type, _, page_shift) = struct.unpack_from(">IIIIIIIIIBBBB", cd, 0)
    if version >= 0x20300 and length >= 64:
        code_limit64 = struct.unpack_from(">Q", cd, 56)[0]
        if code_limit64:
            code_limit = code_limit64
    if hash_type not in HASHES:
        raise Bad("unknown hash type %d" % hash_type)
    algorithm, size = HASHES[hash_type]
    if hash_size != size:
        raise Bad("hash size %d for hash type %d" % (hash_size, hash_type))
    if code_limit != sig_off:
        raise Bad("the signature covers %d bytes, but the code ends at %d" % (code_limit, sig_off))
    page_size = 1 << page_shift if page_shift else code_limit
    pages = (code_limit + page_size - 1) // page_size if code_limit else 0
    if n_code != pages:
        raise Bad("%d page hashes for %d pages" % (n_code, pages))
    if hash_off + n_code * hash_size > length or hash_off < n_special * hash_size:
        raise Bad("the hash slots lie outside the code directory")

    def digest(chunk):
        return hashlib.new(algorithm, chunk).digest()[:hash_size]

    for page in range(n_code):
        begin = page * page_size
        want = cd[hash_off + page * hash_size:hash_off + (page + 1) * hash_size]
        if digest(data[begin:min(begin + page_size, code_limit)]) != want:
            raise Bad("page %d (bytes %d to %d) does not match its hash" %
                      (page, begin, min(begin + page_size, code_limit)))

    # Blobs inside the signature that the directory vouches for.
    count = u32be(sig, 8)
    blobs = {}
    for i in range(count):
        blob_type, blob_at = u32be(sig, 12 + 8 * i), u32be(sig, 16 + 8 * i)
        blobs[blob_type] = sig[blob_at:blob_at + u32be(sig, blob_at + 4)]
    for slot, name in EMBEDDED_SPECIAL_SLOTS.items():
        if slot > n_special:
            continue
        want = cd[hash_off - slot * hash_size:hash_off - (slot - 1) * hash_size]
        if slot in blobs:
            if digest(blobs[slot]) != want:
                raise Bad("the %s blob does not match its hash" % name)
        elif want != bytes(hash_size):
            raise Bad("the %s blob is missing" % name)

    ident = ""
    if ident_off:
        ident_end = cd.find(b"\0", ident_off)
        if ident_end < 0:
            raise Bad("the identifier at %d has no end inside the code directory" % ident_off)
        ident = cd[ident_off:ident_end].decode("utf-8", "replace")
    kind = "ad hoc" if flags & CS_ADHOC else "signed"
    return "%s, identifier %s, %d pages of %d bytes, %s" % (kind, ident, n_code, page_size, algorithm)


def check(path, require):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        print("%s: cannot be read: %s" % (path, e.strerror or e))
        return 2
    try:
        cpu, where = find_signature(data)
    except ValueError as e:
        print("%s: %s" % (path, e))
        return 2
    if where is None:
        print("%s (%s): no code signature" % (path, cpu))
        return 1 if require else 0
    sig_off, sig_size = where
    sig = data[sig_off:sig_off + sig_size]
    try:
        if len(sig) != sig_size:
            raise Bad("the signature runs past the end of the file")
        if u32be(sig, 0) != CSMAGIC_EMBEDDED_SIGNATURE:
            raise Bad("the signature has the wrong magic")
        count = u32be(sig, 8)
        directories = []
        for i in range(count):
            blob_type, blob_at = u32be(sig, 12 + 8 * i), u32be(sig, 16 + 8 * i)
            if blob_type == CSSLOT_CODEDIRECTORY or \
                    CSSLOT_ALTERNATE_CODEDIRECTORIES <= blob_type < CSSLOT_ALTERNATE_CODEDIRECTORIES + 5:
                directories.append(blob_at)
        if not directories:
            raise Bad("the signature holds no code directory")
        described = [check_code_directory(data, sig, at, sig_off) for at in directories]
    except (Bad, struct.error) as e:
        # A field that points past its blob ends up in struct.error: broken too.
        print("%s (%s): code signature broken: %s" % (path, cpu, e))
        return 1
    print("%s (%s): code signature valid: %s" % (path, cpu, "; ".join(described)))
    return 0


def main(argv):
    args = [a for a in argv[1:] if a != "--require"]
    if len(args) != 1:
        print(__doc__.strip().splitlines()[0])
        print("usage: macho_signature.py FILE [--require]")
        return 2
    return check(args[0], "--require" in argv[1:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
