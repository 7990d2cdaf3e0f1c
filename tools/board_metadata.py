"""A board's metadata (boards/<board>/metadata.txt): "key = value" lines,
'#' comments. Features are a space-separated list."""
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DEFAULT_BOARD = "nrf52dk"


def path(board):
    return ROOT / "boards" / board / "metadata.txt"


def load(board):
    """The board's keys and values; raises ValueError for an unknown board
    or a malformed line."""
    file = path(board)
    if not file.is_file():
        raise ValueError(f"unknown board '{board}': no {file}")
    data = {}
    for number, line in enumerate(file.read_text(encoding="utf-8").splitlines(), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        key, sep, value = line.partition("=")
        if not sep or not key.strip():
            raise ValueError(f"{file}:{number}: not 'key = value'")
        data[key.strip()] = value.strip()
    data["board"] = board
    data["features"] = data.get("features", "").split()
    return data
