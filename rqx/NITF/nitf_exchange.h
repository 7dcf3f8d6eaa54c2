// The NITF header exchange record: a self-contained copy of every header text of an open
// NITF 2.0 file, handed out by rqx_get_hdr_data(file, RQX_HDR_NITF_HEADER, &record) and
// taken back by rqx_set_hdr_data(file, RQX_HDR_NITF_HEADER, record) on a file being written.
//
// Texts are zero-terminated and one character longer than their field in the file; counts
// and lengths are decimal texts as in the file. A record handed out belongs to the file
// (the file keeps only the latest: asking again releases the earlier one, and closing the
// file releases the last). A record handed back stays the caller's; the module copies it.
#pragma once

#include <cstdint>

// Header id of the exchange record (a get fills an external_nitf_struct*, a set takes one).
constexpr int32_t RQX_HDR_NITF_HEADER = 700;

// The widths of the file's texts.
#define NITF_TEXT(name, width) char name[(width) + 1];

// One entry of a length table (images, symbols, labels, texts, data and reserved
// extensions): the subheader length and the data length. The widths of the kind apply
// (6 and 10 for images, 4 and 6 for symbols, 4 and 3 for labels, 4 and 5 for texts, 4 and
// 9 for data extensions, 4 and 7 for reserved extensions); room is kept for the widest.
struct nitf_length_entry {
  char SubHeaderLength[7];
  char DataLength[11];
};

// One band record; the look-up bytes are table count x entry count bytes.
struct nitf_band_struct {
  NITF_TEXT(BandComponentRepresentation, 2)
  NITF_TEXT(BandSignificanceForImageCategory, 6)
  NITF_TEXT(BandImageFilterCondition, 1)
  NITF_TEXT(BandStandardImageFilterCode, 3)
  NITF_TEXT(BandNumberOfLUTS, 1)
  NITF_TEXT(BandNumberOfLUTEntries, 5)
  unsigned char* BandLUTData;
};

// File header fields 1 to 22, in file order: X(name, width, style, default, condition).
// Style 'L': blanks on the right; 'Z': zeros on the left. An empty default is blanks (L)
// or zeros (Z) of the whole width.
#define NITF_FILE_TEXTS(X)                                  \
  X(MessageTypeAndVersion, 9, 'L', "NITF02.00", 0)          \
  X(ComplianceLevel, 2, 'Z', "", 0)                         \
  X(SystemType, 4, 'L', "", 0)                              \
  X(OriginatingStationID, 10, 'L', "", 0)                   \
  X(MessageDateAndTime, 14, 'L', "", 0)                     \
  X(MessageTitle, 80, 'L', "", 0)                           \
  X(MessageSecureityClassification, 1, 'L', "U", 0)         \
  X(MessageCodewords, 40, 'L', "", 0)                       \
  X(MessageControlAndHandling, 40, 'L', "", 0)              \
  X(MessageReleasingInstructions, 40, 'L', "", 0)           \
  X(MessageClassificationAuthority, 20, 'L', "", 0)         \
  X(MessageSecurityControlNumber, 20, 'L', "", 0)           \
  X(MessageSecurityDowngrade, 6, 'L', "", 0)                \
  X(MessageDowngradingEvent, 40, 'L', "", 1)                \
  X(MessageCopyNumber, 5, 'Z', "", 0)                       \
  X(MessageNumberOfCopies, 5, 'Z', "", 0)                   \
  X(Encryption, 1, 'Z', "", 0)                              \
  X(OriginatorsName, 27, 'L', "", 0)                        \
  X(OriginatorsPhoneNumber, 18, 'L', "", 0)                 \
  X(MessageLength, 12, 'Z', "", 0)                          \
  X(NITFHeaderLength, 6, 'Z', "", 0)                        \
  X(NumberOfImages, 3, 'Z', "001", 0)

