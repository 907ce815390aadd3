// Fixture libraries for the export check's own test: each exports its
// header's function and, depending on the case it is built for, one symbol
// that breaks the export rule.
#include "fixture.h"

int y_fixture_declared(void) { return 1; }

#if defined(FIXTURE_MANGLED)
int y_fixture_mangled(int x) { return x; }
#elif defined(FIXTURE_FOREIGN)
extern "C" int sd_fixture_unref(int x) { return x; }
#elif defined(FIXTURE_UNDECLARED)
extern "C" int y_fixture_undeclared(int x) { return x; }
#endif
