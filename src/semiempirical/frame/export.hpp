// The batch export file: in batch mode the results of a job go to "Batch%d.ext" in the batch
// directory, a text of bracketed sections between "[Quenvale begin]" and "[Quenvale end]" that
// the front end reads later. Reals are written "%lf", integers "%d", lists comma-joined with
// backslash continuation lines.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "lib/util/error.hpp"

inline constexpr const char *szQuenvaleHeader = "[Quenvale begin]";
inline constexpr const char *szQuenvaleTrailer = "[Quenvale end]";

// Fatal error of an export file that cannot be created or written (path, the system's reason).
inline constexpr EMD kEmdExportFile = 0x6126;

// Creates the export file at path for writing; one that cannot be created is the fatal error
// kEmdExportFile with the system's reason.
FILE *CreateExportFile(const char *path);
// Closes the export file f that a writer filled at path. A write or a close that failed (a full
// disc, a file-size limit) removes the file cut short, so that no partial results stay under its
// name, and is the fatal error kEmdExportFile with the system's reason.
void CloseExportFile(FILE *f, const char *path);

// Writes the export file of the job at szExtPath (the NDO edition first notes the path in the
// system log).
void DoExport();
// The same with another program's writer of the file.
void DoExportWith(int (*writer)(const char *path));
// Writes the export file of the semi-empirical job at path; returns 1. A path that is empty or
// a file that cannot be created or written is the fatal error kEmdExportFile.
int ExportFileSz(const char *path);

// The IR sections of a vibrational analysis from the spectra state ("[ir-band-count]" to
// "[moments-of-inertia]"); every back end with a vibrational analysis writes them alike.
void WriteIRExportSections(FILE *file);

// A list text with its continuation breaks: a backslash and a line feed after the first comma
// or blank beyond column 72 and before every ';' comment but the first, and a final line feed.
std::string WithLineBreaks(std::string_view text);
// Writes WithLineBreaks(text) to the file.
void PrintWithLineBreaks(FILE *file, const char *text);

// Appends a real as "%lf".
void AppendReal(std::string &text, double value);
