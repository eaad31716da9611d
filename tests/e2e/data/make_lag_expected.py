# Lag-effect fixture: subjects observed over periods, and the design columns
# of the lag effects built here from the definition: the indicators of the
# lagged variable's level NLAG periods earlier in the same subject; zeros in
# the first NLAG periods; missing when the subject has no observation then
# (the row is then not usable). With DESIGNROLE=r the rows of role 0 (their
# response missing) form a table of their own, so the other rows do not see
# them as earlier periods. Run with /usr/bin/python3 in this directory;
# writes lag_fixture.csv.
import csv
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

header = ["id1", "id2", "id", "t", "g", "r", "y"] + ["a%d" % k for k in (1, 2, 3)] + \
    ["b%d" % k for k in (1, 2, 3)] + ["e%d" % k for k in (1, 2, 3)]
with open("lag_fixture.csv", "w", newline="") as f:
    w = csv.writer(f)
    w.writerow(header)
    for d in rows:
        cells = [d["id1"], d["id2"], d["id"], d["t"], d["g"], d["r"], "" if d["y"] is None else repr(d["y"])]
        for nlag, key, role in ((1, ("id",), False), (2, ("id1", "id2"), False), (1, ("id",), True)):
            v = lagged(d, nlag, key, role)
            cells += ["", "", ""] if v is None else v
        w.writerow(cells)
