"""The ADC driver: the cycles of one conversion, a scan of four inputs and
a calibration, from the call to its return."""
import re


def measure(ctx):
    app = ctx.bench / "apps" / "adc-convert"
    ctx.build_firmware(app)
    result = ctx.run([str(ctx.sim), "--timeout", "1s", str(ctx.elf_of(app))])
    found = re.search(r"bench-adc: single (\d+) cycles, scan of 4 (\d+) cycles, calibration (\d+) cycles",
                      result.stdout)
    if result.returncode != 0 or not found:
        raise SystemExit(f"bench: adc: no figures:\n{result.stdout}{result.stderr}")
    single, scan, calibrate = map(int, found.groups())
    us = lambda cycles: f"{cycles} cycles ({cycles * 1e6 / ctx.clock_hz:.1f} us)"  # noqa: E731
    return {
        "rows": [
            ("ADC conversion of one input, adc_read_mv", us(single), "report", "-"),
            ("ADC scan of four inputs, adc_scan_mv", us(scan), "report", "-"),
            ("ADC offset calibration, adc_calibrate", us(calibrate), "report", "-"),
        ],
        "method": [
            "adc: bench/apps/adc-convert times each call with the cycle counter, the second of two; a channel "
            "takes its 10 us acquisition and the model's 2 us conversion, the calibration the model's 100 us "
            "(neither the conversion's nor the calibration's time is in the research notes: both are the "
            "model's choices, so these figures are the driver's overhead on them)",
        ],
        "results": {"adc_single_cycles": single, "adc_scan4_cycles": scan, "adc_calibrate_cycles": calibrate},
    }
