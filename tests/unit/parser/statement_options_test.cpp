// Every statement option sets the flags and slots its statement's table
// names; the expected node contents are read off those tables by hand.
#include <sstream>

#include "parse_fixture.h"

namespace {

// One parse and the complete dump of one node. Comparing the whole dump also catches a flag or
// slot that an option sets by mistake.
struct OptionCase {
  // The test adds the closing ";" itself, so no row ends with one. A row that starts with ";"
  // first ends the PROC statement and then opens the statement under test.
  const char* statements;  // after "DURAFIT data=a" ...
  // Counts the nodes in statement order. In ";model y = x1;test x1" MODEL is 1 and TEST is 2.
  // CLASS, WEIGHT, ID and BY add no node of their own, so they do not shift the index, and their
  // rows look at node 0.
  int node;                // node index in the list (0 is PROC)
  // Flags and slots are listed in ascending number, whatever the order of the options. A row that
  // sets slot 4 or 5 therefore cannot use PROC_BASE, which holds slots 3 and 7 as one piece, and
  // spells out its lines. A null pointer would skip the comparison and leave only the status and
  // message checks.
  const char* expected;    // the node's dump
};

// The PROC statement's own lines for "DURAFIT data=a": its data set and the ORDER= default.
#define PROC_BASE "  slot 3: data set WORK.a\n  slot 7: 2\n"

// Several rows repeat an option to cover more keywords at once, and the result depends on the kind
// of target. Flags add up: two METHOD=MM groups with ASYMPCOV=H2 and H3 leave both their flags
// set. A number slot holds a single value: four WF= keywords in a row leave just 9 in slot 16. The
// name slots of OUTPUT collect: PRED=b1 and a later PREDICTED=b10 give "names b1 b10". When adding
// a keyword to such a row, work out which of the three applies before editing the expected text.
const OptionCase kCases[] = {
    // PROC
    {"", 0, "node DURAFIT\n  flags:\n" PROC_BASE},
    {"order=data", 0, "node DURAFIT\n  flags:\n  slot 3: data set WORK.a\n  slot 7: 1\n"},
    {"order=freq", 0, "node DURAFIT\n  flags:\n  slot 3: data set WORK.a\n  slot 7: 3\n"},
    {"order=internal", 0, "node DURAFIT\n  flags:\n  slot 3: data set WORK.a\n  slot 7: 4\n"},
    {"order=formatted namelen=30 seed=123", 0,
     "node DURAFIT\n  flags:\n" PROC_BASE "  slot 13: 30\n  slot 40: 123\n"},
    {"covout fwls itprint$ ylog$ useutility$ listcode$ listdep$", 0, "node DURAFIT\n  flags: 2 3 5 6 7 8 69\n" PROC_BASE},
    {"xdata$=a inest=a outest=o", 0,
     "node DURAFIT\n  flags:\n  slot 3: data set WORK.a\n  slot 4: data set WORK.a\n  slot 7: 2\n"
     "  slot 10: data set WORK.a\n  slot 14: data set WORK.o\n"},
    {"gout$=lib.g flow$ trace$ notrace$ opt$", 0,
     "node DURAFIT\n  flags:\n" PROC_BASE "  slot 11: text \"lib\"\n  slot 12: text \"g\"\n"},
    {"plots=(ddplot(label=outlier noinset) rdplot)", 0, "node DURAFIT\n  flags: 25 32 59 62\n" PROC_BASE},
    {"plot(only)=all", 0, "node DURAFIT\n  flags: 11 67\n" PROC_BASE},
    {"plots=none", 0, "node DURAFIT\n  flags: 68\n" PROC_BASE},
    {"plots=(dd(label=all) dd(label=leverage) dd(label=none) rd(label=all noinset) rd(label=outlier))", 0,
     "node DURAFIT\n  flags: 25 32 54 55 58 60 61 63\n" PROC_BASE},
    {"plots=(rdplot(label=leverage) rdplot(label=none))", 0, "node DURAFIT\n  flags: 32 56 57\n" PROC_BASE},
    {"plots=(hist$ reshist$ residualhistogram$ qqplot resqq$ fitplot(nolimits nofitinset$))", 0,
     "node DURAFIT\n  flags: 52 53 64 65 66\n" PROC_BASE},
    {"method=m(wf=huber(c=1.5) scale=tukey(d=2) asympcov=h2 convergence=coef(eps=1e-6) maxiter=20)", 0,
     "node DURAFIT\n  flags: 15 20 23\n" PROC_BASE
     "  slot 16: 6\n  slot 17: 1.5\n  slot 20: 3\n  slot 23: 1e-06\n  slot 25: 20\n  slot 41: 2\n"},
    {"method=m(weightfunction=hampel(a=1 b=2 c=4) scale=1.5 convg=resid(eps=0.01) maxit=0 asympcov=h3)", 0,
     "node DURAFIT\n  flags: 15 21 22\n" PROC_BASE
     "  slot 16: 5\n  slot 17: 4\n  slot 18: 1\n  slot 19: 2\n  slot 21: 1.5\n  slot 22: 0.01\n  slot 25: 0\n"},
    {"method=m(wf=welsch scale=huber(d=1) convergence=weight(eps=0.5) asympcov=h1)", 0,
     "node DURAFIT\n  flags: 15 19 24\n" PROC_BASE "  slot 16: 10\n  slot 20: 5\n  slot 24: 0.5\n  slot 42: 1\n"},
    {"method=m(wf=andrews scale=lar) method=m(wf=bisquare scale=lts) method=m(wf=cauchy scale=med)", 0,
     "node DURAFIT\n  flags: 15\n" PROC_BASE "  slot 16: 3\n  slot 20: 4\n"},
    {"method=m(wf=fair wf=logistic wf=median wf=talworth)", 0, "node DURAFIT\n  flags: 15\n" PROC_BASE "  slot 16: 9\n"},
    {"method=m(selection$=raic(stepwise)) method=m(selection$=wald(backword b s)) method=m(selection$=neyman)", 0,
     "node DURAFIT\n  flags: 15 35 36 37 38 43 44\n" PROC_BASE},
    {"method=mm(chif=yohai k0=1.2 eff=0.9 beta=0.5 inith=5 maxiter=7 initest=lts biastest(alpha=0.1) asympcov=h4)", 0,
     "node DURAFIT\n  flags: 14 16 34 40\n" PROC_BASE
     "  slot 29: 2\n  slot 30: 1.2\n  slot 31: 0.5\n  slot 32: 5\n  slot 33: 7\n  slot 45: 0.9\n  slot 51: 0.1\n"},
    {"method=mm(asympcov=h1 convergence=resid(eps=1) chif=tukey initquantile=2 initest=s biastest)", 0,
     "node DURAFIT\n  flags: 16 26 29 34 39\n" PROC_BASE "  slot 26: 1\n  slot 29: 1\n  slot 32: 2\n"},
    {"method=mm(asympcov=h2 convg=coef(eps=2)) method=mm(asympcov=h3 convg=weight(eps=3))", 0,
     "node DURAFIT\n  flags: 16 27 28 30 31\n" PROC_BASE "  slot 27: 2\n  slot 28: 3\n"},
    {"method=lts(h=10 cstep=3 nsubgroups=2 nbest=4 nrep=100 subgroupsize=50 exact subanalysis iadjust=all)", 0,
     "node DURAFIT\n  flags: 10 17 33 42\n" PROC_BASE
     "  slot 34: 10\n  slot 35: 3\n  slot 36: 2\n  slot 37: 4\n  slot 38: 100\n  slot 39: 50\n"},
    {"method=lts(iadjust=none)", 0, "node DURAFIT\n  flags: 17 41\n" PROC_BASE},
    {"method=s(asympcov=h3 subsetsize=4 nrep=nrep1 maxit=9 tolerance=0.01 chif=tukey eff=0.8 k0=2 norefine)", 0,
     "node DURAFIT\n  flags: 13 48 50 51\n" PROC_BASE
     "  slot 43: 4\n  slot 46: 9\n  slot 47: 0.01\n  slot 48: 1\n  slot 49: 0.8\n  slot 50: 2\n"},
    {"method=s(asympcov=h1 nrep=30 chif=yohai) method=s(asympcov=h2 asympcov=h4 nrep=nrep0)", 0,
     "node DURAFIT\n  flags: 13 45 46 47 49\n" PROC_BASE "  slot 44: 30\n  slot 48: 2\n"},
    // CLASS, WEIGHT, ID, BY land in the PROC node
    {";class c / truncate", 0, "node DURAFIT\n  flags: 12\n  slot 2: variables 4(c)\n" PROC_BASE},
    {";classes c / truncate=-1", 0, "node DURAFIT\n  flags: 12\n  slot 2: variables 4(c)\n" PROC_BASE "  slot 8: -1\n"},
    {";weight x2;id c x1;by descending c notsorted x1", 0,
     "node DURAFIT\n  flags:\n  slot 0: variables 4(c) 2(x1)\n  slot 3: data set WORK.a\n"
     "  slot 5: variables 3(x2)\n  slot 7: 2\n  slot 9: variables 4(c) 2(x1)\n"},
    // MODEL
    {";model y = x1 / noint covb corrb itprint$ diagnostics(all) alpha=0.1 singular=1e-10 scale=2 intercept=-1 "
     "cutoff=3 converge=1e-6 looser$=3 nogoodfit nomodelinfo nosummary nodiag failratio=0.5 offset=x2",
     1,
     "node MODEL\n  flags: 1 2 3 5 6 10 11 12 13 14\n  slot 1: variables 1(y)\n  slot 2: effects (0 items)\n"
     "  slot 3: 0.1\n  slot 4: 1e-10\n  slot 5: 2\n  slot 6: -1\n  slot 8: 1e-06\n  slot 9: 3\n  slot 10: 3\n"
     "  slot 12: variables 3(x2)\n  slot 17: 0.5\n"},
    {";lab: model y = x1 / a=0.2 intercpt$=4 leverage(cutoff=3)", 1,
     "node MODEL\n  flags: 7 9\n  slot 1: variables 1(y)\n  slot 2: effects (0 items)\n  slot 3: 0.2\n"
     "  slot 6: 4\n  slot 7: label \"lab\"\n  slot 11: 3\n"},
    {";model y = x1 / alph=0.3 lev(cutoffalpha=0.05 quantile=10 opc mcdcutoff=0.9 ptol=0.5 pcutoff=10 mcdinfo)", 1,
     "node MODEL\n  flags: 8 9 15 16 18 19 24\n  slot 1: variables 1(y)\n  slot 2: effects (0 items)\n  slot 3: 0.3\n"
     "  slot 11: 0.05\n  slot 13: 10\n  slot 18: 0.9\n  slot 19: 0.5\n  slot 20: 10\n"},
    {";model y = x1 / leverage(cut=1 h=2 offplanecoef mcdcut=3 mcdalpha=0.95 projectiontolerance=0.1 "
     "projectioncutoff=4 pcut=5 projectionalpha=0.5 palpha=0.99)",
     1,
     "node MODEL\n  flags: 7 9 15 16 17 18 19 20\n  slot 1: variables 1(y)\n  slot 2: effects (0 items)\n"
     "  slot 11: 1\n  slot 13: 2\n  slot 18: 0.95\n  slot 19: 0.1\n  slot 20: 0.99\n"},
    // TEST
    {";model y = x1;test x1 / rho(finite) rn2", 2, "node TEST\n  flags: 1 2 3\n  slot 1: effects (0 items)\n"},
    {";model y = x1;t1: test x1 / rnsquare rho", 2,
     "node TEST\n  flags: 1 2\n  slot 1: effects (0 items)\n  slot 2: label \"t1\"\n"},
    // OUTPUT
    {";output out=o p=a1 stdp=a2 r=a3 outlier=a4 leverage=a5 w=a6 rho=a7 sr=a8 md=a9 rd=a10 stdi=a11 "
     "pmd=a12 prd=a13 pod=a14",
     1,
     "node OUTPUT\n  flags:\n  slot 1: data set WORK.o\n  slot 2: names a1\n  slot 3: names a2\n  slot 4: names a3\n"
     "  slot 5: names a4\n  slot 6: names a5\n  slot 7: names a6\n  slot 8: names a7\n  slot 9: names a8\n"
     "  slot 10: names a9\n  slot 11: names a10\n  slot 17: names a11\n  slot 21: names a12\n"
     "  slot 22: names a13\n  slot 23: names a14\n"},
    {";output pred=b1 residual=b2 weight=b3 sresidual=b4 mahadist=b5 robdist=b6 prjmd=b7 prjrd=b8 prjod=b9 "
     "predicted=b10",
     1,
     "node OUTPUT\n  flags:\n  slot 1: data set WORK.DATA1\n  slot 2: names b1 b10\n  slot 4: names b2\n"
     "  slot 7: names b3\n  slot 9: names b4\n  slot 10: names b5\n  slot 11: names b6\n  slot 21: names b7\n"
     "  slot 22: names b8\n  slot 23: names b9\n"},
    // PERFORMANCE$
    {";performance$ threads=no cpucount=4 details notiming status alldetails$ force$ equatcutoff$=100", 1,
     "node PERFORMA\n  flags: 2 6 7 8 9 10\n  slot 1: 4\n  slot 2: 100\n"},
    {";performance$ threads=yes cpucount=min", 1, "node PERFORMA\n  flags: 1 3\n"},
    {";performance$ threads cpucount=max", 1, "node PERFORMA\n  flags: 1 4\n"},
    {";performance$ nothreads cpucount=actual", 1, "node PERFORMA\n  flags: 2 5\n"},
    // EFFECT
    {";effect sp = spline(x1) / knotmethod=list(1 to 3 by 1, 5) degree=2 basis=tpf(noint nopowers) "
     "knotmin=0 knotmax=9 natural separate split details databoundary",
     1,
     "node EFFECT\n  flags: 1 2 3 4 5 6 7\n  slot 1: names sp\n  slot 2: 3\n  slot 3: variables 2(x1)\n"
     "  slot 5: 2\n  slot 6: 0\n  slot 7: 9\n  slot 9: numbers 1 2 3 5\n  slot 10: 2\n  slot 13: 3\n"},
    {";effect sp = spl(x1) / knotmethod=multiscale(startlevel=1 endscale=5) basis=bspline naturalcubic restricted", 1,
     "node EFFECT\n  flags: 1\n  slot 1: names sp\n  slot 2: 3\n  slot 3: variables 2(x1)\n  slot 10: 1\n"
     "  slot 11: 1\n  slot 12: 5\n  slot 13: 2\n"},
    {";effect sp = spline(x1) / knotmethod=equal(4)", 1,
     "node EFFECT\n  flags:\n  slot 1: names sp\n  slot 2: 3\n  slot 3: variables 2(x1)\n  slot 8: 4\n  slot 13: 1\n"},
    {";effect sp = spline(x1) / knotmethod=percentiles(5) knotmethod=rangefractions(0.2 0.5)", 1,
     "node EFFECT\n  flags:\n  slot 1: names sp\n  slot 2: 3\n  slot 3: variables 2(x1)\n  slot 8: 5\n"
     "  slot 9: numbers 0.2 0.5\n  slot 13: 4\n"},
    {";effect sp = spline(x1) / knotmethod=listwithboundary((1,2)) knotmethod=multiscale(startscale$=0 endlevel$=15)", 1,
     "node EFFECT\n  flags:\n  slot 1: names sp\n  slot 2: 3\n  slot 3: variables 2(x1)\n  slot 9: numbers 1 2\n"
     "  slot 11: 0\n  slot 12: 15\n  slot 13: 2\n"},
    {";effect mmx = mm(c) / weight=(x1) details(delimiter=',') noeffect stdize rowstd", 1,
     "node EFFECT\n  flags: 4 8 9\n  slot 1: names mmx\n  slot 2: 1\n  slot 3: variables 4(c)\n"
     "  slot 4: variables 2(x1)\n  slot 14: text \",\"\n"},
    {";effect cl = collection(x1 x2) / details", 1,
     "node EFFECT\n  flags: 4\n  slot 1: names cl\n  slot 2: 2\n  slot 3: variables 2(x1) 3(x2)\n"},
    {";effect cl = vars$(x1)", 1, "node EFFECT\n  flags:\n  slot 1: names cl\n  slot 2: 2\n  slot 3: variables 2(x1)\n"},
    {";effect lg = lag(x1) / nlag=2 within=(c x2) period=x2 details(levels) designrole=y", 1,
     "node EFFECT\n  flags: 1 4\n  slot 1: names lg\n  slot 2: 5\n  slot 3: variables 2(x1)\n  slot 22: 2\n"
     "  slot 23: variables 4(c) 3(x2)\n  slot 24: variables 3(x2)\n  slot 25: variables 1(y)\n"},
    {";effect pl = poly(x1 x2) / degree=2 mdegree=3 noseparate standardize(prefix='s' method=range)=centerscale "
     "labelstyle=(exponent='^' expand includename productsymbol=none) details",
     1,
     "node EFFECT\n  flags: 4 20 21 23 24 25 26\n  slot 1: names pl\n  slot 2: 4\n"
     "  slot 3: variables 2(x1) 3(x2)\n  slot 15: 2\n  slot 16: 3\n  slot 17: text \"s\"\n  slot 18: text \"^\"\n"
     "  slot 20: 3\n  slot 21: 3\n"},
    {";effect pl = polynomial(x1) / monomialdegree=1 standardize(prefix=none method=wmoments)=none "
     "labelstyle=productsymbol='*'",
     1,
     "node EFFECT\n  flags: 21 22\n  slot 1: names pl\n  slot 2: 4\n  slot 3: variables 2(x1)\n  slot 16: 0\n"
     "  slot 19: text \"*\"\n  slot 20: 2\n  slot 21: 1\n"},
};

// Cuts the lines of one node out of the dump of the whole list. Each header line moves the counter
// on, and lines are copied while the counter equals `index`. An index past the last node gives an
// empty string, which matches no expected text.
std::string nodeDump(const std::string& all, int index) {
  std::istringstream in(all);
  std::string line, out;
  // Starts at -1 so that the first header makes it 0, the PROC node. Text before the first header
  // would belong to no node.
  int n = -1;
  while (std::getline(in, line)) {
    // `rfind` with position 0 tests only the start of the line. Flag and slot lines are indented,
    // so they are not taken for headers even if a value in them contains "node ".
    if (line.rfind("node ", 0) == 0) ++n;
    // Tested after the counter has moved, so the header line belongs to its own node. `getline`
    // drops the line break, and it is put back because the expected texts end each line with one.
    if (n == index) out += line + "\n";
  }
  return out;
}

}  // namespace

