#pragma once
// Stand-in: the deferred scene commands (issue 53) replace this least task-change command. It
// keeps the target scene's name and its argument texts and, once run, empties its name and
// leaves the scene; the scene change behind a fade of the map's music and of the screen comes
// with the real command.
#include <string>
#include <vector>

#include "game/world/combat/deferred_command.h"

namespace thv {

class CTaskChangeCommand : public CDeferredCommand {
public:
    explicit CTaskChangeCommand(const std::string& name) : name_(name) {}

    void AddArgument(const std::string& text) { arguments_.push_back(text); }
    const std::string& GetName() const { return name_; }
    const std::vector<std::string>& GetArguments() const { return arguments_; }

    bool IsAlive() override { return !name_.empty(); }
    void Update(CScene&) override { name_.clear(); }
    std::int32_t GetOrder() override { return static_cast<std::int32_t>(0x80000001u); }

private:
    std::string name_;
    std::vector<std::string> arguments_;
};

} // namespace thv
