// A whole table sent as the procedure sends it: creation, columns of every
// data type, dynamics, rows read from the bound variables, finish and close.
#include <cstring>

#include "frame/msg_send.h"
#include "output_fixture.h"

namespace {

using nlohmann::json;

// A counted text variable: a 16-bit length, then the characters.
struct Counted {
  // Counts the characters in use; text has no terminator, and what lies beyond this count may be
  // left over from an earlier row.
  uint16_t length;
  // The size is the akLength sent for the Note column, so the two have to change together.
  char text[14];
};

// The record orders a caller may use: as listed in the message table, or
// reversed (a dynamic's value still follows its name).
enum class Order { AsListed, Reversed };

// Reverses whole units, not single records: name, akDynName, akValue, binding becomes binding,
// akDynName, akValue, name. A plain reversal would put the value ahead of its dynamic's name.
std::vector<MsgAttr> ordered(std::vector<MsgAttr> r, Order order) {
  if (order == Order::AsListed) return r;
  std::vector<std::vector<MsgAttr>> units;
  for (size_t i = 0; i < r.size(); ++i) {
    // The bound check keeps r[i + 1] inside the list; an akDynName in last place becomes a unit of
    // its own.
    if (r[i].key == akDynName && i + 1 < r.size()) {
      units.push_back({r[i], r[i + 1]});
      // The value went out with its name, so step over it or it would be added twice.
      ++i;
    } else {
      units.push_back({r[i]});
    }
  }
  std::vector<MsgAttr> out;
  for (auto u = units.rbegin(); u != units.rend(); ++u) out.insert(out.end(), u->begin(), u->end());
  return out;
}

// The columns are bound to the addresses of these members, which stay put for the whole test while
// setRow changes their contents between two omAddRow messages.
class TableTest : public OutputTest {
 protected:
  // The bound variables of the six columns.
  char parameter[8];
  int32_t df = 0;
  double estimate = 0;
  char flag = ' ';
  // Bound by the address of the pointer itself, so setRow can point it at another string for each
  // row.
  HostString* label = nullptr;
  Counted note{};

  // The copies go by strlen, so p may have at most 8 characters and n at most 14.
  void setRow(const char* p, int32_t d, double e, char f, const char* l, const char* n) {
    // Without the blanks, "x1" written over "Intercpt" would read "x1tercpt". "Intercpt" itself
    // fills all 8 bytes and leaves no room for a terminator.
    std::memset(parameter, ' ', sizeof parameter);
    std::memcpy(parameter, p, std::strlen(p));
    df = d;
    estimate = e;
    flag = f;
    label = lit(l);
    // The length alone tells where the note ends: the fourth row sets 0 while text still holds
    // "aliased", and its cell is expected to be empty.
    note.length = static_cast<uint16_t>(std::strlen(n));
    std::memcpy(note.text, n, note.length);
  }

  // ASSERT_EQ needs a void function and leaves just this helper when it fails, not the calling
  // test.
  void addColumn(void* table, std::vector<MsgAttr> r, Order order) {
    std::vector<MsgAttr> x = ordered(std::move(r), order);
    ASSERT_EQ(send(table, omAddColumn, x), 0);
  }

