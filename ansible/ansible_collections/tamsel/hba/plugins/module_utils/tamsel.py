# -*- coding: utf-8 -*-
# Copyright (c) 2026 The Tamsel Developers
# MIT License (see the LICENSE file of the collection)
"""Running tamsel with its run report, and choosing adapters from the report.

The modules never read tamsel's console text: every run writes a run report (tamsel --report
FILE), and what the modules know about a host's adapters and about a command's outcome comes from
that document.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os
import re
import shutil
import tempfile

REPORT_FORMAT = "tamsel-report"
REPORT_FORMAT_VERSION = 1
IMAGE_REPORT_FORMAT = "tamsel-image-inspect"
IMAGE_REPORT_FORMAT_VERSION = 1

# A cheap run that changes nothing: tamsel prints its version; the report describes the adapters
# whatever the command is.
FACTS_COMMAND = ["-ver"]

# tamsel's keywords as tamsel_command walks a command list before anything runs: (keyword, opcode,
# number of argument words, what it writes: "adapter", "file" or None). What a host's tamsel takes
# is its run report's own list (supported_commands).
KEYWORDS = (
    ("-o", 0x01000001, 0, None),
    ("-l", 0x01000002, 1, "file"),
    ("-f", 0x03000003, 1, "adapter"),
    ("-sbr", 0x05000044, 0, "adapter"),
    ("-force", 0x01000040, 0, None),
    ("-b", 0x0400000A, 1, "adapter"),
    ("-c", 0x02000005, 1, None),
    ("-cpci", 0x02000006, 1, None),
    ("-testssid", 0x06000018, 1, None),
    ("-s", 0x01000008, 0, None),
    ("-debug", 0x01000021, 0, None),
    ("-fwall", 0x07000009, 1, "adapter"),
    ("-biosall", 0x0700000B, 1, "adapter"),
    ("-vpd", 0x0500000D, 1, "adapter"),
    ("-showvpd", 0x0500000E, 0, None),
    ("-eth", 0x05000038, 1, "adapter"),
    ("-showeth", 0x05000039, 0, None),
    ("-sasadd", 0x0500000F, 1, "adapter"),
    ("-devicename", 0x01000043, 0, None),
    ("-scanchar", 0x05000010, 1, None),
    ("-sasaddhi", 0x05000011, 1, "adapter"),
    ("-assem", 0x05000012, 1, "adapter"),
    ("-tracer", 0x05000013, 1, "adapter"),
    ("-e", 0x04000014, 1, "adapter"),
    ("-?", 0x01000020, 0, None),
    ("-h", 0x01000020, 0, None),
    ("-help", 0x01000020, 0, None),
    ("-list", 0x06000016, 0, None),
    ("-listall", 0x06000015, 0, None),
    ("-listsasadd", 0x06000017, 0, None),
    ("-ver", 0x08000019, 0, None),
    ("-ufirmware", 0x05000022, 1, "file"),
    ("-umpb", 0x05000027, 1, "file"),
    ("-ubios", 0x05000023, 1, "file"),
    ("-unvdata", 0x05000024, 1, "file"),
    ("-ufwbackup", 0x05000025, 1, "file"),
    ("-uflash", 0x05000026, 1, "file"),
    ("-reset", 0x03000028, 0, "adapter"),
    ("-resetall", 0x07000029, 0, "adapter"),
    ("-testfw", 0x04000031, 1, None),
    ("-testbios", 0x04000032, 1, None),
    ("-testls", 0x04000033, 2, None),
    ("-testlsall", 0x04000034, 0, None),
    ("-testprodid", 0x04000035, 1, None),
    ("-testnvram", 0x04000036, 1, None),
    ("-dflash", 0x03000037, 2, "adapter"),
    ("-method", 0x04000041, 1, None),
    ("-noreset", 0x01000042, 0, None),
    ("-listallboards", 0x06000045, 0, None),
)
KEYWORD_TABLE = dict((row[0], row) for row in KEYWORDS)

SAS_ADDRESS_RE = re.compile(r"^[0-9A-Fa-f]{16}$")
HEX_RE = re.compile(r"^[0-9A-Fa-f]+$")


class TamselError(Exception):
    """A failure that ends the task: the message, and what else the result should carry."""

    def __init__(self, msg, **extra):
        super(TamselError, self).__init__(msg)
        self.msg = msg
        self.extra = extra


def common_argument_spec():
    return dict(executable=dict(type="raw", default="tamsel"))


def selector_argument_spec(with_all=False):
    spec = dict(
        adapter=dict(type="int"),
        pci_address=dict(type="str"),
        sas_address=dict(type="str"),
    )
    if with_all:
        spec["all"] = dict(type="bool")
    return spec


def selector_names(with_all=False):
    names = ["adapter", "pci_address", "sas_address"]
    if with_all:
        names.append("all")
    return names


def supported_commands(report):
    """The commands the host's tamsel takes, as its run report lists them; None when the report
    does not list them (a tamsel from before the list)."""
    commands = report.get("supportedCommands")
    if not isinstance(commands, list):
        return None
    return commands


def parse_pci_address(text):
    """A PCI address as "-cpci" takes it: bus:dev:func or segment:bus:dev:func, hexadecimal
    fields. Returns (segment or 0, bus, device, function), or None when the text is not one."""
    fields = text.split(":")
    if len(fields) not in (3, 4) or not all(HEX_RE.match(f) for f in fields):
        return None
    if len(fields) == 3:
        bus, dev, func = fields
        seg = "0"
        if len(func) > 2:
            return None
        func_value = int(func, 16) & 0x0F
    else:
        seg, bus, dev, func = fields
        if len(seg) > 2 or len(func) > 4:
            return None
        func_value = int(func, 16) & 0xFF
    if len(bus) > 2 or len(dev) > 2:
        return None
    return (int(seg, 16), int(bus, 16), int(dev, 16), func_value)


def check_selectors(module, with_all=False):
    """Refuses a selector that can match no adapter, before anything runs."""
    params = module.params
    if params.get("adapter") is not None and params["adapter"] < 0:
        module.fail_json(msg="adapter must be 0 or more, not %d" % params["adapter"])
    pci = params.get("pci_address")
    if pci is not None and parse_pci_address(pci) is None:
        module.fail_json(
            msg="pci_address %r is not a PCI address as -cpci takes it "
            "(bus:device:function or segment:bus:device:function, hexadecimal)" % pci
        )
    sas = params.get("sas_address")
    if sas is not None and not SAS_ADDRESS_RE.match(sas):
        module.fail_json(msg="sas_address %r is not 16 hexadecimal digits" % sas)


def executable_words(module, name="executable"):
    """The command a parameter names (tamsel, or tamsel-image), as a list of words; the program
    found and runnable."""
    value = module.params[name]
    if isinstance(value, str):
        words = [value]
    elif isinstance(value, list):
        words = value
    else:
        words = None
    if not words or not all(isinstance(w, str) and w for w in words):
        module.fail_json(
            msg="%s must be a path or a list of words (a program and its arguments), "
            "not %r" % (name, value)
        )
    words = list(words)
    if "/" not in words[0]:
        found = module.get_bin_path(words[0])
        if found is None:
            module.fail_json(msg="%s is not installed: it is not in PATH" % words[0], cmd=words)
        words[0] = found
    elif not (os.path.isfile(words[0]) and os.access(words[0], os.X_OK)):
        module.fail_json(msg="%s is not an executable program" % words[0], cmd=words)
    return words


def run_report(module, words, args):
    """Runs WORDS --report FILE ARGS and returns (exit status, report, standard error). Raises
    TamselError when tamsel wrote no run report or one of a layout these modules do not know."""
    scratch = tempfile.mkdtemp(prefix="tamsel-", dir=module.tmpdir)
    path = os.path.join(scratch, "report.json")
    cmd = list(words) + ["--report", path] + list(args)
    try:
        rc, dummy, err = module.run_command(cmd)
        if not os.path.isfile(path):
            raise TamselError(
                "tamsel wrote no run report (exit status %d): it is not tamsel, or too old for "
                "--report" % rc,
                rc=rc,
                stderr=err,
                cmd=cmd,
            )
        with open(path, "rb") as handle:
            data = handle.read()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    try:
        report = json.loads(data.decode("utf-8"))
    except ValueError as e:
        raise TamselError("tamsel's run report is not JSON: %s" % e, rc=rc, stderr=err, cmd=cmd)
    if (
        not isinstance(report, dict)
        or report.get("format") != REPORT_FORMAT
        or report.get("formatVersion") != REPORT_FORMAT_VERSION
        or not isinstance(report.get("adapters"), list)
        or not isinstance(report.get("commands"), list)
        or report.get("result") not in ("ok", "failed")
    ):
        raise TamselError(
            "tamsel wrote a run report of a layout these modules do not know "
            "(format %r, version %r)" % (report.get("format"), report.get("formatVersion"))
            if isinstance(report, dict)
            else "tamsel's run report is not a JSON object",
            rc=rc,
            stderr=err,
            cmd=cmd,
        )
    return rc, report, err


def failure(report):
    """What failed in a run: the first failed command (or adapter of an all-adapter command) as a
    dictionary with keyword, adapter, ioc_status, ioc_log_info and lines; None when nothing did."""
    for command in report.get("commands", []):
        if command.get("result") in ("failed", "not found"):
            entry = dict(
                keyword=command.get("keyword"),
                adapter=command.get("adapter"),
                result=command.get("result"),
                ioc_status=command.get("iocStatus", 0),
                ioc_log_info=command.get("iocLogInfo", 0),
                lines=command.get("lines", []),
            )
            for sub in command.get("adapters") or []:
                if sub.get("result") == "failed":
                    entry.update(
                        adapter=sub.get("adapter"),
                        ioc_status=sub.get("iocStatus", 0),
                        ioc_log_info=sub.get("iocLogInfo", 0),
                        lines=sub.get("lines", []),
                    )
                    break
            return entry
    if report.get("result") == "failed":
        return dict(
            keyword=None,
            adapter=None,
            result="failed",
            ioc_status=0,
            ioc_log_info=0,
            lines=report.get("lines", []),
        )
    return None


def describe_failure(what, entry):
    """One sentence for a failed run: the command, the adapter, the IOC status and tamsel's last
    error line for it (or its last line). The lines come whole with the result; this only picks
    one to quote."""
    text = what
    if entry.get("keyword"):
        text += ": %s" % entry["keyword"]
        if entry.get("adapter") is not None:
            text += " on adapter %s" % entry["adapter"]
        text += " %s" % ("has no handler without -o" if entry["result"] == "not found" else "failed")
    else:
        text += ": tamsel failed before running a command"
    text += " (IOC status 0x%04X, log info 0x%08X)" % (entry["ioc_status"], entry["ioc_log_info"])
    said = [line.strip() for line in entry.get("lines", []) if line.strip()]
    errors = [line for line in said if "ERROR" in line]
    if errors or said:
        text += ": " + (errors or said)[-1]
    return text


def report_pci(text):
    """The report's PCI address (segment:bus:device:function, hexadecimal) as a tuple."""
    try:
        return tuple(int(f, 16) for f in text.split(":"))
    except (AttributeError, ValueError):
        return None