TEST_F(ParseTest, EveryOptionSetsItsFlagsAndSlots) {
  // The header fixes the variable numbers in the expected dumps: y is 1, x1 is 2, x2 is 3 and c is
  // 4. Reordering or inserting a column would change every "variables" line. XDATA$= and INEST=
  // name this same data set, while the output data sets o and DATA1 are not created here.
  writeCsv("a", "y,x1,x2,c", "1,2,3,u");
  for (const OptionCase& c : kCases) {
    // The rows have no names, so the statement text identifies the one that failed.
    SCOPED_TRACE(c.statements);
    // The blank after `data=a` separates it from options that follow directly, as in `data=a
    // order=data`.
    const int32_t status = parse(std::string("DURAFIT data=a ") + c.statements + ";");
    EXPECT_EQ(status, 0);
    // The streamed message is evaluated only when the check fails, which means the list is not
    // empty, so index 0 exists.
    EXPECT_TRUE(messageTexts().empty()) << messageTexts()[0];
    // Numbers are compared as the dump prints them, not as they were written: EPS=1e-6 appears as
    // 1e-06. Lists appear expanded, so `list(1 to 3 by 1, 5)` is "numbers 1 2 3 5". The DESCENDING
    // and NOTSORTED marks of BY are not in the dump; they are kept in the parser state.
    if (c.expected) EXPECT_EQ(nodeDump(dump(), c.node), c.expected);
    // Every row gets a step of its own. The messages and the dump have to be read before this
    // point, and the new step must be open before the next row is parsed.
    host().endStep(0);
    host().beginStep("test");
  }
}

