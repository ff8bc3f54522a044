#pragma once
// Definitions served from memory through the game's mount list, with every error box captured
// (text and title) instead of shown.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/core/log.h"
#include "framework/io/mount_list.h"
#include "game/resource/media.h"
#include "tests/support/memory_provider.h"

namespace visualtest {

class DefinitionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Boxes().clear();
        bren::SetMessageBoxHook(&CaptureBox);
        auto* mounts = new bren::CMountList();
        mounts->Add(bren::ProviderRef(memory_ = new thvtest::MemoryProvider()));
        thv::GetMountList() = bren::ref_object<bren::CMountList>(mounts);
    }
    void TearDown() override
    {
        bren::SetMessageBoxHook(nullptr);
        thv::GetMountList() = bren::ref_object<bren::CMountList>(new bren::CMountList());
    }
    void PutFile(const std::string& name, const std::string& text)
    {
        memory_->files[name].assign(text.begin(), text.end());
    }
    // (text, title) of every box shown since SetUp.
    static std::vector<std::pair<std::string, std::string>>& Boxes()
    {
        static std::vector<std::pair<std::string, std::string>> boxes;
        return boxes;
    }
    // The exception's own message in a box's text (after "error:").
    static std::string ErrorOf(const std::string& text)
    {
        const auto at = text.rfind("error:");
        return at == std::string::npos ? text : text.substr(at + 6);
    }
    static int CaptureBox(HWND, const char* text, const char* title, UINT)
    {
        Boxes().emplace_back(text ? text : "", title ? title : "");
        return 1;
    }

    thvtest::MemoryProvider* memory_ = nullptr;
};

} // namespace visualtest
