"""lattice(trace=True): where the quantizers overflow and underflow, against a
lattice in plain doubles that finds them itself, and against the command."""

import json
import math
import os
import subprocess

import numpy as np
import pytest

import tarvolin
from conftest import assert_same

SEED = 20261218


def q15_reference(role, events):
    """Q15 rounding (nearest, ties away from zero, saturating) in plain
    doubles, appending (role, kind, sample, channel, stage, path, operation,
    before, after) for each overflow and underflow. Every value here is a
    multiple of 2^-18 below 2 in magnitude, so each step is exact."""
    def quantize(value, where, operation):
        code = value * 32768
        code = math.copysign(math.floor(abs(code) + 0.5), code)
        overflow = not -32768 <= code <= 32767
        after = min(max(code, -32768.0), 32767.0) / 32768
        if overflow:
            events.append((role, "overflow") + where + (operation, value, after))
        if after == 0 and value != 0:
            events.append((role, "underflow") + where + (operation, value, after))
        return after
    return quantize


def reference_lattice(k, columns):
    """The real lattice with Q15 multiplicand, product and sum, channel by
    channel: f + k*s forward, s + k*f backward, s the stage's state. Returns
    the events in the order the arithmetic happens."""
    events = []
    multiplicand = q15_reference("multiplicand", events)
    product = q15_reference("product", events)
    total = q15_reference("sum", events)
    for channel, column in enumerate(columns):
        s = [0.0] * len(k)
        for n, value in enumerate(column):
            f = g = float(value)
            for i, coefficient in enumerate(k):
                forward = (n, channel, i, "forward")
                backward = (n, channel, i, "backward")
                t, s[i] = s[i], g
                p = product(coefficient * multiplicand(t, forward, "s entering k*s"), forward,
                            "k*s")
                f_in = f
                f = total(f_in + p, forward, "f + k*s")
                q = product(coefficient * multiplicand(f_in, backward, "f entering h*f"),
                            backward, "h*f")
                g = total(t + q, backward, "s + h*f")
    return events


def traced_events(trace):
    return [(role, e.kind, e.sample, e.channel, e.stage, e.path, e.operation, e.before, e.after)
            for role in ("multiplicand", "product", "sum") for e in trace[role]]


def by_role(events):
    return [e for role in ("multiplicand", "product", "sum") for e in events if e[0] == role]


def random_columns(rng, samples, channels):
    """Multiples of 2^-18 in [-1.25, 1.25], some tiny enough to underflow Q15."""
    codes = rng.integers(-5 << 16, 5 << 16, size=(channels, samples), endpoint=True)
    codes[:, 4::9] %= 7
    return np.ldexp(codes.astype(float), -18)


K = [0.25, -0.5, 0.75]
Q15_ROLES = dict(multiplicand="q15", product="q15", sum="q15")


@pytest.mark.parametrize("axis, jobs", [(0, None), (-1, None), (0, 2)])
def test_every_event_is_where_a_lattice_in_plain_doubles_finds_it(axis, jobs):
    rng = np.random.default_rng(SEED)
    columns = random_columns(rng, 40, 2)
    expected = reference_lattice(K, columns)
    kinds = {(e[0], e[1]) for e in expected}
    assert {("sum", "overflow"), ("multiplicand", "underflow"),
            ("product", "underflow")} <= kinds, "seed %d" % SEED
    x = columns.T if axis == 0 else columns
    result = tarvolin.lattice(K, x, axis=axis, jobs=jobs, trace=True, **Q15_ROLES)
    assert traced_events(result.trace) == by_role(expected), "seed %d" % SEED
    assert all(isinstance(e, tarvolin.TraceEvent) for e in result.trace["sum"])


