#pragma once
// The base of the game's 2D widgets: a framework node with an active and a shown bit animated
// through a 5-frame state alpha, a fade alpha for whole-screen fades, a linear move, and a table
// of handlers keyed by small event ids through which owners drive everything a widget does.
#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/app/gui_node.h"
#include "framework/core/delegate.h"
#include "framework/core/ref_object.h"

namespace thv {

// A linear tween stepped once a frame; integer forms divide truncating toward zero, the 8- and
// 16-bit forms widen both ends as unsigned and keep the low bits of the sum.
template <class T>
struct CGuiRange {
    T current{};
    T start{};
    T target{};
    std::int32_t step = 0;
    std::int32_t count = 0;

    void Init(T from, T to, std::int32_t steps, std::int32_t at)
    {
        start = from;
        target = to;
        count = steps;
        step = at;
        current = at != 0 ? ValueAt(at) : from;
    }
    // One frame: the next value, or the target once the count is reached.
    void Step()
    {
        if (step < count) {
            ++step;
            current = ValueAt(step);
        } else {
            step = count;
            current = target;
        }
    }
    bool IsDone() const { return step == count; }

    T ValueAt(std::int32_t at) const
    {
        if (count == 0)
            return target;
        if constexpr (std::is_floating_point_v<T>) {
            return start + (target - start) * static_cast<T>(at) / static_cast<T>(count);
        } else {
            const std::int64_t s = static_cast<std::int64_t>(start);
            const std::int64_t d = static_cast<std::int64_t>(target) - s;
            return static_cast<T>(static_cast<std::int32_t>(s + d * at / count));
        }
    }
};

// A range that runs again when it ends: back the other way with ping-pong, else from its start;
// a repeat limit of INT_MAX repeats forever.
template <class T>
struct CGuiLoopRange {
    std::int32_t repeatLimit = INT_MAX;
    std::int32_t repeats = 0;
    bool pingPong = false;
    CGuiRange<T> range;

    void Init(T from, T to, std::int32_t steps, std::int32_t limit, bool backAndForth)
    {
        repeatLimit = limit;
        pingPong = backAndForth;
        range.Init(from, to, steps, 0);
        repeats = 0;
    }
    void Step()
    {
        if (range.step < range.count) {
            range.Step();
            return;
        }
        range.step = range.count;
        range.current = range.target;
        if (repeatLimit != INT_MAX) {
            if (repeats >= repeatLimit)
                return;
            if (++repeats >= repeatLimit)
                return;
        }
        if (pingPong) {
            std::swap(range.start, range.target);
            range.step = 0;
            if (range.count <= 0) {
                range.step = range.count;
                range.current = range.target;
            } else {
                range.step = 1;
                range.current = range.ValueAt(1);
            }
        } else {
            range.step = 0;
            range.current = range.start;
        }
    }
    T Value() const { return range.current; }
};

inline constexpr std::uint32_t kWidgetActive = 0x00000001;
inline constexpr std::uint32_t kWidgetShown = 0x00000002;
inline constexpr std::uint32_t kFadeShow = 0x10000000;
inline constexpr std::uint32_t kFadeHide = 0x20000000;
inline constexpr std::uint32_t kFadeActivate = 0x40000000;
inline constexpr std::uint32_t kFadeDeactivate = 0x80000000;
inline constexpr std::uint32_t kFadeKinds = 0xF0000000;

using DelegateRef = bren::ref_object<bren::delegate>;

// A handler bound to a member operation of the receiver with its arguments.
template <class C, class... Args>
DelegateRef MakeHandler(C* receiver, void (C::*method)(Args...), Args... args)
{
    return DelegateRef(new bren::member_delegate<C, Args...>(receiver, method, args...));
}

class CGuiWidget : public bren::CGuiNode {
public:
    // The base's event ids.
    enum : std::int32_t {
        EVENT_ACTIVATE = 0,
        EVENT_DEACTIVATE = 1,
        EVENT_ACTIVATED = 2,
        EVENT_DEACTIVATED = 3,
        EVENT_SHOW = 4,
        EVENT_HIDE = 5,
        EVENT_UPDATE = 6,
        EVENT_FINISH_FADE = 7,
        EVENT_DRAW = 8,
        EVENT_MOVE_STARTED = 9,
        EVENT_RESERVED = 10,
    };

