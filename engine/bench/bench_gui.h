// Entry point of the engine benchmarks that paint: they run inside an offscreen Qt application.
#pragma once

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdlib>
#include <string>

namespace bench {

// Runs the chosen benchmarks; setup, when given, runs once the application exists.
inline int runWithGui(int argc, char** argv, const char* name, void (*setup)() = nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qargc = 1;
    std::string appName(name);
    char* qargv[] = {appName.data(), nullptr};
    QGuiApplication app(qargc, qargv);
    if (setup) setup();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
