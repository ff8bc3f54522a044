#pragma once
#include <functional>
#include <string>

namespace bren {

// One log entry without a title, as the script host writes them.
void ScriptWriteLog(const std::string& text);

namespace detail {
// Test hook: while set, entries go to the sink as well.
void SetScriptLogSink(std::function<void(const std::string&)> sink);
} // namespace detail

} // namespace bren
