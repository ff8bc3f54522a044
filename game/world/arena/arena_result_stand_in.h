#pragma once
// Stand-in: the arena result window (issue 99) shows the round's result, hands out rewards and
// says whether the next round is forced; until then it finishes at once without forcing.
#include "framework/script/handle_object.h"

namespace thv {

class CArenaResultWindow : public bren::CHandleObject {
public:
    bool IsFinished() const { return true; }
    bool GetResultFlag() const { return false; }
};

} // namespace thv
