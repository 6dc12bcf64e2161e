#include "vexo/vexo_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct ProcDeleter {
    void operator()(_VEXO_FFTPROC* p) const { VEXO_FFTProcDestroy(p); }
};
using Proc = std::unique_ptr<_VEXO_FFTPROC, ProcDeleter>;

// 16-byte aligned float storage, as the FFTW back end wants it.
struct AlignedFloats {
    explicit AlignedFloats(size_t n)
        : data(static_cast<float*>(std::aligned_alloc(16, ((n * 4 + 15) / 16) * 16))), n(n) {
        std::fill(data, data + n, 0.0f);
    }
    ~AlignedFloats() { std::free(data); }
    AlignedFloats(const AlignedFloats&) = delete;
    float& operator[](size_t i) { return data[i]; }
    float* data;
    size_t n;
};

const char* kBackends[] = {"backend=fftw", "backend=kiss"};

std::vector<float> randomSignal(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v)
        x = dist(rng);
    return v;
}

double relativeError(const float* got, const std::complex<double>* want, int bins) {
    double err = 0.0, ref = 0.0;
    for (int k = 0; k < bins; ++k) {
        const std::complex<double> g(got[2 * k], got[2 * k + 1]);
        err += std::norm(g - want[k]);
        ref += std::norm(want[k]);
    }
    return std::sqrt(err / ref);
}

} // namespace

TEST(VexoFft, BackEndChoice) {
    struct Case {
        const char* config;
        const _VEXO_FFTOPS* ops;
    } cases[] = {{"backend=kiss", VEXOFFTBackendKiss.ops},
                 {"backend=KISS", VEXOFFTBackendKiss.ops},
                 {"size=4,backend=Kiss", VEXOFFTBackendKiss.ops},
                 {"backend=fftw", VEXOFFTBackendFFTW.ops},
                 {"backend=foo", VEXOFFTBackendFFTW.ops},
                 {"backend=kis", VEXOFFTBackendFFTW.ops},
                 {"", VEXOFFTBackendFFTW.ops},
                 {nullptr, VEXOFFTBackendFFTW.ops}};
    for (const Case& c : cases) {
        Proc f(VEXO_FFTProcCreateEx(64, c.config));
        Proc i(VEXO_IFFTProcCreateEx(64, c.config));
        ASSERT_TRUE(f && i) << (c.config ? c.config : "null");
        EXPECT_EQ(f->ops, c.ops) << (c.config ? c.config : "null");
        EXPECT_EQ(i->ops, c.ops);
        EXPECT_EQ(f->length, 64);
        EXPECT_EQ(f->inverse, 0);
        EXPECT_EQ(i->inverse, 1);
    }
    EXPECT_STREQ(VEXOFFTBackendFFTW.name, "fftw");
    EXPECT_STREQ(VEXOFFTBackendKiss.name, "kiss");
    EXPECT_EQ(VEXOFFTBackendKiss.initialize, nullptr);
    EXPECT_NE(VEXOFFTBackendFFTW.optimize, nullptr);
}

TEST(VexoFft, BadLengthsGiveNull) {
    for (int n : {0, -2, -8, 1, 7, 1023, VEXO_FFT_MAX_LENGTH + 2, 1 << 30, 0x7fffffff})
        for (const char* config : kBackends) {
            EXPECT_EQ(VEXO_FFTProcCreateEx(n, config), nullptr) << n << " " << config;
            EXPECT_EQ(VEXO_IFFTProcCreateEx(n, config), nullptr) << n << " " << config;
            EXPECT_EQ(VEXOFFTBackendKiss.create(n, false, nullptr), nullptr);
            EXPECT_EQ(VEXOFFTBackendFFTW.create(n, true, nullptr), nullptr);
        }
    Proc two(VEXO_FFTProcCreate(2));
    EXPECT_TRUE(two);
}

TEST(VexoFft, NullArgumentsFail) {
    float buf[32] = {};
    EXPECT_EQ(VEXO_FFTProcExecute(nullptr, buf, buf + 16), 0);
    EXPECT_EQ(VEXO_IFFTProcExecuteEx(nullptr, buf, buf + 16, true), 0);
    EXPECT_EQ(VEXO_FFTProcExecutePSDEx(nullptr, buf, buf, nullptr), 0);
    EXPECT_EQ(VEXO_FFTProcDestroy(nullptr), 0);
    EXPECT_EQ(VEXO_CreateComplexVector(nullptr), nullptr);
    for (const char* config : kBackends) {
        Proc p(VEXO_FFTProcCreateEx(8, config));
        EXPECT_EQ(VEXO_FFTProcExecute(p.get(), nullptr, buf), 0);
        EXPECT_EQ(VEXO_FFTProcExecute(p.get(), buf, nullptr), 0);
        EXPECT_EQ(VEXO_FFTProcExecutePSDEx(p.get(), nullptr, buf, nullptr), 0);
    }
}

