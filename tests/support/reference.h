// Independent reference values from the system's numpy/scipy, and temporary files.
#pragma once

#include <string>
#include <vector>

namespace orvo::test {

// Runs Python code in the system interpreter (/usr/bin/python3, where numpy
// and scipy live) and returns what it printed. Fails the test when it fails.
std::string python(const std::string& code);
// The same, parsing the output as whitespace-separated numbers ("nan" allowed).
std::vector<double> pythonValues(const std::string& code);
// Values as a Python list literal, full precision.
std::string pyList(const std::vector<double>& v);
// Writes a file in a fresh temporary folder and returns its path.
std::string tempFile(const std::string& name, const std::string& contents);

}  // namespace orvo::test
