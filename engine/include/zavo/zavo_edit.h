/* Audio edits of a document: copies, cut, clear and paste; trims, silence detection and channel
   operations; gain change, sample values and statistics. Edits are computed on a duplicate of the
   document's signal without the document's lock and installed with one undo step; an edit whose
   document received another change while it was computed installs nothing (last error 12).
   Signals returned are new references owned by the caller; signals passed in stay the caller's. */
#ifndef ZAVO_ZAVO_EDIT_H
#define ZAVO_ZAVO_EDIT_H

#include "zavosignal/audio_analysis.h"
#include "zavosignal/audio_signal.h"
#include "zavo/zavo_base.h"
#include "zavo/zavo_selection.h"

ZK_BEGIN_DECLS

/* ---- Copies (read access only) ------------------------------------------------------------- */

ZAVO_API _AUDIOSIGNAL* ZAVOAUDIO_CopySelectionEx(_ZAVOAUDIO* h, const _ZAVOSELECTION* selection, int options,
                                                 uint32_t channelMask);
ZAVO_API _AUDIOSIGNAL* ZAVOAUDIO_CopySelectionsEx(_ZAVOAUDIO* h, const _ZAVOSELECTION* selections, int options,
                                                  uint32_t channelMask);
ZAVO_API _AUDIOSIGNAL* ZAVOAUDIO_CopyEx(_ZAVOAUDIO* h, int options);
ZAVO_API _AUDIOSIGNAL* ZAVOAUDIO_CopyAll(_ZAVOAUDIO* h);
ZAVO_API _AUDIOSIGNAL* ZAVOAUDIO_CopyChannel(_ZAVOAUDIO* h, int channel);
ZAVO_API _AUDIOSIGNAL* ZAVOAUDIO_CopyVisible(_ZAVOAUDIO* h);

/* ---- Cut and clear ------------------------------------------------------------------------- */

ZAVO_API _AUDIOSIGNAL* ZAVOAUDIO_CutSelectionsEx(_ZAVOAUDIO* h, const _ZAVOSELECTION* selections, int options,
                                                 uint32_t channelMask, const char* label);
ZAVO_API _AUDIOSIGNAL* ZAVOAUDIO_Cut(_ZAVOAUDIO* h, const char* label);
ZAVO_API ReturnStatus ZAVOAUDIO_ClearEx(_ZAVOAUDIO* h, const _ZAVOSELECTION* selections, const char* label);
ZAVO_API ReturnStatus ZAVOAUDIO_Clear(_ZAVOAUDIO* h, const char* label);

/* ---- Paste --------------------------------------------------------------------------------- */

ZAVO_API ReturnStatus ZAVOAUDIO_PasteEx(_ZAVOAUDIO* h, _AUDIOSIGNAL* signal, int options, const char* label);
ZAVO_API ReturnStatus ZAVOAUDIO_PasteFileEx(_ZAVOAUDIO* h, const char* fileName, const char* format, int options,
                                            const char* label);
ZAVO_API ReturnStatus ZAVOAUDIO_PasteSilence(_ZAVOAUDIO* h, int64_t frames, const char* label);
ZAVO_API ReturnStatus ZAVOAUDIO_PasteToPositionEx(_ZAVOAUDIO* h, _AUDIOSIGNAL* signal, int64_t position, int options,
                                                  const char* label);
ZAVO_API ReturnStatus ZAVOAUDIO_PasteFileToPositionEx(_ZAVOAUDIO* h, int64_t position, const char* fileName,
                                                      const char* format, int options, const char* label);
/* other: the document the duplicate is attached to, or null for h itself. */
ZAVO_API ReturnStatus ZAVOAUDIO_AppendEx(_ZAVOAUDIO* h, _AUDIOSIGNAL* signal, int options, const char* label,
                                         _ZAVOAUDIO* other);
ZAVO_API ReturnStatus ZAVOAUDIO_AppendSilence(_ZAVOAUDIO* h, int64_t frames, const char* label);
ZAVO_API ReturnStatus ZAVOAUDIO_AppendFromFile(_ZAVOAUDIO* h, const char* fileName, const char* format,
                                               const char* label);
