#include "qtzavocore/qzavoringbuffer.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QtGlobal>

#include <cstring>
#include <new>

#include <unistd.h>

namespace {

QStringList messages;

void capture(QtMsgType, const QMessageLogContext &, const QString &text) { messages << text; }

const unsigned long kPage = (unsigned long)sysconf(_SC_PAGESIZE);

TEST(MirroredMemory, PagesAndMirror) {
    const struct {
        unsigned long size, pages;
    } cases[] = {{1, 1}, {kPage, 1}, {kPage + 1, 2}, {5 * kPage - 3, 5}};
    for (const auto &c : cases) {
        void *handle = reinterpret_cast<void *>(1);
        const auto [address, length] = QZavo::vm_allocate(c.size, &handle);
        ASSERT_NE(address, nullptr) << c.size;
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(length, c.pages * kPage) << c.size;
        auto *bytes = static_cast<unsigned char *>(address);
        bytes[0] = 0x5A;
        EXPECT_EQ(bytes[length], 0x5A);
        bytes[2 * length - 1] = 0xA5;  // the last byte of the mirror is the last byte of the storage
        EXPECT_EQ(bytes[length - 1], 0xA5);
        QZavo::vm_free(address, length, handle);
    }
    for (unsigned long bad : {0ul, ~0ul, ~0ul / 2}) {
        void *handle = nullptr;
        const auto mapped = QZavo::vm_allocate(bad, &handle);
        EXPECT_EQ(mapped.first, nullptr) << bad;
        EXPECT_EQ(mapped.second, 0ul) << bad;
    }
    EXPECT_THROW(QZavo::RingBuffer<int>(~0ul / 2), std::bad_alloc);
}

TEST(RingBuffer, CapacityRunsAndFill) {
    QZavo::RingBuffer<int> small(100);
    EXPECT_EQ(small.capacity, kPage / sizeof(int));
    QZavo::vm_free(small.data, small.capacity * sizeof(int), small.mirrorHandle);

    QZavo::RingBuffer<int> ring(4096);
    const uint64_t cap = ring.capacity;
    EXPECT_GE(cap, 4096u);
    EXPECT_EQ(cap * sizeof(int) % kPage, 0u);
    // Runs that cross the end are one contiguous block; fill never passes capacity.
    for (uint64_t round = 0; round < 20; ++round) {
        int *out = ring.writePointer();
        const uint64_t run = cap / 3 + round;
        for (uint64_t k = 0; k < run; ++k) out[k] = int(round * 100000 + k);
        ASSERT_EQ(ring.produce(run), run);
        const int *in = ring.readPointer();
        for (uint64_t k = 0; k < run; ++k) ASSERT_EQ(in[k], int(round * 100000 + k));
        ASSERT_EQ(ring.consume(run), run);
        ASSERT_LE(ring.writeIndex, cap);
    }
    EXPECT_EQ(ring.produce(cap + 5), cap);
    EXPECT_EQ(ring.fill, cap);
    EXPECT_EQ(ring.produce(1), 0u);
    EXPECT_EQ(ring.fill, cap);
    EXPECT_EQ(ring.consume(cap + 1), cap);
    EXPECT_EQ(ring.consume(1), 0u);
    EXPECT_EQ(ring.producedTotal, ring.consumedTotal);
    QZavo::vm_free(ring.data, ring.capacity * sizeof(int), ring.mirrorHandle);
}

TEST(RingBuffer, SelftestMessages) {
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    for (bool verbose : {false, true}) {
        messages.clear();
        QZavo::RingBuffer<int> ring(4096);
        EXPECT_TRUE(ring.selftest(verbose));
        EXPECT_EQ(ring.data, nullptr);  // released
        if (!verbose) {
            EXPECT_EQ(messages, (QStringList{"QZavo::RingBuffer...", "PASSOU!\n"}));
        } else {
            EXPECT_GT(messages.size(), 2);
            EXPECT_EQ(messages.last(), QStringLiteral("PASSOU!\n"));
        }
    }
    qInstallMessageHandler(previous);
}

TEST(LibraryVersion, TextAndNumbers) {
    const char *text = QtZavoCoreVersionString();
    EXPECT_EQ(std::strncmp(text, "libzavocore version 3.21.0.1 (built in ", 39), 0) << text;
    EXPECT_EQ(text[std::strlen(text) - 1], ')');
    EXPECT_EQ(QtZavoCoreVersionString(), text);
    int major = 0, minor = 0, patch = -1, build = 0;
    QtZavoCoreVersionNumber(&major, &minor, &patch, &build);
    EXPECT_EQ(major * 1000000 + minor * 10000 + patch * 100 + build, 3210001);
    QtZavoCoreVersionNumber(nullptr, nullptr, nullptr, nullptr);
    int only = 0;
    QtZavoCoreVersionNumber(nullptr, &only, nullptr, nullptr);
    EXPECT_EQ(only, 21);
}

}  // namespace