// Pins down the bit order that the dumps cannot show. Flags count from 0 and start at the high bit
// of each byte: 69 / 8 is byte 8, 69 % 8 is 5, and 0x80 >> 5 is 0x04. Counting from the low bit
// would give 0x20 instead.
TEST_F(ParseTest, FlagSixtyNineIsBitTwoOfTheNinthByte) {
  writeCsv("a", "y", "1");
  // `data=a` alone sets no flag, so USEUTILITY$ accounts for every bit found below.
  ASSERT_EQ(parse("DURAFIT data=a useutility$;"), 0);
  const StmtNode* proc = node(0);
  ASSERT_NE(proc, nullptr);
  EXPECT_EQ(proc->flags[8], 0x04);
  // The remaining bytes must be zero, so a flag written to a neighbouring byte as well would be
  // noticed.
  for (int b = 0; b < kStmtFlagBytes; ++b)
    if (b != 8) EXPECT_EQ(proc->flags[b], 0) << "byte " << b;
}

TEST_F(ParseTest, NodesHaveTheirSlotCountsAndNames) {
  writeCsv("a", "y,x1", "1,2");
  // One statement of each kind that makes a node, in the order of the `want` table. OUTPUT and
  // PERFORMANCE$ are given bare, because the slot count must not depend on which options are
  // present.
  ASSERT_EQ(parse("DURAFIT data=a; model y = x1; test x1; output; performance$; effect e = vars$(x1);"), 0);
  // `maxSlot` is the highest slot number the statement can have, not the highest one filled: the
  // bare OUTPUT still has 24. Names take exactly eight characters, so shorter ones are padded with
  // blanks and PERFORMANCE$ is cut to PERFORMA.
  const struct {
    const char* name;
    int maxSlot;
  } want[] = {{"DURAFIT ", 51}, {"MODEL   ", 20}, {"TEST    ", 2}, {"OUTPUT  ", 24}, {"PERFORMA", 3}, {"EFFECT  ", 25}};
  for (int i = 0; i < 6; ++i) {
    const StmtNode* n = node(i);
    // Stops the test here, since the checks below read through the pointer.
    ASSERT_NE(n, nullptr);
    // The length is given explicitly because an eight-character field such as PERFORMA has no room
    // for a terminator.
    EXPECT_EQ(std::string(n->name, 8), want[i].name);
    EXPECT_EQ(n->maxSlot, want[i].maxSlot);
  }
  // The first index past the end gives null, which also shows that the six statements made no
  // extra node.
  EXPECT_EQ(node(6), nullptr);
}
