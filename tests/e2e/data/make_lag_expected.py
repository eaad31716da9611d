# Lag-effect fixture: subjects observed over periods, and the design columns
# of the lag effects built here from the definition: the indicators of the
# lagged variable's level NLAG periods earlier in the same subject; zeros in
# the first NLAG periods; missing when the subject has no observation then
# (the row is then not usable). With DESIGNROLE=r the rows of role 0 (their
# response missing) form a table of their own, so the other rows do not see
# them as earlier periods. Also the lag design tables of some lag effects:
# one row per subject (in the order of its WITHIN levels; with DESIGNROLE
# the subjects of role 0 after the others), one column per period, holding
# the lagged variable's value in that subject and period, blank or missing
# when there is none. Run with /usr/bin/python3 in this directory; writes
# lag_fixture.csv and lag_design_expected.json.
import csv
import json
import random

random.seed(20261227)
levels = ["a", "b", "c"]
rows = []
for s1 in (1, 2, 3):
    for s2 in (1, 2):
        for t in range(1, 7):
            if random.random() < 0.15 and t not in (1, 6):
                continue  # an absent period of this subject
            g = random.choice(levels)
            r = 0 if random.random() < 0.12 and t > 1 else 1
            rows.append(dict(id1=s1, id2=s2, id=2 * (s1 - 1) + s2, t=t, g=g, r=r))
for d in rows:
    d["y"] = None if d["r"] == 0 else round(random.gauss(0, 1), 6)

def lagged(d, nlag, key, role):
    if d["t"] <= nlag:
        return [0, 0, 0]
    for e in rows:
        if all(e[k] == d[k] for k in key) and e["t"] == d["t"] - nlag and (not role or (e["r"] == 0) == (d["r"] == 0)):
            return [1 if e["g"] == l else 0 for l in levels]
    return None

# y depends on the lag-1 level, with an outlier now and then.
for d in rows:
    if d["y"] is not None:
        v = lagged(d, 1, ("id",), False)
        if v is not None:
            d["y"] += 2 * v[0] - v[2] + (5 if random.random() < 0.08 else 0)

# A character subject whose level order is not the order of id, a numeric
# lagged variable and a period variable whose values are not 1, 2, ...
names = ["pat", "kim", "zed", "al", "max", "cy"]
values = {"a": 2.5, "b": -1.0, "c": 10.0}
for d in rows:
    d["sub"] = names[d["id"] - 1]
    d["gv"] = values[d["g"]]
    d["yr"] = 2018 + d["t"]

header = ["id1", "id2", "id", "t", "g", "r", "y"] + ["a%d" % k for k in (1, 2, 3)] + \
    ["b%d" % k for k in (1, 2, 3)] + ["e%d" % k for k in (1, 2, 3)] + ["sub", "gv", "yr"]
with open("lag_fixture.csv", "w", newline="") as f:
    w = csv.writer(f)
    w.writerow(header)
    for d in rows:
        cells = [d["id1"], d["id2"], d["id"], d["t"], d["g"], d["r"], "" if d["y"] is None else repr(d["y"])]
        for nlag, key, role in ((1, ("id",), False), (2, ("id1", "id2"), False), (1, ("id",), True)):
            v = lagged(d, nlag, key, role)
            cells += ["", "", ""] if v is None else v
        cells += [d["sub"], repr(d["gv"]), d["yr"]]
        w.writerow(cells)


def design(lagged, period, within, role):
    """The rows of the lag design: numbers for a numeric lagged variable
    (missing "."), texts for a character one (blank "")."""
    periods = sorted({d[period] for d in rows})
    numeric = isinstance(rows[0][lagged], float)
    parts = [lambda d: d["r"] != 0, lambda d: d["r"] == 0] if role else [lambda d: True]
    out = []
    for k, part in enumerate(parts):
        mine = [d for d in rows if part(d)]
        for n, key in enumerate(sorted({tuple(d[v] for v in within) for d in mine})):
            cells = []
            for p in periods:
                hit = [d[lagged] for d in mine if tuple(d[v] for v in within) == key and d[period] == p]
                cells.append(hit[0] if hit else ("." if numeric else ""))
            lead = [("-" if n == 0 and k == 1 else ""), 1 - k] if role else []
            out.append(lead + list(key) + cells)
    columns = (["Control", "Role"] if role else []) + list(within) + ["Period%d" % (j + 1) for j in range(len(periods))]
    return {"columns": columns, "periodLabels": [str(p) for p in periods], "rows": out}


cases = [
    ("lag(g / period=t within=id details)", design("g", "t", ["id"], False)),
    ("lag(g / period=t within=(id1 id2) nlag=2 details)", design("g", "t", ["id1", "id2"], False)),
    ("lag(g / period=t within=id designrole=r details)", design("g", "t", ["id"], True)),
    ("lag(gv / period=yr within=sub details)", design("gv", "yr", ["sub"], False)),
]
with open("lag_design_expected.json", "w") as f:
    json.dump([dict(effect=e, **t) for e, t in cases], f, indent=1)
    f.write("\n")
