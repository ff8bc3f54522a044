/*
 * Writes script entries to the common log, passing them first to a sink when one is set.
 */
#include "framework/script/script_log.h"

#include "framework/core/log.h"

namespace bren {

namespace {
std::function<void(const std::string&)>& Sink()
{
    // Built on first use, so logging during static initialisation finds it ready.
    static std::function<void(const std::string&)> sink;
    return sink;
}
} // namespace

void ScriptWriteLog(const std::string& text)
{
    if (Sink())
        Sink()(text);
    WriteLog(text, "");
}

namespace detail {
void SetScriptLogSink(std::function<void(const std::string&)> sink)
{
    Sink() = std::move(sink);
}
} // namespace detail

} // namespace bren
