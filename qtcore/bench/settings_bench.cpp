// The settings handle against the kit store alone and against QSettings on an equal INI file;
// INI files against QSettings(IniFormat); parsing a format text.
#include <benchmark/benchmark.h>

#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

#include "qtzavocore/qzavoaudioformat.h"
#include "qtzavocore/qzavoinifile.h"
#include "qtzavocore/qzavosetting.h"
#include "zavokit/zk_settings.h"

namespace {

constexpr int kKeys = 10000;

struct Fixture {
    QTemporaryDir dir;
    QStringList keys;             // "bench.group<g>.key<i>"
    QVector<QByteArray> readTexts; // "key=[0]" for the kit alone
    QSettings *qsettings = nullptr;
    QString iniPath;

    Fixture() {
        QZavoSetting &g = QZavoSetting::global();
        g.setFile(dir.filePath(QStringLiteral("settings.conf")), QZavoSetting::SettingsFile,
                  QStringLiteral("default=1,tag=s"));
        qsettings = new QSettings(dir.filePath(QStringLiteral("peer.ini")), QSettings::IniFormat);
        for (int i = 0; i < kKeys; ++i) {
            const QString key = QStringLiteral("bench.group%1.key%2").arg(i % 100).arg(i);
            keys.append(key);
            readTexts.append((key + QStringLiteral("=[0]")).toUtf8());
            g.change(key, i);
            qsettings->setValue(QStringLiteral("group%1/key%2").arg(i % 100).arg(i), i);
        }
        g.flush();
        qsettings->sync();
        // 100 sections of 100 keys, written by both for the open-and-read-all pair.
        iniPath = dir.filePath(QStringLiteral("table.ini"));
        QZavoIniFile ini(iniPath);
        for (int s = 0; s < 100; ++s)
            for (int k = 0; k < 100; ++k) ini.setValue(QStringLiteral("s%1").arg(s), QStringLiteral("k%1").arg(k), s * 100 + k);
        ini.save();
    }
    QString qkey(int i) const { return QStringLiteral("group%1/key%2").arg(i % 100).arg(i); }
};

Fixture &fixture() {
    static Fixture *f = new Fixture;
    return *f;
}

void GetInt_QZavoSetting(benchmark::State &s) {
    Fixture &f = fixture();
    const QZavoSetting &g = QZavoSetting::global();
    int i = 0;
    for (auto _ : s) {
        benchmark::DoNotOptimize(g.getInt(f.keys[i], 0));
        i = (i + 1) % kKeys;
    }
}
BENCHMARK(GetInt_QZavoSetting);

void GetInt_KitAlone(benchmark::State &s) {
    Fixture &f = fixture();
    int i = 0;
    for (auto _ : s) {
        benchmark::DoNotOptimize(ZKSETTINGS_GetIntEx(nullptr, "%s", f.readTexts[i].constData()));
        i = (i + 1) % kKeys;
    }
}
BENCHMARK(GetInt_KitAlone);

void GetInt_QSettingsPeer(benchmark::State &s) {
    Fixture &f = fixture();
    QStringList qkeys;
    for (int i = 0; i < kKeys; ++i) qkeys.append(f.qkey(i));
    int i = 0;
    for (auto _ : s) {
        benchmark::DoNotOptimize(f.qsettings->value(qkeys[i]).toInt());
        i = (i + 1) % kKeys;
    }
}
BENCHMARK(GetInt_QSettingsPeer);

void Change_QZavoSetting(benchmark::State &s) {
    Fixture &f = fixture();
    QZavoSetting &g = QZavoSetting::global();
    int i = 0, v = 0;
    for (auto _ : s) {
        g.change(f.keys[i], ++v);
        i = (i + 1) % kKeys;
    }
}
BENCHMARK(Change_QZavoSetting);

void Change_QSettingsPeer(benchmark::State &s) {
    Fixture &f = fixture();
    QStringList qkeys;
    for (int i = 0; i < kKeys; ++i) qkeys.append(f.qkey(i));
    int i = 0, v = 0;
    for (auto _ : s) {
        f.qsettings->setValue(qkeys[i], ++v);
        i = (i + 1) % kKeys;
    }
}
BENCHMARK(Change_QSettingsPeer);

void Flush_QZavoSetting(benchmark::State &s) {
    Fixture &f = fixture();
    QZavoSetting &g = QZavoSetting::global();
    int v = 0;
    for (auto _ : s) {
        g.change(f.keys[0], ++v);
        if (!ZKSETTINGS_FlushEx(nullptr, false)) s.SkipWithError("flush failed");
    }
}
BENCHMARK(Flush_QZavoSetting)->Unit(benchmark::kMillisecond);

void Flush_QSettingsPeer(benchmark::State &s) {
    Fixture &f = fixture();
    const QString key = f.qkey(0);
    int v = 0;
    for (auto _ : s) {
        f.qsettings->setValue(key, ++v);
        f.qsettings->sync();
    }
}
BENCHMARK(Flush_QSettingsPeer)->Unit(benchmark::kMillisecond);

void IniReadAll_QZavoIniFile(benchmark::State &s) {
    Fixture &f = fixture();
    for (auto _ : s) {
        QZavoIniFile ini(f.iniPath);
        long long sum = 0;
        for (int a = 0; a < 100; ++a)
            for (int k = 0; k < 100; ++k)
                sum += ini.value(QStringLiteral("s%1").arg(a), QStringLiteral("k%1").arg(k)).toLongLong();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(IniReadAll_QZavoIniFile)->Unit(benchmark::kMillisecond);

void IniReadAll_QSettingsPeer(benchmark::State &s) {
    Fixture &f = fixture();
    for (auto _ : s) {
        QSettings ini(f.iniPath, QSettings::IniFormat);
        long long sum = 0;
        for (int a = 0; a < 100; ++a)
            for (int k = 0; k < 100; ++k) sum += ini.value(QStringLiteral("s%1/k%2").arg(a).arg(k)).toLongLong();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(IniReadAll_QSettingsPeer)->Unit(benchmark::kMillisecond);

void FormatFromText(benchmark::State &s) {
    const QString text = QStringLiteral("sr=44100,nc=2,nbits=16");
    for (auto _ : s) benchmark::DoNotOptimize(QZavoAudioFormat(text).sampleRate());
}
BENCHMARK(FormatFromText);

}  // namespace

BENCHMARK_MAIN();
