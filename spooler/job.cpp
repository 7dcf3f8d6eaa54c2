// Job records of the queue list and the words and colours of their statuses.
#include "spooler/queue.h"
#include "spooler/spooler.h"

namespace {

// Both tables are indexed by the job status itself, from 0 for Waiting to 4 for ERROR, so their
// order must match the JOB_ constants and each other.
constexpr const char* kStatusWords[] = {"Waiting", "Running", "Completed", "Killed", "ERROR"};
constexpr COLORREF kStatusColours[] = {RGB(0, 0, 0), RGB(0, 127, 0), RGB(0, 0, 255),
                                       RGB(255, 0, 0), RGB(255, 0, 0)};

// Keeps table lookups in bounds: a status of -1 or 5 becomes 4 and shows as a red ERROR.
int known_status(int status) { return status < JOB_WAITING || status > JOB_ERROR ? JOB_ERROR : status; }

}  // namespace

const char* const spooler_window_title = "Orvanta Job Spooler";

const char* job_status_word(int status) { return kStatusWords[known_status(status)]; }
COLORREF job_status_colour(int status) { return kStatusColours[known_status(status)]; }

IMPLEMENT_DYNAMIC(CJobSpoolerJob, CObject)

CJobSpoolerJob::CJobSpoolerJob(int status, const char* program, const char* argument)
    : m_nStatus(status) {
  if (program) {
    m_bHasProgram = true;
    m_strProgram = program;
  }
  if (argument) {
    m_bHasArgument = true;
    m_strArgument = argument;
    spooler::ResponseNames names;
    // Both flags follow from the file being readable, not from names being found: an empty
    // response file gives present but empty names.
    if (spooler::read_response_file(m_strArgument, &names)) {
      m_bHasModel = m_bHasImage = true;
      m_strModel = names.model;
      m_strImage = names.image;
    }
  }
}

CJobSpoolerJob::~CJobSpoolerJob() = default;
