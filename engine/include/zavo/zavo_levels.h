/* Gain and offset transforms, the interactive gain change, sample values, channel extremes and
   sums, statistics and tone detection of documents. Channel indexes of the extremes and sums count
   from the first active channel. Values that are not finite are refused. */
#ifndef ZAVO_ZAVO_LEVELS_H
#define ZAVO_ZAVO_LEVELS_H

#include "zavosignal/audio_analysis.h"
#include "zavo/zavo_base.h"
#include "zavo/zavo_selection.h"

ZK_BEGIN_DECLS

/* gains, offsets: 32 entries, one per active channel, or null. list: the selections to work on
   (null: the document's); handOver frees the given list (with free) when done. */
ZAVO_API ReturnStatus ZAVOAUDIO_LinearTransformSelectionEx2(_ZAVOAUDIO* h, const float* gains, const float* offsets,
                                                           const char* label, _ZAVOSELECTION* list, bool handOver);
ZAVO_API ReturnStatus ZAVOAUDIO_LinearTransform(_ZAVOAUDIO* h, const float* gains, const float* offsets,
                                                const char* label);

ZAVO_API ReturnStatus ZAVOAUDIO_SetGainChange(_ZAVOAUDIO* h, float factor);
ZAVO_API float ZAVOAUDIO_GainChangeValue(_ZAVOAUDIO* h);
ZAVO_API float ZAVOAUDIO_MaxGainChangeValue(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_GainChangeEnabled(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_IsGainChangeEnabled(_ZAVOAUDIO* h);
ZAVO_API bool ZAVOAUDIO_GainChangeVisible(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_ResetGainChange(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_ApplyGainChange(_ZAVOAUDIO* h);

/* In place, without an undo step; the value is clamped to -1 .. 1. */
ZAVO_API ReturnStatus ZAVOAUDIO_SetSampleValue(_ZAVOAUDIO* h, int channel, int64_t position, double value);
ZAVO_API double ZAVOAUDIO_GetSampleValue(_ZAVOAUDIO* h, int channel, int64_t position);
ZAVO_API ReturnStatus ZAVOAUDIO_GetChannelSelectionMinMaxEx(_ZAVOAUDIO* h, int index, float* outMin, float* outMax,
                                                            const _ZAVOSELECTION* list);
ZAVO_API double ZAVOAUDIO_GetChannelSamplesSum(_ZAVOAUDIO* h, int index);
ZAVO_API double ZAVOAUDIO_GetChannelSamplesSum2(_ZAVOAUDIO* h, int index);

/* A new accumulator (release with AUDIOSTATISTICS_Destroy), or null. */
ZAVO_API _VEXO_STATISTICS_STATE* ZAVOAUDIO_GetStatisticsEx(_ZAVOAUDIO* h, uint32_t measures, double windowMs,
                                                           int option, int flag, void* progress);
ZAVO_API _VEXO_STATISTICS_STATE* ZAVOAUDIO_GetStatistics(_ZAVOAUDIO* h, uint32_t measures, void* progress);
ZAVO_API ReturnStatus ZAVOAUDIO_DetectDtmfEx(_ZAVOAUDIO* h, bool makeRegion, char* digits, int size,
                                             const char* undoLabel, double beginTime, double endTime);

ZK_END_DECLS

#endif
