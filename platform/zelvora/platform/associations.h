// File associations from the XDG files: which program opens a file, and the command template of
// a document type.
//
// A file's type is its MIME type (the shared MIME database through Qt); the program for a type
// is the first installed desktop entry named for it in the mimeapps.list files, read in the
// order the freedesktop.org desktop standards give them:
//   $XDG_CONFIG_HOME/{$desktop-}mimeapps.list, $XDG_CONFIG_DIRS/{$desktop-}mimeapps.list,
//   $XDG_DATA_HOME/applications/mimeapps.list, $XDG_DATA_DIRS/applications/mimeapps.list,
// first [Default Applications], then [Added Associations] ($desktop from XDG_CURRENT_DESKTOP,
// lower case). Desktop entries are looked up in $XDG_DATA_HOME/applications and
// $XDG_DATA_DIRS/*/applications ("vendor-app.desktop" may also live in vendor/app.desktop).
// Files larger than 1 MiB are not read.
#pragma once

#include <string>

namespace zelvora::platform {

// The MIME type of a file by name and content ("application/octet-stream" when unknown), and
// of a file name extension such as ".html" (empty when the extension is unknown).
std::string MimeTypeOfFile(const std::string& path);
std::string MimeTypeOfExtension(const std::string& extension);

// The Exec line (key-file escapes undone, field codes kept) of the default application for a
// MIME type. verb "open" (or empty) gives the entry's own Exec; another verb the Exec of its
// [Desktop Action <verb>]. Empty when there is none.
std::string DefaultApplicationCommand(const std::string& mimeType, const std::string& verb);

// The program associated with a file: the file itself when it is an executable regular file,
// otherwise the program of its type's default application (the first word of its Exec line).
// fileName is taken relative to directory unless absolute. Returns 0 and sets program, or an
// errno value: ENOENT when the file does not exist, ENOEXEC when no program is associated.
int FindExecutable(const std::string& fileName, const std::string& directory, std::string& program);

}  // namespace zelvora::platform
