# -*- coding: utf-8 -*-
# Copyright (c) 2026 The Tamsel Developers
# MIT License (see the LICENSE file of the collection)
"""The versions a firmware or boot image file carries, read from the files' documented layout.

Only what the desired-state comparison needs is read: the firmware image header's version word,
and the x86 BIOS version of a boot image's chain of PCI expansion ROM images. Whether an image
is fit for an adapter is tamsel's to judge when it flashes; a file that is not an image of the
kind at all is refused here, before anything runs.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import os
import struct

FW_HEADER_SIZE = 256
FW_SIGNATURES = (0xEA000000, 0x5AFAA55A, 0xA55AFAA5, 0x5AA55AFA)
FW_VERSION_OFFSET = 20

ROM_SIGNATURE = 0xAA55
PCI_STRUCT_SIGNATURE = 0x52494350
CODE_TYPE_X86 = 0x00
LAST_IMAGE = 0x80

# Larger files are no images these adapters take.
MAX_IMAGE_SIZE = 64 * 1024 * 1024


class ImageError(Exception):
    pass


def version_text(word):
    """A version word (Major in the high byte) as tamsel writes it: MM.mm.uu.dd, decimal."""
    return "%02d.%02d.%02d.%02d" % ((word >> 24) & 0xFF, (word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF)


def _read(path):
    try:
        size = os.path.getsize(path)
        if size > MAX_IMAGE_SIZE:
            raise ImageError("%s is larger than any image (%d bytes)" % (path, size))
        with open(path, "rb") as handle:
            return handle.read(MAX_IMAGE_SIZE + 1)
    except (IOError, OSError) as e:
        raise ImageError("cannot read %s: %s" % (path, e))


def firmware_version(path):
    """The firmware version of a firmware image file, MM.mm.uu.dd."""
    data = _read(path)
    if len(data) < FW_HEADER_SIZE:
        raise ImageError("%s is not a firmware image: shorter than its 256-byte header" % path)
    signatures = struct.unpack_from("<4I", data, 0)
    if signatures != FW_SIGNATURES:
        raise ImageError("%s is not a firmware image: its header signatures are wrong" % path)
    (word,) = struct.unpack_from("<I", data, FW_VERSION_OFFSET)
    return version_text(word)


def bios_version(path):
    """The version of the first x86 BIOS image in a boot image file's chain, MM.mm.uu.dd (the
    version the adapters report as their BIOS version)."""
    data = _read(path)
    offset = 0
    seen = set()
    while True:
        if offset in seen or offset + 26 > len(data):
            break
        seen.add(offset)
        (signature,) = struct.unpack_from("<H", data, offset)
        if signature != ROM_SIGNATURE:
            if offset == 0:
                raise ImageError("%s is not a boot image: no ROM signature 0xAA55" % path)
            break
        (pci,) = struct.unpack_from("<H", data, offset + 24)
        structure = offset + pci
        if structure + 24 > len(data):
            break
        (pci_signature,) = struct.unpack_from("<I", data, structure)
        if pci_signature != PCI_STRUCT_SIGNATURE:
            raise ImageError("%s is not a boot image: a PCI data structure without its signature" % path)
        revision = data[structure + 12]
        (length, code_revision) = struct.unpack_from("<HH", data, structure + 16)
        code_type = data[structure + 20]
        indicator = data[structure + 21]
        if code_type == CODE_TYPE_X86:
            at = structure + (24 if revision <= 2 else 28)
            if at + 2 > len(data):
                break
            word = (code_revision << 16) | (data[at] << 8) | data[at + 1]
            return version_text(word)
        if indicator & LAST_IMAGE or length == 0:
            break
        offset += length * 512
    raise ImageError("%s holds no x86 BIOS image, whose version the adapters report" % path)
