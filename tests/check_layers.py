#!/usr/bin/env python3
"""Fails when an include runs upwards: every folder of src/ has a rank, and a
file may include only from its own folder or from a folder of lower rank."""
import pathlib
import re
import sys

# Top to bottom. Folders on one line share a rank and do not include each other.
LAYERS = [
    ["app"],
    ["gui/main", "cli"],
    ["gui/about", "gui/editor", "gui/log", "gui/restore", "gui/runtime", "gui/settings",
     "cli/commands"],
    ["gui/widgets", "cli/terminal"],
    ["core/schedule"],
    ["core/alerts", "core/engines/copy", "core/engines/restore"],
    ["core/engines/zip"],
    ["core/engines/sources"],
    ["core/engines/destinations"],
    ["core/log"],
    ["core/jobs", "core/settings", "core/feedback"],
    ["core/ini"],
    ["core/platform"],
    ["core/text"],
]
RANK = {folder: len(LAYERS) - i for i, row in enumerate(LAYERS) for folder in row}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def main(src: pathlib.Path) -> int:
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        folder = path.parent.relative_to(src).as_posix()
        if folder not in RANK:
            faults.append(f"{path}: folder {folder} has no place in the layers")
            continue
        for target in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if not (src / target).exists():
                continue  # generated or external
            to = pathlib.PurePosixPath(target).parent.as_posix()
            if to != folder and RANK.get(to, 0) >= RANK[folder]:
                faults.append(f"{path}: includes {target}, which is not below {folder}")
    print("\n".join(faults) or "every include runs downwards")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1])))
