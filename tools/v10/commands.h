// The subcommands. Each returns the exit status: 0 done, 1 done with warnings, 2 error.
#pragma once
#include <string>
#include <vector>

#include "shapes.h"

int run_info(const std::vector<std::string>& files);
int run_make(const std::string& shape, const std::string& out, const ShapeOptions& options);
int run_export(const std::string& in, const std::string& out);

struct ConvertOptions {
  bool quiet = false;
  bool keep_size = false;  // neither centred nor scaled: whole units as given
  int32_t radius = 0;      // the farthest corner's distance after scaling
};
int run_convert(const std::string& in, const std::string& out, const ConvertOptions& options);

// Prints "v10: CONTEXT: MESSAGE" on stderr.
void report_error(const std::string& context, const std::string& message);
