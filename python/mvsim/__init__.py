# SPDX-License-Identifier: GPL-3.0-or-later
"""mvsim: random reduction of multi-site electron acceptors, in Python.

The same computations as the program mvsim and its command-line companion mvsim-batch, from the
same code: round(TN_Rad x N) reduced sites placed at random over N molecules of B branches of V
viologen units, the species counted, and Monte Carlo series beside the exact theory. Every call
starts fresh, as mvsim-batch does, so the same arguments always give the same numbers, and the
numbers are the very doubles mvsim-batch prints.

    >>> import mvsim
    >>> table = mvsim.theory(molecules=10000, branches=2, units=2, electrons=2.2)
    >>> table.loc[0, ["species", "expected_percent"]].tolist()
    ['PtCl2bpy-(MV2+)4(MV+d)0', 4.099873217010839]

Functions: theory, formal_potentials, series, compare, sweep, reduce, fit, invert. Parameters are keywords,
named after mvsim-batch's options (--pairing-energy is pairing_energy); numbers may be given as
int, float or text (a text is used as typed, as on the command line). Errors are mvsim-batch's:
ValueError for a parameter out of range or a reduction the program refuses, MemoryError for
memory or a thread that cannot be had, each with its message. Long calls let other Python
threads run, report progress (progress=callable, or progress=True for a tqdm bar), and stop on
Ctrl+C with KeyboardInterrupt, leaving nothing behind.
"""

import dataclasses
import os
import tempfile
from typing import Callable, Dict, List, Optional, Sequence, Union

import numpy as np
import pandas as pd

from . import _mvsim
from ._progress import reporter
from ._tables import call, frame, point_list, text

__all__ = [
    "FitResult",
    "Model",
    "Reduction",
    "SeriesResult",
    "compare",
    "fit",
    "formal_potentials",
    "invert",
    "reduce",
    "series",
    "sweep",
    "theory",
]

Number = Union[int, float, str]
Progress = Union[None, bool, Callable[[float], object]]

_WHAT_ROWS_COUNT = """
    One row per (quantity, class), in the order of mvsim-batch's tables: the run table's rows first
    (molecules by their reduced sites k = 0 .. B x V, then the non-reduced, monoradical and
    diradical sites), then branches by radicals, molecules by unpaired spins, unpaired spins per
    molecule, molecules by radical pairs, radical pairs per molecule.

      species      the row's label, as the program's tables name it
      quantity     molecules_by_radicals, sites_by_kind, branches_by_radicals,
                   molecules_by_unpaired, unpaired_per_molecule, molecules_by_pairs or
                   pairs_per_molecule
      denominator  what the percentages are of: molecules, sites or branches
      class        k, the kind of site (0 non-reduced, 1 monoradical, 2 diradical), j, s or r;
                   <NA> for the two per-molecule means
      unit         percent, or per_molecule for the two means, whose value columns then hold
                   spins or pairs per molecule"""

_MODEL_COLUMNS = """
    With a model, the model's parameters follow, the same on every row: equilibrium,
    pairing_energy_kj_per_mol, interaction_energy_kj_per_mol, temperature_kelvin,
    formal_potential_volts and potential_volts (NaN where not given)."""

_COMPARED_COLUMNS = """
      mean_percent            the series' mean over its M runs
      sigma_percent           the standard deviation of one run in the series
      expected_percent        the exact expected value of one run
      expected_sigma_percent  the exact standard deviation of one run
      z                       (mean - expected) / (expected sigma / sqrt(M)); NaN where the
                              expected sigma is 0
      sem                     the standard error of the mean, sigma / sqrt(M)
      seed, random_source     where the series' random numbers came from ("classic" or "philox")"""


@dataclasses.dataclass(frozen=True)
class Model:
    """An energy model beside the statistical one (mvsim-batch's --equilibrium and its options).

    equilibrium         "none" (as placed: the statistical model), "molecule" (equilibrium within
                        each molecule), "population" (between the molecules at fixed charge) or
                        "electrode" (each molecule with an electrode at `potential`)
    pairing_energy      P, the free energy of each radical pair in a branch, kJ/mol (> 0 favours
                        pairs), -1000 .. 1000
    interaction_energy  J, the interaction of any two radicals of a molecule, kJ/mol (> 0 repels),
                        -1000 .. 1000
    temperature         T in K, above 0 up to 10000
    formal_potential    E0, the formal potential of one unit, V, -100 .. 100 (None: 0, not shown)
    potential           E, the electrode's potential, V, -100 .. 100 (the electrode regime)

    >>> mvsim.theory(molecules=1000, branches=2, units=2, electrons=2,
    ...              model=mvsim.Model("molecule", pairing_energy=10))  # doctest: +SKIP
    """

    equilibrium: str = "none"
    pairing_energy: Number = 0.0
    interaction_energy: Number = 0.0
    temperature: Number = 298.15
    formal_potential: Optional[Number] = None
    potential: Optional[Number] = None


