#!/usr/bin/env python3
"""Compares two snapshot folders of the end-to-end runs (DURAFIT_SNAPSHOT_DIR).

    snapshot_diff.py BEFORE AFTER [--noise OTHER]

Prints each run whose listing, log, transcript or any other file it kept
(HTML and SVG files, the drawn/ twin) differs. The seeds a step
drew from the clock (SYSRANDOM, SYSRANEND) are left out of the comparison;
with --noise, runs that differ between BEFORE and OTHER (two runs of one
build: unseeded fits, timings) are named apart instead of as changes.
"""
import json
import pathlib
import sys


def load(run, name):
    p = run / name
    if not p.exists():
        return None
    text = p.read_bytes()
    if pathlib.PurePath(name).name == "out.json" and text:
        try:
            doc = json.loads(text)
            for st in doc.get("steps", []):
                st.pop("macros", None)
            return json.dumps(doc, sort_keys=True)
        except ValueError:
            return text
    return text


def files(run):
    return {str(p.relative_to(run)) for p in run.rglob("*") if p.is_file()}


def differs(a, b):
    names = sorted(files(a) | files(b))
    return [n for n in names if load(a, n) != load(b, n)]


def main():
    args = sys.argv[1:]
    noise = None
    if "--noise" in args:
        i = args.index("--noise")
        noise = pathlib.Path(args[i + 1])
        del args[i:i + 2]
    before, after = map(pathlib.Path, args)
    names = sorted({p.name for p in before.iterdir()} | {p.name for p in after.iterdir()})
    changed = 0
    for n in names:
        a, b = before / n, after / n
        if not a.exists() or not b.exists():
            print(f"only in {'after' if b.exists() else 'before'}: {n}")
            changed += 1
            continue
        d = differs(a, b)
        if not d:
            continue
        if noise is not None and (noise / n).exists() and differs(a, noise / n):
            print(f"noise: {n}: {' '.join(d)}")
            continue
        print(f"changed: {n}: {' '.join(d)}")
        changed += 1
    print(f"{changed} of {len(names)} runs changed")
    return 1 if changed else 0


if __name__ == "__main__":
    sys.exit(main())
