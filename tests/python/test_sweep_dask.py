"""tarvolin.sweep on a Dask cluster of worker processes on loopback: the same
records as worker processes forked here, also when a worker dies mid-sweep."""

import csv
import os
import re
import signal
import socket
import subprocess
import sys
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


@pytest.mark.parametrize("structure", ["analysis", "synthesis"])
def test_a_cluster_gives_the_records_of_one_worker_and_of_four(client, structure):
    on_cluster = tarvolin.sweep(K, X, vary=VARY, target_snr=15, no_overflow=True,
                                client=client, structure=structure, **TEMPLATES)
    for jobs in (1, 4):
        here = tarvolin.sweep(K, X, vary=VARY, target_snr=15, no_overflow=True, jobs=jobs,
                              structure=structure, **TEMPLATES)
        same_records(on_cluster.records, here.records)
        # Every point of the decoder overflows here: no best on either side.
        assert (on_cluster.best is None) == (here.best is None) == (structure == "synthesis")
        if here.best is not None:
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


def _command(tmp_path, *arguments):
    path = os.environ.get("TARVOLIN_CLI")
    if not path or not os.path.exists(path):
        pytest.skip("the tarvolin command is not built")
    np.save(tmp_path / "x.npy", X)
    np.save(tmp_path / "k.npy", K)
    grid = ["--vary", "W=3..9:2", "--vary", "R=nearest,floor", "--vary", "S=0,2",
            "--multiplicand", TEMPLATES["multiplicand"], "--product", TEMPLATES["product"],
            "--sum", TEMPLATES["sum"], "--target-snr", "15", "--no-overflow"]
    return subprocess.run([path, "sweep", "-k", "k.npy", "-x", "x.npy", *grid, *arguments],
                          cwd=tmp_path, capture_output=True, text=True)


def _csv_rows(path):
    with open(path, newline="") as file:
        rows = list(csv.DictReader(file))
    for row in rows:
        del row["seconds"]
    return rows


@pytest.mark.parametrize("structure", ["analysis", "synthesis"])
def test_the_command_on_a_cluster_writes_the_rows_of_its_own_workers(client, tmp_path, structure):
    on_cluster = _command(tmp_path, "--structure", structure, "--scheduler",
                          client.scheduler.address, "-o", "cluster")
    assert on_cluster.returncode == 0, on_cluster.stderr
    here = _command(tmp_path, "--structure", structure, "-j", "2", "-o", "here")
    assert here.returncode == 0, here.stderr
    assert _csv_rows(tmp_path / "cluster/sweep.csv") == _csv_rows(tmp_path / "here/sweep.csv")
    # The rows of this structure, not of the other.
    other = _command(tmp_path, "--structure",
                     {"analysis": "synthesis", "synthesis": "analysis"}[structure], "-j", "2",
                     "-o", "other")
    assert _csv_rows(tmp_path / "other/sweep.csv") != _csv_rows(tmp_path / "here/sweep.csv")
    # The goal's answer: the cheapest point, or none for the decoder, whose
    # every point overflows here.
    answer = "no point meets it" if structure == "synthesis" else "cheapest:"
    cheapest = [line for line in here.stdout.splitlines() if answer in line]
    assert cheapest and cheapest[0] in on_cluster.stdout


def test_a_failing_point_on_a_cluster_exits_one_with_the_plugins_message(client, tmp_path):
    np.save(tmp_path / "zi.npy", np.zeros((2, 2)))
    failed = _command(tmp_path, "-z", "zi.npy", "--scheduler", client.scheduler.address,
                      "-o", "out")
    assert failed.returncode == 1
    assert failed.stderr.strip().splitlines()[-1] == (
        "tarvolin: length(zi) must be equal to length(lattice)+1.")
    assert not (tmp_path / "out").exists()


def _free_loopback_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as listener:
        listener.bind(("127.0.0.1", 0))
        return listener.getsockname()[1]


def test_a_scheduler_out_of_reach_is_one_line_and_exit_two(tmp_path):
    address = "tcp://127.0.0.1:%d" % _free_loopback_port()
    result = _command(tmp_path, "--scheduler", address, "--scheduler-timeout", "1", "-o", "out")
    assert result.returncode == 2
    assert result.stderr.startswith("tarvolin: --scheduler %s: cannot reach the scheduler (" %
                                    address)
    assert len(result.stderr.strip().splitlines()) == 1
    assert not (tmp_path / "out").exists()


