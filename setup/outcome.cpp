/*
 * Keeps one process-wide outcome as an interlocked number that SetOutcome can raise but not lower,
 * so reports may come in any order and the gravest one stands. OutcomeExitCode turns an outcome
 * into the number the process returns.
 */
#include "setup/outcome.h"

#include "runtime/quendal.h"

namespace {

// Written by the copy or removal worker and read by the main thread after the worker ended.
volatile LONG gOutcome = SETUP::OUTCOME_FINISHED;

const char* OutcomeName(SETUP::OUTCOME outcome) {
    static const char* const names[] = {"finished", "restart", "cancelled", "failed", "busy", "badcommand"};
    return outcome >= 0 && outcome <= SETUP::OUTCOME_BADCOMMAND ? names[outcome] : "?";
}

}  // namespace

namespace SETUP {

void SetOutcome(OUTCOME outcome, const char* reason) {
    LONG current = gOutcome;
    // With OUTCOME_FAILED (3) stored, a later OUTCOME_CANCELLED (2) skips the loop. If another
    // thread stored a value in between, the exchange fails and the comparison is repeated against
    // that newer value.
    while (outcome > current) {
        LONG seen = InterlockedCompareExchange(&gOutcome, outcome, current);
        if (seen == current) break;
        current = seen;
    }
    Logit("SETUP::SetOutcome %s (%s), now %s\n", OutcomeName(outcome), reason ? reason : "",
          OutcomeName((OUTCOME)gOutcome));
}

OUTCOME GetOutcome() { return (OUTCOME)gOutcome; }

int OutcomeExitCode(OUTCOME outcome) {
    switch (outcome) {
        case OUTCOME_FINISHED: return EXITCODE_FINISHED;
        case OUTCOME_RESTART: return EXITCODE_RESTART;
        case OUTCOME_CANCELLED: return EXITCODE_CANCELLED;
        case OUTCOME_BUSY: return EXITCODE_BUSY;
        case OUTCOME_BADCOMMAND: return EXITCODE_BADCOMMAND;
        case OUTCOME_FAILED: break;
    }
    // A number outside the enum also ends here, so it cannot pass for success.
    return EXITCODE_FAILED;
}

void ResetOutcome() { InterlockedExchange(&gOutcome, OUTCOME_FINISHED); }

}  // namespace SETUP
