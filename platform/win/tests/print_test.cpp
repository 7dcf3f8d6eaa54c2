// Printing: win.ini's printer entries as read (and refused), the print dialog's records
// and choices, the escapes on printer DCs and on every other DC, the PostScript a page
// becomes (page size, placement matrices and image data decoded back), the abort
// procedure, and jobs that fail or are abandoned leaving nothing behind.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/commdlg.h"
#include "platform/win/print.h"
#include "platform/win/print_internal.h"
#include "platform/win/tests/harness.h"

namespace {

using namespace wintest;
namespace fs = std::filesystem;

// Reads in binary so that byte counts and line ends stay as written. A file that can't be opened
// gives an empty string, the same as an empty file, so tests that care about the difference ask
// fs::exists.
std::string print_read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces whatever the file held. The directory must exist already, which is why SetUp makes
// settings and temp before a test writes anything.
void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A scratch settings directory (win.ini) and temporary directory for each test.
class Printing : public WinTest {
 protected:
  // Old values are saved before the two setenv calls, and win.ini is left to each test: with none
  // written, the built-in printer applies.
  void SetUp() override {
    WinTest::SetUp();
    // Scripted dialog answers outlive a test, so they are dropped at both ends. A leftover click
    // would otherwise answer the next test's dialog.
    plat_commdlg_clear_script();
    // A writable array, because mkdtemp puts the name it chose over the X's.
    char pattern[] = "/tmp/orvanta-print-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "settings");
    fs::create_directories(dir_ / "temp");
    for (size_t i = 0; i < std::size(kVariables); ++i) {
      const char* v = getenv(kVariables[i]);
      // Copied into a string, since the pointer from getenv may no longer hold once setenv changes
      // the variable. An unset variable stays apart from an empty one.
      saved_[i] = v ? std::optional<std::string>(v) : std::nullopt;
    }
    setenv("ORVANTA_WINDIR", (dir_ / "settings").c_str(), 1);
    setenv("TEMP", (dir_ / "temp").c_str(), 1);
  }
  // Puts the environment back before the scratch directory goes, then lets the base class finish.
  void TearDown() override {
    plat_commdlg_clear_script();
    // The variables as they were, for the tests that run after these in one process.
    for (size_t i = 0; i < std::size(kVariables); ++i) {
      if (saved_[i])
        setenv(kVariables[i], saved_[i]->c_str(), 1);
      else
        unsetenv(kVariables[i]);
    }
    // The overload taking an error code doesn't throw, so a directory that can't be removed
    // doesn't fail the test.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    WinTest::TearDown();
  }
  void win_ini(const std::string& text) { write_file(dir_ / "settings" / "win.ini", text); }
  // One printer, the default, writing to `port`.
  void one_printer(const std::string& port, const std::string& geometry =
                                                "Dpi=300\nWidth=2400\nHeight=3200\nLeft=0\nTop=0\n") {
    // The printer appears only on the device line, with no [devices] list, which is enough to make
    // it the default. The section holding its geometry must carry the same name, Test.
    win_ini("[windows]\ndevice=Test,PostScript," + port + "\n[Test]\n" + geometry);
  }
  // Gets a printer DC without showing a dialog. The two memory blocks belong to the caller of
  // PrintDlg and are freed here; the DC passes to the test, which must delete it. Null when
  // PrintDlg refuses.
  HDC default_dc() {
    PRINTDLG pd;
    pd.lStructSize = sizeof pd;
    pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
    if (!PrintDlg(&pd)) return nullptr;
    GlobalFree(pd.hDevMode);
    GlobalFree(pd.hDevNames);
    return pd.hDC;
  }
  // Lists one level only, directories included, in no set order. In dir_ the count therefore
  // starts at 2, for settings and temp, before any output file.
  std::vector<fs::path> files_in(const fs::path& d) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(d)) out.push_back(e.path());
    return out;
  }
  static constexpr const char* kVariables[] = {"ORVANTA_WINDIR", "TEMP"};
  // Same order as kVariables. An empty optional means the variable wasn't set, and TearDown then
  // unsets it rather than setting it to "".
  std::optional<std::string> saved_[std::size(kVariables)];
  fs::path dir_;
};

// The record's offsets count from the start of the block, so the text is found at block + offset.
// The member pointer picks the device, driver or output name. The string is copied out before the
// unlock, after which the address must not be used.
std::string names_text(HGLOBAL names, WORD DEVNAMES::*field) {
  const char* block = static_cast<const char*>(GlobalLock(names));
  if (!block) return "(none)";
  DEVNAMES n;
  std::memcpy(&n, block, sizeof n);
  std::string text = block + n.*field;
  GlobalUnlock(names);
  return text;
}

WORD names_default(HGLOBAL names) {
  DEVNAMES n;
  std::memcpy(&n, GlobalLock(names), sizeof n);
  GlobalUnlock(names);
  return n.wDefault;
}

// The length leaves out the terminating null. A result of 1 or more is the job's number; on a
// printer DC a refusal is SP_ERROR, on other DCs it is 0.
int start_doc(HDC dc, const char* name = "Slides") {
  return Escape(dc, STARTDOC, int(std::strlen(name)), name, nullptr);
}
int escape(HDC dc, int code) { return Escape(dc, code, 0, nullptr, nullptr); }

