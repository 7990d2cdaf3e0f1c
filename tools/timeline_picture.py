#!/usr/bin/env python3
"""Draws a timeline written by `nrf52sim --timeline` as a picture: one row
per track (threads first, then exceptions and interrupts), a bar for each
interval, a tick for each instant event (switches, waits, wake-ups, console
bytes). Used for the README's picture (make timeline-picture).

Usage: timeline_picture.py TIMELINE.json PICTURE.png [--from US] [--to US] [--title TEXT]"""
import argparse
import json

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

COLOURS = {"thread": "#4c72b0", "exception": "#dd8452", "start-up": "#999999"}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("timeline")
    ap.add_argument("picture")
    ap.add_argument("--from", dest="start", type=float, default=0.0, help="start, simulated microseconds")
    ap.add_argument("--to", dest="end", type=float, help="end, simulated microseconds")
    ap.add_argument("--title", default="")
    args = ap.parse_args()

    events = json.load(open(args.timeline))["traceEvents"]
    names = {e["tid"]: e["args"]["name"] for e in events if e["ph"] == "M" and e["name"] == "thread_name"}
    end = args.end if args.end is not None else max(e["ts"] + e.get("dur", 0) for e in events if "ts" in e)
    shown = [e for e in events if e["ph"] in "Xi" and e["ts"] <= end and e["ts"] + e.get("dur", 0) >= args.start]
    tracks = sorted({e["tid"] for e in shown})
    row = {tid: len(tracks) - 1 - i for i, tid in enumerate(tracks)}

    fig, ax = plt.subplots(figsize=(11, 0.45 * len(tracks) + 1.2))
    for e in shown:
        y = row[e["tid"]]
        if e["ph"] == "X":
            kind = "start-up" if e["tid"] == 0 else "thread" if e["tid"] < 100 else "exception"
            start = max(e["ts"], args.start)
            ax.broken_barh([(start, min(e["ts"] + e["dur"], end) - start)], (y - 0.35, 0.7),
                           facecolors=COLOURS[kind], linewidth=0)
        else:
            ax.plot([e["ts"]] * 2, [y - 0.45, y + 0.45], color="#c44e52" if e["name"] != "switch" else "#222222",
                    linewidth=0.6)
    ax.set_yticks(range(len(tracks)))
    ax.set_yticklabels([names.get(tid, str(tid)) for tid in reversed(tracks)])
    ax.set_xlim(args.start, end)
    ax.set_xlabel("simulated time (µs)")
    ax.set_title(args.title)
    ax.grid(axis="x", linewidth=0.3)
    fig.tight_layout()
    fig.savefig(args.picture, dpi=110)


if __name__ == "__main__":
    main()
