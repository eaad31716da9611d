// Output data sets, transcripts and the listing when things go wrong around
// a run: crafted names, a file-size limit, signals, two runs writing one data
// set at once, a CSV file and a sidecar that do not belong together, links
// planted at temporary names, failed BY groups. Each case runs `vorn run` as
// a child process the test controls: a limit is set in the child, a signal
// is sent once the child says it has reached the point the test waits for
// (--pause-ds-write, --pause-ds-commit), never after a sleep.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "diag_fixture.h"

namespace {

namespace fs = std::filesystem;
using diagtest::readCsv;

struct ChildSpec {
  std::vector<std::string> args;  // vorn's arguments
  fs::path cwd;
  rlim_t fileSizeLimit = RLIM_INFINITY;
  std::string stdoutPath = "/dev/null";
  bool holdBeforeExec = false;  // the child waits for release() before it runs vorn
};

// One vorn process. Its standard error comes through a pipe, so the test
// can wait for a line; the child starts with the default action of every
// signal, as from a shell.
class Child {
 public:
  explicit Child(const ChildSpec& spec) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(VORN_BIN_PATH));
    for (const std::string& a : spec.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string cwd = spec.cwd.string();
    int err[2], go[2];
    if (::pipe(err) != 0 || ::pipe(go) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      char c;
      ::close(err[0]);
      ::close(go[1]);
      if (spec.holdBeforeExec && ::read(go[0], &c, 1) != 1) ::_exit(126);
      struct rlimit lim{spec.fileSizeLimit, spec.fileSizeLimit};
      if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
      if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(126);
      for (int s : {SIGINT, SIGTERM, SIGXFSZ, SIGPIPE}) ::signal(s, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      const int out = ::open(spec.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0) ::_exit(126);
      ::dup2(out, 1);
      ::dup2(err[1], 2);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(err[1]);
    ::close(go[0]);
    err_ = err[0];
    go_ = go[1];
  }
  ~Child() {
    if (go_ >= 0) ::close(go_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (err_ >= 0) ::close(err_);
  }
  pid_t pid() const { return pid_; }
  void release() {
    (void)!::write(go_, "g", 1);
    ::close(go_);
    go_ = -1;
  }
  // Reads standard error until marker has come (true) or the stream ends
  // (false).
  bool waitForLine(const std::string& marker) {
    while (log_.find(marker) == std::string::npos)
      if (!readSome()) return false;
    return true;
  }
  // Reads standard error to its end and reaps the child: the wait status.
  int finish() {
    while (readSome()) {
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  const std::string& log() const { return log_; }

 private:
  bool readSome() {
    char buf[4096];
    for (;;) {
      const ssize_t r = ::read(err_, buf, sizeof buf);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      log_.append(buf, static_cast<size_t>(r));
      return true;
    }
  }

  pid_t pid_ = -1;
  int err_ = -1, go_ = -1;
  std::string log_;
};

// y = 1 + 2 x1 - x2 plus a small deterministic wobble; `t` a text column of
// the given width when width > 0.
std::string linearData(int rows, int width = 0) {
  std::string s = width > 0 ? "x1,x2,y,t\n" : "x1,x2,y\n";
  for (int i = 0; i < rows; ++i) {
    const double x1 = (i % 37) * 0.25, x2 = (i % 11) * 0.5, e = ((i * 7919) % 13 - 6) * 0.01;
    s += std::to_string(x1) + "," + std::to_string(x2) + "," + std::to_string(1 + 2 * x1 - x2 + e);
    if (width > 0) s += "," + std::string(static_cast<size_t>(width), static_cast<char>('a' + i % 26));
    s += "\n";
  }
  return s;
}

const std::string kFit = "model y = x1 x2;";

class FilesRun : public VornRun {
 protected:
  // Arguments of `vorn run` on program `name` (written to WORK).
  ChildSpec spec(const std::string& program, std::vector<std::string> extra = {},
                 const std::string& name = "prog.vrn") {
    writeFile(name, program);
    ChildSpec c;
    c.args = {"--module", VORN_MODULE_PATH, "run", (work_ / name).string(), "--work", work_.string(),
              "--json", (work_ / "out.json").string(), "--msgnum"};
    c.args.insert(c.args.end(), extra.begin(), extra.end());
    c.cwd = work_;
    return c;
  }
  // Runs the child to its end; the log and the transcript are read back.
  // Returns the exit status, or 128 + the signal that ended it.
  int runChild(const ChildSpec& c) { return finished(Child(c)); }
  int finished(Child&& child) { return finished(child); }
  int finished(Child& child) {
    const int status = child.finish();
    log_ = child.log();
    std::ifstream in(work_ / "out.json");
    doc_ = nlohmann::json::parse(in, nullptr, false);
    if (doc_.is_discarded() || !doc_.contains("steps")) doc_ = {{"steps", nlohmann::json::array()}};
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  }
  bool logged(const std::string& text) const { return log_.find(text) != std::string::npos; }

  // Every file of a folder (hidden ones too) with its bytes; folders as "/".
  static std::map<std::string, std::string> folder(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir))
      files[e.path().filename().string()] = e.is_directory() ? "/" : slurpFile(e.path());
    return files;
  }
  std::vector<std::string> temporaries() const {
    std::vector<std::string> t;
    for (const auto& e : fs::directory_iterator(work_)) {
      const std::string n = e.path().filename().string();
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".tmp") == 0) t.push_back(n);
    }
    return t;
  }
  // The files of WORK that are not the run's own (program, log, transcript).
  std::map<std::string, std::string> dataFiles() const {
    auto f = folder(work_);
    for (const char* own : {"prog.vrn", "out.json", "log.txt"}) f.erase(own);
    return f;
  }
  // Copies, so that a missing field reads as null instead of asserting.
  nlohmann::json lastStep() const { return doc_["steps"].empty() ? nlohmann::json::object() : doc_["steps"].back(); }
  nlohmann::json firstDataSet() const { return lastStep()["datasets"][0]; }
  bool issued(int catalog, int number) const {
    for (const auto& step : doc_["steps"])
      for (const auto& m : step["messages"])
        if (m["catalog"] == catalog && m["number"] == number) return true;
    return false;
  }
  // The length the sidecar gives variable `var`, -1 when it gives none.
  int sidecarLength(const std::string& member, const std::string& var) const {
    std::ifstream in(work_ / (member + ".meta.json"));
    const auto meta = nlohmann::json::parse(in, nullptr, false);
    if (meta.is_discarded() || !meta["variables"].contains(var)) return -1;
    return meta["variables"][var]["length"].get<int>();
  }
  // The longest cell of column `col` of a CSV file and its row count.
  std::pair<size_t, size_t> longestCell(const std::string& member, size_t col) const {
    const auto rows = readCsv(work_ / (member + ".csv"));
    size_t longest = 0;
    for (size_t r = 1; r < rows.size(); ++r) longest = std::max(longest, rows[r].at(col).size());
    return {longest, rows.empty() ? 0 : rows.size() - 1};
  }
};

// A name with a NUL, a line end or another control character is refused
// with a numbered error that shows it escaped; nothing of the folder
// changes, and no line of the log is forged.
struct ControlNameCase {
  const char* what;
  std::string program;
  int catalog, number;
};

std::vector<ControlNameCase> controlNameCases() {
  const std::string nul(1, '\0');
  return {
      {"NUL in a quoted OUT=", "proc durafit data=d; " + kFit + " output out='notes.txt" + nul + "' p=p; run;", 0, 104},
      {"line end in a quoted OUT=", "proc durafit data=d; " + kFit + " output out='nl\nERROR: fake' p=p; run;", 0, 104},
      {"tab in a quoted DATA=", "proc durafit data='d\t.csv'; " + kFit + " run;", 0, 104},
      {"NUL in a libname folder", "libname L 'sub" + nul + "'; proc durafit data=L.d; " + kFit + " run;", 0, 112},
  };
}

class ControlNames : public FilesRun, public ::testing::WithParamInterface<ControlNameCase> {};

TEST_P(ControlNames, NamesWithControlCharactersAreRefusedAndChangeNothing) {
  const ControlNameCase& c = GetParam();
  writeFile("d.csv", linearData(30));
  writeFile("notes.txt", "keep me\n");
  const auto before = dataFiles();
  EXPECT_EQ(runChild(spec(c.program)), 1) << log_;
  EXPECT_TRUE(issued(c.catalog, c.number)) << log_;
  EXPECT_EQ(dataFiles(), before);
  std::stringstream lines(log_);
  for (std::string l; std::getline(lines, l);) EXPECT_NE(l.rfind("ERROR: fake", 0), 0u) << l;
}

INSTANTIATE_TEST_SUITE_P(Files, ControlNames, ::testing::ValuesIn(controlNameCases()),
                         [](const ::testing::TestParamInfo<ControlNameCase>& i) { return caseName(i.param.what); });

// A write that fails (here beyond the file-size limit, as a full disk
// would) leaves every older file byte for byte and no temporary behind: the
// data set, the transcript, the report, the listing.
struct FailedWriteCase {
  const char* what;
  int rows;
  bool output;
  rlim_t limit;
  std::vector<std::string> extra;
  std::string stdoutPath;
  const char* failed;  // what the log says could not be written
  bool transcript;     // the JSON transcript is written
};

const FailedWriteCase kFailedWriteCases[] = {
    // 2000 rows fit in the writer's buffer: only its last flush fails.
    {"data set cut by the last flush", 2000, true, 60000, {}, "/dev/null", "The data set WORK.o could not", true},
    {"data set cut while rows are written", 20000, true, 300000, {}, "/dev/null", "The data set WORK.o could not",
     true},
    {"JSON transcript", 30, false, 4000, {}, "/dev/null", "The JSON transcript could not", false},
    {"HTML report", 30, false, 4000, {"--html", "r.html"}, "/dev/null", "The HTML report could not", false},
    {"listing on a full device", 30, false, RLIM_INFINITY, {}, "/dev/full", "The listing could not", true},
};

class FailedWrites : public FilesRun, public ::testing::WithParamInterface<FailedWriteCase> {};

TEST_P(FailedWrites, FailedWritesLeaveTheOlderFilesWhole) {
  const FailedWriteCase& c = GetParam();
  writeFile("d.csv", linearData(c.rows));
  writeFile("o.csv", "old\n1\n");
  writeFile("o.meta.json", "{\"label\": \"older\"}\n");
  writeFile("out.json", "older transcript\n");
  writeFile("r.html", "older report\n");
  auto before = folder(work_);
  before.erase("prog.vrn");
  ChildSpec s = spec("proc durafit data=d; " + kFit + (c.output ? " output out=o p=p r=r;" : "") + " run;", c.extra);
  s.fileSizeLimit = c.limit;
  s.stdoutPath = c.stdoutPath;
  EXPECT_EQ(runChild(s), 1) << log_;
  EXPECT_TRUE(logged(c.failed)) << log_;
  EXPECT_TRUE(temporaries().empty());
  auto after = folder(work_);
  after.erase("prog.vrn");
  EXPECT_TRUE(logged(c.output ? "[0/125] ERROR" : "[0/130] ERROR")) << log_;
  if (c.output) {
    // The transcript says the data set was not written.
    ASSERT_EQ(doc_["steps"].size(), 1u) << log_;
    EXPECT_FALSE(firstDataSet()["written"].get<bool>());
    EXPECT_EQ(firstDataSet()["obs"], 0);
  }
  if (c.transcript)
    for (auto* f : {&before, &after}) f->erase("out.json");
  EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Files, FailedWrites, ::testing::ValuesIn(kFailedWriteCases),
                         [](const ::testing::TestParamInfo<FailedWriteCase>& i) { return caseName(i.param.what); });

// Two runs write WORK.o at once, one with 24-character texts in 21 rows, the
// other with 3-character texts in 30, while a third reads it. Whatever the
// order, the pair left behind is one run's CSV file with the same run's
// sidecar, and the reader sees one whole pair. (Without the lock and the
// commit under it, about one trial in four mixed the pair.)
TEST_F(FilesRun, TwoWritersAtOnceNeverLeaveAMixedPair) {
  writeFile("a.csv", linearData(21, 24));
  writeFile("b.csv", linearData(30, 3));
  const ChildSpec a = spec("proc durafit data=a; " + kFit + " output out=o p=p; run;", {}, "a.vrn");
  const ChildSpec b = spec("proc durafit data=b; " + kFit + " output out=o p=p; run;", {}, "b.vrn");
  ChildSpec r = spec("proc durafit data=o; " + kFit + " output out=r p=pr; run;", {}, "r.vrn");
  r.args[7] = (work_ / "r.json").string();
  ASSERT_EQ(runChild(a), 0) << log_;
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE(trial);
    Child first(trial % 2 ? b : a), second(trial % 2 ? a : b), reader(r);
    EXPECT_EQ(finished(reader), 0) << log_;
    EXPECT_FALSE(logged("[0/127]")) << log_;
    const auto [readLen, readRows] = longestCell("r", 3);
    EXPECT_EQ(sidecarLength("r", "t"), static_cast<int>(readLen));
    EXPECT_TRUE((readLen == 24 && readRows == 21) || (readLen == 3 && readRows == 30)) << readLen << " " << readRows;
    EXPECT_EQ(finished(first), 0) << log_;
    EXPECT_EQ(finished(second), 0) << log_;
    const auto [len, rows] = longestCell("o", 3);
    EXPECT_EQ(sidecarLength("o", "t"), static_cast<int>(len));
    EXPECT_EQ(rows, len == 24 ? 21u : 30u);
  }
}

