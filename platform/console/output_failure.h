// What a program does when output it must not lose is lost: the screen log,
// or standard output in a run with no terminal (dos --headless), could not
// be written. The consoles report it here; the program's main says what is
// to be done with it (under dos, the machine's shared state records it, so
// that dos says so and ends non-zero). By default nothing is.
#pragma once

namespace zarn::host {

using OutputFailureReport = void (*)(int error);

inline OutputFailureReport& output_failure_report() {
    static OutputFailureReport report = nullptr;
    return report;
}

inline void report_output_failure(int error) {
    if (output_failure_report() != nullptr) output_failure_report()(error);
}

}  // namespace zarn::host
