// PBM, PGM and PPM for rqxcat: the header is checked field by field and the image size is
// bounded by the file's size before anything is allocated for it, so a damaged or hostile
// file gives a message, never a crash or a huge allocation. Writes raw (P4, P5, P6) files
// with maxval 255, or 65535 for 16-bit samples.
#include "pnm.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/paths.h"

namespace {

// The largest int. header_number adds digits up in 64 bits and tests against this after each one,
// so the running value cannot overflow and the final cast to int loses nothing.
constexpr int kMaxHeaderNumber = 0x7FFFFFFF;
constexpr int kMaxByteSample = 255;     // larger maxvals take two bytes a raw sample
constexpr int kMaxWideSample = 65535;

bool is_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Folds only the letters of name, so the suffix must be passed in lower case: "A.PGM" matches
// ".pgm".
bool ends_with_ci(const std::string& name, const char* suffix) {
  size_t n = std::strlen(suffix);
  if (name.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char a = static_cast<unsigned char>(name[name.size() - n + i]);
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a - 'A' + 'a');
    if (a != static_cast<unsigned char>(suffix[i])) return false;
  }
  return true;
}

// Words of a bilevel line: pixel i at bit 15 - i % 16 of word i / 16.
size_t bilevel_words(int width) { return (static_cast<size_t>(width) + 15) / 16; }

// Clears the bits past the last pixel of a bilevel line.
void clear_bilevel_padding(uint16_t* words, int width) {
  // At width 20, rest is 4 and the mask becomes 0xF000, which keeps the four leftmost pixels of
  // the second word. A width that is a multiple of 16 has no padding and its last word must stay
  // untouched.
  int rest = width % 16;
  if (rest != 0) words[bilevel_words(width) - 1] &= static_cast<uint16_t>(0xFFFFu << (16 - rest));
}

}  // namespace

int pnm_data_type_for_name(const std::string& name) {
  if (ends_with_ci(name, ".pbm")) return 1;
  if (ends_with_ci(name, ".pgm")) return 2;
  if (ends_with_ci(name, ".ppm")) return 28;
  return 0;
}

// Bilevel lines are rounded up to whole 16-bit words: width 20 gives 4 bytes here, while a raw P4
// row of that width takes 3. Code that moves between the two must keep both sizes apart.
size_t pnm_line_bytes(int data_type, int width, int bits) {
  if (data_type == 1) return bilevel_words(width) * 2;
  size_t sample = data_type == 3 || bits > 8 ? 2 : 1;
  return static_cast<size_t>(width) * (data_type == 28 ? 3 : 1) * sample;
}

// ---- Reading ----------------------------------------------------------------------------