// Image subheader fields 1 to 25 (conditions: 2 present after "999998", 3 present unless
// the coordinate system is "N").
#define NITF_IMAGE_TEXTS_A(X)                               \
  X(MessagePartType, 2, 'L', "IM", 0)                       \
  X(ImageID, 10, 'L', "", 0)                                \
  X(ImageDateAndTime, 14, 'L', "", 0)                       \
  X(TargetID, 17, 'L', "", 0)                               \
  X(ImageTitle, 80, 'L', "", 0)                             \
  X(ImageSecurityClassification, 1, 'L', "U", 0)            \
  X(ImageCodewords, 40, 'L', "", 0)                         \
  X(ImageControlAndHandling, 40, 'L', "", 0)                \
  X(ImageReleasingInstructions, 40, 'L', "", 0)             \
  X(ImageClassificationAuthority, 20, 'L', "", 0)           \
  X(ImageSecurityControlNumber, 20, 'L', "", 0)             \
  X(ImageSecurityDowngrade, 6, 'L', "", 0)                  \
  X(ImageDowngradeEvent, 40, 'L', "", 2)                    \
  X(Encryption, 1, 'Z', "", 0)                              \
  X(ImageSource, 42, 'L', "", 0)                            \
  X(NumberOfSignRows, 8, 'Z', "", 0)                        \
  X(NumberOfSignCols, 8, 'Z', "", 0)                        \
  X(PixelValueType, 3, 'L', "INT", 0)                       \
  X(ImageRepresentation, 8, 'L', "MONO", 0)                 \
  X(ImageClass, 8, 'L', "VIS", 0)                           \
  X(ActualBPP, 2, 'Z', "8 ", 0)                             \
  X(PixelJustification, 1, 'L', "R", 0)                     \
  X(ImageCoordinateSystem, 1, 'L', "N", 0)                  \
  X(ImageGeographicLocation, 60, 'L', "", 3)                \
  X(NumberOfImageComments, 1, 'L', "0", 0)

// Fields 27 to 29 (condition 4: present unless the compression is "NC").
#define NITF_IMAGE_TEXTS_B(X)                               \
  X(ImageCompression, 2, 'Z', "NC", 0)                      \
  X(CompressionRateCode, 4, 'Z', "    ", 4)                 \
  X(NumberOfBands, 1, 'Z', "1", 0)

// Fields 31 to 41.
#define NITF_IMAGE_TEXTS_C(X)                               \
  X(ImageSyncCode, 1, 'Z', "", 0)                           \
  X(ImageMode, 1, 'L', "S", 0)                              \
  X(NumberOfBlocksPerRow, 4, 'Z', "", 0)                    \
  X(NumberOfBlocksPerColumn, 4, 'Z', "", 0)                 \
  X(NumberOfPixelsPerBlocksHorizontal, 4, 'Z', "", 0)       \
  X(NumberOfPixelsPerBlocksVertical, 4, 'Z', "", 0)         \
  X(NumberOfBitsPerPixelPerBand, 2, 'Z', "08", 0)           \
  X(DisplayLevel, 3, 'Z', "", 0)                            \
  X(AttachmentLevel, 3, 'Z', "", 0)                         \
  X(ImageLocation, 10, 'L', "", 0)                          \
  X(ImageMagnification, 4, 'L', "", 0)

#define NITF_TEXT_MEMBER(name, width, style, text, condition) NITF_TEXT(name, width)

constexpr int NITF_MAX_COMMENTS = 9;
constexpr int NITF_COMMENT_WIDTH = 80;

struct external_nitf_image_struct {
  NITF_IMAGE_TEXTS_A(NITF_TEXT_MEMBER)
  char ImageComments[NITF_MAX_COMMENTS][NITF_COMMENT_WIDTH + 1];
  NITF_IMAGE_TEXTS_B(NITF_TEXT_MEMBER)
  nitf_band_struct* bands;                 // NumberOfBands records
  NITF_IMAGE_TEXTS_C(NITF_TEXT_MEMBER)
  NITF_TEXT(UserDefinedImageDataLength, 5)
  unsigned char* UserDefinedImageData;     // length + 1 bytes, zero-terminated
  NITF_TEXT(ExtendedSubHeaderDataLength, 5)
  unsigned char* ExtendedSubHeaderData;
};

struct external_nitf_struct {
  NITF_FILE_TEXTS(NITF_TEXT_MEMBER)
  nitf_length_entry* ImageLengths;         // NumberOfImages entries
  NITF_TEXT(NumberOfSymbols, 3)
  nitf_length_entry* Symbols;
  NITF_TEXT(NumberOfLabels, 3)
  nitf_length_entry* Labels;
  NITF_TEXT(NumberOfText, 3)
  nitf_length_entry* Texts;
  NITF_TEXT(NumberOfDataExt, 3)
  nitf_length_entry* DataExts;
  NITF_TEXT(NumberOfReservedExt, 3)
  nitf_length_entry* ReservedExts;
  NITF_TEXT(UserDefinedHeaderDataLength, 5)
  unsigned char* UserDefinedHeaderData;    // length + 1 bytes, zero-terminated
  NITF_TEXT(ExtendedHeaderDataLength, 5)
  unsigned char* ExtendedHeaderData;
  external_nitf_image_struct* images;      // NumberOfImages records
};
