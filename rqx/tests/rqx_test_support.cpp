// Shared helpers of the raster file library tests (see rqx_test_support.h), and the test
// environment: the library's modules registered once, debugging off and the environment
// variables that steer opens removed, so that every test starts from the same state.

#include "rqx_test_support.h"

#include "platform/byteorder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace rqxtest {

namespace {

// GoogleTest runs SetUp once, before the first test of the program. It puts the process into the
// state that the tests rely on and that guards such as DebugLevel and EnvVar return to.
class RqxEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    // The variables go before the first library call, so that no call made here can see them.
    unsetenv("RQX_DEBUG");
    unsetenv("RQX_STANDARD");
    int zero = 0;
    rqx_set_env(RQX_ENV_DEBUG, &zero);
    RQX_all_register();
  }
};

// Initialising this constant registers the environment before main runs. GoogleTest owns the
// object and deletes it; the pointer is kept only to have something to initialise.
[[maybe_unused]] testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new RqxEnvironment);

std::string scratch_root() {
  const char* t = getenv("TEMP");
  // An empty variable counts as unset, so the search goes on from TEMP to TMPDIR to /tmp.
  if (!t || !*t) t = getenv("TMPDIR");
  if (!t || !*t) t = "/tmp";
  return t;
}

}  // namespace

// ---- Scratch files ------------------------------------------------------------------------

TempDir::TempDir() {
  std::string pattern = scratch_root() + "/rqx_tests_XXXXXX";
  // mkdtemp replaces the six X characters in place, so it needs a writable copy that ends in a
  // zero byte.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    ADD_FAILURE() << "cannot create a scratch folder under " << scratch_root();
  }
  dir_ = buf.data();
}

TempDir::~TempDir() {
  // The error_code form does not report a failed removal by exception, which must not leave a
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::vector<std::string> TempDir::entries() const {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir_, ec)) {
    names.push_back(e.path().filename().string());
  }
  // Directory order is unspecified; sorting lets tests compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

