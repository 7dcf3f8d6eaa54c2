// Reading the catalogue text: tokens separated by blanks, tabs and line ends, "#" ending
// a line, and the keywords that describe level 0 and each overview. Every number is
// checked before anything is sized by it.
#include <algorithm>
#include <cstring>

#include "rqx/SUT/sut.h"

namespace {

bool separator(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char* const keywords[] = {"SUPERT!", "VERSION", "IMAGEX", "IMAGEY", "TILESX", "TILESY",
                                "TILESIZE", "FORMAT", "FILES", "OVERVIEW"};

bool is_keyword(const char* token) {
  for (const char* k : keywords)
    if (std::strcmp(token, k) == 0) return true;
  return false;
}

int64_t ceil_div(int64_t a, int64_t b) { return (a + b - 1) / b; }

// The integer of the decimal digits at the start of a token (none: 0); false for a value
// past the 32-bit range.
bool token_integer(const char* token, int32_t* value) {
  int64_t v = 0;
  for (const char* p = token; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    if (v > INT32_MAX) return false;
  }
  *value = int32_t(v);
  return true;
}

int refuse(GFILE* f, int32_t status, const char* why) {
  RQX_FAIL(f, status, why);
  return 1;
}

// The integer that follows a valued keyword.
int next_integer(GFILE* f, const char* keyword, int32_t* value) {
  int r = RQX_sut_get_next_tok(f);
  if (r < 0) return 1;
  if (r > 0) return refuse(f, RQX_NOT_STANDARD, keyword);
  if (!token_integer(f->text_line, value)) return refuse(f, RQX_NOT_STANDARD, keyword);
  return 0;
}

SUT_LEVEL* level_numbered(SUT_STATE* s, int32_t number) {
  for (auto& l : s->levels)
    if (l->number == number) return l.get();
  return nullptr;
}

// The level of overview n, made and linked in order of number when it is new.
SUT_LEVEL* overview_level(GFILE* f, SUT_STATE* s, int32_t n) {
  if (SUT_LEVEL* l = level_numbered(s, n)) return l;
  auto level = std::make_unique<SUT_LEVEL>();
  level->number = n;
  auto at = std::find_if(s->levels.begin() + 1, s->levels.end(),
                         [n](const std::unique_ptr<SUT_LEVEL>& l) { return l->number > n; });
  SUT_LEVEL* made = level.get();
  try {
    s->levels.insert(at, std::move(level));
  } catch (const std::bad_alloc&) {
    RQX_FAIL(f, RQX_NO_MEMORY, "super-tile catalogue");
    return nullptr;
  }
  return made;
}

}  // namespace

int RQX_sut_get_next_tok(GFILE* f) {
  SUT_STATE* s = sut_state(f);
  char* out = f->text_line;
  if (s->pushed) {
    s->pushed = false;
    std::memcpy(out, s->pushed_token.c_str(), s->pushed_token.size() + 1);
    return 0;
  }
  int c = f->fgetc(f->file);
  // Blanks, line ends and comments ("#" to the end of its line, however long) go.
  for (;;) {
    while (c != EOF && separator(c)) c = f->fgetc(f->file);
    if (c != '#') break;
    while (c != EOF && c != '\n') c = f->fgetc(f->file);
  }
  if (c == EOF) {
    out[0] = '\0';
    return 1;
  }
  size_t n = 0;
  while (c != EOF && !separator(c) && c != '#') {
    // The catalogue is text: a NUL would cut a name short.
    if (c == 0) {
      out[0] = '\0';
      RQX_FAIL(f, RQX_NOT_STANDARD, "super-tile catalogue: NUL in the text");
      return -1;
    }
    if (n == SUT_LINE_CHARS) {
      out[n] = '\0';
      RQX_FAIL(f, RQX_NOT_STANDARD, "super-tile catalogue: token longer than a line");
      return -1;
    }
    out[n++] = char(c);
    c = f->fgetc(f->file);
  }
  out[n] = '\0';
  // A comment that ends the token also ends its line.
  if (c == '#')
    while (c != EOF && c != '\n') c = f->fgetc(f->file);
  return 0;
}

void RQX_sut_unprocessed_token(GFILE* f) {
  SUT_STATE* s = sut_state(f);
  s->pushed_token.assign(f->text_line);
  s->pushed = true;
}

int RQX_sut_get_fnames(GFILE* f) {
  SUT_STATE* s = sut_state(f);
  SUT_LEVEL* l = s->parsing;
  if (l->files_read) return refuse(f, RQX_NOT_STANDARD, "super-tile catalogue: FILES given twice");
  if (l->imagex <= 0 || l->imagey <= 0 || l->tilesx <= 0 || l->tilesy <= 0 || !l->tilesize_given)
    return refuse(f, RQX_NOT_STANDARD, "super-tile catalogue: FILES before the sizes");
  // Tiles of no size could not be mapped onto anything.
  if (l->tilesize <= 0) return refuse(f, RQX_NOT_STANDARD2, "super-tile catalogue: TILESIZE 0");

  int64_t across = ceil_div(l->imagex, l->tilesize), down = ceil_div(l->imagey, l->tilesize);
  int64_t sub_across = ceil_div(across, l->tilesx), sub_down = ceil_div(down, l->tilesy);
  int64_t subfiles = sub_across * sub_down;
  // Tiles are numbered by a 32-bit line counter; every sub-file needs a name and an index
  // in the text, so there cannot be more of them than the text has bytes.
  if (across * down > INT32_MAX) return refuse(f, RQX_NOT_STANDARD, "super-tile catalogue: too many tiles");
  if (subfiles > s->catalogue_bytes / 2) {
    RQX_DEBUG_MSG(RQX_THERE_ARE, "Not enough file names in catalog");
    return refuse(f, RQX_NOT_STANDARD, "FILES");
  }
  l->tiles_across = int32_t(across);
  l->tiles_down = int32_t(down);
  l->subfiles_across = int32_t(sub_across);
  l->subfiles_down = int32_t(sub_down);
  l->subfiles = int32_t(subfiles);
  l->subfile_width = int32_t(std::min<int64_t>(int64_t(l->tilesx) * l->tilesize, l->imagex));
  l->subfile_height = int32_t(std::min<int64_t>(int64_t(l->tilesy) * l->tilesize, l->imagey));
  try {
    l->names.assign(size_t(subfiles), std::string());
  } catch (const std::bad_alloc&) {
    return refuse(f, RQX_NO_MEMORY, "super-tile catalogue");
  }

  int32_t count = 0;
  for (;;) {
    int r = RQX_sut_get_next_tok(f);
    if (r < 0) return 1;
    if (r > 0) break;
    if (is_keyword(f->text_line)) {
      RQX_sut_unprocessed_token(f);
      break;
    }
    if (count == l->subfiles) {
      RQX_DEBUG_MSG(RQX_THERE_ARE, "Too many file names in catalog.");
      return refuse(f, RQX_NOT_STANDARD, "FILES");
    }
    std::string name(f->text_line);
    r = RQX_sut_get_next_tok(f);
    if (r < 0) return 1;
    int32_t index = -1;
    if (r > 0 || !token_integer(f->text_line, &index) || f->text_line[0] < '0' || f->text_line[0] > '9' ||
        index >= l->subfiles)
      return refuse(f, RQX_NOT_STANDARD, "super-tile catalogue: sub-file index");
    // Each sub-file is named once; a second name for one would leave another unnamed.
    if (!l->names[size_t(index)].empty())
      return refuse(f, RQX_NOT_STANDARD, "super-tile catalogue: sub-file named twice");
    l->names[size_t(index)] = std::move(name);
    ++count;
  }
  if (count < l->subfiles) {
    RQX_DEBUG_MSG(RQX_THERE_ARE, "Not enough file names in catalog");
    return refuse(f, RQX_NOT_STANDARD, "FILES");
  }
  l->files_read = true;
  l->tilesize_given = false;
  return 0;
}

int RQX_sut_process_tokens(GFILE* f) {
  SUT_STATE* s = sut_state(f);
  SUT_LEVEL* l = s->parsing;
  const char* k = f->text_line;
  if (std::strcmp(k, "SUPERT!") == 0) return 0;
  if (std::strcmp(k, "VERSION") == 0) {
    int r = RQX_sut_get_next_tok(f);
    if (r < 0) return 1;
    return r > 0 ? refuse(f, RQX_NOT_STANDARD, "VERSION") : 0;
  }
  if (std::strcmp(k, "FILES") == 0) return RQX_sut_get_fnames(f);
  if (std::strcmp(k, "OVERVIEW") == 0) {
    int32_t n = 0;
    if (next_integer(f, "OVERVIEW", &n)) return 1;
    s->parsing = overview_level(f, s, n);
    return s->parsing ? 0 : 1;
  }
  int32_t* field = nullptr;
  if (std::strcmp(k, "IMAGEX") == 0) field = &l->imagex;
  else if (std::strcmp(k, "IMAGEY") == 0) field = &l->imagey;
  else if (std::strcmp(k, "TILESX") == 0) field = &l->tilesx;
  else if (std::strcmp(k, "TILESY") == 0) field = &l->tilesy;
  else if (std::strcmp(k, "TILESIZE") == 0) field = &l->tilesize;
  else if (std::strcmp(k, "FORMAT") == 0) field = &l->data_type;
  if (!field) return refuse(f, RQX_NOT_STANDARD, "super-tile catalogue: not a keyword");
  // The name table was sized by the geometry it was read with.
  if (l->files_read && field != &l->data_type)
    return refuse(f, RQX_NOT_STANDARD, "super-tile catalogue: size after FILES");
  if (next_integer(f, k, field)) return 1;
  if (field == &l->tilesize) l->tilesize_given = true;
  if (field == &l->data_type) l->format_given = true;
  return 0;
}

int RQX_sut_parse(GFILE* f) {
  SUT_STATE* s = sut_state(f);
  if (f->fseek(f->file, 0, SEEK_END) == 0) s->catalogue_bytes = f->ftell(f->file);
  if (s->catalogue_bytes < 0) s->catalogue_bytes = 0;
  if (f->fseek(f->file, 0, SEEK_SET) != 0) return refuse(f, RQX_READ_FAILED, "super-tile catalogue");
  s->levels.clear();
  s->levels.push_back(std::make_unique<SUT_LEVEL>());
  s->parsing = s->levels.front().get();
  s->pushed = false;
  for (;;) {
    int r = RQX_sut_get_next_tok(f);
    if (r < 0) return 1;
    if (r > 0) break;
    if (RQX_sut_process_tokens(f)) return 1;
  }
  for (size_t i = 1; i < s->levels.size(); ++i)
    if (s->levels[i]->number != int32_t(i) - 1)
      return refuse(f, RQX_NO_OVERVIEW, "super-tile catalogue: overviews not numbered 0, 1, 2 ...");
  // A level without its sub-files has nothing to read or write tiles in.
  for (auto& l : s->levels)
    if (!l->files_read) return refuse(f, RQX_NOT_STANDARD, "super-tile catalogue: level without FILES");
  s->active = s->levels.front().get();
  return 0;
}