// A 24-bit DIB: header and bottom-up rows of blue, green, red padded to 4 bytes, made
// from pixels given top-down as 0xRRGGBB.
struct Dib {
  std::vector<uint8_t> header, bits;
  Dib(int w, int h, const std::vector<uint32_t>& top_down) {
    header.resize(sizeof(BITMAPINFOHEADER));
    BITMAPINFOHEADER bh;
    bh.biSize = sizeof bh;
    bh.biWidth = w;
    bh.biHeight = h;
    bh.biPlanes = 1;
    bh.biBitCount = 24;
    std::memcpy(header.data(), &bh, sizeof bh);
    // Rounds the row up to a multiple of 4: 4 pixels make 12 bytes and stay 12, 7 pixels make 21
    // and become 24. The padding stays zero and must never turn up in printed data.
    const size_t row = (size_t(3) * w + 3) & ~size_t(3);
    bits.assign(row * h, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t p = top_down[size_t(y * w + x)];
        // A positive height means the bottom row comes first, so row y lands at h - 1 - y. In a 4
        // x 3 image the top row starts at byte 2 * 12 = 24.
        uint8_t* o = bits.data() + row * size_t(h - 1 - y) + 3 * x;
        o[0] = uint8_t(p);
        o[1] = uint8_t(p >> 8);
        o[2] = uint8_t(p >> 16);
      }
  }
  // The header alone will do, as a 24-bit image has no colour table. The pointer looks into this
  // object, so the Dib must outlive the call it is passed to.
  const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(header.data()); }
};

// The images of a PostScript document as written: their matrices and decoded bytes.
struct PsImage {
  int width = 0, height = 0;
  // The six numbers of ImageMatrix, which lead from page coordinates to image pixels. An image
  // drawn at twice its size therefore shows 0.5, not 2.
  std::vector<double> matrix;
  std::vector<uint8_t> rgb;
};

// Turns five base-85 digits, '!' being 0, into four bytes, the highest first. Malformed text isn't
// detected; the tests compare the result with the expected bytes instead.
std::vector<uint8_t> ascii85(const std::string& text) {
  std::vector<uint8_t> out;
  uint32_t v = 0;
  int n = 0;
  for (char c : text) {
    if (c == '~') break;
    // Blanks must be skipped as well as line ends: the writer puts a space before a data line that
    // would otherwise begin with '%'.
    if (c == ' ' || c == '\n') continue;
    // A 'z' stands for four zero bytes, and only between groups.
    if (c == 'z' && n == 0) {
      out.insert(out.end(), 4, 0);
      continue;
    }
    v = v * 85 + uint32_t(c - '!');
    if (++n == 5) {
      for (int k = 3; k >= 0; --k) out.push_back(uint8_t(v >> (8 * k)));
      v = 0;
      n = 0;
    }
  }
  // A last group of n digits holds n - 1 bytes. Missing digits count as 84, the highest, because
  // the coder cut off the low ones. The byte 1 is coded as digits 0 and 27: filled up with zeros
  // they give 16581375, below 0x01000000, and the byte would come back as 0; filled up with 84s
  // they give 17195499, whose top byte is 1.
  if (n > 0) {
    for (int k = n; k < 5; ++k) v = v * 85 + 84;
    for (int k = 0; k < n - 1; ++k) out.push_back(uint8_t(v >> (8 * (3 - k))));
  }
  return out;
}

// Finds images by the exact spelling the printer code writes, so a change of wording or spacing
// there leaves this list empty or short. Images come back in the order they were drawn.
std::vector<PsImage> images_of(const std::string& ps) {
  std::vector<PsImage> images;
  size_t at = 0;
  while ((at = ps.find("/ImageType 1 /Width ", at)) != std::string::npos) {
    PsImage im;
    std::sscanf(ps.c_str() + at, "/ImageType 1 /Width %d /Height %d", &im.width, &im.height);
    const size_t m = ps.find("/ImageMatrix [", at) + std::strlen("/ImageMatrix [");
    std::istringstream numbers(ps.substr(m, ps.find(']', m) - m));
    double v;
    while (numbers >> v) im.matrix.push_back(v);
    // The operator stands at the end of a line and its data begins right after the line break.
    const size_t data = ps.find("image\n", m) + std::strlen("image\n");
    const size_t end = ps.find("~>", data);
    im.rgb = ascii85(ps.substr(data, end - data));
    images.push_back(im);
    // The search goes on behind this image's data. Without an end mark this is npos, from where
    // nothing more is found, and the loop ends.
    at = end;
  }
  return images;
}

// Red, green, blue from the top row down with no padding. Dib stores the opposite channel order
// and row order, so a match shows that printing turned both round and dropped the padding.
std::vector<uint8_t> rgb_bytes(const std::vector<uint32_t>& pixels) {
  std::vector<uint8_t> out;
  for (uint32_t p : pixels) {
    out.push_back(uint8_t(p >> 16));
    out.push_back(uint8_t(p >> 8));
    out.push_back(uint8_t(p));
  }
  return out;
}

// ---- win.ini -------------------------------------------------------------------------------

struct EntryCase {
  const char* what;
  const char* ini;
  const char* printers;  // "NAME|DRIVER|PORT|kind|target|dpi|w|h|l|t" lines, default marked *
  // How many complaints reading must give; a usable file gives 0.
  int problems;
};

// Writes the whole configuration as text, so one comparison covers each field, the order of the
// printers and which is the default.
std::string describe(const platwin::PrinterConfig& c) {
  std::string out;
  for (size_t i = 0; i < c.printers.size(); ++i) {
    const platwin::Printer& p = c.printers[i];
    // Indexed by the value of port_kind, so the words must stay in the order of that enumeration.
    const char* kinds[] = {"path", "file", "queue"};
    out += (i == c.default_index ? "*" : "") + p.name + "|" + p.driver + "|" + p.port + "|" +
           kinds[int(p.port_kind)] + "|" + p.target + "|" + std::to_string(p.dpi) + "|" +
           std::to_string(p.width) + "|" + std::to_string(p.height) + "|" +
           std::to_string(p.left) + "|" + std::to_string(p.top) + "\n";
  }
  return out;
}

