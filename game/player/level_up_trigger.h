#pragma once
// The action that waits on a character whose hero rose a level until it stands or runs, so that
// the level-up never cuts into an attack or a down.
#include <string>

#include "game/world/action/action.h"

namespace thv {

class CLevelUpTrigger : public CAction {
public:
    CLevelUpTrigger() : CAction(kNoActionKind) {}
    CAction* Clone() const override { return new CLevelUpTrigger(); }
    // Listed while armed.
    bool IsAlive() const override { return armed_; }
    void OnOwnerMotion(CCharacter* owner, const std::string& name) override;
    bool IsArmed() const { return armed_; }

private:
    bool armed_ = true;
};

} // namespace thv