TEST(VexoFft, OnesAlternatingAndInverseOfLengthEight) {
    for (const char* config : kBackends) {
        SCOPED_TRACE(config);
        Proc f(VEXO_FFTProcCreateEx(8, config));
        Proc inv(VEXO_IFFTProcCreateEx(8, config));
        ASSERT_TRUE(f && inv);
        AlignedFloats in(8), spec(10), psd(8), out(8);
        for (int i = 0; i < 8; ++i)
            in[i] = 1.0f;
        ASSERT_EQ(VEXO_FFTProcExecute(f.get(), in.data, spec.data), 5);
        EXPECT_EQ(spec[0], 8.0f);
        EXPECT_EQ(spec[1], 0.0f);
        for (int k = 2; k < 10; ++k)
            EXPECT_NEAR(spec[k], 0.0f, 1e-6);

        ASSERT_EQ(VEXO_FFTProcExecutePSDEx(f.get(), in.data, psd.data, nullptr), 5);
        const float powers[] = {64, 0, 0, 0, 0};
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR(psd[k], powers[k], 1e-5);

        AlignedFloats copy(10);
        std::copy(spec.data, spec.data + 10, copy.data);
        ASSERT_EQ(VEXO_IFFTProcExecuteEx(inv.get(), copy.data, out.data, false), 8);
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(out[i], 8.0f, 1e-5);
        std::copy(spec.data, spec.data + 10, copy.data);
        ASSERT_EQ(VEXO_IFFTProcExecuteEx(inv.get(), copy.data, out.data, true), 8);
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(out[i], 1.0f, 1e-6);

        // The Nyquist bin's power is re^2 + im^2 too.
        for (int i = 0; i < 8; ++i)
            in[i] = (i % 2) ? -1.0f : 1.0f;
        ASSERT_EQ(VEXO_FFTProcExecutePSDEx(f.get(), in.data, in.data, nullptr), 5) << "in place";
        EXPECT_NEAR(in[4], 64.0f, 1e-4);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(in[k], 0.0f, 1e-4);
    }
}

TEST(VexoFft, SameInputAndOutputIsRefused) {
    for (const char* config : kBackends) {
        SCOPED_TRACE(config);
        Proc f(VEXO_FFTProcCreateEx(8, config));
        Proc inv(VEXO_IFFTProcCreateEx(8, config));
        AlignedFloats buf(10);
        for (int i = 0; i < 10; ++i)
            buf[i] = static_cast<float>(i);
        EXPECT_EQ(VEXO_FFTProcExecute(f.get(), buf.data, buf.data), 0);
        EXPECT_EQ(VEXO_IFFTProcExecuteEx(inv.get(), buf.data, buf.data, true), 0);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(buf[i], static_cast<float>(i)) << "nothing transformed";
    }
}

TEST(VexoFft, ComplexVectors) {
    for (const char* config : kBackends) {
        SCOPED_TRACE(config);
        Proc f(VEXO_FFTProcCreateEx(1024, config));
        float* v = VEXO_CreateComplexVector(f.get());
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(v) % 16, 0u);
        const std::vector<float> x = randomSignal(1024, 3);
        AlignedFloats psd(513);
        // The vector serves as the scratch of a power spectrum and holds all 513 bins.
        ASSERT_EQ(VEXO_FFTProcExecutePSDEx(f.get(), x.data(), psd.data, v), 513);
        ASSERT_EQ(VEXO_FFTProcExecute(f.get(), x.data(), v), 513);
        for (int k = 0; k < 513; ++k)
            EXPECT_NEAR(psd[k], v[2 * k] * v[2 * k] + v[2 * k + 1] * v[2 * k + 1], 1e-3f);
        EXPECT_EQ(VEXO_DestroyComplexVector(v), 1);
    }
    AlignedFloats plain(64);
    EXPECT_EQ(VEXO_DestroyComplexVector(plain.data + 4), 0) << "no tag, nothing freed";
    EXPECT_EQ(VEXO_DestroyComplexVector(nullptr), 0);
}

