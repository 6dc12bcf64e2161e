/* Base64 (RFC 4648, standard alphabet, "=" padding) of byte vectors. */
#ifndef ZAVOKIT_ZK_BASE64_H
#define ZAVOKIT_ZK_BASE64_H

#include "zk_base.h"

ZK_BEGIN_DECLS

/* Room an encoding of `bytes` bytes needs, terminator included: 4 * ceil(bytes / 3) + 1. */
ZK_API int64_t ZKBASE64_EncodedSize(int64_t bytes);
/* Writes the text and a terminator into out (capacity bytes) and answers its length; -1 (logged)
   for null arguments, a negative count or too small a capacity (out is then left alone). */
ZK_API int64_t ZKBASE64_EncodeVector(const void* data, int64_t bytes, char* out, int64_t capacity);
/* Decodes length characters of text (length < 0: up to its terminator) into out and answers the
   byte count. Blanks and line breaks are skipped and missing padding is accepted; any other
   character outside the alphabet, padding in the middle, or a decoding that does not fit
   capacity answers -1 (logged). length * 3 / 4 + 4 bytes are always enough. */
ZK_API int64_t ZKBASE64_DecodeVector(const char* text, int64_t length, void* out, int64_t capacity);

ZK_END_DECLS

#endif
