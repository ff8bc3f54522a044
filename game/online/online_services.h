#pragma once
// The online service's start-up and shut-down entry points. Until the online client exists the
// socket step starts and ends without work, the word lists and "network.ini" are only checked
// for presence, and no request is ever pending.
#include <string>
#include <vector>

#include "framework/core/ref_object.h"

namespace bren {
class CInitializer;
}

namespace thv {

// The start-up step "WSAInitializer".
bren::ref_object<bren::CInitializer> CWSAInitializer(unsigned version);

// Loads "PRH_Char.txt", "PRH_Name.txt" and "PRH_Word.txt"; a missing list is logged.
void LoadProhibitedWords();
// The names of the lists loaded (in load order).
const std::vector<std::string>& GetProhibitedWordLists();

// Removes finished requests; with wait set, up to ten rounds of one second until none is left.
void PurgeOnlineRequests(bool wait);

class CNetworkConfig {
public:
    CNetworkConfig() = default;
    // Reads "network.ini" from the current folder; false when it cannot be read.
    bool Load();
    bool IsLoaded() const { return loaded_; }

private:
    bool loaded_ = false;
};

} // namespace thv
