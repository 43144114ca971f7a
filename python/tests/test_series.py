# SPDX-License-Identifier: GPL-3.0-or-later
"""series and compare: the same runs as mvsim-batch, their counts, and the law they follow."""

import numpy as np
import pytest

import mvsim
from conftest import assert_same_as_csv, cli_message, options

SERIES = [
    dict(molecules=1000, branches=3, units=4, electrons=5.5, samples=4),
    dict(molecules=10000, branches=2, units=2, electrons=2.2, samples=3, seed=7),
    dict(molecules=2000, branches=1, units=10, electrons="3.3", samples=5, seed=4294967295, random_source="philox"),
]


@pytest.mark.parametrize("parameters", SERIES, ids=lambda p: "N{molecules} B{branches} V{units}".format(**p))
def test_the_report_is_the_command_lines(parameters, batch):
    outcome = batch("series", "--quiet", *options(**parameters))
    assert outcome.status == 0, outcome.err
    result = mvsim.series(**parameters)
    assert result.report.encode() == outcome.out
    assert result.random_source == parameters.get("random_source", "classic")


def test_the_counts_are_those_of_every_run():
    result = mvsim.series(molecules=1000, branches=3, units=4, electrons=5.5, samples=6, seed=3)
    counts = result.counts
    by_k = counts["molecules_by_radicals"]
    assert by_k.shape == (6, 13) and by_k.dtype == np.int64
    assert (by_k.sum(axis=1) == 1000).all()
    assert (by_k @ np.arange(13) == 5500).all()  # round(5.5 x 1000) reduced sites in every run
    assert (counts["sites_by_kind"].sum(axis=1) == 12000).all()
    assert (counts["branches_by_radicals"].sum(axis=1) == 3000).all()
    assert (counts["molecules_by_unpaired"].sum(axis=1) == 1000).all()
    # The table's means are those of the counts.
    table = result.table
    means = table[table.quantity == "molecules_by_radicals"].mean_percent.to_numpy()
    assert means == pytest.approx(by_k.mean(axis=0) / 10, rel=1e-12)
    assert list(table.columns) == ["species", "mean_percent", "sigma_percent", "sem", "quantity", "denominator",
                                   "class", "unit"]


COMPARES = [
    (dict(molecules=10000, branches=2, units=2, electrons=2.2, samples=20, seed=11), None),
    (dict(molecules=3000, branches=4, units=3, electrons=6, samples=10, seed=2), None),
    (dict(molecules=3000, branches=2, units=2, electrons=2, samples=10, seed=5), dict(equilibrium="none")),
    (dict(molecules=3000, branches=2, units=3, electrons=3, samples=10, seed=5),
     dict(equilibrium="molecule", pairing_energy=4.0)),
    (dict(molecules=500, branches=2, units=2, electrons=1.5, samples=10, seed=9),
     dict(equilibrium="population", interaction_energy=3.0)),
    (dict(molecules=1000, branches=2, units=2, samples=10, seed=1),
     dict(equilibrium="electrode", potential=-0.02)),
]


@pytest.mark.parametrize("parameters, model", COMPARES, ids=[str(i) for i in range(len(COMPARES))])
def test_compare_is_the_command_lines_table(parameters, model, batch):
    outcome = batch("compare", "--quiet", "--format", "csv", *options(**parameters, **(model or {})))
    assert outcome.status == 0, outcome.err
    table = mvsim.compare(**parameters, model=None if model is None else mvsim.Model(**model))
    assert_same_as_csv(table, outcome.out)
    assert table.attrs["counts"]["molecules_by_radicals"].shape[0] == parameters["samples"]


def test_a_series_follows_the_exact_law():
    # 400 runs of a small molecule: every run's count of molecules with k reduced sites beside the
    # exact hypergeometric law (its mean), by chi-square over the runs' total counts.
    parameters = dict(molecules=200, branches=1, units=4, electrons=1.6, samples=400, seed=20261215)
    runs = mvsim.series(**parameters).counts["molecules_by_radicals"]
    expected = mvsim.theory(**{k: parameters[k] for k in ("molecules", "branches", "units", "electrons")})
    expected = expected[expected.quantity == "molecules_by_radicals"].expected_percent.to_numpy() / 100
    # Molecules of one run are not independent, but across runs the totals are sums of 400
    # independent counts: z of every class from the exact sigma of one run.
    sigma = mvsim.theory(molecules=200, branches=1, units=4, electrons=1.6)
    sigma = sigma[sigma.quantity == "molecules_by_radicals"].sigma_percent.to_numpy() / 100 * 200
    z = (runs.mean(axis=0) - expected * 200) / (sigma / np.sqrt(400))
    assert np.all(np.abs(z[sigma > 0]) < 4), z
    chi_square = float(np.sum(z[sigma > 0] ** 2))
    assert chi_square < 20.5, chi_square  # 5 classes: the 99.9% point of chi-square is 20.5


def test_compare_z_scores_stay_within_chance():
    table = mvsim.compare(molecules=5000, branches=3, units=2, electrons=3, samples=50, seed=99)
    z = table.z.dropna().to_numpy()
    assert len(z) > 10 and np.all(np.abs(z) < 5)


SERIES_ERRORS = [
    ("samples below range", dict(samples=2)),
    ("samples above range", dict(samples=1001)),
    ("seed negative", dict(seed=-1)),
    ("seed beyond 32 bits", dict(seed=2**32)),
    ("unknown source", dict(random_source="dice")),
    ("electrons above the sites", dict(electrons=5)),
]


@pytest.mark.parametrize("name, keywords", SERIES_ERRORS, ids=[e[0] for e in SERIES_ERRORS])
@pytest.mark.parametrize("command", ["series", "compare"])
def test_series_errors_are_the_command_lines(command, name, keywords, batch):
    parameters = dict(molecules=1000, branches=2, units=2, electrons=2, samples=3)
    parameters.update(keywords)
    outcome = batch(command, "--quiet", *options(**parameters))
    assert outcome.status in (2, 3)
    with pytest.raises(ValueError) as raised:
        getattr(mvsim, command)(**parameters)
    assert str(raised.value) == cli_message(outcome)


def test_a_progress_callback_sees_the_share_done_and_may_stop_the_series():
    shares = []
    mvsim.series(molecules=300000, branches=12, units=10, electrons=60, samples=3, progress=shares.append)
    assert all(0 <= share <= 1 for share in shares)
    assert shares == sorted(shares)

    class Enough(Exception):
        pass

    def stop(share):
        raise Enough

    with pytest.raises(Enough):
        mvsim.series(molecules=1000000, branches=12, units=10, electrons=60, samples=1000, progress=stop)
    with pytest.raises(TypeError):
        mvsim.series(molecules=1000, progress="yes")
