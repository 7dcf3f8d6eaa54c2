// ISO 8211 map products: the record routines the ADRG and ASRP modules share (the probe,
// record skipping, product kind, name search and companion names, in-memory record scans)
// and the ADRG module's own record. Callers outside rqx/ADRG/ and rqx/ASRP/ reach the
// modules through their registration and the GFILE's slots.
//
// The readers never interpret an ISO 8211 directory: they use each record's length
// (leader bytes 0-4), its leader identifier (5-9), the base address of its field area
// (12-16) and, for ASRP, the entry map (20, 21, 23), and find fields by fixed offsets or
// by counting terminators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rqx/rqx_module.h"

// ---- ISO 8211 records ---------------------------------------------------------------------

constexpr int ISO_FIELD_TERMINATOR = 0x1E;
constexpr int ISO_UNIT_TERMINATOR = 0x1F;
constexpr size_t ISO_LEADER_SIZE = 24;
constexpr size_t ISO_LEADER_ID_AT = 5;          // 5 bytes: "2L   " or " D   "
constexpr size_t ISO_LEADER_ID_SIZE = 5;
constexpr size_t ISO_LEADER_KIND_AT = 6;        // "D" in a data record
constexpr size_t ISO_BASE_AT = 12;              // 5 digits: base address of the field area
constexpr size_t ISO_LENGTH_SIZE_AT = 20;       // entry map: field-length size,
constexpr size_t ISO_POSITION_SIZE_AT = 21;     // field-position size,
constexpr size_t ISO_TAG_SIZE_AT = 23;          // tag size
constexpr size_t ISO_NUMBER_DIGITS = 5;         // record length and base address
constexpr size_t ISO_RECORD_ID_SIZE = 6;        // record-identifier field with its terminator
constexpr const char* ISO_DDR_ID = "2L   ";     // data description record
constexpr const char* ISO_DR_ID = " D   ";      // data record

// Kinds given by the probe (cd_prefix).
enum : int { CD_NONE = 0, CD_ADRG_IMAGE = 1, CD_ADRG_LEGEND = 2, CD_ASRP_IMAGE = 3 };
// The probe reads this much of the file; the records it looks at must lie inside.
constexpr size_t CD_PROBE_BYTES = 1024;

// Kinds given by ISO8211_data_type.
enum : int { ISO_NO_GEN = -1, ISO_UNKNOWN_PRODUCT = 0, ISO_ADRG = 1, ISO_ADRI = 2 };

// A stream opened by name through the file's I/O back end, closed when it goes.
class CdStream {
 public:
  CdStream(GFILE* file, const std::string& name, const char* mode)
      : file_(file), fp_(file->fopen(name.c_str(), mode)) {}
  ~CdStream() { close(); }
  CdStream(const CdStream&) = delete;
  CdStream& operator=(const CdStream&) = delete;
  void* get() const { return fp_; }
  explicit operator bool() const { return fp_ != nullptr; }
  // Gives the stream up to the caller, who closes it.
  void* release() {
    void* fp = fp_;
    fp_ = nullptr;
    return fp;
  }
  void close() {
    if (fp_) file_->fclose(fp_);
    fp_ = nullptr;
  }

 private:
  GFILE* file_;
  void* fp_;
};

// The probe: the file's kind (CD_*) from its name and leader_area, byte 5 of the first
// bytes of the file. Sets no status.
int cd_prefix(GFILE* file, const char* name, const unsigned char* leader_area);
// Reads a decimal number of up to five digits from the stream; a non-digit ends it early
// and is read again later. 1 on success; 0 with status RQX_READ_FAILED at the end of the
// stream or when the backward seek fails.
int cd_read_number(GFILE* file, void* stream, int64_t* value);
// Skips count whole records, reads the length (out[0]) and base address (out[1]) of the
// next one and leaves the stream just after its record-identifier field; *start, when
// given, receives the record's file position. 1 on success, 0 with RQX_READ_FAILED.
int skiprec(GFILE* file, void* stream, int count, int64_t* out, int64_t* start = nullptr);
// ISO_ADRG or ISO_ADRI from the named general information file; ISO_UNKNOWN_PRODUCT or
// ISO_NO_GEN when it cannot be opened.
int ISO8211_data_type(GFILE* file, const std::string& gen_name);
// Position of pattern in the last component of name (which begins at the last '\' or
// '/', the separator included), compared case-sensitively; -1 when absent.
int cmpstrpat(const char* pattern, const char* name);
// Finds an extension in the name in any letter case: the upper-case form, the lower-case
// form, then any mixture. True when found; *lower tells that the lower-case form matched
// (a mixture counts as upper case).
bool cd_find_extension(const char* name, const char* upper, bool* lower);
// Like cmpstrpat but ignoring letter case (record names searched in the opened name).
int cd_find_name(const std::string& pattern, const char* name);
// The name with its last `from_end` characters replaced by tail; false when the name
// is shorter than that.
bool cd_replace_tail(const char* name, size_t from_end, const char* tail, std::string* out);
// The tail's letters in lower case when lower is set.
std::string cd_case(const char* tail, bool lower);

