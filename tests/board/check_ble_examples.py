#!/usr/bin/env python3
"""examples/beacon and examples/scanner on one air, captured with --pcap:
the scanner reports the beacon by its address and name, its counter rising
by one each advertising event, every report with the scan response; the
capture decodes in tshark with no warning, holds one scan request and one
scan response per report, each T_IFS (150 +- 2 us) after the packet before
it on the same channel; the same command gives the same run and capture.
Usage: check_ble_examples.py SIM BEACON_ELF SCANNER_ELF"""
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sim, beacon, scanner = sys.argv[1:4]
SEEN = re.compile(r'^\[2\] seen ([0-9A-F:]{17}) rssi (-\d+) name "TARN beacon" manufacturer ffff ([0-9a-f]{8})'
                  r'( response tx-power 0)?$')
ADV_SCAN_IND, SCAN_REQ, SCAN_RSP = 6, 3, 4
TIFS_US, TOLERANCE_US = 150, 2

failures = []


def check(ok, what, detail=""):
    print(("ok: " if ok else "FAIL: ") + what)
    if not ok:
        print(detail)
        failures.append(what)


def run(pcap):
    result = subprocess.run([sim, "--pcap", str(pcap), "--timeout", "2s", beacon, "+", scanner],
                            capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL)
    return result.returncode, result.stdout


def tshark(*args):
    return subprocess.run(["tshark", *args], capture_output=True, text=True, timeout=120).stdout


if shutil.which("tshark") is None:
    sys.exit("FAIL: no tshark (tools/debian-packages.txt lists it; make deps installs it)")
with tempfile.TemporaryDirectory() as tmp:
    pcap, again = Path(tmp) / "air.pcap", Path(tmp) / "again.pcap"
    status, out = run(pcap)
    lines = out.splitlines()
    started = re.search(r"^\[1\] beacon ([0-9A-F:]{17}) advertising every 100 ms$", out, re.M)
    check(status == 104 and started is not None and "[2] scanner: active scanning" in lines,
          "both boards start", f"status {status}\n{out}")
    reports = [SEEN.match(line) for line in lines if line.startswith("[2] seen")]
    check(bool(reports) and all(reports), "every report is the beacon's, in the scanner's form", out)
    if reports and all(reports) and started:
        counters = [int.from_bytes(bytes.fromhex(m.group(3)), "little") for m in reports]
        check(all(m.group(1) == started.group(1) for m in reports), "the address is the one the beacon printed")
        check(all(m.group(2) == "-50" for m in reports), "at the air's RSSI, -50 dBm", out)
        check(len(counters) >= 15 and counters == list(range(counters[0], counters[0] + len(counters))),
              f"the counter rises by one each advertising event ({len(counters)} reports: "
              f"{counters[0]}..{counters[-1]})", str(counters))
        check(all(m.group(4) for m in reports), "every report has its scan response", out)

    expert = tshark("-r", str(pcap), "-q", "-z", "expert")
    check(not re.search(r"^(Errors|Warns|Warnings) \(", expert, re.M), "tshark finds no error or warning", expert)
    frames = [line.split("\t") for line in
              tshark("-r", str(pcap), "-T", "fields", "-e", "frame.time_relative", "-e",
                     "btle.advertising_header.pdu_type", "-e", "btle.length", "-e", "btle_rf.channel").splitlines()]
    packets = [(float(t) * 1e6, int(kind, 16), int(length), int(channel)) for t, kind, length, channel in frames]
    kinds = [p[1] for p in packets]
    check(bool(packets) and set(kinds) <= {ADV_SCAN_IND, SCAN_REQ, SCAN_RSP},
          f"the capture holds advertisements, scan requests and responses ({len(packets)} packets)", str(kinds))
    check(kinds.count(SCAN_REQ) == kinds.count(SCAN_RSP) == len(reports),
          f"one scan request and one response per report ({kinds.count(SCAN_REQ)}, {kinds.count(SCAN_RSP)})")
    gaps = []
    for before, after in zip(packets, packets[1:]):
        if after[1] in (SCAN_REQ, SCAN_RSP):
            # the packet before ends 80 us + 8 us a payload byte after its start at 1 Mbit
            gaps.append((after[1], after[3] == before[3], after[0] - (before[0] + 80 + 8 * before[2])))
    check(bool(gaps) and all(same and abs(gap - TIFS_US) <= TOLERANCE_US for _, same, gap in gaps),
          "each request and response comes T_IFS after the packet before it, on its channel",
          str([g for g in gaps if not g[1] or abs(g[2] - TIFS_US) > TOLERANCE_US][:5]))
    check(run(again) == (status, out) and again.read_bytes() == pcap.read_bytes(),
          "the same command gives the same run and capture")
sys.exit(1 if failures else 0)