TEST_F(Printing, EntriesOfWinIniAreReadAndCheckedField_by_field) {
  // The seven complaints of the fifth case: C has no port, D no driver, E no queue name, F a
  // resolution that isn't a number, G a width of 0, H an empty port and OK a negative margin. As
  // no entry is left, the built-in printer steps in. The last two cases sit on both sides of the
  // limits: 9600 dpi and 1048576 pixels are taken, 9601 and 1048577 are refused.
  const EntryCase cases[] = {
      {"nothing configured: the built-in printer", "",
       "*PostScript|PostScript|FILE:|file||300|2400|3150|75|75\n", 0},
      {"listed printers, the device line's the default; missing keys take the defaults",
       "[devices]\nA=PSCRIPT,FILE:\nB = PSCRIPT , lp:office\n[windows]\ndevice=B,PSCRIPT,lp:office\n"
       "[B]\nDpi=600\nWidth=4800\nHeight=6000\nTop=10\n",
       "A|PSCRIPT|FILE:|file||300|2400|3150|75|75\n*B|PSCRIPT|lp:office|queue|office|600|4800|6000|75|10\n",
       0},
      {"no device line: the first listed is the default; ports in any case; a path keeps commas",
       "[devices]\nP=PS,/tmp/a,b.ps\nQ=PS,file:\nR=PS,LP:q1\n",
       "*P|PS|/tmp/a,b.ps|path|/tmp/a,b.ps|300|2400|3150|75|75\nQ|PS|file:|file||300|2400|3150|75|75\n"
       "R|PS|LP:q1|queue|q1|300|2400|3150|75|75\n",
       0},
      {"a device line naming an unlisted printer comes first",
       "[devices]\nA=PS,FILE:\n[windows]\ndevice=Z,ZD,/dev/null\n",
       "*Z|ZD|/dev/null|path|/dev/null|300|2400|3150|75|75\nA|PS|FILE:|file||300|2400|3150|75|75\n", 0},
      {"entries that cannot be used are left out, each told",
       "[devices]\nC=PSCRIPT\nD=,FILE:\nE=X,lp:\nF=X,/tmp/f\nG=X,FILE:\nH=X,\nOK=X,FILE:\n"
       "[F]\nDpi=abc\n[G]\nWidth=0\n[OK]\nLeft=-1\n",
       "*PostScript|PostScript|FILE:|file||300|2400|3150|75|75\n", 7},
      {"numbers out of range and a bad device line",
       "[devices]\nA=PS,FILE:\nB=PS,FILE:\n[A]\nDpi=9601\n[B]\nHeight=1048577\n[windows]\ndevice=nocomma\n",
       "*PostScript|PostScript|FILE:|file||300|2400|3150|75|75\n", 3},
      {"the largest values are taken",
       "[devices]\nA=PS,FILE:\n[A]\nDpi=9600\nWidth=1048576\nHeight=1\nLeft=1048576\nTop=0\n",
       "*A|PS|FILE:|file||9600|1048576|1|1048576|0\n", 0},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.what);
    win_ini(c.ini);
    // Called directly and after each rewrite of win.ini, so it has to read the file again rather
    // than keep an earlier result.
    const platwin::PrinterConfig config = platwin::read_printer_config();
    EXPECT_EQ(describe(config), c.printers);
    EXPECT_EQ(int(config.problems.size()), c.problems);
    for (const std::string& problem : config.problems) EXPECT_EQ(problem.rfind("win.ini: ", 0), 0u);
  }
}

// ---- The dialog ----------------------------------------------------------------------------

TEST_F(Printing, TheDefaultPrinterWithoutWinIniIsPostScriptIntoFiles) {
  PRINTDLG pd;
  pd.lStructSize = sizeof pd;
  pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
  ASSERT_TRUE(PrintDlg(&pd));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(names_text(pd.hDevNames, &DEVNAMES::wDeviceOffset), "PostScript");
  EXPECT_EQ(names_text(pd.hDevNames, &DEVNAMES::wOutputOffset), "FILE:");
  EXPECT_EQ(names_text(pd.hDevNames, &DEVNAMES::wDriverOffset), "PostScript");
  EXPECT_EQ(names_default(pd.hDevNames), DN_DEFAULTPRN);
  DEVMODE mode;
  // The block is exactly one DEVMODE, with no private driver data behind it.
  ASSERT_EQ(GlobalSize(pd.hDevMode), sizeof mode);
  std::memcpy(&mode, GlobalLock(pd.hDevMode), sizeof mode);
  GlobalUnlock(pd.hDevMode);
  EXPECT_STREQ(mode.dmDeviceName, "PostScript");
  EXPECT_EQ(mode.dmSize, sizeof(DEVMODE));
  EXPECT_EQ(mode.dmPrintQuality, 300);
  // Follows from the printable area: 3150 rows are more than 2400 columns.
  EXPECT_EQ(mode.dmOrientation, DMORIENT_PORTRAIT);
  ASSERT_NE(pd.hDC, nullptr);
  // With 75 pixels of margin on each side, 2400 x 3150 at 300 dpi makes a page of 8.5 x 11 inches.
  EXPECT_EQ(GetDeviceCaps(pd.hDC, HORZRES), 2400);
  EXPECT_EQ(GetDeviceCaps(pd.hDC, VERTRES), 3150);
  EXPECT_EQ(GetDeviceCaps(pd.hDC, LOGPIXELSX), 300);
  EXPECT_EQ(GetDeviceCaps(pd.hDC, LOGPIXELSY), 300);
  EXPECT_EQ(GetDeviceCaps(pd.hDC, BITSPIXEL), 24);
  // Stretched DIBs are the one raster ability announced, so programs that check know not to send
  // other bitmap calls.
  EXPECT_EQ(GetDeviceCaps(pd.hDC, RASTERCAPS), RC_STRETCHDIB);
  EXPECT_EQ(GetObjectType(pd.hDC), OBJ_DC);
  EXPECT_EQ(ReleaseDC(nullptr, pd.hDC), 0);  // a printer DC is deleted, not released
  EXPECT_TRUE(DeleteDC(pd.hDC));
  // A deleted handle answers 0 and is not taken for another DC.
  EXPECT_EQ(GetDeviceCaps(pd.hDC, HORZRES), 0);
  GlobalFree(pd.hDevMode);
  GlobalFree(pd.hDevNames);
}

