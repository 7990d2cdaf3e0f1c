#!/usr/bin/env python3
"""Runs of several emulated boards on one air, each running air_radio and
told its part on the console: one CASE per invocation (see CASES)."""
import argparse
import re
import subprocess
import sys
import tempfile
from pathlib import Path


def run(sim, elf, boards, common=(), stdin=None, timeout=300):
    """boards: one (input text, extra options[, image in place of elf]) per board.
    Returns (status, stdout, stderr)."""
    with tempfile.TemporaryDirectory() as tmp:
        args = [sim, *common]
        for i, (text, extra, *image) in enumerate(boards):
            if i:
                args.append("+")
            if text is not None:
                path = Path(tmp) / f"board{i + 1}.txt"
                path.write_text(text)
                args += ["--input", str(path)]
            args += [*extra, *(image or [elf])]
        p = subprocess.run(args, input=stdin, capture_output=True, text=True, timeout=timeout)
        return p.returncode, p.stdout, p.stderr


def heard(out, board):
    return [l for l in out.splitlines() if l.startswith(f"[{board}] heard")]


def expect(cond, what, out="", err=""):
    if not cond:
        sys.exit(f"FAIL: {what}\n--- stdout\n{out}--- stderr\n{err}")


def two_boards(sim, elf):
    # Board 1 listens (its part piped on standard input), board 2 sends three.
    status, out, err = run(sim, elf, [(None, []), ("tx 3 1 10\n", [])], ["--timeout", "1s"], stdin="rx 100\n")
    expect(status == 104, f"status {status}, not the time limit's 104", out, err)
    lines = [l for l in out.splitlines() if "This is TARN" not in l]
    expect(lines == ["[1] heard from 1 #0 rssi -50", "[1] heard from 1 #1 rssi -50", "[2] sent 3",
                     "[1] heard from 1 #2 rssi -50", "[1] heard 3, 0 with a CRC error, from 1 senders"],
           "the receiver's packets and the sender's count, prefixed by board", out, err)
    expect(out.count("This is TARN") == 2 and out.startswith("[1] main(): This is TARN!"), "both banners", out)
    # The same command, the same run.
    again = run(sim, elf, [(None, []), ("tx 3 1 10\n", [])], ["--timeout", "1s"], stdin="rx 100\n")
    expect(again == (status, out, err), "a second run differs", out + again[1], err + again[2])


def collision(sim, elf):
    # Two senders with the same part send at the same cycles: each packet
    # is heard corrupted.
    status, out, err = run(sim, elf, [("rx 100\n", []), ("tx 3 1 10\n", []), ("tx 3 1 10\n", [])],
                           ["--timeout", "1s"])
    expect("[1] heard 3, 3 with a CRC error, from 0 senders" in out, "three collisions", out, err)


def rssi_per_pair(sim, elf):
    status, out, err = run(sim, elf, [("rx 100\n", ["--air-rssi", "1-2=-80"]), ("tx 1 1 10\n", []),
                                      ("tx 1 2 10\n", ["--air-rssi", "-60"])], ["--timeout", "1s"])
    expect(heard(out, 1)[:2] == ["[1] heard from 1 #0 rssi -80", "[1] heard from 2 #0 rssi -60"],
           "board 2 heard at its pair's RSSI, board 3 at the run's default", out, err)


def loss(sim, elf):
    def counts(seed):
        status, out, err = run(sim, elf, [("rx 400\n", []), ("tx 30 1 10\n", [])],
                               ["--timeout", "1s", "--air-loss", "0.5", "--air-seed", str(seed)])
        m = re.search(r"\[1\] heard (\d+), 0 with a CRC error, from 1 senders", out)
        expect(m, "a count of packets heard", out, err)
        return int(m.group(1)), out
    first, out = counts(1)
    expect(0 < first < 30, f"{first} of 30 heard at a loss of 0.5", out)
    expect(counts(1) == (first, out), "the same seed, other losses")
    expect(counts(2)[1] != out, "another seed, the same losses")


def many_boards(sim, elf):
    # 31 senders 1 ms apart, each twice, 40 ms apart: no two packets overlap.
    boards = [("count 200\n", [])] + [(f"tx 2 {n} 40\n", []) for n in range(1, 32)]
    status, out, err = run(sim, elf, boards, ["--timeout", "1s"])
    expect("[1] heard 62, 0 with a CRC error, from 31 senders" in out, "every packet of 31 senders", out, err)
    for n in range(1, 32):
        expect(f"[{n + 1}] sent 2" in out, f"board {n + 1} sent", out, err)


