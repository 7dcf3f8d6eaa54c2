// Photo-match data of a design file or a view: the photograph's name, the named control
// points of the design and the monument points that pair them with pixels. The readers
// only store, copy and merge these; fitting a view to them is the viewer's.
#include <cstdlib>
#include <cstring>

#include "rdpwrf/rdpwrf_int.h"

namespace {

// Points pair by the first ten characters of their names, as the suite's other programs
// pair them.
constexpr size_t NAME_MATCH_CHARS = 10;

bool same_name(const char* a, const char* b) {
  return std::strncmp(a, b, NAME_MATCH_CHARS) == 0;
}

PWRF_CONTROL* find_control(const PHOTO_MATCH* data, const char* name) {
  for (PWRF_CONTROL* c = data->controls; c; c = c->next)
    if (same_name(c->name, name)) return c;
  return nullptr;
}

void free_points(PHOTO_MATCH* data) {
  std::free(data->image_file);
  while (PWRF_CONTROL* c = data->controls) {
    data->controls = c->next;
    std::free(c);
  }
  while (PWRF_MONUMENT* m = data->monuments) {
    data->monuments = m->next;
    std::free(m);
  }
  *data = PHOTO_MATCH{};
}

PWRF_CONTROL* copy_control(const PWRF_CONTROL* src) {
  auto* c = (PWRF_CONTROL*)std::malloc(sizeof(PWRF_CONTROL));
  if (!c) return nullptr;
  *c = *src;
  c->next = nullptr;
  c->reserved = 0;
  c->name[sizeof c->name - 1] = '\0';
  return c;
}

PWRF_MONUMENT* copy_monument(const PWRF_MONUMENT* src) {
  auto* m = (PWRF_MONUMENT*)std::malloc(sizeof(PWRF_MONUMENT));
  if (!m) return nullptr;
  *m = *src;
  m->next = nullptr;
  m->reserved = 0;
  m->name[sizeof m->name - 1] = '\0';
  return m;
}

}  // namespace

void delete_photo_match(PHOTO_MATCH** data) {
  if (!data || !*data) return;
  PHOTO_MATCH* pm = *data;
  *data = nullptr;
  free_points(pm);
}

void copy_photo_match(PHOTO_MATCH* dst, const PHOTO_MATCH* src) {
  if (!dst) return;
  *dst = PHOTO_MATCH{};
  if (!src) return;
  if (src->image_file && !(dst->image_file = strdup(src->image_file))) return;
  PWRF_CONTROL** ctail = &dst->controls;
  for (const PWRF_CONTROL* c = src->controls; c; c = c->next) {
    if (!(*ctail = copy_control(c))) return free_points(dst);
    ctail = &(*ctail)->next;
  }
  PWRF_MONUMENT** mtail = &dst->monuments;
  for (const PWRF_MONUMENT* m = src->monuments; m; m = m->next) {
    if (!(*mtail = copy_monument(m))) return free_points(dst);
    mtail = &(*mtail)->next;
  }
}

void add_control_point(PHOTO_MATCH* data, const PWRF_CONTROL* point) {
  if (!data || !point) return;
  char name[sizeof point->name];
  std::memcpy(name, point->name, sizeof name);
  name[sizeof name - 1] = '\0';
  if (find_control(data, name)) return;
  PWRF_CONTROL* c = copy_control(point);
  if (!c) return;
  c->next = data->controls;
  data->controls = c;
}

void add_monument_point(PHOTO_MATCH* data, PWRF_MONUMENT* point) {
  if (!data || !point) return;
  point->name[sizeof point->name - 1] = '\0';
  const PWRF_CONTROL* c = find_control(data, point->name);
  if (!c) return;
  std::memcpy(point->location, c->location, sizeof point->location);
  PWRF_MONUMENT* m = copy_monument(point);
  if (!m) return;
  PWRF_MONUMENT** tail = &data->monuments;
  while (*tail) tail = &(*tail)->next;
  *tail = m;
}

void AccumulateControlPoints(PWRF_FILE* master) {
  if (!master) return;
  for (PWRF_FILE* f = master->next; f; f = f->next)
    for (const PWRF_CONTROL* c = f->photo_match.controls; c; c = c->next)
      add_control_point(&master->photo_match, c);
}
