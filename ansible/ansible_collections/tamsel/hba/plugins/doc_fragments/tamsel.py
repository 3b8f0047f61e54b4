# -*- coding: utf-8 -*-
# Copyright (c) 2026 The Tamsel Developers
# MIT License (see the LICENSE file of the collection)

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    # The option every module has: how tamsel runs on the managed host.
    DOCUMENTATION = r"""
options:
  executable:
    description:
      - The command that runs tamsel, a path or a list of words (the program and the words
        before tamsel's own arguments).
      - A rehearsal on the adapter emulator gives C([tamsel-emu, run, STATE, --, tamsel]).
    type: raw
    default: tamsel
"""

    # Choosing one adapter by an address, for the modules that act on it.
    ADDRESSES = r"""
options:
  pci_address:
    description:
      - The adapter at this PCI address, in a form tamsel's C(-cpci) takes
        (C(bus:device:function) or C(segment:bus:device:function), hexadecimal).
    type: str
  sas_address:
    description:
      - The adapter whose SAS address is this, 16 hexadecimal digits.
    type: str
"""
