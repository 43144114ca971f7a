# SPDX-License-Identifier: GPL-3.0-or-later
"""fit and invert: mvsim-batch's results for the same data and options, and its refusals."""

import os

import numpy as np
import pandas as pd
import pytest

import mvsim
from conftest import cli_message, options

SPINS = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "spins-titration.csv")
SPINS_ROW = "Unpaired spins per molecule (mean over molecules)"
SHAPE = dict(molecules=10000, branches=2, units=3)


def six(value):
    """A number as mvsim-batch's fit tables write it (%.6g)."""
    return "%.6g" % (0.0 if value == 0 else value)


FITS = [
    (dict(free=["pairing_energy"], model=dict(equilibrium="molecule")), ["--free", "pairing_energy"]),
    (dict(free="pairing_energy,efficiency", x="equivalents", model=dict(equilibrium="molecule", pairing_energy=2.0)),
     ["--free", "pairing_energy,efficiency", "--x", "equivalents"]),
]


@pytest.mark.parametrize("keywords, arguments", FITS, ids=["pairing", "pairing and efficiency"])
def test_a_fit_is_the_command_lines(keywords, arguments, batch):
    model = keywords.pop("model")
    outcome = batch("fit", *options(**SHAPE, **model), "--data", SPINS, "--quantity", SPINS_ROW, *arguments)
    assert outcome.status == 0, outcome.err
    lines = outcome.out.decode().splitlines()
    result = mvsim.fit(pd.read_csv(SPINS), quantity=SPINS_ROW, **SHAPE, model=mvsim.Model(**model), **keywords)
    table = [line.split("\t") for line in lines[1:] if not line.startswith("#")]
    assert [[p, six(v), six(e)] for p, v, e in result.parameters.itertuples(index=False)] == table
    statistics = dict(line[2:].split("\t", 1) for line in lines if line.startswith("#"))
    assert six(result.chi_square) == statistics["chi_square"]
    assert six(result.reduced_chi_square) == statistics["reduced_chi_square"]
    assert str(result.degrees_of_freedom) == statistics["degrees_of_freedom"]
    assert result.pairing_test["verdict"] in statistics["model_test"]
    assert np.allclose(result.fitted[0] + result.residuals[0], pd.read_csv(SPINS).y)


def test_a_fit_finds_the_pairing_the_data_were_made_with():
    # Data drawn from the theory itself with P = 6 kJ/mol: the fit gives back 6 within its error.
    shape = dict(molecules=5000, branches=2, units=2)
    charges = np.linspace(0.2, 3.8, 10)
    model = mvsim.Model("molecule", pairing_energy=6.0)
    rows = [mvsim.theory(**shape, electrons=c, model=model) for c in charges]
    y = [r[r.species == "Monoradical MV+d"].expected_percent.iloc[0] for r in rows]
    result = mvsim.fit({"x": charges, "y": y}, quantity="Monoradical MV+d", free="pairing_energy", **shape,
                       model=mvsim.Model("molecule", pairing_energy=1.0))
    assert result.parameters.value.iloc[0] == pytest.approx(6.0, abs=1e-3)
    assert result.converged


def test_invert_is_the_command_lines(batch):
    parameters = dict(molecules=1000, branches=1, units=2, value=20.0, uncertainty=0.5)
    outcome = batch("invert", *options(**parameters), "--quantity", "Monoradical MV+d")
    assert outcome.status == 0, outcome.err
    roots = mvsim.invert(20.0, quantity="Monoradical MV+d", uncertainty=0.5, molecules=1000, branches=1, units=2)
    lines = [line.split("\t") for line in outcome.out.decode().splitlines()[1:]]
    assert [[six(v) for v in row] for row in roots[["electrons", "low", "high"]].itertuples(index=False)] == lines
    assert len(roots) == 2  # the monoradicals rise and fall again


ERRORS = [
    ("invert", "a value beyond reach", dict(value=120.0), ["--quantity", "Monoradical MV+d"]),
    ("invert", "an unknown row", dict(value=1.0), ["--quantity", "Monoradicals"]),
    ("invert", "a negative uncertainty", dict(value=1.0, uncertainty=-1.0), ["--quantity", "Monoradical MV+d"]),
    ("fit", "an unknown free parameter", dict(free="charge"), ["--quantity", SPINS_ROW]),
    ("fit", "energies as placed", dict(free="pairing_energy"), ["--quantity", SPINS_ROW]),
]


@pytest.mark.parametrize("command, name, keywords, arguments", ERRORS, ids=[e[1] for e in ERRORS])
def test_errors_are_the_command_lines(command, name, keywords, arguments, batch):
    data = ["--data", SPINS] if command == "fit" else []
    outcome = batch(command, *options(**SHAPE, **keywords), *data, *arguments)
    assert outcome.status in (2, 3), outcome.err
    with pytest.raises(ValueError) as raised:
        if command == "fit":
            mvsim.fit(pd.read_csv(SPINS), quantity=arguments[1], **SHAPE, **keywords)
        else:
            value = keywords.pop("value")
            mvsim.invert(value, quantity=arguments[1], **SHAPE, **keywords)
    assert str(raised.value) == cli_message(outcome)
