/*
 * Keeps script variables in a sorted map and moves them to and from XML. Reading runs from
 * BeginRead, which delegates the parent's parse to this store, through one OnStartElement per
 * "var", to the "variable" end tag that drops the delegation. In a throwaway store, lookups and
 * removals set entries to nil instead of erasing them, so references handed out stay valid.
 */
#include "game/player/variable_store.h"

#include "framework/core/text.h"
#include "framework/io/type_names.h"
#include "game/player/xml_attributes.h"

namespace thv {

CVariableStore::CVariableStore() = default;

CVariableStore::~CVariableStore() { delegation_.release(); }

bren::CTypedValue& CVariableStore::Get(const std::string& name)
{
    bren::CTypedValue& value = entries_[name];
    // Wiping on every lookup hides what an earlier caller assigned through the returned reference.
    if (throwaway_)
        value.SetNil();
    return value;
}

void CVariableStore::Erase(const std::string& name)
{
    if (throwaway_) {
        Get(name);
        return;
    }
    entries_.erase(name);
}

void CVariableStore::EraseByPrefix(const std::string& prefix)
{
    // Names sharing a prefix lie side by side in the map, so the walk starts at the first
    // candidate and stops at the first mismatch: for "ab" it takes "ab" and "abc" and ends at
    // "ac". An empty prefix matches every entry.
    for (auto it = entries_.lower_bound(prefix); it != entries_.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
        if (throwaway_) {
            it->second.SetNil();
            ++it;
        } else {
            it = entries_.erase(it);
        }
    }
}

void CVariableStore::Clear()
{
    if (!throwaway_) {
        entries_.clear();
        return;
    }
    for (auto& entry : entries_)
        entry.second.SetNil();
}

void CVariableStore::Merge(const CVariableStore& other)
{
    if (&other == this)
        return;
    // Nil entries are merged too and replace a value of the same name here.
    for (const auto& entry : other.entries_)
        Get(entry.first) = entry.second;
}

bren::XmlNodeRef CVariableStore::Write(const std::string& scope) const
{
    bren::XmlNodeRef element(new bren::CXmlElement("variable"));
    element->AddAttribute("name", scope);
    if (throwaway_)
        return element;
    for (const auto& entry : entries_) {
        const bren::CTypedValue& value = entry.second;
        // Nothing is lost by skipping nil, since Get gives nil for a missing name.
        if (value.GetType() == bren::TYPE_NIL)
            continue;
        bren::XmlNodeRef var(new bren::CXmlElement("var"));
        var->AddAttribute("name", entry.first);
        var->AddAttribute("type", bren::TypeName(value.GetType()));
        var->AddAttribute("value", value.ToText(false));
        element->AddChild(var);
    }
    return element;
}

void CVariableStore::BeginRead(bren::CXmlReader& parent)
{
    // Released first because the argument of reset is built before the old delegation would go.
    delegation_.release();
    delegation_.reset(new bren::CXmlDelegation(&parent, this));
}

void CVariableStore::OnStartElement(const char* name, const char** attributes)
{
    if (std::string(name) != "var")
        return;
    // All three attributes are fetched before Get, so a "var" lacking one throws without adding an
    // entry.
    const std::string varName = RequireAttribute(*this, attributes, "name");
    const std::string type = RequireAttribute(*this, attributes, "type");
    const std::string text = RequireAttribute(*this, attributes, "value");
    bren::CTypedValue& value = Get(varName);
    const std::uint8_t tag = bren::TypeFromName(type);
    // A type that maps to nil leaves an existing entry's value as it was and a new one nil.
    if (tag != bren::TYPE_NIL)
        value.SetFromText(tag, text);
}

void CVariableStore::OnEndElement(const char* name)
{
    if (bren::CompareNoCase(name, "variable") == 0)
        delegation_.release();
}

CVariableStore& CVariableStore::Throwaway()
{
    // Created on first use and never deleted, so its references hold even during program exit.
    static CVariableStore* store = [] {
        auto* s = new CVariableStore();
        s->throwaway_ = true;
        return s;
    }();
    return *store;
}

} // namespace thv
