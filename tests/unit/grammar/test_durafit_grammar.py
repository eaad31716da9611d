"""The real statement grammar: its terminal list, its tables, and every
statement option through a table-driven reader of the generated tables."""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.environ.get('DURAFIT_SOURCE', os.path.join(HERE, '..', '..', '..'))
sys.path.insert(0, os.path.join(SRC, 'tools'))
sys.path.insert(0, HERE)
import stmtgen  # noqa: E402
import stmt_sim  # noqa: E402

GRAMMAR = os.path.join(SRC, 'frame', 'grammar', 'durafit.grammar')
CASES = os.path.join(HERE, 'data', 'statement_cases.txt')


def load():
    with open(GRAMMAR, encoding='latin-1') as f:
        g = stmtgen.parse_grammar(f.read())
    return g, stmtgen.build_tables(g)


def read_cases(path):
    cases, cur = [], None
    with open(path) as f:
        for n, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith('#'):
                if cur and (cur['nodes'] or cur['error']):
                    cases.append(cur)
                    cur = None
                continue
            key, _, rest = line.partition(':')
            rest = rest.strip()
            if key == 'stmt':
                if cur is None or cur['nodes'] or cur['error']:
                    if cur:
                        cases.append(cur)
                    cur = {'line': n, 'stmts': [], 'nodes': [], 'error': None}
                cur['stmts'].append(rest)
            elif key == 'node':
                cur['nodes'].append(parse_node(rest))
            elif key == 'error':
                cur['error'] = rest
            elif key == 'only':
                pass
            else:
                raise ValueError(f'{path}:{n}: bad line')
    if cur:
        cases.append(cur)
    return cases


def parse_node(text):
    parts = text.split()
    node = {'name': parts[0], 'flags': set(), 'slots': {}}
    for p in parts[1:]:
        k, _, v = p.partition('=')
        if k == 'flags':
            node['flags'] = {int(x) for x in v.split(',')}
        else:
            node['slots'][int(k)] = v
    return node


def value_matches(want, got):
    if want == '*':
        return True
    if want.startswith('['):
        if not isinstance(got, list):
            return False
        items = [x for x in want[1:-1].split(',') if x]
        if len(items) != len(got):
            return False
        return all(item_matches(w, g) for w, g in zip(items, got))
    if want.startswith('ds:') or want.startswith('"'):
        return want == got
    return isinstance(got, float) and abs(got - float(want)) <= 1e-12 * max(1.0, abs(got))


def item_matches(want, got):
    if isinstance(got, float):
        return abs(got - float(want)) <= 1e-12 * max(1.0, abs(got))
    return want == got


class TerminalList(unittest.TestCase):
    def test_words_in_byte_order_and_named_tokens(self):
        g, _ = load()
        self.assertEqual(len(g.term_names), 470)
        self.assertEqual(g.class_count, 19)
        self.assertEqual(g.word_count, 450)
        words = g.term_names[19:469]
        raw = [w.encode('latin-1') for w in words]
        self.assertEqual(raw, sorted(raw))
        self.assertEqual(len(set(raw)), 450)
        tok = g.term_index
        self.assertEqual([tok[w] for w in ('DURAFIT', 'CLASS', 'MODEL', 'TEST')], [128, 81, 251, 417])
        self.assertEqual([tok[w] for w in ('ENDJB', 'NAMEX', 'MISSING', 'VLITERAL', 'RESERVED5', '$$$')],
                         [1, 2, 11, 12, 19, 470])
        self.assertEqual((tok['!'], tok['~>']), (20, 469))
        self.assertEqual(tok['DUPLICATE'] + 1, tok['DURAFIT'])
        self.assertEqual(tok['DURAFIT'] + 1, tok['EFF'])


class Tables(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.g, cls.tb = load()

    def test_every_action_of_a_rule_is_in_the_action_table(self):
        t1, t6, t7, t8 = self.tb.t[0], self.tb.t[5], self.tb.t[6], self.tb.t[7]
        used = set()
        for r, (_, body, _, _) in enumerate(self.g.rules):
            s = self.tb.t[1][r]
            syms = t1[s + 1:s + 1 + t1[s]]
            for (kind, v), x in zip(reversed(body), syms):
                if kind == 'a':
                    self.assertLess(x, 0)
                    a = -x
                    self.assertLessEqual(a, len(t6))
                    k = t7[a - 1]
                    args = tuple(t8[k + 1:k + 1 + t8[k]]) if k >= 0 else ()
                    self.assertEqual((t6[a - 1], args), v)
                    used.add(a)
        self.assertEqual(used, set(range(1, len(t6) + 1)))

    def test_symbols_and_rows(self):
        T, N = self.tb.nterms, self.tb.nnonterms
        t1, t4, t5 = self.tb.t[0], self.tb.t[3], self.tb.t[4]
        t2 = self.tb.t[1]
        for r in range(self.tb.nrules):
            for x in t1[t2[r] + 1:t2[r] + 1 + t1[t2[r]]]:
                self.assertNotEqual(x, 0)
                self.assertLessEqual(x, T + N)
        self.assertEqual(t2[-1] + 1 + t1[t2[-1]], len(t1))
        # every nonterminal has a row with at least one entry of its own
        for n in range(N):
            own = [t for t in range(1, T + 1) if 0 <= t5[n] + t < len(t4) and t4[t5[n] + t] != 0
                   and self.tb.t[2][abs(t4[t5[n] + t]) - 1] == n]
            self.assertTrue(own, self.g.nonterms[n])
        self.assertEqual(self.tb.t[12][T], 127)
        self.assertTrue(all(c <= 127 for c in self.tb.t[12]))

    def test_the_empty_statement_is_legal(self):
        r = stmt_sim.Reader(self.g, self.tb)
        self.assertEqual(r.read(';'), [])


class StatementOptions(unittest.TestCase):
    def test_cases(self):
        g, tb = load()
        reader = stmt_sim.Reader(g, tb)
        for case in read_cases(CASES):
            text = ' '.join(case['stmts'])
            with self.subTest(line=case['line'], stmt=text):
                if case['error']:
                    err = {'syntax': stmt_sim.SyntaxErr, 'range': stmt_sim.RangeErr}[case['error']]
                    with self.assertRaises(err):
                        reader.read(text)
                    continue
                nodes = reader.read(text)
                self.assertEqual([n.name for n in nodes], [n['name'] for n in case['nodes']])
                for want, got in zip(case['nodes'], nodes):
                    self.assertEqual(got.flags, want['flags'], got.name)
                    self.assertEqual(set(got.slots), set(want['slots']), got.name)
                    for k, v in want['slots'].items():
                        self.assertTrue(value_matches(v, got.slots[k]), f'{got.name} slot {k}: {got.slots[k]!r}')


    def test_cases_use_every_word_of_the_grammar(self):
        # The cases are written from the option tables; together they must
        # reach every keyword and operator the rules name.
        g, tb = load()
        reader = stmt_sim.Reader(g, tb)
        in_rules = {v for _, body, _, _ in g.rules for kind, v in body
                    if kind == 't' and g.class_count < v < g.nterm}
        in_cases = set()
        for case in read_cases(CASES):
            if not case['error']:
                for stmt in case['stmts']:
                    in_cases |= {t.kind for t in reader.scan(stmt)}
        missing = sorted(g.term_names[t - 1] for t in in_rules - in_cases)
        self.assertEqual(missing, [])


if __name__ == '__main__':
    unittest.main()
