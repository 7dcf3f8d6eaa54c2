// The suite's search-path environment, set once at start by every renderer and every
// forms program: the suite root and the four material search paths from section Root of
// orvant.ini. Library util_env; it needs nothing but the platform layer.
#pragma once

// Sets ORVANTA and the four search paths QZ_PALETTE_PATH, QZ_BUMP_PATH, QZ_PATTERN_PATH
// and QZ_REF_PATH from section Root of orvant.ini in the settings directory; the ini
// file's paths come first, what the environment held before follows after a ';'.
void set_env_vars();
