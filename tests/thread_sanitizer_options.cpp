// What ThreadSanitizer is told in the test programs, built in so that a test run by hand is
// checked as one run by CTest.

extern "C" {

const char* __tsan_default_options() {
    return "halt_on_error=1:second_deadlock_stack=1";
}

// Qt and the libraries under it are not built with the sanitizer: the locks and reference
// counts inside them are invisible to it, so memory they hand between their own threads (a
// posted event, a font loaded on a pool thread) looks raced. Their calls are not watched; every
// hand-over in the program's own code goes through standard locks, or is told to the sanitizer
// where it crosses Qt's event queue.
const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n"
           "called_from_lib:libQt6Test.so.6\n"
           "called_from_lib:libglib-2.0.so.0\n"
           "called_from_lib:libfontconfig.so.1\n";
}
}
