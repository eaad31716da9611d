#!/usr/bin/env python3
"""Builds the statement grammar tables from a grammar source.

The source has three sections:

  %terminal NAME DELETE INSERT   value-class terminals 1.., in token order
  %words DELETE INSERT           then the words, quoted, in byte order, up to %end
  %endmarker "$$$" DELETE INSERT the last terminal
  %rules                         rules up to the end of the file

A rule is `name : alt | alt ... ;`. An alternative is a sequence of
nonterminals (lower-case names), value-class terminals (their upper-case
names), words ("quoted") and actions `{opcode arg ...}`; `%empty` is the
explicitly empty alternative. `#` starts a comment. The first rule's left
side is the start symbol.

The parse table is LL(1), packed by row displacement with the left-side
check. The one conflict tolerated is a nonterminal with an explicitly empty
rule and another nullable rule, both selected by FOLLOW: the empty rule wins.
Any other conflict is an error.
"""
import argparse
import os
import re
import sys

MAX_COST = 127
MAX_CHEAP_LEN = 8
CONST63 = 63


class GrammarError(Exception):
    pass


# ---- reading ------------------------------------------------------------------

TOKEN_RE = re.compile(r'\s+|#[^\n]*|"(?:[^"\\]|\\.)*"|\{[^}]*\}|[|;:]|-?[0-9]+|%?[A-Za-z_$][A-Za-z0-9_$]*|\S')


def tokenize(text):
    line = 1
    pos = 0
    out = []
    while pos < len(text):
        m = TOKEN_RE.match(text, pos)
        tok = m.group(0)
        if not tok.isspace() and not tok.startswith('#'):
            out.append((tok, line))
        line += tok.count('\n')
        pos = m.end()
    return out


def unquote(tok):
    return tok[1:-1].replace('\\"', '"').replace('\\\\', '\\')


class Grammar:
    """Terminals 1..T (names, deletion and insertion costs), nonterminals in
    order of first definition, rules in source order. A body element is
    ('t', token), ('n', nonterminal index) or ('a', (opcode, args))."""

    def __init__(self):
        self.term_names = []   # token t at t-1
        self.del_cost = []
        self.ins_cost = []
        self.word_count = 0
        self.class_count = 0
        self.term_index = {}   # name -> token
        self.nonterms = []     # names
        self.rules = []        # (lhs index, body list, explicitly empty, line)

    @property
    def nterm(self):
        return len(self.term_names)


