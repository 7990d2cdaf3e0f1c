"""The key-value store (USEMODULE += kvstore) on the emulated nRF52832's
flash: a write and a read of a 32-byte value, the mount of a full store
partition, and the power-cut sweep's speed (tests/powercut)."""
import re
import statistics

WRITES = 200   # as bench/apps/kvstore/main.c does
READS = 200


def spans(events, name):
    found, start = [], None
    for e in events:
        if e.kind == "call" and e.args[0] == name:
            start = e.cycle
        elif e.kind == "return" and e.args[0] == name and start is not None:
            found.append(e.cycle - start)
            start = None
    return found


def us(cycles, ctx):
    return cycles * 1e6 / ctx.clock_hz


def sweep_rate(ctx):
    # The sweep's tool emulates the nRF52 DK alone: its workload is built
    # for that board whichever board the run measures.
    workload = ctx.root / "tests" / "powercut" / "workload"
    built = ctx.run(["make", "-C", str(workload), "-j2", "BOARD=nrf52dk"])
    if built.returncode != 0:
        raise SystemExit(f"bench: storage: building the power-cut workload failed:\n{built.stderr}")
    tool = ctx.build / "tests" / "powercut" / "nrf52powercut"
    result = ctx.run([str(tool), "--stride", "10", str(workload / "bin" / "nrf52dk" / "powercut-workload.elf")])
    found = re.search(r"(\d+) of (\d+) cut points in ([\d.]+) s \((\d+) cut points/s\)", result.stdout)
    if result.returncode != 0 or not found:
        raise SystemExit(f"bench: storage: the power-cut sweep failed:\n{result.stdout}{result.stderr}")
    return int(found[1]), int(found[2]), float(found[3]), int(found[4])


def measure(ctx):
    app = ctx.bench / "apps" / "kvstore"
    ctx.build_firmware(app)
    events, _ = ctx.probe(ctx.probe_bin, ctx.elf_of(app),
                          ["--call", "kvstore_write", "--return", "kvstore_write", "--call", "kvstore_read",
                           "--return", "kvstore_read", "--call", "kvstore_mount", "--return", "kvstore_mount"],
                          expect_status=105)
    writes, reads, mounts = spans(events, "kvstore_write")[:WRITES], spans(events, "kvstore_read"), \
        spans(events, "kvstore_mount")
    if len(writes) < WRITES or len(reads) != READS or len(mounts) != 2:
        raise SystemExit(f"bench: storage: {len(writes)} writes, {len(reads)} reads, {len(mounts)} mounts")
    write, write_max = statistics.median_low(writes), max(writes)
    read, mount = statistics.median_low(reads), mounts[-1]
    taken, points, seconds, rate = sweep_rate(ctx)
    rows = [
        ("kvstore_write of a 32-byte value, median", f"{write} cycles ({us(write, ctx):.0f} us)", "report", "-"),
        ("kvstore_write, slowest (a page erased, or a collection)", f"{us(write_max, ctx) / 1000:.1f} ms",
         "report", "-"),
        ("kvstore_read of a 32-byte value, median", f"{read} cycles ({us(read, ctx):.0f} us)", "report", "-"),
        ("kvstore_mount of a full 6-page partition", f"{mount} cycles ({us(mount, ctx) / 1000:.1f} ms)",
         "report", "-"),
        ("power-cut sweep", f"{rate} cut points/s ({taken} of {points} in {seconds:.2f} s)", "report", "-"),
    ]
    return {
        "rows": rows,
        "method": [
            "storage: kvstore_write and kvstore_read call to return (bench/apps/kvstore): 200 writes of 32-byte "
            "values over 8 keys on a fresh partition, then 200 reads; a write's time is mostly the NVMC's, "
            "whose nRF52832 figures were not found (the nRF5340's are used: 43 us a word, 87.5 ms a page)",
            "storage: the mount is the second, once distinct keys have filled the partition",
            "storage: the power-cut sweep is nrf52powercut over every 10th cut point of tests/powercut, 4 runs "
            "at once; a cut point is one run from its snapshot to the cut, and the check boot after it",
        ],
        "results": {"write_cycles": write, "write_max_cycles": write_max, "read_cycles": read,
                    "full_mount_cycles": mount, "sweep_cut_points_per_second": rate},
    }
