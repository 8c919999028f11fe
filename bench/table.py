#!/usr/bin/env python3
"""Turns the benchmarks' JSON (bench/results/*.json) into one table of ratios
with their targets and a pass/miss mark, in Markdown.

Usage: bench/table.py RESULTS_DIR
"""
import json
import os
import sys


def load(directory, name):
    path = os.path.join(directory, name + ".json")
    if not os.path.exists(path):
        return None
    with open(path) as stream:
        return json.load(stream)


def entry(data, run_name, aggregate="median"):
    """The median of a repeated benchmark, or the single run of one that ran once."""
    if data is None:
        return None
    single = None
    for bench in data.get("benchmarks", []):
        if bench.get("run_name") != run_name:
            continue
        if bench.get("error_occurred"):
            return {"error": bench.get("error_message", "error")}
        if bench.get("run_type") == "aggregate":
            if bench.get("aggregate_name") == aggregate:
                return bench
        else:
            single = bench
    return single


def microseconds(bench):
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[bench["time_unit"]]
    return bench["real_time"] * scale


rows = []


def row(figure, value, target, passed):
    mark = "info" if passed is None else ("pass" if passed else "**miss**")
    rows.append((figure, value, target, mark))


def missing(figure, bench):
    reason = bench.get("error") if isinstance(bench, dict) and "error" in bench else "not run"
    row(figure, "— (" + reason + ")", "", False)


def frame_processing(data):
    for q in (1024, 4096, 16384, 32768):
        bench = entry(data, "frameProcessing/q:%d/min_time:1.000/manual_time" % q)
        figure = "Frame processing, q = %d: swap, split, both halves / memcpy of the frame" % q
        if not bench or "error" in bench:
            missing(figure, bench)
            continue
        ratio = bench["ratio_to_memcpy"]
        value = "%.1fx (%.2f ns/point; %.1f us against %.2f us; clock %.1f GHz)" % (
            ratio, bench["ns_per_point"], bench["process_us"], bench["memcpy_us"],
            bench.get("addition_chain_GHz", 0.0))
        if q == 32768:
            row(figure, value, "<= 10x", ratio <= 10.0)
        else:
            row(figure, value, "—", None)


def interleaved_ratio(data, figure, run_name, measured, ceiling, ratio):
    bench = entry(data, run_name)
    if not bench or "error" in bench:
        missing(figure, bench)
        return
    row(figure, "%.2fx (%.1f us against %.1f us)" % (bench[ratio], bench[measured], bench[ceiling]), "—", None)


def spc_tool(data):
    bench = entry(data, "spcTool/iterations:15/manual_time")
    for command, key in (("info", "info"), ("plot", "plot")):
        figure = "kovraSpc %s of a 100 MB multifile / reading its bytes" % command
        if not bench or "error" in bench:
            missing(figure, bench)
            continue
        ratio = bench[key + "_ratio_to_read"]
        row(figure, "%.2fx (%.1f ms against %.1f ms, %.0f MB)" % (
            ratio, bench[key + "_us"] / 1000.0, bench["read_us"] / 1000.0, bench["file_MB"]),
            "<= 3x", ratio <= 3.0)


def spectrum(data):
    bench = entry(data, "spectrum/iterations:1/manual_time")
    figures = (("Spectrum of 2 x 32,768 values, defaults / the same steps in numpy", "ratio_to_numpy", "numpy_us",
                "<= 1.0x", 1.0),
               ("Spectrum of 2 x 32,768 values, defaults / one real FFT of N = 65,536 by Eigen", "ratio_to_fft",
                "fft_us", "<= 6x", 6.0))
    for figure, ratio, reference, target, ceiling in figures:
        if not bench or "error" in bench or ratio not in bench:
            missing(figure, bench if bench and "error" in bench else {"error": "numpy not importable"}
                    if bench else bench)
            continue
        row(figure, "%.2fx (%.0f us against %.0f us)" % (bench[ratio], bench["library_us"], bench[reference]),
            target, bench[ratio] <= ceiling)


def end_to_end(data):
    for q in (1024, 32768):
        bench = entry(data, "endToEnd/q:%d/iterations:1/manual_time" % q)
        figure = "End to end, q = %d: library / raw client, reads <= 1000 bytes" % q
        if not bench or "error" in bench:
            missing(figure, bench)
            continue
        row(figure, "%.2f (%.0f/s against %.0f/s)" % (
            bench["ratio_to_raw1000"], bench["library_per_s"], bench["raw1000_per_s"]),
            ">= 0.90", bench["ratio_to_raw1000"] >= 0.90)
        row("End to end, q = %d: library / raw client, large reads" % q, "%.2f (%.0f/s against %.0f/s)" % (
            bench["ratio_to_rawLarge"], bench["library_per_s"], bench["rawLarge_per_s"]), "—", None)
        row("End to end, q = %d: library / raw client with the receive's readiness check and a host event" % q,
            "%.2f (%.0f/s; with the check alone %.0f/s)" % (
                bench["ratio_to_raw1000CheckedEvent"], bench["raw1000CheckedEvent_per_s"],
                bench["raw1000Checked_per_s"]), "—", None)


