# SPDX-License-Identifier: GPL-3.0-or-later
"""The progress of a long call: the caller's own callback, or a tqdm bar when asked for and tqdm is
installed."""

import contextlib


@contextlib.contextmanager
def reporter(progress, description):
    """Yields the callable the compiled module calls with the share of the work done (0 .. 1), or
    None for no reports.

    progress: None or False for none; True for a tqdm bar (nothing when tqdm is not installed); or
    any callable taking the share done."""
    if progress is None or progress is False:
        yield None
    elif progress is True:
        try:
            from tqdm.auto import tqdm
        except ImportError:
            yield None
            return
        bar = tqdm(total=100, desc=description, unit="%", bar_format="{l_bar}{bar}| {elapsed}<{remaining}")

        def show(share):
            bar.n = round(100 * share, 1)
            bar.refresh()

        try:
            yield show
            bar.n = 100
        finally:
            bar.close()
    elif callable(progress):
        yield progress
    else:
        raise TypeError(f"progress takes None, True or a callable, not {type(progress).__name__}")