def parse_grammar(text):
    g = Grammar()
    toks = tokenize(text)
    i = 0
    n = len(toks)

    def need_int(j):
        tok, line = toks[j]
        try:
            return int(tok)
        except ValueError:
            raise GrammarError(f'line {line}: integer expected, found {tok}')

    # declarations
    seen_words = False
    while i < n and toks[i][0] != '%rules':
        tok, line = toks[i]
        if tok == '%terminal':
            if seen_words:
                raise GrammarError(f'line {line}: value-class terminals must precede the words')
            name = toks[i + 1][0]
            g.term_names.append(name)
            g.del_cost.append(need_int(i + 2))
            g.ins_cost.append(need_int(i + 3))
            g.class_count += 1
            i += 4
        elif tok == '%words':
            seen_words = True
            dc, ic = need_int(i + 1), need_int(i + 2)
            i += 3
            prev = None
            while toks[i][0] != '%end':
                w, wl = toks[i]
                if not w.startswith('"'):
                    raise GrammarError(f'line {wl}: quoted word expected, found {w}')
                w = unquote(w)
                if prev is not None and w.encode('latin-1') <= prev.encode('latin-1'):
                    raise GrammarError(f'line {wl}: word "{w}" is not in byte order after "{prev}"')
                prev = w
                g.term_names.append(w)
                g.del_cost.append(dc)
                g.ins_cost.append(ic)
                g.word_count += 1
                i += 1
            i += 1
        elif tok == '%endmarker':
            g.term_names.append(unquote(toks[i + 1][0]))
            g.del_cost.append(need_int(i + 2))
            g.ins_cost.append(need_int(i + 3))
            i += 4
        else:
            raise GrammarError(f'line {line}: unexpected {tok}')
    if i >= n:
        raise GrammarError('no %rules section')
    i += 1
    for t, name in enumerate(g.term_names, 1):
        if name in g.term_index:
            raise GrammarError(f'terminal "{name}" declared twice')
        g.term_index[name] = t

    # rules
    nt_index = {}
    raw = []  # (lhs name, [alternatives of raw symbols], line)
    while i < n:
        name, line = toks[i]
        if not re.fullmatch(r'[a-z][a-z0-9_]*', name):
            raise GrammarError(f'line {line}: rule name expected, found {name}')
        if i + 1 >= n or toks[i + 1][0] != ':':
            raise GrammarError(f'line {line}: ":" expected after {name}')
        i += 2
        alts = [[]]
        while True:
            if i >= n:
                raise GrammarError(f'line {line}: rule {name} is not ended by ";"')
            tok, tl = toks[i]
            i += 1
            if tok == ';':
                break
            if tok == '|':
                alts.append([])
            else:
                alts[-1].append((tok, tl))
        if name not in nt_index:
            nt_index[name] = len(g.nonterms)
            g.nonterms.append(name)
        raw.append((name, alts, line))

    for name, alts, line in raw:
        for alt in alts:
            body = []
            explicit_empty = False
            for tok, tl in alt:
                if tok == '%empty':
                    explicit_empty = True
                elif tok.startswith('"'):
                    w = unquote(tok)
                    if w not in g.term_index:
                        raise GrammarError(f'line {tl}: "{w}" is not a terminal')
                    body.append(('t', g.term_index[w]))
                elif tok.startswith('{'):
                    parts = tok[1:-1].split()
                    if not parts:
                        raise GrammarError(f'line {tl}: empty action')
                    try:
                        vals = tuple(int(p) for p in parts)
                    except ValueError:
                        raise GrammarError(f'line {tl}: bad action {tok}')
                    body.append(('a', (vals[0], vals[1:])))
                elif re.fullmatch(r'[a-z][a-z0-9_]*', tok):
                    if tok not in nt_index:
                        raise GrammarError(f'line {tl}: nonterminal {tok} has no rule')
                    body.append(('n', nt_index[tok]))
                elif tok in g.term_index:
                    body.append(('t', g.term_index[tok]))
                else:
                    raise GrammarError(f'line {tl}: unknown symbol {tok}')
            if explicit_empty and body:
                raise GrammarError(f'line {line}: %empty must stand alone in {name}')
            if not explicit_empty and not alt:
                raise GrammarError(f'line {line}: empty alternative of {name}: write %empty')
            g.rules.append((nt_index[name], body, explicit_empty, line))
    if not g.rules:
        raise GrammarError('no rules')
    return g


# ---- analysis -------------------------------------------------------------------

def symbols_of(body):
    return [s for s in body if s[0] != 'a']


def nullable_first_follow(g):
    """Nullability, FIRST and FOLLOW per nonterminal index."""
    N = len(g.nonterms)
    nullable = [False] * N
    first = [set() for _ in range(N)]
    changed = True
    while changed:
        changed = False
        for lhs, body, _, _ in g.rules:
            syms = symbols_of(body)
            all_null = True
            for kind, v in syms:
                if kind == 't':
                    if v not in first[lhs]:
                        first[lhs].add(v)
                        changed = True
                    all_null = False
                    break
                new = first[v] - first[lhs]
                if new:
                    first[lhs] |= new
                    changed = True
                if not nullable[v]:
                    all_null = False
                    break
            if all_null and not nullable[lhs]:
                nullable[lhs] = True
                changed = True
    follow = [set() for _ in range(N)]
    changed = True
    while changed:
        changed = False
        for lhs, body, _, _ in g.rules:
            syms = symbols_of(body)
            for j, (kind, v) in enumerate(syms):
                if kind != 'n':
                    continue
                rest_null = True
                add = set()
                for k2, v2 in syms[j + 1:]:
                    if k2 == 't':
                        add.add(v2)
                        rest_null = False
                        break
                    add |= first[v2]
                    if not nullable[v2]:
                        rest_null = False
                        break
                if rest_null:
                    add |= follow[lhs]
                if add - follow[v]:
                    follow[v] |= add
                    changed = True
    return nullable, first, follow


