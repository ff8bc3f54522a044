#pragma once
// Start-up steps. An initializer is a named step with a start action, an end action and an
// optional readiness test; the application starts its steps in registration order and ends them
// in reverse order. The x87 control-word functions of the frame loop come with it.
#include <string>

#include "framework/core/delegate.h"
#include "framework/core/ref_object.h"
#include "platform/win32/fpu.h"

namespace bren {

class IInitializer {
public:
    virtual ~IInitializer() = default;
    virtual bool IsInitialized() = 0;
    virtual std::string GetName() = 0;
    virtual bool Initialize() = 0;
    virtual bool Terminate() = 0;
};

class CInitializer : public IInitializer {
public:
    using Action = result_delegate<bool>;

    CInitializer(bool alwaysTerminate, const std::string& name, const ref_object<Action>& start = {},
                 const ref_object<Action>& end = {}, const ref_object<Action>& ready = {});
    // Takes ownership of the three objects (any may be null).
    CInitializer(bool alwaysTerminate, const std::string& name, Action* start, Action* end, Action* ready);

    bool IsInitialized() override { return initialized_; }
    std::string GetName() override { return name_; }
    // Start, then the readiness test; an exception from either is logged under its kind's
    // title and counts as failure.
    bool Initialize() override;
    // Runs the end action when started (or, when always terminated, after any attempt);
    // its answer, false when nothing ran.
    bool Terminate() override;

    bool IsAttempted() const { return attempted_; }
    bool IsAlwaysTerminated() const { return alwaysTerminate_; }

private:
    bool alwaysTerminate_;
    bool attempted_ = false;
    bool initialized_ = false;
    std::string name_;
    ref_object<Action> start_;
    ref_object<Action> end_;
    ref_object<Action> ready_;
};

// For a catch-all whose report itself failed: the "unknown CatchHandler" row (the text of the
// last system error), shown and logged; never throws.
void ReportUnknownFailure() noexcept;

// The step "COMInitializer": COM needs no set-up here, so it starts and ends successfully.
ref_object<CInitializer> COMInitializer(DWORD threadingModel = 0);

} // namespace bren
