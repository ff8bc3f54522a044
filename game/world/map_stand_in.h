#pragma once
// Stand-in: the map scene's .mpml loader (issue 51) replaces this. A temporary map loads the
// named definition and keeps its map record; here only the file's presence is checked.
#include <string>
#include <vector>

namespace thv {

struct CMapRecord;

class CMap {
public:
    // An empty name loads nothing; a definition that cannot be found throws "Failed Load:" + name.
    explicit CMap(const std::string& name);
    CMapRecord* GetRecord() const { return record_; }

private:
    CMapRecord* record_ = nullptr;
};

// The names of the definitions loaded so far, in order (for checks of the map-info cache).
std::vector<std::string>& MapLoadJournal();

} // namespace thv
