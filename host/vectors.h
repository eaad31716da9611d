// Service vector numbers of the host context. Vector m sits at index m of the
// context's vector array; the numbers are the host's and never change.
#pragma once

enum HostVector : int {
  HostCore = 0,          // message texts, host-callable entries, clock, locale upper-casing
  HostObjects = 1,       // release of host-made entries, text comparison
  HostCollate = 4,       // locale-aware comparison of blank-padded texts
  HostTree = 10,         // keyed trees of level values
  HostMatrix = 11,       // sweep of packed symmetric matrices
  HostKernel = 30,       // end of step, pools, numbered messages, options, log, formats
  HostLanguage = 31,     // statement tokens and parse items, macro symbol table
  HostUtilFiles = 39,    // utility stores, variable information, record requests
  HostMacro = 40,        // macro variables
  HostStmtParser = 139,  // the statement parser engine
  HostTimer = 155,       // wall-clock seconds
  HostLog = 197,         // plain log lines
  HostDataSets = 203,    // data sets, BY groups, variable maps, records
  HostDataSetOut = 205,  // closing an output data set
  HostStrings = 320,     // string objects for output attributes
  HostOutputRoot = 326,  // the step's root output object
  HostSort = 472,        // the host sort
};

inline constexpr int kHostVectorCount = 473;