// A CSV file and a sidecar that do not belong together, whatever made them:
// the sidecar is set aside with a warning naming both files and the CSV
// file is read on its own (t by its content). A sidecar without the
// record of its CSV file is used as before.
class SidecarFiles : public FilesRun {
 public:
  // A run that writes o from b is killed after its CSV file is in place and
  // before its sidecar is.
  void killedAtCommit() {
    Child b(spec("proc durafit data=b; " + kFit + " output out=o p=p; run;", {"--pause-ds-commit"}));
    ASSERT_TRUE(b.waitForLine("vorn: paused at commit of WORK.o")) << b.log();
    ::kill(b.pid(), SIGKILL);
    EXPECT_EQ(finished(b), 128 + SIGKILL);
  }
  // o.csv replaced by hand: x1, x2, y of `from` and the cells `more` gives.
  void replaceCsv(const std::string& header, const char* from,
                  const std::function<std::string(const std::vector<std::string>&)>& more) {
    std::string csv = header + "\n";
    for (const auto& row : readCsv(work_ / from))
      if (row[0] != "x1") csv += row[0] + "," + row[1] + "," + row[2] + "," + more(row) + "\n";
    writeFile("o.csv", csv);
  }
  // o.csv a copy of a.csv, beside a sidecar written by hand.
  void handWrittenSidecar() {
    writeFile("o.csv", slurpFile(work_ / "a.csv"));
    writeFile("o.meta.json", R"({"variables": {"t": {"length": 5}}})");
  }

