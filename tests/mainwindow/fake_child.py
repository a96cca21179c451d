#!/usr/bin/python3
# Stands in for a parallel child run of the main program: appends its
# arguments as one JSON line to $CORVANE_FAKE_CHILD_LOG and ends with the
# exit code that the first line of its task file (the last argument) gives
# as "exit=N".
import json
import os
import sys

with open(os.environ["CORVANE_FAKE_CHILD_LOG"], "a") as log:
    log.write(json.dumps(sys.argv[1:]) + "\n")
code = 0
with open(sys.argv[-1]) as task:
    first = task.readline().strip()
    if first.startswith("exit="):
        code = int(first[5:])
sys.exit(code)
