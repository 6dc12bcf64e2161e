/* Saving documents and exporting copies of them. Save flags: 0x1 not in the recent files, 0x2 and
   0x4 leave the signal's saved state and file stamps alone, 0x8 the document is a temporary copy,
   0x20 keep the replaced file as a backup, 0x40 write no regions. Writing goes through the signal
   library, which replaces an existing target only after the new file is complete. */
#ifndef ZAVO_ZAVO_SAVE_H
#define ZAVO_ZAVO_SAVE_H

#include "zavosignal/audio_format.h"
#include "zavo/zavo_base.h"

ZK_BEGIN_DECLS

ZAVO_API ReturnStatus _ZAVOAUDIO_SaveToFile(_ZAVOAUDIO* h, const char* path, const char* format, int flags);
ZAVO_API ReturnStatus ZAVOAUDIO_SaveEx(_ZAVOAUDIO* h, int flags);
ZAVO_API ReturnStatus ZAVOAUDIO_SaveAsEx(_ZAVOAUDIO* h, const char* path, const char* format, int flags);
ZAVO_API ReturnStatus ZAVOAUDIO_ExportAsEx(_ZAVOAUDIO* h, const char* path, const char* format,
                                          _audio_format* formatOut, int flags);
/* Separate files are named path_1.ext, path_2.ext, ...; when any of them exists nothing is written
   (last error 19). */
ZAVO_API ReturnStatus ZAVOAUDIO_ExportSelectionsEx(_ZAVOAUDIO* h, const char* path, const char* format, bool separate,
                                                  int flags);
/* The audio of the regions (not markers or loops) of one track, joined or one numbered file each. */
ZAVO_API ReturnStatus ZAVOAUDIO_SaveRegionsAudioEx(_ZAVOAUDIO* h, const char* path, const char* format, int track,
                                                 bool separate, int copyOptions);
ZAVO_API ReturnStatus ZAVOAUDIO_ExportSnippedEx(_ZAVOAUDIO* h, const char* path, const char* format, int copyOptions,
                                               double begin, double end);
/* fades: 0x1 fade in, 0x2 fade out (one second each); silence: seconds appended. */
ZAVO_API ReturnStatus ZAVOAUDIO_ExportAsIphoneRingtoneEx(_ZAVOAUDIO* h, const char* path, const char* title, int fades,
                                                        double begin, double end, double silence);
/* The envelope instants (percent) of a ringtone of that many seconds. */
ZAVO_API void _ZAVOAUDIO_RingtoneInstants(double seconds, int fades, int* in, int* out);
ZAVO_API ReturnStatus ZAVOAUDIO_CheckSaveFormatCompability(_ZAVOAUDIO* h, const char* format);

ZK_END_DECLS

#endif