  // Sends one table through its whole life: the columns come before omEndColumns, the output is
  // open before the first row, and omFinish comes before the close. The order argument changes the
  // records within a message, not the order of the messages.
  void sendTable(Order order) {
    void* t = create("data", ordered({attrInt(akKey094, -1), attrString(akName, lit("ParameterEstimates")),
                                      attrString(akKey136, lit("Estimates")),
                                      attrString(akLabel, lit("Parameter Estimates"))},
                                     order));
    ASSERT_NE(t, nullptr);
    addColumn(t, {attrInt(akDataType, vtFixedChars), attrString(akName, lit("Parameter")),
                  attrString(akLabel, lit("Parameter")), attrInt(akLength, 8), attrBinding(parameter)},
              order);
    addColumn(t, {attrInt(akDataType, vtInt), attrString(akName, lit("DF")), attrBinding(&df), attrInt(akWidth, 3)},
              order);
    // PREC and its 8 travel in the column's own list, so they end up in this column's dynamics and
    // not in the table's.
    addColumn(t, {attrInt(akDataType, vtDouble), attrString(akName, lit("Estimate")),
                  attrString(akLabel, lit("Estimate")), attrString(akTemplate, lit("Vorn.Durafit.Estimate")),
                  attrInt(akKey10E, 99), attrString(akDynName, lit("PREC")), attrInt(akValue, 8),
                  attrBinding(&estimate)},
              order);
    addColumn(t, {attrInt(akDataType, vtChar), attrString(akName, lit("Flag")), attrBinding(&flag)}, order);
    addColumn(t, {attrInt(akDataType, vtString), attrString(akName, lit("Label")),
                  attrString(akLabel, lit("Label")), attrInt(akKey085, 16), attrBinding(&label)},
              order);
    addColumn(t, {attrInt(akDataType, vtCountedText), attrString(akName, lit("Note")), attrInt(akLength, 14),
                  attrBinding(&note)},
              order);
    // A table dynamic can be set by its own message, as here, or along with the open, as ALPHA is
    // below; both end up in the table's dynamics.
    std::vector<MsgAttr> dyn = {attrString(akDynName, lit("WD")), attrInt(akValue, 12)};
    ASSERT_EQ(send(t, omSetDynamic, dyn), 0);
    ASSERT_EQ(zmsgsend(t, nullptr, omEndColumns, 0, nullptr), 0);
    void* h = open(t, ordered({attrString(akDynName, lit("ALPHA")), attrDouble(akValue, 0.05),
                               attrString(akTemplate, lit("Vorn.Durafit.ParameterEstimates"))},
                              order));
    ASSERT_NE(h, nullptr);
    setRow("Intercpt", 1, 2.5, 'Y', "Constant", "first");
    ASSERT_EQ(zmsgsend(t, nullptr, omAddRow, 0, nullptr), 0);
    // Fifteen significant digits, more than the listing prints, to show that the transcript does
    // not round.
    setRow("x1", 1, -0.123456789012345, ' ', "Slope", "");
    ASSERT_EQ(zmsgsend(t, nullptr, omAddRow, 0, nullptr), 0);
    // missing('.') puts the inverted code in the third byte: '.' is 0x2E, its inverse is 0xD1, and
    // the double's bits are 0xFFFFD10000000000.
    setRow("x2", 0, missing('.'), 'N', "", "aliased");
    ASSERT_EQ(zmsgsend(t, nullptr, omAddRow, 0, nullptr), 0);
    setRow("Scale", 0, 1234567.0, ' ', "Scale", "");
    ASSERT_EQ(zmsgsend(t, nullptr, omAddRow, 0, nullptr), 0);
    ASSERT_EQ(zmsgsend(t, nullptr, omFinish, 0, nullptr), 0);
    close(h);
  }
};

TEST_F(TableTest, TranscriptHoldsTheTableAsSent) {
  sendTable(Order::AsListed);
  ASSERT_EQ(objects().size(), 1u);
  const json& t = objects()[0];
  EXPECT_EQ(t["kind"], "table");
  EXPECT_EQ(t["name"], "ParameterEstimates");
  EXPECT_EQ(t["label"], "Parameter Estimates");
  EXPECT_EQ(t["template"], "Vorn.Durafit.ParameterEstimates");
  EXPECT_EQ(t["group"], json::array());
  // JSON objects compare by key, so the order in which WD and ALPHA were sent has no effect here.
  EXPECT_EQ(t["dynamics"], json({{"WD", 12}, {"ALPHA", 0.05}}));
  EXPECT_EQ(t["attrs"], json({{"0x094", -1}, {"0x136", "Estimates"}}));

  const json& c = t["columns"];
  ASSERT_EQ(c.size(), 6u);
  const char* types[] = {"fixedchars", "int", "double", "char", "string", "countedtext"};
  const char* names[] = {"Parameter", "DF", "Estimate", "Flag", "Label", "Note"};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(c[i]["type"], types[i]);
    EXPECT_EQ(c[i]["name"], names[i]);
  }
  EXPECT_EQ(c[0]["length"], 8);
  EXPECT_EQ(c[1]["width"], 3);
  // Reading through a const json needs the key to exist, so a width that was not sent must be
  // there as null, not left out.
  EXPECT_TRUE(c[0]["width"].is_null());
  EXPECT_EQ(c[2]["template"], "Vorn.Durafit.Estimate");
  EXPECT_EQ(c[2]["dynamics"], json({{"PREC", 8}}));
  EXPECT_EQ(c[2]["attrs"], json({{"0x10E", 99}}));
  EXPECT_EQ(c[4]["attrs"], json({{"0x085", 16}}));

  // Doubles keep every bit; the missing value is its code; fixed texts lose
  // their padding.
  const json expected = json::parse(R"([
    ["Intercpt", 1, 2.5, "Y", "Constant", "first"],
    ["x1", 1, -0.123456789012345, "", "Slope", ""],
    ["x2", 0, ".", "N", "", "aliased"],
    ["Scale", 0, 1234567.0, "", "Scale", ""]])");
  EXPECT_EQ(t["rows"], expected);
  // Compares the doubles exactly, with no tolerance; the listing's -0.12345679 would fail.
  EXPECT_EQ(t["rows"][1][2].get<double>(), -0.123456789012345);
}

