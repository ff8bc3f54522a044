#pragma once
// A character class's motion-event table: callback names that behaviour-track transitions
// ("CB_" + name) call by name, each bound to a member operation taking the key's flag and
// answering a run result (0 not taken, 2 the motion changed). Every kind with callbacks keeps one
// static table under its kind text ("cb_local" the humanoid, "cb_pc" the player's character,
// "cb_npc" the fighters); the resource set-up fills them once at start-up.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace thv {

template <class Owner>
class CMotionCallbackMap {
public:
    using Handler = std::int32_t (Owner::*)(std::uint8_t flag);
    struct Entry {
        Handler handler = nullptr;
        // The callback acts only while its owner stands on a battle map.
        bool battleOnly = false;
    };

    explicit CMotionCallbackMap(std::string kind) : kind_(std::move(kind)) {}

    const std::string& GetKind() const { return kind_; }
    void Add(const std::string& name, Handler handler, bool battleOnly) { entries_[name] = {handler, battleOnly}; }
    // Null for a name the table does not hold.
    const Entry* Find(const std::string& name) const
    {
        auto it = entries_.find(name);
        return it == entries_.end() ? nullptr : &it->second;
    }
    std::vector<std::string> GetNames() const
    {
        std::vector<std::string> names;
        for (const auto& [name, entry] : entries_)
            names.push_back(name);
        return names;
    }
    std::size_t Size() const { return entries_.size(); }
    void Clear() { entries_.clear(); }

private:
    std::string kind_;
    std::map<std::string, Entry> entries_;
};

} // namespace thv
