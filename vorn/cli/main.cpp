// vorn: runs programs of DURAFIT steps and shows their results.
#include <cstdio>
#include <memory>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <CLI/CLI.hpp>

#include "host/msgarg.h"
#include "vorn/core/host.h"
#include "vorn/core/loader.h"
#include "vorn/graphics/report.h"
#include "vorn/graphics/run_graphics.h"
#include "vorn/data/csv_reader.h"
#include "vorn/output/json_writer.h"
#include "vorn/output/listing.h"
#include "vorn/output/run_files.h"
#include "vorn/parser/parser_host.h"
#include "vorn/program/runner.h"

namespace {

constexpr int32_t kMsgSvgFolder = 173;  // catalogue 0

// What the command line asked for.
struct Command {
  bool showVersion = false;
  std::string modulePath = vorn::defaultModulePath();
  vorn::HostOptions opts;
  std::string program, jsonPath, htmlPath;
  // Zero or less counts as not given: main then leaves the CSV reader's own thread count alone.
  int32_t readThreads = 0;
  // Zero means that --linesize was not given. The option's range check looks at typed values only,
  // so this default does not have to pass it.
  size_t lineWidth = 0;
  bool dumpNodes = false;
  std::string renderInput, renderSvgDir, renderHtml, renderJson;
  // Both subcommands belong to the CLI::App and are null until defineCommand has run; main asks
  // them which one was used.
  CLI::App* run = nullptr;
  CLI::App* render = nullptr;
};

// The test hooks: options of `run` that make a service fail on purpose.
void addTestHooks(CLI::App* run, vorn::HostOptions& opts) {
  // The shared group name puts these options under a heading of their own in the help of run. They
  // write straight into opts, so a hook that is not given leaves the default of HostOptions in
  // force.
  const char* g = "Testing (fault injection, off by default)";
  run->add_option("--fail-alloc", opts.failAllocAt, "fail the k-th allocation of each step")->group(g);
  run->add_flag("--fail-store-open", opts.failStoreOpen, "fail utility store opens")->group(g);
  run->add_option("--fail-store-open-at", opts.failStoreOpenAt, "fail the k-th utility store open of each step")
      ->group(g);
  run->add_flag("--fail-sort", opts.failSort, "every host sort fails")->group(g);
  run->add_option("--fail-work-alloc-min", opts.failWorkAllocMin,
                  "refuse requests that may fail (flags 0x2xxx) of at least this many bytes")
      ->group(g);
  run->add_option("--fail-ds-write", opts.failDsWriteAt, "the k-th row written to an output data set in a step fails")
      ->group(g);
  run->add_option("--fail-output-row", opts.failOutputRowAt,
                  "the k-th row added to an output object in a step runs out of memory")
      ->group(g);
  run->add_option("--pause-ds-write", opts.pauseDsWriteAt,
                  "before the k-th row written in a step, say so on stderr and wait for a signal")
      ->group(g);
  run->add_flag("--pause-ds-commit", opts.pauseDsCommit,
                "between putting a CSV file and its sidecar in place, say so and wait for SIGKILL")
      ->group(g);
  run->add_flag("--counted-temp-names", opts.countedTempNames,
                "temporary file names end in a counter instead of random letters")
      ->group(g);
  run->add_option("--fail-option", opts.failOption, "a system option whose read fails")->group(g);
  run->add_option("--force-clock", opts.forceClock, "fixed clock value in seconds")->group(g);
  run->add_option("--inject-worker-abort", opts.injectWorkerAbort, "abort code for a worker")->group(g);
  run->add_option("--fail-extension-load", opts.failExtensionLoad, "loading this extension fails")->group(g);
  run->add_flag("--fail-pool-create", opts.failPoolCreate, "the thread pool cannot be created")->group(g);
  run->add_option("--fail-enqueue-at", opts.failEnqueueAt, "the k-th thread-pool enqueue fails")->group(g);
  run->add_option("--fail-event-create-at", opts.failEventCreateAt, "the k-th event creation fails")->group(g);
  run->add_flag("--fail-event-arm", opts.failEventArm, "arming a completion event fails")->group(g);
  run->add_option("--fail-thread-create-at", opts.failThreadCreateAt, "the k-th thread creation fails")->group(g);
  run->add_option("--mem-kb", opts.memKilobytes, "the memory figure the host reports, in kilobytes")->group(g);
  run->add_option("--inject-worker-abort-at", opts.injectWorkerAbortAt,
                  "the injected worker abort comes at the k-th recovery call")
      ->group(g);
  run->add_option("--fail-kpool-create", opts.failKernelPoolCreate, "creating this kernel pool fails")->group(g);
  run->add_option("--fail-kpool-alloc-at", opts.failKernelPoolAllocAt, "the k-th kernel-pool allocation fails")
      ->group(g);
}

// CLI11 keeps references to the fields of c and fills them during the parse, so c must stay alive
// and in place until parse has returned.
void defineCommand(CLI::App& app, Command& c) {
  // Zero subcommands are accepted so that --version can stand alone; main deals with a command
  // line that has neither.
  app.require_subcommand(0, 1);
  app.add_flag("--version", c.showVersion, "print the module's version record");
  app.add_option("--module", c.modulePath, "path of the procedure module");

  c.run = app.add_subcommand("run", "run a program file");
  CLI::App* run = c.run;
  run->add_option("program", c.program, "program file (.vrn)")->required();
  run->add_option("--json", c.jsonPath, "write the JSON transcript to this file");
  run->add_option("--work", c.opts.workDir, "directory of the WORK library");
  run->add_option("--svg-dir", c.opts.svgDir, "draw each graph as an SVG file in this directory");
  run->add_option("--html", c.htmlPath, "write the run as one HTML page with its graphs");
  run->add_option("--linesize", c.lineWidth, "width of the listing's lines")
      ->check(CLI::Range(vorn::kMinLineWidth, vorn::kMaxLineWidth));
  run->add_flag("--msgnum", c.opts.msgnum, "prefix log lines with [catalogue/number]");
  // The leading ! makes this a negated flag: giving --nographics stores false in graphics.
  run->add_flag("!--nographics", c.opts.graphics, "report graphics off to the procedure");
  run->add_option("--read-threads", c.readThreads, "threads that read CSV data sets (default: CPUs, at most 8)");
  run->add_flag("--dump-nodes", c.dumpNodes, "print the statement list after each step's parse");
  addTestHooks(run, c.opts);

  c.render = app.add_subcommand("render", "draw the graphs of a saved JSON transcript");
  c.render->add_option("transcript", c.renderInput, "JSON transcript of a run (--json)")->required();
  c.render->add_option("--svg-dir", c.renderSvgDir, "draw each graph as an SVG file in this directory");
  c.render->add_option("--html", c.renderHtml, "write the run as one HTML page with its graphs");
  c.render->add_option("--json", c.renderJson, "write the transcript again, with the SVG paths");
}

// Works from the saved JSON alone, with no host or module. The graphs are drawn once and shared by
// the SVG and HTML output. An unreadable file or malformed JSON leaves as an exception, which main
// reports with status 1.
int renderTranscript(const Command& c) {
  std::ifstream in(c.renderInput);
  if (!in) throw std::runtime_error("cannot read " + c.renderInput);
  nlohmann::json doc = nlohmann::json::parse(in);
  const vorn::graphics::Drawings drawings = vorn::graphics::drawGraphs(doc);
  if (!c.renderSvgDir.empty()) {
    vorn::graphics::writeSvgFiles(doc, drawings, c.renderSvgDir);
    // The paths must be in doc before writeJson below, or the new transcript would lack them.
    // Without --svg-dir none are added.
    vorn::graphics::addSvgPaths(doc, c.renderSvgDir);
  }
  if (!c.renderHtml.empty()) vorn::graphics::writeHtml(doc, drawings, c.renderHtml);
  if (!c.renderJson.empty()) vorn::writeJson(doc, c.renderJson);
  return 0;
}

// The build time of the module as a UTC date.
std::string buildDate(uint64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // gmtime_r ignores the local time zone, on which the fixed UTC in the format relies, and fills
  // our own tm instead of a shared one. 86400 seconds give "1970-01-02 00:00:00 UTC", 23
  // characters and a zero byte, which fits the 32 of buf.
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
  return buf;
}

void printVersion(vorn::Module& module) {
  VersionRecord v = module.version();
  // The temporary string from buildDate lives until the end of this statement, so its c_str() is
  // valid while printf reads it.
  std::printf("release: %s\nbranch: %s\nbuilt: %s\nfamily: %s\nplatform: %s\n", v.release, v.branch,
              buildDate(v.buildTime).c_str(), v.family0, v.platform);
  // The precision stops the read after 20 characters, so releaseCode needs no zero byte if it
  // fills that many.
  std::printf("image: %.20s %s\n", module.image().releaseCode, module.image().buildDate);
}

// The folder of --svg-dir, made when missing; "" when it can be used, else why not.
std::string svgFolderProblem(const std::string& dir) {
  // With ec, file system failures come back as a code instead of an exception. A folder that is
  // already there is no error.
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return ec.message();
  // This is false both for a path that is something else, such as a plain file, and for one that
  // cannot be examined.
  if (!std::filesystem::is_directory(dir, ec)) return "it is not a folder";
  return "";
}

// The sinks are attached before runProgramFile, since a sink added later would miss what the run
// had already sent. writeRunFiles comes last on both ways out.
int runProgram(const Command& c, vorn::Host& host, vorn::Module& module) {
  vorn::parserState().dumpNodes = c.dumpNodes;
  vorn::enableListing(host, std::cout);
  // The JSON, the graphs and the HTML report go out as the run goes.
  host.transcript().keepDocument(false);
  // The transcript is handed a bare pointer while ownership stays here, so json, and graphics
  // below, must live through the run and the writeRunFiles call.
  std::unique_ptr<vorn::JsonStream> json;
  if (!c.jsonPath.empty()) {
    json = std::make_unique<vorn::JsonStream>(c.jsonPath);
    host.transcript().addSink(json.get());
  }
  // The folder is tried before the program starts, so an unusable one ends the command with status
  // 1 and no step is run. No graphics object exists yet at this point, hence the nullptr below.
  if (!c.opts.svgDir.empty()) {
    // why is declared in the condition and so lives through the block, which keeps the pointer
    // stored in args valid for the call to issue.
    if (const std::string why = svgFolderProblem(c.opts.svgDir); !why.empty()) {
      const HostMsgArg args[] = {msgCStr(c.opts.svgDir.c_str()), msgCStr(why.c_str())};
      host.issue(0, kMsgSvgFolder, args);
      vorn::writeRunFiles(host, nullptr, json.get(), std::cout);
      return 1;
    }
  }
  // One object serves both outputs, so it is needed when either path is given; the other path may
  // then be empty.
  std::unique_ptr<vorn::graphics::RunGraphics> graphics;
  if (!c.opts.svgDir.empty() || !c.htmlPath.empty()) {
    graphics = std::make_unique<vorn::graphics::RunGraphics>(c.opts.svgDir, c.htmlPath);
    host.transcript().addSink(graphics.get());
  }
  const vorn::RunResult result = vorn::runProgramFile(host, module, c.program);
  const bool written = vorn::writeRunFiles(host, graphics.get(), json.get(), std::cout);
  // A failed write overrides the program's own status: a run that ended with 0 still gives 1.
  return written ? result.exitStatus : 1;
}

}  // namespace

