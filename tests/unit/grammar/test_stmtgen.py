"""Properties of the statement grammar generator on small grammars.

Expected values are worked by hand from the grammars below.
"""
import os
import subprocess
import sys
import tempfile
import unittest

SRC = os.environ.get('DURAFIT_SOURCE', os.path.join(os.path.dirname(__file__), '..', '..', '..'))
sys.path.insert(0, os.path.join(SRC, 'tools'))
import stmtgen  # noqa: E402

# Tokens: ENDJB 1, NAMEX 2, INT 3, DATE 4, "(" 5 ... "C" 11, "$$$" 12.
HEAD = '''
%terminal ENDJB 10 10
%terminal NAMEX 50 1
%terminal INT 50 2
%terminal DATE 50 50
%words 10 10
 "(" ")" "+" "=" "A" "B" "C"
%end
%endmarker "$$$" 127 127
%rules
'''

SMALL = '''
s : stmt "$$$" ;
stmt : item rest ENDJB ;
item : NAMEX | "(" item rest ")" | {5 1} INT ;
rest : "+" item rest | %empty ;
'''


def grammar(rules, head=HEAD):
    return stmtgen.parse_grammar(head + rules)


def indices(g):
    return {name: i for i, name in enumerate(g.nonterms)}


def lookup(tb, n, t):
    """The rule the packed table selects for nonterminal index n and token t,
    as (rule, by_first), or None; the left-side check stands in for a check
    table."""
    t3, t4, t5 = tb.t[2], tb.t[3], tb.t[4]
    i = t5[n] + t
    if i < 0 or i >= len(t4) or t4[i] == 0:
        return None
    r = abs(t4[i]) - 1
    if t3[r] != n:
        return None
    return r, t4[i] > 0


def rule_of(g, lhs, alt):
    """Index of the alt-th alternative (0-based, source order) of lhs."""
    n = indices(g)[lhs]
    rules = [r for r, rule in enumerate(g.rules) if rule[0] == n]
    return rules[alt]


class FirstFollow(unittest.TestCase):
    def test_small_grammar(self):
        g = grammar(SMALL)
        tok = g.term_index
        nt = indices(g)
        nullable, first, follow = stmtgen.nullable_first_follow(g)
        self.assertEqual([nullable[nt[n]] for n in ('s', 'stmt', 'item', 'rest')], [False, False, False, True])
        self.assertEqual(first[nt['item']], {tok['NAMEX'], tok['('], tok['INT']})
        self.assertEqual(first[nt['stmt']], first[nt['item']])
        self.assertEqual(first[nt['rest']], {tok['+']})
        self.assertEqual(follow[nt['s']], set())
        self.assertEqual(follow[nt['stmt']], {tok['$$$']})
        self.assertEqual(follow[nt['rest']], {tok['ENDJB'], tok[')']})
        self.assertEqual(follow[nt['item']], {tok['+'], tok['ENDJB'], tok[')']})

    def test_nullable_through_actions_and_nonterminals(self):
        g = grammar('s : a "A" ENDJB "$$$" ; a : b {5 1} b ; b : {5 2} | "B" ;')
        nt = indices(g)
        nullable, first, follow = stmtgen.nullable_first_follow(g)
        self.assertTrue(nullable[nt['a']])
        self.assertEqual(first[nt['a']], {g.term_index['B']})
        # b at the end of a takes FOLLOW(a); b in the middle also sees "B"
        self.assertEqual(follow[nt['b']], {g.term_index['A'], g.term_index['B']})


