#!/usr/bin/env python3
"""The bus examples as a user runs them: examples/nor twice with one flash
file (the second run finds the first one's record), and examples/sensor's
temp following an input script's @temperature and @humidity steps.
Usage: check_bus_examples.py SIM NOR_ELF SENSOR_ELF"""
import os
import subprocess
import sys
import tempfile

sim, nor, sensor = sys.argv[1:4]
failed = []
with tempfile.TemporaryDirectory() as tmp:
    spi = ["--spi", f"P0.22=w25q16,file={os.path.join(tmp, 'nor.bin')}"]
    for n, kept in ((1, "sector 0: no record yet\n"), (2, "sector 0: record of run 1 kept\n")):
        run = subprocess.run([sim, *spi, nor], input="", capture_output=True, text=True, timeout=60)
        if run.returncode != 105 or kept not in run.stdout:
            failed.append(f"nor run {n}: status {run.returncode}\n{run.stdout}{run.stderr}")
    script = os.path.join(tmp, "sensor.script")
    with open(script, "w") as f:
        f.write("500 temp\\n\n100 @temperature -5.25\n0 @humidity 99.5\n0 temp\\n\n")
    run = subprocess.run([sim, "--i2c", "0x44=sht31", "--temperature", "21", "--humidity", "30", "--input-script",
                          script, "--until", "humidity 99.50 %RH", sensor], capture_output=True, text=True, timeout=60)
    expected = "temperature 21.00 C, humidity 30.00 %RH\n", "temperature -5.25 C, humidity 99.50 %RH"
    if run.returncode != 0 or any(text not in run.stdout for text in expected):
        failed.append(f"sensor: status {run.returncode}\n{run.stdout}{run.stderr}")
for failure in failed:
    print("FAIL:", failure)
sys.exit(1 if failed else 0)
