#pragma once
// Animation lists of pose-blended models: for every animation named in a key-frame table
// file, one record per frame saying which two poses to blend and by what weight.
//
// In the file, the row "AnimationList" names the animations in the string columns
// "AnimationName", "AnimationName00", "AnimationName01", ...; a key f of a column names
// animation b + f, b being the number of names the columns before it made. Every animation
// has a row of its own name whose column "AnimationKey" maps frames to pose names.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/io/stream.h"
#include "framework/scene/mta_table.h"

namespace bren {

// One frame: pose from, blended towards pose to by weight (0 to below 1).
struct AnimationFrame {
    float weight;
    DWORD poseFrom;
    DWORD poseTo;
};

struct AnimationKey {
    WORD frame;
    DWORD pose;
};

// Pose name -> pose number, in the model's own order.
using PoseMap = std::map<std::string, DWORD>;

class CAnimationEntry {
public:
    std::string name;
    ref_object<AnimationFrame> frames; // one per frame; empty when not built

    // Builds the frames from keys in ascending frame order; lastFrame is the largest key
    // frame. False when the keys give no frames (no keys, or all at frame 0), except that
    // "tobDefault" without keys is one frame of pose 0.
    bool Init(const std::string& name, WORD lastFrame, WORD keyCount, const AnimationKey* keys);
    DWORD GetFrameCount() const { return frames.size(); }
};

class CAnimationList {
public:
    // Throws bren::Common::CException: "Failed LoadAnimationList" when the names cannot be
    // read, "DetectError" and one line per problem when animations fail.
    CAnimationList(CStream& stream, const PoseMap& poses);
    // An empty list, filled by its owner (models built in code).
    CAnimationList() = default;

    std::vector<CAnimationEntry> entries;      // by animation number
    std::map<std::string, DWORD> numbersByName; // built animations only
    std::set<DWORD> posesInUse;
};

// Appends the animation names of the "AnimationList" row; false (with a log entry) on a
// broken table or column.
bool ReadAnimationNames(CStream& stream, const CMtaTable& table, std::vector<std::string>& names);

// Opens the file through the device's file source; a missing file logs "NotFound:<name>" and
// throws. Any other failure is logged and gives an empty handle.
ref_object<CAnimationList> LoadAnimationList(const std::string& fileName, const PoseMap& poses);

} // namespace bren
