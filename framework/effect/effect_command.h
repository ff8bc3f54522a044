#pragma once
// Effect commands: one command per column of an effect record, made from a prototype that the
// registry keeps under the column's row name. A command either serves every effect of its
// definition (shared: no run-time state) or is cloned for each effect.
//
// Most commands build on keyed_command (acts at exactly the frames that have keys) or
// track_command (acts on every frame from the first key to the last, with values
// interpolated in between).
#include <cstdint>
#include <map>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/effect/effect.h"
#include "framework/effect/effect_keys.h"
#include "framework/effect/frame_track.h"
#include "framework/io/stream.h"
#include "framework/scene/mta_table.h"

namespace bren {

class CEffectDefinition;
class CEffectCommand;

using EffectCommandRef = ref_object<CEffectCommand>;

// Frame letters of the command pairs with and without a trailing "L": 'W' takes vectors in the
// space of the effect node's parent, 'L' in the effect's own axes.
inline constexpr char kWorldFrame = 'W';
inline constexpr char kLocalFrame = 'L';
// 'L' for a name ending in "L", else 'W'.
char FrameLetterOf(const std::string& name);

class CEffectCommand {
public:
    virtual ~CEffectCommand() = default;

    // Called on a registered prototype only: a new command of the prototype's own class,
    // filled from the column at the stream's position (before the row name). The record gives
    // the effect's frame count and name.
    virtual EffectCommandRef Create(const CMtaRow& record, CStream& stream) const = 0;
    // A copy for one effect; commands that are not shared implement it. The base throws
    // "Invalid Call".
    virtual EffectCommandRef Clone() const;
    // The command's work at the effect's current frame.
    virtual void Execute(CEffect& effect) = 0;
    // Whether the command acts at the frame; asked once per frame at load.
    virtual bool HasKeyAt(std::uint16_t frame) const = 0;
    // Called once at load; false drops the command after it has done its work on the
    // definition.
    virtual bool Attach(CEffectDefinition& definition);
    virtual bool IsShared() const { return true; }
    // Back to the start state when an effect is restarted from the pool.
    virtual void Reset() {}
};

// Commands that act at their key frames with the key's value (V a key value class).
template <class Derived, class V>
class keyed_command : public CEffectCommand {
public:
    using Value = V;
    using Table = typed_key_table<V>;

    // Copies the prototype (keeping what its constructor set) and reads the column under any
    // name: the table takes the column's name.
    EffectCommandRef Create(const CMtaRow& record, CStream& stream) const override
    {
        ref_object<Derived> command(new Derived(static_cast<const Derived&>(*this)));
        ref_object<Table> table(new Table());
        table->Read(stream, std::string());
        command->keyTable = table;
        command->Loaded(record);
        return command;
    }
    bool HasKeyAt(std::uint16_t frame) const override { return keyTable->HasKey(frame); }
    void Execute(CEffect& effect) override;

    virtual void Apply(CEffect& effect, const V& value) = 0;

    const Table& GetKeyTable() const { return *keyTable; }

protected:
    // After the column is read; commands that need the record override it.
    virtual void Loaded(const CMtaRow&) {}
    // A copy sharing the key data, for commands that implement Clone.
    EffectCommandRef CopyOfThis() const { return EffectCommandRef(new Derived(static_cast<const Derived&>(*this))); }

    // Shared by the copies of a command; written only while the column loads.
    ref_object<Table> keyTable{new Table()};
};

// The track value a key turns into unless a command converts it its own way.
inline void ToTrackValue(const CKeyFloat& k, float& out) { out = k.v[0]; }
inline void ToTrackValue(const CKeyByte& k, std::uint8_t& out) { out = k.v[0]; }
inline void ToTrackValue(const CKeyVec3& k, D3DXVECTOR3& out) { out = k.value; }
inline void ToTrackValue(const CKeyFloat4& k, D3DXVECTOR4& out) { out = D3DXVECTOR4(k.v[0], k.v[1], k.v[2], k.v[3]); }
inline void ToTrackValue(const CKeyFloat4& k, D3DCOLORVALUE& out) { out = {k.v[0], k.v[1], k.v[2], k.v[3]}; }

// Commands that act on every frame between their first and last key with interpolated values
// (V the key value class, T the track's value type).
template <class Derived, class V, class T>
class track_command : public CEffectCommand {
public:
    using Value = T;
    using Track = frame_track<T>;

    // Reads the column into a temporary table and turns its keys into a track of one slot
    // per frame of the record.
    EffectCommandRef Create(const CMtaRow& record, CStream& stream) const override;
    bool HasKeyAt(std::uint16_t frame) const override { return track->IsSet(frame); }
    void Execute(CEffect& effect) override;

    virtual void Apply(CEffect& effect, const T& value) = 0;

    const Track& GetTrack() const { return *track; }

protected:
    virtual T ConvertKey(const V& key) const
    {
        T out{};
        ToTrackValue(key, out);
        return out;
    }
    EffectCommandRef CopyOfThis() const { return EffectCommandRef(new Derived(static_cast<const Derived&>(*this))); }

    ref_object<Track> track{new Track()};
};

// Command prototypes by row name (byte-wise, case-sensitive).
class CEffectCommandRegistry {
public:
    CEffectCommandRegistry();
    virtual ~CEffectCommandRegistry() = default;
    CEffectCommandRegistry(const CEffectCommandRegistry&) = delete;
    CEffectCommandRegistry& operator=(const CEffectCommandRegistry&) = delete;

    // False for an empty prototype or a name already present; the registered one stays.
    virtual bool Register(const std::string& name, const EffectCommandRef& prototype);
    // The command for one column, or empty for a name that is not registered. The column
    // index is not used. Read failures of the column throw.
    virtual EffectCommandRef Create(const CMtaRow& record, CStream& stream, std::uint32_t column,
                                    const std::string& name) const;

    bool IsRegistered(const std::string& name) const { return commands_.count(name) != 0; }
    std::size_t GetCount() const { return commands_.size(); }

private:
    std::map<std::string, EffectCommandRef> commands_;
};

template <class Derived, class V>
void keyed_command<Derived, V>::Execute(CEffect& effect)
{
    if (const V* value = keyTable->Find(effect.frame))
        Apply(effect, *value);
}

template <class Derived, class V, class T>
EffectCommandRef track_command<Derived, V, T>::Create(const CMtaRow& record, CStream& stream) const
{
    ref_object<Derived> command(new Derived(static_cast<const Derived&>(*this)));
    typed_key_table<V> keys;
    keys.Read(stream, std::string());
    ref_object<Track> filled(new Track(keys.GetName(), record.length));
    keys.ForEach([&](std::uint16_t frame, const V& key) { filled->SetKey(frame, command->ConvertKey(key)); });
    filled->Fill();
    command->track = filled;
    return command;
}

template <class Derived, class V, class T>
void track_command<Derived, V, T>::Execute(CEffect& effect)
{
    if (track->IsSet(effect.frame))
        Apply(effect, track->Get(effect.frame));
}

} // namespace bren
