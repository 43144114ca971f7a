# SPDX-License-Identifier: GPL-3.0-or-later
"""reduce: the site table itself, beside the texts and species tables mvsim-batch prints."""

import numpy as np
import pytest

import mvsim
from conftest import cli_message, options

REDUCTIONS = [
    dict(molecules=1000, branches=3, units=4, electrons=5.5),
    dict(molecules=100, branches=12, units=10, electrons=119, seed=5),
    dict(molecules=5000, branches=1, units=2, electrons="0.3", random_source="philox"),
]


@pytest.mark.parametrize("parameters", REDUCTIONS, ids=lambda p: "N{molecules} B{branches} V{units}".format(**p))
def test_the_site_table_is_the_command_lines(parameters, batch):
    outcome = batch("analyze", "--quiet", *options(**parameters))
    assert outcome.status == 0, outcome.err
    lines = outcome.out.decode().split("\n")
    reduction = mvsim.reduce(**parameters)
    n, b, v = parameters["molecules"], parameters["branches"], parameters["units"]
    assert reduction.sites.shape == (n, b, v) and reduction.sites.dtype == bool
    assert [reduction.expected, reduction.after, reduction.per_molecule] == lines[:3]
    assert int(reduction.sites.sum()) == int(reduction.after)
    # The species table: molecules by their reduced sites, k = 0 first.
    species = [line.split("\t") for line in lines[5:5 + b * v + 1]]
    per_molecule = reduction.sites.sum(axis=(1, 2))
    assert [int(row[1]) for row in species] == np.bincount(per_molecule, minlength=b * v + 1).tolist()
    # The branch species table: non-reduced sites, monoradical branches, sites in diradicals.
    branch = [line.split("\t") for line in lines[5 + b * v + 1 + 4:][:3]]
    per_branch = reduction.sites.sum(axis=2)
    assert [int(row[1]) for row in branch] == [
        int((v - per_branch).sum()), int((per_branch % 2).sum()), int((2 * (per_branch // 2)).sum())]


def test_the_packed_table_holds_the_same_sites():
    parameters = dict(molecules=700, branches=5, units=3, electrons=7.1, seed=12)
    sites = mvsim.reduce(**parameters).sites
    packed = mvsim.reduce(**parameters, packed=True).sites
    assert packed.shape == (700, 2) and packed.dtype == np.uint8
    unpacked = np.unpackbits(packed, axis=1, count=15, bitorder="little").reshape(700, 5, 3)
    assert np.array_equal(unpacked.astype(bool), sites)


def test_the_placement_is_uniform_over_the_sites():
    # Every site of 2000 molecules of 2 x 5 units is reduced with probability K / (N S): the count of
    # reduced sites in each of the ten columns beside its binomial law (chi-square, 10 classes).
    sites = mvsim.reduce(molecules=2000, branches=2, units=5, electrons=3, seed=77).sites.reshape(2000, 10)
    observed = sites.sum(axis=0)
    expected = 2000 * 0.3
    chi_square = float(np.sum((observed - expected) ** 2 / (expected * 0.7)))
    assert chi_square < 29.6, observed  # the 99.9% point of chi-square with 10 degrees of freedom


def test_a_refused_reduction_is_the_command_lines(batch):
    parameters = dict(molecules=1000, branches=2, units=2, electrons=4.5)
    outcome = batch("reduce", *options(**parameters))
    assert outcome.status == 3
    with pytest.raises(ValueError) as raised:
        mvsim.reduce(**parameters)
    assert str(raised.value) == cli_message(outcome)