def body_first(body, nullable, first):
    out = set()
    for kind, v in symbols_of(body):
        if kind == 't':
            out.add(v)
            return out, False
        out |= first[v]
        if not nullable[v]:
            return out, False
    return out, True


def check_reachable(g):
    N = len(g.nonterms)
    reach = [False] * N
    reach[0] = True
    stack = [0]
    by_lhs = [[] for _ in range(N)]
    for lhs, body, _, _ in g.rules:
        by_lhs[lhs].append(body)
    while stack:
        a = stack.pop()
        for body in by_lhs[a]:
            for kind, v in body:
                if kind == 'n' and not reach[v]:
                    reach[v] = True
                    stack.append(v)
    unreached = [g.nonterms[a] for a in range(N) if not reach[a]]
    if unreached:
        raise GrammarError('nonterminals not reachable from the start symbol: ' + ', '.join(unreached))


def ll1_rows(g, nullable, first, follow):
    """Row n: {token: entry}, entry +(r+1) by FIRST, -(r+1) by FOLLOW."""
    N = len(g.nonterms)
    cands = [dict() for _ in range(N)]  # token -> list of (rule, by_first)
    for r, (lhs, body, _, _) in enumerate(g.rules):
        fs, nul = body_first(body, nullable, first)
        for t in fs:
            cands[lhs].setdefault(t, []).append((r, True))
        if nul:
            for t in follow[lhs]:
                if t not in fs:
                    cands[lhs].setdefault(t, []).append((r, False))
    rows = []
    errors = []
    for a in range(N):
        row = {}
        for t, cs in sorted(cands[a].items()):
            if len(cs) == 1:
                r, by_first = cs[0]
            else:
                empties = [r for r, bf in cs if not bf and g.rules[r][2]]
                if all(not bf for _, bf in cs) and len(empties) == 1:
                    r, by_first = empties[0], False
                else:
                    desc = '; '.join(f'rule at line {g.rules[r][3]} by {"FIRST" if bf else "FOLLOW"}'
                                     for r, bf in cs)
                    errors.append(f'LL(1) conflict in {g.nonterms[a]} on "{g.term_names[t - 1]}": {desc}')
                    continue
            row[t] = (r + 1) if by_first else -(r + 1)
        rows.append(row)
    if errors:
        raise GrammarError('\n'.join(errors))
    return rows


def pack_rows(rows):
    """First-fit row displacement: each row at the lowest displacement whose
    cells are all free. Returns (table, bases)."""
    table = []
    bases = []
    for row in rows:
        if not row:
            bases.append(0)
            continue
        toks = sorted(row)
        d = -toks[0]
        while True:
            if all(d + t >= len(table) or table[d + t] == 0 for t in toks):
                break
            d += 1
        top = d + toks[-1]
        if top >= len(table):
            table.extend([0] * (top + 1 - len(table)))
        for t in toks:
            table[d + t] = row[t]
        bases.append(d)
    return table, bases