TEST_F(Printing, RecordsAreCheckedBeforeAnythingIsShown) {
  EXPECT_FALSE(PrintDlg(nullptr));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
  PRINTDLG pd;
  pd.lStructSize = sizeof pd - 1;
  pd.Flags = PD_RETURNDEFAULT;
  EXPECT_FALSE(PrintDlg(&pd));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
  // The default goes only into empty handles.
  pd.lStructSize = sizeof pd;
  // Any handle already in the record is enough for a refusal. The size checked afterwards, still
  // 8, shows the caller's block was neither freed nor replaced.
  pd.hDevMode = GlobalAlloc(GHND, 8);
  EXPECT_FALSE(PrintDlg(&pd));
  EXPECT_EQ(CommDlgExtendedError(), PDERR_RETDEFFAILURE);
  EXPECT_EQ(GlobalSize(pd.hDevMode), 8u);
  GlobalFree(pd.hDevMode);
  // Nobody to answer the list: a Cancel at once, nothing changed.
  PRINTDLG setup;
  setup.lStructSize = sizeof setup;
  setup.Flags = PD_PRINTSETUP | PD_RETURNDC;
  EXPECT_FALSE(PrintDlg(&setup));
  // PrintDlg returns FALSE for a Cancel and for a failure alike; an error code of 0 is what marks
  // the Cancel.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(setup.hDevNames, nullptr);
  EXPECT_EQ(setup.hDC, nullptr);
}

TEST_F(Printing, PrintSetupListsThePrintersAndGivesTheChoice) {
  // There is no device line, so First is the default and choosing Second is a real change from it.
  win_ini("[devices]\nFirst=PS,FILE:\nSecond=PS,lp:q\n[Second]\nDpi=150\nWidth=1000\nHeight=800\n");
  PRINTDLG pd;
  pd.lStructSize = sizeof pd;
  pd.Flags = PD_PRINTSETUP | PD_RETURNDC;
  // The script must be queued before PrintDlg, which uses it up while the dialog runs: first the
  // choice in the list, then the button.
  plat_commdlg_script_text(kPrintPrinterList, "Second");
  plat_commdlg_script_click(IDOK);
  ASSERT_TRUE(PrintDlg(&pd));
  EXPECT_EQ(names_text(pd.hDevNames, &DEVNAMES::wDeviceOffset), "Second");
  EXPECT_EQ(names_text(pd.hDevNames, &DEVNAMES::wOutputOffset), "lp:q");
  // The DN_DEFAULTPRN mark is missing because the chosen printer isn't the default one.
  EXPECT_EQ(names_default(pd.hDevNames), 0);
  EXPECT_EQ(GetDeviceCaps(pd.hDC, HORZRES), 1000);
  EXPECT_EQ(GetDeviceCaps(pd.hDC, LOGPIXELSY), 150);
  DEVMODE mode;
  std::memcpy(&mode, GlobalLock(pd.hDevMode), sizeof mode);
  GlobalUnlock(pd.hDevMode);
  // 1000 columns by 800 rows: wider than high, hence landscape.
  EXPECT_EQ(mode.dmOrientation, DMORIENT_LANDSCAPE);
  DeleteDC(pd.hDC);

  // Offered again, the last choice comes first; OK keeps it and frees the old blocks.
  HGLOBAL old_names = pd.hDevNames, old_mode = pd.hDevMode;
  // Cleared because the DC was deleted above; the check for null further down would otherwise meet
  // the old handle.
  pd.hDC = nullptr;
  pd.Flags = PD_PRINTSETUP;
  plat_commdlg_script_click(IDOK);
  ASSERT_TRUE(PrintDlg(&pd));
  EXPECT_EQ(names_text(pd.hDevNames, &DEVNAMES::wDeviceOffset), "Second");
  // A size of 0 tells that the handle no longer names a block. The caller must not keep copies of
  // the old handles over a successful call.
  EXPECT_EQ(GlobalSize(old_names), 0u);
  EXPECT_EQ(GlobalSize(old_mode), 0u);
  EXPECT_EQ(pd.hDC, nullptr);  // no DC without PD_RETURNDC

  // Cancel keeps everything.
  HGLOBAL kept = pd.hDevNames;
  // The list is moved to First before Cancel, which shows that a choice reaches the record only
  // through OK.
  plat_commdlg_script_text(kPrintPrinterList, "First");
  plat_commdlg_script_click(IDCANCEL);
  EXPECT_FALSE(PrintDlg(&pd));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(pd.hDevNames, kept);
  EXPECT_EQ(names_text(pd.hDevNames, &DEVNAMES::wDeviceOffset), "Second");
  GlobalFree(pd.hDevMode);
  GlobalFree(pd.hDevNames);
}

// ---- Escapes -------------------------------------------------------------------------------

