// JFIF files: grey and colour images written and read back, the written file's quality
// and components, files made by libjpeg itself (baseline and progressive) read as libjpeg
// decodes them, the whole image decoded once, refusals (four-band and bilevel data,
// write-modify, the colour table), damaged and oversized headers refused before anything
// is allocated, endless scans, and codec messages only when debugging.
#include <csetjmp>
#include <string>
#include <vector>

#include "rqx/JFIF/jfif.h"
#include "rqx_test_support.h"

namespace {

using namespace rqxtest;
using Bytes = std::vector<unsigned char>;

// ---- libjpeg itself, as cjpeg and djpeg call it --------------------------------------------

struct Escape {
  jpeg_error_mgr err;
  jmp_buf back;
};
[[noreturn]] void escape(j_common_ptr c) { std::longjmp(reinterpret_cast<Escape*>(c->err)->back, 1); }
void quiet(j_common_ptr, int) {}

// Samples of a small picture: smooth ramps with a sharp square, interleaved.
Bytes picture(int w, int h, int components) {
  Bytes p(size_t(w) * size_t(h) * size_t(components));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < components; ++c) {
        bool square = x > w / 3 && x < w / 2 && y > h / 4 && y < h / 2;
        p[(size_t(y) * size_t(w) + size_t(x)) * size_t(components) + size_t(c)] =
            uint8_t(square ? 40 + 60 * c : (x * 3 + y * (c + 1) * 2) % 256);
      }
  return p;
}

// A JPEG made by libjpeg at quality 75: grey (1), RGB (3), two components of no colour
// space (2) or CMYK (4); each with a JFIF marker so that the library takes it for JFIF.
Bytes libjpeg_file(const Bytes& samples, int w, int h, int components, bool progressive) {
  jpeg_compress_struct c{};
  Escape e{};
  c.err = jpeg_std_error(&e.err);
  e.err.error_exit = escape;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (setjmp(e.back)) {
    jpeg_destroy_compress(&c);
    std::free(out);
    return {};
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : components == 4 ? JCS_CMYK : JCS_UNKNOWN;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 75, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  c.write_JFIF_header = TRUE;
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(samples.data()) + size_t(c.next_scanline) * size_t(w) * size_t(components);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  Bytes file(out, out + size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return file;
}

// What djpeg gives for a file: grey or RGB samples, interleaved (empty on failure).
Bytes libjpeg_decode(const Bytes& file, int* w, int* h, int* components) {
  jpeg_decompress_struct d{};
  Escape e{};
  d.err = jpeg_std_error(&e.err);
  e.err.error_exit = escape;
  e.err.emit_message = quiet;
  if (setjmp(e.back)) {
    jpeg_destroy_decompress(&d);
    return {};
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), file.size());
  jpeg_read_header(&d, TRUE);
  d.out_color_space = d.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&d);
  *w = int(d.output_width);
  *h = int(d.output_height);
  *components = d.output_components;
  Bytes out(size_t(*w) * size_t(*h) * size_t(*components));
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = out.data() + size_t(d.output_scanline) * size_t(*w) * size_t(*components);
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return out;
}

// ---- Through the library ------------------------------------------------------------------------

class JfifFile : public ::testing::Test {
 protected:
  std::string make(const Bytes& bytes, const char* name = "in.jpg") {
    std::string path = dir_.path(name);
    write_file(path, bytes);
    return path;
  }
  TempDir dir_;
};

// Every line of an open file as interleaved samples (RGB for colour files).
Bytes read_all(GFILE* f) {
  int w = f->width, bands = f->bands;
  Bytes all(size_t(w) * size_t(f->height) * size_t(bands));
  Bytes planes(3 * size_t(w));
  for (int y = 0; y < f->height; ++y) {
    unsigned char* row = all.data() + size_t(y) * size_t(w) * size_t(bands);
    if (bands == 1) {
      EXPECT_EQ(rqx_get_line(f, row), 0) << y;
    } else {
      EXPECT_EQ(rqx_get_rgb_line(f, planes.data(), planes.data() + w, planes.data() + 2 * w), 0) << y;
      for (int x = 0; x < w; ++x)
        for (int b = 0; b < 3; ++b) row[3 * x + b] = planes[size_t(b) * size_t(w) + size_t(x)];
    }
  }
  return all;
}

