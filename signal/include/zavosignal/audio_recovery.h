/* Crash-recovery bundles: a manifest, one block list per channel naming blocks of the session's
   block store, and files for regions, metadata and artwork, in "<session>/manifests/audio_<id>.<n>/".
   They open with the format string "ZAVORECOVERY[cache_dir=<session folder>,uuid=<session id>]". */
#ifndef ZAVOSIGNAL_AUDIO_RECOVERY_H
#define ZAVOSIGNAL_AUDIO_RECOVERY_H

#include "zavosignal/audio_base.h"

#include "zavokit/zk_dict.h"
#include "zavokit/zk_io.h"

ZK_BEGIN_DECLS

/* The bundle's manifest read as a dictionary (the caller destroys it), and the bundle folder (the
   path before its last '/', cut to size - 1) in folder. Null, with a log line, when the path has no
   folder part or the manifest does not parse. */
AUDIO_API _ZKDICT* AUDIORECOVERY_LoadBundleManifestFromPath(const char* manifestPath, char* folder, int size);
/* The same for an open stream (its file name is the manifest path). With "cache_dir=" among the
   parameters, a folder outside "<cache_dir>/manifests/" is logged; the manifest is still answered. */
AUDIO_API _ZKDICT* AUDIORECOVERY_LoadBundleManifest(_HFile* stream, const char* params, char* folder, int size);

ZK_END_DECLS

#endif