void write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // ASSERT leaves only this function. A caller that must stop as well has to check for the failure
  // itself.
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::vector<unsigned char> read_file(const std::string& path) {
  // In one read where the size is known: the test programs are compiled without
  // optimisation, where a byte-at-a-time copy of a large reference image takes seconds.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  // The file was opened at its end, so the position is its size. It is -1 if the open failed or
  // the stream cannot report a position.
  std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
  if (size < 0) {
    // The error state has to be cleared before the stream can be read again. A file that could not
    // be opened ends up as an empty vector, not as a test failure.
    in.clear();
    in.seekg(0);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<unsigned char> bytes(static_cast<size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  // Keeps just the bytes that arrived, in case the file became shorter after its size was taken.
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

std::vector<unsigned char> random_bytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<unsigned char> v(n);
  // Takes the top 8 of the generator's 32 bits. The mt19937 sequence is fixed by the C++ standard,
  // so a seed gives the same bytes everywhere.
  for (auto& b : v) b = static_cast<unsigned char>(gen() >> 24);
  return v;
}

// The length is passed in so that text with zero bytes inside is copied whole.
std::vector<unsigned char> bytes_of(const char* text, size_t n) {
  return std::vector<unsigned char>(text, text + n);
}

// ---- Independent tools ---------------------------------------------------------------------

bool have_tool(const char* name) {
  std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

std::string tool_output(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // This is the raw wait status, not the exit code: on Linux a command that exits with 1 gives
  // 256. Zero still means success. If popen fails, the caller's status is left as it was.
  int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

// ---- Process-wide settings -------------------------------------------------------------------

int32_t last_status() {
  // A recognisable starting value, returned if the library does not fill it in.
  int32_t v = -12345;
  rqx_get_env(RQX_ENV_LAST_STATUS, &v);
  return v;
}

// Opens for reading only to learn the outcome: 0 if the file opens, otherwise the status the
// failed open left behind.
int32_t open_status(const std::string& name) {
  GFILE* f = rqx_open_r(name.c_str());
  if (!f) return last_status();
  rqx_close(f);
  return 0;
}

DebugLevel::DebugLevel(int level) {
  saved_ = 0;
  // The old level is read before the new one is set, so nested guards unwind correctly.
  rqx_get_env(RQX_ENV_DEBUG, &saved_);
  rqx_set_env(RQX_ENV_DEBUG, &level);
}

DebugLevel::~DebugLevel() { rqx_set_env(RQX_ENV_DEBUG, &saved_); }

EnvVar::EnvVar(const char* name, const char* value) : name_(name) {
  const char* old = getenv(name);
  // Remembers whether the variable existed, since an empty value and no value must be restored
  // differently. The value is copied because the pointer from getenv may not survive the setenv
  // below.
  had_ = old != nullptr;
  if (had_) old_ = old;
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

EnvVar::~EnvVar() {
  if (had_) {
    setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

NoReaders::NoReaders() {
  // Probe rows count from 1 to RQX_PROBE_ROWS inclusive. Each gets a guard holding an empty
  // reader.
  for (int row = 1; row <= RQX_PROBE_ROWS; ++row) {
    guards_.push_back(new ReaderGuard(row, RQX_READER{nullptr, nullptr}));
  }
}

NoReaders::~NoReaders() {
  // Deleted newest first, the reverse of their creation, as nested guards would be.
  for (auto it = guards_.rbegin(); it != guards_.rend(); ++it) delete *it;
}

// ---- Hand-built records -------------------------------------------------------------------------

Record::Record() : f_(RQX_new_record()) {
  if (!f_) ADD_FAILURE() << "RQX_new_record returned null";
}

Record::~Record() {
  if (f_) RQX_free_record(f_);
}

MemFile::MemFile(size_t capacity, bool register_key) : data(capacity, 0) {
  // The descriptor points into the vector, so resizing data while the descriptor is in use would
  // leave it with a stale pointer.
  desc.data = data.data();
  desc.capacity = capacity;
  if (register_key) key = rqx_inmem_register(&desc);
}

MemFile::MemFile(const std::vector<unsigned char>& contents) : data(contents) {
  desc.data = data.data();
  desc.capacity = data.size();
  key = rqx_inmem_register(&desc);
}

MemFile::~MemFile() {
  // Unregistered here, while data still exists; the members are destroyed only after this body. No
  // key means that nothing was registered.
  if (key) rqx_inmem_unregister(key);
}

void bind_inmem(GFILE* f, RQX_INMEM* desc) {
  RQX_setup_inmem_funcs(f);
  // The descriptor takes the place of the file handle. The caller still owns it and must keep it
  // alive while the record uses it.
  f->file = desc;
  f->flags |= RQX_F_INMEM;
}

// ---- Stand-in write format -------------------------------------------------------------------------

WriterLog g_writers;

void reset_writer_log() { g_writers = WriterLog(); }

// Writes one byte per pixel from the first plane through the record's own fwrite slot. Success
// returns the width and failure 0, the reverse of slots where 0 means success.
int spy_putline(GFILE* f, int /*count*/, void** planes) {
  if (!planes || !planes[0]) return 0;
  size_t n = f->fwrite(planes[0], 1, static_cast<size_t>(f->width), f->file);
  if (n != static_cast<size_t>(f->width)) {
    f->status = RQX_WRITE_FAILED;
    return 0;
  }
  return f->width;
}

namespace {

template <int Std>
void spy_freespecs(GFILE*) {
  ++g_writers.freespecs[Std];
}

int spy_wrthdr(GFILE* f) {
  ++g_writers.header_writes;
  std::vector<unsigned char> header(static_cast<size_t>(g_writers.header_bytes), 'H');
  // With header_bytes at 0 nothing is written, but the header still counts as written.
  if (!header.empty() && f->fwrite(header.data(), 1, header.size(), f->file) != header.size()) {
    f->status = RQX_WRITE_FAILED;
    return 1;
  }
  f->flags |= RQX_F_HEADER_WRITTEN;
  return 0;
}

int spy_getformat(GFILE*) { return g_writers.format_type; }
void spy_close(GFILE*) {}
int spy_setstat(GFILE*, GSTAT*) {
  ++g_writers.setstat_calls;
  return 0;
}

template <int Std>
int spy_write_open(GFILE* f) {
  // Logged before the failure check, so refused attempts appear too, in the order in which the
  // library tried them.
  g_writers.calls.push_back(Std);
  g_writers.standard_seen.push_back(f->standard);
  // Fails before anything is allocated or installed, leaving the record's slots as they were.
  if (g_writers.fail) return 1;
  f->specs = malloc(32);
  f->freespecs = spy_freespecs<Std>;
  f->close = spy_close;
  f->wrthdr = spy_wrthdr;
  f->getformat = spy_getformat;
  f->setstat = spy_setstat;
  if (Std == 0) f->putline = spy_putline;  // only the first stand-in writes lines
  return 0;
}

}  // namespace

// Ordinary functions around the template, which is local to this source file, so that tests
// elsewhere can name them.
int spy_write_open_0(GFILE* f) { return spy_write_open<0>(f); }
int spy_write_open_1(GFILE* f) { return spy_write_open<1>(f); }
int spy_write_open_2(GFILE* f) { return spy_write_open<2>(f); }


int32_t set_int(GFILE* f, int id, int32_t v) { return rqx_set_hdr_data(f, id, &v); }

int32_t get_int(GFILE* f, int id) {
  // A failed query shows up as -12345, because its return value is dropped.
  int32_t v = -12345;
  rqx_get_hdr_data(f, id, &v);
  return v;
}

std::vector<unsigned char> le_words(std::initializer_list<uint16_t> w) {
  std::vector<unsigned char> out;
  // Low byte first whatever the host order: 0x0908 becomes 08 09.
  for (uint16_t v : w) out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
  return out;
}

std::vector<unsigned char> calv_file(int type, int width, int height, bool records,
                                     const std::vector<unsigned char>& data) {
  // A zero-filled header of 1024 bytes with only the fields below set; the data follows directly
  // after it.
  std::vector<unsigned char> f(1024, 0);
  plat_put_le16(f.data(), 0x0908);
  plat_put_le16(f.data() + 2, 510);
  plat_put_le16(f.data() + 4, uint16_t(type));
  plat_put_le32(f.data() + 184, uint32_t(width));
  plat_put_le32(f.data() + 188, uint32_t(height));
  f[194] = 4;
  f[195] = records ? 1 : 0;
  f[511] = 3;
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

std::vector<unsigned char> calv_record(int line, int first, const std::vector<unsigned char>& data) {
  // The second word counts 16-bit words: the data rounded up, plus 2 for the line and first
  // fields. Five data bytes give 3 + 2 = 5.
  std::vector<unsigned char> r =
      le_words({0x5900, uint16_t((data.size() + 1) / 2 + 2), uint16_t(line), uint16_t(first)});
  r.insert(r.end(), data.begin(), data.end());
  // Pads odd data to a whole word, to agree with the rounded count above.
  if (data.size() % 2) r.push_back(0);
  return r;
}

GFILE* create_image(const std::string& path, int standard, int width, int height, int type,
                    bool type_taken) {
  GFILE* f = rqx_open_w(path.c_str());
  EXPECT_NE(f, nullptr) << path;
  // ASSERT cannot be used in a function that returns a value, so the null case is left by hand.
  if (!f) return nullptr;
  EXPECT_EQ(set_int(f, RQX_HDR_STANDARD, standard), 0);
  set_int(f, RQX_HDR_WIDTH, width);
  set_int(f, RQX_HDR_HEIGHT, height);
  // A negative type keeps the library's default. With type_taken false the answer is not checked,
  // so a test can offer a type that may be refused. The file is returned open and the caller
  // closes it.
  if (type >= 0) {
    int32_t r = set_int(f, RQX_HDR_DATA_TYPE, type);
    if (type_taken) EXPECT_EQ(r, 0) << "data type " << type;
  }
  return f;
}

std::vector<unsigned char> cat_bytes(std::initializer_list<std::vector<unsigned char>> parts) {
  std::vector<unsigned char> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace rqxtest
