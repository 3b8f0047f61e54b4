#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) 2026 The Tamsel Developers
# MIT License (see the LICENSE file of the collection)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: tamsel_info
short_description: The SAS host bus adapters of a host as facts
description:
  - Runs tamsel with its run report and returns the host's adapters as facts, with the versions
    in their flash, their PCI and SAS addresses and board data, and the commands the host's
    tamsel takes.
  - Changes nothing on the host or its adapters; check mode runs it all the same.
  - The facts come from tamsel's run report, never from its console text.
version_added: "1.0.0"
author:
  - The Tamsel Developers (@tamsel)
options:
  adapter:
    description:
      - Only the adapter with this number (as tamsel's C(-c) takes it). Adapter numbers follow
        the order in which the host finds its adapters and may change; prefer I(sas_address).
      - Only one of I(adapter), I(pci_address) and I(sas_address) may be given.
    type: int
  pci_address:
    description:
      - Only the adapter at this PCI address, in a form tamsel's C(-cpci) takes
        (C(bus:device:function) or C(segment:bus:device:function), hexadecimal).
    type: str
  sas_address:
    description:
      - Only the adapter whose SAS address is this, 16 hexadecimal digits.
    type: str
attributes:
  check_mode:
    description: Can run in check mode and return changed status prediction without modifying target.
    support: full
    details: Reads the adapters as usual; it changes nothing in either mode.
  diff_mode:
    description: Will return details on what has changed (or possibly needs changing in check mode), when in diff mode.
    support: none
  facts:
    description: Action returns an C(ansible_facts) dictionary that will update existing host facts.
    support: full
extends_documentation_fragment:
  - tamsel.hba.tamsel
notes:
  - An adapter that is not there fails the task.
"""

EXAMPLES = r"""
- name: Gather the adapters of every host
  tamsel.hba.tamsel_info:

- name: Show each adapter's firmware
  ansible.builtin.debug:
    msg: "{{ item.pciAddress }} {{ item.sasAddress }} {{ item.firmwareVersion }}"
  loop: "{{ ansible_facts.tamsel_adapters }}"

- name: The adapter with a known SAS address, on the adapter emulator
  tamsel.hba.tamsel_info:
    executable: [tamsel-emu, run, /srv/rehearsal/state, --, tamsel]
    sas_address: 5a6b7c8d47d3c5a1
"""

RETURN = r"""
ansible_facts:
  description: The facts.
  returned: success
  type: complex
  contains:
    tamsel_adapters:
      description:
        - The adapters, as the run report lists them, each with C(number), C(chip),
          C(pciAddress), C(operational), C(sasAddress), C(firmwareVersion), C(nvdataVersion),
          C(biosVersion), C(boardName), C(boardAssembly), C(boardTracer), C(serialNumber) and any
          field a newer tamsel adds. A value that could not be read is null.
      type: list
      elements: dict
      sample:
        - number: 0
          chip: Mosk(B1)
          pciAddress: "00:03:00:00"
          operational: true
          sasAddress: 5a6b7c8d47d3c5a1
          firmwareVersion: "20.00.07.00"
          nvdataVersion: 0b.00.0a.05
          biosVersion: "07.21.00.00"
          boardName: ZN-8i IT
          boardAssembly: A1-3020-02
          boardTracer: TR00720300
          serialNumber: SN0114030
    tamsel_program:
      description: The host's tamsel, as its run report names it.
      type: dict
      sample: {name: tamsel, version: "01.00.00.00", date: "2026.12.20"}
    tamsel_commands:
      description:
        - The commands the host's tamsel takes, as its run report lists them, one entry per
          keyword in the order of its keyword table, each with C(keyword), C(opcode), C(class)
          (its execution class, which decides when it runs) and C(advanced) (it runs only after
          C(-o)), and any field a newer tamsel adds.
        - The list comes from the host's binary, so it is what that tamsel parses and runs.
          It is null for a tamsel whose run report does not list its commands (one from before
          the list was added).
      type: list
      elements: dict
      sample:
        - {keyword: -listall, opcode: "0x06000015", class: OP_LAST, advanced: false}
        - {keyword: -reset, opcode: "0x03000028", class: OP_TERTIARY, advanced: true}
report:
  description: tamsel's run report of the run that read the adapters.
  returned: always
  type: dict
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.tamsel.hba.plugins.module_utils.tamsel import (
    FACTS_COMMAND,
    TamselError,
    check_selectors,
    common_argument_spec,
    describe_failure,
    executable_words,
    failure,
    run_report,
    select_adapters,
    selector_argument_spec,
    selector_names,
    supported_commands,
)


def main():
    argument_spec = common_argument_spec()
    argument_spec.update(selector_argument_spec())
    module = AnsibleModule(
        argument_spec=argument_spec,
        mutually_exclusive=[selector_names()],
        supports_check_mode=True,
    )
    check_selectors(module)
    words = executable_words(module)
    try:
        dummy, report, dummy_err = run_report(module, words, FACTS_COMMAND)
        failed = failure(report)
        if failed:
            raise TamselError(describe_failure("tamsel could not read the adapters", failed), report=report)
        adapters = select_adapters(module, report, required=False)
    except TamselError as e:
        module.fail_json(msg=e.msg, **e.extra)
    module.exit_json(
        changed=False,
        report=report,
        ansible_facts=dict(
            tamsel_adapters=adapters,
            tamsel_program=report.get("program", {}),
            tamsel_commands=supported_commands(report),
        ),
    )


if __name__ == "__main__":
    main()