def test_a_framewise_trace_is_the_traces_of_the_chained_calls_event_for_event():
    # Frames of 7 samples of two channels (the last one shorter), a row of k each.
    rng = np.random.default_rng(SEED)
    x = random_columns(rng, 40, 2).T
    hop = 7
    k = np.array([[0.25, -0.5, 0.75], [0.6, 0.1, -0.3], [-0.7, 0.4, 0.2], [0.5, 0.5, -0.5],
                  [0.9, -0.2, 0.1], [-0.4, 0.3, 0.6]])
    framed = tarvolin.lattice(k, x, frame=hop, trace=True, **Q15_ROLES)
    chained = {role: [] for role in ("multiplicand", "product", "sum")}
    zi = np.zeros((4, 2))
    ys = []
    quantizers = {role: tarvolin.q15() for role in chained}
    for frame, first in enumerate(range(0, len(x), hop)):
        part = tarvolin.lattice(k[frame], x[first:first + hop], zi=zi, trace=True, **quantizers)
        ys.append(part.y)
        zi = part.zf
        for role, events in part.trace.items():
            chained[role] += [e._replace(sample=first + e.sample, frame=frame,
                                         frame_sample=e.sample) for e in events]
    assert_same(framed.y, np.concatenate(ys), "y")
    assert sum(len(events) for events in framed.trace.values()) > 10
    for role, events in chained.items():
        # One call's order: channel by channel, each channel's samples in order.
        events.sort(key=lambda e: e.channel)
        assert framed.trace[role] == events, role
    for event in framed.trace["sum"]:
        assert event.sample == event.frame * hop + event.frame_sample


def test_the_first_overflow_of_a_known_case():
    # Sample 1, stage 0: the backward sum s + k*f = 0.9 + 0.5 * 0.5 = 1.15.
    result = tarvolin.lattice([0.5, 0.25], [0.9, 0.5, -0.9, 0.8], sum="q15", trace=True)
    assert result.trace["sum"][0] == tarvolin.TraceEvent(
        sample=1, channel=0, stage=0, path="backward", operation="s + h*f",
        before=0.9 + 0.25, after=32767 / 32768, kind="overflow")
    assert result.trace["multiplicand"] == [] and result.trace["product"] == []


@pytest.mark.filterwarnings("ignore:history=True filters only the first")
def test_a_trace_changes_no_output_and_no_statistic():
    rng = np.random.default_rng(SEED)
    x = random_columns(rng, 30, 2).T
    for history in (False, True):
        plain = [tarvolin.q15() for _ in range(3)]
        traced = [tarvolin.q15() for _ in range(3)]
        a = tarvolin.lattice(K, x, multiplicand=plain[0], product=plain[1],
                             sum=plain[2], history=history)
        b = tarvolin.lattice(K, x, multiplicand=traced[0], product=traced[1], sum=traced[2],
                             history=history, trace=True)
        assert a.trace is None
        for name in ("y", "zf", "states", "history", "counts"):
            if getattr(a, name) is not None:
                assert_same(getattr(b, name), getattr(a, name), name)
        for p, t in zip(plain, traced):
            assert (p.counter, p.calls, p.overflows, p.underflows, p.min, p.max) == (
                t.counter, t.calls, t.overflows, t.underflows, t.min, t.max)


def test_history_traces_the_one_channel_it_filters():
    rng = np.random.default_rng(SEED)
    columns = random_columns(rng, 40, 2)
    with pytest.warns(RuntimeWarning, match="first of the 2 channels"):
        result = tarvolin.lattice(K, columns.T, history=True, trace=True, **Q15_ROLES)
    assert traced_events(result.trace) == by_role(reference_lattice(K, columns[:1]))


def test_the_limit_keeps_the_first_events_of_each_kind():
    rng = np.random.default_rng(SEED)
    columns = random_columns(rng, 40, 2)
    expected = reference_lattice(K, columns)
    for limit in (0, 1, 3):
        kept = []
        for role in ("multiplicand", "product", "sum"):
            for kind in ("overflow", "underflow"):
                # The first `limit` of each kind per role, in call order.
                kept += [e for e in expected if e[:2] == (role, kind)][:limit]
        kept = by_role(sorted(kept, key=expected.index))
        result = tarvolin.lattice(K, columns.T, trace=True, trace_limit=limit, **Q15_ROLES)
        assert traced_events(result.trace) == kept, "limit %d" % limit


