// Inside the MPEG audio filters: parameter reading helpers and the writer entry points that the
// WAVE variant shares with the plain MP3 writer.
#pragma once

#include "zavokit/zk_string.h"
#include "zavosignal/audio_file.h"

#include <cstdint>
#include <string>

namespace zavo::mpeg {

std::string lowered(std::string text);
void lowerInPlace(char* text);
// The value of key, or def when the key is absent.
std::string textParam(const char* params, const char* key, const std::string& def);
int intParam(const char* params, const char* key, int def);
bool has(const char* params, const char* key);

} // namespace zavo::mpeg
