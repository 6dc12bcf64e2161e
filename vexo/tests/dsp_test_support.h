// Helpers shared by the resampler, filter, design and statistics tests.
#ifndef VEXO_TESTS_DSP_TEST_SUPPORT_H
#define VEXO_TESTS_DSP_TEST_SUPPORT_H

#include "zavokit/zk_debug.h"

#include <cmath>
#include <complex>
#include <mutex>
#include <string>
#include <vector>

namespace dsptest {

constexpr double kPi = 3.14159265358979323846;

// Collects the lines written to the default logger while it lives.
class LogCapture {
  public:
    LogCapture() {
        logger_ = ZKLOG_CreateLogger(&LogCapture::onLine, this);
        previous_ = ZKLOG_SetDefaultLogger(logger_);
    }
    ~LogCapture() {
        ZKLOG_SetDefaultLogger(previous_);
        ZKLOG_CloseLogger(logger_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool contains(const std::string& text) const {
        std::lock_guard lock(mutex_);
        for (const auto& line : lines_)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    size_t count() const {
        std::lock_guard lock(mutex_);
        return lines_.size();
    }
    std::string all() const {
        std::lock_guard lock(mutex_);
        std::string s;
        for (const auto& line : lines_)
            s += line + "\n";
        return s;
    }

  private:
    static void onLine(void* context, int, const char* text) {
        auto* self = static_cast<LogCapture*>(context);
        std::lock_guard lock(self->mutex_);
        self->lines_.emplace_back(text ? text : "");
    }
    _ZKLOGGER* logger_ = nullptr;
    _ZKLOGGER* previous_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

inline std::vector<float> sine(double frequency, double rate, size_t count, double amplitude = 1.0,
                               double phase = 0.0) {
    std::vector<float> v(count);
    for (size_t i = 0; i < count; ++i)
        v[i] = static_cast<float>(amplitude *
                                  std::sin(2.0 * kPi * frequency * static_cast<double>(i) / rate + phase));
    return v;
}

// Amplitude of the component at `frequency` by least squares over the samples.
inline double toneAmplitude(const float* x, size_t n, double frequency, double rate) {
    double cc = 0, ss = 0, cs = 0, xc = 0, xs = 0;
    for (size_t i = 0; i < n; ++i) {
        const double w = 2.0 * kPi * frequency * static_cast<double>(i) / rate;
        const double c = std::cos(w), s = std::sin(w);
        cc += c * c;
        ss += s * s;
        cs += c * s;
        xc += x[i] * c;
        xs += x[i] * s;
    }
    const double det = cc * ss - cs * cs;
    const double a = (xc * ss - xs * cs) / det, b = (xs * cc - xc * cs) / det;
    return std::sqrt(a * a + b * b);
}

// Response of a cascade of sections (a1, a2, b0, b1, b2) at w radians per sample.
inline std::complex<double> cascadeResponse(const std::vector<double>& sections, double w) {
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
    std::complex<double> h = 1.0;
    for (size_t k = 0; k + 5 <= sections.size(); k += 5) {
        const double* s = &sections[k];
        h *= (s[2] + s[3] * z1 + s[4] * z2) / (1.0 + s[0] * z1 + s[1] * z2);
    }
    return h;
}

inline double db(double linear) {
    return 20.0 * std::log10(linear);
}

} // namespace dsptest

#endif
