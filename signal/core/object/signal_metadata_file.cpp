// Whether a save keeps a signal's metadata, and rewriting the metadata of an existing file in
// place. The metadata file layer (the meta filters) is referenced weakly: until it is part of the
// library no container keeps metadata and an update answers 0, leaving the file untouched.
#include "core/object/signal_internal.h"

#include "zavokit/zk_io.h"
#include "zavosignal/audio_file.h"
#include "zavosignal/audio_metadata.h"
#include "zavosignal/audio_param.h"

#include <cstring>
#include <string>

extern "C" {
__attribute__((weak)) int AUDIOMETADATA_SupportsContainer(int containerTag, int mask);
__attribute__((weak)) int AUDIOMETADATA_UpdateFile(_AUDIOMETADATA* metadata, const char* fileName, int containerTag,
                                                   const char* parameters);
}

namespace {

int targetContainer(_AUDIOSIGNAL* signal, const char* formatText) {
    _audio_format target;
    AUDIO_QueryCreateFormatEx(&target, formatText ? formatText : "", &signal->format, nullptr);
    return target.containerTag;
}

} // namespace

extern "C" {

bool AUDIOSIGNAL_CanSaveMetadata(_AUDIOSIGNAL* signal, const char* formatText) {
    if (!signal || !signal->metadata) return false;
    if (!AUDIOMETADATA_SupportsContainer) return false;
    return AUDIOMETADATA_SupportsContainer(targetContainer(signal, formatText), 2) != 0;
}

ReturnStatus AUDIOSIGNAL_UpdateMetadata(_AUDIOSIGNAL* signal, const char* fileName, const char* formatText) {
    if (!signal) return 0;
    const int container = targetContainer(signal, formatText);
    zavo::signal::ReadAccess access(signal, true);
    _AUDIOMETADATA* metadata = signal->metadata;
    if (!metadata || AUDIOMETADATA_NumFields(metadata) < 1) return 0;

    zavo::signal::NoticeRun run(signal, 0);
    if (!run.begin(0)) return 0;
    const std::string text = formatText ? formatText : "";
    std::string parameters(text.size() + 1, '\0');
    if (!AUDIO_DecodeParameter(text.c_str(), nullptr, parameters.data(), int(parameters.size())))
        parameters.assign(1, '\0');
    int result = 0;
    if (AUDIOMETADATA_UpdateFile && fileName)
        result = AUDIOMETADATA_UpdateFile(metadata, fileName, container, parameters.c_str());
    run.end(&result);
    if (result) {
        signal->times[2] = ZKIO_GetFileTime(fileName, 2);
        signal->sizeOnDisk = ZKIO_FileSizeOnDiskEx(fileName, 2);
    }
    return result;
}

} // extern "C"
