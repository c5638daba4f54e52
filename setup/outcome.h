// How an installation or removal ended. Each run has one outcome, decided where the work
// happens and read once at the end: it chooses the exit code, the last page's text and the
// log's last line. Nothing may decide success from "no box was shown".
#pragma once

namespace SETUP {

// Ordered by weight: a graver outcome is never replaced by a milder one.
enum OUTCOME {
    OUTCOME_FINISHED = 0,
    OUTCOME_RESTART,     // finished; a restart completes it
    OUTCOME_CANCELLED,   // the user cancelled
    OUTCOME_FAILED,      // failed; the reason is in the log and was shown unless suppressed
    OUTCOME_BUSY,        // another installation or removal of the same product runs
    OUTCOME_BADCOMMAND,  // the command line is invalid
};

// The exit codes deployment tools already map.
enum {
    EXITCODE_FINISHED = 0,
    EXITCODE_CANCELLED = 1602,
    EXITCODE_FAILED = 1603,
    EXITCODE_BUSY = 1618,
    EXITCODE_BADCOMMAND = 1639,
    EXITCODE_RESTART = 3010,
};

// Records outcome with a reason for the log; keeps the current one when it is graver.
void SetOutcome(OUTCOME outcome, const char* reason);
OUTCOME GetOutcome();
int OutcomeExitCode(OUTCOME outcome);
// Back to OUTCOME_FINISHED; for a run that starts over (and for tests).
void ResetOutcome();

}  // namespace SETUP
