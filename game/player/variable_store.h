#pragma once
// One scope of named, typed script variables, and its "variable" element of the save document.
#include <map>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/io/xml_reader.h"
#include "framework/io/xml_writer.h"
#include "framework/scene/typed_value.h"

namespace thv {

// Names compare byte by byte as unsigned values, a name before every longer one it begins.
using VariableMap = std::map<std::string, bren::CTypedValue>;

class CVariableStore : public bren::CXmlReader {
public:
    CVariableStore();
    ~CVariableStore() override;

    // The entry of the name, added as nil when missing.
    bren::CTypedValue& Get(const std::string& name);
    void Erase(const std::string& name);
    // Every entry whose name begins with the prefix.
    void EraseByPrefix(const std::string& prefix);
    void Clear();
    // Each entry of the other store here under its name: the type copied, the value cell shared.
    void Merge(const CVariableStore& other);
    // The "variable" element named by the scope, one "var" per entry that is not nil.
    bren::XmlNodeRef Write(const std::string& scope) const;
    // Takes over the parent's running parse at its "variable" start, until that element ends.
    void BeginRead(bren::CXmlReader& parent);

    const VariableMap& GetEntries() const { return entries_; }
    bool IsReading() const { return !delegation_.empty(); }
    // Gives back a parse that stopped before the "variable" end tag.
    void EndRead() { delegation_.release(); }

    // The store of names no owner takes (no such hero, whole words a hero does not route):
    // reads give nil and writes vanish, so nothing reaches a save or the next user. Its
    // entries are never removed, so a value handed out stays valid.
    static CVariableStore& Throwaway();

    void OnStartElement(const char* name, const char** attributes) override;
    void OnEndElement(const char* name) override;

private:
    VariableMap entries_;
    bren::ref_object<bren::CXmlDelegation> delegation_;
    bool throwaway_ = false;
};

} // namespace thv
