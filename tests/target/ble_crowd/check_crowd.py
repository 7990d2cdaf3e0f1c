#!/usr/bin/env python3
"""Eight beacons and a passive observer on one air (tests/target/ble_crowd):
each beacon's static random address comes from its board's seed, and the
observer reports each of them once (duplicates filtered), with no scan
request on the air (tshark reads the capture).
Usage: check_crowd.py SIM ELF DIR"""
import re
import subprocess
import sys
import tempfile
from pathlib import Path

sim, elf, here = sys.argv[1:4]
BEACONS = 8

with tempfile.TemporaryDirectory() as tmp:
    pcap = Path(tmp) / "crowd.pcap"
    command = [sim, "--pcap", str(pcap)]
    for n in range(1, BEACONS + 1):
        command += ["--seed", str(n), "--input", f"{here}/beacon.txt", elf, "+"]
    command += ["--input", f"{here}/observer.txt", "--until", "crowd: done\n", elf]
    result = subprocess.run(command, capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL)
    out = result.stdout
    beacons = set(re.findall(r"^\[\d\] beacon ([0-9A-F:]{17}): 0$", out, re.M))
    observer = f"[{BEACONS + 1}] "
    seen = re.findall(rf"^{re.escape(observer)}seen ([0-9A-F:]{{17}}) name \"crowd\" alone$", out, re.M)
    summary = f"{observer}observer: {BEACONS} advertisers, 0 scan requests, 0 dropped"
    kinds = subprocess.run(["tshark", "-r", str(pcap), "-T", "fields", "-e", "btle.advertising_header.pdu_type"],
                           capture_output=True, text=True, timeout=120).stdout.split()
    failures = []
    if result.returncode != 0:
        failures.append(f"status {result.returncode}: {result.stderr}")
    if len(beacons) != BEACONS:
        failures.append(f"{len(beacons)} distinct beacon addresses, expected {BEACONS}")
    if sorted(seen) != sorted(beacons):
        failures.append(f"the observer saw {sorted(seen)}, the beacons are {sorted(beacons)}")
    if summary not in out.splitlines():
        failures.append(f"no line '{summary}'")
    if not kinds or set(kinds) != {"0x02"}:
        failures.append(f"the capture holds other than ADV_NONCONN_IND: {sorted(set(kinds))}")
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        print(out)
        sys.exit(1)
    print(f"ok: {BEACONS} beacons, each seen once by the passive observer; {len(kinds)} packets, none a request")
