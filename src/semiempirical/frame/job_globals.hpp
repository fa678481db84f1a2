// Per-job globals that the text sinks read: the debug word, the batch files and the logging,
// status and warning flags of the settings records. The receivers of the job write them; the
// sinks and the message formatting only read them.
#pragma once
#include <cstdint>
#include <cstdio>

// Debug level 0 to 15 from the debug word; main sets -1 before anything else, so the debug
// lines written before the debug word arrives are kept. 0 silences DebugPrint.
inline int32_t debug = 0;
// 0 interactive (texts go to files of the working directory and over the link), 1 batch (texts
// go to the batch text file). Any other value opens the batch file but the sinks write as
// interactive.
inline int32_t ComputeMode = 0;
// Batch index n of the batch files (bits 0 to 23 of the debug word).
inline int32_t BatchIndex = 0;

// Paths of the batch files: the batch directory followed by "Batch%d.txt", "Batch%d.ext" and
// "Batch%d.snp" with the batch index.
inline char szLogPath[256] = "";
inline char szExtPath[256] = "";
inline char szSnpPath[256] = "";

// From the print-level word of QuantumInfo: log level (low 16 bits), status level (high 16
// bits), and fLogging = 1 when the log level is non-zero. Log writes only when fLogging > 0;
// a non-zero WillStatusPrint adds status lines to the log file.
inline int32_t WillLogPrint = 0;
inline int32_t WillStatusPrint = 0;
inline int32_t fLogging = 0;

// Copy of ComputeInfo.fSendWarnings, set when the compute settings arrive: warnings are sent
// to the front end only when it is non-zero.
inline int32_t fSendWarnings = 0;

// The open batch text file (StartOutput), or none.
inline FILE *outputfile = nullptr;

// Returns every global above, the print-outs' view of the job (gPrint) and the error state
// (no frame, no recorded error) to their state at process start; closes the batch text file.
void ResetTextState();
