// The DWG kit: reads drawings of releases AC1002 to AC1009 and writes AC1009 drawings,
// one record at a time, in the call shapes the DWG reader and the reference merge use.
// The kit keeps one current record of each kind (header, table entry, entity header,
// entity data, extended-data item) and two drawing slots chosen by dwg_current; every
// call acts on the slot dwg_current names. Calls return non-zero on success and 0 on any
// failure, bad input included; nothing here prints.
#pragma once

#include <cstdint>
#include <cstdio>

// ---- Release codes (setoutputversion, DWG_HEADER::version) ----
enum : int {
  DWG_VERSION_AC1002 = 0,
  DWG_VERSION_AC1003 = 1,
  DWG_VERSION_AC1004 = 2,
  DWG_VERSION_AC1006 = 3,
  DWG_VERSION_AC1009 = 4,
};

// ---- Entity type codes ----
enum : int {
  DWG_LINE = 1,
  DWG_POINT = 2,
  DWG_CIRCLE = 3,
  DWG_SHAPE = 4,
  DWG_TEXT = 7,
  DWG_ARC = 8,
  DWG_TRACE = 9,
  DWG_SOLID = 11,
  DWG_BLOCK = 12,
  DWG_ENDBLK = 13,
  DWG_INSERT = 14,
  DWG_ATTDEF = 15,
  DWG_ATTRIB = 16,
  DWG_SEQEND = 17,
  DWG_JUMP = 18,  // section jump record: the section goes on elsewhere in the file
  DWG_POLYLINE = 19,
  DWG_VERTEX = 20,
  DWG_3DLINE = 21,
  DWG_3DFACE = 22,
  DWG_DIMENSION = 23,
};

// ---- Tables, by the kit's table names, in the order the file's directory lists them ----
namespace dwg_table {
enum : int {
  blockheader = 0,
  layer,
  shapefile,  // text styles
  linetype,
  view,
  ucs,
  vport,
  regapp,
  dimstyle,
  vportenthdr,
  count
};
}  // namespace dwg_table

// Flag bits of a table entry's flag byte.
enum : int {
  DWG_ENTRY_FROZEN = 1,      // layers
  DWG_ENTRY_ANONYMOUS = 1,   // block headers
  DWG_ENTRY_XREF = 4,        // block headers: an external reference
  DWG_ENTRY_ERASED = 0x80,
};

// Largest body of a table entry (after flag and name) and of an entity, in bytes.
constexpr int DWG_ENTRY_BODY_MAX = 512;
constexpr int DWG_RAW_MAX = 65536;
constexpr int DWG_TEXT_MAX = 65536;
constexpr int DWG_NAME_MAX = 32;

// Header variables kept whole: the bytes of an AC1009 header after the table directory.
constexpr int DWG_HEADER_VARS = 0x65F;

constexpr int DWG_LINETYPE_BYBLOCK = 0x7FFE;

// ---- The header record ----
struct DWG_HEADER {
  int version;                 // release code; -1 when the release is not one the kit reads
  char release[8];             // the release string as found ("AC1009", "AC1015", ...)
  double insbase[3], extmin[3], extmax[3];
  double limmin[2], limmax[2];
  double viewctr[2], viewsize;
  char menu[16];
  int handling;                // 1: entities carry handles
  unsigned char handseed[8];
  int table_count[dwg_table::count];    // entries of each table
  int table_size[dwg_table::count];     // bytes of one entry as stored
  long table_address[dwg_table::count]; // file offset of the first entry
  long entities_start, entities_end, blocks_start, blocks_end, extras_start, extras_end;
  unsigned char vars[DWG_HEADER_VARS];  // every header variable, as stored in AC1009
};

// ---- The table-entry record (one for every table) ----
struct DWG_TABLE_ENTRY {
  int flag;                    // flag byte (DWG_ENTRY_*)
  int erased;                  // flag has DWG_ENTRY_ERASED
  char name[DWG_NAME_MAX + 1];
  // layers
  int color;                   // negative when the layer is off
  int linetype;
  // block headers
  long block_offset;           // offset of the definition in the block section
  // viewports (and the view values of views)
  double lower_left[2], upper_right[2];
  double target[3], direction[3];
  double twist, height, center[2], aspect, lens;
  // every other value of the entry, as stored in AC1009 after flag and name
  unsigned char body[DWG_ENTRY_BODY_MAX];
  int body_len;
};

// ---- The entity header record ----
struct DWG_ENTITY_HEADER {
  int type;                    // DWG_* type code
  int erased;
  int layer;                   // layer table entry number
  int color;                   // 0 by block, 1..255, 256 by layer
  int linetype;                // linetype entry number; -1 by layer, DWG_LINETYPE_BYBLOCK
  double thickness;
  int has_extrusion;
  double extrusion[3];
  int has_xdata;               // readentity1: extended data follows (startextendeddataread)
  int paper;                   // space value stored by some drawings; -1 when absent
  int handle_len;              // 0 when the entity has no handle
  unsigned char handle[8];
  int flag;                    // the entity's flag byte as stored (read only)
  int opts;                    // the entity's option bits as stored (read only)
  int has_following;           // POLYLINE or INSERT followed by VERTEX / ATTRIB ... SEQEND
};