def two_instruments(data):
    for q in (1024, 32768):
        bench = entry(data, "twoInstruments/q:%d/iterations:1" % q)
        figure = "Two instruments at once, q = %d: each one's rate / its rate alone (the slower of the two)" % q
        if not bench or "error" in bench:
            missing(figure, bench)
            continue
        row(figure, "%.2f (%.0f/s against %.0f/s)" % (
            bench["ratio_together_to_alone"], bench["together_slower_per_s"], bench["alone_per_s"]),
            ">= 0.90", bench["ratio_together_to_alone"] >= 0.90)


def python_iterator(data):
    for q in (1024, 32768):
        bench = entry(data, "pythonIterator/q:%d/iterations:1/manual_time" % q)
        figure = "Python iterator, q = %d: interferograms received / the C host example's" % q
        if not bench or "error" in bench:
            missing(figure, bench)
            continue
        row(figure, "%.2f (%.0f/s against %.0f/s; received %.0f%% against %.0f%% of the run's; %s)" % (
            bench["ratio_to_c"], bench["python_per_s"], bench["c_per_s"], 100.0 * bench["received_share"],
            100.0 * bench["c_received_share"], "numpy" if bench.get("numpy") else "array.array"),
            ">= 0.90", bench["ratio_to_c"] >= 0.90)


def latency(data, note=""):
    for q in (1024, 32768):
        bench = entry(data, "coaddLatency/q:%d/iterations:1/manual_time" % q)
        figure = "Coadd latency%s, q = %d: median library / raw client" % (note, q)
        if not bench or "error" in bench:
            missing(figure, bench)
            continue
        row(figure, "%.2fx (%.0f us against %.0f us)" % (
            bench["ratio_median"], bench["library_median_us"], bench["raw1000_median_us"]),
            "<= 1.5x", bench["ratio_median"] <= 1.5)
        row("Coadd latency%s, q = %d: 99th percentile" % (note, q), "%.0f us against %.0f us (%.2fx)" % (
            bench["library_p99_us"], bench["raw1000_p99_us"], bench["ratio_p99"]), "—", None)
        if "raw1000Raised_median_us" in bench:
            row("Coadd latency%s, q = %d: median library / raw client whose reader has the worker's priority"
                % (note, q), "%.2fx (%.0f us against %.0f us)" % (
                    bench["ratio_median_raised"], bench["library_median_us"], bench["raw1000Raised_median_us"]),
                "—", None)


def waiting(data):
    for name, figure in (("silentAcquisition", "an acquisition, the instrument sends nothing"),
                         ("unansweredCommand", "a command, no reply comes (5 s)"),
                         ("greetingWait", "the greeting wait, no greeting comes (10 s)")):
        bench = entry(data, name + "/iterations:1/manual_time")
        figure = "Waiting cost: " + figure
        if not bench or "error" in bench:
            missing(figure, bench)
            continue
        share = bench["core_fraction"]
        row(figure, "%.4f%% of a core" % (100.0 * share), "< 0.1%", share < 0.001)


def allocations(data):
    for file, note in ((0, "no file"), (1, "with an SPC file")):
        bench = entry(data, "allocationsPerFrame/file:%d/iterations:1/manual_time" % file)
        figure = "Heap allocations per frame after the first (%s)" % note
        if not bench or "error" in bench:
            missing(figure, bench)
            continue
        row(figure, "%g (%d in %d frames)" % (
            bench["allocations_per_frame"], bench["allocations"], bench["frames"]), "0",
            bench["allocations"] == 0)


def logging(data):
    for q in (1024, 32768):
        bench = entry(data, "loggingShareOfAFrame/q:%d/iterations:1/manual_time" % q)
        figure = "Logging without a listener, q = %d: share of a frame" % q
        if not bench or "error" in bench:
            missing(figure, bench)
            continue
        row(figure, "%.2f%% (%.0f lines x %.0f ns in %.0f us)" % (
            100.0 * bench["share_of_frame"], bench["lines_per_frame"], bench["call_ns"], bench["frame_us"]),
            "< 5%", bench["share_of_frame"] < 0.05)


def main():
    directory = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "results")
    frame_processing(load(directory, "frameProcessing"))
    interleaved_ratio(load(directory, "fetch"), "Fetch: kovra_getData of 65,536 values / memcpy of 512 KiB",
                      "fetch/min_time:1.000/manual_time", "getData_us", "memcpy_us", "ratio_to_memcpy")
    interleaved_ratio(load(directory, "spcWrite"),
                      "SPC write of one subfile (65,536 values, flushed) / fwrite + fflush of its bytes",
                      "spcWrite/min_time:2.000/manual_time", "writer_us", "fwrite_us", "ratio_to_fwrite")
    spc_tool(load(directory, "spcTool"))
    spectrum(load(directory, "spectrum"))
    end_to_end(load(directory, "endToEnd"))
    two_instruments(load(directory, "twoInstruments"))
    python_iterator(load(directory, "pythonIterator"))
    latency(load(directory, "latency"))
    unprivileged = load(directory, "latencyUnprivileged")
    if unprivileged is not None:
        latency(unprivileged, " (host without the privilege to raise the worker)")
    waiting(load(directory, "waitingCost"))
    allocations(load(directory, "allocation"))
    logging(load(directory, "logging"))

    print("| figure | measured | target | |")
    print("|---|---|---|---|")
    for figure, value, target, mark in rows:
        print("| %s | %s | %s | %s |" % (figure, value, target, mark))
    misses = sum(1 for r in rows if r[3] == "**miss**")
    print()
    print("%d figures with a target, %d missed." % (sum(1 for r in rows if r[3] != "info"), misses))


if __name__ == "__main__":
    main()
