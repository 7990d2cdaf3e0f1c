#!/usr/bin/env python3
"""Many boards on one air (tests/target/ble_crowd), each beacon's static
random address from its board's seed, each scanner listening 20 ms of every
30 ms with duplicates filtered:
- eight non-connectable beacons and a passive observer: each beacon is
  reported once, alone, and the capture (read by tshark) holds no scan
  request;
- four scannable beacons, each giving its own address in its scan
  response, and an active observer: each beacon is reported once, with the
  scan response of that same beacon.
Usage: check_crowd.py SIM ELF DIR"""
import re
import subprocess
import sys
import tempfile
from pathlib import Path

sim, elf, here = sys.argv[1:4]
failures = []


def scenario(beacons, role, observer, pcap):
    command = [sim, "--pcap", str(pcap)]
    for n in range(1, beacons + 1):
        command += ["--seed", str(n), "--input", f"{here}/{role}.txt", elf, "+"]
    command += ["--input", f"{here}/{observer}.txt", "--until", "crowd: done\n", elf]
    result = subprocess.run(command, capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL)
    if result.returncode != 0:
        failures.append(f"{role}: status {result.returncode}: {result.stderr}")
    out = result.stdout
    addresses = re.findall(r"^\[\d+\] beacon ([0-9A-F:]{17}): 0$", out, re.M)
    seen = re.findall(rf"^\[{beacons + 1}\] seen ([0-9A-F:]{{17}}) name \"crowd\" (.*)$", out, re.M)
    if len(set(addresses)) != beacons:
        failures.append(f"{role}: {len(set(addresses))} distinct beacon addresses, expected {beacons}")
    if sorted(a for a, _ in seen) != sorted(addresses):
        failures.append(f"{role}: the observer saw {sorted(seen)}, the beacons are {sorted(addresses)}")
    summary = f"[{beacons + 1}] observer: {beacons} advertisers, 0 dropped"
    if summary not in out.splitlines():
        failures.append(f"{role}: no line '{summary}'")
    kinds = subprocess.run(["tshark", "-r", str(pcap), "-T", "fields", "-e", "btle.advertising_header.pdu_type"],
                           capture_output=True, text=True, timeout=120).stdout.split()
    if failures:
        print(out)
    return seen, kinds


with tempfile.TemporaryDirectory() as tmp:
    seen, kinds = scenario(8, "beacon", "observer", Path(tmp) / "passive.pcap")
    if any(how != "alone" for _, how in seen) or set(kinds) != {"0x02"}:
        failures.append(f"passive: reports {seen}, packets {sorted(set(kinds))}: only ADV_NONCONN_IND expected")
    seen, kinds = scenario(4, "scannable", "active", Path(tmp) / "active.pcap")
    if any(how != f"response from {addr}" for addr, how in seen):
        failures.append(f"active: a scan response not paired with its advertiser: {seen}")
    if not {"0x03", "0x04"} <= set(kinds):
        failures.append(f"active: no SCAN_REQ and SCAN_RSP in the capture: {sorted(set(kinds))}")
for failure in failures:
    print("FAIL:", failure)
if not failures:
    print("ok: 8 non-connectable beacons each reported once by a passive observer, no request on the air; "
          "4 scannable beacons each reported once with its own scan response by an active observer")
sys.exit(1 if failures else 0)
