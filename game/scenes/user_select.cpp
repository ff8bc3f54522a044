/*
 * Lets the player pick, create, delete or register a user, one state method per screen. The states
 * read the input, and the shared helpers lay out a row of widgets, fade it in and take it away
 * again; actionRow_ holds the widgets the cursor can reach at the moment. The list is rebuilt from
 * the save folder after a save is created or deleted, which replaces its row objects. Names are
 * judged again in each step of the entry screens, and the result in nameValid_ gates creating and
 * sending. Leaving sets nextTaskId_ first and then fades the cover, after which ChangeScene queues
 * that task.
 */
#include "game/scenes/user_select.h"

#include "framework/app/task_manager.h"
#include "framework/core/log.h"
#include "framework/core/module.h"
#include "framework/io/base64.h"
#include "framework/core/text.h"
#include "framework/io/xml_writer.h"
#include "game/app/game_application.h"
#include "game/app/game_state.h"
#include "game/resource/media.h"
#include "game/online/net_response.h"
#include "game/online/word_filter.h"
#include "game/player/player_list.h"
#include "game/player/save_file.h"
#include "game/scenes/scene_tasks.h"

namespace thv {

namespace {

// The name and password limits count bytes, not characters, and both ends are allowed.
constexpr std::int32_t kNameBytesMin = 4;
constexpr std::int32_t kNameBytesMax = 18;
constexpr std::int32_t kPasswordMin = 4;
constexpr std::int32_t kPasswordMax = 8;
constexpr std::int32_t kLabelLift = 50;
// The service's flags of a refused registration reply, a local failure and a taken name.
constexpr std::uint32_t kBadRegist = 0x8000;
constexpr std::uint32_t kLocalFailure = 0x40000000;
constexpr std::uint32_t kNameTaken = 0x400000;
constexpr std::int32_t kRowFade = 4;

// The options of a new user's save, in the order they are written.
constexpr std::pair<const char*, int> kNewUserOptions[] = {
    {"BgmVolume", 50},         {"VoiceVolume", 50},    {"SeVolume", 50},          {"CameraRotationInverse", 0},
    {"CameraDistance", 50},    {"CameraElevation", 50}, {"CameraRotationAngle", 50}, {"MiniMapMode", 1},
    {"TransparencyMode", 1},   {"LookAtLimit", 50},    {"ActionButtonJump", 1},   {"TreeRendering", 1},
    {"BbsAutoReload", 1},      {"BbsSystemMsg", 1},
};

bren::XmlNodeRef Element(const std::string& name)
{
    return bren::XmlNodeRef(static_cast<bren::CXmlNode*>(new bren::CXmlElement(name)));
}

// Returns a copy of the text in the box's edit window, as opposed to the caption that is set on
// the box itself.
std::string TypedText(CGuiTextBox& box) { return box.GetEditWindow().GetBuffer().GetText(); }

} // namespace

CUserListItem::CUserListItem(const std::string& fileName) : CGuiTextItem(std::string(), 8, 4, "large")
{
    LoadSave(fileName);
}

// Fills the row from a save and returns whether it can be used. An empty name makes the row that
// creates a user, which counts as usable. When a backup stands in, the row shows the backup's data
// but keeps the name of the real save.
bool CUserListItem::LoadSave(const std::string& fileName)
{
    backupName_.clear();
    if (!fileName.empty()) {
        bren::ref_object<CPlayerLight> light(new CPlayerLight(fileName, 0));
        // A save that does not load (not one of a newer program) is offered from its newest
        // backup that does; the files stay as they are until the user saves.
        if (light->GetSeatIndex() < 0 && light->CheckVersion() == 0) {
            // Stops at the first backup with a seat index of 0 or more. If there is none, the
            // unreadable save stays in light and Bind marks the row broken.
            for (const std::string& backup : ListSaveBackups(fileName)) {
                bren::ref_object<CPlayerLight> older(new CPlayerLight(backup, 0));
                if (older->GetSeatIndex() < 0)
                    continue;
                bren::WriteLog("Offered Backup:" + backup);
                light = older;
                backupName_ = backup;
                break;
            }
        }
        const bool usable = Bind(light);
        // Bind takes the file name from the loaded object, which may be the backup, so the real
        // name is put back after it. The backup text also has to follow, as Bind writes the
        // ordinary one.
        fileName_ = fileName;
        if (!backupName_.empty())
            TextSprite().SetText(FormatEntry("_userinfo_bak", light->GetName(), light->FormatPlayTime(false)));
        return usable;
    }
    fileName_.clear();
    broken_ = false;
    light_ = bren::ref_object<CPlayerLight>();
    TextSprite().SetText(LookupText("create_user"));
    TextSprite().SetRgb(kNormalColour, -1);
    return true;
}

// Shows a loaded save in the row. A negative seat index marks it broken, which colours the text
// and makes SelectUser refuse it.
bool CUserListItem::Bind(const bren::ref_object<CPlayerLight>& light)
{
    light_ = light;
    fileName_ = light->GetSavePath();
    broken_ = light->GetSeatIndex() < 0;
    TextSprite().SetText(light->FormatUserInfo());
    // The alpha stays: a row reloaded while its list is faded out stays hidden with it.
    TextSprite().SetRgb(broken_ ? kBrokenColour : kNormalColour, -1);
    return !broken_;
}

// Turns the row into a broken one for a folder that bears a save's name. Without a loaded user it
// has no user name and no online id.
void CUserListItem::SetFolder(const std::string& fileName)
{
    bren::WriteLog("Unusable:" + fileName + " (a folder)");
    fileName_ = fileName;
    backupName_.clear();
    light_ = bren::ref_object<CPlayerLight>();
    TextSprite().SetText(FormatUserError(nullptr));
    SetBroken();
}

// Loads the complete user. With a backup, the loader gets both names: the file to read and the
// save it stands for.
bool CUserListItem::LoadUserInto(CPlayerList& players) const
{
    if (backupName_.empty())
        return players.LoadUser(fileName_);
    return players.LoadUserFromBackup(backupName_, fileName_);
}

void CUserListItem::ShowUserName()
{
    // Rows without a user, or with an unnamed one, keep the text they have.
    if (const std::string name = GetUserName(); !name.empty())
        TextSprite().SetText(name);
}

void CUserListItem::SetBroken()
{
    broken_ = true;
    TextSprite().SetRgb(kBrokenColour, -1);
}

// Empty for the create row and for folders, so comparing against a real name passes over them.
std::string CUserListItem::GetUserName() const { return light_ ? light_->GetName() : std::string(); }

bool CUserListItem::HasOnlineId() const { return light_ && light_->GetOnlineId() > 0; }

// ---------------------------------------------------------------------------------------------

CUserSelectTask::CUserSelectTask()
    : banner_("userselect"), list_(true, true, 0, 0, 384, 32), info_(0, 0, 512, 32, std::string(), "large"),
      userLabel_(0, 0, 384, 32, std::string(), "large"),
      nameBox_(GetMainWindow(), 0, 0, 384, 64, LookupText("username_offline"), "large"),
      passwordBox_(GetMainWindow(), 0, 0, 384, 64, LookupText("user_password"), "large"),
      message_(0, 0, 384, 32, std::string(), "large"), agree_(0, 0, 128, 32, LookupText("agree"), "large"),
      online_(0, 0, 128, 32, std::string(), "large"), cancel_(0, 0, 128, 32, LookupText("cancel"), "large"),
      delete_(0, 0, 128, 32, LookupText("delete"), "large", "wnd02"), send_(0, 0, 128, 32, std::string(), "large"),
      registrationCancel_(0, 0, 128, 32, LookupText("cancel"), "large"),
      deleteAgree_(0, 0, 128, 32, LookupText("delete_agree"), "large", "wnd02"),
      deleteCancel_(0, 0, 128, 32, LookupText("delete_cancel"), "large"),
      wait_(new CNetWaitWindow(0, 0, 256, 32, std::string(), "large", "wnd02"))
{
    nameBox_.SetInputDevice(&input_);
    // The box is laid out for as many columns as the longest name has bytes, and the line buffer
    // is held to the same limit below.
    nameBox_.Layout(1, kNameBytesMax, 6, 12);
    nameBox_.GetEditWindow().SetMultiLine(false);
    nameBox_.GetEditWindow().GetLineBuffer().SetMaxLength(kNameBytesMax);
    passwordBox_.SetInputDevice(&input_);
    passwordBox_.Layout(1, kPasswordMax, 6, 12);
    passwordBox_.GetEditWindow().GetLineBuffer().SetInputKind(2);
    passwordBox_.GetEditWindow().SetMultiLine(false);
    passwordBox_.GetEditWindow().SetMasked(true);
    passwordBox_.GetEditWindow().GetLineBuffer().SetMaxLength(kPasswordMax);

    // These start fully transparent. Ending their fades at once keeps them from being seen before
    // ShowRow or a state fades them in.
    for (CGuiWidget* hidden : std::initializer_list<CGuiWidget*>{
             &userLabel_, &message_, &agree_, &online_, &cancel_, &delete_, &nameBox_, &passwordBox_, &send_,
             &registrationCancel_, &deleteAgree_, &deleteCancel_}) {
        hidden->SetAlpha(0);
        hidden->RaiseEvent(CGuiWidget::EVENT_FINISH_FADE);
    }
    userLabel_.SetActive(true);
    userLabel_.RaiseEvent(CGuiWidget::EVENT_FINISH_FADE);

    for (bren::CGuiNode* widget : std::initializer_list<bren::CGuiNode*>{
             &banner_, &list_, &info_, &userLabel_, &message_, &agree_, &online_, &cancel_, &delete_, &nameBox_,
             &passwordBox_, &send_, &registrationCancel_, &deleteAgree_, &deleteCancel_, &cover_})
        Add(widget);
    wait_->SetAlpha(0);
    wait_->RaiseEvent(CGuiWidget::EVENT_FINISH_FADE);
    wait_->SetActive(true);
    AddHandle(wait_);
    actionRow_.SetWrap(false);

    // The list is filled before it is sized and placed, and the first state is entered only after
    // the cover has faded.
    RebuildUserList();
    list_.SetHeight(468 - 64 - info_.GetHeight());
    list_.SetPosition((640 - list_.GetWidth()) / 2, 72);
    list_.SetActive(true);
    SetInfo('0');
    info_.SetPosition((640 - info_.GetWidth()) / 2, 480 - info_.GetHeight());
    info_.SetActive(true);
    FadeCover(255, 0, &CUserSelectTask::SelectUser);
}

CUserSelectTask::~CUserSelectTask() = default;

// Also ends text editing, so that a box does not go on with its edit while another task, such as
// the system menu, has paused this one.
void CUserSelectTask::Pause()
{
    CGameTask::Pause();
    for (CGuiTextBox* box : {&nameBox_, &passwordBox_})
        if (box->IsActive())
            box->RaiseEvent(CGuiTextBox::EVENT_END_EDIT);
}

// Gives null for an index out of range or an item of another type; callers test for it. The
// pointer belongs to the list and is of no use after RebuildUserList.
CUserListItem* CUserSelectTask::GetRow(std::int32_t index) const
{
    if (index < 0 || index >= list_.GetCount())
        return nullptr;
    return dynamic_cast<CUserListItem*>(list_.GetItem(index).pointer());
}

void CUserSelectTask::RebuildUserList()
{
    list_.Clear();
    // Byte order of the names; the pseudo-user "system" is the title's player, never a row, and
    // a name that could not stand as one file name of the folder is passed over.
    bren::CFileCollector saves(GetSaveFolder(), ".sav", bren::CDirectoryWalker::kFiles | bren::CDirectoryWalker::kFolders,
                               0);
    saves.Walk();
    for (const auto& [name, kind] : saves.Entries()) {
        if (bren::CompareNoCase(name.c_str(), "system.sav") == 0 || !IsSafeSaveName(name))
            continue;
        // A folder is listed only if its name ends in ".sav", where it blocks the place of a save.
        // Its row is built with an empty name so that nothing tries to load it.
        const bool folder = !(kind & bren::CDirectoryWalker::kFiles);
        if (folder && !bren::HasSuffixNoCase(name, ".sav"))
            continue;
        auto* row = new CUserListItem(folder ? std::string() : name);
        if (folder)
            row->SetFolder(name);
        list_.AppendItem(ListItemRef(static_cast<CGuiListItem*>(row)));
    }
    // The create row comes last, even in an empty folder. Loops over users therefore run while i +
    // 1 is below the count.
    list_.AppendItem(ListItemRef(static_cast<CGuiListItem*>(new CUserListItem(std::string()))));
}

// Writes the first save of a new user: name, empty password, zero play time and the default
// options. It returns false if the path is refused, the text cannot be made or the write fails. It
// does not look for an existing file; CheckLocalName has to come first.
bool CUserSelectTask::CreateUserSave(const std::string& name)
{
    const std::string path = UserSavePath(name);
    if (path.empty())
        return false;
    bren::XmlNodeRef root = Element("svml");
    bren::XmlNodeRef user = Element("userinfo");
    user->AddAttribute("name", name);
    user->AddAttribute("pass", std::string());
    root->AddChild(user);
    bren::XmlNodeRef time = Element("playtime");
    time->AddAttribute("time", "0");
    root->AddChild(time);
    bren::XmlNodeRef options = Element("option");
    for (const auto& [option, value] : kNewUserOptions) {
        bren::XmlNodeRef opt = Element("opt");
        opt->AddAttribute("name", option);
        opt->AddAttribute("value", std::to_string(value));
        options->AddChild(opt);
    }
    root->AddChild(options);
    const bren::ByteArray text = MakeSaveText(root);
    if (text.empty())
        return false;
    CSaveFileWriter writer(path);
    return writer.WriteDocument(text.get(0), text.size());
}

// Returns the message for a name that cannot be used here, or an empty string if it can. The file
// check is made against the disk, so it also sees saves that the list does not show.
std::string CUserSelectTask::CheckLocalName(const std::string& name) const
{
    std::string refused;
    switch (CheckSaveName(name, &refused)) {
    case SaveNameFault::None: break;
    case SaveNameFault::Control: return LookupText("ne_control");
    case SaveNameFault::Characters:
    case SaveNameFault::Edge: return FillTextFormat(LookupText("ne_char"), refused);
    default: return LookupText("ne_length");
    }
    if (!IsUsableUserName(name))
        return LookupText("ne_exist");
    for (std::int32_t i = 0; i + 1 < list_.GetCount(); ++i)
        if (const CUserListItem* row = GetRow(i); row && row->GetUserName() == name)
            return LookupText("ne_exist");
    // Also with no rows at all: a save made since the list was read must not be overwritten.
    if (bren::FileExists(UserSavePath(name)))
        return LookupText("ne_exist");
    return std::string();
}

// Returns a message in either case, so valid is what tells success. The length is judged first,
// then the local rules and existing users, then CheckUserName; the first objection is the one
// shown.
std::string CUserSelectTask::JudgeName(const std::string& name, bool& valid) const
{
    valid = false;
    const std::int32_t bytes = static_cast<std::int32_t>(name.size());
    if (bytes < kNameBytesMin || bytes > kNameBytesMax)
        return LookupText("ne_length");
    std::string verdict = CheckLocalName(name);
    if (verdict.empty())
        verdict = CheckUserName(name);
    if (!verdict.empty())
        return verdict;
    valid = true;
    return LookupText("ne_success");
}

// The step is a character that completes the text key: '3' looks up "userselect_inf03".
void CUserSelectTask::SetInfo(char step) { info_.SetText(LookupText(std::string("userselect_inf0") + step)); }

// Stacks and fades in the widgets of stack, and makes those of row reachable by the cursor. The
// two differ: a label or message is stacked but not selectable. Widgets given in row alone are
// neither placed nor faded in here.
void CUserSelectTask::ShowRow(const std::vector<CGuiWidget*>& stack, const std::vector<CGuiWidget*>& row,
                              CGuiWidget* cursor)
{
    StackWidgets(stack, info_.GetHeight());
    actionRow_ = CSpriteHolder();
    actionRow_.SetWrap(false);
    for (CGuiWidget* w : row) {
        actionRow_.Add(w);
        // Each widget of the row is deactivated first, since the same buttons come back from
        // earlier screens; then the cursor widget alone is made active.
        w->RaiseEvent(CGuiWidget::EVENT_DEACTIVATE);
        w->RaiseEvent(CGuiWidget::EVENT_FINISH_FADE);
    }
    cursor->SetActive(true);
    for (CGuiWidget* w : stack)
        w->FadeTo(255, kRowFade);
}

void CUserSelectTask::DismissRow()
{
    // The widgets must get their events before the row is emptied. They remain in the task's own
    // list, where the fade can run on.
    actionRow_.BroadcastEvent(CGuiWidget::EVENT_DEACTIVATE);
    actionRow_.BroadcastFade(0, kRowFade);
    actionRow_ = CSpriteHolder();
    actionRow_.SetWrap(false);
}

// Shows the chosen user's label with its buttons. Registration is offered to users without an
// online id and goes in second: agree, online, cancel, delete. The cursor starts on delete when
// the player backs out of the delete question.
void CUserSelectTask::ShowUserActions(bool cursorOnDelete)
{
    const CUserListItem* row = CurrentRow();
    std::vector<CGuiWidget*> buttons = {&agree_, &cancel_, &delete_};
    if (row && !row->HasOnlineId()) {
        buttons.insert(buttons.begin() + 1, &online_);
        online_.SetText(LookupText("online_regist"));
        send_.SetText(LookupText("online_regist"));
    }
    std::vector<CGuiWidget*> stack = {&userLabel_};
    stack.insert(stack.end(), buttons.begin(), buttons.end());
    ShowRow(stack, buttons, cursorOnDelete ? &delete_ : &agree_);
}

// Brings the list back in place of the user label. The action row is not touched, so callers
// dismiss it first.
void CUserSelectTask::BackToList()
{
    userLabel_.FadeTo(0, kRowFade);
    list_.FadeTo(255, kRowFade);
    SetState(&CUserSelectTask::SelectUser);
}

// The list screen. Deciding on a user leads to the actions, on the last row to entering a new
// name; cancel returns to the title. Broken rows are refused before it matters what kind they are.
DWORD CUserSelectTask::SelectUser()
{
    const std::uint32_t bits = GetMenuInput(input_, true, true);
    if (bits & 0x10) {
        CUserListItem* row = CurrentRow();
        if (!row || row->IsBroken()) {
            PlaySe(kSeRefused);
            return bren::kTaskStop;
        }
        PlaySe(kSeAccept);
        list_.FadeTo(0, kRowFade);
        if (row->IsCreateRow()) {
            nameBox_.SetText(LookupText("username_offline"));
            nameBox_.GetEditWindow().SetText(std::string());
            ShowRow({&nameBox_, &message_, &agree_, &cancel_}, {&nameBox_, &agree_, &cancel_}, &nameBox_);
            message_.SetActive(true);
            SetInfo('2');
            // A failure remembered from an earlier visit must not be shown for the same name now.
            failedName_.clear();
            SetState(&CUserSelectTask::EnterNewUser);
        } else {
            userLabel_.SetText(row->GetText().GetText());
            ShowUserActions(false);
            // A user offered from a backup gets an info text of its own.
            SetInfo(row->GetBackupName().empty() ? '1' : '5');
            SetState(&CUserSelectTask::ChooseAction);
        }
    } else if (bits & 0x20) {
        PlaySe(kSeBack);
        nextTaskId_ = kTaskIdTitle;
        FadeCover(0, 255, &CUserSelectTask::ChangeScene);
    } else if (list_.HandleCursorKeys(bits & 0xF, true)) {
        PlaySe(kSeCursor);
    }
    return bren::kTaskStop;
}

// The new user screen. It judges the text before it looks at the buttons, so creating relies on
// the verdict of this very step.
DWORD CUserSelectTask::EnterNewUser()
{
    const std::uint32_t bits = input_.GetCommandBits(true, 10);
    const std::string name = TypedText(nameBox_);
    message_.SetText(JudgeName(name, nameValid_));
    // The verdict above is written anew in each step and would wipe out the failure message. It is
    // therefore repeated for as long as the name stays the one that failed.
    if (!failedName_.empty() && name == failedName_)
        message_.SetText(LookupText("ne_savefail"));
    const CGuiWidget* active = actionRow_.GetActiveWidget();
    bool create = false, cancel = (bits & 0x20) != 0;
    if (!cancel && (bits & 0x10)) {
        if (active == &nameBox_)
            PlaySe(nameBox_.CheckEnter() ? kSePickUp : kSeDrop);
        else if (active == &agree_)
            create = true;
        else if (active == &cancel_)
            cancel = true;
    } else if (!cancel && actionRow_.MoveActiveInList(bits, true)) {
        PlaySe(kSeCursor);
    }
    if (create) {
        if (!nameValid_) {
            PlaySe(kSeRefused);
            return bren::kTaskStop;
        }
        // A save that could not be written (a full disk, a folder that cannot be written) is
        // told in place of the name's verdict.
        if (!CreateUserSave(name)) {
            failedName_ = name;
            message_.SetText(LookupText("ne_savefail"));
            PlaySe(kSeRefused);
            return bren::kTaskStop;
        }
        // The new file is picked up by reading the folder again, and the cursor is then put on the
        // row with the new name.
        RebuildUserList();
        for (std::int32_t i = 0; i + 1 < list_.GetCount(); ++i)
            if (const CUserListItem* row = GetRow(i); row && row->GetUserName() == name) {
                list_.Select(i);
                break;
            }
        PlaySe(kSeAccept);
    } else if (cancel) {
        PlaySe(kSeBack);
    } else {
        return bren::kTaskStop;
    }
    // Creating and cancelling share this way out; steps without either have returned before it.
    nameBox_.RaiseEvent(CGuiTextBox::EVENT_END_EDIT);
    SetInfo('0');
    DismissRow();
    message_.FadeTo(0, kRowFade);
    list_.FadeTo(255, kRowFade);
    SetState(&CUserSelectTask::SelectUser);
    return bren::kTaskStop;
}

// The screen with a user's actions. Only here is the chosen save loaded as the current player
// list; the row itself holds a lighter object for display.
DWORD CUserSelectTask::ChooseAction()
{
    const std::uint32_t bits = input_.GetCommandBits(true, 10);
    CUserListItem* row = CurrentRow();
    const CGuiWidget* active = actionRow_.GetActiveWidget();
    if ((bits & 0x10) && active == &agree_ && row) {
        // Loads into a list of its own, so that a save that fails leaves the current players as
        // they were.
        bren::ref_object<CPlayerList> players(new CPlayerList());
        if (row->LoadUserInto(*players)) {
            CGameState::GetInstance().SetPlayerList(players);
            PlaySe(kSeAccept);
            nextTaskId_ = kTaskIdModeSelect;
            FadeCover(0, 255, &CUserSelectTask::ChangeScene);
            return bren::kTaskStop;
        }
        // The row passed the light check but not the full load. Marking it broken makes SelectUser
        // refuse it from now on.
        row->SetBroken();
        PlaySe(kSeRefused);
        DismissRow();
        BackToList();
    } else if ((bits & 0x10) && active == &online_) {
        StartRegistration();
    } else if ((bits & 0x20) || ((bits & 0x10) && active == &cancel_)) {
        PlaySe(kSeBack);
        DismissRow();
        BackToList();
    } else if ((bits & 0x10) && active == &delete_) {
        PlaySe(kSeAccept);
        DismissRow();
        // The two answers go directly under the user label, which stays visible because DismissRow
        // does not fade it.
        std::int32_t y = userLabel_.GetY() + userLabel_.GetHeight() + 4;
        for (CGuiWidget* w : {static_cast<CGuiWidget*>(&deleteAgree_), static_cast<CGuiWidget*>(&deleteCancel_)}) {
            w->SetPosition((640 - w->GetWidth()) / 2, y);
            y += w->GetHeight() + 4;
        }
        // The stack is empty so that the positions set above are kept; the buttons are therefore
        // faded in separately below. The cursor starts on the answer that deletes nothing.
        ShowRow({}, {&deleteAgree_, &deleteCancel_}, &deleteCancel_);
        SetInfo('3');
        for (CGuiWidget* w : {static_cast<CGuiWidget*>(&deleteAgree_), static_cast<CGuiWidget*>(&deleteCancel_)})
            w->FadeTo(255, kRowFade);
        SetState(&CUserSelectTask::ConfirmDelete);
    } else if (actionRow_.MoveActiveInList(bits, true)) {
        PlaySe(kSeCursor);
    }
    return bren::kTaskStop;
}

// The delete question. Backing out returns to the actions with the cursor on delete; agreeing
// returns to the rebuilt list.
DWORD CUserSelectTask::ConfirmDelete()
{
    const std::uint32_t bits = input_.GetCommandBits(true, 10);
    const CGuiWidget* active = actionRow_.GetActiveWidget();
    if ((bits & 0x10) && active == &deleteAgree_) {
        PlaySe(kSeAccept);
        if (const CUserListItem* row = CurrentRow()) {
            // A reference into the row, to be used before RebuildUserList clears the list.
            const std::string& file = row->GetFileName();
            // The listed name less its ".sav", through the one check of save paths.
            const std::string path = UserSavePath(file.substr(0, file.size() - 4));
            // An empty path means the name was refused, and then no file is touched. The list is
            // read again in either case.
            if (!path.empty())
                CSaveFileWriter(path).Remove();
        }
        RebuildUserList();
        SetInfo('0');
        DismissRow();
        BackToList();
    } else if ((bits & 0x20) || ((bits & 0x10) && active == &deleteCancel_)) {
        PlaySe(kSeBack);
        DismissRow();
        ShowUserActions(true);
        SetInfo('1');
        SetState(&CUserSelectTask::ChooseAction);
    } else if (actionRow_.MoveActiveInList(bits, true)) {
        PlaySe(kSeCursor);
    }
    return bren::kTaskStop;
}

// Judges name and password for registering; valid tells success, as in JudgeName. The password is
// looked at last, so a message about it means that the name has passed.
std::string CUserSelectTask::JudgeRegistration(const std::string& name, const std::string& password,
                                               bool& valid) const
{
    valid = false;
    const std::int32_t bytes = static_cast<std::int32_t>(name.size());
    if (bytes < kNameBytesMin || bytes > kNameBytesMax)
        return LookupText("ne_length");
    const CUserListItem* row = CurrentRow();
    // The user's own unchanged name skips CheckLocalName, which would find this very row and
    // report the name as taken.
    if (!row || name != row->GetUserName()) {
        if (std::string verdict = CheckLocalName(name); !verdict.empty())
            return verdict;
    } else if (bren::CompareNoCase((name + ".sav").c_str(), row->GetFileName().c_str()) != 0 &&
               bren::FileExists(UserSavePath(name))) {
        // A copied save names another user, whose file a rename must never write over.
        return LookupText("ne_exist");
    }
    // Names the service has reported as taken, or that were registered during this visit, are
    // refused without asking again.
    if (knownOnlineNames_.count(name))
        return LookupText("ne_exist");
    if (std::string verdict = CheckUserName(name); !verdict.empty())
        return verdict;
    const std::int32_t passwordBytes = static_cast<std::int32_t>(password.size());
    if (passwordBytes < kPasswordMin || passwordBytes > kPasswordMax)
        return LookupText("ne_pass");
    valid = true;
    return LookupText("ne_successON");
}

// Opens the registration form under the user label. The label moves up by 50 to make room, and the
// current name is filled in to be kept or changed.
void CUserSelectTask::StartRegistration()
{
    PlaySe(kSeAccept);
    DismissRow();
    userLabel_.MoveTo(userLabel_.GetX(), userLabel_.GetY() - kLabelLift, kRowFade);
    // Reckoned from where the label will end, not from where it is: a label 32 high at y 200 moves
    // to 150, and the form starts at 186.
    std::int32_t y = userLabel_.GetY() - kLabelLift + userLabel_.GetHeight() + 4;
    for (CGuiWidget* w : std::initializer_list<CGuiWidget*>{&nameBox_, &passwordBox_, &message_, &send_,
                                                            &registrationCancel_}) {
        w->SetPosition((640 - w->GetWidth()) / 2, y);
        y += w->GetHeight() + 4;
        w->RaiseEvent(CGuiWidget::EVENT_DEACTIVATE);
        w->RaiseEvent(CGuiWidget::EVENT_FINISH_FADE);
        w->FadeTo(255, kRowFade);
    }
    // The cursor list leaves out message_, which is shown but cannot be selected. DismissRow has
    // left the row empty.
    for (CGuiWidget* w : std::initializer_list<CGuiWidget*>{&nameBox_, &passwordBox_, &send_, &registrationCancel_})
        actionRow_.Add(w);
    // The name is already filled in, so the cursor starts at the password.
    passwordBox_.SetActive(true);
    wait_->SetX((640 - wait_->GetWidth()) / 2);
    // After the loop y is below the last button, which gives the waiting window its place.
    wait_->SetY(y);
    message_.SetActive(true);
    send_.SetText(online_.GetText());
    nameBox_.SetText(LookupText("username_online"));
    const CUserListItem* row = CurrentRow();
    nameBox_.GetEditWindow().SetText(row ? row->GetUserName() : std::string());
    passwordBox_.GetEditWindow().SetText(std::string());
    SetInfo('4');
    SetState(&CUserSelectTask::EnterRegistration);
}

// The registration form. It renews nameValid_ before it handles a button, because SendRegistration
// relies on it; the flag covers the password as well.
DWORD CUserSelectTask::EnterRegistration()
{
    const std::uint32_t bits = input_.GetCommandBits(true, 10);
    const std::string name = TypedText(nameBox_);
    message_.SetText(JudgeRegistration(name, TypedText(passwordBox_), nameValid_));
    CGuiWidget* active = actionRow_.GetActiveWidget();
    if ((bits & 0x20) || ((bits & 0x10) && active == &registrationCancel_)) {
        CancelRegistration();
    } else if (bits & 0x10) {
        if (active == &nameBox_ || active == &passwordBox_)
            PlaySe(static_cast<CGuiTextBox*>(active)->CheckEnter() ? kSePickUp : kSeDrop);
        else if (active == &send_)
            SendRegistration();
    } else if (actionRow_.MoveActiveInList(bits, true)) {
        PlaySe(kSeCursor);
    }
    return bren::kTaskStop;
}

// Refuses while the form is not valid; otherwise it hands the request to the waiting window and
// moves to the waiting state. The name travels in Base64, the password as typed.
void CUserSelectTask::SendRegistration()
{
    if (!nameValid_) {
        PlaySe(kSeRefused);
        return;
    }
    PlaySe(kSeAccept);
    const std::string name = TypedText(nameBox_);
    // The password goes to the service only; it is never logged or kept.
    OnlineFieldsRef fields(new OnlineFields{
        {"METHOD", "POST"},
        {"mode", "regist"},
        {"name", bren::Base64EncodeToString(name.data(), static_cast<std::uint32_t>(name.size()), 76)},
        {"pass", TypedText(passwordBox_)}});
    wait_->Send(fields);
    // The send button is hidden while the request runs; a failed result fades it back in.
    send_.FadeTo(0, kRowFade);
    registrationCancel_.SetActive(true);
    wait_->FadeTo(255, kRowFade);
    SetState(&CUserSelectTask::WaitRegistration);
}

// Leaves the form without sending. Both boxes end their editing before the row they belong to is
// dismissed.
void CUserSelectTask::CancelRegistration()
{
    PlaySe(kSeBack);
    for (CGuiTextBox* box : {&nameBox_, &passwordBox_})
        box->RaiseEvent(CGuiTextBox::EVENT_END_EDIT);
    // The user actions stack the label back in its place.
    DismissRow();
    message_.FadeTo(0, kRowFade);
    ShowUserActions(false);
    SetInfo('1');
    SetState(&CUserSelectTask::ChooseAction);
}

// Writes the online id and the name, which may have changed, into the chosen user's save and
// reloads the row from it.
bool CUserSelectTask::UpdateUserSave(const std::string& name, std::int32_t onlineId)
{
    CUserListItem* row = CurrentRow();
    if (!row)
        return false;
    // A temporary list for the rename; the current players of the game are not involved.
    CPlayerList players;
    if (!row->LoadUserInto(players))
        return false; // logged "NotFound:" by the loader
    // Rename checks the name through the one save-path rule and moves an old save aside.
    if (!players.GetAt(0)->Rename(onlineId, name) || !row->LoadSave(name + ".sav")) {
        bren::WriteLog("Failed Update:" + row->GetFileName());
        return false;
    }
    return true;
}

// Waits for the reply and turns it into a result. The save is changed only when the reply matches
// the user and carries an id above 0.
DWORD CUserSelectTask::WaitRegistration()
{
    if (!wait_->IsDone())
        return bren::kTaskStop;
    const std::string name = TypedText(nameBox_);
    const NetRequestRef request = wait_->GetRequest();
    // Without a request the response is built from an empty text.
    const CNetResponse response(request ? request->GetReply().GetBody() : std::string());
    // A working copy: the checks below replace it on failure, so that the message shown fits the
    // real outcome.
    std::uint32_t flags = response.resultFlags;
    registrationResult_ = false;
    // Success needs exactly this value, whereas a taken name is recognised by its bit, whatever
    // else is set.
    if (flags == kNetRegist) {
        // An id that is no number above 0 could never name the user online: refused like a
        // reply for another user, and the save stays as it is.
        if (!response.MatchUserInfo(name, -1) || response.onlineId <= 0) {
            bren::WriteLog("Failed UserInfoMatch");
            flags = kBadRegist;
        } else if (UpdateUserSave(name, response.onlineId)) {
            registrationResult_ = true;
            // The reload changed the row's text, and the label still shows the old one.
            if (const CUserListItem* row = CurrentRow())
                userLabel_.SetText(row->GetText().GetText());
            knownOnlineNames_.insert(name);
        } else {
            flags = kLocalFailure;
        }
    } else if (flags & kNameTaken) {
        knownOnlineNames_.insert(name);
    }
    PlaySe(registrationResult_ ? kSeDone : kSeRefused);
    wait_->Finish(GetNetMessage(flags));
    registrationCancel_.SetActive(false);
    SetState(&CUserSelectTask::ShowRegistrationResult);
    return bren::kTaskStop;
}

// Holds the result until the player confirms it. After success the user has an online id, so the
// actions come back without the registration button. After a failure the form returns with its
// texts as typed.
DWORD CUserSelectTask::ShowRegistrationResult()
{
    if (!(input_.GetCommandBits(true, 10) & 0x10))
        return bren::kTaskStop;
    PlaySe(kSeAccept);
    wait_->FadeTo(0, kRowFade);
    if (registrationResult_) {
        message_.FadeTo(0, kRowFade);
        for (CGuiTextBox* box : {&nameBox_, &passwordBox_})
            box->RaiseEvent(CGuiTextBox::EVENT_END_EDIT);
        DismissRow();
        ShowUserActions(false);
        SetInfo('1');
        SetState(&CUserSelectTask::ChooseAction);
    } else {
        send_.SetActive(true);
        send_.FadeTo(255, kRowFade);
        registrationCancel_.SetActive(false);
        message_.SetActive(true);
        SetState(&CUserSelectTask::EnterRegistration);
    }
    return bren::kTaskStop;
}

// Runs once the cover is fully black. The change task is inserted behind this one, which then
// removes itself, so nextTaskId_ has to be set before the fade begins.
DWORD CUserSelectTask::ChangeScene()
{
    bren::GetTaskManager().InsertAfter(this, bren::MakeTaskHandle(new CTaskChange(nextTaskId_)));
    return bren::kTaskRemove | bren::kTaskStop;
}

} // namespace thv
