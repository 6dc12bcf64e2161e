/* Common definitions of libzavo, the editor engine: export macro, handles, error codes and the
   notification kinds the document sends. */
#ifndef ZAVO_ZAVO_BASE_H
#define ZAVO_ZAVO_BASE_H

#include "zavokit/zk_base.h"

#define ZAVO_API __attribute__((visibility("default")))

ZK_BEGIN_DECLS

typedef struct _ZAVOAUDIO _ZAVOAUDIO;           /* one open document */
typedef struct _ZAVOSTATE _ZAVOSTATE;           /* editor state of a document, or a snapshot */
typedef struct _ZAVOUNDOSCRIPT _ZAVOUNDOSCRIPT; /* one undo step */

/* Engine error codes (last error of a document). */
typedef enum ZAVOAUDIOERROR_e {
    ZAVOAUDIOERROR_NONE = 0,
    ZAVOAUDIOERROR_FAILED = 12,
    ZAVOAUDIOERROR_NODOCUMENT = 13,
    ZAVOAUDIOERROR_MISSINGARGUMENT = 15,
    ZAVOAUDIOERROR_FILEEXISTS = 19,
    ZAVOAUDIOERROR_REGIONFILEEXISTS = 20,
    ZAVOAUDIOERROR_MESSAGE = 21
} ZAVOAUDIOERROR_e;

/* Notification kinds sent by documents. */
enum {
    ZAVODATABASE_GET_FILE_ID = 1067,
    ZAVODATABASE_GET_AUDIO_PROPERTIES = 1068,
    ZAVODATABASE_UPDATE_AUDIO = 1069,
    ZAVODATABASE_UPDATE_RECENT_FILENAME = 1070,
    ZAVODATABASE_RENAME_AUDIO = 1071,
    ZAVODATABASE_RENAME_RECENT_FILENAME = 1072,
    ZAVOAUDIO_CLOSE_CHANGED_FILE = 1073,
    ZAVOAUDIO_BEFORE_DRAW = 1099,
    ZAVOAUDIO_DRAW = 1100,
    ZAVOAUDIO_WAS_CHANGED = 1107,
    ZAVOAUDIO_NEEDREDRAW = 1108,
    ZAVOAUDIO_UNDOSTACKCHANGED = 1109,
    ZAVOAUDIO_PASTSAVED_UNDO = 1110,
    ZAVOAUDIO_WASUNDONE = 1111,
    ZAVOAUDIO_FILENAME_CHANGED = 1119,
    ZAVOEVENT_LOAD_EXTERNAL_REGION_FILE = 1137,
    ZAVOEVENT_PROCESS_STARTED = 1152,
    ZAVOEVENT_PROCESS_FINISHED = 1153,
    ZAVOEVENT_PROCESS_CANCELED = 1154,
    ZAVOEVENT_PROCESS_CANCEL_REQUESTED = 1155
};

/* The full change mask of the editor state. */
#define ZAVOSTATE_FULL_CHANGE_MASK 0x80001C18u

/* Reference counted start-up; runs at load and unload as well. Answers the count after the call. */
ZAVO_API int ZAVO_Initialize(void);
ZAVO_API void ZAVO_Finalize(void);

ZK_END_DECLS

#endif
