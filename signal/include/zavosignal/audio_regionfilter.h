/* Region filters: one descriptor per region format (a separate region file beside the audio file,
   region chunks inside the audio file, or chapters of the metadata), the registry that holds them,
   the search for region files beside an audio file, and the frameworks that read regions into a
   signal or a list and write them back. */
#ifndef ZAVOSIGNAL_AUDIO_REGIONFILTER_H
#define ZAVOSIGNAL_AUDIO_REGIONFILTER_H

#include "zavokit/zk_dict.h"
#include "zavokit/zk_io.h"
#include "zavokit/zk_list.h"
#include "zavokit/zk_time.h"
#include "zavosignal/audio_base.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_region.h"
#include "zavosignal/audio_regiontrack.h"
#include "zavosignal/audio_signal.h"

ZK_BEGIN_DECLS

/* Access bits (low byte of flags); an access kind passed to the lookups is one of them, or one of
   the two chapter capabilities. */
enum {
    AUDIOREGIONFILTER_READ_FILE = 0x01,
    AUDIOREGIONFILTER_READ_STREAM = 0x02,
    AUDIOREGIONFILTER_READ_OTHER = 0x04,
    AUDIOREGIONFILTER_WRITE_FILE = 0x08,
    AUDIOREGIONFILTER_WRITE_STREAM = 0x10,
    AUDIOREGIONFILTER_WRITE_OTHER = 0x20,
    AUDIOREGIONFILTER_EXTERNAL = 0x40,
    AUDIOREGIONFILTER_PROBE = 0x80,
    /* Capabilities. */
    AUDIOREGIONFILTER_MULTITRACK = 0x0100,
    AUDIOREGIONFILTER_REGIONS = 0x0200,
    AUDIOREGIONFILTER_MARKERS = 0x0400,
    AUDIOREGIONFILTER_LOOPS = 0x0800,
    AUDIOREGIONFILTER_SORTED = 0x1000,
    AUDIOREGIONFILTER_NODUPLICATES = 0x2000,
    AUDIOREGIONFILTER_READ_CHAPTERS = 0x4000,
    AUDIOREGIONFILTER_WRITE_CHAPTERS = 0x8000
};

/* Write selection: bits 0-19 the tracks written natively, then which regions are written. */
enum {
    AUDIOREGIONFILTER_SELECT_ALL = 0x100000,
    AUDIOREGIONFILTER_SELECT_CHANGED = 0x200000,
    AUDIOREGIONFILTER_SELECT_DELETED = 0x400000,
    AUDIOREGIONFILTER_SELECT_SELECTED = 0x800000
};

/* Track property numbers of the track tables. */
enum {
    AUDIOREGIONFILTER_PROP_LABEL = 0,
    AUDIOREGIONFILTER_PROP_UNIQID = 1,
    AUDIOREGIONFILTER_PROP_LINKEDTO = 2,
    AUDIOREGIONFILTER_PROP_LINKEDDEFAULT = 3,
    AUDIOREGIONFILTER_PROP_FONTSIZE = 4,
    AUDIOREGIONFILTER_PROP_NUMLINES = 5,
    AUDIOREGIONFILTER_PROP_MASTER = 6,
    AUDIOREGIONFILTER_PROP_FILETYPE = 7,
    AUDIOREGIONFILTER_PROP_COLOR = 8,
    AUDIOREGIONFILTER_PROP_TEXTCOLOR = 9
};

/* Size of a track property buffer. */
#define AUDIOREGIONFILTER_PROP_SIZE 256
/* Added descriptors the registry keeps. */
#define AUDIOREGIONFILTER_MAX_ADDED 128

/* Read flags. */
enum { AUDIOREGION_READ_EXTERNAL = 0x008, AUDIOREGION_READ_KEEPCHANGES = 0x100 };

/* Write flags. */
enum {
    AUDIOREGION_WRITE_EXPORT = 0x200,
    AUDIOREGION_WRITE_REGIONS = 0x400,
    AUDIOREGION_WRITE_MARKERS = 0x800,
    AUDIOREGION_WRITE_LOOPS = 0x1000
};

/* File-type argument of the writers: every track whose file type is not negative. */
#define AUDIOREGION_ALL_FILETYPES 255

/* Write track map entry of a track written as embedded annotations (plus its index). */
#define AUDIOREGION_EMBEDDED_ENTRY 0x40000000

