#!/usr/bin/env python3
"""Lays out the sample product's SOURCE folder, from which setupbuild makes its distribution.

  stage.py FOLDER NAME=PATH ...   writes the file PATH into FOLDER as NAME (a path with "/");
                                  an empty PATH gives an empty file

Text files (by their extension) are kept in UTF-8 with Unix line ends in the source tree; they
are written in the Windows code page 1252 with CR LF line ends, as the installer and the
product read them. Every other file is taken byte for byte. A file whose content is unchanged
is left alone, so it keeps its time and the archives setupbuild makes from it stay the same.
"""
import os
import sys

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
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    folder = argv[1]
    for item in argv[2:]:
        name, sep, path = item.partition("=")
        if not sep or not name:
            sys.exit("stage.py: %r is not NAME=PATH" % item)
        write_if_changed(os.path.join(folder, *name.split("/")), content(path) if path else b"")


if __name__ == "__main__":
    main(sys.argv)