// Writes samples (interleaved) as a JFIF file of data type `type` through the library.
bool write_jfif(const std::string& path, const Bytes& samples, int w, int h, int type, int quality_id = -1) {
  GFILE* f = create_image(path, RQX_STD_JFIF, w, h, type);
  if (!f) return false;
  if (quality_id >= 0) set_int(f, RQX_HDR_JPEG_QUALITY, quality_id);
  bool colour = rqx_three_band_type(type);
  Bytes planes(3 * size_t(w));
  bool ok = true;
  for (int y = 0; y < h && ok; ++y) {
    if (!colour) {
      ok = rqx_put_line(f, const_cast<unsigned char*>(samples.data()) + size_t(y) * size_t(w)) == 0;
      continue;
    }
    for (int x = 0; x < w; ++x)
      for (int b = 0; b < 3; ++b) planes[size_t(b) * size_t(w) + size_t(x)] = samples[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(b)];
    ok = rqx_put_rgb_line(f, planes.data(), planes.data() + w, planes.data() + 2 * w) == 0;
  }
  rqx_close(f);
  return ok && last_status() == 0;
}

// The first value of each quantisation table and the component count of the frame.
void tables_and_components(const Bytes& file, std::vector<int>* first_values, int* components) {
  *components = 0;
  for (size_t i = 2; i + 4 <= file.size();) {
    if (file[i] != 0xFF) return;
    int marker = file[i + 1];
    size_t length = size_t(file[i + 2]) << 8 | file[i + 3];
    if (marker == 0xDB)
      for (size_t t = i + 4; t + 65 <= i + 2 + length; t += 65) first_values->push_back(file[t + 1]);
    if (marker == 0xC0 || marker == 0xC2) *components = file[i + 9];
    if (marker == 0xDA) return;
    i += 2 + length;
  }
}

TEST_F(JfifFile, LibjpegFilesReadAsLibjpegDecodesThem) {
  const int w = 37, h = 21;
  for (int components : {1, 3})
    for (bool progressive : {false, true}) {
      SCOPED_TRACE(testing::Message() << components << (progressive ? " progressive" : " baseline"));
      Bytes file = libjpeg_file(picture(w, h, components), w, h, components, progressive);
      int dw = 0, dh = 0, dc = 0;
      Bytes expected = libjpeg_decode(file, &dw, &dh, &dc);
      ASSERT_FALSE(expected.empty());
      GFILE* f = rqx_open_r(make(file).c_str());
      ASSERT_NE(f, nullptr) << std::hex << last_status();
      EXPECT_EQ(get_int(f, RQX_HDR_STANDARD), RQX_STD_JFIF);
      EXPECT_EQ(get_int(f, RQX_HDR_DATA_TYPE), components == 1 ? RQX_DT_GREY_JPEG : RQX_DT_RGB_JPEG);
      EXPECT_EQ(get_int(f, RQX_HDR_BANDS), components);
      EXPECT_EQ(get_int(f, RQX_HDR_BITS), 8);
      EXPECT_EQ(f->width, w);
      EXPECT_EQ(f->height, h);
      EXPECT_EQ(read_all(f), expected);
      rqx_close(f);
      EXPECT_EQ(last_status(), 0);
    }
}