def test_channels_of_more_dimensions_are_numbered_in_c_order():
    rng = np.random.default_rng(SEED)
    columns = random_columns(rng, 20, 6)
    x = np.empty((20, 2, 3))
    for flat, column in enumerate(columns):
        x[(slice(None),) + np.unravel_index(flat, (2, 3))] = column
    result = tarvolin.lattice(K, x, trace=True, **Q15_ROLES)
    key = lambda e: (e[3], e[2], e[4], e[5], e[6], e[0], e[1])
    assert sorted(traced_events(result.trace), key=key) == sorted(
        reference_lattice(K, columns), key=key)


def test_one_object_in_two_roles_has_its_calls_told_apart():
    q = tarvolin.q15()
    x = np.array([[0.1, 0.1], [0.1, 1.5]])
    result = tarvolin.lattice([0.5], x, product=q, sum=q, trace=True)
    # 1.5 + the product 0.5 * 0.1, rounded to Q15 by the same object.
    assert [(e.sample, e.channel, e.operation, e.kind) for e in result.trace["sum"]] == [
        (1, 1, "f + k*s", "overflow")]
    assert result.trace["product"] == []


def command_trace(path, tmp_path, k, x, quantizers, limit=None):
    np.save(tmp_path / "k.npy", k)
    np.save(tmp_path / "x.npy", x)
    arguments = [path, "filter", "-k", str(tmp_path / "k.npy"), "-x", str(tmp_path / "x.npy"),
                 "--trace", "-o", str(tmp_path / "out")]
    if limit is not None:
        arguments += ["--trace-limit", str(limit)]
    for role, spec in quantizers.items():
        arguments += ["--" + role, spec]
    finished = subprocess.run(arguments, capture_output=True, text=True)
    assert finished.returncode == 0, finished.stderr
    with open(tmp_path / "out" / "trace.json") as file:
        return json.load(file), finished.stderr


COMMAND_CASES = [
    ("real", K, None, Q15_ROLES),
    ("complex coefficients", [0.5 + 0.25j, -0.375j], None, Q15_ROLES),
    ("complex data", [0.5, -0.25], 1j, dict(product="q15", sum="fixed:16:14")),
    ("float formats", [0.75, 0.5], None,
     dict(multiplicand="float:3:4", product="float:3:4", sum="float:3:2")),
    ("limit", K, None, dict(Q15_ROLES, limit=2)),
]


@pytest.mark.parametrize("name, k, imaginary, quantizers", COMMAND_CASES,
                         ids=[c[0] for c in COMMAND_CASES])
def test_python_and_the_command_record_the_same_events(tmp_path, name, k, imaginary,
                                                       quantizers):
    path = os.environ.get("TARVOLIN_CLI")
    if not path or not os.path.exists(path):
        pytest.skip("the tarvolin command is not built")
    quantizers = dict(quantizers)
    limit = quantizers.pop("limit", None)
    rng = np.random.default_rng(SEED)
    x = random_columns(rng, 30, 2).T
    if imaginary is not None:
        x = x + imaginary * random_columns(rng, 30, 2).T
    expected, stderr = command_trace(path, tmp_path, np.asarray(k), x, quantizers, limit)
    result = tarvolin.lattice(k, x, trace=True, trace_limit=limit, **quantizers)
    events = 0
    for role in ("multiplicand", "product", "sum"):
        for kind in ("overflow", "underflow"):
            mine = [dict(sample=e.sample, channel=e.channel, stage=e.stage, path=e.path,
                         operation=e.operation, before=e.before, after=e.after)
                    for e in result.trace[role] if e.kind == kind]
            assert mine == expected["roles"][role][kind + "s"], (role, kind)
            events += len(mine)
    assert events > 0, "seed %d: the case has nothing to trace" % SEED
    first = min((e for role in result.trace.values() for e in role), key=lambda e: (
        e.channel, e.sample, e.stage))
    assert ("sample %d, channel %d, stage %d" % (first.sample, first.channel, first.stage)
            in stderr)
