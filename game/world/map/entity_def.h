#pragma once
// Entity definition files (".etml", such as "tp.etml"): the definitions script entities of a
// map are made from, each an id, a name, up to three scripts, a visual source and a trigger
// kind. "#include <file> [ow]" and "#mode ow" directives, given as entity names, merge other
// files and let later definitions replace earlier ones with the same id.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/io/stream.h"
#include "framework/io/xml_reader.h"
#include "framework/script/script_chunk.h"

namespace thv {

struct CEntityDef {
    std::int32_t id = 0;
    // "!!" first: one script state per visitor; "#" first: a directive.
    std::string name;
    bren::CScriptChunk bindscript;
    bren::CScriptChunk script;
    std::string visual;
    std::int32_t triggerKind = 0;
    bren::CScriptChunk triggerScript;
};

using EntityDefRef = bren::ref_object<CEntityDef>;

class CEntityDefFile : public bren::CXmlReader {
public:
    CEntityDefFile();

    void Reset();
    // Reads the whole stream set with SetStream. False after logging (the caught exception's
    // entry) and Reset when the stream is missing, unreadable or not a definition file.
    bool Load(const std::string& name);
    EntityDefRef FindDef(std::int32_t id) const;

    void SetStream(const bren::StreamRef& stream) { stream_ = stream; }
    const std::string& GetFileName() const { return fileName_; }
    const std::vector<EntityDefRef>& GetDefs() const { return defs_; }

    void OnStartElement(const char* name, const char** attributes) override;
    void OnEndElement(const char* name) override;
    bool OnTextBeforeEnd(const char* name, const std::string& text) override;

private:
    void ReadEntity(const char** attributes);
    void Include(const std::vector<std::string>& tokens);
    // The definition the script, trigger and visual elements act on; null (logged) before the
    // first "entity".
    CEntityDef* LastDef(const char* element);

    std::string fileName_;
    std::vector<EntityDefRef> defs_;
    bren::StreamRef stream_;
    std::int32_t overwrite_ = 0;
    bool skip_ = false;
    // The files open in this load and the includes it runs, so that a file including itself
    // (directly or through others) is refused instead of recursing without end.
    std::set<std::string>* open_ = nullptr;
};

using EntityDefFileRef = bren::ref_object<CEntityDefFile>;

} // namespace thv
