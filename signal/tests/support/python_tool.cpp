#include "support/python_tool.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

} // namespace

int runNumpy(const std::string& script, const std::vector<std::string>& args) {
    std::string command = "/usr/bin/python3 -c " + quoted("import numpy as np, sys\n" + script);
    for (const std::string& a : args)
        command += " " + quoted(a);
    return std::system(command.c_str());
}

void writeFloatFile(const std::string& path, const std::vector<float>& values) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(values.data()), std::streamsize(values.size() * sizeof(float)));
}

std::vector<float> readFloatFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<float> out(bytes.size() / sizeof(float));
    for (size_t i = 0; i < out.size(); ++i)
        std::memcpy(&out[i], bytes.data() + i * sizeof(float), sizeof(float));
    return out;
}

std::vector<double> readDoubleFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<double> out(bytes.size() / sizeof(double));
    for (size_t i = 0; i < out.size(); ++i)
        std::memcpy(&out[i], bytes.data() + i * sizeof(double), sizeof(double));
    return out;
}

std::string readTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeTextFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}