def until(sim, elf):
    # Board 2's --until ends the run, cleanly, for both.
    status, out, err = run(sim, elf, [("rx 500\n", []), ("tx 2 1 10\n", ["--until", "sent 2"])], ["--timeout", "5s"])
    expect(status == 0 and "[2] the console printed the --until text" in err, f"status {status}", out, err)
    expect("[1] heard 2" not in out, "the run went on after the --until text", out, err)


def identities(sim, elf):
    # Board 1 is the chip a single board is; the others have their own
    # factory address and, unless their section gives a seed, random bytes.
    single = run(sim, elf, [("id\n", [])], ["--timeout", "1s"])[1].splitlines()[-1]
    status, out, err = run(sim, elf, [("id\n", []), ("id\n", []), ("id\n", ["--seed", "0"])], ["--timeout", "1s"])
    ids = [l.split(" ", 1)[1].split() for l in out.splitlines() if " deviceaddr " in l]
    expect(len(ids) == 3 and " ".join(ids[0]) == single, "board 1 as a single board", out + single, err)
    expect(len({i[1] for i in ids}) == 3, "three factory addresses", out, err)
    expect(ids[0][3] != ids[1][3] and ids[0][3] == ids[2][3], "random bytes by seed, board N's N-1 by default", out)


def tshark(path, *options):
    p = subprocess.run(["tshark", "-r", str(path), *options], capture_output=True, text=True, timeout=60)
    expect(p.returncode == 0, f"tshark {options} on {path}: status {p.returncode}", p.stdout, p.stderr)
    return p.stdout


def capture(sim, elf):
    # Three packets from board 2 in the capture, decoded by tshark with no
    # warning, the same bytes on a second run; a CRC byte flipped is flagged;
    # a single board's capture.
    with tempfile.TemporaryDirectory() as tmp:
        pcaps = [Path(tmp) / "a.pcap", Path(tmp) / "b.pcap"]
        for pcap in pcaps:
            status, out, err = run(sim, elf, [("rx 100\n", []), ("tx 3 1 10\n", ["--pcap", str(pcap)])],
                                   ["--timeout", "1s", "--air-rssi", "-62"])
            expect(status == 104 and "[1] heard 3, 0 with a CRC error" in out, "the run", out, err)
        expect(pcaps[0].read_bytes() == pcaps[1].read_bytes(), "two runs, two captures")
        fields = tshark(pcaps[0], "-T", "fields", "-e", "btle_rf.channel", "-e", "btle_rf.signal_dbm", "-e",
                        "btle.advertising_address", "-e", "btle.advertising_header.pdu_type", "-e",
                        "btcommon.eir_ad.entry.data")
        expect(fields.splitlines() == [f"0\t-62\tc0:00:00:00:00:01\t0x02\t0{n}" for n in range(3)],
               "channel 37, RSSI, AdvA, ADV_NONCONN_IND, the counter", fields)
        decoded = tshark(pcaps[0], "-V")
        expect(decoded.splitlines().count("Bluetooth Low Energy Link Layer") == 3, "three packets", decoded)
        expect("Malformed" not in decoded and "Incorrect CRC" not in decoded and "CRC: 0x" in decoded,
               "no warning, every CRC checked", decoded)
        expert = tshark(pcaps[0], "-q", "-z", "expert")
        expect("Warning" not in expert and "Error" not in expert, "no expert warning", expert)
        data = bytearray(pcaps[0].read_bytes())
        data[24 + 16 + int.from_bytes(data[32:36], "little") - 1] ^= 0x01  # the first packet's last CRC byte
        pcaps[1].write_bytes(data)
        flagged = tshark(pcaps[1], "-V")
        expect(flagged.count("[Expert Info (Warning/Checksum): Incorrect CRC]") == 1, "the flipped CRC flagged", flagged)
        # One board captures too, its console as without a capture.
        status, out, err = run(sim, elf, [("tx 2 1 10\n", ["--pcap", str(pcaps[1])])], ["--timeout", "1s"])
        expect(out.endswith("\nsent 2\n"), "the console unprefixed", out, err)
        expect(tshark(pcaps[1]).count("ADV_NONCONN_IND") == 2, "two packets captured")


