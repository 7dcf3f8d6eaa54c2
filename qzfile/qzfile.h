// The renderers' file-open library: every file a render reads or writes is opened here,
// so that a render can run from local copies of its inputs (local mode), list every file
// it reads (the log stream) and know them when it is about to write one. A shared library; the entry points carry the qz_ prefix
// so that they never replace the C library's fopen for the whole process.
#pragma once

#include <cstddef>
#include <cstdio>

#if defined(QZFILE_BUILD)
#define QZFILE_API __attribute__((visibility("default")))
#else
#define QZFILE_API
#endif

extern "C" {

// Opens path with an fopen mode of the library's table ("r", "rb", "r+t", "wb+", "at", ...;
// any other mode gives null with errno EINVAL). In local mode the path is first cut to its
// part after the last '/' or, without one, after the last '\'. The path policy of the
// platform applies (both separators, drive letters, case-insensitive retry, creating
// modes replace the old file only once the new one is written whole). A file opened with
// one of the "r" modes is written to the log stream, "%s\n" with the path used, unless
// this process created that file through qz_fopen before (its own output read back).
// A folder named for a file to read gives null with errno EISDIR. Null with errno on
// failure.
QZFILE_API FILE* qz_fopen(const char* path, const char* mode);

// Opens the regular file qz_fopen would open for reading, to look at a file about to be
// replaced: nothing is logged or counted among the files read. Null with errno for a file
// that is missing or not a regular one (a pipe or device), or a mode that is not a read.
QZFILE_API FILE* qz_fopen_probe(const char* path, const char* mode);

// Switches local mode on for the rest of the process.
QZFILE_API void qz_fopen_local(void);

// Sets the log stream (null: none) and returns it. The caller keeps ownership.
QZFILE_API FILE* qz_fopen_set_log(FILE* log);

// Flushes the log stream when one is set and clears it; 0, or EOF when the flush failed
// or a line written to the stream before was lost. The caller closes the stream.
QZFILE_API int qz_fopen_end_log(void);

// Has no effect: kept for the callers that report a path this way.
QZFILE_API void qz_CHECK_LOCAL(const char* path);

// Writes "%s\n" with path to the log stream when one is set, unless this process
// created that file through qz_fopen before.
QZFILE_API void qz_LOG_FILE(const char* path);

// The path qz_fopen opens for path: in local mode the part after its last '/' or, without
// one, after its last '\'; else path itself.
QZFILE_API const char* qz_fopen_path(const char* path);

// Non-zero when path names a file that this process opened for reading through qz_fopen
// (in local mode path is first cut as qz_fopen cuts it): the same file by device and
// inode when path exists (while the file read still has them under the name it was read
// by, or path is that name: a removed file's identity may pass to a new one), else the
// same full path. A render refuses to write such a
// file. When name is not null, the full path the file was read under goes there (size
// bytes, cut to fit).
QZFILE_API int qz_file_was_read(const char* path, char* name, size_t size);

}  // extern "C"