/* mode 0 insert, 1 mix into the range, 2 replace the range; gains per channel or null. */
ZAVO_API ReturnStatus ZAVOAUDIO_MixPaste(_ZAVOAUDIO* h, _AUDIOSIGNAL* signal, int mode, const double* gains,
                                         const char* label);
ZAVO_API ReturnStatus ZAVOAUDIO_PasteToFitEx(_ZAVOAUDIO* h, _AUDIOSIGNAL* signal, int options, const char* label);
/* Always 0. */
ZAVO_API ReturnStatus ZAVOAUDIO_PasteChannel(_ZAVOAUDIO* h);

/* ---- Trims ---------------------------------------------------------------------------------- */

ZAVO_API ReturnStatus ZAVOAUDIO_Trim(_ZAVOAUDIO* h, const char* label);
ZAVO_API ReturnStatus ZAVOAUDIO_TrimLeft(_ZAVOAUDIO* h, const char* label);
ZAVO_API ReturnStatus ZAVOAUDIO_TrimRight(_ZAVOAUDIO* h, const char* label);
ZAVO_API int64_t ZAVOAUDIO_TrimLeftPosition(_ZAVOAUDIO* h);
ZAVO_API int64_t ZAVOAUDIO_TrimRightPosition(_ZAVOAUDIO* h);
ZAVO_API ReturnStatus ZAVOAUDIO_TrimEdgeSilence(_ZAVOAUDIO* h, int64_t keepBegin, int64_t keepEnd, const char* label);

/* ---- Silence detection ---------------------------------------------------------------------- */

ZAVO_API _AUDIOSILENCEEDGEPARAMS* ZAVOAUDIO_DefaultEdgeSilenceParams(_AUDIOSILENCEEDGEPARAMS* params);
ZAVO_API ReturnStatus ZAVOAUDIO_DetectEdgeSilence(_ZAVOAUDIO* h, const _AUDIOSILENCEEDGEPARAMS* params,
                                                  int64_t* soundBegin, int64_t* soundEnd, bool* allSilent);
/* Range arrays are allocated with malloc; free both, also for a count of 0. */
ZAVO_API int ZAVOAUDIO_ComputeEdgeSilenceSelections(_ZAVOAUDIO* h, const _AUDIOSILENCEEDGEPARAMS* params,
                                                    int64_t** begins, int64_t** ends);
ZAVO_API ReturnStatus ZAVOAUDIO_SelectEdgeSilence(_ZAVOAUDIO* h, const _AUDIOSILENCEEDGEPARAMS* params);
ZAVO_API ReturnStatus ZAVOAUDIO_ComputeAdjustSelectionToSilences(_ZAVOAUDIO* h, int64_t begin, int64_t end,
                                                                 int64_t* newBegin, int64_t* newEnd, bool* noSound);
ZAVO_API ReturnStatus ZAVOAUDIO_AdjustSelectionToSilences(_ZAVOAUDIO* h, int64_t begin, int64_t end);
ZAVO_API int ZAVOAUDIO_ComputeSilenceSelectionsEx(_ZAVOAUDIO* h, int64_t begin, int64_t end, int64_t** begins,
                                                  int64_t** ends);
ZAVO_API ReturnStatus ZAVOAUDIO_SelectSilencesEx(_ZAVOAUDIO* h, int64_t begin, int64_t end);

/* ---- Channels ------------------------------------------------------------------------------- */

ZAVO_API ReturnStatus ZAVOAUDIO_SwapChannels(_ZAVOAUDIO* h, const char* label);
ZAVO_API ReturnStatus ZAVOAUDIO_SwapChannelsFromSelectionsEx(_ZAVOAUDIO* h, const _ZAVOSELECTION* selections,
                                                             int options, const char* label);
ZAVO_API ReturnStatus ZAVOAUDIO_SwapChannels2(_ZAVOAUDIO* h, const char* label);
ZAVO_API _AUDIOSIGNAL* ZAVOAUDIO_CombineToStereo(_ZAVOAUDIO* first, _ZAVOAUDIO* second);
ZAVO_API _AUDIOSIGNAL* ZAVOAUDIO_CombineToMultichannel(_ZAVOAUDIO** documents, int count);

ZK_END_DECLS

#endif