TEST_F(Printing, DCsOtherThanPrintersAnswerEveryEscapeWithZero) {
  HWND w = top(10, 10, 200, 100);
  ShowWindow(w, SW_SHOW);
  HDC screen = GetDC(nullptr), client = GetDC(w), frame = GetWindowDC(w),
      memory = CreateCompatibleDC(screen);
  constexpr int kOpenGlGetInfo = 4353;
  // Four letters packed with the first in the lowest byte: 0x58445651.
  const int32_t qvdx = int32_t('Q' | 'V' << 8 | 'D' << 16 | 'X' << 24);
  // Screen, client, window and memory DCs and a null handle all give the same answer. The cast
  // gives null the type HDC, without which the list has no common type.
  for (HDC dc : {screen, client, frame, memory, static_cast<HDC>(nullptr)}) {
    for (int32_t asked : {int32_t(STARTDOC), qvdx, int32_t(QUERYESCSUPPORT)}) {
      EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, sizeof asked, &asked, nullptr), 0);
      EXPECT_EQ(ExtEscape(dc, QUERYESCSUPPORT, sizeof asked, &asked, 0, nullptr), 0);
      EXPECT_EQ(DrawEscape(dc, QUERYESCSUPPORT, sizeof asked, &asked), 0);
    }
    const int32_t pair[2] = {0, 2};
    EXPECT_EQ(Escape(dc, qvdx, sizeof pair, pair, nullptr), 0);
    EXPECT_EQ(DrawEscape(dc, qvdx, sizeof pair, pair), 0);
    char info[532] = {};
    const int32_t zero = 0;
    EXPECT_EQ(ExtEscape(dc, kOpenGlGetInfo, sizeof zero, &zero, sizeof info, info), 0);
    // 0 means the escape isn't known here. A printer DC that knows it but can't carry it out
    // returns the negative SP_ERROR.
    EXPECT_EQ(start_doc(dc), 0);
  }
  // Each DC goes back the way it came: a created one is deleted, the others are released with the
  // window they were asked for.
  DeleteDC(memory);
  ReleaseDC(w, frame);
  ReleaseDC(w, client);
  ReleaseDC(nullptr, screen);
}

TEST_F(Printing, APrinterServesTheJobEscapesAndKeepsTheirOrder) {
  one_printer((dir_ / "out.ps").string());
  HDC dc = default_dc();
  ASSERT_NE(dc, nullptr);
  for (int32_t code : {NEWFRAME, ABORTDOC, QUERYESCSUPPORT, SETABORTPROC, STARTDOC, ENDDOC}) {
    EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, sizeof code, &code, nullptr), 1) << code;
    EXPECT_EQ(ExtEscape(dc, QUERYESCSUPPORT, sizeof code, &code, 0, nullptr), 1) << code;
  }
  const int32_t other = 4353;
  EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, sizeof other, &other, nullptr), 0);
  // The code is refused because of the stated length of 2, although the buffer really holds 4
  // bytes.
  EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, 2, &other, nullptr), 0);  // too short to hold a code
  EXPECT_EQ(DrawEscape(dc, QUERYESCSUPPORT, sizeof other, &other), 0);
  // Without a job there is nothing to end or abandon.
  EXPECT_EQ(escape(dc, NEWFRAME), SP_ERROR);
  EXPECT_EQ(escape(dc, ENDDOC), SP_ERROR);
  EXPECT_EQ(escape(dc, ABORTDOC), SP_ERROR);
  const int job = start_doc(dc);
  EXPECT_GE(job, 1);
  EXPECT_EQ(start_doc(dc), SP_ERROR);  // one job at a time
  // NEWFRAME returns the number of the page it ended, at least 1 and then at least 2.
  EXPECT_GE(escape(dc, NEWFRAME), 1);
  EXPECT_GE(escape(dc, NEWFRAME), 2);
  EXPECT_GE(escape(dc, ENDDOC), 0);
  // Read only after ENDDOC, when the document is complete. The page count stands in the trailer,
  // as it isn't known before the end.
  const std::string ps = print_read_file(dir_ / "out.ps");
  EXPECT_NE(ps.find("%%Page: 2 2\n"), std::string::npos);
  EXPECT_NE(ps.find("%%Trailer\n%%Pages: 2\n%%EOF\n"), std::string::npos);
  EXPECT_GT(start_doc(dc), job);  // the next job starts afresh
  EXPECT_GE(escape(dc, ABORTDOC), 0);
  DeleteDC(dc);
}

