#!/usr/bin/env python3
"""Checks that the source tree keeps its layers.

core includes the standard library, compiler intrinsics and the inflater
only; each layer includes only itself and the layers below it; the
operating system's headers appear only in the platform and window backends,
and windows.h never in a header; the app and the tools choose no system; no
product file includes a header from outside the product's sources (the test
libraries' among them). Prints every breach and exits 1 on any.
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
src = root / "src"
include = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)

# The folders a file of each layer may include from ("window/window.h"
# stands for the interface alone, "platform/*.h" for the platform's headers
# without their backends).
allowed = {
    "core": {"core"},
    "platform": {"core", "platform"},
    "window": {"core", "window"},
    "window-backend": {"core", "platform", "window"},
    "bridge": {"core", "window/window.h", "bridge"},
    "app": {"core", "platform/*.h", "window/window.h", "bridge", "app"},
    "main": {"core", "platform", "window", "bridge", "app"},
}
backends = ("window/gtk/", "window/win32/", "window/headless/")
os_folders = ("platform/posix/", "platform/win32/") + backends


def layer(rel):
    if rel.startswith(backends):
        return "window-backend"
    top = rel.split("/", 1)[0]
    return top if top in allowed else None


def permits(rules, target):
    for rule in rules:
        if rule == target:
            return True
        if rule == "platform/*.h" and re.fullmatch(r"platform/[a-z_]+\.h", target):
            return True
        if "/" not in rule and target.startswith(rule + "/"):
            return True
    return False


def plain_header(name):
    # The standard library's headers have no suffix; compiler intrinsics and
    # the inflater's headers are the only others core may use.
    return "." not in name or name.endswith("intrin.h") or name.startswith("isa-l/")


breaches = []
for path in sorted(src.rglob("*")):
    if path.suffix not in (".h", ".cpp"):
        continue
    rel = path.relative_to(src).as_posix()
    kind = layer(rel)
    if kind is None:
        continue
    for quote, name in include.findall(path.read_text(encoding="utf-8")):
        if quote == '"' and "/" in name and name.split("/", 1)[0] in (
            "core", "platform", "window", "bridge", "app"
        ):
            if not permits(allowed[kind], name):
                breaches.append(f"{rel} ({kind}) includes {name}, which its layer may not")
        elif quote == "<":
            if name.lower() == "windows.h" and (path.suffix == ".h" or not rel.startswith(os_folders)
                                                and not rel.startswith("main/")):
                breaches.append(f"{rel}: windows.h outside a backend's .cpp file")
            if (kind == "core" or (kind == "platform" and not rel.startswith(os_folders))) \
                    and not plain_header(name):
                breaches.append(f"{rel}: an OS or third-party header <{name}> in {kind}")

# The product holds no test machinery: every header that a product file
# includes in quotes is one of the product's own sources (or one that the
# build makes from cmake/), never a test library's.
quoted = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
for path in sorted(src.rglob("*")):
    if path.suffix not in (".h", ".cpp"):
        continue
    for name in quoted.findall(path.read_text(encoding="utf-8")):
        if not ((src / name).is_file() or (path.parent / name).is_file()
                or (root / "cmake" / (name + ".in")).is_file()):
            breaches.append(f"{path.relative_to(src).as_posix()} includes {name}, "
                            "which is not a source of the product")

# The choice of system belongs to the platform and window backends (and the
# programs' own files per system): the app and the tools compile unchanged.
system_choice = re.compile(r"^\s*#\s*if(n?def\s+_WIN32|.*defined\s*\(?\s*_WIN32)", re.M)
for folder in (src / "app", root / "tools"):
    for path in sorted(folder.rglob("*")):
        if path.suffix in (".h", ".cpp") and system_choice.search(path.read_text(encoding="utf-8")):
            breaches.append(f"{path.relative_to(root).as_posix()}: chooses the system itself")

for line in breaches:
    print(line)
sys.exit(1 if breaches else 0)
