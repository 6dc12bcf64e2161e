/* Queries over the format filter registry: capability tests, tag and description look-ups,
   MIME conversions, support tables and file-dialog extension lists. Unless told otherwise a
   query searches the run-time filters first, then the built-in ones, tags in order. Null
   arguments give false, null or the empty text; nothing is logged. */
#ifndef ZAVOSIGNAL_AUDIO_CATALOG_H
#define ZAVOSIGNAL_AUDIO_CATALOG_H

#include "zavosignal/audio_filter.h"

ZK_BEGIN_DECLS

/* Capability tests. */
AUDIO_API bool AUDIO_SupportSampleRate(uint32_t mask, int sampleRate);
AUDIO_API bool AUDIO_IsCompatible(const _audio_format* format, uint32_t mask);
/* The filter's checkFormat slot, else its capability mask. */
AUDIO_API bool AUDIO_CheckFormatSupport(const _sAUDIOFormatFilter* filter, const _audio_format* format);
/* Rate bit (all rate bits for another rate), channel bit, and bit 29 for 32-bit formats. */
AUDIO_API uint32_t AUDIO_FormatFilterMaskFromAudioFormat(const _audio_format* format);

/* Filters and tags. */
/* The tag named by the first 47 characters of name, upper-cased. */
AUDIO_API const _sAUDIOFormatTag* AUDIO_GetFormatTag(const char* name);
/* The filter of the tag named by text (upper-cased, cut at its last "["); indexOut receives the
   tag's index in its filter, or -1. */
AUDIO_API const _sAUDIOFormatFilter* AUDIO_GetFormatDescrByName(const char* text, int* indexOut);
/* The filter of the first tag with the format's container and coder tags whose flags share a
   bit with directionMask; WavePCMFormatFilter and index -1 when none matches. */
AUDIO_API const _sAUDIOFormatFilter* AUDIO_GetFormatDescrEx(const _audio_format* format, int* indexOut,
                                                            uint32_t directionMask);
AUDIO_API const _sAUDIOFormatFilter* AUDIO_GetFormatDescr(const _audio_format* format, int* indexOut);
/* Description of the tag AUDIO_GetFormatDescr finds, or "". */
AUDIO_API const char* AUDIO_GetDescriptionFromFormat(const _audio_format* format);
/* Name of the first tag with the format's container and coder tags, into nameOut (48 bytes). */
AUDIO_API bool AUDIO_GetTagFromFormat(const _audio_format* format, char* nameOut);
/* containerTag of the first tag of filterA when given, else of filterB; 0 when none. */
AUDIO_API int AUDIO_ContainerTag(const _sAUDIOFormatFilter* filterA, const _sAUDIOFormatFilter* filterB);
AUDIO_API int AUDIO_FormatTagContainer(const _sAUDIOFormatTag* tag);
AUDIO_API int AUDIO_ContainerTagFromFormatTag(const _sAUDIOFormatTag* tag);
AUDIO_API int AUDIO_FormatTagAudioCoder(const _sAUDIOFormatTag* tag);
AUDIO_API int AUDIO_FormatTagFromFormatTag(const _sAUDIOFormatTag* tag);

/* MIME types ("audio/mpeg; bitrate=8": the type is compared ignoring case, parameters follow ";").
   Parameters holding "[" or "]" are refused: they would change the parameter string they go into. */
AUDIO_API bool AUDIO_SupportsMimeType(const char* mime);
/* Format string for a MIME type: the tag name, and the parameters in brackets ("MP3[bitrate=8]").
   A type that names a container rather than one of its tags gives the filter's general name
   (its first alias tag, such as "WAV"), else its first tag. */
AUDIO_API bool AUDIO_ConvertMimeTypeToAudioFormat(const char* mime, char* out, int size);
/* Parameter text a filter needs for a MIME type: "fftag=<tag>" and the parameters. */
AUDIO_API bool AUDIO_ConvertMimeToParams(const _sAUDIOFormatFilter* filter, const char* mime, char* out,
                                         int size);
/* MIME type for a format string; headerless formats add "; rate=%d; channels=%d" (from format
   when given, else from the string's parameters); "application/octet-stream" for an unknown name. */
AUDIO_API bool AUDIO_ConvertAudioFormatToMimeTypeEx(const char* formatString, char* out, int size,
                                                    const _audio_format* format);
/* Self-test of the conversions over a fixed set of vectors; failures go to standard error.
   Answers 1 when all pass. */
AUDIO_API int AUDIO_TestConvertMimeType(bool verbose);

/* Tables. */
/* Every tag as "%20s - %s" (name, description), or the details of the tag named tagName. */
AUDIO_API int AUDIO_PrintSupportedFormatTable(_HFile* stream, const char* tagName);
/* "<mimeTypes> <description>" of every filter with MIME types; standard output for a null stream. */
AUDIO_API void AUDIO_PrintSupportedMimeTypes(_HFile* stream);
/* "*.wav *.aif ..." of every readable filter whose capabilities share a bit with the mask,
   without repetitions; answers out. */
AUDIO_API char* AUDIO_FormatGetQTExtensionList(uint32_t capabilityMask, char* out, int size);

ZK_END_DECLS

#endif