TEST_F(Printing, APageSetsItsSizeAndPlacesEachImageByItsMatrix) {
  // 1000 x 1500 printable pixels at 200 dpi, 50 and 100 pixels in from the page's edges:
  // a page of 1100 x 1700 pixels, 396 x 612 points.
  one_printer((dir_ / "out.ps").string(), "Dpi=200\nWidth=1000\nHeight=1500\nLeft=50\nTop=100\n");
  HDC dc = default_dc();
  ASSERT_NE(dc, nullptr);
  const std::vector<uint32_t> px = {0xFF0000, 0x00FF00, 0x0000FF, 0x102030,
                                    0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0,
                                    0x000000, 0xFFFFFF, 0x123456, 0x654321};
  const Dib dib(4, 3, px);
  ASSERT_GE(start_doc(dc), 1);
  // Twice its size at 10, 20; mirrored across; a part of it (columns 1-2 of the middle
  // row) at 100, 100 stretched to 40 x 10; a rectangle reaching past the image's left
  // edge keeps only the columns the image has.
  EXPECT_EQ(StretchDIBits(dc, 10, 20, 8, 6, 0, 0, 4, 3, dib.bits.data(), dib.info(),
                          DIB_RGB_COLORS, SRCCOPY), 3);
  // A negative width draws leftwards from 18 to 10, over the same place as the first image.
  EXPECT_EQ(StretchDIBits(dc, 18, 20, -8, 6, 0, 0, 4, 3, dib.bits.data(), dib.info(),
                          DIB_RGB_COLORS, SRCCOPY), 3);
  // The result is 3 though one row is used: it counts the rows of the DIB passed, not those of the
  // part taken. Row 1 of three is the middle one whether counted from the top or the bottom.
  EXPECT_EQ(StretchDIBits(dc, 100, 100, 40, 10, 1, 1, 2, 1, dib.bits.data(), dib.info(),
                          DIB_RGB_COLORS, SRCCOPY), 3);
  // Source columns run from -2 to 3 over page columns 0 to 5, so the image's own columns 0 to 3
  // land on 2 to 5.
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 6, 3, -2, 0, 6, 3, dib.bits.data(), dib.info(),
                          DIB_RGB_COLORS, SRCCOPY), 3);
  // Through an isotropic mapping: 4 x 3 logical units onto 400 x 600 shrinks to 400 x 300.
  SetMapMode(dc, MM_ISOTROPIC);
  // The order matters: the mapping mode first, then the window extent, then the viewport extent,
  // which is where the isotropic mode evens out the scales. They would be 100 across and 200 down;
  // the smaller, 100, serves for both.
  SetWindowExtEx(dc, 4, 3, nullptr);
  SetViewportExtEx(dc, 400, 600, nullptr);
  SetViewportOrgEx(dc, 500, 700, nullptr);
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 3, 0, 0, 4, 3, dib.bits.data(), dib.info(),
                          DIB_RGB_COLORS, SRCCOPY), 3);
  // Only copies print.
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 4, 3, 0, 0, 4, 3, dib.bits.data(), dib.info(),
                          DIB_RGB_COLORS, SRCINVERT), 0);
  ASSERT_EQ(escape(dc, NEWFRAME), 1);
  ASSERT_GE(escape(dc, ENDDOC), 0);
  DeleteDC(dc);

  const std::string ps = print_read_file(dir_ / "out.ps");
  EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0\n", 0), 0u);
  EXPECT_NE(ps.find("%%BoundingBox: 0 0 396 612\n"), std::string::npos);
  EXPECT_NE(ps.find("<< /PageSize [396 612] >> setpagedevice\n"), std::string::npos);
  // Printable pixels, y down from the area's corner (18 points in, 36 points down).
  EXPECT_NE(ps.find("[0.36 0 0 -0.36 18 576] concat\n0 0 1000 1500 rectclip\n"), std::string::npos);
  const std::vector<PsImage> images = images_of(ps);
  // Five, not six: the refused SRCINVERT call must leave nothing on the page. This also guards the
  // indexing of the tables below.
  ASSERT_EQ(images.size(), 5u);
  // Checked by hand at the edges: in the first, x = 10 gives 0.5 * 10 - 5 = 0 and x = 18 gives 4.
  // In the mirrored one x = 18 gives -9 + 9 = 0 and x = 10 gives 4. In the last, the origin 500,
  // 700 over the scale 100 gives -5 and -7.
  const std::vector<double> matrices[] = {{0.5, 0, 0, 0.5, -5, -10},
                                          {-0.5, 0, 0, 0.5, 9, -10},
                                          {0.05, 0, 0, 0.1, -5, -10},
                                          {1, 0, 0, 1, -2, 0},
                                          {0.01, 0, 0, 0.01, -5, -7}};
  const std::vector<uint32_t> middle = {0x708090, 0xA0B0C0};
  const std::vector<uint8_t> pixels[] = {rgb_bytes(px), rgb_bytes(px), rgb_bytes(middle),
                                         rgb_bytes(px), rgb_bytes(px)};
  // The third image is 2 x 1: only the part asked for is written, not the whole image with a clip.
  const int sizes[][2] = {{4, 3}, {4, 3}, {2, 1}, {4, 3}, {4, 3}};
  for (size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(images[i].width, sizes[i][0]);
    EXPECT_EQ(images[i].height, sizes[i][1]);
    ASSERT_EQ(images[i].matrix.size(), 6u);
    // The narrow tolerance asks for factors such as 0.05 to be written with nearly all their
    // digits; rounding to a few places would fail here.
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(images[i].matrix[size_t(k)], matrices[i][size_t(k)], 1e-12);
    EXPECT_EQ(images[i].rgb, pixels[i]);
  }
}

TEST_F(Printing, AnImageOfEveryByteValueSurvivesTheCoding) {
  one_printer((dir_ / "out.ps").string());
  HDC dc = default_dc();
  // 7 x 11 pixels (231 bytes: a partial last group) of all values, with a run of zeros;
  // the first four bytes code as a group beginning with '%' (0x0C7213C4 / 85^4 is 4).
  std::vector<uint32_t> px = {0x0C7213, 0xC40000};
  // Pixels 2 to 19 are black. With the two zero bytes before them, bytes 4 to 59 are zero,
  // fourteen whole groups that can be coded short.
  for (int i = 2; i < 77; ++i) px.push_back(i < 20 ? 0u : uint32_t(i * 0x030507 * 37) & 0xFFFFFF);
  // Rows of 21 bytes are padded to 24, so padding that slipped through would give 264 bytes
  // instead of 231.
  const Dib dib(7, 11, px);
  ASSERT_GE(start_doc(dc), 1);
  EXPECT_EQ(StretchDIBits(dc, 0, 0, 7, 11, 0, 0, 7, 11, dib.bits.data(), dib.info(),
                          DIB_RGB_COLORS, SRCCOPY), 11);
  ASSERT_EQ(escape(dc, NEWFRAME), 1);
  ASSERT_GE(escape(dc, ENDDOC), 0);
  DeleteDC(dc);
  const std::string ps = print_read_file(dir_ / "out.ps");
  const std::vector<PsImage> images = images_of(ps);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].rgb, rgb_bytes(px));
  // No line of the document runs past 255 characters or starts a data line with '%'.
  std::istringstream lines(ps);
  std::string line;
  bool in_data = false;
  bool first_data_line = false;
  while (std::getline(lines, line)) {
    EXPECT_LE(line.size(), 255u);
    if (in_data) {
      // A program reading the document's structure would take a line beginning with '%' for a
      // comment or a page mark.
      EXPECT_NE(line[0], '%');
      if (first_data_line) {
        // The first group is known to begin with '%', digit 4 above '!', so the space put before
        // it must be there. This keeps the check above from passing merely because no such line
        // came up.
        EXPECT_EQ(line.rfind(" %", 0), 0u) << line;
      }
      first_data_line = false;
    }
    // Set after the checks, so the operator's own line isn't taken for data; the line with the end
    // mark, handled next, is still checked.
    if (line == "image") in_data = first_data_line = true;
    if (line.find("~>") != std::string::npos) in_data = false;
  }
}

