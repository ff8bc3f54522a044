/*
 * Turns an XML stream into a list of entity definitions, following the directives found among
 * them. Load feeds the whole text to the parser, whose callbacks append a definition at each
 * entity element and fill in the newest one from the elements after it. An include runs a nested
 * Load on a second reader and merges its list into this one. The skip_ flag keeps a directive's
 * inner elements from changing any definition, and open_ links nested loads so that cycles end.
 * SetStream must come before Load and after any Reset, which drops the stream.
 */
#include "game/world/map/entity_def.h"

#include <cstring>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/text.h"
#include "game/player/xml_attributes.h"
#include "game/resource/media.h"

namespace thv {

namespace {

constexpr std::int32_t kXmlErrorAborted = 35;

// Reads a stream whole; false when it cannot deliver its bytes.
bool ReadWhole(bren::CStream& stream, std::string& text)
{
    const DWORD size = stream.GetSize();
    // Load passes the length to Parse as an int, so a larger size could not be represented. An
    // empty stream counts as read and is left to Parse.
    if (size > 0x7fffffffu)
        return false;
    text.resize(size);
    return size == 0 || stream.Read(text.data(), size);
}

} // namespace

CEntityDefFile::CEntityDefFile() : CXmlReader(nullptr) {}

void CEntityDefFile::Reset()
{
    fileName_.clear();
    defs_.clear();
    stream_.release();
}

bool CEntityDefFile::Load(const std::string& name)
{
    if (!stream_) {
        Reset();
        return false;
    }
    overwrite_ = 0;
    skip_ = false;
    std::set<std::string> ownOpen;
    // The outermost load owns the set on its stack and nested ones borrow it, so open_ must be put
    // back before returning.
    std::set<std::string>* const outer = open_;
    if (!open_)
        open_ = &ownOpen;
    bool done = false;
    bool entered = false;
    try {
        // If a includes b and b includes a, the inner load of a fails here; b skips that include
        // and carries on.
        entered = open_->insert(name).second;
        if (!entered)
            throw bren::Common::CException("Failed Load:" + name);
        std::string text;
        const bool read = ReadWhole(*stream_, text);
        // An aborted parse is accepted, keeping the definitions read up to that point; other parse
        // errors discard everything.
        if (!read || (Parse(text.data(), static_cast<int>(text.size()), true) == 0 &&
                      GetErrorCode() != kXmlErrorAborted))
            throw bren::Common::CException("Failed Load:" + name);
        fileName_ = name;
        done = true;
    } catch (...) {
        bren::LogCaughtException();
    }
    // Erasing the name lets the same file be included again later on. A refused load must not
    // erase it, since the entry belongs to a load still running.
    if (outer && entered)
        outer->erase(name);
    open_ = outer;
    if (!done)
        Reset();
    return done;
}

EntityDefRef CEntityDefFile::FindDef(std::int32_t id) const
{
    // The first match wins, so without an overwrite an earlier definition hides later ones with
    // the same id.
    for (const EntityDefRef& def : defs_)
        if (def->id == id)
            return def;
    return EntityDefRef();
}

CEntityDef* CEntityDefFile::LastDef(const char* element)
{
    if (defs_.empty()) {
        bren::WriteLog(std::string("etml: <") + element + "> before the first <entity> ignored", "");
        return nullptr;
    }
    return defs_.back().get();
}

void CEntityDefFile::OnStartElement(const char* name, const char** attributes)
{
    if (std::strcmp(name, "entity") == 0) {
        ReadEntity(attributes);
        return;
    }
    if (skip_)
        return;
    // The src attribute is optional here: the element's own text, if there is any, is set into the
    // same chunk afterwards by OnTextBeforeEnd.
    if (std::strcmp(name, "bindscript") == 0 || std::strcmp(name, "script") == 0) {
        std::string src;
        if (!GetAttribute(attributes, "src", src) || src.empty())
            return;
        if (CEntityDef* def = LastDef(name))
            (name[0] == 'b' ? def->bindscript : def->script).SetText(src);
    } else if (std::strcmp(name, "trigger") == 0) {
        std::int32_t kind = 0;
        if (!GetAttributeInt(*this, attributes, "type", kind))
            ThrowAttributeNotFound(*this, "type");
        if (CEntityDef* def = LastDef(name))
            def->triggerKind = kind;
    } else if (std::strcmp(name, "viml") == 0) {
        const std::string src = RequireAttribute(*this, attributes, "src");
        if (CEntityDef* def = LastDef(name))
            def->visual = src;
    }
}

void CEntityDefFile::OnEndElement(const char* name)
{
    if (std::strcmp(name, "entity") == 0)
        skip_ = false;
}

bool CEntityDefFile::OnTextBeforeEnd(const char* name, const std::string& text)
{
    // Script text inside a directive's element belongs to no definition.
    if (text.empty() || skip_)
        return true;
    bren::CScriptChunk CEntityDef::*slot = nullptr;
    if (std::strcmp(name, "bindscript") == 0)
        slot = &CEntityDef::bindscript;
    else if (std::strcmp(name, "script") == 0)
        slot = &CEntityDef::script;
    else if (std::strcmp(name, "trigger") == 0)
        slot = &CEntityDef::triggerScript;
    if (slot) {
        if (CEntityDef* def = LastDef(name))
            (def->*slot).SetText(text);
    }
    return true;
}

void CEntityDefFile::ReadEntity(const char** attributes)
{
    std::int32_t id = 0;
    if (!GetAttributeInt(*this, attributes, "id", id))
        ThrowAttributeNotFound(*this, "id");
    const std::string name = RequireAttribute(*this, attributes, "name");
    // Removes earlier definitions with this id before the new one joins at the end. Directives are
    // stored as definitions as well, so their ids take part in this.
    if (overwrite_ == 1)
        std::erase_if(defs_, [id](const EntityDefRef& def) { return def->id == id; });
    EntityDefRef def(new CEntityDef());
    def->id = id;
    def->name = name;
    defs_.push_back(def);
    if (name.empty() || name[0] != '#') {
        skip_ = false;
        return;
    }
    skip_ = true;
    std::vector<std::string> tokens;
    bren::TokenizeString(name, tokens, {" ", "\t"}, {"'", "\""}, false);
    if (tokens.empty())
        return;
    if (tokens[0] == "#include" && tokens.size() >= 2)
        Include(tokens);
    else if (tokens[0] == "#mode")
        overwrite_ = tokens.size() >= 2 && tokens[1] == "ow" ? 1 : 0;
}

void CEntityDefFile::Include(const std::vector<std::string>& tokens)
{
    bren::StreamRef stream = OpenResource(tokens[1]);
    if (!stream)
        return;
    bren::ref_object<CEntityDefFile> included(new CEntityDefFile());
    included->SetStream(stream);
    included->open_ = open_;
    const bool loaded = included->Load(tokens[1]);
    // The borrowed set lives on the outermost Load's stack, so the pointer must not stay behind.
    included->open_ = nullptr;
    if (!loaded)
        return;
    std::vector<EntityDefRef> rest = included->defs_;
    // With "ow", a match replaces the definition in place and leaves rest, so it is not appended
    // again: 1, 2 merged with 2, 3 gives 1, new 2, 3. Without it the list becomes 1, 2, 2, 3 and
    // FindDef still returns the old 2. This depends on the include's own argument, not on "#mode".
    if (tokens.size() >= 3 && tokens[2] == "ow") {
        for (EntityDefRef& current : defs_) {
            for (auto it = rest.begin(); it != rest.end(); ++it) {
                if ((*it)->id == current->id) {
                    current = *it;
                    rest.erase(it);
                    // The erase has invalidated the iterator, so the inner loop must stop here.
                    break;
                }
            }
        }
    }
    defs_.insert(defs_.end(), rest.begin(), rest.end());
}

} // namespace thv
