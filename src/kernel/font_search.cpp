/*
 * Answers where font folders and files are on disk, remembering each answer, including the
 * negative ones, in one process-wide set of maps. ResolveFilePath turns separators round, tries
 * the path as spelt and then passes folder and file name to FindFileInFolder, which looks the
 * upper-cased name up in a folder listing read once. A file or folder created after a negative
 * answer stays unseen until ClearFileCaches. The mutex is not recursive, so a function that holds
 * it must not call another one that takes it.
 */
#include "kernel/font_search.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <unordered_map>

namespace plotwright {

namespace {

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// A lone "/" survives, so the root does not turn into an empty path; "/fonts//" becomes "/fonts".
std::string WithoutTrailingSlash(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// Process-wide caches. Font loading happens on the threads that load
// drawings; the mutex keeps concurrent loads (tests, several workers) sound.
struct FileCaches {
  std::mutex mutex;
  // Keyed without trailing slashes, so "/a" and "/a/" share one answer.
  std::unordered_map<std::string, bool> dirs;
  // Keyed by the path exactly as given: two spellings of one file have separate answers.
  std::unordered_map<std::string, bool> files;
  // Folder -> (upper-cased entry name -> first actual spelling).
  std::unordered_map<std::string, std::map<std::string, std::string>> listings;
};

// A function-local static is built on first use, and the language makes that first use
// thread-safe.
FileCaches& Caches() {
  static FileCaches caches;
  return caches;
}

// stat follows symbolic links, so a link to a folder counts as a folder; an error of any kind
// reads as "no".
bool StatIsDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool StatIsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The caller must hold the mutex. The returned reference points into the cache and must not be
// used after the lock is released, as ClearFileCaches may drop it.
const std::map<std::string, std::string>& Listing(FileCaches& c, const std::string& dir) {
  auto it = c.listings.find(dir);
  if (it != c.listings.end()) return it->second;
  std::map<std::string, std::string> entries;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string key = UpperAscii(name);
      // Several spellings of one name: keep the smallest, so the answer does
      // not depend on the order readdir happens to return.
      auto [pos, inserted] = entries.emplace(std::move(key), name);
      // With "Romans.shx" and "ROMANS.SHX" in one folder the second is kept, since capitals sort
      // before small letters.
      if (!inserted && name < pos->second) pos->second = name;
    }
    ::closedir(d);
  }
  // A folder that cannot be opened is stored as an empty listing and not tried again.
  return c.listings.emplace(dir, std::move(entries)).first->second;
}

}  // namespace

std::string ExecutableDirectory() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero, so the length it returns has to bound the string.
  std::string path(buf, static_cast<std::size_t>(n));
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::vector<std::string> SystemFontFolders() {
  std::vector<std::string> result;
  auto add = [&](std::string dir) {
    // Slashes go first so that the duplicate test below sees one spelling per folder.
    dir = WithoutTrailingSlash(std::move(dir));
    if (dir.empty() || !CachedDirectoryExists(dir)) return;
    for (const auto& r : result) {
      if (r == dir) return;
    }
    result.push_back(std::move(dir));
  };
  if (const char* env = std::getenv(kFontPathVariable)) {
    std::string_view rest(env);
    while (!rest.empty()) {
      auto sep = rest.find_first_of(";:");
      std::string_view entry = rest.substr(0, sep);
      add(std::string(TrimBlanks(entry)));
      // This must leave the loop: npos + 1 wraps to 0, and removing nothing would repeat the last
      // entry for ever.
      if (sep == std::string_view::npos) break;
      rest.remove_prefix(sep + 1);
    }
  }
  std::string exeDir = ExecutableDirectory();
  if (!exeDir.empty()) add(exeDir + "/fonts");
  return result;
}

std::string DefaultFontSearchPath() {
  std::string joined;
  for (const auto& dir : SystemFontFolders()) {
    joined += dir;
    joined += ';';
  }
  return joined;
}

std::string ToUnixPath(std::string_view path) {
  std::string s(path);
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  return s;
}

std::string_view FileNamePart(std::string_view path) {
  auto pos = path.find_last_of("/\\");
  if (pos == std::string_view::npos) {
    // "C:ROMANS.SHX": a drive without a folder.
    if (path.size() >= 2 && path[1] == ':') return path.substr(2);
    return path;
  }
  return path.substr(pos + 1);
}

// The result is a view into the argument's characters and lives no longer than they do.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

std::string UpperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = UpperChar(c);
  return r;
}

bool HasExtension(std::string_view name) {
  std::string_view file = FileNamePart(name);
  auto dot = file.rfind('.');
  // The dot needs a character on both sides: ".shx" and "romans." have no extension.
  return dot != std::string_view::npos && dot > 0 && dot + 1 < file.size();
}

bool CachedDirectoryExists(const std::string& dir) {
  if (dir.empty()) return false;
  std::string key = WithoutTrailingSlash(dir);
  auto& c = Caches();
  std::lock_guard lock(c.mutex);
  auto it = c.dirs.find(key);
  if (it != c.dirs.end()) return it->second;
  bool exists = StatIsDir(key);
  c.dirs.emplace(std::move(key), exists);
  return exists;
}

bool CachedFileExists(const std::string& path) {
  if (path.empty()) return false;
  auto& c = Caches();
  std::lock_guard lock(c.mutex);
  auto it = c.files.find(path);
  if (it != c.files.end()) return it->second;
  bool exists = StatIsFile(path);
  c.files.emplace(path, exists);
  return exists;
}

std::string FindFileInFolder(const std::string& dir, std::string_view name) {
  // Only a bare name can match a listing entry, so a name with a folder part is turned down here.
  if (name.empty() || name.find('/') != std::string_view::npos) return {};
  std::string folder = dir.empty() ? std::string(".") : WithoutTrailingSlash(dir);
  std::string prefix = folder == "/" ? folder : folder + "/";
  std::string exact = prefix + std::string(name);
  // Tested before the lock below is taken, because CachedFileExists locks the same mutex.
  if (CachedFileExists(exact)) return exact;
  std::string found;
  {
    // The block ends the lock before the second CachedFileExists call, and the spelling is copied
    // out while it is held.
    auto& c = Caches();
    std::lock_guard lock(c.mutex);
    const auto& entries = Listing(c, folder);
    auto it = entries.find(UpperAscii(name));
    if (it != entries.end()) found = prefix + it->second;
  }
  // A listing also holds subfolders and files marked missing, so the match has to pass the file
  // test as well.
  if (!found.empty() && CachedFileExists(found)) return found;
  return {};
}

std::string ResolveFilePath(std::string_view path) {
  if (path.empty()) return {};
  std::string unix = ToUnixPath(path);
  if (CachedFileExists(unix)) return unix;
  auto slash = unix.rfind('/');
  // A bare name is looked for in the current folder; a match comes back with "./" in front.
  if (slash == std::string::npos) return FindFileInFolder(".", unix);
  std::string dir = slash == 0 ? std::string("/") : unix.substr(0, slash);
  // The folder part has to exist as spelt; letter case is forgiven in the last component alone.
  if (!CachedDirectoryExists(dir)) return {};
  return FindFileInFolder(dir, std::string_view(unix).substr(slash + 1));
}

void MarkFileMissing(const std::string& path) {
  auto& c = Caches();
  std::lock_guard lock(c.mutex);
  // Assignment is needed here: emplace would keep an earlier "exists" answer.
  c.files[path] = false;
}

void ClearFileCaches() {
  auto& c = Caches();
  std::lock_guard lock(c.mutex);
  c.dirs.clear();
  c.files.clear();
  c.listings.clear();
}

}  // namespace plotwright
