// The project's parameter files as the front end reads them, for the in-process gradient jobs.
#include "frontend/bounded_file.cpp"  // NOLINT(bugprone-suspicious-include)
#include "frontend/params_files.cpp"  // NOLINT(bugprone-suspicious-include)