// ---- The abort procedure and failures ------------------------------------------------------

struct AbortWatch {
  HDC dc = nullptr;
  int calls = 0;
  // Calls count from 1, and the answer stays FALSE from this one on.
  int answer_false_at = 0;  // 0: always go on
  bool delete_dc = false;
  int nested = 0;  // the result of an escape sent from inside
};
// Global because an abort procedure is a plain function that gets only the DC and a code. Tests
// must set it up before the first page is written.
AbortWatch g_watch;

// Tries a second NEWFRAME from within the one being written. It has to be refused at once: if it
// wrote a page it would call this procedure again without end.
BOOL watching_abort(HDC dc, int code) {
  EXPECT_EQ(dc, g_watch.dc);
  EXPECT_EQ(code, 0);
  ++g_watch.calls;
  g_watch.nested = escape(dc, NEWFRAME);
  // Deletes the DC and still answers TRUE, so a job that ends here ends because of the deletion
  // and not the answer.
  if (g_watch.delete_dc) DeleteDC(dc);
  return g_watch.answer_false_at && g_watch.calls >= g_watch.answer_false_at ? 0 : 1;
}

void big_page(HDC dc) {
  // About 200 KB of coded data: several blocks, so the procedure is asked between them.
  std::vector<uint32_t> px(256 * 256);
  // Scattered values keep the data from shrinking into runs of zeros. 196608 bytes become about
  // 245760 coded characters.
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint32_t(i * 2654435761u) & 0xFFFFFF;
  const Dib dib(256, 256, px);
  StretchDIBits(dc, 0, 0, 512, 512, 0, 0, 256, 256, dib.bits.data(), dib.info(), DIB_RGB_COLORS,
                SRCCOPY);
}

TEST_F(Printing, TheAbortProcedureIsAskedWhileAPageIsWritten) {
  const fs::path out = dir_ / "out.ps";
  one_printer(out.string());
  HDC dc = default_dc();
  g_watch = AbortWatch{};
  g_watch.dc = dc;
  // The function's address is itself the input, with a length of 0. It stays set on the DC: the
  // later jobs in this test are asked without setting it again.
  ASSERT_EQ(Escape(dc, SETABORTPROC, 0, reinterpret_cast<const void*>(&watching_abort), nullptr), 1);
  ASSERT_GE(start_doc(dc), 1);
  big_page(dc);
  EXPECT_EQ(escape(dc, NEWFRAME), 1);
  EXPECT_GE(g_watch.calls, 3);
  // Holds the result of the last nested call only, as each call overwrites it.
  EXPECT_EQ(g_watch.nested, SP_ERROR);  // the job is busy while it is written
  EXPECT_GE(escape(dc, ENDDOC), 0);
  EXPECT_TRUE(fs::exists(out));

  // FALSE abandons the job: -2, and the file being written goes.
  fs::remove(out);
  g_watch.calls = 0;
  g_watch.answer_false_at = 2;
  ASSERT_GE(start_doc(dc), 1);
  big_page(dc);
  EXPECT_EQ(escape(dc, NEWFRAME), SP_APPABORT);
  // Exactly 2: once it has said no, the procedure isn't asked again.
  EXPECT_EQ(g_watch.calls, 2);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(files_in(dir_).size(), 2u);  // settings and temp: nothing beside the target
  // The job is over: neither ABORTDOC nor ENDDOC is needed, and the next one starts afresh.
  EXPECT_EQ(escape(dc, ENDDOC), SP_ERROR);
  g_watch.answer_false_at = 0;
  ASSERT_GE(start_doc(dc), 1);
  EXPECT_EQ(escape(dc, NEWFRAME), 1);
  EXPECT_GE(escape(dc, ENDDOC), 0);
  EXPECT_TRUE(fs::exists(out));

  // A DC deleted from inside the procedure drops its job.
  fs::remove(out);
  g_watch.calls = 0;
  g_watch.delete_dc = true;
  ASSERT_GE(start_doc(dc), 1);
  big_page(dc);
  EXPECT_EQ(escape(dc, NEWFRAME), SP_ERROR);
  // One call only, as nothing may use the DC after it has been deleted. The result is SP_ERROR
  // here, not SP_APPABORT, since the program didn't say no.
  EXPECT_EQ(g_watch.calls, 1);
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(files_in(dir_).size(), 2u);
  // 0 rather than SP_ERROR: the handle no longer counts as a printer. For the same reason the test
  // has no DeleteDC at its end.
  EXPECT_EQ(escape(dc, STARTDOC), 0);  // the handle is gone
}