typedef struct _AUDIOREGIONFILTER {
    int16_t containerTag;
    const int16_t* moreContainerTags; /* zero-terminated, may be null */
    char name[48];
    const char* description;
    const char* fileTypeLabel;
    const char* longDescription;
    const char* dialogFilter;
    const char* extensions; /* "a|b|c", first used for new files */
    int32_t fileType;
    uint32_t flags;
    uint32_t writeSelection;

    int (*initialize)(void);
    int (*finalize)(void);
    void* (*openFile)(const char* name, const char* params);
    void* (*openStream)(_HFile* stream, const char* params);
    void* (*openOther)(const char* name, const char* params);
    int (*probe)(_HFile* stream);
    int (*makeFileName)(const char* audioFile, char* out, int size);
    int64_t (*countRegions)(void* reader);
    int (*fileTime)(_ZKtime* out, void* reader);
    int (*countTracks)(void* reader);
    int (*getTrackProperty)(void* reader, int track, int property, char* buffer, int size);
    int (*getTrackOptions)(void* reader, int track, int32_t* options);
    _AUDIOMETADATA* (*getMetadata)(void* reader);
    int (*readRegion)(void* reader, _AUDIOREGION** region);
    int (*closeReader)(void* reader);
    void* (*createFile)(const char* name, const char* params);
    void* (*createInStream)(_HFile* stream, const char* params);
    void* (*createOther)(const char* name, const char* params);
    int (*writeRegion)(void* writer, int track, _AUDIOREGION* region);
    int (*addTrack)(void* writer, const char* uniqId);
    int (*setTrackProperty)(void* writer, int track, int property, const char* text);
    int (*setMetadata)(void* writer, _AUDIOMETADATA* metadata);
    int (*closeWriter)(void* writer);
    int (*regionSize)(_AUDIOREGION* region);
} _AUDIOREGIONFILTER;

/* The system's own lossless region file. */
AUDIO_API extern _AUDIOREGIONFILTER JSonRegionFilter;

/* ---- Registry ------------------------------------------------------------------------------------ */

AUDIO_API ReturnStatus AUDIO_LoadRegionFilters(void);
AUDIO_API ReturnStatus AUDIO_InitializeRegionFilters(void);
AUDIO_API ReturnStatus AUDIO_FinalizeRegionFilters(void);
/* 0 for null, a full table (128 added) or a name already taken; else the initialize answer. */
AUDIO_API int AUDIO_AddRegionFilter(_AUDIOREGIONFILTER* filter);
AUDIO_API int AUDIO_DelRegionFilter(_AUDIOREGIONFILTER* filter);
AUDIO_API _AUDIOREGIONFILTER* AUDIO_FindRegionFilter(uint32_t kind, const char* name);
AUDIO_API _AUDIOREGIONFILTER* AUDIO_FindRegionFilterContainer(uint32_t kind, int containerTag);
/* out may be null to count. */
AUDIO_API int AUDIO_FindRegionFiltersByContainer(uint32_t kind, int containerTag, _AUDIOREGIONFILTER** out,
                                                 int max);
AUDIO_API int AUDIO_ContainerSupportRegions(int containerTag);
/* Stream reading: name "AUTO" probes the descriptors in registry order. */
AUDIO_API _AUDIOREGIONFILTER* AUDIO_SelectRegionFilter(uint32_t kind, _HFile* stream, const char* name);
AUDIO_API int AUDIO_GetExternalRegionFilters(_AUDIOREGIONFILTER** out, int max);
AUDIO_API const char* AUDIO_GetRegionTrackFileTypeLabel(int fileType);
AUDIO_API int AUDIO_GetRegionFileDescription(const char* audioFile, int fileType, char* outFile,
                                             int outFileSize, char* outFilterName, int outFilterNameSize);
AUDIO_API int AUDIO_DefaultExternalRegionFile(_AUDIOREGIONFILTER* filter, const char* audioFile, char* out,
                                              int size);
AUDIO_API int AUDIO_HasExternalRegionFile(const char* audioFile, int fileType, char* outFile, int outFileSize,
                                          char* outFilterName, int outFilterNameSize);

/* ---- Reading ------------------------------------------------------------------------------------- */

/* Notices 78-82 go to the signal's dispatcher; START refused or PROGRESS answered other than 1
   cancels or interrupts. */
AUDIO_API int AUDIOSIGNAL_ReadRegionsEx(_AUDIOSIGNAL* signal, const char* fileName, const char* regionFormat,
                                        int32_t flags);
