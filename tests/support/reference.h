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
// Runs a reference script kept beside the tests (path relative to the
// source tree, "tests/numeric/hilbert_reference.py") with the arguments
// given, and parses what it printed as numbers. Fails the test when it fails.
std::vector<double> pythonScriptValues(const std::string& script, const std::vector<std::string>& args);
// Values one per line in a fresh temporary file, full precision; its path.
std::string valuesFile(const std::vector<double>& v);
// Values as a Python list literal, full precision.
std::string pyList(const std::vector<double>& v);
// Writes a file in a fresh temporary folder and returns its path.
std::string tempFile(const std::string& name, const std::string& contents);

}  // namespace orvo::test
