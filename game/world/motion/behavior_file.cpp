/*
 * Builds a CBehaviorSet from a key-frame table stream. The animation name list fixes how many
 * motion slots the set has, each name is looked up as a table row, and the row's columns become
 * tracks made by the prototypes that FindBehaviorCommand returns. A read scope opened before the
 * table is parsed gives the record readers the file name for their log lines. GetBehaviorSet puts
 * a cache in front of this, with LoadBehaviorFile as its loader.
 */
#include "game/world/motion/behavior_file.h"

#include <algorithm>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/io/stream_util.h"
#include "framework/scene/animation_list.h"
#include "game/resource/media.h"

namespace thv {

namespace {

// Reads one column's head; false (logged) when the column lies outside the file or its head
// is cut short.
struct ColumnHead {
    std::string command;
    std::uint8_t flag = 0;
    std::uint8_t count = 0;
    std::uint8_t codes[255] = {};
    WORD keyCount = 0;
};

bool ReadColumnHead(bren::CStream& stream, std::int64_t offset, ColumnHead& head)
{
    const DWORD size = stream.GetSize();
    // The range test runs in 64 bits before the offset is narrowed to LONG, and an offset equal to
    // the size is refused because no byte is left there.
    if (offset < 0 || size == bren::STREAM_UNKNOWN || offset >= std::int64_t(size) ||
        !stream.Seek(LONG(offset), bren::STREAM_SEEK_BEGIN))
        return false;
    WORD length = 0;
    if (!stream.ReadU16(length) || length > kKeyTextMax)
        return false;
    std::string name(length, '\0');
    if (length != 0 && !stream.Read(name.data(), length))
        return false;
    // The name ends at its first zero, so a stored terminator does not spoil the registry lookup:
    // "ABC\0" with length 4 becomes "ABC".
    const std::size_t zero = name.find('\0');
    if (zero != std::string::npos)
        name.resize(zero);
    head.command = std::move(name);
    // Operand order is file order, and the first failure stops the rest. A u8 count cannot exceed
    // the 255 slots of codes. On success the stream stands at the first key, where Create takes
    // over.
    return stream.ReadU8(head.flag) && stream.ReadU8(head.count) &&
           (head.count == 0 || stream.Read(head.codes, head.count)) && stream.ReadU16(head.keyCount);
}

} // namespace

void LoadMotionTracks(CBehaviorSet& set, bren::CStream& stream, std::int32_t motion, const bren::CMtaRow& row,
                      std::vector<BehaviorTrackRef>& out)
{
    for (WORD c = 0; c < row.columnCount; ++c) {
        ColumnHead head;
        if (!ReadColumnHead(stream, row.ColumnOffsetAt(c), head)) {
            bren::WriteLog("Failed Read:" + set.name);
            continue;
        }
        BehaviorTrackRef prototype = FindBehaviorCommand(head.command);
        if (!prototype)
            continue;
        try {
            // The signature is checked before Create because the records carry no types of their
            // own; reading them with another layout would misplace every later field.
            prototype->GetPrototypeKey().CheckFormat(std::uint32_t(motion), head.flag, head.count, head.codes);
        } catch (const bren::Common::CException&) {
            bren::WriteLog(bren::FormatString("Failed Format:%s %s in %s (QUBEX::dbgcheckformat format is different(%d))",
                                              set.name.c_str(), head.command.c_str(), row.name.c_str(),
                                              int(std::uint32_t(motion) & 0xFFFF)));
            continue;
        }
        BehaviorTrackRef track(
            prototype->Create(stream, motion, head.flag, head.count, head.codes, head.keyCount));
        if (track)
            out.push_back(track);
    }
    // CBehaviorSet::Run walks the tracks in this order. A stable sort keeps column order among
    // equals: priorities 2, 1, 2 become 1, then the two 2s as they stood.
    std::stable_sort(out.begin(), out.end(), [](const BehaviorTrackRef& a, const BehaviorTrackRef& b) {
        return a->GetPriority() < b->GetPriority();
    });
}

BehaviorSetRef LoadBehaviorSet(bren::CStream& stream, const std::string& fileName)
{
    BehaviorSetRef set(new CBehaviorSet());
    set->name = fileName;
    CBehaviorReadScope scope(set->name);
    bren::CMtaTable table(stream);
    std::vector<std::string> names;
    if (!bren::ReadAnimationNames(stream, table, names))
        throw bren::Common::CException("Failed Load AnimationList");
    // A slot's index is the motion number Run looks up, so skipped names keep an empty slot
    // instead of shifting the later ones.
    set->motions.resize(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty())
            continue;
        const bren::CMtaRow* row = table.FindByName(names[i]);
        if (!row) {
            bren::WriteLog("Behavior:" + fileName + " lists the motion " + names[i] + " without a row");
            continue;
        }
        LoadMotionTracks(*set, stream, std::int32_t(i), *row, set->motions[i]);
    }
    return set;
}

BehaviorSetRef LoadBehaviorFile(const std::string& name)
{
    bren::StreamRef stream = OpenResource(name);
    bren::ThrowIfNotFound(stream, name);
    return LoadBehaviorSet(*stream, name);
}

CBehaviorCache::CBehaviorCache()
{
    SetCapacity(kCapacity);
    SetName("Behavior");
    SetLoader(&LoadBehaviorFile);
}

CBehaviorCache& GetBehaviorCache()
{
    static CBehaviorCache cache;
    return cache;
}

BehaviorSetRef GetBehaviorSet(const std::string& name)
{
    CBehaviorCache::EntryRef entry = GetBehaviorCache().GetOrLoad(name);
    return entry->value;
}

} // namespace thv
