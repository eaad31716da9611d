// Factoids, matrices, equations, notes, groups, the title, and plot data with
// the graph request that references it, each sent in the order the procedure
// uses and checked in the transcript and the listing.
#include <functional>

#include "frame/msg_send.h"
#include "output_fixture.h"
#include "vorn/output/objects.h"
#include "vorn/output/status.h"

namespace {

using nlohmann::json;

// Builds the output objects by messages and checks both what the transcript holds and what the
// listing prints. Table data goes through create, columns, omEndColumns, open, rows and close,
// with the row values read from the bound members x and y. closedPlotData runs that path once and
// returns a reference, which graphOf puts into a graph request. The later tests end a group with
// releaseWritten and check which handles still work and that published content stays. Messages to
// the manager such as titles, notes and matrices are published at once, while factoids wait for
// omFinish and equations for omRelease.
class ObjectsTest : public OutputTest {
 public:
  double x = 0, y = 0;
  // Closed plot data RDPlotData of the rows (1, 1), (2, 4), (3, 9); returns
  // the reference a graph request names it by.
  void* closedPlotData() {
    void* d = create("data", {attrInt(akKey094, -1), attrString(akName, lit("RDPlotData")),
                              attrString(akLabel, lit("RD Plot Data"))});
    // The order of the columns is the order of the values in a row: x comes first and y second, so
    // the second row reads [2, 4].
    EXPECT_EQ(send(d, omAddColumn, {attrInt(akDataType, vtDouble), attrString(akName, lit("MD")), attrBinding(&x)}), 0);
    EXPECT_EQ(send(d, omAddColumn, {attrInt(akDataType, vtDouble), attrString(akName, lit("RD")), attrBinding(&y)}), 0);
    EXPECT_EQ(zmsgsend(d, nullptr, omEndColumns, 0, nullptr), 0);
    void* slot = nullptr;
    // The address of the local slot goes in with the open and is filled during that call. The name
    // CUTOFF and the value after it form a pair that ends up in the object's "dynamics".
    void* h = open(d, {attrString(akDynName, lit("CUTOFF")), attrDouble(akValue, 2.5),
                       attrString(akTemplate, lit("Vorn.Durafit.Graphics.RDPlotData")), attrBool(akKeyA50, true),
                       attrPtr(akDataRefOut, vtPointer, &slot)});
    EXPECT_NE(slot, nullptr) << "omOpenOutput fills the data reference slot";
    // The bound variables are overwritten on each pass, so omAddRow has to take their values at
    // once; otherwise the three rows would all read (3, 9).
    for (double v : {1.0, 2.0, 3.0}) {
      x = v;
      y = v * v;
      EXPECT_EQ(zmsgsend(d, nullptr, omAddRow, 0, nullptr), 0);
    }
    EXPECT_EQ(zmsgsend(d, nullptr, omFinish, 0, nullptr), 0);
    close(h);
    // Returns the reference itself, not the address of the local, so it can be used after this
    // function ends.
    return slot;
  }
  // Hands the status back unchecked, because one test expects success first and a rejection later
  // for the same slot.
  int32_t graphOf(void* slot) {
    // The request takes an array of references and its length, here one.
    void* slots[] = {slot};
    return send(manager(), omGraphRequest,
                {attrString(akName, lit("RDPlot")), attrString(akLabel, lit("Robust Distance Plot")),
                 attrString(akKey136, lit("RD Plot")), attrString(akTemplate, lit("Vorn.Durafit.Graphics.RDPlot")),
                 attrObjectList(akGraphData, slots, 1), attrString(akDynName, lit("NLEV")), attrInt(akValue, 0)});
  }
};

TEST_F(ObjectsTest, TitleFromTheManagerSetUp) {
  void* m = manager();
  ASSERT_EQ(send(m, omAddTitle,
                 {attrBool(akKey9FE, true), attrInt(akKey094, -1), attrInt(akKey118, 1),
                  attrString(akText, hostStrMsg(0, 1))}),
            0);
  // No omFinish or omRelease was sent: the title is in the transcript as soon as the message
  // returns.
  ASSERT_EQ(objects().size(), 1u);
  EXPECT_EQ(objects()[0]["kind"], "title");
  EXPECT_EQ(objects()[0]["text"], "The DURAFIT Procedure");
  // Records with a numbered key are kept under "attrs" by their hexadecimal key, while the text
  // has a member of its own.
  EXPECT_EQ(objects()[0]["attrs"], json({{"0x9FE", true}, {"0x094", -1}, {"0x118", 1}}));
  // Centred on a line of 100: (100 - 21) / 2 = 39 blanks.
  EXPECT_EQ(listing(), "\n" + std::string(39, ' ') + "The DURAFIT Procedure\n");
}

TEST_F(ObjectsTest, FactoidWithSecondValueColumn) {
  // Template alone at creation, the rest through omSetAttrs.
  void* f = create("factoid", {attrString(akTemplate, lit("Vorn.Durafit.ModelInfoLabel"))});
  // omSetAttrs takes a count and a pointer, so the records need a named vector that lives through
  // the call.
  std::vector<MsgAttr> set = {attrString(akName, lit("ModelInfo")), attrString(akKey10B, lit("Model Information")),
                              attrString(akLabel, lit("Model Information"))};
  ASSERT_EQ(omSetAttrs(f, static_cast<int32_t>(set.size()), set.data()), 0);
  ASSERT_EQ(send(f, omAddEntry, {attrString(akLabel, lit("Data Set")), attrString(akValue, lit("WORK.A"))}), 0);
  // Has no label: with value column 2 the text joins the entry just before it as "value2", and no
  // new entry begins.
  ASSERT_EQ(send(f, omAddEntry, {attrInt(akValueColumn, 2), attrString(akValue, lit("Trial data"))}), 0);
  // Sent as a long, the value stays a number in the transcript and is not turned into text.
  ASSERT_EQ(send(f, omAddEntry, {attrString(akLabel, lit("Observations")), attrLong(akValue, 10)}), 0);
  // A numbered key sent with an entry belongs to that entry, not to the factoid, so it appears in
  // the entry's own "attrs".
  ASSERT_EQ(send(f, omAddEntry,
                 {attrString(akLabel, lit("Trimmed Fraction")), attrInt(akKey10E, 4), attrDouble(akValue, 0.25)}),
            0);
  EXPECT_TRUE(objects().empty()) << "a factoid is published by omFinish";
  ASSERT_EQ(zmsgsend(f, nullptr, omFinish, 0, nullptr), 0);
  // Releasing after omFinish is allowed and must not publish the factoid a second time; the count
  // below would show it.
  EXPECT_EQ(omRelease(f), 0);

  ASSERT_EQ(objects().size(), 1u);
  const json& o = objects()[0];
  EXPECT_EQ(o["kind"], "factoid");
  EXPECT_EQ(o["name"], "ModelInfo");
  EXPECT_EQ(o["template"], "Vorn.Durafit.ModelInfoLabel");
  EXPECT_EQ(o["attrs"], json({{"0x10B", "Model Information"}}));
  EXPECT_EQ(o["entries"], json::parse(R"([
    {"label": "Data Set", "value": "WORK.A", "value2": "Trial data", "attrs": {}},
    {"label": "Observations", "value": 10, "attrs": {}},
    {"label": "Trimmed Fraction", "value": 0.25, "attrs": {"0x10E": 4}}])"));
  // The values start two blanks after the longest label: "Trimmed Fraction" has 16 characters, so
  // they begin after 18. The second value follows the first, again after two blanks.
  EXPECT_EQ(listing(),
            "\n"
            "Model Information\n"
            "-----------------\n"
            "Data Set          WORK.A  Trial data\n"
            "Observations      10\n"
            "Trimmed Fraction  0.25\n");
}

TEST_F(ObjectsTest, SymmetricMatrixIsExpandedFromItsLowerTriangle) {
  manager();
  // Lower triangle by rows: (0,0) (1,0) (1,1) (2,0) (2,1) (2,2).
  double packed[] = {4, 0.5, 2, -1.25, 0.75, 3};
  // One array of names serves both the rows and the columns, as a symmetric matrix has the same
  // names on both sides.
  HostString* names[] = {lit("a"), lit("b"), lit("c")};
  // The form "sb" announces a packed triangle: for 3 rows that is 3 * 4 / 2 = 6 values, not 9.
  // Rows and columns must agree for this form.
  std::vector<MsgAttr> r = {attrString(akTemplate, lit("Vorn.Durafit.CovB")), attrString(akName, lit("CovB")),
                            attrString(akLabel, lit("Covariance of Estimates")),
                            attrPtr(akMatrixData, vtDoubleArray, packed), attrInt(akKey116, 8), attrInt(akRows, 3),
                            attrInt(akCols, 3), attrText(akMatrixForm, "sb", 2), attrPtr(akKey199, vtPointer, names),
                            attrPtr(akKey18F, vtPointer, names), attrInt(akKey173, 2),
                            attrString(akKey10B, lit("Covariance of Estimates")), attrInt(akKey118, 1),
                            attrInt(akKey16E, 1)};
  ASSERT_EQ(send(manager(), omMatrixTable, r), 0);
  // If the object had kept the pointer instead of the values, -99 would appear in the checks
  // below.
  for (double& v : packed) v = -99;  // the caller reuses its buffer at once

  ASSERT_EQ(objects().size(), 1u);
  const json& o = objects()[0];
  EXPECT_EQ(o["kind"], "matrix");
  EXPECT_EQ(o["form"], "sb");
  EXPECT_EQ(o["rowNames"], json({"a", "b", "c"}));
  EXPECT_EQ(o["colNames"], json({"a", "b", "c"}));
  // Element (i, j) of the lower triangle is at i * (i + 1) / 2 + j. For (2, 0) that is index 3,
  // the value -1.25, which is mirrored to (0, 2).
  EXPECT_EQ(o["values"], json::parse("[[4, 0.5, -1.25], [0.5, 2, 0.75], [-1.25, 0.75, 3]]"));
  // Numbers in a column are lined up at the decimal point, so 4 and 0.5 leave blanks on the right
  // beside -1.25.
  EXPECT_EQ(listing(),
            "\n"
            "Covariance of Estimates\n"
            "-----------------------\n"
            "       a     b      c\n"
            "-  -----  ----  -----\n"
            "a   4     0.5   -1.25\n"
            "b   0.5   2      0.75\n"
            "c  -1.25  0.75   3\n");
}

TEST_F(ObjectsTest, RectangularMatrixByRows) {
  double v[] = {1, 2, 3, 4, 5, 6};
  // The form "rb" takes the full rectangle by rows: element (1, 0) is at 1 * 3 + 0 = 3, the value
  // 4.
  std::vector<MsgAttr> r = {attrString(akName, lit("BestHalf")), attrString(akLabel, lit("Best Half")),
                            attrPtr(akMatrixData, vtDoubleArray, v), attrInt(akRows, 2), attrInt(akCols, 3),
                            attrText(akMatrixForm, "rb", 2), attrInt(akKey116, 2), attrInt(akKey189, 0)};
  ASSERT_EQ(send(manager(), omMatrixTable, r), 0);
  EXPECT_EQ(objects()[0]["values"], json::parse("[[1, 2, 3], [4, 5, 6]]"));
  // Without name records the member is still there, as an empty array.
  EXPECT_EQ(objects()[0]["rowNames"], json::array());
}

TEST_F(ObjectsTest, EquationIsPublishedWhenReleased) {
  // Created before the note but published after it: the place in the transcript follows the time
  // of publishing, not of creation.
  void* e = create("equation", {attrInt(akKey094, -1), attrString(akTemplate, lit("Vorn.Durafit.Equation")),
                                attrString(akName, lit("DependenceEquations")),
                                attrString(akLabel, lit("Dependence Equations"))});
  ASSERT_EQ(send(manager(), omAddNote,
                 {attrString(akName, lit("DependenceEquationNote")), attrInt(akKey173, 3), attrChar(akJustify, 'l'),
                  attrString(akText, lit("Aliased columns:"))}),
            0);
  // Both arrays are locals that end with the call, so the equation must take the coefficient and
  // the name while the message is handled. The published result would otherwise depend on dead
  // memory.
  auto term = [&](double c, const char* name) {
    double coef[] = {c};
    HostString* names[] = {lit(name)};
    return send(e, omAddEntry,
                {attrInt(akTermCount, 1), attrPtr(akTermCoefs, vtDoubleArray, coef),
                 attrPtr(akTermNames, vtPointer, names)});
  };
  // Opens an equation, and the entries that follow belong to it. The coefficient sent here is
  // printed as the constant on the right-hand side: x3 = 2 + ...
  ASSERT_EQ(send(e, omBeginEquation, {attrString(akEqName, lit("x3")), attrDouble(akEqCoef, 2)}), 0);
  ASSERT_EQ(term(0.5, "x1"), 0);
  ASSERT_EQ(term(-1.25, "x2"), 0);
  // No terms follow, so the next omBeginEquation closes this one with an empty list; it prints as
  // "x4 = 0".
  ASSERT_EQ(send(e, omBeginEquation, {attrString(akEqName, lit("x4")), attrDouble(akEqCoef, 0)}), 0);
  ASSERT_EQ(send(e, omBeginEquation, {attrString(akEqName, lit("x5")), attrDouble(akEqCoef, 0)}), 0);
  ASSERT_EQ(term(-3, "x1"), 0);
  // Entries alone publish nothing, even with three equations already begun.
  EXPECT_EQ(objectsOf("equation").size(), 0u);
  // For an equation the release is the publishing step; no omFinish is sent.
  ASSERT_EQ(omRelease(e), 0);

  ASSERT_EQ(objects().size(), 2u);
  EXPECT_EQ(objects()[0]["kind"], "note");
  const json& o = objects()[1];
  EXPECT_EQ(o["kind"], "equation");
  EXPECT_EQ(o["equations"], json::parse(R"([
    {"lhs": "x3", "lhsCoef": 2.0, "terms": [{"coef": 0.5, "name": "x1"}, {"coef": -1.25, "name": "x2"}]},
    {"lhs": "x4", "lhsCoef": 0.0, "terms": []},
    {"lhs": "x5", "lhsCoef": 0.0, "terms": [{"coef": -3.0, "name": "x1"}]}])"));
  // A zero constant is left out when terms exist, as for x5. A negative coefficient in first place
  // keeps its sign, "-3 * x1", while a later one turns the joining plus into a minus, "- 1.25 *
  // x2".
  EXPECT_EQ(listing(),
            "\n"
            "Aliased columns:\n"
            "\n"
            "Dependence Equations\n"
            "--------------------\n"
            "x3 = 2 + 0.5 * x1 - 1.25 * x2\n"
            "x4 = 0\n"
            "x5 = -3 * x1\n");
}

TEST_F(ObjectsTest, NotesByJustification) {
  // Names neither the note nor any numbered key; text and justification are enough.
  ASSERT_EQ(send(manager(), omAddNote, {attrString(akText, lit("Centred note")), attrChar(akJustify, 'c')}), 0);
  ASSERT_EQ(send(manager(), omAddNote,
                 {attrString(akText, lit("Left note")), attrInt(akKey118, 1), attrInt(akKey173, 2),
                  attrChar(akJustify, 'l')}),
            0);
  ASSERT_EQ(objects().size(), 2u);
  EXPECT_EQ(objects()[0]["justify"], "c");
  EXPECT_EQ(objects()[1]["text"], "Left note");
  // The justification has a member of its own and so is absent from "attrs".
  EXPECT_EQ(objects()[1]["attrs"], json({{"0x118", 1}, {"0x173", 2}}));
  // (100 - 12) / 2 = 44 blanks.
  EXPECT_EQ(listing(), "\n" + std::string(44, ' ') + "Centred note\n\nLeft note\n");
}

TEST_F(ObjectsTest, GroupsNestAndCloseOnRelease) {
  auto openGroup = [&](const char* name, const char* label) {
    // The records stay in a named vector because the new group is written back into the one with
    // akNewObject.
    std::vector<MsgAttr> r = {attrString(akName, lit(name)), attrString(akLabel, lit(label)),
                              attrBool(akKey11E, true), attrBool(akKey1B3, false), attrObject(akNewObject, nullptr)};
    EXPECT_EQ(send(manager(), omOpenGroup, r), 0);
    // Index 4 is the place of akNewObject in the list above; adding or moving a record there means
    // changing this index too.
    return r[4].v.p;
  };
  auto note = [&](const char* text) { EXPECT_EQ(send(manager(), omAddNote, {attrString(akText, lit(text))}), 0); };
  void* outer = openGroup("MCDInfo", "MCD Information");
  note("in outer");
  void* inner = openGroup("Inner", "Inner Group");
  note("in inner");
  // Releasing the inner group returns to the outer one, so the next note has the path ["MCDInfo"]
  // again.
  ASSERT_EQ(omRelease(inner), 0);
  note("back in outer");
  ASSERT_EQ(omRelease(outer), 0);
  note("outside");

  std::vector<json> paths;
  for (const json& o : objects()) paths.push_back(o["group"]);
  // A group is an object itself and carries the path of its parent, not its own name: the outer
  // group has [], the inner one ["MCDInfo"].
  EXPECT_EQ(json(paths), json::parse(R"([[], ["MCDInfo"], ["MCDInfo"], ["MCDInfo", "Inner"], ["MCDInfo"], []])"));
  EXPECT_EQ(objects()[0]["kind"], "group");
  EXPECT_EQ(objects()[0]["attrs"], json({{"0x11E", true}, {"0x1B3", false}}));
  EXPECT_LT(omRelease(outer), 0) << "a second release is a fault of the caller";
  // Group labels are underlined with equals signs to the length of the label, where tables and
  // factoids use dashes. Closing a group prints nothing.
  EXPECT_EQ(listing(),
            "\nMCD Information\n===============\n"
            "\nin outer\n"
            "\nInner Group\n===========\n"
            "\nin inner\n"
            "\nback in outer\n"
            "\noutside\n");
}

TEST_F(ObjectsTest, GraphRequestKeepsItsPlotData) {
  // The plot data is made and closed before the group opens; the graph alone is sent inside it.
  void* slot = closedPlotData();
  std::vector<MsgAttr> g = {attrObject(akNewObject, nullptr), attrString(akName, lit("DiagnosticPlots")),
                            attrString(akLabel, lit("Diagnostic Plots")), attrBool(akKey1B3, false)};
  ASSERT_EQ(send(manager(), omOpenGroup, g), 0);
  ASSERT_EQ(graphOf(slot), 0);
  ASSERT_EQ(omRelease(g[0].v.p), 0);

  std::vector<json> plot = objectsOf("plotdata"), graph = objectsOf("graph");
  ASSERT_EQ(plot.size(), 1u);
  ASSERT_EQ(graph.size(), 1u);
  EXPECT_EQ(plot[0]["template"], "Vorn.Durafit.Graphics.RDPlotData");
  EXPECT_EQ(plot[0]["dynamics"], json({{"CUTOFF", 2.5}}));
  // The numbered keys given at creation and at the open are merged into one set.
  EXPECT_EQ(plot[0]["attrs"], json({{"0x094", -1}, {"0xA50", true}}));
  EXPECT_EQ(plot[0]["rows"], json::parse("[[1, 1], [2, 4], [3, 9]]"));
  EXPECT_EQ(graph[0]["name"], "RDPlot");
  // The group is taken from when the graph request is sent, not from the plot data it refers to.
  EXPECT_EQ(graph[0]["group"], json({"DiagnosticPlots"}));
  EXPECT_EQ(graph[0]["dynamics"], json({{"NLEV", 0}}));
  EXPECT_EQ(graph[0]["attrs"], json({{"0x136", "RD Plot"}}));
  ASSERT_EQ(graph[0]["data"].size(), 1u);
  // The graph holds the whole plot data, rows included, so a reader needs no link back to the
  // separate object.
  EXPECT_EQ(graph[0]["data"][0], plot[0]);
  // Plot data shows only through its graph.
  EXPECT_EQ(listing(),
            "\nDiagnostic Plots\n================\n"
            "\nGraph \"Robust Distance Plot\" (Vorn.Durafit.Graphics.RDPlot): plot data RDPlotData with 3 rows; "
            "not drawn.\n");
}

// At a BY group's end the objects written out go (a later graph cannot name
// them), while what is still open stays usable and what was published keeps
// its rows.
TEST_F(ObjectsTest, GroupEndFreesWrittenObjectsAndKeepsOpenOnes) {
  void* slot = closedPlotData();
  // The first request succeeds, which proves the slot good; the same request further down can then
  // fail just because of the release.
  ASSERT_EQ(graphOf(slot), 0);
  std::vector<MsgAttr> g = {attrObject(akNewObject, nullptr), attrString(akName, lit("Open"))};
  // This group and the table below stay open across the release on purpose, while the plot data is
  // already closed.
  ASSERT_EQ(send(manager(), omOpenGroup, g), 0);
  void* t = create("data", {attrString(akName, lit("T"))});
  ASSERT_EQ(send(t, omAddColumn, {attrInt(akDataType, vtDouble), attrString(akName, lit("x")), attrBinding(&x)}), 0);
  ASSERT_EQ(zmsgsend(t, nullptr, omEndColumns, 0, nullptr), 0);
  void* h = open(t);

  // Frees the objects already written out, as at the end of a BY group.
  vorn::out::OutputStep::existing()->releaseWritten();

  // The slot still holds its old value, but the plot data it named is gone, so the lookup must
  // fail.
  EXPECT_EQ(graphOf(slot), vorn::out::kOmUnknownObject);
  x = 5;
  // The table was open during the release, so its handle, its column and the binding to x must all
  // still work.
  EXPECT_EQ(zmsgsend(t, nullptr, omAddRow, 0, nullptr), 0);
  EXPECT_EQ(zmsgsend(t, nullptr, omFinish, 0, nullptr), 0);
  close(h);
  EXPECT_EQ(omRelease(g[0].v.p), 0);
  std::vector<json> graph = objectsOf("graph"), table = objectsOf("table");
  ASSERT_EQ(graph.size(), 1u);
  // The rows shown by the graph outlive the plot data object they came from.
  EXPECT_EQ(graph[0]["data"][0]["rows"], json::parse("[[1, 1], [2, 4], [3, 9]]"));
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0]["rows"], json::parse("[[5]]"));
  // The group opened before the release is still the current one when the table is published.
  EXPECT_EQ(table[0]["group"], json({"Open"}));
}