class Packing(unittest.TestCase):
    def test_first_fit_displacement(self):
        # Row 0 takes cells 0 and 1. Row 1 (token 1) cannot sit at -1 or 0
        # (cells 0, 1 taken) and lands at 1, cell 2. Row 2 (token 3) tries -3
        # (cell 0), -2, -1 (cell 2) and lands at 0, cell 3.
        table, bases = stmtgen.pack_rows([{1: 5, 2: -6}, {1: 7}, {3: 8}])
        self.assertEqual(bases, [-1, 1, 0])
        self.assertEqual(table, [5, -6, 7, 8])

    def test_lookups_match_the_ll1_table(self):
        g = grammar(SMALL)
        tb = stmtgen.build_tables(g)
        nt = indices(g)
        expected = {  # (nonterminal, token): (alternative, selected by FIRST)
            ('s', 'NAMEX'): (0, True), ('s', '('): (0, True), ('s', 'INT'): (0, True),
            ('stmt', 'NAMEX'): (0, True), ('stmt', '('): (0, True), ('stmt', 'INT'): (0, True),
            ('item', 'NAMEX'): (0, True), ('item', '('): (1, True), ('item', 'INT'): (2, True),
            ('rest', '+'): (0, True), ('rest', 'ENDJB'): (1, False), ('rest', ')'): (1, False),
        }
        overlapped = 0
        for name, n in nt.items():
            for t in range(1, g.nterm + 1):
                got = lookup(tb, n, t)
                key = (name, g.term_names[t - 1])
                if key in expected:
                    alt, by_first = expected[key]
                    self.assertEqual(got, (rule_of(g, name, alt), by_first), key)
                else:
                    self.assertIsNone(got, key)
                    i = tb.t[4][n] + t
                    if 0 <= i < len(tb.t[3]) and tb.t[3][i] != 0:
                        overlapped += 1
        # Rows share cells, so some misses land on another row's entry and
        # only the left-side check rejects them.
        self.assertGreater(overlapped, 0)
        self.assertLess(len(tb.t[3]), len(nt) * g.nterm)

    def test_rule_bodies_reversed_with_actions_negative(self):
        g = grammar(SMALL)
        tb = stmtgen.build_tables(g)
        t1, t2 = tb.t[0], tb.t[1]
        r = rule_of(g, 'item', 2)  # {5 1} INT
        self.assertEqual(t1[t2[r]:t2[r] + 3], [2, g.term_index['INT'], -1])
        self.assertEqual(tb.t[5], [5])            # action 1 has opcode 5
        self.assertEqual(tb.t[6], [0])            # its argument list at 0
        self.assertEqual(tb.t[7], [1, 1])         # one argument, 1
        # rule 0: s -> stmt "$$$", stmt being symbol T + 2
        self.assertEqual(t1[0:3], [2, g.term_index['$$$'], g.nterm + 2])
        self.assertEqual(tb.t[2], [rule[0] for rule in g.rules])


class Conflicts(unittest.TestCase):
    def test_explicit_empty_rule_wins_over_another_nullable_rule(self):
        g = grammar('s : opt ENDJB "$$$" ; opt : %empty | inner ; inner : {5 1} | "A" ;')
        tb = stmtgen.build_tables(g)
        nt = indices(g)
        self.assertEqual(lookup(tb, nt['opt'], g.term_index['ENDJB']), (rule_of(g, 'opt', 0), False))
        self.assertEqual(lookup(tb, nt['opt'], g.term_index['A']), (rule_of(g, 'opt', 1), True))

    def test_other_conflicts_fail(self):
        cases = [
            ('two rules start with "A"', 's : x ENDJB "$$$" ; x : "A" | "A" "B" ;', 'in x on "A"'),
            ('FIRST against FOLLOW', 's : x "A" ENDJB "$$$" ; x : "A" | %empty ;', 'in x on "A"'),
            ('two nullable rules, none empty', 's : x ENDJB "$$$" ; x : {5 1} | {5 2} ;', 'in x on "ENDJB"'),
            ('two explicitly empty rules', 's : x ENDJB "$$$" ; x : %empty | %empty ;', 'in x on "ENDJB"'),
        ]
        for what, rules, msg in cases:
            with self.subTest(what):
                with self.assertRaises(stmtgen.GrammarError) as cm:
                    stmtgen.build_tables(grammar(rules))
                self.assertIn('LL(1) conflict ' + msg, str(cm.exception))

    def test_generator_fails_the_build_with_a_message(self):
        with tempfile.TemporaryDirectory() as d:
            src = os.path.join(d, 'bad.grammar')
            with open(src, 'w') as f:
                f.write(HEAD + 's : x ENDJB "$$$" ; x : "A" | "A" "B" ;')
            header = os.path.join(d, 'h.h')
            p = subprocess.run([sys.executable, os.path.join(SRC, 'tools', 'stmtgen.py'), src,
                                '--header', header, '--source', os.path.join(d, 'c.cpp')],
                               capture_output=True, text=True)
            self.assertEqual(p.returncode, 1)
            self.assertIn('LL(1) conflict in x on "A"', p.stderr)
            self.assertFalse(os.path.exists(header))


