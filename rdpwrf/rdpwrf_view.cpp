// The list operations on a design file's named views: look a view up by name, create
// one with the defaults of a new view, delete one. Loading views from a design header
// and the camera of a view live with the other view code.
#include <cstdlib>
#include <cstring>

#include "rdpwrf/rdpwrf_int.h"

// Names are stored and compared on at most 31 characters.
static constexpr size_t VIEW_NAME_CHARS = 31;

void pwrf_view_search(PWRF_VIEW* list, const char* name, PWRF_VIEW** out) {
  if (!out) return;
  *out = nullptr;
  if (!name) return;
  for (PWRF_VIEW* v = list; v; v = v->next)
    if (std::strncmp(v->name, name, VIEW_NAME_CHARS) == 0) {
      *out = v;
      return;
    }
}

void pwrf_view_create(PWRF_VIEW** list, const char* name, PWRF_VIEW** out) {
  if (!out) return;
  *out = nullptr;
  if (!list || !name) return;
  pwrf_view_search(*list, name, out);
  if (*out) return;
  auto* v = (PWRF_VIEW*)std::calloc(1, sizeof(PWRF_VIEW));
  if (!v) return;
  std::strncpy(v->name, name, VIEW_NAME_CHARS);
  v->ambient = 1;
  v->brightness = 1;
  PWRF_VIEW** tail = list;
  while (*tail) tail = &(*tail)->next;
  *tail = v;
  *out = v;
}

void pwrf_view_delete(PWRF_VIEW** list, PWRF_VIEW* view) {
  if (!list || !view) return;
  for (PWRF_VIEW** p = list; *p; p = &(*p)->next)
    if (*p == view) {
      *p = view->next;
      // parameter lists are made with malloc by the view code; none exist without it
      std::free(view->plist);
      std::free(view);
      return;
    }
}
