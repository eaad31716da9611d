// vorn: runs programs of DURAFIT steps and shows their results.
#include <cstdio>
#include <fstream>
#include <iostream>

#include <CLI/CLI.hpp>

#include "vorn/core/host.h"
#include "vorn/core/loader.h"
#include "vorn/graphics/report.h"
#include "vorn/data/csv_reader.h"
#include "vorn/output/json_writer.h"
#include "vorn/output/listing.h"
#include "vorn/output/run_files.h"
#include "vorn/parser/parser_host.h"
#include "vorn/program/runner.h"

int main(int argc, char** argv) {
  CLI::App app{"vorn: run DURAFIT programs"};
  app.require_subcommand(0, 1);
  bool showVersion = false;
  std::string modulePath = vorn::defaultModulePath();
  app.add_flag("--version", showVersion, "print the module's version record");
  app.add_option("--module", modulePath, "path of the procedure module");

  vorn::HostOptions opts;
  std::string program, jsonPath;
  CLI::App* run = app.add_subcommand("run", "run a program file");
  run->add_option("program", program, "program file (.vrn)")->required();
  run->add_option("--json", jsonPath, "write the JSON transcript to this file");
  run->add_option("--work", opts.workDir, "directory of the WORK library");
  std::string htmlPath;
  run->add_option("--svg-dir", opts.svgDir, "draw each graph as an SVG file in this directory");
  run->add_option("--html", htmlPath, "write the run as one HTML page with its graphs");
  run->add_flag("--msgnum", opts.msgnum, "prefix log lines with [catalogue/number]");
  run->add_flag("!--nographics", opts.graphics, "report graphics off to the procedure");
  run->add_option("--fail-alloc", opts.failAllocAt, "test hook: fail the k-th allocation of each step");
  run->add_flag("--fail-store-open", opts.failStoreOpen, "test hook: fail utility store opens");
  run->add_option("--fail-store-open-at", opts.failStoreOpenAt, "test hook: fail the k-th utility store open of each step");
  run->add_flag("--fail-sort", opts.failSort, "test hook: every host sort fails");
  run->add_option("--fail-work-alloc-min", opts.failWorkAllocMin,
                  "test hook: refuse requests that may fail (flags 0x2xxx) of at least this many bytes");
  run->add_option("--fail-ds-write", opts.failDsWriteAt,
                  "test hook: the k-th row written to an output data set in a step fails");
  run->add_option("--pause-ds-write", opts.pauseDsWriteAt,
                  "test hook: before the k-th row written in a step, say so on stderr and wait for a signal");
  run->add_flag("--pause-ds-commit", opts.pauseDsCommit,
                "test hook: between putting a CSV file and its sidecar in place, say so and wait for SIGKILL");
  run->add_flag("--counted-temp-names", opts.countedTempNames,
                "test hook: temporary file names end in a counter instead of random letters");
  run->add_option("--fail-option", opts.failOption, "test hook: a system option whose read fails");
  run->add_option("--force-clock", opts.forceClock, "test hook: fixed clock value in seconds");
  run->add_option("--inject-worker-abort", opts.injectWorkerAbort, "test hook: abort code for a worker");
  run->add_option("--fail-extension-load", opts.failExtensionLoad, "test hook: loading this extension fails");
  run->add_flag("--fail-pool-create", opts.failPoolCreate, "test hook: the thread pool cannot be created");
  run->add_option("--fail-enqueue-at", opts.failEnqueueAt, "test hook: the k-th thread-pool enqueue fails");
  run->add_option("--fail-event-create-at", opts.failEventCreateAt, "test hook: the k-th event creation fails");
  run->add_flag("--fail-event-arm", opts.failEventArm, "test hook: arming a completion event fails");
  run->add_option("--fail-thread-create-at", opts.failThreadCreateAt, "test hook: the k-th thread creation fails");
  run->add_option("--mem-kb", opts.memKilobytes, "the memory figure the host reports, in kilobytes");
  run->add_option("--inject-worker-abort-at", opts.injectWorkerAbortAt,
                  "test hook: the injected worker abort comes at the k-th recovery call");
  run->add_option("--fail-kpool-create", opts.failKernelPoolCreate, "test hook: creating this kernel pool fails");
  run->add_option("--fail-kpool-alloc-at", opts.failKernelPoolAllocAt, "test hook: the k-th kernel-pool allocation fails");
  int32_t readThreads = 0;
  run->add_option("--read-threads", readThreads, "threads that read CSV data sets (default: CPUs, at most 8)");
  std::string renderInput, renderSvgDir, renderHtml, renderJson;
  CLI::App* render = app.add_subcommand("render", "draw the graphs of a saved JSON transcript");
  render->add_option("transcript", renderInput, "JSON transcript of a run (--json)")->required();
  render->add_option("--svg-dir", renderSvgDir, "draw each graph as an SVG file in this directory");
  render->add_option("--html", renderHtml, "write the run as one HTML page with its graphs");
  render->add_option("--json", renderJson, "write the transcript again, with the SVG paths");
  bool dumpNodes = false;
  run->add_flag("--dump-nodes", dumpNodes, "print the statement list after each step's parse");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int rc = app.exit(e);
    return rc == 0 ? 0 : 2;
  }

  if (readThreads > 0) vorn::setCsvReadThreads(readThreads);
  if (render->parsed()) {
    try {
      std::ifstream in(renderInput);
      if (!in) throw std::runtime_error("cannot read " + renderInput);
      nlohmann::json doc = nlohmann::json::parse(in);
      const vorn::graphics::Drawings drawings = vorn::graphics::drawGraphs(doc);
      if (!renderSvgDir.empty()) {
        vorn::graphics::writeSvgFiles(doc, drawings, renderSvgDir);
        vorn::graphics::addSvgPaths(doc, renderSvgDir);
      }
      if (!renderHtml.empty()) vorn::graphics::writeHtml(doc, drawings, renderHtml);
      if (!renderJson.empty()) vorn::writeJson(doc, renderJson);
      return 0;
    } catch (const std::exception& e) {
      std::cerr << "ERROR: " << e.what() << "\n";
      return 1;
    }
  }

  try {
    vorn::Host host(opts);
    vorn::Module module(modulePath, host);
    if (showVersion) {
      VersionRecord v = module.version();
      std::printf("release: %s\nbranch: %s\nbuilt: %llu\nfamily: %s\nplatform: %s\n", v.release, v.branch,
                  static_cast<unsigned long long>(v.buildTime), v.family0, v.platform);
      std::printf("image: %.20s %s\n", module.image().releaseCode, module.image().buildDate);
      return 0;
    }
    if (run->parsed()) {
      vorn::parserState().dumpNodes = dumpNodes;
      vorn::enableListing(host, std::cout);
      const vorn::RunResult result = vorn::runProgramFile(host, module, program);
      const bool written = vorn::writeRunFiles(host, opts.svgDir, htmlPath, jsonPath, std::cout);
      return written ? result.exitStatus : 1;
    }
    std::cout << app.help();
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "ERROR: " << e.what() << "\n";
    return 1;
  }
}
