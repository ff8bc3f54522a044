/*
 * Forwards script file opens to one installed function pointer; before that every open yields an
 * empty handle.
 */
#include "framework/script/script_file.h"

namespace bren {

namespace {
ScriptFileOpener g_opener = nullptr;
} // namespace

void SetScriptFileOpener(ScriptFileOpener opener)
{
    g_opener = opener;
}

StreamRef OpenScriptFile(const std::string& name)
{
    return g_opener ? g_opener(name) : StreamRef();
}

} // namespace bren