def describe_adapter(adapter):
    text = "adapter %s (PCI %s" % (adapter.get("number"), adapter.get("pciAddress"))
    if adapter.get("sasAddress"):
        text += ", SAS %s" % adapter["sasAddress"]
    return text + ")"


def select_adapters(module, report, required, with_all=False):
    """The adapters the selector parameters name, from the report. With no selector: every
    adapter when not required, else a failure. An adapter that is not there fails the task."""
    params = module.params
    adapters = report["adapters"]
    known = ", ".join(
        "%s (%s, %s)" % (a.get("number"), a.get("pciAddress"), a.get("sasAddress"))
        for a in adapters
    ) or "none"
    if with_all and params.get("all"):
        if not adapters:
            raise TamselError("this host has no adapter", report=report)
        return list(adapters)
    if params.get("adapter") is not None:
        found = [a for a in adapters if a.get("number") == params["adapter"]]
        what = "number %d" % params["adapter"]
    elif params.get("pci_address") is not None:
        seg, bus, dev, func = parse_pci_address(params["pci_address"])
        found = []
        for a in adapters:
            have = report_pci(a.get("pciAddress"))
            if have and len(have) == 4 and have[1:] == (bus, dev, func) and seg in (0, have[0]):
                found = [a]
                break
        what = "PCI address %s" % params["pci_address"]
    elif params.get("sas_address") is not None:
        want = params["sas_address"].lower()
        found = [a for a in adapters if (a.get("sasAddress") or "").lower() == want]
        what = "SAS address %s" % params["sas_address"]
    else:
        if required:
            raise TamselError("no adapter chosen: give adapter, pci_address, sas_address or all")
        return list(adapters)
    if not found:
        raise TamselError(
            "this host has no adapter with %s (adapters: %s)" % (what, known), report=report
        )
    return found[:1]