def cheapest_strings(g, nullable):
    """Per nonterminal: (cost, tokens) of its cheapest terminal string of at
    most MAX_CHEAP_LEN tokens, by fixed-point iteration over the insertion
    costs. A cheaper string wins; at equal cost, a shorter one."""
    N = len(g.nonterms)
    best = [None] * N
    for a in range(N):
        if nullable[a]:
            best[a] = (0, ())
    changed = True
    while changed:
        changed = False
        for lhs, body, _, _ in g.rules:
            cost = 0
            toks = ()
            ok = True
            for kind, v in symbols_of(body):
                if kind == 't':
                    cost += g.ins_cost[v - 1]
                    toks += (v,)
                else:
                    if best[v] is None:
                        ok = False
                        break
                    cost += best[v][0]
                    toks += best[v][1]
                if len(toks) > MAX_CHEAP_LEN:
                    ok = False
                    break
            if not ok:
                continue
            cur = best[lhs]
            if cur is None or cost < cur[0] or (cost == cur[0] and len(toks) < len(cur[1])):
                best[lhs] = (cost, toks)
                changed = True
    missing = [g.nonterms[a] for a in range(N) if best[a] is None]
    if missing:
        raise GrammarError(f'no terminal string of at most {MAX_CHEAP_LEN} tokens for: ' + ', '.join(missing))
    return best


# ---- tables -------------------------------------------------------------------------

class Tables:
    pass


def build_tables(g):
    N = len(g.nonterms)
    T = g.nterm
    check_reachable(g)
    nullable, first, follow = nullable_first_follow(g)
    rows = ll1_rows(g, nullable, first, follow)
    table4, bases = pack_rows(rows)
    best = cheapest_strings(g, nullable)

    tb = Tables()
    tb.nullable, tb.first, tb.follow, tb.rows = nullable, first, follow, rows

    # actions, numbered by first appearance; identical argument lists shared
    actions = []
    action_no = {}
    for _, body, _, _ in g.rules:
        for kind, v in body:
            if kind == 'a' and v not in action_no:
                actions.append(v)
                action_no[v] = len(actions)
    t6, t7, t8 = [], [], []
    arg_index = {}
    for op, args in actions:
        t6.append(op)
        if not args:
            t7.append(-1)
            continue
        if args not in arg_index:
            arg_index[args] = len(t8)
            t8.append(len(args))
            t8.extend(args)
        t7.append(arg_index[args])

    def sym(s):
        kind, v = s
        if kind == 't':
            return v
        if kind == 'n':
            return T + 1 + v
        return -action_no[v]

    t1, t2, t3 = [], [], []
    for lhs, body, _, _ in g.rules:
        t2.append(len(t1))
        t3.append(lhs)
        t1.append(len(body))
        t1.extend(sym(s) for s in reversed(body))

    t9, t10 = [], []
    for name in g.term_names:
        b = name.encode('latin-1')
        if len(b) > 255:
            raise GrammarError(f'terminal name too long: {name}')
        t10.append(len(t9))
        t9.append(len(b))
        t9.extend(b)
    t11 = list(range(1, T + 1))
    t12 = [min(c, MAX_COST) for c in g.del_cost]

    t15 = [0]
    str_index = {(): 0}
    t14 = []
    for a in range(N):
        s = best[a][1]
        if s not in str_index:
            str_index[s] = len(t15)
            t15.append(len(s))
            t15.extend(s)
        t14.append(str_index[s])
    t13 = [min(c, MAX_COST) for c in g.ins_cost]
    t13 += [min(best[a][0], MAX_COST) for a in range(N)]
    t13[T] = MAX_COST  # the start symbol

    tb.t = [t1, t2, t3, table4, bases, t6, t7, t8, t9, t10, t11, t12, t13, t14, t15]
    tb.actions = actions
    tb.best = best
    tb.nrules = len(g.rules)
    tb.nnonterms = N
    tb.nterms = T
    for limit, what, vals in ((32767, 'table 4', table4), (32767, 'table 1', t1)):
        if len(vals) > 65535 or any(abs(x) > limit for x in vals):
            raise GrammarError(f'{what} exceeds 16 bits')
    return tb


# ---- output ----------------------------------------------------------------------------

TABLE_DECLS = [
    ('int16_t', 'kRuleBodies'),
    ('uint16_t', 'kRuleStarts'),
    ('uint16_t', 'kRuleLeft'),
    ('int16_t', 'kParseTable'),
    ('int16_t', 'kRowBase'),
    ('uint16_t', 'kActionOpcode'),
    ('int16_t', 'kActionArgIndex'),
    ('int16_t', 'kActionArgs'),
    ('uint8_t', 'kTermNames'),
    ('uint16_t', 'kTermNameOffset'),
    ('uint16_t', 'kTermToken'),
    ('uint8_t', 'kDeleteCost'),
    ('uint8_t', 'kInsertCost'),
    ('uint16_t', 'kCheapIndex'),
    ('uint16_t', 'kCheapStrings'),
]