TEST_F(JfifFile, WrittenImagesReadBackWithinTheCodingLoss) {
  const int w = 45, h = 19;
  struct Case {
    int type;
    int components;
    int reported;
  };
  for (Case c : {Case{RQX_DT_BYTE, 1, RQX_DT_GREY_JPEG}, Case{RQX_DT_BYTERUNS, 1, RQX_DT_GREY_JPEG},
                 Case{RQX_DT_RGB, 3, RQX_DT_RGB_JPEG}, Case{RQX_DT_RGB_BYTERUNS, 3, RQX_DT_RGB_JPEG}}) {
    SCOPED_TRACE(c.type);
    Bytes source = picture(w, h, c.components);
    std::string path = dir_.path("out.jpg");
    ASSERT_TRUE(write_jfif(path, source, w, h, c.type)) << std::hex << last_status();
    // libjpeg reads the file as the source, less what quality 75 loses.
    int dw = 0, dh = 0, dc = 0;
    Bytes decoded = libjpeg_decode(read_file(path), &dw, &dh, &dc);
    ASSERT_EQ(dc, c.components);
    ASSERT_EQ(decoded.size(), source.size());
    double error = 0;
    for (size_t i = 0; i < source.size(); ++i) error += std::abs(int(decoded[i]) - int(source[i]));
    EXPECT_LT(error / double(source.size()), 6.0);
    // And the library reads it as libjpeg does.
    GFILE* f = rqx_open_r(path.c_str());
    ASSERT_NE(f, nullptr) << std::hex << last_status();
    EXPECT_EQ(get_int(f, RQX_HDR_DATA_TYPE), c.reported);
    EXPECT_EQ(read_all(f), decoded);
    rqx_close(f);
  }
}

TEST_F(JfifFile, WrittenAtQuality75WhateverTheQualityAskedFor) {
  const int w = 16, h = 16;
  Bytes source = picture(w, h, 3);
  std::string plain = dir_.path("plain.jpg"), asked = dir_.path("asked.jpg");
  ASSERT_TRUE(write_jfif(plain, source, w, h, RQX_DT_RGB));
  ASSERT_TRUE(write_jfif(asked, source, w, h, RQX_DT_RGB, 20));
  Bytes file = read_file(plain);
  EXPECT_EQ(read_file(asked), file);
  ASSERT_GT(file.size(), 20u);
  EXPECT_EQ(Bytes(file.begin() + 6, file.begin() + 11), (Bytes{'J', 'F', 'I', 'F', 0}));
  // Quality 75 halves the base tables: 16 and 17 become 8 and 9.
  std::vector<int> first_values;
  int components = 0;
  tables_and_components(file, &first_values, &components);
  EXPECT_EQ(first_values, (std::vector<int>{8, 9}));
  EXPECT_EQ(components, 3);
  // The same as libjpeg's own file at quality 75.
  EXPECT_EQ(file, libjpeg_file(source, w, h, 3, false));
}

TEST_F(JfifFile, LinesComeFromOneDecodeInAnyOrder) {
  const int w = 24, h = 40;
  Bytes source = picture(w, h, 1);
  Bytes file = libjpeg_file(source, w, h, 1, true);
  int dw, dh, dc;
  Bytes expected = libjpeg_decode(file, &dw, &dh, &dc);
  GFILE* f = rqx_open_r(make(file).c_str());
  ASSERT_NE(f, nullptr);
  JFIF_SPECS* s = jfif_specs(f);
  EXPECT_EQ(s->decoded, 0);
  Bytes line(w);
  ASSERT_EQ(rqx_seek(f, 10), 0);
  EXPECT_EQ(s->decoded, 1);
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(line, Bytes(expected.begin() + 10 * w, expected.begin() + 11 * w));
  // The codec has been through the whole file; line 0 comes from memory.
  EXPECT_EQ(s->decompress->output_scanline, JDIMENSION(h));
  ASSERT_EQ(rqx_seek(f, 0), 0);
  ASSERT_EQ(rqx_get_line(f, line.data()), 0);
  EXPECT_EQ(line, Bytes(expected.begin(), expected.begin() + w));
  EXPECT_EQ(s->decompress->output_scanline, JDIMENSION(h));
  EXPECT_EQ(get_int(f, RQX_HDR_IMAGES), 1);
  rqx_close(f);
}

TEST_F(JfifFile, ColourTableAndImagesAreRefused) {
  GFILE* f = rqx_open_r(make(libjpeg_file(picture(8, 8, 3), 8, 8, 3, false)).c_str());
  ASSERT_NE(f, nullptr);
  GVLT table[256];
  EXPECT_EQ(rqx_get_vlt(f, table), 1);
  EXPECT_EQ(last_status(), RQX_NO_VLT);
  EXPECT_EQ(get_int(f, RQX_HDR_VLT_TYPE), 0);
  EXPECT_EQ(rqx_set_active_image(f, 0), 1);
  EXPECT_EQ(last_status(), JFIF_UNSUPPORTED);
  EXPECT_EQ(rqx_set_active_image(f, -1), 0);
  rqx_close(f);
}

