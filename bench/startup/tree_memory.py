#!/usr/bin/env python3
"""Resident memory of a process tree with every physical page counted once, in MB.

PSS divides a shared page among every process on the machine that maps it, so it falls when
other programs using the same libraries run beside the benchmark. Counting the distinct pages
the tree maps (from /proc/PID/pagemap; page frame numbers need root) gives what the tree holds
whatever else runs. Prints "-" when the frame numbers cannot be read.

Usage: tree_memory.py PID...
"""
import re
import struct
import sys

PAGE = 4096
PRESENT_TOP_BYTE = re.compile(rb"[\x80-\xff]")
PFN_MASK = (1 << 55) - 1
RANGE = re.compile(r"^([0-9a-f]+)-([0-9a-f]+) ")


def resident_ranges(pid):
    """Address ranges of the process's mappings that have resident pages."""
    ranges, start, end = [], None, None
    with open(f"/proc/{pid}/smaps") as smaps:
        for line in smaps:
            found = RANGE.match(line)
            if found:
                start, end = int(found.group(1), 16), int(found.group(2), 16)
            elif line.startswith("Rss:") and int(line.split()[1]) > 0:
                ranges.append((start, end))
    return ranges


def frames(pid):
    found = set()
    with open(f"/proc/{pid}/pagemap", "rb") as pagemap:
        for start, end in resident_ranges(pid):
            pagemap.seek(start // PAGE * 8)
            data = pagemap.read((end - start) // PAGE * 8)
            # Most of a large reservation is not resident: find the present entries by their top
            # byte (bit 63) before unpacking any.
            for hit in PRESENT_TOP_BYTE.finditer(data[7::8]):
                (entry,) = struct.unpack_from("<Q", data, hit.start() * 8)
                found.add(entry & PFN_MASK)
    return found


def main():
    pages = set()
    for pid in sys.argv[1:]:
        try:
            pages |= frames(pid)
        except (FileNotFoundError, ProcessLookupError):
            continue  # ended meanwhile
        except PermissionError:
            print("-")
            return
    pages.discard(0)  # frame numbers hidden: not readable without root
    print(len(pages) * PAGE // (1024 * 1024) if pages else "-")


main()
