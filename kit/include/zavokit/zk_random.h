/* Thread-safe pseudo-random generators (not for secrets). One generator may be shared by any
   number of threads; each call gives the next value of one sequence, and a given seed always
   gives the same sequence. */
#ifndef ZAVOKIT_ZK_RANDOM_H
#define ZAVOKIT_ZK_RANDOM_H

#include "zk_base.h"

ZK_BEGIN_DECLS

typedef struct _ZKRANDOM _ZKRANDOM;

ZK_API _ZKRANDOM* ZKRANDOM_Create(uint64_t seed);
ZK_API void ZKRANDOM_Destroy(_ZKRANDOM* random);
/* Restarts the sequence of that seed. */
ZK_API ReturnStatus ZKRANDOM_Seed(_ZKRANDOM* random, uint64_t seed);
/* 0 for a null generator. */
ZK_API uint32_t ZKRANDOM_Next32(_ZKRANDOM* random);
ZK_API uint64_t ZKRANDOM_Next64(_ZKRANDOM* random);
/* Uniform in [0, 1). */
ZK_API double ZKRANDOM_NextDouble(_ZKRANDOM* random);
/* The process-wide generator, seeded from the clock at first use; never destroyed. */
ZK_API _ZKRANDOM* ZKRANDOM_Global(void);

ZK_END_DECLS

#endif
