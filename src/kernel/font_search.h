// Where SHX font files are looked for, and how a file named by a drawing is
// found on a case-sensitive file system.
//
// The search path is the environment variable PLOTWRIGHT_FONT_PATH (folders
// separated by ";" or ":") followed by the folder "fonts" beside the running
// program. Drawings name files with Windows paths and any letter case
// ("C:\Fonts\ROMANS.SHX"): "\" becomes "/" and a file name is matched
// case-insensitively within its folder.
//
// Existence tests and folder listings are cached for the whole process
// (guarded by a mutex); a font that fails to load is marked missing there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plotwright {

// Name of the environment variable holding extra font folders.
inline constexpr const char* kFontPathVariable = "PLOTWRIGHT_FONT_PATH";

// Folder of the running program (from /proc/self/exe), "" when unknown.
std::string ExecutableDirectory();
// The font folders in search order: PLOTWRIGHT_FONT_PATH entries (trimmed,
// empty ones dropped), then <program folder>/fonts. Folders that do not
// exist are left out. Suits TsgDXFConverter::BuildFontSearchPath.
std::vector<std::string> SystemFontFolders();
// The same joined with ";" (each entry once, trailing ";").
std::string DefaultFontSearchPath();

// "\" -> "/"; a drive letter ("C:") is kept as it is.
std::string ToUnixPath(std::string_view path);
// Last component of a Windows or POSIX path.
std::string_view FileNamePart(std::string_view path);
// Upper case of ASCII letters only (font names are compared this way).
// Without leading blanks/tabs and trailing blanks/tabs/line ends.
std::string_view TrimBlanks(std::string_view s);
std::string UpperAscii(std::string_view s);
// True when the name has an extension ("romans.shx"; not "romans", "dir.x/a").
bool HasExtension(std::string_view name);

// The folder exists (cached).
bool CachedDirectoryExists(const std::string& dir);
// The file exists as spelt (cached).
bool CachedFileExists(const std::string& path);
// The actual path of name inside dir, matched case-insensitively: the exact
// spelling wins, otherwise the first entry of the folder equal ignoring
// case. "" when there is none. dir may end in "/" or not.
std::string FindFileInFolder(const std::string& dir, std::string_view name);
// A path (Windows or POSIX) resolved on disk: as spelt, else with its file
// name matched case-insensitively in its folder. "" when not found.
std::string ResolveFilePath(std::string_view path);
// Marks a file as missing in the cache (a font file that failed to load).
void MarkFileMissing(const std::string& path);
// Forgets every cached answer (tests that create files call this).
void ClearFileCaches();

}  // namespace plotwright
