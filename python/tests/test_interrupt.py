# SPDX-License-Identifier: GPL-3.0-or-later
"""Ctrl+C during a long call, and two Python threads calling at once."""

import os
import signal
import subprocess
import sys
import textwrap
import threading

import pytest

import mvsim

# A child that starts a long call, says "ready" from its first progress report, and once SIGINT has
# stopped the call with KeyboardInterrupt, shows that a new call works.
CHILD = textwrap.dedent("""
    import sys
    import mvsim

    def ready(share, said=[]):
        if not said:
            said.append(True)
            print("ready", flush=True)

    try:
        {call}
        print("finished")
    except KeyboardInterrupt:
        print("interrupted", flush=True)
    print(mvsim.theory(molecules=100, branches=1, units=2, electrons=1).expected_percent.iloc[1])
""")

# Calls that run for minutes by construction: a thousand runs of two million molecules of 120 units.
LONG_CALLS = {
    "series": "mvsim.series(molecules=2000000, branches=12, units=10, electrons=60, samples=1000, progress=ready)",
    "compare": "mvsim.compare(molecules=2000000, branches=12, units=10, electrons=60, samples=1000, progress=ready)",
    "model compare": "mvsim.compare(molecules=2000000, branches=12, units=10, electrons=60, samples=1000,"
                     " model=mvsim.Model(equilibrium='population', pairing_energy=10), progress=ready)",
    "sweep": "mvsim.sweep(molecules=2000000, branches=12, units=10, electrons=[30, 60, 90], samples=1000, jobs=2,"
             " progress=ready)",
}


@pytest.mark.parametrize("call", LONG_CALLS.values(), ids=LONG_CALLS.keys())
def test_ctrl_c_stops_a_long_call(call):
    child = subprocess.Popen([sys.executable, "-c", CHILD.format(call=call)], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, env=os.environ)
    try:
        assert child.stdout.readline() == "ready\n"
        child.send_signal(signal.SIGINT)
        # The limit only keeps a broken stop from hanging the test; the child ends as soon as it stops.
        out, err = child.communicate(timeout=120)
    finally:
        child.kill()
    assert child.returncode == 0, err
    after = mvsim.theory(molecules=100, branches=1, units=2, electrons=1).expected_percent.iloc[1]
    assert out == f"interrupted\n{after}\n", out + err


def test_two_threads_call_at_once():
    # Thread A starts a call that runs for minutes by construction; once it reports progress, the
    # main thread makes a whole call of its own, then A's callback stops A's call.
    parameters = dict(molecules=20000, branches=3, units=4, electrons=7.5, samples=20, seed=2)
    alone = mvsim.compare(**parameters)
    started, done = threading.Event(), threading.Event()
    outcome = {}

    class Stop(Exception):
        pass

    def report(share):
        started.set()
        if done.is_set():
            raise Stop

    def long_call():
        try:
            mvsim.series(molecules=2000000, branches=12, units=10, electrons=60, samples=1000, progress=report)
        except Stop:
            outcome["a"] = "stopped"

    a = threading.Thread(target=long_call)
    a.start()
    assert started.wait(timeout=120)
    together = mvsim.compare(**parameters)
    done.set()
    a.join()
    assert outcome == {"a": "stopped"}
    assert together.equals(alone)
    assert (together.attrs["counts"]["molecules_by_radicals"] == alone.attrs["counts"]["molecules_by_radicals"]).all()


def test_threads_give_each_call_its_own_numbers():
    parameters = [dict(molecules=5000, branches=3, units=4, electrons=e, samples=10, seed=s) for e, s in [(4, 1), (7, 2)]]
    alone = [mvsim.compare(**p) for p in parameters]
    together = [None, None]

    def run(i):
        together[i] = mvsim.compare(**parameters[i])

    threads = [threading.Thread(target=run, args=(i,)) for i in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert together[0].equals(alone[0]) and together[1].equals(alone[1])
