#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A sweep's CSV read as an analyst reads it: pandas.read_csv, grouped by the quantity column and
the numeric class, without parsing a single label. Every distribution of every point sums to 100 %,
every mean per molecule is the mean of its distribution, the Monte Carlo means agree with the theory
columns, and a sweep of the theory alone has the same theory and empty Monte Carlo columns.

    sweep_csv_pandas.py MVSIM_BATCH

Fails, never skips, when pandas (Debian's python3-pandas, `scripts/setup --test`) is missing.
"""
import io
import math
import subprocess
import sys

try:
    import pandas
except ImportError:
    print("FAIL: pandas is not installed; Debian's python3-pandas comes with scripts/setup --test")
    sys.exit(1)

BATCH = sys.argv[1]
BRANCHES, UNITS, MOLECULES, SAMPLES, SEED = 3, 4, 2000, 20, 5
SHAPE = ["--molecules", str(MOLECULES), "--branches", str(BRANCHES), "--units", str(UNITS),
         "--electrons-from", "0", "--electrons-to", "12", "--steps", "7", "--quiet"]
# The columns of the first layout, in their order, then those of `compare` after z.
COLUMNS = ["electrons", "species", "mean_percent", "sigma_percent", "expected_percent",
           "expected_sigma_percent", "z", "samples", "molecules", "branches", "units",
           "quantity", "denominator", "class", "sem", "seed", "random_source", "unit"]
# Each mean per molecule and the distribution over molecules it is the mean of.
MEANS = {"unpaired_per_molecule": "molecules_by_unpaired", "pairs_per_molecule": "molecules_by_pairs"}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def sweep(samples, *more):
    command = [BATCH, "sweep", *SHAPE, "--samples", str(samples), *more]
    done = subprocess.run(command, capture_output=True, check=False)
    if done.returncode != 0:
        print("FAIL:", " ".join(command), "ended with", done.returncode, done.stderr.decode())
        sys.exit(1)
    return pandas.read_csv(io.BytesIO(done.stdout))


def close(a, b, tolerance=1e-9):
    return abs(a - b) <= tolerance * max(1.0, abs(a), abs(b))


drawn = sweep(SAMPLES, "--seed", str(SEED), "--random-source", "philox")
check(list(drawn.columns) == COLUMNS, f"columns {list(drawn.columns)}")
for column in ("electrons", "mean_percent", "expected_percent", "class", "sem", "seed"):
    check(pandas.api.types.is_numeric_dtype(drawn[column]), f"{column} is not read as numbers")
check((drawn["samples"] == SAMPLES).all() and (drawn["seed"] == SEED).all(), "samples or seed")
check((drawn["random_source"] == "philox").all(), "random_source")

for (electrons, quantity), rows in drawn.groupby(["electrons", "quantity"]):
    where = f"TN_Rad {electrons}, {quantity}"
    unit = rows["unit"].unique()
    check(len(unit) == 1 and len(rows["denominator"].unique()) == 1, f"{where}: one unit and one denominator")
    if unit[0] == "percent":
        # A distribution: its classes are 0, 1, 2, ... and its shares sum to 100 % of the denominator.
        check(list(rows["class"]) == list(range(len(rows))), f"{where}: classes {list(rows['class'])}")
        for column in ("expected_percent", "mean_percent"):
            check(close(rows[column].sum(), 100), f"{where}: {column} sums to {rows[column].sum()}")
    else:
        check(len(rows) == 1 and rows["class"].isna().all(), f"{where}: one row without a class")
        shares = drawn[(drawn["electrons"] == electrons) & (drawn["quantity"] == MEANS[quantity])]
        for mean, share in (("expected_percent", "expected_percent"), ("mean_percent", "mean_percent")):
            of_distribution = (shares["class"] * shares[share]).sum() / 100
            check(close(rows[mean].iloc[0], of_distribution),
                  f"{where}: {mean} {rows[mean].iloc[0]} is not the mean {of_distribution} of {MEANS[quantity]}")

    # The Monte Carlo beside the theory: the exact z of every row stays within 5 (seeded, so fixed),
    # and the standard error is sigma / sqrt(M).
    z = (rows["mean_percent"] - rows["expected_percent"]) / (rows["expected_sigma_percent"] / math.sqrt(SAMPLES))
    varies = rows["expected_sigma_percent"] > 0
    check((z[varies].abs() < 5).all(), f"{where}: z {list(z[varies])}")
    check(all(close(a, b, 1e-12) for a, b in zip(rows["z"][varies], z[varies])), f"{where}: the z column")
    check(rows["z"][~varies].isna().all(), f"{where}: z where nothing varies")
    check(all(close(a, b, 1e-12) for a, b in zip(rows["sem"], rows["sigma_percent"] / math.sqrt(SAMPLES))),
          f"{where}: sem")

# The reduced sites, counted from every distribution of sites over molecules and branches, are
# TN_Rad per molecule at every point (each TN_Rad x N here is a whole number).
for electrons, point in drawn.groupby("electrons"):
    for quantity, per_molecule in (("molecules_by_radicals", 1), ("branches_by_radicals", BRANCHES)):
        rows = point[point["quantity"] == quantity]
        for column in ("expected_percent", "mean_percent"):
            reduced = (rows["class"] * rows[column]).sum() / 100 * per_molecule
            check(close(reduced, electrons), f"TN_Rad {electrons}: {quantity} {column} holds {reduced} per molecule")

# The theory alone: the same theory, row for row, and no Monte Carlo numbers at all.
theory = sweep(0)
check(list(theory.columns) == COLUMNS, "columns of the theory alone")
check(theory[COLUMNS[:2] + ["expected_percent", "expected_sigma_percent", "quantity", "class"]]
      .equals(drawn[COLUMNS[:2] + ["expected_percent", "expected_sigma_percent", "quantity", "class"]]),
      "the theory alone is not the theory of the series")
for column in ("mean_percent", "sigma_percent", "z", "sem", "seed", "random_source"):
    check(theory[column].isna().all(), f"the theory alone has a {column}")
check((theory["samples"] == 0).all(), "the theory alone counts samples")

for failure in failures:
    print("FAIL:", failure)
if not failures:
    groups = drawn.groupby(["electrons", "quantity"]).ngroups
    print(f"pandas read {len(drawn)} rows in {groups} (point, quantity) groups without parsing a label")
sys.exit(1 if failures else 0)