def _model_options(model):
    if model is None:
        return {}
    if isinstance(model, str):
        model = Model(equilibrium=model)
    elif isinstance(model, dict):
        model = Model(**model)
    elif not isinstance(model, Model):
        raise TypeError(f"model takes a Model, a dict of its fields or an equilibrium word, not {type(model).__name__}")
    return dataclasses.asdict(model)


def _parameters(molecules, branches, units, electrons, model=None, **more):
    options = dict(molecules=molecules, branches=branches, units=units, electrons=electrons)
    options.update(_model_options(model))
    options.update(more)
    return options


def theory(*, molecules: Number = 10000, branches: Number = 2, units: Number = 2, electrons: Number = 2.2,
           model: Optional[Model] = None) -> pd.DataFrame:
    """The exact expected abundance and standard deviation of one run, for every quantity: the
    numbers of `mvsim-batch theory`, without a single random draw.

    molecules N (100 .. 10000000), branches B (1 .. 12), units V per branch (2 .. 10), electrons
    TN_Rad, the reduced sites per molecule (0 .. B x V); model: an energy model (Model), or None
    for the statistical model.

    >>> t = mvsim.theory(molecules=10000, branches=2, units=2, electrons=2.2)
    >>> t[t.quantity == "sites_by_kind"][["species", "expected_percent"]]  # doctest: +SKIP

    Columns:
      species, expected_percent, sigma_percent, quantity, denominator, class, unit
      expected_percent  the exact expected value of one run (percent of the denominator)
      sigma_percent     the exact standard deviation of one run
    """
    return frame(call(_mvsim.theory, _parameters(molecules, branches, units, electrons, model))["columns"])


theory.__doc__ += _WHAT_ROWS_COUNT + "\n" + _MODEL_COLUMNS + "\n"


def formal_potentials(*, branches: Number = 2, units: Number = 2, model: Optional[Model] = None) -> np.ndarray:
    """The successive formal potentials E_1 .. E_S of one molecule (S = B x V) under the model, in
    volts: entry k - 1 is where the molecules with k - 1 and with k radicals are equally abundant
    (`mvsim-batch theory --potentials`).

    >>> mvsim.formal_potentials(branches=1, units=2, model=mvsim.Model(pairing_energy=5))  # doctest: +SKIP
    """
    options = dict(branches=branches, units=units)
    options.update(_model_options(model))
    return np.array(call(_mvsim.formal_potentials, options), dtype=float)


@dataclasses.dataclass
class SeriesResult:
    """A Monte Carlo series of M runs.

    table          one row per (quantity, class): species, mean_percent, sigma_percent, sem,
                   quantity, denominator, class, unit (see help(mvsim.compare) for what they hold)
    counts         the exact counts of every run, one NumPy int64 array per quantity, row i for
                   run i: molecules_by_radicals (M, B x V + 1; column k: molecules with k reduced
                   sites), sites_by_kind (M, 3: non-reduced, monoradical and diradical sites),
                   branches_by_radicals (M, V + 1), molecules_by_unpaired (M, B + 1),
                   molecules_by_pairs (M, ...)
    report         the report of the series, byte for byte as `mvsim-batch series` prints it and the
                   program's Save writes it (TAB separators, CR LF line ends)
    random_source  "classic" or "philox"
    """

    table: pd.DataFrame
    counts: Dict[str, np.ndarray]
    report: str
    random_source: str


