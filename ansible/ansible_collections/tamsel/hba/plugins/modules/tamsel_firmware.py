#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright (c) 2026 The Tamsel Developers
# MIT License (see the LICENSE file of the collection)

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: tamsel_firmware
short_description: Firmware and boot images of SAS host bus adapters as desired state
description:
  - Makes one adapter, or every adapter of a host, hold a firmware image, a boot image, or both,
    by flashing them with tamsel when the version in the adapter's flash differs from the
    image's.
  - The image's version is read by tamsel-image's inspector (C(tamsel-image inspect --json)),
    which also refuses a file that is not a valid image of its kind before anything runs; the
    adapter's version comes from tamsel's run report.
    An adapter that already holds the image's version is left alone, so a second run changes
    nothing.
  - After a flash the adapter is read back; the task fails when the adapter is not operational
    or its flash does not hold the image's version (a controller that acknowledged the download
    and wrote nothing, for example).
  - A flash that tamsel reports as failed fails the task with the adapter, the IOC status and
    the lines tamsel printed for it.
version_added: "1.0.0"
author:
  - The Tamsel Developers (@tamsel)
options:
  image_tool:
    description:
      - The command that runs tamsel-image on the managed host, a path or a list of words.
    type: raw
    default: tamsel-image
  adapter:
    description:
      - The adapter with this number (as tamsel's C(-c) takes it). Adapter numbers follow the
        order in which the host finds its adapters and may change; prefer I(sas_address).
      - Exactly one of I(adapter), I(pci_address), I(sas_address) and I(all) must be given.
    type: int
  all:
    description:
      - C(true) chooses every adapter of the host, one after the other; the first failure stops
        the task.
    type: bool
  firmware:
    description:
      - Path of the firmware image on the managed host.
      - At least one of I(firmware) and I(boot) must be given.
    type: path
  boot:
    description:
      - Path of the boot image on the managed host. Its x86 BIOS image's version is compared
        with the BIOS version the adapter reports, so the image must hold one.
    type: path
  force:
    description:
      - Flash with tamsel's C(-force) switch (the persistent configuration pages are erased
        first).
    type: bool
    default: false
  noreset:
    description:
      - Flash with tamsel's C(-noreset) switch (the adapter is not reset after the flash; the
        new firmware runs after the next reset).
    type: bool
    default: false
attributes:
  check_mode:
    description: Can run in check mode and return changed status prediction without modifying target.
    support: full
    details: Reports which adapters would be flashed with what, and runs no flash.
  diff_mode:
    description: Will return details on what has changed (or possibly needs changing in check mode), when in diff mode.
    support: full
    details: The versions of each chosen adapter before and after.
extends_documentation_fragment:
  - tamsel.hba.tamsel
  - tamsel.hba.tamsel.addresses
seealso:
  - module: tamsel.hba.tamsel_info
"""

EXAMPLES = r"""
- name: Every adapter holds firmware 20.00.07.00
  tamsel.hba.tamsel_firmware:
    all: true
    firmware: /srv/firmware/zn8i-it-20.00.07.00.fw

- name: One adapter, chosen by its SAS address, gets firmware and boot image
  tamsel.hba.tamsel_firmware:
    sas_address: 5a6b7c8d47d3c5a1
    firmware: /srv/firmware/zn8i-it.fw
    boot: /srv/firmware/zn8i-boot.rom
    noreset: true

- name: Rehearse on the adapter emulator
  tamsel.hba.tamsel_firmware:
    executable: [tamsel-emu, run, /srv/rehearsal/state, --, tamsel]
    pci_address: "84:00:00"
    firmware: /srv/firmware/zn8i-ir.fw
"""

RETURN = r"""
changed:
  description: Whether an adapter's flash now holds other versions than before.
  returned: always
  type: bool
adapters:
  description:
    - One entry per chosen adapter with C(number), C(pci_address), C(sas_address), the versions
      before and after (C(firmware_before), C(firmware_after), C(bios_before), C(bios_after)),
      C(image_firmware), C(image_bios), C(flash), the images that were (or in check mode
      would be) flashed, and C(arguments), tamsel's arguments of the flash.
  returned: always
  type: list
  elements: dict