// The exit status is 0 for success, 2 for a command line that cannot be used and 1 for an
// exception; a run can also return the status of its program.
int main(int argc, char** argv) {
  CLI::App app{"vorn: run DURAFIT programs"};
  Command c;
  defineCommand(app, c);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // A request for help arrives here as a ParseError too; exit prints the help and returns 0. The
    // other codes of CLI11 are folded into 2, which keeps usage errors apart from the 1 used for
    // failures.
    int rc = app.exit(e);
    return rc == 0 ? 0 : 2;
  }
  // These two settings do not travel in c.opts, so they are put in place here, before a program
  // can read data or print a listing.
  if (c.readThreads > 0) vorn::setCsvReadThreads(c.readThreads);
  if (c.lineWidth > 0) vorn::setListingWidth(c.lineWidth);
  try {
    // render returns before Host and Module are built, so a transcript can be drawn without the
    // procedure module. It also takes precedence over --version.
    if (c.render->parsed()) return renderTranscript(c);
    // host must exist first because module is built with it. Destruction runs the other way round,
    // so module is gone before host.
    vorn::Host host(c.opts);
    vorn::Module module(c.modulePath, host);
    // With both --version and run, the record is printed and the program is not run.
    if (c.showVersion) {
      printVersion(module);
      return 0;
    }
    if (c.run->parsed()) return runProgram(c, host, module);
    // Neither --version nor a subcommand was given, so this counts as a usage error with status 2,
    // though the help text goes to standard output.
    std::cout << app.help();
    return 2;
  } catch (const std::exception& e) {
    // Exceptions from loading the module, running or rendering end here as one line on stderr,
    // apart from the normal output on stdout.
    std::cerr << "ERROR: " << e.what() << "\n";
    return 1;
  }
}
