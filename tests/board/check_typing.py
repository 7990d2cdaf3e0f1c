#!/usr/bin/env python3
"""Typing into the console as a person's terminal sends it, on a
pseudo-terminal: `make run` of examples/echo (line mode) and of
examples/shell (raw mode, the shell echoes and edits: history, Tab
completion, the cursor keys) on the emulated board, and
tarn-term (what `make term` runs) against a pseudo-terminal standing in for
the real board's serial port.
Usage: check_typing.py echo|shell APPDIR | term TARN-TERM"""
import os
import pty
import select
import subprocess
import sys
import time


class Terminal:
    """A process on a pseudo-terminal; collects everything it shows."""

    def __init__(self, command, cwd=None):
        self.master, slave = pty.openpty()
        self.proc = subprocess.Popen(command, cwd=cwd, stdin=slave, stdout=slave, stderr=slave,
                                     start_new_session=True)
        os.close(slave)
        self.shown = b""

    def type(self, keys, pause=0.05):
        for key in keys:
            os.write(self.master, bytes([key]))
            time.sleep(pause)

    def wait_for(self, text, timeout=60):
        end = time.time() + timeout
        while text not in self.shown:
            left = end - time.time()
            if left <= 0 or not select.select([self.master], [], [], left)[0]:
                raise AssertionError(f"never showed {text!r}; showed {self.shown!r}")
            try:
                self.shown += os.read(self.master, 4096)
            except OSError:  # the process ended and closed the terminal
                raise AssertionError(f"ended before showing {text!r}; showed {self.shown!r}")

    def finish(self, timeout=30):
        status = self.proc.wait(timeout)
        os.close(self.master)
        return status


def check_echo(app):
    term = Terminal(["make", "--no-print-directory", "run"], cwd=app)
    term.wait_for(b"Ctrl-A X quits, Ctrl-A H lists the keys")
    term.wait_for(b"echo: type a line\r\n")
    term.type(b"abc\x7fd\r")
    # The keys show once (no echo from the board), then the board's answer.
    term.wait_for(b"abc\b \bd\r\nabd\r\n")
    term.type(b"x\r\n")  # CR LF ends one line, not two
    term.wait_for(b"x\r\nx\r\n")
    term.type(b"\x01q")
    term.wait_for(b"Ctrl-A q is not a console key")
    term.type(b"\x01x")
    status = term.finish()
    assert status == 0, f"status {status}; showed {term.shown!r}"
    assert term.shown.count(b"abd") == 1 and b"x\r\nx\r\n\r\n" not in term.shown, term.shown


def check_shell(app):
    term = Terminal(["make", "--no-print-directory", "run"], cwd=app)
    term.wait_for(b"keys go to the board as typed")
    term.wait_for(b"> ")
    term.type(b"pz\x7fs\r")
    term.wait_for(b"> pz\b \bs\r\npid name")  # echoed once, by the shell
    term.wait_for(b"<- running\r\n> ")
    term.type(b"\x1b[A\r")  # Up brings ps back
    term.wait_for(b"> ps\r\npid name")
    term.type(b"uptime\r")
    term.wait_for(b"up 0:00:")
    # Tab completes the name; Left twice, a key inserted, End, one more.
    term.type(b"ech\twrd\x1b[D\x1b[Do\x1b[F!\r")
    term.wait_for(b"> echo wrd\b\bord\b\brd!\r\nword!\r\n> ")
    # Home, Delete of the stray first key, and Ctrl-E.
    term.type(b"xecho hi\x1b[H\x1b[3~\x05\r")
    term.wait_for(b"\r\nhi\r\n> ")
    term.type(b"\x01x")
    status = term.finish()
    assert status == 0, f"status {status}; showed {term.shown!r}"


def check_term(tool):
    board, port = pty.openpty()  # the board's end and the port tarn-term opens
    term = Terminal([tool, os.ttyname(port)])
    term.wait_for(b"at 115200 8N1: type a line")
    term.type(b"ab\x08c\r")
    term.wait_for(b"ab\b \bc\r\n")
    sent = b""
    while not sent.endswith(b"\n"):
        assert select.select([board], [], [], 10)[0], f"the port got {sent!r}"
        sent += os.read(board, 100)
    assert sent == b"ac\n", sent
    os.write(board, b"from the board\n")
    term.wait_for(b"from the board")
    term.type(b"\x01x")
    status = term.finish()
    assert status == 0, f"status {status}; showed {term.shown!r}"
    os.close(port)
    os.close(board)


if __name__ == "__main__":
    {"echo": check_echo, "shell": check_shell, "term": check_term}[sys.argv[1]](sys.argv[2])
    print("ok")
