"""call() from several Python threads and under Ctrl-C: the GIL is free while
the plug-in computes, calls never overlap, and a KeyboardInterrupt stops a
long call without leaving anything behind."""

import pickle
import signal
import threading
import time

import numpy as np
import pytest

import tarvolin
from conftest import assert_same

SEED = 8088
STAGES = 400
PRECISION = 4000


def long_inputs(samples):
    """Many stages at 4000 bits: slow per sample, small in memory."""
    rng = np.random.default_rng(SEED)
    k = rng.uniform(-0.05, 0.05, STAGES)
    x = rng.uniform(-1, 1, (samples, 1))
    return k, x, np.zeros((STAGES + 1, 1))


def quantizers():
    return [tarvolin.exact(precision=PRECISION)] + [tarvolin.exact() for _ in range(5)]


def samples_for(seconds):
    """How many samples make a call of about this long on this machine, in
    this build; measured, as a sanitizer build is many times slower. The
    fastest of a few calls after a first one, which may load the plug-in."""
    samples = 40
    tarvolin.call(*long_inputs(1), *quantizers())
    fastest = None
    for _ in range(3):
        started = time.monotonic()
        tarvolin.call(*long_inputs(samples), *quantizers())
        took = time.monotonic() - started
        fastest = took if fastest is None else min(fastest, took)
    return max(samples, int(seconds * samples / fastest))


def interrupt_main_thread_after(seconds):
    """Presses Ctrl-C for the main thread once `seconds` have passed; returns
    the timer and a list that receives the moment it fired."""
    fired = []

    def press():
        fired.append(time.monotonic())
        signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)

    timer = threading.Timer(seconds, press)
    timer.start()
    return timer, fired


def framewise(k, x, zi, *quantizers):
    """The same filter in frames of 50 samples, one call each."""
    frames = -(-x.shape[0] // 50)
    return tarvolin._core.call_framewise(np.tile(k, (frames, 1)), x, zi, *quantizers, frame=50)


def traced(*inputs):
    """The call watched for overflows, as lattice(trace=True) makes it."""
    return tarvolin._core.call_traced(*inputs, nargout=2, limit=1000)


@pytest.mark.parametrize("run", [tarvolin.call, framewise, traced],
                         ids=["call", "framewise", "traced"])
def test_ctrl_c_stops_a_long_call_and_leaves_nothing_behind(run):
    small = long_inputs(3)
    before = tarvolin.call(*small, *quantizers())
    counts = tarvolin._live_host_counts()
    # Far longer than the bound below, so a call that ignored Ctrl-C fails.
    inputs = long_inputs(samples_for(40))
    timer, fired = interrupt_main_thread_after(0.3)
    with pytest.raises(KeyboardInterrupt):
        run(*inputs, *quantizers())
    stopped = time.monotonic()
    timer.join()
    assert stopped - fired[0] < 10, "KeyboardInterrupt came late"
    assert tarvolin._live_host_counts() == counts
    # The interrupt request is gone: the next call runs, and as before.
    for got, want in zip(tarvolin.call(*small, *quantizers()), before):
        assert_same(got, want)


def test_ctrl_c_while_waiting_for_another_threads_call_leaves_that_call_alone():
    inputs = long_inputs(samples_for(3))
    expected = tarvolin.call(*inputs, *quantizers())
    counts = tarvolin._live_host_counts()
    other = {}

    def run_other():
        other["result"] = tarvolin.call(*inputs, *quantizers())

    worker = threading.Thread(target=run_other)
    worker.start()
    time.sleep(0.5)  # the other call is under way and holds the plug-in
    timer, _ = interrupt_main_thread_after(0.3)
    with pytest.raises(KeyboardInterrupt):
        tarvolin.call(*long_inputs(3), *quantizers())
    other_still_running = worker.is_alive()
    timer.join()
    worker.join()
    # Generous: the other call had seconds left; this one never started.
    assert other_still_running, "KeyboardInterrupt waited for the other call"
    for got, want in zip(other["result"], expected):
        assert_same(got, want)
    assert tarvolin._live_host_counts() == counts


def test_other_threads_run_python_while_a_call_computes():
    inputs = long_inputs(samples_for(1.5))
    span = {}

    def run_call():
        span["start"] = time.monotonic()
        tarvolin.call(*inputs, *quantizers())
        span["end"] = time.monotonic()

    worker = threading.Thread(target=run_call)
    ticks = []
    worker.start()
    while worker.is_alive():
        ticks.append(time.monotonic())
        time.sleep(0.001)
    worker.join()
    during = [t for t in ticks if span["start"] <= t <= span["end"]]
    duration = span["end"] - span["start"]
    gaps = np.diff([span["start"]] + during + [span["end"]])
    # Holding the GIL, the call would leave one gap as long as itself.
    assert len(during) > 10 and gaps.max() < duration / 2, (duration, gaps.max())


def test_calls_from_many_threads_give_what_one_thread_gives():
    rng = np.random.default_rng(SEED)
    cases = []
    for i in range(24):
        stages = 1 + i % 4
        complex_k = i % 3 == 0
        k = rng.uniform(-0.9, 0.9, stages) + (0.3j if complex_k else 0)
        x = rng.uniform(-1, 1, (15, 1 + i % 3))
        zi = rng.uniform(-1, 1, (stages + 1, x.shape[1]))
        formats = [lambda: tarvolin.exact(precision=200), tarvolin.q15, tarvolin.half][i % 3]
        cases.append((k, x, zi, formats, 3 if i % 4 == 0 else 2))

    def run(case):
        k, x, zi, formats, nargout = case
        made = [tarvolin.exact(precision=200)] + [formats() for _ in range(5)]
        outputs = tarvolin.call(k, x, zi, *made, nargout=nargout)
        return outputs, [q.counter for q in made]

    expected = [run(case) for case in cases]
    results = [[None] * len(cases) for _ in range(6)]

    def run_all(t):
        order = np.random.default_rng(SEED + t).permutation(len(cases))
        for i in order:
            results[t][i] = run(cases[i])

    threads = [threading.Thread(target=run_all, args=(t,)) for t in range(6)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for t in range(6):
        for i, (outputs, counters) in enumerate(results[t]):
            assert counters == expected[i][1], "thread %d, case %d, seed %d" % (t, i, SEED)
            for got, want in zip(outputs, expected[i][0]):
                assert_same(got, want, "thread %d, case %d, seed %d" % (t, i, SEED))


def test_pickles_made_during_a_call_hold_the_statistics_before_or_after_it():
    """Pickling waits for a call in another thread to end, as every other
    reading of the statistics does: it never catches them half updated."""
    inputs = long_inputs(samples_for(1.0))
    made = quantizers()
    worker = threading.Thread(target=tarvolin.call, args=(*inputs, *made))
    worker.start()
    pickled = []
    while worker.is_alive():
        pickled.append(pickle.dumps(made))
        time.sleep(0.01)
    worker.join()
    after = tuple(q.calls for q in made)
    seen = {tuple(q.calls for q in pickle.loads(p)) for p in pickled}
    assert max(after) > 0 and seen <= {(0,) * len(made), after}, (after, sorted(seen)[:3])