TEST_F(JfifFile, WriteModifyIsRefused) {
  std::string path = dir_.path("m.jpg");
  GFILE* f = rqx_open_mn(path.c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(set_int(f, RQX_HDR_STANDARD, RQX_STD_JFIF), 1);
  EXPECT_EQ(last_status(), RQX_OPEN_FAILED);
  rqx_close(f);
}

// Four-band data once went out as its first band in grey; bilevel lines are shorter than
// the bytes a grey line takes. Both are refused, and nothing is written.
TEST_F(JfifFile, FourBandAndBilevelDataAreRefused) {
  for (int type : {RQX_DT_CMYK_JPEG, RQX_DT_CMYK_BYTERUNS, RQX_DT_CMYK, RQX_DT_BILEVEL, RQX_DT_BILEVEL_RLE,
                   RQX_DT_CCITT3, RQX_DT_CCITT4}) {
    SCOPED_TRACE(type);
    std::string path = dir_.path("four.jpg");
    GFILE* f = create_image(path, RQX_STD_JFIF, 8, 4, type, false);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(last_status(), JFIF_UNSUPPORTED);
    // Through the layout record the type reaches the handle; the header refuses it.
    GSTAT st{};
    ASSERT_EQ(rqx_get_stat(f, &st), 0);
    st.data_type = type;
    EXPECT_EQ(rqx_set_stat(f, &st), 1);
    EXPECT_EQ(last_status(), JFIF_UNSUPPORTED);
    Bytes band(8, 1);
    void* planes[4] = {band.data(), band.data(), band.data(), band.data()};
    EXPECT_EQ(rqx_put_multiband_line(f, 4, planes), 1);
    EXPECT_EQ(last_status(), JFIF_UNSUPPORTED);
    rqx_close(f);
    EXPECT_EQ(last_status(), JFIF_UNSUPPORTED);
    EXPECT_TRUE(dir_.entries().empty());
  }
}

TEST_F(JfifFile, ColourLinesNeedThreeBands) {
  GFILE* f = create_image(dir_.path("c.jpg"), RQX_STD_JFIF, 8, 2, RQX_DT_RGB);
  ASSERT_NE(f, nullptr);
  Bytes line(8, 5);
  EXPECT_EQ(rqx_put_line(f, line.data()), 1);
  EXPECT_EQ(last_status(), JFIF_UNSUPPORTED);
  rqx_close(f);
}

// ---- Damaged files ------------------------------------------------------------------------------

// The offset of the first marker `marker` (its 0xFF byte).
size_t marker_at(const Bytes& file, int marker) {
  for (size_t i = 2; i + 4 <= file.size();) {
    if (file[i + 1] == marker) return i;
    i += 2 + (size_t(file[i + 2]) << 8 | file[i + 3]);
  }
  return 0;
}

Bytes with_frame(Bytes file, size_t field, std::initializer_list<uint8_t> bytes) {
  size_t sof = marker_at(file, 0xC0);
  size_t at = sof + 4 + field;
  for (uint8_t b : bytes) file[at++] = b;
  return file;
}

TEST_F(JfifFile, DamagedHeadersAreRefused) {
  const Bytes grey = libjpeg_file(picture(16, 16, 1), 16, 16, 1, false);
  const Bytes rgb = libjpeg_file(picture(16, 16, 3), 16, 16, 3, false);
  const Bytes two = libjpeg_file(picture(16, 16, 2), 16, 16, 2, false);
  ASSERT_FALSE(two.empty());
  ASSERT_NE(marker_at(grey, 0xC0), 0u);
  ASSERT_NE(marker_at(grey, 0xDA), 0u);
  // Frame fields after the length: precision, height (2), width (2), components, then
  // per component id, sampling, table.
  struct Case {
    const char* name;
    Bytes bytes;
    int32_t status;
  };
  std::vector<Case> cases = {
      {"cut in the header", Bytes(grey.begin(), grey.begin() + 30), RQX_NOT_STANDARD2},
      {"cut before the frame", Bytes(grey.begin(), grey.begin() + ptrdiff_t(marker_at(grey, 0xC0))), RQX_NOT_STANDARD2},
      {"zero width", with_frame(grey, 3, {0, 0}), RQX_NOT_STANDARD2},
      {"zero height", with_frame(grey, 1, {0, 0}), RQX_NOT_STANDARD2},
      {"12-bit samples", with_frame(grey, 0, {12}), RQX_NOT_STANDARD2},
      {"sampling factor 0", with_frame(grey, 7, {0x00}), RQX_NOT_STANDARD2},
      {"sampling factor 5", with_frame(rgb, 7, {0x51}), RQX_NOT_STANDARD2},
      {"more pixels than the file could hold", with_frame(grey, 1, {0xFD, 0xE8, 0xFD, 0xE8}), RQX_NOT_STANDARD2},
      {"two components: a colour space of no kind", two, JFIF_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GFILE* f = rqx_open_r(make(c.bytes).c_str());
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(last_status(), c.status) << std::hex << last_status();
    if (f) rqx_close(f);
  }
}

TEST_F(JfifFile, DataCutShortReadsAsTheCodecFillsIt) {
  const int w = 32, h = 32;
  Bytes file = libjpeg_file(picture(w, h, 3), w, h, 3, false);
  file.resize(marker_at(file, 0xDA) + 40);
  GFILE* f = rqx_open_r(make(file).c_str());
  ASSERT_NE(f, nullptr);
  Bytes all = read_all(f);
  EXPECT_EQ(all.size(), size_t(w) * h * 3);
  rqx_close(f);
}

TEST_F(JfifFile, FourComponentFilesOpenButAreNotRead) {
  Bytes file = libjpeg_file(picture(8, 8, 4), 8, 8, 4, false);
  GFILE* f = rqx_open_r(make(file).c_str());
  ASSERT_NE(f, nullptr) << std::hex << last_status();
  EXPECT_EQ(get_int(f, RQX_HDR_DATA_TYPE), RQX_DT_CMYK_JPEG);
  EXPECT_EQ(get_int(f, RQX_HDR_BANDS), 4);
  Bytes line(64);
  EXPECT_EQ(rqx_get_line(f, line.data()), 1);
  EXPECT_EQ(last_status(), JFIF_UNSUPPORTED);
  EXPECT_EQ(rqx_seek(f, 1), 1);
  EXPECT_EQ(last_status(), JFIF_UNSUPPORTED);
  rqx_close(f);
}

// A progressive file whose last scan comes again and again would have the codec pass over
// the whole image for each.
TEST_F(JfifFile, EndlessScansAreRefused) {
  Bytes file = libjpeg_file(picture(16, 16, 1), 16, 16, 1, true);
  size_t last_scan = 0;
  for (size_t i = 0; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xDA) last_scan = i;
  ASSERT_GT(last_scan, 0u);
  Bytes scan(file.begin() + ptrdiff_t(last_scan), file.end() - 2);
  Bytes many(file.begin(), file.begin() + ptrdiff_t(last_scan));
  for (int i = 0; i < JFIF_MAX_SCANS + 10; ++i) many.insert(many.end(), scan.begin(), scan.end());
  many.insert(many.end(), {0xFF, 0xD9});
  GFILE* f = rqx_open_r(make(many).c_str());
  ASSERT_NE(f, nullptr);
  Bytes line(16);
  EXPECT_EQ(rqx_get_line(f, line.data()), 1);
  EXPECT_EQ(last_status(), RQX_READ_FAILED);
  EXPECT_EQ(rqx_get_line(f, line.data()), 1);
  rqx_close(f);
}

TEST_F(JfifFile, CodecMessagesOnlyWhenDebugging) {
  Bytes bad = with_frame(libjpeg_file(picture(16, 16, 1), 16, 16, 1, false), 0, {12});
  std::string path = make(bad);
  for (int level : {0, 1}) {
    DebugLevel debug(level);
    EnvVar env("RQX_DEBUG", level ? "1" : "0");
    testing::internal::CaptureStderr();
    GFILE* f = rqx_open_r(path.c_str());
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(f, nullptr);
    if (level) EXPECT_THAT(said, testing::HasSubstr("JFIF code"));
    else EXPECT_EQ(said, "");
  }
}

}  // namespace
