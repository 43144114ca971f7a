# SPDX-License-Identifier: GPL-3.0-or-later
"""theory and formal_potentials: mvsim-batch's numbers, its refusals and its messages."""

import numpy as np
import pytest

import mvsim
from conftest import assert_same_as_csv, cli_message, options

SHAPES = [
    dict(molecules=10000, branches=2, units=2, electrons=2.2),
    dict(molecules=100, branches=1, units=2, electrons=0),
    dict(molecules=1000, branches=12, units=10, electrons="119.5"),
    dict(molecules=10000000, branches=3, units=4, electrons=5.5),
]
MODELS = [
    dict(equilibrium="none"),
    dict(equilibrium="molecule", pairing_energy=10.0),
    dict(equilibrium="population", pairing_energy=-3.5, interaction_energy=2.0, temperature=350.0),
    dict(equilibrium="electrode", potential=-0.45, formal_potential=-0.4, interaction_energy=5.0),
]


@pytest.mark.parametrize("shape", SHAPES, ids=lambda s: "N{molecules} B{branches} V{units} {electrons}".format(**s))
def test_theory_is_the_command_lines_table(shape, batch):
    outcome = batch("theory", "--format", "csv", *options(**shape))
    assert outcome.status == 0, outcome.err
    assert_same_as_csv(mvsim.theory(**shape), outcome.out)


@pytest.mark.parametrize("model", MODELS, ids=lambda m: m["equilibrium"])
def test_theory_under_a_model_is_the_command_lines_table(model, batch):
    shape = dict(molecules=1000, branches=3, units=3, electrons=4)
    outcome = batch("theory", "--format", "csv", *options(**shape, **model))
    assert outcome.status == 0, outcome.err
    table = mvsim.theory(**shape, model=mvsim.Model(**model))
    assert_same_as_csv(table, outcome.out)
    assert (table.equilibrium == model["equilibrium"]).all()


def test_a_model_may_be_given_as_a_dict_or_its_regime():
    shape = dict(molecules=1000, branches=2, units=2, electrons=1)
    by_word = mvsim.theory(**shape, model="molecule")
    by_dict = mvsim.theory(**shape, model={"equilibrium": "molecule"})
    assert by_word.equals(by_dict)
    assert by_word.equals(mvsim.theory(**shape, model=mvsim.Model("molecule")))
    with pytest.raises(TypeError):
        mvsim.theory(**shape, model=3)


def test_the_theory_is_a_law_its_rows_add_up():
    table = mvsim.theory(molecules=5000, branches=4, units=3, electrons=5)
    for quantity in ("molecules_by_radicals", "sites_by_kind", "branches_by_radicals", "molecules_by_unpaired"):
        assert table[table.quantity == quantity].expected_percent.sum() == pytest.approx(100, abs=1e-9)
    by_k = table[table.quantity == "molecules_by_radicals"]
    mean_k = (by_k["class"].astype(float) * by_k.expected_percent).sum() / 100
    assert mean_k == pytest.approx(5)
    means = table[table.unit == "per_molecule"]
    assert means["class"].isna().all() and len(means) == 2


def test_formal_potentials_are_the_command_lines(batch):
    model = dict(pairing_energy=5.0, interaction_energy=1.5, formal_potential=-0.45)
    outcome = batch("theory", "--potentials", "--format", "csv", *options(branches=2, units=3, **model))
    assert outcome.status == 0, outcome.err
    lines = outcome.out.decode().splitlines()
    assert lines[0] == "k,formal_potential_volts"
    expected = [float(line.split(",")[1]) for line in lines[1:]]
    potentials = mvsim.formal_potentials(branches=2, units=3, model=mvsim.Model(**model))
    assert potentials.tolist() == expected and len(expected) == 6
    # Without energies every unit is alike: the potentials spread only by the statistics of S sites.
    assert np.all(np.diff(mvsim.formal_potentials(branches=1, units=4)) < 0)


# Each call beside the same command line: both refuse with the same message, the option named as
# the keyword that gives it.
ERRORS = [
    ("molecules below range", dict(molecules=50), []),
    ("molecules not whole", dict(molecules=100.5), []),
    ("branches above range", dict(branches=13), []),
    ("units as a flag", dict(units=True), []),
    ("electrons above the sites", dict(electrons=4.5), []),
    ("electrons negative", dict(electrons=-1), []),
    ("electrons not a number", dict(electrons="2,2"), []),
    ("electrons not finite", dict(electrons=float("inf")), []),
    ("unknown regime", dict(), ["--equilibrium", "sideways"]),
    ("pairing beyond range", dict(), ["--pairing-energy", "2000.0"]),
    ("temperature zero", dict(), ["--temperature", "0"]),
    ("electrode without potential", dict(), ["--equilibrium", "electrode"]),
]
MODEL_KEYWORDS = {"--equilibrium": "equilibrium", "--pairing-energy": "pairing_energy", "--temperature": "temperature"}


@pytest.mark.parametrize("name, keywords, model_options", ERRORS, ids=[e[0] for e in ERRORS])
def test_errors_are_the_command_lines(name, keywords, model_options, batch):
    shape = dict(molecules=1000, branches=2, units=2, electrons=2)
    shape.update(keywords)
    outcome = batch("theory", *options(**shape), *model_options)
    assert outcome.status in (2, 3), outcome.err
    model = None
    if model_options:
        fields = {MODEL_KEYWORDS[model_options[0]]: model_options[1]}
        model = mvsim.Model(**fields)
    with pytest.raises(ValueError) as raised:
        mvsim.theory(**shape, model=model)
    assert str(raised.value) == cli_message(outcome)


def test_help_explains_the_columns():
    for function, columns in [(mvsim.theory, ["expected_percent", "sigma_percent", "denominator"]),
                              (mvsim.compare, ["mean_percent", "z", "sem", "random_source"]),
                              (mvsim.sweep, ["electrons", "samples", "wave_per_volt"]),
                              (mvsim.SeriesResult, ["counts", "report"]), (mvsim.Reduction, ["sites"])]:
        for column in columns:
            assert column in function.__doc__, (function.__name__, column)
