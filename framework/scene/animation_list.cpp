/*
 * Expands the sparse key frames of a table file into one blend record per frame for each
 * animation. LoadAnimationList opens the file and runs the CAnimationList constructor, which gets
 * the names from ReadAnimationNames, maps each animation's pose names to numbers and has
 * CAnimationEntry::Init build the frames. A name's position in the list is its animation number,
 * so unnamed positions keep an entry too. Problems with single animations are gathered and thrown
 * together at the end.
 */
#include "framework/scene/animation_list.h"

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/gfx/d3d8_device.h"
#include "framework/io/stream_util.h"

namespace bren {

namespace {

// The empty parentheses zero the records, and Init relies on this for the single pose 0 frame of
// "tobDefault".
ref_object<AnimationFrame> MakeFrames(DWORD count)
{
    ref_object<AnimationFrame> frames;
    frames.reset(new AnimationFrame[count](), true, count, true);
    return frames;
}

} // namespace

bool CAnimationEntry::Init(const std::string& entryName, WORD lastFrame, WORD keyCount, const AnimationKey* keys)
{
    name = entryName;
    frames.release();
    if (entryName == "tobDefault" && lastFrame == 0) {
        if (keyCount != 0 || keys)
            return false;
        frames = MakeFrames(1);
        return true;
    }
    if (keyCount == 0 || lastFrame == 0 || !keys)
        return false;
    if (keyCount == 1) {
        frames = MakeFrames(1);
        frames[0] = {0.0f, keys[0].pose, keys[0].pose};
        return true;
    }
    // The last key's frame sets the length. Keys at frame 2 (pose 5) and frame 6 (pose 9) give 7
    // records: 0 and 1 hold pose 5, 2 to 5 blend from 5 to 9 with weights 0, 0.25, 0.5 and 0.75,
    // and 6 holds pose 9.
    const DWORD n = DWORD(keys[keyCount - 1].frame) + 1;
    ref_object<AnimationFrame> built = MakeFrames(n);
    AnimationFrame* rec = built.get();
    AnimationKey prev = keys[0];
    for (DWORD f = 0; f < prev.frame && f < n; ++f)
        rec[f] = {0.0f, prev.pose, prev.pose};
    for (WORD i = 0; i < keyCount; ++i) {
        const AnimationKey& k = keys[i];
        // Two keys on one frame would make the step divide by zero; the later one just becomes the
        // start of the next span.
        if (k.frame != prev.frame) {
            // Accumulated, not f * step: the weights are those of the running sum.
            const float step = 1.0f / static_cast<float>(int(k.frame) - int(prev.frame));
            float t = 0.0f;
            for (DWORD f = prev.frame; f < k.frame && f < n; ++f) {
                rec[f] = {t, prev.pose, k.pose};
                t += step;
            }
        }
        prev = k;
    }
    if (DWORD(prev.frame) != n - 1)
        return false;
    rec[n - 1] = {0.0f, prev.pose, prev.pose};
    frames = built;
    return true;
}

bool ReadAnimationNames(CStream& stream, const CMtaTable& table, std::vector<std::string>& names)
{
    if (!table.IsLoaded()) {
        WriteLog("Failed MtaInfo is Invalid");
        return false;
    }
    const DWORD size = stream.GetSize();
    std::string column = "AnimationName";
    for (int k = 0;; ++k) {
        stream.Seek(0, STREAM_SEEK_BEGIN);
        const CMtaRow* row = table.FindByName("AnimationList");
        if (!row) {
            WriteLog("Failed Load MtaTableInfo");
            return false;
        }
        // A missing column is the normal end of the list, not an error.
        const std::int64_t at = row->ColumnOffset(column);
        if (at < 0)
            return true;
        std::string name;
        BYTE declaration[3];
        WORD count;
        if (at > 0x7FFFFFFF || !stream.Seek(static_cast<LONG>(at), STREAM_SEEK_BEGIN) ||
            !stream.ReadString16(name, 255) || !stream.Read(declaration, 3) || !stream.ReadU16(count)) {
            WriteLog("Failed Load MtaTableInfo");
            return false;
        }
        // Each name takes at least four bytes of the file; more names than that is damage
        // (columns sharing their keys), not a list to allocate.
        const std::size_t base = names.size();
        if (size == STREAM_UNKNOWN || std::uint64_t(base) + count > size / 4) {
            WriteLog("Failed Load MtaTableInfo");
            return false;
        }
        names.resize(base + count);
        for (WORD i = 0; i < count; ++i) {
            WORD number;
            std::string text;
            if (!stream.ReadU16(number) || !stream.ReadString16(text, 255))
                return false;
            // A number past the column's own key count would land among the next column's.
            if (number >= count) {
                WriteLog("Failed Load MtaTableInfo");
                return false;
            }
            // After a first column of 30 names, key 2 of the next column names animation 32.
            // Numbers that no key mentions keep an empty name.
            names[base + number] = text;
        }
        column = FormatString("%s%02d", "AnimationName", k);
    }
}

CAnimationList::CAnimationList(CStream& stream, const PoseMap& poses)
{
    CMtaTable table(stream);
    std::vector<std::string> names;
    if (!ReadAnimationNames(stream, table, names))
        throw Common::CException("Failed LoadAnimationList");

    entries.resize(names.size());
    std::string errors;
    for (DWORD i = 0; i < names.size(); ++i) {
        const std::string& n = names[i];
        if (n.empty()) {
            // Init returns false for these arguments, so the entry gets a name but no frames; this
            // is not counted as an error.
            entries[i].Init("empty", 0, 0, nullptr);
            continue;
        }
        ref_object<CStringKeyTable> keys = table.GetKeyTable(stream, n, "AnimationKey");
        if (!keys) {
            errors += "\nLoadFailed:" + n;
            continue;
        }
        std::vector<AnimationKey> slots(keys->GetKeyCount(), AnimationKey{0, 0});
        std::size_t j = 0;
        WORD last = 0;
        // Init needs ascending frames, so this depends on ForEach visiting the keys in that order;
        // last then ends as the largest frame.
        keys->ForEach([&](WORD frame, const CStringKeyValue& pose) {
            auto it = poses.find(pose.value);
            if (it == poses.end()) {
                errors += FormatString("\nFailed NotFound Key:%s %s-%d", n.c_str(), pose.value.c_str(), int(frame));
            } else {
                slots[j] = {frame, it->second};
                posesInUse.insert(it->second);
            }
            last = frame;
            ++j;
        });
        // data() of an empty vector may be non-null, and Init accepts "tobDefault" without keys
        // only when the pointer is null.
        if (!entries[i].Init(n, last, static_cast<WORD>(slots.size()), slots.empty() ? nullptr : slots.data()))
            errors += "\nFailed Initialize:" + n;
        numbersByName[n] = i;
    }
    if (!errors.empty())
        throw Common::CException("DetectError" + errors);
}

ref_object<CAnimationList> LoadAnimationList(const std::string& fileName, const PoseMap& poses)
{
    // Opening stays outside the try block, so a missing file reaches the caller as an exception;
    // later failures end in an empty handle, which the caller must test for.
    StreamRef stream = CD3D8::GetInstance().OpenFile(fileName);
    ThrowIfNotFound(stream, fileName);
    try {
        MakeMemoryResident(stream);
        return ref_object<CAnimationList>(new CAnimationList(*stream, poses), true);
    } catch (...) {
        LogCaughtException();
    }
    return ref_object<CAnimationList>();
}

} // namespace bren