 protected:
  const std::string readO = "proc durafit data=o; " + kFit + " output out=r p=pr; run;";
  const std::string writeA = "proc durafit data=a; " + kFit + " output out=o p=p; run;";
};

struct SidecarCase {
  const char* what;
  bool writtenFromA;                          // o is first written from a
  std::function<void(SidecarFiles&)> make;  // then this leaves o.csv and o.meta.json
  bool setAside;
  int length;  // of t as read
  int obs;
};

const SidecarCase kSidecarCases[] = {
    {"killed between the two renames", true, [](SidecarFiles& f) { f.killedAtCommit(); }, true, 3, 30},
    {"CSV file re-exported with other columns", true,
     [](SidecarFiles& f) {
       f.replaceCsv("x1,x2,y,t,res", "a.csv", [](const auto&) { return std::string("abc,0.5"); });
     },
     true, 3, 21},
    {"CSV file replaced by one of the same columns", true,
     [](SidecarFiles& f) { f.replaceCsv("x1,x2,y,t,p", "b.csv", [](const auto& row) { return row[3] + ",1"; }); },
     true, 3, 30},
    {"hand-written sidecar without the record", false, [](SidecarFiles& f) { f.handWrittenSidecar(); }, false, 5,
     21},
};

class SidecarMismatch : public SidecarFiles, public ::testing::WithParamInterface<SidecarCase> {};

