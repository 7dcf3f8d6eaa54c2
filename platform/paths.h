// Where files are on a Linux machine when drawings, settings and options name them the
// Windows way: both separators, drive letters, names in any letter case, the suite root,
// the settings directory and unique temporary names. Nothing here opens a file except
// plat_fopen.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// '\' becomes '/'; a leading "X:" maps to $ORVANTA_DRIVE_X when set, else the letter is
// dropped and the rest resolves from '/'. Nothing else of the path is changed.
std::string plat_native_path(std::string_view path);

// For a native path that does not exist as written, looks for each component in its
// directory ignoring letter case (an exact match wins, then the first in byte order).
// Returns true and the path found when every component exists; false otherwise.
bool plat_find_case(const std::string& native_path, std::string* found);

// plat_native_path, then the case-insensitive match when the path does not exist as
// written; when neither exists, the native path. For opening existing files.
std::string plat_existing_path(std::string_view path);

// plat_native_path, with the directory part matched case-insensitively when it does not
// exist as written; the last component keeps the case given. For creating files.
std::string plat_creation_path(std::string_view path);

// Full path of the running program ("" when it cannot be read).
std::string plat_program_path();

// The suite root: $ORVANTA when set, else the parent of the directory holding the
// running program (<prefix>/bin/scanshade gives <prefix>).
std::string plat_suite_root();

// The settings directory: $ORVANTA_WINDIR, else $XDG_CONFIG_HOME/orvanta, else
// ~/.config/orvanta. With create, the directory (and its parents) is made when missing.
std::string plat_settings_dir(bool create);

// The process's working directory ("" when it cannot be read), and changing it; plat_chdir
// returns false when the directory cannot be entered.
std::string plat_getcwd();
bool plat_chdir(const std::string& dir);

// What a directory holds, as a file dialog lists it: every entry but "." and "..", its
// name exactly as the directory gives it (any bytes), and whether it is a directory
// (symbolic links followed; a link that leads nowhere counts as a file). False when the
// directory cannot be read; the entries come in the directory's own order.
struct PlatDirEntry {
  std::string name;
  bool directory = false;
};
bool plat_list_directory(const std::string& native_dir, std::vector<PlatDirEntry>* entries);
// Whether a native path names a directory (symbolic links followed).
bool plat_is_directory(const std::string& native_path);

// Identity of a file: its device and inode. Every name of one file (links, "./" and
// "../", another letter case that the path policy matches) gives the same identity.
struct PlatFileId {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  bool operator==(const PlatFileId&) const = default;
};
// The identity of the existing file that path names under the path policy; false when
// there is none.
bool plat_file_id(std::string_view path, PlatFileId* id);
// The identity of the file an open stream reads or writes; false when it has none.
bool plat_stream_file_id(FILE* stream, PlatFileId* id);
// What tells one state of a regular file from a later one: its identity, size and the
// times of its last change.
struct PlatFileVersion {
  PlatFileId id;
  long long size = 0;
  long long modified_ns = 0;
  long long changed_ns = 0;
  bool operator==(const PlatFileVersion&) const = default;
};
// The version of the regular file an open stream reads; false when the stream has no
// file or its file is not a regular one (a pipe, a device).
bool plat_stream_file_version(FILE* stream, PlatFileVersion* version);
// Reads the first n bytes of the file an open stream reads into block, from the file's start
// whatever the stream's position (which it leaves alone); false when the file gave fewer.
// A large file is read in slices on a few threads: the system clears every fresh page of
// the block as it is first written, which takes longer than the copy, and several
// processors share that work. Slices start on huge page boundaries, so no two threads
// fault in the same page.
bool plat_stream_read_whole(FILE* stream, unsigned char* block, size_t n);
// The absolute native path of a file that need not exist: relative paths are taken from
// the working directory and the existing directory part is resolved (links, "." and "..",
// letter case); the last component stays as given.
std::string plat_full_path(std::string_view path);

// Directory for temporary files: $TEMP, then $TMPDIR, then /tmp.
std::string plat_temp_dir();

// Makes a native path a directory of this user's own: made with mode 0700 when missing
// (its parent must exist); one that exists must be a directory itself (not a symbolic
// link) owned by this user, and is closed to others (0700) when they could enter it.
// False when it cannot be had so.
bool plat_private_dir(const std::string& native_path);
// The directory of this user under the temporary directory, <temp dir>/<name>-<uid>,
// private as plat_private_dir makes it; "" when it cannot be had.
std::string plat_user_temp_dir(std::string_view name);

