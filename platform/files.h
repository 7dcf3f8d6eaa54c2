// File handles and mapped views as the Windows-shaped code of the suite uses them, over
// POSIX file descriptors and mmap. Paths go through the path policy of paths.h.
// Sharing modes are accepted and not enforced.
#pragma once

#include <cstdint>
#include <string>

struct PlatFile;                 // an open file: descriptor, ownership, pending replacement
typedef PlatFile* HANDLE;        // null is the invalid handle

// Access rights (combine).
constexpr uint32_t GENERIC_READ = 1u;
constexpr uint32_t GENERIC_WRITE = 2u;
// Sharing modes (accepted for the callers' sake; POSIX files are always shared).
constexpr uint32_t FILE_SHARE_READ = 1u;
constexpr uint32_t FILE_SHARE_WRITE = 2u;
// Dispositions.
constexpr uint32_t CREATE_NEW = 1u;        // fails when the file exists
constexpr uint32_t CREATE_ALWAYS = 2u;     // creates or truncates (replaced on close, see below)
constexpr uint32_t OPEN_EXISTING = 3u;     // fails when the file is missing
constexpr uint32_t OPEN_ALWAYS = 4u;       // opens, or creates when missing
constexpr uint32_t TRUNCATE_EXISTING = 5u; // truncates an existing file in place
// Flags.
constexpr uint32_t FILE_FLAG_SEQUENTIAL_SCAN = 1u;
constexpr uint32_t FILE_FLAG_WRITE_THROUGH = 2u;

// Opens or creates a file. OPEN_EXISTING and OPEN_ALWAYS retry a missing name with a
// case-insensitive match. CREATE_ALWAYS on a regular or missing file writes a temporary
// file beside the target that CloseHandle renames over it, unless a write failed (then
// the old file stays). Returns null on failure (plat_last_error tells why).
HANDLE CreateFileA(const char* name, uint32_t access, uint32_t share, uint32_t disposition,
                   uint32_t flags);
// Reads up to n bytes; *done receives the bytes read (0 at the end). False on error.
bool ReadFile(HANDLE h, void* buffer, uint32_t n, uint32_t* done);
// Writes n bytes; *done receives the bytes written. False when not all were written.
bool WriteFile(HANDLE h, const void* buffer, uint32_t n, uint32_t* done);

constexpr int FILE_BEGIN = 0;
constexpr int FILE_CURRENT = 1;
constexpr int FILE_END = 2;
// Moves the file position; returns the new position, or -1 on failure.
int64_t SetFilePointer(HANDLE h, int64_t offset, int origin);
// Size of the file in bytes, or -1.
int64_t GetFileSize(HANDLE h);
bool FlushFileBuffers(HANDLE h);
// Closes a handle (standard handles stay open). False when closing or a pending
// replacement failed.
bool CloseHandle(HANDLE h);

constexpr int STD_INPUT_HANDLE = 0;
constexpr int STD_OUTPUT_HANDLE = 1;
constexpr int STD_ERROR_HANDLE = 2;
// The process's standard handles; the same value on every call; never closed.
HANDLE GetStdHandle(int which);

// Removes every temporary file that is being written beside its target (plat_fopen "w"
// modes, CreateFileA CREATE_ALWAYS) and was neither put in place nor discarded yet, so a
// process that is killed or ends in the middle of a write leaves its targets as they were
// and nothing beside them; also every file a PlatTempFile holds. Safe in a signal
// handler: fixed buffers, unlink only. The streams and handles stay open; closing them
// afterwards reports a failure.
void plat_remove_temporaries();

// A file this process made for its own use under a name of its own (a temporary
// drawing, say), held until it is no longer needed: the holder removes the file when it
// is reset or goes (a static holder at process exit), and plat_remove_temporaries
// removes it too when the process is killed. A holder moved from holds nothing. Holding
// a name does not create the file.
class PlatTempFile {
 public:
  PlatTempFile() = default;
  explicit PlatTempFile(std::string path);
  ~PlatTempFile();
  PlatTempFile(PlatTempFile&& other) noexcept;
  PlatTempFile& operator=(PlatTempFile&& other) noexcept;
  PlatTempFile(const PlatTempFile&) = delete;
  PlatTempFile& operator=(const PlatTempFile&) = delete;

  const std::string& path() const { return path_; }
  // Removes the file (when there is one) and holds nothing.
  void reset();
  // Holds nothing and leaves the file where it is: it has become a result to keep.
  void keep();

 private:
  std::string path_;
  int slot_ = -1;  // its slot among the names plat_remove_temporaries removes; -1 none
};

// errno of the last failed call of this thread in this header.
int plat_last_error();

// Mapped views.
struct PlatMapping;
typedef PlatMapping* HMAPPING;
constexpr uint32_t PAGE_READONLY = 1u;
constexpr uint32_t PAGE_READWRITE = 2u;
constexpr uint32_t FILE_MAP_READ = 1u;
constexpr uint32_t FILE_MAP_WRITE = 2u;
// A mapping object for the whole file as it is now (size taken now). Null on failure,
// also for an empty file or one that cannot be mapped (pipes, terminals).
HMAPPING CreateFileMapping(HANDLE h, uint32_t protect);
int64_t plat_mapping_size(HMAPPING m);
// Maps length bytes from offset (a multiple of the page size); offset + length must not
// pass the mapping's size. Null on failure.
void* MapViewOfFile(HMAPPING m, uint32_t access, int64_t offset, uint64_t length);
bool UnmapViewOfFile(const void* view);
bool CloseMapping(HMAPPING m);