// A whole record held in memory (ASRP readers).
// The kind of a record from its entry map (at least a leader's bytes): 1 (entry map 4, 4,
// 3), 2 (field-position and tag sizes 3, 3) or 0.
int asrp_parse_leader(const unsigned char* record);
// From position, the position just after the next run of terminators; -1 when the record
// (length bytes) ends first.
int64_t asrp_next_unit(const unsigned char* record, int64_t position, int64_t length);
// Reads one whole record from the stream's position (its length from its first five
// digits, which must be non-zero); false when it cannot be read whole.
bool cd_read_record(GFILE* file, void* stream, std::vector<unsigned char>* record);
// The decimal value of `digits` characters at position (leading blanks skipped, a
// non-digit ends it); false when they do not lie inside the record.
bool cd_field_number(const std::vector<unsigned char>& record, int64_t position, int digits, int64_t* value);

// The header ids the map product modules answer alike: 4 (16 zero doubles), 9 (4), 21
// (3), 100-102 (the tile record's size and counts, 0 without one), and 0 for 7, 8, 19, 26
// (a double), 200, 201, 400, 401, 501. False for any other id (nothing written).
bool cd_common_hdr(const GFILE* file, int id, void* value);

// ---- The ADRG module ------------------------------------------------------------------------

constexpr int ADRG_TILE_SIZE = 128;
constexpr int64_t ADRG_TILE_BYTES = ADRG_TILE_SIZE * ADRG_TILE_SIZE;   // one plane
constexpr int64_t ADRG_DATA_START = 2048;       // first stored tile of a colour image
constexpr int64_t ADRI_DATA_START = 512;        // of a grey image
constexpr int ADRG_CPH_TILES = 4;               // colour patch images: 4 x 4 tiles

// Offsets in the field areas of the general information and source graphics records.
constexpr int64_t ADRG_OVR_COUNTS = 82, ADRG_OVR_FLAG = 117, ADRG_OVR_MAP = 165, ADRI_OVR_MAP = 135;
constexpr int64_t ADRG_IMG_NAME = 10, ADRG_IMG_COUNTS = 262, ADRG_IMG_FLAG = 297, ADRG_IMG_MAP = 345,
                  ADRI_IMG_MAP = 315;
constexpr int64_t ADRG_LEG_NAME = 6, ADRG_LEG_COUNTS = 40, ADRG_LEG_FLAG = 75, ADRG_LEG_MAP = 123;
constexpr int ADRG_RECORD_NAME = 8;             // characters of an image's or legend's name

// The module's record behind GFILE::specs.
struct ADRE_INFO {
  void* stream;               // the image file, opened again by name
  int32_t data_type;          // RQX_DT_RGB_BYTERUNS (ADRG) or RQX_DT_BYTE (ADRI)
  int32_t tile_size;
  int32_t tiles_across;
  int32_t tiles_down;
  int32_t* map;               // tiles down x tiles across: 1-based stored position, 0 or less blank
  int32_t current_tile;
  int64_t current_offset;
};

// Builds the record for the named file (status set on failure; nothing left allocated).
int cdras_open(const char* name, GFILE* file);
// The core's open for probe kinds 1 and 2: the file, or null with its status set.
GFILE* open_cd_r(GFILE* file, const char* name);
// 1: 1; 2: width; 3: height; 4: tile size. Others RQX_BAD_FIELD and result 1.
int cdras_inquire(GFILE* file, int what, int32_t* out);
int cdras_seek(GFILE* file, int index);
void cdras_rewind(GFILE* file);
int cdras_tell(GFILE* file);
int cdras_eof(GFILE* file);
void cdras_close(GFILE* file);
int adre_get_tile(GFILE* file, int count, void** planes);
int adre_gethdrdata(GFILE* file, int id, void* value);
int adre_getstat(GFILE* file, GSTAT* stat);
int adre_get_format(GFILE* file);

// The ASRP module's open for probe kind 3 (rqx/ASRP/).
GFILE* RQX_open_asrp(GFILE* file, const char* name);
