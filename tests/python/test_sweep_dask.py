"""tarvolin.sweep on a Dask cluster of worker processes on loopback: the same
records as worker processes forked here, also when a worker dies mid-sweep."""

import os
import signal
import threading
import time

import numpy as np
import pytest

distributed = pytest.importorskip(
    "distributed", reason="Dask distributed (Debian's python3-distributed) is not installed")

import tarvolin
from test_sweep import K, TEMPLATES, VARY, X, same_records


@pytest.fixture(scope="module")
def client():
    # Worker processes of one thread each, everything on loopback, no dashboard.
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       host="127.0.0.1", protocol="tcp://",
                                       dashboard_address="127.0.0.1:0",
                                       scheduler_kwargs={"dashboard": False})
    client = distributed.Client(cluster)
    yield client
    client.close()
    cluster.close()


def test_a_cluster_gives_the_records_of_one_worker_and_of_four(client):
    on_cluster = tarvolin.sweep(K, X, vary=VARY, target_snr=15, no_overflow=True,
                                client=client, **TEMPLATES)
    for jobs in (1, 4):
        here = tarvolin.sweep(K, X, vary=VARY, target_snr=15, no_overflow=True, jobs=jobs,
                              **TEMPLATES)
        same_records(on_cluster.records, here.records)
        assert on_cluster.best["point"] == here.best["point"]


def test_the_inputs_travel_once_and_no_point_carries_them(client, monkeypatch):
    scattered, submitted = [], []
    scatter, submit = client.scatter, client.submit

    def counting_scatter(data, *args, **kwargs):
        scattered.append(data)
        return scatter(data, *args, **kwargs)

    def recording_submit(function, *args, **kwargs):
        submitted.append(args)
        return submit(function, *args, **kwargs)

    monkeypatch.setattr(client, "scatter", counting_scatter)
    monkeypatch.setattr(client, "submit", recording_submit)
    result = tarvolin.sweep(K, X, vary=VARY, client=client, **TEMPLATES)
    assert len(scattered) == 1
    # Each task names the scattered inputs and carries only its points' SPECs.
    assert sum(len(args[1]) for args in submitted) == len(result)
    for args in submitted:
        assert isinstance(args[0], distributed.Future)
        assert all(isinstance(spec, str) for specs in args[1] for spec in specs)


def test_a_worker_killed_mid_sweep_loses_no_row(client):
    # Slow enough points that the kill lands while many are still to run.
    x = np.tile(X, (40, 1))
    vary = {"W": range(4, 28)}
    templates = dict(multiplicand="fixed:{W+1}:{W-1}", product="fixed:{2*W}:{2*W-2}",
                     sum="fixed:{W+2}:{W-1}")
    expected = tarvolin.sweep(K, x, vary=vary, jobs=4, **templates)
    pids = client.run(os.getpid)
    victim = sorted(pids.values())[0]
    killed = threading.Event()

    def kill_when_under_way():
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            done = client.run_on_scheduler(lambda dask_scheduler: sum(
                1 for task in dask_scheduler.tasks.values()
                if task.state == "memory" and "dask_points" in str(task.key)))
            if done >= 1:
                os.kill(victim, signal.SIGKILL)
                killed.set()
                return
            time.sleep(0.005)

    killer = threading.Thread(target=kill_when_under_way)
    killer.start()
    result = tarvolin.sweep(K, x, vary=vary, client=client, **templates)
    killer.join()
    assert killed.is_set(), "the sweep ended before the worker could be killed"
    assert len(result) == len(vary["W"])
    same_records(result.records, expected.records)
    client.wait_for_workers(2, timeout=30)
