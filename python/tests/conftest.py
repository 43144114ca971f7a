# SPDX-License-Identifier: GPL-3.0-or-later
"""What the package's tests share: mvsim-batch of the same build, run as a user runs it, and the
comparison of a DataFrame with the CSV it prints."""

import csv
import io
import math
import os
import subprocess

import pytest

BATCH = os.environ.get("MVSIM_BATCH", "mvsim-batch")


class Outcome:
    def __init__(self, completed):
        self.status = completed.returncode
        self.out = completed.stdout
        self.err = completed.stderr.decode()


def run_batch(*arguments):
    """mvsim-batch with these arguments: its status, standard output (bytes) and standard error."""
    return Outcome(subprocess.run([BATCH, *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False))


@pytest.fixture
def batch():
    return run_batch


def options(**values):
    """mvsim-batch's options for the package's keywords: pairing_energy=5 -> --pairing-energy 5."""
    arguments = []
    for name, value in values.items():
        arguments += ["--" + name.replace("_", "-"), value if isinstance(value, str) else repr(value)]
    return arguments


def cli_message(outcome):
    """The one line mvsim-batch printed on standard error, without its name, options named as the
    package's keywords."""
    from mvsim._tables import keyword_message

    assert outcome.err.endswith("\n") and outcome.err.count("\n") == 1, outcome.err
    assert outcome.err.startswith("mvsim-batch: "), outcome.err
    return keyword_message(outcome.err[len("mvsim-batch: "):-1])


def assert_same_as_csv(table, text):
    """Every column of the CSV, in its order, and every field: texts equal, numbers the very same
    double (an empty field NaN or missing)."""
    rows = list(csv.reader(io.StringIO(text.decode())))
    header, lines = rows[0], rows[1:]
    assert list(table.columns) == header
    assert len(table) == len(lines)
    for name in header:
        column = table[name].tolist()
        for row, (value, field) in enumerate(zip(column, (line[header.index(name)] for line in lines))):
            where = f"{name}, row {row}: {value!r} beside {field!r}"
            if field == "":
                assert value is None or value is _na() or (isinstance(value, float) and math.isnan(value)), where
            elif isinstance(value, str):
                assert value == field, where
            else:
                assert float(value) == float(field) and math.copysign(1, float(value)) == math.copysign(
                    1, float(field)), where


def _na():
    import pandas as pd

    return pd.NA
