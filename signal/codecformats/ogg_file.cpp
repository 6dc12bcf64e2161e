// A pull reader of Ogg packets over a stream: libogg frames, this drives it and follows a change
// of logical stream, so a chained file reads as one sequence of packets.
#include "zavokit/zk_debug.h"
#include "zavokit/zk_io.h"
#include "zavosignal/audio_ogg.h"

#include <new>
#include <ogg/ogg.h>

struct _OGGFILE {
    _HFile* stream = nullptr;
    ogg_sync_state sync{};
    ogg_page page{};
    ogg_packet packet{};
    ogg_stream_state logical{};
    bool started = false;
    bool owns = false;
    bool havePacket = false;
    // Page bytes taken into the logical stream since the last packet came out.
    int64_t pending = 0;
};

namespace {

constexpr int kFirstRead = 4096;
constexpr int kRefill = 200;
// A packet that never ends is given up at this size.
constexpr int64_t kMaxPacketBytes = int64_t(64) << 20;

void release(_OGGFILE* f) {
    if (f->started) ogg_stream_clear(&f->logical);
    ogg_sync_clear(&f->sync);
    if (f->owns && f->stream) ZKIO_CloseFile(f->stream);
    delete f;
}

int32_t handOut(_OGGFILE* f, const uint8_t** data) {
    f->havePacket = true;
    f->pending = 0;
    if (data) *data = f->packet.packet;
    return int32_t(f->packet.bytes);
}

} // namespace

extern "C" {

_OGGFILE* OGGFILE_OpenFromHandle(_HFile* stream, int flags) {
    if (!stream || flags != 0 || !ZKIO_IsReadable(stream)) {
        ZKDEBUG_Error(-1, "OGGFILE_OpenFromHandle: invalid stream or flags");
        return nullptr;
    }
    auto* f = new (std::nothrow) _OGGFILE;
    if (!f) return nullptr;
    f->stream = stream;
    ogg_sync_init(&f->sync);
    char* buffer = ogg_sync_buffer(&f->sync, kFirstRead);
    const int64_t got = buffer ? ZKIO_ReadData(stream, buffer, kFirstRead) : -1;
    if (got <= 0 || ogg_sync_wrote(&f->sync, long(got)) != 0 || ogg_sync_pageout(&f->sync, &f->page) != 1) {
        ZKDEBUG_Error(-1, "OGGFILE_OpenFromHandle: no Ogg page in the first %d bytes", kFirstRead);
        release(f);
        return nullptr;
    }
    if (ogg_stream_init(&f->logical, ogg_page_serialno(&f->page)) != 0) {
        release(f);
        return nullptr;
    }
    f->started = true;
    ogg_stream_pagein(&f->logical, &f->page);
    f->pending = f->page.body_len;
    return f;
}

_OGGFILE* OGGFILE_Open(const char* name, int flags) {
    if (!name || flags != 0) return nullptr;
    _HFile* stream = ZKIO_Open(name, "r");
    if (!stream) {
        ZKDEBUG_Error(-1, "OGGFILE_Open: cannot open %s", name);
        return nullptr;
    }
    _OGGFILE* f = OGGFILE_OpenFromHandle(stream, 0);
    if (!f) {
        ZKIO_CloseFile(stream);
        return nullptr;
    }
    f->owns = true;
    return f;
}

int32_t OGGFILE_ReadNextPacket(_OGGFILE* f, const uint8_t** data) {
    if (!f) return 0;
    f->havePacket = false;
    for (;;) {
        // A hole in the data (-1) is passed over: the next whole packet follows.
        int r = 0;
        while ((r = ogg_stream_packetout(&f->logical, &f->packet)) != 0)
            if (r == 1) return handOut(f, data);
        const int p = ogg_sync_pageout(&f->sync, &f->page);
        if (p == 1) {
            const int serial = ogg_page_serialno(&f->page);
            if (!f->started) {
                if (ogg_stream_init(&f->logical, serial) != 0) return -1;
                f->started = true;
            } else if (serial != f->logical.serialno) {
                ogg_stream_reset_serialno(&f->logical, serial);
                f->pending = 0;
            }
            if (ogg_stream_pagein(&f->logical, &f->page) == 0) {
                f->pending += f->page.body_len;
                if (f->pending > kMaxPacketBytes) {
                    ZKDEBUG_Error(-1, "OGGFILE_ReadNextPacket: a packet longer than 64 MiB");
                    ogg_stream_reset(&f->logical);
                    return -1;
                }
            }
            continue;
        }
        if (p < 0) continue; // bytes skipped to the next page
        if (ZKIO_IsEndOfFile(f->stream)) return -1;
        char* buffer = ogg_sync_buffer(&f->sync, kRefill);
        if (!buffer) return -1;
        const int64_t got = ZKIO_ReadData(f->stream, buffer, kRefill);
        if (got <= 0) return -1;
        ogg_sync_wrote(&f->sync, long(got));
    }
}

int OGGFILE_GetPacketInfo(_OGGFILE* f, int64_t* granule, int* bos, int* eos) {
    if (!f) return 0;
    const bool have = f->havePacket;
    if (granule) *granule = have ? int64_t(f->packet.granulepos) : -1;
    if (bos) *bos = have && f->packet.b_o_s ? 1 : 0;
    if (eos) *eos = have && f->packet.e_o_s ? 1 : 0;
    return 1;
}

int OGGFILE_Close(_OGGFILE* f) {
    if (!f) return 0;
    release(f);
    return 1;
}

} // extern "C"