report:
  description: tamsel's run report of the last run (the read-back after a flash).
  returned: always
  type: dict
ioc_status:
  description: The controller's IOC status of a failed flash.
  returned: failure
  type: int
ioc_log_info:
  description: The controller's IOC log info of a failed flash.
  returned: failure
  type: int
lines:
  description: The lines tamsel printed for the command that failed.
  returned: failure
  type: list
  elements: str
"""

import os

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.tamsel.hba.plugins.module_utils.tamsel import (
    FACTS_COMMAND,
    TamselError,
    adapter_choice,
    check_selectors,
    common_argument_spec,
    describe_adapter,
    describe_failure,
    executable_words,
    failure,
    find_again,
    image_version,
    run_report,
    select_adapters,
    selector_argument_spec,
    selector_names,
)


def read_adapters(module, words, what):
    dummy, report, dummy_err = run_report(module, words, FACTS_COMMAND)
    failed = failure(report)
    if failed:
        raise TamselError(describe_failure(what, failed), report=report)
    return report


def versions_line(entry, which):
    return "%s: firmware %s, bios %s\n" % (
        entry["describe"],
        entry["firmware_" + which] or "none",
        entry["bios_" + which] or "none",
    )


def public(entry):
    return dict((k, v) for k, v in entry.items() if k != "describe")


def main():
    argument_spec = common_argument_spec()
    argument_spec.update(selector_argument_spec(with_all=True))
    argument_spec.update(
        firmware=dict(type="path"),
        boot=dict(type="path"),
        force=dict(type="bool", default=False),
        noreset=dict(type="bool", default=False),
        image_tool=dict(type="raw", default="tamsel-image"),
    )
    module = AnsibleModule(
        argument_spec=argument_spec,
        mutually_exclusive=[selector_names(with_all=True)],
        required_one_of=[selector_names(with_all=True), ["firmware", "boot"]],
        supports_check_mode=True,
    )
    params = module.params
    if params["all"] is not True and all(params[k] is None for k in selector_names()):
        module.fail_json(msg="one of the following is required: adapter, pci_address, sas_address, all")
    check_selectors(module, with_all=True)
    for name in ("firmware", "boot"):
        path = params[name]
        if path is not None and not os.path.isfile(path):
            module.fail_json(msg="the %s image %s does not exist or is not a file" % (name, path))
    tool = executable_words(module, "image_tool")
    image = dict(firmware=None, bios=None)
    try:
        if params["firmware"] is not None:
            image["firmware"] = image_version(module, tool, params["firmware"], "firmware")
        if params["boot"] is not None:
            image["bios"] = image_version(module, tool, params["boot"], "boot")
    except TamselError as e:
        module.fail_json(msg=e.msg, **e.extra)
    words = executable_words(module)

    result = dict(changed=False, adapters=[], report={})
    try:
        report = read_adapters(module, words, "tamsel could not read the adapters")
        result["report"] = report
        chosen = select_adapters(module, report, required=True, with_all=True)
    except TamselError as e:
        result.update(e.extra)
        module.fail_json(msg=e.msg, **result)

    entries = []
    for adapter in chosen:
        flash = []
        if image["firmware"] is not None and adapter.get("firmwareVersion") != image["firmware"]:
            flash.append("firmware")
        if image["bios"] is not None and adapter.get("biosVersion") != image["bios"]:
            flash.append("boot")
        entries.append(
            dict(
                number=adapter.get("number"),
                pci_address=adapter.get("pciAddress"),
                sas_address=adapter.get("sasAddress"),
                image_firmware=image["firmware"],
                image_bios=image["bios"],
                firmware_before=adapter.get("firmwareVersion"),
                bios_before=adapter.get("biosVersion"),
                firmware_after=image["firmware"] if "firmware" in flash else adapter.get("firmwareVersion"),
                bios_after=image["bios"] if "boot" in flash else adapter.get("biosVersion"),
                flash=flash,
                describe=describe_adapter(adapter),
                source=adapter,
            )
        )

    def finish(fail_msg=None, **extra):
        for entry in entries:
            entry.pop("source", None)
        result["adapters"] = [public(e) for e in entries]
        if module._diff:
            result["diff"] = dict(
                before="".join(versions_line(e, "before") for e in entries),
                after="".join(versions_line(e, "after") for e in entries),
            )
        if fail_msg is not None:
            result.update(extra)
            module.fail_json(msg=fail_msg, **result)
        module.exit_json(**result)

    pending = [e for e in entries if e["flash"]]
    if not pending:
        result["msg"] = "every chosen adapter holds the image's versions"
        finish()
    if module.check_mode:
        result["changed"] = True
        result["msg"] = "would flash " + "; ".join(
            "%s: %s" % (e["describe"], " and ".join(e["flash"])) for e in pending
        )
        finish()

    flashed = []
    for entry in pending:
        args = adapter_choice(entry["source"])
        if params["force"]:
            args.append("-force")
        if params["noreset"]:
            args.append("-noreset")
        if "firmware" in entry["flash"]:
            args += ["-f", params["firmware"]]
        if "boot" in entry["flash"]:
            args += ["-b", params["boot"]]
        entry["arguments"] = args
        flashed.append(entry)
        try:
            dummy, run, dummy_err = run_report(module, words, args)
        except TamselError as e:
            # tamsel ended without its report: what the flash left decides what changed.
            settle(module, words, entries, flashed, result)
            finish(entry["describe"] + ": " + e.msg, **e.extra)
        result["report"] = run
        failed = failure(run)
        if failed:
            # What the flash left behind decides whether anything changed.
            settle(module, words, entries, flashed, result)
            finish(
                describe_failure("%s: the flash failed" % entry["describe"], failed),
                ioc_status=failed["ioc_status"],
                ioc_log_info=failed["ioc_log_info"],
                lines=failed["lines"],
            )
    problems = settle(module, words, entries, flashed, result)
    if problems:
        finish("; ".join(problems))
    result["msg"] = "flashed " + "; ".join(
        "%s: %s" % (e["describe"], " and ".join(e["flash"])) for e in flashed
    )
    finish()


def settle(module, words, entries, flashed, result):
    """Reads the adapters back after flashing: the versions after, whether anything changed, and
    the problems (an adapter that is gone, not operational, or without the image's version)."""
    try:
        report = read_adapters(module, words, "tamsel could not read the adapters back after the flash")
    except TamselError as e:
        # Nothing can be said about what the flash left; it may have changed the adapter.
        result["changed"] = True
        for entry in flashed:
            entry["firmware_after"] = entry["bios_after"] = None
        return [e.msg]
    result["report"] = report
    problems = []
    changed = False
    for entry in entries:
        now = find_again(report, entry["source"])
        if now is None:
            problems.append("%s is gone after the flash" % entry["describe"])
            changed = changed or entry in flashed
            entry["firmware_after"] = entry["bios_after"] = None
            continue
        entry["firmware_after"] = now.get("firmwareVersion")
        entry["bios_after"] = now.get("biosVersion")
        if entry["firmware_after"] != entry["firmware_before"] or entry["bios_after"] != entry["bios_before"]:
            changed = True
        if entry not in flashed:
            continue
        if not now.get("operational") or now.get("firmwareVersion") is None:
            problems.append("%s is not operational after the flash" % entry["describe"])
            continue
        if "firmware" in entry["flash"] and entry["firmware_after"] != entry["image_firmware"]:
            problems.append(
                "%s holds firmware %s after the flash, not the image's %s"
                % (entry["describe"], entry["firmware_after"], entry["image_firmware"])
            )
        if "boot" in entry["flash"] and entry["bios_after"] != entry["image_bios"]:
            problems.append(
                "%s holds BIOS %s after the flash, not the image's %s"
                % (entry["describe"], entry["bios_after"] or "none", entry["image_bios"])
            )
    result["changed"] = changed
    return problems


if __name__ == "__main__":
    main()
