#pragma once
// Shared parts of oggtone: the Ogg Vorbis writer and the music renderer.
#include <string>
#include <vector>

namespace oggtone {

// Planar float samples (one vector per channel, -1..1) written as Ogg Vorbis with a fixed
// stream serial, so the same input gives the same file. False (message on stderr) on failure.
bool WriteOgg(const std::string& path, long rate, const std::vector<std::vector<float>>& channels, float quality);

// `oggtone music SCORE OUTPUT`: renders the score's main part into OUTPUT and, when the score
// has an intro, the intro into "_" + OUTPUT's file name beside it. The exit code.
int Music(const std::string& score, const std::string& output);

} // namespace oggtone