def series(*, molecules: Number = 10000, branches: Number = 2, units: Number = 2, electrons: Number = 2.2,
           samples: Number = 3, seed: Number = 0, random_source: str = "auto",
           progress: Progress = None) -> SeriesResult:
    """One Monte Carlo series of `samples` runs (M, 3 .. 1000) from a fresh start: `mvsim-batch
    series`. seed (0 .. 4294967295) sets where the random source starts; random_source is "auto"
    (the classic source where it is faithful, Philox beyond), "classic" or "philox".

    >>> s = mvsim.series(molecules=1000, branches=3, units=4, electrons=5.5, samples=4)
    >>> s.counts["molecules_by_radicals"].shape
    (4, 13)
    >>> s.report.splitlines()[0]
    'No. of molecules used in simulation = 1000'
    """
    options = _parameters(molecules, branches, units, electrons, samples=samples, seed=seed,
                          random_source=random_source)
    with reporter(progress, "series") as report:
        result = call(_mvsim.series, options, report)
    return SeriesResult(frame(result["columns"]), dict(result["counts"]), result["report"], result["random_source"])


def compare(*, molecules: Number = 10000, branches: Number = 2, units: Number = 2, electrons: Number = 2.2,
            samples: Number = 3, seed: Number = 0, random_source: str = "auto", model: Optional[Model] = None,
            progress: Progress = None) -> pd.DataFrame:
    """A Monte Carlo series beside the exact theory, with z-scores: `mvsim-batch compare`.
    Under an energy model other than "none" the runs are the model's own exact draws (the Philox
    source). The exact counts of every run are in `table.attrs["counts"]` (see SeriesResult).

    >>> c = mvsim.compare(molecules=10000, branches=2, units=2, electrons=2.2, samples=100, seed=7)
    >>> c[["species", "mean_percent", "expected_percent", "z"]].head(3)  # doctest: +SKIP

    Columns:
      species, mean_percent, sigma_percent, expected_percent, expected_sigma_percent, z,
      quantity, denominator, class, sem, seed, random_source, unit"""
    options = _parameters(molecules, branches, units, electrons, model, samples=samples, seed=seed,
                          random_source=random_source)
    with reporter(progress, "compare") as report:
        result = call(_mvsim.compare, options, report)
    table = frame(result["columns"])
    table.attrs["counts"] = dict(result["counts"])
    return table


compare.__doc__ += _COMPARED_COLUMNS + "\n" + _WHAT_ROWS_COUNT + "\n" + _MODEL_COLUMNS + "\n"


def sweep(*, molecules: Number = 10000, branches: Number = 2, units: Number = 2,
          electrons: Union[None, str, Sequence[Number]] = None, electrons_from: Optional[Number] = None,
          electrons_to: Optional[Number] = None, steps: Optional[Number] = None, samples: Number = 3,
          seed: Number = 0, random_source: str = "auto", jobs: Optional[Number] = None,
          model: Optional[Model] = None, potential_from: Optional[Number] = None,
          potential_to: Optional[Number] = None, progress: Progress = None) -> pd.DataFrame:
    """A titration: one fresh-start series per TN_Rad point beside the theory, `mvsim-batch sweep`.

    The points: a list `electrons=[0, 0.5, 1]`, or `electrons_from`, `electrons_to` and `steps`
    (2 .. 10000, both ends included). samples: M of every point's series (3 .. 1000), or 0 for the
    exact curves alone. jobs: points run at the same time (1 .. 1024; default all the cores). A
    point's numbers depend only on its own parameters, never on jobs.

    Under an energy model the points run one after another; at the electrode the sweep goes over
    the potential instead: `potential_from`, `potential_to` and `steps`, in volts.

    >>> s = mvsim.sweep(molecules=1000, branches=2, units=2, electrons_from=0, electrons_to=4,
    ...                 steps=5, samples=10)
    >>> s.electrons.unique().tolist()
    [0.0, 1.0, 2.0, 3.0, 4.0]

    Columns: electrons (the point's TN_Rad), then those of compare (species .. z), samples (0
    for rows without a series), molecules, branches, units, then quantity, denominator, class,
    sem, seed, random_source, unit.
    Under a model: electrons (NaN at the electrode), potential_volts (NaN elsewhere), species ..
    z, the columns of compare after it, samples, molecules, branches, units,
    electrons_per_molecule (K / N, or n(E) at the electrode), wave_per_volt (-dn/dE at the
    electrode) and the model's parameters."""
    options = dict(molecules=molecules, branches=branches, units=units, electrons=point_list(electrons),
                   electrons_from=electrons_from, electrons_to=electrons_to, steps=steps, samples=samples,
                   seed=seed, random_source=random_source, jobs=jobs, potential_from=potential_from,
                   potential_to=potential_to)
    options.update(_model_options(model))
    with reporter(progress, "sweep") as report:
        result = call(_mvsim.sweep, options, report)
    return frame(result["columns"])