def live_capture(sim, elf):
    # --pcap - into tshark reading standard input as the run goes; the
    # consoles move to standard error.
    with tempfile.TemporaryDirectory() as tmp:
        for i, text in enumerate(["rx 100\n", "tx 3 1 10\n"]):
            (Path(tmp) / f"{i}.txt").write_text(text)
        sim_run = subprocess.Popen([sim, "--pcap", "-", "--timeout", "1s", "--input", f"{tmp}/0.txt", elf, "+",
                                    "--input", f"{tmp}/1.txt", elf], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        reader = subprocess.run(["tshark", "-l", "-r", "-"], stdin=sim_run.stdout, capture_output=True, text=True,
                                timeout=60)
        sim_run.stdout.close()
        err = sim_run.stderr.read().decode()
        expect(sim_run.wait() == 104, "the run", "", err)
        expect(reader.stdout.count("ADV_NONCONN_IND") == 3, "three packets read live", reader.stdout, reader.stderr)
        expect("[1] heard 3, 0 with a CRC error" in err, "the consoles on standard error", "", err)


def ends(sim, elf, hello):
    # Two boards that end idle; then one whose power is cut while it prints,
    # which turns it off while the other ends idle: the run's status is the cut's.
    status, out, err = run(sim, hello, [(None, []), (None, [])])
    expect(status == 0 and "idle: every board sleeps" in err, f"status {status}", out, err)
    expect(out.splitlines()[2:4] == ["[1] Hello World!", "[2] Hello World!"], "whole lines, by board", out)
    status, out, err = run(sim, hello, [(None, []), (None, ["--power-cut", "5ms"])])
    expect(status == 109 and "[2] power cut at 0.005000 s" in err, f"status {status}", out, err)
    one = [l[4:] for l in out.splitlines() if l.startswith("[1] ")]
    two = [l[4:] for l in out.splitlines() if l.startswith("[2] ")]
    expect(len(one) + len(two) == len(out.splitlines()) and out.endswith("\n"), "whole tagged lines", out, err)
    expect(len(two) < len(one) and two[:-1] == one[:len(two) - 1] and one[len(two) - 1].startswith(two[-1]),
           "board 2's output cut short, its last line ended", out, err)


def failing_board(sim, elf, faults):
    # A board that faults ends the run with its status while the other
    # listens; its registers and the explanation come with its tag alone.
    script = str(Path(faults).parents[2] / "input" / "bad_load.txt")
    for extra, status_wanted, reason in [([], 101, "[2] breakpoint: BKPT #0x01"), (["--on-bkpt", "fault"], 102,
                                                                                   "[2] lockup")]:
        status, out, err = run(sim, faults, [(None, []), (None, ["--input", script, *extra])], ["--timeout", "2s"])
        expect(status == status_wanted and f"nrf52sim: {reason}" in err, f"status {status}", out, err)
    status, out, err = run(sim, elf, [("rx 1000\n", []), (None, ["--input", script], faults)], ["--timeout", "2s"])
    expect(status == 101 and "[1] heard" not in out, "the fault ended the run", out, err)
    expect("[2] R0  " in err and "[1] R0" not in err and "[2]   BusFault: precise data bus error" in err,
           "board 2's registers and explanation, tagged", out, err)


def refusals(sim, elf):
    for common, boards, message in [
        (["--gdb", "0"], [("", []), ("", [])], "--gdb serves one board"),
        ([], [("", ["--timeout", "1s"]), ("", ["--timeout", "2s"])], "--timeout is given for boards 1 and 2"),
        ([], [("", ["--air-rssi", "1-3=-70"]), ("", [])], "not two boards of this run"),
        ([], [("", ["--air-rssi", "-200"]), ("", [])], "is not DBM or A-B=DBM"),
        ([], [("", ["--air-loss", "0.1"])], "the air is between several boards"),
        (["--pcap", "/nonexistent-directory/air.pcap"], [("", []), ("", [])], "--pcap: cannot write"),
        (["--pcap", "x.pcap", "--gdb", "0"], [("", [])], "--gdb cannot be used with --pcap"),
    ]:
        status, out, err = run(sim, elf, boards, common, timeout=30)  # a run not refused would go on for good
        expect(status == 107 and message in err, f"{common} {boards}: status {status}, no '{message}'", out, err)
    p = subprocess.run([sim, elf, "+"], capture_output=True, text=True)
    expect(p.returncode == 107 and "board 2 has no image" in p.stderr, "a section without an image", p.stdout,
           p.stderr)


CASES = {f.__name__: f for f in (two_boards, collision, rssi_per_pair, loss, many_boards, until, identities, capture,
                                  live_capture, ends, failing_board, refusals)}

if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--elf", required=True)
    parser.add_argument("--hello", help="hello-world's image, for the ends case")
    parser.add_argument("--faults", help="tests/target/faults's image, for the failing_board case")
    parser.add_argument("case", choices=CASES)
    a = parser.parse_args()
    CASES[a.case](a.sim, a.elf, *{"ends": [a.hello], "failing_board": [a.faults]}.get(a.case, []))
    print(f"{a.case}: ok")