def test_a_point_that_fails_on_a_cluster_is_named(client, tmp_path):
    path = os.environ.get("TARVOLIN_CLI")
    if not path or not os.path.exists(path):
        pytest.skip("the tarvolin command is not built")
    # Near the largest double the exact reference overflows: no SNR.
    failed = subprocess.run([path, "sweep", "-k", "0.5,-0.3", "-x", "1e308,-1e308,1e308",
                             "--vary", "W=2..3", "--sum", "fixed:{W}:0",
                             "--scheduler", client.scheduler.address],
                            cwd=tmp_path, capture_output=True, text=True, timeout=120)
    assert failed.returncode == 1
    [line] = failed.stderr.strip().splitlines()
    assert re.match(r"tarvolin: point [01] \(W=[23]\): the SNR is not a number ", line), line
    with pytest.raises(tarvolin.PluginError, match=r"^tarvolin: point [01] \(W=[23]\): the SNR"):
        tarvolin.sweep([0.5, -0.3], [1e308, -1e308, 1e308], vary={"W": [2, 3]},
                       sum="fixed:{W}:0", client=client)


def test_inputs_lost_with_their_worker_are_one_line(client, monkeypatch):
    # The scattered inputs go before any task runs, as they do when the only
    # worker holding them dies.
    scatter = client.scatter

    def scatter_and_lose(data, *args, **kwargs):
        futures = scatter(data, *args, **kwargs)
        client.cancel(futures)
        return futures

    monkeypatch.setattr(client, "scatter", scatter_and_lose)
    with pytest.raises(RuntimeError, match=r"^the cluster cancelled the points: a worker that "
                       r"held the inputs died"):
        tarvolin.sweep(K, X, vary=VARY, client=client, **TEMPLATES)


def test_workers_that_cannot_import_tarvolin_are_one_line(tmp_path):
    # A scheduler on loopback and one worker whose Python lacks the package.
    cluster = distributed.LocalCluster(n_workers=0, host="127.0.0.1", protocol="tcp://",
                                       dashboard_address="127.0.0.1:0",
                                       scheduler_kwargs={"dashboard": False})
    # The worker's path starts with a package that is not there to import, so
    # that a tarvolin installed in the system (a Debian package) cannot stand in.
    missing = tmp_path / "without-tarvolin" / "tarvolin"
    missing.mkdir(parents=True)
    (missing / "__init__.py").write_text(
        "raise ModuleNotFoundError(\"No module named 'tarvolin'\", name='tarvolin')\n")
    environment = {name: value for name, value in os.environ.items() if name != "PYTHONPATH"}
    environment["PYTHONPATH"] = str(missing.parent)
    worker = subprocess.Popen(
        [sys.executable, "-m", "distributed.cli.dask_worker", cluster.scheduler_address,
         "--nthreads", "1", "--no-nanny", "--no-dashboard", "--host", "127.0.0.1"],
        env=environment, cwd="/", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        with distributed.Client(cluster) as client:
            client.wait_for_workers(1, timeout=60)
            with pytest.raises(RuntimeError, match=r"^a Dask worker cannot import tarvolin "
                               r"\(No module named 'tarvolin'\)"):
                tarvolin.sweep(K, X, vary=VARY, client=client, **TEMPLATES)
            result = _command(tmp_path, "--scheduler", cluster.scheduler_address)
        assert result.returncode == 1
        assert result.stderr == ("tarvolin: --scheduler %s: a Dask worker cannot import tarvolin "
                                 "(No module named 'tarvolin'): every worker's Python needs the "
                                 "package\n" % cluster.scheduler_address)
    finally:
        worker.kill()
        worker.wait()
        cluster.close()


def test_a_coefficient_format_on_a_cluster_gives_the_records_of_workers_here(client):
    templates = dict(multiplicand="fixed:16:13", product="q31", sum="fixed:32:28")
    on_cluster = tarvolin.sweep(K, X, vary={"C": range(3, 9)}, coefficients="fixed:{C}:{C-1}",
                                target_snr=25, client=client, **templates)
    here = tarvolin.sweep(K, X, vary={"C": range(3, 9)}, coefficients="fixed:{C}:{C-1}",
                          target_snr=25, jobs=2, **templates)
    same_records(on_cluster.records, here.records)
    assert on_cluster.best["point"] == here.best["point"]