sweep.__doc__ += "\n" + _COMPARED_COLUMNS + "\n" + _WHAT_ROWS_COUNT + "\n"


@dataclasses.dataclass
class Reduction:
    """One reduction: the site table and the three texts the program's main window shows.

    sites         the site table: a NumPy bool array of shape (N, B, V), True where a unit is
                  reduced; with packed=True a uint8 array of shape (N, ceil(B x V / 8)) holding the
                  molecule's sites eight to a byte, lowest bit first, branch after branch (see
                  reduce())
    expected      the expected number of reduced sites
    after         the number of reduced sites after the assignment
    per_molecule  the reduced sites per molecule
    random_source "classic" or "philox"
    """

    sites: np.ndarray
    expected: str
    after: str
    per_molecule: str
    random_source: str


def reduce(*, molecules: Number = 10000, branches: Number = 2, units: Number = 2, electrons: Number = 2.2,
           seed: Number = 0, random_source: str = "auto", packed: bool = False,
           progress: Progress = None) -> Reduction:
    """One reduction from a fresh start: `mvsim-batch reduce`, with the site table itself.

    Memory: the bool array takes N x B x V bytes (1.2 GB for 10,000,000 molecules of 12 x 10
    units) on top of the packed table, N x ceil(B x V / 8) bytes (150 MB there), which the call
    always builds. packed=True returns the packed table alone; np.unpackbits(sites, axis=1,
    count=B * V, bitorder="little").reshape(N, B, V) unpacks it.

    >>> r = mvsim.reduce(molecules=1000, branches=3, units=4, electrons=5.5)
    >>> r.sites.shape, int(r.sites.sum())
    ((1000, 3, 4), 5500)
    """
    options = _parameters(molecules, branches, units, electrons, seed=seed, random_source=random_source)
    with reporter(progress, "reduce") as report:
        result = call(_mvsim.reduce, options, report)
    sites = result["packed"]
    if not packed:
        shape = (sites.shape[0], int(text(branches)), int(text(units)))
        sites = np.unpackbits(sites, axis=1, count=shape[1] * shape[2], bitorder="little").view(bool).reshape(shape)
    return Reduction(sites, result["expected"], result["after"], result["per_molecule"], result["random_source"])


@dataclasses.dataclass
class FitResult:
    """The best fit of `mvsim-batch fit`, with everything it prints and more.

    parameters          the free parameters: parameter (the keyword; "scale_2" for the second
                        dataset's where there are several), value, standard_error
    correlation         their correlation matrix, in the order of `parameters`
    model               every model value at the minimum, the fixed ones too: pairing_energy,
                        interaction_energy (kJ/mol), efficiency, formal_potential (V)
    signals             every dataset's scale, second_scale and offset at the minimum
    chi_square          the sum of the weighted squared residuals; reduced_chi_square over the
                        degrees_of_freedom; points in all datasets
    errors_scaled       whether the standard errors are scaled by sqrt(reduced chi-square) (data
                        without u)
    fitted, residuals   per dataset, an array over its points: the fitted signal and y - fitted
    converged           whether the solver converged
    pairing_test        with the pairing energy free: the fit without pairing beside this one
                        (chi_square_without, f_statistic, p_value, aic_*, bic_*, verdict), or None
    others              further minima that fit about as well, as dicts of the same fields
    """

    parameters: pd.DataFrame
    correlation: np.ndarray
    model: Dict[str, float]
    signals: List[Dict[str, float]]
    chi_square: float
    reduced_chi_square: float
    points: int
    degrees_of_freedom: int
    errors_scaled: bool
    fitted: List[np.ndarray]
    residuals: List[np.ndarray]
    converged: bool
    pairing_test: Optional[dict]
    others: List[dict]


def _data_file(folder, index, data):
    """Writes a dataset as mvsim-batch reads it: the header x,y or x,y,u, every number in the
    shortest text that reads back to the same float."""
    table = pd.DataFrame(data)
    columns = ["x", "y", "u"] if "u" in table else ["x", "y"]
    path = os.path.join(folder, f"data{index}.csv")
    with open(path, "w", encoding="utf-8") as file:
        file.write(",".join(columns) + "\n")
        for row in table[columns].itertuples(index=False):
            file.write(",".join(repr(float(value)) for value in row) + "\n")
    return path