TEST_P(SidecarMismatch, ASidecarOfAnotherCsvFileIsSetAside) {
  const SidecarCase& c = GetParam();
  writeFile("a.csv", linearData(21, 24));
  writeFile("b.csv", linearData(30, 3));
  if (c.writtenFromA) {
    ASSERT_EQ(runChild(spec(writeA)), 0) << log_;
  }
  c.make(*this);
  EXPECT_EQ(runChild(spec(readO)), 0) << log_;
  EXPECT_EQ(issued(0, 127), c.setAside) << log_;
  if (c.setAside) {
    EXPECT_TRUE(logged((work_ / "o.meta.json").string())) << log_;
    EXPECT_TRUE(logged((work_ / "o.csv").string())) << log_;
  }
  ASSERT_EQ(doc_["steps"].size(), 1u);
  ASSERT_TRUE(lastStep().contains("datasets")) << log_;
  const auto vars = firstDataSet()["variables"];
  ASSERT_EQ(vars[3]["name"], "t");
  EXPECT_EQ(vars[3]["length"], c.length);
  EXPECT_EQ(firstDataSet()["obs"], c.obs);
}

INSTANTIATE_TEST_SUITE_P(Files, SidecarMismatch, ::testing::ValuesIn(kSidecarCases),
                         [](const ::testing::TestParamInfo<SidecarCase>& i) { return caseName(i.param.what); });

