#pragma once
// Read-only lists the online service sends: the ranking window (one ranking table, the user's own
// rows highlighted) and the user information window (the user's win and loss counts). Both send
// one request when they open, wait behind a network wait window and fill their list from a
// successful reply.
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "game/online/net_wait_window.h"
#include "game/ui/online/online_window.h"
#include "game/ui/widgets/gui_list.h"

namespace thv {

class CPlayer;
class CNetResponse;

class CServerListWindow : public COnlineWindow {
public:
    CServerListWindow(CPlayer& player, std::int32_t width, const std::string& title);
    ~CServerListWindow() override;

    // Fills the list from a successful reply; whether there was anything to list.
    virtual bool Fill(const CNetResponse& response) = 0;

    void OnWaiting();
    void OnMessage();
    void OnBrowsing();

    CGuiLabel& GetTitle() { return *title_; }
    CGuiList& GetList() { return *list_; }
    CNetWaitWindow& GetWaitWindow() { return *wait_; }
    bool IsFilled() const { return filled_; }

protected:
    CPlayer& GetOwner() const { return *player_; }
    // A text row of the list (no margins, the large font).
    void AppendRow(const ListItemRef& row);

private:
    CPlayer* player_;
    bren::ref_object<CGuiLabel> title_;
    bren::ref_object<CGuiList> list_;
    bren::ref_object<CNetWaitWindow> wait_;
    bool filled_ = false;
};

// One ranking row; the user's own rows are drawn in gold.
class CRankingRow : public CGuiTextItem {
public:
    CRankingRow(const std::string& text, bool own);
    bool IsOwn() const { return own_; }

private:
    bool own_;
};

class CRankingWindow : public CServerListWindow {
public:
    CRankingWindow(CPlayer& player, const std::string& type);
    ~CRankingWindow() override;
    static bren::ref_object<CRankingWindow> Create(CPlayer& player, const std::string& type);

    // Rows in the order received, with standard competition ranks (equal scores share a rank).
    bool Fill(const CNetResponse& response) override;

private:
    std::string type_;
};

class CUserInfoWindow : public CServerListWindow {
public:
    explicit CUserInfoWindow(CPlayer& player);
    ~CUserInfoWindow() override;
    static bren::ref_object<CUserInfoWindow> Create(CPlayer& player);

    // The five arena counts of the user log; eight "-" for a count the log lacks.
    bool Fill(const CNetResponse& response) override;
};

} // namespace thv