void PnmReader::skip_space_and_comments() {
  // A comment is skipped up to its line end, which the next turn takes as white space. A comment
  // may also run to the end of the data, so callers must test pos_ again before they read a byte.
  while (pos_ < data_.size()) {
    unsigned char c = data_[pos_];
    if (is_space(c)) {
      ++pos_;
    } else if (c == '#') {
      while (pos_ < data_.size() && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
    } else {
      break;
    }
  }
}

// Reads a file into memory; a pipe or a character device is read to its end as well.
static bool read_whole_file(const std::string& path, std::vector<unsigned char>* data,
                            std::string* error) {
  FILE* f = plat_fopen(path.c_str(), "rb");
  if (!f) {
    *error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  unsigned char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data->insert(data->end(), chunk, chunk + n);
  bool failed = std::ferror(f) != 0;
  // Kept before fclose, which may change errno.
  int saved_errno = errno;
  std::fclose(f);
  if (failed) {
    *error = std::string("read error: ") + std::strerror(saved_errno);
    return false;
  }
  return true;
}

// Loads the whole file, then sets the fields read_line works from: type, size, maxval, the scaling
// table, and pos_ at the pixel data. It must succeed before the first read_line.
bool PnmReader::open(const std::string& path, std::string* error) {
  if (!read_whole_file(path, &data_, error)) return false;
  if (data_.size() < 2 || data_[0] != 'P' || data_[1] < '1' || data_[1] > '6') {
    *error = "not a PBM, PGM or PPM file";
    return false;
  }
  magic_ = static_cast<char>(data_[1]);
  pos_ = 2;
  bool bilevel = magic_ == '1' || magic_ == '4';
  bool raw = magic_ >= '4';

  // Header fields: decimal numbers separated by white space and comments.
  auto header_number = [&](const char* field, int* value) {
    skip_space_and_comments();
    if (pos_ >= data_.size()) {
      *error = std::string("header ends before its ") + field;
      return false;
    }
    if (!is_digit(data_[pos_])) {
      *error = std::string("bad ") + field + " in header";
      return false;
    }
    int64_t v = 0;
    while (pos_ < data_.size() && is_digit(data_[pos_])) {
      v = v * 10 + (data_[pos_] - '0');
      if (v > kMaxHeaderNumber) {
        *error = std::string(field) + " in header is too large";
        return false;
      }
      ++pos_;
    }
    // A number must end at white space, a comment or the end of the data, so "12x" is refused
    // rather than read as 12.
    if (pos_ < data_.size() && !is_space(data_[pos_]) && data_[pos_] != '#') {
      *error = std::string("bad ") + field + " in header";
      return false;
    }
    *value = static_cast<int>(v);
    return true;
  };

  if (!header_number("width", &width_) || !header_number("height", &height_)) return false;
  // A minus sign is no digit and has failed already, so zero is the only value left to refuse
  // here.
  if (width_ == 0 || height_ == 0) {
    *error = "width and height must be at least 1";
    return false;
  }
  // Bilevel files have no maxval field. The value 1 keeps them out of the two-byte paths.
  maxval_ = 1;
  if (!bilevel) {
    if (!header_number("maxval", &maxval_)) return false;
    if (maxval_ < 1 || maxval_ > kMaxWideSample) {
      *error = "maxval " + std::to_string(maxval_) + " is not in 1..65535";
      return false;
    }
  }
  // Raw pixel data start after exactly one white-space character.
  if (raw) {
    if (pos_ >= data_.size()) {
      *error = "file ends after its header";
      return false;
    }
    if (!is_space(data_[pos_])) {
      *error = "no white space between header and pixel data";
      return false;
    }
    // Just one character is passed over, since the first pixel byte may itself have the value of a
    // space or a line end.
    ++pos_;
  }

  bool colour = magic_ == '3' || magic_ == '6';
  // Colour is 28 at either sample size, and bits() tells the two apart; grey has a type for each
  // size.
  data_type_ = bilevel ? 1 : colour ? 28 : maxval_ > kMaxByteSample ? 3 : 2;
  // Every sample needs at least one byte of the file, a raw one of a maxval above 255 two
  // (a raw bilevel line (width + 7) / 8): width and height are each below 2^31, so the
  // products stay within 64 bits.
  uint64_t samples_per_line = static_cast<uint64_t>(width_) * (colour ? 3 : 1);
  uint64_t bytes_per_line = magic_ == '4'                              ? (static_cast<uint64_t>(width_) + 7) / 8
                            : raw && maxval_ > kMaxByteSample ? samples_per_line * 2
                                                                       : samples_per_line;
  uint64_t needed = bytes_per_line * static_cast<uint64_t>(height_);
  // pos_ never passes the end of the data, so the subtraction cannot wrap. For the ASCII forms
  // this is only a lower bound, as separators are not counted, so read_line still checks for an
  // early end.
  if (needed > data_.size() - pos_) {
    *error = "pixel data of " + std::to_string(width_) + " x " + std::to_string(height_) +
             (raw ? " need " : " need at least ") + std::to_string(needed) + " bytes, the file has " +
             std::to_string(data_.size() - pos_) + " after its header";
    return false;
  }

  // Adding half of maxval rounds to the nearest: with maxval 100, sample 50 gives (12750 + 50) /
  // 100 = 128. Entries above maxval are filled but not used, because read_line refuses such
  // samples first.
  for (int v = 0; v < 256; ++v)
    scale_[v] = static_cast<unsigned char>(v > maxval_ ? 255 : (v * 255 + maxval_ / 2) / maxval_);
  line_ = 0;
  return true;
}

uint16_t PnmReader::wide(int value) const {
  // The product can reach 65535 * 65535, more than an int holds, hence 64 bits. With maxval 1023,
  // sample 512 becomes 32800.
  return static_cast<uint16_t>((static_cast<int64_t>(value) * kMaxWideSample + maxval_ / 2) / maxval_);
}

bool PnmReader::read_ascii_value(int* value, std::string* error) {
  skip_space_and_comments();
  if (pos_ >= data_.size()) {
    *error = "pixel data end early";
    return false;
  }
  if (!is_digit(data_[pos_])) {
    *error = "bad character in pixel data";
    return false;
  }
  int v = 0;
  while (pos_ < data_.size() && is_digit(data_[pos_])) {
    // v is at most maxval_, so at most 65535, before each step; the multiplication cannot overflow
    // however many digits follow.
    v = v * 10 + (data_[pos_] - '0');
    if (v > maxval_) {
      *error = "sample above maxval " + std::to_string(maxval_);
      return false;
    }
    ++pos_;
  }
  *value = v;
  return true;
}

bool PnmReader::read_line(unsigned char* out, std::string* error) {
  if (line_ >= height_) {
    *error = "read past the last line";
    return false;
  }
  // n is the line's size in the library's layout. For P5 and P6 it is also the size in the file;
  // for P4 it is not, so that case counts its own row.
  size_t n = pnm_line_bytes(data_type_, width_, bits());
  bool two_bytes = maxval_ > kMaxByteSample;
  size_t samples = two_bytes ? n / 2 : n;
  uint16_t* out16 = reinterpret_cast<uint16_t*>(out);
  switch (magic_) {
    case '4': {
      size_t row = (static_cast<size_t>(width_) + 7) / 8;
      if (data_.size() - pos_ < row) {
        *error = "pixel data end early";
        return false;
      }
      const unsigned char* src = data_.data() + pos_;
      std::vector<uint16_t> words(bilevel_words(width_));
      for (size_t k = 0; k < words.size(); ++k) {
        unsigned hi = src[2 * k];
        // A row with an odd number of bytes has no low byte for its last word. At width 20 the row
        // has 3 bytes, and word 1 is made from byte 2 and a zero.
        unsigned lo = 2 * k + 1 < row ? src[2 * k + 1] : 0;
        words[k] = static_cast<uint16_t>(hi << 8 | lo);
      }
      // The file may hold anything in the unused bits; clearing them makes equal images give equal
      // lines.
      clear_bilevel_padding(words.data(), width_);
      std::memcpy(out, words.data(), n);
      pos_ += row;
      break;
    }
    case '5':
    case '6': {
      // Two-byte samples are stored most significant byte first.
      if (data_.size() - pos_ < n) {
        *error = "pixel data end early";
        return false;
      }
      const unsigned char* src = data_.data() + pos_;
      for (size_t i = 0; i < samples; ++i) {
        int v = two_bytes ? src[2 * i] << 8 | src[2 * i + 1] : src[i];
        if (v > maxval_) {
          *error = "sample above maxval " + std::to_string(maxval_);
          return false;
        }
        if (two_bytes) out16[i] = wide(v);
        else out[i] = scale_[v];
      }
      pos_ += n;
      break;
    }
    case '1': {
      std::vector<uint16_t> words(bilevel_words(width_), 0);
      // P1 pixels need no space between them, so "0110" is four pixels. They are therefore taken
      // one character at a time and not through read_ascii_value, which would read one number.
      for (int x = 0; x < width_; ++x) {
        skip_space_and_comments();
        if (pos_ >= data_.size()) {
          *error = "pixel data end early";
          return false;
        }
        unsigned char c = data_[pos_++];
        if (c != '0' && c != '1') {
          *error = "bad character in pixel data";
          return false;
        }
        // Pixel 17 goes to word 1 as 0x8000 >> 1 = 0x4000.
        if (c == '1') words[x / 16] |= static_cast<uint16_t>(0x8000u >> (x % 16));
      }
      std::memcpy(out, words.data(), n);
      break;
    }
    default: {  // '2', '3'
      for (size_t i = 0; i < samples; ++i) {
        int v;
        if (!read_ascii_value(&v, error)) return false;
        if (two_bytes) out16[i] = wide(v);
        else out[i] = scale_[v];
      }
      break;
    }
  }
  // Reached only when the whole line was good; a failed call leaves the line count as it was.
  ++line_;
  return true;
}

// ---- Writing ----------------------------------------------------------------------------

void PnmWriter::begin(int width, int height, int data_type, bool sixteen) {
  // Height goes into the header only and is not kept, so the caller must supply exactly that many
  // lines.
  width_ = width;
  data_type_ = data_type;
  sixteen_ = sixteen && data_type != 1;
  char header[64];
  const char* magic = data_type == 1 ? "P4" : data_type == 28 ? "P6" : "P5";
  if (data_type == 1)
    std::snprintf(header, sizeof header, "%s\n%d %d\n", magic, width, height);
  else
    std::snprintf(header, sizeof header, "%s\n%d %d\n%d\n", magic, width, height,
                  sixteen_ ? kMaxWideSample : kMaxByteSample);
  // Assigning drops whatever was collected before, so begin must come ahead of the first
  // write_line and also starts a new image in a used writer.
  out_ = header;
}

void PnmWriter::write_line(const unsigned char* line) {
  if (sixteen_) {
    // Machine-order samples, written most significant byte first.
    size_t samples = static_cast<size_t>(width_) * (data_type_ == 28 ? 3 : 1);
    // The line is read as 16-bit words, so it must be 2-byte aligned.
    const uint16_t* wide = reinterpret_cast<const uint16_t*>(line);
    for (size_t i = 0; i < samples; ++i) {
      out_.push_back(static_cast<char>(wide[i] >> 8));
      out_.push_back(static_cast<char>(wide[i] & 0xFF));
    }
    return;
  }
  if (data_type_ != 1) {
    // At 8 bits the library's layout and the file's are the same, so the bytes go out unchanged.
    out_.append(reinterpret_cast<const char*>(line), pnm_line_bytes(data_type_, width_));
    return;
  }
  std::vector<uint16_t> words(bilevel_words(width_));
  // Works on a copy, because the caller's line is const and its padding bits have to be cleared.
  std::memcpy(words.data(), line, words.size() * 2);
  clear_bilevel_padding(words.data(), width_);
  size_t row = (static_cast<size_t>(width_) + 7) / 8;
  for (size_t j = 0; j < row; ++j) {
    // The high half of each word goes first. At width 20 three bytes are written: both halves of
    // word 0 and the high half of word 1, whose low half is padding.
    uint16_t w = words[j / 2];
    out_.push_back(static_cast<char>(j % 2 == 0 ? w >> 8 : w & 0xFF));
  }
}

bool PnmWriter::finish(const std::string& path, std::string* error) {
  FILE* f = plat_fopen(path.c_str(), "wb");
  if (!f) {
    *error = std::string("cannot create: ") + std::strerror(errno);
    return false;
  }
  bool written = std::fwrite(out_.data(), 1, out_.size(), f) == out_.size();
  // Holds the reason of a failed fwrite, which fclose could overwrite; when the write went well,
  // the message takes errno from fclose instead.
  int saved_errno = errno;
  // fclose keeps the old file and removes the new one when a write failed.
  if (std::fclose(f) != 0 || !written) {
    *error = std::string("write failed: ") + std::strerror(written ? errno : saved_errno);
    return false;
  }
  return true;
}
