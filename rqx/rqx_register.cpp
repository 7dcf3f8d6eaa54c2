// The registration table through which the probe and the write-format binding reach the
// format modules: one reader per probe row, one write open per standard number. Each
// module built into the library has a registration function, called once from
// RQX_all_register; a row or standard without a module is simply not served.
#include <mutex>

#include "rqx/TIFF/gtiff.h"
#include "rqx/rqx_module.h"

namespace {

// True on the thread that runs the built-in registrations, whose calls must not wait
// for themselves.
thread_local bool registering_builtins = false;

std::mutex table_mutex;
RQX_READER readers[RQX_PROBE_ROWS + 1];
RQX_OPEN_W_FN writers[RQX_STD_USRP + 1];

}  // namespace

RQX_COPY_FN RQX_sut_copy_data_hook = nullptr;

// A module or test that installs a reader or writer first lets the built-in modules
// register, so that its own entry is not overwritten by them later.
RQX_READER RQX_register_reader(int row, RQX_READER reader) {
  if (!registering_builtins) RQX_all_register();
  std::lock_guard<std::mutex> hold(table_mutex);
  if (row < 1 || row > RQX_PROBE_ROWS) return RQX_READER{};
  RQX_READER previous = readers[row];
  readers[row] = reader;
  return previous;
}

RQX_OPEN_W_FN RQX_register_writer(int standard, RQX_OPEN_W_FN open) {
  if (!registering_builtins) RQX_all_register();
  std::lock_guard<std::mutex> hold(table_mutex);
  if (standard < 0 || standard > RQX_STD_USRP) return nullptr;
  RQX_OPEN_W_FN previous = writers[standard];
  writers[standard] = open;
  return previous;
}

RQX_READER RQX_reader_of(int row) {
  std::lock_guard<std::mutex> hold(table_mutex);
  return (row < 1 || row > RQX_PROBE_ROWS) ? RQX_READER{} : readers[row];
}

RQX_OPEN_W_FN RQX_writer_of(int standard) {
  std::lock_guard<std::mutex> hold(table_mutex);
  return (standard < 0 || standard > RQX_STD_USRP) ? nullptr : writers[standard];
}

// The modules built into the library. Each format module adds its registration call here.
static void register_builtin_modules() {
  registering_builtins = true;
  RQX_register_calv();
  RQX_register_oldrgb();
  RQX_register_tiff();
  RQX_register_bmp();
  RQX_register_ico();
  RQX_register_pcx();
  RQX_register_tga();
  RQX_register_gif();
  RQX_register_pnm();
  RQX_register_sun();
  RQX_register_xbm();
  RQX_register_ps();
  RQX_register_jfif();
  RQX_register_nr();
  RQX_register_sym();
  RQX_register_sut();
  RQX_register_cd();
  RQX_register_nitf();
  RQX_register_cals();
  RQX_register_hrf();
  RQX_register_usgs();
  RQX_register_mrg();
  registering_builtins = false;
}

void RQX_all_register() {
  static std::once_flag once;
  std::call_once(once, register_builtin_modules);
}
