#pragma once
// Stand-in: the mode select (issue 84) keeps this flag while its scene exists; until it lands no
// mode select is ever open.
namespace thv {

class CModeSelectGuard {
public:
    // Whether a mode select scene exists now.
    static bool IsOpen() { return false; }
};

} // namespace thv