// A name in the temporary directory that no other process and no earlier call of this
// process uses: <dir>/<prefix><pid>_<counter><ext>. The file is not created.
std::string plat_temp_name(std::string_view prefix, std::string_view ext);
// Creates an empty file of this user's alone (mode 0600) under a name no other file has,
// <temp dir>/<prefix><six characters><ext> (mkstemps), and returns the name; "" when it
// cannot be made.
std::string plat_create_temp_file(std::string_view prefix, std::string_view ext);

// Removes a file; false when it cannot be removed (it may not exist).
bool plat_remove_file(const std::string& path);
// Removes a directory that holds nothing; false when it cannot be removed (it holds
// something, is no directory, or does not exist).
bool plat_remove_empty_dir(const std::string& path);

// A '/'-separated path written plainly, as text alone: empty and "." components go, ".."
// takes away the component before it (never past the root; a relative path keeps the
// ".." it begins with), the rest joined by '/', with a leading '/' when the path has one.
// A rooted path that comes to nothing is "/", a relative one "".
std::string plat_lexical_path(std::string_view path);

// Whether a native path names something that exists, or a file this process may read.
bool plat_path_exists(const std::string& native_path);
bool plat_path_readable(const std::string& native_path);
// Whether this process may write a native path that exists.
bool plat_path_writable(const std::string& native_path);
// The kind of what a native path names: 0 and the kind, or the system's error number
// when its status cannot be read (ENOENT when it does not exist).
enum class PlatPathKind { other, regular, directory };
int plat_path_kind(const std::string& native_path, PlatPathKind* kind);
// Whether a native path names a regular file: not a folder, pipe or device, which an open
// for reading may block on or read nothing from.
inline bool plat_is_regular_file(const std::string& native_path) {
  PlatPathKind kind;
  return plat_path_kind(native_path, &kind) == 0 && kind == PlatPathKind::regular;
}

// The canonical path of an existing native path (links, "." and ".." resolved); the path
// itself when it cannot be resolved.
std::string plat_real_path(const std::string& native_path);

// Renames a file, replacing what the new name names; false when that fails.
bool plat_rename(const std::string& from, const std::string& to);

// fopen under the path policy. Read modes ("r", "rb", "r+b", ...) open an existing file,
// retrying with a case-insensitive match. Modes that create or truncate ("w", "wb",
// "w+b", ...) on a regular file or a missing one write a temporary file beside the
// target, which fclose renames over it once everything was written; after a failed
// write fclose removes the temporary file, keeps the old one and returns EOF.
// Append modes work in place. An empty path gives null with errno ENOENT in every mode.
// Returns null with errno set on failure.
FILE* plat_fopen(const char* path, const char* mode);
// Opens an existing regular file for reading ("rb") under the path policy without waiting
// on anything that is no file: a folder gives null with errno EISDIR, a pipe, a device or
// a socket null with ENXIO (opening a pipe would wait for a writer, reading a device for
// input). Other failures as plat_fopen's.
FILE* plat_fopen_regular(const char* path);
// Opens a file to be written whole, as plat_fopen(path, "wb") does for a regular file or a
// missing one (written beside it, renamed over it by fclose), but refuses anything else
// instead of writing it in place: a folder gives null with errno EISDIR, a pipe, a device
// or a socket null with ENXIO (a pipe would wait for a reader, a device take the bytes).
FILE* plat_fopen_replacing(const char* path);

// Writes many files into one folder, each as plat_fopen_replacing writes it (beside its
// name, renamed over it by fclose), at a cost that does not grow with the folder: its
// names are read once, at the first open, for the letter-case match (a name that differs
// only by case from one there writes that file), and kept with the files opened since;
// files others make in the folder meanwhile are not seen. fclose does not force a file
// to disk: sync() does it for every file written since the last sync (each file's own
// sync for a few, one of the file system for many).
class PlatFolderWriter {
 public:
  explicit PlatFolderWriter(const std::string& folder);
  // A file name without separators; null with errno set on failure.
  FILE* open(const std::string& name);
  // Forces the files closed so far to disk; false with errno set when that failed.
  bool sync();

 private:
  void note(const std::string& name);

  std::string folder_;
  bool listed_ = false;
  std::unordered_set<std::string> names_;
  std::unordered_map<std::string, std::string> variants_;  // upper-cased name -> entry
  std::vector<std::string> written_;  // the files opened since the last sync
};

// Closes a stream from plat_fopen without letting it replace its target: a file that
// was being written beside its target is removed and the target stays as it was. Any
// other stream is simply closed. Returns fclose's result.
int plat_fdiscard(FILE* stream);
