/* Pipes: frames written into a signal bit by bit (recording, streaming loads, overwrite
   recording) while the signal stays readable between calls. A signal has at most one pipe; its
   edits refuse while the pipe is active and a duplicate waits for it to close. Frames are
   interleaved floats of the signal's channel count. */
#ifndef ZAVOSIGNAL_AUDIO_PIPE_H
#define ZAVOSIGNAL_AUDIO_PIPE_H

#include "zavosignal/audio_coder.h"
#include "zavosignal/audio_signal.h"

ZK_BEGIN_DECLS

typedef struct _AUDIOPIPE _AUDIOPIPE;

/* Opens a pipe at position (0 .. the signal's frames). decoder (may be null; the caller keeps it)
   turns bit streams into frames and must have the signal's rate and channel count. Null on
   failure, also for a signal that already has a pipe. */
AUDIO_API _AUDIOPIPE* AUDIOSIGNAL_CreatePipeEx(_AUDIOSIGNAL* signal, int64_t position, _AUDIOCODER* decoder);
/* Inserts frames at the pipe position (the signal grows); answers the frames taken. When a channel
   cannot get a block the whole call is refused (0) and no channel takes frames. */
AUDIO_API int64_t AUDIOSIGNAL_AppendToPipe(_AUDIOPIPE* pipe, const float* frames, int64_t count);
/* Writes frames over those that follow the pipe position (the signal grows only past its end). */
AUDIO_API int64_t AUDIOSIGNAL_OverlapToPipe(_AUDIOPIPE* pipe, const float* frames, int64_t count);
/* int16 forms: each value / 32768. */
AUDIO_API int64_t AUDIOSIGNAL_AppendToPipe16(_AUDIOPIPE* pipe, const int16_t* frames, int64_t count);
AUDIO_API int64_t AUDIOSIGNAL_OverlapToPipe16(_AUDIOPIPE* pipe, const int16_t* frames, int64_t count);
/* Decode bytes through the pipe's decoder and append (overlap) the frames; bytes the decoder
   cannot use yet wait for the next call. Frames written; 0 without a decoder. */
AUDIO_API int64_t AUDIOSIGNAL_AppendBitStreamToPipe(_AUDIOPIPE* pipe, const uint8_t* bytes, int64_t count);
AUDIO_API int64_t AUDIOSIGNAL_OverlapBitStreamToPipe(_AUDIOPIPE* pipe, const uint8_t* bytes, int64_t count);
/* Moves the pipe to another signal at position; 0 for a pipe with a decoder. */
AUDIO_API ReturnStatus AUDIOSIGNAL_ReplaceSignalToPipe(_AUDIOPIPE* pipe, _AUDIOSIGNAL* signal, int64_t position);
/* Closes and frees the pipe. */
AUDIO_API ReturnStatus AUDIOSIGNAL_ClosePipe(_AUDIOPIPE* pipe);
AUDIO_API _AUDIOPIPE* AUDIOSIGNAL_Pipe(_AUDIOSIGNAL* signal);
AUDIO_API int AUDIOSIGNAL_PipeActive(_AUDIOSIGNAL* signal);
/* 1 once no pipe is active, 0 after about 1.1 s of waiting in vain. */
AUDIO_API int AUDIOSIGNAL_WaitUntilPipeClose(_AUDIOSIGNAL* signal);
/* -1 for a null pipe. */
AUDIO_API int64_t AUDIOSIGNAL_PipeStartPosition(_AUDIOPIPE* pipe);
AUDIO_API int64_t AUDIOSIGNAL_PipePosition(_AUDIOPIPE* pipe);
AUDIO_API int64_t AUDIOSIGNAL_PipeDuration(_AUDIOPIPE* pipe);

ZK_END_DECLS

#endif
