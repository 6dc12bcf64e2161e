// Arbitrary bytes as a CD-TEXT stream: every album and track text must end inside its field.
#include "zavosignal/audio_ddp.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    _AUDIOCDTEXT* cd = AUDIOCDTEXT_FromBytes(data, int64_t(size));
    if (!cd) return 0;
    const char* album[] = {AUDIOCDTEXT_AlbumTitle(cd),    AUDIOCDTEXT_AlbumPerformer(cd),
                           AUDIOCDTEXT_AlbumSongwriter(cd), AUDIOCDTEXT_AlbumComposer(cd),
                           AUDIOCDTEXT_AlbumArranger(cd),  AUDIOCDTEXT_AlbumMessage(cd),
                           AUDIOCDTEXT_AlbumGenre(cd)};
    for (const char* text : album)
        if (strnlen(text, AUDIODDP_TEXT_SIZE) >= AUDIODDP_TEXT_SIZE) __builtin_trap();
    for (int track = -1; track <= 100; ++track) {
        const char* texts[] = {AUDIOCDTEXT_TrackTitle(cd, track),    AUDIOCDTEXT_TrackPerformer(cd, track),
                               AUDIOCDTEXT_TrackSongwriter(cd, track), AUDIOCDTEXT_TrackComposer(cd, track),
                               AUDIOCDTEXT_TrackArranger(cd, track),  AUDIOCDTEXT_TrackMessage(cd, track)};
        for (const char* text : texts)
            if (strnlen(text, AUDIODDP_TEXT_SIZE) >= AUDIODDP_TEXT_SIZE) __builtin_trap();
    }
    AUDIOCDTEXT_Destroy(cd);
    return 0;
}
