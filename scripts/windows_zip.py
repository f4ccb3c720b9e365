#!/usr/bin/env python3
"""The Windows zip's writer: every file under a folder, in the order of their paths, each entry keeping its
modification time three ways, so that every unzip tool that reads one of them gives the file its time:

  - the DOS clock time and date of the entry, written as the UTC clock time (the time CHECK.DAT lists);
  - the extended time field (0x5455, "UT"): the moment in seconds, read by Info-ZIP's unzip and most
    Unix tools;
  - the NTFS field (0x000a): the moment in 100 ns steps since 1601, as Windows' own file times are, read
    by the Windows unzip tools that honour it.

usage: windows_zip.py [--without-extended-time] ZIP FOLDER NAME...

Each NAME is a file or folder under FOLDER (folders are taken whole); the entries are named by their paths
relative to FOLDER, with no entries for the folders themselves. --without-extended-time leaves the 0x5455
field out (a zip whose only exact time is the NTFS field). The same files give the same bytes.
"""

import os
import struct
import sys
import time
import zipfile

USAGE = "usage: windows_zip.py [--without-extended-time] ZIP FOLDER NAME..."
EXTENDED_TIME = 0x5455
NTFS = 0x000A
# 100 ns steps between 1601-01-01 (Windows' epoch) and 1970-01-01.
WINDOWS_EPOCH_OFFSET = 116444736000000000


def extended_time_field(moment):
    # Flags bit 0: the modification time follows (and nothing else, so the central copy is the same).
    return struct.pack("<HHBl", EXTENDED_TIME, 5, 1, moment)


def ntfs_field(moment_ns):
    # Four reserved bytes, then attribute 1 (24 bytes): modification, access and creation time.
    filetime = WINDOWS_EPOCH_OFFSET + moment_ns // 100
    return struct.pack("<HHIHHQQQ", NTFS, 32, 0, 1, 24, filetime, filetime, filetime)


def entries(folder, names):
    paths = []
    for name in names:
        path = os.path.join(folder, name)
        if os.path.isdir(path):
            for top, _, files in os.walk(path):
                paths += [os.path.join(top, file) for file in files]
        else:
            paths.append(path)
    return sorted(os.path.relpath(path, folder) for path in paths)


def main(argv):
    extended = "--without-extended-time" not in argv
    argv = [arg for arg in argv if arg != "--without-extended-time"]
    if len(argv) < 3:
        print(USAGE, file=sys.stderr)
        return 2
    target, folder, names = argv[0], argv[1], argv[2:]
    with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as archive:
        for name in entries(folder, names):
            info = os.stat(os.path.join(folder, name))
            moment = int(info.st_mtime)
            entry = zipfile.ZipInfo(name.replace(os.sep, "/"), time.gmtime(moment)[:6])
            entry.create_system = 3  # Unix, so that the mode below is read
            entry.external_attr = (info.st_mode & 0xFFFF) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.extra = (extended_time_field(moment) if extended else b"") + ntfs_field(info.st_mtime_ns)
            with open(os.path.join(folder, name), "rb") as source:
                archive.writestr(entry, source.read())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
