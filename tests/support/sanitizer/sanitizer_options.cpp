// The sanitizers' settings for every unit-test program of a sanitizer tree, built into the program so that
// a test run by hand or by CTest behaves the same. ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS in the
// environment still override them.

extern "C" {

// Stop at the first report (the compile flags make every report fatal too), and report a global whose
// initialiser reads another one not yet made.
const char* __asan_default_options() {
  return "halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1";
}

// A stack trace with every undefined-behaviour report, so it names the caller and not just the line.
const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

// Memory that system libraries keep for the whole process and never give back. Our own code calls into
// them too, so a leak of ours made through their allocation calls is hidden as well; none of ours keeps
// such an object past its owner.
//   fontconfig: the configuration FcInit parses once and keeps;
//   D-Bus: opened by SDL's video start-up, which never shuts the library down.
const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

}
