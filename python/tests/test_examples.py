# SPDX-License-Identifier: GPL-3.0-or-later
"""The examples in the package's docstrings give what they show."""

import doctest

import mvsim


def test_the_docstring_examples_hold():
    outcome = doctest.testmod(mvsim, globs={"mvsim": mvsim}, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert outcome.failed == 0
    assert outcome.attempted >= 6
