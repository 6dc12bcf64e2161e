/* FLAC and Ogg FLAC tags, pictures and chapters (metadata blocks), and the WavPack meta filter.

   FLACMetaFilter reads, writes and updates a native file's VORBIS_COMMENT and PICTURE blocks;
   FLACOGGMetaFilter only reads them. Comments follow the Vorbis comment mapping (chapters
   included); the picture the reader shows is the last one of a known image type. */
#ifndef ZAVOSIGNAL_AUDIO_FLAC_H
#define ZAVOSIGNAL_AUDIO_FLAC_H

#include "zavosignal/audio_base.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_metafilter.h"

ZK_BEGIN_DECLS

/* Rewrites source's tags: 2 when they fit the file's room (source changed in place), 1 when the
   whole new file went to destination (source untouched), 0 on failure. */
AUDIO_API int AUDIOFLACMETA_UpdateFile(_AUDIOMETADATA* metadata, const char* source, const char* destination);

AUDIO_API extern const _AUDIOMETAFILTER FLACMetaFilter;
AUDIO_API extern const _AUDIOMETAFILTER FLACOGGMetaFilter;

/* WavPack APEv2 items: the tag fields, the front cover and the cue sheet's album fields. The
   update rewrites the items in place (2) and keeps the "CueSheet" item; 0 on failure. */
AUDIO_API int AUDIOWVPACKMETA_UpdateFile(_AUDIOMETADATA* metadata, const char* source, const char* destination);
AUDIO_API extern const _AUDIOMETAFILTER WVPACKMetaFilter;

ZK_END_DECLS

#endif