class SourceErrors(unittest.TestCase):
    def test_rejected_sources(self):
        cases = [
            ('words out of byte order', HEAD.replace('"A" "B"', '"B" "A"'), 's : "A" "$$$" ;', 'not in byte order'),
            ('undefined nonterminal', HEAD, 's : x "$$$" ;', 'x has no rule'),
            ('unknown word', HEAD, 's : "D" "$$$" ;', '"D" is not a terminal'),
            ('unreachable rule', HEAD, 's : "A" "$$$" ; y : "B" ;', 'not reachable'),
            ('bare empty alternative', HEAD, 's : "A" "$$$" | ;', 'write %empty'),
        ]
        for what, head, rules, msg in cases:
            with self.subTest(what):
                with self.assertRaises(stmtgen.GrammarError) as cm:
                    stmtgen.build_tables(stmtgen.parse_grammar(head + rules))
                self.assertIn(msg, str(cm.exception))


class Costs(unittest.TestCase):
    def tables(self, rules):
        g = grammar(rules)
        return g, stmtgen.build_tables(g), indices(g)

    def cheapest(self, g, tb, n):
        t15 = tb.t[14]
        i = tb.t[13][n]
        return [g.term_names[t - 1] for t in t15[i + 1:i + 1 + t15[i]]]

    def test_small_grammar(self):
        g, tb, nt = self.tables(SMALL)
        ins, T = tb.t[12], g.nterm
        # item: NAMEX (1) beats INT (2) and "(" NAMEX ")" (21); rest derives
        # the empty string; stmt = NAMEX ENDJB = 11; the start symbol is 127.
        self.assertEqual(ins[T + nt['item']], 1)
        self.assertEqual(ins[T + nt['rest']], 0)
        self.assertEqual(ins[T + nt['stmt']], 11)
        self.assertEqual(ins[T + nt['s']], 127)
        self.assertEqual(self.cheapest(g, tb, nt['item']), ['NAMEX'])
        self.assertEqual(self.cheapest(g, tb, nt['stmt']), ['NAMEX', 'ENDJB'])
        self.assertEqual(self.cheapest(g, tb, nt['s']), ['NAMEX', 'ENDJB', '$$$'])
        self.assertEqual(tb.t[13][nt['rest']], 0)
        self.assertEqual(tb.t[14][0], 0)
        self.assertEqual(ins[:T], [10, 1, 2, 50] + [10] * 7 + [127])
        self.assertEqual(tb.t[11], [10, 50, 50, 50] + [10] * 7 + [127])

    def test_strings_longer_than_eight_tokens_are_not_taken(self):
        g, tb, nt = self.tables('s : x ENDJB "$$$" ; x : ' + 'NAMEX ' * 9 + '| "A" ;')
        self.assertEqual(tb.t[12][g.nterm + nt['x']], 10)
        self.assertEqual(self.cheapest(g, tb, nt['x']), ['A'])

    def test_fixed_point_cap_and_shared_strings(self):
        g, tb, nt = self.tables('''
s : a ENDJB "$$$" | d ENDJB "$$$" ;
a : "(" a ")" | b ;
b : "+" c | NAMEX "A" ;
c : INT ;
d : "B" DATE DATE DATE ;
''')
        T = g.nterm
        # a needs b, defined after it: found on a later pass. b: "+" INT (12)
        # loses to NAMEX "A" (11).
        self.assertEqual(tb.t[12][T + nt['b']], 11)
        self.assertEqual(tb.t[12][T + nt['a']], 11)
        self.assertEqual(self.cheapest(g, tb, nt['a']), ['NAMEX', 'A'])
        # "B" + 3 * DATE = 160, capped
        self.assertEqual(tb.t[12][T + nt['d']], 127)
        # one copy of each distinct string
        self.assertEqual(tb.t[13][nt['a']], tb.t[13][nt['b']])
        self.assertEqual(len(tb.t[14]), 1 + (1 + 4) + (1 + 2) + (1 + 1) + (1 + 4))  # s, a = b, c, d


if __name__ == '__main__':
    unittest.main()