// The next writer of o removes what a killed run left.
TEST_F(SidecarFiles, TheNextWriterRemovesWhatAKilledRunLeft) {
  writeFile("a.csv", linearData(21, 24));
  writeFile("b.csv", linearData(30, 3));
  killedAtCommit();
  ASSERT_FALSE(temporaries().empty());
  EXPECT_EQ(runChild(spec(writeA)), 0);
  EXPECT_TRUE(issued(0, 126)) << log_;
  EXPECT_TRUE(temporaries().empty());
}

// What is in the way of the new pair (a folder where the sidecar goes, a
// link planted at the lock file or at a temporary name) never makes the
// writer replace one file of the pair alone or write through a link.
struct InTheWayCase {
  const char* what;
  std::function<void(const fs::path& work, pid_t)> plant;  // "outside" of work holds the victim
  int exitStatus;
  bool written;
};

const InTheWayCase kInTheWayCases[] = {
    {"a folder named as the sidecar", [](const fs::path& work, pid_t) { fs::create_directory(work / "o.meta.json"); },
     1, false},
    {"a link at the lock file",
     [](const fs::path& work, pid_t) { fs::create_symlink(work / "outside" / "victim", work / ".o.csv.lock"); }, 1,
     false},
    // With counted names the writer's first names are known: links there
    // are passed over.
    {"links at the temporary names",
     [](const fs::path& work, pid_t pid) {
       for (const char* n : {"000000", "000001", "000002"})
         fs::create_symlink(work / "outside" / "victim", work / (".o.csv." + std::to_string(pid) + "." + n + ".tmp"));
       fs::create_symlink(work / "outside" / "victim", work / ("o.csv.tmp" + std::to_string(pid)));
     },
     0, true},
};

class InTheWay : public FilesRun, public ::testing::WithParamInterface<InTheWayCase> {};

TEST_P(InTheWay, WhatIsInTheWayOfTheNewPairChangesNothingElse) {
  const InTheWayCase& c = GetParam();
  const fs::path outside = work_ / "outside";
  fs::create_directories(outside);
  writeFile("outside/victim", "not ours\n");
  writeFile("d.csv", linearData(30));
  writeFile("o.csv", "old\n1\n");
  ChildSpec s = spec("proc durafit data=d; " + kFit + " output out=o p=p; run;", {"--counted-temp-names"});
  s.holdBeforeExec = true;
  Child child(s);
  c.plant(work_, child.pid());
  child.release();
  EXPECT_EQ(finished(child), c.exitStatus) << log_;
  EXPECT_EQ(slurpFile(outside / "victim"), "not ours\n");
  ASSERT_EQ(doc_["steps"].size(), 1u) << log_;
  EXPECT_EQ(firstDataSet()["written"].get<bool>(), c.written);
  if (c.written) EXPECT_EQ(readCsv(work_ / "o.csv").size(), 31u);
  else EXPECT_EQ(slurpFile(work_ / "o.csv"), "old\n1\n");
  EXPECT_EQ(fs::is_regular_file(work_ / "o.meta.json"), c.written);
  for (const auto& t : temporaries()) EXPECT_TRUE(fs::is_symlink(work_ / t)) << t;
}

INSTANTIATE_TEST_SUITE_P(Files, InTheWay, ::testing::ValuesIn(kInTheWayCases),
                         [](const ::testing::TestParamInfo<InTheWayCase>& i) { return caseName(i.param.what); });

// SIGINT or SIGTERM while rows are written: the older files stay and the
// step's temporary goes. SIGKILL cannot be caught: its temporary stays until
// the next run that writes the data set removes it with a note.
struct SignalCase {
  const char* what;
  int sig;
  bool leavesTemporary;
};

const SignalCase kSignalCases[] = {{"SIGTERM", SIGTERM, false}, {"SIGINT", SIGINT, false}, {"SIGKILL", SIGKILL, true}};