// A handle the module kept from a group that has ended names no object: every
// message to it, or naming it, is rejected as for an unknown object and
// logged, also after later groups have made objects of their own (under
// ASan: no read of freed memory).
TEST_F(ObjectsTest, HandlesOfAnEndedGroupAreUnknownObjects) {
  void* t = create("data", {attrString(akName, lit("T"))});
  ASSERT_EQ(send(t, omAddColumn, {attrInt(akDataType, vtDouble), attrString(akName, lit("x")), attrBinding(&x)}), 0);
  ASSERT_EQ(zmsgsend(t, nullptr, omEndColumns, 0, nullptr), 0);
  void* h = open(t);
  ASSERT_EQ(zmsgsend(t, nullptr, omAddRow, 0, nullptr), 0);
  close(h);
  void* f = create("factoid", {attrString(akName, lit("F"))});
  ASSERT_EQ(send(f, omAddEntry, {attrString(akLabel, lit("n")), attrInt(akValue, 1)}), 0);
  ASSERT_EQ(zmsgsend(f, nullptr, omFinish, 0, nullptr), 0);
  void* e = create("equation", {attrString(akName, lit("E"))});
  ASSERT_EQ(omRelease(e), 0);
  std::vector<MsgAttr> open = {attrObject(akNewObject, nullptr), attrString(akName, lit("G"))};
  ASSERT_EQ(send(manager(), omOpenGroup, open), 0);
  void* g = open[0].v.p;
  ASSERT_EQ(omRelease(g), 0);

  // Counted before the release, because published objects stay in the transcript even when their
  // handles end.
  const size_t published = objects().size();
  vorn::out::OutputStep::existing()->releaseWritten();
  // The next groups' objects take slots of their own.
  for (int k = 0; k < 100; ++k) {
    void* n = create("data", {attrString(akName, lit("Next"))});
    ASSERT_NE(n, t);
    ASSERT_NE(n, f);
  }

  struct Case {
    const char* what;
    // The lambdas capture the handles by reference and use them when called, after the release and
    // the new objects.
    std::function<int32_t()> send;
  };
  const std::vector<Case> cases = {
      {"a row to the closed table", [&] { return zmsgsend(t, nullptr, omAddRow, 0, nullptr); }},
      {"omFinish to the closed table", [&] { return zmsgsend(t, nullptr, omFinish, 0, nullptr); }},
      {"a column to the closed table",
       [&] {
         return send(t, omAddColumn, {attrInt(akDataType, vtDouble), attrString(akName, lit("y")), attrBinding(&y)});
       }},
      {"omSetAttrs of the closed table",
       [&] {
         MsgAttr r[] = {attrString(akLabel, lit("L"))};
         return omSetAttrs(t, 1, r);
       }},
      {"omGetAttrs of the closed table",
       [&] {
         // The record is valid for a living table, so the expected status shows that the object is
         // looked up before its name is given.
         MsgAttr r[] = {attrString(akName, nullptr)};
         return omGetAttrs(t, 1, r);
       }},
      {"omRelease of the closed table", [&] { return omRelease(t); }},
      {"omRelease of the table's handle", [&] { return omRelease(h); }},
      {"omCloseOutput of the table's handle", [&] { return send(manager(), omCloseOutput, {attrObject(akArg, h)}); }},
      {"omOpenOutput of the closed table",
       [&] { return send(manager(), omOpenOutput, {attrObject(akArg, nullptr), attrObject(akDataObject, t)}); }},
      {"an entry to the finished factoid",
       [&] { return send(f, omAddEntry, {attrString(akLabel, lit("m")), attrInt(akValue, 2)}); }},
      {"omRelease of the published equation", [&] { return omRelease(e); }},
      {"omBeginEquation to the published equation",
       [&] { return send(e, omBeginEquation, {attrString(akEqName, lit("x")), attrDouble(akEqCoef, 1)}); }},
      {"omRelease of the closed group", [&] { return omRelease(g); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The count grows from case to case, so it is read anew each time; a rejection must add
    // exactly one error line, no more and no fewer.
    const int64_t errors = host().errorLines();
    EXPECT_EQ(c.send(), vorn::out::kOmUnknownObject);
    EXPECT_EQ(host().errorLines(), errors + 1);
  }
  // Neither the rejected messages nor the hundred unfinished objects may add to the transcript.
  EXPECT_EQ(objects().size(), published);
}

TEST_F(ObjectsTest, GraphicsOnFollowsTheHostOption) {
  struct Case {
    bool graphics;
    uint32_t expected;
  } cases[] = {{true, 1}, {false, 0}};
  for (const Case& c : cases) {
    vorn::HostOptions opts;
    // The option must be set before the restart, which starts the session with it.
    opts.graphics = c.graphics;
    restart(opts);
    // Starts with the opposite of the expected answer, so a call that returns 0 but leaves the
    // record untouched fails.
    MsgAttr r[] = {attrBool(akGraphicsOn, !c.graphics)};
    // The manager is fetched after the restart, as a handle from the earlier session would not
    // belong to this one.
    ASSERT_EQ(omGetAttrs(manager(), 1, r), 0);
    EXPECT_EQ(r[0].v.s.flag, c.expected);
  }
}

}  // namespace
