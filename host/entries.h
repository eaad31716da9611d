// Entry numbers within each service vector. They are ours (the host layer and
// the module agree on them here, once); a vector's numbers never move, new
// services are appended.
#pragma once

namespace hostentry {

enum Core : int {
  kCoreMsgTextRef = 0,     // text of a catalogue message by reference
  kCoreMsgTextCopy = 1,    // copy of a catalogue message text
  kCoreEntryMake = 2,      // make a host-callable entry from a module routine
  kCoreClockNow = 3,       // current time as a double
  kCoreUpcaseLocale = 4,   // locale upper-casing of a text
  kCoreCount
};

enum Objects : int {
  kObjEntryRelease = 0,    // release a host-made entry
  kObjCount
};

enum Collate : int {
  kCollateCompare = 0,     // locale comparison of two blank-padded texts
  kCollateCount
};

enum Tree : int {
  kTreeInsert = 0,
  kTreeToList = 1,
  kTreeCount
};

enum Matrix : int {
  kMatrixSweepPivot = 0,
  kMatrixCount
};

enum Kernel : int {
  kKernStepEnd = 0,
  kKernStepSetTermHandler = 1,
  kKernPoolCreate = 2,
  kKernPoolDestroy = 3,
  kKernPoolRealloc = 4,
  kKernMsgIssue = 5,
  kKernMsgNoMemory = 6,
  kKernMsgForCode = 7,
  kKernOptGetNum = 8,
  kKernOptGetText = 9,
  kKernSettingText = 10,
  kKernFormatText = 11,
  kKernNameNormalize = 12,
  kKernVarFmtResolve = 13,
  kKernVarFmtRelease = 14,
  kKernMemInfo = 15,
  kKernMemPending = 16,
  kKernStmtBufCheck = 17,
  kKernStmtBufRelease = 18,
  kKernSessionEncoding = 19,
  kKernFpCondition = 20,   // a continuable floating-point condition was raised
  kKernEventWait = 21,
  kKernEventDescInit = 22,
  kKernCount = 64
};

enum Language : int {
  kLangTokenNext = 0,
  kLangTokenSkip = 1,
  kLangParseItemText = 2,
  kLangParseItemInfo = 3,
  kLangParseCurItem = 4,
  kLangParseNumber = 5,
  kLangMacroTable = 6,
  kLangMacroTableEnd = 7,
  kLangNameListSize = 8,
  kLangNameListFill = 9,
  kLangListAdd = 10,
  kLangGrammarTrace = 11,
  kLangCount = 32
};

enum UtilFiles : int {
  kUtilStoreOpen = 0,
  kUtilStoreSeek = 1,
  kUtilStoreRead = 2,
  kUtilStoreWrite = 3,
  kUtilStoreClose = 4,
  kUtilStoreRewind = 5,
  kUtilVarInfo = 6,
  kUtilRecComplete = 7,
  kUtilVarDefInit = 8,
  kUtilCount = 32
};

enum Macro : int {
  kMacroGetNum = 0,
  kMacroSetNum = 1,
  kMacroGetText = 2,
  kMacroCount = 8
};

enum StmtParser : int {
  kParseStmts = 0,
  kStmtParserCount = 4
};

enum Timer : int {
  kTimerSeconds = 0,
  kTimerCount = 2
};

enum Log : int {
  kLogNote = 0,
  kLogPutLine = 1,
  kLogPutText = 2,
  kLogPutInt = 3,
  kLogPutCStr = 4,
  kLogPrintf = 5,
  kLogCount = 8
};

enum DataSets : int {
  kDsInfo = 0,
  kDsPosition = 1,
  kDsFindVar = 2,
  kDsVarsPrepare = 3,
  kDsCount = 4,
  kDsNextGroup = 5,
  kDsAlignGroup = 6,
  kDsLink = 7,
  kDsPrepare = 8,
  kDsDefineBegin = 9,
  kDsDefineCopyVars = 10,
  kDsDefineAddVar = 11,
  kDsDefineEnd = 12,
  kDsVarMapNew = 13,
  kDsVarMapAdd = 14,
  kDsVarMapEnd = 15,
  kDsVarMapFree = 16,
  kDsRecNext = 17,
  kDsRecDecode = 18,
  kDsRecEncode = 19,
  kDsBufRewind = 20,
  kDsBufNext = 21,
  kDataSetsCount = 48
};

enum DataSetOut : int {
  kDsClose = 0,
  kDataSetOutCount = 4
};

enum Strings : int {
  kStrLiteral = 0,
  kStrMsg = 1,
  kStrMsgArgs = 2,
  kStrFormat = 3,
  kStrContext = 49,        // the host string context
  kStringsCount = 50
};

enum OutputRoot : int {
  kOutRootGet = 0,
  kOutputRootCount = 2
};

enum Sort : int {
  kSortRun = 0,
  kSortStdRoutine0 = 1,
  kSortStdRoutine1 = 2,
  kSortStdRoutine22 = 3,
  kSortStdRoutine23 = 4,
  kSortStdRoutine24 = 5,
  kSortCount = 8
};

}  // namespace hostentry
