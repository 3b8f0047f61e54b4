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
  executable:
    description:
      - The command that runs tamsel, a path or a list of words (the program and the words
        before tamsel's own arguments).
      - A rehearsal on the adapter emulator gives C([tamsel-emu, run, STATE, --, tamsel]).
    type: raw
    default: tamsel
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
        - The commands tamsel takes, one entry per keyword, with its opcode, the number of
          argument words, whether it needs C(-o) (C(advanced)) and what it writes (C(adapter),
          C(file) or null).
        - The run report names the host's tamsel version but not its commands; this is the
          list of the release in I(tamsel_commands_release). A host whose
          C(tamsel_program.version) is that release takes exactly these commands.
      type: list
      elements: dict
      sample:
        - {keyword: -listall, opcode: "0x06000015", arguments: 0, advanced: false, writes: null}
    tamsel_commands_release:
      description: The tamsel release whose commands I(tamsel_commands) lists.
      type: str
      sample: "01.00.00.00"
report:
  description: tamsel's run report of the run that read the adapters.
  returned: always
  type: dict
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.tamsel.hba.plugins.module_utils.tamsel import (
    FACTS_COMMAND,
    KEYWORDS_RELEASE,
    TamselError,
    check_selectors,
    common_argument_spec,
    describe_failure,
    executable_words,
    failure,
    keyword_facts,
    run_report,
    select_adapters,
    selector_argument_spec,
    selector_names,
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
            tamsel_commands=keyword_facts(),
            tamsel_commands_release=KEYWORDS_RELEASE,
        ),
    )


if __name__ == "__main__":
    main()
