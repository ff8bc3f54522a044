#pragma once
// The user select: the list of local users (one save each in the save folder), creating a user
// with a first save, deleting one with its backups, and handing the chosen user on to the mode
// select as the active player.
#include <cstdint>
#include <set>
#include <string>

#include "game/online/net_wait_window.h"
#include "game/player/player_light.h"
#include "game/scenes/front_scene.h"
#include "game/ui/widgets/gui_list.h"
#include "game/ui/widgets/text_box.h"

namespace thv {

class CPlayerList;

// One row of the user list: a user's save summary, or (built from an empty name) the last row
// that creates a user.
class CUserListItem : public CGuiTextItem {
public:
    static constexpr D3DCOLOR kNormalColour = 0xFFFFFFFFu;
    static constexpr D3DCOLOR kBrokenColour = 0xFFFF4040u;

    explicit CUserListItem(const std::string& fileName);
    // Reads the save summary of the file and sets the text and colour from it; a save that does
    // not load comes from its newest backup that does, and the row says so.
    bool LoadSave(const std::string& fileName);
    // A folder where a save should be: a row that cannot be used.
    void SetFolder(const std::string& fileName);
    // The row's user into the list (from the backup the row shows, when it shows one).
    bool LoadUserInto(CPlayerList& players) const;
    // The row of a summary read already (the file is the summary's save path).
    bool Bind(const bren::ref_object<CPlayerLight>& light);
    const bren::ref_object<CPlayerLight>& GetLight() const { return light_; }
    // The row shows only the user's name (kept when the save has none).
    void ShowUserName();
    void SetBroken();

    bool IsBroken() const { return broken_; }
    bool IsCreateRow() const { return fileName_.empty(); }
    const std::string& GetFileName() const { return fileName_; }
    // The backup the row's user comes from; empty when the save itself loads.
    const std::string& GetBackupName() const { return backupName_; }
    // Empty for the last row.
    std::string GetUserName() const;
    bool HasOnlineId() const;
    D3DCOLOR GetColour() const { return GetText().vertices[0].diffuse | 0xFF000000u; }

private:
    std::string fileName_;
    std::string backupName_;
    bren::ref_object<CPlayerLight> light_;
    bool broken_ = false;
};

class CUserSelectTask : public CFrontScene<CUserSelectTask> {
public:
    CUserSelectTask();
    ~CUserSelectTask() override;

    // The hold also ends text entry.
    void Pause() override;

    void RebuildUserList();
    // The first save of a new user; false when the name is no file name or the write failed.
    bool CreateUserSave(const std::string& name);
    // "ne_char"/"ne_control" for a name that cannot be a file name, "ne_exist" for "system", a
    // listed user or an existing save; empty when the name is free.
    std::string CheckLocalName(const std::string& name) const;
    // The verdict on a typed name and whether it is valid.
    std::string JudgeName(const std::string& name, bool& valid) const;

    DWORD SelectUser();
    DWORD EnterNewUser();
    DWORD ChooseAction();
    DWORD ConfirmDelete();
    // The online registration of a user without an online id.
    DWORD EnterRegistration();
    DWORD WaitRegistration();
    DWORD ShowRegistrationResult();
    // The verdict on a typed online name and password and whether they may be sent.
    std::string JudgeRegistration(const std::string& name, const std::string& password, bool& valid) const;
    DWORD ChangeScene();

    CGuiList& GetList() { return list_; }
    CUserListItem* GetRow(std::int32_t index) const;
    CGuiTextBox& GetNameBox() { return nameBox_; }
    const CGuiTickerLabel& GetInfo() const { return info_; }
    const CGuiTickerLabel& GetMessage() const { return message_; }
    const CGuiLabel& GetUserLabel() const { return userLabel_; }
    const CSpriteHolder& GetActionRow() const { return actionRow_; }
    CGuiTextBox& GetPasswordBox() { return passwordBox_; }
    CNetWaitWindow& GetWaitWindow() { return *wait_; }
    const std::set<std::string>& GetKnownOnlineNames() const { return knownOnlineNames_; }
    bool GetRegistrationResult() const { return registrationResult_; }
    std::int32_t GetNextTaskId() const { return nextTaskId_; }

private:
    void SetInfo(char step);
    // Stacks the widgets, makes the cursor row of the listed ones with the cursor on `cursor`,
    // and fades them all in.
    void ShowRow(const std::vector<CGuiWidget*>& stack, const std::vector<CGuiWidget*>& row, CGuiWidget* cursor);
    void DismissRow();
    void ShowUserActions(bool cursorOnDelete);
    void BackToList();
    void StartRegistration();
    void SendRegistration();
    void CancelRegistration();
    // Rewrites the current row's save with the online id under the typed name.
    bool UpdateUserSave(const std::string& name, std::int32_t onlineId);
    CUserListItem* CurrentRow() const { return GetRow(list_.GetCurrentIndex()); }

    CGuiEmblem banner_;
    CGuiList list_;
    CGuiTickerLabel info_;
    CGuiLabel userLabel_;
    CGuiTextBox nameBox_;
    CGuiTextBox passwordBox_;
    CGuiTickerLabel message_;
    CGuiButton agree_;
    CGuiButton online_;
    CGuiButton cancel_;
    CGuiButton delete_;
    CGuiButton send_;
    CGuiButton registrationCancel_;
    CGuiButton deleteAgree_;
    CGuiButton deleteCancel_;
    CSpriteHolder actionRow_;
    bren::ref_object<CNetWaitWindow> wait_;
    // Names the service holds already; they live as long as the scene.
    std::set<std::string> knownOnlineNames_;
    std::int32_t nextTaskId_ = 0;
    bool nameValid_ = false;
    // The name whose first save could not be written: its failure stays shown until the name changes.
    std::string failedName_;
    bool registrationResult_ = false;
};

} // namespace thv
