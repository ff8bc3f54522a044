#pragma once
// Message tests: message files and "name.tbl" served from memory through the game's mount list,
// a message-file writer that can lay out damaged files, and a message window whose input is a
// pad word the test sets (with every error box captured instead of shown).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "framework/core/log.h"
#include "framework/io/mount_list.h"
#include "game/resource/media.h"
#include "game/ui/messages/message_window.h"
#include "game/ui/messages/msg_file.h"
#include "game/ui/messages/name_table.h"
#include "tests/framework/io/table_test_util.h"
#include "tests/support/memory_provider.h"
#include "tests/support/ui_harness.h"

namespace msgtest {

// One message file as bytes. Keys stand in the given order (the writer does not sort them).
struct MsgLayout {
    std::vector<std::string> includes;                        // names as stored
    std::vector<std::pair<std::string, std::string>> entries; // key, text
    std::optional<std::int32_t> count = {};                   // the key count as written
    std::optional<std::string> keyBytes = {};                 // the inflated key buffer as written
    std::map<std::size_t, std::string> storedBlocks = {};     // entry -> stored bytes instead of zlib

    std::string Bytes() const
    {
        std::string out("msg\0", 4);
        iotest::PutU32(out, static_cast<std::uint32_t>(includes.size()));
        for (const std::string& name : includes) {
            out.push_back(static_cast<char>(name.size() + 1));
            out += name;
            out.push_back('\0');
        }
        std::string keys;
        for (const auto& [key, text] : entries)
            keys += key + std::string(1, '\0');
        const std::string packedKeys = iotest::Deflate(keyBytes.value_or(keys));
        iotest::PutU32(out, static_cast<std::uint32_t>(count.value_or(static_cast<std::int32_t>(entries.size()))));
        iotest::PutU32(out, static_cast<std::uint32_t>(packedKeys.size()));
        out += packedKeys;
        std::string blocks;
        const std::size_t textsAt = out.size() + 4 * entries.size();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            iotest::PutU32(out, static_cast<std::uint32_t>(textsAt + blocks.size()));
            auto stored = storedBlocks.find(i);
            const std::string packed = stored != storedBlocks.end() ? stored->second : iotest::Deflate(entries[i].second);
            iotest::PutU32(blocks, static_cast<std::uint32_t>(packed.size()));
            blocks += packed;
        }
        return out + blocks;
    }
};

inline std::string Text(const bren::ByteArray& bytes)
{
    return bytes ? std::string(reinterpret_cast<const char*>(bytes.get()), bytes.size()) : std::string();
}

// A markup document in UTF-8 (the reader hands its texts on as CP932).
inline std::string Doc(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><m>" + body + "</m>";
}

// A window whose input device gets the test's pad word each frame it polls.
class TestWindow : public thv::CMessageWindow {
public:
    TestWindow() : CMessageWindow(nullptr, bren::CInputDevice(8)) {}
    void PollInput() override { GetInput().PushPadWord(pad); }
    std::uint32_t pad = 0;
};

class MessageTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        Boxes().clear();
        bren::SetMessageBoxHook(&CaptureBox);
        auto* mounts = new bren::CMountList();
        mounts->Add(bren::ProviderRef(files_ = new thvtest::MemoryProvider()));
        thv::GetMountList() = bren::ref_object<bren::CMountList>(mounts);
        thv::GetMsgCache().Clear();
        thv::GetNameTable().Clear();
        thv::GetNameMap().clear();
        logStart_ = uitest::UiTest::Log().size();
    }
    // The log since the device came up.
    std::string Log() { return uitest::UiTest::Log().substr(logStart_); }
    std::size_t Mark() { return Log().size(); }
    void TearDown() override
    {
        thv::GetMsgCache().Clear();
        thv::GetNameMap().clear();
        thv::GetNameTable().Clear();
        thv::GetMountList() = bren::ref_object<bren::CMountList>(new bren::CMountList());
        bren::SetMessageBoxHook(nullptr);
        UiTest::TearDown();
    }

    void PutFile(const std::string& name, const std::string& bytes) { files_->files[name].assign(bytes.begin(), bytes.end()); }
    void PutMsg(const std::string& name, const MsgLayout& layout) { PutFile(name, layout.Bytes()); }

    // "name.tbl" of (key, key text, prefix text) records in key order, loaded.
    void LoadNames(const std::vector<std::tuple<std::int32_t, std::string, std::string>>& rows)
    {
        std::string keys;
        std::vector<std::string> records;
        for (const auto& [key, text, prefix] : rows) {
            iotest::PutU32(keys, static_cast<std::uint32_t>(key));
            std::string r;
            iotest::PutString32(r, text);
            iotest::PutString32(r, prefix);
            records.push_back(r);
        }
        PutFile("name.tbl", iotest::BuildTable(1, static_cast<std::int32_t>(rows.size()), keys, records));
        thv::LoadNameTable();
    }

    // (text, title) of every box shown since SetUp.
    static std::vector<std::pair<std::string, std::string>>& Boxes()
    {
        static std::vector<std::pair<std::string, std::string>> boxes;
        return boxes;
    }
    static int CaptureBox(HWND, const char* text, const char* title, UINT)
    {
        Boxes().emplace_back(text ? text : "", title ? title : "");
        return 1;
    }

    thvtest::MemoryProvider* files_ = nullptr;
    std::size_t logStart_ = 0;
};

} // namespace msgtest
