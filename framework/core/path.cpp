/*
 * Takes path strings apart and rebuilds them byte by byte, stepping over double-byte characters
 * where a backslash matters. SplitPath does the cutting for the directory, file name and extension
 * functions, and NormalizeSeparators with EnsureTrailingSeparator gives folders one uniform form.
 * SplitPathHead and SplitPathTail stand apart: they cut at the first forward slash only.
 */
#include "framework/core/path.h"

#include "framework/core/text.h"
#include "platform/win32/module.h"

namespace bren {

namespace {
bool IsSeparator(char c) { return c == '\\' || c == '/'; }
} // namespace

std::string NormalizeSeparators(const std::string& path, char separator)
{
    const char other = separator == '\\' ? '/' : '\\';
    std::string out = path;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (IsLeadByte(static_cast<unsigned char>(out[i]))) {
            ++i; // the trail byte stays whatever it is
            continue;
        }
        if (out[i] == other)
            out[i] = separator;
    }
    return out;
}

std::string EnsureTrailingSeparator(const std::string& path, char separator)
{
    std::string out = NormalizeSeparators(path, separator);
    // An empty path must stay empty: a lone separator would name the root of the current drive.
    if (!out.empty() && out.back() != separator)
        out += separator;
    return out;
}

PathParts SplitPath(const std::string& path)
{
    PathParts parts;
    std::size_t start = 0;
    if (path.size() >= 2 && path[1] == ':') {
        parts.drive = path.substr(0, 2);
        start = 2;
    }
    // Last separator and last dot, stepping over double-byte characters.
    std::size_t lastSep = std::string::npos;
    std::size_t lastDot = std::string::npos;
    for (std::size_t i = start; i < path.size(); ++i) {
        const char c = path[i];
        if (IsLeadByte(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (IsSeparator(c))
            lastSep = i;
        else if (c == '.')
            lastDot = i;
    }
    const std::size_t nameStart = lastSep == std::string::npos ? start : lastSep + 1;
    parts.dir = path.substr(start, nameStart - start);
    // A dot before the last separator belongs to a folder. In "C:\a.b\file" the last separator is
    // at 6 and the last dot at 4, so nameStart is 7, dir is "\a.b\", name is "file" and ext stays
    // empty. A name such as ".cfg" is all extension.
    if (lastDot != std::string::npos && lastDot >= nameStart) {
        parts.name = path.substr(nameStart, lastDot - nameStart);
        parts.ext = path.substr(lastDot);
    } else {
        parts.name = path.substr(nameStart);
    }
    return parts;
}

std::string GetDirectoryPart(const std::string& path, char separator)
{
    const PathParts p = SplitPath(path);
    return EnsureTrailingSeparator(p.drive + p.dir, separator);
}

std::string GetFileNamePart(const std::string& path)
{
    const PathParts p = SplitPath(path);
    return p.name + p.ext;
}

std::string GetExtensionPart(const std::string& path) { return SplitPath(path).ext; }

std::string ReplaceExtension(const std::string& path, const std::string& extension)
{
    std::string out = SplitPath(path).name;
    // "C:\a\b.txt" with "log" or ".log" gives "b.log"; an empty extension gives "b" without a dot.
    if (!extension.empty() && extension[0] != '.')
        out += '.';
    out += extension;
    return out;
}

std::string GetCurrentDirectoryPart(char separator)
{
    const std::string cwd = platform::GetCurrentDirectoryText();
    if (cwd.empty())
        return {};
    return EnsureTrailingSeparator(cwd, separator);
}

bool SplitPathHead(const std::string& name, std::string& out)
{
    // A plain search is enough here, since CP932 trail bytes start at 0x40, above the slash's
    // 0x2F. "a/b/c" gives "a"; "abc" and "/abc" both give an empty out and false.
    const std::size_t slash = name.find('/');
    if (slash == std::string::npos)
        out.clear();
    else
        out = name.substr(0, slash);
    return !out.empty();
}

bool SplitPathTail(const std::string& name, std::string& out)
{
    const std::size_t slash = name.find('/');
    if (slash == std::string::npos)
        out.clear();
    else
        out = name.substr(slash + 1);
    return !out.empty();
}

} // namespace bren
