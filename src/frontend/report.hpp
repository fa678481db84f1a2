// What orlorun prints of a finished job: for a person, or every block by name as JSON.
#pragma once
#include <string>

#include "frontend/job.hpp"

namespace frontend {

std::string ReportText(const JobRequest &req, const RunResult &r);
std::string ReportJson(const JobRequest &req, const RunResult &r);

}  // namespace frontend
