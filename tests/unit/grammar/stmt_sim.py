"""A small table-driven reader of statements over the generated tables, for
tests of the grammar itself: it scans a statement, drives the packed LL(1)
table with the left-side check, and applies the node-building actions to
plain Python nodes. Variable lists are kept as the names written (no data
set), model effects as the names their opcode-16 actions precede.
"""
import re

NAMEX, QS, INT, NBR, COMPOUND, FMT, VLITERAL, ENDJB = 2, 3, 4, 5, 6, 7, 12, 1


class SyntaxErr(Exception):
    pass


class RangeErr(Exception):
    pass


class Token:
    def __init__(self, kind, text, value=None):
        self.kind, self.text, self.value = kind, text, value

    def __repr__(self):
        return f'Token({self.kind}, {self.text!r})'


class Node:
    def __init__(self, name, nslots):
        self.name = name
        self.flags = set()
        self.nslots = nslots
        self.slots = {}


class Reader:
    def __init__(self, g, tb):
        self.g, self.tb = g, tb
        self.T = g.nterm
        self.first_word = g.class_count + 1
        self.last_word = g.class_count + g.word_count
        self.words = {g.term_names[t - 1]: t for t in range(self.first_word, self.last_word + 1)}
        ops = [w for w in self.words if not re.match(r'[A-Za-z_$%]', w)]
        self.ops = sorted(ops, key=len, reverse=True)

    # ---- scanning ----
    def scan(self, text):
        toks = []
        i = 0
        while i < len(text):
            c = text[i]
            if c.isspace():
                i += 1
                continue
            prev = toks[-1].text if toks else ''
            m = re.match(r"'([^']*)'([nN]?)|\"([^\"]*)\"([nN]?)", text[i:])
            if m:
                body = m.group(1) if m.group(1) is not None else m.group(3)
                lit = m.group(2) or m.group(4)
                toks.append(Token(VLITERAL if lit else QS, body))
                i += m.end()
                continue
            m = re.match(r'-?(\d+\.?\d*([eE][-+]?\d+)?|\.\d+)', text[i:])
            if m and (c != '-' or prev in ('=', '(', ',')):
                s = m.group(0)
                kind = INT if re.fullmatch(r'-?\d+', s) else NBR
                toks.append(Token(kind, s, float(s)))
                i += m.end()
                continue
            m = re.match(r'[A-Za-z_$][A-Za-z0-9_$]*', text[i:])
            if m:
                name = m.group(0)
                j = i + m.end()
                m2 = re.match(r'\.([A-Za-z_][A-Za-z0-9_]*)', text[j:])
                if m2:
                    toks.append(Token(COMPOUND, name + '.' + m2.group(1)))
                    i = j + m2.end()
                    continue
                up = name.upper()
                toks.append(Token(self.words.get(up, NAMEX), name))
                i = j
                continue
            if c == ';':
                toks.append(Token(ENDJB, ';'))
                i += 1
                continue
            for op in self.ops:
                if text.startswith(op, i):
                    toks.append(Token(self.words[op], op))
                    i += len(op)
                    break
            else:
                raise SyntaxErr(f'bad character {c!r}')
        return toks

    def split(self, text):
        """Statements, each ending with its ENDJB."""
        out, cur = [], []
        for t in self.scan(text):
            cur.append(t)
            if t.kind == ENDJB:
                out.append(cur)
                cur = []
        if cur:
            raise SyntaxErr('statement without ";"')
        return out

    # ---- parsing ----
    def is_word(self, kind):
        return self.first_word <= kind <= self.last_word

    def select(self, n, kind):
        t3, t4, t5 = self.tb.t[2], self.tb.t[3], self.tb.t[4]
        i = t5[n] + kind
        if 0 <= i < len(t4) and t4[i] != 0 and t3[abs(t4[i]) - 1] == n:
            return abs(t4[i]) - 1
        return None

    def action(self, a):
        t6, t7, t8 = self.tb.t[5], self.tb.t[6], self.tb.t[7]
        k = t7[a - 1]
        args = tuple(t8[k + 1:k + 1 + t8[k]]) if k >= 0 else ()
        return t6[a - 1], args

    def read(self, text):
        """Nodes of the statements in text, in list order."""
        self.nodes = []
        self.cur = None
        for stmt in self.split(text):
            self.parse_stmt(stmt)
        return self.nodes

    def parse_stmt(self, toks):
        t1, t2 = self.tb.t[0], self.tb.t[1]
        toks = toks + [Token(self.T, '$$$')]
        self.label = toks[0].text if len(toks) > 2 and toks[0].kind == NAMEX and toks[1].text == ':' else None
        self.list_slot = None
        self.ds_name = None
        self.to = None
        stack = [self.T + 1]
        pos = 0
        while stack:
            x = stack.pop()
            tok = toks[pos]
            if x < 0:
                op, args = self.action(-x)
                if op == 30 and args == (18,):
                    pos = self.skip_ds_options(toks, pos)
                else:
                    self.run(op, args, tok)
            elif x <= self.T:
                if tok.kind == x or (x == NAMEX and self.is_word(tok.kind)):
                    pos += 1
                else:
                    raise SyntaxErr(f'expected {self.g.term_names[x - 1]}, found {tok.text!r}')
            else:
                n = x - self.T - 1
                r = self.select(n, tok.kind)
                if r is None and self.is_word(tok.kind):
                    r = self.select(n, NAMEX)
                if r is None:
                    raise SyntaxErr(f'unexpected {tok.text!r} in {self.g.nonterms[n]}')
                s = t2[r]
                stack.extend(t1[s + 1:s + 1 + t1[s]])

    def skip_ds_options(self, toks, pos):
        # The host reads a data set option list itself, up to its ")".
        depth = 0
        while toks[pos].text != ')' or depth > 0:
            if toks[pos].kind in (ENDJB, self.T):
                raise SyntaxErr('unclosed data set options')
            depth += {'(': 1, ')': -1}.get(toks[pos].text, 0)
            pos += 1
        return pos

    # ---- actions ----
    def slot(self, k):
        if k > self.cur.nslots:
            raise AssertionError(f'slot {k} beyond {self.cur.nslots} in {self.cur.name}')
        return self.cur.slots

    def run(self, op, args, tok):
        if op == 3:
            self.cur = Node(tok.text.upper()[:8], args[0])
            self.nodes.append(self.cur)
        elif op == 2:
            self.cur = self.nodes[0]
        elif op in (5, 38):
            self.cur.flags.add(args[0])
        elif op == 6:
            self.slot(args[0])[args[0]] = tok.value
        elif op == 7:
            self.slot(args[0])[args[0]] = '"' + tok.text + '"'
        elif op == 33:
            self.slot(args[0])[args[0]] = float(args[1])
        elif op == 8:
            self.list_slot = args[0]
            self.slot(args[0])[args[0]] = []
        elif op in (9, 16, 25):
            self.cur.slots[self.list_slot].append(tok.text.upper())
        elif op == 19:
            self.number_list(args, tok)
        elif op == 15:
            self.ds_name = tok.text.upper()
        elif op == 17:
            self.slot(args[0])[args[0]] = 'ds:' + self.ds_name
        elif op == 18:
            self.slot(args[0]).setdefault(args[0], 'ds:*')
        elif op == 20:
            lo, hi = args[0], (args[1] if len(args) > 1 else None)
            if tok.value is None or tok.value < lo or (hi is not None and tok.value > hi):
                raise RangeErr(f'{tok.text} outside {lo}..{hi}')
        elif op == 23:
            if self.label is not None:
                self.slot(args[0])[args[0]] = '"' + self.label + '"'
        elif op == 35:
            parts = tok.text.split('.')
            for k, part in zip(args, parts):
                self.slot(k)[k] = '"' + part + '"'

    def number_list(self, args, tok):
        items = self.cur.slots[self.list_slot]
        m = args[0]
        if m == 1:
            items.append(tok.value)
            self.to = None
        elif m == 2:
            self.to = tok.value
        elif m == 3:
            if self.to is not None and tok.value is not None:
                v, step = items[-1], tok.value
                while v + step <= self.to + 1e-12:
                    v += step
                    items.append(v)
