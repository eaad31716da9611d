"""Properties of the statement grammar generator on small grammars."""
import os
import sys
import unittest

SRC = os.environ.get('DURAFIT_SOURCE', os.path.join(os.path.dirname(__file__), '..', '..', '..'))
sys.path.insert(0, os.path.join(SRC, 'tools'))
import stmtgen  # noqa: E402

HEAD = '''
%terminal ENDJB 10 10
%terminal NAMEX 50 1
%terminal INT 50 2
%words 10 10
 "(" ")" "+" "=" "A" "B" "C"
%end
%endmarker "$$$" 127 127
%rules
'''


def grammar(rules):
    return stmtgen.parse_grammar(HEAD + rules)


# A small expression-like grammar; FIRST and FOLLOW below are worked by hand.
SMALL = '''
s : stmt "$$$" ;
stmt : item rest ENDJB ;
item : NAMEX | "(" item rest ")" | {5 1} INT ;
rest : "+" item rest | %empty ;
'''


class FirstFollow(unittest.TestCase):
    def test_small_grammar(self):
        g = grammar(SMALL)
        tok = g.term_index
        nullable, first, follow = stmtgen.nullable_first_follow(g)
        nt = {name: i for i, name in enumerate(g.nonterms)}
        self.assertEqual([nullable[nt[n]] for n in ('s', 'stmt', 'item', 'rest')], [False, False, False, True])
        self.assertEqual(first[nt['item']], {tok['NAMEX'], tok['('], tok['INT']})
        self.assertEqual(first[nt['rest']], {tok['+']})
        self.assertEqual(follow[nt['stmt']], {tok['$$$']})
        self.assertEqual(follow[nt['rest']], {tok['ENDJB'], tok[')']})
        self.assertEqual(follow[nt['item']], {tok['+'], tok['ENDJB'], tok[')']})


if __name__ == '__main__':
    unittest.main()
