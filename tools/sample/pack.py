#!/usr/bin/env python3
"""Assembles the files of the sample product's distribution folder.

  pack.py zip ARCHIVE NAME=PATH ...   writes a ZIP archive (deflated) whose entry NAME holds
                                      the file PATH; an empty PATH gives an empty entry
  pack.py copy FOLDER PATH ...        copies each file into FOLDER under its own name

Text files (by their extension) are kept in UTF-8 with Unix line ends in the source tree; they
are written in the Windows code page 1252 with CR LF line ends, as the installer and the
product read them. Every other file is taken byte for byte. Entries carry the modification
time of their source file, so an unchanged source gives an unchanged archive.
"""
import os
import sys
import time
import zipfile

TEXT_EXTENSIONS = {".txt", ".cfg", ".ini", ".qfn", ".dic"}


def content(path):
    with open(path, "rb") as f:
        data = f.read()
    if os.path.splitext(path)[1].lower() not in TEXT_EXTENSIONS:
        return data
    text = data.decode("utf-8").replace("\r\n", "\n").replace("\n", "\r\n")
    return text.encode("cp1252")


def write_if_changed(path, data):
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def pack(archive, items):
    tmp = archive + ".tmp"
    with zipfile.ZipFile(tmp, "w", compression=zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for item in items:
            name, sep, path = item.partition("=")
            if not sep or not name:
                sys.exit("pack.py: entry %r is not NAME=PATH" % item)
            # ZIP times start in 1980; an empty entry (a placeholder) gets that first day.
            stamp = time.localtime(os.path.getmtime(path))[:6] if path else (1980, 1, 1, 0, 0, 0)
            info = zipfile.ZipInfo(name, date_time=max(stamp, (1980, 1, 1, 0, 0, 0)))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            z.writestr(info, content(path) if path else b"")
    os.replace(tmp, archive)


def copy(folder, paths):
    os.makedirs(folder, exist_ok=True)
    for path in paths:
        write_if_changed(os.path.join(folder, os.path.basename(path)), content(path))


def main(argv):
    if len(argv) < 3 or argv[1] not in ("zip", "copy"):
        sys.exit(__doc__)
    if argv[1] == "zip":
        pack(argv[2], argv[3:])
    else:
        copy(argv[2], argv[3:])


if __name__ == "__main__":
    main(sys.argv)
