// Runs numpy scripts for cross-checks: python3 with numpy is a test dependency, and a test that
// needs it fails when it is missing.
#pragma once

#include <string>
#include <vector>

// Runs script with /usr/bin/python3 (numpy imported as np, sys imported) and the given arguments;
// answers the exit status (nonzero also when python3 or numpy is missing).
int runNumpy(const std::string& script, const std::vector<std::string>& args);

void writeFloatFile(const std::string& path, const std::vector<float>& values);
std::vector<float> readFloatFile(const std::string& path);
std::vector<double> readDoubleFile(const std::string& path);
std::string readTextFile(const std::string& path);
void writeTextFile(const std::string& path, const std::string& text);
