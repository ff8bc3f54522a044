/*
 * Builds effect tables as bytes in memory and plays them through a real manager. The column
 * helpers fill a key table and turn it into bytes, Load packs rows into a table and feeds it to
 * the manager as a stream, Spawn creates an effect by id, and Step advances the manager. Probe
 * commands write what they did to the fixture's log, which the test then compares. The effect pool
 * and the random generator lie outside the fixture, so its constructor resets both.
 */
#pragma once
// Effect records in memory: columns of the flow commands and a probe command registered under
// a name of the test's choosing, for the table and flow command tests.
#include <set>
#include <string>
#include <vector>

#include "framework/effect/effect.h"
#include "framework/effect/effect_command.h"
#include "framework/effect/effect_manager.h"
#include "framework/effect/effect_random.h"
#include "tests/framework/effect/effect_test_support.h"

namespace effecttest {

using Log = std::vector<std::string>;

// A byte-keyed command that logs "<column>@<frame>=<value>" when it acts; per effect when asked.
class LogCommand : public bren::keyed_command<LogCommand, bren::CKeyByte> {
public:
    LogCommand(Log* log_, bool shared_) : log(log_), shared(shared_) {}
    // The copy takes over the log pointer, so clones write to the same log as the registered
    // command.
    bren::EffectCommandRef Clone() const override { return CopyOfThis(); }
    bool IsShared() const override { return shared; }
    void Apply(bren::CEffect& e, const bren::CKeyByte& v) override
    {
        // A column named "Log" whose key holds 7, acting at frame 3, adds "Log@3=7".
        log->push_back(GetKeyTable().GetName() + "@" + std::to_string(e.frame) + "=" + std::to_string(v.v[0]));
    }
    // Not owned: the vector must outlive this command and its clones.
    Log* log;
    bool shared;
};

// The other helpers end here. Table needs a Value type and Set(frame, value), and the name is the
// one the column carries in the table.
template <class Table>
Bytes Column(const std::string& name, const std::vector<std::pair<std::uint16_t, typename Table::Value>>& keys)
{
    Table t;
    for (const auto& [frame, v] : keys)
        t.Set(frame, v);
    return mtatest::TableBytes(t, name);
}

// A "TypeInfo" column: key n holds values[n] (the model type word, then its parameters).
inline Bytes TypeInfo(const std::vector<std::string>& values)
{
    std::vector<std::pair<std::uint16_t, bren::CStringKeyValue>> keys;
    // The position in the list becomes the 16-bit frame number, so {"a", "b"} gives key 0 "a" and
    // key 1 "b".
    for (std::size_t i = 0; i < values.size(); ++i)
        keys.push_back({std::uint16_t(i), bren::CStringKeyValue(values[i])});
    return Column<bren::CStringKeyTable>("TypeInfo", keys);
}

inline Bytes ByteColumn(const std::string& name, const std::vector<std::pair<std::uint16_t, std::uint8_t>>& keys)
{
    std::vector<std::pair<std::uint16_t, bren::CByteKeyValue>> k;
    for (auto [f, v] : keys)
        k.push_back({f, bren::CByteKeyValue{v}});
    return Column<bren::CByteKeyTable>(name, k);
}

inline Bytes ShortColumn(const std::string& name, const std::vector<std::pair<std::uint16_t, std::int16_t>>& keys)
{
    std::vector<std::pair<std::uint16_t, bren::CShortKeyValue>> k;
    for (auto [f, v] : keys)
        k.push_back({f, bren::CShortKeyValue{v}});
    return Column<bren::CShortKeyTable>(name, k);
}

inline Bytes FloatColumn(const std::string& name, const std::vector<std::pair<std::uint16_t, float>>& keys)
{
    std::vector<std::pair<std::uint16_t, bren::CFloatKeyValue>> k;
    for (auto [f, v] : keys)
        k.push_back({f, bren::CFloatKeyValue{v}});
    return Column<bren::CFloatKeyTable>(name, k);
}

inline Bytes IdsColumn(const std::string& name,
                       const std::vector<std::pair<std::uint16_t, std::vector<std::int32_t>>>& keys)
{
    std::vector<std::pair<std::uint16_t, bren::CIntArrayKeyValue>> k;
    for (const auto& [f, ids] : keys) {
        bren::CIntArrayKeyValue v;
        v.values = ids;
        // The ids of one key stay together as one array value; an empty list still makes a key.
        k.push_back({f, v});
    }
    return Column<bren::CIntArrayKeyTable>(name, k);
}

inline Bytes Short2Column(const std::string& name,
                          const std::vector<std::pair<std::uint16_t, std::pair<std::int16_t, std::int16_t>>>& keys)
{
    std::vector<std::pair<std::uint16_t, bren::CShort2KeyValue>> k;
    for (const auto& [f, ab] : keys)
        k.push_back({f, bren::CShort2KeyValue{ab.first, ab.second}});
    return Column<bren::CShort2KeyTable>(name, k);
}

// A column of fixed float keys (Table of TFixedKeyValue<float, ...>), values in field order.
template <class Table>
Bytes FloatsColumn(const std::string& name, const std::vector<std::pair<std::uint16_t, std::vector<float>>>& keys)
{
    std::vector<std::pair<std::uint16_t, typename Table::Value>> k;
    for (const auto& [f, fields] : keys) {
        typename Table::Value v;
        // Stops at the shorter of the two: surplus floats are dropped, and fields not given keep
        // what a default-constructed Value holds.
        for (std::size_t i = 0; i < fields.size() && i < std::size(v.v); ++i)
            v.v[i] = fields[i];
        k.push_back({f, v});
    }
    return Column<Table>(name, k);
}

// Ten-float keys: low vector, high vector, direction step, lowest and highest speed, speed step.
inline Bytes Float10Column(const std::string& name, const std::vector<std::pair<std::uint16_t, std::vector<float>>>& keys)
{
    std::vector<std::pair<std::uint16_t, bren::CFloat10KeyValue>> k;
    for (const auto& [f, x] : keys) {
        bren::CFloat10KeyValue v;
        // Each key needs at least ten floats, since at() throws std::out_of_range on a shorter
        // list. Items 0 to 2 and 3 to 5 form the vectors, and 6 to 9 go to rest.
        v.first = D3DXVECTOR3(x.at(0), x.at(1), x.at(2));
        v.second = D3DXVECTOR3(x.at(3), x.at(4), x.at(5));
        for (int i = 0; i < 4; ++i)
            v.rest[i] = x.at(6 + i);
        k.push_back({f, v});
    }
    return Column<bren::CFloat10KeyTable>(name, k);
}

// A manager whose registry also knows "Log" (shared) and "LogOwn" (per effect), over a root
// node, and loads tables from bytes.
class TableFixture {
public:
    TableFixture()
    {
        // Draws and pooled effects from an earlier test must not reach this one.
        bren::ReseedEffectRandom();
        bren::GetEffectPool().Clear();
        // Rows reach these probes by column name, so a test picks the shared or the per-effect
        // kind by naming its column "Log" or "LogOwn".
        manager.registry->Register("Log", bren::EffectCommandRef(new LogCommand(&log, true)));
        manager.registry->Register("LogOwn", bren::EffectCommandRef(new LogCommand(&log, false)));
        // The manager gets a bare pointer; the root member holds the reference that keeps the node
        // alive.
        manager.rootNode = root.get();
    }
    // Runs before the members are destroyed, so pooled effects go while the log, the root node and
    // the manager still exist.
    ~TableFixture() { bren::GetEffectPool().Clear(); }

