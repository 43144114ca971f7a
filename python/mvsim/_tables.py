# SPDX-License-Identifier: GPL-3.0-or-later
"""How the package talks to the compiled module: Python values become the option texts of
mvsim-batch, the module's columns become DataFrames, and its messages name keywords, not options."""

import numbers
import re

import numpy as np
import pandas as pd

# Columns that hold whole numbers, empty (pandas.NA) on some rows.
_NULLABLE_INTEGERS = ("class", "seed")
# Columns that hold whole numbers on every row.
_INTEGERS = ("samples", "molecules", "branches", "units")


def text(value):
    """The option text of a value, as it would be typed after the option: whole numbers as digits,
    other numbers in the shortest form that reads back to the same float, texts as they are."""
    if value is None or isinstance(value, str):
        return value
    if isinstance(value, (bool, np.bool_)):
        return str(bool(value))
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        return repr(float(value))
    raise TypeError(f"expected a number or a text, not {type(value).__name__}")


def point_list(values):
    """The points of a sweep as the comma-separated list of --electrons."""
    if values is None or isinstance(values, str):
        return values
    return ",".join(text(value) for value in values)


_OPTION = re.compile(r"--([a-z][a-z0-9-]*)")


def keyword_message(message):
    """mvsim-batch's message with each option named as the keyword that gives it here:
    "--pairing-energy takes ..." -> "pairing_energy takes ..."."""
    return _OPTION.sub(lambda match: match.group(1).replace("-", "_"), message)


def call(function, options, *arguments):
    """Calls the compiled module's function with the option texts; its ValueError and MemoryError
    carry mvsim-batch's message with keywords for options."""
    try:
        return function({name: text(value) for name, value in options.items()}, *arguments)
    except (ValueError, MemoryError) as error:
        raise type(error)(keyword_message(str(error))) from None


def frame(columns):
    """A DataFrame of the module's (name, values) pairs, in their order, with pandas' nullable
    integers where a whole-number column has empty rows."""
    table = pd.DataFrame({name: values for name, values in columns})
    for name in _NULLABLE_INTEGERS:
        if name in table:
            table[name] = table[name].astype("Int64")
    for name in _INTEGERS:
        if name in table:
            table[name] = table[name].astype("int64")
    return table