TEST_F(TableTest, ListingAlignsColumnsUnderTheirLabels) {
  // Estimate is 16 wide: 7 places before the point for 1234567, then 9 for the point and the eight
  // decimals of -0.12345679. DF takes 2 places although a width of 3 was sent. Lines end without
  // trailing blanks.
  sendTable(Order::AsListed);
  // Labels head the columns (the name when there is none); numbers have up
  // to 8 significant digits, their decimal points (a missing value's dot
  // among them) lined up; two blanks between columns.
  EXPECT_EQ(listing(),
            "\n"
            "Parameter Estimates\n"
            "-------------------\n"
            "Parameter  DF          Estimate  Flag  Label     Note\n"
            "---------  --  ----------------  ----  --------  -------\n"
            "Intercpt    1        2.5         Y     Constant  first\n"
            "x1          1       -0.12345679        Slope\n"
            "x2          0         .          N               aliased\n"
            "Scale       0  1234567                 Scale\n");
}

TEST_F(TableTest, RecordOrderDoesNotMatter) {
  sendTable(Order::AsListed);
  // A copy, not a reference, because the first table has to outlive the restart.
  const json asListed = objects()[0];
  // The restart also forgets the cached manager, so the second table is made through a new one in
  // the new host.
  restart({});
  sendTable(Order::Reversed);
  ASSERT_EQ(objects().size(), 1u);
  EXPECT_EQ(objects()[0], asListed);
}

TEST_F(TableTest, DataObjectAsSecondArgOfOpenOutput) {
  int32_t n = 0;
  void* t = create("data", {attrString(akName, lit("T"))});
  ASSERT_EQ(send(t, omAddColumn, {attrInt(akDataType, vtInt), attrString(akName, lit("n")), attrBinding(&n)}), 0);
  ASSERT_EQ(zmsgsend(t, nullptr, omEndColumns, 0, nullptr), 0);
  // Record 0 receives the handle; the second akArg is the data object.
  std::vector<MsgAttr> r = {attrObject(akArg, nullptr), attrObject(akArg, t),
                            attrString(akTemplate, lit("Vorn.Durafit.T"))};
  // Sent directly because open() passes the data object as akDataObject.
  ASSERT_EQ(send(manager(), omOpenOutput, r), 0);
  ASSERT_NE(r[0].v.p, nullptr);
  EXPECT_EQ(r[1].v.p, t);
  // Set after binding and opening: the row must show 42, not the 0 held when the column was added,
  // so the variable is read at omAddRow.
  n = 42;
  ASSERT_EQ(zmsgsend(t, nullptr, omAddRow, 0, nullptr), 0);
  ASSERT_EQ(zmsgsend(t, nullptr, omFinish, 0, nullptr), 0);
  close(r[0].v.p);
  ASSERT_EQ(objects().size(), 1u);
  EXPECT_EQ(objects()[0]["template"], "Vorn.Durafit.T");
  EXPECT_EQ(objects()[0]["rows"], json::parse("[[42]]"));
}

TEST_F(TableTest, EmptyRecordListsAreValid) {
  double x = 1;
  void* t = create("data", {attrString(akName, lit("T"))});
  ASSERT_EQ(send(t, omAddColumn, {attrInt(akDataType, vtDouble), attrString(akName, lit("x")), attrBinding(&x)}), 0);
  // The 0 is no message but marks where the output is opened, after omEndColumns and before the
  // first row.
  for (uint32_t m : {static_cast<uint32_t>(omEndColumns), 0u, static_cast<uint32_t>(omAddRow),
                     static_cast<uint32_t>(omAddRow), static_cast<uint32_t>(omFinish)}) {
    if (m == 0) {
      open(t);
      continue;
    }
    // The messages share one EXPECT_EQ, so the trace tells which number failed.
    SCOPED_TRACE(m);
    EXPECT_EQ(zmsgsend(t, nullptr, m, 0, nullptr), 0);
  }
  void* f = create("factoid", {attrString(akTemplate, lit("Vorn.Durafit.F"))});
  EXPECT_EQ(zmsgsend(f, nullptr, omFinish, 0, nullptr), 0);
  // Picking by kind keeps the table made above out of the count.
  ASSERT_EQ(objectsOf("factoid").size(), 1u);
  EXPECT_EQ(objectsOf("factoid")[0]["entries"], json::array());
}

}  // namespace
