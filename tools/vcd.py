"""Reading the simulator's --vcd files: each signal's changes in time order."""


def parse(text):
    """{name: [(time_ps, value), ...]} from a VCD file."""
    ids, changes, time = {}, {}, 0
    for line in text.splitlines():
        words = line.split()
        if words[:1] == ["$var"]:
            ids[words[3]] = words[4]
            changes[words[4]] = []
        elif line.startswith("#"):
            time = int(line[1:])
        elif line[:1] in "01x" and line[1:] in ids:
            changes[ids[line[1:]]].append((time, line[0]))
    return changes