TEST_F(Printing, AFailedWriteIsOutOfDiskAndTheJobIsOver) {
  // A Linux device that opens normally and fails each write as if the disk were full, so the job
  // starts and the error shows up only when data goes out.
  one_printer("/dev/full");
  HDC dc = default_dc();
  ASSERT_GE(start_doc(dc), 1);
  big_page(dc);
  EXPECT_EQ(escape(dc, NEWFRAME), SP_OUTOFDISK);
  // The error code is a small negative number, so in two's complement this higher bit is set in
  // it.
  EXPECT_EQ(SP_OUTOFDISK & SP_NOTREPORTED, SP_NOTREPORTED);  // told by its code
  EXPECT_EQ(escape(dc, ENDDOC), SP_ERROR);
  EXPECT_EQ(escape(dc, ABORTDOC), SP_ERROR);
  // A page too small to fill the stream's buffer fails at the end of the page just as well.
  ASSERT_GE(start_doc(dc), 1);
  // Needs the stream to be flushed within NEWFRAME; otherwise the error would surface only at
  // ENDDOC.
  EXPECT_EQ(escape(dc, NEWFRAME), SP_OUTOFDISK);
  DeleteDC(dc);
}

TEST_F(Printing, AbandonedJobsLeaveTheTargetAsItWas) {
  const fs::path out = dir_ / "out.ps";
  write_file(out, "old");
  one_printer(out.string());
  HDC dc = default_dc();
  ASSERT_GE(start_doc(dc), 1);
  big_page(dc);
  // A whole page has been accepted by now, yet abandoning the job must still leave the old
  // contents in the target.
  ASSERT_EQ(escape(dc, NEWFRAME), 1);
  EXPECT_EQ(escape(dc, ABORTDOC), 1);
  EXPECT_EQ(print_read_file(out), "old");
  // Deleting the DC in the middle of a job abandons it too.
  ASSERT_GE(start_doc(dc), 1);
  ASSERT_EQ(escape(dc, NEWFRAME), 1);
  DeleteDC(dc);
  EXPECT_EQ(print_read_file(out), "old");
  // settings, temp and out.ps itself; a working file left behind would make four.
  EXPECT_EQ(files_in(dir_).size(), 3u);
}

TEST_F(Printing, FilePortJobsAreNewFilesInTheTemporaryDirectoryNamedOnStandardError) {
  one_printer("FILE:");
  HDC dc = default_dc();
  testing::internal::CaptureStderr();
  ASSERT_GE(start_doc(dc, "Slides"), 1);
  ASSERT_GE(escape(dc, ENDDOC), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  const std::vector<fs::path> made = files_in(dir_ / "temp");
  ASSERT_EQ(made.size(), 1u);
  const std::string name = made[0].filename().string();
  const std::string prefix = "Slides-" + std::to_string(getpid()) + "-";
  EXPECT_EQ(name.rfind(prefix, 0), 0u) << name;
  // Compared as a whole, so nothing else may be written to standard error during the job.
  EXPECT_EQ(said, "Slides: printed to " + made[0].string() + "\n");
  // A name already taken, even by a link, is left alone; the job takes the next.
  const int n = std::stoi(name.substr(prefix.size()));
  const fs::path victim = dir_ / "victim";
  write_file(victim, "mine");
  // Occupies the next number with a link to another file. Opening that name for writing would
  // follow the link and overwrite victim, so the job has to create its file anew and go on to n +
  // 2.
  fs::create_symlink(victim, dir_ / "temp" / (prefix + std::to_string(n + 1) + ".ps"));
  testing::internal::CaptureStderr();
  ASSERT_GE(start_doc(dc, "Slides"), 1);
  ASSERT_GE(escape(dc, ENDDOC), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(prefix + std::to_string(n + 2) + ".ps"),
            std::string::npos);
  EXPECT_EQ(print_read_file(victim), "mine");
  // An abandoned job's file goes.
  ASSERT_GE(start_doc(dc, "Gone"), 1);
  EXPECT_EQ(escape(dc, ABORTDOC), 1);
  for (const fs::path& p : files_in(dir_ / "temp"))
    EXPECT_EQ(p.filename().string().rfind("Gone", 0), std::string::npos);
  DeleteDC(dc);
}

TEST_F(Printing, AFileNameMadeFromADocumentNameStaysInTheTemporaryDirectory) {
  const std::string tail = "-" + std::to_string(getpid()) + "-7.ps";
  const std::string dir = (dir_ / "temp").string() + "/";
  // Slash, backslash and line break each become '_' while dots stay. Without a separator, ".." is
  // just part of a name and can't lead out of the directory.
  EXPECT_EQ(platwin::file_port_path("../up/a\\b\nc", 7), dir + ".._up_a_b_c" + tail);
  EXPECT_EQ(platwin::file_port_path("", 7), dir + "document" + tail);
  // Cut to 64 bytes without splitting a character: 63 x "a" then a two-byte letter.
  EXPECT_EQ(platwin::file_port_path(std::string(63, 'a') + "\xC3\xA9" + "zz", 7),
            dir + std::string(63, 'a') + tail);
}

// ---- Movable memory ----------------------------------------------------------------------

TEST(GlobalMemory, BlocksAreZeroedCountLocksAndGoWhenFreed) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 16);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), 16u);
  uint8_t* at = static_cast<uint8_t*>(GlobalLock(block));
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(at, at + 16), std::vector<uint8_t>(16, 0));
  // A second lock gives the same address and raises the count to 2, which is why the first unlock
  // reports that the block is still locked.
  EXPECT_EQ(GlobalLock(block), at);
  EXPECT_TRUE(GlobalUnlock(block));   // one lock left
  EXPECT_FALSE(GlobalUnlock(block));  // the last
  // An unlock too many changes nothing; the count doesn't go below zero.
  EXPECT_FALSE(GlobalUnlock(block));  // none held
  // GlobalFree returns null when it worked and the handle itself when it failed, as the second
  // call on the freed block does.
  EXPECT_EQ(GlobalFree(block), nullptr);
  EXPECT_EQ(GlobalSize(block), 0u);
  EXPECT_EQ(GlobalLock(block), nullptr);
  EXPECT_EQ(GlobalFree(block), block);
}

}  // namespace