TEST(VexoFft, UnalignedVectorsGiveTheSameSpectrum) {
    Proc f(VEXO_FFTProcCreateEx(256, "backend=fftw"));
    Proc inv(VEXO_IFFTProcCreateEx(256, "backend=fftw"));
    const std::vector<float> x = randomSignal(256, 11);
    AlignedFloats a(256), spec(258), back(256);
    std::copy(x.begin(), x.end(), a.data);
    ASSERT_EQ(VEXO_FFTProcExecute(f.get(), a.data, spec.data), 129);
    std::vector<float> shifted(256 + 1 + 258 + 1 + 256 + 1);
    float* in = shifted.data() + 1;
    if (reinterpret_cast<uintptr_t>(in) % 16 == 0) ++in;
    float* out = in + 257;
    std::copy(x.begin(), x.end(), in);
    ASSERT_EQ(VEXO_FFTProcExecute(f.get(), in, out), 129);
    for (int k = 0; k < 258; ++k)
        EXPECT_EQ(out[k], spec[k]);
    float* restored = out + 259;
    ASSERT_EQ(VEXO_IFFTProcExecuteEx(inv.get(), out, restored, true), 256);
    for (int i = 0; i < 256; ++i)
        EXPECT_NEAR(restored[i], x[i], 1e-5f);
}

// Both back ends against numpy's rfft (in double precision), and against each other.
TEST(VexoFft, BothBackEndsAgreeWithNumpy) {
    std::vector<int> lengths;
    for (int n = 16; n <= 16384; n *= 2)
        lengths.push_back(n);
    lengths.push_back(1000); // not a power of two
    std::vector<float> all;
    for (int n : lengths) {
        const std::vector<float> x = randomSignal(static_cast<size_t>(n), static_cast<unsigned>(n));
        all.insert(all.end(), x.begin(), x.end());
    }
    char dir[] = "/tmp/vexo_fft_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string inPath = std::string(dir) + "/in.f32";
    const std::string outPath = std::string(dir) + "/out.c128";
    std::ofstream(inPath, std::ios::binary).write(reinterpret_cast<const char*>(all.data()), all.size() * 4);
    std::string cmd = "/usr/bin/python3 -c \"import numpy as np,sys\n"
                      "x=np.fromfile(sys.argv[1],dtype=np.float32).astype(np.float64)\n"
                      "p=0\nr=[]\n"
                      "for n in map(int,sys.argv[3:]):\n r.append(np.fft.rfft(x[p:p+n]));p+=n\n"
                      "np.concatenate(r).astype(np.complex128).tofile(sys.argv[2])\" " +
                      inPath + " " + outPath;
    for (int n : lengths)
        cmd += " " + std::to_string(n);
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "python3 with numpy is a test dependency";
    std::vector<std::complex<double>> ref;
    {
        std::ifstream f(outPath, std::ios::binary);
        f.seekg(0, std::ios::end);
        ref.resize(static_cast<size_t>(f.tellg()) / sizeof(std::complex<double>));
        f.seekg(0);
        f.read(reinterpret_cast<char*>(ref.data()), ref.size() * sizeof(std::complex<double>));
    }
    std::remove(inPath.c_str());
    std::remove(outPath.c_str());
    rmdir(dir);

    size_t pos = 0, bin = 0;
    for (int n : lengths) {
        const int bins = n / 2 + 1;
        ASSERT_LE(bin + bins, ref.size());
        AlignedFloats in(static_cast<size_t>(n)), fftw(2 * bins), kiss(2 * bins);
        std::copy(all.begin() + pos, all.begin() + pos + n, in.data);
        Proc pf(VEXO_FFTProcCreateEx(n, "backend=fftw"));
        Proc pk(VEXO_FFTProcCreateEx(n, "backend=kiss"));
        ASSERT_EQ(pf->ops, VEXOFFTBackendFFTW.ops);
        ASSERT_EQ(pk->ops, VEXOFFTBackendKiss.ops);
        ASSERT_EQ(VEXO_FFTProcExecute(pf.get(), in.data, fftw.data), bins);
        ASSERT_EQ(VEXO_FFTProcExecute(pk.get(), in.data, kiss.data), bins);
        EXPECT_LT(relativeError(fftw.data, ref.data() + bin, bins), 1e-5) << "fftw N=" << n;
        EXPECT_LT(relativeError(kiss.data, ref.data() + bin, bins), 1e-5) << "kiss N=" << n;
        std::vector<std::complex<double>> k(bins);
        for (int i = 0; i < bins; ++i)
            k[i] = {kiss[2 * i], kiss[2 * i + 1]};
        EXPECT_LT(relativeError(fftw.data, k.data(), bins), 1e-5) << "fftw vs kiss N=" << n;
        pos += static_cast<size_t>(n);
        bin += static_cast<size_t>(bins);
    }
    EXPECT_EQ(bin, ref.size());
}

