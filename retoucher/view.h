// The View and Window commands: which window is active, redrawing, erasing and stacking
// windows, overview windows, the split screen and its coupling, band swaps and mono
// bands, colour bands on and off, plane counts, and the display rotation. They change how
// images are shown, never their pixels.
#pragma once

void redraw_window_and_partner();
void clear_selected_window();
void open_overview();
int open_overview_window(int width, int height, int x, int y);
// Moves a picture window's overview window (when it has one) to its place and refits it
// to the picture's red band.
void place_overview_window(int picture);
void start_split_screen();
void place_split_histogram();
void end_split_screen(int move);
void swap_window_red_green();
void swap_window_red_blue();
void swap_window_green_blue();
void set_mono_band(int band);
// A window's bands in the order they were read, with the mono band's swap undone: what
// Save and Save As write.
void stored_band_order(int window, int out[3]);
// The window slot (0 red, 1 green, 2 blue) that holds the band read as the given colour:
// the mono band's swap of a green or blue band into the red slot, undone.
int window_band_slot(int window, int slot);
void redisplay_all_windows();
void set_band_rotation(double degrees);
// Zooms the selected window (the picture window of an overview) so that a rectangle of
// window points fills it, centred on the rectangle's middle.
void zoom_to_area(int x0, int y0, int x1, int y1);
// The partner's data offset y in a coupled split screen: mirrored when exactly one of the
// two red bands is stored bottom-up.
int coupled_offset_y(int window, int partner);
// Shades per colour and colours of a plane count.
int shades_of_planes(int planes);

void cmd_set_active_window();
void cmd_zoom_out_full();
void cmd_redraw_win();
void cmd_redraw_all();
void cmd_erase_win();
void cmd_push_win();
void cmd_pop_win();
void cmd_restore_windows();
void cmd_display_overview();
void cmd_reset_vlt();
void cmd_split_screen_enable();
void cmd_dual_screen_enable();
void cmd_split_screen_disable();
void cmd_split_screen_couple();
void cmd_split_screen_decouple();
void cmd_toggle_couple();
void cmd_band_on();
void cmd_band_off();
void cmd_swap_red_green();
void cmd_swap_red_blue();
void cmd_swap_green_blue();
void cmd_red_to_mono();
void cmd_green_to_mono();
void cmd_blue_to_mono();
void cmd_mono_to_color();
void cmd_eight_planes();
void cmd_nine_planes();
void cmd_clear_xform_mtx();
void cmd_clear_orientation();
void cmd_set_xform_mtx();
void cmd_center();
void cmd_area();
void cmd_fit();
void cmd_zoom_in();
void cmd_zoom_out();
void cmd_num_planes();
void cmd_detail_win();
