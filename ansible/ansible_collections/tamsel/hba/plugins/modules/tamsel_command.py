#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) 2026 The Tamsel Developers
# MIT License (see the LICENSE file of the collection)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: tamsel_command
short_description: Run a list of tamsel commands, for manufacturing steps
description:
  - Runs tamsel with a list of keywords and their arguments, as its command line takes them,
    and returns the run report.
  - The task is C(changed) when a command that writes to an adapter (a flash, an erase, a
    reset, programming a SAS address, VPD, Ethernet page, assembly or tracer, the SBR update)
    succeeded; it fails when the report says the run failed, with the failing command, its
    adapter, IOC status and lines.
  - The list is checked against tamsel's keywords and their argument counts before anything
    runs.
version_added: "1.0.0"
author:
  - The Tamsel Developers (@tamsel)
options:
  commands:
    description:
      - The keywords and their arguments, one word per item, as tamsel's command line takes
        them (C([-vpd, /srv/vpd/board.txt, -showvpd])). Numbers are words too (C("0")).
      - The report option is the module's own and may not be given.
    type: list
    elements: str
    required: true
  adapter:
    description:
      - The adapter the commands act on, by number (as tamsel's C(-c) takes it). Without a
        choice here or in I(commands), tamsel takes adapter 0.
      - At most one of I(adapter), I(pci_address) and I(sas_address) may be given, and none
        when I(commands) holds C(-c) or C(-cpci).
    type: int
attributes:
  check_mode:
    description: Can run in check mode and return changed status prediction without modifying target.
    support: partial
    details:
      - A list whose commands write nothing (listings, displays, tests) runs as usual; any
        other list is not run (the adapters are read, and a chosen adapter must be there), and
        the task reports C(changed) when one of its commands would write to an adapter.
  diff_mode:
    description: Will return details on what has changed (or possibly needs changing in check mode), when in diff mode.
    support: none
extends_documentation_fragment:
  - tamsel.hba.tamsel
  - tamsel.hba.tamsel.addresses
seealso:
  - module: tamsel.hba.tamsel_info
  - module: tamsel.hba.tamsel_firmware
"""

EXAMPLES = r"""
- name: Program the board's VPD and show it
  tamsel.hba.tamsel_command:
    sas_address: 5a6b7c8d47d3c5a1
    commands: [-vpd, /srv/mfg/vpd.txt, -showvpd]

- name: Check the PHY link rates of adapter 1 (advanced commands need -o)
  tamsel.hba.tamsel_command:
    commands: [-o, -c, "1", -testlsall]
"""

RETURN = r"""
changed:
  description: Whether a command that writes to an adapter succeeded.
  returned: always
  type: bool
report:
  description:
    - tamsel's run report of the commands; in check mode, when the list was not run, the report
      of the run that read the adapters.
  returned: when tamsel ran
  type: dict
commands:
  description: The keywords of the list, in the order given.
  returned: always
  type: list
  elements: str
ioc_status:
  description: The controller's IOC status of the command that failed.
  returned: failure
  type: int
ioc_log_info:
  description: The controller's IOC log info of the command that failed.
  returned: failure
  type: int
lines:
  description: The lines tamsel printed for the command that failed.
  returned: failure
  type: list
  elements: str
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.tamsel.hba.plugins.module_utils.tamsel import (
    FACTS_COMMAND,
    KEYWORD_TABLE,
    TamselError,
    adapter_choice,
    check_selectors,
    common_argument_spec,
    describe_failure,
    executable_words,
    failure,
    run_report,
    select_adapters,
    selector_argument_spec,
    selector_names,
)


def keywords_of(module, words):
    """The keywords of a command list, walked as tamsel parses it: each keyword takes its
    argument words, whatever they look like. Fails on a word that is no keyword."""
    keywords = []
    i = 0
    while i < len(words):
        word = words[i]
        if word == "--report" or word.startswith("--report="):
            module.fail_json(msg="commands may not hold --report: the module writes the run report itself")
        row = KEYWORD_TABLE.get(word)
        if row is None:
            module.fail_json(msg="%r is not a tamsel keyword (item %d of commands)" % (word, i))
        if i + row[2] >= len(words):
            module.fail_json(msg="%s needs %d argument word(s) after it in commands" % (word, row[2]))
        keywords.append(word)
        i += 1 + row[2]
    return keywords


def wrote_to_adapter(report):
    for command in report.get("commands", []):
        row = KEYWORD_TABLE.get(command.get("keyword"))
        if row is None or row[3] != "adapter":
            continue
        if command.get("result") == "ok":
            return True
        if any(sub.get("result") == "ok" for sub in command.get("adapters") or []):
            return True
    return False


def main():
    argument_spec = common_argument_spec()
    argument_spec.update(selector_argument_spec())
    argument_spec.update(commands=dict(type="list", elements="str", required=True))
    module = AnsibleModule(
        argument_spec=argument_spec,
        mutually_exclusive=[selector_names()],
        supports_check_mode=True,
    )
    check_selectors(module)
    commands = module.params["commands"]
    if not commands:
        module.fail_json(msg="commands is empty: give at least one tamsel keyword")
    keywords = keywords_of(module, commands)
    chosen = any(module.params[k] is not None for k in selector_names())
    if chosen and ("-c" in keywords or "-cpci" in keywords):
        module.fail_json(msg="an adapter is chosen both by a parameter and by -c or -cpci in commands")
    writes = set(KEYWORD_TABLE[k][3] for k in keywords)
    words = executable_words(module)
    result = dict(changed=False, commands=keywords)

    try:
        args = []
        if chosen or (module.check_mode and writes - set([None])):
            # The adapters, read without changing anything: the adapter chosen, and in check
            # mode the report of the run.
            dummy, facts, dummy_err = run_report(module, words, FACTS_COMMAND)
            result["report"] = facts
            if chosen:
                args = adapter_choice(select_adapters(module, facts, required=True)[0])
        if module.check_mode and writes - set([None]):
            result["changed"] = "adapter" in writes
            result["msg"] = "not run in check mode: the commands write to %s" % (
                "an adapter" if "adapter" in writes else "files"
            )
            module.exit_json(**result)
        dummy, report, dummy_err = run_report(module, words, args + list(commands))
    except TamselError as e:
        module.fail_json(msg=e.msg, **dict(result, **e.extra))
    result["report"] = report
    result["changed"] = wrote_to_adapter(report)
    failed = failure(report)
    if failed:
        module.fail_json(
            msg=describe_failure("the commands failed", failed),
            ioc_status=failed["ioc_status"],
            ioc_log_info=failed["ioc_log_info"],
            lines=failed["lines"],
            **result
        )
    module.exit_json(**result)


if __name__ == "__main__":
    main()
