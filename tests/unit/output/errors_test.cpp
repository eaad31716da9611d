// Messages the output objects reject: a negative status, nothing published,
// and the object still usable.
#include <functional>

#include "frame/msg_send.h"
#include "output_fixture.h"
#include "vorn/output/status.h"

namespace {

using namespace vorn::out;

// Sends faulty or badly timed messages to the output objects and checks the status of each, then
// that the transcript stayed empty. The fixture supplies a ready table bound to its member x and
// two shorthands that return a bare status. RejectedMessages walks a list of cases, restarting the
// session before each one and passing the fixture in, so a case builds its objects in the fresh
// session. The second test follows a single table through a rejected row, a proper open, a row and
// two finishes.
class ErrorsTest : public OutputTest {
 public:
  double x = 0;
  // A table with one double column, its columns ended.
  void* table() {
    // The usual order for a table is create, columns, omEndColumns, open, rows; this helper stops
    // before the open, which is what the wrong-state cases need.
    void* t = create("data", {attrString(akName, lit("T"))});
    // The column is bound to the address of x, so a test sets x before omAddRow to choose the
    // value of that row.
    EXPECT_EQ(send(t, omAddColumn, {attrInt(akDataType, vtDouble), attrString(akName, lit("x")), attrBinding(&x)}), 0);
    EXPECT_EQ(zmsgsend(t, nullptr, omEndColumns, 0, nullptr), 0);
    // EXPECT is used above because the ASSERT macros return without a value and cannot stand in a
    // function that returns a pointer; after a failed step the table is still handed back.
    return t;
  }
  // The records are taken by value, so whatever omCreate writes into akNewObject is lost on return
  // and the caller sees just the status.
  int32_t createWith(std::vector<MsgAttr> r) { return send(manager(), omCreate, r); }
  // Makes a new data object per call, so no earlier column can influence the status.
  int32_t column(std::vector<MsgAttr> r) { return send(create("data", {}), omAddColumn, r); }
};

TEST_F(ErrorsTest, RejectedMessages) {
  struct Case {
    const char* what;
    int32_t expected;
    // Takes the fixture as an argument and captures nothing, so building the list creates no
    // objects; that happens when the case is called, after the restart.
    std::function<int32_t(ErrorsTest&)> send;
  };
  const std::vector<Case> cases = {
      {"unknown class name", kOmUnknownClass,
       [](ErrorsTest& t) {
         return t.createWith({attrText(akClassFamily, "elv"), attrText(akClassName, "widget"),
                              attrObject(akNewObject, nullptr)});
       }},
      {"unknown class family", kOmUnknownClass,
       [](ErrorsTest& t) {
         // The name "data" is a known class, so the family alone must cause the rejection.
         return t.createWith({attrText(akClassFamily, "xyz"), attrText(akClassName, "data"),
                              attrObject(akNewObject, nullptr)});
       }},
      {"the manager makes no managers", kOmUnknownClass,
       [](ErrorsTest& t) {
         return t.createWith({attrText(akClassFamily, "elv"), attrText(akClassName, "manager"),
                              attrObject(akNewObject, nullptr)});
       }},
      {"omCreate without akNewObject", kOmMissingRecord,
       [](ErrorsTest& t) { return t.createWith({attrText(akClassFamily, "elv"), attrText(akClassName, "data")}); }},
      {"class name as an integer", kOmWrongType,
       [](ErrorsTest& t) {
         // The other two records are in order, which leaves the type of the class name as the one
         // reason to reject.
         return t.createWith({attrText(akClassFamily, "elv"), attrInt(akClassName, 4), attrObject(akNewObject, nullptr)});
       }},
      {"records announced but none given", kOmBadValue,
       [](ErrorsTest& t) { return zmsgsend(t.manager(), nullptr, omCreate, 3, nullptr); }},
      {"column without a binding", kOmMissingRecord,
       [](ErrorsTest& t) { return t.column({attrInt(akDataType, vtDouble), attrString(akName, t.lit("x"))}); }},
      {"column data type sent as a double", kOmWrongType,
       [](ErrorsTest& t) {
         return t.column({attrDouble(akDataType, 5), attrString(akName, t.lit("x")), attrBinding(&t.x)});
       }},
      {"column of a type columns cannot have", kOmBadValue,
       [](ErrorsTest& t) {
         return t.column({attrInt(akDataType, vtVarRef), attrString(akName, t.lit("x")), attrBinding(&t.x)});
       }},
      {"fixed-text column without a length", kOmMissingRecord,
       [](ErrorsTest& t) {
         return t.column({attrInt(akDataType, vtFixedChars), attrString(akName, t.lit("x")), attrBinding(&t.x)});
       }},
      {"null bound variable", kOmBadValue,
       [](ErrorsTest& t) {
         // The binding record is present but holds null, hence a bad value and not the missing
         // record of the case without any binding.
         return t.column({attrInt(akDataType, vtInt), attrString(akName, t.lit("x")), attrBinding(nullptr)});
       }},
      {"dynamic name without its value", kOmMissingRecord,
       [](ErrorsTest& t) { return send(t.create("data", {}), omSetDynamic, {attrString(akDynName, t.lit("WD"))}); }},
      {"row before omOpenOutput", kOmWrongState,
       [](ErrorsTest& t) { return zmsgsend(t.table(), nullptr, omAddRow, 0, nullptr); }},
      {"column after omEndColumns", kOmWrongState,
       [](ErrorsTest& t) {
         return send(t.table(), omAddColumn, {attrInt(akDataType, vtInt), attrString(akName, t.lit("y")),
                                              attrBinding(&t.x)});
       }},
      {"omOpenOutput of something that is no data object", kOmUnknownObject,
       [](ErrorsTest& t) {
         // The address of x is valid and not null, so the rejection has to come from looking the
         // object up, not from a null test.
         return send(t.manager(), omOpenOutput, {attrObject(akArg, nullptr), attrObject(akDataObject, &t.x)});
       }},
      {"omOpenOutput without the handle record", kOmMissingRecord,
       [](ErrorsTest& t) { return send(t.manager(), omOpenOutput, {attrObject(akDataObject, t.table())}); }},
      {"omCloseOutput of a data object instead of its handle", kOmUnknownObject,
       [](ErrorsTest& t) { return send(t.manager(), omCloseOutput, {attrObject(akArg, t.table())}); }},
      {"second value before any factoid entry", kOmWrongState,
       [](ErrorsTest& t) {
         // A value for column 2 joins the entry sent before it; a new factoid has no such entry.
         return send(t.create("factoid", {}), omAddEntry, {attrInt(akValueColumn, 2), attrInt(akValue, 1)});
       }},
      {"factoid entry without a value", kOmMissingRecord,
       [](ErrorsTest& t) { return send(t.create("factoid", {}), omAddEntry, {attrString(akLabel, t.lit("n"))}); }},
      {"equation entry before omBeginEquation", kOmWrongState,
       [](ErrorsTest& t) { return send(t.create("equation", {}), omAddEntry, {attrInt(akTermCount, 0)}); }},
      {"symmetric matrix that is not square", kOmBadValue,
       [](ErrorsTest& t) {
         // Six doubles cover the announced 2 by 3, so the memory is large enough even if it were
         // read as a full rectangle.
         double v[6] = {};
         return send(t.manager(), omMatrixTable,
                     {attrPtr(akMatrixData, vtDoubleArray, v), attrInt(akRows, 2), attrInt(akCols, 3),
                      attrText(akMatrixForm, "sb")});
       }},
      {"graph whose slot names a table, not plot data", kOmUnknownObject,
       [](ErrorsTest& t) {
         // This table was not opened with akDataRefOut, so there is no plot data reference for it
         // that a graph could name.
         void* slots[] = {t.table()};
         return send(t.manager(), omGraphRequest, {attrObjectList(akGraphData, slots, 1)});
       }},
      {"omGetAttrs of a key the object does not give", kOmBadValue,
       [](ErrorsTest& t) {
         // The manager answers this key, as the graphics test of the objects shows; a data object
         // does not.
         MsgAttr r[] = {attrBool(akGraphicsOn, false)};
         return omGetAttrs(t.create("data", {}), 1, r);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops what the previous case created or left open, so the check for an empty transcript
    // concerns this case alone.
    restart({});
    EXPECT_EQ(c.send(*this), c.expected);
    EXPECT_TRUE(objects().empty());
  }
}

TEST_F(ErrorsTest, RejectedRowLeavesTheTableUsable) {
  void* t = table();
  EXPECT_EQ(zmsgsend(t, nullptr, omAddRow, 0, nullptr), kOmWrongState);
  void* h = open(t);
  x = 7;
  EXPECT_EQ(zmsgsend(t, nullptr, omAddRow, 0, nullptr), 0);
  EXPECT_EQ(zmsgsend(t, nullptr, omFinish, 0, nullptr), 0);
  EXPECT_EQ(zmsgsend(t, nullptr, omFinish, 0, nullptr), kOmWrongState);
  close(h);
  ASSERT_EQ(objects().size(), 1u);
  // At the rejected omAddRow x was still 0, so a row kept by mistake would give [[0],[7]].
  EXPECT_EQ(objects()[0]["rows"], nlohmann::json::parse("[[7]]"));
}

}  // namespace
