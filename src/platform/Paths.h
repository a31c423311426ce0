#pragma once
// Taking paths and stored names apart. Real paths are POSIX paths split at the last "/"; stored
// texts (comments, source names in an index) keep the bytes and are cut at the last backslash or
// colon so that the same inputs give the same index on every platform.
#include <string>

namespace plova {

// Everything up to and including the last "/"; empty when there is none.
std::string FolderPart(const std::string& path);

// Everything after the last "/" (the whole text when there is none; empty for a trailing "/").
std::string NamePart(const std::string& path);

// From the last "." of the name part, inclusive; empty when the name part holds no ".".
// A dot file is all extension: ".profile" gives ".profile".
std::string ExtensionPart(const std::string& text);

// path with its extension part replaced by ext (ext is taken as given, normally beginning with
// "."); a path without an extension gets ext appended.
std::string ReplaceExtension(const std::string& path, const std::string& ext);

// The part of a stored text after its last backslash or colon (the whole text when it has none).
// A text that is not valid UTF-8 is taken as Big5: the second byte of a double-byte character is
// never mistaken for a backslash.
std::string StoredNamePart(const std::string& text);

// True when path names a directory (links followed).
bool IsDirectory(const std::string& path);

// True when path names an existing entry that is not a directory (links followed).
bool FileExists(const std::string& path);

// True when name, read from a file, is one plain path component that can be joined to a folder
// without leaving it: not empty, not "." or "..", no "/" and no NUL byte.
bool IsSafeComponent(const std::string& name);

// True when name, read from a file, is a path relative to a folder that stays inside it: one or
// more IsSafeComponent parts joined by single "/" (so no leading, trailing or doubled "/").
bool IsSafeRelativePath(const std::string& name);

// folder joined with name by exactly one "/" (folder may or may not end with one).
std::string JoinPath(const std::string& folder, const std::string& name);

// folder ending in "/" (added unless it is there); the empty path stays empty.
std::string WithSlash(std::string folder);

}  // namespace plova
