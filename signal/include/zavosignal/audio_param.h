/* Parameter strings: chains of elements "NAME[parameters]" joined by ":".
   Brackets nest; a ":" separates elements only outside brackets. The key=value pairs inside
   the brackets are read with the foundation library's ZKSTRING_* functions. */
#ifndef ZAVOSIGNAL_AUDIO_PARAM_H
#define ZAVOSIGNAL_AUDIO_PARAM_H

#include "zavosignal/audio_base.h"

ZK_BEGIN_DECLS

/* Size of a name buffer: at most 47 characters and the terminator. */
#define AUDIO_PARAM_NAME_SIZE 48

/* Takes the first element of text apart.
   nameOut (null or AUDIO_PARAM_NAME_SIZE bytes) receives the name, upper-cased; paramsOut (null or
   paramsSize bytes) receives the text inside the element's brackets, case and inner brackets kept.
   Both are zero-filled first; the parameter text keeps at most paramsSize - 1 characters.
   Answers the start of the next element, or null when this element was the last one or the text
   is malformed (unbalanced brackets: outputs left empty). A parameter buffer that ends inside an
   inner bracket logs "AUDIO_DecodeParameter: Decode parameter error (expecting ']')" and answers null. */
AUDIO_API const char* AUDIO_DecodeParameter(const char* text, char* nameOut, char* paramsOut, int paramsSize);

ZK_END_DECLS

#endif
