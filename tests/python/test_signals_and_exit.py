"""Ctrl-C, interpreter exit and a killed interpreter, seen from outside the
process: every path that calls the plug-in stops at once on SIGINT with the
GIL free meanwhile, leaves no worker process and no count behind, lets the
interpreter exit with a call in flight, and never hangs on another thread's
call."""

import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest

# Shared by every script: long inputs (minutes of work at these precisions),
# a ticking thread that only runs while the GIL is free, quantizers that hold
# counts from an earlier call, and the worker processes of this process.
PRELUDE = textwrap.dedent("""
    import os, sys, threading, time
    import numpy as np
    import tarvolin

    rng = np.random.default_rng(4242)
    k = np.full(60, 0.01)
    x = rng.uniform(-0.5, 0.5, (400000, 4))
    q = [tarvolin.fixed(16, 15), tarvolin.fixed(32, 30), tarvolin.fixed(32, 30)]
    tarvolin.lattice([0.5], [0.9, 0.5, 0.1], multiplicand=q[0], product=q[1], sum=q[2])

    def readings():
        return [(p.counter, p.calls, p.overflows, p.underflows, p.min, p.max) for p in q]

    def workers():
        found = []
        for task in os.listdir("/proc/self/task"):
            with open("/proc/self/task/%s/children" % task) as listed:
                found += listed.read().split()
        return found

    ticks = [0]
    def tick():
        while True:
            ticks[0] += 1
            time.sleep(0.002)
    threading.Thread(target=tick, daemon=True).start()

    def lattice(**options):
        tarvolin.lattice(k, x, precision=20000, multiplicand=q[0], product=q[1], sum=q[2],
                         **options)

    def sweep(jobs):
        tarvolin.sweep(k, x[:20000], q4="exact,precision=100000", product="fixed:{W}:{W-1}",
                       vary={"W": range(8, 40)}, jobs=jobs)
""")

CALLS = {
    "lattice": "lattice()",
    "lattice_jobs_1": "lattice(jobs=1)",
    "lattice_jobs_4": "lattice(jobs=4)",
    "lattice_frame": "k = np.tile(k, (8, 1)); lattice(frame=50000)",
    "lattice_trace": "lattice(trace=True)",
    "sweep_jobs_1": "sweep(1)",
    "sweep_jobs_4": "sweep(4)",
}


@pytest.fixture
def start():
    """Starts PRELUDE and a script in a new interpreter; whatever a failing
    test leaves running, the interpreter and its workers, is killed."""
    started = []

    def run(script):
        child = subprocess.Popen([sys.executable, "-c", PRELUDE + textwrap.dedent(script)],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                 start_new_session=True)
        started.append(child)
        return child

    yield run
    for child in started:
        try:
            os.killpg(child.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        child.wait()


def wait_for_line(child, expected):
    line = child.stdout.readline()
    assert line.strip() == expected, (line, child.stderr.read() if not line else "")


@pytest.mark.parametrize("call", CALLS.values(), ids=CALLS.keys())
def test_ctrl_c_stops_at_once_with_the_gil_free_no_workers_and_no_counts_left(start, call):
    child = start("""
        before = readings()
        print("started", flush=True)
        started = ticks[0]
        try:
            %s
            print("finished")
        except KeyboardInterrupt:
            print("interrupted", ticks[0] - started, readings() == before, workers())
    """ % call)
    wait_for_line(child, "started")
    time.sleep(1.0)
    interrupted = time.monotonic()
    child.send_signal(signal.SIGINT)
    # Generous: each of these runs takes minutes.
    out, err = child.communicate(timeout=30)
    assert time.monotonic() - interrupted < 30
    assert child.returncode == 0, err
    words = out.split()
    assert words[0] == "interrupted", (out, err)
    # The ticker ran while the call computed: the GIL was free.
    assert int(words[1]) > 10, out
    # The quantizers hold what they held before the call; no worker is left.
    assert words[2:] == ["True", "[]"], out


@pytest.mark.parametrize("call", ["lattice()", "lattice(jobs=2)", "sweep(2)"])
def test_the_interpreter_exits_cleanly_with_a_daemon_thread_inside_a_call(start, call):
    child = start("""
        threading.Thread(target=lambda: %s, daemon=True).start()
        time.sleep(0.5)
        print("exiting", flush=True)
    """ % call)
    out, err = child.communicate(timeout=30)
    assert (child.returncode, out) == (0, "exiting\n"), err


def test_a_call_with_jobs_waits_for_another_threads_call_and_then_runs(start):
    # The other call holds the plug-in while the workers would be forked.
    child = start("""
        other = threading.Thread(target=lambda: tarvolin.lattice(k, x[:3000, :1], precision=20000))
        other.start()
        time.sleep(0.3)
        y, zf = tarvolin.lattice([0.5], x[:10], jobs=2)
        alone = tarvolin.lattice([0.5], x[:10])
        print("done", other.is_alive(), np.array_equal(y, alone.y), flush=True)
        other.join()
    """)
    out, err = child.communicate(timeout=30)
    assert out == "done False True\n", err


def test_workers_end_when_the_interpreter_that_forked_them_is_killed(start):
    child = start("""
        threading.Thread(target=lambda: lattice(jobs=2), daemon=True).start()
        while len(workers()) < 2:
            time.sleep(0.01)
        print(" ".join(workers()), flush=True)
        time.sleep(60)
    """)
    forked = [int(pid) for pid in child.stdout.readline().split()]
    assert len(forked) == 2, child.stderr.read()
    child.kill()
    child.wait(timeout=30)
    deadline = time.monotonic() + 30
    alive = forked
    while alive and time.monotonic() < deadline:
        time.sleep(0.05)
        alive = [pid for pid in forked if running(pid)]
    assert alive == []


def running(pid):
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False