def _labels(labels):
    return [] if labels is None else [labels] if isinstance(labels, str) else list(labels)


def fit(data, *, quantity: Union[str, Sequence[str]], free: Union[str, Sequence[str]],
        molecules: Number = 10000, branches: Number = 2, units: Number = 2, model: Optional[Model] = None,
        x: Optional[str] = None, efficiency: Optional[Number] = None, scale: Optional[Number] = None,
        second_quantity: Union[None, str, Sequence[str]] = None, second_scale: Optional[Number] = None,
        offset: Optional[Number] = None, progress: Progress = None) -> FitResult:
    """Fits the energy model and the signal to measured titrations with the exact theory as the model
    function: `mvsim-batch fit` (docs/fitting.md gives the statistics).

    data: one dataset or a list of them, each a DataFrame (or a dict) with columns x, y and
    optionally u, the standard uncertainty of y. quantity: the row y follows, its label exactly as
    theory() names it (one for all datasets, or one each); second_quantity a second row of the signal
    y = scale x quantity + second_scale x second_quantity + offset. free: the parameters to fit,
    from pairing_energy, interaction_energy, efficiency, formal_potential, scale, second_scale and
    offset; the others keep the model's values (their starting values too). x: "electrons" (TN_Rad,
    the default), "equivalents" (TN_Rad = efficiency x equivalents) or "potential" (the electrode
    regime, whose default it is).

    >>> data = pd.read_csv("examples/spins-titration.csv")  # doctest: +SKIP
    >>> result = mvsim.fit(data, quantity="Unpaired spins per molecule (mean over molecules)",
    ...                    free=["pairing_energy"], molecules=10000, branches=2, units=3,
    ...                    model=mvsim.Model("molecule"))  # doctest: +SKIP
    >>> result.parameters  # doctest: +SKIP
            parameter     value  standard_error
    0  pairing_energy  4.991...        0.0354...
    """
    datasets = data if isinstance(data, (list, tuple)) else [data]
    options = _parameters(molecules, branches, units, None, model, x=x, efficiency=efficiency, scale=scale,
                          second_scale=second_scale, offset=offset,
                          free=free if isinstance(free, str) or free is None else ",".join(free))
    with tempfile.TemporaryDirectory(prefix="mvsim-fit-") as folder:
        files = [_data_file(folder, i, dataset) for i, dataset in enumerate(datasets)]
        with reporter(progress, "fit") as report:
            result = call(_mvsim.fit, options, files, _labels(quantity), _labels(second_quantity), report)
    return _fit_result(result)


def _fit_result(result):
    parameters = pd.DataFrame(result["parameters"], columns=["parameter", "value", "standard_error"])
    count = len(parameters)
    return FitResult(
        parameters=parameters,
        correlation=np.array(result["correlation"], dtype=float).reshape(count, count),
        model=dict(result["model"]), signals=[dict(s) for s in result["signals"]],
        chi_square=result["chi_square"], reduced_chi_square=result["reduced_chi_square"],
        points=result["points"], degrees_of_freedom=result["degrees_of_freedom"],
        errors_scaled=result.get("errors_scaled", False),
        fitted=[np.array(values) for values in result["fitted"]],
        residuals=[np.array(values) for values in result["residuals"]], converged=result["converged"],
        pairing_test=None if result.get("pairing_test") is None else dict(result["pairing_test"]),
        others=[dict(other) for other in result.get("others", [])])


def invert(value: Number, *, quantity: str, uncertainty: Number = 0, molecules: Number = 10000,
           branches: Number = 2, units: Number = 2, model: Optional[Model] = None,
           efficiency: Optional[Number] = None) -> pd.DataFrame:
    """Every TN_Rad in 0 .. B x V where the row `quantity` (its label as theory() names it) takes the
    measured `value`, with the interval its `uncertainty` gives: `mvsim-batch invert`, with full
    doubles. A value the curve never reaches raises ValueError naming the reachable range.

    >>> mvsim.invert(20, quantity="Monoradical MV+d", molecules=1000, branches=1, units=2)  # doctest: +SKIP

    Columns: electrons (where the curve meets the value), low and high (where it meets value -+
    uncertainty on that side)."""
    options = _parameters(molecules, branches, units, None, model, value=value, uncertainty=uncertainty,
                          efficiency=efficiency)
    return frame(call(_mvsim.invert, options, quantity)["columns"])