    CGuiWidget(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
               const bren::ref_object<bren::CGuiLayout>& layout = {},
               const bren::ref_object<bren::CGuiFrame>& drawer = {});
    ~CGuiWidget() override;

    void SetAlpha(std::uint8_t alpha) override;
    void Draw() override;

    virtual std::uint32_t GetFlags() const { return flags_; }
    virtual void SetActive(bool on);
    virtual bool IsActive() const { return (flags_ & kWidgetActive) != 0; }
    virtual void SetShown(bool on);
    virtual bool IsShown() const { return (flags_ & kWidgetShown) != 0; }
    virtual void MoveTo(std::int32_t x, std::int32_t y, std::int32_t frames);
    virtual bool IsMoveDone() const { return moveX_.IsDone() && moveY_.IsDone(); }
    virtual float GetMoveProgress() const;
    virtual void FadeTo(std::uint8_t target, std::int32_t frames);
    virtual void StartFade(std::uint8_t start, std::uint8_t target, std::int32_t frames);
    virtual bool IsFadeDone() const { return fade_.IsDone(); }
    // Calls the handlers of the id in the order they were added. The handlers that run are
    // those registered when the dispatch starts: one added during the dispatch first runs on
    // the next raise, and one removed during the dispatch that has not run yet is skipped.
    virtual void RaiseEvent(std::int32_t id);
    // False for an empty handle.
    virtual bool AddHandler(std::int32_t id, const DelegateRef& handler);
    // The last handler of the id, taken out; empty when it has none.
    virtual DelegateRef RemoveHandler(std::int32_t id);
    virtual std::uint8_t GetDrawAlpha() const
    {
        return static_cast<std::uint8_t>((static_cast<std::uint32_t>(stateAlpha_.current) * fade_.current) >> 8);
    }
    virtual void OnDeactivated();
    virtual void OnActivated();
    virtual void Update();
    virtual void DrawContent() {}
    virtual void OnShow(bool on);
    virtual void StartStateFade();
    virtual void FinishStateFade();
    virtual void ApplyAlpha();
    virtual void OnMoveStarted() {}
    virtual void OnEvent10() {}
    virtual void OnDrawEvent();

    // Takes ownership of a newly made delegate; false (and nothing added) for null.
    bool AddHandler(std::int32_t id, bren::delegate* handler);
    template <class C>
    bool AddHandler(std::int32_t id, C* receiver, void (C::*method)())
    {
        return AddHandler(id, new bren::member_delegate<C>(receiver, method));
    }
    std::size_t HandlerCount(std::int32_t id) const;

    const CGuiRange<std::uint8_t>& GetFade() const { return fade_; }
    const CGuiRange<std::uint16_t>& GetStateAlpha() const { return stateAlpha_; }

private:
    std::uint32_t flags_ = 0;
    CGuiRange<std::uint8_t> fade_;
    CGuiRange<std::uint16_t> stateAlpha_;
    std::uint16_t appliedAlpha_ = 0xFFFF;
    CGuiRange<std::int32_t> moveX_;
    CGuiRange<std::int32_t> moveY_;
    std::map<std::int32_t, std::vector<DelegateRef>> handlers_;
};

// A widget dressed in a named window skin: position and size are outer values.
class CGuiPanel : public CGuiWidget {
public:
    CGuiPanel(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, const std::string& skin);
    const std::string& GetSkin() const { return skin_; }

private:
    std::string skin_;
};

// The process-wide default window skin ("wnd00" once start-up has loaded its resources).
const std::string& GetDefaultWindowSkin();
void SetDefaultWindowSkin(const std::string& name);

// The widget of a node handle, or null for a node that is no widget.
CGuiWidget* AsWidget(bren::CGuiNode* node);

} // namespace thv
