"""Buses: bytes per second and the CPU's busy share for a 256-byte SPI NOR
read at 8 MHz and an I2C register read at 400 kHz, with the devices
attached on the emulated board."""
import re

DEVICES = ["--i2c", "0x44=sht31", "--spi", "P0.22=w25q16"]


def measure(ctx):
    app = ctx.bench / "apps" / "buses"
    ctx.build_firmware(app)
    result = ctx.run([str(ctx.sim), "--timeout", "2s", *DEVICES, str(ctx.elf_of(app))])
    found = {m.group(1): tuple(map(int, m.group(2, 3, 4, 5)))
             for m in re.finditer(r"bench-buses: ([a-z0-9 ]+): (\d+) bytes in (\d+) cycles, (\d+) asleep, result (-?\d+)",
                                  result.stdout)}
    if set(found) != {"spi read", "i2c register read"} or any(f[3] != 0 for f in found.values()):
        raise SystemExit(f"bench: buses: no figures:\n{result.stdout}{result.stderr}")
    rows, results = [], {}
    for name, key, label in (("spi read", "spi_read_256", "256-byte SPI read at 8 MHz"),
                             ("i2c register read", "i2c_register_read", "I2C register read at 400 kHz")):
        size, total, asleep, _ = found[name]
        rate = size * ctx.clock_hz / total
        busy = 100.0 * (total - asleep) / total
        rows.append((f"{label}: throughput", f"{rate:,.0f} B/s", "report", "-"))
        rows.append((f"{label}: CPU busy", f"{busy:.1f} %", "report", "-"))
        results[key] = {"bytes": size, "cycles": total, "asleep_cycles": asleep,
                        "bytes_per_second": round(rate), "busy_percent": round(busy, 2)}
    return {
        "rows": rows,
        "method": [
            "buses: bench/apps/buses times, with the cycle counter, a fast-read command and 256 data bytes from "
            "the W25Q16 on SPIM2 at 8 MHz (--spi P0.22=w25q16) and, on TWIM0 at 400 kHz (390.6 kHz), a 2-byte "
            "register number then 3 bytes back after a repeated START from the SHT31 (--i2c 0x44=sht31); "
            "throughput counts the data bytes only, and the cycles the idle thread spends in lpm_arch_set count "
            "as not busy",
        ],
        "results": results,
    }