    bool Load(const std::vector<mtatest::Row>& rows, std::int64_t* failed = nullptr)
    {
        // Bytes and stream are members, so they stay in place after Load returns; another Load
        // replaces them.
        bytes = mtatest::BuildMta(rows);
        stream = mtatest::MemoryStream(bytes);
        // The result and the optional failed position come straight from the manager.
        return manager.LoadTable(*stream, failed);
    }
    bren::EffectRef Spawn(std::uint32_t id, float scale = 1.0f, const D3DXMATRIX* placement = nullptr)
    {
        D3DXMATRIX m;
        D3DXMatrixIdentity(&m);
        // Without a placement the effect starts at the identity matrix.
        if (placement)
            m = *placement;
        bren::EffectRef e = bren::CreateEffect(id, {}, nullptr, m, scale);
        // The manager has to know the effect before Step can advance it; the returned reference
        // lets the test inspect it as well.
        manager.Add(e);
        return e;
    }
    void Step(int n = 1)
    {
        // One Update per step, all with the same null view; a count of zero or less does nothing.
        for (int i = 0; i < n; ++i)
            manager.Update(view);
    }

    // Members are destroyed in reverse order, so the log, declared first, outlives the manager
    // whose commands point to it, and so does the root node.
    Log log;
    Bytes bytes;
    bren::StreamRef stream;
    // The lambda is called on the spot because D3DXMatrixIdentity fills a matrix through a
    // pointer, while the initializer needs a finished value.
    bren::TransformNodeRef root = bren::CreateTransformNode("root", [] {
        D3DXMATRIX m;
        D3DXMatrixIdentity(&m);
        return m;
    }());
    bren::CEffectManager manager;
    bren::CNullEffectView view;
};

} // namespace effecttest
