#!/usr/bin/env python3
"""Writes a benchmark archive (deflated ZIP, one entry per folder and file).

  make_payload.py small  <zip> [files] [folders]   files of 1-16 KiB (default 5000 in 50)
  make_payload.py large  <zip> [files]             files of 10 MiB, every second one random
  ... [--add file]...                               files added at the top (the program itself)
"""
import random
import sys
import zipfile


def text(rng, size):
    words = [b"quendal", b"setup", b"archive", b"folder", b"entry", b"file", b"note", b"\r\n"]
    out = bytearray()
    while len(out) < size:
        out += rng.choice(words) + b" "
    return bytes(out[:size])


def main():
    args = [a for a in sys.argv[1:]]
    extra = []
    while "--add" in args:
        i = args.index("--add")
        extra.append(args[i + 1])
        del args[i:i + 2]
    kind, path = args[0], args[1]
    rng = random.Random(15)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name in extra:
            z.write(name, name.replace("\\", "/").split("/")[-1])
        if kind == "small":
            files = int(args[2]) if len(args) > 2 else 5000
            folders = int(args[3]) if len(args) > 3 else 50
            per = max(1, files // folders)
            for f in range(folders):
                z.writestr("data%02d/" % f, b"")
                for i in range(per):
                    z.writestr("data%02d/file%05d.txt" % (f, f * per + i), text(rng, rng.randint(1024, 16384)))
        else:
            files = int(args[2]) if len(args) > 2 else 20
            z.writestr("large/", b"")
            for i in range(files):
                size = 10 * 1024 * 1024
                data = rng.randbytes(size) if i % 2 else text(rng, size)
                z.writestr("large/part%02d.bin" % i, data)


main()
