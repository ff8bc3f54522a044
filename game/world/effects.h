#pragma once
// Stand-in: the effect manager, list and definitions of the effect start-up replace this.
// The effect manager as start-up sees it. Until the effect layer exists the manager keeps its
// command names and counts the rows of the key-frame table file it is given; the definition
// table is only checked, and the "ef" rows of the attack tables are not cached yet.
#include <map>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/io/stream.h"

namespace thv {

class CEffectCommand {
public:
    virtual ~CEffectCommand() = default;
};
class CAddHitCommand : public CEffectCommand {};
class CSeCommand : public CEffectCommand {};

class CEffectManager {
public:
    CEffectManager() = default;
    void RegisterCommand(const std::string& name, CEffectCommand* command);
    // Reads the effect table (the rows of a key-frame table file); false when refused.
    bool LoadTable(const bren::StreamRef& stream);
    std::size_t GetRowCount() const { return rows_; }
    bool HasCommand(const std::string& name) const { return commands_.count(name) != 0; }

private:
    std::map<std::string, bren::ref_object<CEffectCommand>> commands_;
    std::size_t rows_ = 0;
};

void ResetPreparedEffectRows(std::size_t count);
std::size_t GetPreparedEffectRowCount();
void LoadEffectDefinitions();
void CacheEffectRows();

} // namespace thv
