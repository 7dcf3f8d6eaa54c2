// Project files (the fourteen working directories of the menu program's forms under a
// name) and sequence files (lists of images the display programs show in order): their
// formats, reading, writing and where projects are kept.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

constexpr int PROJECT_VERSION = 1;
constexpr int PROJECT_DIR_COUNT = 14;
// The directories' keys, in the file's order.
enum ProjectDir : int {
  DIR_VIEW_DGN, DIR_IMAG_DGN, DIR_IMAG_OUT, DIR_DISP_IMG, DIR_DISP_SEQ, DIR_GLIM_GLIM,
  DIR_GLIM_INK, DIR_CONV_IMG, DIR_CONV_OUT, DIR_MRG_FORE, DIR_MRG_BACK, DIR_MRG_OUT,
  DIR_STR_IMG, DIR_STR_OUT,
};
extern const char* const PROJECT_KEYS[PROJECT_DIR_COUNT];
using ProjectDirs = std::array<std::string, PROJECT_DIR_COUNT>;

// A directory holds at most this many characters; a project line at most
// PROJECT_LINE_MAX (longer lines are passed over whole).
constexpr size_t PROJECT_DIR_MAX = 511;
constexpr size_t PROJECT_LINE_MAX = 1024;
constexpr char PROJECT_EXTENSION[] = ".prj";
constexpr char PROJECTS_DIR_NAME[] = "projects";

constexpr char PROJECT_CANNOT_WRITE[] = "Could not open project file to write.";
constexpr char PROJECT_CANNOT_READ[] = "Could not open project file to read.";
constexpr char PROJECT_INVALID[] = "Invalid project file.";
constexpr char PROJECT_BAD_VERSION[] = "Invalid version in project file.";
constexpr char PROJECT_NO_NAME[] = "Must specify project name.";
// The current project's name is kept in setup.txt, whose values hold at most
// SETUP_VALUE_MAX characters and whose lines holding '#' are comments: such a name cannot
// be made current.
constexpr char PROJECT_NAME_TOO_LONG[] = "Project name too long (at most 51 characters).";
constexpr char PROJECT_NAME_WITH_HASH[] = "Project name holding '#' refused: rename the project file.";

// Why a project of that name cannot be the current one (setup.txt cannot hold its name):
// PROJECT_NAME_TOO_LONG or PROJECT_NAME_WITH_HASH; null when it can.
const char* project_name_refusal(std::string_view name);

// The file's text: "PROJECT VERSION 1" and the fourteen "key=directory" lines, CR LF.
std::string project_file_text(const ProjectDirs& dirs);
// Reads a project file's text into `dirs`: a line whose key (before its first '=', blanks
// around it and the line ignored, any letter case) is one of the fourteen and whose value
// (case kept) names a directory for `is_directory` sets that directory; lines holding '#'
// and every other line are passed over. "" on success, else the message (the directories
// read before it stay).
std::string parse_project_text(std::string_view text, ProjectDirs* dirs,
                               const std::function<bool(const std::string&)>& is_directory);
// The typed name as a project file's name: blanks, control characters, both slashes and
// '#' (a comment in setup.txt, which holds the current project's name) become '-', ".prj"
// is added when it holds no '.'; nothing for an empty name or one too long for a file name.
std::optional<std::string> project_file_name(std::string_view typed);

// Where projects are kept: <settings dir>/projects (written), then <root>/orvant/projects.
std::string projects_dir_in_settings(bool create);
std::string projects_dir_in_root(const std::string& root);
// The project files of both, each name once (the settings directory's first), in name
// order.
std::vector<std::string> list_projects(const std::string& root);
// The file a project's name reads: the settings directory's when it exists, else the root's.
std::string project_file_to_read(const std::string& root, const std::string& name);
// Reads the named project; "" or the message.
std::string read_project_file(const std::string& root, const std::string& name, ProjectDirs* dirs);
// Writes the named project into the settings directory; "" or the message.
std::string write_project_file(const std::string& name, const ProjectDirs& dirs);

// ---- Sequence files ---------------------------------------------------------------------
constexpr int SEQUENCE_VERSION = 1;
constexpr size_t SEQUENCE_ROW_MAX = 511;
constexpr char SEQUENCE_EXTENSION[] = ".seq";
constexpr char SEQUENCE_CANNOT_WRITE[] = "Error opening sequence file to write!";
constexpr char SEQUENCE_CANNOT_READ[] = "Unable to open sequence file to read!";
constexpr char SEQUENCE_ROW_TOO_LONG[] = "Sequence entry too long:\n";

// The file's text: "SEQUENCE VERSION 1", "#", "# Created by USER on machine HOST", "#",
// then one row a line, every line ending CR LF.
std::string sequence_file_text(const std::vector<std::string>& rows, std::string_view user,
                               std::string_view host);
// The rows of a sequence file's text: the first line is passed over, then the lines
// beginning with '#' (and empty ones) before the first entry; from the first entry on every
// line is a row, as written ("#" and empty lines too). Lines longer than SEQUENCE_ROW_MAX
// are passed over whole.
std::vector<std::string> parse_sequence_text(std::string_view text);
// Writes the file (rows longer than SEQUENCE_ROW_MAX or holding a line end are refused
// before anything is written); "" or the message.
std::string write_sequence_file(const std::string& path, const std::vector<std::string>& rows,
                                std::string_view user, std::string_view host);
// Reads a file named ".seq" (any case) into rows; another name gives no rows and no
// message. "" or the message.
std::string read_sequence_file(const std::string& path, std::vector<std::string>* rows);