TEST(VexoFft, OneProcessorSharedByThreads) {
    constexpr int kN = 2048;
    for (const char* config : kBackends) {
        SCOPED_TRACE(config);
        Proc f(VEXO_FFTProcCreateEx(kN, config));
        std::vector<std::vector<float>> inputs, expected;
        for (unsigned t = 0; t < 4; ++t) {
            inputs.push_back(randomSignal(kN, 100 + t));
            expected.emplace_back(kN + 2);
            VEXO_FFTProcExecute(f.get(), inputs[t].data(), expected[t].data());
        }
        std::vector<std::thread> threads;
        std::vector<int> mismatches(4, 0);
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                AlignedFloats in(kN), out(kN + 2);
                std::copy(inputs[t].begin(), inputs[t].end(), in.data);
                for (int round = 0; round < 200; ++round) {
                    VEXO_FFTProcExecute(f.get(), in.data, out.data);
                    for (int k = 0; k < kN + 2; ++k)
                        mismatches[t] += out[k] != expected[t][k];
                }
            });
        for (auto& th : threads)
            th.join();
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(mismatches[t], 0);
    }
}

TEST(VexoFft, PsdToDb) {
    constexpr int kN = 16;
    constexpr int kHalf = kN / 2;
    AlignedFloats psd(kHalf + 1), out(kHalf + 4);
    for (int k = 0; k <= kHalf; ++k)
        psd[k] = static_cast<float>(kHalf * kHalf) * std::pow(10.0f, -k);
    psd[3] = 0.0f;
    out[kHalf + 1] = 123.0f;
    ASSERT_EQ(VEXO_PSDtoDB(kN, psd.data, out.data, nullptr, 1.0, 60.0), 1);
    for (int k = 0; k <= kHalf; ++k) {
        const double want = (k == 3) ? -60.0 : std::max(-10.0 * k, -60.0);
        EXPECT_NEAR(out[k], want, 1e-4) << k;
    }
    EXPECT_EQ(out[kHalf + 1], 123.0f) << "nothing beyond bin H";

    // Weights enter squared; the result is divided by the square root of the window norm.
    AlignedFloats weights(kHalf + 1);
    for (int k = 0; k <= kHalf; ++k)
        weights[k] = 2.0f;
    for (int k = 0; k <= kHalf; ++k)
        psd[k] = kHalf * kHalf;
    ASSERT_EQ(VEXO_PSDtoDB(kN, psd.data, out.data, weights.data, 0.25, 120.0), 1);
    for (int k = 0; k <= kHalf; ++k)
        EXPECT_NEAR(out[k], 10.0 * std::log10(4.0 * 2.0), 1e-4) << k;

    EXPECT_EQ(VEXO_PSDtoDB(0, psd.data, out.data, nullptr, 1.0, 120.0), 0);
    EXPECT_EQ(VEXO_PSDtoDB(kN, nullptr, out.data, nullptr, 1.0, 120.0), 0);
    EXPECT_EQ(VEXO_PSDtoDB(kN, psd.data, nullptr, nullptr, 1.0, 120.0), 0);
}

TEST(VexoFft, PsdToDbMatchesDoublePrecisionInPlaceAndApart) {
    constexpr int kN = 4096;
    std::vector<float> raw = randomSignal(kN / 2 + 1, 5);
    AlignedFloats psd(kN / 2 + 1), out(kN / 2 + 1), weights(kN / 2 + 1);
    for (int k = 0; k <= kN / 2; ++k)
        psd[k] = std::pow(10.0f, 12.0f * std::fabs(raw[k]) - 2.0f); // 1e-2 .. 1e10
    psd[7] = 0.0f;
    psd[100] = 1e-30f;
    VEXO_CreatePreEmphAdjust(weights.data, kN, 0.95);
    ASSERT_EQ(VEXO_PSDtoDB(kN, psd.data, out.data, weights.data, 0.375, 150.0), 1);
    const double a = 1.0 / (2048.0 * 2048.0);
    for (int k = 0; k <= kN / 2; ++k) {
        const double v = psd[k] * a * weights[k] * weights[k] / std::sqrt(0.375);
        const double want = v > 0 ? std::max(10.0 * std::log10(v), -150.0) : -150.0;
        ASSERT_NEAR(out[k], want, 2e-4 * std::max(1.0, std::fabs(want))) << k;
    }
    std::vector<float> separate(out.data, out.data + kN / 2 + 1);
    ASSERT_EQ(VEXO_PSDtoDB(kN, psd.data, psd.data, weights.data, 0.375, 150.0), 1);
    for (int k = 0; k <= kN / 2; ++k)
        ASSERT_EQ(psd[k], separate[k]) << k;
}

TEST(VexoFft, PreEmphasisAdjust) {
    std::vector<float> v(9, -1.0f);
    EXPECT_EQ(VEXO_CreatePreEmphAdjust(v.data(), 16, 0.0), 1);
    for (float x : v)
        EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_EQ(VEXO_CreatePreEmphAdjust(v.data(), 16, 0.95), 1);
    EXPECT_NEAR(v[0], 0.05f, 1e-6);
    EXPECT_NEAR(v[8], 1.95f, 1e-6);
    EXPECT_NEAR(v[4], std::sqrt(0.95 * 0.95 + 1.0), 1e-6);
}
