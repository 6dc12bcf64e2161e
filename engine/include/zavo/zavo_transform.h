/* Effects over the selections and whole-signal transforms, format and sample-rate changes,
   normalising, DC removal and the fixed range edits of documents. Selection lists given are
   freed (with free) when handOver is set; without a list the document's selections are used,
   and without selections the whole signal. */
#ifndef ZAVO_ZAVO_TRANSFORM_H
#define ZAVO_ZAVO_TRANSFORM_H

#include "zavosignal/audio_format.h"
#include "zavo/zavo_base.h"
#include "zavo/zavo_selection.h"

ZK_BEGIN_DECLS

ZAVO_API ReturnStatus ZAVOAUDIO_TransformSelectionEx2(_ZAVOAUDIO* h, const char* effect, const char* label,
                                                     _ZAVOSELECTION* list, bool handOver);
ZAVO_API ReturnStatus ZAVOAUDIO_Transform(_ZAVOAUDIO* h, const char* effect, const char* label);
/* type: a sample type name (letters, digits, "_"), or null, "" or "NOCHANGES" to keep it. matrix:
   rows x cols mixer gains (at most 32 x 32), or null. */
ZAVO_API ReturnStatus ZAVOAUDIO_ChangeAudioFormat(_ZAVOAUDIO* h, _audio_format* target, const char* type,
                                                 const double* matrix, int rows, int cols, const char* label);
/* Relabels the rate without resampling. */
ZAVO_API ReturnStatus ZAVOAUDIO_SetSampleRateEx(_ZAVOAUDIO* h, int rate, const char* label, bool undo);
ZAVO_API ReturnStatus ZAVOAUDIO_NormalizeEx2(_ZAVOAUDIO* h, const char* label, _ZAVOSELECTION* list, bool handOver);
ZAVO_API ReturnStatus ZAVOAUDIO_RemoveDC(_ZAVOAUDIO* h, const char* label);
ZAVO_API ReturnStatus ZAVOAUDIO_Silence(_ZAVOAUDIO* h, const char* label);
ZAVO_API ReturnStatus ZAVOAUDIO_Invert(_ZAVOAUDIO* h, const char* label);
ZAVO_API ReturnStatus ZAVOAUDIO_Smooth(_ZAVOAUDIO* h, const char* label);
ZAVO_API ReturnStatus ZAVOAUDIO_ReverseEx2(_ZAVOAUDIO* h, const char* label, _ZAVOSELECTION* list, bool handOver);

ZK_END_DECLS

#endif