class SignalsWhileWriting : public FilesRun, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalsWhileWriting, SignalsWhileRowsAreWrittenLeaveTheOlderFiles) {
  const SignalCase& c = GetParam();
  writeFile("d.csv", linearData(20000));
  const std::string program = "proc durafit data=d; " + kFit + " output out=o p=p r=r; run;";
  writeFile("o.csv", "old\n1\n");
  writeFile("o.meta.json", "{}\n");
  const auto before = dataFiles();
  // 8000 rows are more than the writer buffers: part of them is on disk.
  Child child(spec(program, {"--pause-ds-write", "8000"}));
  ASSERT_TRUE(child.waitForLine("vorn: paused at row 8000 of WORK.o")) << child.log();
  ASSERT_EQ(temporaries().size(), 1u);
  EXPECT_GT(fs::file_size(work_ / temporaries()[0]), 0u);
  ::kill(child.pid(), c.sig);
  EXPECT_EQ(finished(child), 128 + c.sig);
  auto after = dataFiles();
  EXPECT_EQ(temporaries().size(), c.leavesTemporary ? 1u : 0u);
  for (const auto& t : temporaries()) after.erase(t);
  EXPECT_EQ(after, before);
  // The next run writes the data set, removing a temporary left behind with a note.
  EXPECT_EQ(runChild(spec(program)), 0) << log_;
  EXPECT_EQ(issued(0, 126), c.leavesTemporary) << log_;
  EXPECT_TRUE(temporaries().empty());
  EXPECT_EQ(readCsv(work_ / "o.csv").size(), 20001u);
}

INSTANTIATE_TEST_SUITE_P(Files, SignalsWhileWriting, ::testing::ValuesIn(kSignalCases),
                         [](const ::testing::TestParamInfo<SignalCase>& i) { return caseName(i.param.what); });

// A quoted name is a path as every shell tool reads one: relative to the
// folder the process runs in, not to WORK's; a one-level name is in WORK.
TEST_F(FilesRun, QuotedNamesResolveAgainstTheCurrentFolder) {
  fs::create_directories(work_ / "here");
  fs::create_directories(work_ / "w");
  writeFile("d.csv", linearData(30));
  ChildSpec s = spec("proc durafit data='../d'; " + kFit + " output out='q' p=p; output out=r p=p; run;");
  s.args[5] = (work_ / "w").string();
  s.cwd = work_ / "here";
  EXPECT_EQ(runChild(s), 0) << log_;
  EXPECT_EQ(readCsv(work_ / "here" / "q.csv").size(), 31u);
  EXPECT_EQ(readCsv(work_ / "w" / "r.csv").size(), 31u);
  EXPECT_FALSE(fs::exists(work_ / "w" / "q.csv"));
}

// A step that ran to its end puts its data sets in place whatever its
// code; one that ended early keeps the older files.
struct EndedEarlyCase {
  const char* what;
  std::string data, by;
  int abortCode;
  bool replaced;
  int message;  // of catalogue 0
};

std::vector<EndedEarlyCase> endedEarlyCases() {
  std::string noResponse = "x1,x2,y\n", unsorted = "x1,x2,y,g\n";
  for (int i = 0; i < 20; ++i) noResponse += std::to_string(i) + "," + std::to_string(i % 3) + ",.\n";
  for (int i = 0; i < 40; ++i)
    unsorted += std::to_string(i % 9) + "," + std::to_string(i % 4) + "," + std::to_string(i * 0.5 + (i % 3)) + "," +
                (i < 20 ? "2" : "1") + "\n";
  return {
      {"the only fit failed", noResponse, "", 1012, true, 129},
      {"BY groups out of order", unsorted, " by g;", 1008, false, 124},
  };
}

class EndedEarly : public FilesRun, public ::testing::WithParamInterface<EndedEarlyCase> {};

TEST_P(EndedEarly, OnlyAStepThatEndedEarlyKeepsTheOlderFiles) {
  const EndedEarlyCase& c = GetParam();
  writeFile("d.csv", c.data);
  writeFile("o.csv", "old\n1\n");
  EXPECT_EQ(runChild(spec("proc durafit data=d; " + kFit + c.by + " output out=o p=p; run;")), 1) << log_;
  EXPECT_EQ(lastStep()["abortCode"], c.abortCode);
  EXPECT_TRUE(issued(0, c.message)) << log_;
  EXPECT_EQ(firstDataSet()["written"].get<bool>(), c.replaced);
  EXPECT_EQ(firstDataSet()["obs"], 0);
  if (c.replaced) EXPECT_EQ(readCsv(work_ / "o.csv"), (std::vector<std::vector<std::string>>{{"x1", "x2", "y", "p"}}));
  else EXPECT_EQ(slurpFile(work_ / "o.csv"), "old\n1\n");
}

INSTANTIATE_TEST_SUITE_P(Files, EndedEarly, ::testing::ValuesIn(endedEarlyCases()),
                         [](const ::testing::TestParamInfo<EndedEarlyCase>& i) { return caseName(i.param.what); });

}  // namespace
