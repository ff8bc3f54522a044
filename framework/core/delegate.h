#pragma once
// Bound callbacks: a receiver (or a free function) and its arguments, called later through
// Invoke. Member delegates can be rebound to another receiver.
#include <cstdint>
#include <tuple>
#include <utility>

#include "framework/core/exception.h"

namespace bren {

class delegate {
public:
    virtual ~delegate() = default;
    virtual void Invoke() = 0;
    // Rebinds the receiver; a delegate without one refuses.
    virtual void Bind(void* /*receiver*/)
    {
        throw Common::CRuntimeException("Illegal bind to non-member");
    }
};

// A delegate that keeps the result of its last call.
template <class R>
class result_delegate : public delegate {
public:
    void Invoke() override { Call(); }
    // Calls the target, stores the result and returns it.
    virtual R Call() = 0;
    R result() const { return result_; }

protected:
    R result_{};
};

// Member call: receiver->*method(bound arguments...).
template <class C, class... Args>
class member_delegate final : public delegate {
public:
    using Method = void (C::*)(Args...);
    member_delegate(C* receiver, Method method, Args... args)
        : receiver_(receiver), method_(method), args_(std::move(args)...)
    {
    }
    void Invoke() override
    {
        std::apply([this](auto&... a) { (receiver_->*method_)(a...); }, args_);
    }
    void Bind(void* receiver) override { receiver_ = static_cast<C*>(receiver); }
    C* receiver() const { return receiver_; }

private:
    C* receiver_;
    Method method_;
    std::tuple<Args...> args_;
};

// Member call with a result.
template <class R, class C, class... Args>
class member_result_delegate final : public result_delegate<R> {
public:
    using Method = R (C::*)(Args...);
    member_result_delegate(C* receiver, Method method, Args... args)
        : receiver_(receiver), method_(method), args_(std::move(args)...)
    {
    }
    R Call() override
    {
        this->result_ = std::apply([this](auto&... a) { return (receiver_->*method_)(a...); }, args_);
        return this->result_;
    }
    void Bind(void* receiver) override { receiver_ = static_cast<C*>(receiver); }
    C* receiver() const { return receiver_; }

private:
    C* receiver_;
    Method method_;
    std::tuple<Args...> args_;
};

// Free function call with zero or one bound argument.
template <class... Args>
class function_delegate final : public delegate {
public:
    using Function = void (*)(Args...);
    explicit function_delegate(Function f, Args... args) : function_(f), args_(std::move(args)...) {}
    void Invoke() override { std::apply(function_, args_); }

private:
    Function function_;
    std::tuple<Args...> args_;
};

template <class R, class... Args>
class function_result_delegate final : public result_delegate<R> {
public:
    using Function = R (*)(Args...);
    explicit function_result_delegate(Function f, Args... args) : function_(f), args_(std::move(args)...) {}
    R Call() override
    {
        this->result_ = std::apply(function_, args_);
        return this->result_;
    }

private:
    Function function_;
    std::tuple<Args...> args_;
};

// Heap-made delegates for the holders that own them.
template <class C, class... Args, class... Bound>
delegate* make_delegate(C* receiver, void (C::*method)(Args...), Bound&&... args)
{
    return new member_delegate<C, Args...>(receiver, method, std::forward<Bound>(args)...);
}
template <class R, class C, class... Args, class... Bound>
result_delegate<R>* make_result_delegate(C* receiver, R (C::*method)(Args...), Bound&&... args)
{
    return new member_result_delegate<R, C, Args...>(receiver, method, std::forward<Bound>(args)...);
}

} // namespace bren