def adapter_choice(adapter):
    """The words that choose this adapter on tamsel's command line: by its PCI address, which
    does not depend on the order in which adapters are numbered."""
    return ["-cpci", adapter["pciAddress"]]


def find_again(report, adapter):
    """The same adapter in a later report: by PCI address, and by SAS address when it had one."""
    for a in report.get("adapters", []):
        if a.get("pciAddress") == adapter.get("pciAddress"):
            return a
    return None


def image_version(module, words, path, kind):
    """The version an image file carries, as tamsel-image's inspector reads it (inspect --json):
    a firmware image's firmware version, or a boot image's first x86 BIOS image's version (the
    version the adapters report as their BIOS version). Raises TamselError when the file cannot
    be read, is no image of that kind, or has problems (it would never reach a controller)."""
    cmd = list(words) + ["inspect", "--json", path]
    rc, out, err = module.run_command(cmd)
    try:
        doc = json.loads(out) if out.strip() else None
    except ValueError:
        doc = None
    if not isinstance(doc, dict):
        raise TamselError(
            "%s cannot read the %s image %s: %s"
            % (os.path.basename(words[0]), kind, path, err.strip() or "exit status %d" % rc),
            rc=rc,
            stderr=err,
            cmd=cmd,
        )
    if doc.get("format") != IMAGE_REPORT_FORMAT or doc.get("formatVersion") != IMAGE_REPORT_FORMAT_VERSION:
        raise TamselError(
            "%s wrote a report of a layout these modules do not know (format %r, version %r)"
            % (os.path.basename(words[0]), doc.get("format"), doc.get("formatVersion")),
            cmd=cmd,
        )
    if doc.get("kind") != kind:
        raise TamselError("%s is not a %s image: it reads as %s" % (path, kind, doc.get("kind")), cmd=cmd)
    if not doc.get("valid") or rc != 0:
        raise TamselError(
            "the %s image %s is not valid: %s" % (kind, path, "; ".join(doc.get("problems") or ["exit status %d" % rc])),
            problems=doc.get("problems"),
            cmd=cmd,
        )
    body = doc.get(kind) or {}
    if kind == "firmware":
        version = body.get("firmwareVersion")
    else:
        version = None
        for image in body.get("images") or []:
            if image.get("kind") == "core" and image.get("codeType") == 0:
                version = image.get("version")
                break
        if version is None:
            raise TamselError("%s holds no x86 BIOS image, whose version the adapters report" % path, cmd=cmd)
    if not isinstance(version, str):
        raise TamselError("tamsel-image found no version in the %s image %s" % (kind, path), cmd=cmd)
    return version
