# SPDX-License-Identifier: GPL-3.0-or-later
"""sweep: mvsim-batch's CSV, whatever the jobs, under the models too, and its messages."""

import pytest

import mvsim
from conftest import assert_same_as_csv, cli_message, options

SWEEPS = [
    (dict(molecules=2000, branches=2, units=2, electrons_from=0, electrons_to=4, steps=9, samples=5, seed=3), []),
    (dict(molecules=1000, branches=3, units=3, electrons=[0.5, "1.25", 9], samples=0), ["--electrons", "0.5,1.25,9"]),
    (dict(molecules=1000, branches=1, units=4, electrons_from=4, electrons_to=0, steps=3, samples=4,
          random_source="philox", jobs=2), []),
]


@pytest.mark.parametrize("parameters, listed", SWEEPS, ids=["range", "list, theory alone", "falling, philox"])
def test_sweep_is_the_command_lines_csv(parameters, listed, batch):
    cli = {k: v for k, v in parameters.items() if k != "electrons"}
    outcome = batch("sweep", "--quiet", *options(**cli), *listed)
    assert outcome.status == 0, outcome.err
    assert_same_as_csv(mvsim.sweep(**parameters), outcome.out)


def test_a_points_numbers_do_not_depend_on_the_jobs():
    parameters = dict(molecules=1000, branches=2, units=3, electrons=[1, 2, 3, 4], samples=4, seed=8)
    assert mvsim.sweep(**parameters, jobs=1).equals(mvsim.sweep(**parameters, jobs=2))


MODEL_SWEEPS = [
    (dict(molecules=1000, branches=2, units=2, electrons=[0, 1, 2.5], samples=3, seed=4),
     dict(equilibrium="molecule", pairing_energy=6.0), ["--electrons", "0,1,2.5"]),
    (dict(molecules=500, branches=2, units=2, electrons_from=0, electrons_to=4, steps=5, samples=0),
     dict(equilibrium="population", interaction_energy=2.0), []),
    (dict(molecules=1000, branches=2, units=3, potential_from=-0.3, potential_to=0.1, steps=5, samples=3),
     dict(equilibrium="electrode", formal_potential=-0.1), []),
]


@pytest.mark.parametrize("parameters, model, listed", MODEL_SWEEPS, ids=[m[1]["equilibrium"] for m in MODEL_SWEEPS])
def test_a_model_sweep_is_the_command_lines_csv(parameters, model, listed, batch):
    cli = {k: v for k, v in parameters.items() if k != "electrons"}
    outcome = batch("sweep", "--quiet", *options(**cli, **model), *listed)
    assert outcome.status == 0, outcome.err
    table = mvsim.sweep(**parameters, model=mvsim.Model(**model))
    assert_same_as_csv(table, outcome.out)


# Each call beside the same command line (after --molecules 1000 --branches 2 --units 2 --samples 3).
ERRORS = [
    ("no points", dict(), []),
    ("list and range", dict(electrons=[1, 2], electrons_from=0), ["--electrons", "1,2", "--electrons-from", "0"]),
    ("one step", dict(electrons_from=0, electrons_to=2, steps=1), options(electrons_from=0, electrons_to=2, steps=1)),
    ("a point not a number", dict(electrons=["1", "x"]), ["--electrons", "1,x"]),
    ("a point above the sites", dict(electrons=[1, 5]), ["--electrons", "1,5"]),
    ("samples between", dict(electrons=[1], samples=2), ["--electrons", "1"]),
    ("jobs zero", dict(electrons=[1], jobs=0), ["--electrons", "1", "--jobs", "0"]),
    ("potential without electrode", dict(potential_from=-1, potential_to=1, steps=3),
     options(potential_from=-1, potential_to=1, steps=3)),
    ("jobs under a model", dict(electrons=[1], jobs=1, model=mvsim.Model(pairing_energy=1)),
     ["--electrons", "1", "--jobs", "1", "--pairing-energy", "1"]),
    ("electrode over electrons", dict(electrons=[1], model=mvsim.Model("electrode")),
     ["--electrons", "1", "--equilibrium", "electrode"]),
]


@pytest.mark.parametrize("name, keywords, arguments", ERRORS, ids=[e[0] for e in ERRORS])
def test_sweep_errors_are_the_command_lines(name, keywords, arguments, batch):
    parameters = dict(molecules=1000, branches=2, units=2, samples=keywords.get("samples", 3))
    outcome = batch("sweep", "--quiet", *options(**parameters), *arguments)
    assert outcome.status in (2, 3), outcome.err
    parameters.update(keywords)
    with pytest.raises(ValueError) as raised:
        mvsim.sweep(**parameters)
    assert str(raised.value) == cli_message(outcome)
