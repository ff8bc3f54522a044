#pragma once
// Resource providers: a loader asks for a name ("logo.lua") and gets a stream handle back,
// empty when nothing provides it. Folder providers serve registered extensions from disk; a
// mount list asks its providers first to last.
#include <map>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/io/stream.h"

namespace bren {

class CResourceProvider {
public:
    CResourceProvider() = default;
    CResourceProvider(const CResourceProvider&) = delete;
    CResourceProvider& operator=(const CResourceProvider&) = delete;
    virtual ~CResourceProvider() = default;

    // The path under which the name would be opened; empty when there is none.
    virtual std::string Resolve(const std::string& name) = 0;
    // The opened stream; empty when the name is not provided.
    virtual StreamRef Open(const std::string& name) = 0;
};

using ProviderRef = ref_object<CResourceProvider>;

class CMountList : public CResourceProvider {
public:
    // False for an empty handle or a provider already listed.
    bool Add(const ProviderRef& provider);

    std::string Resolve(const std::string& name) override;
    // The first provider that opens the name wins; one that resolves but fails to open does
    // not stop the search.
    StreamRef Open(const std::string& name) override;

    std::size_t Count() const { return providers_.size(); }

private:
    std::vector<ProviderRef> providers_;
};

class CFolderProvider : public CResourceProvider {
public:
    explicit CFolderProvider(char separator = '\\');

    void SetSeparator(char separator);
    char GetSeparator() const { return separator_; }
    // Registers the folder for each extension (".ogg", several separated by ";", "*" for all);
    // an extension other than "*" only when the folder holds such a file now. Answers the
    // number of registrations made.
    std::int32_t AddFolder(const std::string& folder, const std::string& extensions);
    void Clear();

    std::string Resolve(const std::string& name) override;
    StreamRef Open(const std::string& name) override;

    // Registered folders per extension, in registration order.
    const std::map<std::string, std::vector<std::string>>& GetFolders() const { return folders_; }

private:
    std::string Search(const std::string& extension, const std::string& name) const;

    std::map<std::string, std::vector<std::string>> folders_;
    char separator_ = '\\';
};

} // namespace bren