COUNT_NAMES = ['kRuleBodyWords', 'kRuleCount', 'kRuleCount', 'kParseEntryCount', 'kNonterminalCount',
               'kActionCount', 'kActionCount', 'kActionArgWords', 'kTermNameBytes', 'kTerminalCount',
               'kTerminalCount', 'kTerminalCount', 'kSymbolCount', 'kNonterminalCount', 'kCheapWords']


def c_array(ctype, name, vals, per_line=16):
    lines = []
    for j in range(0, len(vals), per_line):
        lines.append('  ' + ', '.join(str(v) for v in vals[j:j + per_line]) + ',')
    return f'const {ctype} {name}[] = {{\n' + '\n'.join(lines) + '\n};\n'


def c_string(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


def emit(g, tb, ns, header_name):
    counts = {
        'kTerminalCount': tb.nterms,
        'kNonterminalCount': tb.nnonterms,
        'kSymbolCount': tb.nterms + tb.nnonterms,
        'kRuleCount': tb.nrules,
        'kRuleBodyWords': len(tb.t[0]),
        'kParseEntryCount': len(tb.t[3]),
        'kActionCount': len(tb.t[5]),
        'kActionArgWords': len(tb.t[7]),
        'kTermNameBytes': len(tb.t[8]),
        'kCheapWords': len(tb.t[14]),
        'kValueClassCount': g.class_count,
        'kWordCount': g.word_count,
        'kStartSymbol': tb.nterms + 1,
        'kMaxCost': MAX_COST,
        'kConst63': CONST63,
    }
    h = ['// Generated by tools/stmtgen.py from the statement grammar source. Do not edit.',
         '#pragma once', '#include <cstdint>', '', f'namespace {ns} {{', '']
    for k, v in counts.items():
        h.append(f'inline constexpr int {k} = {v};')
    h.append('')
    for (ctype, name), cnt in zip(TABLE_DECLS, COUNT_NAMES):
        h.append(f'extern const {ctype} {name}[{cnt}];')
    h.append('// Names of the nonterminals by index, for diagnostics.')
    h.append('extern const char* const kNonterminalNames[kNonterminalCount];')
    h.append('')
    h.append(f'}}  // namespace {ns}')
    h.append('')

    c = ['// Generated by tools/stmtgen.py from the statement grammar source. Do not edit.',
         f'#include "{header_name}"', '', f'namespace {ns} {{', '']
    for (ctype, name), vals in zip(TABLE_DECLS, tb.t):
        c.append(c_array(ctype, name, vals))
    c.append('const char* const kNonterminalNames[] = {')
    for name in g.nonterms:
        c.append(f'  {c_string(name)},')
    c.append('};')
    c.append('')
    c.append(f'}}  // namespace {ns}')
    c.append('')
    return '\n'.join(h), '\n'.join(c)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('grammar')
    ap.add_argument('--header', required=True)
    ap.add_argument('--source', required=True)
    ap.add_argument('--namespace', default='stmtgram')
    args = ap.parse_args(argv)
    try:
        with open(args.grammar, encoding='latin-1') as f:
            g = parse_grammar(f.read())
        tb = build_tables(g)
    except GrammarError as e:
        print(f'{args.grammar}: error: {e}', file=sys.stderr)
        return 1
    h, c = emit(g, tb, args.namespace, os.path.basename(args.header))
    for path, text in ((args.header, h), (args.source, c)):
        old = None
        if os.path.exists(path):
            with open(path) as f:
                old = f.read()
        if old != text:
            with open(path, 'w') as f:
                f.write(text)
    return 0


if __name__ == '__main__':
    sys.exit(main())