// ---- The entity data record ----
struct DWG_ENTITY {
  // points: LINE start/end; POINT; CIRCLE/ARC centre; TEXT insertion and alignment;
  // TRACE/SOLID/3DFACE corners; INSERT insertion; VERTEX location; BLOCK base point
  double pt0[3], pt1[3], pt2[3], pt3[3];
  double radius, start_angle, end_angle;            // radians
  double height, rotation, width_factor, oblique;   // TEXT (rotation also INSERT)
  int style, generation, halign, valign, has_align;
  int text_len;
  char text[DWG_TEXT_MAX + 1];                      // TEXT string, BLOCK name
  int block;                                        // INSERT, DIMENSION block number
  double scale[3];                                  // INSERT
  int columns, rows;
  double column_spacing, row_spacing;
  int poly_flag;                                    // POLYLINE flag word
  double start_width, end_width;
  int m_count, n_count, m_density, n_density, smooth_type;
  double bulge, tangent;                            // VERTEX
  int vertex_flag;
  int face[4];                                      // polyface record vertex numbers
  int face_count;
  long seqend_owner;                                // SEQEND: offset of its owner (read only)
  // values of the entity the kit does not lay out, kept so that a copy is exact
  unsigned char raw[DWG_RAW_MAX];
  int raw_len;
  int raw_opts;                                     // option bits whose values are in raw
};

// ---- The extended-data item record ----
enum : int {
  DWG_XD_STRING = 1000, DWG_XD_APPNAME = 1001, DWG_XD_CONTROL = 1002, DWG_XD_LAYER = 1003,
  DWG_XD_BINARY = 1004, DWG_XD_HANDLE = 1005, DWG_XD_POINT = 1010, DWG_XD_POSITION = 1011,
  DWG_XD_DISPLACEMENT = 1012, DWG_XD_DIRECTION = 1013, DWG_XD_REAL = 1040,
  DWG_XD_DISTANCE = 1041, DWG_XD_SCALE = 1042, DWG_XD_INT16 = 1070, DWG_XD_INT32 = 1071,
};
struct DWG_XDATA {
  int code;                    // DWG_XD_*
  int appid;                   // DWG_XD_APPNAME: registered application entry number
  int control;                 // DWG_XD_CONTROL: 0 "{", 1 "}"
  long ival;                   // 1070, 1071, and the layer entry number of 1003
  double real;
  double point[3];
  int len;                     // bytes of str (1000, 1004, 1005)
  unsigned char str[256];
};

// ---- The kit's state ----
extern int dwg_current;        // drawing slot the calls act on: 0 or 1
extern DWG_HEADER dwg_header;
extern DWG_TABLE_ENTRY dwg_table_entry;
extern DWG_ENTITY_HEADER dwg_entity_header;
extern DWG_ENTITY dwg_entity;
extern DWG_XDATA dwg_xdata;

// The opener the kit uses for its files; the design-file readers install theirs.
typedef FILE* (*DWG_FOPEN)(const char* path, const char* mode);
void dwg_set_fopen(DWG_FOPEN opener);

// ---- Reading ----
void initad();                                          // closes both slots, resets records
int initializeread(const char* path, int, int, int);    // buffer sizes are not used
int readheader();                                       // 0: not a drawing the kit reads
int terminateread();
int startentityread();
int readentity1();                                      // 1 while an entity header was read
int startextendeddataread();
int readextendeddata();                                 // 0 after the last item
int readentity2();
int startblockdefread();                                // definition of the last block header
int endblockdefread();

int startblockheaderread();
int readblockheader();
int startlayerread();
int readlayer();
int startshaperead();                                   // text styles
int readshapefile();
int startlinetyperead();
int readlinetype();
int startviewread();
int readview();
int startucsread();
int readucs();
int startvportread();
int readvport();
int startregappread();
int readregapp();
int startdimstyleread();
int readdimstyle();
int startvportenthdrread();
int readvportenthdr();

// ---- Writing (AC1009) ----
int initializewrite(const char* path, int);
int setoutputversion(int version);                      // only DWG_VERSION_AC1009 is written
int writeheader();
int startentitywrite();
int writeentity1();
int startextendeddatawrite();
int writeextendeddata();
int writeentity2();
int emitentity();
int startblockdefwrite();
int initializeblockdef(int block);
int terminatewrite();                                   // 0: the file could not be written

int startblockheaderwrite();
int writeblockheader();
int startlayerwrite();
int writelayer();
int startshapewrite();
int writeshapefile();
int startlinetypewrite();
int writelinetype();
int startviewwrite();
int writeview();
int startucswrite();
int writeucs();
int startvportwrite();
int writevport();
int startregappwrite();
int writeregapp();
int startdimstylewrite();
int writedimstyle();
int startvportenthdrwrite();
int writevportenthdr();

// An entity data record with every value at its default (scales and width factor 1,
// one column and row, nothing kept as bytes), for writers that fill only what they have.
void dwg_default_entity(DWG_ENTITY* e);

// A header record of a new drawing (menu "acad", unit scales), for writers that start
// from nothing; readheader then overwrites what the drawing it reads holds.
void dwg_default_header(DWG_HEADER* h);