AUDIO_API int AUDIOSIGNAL_ReadRegionsFromHFileEx(_AUDIOSIGNAL* signal, _HFile* stream,
                                                 const char* regionFormat, int32_t flags);
AUDIO_API int AUDIOSIGNAL_ReadRegionsFromHAFileEx(_AUDIOSIGNAL* signal, _AUDIOFILE* audioFile, int32_t flags);
/* List reads: the list is created on the first region when null; the caller owns it. */
AUDIO_API _ZKLIST* AUDIO_ReadRegionsEx(_ZKLIST* list, const char* fileName, const char* regionFormat,
                                       int32_t flags);
AUDIO_API _ZKLIST* AUDIO_ReadRegionsFromHFileEx(_ZKLIST* list, _HFile* stream, const char* regionFormat,
                                                int32_t flags);
AUDIO_API _ZKLIST* AUDIO_ReadRegionsFromHAudioFileEx(_ZKLIST* list, _AUDIOFILE* audioFile, int32_t ignored);
AUDIO_API _ZKLIST* AUDIO_GetRegionsFromMetadataChaptersEx(_ZKLIST* list, _AUDIOMETADATA* metadata,
                                                          int32_t ignored);
AUDIO_API int AUDIO_DeleteRegionsList(_ZKLIST* list);

/* ---- Writing ------------------------------------------------------------------------------------- */

AUDIO_API int AUDIOSIGNAL_WriteRegions(_AUDIOSIGNAL* signal, int fileType, const char* fileName,
                                       const char* regionFormat, int32_t flags);
AUDIO_API int AUDIOSIGNAL_WriteRegionsToAudioFile(_AUDIOSIGNAL* signal, _HFile* stream, int containerTag,
                                                  const char* regionFormat, int32_t flags);
/* A new store owned by the caller, or the signal's own store (no new reference). */
AUDIO_API _AUDIOMETADATA* AUDIOSIGNAL_WriteRegionsToChaptersMetadata(_AUDIOSIGNAL* signal, int containerTag,
                                                                     int32_t flags);
AUDIO_API int AUDIOSIGNAL_EstimateRegionsSize(_AUDIOSIGNAL* signal, int containerTag, int fileType);
AUDIO_API int AUDIOSIGNAL_FormatConfigSupportRegion(const char* formatString);
AUDIO_API bool AUDIOSIGNAL_FormatSupportRegion(_AUDIOSIGNAL* signal, const char* formatString, uint32_t mask);
AUDIO_API int AUDIO_WriteRegions(_ZKLIST* list, const char* fileName, const char* regionFormat);
AUDIO_API int AUDIO_WriteRegionsToHFile(_ZKLIST* list, _HFile* stream, int containerTag,
                                        const char* regionFormat, int32_t ignored);

/* ---- Embedded annotations --------------------------------------------------------------------------
   Tracks a flat container cannot keep travel as carrier regions on its track 0 whose comment holds
   a JSON block. */

/* Appends the track's object to *array (created when null; free with ZKARRAY_Destroy); answers
   AUDIOREGION_EMBEDDED_ENTRY plus its index, -1 on failure. */
AUDIO_API int32_t AUDIOSIGNAL_CollectEmbeddedTracks(_AUDIOSIGNAL* signal, _AUDIOREGIONTRACK* track,
                                                    _ZKARRAY** array);
/* Writes the carrier region of region through the filter's writeRegion on writer track 0. */
AUDIO_API int AUDIOSIGNAL_WriteEmbeddedRegion(_AUDIOSIGNAL* signal, _AUDIOREGIONFILTER* filter, void* writer,
                                              _AUDIOREGION* region, const int32_t* writeMap,
                                              _ZKARRAY* trackArray);
AUDIO_API int AUDIOSIGNAL_EstimateEmbeddedRegionSize(_AUDIOSIGNAL* signal, _AUDIOREGIONFILTER* filter,
                                                     _AUDIOREGION* region, const int32_t* writeMap,
                                                     _ZKARRAY* trackArray);
/* 1 when the region's comment carried a valid block whose tracks and regions were recreated (the
   caller then disposes of the carrier); 0 otherwise. *trackDictionary lives for one read (created
   on first use; destroy with ZKDICT_Destroy). */
AUDIO_API int AUDIOSIGNAL_ExtractEmbeddedRegions(_AUDIOSIGNAL* signal, _AUDIOREGION* region,
                                                 _ZKDICT** trackDictionary, int32_t flags);

ZK_END_DECLS

#endif
