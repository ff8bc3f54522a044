#pragma once
// Path text operations on framework strings (CP932). Separators are '\\' and '/'; the trail
// byte of a double-byte character is never taken for one. Nothing here touches the disk except
// GetCurrentDirectoryPart.
#include <string>

namespace bren {

// Every occurrence of the other separator replaced by separator.
std::string NormalizeSeparators(const std::string& path, char separator);
// NormalizeSeparators, then separator appended when the last byte is not one; empty stays empty.
std::string EnsureTrailingSeparator(const std::string& path, char separator);
// Drive and folder with a trailing separator; empty when the path has neither.
std::string GetDirectoryPart(const std::string& path, char separator = '\\');
// File name and extension.
std::string GetFileNamePart(const std::string& path);
// The extension with its dot; empty when none.
std::string GetExtensionPart(const std::string& path);
// The file name (no drive or folder) with its extension replaced; a dot is put in unless the
// new extension starts with one.
std::string ReplaceExtension(const std::string& path, const std::string& extension);
// The current folder with a trailing separator; empty when it cannot be read.
std::string GetCurrentDirectoryPart(char separator = '\\');
// Text before / after the first forward slash; true when out is not empty.
bool SplitPathHead(const std::string& name, std::string& out);
bool SplitPathTail(const std::string& name, std::string& out);

// The pieces of the C runtime's path splitting: drive ("C:"), folder with its trailing
// separator, name, extension with its dot.
struct PathParts {
    std::string drive, dir, name, ext;
};
PathParts SplitPath(const std::string& path);

} // namespace bren
