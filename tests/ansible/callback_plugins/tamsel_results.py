# -*- coding: utf-8 -*-
# Copyright (c) 2026 The Tamsel Developers
# MIT License
"""A stdout callback for the collection's tests: the playbook's results as one JSON document.

{"plays": [{"play": {"name": ...}, "tasks": [{"task": {"name": ...}, "hosts": {HOST: RESULT}}]}],
 "stats": {HOST: {"ok": N, "changed": N, "failures": N, "skipped": N, "unreachable": N}}}

A play run in waves (serial) gives one entry per wave.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = """
name: tamsel_results
type: stdout
short_description: the playbook's results as one JSON document (tests)
description:
  - Collects every task's result per host and prints them with the statistics at the end.
"""

import json
import sys

from ansible.plugins.callback import CallbackBase


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = "stdout"
    CALLBACK_NAME = "tamsel_results"

    def __init__(self, display=None):
        super(CallbackModule, self).__init__(display)
        self.plays = []

    def v2_playbook_on_play_start(self, play):
        self.plays.append({"play": {"name": play.get_name()}, "tasks": []})

    def _task(self, task):
        tasks = self.plays[-1]["tasks"]
        if not tasks or tasks[-1]["task"]["uuid"] != task._uuid:
            tasks.append({"task": {"name": task.get_name(), "uuid": task._uuid}, "hosts": {}})
        return tasks[-1]

    def v2_playbook_on_task_start(self, task, is_conditional):
        self._task(task)

    def _record(self, result, **flags):
        entry = dict(result._result)
        entry.update(flags)
        self._task(result._task)["hosts"][result._host.get_name()] = entry

    def v2_runner_on_ok(self, result):
        self._record(result)

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self._record(result, failed=True)

    def v2_runner_on_skipped(self, result):
        self._record(result, skipped=True)

    def v2_runner_on_unreachable(self, result):
        self._record(result, unreachable=True)

    def v2_playbook_on_stats(self, stats):
        summary = dict((h, stats.summarize(h)) for h in sorted(stats.processed.keys()))
        sys.stdout.write(json.dumps({"plays": self.plays, "stats": summary}, default=str))
        sys.stdout.write("\n")
